/*
 * Puts the main dialog's state on screen as a window and turns the operator's clicks, keys and
 * menu picks into calls on that dialog and its parts. State comes in through the dialog's
 * m_controls, whose observer calls OnControlChanged; input goes out through OnCommand, which
 * serves buttons itself and passes menu ids to the dialog or to OnMenuCommand. The window works
 * through pointers held by the dialog, several of them filled late in the start-up, so handlers
 * test them and UpdateMenuStates has to run again once they are set. CStationWindows owns the
 * windows and fixes the order in which they are destroyed.
 */
#include "app/tarvelo_window.h"

#include <QWidget>
#include <cstdio>
#include <cstring>

#include "app/enforce_sts_dlg.h"
#include "app/info_windows.h"
#include "app/lane_log_dlg.h"
#include "app/login_dlgs.h"
#include "app/menu_dialogs.h"
#include "app/tarvelo_dlg.h"
#include "app/vehicle_view.h"
#include "camera/dialogs/dcam_control_dlg.h"
#include "camera/dialogs/digital_image_set.h"
#include "camera/point_grey_class.h"
#include "links/dtu/dtu_control.h"
#include "links/dtu/dtu_ctrl_dlg.h"
#include "links/dtu/dtu_inout_dlg.h"
#include "links/dtu/dtu_lane_set_dlg.h"
#include "links/radar/radar_windows.h"
#include "platform/process.h"
#include "platform/trace.h"
#include "plate/plate_region_set.h"
#include "services/time_display.h"
#include "settings/bus_lane_schedule.h"
#include "settings/local_info_set.h"
#include "signal/signal_set_dlg.h"
#include "ui/gui.h"
#include "ui/menu.h"

namespace {

// Template 102. The controls are placed in pixels by OnInitDialog below the menu bar.
const ui::DlgItem kItems[] = {
    {IDC_LANE_MODE, ui::Ctl::Button, "단속중지", 0, 0, 10, 10},
    {IDC_LOOP_OFF, ui::Ctl::Button, "OFF", 0, 0, 10, 10},
    {IDC_DAY_MODE, ui::Ctl::Button, "Day Mode", 0, 0, 10, 10},
    {IDC_NIGHT_MODE, ui::Ctl::Button, "Night Mode", 0, 0, 10, 10},
    {IDC_FILE_SAVE, ui::Ctl::Button, "A", 0, 0, 10, 10},
    {IDC_DCAM_ONE, ui::Ctl::Button, "DCam #1", 0, 0, 10, 10},
    {IDC_DCAM_TWO, ui::Ctl::Button, "DCam #2", 0, 0, 10, 10},
    {IDC_TEST_CAPTURE_ONE, ui::Ctl::Button, "Test Capture_1", 0, 0, 10, 10},
    {IDC_TEST_CAPTURE_TWO, ui::Ctl::Button, "Test Capture_2", 0, 0, 10, 10},
    {IDC_TEST_TR1, ui::Ctl::Button, "TR1", 0, 0, 10, 10},
    {IDC_TEST_TR2, ui::Ctl::Button, "TR2", 0, 0, 10, 10},
    {IDC_TEST_SL, ui::Ctl::Button, "SL", 0, 0, 10, 10},
    {IDC_PLATE_REGION_ONE, ui::Ctl::Check, "P1", 0, 0, 10, 10},
    {IDC_PLATE_REGION_TWO, ui::Ctl::Check, "P2", 0, 0, 10, 10},
    {IDC_LATTICE_CHECK, ui::Ctl::Check, "CLS", 0, 0, 10, 10},
};
const ui::DlgTemplate kTemplate{102, "", 700, 500, "굴림", 9, 0, kItems};

// Pixel places (x, y from the top of the client area below the menu, width, height).
struct Place {
  // y leaves out the menu bar, whose height is known only after SetMenuBar has run.
  int id, x, y, w, h;
};
// The lane-mode button sits in the top strip beside the date/time display; the others
// fill the right column under the status window.
const Place kPlaces[] = {
    {IDC_LANE_MODE, 452, 2, 112, 26},
    {IDC_LOOP_OFF, 708, 680, 50, 24},       {IDC_DAY_MODE, 762, 680, 78, 24},
    {IDC_NIGHT_MODE, 844, 680, 84, 24},     {IDC_FILE_SAVE, 932, 680, 40, 24},
    {IDC_DCAM_ONE, 708, 706, 58, 24},       {IDC_DCAM_TWO, 768, 706, 58, 24},
    {IDC_TEST_CAPTURE_ONE, 828, 706, 96, 24}, {IDC_TEST_CAPTURE_TWO, 926, 706, 96, 24},
    {IDC_TEST_TR1, 708, 732, 44, 24},       {IDC_TEST_TR2, 756, 732, 44, 24},
    {IDC_TEST_SL, 804, 732, 44, 24},        {IDC_PLATE_REGION_ONE, 856, 732, 44, 24},
    {IDC_PLATE_REGION_TWO, 904, 732, 44, 24}, {IDC_LATTICE_CHECK, 952, 732, 60, 24},
};

const ui::MenuCommand kFile[] = {{ID_MENU_LOGIN_SETTING, "LogIn 설정"}, {0, nullptr}, {ID_MENU_EXIT, "Exit"}};
// Entries with id 0 and no text carry no command; they stand between groups of commands.
const ui::MenuCommand kBasic[] = {
    {ID_MENU_DIGITAL_IMAGE, "디지털 영상 설정"},   {ID_MENU_PLATE_SETTING, "번호판 인식 설정"},
    {ID_MENU_ADDITION, "기타 기능 설정"},          {0, nullptr},
    {ID_MENU_PLATE_TOOL, "번호판 인식영역 설정"},  {ID_MENU_PLATE_RELOAD, "번호판 설정영역 초기화"},
    {ID_MENU_PT_TOOL, "PT 영역 설정"},             {ID_MENU_PT_RELOAD, "PT 설정영역 초기화"},
    {0, nullptr},                                  {ID_MENU_LANE_SETTING, "차선별 설정"},
};
const ui::MenuCommand kControl[] = {
    {ID_MENU_PTLC, "PTLC 설정"},     {ID_MENU_DTU, "DTU 설정"}, {ID_MENU_RADAR1, "Radar1 설정"},
    {ID_MENU_RADAR2, "Radar2 설정"}, {ID_MENU_CLS, "CLS 설정"}, {0, nullptr},
    {ID_MENU_TRAFFIC, "교통 정보"},
};
const ui::MenuCommand kSignal[] = {
    {ID_MENU_SIGNAL_SETTING, "신호위반 설정 정보"},
    {ID_MENU_TRACKING_TOOL, "Tracking 설정 프로그램"},
    {ID_MENU_TRACKING_LOAD, "Tracking 설정 로드"},
};
const ui::MenuCommand kMonitor[] = {
    {ID_MENU_EMU_MONITOR, "EMU 모니터링"},
    {ID_MENU_DTU_MONITOR, "DTU  모니터링"},
    {ID_MENU_LANE_LOG, "MSG 모니터링"},
};
const ui::MenuCommand kPrograms[] = {
    {ID_MENU_DEBUG_PROGRAM, "DEBUG 프로그램"},
    {ID_MENU_PROGRAM_CREATE, "프로그램 생성"},
    {ID_MENU_PROGRAM_TERMINATE, "프로그램 종료"},
};
const ui::MenuCommand kVersion[] = {{ID_MENU_VERSION, "Version 정보"}};
const ui::MenuPopup kMenu[] = {
    {"File", kFile},         {"시스템 기본 설정", kBasic}, {"시스템 제어 설정", kControl},
    {"신호위반 설정", kSignal}, {"환경 모니터링", kMonitor},  {"통신 프로그램", kPrograms},
    {"Ver.Info", kVersion},
};

// The commands the main dialog serves itself.
bool ServedByDialog(int id) {
  // An id listed here goes to the dialog's OnCommand and never reaches OnMenuCommand, so a case
  // added there for the same id would not run.
  return id == ID_MENU_EXIT || id == ID_MENU_PROGRAM_CREATE || id == ID_MENU_PROGRAM_TERMINATE ||
         id == ID_MENU_DEBUG_PROGRAM || id == ID_MENU_LOGIN_SETTING;
}

// The argument is the bitmap number that m_controls holds for the lane-mode button, not the
// enforcement mode. A number without a case gives an empty text, which leaves the button blank.
const char* LaneModeLabel(int bitmap) {
  switch (bitmap) {
    case 144: return "단속중지";
    case 136: return "속도위반";
    case 141: return "버스전용";
    case 139: return "신호/속도";
    case 143: return "갓길단속";
    case 134: return "신호위반";
    default: return "";
  }
}

}  // namespace

// m_loginConfirm gets the address of the dialog's m_pLogInDlg pointer rather than its present
// value, so a login dialog set later can still be found through it. The CTarveloDlg must outlive
// this window, which keeps a reference to it.
CMainWindow::CMainWindow(CTarveloDlg& dlg)
    : CDialog(kTemplate, nullptr), m_dlg(dlg), m_loginConfirm(&dlg.m_pLogInDlg) {}

// The observer set in OnInitDialog captures this window. Without removing it, the next control
// change after the window is gone would call into a destroyed object.
CMainWindow::~CMainWindow() { m_dlg.m_controls.SetObserver(nullptr); }

// The order matters: the menu bar must exist before the controls are placed, because its height
// shifts them, and the stored control states are copied in before the observer takes over later
// changes.
BOOL CMainWindow::OnInitDialog() {
  CDialog::OnInitDialog();
  // The visible title; the dialog's registered handle keeps the title other programs find.
  // (set on the widget only: the window text would name this window for other programs).
  if (QWidget* w = ui::WidgetOf(this)) w->setWindowTitle(ui::ToQString(m_dlg.m_edition.window_title));
  MoveWindow(0, 0, 1024, 790);
  m_nMenuHeight = ui::SetMenuBar(this, kMenu);
  const CLocalInfoSet* s = m_dlg.m_pEnforceSet;
  // The version is appended with id 0, which OnCommand matches to no command and leaves to the
  // base class.
  if (s != nullptr) ui::AppendMenuBarItem(this, 0, s->m_szVersion);
  // Entries added to m_controls before this point are read once, here. The start-up appends the
  // local address before it creates the modeless windows, and OnControlChanged ignores later
  // changes of that entry.
  for (const auto& [id, text] : m_dlg.m_controls.MenuItems()) ui::AppendMenuBarItem(this, id, text.c_str());
  // Each place is moved down by the menu height: with a menu bar of 22 pixels the OFF button,
  // listed at y 680, lands at y 702.
  for (const Place& p : kPlaces)
    if (CWnd* c = GetDlgItem(p.id)) c->MoveWindow(p.x, p.y + m_nMenuHeight, p.w, p.h);
  {
    // The inner block ends the life of the device context right after the fill, so it is not held
    // during the rest of the set-up.
    CClientDC dc(this);
    if (dc.IsValid()) dc.FillSolidRect(0, 0, 1024, 790, RGB(212, 208, 200));
  }
  // Control states may have been set before this window existed, when no observer was there to
  // pass them on, so they are copied in by hand. Controls not in this list keep their template
  // text and state until a change is reported.
  for (int id : {IDC_LANE_MODE, IDC_LOOP_OFF, IDC_FILE_SAVE, IDC_DCAM_TWO, IDC_TEST_CAPTURE_TWO, IDC_TEST_TR1,
                 IDC_TEST_TR2, IDC_TEST_SL, IDC_PLATE_REGION_ONE, IDC_PLATE_REGION_TWO, IDC_LATTICE_CHECK})
    OnControlChanged(id);
  // From here on a change in m_controls reaches the widget by itself. The lambda holds this
  // window, which is why the destructor clears it.
  m_dlg.m_controls.SetObserver([this](int id) { OnControlChanged(id); });
  // This shows the parts that exist now. FinishStartup calls it again, because the PTLC, DTU,
  // radar and decision objects are made in the second half of the start-up.
  UpdateMenuStates();
  return TRUE;
}

// Copies one control's stored state to its widget: text, enabled, visible and, for the check
// boxes, the check mark. m_controls is the source; nothing is written back from here. An id
// without a widget is ignored.
void CMainWindow::OnControlChanged(int id) {
  const CMainControls& c = m_dlg.m_controls;
  if (id == ID_MENU_LOCAL_ADDRESS) return;  // appended menu entries are read at creation
  CWnd* control = GetDlgItem(id);
  if (control == nullptr) return;
  if (id == IDC_LANE_MODE) {
    // The lane-mode button has no picture here, so its bitmap number is translated to a label. The
    // other controls keep their present text when the stored one is empty, so an empty text cannot
    // be used to clear a label.
    control->SetWindowText(LaneModeLabel(c.Bitmap(id)));
  } else if (!c.Text(id).empty()) {
    control->SetWindowText(c.Text(id));
  }
  control->EnableWindow(c.Enabled(id));
  control->ShowWindow(c.Visible(id) ? SW_SHOW : SW_HIDE);
  if (id == IDC_PLATE_REGION_ONE || id == IDC_PLATE_REGION_TWO || id == IDC_LATTICE_CHECK)
    CheckDlgButton(id, c.Check(id));
}

// Sees key presses before the focused control does. The delete keys are still passed on to the
// base class afterwards, so they also keep their normal effect in the control that has the focus.
BOOL CMainWindow::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN) {
    const UINT key = static_cast<UINT>(msg->wParam);
    // Escape is swallowed, since a dialog would otherwise treat it as Cancel and the main window
    // could be dismissed by one key press.
    if (key == VK_ESCAPE) return TRUE;
    if (key == 123 || key == 190) {
      DeletePassVehicleFile(0);
    } else if (key == 122 || key == 188) {
      // The second pair of keys means camera 1, but falls back to camera 0 on a station with a
      // single camera.
      DeletePassVehicleFile(m_dlg.m_pEnforceSet && m_dlg.m_pEnforceSet->ENF_CAMERA_CNT == 1 ? 0 : 1);
    }
  }
  return CDialog::PreTranslateMessage(msg);
}

// The low word of wparam is the control or menu id, the high word the notification code. TRUE
// tells the caller that the command was handled; whatever is not recognised goes to the base
// class.
BOOL CMainWindow::OnCommand(WPARAM wparam, LPARAM lparam) {
  const int id = LOWORD(wparam);
  const int code = HIWORD(wparam);
  // Only clicks and menu picks go further; other notifications from the controls must not trigger
  // an operation.
  if (code != BN_CLICKED && code != 0) return CDialog::OnCommand(wparam, lparam);
  switch (id) {
    case IDC_LOOP_OFF: m_dlg.LoopDetectorAllOff(); return TRUE;
    case IDC_DAY_MODE: m_dlg.PassDayModeUserControl(); return TRUE;
    case IDC_NIGHT_MODE: m_dlg.PassNightModeUserControl(); return TRUE;
    case IDC_DCAM_ONE: ShowDCamControl(0); return TRUE;
    case IDC_DCAM_TWO: ShowDCamControl(1); return TRUE;
    case IDC_TEST_CAPTURE_ONE: m_dlg.RequestTestCapture(0); return TRUE;
    case IDC_TEST_CAPTURE_TWO: m_dlg.RequestTestCapture(1); return TRUE;
    case IDC_TEST_TR1: TestTrackingStart(0); return TRUE;
    case IDC_TEST_TR2: TestTrackingStart(1); return TRUE;
    case IDC_TEST_SL: TestStopLineCapture(); return TRUE;
    case IDC_FILE_SAVE: m_dlg.ToggleFileSave(); return TRUE;
    // The lane-mode button only displays the mode: its click is taken and has no effect.
    case IDC_LANE_MODE: return TRUE;
    case IDC_PLATE_REGION_ONE:
    case IDC_PLATE_REGION_TWO:
    case IDC_LATTICE_CHECK:
      // The new check state is stored first because the dialog's OnCommand is given only the id; a
      // handler that reads m_controls would otherwise still find the old state.
      m_dlg.m_controls.SetCheck(id, IsDlgButtonChecked(id));
      m_dlg.OnCommand(id, 0);
      return TRUE;
    default: break;
  }
  // A new menu id must lie in 32771 to 32810, or be tested separately like the local address, or
  // it never reaches the menu handling. The address entry has no case in OnMenuCommand, so picking
  // it only writes a trace line.
  if ((id >= 32771 && id <= 32810) || id == ID_MENU_LOCAL_ADDRESS) {
    if (ServedByDialog(id)) {
      m_dlg.OnCommand(id, 0);
    } else {
      OnMenuCommand(id);
    }
    return TRUE;
  }
  return CDialog::OnCommand(wparam, lparam);
}

void CMainWindow::OnClose() {
  // Closing the main window is the program's exit.
  m_dlg.OnCommand(ID_MENU_EXIT, 0);
}

// ---------------------------------------------------------------------------------------
// Menu commands.

void CMainWindow::UpdateMenuStates() {
  // The states are worked out from the dialog's pointers as they are at this moment and nothing
  // refreshes them automatically, so code that makes or releases a part has to call this again.
  const CLocalInfoSet* s = m_dlg.m_pEnforceSet;
  if (s == nullptr) return;
  const bool speed = s->THIS_PROGRAM_KIND == 2;
  // The capture board's window exists on a red-light station with the board.
  ui::EnableMenuCommand(this, ID_MENU_CLS, !speed && m_dlg.m_pClsLattice != nullptr);
  // The DTU windows need the DTU links; the calibration reload needs the decision.
  ui::EnableMenuCommand(this, ID_MENU_DTU, m_dlg.m_pDtuControl != nullptr);
  ui::EnableMenuCommand(this, ID_MENU_LANE_SETTING, m_dlg.m_pDtuControl != nullptr);
  ui::EnableMenuCommand(this, ID_MENU_PT_RELOAD, m_dlg.m_pViolationVehicle != nullptr);
  CRadarWindows* radars = m_dlg.RadarWindows();
  ui::EnableMenuCommand(this, ID_MENU_RADAR1, radars != nullptr);
  ui::EnableMenuCommand(this, ID_MENU_RADAR2, radars != nullptr && s->RADAR_NUMBER == 2);
  ui::EnableMenuCommand(this, ID_MENU_PTLC, m_dlg.m_pPtlcLink != nullptr);
  // m_pPowerEquip is a port, and only some implementations need be windows. The cast gives null
  // both for a missing part and for one without a window, and OnMenuCommand makes the same test
  // before showing it.
  ui::EnableMenuCommand(this, ID_MENU_EMU_MONITOR, dynamic_cast<CWnd*>(m_dlg.m_pPowerEquip) != nullptr);
  // In a speed system the signal commands show their message; a red-light system opens the
  // signal settings window.
  ui::EnableMenuCommand(this, ID_MENU_SIGNAL_SETTING, !speed || s->SINULATION_MODE == 0);
  // A red-light station reloads its tracking view's set-up.
  ui::EnableMenuCommand(this, ID_MENU_TRACKING_LOAD, speed || m_dlg.m_pTrackView != nullptr);
}

// Returns null on a speed station, before the settings exist or without a capture board. The
// start-up asks the board for the same window with the main window as parent, and the menu command
// then only has to show it.
CWnd* CMainWindow::ClsControlWindow() {
  const CLocalInfoSet* s = m_dlg.m_pEnforceSet;
  if (s == nullptr || s->THIS_PROGRAM_KIND == 2 || m_dlg.m_pClsLattice == nullptr) return nullptr;
  return m_dlg.m_pClsLattice->ControlWindow(this);
}

// The set-up is loaded first and the lanes are given to the view after it. The lane numbers come
// from the settings already in memory, which are not read again here.
void CMainWindow::ReloadTrackSetup() {
  const CLocalInfoSet* s = m_dlg.m_pEnforceSet;
  CTrackViewPort* view = m_dlg.m_pTrackView;
  if (s == nullptr || view == nullptr) return;
  view->LoadTrackSetup();
  // The camera count is held between 1 and 4, as in CreateRedLightObjects: 0 becomes 1 and 6
  // becomes 4. This keeps k inside the range of objects made at the start-up.
  const int cameras = s->ENF_CAMERA_CNT < 1 ? 1 : (s->ENF_CAMERA_CNT > 4 ? 4 : s->ENF_CAMERA_CNT);
  for (int k = 0; k < cameras; ++k) view->SetTrackingLane(k, s->nCamLoopChasun[k], s->nCamTargetLane[k]);
  platform::DebugTrace("[MainCCU] TrackSetup.ini reloaded into the trackers");
}

// Returns the station's one DTU monitor window, making it on first use. The result stays owned by
// m_windows and is null when the station has no windows or the creation fails.
CDtuInOutDlg* CMainWindow::DtuInOutWindow() {
  if (!m_dlg.m_windows) return nullptr;
  std::unique_ptr<CDtuInOutDlg>& inout = m_dlg.m_windows->dtu_inout;
  if (!inout) {
    auto dlg = std::make_unique<CDtuInOutDlg>(m_dlg.m_pEnforceSet, this);
    // The window is stored only after Create has succeeded, so a failed attempt leaves inout empty
    // and the next menu pick tries again.
    if (!dlg->Create(this)) return nullptr;
    dlg->ShowWindow(SW_HIDE);
    inout = std::move(dlg);
    // The lists the DTU links and the decisions were given stay theirs; a window made here
    // takes the rows of parts made after it.
    if (m_dlg.m_pDtuInOutDlg == nullptr) m_dlg.m_pDtuInOutDlg = inout.get();
  }
  return inout.get();
}

// A "new" command makes a window of its own on every use. The ones the operator closed
// (hidden, never shown again) are freed first, so that a day of use does not keep them all.
void CMainWindow::KeepNewWindow(std::unique_ptr<CDialog> window) {
  // The clean-up comes before the new window is added, so the newcomer is never a candidate, even
  // if it is not visible yet. A closed window therefore stays in memory until the next "new"
  // command.
  std::erase_if(m_newWindows, [](const std::unique_ptr<CDialog>& w) { return !w->IsWindowVisible(); });
  m_newWindows.push_back(std::move(window));
}

// Two kinds of window are opened here. Some are made anew on each pick and handed to
// KeepNewWindow; others are made once, kept in a member and shown again. The null checks repeat
// conditions of UpdateMenuStates, because a menu state can be older than the pointer it was
// derived from.
void CMainWindow::OnMenuCommand(int id) {
  CLocalInfoSet* s = m_dlg.m_pEnforceSet;
  if (s == nullptr) return;
  const bool speed = s->THIS_PROGRAM_KIND == 2;
  // Starts a separate program from the programs' folder: "Brenlow" becomes m_szBinPath +
  // "/Brenlow.exe". A negative result from StartProgram means it did not start, which is only
  // traced.
  auto start_tool = [&](const char* name) {
    const std::string path = m_dlg.m_szBinPath + "/" + name + ".exe";
    if (platform::StartProgram(path) < 0) platform::DebugTraceF("[MainCCU] %s not started", path.c_str());
  };
  switch (id) {
    case ID_MENU_ADDITION: {
      if (auto dlg = OpenAdditionInfoWindow(s, this)) KeepNewWindow(std::move(dlg));
      break;
    }
    case ID_MENU_DIGITAL_IMAGE: {
      auto dlg = std::make_unique<CDigitalImageSet>(s, m_dlg.m_pFileManage, &m_loginConfirm, this);
      if (!dlg->Create(this)) break;
      dlg->ShowWindow(SW_SHOW);
      KeepNewWindow(std::move(dlg));
      break;
    }
    case ID_MENU_PLATE_SETTING: {
      auto dlg = std::make_unique<CPlateRegionSet>(s, this);
      if (!dlg->Create(this)) break;
      dlg->ShowWindow(SW_SHOW);
      KeepNewWindow(std::move(dlg));
      break;
    }
    case ID_MENU_PT_RELOAD:
      if (m_dlg.m_pViolationVehicle && !m_dlg.m_pViolationVehicle->ReloadPanTiltCalibration())
        platform::DebugTrace("[MainCCU] PanTilt calibration: a file was not reloaded");
      break;
    case ID_MENU_DTU:
      if (m_dlg.m_pDtuControl == nullptr) break;
      if (!m_pDtuCtrlDlg) {
        // This window is given the bare DTU pointer, so it has to go before that object;
        // DestroyDeviceWindows takes care of it. The same holds for the lane settings window
        // below.
        auto dlg = std::make_unique<CDTUCtrlDlg>(s, m_dlg.m_pDtuControl, &m_loginConfirm, this);
        if (!dlg->Create(this)) break;
        m_pDtuCtrlDlg = std::move(dlg);
      }
      m_pDtuCtrlDlg->ShowWindow(SW_SHOW);
      break;
    case ID_MENU_LANE_SETTING:
      if (m_dlg.m_pDtuControl == nullptr) break;
      if (!m_pDtuLaneSetDlg) {
        auto dlg = std::make_unique<CDtuLaneSetDlg>(m_dlg.m_pDtuControl, s, this);
        if (!dlg->Create(this)) break;
        m_pDtuLaneSetDlg = std::move(dlg);
      }
      m_pDtuLaneSetDlg->ShowWindow(SW_SHOW);
      // The status is requested on every opening, not just the first, since the kept window would
      // otherwise show the values of its last use.
      m_pDtuLaneSetDlg->RequestDtuStatus();
      break;
    case ID_MENU_PLATE_TOOL: start_tool("Brenlow"); break;
    case ID_MENU_PT_TOOL: start_tool("Solvane"); break;
    case ID_MENU_PLATE_RELOAD:
      s->LoadTarveloMode();
      if (m_dlg.m_pVehicleView) {
        // The view is held as a port, and the title can be drawn only when the object behind it is
        // a CVehicleView. The settings are reloaded in either case.
        if (auto* view = dynamic_cast<CVehicleView*>(m_dlg.m_pVehicleView))
          view->DisplayCaptureTitle(0, 1, " 번호인식 설정영역 초기화...");
      }
      break;
    case ID_MENU_PTLC:
      if (m_dlg.m_pPtlcLink == nullptr) break;
      if (!m_pPtlcCtrlDlg) m_pPtlcCtrlDlg = CreatePtlcControlWindow(s, m_dlg.m_pPtlcLink, this);
      if (!m_pPtlcCtrlDlg) break;
      m_pPtlcCtrlDlg->ShowWindow(SW_SHOW);
      break;
    case ID_MENU_TRAFFIC:
      // Here the member is filled before Create runs, so a failure must reset it; otherwise the
      // next pick would skip the creation and show a window that was never made. The version
      // window follows the same pattern.
      if (!m_pTrafficInfoDlg) {
        m_pTrafficInfoDlg = std::make_unique<CTrafficInfoDlg>(s, m_dlg.m_pDtuControl, this);
        if (!m_pTrafficInfoDlg->Create(this)) {
          m_pTrafficInfoDlg.reset();
          break;
        }
      }
      m_pTrafficInfoDlg->ShowWindow(SW_SHOW);
      break;
    case ID_MENU_SIGNAL_SETTING: {
      if (speed) {
        AfxMessageBox(kSignalOnlyText, MB_OK | MB_ICONINFORMATION);
        break;
      }
      auto dlg = std::make_unique<CSignalSetDlg>(s, &m_loginConfirm, m_dlg.m_pFileManage, this);
      if (!dlg->Create(this)) break;
      dlg->ShowWindow(SW_SHOW);
      KeepNewWindow(std::move(dlg));
      break;
    }
    case ID_MENU_TRACKING_LOAD:
      if (speed) {
        AfxMessageBox(kSignalOnlyText, MB_OK | MB_ICONINFORMATION);
      } else if (m_dlg.m_pTrackView != nullptr) {
        ReloadTrackSetup();
        AfxMessageBox(kTrackingLoadedText, MB_OK | MB_ICONINFORMATION);
      }
      break;
    case ID_MENU_CLS:
      if (CWnd* w = ClsControlWindow()) w->ShowWindow(SW_SHOW);
      break;
    case ID_MENU_TRACKING_TOOL:
      if (speed) {
        AfxMessageBox(kSignalOnlyText, MB_OK | MB_ICONINFORMATION);
      } else {
        start_tool("Wendrix");
      }
      break;
    case ID_MENU_RADAR1:
      if (CRadarWindows* radars = m_dlg.RadarWindows()) radars->ShowRadar1();
      break;
    case ID_MENU_RADAR2:
      if (CRadarWindows* radars = m_dlg.RadarWindows(); radars && s->RADAR_NUMBER == 2) radars->ShowRadar2();
      break;
    case ID_MENU_EMU_MONITOR:
      if (auto* w = dynamic_cast<CWnd*>(m_dlg.m_pPowerEquip)) w->ShowWindow(SW_SHOW);
      break;
    case ID_MENU_DTU_MONITOR:
      if (CDtuInOutDlg* w = DtuInOutWindow()) w->ShowWindow(SW_SHOW);
      break;
    case ID_MENU_LANE_LOG:
      if (m_dlg.m_pLaneLogDlg != nullptr) m_dlg.m_pLaneLogDlg->ShowWindow(SW_SHOW);
      break;
    case ID_MENU_VERSION:
      if (!m_pVersionInfoDlg) {
        m_pVersionInfoDlg = std::make_unique<CVersionInfoDlg>(m_dlg.m_edition.data_folder, this);
        if (!m_pVersionInfoDlg->Create(this)) {
          m_pVersionInfoDlg.reset();
          break;
        }
      }
      m_pVersionInfoDlg->ShowWindow(SW_SHOW);
      break;
    default: platform::DebugTraceF("[MainCCU] menu command %d: not part of this station", id); break;
  }
}

// ---------------------------------------------------------------------------------------
// Button operations.

void CMainWindow::ShowDCamControl(int camera) {
  // The camera control window is found by its title and told by message which camera to show.
  // lparam carries whether the bus lane is active now, or 0 without a schedule. If the window is
  // not found, the click has no effect.
  HWND window = FindWindow(nullptr, "DCamControl");
  if (window != nullptr) ::SendMessage(window, 0x40C, static_cast<WPARAM>(camera),
                                   m_dlg.m_pBusLaneSchedule ? m_dlg.m_pBusLaneSchedule->m_bBusLaneActive.load() : 0);
}

void CMainWindow::DeletePassVehicleFile(int camera) {
  const CLocalInfoSet* s = m_dlg.m_pEnforceSet;
  // The delete keys act only while QMWB_TEST_MODE is set; in normal operation the key press
  // changes no files.
  if (s == nullptr || s->QMWB_TEST_MODE == 0) return;
  if (s->ENF_CAMERA_CNT == 1) camera = 0;
  if (m_dlg.m_pMakeViolationFile) m_dlg.m_pMakeViolationFile->MovePassVehicleFileToDelete(camera);
}

// Starts red-lamp tracking by hand as a test. It needs simulation mode and a station that is not a
// speed system, and the camera index must be 0 or 1; otherwise the click is ignored.
void CMainWindow::TestTrackingStart(int camera) {
  const CLocalInfoSet* s = m_dlg.m_pEnforceSet;
  if (s == nullptr || s->SINULATION_MODE != 1 || s->THIS_PROGRAM_KIND == 2 || camera < 0 || camera > 1) return;
  // nCamLoopChasun counts lanes from 1 and ENFORCE_MODE from 0: lane 1 reads entry 0, while an
  // unset lane 0 gives -1 and is rejected by the next line.
  const int lane = s->nCamLoopChasun[camera] - 1;
  if (lane < 0 || lane > 3) return;
  const int mode = settings::LoadShared(s->ENFORCE_MODE[lane]);
  // Tracking is started only for lanes in mode 3 or 5.
  if (mode != 3 && mode != 5) return;
  if (m_dlg.m_pDtuControl == nullptr) return;
  const int last = m_dlg.m_pPointGrey ? m_dlg.m_pPointGrey->nImageTriggerIndex[camera] : 0;
  const BYTE record[16] = {};
  // The trigger index is brought into 0 to 9. Since % keeps the sign of its left side, 10 is added
  // before the second %: 27 gives 7, and -3 gives 7 as well. The record passed along is all zeros,
  // as no real detector event stands behind the test.
  m_dlg.m_pDtuControl->CheckRedLampTrackingStart(camera, ((last % 10) + 10) % 10, record);
}

void CMainWindow::TestStopLineCapture() {
  if (m_dlg.m_pEnforceSet && m_dlg.m_pEnforceSet->SIGNAL_TRAFFIC_USED == 1) m_dlg.ArmStopLineCapture(1);
}

// ---------------------------------------------------------------------------------------

CStationWindows::CStationWindows() = default;

// Can be called ahead of the destructor, while the device objects still exist, to release windows
// that use them. A second call does no harm, because resetting an empty pointer does nothing.
void CStationWindows::DestroyDeviceWindows() {
  if (main) {
    main->m_pDtuCtrlDlg.reset();
    main->m_pDtuLaneSetDlg.reset();
  }
  dcam.reset();
}

// The explicit resets set the order here, whatever the order of the members in the class. The main
// window goes last because windows such as dtu_inout were created with it as their parent.
CStationWindows::~CStationWindows() {
  DestroyDeviceWindows();
  // The main view first stops being the drawing target; the main window last.
  view.reset();
  status.reset();
  lane_log.reset();
  dtu_inout.reset();
  vehicle_list.reset();
  logins.reset();
  main.reset();
}
