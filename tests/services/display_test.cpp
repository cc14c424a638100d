/*
 * Checks the display layer by drawing into a view and reading pixels back from its back buffer,
 * where alpha 0 means that nothing was drawn. The layer works on shared state: InitDisplayTools
 * prepares the tools and two staging buffers, and SetDisplayWindow names the target, which the
 * fixture sets before each of its tests and clears after it. A camera picture is first copied into
 * a staging buffer as a bottom-up bitmap and then drawn, so both stages are examined. The
 * remaining tests cover drawing from worker threads and the stop boxes, one of which ends the
 * process.
 */
#include "services/display.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "platform/trace.h"
#include "support/gui_test_support.h"
#include "support/test_support.h"
#include "ui/gui.h"
#include "ui/message_box.h"

namespace {

// The index must be 0 to 15, as the palette is read without a range check.
QColor Colour(int index) {
  COLORREF c = DisplayPalette16[index];
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// The rows of the back buffer that hold a drawn pixel inside [x0, x1).
std::pair<int, int> DrawnRows(const QImage& img, int x0, int x1) {
  // Both rows are inclusive, and the result stays {-1, -1} when the columns hold no drawn pixel.
  int top = -1, bottom = -1;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = x0; x < x1; ++x) {
      if (qAlpha(img.pixel(x, y)) != 0) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
    }
  }
  return {top, bottom};
}

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tvtest::GuiApp();
    ASSERT_TRUE(ui::InitGui());
    InitDisplayTools(0);
    ASSERT_TRUE(view_.CreateEx(0, "View", "", WS_POPUP, RECT{0, 0, 400, 300}, nullptr, 0));
    SetDisplayWindow(&view_);
  }
  // Runs before the fixture's members are destroyed, so the layer never keeps a pointer to a dead
  // view_.
  void TearDown() override { SetDisplayWindow(nullptr); }
  QImage Image() const { return ui::BackBufferCopy(&view_); }
  // True when nothing was drawn at (x, y).
  bool Blank(int x, int y) const {
    QImage img = Image();
    // A view that has not been drawn on has no back buffer, so a null image counts as blank too.
    return img.isNull() || qAlpha(img.pixel(x, y)) == 0;
  }
  int Grey(const QImage& img, int x, int y) const {
    QRgb p = img.pixel(x, y);
    EXPECT_EQ(qRed(p), qBlue(p));
    return qRed(p);
  }

  CWnd view_;
};

// Does not use the fixture, whose SetUp would already have registered a window.
TEST(DisplayWithoutWindowTest, NothingIsDrawnBeforeAWindowIsRegistered) {
  tvtest::GuiApp();
  ASSERT_TRUE(ui::InitGui());
  InitDisplayTools(0);
  SetDisplayWindow(nullptr);
  CWnd view;
  ASSERT_TRUE(view.CreateEx(0, "View", "", WS_POPUP, RECT{0, 0, 100, 100}, nullptr, 0));
  BYTE grey[16] = {};
  DisplayFillRect(0, 0, 50, 50, 12);
  DisplayText(0, 0, "text", 1);
  DisplayLine(0, 0, 50, 50, 10);
  DisplayCameraImage1(0, 0, 4, 4, grey, 4, 4);
  // A null image shows that the four calls did not even create a back buffer.
  EXPECT_TRUE(ui::BackBufferCopy(&view).isNull());
  // The call returns the window registered before: none here, and the view at the end of the test.
  EXPECT_EQ(SetDisplayWindow(&view), nullptr);
  DisplayFillRect(0, 0, 50, 50, 12);
  EXPECT_EQ(ui::BackBufferCopy(&view).pixelColor(10, 10), Colour(12));
  EXPECT_EQ(SetDisplayWindow(nullptr), &view);
}

TEST_F(DisplayTest, PaletteColoursAndRectangleEdges) {
  // Square i covers x from i * 10 to i * 10 + 9, so it is sampled at its middle, i * 10 + 5.
  for (int i = 0; i < 16; ++i) DisplayFillRect(i * 10, 0, i * 10 + 10, 10, i);
  DisplayRect(20, 20, 30, 30, 12);
  // The rectangle 0..10 is moved by (40, 20), so the point (40, 25) checked below lies on its left
  // edge.
  DisplayRectOffset(40, 20, 0, 0, 10, 10, 9);
  DisplayRectScaled(100, 100, 5, 5, 41, 41, 10, 0.5);
  DisplayFillRect(200, 200, 210, 210, 16);  // no such colour: nothing
  QImage img = Image();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(img.pixelColor(i * 10 + 5, 5), Colour(i)) << i;
  EXPECT_EQ(img.pixelColor(20, 20), Colour(12));
  EXPECT_EQ(img.pixelColor(29, 29), Colour(12));
  EXPECT_EQ(qAlpha(img.pixel(30, 30)), 0);  // right and bottom are exclusive
  EXPECT_EQ(qAlpha(img.pixel(25, 25)), 0);  // hollow inside
  EXPECT_EQ(img.pixelColor(40, 25), Colour(9));
  // Scale 0.5: 100 + 5 * 0.5 = 102.5 -> 102, 100 + 41 * 0.5 = 120.5 -> 120.
  EXPECT_EQ(img.pixelColor(102, 110), Colour(10));
  EXPECT_EQ(qAlpha(img.pixel(101, 110)), 0);
  // The right edge is exclusive, so a bound of 120 makes 119 the last drawn column; row 110 lies
  // between the top and bottom edges and meets only the two sides.
  EXPECT_EQ(img.pixelColor(119, 110), Colour(10));
  EXPECT_EQ(qAlpha(img.pixel(120, 110)), 0);
  EXPECT_EQ(qAlpha(img.pixel(205, 205)), 0);
}

TEST_F(DisplayTest, GreyImageIsStagedBottomUpWithItsStrideAndDrawnTopRowFirst) {
  // Seven is not a multiple of four, so each staged row is padded to 8 bytes and the staged layout
  // differs from the packed source; 3 rows of 8 give the 24 bytes expected below.
  const int width = 7, rows = 3;
  // Pixel values are 10 * (r + 1) + c, so rows run 10..16, 20..26 and 30..36 and each value tells
  // its row and column.
  std::vector<BYTE> image(width * rows);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < width; ++c) image[r * width + c] = static_cast<BYTE>(10 * (r + 1) + c);
  DisplayCameraImage1(50, 50, width, rows, image.data(), width, rows);

  const BYTE* staged = DisplayStagingBuffer(0);
  ASSERT_NE(staged, nullptr);
  auto* header = reinterpret_cast<const GrayDibInfo*>(staged);
  EXPECT_EQ(header->bmiHeader.biWidth, 7);
  EXPECT_EQ(header->bmiHeader.biHeight, 3);
  EXPECT_EQ(header->bmiHeader.biSizeImage, 24u);  // stride 8
  EXPECT_EQ(header->bmiColors[200].rgbGreen, 200);
  EXPECT_EQ(staged[kGrayDibHeaderBytes + 0], 30);  // bottom row first
  EXPECT_EQ(staged[kGrayDibHeaderBytes + 8], 20);  // next row 8 bytes on
  // The third staged row is the picture's top row; its column 6 holds 10 + 6 = 16.
  EXPECT_EQ(staged[kGrayDibHeaderBytes + 16 + 6], 16);

  QImage img = Image();
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < width; ++c) EXPECT_EQ(Grey(img, 50 + c, 50 + r), 10 * (r + 1) + c) << r << "," << c;
  // The picture covers x 50 to 56, so 57 shows that the padding byte is not drawn.
  EXPECT_EQ(qAlpha(img.pixel(57, 50)), 0);

  // Camera two through buffer B, stretched twice.
  DisplayCameraImage2(100, 50, 2 * width, 2 * rows, image.data(), width, rows);
  img = Image();
  EXPECT_EQ(reinterpret_cast<const GrayDibInfo*>(DisplayStagingBuffer(1))->bmiHeader.biWidth, 7);
  EXPECT_EQ(Grey(img, 100, 50), 10);
  // The 14 by 6 target ends at (113, 55), which comes from source column 6 of row 2: 30 + 6 = 36.
  EXPECT_EQ(Grey(img, 113, 55), 36);
  EXPECT_EQ(qAlpha(img.pixel(114, 50)), 0);
}

TEST_F(DisplayTest, GreyRowsAreDrawnAtTheirZoom) {
  std::vector<BYTE> data(8 * 4, 200);
  std::vector<BYTE*> rows;
  for (int r = 0; r < 4; ++r) rows.push_back(data.data() + r * 8);
  // At zoom 0.5 the 8 by 4 picture becomes 4 by 2 and covers x 10 to 13 and y 200 to 201.
  DisplayGrayRows(10, 200, rows.data(), 8, 4, 0.5);
  QImage img = Image();
  EXPECT_EQ(Grey(img, 13, 201), 200);
  EXPECT_EQ(qAlpha(img.pixel(14, 201)), 0);
  EXPECT_EQ(qAlpha(img.pixel(13, 202)), 0);
  rows[2] = nullptr;  // a missing row: nothing drawn
  DisplayGrayRows(30, 200, rows.data(), 8, 4, 1.0);
  // The missing row is the third, yet the first row is blank too: the whole picture is dropped,
  // not only the part after the gap.
  EXPECT_TRUE(Blank(30, 200));
}

TEST_F(DisplayTest, PictureLargerThanItsStagingBufferIsRefused) {
  const int width = 4000, rows = 1000;  // 4,000,000 bytes: fits A, not B
  std::vector<BYTE> image(static_cast<size_t>(width) * rows, 77);
  platform::TraceCapture trace;
  DisplayCameraImage2(0, 0, 40, 10, image.data(), width, rows);
  EXPECT_TRUE(trace.Contains("refused"));
  EXPECT_TRUE(Blank(5, 5));
  // The same picture and target now go through the larger buffer, so the refusal above came from
  // the buffer's size alone.
  DisplayCameraImage1(0, 0, 40, 10, image.data(), width, rows);
  EXPECT_EQ(Grey(Image(), 5, 5), 77);
}

TEST_F(DisplayTest, TextSizesAndColours) {
  DisplayText(10, 150, "Wg", 0);
  DisplayText(100, 150, "Wg", 1);
  DisplayColorText(200, 150, 12, "Wg", 7);  // not a size: the context's own font
  QImage img = Image();
  auto small = DrawnRows(img, 10, 90);
  auto large = DrawnRows(img, 100, 190);
  // Also fails when no text was drawn, since DrawnRows then gives -1.
  ASSERT_GE(small.first, 150);
  ASSERT_GE(large.first, 150);
  EXPECT_GT(large.second - large.first, small.second - small.first);
  bool yellow = false, red = false;
  for (int y = 150; y < 190; ++y) {
    // DisplayText takes no colour and is expected to use entry 14; one exact match is enough, as
    // blended glyph edges need not match.
    for (int x = 10; x < 90; ++x) yellow |= img.pixelColor(x, y) == Colour(14);
    for (int x = 200; x < 290; ++x) red |= img.pixelColor(x, y) == Colour(12);
  }
  EXPECT_TRUE(yellow);
  EXPECT_TRUE(red);
}

TEST_F(DisplayTest, WorkersDrawAndTheWindowShowsIt) {
  std::thread worker([] {
    DisplayFillRect(300, 10, 320, 30, 11);
    DisplayLine(300, 50, 320, 50, 13);
  });
  // Joined before the back buffer is read, so both shapes are complete by then.
  worker.join();
  QImage img = Image();
  EXPECT_EQ(img.pixelColor(310, 20), Colour(11));
  EXPECT_EQ(img.pixelColor(310, 50), Colour(13));
  QWidget* w = ui::WidgetOf(&view_);
  // The checks above read the back buffer; this one grabs the widget itself, retrying until the
  // drawing shows there.
  ASSERT_TRUE(ui::PumpUntil([&] { return w->grab().toImage().pixelColor(310, 20) == Colour(11); }));
}

TEST_F(DisplayTest, AThreadHoldingAContextDrawsThroughTheLayerAndAsksTheSize) {
  // Run on a worker so that waiting on its own lock fails the bounded wait, not the program.
  auto done = std::make_shared<std::atomic<bool>>(false);
  RECT client{};
  // The worker keeps its first context open while it asks for the client size and draws through
  // the layer, so both calls must work while the same thread already holds the view's drawing
  // lock.
  std::thread worker([this, done, &client] {
    CClientDC dc(&view_);
    dc.FillSolidRect(0, 250, 20, 20, RGB(0, 0, 255));
    view_.GetClientRect(&client);
    DisplayFillRect(30, 250, 50, 270, 12);
    dc.FillSolidRect(60, 250, 20, 20, RGB(0, 255, 0));  // the first context still draws
    *done = true;
  });
  if (!tvtest::WaitFor([&] { return done->load(); })) {
    // Joining a stuck worker would hang the program, and destroying a thread that is still
    // joinable would terminate it.
    worker.detach();
    FAIL() << "a second drawing context waited on the first one of the same thread";
  }
  worker.join();
  EXPECT_EQ(client.right, 400);
  QImage img = Image();
  EXPECT_EQ(img.pixelColor(10, 260), QColor(0, 0, 255));
  EXPECT_EQ(img.pixelColor(40, 260), Colour(12));
  EXPECT_EQ(img.pixelColor(70, 260), QColor(0, 255, 0));
}

TEST_F(DisplayTest, ToolsAreMadeOnce) {
  const BYTE* a = DisplayStagingBuffer(0);
  const BYTE* b = DisplayStagingBuffer(1);
  // SetUp has already made the tools; a second call must leave the buffers where they are, or
  // pointers taken earlier would go stale.
  InitDisplayTools(0);
  EXPECT_EQ(DisplayStagingBuffer(0), a);
  EXPECT_EQ(DisplayStagingBuffer(1), b);
  EXPECT_EQ(GrayDibHeader.bmiHeader.biWidth, 512);
  // 131072 is 512 * 256.
  EXPECT_EQ(GrayDibHeader.bmiHeader.biSizeImage, 131072u);
}

TEST(DisplayMessageBoxTest, StopBoxIsRecorded) {
  // Must exist before the box is raised, so that the box is recorded for the checks below.
  ui::MessageBoxRecorder recorder;
  MessageBoxStop("Parameter file not found");
  auto boxes = recorder.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONSTOP);
  EXPECT_EQ(boxes[0].text, "Parameter file not found");
}

TEST(DisplayMessageBoxDeathTest, FatalStopEndsWithAFailureCode) {
  // This style runs the test binary again for the child process instead of only forking, so the
  // child does not inherit a copy of a process with running threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Set before the child starts, because the child takes its environment from here.
  setenv("TARVELO_TRACE", "1", 1);
  // The pattern is matched against the child's standard error; the group with the newline lets it
  // span lines, so the box's trace must come before the fatal stop's.
  EXPECT_EXIT(FatalMessageExit("table missing"), ::testing::ExitedWithCode(1),
              "MessageBox.*table missing -> OK(.|\n)*fatal stop: table missing");
  unsetenv("TARVELO_TRACE");
}

TEST(DisplayMessageBoxDeathTest, FatalStopLeavesItsTextOnStandardErrorWithTheTraceOff) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // With the variable gone from the child's environment, the matched text has to be written
  // without the trace's help.
  unsetenv("TARVELO_TRACE");
  EXPECT_EXIT(FatalMessageExit("plate.prm key missing"), ::testing::ExitedWithCode(1), "plate.prm key missing");
}

}  // namespace
