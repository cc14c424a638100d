/*
 * Settles choices between characters that look alike by counting votes and by measuring stroke
 * edges, corners and run lengths on binary glyphs. The shape rules compare a measure with two
 * limits and return 0, no decision, when it falls between them; DecideVowelByScanB uses -1 for
 * this, because 0 is one of its answers. The CShapeRulesB methods share scratch images and a
 * corner window that later calls overwrite, so an instance can serve only one call at a time.
 */
#include "plate/recog_b_rules.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "plate/plate_debug.h"
#include "plate/plate_recog_a.h"
#include "plate/rect_helpers.h"

namespace plate {

namespace {

// A binary glyph of w x h; positions outside it count as empty.
struct Glyph {
  // Refers to pixels held elsewhere: once the scratch image behind it is prepared again, the glyph
  // shows the new content.
  Rows rows;
  int w;
  int h;
  bool Set(int x, int y) const { return x >= 0 && x < w && y >= 0 && y < h && rows[y][x] != 0; }
  // Set pixels of row y over columns [a, b).
  int RowCount(int y, int a, int b) const {
    if (y < 0 || y >= h) return 0;
    int n = 0;
    for (int x = std::max(a, 0); x < std::min(b, w); ++x)
      if (rows[y][x]) ++n;
    return n;
  }
  // Set pixels of column x over rows [a, b).
  int ColumnCount(int x, int a, int b) const {
    if (x < 0 || x >= w) return 0;
    int n = 0;
    for (int y = std::max(a, 0); y < std::min(b, h); ++y)
      if (rows[y][x]) ++n;
    return n;
  }
  // The first row from `from` towards `to` (inclusive, either direction) whose count over
  // [a, b) reaches `need`; -1 when none.
  int FirstRow(int from, int to, int a, int b, int need = 2) const {
    const int step = from <= to ? 1 : -1;
    for (int y = from; step > 0 ? y <= to : y >= to; y += step)
      if (RowCount(y, a, b) >= need) return y;
    return -1;
  }
  // The column counterpart of FirstRow, where a and b are now rows. If to lies before from, the
  // search runs backwards, so (31, 16) scans from the right edge inwards; columns outside the
  // glyph count 0.
  int FirstColumn(int from, int to, int a, int b, int need = 2) const {
    const int step = from <= to ? 1 : -1;
    for (int x = from; step > 0 ? x <= to : x >= to; x += step)
      if (ColumnCount(x, a, b) >= need) return x;
    return -1;
  }
  // The run length of column x from row top: the first y >= top (y < h - 1) at which
  // (x, y) is set and (x, y + 1) is empty gives y - top; -1 when there is none.
  int RunLength(int x, int top) const {
    // Counting starts at top, not at the run's own first pixel, so a gap above it is included: top
    // 4 and a column set from 6 to 9 give 5. A stroke that reaches the last row has no empty pixel
    // below it and gives -1.
    for (int y = std::max(top, 0); y < h - 1; ++y)
      if (Set(x, y) && !Set(x, y + 1)) return y - top;
    return -1;
  }
};

// Run lengths of four columns, missing ones as 0, sorted largest first.
void SortedRuns(const Glyph& g, const int (&columns)[4], int top, int (&runs)[4]) {
  for (int i = 0; i < 4; ++i) runs[i] = std::max(0, g.RunLength(columns[i], top));
  SortIntsDescending(runs, 4);
}

// For each row the index (0 .. 5) of the first set cell from the window's corner, or 6.
int WindowSum(const uint8_t (&window)[7][6], int rows) {
  // The sum grows as the corner is cut away: a square corner gives almost 0, while first set cells
  // at 5, 3, 2, 1, 0, 0, 0 give 11. An empty row adds 6.
  int sum = 0;
  for (int r = 0; r < rows; ++r) {
    int c = 0;
    while (c < 6 && !window[r][c]) ++c;
    sum += c;
  }
  return sum;
}

bool WideCode(int code) { return code == 2 || code == 3 || code == 6 || code == 7; }

void DrawGlyph(int x, int y, const Glyph& g) {
  if (g.w > 0 && g.h > 0) DisplayGrayRows(x, y, g.rows, g.w, g.h, 2.0f);
}

}  // namespace

// --- Votes and the six-or-eight decision --------------------------------------------------

uint8_t VoteCharacterLabelsB(int x, int y, int count, const uint8_t* labels, const float* scores, float cutoff) {
  // Label 0 stands for no reading and gets no vote; labels from 128 up would fall outside the
  // table. Lower scores are better here, so only those below the cutoff count.
  int votes[128] = {};
  for (int i = 0; i < count; ++i)
    if (labels[i] != 0 && labels[i] < 128 && scores[i] < cutoff) ++votes[labels[i]];
  const int most = *std::max_element(votes, votes + 128);
  if (most == 0) return 0;
  if (RecogBDebugLevel() >= 2) {
    int j = 0;
    for (int l = 0; l < 128; ++l)
      if (votes[l] == most) RecogBText(x + 60 * j++, y + 20, 14, "%d(%c)", most, l);
  }
  // Among labels with equally many votes the single lowest score wins: A at 0.3 and 0.2 against B
  // at 0.1 and 0.4, with cutoff 0.5, gives B. The starting value means a score must also be below
  // 1.0.
  int best = -1;
  float best_score = 1.0f;
  for (int i = 0; i < count; ++i)
    if (labels[i] < 128 && labels[i] != 0 && votes[labels[i]] == most && scores[i] < best_score) {
      best = i;
      best_score = scores[i];
    }
  return best >= 0 && best_score < cutoff ? labels[best] : 0;
}

// Returns 1 as soon as one row of the band has its last set pixel left of fraction times the band
// width, else 0. With width 20 and fraction 0.5, a last pixel at 6 means open. work is overwritten
// and must hold the whole band.
float MeasureOpenRightBand(const PixelRect& band, Rows const* levels, Rows work, int level, float fraction,
                           int debug_level, int column) {
  PixelRect r = band;
  if (r.x1 <= r.x0 || r.y1 <= r.y0 || r.x0 < 0 || r.y0 < 0) return 0.0f;
  CopyRectFromImage(levels[level], r, work);
  const int bw = r.x1 - r.x0;
  const int bh = r.y1 - r.y0;
  if (debug_level >= 3) {
    DisplayGrayRows(100 * column, 300, work, bw, bh, 2.0f);
    DisplayRect(100 * column - 1, 299, 100 * column + 2 * bw, 300 + 2 * bh, 3);
  }
  for (int y = 0; y < bh; ++y) {
    // A row without set pixels keeps bw and so does not count as open at the fraction of 0.5 used
    // by DecideSixOrEightB.
    int rightmost = bw;
    for (int x = bw - 1; x >= 0; --x)
      if (work[y][x]) {
        rightmost = x;
        break;
      }
    if (rightmost < fraction * bw) return 1.0f;
  }
  return 0.0f;
}

void DecideSixOrEightB(Rows const* levels, Rows work, int level, uint8_t* label, float* score, const PixelRect& box,
                       int debug_level, int column) {
  const int bw = box.x1 - box.x0;
  const int bh = box.y1 - box.y0;
  // The band skips the left tenth and covers the upper right side, where a 6 is open and an 8
  // closed: a 20 x 40 box at the origin gives x 2 to 20, y 10 to 24.
  const PixelRect band{static_cast<int32_t>(box.x0 + 0.1 * bw), static_cast<int32_t>(box.y0 + 0.25 * bh), box.x1,
                       static_cast<int32_t>(box.y0 + 0.6 * bh)};
  if (debug_level >= 3) RecogBText(100 * column, 280, 14, "%c %4.2f", *label, static_cast<double>(*score));
  // The answer replaces the label in either case, and the score becomes 0.5 plus a tenth of
  // itself, so 0.3 turns into 0.53.
  const float open = MeasureOpenRightBand(band, levels, work, level, 0.5f, debug_level, column);
  *label = open == 1.0f ? '6' : '8';
  *score = *score * 0.1f + 0.5f;
}

// --- Consonant and vowel rules ------------------------------------------------------------

int DecideVowelByScanB(int kind, int n, const uint8_t* layouts, uint8_t requested, int chosen,
                       const uint8_t* readings, const int* widths, const int* heights, Rows const* glyphs) {
  // Returns 0, 1 or 2 for the three vowels named in the debug texts, or -1 when undecided. The
  // first stage compares the ink of the upper and lower halves and can settle the flat vowel; the
  // second looks at where the ink lies in the top and bottom rows.
  const int debug = RecogBDebugLevel();
  if (chosen < 0 || chosen >= n) return -1;
  const uint8_t c = readings[chosen];
  int matching = 0;
  for (int i = 0; i < n; ++i)
    if (readings[i] == c && layouts[i] == requested) ++matching;
  // From four matches on, only the first half of them is used: five give 2, while three are all
  // used.
  const int k = matching / 2 >= 2 ? matching / 2 : matching;
  int marked[32];
  int n_marked = 0;
  for (int i = 0; i < n && n_marked < k && n_marked < 32; ++i)
    if (readings[i] == c && layouts[i] == requested) marked[n_marked++] = i;

  int flat = 0, lower_heavy = 0, upper_heavy = 0;
  double ratio_sum = 0.0;
  for (int m = 0; m < n_marked; ++m) {
    const int i = marked[m];
    const int w = widths[i];
    const int h = heights[i];
    if (w <= 0 || h <= 0) continue;
    // For odd heights both halves take in the middle row, so they have equally many rows and can
    // share one divisor: h = 7 compares rows 0 to 3 with rows 3 to 6.
    const int upper_rows = (h + 1) / 2;
    double upper = 0.0;
    double lower = 0.0;
    for (int y = 0; y < upper_rows; ++y)
      for (int x = 0; x < w; ++x) upper += glyphs[i][y][x];
    for (int y = h / 2; y < h; ++y)
      for (int x = 0; x < w; ++x) lower += glyphs[i][y][x];
    const double divisor = static_cast<double>(w) * upper_rows * 255.0;
    const double u = upper / divisor;
    const double l = lower / divisor;
    const double r = static_cast<double>(h) / w;
    if (r < 0.2) ++flat;
    ratio_sum += r;
    if (u < 0.3 && l > 0.3 && r > 0.34)
      ++lower_heavy;
    else if (u > 0.3 && l < 0.3 && r > 0.35)
      ++upper_heavy;
    if (debug >= 3) {
      DrawGlyph(100 * (i + 1), 500, Glyph{glyphs[i], w, h});
      RecogBText(100 * (i + 1), 480, 14, "%4.2f | %4.2f | %5.2f", u, l, r);
    }
  }
  // With several glyphs the flat votes must lead by at least two; with a single glyph a lead of
  // one is enough.
  const int e = k != 1 ? 1 : 0;
  if (flat > lower_heavy + e && flat > upper_heavy + e) {
    if (debug >= 2) RecogBText(440, 60, 14, "ㅡ by Scan");
    return 0;
  }

  int ol = 0, orr = 0, ul = 0, ur = 0, tall = 0;
  for (int m = 0; m < n_marked; ++m) {
    const int i = marked[m];
    const Glyph g{glyphs[i], widths[i], heights[i]};
    if (g.h < 2 || g.w <= 0) continue;
    ++tall;
    const double w = g.w;
    // Counts a row whose ink begins or ends near the middle, as a lone stem does. For w = 24 the
    // leftmost pixel must lie in 7 to 15 and the rightmost in 9 to 15; a bar across the full width
    // meets neither.
    auto scan_row = [&](int y, int& left_count, int& right_count) {
      int leftmost = -1;
      int rightmost = -1;
      for (int x = 0; x < g.w; ++x)
        if (g.rows[y][x]) {
          if (leftmost < 0) leftmost = x;
          rightmost = x;
        }
      if (leftmost < 0) return;
      if (0.25 * w < leftmost && leftmost < 2.0 * w / 3.0) ++left_count;
      if (w / 3.0 < rightmost && rightmost < 2.0 * w / 3.0) ++right_count;
    };
    scan_row(0, ol, orr);
    scan_row(1, ol, orr);
    scan_row(g.h - 1, ul, ur);
    scan_row(g.h - 2, ul, ur);
  }
  if (tall == 0) return -1;
  const double d = 2.0 * tall;
  const double OL = ol / d, OR = orr / d, UL = ul / d, UR = ur / d;
  const bool o = OL >= 0.5 && OR >= 0.5;
  const bool un = UL >= 0.5 && UR >= 0.5;
  const double mean_ratio = n_marked ? ratio_sum / n_marked : 0.0;
  if (debug >= 2) {
    RecogBText(440, 20, 14, "OL = %4.2f | UL = %4.2f", OL, UL);
    RecogBText(440, 35, 14, "OR = %4.2f | UR = %4.2f", OR, UR);
    RecogBText(440, 50, 14, "wh ratio = %4.2f", mean_ratio);
  }
  int result = -2;  // not decided yet
  if (kind == 12 && ((OR >= 0.5 && !un) || (mean_ratio >= 0.6 && !un))) result = 1;
  // A stem at both top and bottom is ambiguous, so the number of glyphs with a heavy lower or
  // upper half decides. On equal counts result stays -2 and becomes -1 below.
  if (result == -2 && o) {
    if (!un)
      result = 1;
    else if (lower_heavy > upper_heavy)
      result = 1;
    else if (lower_heavy < upper_heavy)
      result = 2;
  } else if (result == -2 && un) {
    result = 2;
  }
  if (result == -2) {
    if (lower_heavy || upper_heavy || o || un)
      result = -1;
    else
      result = mean_ratio <= 0.7 ? 0 : -1;
  }
  if (debug >= 2) {
    if (result == 1) RecogBText(440, 65, 14, "O by Scan");
    if (result == 2) RecogBText(440, 65, 14, "U by Scan");
    if (result == 0) RecogBText(440, 65, 14, "ㅡ by Scan");
  }
  return result;
}

// Measures how far the outline lies inside the outermost columns, averaged over the rows and both
// sides. Straight sides give up to 0.3 and kMieum, curved ones 0.8 or more and kIeung. The result
// stays 0 unless the lower end of the shape and at least one side were found.
uint8_t DecideIeungMieum4B(int kind, int mode, int level, const int* widths, const int* heights, Rows const* glyphs) {
  const Glyph g{glyphs[level], widths[level], heights[level]};
  const int w = g.w;
  const int h = g.h;
  if (w <= 0 || h <= 0) return 0;
  int top = 0;
  if (w > 2) {
    const int first = g.FirstRow(0, h - 1, 2, w);
    top = first >= 0 ? first + 1 : 0;
  }
  int bottom = top + 13;
  bool end = false;
  // The body ends before the first row with fewer than 2 pixels in the inner columns, and at most
  // 17 rows are used. Without such a row, end stays false and the 13-row default serves only the
  // debug output.
  for (int y = top; y < h; ++y)
    if (w - 2 <= 2 || g.RowCount(y, 2, w - 2) < 2) {
      bottom = y - 1;
      end = true;
      break;
    }
  bottom = std::min({bottom, top + 17, h});
  if (!end) bottom = top + 13;
  const int left_found = g.FirstColumn(1, w / 2 - 1, top, bottom);
  const int right_found = g.FirstColumn(w - 1, w / 2, top, bottom);
  const bool sides = left_found >= 0 || right_found >= 0;
  const int left = std::max(left_found, 0);
  const int right = std::max(right_found, 0);
  int sum = 0;
  // Both searches stop at the middle, so a row without ink in one half adds the whole distance to
  // it. Ten rows with a sum of 16 give 16 / 20 = 0.8 and kIeung, but kind 6 scales this to 0.6,
  // undecided.
  for (int y = top; y < bottom; ++y) {
    int x = right;
    while (x >= w / 2 && !g.Set(x, y)) --x;
    sum += right - x;
    x = left;
    while (x < w / 2 && !g.Set(x, y)) ++x;
    sum += x - left;
  }
  double ratio = bottom > top ? static_cast<double>(sum) / (2.0 * (bottom - top)) : 0.0;
  uint8_t result = 0;
  if (end && sides) {
    if (kind == 6) ratio *= 0.75;
    if (ratio <= 0.3)
      result = hangulb::kMieum;
    else if (ratio >= 0.8)
      result = hangulb::kIeung;
  }
  if (RecogBDebugLevel() >= 3) {
    RecogBText(100 * (level + 1), 440, 14, "Decision ㅇㅁ4");
    DisplayGrayRows(100 * (level + 1), 460, g.rows, w, std::min(h, bottom + 2), 2.0f);
    RecogBText(100 * (level + 1), 560, 14, "%4.1f[%d:%d]", ratio, result == hangulb::kIeung, result == hangulb::kMieum);
  }
  (void)mode;
  return result;
}

// Samples three pixels at each end of the first two inked rows, 12 at most. A top bar fills these
// ends and gives 7 or more, kJieut; a short mark above the bar leaves them mostly empty and gives
// 3 or fewer, kChieut.
uint8_t DecideJieutChieutB(int kind, int level, const int* widths, const int* heights, Rows const* glyphs) {
  if (kind != 12) return 0;
  const Glyph g{glyphs[level], widths[level], heights[level]};
  const int w = g.w;
  const int h = g.h;
  if (RecogBDebugLevel() >= 2) RecogBText(100 * (level + 1), 420, 14, "ㅈ or ㅊ");
  int top = 5;
  for (int y = 0; y <= 4; ++y)
    if (g.RowCount(y, 0, w) > 0) {
      top = y;
      break;
    }
  const int found_left = g.FirstColumn(0, w / 2 - 1, top, top + h / 2, 1);
  const int found_right = g.FirstColumn(w - 1, w / 2, top, top + h / 2, 1);
  const int left = found_left >= 0 ? found_left : w / 2;
  const int right = found_right >= 0 ? found_right : w / 2 - 1;
  int total = 0;
  for (int y : {top, top + 1}) total += g.RowCount(y, left, left + 3) + g.RowCount(y, right - 2, right + 1);
  const uint8_t result = total <= 3 ? hangulb::kChieut : total >= 7 ? hangulb::kJieut : 0;
  if (RecogBDebugLevel() >= 3) {
    RecogBText(100 * (level + 1), 440, 14, "Decision ㅈ,ㅊ");
    DrawGlyph(100 * (level + 1), 460, g);
    RecogBText(100 * (level + 1), 560, 14, "%d[ㅊ%d:ㅈ%d]", total, result == hangulb::kChieut,
               result == hangulb::kJieut);
  }
  return result;
}

// The longest run of set pixels in the top quarter of a consonant glyph's rows, over the
// glyph's width (0 for an empty glyph). A ㄷ's or ㄱ's top bar runs from the left stroke
// to the right; a ㄴ's top is its left stem alone.
float TopRunOfConsonantB(Rows glyph, int w, int h) {
  if (w <= 0 || h <= 0) return 0.0f;
  const Glyph g{glyph, w, h};
  int top = -1;
  for (int y = 0; y < h && top < 0; ++y)
    if (g.RowCount(y, 0, w) > 0) top = y;
  if (top < 0) return 0.0f;
  int bottom = top;
  for (int y = h - 1; y > top; --y)
    if (g.RowCount(y, 0, w) > 0) {
      bottom = y;
      break;
    }
  // A quarter of the inked height, not of the image height, and at least one row: ink from row 3
  // to 22 gives 5 rows.
  const int rows = std::max(1, (bottom - top + 1) / 4);
  int best = 0;
  for (int y = top; y < top + rows; ++y) {
    int run = 0;
    for (int x = 0; x < w; ++x) {
      run = g.Set(x, y) ? run + 1 : 0;
      best = std::max(best, run);
    }
  }
  return static_cast<float>(best) / static_cast<float>(w);
}

// The limit grows with the area but stays at 4 or more, so that pinholes do not pass for a closed
// loop: 20 x 30 needs 20 pixels, 8 x 10 needs 4.
bool CounterInConsonantB(Rows glyph, int w, int h) {
  return EnclosedClearPixels(glyph, w, h) >= std::max(4, w * h / 30);
}

uint8_t DecideDigeutMieum55B(int level, const int* widths, const int* heights, Rows const* glyphs) {
  const Glyph g{glyphs[level], widths[level], heights[level]};
  const int w = g.w;
  if (RecogBDebugLevel() >= 2) RecogBText(100 * (level + 1), 420, 14, "D or M");
  const int top = g.FirstRow(0, g.h - 1, w / 2, w);
  if (top < 0) return 0;
  const int right = g.FirstColumn(w - 1, 0, top, top + 10);
  const int left = g.FirstColumn(0, w / 2 - 1, top, top + 10);
  if (right < 0 || left < 0) return 0;
  int runs[4];
  SortedRuns(g, {right, right - 1, right - 2, right - 3}, top, runs);
  // The mean of the two middle values drops the longest and the shortest column, so one broken or
  // stray column cannot decide alone: 9, 7, 5, 0 give 6.
  const int right_len = (runs[1] + runs[2]) / 2;
  SortedRuns(g, {left, left + 1, left + 2, left + 3}, top, runs);
  const int left_len = (runs[1] + runs[2]) / 2;
  const double thr = 5.5;
  uint8_t result = 0;
  if (left_len > thr && right_len > thr)
    result = hangulb::kMieum;
  else if (left_len > thr && right_len < thr)
    result = hangulb::kDigeut;
  if (RecogBDebugLevel() >= 3) {
    DrawGlyph(100 * (level + 1), 460, g);
    RecogBText(100 * (level + 1), 440, 14, "Decision ㄷ,ㅁ(5.5)");
    RecogBText(100 * (level + 1), 560, 14, "%d %d[%3.1f]", left_len, right_len, thr);
  }
  return result;
}

// --- Rules on the instance's scratch -------------------------------------------------------

CShapeRulesB::CShapeRulesB() : m_gray(kScratch, kScratch), m_binary(kScratch, kScratch) {}

// Tells kIeung from kMieum by how much ink is missing at the upper corners. layouts may be null,
// in which case mode and kind alone choose the limits. Kinds 4 and 6 in mode 1 use the outline
// measure of DecideIeungMieum4B instead.
uint8_t CShapeRulesB::DecideIeungMieumB(const uint8_t* layouts, int kind, int mode, int level, const int* widths,
                                        const int* heights, Rows const* glyphs) {
  const int debug = RecogBDebugLevel();
  if (debug >= 2) RecogBText(100 * (level + 1), 420, 14, "O or M");
  if ((kind == 4 || kind == 6) && mode == 1) return DecideIeungMieum4B(kind, mode, level, widths, heights, glyphs);
  const Glyph g{glyphs[level], widths[level], heights[level]};
  const int w = g.w;
  const int h = g.h;
  const int band = std::max(w / 2, 6);
  const int half_h = h / 2;
  const int half_w = w / 2;
  const int top = std::max(g.FirstRow(1, half_h - 1, 0, band), 0);
  const int top_r = std::max(g.FirstRow(1, half_h - 1, w - band, w), 0);
  const int left = std::max(g.FirstColumn(0, half_w - 1, top, half_h), 0);
  const int right = std::max(g.FirstColumn(w - 1, half_w + 1, top, half_h), 0);
  // The right window is read from the edge inwards, so both windows have their corner at cell (0,
  // 0) and WindowSum treats them alike. It is summed before the left window reuses the array.
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 6; ++c) m_window[r][c] = g.Set(right - c, top_r + r) ? 1 : 0;
  const int sum_r = WindowSum(m_window, 7);
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 6; ++c) m_window[r][c] = g.Set(left + c, top + r) ? 1 : 0;
  const int sum_l = WindowSum(m_window, 7);
  const uint8_t label = layouts ? layouts[level] : 0;
  const bool both_tops = mode == 1 || label == hangulb::kLayoutDoubleTop;
  const bool vowel_right = mode == 2 || label == hangulb::kLayoutVowelRight;
  int s = sum_l + (both_tops ? sum_r : 0);
  if (WideCode(kind)) s = static_cast<int>(0.75 * s);
  int t = 0;
  int mieum_at = 0;
  int ieung_at = 0;
  if (kind >= 8 && kind <= 11) {
    if (both_tops) {
      t = s + sum_r, mieum_at = 12, ieung_at = 18;
    } else if (vowel_right) {
      t = s, mieum_at = 4, ieung_at = 8;
    } else {
      t = s + sum_r, mieum_at = 12, ieung_at = 18;
    }
  } else {
    // With kind 1, mode 0 and neither special layout, corner sums of 6 and 8 give t = 7 and
    // kIeung, 4 and 5 give 4 and kMieum, and only t = 6 stays undecided.
    t = (s + sum_r) / 2;
    if (both_tops) {
      mieum_at = 5, ieung_at = 11;
    } else if (vowel_right) {
      mieum_at = 4, ieung_at = 8;
    } else {
      mieum_at = 5, ieung_at = 7;
    }
  }
  const uint8_t result = t <= mieum_at ? hangulb::kMieum : t >= ieung_at ? hangulb::kIeung : 0;
  if (debug >= 3) {
    RecogBText(100 * (level + 1), 440, 14, mode == 1 ? "Decision ㅇ,ㅁ (ㅜ)" : "Decision ㅇ,ㅁ");
    DrawGlyph(100 * (level + 1), 460, g);
    RecogBText(100 * (level + 1), 560, 14, "%d[%d:%d]", t, result == hangulb::kIeung, result == hangulb::kMieum);
  }
  return result;
}

// Compares the upper and lower left corners: square ones give a small sum and kMeo, round ones a
// large sum and kEo, with 14 to 18 undecided. Sums of 8 and 7 make 15, undecided, but a wide code
// scales this to 11 and kMeo.
uint8_t CShapeRulesB::DecideEoMeoB(int kind, int level, const int* widths, const int* heights, Rows const* glyphs) {
  const Glyph g{glyphs[level], widths[level], heights[level]};
  const int w = g.w;
  const int h = g.h;
  // The left edge is first sought away from the top and bottom 5 rows, which needs a height above
  // 10. It then guides the search for the corner rows, and is measured again at each corner.
  const int left0 = h > 10 ? g.FirstColumn(0, w / 2 - 1, 5, h - 5) : -1;
  if (left0 < 0) return 0;
  const int top = g.FirstRow(2, h - 1, left0, left0 + 10);
  const int bottom = g.FirstRow(h - 5, 0, left0, left0 + 10);
  if (top < 0 || bottom < 0) return 0;
  const int left_t = std::max(g.FirstColumn(0, w / 2 - 1, top, top + 10), 0);
  const int left_b = std::max(g.FirstColumn(0, w / 2 - 1, bottom - 10, bottom), 0);
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 6; ++c) m_window[r][c] = g.Set(left_t + c, top + r) ? 1 : 0;
  const int sum_t = WindowSum(m_window, 6);
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 6; ++c) m_window[r][c] = g.Set(left_b + c, bottom - r) ? 1 : 0;
  const int sum_b = WindowSum(m_window, 6);
  int s = sum_t + sum_b;
  if (WideCode(kind)) s = static_cast<int>(0.75 * s);
  const uint8_t result = s < 14 ? hangulb::kMeo : s > 18 ? hangulb::kEo : 0;
  if (RecogBDebugLevel() >= 3) {
    RecogBText(100 * (level + 1), 440, 14, "Decision 어머");
    DrawGlyph(100 * (level + 1), 460, g);
    RecogBText(100 * (level + 1), 560, 14, "%d,%d[%d:%d]", sum_t, sum_b, result == hangulb::kEo,
               result == hangulb::kMeo);
  }
  return result;
}

// Fills m_binary for the rules that read stored glyphs. Two columns on each side and the top two
// rows are cleared after thresholding, so that ink at the border is not taken for the edge of a
// stroke; the bottom rows stay.
void CShapeRulesB::PrepareGlyph(Rows glyph, int w, int h, int threshold) {
  CopyImageRows(w, h, glyph, m_gray.rows());
  ThresholdImage(w, h, m_gray.rows(), m_binary.rows(), threshold);
  Rows b = m_binary.rows();
  for (int y = 0; y < h; ++y)
    for (int x : {0, 1, w - 2, w - 1})
      if (x >= 0 && x < w) b[y][x] = 0;
  for (int y = 0; y < std::min(h, 2); ++y) std::memset(b[y], 0, static_cast<size_t>(w));
}

uint8_t CShapeRulesB::DecideBoMoB(int level, const FieldRecord& record) {
  const int w = std::clamp(record.width, 0, kScratch);
  const int h = std::clamp(record.height, 0, kScratch);
  int64_t n = 0;
  int64_t sum = 0;
  int64_t all = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      all += record.gray[y][x];
      if (record.second[y][x]) {
        ++n;
        sum += record.gray[y][x];
      }
    }
  // Also catches an empty image, so neither division below can have a zero divisor.
  if (n == 0) return 0;
  const int m = static_cast<int>(all / (static_cast<int64_t>(w) * h));
  // The threshold is the mean gray of the marked pixels, lowered by 0.16% for each step the whole
  // image's mean lies below 250. A marked mean of 150 with an image mean of 200 gives about 138.
  const int thr = static_cast<int>(sum * (1.0 - 0.0016 * (250 - m)) / n);
  CopyImageRows(w, h, record.gray, m_gray.rows());
  ThresholdImage(w, h, m_gray.rows(), m_binary.rows(), thr);
  const Glyph g{m_binary.rows(), w, h};
  const int top = std::max(g.FirstRow(0, h - 1, w / 2, w), 0);
  // Counts the seven middle columns of the two rows under the top, 14 pixels at most. A top bar
  // fills them and gives 8 or more, kMo; a gap between two stems gives 6 or fewer, kBo; 7 is
  // undecided.
  int c7 = 0;
  for (int y : {top + 1, top + 2}) c7 += g.RowCount(y, w / 2 - 3, w / 2 + 4);
  if (WideCode(record.subKind)) c7 = static_cast<int>(0.75 * c7);
  const uint8_t result = c7 <= 6 ? hangulb::kBo : c7 >= 8 ? hangulb::kMo : 0;
  if (RecogBDebugLevel() >= 3) {
    DisplayFillRect(100 * (level + 1), 600, 100 * (level + 1) + 100, 720, 0);
    RecogBText(100 * (level + 1), 600, 14, "Decision 보모");
    DisplayGrayRows(100 * (level + 1), 620, m_binary.rows(), w, h / 2, 2.0f);
    RecogBText(100 * (level + 1), 700, 14, "%d[%d:%d]", c7, result == hangulb::kBo, result == hangulb::kMo);
  }
  return result;
}

// Sums the missing ink at both upper corners of a stored glyph of up to 64 x 96. Below 14 the
// corners are square, kMo; above 18 they are round, kO.
uint8_t CShapeRulesB::DecideOMoB(Rows const* store64, int level, const FieldRecord& record) {
  const int w = std::clamp(record.width, 0, 64);
  const int h = std::clamp(record.height, 0, 96);
  if (w <= 0 || h <= 0) return 0;
  PrepareGlyph(store64[level], w, h, 50);
  const Glyph g{m_binary.rows(), w, h};
  const int top = g.FirstRow(0, h - 1, 0, w / 2);
  const int top_r = std::max(g.FirstRow(0, h - 1, w / 2, w), 0);
  const int left = top >= 0 ? g.FirstColumn(0, w / 2 - 1, top, std::min(top + 13, h)) : -1;
  const int right = std::max(g.FirstColumn(w - 1, w / 2 + 1, top_r, std::min(top_r + 13, h)), 0);
  if (top < 0 || left < 0) return 0;
  auto clamped = [&](int x, int y) { return g.Set(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1)); };
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 6; ++c) m_window[r][c] = clamped(left + c, top + r) ? 1 : 0;
  const int sum_l = WindowSum(m_window, 6);
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 6; ++c) m_window[r][c] = clamped(right - c, top_r + r) ? 1 : 0;
  const int sum_r = WindowSum(m_window, 6);
  int s = sum_l + sum_r;
  if (WideCode(record.subKind)) s = static_cast<int>(0.75 * s);
  const uint8_t result = s < 14 ? hangulb::kMo : s > 18 ? hangulb::kO : 0;
  if (RecogBDebugLevel() >= 3) {
    RecogBText(100 * (level + 1), 600, 14, "Decision 오모");
    DrawGlyph(100 * (level + 1), 620, g);
    RecogBText(100 * (level + 1), 720, 14, "%d,%d[%d:%d]", sum_l, sum_r, result == hangulb::kO,
               result == hangulb::kMo);
  }
  return result;
}

// Reads the profile of the top edge from the empty space above the ink in each column. A flat top
// means kMu, deeper sides mean a round top and kU, and a deeper centre means an open top and kBu.
// Equal depths, or a mean between 0.1 and 0.5, give 0.
uint8_t CShapeRulesB::DecideBuMuU4B(Rows const* store32, int level, const FieldRecord& record) {
  constexpr int w = 32;
  constexpr int h = 48;
  PrepareGlyph(store32[level], w, h, 70);
  const Glyph g{m_binary.rows(), w, h};
  int top = -1;
  for (int y = 0; y < h; ++y)
    if (g.RowCount(y, 2, 14) + g.RowCount(y, 18, 30) >= 2) {
      top = y;
      break;
    }
  if (top < 0) return 0;
  const int band_end = top + 10;
  const int left_found = g.FirstColumn(1, 15, top, band_end);
  const int right_found = g.FirstColumn(31, 16, top, band_end);
  const int left = left_found >= 0 ? left_found + 1 : 0;
  const int right = right_found >= 0 ? right_found - 1 : 0;
  if (left_found < 0 && right_found < 0) return 0;
  // Adds the row offsets instead of counting rows, so deep gaps weigh more: a gap of 1 row gives
  // 0, one of 3 rows gives 0 + 1 + 2 = 3, and a column empty over all 10 rows gives 45.
  auto depth = [&](int x) {
    int d = 0;
    for (int y = top; y < band_end; ++y) {
      if (g.Set(x, y)) break;
      d += y - top;
    }
    return d;
  };
  int total = 0;
  for (int x = left; x < right; ++x) total += depth(x);
  double ratio = right > left ? static_cast<double>(total) / (right - left) : 0.0;
  if (record.subKind == 6) ratio *= 0.75;
  uint8_t result = 0;
  int side = 0;
  int centre = 0;
  if (ratio <= 0.1) {
    result = hangulb::kMu;
  } else if (ratio >= 0.5) {
    // Four columns from the sides stand against four from the centre, so the sums can be compared
    // directly.
    side = depth(left + 1) + depth(left + 2) + depth(right - 3) + depth(right - 2);
    const int mid = (left + right) / 2;
    for (int x = mid - 2; x <= mid + 1; ++x) centre += depth(x);
    result = side > centre ? hangulb::kU : side < centre ? hangulb::kBu : 0;
  }
  if (RecogBDebugLevel() >= 3) {
    RecogBText(100 * (level + 1), 600, 14, "Decision 부무우4");
    DisplayGrayRows(100 * (level + 1), 620, m_binary.rows(), w, std::min(h, top + 12), 2.0f);
    RecogBText(100 * (level + 1), 720, 14, "%4.1f:%d:%d[%d:%d:%d]", ratio, side, centre, result == hangulb::kBu,
               result == hangulb::kMu, result == hangulb::kU);
  }
  return result;
}

// Kinds 4 and 6 use the outline measure; the rest compare the upper corners, with 12 to 21
// undecided. Since 6 has already left, the 0.75 scaling applies to 2, 3 and 7.
uint8_t CShapeRulesB::DecideUMuB(Rows const* store32, int level, const FieldRecord& record) {
  if (record.subKind == 4 || record.subKind == 6) return DecideUMu2B(store32, level, record);
  constexpr int w = 32;
  constexpr int h = 48;
  PrepareGlyph(store32[level], w, h, 64);
  const Glyph g{m_binary.rows(), w, h};
  const int top_l = g.FirstRow(0, h - 1, 0, 16);
  const int top_r = std::max(g.FirstRow(0, h - 1, 16, 32), 0);
  const int left = top_l >= 0 ? g.FirstColumn(0, 15, top_l, std::min(top_l + 10, h)) : -1;
  const int right = std::max(g.FirstColumn(31, 17, top_r, std::min(top_r + 10, h)), 0);
  if (top_l < 0 || left < 0) return 0;
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 6; ++c) m_window[r][c] = g.Set(left + c, top_l + r) ? 1 : 0;
  const int sum_l = WindowSum(m_window, 6);
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 6; ++c) m_window[r][c] = g.Set(right - c, top_r + r) ? 1 : 0;
  const int sum_r = WindowSum(m_window, 6);
  int s = sum_l + sum_r;
  if (WideCode(record.subKind)) s = static_cast<int>(0.75 * s);
  const uint8_t result = s <= 11 ? hangulb::kMu : s >= 22 ? hangulb::kU : 0;
  if (RecogBDebugLevel() >= 3) {
    RecogBText(100 * (level + 1), 600, 14, "Decision 우무");
    DrawGlyph(100 * (level + 1), 620, g);
    RecogBText(100 * (level + 1), 720, 14, "%d,%d[%d:%d]", sum_l, sum_r, result == hangulb::kU,
               result == hangulb::kMu);
  }
  return result;
}

// The same outline measure as DecideIeungMieum4B, on a fixed 32 x 48 glyph with its middle at
// column 16 and at most 15 rows. kU needs a mean of 1.2: 12 rows with a sum of 30 give 1.25, but
// kind 6 scales that to about 0.94, undecided.
uint8_t CShapeRulesB::DecideUMu2B(Rows const* store32, int level, const FieldRecord& record) {
  constexpr int w = 32;
  constexpr int h = 48;
  PrepareGlyph(store32[level], w, h, 70);
  const Glyph g{m_binary.rows(), w, h};
  const int first = g.FirstRow(0, h - 1, 2, 32);
  const int top = first >= 0 ? first + 1 : 0;
  int bottom = top + 13;
  bool end = false;
  for (int y = top; y < h; ++y)
    if (g.RowCount(y, 2, 26) < 2) {
      bottom = y - 1;
      end = true;
      break;
    }
  bottom = std::min({bottom, top + 15, h});
  if (!end) bottom = top + 13;
  const int left_found = g.FirstColumn(1, 15, top, bottom);
  const int right_found = g.FirstColumn(31, 16, top, bottom);
  const bool sides = left_found >= 0 || right_found >= 0;
  const int left = std::max(left_found, 0);
  const int right = std::max(right_found, 0);
  int sum = 0;
  for (int y = top; y < bottom; ++y) {
    int x = right;
    while (x >= 16 && !g.Set(x, y)) --x;
    sum += right - x;
    x = left;
    while (x < 16 && !g.Set(x, y)) ++x;
    sum += x - left;
  }
  double ratio = bottom > top ? static_cast<double>(sum) / (2.0 * (bottom - top)) : 0.0;
  uint8_t result = 0;
  if (end && sides) {
    if (record.subKind == 6) ratio *= 0.75;
    result = ratio <= 0.3 ? hangulb::kMu : ratio >= 1.2 ? hangulb::kU : 0;
  }
  if (RecogBDebugLevel() >= 3) {
    RecogBText(100 * (level + 1), 600, 14, "Decision 우무");
    DisplayGrayRows(100 * (level + 1), 620, m_binary.rows(), w, std::min(h, bottom + 2), 2.0f);
    RecogBText(100 * (level + 1), 720, 14, "%4.1f[%d:%d]", ratio, result == hangulb::kU, result == hangulb::kMu);
  }
  return result;
}

// Measures only the right side, where kMo has a straight stroke and kDo is open. The mean inset
// over 13 rows gives kMo up to 1.0 and kDo from 3.5. A sum of 52 gives 4.0 and kDo, but kind 6
// scales it to 3.0, undecided.
uint8_t CShapeRulesB::DecideDoMoB(Rows const* store32, int level, const FieldRecord& record) {
  constexpr int w = 32;
  constexpr int h = 48;
  PrepareGlyph(store32[level], w, h, 60);
  const Glyph g{m_binary.rows(), w, h};
  const int first = g.FirstRow(0, h - 1, 2, 32);
  if (first < 0) return 0;
  const int top = first + 1;
  const int right = g.FirstColumn(31, 16, top, top + 13);
  if (right < 0) return 0;
  int sum = 0;
  for (int y = top; y < top + 13; ++y) {
    int x = right;
    while (x >= 16 && !g.Set(x, y)) --x;
    sum += right - x;
  }
  double ratio = sum / 13.0;
  if (record.subKind == 6) ratio *= 0.75;
  const uint8_t result = ratio <= 1.0 ? hangulb::kMo : ratio >= 3.5 ? hangulb::kDo : 0;
  if (RecogBDebugLevel() >= 3) {
    RecogBText(100 * (level + 1), 600, 14, "Decision 도모");
    DisplayGrayRows(100 * (level + 1), 620, m_binary.rows(), w, std::min(h, top + 15), 2.0f);
    RecogBText(100 * (level + 1), 720, 14, "%4.1f[%d:%d]", ratio, result == hangulb::kDo, result == hangulb::kMo);
  }
  return result;
}

// Uses the stroke lengths of the consonant picture to single out kRo, which has a short left and a
// long right stroke. A long left stroke leaves kDo and kMo, and DecideDoMoB settles that on the
// stored glyph of the same level, not on the consonant.
uint8_t CShapeRulesB::DecideDoRoMo55B(Rows const* store32, int level, const FieldRecord& record, Rows consonant) {
  const Glyph g{consonant, std::clamp(record.width, 0, kScratch), std::clamp(record.height, 0, kScratch)};
  const int w = g.w;
  const int top = g.FirstRow(0, g.h - 1, w / 2, w);
  if (top < 0) return 0;
  const int right = g.FirstColumn(w - 1, 0, top, top + 10);
  const int left = g.FirstColumn(0, w / 2 - 1, top, top + 10);
  if (right < 0 || left < 0) return 0;
  int runs[4];
  SortedRuns(g, {right, right - 1, right - 2, right - 3}, top, runs);
  // Takes the two longest of the four columns, not the middle two as DecideDigeutMieum55B does, so
  // a column cut short by a break does not lower the result.
  const int right_len = (runs[0] + runs[1]) / 2;
  SortedRuns(g, {left, left + 1, left + 2, left + 3}, top, runs);
  const int left_len = (runs[0] + runs[1]) / 2;
  const double thr = WideCode(record.subKind) ? 9.615385 : 7.5;
  if (RecogBDebugLevel() >= 3) {
    DrawGlyph(100 * (level + 1), 620, g);
    RecogBText(100 * (level + 1), 600, 14, "Decision 도로모(5.5)");
    RecogBText(100 * (level + 1), 720, 14, "%d %d[%3.1f]", left_len, right_len, thr);
  }
  if (left_len > thr && right_len != thr) return DecideDoMoB(store32, level, record);
  if (left_len < thr && right_len > thr) return hangulb::kRo;
  return 0;
}

}  // namespace plate
