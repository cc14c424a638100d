// The start-up steps that make the station's windows: the logins, the main window with
// its date/time display, and the modeless windows (status window, main view, vehicle list,
// lane log). A station without a screen (no GUI on the dialog's thread) makes none of
// them: the logins are then absent and the parts that draw skip their windows.
#include <memory>

#include "app/enforce_sts_dlg.h"
#include "app/field_ports.h"
#include "app/info_windows.h"
#include "app/lane_log_dlg.h"
#include "app/login_dlgs.h"
#include "app/tarvelo_window.h"
#include "app/tarvelo_dlg.h"
#include "app/vehicle_view.h"
#include "camera/dialogs/dcam_control_dlg.h"
#include "links/dtu/dtu_inout_dlg.h"
#include "platform/trace.h"
#include "services/time_display.h"
#include "settings/local_info_set.h"
#include "ui/gui.h"

namespace {

bool HaveScreen() { return ui::IsGuiThread() && ui::InitGui(); }

// The main dialog's calls into the camera control window.
class CDcamControlPort : public CCameraControlPort {
 public:
  explicit CDcamControlPort(CDcamControlDlg& dlg) : m_dlg(dlg) {
    if (CPresetCtrl* preset = dlg.PresetControl()) m_preset = std::make_unique<CPresetCtrlPort>(*preset);
  }
  void SetCurrentCamera(BYTE camera) override { m_dlg.SetCurrentCamera(camera); }
  void TargetLaneChange(int entry, char letter) override { m_dlg.TargetLaneChange(entry, letter); }
  void ShowDtuControlSetting(int camera) override { m_dlg.ShowDtuControlSetting(camera); }
  void ChangeEnforceSpeed(int kind) override { m_dlg.ChangeEnforceSpeed(kind); }
  CPresetPort* PresetControl() override { return m_preset.get(); }

 private:
  CDcamControlDlg& m_dlg;
  std::unique_ptr<CPresetCtrlPort> m_preset;
};

}  // namespace

void CTarveloDlg::CreateLoginDialog() {
  if (!HaveScreen()) {
    platform::DebugTrace("[MainCCU] no screen: the station runs without its windows");
    return;
  }
  m_windows = std::make_unique<CStationWindows>();
  // The main window exists from here on (hidden) so that the logins and the modeless
  // windows have their parent; it shows with the date/time display.
  m_windows->main = std::make_unique<CMainWindow>(*this);
  if (!m_windows->main->Create()) {
    platform::DebugTrace("[MainCCU] the main window could not be made");
    m_windows.reset();
    return;
  }
  m_windows->main->ShowWindow(SW_HIDE);
  m_windows->logins = std::make_unique<CStationLogins>(m_pEnforceSet, m_windows->main.get());
  m_pLogInDlg = m_windows->logins.get();
}

void CTarveloDlg::CreateLoginChangeWindow() {
  if (!m_windows || !m_windows->logins) return;
  m_windows->logins->CreateLoginChange();
  // After a reset of the local pair the program ends three seconds later.
  if (CLogInChangeDlg* change = m_windows->logins->LogInChangeDlg())
    change->m_fnExit = [this] { OnProgramExit(); };
}

void CTarveloDlg::CreateTimeDisplay() {
  if (!m_windows || !m_windows->main) return;
  CMainWindow& main = *m_windows->main;
  main.m_pTimeDisplay = std::make_unique<CTimeDisplayWnd>();
  const int top = main.m_nMenuHeight;
  main.m_pTimeDisplay->CreateEx(0, kTimeDisplayClass, kTimeDisplayClass, WS_CHILD | WS_VISIBLE,
                                RECT{570, top + 2, 940, top + 30}, &main, 0);
  main.ShowWindow(SW_SHOW);
  main.UpdateWindow();
}

void CTarveloDlg::CreateModelessWindows() {
  if (!m_windows || !m_windows->main) return;
  CMainWindow* main = m_windows->main.get();
  const int top = main->m_nMenuHeight;
  (void)top;
  // The DTU in/out monitor first: the DTU links and the decisions are given its lists.
  main->DtuInOutWindow();
  auto status = std::make_unique<CEnforceStsDlg>(m_pEnforceSet, main);
  if (status->Create(main)) {
    m_windows->status = std::move(status);
    m_pEnforceStsDlg = m_windows->status.get();
  }
  auto view = std::make_unique<CVehicleView>(m_pEnforceSet, main);
  if (view->Create(main)) {
    m_windows->view = std::move(view);
    m_pVehicleView = m_windows->view.get();
  }
  auto list = std::make_unique<CVehicleListDlg>(main);
  if (list->Create(main)) {
    list->ShowWindow(SW_HIDE);
    m_windows->vehicle_list = std::move(list);
  }
  auto log = std::make_unique<CLaneLogDlg>(main);
  if (log->Create(main)) {
    m_windows->lane_log = std::move(log);
    m_pLaneLogDlg = m_windows->lane_log.get();
  }
  // The lane log keeps the status window's lines: camera one above, the others below.
  if (m_windows->status && m_windows->lane_log) {
    CLaneLogDlg* lane_log = m_windows->lane_log.get();
    m_windows->status->SetLineLog(
        [lane_log](int camera, const char* line) { lane_log->PostLog(camera == 0 ? 0 : 1, line); });
  }
  main->UpdateMenuStates();
}

bool CTarveloDlg::CreateCameraControlWindow() {
  if (!m_windows || !m_windows->main) return false;
  CMainWindow* main = m_windows->main.get();
  auto dlg = std::make_unique<CDcamControlDlg>(m_pEnforceSet, m_pPointGrey, m_pPtlcLink, m_pDtuControl,
                                               &main->m_loginConfirm, main);
  if (!dlg->Create(main)) {
    platform::DebugTrace("[MainCCU] the camera control window could not be made");
    return false;
  }
  dlg->ShowWindow(SW_HIDE);
  m_windows->dcam = std::move(dlg);
  m_pDcamControlDlg = Keep(new CDcamControlPort(*m_windows->dcam));
  return true;
}

void CTarveloDlg::DestroyDeviceWindows() {
  m_pDcamControlDlg = nullptr;
  if (m_windows) m_windows->DestroyDeviceWindows();
}

void CTarveloDlg::DestroyStationWindows() {
  if (!m_windows) return;
  m_pDcamControlDlg = nullptr;
  if (m_pDtuInOutDlg == m_windows->dtu_inout.get()) m_pDtuInOutDlg = nullptr;
  m_pEnforceStsDlg = nullptr;
  m_pVehicleView = nullptr;
  m_pLaneLogDlg = nullptr;
  m_pLogInDlg = nullptr;
  m_windows.reset();
}
