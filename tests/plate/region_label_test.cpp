#include "plate/region_label.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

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

// The run labeller gives the flood labeller's regions, in its order, on random images of
// every density (spirals, diagonals and thin rings included), with and without the
// minimum size, up to the 2047-region cap.
TEST(CRunLabel, GivesTheFloodLabellersRegionsOnRandomImages) {
  std::mt19937 rng(24);
  for (int round = 0; round < 300; ++round) {
    const int w = 3 + static_cast<int>(rng() % 120), h = 3 + static_cast<int>(rng() % 90);
    const int density = static_cast<int>(rng() % 100);  // percent of set pixels
    const int min_size = (round % 3 == 0) ? 0 : static_cast<int>(rng() % 12);
    ByteMatrix img(w, h);
    std::vector<plate::PixelRun> runs;
    std::vector<int32_t> row_start;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) img.rows()[y][x] = static_cast<int>(rng() % 100) < density ? 255 : 0;
    for (int y = 0; y < h; ++y) {
      row_start.push_back(static_cast<int32_t>(runs.size()));
      for (int x = 0; x < w; ++x)
        if (img.rows()[y][x] && (x == 0 || !img.rows()[y][x - 1])) {
          int e = x;
          while (e + 1 < w && img.rows()[y][e + 1]) ++e;
          runs.push_back({x, e});
        }
    }
    row_start.push_back(static_cast<int32_t>(runs.size()));
    plate::CRunLabel by_runs;
    ASSERT_TRUE(by_runs.LabelRegions(runs.data(), row_start.data(), w, h, min_size));
    auto flood = std::make_unique<CRegionLabel>(min_size);
    flood->SetImage(img.rows(), w, h, 255);
    flood->LabelRegions();
    ASSERT_EQ(by_runs.kept_count(), flood->kept_count()) << "round " << round;
    for (int i = 0; i < flood->kept_count(); ++i) {
      EXPECT_EQ(by_runs.kept(i).box, flood->kept(i).box) << "round " << round << " region " << i;
      EXPECT_EQ(by_runs.kept(i).count, flood->kept(i).count) << "round " << round << " region " << i;
    }
  }
}

TEST(CRunLabel, StopsAtThe2048thLabelAsTheFloodDoes) {
  ByteMatrix img(202, 44);
  std::vector<plate::PixelRun> runs;
  std::vector<int32_t> row_start;
  for (int y = 0; y < 44; ++y) {
    row_start.push_back(static_cast<int32_t>(runs.size()));
    if (y % 2 == 1 && y < 43)
      for (int x = 1; x < 201; x += 2) runs.push_back({x, x});
  }
  row_start.push_back(static_cast<int32_t>(runs.size()));
  plate::CRunLabel by_runs;
  ASSERT_TRUE(by_runs.LabelRegions(runs.data(), row_start.data(), 202, 44, 0));
  ASSERT_EQ(by_runs.kept_count(), 2047);
  EXPECT_EQ(by_runs.kept(2046).box, (PixelRect{93, 41, 94, 42}));
}

TEST(CRunLabel, ARegionOfTheFloodsStackLimitIsLeftToTheFlood) {
  // 1002 x 1002 all set: the inner 1000 x 1000 region reaches the 999,990 pixels at which
  // the flood labeller cuts regions; 999 full rows stay below it.
  for (const int rows : {1002, 1001}) {
    std::vector<plate::PixelRun> runs(static_cast<size_t>(rows), plate::PixelRun{0, 1001});
    std::vector<int32_t> row_start(static_cast<size_t>(rows) + 1);
    for (int y = 0; y <= rows; ++y) row_start[static_cast<size_t>(y)] = y;
    plate::CRunLabel by_runs;
    EXPECT_EQ(by_runs.LabelRegions(runs.data(), row_start.data(), 1002, rows, 0), rows == 1001) << rows;
  }
}
