// The UDP radar links: the frame and command set, both protocols' answers and object
// steps, and the runtime (connect sequence, alive check, sender and checksum checks)
// against the simulated radar on 127.0.0.1, with the clock in the test's hand.
#include "links/radar/udp_radar_link.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/window.h"
#include "radar_fixture.h"
#include "radar_sims.h"
#include "support/recording_window.h"

namespace {

using radartest::RadarStation;
using radartest::RecordingLists;
using radartest::RecordingSink;
using Bytes = std::vector<BYTE>;

// Returns just the n bytes that BuildFrame reports as written, so the comparisons below also check
// the frame's length.
Bytes Build(BYTE unit, BYTE command, const Bytes& data) {
  BYTE frame[udpradar::kFrameBuffer];
  const int n = udpradar::BuildFrame(frame, unit, command, data.data(), static_cast<int>(data.size()));
  return Bytes(frame, frame + n);
}

// A frame is 0x7B, unit, command, data length, data, sum and 0x7D. The sum is the low byte of
// everything from the unit to the last data byte: 0x01 + 0xA0 + 0x04 = 0xA5 for the connect
// command, and 0x56 + 0xA5 + 0x01 = 0xFC for the stop command of unit 0x56.
TEST(UdpRadarFrame, CommandsAsTheRadarsExpectThem) {
  EXPECT_EQ(Build(1, udpradar::kConnect, {0, 0, 0, 0}), (Bytes{0x7B, 0x01, 0xA0, 0x04, 0, 0, 0, 0, 0xA5, 0x7D}));
  EXPECT_EQ(Build(1, udpradar::kStop, {0}), (Bytes{0x7B, 0x01, 0xA5, 0x01, 0x00, 0xA7, 0x7D}));
  EXPECT_EQ(Build(0x56, udpradar::kStop, {0}), (Bytes{0x7B, 0x56, 0xA5, 0x01, 0x00, 0xFC, 0x7D}));
  EXPECT_EQ(Build(1, udpradar::kDegreeRequest, {}), (Bytes{0x7B, 0x01, 0xAB, 0x00, 0xAC, 0x7D}));
  BYTE page2[16];
  // The first three values go out as 16-bit numbers, high byte first, so 30 becomes 0x00 0x1E.
  // With its eight 0xFF bytes the whole frame adds up to 0x900, which leaves a sum byte of 0x00.
  udpradar::BuildPage2(30, 40, 10, 3, page2);
  EXPECT_EQ(Build(1, udpradar::kConfig, Bytes(page2, page2 + 16)),
            (Bytes{0x7B, 0x01, 0xA2, 0x10, 0x02, 0x00, 0x1E, 0x00, 0x28, 0x00, 0x0A, 0x03, 0xFF, 0xFF, 0xFF, 0xFF,
                   0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x7D}));
}

TEST(UdpRadarFrame, TenthsAndPagesFromTheSettings) {
  // 7.6 has no exact float value, so cutting off the product could give 75; the result has to be
  // 76. Negative values keep their sign.
  EXPECT_EQ(udpradar::TimesTen(7.6f), 76);
  EXPECT_EQ(udpradar::TimesTen(1.5f), 15);
  EXPECT_EQ(udpradar::TimesTen(-2.5f), -25);
  RadarStation station(1);
  CLocalInfoSet& s = *station.set;
  // The height of the radar with index 1 lands in byte 5 as tenths: 6.5 gives 65.
  s.UT_HEIGHT[1] = 6.5f;
  BYTE page0[18];
  udpradar::BuildPage0(s, 1, page0);
  EXPECT_EQ(page0[5], 65);
  for (int zero : {0, 4, 6, 8, 12}) EXPECT_EQ(page0[zero], 0) << zero;
  // A copy, so the changes below leave the station's settings as they are.
  RadarUtNewInfo u = s.m_RadarUtNew;
  u.UT_MODE = 1;
  u.UT_PITCH = 3.0f;
  u.UT_DIRECTION = 5;
  BYTE page[20];
  udpradar::BuildPage34(u, page);
  EXPECT_EQ(page[0], 3);
  // In mode 1 the page number is 3 and these bytes stay 0, although a pitch and a direction are
  // set.
  for (int i = 10; i <= 16; ++i) EXPECT_EQ(page[i], 0) << i;
  u.UT_MODE = 2;
  u.UT_PITCH = -2.5f;
  // Mode 2 makes it page 4, which does carry them: a pitch of -2.5 is -25 tenths, or 0xFFE7 in
  // two's complement, high byte first, and the direction follows in byte 16.
  udpradar::BuildPage34(u, page);
  EXPECT_EQ(page[0], 4);
  EXPECT_EQ(page[10], 0xFF);
  EXPECT_EQ(page[11], 0xE7);
  EXPECT_EQ(page[16], 5);
}

TEST(UdpRadarFrame, ReportsDecode) {
  // The field is a signed 16-bit number of tenths: 0xFFE7 is -25 and so -2.5.
  EXPECT_DOUBLE_EQ(udpradar::AngleOfField(0xFFE7), -2.5);
  EXPECT_DOUBLE_EQ(udpradar::AngleOfField(0x0019), 2.5);
  EXPECT_STREQ(udpradar::DegreeText(18), "0");
  EXPECT_STREQ(udpradar::DegreeText(36), "9.0");
  // 36 is still shown as a value; the next one up already reads as a failure.
  EXPECT_STREQ(udpradar::DegreeText(37), "Fail");
  // After the number and the lane come 16-bit fields, high byte first, in tenths: 0x012C is 300,
  // or 30.0 m along, and 0x0320 is 800, or 80.0 km/h.
  const BYTE entry[10] = {5, 1, 0x00, 0x0A, 0x01, 0x2C, 0x03, 0x20, 0x01, 0x00};
  udpradar::UdpRadarObject o = udpradar::DecodeObject(entry, 10);
  EXPECT_FLOAT_EQ(o.fRangeY, 30.0f);
  EXPECT_FLOAT_EQ(o.fVelocityY, 80.0f);
  // The distance along is signed: 0xFF38 is -200, or -20.0 m.
  const BYTE back[10] = {5, 1, 0, 0, 0xFF, 0x38, 0, 0, 0, 0};
  EXPECT_FLOAT_EQ(udpradar::DecodeObject(back, 10).fRangeY, -20.0f);
  // Even a frame without data takes six bytes, so five cannot be one.
  EXPECT_EQ(udpradar::CheckDatagram(entry, 5), udpradar::DatagramCheck::kShort);
}

// ---------------------------------------------------------------------------------------
// The object steps, fed through the receive path with datagrams of the simulator's
// encoder as if they came from the radar.

class UdpStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CLocalInfoSet& s = *station_.set;
    // A detect length of 25 gives the trigger window these tests rely on: 24.0 m is inside it and
    // 26.0 m is not.
    s.m_RadarUtNew.UT_DETECT_LENGTH = s.m_RadarUtNew.UT_DETECT_LENGTH2 = 25;
    s.RADAR_DETECT_LENGTH_UT[0] = s.RADAR_DETECT_LENGTH_UT[1] = 25;
    s.SPEED_AVG_CHECK = 0;
    s.ENF_THREAD_CNT = 1;
    // With both ratios at 1 a reported 800 stays 80 km/h in the triggers and log lines compared
    // below.
    s.m_pLocalMemorySet->RADAR_SPD_RATIO_1 = 1.0f;
    s.m_pLocalMemorySet->RADAR_SPD_RATIO_2 = 1.0f;
    // Has to match the sender address that Report passes to the link.
    std::snprintf(s.m_pCcuConfigSet->RADAR_IP[0], 32, "127.0.0.1");
    std::snprintf(s.m_pCcuConfigSet->RADAR_IP[1], 32, "127.0.0.1");
  }
  template <typename Link>
  void Report(Link& link, const std::vector<sim::UdpRadarSimulator::Object>& objects, int protocol,
              bool wide = false) {
    sim::UdpRadarSimulator encoder(protocol, wide);
    // The report's data is two zero bytes, the object count in one byte and then the entries, so
    // one call can carry at most 255 objects. The link handles the datagram within the call, and a
    // test can look at the sink straight after it.
    std::vector<BYTE> data = {0, 0, static_cast<BYTE>(objects.size())};
    for (const auto& o : objects) {
      const auto e = sim::UdpRadarSimulator::EncodeObject(o, wide);
      data.insert(data.end(), e.begin(), e.end());
    }
    const auto frame = encoder.Frame(0xBF, data);
    link.ReceivedRadarData(frame.data(), static_cast<int>(frame.size()), 0x7F000001, udpradar::kPort);
  }
  // Distances and speeds are in tenths: y10 250 is 25.0 m and v10 800 is 80 km/h. The cl and cr
  // values show up in the rows of wide entries.
  static sim::UdpRadarSimulator::Object Obj(int id, int lane, int y10, int v10 = 800) {
    sim::UdpRadarSimulator::Object o;
    o.id = static_cast<uint8_t>(id);
    o.lane = static_cast<uint8_t>(lane);
    o.x10 = 17;
    o.y10 = static_cast<int16_t>(y10);
    o.v10 = static_cast<int16_t>(v10);
    o.range = 250;
    o.cl = 11;
    o.cr = 12;
    return o;
  }

  // The camera's set-up runs again (detection stopped) while vehicles 20 and 21 pass the
  // trigger line in lane 1, reported in turns: each gets one log line, not one per report.
  // Detection resumes while 20 is still at the line: it is triggered. Far back again, 20
  // is a new vehicle and gets its own line.
  template <typename Link>
  void CrossWhileTheCameraDoesNotDetect(Link& link, int protocol, const std::string& tag) {
    const std::string tail = " (speed 80) crossed the trigger line while its camera does not detect";
    const std::string line20 = tag + " lane 1 object 20" + tail;
    station_.set->m_nDetectStart[0] = 0;
    // Vehicle 20 goes from 25.5 to 25.3 m and vehicle 21 from 25.0 to 24.8 m, so all six objects
    // lie inside the window. A link that remembered just the last number it logged would write six
    // lines here.
    for (int i = 0; i < 3; ++i) Report(link, {Obj(20, 1, 255 - i), Obj(21, 1, 250 - i)}, protocol);
    EXPECT_EQ(sink_.Count(), 0u);
    EXPECT_EQ(station_.LogCount(line20), 1u) << station_.SystemLog();
    EXPECT_EQ(station_.LogCount(tag + " lane 1 object 21" + tail), 1u) << station_.SystemLog();
    station_.set->m_nDetectStart[0] = 1;
    // At 25.1 m vehicle 20 is still in the window. Having been logged must not count as having
    // been sent.
    Report(link, {Obj(20, 1, 251)}, protocol);
    ASSERT_EQ(sink_.Count(), 1u);
    EXPECT_EQ(sink_.All()[0].trigger.byTrackId, 20);
    station_.set->m_nDetectStart[0] = 0;
    // 40.0 m is far outside the window, so the next object with number 20 is taken for another
    // vehicle and logged again.
    Report(link, {Obj(20, 1, 400)}, protocol);
    Report(link, {Obj(20, 1, 250)}, protocol);
    EXPECT_EQ(station_.LogCount(line20), 2u) << station_.SystemLog();
    EXPECT_EQ(sink_.Count(), 1u);
  }

  RadarStation station_{2};
  RecordingSink sink_;
  RecordingLists lists_;
};

TEST_F(UdpStepTest, SecondProtocolRecordsNearAndSendsInsideTheWindow) {
  CUtelRadarNewLink link(station_.set.get(), &sink_, station_.files.get(), &lists_);
  link.Prepare();
  Report(link, {Obj(1, 1, 239)}, 2);  // 23.9 m: recorded only
  EXPECT_EQ(sink_.Count(), 0u);
  EXPECT_EQ(station_.Record(0, 1).nSampleCount, 1u);
  // The lower edge of the window belongs to it, the upper edge at 26.0 m does not. Below the
  // window an object still adds a sample, as 23.9 m did above.
  Report(link, {Obj(2, 1, 240)}, 2);  // 24.0 m: sent
  Report(link, {Obj(3, 1, 260)}, 2);  // 26.0 m: neither
  ASSERT_EQ(sink_.Count(), 1u);
  EXPECT_EQ(sink_.All()[0].trigger.byTrackId, 2);
  EXPECT_EQ(sink_.All()[0].link, 1);
  EXPECT_EQ(station_.Record(0, 3).nSampleCount, 0u);
  Report(link, {Obj(4, 1, 245)}, 2);
  Report(link, {Obj(5, 1, 243)}, 2);
  const auto sent = sink_.All();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1].trigger.byDistanceCm, 50);
  // The trigger carries the centimetres after the whole metres, cut off and not rounded: 24.5
  // gives 50, while 24.3 is stored slightly too low and gives 29.
  EXPECT_EQ(sent[2].trigger.byDistanceCm, 29);  // 24.3 in single precision
}

TEST_F(UdpStepTest, SecondProtocolSendsOnceWithTenSamplesAndRowsSlowOnes) {
  CUtelRadarNewLink link(station_.set.get(), &sink_, station_.files.get(), &lists_);
  link.Prepare();
  // Ten reports from 25.5 down to 24.6 m, all inside the window: the first one sends the trigger
  // and each one adds a sample.
  for (int i = 0; i < 10; ++i) Report(link, {Obj(9, 1, 255 - i)}, 2);
  EXPECT_EQ(sink_.Count(), 1u);
  EXPECT_EQ(station_.Record(0, 9).nSampleCount, 10u);
  Report(link, {Obj(10, 1, 250, 94)}, 2);  // 9.4 km/h: a row only
  EXPECT_EQ(sink_.Count(), 1u);
  // One row comes from vehicle 9 and one from the slow vehicle, so the nine later reports of
  // vehicle 9 added none.
  EXPECT_EQ(lists_.Rows(IDC_UT_LANE1_ROWS).size(), 2u);
  // This protocol refuses numbers from 100 up; the first protocol accepts the same number 150 in a
  // test below.
  Report(link, {Obj(150, 1, 250)}, 2);
  EXPECT_TRUE(lists_.HasText(IDC_UT_MESSAGES, "Object_ID >= 100 return"));
  Report(link, {Obj(11, 3, 250)}, 2);
  EXPECT_TRUE(lists_.HasText(IDC_UT_MESSAGES, "nUsedDCamCnt 1 - m_nLane 3 return"));
}

TEST_F(UdpStepTest, WideEntriesCarryClAndCr) {
  // Set before the link is built, which then takes unit 0x56 and reads the longer entries.
  station_.set->RADAR_KIND = 3;
  CUtelRadarNewLink link(station_.set.get(), &sink_, station_.files.get(), &lists_);
  link.Prepare();
  EXPECT_EQ(link.UnitId(), 0x56);
  Report(link, {Obj(12, 2, 250)}, 2, true);
  ASSERT_EQ(sink_.Count(), 1u);
  const auto rows = lists_.Rows(IDC_UT_LANE2_ROWS);
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 11u);
  // The last two of the eleven cells are the cl and cr values that Obj fills in.
  EXPECT_EQ(rows[0][9], "11");
  EXPECT_EQ(rows[0][10], "12");
}

TEST_F(UdpStepTest, FirstProtocolRestartsTheRecordUntilSentAndTakesLargeNumbers) {
  CUtelRadarLink link(0, station_.set.get(), &sink_, station_.files.get(), &lists_);
  link.Prepare();
  Report(link, {Obj(150, 1, 232)}, 1);  // 23.2 m: recorded, not sent
  Report(link, {Obj(150, 1, 231)}, 1);
  // Until the trigger is sent each report starts the record afresh, so two reports leave one
  // sample.
  EXPECT_EQ(station_.Record(0, 150).nSampleCount, 1u);
  Report(link, {Obj(150, 1, 245)}, 1);
  ASSERT_EQ(sink_.Count(), 1u);
  Report(link, {Obj(150, 1, 244)}, 1);
  Report(link, {Obj(150, 1, 243)}, 1);
  EXPECT_EQ(sink_.Count(), 1u);
  // The report that sent the trigger left one sample, and from then on the record grows: 24.4 and
  // 24.3 m bring it to three.
  EXPECT_EQ(station_.Record(0, 150).nSampleCount, 3u);
}

TEST_F(UdpStepTest, FirstProtocolRadarTwoUsesTheFourthLink) {
  CUtelRadarLink link(1, station_.set.get(), &sink_, station_.files.get(), &lists_);
  link.Prepare();
  Report(link, {Obj(7, 1, 250), Obj(8, 2, 250)}, 1);
  const auto sent = sink_.All();
  ASSERT_EQ(sent.size(), 2u);
  // The radar with index 1 sends its lane 1 trigger on link 3, where the second protocol's lane 1
  // uses link 1.
  EXPECT_EQ(sent[0].link, 3);
  EXPECT_EQ(sent[1].trigger.byLane, 2);
}

TEST_F(UdpStepTest, AnotherVehicleBetweenReportsDoesNotBringATriggerBack) {
  CUtelRadarNewLink link(station_.set.get(), &sink_, station_.files.get(), &lists_);
  link.Prepare();
  // The two numbers take turns in one lane. If the link kept only the last number sent, each would
  // look new again in every report and six triggers would go out instead of two.
  for (int i = 0; i < 3; ++i) Report(link, {Obj(20, 1, 255 - i), Obj(21, 1, 250 - i)}, 2);
  EXPECT_EQ(sink_.Count(), 2u);
}

TEST_F(UdpStepTest, SecondProtocolNamesAVehicleOnceWhileItsCameraDoesNotDetect) {
  CUtelRadarNewLink link(station_.set.get(), &sink_, station_.files.get(), &lists_);
  link.Prepare();
  CrossWhileTheCameraDoesNotDetect(link, 2, "[UT Radar1]");
}

TEST_F(UdpStepTest, FirstProtocolNamesAVehicleOnceWhileItsCameraDoesNotDetect) {
  // Both passes use the same station and so the same log. The radar's tag in each line keeps the
  // line counts of the two passes apart, and the sink is cleared for the trigger counts.
  for (int radar : {0, 1}) {
    SCOPED_TRACE(radar);
    sink_.Clear();
    CUtelRadarLink link(radar, station_.set.get(), &sink_, station_.files.get(), &lists_);
    link.Prepare();
    CrossWhileTheCameraDoesNotDetect(link, 1, radar == 0 ? "[UT Radar1]" : "[UT Radar2]");
  }
}

TEST_F(UdpStepTest, CountsBeyondTheDatagramAreNotRead) {
  CUtelRadarNewLink link(station_.set.get(), &sink_, station_.files.get(), &lists_);
  link.Prepare();
  sim::UdpRadarSimulator encoder(2);
  // The count byte claims 255 objects while a single entry follows. The link has to stop at the
  // end of the data and still handle the entry that is there.
  std::vector<BYTE> data = {0, 0, 255};
  const auto e = sim::UdpRadarSimulator::EncodeObject(Obj(30, 1, 250), false);
  data.insert(data.end(), e.begin(), e.end());
  const auto frame = encoder.Frame(0xBF, data);
  link.ReceivedRadarData(frame.data(), static_cast<int>(frame.size()), 0x7F000001, udpradar::kPort);
  EXPECT_EQ(sink_.Count(), 1u);
}

TEST_F(UdpStepTest, AnswersAreShown) {
  CUtelRadarNewLink link(station_.set.get(), &sink_, station_.files.get(), &lists_);
  link.Prepare();
  sim::UdpRadarSimulator encoder(2);
  auto hand = [&](const std::vector<uint8_t>& frame) {
    link.ReceivedRadarData(frame.data(), static_cast<int>(frame.size()), 0x7F000001, udpradar::kPort);
  };
  hand(encoder.Frame(0xB3, encoder.setup_report));
  // The angles are padded to five characters, which explains the leading blanks.
  EXPECT_EQ(lists_.Control(IDC_UT_PITCH), " -2.5");
  EXPECT_EQ(lists_.Control(IDC_UT_AZIMUTH), "  2.5");
  EXPECT_TRUE(lists_.HasText(IDC_UT_MESSAGES, "WidthLane4[0] WidthLane3[32] WidthLane2[32] WidthLane1[0]"));
  // Each byte is turned into text on its own and goes to the edit field of the same index.
  hand(encoder.Frame(0xBB, {18, 36, 37, 0, 1, 2, 3, 4}));
  EXPECT_EQ(lists_.Control(kUtDegreeEdits[0]), "0");
  EXPECT_EQ(lists_.Control(kUtDegreeEdits[1]), "9.0");
  EXPECT_EQ(lists_.Control(kUtDegreeEdits[2]), "Fail");
  // A connect report of the expected length moves the sequence on.
  hand(encoder.Frame(0xB0, {0, 0, 0, 0x4F, 0x1B}));
  EXPECT_EQ(link.ConnectStep(), 1);
  // The version is the last two bytes, high byte first: 0x4F1B is 20251.
  EXPECT_EQ(lists_.Control(IDC_UT_VERSION), "20251");
}

// ---------------------------------------------------------------------------------------
// The runtime against the simulated radar on 127.0.0.1.

class UdpLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installed before any link starts, so that its timers run on the test's clock.
    platform::SetCurrentClock(&clock_);
    CLocalInfoSet& s = *station_.set;
    s.OPERATION_MODE = 0;
    s.ENF_THREAD_CNT = 1;
    s.m_RadarUtNew.UT_DETECT_LENGTH = 25;
    s.RADAR_DETECT_LENGTH_UT[0] = 25;
    s.m_pLocalMemorySet->RADAR_SPD_RATIO_1 = 1.0f;
    std::snprintf(s.m_pCcuConfigSet->RADAR_IP[0], 32, "127.0.0.1");
  }
  // The order matters: the link's timers run on the loop, so the link is stopped and deleted
  // before the loop goes. The radar outlives both, and the clock is given back last because the
  // others still use it until then.
  void TearDown() override {
    if (link_) link_->Stop();
    link_.reset();
    loop_.reset();
    if (radar_) {
      radar_->Stop();
      // The streamed part is evaluated only when the check fails, so front() is not called on an
      // empty list.
      EXPECT_TRUE(radar_->Problems().empty()) << radar_->Problems().front();
    }
    platform::SetCurrentClock(nullptr);
  }
  void StartRadar(int protocol, bool wide = false) {
    radar_ = std::make_unique<sim::UdpRadarSimulator>(protocol, wide);
    // Port 0 lets the system choose a free port, which Endpoint then reads back from the radar.
    std::string error;
    ASSERT_TRUE(radar_->Start("127.0.0.1", 0, &error)) << error;
  }
  UdpRadarEndpoint Endpoint() const {
    UdpRadarEndpoint e;
    e.local_port = 0;
    e.radar_port = radar_->port();
    return e;
  }
  // Takes ownership of the link. StartRadar has to come first, because Endpoint and the last line
  // here use the radar. The link's own port is known only after Start, so the radar learns its
  // station last.
  void StartLink(CUdpRadarLink* link) {
    link_.reset(link);
    loop_ = std::make_unique<platform::MessageThread>();
    ASSERT_TRUE(link_->Start(loop_->loop()));
    radar_->SetStation("127.0.0.1", link_->LocalPort());
  }
  void Tick(UINT timer, UINT ms) {
    // Read before the clock moves, or a tick that fires at once would be missed. The timer runs on
    // the loop's thread, so the wait is in real time.
    const uint64_t before = link_->TimerTicks(timer);
    clock_.Advance(ms);
    ASSERT_TRUE(tvtest::WaitFor([&] { return link_->TimerTicks(timer) > before; }));
  }
  // Ticks of the connect timer until the step is reached (each answer comes by UDP).
  bool RunSequenceTo(int step) {
    for (int i = 0; i < 10 && link_->ConnectStep() < step; ++i) {
      const int before = link_->ConnectStep();
      Tick(CUdpRadarLink::kConnectTimer, CUdpRadarLink::kConnectMs);
      // The result is ignored on purpose: if no answer arrives in time, the next tick sends the
      // step again, for at most ten ticks.
      tvtest::WaitFor([&] { return link_->ConnectStep() != before; }, 5000);
    }
    return link_->ConnectStep() == step;
  }
  // The commands the radar took, a step sent again (its answer came late) counted once.
  std::vector<sim::UdpRadarSimulator::Command> DistinctCommands() const {
    std::vector<sim::UdpRadarSimulator::Command> out;
    for (const auto& c : radar_->Commands()) {
      // Only equal commands directly after one another are merged; the same command sent later in
      // the sequence still counts.
      if (out.empty() || out.back().raw != c.raw) out.push_back(c);
    }
    return out;
  }

  platform::FakeClock clock_{platform::MakeSystemTime(2025, 7, 8, 9, 10, 11)};
  RadarStation station_{1};
  RecordingSink sink_;
  RecordingLists lists_;
  std::unique_ptr<sim::UdpRadarSimulator> radar_;
  std::unique_ptr<platform::MessageThread> loop_;
  // Declared last and so destroyed first, before the loop, radar and sink it works with.
  std::unique_ptr<CUdpRadarLink> link_;
};

TEST_F(UdpLinkTest, SecondProtocolConnectSequenceEndsAtStepFour) {
  StartRadar(2);
  StartLink(new CUtelRadarNewLink(station_.set.get(), &sink_, station_.files.get(), &lists_, Endpoint()));
  ASSERT_TRUE(RunSequenceTo(4));
  const auto commands = DistinctCommands();
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[0].raw, (std::vector<uint8_t>{0x7B, 0x01, 0xA0, 0x04, 0, 0, 0, 0, 0xA5, 0x7D}));
  EXPECT_EQ(commands[1].command, 0xA2);
  // The second protocol puts its whole configuration into a single page of 20 bytes.
  EXPECT_EQ(commands[1].data.size(), 20u);
  EXPECT_EQ(commands[2].command, 0xA3);
  EXPECT_EQ(commands[3].command, 0xA4);
  // Step 4 ends the sequence for good.
  Tick(CUdpRadarLink::kConnectTimer, CUdpRadarLink::kConnectMs);
  // The tick above is the last one: three more periods on the clock must not bring another, which
  // is given 300 ms of real time to show up.
  const uint64_t ticks = link_->TimerTicks(CUdpRadarLink::kConnectTimer);
  clock_.Advance(CUdpRadarLink::kConnectMs * 3);
  EXPECT_FALSE(tvtest::WaitFor([&] { return link_->TimerTicks(CUdpRadarLink::kConnectTimer) > ticks; }, 300));
  // Vehicles of the running radar become triggers.
  sim::UdpRadarSimulator::Object o;
  o.id = 3;
  o.lane = 1;
  // 24.5 m lies inside the window around 25 m, so this single report is enough for a trigger.
  o.y10 = 245;
  o.v10 = 900;
  ASSERT_TRUE(radar_->SendObjects({o}));
  ASSERT_TRUE(tvtest::WaitFor([&] { return sink_.Count() == 1; }));
  EXPECT_EQ(sink_.All()[0].trigger.bySpeed, 90);
  // Program exit: the stop command of the unit.
  link_->SendStop();
  ASSERT_TRUE(radar_->WaitForCommand(0xA5, 1, 5000));
}

TEST_F(UdpLinkTest, WideSecondProtocolStopsWithItsUnitAndAWrongConnectReportIsStopped) {
  station_.set->RADAR_KIND = 3;
  StartRadar(2, true);
  radar_->SetConnectReportLength(5);  // a RADAR_KIND 3 radar must report 9 bytes
  StartLink(new CUtelRadarNewLink(station_.set.get(), &sink_, station_.files.get(), &lists_, Endpoint()));
  Tick(CUdpRadarLink::kConnectTimer, CUdpRadarLink::kConnectMs);
  // The wait makes sure the stop command is in the list before its last entry is compared.
  ASSERT_TRUE(radar_->WaitForCommand(0xA5, 1, 5000));
  EXPECT_EQ(radar_->Commands().back().raw, (std::vector<uint8_t>{0x7B, 0x56, 0xA5, 0x01, 0x00, 0xFC, 0x7D}));
  // The refused report leaves the sequence at its start. That is not final: once the length is
  // right, the same link goes on to step 4.
  EXPECT_EQ(link_->ConnectStep(), 0);
  radar_->SetConnectReportLength(9);
  EXPECT_TRUE(RunSequenceTo(4));
}

TEST_F(UdpLinkTest, FirstProtocolGoesThroughBothPages) {
  StartRadar(1);
  StartLink(new CUtelRadarLink(0, station_.set.get(), &sink_, station_.files.get(), &lists_, Endpoint()));
  ASSERT_TRUE(RunSequenceTo(4));
  const auto commands = DistinctCommands();
  ASSERT_EQ(commands.size(), 4u);
  // This protocol splits its configuration into page 0 with 18 bytes and page 2 with 16. The first
  // data byte is the page number.
  EXPECT_EQ(commands[1].data.size(), 18u);
  EXPECT_EQ(commands[1].data[0], 0);
  EXPECT_EQ(commands[2].data.size(), 16u);
  EXPECT_EQ(commands[2].data[0], 2);
  EXPECT_EQ(commands[3].command, 0xA4);
}

TEST_F(UdpLinkTest, ThreeSilentAliveChecksAskTheWatchdogForARestart) {
  tvtest::RecordingWindow watchdog(radar::kWatchdogTitle);
  StartRadar(2);
  radar_->SetSilent(true);
  station_.set->m_nDetectStart[0] = 0;  // no connect sequence in the way
  StartLink(new CUtelRadarNewLink(station_.set.get(), &sink_, station_.files.get(), &lists_, Endpoint()));
  Tick(CUdpRadarLink::kAliveTimer, CUdpRadarLink::kAliveMs);
  Tick(CUdpRadarLink::kAliveTimer, CUdpRadarLink::kAliveMs);
  // Two silent checks in a row are still tolerated. From the third one on every check posts the
  // request again, so the fourth brings the second message.
  EXPECT_EQ(watchdog.Count(0x413, 165, 1), 0u);
  Tick(CUdpRadarLink::kAliveTimer, CUdpRadarLink::kAliveMs);
  ASSERT_TRUE(watchdog.WaitFor(0x413, 165, 1, 1));
  Tick(CUdpRadarLink::kAliveTimer, CUdpRadarLink::kAliveMs);
  ASSERT_TRUE(watchdog.WaitFor(0x413, 165, 1, 2));
  // Each silent check also asks the radar for its settings, which makes four requests after four
  // ticks.
  EXPECT_TRUE(radar_->WaitForCommand(0xA3, 4, 5000));
  EXPECT_NE(station_.SystemLog().find("** Xq Radar Alive Check [Alive0/Cnt3] **"), std::string::npos);
}

TEST_F(UdpLinkTest, AnObjectReportKeepsTheAliveCheckQuiet) {
  tvtest::RecordingWindow watchdog(radar::kWatchdogTitle);
  StartRadar(1);
  station_.set->m_nDetectStart[0] = 0;
  StartLink(new CUtelRadarLink(0, station_.set.get(), &sink_, station_.files.get(), &lists_, Endpoint()));
  for (int i = 0; i < 4; ++i) {
    // A report without any object is enough as a sign of life.
    ASSERT_TRUE(radar_->SendObjects({}));
    // The report has to arrive before the clock moves, otherwise the check would find a silent
    // radar.
    ASSERT_TRUE(tvtest::WaitFor([&] { return link_->Alive() == 1; }));
    Tick(CUdpRadarLink::kAliveTimer, CUdpRadarLink::kAliveMs);
  }
  EXPECT_EQ(radar_->CountCommand(0xA3), 0u);
  EXPECT_EQ(watchdog.Messages().size(), 0u);
}

TEST_F(UdpLinkTest, DatagramsFromAnotherSenderOrWithAWrongSumChangeNothing) {
  StartRadar(2);
  // The clock is not moved in this test, so no timer adds traffic and the counters below reflect
  // the datagrams sent here.
  StartLink(new CUtelRadarNewLink(station_.set.get(), &sink_, station_.files.get(), &lists_, Endpoint()));
  sim::UdpRadarSimulator::Object o;
  o.id = 4;
  o.lane = 1;
  o.y10 = 245;
  o.v10 = 900;
  // The same report from 127.0.0.2, and from 127.0.0.1 on another port.
  for (const char* address : {"127.0.0.2", "127.0.0.1"}) {
    sim::UdpRadarSimulator stranger(2);
    std::string error;
    ASSERT_TRUE(stranger.Start(address, 0, &error)) << error;
    stranger.SetStation("127.0.0.1", link_->LocalPort());
    ASSERT_TRUE(stranger.SendObjects({o}));
    // The counter adds up over both rounds. Character 8 is the last digit of the address, which
    // tells the first round, expecting one, from the second, expecting two.
    ASSERT_TRUE(tvtest::WaitFor([&] { return link_->ForeignDropped() >= (address[8] == '2' ? 1u : 2u); }));
    stranger.Stop();
  }
  ASSERT_TRUE(radar_->SendObjects({o}, true));  // the radar itself, with a wrong sum
  // The link counts the datagram before it writes its line: wait for both.
  ASSERT_TRUE(
      tvtest::WaitFor([&] { return link_->BadDropped() == 1 && lists_.HasText(IDC_UT_MESSAGES, "UdpCheckSum"); }));
  EXPECT_EQ(sink_.Count(), 0u);
  // Dropped datagrams do not count as a sign of life, so a stranger cannot keep the alive check
  // quiet.
  EXPECT_EQ(link_->Alive(), 0);
  EXPECT_EQ(link_->Dispatched(), 0u);
  // The same object with a correct sum does trigger, which shows that the sender and the sum were
  // the reasons for the drops.
  ASSERT_TRUE(radar_->SendObjects({o}));
  ASSERT_TRUE(tvtest::WaitFor([&] { return sink_.Count() == 1; }));
}

TEST_F(UdpLinkTest, IpSetTellsTheRadarAndFollowsIt) {
  StartRadar(1);
  StartLink(new CUtelRadarLink(0, station_.set.get(), &sink_, station_.files.get(), &lists_, Endpoint()));
  // RadarIpSet belongs to the first protocol's class while link_ holds the base type. The cast is
  // valid because that class was passed to StartLink above.
  auto* link = static_cast<CUtelRadarLink*>(link_.get());
  // A last number of 255 is refused.
  const int bad[4] = {10, 0, 0, 255};
  EXPECT_FALSE(link->RadarIpSet(bad));
  const int good[4] = {10, 0, 0, 5};
  ASSERT_TRUE(link->RadarIpSet(good));
  // The command arrives at the simulator, so it goes to the radar's old address before the link
  // turns to the new one.
  ASSERT_TRUE(radar_->WaitForCommand(0xA8, 1, 5000));
  EXPECT_EQ(radar_->Commands().back().data, (std::vector<uint8_t>{0x0A, 0x00, 0x00, 0x05}));
  // The four numbers are packed with the first in the highest byte.
  EXPECT_EQ(link_->RadarAddress(), 0x0A000005u);
  // The old address is no longer the radar.
  sim::UdpRadarSimulator::Object o;
  o.id = 4;
  o.lane = 1;
  o.y10 = 245;
  o.v10 = 900;
  radar_->SetStation("127.0.0.1", link_->LocalPort());
  ASSERT_TRUE(radar_->SendObjects({o}));
  // The simulator still sends from its old address, so its report is now dropped as one from a
  // stranger.
  ASSERT_TRUE(tvtest::WaitFor([&] { return link_->ForeignDropped() == 1; }));
}

}  // namespace
