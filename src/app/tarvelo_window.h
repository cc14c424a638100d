// The station's windows over the main dialog CTarveloDlg: the main window itself (menu
// bar, buttons, date/time display), the status window, the main view, the vehicle list,
// the lane log, the logins and the windows that menu commands open.
//
// CMainWindow is the window of the main dialog: the dialog object (CTarveloDlg) keeps the
// station's logic and its registered handle; this window draws the dialog's controls from
// its control model (m_controls), forwards the menu commands to the dialog's command
// handler and runs the button operations on the dialog's thread (the GUI thread).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/login_dlgs.h"
#include "ui/dialog.h"

class CDcamControlDlg;
class CDTUCtrlDlg;
class CDtuInOutDlg;
class CDtuLaneSetDlg;
class CEnforceStsDlg;
class CLaneLogDlg;
class CStationLogins;
class CTarveloDlg;
class CTimeDisplayWnd;
class CTrafficInfoDlg;
class CVehicleListDlg;
class CVehicleView;
class CVersionInfoDlg;

// Buttons of the main window beyond those of dialog_controls.h.
inline constexpr int IDC_DAY_MODE = 1003;
inline constexpr int IDC_NIGHT_MODE = 1096;
inline constexpr int IDC_DCAM_ONE = 1033;
inline constexpr int IDC_TEST_CAPTURE_ONE = 1010;

// Menu commands.
inline constexpr int ID_MENU_SIGNAL_SETTING = 32779;
inline constexpr int ID_MENU_TRACKING_TOOL = 32777;
inline constexpr int ID_MENU_TRACKING_LOAD = 32778;
inline constexpr int ID_MENU_EMU_MONITOR = 32773;
inline constexpr int ID_MENU_DTU_MONITOR = 32775;
inline constexpr int ID_MENU_DIGITAL_IMAGE = 32780;
inline constexpr int ID_MENU_PLATE_SETTING = 32781;
inline constexpr int ID_MENU_ADDITION = 32782;
inline constexpr int ID_MENU_PLATE_TOOL = 32785;
inline constexpr int ID_MENU_PLATE_RELOAD = 32787;
inline constexpr int ID_MENU_PTLC = 32790;
inline constexpr int ID_MENU_DTU = 32792;
inline constexpr int ID_MENU_CLS = 32793;
inline constexpr int ID_MENU_VERSION = 32794;
inline constexpr int ID_MENU_TRAFFIC = 32795;
inline constexpr int ID_MENU_RADAR1 = 32798;
inline constexpr int ID_MENU_PT_RELOAD = 32799;
inline constexpr int ID_MENU_PT_TOOL = 32800;
inline constexpr int ID_MENU_LANE_LOG = 32801;
inline constexpr int ID_MENU_RADAR2 = 32804;

inline constexpr const char* kSignalOnlyText = "  신호위반에서만 사용합니다 !!";
inline constexpr const char* kTrackingLoadedText = "  TRACKING 설정정보를 변경하였습니다 !!";

class CMainWindow : public CDialog {
 public:
  explicit CMainWindow(CTarveloDlg& dlg);
  ~CMainWindow() override;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  // Menu commands that the main dialog does not serve itself, and the button operations.
  void OnMenuCommand(int id);
  void ShowDCamControl(int camera);
  void DeletePassVehicleFile(int camera);
  void TestTrackingStart(int camera);
  void TestStopLineCapture();
  // Greys the commands whose windows or parts this station does not have.
  void UpdateMenuStates();
  // The DTU in/out monitor, made hidden when it is missing (null without one).
  CDtuInOutDlg* DtuInOutWindow();
  // The capture board's control window (red-light stations with the board; else null).
  CWnd* ClsControlWindow();
  // Reloads the trackers' set-up and gives each camera its tracking lane again.
  void ReloadTrackSetup();
  // The control of the dialog's model changed.
  void OnControlChanged(int id);

  // The windows the menu commands open (created on first use).
  std::unique_ptr<CTrafficInfoDlg> m_pTrafficInfoDlg;
  std::unique_ptr<CVersionInfoDlg> m_pVersionInfoDlg;
  std::unique_ptr<CDialog> m_pPtlcCtrlDlg;
  std::unique_ptr<CDTUCtrlDlg> m_pDtuCtrlDlg;
  std::unique_ptr<CDtuLaneSetDlg> m_pDtuLaneSetDlg;
  std::vector<std::unique_ptr<CDialog>> m_newWindows;  // the open ones of the "new" commands
  std::unique_ptr<CTimeDisplayWnd> m_pTimeDisplay;
  int m_nMenuHeight = 0;

 protected:
  BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
  void OnClose() override;
  // Keeps the window a "new" command made, after freeing those the operator closed.
  void KeepNewWindow(std::unique_ptr<CDialog> window);

 private:
  CTarveloDlg& m_dlg;

 public:
  // The operator login that the dialogs opened here run before a protected change.
  CLoginDlgConfirm m_loginConfirm;
};

// Everything the windows' part of the station owns; the main dialog keeps it until every
// thread that draws into the windows has stopped.
struct CStationWindows {
  CStationWindows();
  ~CStationWindows();
  std::unique_ptr<CMainWindow> main;
  std::unique_ptr<CStationLogins> logins;
  std::unique_ptr<CEnforceStsDlg> status;
  std::unique_ptr<CVehicleView> view;
  std::unique_ptr<CVehicleListDlg> vehicle_list;
  std::unique_ptr<CLaneLogDlg> lane_log;
  std::unique_ptr<CDtuInOutDlg> dtu_inout;
  // The camera control window ("DCamControl"); it owns the preset control, which uses the
  // pan-tilt-lens link.
  std::unique_ptr<CDcamControlDlg> dcam;
  // Closes the windows that act on the devices (camera control, DTU control, DTU lanes):
  // the shutdown calls it before the devices go.
  void DestroyDeviceWindows();
};
