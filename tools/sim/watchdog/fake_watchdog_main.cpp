// tarvelo-fake-watchdog: a stand-in for the watchdog program "Quorrel" of a station run on
// simulated devices. It registers the watchdog's window (reachable from the station's
// process) and prints every message it receives, one line each:
//   <unix time ms> msg=0xMMM w=<wparam> l=<lparam>
//
//   tarvelo-fake-watchdog [--title Quorrel]
// The station root comes from $TARVELO_ROOT. It runs until SIGINT/SIGTERM.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/window.h"

namespace {

std::atomic<bool> g_stop{false};

void OnSignal(int) { g_stop = true; }

}  // namespace

int main(int argc, char** argv) {
  std::string title = "Quorrel";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--title") == 0 && i + 1 < argc) {
      title = argv[++i];
    } else {
      std::fprintf(stderr, "usage: tarvelo-fake-watchdog [--title TITLE]\n");
      return 2;
    }
  }
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);

  platform::MessageLoop loop;
  platform::FunctionHandler handler([](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::printf("%lld msg=0x%X w=%llu l=%lld\n", static_cast<long long>(now), msg, static_cast<unsigned long long>(w),
                static_cast<long long>(l));
    std::fflush(stdout);
    return 1;
  });
  HWND hwnd = platform::RegisterWindow(loop, &handler, title);
  if (hwnd == nullptr) {
    std::fprintf(stderr, "tarvelo-fake-watchdog: cannot register the window %s\n", title.c_str());
    return 1;
  }
  std::printf("watchdog window %s ready\n", title.c_str());
  std::fflush(stdout);
  // A timer looks at the stop flag; the loop serves the station's messages meanwhile.
  platform::FunctionHandler ticker([&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == WM_TIMER && g_stop) loop.Quit(0);
    return 0;
  });
  HWND tick = platform::RegisterWindow(loop, &ticker);
  SetTimer(tick, 1, 100, nullptr);
  const int code = loop.Run();
  platform::UnregisterWindow(tick);
  platform::UnregisterWindow(hwnd);
  return code;
}
