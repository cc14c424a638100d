#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "plate/glyph_feature.h"
#include "plate/glyph_feature_b.h"

namespace {

using namespace plate;

// A glyph: a dark ring on a light ground, with a binary view (set where dark).
struct TestGlyph {
  ByteMatrix gray;
  ByteMatrix binary;
  TestGlyph(int w, int h) : gray(w, h), binary(w, h) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool ink = (x >= w / 5 && x < w - w / 5 && (y == h / 5 || y == h - h / 5 - 1)) ||
                         (y >= h / 5 && y < h - h / 5 && (x == w / 5 || x == w - w / 5 - 1));
        gray.rows()[y][x] = static_cast<uint8_t>(ink ? 40 + (x + y) % 7 : 200 - (x * 3 + y) % 11);
        binary.rows()[y][x] = ink ? 255 : 0;
      }
  }
};

TEST(CGlyphFeatureB, TwentyByThirtyTwoGivesAnEightyByteVector) {
  auto f = std::make_unique<CGlyphFeatureB>();
  TestGlyph g(18, 30);
  for (int mode : {0, 1, 2}) {
    f->SetGlyph(18, 30, 20, 32, g.gray.rows(), g.binary.rows(), mode);
    EXPECT_EQ(f->m_gridW, 5);
    EXPECT_EQ(f->m_gridH, 8);
    EXPECT_EQ(f->m_featureW, 24);
    EXPECT_EQ(f->vector_length(), 80);
    std::fill(std::begin(f->m_vector), std::end(f->m_vector), 0xEE);
    f->ComputeFeatures();
    EXPECT_NE(f->m_vector[0], 0xEE) << mode;
    EXPECT_EQ(f->m_vector[80], 0xEE) << mode;  // nothing beyond the vector
    EXPECT_GT(std::accumulate(f->m_vector, f->m_vector + 80, 0), 0) << mode;
  }
}

TEST(CGlyphFeatureB, BlocksAreMeansInsideTheTwoPixelMargin) {
  auto f = std::make_unique<CGlyphFeatureB>();
  TestGlyph g(18, 30);
  f->SetGlyph(18, 30, 20, 32, g.gray.rows(), g.binary.rows(), 2);
  f->ComputeFeatures();
  // Mode 2: the first half holds the block means of the resampled grey glyph.
  int sum = 0;
  for (int y = 2; y < 6; ++y)
    for (int x = 2 + 4; x < 2 + 8; ++x) sum += f->resampled()[y][x];
  EXPECT_EQ(f->m_vector[1], sum / 16);
  int sum_a = 0;
  for (int y = 2 + 4; y < 2 + 8; ++y)
    for (int x = 2; x < 6; ++x) sum_a += f->planeA()[y][x];
  EXPECT_EQ(f->m_vector[40 + 5], sum_a / 16);
}

TEST(CGlyphFeatureB, LargeGlyphsAreCutAndFlatGlyphsKeepTheirLevels) {
  auto f = std::make_unique<CGlyphFeatureB>();
  ByteMatrix gray(120, 40), binary(120, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x) gray.rows()[y][x] = 90;
  f->SetGlyph(100, 40, 32, 48, gray.rows(), binary.rows(), 1);
  EXPECT_EQ(f->m_glyphW, 99);
  EXPECT_EQ(f->m_glyphH, 40);
  f->ComputeFeatures();
  EXPECT_EQ(f->gray()[20][50], 90);  // flat high-pass: no normalisation
  EXPECT_EQ(f->vector_length(), 192);
}

TEST(CGlyphFeature, VectorLengthsByMode) {
  auto f = std::make_unique<CGlyphFeature>();
  TestGlyph g(40, 40);
  const struct {
    int gw, gh, mode, length;
  } cases[] = {{20, 24, 1, 60}, {20, 24, 0, 60}, {32, 48, 1, 192}, {64, 32, 1, 256}, {32, 40, 2, 160}, {20, 24, 3, 180}};
  for (const auto& c : cases) {
    f->SetInput(40, 40, c.gw, c.gh, g.gray.rows(), g.binary.rows(), c.mode);
    f->Extract();
    EXPECT_EQ(f->feature_length(), c.length);
    EXPECT_GT(std::accumulate(f->features(), f->features() + c.length, 0), 0) << c.gw << "x" << c.gh << " " << c.mode;
  }
}

TEST(CGlyphFeature, GlyphsAreCutTo255AndGridsBeyondTheBufferGiveZeros) {
  auto f = std::make_unique<CGlyphFeature>();
  ByteMatrix big(300, 300);
  f->SetInput(300, 280, 20, 24, big.rows(), big.rows(), 1);
  EXPECT_EQ(f->width(), 255);
  EXPECT_EQ(f->height(), 255);
  f->SetInput(40, 40, 200, 200, big.rows(), big.rows(), 1);  // 2 x 50 x 50 bytes
  f->features()[0] = 9;
  f->Extract();
  EXPECT_EQ(f->features()[0], 0);
}

TEST(CGlyphFeature, AFlatHighPassKeepsTheGlyphAsItIs) {
  // One grey level: the difference image is flat, so neither the stretch nor the level
  // map runs and the glyph keeps its level (at the feature size the resampling copies it).
  auto f = std::make_unique<CGlyphFeature>();
  ByteMatrix flat(25, 29), binary(25, 29);
  for (int y = 0; y < 29; ++y)
    for (int x = 0; x < 25; ++x) flat.rows()[y][x] = 90;
  for (int mode : {1, 2}) {
    f->SetInput(24, 28, 20, 24, flat.rows(), binary.rows(), mode);
    f->Extract();
    EXPECT_EQ(f->resampled()[2][2], 90) << mode;
    EXPECT_EQ(f->resampled()[20][15], 90) << mode;
  }
  EXPECT_EQ(f->features()[0], 90);  // mode 2: the grid means of the resampled glyph first
}

TEST(CGlyphFeature, DirectionClassFiveWhenThereIsNoVerticalChange) {
  // Columns of constant grey, at the feature size so that the resampling copies them
  // exactly: dy is 0 everywhere, so every pixel counts in class 5.
  auto f = std::make_unique<CGlyphFeature>();
  ByteMatrix stripes(24, 28);
  for (int y = 0; y < 28; ++y)
    for (int x = 0; x < 24; ++x) stripes.rows()[y][x] = static_cast<uint8_t>(x * 9);
  f->SetInput(24, 28, 20, 24, stripes.rows(), nullptr, 3);
  f->Extract();
  const int cells = 5 * 6;
  for (int c = 0; c < 5; ++c)
    for (int i = 0; i < cells; ++i) ASSERT_EQ(f->features()[c * cells + i], 0) << c;
  for (int i = 0; i < cells; ++i) EXPECT_EQ(f->features()[5 * cells + i], 16);  // 4 x 4 pixels a cell
}

TEST(MapGaussianLevels, SoftThresholdAroundTheBrightQuantile) {
  ByteMatrix img(10, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) img.rows()[y][x] = static_cast<uint8_t>(x < 5 ? 20 : 220);
  int32_t hist[256], lut[256];
  MapGaussianLevels(10, 10, img.rows(), 0.3f, hist, lut);
  EXPECT_EQ(img.rows()[0][0], 0);
  EXPECT_GE(img.rows()[0][9], 127);
  // One grey level over the averaged part: no spread, the image stays.
  ByteMatrix flat(10, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) flat.rows()[y][x] = 80;
  flat.rows()[9][9] = 10;
  MapGaussianLevels(10, 10, flat.rows(), 0.3f, hist, lut);
  EXPECT_EQ(flat.rows()[0][0], 80);
  EXPECT_EQ(flat.rows()[9][9], 10);
}

// Against the form that summed the squares in double, pixel by pixel: random images of
// sizes across the vector steps (and the sizes with no averaged part), grey spreads from
// flat to full.
TEST(MapGaussianLevels, EqualsTheDoubleSumForm) {
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    const int w = 1 + static_cast<int>(rng() % 90), h = 1 + static_cast<int>(rng() % 40);
    const int base = static_cast<int>(rng() % 256), spread = 1 + static_cast<int>(rng() % 256);
    ByteMatrix got(w, h), want(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        got.rows()[y][x] = want.rows()[y][x] = static_cast<uint8_t>(std::min(255, base + static_cast<int>(rng() % spread)));
    const float share = 0.05f + 0.5f * static_cast<float>(rng() % 100) / 100.0f;
    int32_t hist[256], lut[256];
    MapGaussianLevels(w, h, got.rows(), share, hist, lut);

    Rows rows = want.rows();
    const int allowance = static_cast<int>(static_cast<float>(w * h) * share);
    int histogram[256] = {};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ++histogram[rows[y][x]];
    int centre = 0;
    int64_t running = 0;
    for (int v = 255; v >= 0; --v) {
      running += histogram[v];
      if (running > allowance) {
        centre = v;
        break;
      }
    }
    double sum = 0.0;
    int64_t count = 0;
    for (int y = 0; y < h - 2; ++y)
      for (int x = 0; x < w - 2; ++x) {
        const double d = rows[y][x] - centre;
        sum += d * d;
        ++count;
      }
    const double s = count == 0 ? 0.0 : std::min(2.0 * (sum / static_cast<double>(count)), 2000.0);
    if (s > 0.0) {
      int64_t cumulative[256];
      int64_t total = 0;
      for (int i = 0; i < 256; ++i) {
        const double d = i - centre;
        total += static_cast<int64_t>(std::exp(-(d * d) / s) * 100.0);
        cumulative[i] = total;
      }
      if (total != 0)
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            rows[y][x] = static_cast<uint8_t>(static_cast<double>(cumulative[rows[y][x]]) / static_cast<double>(total) * 255.0);
    }
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) wrong += got.rows()[y][x] != want.rows()[y][x];
    ASSERT_EQ(wrong, 0) << "round " << round << " " << w << " x " << h;
  }
}

// Against the cell-by-cell sums: random planes, grids from one cell to the widest.
TEST(GridCellMeans, EqualsTheCellByCellMeans) {
  std::mt19937 rng(9);
  ByteMatrix plane(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) plane.rows()[y][x] = static_cast<uint8_t>(rng());
  for (int round = 0; round < 300; ++round) {
    const int gw = 4 + static_cast<int>(rng() % 249), gh = 4 + static_cast<int>(rng() % 249);
    const int gx = 1 + static_cast<int>(rng() % (gw / 4)), gy = 1 + static_cast<int>(rng() % (gh / 4));
    std::vector<uint8_t> got(static_cast<size_t>(gx * gy), 7), want(static_cast<size_t>(gx * gy));
    GridCellMeans(plane.rows(), gw, gh, gx, gy, got.data());
    const int cw = gw / gx, ch = gh / gy;
    for (int j = 0; j < gy; ++j)
      for (int i = 0; i < gx; ++i) {
        int sum = 0;
        for (int y = 2 + j * ch; y < 2 + (j + 1) * ch; ++y)
          for (int x = 2 + i * cw; x < 2 + (i + 1) * cw; ++x) sum += plane.rows()[y][x];
        want[static_cast<size_t>(j * gx + i)] = static_cast<uint8_t>(sum / (cw * ch));
      }
    ASSERT_EQ(got, want) << "round " << round << ": " << gw << " x " << gh << ", " << gx << " x " << gy;
  }
}

}  // namespace
