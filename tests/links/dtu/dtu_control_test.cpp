// The DTU object without ports (SINULATION_MODE 1): its queues take the frames, and the
// parsers and handlers are called directly.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "dtu_fixture.h"
#include "platform/trace.h"
#include "sim_frame.h"
#include "support/held_clock.h"

namespace {

using dtutest::Bytes;
using dtutest::DtuStation;
using dtutest::FakeWindow;

Bytes Encode(BYTE opcode, const Bytes& data) { return sim::EncodeFrame(opcode, data); }

class DtuControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    station_.set->SINULATION_MODE = 1;
    main_window_ = std::make_unique<FakeWindow>(windows_.loop(), station_.set->edition().window_title);
  }
  CDtuControl& Control() {
    if (!control_) {
      control_ = std::make_unique<CDtuControl>(station_.set.get(), nullptr, &view_, &view_, station_.files.get(),
                                               nullptr, nullptr, main_window_->hwnd());
      control_->SetTriggerLoops(&loops_);
    }
    return *control_;
  }
  // The frames waiting on a link, as bytes.
  std::vector<Bytes> Queued(int link) {
    std::vector<Bytes> out;
    for (const DtuTxEntry& e : Control().TxQueueFrames(link)) out.emplace_back(e.byFrame, e.byFrame + e.nLength);
    return out;
  }
  void Parse(int link, const Bytes& frame) {
    const int length = static_cast<int>(frame.size());
    switch (link) {
      case 0: Control().ReceivedDtuControlValue(0, frame.data(), length); break;
      case 1: Control().ReceivedDtuControlValue2(1, frame.data(), length); break;
      case 2: Control().ReceivedDtuControlValue3(2, frame.data(), length); break;
      case 3: Control().ReceivedDtuControlValue4(3, frame.data(), length); break;
    }
  }
  DtuStation station_;
  platform::MessageThread windows_;
  std::unique_ptr<FakeWindow> main_window_;
  dtutest::RecordingTriggerLoops loops_;
  dtutest::RecordingView view_;
  std::unique_ptr<CDtuControl> control_;
};

TEST_F(DtuControlTest, SendQueueKeepsTenUnsentFramesInOrderAndLogsTheEleventh) {
  for (BYTE lane = 1; lane <= 11; ++lane) Control().ControlOneTriggerData(0, lane);
  const std::vector<Bytes> queued = Queued(0);
  ASSERT_EQ(queued.size(), 10u);
  for (BYTE lane = 1; lane <= 10; ++lane) EXPECT_EQ(queued[lane - 1], Encode(0x22, {lane}));
  EXPECT_NE(station_.SystemLog().find("DtuId[0] Tx queue full, 10 frames unsent: opCode:22 dropped"), std::string::npos);
  // Nothing is written in simulation mode: no port, no threads.
  EXPECT_FALSE(control_->m_hComPort[0].load());
  EXPECT_EQ(control_->m_bPortOpen[0], 0);
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A link whose queue stays full (its DTU gone) refuses every push, with one log line a
// minute that counts the refusals.
TEST_F(DtuControlTest, AFullQueueLogsOnceAMinuteWithItsCount) {
  HeldClock held(10);
  held.Install();
  for (int i = 0; i < 10; ++i) Control().ControlOneTriggerData(0, 1);
  for (int i = 0; i < 500; ++i) Control().ControlOneTriggerData(0, 2);
  EXPECT_EQ(Occurrences(station_.SystemLog(), "Tx queue full"), 1u);
  EXPECT_NE(station_.SystemLog().find("Tx queue full, 10 frames unsent: opCode:22 dropped, 1 refused"), std::string::npos);
  held.clock.Advance(CDtuControl::kTxFullLogIntervalMs);
  Control().ControlOneTriggerData(0, 3);
  EXPECT_EQ(Occurrences(station_.SystemLog(), "Tx queue full"), 2u);
  EXPECT_NE(station_.SystemLog().find("dropped, 500 refused"), std::string::npos);
  EXPECT_EQ(control_->TxRefusedCount(0), 501u);
  EXPECT_EQ(control_->TxRefusedCount(1), 0u);
}

TEST_F(DtuControlTest, CommandFramesCarryTheirExactBytes) {
  CDtuControl& c = Control();
  const BYTE four[4] = {1, 2, 0x10, 4};
  c.RequestDtuCurrentStatusData(0);
  c.ControlSignalInfoSetData(0, four);  // a data byte 0x10 goes out once
  c.ControlSoftwareResetData(0);
  c.SendResponseStatusMessage(0, 0x34, 0x06, 0);
  c.ControlSoftwareTriggerData3(2, 3);
  const std::vector<Bytes> q = Queued(0);
  ASSERT_EQ(q.size(), 4u);
  EXPECT_EQ(q[0], (Bytes{0x10, 0x02, 0x01, 0x01, 0x00, 0x10, 0x03, 0x90, 0x21}));
  EXPECT_EQ(q[1], Encode(0x14, {1, 2, 0x10, 4}));
  EXPECT_EQ(q[2], Encode(0x18, {0}));
  EXPECT_EQ(q[3], Encode(0x34, {0x06, 0x00}));
  EXPECT_EQ(Queued(2), std::vector<Bytes>{Encode(0x21, {3})});
  EXPECT_EQ(c.bStatusWait[0], 2);
}

// The checks of the parsers, in their order; links 1 and 3 answer with the link's last
// opcode, links 2 and 4 stay silent.
TEST_F(DtuControlTest, BadFramesAreRefusedWithTheirNakCodes) {
  Bytes longer = {0x10, 0x02, 0x12, 0x01, 0x06, 0x00, 0x10, 0x03};  // n says 1, two data bytes
  const uint16_t crc = sim::Crc16Modbus(Bytes{0x12, 0x01, 0x06, 0x00});
  longer.push_back(static_cast<BYTE>(crc >> 8));
  longer.push_back(static_cast<BYTE>(crc & 0xFF));
  Bytes bad_crc = Encode(0x12, {0x06, 0x00});
  bad_crc.back() ^= 0xFF;
  Bytes bad_head = Encode(0x12, {0x06, 0x00});
  bad_head[1] = 0x05;
  struct Case {
    const char* name;
    Bytes frame;
    BYTE code;
  } cases[] = {
      {"no data", Encode(0x12, {}), 0x86},
      {"bad head", bad_head, 0x02},
      {"bad crc", bad_crc, 0x02},
      {"more bytes than n", longer, 0x83},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int link : {0, 2}) {
      Control().InitDtuTxQueues();
      Parse(link, c.frame);
      EXPECT_EQ(Queued(link), std::vector<Bytes>{Encode(0x00, {0x15, c.code})});
    }
    for (int link : {1, 3}) {
      Parse(link, c.frame);
      EXPECT_TRUE(Queued(link).empty());
    }
  }
  EXPECT_TRUE(loops_.Calls().empty());
}

// Vehicle frames whose fields would index past the trigger tables never reach a loop.
TEST_F(DtuControlTest, VehicleFramesOutsideTheTablesAreRefused) {
  auto vehicle = [](BYTE inout, BYTE index, BYTE lane, size_t size) {
    Bytes data(size, 0);
    if (size > 1) data[1] = inout;
    if (size > 2) data[2] = index;
    if (size > 3) data[3] = lane;
    return data;
  };
  struct Case {
    const char* name;
    Bytes data;
    bool handed_on;
  } cases[] = {
      {"lane 0", vehicle(1, 5, 0, 20), false},       {"lane 5", vehicle(1, 5, 5, 20), false},
      {"in/out 4", vehicle(4, 5, 1, 20), false},     {"index 200", vehicle(1, 200, 1, 20), false},
      {"33 bytes", vehicle(1, 5, 1, 33), false},     {"3 bytes", vehicle(1, 5, 1, 3), false},
      {"limits", vehicle(3, 199, 4, 32), true},      {"index 0", vehicle(1, 0, 2, 20), true},
  };
  station_.set->DETECTOR_KIND = 2;
  station_.set->m_pLocalMemorySet->CAMERA_SN = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int link : {0, 2}) {
      Control().InitDtuTxQueues();
      const size_t before = loops_.Calls().size();
      Parse(link, Encode(0x23, c.data));
      Parse(link, Encode(0x31, c.data));
      if (c.handed_on) {
        ASSERT_EQ(loops_.Calls().size(), before + 2);
        EXPECT_EQ(loops_.Calls().back().data, c.data);
        EXPECT_TRUE(Queued(link).empty());
      } else {
        EXPECT_EQ(loops_.Calls().size(), before);
        EXPECT_EQ(Queued(link), (std::vector<Bytes>{Encode(0x23, {0x15, 2}), Encode(0x31, {0x15, 2})}));
      }
    }
  }
}

TEST_F(DtuControlTest, VehicleFramesGoToTheLoopOfTheTriggerMode) {
  struct Case {
    int detector_kind;
    int camera_sn;
    int link;
    BYTE opcode;
    const char* loop;  // nullptr: handled by nobody
  } cases[] = {
      {1, 2, 0, 0x31, "loop"},  {2, 1, 0, 0x31, "3m"},     {2, 2, 0, 0x31, "plain"}, {2, 3, 0, 0x31, nullptr},
      {1, 2, 0, 0x23, "plain"}, {1, 2, 0, 0x36, "image"},  {2, 1, 2, 0x31, "3m2"},   {2, 2, 2, 0x31, "plain3"},
      {1, 2, 2, 0x31, nullptr}, {1, 2, 2, 0x23, "plain3"}, {1, 2, 2, 0x36, nullptr},
  };
  const Bytes data = {0, 1, 9, 2, 77, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.detector_kind << "/" << c.camera_sn << " link " << c.link << " op " << int(c.opcode));
    station_.set->DETECTOR_KIND = c.detector_kind;
    station_.set->m_pLocalMemorySet->CAMERA_SN = c.camera_sn;
    const size_t before = loops_.Calls().size();
    Parse(c.link, Encode(c.opcode, data));
    if (c.loop == nullptr) {
      EXPECT_EQ(loops_.Calls().size(), before);
    } else {
      ASSERT_EQ(loops_.Calls().size(), before + 1);
      EXPECT_EQ(loops_.Calls().back().loop, c.loop);
      EXPECT_EQ(loops_.Calls().back().opcode, c.opcode);
    }
  }
}

TEST_F(DtuControlTest, SettingsRecordFollowsTheSettings) {
  CLocalInfoSet& s = *station_.set;
  CDtuControl& c = Control();
  c.m_bPortOpen[0] = 1;  // as if the port were open
  c.DtuInitSend(0);
  const DtuSetData& r = c.DtuRecord(0);
  EXPECT_EQ(r.byCarSpeedLimit, s.CAR_SPEED_LIMIT);
  EXPECT_EQ(r.byEnforceMode[0], 5);  // ENFORCE_MODE 3
  EXPECT_EQ(r.byLampForm, 11);       // SIGNLAMP_TYPE 2 in a red-light system
  EXPECT_EQ(r.byLoopSensitivity[2], s.DT_LANE_IN[1]);
  EXPECT_EQ(r.byLoopSensitivity[3], s.DT_LANE_OT[1]);
  EXPECT_EQ(r.bySignalSystem[0], s.LANE_KIND[0]);
  EXPECT_EQ(r.byLoopState, 0);
  const std::vector<Bytes> q = Queued(0);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0], Encode(0x11, Bytes(reinterpret_cast<const BYTE*>(&r), reinterpret_cast<const BYTE*>(&r) + 40)));

  // A speed system watches every lamp.
  s.THIS_PROGRAM_KIND = 2;
  c.DtuInitSend(0);
  EXPECT_EQ(c.DtuRecord(0).byLampForm, 15);

  // The record's code 5 keeps mode 3; a lane whose mode is 0 keeps it whatever the record says.
  c.DtuRecord(0).byEnforceMode[3] = 1;
  c.ControlDtuSettingData(0);
  EXPECT_EQ(s.ENFORCE_MODE[0], 3);
  EXPECT_EQ(s.ENFORCE_MODE[3], 0);

  // Bus-lane enforcement running: the bus lane (set up in mode 2, sent as a speed lane
  // while no period ran) becomes a bus lane again; a speed lane stays a speed lane.
  s.nUsedBusMode[2] = 2;
  s.ENFORCE_MODE[1] = 1;
  s.nUsedBusMode[1] = 1;
  s.nBusLaneState = 2;
  c.ControlDtuBusSettingData(0);
  EXPECT_EQ(s.ENFORCE_MODE[2], 2);
  EXPECT_EQ(c.DtuRecord(0).byEnforceMode[2], 2);
  EXPECT_EQ(s.ENFORCE_MODE[1], 1);
  EXPECT_EQ(c.DtuRecord(0).byEnforceMode[1], 1);
  EXPECT_EQ(s.ENFORCE_MODE[0], 3);
  // The period ended: the bus lane is sent as a speed lane.
  s.nBusLaneState = 3;
  c.ControlDtuBusSettingData(0);
  EXPECT_EQ(s.ENFORCE_MODE[2], 1);
  EXPECT_EQ(c.DtuRecord(0).byEnforceMode[2], 1);
  EXPECT_EQ(s.ENFORCE_MODE[1], 1);
}

// Camera two's day/night switch sends the second DTU's record again. That record is built
// only by the start-up download of a two-radar station whose link 3 opened; otherwise its
// zero lane codes must not stop enforcement (link 3 also opens for a one-radar station's
// speed-analysis files, with no DTU record behind it).
TEST_F(DtuControlTest, SecondDtuRecordSetsTheLaneModesOnlyWhenThatDtuIsInUse) {
  struct Case {
    int radars;
    BOOL port_open;
    bool follows;
  };
  for (const Case& k : {Case{1, 0, false}, Case{1, 1, false}, Case{2, 0, false}, Case{2, 1, true}}) {
    control_.reset();
    CLocalInfoSet& s = *station_.set;
    for (int lane = 0; lane < 4; ++lane) s.ENFORCE_MODE[lane] = lane == 3 ? 0 : 3;
    CDtuControl& c = Control();
    s.RADAR_NUMBER = k.radars;
    c.m_bPortOpen[2] = k.port_open;
    c.DtuRecord(1) = DtuSetData{};
    c.DtuRecord(1).byEnforceMode[0] = 1;
    c.ControlDtuSettingData3(2);
    EXPECT_EQ(Queued(2).size(), 1u) << k.radars << "/" << k.port_open;  // the frame goes out either way
    EXPECT_EQ(s.ENFORCE_MODE[0], k.follows ? 1 : 3) << k.radars << "/" << k.port_open;
    EXPECT_EQ(s.ENFORCE_MODE[1], k.follows ? 0 : 3) << k.radars << "/" << k.port_open;
    EXPECT_EQ(s.ENFORCE_MODE[3], 0);  // a lane not enforced keeps mode 0
  }
}

TEST_F(DtuControlTest, RefusedSettingsAreSentTwiceMoreThenLeft) {
  CDtuControl& c = Control();
  const Bytes refused = Encode(0x11, {0x15, 0x01});
  for (int i = 0; i < 3; ++i) Parse(0, refused);
  std::vector<Bytes> q = Queued(0);
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0][2], 0x11);
  EXPECT_EQ(c.nSetRetryCnt[0], 0);

  // Accepted: the status is asked for until it has matched once.
  c.InitDtuTxQueues();
  Parse(0, Encode(0x11, {0x06, 0x00}));
  q = Queued(0);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0][2], 0x01);
}

TEST_F(DtuControlTest, StatusAnswerComparesOnlyItsFields) {
  CLocalInfoSet& s = *station_.set;
  CDtuControl& c = Control();
  c.m_bPortOpen[0] = 1;
  c.DtuInitSend(0);
  const DtuSetData sent = c.DtuRecord(0);
  c.InitDtuTxQueues();
  auto answer = [&](DtuSetData record, size_t size = sizeof(DtuSetData)) {
    const BYTE* b = reinterpret_cast<const BYTE*>(&record);
    Bytes data(b, b + sizeof(record));
    data.resize(size, 0);
    Parse(0, Encode(0x01, data));
  };
  DtuSetData other = sent;
  other.byLoopRectSize = 33;  // only printed
  answer(other);
  EXPECT_TRUE(Queued(0).empty());
  EXPECT_TRUE(main_window_->WaitFor(WM_DTU_MAIN_421, 272, 0));

  // A speed system does not compare the signal delay and the lamp form.
  s.THIS_PROGRAM_KIND = 2;
  other.bySignalTime = 9;
  other.byLampForm = 1;
  answer(other);
  EXPECT_TRUE(Queued(0).empty());

  // A status longer than its record is read for its first 41 bytes.
  other = sent;
  other.byCarSpeedLimit = 1;
  c.bTrafficAnswered[0] = 0;
  answer(other, 60);
  EXPECT_EQ(c.DtuRecord(0).byCarSpeedLimit, 1);
  EXPECT_EQ(c.bTrafficAnswered[0], 1);
  const std::vector<Bytes> q = Queued(0);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0][2], 0x11);
  EXPECT_EQ(q[0][4], s.CAR_SPEED_LIMIT);  // the re-send carries the station's own limit
  EXPECT_NE(station_.SystemLog().find("ERROR DTU Enforce Speed : car:1"), std::string::npos);
}

TEST_F(DtuControlTest, EventsWithTooFewBytesAreRefused) {
  using Handler = void (CDtuControl::*)(int, BYTE, BYTE, const BYTE*);
  struct Case {
    Handler handler;
    int link;
    BYTE opcode;
    Bytes data;
  } cases[] = {
      {&CDtuControl::ReceivedSignalLampStatusData, 0, 0x32, {1, 0, 0}},
      {&CDtuControl::ReceivedSignalLampStatusData3, 2, 0x32, {1, 0, 0}},
      {&CDtuControl::ReceivedDTUResetData, 0, 0x33, {}},
      {&CDtuControl::ReceivedDTUResetData3, 2, 0x33, {}},
      {&CDtuControl::ReceivedLoopStatusData, 0, 0x34, {}},
      {&CDtuControl::ReceivedLoopStatusData3, 2, 0x34, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.opcode) << " link " << c.link);
    Control().InitDtuTxQueues();
    (Control().*c.handler)(c.link, c.opcode, static_cast<BYTE>(c.data.size()), c.data.data());
    EXPECT_EQ(Queued(c.link), std::vector<Bytes>{Encode(c.opcode, {0x15, 0x02})});
  }
  EXPECT_EQ(station_.blocks.c_LocalStatusMMF->bySignalLamp[0], 0);
  EXPECT_EQ(station_.blocks.c_DtuEventMMF->byResetFlag[0], 0);
}

// The lamp change reaches the main window before the stop-line notice, which follows
// only with SIGNAL_TRAFFIC_USED 1; the frame itself is not answered.
TEST_F(DtuControlTest, LampChangeIsSentBeforeTheStopLineNoticeIsPosted) {
  station_.set->SIGNAL_TRAFFIC_USED = 0;
  Parse(0, Encode(0x32, {0x01, 0, 0, 0, 0}));
  station_.set->SIGNAL_TRAFFIC_USED = 1;
  Parse(0, Encode(0x32, {0x02, 0, 0, 0, 0}));
  ASSERT_TRUE(main_window_->WaitFor(WM_DTU_MAIN_420, 150, 0));
  std::vector<WPARAM> seen;
  for (const auto& m : main_window_->Messages()) {
    if (m.msg == WM_DTU_MAIN_420) seen.push_back(m.wparam);
  }
  EXPECT_EQ(seen, (std::vector<WPARAM>{147, 147, 150}));
  EXPECT_TRUE(Queued(0).empty());
}

TEST_F(DtuControlTest, SecondDtuLampEventsFollowRedAfterYellow) {
  CLocalMemorySet& m = *station_.set->m_pLocalMemorySet;
  Parse(2, Encode(0x32, {2, 0, 0, 0, 0}));
  EXPECT_EQ(m.bySignalLampFlag, 0);
  Parse(2, Encode(0x32, {1, 0, 0, 0, 0}));
  EXPECT_EQ(m.bySignalLampFlag, 1);
  Parse(2, Encode(0x32, {5, 0, 0, 0, 0}));
  EXPECT_EQ(m.bySignalLampFlag, 0);
  EXPECT_EQ(station_.set->bySignalLampNow, 5);
  ASSERT_FALSE(view_.lamp().empty());
  EXPECT_EQ(view_.lamp().back().data[0], 5);

  // A reset of the second DTU: answered (through the link-1 answer routine) and followed
  // by its settings, on link 3.
  Control().InitDtuTxQueues();
  platform::TraceCapture trace;
  Parse(2, Encode(0x33, {0, 1, 0}));
  const std::vector<Bytes> q = Queued(2);
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0], Encode(0x33, {0x06, 0x00}));
  EXPECT_EQ(q[1][2], 0x11);
  EXPECT_TRUE(Queued(0).empty());
  EXPECT_TRUE(trace.Contains("[MainDtu] SendResponseStatusMessage : 33 >>> "));
}

// The day check: the station switches the DTU to day triggering between 08:00 and
// 16:59 when it is not already.
TEST_F(DtuControlTest, DayCheckSwitchesToDayTriggeringOnlyInDayHours) {
  struct Case {
    int hour;
    bool switches;
  } cases[] = {{12, true}, {7, false}, {17, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hour);
    platform::FakeClock clock(platform::MakeSystemTime(2025, 4, 12, c.hour, 0, 0));
    platform::SetCurrentClock(&clock);
    CDtuControl control(station_.set.get(), nullptr, &view_, &view_, nullptr, nullptr, nullptr);
    station_.set->m_nTriggerType = 0;
    control.DtuRecord(0).byTriggerOccur = 0;
    control.DtuRecord(0).byDayNightMode = 1;
    const size_t before = main_window_->Count(WM_DTU_MAIN_410, 250, 0);
    std::thread frame([&] { control.ReceivedDayNightChangeData(0x35, 16, Bytes(16, 0).data()); });
    if (c.switches) {
      ASSERT_TRUE(clock.WaitForSleepers(1, 5000));  // the pause after telling the main window
      clock.Advance(50);
    }
    frame.join();
    platform::SetCurrentClock(nullptr);
    EXPECT_EQ(main_window_->Count(WM_DTU_MAIN_410, 250, 0), before + (c.switches ? 1 : 0));
    EXPECT_EQ(control.DtuRecord(0).byTriggerOccur, c.switches ? 1 : 0);
    EXPECT_EQ(station_.set->m_nTriggerType, c.switches ? 1 : 0);
    const std::vector<DtuTxEntry> q = control.TxQueueFrames(0);
    ASSERT_EQ(q.size(), c.switches ? 1u : 0u);
    if (c.switches) {
      EXPECT_EQ(q[0].byFrame[4 + 5], 1);   // byTriggerOccur
      EXPECT_EQ(q[0].byFrame[4 + 27], 0);  // byDayNightMode
      EXPECT_EQ(main_window_->Count(WM_DTU_MAIN_410, 240, 0), 1u);
    }
  }
}

TEST_F(DtuControlTest, SecondDtuSwitchesToDayTriggeringOnce) {
  HeldClock morning(9);
  morning.Install();
  CDtuControl& c = Control();
  station_.set->m_nTriggerType = 0;
  c.DtuRecord(1).byTriggerOccur = 0;
  c.DtuRecord(1).byDayNightMode = 1;
  platform::TraceCapture trace;
  std::thread frame([&] { Parse(2, Encode(0x35, Bytes(16, 0))); });
  ASSERT_TRUE(morning.clock.WaitForSleepers(1, 5000));  // the pause after telling the main window
  morning.clock.Advance(50);
  frame.join();
  EXPECT_EQ(main_window_->Count(WM_DTU_MAIN_410, 250, 0), 1u);
  EXPECT_EQ(main_window_->Count(WM_DTU_MAIN_410, 240, 0), 1u);
  const std::vector<Bytes> q = Queued(2);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0][2], 0x11);
  EXPECT_EQ(q[0][4 + 5], 1);   // byTriggerOccur
  EXPECT_EQ(q[0][4 + 27], 0);  // byDayNightMode
  EXPECT_TRUE(Queued(0).empty());

  // Five minutes later the DTU triggers by day already: only the text.
  morning.clock.Advance(5 * 60 * 1000);
  Parse(2, Encode(0x35, Bytes(16, 0)));
  EXPECT_EQ(Queued(2).size(), 1u);
  EXPECT_EQ(main_window_->Count(WM_DTU_MAIN_410, 250, 0), 1u);
  EXPECT_TRUE(trace.Contains("[MainDtu3] Trigger Day/Night Day 9  byTriggerOccur[1]"));
}

TEST_F(DtuControlTest, PassCarReportIsShownListedAndAnsweredWhileDetectionRuns) {
  HeldClock night(21);  // no day switch in between
  night.Install();
  CLocalInfoSet& s = *station_.set;
  Bytes report(16, 0);
  report[0] = 3;
  report[1] = 2;
  report[2] = 'd';
  report[3] = static_cast<BYTE>(s.nCamLoopChasun[1]);  // camera two's lane
  report[4] = 64;
  report[7] = 1;
  report[8] = 2;
  report[15] = 9;
  s.m_nDetectStart[1] = DETECTOR_END;
  Parse(0, Encode(0x35, report));
  EXPECT_TRUE(view_.rows().empty());
  EXPECT_TRUE(Queued(0).empty());

  s.m_nDetectStart[1] = 1;
  Parse(0, Encode(0x35, report));
  const auto rows = view_.rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].list, 2);
  EXPECT_EQ(rows[0].text, "Night Mode");
  EXPECT_EQ(rows[0].record.cSpeed, 64);
  const DWORD occupancy = rows[0].record.nOccupancy1;
  EXPECT_EQ(occupancy, 0x0102u);
  EXPECT_EQ(rows[0].record.cInOut, 2);
  EXPECT_EQ(rows[0].record.Object_ID, 9);
  ASSERT_EQ(view_.pass_car().size(), 1u);
  EXPECT_EQ(view_.pass_car()[0].camera, 1);
  // The answer is queued; the send thread never writes 0x35.
  EXPECT_EQ(Queued(0), std::vector<Bytes>{Encode(0x35, {0x06, 0x00})});

  // A lane that no camera serves changes nothing.
  report[3] = 4;
  Parse(0, Encode(0x35, report));
  EXPECT_EQ(view_.rows().size(), 1u);

  // The second DTU's report while camera two's detection is stopped: neither shown nor
  // answered nor counted.
  s.m_nDetectStart[1] = DETECTOR_END;
  Parse(2, Encode(0x35, report));
  EXPECT_EQ(view_.pass_car().size(), 1u);
  EXPECT_TRUE(Queued(2).empty());
  EXPECT_EQ(control_->m_n10MinVehicleCnt[1], 0);

  // The second DTU's frames count as camera two's vehicles.
  s.m_nDetectStart[1] = 1;
  Parse(2, Encode(0x35, Bytes(16, 0)));
  EXPECT_EQ(control_->m_n10MinVehicleCnt[1], 1);
  EXPECT_EQ(control_->m_nHourVehicleCnt[1], 1);
}

TEST_F(DtuControlTest, AnswersAreForwardedToPellundAndTheDtuWindows) {
  HeldClock evening(21, 30);
  evening.Install();
  FakeWindow pellund(windows_.loop(), kPellundTitle);
  FakeWindow control_window(windows_.loop(), kDtuControlTitle);
  FakeWindow lane_window(windows_.loop(), kDtuLaneSetTitle);
  FakeWindow traffic_window(windows_.loop(), kTrafficInfoTitle);
  CDtuControl& c = Control();

  // A traffic answer of 23 bytes only shows that the DTU answers.
  Parse(0, Encode(0x02, Bytes(23, 1)));
  EXPECT_EQ(c.bTrafficAnswered[0], 1);
  EXPECT_EQ(main_window_->Count(WM_DTU_MAIN_420, 148, 0), 0u);
  EXPECT_EQ(station_.blocks.c_LocalTrafficMMF->szTime[0], 0);
  EXPECT_EQ(station_.blocks.c_LocalTrafficMMF->bySpeed[0][0], 0);

  Parse(0, Encode(0x02, Bytes(24, 1)));  // the traffic answer sets its own forward slot
  EXPECT_TRUE(pellund.WaitFor(WM_DTU_NOTICE_425, 2, 1));
  EXPECT_EQ(c.byForwardOp[0][1], 0);
  EXPECT_TRUE(traffic_window.WaitFor(WM_DTU_MAIN_420, 2, 0));
  EXPECT_EQ(main_window_->Count(WM_DTU_MAIN_420, 148, 0), 1u);
  Parse(0, Encode(0x02, Bytes(24, 1)));  // forwarded again without a new request
  EXPECT_TRUE(pellund.WaitFor(WM_DTU_NOTICE_425, 2, 1, 2));

  c.byForwardOp[0][10] = 0x21;  // a soft trigger is not forwarded
  Parse(0, Encode(0x21, {0x06, 0x00}));
  EXPECT_EQ(c.byForwardOp[0][10], 0);
  EXPECT_TRUE(control_window.SawText("[MainDtu] Dtu S/W Trigger : [ 21] 정상 0"));

  station_.set->bConnectMaintTcp = 1;
  Parse(0, Encode(0x34, {0x05}));
  EXPECT_TRUE(pellund.WaitFor(WM_DTU_NOTICE_425, 0x34, 0));
  EXPECT_TRUE(pellund.WaitFor(WM_DTU_PELLUND_426, 194, 0));
  const LocalStatusInfo* status = station_.blocks.c_LocalStatusMMF;
  EXPECT_STREQ(status->szMaintCode, "23");
  EXPECT_STREQ(status->szMaintText, "0034, 1");
  EXPECT_STREQ(status->szMaintTime, "20250412213000");
  EXPECT_EQ(station_.blocks.c_DtuEventMMF->byLoopState, 5);
  // The loop report's event-log line carries the station's time, in the station's day.
  const std::string events =
      tvtest::ReadFileBytes(platform::MapPath(std::string("d:/M3QT2_Log/20250412.") + station_.set->LOCAL_ADDRESS));
  EXPECT_NE(events.find("20250412213000;02;0007;0034, 1"), std::string::npos) << events;

  c.RequestDtuCurrentStatusData(0);
  c.m_bPortOpen[0] = 1;
  c.DtuInitSend(0);
  Parse(0, Encode(0x01, Bytes(reinterpret_cast<const BYTE*>(&c.DtuRecord(0)),
                              reinterpret_cast<const BYTE*>(&c.DtuRecord(0)) + sizeof(DtuSetData))));
  EXPECT_TRUE(control_window.WaitFor(WM_DTU_NOTICE_425, 1, 0));
  EXPECT_TRUE(lane_window.WaitFor(WM_DTU_NOTICE_425, 1, 0));
  for (const auto& m : control_window.Messages()) {
    if (m.msg == WM_COPYDATA) {
      EXPECT_EQ(m.copy_id, kDtuTextCopyId);
    }
  }
}

TEST_F(DtuControlTest, SpeedAnalysisLinesAreWrittenOnlyWhenEnabled) {
  HeldClock noon(12);  // the day folder and file follow the station's date
  noon.Install();
  CDtuControl& c = Control();
  const char* day = "d:/System_Log/2025/Dtu/0412";
  const char* file = "d:/System_Log/2025/Dtu/0412/20250412_Aanlysis_spd_dtu2.csv";
  c.WriteDtuSpeedCsvTwo(0, "nothing");
  EXPECT_FALSE(platform::DirectoryExists(day));
  c.WriteDtuSpeedCsvTwo(1, "a,b");
  c.WriteDtuSpeedCsvTwo(1, "c,d");
  EXPECT_EQ(tvtest::ReadFileBytes(platform::MapPath(file)), "a,b \nc,d \n");
}

// Random frames with good CRCs and random fields through the three parsers: nothing may
// read or write outside its tables (run under AddressSanitizer), and every vehicle frame
// that reaches a trigger loop is inside the loops' tables.
TEST_F(DtuControlTest, FuzzedFramesStayInsideTheTables) {
  HeldClock night(21);  // the same run whatever the hour
  night.Install();
  station_.set->m_pLocalMemorySet->CAMERA_SN = 2;
  CDtuControl& c = Control();
  uint32_t seed = 20250412;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  static const BYTE kOpcodes[] = {0x01, 0x02, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19,
                                  0x21, 0x22, 0x23, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x40};
  for (int i = 0; i < 20000; ++i) {
    const BYTE opcode = (next() % 8 == 0) ? static_cast<BYTE>(next()) : kOpcodes[next() % sizeof(kOpcodes)];
    Bytes data(next() % 64, 0);
    for (BYTE& b : data) b = static_cast<BYTE>(next() % 5 == 0 ? next() % 8 : next());
    station_.set->DETECTOR_KIND = 1 + static_cast<int>(next() % 2);
    Bytes frame = Encode(opcode, data);
    if (next() % 16 == 0) frame.resize(next() % frame.size());  // cut short
    const int link = static_cast<int>(next() % 3);
    Parse(link == 1 ? 1 : (link == 2 ? 2 : 0), frame);
    if (i % 500 == 0) c.InitDtuTxQueues();
  }
  for (const auto& call : loops_.Calls()) {
    ASSERT_LE(call.data.size(), 32u);
    ASSERT_GE(call.data.size(), 4u);
    EXPECT_GE(call.data[3], 1);
    EXPECT_LE(call.data[3], 4);
    EXPECT_LE(call.data[1], 3);
    EXPECT_LT(call.data[2], 200);
  }
  EXPECT_FALSE(loops_.Calls().empty());
}

}  // namespace

namespace {

TEST_F(DtuControlTest, ReportedSettingsBecomeTheStationsSettings) {
  CLocalInfoSet& s = *station_.set;
  CDtuControl& c = Control();
  DtuSetData r{};
  r.byCarSpeedLimit = 80;
  r.byCarLoadSpeed = 75;
  r.byTruckSpeedLimit = 60;
  r.byTruckLoadSpeed = 55;
  r.byLoopDistance = 45;
  r.byEnforceLaneMask = 0x06;  // lanes 2 and 3
  r.byLoopConnectMask = 0x03;
  const BYTE modes[4] = {1, 5, 2, 0}, cameras[4] = {1, 1, 2, 0}, kinds[4] = {1, 2, 3, 0}, levels[4] = {11, 12, 13, 14};
  std::memcpy(r.byEnforceMode, modes, 4);
  std::memcpy(r.byEnforceCamera, cameras, 4);
  std::memcpy(r.bySignalSystem, kinds, 4);
  std::memcpy(r.byLampLevel, levels, 4);
  r.bySignalTime = 4;
  r.byLampForm = 7;
  c.DtuRecord(0) = r;
  c.StandSWDtuSettingData(0);

  EXPECT_EQ(s.CAR_SPEED_LIMIT, 80);
  EXPECT_EQ(s.TRUCK_LOAD_SPEED, 55);
  EXPECT_EQ(s.m_pLocalMemorySet->LOOP_DISTANCE, 45);
  EXPECT_EQ(s.ENFORCE_LANE[0], 0);
  EXPECT_EQ(s.ENFORCE_LANE[1], 1);
  EXPECT_EQ(s.LOOP_CONNECT[1], 1);
  EXPECT_EQ(s.ENFORCE_MODE[1], 3);  // code 5
  EXPECT_EQ(s.ENFORCE_MODE[2], 2);
  EXPECT_EQ(s.TARGET_LANE[0], 2);   // lanes 2 and 3 on two cameras
  EXPECT_EQ(s.TARGET_LANE[1], 3);
  EXPECT_EQ(s.LANE_KIND[2], 3);
  EXPECT_EQ(s.m_pLocalMemorySet->SIGNAL_DELAY_TIME, 40);
  EXPECT_EQ(s.m_pLocalMemorySet->SIGNLAMP_TYPE, 1);
  EXPECT_EQ(s.m_pLocalMemorySet->LAMP_LEVEL_GREEN, 14);
  // Camera two's lane 3 is its first lane map entry, read back into the lane map.
  EXPECT_EQ(s.nChasunLoop[1][0], 3);

  const std::string config = tvtest::ReadFileBytes(station_.root.Path("d/M3QT2/Data/ConfigInfoSetup.ini"));
  for (const char* line : {"CAR_SPEED_LIMIT=80", "ENFORCE_MODE_2=3", "TARGET_LANE_2=3", "LOOP_CHASUN_1=3_3"}) {
    EXPECT_NE(config.find(line), std::string::npos) << line;
  }
  const std::string memory = tvtest::ReadFileBytes(station_.root.Path("d/M3QT2/Data/LocalMemorySet.ini"));
  EXPECT_NE(memory.find("LAMP_LEVEL_RED=11"), std::string::npos);

  const std::vector<Bytes> q = Queued(0);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0], Encode(0x11, Bytes(reinterpret_cast<const BYTE*>(&r), reinterpret_cast<const BYTE*>(&r) + 40)));
}

}  // namespace
