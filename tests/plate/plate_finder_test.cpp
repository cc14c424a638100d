// The plate finder's stages, each driven on its own with the boxes and binary images
// it would see, and the finder as a whole on drawn frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "plate/plate_finder.h"
#include "plate/plate_front.h"
#include "support/test_support.h"

namespace {

using namespace plate;

constexpr int kW = 640;
constexpr int kH = 480;

class FinderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    f = std::make_unique<CPlateFinder>(kW, kH);
    f->m_width = kW;
    f->m_height = kH;
    Scale(1);
  }
  void Scale(int s) {
    f->m_param.m_scale = s;
    f->m_param.Rescale(s);
  }
  // Levels are painted as bits, level 2 also as bytes, as a frame makes them.
  void ClearLevels() {
    std::fill(f->m_levelBitStore.begin(), f->m_levelBitStore.end(), uint64_t{0});
    for (int s = 0; s < 2; ++s)
      for (int y = 0; y < kH; ++y) std::memset(f->m_levelTwo[s][y], 0, kW);
  }
  void Paint(int set, int level, const PixelRect& r, uint8_t v = 255) {
    for (int y = std::max(r.y0, 0); y < std::min(r.y1, kH); ++y) {
      uint64_t* bits = f->m_levelBits[set][level].row(y);
      for (int x = std::max(r.x0, 0); x < std::min(r.x1, kW); ++x) {
        const uint64_t bit = uint64_t{1} << (x % 64);
        bits[x / 64] = v ? (bits[x / 64] | bit) : (bits[x / 64] & ~bit);
        if (level == 2) f->m_levelTwo[set][y][x] = v;
      }
    }
  }
  void SetKept(int level, const std::vector<PixelRect>& boxes) {
    f->m_keptCount[level] = static_cast<int>(boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) f->m_kept[static_cast<size_t>(level)][i] = boxes[i];
  }
  std::unique_ptr<CPlateFinder> f;
};

// --- Box filter ------------------------------------------------------------------------

TEST(CharBoxStageTest, KeepsBySizeOrNarrowRangeAndWidensNarrowBoxes) {
  CharBoxStage stage;
  // Nominal width 16, largest 42, smallest 8; heights 10 .. 66.
  const int32_t block[16] = {16, 42, 8, 25, 66, 10, 0, 0, 1, 1, 600, 400, 1, 1, 600, 400};
  const PixelRect boxes[] = {{0, 0, 20, 30}, {0, 0, 43, 30}, {0, 0, 3, 30}, {0, 0, 20, 9}, {0, 0, 20, 67}, {0, 0, 0, 30}};
  stage.SetBoxes(6, boxes, 640, 480, block);
  // Narrow range: trunc((8 - 16) + 6.88) = -1 .. trunc((42 - 16) + 6.88) = 32.
  EXPECT_EQ(stage.narrow_low(), -1);
  EXPECT_EQ(stage.narrow_high(), 32);
  stage.KeepBySize();
  ASSERT_EQ(stage.kept_count(), 3);  // 20 wide, 3 wide (narrow range), 0 wide (narrow range)
  EXPECT_EQ(stage.kept(0), (PixelRect{0, 0, 20, 30}));
  EXPECT_EQ(stage.kept(1), (PixelRect{0, 0, 3, 30}));

  stage.KeepBySizeAndWiden(10.0f);
  // 3 < 0.8 x 10: g = 7 -> left trunc(0 - 2.8) = -2, right trunc(3 + 4.2) = 7.
  EXPECT_EQ(stage.kept(1), (PixelRect{-2, 0, 7, 30}));
  EXPECT_TRUE(stage.widened(1));
  EXPECT_FALSE(stage.widened(0));
}

TEST(CharBoxStageTest, TakesAtMostAThousandBoxes) {
  CharBoxStage stage;
  std::vector<PixelRect> boxes(1500, PixelRect{0, 0, 10, 20});
  const int32_t block[16] = {16, 42, 8, 25, 66, 10};
  stage.SetBoxes(1500, boxes.data(), 640, 480, block);
  stage.KeepBySize();
  EXPECT_EQ(stage.count(), 1000);
  EXPECT_EQ(stage.kept_count(), 1000);
}

// --- Blobs -------------------------------------------------------------------------------

TEST_F(FinderTest, LongHorizontalStrokeKeepsOnlyItsLastPixelFromSixtyOnePixels) {
  std::vector<uint8_t> px(static_cast<size_t>(kW) * 10, 0);
  std::vector<uint8_t*> rows(10);
  for (int y = 0; y < 10; ++y) rows[static_cast<size_t>(y)] = px.data() + y * kW;
  std::memset(rows[2] + 100, 255, 61);  // run of 61: length - 1 = 60
  std::memset(rows[5] + 100, 255, 60);
  f->CleanBlobImage(kW, 10, rows.data());
  for (int x = 100; x < 160; ++x) EXPECT_EQ(rows[2][x], 0) << x;
  EXPECT_EQ(rows[2][160], 255);
  for (int x = 100; x < 160; ++x) EXPECT_EQ(rows[5][x], 255) << x;
}

TEST_F(FinderTest, DenseBandWithoutBackgroundStretchIsErasedAtHalfSizeOnly) {
  // Rows 100 .. 140: set pixels every 30 columns, so no background stretch of 39.
  auto make = [](std::vector<uint8_t>& px, std::vector<uint8_t*>& rows) {
    px.assign(static_cast<size_t>(kW) * kH, 0);
    rows.resize(kH);
    for (int y = 0; y < kH; ++y) rows[static_cast<size_t>(y)] = px.data() + static_cast<size_t>(y) * kW;
    for (int y = 100; y < 140; ++y)
      for (int x = 40; x < kW; x += 30) rows[static_cast<size_t>(y)][x] = rows[static_cast<size_t>(y)][x + 1] = 255;
    // A character elsewhere, on background.
    for (int y = 300; y < 330; ++y) std::memset(rows[static_cast<size_t>(y)] + 300, 255, 10);
  };
  std::vector<uint8_t> px;
  std::vector<uint8_t*> rows;
  make(px, rows);
  Scale(2);
  f->CleanBlobImage(kW, kH, rows.data());
  EXPECT_EQ(rows[120][100], 0);
  EXPECT_EQ(rows[310][305], 255);

  make(px, rows);
  Scale(1);
  f->CleanBlobImage(kW, kH, rows.data());
  EXPECT_EQ(rows[120][100], 255);
}

TEST_F(FinderTest, BlobTopMustLieBelowRowThirtyAndThinBlobsAreWidened) {
  ClearLevels();
  // Level 0 of the bright set: blobs 10 wide and 30 high at tops 30 and 31.
  Paint(CPlateFinder::kBright, 0, {100, 30, 110, 60});
  Paint(CPlateFinder::kBright, 0, {200, 31, 210, 61});
  f->ExtractCharBlobs(kW, kH, CPlateFinder::kBright);
  ASSERT_EQ(f->m_blobCount[0], 1);
  EXPECT_EQ(f->m_blobs[0][0], (PixelRect{200, 31, 210, 61}));

  f->FilterCharBlobs(0, kW, kH, CPlateFinder::kBright);
  ASSERT_EQ(f->m_keptCount[0], 1);
  // Ratio 3.0: g = 30 / 1.7 - 10 = 7.647..: left trunc(200 - 1.53) = 198, right
  // trunc(210 + 5.35) = 215.
  EXPECT_EQ(f->m_kept[0][0], (PixelRect{198, 31, 215, 61}));
  // Levels without blobs keep nothing (nothing of another pass stays behind).
  EXPECT_EQ(f->m_keptCount[1], 0);
}

TEST_F(FinderTest, ManySmallRegionsStayWithinTheBlobTables) {
  ClearLevels();
  // 3,000 regions of 10 x 10 pixels on one level: the labeller keeps 2,047 of them.
  int n = 0;
  for (int y = 40; y + 11 < kH && n < 3000; y += 11)
    for (int x = 2; x + 11 < kW && n < 3000; x += 11, ++n) Paint(CPlateFinder::kDark, 3, {x, y, x + 10, y + 10});
  ASSERT_GT(n, 2047);
  f->ExtractCharBlobs(kW, kH, CPlateFinder::kDark);
  EXPECT_LE(f->m_blobCount[3], 2047);
  EXPECT_GT(f->m_blobCount[3], 1000);
  // 2,047 character-sized blobs: the box filter takes 1,000 of them.
  for (int i = 0; i < 2047; ++i) f->m_blobs[3][static_cast<size_t>(i)] = {i % 600, 40 + i / 600, i % 600 + 20, 80 + i / 600};
  f->m_blobCount[3] = 2047;
  f->FilterCharBlobs(1, kW, kH, CPlateFinder::kDark);
  EXPECT_EQ(f->m_keptCount[3], 1000);
}

// A night plate's ground along its edge passes the bright levels as a light frame; the
// digits that touch it (the first and last on the sides, all four at the foot) come out
// as blobs of their own. A solid block of the same size is no frame and gives none; nor
// is the same region in a scene as bright as the plate (a day's bright clutter).
TEST_F(FinderTest, DigitsJoinedToAPlatesLightFrameAreSplitFromIt) {
  Scale(2);
  ClearLevels();
  const int set = CPlateFinder::kBright;
  const PixelRect plate{200, 100, 280, 140};
  // The searched image: the plate at 150 under the flash, the scene at 30.
  auto grey = [&](uint8_t scene) {
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const bool on_plate = x >= plate.x0 && x < plate.x1 && y >= plate.y0 && y < plate.y1;
        const bool on_block = x >= 400 && x < 480 && y >= 300 && y < 340;
        f->m_work.rows()[y][x] = on_plate || on_block ? 150 : scene;
      }
  };
  grey(30);
  Paint(set, 0, plate);
  Paint(set, 0, {plate.x0 + 5, plate.y0 + 3, plate.x1 - 5, plate.y1 - 3}, 0);
  const int lefts[4] = {205, 223, 241, 263};
  for (int x : lefts) {  // hollow digits 12 x 20 standing on the frame's foot
    Paint(set, 0, {x, 117, x + 12, 137});
    Paint(set, 0, {x + 2, 119, x + 10, 135}, 0);
  }
  Paint(set, 0, {400, 300, 480, 340});  // a solid block
  f->ExtractCharBlobs(kW, kH, set);
  ASSERT_EQ(f->m_blobCount[0], 4);
  for (int i = 0; i < 4; ++i) {
    const PixelRect& b = f->m_blobs[0][static_cast<size_t>(i)];
    bool matched = false;
    for (int x : lefts) matched = matched || (std::abs(b.x0 - x) <= 1 && std::abs(b.x1 - (x + 12)) <= 1);
    EXPECT_TRUE(matched) << i << ": " << b.x0 << ".." << b.x1;
    EXPECT_EQ(b.y0, 117) << i;
    EXPECT_GE(b.y1, 135) << i;
  }
  // The same levels in a scene as bright as the plate: the region is left whole.
  grey(140);
  f->ExtractCharBlobs(kW, kH, set);
  EXPECT_EQ(f->m_blobCount[0], 0);
  // The dark set keeps its levels as they are.
  ClearLevels();
  Paint(CPlateFinder::kDark, 0, plate);
  Paint(CPlateFinder::kDark, 0, {plate.x0 + 5, plate.y0 + 3, plate.x1 - 5, plate.y1 - 3}, 0);
  for (int x : lefts) Paint(CPlateFinder::kDark, 0, {x, 117, x + 12, 137});
  f->ExtractCharBlobs(kW, kH, CPlateFinder::kDark);
  EXPECT_EQ(f->m_blobCount[0], 0);
}

// The blobs taken from a level's runs are those of the cleaned, flooded copy, at both
// scales: characters, strokes longer than the trimming limit, single noise pixels, dense
// clutter bands (erased at half size) and random speckle of every density.
TEST_F(FinderTest, BlobsFromRunsEqualTheFloodedCleanedLevel) {
  std::mt19937 rng(2424);
  auto rnd = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::vector<PixelRect> by_runs(kMaxBlobs), by_flood(kMaxBlobs);
  for (int round = 0; round < 40; ++round) {
    Scale(1 + round % 2);
    ClearLevels();
    // The level painted as bytes here, then packed into the finder's bits.
    std::vector<uint8_t> pixels(static_cast<size_t>(kW) * kH, 0);
    std::vector<uint8_t*> level(kH);
    for (int y = 0; y < kH; ++y) level[static_cast<size_t>(y)] = pixels.data() + static_cast<size_t>(y) * kW;
    auto paint = [&](const PixelRect& r, uint8_t v = 255) {
      for (int y = std::max(r.y0, 0); y < std::min(r.y1, kH); ++y)
        for (int x = std::max(r.x0, 0); x < std::min(r.x1, kW); ++x) level[static_cast<size_t>(y)][x] = v;
    };
    const int speckle = rnd(4) == 0 ? rnd(60) : rnd(6);  // percent
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (rnd(100) < speckle) level[y][x] = 255;
    for (int i = rnd(80); i > 0; --i) {  // character strokes and boxes
      const int x = rnd(kW), y = rnd(kH), w = 2 + rnd(40), h = 5 + rnd(70);
      paint({x, y, x + w, y + h});
      if (rnd(2)) paint({x + 2, y + 2, x + w - 2, y + h - 2}, 0);
    }
    for (int i = rnd(30); i > 0; --i) {  // long horizontal strokes, some of 61 and 121
      const int x = rnd(kW), y = rnd(kH), len = rnd(3) == 0 ? 61 + 60 * rnd(2) : 20 + rnd(200);
      paint({x, y, x + len, y + 1 + rnd(2)});
    }
    for (int i = rnd(3); i > 0; --i) {  // clutter bands, spaced about the 39-pixel stretch
      const int y0 = rnd(kH - 50), rows = 2 + rnd(45), step = 30 + rnd(12);
      for (int y = y0; y < y0 + rows; ++y)
        for (int x = rnd(step); x < kW; x += step) level[y][x] = level[y][x + 1 < kW ? x + 1 : x] = 255;
    }
    const int w = kW - rnd(64), h = kH - rnd(8);  // rows of whole and broken 64-pixel blocks
    // The level's bits for this width: the pixels right of it stay out.
    for (int y = 0; y < h; ++y) plate::PackRowBits(level[static_cast<size_t>(y)], w, f->m_levelBits[CPlateFinder::kDark][round % kFinderLevels].row(y));
    const int n_runs = f->LevelBlobsByRuns(w, h, CPlateFinder::kDark, round % kFinderLevels, by_runs.data());
    const int n_flood = f->LevelBlobsByFlood(w, h, CPlateFinder::kDark, round % kFinderLevels, by_flood.data());
    ASSERT_EQ(n_runs, n_flood) << "round " << round;
    for (int i = 0; i < n_flood; ++i) EXPECT_EQ(by_runs[i], by_flood[i]) << "round " << round << " blob " << i;
  }
}

// --- Digit-group model ---------------------------------------------------------------------

TEST_F(FinderTest, FiveBoxesWithAThinFifthGiveTheFourBoxHypothesis) {
  ClearLevels();
  SetKept(0, {{100, 100, 114, 124}, {118, 100, 132, 124}, {136, 100, 150, 124}, {154, 100, 168, 124}, {172, 100, 174, 124}});
  PLATEHYPOINFO list[kMaxHypotheses];
  int count = 0;
  f->SearchDigitGroupModel(0, kW, kH, 3.0f, 4.3f, list, &count, CPlateFinder::kBright);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(list[0].byCount, 4);
  EXPECT_EQ(list[0].rcChar[0], (PixelRect{100, 100, 114, 124}));
  EXPECT_EQ(list[0].rcChar[3], (PixelRect{154, 100, 168, 124}));
  EXPECT_EQ(list[0].byLevel, 0);
  EXPECT_EQ(list[0].byVariant, 4);  // nothing above the group: the new layout
  EXPECT_EQ(f->m_groupWidth[0][0], 68);
}

TEST_F(FinderTest, ThreeBoxSeedIsRecordedEvenWhenTheRowIsRejected) {
  ClearLevels();
  SetKept(2, {{100, 100, 114, 124}, {118, 100, 132, 124}, {136, 100, 150, 124}});
  PLATEHYPOINFO list[kMaxHypotheses];
  int count = 0;
  f->SearchDigitGroupModel(0, kW, kH, 3.0f, 4.3f, list, &count, CPlateFinder::kBright);
  EXPECT_EQ(count, 0);
  ASSERT_EQ(f->m_seedCount[2], 1);
  EXPECT_EQ(f->m_seeds[2][0].x, 200);
  EXPECT_EQ(f->m_seeds[2][0].y, 200);
  EXPECT_EQ(f->m_seeds[2][0].z, 0);

  // Six boxes in the seed's window: neither a seed nor a hypothesis from that seed.
  f->m_seedCount[2] = 0;
  SetKept(2, {{100, 100, 112, 124}, {114, 100, 126, 124}, {128, 100, 140, 124}, {142, 100, 154, 124},
              {156, 100, 168, 124}, {170, 100, 182, 124}});
  f->SearchDigitGroupModel(0, kW, kH, 3.0f, 4.3f, list, &count, CPlateFinder::kBright);
  for (int i = 0; i < f->m_seedCount[2]; ++i) EXPECT_NE(f->m_seeds[2][static_cast<size_t>(i)].x, 200);
  for (int i = 0; i < count; ++i) EXPECT_NE(list[i].rcChar[0].x0, 100);
}

TEST_F(FinderTest, OverlapOfOnePixelRejectsTheRowUnlessTiltModeIsSet) {
  ClearLevels();
  SetKept(0, {{100, 100, 114, 124}, {113, 100, 127, 124}, {131, 100, 145, 124}, {149, 100, 163, 124}});
  PLATEHYPOINFO list[kMaxHypotheses];
  int count = 0;
  f->SearchDigitGroupModel(0, kW, kH, 3.0f, 4.3f, list, &count, CPlateFinder::kBright);
  EXPECT_EQ(count, 0);
  f->m_tiltMode = 1;
  f->SearchDigitGroupModel(0, kW, kH, 3.0f, 4.3f, list, &count, CPlateFinder::kBright);
  EXPECT_EQ(count, 1);
}

TEST_F(FinderTest, UpperBandCloseToTheDigitsGivesTheOldLayout) {
  ClearLevels();
  const std::vector<PixelRect> row = {{100, 100, 114, 124}, {118, 100, 132, 124}, {136, 100, 150, 124}, {154, 100, 168, 124}};
  SetKept(0, row);
  // Ink in the band above the group (rows 88 .. 96) from the group's left: shift 0.
  Paint(CPlateFinder::kBright, 2, {100, 90, 150, 96});
  PLATEHYPOINFO list[kMaxHypotheses];
  int count = 0;
  f->SearchDigitGroupModel(0, kW, kH, 3.0f, 4.3f, list, &count, CPlateFinder::kBright);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(list[0].byVariant, 0);
  // Kind 2 always marks its hypotheses 2.
  f->SearchDigitGroupModel(2, kW, kH, 2.0f, 7.3f, list, &count, CPlateFinder::kBright);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(list[0].byVariant, 2);
}

TEST(FinderTables, FullTablesRefuseSeedsAndCompanionsInsteadOfWritingPastThem) {
  auto f = std::make_unique<CPlateFinder>(1300, 960);
  f->m_width = 1300;
  f->m_height = 960;
  f->m_param.m_scale = 1;
  // 1,024 blobs in rows on one level: every blob with two or three companions to its
  // right is a seed (62 a row); the searches of kinds 0 and 2 give 1,984 seeds.
  f->m_keptCount[0] = 1024;
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 64; ++c) f->m_kept[0][static_cast<size_t>(r * 64 + c)] = {2 + c * 20, 40 + r * 26, 9 + c * 20, 60 + r * 26};
  PLATEHYPOINFO list[kMaxHypotheses];
  int count = 0;
  f->SearchDigitGroupModel(0, 1300, 960, 3.0f, 4.3f, list, &count, CPlateFinder::kBright);
  EXPECT_EQ(count, kMaxHypotheses);
  f->SearchDigitGroupModel(2, 1300, 960, 3.0f, 7.3f, list, &count, CPlateFinder::kBright);
  EXPECT_EQ(f->m_seedCount[0], kMaxSeeds);
  EXPECT_EQ(f->m_refused.seeds, 1984u - 1024u);

  // A seed with 250 blobs in its window keeps itself and 199 of them.
  f->m_keptCount[0] = 0;
  f->m_keptCount[1] = 251;
  f->m_kept[1][0] = {300, 100, 310, 120};
  for (int i = 1; i < 251; ++i) f->m_kept[1][static_cast<size_t>(i)] = {320, 100, 330, 120};
  f->SearchDigitGroupModel(0, 1300, 960, 3.0f, 4.3f, list, &count, CPlateFinder::kBright);
  EXPECT_EQ(f->m_refused.windowBoxes, 51u);
}

// --- Count match and fine constraint ---------------------------------------------------------

PLATEHYPOINFO FourBoxHypothesis(int x, int y, int level, float slant = 0.0f) {
  PLATEHYPOINFO h{};
  for (int k = 0; k < 4; ++k) h.rcChar[k] = {x + 18 * k, y, x + 18 * k + 14, y + 24};
  h.byCount = 4;
  h.byLevel = static_cast<uint8_t>(level);
  h.fSlant = slant;
  return h;
}

TEST_F(FinderTest, FirstBoxesThreeApartJoinFourApartOpenANewRecordAndAFourthPositionOpensNothing) {
  PLATEHYPOINFO list[6] = {FourBoxHypothesis(100, 100, 1), FourBoxHypothesis(103, 97, 3), FourBoxHypothesis(104, 100, 5),
                           FourBoxHypothesis(300, 100, 2), FourBoxHypothesis(400, 100, 2), FourBoxHypothesis(108, 100, 7)};
  PLATEMATCHINFO records[kMaxMatches];
  const int n = f->MatchHypothesesByCount(0, records, 4, list, 6);
  ASSERT_EQ(n, 3);
  // Record 0: founder 0 with hypothesis 1 (3 apart); hypothesis 2 is 4 apart from the
  // record's (100, 100): a record of its own, which hypothesis 5 (4 apart from 104) does
  // not join either; the fourth position (400) opens nothing.
  EXPECT_EQ(records[0].nScore, 2);
  EXPECT_EQ(records[0].nLevel, (1 + 3) / 2);
  EXPECT_EQ(records[0].rcBox, (PixelRect{100, 100, 168, 124}));
  EXPECT_EQ(records[1].rcBox.x0, 104);
  EXPECT_EQ(records[1].nScore, 1);
  EXPECT_EQ(records[2].rcBox.x0, 300);
  EXPECT_EQ(list[1].byGroup, 1);
  EXPECT_EQ(list[4].byGroup, 0);
  EXPECT_EQ(list[5].byGroup, 0);
}

TEST_F(FinderTest, VotesAreCappedAndOneRowGroupsStartWithFive) {
  std::vector<PLATEHYPOINFO> list(15);
  for (int i = 0; i < 15; ++i) list[static_cast<size_t>(i)] = FourBoxHypothesis(100, 100, i % 10, static_cast<float>(i));
  list[3].fSlant = -1.0f;  // left out of the mean slant
  PLATEMATCHINFO records[kMaxMatches];
  ASSERT_EQ(f->MatchHypothesesByCount(0, records, 4, list.data(), 15), 1);
  EXPECT_EQ(records[0].nScore, 5);
  // Ten members kept (the first ten), the other five refused; slant 3 left out.
  EXPECT_EQ(records[0].nMembers, kMatchMembers);
  EXPECT_FLOAT_EQ(records[0].fMeanSlant, (0 + 1 + 2 + 4 + 5 + 6 + 7 + 8 + 9) / 9.0f);
  EXPECT_EQ(f->m_refused.members, 5u);

  PLATEHYPOINFO six{};
  for (int k = 0; k < 6; ++k) six.rcChar[k] = {50 + 18 * k, 100, 64 + 18 * k, 124};
  six.byCount = 6;
  ASSERT_EQ(f->MatchHypothesesByCount(8, records, 6, &six, 1), 1);
  EXPECT_EQ(records[0].nScore, 5);
  EXPECT_EQ(records[0].rcBox, (PixelRect{50, 100, 154, 124}));

  // A group whose every member has slant -1.0 has mean slant 0.
  PLATEHYPOINFO odd = FourBoxHypothesis(100, 100, 0, -1.0f);
  ASSERT_EQ(f->MatchHypothesesByCount(0, records, 4, &odd, 1), 1);
  EXPECT_EQ(records[0].fMeanSlant, 0.0f);
}

TEST_F(FinderTest, FineConstraintEmptiesGroupsOfCharactersThreeTimesTallerThanWide) {
  PLATEHYPOINFO tall{};
  for (int k = 0; k < 4; ++k) tall.rcChar[k] = {100 + 12 * k, 100, 108 + 12 * k, 126};  // 8 x 26
  tall.byCount = 4;
  tall.byGroup = 1;
  PLATEHYPOINFO normal = FourBoxHypothesis(300, 100, 4);
  normal.byGroup = 1;
  PLATEHYPOINFO ungrouped = FourBoxHypothesis(400, 100, 4);
  f->m_hypA[0][0] = tall;
  f->m_hypA[0][1] = normal;
  f->m_hypA[0][2] = ungrouped;
  f->m_countA[0] = 3;
  f->ApplyFineConstraint(0, kW, kH);
  EXPECT_EQ(f->m_countB[0], 3);
  EXPECT_EQ(f->m_hypB[0][0].byCount, 0);
  EXPECT_EQ(f->m_hypB[0][1].byCount, 4);
  EXPECT_EQ(f->m_hypB[0][1].byLevel, 4);
  EXPECT_EQ(f->m_hypB[0][2].byCount, 0);
}

// --- Plate checks --------------------------------------------------------------------------

// A digit-group record at (300, 300) - (450, 300 + height): W = 150, four characters.
PLATEMATCHINFO DigitRecord(int kind, int height = 45) {
  PLATEMATCHINFO m{};
  m.byKind = static_cast<uint8_t>(kind);
  m.rcBox = {300, 300, 450, 300 + height};
  for (int k = 0; k < 4; ++k) m.rcChar[k] = {300 + 38 * k, 300, 330 + 38 * k, 300 + height};
  m.nCount = 4;
  m.nScore = 5;
  return m;
}

class VerifyTest : public FinderTest {
 protected:
  // The areas of the "above" tests 2, 3, 5 and 6 of the digit-group check for
  // DigitRecord (not tall, v = 0): W = 150, D = (300, 300, 450, 300 + height).
  void PaintAbove(std::initializer_list<int> tests, int set, int height = 45) {
    const int bottom = 300 + height;
    for (int t : tests) {
      switch (t) {
        case 2:  // (262, 300) - (285, 334), left of the rows of test 4
          Paint(set, 2, {262, 300, 285, bottom - 15});
          break;
        case 3:  // (300, 249) - (450, 270)
          Paint(set, 2, {300, 249, 450, 270});
          break;
        case 5:  // (222, 270) - (247, bottom - 7)
          Paint(set, 2, {222, 270, 247, bottom - 8});
          break;
        case 6:  // (300, 270) - (450, 285)
          Paint(set, 2, {300, 270, 450, 285});
          break;
        default:
          break;
      }
    }
  }
};

TEST_F(VerifyTest, SevenOfEightDigitGroupTestsKeepTheScoreAndSixLoseIt) {
  ClearLevels();
  PaintAbove({2, 3, 5}, CPlateFinder::kBright);  // tests 0, 1, 4, 7 pass empty; 6 fails
  PLATEMATCHINFO m = DigitRecord(0);
  f->VerifyDigitGroupPlates(0, 1, &m);
  EXPECT_EQ(m.nScore, 5);
  EXPECT_EQ(m.bTall, 0);

  ClearLevels();
  PaintAbove({2, 3}, CPlateFinder::kBright);
  m = DigitRecord(0);
  f->VerifyDigitGroupPlates(0, 1, &m);
  EXPECT_EQ(m.nScore, 0);
}

TEST_F(VerifyTest, DigitGroupPlateWiderThanTwoPointEightTimesItsHeightLosesItsScore) {
  // Height 37: the kind-0 plate box is 241 x 81, 2.98 times wider than high.
  ClearLevels();
  PaintAbove({2, 3, 5, 6}, CPlateFinder::kBright, 37);
  PLATEMATCHINFO m = DigitRecord(0, 37);
  f->VerifyDigitGroupPlates(0, 1, &m);
  EXPECT_EQ(m.nScore, 0);
  // Height 45: 241 x 98.
  ClearLevels();
  PaintAbove({2, 3, 5, 6}, CPlateFinder::kBright, 45);
  m = DigitRecord(0, 45);
  f->VerifyDigitGroupPlates(0, 1, &m);
  EXPECT_EQ(m.nScore, 5);
}

TEST_F(VerifyTest, CharacterCloseOnTheLeftMakesTheTallVariant) {
  ClearLevels();
  PaintAbove({2, 3, 5, 6}, CPlateFinder::kDark);
  // Ink 10 columns left of the group (within trunc(0.08W) = 12).
  Paint(CPlateFinder::kDark, 2, {288, 300, 290, 330});
  PLATEMATCHINFO m = DigitRecord(3);
  f->VerifyDigitGroupPlates(3, 1, &m);
  EXPECT_EQ(m.bTall, 1);
}

TEST_F(VerifyTest, LeftGapScanAtTheImageEdgeCountsOutsideAsBackground) {
  // A group at the left edge: the crop starts at column 0 and the gap scan walks left of it.
  ClearLevels();
  PLATEMATCHINFO m = DigitRecord(3);
  m.rcBox = {5, 300, 155, 345};
  for (int k = 0; k < 4; ++k) m.rcChar[k] = {5 + 38 * k, 300, 35 + 38 * k, 345};
  f->VerifyDigitGroupPlates(3, 1, &m);
  EXPECT_EQ(m.bTall, 0);  // 15 background columns: no close character
}

TEST_F(VerifyTest, NewLayoutWithThinTallCharactersIsRejectedWithoutTheTests) {
  ClearLevels();
  // Tests 1 and 2 (above the digit box) and 4 (left of it) hold ink: all five pass.
  auto setup = [&](int char_w, int height) {
    ClearLevels();
    PLATEMATCHINFO m{};
    m.byKind = 4;
    m.rcBox = {300, 300, 500, 300 + height};
    for (int k = 0; k < 4; ++k) m.rcChar[k] = {300 + 50 * k, 300, 300 + 50 * k + char_w, 300 + height};
    m.nCount = 4;
    m.nScore = 5;
    // Test 1 and 2: D.top - 0.25W .. D.top - 0.14W over the whole width; test 4:
    // D.left - 0.12W .. D.left, D.top - 0.12W .. D.bottom.
    Paint(CPlateFinder::kBright, 2, {300, 250, 500, 272});
    Paint(CPlateFinder::kBright, 2, {276, 276, 300, 300 + height});
    return m;
  };
  PLATEMATCHINFO m = setup(40, 50);
  f->VerifyNewPlates(4, 1, &m);
  EXPECT_EQ(m.nScore, 5);  // plate box 234 x 105: 2.23
  m = setup(40, 40);
  f->VerifyNewPlates(4, 1, &m);
  EXPECT_EQ(m.nScore, 0);  // plate box 234 x 85: wider than 2.5 times its height
  m = setup(17, 50);        // characters 50 / 17 = 2.9 times taller than wide, box 50 / 200
  f->VerifyNewPlates(4, 1, &m);
  EXPECT_EQ(m.nScore, 5);  // the digit box is not high enough for the thin-character rule
  m = setup(17, 130);       // box 130 / 200 = 0.65: rejected before the tests
  f->VerifyNewPlates(4, 1, &m);
  EXPECT_EQ(m.nScore, 0);
}

TEST_F(VerifyTest, AKind19RecordNeedsThePlateEdgeAboveItsRow) {
  // Seven characters 30 x 40 (three class digits, a letter space, four serial digits):
  // D = (100, 300) - (420, 340), Wd = 320. Test 2 looks at rows 274 to 295 over columns
  // 100 to 323, test 3 at rows 343 to 361; test 1 at rows 341 and 342 over columns 196
  // to 259, under the letter.
  struct Case {
    bool top_edge, ink_under_letter;
    int score;
  };
  const Case cases[] = {
      {true, false, 5},
      {true, true, 5},    // test 1 alone fails: one failure is allowed
      {false, false, 5},  // test 2 alone fails
      {false, true, 0},   // tests 1 and 2 fail
  };
  for (const Case& c : cases) {
    ClearLevels();
    PLATEMATCHINFO m{};
    m.byKind = 19;
    const int lefts[7] = {100, 140, 180, 270, 310, 350, 390};
    for (int k = 0; k < 7; ++k) {
      m.rcChar[k] = {lefts[k], 300, lefts[k] + 30, 340};
      Paint(CPlateFinder::kDark, 2, {lefts[k] + 10, 300, lefts[k] + 18, 340});
    }
    Paint(CPlateFinder::kDark, 2, {215, 300, 250, 338});  // the letter
    m.rcBox = {100, 300, 420, 340};
    m.nCount = 7;
    m.nScore = 5;
    if (c.top_edge) Paint(CPlateFinder::kDark, 2, {90, 285, 430, 287});
    Paint(CPlateFinder::kDark, 2, {90, 352, 430, 354});  // the bottom edge
    if (c.ink_under_letter) Paint(CPlateFinder::kDark, 2, {196, 340, 260, 344});
    f->VerifyCandidatesByPlateModel(19, 1, &m);
    EXPECT_EQ(m.nScore, c.score) << c.top_edge << c.ink_under_letter;
  }
}

TEST_F(FinderTest, CountForegroundClampsItsRectangleToTheCrop) {
  ClearLevels();
  Paint(CPlateFinder::kDark, 2, {100, 100, 115, 115});
  PLATEMATCHINFO m = DigitRecord(3);
  PixelRect d, first, last;
  f->CropPlateRegion({95, 95, 115, 115}, CPlateFinder::kDark, m, &d, &first, &last);
  EXPECT_EQ(f->m_cropW, 20);
  EXPECT_EQ(f->CountForegroundInRect(0, 0, 20, 20), 14 * 14);  // right and bottom clamp to 19
  EXPECT_EQ(f->CountForegroundInRect(-10, -10, 10, 10), 25);
  EXPECT_EQ(f->CountForegroundInRect(10, 10, 5, 5), 0);
}

// --- Output ------------------------------------------------------------------------------

struct BoxCase {
  int kind;
  PixelRect box;
  int scale;
  int tall;
  PixelRect expected;
};

TEST_F(FinderTest, PlateBoxFormulasPerKind) {
  f->m_width = 2000;
  f->m_height = 2000;
  // Expected boxes worked out from the formulas (round = + 0.5 and truncate).
  const BoxCase cases[] = {
      {0, {300, 400, 500, 450}, 1, 0, {206, 352, 528, 461}},  // width 200 > 120: top moves up 0.1H + 0.5
      {0, {300, 400, 355, 430}, 1, 0, {274, 375, 363, 437}},
      {3, {300, 400, 500, 450}, 1, 0, {202, 350, 532, 475}},
      {3, {300, 400, 400, 430}, 1, 0, {251, 375, 416, 445}},  // width 100 < 115: top moves down 0.15H
      {3, {300, 400, 500, 450}, 1, 1, {214, 344, 532, 475}},  // tall variant
      {4, {301, 403, 499, 451}, 1, 0, {287, 361, 518, 463}},
      {4, {301, 403, 370, 431}, 2, 0, {296, 381, 376, 438}},  // 69 x 2 = 138 is not above 150
      {8, {301, 403, 499, 451}, 1, 0, {287, 369, 518, 472}},
      {9, {301, 403, 499, 431}, 1, 0, {237, 384, 528, 447}},
      {9, {301, 403, 499, 431}, 2, 0, {242, 386, 529, 445}},
      {12, {301, 403, 499, 451}, 1, 0, {291, 347, 509, 463}},
      {19, {301, 403, 499, 431}, 1, 0, {271, 389, 526, 442}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind));
    Scale(c.scale);
    PLATEMATCHINFO m{};
    m.byKind = static_cast<uint8_t>(c.kind);
    m.rcBox = c.box;
    PixelRect b{};
    f->GetPlateBoxFromMatch(m, &b, c.tall);
    EXPECT_EQ(b, c.expected);
  }
  // The box is clamped to the image.
  f->m_width = 230;
  f->m_height = 70;
  PLATEMATCHINFO m{};
  m.byKind = 0;
  m.rcBox = {5, 10, 205, 60};
  PixelRect b{};
  f->GetPlateBoxFromMatch(m, &b, 0);
  EXPECT_EQ(b, (PixelRect{0, 0, 229, 69}));
}

// A kind-19 record (left L, top T, width W, height 30) on an image of width x height.
void OneRecordOfKind19(CPlateFinder& f, int width, int height, int l, int t, int w) {
  f.m_width = width;
  f.m_height = height;
  for (auto& kind : f.m_match)
    for (auto& r : kind) r = PLATEMATCHINFO{};
  std::memset(f.m_matchCount, 0, sizeof(f.m_matchCount));
  PLATEMATCHINFO& m = f.m_match[19][0];
  m.byKind = 19;
  m.rcBox = {l, t, l + w, t + 30};
  for (int k = 0; k < 7; ++k) m.rcChar[k] = {l + 57 * k, t, l + 40 + 57 * k, t + 30};
  m.nCount = 7;
  m.nScore = 5;
  m.nLevel = 3;
  f.m_matchCount[19] = 1;
}

TEST_F(FinderTest, SizeCheckPasses399By40AndRefuses601WideOr39High) {
  // The plate box starts at (trunc(205 - 0.15 x 700), trunc(249 - 0.07 x 700)) = (100, 200)
  // and reaches past the image, so the clamp makes its right and bottom width - 1 and
  // height - 1.
  struct Case {
    int width, height;
    bool passes;
  };
  for (const Case& c : {Case{500, 241, true}, Case{500, 240, false}, Case{702, 241, false}, Case{701, 241, true}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    OneRecordOfKind19(*f, c.width, c.height, 205, 249, 700);
    PLATECANDINFO cands[12] = {};
    PLATESEGINFO segs[12] = {};
    f->EmitCandidates(cands, segs);
    EXPECT_EQ(cands[0].bPresent, c.passes ? 1 : 0);
    if (c.passes) {
      EXPECT_EQ(cands[0].wWidth, c.width - 1 - 100);
      EXPECT_EQ(cands[0].wHeight, c.height - 1 - 200);
      EXPECT_EQ(segs[0].byCount, 7);
      EXPECT_EQ(segs[0].rcChar[0], (PixelRect{105, 49, 145, 79}));  // relative to (100, 200)
    }
  }
}

TEST_F(FinderTest, CandidateRecordFieldsAtHalfSize) {
  Scale(2);
  OneRecordOfKind19(*f, 350, 241, 160, 228, 400);
  f->m_match[19][0].fMeanSlant = 0.25f;
  f->m_match[19][0].fMeanSlope = -0.5f;
  PLATECANDINFO cands[12] = {};
  PLATESEGINFO segs[12] = {};
  f->EmitCandidates(cands, segs);
  const PLATECANDINFO& c = cands[0];
  ASSERT_EQ(c.bPresent, 1);
  EXPECT_EQ(c.pl_attr, 19);
  EXPECT_EQ(c.byScale, 2);
  EXPECT_EQ(c.wLeft, 200);
  EXPECT_EQ(c.wTop, 400);
  EXPECT_EQ(c.byGray, 1);
  EXPECT_EQ(c.byLevel, 3);
  EXPECT_EQ(c.wWidth, 498);
  EXPECT_EQ(c.wHeight, 80);
  EXPECT_EQ(c.fSlant, 0.25f);
  EXPECT_EQ(c.fSlope, -0.5f);
  EXPECT_EQ(c.rcPlate, (PixelRect{200, 400, 698, 480}));
  EXPECT_EQ(c.rcChars, (PixelRect{320, 456, 1120, 516}));
  EXPECT_EQ(segs[0].rcChar[0], (PixelRect{120, 56, 200, 116}));
  // The rest of the record stays as the caller cleared it.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&c);
  EXPECT_EQ(bytes[3], 0);
  EXPECT_EQ(bytes[10], 0);
  EXPECT_EQ(bytes[12], 0);
  for (int i = 22; i < 116; ++i) EXPECT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(bytes[124], 0);
}

TEST_F(FinderTest, KindFourRecordGivesKindFourThenItsTwinKindZero) {
  f->m_width = 640;
  f->m_height = 480;
  PLATEMATCHINFO& m = f->m_match[4][0];
  m = DigitRecord(4);
  f->m_matchCount[4] = 1;
  f->m_maxCand = 5;
  PLATECANDINFO cands[12] = {};
  PLATESEGINFO segs[12] = {};
  // Grey 90 where the bright level-2 mask is set: the mean grey of both candidates.
  ClearLevels();
  Paint(CPlateFinder::kBright, 2, {300, 300, 320, 350});
  for (int y = 300; y < 345; ++y)
    for (int x = 300; x < 450; ++x) f->m_work.rows()[y][x] = x < 320 ? 90 : 10;
  f->EmitCandidates(cands, segs);
  ASSERT_EQ(cands[0].bPresent, 1);
  ASSERT_EQ(cands[1].bPresent, 1);
  EXPECT_EQ(cands[2].bPresent, 0);
  EXPECT_EQ(cands[0].pl_attr, 4);
  EXPECT_EQ(cands[1].pl_attr, 0);
  EXPECT_EQ(cands[0].byFinderGray, 90);
  EXPECT_EQ(cands[1].byFinderGray, 90);
  EXPECT_EQ(segs[1].byCount, 4);
  EXPECT_NE(cands[0].rcPlate, cands[1].rcPlate);
  EXPECT_EQ(f->m_match[4][0].byKind, 0);  // the match table keeps the twin's kind

  // With room for one candidate only the first is written.
  m = DigitRecord(4);
  f->m_maxCand = 1;
  PLATECANDINFO one[12] = {};
  f->EmitCandidates(one, segs);
  EXPECT_EQ(one[0].pl_attr, 4);
  EXPECT_EQ(one[1].bPresent, 0);
}

TEST_F(FinderTest, KindsComeOutFromOneRowLayoutsDownAndWeakGroupsAreSkipped) {
  f->m_maxCand = 6;
  auto record = [](int kind, int x, int y, int score) {
    PLATEMATCHINFO m{};
    m.byKind = static_cast<uint8_t>(kind);
    m.rcBox = {x, y, x + 150, y + 60};
    m.nCount = 4;
    m.nScore = score;
    return m;
  };
  f->m_match[3][0] = record(3, 50, 150, 5);
  f->m_match[3][1] = record(3, 250, 150, 1);  // below 0.3 x 5: skipped
  f->m_match[3][2] = record(3, 450, 150, 2);
  f->m_matchCount[3] = 3;
  f->m_match[12][0] = record(12, 250, 350, 5);
  f->m_matchCount[12] = 1;
  PLATECANDINFO cands[12] = {};
  PLATESEGINFO segs[12] = {};
  f->EmitCandidates(cands, segs);
  EXPECT_EQ(cands[0].pl_attr, 12);
  EXPECT_EQ(cands[1].pl_attr, 3);
  EXPECT_EQ(cands[1].rcChars.x0, 50);
  EXPECT_EQ(cands[2].pl_attr, 3);
  EXPECT_EQ(cands[2].rcChars.x0, 450);
  EXPECT_EQ(cands[3].bPresent, 0);
}

TEST_F(FinderTest, OneRowGroupSuppressesATwoRowGroupOnTheSameDigits) {
  f->m_match[9][0].rcBox = {100, 100, 300, 130};
  f->m_match[9][0].nScore = 5;
  f->m_matchCount[9] = 1;
  f->m_match[3][0].rcBox = {101, 102, 301, 131};  // differences 1, 2, 1, 1 -> 0 + 2 + 0 + 0
  f->m_match[3][0].nScore = 4;
  f->m_match[3][1].rcBox = {104, 102, 300, 130};  // 4 + 2 -> 6: kept
  f->m_match[3][1].nScore = 4;
  f->m_matchCount[3] = 2;
  f->ApplyNeighbourConstraint();
  EXPECT_EQ(f->m_match[3][0].nScore, 0);
  EXPECT_EQ(f->m_match[3][1].nScore, 4);
}

TEST_F(FinderTest, MeanGrayOfAnEmptyBoxIsZero) {
  EXPECT_EQ(f->MeasurePlateGray(0, {10, 10, 10, 20}, f->m_levelTwo[0]), 0);
  ClearLevels();
  EXPECT_EQ(f->MeasurePlateGray(4, {10, 10, 20, 20}, f->m_levelTwo[0]), 0);  // mask empty
}

// --- Row skew ------------------------------------------------------------------------------

TEST(JacobiEigenTest, DiagonalisesSymmetricMatrices) {
  float a[4] = {2, 1, 1, 2};
  float d[2];
  float v[4];
  int rotations = -1;
  JacobiEigen(a, d, v, 2, &rotations);
  EXPECT_EQ(rotations, 1);
  EXPECT_NEAR(d[0], 1.0f, 1e-6);
  EXPECT_NEAR(d[1], 3.0f, 1e-6);
  // Columns are the eigenvectors: (1, -1) / sqrt 2 for 1 and (1, 1) / sqrt 2 for 3.
  EXPECT_NEAR(v[0], std::sqrt(0.5f), 1e-6);
  EXPECT_NEAR(v[2], -std::sqrt(0.5f), 1e-6);
  EXPECT_NEAR(v[1], std::sqrt(0.5f), 1e-6);
  EXPECT_NEAR(v[3], std::sqrt(0.5f), 1e-6);

  float diag[4] = {5, 0, 0, 7};
  JacobiEigen(diag, d, v, 2, &rotations);
  EXPECT_EQ(rotations, 0);
  EXPECT_EQ(d[0], 5.0f);
  EXPECT_EQ(d[1], 7.0f);
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(v[1], 0.0f);

  float b[9] = {4, 1, 2, 1, 3, 0, 2, 0, 5};
  float d3[3];
  float v3[9];
  JacobiEigen(b, d3, v3, 3, &rotations);
  // A v = lambda v for every column.
  const float m[9] = {4, 1, 2, 1, 3, 0, 2, 0, 5};
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) {
      float s = 0;
      for (int k = 0; k < 3; ++k) s += m[r * 3 + k] * v3[k * 3 + c];
      EXPECT_NEAR(s, d3[c] * v3[r * 3 + c], 1e-4);
    }
  EXPECT_NEAR(d3[0] + d3[1] + d3[2], 12.0f, 1e-4);
}

TEST_F(FinderTest, RowSlopeIsTheMeanOfTheFourEdgeRatiosAndSlantFollowsTheStrokes) {
  PLATEHYPOINFO h{};
  // Six boxes climbing 1 pixel every 10 columns (slope -0.1).
  for (int k = 0; k < 6; ++k) h.rcChar[k] = {100 + 20 * k, 200 - 2 * k, 116 + 20 * k, 230 - 2 * k};
  h.byCount = 6;
  f->EstimateRowSkew(-5, 1, &h, 0, 6, CPlateFinder::kBright, -1);
  EXPECT_NEAR(h.fSlope, -0.1f, 1e-6);
  EXPECT_EQ(h.fSlant, 0.0f);
  // Without tilt mode a four-box row gets neither.
  f->EstimateRowSkew(-5, 0, &h, 0, 4, CPlateFinder::kBright, -1);
  EXPECT_EQ(h.fSlope, 0.0f);

  // Tilt mode: strokes leaning 0.25 pixels right per row up.
  ClearLevels();
  f->m_tiltMode = 1;
  PLATEHYPOINFO row{};
  for (int k = 0; k < 4; ++k) {
    row.rcChar[k] = {100 + 30 * k, 200, 120 + 30 * k, 240};
    for (int y = 200; y < 240; ++y) {
      const int x = 105 + 30 * k + static_cast<int>((240 - y) * 0.25);
      Paint(CPlateFinder::kBright, 1, {x, y, x + 3, y + 1});
    }
  }
  row.byCount = 4;
  f->EstimateRowSkew(-5, 0, &row, 0, 4, CPlateFinder::kBright, 1);
  EXPECT_NEAR(row.fSlant, -0.25f, 0.03f);  // x falls by 0.25 per row downwards
}

// --- Debug dumps -----------------------------------------------------------------------------

TEST_F(FinderTest, DebugDumpsWriteTheStagesAsPictures) {
  tvtest::TempStationRoot root;
  const std::string dir = root.Path("dumps");
  std::vector<uint8_t> px(static_cast<size_t>(kW) * kH, 120);
  std::vector<uint8_t*> rows(kH);
  for (int y = 0; y < kH; ++y) rows[static_cast<size_t>(y)] = px.data() + static_cast<size_t>(y) * kW;
  for (int k = 0; k < 4; ++k)
    for (int y = 200; y < 224; ++y) std::memset(rows[static_cast<size_t>(y)] + 300 + 18 * k, 230, 12);
  f->m_param.m_debugLevel = 2;
  f->m_dumpFolder = dir;
  PLATECANDINFO cands[12] = {};
  PLATESEGINFO segs[12] = {};
  f->FindPlateCandidates(kW, kH, rows.data(), cands, segs);
  for (const char* name : {"image.pgm", "bright0.pgm", "bright9.pgm", "dark0.pgm", "dark9.pgm", "hypotheses.pgm",
                           "candidates.pgm", "list.txt"}) {
    const std::string path = dir + "/finder_000001_" + name;
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
  }
  const std::string pgm = tvtest::ReadFileBytes(dir + "/finder_000001_bright2.pgm");
  const std::string header = "P5\n640 480\n255\n";
  ASSERT_EQ(pgm.size(), header.size() + static_cast<size_t>(kW) * kH);
  EXPECT_EQ(pgm.substr(0, header.size()), header);
  // Without the folder (or below level 2) nothing is written.
  f->m_dumpFolder.clear();
  f->FindPlateCandidates(kW, kH, rows.data(), cands, segs);
  EXPECT_FALSE(std::filesystem::exists(dir + "/finder_000002_image.pgm"));
}

}  // namespace
