#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <string>
#include <vector>

#include "app/enforce_sts_dlg.h"
#include "app/main_ports.h"
#include "app/tarvelo_dlg.h"
#include "app/tarvelo_window.h"
#include "app/vehicle_view.h"
#include "camera/dialogs/dcam_control_dlg.h"
#include "evidence/make_violation_file.h"
#include "links/dtu/dtu_control.h"
#include "links/dtu/dtu_ctrl_dlg.h"
#include "links/dtu/dtu_inout_dlg.h"
#include "links/dtu/dtu_lane_set_dlg.h"
#include "services/file_manage.h"
#include "settings/shared_word.h"
#include "signal/cls_lattice.h"
#include "signal/signal_set_dlg.h"
#include "support/login_script.h"
#include "ui/menu.h"
#include "ui/message_box.h"
#include "windows_fixture.h"

namespace {

using windowstest::WindowStation;

// The main dialog over a loaded station, without its start-up, and its window.
struct MainStation {
  explicit MainStation(const char* variant) : ws(variant), dlg(platform::Edition2(), ui::GuiLoop()) {
    dlg.m_pEnforceSet = ws.settings.get();
    window = std::make_unique<CMainWindow>(dlg);
    EXPECT_TRUE(window->Create());
  }
  ~MainStation() { window.reset(); }
  WindowStation ws;
  CTarveloDlg dlg;
  std::unique_ptr<CMainWindow> window;
};

TEST(MainWindow, MenuBarGreysWhatTheStationLacks) {
  MainStation m("redlight");
  const std::vector<std::string> texts = ui::MenuBarTexts(m.window.get());
  const std::vector<std::string> expected = {"File",         "시스템 기본 설정", "시스템 제어 설정",
                                             "신호위반 설정", "환경 모니터링",    "통신 프로그램",
                                             "Ver.Info",     "V1.1.42 [2025. 04. 12]"};
  EXPECT_EQ(texts, expected);
  // Windows of parts this station does not have (here: no DTU links, no radar) are
  // greyed; the others are not.
  EXPECT_EQ(ui::MenuCommandState(m.window.get(), ID_MENU_DTU), 0);
  EXPECT_EQ(ui::MenuCommandState(m.window.get(), ID_MENU_LANE_SETTING), 0);
  EXPECT_EQ(ui::MenuCommandState(m.window.get(), ID_MENU_DIGITAL_IMAGE), 1);
  EXPECT_EQ(ui::MenuCommandState(m.window.get(), ID_MENU_RADAR1), 0);
  EXPECT_EQ(ui::MenuCommandState(m.window.get(), ID_MENU_TRAFFIC), 1);
  EXPECT_EQ(ui::MenuCommandState(m.window.get(), ID_MENU_ADDITION), 1);
  EXPECT_EQ(ui::MenuCommandState(m.window.get(), ID_MENU_EXIT), 1);

  // The title that other programs find stays the dialog's.
  EXPECT_EQ(FindWindow(nullptr, platform::Edition2().window_title), m.dlg.m_hWnd);

  // The traffic window is made on first use and then only shown again.
  ASSERT_TRUE(ui::TriggerMenuCommand(m.window.get(), ID_MENU_TRAFFIC));
  ASSERT_TRUE(ui::PumpUntil([&] { return m.window->m_pTrafficInfoDlg != nullptr; }));
  CDialog* traffic = reinterpret_cast<CDialog*>(m.window->m_pTrafficInfoDlg.get());
  EXPECT_TRUE(ui::WidgetOf(traffic) != nullptr);
  ASSERT_TRUE(ui::TriggerMenuCommand(m.window.get(), ID_MENU_TRAFFIC));
  ui::PumpUntil([] { return false; }, 50);
  EXPECT_EQ(reinterpret_cast<CDialog*>(m.window->m_pTrafficInfoDlg.get()), traffic);
}

TEST(MainWindow, SpeedSystemAnswersTheSignalCommandsWithItsMessage) {
  MainStation m("speed");
  ui::MessageBoxRecorder boxes;
  EXPECT_EQ(ui::MenuCommandState(m.window.get(), ID_MENU_CLS), 0);
  for (int id : {ID_MENU_SIGNAL_SETTING, ID_MENU_TRACKING_TOOL, ID_MENU_TRACKING_LOAD})
    ASSERT_TRUE(ui::TriggerMenuCommand(m.window.get(), id)) << id;
  ASSERT_TRUE(ui::PumpUntil([&] { return boxes.boxes().size() == 3; }));
  for (const ui::RecordedBox& box : boxes.boxes()) EXPECT_EQ(box.text, kSignalOnlyText);
}

TEST(MainWindow, ButtonsAndKeys) {
  MainStation m("speed");
  // Escape never closes the main window.
  MSG escape{m.window->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0};
  EXPECT_TRUE(m.window->PreTranslateMessage(&escape));

  // "A" twice restores saving and its label.
  m.dlg.m_bFileSave = 1;
  m.dlg.m_controls.SetText(IDC_FILE_SAVE, "A");
  m.window->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FILE_SAVE, BN_CLICKED), 0);
  EXPECT_EQ(m.dlg.m_bFileSave, 0);
  EXPECT_EQ(m.window->GetDlgItemText(IDC_FILE_SAVE), "M");
  m.window->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FILE_SAVE, BN_CLICKED), 0);
  EXPECT_EQ(m.dlg.m_bFileSave, 1);
  EXPECT_EQ(m.window->GetDlgItemText(IDC_FILE_SAVE), "A");

  // The lane-mode button shows the label of its mode's picture.
  m.dlg.m_controls.SetBitmap(IDC_LANE_MODE, 136);
  EXPECT_EQ(m.window->GetDlgItemText(IDC_LANE_MODE), "속도위반");
}

// The operator login as the main dialog's port: a fixed result for every run.
struct FixedLogin : CLoginPort {
  int result = IDCANCEL;
  int runs = 0;
  int RunLogin() override {
    ++runs;
    return result;
  }
  bool RunLocalLogin() override { return true; }
  void ShowLoginChange() override {}
};

// The main window as the start-up makes it (in the station's windows), over a DTU object
// without ports.
struct DeviceStation {
  explicit DeviceStation(const char* variant)
      : ws(variant), dlg(platform::Edition2(), ui::GuiLoop()) {
    ws.settings->SINULATION_MODE = 1;
    files = std::make_unique<CFileManage>(ws.settings.get(), 0, 0);
    dtu = std::make_unique<CDtuControl>(ws.settings.get(), nullptr, nullptr, nullptr, files.get(), nullptr, nullptr);
    dlg.m_pEnforceSet = ws.settings.get();
    dlg.m_pFileManage = files.get();
    dlg.m_pDtuControl = dtu.get();
    dlg.m_pLogInDlg = &login;
    dlg.m_windows = std::make_unique<CStationWindows>();
    dlg.m_windows->main = std::make_unique<CMainWindow>(dlg);
    main = dlg.m_windows->main.get();
    EXPECT_TRUE(main->Create());
  }
  // The station's own shutdown: kept parts first, then the device windows and the others.
  ~DeviceStation() { dlg.ShutdownStation(); }
  // Runs a menu command through the menu bar and waits until it has been handled.
  void Command(int id) {
    ASSERT_TRUE(ui::TriggerMenuCommand(main, id)) << id;
    ui::PumpUntil([] { return false; }, 20);
  }
  WindowStation ws;
  std::unique_ptr<CFileManage> files;
  std::unique_ptr<CDtuControl> dtu;
  FixedLogin login;
  CTarveloDlg dlg;
  CMainWindow* main = nullptr;
};

TEST(MainWindow, DeviceCommandsOpenTheirWindowsOnce) {
  DeviceStation d("redlight");
  d.main->UpdateMenuStates();
  for (int id : {ID_MENU_DIGITAL_IMAGE, ID_MENU_PLATE_SETTING, ID_MENU_DTU, ID_MENU_LANE_SETTING, ID_MENU_DTU_MONITOR})
    EXPECT_EQ(ui::MenuCommandState(d.main, id), 1) << id;
  // No capture board object here: the CLS command is greyed; the signal settings are not.
  EXPECT_EQ(ui::MenuCommandState(d.main, ID_MENU_CLS), 0);
  EXPECT_EQ(ui::MenuCommandState(d.main, ID_MENU_SIGNAL_SETTING), 1);

  // Created once, then only shown again.
  d.Command(ID_MENU_DTU);
  ASSERT_TRUE(d.main->m_pDtuCtrlDlg);
  CDTUCtrlDlg* dtu_window = d.main->m_pDtuCtrlDlg.get();
  EXPECT_TRUE(dtu_window->IsWindowVisible());
  dtu_window->ShowWindow(SW_HIDE);
  d.Command(ID_MENU_DTU);
  EXPECT_EQ(d.main->m_pDtuCtrlDlg.get(), dtu_window);
  EXPECT_TRUE(dtu_window->IsWindowVisible());

  d.Command(ID_MENU_LANE_SETTING);
  ASSERT_TRUE(d.main->m_pDtuLaneSetDlg);
  CDtuLaneSetDlg* lanes = d.main->m_pDtuLaneSetDlg.get();
  d.Command(ID_MENU_LANE_SETTING);
  EXPECT_EQ(d.main->m_pDtuLaneSetDlg.get(), lanes);
  EXPECT_TRUE(lanes->IsWindowVisible());

  // The in/out monitor is made hidden when missing and becomes the DTU links' list.
  d.Command(ID_MENU_DTU_MONITOR);
  CDtuInOutDlg* inout = d.dlg.m_windows->dtu_inout.get();
  ASSERT_NE(inout, nullptr);
  EXPECT_EQ(d.dlg.m_pDtuInOutDlg, static_cast<CDtuInOutList*>(inout));
  EXPECT_TRUE(inout->IsWindowVisible());
  d.Command(ID_MENU_DTU_MONITOR);
  EXPECT_EQ(d.dlg.m_windows->dtu_inout.get(), inout);

  // Digital image and plate region settings are new windows on every use.
  const size_t before = d.main->m_newWindows.size();
  d.Command(ID_MENU_DIGITAL_IMAGE);
  d.Command(ID_MENU_DIGITAL_IMAGE);
  d.Command(ID_MENU_PLATE_SETTING);
  d.Command(ID_MENU_SIGNAL_SETTING);
  ASSERT_EQ(d.main->m_newWindows.size(), before + 4);
  EXPECT_NE(dynamic_cast<CSignalSetDlg*>(d.main->m_newWindows.back().get()), nullptr);
  for (size_t i = before; i < d.main->m_newWindows.size(); ++i)
    EXPECT_TRUE(d.main->m_newWindows[i]->IsWindowVisible());

  // The camera control window is made hidden at start; "DCam #2" shows it for camera two.
  ASSERT_TRUE(d.dlg.CreateCameraControlWindow());
  ASSERT_NE(d.dlg.m_pDcamControlDlg, nullptr);
  CDcamControlDlg* dcam = d.dlg.m_windows->dcam.get();
  EXPECT_EQ(FindWindow(nullptr, kDcamControlTitle), dcam->m_hWnd);
  EXPECT_FALSE(dcam->IsWindowVisible());
  d.main->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DCAM_TWO, BN_CLICKED), 0);
  EXPECT_TRUE(dcam->IsWindowVisible());
  EXPECT_EQ(dcam->Camera(), 1);
  d.dlg.m_pDcamControlDlg->SetCurrentCamera(0);
  EXPECT_EQ(dcam->Camera(), 0);
}

// A day of operator use: each "new" window the operator closed is freed at the next use of
// a "new" command, with its window; the windows still open stay.
TEST(MainWindow, NewWindowsTheOperatorClosedAreFreedAtTheNextOpening) {
  DeviceStation d("redlight");
  d.Command(ID_MENU_PLATE_SETTING);
  ASSERT_EQ(d.main->m_newWindows.size(), 1u);
  CDialog* kept_open = d.main->m_newWindows[0].get();
  const HWND kept_handle = kept_open->m_hWnd;
  for (int i = 0; i < 30; ++i) {
    d.Command(ID_MENU_DIGITAL_IMAGE);
    ASSERT_EQ(d.main->m_newWindows.size(), 2u) << "use " << i;
    CDialog* opened = d.main->m_newWindows.back().get();
    EXPECT_TRUE(opened->IsWindowVisible());
    opened->SendMessage(WM_CLOSE, 0, 0);  // the operator closes it
    ui::PumpUntil([&] { return !opened->IsWindowVisible(); }, 2000);
    ASSERT_FALSE(opened->IsWindowVisible());
  }
  EXPECT_EQ(d.main->m_newWindows[0].get(), kept_open);
  EXPECT_EQ(kept_open->m_hWnd, kept_handle);
  EXPECT_TRUE(kept_open->IsWindowVisible());
}

TEST(MainWindow, DeviceWindowsChangeNothingWithoutASuccessfulLogin) {
  DeviceStation d("redlight");
  CLocalInfoSet& s = *d.ws.settings;
  s.OPERATION_MODE = 0;
  s.LOGIN_USE = 1;
  // The confirmation over the login port: only IDOK lets a change through; no port
  // refuses.
  for (int result : {IDCANCEL, IDABORT, 0, -1}) {
    d.login.result = result;
    EXPECT_FALSE(d.main->m_loginConfirm.LoginSucceeded()) << result;
  }
  d.login.result = IDOK;
  EXPECT_TRUE(d.main->m_loginConfirm.LoginSucceeded());
  d.dlg.m_pLogInDlg = nullptr;
  EXPECT_FALSE(d.main->m_loginConfirm.LoginSucceeded());
  d.dlg.m_pLogInDlg = &d.login;

  // The DTU control window opened from the menu runs the station's login before Save.
  d.Command(ID_MENU_DTU);
  ASSERT_TRUE(d.main->m_pDtuCtrlDlg);
  // A loop distance the window accepts (the fixture's 500 is out of its range).
  if (auto* e = dynamic_cast<QLineEdit*>(ui::WidgetOf(d.main->m_pDtuCtrlDlg->GetDlgItem(IDC_DTU_LOOP_DISTANCE))))
    e->setText("55");
  else if (auto* c = dynamic_cast<QComboBox*>(ui::WidgetOf(d.main->m_pDtuCtrlDlg->GetDlgItem(IDC_DTU_LOOP_DISTANCE))))
    c->setEditText("55");
  const std::string data = d.ws.station.root.Path("d/M3QT2/Data");
  const auto files = tvtest::SnapshotFiles(data);
  const int car_limit = s.CAR_SPEED_LIMIT;
  d.login.result = IDCANCEL;
  d.login.runs = 0;
  {
    ui::MessageBoxRecorder ok([](const ui::RecordedBox&) { return IDOK; });
    d.main->m_pDtuCtrlDlg->OnSave();
  }
  EXPECT_EQ(d.login.runs, 1);
  EXPECT_EQ(s.CAR_SPEED_LIMIT, car_limit);
  EXPECT_TRUE(tvtest::SnapshotFiles(data) == files);

  d.login.result = IDOK;
  {
    ui::MessageBoxRecorder ok([](const ui::RecordedBox&) { return IDOK; });
    d.main->m_pDtuCtrlDlg->OnSave();
  }
  EXPECT_EQ(d.login.runs, 2);
  EXPECT_FALSE(tvtest::SnapshotFiles(data) == files);
}


// The tracking view as the main window sees it: what the tracking load asks of it.
struct RecordingTrackView : CTrackViewPort {
  HWND Window() override { return nullptr; }
  void SetMainWindow(HWND) override {}
  void LoadTrackSetup() override { calls.push_back("load"); }
  void SetTrackingLane(int camera, int loop_lane, int target_lane) override {
    calls.push_back("lane " + std::to_string(camera) + " " + std::to_string(loop_lane) + " " +
                    std::to_string(target_lane));
  }
  std::vector<std::string> calls;
};

// A red-light station's start-up steps over the window fixture: the capture board with its
// control window, the tracking view and the signal-violation objects on the station's
// main view and status window.
TEST(MainWindow, RedLightStationShowsTheBoardWindowReloadsTrackingAndDrawsSignalLines) {
  DeviceStation d("redlight");
  CLocalInfoSet& s = *d.ws.settings;
  ASSERT_EQ(s.THIS_PROGRAM_KIND, 1);
  ASSERT_EQ(s.ANALOG_CHIP_START_KIND, 2);
  d.ws.blocks.CreateLocalStatusInfo();
  d.ws.blocks.CreateDtuStatusInfo(2);
  d.ws.blocks.CreateVolQueueInfo(QueueCountForCameras(s.ENF_CAMERA_CNT));
  d.ws.blocks.CreateTrackVolTimeInfo(s.ENF_CAMERA_CNT);
  // Before the board exists the CLS command is greyed.
  d.main->UpdateMenuStates();
  EXPECT_EQ(ui::MenuCommandState(d.main, ID_MENU_CLS), 0);
  EXPECT_EQ(ui::MenuCommandState(d.main, ID_MENU_TRACKING_LOAD), 0);

  d.dlg.CreateModelessWindows();
  d.dlg.CreateTrackingInput();
  d.dlg.CreateRedLightObjects();
  ASSERT_NE(d.dlg.m_pClsLattice, nullptr);
  ASSERT_NE(d.dlg.m_pTrackView, nullptr);
  ASSERT_NE(d.dlg.m_pSignalViolation[0], nullptr);
  ASSERT_NE(d.dlg.m_pSignalViolation[1], nullptr);
  d.main->UpdateMenuStates();
  EXPECT_EQ(ui::MenuCommandState(d.main, ID_MENU_CLS), 1);
  EXPECT_EQ(ui::MenuCommandState(d.main, ID_MENU_TRACKING_LOAD), 1);

  // The board's window is made hidden at start; the command shows it, "Close" hides it,
  // and the next command shows the same window again.
  CWnd* cls = d.main->ClsControlWindow();
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(FindWindow(nullptr, "CLS Control"), cls->m_hWnd);
  EXPECT_FALSE(cls->IsWindowVisible());
  d.Command(ID_MENU_CLS);
  EXPECT_TRUE(cls->IsWindowVisible());
  cls->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CLS_CLOSE, BN_CLICKED), 0);
  EXPECT_FALSE(cls->IsWindowVisible());
  d.Command(ID_MENU_CLS);
  EXPECT_EQ(d.main->ClsControlWindow(), cls);
  EXPECT_TRUE(cls->IsWindowVisible());

  // The tracking load reloads the real view's set-up and says so.
  {
    ui::MessageBoxRecorder boxes;
    d.Command(ID_MENU_TRACKING_LOAD);
    ASSERT_TRUE(ui::PumpUntil([&] { return boxes.boxes().size() == 1; }));
    EXPECT_EQ(boxes.boxes()[0].text, kTrackingLoadedText);
  }
  // It loads first, then gives every camera its loop lane and target lane.
  CTrackViewPort* view = d.dlg.m_pTrackView;
  RecordingTrackView recording;
  d.dlg.m_pTrackView = &recording;
  // The tracking view's status thread reads the loop lanes meanwhile.
  settings::StoreShared(s.nCamLoopChasun[0], 1);
  settings::StoreShared(s.nCamTargetLane[0], 2);
  settings::StoreShared(s.nCamLoopChasun[1], 2);
  settings::StoreShared(s.nCamTargetLane[1], 3);
  {
    ui::MessageBoxRecorder boxes;
    d.Command(ID_MENU_TRACKING_LOAD);
    ASSERT_TRUE(ui::PumpUntil([&] { return boxes.boxes().size() == 1; }));
  }
  EXPECT_EQ(recording.calls, (std::vector<std::string>{"load", "lane 0 1 2", "lane 1 2 3"}));
  d.dlg.m_pTrackView = view;

  // The signal-violation objects write the status window's lines and the main view.
  CEnforceStsDlg* status = d.dlg.m_windows->status.get();
  CVehicleView* main_view = d.dlg.m_windows->view.get();
  ASSERT_NE(status, nullptr);
  ASSERT_NE(main_view, nullptr);
  d.dlg.m_pSignalViolation[0]->CheckSignalLampKind(0, 0);
  EXPECT_EQ(status->GetDlgItemText(IDC_STS_MESSAGE_ONE), "신호 제어기 이상 !!");
  d.dlg.m_pSignalViolation[1]->CheckSignalLampKind(1, 0);
  EXPECT_EQ(status->GetDlgItemText(IDC_STS_MESSAGE_TWO), "신호 제어기 이상 !!");
  // Four "all lamps off" reports: the signal line (two cameras: row 500) shows it.
  main_view->ClearView();
  const QImage before = ui::BackBufferCopy(main_view);
  for (int i = 0; i < 4; ++i) d.dlg.m_pSignalViolation[0]->SignalLampCycleCheck(0, 0, 'u', 0, 0);
  const QImage after = ui::BackBufferCopy(main_view);
  EXPECT_NE(before.copy(3, 500, 270, 20), after.copy(3, 500, 270, 20));
}

// The evidence file maker of a station with a screen shows its texts on the status window
// and the main view (the file counts, the message and signal lines, the first and last
// vehicle of test operation).
TEST(MainWindow, EvidenceMakerShowsOnTheStatusWindowAndTheMainView) {
  DeviceStation d("redlight");
  CLocalInfoSet& s = *d.ws.settings;
  d.ws.blocks.CreateLocalStatusInfo();
  d.ws.blocks.CreateVolQueueInfo(QueueCountForCameras(s.ENF_CAMERA_CNT));
  d.ws.blocks.CreateTrackVolTimeInfo(s.ENF_CAMERA_CNT);
  d.dlg.CreateModelessWindows();
  d.dlg.CreateEvidenceMaker();
  CMakeViolationFile* maker = d.dlg.m_pMakerObject;
  ASSERT_NE(maker, nullptr);
  CEnforceStsDlg* status = d.dlg.m_windows->status.get();
  CVehicleView* main_view = d.dlg.m_windows->view.get();
  ASSERT_NE(status, nullptr);
  ASSERT_NE(main_view, nullptr);

  // Lane 2, straight-on lane, red signal, straight on, signal violation.
  maker->ShowSignalViolationText(0, 23531);
  EXPECT_EQ(status->GetDlgItemText(IDC_STS_SIGNAL_ONE), "신호위반 (적색신호시 2차로[직진 차로]에서 직진)");
  // A new counting period of test operation clears the first and last vehicle lines.
  s.OPERATION_MODE = 1;
  main_view->ClearView();
  const QImage before = ui::BackBufferCopy(main_view);
  maker->InitLaneVehicleInfo();
  const QImage after = ui::BackBufferCopy(main_view);
  EXPECT_NE(before.copy(353, 368, 170, 30), after.copy(353, 368, 170, 30));
  s.OPERATION_MODE = 0;
}

}  // namespace
