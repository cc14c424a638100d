/*
 * Checks two filters that keep boxes of a character's size and widen narrow ones about their
 * centre. Both are used in the same order: limits and boxes go in, the filter call runs, then the
 * results are read. CCharRectFilter also changes the caller's array, while CRectList leaves its
 * input as it was.
 */
#include "plate/rect_lists.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/trace.h"

namespace {

using plate::CCharRectFilter;
using plate::CRectList;
using plate::PixelRect;

CCharRectFilter::Constraint Block20() {
  CCharRectFilter::Constraint c;
  const int32_t block[8] = {20, 30, 12, 40, 50, 30, 25, 6};
  std::copy(block, block + 8, c.block);
  // These bounds reach beyond the 200 x 100 image on every side, so they turn down no box of that
  // image for its position.
  c.upper = {-100, -100, 1000, 1000};
  c.lower = {-100, -100, 1000, 1000};
  return c;
}

TEST(CCharRectFilter, NarrowBoxesAreWidenedTowardsZero) {
  auto f = std::make_unique<CCharRectFilter>();
  PixelRect boxes[3] = {{10, 0, 13, 35}, {5, 0, 8, 35}, {50, 0, 54, 35}};
  // The filter holds on to this array and Filter writes the widened boxes back into it, so it must
  // outlive that call.
  f->Setup(3, boxes, 200, 100, Block20());
  f->Filter(1.0f);
  // 20 x 1.0 x 0.2 = 4 > 3: widened to 20 wide, centred (trunc 1.5 and 21.5).
  EXPECT_EQ(boxes[0], (PixelRect{1, 0, 21, 35}));
  EXPECT_EQ(boxes[1], (PixelRect{-3, 0, 16, 35}));  // trunc(-3.5) = -3
  EXPECT_EQ(boxes[2], (PixelRect{50, 0, 54, 35}));  // 4 is not above 4
}

TEST(CCharRectFilter, KeepsBoxesOfTheRightSizeWhoseCornersLieInTheirBoxes) {
  auto f = std::make_unique<CCharRectFilter>();
  CCharRectFilter::Constraint c = Block20();
  // Narrow range: trunc(8.6 - 8) = 0 .. trunc(10 + 8.6) = 18.
  PixelRect boxes[5] = {
      {10, 10, 30, 50},   // 20 x 40: kept
      {40, 10, 58, 50},   // 18 wide: in the narrow range
      {70, 10, 101, 50},  // 31 wide: too wide
      {110, 10, 130, 69}, // 59 high: too high
      {150, 40, 170, 80}, // top-left outside the upper box
  };
  // The top-left corner must lie in the first box and the bottom-right corner in the second. The
  // last candidate starts at y 40, past the first box's end at 30.
  f->SetupWithBoxes(5, boxes, 200, 100, c, {0, 0, 200, 30}, {0, 30, 200, 100});
  EXPECT_EQ(f->narrow_low(), 0);
  EXPECT_EQ(f->narrow_high(), 18);
  f->Filter(1.0f);
  ASSERT_EQ(f->kept_count(), 2);
  EXPECT_EQ(f->kept(0), boxes[0]);
  EXPECT_EQ(f->widened(1), boxes[1]);
}

TEST(CRectList, SizeAndBoundTests) {
  plate::RectConstraint c;
  c.standard_width = 10;
  c.start_width = 2;
  c.end_width = 20;
  c.start_height = 5;
  c.end_height = 30;
  // The ratio is height over width: 10 x 5 gives 0.5, the included start, and 10 x 20 gives 2.0.
  c.start_ratio = 0.5f;
  c.end_ratio = 2.0f;
  auto list = std::make_unique<CRectList>(c);
  list->SetBoundRect({0, 0, 100, 50});
  EXPECT_FALSE(list->SizeOk({10, 10, 10, 20}));  // width 0
  EXPECT_TRUE(list->SizeOk({0, 0, 10, 5}));      // ratio 0.5 and the limits are in
  EXPECT_FALSE(list->SizeOk({0, 0, 10, 20}));    // ratio 2.0 is the excluded end
  EXPECT_TRUE(list->InBound({0, 0, 99, 49}));
  EXPECT_FALSE(list->InBound({0, 0, 100, 49}));  // bottom-right corner outside
  // The third box is 35 high, over the limit of 30, and its ratio of 3.5 is too large as well.
  const PixelRect boxes[3] = {{20, 10, 24, 16}, {40, 10, 55, 25}, {60, 10, 70, 45}};
  list->SetRects(3, boxes);
  list->FilterRects();
  ASSERT_EQ(list->output_count(), 2);
  EXPECT_EQ(list->output(0), (PixelRect{17, 10, 27, 16}));  // widened to 10, centred
  EXPECT_EQ(list->output(1), boxes[1]);
  EXPECT_EQ(list->kept(0), boxes[0]);
}

TEST(CRectList, CopiesAtMost200Boxes) {
  platform::TraceCapture trace;
  auto list = std::make_unique<CRectList>();
  std::vector<PixelRect> boxes(250, PixelRect{0, 0, 1, 1});
  list->SetRects(250, boxes.data());
  EXPECT_EQ(list->input_count(), 200);
  EXPECT_TRUE(trace.WaitFor("rect list full"));
  plate::RectConstraint c;
  c.end_width = 5;
  plate::CopyConstraintBlock(list.get(), c);
  EXPECT_EQ(list->constraint().end_width, 5);
}

}  // namespace
