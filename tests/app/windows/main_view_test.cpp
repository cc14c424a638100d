#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstring>
#include <vector>

#include "app/decision_windows.h"
#include "app/vehicle_view.h"
#include "decision/violation_vehicle.h"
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

// The pixels of the back buffer inside (x0, y0)-(x1, y1) that are not black.
int LitPixels(const CWnd* wnd, int x0, int y0, int x1, int y1) {
  QImage image = ui::BackBufferCopy(wnd);
  int n = 0;
  for (int y = y0; y < std::min(y1, image.height()); ++y)
    for (int x = x0; x < std::min(x1, image.width()); ++x) n += image.pixelColor(x, y) != QColor(0, 0, 0);
  return n;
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

// Once a picture is shown, its pane's plate boxes follow that picture's size (a 1024 x 960
// cut, of which 956 rows are shown, stretched over 352 x 263), so a box lands on the plate
// it marks.
TEST(MainView, PlateBoxesFollowThePictureTheyMark) {
  WindowStation ws("redlight");
  CVehicleView view(ws.settings.get());
  ASSERT_TRUE(view.Create());
  view.ClearView();
  const std::vector<BYTE> picture(1024 * 960, 128);
  view.CaptureImageDisplayOne(0, picture.data(), 1024, 960);
  view.DrawFirstPlateRectOneGreen(0, 291, 364, 582, 728);
  // Outline from (351 + 100, 1 + 100) to (351 + 200, 1 + 200), its last line and row inside.
  EXPECT_EQ(PixelOf(&view, 451, 150), QColor(0, 255, 0));
  EXPECT_EQ(PixelOf(&view, 500, 101), QColor(0, 255, 0));
  EXPECT_EQ(PixelOf(&view, 550, 150), QColor(0, 255, 0));
  EXPECT_EQ(PixelOf(&view, 500, 200), QColor(0, 255, 0));
  EXPECT_NE(PixelOf(&view, 500, 150), QColor(0, 255, 0));
  // Camera two's pane keeps its own scale (no picture there yet: the fixed divisors).
  view.DrawFirstPlateRectOneGreen(1, 398, 684, 796, 1368);
  EXPECT_EQ(PixelOf(&view, 101, 150), QColor(0, 255, 0));
}

TEST(MainView, DecisionRecordsBecomeTheViewsLines) {
  PlateWorkRecord rec;
  std::memcpy(rec.szPlateText, "12AB3456\0\0\0\0\0\0\x01", 16);  // byte 14: the tall flag
  rec.pl_attr = 2;
  rec.rcPlate = {100, 200, 220, 240};
  rec.nWidth = 640;
  rec.nHeight = 480;
  rec.nPlateW = 700;  // more than the saved plate size
  rec.nPlateH = 50;
  ViewPlateResult p = ViewPlateOf(&rec);
  EXPECT_STREQ(p.text, "12AB3456");
  EXPECT_EQ(p.text[14], '\0');
  EXPECT_EQ(p.kind, 2);
  EXPECT_EQ(p.box_width, 120);
  EXPECT_EQ(p.box_height, 40);
  EXPECT_EQ(p.rows, nullptr);  // no crop rows, no crop
  EXPECT_EQ(p.crop_width, 0);
  std::vector<BYTE> pixels(640 * 50, 200);
  std::vector<BYTE*> rows(50);
  for (int r = 0; r < 50; ++r) rows[r] = pixels.data() + r * 640;
  rec.ppPlateImage = rows.data();
  p = ViewPlateOf(&rec);
  EXPECT_EQ(p.crop_width, 600);
  EXPECT_EQ(p.crop_height, 50);
  rec.nWidth = 300;  // never wider than the record's image
  EXPECT_EQ(ViewPlateOf(&rec).crop_width, 300);
  EXPECT_EQ(ViewPlateOf(nullptr).text[0], '\0');

  TwoCutSpeedInfo info;
  info.fPlateWidth = 0.426f;
  info.fSizeRatio = 1.25f;
  info.fMeasuredSpeed = 82;
  info.fImageSpeed = 80;
  info.fImageSpeedRate = -2.4f;
  const ViewSpeedMeasure m = ViewSpeedOf(info);
  EXPECT_FLOAT_EQ(m.pair[0], 0.426f);
  EXPECT_FLOAT_EQ(m.pair[1], 1.25f);
  EXPECT_FLOAT_EQ(m.speed_one, 82);
  EXPECT_FLOAT_EQ(m.speed_two, 80);
  EXPECT_FLOAT_EQ(m.deviation, -2.4f);
}

TEST(MainView, DecisionPortDrawsOnTheView) {
  WindowStation ws("redlight");
  CVehicleView view(ws.settings.get());
  ASSERT_TRUE(view.Create());
  CDecisionViewPort port(&view);
  auto lit = [&](int x0, int y0, int x1, int y1) { return LitPixels(&view, x0, y0, x1, y1); };
  view.ClearView();
  const QImage blank = ui::BackBufferCopy(&view);
  // Missing records draw nothing.
  port.DisplayPlateNumberOne(0, nullptr, 1, 'V', 80);
  port.DisplayPassVehicleInfo(0, nullptr);
  port.DisplayPassVehicleInfo_Loop(0, nullptr);
  EXPECT_EQ(ui::BackBufferCopy(&view), blank);

  port.DisplayTriggerId(0, 3, 4);  // two cameras: row 483
  EXPECT_GT(lit(575, 483, 845, 498), 0);
  PlateWorkRecord rec;
  std::memcpy(rec.szPlateText, "12AB3456", 9);
  rec.pl_attr = 1;  // row 174, camera one at x 354
  port.DisplayPlateNumberOne(0, &rec, 1, 'V', 80);
  EXPECT_GT(lit(354, 174, 354 + 150, 194), 0);

  // A port without a view does nothing.
  CDecisionViewPort none(nullptr);
  none.DisplayTriggerId(0, 1, 2);
  none.Display2CutSpeedInfoOne(0, TwoCutSpeedInfo{}, &rec, &rec);
}

// The decisions count through their view port into the view's counters: the capture line
// and its rate line show them, and the daily reset clears them.
TEST(MainView, CapturesCountedByTheDecisionsShowOnTheCaptureLine) {
  WindowStation ws("redlight");
  CLocalInfoSet& s = *ws.settings;
  s.nCamLoopChasun[0] = 1;
  s.ENFORCE_MODE[0] = 1;  // a speed lane: "FR:%3.1f CR:%3.1f OC:%d [C:%d/ T:%d]"
  CVehicleView view(ws.settings.get());
  ASSERT_TRUE(view.Create());
  CDecisionViewPort port(&view);
  auto lit = [&](int x0, int y0, int x1, int y1) { return LitPixels(&view, x0, y0, x1, y1); };
  // Two cameras: camera one's capture line at (353, 446), its rate line 20 pixels lower.
  view.ClearView();
  port.DisplayCaptureRateStatus(0, 0, 0, 1);
  const QImage none = ui::BackBufferCopy(&view).copy(353, 446, 345, 20);
  EXPECT_EQ(lit(353, 466, 353 + 270, 481), 0);  // nothing captured: no rate line

  DecisionViewCounters& c = port.Counters(0);
  c.nCaptureCount = 4;
  c.nPlateCount = 3;
  c.nPendingCount = 2;
  port.DisplayCaptureRateStatus(0, 0, 0, 1);
  EXPECT_NE(ui::BackBufferCopy(&view).copy(353, 446, 345, 20), none);
  EXPECT_GT(lit(353, 466, 353 + 270, 481), 0);

  view.ResetCounters();
  EXPECT_EQ(c.nCaptureCount, 0);
  EXPECT_EQ(c.nPlateCount, 0);
  EXPECT_EQ(c.nPendingCount, 0);
  port.DisplayCaptureRateStatus(0, 0, 0, 1);
  EXPECT_EQ(ui::BackBufferCopy(&view).copy(353, 446, 345, 20), none);
  EXPECT_EQ(lit(353, 466, 353 + 270, 481), 0);
}

// The operation mode text stays whole while the left camera's brightness graph runs its
// column across the rows below the pictures and the signal cycle lines are written.
TEST(MainView, TheOperationModeTextIsNotOverdrawnByTheBrightnessGraph) {
  for (const char* variant : {"redlight", "speed"}) {
    SCOPED_TRACE(variant);
    WindowStation ws(variant);
    CVehicleView view(ws.settings.get());
    ASSERT_TRUE(view.Create());
    view.ClearView();
    const QImage blank = ui::BackBufferCopy(&view);
    DisplayOperationModeText(*ws.settings);
    const QImage with_text = ui::BackBufferCopy(&view);
    ASSERT_NE(with_text, blank);
    // The camera drawn at the left: camera two with two cameras, camera one alone.
    const int left = ws.settings->ENF_CAMERA_CNT == 2 ? 1 : 0;
    IrisControlInfo& iris = ws.blocks.c_IrisControlMMF[left];
    iris.nValue[6] = 180;
    iris.nValue[7] = 50;
    for (int step = 0; step <= 50; ++step) {
      iris.nValue[9] = step;
      iris.nValue[10] = 120;
      iris.nValue[11] = 90;
      view.ShowDeviceMessage(252, left);
      view.ShowDeviceMessage(253, (6 << 16) + left);
      view.ShowDeviceMessage(234, (6 << 16) + left);
    }
    view.DisplaySignalCycleTextOne("signal cycle one");
    view.DisplaySignalCycleTextTwo("signal cycle two");
    // Every pixel the text lit is still lit in its colour.
    const QImage after = ui::BackBufferCopy(&view);
    int text_pixels = 0, lost = 0;
    for (int y = 0; y < after.height(); ++y)
      for (int x = 0; x < after.width(); ++x) {
        if (with_text.pixel(x, y) == blank.pixel(x, y)) continue;
        ++text_pixels;
        lost += after.pixel(x, y) != with_text.pixel(x, y);
      }
    EXPECT_GT(text_pixels, 50);
    EXPECT_EQ(lost, 0) << "of " << text_pixels;
  }
}

}  // namespace
