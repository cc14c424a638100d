/*
 * Checks the box and integer-array helpers on small inputs whose results can be worked out by
 * hand. The tests share no state. The searches return a value and write an index, so a preset such
 * as -7 shows when a failed search leaves the index alone. Several cases sit exactly on a limit to
 * fix whether the limit itself counts.
 */
#include "plate/rect_helpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using plate::PixelRect;

TEST(RectHelpers, MergeOverlappingRectsJoinsLaterBoxesThatStartBeforeTheRightEdge) {
  const PixelRect src[4] = {{0, 0, 10, 5}, {8, 2, 15, 9}, {15, 1, 20, 3}, {30, 0, 35, 5}};
  PixelRect dst[4];
  int n = 4;
  plate::MergeOverlappingRects(&n, src, dst);
  ASSERT_EQ(n, 2);
  // The first box grows by the second, then reaches the third (x0 15 <= x1 15).
  EXPECT_EQ(dst[0], (PixelRect{0, 0, 20, 9}));
  EXPECT_EQ(dst[1], (PixelRect{30, 0, 35, 5}));
  // With 501 boxes nothing is merged or copied: the count stays 501 and the 9s preset in the
  // output survive, so a caller must not take the output as filled.
  std::vector<PixelRect> many(501, PixelRect{0, 0, 1, 1});
  std::vector<PixelRect> out(501, PixelRect{9, 9, 9, 9});
  n = 501;
  plate::MergeOverlappingRects(&n, many.data(), out.data());
  EXPECT_EQ(n, 501);
  EXPECT_EQ(out[0], (PixelRect{9, 9, 9, 9}));
}

TEST(RectHelpers, PositionTemplates) {
  int pos[4];
  plate::MakeEvenPositions(156, 3, 25, pos, 4);  // last = 156 - 3 - 12
  EXPECT_EQ(pos[3], 141);
  EXPECT_EQ(pos[0], 66);
  // The result is a count, not a sum: the distances 4, 2 and 0 are within the limit 4 and 23 is
  // not, which gives 3.
  const int found[3] = {70, 93, 141};
  // Expected 66, 91, 116, 141: nearest distances 4, 2, 23 and 0.
  EXPECT_EQ(plate::SumNearestPositionDistances(3, found, 4, pos, 4), 3);
  EXPECT_EQ(plate::SumNearestPositionDistances(0, found, 999, pos, 4), 0);  // 1000 each
}

TEST(RectHelpers, IndexSearches) {
  const int values[8] = {0, 3, 5, 5, 2, 5, 5, 5};
  int index = -1;
  EXPECT_EQ(plate::ArgMaxInt(8, values, &index), 5);
  EXPECT_EQ(index, 2);
  const int none[3] = {0, -1, 0};
  // Only a value above 0 can win, so without a positive entry the result is 0 and the index is not
  // written.
  index = -7;
  EXPECT_EQ(plate::ArgMaxInt(3, none, &index), 0);
  EXPECT_EQ(index, -7);
  // Value 5 at 2 .. 7: midpoint 4 holds 2, the next 5 is at 5.
  EXPECT_EQ(plate::FindMiddleIndexOfValue(5, 8, values, &index), 5);
  EXPECT_EQ(index, 5);
  index = -7;
  EXPECT_EQ(plate::FindMiddleIndexOfValue(9, 8, values, &index), 0);
  EXPECT_EQ(index, -7);
  EXPECT_EQ(plate::FindPeakCenter(8, values, &index), 5);
  EXPECT_EQ(index, 2);  // first run 2 .. 3
}

TEST(RectHelpers, SizeStatistics) {
  const PixelRect boxes[3] = {{0, 0, 10, 20}, {0, 0, 4, 10}, {0, 0, 4, 30}};
  int w = 0, h = 0;
  plate::AverageRectSize(3, boxes, &w, &h);
  EXPECT_EQ(w, 6);
  EXPECT_EQ(h, 20);
  // Leaves out the first of the narrowest boxes only.
  plate::AverageRectSizeTrimmed(3, boxes, &w, &h);
  EXPECT_EQ(w, 7);
  EXPECT_EQ(h, 25);
  // Variance of the widths (8) plus that of the heights (66.67).
  EXPECT_NEAR(plate::AverageRectAspect(3, boxes), 8.0 + 200.0 / 3.0, 1e-4);
}

TEST(RectHelpers, RectangleArithmetic) {
  // Clamping puts the far edges on the last pixel, 99 and 49, while the inside test below still
  // accepts the ends 100 and 50.
  PixelRect r{-5, 3, 300, 200};
  plate::ClampRectToImage(r, 100, 50);
  EXPECT_EQ(r, (PixelRect{0, 3, 99, 49}));
  EXPECT_EQ(plate::IsRectInsideImage({0, 0, 100, 50}, 100, 50), 1);
  EXPECT_EQ(plate::IsRectInsideImage({0, 0, 101, 50}, 100, 50), 0);
  EXPECT_EQ(plate::PointInRect(10, 5, {10, 5, 11, 6}), 1);
  EXPECT_EQ(plate::PointInRect(11, 5, {10, 5, 11, 6}), 0);
  PixelRect out;
  // Less the offset 10, 20 the box is 312 x 78; its width is halved to 156 and its height stays
  // 78.
  plate::ScaleRectBetweenImages(&out, 156.0f, 312, 156, 10, 20, {10, 20, 322, 98});
  EXPECT_EQ(out, (PixelRect{0, 0, 156, 78}));
  const PixelRect row[3] = {{0, 0, 10, 1}, {12, 0, 20, 1}, {30, 0, 40, 1}};
  EXPECT_EQ(plate::CountNarrowGaps(row, 3, 2), 1);
  // One entry more than the 40 columns, because the call also clears entry 40; the array starts
  // unset, so the zeros checked below come from the call.
  uint8_t marks[41];
  plate::MarkSpanColumns(40, 3, row, marks);
  EXPECT_EQ(marks[9], 1);
  EXPECT_EQ(marks[10], 0);
  EXPECT_EQ(marks[40], 0);
}

TEST(RectHelpers, SortsKeepTheOrderOfEqualKeys) {
  PixelRect boxes[4] = {{5, 1, 0, 0}, {2, 2, 0, 0}, {5, 0, 0, 0}, {1, 3, 0, 0}};
  plate::SortRectsByLeft(4, boxes);
  EXPECT_EQ(boxes[0].x0, 1);
  EXPECT_EQ(boxes[2].y0, 1);  // the first 5 stays first
  EXPECT_EQ(boxes[3].y0, 0);
  plate::SortRectsByTop(4, boxes);
  EXPECT_EQ(boxes[0].y0, 0);
  int values[5] = {3, 9, 1, 9, 4};
  plate::SortIntsDescending(values, 5);
  EXPECT_EQ(std::vector<int>(values, values + 5), (std::vector<int>{9, 9, 4, 3, 1}));
}

}  // namespace
