// The main dialog: its window, its message dispatch, its run and its ordered shutdown.
#include "app/tarvelo_dlg.h"

#include "app/tarvelo_window.h"

#include <cstdio>
#include <cstring>

#include "camera/point_grey_class.h"
#include "links/dtu/dtu_control.h"
#include "links/field/ptlc_control.h"
#include "links/radar/radar_windows.h"
#include "plate/recog_a_read.h"
#include "plate/recog_b_entry.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/trace.h"
#include "services/comm_thread.h"
#include "services/file_manage.h"
#include "settings/bus_lane_schedule.h"
#include "settings/local_info_set.h"
#include "ui/gui.h"

time_t StationTime() {
  const SYSTEMTIME t = platform::CurrentClock().LocalTime();
  std::tm tm{};
  tm.tm_year = t.wYear - 1900;
  tm.tm_mon = t.wMonth - 1;
  tm.tm_mday = t.wDay;
  tm.tm_hour = t.wHour;
  tm.tm_min = t.wMinute;
  tm.tm_sec = t.wSecond;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

CTarveloDlg::CTarveloDlg(const platform::Edition& edition, platform::MessageLoop& loop)
    : m_edition(edition), m_loop(loop) {
  m_DtuAssembler.SetFrameParser([this](int link, const BYTE* frame, int length) {
    // Link 1's frames of the serial poller go to the DTU object's parser, once it exists.
    CDtuControl* dtu = m_pDtuForPoller.load();
    if (dtu != nullptr && link == 0) dtu->ReceivedDtuControlValue(0, frame, length);
  });
  RegisterMainWindow();
}

CTarveloDlg::~CTarveloDlg() {
  ShutdownStation();
  if (m_hWnd) platform::UnregisterWindow(m_hWnd);
}

void CTarveloDlg::RegisterMainWindow() {
  m_handler = std::make_unique<platform::FunctionHandler>(
      [this](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT { return WindowProc(msg, w, l); });
  m_hWnd = platform::RegisterWindow(m_loop, m_handler.get(), m_edition.window_title);
}

int CTarveloDlg::DoModal() {
  if (!m_loop.IsLoopThread()) m_loop.BindToCurrentThread();
  int code = m_nExitCode;
  if (OnInitDialog()) {
    // The GUI thread's loop is served by the GUI event loop; any other by its own Run().
    const bool gui = ui::IsGuiThread() && ui::InitGui() && &ui::GuiLoop() == &m_loop;
    code = gui ? ui::RunGuiLoop() : m_loop.Run();
  } else {
    code = m_nExitCode;
  }
  ShutdownStation();
  return code;
}

LRESULT CTarveloDlg::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
  // Nothing is handled before the settings exist (a message that arrives that early is
  // served by the start progress wait at the soonest).
  if (m_pEnforceSet == nullptr) return 0;
  try {
    switch (msg) {
      case WM_TIMER: OnTimer(wparam); return 0;
      case WM_CLOSE: OnClose(); return 0;
      case WM_COMMAND_MSG: OnCommand(LOWORD(wparam), HIWORD(wparam)); return 0;
      case WM_REMOTE_CONTROL: return OnRemoteControl(wparam, lparam);
      case WM_MODE_NOTICE: return OnModeNotice(wparam, lparam);
      case WM_QUEUE_ALIVE: return OnQueueAlive(wparam, lparam);
      case WM_WATCHDOG_ORDER: return OnWatchdogOrder(wparam, lparam);
      case WM_LENS_CONTROL: return OnLensControlData(wparam, lparam);
      case WM_TRACK_PROCESSING: return OnTrackProcessingData(wparam, lparam);
      case WM_CAMERA_SELECT: return OnCameraSelect(wparam, lparam);
      case WM_CONTROL_CAMERA: return OnControlCameraData(wparam, lparam);
      case WM_SIGNAL_LAMP: return OnSignalLampEvent(wparam, lparam);
      case WM_DEVICE_NOTICE: return OnDeviceNotice(wparam, lparam);
      case WM_PTLC_RELAY: return OnPtlcCommandRelay(wparam, lparam);
      case WM_EMU_RELAY: return OnEmuCommandRelay(wparam, lparam);
      case WM_DTU_COMMAND: return OnDtuCommand(wparam, lparam);
      default: return 0;
    }
  } catch (...) {
    platform::DebugTraceF("Try catch CTarveloDlg message %x [%lu][%ld]", msg, static_cast<unsigned long>(wparam),
                          static_cast<long>(lparam));
  }
  return 0;
}

void CTarveloDlg::OnCommand(int id, int code) {
  switch (id) {
    case ID_MENU_EXIT: OnProgramExit(); break;
    case ID_MENU_PROGRAM_CREATE: OnCreateTcpComm(); break;
    case ID_MENU_PROGRAM_TERMINATE: OnTerminateTcpComm(); break;
    case ID_MENU_DEBUG_PROGRAM: {
      const std::string path = m_szBinPath + "/Dbgview.exe";
      if (platform::StartProgram(path) < 0) platform::DebugTraceF("[MainCCU] %s not started", path.c_str());
      break;
    }
    case ID_MENU_LOGIN_SETTING:
      if (m_pLogInDlg) m_pLogInDlg->ShowLoginChange();
      break;
    case IDC_PLATE_REGION_ONE: SetPlateRegionRequest(0, m_controls.Check(IDC_PLATE_REGION_ONE)); break;
    case IDC_PLATE_REGION_TWO: SetPlateRegionRequest(1, m_controls.Check(IDC_PLATE_REGION_TWO)); break;
    case IDC_LATTICE_CHECK: SetLatticeCheck(m_controls.Check(IDC_LATTICE_CHECK)); break;
    default:
      (void)code;
      break;
  }
}

void CTarveloDlg::SetTimer(uintptr_t id, UINT elapse_ms) {
  m_timers[id] = elapse_ms;
  ::SetTimer(m_hWnd, id, elapse_ms, nullptr);
}

void CTarveloDlg::KillTimer(uintptr_t id) {
  m_timers.erase(id);
  ::KillTimer(m_hWnd, id);
}

bool CTarveloDlg::TimerArmed(uintptr_t id) const { return m_timers.count(id) != 0; }

UINT CTarveloDlg::TimerPeriod(uintptr_t id) const {
  auto it = m_timers.find(id);
  return it == m_timers.end() ? 0 : it->second;
}

// ---------------------------------------------------------------------------------------
// Logs.

void CTarveloDlg::WriteMainLog(int flag, const char* text) {
  if (text == nullptr) return;
  const time_t now = StationTime();
  if (m_pViolationVehicle != nullptr) {
    m_pViolationVehicle->WriteEnforceLog(flag, now, text);
    return;
  }
  platform::DebugTrace(text);
  if (flag != 0 && m_pFileManage != nullptr) m_pFileManage->WriteSystemLog(now, text);
}

void CTarveloDlg::WriteMainLogF(int flag, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  WriteMainLog(flag, text);
}

// ---------------------------------------------------------------------------------------
// Shutdown of the parts.

void CTarveloDlg::StopInitThreads() {
  m_bInitThreadOneRun = 0;
  m_bInitThreadTwoRun = 0;
  if (!m_hInitThreadOne.Stop(kThreadJoinTimeoutMs))
    platform::DebugTrace("[MainCCU] InitSystemThreadOne did not stop in time");
  if (!m_hInitThreadTwo.Stop(kThreadJoinTimeoutMs))
    platform::DebugTrace("[MainCCU] InitSystemThreadTwo did not stop in time");
}

void CTarveloDlg::ShutdownStation() {
  if (m_bShutDown) return;
  m_bShutDown = true;
  // No handler runs any more: messages still queued, and sends of threads that are about
  // to stop, end without an answer.
  if (m_hWnd) {
    platform::UnregisterWindow(m_hWnd);
    m_hWnd = nullptr;
  }
  StopInitThreads();
  if (m_pBusLaneSchedule) m_pBusLaneSchedule->StopCheckThread();
  // The plate readers' logs write with this dialog's log writer.
  plate::SetPlateRecogALog(nullptr);
  plate::SetRecogBLog(nullptr);
  // The decision's queue threads use the cameras' queues, the evidence file maker and the
  // iris controls: they end before any of them.
  if (m_pViolationVehicle) {
    m_pViolationVehicle->Stop();
    WriteMainLog(1, "[MainCCU] violation decision stopped\n");
  }
  // No plate result and no finished track reaches the signal-violation objects any more:
  // each vehicle whose track is still open is given up there, with a log line.
  for (CSignalViolationPort* object : m_pSignalViolation)
    if (object) object->GiveUpOpenTracks();
  // The radar links feed the DTU object: they end before it.
  if (m_radarWindows) m_radarWindows->Stop();
  // The pan-tilt-lens link's worker runs the iris and preset sequences: its threads stop
  // before those objects go. The link itself stays until the cameras are gone.
  if (m_pPtlcControl) m_pPtlcControl->StopThreads();
  // The parts kept by their start-up steps, the latest first (iris controls before the
  // preset control).
  m_pViolationVehicle = nullptr;  // its log writer goes with the kept parts
  while (!m_kept.empty()) m_kept.pop_back();
  // The windows that act on the devices (the camera control window owns the preset
  // control) go before the devices.
  DestroyDeviceWindows();
  m_pPtlcControl = nullptr;
  for (CRadarPort** radar : {&m_pBydaCtrlDlg, &m_pBydaCtrlDlg2, &m_pRadarViewerDlg, &m_pUtelRadarDlg,
                             &m_pUtelRadar2Dlg, &m_pUtelRadarNewDlg})
    *radar = nullptr;
  m_pEmuControl = nullptr;
  m_pPowerEquip = nullptr;
  m_pMakeViolationFile = nullptr;
  m_pPresetCtrl = nullptr;
  m_pPresetObject = nullptr;
  for (auto*& iris : m_pIrisCtrl) iris = nullptr;
  for (auto*& iris : m_pIrisObject) iris = nullptr;
  m_pMakerObject = nullptr;
  for (auto*& object : m_pSignalViolation) object = nullptr;
  m_pTrackView = nullptr;
  m_pClsLattice = nullptr;
  // The serial poller feeds the DTU object: it stops first; then the DTU links, which use
  // the camera driver; then the cameras.
  if (m_commLinkOwned) m_commLinkOwned->StopCommThread();
  m_pDtuForPoller = nullptr;
  m_commLinkOwned.reset();
  m_pCommThreadLink = nullptr;
  m_radarWindows.reset();
  m_dtuOwned.reset();
  m_pDtuControl = nullptr;
  if (m_pointGreyOwned) m_pointGreyOwned->StopAllCameras();
  m_pointGreyOwned.reset();
  m_pPointGrey = nullptr;
  m_ptlcOwned.reset();
  m_pPtlcLink = nullptr;
  m_busLaneOwned.reset();
  m_pBusLaneSchedule = nullptr;
  // The windows go last: every thread that drew into them has stopped.
  DestroyStationWindows();
  platform::FlushTrace();
}
