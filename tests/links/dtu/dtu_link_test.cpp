// The DTU object against simulated DTUs on pseudo-terminals, with the red-light fixture
// station (loop triggers, DTU on COM3, speed-trigger DTU on COM4).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "dtu_fixture.h"
#include "dtu_sim.h"
#include "platform/trace.h"
#include "pty_port.h"
#include "services/comm_thread.h"
#include "services/dtu_serial_assembler.h"
#include "services/shared_block_lock.h"

namespace {

using dtutest::Bytes;
using dtutest::DtuStation;
using dtutest::FakeWindow;
using sim::DtuSimulator;

constexpr int kWait = 20000;  // generous: the suite runs beside other builds

// The nice value of this process's thread of the given name, or -100 when there is none.
int NiceOfThread(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (!std::getline(comm, line) || line != name) continue;
    std::ifstream stat(task.path() / "stat");
    const std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command's closing parenthesis start with field 3; nice is 19.
    std::istringstream rest(all.substr(all.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 19 && rest >> field; ++i) {
    }
    return std::stoi(field);
  }
  return -100;
}

// A simulated DTU linked as a port of the station.
struct SimulatedDtu {
  SimulatedDtu(const char* port_name, DtuSimulator::Role role) : dtu(port, role) {
    std::string error;
    EXPECT_TRUE(port.Open(&error)) << error;
    EXPECT_TRUE(port.LinkAs(port_name, &error)) << error;
    dtu.Start();
  }
  sim::PtyPort port;
  DtuSimulator dtu;
};

class DtuLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main_window_ = std::make_unique<FakeWindow>(windows_.loop(), station_.set->edition().window_title);
    dtu_control_window_ = std::make_unique<FakeWindow>(windows_.loop(), kDtuControlTitle);
    quorrel_ = std::make_unique<FakeWindow>(windows_.loop(), kQuorrelTitle);
  }
  void TearDown() override {
    control_.reset();  // the links stop before the simulators go
    for (auto* s : {&main_dtu_, &speed_dtu_}) {
      if (*s) {
        const auto problems = (*s)->dtu.Problems();
        EXPECT_TRUE(problems.empty()) << problems.front();
      }
    }
  }

  // Starts the simulators of COM3 and COM4, then the DTU object with the main window
  // (it sends its start-up frames before it returns), and waits until the answers to the
  // start-up frames have been handled.
  void Start() {
    main_dtu_ = std::make_unique<SimulatedDtu>("COM3", DtuSimulator::Role::kMain);
    speed_dtu_ = std::make_unique<SimulatedDtu>("COM4", DtuSimulator::Role::kSpeed);
    Construct();
    Settle();
  }
  // The image-capture command is the last start-up frame; its answer is handled after
  // every answer before it.
  void Settle() {
    ASSERT_TRUE(tvtest::WaitFor([&] { return dtu_control_window_->SawText("DtuImageCap : [ 19] 정상"); }, kWait));
  }
  void Construct() {
    control_ = std::make_unique<CDtuControl>(station_.set.get(), nullptr, &view_, &view_, station_.files.get(), nullptr,
                                             nullptr, main_window_->hwnd());
    control_->SetTriggerLoops(&loops_);
  }
  // Waits until the DTU's answer to a status request of link 1 has been handled.
  void RequestStatus() {
    control_->RequestDtuCurrentStatusData(0);
    ASSERT_TRUE(tvtest::WaitFor([&] { return control_->bStatusWait[0] == 1; }, kWait));
  }
  sim::DtuSimulator& Dtu() { return main_dtu_->dtu; }

  DtuStation station_;
  platform::MessageThread windows_;
  std::unique_ptr<FakeWindow> main_window_, dtu_control_window_, quorrel_;
  dtutest::RecordingTriggerLoops loops_;
  dtutest::RecordingView view_;
  std::unique_ptr<SimulatedDtu> main_dtu_, speed_dtu_;
  std::unique_ptr<CDtuControl> control_;
};

TEST_F(DtuLinkTest, StartUpSendsSettingsThenStatusRequestThenImageCapture) {
  Start();
  const auto all = Dtu().All();
  ASSERT_GE(all.size(), 3u);
  EXPECT_EQ(all[0].frame.opcode, 0x11);
  EXPECT_EQ(all[1].frame.raw, (Bytes{0x10, 0x02, 0x01, 0x01, 0x00, 0x10, 0x03, 0x90, 0x21}));
  EXPECT_EQ(Dtu().Commands(0x19).front().data, Bytes{1});

  // The settings record as the red-light fixture makes it.
  const Bytes s = Dtu().Settings();
  ASSERT_EQ(s.size(), 40u);
  EXPECT_EQ(s[0], 70);                 // CAR_SPEED_LIMIT
  EXPECT_EQ(s[4], 500 & 0xFF);         // LOOP_DISTANCE, low byte
  EXPECT_EQ(s[7], 0x01);               // only ENFORCE_LANE_1 is 1
  EXPECT_EQ(s[10], 5);                 // lane 1 signal with speed
  EXPECT_EQ(s[11], 4);                 // lane 2 signal
  EXPECT_EQ(s[12], 1);                 // lane 3 speed
  EXPECT_EQ(s[31], 11);                // SIGNLAMP_TYPE 2
  EXPECT_EQ(s[32], 100);               // LAMP_LEVEL_RED
  EXPECT_EQ(control_->m_bPortOpen[0], 1);
  EXPECT_EQ(control_->m_bPortOpen[1], 1);
  EXPECT_EQ(control_->m_bPortOpen[2], 0);  // RADAR_NUMBER 1 without analysis files
  EXPECT_EQ(control_->m_bPortOpen[3], 0);

  // The send threads run below the thread that made them.
  const int own = ::getpriority(PRIO_PROCESS, 0);
  EXPECT_EQ(NiceOfThread("DtuSendThread1"), std::min(own + CDtuControl::kSendThreadNiceSteps, 19));
}

// The window handle comes with the construction: the answer to the start-up status
// request tells the main window, and a later settings download asks for no status.
TEST_F(DtuLinkTest, TheStartUpStatusAnswerTellsTheMainWindow) {
  Start();
  ASSERT_TRUE(main_window_->WaitFor(WM_DTU_MAIN_421, 272, 0));
  EXPECT_EQ(control_->bSendMessage[0], 1);
  const size_t requests = Dtu().Commands(0x01).size();
  const size_t settings = Dtu().Commands(0x11).size();
  control_->ControlDtuSettingData(0);
  ASSERT_TRUE(Dtu().WaitForCommand(0x11, settings + 1, kWait));
  // The settings answer is handled before the loop report's answer behind it.
  Dtu().SendLoopStatus(0);
  ASSERT_TRUE(Dtu().WaitForAnswer(0x34, 1, kWait));
  EXPECT_EQ(Dtu().Commands(0x01).size(), requests);
  EXPECT_EQ(main_window_->Count(WM_DTU_MAIN_421, 272, 0), 1u);
}

TEST_F(DtuLinkTest, MatchingStatusTellsTheMainWindowOnceAndADifferenceResendsTheSettings) {
  Start();
  RequestStatus();
  ASSERT_TRUE(main_window_->WaitFor(WM_DTU_MAIN_421, 272, 0));
  RequestStatus();
  EXPECT_EQ(main_window_->Count(WM_DTU_MAIN_421, 272, 0), 1u);
  EXPECT_TRUE(dtu_control_window_->SawText("Dtu 설정정보 요청 응답"));

  const size_t settings_before = Dtu().Commands(0x11).size();
  Dtu().SetStatusOverride(0, 99, 1);
  control_->RequestDtuCurrentStatusData(0);
  ASSERT_TRUE(Dtu().WaitForCommand(0x11, settings_before + 1, kWait));
  EXPECT_TRUE(tvtest::WaitFor([&] { return station_.SystemLog().find("ERROR DTU Enforce Speed : car:99") != std::string::npos; }, kWait));
}

// A DTU that reports a car limit of 99 and code 2 on lane 1 gets the station's own limit
// back and keeps its lane code, which the station takes over; the shared record shows
// what the DTU reported until it reports again.
TEST_F(DtuLinkTest, ADifferingStatusGetsTheStationsOwnSettingsBack) {
  Start();
  CLocalInfoSet& s = *station_.set;
  ASSERT_EQ(s.CAR_SPEED_LIMIT, 70);
  ASSERT_EQ(s.ENFORCE_MODE[0], 3);
  const Bytes before = Dtu().Settings();
  const size_t settings_before = Dtu().Commands(0x11).size();
  Dtu().SetStatusOverride(0, 99, 1);
  Dtu().SetStatusOverride(10, 2, 1);
  Dtu().SetStatusOverride(11, 7, 1);  // a code that names no lane mode is not taken over
  const size_t shown = dtutest::TextCount(*dtu_control_window_, "ControlDtuSettingData : 11");
  control_->RequestDtuCurrentStatusData(0);
  ASSERT_TRUE(Dtu().WaitForCommand(0x11, settings_before + 1, kWait));
  // The re-send is shown after the station took the lane code over.
  ASSERT_TRUE(tvtest::WaitFor(
      [&] { return dtutest::TextCount(*dtu_control_window_, "ControlDtuSettingData : 11") > shown; }, kWait));

  const Bytes resent = Dtu().Commands(0x11)[settings_before].data;
  Bytes expected = before;
  expected[10] = 2;
  EXPECT_EQ(resent, expected);
  EXPECT_EQ(resent[0], 70);
  EXPECT_EQ(s.CAR_SPEED_LIMIT, 70);
  EXPECT_EQ(s.ENFORCE_MODE[0], 2);
  EXPECT_EQ(s.byLaneEnforceCode[0], 2);
  EXPECT_EQ(s.byLaneEnforceCode[1], before[11]);
  EXPECT_EQ(control_->DtuRecord(0).byCarSpeedLimit, 99);
  EXPECT_EQ(control_->DtuRecord(0).byEnforceMode[1], 7);
  EXPECT_TRUE(tvtest::WaitFor([&] { return station_.SystemLog().find("ERROR DTU Enforce Speed : car:99") != std::string::npos; }, kWait));
}

TEST_F(DtuLinkTest, ADtuThatKeepsReportingOtherSettingsGetsThreeResendsThenALoggedGiveUp) {
  platform::TraceCapture trace;
  main_dtu_ = std::make_unique<SimulatedDtu>("COM3", DtuSimulator::Role::kMain);
  speed_dtu_ = std::make_unique<SimulatedDtu>("COM4", DtuSimulator::Role::kSpeed);
  Dtu().SetStatusOverride(2, 1);  // truck limit 1 km/h, in every answer
  Construct();
  ASSERT_TRUE(trace.WaitFor("re-send stopped", kWait));
  // The last re-send may still be on the line when the give-up is traced.
  ASSERT_TRUE(Dtu().WaitForCommand(0x11, 1 + CDtuControl::kMaxStatusResends, kWait));
  EXPECT_EQ(Dtu().Commands(0x11).size(), 1u + CDtuControl::kMaxStatusResends);
  // The system log line follows the trace.
  EXPECT_TRUE(tvtest::WaitFor([&] { return station_.SystemLog().find("re-send stopped") != std::string::npos; }, kWait));
}

TEST_F(DtuLinkTest, TrafficAnswerFillsTheTrafficBlockAndTellsTheMainWindow) {
  Start();
  RequestStatus();  // an answer arms the traffic request
  Bytes traffic(24, 0);
  for (int lane = 0; lane < 4; ++lane) {
    traffic[6 * lane + 0] = 0x01;
    traffic[6 * lane + 1] = static_cast<BYTE>(lane + 2);  // count 0x0102 ...
    traffic[6 * lane + 2] = 12;
    traffic[6 * lane + 3] = 5;
    traffic[6 * lane + 4] = static_cast<BYTE>(60 + lane);
    traffic[6 * lane + 5] = 3;
  }
  Dtu().SetTraffic(traffic);
  control_->SetTrafficTimeNow();
  control_->RequestTrafficInfoData(0);
  ASSERT_TRUE(main_window_->WaitFor(WM_DTU_MAIN_420, 148, 0));

  const LocalTrafficInfo* info = station_.blocks.c_LocalTrafficMMF;
  for (int lane = 0; lane < 4; ++lane) {
    const INT count = info->nVehicleCount[lane];  // a packed field: read it by value
    EXPECT_EQ(count, 0x0100 + lane + 2);
    EXPECT_EQ(info->byOccupancy[lane][0], 12);
    EXPECT_EQ(info->byOccupancy[lane][1], 5);
    EXPECT_EQ(info->bySpeed[lane][0], 60 + lane);
    EXPECT_EQ(info->bySpeed[lane][1], 3);
    EXPECT_EQ(info->byLaneNumber[lane], station_.set->TARGET_LANE[lane]);
  }
  EXPECT_EQ(std::strlen(info->szTime), 14u);
  EXPECT_EQ(std::string(info->szPrevTime, 4), std::string(info->szTime, 4));  // the start time, this year
}

TEST_F(DtuLinkTest, TwoTrafficRequestsWithoutAnAnswerReportToTheWatchdog) {
  Start();
  RequestStatus();
  Dtu().SetSilent(0x02, true);
  control_->RequestTrafficInfoData(0);
  ASSERT_TRUE(Dtu().WaitForCommand(0x02, 1, kWait));
  EXPECT_EQ(quorrel_->Count(WM_DTU_WATCHDOG_413, 165, 6), 0u);
  control_->RequestTrafficInfoData(0);
  ASSERT_TRUE(quorrel_->WaitFor(WM_DTU_WATCHDOG_413, 165, 6));
  EXPECT_TRUE(tvtest::WaitFor([&] { return station_.SystemLog().find("** DTU 상태 점검 Dtu[0] **") != std::string::npos; }, kWait));
  EXPECT_EQ(Dtu().Commands(0x02).size(), 1u);
}

TEST_F(DtuLinkTest, LampEventIsStoredAndShownWithoutAnAnswer) {
  Start();
  Dtu().SendLamp(0x01, 0, 0, 0, 0);
  // A loop report that follows is answered; the lamp frame before it is not.
  Dtu().SendLoopStatus(0);
  ASSERT_TRUE(Dtu().WaitForAnswer(0x34, 1, kWait));
  EXPECT_TRUE(Dtu().Answers(0x32).empty());
  // The main window is told after the lamp state is stored.
  ASSERT_TRUE(main_window_->WaitFor(WM_DTU_MAIN_420, 147, 0));
  EXPECT_EQ(reinterpret_cast<const BYTE*>(station_.blocks.c_LocalStatusMMF)[2211], 1);
  EXPECT_EQ(station_.blocks.c_TrackShareMMF[0].cSignalReason, 'u');
  EXPECT_EQ(station_.blocks.c_TrackShareMMF[0].cSignalLampStatus, 1);
  EXPECT_EQ(station_.set->bySignalLampNow, 1);
}

TEST_F(DtuLinkTest, ResetReportIsAcknowledgedAndTheSettingsFollow) {
  Start();
  const size_t before = Dtu().Count();
  Dtu().SendReset(1, 0, 0);
  ASSERT_TRUE(Dtu().WaitFor(
      [&](const std::vector<DtuSimulator::Received>& all) {
        bool ack = false;
        for (size_t i = before; i < all.size(); ++i) {
          if (all[i].frame.raw == Bytes{0x10, 0x02, 0x33, 0x02, 0x06, 0x00, 0x10, 0x03, 0x00, 0xAD}) ack = true;
          if (ack && !all[i].answer && all[i].frame.opcode == 0x11) return true;
        }
        return false;
      },
      kWait));
  // The report is shown after it is stored.
  ASSERT_TRUE(tvtest::WaitFor([&] { return dtu_control_window_->SawText("Dtu 리셋여부 : [1][0][0]"); }, kWait));
  EXPECT_EQ(station_.blocks.c_DtuEventMMF->byResetFlag[0], 1);
}

TEST_F(DtuLinkTest, AFrameShorterThanNineBytesGetsNak86) {
  Start();
  Dtu().SendFrame(0x34, {});  // 8 bytes
  ASSERT_TRUE(Dtu().WaitFor(
      [](const std::vector<DtuSimulator::Received>& all) {
        for (const auto& r : all) {
          if (r.answer && r.frame.data == Bytes{0x15, 0x86}) return true;
        }
        return false;
      },
      kWait));
  // Under the opcode of the last frame the send thread took: the image-capture command.
  for (const auto& r : Dtu().All()) {
    if (r.answer && r.frame.data == Bytes{0x15, 0x86}) {
      EXPECT_EQ(r.frame.opcode, 0x19);
    }
  }
}

// The answer that the day/night handler queues for a pass-car report is taken from the
// queue and never written; the loop report after it is answered.
TEST_F(DtuLinkTest, ThePassCarAnswerIsNotWritten) {
  CLocalInfoSet& s = *station_.set;
  // Set before the links run: detection on, and the DTU triggering by day already (the
  // record sent and reported back says so), so the day check queues nothing.
  s.m_nDetectStart[0] = 1;
  s.m_nTriggerType = 1;
  Start();
  ASSERT_EQ(control_->DtuRecord(0).byTriggerOccur, 1);
  const size_t settings_before = Dtu().Commands(0x11).size();
  Dtu().SendPassCar(static_cast<uint8_t>(s.nCamLoopChasun[0]), 64);
  Dtu().SendLoopStatus(0);
  ASSERT_TRUE(Dtu().WaitForAnswer(0x34, 1, kWait));
  EXPECT_EQ(view_.pass_car().size(), 1u);
  EXPECT_TRUE(Dtu().Answers(0x35).empty());
  EXPECT_EQ(Dtu().Commands(0x11).size(), settings_before);
}

// A DTU_SERIAL_KIND other than 0 and 1 leaves link 1 with neither port nor poller: its
// send thread takes the frames and writes them nowhere.
TEST_F(DtuLinkTest, AnUnknownSerialKindWritesLinkOneNowhere) {
  station_.set->DTU_SERIAL_KIND = 2;
  main_dtu_ = std::make_unique<SimulatedDtu>("COM3", DtuSimulator::Role::kMain);
  speed_dtu_ = std::make_unique<SimulatedDtu>("COM4", DtuSimulator::Role::kSpeed);
  Construct();
  EXPECT_FALSE(control_->m_hComPort[0].load());
  EXPECT_EQ(control_->m_bPortOpen[0], 1);
  ASSERT_TRUE(tvtest::WaitFor([&] { return control_->TxQueueFrames(0).empty(); }, kWait));
  EXPECT_EQ(Dtu().Count(), 0u);
}

TEST_F(DtuLinkTest, VehicleFramesReachTheTriggerLoops) {
  Start();
  sim::DtuVehicle v;
  v.kind = 0;
  v.inout = 1;
  v.index = 7;
  v.lane = 2;
  v.speed = 81;
  Dtu().SendVehicle(0x31, v);  // loop triggers: the loop form
  Dtu().SendVehicle(0x36, v);
  ASSERT_TRUE(tvtest::WaitFor([&] { return loops_.Calls().size() == 2; }, kWait));
  EXPECT_EQ(loops_.Calls()[0].loop, "loop");
  EXPECT_EQ(loops_.Calls()[0].data, v.Encode());
  EXPECT_EQ(loops_.Calls()[1].loop, "image");
}

// A DTU that goes away and comes back (restarted: a new pty behind COM3) is reconnected;
// the watchdog hears of the lost link, the DTU, which lost its settings, is asked its
// status at once and given the station's settings again, and the next vehicle frame is
// handled.
TEST_F(DtuLinkTest, ARestartedDtuIsReconnectedAndItsNextVehicleFrameHandled) {
  Start();
  const Bytes settings = Dtu().Settings();
  ASSERT_FALSE(settings.empty());
  main_dtu_.reset();
  ASSERT_TRUE(quorrel_->WaitFor(WM_DTU_WATCHDOG_413, 165, 6));
  ASSERT_TRUE(tvtest::WaitFor([&] { return dtu_control_window_->SawText("[MainDtu] >>> ERROR DTU comm port1 lost : \\\\.\\COM3, reopening"); }));
  main_dtu_ = std::make_unique<SimulatedDtu>("COM3", DtuSimulator::Role::kMain);
  ASSERT_TRUE(tvtest::WaitFor([&] { return dtu_control_window_->SawText("DTU comm port1 reopened"); }, 10000));
  EXPECT_TRUE(tvtest::WaitFor([&] { return station_.SystemLog().find("[MainDtu] >>> DTU comm port1 reopened : \\\\.\\COM3") != std::string::npos; }, kWait));
  EXPECT_TRUE(Dtu().WaitForCommand(0x01, 1, kWait));
  EXPECT_TRUE(Dtu().WaitForCommand(0x11, 1, kWait));
  EXPECT_EQ(Dtu().Settings(), settings);
  sim::DtuVehicle v;
  v.index = 9;
  v.lane = 1;
  Dtu().SendVehicle(0x31, v);
  ASSERT_TRUE(tvtest::WaitFor([&] { return loops_.Calls().size() == 1; }, kWait));
  EXPECT_EQ(loops_.Calls()[0].data, v.Encode());
  // The link answers again.
  Dtu().SendLoopStatus(0);
  EXPECT_TRUE(Dtu().WaitForAnswer(0x34, 1, kWait));
  EXPECT_EQ(quorrel_->Count(WM_DTU_WATCHDOG_413, 165, 6), 1u);
}

// A stray byte, then a cut frame, each before twenty vehicle frames: every vehicle frame
// reaches the trigger loops.
TEST_F(DtuLinkTest, StrayBytesAndCutFramesCostNoVehicleFrameBehindThem) {
  Start();
  std::vector<Bytes> sent;
  for (const Bytes& disturbance : {Bytes{0x10}, Bytes{0x10, 0x02, 0x12, 0x02}}) {
    ASSERT_TRUE(Dtu().SendRaw(disturbance));
    for (int i = 0; i < 20; ++i) {
      sim::DtuVehicle v;
      v.index = static_cast<uint8_t>(sent.size());
      v.lane = static_cast<uint8_t>(1 + i % 4);
      v.speed = static_cast<uint8_t>(0x10 + i);  // some of the data are 0x10
      ASSERT_TRUE(Dtu().SendVehicle(0x31, v));
      sent.push_back(v.Encode());
    }
  }
  ASSERT_TRUE(tvtest::WaitFor([&] { return loops_.Calls().size() >= sent.size(); }, kWait));
  const auto calls = loops_.Calls();
  ASSERT_EQ(calls.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(calls[i].data, sent[i]) << i;
  // The noise is logged once (within the minute), not once for each broken frame.
  const std::string log = station_.SystemLog();
  const std::string noise = "[MainDtu] >>> DTU comm port1 line noise : 1 broken frames or stray bytes dropped";
  EXPECT_NE(log.find(noise), std::string::npos) << log;
  EXPECT_EQ(log.find("line noise", log.find(noise) + noise.size()), std::string::npos) << log;
}

// With RADAR_NUMBER 2 all four links run: the second DTU on COM13 and the speed-trigger
// DTUs on COM4 and COM14.
TEST_F(DtuLinkTest, FourLinksCarryTheSecondDtuAndBothSpeedTriggers) {
  station_.set->RADAR_NUMBER = 2;
  SimulatedDtu third("COM13", DtuSimulator::Role::kMain);
  SimulatedDtu fourth("COM14", DtuSimulator::Role::kSpeed);
  Start();
  EXPECT_EQ(control_->m_bPortOpen[2], 1);
  EXPECT_EQ(control_->m_bPortOpen[3], 1);
  ASSERT_TRUE(third.dtu.WaitForCommand(0x01, 1, kWait));
  EXPECT_EQ(third.dtu.Commands(0x11).size() >= 1, true);

  const RadarSpeedTrigger trigger{1, 50, 0, 25, 1};
  control_->ControlSpeedTriggerData2(1, &trigger);
  control_->ControlSpeedTriggerData4(3, &trigger);
  const Bytes expected = sim::EncodeFrame(0x23, {1, 50, 0, 25, 1});
  ASSERT_TRUE(speed_dtu_->dtu.WaitForCommand(0x23, 1, kWait));
  ASSERT_TRUE(fourth.dtu.WaitForCommand(0x23, 1, kWait));
  EXPECT_EQ(speed_dtu_->dtu.Commands(0x23).front().raw, expected);
  EXPECT_EQ(fourth.dtu.Commands(0x23).front().raw, expected);
  EXPECT_TRUE(tvtest::WaitFor([&] { return dtu_control_window_->SawText("[MainDtu4] Dtu Speed Trigger : [ 23] 정상 0"); },
                              kWait));

  // A status of the second DTU that differs is corrected on its own link; camera one's
  // record stays as it was.
  const DtuSetData record0 = control_->DtuRecord(0);
  const size_t settings3 = third.dtu.Commands(0x11).size();
  const size_t settings1 = Dtu().Commands(0x11).size();
  third.dtu.SetStatusOverride(0, 99, 1);
  control_->RequestDtuCurrentStatusData3(2);
  ASSERT_TRUE(third.dtu.WaitForCommand(0x11, settings3 + 1, kWait));
  EXPECT_EQ(std::memcmp(&record0, &control_->DtuRecord(0), sizeof(record0)), 0);
  EXPECT_EQ(Dtu().Commands(0x11).size(), settings1);

  control_.reset();
  EXPECT_TRUE(third.dtu.Problems().empty());
  EXPECT_TRUE(fourth.dtu.Problems().empty());
}

// DTU_SERIAL_KIND 1: link 1 has no port of its own; the serial poller carries its bytes
// both ways and the main dialog's assembler hands the frames to the parser. The owner
// makes the object reachable before it starts, so no answer to a start-up frame is lost
// (the settings answer comes back while the start-up still waits before its status
// request).
TEST_F(DtuLinkTest, SerialPollerCarriesLinkOne) {
  station_.set->DTU_SERIAL_KIND = 1;
  main_dtu_ = std::make_unique<SimulatedDtu>("COM3", DtuSimulator::Role::kMain);
  speed_dtu_ = std::make_unique<SimulatedDtu>("COM4", DtuSimulator::Role::kSpeed);
  // The poller's thread hands frames to the control under this mutex, so that once the
  // parser is taken away (under it) no frame is still being parsed when the control goes.
  std::mutex parser_mutex;
  CDtuControl* parser = nullptr;
  std::atomic<int> unparsed{0};
  CDtuSerialAssembler assembler([&](int link, const BYTE* frame, int length) {
    std::lock_guard<std::mutex> lock(parser_mutex);
    if (parser) {
      parser->ReceivedDtuControlValue(link, frame, length);
    } else {
      ++unparsed;
    }
  });
  CCommThreadLink poller(&assembler);
  ASSERT_EQ(assembler.StartDtuCommThread(poller, station_.set->ENF_CAMERA_CNT, "COM3"), 1);
  control_ = std::make_unique<CDtuControl>(station_.set.get(), nullptr, &view_, &view_, station_.files.get(), nullptr,
                                           &poller, main_window_->hwnd(), nullptr, CDtuControl::StartMode::kDeferred);
  EXPECT_TRUE(Dtu().All().empty());  // a deferred start sends nothing before Start()
  {
    std::lock_guard<std::mutex> lock(parser_mutex);
    parser = control_.get();
  }
  control_->Start();
  EXPECT_FALSE(control_->m_hComPort[0].load());
  Settle();
  EXPECT_GE(Dtu().Commands(0x11).size(), 1u);
  ASSERT_TRUE(main_window_->WaitFor(WM_DTU_MAIN_421, 272, 0));  // the start-up status answer
  EXPECT_EQ(unparsed.load(), 0);
  Dtu().SendLoopStatus(3);
  ASSERT_TRUE(Dtu().WaitForAnswer(0x34, 1, kWait));
  {
    // The answer came through the pseudo-terminal, which orders nothing between the
    // threads: the state is read under the block's lock, as the link writes it.
    CShareBlockLock block(kDtuEventInfoName);
    EXPECT_EQ(station_.blocks.c_DtuEventMMF->byLoopState, 3);
  }
  {
    std::lock_guard<std::mutex> lock(parser_mutex);
    parser = nullptr;
  }
  control_.reset();  // its send thread writes through the poller
  poller.StopCommThread();
}

}  // namespace
