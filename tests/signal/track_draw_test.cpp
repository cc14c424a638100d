// The tracking drawing toolkit on an offscreen window.
#include "signal/track_draw.h"

#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "support/gui_test_support.h"
#include "ui/gui.h"

namespace {

class TrackDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tvtest::GuiApp();
    ASSERT_TRUE(ui::InitGui());
    InitTrackDrawObjects();
    ASSERT_TRUE(view_.CreateEx(0, "Track", "", WS_POPUP, RECT{0, 0, 400, 300}, nullptr, 0));
    // The drawing calls take no window argument and paint into the one set here, so it must be
    // created first.
    SetTrackDrawWindow(&view_);
  }
  // Runs before view_ is destroyed, so the drawing objects go while their window still exists.
  void TearDown() override { ReleaseTrackDrawObjects(); }
  QRgb Pixel(int x, int y) const { return ui::BackBufferCopy(&view_).pixel(x, y); }
  bool Blank(int x, int y) const {
    QImage img = ui::BackBufferCopy(&view_);
    // A null image counts as blank, since nothing has been painted yet.
    return img.isNull() || qAlpha(img.pixel(x, y)) == 0;
  }
  CWnd view_;
};

TEST_F(TrackDrawTest, FilledRectanglesPaintOutlinesOnlyOutline) {
  TrackFillRect(10, 10, 30, 30, 0);
  EXPECT_EQ(qRed(Pixel(20, 20)), 0);
  // An unpainted pixel also reads red 0; only the alpha value proves that black was painted.
  EXPECT_EQ(qAlpha(Pixel(20, 20)), 255);
  TrackDrawRect(50, 10, 70, 30, 12);
  EXPECT_TRUE(Blank(60, 20));
  EXPECT_EQ(qRed(Pixel(50, 20)), 255);
  EXPECT_EQ(qGreen(Pixel(50, 20)), 0);
}

TEST_F(TrackDrawTest, TextIsYellowAndGreyPicturesKeepTheirRows) {
  TrackDrawText(100, 100, "TRACK", 1);
  QImage img = ui::BackBufferCopy(&view_);
  bool yellow = false;
  // Glyph shapes depend on the font, so any one fully yellow pixel in the area is enough.
  for (int y = 100; y < 140 && !yellow; ++y) {
    for (int x = 100; x < 220 && !yellow; ++x) {
      const QRgb p = img.pixel(x, y);
      yellow = qAlpha(p) == 255 && qRed(p) == 255 && qGreen(p) == 255 && qBlue(p) == 0;
    }
  }
  EXPECT_TRUE(yellow);
  // A picture 318 wide is blitted with rows of 320: every row starts where it should.
  EXPECT_EQ(TrackDrawRowLength(318), 320);
  EXPECT_EQ(TrackDrawRowLength(320), 320);
  std::vector<BYTE> grey(318 * 20);
  for (int y = 0; y < 20; ++y) {
    // The largest value is 199 + 19 = 218, which fits a byte.
    for (int x = 0; x < 318; ++x) grey[static_cast<size_t>(y) * 318 + x] = static_cast<BYTE>(x % 200 + y);
  }
  TrackDrawGrayFrame(0, 200, grey.data(), 318, 20);
  img = ui::BackBufferCopy(&view_);
  // Taking rows as 320 bytes without padding them would shift row 7 by 14 pixels and row 19 by 38,
  // which these samples would show.
  for (int y : {0, 7, 19}) {
    for (int x : {0, 100, 317}) EXPECT_EQ(qRed(img.pixel(x, 200 + y)), x % 200 + y) << x << "," << y;
  }
}

}  // namespace
