// Recogniser A's Hangul disambiguation rules: plain geometry on small bilevel glyphs
// (first set pixels along rows and columns, counts in small windows, run lengths and the
// corner distance of small patches) that tells apart the shapes the classifiers
// confuse. Every rule answers 0 when the glyph lacks the ink it measures.
#include <algorithm>
#include <cstring>

#include "plate/plate_recog_a.h"
#include "plate/recog_a_debug.h"

namespace plate {

namespace {

// A glyph: W x H bilevel pixels (nonzero = set); pixels outside are clear.
struct Glyph {
  int W = 0;
  int H = 0;
  Rows rows = nullptr;
  bool Set(int x, int y) const { return x >= 0 && y >= 0 && x < W && y < H && rows[y][x] != 0; }
  int RowCount(int y, int x0, int x1) const {
    int c = 0;
    for (int x = x0; x < x1; ++x) c += Set(x, y) ? 1 : 0;
    return c;
  }
  int ColumnCount(int x, int y0, int y1) const {
    int c = 0;
    for (int y = y0; y < y1; ++y) c += Set(x, y) ? 1 : 0;
    return c;
  }
  // The first row in [a, b) with more than `more` set pixels among columns [x0, x1);
  // -1 when none.
  int FirstRow(int a, int b, int x0, int x1, int more) const {
    for (int y = a; y < b; ++y)
      if (RowCount(y, x0, x1) > more) return y;
    return -1;
  }
  // The first column in [a, b) with more than `more` set pixels among rows [y0, y1).
  int FirstColumn(int a, int b, int y0, int y1, int more) const {
    for (int x = a; x < b; ++x)
      if (ColumnCount(x, y0, y1) > more) return x;
    return -1;
  }
  // The first column from `from` down to `to` (both included) with more than `more`.
  int FirstColumnFromRight(int from, int to, int y0, int y1, int more) const {
    for (int x = from; x >= to; --x)
      if (ColumnCount(x, y0, y1) > more) return x;
    return -1;
  }
  // Sum over n rows from `top` of the index of the first set pixel from column `left`
  // rightwards (n when the row has none).
  int CornerDistance(int top, int left, int n) const {
    int d = 0;
    for (int r = 0; r < n; ++r) {
      int k = 0;
      while (k < n && !Set(left + k, top + r)) ++k;
      d += k;
    }
    return d;
  }
  // The same for the patch mirrored from column `right` leftwards.
  int MirroredCornerDistance(int top, int right, int n) const {
    int d = 0;
    for (int r = 0; r < n; ++r) {
      int k = 0;
      while (k < n && !Set(right - k, top + r)) ++k;
      d += k;
    }
    return d;
  }
  // The same for the patch whose rows run upwards from `bottom`.
  int UpwardCornerDistance(int bottom, int left, int n) const {
    int d = 0;
    for (int r = 0; r < n; ++r) {
      int k = 0;
      while (k < n && !Set(left + k, bottom - r)) ++k;
      d += k;
    }
    return d;
  }
  // The length of the first vertical run of column x from row `top`: the first row y with
  // a set pixel and a clear one below it, minus top; 0 when there is none.
  int RunLength(int x, int top) const {
    for (int y = top; y < H; ++y)
      if (Set(x, y) && !Set(x, y + 1)) return y - top;
    return 0;
  }
};

Glyph GlyphOf(int i, const int* widths, const int* heights, Rows const* rows) {
  Glyph g;
  if (i < 0 || !rows || !rows[i]) return g;
  g.W = std::clamp(widths[i], 0, 100);
  g.H = std::clamp(heights[i], 0, 100);
  g.rows = rows[i];
  return g;
}

bool ScaledKind(int kind) { return kind == 2 || kind == 3 || kind == 6 || kind == 7; }

// Whether the vertical scan saw a tick on one side: columns whose ink begins in the
// tick's window and columns whose ink ends in it. Tops alone are a stroke running on to
// the glyph's foot (a slanted stem, a consonant's corner), bottoms alone one running up
// from its head: neither is the short bar of ㅏ or ㅓ (a 더 whose right columns showed
// tops only was read 나).
bool TickTopAndBottomSeen(float tops, float bottoms) { return tops > 0.0f && bottoms > 0.0f; }

// The 32 x 48 grey copy of a level thresholded at t (with the 3 x 3 clean-up).
struct BinaryCopy {
  uint8_t grey[48][32];
  uint8_t pixels[48][32];
  uint8_t* grey_rows[48];
  uint8_t* rows[48];
  Glyph glyph;
  BinaryCopy(const uint8_t (*copy)[32], int t, bool clear_border) {
    for (int y = 0; y < 48; ++y) {
      std::memcpy(grey[y], copy[y], 32);
      grey_rows[y] = grey[y];
      rows[y] = pixels[y];
    }
    ThresholdImage(32, 48, grey_rows, rows, t);
    if (clear_border) {
      for (int y = 0; y < 48; ++y) pixels[y][0] = pixels[y][1] = pixels[y][30] = pixels[y][31] = 0;
      std::memset(pixels[0], 0, 32);
      std::memset(pixels[1], 0, 32);
    }
    glyph.W = 32;
    glyph.H = 48;
    glyph.rows = rows;
  }
};

// The side-gap average of the ㅇ/ㅁ and 우/무 rules: for every body row, the distance from
// the right post to the row's last ink right of the middle and from the row's first ink
// left of the middle to the left post, over twice the body height.
float SideGapAverage(const Glyph& g, int top, int bottom, int left, int right, int middle) {
  if (bottom - top <= 0) return -1.0f;
  int sum = 0;
  for (int y = top; y < bottom; ++y) {
    int rx = middle;
    for (int x = g.W - 1; x >= middle; --x)
      if (g.Set(x, y)) {
        rx = x;
        break;
      }
    int lx = middle;
    for (int x = 0; x <= middle; ++x)
      if (g.Set(x, y)) {
        lx = x;
        break;
      }
    sum += (right - rx) + (lx - left);
  }
  return static_cast<float>(sum) / static_cast<float>(2 * (bottom - top));
}

void RuleText(int i, const char* name, const char* format, int a, int b, int c) {
  if (RecogADebugLevel() < 3) return;
  DebugTextF(100 * i + 50, 460, "%s", name);
  DebugTextF(100 * i + 50, 480, format, a, b, c);
}

}  // namespace

// --- Vowel scans --------------------------------------------------------------------------------

int CPlateRecogA::ScanHorizontalVowel(int kind, int count, const char* classes, char code, int index,
                                      const uint8_t* labels, const int* widths, const int* heights,
                                      Rows const* rows, bool* other_stem) const {
  const bool debug = RecogADebugLevel() >= 2;
  if (other_stem) *other_stem = false;
  count = std::min(count, kLetterSlots);
  int selected[kLetterSlots];
  int k = 0;
  for (int i = 0; i < count; ++i)
    if (labels[i] == labels[index] && classes[i] == code) selected[k++] = i;
  const int n = (k / 2 < 2) ? k : k / 2;
  int flat = 0, lower_heavy = 0, upper_heavy = 0;
  float ratio_sum = 0.0f;
  for (int s = 0; s < n; ++s) {
    const Glyph g = GlyphOf(selected[s], widths, heights, rows);
    if (g.W < 1 || g.H < 1) continue;
    const int half_up = (g.H + 1) / 2;
    int64_t upper = 0, lower = 0;
    for (int y = 0; y < g.H; ++y)
      for (int x = 0; x < g.W; ++x) {
        const int v = g.rows[y][x];
        if (y < half_up) upper += v;
        if (y >= g.H / 2) lower += v;
      }
    const float norm = static_cast<float>(g.W) * static_cast<float>(half_up) * 255.0f;
    const float U = static_cast<float>(upper) / norm;
    const float L = static_cast<float>(lower) / norm;
    const float r = static_cast<float>(g.H) / static_cast<float>(g.W);
    if (r < 0.2f) ++flat;
    ratio_sum += r;
    if (U < 0.3f && L > 0.3f && r > 0.34f)
      ++lower_heavy;
    else if (U > 0.3f && L < 0.3f && r > 0.35f)
      ++upper_heavy;
    if (debug) DebugTextF(1100, 300 + 15 * s, "%4.2f | %4.2f | %5.2f", static_cast<double>(U), static_cast<double>(L), static_cast<double>(r));
  }
  const int d = n == 1 ? 0 : 1;
  const bool flat_bar = lower_heavy + d < flat && upper_heavy + d < flat;
  int m = 0;
  float ol = 0, orr = 0, ul = 0, ur = 0;
  for (int s = 0; s < n; ++s) {
    const Glyph g = GlyphOf(selected[s], widths, heights, rows);
    if (g.H <= 1 || g.W < 1) continue;
    ++m;
    auto scan = [&](int y, float* left_count, float* right_count) {
      int lx = g.W;
      for (int x = 0; x < g.W; ++x)
        if (g.Set(x, y)) {
          lx = x;
          break;
        }
      int rx = -1;
      for (int x = g.W - 1; x >= 0; --x)
        if (g.Set(x, y)) {
          rx = x;
          break;
        }
      if (lx > 0.25f * g.W && lx < 2.0f * g.W / 3.0f) *left_count += 1.0f;
      if (rx > g.W / 3.0f && rx < 2.0f * g.W / 3.0f) *right_count += 1.0f;
    };
    for (int y = 0; y < 2 && y < g.H; ++y) scan(y, &ol, &orr);
    for (int y = g.H - 1; y >= g.H - 4 && y >= 1; --y) scan(y, &ul, &ur);
  }
  if (m > 0) {
    ol /= 2.0f * m;
    orr /= 2.0f * m;
    ul /= 2.0f * m;
    ur /= 2.0f * m;
  }
  const bool O = ol >= 0.5f && orr >= 0.5f;
  const bool Un = ul >= 0.5f && ur >= 0.5f;
  // Where the top rows and the bottom ones both begin and end inside the glyph, as a
  // stem's edges do, the scan saw both vowels' stems and the heavier half decides: thin
  // evidence. So is a bar alone (ㅡ, which the caller may take for ㅗ whose stem merged
  // with the consonant) where half the bottom rows on one side begin or end inside the
  // glyph: ㅗ's bar would run there from edge to edge, a ㅜ's stem does not (the bottom
  // scan counts four rows a level, halved: 1.0 is half of them).
  auto answer = [&](int v) {
    if (other_stem) *other_stem = (v == 1 || v == 2) ? O && Un : v == 0 && (ul >= 1.0f || ur >= 1.0f);
    return v;
  };
  // Most parts flat (a bar with little over or under it) are read ㅡ as well, and the
  // same bottom rows tell whether a ㅜ's stem stood under the bar (a 우 whose part held
  // the bar and the stem's top, read 오).
  if (flat_bar) return answer(0);
  const float mean_ratio = n > 0 ? ratio_sum / static_cast<float>(n) : 0.0f;
  if (debug) {
    DebugTextF(1100, 380, "OL = %4.2f | UL = %4.2f", static_cast<double>(ol), static_cast<double>(ul));
    DebugTextF(1100, 395, "OR = %4.2f | UR = %4.2f", static_cast<double>(orr), static_cast<double>(ur));
    DebugTextF(1100, 410, "wh ratio = %4.2f", static_cast<double>(mean_ratio));
  }
  if (kind == 22 && !Un && (orr >= 0.5f || mean_ratio >= 0.6f)) return answer(1);
  if ((O && !Un) || (O && upper_heavy < lower_heavy)) {
    if (debug) DebugTextF(1100, 430, "O by Scan");
    return answer(1);
  }
  if (O && lower_heavy < upper_heavy) return answer(2);
  if (Un && !O) {
    if (debug) DebugTextF(1100, 430, "U by Scan");
    return answer(2);
  }
  if (!O && !Un && lower_heavy == 0 && upper_heavy == 0) {
    if (debug) DebugTextF(1100, 430, "ㅡ by Scan");
    if (mean_ratio <= 0.7f) return answer(0);
  }
  return -1;
}

int CPlateRecogA::ScanVerticalVowel(int kind, uint8_t code, const uint8_t* labels, const int* widths,
                                    const int* heights, Rows const* rows, float* margin, bool* right_tick) const {
  if (margin) *margin = 0.0f;
  if (right_tick) *right_tick = false;
  float lu = 0, ld = 0, ru = 0, rd = 0;
  int n = 0;
  for (int i = 0; i < kLetterLevels; ++i) {
    if (labels[i] != code || m_layoutClasses[i] != 'v') continue;
    const Glyph g = GlyphOf(i, widths, heights, rows);
    if (g.W <= 1 || g.H < 1) continue;
    ++n;
    const float H = static_cast<float>(g.H);
    auto top_of = [&](int x) {
      for (int y = 0; y < g.H; ++y)
        if (g.Set(x, y)) return y;
      return g.H;
    };
    auto bottom_of = [&](int x) {
      for (int y = g.H - 1; y >= 0; --y)
        if (g.Set(x, y)) return y;
      return -1;
    };
    // The tick of ㅏ or ㅓ stands at the consonant's middle: with a small consonant beside
    // a long stem (a 마) that is in the stem's top fifth, so the window starts at 0.12.
    for (int x : {0, 1}) {
      const int t = top_of(x);
      const int b = bottom_of(x);
      if (t > 0.12f * H && t < 2.0f * H / 3.0f) lu += 1;
      if (b > 0.17f * H && b < 0.75f * H) ld += 1;
    }
    for (int x : {g.W - 1, g.W - 2}) {
      const int t = top_of(x);
      const int b = bottom_of(x);
      if (t > 0.12f * H && t < 2.0f * H / 3.0f) ru += 1;
      if (b > 0.17f * H && b < 2.0f * H / 3.0f) rd += 1;
    }
  }
  if (n == 0) return -1;
  lu /= 2.0f * n;
  ld /= 2.0f * n;
  ru /= 2.0f * n;
  rd /= 2.0f * n;
  const bool left = (lu >= 0.25f && ld >= 0.5f) || (lu >= 0.22f && ld >= 0.7f) || (lu >= 0.62f && ld >= 0.12f) ||
                    (lu >= 0.6f && ld >= 0.3f);
  const bool right = (kind == 4 || kind == 6)
                         ? (rd + ru >= 0.5f || (ru >= 0.9f && rd >= 0.35f))
                         : ((ru >= 0.25f && rd >= 0.5f) || (ru >= 0.9f && rd >= 0.35f) || (ru >= 0.2f && rd >= 0.7f));
  if (RecogADebugLevel() >= 2) {
    DebugTextF(900, 380, "LU = %4.2f | RU = %4.2f", static_cast<double>(lu), static_cast<double>(ru));
    DebugTextF(900, 395, "LD = %4.2f | RD = %4.2f", static_cast<double>(ld), static_cast<double>(rd));
    DebugTextF(900, 410, "%s", left && !right ? "ㅓ by Scan" : (right && !left ? "ㅏ by Scan" : "Unknown"));
  }
  // The margin: the chosen side's ticks against the other side's. A stem whose tick only
  // one column of one level shows (a ㅓ read ㅏ on kinds 4 and 6, whose right side needs
  // no more) leaves it under kThinVowelMargin.
  if (right_tick) *right_tick = TickTopAndBottomSeen(ru, rd);
  const float left_sum = lu + ld, right_sum = ru + rd;
  auto chosen = [&](int v) {
    if (margin) *margin = v == 1 ? left_sum - right_sum : right_sum - left_sum;
    if (margin && !TickTopAndBottomSeen(v == 1 ? lu : ru, v == 1 ? ld : rd)) *margin = 0.0f;
    return v;
  };
  if (left && !right) return chosen(1);
  if (right && !left) return chosen(0);
  if (left && right) {
    if (right_sum < left_sum) return chosen(1);
    if (left_sum < right_sum) return chosen(0);
  }
  return -1;
}

int CPlateRecogA::ScanDoubleStrokeVowel(uint8_t code, const uint8_t* labels, const int* widths, const int* heights,
                                        Rows const* rows) const {
  int counted = 0;
  for (int i = 0; i < kLetterLevels; ++i) {
    if (labels[i] != code || m_layoutClasses[i] != 'v') continue;
    const Glyph g = GlyphOf(i, widths, heights, rows);
    if (g.W <= 1) continue;
    int double_rows = 0;
    for (int y = 0; y < g.H; ++y) {
      int state = 0;  // 0 before ink, 1 in the first stroke, 2 in the gap, 3 in a second stroke
      for (int x = 0; x <= g.W - 2; ++x) {
        const bool ink = g.Set(x, y);
        if (state == 0 && ink) state = 1;
        else if (state == 1 && !ink) state = 2;
        else if (state == 2 && ink) state = 3;
      }
      if (state == 3) ++double_rows;
    }
    if (RecogADebugLevel() >= 2) {
      DisplayGrayRows(950, 20 + 40 * i, g.rows, g.W, g.H, 1.0f);
      DebugTextF(1000, 20 + 40 * i, "%d", double_rows);
    }
    if (double_rows > 10) ++counted;
  }
  // One level alone that sees a second stroke does not settle ㅐ, nor does it leave ㅏ
  // sure: a 배 whose second stroke only one level kept was read 바.
  return counted > 1 ? 2 : (counted == 1 ? 1 : 0);
}

// --- Consonant rules -------------------------------------------------------------------------

uint8_t CPlateRecogA::DecideIeungMieum(const char* classes, int kind, int position, int i, const int* widths,
                                       const int* heights, Rows const* rows) const {
  if (i == 0) return 0;
  if ((kind == 4 || kind == 6) && position == 1) return DecideIeungMieum4(kind, i, widths, heights, rows);
  const Glyph g = GlyphOf(i, widths, heights, rows);
  const int W = g.W;
  const int H = g.H;
  int S = 7;
  if ((kind >= 8 && kind <= 11) || kind > 12) S = 5;
  const int B = std::max(static_cast<int>(0.8 * W), S);
  int top = g.FirstRow(1, H / 2, 0, B, 1);
  if (top < 0) top = 0;
  int left = g.FirstColumn(1, W / 2, top, H / 2, 1);
  if (left < 0) left = W / 2;
  int top2 = g.FirstRow(1, H / 2, W - B, W, 1);
  if (top2 < 0) top2 = H / 2;
  const int right_col = g.FirstColumnFromRight(W - 1, W / 2 + 1, top, H / 2, 1);
  // Without a right post the mirrored patch would lie outside the glyph.
  if (right_col < 0) return 0;
  const int right = 1 + right_col;
  const int D1 = g.MirroredCornerDistance(top2, right, S);
  const int D2 = g.CornerDistance(top, left, S);
  const bool pos_b = position == 1 || classes[i] == 'b';
  const bool pos_v = position == 2 || classes[i] == 'v';
  int D = pos_b ? D2 + D1 : D2;
  if (ScaledKind(kind)) D = static_cast<int>(0.75 * D);
  bool square = false;
  bool curved = false;
  if ((kind >= 8 && kind <= 11) || kind == 19) {
    if (pos_b) {
      square = D <= 25, curved = D >= 31;
    } else if (pos_v) {
      square = D <= 12, curved = D >= 16;
    } else {
      square = D + D1 < 19, curved = D + D1 >= 24;
    }
  } else {
    D = (D + D1) / 2;
    if (pos_b) {
      square = D < 12, curved = D >= 16;
    } else if (pos_v && kind == 12) {
      square = D < 11, curved = D >= 14;
    } else if (pos_v && kind == 4) {
      square = D < 14, curved = D >= 18;
    } else if (pos_v) {
      square = D < 15, curved = D >= 17;
    } else {
      square = D < 10, curved = D >= 16;
    }
  }
  // A square left top corner is not ㅇ's, whatever the sum: a ㅁ whose right corner looks
  // round at a level (the post bent or cut) summed over ㅇ's bound and was read 오 for 모.
  // ㅇ's left corner measured 12 and more on every level of the benches, ㅁ's mostly under 10.
  constexpr int kSquareLeftCorner = 10;
  if (D2 < kSquareLeftCorner) curved = false;
  if (RecogADebugLevel() >= 3) {
    DebugTextF(100 * i + 50, 460, position == 1 ? "Decision ㅇ,ㅁ (ㅜ) up=1" : "Decision ㅇ,ㅁ up=%d", position);
    DebugTextF(100 * i + 50, 480, "%d[%d:%d]", D, curved ? 1 : 0, square ? 1 : 0);
    DisplayGrayRows(100 * i + 50, 500, g.rows, W, H, 2.0f);
  }
  if (square) return 'm';
  if (curved) return 'o';
  return 0;
}

uint8_t CPlateRecogA::DecideIeungMieum4(int kind, int i, const int* widths, const int* heights, Rows const* rows) const {
  if (i == 0) return 0;
  const Glyph g = GlyphOf(i, widths, heights, rows);
  const int W = g.W;
  const int H = g.H;
  const int first = g.FirstRow(0, H, 2, W, 1);
  if (first < 0) return 0;
  const int top = 1 + first;
  bool end_found = false;
  int bottom = top + 13;
  if (W - 2 < 3) {
    bottom = top - 1;
    end_found = true;
  } else {
    for (int y = top; y < H; ++y)
      if (g.RowCount(y, 2, W - 2) < 2) {
        bottom = y - 1;
        end_found = true;
        break;
      }
  }
  if (end_found) bottom = std::min({bottom, top + 17, H});
  const int left = g.FirstColumn(1, W / 2, top, bottom, 1);
  const int right = g.FirstColumnFromRight(W - 1, W / 2, top, bottom, 1);
  if (!end_found || (left < 0 && right < 0)) return 0;
  float average = SideGapAverage(g, top, bottom, left < 0 ? W / 2 : left, right < 0 ? W / 2 : right, W / 2);
  if (average < 0.0f) return 0;
  if (kind == 6) average *= 0.75f;
  const uint8_t result = average <= 0.3f ? 'm' : (average >= 1.1f ? 'o' : 0);
  if (RecogADebugLevel() >= 3) {
    DebugTextF(100 * i + 50, 460, "Decision ㅇㅁ4");
    DebugTextF(100 * i + 50, 480, "%4.1f[%d:%d]", static_cast<double>(average), result == 'o', result == 'm');
  }
  return result;
}

uint8_t CPlateRecogA::DecideJieutChieut(int kind, int i, const int* widths, const int* heights, Rows const* rows) const {
  if (kind != 22) return 'j';
  const Glyph g = GlyphOf(i, widths, heights, rows);
  const int W = g.W;
  const int H = g.H;
  int top = g.FirstRow(2, 5, 0, W, 0);
  if (top < 0) top = 5;
  int left = g.FirstColumn(2, W / 2, top, top + H / 2, 0);
  if (left < 0) left = W / 2;
  int right = g.FirstColumnFromRight(W - 1, W / 2, top, top + H / 2, 0);
  if (right < 0) right = W / 2;
  int count = 0;
  for (int y = top; y < top + 3; ++y) {
    for (int x = left; x < left + 3; ++x) count += g.Set(x, y) ? 1 : 0;
    for (int x = right - 2; x <= right; ++x) count += g.Set(x, y) ? 1 : 0;
  }
  if (RecogADebugLevel() >= 3) {
    DebugTextF(100 * i + 50, 460, "Decision ㅈ,ㅊ");
    DebugTextF(100 * i + 50, 480, "%d[ㅊ%d:ㅈ%d]", count, count <= 6, count > 8);
  }
  if (count <= 6) return 'c';
  if (count > 8) return 'j';
  return 0;
}

namespace {

// The run lengths of four columns from a start column (stepping by `step`), sorted in
// descending order.
void RunLengths(const Glyph& g, int x, int step, int top, int* out) {
  for (int k = 0; k < 4; ++k) out[k] = g.RunLength(x + step * k, top);
  std::sort(out, out + 4, [](int a, int b) { return a > b; });
}

// The top row and the two posts of a glyph with a top bar; false when one is missing.
bool TopAndPosts(const Glyph& g, int* top, int* left, int* right) {
  *top = g.FirstRow(0, g.H, g.W / 2, g.W, 1);
  if (*top < 0) return false;
  *right = g.FirstColumnFromRight(g.W - 1, 0, *top, *top + 10, 1);
  *left = g.FirstColumn(0, g.W / 2, *top, *top + 10, 1);
  return *right >= 0 && *left >= 0;
}

}  // namespace

uint8_t CPlateRecogA::DecideDigeutMieum(int i, const int* widths, const int* heights, Rows const* rows) const {
  const Glyph g = GlyphOf(i, widths, heights, rows);
  int top, left, right;
  if (!TopAndPosts(g, &top, &left, &right)) return 0;
  int rl[4], ll[4];
  RunLengths(g, right, -1, top, rl);
  RunLengths(g, left, 1, top, ll);
  const float R = (rl[1] + rl[2]) / 2.0f;
  const float L = (ll[1] + ll[2]) / 2.0f;
  constexpr float kThreshold = 9.019231f;
  if (RecogADebugLevel() >= 3) {
    DebugTextF(100 * i + 50, 460, "Decision ㄷ,ㅁ(5.5) D or M");
    DebugTextF(100 * i + 50, 480, "%d %d[%3.1f]", static_cast<int>(L), static_cast<int>(R), static_cast<double>(kThreshold));
  }
  if (L > kThreshold && R > kThreshold) return 'm';
  if (L > kThreshold && R < kThreshold) return 'd';
  return 0;
}

// --- Syllable rules ---------------------------------------------------------------------------

uint8_t CPlateRecogA::DecideDoRoMo(int i, const int* widths, const int* heights, Rows const* rows) const {
  if (i == 0) return 0;
  const Glyph g = GlyphOf(i, widths, heights, rows);
  int top, left, right;
  if (!TopAndPosts(g, &top, &left, &right)) return 0;
  int rl[4], ll[4];
  RunLengths(g, right, -1, top, rl);
  RunLengths(g, left, 1, top, ll);
  const float R = (rl[0] + rl[1]) / 2.0f;
  const float L = (ll[0] + ll[1]) / 2.0f;
  constexpr float kThreshold = 11.5f;
  RuleText(i, "Decision 도로모", "%d %d %d", static_cast<int>(L), static_cast<int>(R), 0);
  if (L > kThreshold && R > kThreshold) return 'U';  // 모
  if (L > kThreshold && R < kThreshold) return 'S';  // 도
  if (L < kThreshold && R > kThreshold) return 'T';  // 로
  return 0;
}

uint8_t CPlateRecogA::DecideBoMo(int kind, int i, const int* widths, const int* heights, Rows const* rows) const {
  const Glyph g = GlyphOf(i, widths, heights, rows);
  const int top = g.FirstRow(0, g.H, g.W / 2, g.W, 1);
  if (top < 0) return 0;
  int count = 0;
  for (int y = top + 1; y <= top + 2; ++y)
    for (int x = g.W / 2 - 3; x <= g.W / 2 + 3; ++x) count += g.Set(x, y) ? 1 : 0;
  if (ScaledKind(kind)) count = static_cast<int>(0.75 * count);
  const uint8_t result = count < 7 ? 'r' : (count > 7 ? 'U' : 0);  // 보, 모
  RuleText(i, "Decision 보모", "%d[%d:%d]", count, result == 'r', result == 'U');
  return result;
}

uint8_t CPlateRecogA::DecideOMo(int kind, int i, const int* widths, const int* heights, Rows const* rows) const {
  const Glyph g = GlyphOf(i, widths, heights, rows);
  const int W = g.W;
  const int H = g.H;
  const int top_l = g.FirstRow(1, H, 0, W / 2, 1);
  if (top_l < 0) return 0;
  const int left = g.FirstColumn(0, W / 2, top_l, top_l + 13, 1);
  if (left < 0) return 0;
  const int top_r = g.FirstRow(1, H, W / 2, W, 1);
  if (top_r < 0) return 0;
  const int right = g.FirstColumnFromRight(W - 1, W / 2 + 1, top_r, top_r + 13, 1);
  if (right < 0) return 0;
  const int d1 = g.CornerDistance(top_l, left, 6);
  const int d2 = g.MirroredCornerDistance(top_r, right, 6);
  int D = d1 + d2;
  if (ScaledKind(kind)) D = static_cast<int>(0.75 * D);
  const bool square = kind == 8 ? D < 25 : D < 18;
  const bool curved = kind == 8 ? D > 28 : D > 23;
  RuleText(i, "Decision 오모", "%d,%d[%d]", d1, d2, curved ? 1 : (square ? 0 : -1));
  if (square) return 'U';  // 모
  if (curved) return 'X';  // 오
  return 0;
}

uint8_t CPlateRecogA::DecideEoMeo(int kind, int i, const int* widths, const int* heights, Rows const* rows) const {
  const Glyph g = GlyphOf(i, widths, heights, rows);
  const int W = g.W;
  const int H = g.H;
  const int col0 = g.FirstColumn(0, W / 2, 5, H - 5, 1);
  if (col0 < 0) return 0;
  const int top = g.FirstRow(2, H, col0, col0 + 10, 1);
  if (top < 0) return 0;
  const int band_end = std::min(top + 12, H - 1);
  int left = g.FirstColumn(0, W / 2, top, band_end, 1);
  if (left < 0) left = W / 2;
  int edge = -1;
  for (int x = W / 2; x < W; ++x)
    if (g.ColumnCount(x, top, band_end) < 2) {
      edge = x;
      break;
    }
  if (edge < 0) return 0;
  int bottom = -1;
  for (int y = H - 5; y >= 0; --y)
    if (g.RowCount(y, col0, col0 + 10) > 1) {
      bottom = y;
      break;
    }
  if (bottom < 0) return 0;
  int left2 = g.FirstColumn(0, W / 2, bottom - 12, bottom, 1);
  if (left2 < 0) left2 = W / 2;
  const int d1 = g.CornerDistance(top, left, 6);
  const int d2 = g.UpwardCornerDistance(bottom, left2, 6);
  int d3 = 0;
  for (int y = top; y <= top + 5; ++y) {
    int last = -1;
    for (int k = 0; k < 6; ++k)
      if (g.Set(edge - 6 + k, y)) last = k;
    d3 += last < 0 ? 6 : 5 - last;
  }
  int D = d1 + d2 + d3;
  if (ScaledKind(kind)) D = static_cast<int>(0.75 * D);
  const bool square = kind == 8 ? D < 32 : D < 24;
  const bool curved = kind == 8 ? D >= 37 : D >= 34;
  RuleText(i, "Decision 어머", "%d,%d,%d", d1, d2, d3);
  if (square) return 'm';  // 머
  if (curved) return 'j';  // 어
  return 0;
}

uint8_t CPlateRecogA::DecideBuMuU4(int i, const PLATEAREAINFO& area, const uint8_t (*grey)[48][32]) const {
  if (i < 0 || i >= kLetterSlots) return 0;
  const BinaryCopy copy(grey[i], 70, true);
  const Glyph& g = copy.glyph;
  int top = -1;
  for (int y = 0; y < 48 && top < 0; ++y)
    if (g.RowCount(y, 2, 14) + g.RowCount(y, 18, 30) > 1) top = y;
  if (top < 0) return 0;
  const int lc = g.FirstColumn(1, 16, top, top + 10, 1);
  const int rc = g.FirstColumnFromRight(31, 16, top, top + 10, 1);
  if (lc < 0 && rc < 0) return 0;
  const int l = 1 + (lc < 0 ? 16 : lc);
  const int r = rc < 0 ? 0 : rc - 1;
  auto depth = [&](int x) {
    int d = 0;
    for (int k = 0; k < 10; ++k) {
      if (g.Set(x, top + k)) break;
      d += k;
    }
    return d;
  };
  float average = 0.0f;
  if (r - l >= 1) {
    int sum = 0;
    for (int x = l; x < r; ++x) sum += depth(x);
    average = static_cast<float>(sum) / static_cast<float>(r - l);
  }
  if (area.kind == 6) average *= 0.75f;
  uint8_t result = 0;
  int side = 0, middle = 0;
  if (average <= 0.1f) {
    result = '8';  // 무
  } else if (average >= 0.5f) {
    side = depth(l + 1) + depth(l + 2) + depth(r - 3) + depth(r - 2);
    const int m = l + (l + r) / 2;
    for (int x = m - 2; x <= m + 1; ++x) middle += depth(x);
    if (side > middle) result = '!';       // 우
    else if (side < middle) result = '9';  // 부
  }
  if (RecogADebugLevel() >= 3) {
    DebugTextF(100 * i + 50, 460, "Decision 부무우4");
    DebugTextF(100 * i + 50, 480, "%4.1f:%d:%d[%d:%d:%d]", static_cast<double>(average), side, middle, result == '9',
               result == '8', result == '!');
  }
  return result;
}

uint8_t CPlateRecogA::DecideUMu(int i, const PLATEAREAINFO& area, const uint8_t (*grey)[48][32]) const {
  if (area.kind == 4 || area.kind == 6) return DecideUMu2(i, area, grey);
  if (i < 0 || i >= kLetterSlots) return 0;
  const BinaryCopy copy(grey[i], 64, false);
  const Glyph& g = copy.glyph;
  const int top = g.FirstRow(0, 48, 0, 16, 1);
  if (top < 0) return 0;
  const int left = g.FirstColumn(0, 16, top, top + 10, 1);
  if (left < 0) return 0;
  const int top2 = g.FirstRow(0, 48, 16, 32, 1);
  if (top2 < 0) return 0;
  const int right = g.FirstColumnFromRight(31, 17, top2, top2 + 10, 1);
  if (right < 0) return 0;
  const int d1 = g.CornerDistance(top, left, 6);
  const int d2 = g.MirroredCornerDistance(top2, right, 6);
  int D = d1 + d2;
  if (ScaledKind(area.kind)) D = static_cast<int>(0.75 * D);
  RuleText(i, "Decision 우무", "%d,%d[%d]", d1, d2, D);
  if (D < 12) return '8';   // 무
  if (D > 21) return '!';   // 우
  return 0;
}

uint8_t CPlateRecogA::DecideUMu2(int i, const PLATEAREAINFO& area, const uint8_t (*grey)[48][32]) const {
  if (i < 0 || i >= kLetterSlots) return 0;
  const BinaryCopy copy(grey[i], 70, true);
  const Glyph& g = copy.glyph;
  const int first = g.FirstRow(0, 48, 2, 32, 1);
  if (first < 0) return 0;
  const int top = 1 + first;
  bool end_found = false;
  int end = top + 13;
  for (int y = top; y < 48; ++y)
    if (g.RowCount(y, 2, 26) < 2) {
      end = y - 1;
      end_found = true;
      break;
    }
  if (end_found) end = std::min({end, top + 15, 48});
  const int left = g.FirstColumn(1, 16, top, end, 1);
  const int right = g.FirstColumnFromRight(31, 16, top, end, 1);
  if (!end_found || (left < 0 && right < 0)) return 0;
  float average = SideGapAverage(g, top, end, left < 0 ? 16 : left, right < 0 ? 16 : right, 16);
  if (average < 0.0f) return 0;
  if (area.kind == 6) average *= 0.75f;
  const uint8_t result = average <= 0.3f ? '8' : (average >= 1.2f ? '!' : 0);
  if (RecogADebugLevel() >= 3) {
    DebugTextF(100 * i + 50, 460, "Decision 우무");
    DebugTextF(100 * i + 50, 480, "%4.1f[%d:%d]", static_cast<double>(average), result == '!', result == '8');
  }
  return result;
}

}  // namespace plate
