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
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_ADDRESS__)
#include <immintrin.h>
#endif

namespace plate {

namespace {

void ClearMap(int w, int h, Rows map) {
  for (int y = 0; y < h; ++y) std::memset(map[y], 0, static_cast<size_t>(w));
}

// out := 255 where a > b + t, else 0 (in double, as the maps are defined), and the same
// for a whole-number t as whole numbers (a - b > t), in 16-bit lanes.
TARVELO_VECTOR_CLONES void ThresholdRow(const uint8_t* __restrict a, const uint8_t* __restrict b,
                                        uint8_t* __restrict out, int n, double t) {
  for (int x = 0; x < n; ++x) out[x] = a[x] > b[x] + t ? 255 : 0;
}

TARVELO_VECTOR_CLONES void ThresholdRowWhole(const uint8_t* __restrict a, const uint8_t* __restrict b,
                                             uint8_t* __restrict out, int n, int16_t t) {
  for (int x = 0; x < n; ++x) out[x] = static_cast<int16_t>(a[x] - b[x]) > t ? 255 : 0;
}

template <typename Threshold>
void ThresholdMaps(int w, int h, Rows a, Rows b, int n, Rows const* maps, Threshold t) {
  for (int i = 0; i < n; ++i) {
    const double ti = t(i);
    // A whole-number threshold (b + t exact in double) gives the same test on integers.
    const bool whole = std::fabs(ti) <= 1000.0 && std::floor(ti) == ti;
    for (int y = 0; y < h; ++y) {
      if (whole)
        ThresholdRowWhole(a[y], b[y], maps[i][y], w, static_cast<int16_t>(ti));
      else
        ThresholdRow(a[y], b[y], maps[i][y], w, ti);
    }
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

// The ten maps' tests on x = d * 2^11 - ref * m (m scaled to 2^11 for the tests of
// 2^10): positive maps hold where x > c, negative maps where x <= c (c = -b, scaled
// alike). This is left > right of EdgeMapRow moved to one side: whole numbers below 2^24
// in magnitude, so the float products and differences are exact and the tests the same.
struct EdgeTests {
  float m[10], c[10];
};

EdgeTests MakeEdgeTests() {
  EdgeTests t{};
  for (int k = 0; k < 10; ++k) {
    const bool positive = k < 5;
    const Fraction f = positive ? kPositiveAt[k] : kNegativeAt[k - 5];
    const int up = 11 - f.s;  // 2^11 / 2^s
    const int base = positive ? (1 << f.s) - f.b : -f.b;
    t.m[k] = static_cast<float>(f.m * (1 << up));
    t.c[k] = static_cast<float>(-base * (1 << up));
  }
  return t;
}

const EdgeTests kEdgeTests = MakeEdgeTests();

// The ten maps' bits of `words` 64-pixel words of d and ref (maps 0 .. 4 positive,
// 5 .. 9 negative): out[k][i] receives word i of map k.
using EdgeBitsRowFn = void (*)(const float* d, const float* ref, int words, uint64_t* const* out);

[[maybe_unused]] void EdgeBitsRowPlain(const float* d, const float* ref, int words, uint64_t* const* out) {
  for (int i = 0; i < words; ++i)
    for (int k = 0; k < 10; ++k) {
      uint64_t v = 0;
      for (int j = 0; j < 64; ++j) {
        const float x = d[64 * i + j] * 2048.0f - ref[64 * i + j] * kEdgeTests.m[k];
        v |= static_cast<uint64_t>(k < 5 ? x > kEdgeTests.c[k] : x <= kEdgeTests.c[k]) << j;
      }
      out[k][i] = v;
    }
}

#if defined(__x86_64__) && defined(__SSE2__)
// Sixteen pixels a step: four comparisons packed to bytes, one byte mask.
void EdgeBitsRowSse2(const float* d, const float* ref, int words, uint64_t* const* out) {
  const __m128 scale = _mm_set1_ps(2048.0f);
  for (int i = 0; i < words; ++i) {
    uint64_t v[10] = {};
#pragma GCC unroll 10
    for (int q = 0; q < 4; ++q) {
      const float* dq = d + 64 * i + 16 * q;
      const float* rq = ref + 64 * i + 16 * q;
      __m128 dv[4], rv[4];
#pragma GCC unroll 10
      for (int j = 0; j < 4; ++j) {
        dv[j] = _mm_mul_ps(_mm_loadu_ps(dq + 4 * j), scale);
        rv[j] = _mm_loadu_ps(rq + 4 * j);
      }
#pragma GCC unroll 10
      for (int k = 0; k < 10; ++k) {
        const __m128 m = _mm_set1_ps(kEdgeTests.m[k]);
        const __m128 c = _mm_set1_ps(kEdgeTests.c[k]);
        __m128i t[4];
#pragma GCC unroll 10
        for (int j = 0; j < 4; ++j) {
          const __m128 x = _mm_sub_ps(dv[j], _mm_mul_ps(rv[j], m));
          t[j] = _mm_castps_si128(k < 5 ? _mm_cmpgt_ps(x, c) : _mm_cmple_ps(x, c));
        }
        const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(t[0], t[1]), _mm_packs_epi32(t[2], t[3]));
        v[k] |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(bytes))) << (16 * q);
      }
    }
#pragma GCC unroll 10
    for (int k = 0; k < 10; ++k) out[k][i] = v[k];
  }
}
#endif

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_ADDRESS__)
#define TARVELO_EDGE_BITS_AVX2 1
// The 32 tests of map k on four vectors of d * 2^11 and ref, as a 32-bit mask.
template <int kPredicate>
__attribute__((target("avx2,fma"))) inline uint32_t EdgeBitsHalfAvx2(const __m256* dv, const __m256* rv, int k) {
  const __m256 m = _mm256_set1_ps(kEdgeTests.m[k]);
  const __m256 c = _mm256_set1_ps(kEdgeTests.c[k]);
  __m256i t[4];
#pragma GCC unroll 10
  for (int j = 0; j < 4; ++j) {
    // d * 2^11 - ref * m: exact (whole numbers below 2^24), with or without the fused step.
    const __m256 x = _mm256_fnmadd_ps(rv[j], m, dv[j]);
    t[j] = _mm256_castps_si256(_mm256_cmp_ps(x, c, kPredicate));
  }
  // The packs work within 128-bit lanes; the permute puts the eight-pixel groups in order.
  const __m256i bytes = _mm256_packs_epi16(_mm256_packs_epi32(t[0], t[1]), _mm256_packs_epi32(t[2], t[3]));
  const __m256i ordered = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
  return static_cast<uint32_t>(_mm256_movemask_epi8(ordered));
}

__attribute__((target("avx2,fma"))) void EdgeBitsRowAvx2(const float* d, const float* ref, int words,
                                                         uint64_t* const* out) {
  const __m256 scale = _mm256_set1_ps(2048.0f);
  for (int i = 0; i < words; ++i) {
    uint64_t v[10];
#pragma GCC unroll 10
    for (int half = 0; half < 2; ++half) {
      const float* dh = d + 64 * i + 32 * half;
      const float* rh = ref + 64 * i + 32 * half;
      __m256 dv[4], rv[4];
#pragma GCC unroll 10
      for (int j = 0; j < 4; ++j) {
        dv[j] = _mm256_mul_ps(_mm256_loadu_ps(dh + 8 * j), scale);
        rv[j] = _mm256_loadu_ps(rh + 8 * j);
      }
      uint32_t bits[10];
#pragma GCC unroll 10
      for (int k = 0; k < 5; ++k) bits[k] = EdgeBitsHalfAvx2<_CMP_GT_OQ>(dv, rv, k);
#pragma GCC unroll 10
      for (int k = 5; k < 10; ++k) bits[k] = EdgeBitsHalfAvx2<_CMP_LE_OQ>(dv, rv, k);
#pragma GCC unroll 10
      for (int k = 0; k < 10; ++k) v[k] = half == 0 ? bits[k] : v[k] | (static_cast<uint64_t>(bits[k]) << 32);
    }
#pragma GCC unroll 10
    for (int k = 0; k < 10; ++k) out[k][i] = v[k];
  }
}
#endif

// The kernel for this processor: AVX2 (with the fused multiply) where it has it (not in the sanitizer build, which
// tests the SSE2 one), else SSE2, else the plain loop.
EdgeBitsRowFn ChooseEdgeBitsRow() {
#if defined(TARVELO_EDGE_BITS_AVX2)
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return EdgeBitsRowAvx2;
#endif
#if defined(__x86_64__) && defined(__SSE2__)
  return EdgeBitsRowSse2;
#else
  return EdgeBitsRowPlain;
#endif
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

namespace {

// The eight bytes (255 where set, else 0) of every byte of bits, lowest bit first.
struct ByteSpread {
  uint64_t of[256];
  constexpr ByteSpread() : of() {
    for (int v = 0; v < 256; ++v)
      for (int j = 0; j < 8; ++j)
        if ((v >> j) & 1) of[v] |= uint64_t{0xFF} << (8 * j);
  }
};
constexpr ByteSpread kByteSpread;

}  // namespace

void UnpackRowBits(const uint64_t* bits, int w, uint8_t* row) {
  const int whole = w / 64;
  for (int i = 0; i < whole; ++i) {
    const uint64_t v = bits[i];
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) {
      const uint64_t spread = kByteSpread.of[(v >> (8 * j)) & 0xFF];
      std::memcpy(row + 64 * i + 8 * j, &spread, 8);
    }
  }
  for (int x = 64 * whole; x < w; ++x) row[x] = ((bits[x >> 6] >> (x & 63)) & 1u) ? 255 : 0;
}

int BuildEdgeMap(int w, int h, Rows a, Rows b, Rows const* positive, Rows const* negative, Rows r,
                 int* positive_counts, int* negative_counts) {
  return BuildEdgeMap(w, h, a, b, positive, negative, r, positive_counts, negative_counts, nullptr, nullptr);
}

namespace {

TARVELO_VECTOR_CLONES int CountBits(const uint64_t* bits, int w) {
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
  // widest image. d and ref hold the whole row (x = 0 .. w-1) and are padded with zeros
  // to whole 64-pixel words.
  const size_t padded = row_words * 64;
  thread_local std::vector<float> values;
  if (values.size() < 2 * padded) values.assign(2 * padded, 0.0f);
  float* d = values.data();
  float* ref = values.data() + padded;
  static const EdgeBitsRowFn edge_bits_row = ChooseEdgeBitsRow();
  // The inner area's columns 11 .. w-12 as a mask of each word.
  auto inner_mask = [&](size_t i) {
    uint64_t m = ~uint64_t{0};
    const int base = static_cast<int>(i * 64);
    if (base < 11) m &= ~uint64_t{0} << (11 - base);
    const int end = w - 11;  // first column past the inner area
    if (end <= base) return uint64_t{0};
    if (end - base < 64) m &= (uint64_t{1} << (end - base)) - 1;
    return m;
  };
  const size_t tail_word = static_cast<size_t>(w - 11) / 64;
  for (int y = 0; y < h; ++y) {
    if (y < 11 || y >= h - 11) {
      clear_row(y);
      continue;
    }
    // Only the inner area (11 pixels in from every edge) is mapped.
    const int n = w - 22;
    if (with_bits) {
      EdgeRowValues(a[y], b[y], r[y], d, ref, w);
      uint64_t* out[10];
      for (int k = 0; k < 5; ++k) {
        out[k] = positive_bits[k].row(y);
        out[5 + k] = negative_bits[k].row(y);
      }
      edge_bits_row(d, ref, static_cast<int>(row_words), out);
      for (int k = 0; k < 10; ++k) {
        out[k][0] &= inner_mask(0);
        for (size_t i = std::max<size_t>(tail_word, 1); i < row_words; ++i) out[k][i] &= inner_mask(i);
      }
      positive_counts[0] += CountBits(out[1], w);
      negative_counts[0] += CountBits(out[5], w);
    } else {
      EdgeRowValues(a[y] + 11, b[y] + 11, r[y] + 11, d + 11, ref + 11, n);
    }
    // The byte maps asked for (from their bits where made: the same tests).
    for (int k = 0; k < 5; ++k) {
      for (int sign = 0; sign < 2; ++sign) {
        Rows const* maps = sign == 0 ? positive : negative;
        if (maps[k] == nullptr) continue;
        uint8_t* out = maps[k][y];
        if (with_bits) {
          UnpackRowBits((sign == 0 ? positive_bits[k] : negative_bits[k]).row(y), w, out);
          continue;
        }
        std::memset(out, 0, 11);
        std::memset(out + w - 11, 0, 11);
        if (sign == 0)
          EdgeMapRow<true>(d + 11, ref + 11, out + 11, n, kPositiveAt[k]);
        else
          EdgeMapRow<false>(d + 11, ref + 11, out + 11, n, kNegativeAt[k]);
      }
    }
    if (!with_bits) {
      positive_counts[0] += CountSet(positive[1][y] + 11, n);
      negative_counts[0] += CountSet(negative[0][y] + 11, n);
    }
  }
  return 1;
}

namespace {

// The three contrast maps of a row: 255 where d >= r x ratio (float product, d as float;
// the same float steps as a pixel at a time), else 0.
TARVELO_VECTOR_CLONES void ContrastEdgeRow(const uint8_t* __restrict a, const uint8_t* __restrict b,
                                           const uint8_t* __restrict r, uint8_t* __restrict m0,
                                           uint8_t* __restrict m1, uint8_t* __restrict m2, int n, float q0,
                                           float q1, float q2) {
  for (int x = 0; x < n; ++x) {
    const float d = static_cast<float>(a[x] - b[x]);
    const float rv = static_cast<float>(r[x]);
    m0[x] = d >= rv * q0 ? 255 : 0;
    m1[x] = d >= rv * q1 ? 255 : 0;
    m2[x] = d >= rv * q2 ? 255 : 0;
  }
}

}  // namespace

int MakeContrastEdgeMaps(int w, int h, Rows a, Rows b, Rows const* maps, Rows r, const float* ratios) {
  for (int k = 0; k < 3; ++k) ClearMap(w, h, maps[k]);
  if (h < 23 || w <= 22) return 1;
  for (int y = 11; y < h - 11; ++y)
    ContrastEdgeRow(a[y] + 11, b[y] + 11, r[y] + 11, maps[0][y] + 11, maps[1][y] + 11, maps[2][y] + 11, w - 22,
                    ratios[0], ratios[1], ratios[2]);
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
