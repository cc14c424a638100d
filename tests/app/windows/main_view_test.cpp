#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "app/vehicle_view.h"
#include "windows_fixture.h"

namespace {

using windowstest::PixelOf;
using windowstest::WindowStation;

bool White(const QColor& c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; }

// The white area of the back buffer along the row y and the column x.
struct Extent {
  int left = -1, right = -1, top = -1, bottom = -1;
};
Extent WhiteExtent(const CWnd* wnd, int x, int y) {
  QImage image = ui::BackBufferCopy(wnd);
  Extent e;
  for (int i = 0; i < image.width(); ++i)
    if (White(image.pixelColor(i, y))) {
      if (e.left < 0) e.left = i;
      e.right = i;
    }
  for (int j = 0; j < image.height(); ++j)
    if (White(image.pixelColor(x, j))) {
      if (e.top < 0) e.top = j;
      e.bottom = j;
    }
  return e;
}

TEST(MainView, TwoCamerasPutCameraOneOnTheRight) {
  WindowStation ws("redlight");  // frame buffers of 1024 x 960
  CVehicleView view(ws.settings.get());
  ASSERT_TRUE(view.Create());
  std::vector<BYTE> frame(640 * 480, 255);
  view.CaptureImageDisplayOne(0, frame.data(), 640, 480);
  Extent one = WhiteExtent(&view, 500, 100);
  EXPECT_EQ(one.left, 351);
  EXPECT_EQ(one.right, 351 + 352 - 1);
  EXPECT_EQ(one.top, 1);
  EXPECT_EQ(one.bottom, 1 + 263 - 1);

  view.ClearView();
  view.CaptureImageDisplayTwo(1, frame.data(), 640, 480);
  Extent two = WhiteExtent(&view, 100, 100);
  EXPECT_EQ(two.left, 1);
  EXPECT_EQ(two.right, 352);
  EXPECT_EQ(two.bottom, 263);
}

TEST(MainView, OneCameraDrawsTheLargePicture) {
  WindowStation ws("speed");
  CVehicleView view(ws.settings.get());
  ASSERT_TRUE(view.Create());
  std::vector<BYTE> frame(640 * 480, 255);
  view.CaptureImageDisplayOne(0, frame.data(), 640, 480);
  Extent e = WhiteExtent(&view, 200, 100);
  EXPECT_EQ(e.left, 1);
  EXPECT_EQ(e.right, 507);
  EXPECT_EQ(e.top, 1);
  EXPECT_EQ(e.bottom, 336);
}

TEST(MainView, AFrameLargerThanItsBufferIsRefused) {
  WindowStation ws("redlight");
  CVehicleView view(ws.settings.get());
  ASSERT_TRUE(view.Create());
  ASSERT_EQ(view.FrameBufferBytes(0), size_t{1024} * 960);
  std::vector<BYTE> frame(1280 * 960, 255);
  view.CaptureImageDisplayOne(0, frame.data(), 1280, 960);
  view.CaptureIrisImageDisplayTwo(1, frame.data(), 1280, 960);
  EXPECT_EQ(view.m_nRefusedFrames.load(), 2);
  EXPECT_EQ(WhiteExtent(&view, 500, 100).left, -1);
}

TEST(MainView, PlateLinesAndClassNames) {
  WindowStation ws("redlight");
  CVehicleView view(ws.settings.get());
  ASSERT_TRUE(view.Create());
  ViewPlateResult plate;
  std::snprintf(plate.text, sizeof(plate.text), "%s", "12가3456");
  plate.kind = 1;  // row 174, camera one with two cameras at x 354
  auto name_pixels = [&] {
    QImage image = ui::BackBufferCopy(&view);
    int lit = 0;
    for (int y = 174; y < 194; ++y)
      for (int x = 354 + 160; x < 354 + 220; ++x) lit += image.pixelColor(x, y) != QColor(0, 0, 0);
    return lit;
  };
  view.DisplayPlateNumberOne(0, plate, 9, 'V', 80);  // a class outside the name table
  EXPECT_EQ(name_pixels(), 0);
  view.DisplayPlateNumberOne(0, plate, 1, 'V', 80);
  EXPECT_GT(name_pixels(), 0);

  // A device code without a text draws nothing.
  const QImage before = ui::BackBufferCopy(&view);
  view.ShowDeviceMessage(236, 0);
  EXPECT_EQ(ui::BackBufferCopy(&view), before);
  view.ShowDeviceMessage(1, 0);
  EXPECT_NE(ui::BackBufferCopy(&view), before);
}

TEST(MainView, PlateBoxesScaleIntoThePicture) {
  WindowStation ws("redlight");  // two threads: divisors 3.98 and 6.84
  CVehicleView view(ws.settings.get());
  ASSERT_TRUE(view.Create());
  view.ClearView();
  view.DrawFirstPlateRectOneGreen(0, 398, 684, 796, 1368);
  // Outline from (351 + 100, 1 + 100) to (351 + 200, 1 + 200).
  EXPECT_EQ(PixelOf(&view, 451, 150), QColor(0, 255, 0));
  EXPECT_EQ(PixelOf(&view, 500, 101), QColor(0, 255, 0));
  EXPECT_EQ(PixelOf(&view, 500, 150), QColor(0, 0, 0));
}

}  // namespace
