// The tracking view's picture on the main window.
#include <gtest/gtest.h>

#include <memory>

#include <QWidget>

#include "app/red_light_ports.h"
#include "platform/window.h"
#include "signal/track_draw.h"
#include "windows_fixture.h"

namespace {

using windowstest::PixelOf;
using windowstest::WindowStation;

TEST(TrackingPicture, TheTrackingViewDrawsOnAPictureOfTheMainWindowThatGoesWithTheView) {
  WindowStation ws("redlight");  // two cameras: the picture stands right of the main view
  CWnd main;
  ASSERT_TRUE(main.CreateEx(0, "MainStandIn", "", WS_POPUP, RECT{0, 0, 1100, 800}, nullptr, 0));
  // The status window of a red-light station, made before the view, from y 360.
  CWnd status;
  ASSERT_TRUE(status.CreateEx(0, "StatusStandIn", "", WS_CHILD | WS_VISIBLE, RECT{706, 360, 1021, 700}, &main, 0));
  platform::MessageThread loop;
  std::unique_ptr<CTrackViewPort> view(NewTrackViewLink(ws.settings.get(), loop.loop(), nullptr, &main));
  ASSERT_NE(view->Window(), nullptr);
  CWnd* picture = TrackViewSurface(view.get());
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->GetParent(), &main);
  EXPECT_EQ(PixelOf(picture, 200, 200), QColor(32, 32, 32));  // cleared when placed
  // The picture (y 52 to 372) lies under the status window where they overlap.
  const QObjectList order = ui::WidgetOf(&main)->children();
  EXPECT_LT(order.indexOf(ui::WidgetOf(picture)), order.indexOf(ui::WidgetOf(&status)));
  // The drawing toolkit draws on it.
  TrackFillRect(10, 10, 30, 30, 12);
  const QColor drawn = PixelOf(picture, 20, 20);
  EXPECT_EQ(drawn.red(), 255);
  EXPECT_EQ(drawn.green(), 0);
  view.reset();
  // Without a parent (no windows) the view has no picture.
  std::unique_ptr<CTrackViewPort> bare(NewTrackViewLink(ws.settings.get(), loop.loop(), nullptr));
  EXPECT_EQ(TrackViewSurface(bare.get()), nullptr);
}

}  // namespace
