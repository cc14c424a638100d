// The PTLC link against simulated controllers on pseudo-terminals (red-light fixture:
// two units on COM7 and COM8).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "field_fixture.h"
#include "links/field/preset_ctrl.h"
#include "links/field/ptlc_control.h"
#include "platform/trace.h"
#include "services/link_frame.h"
#include "settings/shared_word.h"

namespace {

using fieldtest::Bytes;
using fieldtest::FakeWindow;
using fieldtest::kWait;
using Ptlc = fieldtest::SimulatedDevice<sim::PtlcSimulator>;

class PtlcLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main_ = std::make_unique<FakeWindow>(windows_.loop(), station_.MainTitle());
    dialog_ = std::make_unique<FakeWindow>(windows_.loop(), kPtlcControlTitle);
    quorrel_ = std::make_unique<FakeWindow>(windows_.loop(), field::kQuorrelTitle);
    pellund_ = std::make_unique<FakeWindow>(windows_.loop(), field::kPellundTitle);
  }
  void TearDown() override {
    link_.reset();  // the link stops before the simulators go
    for (auto* unit : {&unit0_, &unit1_}) {
      if (*unit) {
        const auto problems = (*unit)->device.Problems();
        EXPECT_TRUE(problems.empty()) << problems.front();
      }
    }
  }
  void Start(bool burst = true) {
    unit0_ = std::make_unique<Ptlc>("COM7");
    unit1_ = std::make_unique<Ptlc>("COM8");
    link_ = std::make_unique<CPtlcControl>(station_.set.get());
    link_->SetWriteTap([this](int port, const BYTE* frame, int length) {
      std::lock_guard<std::mutex> lock(written_mutex_);
      written_[port & 1].push_back(Written{Bytes(frame, frame + length), std::chrono::steady_clock::now()});
    });
    ASSERT_EQ(link_->Start(), 2);
    if (burst) {
      link_->SendStartBurst();
      ASSERT_TRUE(Unit0().WaitForCommand(0xA2, 1, kWait));
      ASSERT_TRUE(Unit1().WaitForCommand(0xA2, 1, kWait));
      ASSERT_TRUE(Unit1().WaitForAnswer(0xA2, 0, kWait));
    }
  }
  // A status request of unit 0 and the handling of its answer.
  void RequestStatus(int port = 0) {
    const int before = static_cast<int>((port == 0 ? Unit0() : Unit1()).Commands(0x82).size());
    link_->RequestPtlcStatusData(port);
    ASSERT_TRUE((port == 0 ? Unit0() : Unit1()).WaitForCommand(0x82, before + 1, kWait));
    ASSERT_TRUE(tvtest::WaitFor([&] { return link_->StatusFlag(port) == 1; }, kWait));
  }
  sim::PtlcSimulator& Unit0() { return unit0_->device; }
  sim::PtlcSimulator& Unit1() { return unit1_->device; }
  PtlcStatusInfo Record(int port) {
    PtlcStatusInfo r{};
    EXPECT_TRUE(link_->StatusRecord(port, &r));
    return r;
  }
  // The station's answers to unit 0 (its NAKs), any opcode.
  std::vector<sim::Frame> Naks(sim::PtlcSimulator& unit) {
    std::vector<sim::Frame> out;
    for (const auto& r : unit.All()) {
      if (r.answer) out.push_back(r.frame);
    }
    return out;
  }

  // The frames the send threads wrote, with the time of the write.
  struct Written {
    Bytes frame;
    std::chrono::steady_clock::time_point at;
  };
  std::vector<Written> WrittenTo(int port) {
    std::lock_guard<std::mutex> lock(written_mutex_);
    return written_[port & 1];
  }
  static long long GapMs(const Written& a, const Written& b) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(b.at - a.at).count();
  }

  std::mutex written_mutex_;
  std::vector<Written> written_[2];
  fieldtest::FieldStation station_;
  platform::MessageThread windows_;
  std::unique_ptr<FakeWindow> main_, dialog_, quorrel_, pellund_;
  std::unique_ptr<Ptlc> unit0_, unit1_;
  std::unique_ptr<CPtlcControl> link_;
};

TEST_F(PtlcLinkTest, StartBurstIsFiveFramesPerUnitFiftyMillisecondsApart) {
  Start();
  for (int port = 0; port < 2; ++port) {
    const auto all = (port == 0 ? Unit0() : Unit1()).All();
    ASSERT_EQ(all.size(), 5u);  // the unit got the five frames and nothing else
    ASSERT_TRUE(tvtest::WaitFor([&] { return WrittenTo(port).size() == 5u; }, kWait));
    const auto written = WrittenTo(port);
    const uint8_t opcodes[5] = {0x91, 0x81, 0xA1, 0xA1, 0xA2};
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(written[i].frame[2], opcodes[i]) << i;
      EXPECT_EQ(all[i].frame.raw, written[i].frame) << i;
      if (i > 0) {
        EXPECT_GE(GapMs(written[i - 1], written[i]), 50) << i;
      }
    }
  }
  // Unit 0: flash 0 and the types of unit 0; lights 1200 and 1100; light control 1.
  EXPECT_EQ(Unit0().Commands(0x91)[0].data, (Bytes{0, 1, 1, 2, 1, 0}));
  EXPECT_EQ(Unit0().LightOnTime(1), 1200);
  EXPECT_EQ(Unit0().LightOnTime(2), 1100);
  EXPECT_EQ(Unit0().LightControl(), 1);
  EXPECT_EQ(Unit1().LightOnTime(1), 1000);
  EXPECT_EQ(Unit1().LightControl(), 0);
  // The settings answer stored the unit's types; the settings frame its flash byte.
  ASSERT_TRUE(dialog_->WaitFor(WM_PTLC_REFRESH_422, 0x81, 0));
  EXPECT_EQ(Record(0).byDeviceType[2], 2);
  EXPECT_TRUE(dialog_->SawText("[MainPtlc] 응답 : 0/81 [1/1/2/1/0]"));
  ASSERT_TRUE(tvtest::WaitFor([&] { return station_.blocks.c_LocalStatusMMF->nPtlcSetAnswer[0] == 0x06; }, kWait));
}

TEST_F(PtlcLinkTest, StatusRequestAndAnswerFillTheRecordsAndTellTheMainWindowOnce) {
  Start();
  Unit0().SetPosition(sim::PtlcSimulator::kPan, 1234);
  RequestStatus();
  EXPECT_EQ(Unit0().Commands(0x82)[0].raw, (Bytes{0x10, 0x02, 0x82, 0x01, 0x00, 0x10, 0x03, 0x78, 0xD0}));
  const PtlcStatusInfo r = Record(0);
  EXPECT_EQ(r.byAnswer0, 1);
  EXPECT_EQ(r.byStatusInfo, 2);
  EXPECT_EQ(r.wValue[0], 1234);
  EXPECT_EQ(r.byAnswer14[1], 23);  // temperature
  ASSERT_TRUE(main_->WaitFor(WM_PTLC_MAIN_421, kPtlcFirstStatusNotice, 0));
  ASSERT_TRUE(dialog_->WaitFor(WM_PTLC_REFRESH_422, 0x82, 0));
  // The status flag is set before the station's status bytes are written; the control
  // window's refresh comes after them.
  const LocalStatusInfo* ls = station_.blocks.c_LocalStatusMMF;
  EXPECT_EQ(ls->byPtlcStatus[0][1], 23);
  EXPECT_EQ(ls->byPtlcLastStatus[0], 1);  // fan
  EXPECT_EQ(link_->FirstStatus(0), 1);

  RequestStatus();
  EXPECT_EQ(main_->Count(WM_PTLC_MAIN_421, kPtlcFirstStatusNotice, 0), 1u);
  // The start-up thread takes the flag; the next answer tells the main window again.
  EXPECT_TRUE(link_->TakeFirstStatus(0));
  EXPECT_FALSE(link_->TakeFirstStatus(0));
  RequestStatus();
  ASSERT_TRUE(main_->WaitFor(WM_PTLC_MAIN_421, kPtlcFirstStatusNotice, 0, 2));
}

TEST_F(PtlcLinkTest, UnitThatResetGetsItsSettingsAtOnceWithTheCameraFlash) {
  Start();
  Unit0().SetReset();
  // The night mode is stored on other threads (the iris and preset controls, the main
  // window) while the link's receiving thread reads it for the settings it sends again.
  settings::StoreShared(station_.set->nNightMode[0], 1);
  std::atomic<bool> done{false};
  std::thread iris([&] {
    while (!done.load()) {
      settings::StoreShared(station_.set->nNightMode[0], 1);
      std::this_thread::yield();
    }
  });
  RequestStatus();
  const bool sent_again = Unit0().WaitForCommand(0x91, 2, kWait);
  done = true;
  iris.join();
  ASSERT_TRUE(sent_again);
  EXPECT_EQ(Unit0().Commands(0x91)[1].data[0], 1);
  EXPECT_EQ(Record(0).byOther27, 1);
}

TEST_F(PtlcLinkTest, BadFramesGetTheirNaksUnderTheLastSentOpcode) {
  Start();
  const uint8_t last = static_cast<uint8_t>(link_->LastSentOpcode(0));
  ASSERT_EQ(last, 0xA2);
  // Eight bytes (no data), a CRC that does not match, an opcode the unit never sends,
  // and a frame longer than the frame checker takes.
  ASSERT_TRUE(Unit0().SendRaw(sim::EncodeFrame(0x82, {})));
  Bytes bad = sim::EncodeFrame(0x82, {1, 2, 3});
  bad.back() ^= 0xFF;
  ASSERT_TRUE(Unit0().SendRaw(bad));
  ASSERT_TRUE(Unit0().SendRaw(sim::EncodeFrame(0x84, {0})));
  ASSERT_TRUE(Unit0().SendRaw(sim::EncodeFrame(0x82, Bytes(200, 0x10))));
  ASSERT_TRUE(tvtest::WaitFor([&] { return Naks(Unit0()).size() >= 4; }, kWait));
  const auto naks = Naks(Unit0());
  const uint8_t reasons[4] = {0x86, 0x02, 0x81, 0x02};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(naks[i].opcode, last) << i;
    EXPECT_EQ(naks[i].data, (Bytes{0x15, reasons[i]})) << i;
  }
  // None of them touched the record.
  EXPECT_EQ(Record(0).byAnswer0, 0);
}

TEST_F(PtlcLinkTest, LongerStatusAnswerWithTensInItsDataIsCutToTheRecord) {
  Start();
  Unit0().SetStatusLength(40);  // 13 bytes of 0x10 past the 27
  const PtlcStatusInfo before = Record(1);
  RequestStatus();
  const PtlcStatusInfo r = Record(0);
  EXPECT_EQ(r.byStatusInfo, 2);
  EXPECT_EQ(r.byAnswer14[12], 0);  // status byte 26 (lamp level of light 2, lights off)
  EXPECT_EQ(r.byOther27, 0);       // the flash byte of the settings frame, not answer data
  const PtlcStatusInfo after = Record(1);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0);  // the next unit's record is untouched
  ASSERT_TRUE(tvtest::WaitFor([&] { return station_.SystemLog().find("40 bytes, the first 27 kept") != std::string::npos; }, kWait));
}

TEST_F(PtlcLinkTest, NineFramesOfOneBurstGoOutInOrderAndAFullRingRefuses) {
  Start();
  Unit0().ClearReceived();
  const size_t before = WrittenTo(0).size();
  for (int i = 1; i <= 9; ++i) link_->ControlPtlcTimeData(0, 0, 0, static_cast<BYTE>(i));
  ASSERT_TRUE(Unit0().WaitForCommand(0x93, 9, kWait));
  const auto sent = Unit0().Commands(0x93);
  ASSERT_TRUE(tvtest::WaitFor([&] { return WrittenTo(0).size() == before + 9; }, kWait));
  const auto written = WrittenTo(0);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(sent[i].data[2], i + 1);
    if (i > 0) {
      EXPECT_GE(GapMs(written[before + i - 1], written[before + i]), 50);
    }
  }
  EXPECT_EQ(link_->TxRefusedCount(0), 0u);

  // A burst until the ring refuses: the ring keeps ten waiting frames, refuses and counts
  // the next while ten wait, and nothing waiting is overwritten. The send thread may take
  // frames during the burst (more of them on a loaded machine), so each call is judged
  // against what the tap had seen of the takes: a frame is taken before its write is
  // tapped, and at most one taken frame is not tapped yet.
  Unit0().ClearReceived();
  const size_t base = WrittenTo(0).size();  // the ring is empty: every frame so far went out
  std::vector<int> kept;
  uint64_t refused = 0;
  for (int i = 1; i <= 100 && refused == 0; ++i) {
    const long long taken_at_least = static_cast<long long>(WrittenTo(0).size() - base);
    link_->ControlPtlcTimeData(0, 1, 0, static_cast<BYTE>(i));
    refused = link_->TxRefusedCount(0);
    const long long taken_at_most = static_cast<long long>(WrittenTo(0).size() - base) + 1;
    const long long waiting_before = static_cast<long long>(kept.size());
    if (refused == 0) {
      kept.push_back(i);
      EXPECT_LE(waiting_before - taken_at_most, 9) << "frame " << i << " queued with ten or more waiting";
    } else {
      EXPECT_GE(waiting_before - taken_at_least, 10) << "frame " << i << " refused with fewer than ten waiting";
    }
  }
  ASSERT_EQ(refused, 1u);
  ASSERT_GE(kept.size(), 10u);
  ASSERT_TRUE(Unit0().WaitForCommand(0x93, kept.size(), kWait));
  const auto after = Unit0().Commands(0x93);
  ASSERT_EQ(after.size(), kept.size());
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].data[2], kept[i]) << i;
  EXPECT_NE(station_.SystemLog().find("Tx queue full"), std::string::npos);
}

TEST_F(PtlcLinkTest, PortThatHangsUpRaisesTheAlarmAndIsOpenedAgain) {
  Start();
  unit0_.reset();  // the line goes away
  ASSERT_TRUE(quorrel_->WaitFor(field::WM_WATCHDOG_413, field::kWatchdogDeviceCommand, field::kWatchdogLinkStopped));
  unit0_ = std::make_unique<Ptlc>("COM7");
  ASSERT_TRUE(tvtest::WaitFor([&] { return link_->PortHandleSet(0); }, 20000));
  RequestStatus();
  const std::string log = station_.SystemLog();
  EXPECT_NE(log.find("comm port lost"), std::string::npos);
  EXPECT_NE(log.find("comm port reopened"), std::string::npos);
}

TEST_F(PtlcLinkTest, RemoteCommandsTakeTheirRangeCheckedParametersFromTheRecord) {
  Start();
  PtlcStatusInfo* r = &station_.blocks.c_PtlcStatusMMF[0];
  r->byHandler[0] = 4;  // iris
  r->byHandler[1] = 1;  // close
  r->byHandler[2] = 5;
  // The unit holds its answer until the test has seen the mark (an answer at once could be
  // handled before the test looks), then answers.
  Unit0().SetSilent(true);
  ASSERT_TRUE(link_->RemotePtlcCommand(0x93, 0));
  ASSERT_TRUE(Unit0().WaitForCommand(0x93, 1, kWait));
  EXPECT_EQ(Unit0().Commands(0x93)[0].data, (Bytes{4, 1, 5}));
  EXPECT_TRUE(link_->IsPending(0, 0x93));
  Unit0().SetSilent(false);
  ASSERT_TRUE(Unit0().SendRaw(sim::EncodeFrame(0x93, {0x06, 0x00})));
  ASSERT_TRUE(tvtest::WaitFor([&] { return !link_->IsPending(0, 0x93); }, kWait));

  r->byHandler[0] = 9;  // no such axis
  EXPECT_FALSE(link_->RemotePtlcCommand(0x93, 0));
  r->byOther27 = 7;     // a flash byte other than 0 or 1
  EXPECT_FALSE(link_->RemotePtlcCommand(0x91, 0));
  EXPECT_FALSE(link_->RemotePtlcCommand(0xA1, 0));  // not a remote command
  EXPECT_FALSE(link_->RemotePtlcCommand(0x82, 3));  // no such open unit
  EXPECT_NE(station_.EventLog().find("0093, 2"), std::string::npos);
  EXPECT_NE(station_.SystemLog().find("refused: parameters out of range"), std::string::npos);

  // A pending settings frame: its answer writes the maintenance record and tells Pellund.
  station_.set->bConnectMaintTcp = 1;
  r->byOther27 = 1;
  ASSERT_TRUE(link_->RemotePtlcCommand(0x91, 0));
  ASSERT_TRUE(pellund_->WaitFor(field::WM_PELLUND_426, field::kPellundLogRecord, 0));
  EXPECT_STREQ(station_.blocks.c_LocalStatusMMF->szMaintText, "0091, 2");
  EXPECT_STREQ(station_.blocks.c_LocalStatusMMF->szMaintCode, "03");
}

TEST(PtlcOneCameraTest, OnlyPortZeroOpensAndOtherPortsIgnoreCommands) {
  fieldtest::FieldStation station("speed");
  Ptlc unit0("COM7");
  Ptlc unit1("COM8");
  CPtlcControl link(station.set.get());
  EXPECT_EQ(link.Start(), 1);
  EXPECT_TRUE(link.PortOpen(0));
  EXPECT_FALSE(link.PortOpen(1));
  link.RequestPtlcStatusData(1);
  link.RequestPtlcStatusData(0);
  ASSERT_TRUE(unit0.device.WaitForCommand(0x82, 1, kWait));
  EXPECT_TRUE(unit1.device.All().empty());
  link.Stop();
}

// The whole adjustment cycle on the line: the main window hands each first-status
// notice to the preset controller, and a stand-in of the start-up thread asks for the
// status again while the controller wants it. The unit stops 3 above the pan preset
// and 2 below the focus preset; the timed moves bring it within the tolerances.
TEST_F(PtlcLinkTest, PresetCycleConvergesOnTheSimulatedUnit) {
  Start();
  Unit0().SetPresetError(sim::PtlcSimulator::kPan, 3);
  Unit0().SetPresetError(sim::PtlcSimulator::kFocus, -2);
  CPresetCtrl* preset = nullptr;
  platform::MessageThread main_thread;
  platform::FunctionHandler handler([&](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
    if (msg == WM_PTLC_MAIN_421 && w == kPtlcFirstStatusNotice && preset != nullptr) {
      PtlcStatusInfo r{};
      link_->StatusRecord(static_cast<int>(l), &r);
      preset->Preset_Change(static_cast<int>(l), r.wValue[0], r.wValue[1], r.wValue[3]);
    }
    return 0;
  });
  main_.reset();
  platform::WindowOptions options;
  options.reachable_from_other_processes = false;
  HWND main = platform::RegisterWindow(main_thread.loop(), &handler, station_.MainTitle(), options);

  CPresetCtrl ctrl(station_.set.get(), link_.get());
  preset = &ctrl;
  ctrl.SetInitialPreset(0);  // target lane 2: the second preset (pan 1020, tilt 2020, focus 3020)
  link_->TakeFirstStatus(0);
  link_->RequestPtlcStatusData(0);
  const bool reached = tvtest::WaitFor(
      [&] {
        if (settings::LoadShared(station_.set->nPresetState[0]) == PANTILT_END) return true;
        if (settings::LoadShared(station_.set->bPresetBusy[0]) == 1 && link_->TakeFirstStatus(0)) {
          link_->RequestPtlcStatusData(0);
        }
        return false;
      },
      20000);
  ASSERT_TRUE(reached);
  EXPECT_LE(std::abs(Unit0().Position(sim::PtlcSimulator::kPan) - 1020), CPresetCtrl::kPanTolerance);
  EXPECT_LE(std::abs(Unit0().Position(sim::PtlcSimulator::kTilt) - 2020), CPresetCtrl::kTiltTolerance);
  bool pan_left = false;
  for (const auto& f : Unit0().Commands(0x93)) pan_left = pan_left || f.data == Bytes{0, 0, 20};
  EXPECT_TRUE(pan_left);

  // The day focus: the focus preset alone, then its adjustment on the worker's request.
  settings::StoreShared(station_.set->nInitStep[0], 2);
  ctrl.SetDayFocus(0);
  ASSERT_TRUE(tvtest::WaitFor(
      [&] {
        if (settings::LoadShared(station_.set->nPresetState[0]) == 0 && ctrl.FocusState(0) == 2) return true;
        if (settings::LoadShared(station_.set->bPresetBusy[0]) == 1 && link_->TakeFirstStatus(0)) {
          link_->RequestPtlcStatusData(0);
        }
        return false;
      },
      20000));
  EXPECT_LE(std::abs(Unit0().Position(sim::PtlcSimulator::kFocus) - 3020), CPresetCtrl::kFocusTolerance);
  bool focus_far = false;
  for (const auto& f : Unit0().Commands(0x93)) focus_far = focus_far || f.data == Bytes{3, 1, 3};
  EXPECT_TRUE(focus_far);
  EXPECT_EQ(settings::LoadShared(station_.set->nInitStep[0]), 3);
  platform::UnregisterWindow(main);
}

}  // namespace
