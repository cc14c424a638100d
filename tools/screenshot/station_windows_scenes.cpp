/*
 * Builds the windows that the screenshot tool pictures and fills them with fixed sample data. Each
 * scene is split in two: a Make function returns a window that the caller still has to create and
 * show, and a Fill function then puts texts and pictures into it. The main window's two halves
 * share g_main, so MakeMainWindow must run before FillMainWindow, which also fills its status
 * window through FillStatusWindow.
 */
#include "station_windows_scenes.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/enforce_sts_dlg.h"
#include "app/lane_log_dlg.h"
#include "app/login_dlgs.h"
#include "app/tarvelo_dlg.h"
#include "app/tarvelo_window.h"
#include "app/vehicle_view.h"
#include "frame_render.h"
#include "platform/edition.h"
#include "services/time_display.h"
#include "settings/local_info_set.h"
#include "ui/gui.h"

namespace screenshot {

namespace {

// What the main window's scene keeps alive until the program ends.
struct MainScene {
  std::unique_ptr<CTarveloDlg> dlg;
  CCreateMMF blocks;
  std::unique_ptr<CEnforceStsDlg> status;
  std::unique_ptr<CVehicleView> view;
};
// Null until MakeMainWindow runs; FillMainWindow uses it without a check.
MainScene* g_main = nullptr;

// A simulated frame of camera k and its plate reading, drawn as the decision would.
void ShowCamera(CVehicleView& view, int camera, uint64_t seed) {
  plategen::FrameOptions options;
  options.width = 1024;
  options.height = 960;
  options.night_chance = 0;
  options.plate_scale = 1.6;
  plategen::Frame frame = plategen::RenderFrame(seed, options);
  // Camera 0 goes through the One calls and any other value through the Two calls with channel 1,
  // so the camera has to be 0 or 1.
  if (camera == 0) {
    view.CaptureImageDisplayOne(0, frame.pixels.data(), options.width, options.height);
  } else {
    view.CaptureImageDisplayTwo(1, frame.pixels.data(), options.width, options.height);
  }
  // The plate box in the frame's pixels: the view scales it to the picture it shows.
  const plate::PixelRect& box = frame.truth.plate_box;
  // The drawn rectangle is 4 pixels wider on each side than the true box: x from 400 to 520 is
  // drawn from 396 to 524. The sizes given in the plate result below stay unwidened.
  view.DrawFirstPlateRectOneGreen(camera, box.x0 - 4, box.y0 - 4, box.x1 + 4, box.y1 + 4);
  ViewPlateResult plate;
  std::snprintf(plate.text, sizeof(plate.text), "%s", frame.truth.text_cp949.c_str());
  plate.kind = frame.truth.kind;
  plate.box_width = box.x1 - box.x0;
  plate.box_height = box.y1 - box.y0;
  view.DisplayPlateNumberOne(camera, plate, 1, 'V', 87);
  view.DisplayCaptureTitle(camera, 3, camera == 0 ? "카메라 1" : "카메라 2");
  DtuInfo record{};
  record.cSpeed = static_cast<BYTE>(camera == 0 ? 87 : 64);
  record.Year = 2025;
  record.cMonth = 4;
  record.cDay = 12;
  record.cHour = 14;
  record.cMinute = 3;
  // Gives 21 for camera 0 and 22 for camera 1, the same seconds that FillStatusWindow shows for
  // its two lanes.
  record.cSecond = static_cast<BYTE>(21 + camera);
  if (camera == 0) {
    view.DisplayPassVehicleInfo(0, record);
  } else {
    view.DisplayPassVehicleInfoTwo(1, record);
  }
  view.Counters(camera).nCaptureCount = 120;
  view.Counters(camera).nPlateCount = 117;
  view.Counters(camera).nPendingCount = 112;
  view.DisplayCaptureRateStatus(camera, 1024, 960, 1);
}

}  // namespace

std::unique_ptr<CDialog> MakeMainWindow(CLocalInfoSet* settings) {
  g_main = new MainScene();  // lives until the program ends
  g_main->dlg = std::make_unique<CTarveloDlg>(platform::Edition2(), ui::GuiLoop());
  // The settings stay owned by the caller. FillMainWindow reads them back from here, because it is
  // handed nothing but the window.
  g_main->dlg->m_pEnforceSet = settings;
  g_main->dlg->m_controls.AppendMenuItem(ID_MENU_LOCAL_ADDRESS, settings->LOCAL_ADDRESS);
  g_main->blocks.CreateLocalTrafficInfo();
  g_main->blocks.CreateTrackShareInfo(settings->ENF_CAMERA_CNT);
  g_main->blocks.CreateIrisControlInfo(settings->ENF_CAMERA_CNT);
  g_main->blocks.CreateTrafficSendInfo();
  // The caller owns the window, while the object it is built on stays in g_main.
  return std::make_unique<CMainWindow>(*g_main->dlg);
}

void FillMainWindow(CDialog* dialog) {
  auto* main = static_cast<CMainWindow*>(dialog);
  CLocalInfoSet* s = g_main->dlg->m_pEnforceSet;
  // Kept in g_main, because the picture is taken after this function has returned and the child
  // windows must still exist then.
  g_main->status = std::make_unique<CEnforceStsDlg>(s, main);
  g_main->status->Create(main);
  g_main->view = std::make_unique<CVehicleView>(s, main);
  g_main->view->Create(main);
  FillStatusWindow(g_main->status.get());
  ShowCamera(*g_main->view, 0, 11);
  ShowCamera(*g_main->view, 1, 23);
  // Static for the same reason: a local object would be gone before the picture is taken.
  static CTimeDisplayWnd time_display;
  const int top = main->m_nMenuHeight;
  time_display.CreateEx(0, kTimeDisplayClass, kTimeDisplayClass, WS_CHILD | WS_VISIBLE, RECT{570, top + 2, 940, top + 30},
                        main, 0);
  time_display.SendMessage(WM_TIMER, 0, 0);  // the first second's text at once
  g_main->dlg->m_controls.SetBitmap(IDC_LANE_MODE, 139);
  g_main->dlg->m_controls.SetText(IDC_FILE_SAVE, "A");
  main->UpdateMenuStates();
}

std::unique_ptr<CDialog> MakeStatusWindow(CLocalInfoSet* settings) {
  // Static so that the blocks outlast this call; the window made below is created and filled
  // later.
  static CCreateMMF blocks;
  blocks.CreateLocalTrafficInfo();
  blocks.CreateTrackShareInfo(settings->ENF_CAMERA_CNT);
  return std::make_unique<CEnforceStsDlg>(settings);
}

void FillStatusWindow(CDialog* dialog) {
  // The cast is unchecked, so the dialog must be one that is really a CEnforceStsDlg, from
  // MakeStatusWindow or FillMainWindow.
  auto* sts = static_cast<CEnforceStsDlg*>(dialog);
  sts->SetLaneText(0, "2 차로 [속도]");
  sts->SetMessageText(0, "12가3456 속도위반 87 km/h");
  sts->SetTimeTextOne("2025/04/12 14:03:21");
  sts->SetSignalText(0, "적색 신호 [R]");
  sts->SetLaneText(1, "3 차로 [신호]");
  sts->SetMessageText(1, "34나5678 신호위반");
  sts->SetTimeTextTwo("2025/04/12 14:03:22");
  sts->SetQueueIndex(0, 0x141);
  sts->SetViolationCount(12, 7);
  sts->AddSpeedStatistics(0, 57);
  sts->AddSpeedStatistics(0, 60);
}

// Takes settings it does not use, so that it fits the one signature that the tool's dialog table
// calls.
std::unique_ptr<CDialog> MakeLaneLog(CLocalInfoSet*) { return std::make_unique<CLaneLogDlg>(); }

void FillLaneLog(CDialog* dialog) {
  auto* log = static_cast<CLaneLogDlg*>(dialog);
  log->AddLog(0, "[1차로] 14:03:19 통과 64 km/h");
  log->AddLog(0, "[2차로] 14:03:21 12가3456 속도위반 87 km/h");
  log->AddLog(1, "[3차로] 14:03:22 34나5678 신호위반");
  dialog->SetWindowText("MSG 모니터링");
}

std::unique_ptr<CDialog> MakeOperatorLogin(CLocalInfoSet* settings) {
  return std::make_unique<CCLogInDlg>(settings);
}

// The fields are set first and the OK handler is then called directly, so no click has to be
// simulated.
void FillOperatorLogin(CDialog* dialog) {
  dialog->SetDlgItemText(IDC_LOGIN_ID, "operator");
  dialog->SetDlgItemText(IDC_LOGIN_PW, "secret");
  dialog->SetDlgItemText(IDC_LOGIN_NOTE, "정기 점검");
  static_cast<CCLogInDlg*>(dialog)->OnOK();  // no such ID: the failure text
}

// The dialog table pairs this window with no fill step, so it is pictured as it comes up.
std::unique_ptr<CDialog> MakeLocalLogin(CLocalInfoSet* settings) {
  return std::make_unique<CSecurityDlg>(settings, nullptr);
}

std::unique_ptr<CDialog> MakeLoginChange(CLocalInfoSet* settings) {
  return std::make_unique<CLogInChangeDlg>(settings);
}

// Runs the insert handler without entering anything first.
void FillLoginChange(CDialog* dialog) {
  static_cast<CLogInChangeDlg*>(dialog)->OnInsert();  // a pair exists: the message
}

}  // namespace screenshot
