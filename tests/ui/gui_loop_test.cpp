// The GUI thread's run loop: window messages and timers of the station's message loop are
// served from the GUI event loop, and a quit of the message loop ends it with its code.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/window.h"
#include "support/gui_test_support.h"
#include "support/test_support.h"
#include "ui/gui.h"

namespace {

TEST(GuiLoop, ServesMessagesAndTimersUntilTheMessageLoopQuits) {
  tvtest::GuiApp();
  tvtest::TempStationRoot root;
  ASSERT_TRUE(ui::InitGui());
  platform::MessageLoop& loop = ui::GuiLoop();
  int posted = 0, ticks = 0;
  platform::FunctionHandler handler([&](HWND hwnd, UINT msg, WPARAM w, LPARAM) -> LRESULT {
    if (msg == WM_USER + 1) ++posted;
    if (msg == WM_TIMER && ++ticks == 3) {
      ::KillTimer(hwnd, 7);
      loop.Quit(static_cast<int>(w) + 40);  // 47
    }
    return 0;
  });
  HWND hwnd = platform::RegisterWindow(loop, &handler, "GuiLoopTest");
  ASSERT_NE(hwnd, nullptr);
  // A message from another thread, then a timer that ends the loop on its third tick.
  std::thread sender([&] { PostMessage(hwnd, WM_USER + 1, 0, 0); });
  sender.join();
  ::SetTimer(hwnd, 7, 10, nullptr);
  EXPECT_EQ(ui::RunGuiLoop(), 47);
  EXPECT_EQ(posted, 1);
  EXPECT_EQ(ticks, 3);
  // A quit before the loop runs ends it at once.
  loop.Quit(5);
  EXPECT_EQ(ui::RunGuiLoop(), 5);
  platform::UnregisterWindow(hwnd);
}

TEST(GuiLoop, IsRefusedOffTheGuiThread) {
  tvtest::GuiApp();
  int code = 0;
  std::thread other([&] { code = ui::RunGuiLoop(); });
  other.join();
  EXPECT_EQ(code, -1);
}

}  // namespace
