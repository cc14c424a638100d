#include "plate/image_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace plate;

// A small image built from text rows: '#' is 255, '.' is 0.
ByteMatrix FromText(const std::vector<std::string>& rows) {
  ByteMatrix m(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x) m.rows()[y][x] = rows[y][x] == '#' ? 255 : 0;
  return m;
}

std::vector<std::string> ToText(const ByteMatrix& m) {
  std::vector<std::string> out;
  for (int y = 0; y < m.height(); ++y) {
    std::string row;
    for (int x = 0; x < m.width(); ++x) row += m.rows()[y][x] ? '#' : '.';
    out.push_back(row);
  }
  return out;
}

TEST(PaddedImage, RowsAndColumnsDownToMinus50AreAddressable) {
  Rows img = AllocPaddedImage(10, 4);
  img[-50][-50] = 1;
  img[3][9] = 2;
  EXPECT_EQ(img[1] - img[0], 60);  // rows of w + 50 bytes
  EXPECT_EQ(img[-50] + 50 * 60, img[0]);
  EXPECT_EQ(img[0][0], 0);
  FreePaddedImage(img);
}

TEST(BoxFilterWithTable, WritesEveryPixelWithAFullNeighbourhoodIncludingTheLastRow) {
  ByteMatrix src(6, 5), dst(6, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) src.rows()[y][x] = static_cast<uint8_t>(9 * (x + y));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) dst.rows()[y][x] = 7;
  std::vector<int32_t> table(2304);
  for (int s = 0; s < 2304; ++s) table[static_cast<size_t>(s)] = s / 9;
  BoxFilterWithTable(6, 5, src.rows(), dst.rows(), 3, 3, table.data());
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool inner = y >= 1 && y <= 3 && x >= 1 && x <= 4;
      EXPECT_EQ(dst.rows()[y][x], inner ? 9 * (x + y) : 7) << x << "," << y;
    }
}

// The means without a table equal the table's window means for every window the finder
// and the readers use: on random images, and for every window sum 0 .. 255 x area (one
// window of the sum's pixels).
TEST(BoxFilterMean, GivesTheTablesWindowMeans) {
  std::mt19937 rng(5);
  // The windows used, and some whose area has no 16-bit divisor (1, 196, 254: the float form).
  const std::pair<int, int> windows[] = {{13, 9}, {9, 9}, {3, 3}, {13, 17}, {13, 19}, {16, 16}, {1, 1}, {14, 14}, {2, 127}};
  for (const auto& [kw, kh] : windows) {
    const int area = kw * kh;
    std::vector<int32_t> table(static_cast<size_t>(area) * 256);
    for (int s = 0; s < area * 256; ++s) table[static_cast<size_t>(s)] = s / area;
    // Pixels of a w x h image by `pixel`, filtered both ways: the pixels that differ.
    auto differing = [&](int w, int h, const auto& pixel) {
      ByteMatrix src(w, h), by_table(w, h), by_mean(w, h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          src.rows()[y][x] = pixel();
          by_table.rows()[y][x] = by_mean.rows()[y][x] = 7;
        }
      BoxFilterWithTable(w, h, src.rows(), by_table.rows(), kw, kh, table.data());
      BoxFilterMean(w, h, src.rows(), by_mean.rows(), kw, kh);
      int wrong = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) wrong += by_table.rows()[y][x] != by_mean.rows()[y][x];
      return wrong;
    };
    for (int round = 0; round < 4; ++round) {
      const int w = kw + static_cast<int>(rng() % 90), h = kh + static_cast<int>(rng() % 40);
      ASSERT_EQ(differing(w, h, [&] { return static_cast<uint8_t>(round == 3 ? 255 - rng() % 3 : rng()); }), 0)
          << kw << " x " << kh << " round " << round;
    }
    // Widths from one window up across the vector widths (16, 32 windows and the tail),
    // images of one window row or column, all black and all white.
    for (int extra = 0; extra < 70; ++extra)
      for (int fill = 0; fill < 3; ++fill) {
        const int w = kw + extra, h = extra % 2 == 0 ? kh : kh + 3;
        ASSERT_EQ(differing(w, h, [&] { return static_cast<uint8_t>(fill == 0 ? 0 : fill == 1 ? 255 : rng()); }), 0)
            << kw << " x " << kh << " width " << w << " fill " << fill;
      }
    ByteMatrix one(kw, kh), mean(kw, kh);
    int wrong = 0;
    for (int sum = 0; sum <= 255 * area; ++sum) {
      for (int i = 0; i < area; ++i) one.rows()[i / kw][i % kw] = static_cast<uint8_t>(sum / area + (i < sum % area));
      BoxFilterMean(kw, kh, one.rows(), mean.rows(), kw, kh);
      wrong += mean.rows()[kh / 2][kw / 2] != sum / area;
    }
    EXPECT_EQ(wrong, 0) << kw << " x " << kh;
  }
}

// Halving equals the weighted five-pixel mean taken pixel by pixel, on random images of
// odd and even sizes, the smallest ones included; pixels it does not write stay.
TEST(ReduceImage, HalvingEqualsThePixelByPixelMean) {
  std::mt19937 rng(8);
  for (int round = 0; round < 60; ++round) {
    const int w0 = 1 + static_cast<int>(rng() % (round < 30 ? 16 : 300)), h0 = 1 + static_cast<int>(rng() % 40);
    ByteMatrix src(w0, h0), dst(w0, h0);
    for (int y = 0; y < h0; ++y)
      for (int x = 0; x < w0; ++x) {
        src.rows()[y][x] = static_cast<uint8_t>(round % 5 == 0 ? 255 : rng());
        dst.rows()[y][x] = 3;
      }
    int w = w0, h = h0;
    ReduceImage(2, &w, &h, src.rows(), dst.rows());
    ASSERT_EQ(w, w0 / 2);
    ASSERT_EQ(h, h0 / 2);
    int wrong = 0;
    for (int r = 0; r < h0; ++r)
      for (int i = 0; i < w0; ++i) {
        int want = 3;
        if (r < h - 2 && i < w - 4) {
          const int y = 1 + 2 * r, x = 2 + 2 * i;
          const uint8_t* const* s = src.rows();
          want = (s[y - 1][x] + 2 * s[y][x] + s[y][x - 1] + s[y][x + 1] + s[y + 1][x]) / 6;
        }
        wrong += dst.rows()[r][i] != want;
      }
    ASSERT_EQ(wrong, 0) << w0 << " x " << h0;
  }
}

TEST(ReduceImage, HalvesTheSizesAndWritesTheInnerPart) {
  ByteMatrix src(700, 500), dst(350, 250);
  for (int y = 0; y < 500; ++y)
    for (int x = 0; x < 700; ++x) src.rows()[y][x] = 60;
  for (int y = 0; y < 250; ++y)
    for (int x = 0; x < 350; ++x) dst.rows()[y][x] = 1;
  int w = 700, h = 500;
  ReduceImage(2, &w, &h, src.rows(), dst.rows());
  EXPECT_EQ(w, 350);
  EXPECT_EQ(h, 250);
  int written = 0;
  for (int y = 0; y < 250; ++y)
    for (int x = 0; x < 350; ++x) written += dst.rows()[y][x] == 60;
  EXPECT_EQ(written, 346 * 248);
  EXPECT_EQ(dst.rows()[247][345], 60);
  EXPECT_EQ(dst.rows()[248][0], 1);
  EXPECT_EQ(dst.rows()[0][346], 1);
}

TEST(CleanBinaryNoise3x3, FillsUHolesAndDropsPixelsOnOneSide) {
  // The hole at (2, 2) is closed on three sides and open to the south: it is filled.
  ByteMatrix u = FromText({".....", ".###.", ".#.#.", ".....", "....."});
  CleanBinaryNoise3x3(5, 5, u.rows());
  EXPECT_EQ(u.rows()[2][2], 255);
  // A pixel whose set neighbours are exactly the three above it is removed; a lone
  // pixel too.
  ByteMatrix side = FromText({"......", ".###..", "..#...", "......", "....#.", "......"});
  CleanBinaryNoise3x3(6, 6, side.rows());
  EXPECT_EQ(side.rows()[2][2], 0);
  EXPECT_EQ(side.rows()[4][4], 0);
}

// The serial scan as it was, pixel by pixel: the reference of the scan that passes over
// uniform stretches.
void CleanBinaryNoise3x3PixelByPixel(int w, int h, Rows img) {
  enum : unsigned { NW = 1, N = 2, NE = 4, W = 8, E = 16, SW = 32, S = 64, SE = 128 };
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x) {
      const uint8_t* up = img[y - 1];
      const uint8_t* mid = img[y];
      const uint8_t* down = img[y + 1];
      unsigned m = 0;
      if (up[x - 1]) m |= NW;
      if (up[x]) m |= N;
      if (up[x + 1]) m |= NE;
      if (mid[x - 1]) m |= W;
      if (mid[x + 1]) m |= E;
      if (down[x - 1]) m |= SW;
      if (down[x]) m |= S;
      if (down[x + 1]) m |= SE;
      if (mid[x]) {
        if (m == 0 || m == (NW | N | NE) || m == (NW | W | SW) || m == (NE | E | SE) || m == (SW | S | SE))
          img[y][x] = 0;
      } else if (m == (NW | N | NE | W | E) || m == (NW | N | W | SW | S) || m == (N | NE | E | SE | S) ||
                 m == (W | E | SW | S | SE)) {
        img[y][x] = 255;
      }
    }
}

TEST(CleanBinaryNoise3x3, EqualsThePixelByPixelScan) {
  // Sparse and dense specks on clear or full ground, blocks, and pixels other than 0 and
  // 255 (set, but not full), at widths around the eight-pixel stretches.
  // Some rounds are wide: several words of bits a row, and more than the 2048 pixels
  // that the clean-up keeps its rows' bits for on the stack.
  std::mt19937 rng(3);
  for (int round = 0; round < 400; ++round) {
    const int w = round % 10 == 9 ? 60 + static_cast<int>(rng() % 2200) : 1 + static_cast<int>(rng() % 70);
    const int h = 1 + static_cast<int>(rng() % 30);
    const int density = static_cast<int>(rng() % 4 == 0 ? rng() % 100 : rng() % 6);
    const bool full_ground = rng() % 2 == 0;
    ByteMatrix a(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool speck = static_cast<int>(rng() % 100) < density;
        uint8_t v = (speck != full_ground) ? 255 : 0;
        if (v && rng() % 50 == 0) v = static_cast<uint8_t>(1 + rng() % 254);
        a.rows()[y][x] = v;
      }
    if (round % 5 == 0 && w > 8 && h > 6) {  // a block of the other value
      const int x0 = static_cast<int>(rng() % static_cast<unsigned>(w - 6));
      const int y0 = static_cast<int>(rng() % static_cast<unsigned>(h - 4));
      for (int y = y0; y < y0 + 4; ++y)
        for (int x = x0; x < x0 + 6; ++x) a.rows()[y][x] = full_ground ? 0 : 255;
    }
    ByteMatrix b(w, h);
    for (int y = 0; y < h; ++y) std::memcpy(b.rows()[y], a.rows()[y], static_cast<size_t>(w));
    CleanBinaryNoise3x3(w, h, a.rows());
    CleanBinaryNoise3x3PixelByPixel(w, h, b.rows());
    for (int y = 0; y < h; ++y)
      ASSERT_EQ(std::memcmp(a.rows()[y], b.rows()[y], static_cast<size_t>(w)), 0) << "round " << round << " row " << y;
  }
}

// Every image of three rows and six columns (every neighbourhood of the four cleaned
// pixels, and every chain of them that ties each to the one cleaned before it).
TEST(CleanBinaryNoise3x3, EqualsThePixelByPixelScanOnEverySmallImage) {
  constexpr int kW = 6, kH = 3;
  ByteMatrix a(kW, kH), b(kW, kH);
  for (uint32_t v = 0; v < (1u << (kW * kH)); ++v) {
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) a.rows()[y][x] = b.rows()[y][x] = ((v >> (y * kW + x)) & 1u) ? 255 : 0;
    CleanBinaryNoise3x3(kW, kH, a.rows());
    CleanBinaryNoise3x3PixelByPixel(kW, kH, b.rows());
    ASSERT_EQ(std::memcmp(a.rows()[1], b.rows()[1], kW), 0) << "image " << v;
  }
}

TEST(RemoveIsolatedPixels, LeavesADashedLine) {
  ByteMatrix line = FromText({"............", ".##########.", "............"});
  RemoveIsolatedPixels(12, 3, line.rows());
  EXPECT_EQ(ToText(line)[1], ".#.#.#.#.##.");
}

TEST(RemoveTopRowRuns, ClearsRunsLongerThanTheLimit) {
  ByteMatrix img(20, 12);
  for (int x = 1; x <= 7; ++x) img.rows()[0][x] = 255;    // 7 pixels: 6 > 5
  for (int x = 10; x <= 15; ++x) img.rows()[1][x] = 255;  // 6 pixels: 5 > 5 fails
  RemoveTopRowRuns(20, 12, img.rows(), 5);
  EXPECT_EQ(img.rows()[0][4], 0);
  EXPECT_EQ(img.rows()[1][12], 255);
  // Too low an image is left alone.
  ByteMatrix low(20, 9);
  for (int x = 0; x < 20; ++x) low.rows()[0][x] = 255;
  RemoveTopRowRuns(20, 9, low.rows(), 5);
  RemoveBottomRowRuns(20, 9, low.rows(), 5);
  EXPECT_EQ(low.rows()[0][5], 255);
}

// Against the loop as it was (every column's fraction taken on every row), for random
// rectangles and output sizes, one row or column included, larger and smaller.
TEST(ResampleRectBilinear, EqualsThePerPixelLoop) {
  std::mt19937 rng(3);
  for (int round = 0; round < 600; ++round) {
    const int w = 2 + static_cast<int>(rng() % 80), h = 2 + static_cast<int>(rng() % 50);
    ByteMatrix src(w, h), copy(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) src.rows()[y][x] = copy.rows()[y][x] = static_cast<uint8_t>(rng());
    PixelRect r;
    r.x0 = static_cast<int>(rng() % (w - 1));
    r.x1 = r.x0 + 1 + static_cast<int>(rng() % (w - 1 - r.x0));
    r.y0 = static_cast<int>(rng() % (h - 1));
    r.y1 = r.y0 + 1 + static_cast<int>(rng() % (h - 1 - r.y0));
    // Up to 140 columns (several vector steps and a tail); up to 80 rows, so a source row
    // is often read by several output rows and the next output row often moves on by one.
    const int ow = 1 + static_cast<int>(rng() % 140), oh = 1 + static_cast<int>(rng() % 80);
    ByteMatrix got(ow, oh), want(ow, oh);
    ASSERT_EQ(ResampleRectBilinear(r, src.rows(), ow, oh, got.rows()), ow);
    plate::Rows c = copy.rows();
    for (int y = r.y0; y <= r.y1; ++y) c[y][r.x1] = 0;
    for (int x = r.x0; x <= r.x1; ++x) c[r.y1][x] = 0;
    const float sx = static_cast<float>(r.x1 - r.x0) / static_cast<float>(ow);
    const float sy = static_cast<float>(r.y1 - r.y0) / static_cast<float>(oh);
    for (int j = 0; j < oh; ++j) {
      const float v = j * sy;
      const int iv = static_cast<int>(v);
      const float fv = v - static_cast<float>(iv);
      for (int i = 0; i < ow; ++i) {
        const float u = i * sx;
        const int iu = static_cast<int>(u);
        const float fu = u - static_cast<float>(iu);
        const int x = r.x0 + iu;
        const uint8_t* r0 = c[r.y0 + iv];
        const uint8_t* r1 = c[r.y0 + iv + 1];
        const float value = (1.0f - fu) * (1.0f - fv) * r0[x] + fu * (1.0f - fv) * r0[x + 1] +
                            (1.0f - fu) * fv * r1[x] + fu * fv * r1[x + 1];
        want.rows()[j][i] = static_cast<uint8_t>(static_cast<int>(value));
      }
    }
    int wrong = 0;
    for (int j = 0; j < oh; ++j)
      for (int i = 0; i < ow; ++i) wrong += got.rows()[j][i] != want.rows()[j][i];
    ASSERT_EQ(wrong, 0) << "round " << round;
  }
}

TEST(ResampleRectBilinear, ZeroesTheSpareColumnAndRowAndInterpolates) {
  ByteMatrix src(6, 6), dst(8, 8);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) src.rows()[y][x] = 100;
  const PixelRect r{1, 1, 5, 5};
  EXPECT_EQ(ResampleRectBilinear(r, src.rows(), 8, 8, dst.rows()), 8);
  for (int y = 1; y <= 5; ++y) EXPECT_EQ(src.rows()[y][5], 0);
  for (int x = 1; x <= 5; ++x) EXPECT_EQ(src.rows()[5][x], 0);
  EXPECT_EQ(src.rows()[0][5], 100);
  EXPECT_EQ(dst.rows()[0][0], 100);
  // Output column 7 samples u = 3.5: halfway to the zeroed column 5.
  EXPECT_EQ(dst.rows()[0][7], 50);
}

// Against the pixel-by-pixel copy with a bound test on every pixel: windows wholly and
// partly outside the image on each side, and wholly inside.
// Every 16-bit value, in rows of widths across the vector steps.
TEST(AbsShortToByteImage, KeepsTheLowByteOfTheMagnitude) {
  for (int w : {1, 15, 16, 17, 33, 64, 71}) {
    const int h = (65536 + w - 1) / w;
    std::vector<int16_t> values(static_cast<size_t>(w * h));
    for (size_t k = 0; k < values.size(); ++k) values[k] = static_cast<int16_t>(k - 32768);
    std::vector<int16_t*> rows16(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) rows16[static_cast<size_t>(y)] = values.data() + y * w;
    ByteMatrix out(w, h);
    AbsShortToByteImage(w, h, rows16.data(), out.rows());
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int v = values[static_cast<size_t>(y * w + x)];
        wrong += out.rows()[y][x] != static_cast<uint8_t>((v < 0 ? -v : v) & 0xFF);
      }
    ASSERT_EQ(wrong, 0) << w;
  }
}

// The float quotient against whole-number division, for every largest response m and the
// responses next to each step of the quotient (where a rounding error would show), of
// both signs.
TEST(ScaleResponseRow, EqualsWholeNumberDivisionForEveryLargestResponse) {
  std::vector<int32_t> v;
  std::vector<int16_t> p;
  int wrong = 0;
  for (int m = 1; m <= 37740; ++m) {
    v.clear();
    for (int k = 0; k <= 255; ++k) {
      const int64_t at = static_cast<int64_t>(k) * m / 255;  // the least v with v x 255 / m == k, or one below it
      for (int64_t d = -1; d <= 1; ++d) {
        const int64_t x = at + d;
        if (x < 0 || x > m) continue;
        v.push_back(static_cast<int32_t>(x));
        v.push_back(static_cast<int32_t>(-x));
      }
    }
    p.assign(v.size(), 0);
    ScaleResponseRow(v.data(), p.data(), static_cast<int>(v.size()), m);
    for (size_t k = 0; k < v.size(); ++k) wrong += p[k] != static_cast<int16_t>(v[k] * 255 / m);
  }
  EXPECT_EQ(wrong, 0);
}

TEST(CopyWindowZeroOutside, EqualsThePixelByPixelCopy) {
  std::mt19937 rng(11);
  const int w = 37, h = 23;
  ByteMatrix src(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) src.rows()[y][x] = static_cast<uint8_t>(1 + rng() % 255);
  for (int round = 0; round < 400; ++round) {
    const int x = static_cast<int>(rng() % 100) - 50, y = static_cast<int>(rng() % 70) - 35;
    const int c0 = -static_cast<int>(rng() % 20), c1 = c0 + static_cast<int>(rng() % 60);
    const int r0 = -static_cast<int>(rng() % 15), r1 = r0 + static_cast<int>(rng() % 40);
    ByteMatrix got(100, 70), want(100, 70);  // window column c at 20 + c, row r at 20 + r
    for (int r = 0; r < 70; ++r)
      for (int c = 0; c < 100; ++c) got.rows()[r][c] = want.rows()[r][c] = 7;
    std::vector<uint8_t*> rows(70);
    for (int r = 0; r < 70; ++r) rows[static_cast<size_t>(r)] = got.rows()[r] + 20;
    CopyWindowZeroOutside(src.rows(), w, h, x, y, c0, c1, r0, r1, rows.data() + 20);
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) {
        const int sx = x + c, sy = y + r;
        want.rows()[20 + r][20 + c] = sx >= 0 && sx < w && sy >= 0 && sy < h ? src.rows()[sy][sx] : 0;
      }
    int wrong = 0;
    for (int r = 0; r < 70; ++r)
      for (int c = 0; c < 100; ++c) wrong += got.rows()[r][c] != want.rows()[r][c];
    ASSERT_EQ(wrong, 0) << "round " << round;
  }
}

TEST(DirectionMasks, ScaleToTheLargestResponseWithoutWrapping) {
  // A full-contrast vertical edge: the raw response 148 x 255 does not fit 16 bits.
  ByteMatrix img(9, 9);
  for (int y = 0; y < 9; ++y)
    for (int x = 5; x < 9; ++x) img.rows()[y][x] = 255;
  ShortMatrix plane(9, 9);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) plane.rows()[y][x] = 77;
  ApplyDirectionMask2(9, 9, img.rows(), plane.rows());  // keeps the border
  EXPECT_EQ(plane.rows()[4][4], 255);
  EXPECT_EQ(plane.rows()[4][5], 255);
  EXPECT_EQ(plane.rows()[4][3], 127);  // half the response: x 255 / M, integer division
  EXPECT_EQ(plane.rows()[4][2], 0);
  EXPECT_EQ(plane.rows()[0][0], 77);
  ApplyDirectionMask1(9, 9, img.rows(), plane.rows());  // clears a 2-pixel border
  EXPECT_EQ(plane.rows()[1][1], 0);
  EXPECT_EQ(plane.rows()[4][4], 255);
  // The vertical kernel sees no edge here: nothing to scale.
  ApplyDirectionMask3(9, 9, img.rows(), plane.rows());
  EXPECT_EQ(plane.rows()[4][4], 0);
}

// The four masks against the pixel-by-pixel form they had (each response taken twice, once
// for the largest magnitude and once to scale), on random and edge images of every small
// size (under the 5 x 5 kernel too), all black and all white.
TEST(DirectionMasks, EqualThePixelByPixelForm) {
  static constexpr int kWeights[5] = {10, 17, 20, 17, 10};
  auto response = [](plate::Rows src, int x, int y, bool vertical) {
    int s = 0;
    for (int k = -2; k <= 2; ++k) {
      const int a = kWeights[k + 2];
      s += vertical ? a * (src[y - 2][x + k] + src[y - 1][x + k] - src[y + 1][x + k] - src[y + 2][x + k])
                    : a * (src[y + k][x + 1] + src[y + k][x + 2] - src[y + k][x - 1] - src[y + k][x - 2]);
    }
    return s;
  };
  auto reference = [&](int w, int h, plate::Rows src, plate::Rows16 plane, bool clear, bool vertical) {
    if (clear) SetShortBorder(w, h, 2, 0, plane);
    if (w < 5 || h < 5) return;
    int m = 0;
    for (int y = 2; y < h - 2; ++y)
      for (int x = 2; x < w - 2; ++x) m = std::max(m, std::abs(response(src, x, y, vertical)));
    for (int y = 2; y < h - 2; ++y)
      for (int x = 2; x < w - 2; ++x) {
        const int v = response(src, x, y, vertical);
        plane[y][x] = static_cast<int16_t>(m == 0 ? v : v * 255 / m);
      }
  };
  void (*const masks[4])(int, int, plate::Rows, plate::Rows16) = {ApplyDirectionMask1, ApplyDirectionMask2,
                                                                   ApplyDirectionMask3, ApplyDirectionMask4};
  std::mt19937 rng(12);
  for (int round = 0; round < 240; ++round) {
    const int w = 1 + static_cast<int>(rng() % (round < 120 ? 12 : 90));
    const int h = 1 + static_cast<int>(rng() % (round < 120 ? 12 : 50));
    const int fill = round % 4;  // 0 black, 1 white, 2 random, 3 vertical and horizontal edges
    ByteMatrix img(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        img.rows()[y][x] = static_cast<uint8_t>(fill == 0 ? 0 : fill == 1 ? 255 : fill == 2 ? rng() : ((x / 3 + y / 4) % 2) * 255);
    for (int k = 0; k < 4; ++k) {
      ShortMatrix got(w, h), want(w, h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) got.rows()[y][x] = want.rows()[y][x] = 77;
      masks[k](w, h, img.rows(), got.rows());
      reference(w, h, img.rows(), want.rows(), k == 0 || k == 2, k >= 2);
      int wrong = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) wrong += got.rows()[y][x] != want.rows()[y][x];
      ASSERT_EQ(wrong, 0) << "mask " << k + 1 << " size " << w << " x " << h << " fill " << fill;
    }
  }
}

TEST(MeanFilters, BorderRules) {
  ByteMatrix src(5, 5), dst(5, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      src.rows()[y][x] = static_cast<uint8_t>(10 * x);
      dst.rows()[y][x] = 1;
    }
  MeanFilter3x3(5, 5, src.rows(), dst.rows());
  EXPECT_EQ(dst.rows()[2][2], 20);
  EXPECT_EQ(dst.rows()[0][0], 1);  // border not written
  MeanFilter3x3FillBorder(5, 5, src.rows(), dst.rows());
  EXPECT_EQ(dst.rows()[0][0], 10);  // repeats its inner neighbour (1, 1)
  EXPECT_EQ(dst.rows()[4][4], 30);
  MeanFilter5x5(5, 5, src.rows(), dst.rows());
  EXPECT_EQ(dst.rows()[2][2], 20);
  EXPECT_EQ(dst.rows()[0][4], 20);  // everything repeats the one inner pixel
}

// Every inner pixel gets the mean of its whole window, as a sum over the window gives it
// (noisy images of odd sizes, down to the smallest, every width up to 80 (the rows' blocks
// of 32, 16 and 8 columns and the single ones after them), and a white one at the largest
// sums).
TEST(MeanFilters, EveryInnerPixelGetsItsWindowMean) {
  std::vector<std::pair<int, int>> sizes = {{37, 23}, {5, 5}, {6, 9}, {133, 11}, {-70, 8}};
  for (int w = 7; w <= 80; ++w) sizes.push_back({w, 6});
  for (const auto& [w, h] : sizes) {
    const bool white = w < 0;
    const int width = white ? -w : w;
    ByteMatrix src(width, h), a(width, h), b(width, h);
    uint32_t v = 12345;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < width; ++x) {
        v = v * 1103515245u + 12345u;
        src.rows()[y][x] = white ? 255 : static_cast<uint8_t>(v >> 23);
      }
    MeanFilter5x5(width, h, src.rows(), a.rows());
    MeanFilter3x5(width, h, src.rows(), b.rows());
    for (int y = 2; y < h - 2; ++y) {
      for (int x = 2; x < width - 2; ++x) {
        int s = 0;
        for (int dy = -2; dy <= 2; ++dy)
          for (int dx = -2; dx <= 2; ++dx) s += src.rows()[y + dy][x + dx];
        ASSERT_EQ(a.rows()[y][x], s / 25) << width << "x" << h << " at " << x << "," << y;
      }
      for (int x = 1; x < width - 1; ++x) {
        int s = 0;
        for (int dy = -2; dy <= 2; ++dy)
          for (int dx = -1; dx <= 1; ++dx) s += src.rows()[y + dy][x + dx];
        ASSERT_EQ(b.rows()[y][x], s / 15) << width << "x" << h << " at " << x << "," << y;
      }
    }
  }
}

TEST(ComputeRectHistogram, MarksTheMostFrequentInnerLevel) {
  ByteMatrix src(4, 3), dst(4, 3);
  const uint8_t values[3][4] = {{255, 255, 255, 7}, {7, 9, 9, 0}, {0, 0, 0, 0}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) src.rows()[y][x] = values[y][x];
  // 255 and 0 do not count; 7 and 9 tie at 2: the first wins. All bounds are inclusive.
  EXPECT_EQ(ComputeRectHistogram({0, 0, 3, 2}, src.rows(), dst.rows()), 7);
  EXPECT_EQ(dst.rows()[0][3], 255);
  EXPECT_EQ(dst.rows()[1][0], 255);
  EXPECT_EQ(dst.rows()[1][1], 0);
  // Nothing of levels 1 to 254: level 0 and an empty mask.
  EXPECT_EQ(ComputeRectHistogram({0, 2, 3, 2}, src.rows(), dst.rows()), 0);
  EXPECT_EQ(dst.rows()[0][0], 0);
}

TEST(MinRunCentre, CentreOfTheFirstRunAndTheLabelVoteBand) {
  int centre = -1;
  const float plain[6] = {0.9f, 0.3f, 0.3f, 0.3f, 0.8f, 0.3f};
  EXPECT_FLOAT_EQ(MinRunCentre(6, plain, nullptr, &centre), 0.3f);
  EXPECT_EQ(centre, 2);
  // In the 0.58/0.59 band the labels vote: 'b' twice beats 'a' once.
  const float band[5] = {0.59f, 0.59f, 0.9f, 0.59f, 0.59f};
  const uint8_t labels[5] = {'a', '?', 'c', 'b', 'b'};
  EXPECT_FLOAT_EQ(MinRunCentre(5, band, labels, &centre), 0.59f);
  EXPECT_EQ(centre, 3);
  // Ties go to the higher label.
  const uint8_t tied[5] = {'a', 'd', 'c', 'x', 'x'};
  const float tied_values[5] = {0.59f, 0.59f, 0.9f, 0.9f, 0.9f};
  MinRunCentre(5, tied_values, tied, &centre);
  EXPECT_EQ(centre, 1);
}

TEST(WriteImageDumpRecord, SizeRecordAndRows) {
  uint8_t candidate[160] = {};
  candidate[18] = 3;  // width
  candidate[20] = 2;  // height
  candidate[0] = 12;
  ByteMatrix rows(3, 2);
  rows.rows()[1][2] = 0xAB;
  FILE* f = std::tmpfile();
  WriteImageDumpRecord(f, candidate, rows.rows());
  std::rewind(f);
  std::string bytes(200, '\0');
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  ASSERT_EQ(bytes.size(), 4u + 160u + 6u);
  EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 170);  // 164 + 3 x 2
  EXPECT_EQ(bytes[4], 12);
  EXPECT_EQ(static_cast<uint8_t>(bytes[169]), 0xAB);
}

}  // namespace
