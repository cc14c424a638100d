#include "plate/binary_maps.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plate/vector_clones.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

void PackRowBits(const uint8_t* row, int w, uint64_t* bits) {
  for (int base = 0; base < w; base += 64) {
    const int n = std::min(64, w - base);
    const uint8_t* p = row + base;
    uint64_t v = 0;
    int i = 0;
#if defined(__SSE2__)
    const __m128i full = _mm_set1_epi8(static_cast<char>(0xFF));
    for (; i + 16 <= n; i += 16) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const uint32_t m = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, full)));
      v |= static_cast<uint64_t>(m) << i;
    }
#endif
    for (; i < n; ++i) v |= static_cast<uint64_t>(p[i] == 255) << i;
    bits[base / 64] = v;
  }
}

void UnpackRowBits(const uint64_t* bits, int w, uint8_t* row) {
  for (int x = 0; x < w; ++x) row[x] = ((bits[x >> 6] >> (x & 63)) & 1u) ? 255 : 0;
}

int BuildEdgeMap(int w, int h, Rows a, Rows b, Rows const* positive, Rows const* negative, Rows r,
                 int* positive_counts, int* negative_counts) {
  return BuildEdgeMap(w, h, a, b, positive, negative, r, positive_counts, negative_counts, nullptr, nullptr);
}

namespace {

int CountBits(const uint64_t* bits, int w) {
  int count = 0;
  for (int i = 0; i < (w + 63) / 64; ++i) count += std::popcount(bits[i]);
  return count;
}

}  // namespace

int BuildEdgeMap(int w, int h, Rows a, Rows b, Rows const* positive, Rows const* negative, Rows r,
                 int* positive_counts, int* negative_counts, const BitRows* positive_bits,
                 const BitRows* negative_bits) {
  const bool with_bits = positive_bits != nullptr && negative_bits != nullptr;
  for (int k = 0; k < 5; ++k) {
    positive_counts[k] = 0;
    negative_counts[k] = 0;
  }
  const size_t row_bytes = static_cast<size_t>(std::max(w, 0));
  const size_t row_words = (row_bytes + 63) / 64;
  auto clear_row = [&](int y) {
    for (int k = 0; k < 5; ++k) {
      if (positive[k] != nullptr) std::memset(positive[k][y], 0, row_bytes);
      if (negative[k] != nullptr) std::memset(negative[k][y], 0, row_bytes);
      if (with_bits) {
        std::memset(positive_bits[k].row(y), 0, row_words * sizeof(uint64_t));
        std::memset(negative_bits[k].row(y), 0, row_words * sizeof(uint64_t));
      }
    }
  };
  if (h < 23 || w < 23) {
    for (int y = 0; y < h; ++y) clear_row(y);
    return 1;
  }
  // Row buffers of each thread, kept, so a call allocates nothing once it has seen its
  // widest image. A map without bytes is made in a row buffer and packed from there.
  thread_local std::vector<float> values;
  thread_local std::vector<uint8_t> row_buffer;
  if (values.size() < 2 * row_bytes) values.resize(2 * row_bytes);
  if (row_buffer.size() < row_bytes) row_buffer.resize(row_bytes);
  float* d = values.data();
  float* ref = values.data() + row_bytes;
  for (int y = 0; y < h; ++y) {
    if (y < 11 || y >= h - 11) {
      clear_row(y);
      continue;
    }
    // Only the inner area (11 pixels in from every edge) is mapped.
    const int n = w - 22;
    EdgeRowValues(a[y] + 11, b[y] + 11, r[y] + 11, d, ref, n);
    for (int k = 0; k < 5; ++k) {
      for (int sign = 0; sign < 2; ++sign) {
        Rows const* maps = sign == 0 ? positive : negative;
        uint8_t* out = maps[k] != nullptr ? maps[k][y] : row_buffer.data();
        std::memset(out, 0, 11);
        std::memset(out + w - 11, 0, 11);
        if (sign == 0)
          EdgeMapRow<true>(d, ref, out + 11, n, kPositiveAt[k]);
        else
          EdgeMapRow<false>(d, ref, out + 11, n, kNegativeAt[k]);
        if (with_bits) PackRowBits(out, w, (sign == 0 ? positive_bits : negative_bits)[k].row(y));
      }
    }
    if (with_bits) {
      positive_counts[0] += CountBits(positive_bits[1].row(y), w);
      negative_counts[0] += CountBits(negative_bits[0].row(y), w);
    } else {
      positive_counts[0] += CountSet(positive[1][y] + 11, n);
      negative_counts[0] += CountSet(negative[0][y] + 11, n);
    }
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
