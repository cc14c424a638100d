#include "plate/image_helpers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "plate/plate_fatal.h"
#include "plate/vector_clones.h"
#include "services/matrix.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_ADDRESS__)
#include <immintrin.h>
#endif

namespace plate {

namespace {
constexpr int kPad = 50;
}

// --- Allocation ------------------------------------------------------------------------

Rows AllocPaddedImage(int w, int h) {
  if (w < 0 || h < 0) FatalStop("memory alloc failure in AllocPaddedImage()");
  const size_t pw = static_cast<size_t>(w) + kPad;
  const size_t ph = static_cast<size_t>(h) + kPad;
  auto* block = AllocZeroedBytes(pw * ph);
  auto** table = new (std::nothrow) uint8_t*[ph];
  if (!block || !table) FatalStop("memory alloc failure in AllocPaddedImage()");
  for (size_t r = 0; r < ph; ++r) table[r] = block + r * pw + kPad;
  return table + kPad;
}

void FreePaddedImage(Rows image) {
  if (!image) return;
  uint8_t** table = image - kPad;
  FreeZeroedBytes(table[0] - kPad);
  delete[] table;
}

void ReleasePaddedImage(Rows image, int w, int h) {
  if (!image || w < 0 || h < 0) return;
  uint8_t** table = image - kPad;
  ReleaseZeroedBytes(table[0] - kPad, (static_cast<size_t>(w) + kPad) * (static_cast<size_t>(h) + kPad));
}

PaddedImage& PaddedImage::operator=(PaddedImage&& o) noexcept {
  if (this != &o) {
    FreePaddedImage(rows_);
    rows_ = o.rows_;
    w_ = o.w_;
    h_ = o.h_;
    o.rows_ = nullptr;
  }
  return *this;
}

ByteMatrix::ByteMatrix(int w, int h) : rows_(cmatrix(w, h)), w_(w), h_(h) {}
ByteMatrix::~ByteMatrix() { free_cmatrix(rows_); }
void ByteMatrix::Release() {
  if (rows_) ReleaseZeroedBytes(rows_[0], static_cast<size_t>(std::max(w_, 0)) * static_cast<size_t>(std::max(h_, 0)));
}
ByteMatrix& ByteMatrix::operator=(ByteMatrix&& o) noexcept {
  if (this != &o) {
    free_cmatrix(rows_);
    rows_ = o.rows_;
    w_ = o.w_;
    h_ = o.h_;
    o.rows_ = nullptr;
  }
  return *this;
}

ShortMatrix::ShortMatrix(int w, int h) : rows_(smatrix(w, h)), w_(w), h_(h) {}
ShortMatrix::~ShortMatrix() { free_smatrix(rows_); }
void ShortMatrix::Release() {
  if (rows_) {
    ReleaseZeroedBytes(reinterpret_cast<unsigned char*>(rows_[0]),
                       static_cast<size_t>(std::max(w_, 0)) * static_cast<size_t>(std::max(h_, 0)) * sizeof(int16_t));
  }
}
ShortMatrix& ShortMatrix::operator=(ShortMatrix&& o) noexcept {
  if (this != &o) {
    free_smatrix(rows_);
    rows_ = o.rows_;
    w_ = o.w_;
    h_ = o.h_;
    o.rows_ = nullptr;
  }
  return *this;
}

MarginImage::MarginImage(int w, int h, int margin) {
  const int tw = w + margin;
  const int th = h + margin;
  table_ = cmatrix(tw, th);
  bytes_ = static_cast<size_t>(std::max(tw, 0)) * static_cast<size_t>(std::max(th, 0));
  shifted_ = new (std::nothrow) uint8_t*[static_cast<size_t>(th)];
  if (!shifted_) FatalStop("memory alloc failure in cmatrix()");
  for (int r = 0; r < th; ++r) shifted_[r] = table_[r] + margin;
  rows_ = shifted_ + margin;
}

MarginImage::MarginImage(MarginImage&& o) noexcept
    : bytes_(o.bytes_), table_(o.table_), shifted_(o.shifted_), rows_(o.rows_) {
  o.table_ = nullptr;
  o.shifted_ = nullptr;
  o.rows_ = nullptr;
}

MarginImage& MarginImage::operator=(MarginImage&& o) noexcept {
  if (this != &o) {
    free_cmatrix(table_);
    delete[] shifted_;
    bytes_ = o.bytes_;
    table_ = o.table_;
    shifted_ = o.shifted_;
    rows_ = o.rows_;
    o.table_ = nullptr;
    o.shifted_ = nullptr;
    o.rows_ = nullptr;
  }
  return *this;
}

void MarginImage::Release() {
  if (table_) ReleaseZeroedBytes(table_[0], bytes_);
}

MarginImage::~MarginImage() {
  free_cmatrix(table_);
  delete[] shifted_;
}

// --- Filters and conversions -----------------------------------------------------------

void BoxFilterWithTable(int w, int h, Rows src, Rows dst, int kw, int kh, const int32_t* table) {
  if (kw <= 0 || kh <= 0 || w < kw || h < kh) return;
  // Column sums; the buffer of each thread is kept, so a reading allocates nothing once
  // it has seen its largest image.
  thread_local std::vector<int32_t> sums;
  if (sums.size() < static_cast<size_t>(w)) sums.resize(static_cast<size_t>(w));
  int32_t* colsum = sums.data();
  for (int x = 0; x < w; ++x) {
    int32_t s = 0;
    for (int r = 0; r < kh; ++r) s += src[r][x];
    colsum[x] = s;
  }
  for (int r = 0; r <= h - kh; ++r) {
    int32_t s = 0;
    for (int x = 0; x < kw; ++x) s += colsum[x];
    uint8_t* out = dst[r + kh / 2];
    for (int i = 0; i <= w - kw; ++i) {
      if (i > 0) s += colsum[i + kw - 1] - colsum[i - 1];
      out[i + kw / 2] = static_cast<uint8_t>(table[s] & 0xFF);
    }
    if (r + kh < h) {
      for (int x = 0; x < w; ++x) colsum[x] += src[r + kh][x] - src[r][x];
    }
  }
}

namespace {

// Calls step(x, n) for the columns x .. x + n - 1: once for a whole number of blocks of
// 32 (n an int), then for a block of 16, of 8 and single columns (n a
// std::integral_constant, so that step's loop over them has a fixed count and vectorises
// whole), covering from .. to - 1 in order, each column once. (Rows of a reader's image
// are narrow: a loop left to the compiler ends in a column-by-column tail that can take
// longer than the vector part.) Inlined into its callers' processor copies.
// With kAgain, step writes what it reads nowhere, and the last columns after the blocks
// of 8 are given as the block of 8 that ends at to - 1 (some columns twice, alike).
template <bool kAgain = false, typename Step>
[[gnu::always_inline]] inline void ForColumnBlocks(int from, int to, Step step) {
  int x = from;
  if (to - from >= 32) {
    const int n = (to - from) & ~31;
    step(x, n);
    x += n;
  }
  if (x + 16 <= to) {
    step(x, std::integral_constant<int, 16>{});
    x += 16;
  }
  if (x + 8 <= to) {
    step(x, std::integral_constant<int, 8>{});
    x += 8;
  }
  if (kAgain && x < to && to - from >= 8) {
    step(to - 8, std::integral_constant<int, 8>{});
    return;
  }
  for (; x < to; ++x) step(x, std::integral_constant<int, 1>{});
}

// Column sums of rows r .. r+kh-1 moved down one row: minus row r, plus row r + kh.
TARVELO_VECTOR_CLONES void SlideColumnSums(int32_t* colsum, const uint8_t* leaving, const uint8_t* entering, int w) {
  for (int x = 0; x < w; ++x) colsum[x] += entering[x] - leaving[x];
}

// The same in 16 bits (a column sum of at most 256 pixels fits; the wrap of a lane in
// between cancels).
TARVELO_VECTOR_CLONES void SlideColumnSums16(uint16_t* __restrict colsum, const uint8_t* __restrict leaving,
                                             const uint8_t* __restrict entering, int w) {
  ForColumnBlocks(0, w, [&](int x0, auto n) __attribute__((always_inline)) {
    for (int x = x0; x < x0 + static_cast<int>(n); ++x)
      colsum[x] = static_cast<uint16_t>(colsum[x] + entering[x] - leaving[x]);
  });
}

// The means of the n windows of kw column sums starting at columns 0 .. n-1. A window sum
// S is at most 255 x area < 2^16 and lies at least 0.5 from a multiple of area once
// 0.5 is added, so (S + 0.5) x (1 / area) in float, whose error is below 2^-7, truncates
// to S / area exactly.
TARVELO_VECTOR_CLONES void WindowMeansRow(const int32_t* colsum, int32_t* window, uint8_t* out, int n, int kw,
                                          float inverse_area) {
  for (int i = 0; i < n; ++i) window[i] = colsum[i];
  for (int j = 1; j < kw; ++j)
    for (int i = 0; i < n; ++i) window[i] += colsum[i + j];
  for (int i = 0; i < n; ++i)
    out[i] = static_cast<uint8_t>(static_cast<int32_t>((static_cast<float>(window[i]) + 0.5f) * inverse_area));
}

// S / area for every window sum S = 0 .. 255 x area as ((S x m) >> 16) >> shift, the
// high half of a 16-bit product. With m = ceil(2^(16 + shift) / area) and
// e = m x area - 2^(16 + shift), S x m / 2^(16 + shift) = (S + S e / 2^(16 + shift)) / area;
// where 255 x area x e < 2^(16 + shift) the added part is below 1 and the quotient
// truncates as S / area does. Not every area has such an m below 2^16 (then ok is false).
struct MeanDivisor {
  uint16_t m = 0;
  int shift = 0;
  bool ok = false;
};

MeanDivisor FindMeanDivisor(int area) {
  MeanDivisor d;
  for (int shift = 15; shift >= 0; --shift) {
    const uint64_t p = uint64_t{1} << (16 + shift);
    const uint64_t m = (p + static_cast<uint64_t>(area) - 1) / static_cast<uint64_t>(area);
    if (m > 0xFFFF) continue;
    const uint64_t e = m * static_cast<uint64_t>(area) - p;
    if (255 * static_cast<uint64_t>(area) * e < p) {
      d.m = static_cast<uint16_t>(m);
      d.shift = shift;
      d.ok = true;
    }
    break;
  }
  return d;
}

inline uint8_t MeanOf(uint32_t sum, MeanDivisor d) { return static_cast<uint8_t>(((sum * d.m) >> 16) >> d.shift); }

// The means of the n windows of kw 16-bit column sums starting at columns 0 .. n-1.
using WindowMeans16Fn = void (*)(const uint16_t* colsum, uint8_t* out, int n, int kw, MeanDivisor d);

void WindowMeans16Tail(const uint16_t* colsum, uint8_t* out, int from, int n, int kw, MeanDivisor d) {
  for (int i = from; i < n; ++i) {
    uint32_t s = 0;
    for (int j = 0; j < kw; ++j) s += colsum[i + j];
    out[i] = MeanOf(s, d);
  }
}

[[maybe_unused]] void WindowMeans16Plain(const uint16_t* colsum, uint8_t* out, int n, int kw, MeanDivisor d) {
  WindowMeans16Tail(colsum, out, 0, n, kw, d);
}

#if defined(__x86_64__) && defined(__SSE2__)
// kFixed: the window width known when compiled (its loop unrolled), or 0.
template <int kFixed>
void WindowMeans16Sse2(const uint16_t* colsum, uint8_t* out, int n, int kw_given, MeanDivisor d) {
  const int kw = kFixed > 0 ? kFixed : kw_given;
  const __m128i m = _mm_set1_epi16(static_cast<short>(d.m));
  const __m128i shift = _mm_cvtsi32_si128(d.shift);
  auto means8 = [&](int i) __attribute__((always_inline)) {
    __m128i s = _mm_setzero_si128();
#pragma GCC unroll 16
    for (int j = 0; j < kw; ++j) s = _mm_add_epi16(s, _mm_loadu_si128(reinterpret_cast<const __m128i*>(colsum + i + j)));
    return _mm_srl_epi16(_mm_mulhi_epu16(s, m), shift);
  };
  int i = 0;
  for (; i + 16 <= n; i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(means8(i), means8(i + 8)));
  // The last windows: one step that ends at the last (some means are written twice, the
  // same).
  if (i < n && n >= 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n - 16), _mm_packus_epi16(means8(n - 16), means8(n - 8)));
    return;
  }
  WindowMeans16Tail(colsum, out, i, n, kw, d);
}

void WindowMeans16Sse2Any(const uint16_t* colsum, uint8_t* out, int n, int kw, MeanDivisor d) {
  switch (kw) {  // the finder's and the readers' windows
    case 13: return WindowMeans16Sse2<13>(colsum, out, n, kw, d);
    case 9: return WindowMeans16Sse2<9>(colsum, out, n, kw, d);
    case 3: return WindowMeans16Sse2<3>(colsum, out, n, kw, d);
    default: return WindowMeans16Sse2<0>(colsum, out, n, kw, d);
  }
}
#endif

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_ADDRESS__)
#define TARVELO_WINDOW_MEANS_AVX2 1
// The means of the sixteen windows of kw column sums that start at colsum[0 .. 15], in
// 16-bit lanes.
template <int kFixed>
__attribute__((target("avx2"), always_inline)) inline __m256i WindowMeans16Step(const uint16_t* colsum, int kw_given,
                                                                              __m256i m, __m128i shift) {
  const int kw = kFixed > 0 ? kFixed : kw_given;
  __m256i s = _mm256_setzero_si256();
#pragma GCC unroll 16
  for (int j = 0; j < kw; ++j) s = _mm256_add_epi16(s, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colsum + j)));
  return _mm256_srl_epi16(_mm256_mulhi_epu16(s, m), shift);
}

template <int kFixed>
__attribute__((target("avx2"))) void WindowMeans16Avx2(const uint16_t* colsum, uint8_t* out, int n, int kw_given,
                                                       MeanDivisor d) {
  const int kw = kFixed > 0 ? kFixed : kw_given;
  const __m256i m = _mm256_set1_epi16(static_cast<short>(d.m));
  const __m128i shift = _mm_cvtsi32_si128(d.shift);
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    // The pack works within 128-bit lanes; the permute puts the four quarters in order.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(WindowMeans16Step<kFixed>(colsum + i, kw, m, shift), WindowMeans16Step<kFixed>(colsum + i + 16, kw, m, shift)), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), packed);
  }
  // The last windows: one step that ends at the last (some means are written twice, the
  // same), sixteen at a time where the row is narrower than 32.
  if (i < n && n >= 32) {
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(WindowMeans16Step<kFixed>(colsum + n - 32, kw, m, shift), WindowMeans16Step<kFixed>(colsum + n - 16, kw, m, shift)), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + n - 32), packed);
    return;
  }
  if (n >= 16) {
    for (const int at : {0, n - 16}) {
      const __m256i q = WindowMeans16Step<kFixed>(colsum + at, kw, m, shift);
      const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(q, q), 0xD8);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm256_castsi256_si128(packed));
    }
    return;
  }
  WindowMeans16Tail(colsum, out, i, n, kw, d);
}

__attribute__((target("avx2"))) void WindowMeans16Avx2Any(const uint16_t* colsum, uint8_t* out, int n, int kw,
                                                          MeanDivisor d) {
  switch (kw) {
    case 13: return WindowMeans16Avx2<13>(colsum, out, n, kw, d);
    case 9: return WindowMeans16Avx2<9>(colsum, out, n, kw, d);
    case 3: return WindowMeans16Avx2<3>(colsum, out, n, kw, d);
    default: return WindowMeans16Avx2<0>(colsum, out, n, kw, d);
  }
}
#endif

// AVX2 where the processor has it (not in the sanitizer build, which tests the SSE2 one).
WindowMeans16Fn ChooseWindowMeans16() {
#if defined(TARVELO_WINDOW_MEANS_AVX2)
  if (__builtin_cpu_supports("avx2")) return WindowMeans16Avx2Any;
#endif
#if defined(__x86_64__) && defined(__SSE2__)
  return WindowMeans16Sse2Any;
#else
  return WindowMeans16Plain;
#endif
}

// The former form, for areas without a 16-bit divisor: 32-bit sums divided in float.
void BoxFilterMeanFloat(int w, int h, Rows src, Rows dst, int kw, int kh) {
  thread_local std::vector<int32_t> sums;
  if (sums.size() < 2 * static_cast<size_t>(w)) sums.resize(2 * static_cast<size_t>(w));
  int32_t* colsum = sums.data();
  int32_t* window = sums.data() + w;
  for (int x = 0; x < w; ++x) {
    int32_t s = 0;
    for (int r = 0; r < kh; ++r) s += src[r][x];
    colsum[x] = s;
  }
  const float inverse_area = 1.0f / static_cast<float>(kw * kh);
  for (int r = 0; r <= h - kh; ++r) {
    WindowMeansRow(colsum, window, dst[r + kh / 2] + kw / 2, w - kw + 1, kw, inverse_area);
    if (r + kh < h) SlideColumnSums(colsum, src[r], src[r + kh], w);
  }
}

}  // namespace

void BoxFilterMean(int w, int h, Rows src, Rows dst, int kw, int kh) {
  if (kw <= 0 || kh <= 0 || w < kw || h < kh || kw * kh > 256) return;
  const MeanDivisor divisor = FindMeanDivisor(kw * kh);
  if (!divisor.ok) {
    BoxFilterMeanFloat(w, h, src, dst, kw, kh);
    return;
  }
  // 16-bit column sums (at most 255 x 256); the window sums fit 16 bits as well.
  thread_local std::vector<uint16_t> sums;
  if (sums.size() < static_cast<size_t>(w)) sums.resize(static_cast<size_t>(w));
  uint16_t* colsum = sums.data();
  for (int x = 0; x < w; ++x) {
    uint32_t s = 0;
    for (int r = 0; r < kh; ++r) s += src[r][x];
    colsum[x] = static_cast<uint16_t>(s);
  }
  static const WindowMeans16Fn window_means = ChooseWindowMeans16();
  for (int r = 0; r <= h - kh; ++r) {
    window_means(colsum, dst[r + kh / 2] + kw / 2, w - kw + 1, kw, divisor);
    if (r + kh < h) SlideColumnSums16(colsum, src[r], src[r + kh], w);
  }
}

void ThresholdImage(int w, int h, Rows src, Rows dst, int t) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) dst[y][x] = src[y][x] > t ? 255 : 0;
  CleanBinaryNoise3x3(w, h, dst);
}

void ScaleImageValues(int w, int h, Rows img, float f) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float product = img[y][x] * f;
      img[y][x] = static_cast<uint8_t>(static_cast<int>(product + 0.5));
    }
}

namespace {

TARVELO_VECTOR_CLONES void AbsShortToByteRow(const int16_t* in, uint8_t* out, int w) {
  for (int x = 0; x < w; ++x) out[x] = static_cast<uint8_t>(std::abs(static_cast<int>(in[x])) & 0xFF);
}

}  // namespace

void AbsShortToByteImage(int w, int h, Rows16 plane, Rows dst) {
  for (int y = 0; y < h; ++y) AbsShortToByteRow(plane[y], dst[y], w);
}

void CopyImageRows(int w, int h, Rows src, Rows dst) {
  if (w <= 0) return;
  for (int y = 0; y < h; ++y) std::memmove(dst[y], src[y], static_cast<size_t>(w));
}

void InvertImageRows(int w, int h, Rows src, Rows dst) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) dst[y][x] = static_cast<uint8_t>(255 - src[y][x]);
}

void MeanFilter3x3(int w, int h, Rows src, Rows dst) {
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x) {
      int s = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) s += src[y + dy][x + dx];
      dst[y][x] = static_cast<uint8_t>(s / 9);
    }
}

void MeanFilter3x3FillBorder(int w, int h, Rows src, Rows dst) {
  if (w < 3 || h < 3) return;
  MeanFilter3x3(w, h, src, dst);
  std::memcpy(dst[0] + 1, dst[1] + 1, static_cast<size_t>(w - 2));
  std::memcpy(dst[h - 1] + 1, dst[h - 2] + 1, static_cast<size_t>(w - 2));
  for (int y = 0; y < h; ++y) {
    dst[y][0] = dst[y][1];
    dst[y][w - 1] = dst[y][w - 2];
  }
}

void VerticalMean3(int w, int h, Rows src, Rows dst) {
  if (h <= 0) return;
  for (int y = 1; y < h - 1; ++y)
    for (int x = 0; x < w; ++x) dst[y][x] = static_cast<uint8_t>((src[y - 1][x] + src[y][x] + src[y + 1][x]) / 3);
  CopyImageRows(w, 1, src, dst);
  if (h > 1) CopyImageRows(w, 1, src + (h - 1), dst + (h - 1));
}

void HorizontalMean3(int w, int h, Rows src, Rows dst) {
  for (int y = 0; y < h; ++y)
    for (int x = 1; x < w - 1; ++x)
      dst[y][x] = static_cast<uint8_t>((src[y][x - 1] + src[y][x] + src[y][x + 1]) / 3);
}

namespace {

// The sums of five rows of one column (rows y - 2 .. y + 2), at most 1275: 16 bits hold
// them and the window sums of 25 pixels (at most 6375). The window means add neighbouring
// column sums, which the compiler vectorises.
TARVELO_VECTOR_CLONES void SumFiveRows(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, const uint8_t* r3,
                                       const uint8_t* r4, uint16_t* __restrict out, int w) {
  ForColumnBlocks<true>(0, w, [&](int x0, auto n) __attribute__((always_inline)) {
    for (int x = x0; x < x0 + static_cast<int>(n); ++x)
      out[x] = static_cast<uint16_t>(r0[x] + r1[x] + r2[x] + r3[x] + r4[x]);
  });
}

// Means of five neighbouring column sums (x = 2 .. w - 3) and of three (x = 1 .. w - 2).
TARVELO_VECTOR_CLONES void WindowMeans5(const uint16_t* __restrict col, uint8_t* __restrict out, int w) {
  ForColumnBlocks<true>(2, w - 2, [&](int x0, auto n) __attribute__((always_inline)) {
    for (int x = x0; x < x0 + static_cast<int>(n); ++x) {
      const uint16_t s = static_cast<uint16_t>(col[x - 2] + col[x - 1] + col[x] + col[x + 1] + col[x + 2]);
      out[x] = static_cast<uint8_t>(s / 25);
    }
  });
}

TARVELO_VECTOR_CLONES void WindowMeans3(const uint16_t* __restrict col, uint8_t* __restrict out, int w) {
  ForColumnBlocks<true>(1, w - 1, [&](int x0, auto n) __attribute__((always_inline)) {
    for (int x = x0; x < x0 + static_cast<int>(n); ++x) {
      const uint16_t s = static_cast<uint16_t>(col[x - 1] + col[x] + col[x + 1]);
      out[x] = static_cast<uint8_t>(s / 15);
    }
  });
}

// The column sums of row y, in a buffer of the calling thread.
const uint16_t* ColumnSums5(int w, Rows src, int y) {
  thread_local std::vector<uint16_t> sums;
  if (sums.size() < static_cast<size_t>(w)) sums.resize(static_cast<size_t>(w));
  const uint8_t* r0 = src[y - 2];
  const uint8_t* r1 = src[y - 1];
  const uint8_t* r2 = src[y];
  const uint8_t* r3 = src[y + 1];
  const uint8_t* r4 = src[y + 2];
  SumFiveRows(r0, r1, r2, r3, r4, sums.data(), w);
  return sums.data();
}

}  // namespace

void MeanFilter5x5(int w, int h, Rows src, Rows dst) {
  if (w < 5 || h < 5) return;
  for (int y = 2; y < h - 2; ++y) {
    const uint16_t* col = ColumnSums5(w, src, y);
    WindowMeans5(col, dst[y], w);
  }
  for (int y : {0, 1}) std::memcpy(dst[y], dst[2], static_cast<size_t>(w));
  for (int y : {h - 2, h - 1}) std::memcpy(dst[y], dst[h - 3], static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    dst[y][0] = dst[y][1] = dst[y][2];
    dst[y][w - 1] = dst[y][w - 2] = dst[y][w - 3];
  }
}

void MeanFilter3x5(int w, int h, Rows src, Rows dst) {
  if (w < 3 || h < 5) return;
  for (int y = 2; y < h - 2; ++y) {
    const uint16_t* col = ColumnSums5(w, src, y);
    WindowMeans3(col, dst[y], w);
  }
  for (int y : {0, 1}) std::memcpy(dst[y], dst[2], static_cast<size_t>(w));
  for (int y : {h - 2, h - 1}) std::memcpy(dst[y], dst[h - 3], static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    dst[y][0] = dst[y][1];
    dst[y][w - 1] = dst[y][w - 2];
  }
}

namespace {

constexpr int kKernelWeights[5] = {10, 17, 20, 17, 10};

// Horizontal kernel: row dy is (-a, -a, 0, a, a) with a = kKernelWeights[dy + 2].
// Vertical kernel: rows -2 and -1 are (10, 17, 20, 17, 10), row 0 zero, rows +1 and +2
// their negatives.
// The responses of row y (columns 2 .. w-3) into out[0 .. w-5], in loops that vectorise.
// The weighted sum of the five rows at each column first, then the differences of the
// columns: the same whole-number sums in fewer steps.
TARVELO_VECTOR_CLONES void HorizontalResponseRow(Rows src, int w, int y, int32_t* column, int32_t* out) {
  const uint8_t* r0 = src[y - 2];
  const uint8_t* r1 = src[y - 1];
  const uint8_t* r2 = src[y];
  const uint8_t* r3 = src[y + 1];
  const uint8_t* r4 = src[y + 2];
  for (int x = 0; x < w; ++x)
    column[x] = kKernelWeights[0] * r0[x] + kKernelWeights[1] * r1[x] + kKernelWeights[2] * r2[x] +
                kKernelWeights[3] * r3[x] + kKernelWeights[4] * r4[x];
  for (int x = 2; x < w - 2; ++x) out[x - 2] = column[x + 1] + column[x + 2] - column[x - 1] - column[x - 2];
}

TARVELO_VECTOR_CLONES void VerticalResponseRow(Rows src, int w, int y, int32_t* column, int32_t* out) {
  const uint8_t* p2 = src[y - 2];
  const uint8_t* p1 = src[y - 1];
  const uint8_t* n1 = src[y + 1];
  const uint8_t* n2 = src[y + 2];
  for (int x = 0; x < w; ++x) column[x] = p2[x] + p1[x] - n1[x] - n2[x];
  for (int x = 2; x < w - 2; ++x) {
    int s = 0;
    for (int dx = 0; dx < 5; ++dx) s += kKernelWeights[dx] * column[x - 2 + dx];
    out[x - 2] = s;
  }
}

// No response of a byte image is larger than 255 x 2 x the weights' sum.
constexpr int kLargestResponse = 255 * 2 * (kKernelWeights[0] + kKernelWeights[1] + kKernelWeights[2] + kKernelWeights[3] + kKernelWeights[4]);

// v x 255 / m (whole numbers, truncated) as a float quotient, in a loop that vectorises.
// It is the same: |v| <= m <= 37,740, so v x 255 and m are exact floats; a quotient that
// is not whole lies at least 1 / m > 2^-16 from every whole number, and its magnitude is at
// most 255, where the float's rounding error is at most 2^-17: the rounded quotient cannot
// reach or cross a whole number, and one that is whole is exact.
TARVELO_VECTOR_CLONES void ScaleResponses(const int32_t* v, int16_t* p, int n, int m) {
  const float fm = static_cast<float>(m);
  for (int x = 0; x < n; ++x) p[x] = static_cast<int16_t>(static_cast<int32_t>(static_cast<float>(v[x] * 255) / fm));
}

TARVELO_VECTOR_CLONES int MaxMagnitude(const int32_t* v, int n, int m) {
  for (int i = 0; i < n; ++i) m = std::max(m, std::abs(v[i]));
  return m;
}

// The responses of every inner pixel are computed once, row by row, into a buffer of the
// thread; the plane takes them scaled to the largest magnitude (as response x 255 / max).
void ApplyMask(int w, int h, Rows src, Rows16 plane, bool clear_border, bool vertical) {
  if (clear_border) SetShortBorder(w, h, 2, 0, plane);
  if (w < 5 || h < 5) return;
  const size_t row = static_cast<size_t>(w - 4);
  thread_local std::vector<int32_t> store;
  const size_t need = row * static_cast<size_t>(h - 4) + static_cast<size_t>(w);
  if (store.size() < need) store.resize(need);
  int32_t* column = store.data();
  int32_t* values = store.data() + w;
  int m = 0;
  for (int y = 2; y < h - 2; ++y) {
    int32_t* out = values + row * static_cast<size_t>(y - 2);
    if (vertical)
      VerticalResponseRow(src, w, y, column, out);
    else
      HorizontalResponseRow(src, w, y, column, out);
    m = MaxMagnitude(out, w - 4, m);
  }
  for (int y = 2; y < h - 2; ++y) {
    const int32_t* v = values + row * static_cast<size_t>(y - 2);
    int16_t* p = plane[y] + 2;
    if (m == 0) {
      for (int x = 0; x < w - 4; ++x) p[x] = static_cast<int16_t>(v[x]);
    } else if (m <= kLargestResponse) {
      ScaleResponses(v, p, w - 4, m);
    } else {
      for (int x = 0; x < w - 4; ++x) p[x] = static_cast<int16_t>(v[x] * 255 / m);
    }
  }
}

}  // namespace

void ScaleResponseRow(const int32_t* v, int16_t* p, int n, int m) { ScaleResponses(v, p, n, m); }

void ApplyDirectionMask1(int w, int h, Rows src, Rows16 plane) {
  ApplyMask(w, h, src, plane, true, false);
}
void ApplyDirectionMask2(int w, int h, Rows src, Rows16 plane) {
  ApplyMask(w, h, src, plane, false, false);
}
void ApplyDirectionMask3(int w, int h, Rows src, Rows16 plane) {
  ApplyMask(w, h, src, plane, true, true);
}
void ApplyDirectionMask4(int w, int h, Rows src, Rows16 plane) {
  ApplyMask(w, h, src, plane, false, true);
}

void SetShortBorder(int w, int h, int b, int16_t v, Rows16 plane) {
  if (h <= b || w <= b) return;
  for (int y = 0; y < h; ++y) {
    const bool edge_row = y < b || y >= h - b;
    for (int x = 0; x < w; ++x)
      if (edge_row || x < b || x >= w - b) plane[y][x] = v;
  }
}

void SetImageBorder(int w, int h, int b, uint8_t v, Rows img) {
  if (h <= b || w <= b) return;
  for (int y = 0; y < h; ++y) {
    if (y < b || y >= h - b) {
      std::memset(img[y], v, static_cast<size_t>(w));
      continue;
    }
    for (int x = 0; x < b; ++x) img[y][x] = v;
    for (int x = w - b; x < w; ++x) img[y][x] = v;
  }
}

namespace {
int32_t g_gray_histogram[256];
}

void ComputeGrayHistogram(int w, int h, Rows img) {
  std::memset(g_gray_histogram, 0, sizeof(g_gray_histogram));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ++g_gray_histogram[img[y][x]];
}

const int32_t* GrayHistogramTable() { return g_gray_histogram; }

Rows CropImageRect(const PixelRect& rect, Rows img) {
  const int w = std::max(0, rect.x1 - rect.x0);
  const int h = std::max(0, rect.y1 - rect.y0);
  Rows out = AllocPaddedImage(w, h);
  for (int y = 0; y < h; ++y) std::memcpy(out[y], img[rect.y0 + y] + rect.x0, static_cast<size_t>(w));
  return out;
}

void CopyRectFromImage(Rows img, PixelRect& rect, Rows dst) {
  if (rect.x0 < 0) rect.x0 = 0;
  if (rect.y0 < 0) rect.y0 = 0;
  if (rect.x1 < rect.x0) rect.x1 = rect.x0 + 2;
  if (rect.y1 - rect.y0 < 1) return;
  const size_t w = static_cast<size_t>(rect.x1 - rect.x0);
  for (int y = rect.y0; y < rect.y1; ++y) std::memcpy(dst[y - rect.y0], img[y] + rect.x0, w);
}

namespace {

// Bits of a row of w bytes: bit x % 64 of word x / 64 is set where byte x is not 0; bits
// past w are clear.
void PackNonZeroBits(const uint8_t* row, int w, uint64_t* bits) {
  for (int base = 0; base < w; base += 64) {
    const int n = std::min(64, w - base);
    const uint8_t* p = row + base;
    uint64_t v = 0;
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const uint32_t m = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, zero))) ^ 0xFFFFu;
      v |= static_cast<uint64_t>(m) << i;
    }
#endif
    for (; i < n; ++i) v |= static_cast<uint64_t>(p[i] != 0) << i;
    bits[base / 64] = v;
  }
}

}  // namespace

void CleanBinaryNoise3x3(int w, int h, Rows img) {
  // The rule on whole words of bits. A pixel reads the row above as cleaned so far, its
  // own and the lower row as they were, and its left neighbour as cleaned: only that one
  // ties a pixel to the one before it in the row. So each pixel's result is taken twice,
  // for a left neighbour clear (r0) and set (r1); where the two agree it is final, and
  // where they differ (r1 = not r0: the result is r0 xor the left neighbour) the pixels
  // are settled from left to right. Only the pixels that change are written.
  if (w < 3 || h < 3) return;
  const int words = (w + 63) / 64;
  constexpr int kLocalWords = 32;
  uint64_t local[4 * kLocalWords];
  std::vector<uint64_t> heap;
  uint64_t* buffer = local;
  if (words > kLocalWords) {
    heap.resize(4 * static_cast<size_t>(words));
    buffer = heap.data();
  }
  uint64_t* up = buffer;               // row y - 1, cleaned
  uint64_t* mid = buffer + words;      // row y as it was
  uint64_t* down = buffer + 2 * words; // row y + 1 as it was
  uint64_t* out = buffer + 3 * words;  // row y, cleaned
  PackNonZeroBits(img[0], w, up);
  PackNonZeroBits(img[1], w, mid);
  // Columns 1 .. w - 2 are cleaned; the first and last keep their values.
  auto inner = [w](int i) {
    uint64_t m = ~uint64_t{0};
    if (i == 0) m &= ~uint64_t{1};
    const int last = w - 1;  // the last column's bit, and the bits past it, are not inner
    if (last / 64 == i) m &= (uint64_t{1} << (last % 64)) - 1;
    else if (last / 64 < i) m = 0;
    return m;
  };
  for (int y = 1; y < h - 1; ++y) {
    PackNonZeroBits(img[y + 1], w, down);
    uint64_t left = 0;  // the cleaned pixel left of the word
    for (int i = 0; i < words; ++i) {
      const bool first = i == 0, last = i == words - 1;
      const uint64_t nw = (up[i] << 1) | (first ? 0 : up[i - 1] >> 63);
      const uint64_t n = up[i];
      const uint64_t ne = (up[i] >> 1) | (last ? 0 : up[i + 1] << 63);
      const uint64_t e = (mid[i] >> 1) | (last ? 0 : mid[i + 1] << 63);
      const uint64_t sw = (down[i] << 1) | (first ? 0 : down[i - 1] >> 63);
      const uint64_t s = down[i];
      const uint64_t se = (down[i] >> 1) | (last ? 0 : down[i + 1] << 63);
      const uint64_t c = mid[i];
      const uint64_t top3 = nw & n & ne, top0 = ~(nw | n | ne);
      const uint64_t bottom3 = sw & s & se, bottom0 = ~(sw | s | se);
      // Left neighbour clear: a set pixel goes with no set neighbour, or exactly the
      // upper side, the right side or the lower side; a clear pixel is set with exactly
      // N, NE, E, SE and S.
      const uint64_t goes0 = (top0 & ~e & bottom0) | (top3 & ~e & bottom0) | (~nw & ~n & ne & e & se & ~sw & ~s) |
                             (top0 & ~e & bottom3);
      const uint64_t comes0 = ~nw & n & ne & e & se & s & ~sw;
      // Left neighbour set: a set pixel goes with exactly the left side (NW, W, SW); a
      // clear pixel is set with exactly NW, N, NE, W, E or NW, N, W, SW, S or W, E, SW,
      // S, SE.
      const uint64_t goes1 = nw & ~n & ~ne & ~e & sw & ~s & ~se;
      const uint64_t comes1 = (top3 & e & bottom0) | (nw & n & ~ne & ~e & sw & s & ~se) | (top0 & e & bottom3);
      const uint64_t keep = inner(i);
      const uint64_t r0 = (c & ~(goes0 & keep)) | (comes0 & keep);
      const uint64_t r1 = (c & ~(goes1 & keep)) | (comes1 & keep);
      uint64_t result = r0;
      for (uint64_t tied = (r0 ^ r1) & keep; tied != 0; tied &= tied - 1) {
        const int x = std::countr_zero(tied);
        const uint64_t before = x == 0 ? left : (result >> (x - 1)) & 1u;
        result ^= before << x;
      }
      left = result >> 63;
      out[i] = result;
      uint8_t* row = img[y] + 64 * i;
      for (uint64_t changed = result ^ c; changed != 0; changed &= changed - 1) {
        const int x = std::countr_zero(changed);
        row[x] = ((result >> x) & 1u) ? 255 : 0;
      }
    }
    std::swap(up, out);
    std::swap(mid, down);
  }
}

namespace {

// One output row of ResampleRectBilinear. pairs0 and pairs1 hold, for every output column,
// the source pixels x and x + 1 of the upper and lower source row (x in the low byte). The
// weights, products and sums are those of the per-pixel form in its order (no fused
// multiply in either copy), so the float results are the same; the loop vectorises.
TARVELO_VECTOR_CLONES void BlendResampledRow(const uint16_t* pairs0, const uint16_t* pairs1, const float* fractions,
                                             float fv, uint8_t* out, int n) {
  const float gv = 1.0f - fv;
  for (int i = 0; i < n; ++i) {
    const float fu = fractions[i];
    const float gu = 1.0f - fu;
    const float value = gu * gv * static_cast<float>(pairs0[i] & 0xff) + fu * gv * static_cast<float>(pairs0[i] >> 8) +
                        gu * fv * static_cast<float>(pairs1[i] & 0xff) + fu * fv * static_cast<float>(pairs1[i] >> 8);
    out[i] = static_cast<uint8_t>(static_cast<int>(value));
  }
}

// The pixels x and x + 1 of a source row for every output column, x in the low byte.
void GatherPixelPairs(const uint8_t* row, const int32_t* columns, uint16_t* pairs, int n) {
  for (int i = 0; i < n; ++i) {
    const uint8_t* p = row + columns[i];
    pairs[i] = static_cast<uint16_t>(p[0] | (p[1] << 8));
  }
}

}  // namespace

int ResampleRectBilinear(const PixelRect& rect, Rows src, int ow, int oh, Rows dst) {
  for (int y = rect.y0; y <= rect.y1; ++y) src[y][rect.x1] = 0;
  for (int x = rect.x0; x <= rect.x1; ++x) src[rect.y1][x] = 0;
  if (ow <= 0 || oh <= 0) return ow;
  const float sx = static_cast<float>(rect.x1 - rect.x0) / static_cast<float>(ow);
  const float sy = static_cast<float>(rect.y1 - rect.y0) / static_cast<float>(oh);
  // The columns and their fractions are the same on every row: taken once. The pixel
  // pairs of a source row are gathered once for the output rows that read it.
  thread_local std::vector<int32_t> columns;
  thread_local std::vector<float> fractions;
  thread_local std::vector<uint16_t> pairs;
  const size_t n = static_cast<size_t>(ow);
  if (columns.size() < n) {
    columns.resize(n);
    fractions.resize(n);
    pairs.resize(2 * n);
  }
  for (int i = 0; i < ow; ++i) {
    const float u = i * sx;
    const int iu = static_cast<int>(u);
    fractions[static_cast<size_t>(i)] = u - static_cast<float>(iu);
    columns[static_cast<size_t>(i)] = rect.x0 + iu;
  }
  uint16_t* upper = pairs.data();
  uint16_t* lower = pairs.data() + n;
  int gathered = -2;  // the source row (from y0) whose pairs are in upper
  for (int j = 0; j < oh; ++j) {
    const float v = j * sy;
    const int iv = static_cast<int>(v);
    const float fv = v - static_cast<float>(iv);
    if (iv != gathered) {
      if (iv == gathered + 1) {
        std::swap(upper, lower);
      } else {
        GatherPixelPairs(src[rect.y0 + iv], columns.data(), upper, ow);
      }
      GatherPixelPairs(src[rect.y0 + iv + 1], columns.data(), lower, ow);
      gathered = iv;
    }
    BlendResampledRow(upper, lower, fractions.data(), fv, dst[j], ow);
  }
  return ow;
}

double MeanImageValue(int w, int h, Rows img) {
  if (w <= 0 || h <= 0) return 0.0;
  double s = 0.0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) s += img[y][x];
  return s / (static_cast<double>(w) * h);
}

void ClearRectInImage(const PixelRect& rect, Rows img) {
  for (int y = rect.y0; y < rect.y1; ++y)
    for (int x = rect.x0; x < rect.x1; ++x) img[y][x] = 0;
}

namespace {

// One row of the half-size image (see ReduceImage), in a loop that vectorises.
TARVELO_VECTOR_CLONES void HalveRow(const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* out,
                                    int n) {
  for (int i = 0; i < n; ++i) {
    const int x = 2 + 2 * i;
    const uint32_t s = above[x] + 2u * row[x] + row[x - 1] + row[x + 1] + below[x];
    out[i] = static_cast<uint8_t>(s / 6);
  }
}

}  // namespace

void ReduceImage(int m, int* w, int* h, Rows src, Rows dst) {
  if (m == 1) {
    CopyImageRows(*w, *h, src, dst);
    return;
  }
  if (m <= 0) return;
  *w /= m;
  *h /= m;
  if (m == 2) {
    for (int r = 0; r < *h - 2; ++r) {
      const int y = 1 + 2 * r;
      HalveRow(src[y - 1], src[y], src[y + 1], dst[r], *w - 4);
    }
    return;
  }
  for (int r = 0; r < *h - 2; ++r) {
    const int y = 1 + r * m;
    for (int i = 0; i < *w - 4; ++i) {
      const int x = 2 + i * m;
      dst[r][i] = static_cast<uint8_t>(
          (src[y - 1][x] + 2 * src[y][x] + src[y][x - 1] + src[y][x + 1] + src[y + 1][x]) / 6);
    }
  }
}

void SmoothImageRepeated(int w, int h, Rows src, int n, Rows dst, Rows tmp) {
  CopyImageRows(w, h, src, dst);
  for (int k = 0; k < n; ++k) {
    MeanFilter5x5(w, h, dst, tmp);
    MeanFilter5x5(w, h, tmp, dst);
  }
}

void SmoothImageRepeated2(int w, int h, Rows src, int n, Rows dst, Rows tmp) {
  CopyImageRows(w, h, src, dst);
  for (int k = 0; k < n; ++k) {
    MeanFilter3x5(w, h, dst, tmp);
    MeanFilter3x5(w, h, tmp, dst);
  }
}

namespace {

void RemoveRunsInRows(int w, Rows img, int from_row, int to_row, int limit) {
  for (int y = from_row; y < to_row; ++y) {
    uint8_t* row = img[y];
    int x = 0;
    while (x < w) {
      if (!row[x]) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < w && row[x]) ++x;
      if (x - 1 - start > limit) std::memset(row + start, 0, static_cast<size_t>(x - start));
    }
  }
}

}  // namespace

void RemoveTopRowRuns(int w, int h, Rows img, int limit) {
  if (h < 10) return;
  RemoveRunsInRows(w, img, 0, std::min(20, h), limit);
}

void RemoveBottomRowRuns(int w, int h, Rows img, int limit) {
  if (h < 10) return;
  RemoveRunsInRows(w, img, h - 6, h, limit);
}

void RemoveIsolatedPixels(int w, int h, Rows img) {
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x) {
      if (!img[y][x] || !img[y][x - 1] || !img[y][x + 1]) continue;
      if (img[y - 1][x - 1] || img[y - 1][x] || img[y - 1][x + 1]) continue;
      if (img[y + 1][x - 1] || img[y + 1][x] || img[y + 1][x + 1]) continue;
      img[y][x] = 0;
    }
}

int ComputeRectHistogram(const PixelRect& rect, Rows src, Rows dst) {
  int32_t bins[256] = {};
  for (int y = rect.y0; y <= rect.y1; ++y)
    for (int x = rect.x0; x <= rect.x1; ++x) ++bins[src[y][x]];
  int level = 0;
  int32_t best = 0;
  for (int v = 1; v <= 254; ++v)
    if (bins[v] > best) {
      best = bins[v];
      level = v;
    }
  for (int y = rect.y0; y <= rect.y1; ++y)
    for (int x = rect.x0; x <= rect.x1; ++x)
      dst[y - rect.y0][x - rect.x0] = (level != 0 && src[y][x] == level) ? 255 : 0;
  return level;
}

float MinRunCentre(int n, const float* values, const uint8_t* labels, int* centre) {
  if (n <= 0) return 0.0f;
  float m = values[0];
  for (int i = 1; i < n; ++i) m = std::min(m, values[i]);
  auto centre_of_first_run = [&](auto matches) {
    int first = -1;
    int last = -1;
    for (int i = 0; i < n; ++i) {
      if (matches(i)) {
        if (first < 0) first = i;
        last = i;
      } else if (first >= 0) {
        break;
      }
    }
    return first < 0 ? 0 : (first + last) / 2;
  };
  *centre = centre_of_first_run([&](int i) { return values[i] == m; });
  const int band = static_cast<int>(m * 100.0f);
  if (labels && (band == 58 || band == 59)) {
    float weight[256] = {};
    for (int i = 0; i < n; ++i)
      if (values[i] == m) weight[labels[i]] += 1.0f;
    for (int blank : {0, int{' '}, int{'?'}}) weight[blank] *= 0.9f;
    int winner = 0;
    for (int l = 1; l < 256; ++l)
      if (weight[l] >= weight[winner]) winner = l;
    *centre = centre_of_first_run([&](int i) { return labels[i] == winner; });
  }
  return m;
}

void WriteImageDumpRecord(FILE* file, const uint8_t* candidate160, Rows rows) {
  const int w = candidate160[18] | (candidate160[19] << 8);
  const int h = candidate160[20] | (candidate160[21] << 8);
  const uint32_t size = 164u + static_cast<uint32_t>(w) * static_cast<uint32_t>(h);
  const uint8_t le[4] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                         static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
  std::fwrite(le, 1, 4, file);
  std::fwrite(candidate160, 1, 160, file);
  for (int y = 0; y < h; ++y) std::fwrite(rows[y], 1, static_cast<size_t>(w), file);
}

void CopyWindowZeroOutside(Rows src, int w, int h, int x, int y, int c0, int c1, int r0, int r1, Rows dst) {
  if (c1 < c0) return;
  // The columns that fall inside the image: lo .. hi (none where lo > hi).
  const int lo = std::max(c0, -x);
  const int hi = std::min(c1, w - 1 - x);
  for (int r = r0; r <= r1; ++r) {
    uint8_t* out = dst[r];
    const int sy = y + r;
    if (sy < 0 || sy >= h || lo > hi) {
      std::memset(out + c0, 0, static_cast<size_t>(c1 - c0 + 1));
      continue;
    }
    if (lo > c0) std::memset(out + c0, 0, static_cast<size_t>(lo - c0));
    std::memcpy(out + lo, src[sy] + x + lo, static_cast<size_t>(hi - lo + 1));
    if (hi < c1) std::memset(out + hi + 1, 0, static_cast<size_t>(c1 - hi));
  }
}

}  // namespace plate
