#include "plate/region_label.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>
#include <utility>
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

// The pixel-by-pixel flood labeller as it was (8 neighbours in a fixed order, an explicit
// stack): the reference of the span flood. Returns the kept regions (exclusive ends) and
// leaves the marks in the image; with a seed, labels that one region only (inclusive).
struct RefRegion {
  PixelRect box;
  int count;
};
std::vector<RefRegion> ReferenceLabel(const ByteMatrix& img, int w, int h, int min_size, bool size_test,
                                      int seed_x = -1, int seed_y = -1) {
  static constexpr int kDx[8] = {-1, 1, -1, 0, 1, -1, 0, 1};
  static constexpr int kDy[8] = {0, 0, 1, 1, 1, -1, -1, -1};
  std::vector<RefRegion> kept;
  if (w < 3 || h < 3) return kept;
  plate::Rows rows = img.rows();
  for (int x = 0; x < w; ++x) rows[0][x] = rows[h - 1][x] = 0;
  for (int y = 0; y < h; ++y) rows[y][0] = rows[y][w - 1] = 0;
  auto flood = [&](int x, int y, int label, RefRegion& r) {
    const uint8_t mark = static_cast<uint8_t>(label % 254 + 1);
    std::vector<std::pair<int, int>> stack;
    rows[y][x] = mark;
    r = {{x, y, x, y}, 1};
    for (;;) {
      int next = -1;
      for (int k = 0; k < 8 && next < 0; ++k)
        if (rows[y + kDy[k]][x + kDx[k]] == 255) next = k;
      if (next >= 0) {
        stack.push_back({x, y});
        x += kDx[next];
        y += kDy[next];
        rows[y][x] = mark;
        r.box = {std::min(r.box.x0, x), std::min(r.box.y0, y), std::max(r.box.x1, x), std::max(r.box.y1, y)};
        ++r.count;
      } else {
        if (stack.empty()) return;
        std::tie(x, y) = stack.back();
        stack.pop_back();
      }
    }
  };
  if (seed_x >= 0) {
    RefRegion r{};
    flood(seed_x, seed_y, 1, r);
    kept.push_back(r);
    return kept;
  }
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x) {
      if (rows[y][x] != 255) continue;
      const int label = static_cast<int>(kept.size()) + 1;
      if (label >= CRegionLabel::kMaxLabels) return kept;
      RefRegion r{};
      flood(x, y, label, r);
      if (!size_test || r.count > min_size) kept.push_back({{r.box.x0, r.box.y0, r.box.x1 + 1, r.box.y1 + 1}, r.count});
    }
  return kept;
}

// The labeller (span by span) gives the pixel flood's marks, regions, counts and boxes on
// random images of every density and size (one or two rows and columns included), with
// and without the minimum size, up to the label cap, and for seeded regions whether the
// seed is set or not.
TEST(CRegionLabel, SpansGiveThePixelFloodsMarksAndRegions) {
  std::mt19937 rng(31);
  auto labeller = std::make_unique<CRegionLabel>(0);
  for (int round = 0; round < 400; ++round) {
    const int w = 1 + static_cast<int>(rng() % (round % 4 == 0 ? 8 : 160));
    const int h = 1 + static_cast<int>(rng() % (round % 4 == 1 ? 6 : 90));
    const int density = static_cast<int>(rng() % 101);
    const int min_size = round % 3 == 0 ? 0 : static_cast<int>(rng() % 15);
    ByteMatrix img(w, h), ref(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool set = round % 7 == 0 ? (x + y) % 3 != 0 : static_cast<int>(rng() % 100) < density;
        img.rows()[y][x] = ref.rows()[y][x] = set ? 255 : static_cast<uint8_t>(round % 5 == 0 ? rng() % 3 * 60 : 0);
      }
    const bool seeded = round % 6 == 5 && w >= 3 && h >= 3;
    const int sx = seeded ? 1 + static_cast<int>(rng() % (w - 2)) : -1;
    const int sy = seeded ? 1 + static_cast<int>(rng() % (h - 2)) : -1;
    const bool size_test = round % 2 == 0;
    const std::vector<RefRegion> want = ReferenceLabel(ref, w, h, min_size, size_test, sx, sy);
    labeller->SetImageAndMinSize(img.rows(), w, h, 255, min_size);
    if (seeded)
      labeller->LabelRegionAt(sy, sx);
    else if (size_test)
      labeller->LabelRegions();
    else
      labeller->LabelImage();
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) wrong += img.rows()[y][x] != ref.rows()[y][x];
    ASSERT_EQ(wrong, 0) << "round " << round;
    if (seeded) {
      ASSERT_EQ(want.size(), 1u);
      EXPECT_EQ(labeller->seeded().box, want[0].box) << "round " << round;
      EXPECT_EQ(labeller->seeded().count, want[0].count) << "round " << round;
      continue;
    }
    ASSERT_EQ(labeller->kept_count(), static_cast<int>(want.size())) << "round " << round;
    for (int i = 0; i < labeller->kept_count(); ++i) {
      EXPECT_EQ(labeller->kept(i).box, want[static_cast<size_t>(i)].box) << "round " << round << " region " << i;
      EXPECT_EQ(labeller->kept(i).count, want[static_cast<size_t>(i)].count) << "round " << round << " region " << i;
    }
  }
}

// The runs of a row of bits are the runs of its pixels, for every width up to five words
// (not only whole words), all set, all clear, alternating and random rows; long runs keep
// their last pixel where a limit is given. The list holds only the room the function asks
// for.
TEST(BitRowRuns, GivesThePixelRuns) {
  std::mt19937 rng(64);
  for (int width = 1; width <= 320; ++width)
    for (int pattern = 0; pattern < 6; ++pattern) {
      std::vector<uint8_t> px(static_cast<size_t>(width));
      for (int x = 0; x < width; ++x)
        px[static_cast<size_t>(x)] = pattern == 0   ? 0
                                     : pattern == 1 ? 1
                                     : pattern == 2 ? x % 2
                                     : pattern == 3 ? (x / 64) % 2
                                                    : static_cast<int>(rng() % 100) < (pattern == 4 ? 50 : 90);
      std::vector<uint64_t> bits(static_cast<size_t>(width + 63) / 64, 0);
      for (int x = 0; x < width; ++x)
        if (px[static_cast<size_t>(x)]) bits[static_cast<size_t>(x / 64)] |= uint64_t{1} << (x % 64);
      std::vector<plate::PixelRun> want;
      for (int x = 0; x < width; ++x)
        if (px[static_cast<size_t>(x)] && (x == 0 || !px[static_cast<size_t>(x - 1)])) {
          int e = x;
          while (e + 1 < width && px[static_cast<size_t>(e + 1)]) ++e;
          want.push_back({x, e});
        }
      // Without a limit, and with limits that cut the long runs to their last pixel.
      for (const int limit : {INT32_MAX, 0, 3, 60}) {
        std::vector<plate::PixelRun> got(plate::BitRowRunsRoom(width), plate::PixelRun{-7, -7});
        const int n = plate::BitRowRuns(bits.data(), width, got.data(), limit);
        ASSERT_EQ(n, static_cast<int>(want.size())) << "width " << width << " pattern " << pattern;
        for (int i = 0; i < n; ++i) {
          const plate::PixelRun& w = want[static_cast<size_t>(i)];
          EXPECT_EQ(got[static_cast<size_t>(i)].x0, w.x1 - w.x0 >= limit ? w.x1 : w.x0)
              << width << " " << pattern << " " << limit;
          EXPECT_EQ(got[static_cast<size_t>(i)].x1, w.x1) << width << " " << pattern << " " << limit;
        }
      }
    }
}

}  // namespace

// The run labeller gives the flood labeller's regions, in its order, on random images of
// every density (spirals, diagonals and thin rings included), with and without the
// minimum size, up to the 2047-region cap; every other image has its first and last
// columns clear below the first row and above the last (the labeller's copy for images
// whose runs stay inside the labelled columns).
TEST(CRunLabel, GivesTheFloodLabellersRegionsOnRandomImages) {
  std::mt19937 rng(24);
  plate::CRunLabel reused(64);  // one labeller for every round, too small at first
  for (int round = 0; round < 600; ++round) {
    const int w = 3 + static_cast<int>(rng() % 120), h = 3 + static_cast<int>(rng() % 90);
    const int density = static_cast<int>(rng() % 100);  // percent of set pixels
    const int min_size = (round % 3 == 0) ? 0 : static_cast<int>(rng() % 12);
    ByteMatrix img(w, h);
    std::vector<plate::PixelRun> runs;
    std::vector<int32_t> row_start;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) img.rows()[y][x] = static_cast<int>(rng() % 100) < density ? 255 : 0;
    if (round % 2 == 1)
      for (int y = 1; y < h - 1; ++y) img.rows()[y][0] = img.rows()[y][w - 1] = 0;
    for (int y = 0; y < h; ++y) {
      row_start.push_back(static_cast<int32_t>(runs.size()));
      for (int x = 0; x < w; ++x)
        if (img.rows()[y][x] && (x == 0 || !img.rows()[y][x - 1])) {
          int e = x;
          while (e + 1 < w && img.rows()[y][e + 1]) ++e;
          runs.push_back({x, e});
        }
      runs.push_back(plate::kRowEndRun);
    }
    row_start.push_back(static_cast<int32_t>(runs.size()));
    plate::CRunLabel by_runs;
    ASSERT_TRUE(by_runs.LabelRegions(runs.data(), row_start.data(), w, h, min_size));
    auto flood = std::make_unique<CRegionLabel>(min_size);
    flood->SetImage(img.rows(), w, h, 255);
    flood->LabelRegions();
    ASSERT_TRUE(reused.LabelRegions(runs.data(), row_start.data(), w, h, min_size));
    ASSERT_EQ(by_runs.kept_count(), flood->kept_count()) << "round " << round;
    ASSERT_EQ(reused.kept_count(), flood->kept_count()) << "round " << round;
    for (int i = 0; i < flood->kept_count(); ++i) {
      EXPECT_EQ(by_runs.kept(i).box, flood->kept(i).box) << "round " << round << " region " << i;
      EXPECT_EQ(by_runs.kept(i).count, flood->kept(i).count) << "round " << round << " region " << i;
      EXPECT_EQ(reused.kept(i).box, flood->kept(i).box) << "round " << round << " region " << i;
      EXPECT_EQ(reused.kept(i).count, flood->kept(i).count) << "round " << round << " region " << i;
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
    runs.push_back(plate::kRowEndRun);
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
    std::vector<plate::PixelRun> runs;
    std::vector<int32_t> row_start;
    for (int y = 0; y < rows; ++y) {
      row_start.push_back(static_cast<int32_t>(runs.size()));
      runs.push_back({0, 1001});
      runs.push_back(plate::kRowEndRun);
    }
    row_start.push_back(static_cast<int32_t>(runs.size()));
    plate::CRunLabel by_runs;
    EXPECT_EQ(by_runs.LabelRegions(runs.data(), row_start.data(), 1002, rows, 0), rows == 1001) << rows;
  }
}
