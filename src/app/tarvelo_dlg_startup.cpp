// The main dialog's start-up, in the station's order: one function per step.
//
// A step whose part is built by a class of its own makes that object and hands the main
// dialog its interface (main_ports.h). Parts that are not in this build are absent: the
// step leaves the pointer null and the rest of the start-up, the timers and the handlers
// skip them.
#include <cstring>

#include "app/tarvelo_dlg.h"
#include "app/decision_engine_port.h"
#include "app/decision_windows.h"
#include "app/field_ports.h"
#include "app/red_light_ports.h"
#include "app/tarvelo_window.h"
#include "camera/dialogs/dcam_control_dlg.h"
#include "camera/point_grey_class.h"
#include "links/dtu/dtu_control.h"
#include "links/field/dtu_iris_link.h"
#include "links/field/point_grey_iris_camera.h"
#include "plate/recog_a_read.h"
#include "plate/recog_b_entry.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/paths.h"
#include "platform/trace.h"
#include "services/comm_thread.h"
#include "services/file_manage.h"
#include "settings/bus_lane_schedule.h"
#include "settings/local_info_set.h"
#include "ui/gui.h"
#include "ui/message_box.h"

BOOL CTarveloDlg::OnInitDialog() {
  platform::DebugTraceF("[MainCCU] %s start-up", m_edition.program_name);
  // Each step is traced before it runs, so the trace shows where a start stopped.
  auto step = [](const char* name) { platform::DebugTraceF("[MainCCU] Start-up: %s", name); };
#define TV_STEP(call) (step(#call), call)
  // First half.
  TV_STEP(TerminateLeftoverCompanions());
  TV_STEP(SetBinPath());
  TV_STEP(CreateSettings());
  TV_STEP(CreateFileManage());
  TV_STEP(CreateLoginDialog());
  if (!TV_STEP(RunStartLogin())) return FALSE;
  TV_STEP(PrepareStopLineSurfaces());
  TV_STEP(RunStartProgress());
  if (m_bExiting) return FALSE;  // closed while the start waited for the camera
  if (m_pStartProgressDlg && m_pStartProgressDlg->Aborted()) {
    platform::DebugTrace("[MainCCU] start abandoned in the start progress window");
    m_nExitCode = 1;
    return FALSE;
  }
  TV_STEP(ContactWatchdog());
  TV_STEP(AppendAddressMenuItem());
  TV_STEP(CreateLoginChangeWindow());
  if (!TV_STEP(RunLocalLogin())) return FALSE;
  TV_STEP(CreateLocalStatusBlock());
  TV_STEP(CreateTrackingInput());
  TV_STEP(FormatStartBanner());
  TV_STEP(ShowLaneModeButton());
  TV_STEP(CreateTimeDisplay());
  TV_STEP(CreateSharedBlocks());
  TV_STEP(CreateModelessWindows());
  // Second half.
  TV_STEP(CreatePtlcLinks());
  TV_STEP(CreateCameras());
  TV_STEP(CreateSerialPoller());
  TV_STEP(CreateDtuLinks());
  TV_STEP(CreateCameraControlDialog());
  TV_STEP(CreateRadarDialogs());
  TV_STEP(CreateIrisControls());
  TV_STEP(CreateDirectoryTree());
  TV_STEP(CreateEvidenceMaker());
  TV_STEP(SetUpPlateReaders());
  TV_STEP(CreateViolationDecision());
  TV_STEP(CreateRedLightObjects());
  TV_STEP(ToggleFileSave());
  TV_STEP(CreateEnvironmentLink());
  TV_STEP(ArmStartTimers());
  TV_STEP(StartInitThreads());
  TV_STEP(FinishStartup());
#undef TV_STEP
  return TRUE;
}

// ---------------------------------------------------------------------------------------
// First half.

void CTarveloDlg::TerminateLeftoverCompanions() {
  for (const char* name : {"Kestrav.exe", "Pellund.exe", "Morvik.exe", "Nalbeth.exe"}) {
    const int pid = FindProcessIdByName(name);
    if (pid == 0) continue;
    const int ended = TerminateProcessById(pid);
    platform::DebugTraceF("[MainCCU] leftover %s [%d] terminated[%d]", name, pid, ended);
  }
}

void CTarveloDlg::SetBinPath() {
  // The programs' folder on the drive the station was started from.
  m_szBinPath = platform::WithDrive(m_edition.bin_folder, platform::CurrentDriveLetter());
}

void CTarveloDlg::CreateSettings() {
  m_settingsOwned = std::make_unique<CLocalInfoSet>(m_edition);
  m_settingsOwned->Load();
  m_pEnforceSet = m_settingsOwned.get();
}

void CTarveloDlg::CreateFileManage() {
  m_fileManageOwned = std::make_unique<CFileManage>(m_pEnforceSet, 1, 1);
  m_pFileManage = m_fileManageOwned.get();
  // The bus-lane schedule of the main dialog; its lines go through the main log.
  m_busLaneOwned = std::make_unique<CBusLaneSchedule>(
      m_pEnforceSet, [this](int flag, const char* text) { WriteMainLog(flag, text); });
  m_pBusLaneSchedule = m_busLaneOwned.get();
}

// The operator login dialog (m_pLogInDlg) is made here; the camera control and settings
// dialogs run it again before protected changes.

bool CTarveloDlg::RunStartLogin() {
  CLocalInfoSet& s = *m_pEnforceSet;
  if (!(s.OPERATION_MODE == 0 && s.LOGIN_USE == 1 && s.SAVE_LOGIN_AUTO_RESET == 0)) return true;
  if (m_pLogInDlg == nullptr) {
    // A login is required and there is no login dialog: the start does not go on.
    WriteMainLog(1, "[MainCCU] 로그인 필요: 로그인 창 없음. 프로그램 실행 중지");
    m_nExitCode = 1;
    return false;
  }
  const time_t before = StationTime();
  const int result = m_pLogInDlg->RunLogin();
  if (result == IDOK) {
    platform::DebugTrace("로그인 완료. 프로그램 실행 사용");
    char text[400];
    std::snprintf(text, sizeof(text), "[%s] 로그인 완료. 프로그램 실행 사용[%s]", s.szLoginId, s.szLoginNote);
    m_pFileManage->WriteSystemLog(before, text);
    std::snprintf(text, sizeof(text), "[%s] 프로그램 실행 완료", s.szLoginId);
    m_pFileManage->WriteSystemLog(before, text);
    s.SAVE_LOGIN_AUTO_RESET = 1;
    s.SaveLoginAutoReset();
    return true;
  }
  if (result == IDCANCEL) {
    platform::DebugTraceF("[%s] 로그인 실패. 프로그램 실행 실패[%s]", s.szLoginId, s.szLoginNote);
    m_nExitCode = 1;
    return false;
  }
  return true;
}

void CTarveloDlg::PrepareStopLineSurfaces() {
  if (m_pEnforceSet->STOPLINE_IMAGE_SAVE == 1) m_pFileManage->InitTextOverlayDC(1400, 1800);
}

void CTarveloDlg::RunStartProgress() {
  if (!(m_pEnforceSet->SINULATION_MODE == 0 && m_pEnforceSet->CAMERA_NET == 1)) return;
  if (!m_pStartProgressDlg) m_pStartProgressDlg = std::make_unique<CMainStartProgressDlg>(m_pEnforceSet, &m_loop);
  m_pStartProgressDlg->RunPingLoop();
  m_pStartProgressDlg->m_hFinish.Wait(INFINITE);
}

void CTarveloDlg::ContactWatchdog() {
  const std::string path = m_szBinPath + "/Quorrel.exe";
  HWND watchdog = FindWindow(nullptr, kWatchdogTitle);
  if (watchdog == nullptr) {
    if (platform::StartProgram(path) < 0) {
      WriteMainLogF(1, "[MainCCU] %s not started", path.c_str());
    }
    platform::DebugTrace("Create QUORREL program.....");
  } else {
    SendMessage(watchdog, WM_WATCHDOG_REQUEST, 165, 7);
    platform::DebugTrace("QUORREL RE_RUN_PROGRAM 7L.....");
  }
}

void CTarveloDlg::AppendAddressMenuItem() {
  m_controls.AppendMenuItem(ID_MENU_LOCAL_ADDRESS, m_pEnforceSet->LOCAL_ADDRESS);
}


bool CTarveloDlg::RunLocalLogin() {
  if (m_pEnforceSet->AUTO_LOGIN != 0) {
    platform::DebugTrace("Auto LogIn OK");
    return true;
  }
  if (m_pLogInDlg == nullptr) {
    WriteMainLog(1, "[MainCCU] 로컬 로그인 필요: 로그인 창 없음. 프로그램 실행 중지");
    m_nExitCode = 1;
    return false;
  }
  if (!m_pLogInDlg->RunLocalLogin()) {
    m_nExitCode = 1;
    return false;
  }
  return true;
}

void CTarveloDlg::CreateLocalStatusBlock() {
  if (m_pEnforceSet->TestDataMode()) {
    CreateLocalStatusInfoTest();
  } else {
    CreateLocalStatusInfo();
  }
}

void CTarveloDlg::CreateTrackingInput() {
  const CLocalInfoSet& s = *m_pEnforceSet;
  if (s.THIS_PROGRAM_KIND != 1) return;
  const int kind = s.ANALOG_CHIP_START_KIND;
  if (kind != 1 && kind != 2) return;
  // The capture object and its control object; the board starts here (kind 1) or from
  // timer 96 (kind 2). A capture object handed in from outside is used as it is.
  if (m_pClsLattice == nullptr) m_pClsLattice = Keep(NewCaptureBoardLink(m_pEnforceSet));
  // Its control window, a hidden child of the main window until the CLS command shows it.
  if (m_windows && m_windows->main && m_pClsLattice->ControlWindow(m_windows->main.get()) == nullptr)
    platform::DebugTrace("[MainCCU] the capture board's control window could not be made");
  if (kind == 1 && s.SINULATION_MODE == 0) {
    CLSBoardCreate();
    m_pClsLattice->StartCaptureThread();
    Sleep(10);
    m_pClsLattice->ApplyDecoderSettings();
  }
}

void CTarveloDlg::FormatStartBanner() {
  char text[160];
  std::snprintf(text, sizeof(text),
                m_pEnforceSet->THIS_PROGRAM_KIND == 2 ? "==== Speed System START[%s] ~~ === \n"
                                                       : "==== Red/Light System START[%s] ~~ === \n",
                m_pEnforceSet->m_szVersion);
  m_szStartBanner = text;
  platform::DebugTrace(text);
}

void CTarveloDlg::ShowLaneModeButton() {
  const int lane = m_pEnforceSet->nCamLoopChasun[0];
  if (lane < 1 || lane > 4) return;
  ShowLaneModePicture(settings::LoadShared(m_pEnforceSet->ENFORCE_MODE[lane - 1]));
}

// The date and time window of the main dialog is made here.

void CTarveloDlg::CreateSharedBlocks() {
  const CLocalInfoSet& s = *m_pEnforceSet;
  const int q = s.ENF_CAMERA_CNT == 2 ? 2 : 1;
  const int cameras = s.ENF_CAMERA_CNT;
  CreateProcessQueueInfo(q);
  CreateVehicleQueueInfo(q);
  CreateVolQueueInfo(q);
  // The make-file queue between the decisions and the evidence file maker: without it no
  // decision could reach the maker.
  CreatePrepareQueueInfo();
  CreateTrackShareInfo(cameras);
  CreateIrisControlInfo(cameras);
  CreateCameraDtuInfo(cameras);
  // A record for every pan-tilt-lens port that may open.
  CreatePtlcStatusInfo(s.ENF_THREAD_CNT > s.ENF_CAMERA_CNT ? s.ENF_THREAD_CNT : s.ENF_CAMERA_CNT);
  CreateFndStatusInfo();
  CreateDtuEventInfo();
  CreateDtuStatusInfo(cameras);
  CreateEmuStatusInfo();
  CreateLocalTrafficInfo();
  CreateTrackVolTimeInfo(cameras);
  CreateDarnoEmuStatusInfo();
  CreateRadarProcessInfo(cameras);
  if (c_LocalStatusMMF != nullptr) {
    c_LocalStatusMMF->nPictureWidth = 320;
    c_LocalStatusMMF->nPictureHeight = 240;
  }
}

// The login dialogs, the date/time display and the modeless windows are made in
// station_windows.cpp.

// ---------------------------------------------------------------------------------------
// Second half.

// The pan-tilt-lens controller links with their start burst: settings, settings request,
// light-on times and light control of unit 0 (and unit 1), 50 ms apart.
void CTarveloDlg::CreatePtlcLinks() {
  if (m_pPtlcControl == nullptr) {
    m_ptlcOwned = std::make_unique<CPtlcControl>(m_pEnforceSet);
    CPtlcControl* link = m_ptlcOwned.get();
    m_pPtlcLink = link;
    const int ports = link->Start();
    platform::DebugTraceF("[MainCCU] PTLC ports open: %d", ports);
    m_pPtlcControl = Keep(new CPtlcLinkPort(*link));
  }
  m_pPtlcControl->SendStartBurst();
}

// The capture processes that take the grab threads' frames: the camera driver makes its own
// (CCaptureProcesses) when it is built; other ones would be handed to it here
// (CPointGreyClass::SetCaptureProcess), before the grab threads start.
void CTarveloDlg::CreateCaptureProcesses() {}

void CTarveloDlg::CreateCameras() {
  // The camera driver writes its lines with the pan-tilt-lens link's log writer; a
  // station without that link gives it a log writer of its own.
  CFileManage* device_log = m_pPtlcControl ? m_pPtlcControl->LogWriter() : nullptr;
  if (device_log == nullptr) {
    m_deviceLogOwned = std::make_unique<CFileManage>(m_pEnforceSet, 0, 0);
    device_log = m_deviceLogOwned.get();
  }
  m_pointGreyOwned = std::make_unique<CPointGreyClass>(m_pEnforceSet, device_log, m_pLaneLogDlg);
  m_pPointGrey = m_pointGreyOwned.get();
  CreateCaptureProcesses();
  if (m_pEnforceSet->SINULATION_MODE == 0) m_pPointGrey->ConnectCamerasAndStartGrab();
}

void CTarveloDlg::CreateSerialPoller() {
  m_commLinkOwned = std::make_unique<CCommThreadLink>(&m_DtuAssembler);
  m_pCommThreadLink = m_commLinkOwned.get();
  if (m_pEnforceSet->DTU_SERIAL_KIND == 1) {
    const char* port = m_pEnforceSet->m_pCcuConfigSet ? m_pEnforceSet->m_pCcuConfigSet->DTU_SPORT : "";
    const BOOL ok = m_DtuAssembler.StartDtuCommThread(*m_pCommThreadLink, m_pEnforceSet->ENF_CAMERA_CNT, port);
    platform::DebugTraceF("[MainCCU] DTU serial poller on %s [%d]", port, ok);
  }
}

void CTarveloDlg::CreateDtuLinks() {
  // The main window takes the answers to the DTU's start-up frames; the tracking view is
  // made later (CreateRedLightObjects). The serial poller's frames reach the object before
  // it opens its links and sends its start-up frames, so their answers are parsed.
  m_dtuOwned = std::make_unique<CDtuControl>(m_pEnforceSet, m_pPointGrey, m_pDtuInOutDlg, m_pDtuMainView,
                                             m_pFileManage, m_pLaneLogDlg, m_pCommThreadLink, m_hWnd, nullptr,
                                             CDtuControl::StartMode::kDeferred);
  m_pDtuControl = m_dtuOwned.get();
  m_pDtuForPoller = m_pDtuControl;
  m_pDtuControl->Start();
  CreateTriggerLoops();
  Sleep(10);
}

// The DTU trigger loops: the DTU object runs its own; other ones would be handed to it
// here (CDtuControl::SetTriggerLoops).
void CTarveloDlg::CreateTriggerLoops() {}

// The camera control dialog (window "DCamControl", m_pDcamControlDlg) is made here and
// hidden; its initialisation makes the preset control, which is started here (detection
// off, the start-up presets, the stop watch). A station without its windows makes the
// preset control itself.
void CTarveloDlg::CreateCameraControlDialog() {
  if (m_pDcamControlDlg == nullptr) CreateCameraControlWindow();
  if (m_pDcamControlDlg && m_pPresetCtrl == nullptr) {
    m_pPresetCtrl = m_pDcamControlDlg->PresetControl();
    if (m_pPresetCtrl != nullptr && m_windows && m_windows->dcam) {
      m_pPresetObject = m_windows->dcam->PresetControl();
      if (m_pPresetObject) m_pPresetObject->Start();
    }
  }
  if (m_pPresetCtrl != nullptr || m_pPtlcLink == nullptr) return;
  m_pPresetObject = Keep(new CPresetCtrl(m_pEnforceSet, m_pPtlcLink, this));
  m_pPresetObject->Start();
  m_pPresetCtrl = Keep(new CPresetCtrlPort(*m_pPresetObject));
}

// Radar dialogs, only with DETECTOR_KIND 2, each made here and hidden:
//   RADAR_KIND 0: m_pBydaCtrlDlg, and m_pBydaCtrlDlg2 with RADAR_NUMBER 2;
//   RADAR_KIND 1: m_pRadarViewerDlg;
//   RADAR_KIND 2 or 3 with XQ_RADAR_PROTOCAL 1: m_pUtelRadarDlg, and m_pUtelRadar2Dlg
//   with RADAR_NUMBER 2; with XQ_RADAR_PROTOCAL 2: m_pUtelRadarNewDlg.
// The windows start their links when they are made, which needs the GUI thread; without
// it the windows exist but their links do not run (logged).
void CTarveloDlg::CreateRadarDialogs() {
  if (m_pEnforceSet->DETECTOR_KIND != 2 || m_radarWindows) return;
  if (!ui::IsGuiThread())
    WriteMainLog(1, "[MainCCU] radar windows need the GUI thread: the radar links do not run\n");
  m_radarWindows = std::make_unique<CRadarWindows>();
  // The main view's radar texts come with the main view.
  m_radarWindows->Create(m_pEnforceSet, m_pDtuControl, m_pFileManage, dynamic_cast<CRadarMainView*>(m_pVehicleView));
  CRadarPort* port = Keep(new CRadarWindowPort(*m_radarWindows));
  if (m_radarWindows->Byda1()) m_pBydaCtrlDlg = port;
  if (m_radarWindows->Byda2()) m_pBydaCtrlDlg2 = port;
  if (m_radarWindows->Viewer()) m_pRadarViewerDlg = port;
  if (m_radarWindows->Utel1()) m_pUtelRadarDlg = port;
  if (m_radarWindows->Utel2()) m_pUtelRadar2Dlg = port;
  if (m_radarWindows->UtelNew()) m_pUtelRadarNewDlg = port;
}

// One iris and lighting control per configured camera, with the preset control, the
// camera driver and the DTU object.
void CTarveloDlg::CreateIrisControls() {
  if (m_pPresetObject == nullptr) return;
  auto* cameras = Keep(new CPointGreyIrisCamera(m_pPointGrey));
  auto* dtu = Keep(new CDtuIrisLink(m_pDtuControl));
  const int count = m_pEnforceSet->ENF_CAMERA_CNT < 4 ? m_pEnforceSet->ENF_CAMERA_CNT : 4;
  for (int i = 0; i < 4; ++i) {
    if (m_pIrisCtrl[i] != nullptr || i >= (count < 1 ? 1 : count)) continue;
    CIrisCtrl* iris = Keep(new CIrisCtrl(i, m_pEnforceSet, m_pPresetObject, cameras, dtu));
    m_pIrisObject[i] = iris;
    m_pIrisCtrl[i] = Keep(new CIrisLinkPort(*iris));
  }
}

// The evidence file maker (m_pMakeViolationFile), after the shared blocks and the folders:
// its queue thread runs from here on. A maker handed in from outside is kept.
void CTarveloDlg::CreateEvidenceMaker() {
  if (m_pMakeViolationFile != nullptr) return;
  // It shows its texts and counts on the status window and the main view (none without a
  // screen); their ports are kept before it, so they go after its thread has ended.
  CMakerStatusWindow* status = nullptr;
  CMakerMainView* view = nullptr;
  if (m_windows && m_windows->status) status = Keep(new CStatusLinesPort(m_windows->status.get()));
  if (m_windows && m_windows->view) view = Keep(new CMakerViewPort(m_windows->view.get()));
  CMakeViolationFile* maker = Keep(new CMakeViolationFile(m_pEnforceSet, status, view));
  m_pMakerObject = maker;
  m_pMakeViolationFile = Keep(new CEvidenceMakerPort(*maker));
}

// The plate numbers that the readers never report (a blanked plate, a test plate) come from
// the settings; what the readers discard goes to the system log.
void CTarveloDlg::SetUpPlateReaders() {
  const CLocalMemorySet* m = m_pEnforceSet->m_pLocalMemorySet;
  const int blanked = plate::SetBlankedPlateNumbers(m ? m->REJECT_PLATE_NUMBERS_A : plate::kDefaultBlankedPlateNumbers);
  if (m && !plate::SetRecogBRejectedPlate(m->REJECT_PLATE_B))
    WriteMainLogF(1, "[MainCCU] REJECT_PLATE_B [%s] is not a plate number: [%s] stays", m->REJECT_PLATE_B,
                  plate::RecogBRejectedPlate().c_str());
  CFileManage* log = m_pFileManage;
  auto sink = [log](const char* line) {
    if (log) log->WriteSystemLog(0, line);
  };
  plate::SetPlateRecogALog(sink);
  plate::SetRecogBLog(sink);
  platform::DebugTraceF("[MainCCU] plate readers: %d blanked numbers, rejected plate [%s]", blanked,
                        plate::RecogBRejectedPlate().c_str());
}

// The violation decision (m_pViolationVehicle) is made here, after the cameras, the DTU
// links, the iris controls and the evidence file maker, and started with the main window:
// its queue threads decide the vehicles of the cameras' queues from here on. A decision
// handed in from outside is started the same way. The main window is also the DTU
// object's report window.
void CTarveloDlg::CreateViolationDecision() {
  if (m_pViolationVehicle == nullptr) {
    // The windows are the main window's; they stay until the decision's threads end.
    m_pViolationVehicle = Keep(new CViolationVehiclePort(
        m_pEnforceSet, m_pMakerObject, m_pIrisObject[0], m_pIrisObject[1], m_pDtuInOutDlg, m_pFileManage,
        m_windows ? m_windows->view.get() : nullptr, m_windows ? m_windows->status.get() : nullptr,
        m_pClsLattice));  // the capture board (made before) takes the decision's evidence pictures
  }
  if (!m_pViolationVehicle->Start(m_hWnd)) WriteMainLog(1, "[MainCCU] violation decision: queue threads not started\n");
  if (m_pDtuControl) m_pDtuControl->m_hMainWnd = m_hWnd;
}

// Red-light systems: the tracking view (m_pTrackView), fed by the capture board, and one
// signal-violation object per configured camera (m_pSignalViolation[]) with the evidence
// file maker's lamp-file kinds. Parts handed in from outside are used as they are. They are
// kept after the capture board, so the shutdown releases the signal-violation objects, then
// the view (detached from the board first), then the board.
void CTarveloDlg::CreateRedLightObjects() {
  const CLocalInfoSet& s = *m_pEnforceSet;
  if (s.THIS_PROGRAM_KIND != 1) return;
  if (m_pTrackView == nullptr) {
    // The tracking picture is shown on the main window, beside the main view.
    CWnd* picture_parent = m_windows && m_windows->main ? m_windows->main.get() : nullptr;
    CTrackViewPort* view = Keep(NewTrackViewLink(m_pEnforceSet, m_loop, m_pClsLattice, picture_parent));
    if (view->Window() == nullptr) WriteMainLog(1, "[MainCCU] tracking view: window not created\n");
    m_pTrackView = view;
  }
  const int cameras = s.ENF_CAMERA_CNT < 1 ? 1 : (s.ENF_CAMERA_CNT > 4 ? 4 : s.ENF_CAMERA_CNT);
  for (int k = 0; k < cameras; ++k) {
    if (m_pSignalViolation[k] != nullptr) continue;
    // The object draws on the main view and the status window (none without a screen).
    std::unique_ptr<CSignalMainView> view;
    std::unique_ptr<CSignalStatusLines> status;
    if (m_windows && m_windows->view) view = std::make_unique<CSignalViewPort>(m_windows->view.get());
    if (m_windows && m_windows->status) status = std::make_unique<CStatusLinesPort>(m_windows->status.get());
    m_pSignalViolation[k] =
        Keep(NewSignalViolationLink(k, m_pEnforceSet, m_pMakerObject, m_hWnd, std::move(view), std::move(status)));
  }
  if (m_pTrackView) {
    if (m_pDtuControl) m_pDtuControl->m_hTrackingWnd = m_pTrackView->Window();
    m_pTrackView->SetMainWindow(m_hWnd);
  }
  if (m_pClsLattice && s.ANALOG_CHIP_KIND == 2 && s.SINULATION_MODE == 0 && s.ANALOG_CHIP_START_KIND == 1)
    m_pClsLattice->SetFeedTrackers(1);
  Sleep(100);
  if (s.OPERATION_MODE == 0) {
    const int minutes = s.m_pLocalMemorySet ? s.m_pLocalMemorySet->SIGNAL_ALARM_TIME : 0;
    if (minutes > 0) SetTimer(61, static_cast<UINT>(minutes) * 60000u);
  }
}

// The environment unit link (started: its watchdog settings and a status request) and
// the power equipment dialog; the dialog's window is made with the main window's.
void CTarveloDlg::CreateEnvironmentLink() {
  if (m_pEmuControl == nullptr) {
    CEmuControl* emu = Keep(new CEmuControl(m_pEnforceSet));
    emu->Start();
    m_pEmuControl = Keep(new CEmuLinkPort(*emu));
    if (m_pPowerEquip == nullptr) {
      CPowerEquip* power = Keep(new CPowerEquip(emu, m_pEnforceSet, nullptr));
      m_pPowerEquip = Keep(new CPowerEquipDlgPort(*power));
    }
  }
  if (m_pEnforceSet->SINULATION_MODE == 1) {
    m_pEnforceSet->nOperationAllowed = 1;
    LoadTestImageList();
  }
}

void CTarveloDlg::ArmStartTimers() {
  const CLocalInfoSet& s = *m_pEnforceSet;
  const CLocalMemorySet* m = s.m_pLocalMemorySet;
  auto minutes = [](int value) { return static_cast<UINT>(value) * 60000u; };
  const int camera_sts = m ? m->GET_CAMERA_STS : 0;
  const int ptlc_sts = m ? m->GET_PTLC_STS : 0;
  const int emu_sts = m ? m->GET_EMU_STS : 0;
  const int dtu_sts = m ? m->GET_DTU_STS : 0;
  const int traffic = m ? m->GET_TRAFFIC_INFO : 0;
  if (camera_sts > 0) SetTimer(3, minutes(camera_sts));
  if (ptlc_sts > 0) SetTimer(4, minutes(ptlc_sts));
  if (emu_sts > 0) SetTimer(5, minutes(emu_sts));
  if (s.OPERATION_MODE == 0) SetTimer(6, 10000);
  if (s.OPERATION_MODE == 0 && dtu_sts > 0) SetTimer(7, minutes(dtu_sts));
  SetTimer(1, 4000);
  SetTimer(8, 50000);
  SetTimer(11, 3500);
  SetTimer(21, 180000);
  SetTimer(31, 600000);
  if (s.OPERATION_MODE == 0 && traffic > 0) SetTimer(41, minutes(traffic));
  SetTimer(51, 3600000);
  if (s.OPERATION_MODE == 0) SetTimer(71, 60000);
  SetTimer(81, 600000);
  if (s.SINULATION_MODE == 0) SetTimer(91, 180000);
  SetTimer(92, 28800000);
  SetTimer(93, 20000);
  SetTimer(95, 60000);
  WriteMainLog(1, m_szStartBanner.c_str());
}

void CTarveloDlg::StartInitThreads() {
  m_hInitThreadOne.Start([this](platform::StopToken& token) { InitSystemThreadOne(token); }, "InitSystemOne");
  if (m_pEnforceSet->ENF_THREAD_CNT == 2) {
    Sleep(100);
    m_bSecondInitThread = true;
    m_hInitThreadTwo.Start([this](platform::StopToken& token) { InitSystemThreadTwo(token); }, "InitSystemTwo");
  }
}

void CTarveloDlg::FinishStartup() {
  const CLocalInfoSet& s = *m_pEnforceSet;
  char text[32];
  std::snprintf(text, sizeof(text), "%d, Main Start", 1);
  PLWX3LogMessage(0x13, text);
  if (s.OPERATION_MODE == 0) CheckDiskFreeSpace();
  m_controls.SetCheck(IDC_LATTICE_CHECK, 1);
  if (s.ANALOG_CHIP_START_KIND == 2) SetTimer(96, 3000);
  if (s.SINULATION_MODE == 0) {
    for (int id : {IDC_TEST_TR1, IDC_TEST_TR2, IDC_TEST_SL}) m_controls.Show(id, false);
  }
  m_bTimeSpeed1Applied = 0;
  m_bTimeSpeed2Applied = 0;
  // The commands whose parts the second half made.
  if (m_windows && m_windows->main) m_windows->main->UpdateMenuStates();
  platform::DebugTraceF("[MainCCU] %s start-up done", m_edition.program_name);
}
