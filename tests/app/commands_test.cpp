// The main dialog's message handlers: commands of the companion programs, messages of the
// worker threads and relays, tracking and lamp messages and DTU commands, with their
// effects on the settings, the shared blocks, the DTU send queues and other windows.
#include <gtest/gtest.h>

#include "app_station.h"
#include "platform/trace.h"
#include "settings/bus_lane_schedule.h"
#include "ui/message_box.h"

namespace {

using apptest::AppStation;
using apptest::CallLog;
using Bytes = std::vector<BYTE>;

TEST(RemoteControl, LaneModeCommandRefusesModesFourAndSevenAndStopsTheCameraOnZero) {
  AppStation st("redlight");
  st.PrepareHandlers();
  CTarveloDlg& d = *st.dlg;
  CLocalInfoSet& s = st.Settings();
  CallLog log;
  apptest::FakeFieldSide field(log, &d.m_pEnforceSet);
  d.m_pDcamControlDlg = &field;
  // Camera one watches loop lane 2 (its target lane) in signal mode (5).
  const int lane = s.nCamLoopChasun[0] - 1;
  ASSERT_EQ(lane, 1);
  ASSERT_EQ(s.ENFORCE_MODE[lane], 5);
  const BYTE code_before = s.byLaneEnforceCode[lane];
  // The DTU holds the station's codes (as after its settings download).
  std::memcpy(d.c_DtuStatusMMF[0].byEnforceMode, s.byLaneEnforceCode, 4);

  for (LPARAM refused : {4, 7}) {
    d.OnRemoteControl(125, refused);
    EXPECT_EQ(s.ENFORCE_MODE[lane], 5);
  }
  EXPECT_TRUE(st.DtuFrames(0).empty());

  s.m_nTriggerType = 1;
  d.OnRemoteControl(125, 0);
  EXPECT_EQ(s.ENFORCE_MODE[lane], 0);
  EXPECT_EQ(s.bEnforceOff[0], 1);
  EXPECT_EQ(s.m_nTriggerType, 0);
  EXPECT_EQ(s.nBusLaneState, 3);
  EXPECT_EQ(s.byLaneEnforceCode[lane], code_before);  // mode 0 keeps the lane's code
  EXPECT_EQ(d.m_controls.Bitmap(IDC_LANE_MODE), 144);
  EXPECT_EQ(log.Count("TargetLaneChange"), 0u);
  // The DTU settings were resent, then the lane codes.
  const auto frames = st.DtuFrames(0);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0][0], 0x11);
  EXPECT_EQ(frames[1][0], 0x15);
  EXPECT_NE(st.ConfigIni().find("ENFORCE_MODE_2=0"), std::string::npos);

  // Back to speed: the camera's target lane is applied again.
  d.OnRemoteControl(125, 1);
  EXPECT_EQ(s.ENFORCE_MODE[lane], 1);
  EXPECT_EQ(s.bEnforceOff[0], 0);
  EXPECT_EQ(s.byLaneEnforceCode[lane], 1);
  EXPECT_EQ(log.Count("TargetLaneChange"), 1u);
}

TEST(RemoteControl, StationModeFollowsTheLaneRule) {
  AppStation st("redlight", [](settingstest::Station& f) {
    apptest::SetKey(f, AppStation::kConfig, "ENFORCE_MODE_LANE", "1");
    apptest::SetKey(f, AppStation::kConfig, "ENFORCE_MODE_SAVE", "2");
  });
  st.PrepareHandlers();
  CTarveloDlg& d = *st.dlg;
  CLocalInfoSet& s = st.Settings();
  s.nBusLaneState = 2;
  d.OnRemoteControl(1255, 1);
  EXPECT_EQ((std::vector<int>{s.ENFORCE_MODE[0], s.ENFORCE_MODE[1], s.ENFORCE_MODE[2], s.ENFORCE_MODE[3]}),
            (std::vector<int>{2, 1, 1, 1}));
  EXPECT_EQ((Bytes{s.byLaneEnforceCode[0], s.byLaneEnforceCode[1], s.byLaneEnforceCode[2], s.byLaneEnforceCode[3]}),
            (Bytes{2, 1, 1, 1}));
  EXPECT_EQ(d.c_LocalStatusMMF->byLaneMode[0], 1);
  EXPECT_EQ(Bytes(d.c_DtuStatusMMF[0].byEnforceMode, d.c_DtuStatusMMF[0].byEnforceMode + 4), (Bytes{2, 1, 1, 1}));
  const auto frames = st.DtuFrames(0);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], (Bytes{0x15, 4, 2, 1, 1, 1}));
  const std::string ini = st.ConfigIni();
  for (const char* line : {"ENFORCE_MODE_1=2", "ENFORCE_MODE_2=1", "ENFORCE_MODE_3=1", "ENFORCE_MODE_4=1"})
    EXPECT_NE(ini.find(line), std::string::npos) << line;

  // From the maintenance PC the modes change but the file does not.
  s.bConnectMaintTcp = 1;
  d.OnRemoteControl(1255, 5);
  EXPECT_EQ(s.ENFORCE_MODE[1], 5);
  EXPECT_NE(st.ConfigIni().find("ENFORCE_MODE_2=1"), std::string::npos);
}

TEST(RemoteControl, CameraNumbersOutsideTheTablesAreRefused) {
  AppStation st("speed");  // one camera
  st.PrepareHandlers();
  CTarveloDlg& d = *st.dlg;
  CLocalInfoSet& s = st.Settings();
  d.OnRemoteControl(134, 3);
  EXPECT_EQ(s.nCenterControlCam, 0);
  d.OnCameraSelect(0, 200);
  EXPECT_EQ(s.nCenterControlCam, 0);
  EXPECT_NE(st.SystemLog().find("명령 거부"), std::string::npos);
  // A remote camera set elsewhere to a camera that does not exist is not used.
  const int mode = s.ENFORCE_MODE[s.nCamLoopChasun[0] - 1];
  s.nCenterControlCam = 7;
  d.OnRemoteControl(102, 0);
  d.OnRemoteControl(125, 0);
  EXPECT_EQ(s.ENFORCE_MODE[s.nCamLoopChasun[0] - 1], mode);
  EXPECT_TRUE(st.DtuFrames(0).empty());
  // A valid one is taken.
  d.OnRemoteControl(134, 0);
  EXPECT_EQ(s.nCenterControlCam, 0);
  // A soft trigger without the maintenance PC goes to the DTU: the loop lane of the
  // camera's target lane.
  d.OnRemoteControl(102, 0);
  EXPECT_EQ(s.bRemoteSoftTrigger[0], 1);
  const auto frames = st.DtuFrames(0);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0][0], 0x21);
  // Other codes do nothing.
  d.OnRemoteControl(105, 0);
  d.OnRemoteControl(300, 0);
  EXPECT_EQ(st.DtuFrames(0).size(), 1u);
}

TEST(RemoteControl, MaintenanceConnectWritesTheRecordAndNightCaptureIsSaved) {
  AppStation st("redlight");
  st.PrepareHandlers();
  CTarveloDlg& d = *st.dlg;
  CLocalInfoSet& s = st.Settings();
  tvtest::RecordingWindow& pellund = st.Window("Pellund");
  d.OnRemoteControl(144, 0);
  EXPECT_EQ(s.bConnectMaintTcp, 1);
  EXPECT_EQ(s.bMaintTestStart, 1);
  EXPECT_STREQ(d.c_LocalStatusMMF->szMaintCode, "12");
  EXPECT_EQ(std::string(d.c_LocalStatusMMF->szMaintText), "1, 20250412100000, 127.0.0.2");
  EXPECT_TRUE(pellund.WaitFor(0x426, 194, 0));
  d.OnRemoteControl(134, 1);
  d.OnRemoteControl(145, 0);
  EXPECT_EQ(s.bConnectMaintTcp, 0);
  EXPECT_EQ(s.nCenterControlCam, 0);

  d.OnRemoteControl(143, (10 << 16) | 21);
  EXPECT_EQ(s.m_pLocalMemorySet->VEHICLE_CAPTURE[0], 21);
  EXPECT_EQ(s.m_pLocalMemorySet->VEHICLE_CAPTURE[1], 10);
  EXPECT_NE(st.station.Read(AppStation::kMemory).find("VEHICLE_CAPTURE=21_10"), std::string::npos);
}

TEST(QueueAlive, SixtyLinkDownNoticesEndTheCompanionsAndThreeCyclesResetTheSystem) {
  AppStation st("redlight", [](settingstest::Station& f) {
    apptest::SetKey(f, AppStation::kMemory, "COMM_SYSTEM_RESET", "0");
    apptest::SetKey(f, AppStation::kConfig, "CENTER_COMM_KIND", "0");
  });
  st.PrepareHandlers();
  CTarveloDlg& d = *st.dlg;
  CLocalMemorySet& m = *st.Settings().m_pLocalMemorySet;
  tvtest::RecordingWindow& quorrel = st.Window("Quorrel");
  tvtest::RecordingWindow& morvik = st.Window("Morvik");
  tvtest::RecordingWindow& pellund = st.Window("Pellund");
  tvtest::RecordingWindow& kestrav = st.Window("Kestrav");
  d.OnCreateTcpComm();
  ASSERT_EQ(m.COMM_SYSTEM_RESET, 0);

  for (int i = 0; i < 59; ++i) d.OnQueueAlive(256, 0);
  EXPECT_EQ(morvik.Count(WM_DESTROY, 0, 0), 0u);
  d.OnQueueAlive(256, 0);
  EXPECT_EQ(morvik.Count(WM_DESTROY, 0, 0), 1u);
  EXPECT_EQ(pellund.Count(WM_DESTROY, 0, 0), 1u);
  EXPECT_EQ(kestrav.Count(WM_DESTROY, 0, 0), 1u);
  EXPECT_EQ(m.COMM_SYSTEM_RESET, 1);
  EXPECT_EQ(d.m_nExitCode, 0);

  for (int i = 0; i < 120; ++i) d.OnQueueAlive(256, 0);
  EXPECT_EQ(m.COMM_SYSTEM_RESET, 100);
  EXPECT_NE(st.station.Read(AppStation::kMemory).find("COMM_SYSTEM_RESET=100"), std::string::npos);
  EXPECT_NE(st.SystemLog().find("System Reset[1 time] by TCP Disconnect"), std::string::npos);
  // The program ended, asking for a system shutdown.
  EXPECT_EQ(d.m_nExitCode, 1);
  EXPECT_EQ(quorrel.Count(WM_WATCHDOG_REQUEST, 165, 5), 1u);
  EXPECT_EQ(quorrel.Count(WM_WATCHDOG_REQUEST, 243, 0), 1u);

  // The link back up ends the reset stage.
  d.OnQueueAlive(256, 1);
  EXPECT_EQ(m.COMM_SYSTEM_RESET, 0);
  EXPECT_NE(st.SystemLog().find("Connect TCP/IP form Center Server..."), std::string::npos);
}

TEST(QueueAlive, TheQueueWatchdogAsksForARestartUntilEveryQueueMoved) {
  AppStation st("redlight");
  st.PrepareHandlers();
  CTarveloDlg& d = *st.dlg;
  CLocalInfoSet& s = st.Settings();
  s.ENFORCE_MODE[0] = s.ENFORCE_MODE[1] = 3;
  tvtest::RecordingWindow& quorrel = st.Window("Quorrel");
  d.OnQueueAlive(451, 0);
  d.OnQueueAlive(452, 0);
  d.OnQueueAlive(452, 1);
  d.OnQueueAlive(452, 7);  // no such tracker: ignored
  d.OnQueueAlive(457, 0);
  d.OnTimer(8);
  EXPECT_EQ(quorrel.Count(WM_WATCHDOG_REQUEST, 165, 1), 1u);  // the third tracker never moved
  d.OnQueueAlive(452, 2);
  d.OnTimer(8);
  EXPECT_EQ(quorrel.Count(WM_WATCHDOG_REQUEST, 165, 1), 1u);
  EXPECT_EQ(d.nVolAliveCnt, 0);
  EXPECT_EQ(d.nTrackAliveCnt[2], 0);
}

TEST(WatchdogOrder, RestartOrdersEndTheProgramWithTheirRequests) {
  struct Case {
    WPARAM order;
    LPARAM value;
    std::vector<std::pair<WPARAM, LPARAM>> sent;  // in order
    int login_reset_after;
  } cases[] = {
      {137, 0, {{165, 5}, {165, 7}}, 1},
      {136, 0, {{165, 5}, {243, 0}, {165, 8}}, 1},
      {140, 0, {{165, 5}, {165, 8}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    AppStation st("speed", [](settingstest::Station& f) {
      apptest::SetKey(f, AppStation::kConfig, "LOGIN_USE", "1");
      apptest::SetKey(f, AppStation::kConfig, "SAVE_LOGIN_AUTO_RESET", "1");
    });
    tvtest::RecordingWindow& quorrel = st.Window("Quorrel");
    st.PrepareHandlers();
    st.dlg->OnWatchdogOrder(c.order, c.value);
    std::vector<std::pair<WPARAM, LPARAM>> sent;
    for (const auto& m : quorrel.Messages())
      if (m.msg == WM_WATCHDOG_REQUEST && (m.wparam == 165 || m.wparam == 243)) sent.emplace_back(m.wparam, m.lparam);
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(st.dlg->m_nExitCode, 1);
    EXPECT_EQ(st.Settings().SAVE_LOGIN_AUTO_RESET, c.login_reset_after);
  }
}

TEST(WatchdogOrder, LoopResetAndADeferredShutdownKeepTheProgramRunning) {
  AppStation st("speed", [](settingstest::Station& f) {
    apptest::SetKey(f, AppStation::kMemory, "COMM_SYSTEM_RESET", "0");
    apptest::SetKey(f, AppStation::kConfig, "CENTER_COMM_KIND", "0");
  });
  st.PrepareHandlers();
  CTarveloDlg& d = *st.dlg;
  d.OnWatchdogOrder(135, 0);
  EXPECT_EQ(d.m_nExitCode, 0);
  d.OnWatchdogOrder(138, 0);  // COMM_SYSTEM_RESET 0: the next exit shuts the system down
  EXPECT_EQ(d.m_nExitCode, 0);
  EXPECT_EQ(d.nAutoShutdown, 1);
}

TEST(ModeNotice, RefreshAnswerAsksNothingAndOtherCodesReachTheView) {
  AppStation st("redlight");
  st.PrepareHandlers();
  CTarveloDlg& d = *st.dlg;
  CallLog log;
  apptest::FakeStatusWindow status(log);
  d.m_pEnforceStsDlg = &status;
  d.OnModeNotice(209, 0);
  EXPECT_TRUE(log.Calls().empty());
  d.OnModeNotice(238, 0);
  EXPECT_TRUE(log.Has("ResetTrafficStatistics()"));
  // A mode notice of a camera whose lane is stopped stops the camera.
  const int lane = st.Settings().nCamLoopChasun[0] - 1;
  st.Settings().ENFORCE_MODE[lane] = 0;
  st.Settings().m_nTriggerType = 1;
  d.OnModeNotice(125, 0);
  EXPECT_EQ(st.Settings().bEnforceOff[0], 1);
  EXPECT_EQ(st.Settings().m_nTriggerType, 0);
  st.Settings().ENFORCE_MODE[lane] = 5;
  d.OnModeNotice(125, 0);
  EXPECT_EQ(st.Settings().bEnforceOff[0], 0);
  EXPECT_EQ(d.TimerPeriod(21), 1000u);
  EXPECT_EQ(d.m_controls.Bitmap(IDC_LANE_MODE), 134);
}

TEST(TrackProcessing, PackedValuesReachTheCameraObjects) {
  AppStation st("redlight");  // two cameras
  st.PrepareHandlers();
  CTarveloDlg& d = *st.dlg;
  CallLog log[4];
  std::vector<std::unique_ptr<apptest::FakeSignalViolation>> objects;
  for (int i = 0; i < 4; ++i) {
    objects.push_back(std::make_unique<apptest::FakeSignalViolation>(log[i]));
    d.m_pSignalViolation[i] = objects.back().get();
  }
  // The doubles go before the dialog, whose shutdown reaches its signal-violation objects.
  std::shared_ptr<void> release(nullptr, [&](void*) {
    for (auto*& object : d.m_pSignalViolation) object = nullptr;
  });
  d.OnTrackProcessingData(260, 1 * 10000 + 3 * 100 + 5);
  d.OnTrackProcessingData(260, 4 * 10000 + 9 * 100 + 12);
  d.OnTrackProcessingData(260, 9999);     // first digit 0
  d.OnTrackProcessingData(260, 123456);   // more digits than the message has
  d.OnTrackProcessingData(264, 7);
  d.OnTrackProcessingData(264, 107);
  d.OnTrackProcessingData(264, 207);
  d.OnTrackProcessingData(264, 15);       // the queue has ten slots
  d.OnTrackProcessingData(261, 4);
  d.OnTrackProcessingData(262, 1);
  d.OnTrackProcessingData(263, 1 * 1000 + 42);  // a track not handed over
  d.OnTrackProcessingData(263, 4000);           // no fifth camera
  d.OnTrackProcessingData(263, -1);
  d.OnTrackProcessingData(267, 1 * 1000 + 57);        // a red-lamp vehicle's failed record
  d.OnTrackProcessingData(267, 1 * 1000 + 100 + 58);  // its refusal line logged by the decision
  d.OnTrackProcessingData(267, 1 * 1000 + 200);       // no trigger above 99
  d.OnTrackProcessingData(267, 2000);                 // camera one or two only
  d.OnTrackProcessingData(267, -1);
  EXPECT_EQ(log[0].Calls(), (std::vector<std::string>{"TrackingStartIndex(0,3,5)", "MakeSignalViolationResult(0,7)"}));
  EXPECT_EQ(log[1].Calls(), (std::vector<std::string>{"MakeSignalViolationResult(1,7)", "TrackingDropped(1,42)",
                                                      "RedLampRecordFailed(1,57,0)", "RedLampRecordFailed(1,58,1)"}));
  EXPECT_TRUE(log[2].Calls().empty());
  EXPECT_EQ(log[3].Calls(), (std::vector<std::string>{"TrackingStartIndex(3,9,12)"}));
}

TEST(SignalLamp, StopLineMeasurementOncePerCycle) {
  AppStation st("redlight");  // SIGNAL_TRAFFIC_USED 1, cycle 300 s, trigger time 5 s
  st.PrepareHandlers();
  CTarveloDlg& d = *st.dlg;
  d.c_TrackShareMMF[0].cSignalLampStatus = 0x03;
  d.OnSignalLampEvent(150, 0);
  EXPECT_FALSE(d.TimerArmed(200));
  d.c_TrackShareMMF[0].cSignalLampStatus = 0x01;
  d.OnSignalLampEvent(150, 0);
  EXPECT_EQ(d.TimerPeriod(200), 5000u);
  EXPECT_EQ(d.TimerPeriod(201), 6000u);
  d.KillTimer(200);
  d.KillTimer(201);
  st.clock.Advance(299 * 1000);
  d.OnSignalLampEvent(150, 0);
  EXPECT_FALSE(d.TimerArmed(200));
  st.clock.Advance(1000);
  d.OnSignalLampEvent(150, 0);
  EXPECT_TRUE(d.TimerArmed(200));
  // Each capture runs once per arming.
  d.OnTimer(200);
  EXPECT_FALSE(d.TimerArmed(200));
  EXPECT_EQ(st.Settings().bStopLineRequest[0], 1);
}

TEST(SignalLamp, LampChangeChecksTheSignalLanes) {
  AppStation st("redlight");  // lanes: camera one 3, camera two 5
  st.PrepareHandlers();
  CTarveloDlg& d = *st.dlg;
  CallLog one, two;
  apptest::FakeSignalViolation a(one), b(two);
  d.m_pSignalViolation[0] = &a;
  d.m_pSignalViolation[1] = &b;
  // The doubles go before the dialog, whose shutdown reaches its signal-violation objects.
  std::shared_ptr<void> release(nullptr, [&](void*) {
    for (auto*& object : d.m_pSignalViolation) object = nullptr;
  });
  d.c_TrackShareMMF[0].cSignalLampStatus = 0x01;
  d.c_TrackShareMMF[0].cSignalReason = 'u';
  d.c_TrackShareMMF[0].nRedTime = 77;
  d.c_TrackShareMMF[0].byVehicleData[0] = 9;
  st.Settings().ENFORCE_MODE[st.Settings().nCamLoopChasun[0] - 1] = 1;  // camera one in speed mode
  st.Settings().ENFORCE_MODE[st.Settings().nCamLoopChasun[1] - 1] = 5;
  d.OnSignalLampEvent(147, 0);
  EXPECT_TRUE(one.Calls().empty());
  EXPECT_EQ(two.Calls(), (std::vector<std::string>{"SignalLampCycleCheck(1,1,u,77,9)"}));
}

TEST(DtuCommand, LaneCodesBecomeModesAndTheFile) {
  AppStation st("redlight");
  st.PrepareHandlers();
  CTarveloDlg& d = *st.dlg;
  CLocalInfoSet& s = st.Settings();
  DtuSetData& r0 = d.m_pDtuControl->DtuRecord(0);
  const BYTE codes[4] = {1, 1, 4, 16};
  std::memcpy(r0.byEnforceMode, codes, 4);
  d.OnDtuCommand(0x15, 0);
  EXPECT_EQ((std::vector<int>{s.ENFORCE_MODE[0], s.ENFORCE_MODE[1], s.ENFORCE_MODE[2], s.ENFORCE_MODE[3]}),
            (std::vector<int>{1, 1, 5, 6}));
  const std::string ini = st.ConfigIni();
  for (const char* line : {"ENFORCE_MODE_1=1", "ENFORCE_MODE_2=1", "ENFORCE_MODE_3=5", "ENFORCE_MODE_4=6"})
    EXPECT_NE(ini.find(line), std::string::npos) << line;
  EXPECT_EQ(d.m_pDtuControl->byForwardOp[0][6], 0x15);
  // A code without a mode leaves the lane.
  r0.byEnforceMode[0] = 32;
  d.OnDtuCommand(0x15, 0);
  EXPECT_EQ(s.ENFORCE_MODE[0], 1);
  // An unknown opcode is only logged.
  d.OnDtuCommand(0x40, 3);
  EXPECT_NE(st.SystemLog().find("ControlOPCode break opCode[40] [3]"), std::string::npos);
}

TEST(DtuCommand, TriggersWaitForTheStartUpAndAParkedOneIsDroppedInTime) {
  AppStation st("redlight");
  st.PrepareHandlers();
  CTarveloDlg& d = *st.dlg;
  CLocalInfoSet& s = st.Settings();
  // The target-lane command without a lane: nothing sent, but the start-up counts as
  // unfinished from now on.
  d.nProgramInit = 1;
  d.m_pDtuControl->DtuRecord(0).byEnforceLaneMask = 0;
  d.OnDtuCommand(0x13, 0);
  EXPECT_EQ(d.nProgramInit, 0);
  EXPECT_TRUE(st.DtuFrames(0).empty());

  d.OnDtuCommand(0x21, 9);  // no lane 9
  EXPECT_FALSE(d.TimerArmed(102));
  d.OnDtuCommand(0x21, 2);
  EXPECT_EQ(d.TimerPeriod(102), 5000u);
  EXPECT_EQ(s.byPendingTriggerOp, 0x21);
  for (int i = 0; i < CTarveloDlg::kPendingTriggerMaxTries - 1; ++i) d.OnTimer(102);
  EXPECT_TRUE(d.TimerArmed(102));
  d.OnTimer(102);
  EXPECT_FALSE(d.TimerArmed(102));
  EXPECT_EQ(s.byPendingTriggerOp, 0);
  EXPECT_TRUE(st.DtuFrames(0).empty());
  EXPECT_NE(st.SystemLog().find("요청 취소"), std::string::npos);

  // Once the start-up is done the parked request goes out.
  d.OnDtuCommand(0x22, 3);
  d.nProgramInit = 1;
  d.OnTimer(102);
  EXPECT_FALSE(d.TimerArmed(102));
  const auto frames = st.DtuFrames(0);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], (Bytes{0x22, 1, 3}));
  // And an immediate one.
  d.OnDtuCommand(0x21, 1);
  EXPECT_EQ(st.DtuFrames(0).size(), 2u);
}

TEST(Relays, ControllerNumbersOutsideTheBlockAreRefused) {
  AppStation st("speed");  // one pan-tilt-lens unit
  st.PrepareHandlers();
  CTarveloDlg& d = *st.dlg;
  d.OnPtlcCommandRelay(0x91, 1);
  d.OnPtlcCommandRelay(0x91, -1);
  d.OnDeviceNotice(273, 5);
  d.OnControlCameraData(100, 3);
  d.OnControlCameraData(101, 9);
  EXPECT_NE(st.SystemLog().find("범위 밖"), std::string::npos);
  // A camera address change replaces the last number of a ddd.ddd.d.ddd address.
  d.c_LocalStatusMMF->nCamAddress[0] = 7;
  std::snprintf(st.Settings().m_pCcuConfigSet->CAMERA_IP[0], 32, "%s", "192.168.0.101");
  d.OnControlCameraData(101, 0);
  EXPECT_STREQ(st.Settings().m_pCcuConfigSet->CAMERA_IP[0], "192.168.0.7");
  EXPECT_NE(st.station.Read(AppStation::kCcu).find("CAMERA1_IP=192.168.0.7"), std::string::npos);
}

}  // namespace
