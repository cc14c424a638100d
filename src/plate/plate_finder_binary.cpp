// The plate finder's stages around the layout models: binary levels, character blobs,
// the count match that groups hypotheses, and the fine constraint that re-filters each
// grouped hypothesis by its own character size.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plate/binary_maps.h"
#include "plate/plate_debug.h"
#include "plate/plate_finder.h"
#include "plate/rect_helpers.h"
#include "plate/vector_clones.h"

namespace plate {

namespace {

int32_t Trunc(double v) { return static_cast<int32_t>(v); }

// The box filter writes its means only at window centres. The pixels around them take
// the nearest written mean, so that nothing downstream reads a mean of another image.
// An image smaller than the window takes itself as its mean.
void FillUnwrittenMean(int w, int h, int kw, int kh, Rows image, Rows mean) {
  if (w < kw || h < kh) {
    CopyImageRows(w, h, image, mean);
    return;
  }
  const int cx0 = kw / 2;
  const int cx1 = w - kw + kw / 2;
  const int cy0 = kh / 2;
  const int cy1 = h - kh + kh / 2;
  for (int y = cy0; y <= cy1; ++y) {
    uint8_t* row = mean[y];
    for (int x = 0; x < cx0; ++x) row[x] = row[cx0];
    for (int x = cx1 + 1; x < w; ++x) row[x] = row[cx1];
  }
  for (int y = 0; y < cy0; ++y) std::memcpy(mean[y], mean[cy0], static_cast<size_t>(w));
  for (int y = cy1 + 1; y < h; ++y) std::memcpy(mean[y], mean[cy1], static_cast<size_t>(w));
}

}  // namespace

// --- CharBoxStage ------------------------------------------------------------------------

void CharBoxStage::SetBoxes(int count, const PixelRect* boxes, int width, int height, const int32_t block[16]) {
  m_count = std::clamp(count, 0, kMaxBoxes);
  if (m_count > 0) std::memcpy(m_boxes, boxes, sizeof(PixelRect) * static_cast<size_t>(m_count));
  m_width = width;
  m_height = height;
  std::memcpy(m_block, block, sizeof(m_block));
  const double nominal = m_block[0];
  m_narrowLow = Trunc((m_block[2] - nominal) + 0.43 * nominal);
  m_narrowHigh = Trunc((m_block[1] - nominal) + 0.43 * nominal);
  m_keptCount = 0;
}

void CharBoxStage::KeepBySize() {
  m_keptCount = 0;
  for (int i = 0; i < m_count; ++i) {
    const PixelRect& b = m_boxes[i];
    const int w = b.x1 - b.x0;
    const int h = b.y1 - b.y0;
    const bool width_ok = (m_block[2] <= w && w <= m_block[1]) || (m_narrowLow <= w && w <= m_narrowHigh);
    const bool height_ok = m_block[5] <= h && h <= m_block[4];
    if (!width_ok || !height_ok) continue;
    m_widened[m_keptCount] = 0;
    m_kept[m_keptCount++] = b;
  }
}

void CharBoxStage::KeepBySizeAndWiden(float p) {
  KeepBySize();
  for (int i = 0; i < m_keptCount; ++i) {
    PixelRect& b = m_kept[i];
    const int w = b.x1 - b.x0;
    if (w < 0.8 * p) {
      const float g = p - static_cast<float>(w);
      b.x0 = Trunc(b.x0 - 0.4 * g);
      b.x1 = Trunc(b.x1 + 0.6 * g);
      m_widened[i] = 1;
    }
  }
}

// --- Binary levels -----------------------------------------------------------------------

namespace {

// Every window of the levels (13 x 9 at most, taken twice: the mean, then the mean of the
// deviation) and the 11-pixel edge margin of the maps reach less than this far.
constexpr int kBlackMargin = 32;

// Whether each of the ten maps (bright 0-4, dark 0-4) of BuildEdgeMap is set inside the
// inner area of a black image: mean 0 and deviation at its floor, 6 (every floor sets the
// same maps there: the difference is 0).
const std::array<bool, 2 * kLevelsPerWindow>& BlackImageBits() {
  static const std::array<bool, 2 * kLevelsPerWindow> bits = [] {
    constexpr int n = 32;
    std::vector<uint8_t> zero(n * n, 0);
    std::vector<uint8_t> six(n * n, 6);
    std::vector<uint8_t*> zero_rows(n);
    std::vector<uint8_t*> six_rows(n);
    for (int y = 0; y < n; ++y) {
      zero_rows[static_cast<size_t>(y)] = zero.data() + y * n;
      six_rows[static_cast<size_t>(y)] = six.data() + y * n;
    }
    std::vector<uint64_t> words(2 * kLevelsPerWindow * n, 0);
    BitRows maps[2 * kLevelsPerWindow];
    for (int k = 0; k < 2 * kLevelsPerWindow; ++k) maps[k] = {words.data() + k * n, 1};
    Rows none[kLevelsPerWindow] = {};
    int counts[2][kLevelsPerWindow] = {};
    BuildEdgeMap(n, n, zero_rows.data(), zero_rows.data(), none, none, six_rows.data(), counts[0], counts[1], maps,
                 maps + kLevelsPerWindow);
    std::array<bool, 2 * kLevelsPerWindow> set{};
    for (int k = 0; k < 2 * kLevelsPerWindow; ++k) set[static_cast<size_t>(k)] = ((maps[k].row(n / 2)[0] >> (n / 2)) & 1u) != 0;
    return set;
  }();
  return bits;
}

// The floor of the local deviation the levels divide by: 6 grey levels, or three times
// the image's noise where that is more. A dark frame lifted by the camera's gain (a night
// frame under the infrared flash) carries grain of several levels on its flat plate
// ground and bumper; against a floor of 6 that grain came out as foreground on every
// level, joined the characters' blobs and filled the areas the plate checks want clear.
// The noise is the median step between horizontal neighbours (about the noise's standard
// deviation on a mostly flat image), over the odd columns of every fourth row of the
// image (x0, y0: where the rows given start in it). Pairs of black pixels are left out:
// the image is black outside the searched neighbourhoods, and the part of it around them
// must give the floor the whole image gives.
int DeviationFloor(int w, int h, int x0, int y0, Rows image) {
  constexpr int kQuietFloor = 6;
  int steps[256] = {};
  int n = 0;
  for (int y = (4 + 1 - y0 % 4) % 4; y < h; y += 4) {
    const uint8_t* row = image[y];
    for (int x = 1 - x0 % 2; x + 1 < w; x += 2) {
      if ((row[x] | row[x + 1]) == 0) continue;
      ++steps[std::abs(row[x + 1] - row[x])];
      ++n;
    }
  }
  if (n == 0) return kQuietFloor;
  int median = 0;
  int below = steps[0];  // steps of at most the median
  while (median < 255 && 2 * below < n) below += steps[++median];
  return std::clamp(3 * median, kQuietFloor, 64);
}

void SetBits(uint64_t* row, int from, int to) {
  for (int x = from; x < to;) {
    const int word = x / 64;
    const int end = std::min(to, (word + 1) * 64);
    const int n = end - x;
    const uint64_t ones = n == 64 ? ~uint64_t{0} : ((uint64_t{1} << n) - 1);
    row[word] |= ones << (x % 64);
    x = end;
  }
}

}  // namespace

PixelRect CPlateFinder::LevelPart(int width, int height) const {
  const PixelRect whole{0, 0, width, height};
  if (!m_hasContentArea || width < 2 * kBlackMargin || height < 2 * kBlackMargin) return whole;
  PixelRect c = m_contentArea;
  c.x0 = std::max(c.x0, 0);
  c.y0 = std::max(c.y0, 0);
  c.x1 = std::min(c.x1, width);
  c.y1 = std::min(c.y1, height);
  if (c.x1 <= c.x0 || c.y1 <= c.y0) return whole;
  return {std::max(c.x0 - kBlackMargin, 0) / 64 * 64, std::max(c.y0 - kBlackMargin, 0),
          std::min(c.x1 + kBlackMargin, width), std::min(c.y1 + kBlackMargin, height)};
}

namespace {

// The set bits of a row (the AVX2 copy has the processor's bit count).
TARVELO_VECTOR_CLONES int CountRowBits(const uint64_t* row, int words) {
  int count = 0;
  for (int i = 0; i < words; ++i) count += std::popcount(row[i]);
  return count;
}

// The distance of each pixel from its mean, at least floor, in bytes (it vectorises).
TARVELO_VECTOR_CLONES void DeviationRow(const uint8_t* __restrict pixel, const uint8_t* __restrict mean,
                                        uint8_t* __restrict out, int n, uint8_t floor) {
  for (int x = 0; x < n; ++x) {
    const uint8_t d = static_cast<uint8_t>(std::max(pixel[x], mean[x]) - std::min(pixel[x], mean[x]));
    out[x] = std::max(d, floor);
  }
}

}  // namespace

void CPlateFinder::MakeBinaryLevelImages(int width, int height) {
  // The levels of a pixel depend on the image within 12 x 8 pixels of it and on the
  // 11-pixel margin of the maps; beyond kBlackMargin of the content area they are those
  // of a black image. Only the part holding the content and that margin is computed.
  const PixelRect part = LevelPart(width, height);
  const int pw = part.x1 - part.x0;
  const int ph = part.y1 - part.y0;
  const bool whole = pw == width && ph == height;
  const size_t room = m_partRows.size() / 6;
  if (static_cast<size_t>(std::max(ph, 0)) > room) return;  // cannot be: the pictures hold the image
  Rows pictures[6] = {m_work.rows(), m_mean.rows(), m_deviation.rows(), m_devMean.rows(), m_levelTwo[kBright],
                      m_levelTwo[kDark]};
  Rows views[6];
  for (int i = 0; i < 6; ++i) {
    views[i] = m_partRows.data() + static_cast<size_t>(i) * room;
    for (int y = 0; y < ph; ++y) views[i][y] = pictures[i][part.y0 + y] + part.x0;
  }
  Rows work = views[0];
  Rows mean = views[1];
  Rows dev = views[2];
  Rows dev_mean = views[3];
  const int first_word = part.x0 / 64;
  const int dev_floor = DeviationFloor(pw, ph, part.x0, part.y0, work);
  for (int pass = 0; pass < 2; ++pass) {
    m_windowW = pass == 0 ? 13 : 9;
    m_windowH = 9;
    BoxFilterMean(pw, ph, work, mean, m_windowW, m_windowH);
    FillUnwrittenMean(pw, ph, m_windowW, m_windowH, work, mean);
    for (int y = 0; y < ph; ++y) DeviationRow(work[y], mean[y], dev[y], pw, static_cast<uint8_t>(dev_floor));
    BoxFilterMean(pw, ph, dev, dev_mean, m_windowW, m_windowH);
    FillUnwrittenMean(pw, ph, m_windowW, m_windowH, dev, dev_mean);
    // Every level as bits; level 2 also as bytes.
    const int base = pass * m_levelsPerPass;
    Rows bright[kLevelsPerWindow] = {};
    Rows dark[kLevelsPerWindow] = {};
    if (base <= 2 && 2 < base + kLevelsPerWindow) {
      bright[2 - base] = views[4];
      dark[2 - base] = views[5];
    }
    BitRows bright_bits[kLevelsPerWindow];
    BitRows dark_bits[kLevelsPerWindow];
    for (int k = 0; k < kLevelsPerWindow; ++k) {
      const BitRows& b = m_levelBits[kBright][base + k];
      const BitRows& d = m_levelBits[kDark][base + k];
      bright_bits[k] = {b.row(part.y0) + first_word, b.stride};
      dark_bits[k] = {d.row(part.y0) + first_word, d.stride};
    }
    BuildEdgeMap(pw, ph, work, mean, bright, dark, dev_mean, &m_pixelCounts[kBright][base],
                 &m_pixelCounts[kDark][base], bright_bits, dark_bits);
  }
  if (whole) return;

  // Outside the part, and in the part's own 11-pixel margin, the levels of a black image:
  // its inner area set in the maps that a black pixel sets, clear elsewhere.
  const std::array<bool, 2 * kLevelsPerWindow>& black = BlackImageBits();
  const bool inner_part = pw > 22 && ph > 22;
  auto black_spans = [&](int y, auto&& put) {
    if (y < 11 || y >= height - 11) return;
    const int lo = 11;
    const int hi = width - 11;
    if (!inner_part || y < part.y0 + 11 || y >= part.y1 - 11) {
      put(lo, hi);
      return;
    }
    if (lo < part.x0 + 11) put(lo, std::min(hi, part.x0 + 11));
    if (part.x1 - 11 < hi) put(std::max(lo, part.x1 - 11), hi);
  };
  const int words = (width + 63) / 64;
  const int part_end_word = first_word + (pw + 63) / 64;  // words the part's rows wrote
  for (int s = 0; s < 2; ++s)
    for (int level = 0; level < kFinderLevels; ++level) {
      const BitRows& bits = m_levelBits[s][level];
      const bool set = black[static_cast<size_t>(s * kLevelsPerWindow + level % kLevelsPerWindow)];
      uint8_t** bytes = level == 2 ? m_levelTwo[s] : nullptr;
      for (int y = 0; y < height; ++y) {
        uint64_t* row = bits.row(y);
        const bool in_part = y >= part.y0 && y < part.y1;
        if (!in_part) {
          std::memset(row, 0, sizeof(uint64_t) * static_cast<size_t>(words));
          if (bytes) std::memset(bytes[y], 0, static_cast<size_t>(width));
        } else {
          std::memset(row, 0, sizeof(uint64_t) * static_cast<size_t>(first_word));
          std::memset(row + part_end_word, 0, sizeof(uint64_t) * static_cast<size_t>(words - part_end_word));
          if (bytes) {
            std::memset(bytes[y], 0, static_cast<size_t>(part.x0));
            std::memset(bytes[y] + part.x1, 0, static_cast<size_t>(width - part.x1));
          }
        }
        if (!set) continue;
        black_spans(y, [&](int from, int to) {
          SetBits(row, from, to);
          if (bytes) std::memset(bytes[y] + from, 255, static_cast<size_t>(to - from));
        });
      }
    }
  // The counts of the whole image (bright map 1 and dark map 0 of each window).
  for (int pass = 0; pass < 2; ++pass) {
    const int base = pass * m_levelsPerPass;
    int bright = 0;
    int dark = 0;
    for (int y = 0; y < height; ++y) {
      bright += CountRowBits(m_levelBits[kBright][base + 1].row(y), words);
      dark += CountRowBits(m_levelBits[kDark][base].row(y), words);
    }
    m_pixelCounts[kBright][base] = bright;
    m_pixelCounts[kDark][base] = dark;
  }
}

// --- Blobs -------------------------------------------------------------------------------

namespace {

// The first column from x (below end) whose pixel is set; end when there is none. Binary
// rows are mostly clear: eight pixels are tested at once.
int NextSet(const uint8_t* row, int x, int end) {
  while (x + 8 <= end) {
    uint64_t word;
    std::memcpy(&word, row + x, sizeof(word));
    if (word != 0) break;
    x += 8;
  }
  while (x < end && row[x] == 0) ++x;
  return x;
}

// The first column from x (below end) whose pixel is clear; end when there is none.
int NextClear(const uint8_t* row, int x, int end) {
  while (x < end && row[x] != 0) ++x;
  return x;
}

// The rows of a half-size blob image that keep their pixels: counts[y] is the number of
// background stretches of row y (0 on the first and last row). The counts are averaged
// over 13 rows (smooth), then one or two empty rows between rows with background are
// closed; closed[y] == 0 marks a row of clutter.
void CloseBackgroundRows(int height, const int32_t* counts, int32_t* smooth, int32_t* closed) {
  // Mean over 13 rows, rounded.
  for (int y = 0; y < height; ++y) smooth[y] = counts[y];
  for (int y = 6; y <= height - 7; ++y) {
    int s = 0;
    for (int k = -6; k <= 6; ++k) s += counts[y + k];
    smooth[y] = static_cast<int32_t>(s / 13.0 + 0.5);
  }
  // One or two empty rows between rows with background are closed.
  for (int y = 0; y < height; ++y) closed[y] = smooth[y];
  auto at = [&](int y) { return (y <= 0 || y >= height - 1) ? 0 : smooth[y]; };
  for (int y = 1; y < height - 1; ++y) {
    if (at(y) != 0) continue;
    if (at(y - 1) != 0 && at(y + 1) != 0) closed[y] = 1;
    if (at(y - 1) != 0 && at(y + 1) == 0 && at(y + 2) != 0) {
      closed[y] = 1;
      closed[y + 1] = 1;
    }
  }
}

}  // namespace

void CPlateFinder::CleanBlobImage(int width, int height, Rows rows) {
  const int sc = scale();
  if (sc == 2 && height >= 3) {
    int32_t* counts = m_rowCounts.data();
    int32_t* smooth = m_rowSmooth.data();
    int32_t* closed = m_rowClosed.data();
    counts[0] = 0;
    counts[height - 1] = 0;
    const int from = 50;
    const int to = width - 50;  // columns 50 .. width - 51
    for (int y = 1; y < height - 1; ++y) {
      uint8_t* row = rows[y];
      const uint8_t* above = rows[y - 1];
      int n = 0;
      if (from < to) {
        // Single pixels between clear neighbours (and clear above) are noise.
        for (int x = NextSet(row, from, to); x < to; x = NextSet(row, x + 1, to))
          if (!row[x - 1] && !row[x + 1] && !above[x]) row[x] = 0;
        // Stretches of background at least 39 pixels long.
        int x = from;
        while (x < to) {
          const int set = NextSet(row, x, to);
          if (set - x >= 39) ++n;
          x = NextClear(row, set, to);
        }
      }
      counts[y] = n;
    }
    CloseBackgroundRows(height, counts, smooth, closed);
    // A band without any long stretch of background is clutter.
    for (int y = 2; y <= height - 3; ++y)
      if (closed[y] == 0) std::memset(rows[y], 0, static_cast<size_t>(width));
  }
  // Long horizontal strokes (plate borders, bumper edges) keep only their last pixel.
  const int limit = 60 * sc;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = rows[y];
    for (int x = NextSet(row, 0, width); x < width;) {
      const int end = NextClear(row, x, width) - 1;  // last set pixel of the run
      if (end - x >= limit) std::memset(row + x, 0, static_cast<size_t>(end - x));
      x = NextSet(row, end + 1, width);
    }
  }
}

namespace {

// Single pixels between clear neighbours, and clear above (in the cleaned row above), are
// noise where keep (the columns outside the cleaned ones) is clear. A pixel so cleared had
// both neighbours clear, so the rule holds for all pixels of a row at once: a pixel stays
// where a neighbour left, right or above is set, or outside the columns. The inner words
// have no tests, so that the loop vectorises (two words a step, four with AVX2).
// Returns whether some 16-pixel block (x % 16 == 0) of the cleaned row is clear inside the
// columns: a clear stretch of 31 pixels or more holds one, so without one the row has none.
[[gnu::always_inline]] inline bool CleanNoiseRow(const uint64_t* __restrict bits, const uint64_t* __restrict above,
                                                 const uint64_t* __restrict keep, uint64_t* __restrict clean,
                                                 int words) {
  // A 16-bit lane of v is 0 exactly where (v - 1) borrows out of it with its top bit clear
  // (a lane above a 0 lane may show too, but only when there is one).
  constexpr uint64_t kLow = 0x0001000100010001u, kHigh = 0x8000800080008000u;
  auto clear_block = [](uint64_t v) { return (v - kLow) & ~v & kHigh; };
  if (words <= 0) return false;
  if (words == 1) {
    const uint64_t b = bits[0];
    clean[0] = b & ((b << 1) | (b >> 1) | above[0] | keep[0]);
    return clear_block(clean[0] | keep[0]) != 0;
  }
  const uint64_t b0 = bits[0];
  clean[0] = b0 & ((b0 << 1) | (b0 >> 1) | (bits[1] << 63) | above[0] | keep[0]);
  uint64_t found = clear_block(clean[0] | keep[0]);
  for (int i = 1; i < words - 1; ++i) {
    const uint64_t b = bits[i];
    const uint64_t left = (b << 1) | (bits[i - 1] >> 63);
    const uint64_t right = (b >> 1) | (bits[i + 1] << 63);
    const uint64_t c = b & (left | right | above[i] | keep[i]);
    clean[i] = c;
    found |= clear_block(c | keep[i]);
  }
  const int l = words - 1;
  const uint64_t bl = bits[l];
  clean[l] = bl & ((bl << 1) | (bits[l - 1] >> 63) | (bl >> 1) | above[l] | keep[l]);
  found |= clear_block(clean[l] | keep[l]);
  return found != 0;
}

// The stretches of at least 39 clear pixels of a cleaned row among the columns whose bit
// in outside is clear (a stretch ends at a set pixel or at those columns' ends). The clear
// pixels are eroded by 1, 2, 4, 8, 16 and 7 pixels (38 in all): a pixel stays where the 39
// pixels from it on are clear, and every long stretch leaves exactly one run of them.
// Their starts are counted. gaps has room for the row's words. Whole-word steps only, so
// that it vectorises with its caller.
[[gnu::always_inline]] inline int CountLongClearStretches(const uint64_t* __restrict bits,
                                                          const uint64_t* __restrict outside,
                                                          uint64_t* __restrict gaps, int words) {
  for (int i = 0; i < words; ++i) gaps[i] = ~(bits[i] | outside[i]);
  auto erode = [gaps, words](int s) __attribute__((always_inline)) {  // gaps(x) &= gaps(x + s)
    for (int i = 0; i < words - 1; ++i) gaps[i] &= (gaps[i] >> s) | (gaps[i + 1] << (64 - s));
    gaps[words - 1] &= gaps[words - 1] >> s;
  };
  erode(1);
  erode(2);
  erode(4);
  erode(8);
  erode(16);
  erode(7);
  int n = 0;
  uint64_t left = 0;  // the pixel left of the word
  for (int i = 0; i < words; ++i) {
    const uint64_t g = gaps[i];
    n += std::popcount(g & ~((g << 1) | left));
    left = g >> 63;
  }
  return n;
}

}  // namespace

// Three steps on the half-size image: every row is cleaned and its long stretches of
// background counted on its bits (rows without a clear 16-pixel block have none); the
// counts give the rows of clutter; only the rows kept are cut into runs. (The AVX2 copy
// also has the processor's bit count.)
TARVELO_VECTOR_CLONES void CPlateFinder::CleanBlobRuns(int width, int height, const BitRows& level) {
  int32_t* row_start = m_runRows.data();
  const bool band = scale() == 2 && height >= 3;
  const int from = 50;
  const int to = width - 50;  // columns 50 .. width - 51
  const int limit = 60 * scale();
  const size_t row_room = BitRowRunsRoom(width);
  const int words = (std::max(width, 0) + 63) / 64;
  int32_t total = 0;
  // The runs of row y from the bits given (none for a row of clutter), at the end of the
  // list, and the row's end mark; long horizontal strokes keep only their last pixel.
  // (Inlined, so that it is in the AVX2 copy too.)
  auto cut = [&](int y, const uint64_t* bits) __attribute__((always_inline)) {
    if (m_runs.size() < static_cast<size_t>(total) + row_room)
      m_runs.resize(std::max(static_cast<size_t>(total) + row_room, 2 * m_runs.size()));
    PixelRun* runs = m_runs.data() + total;
    row_start[y] = total;
    const int n = bits ? BitRowRuns(bits, width, runs, limit) : 0;
    runs[n] = kRowEndRun;  // (room: BitRowRunsRoom keeps one more)
    total += n + 1;
  };
  if (!band) {
    for (int y = 0; y < height; ++y) cut(y, level.row(y));
    row_start[height] = total;
    return;
  }

  int32_t* counts = m_rowCounts.data();
  const bool noise = from < to;
  // The columns outside from .. to - 1 of each word, then the cleaned rows 1 .. height - 2.
  const size_t stride = static_cast<size_t>(words);
  if (noise) {  // (and a row for CountLongClearStretches)
    m_noiseBits.assign(stride * (static_cast<size_t>(height) + 1), ~uint64_t{0});
    for (int x = from; x < to; ++x) m_noiseBits[static_cast<size_t>(x / 64)] &= ~(uint64_t{1} << (x % 64));
  }
  const uint64_t* keep = m_noiseBits.data();
  auto cleaned = [&](int y) { return m_noiseBits.data() + stride * static_cast<size_t>(y); };
  uint64_t* gaps = noise ? cleaned(height) : nullptr;
  counts[0] = 0;
  counts[height - 1] = 0;
  for (int y = 1; y < height - 1; ++y) {
    counts[y] = 0;
    if (!noise) continue;
    const uint64_t* above = y == 1 ? level.row(0) : cleaned(y - 1);
    if (!CleanNoiseRow(level.row(y), above, keep, cleaned(y), words)) continue;
    counts[y] = CountLongClearStretches(cleaned(y), keep, gaps, words);
  }
  // Rows of clutter have no runs.
  int32_t* closed = m_rowClosed.data();
  CloseBackgroundRows(height, counts, m_rowSmooth.data(), closed);
  for (int y = 0; y < height; ++y) {
    if (y >= 2 && y <= height - 3 && closed[y] == 0)
      cut(y, nullptr);
    else
      cut(y, noise && y > 0 && y < height - 1 ? cleaned(y) : level.row(y));
  }
  row_start[height] = total;
}

void CPlateFinder::CopyLevelRect(int set, int level, int x0, int y0, int w, int h, Rows out) const {
  const BitRows& bits = m_levelBits[set][level];
  for (int y = 0; y < h; ++y) {
    const uint64_t* row = bits.row(y0 + y);
    uint8_t* o = out[y];
    for (int x = 0; x < w; ++x) {
      const int at = x0 + x;
      o[x] = ((row[at >> 6] >> (at & 63)) & 1u) ? 255 : 0;
    }
  }
}

namespace {

// A labelled region becomes a character blob when it lies below the top rows and has a
// character's size.
bool IsCharBlob(const PixelRect& b, int top_limit) {
  const int bw = b.x1 - b.x0;
  const int bh = b.y1 - b.y0;
  return b.y0 > top_limit && bh >= 9 && bh <= 69 && bw < 50;
}


// The lower quartile of the lengths (1 .. 255) counted in lengths; 0 when none was
// counted. (Characters touching a side can cover more than half of it: their runs are
// the longer ones.)
int LowerQuartileLength(const int* lengths, int n) {
  if (n == 0) return 0;
  int m = 0;
  int below = lengths[0];
  while (m < 255 && 4 * below < n) below += lengths[++m];
  return m;
}

// The pixels of a frame-like region's frame in box (w x h, a clear pixel around the
// region) become 1: on every side, from the first set pixel of each row or column
// (seen from that side, within a fifth of the box from it) inwards for the side's frame
// thickness plus one. Returns false, marking nothing, where the region has no frame: on
// some side fewer than 70 % of the rows or columns have a set pixel near it, or the
// frame would be thicker than two thirds of that reach.
bool PeelFrame(Rows box, int w, int h) {
  int left[256] = {};
  int right[256] = {};
  int top[256] = {};
  int bottom[256] = {};
  int nl = 0, nr = 0, nt = 0, nb = 0;
  const int reach_x = std::max(2, w / 5);
  const int reach_y = std::max(2, h / 5);
  auto run_from = [](auto at, int from, int step, int end) {
    int len = 0;
    for (int i = from; i != end && at(i) != 0; i += step) ++len;
    return std::min(len, 255);
  };
  for (int y = 1; y < h - 1; ++y) {
    const uint8_t* row = box[y];
    auto at = [row](int x) { return row[x]; };
    int x = 1;
    while (x < reach_x && row[x] == 0) ++x;
    if (x < reach_x) ++left[run_from(at, x, 1, w)], ++nl;
    x = w - 2;
    while (x >= w - reach_x && row[x] == 0) --x;
    if (x >= w - reach_x) ++right[run_from(at, x, -1, -1)], ++nr;
  }
  for (int x = 1; x < w - 1; ++x) {
    auto at = [box, x](int y) { return box[y][x]; };
    int y = 1;
    while (y < reach_y && box[y][x] == 0) ++y;
    if (y < reach_y) ++top[run_from(at, y, 1, h)], ++nt;
    y = h - 2;
    while (y >= h - reach_y && box[y][x] == 0) --y;
    if (y >= h - reach_y) ++bottom[run_from(at, y, -1, -1)], ++nb;
  }
  // A frame stands all round: on each side most rows or columns meet it.
  if (10 * nl < 7 * (h - 2) || 10 * nr < 7 * (h - 2) || 10 * nt < 7 * (w - 2) || 10 * nb < 7 * (w - 2)) return false;
  // ... and is thin: at most two thirds of the reach (a solid block is no frame).
  const int tl = LowerQuartileLength(left, nl) + 1;
  const int tr = LowerQuartileLength(right, nr) + 1;
  const int tt = LowerQuartileLength(top, nt) + 1;
  const int tb = LowerQuartileLength(bottom, nb) + 1;
  if (3 * std::max(tl - 1, tr - 1) > 2 * reach_x || 3 * std::max(tt - 1, tb - 1) > 2 * reach_y) return false;
  // Marks from each side, measured before any mark (set pixels are 255, marks 1).
  for (int y = 1; y < h - 1; ++y) {
    uint8_t* row = box[y];
    int x = 1;
    while (x < reach_x && row[x] == 0) ++x;
    if (x < reach_x)
      for (int k = x; k < std::min(x + tl, w - 1); ++k) row[k] = row[k] ? 1 : 0;
    x = w - 2;
    while (x >= w - reach_x && row[x] == 0) --x;
    if (x >= w - reach_x)
      for (int k = x; k > std::max(x - tr, 0); --k) row[k] = row[k] ? 1 : 0;
  }
  for (int x = 1; x < w - 1; ++x) {
    int y = 1;
    while (y < reach_y && box[y][x] == 0) ++y;
    if (y < reach_y)
      for (int k = y; k < std::min(y + tt, h - 1); ++k) box[k][x] = box[k][x] ? 1 : 0;
    y = h - 2;
    while (y >= h - reach_y && box[y][x] == 0) --y;
    if (y >= h - reach_y)
      for (int k = y; k > std::max(y - tb, 0); --k) box[k][x] = box[k][x] ? 1 : 0;
  }
  return true;
}

// A region too large for a character that may be a plate's light frame with characters
// joined to it: wider than tall (at most three times: a two-row plate), at most 300 x 160
// pixels, below the top rows.
bool IsFrameBlob(const PixelRect& b, int top_limit) {
  const int bw = b.x1 - b.x0;
  const int bh = b.y1 - b.y0;
  return b.y0 > top_limit && (bw >= 50 || bh > 69) && bw <= 300 && bh >= 20 && bh <= 160 && bw >= bh && bw <= 3 * bh;
}

}  // namespace

bool CPlateFinder::IsLitOnDark(const PixelRect& region) const {
  // The searched image's mean on a ring three pixels outside the box (every other pixel)
  // against its mean over the box's middle half (every other row and column).
  constexpr int kGap = 3;
  Rows img = m_work.rows();
  int64_t out_sum = 0;
  int out_n = 0;
  for (int x = region.x0; x < region.x1; x += 2) {
    if (region.y0 - kGap >= 0) out_sum += img[region.y0 - kGap][x], ++out_n;
    if (region.y1 - 1 + kGap < m_height) out_sum += img[region.y1 - 1 + kGap][x], ++out_n;
  }
  for (int y = region.y0; y < region.y1; y += 2) {
    if (region.x0 - kGap >= 0) out_sum += img[y][region.x0 - kGap], ++out_n;
    if (region.x1 - 1 + kGap < m_width) out_sum += img[y][region.x1 - 1 + kGap], ++out_n;
  }
  const int bw = region.x1 - region.x0;
  const int bh = region.y1 - region.y0;
  int64_t in_sum = 0;
  int in_n = 0;
  for (int y = region.y0 + bh / 4; y < region.y1 - bh / 4; y += 2)
    for (int x = region.x0 + bw / 4; x < region.x1 - bw / 4; x += 2) in_sum += img[y][x], ++in_n;
  if (out_n == 0 || in_n == 0) return false;
  // At least twice as bright inside.
  return in_sum * out_n >= 2 * out_sum * in_n;
}

int CPlateFinder::SplitFramedBlob(const PixelRect& region, PixelRect* blobs, int n) {
  const int sc = scale();
  const int bw = region.x1 - region.x0;
  const int bh = region.y1 - region.y0;
  // The region's box with a clear pixel around it, from the cleaned runs of its rows (the
  // runs of other regions in the box come too: their blobs are found again and left out).
  const int w = bw + 2;
  const int h = bh + 2;
  // Only a region far brighter than what lies just outside its box is taken for a lit
  // plate's frame (the plate under the flash in a dark scene): this keeps the day's large
  // bright regions (bodywork, sky, signs) out of the tests below.
  if (!IsLitOnDark(region)) return n;
  // A frame has set pixels near the box's left and right sides in most rows (the test of
  // PeelFrame on the runs, before the box is filled: most large regions fail it).
  {
    const int reach = std::max(2, w / 5) - 1;
    int left = 0;
    int right = 0;
    for (int y = region.y0; y < region.y1; ++y) {
      bool l = false;
      bool r = false;
      for (int i = m_runRows[static_cast<size_t>(y)]; i < m_runRows[static_cast<size_t>(y) + 1]; ++i) {
        const PixelRun& run = m_runs[static_cast<size_t>(i)];
        l = l || (run.x1 >= region.x0 && run.x0 < region.x0 + reach);
        r = r || (run.x0 < region.x1 && run.x1 >= region.x1 - reach);
      }
      left += l ? 1 : 0;
      right += r ? 1 : 0;
    }
    if (10 * left < 7 * bh || 10 * right < 7 * bh) return n;
  }
  Rows box = m_scratch.rows();
  for (int y = 0; y < h; ++y) std::memset(box[y], 0, static_cast<size_t>(w));
  for (int y = region.y0; y < region.y1; ++y)
    for (int i = m_runRows[static_cast<size_t>(y)]; i < m_runRows[static_cast<size_t>(y) + 1]; ++i) {
      const int a = std::max(m_runs[static_cast<size_t>(i)].x0, region.x0);
      const int b = std::min(m_runs[static_cast<size_t>(i)].x1, region.x1 - 1);
      if (a <= b) std::memset(box[y - region.y0 + 1] + (a - region.x0 + 1), 255, static_cast<size_t>(b - a + 1));
    }
  // The frame: on each side, the set pixels from the box's side inwards for the frame's
  // thickness there, the lower quartile of the lengths of the runs that start near that
  // side (rows and columns that cross the frame alone; where a character touches it they
  // run longer).
  // They are marked 1, so that each side is measured on the region as it stands.
  if (!PeelFrame(box, w, h)) return n;
  // What is left of the region without its frame, as character blobs not found already.
  m_labeller->SetImageAndMinSize(box, w, h, 255, sc == 1 ? 78 : 20);
  m_labeller->LabelRegions();
  const int first_new = n;
  for (int r = 0; r < m_labeller->kept_count() && n < kMaxBlobs; ++r) {
    PixelRect b = m_labeller->kept(r).box;
    TranslateRect(b, region.x0 - 1, region.y0 - 1);
    if (!IsCharBlob(b, 30 / sc)) continue;
    // A part that covers half of a blob found already (or half of which that blob covers)
    // is that blob, perhaps trimmed by the peeling.
    bool known = false;
    for (int j = 0; j < first_new && !known; ++j) {
      const PixelRect& k = blobs[j];
      const int iw = std::min(b.x1, k.x1) - std::max(b.x0, k.x0);
      const int ih = std::min(b.y1, k.y1) - std::max(b.y0, k.y0);
      if (iw <= 0 || ih <= 0) continue;
      const int smaller = std::min((b.x1 - b.x0) * (b.y1 - b.y0), (k.x1 - k.x0) * (k.y1 - k.y0));
      known = 2 * iw * ih >= smaller;
    }
    if (!known) blobs[n++] = b;
  }
  return n;
}

int CPlateFinder::LevelBlobsByRuns(int width, int height, int set, int level, PixelRect* blobs) {
  const int sc = scale();
  CleanBlobRuns(width, height, m_levelBits[set][level]);
  if (!m_runLabeller->LabelRegions(m_runs.data(), m_runRows.data(), width, height, sc == 1 ? 78 : 20)) return -1;
  int n = 0;
  for (int r = 0; r < m_runLabeller->kept_count() && n < kMaxBlobs; ++r) {
    const PixelRect& b = m_runLabeller->kept(r).box;
    if (IsCharBlob(b, 30 / sc)) blobs[n++] = b;
  }
  return n;
}

int CPlateFinder::SplitFramedBlobs(PixelRect* blobs, int n) {
  const int top_limit = 30 / scale();
  for (int r = 0; r < m_runLabeller->kept_count() && n < kMaxBlobs; ++r) {
    const PixelRect& b = m_runLabeller->kept(r).box;
    if (IsFrameBlob(b, top_limit)) n = SplitFramedBlob(b, blobs, n);
  }
  return n;
}

int CPlateFinder::LevelBlobsByFlood(int width, int height, int set, int level, PixelRect* blobs) {
  const int sc = scale();
  Rows scratch = m_scratch.rows();
  CopyLevelRect(set, level, 0, 0, width, height, scratch);
  CleanBlobImage(width, height, scratch);
  m_labeller->SetImageAndMinSize(scratch, width, height, 255, sc == 1 ? 78 : 20);
  m_labeller->LabelRegions();
  int n = 0;
  for (int r = 0; r < m_labeller->kept_count() && n < kMaxBlobs; ++r) {
    const PixelRect& b = m_labeller->kept(r).box;
    if (IsCharBlob(b, 30 / sc)) blobs[n++] = b;
  }
  return n;
}

void CPlateFinder::ExtractCharBlobs(int width, int height, int set) {
  for (int i = 0; i < kFinderLevels; ++i) {
    PixelRect* blobs = m_blobs[static_cast<size_t>(i)].data();
    int n = LevelBlobsByRuns(width, height, set, i, blobs);
    // Light characters on a plate far brighter than its surroundings (a night plate under
    // the flash): the plate's ground along its edge passes the bright levels too, as a
    // frame that joins the first or last character into one region too large for a
    // character. (A level with a region too large for the runs has no frames split.)
    if (n >= 0 && set == kBright) n = SplitFramedBlobs(blobs, n);
    if (n < 0) n = LevelBlobsByFlood(width, height, set, i, blobs);
    m_blobCount[i] = n;
    if (debug() >= 5) {
      const double area = static_cast<double>(width) * height;
      std::snprintf(m_text, sizeof(m_text), "%4.2f", area > 0 ? m_pixelCounts[set][i] / area : 0.0);
      DisplayText(m_drawX + 60 * i, 1000, m_text, 0);
    }
  }
}

void CPlateFinder::CharConstraintBlock(int width, int height, int32_t block[16]) const {
  for (int i = 0; i < 8; ++i) block[i] = m_param.m_charConstraint[i];
  const int32_t bounds[4] = {1, 1, width - 2, height - 2};
  for (int i = 0; i < 4; ++i) {
    block[8 + i] = bounds[i];
    block[12 + i] = bounds[i];
  }
}

void CPlateFinder::FilterCharBlobs(int pass, int width, int height, int set) {
  (void)set;
  int32_t block[16];
  CharConstraintBlock(width, height, block);
  for (int i = 0; i < kFinderLevels; ++i) {
    if (m_blobCount[i] <= 0) {
      m_keptCount[i] = 0;  // nothing of the other set's pass stays behind
      continue;
    }
    CharBoxStage& stage = *m_boxStage;
    stage.SetBoxes(m_blobCount[i], m_blobs[static_cast<size_t>(i)].data(), width, height, block);
    stage.KeepBySize();
    int kept = stage.kept_count();
    if (kept > kMaxKeptBlobs) {
      m_refused.keptBlobs += static_cast<uint64_t>(kept - kMaxKeptBlobs);
      kept = kMaxKeptBlobs;
    }
    auto& list = m_kept[static_cast<size_t>(i)];
    for (int j = 0; j < kept; ++j) list[static_cast<size_t>(j)] = stage.kept(kept - 1 - j);
    for (int j = 0; j < kept; ++j) {
      PixelRect& b = list[static_cast<size_t>(j)];
      const int bw = b.x1 - b.x0;
      const int bh = b.y1 - b.y0;
      if (bw <= 0) continue;
      const double r = static_cast<double>(bh) / bw;
      if (r > 2.3) {
        const double g = bh / 1.7 - bw;
        if (r > 3.2) {
          b.x0 = Trunc(b.x0 - 0.3 * g);
          b.x1 = Trunc(b.x1 + 0.4 * g);
        } else {
          b.x0 = Trunc(b.x0 - 0.2 * g);
          b.x1 = Trunc(b.x1 + 0.7 * g);
        }
        b.x0 = std::max(b.x0, 0);
        b.x1 = std::min(b.x1, width - 1);
      }
    }
    m_keptCount[i] = kept;
    if (debug() >= 2) {
      for (int j = 0; j < kept; ++j) {
        const PixelRect& b = list[static_cast<size_t>(j)];
        DisplayRectScaled(m_drawX, m_drawY + pass * 10, b.x0, b.y0, b.x1, b.y1, 14, 1.0f);
      }
    }
  }
}

// --- Count match -------------------------------------------------------------------------

void CPlateFinder::JoinMember(PLATEMATCHINFO& record, float slant, float slope) {
  if (record.nMembers >= kMatchMembers) {
    ++m_refused.members;
    return;
  }
  record.fSlants[record.nMembers] = slant;
  record.fSlopes[record.nMembers] = slope;
  ++record.nMembers;
}

int CPlateFinder::MatchHypothesesByCount(int kind, PLATEMATCHINFO* records, int box_count, PLATEHYPOINFO* list,
                                         int count) {
  count = std::clamp(count, 0, kMaxHypotheses);
  for (int i = 0; i < count; ++i) list[i].byGroup = 0;
  const int ref = box_count == 4 ? 0 : box_count == 6 ? 2 : 3;
  const int right = box_count == 4 ? 3 : box_count == 6 ? 5 : 6;
  int n = 0;
  for (int i = 0; i < count; ++i) {
    PLATEHYPOINFO& h = list[i];
    if (h.byCount != box_count) continue;
    const PixelRect& rb = h.rcChar[ref];
    bool joined = false;
    for (int g = 0; g < n; ++g) {
      PLATEMATCHINFO& rec = records[g];
      if (std::abs(rb.x0 - rec.rcBox.x0) < 4 && std::abs(rb.y0 - rec.rcBox.y0) < 4) {
        ++rec.nScore;
        rec.nLevel += h.byLevel;
        JoinMember(rec, h.fSlant, h.fSlope);
        h.byGroup = static_cast<uint8_t>(g + 1);
        joined = true;
      }
    }
    if (joined || n >= kMaxMatches) continue;
    PLATEMATCHINFO& rec = records[n];
    rec = PLATEMATCHINFO{};
    rec.byKind = static_cast<uint8_t>(kind);
    rec.rcBox = {rb.x0, rb.y0, h.rcChar[right].x1, h.rcChar[2].y1};
    rec.nScore = 1;
    rec.bTall = 0;
    rec.nWord = 0;
    for (int j = 0; j < box_count; ++j) rec.rcChar[j] = h.rcChar[j];
    rec.nCount = box_count;
    rec.nLevel = h.byLevel;
    rec.byFounder = static_cast<uint8_t>(i);
    JoinMember(rec, h.fSlant, h.fSlope);
    h.byGroup = static_cast<uint8_t>(n + 1);
    ++n;
  }
  for (int g = 0; g < n; ++g) {
    PLATEMATCHINFO& rec = records[g];
    rec.nLevel = rec.nLevel / rec.nScore;
    float slant_sum = 0.0f;
    int slants = 0;
    float slope_sum = 0.0f;
    for (int j = 0; j < rec.nMembers; ++j) {
      if (rec.fSlants[j] != -1.0f) {
        slant_sum += rec.fSlants[j];
        ++slants;
      }
      slope_sum += rec.fSlopes[j];
    }
    rec.fMeanSlant = slants > 0 ? slant_sum / static_cast<float>(slants) : 0.0f;
    rec.fMeanSlope = rec.nMembers > 0 ? slope_sum / static_cast<float>(rec.nMembers) : 0.0f;
    rec.nScore = std::min(rec.nScore, kLevelsPerWindow);
    if (box_count == 6 || box_count == 7) {
      rec.rcBox.x0 = list[rec.byFounder].rcChar[0].x0;
      rec.nScore = std::min(rec.nScore + 4, kLevelsPerWindow);
    }
    if (debug() >= 3) {
      std::snprintf(m_text, sizeof(m_text), "%1d", g);
      DisplayText(m_drawX + rec.rcBox.x0, m_drawY + rec.rcBox.y0 - 16, m_text, 0);
      std::snprintf(m_text, sizeof(m_text), "(%1d)", rec.nScore);
      DisplayText(m_drawX + rec.rcBox.x1, m_drawY + rec.rcBox.y0 - 16, m_text, 0);
      DisplayRect(m_drawX + rec.rcBox.x0, m_drawY + rec.rcBox.y0, m_drawX + rec.rcBox.x1, m_drawY + rec.rcBox.y1, 3);
    }
  }
  // Records this match did not open hold nothing of an earlier one.
  for (int g = n; g < kMaxMatches; ++g) records[g].nScore = 0;
  return n;
}

// --- Fine constraint ---------------------------------------------------------------------

void CPlateFinder::FineConstraintBlock(int kind, int mw, int mh, int32_t block[16]) const {
  double f1 = 1.14;
  double f2 = 0.07;
  if (kind == 12) {
    f1 = 1.2;
    f2 = 0.13;
  } else if (kind >= 8) {
    f1 = 1.17;
    f2 = 0.07;
  }
  std::memset(block, 0, sizeof(int32_t) * 16);
  block[0] = mw;
  block[1] = 2 * mw;
  block[2] = 0;
  block[3] = mh;
  block[4] = Trunc(f1 * mh);
  block[5] = Trunc(mh - f2 * mh);
}

void CPlateFinder::ApplyFineConstraint(int kind, int width, int height) {
  auto& list_a = m_hypA[static_cast<size_t>(kind)];
  auto& list_b = m_hypB[static_cast<size_t>(kind)];
  const int count = std::clamp(static_cast<int>(m_countA[kind]), 0, kMaxHypotheses);
  m_countB[kind] = count;
  // Every record from the first on is cleared: those up to the extent written before (the
  // rest are still zero, and stay out of memory).
  const int dirty = std::max(m_hypBExtent[kind], count);
  std::fill(list_b.begin(), list_b.begin() + dirty, PLATEHYPOINFO{});
  m_hypBExtent[kind] = count;
  CharBoxStage& stage = *m_boxStage;
  for (int i = 0; i < count; ++i) {
    const PLATEHYPOINFO& a = list_a[static_cast<size_t>(i)];
    if (a.byGroup == 0) continue;
    const int n = std::clamp(static_cast<int>(a.byCount), 0, 10);
    int mw = 0;
    int mh = 0;
    AverageRectSize(n, a.rcChar, &mw, &mh);
    int32_t block[16];
    FineConstraintBlock(kind, mw, mh, block);
    stage.SetBoxes(n, a.rcChar, width, height, block);
    int tw = 0;
    int th = 0;
    AverageRectSizeTrimmed(n, a.rcChar, &tw, &th);
    stage.KeepBySizeAndWiden(static_cast<float>(tw + 1));
    PLATEHYPOINFO& b = list_b[static_cast<size_t>(i)];
    const int kept = std::min(stage.kept_count(), 10);
    for (int j = 0; j < kept; ++j) b.rcChar[j] = stage.kept(j);
    b.byCount = static_cast<uint8_t>(kept);
    b.byLevel = a.byLevel;
    b.fSlant = a.fSlant;
    b.fSlope = a.fSlope;
    // Characters more than three times taller than wide are not plate characters; a
    // group of boxes without width is treated alike.
    if (tw <= 0 || static_cast<float>(th) / static_cast<float>(tw) > 3.0f) b.byCount = 0;
  }
}

void CPlateFinder::RetryFineConstraint(int kind, int width, int height) {
  auto& list_a = m_hypA[static_cast<size_t>(kind)];
  auto& list_b = m_hypB[static_cast<size_t>(kind)];
  const int count = std::clamp(static_cast<int>(m_countA[kind]), 0, kMaxHypotheses);
  m_countB[kind] = count;
  CharBoxStage& stage = *m_boxStage;
  for (int i = 0; i < count; ++i) {
    PLATEHYPOINFO& a = list_a[static_cast<size_t>(i)];
    if (a.byGroup == 0) continue;
    PLATEHYPOINFO& b = list_b[static_cast<size_t>(i)];
    const int n = std::clamp(static_cast<int>(a.byCount), 0, 10);
    int mw = 0;
    int mh = 0;
    AverageRectSize(n, a.rcChar, &mw, &mh);
    int32_t block[16];
    FineConstraintBlock(kind, mw, mh, block);
    // One box lost by the fine constraint: the boxes it lost take the height of their
    // left neighbour, so that a broken character can pass again.
    if (n >= 2 && b.byCount == n - 1) {
      for (int j = 0; j < n; ++j) {
        bool in_b = false;
        for (int q = 0; q < b.byCount; ++q)
          if (b.rcChar[q].x0 == a.rcChar[j].x0) in_b = true;
        if (in_b) continue;
        const PixelRect& from = a.rcChar[j == 0 ? 1 : j - 1];
        a.rcChar[j].y0 = from.y0;
        a.rcChar[j].y1 = from.y1;
      }
    }
    stage.SetBoxes(n, a.rcChar, width, height, block);
    int tw = 0;
    int th = 0;
    AverageRectSizeTrimmed(n, a.rcChar, &tw, &th);
    stage.KeepBySizeAndWiden(static_cast<float>(tw + 1));
    const int kept = std::min(stage.kept_count(), 10);
    for (int j = 0; j < kept; ++j) b.rcChar[j] = stage.kept(j);
    b.byCount = static_cast<uint8_t>(kept);
    b.byLevel = a.byLevel;
    b.fSlant = a.fSlant;
  }
  m_hypBExtent[kind] = std::max(m_hypBExtent[kind], count);
}

}  // namespace plate
