// Companion programs, the watchdog, the process lookup and the start progress dialog.
//
// The companions (Kestrav, Pellund, Morvik, Nalbeth) and the watchdog Quorrel are programs
// of the station's Bin folder; on Linux a program is the file without the ".exe". They are
// found by their window titles; only processes of the station's user that run from the Bin
// folder are ever ended.
#include <algorithm>
#include <cstdio>

#include "app/tarvelo_dlg.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/trace.h"
#include "services/icmp_ping.h"
#include "settings/local_info_set.h"

namespace {

// A companion that cannot be started is logged at most every ten minutes.
constexpr DWORD kStartFailLogIntervalMs = 10 * 60 * 1000;

}  // namespace

// ---------------------------------------------------------------------------------------
// Process lookup.

int CTarveloDlg::FindProcessIdByName(const char* exe_name) {
  // Until the Bin path is known, the folder comes from the edition's setting, put on the current
  // drive, so the lookup stays confined to a folder either way.
  const std::string folder =
      m_szBinPath.empty() ? platform::WithDrive(m_edition.bin_folder, platform::CurrentDriveLetter()) : m_szBinPath;
  const std::vector<pid_t> found = platform::FindProcessesByNameIn(exe_name, folder);
  // 0 stands for "not running", so callers must test for it before they end anything. With several
  // matches only the first one is returned.
  return found.empty() ? 0 : static_cast<int>(found.front());
}

int CTarveloDlg::TerminateProcessById(int pid) { return platform::TerminateProcessById(pid) ? 1 : 0; }

// ---------------------------------------------------------------------------------------
// Companions.

void CTarveloDlg::LogStartFailure(int which, const char* path) {
  // Every failure is counted, but only the first, or one that comes ten minutes after the last
  // logged line, is written. The unsigned difference also holds when the tick counter wraps: from
  // 0xFFFFF000 to 0x1000 it gives 0x2000, which is 8192 ms.
  const DWORD now = GetTickCount();
  ++m_nStartFailures[which];
  if (m_nStartFailures[which] == 1 || now - m_dwStartFailLogTick[which] >= kStartFailLogIntervalMs) {
    m_dwStartFailLogTick[which] = now;
    WriteMainLogF(1, "[MainCCU] %s 실행 실패 (%d회)", path, m_nStartFailures[which]);
  }
}

void CTarveloDlg::OnCreateTcpComm() {
  // The position in this table is also the slot in m_nStartFailures and m_dwStartFailLogTick, so a
  // reordering moves the failure counts to other programs.
  struct Companion {
    const char* name;
    HWND* handle;
  } companions[] = {{kPellundWindowTitle, &m_hPellundWnd}, {kMorvikTitle, &m_hMorvikWnd},
                    {kKestravTitle, &m_hKestravWnd}};
  for (int i = 0; i < 3; ++i) {
    Companion& c = companions[i];
    *c.handle = FindWindow(nullptr, c.name);
    // A window that is found ends the failure series, so the next failure counts as number 1 and
    // is logged at once.
    if (*c.handle != nullptr) {
      m_nStartFailures[i] = 0;
      continue;
    }
    const std::string path = m_szBinPath + "/" + c.name + ".exe";
    if (platform::StartProgram(path) < 0) {
      LogStartFailure(i, path.c_str());
    } else {
      // A start is logged only when it ends a series of failures. The handle stays null here; a
      // later call fills it once the window exists.
      if (m_nStartFailures[i] > 0) WriteMainLogF(1, "[MainCCU] %s 실행", path.c_str());
      m_nStartFailures[i] = 0;
    }
  }
}

void CTarveloDlg::OnTerminateTcpComm() {
  if (m_hMorvikWnd) SendMessage(m_hMorvikWnd, WM_DESTROY, 0, 0);
  if (m_hPellundWnd) SendMessage(m_hPellundWnd, WM_DESTROY, 0, 0);
  if (m_pEnforceSet && m_pEnforceSet->SIGNAL_TRAFFIC_USED == 1) {
    // OnCreateTcpComm does not look for this window, so its handle is fetched just before use.
    m_hNalbethWnd = nullptr;
    m_hNalbethWnd = FindWindow(nullptr, kNalbethTitle);
    if (m_hNalbethWnd) SendMessage(m_hNalbethWnd, WM_DESTROY, 0, 0);
  }
  if (m_pEnforceSet) {
    const int lane = m_pEnforceSet->nCamLoopChasun[0];
    // Timer 11 leads to TimerStartDuties, which checks the companions again and may load the bus
    // lane calendar, then stops the timer.
    if (lane >= 1 && lane <= 4 && settings::LoadShared(m_pEnforceSet->ENFORCE_MODE[lane - 1]) == 2) SetTimer(11, 1000);
  }
  // With CENTER_COMM_KIND 1 Kestrav is left running; without settings it is closed like the
  // others.
  if ((m_pEnforceSet == nullptr || m_pEnforceSet->CENTER_COMM_KIND != 1) && m_hKestravWnd)
    SendMessage(m_hKestravWnd, WM_DESTROY, 0, 0);
}

void CTarveloDlg::SendWatchdog(WPARAM wparam, LPARAM lparam) {
  // The window is looked up for each request, so a restarted watchdog is found; without one the
  // request is dropped.
  HWND watchdog = FindWindow(nullptr, kWatchdogTitle);
  if (watchdog) SendMessage(watchdog, WM_WATCHDOG_REQUEST, wparam, lparam);
}

void CTarveloDlg::PostWatchdog(WPARAM wparam, LPARAM lparam) {
  HWND watchdog = FindWindow(nullptr, kWatchdogTitle);
  if (watchdog) PostMessage(watchdog, WM_WATCHDOG_REQUEST, wparam, lparam);
}

// ---------------------------------------------------------------------------------------
// Start progress.

CMainStartProgressDlg::CMainStartProgressDlg(CLocalInfoSet* settings, platform::MessageLoop* loop)
    : m_pEnforceSet(settings), m_pLoop(loop) {
  m_ping = [](const char* address) {
    return CIcmpPing::PingHost(1, address) != 0;
  };
}

void CMainStartProgressDlg::WaitPumping(platform::MessageLoop* loop, DWORD ms) {
  platform::Clock& clock = platform::CurrentClock();
  const uint64_t deadline = clock.NowMs() + ms;
  for (;;) {
    // Messages are served before the deadline is checked, so even a wait of 0 ms serves them once.
    // On another thread, or without a loop, this only sleeps.
    if (loop != nullptr && loop->IsLoopThread()) loop->ProcessPending();
    const uint64_t now = clock.NowMs();
    if (now >= deadline) return;
    // Short steps: messages that arrive meanwhile are served within 10 ms.
    clock.SleepMs(static_cast<DWORD>(std::min<uint64_t>(deadline - now, 10)));
  }
}

// Up to 20 attempts, each followed by a one-second wait, even after an answer. An answer, an abort
// or m_bEndWait ends the loop early. In every case m_hFinish is set and 1 returned, so the return
// value does not tell whether the host answered.
int CMainStartProgressDlg::RunPingLoop() {
  m_nProgress = 0;
  const char* address = m_pEnforceSet && m_pEnforceSet->m_pCcuConfigSet ? m_pEnforceSet->m_pCcuConfigSet->CAMERA_IP[0] : "";
  bool answered = false;
  for (int attempt = 0; attempt < 20 && !m_bAborted && !m_bEndWait; ++attempt) {
    answered = m_ping && m_ping(address);
    WaitPumping(m_pLoop, 1000);
    int progress = m_nProgress + 10;
    m_nProgress = progress;
    // The bar runs 10 to 90, reaches 100 on the tenth attempt and wraps to 0, so 20 attempts make
    // two rounds.
    if (progress >= 100) m_nProgress = 0;
    if (answered || m_bEndWait) break;
    platform::DebugTraceF("Ping Cnt %d", attempt);
  }
  if (!answered && !m_bAborted && !m_bEndWait) platform::DebugTrace("Ping Cnt end");
  m_hFinish.Set();
  return 1;
}

int CProgramExitDlg::RunExitProgress() {
  m_nProgress = 0;
  for (int step = 0; step < 10; ++step) {
    CMainStartProgressDlg::WaitPumping(m_pLoop, 1000);
    m_nProgress += 25;
    char text[32];
    std::snprintf(text, sizeof(text), "종료 %d %%", m_nProgress.load());
    m_szText = text;
    // The steps give 25, 50, 75 and 100, so the loop ends in the fourth second, before its limit
    // of ten.
    if (m_nProgress >= 99) break;
  }
  m_hFinish.Set();
  return 1;
}
