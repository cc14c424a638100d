/*
 * Runs the time window against a fake clock and checks both the text it keeps in TimeDisplayText
 * and the pixels it paints. After each one-second advance the event loop is pumped until the new
 * second appears, so 09:05:06 has to become 09:05:07 and then 09:05:08.
 */
#include "services/time_display.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <cstring>

#include "platform/clock.h"
#include "platform/window.h"
#include "support/gui_test_support.h"
#include "support/test_support.h"
#include "ui/gui.h"

namespace {

TEST(TimeDisplayTest, ShowsTheLocalTimeEverySecond) {
  tvtest::GuiApp();
  ASSERT_TRUE(ui::InitGui());
  tvtest::TempStationRoot root;
  platform::FakeClock clock(platform::MakeSystemTime(2025, 1, 3, 9, 5, 6));
  platform::SetCurrentClock(&clock);
  {
    CWnd main;
    ASSERT_TRUE(main.CreateEx(0, "Main", "Main", WS_POPUP | WS_VISIBLE, RECT{0, 0, 960, 120}, nullptr, 0));
    CTimeDisplayWnd time;
    ASSERT_TRUE(time.CreateEx(0, kTimeDisplayClass, kTimeDisplayClass, WS_CHILD | WS_VISIBLE, RECT{570, 10, 940, 50},
                              &main, 0));
    EXPECT_EQ(FindWindow(nullptr, "Time Display"), time.m_hWnd);

    clock.Advance(1000);
    ASSERT_TRUE(ui::PumpUntil([] { return std::strcmp(TimeDisplayText, " 2025/01/03  09:05:07") == 0; }));
    clock.Advance(1000);
    ASSERT_TRUE(ui::PumpUntil([] { return std::strcmp(TimeDisplayText, " 2025/01/03  09:05:08") == 0; }));

    // Painted in blue.
    QImage shot = ui::WidgetOf(&time)->grab().toImage();
    int blue = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) blue += shot.pixelColor(x, y) == QColor(0, 0, 255);
    EXPECT_GT(blue, 50);
  }
  // The current clock is a raw pointer to the local object, so it is cleared before that object
  // dies. The inner block has already destroyed the windows by then.
  platform::SetCurrentClock(nullptr);
}

}  // namespace
