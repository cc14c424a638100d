// A second process for the platform tests.
//   window_peer client <title>   finds <title>, posts 0x413 (165, 7), sends WM_USER+5 (20, 22)
//                                and a WM_COPYDATA, and prints the answers
//   window_peer server <title>   serves a window <title> that answers WM_USER+7 with
//                                wParam * 2 and ends on WM_CLOSE; prints "ready"
//   window_peer trace            writes one Korean trace line
//   window_peer ini <file> <prefix> <count>
//                                writes keys <prefix>0 .. <prefix><count-1> of [Writers] in
//                                the station file <file>, each with its number
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ini.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "platform/window.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string mode = argv[1];
  if (mode == "trace") {
    platform::DebugTrace("전국 trace");
    return 0;
  }
  if (mode == "trace-lines" && argc >= 3) {
    // Lines queued just before the program ends.
    const int count = std::atoi(argv[2]);
    for (int i = 0; i < count; ++i) platform::DebugTraceF("line %d", i);
    return 0;
  }
  if (argc < 3) return 2;
  if (mode == "ini" && argc >= 5) {
    int count = std::atoi(argv[4]);
    for (int i = 0; i < count; ++i) {
      std::string key = std::string(argv[3]) + std::to_string(i);
      if (!WritePrivateProfileStringA("Writers", key.c_str(), std::to_string(i).c_str(), argv[2])) return 5;
    }
    return 0;
  }
  if (mode == "client") {
    HWND h = FindWindow(nullptr, platform::Utf8ToCp949(argv[2]).c_str());
    if (!h) {
      std::printf("not found\n");
      return 3;
    }
    BOOL posted = PostMessage(h, 0x413, 165, 7);
    LRESULT sent = SendMessage(h, WM_USER + 5, 20, 22);
    const char text[] = "전국 data";
    COPYDATASTRUCT cds{77, static_cast<DWORD>(std::strlen(text)), text};
    LRESULT copied = SendMessage(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    std::printf("posted=%d sent=%ld copied=%ld\n", posted, static_cast<long>(sent), static_cast<long>(copied));
    return 0;
  }
  if (mode == "server") {
    platform::MessageThread thread;
    platform::Event closed(true, false);
    platform::FunctionHandler handler([&](HWND, UINT msg, WPARAM wp, LPARAM) -> LRESULT {
      if (msg == WM_USER + 7) return static_cast<LRESULT>(wp * 2);
      if (msg == WM_CLOSE) closed.Set();
      return 0;
    });
    HWND h = platform::RegisterWindow(thread.loop(), &handler, platform::Utf8ToCp949(argv[2]));
    std::printf("ready\n");
    std::fflush(stdout);
    bool ok = closed.Wait(30000);
    platform::UnregisterWindow(h);
    return ok ? 0 : 4;
  }
  return 2;
}
