// Every end of the station: OnProgramExit and the close of the main window.
//
// The exit tells the watchdog, quiets the devices, kills the timers, ends the companion
// programs, switches the loops off, stops the start-up threads, writes the login state back
// and sends the watchdog its shutdown and restart requests; then it ends the main loop with
// the exit code 1. DoModal afterwards stops and joins every other thread of the station.
#include "app/tarvelo_dlg.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "settings/local_info_set.h"

void CTarveloDlg::OnClose() {
  nLoginAutoRest = 0;
  WriteMainLogF(1, "OnClose nLoginAutoRest %d", nLoginAutoRest);
  OnProgramExit();
}

void CTarveloDlg::OnProgramExit() {
  if (m_bExiting) return;  // an exit that runs already (its waits serve messages)
  m_bExiting = true;
  if (m_pStartProgressDlg) m_pStartProgressDlg->EndWait();
  CLocalInfoSet& s = *m_pEnforceSet;

  // 1. Normal end.
  HWND watchdog = FindWindow(nullptr, kWatchdogTitle);
  if (watchdog) SendMessage(watchdog, WM_WATCHDOG_REQUEST, 165, 5);
  WriteMainLog(1, "QUORREL RE_RUN_PROGRAM[정상종료]...\n");

  // 2. Capture board of a red-light system. The loops stay on through the exit progress, so
  // a red-lamp vehicle may still cross and start its track: the capture feeds the trackers
  // until the progress ends. A track still open then is given up, logged, when the station
  // shuts down.
  if (s.THIS_PROGRAM_KIND == 1 && s.SINULATION_MODE == 0) {
    m_pProgramExitDlg = std::make_unique<CProgramExitDlg>(&m_loop);
    m_pProgramExitDlg->RunExitProgress();
    m_pProgramExitDlg->m_hFinish.Wait(INFINITE);
    if (m_pClsLattice) {
      if (const int open = m_pTrackView ? m_pTrackView->OpenTracks() : 0; open > 0)
        WriteMainLogF(1, "[MainCCU] Exit: TRACKING open[%d], capture stopped", open);
      m_pClsLattice->StopCaptureThread();
      m_pClsLattice->OnClsExit();
    }
  }

  // 3 - 6. Devices.
  if (m_pPtlcControl) m_pPtlcControl->SendShutdownBurst();  // lights off, unit 1 100 ms later
  if (m_bSkipEmuExit == 0 && m_pEmuControl) m_pEmuControl->ControlEmuInitSetting(0);
  if (s.RADAR_KIND == 2 || s.RADAR_KIND == 3) {
    if (s.XQ_RADAR_PROTOCAL == 1) {
      if (m_pUtelRadarDlg) m_pUtelRadarDlg->Stop();
      if (s.RADAR_NUMBER == 2 && m_pUtelRadar2Dlg) m_pUtelRadar2Dlg->Stop();
    } else if (s.XQ_RADAR_PROTOCAL == 2) {
      if (m_pUtelRadarNewDlg) m_pUtelRadarNewDlg->Stop();
    }
  }
  if (s.AUTO_POWER_USE == 1 && m_pEmuControl && s.AUTO_POWER_PORT >= 1 && s.AUTO_POWER_PORT <= 4) {
    m_pEmuControl->ControlEmuEquipData(s.AUTO_POWER_PORT, 0);
    Sleep(3000);
    m_pEmuControl->ControlEmuEquipData(s.AUTO_POWER_PORT, 1);
  }

  // 7 - 9.
  WriteMainLog(1, "Program Terminate[Exit Button]...\n");
  PLWX3LogMessage(0x13, "0, Main Exit");
  for (uintptr_t id : {1, 3, 4, 5, 6, 7, 8, 21, 31, 41, 61, 71, 92, 93, 95, 96, 200, 201}) KillTimer(id);

  // 10 - 13.
  OnTerminateTcpComm();
  LoopDetectorAllOff();
  Sleep(20);
  StopInitThreads();
  Sleep(s.THIS_PROGRAM_KIND == 1 ? 150 : 50);
  if (m_pEmuControl) m_pEmuControl->StopThreads();
  if (m_pPtlcControl) m_pPtlcControl->StopThreads();

  // 14. Login state.
  if (s.OPERATION_MODE == 0 && s.LOGIN_USE == 1) {
    if (nLoginAutoRest == 0 || nLoginAutoRest == 1) s.SAVE_LOGIN_AUTO_RESET = nLoginAutoRest;
    WriteMainLogF(1, "nLogInAutoResetCheck %d nLoginAutoRest %d nAutoShutdown %d", s.SAVE_LOGIN_AUTO_RESET,
                  nLoginAutoRest, nAutoShutdown);
    s.SaveLoginAutoReset();
  }

  // 15 - 16. Shutdown and restart requests.
  if (nAutoShutdown == 1) {
    HWND again = FindWindow(nullptr, kWatchdogTitle);
    if (again) SendMessage(again, WM_WATCHDOG_REQUEST, 243, 0);
    platform::DebugTrace("OnProgramExit - SYSTEM_SHUTDOWN \n");
  }
  if (m_nRestartKind == 0 && watchdog) {
    SendMessage(watchdog, WM_WATCHDOG_REQUEST, 165, 8);
    platform::DebugTrace("Program restart 8");
  } else if (m_nRestartKind == 1) {
    if (watchdog) SendMessage(watchdog, WM_WATCHDOG_REQUEST, 165, 7);
    platform::DebugTrace("Program restart 7");
  }

  // 17.
  platform::DebugTrace("Program exit");
  m_nExitCode = 1;
  m_loop.Quit(1);
}
