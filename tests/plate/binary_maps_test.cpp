/*
 * Checks the plate binary map makers, which compare two images pixel by pixel and write 255 where
 * a threshold test holds and 0 elsewhere, as bytes or as packed bits. Most tests fill small
 * images, run a maker on buffers preloaded with a value that is not a valid result, and compare
 * with a plain scalar test written out here. The random tests use fixed seeds, so a failing round
 * comes back on the next run. The edge maps and contrast maps share an inner area that leaves 11
 * pixels free on every side.
 */
#include "plate/binary_maps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using plate::ByteMatrix;
using plate::Rows;

// Output maps preloaded with 9, which is neither 0 nor 255, so a pixel the tested call fails to
// write shows up in the comparison. Row handles are taken in a second loop, once store has its
// final size, because growing the vector could move a matrix after its handle was taken.
struct Maps {
  std::vector<ByteMatrix> store;
  std::vector<Rows> rows;
  Maps(int n, int w, int h) {
    for (int i = 0; i < n; ++i) store.emplace_back(w, h);
    for (auto& m : store) {
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) m.rows()[y][x] = 9;
      rows.push_back(m.rows());
    }
  }
};

void Set(const ByteMatrix& m, uint8_t v) {
  for (int y = 0; y < m.height(); ++y)
    for (int x = 0; x < m.width(); ++x) m.rows()[y][x] = v;
}

// With 22 rows the inner area would run from row 11 up to, but not including, row 22 - 11 = 11, so
// it is empty. The call must still return 1 and overwrite the counts, preset to 1, and the maps,
// preset to 9.
TEST(BuildEdgeMap, LowImagesGiveEmptyMapsAndZeroCounts) {
  ByteMatrix a(30, 22), b(30, 22), r(30, 22);
  Set(a, 200);
  Maps pos(5, 30, 22), neg(5, 30, 22);
  int pc[5] = {1, 1, 1, 1, 1}, nc[5] = {1, 1, 1, 1, 1};
  EXPECT_EQ(plate::BuildEdgeMap(30, 22, a.rows(), b.rows(), pos.rows.data(), neg.rows.data(), r.rows(), pc, nc), 1);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(pc[k], 0);
    EXPECT_EQ(nc[k], 0);
    EXPECT_EQ(pos.rows[k][5][5], 0);
  }
}

TEST(BuildEdgeMap, ThresholdsAreFractionsOfTheReference) {
  const int w = 30, h = 30;
  ByteMatrix a(w, h), b(w, h), r(w, h);
  Set(a, 140);
  Set(b, 100);
  Set(r, 100);  // d = 40: positive maps 0 (15) and 1 (35) and 4 (10.5); no negative map
  Maps pos(5, w, h), neg(5, w, h);
  int pc[5], nc[5];
  plate::BuildEdgeMap(w, h, a.rows(), b.rows(), pos.rows.data(), neg.rows.data(), r.rows(), pc, nc);
  EXPECT_EQ(pos.rows[0][15][15], 255);
  EXPECT_EQ(pos.rows[1][15][15], 255);
  EXPECT_EQ(pos.rows[2][15][15], 0);
  EXPECT_EQ(pos.rows[4][15][15], 255);
  EXPECT_EQ(pos.rows[1][10][15], 0);  // outside the inner area
  EXPECT_EQ(neg.rows[0][15][15], 0);
  // Index 0 of pc holds the count for positive map 1, not map 0. Here both maps give 64, and the
  // next test tells them apart.
  EXPECT_EQ(pc[0], 8 * 8);  // the inner area 11 .. 18
  EXPECT_EQ(pc[1], 0);
  EXPECT_EQ(nc[0], 0);
}

// Every pair of difference (-255 .. 255) and reference (0 .. 255) gives the maps and
// counts of the fractions taken in double, pixel by pixel, as bytes and as bits; the
// margins stay clear.
TEST(BuildEdgeMap, EveryDifferenceAndReferenceGivesTheFractionTestsInDouble) {
  // One inner column for each of the 256 references and one inner row for each of the 511
  // differences, plus 11 margin pixels on both sides.
  const int w = 256 + 22, h = 511 + 22;
  ByteMatrix a(w, h), b(w, h), r(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Row 11 gives -255, row 266 gives 0 and row 521 gives 255. The clamp repeats the end values
      // in the margins, so margin pixels would pass some thresholds and stay clear only through
      // the inner area bounds.
      const int d = std::clamp(y - 11, 0, 510) - 255;  // row: difference
      a.rows()[y][x] = static_cast<uint8_t>(d > 0 ? d : 0);
      b.rows()[y][x] = static_cast<uint8_t>(d > 0 ? 0 : -d);
      r.rows()[y][x] = static_cast<uint8_t>(std::clamp(x - 11, 0, 255));  // column: reference
    }
  Maps pos(5, w, h), neg(5, w, h);
  int pc[5], nc[5];
  plate::BuildEdgeMap(w, h, a.rows(), b.rows(), pos.rows.data(), neg.rows.data(), r.rows(), pc, nc);
  // The same as bits only (the finder's form, its own vector kernels).
  const size_t stride = (static_cast<size_t>(w) + 63) / 64;
  // Starts with all bits set, so a word the call leaves unwritten is counted as wrong. Five
  // positive maps come first, then five negative ones.
  std::vector<uint64_t> store(stride * h * 10, ~uint64_t{0});
  plate::BitRows pos_bits[5], neg_bits[5];
  for (int k = 0; k < 5; ++k) {
    pos_bits[k] = {store.data() + stride * h * k, stride};
    neg_bits[k] = {store.data() + stride * h * (5 + k), stride};
  }
  Rows none[5] = {};
  int pc_bits[5], nc_bits[5];
  plate::BuildEdgeMap(w, h, a.rows(), b.rows(), none, none, r.rows(), pc_bits, nc_bits, pos_bits, neg_bits);
  // Negative fraction 0 is above zero, so that map also takes small positive differences: at
  // reference 100, d = 5 passes 5 <= 10. At reference 0 and d = 0 all ten tests hold.
  static constexpr double kPositive[5] = {0.15, 0.35, 0.65, 0.85, 0.105};
  static constexpr double kNegative[5] = {0.1, -0.1, -0.35, -0.65, -0.95};
  int want_pc = 0, want_nc = 0, wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool inner = y >= 11 && y < h - 11 && x >= 11 && x < w - 11;
      const int d = a.rows()[y][x] - b.rows()[y][x];
      const double ref = r.rows()[y][x];
      for (int k = 0; k < 5; ++k) {
        const int p = inner && d >= kPositive[k] * ref ? 255 : 0;
        const int n = inner && d <= kNegative[k] * ref ? 255 : 0;
        wrong += pos.rows[k][y][x] != p;
        wrong += neg.rows[k][y][x] != n;
        // Pixel x is bit x % 64 of word x / 64, lowest bit first: x = 70 is bit 6 of word 1.
        wrong += static_cast<int>((pos_bits[k].row(y)[x / 64] >> (x % 64)) & 1u) != (p != 0);
        wrong += static_cast<int>((neg_bits[k].row(y)[x / 64] >> (x % 64)) & 1u) != (n != 0);
      }
      // Only two counts are made: pixels of positive map 1 and of negative map 0. They land in
      // pc[0] and nc[0], and the other entries must be 0.
      want_pc += inner && d >= kPositive[1] * ref;
      want_nc += inner && d <= kNegative[0] * ref;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(pc[0], want_pc);
  EXPECT_EQ(nc[0], want_nc);
  EXPECT_EQ(pc_bits[0], want_pc);
  EXPECT_EQ(nc_bits[0], want_nc);
  for (int k = 1; k < 5; ++k) {
    EXPECT_EQ(pc[k], 0);
    EXPECT_EQ(nc[k], 0);
  }
}

// The maps as bits (the plate finder's levels) hold the byte maps' pixels, on random
// images whose width breaks the 64-pixel words, whether the byte maps are written or not;
// the bits past the width stay clear and the counts are the byte maps' counts.
TEST(BuildEdgeMap, BitMapsHoldTheByteMapsPixels) {
  std::mt19937 rng(77);
  for (int round = 0; round < 30; ++round) {
    // Random sizes, and narrow images of one inner row (widths 23 .. 46: every tail of
    // the vector steps).
    const int w = round < 6 ? 23 + static_cast<int>(rng() % 300) : 17 + round;
    const int h = round < 6 ? 23 + static_cast<int>(rng() % 60) : 23;
    ByteMatrix a(w, h), b(w, h), r(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        a.rows()[y][x] = static_cast<uint8_t>(rng());
        // About half the pixels of b lie within -20 .. 19 of a, which puts many differences near
        // the thresholds. The cast wraps modulo 256: 5 - 20 becomes 241, a large difference of the
        // other sign.
        b.rows()[y][x] = static_cast<uint8_t>(rng() % 2 ? a.rows()[y][x] + rng() % 40 - 20 : rng());
        r.rows()[y][x] = static_cast<uint8_t>(6 + rng() % 120);
      }
    Maps pos(5, w, h), neg(5, w, h);
    // The spare word makes the stride differ from the words the width needs, so rows are found
    // correctly only if the stride passed in is used.
    const size_t stride = (static_cast<size_t>(w) + 63) / 64 + 1;  // a spare word per row
    std::vector<uint64_t> store(stride * h * 20, ~uint64_t{0});
    plate::BitRows pos_bits[5], neg_bits[5], pos_only[5], neg_only[5];
    for (int k = 0; k < 5; ++k) {
      pos_bits[k] = {store.data() + stride * h * k, stride};
      neg_bits[k] = {store.data() + stride * h * (5 + k), stride};
      pos_only[k] = {store.data() + stride * h * (10 + k), stride};
      neg_only[k] = {store.data() + stride * h * (15 + k), stride};
    }
    int pc[5], nc[5], pc2[5], nc2[5], pc3[5], nc3[5];
    // Bytes alone come first and serve as the reference for the two calls below, bytes with bits
    // and then bits alone.
    plate::BuildEdgeMap(w, h, a.rows(), b.rows(), pos.rows.data(), neg.rows.data(), r.rows(), pc, nc);
    Maps pos2(5, w, h), neg2(5, w, h);
    plate::BuildEdgeMap(w, h, a.rows(), b.rows(), pos2.rows.data(), neg2.rows.data(), r.rows(), pc2, nc2, pos_bits,
                        neg_bits);
    Rows none[5] = {};
    plate::BuildEdgeMap(w, h, a.rows(), b.rows(), none, none, r.rows(), pc3, nc3, pos_only, neg_only);
    int wrong = 0;
    std::vector<uint8_t> row(static_cast<size_t>(w));
    for (int k = 0; k < 5; ++k)
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          wrong += pos2.rows[k][y][x] != pos.rows[k][y][x] || neg2.rows[k][y][x] != neg.rows[k][y][x];
          const auto bit = [&](const plate::BitRows& m) { return (m.row(y)[x / 64] >> (x % 64)) & 1u; };
          const unsigned p = pos.rows[k][y][x] == 255, n = neg.rows[k][y][x] == 255;
          wrong += bit(pos_bits[k]) != p || bit(neg_bits[k]) != n || bit(pos_only[k]) != p || bit(neg_only[k]) != n;
        }
        // At width 70 this shifts out the 6 pixels of word 1 and wants the other 58 bits clear. At
        // a multiple of 64 the word at w / 64 would be the spare one, so the check is skipped.
        if (w % 64 != 0) wrong += (pos_only[k].row(y)[w / 64] >> (w % 64)) != 0;
        // Unpacking must give back the byte map's row exactly, 255 for a set bit and 0 for a clear
        // one.
        plate::UnpackRowBits(neg_only[k].row(y), w, row.data());
        wrong += !std::equal(row.begin(), row.end(), neg.rows[k][y]);
      }
    EXPECT_EQ(wrong, 0) << "round " << round << " width " << w;
    EXPECT_EQ(pc2[0], pc[0]);
    EXPECT_EQ(pc3[0], pc[0]);
    EXPECT_EQ(nc3[0], nc[0]);
  }
}

TEST(MakeStepBinaryImages, LevelThresholdsAndCleanUp) {
  const int w = 10, h = 10;
  ByteMatrix a(w, h), b(w, h);
  Set(a, 50);
  Set(b, 40);
  a.rows()[5][5] = 100;  // a lone pixel: removed by the clean-up
  Maps maps(3, w, h);
  // The middle threshold 6.5 is cut to 6.
  plate::MakeStepBinaryImages(w, h, a.rows(), b.rows(), 3, 4, 2.5f, maps.rows.data());  // t = 4, 6, 9
  EXPECT_EQ(maps.rows[0][0][0], 255);
  EXPECT_EQ(maps.rows[2][0][0], 255);  // 50 > 40 + 9
  plate::MakeStepBinaryImagesInt(w, h, a.rows(), b.rows(), 3, 4, 3, maps.rows.data());  // t = 4, 7, 10
  // The test is strict: 50 > 40 + 10 fails. The lone pixel, 100 > 50, passes but has only clear
  // neighbours, so the clean-up removes it.
  EXPECT_EQ(maps.rows[2][0][0], 0);
  EXPECT_EQ(maps.rows[2][5][5], 0);
}

// The maps made a row at a time equal the pixel-by-pixel tests (then the clean-up):
// step maps with whole-number thresholds (negative ones too), shift maps whose thresholds
// have fractions, and the contrast maps, on random images of widths about the vector
// steps.
TEST(ThresholdMaps, EqualThePixelByPixelTests) {
  std::mt19937 rng(91);
  for (int round = 0; round < 60; ++round) {
    const int w = 1 + static_cast<int>(rng() % 90), h = 1 + static_cast<int>(rng() % 40);
    ByteMatrix a(w, h), b(w, h), r(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        a.rows()[y][x] = static_cast<uint8_t>(rng());
        b.rows()[y][x] = static_cast<uint8_t>(std::clamp(a.rows()[y][x] + static_cast<int>(rng() % 41) - 20, 0, 255));
        r.rows()[y][x] = static_cast<uint8_t>(rng());
      }
    constexpr int kN = 4;
    Maps got(kN, w, h), want(kN, w, h);
    // Builds the expected maps from a threshold per map index. The same clean-up runs on them, so
    // a mismatch points at the thresholds or at a skipped clean-up, not at how the clean-up works.
    auto reference = [&](auto threshold) {
      for (int i = 0; i < kN; ++i) {
        const double t = threshold(i);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) want.rows[i][y][x] = a.rows()[y][x] > b.rows()[y][x] + t ? 255 : 0;
        plate::CleanBinaryNoise3x3(w, h, want.rows[i]);
      }
    };
    // ASSERT_EQ returns only from this lambda, so after a mismatch the round goes on with the next
    // kind of map.
    auto same = [&](const char* what) {
      for (int i = 0; i < kN; ++i)
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            ASSERT_EQ(got.rows[i][y][x], want.rows[i][y][x]) << what << " round " << round << " map " << i << " at " << x << "," << y;
    };
    const int start = static_cast<int>(rng() % 21) - 10;
    const float step = 0.5f + static_cast<float>(rng() % 7) * 0.75f;
    plate::MakeStepBinaryImages(w, h, a.rows(), b.rows(), kN, start, step, got.rows.data());
    // The cast cuts toward zero, which matters for negative thresholds: start -5 and step 1.25
    // give -3.75 for map 1, hence -3.
    reference([&](int i) { return static_cast<double>(static_cast<int>(i * step + start)); });
    same("step");
    const float divisor = 1.0f + static_cast<float>(rng() % 5) * 0.7f;
    const int flag = static_cast<int>(rng() % 2);
    plate::MakeShiftBinaryImages(w, h, a.rows(), b.rows(), kN, 1, divisor, got.rows.data(), flag);
    const double s = plate::MeanShiftDifference(w, h, 1, a.rows(), b.rows()) / divisor;
    // Maps are at least 1 apart even when s is small. With s = 2.5 the thresholds are 3.5, 6, 8.5,
    // 11 without the flag and 1, 3.5, 6, 8.5 with it.
    reference([&](int i) { return i * std::max(s, 1.0) + (flag ? 1.0 : s + 1.0); });
    same("shift");
    const float ratios[3] = {0.15f, 0.4f + static_cast<float>(rng() % 10) * 0.01f, 0.85f};
    // Writes the first three maps of got, which still hold the shift results, so the margins must
    // be cleared and not just left alone.
    plate::MakeContrastEdgeMaps(w, h, a.rows(), b.rows(), got.rows.data(), r.rows(), ratios);
    for (int k = 0; k < 3; ++k)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const int d = a.rows()[y][x] - b.rows()[y][x];
          const bool inner = h >= 23 && y >= 11 && y < h - 11 && x >= 11 && x < w - 11;
          // Unlike the step and shift maps, equality passes here and no clean-up follows. The
          // product is taken in float because the ratios are floats.
          ASSERT_EQ(got.rows[k][y][x], inner && d >= r.rows()[y][x] * ratios[k] ? 255 : 0)
              << "contrast round " << round << " map " << k << " at " << x << "," << y;
        }
  }
}

TEST(MeanShiftDifference, DeviationAroundTheIntegerMean) {
  // b is never written, so the expected values rely on a new ByteMatrix holding zeros. The 36
  // inner pixels split evenly between 10 and 12, so each is exactly 1 from the mean.
  const int w = 8, h = 8;
  ByteMatrix a(w, h), b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) a.rows()[y][x] = static_cast<uint8_t>(x % 2 ? 12 : 10);
  // Margin 1: columns 1 .. 6 of rows 1 .. 6, differences 10 and 12 around the mean 11.
  EXPECT_DOUBLE_EQ(plate::MeanShiftDifference(w, h, 1, a.rows(), b.rows()), 1.0);
  // A negative margin starts at row 7: no pixel left.
  EXPECT_DOUBLE_EQ(plate::MeanShiftDifference(w, h, -1, a.rows(), b.rows()), 0.0);
}

}  // namespace
