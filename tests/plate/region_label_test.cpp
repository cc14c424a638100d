#include "plate/region_label.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using plate::ByteMatrix;
using plate::CRegionLabel;
using plate::PixelRect;

void Fill(const ByteMatrix& m, int x0, int y0, int x1, int y1) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) m.rows()[y][x] = 255;
}

TEST(CRegionLabel, KeepsRegionsLargerThanTheMinimumWithExclusiveBoxes) {
  ByteMatrix img(40, 20);
  Fill(img, 2, 2, 7, 4);     // 10 pixels: exactly the minimum, dropped
  Fill(img, 10, 2, 13, 6);   // 12 pixels
  img.rows()[6][13] = 255;   // a diagonal neighbour joins the region: 13 pixels
  Fill(img, 20, 10, 31, 11); // 11 pixels: kept
  auto labeller = std::make_unique<CRegionLabel>(10);
  labeller->SetImage(img.rows(), 40, 20, 255);
  labeller->LabelRegions();
  ASSERT_EQ(labeller->kept_count(), 2);
  EXPECT_EQ(labeller->kept(0).box, (PixelRect{10, 2, 14, 7}));
  EXPECT_EQ(labeller->kept(0).count, 13);
  EXPECT_EQ(labeller->kept(1).box, (PixelRect{20, 10, 31, 11}));
  EXPECT_EQ(labeller->kept(1).count, 11);
  // Labelled pixels hold (label mod 254) + 1; the dropped region's label is used again.
  EXPECT_EQ(img.rows()[2][2], 2);
  EXPECT_EQ(img.rows()[2][10], 2);
  EXPECT_EQ(img.rows()[10][25], 3);
}

TEST(CRegionLabel, PixelsOnTheBorderAreCleared) {
  ByteMatrix img(10, 10);
  Fill(img, 0, 0, 10, 1);
  Fill(img, 9, 0, 10, 10);
  auto labeller = std::make_unique<CRegionLabel>(0);
  labeller->SetImage(img.rows(), 10, 10, 255);
  labeller->LabelImage();
  EXPECT_EQ(labeller->kept_count(), 0);
  EXPECT_EQ(img.rows()[0][4], 0);
}

TEST(CRegionLabel, LabellingStopsAtThe2048thLabel) {
  // 2100 single pixels, each its own region.
  ByteMatrix img(202, 44);
  int made = 0;
  for (int y = 1; y < 43 && made < 2100; y += 2)
    for (int x = 1; x < 201 && made < 2100; x += 2, ++made) img.rows()[y][x] = 255;
  ASSERT_EQ(made, 2100);
  auto labeller = std::make_unique<CRegionLabel>(0);
  labeller->SetImage(img.rows(), 202, 44, 255);
  labeller->LabelImage();
  EXPECT_EQ(labeller->kept_count(), 2047);
  // Later regions stay unlabelled.
  EXPECT_EQ(img.rows()[41][199], 255);
  EXPECT_EQ(img.rows()[1][1], 2);  // label 1
}

TEST(CRegionLabel, LabelRegionAtStoresTheSeedRegionWithoutCountingIt) {
  ByteMatrix img(20, 20);
  Fill(img, 3, 3, 8, 5);
  Fill(img, 12, 12, 15, 15);
  auto labeller = std::make_unique<CRegionLabel>(100);
  labeller->SetImageAndMinSize(img.rows(), 20, 20, 255, 5);
  labeller->LabelRegionAt(13, 13);
  EXPECT_EQ(labeller->kept_count(), 0);
  EXPECT_EQ(labeller->seeded().box, (PixelRect{12, 12, 14, 14}));  // inclusive ends
  EXPECT_EQ(labeller->seeded().count, 9);
  EXPECT_EQ(img.rows()[3][3], 255);  // the other region is untouched
}

TEST(CRegionLabel, ALargeRegionIsFloodedWithoutRecursion) {
  ByteMatrix img(1000, 900);
  Fill(img, 1, 1, 999, 899);
  auto labeller = std::make_unique<CRegionLabel>(5);
  labeller->SetImage(img.rows(), 1000, 900, 255);
  labeller->LabelRegions();
  ASSERT_EQ(labeller->kept_count(), 1);
  EXPECT_EQ(labeller->kept(0).count, 998 * 898);
  EXPECT_EQ(labeller->kept(0).box, (PixelRect{1, 1, 999, 899}));
}

}  // namespace
