#include "plate/binary_maps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plate/vector_clones.h"

namespace plate {

namespace {

void ClearMap(int w, int h, Rows map) {
  for (int y = 0; y < h; ++y) std::memset(map[y], 0, static_cast<size_t>(w));
}

template <typename Threshold>
void ThresholdMaps(int w, int h, Rows a, Rows b, int n, Rows const* maps, Threshold t) {
  for (int i = 0; i < n; ++i) {
    const double ti = t(i);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) maps[i][y][x] = a[y][x] > b[y][x] + ti ? 255 : 0;
    CleanBinaryNoise3x3(w, h, maps[i]);
  }
}

}  // namespace

namespace {

// The edge maps' thresholds as integer arithmetic: with d an integer and r = 0 .. 255,
// d >= p * r (the product in double) holds exactly when d >= (r * m + b) >> s, and
// d <= q * r exactly when d <= (r * m + b) >> s, for the (m, b, s) below (found by search
// over every r, checked pixel by pixel by the tests). In turn d >= (r * m + b) >> s means
// (d + 1) * 2^s - b > r * m, and d <= (r * m + b) >> s means d * 2^s - b <= r * m: whole
// numbers below 2^24 on both sides, so the comparison is exact in float and vectorises.
struct Fraction {
  int32_t m, b, s;
};
constexpr Fraction kPositiveAt[5] = {{307, 1995, 11}, {717, 1945, 11}, {1331, 1993, 11}, {1741, 1943, 11},
                                     {215, 2045, 11}};  // 0.15, 0.35, 0.65, 0.85, 0.105
constexpr Fraction kNegativeAt[5] = {{102, 100, 10}, {-102, 0, 10}, {-717, 48, 11}, {-1331, 0, 11},
                                     {-973, 48, 10}};  // 0.1, -0.1, -0.35, -0.65, -0.95

// d and r of one row as floats.
TARVELO_VECTOR_CLONES void EdgeRowValues(const uint8_t* a, const uint8_t* b, const uint8_t* r, float* d, float* ref, int n) {
  for (int x = 0; x < n; ++x) {
    d[x] = static_cast<float>(a[x] - b[x]);
    ref[x] = static_cast<float>(r[x]);
  }
}

template <bool kAtLeast>
TARVELO_VECTOR_CLONES void EdgeMapRow(const float* d, const float* ref, uint8_t* out, int n, Fraction f) {
  const float scale = static_cast<float>(1 << f.s);
  const float m = static_cast<float>(f.m);
  const float base = static_cast<float>(kAtLeast ? (1 << f.s) - f.b : -f.b);
  for (int x = 0; x < n; ++x) {
    const float left = d[x] * scale + base;
    const float right = ref[x] * m;
    out[x] = (kAtLeast ? left > right : left <= right) ? 255 : 0;
  }
}

TARVELO_VECTOR_CLONES int CountSet(const uint8_t* row, int n) {
  int count = 0;
  for (int x = 0; x < n; ++x) count += row[x] >> 7;
  return count;
}

}  // namespace

int BuildEdgeMap(int w, int h, Rows a, Rows b, Rows const* positive, Rows const* negative, Rows r,
                 int* positive_counts, int* negative_counts) {
  for (int k = 0; k < 5; ++k) {
    positive_counts[k] = 0;
    negative_counts[k] = 0;
  }
  if (h < 23 || w < 23) {
    for (int k = 0; k < 5; ++k) {
      ClearMap(w, h, positive[k]);
      ClearMap(w, h, negative[k]);
    }
    return 1;
  }
  const size_t row_bytes = static_cast<size_t>(w);
  // Row buffers of each thread, kept, so a call allocates nothing once it has seen its
  // widest image.
  thread_local std::vector<float> values;
  if (values.size() < 2 * row_bytes) values.resize(2 * row_bytes);
  float* d = values.data();
  float* ref = values.data() + row_bytes;
  for (int y = 0; y < h; ++y) {
    if (y < 11 || y >= h - 11) {
      for (int k = 0; k < 5; ++k) {
        std::memset(positive[k][y], 0, row_bytes);
        std::memset(negative[k][y], 0, row_bytes);
      }
      continue;
    }
    // Only the inner area (11 pixels in from every edge) is mapped.
    const int n = w - 22;
    EdgeRowValues(a[y] + 11, b[y] + 11, r[y] + 11, d, ref, n);
    for (int k = 0; k < 5; ++k) {
      uint8_t* pos = positive[k][y];
      uint8_t* neg = negative[k][y];
      std::memset(pos, 0, 11);
      std::memset(neg, 0, 11);
      std::memset(pos + w - 11, 0, 11);
      std::memset(neg + w - 11, 0, 11);
      EdgeMapRow<true>(d, ref, pos + 11, n, kPositiveAt[k]);
      EdgeMapRow<false>(d, ref, neg + 11, n, kNegativeAt[k]);
    }
    positive_counts[0] += CountSet(positive[1][y] + 11, n);
    negative_counts[0] += CountSet(negative[0][y] + 11, n);
  }
  return 1;
}

int MakeContrastEdgeMaps(int w, int h, Rows a, Rows b, Rows const* maps, Rows r, const float* ratios) {
  for (int k = 0; k < 3; ++k) ClearMap(w, h, maps[k]);
  if (h < 23) return 1;
  for (int y = 11; y < h - 11; ++y)
    for (int x = 11; x < w - 11; ++x) {
      const int d = a[y][x] - b[y][x];
      for (int k = 0; k < 3; ++k)
        if (d >= r[y][x] * ratios[k]) maps[k][y][x] = 255;
    }
  return 1;
}

void MakeStepBinaryImages(int w, int h, Rows a, Rows b, int n, int start, float step, Rows const* maps) {
  ThresholdMaps(w, h, a, b, n, maps, [&](int i) { return static_cast<double>(static_cast<int>(i * step + start)); });
}

void MakeStepBinaryImagesInt(int w, int h, Rows a, Rows b, int n, int start, int step, Rows const* maps) {
  ThresholdMaps(w, h, a, b, n, maps, [&](int i) { return static_cast<double>(start + i * step); });
}

double MeanShiftDifference(int w, int h, int margin, Rows a, Rows b) {
  const int s = std::abs(margin);
  const int t = margin < 0 ? 7 : margin;
  const int64_t count = static_cast<int64_t>(w - 2 * s) * (h - t - s);
  if (count <= 0) return 0.0;
  int64_t sum = 0;
  for (int y = t; y < h - s; ++y)
    for (int x = s; x < w - s; ++x) sum += a[y][x] - b[y][x];
  const int64_t mean = sum / count;
  int64_t squares = 0;
  for (int y = t; y < h - s; ++y)
    for (int x = s; x < w - s; ++x) {
      const int64_t d = (a[y][x] - b[y][x]) - mean;
      squares += d * d;
    }
  if (squares == 0) return 0.0;
  return std::sqrt(static_cast<double>(squares) / static_cast<double>(count));
}

void MakeShiftBinaryImages(int w, int h, Rows a, Rows b, int n, int margin, float divisor, Rows const* maps,
                           int flag) {
  const double s = MeanShiftDifference(w, h, margin, a, b) / divisor;
  ThresholdMaps(w, h, a, b, n, maps, [&](int i) { return i * std::max(s, 1.0) + (flag ? 1.0 : s + 1.0); });
}

void MakeShiftBinaryImagesInt(int w, int h, Rows a, Rows b, int n, int margin, int divisor, Rows const* maps,
                              int flag) {
  const int s = divisor != 0 ? static_cast<int>(MeanShiftDifference(w, h, margin, a, b)) / divisor : 0;
  ThresholdMaps(w, h, a, b, n, maps, [&](int i) { return static_cast<double>(i * std::max(s, 1) + (flag ? 1 : s + 1)); });
}

}  // namespace plate
