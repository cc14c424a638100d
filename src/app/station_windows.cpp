// The start-up steps that make the station's windows: the logins, the main window with
// its date/time display, and the modeless windows (status window, main view, vehicle list,
// lane log). A station without a screen (no GUI on the dialog's thread) makes none of
// them: the logins are then absent and the parts that draw skip their windows.
#include <memory>

#include "app/enforce_sts_dlg.h"
#include "app/info_windows.h"
#include "app/lane_log_dlg.h"
#include "app/login_dlgs.h"
#include "app/tarvelo_window.h"
#include "app/tarvelo_dlg.h"
#include "app/vehicle_view.h"
#include "platform/trace.h"
#include "services/time_display.h"
#include "settings/local_info_set.h"
#include "ui/gui.h"

namespace {

bool HaveScreen() { return ui::IsGuiThread() && ui::InitGui(); }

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
  main->UpdateMenuStates();
}

void CTarveloDlg::DestroyStationWindows() {
  if (!m_windows) return;
  m_pEnforceStsDlg = nullptr;
  m_pVehicleView = nullptr;
  m_pLaneLogDlg = nullptr;
  m_pLogInDlg = nullptr;
  m_windows.reset();
}
