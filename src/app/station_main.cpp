#include "app/station_main.h"

#include <pthread.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/tarvelo_app.h"
#include "app/tarvelo_dlg.h"
#include "platform/paths.h"
#include "platform/sync.h"
#include "platform/trace.h"

namespace app {

int RunStation(const platform::Edition& edition) {
  // Before any file is made: the station's files are not for other local users.
  platform::SetStationFileMask();
  // SIGINT and SIGTERM end the station in order: a watcher thread takes them and closes
  // the main window, as closing it by hand would. TARVELO_EXIT_AFTER_MS closes it after
  // that many milliseconds.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  long run_ms = 0;
  if (const char* after = std::getenv("TARVELO_EXIT_AFTER_MS")) run_ms = std::strtol(after, nullptr, 10);

  platform::DebugTraceF("[Main] %s start, station root %s", edition.program_name, platform::StationRoot().c_str());
  // The station's windows (the radar windows, which run their links) need a GUI
  // application on this thread; without a display it draws offscreen.
  std::unique_ptr<QApplication> gui;
  if (QCoreApplication::instance() == nullptr) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char program[] = "tarvelo";
    static char* argv[] = {program, nullptr};
    gui = std::make_unique<QApplication>(argc, argv);
  }
  std::atomic<HWND> main_window{nullptr};
  platform::StoppableThread watcher;
  CTarveloApp app(edition);
  app.m_onDialog = [&](CTarveloDlg& dlg) {
    main_window = dlg.m_hWnd;
    watcher.Start(
        [&, stop_signals](platform::StopToken& token) {
          const auto start = std::chrono::steady_clock::now();
          bool closing = false;
          // The signals arrive on a descriptor, so the thread sleeps until a signal, the
          // run time's end or its stop (no periodic wake); without one it looks 5 times a second.
          const int signal_fd = ::signalfd(-1, &stop_signals, SFD_CLOEXEC | SFD_NONBLOCK);
          while (!token.stop_requested()) {
            bool signalled = false;
            if (signal_fd >= 0) {
              int wait_ms = -1;
              if (run_ms > 0 && !closing) {
                const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - start)
                                       .count();
                wait_ms = static_cast<int>(std::clamp<long>(run_ms - spent, 0, 60000));
              }
              const int stop_fd = token.StopFd();
              if (stop_fd < 0) wait_ms = wait_ms < 0 ? 200 : std::min(wait_ms, 200);  // looks at the stop itself
              pollfd fds[2] = {{signal_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
              if (::poll(fds, stop_fd >= 0 ? 2 : 1, wait_ms) > 0 && (fds[0].revents & POLLIN)) {
                signalfd_siginfo info{};
                signalled = ::read(signal_fd, &info, sizeof(info)) == static_cast<ssize_t>(sizeof(info));
              }
            } else {
              timespec wait{0, 200 * 1000000L};
              siginfo_t info;
              signalled = sigtimedwait(&stop_signals, &info, &wait) > 0;
            }
            const bool expired = run_ms > 0 && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(run_ms);
            if ((signalled || expired) && !closing) {
              platform::DebugTraceF("[Main] %s: closing the station", signalled ? "signal" : "run time over");
              PostMessage(main_window.load(), WM_CLOSE, 0, 0);
              closing = true;
            }
          }
          if (signal_fd >= 0) ::close(signal_fd);
        },
        "StopSignals");
  };
  const int code = app.InitInstance();
  watcher.Stop();
  if (app.m_pMainWnd == nullptr && main_window == nullptr)
    platform::DebugTraceF("[Main] %s is running already: this start ends", edition.program_name);
  platform::FlushTrace();
  return code;
}

}  // namespace app
