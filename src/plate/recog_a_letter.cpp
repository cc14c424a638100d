// Recogniser A's letter reading: the stroke layout of every binarisation level, the
// glyph of every level classified whole or as a consonant part, the repairs of known
// confusions, and the syllable read along the path of the surest level's layout.
#include <algorithm>
#include <limits>
#include <cmath>
#include <cstring>
#include <vector>

#include "plate/code_tables.h"
#include "plate/plate_params.h"
#include "plate/plate_recog_a.h"
#include "plate/plate_text.h"
#include "plate/recog_a_debug.h"

namespace plate {

namespace {

constexpr char kWholeSet[] = "rdypxjACX";
constexpr char kPartSet[] = "vhabcwz";
// The whole-letter codes of the letters with vowel ㅗ: 고 노 도 로 모 보 소 오 조 호.
constexpr char kOverOCodes[] = "oqSTUrsXtE";
// Those with vowel ㅜ: 구 누 두 루 무 부 수 우 주.
constexpr char kUnderUCodes[] = "uv6789w!x";

bool InSet(char c, const char* set) { return c != 0 && std::strchr(set, c) != nullptr; }
bool BothIn(uint8_t a, uint8_t b, const char* set) {
  return a != 0 && b != 0 && std::strchr(set, a) != nullptr && std::strchr(set, b) != nullptr;
}
bool Pair(uint8_t a, uint8_t b, uint8_t x, uint8_t y) { return (a == x && b == y) || (a == y && b == x); }

// The kinds that carry the five commercial letters (아 바 사 자 배) alone: the one-row
// commercial plates (1, 3), the stacked one (10) and the construction plate (12).
bool CommercialLetterKind(int kind) { return kind == 1 || kind == 3 || kind == 10 || kind == 12; }

// On the commercial kinds other than 12 the wider and the smoothed letter areas still read
// a letter the first area leaves unread, along a layout: a whole reading of the first
// area's levels that one level alone made (a 자 read on one level, which the stroke checks
// then refused) is left to them.
bool WholeReadLeftToWiderAreas(int kind, int votes) { return kind != 12 && votes < 2; }

// The levels the one letter must hold for ReadLevelsOfOneCarriedLetter12. Over 7,680
// frames of further sets the look read 34 candidates' letters on four to eight levels
// (ratios 0.84 to 0.99 mostly), every one right.
constexpr int kOneLetterLevels12 = 4;

// The levels of that look's 배 that must show ㅐ's bar left of the last stem
// (TickSideOfVowelStem -1). Over the tuning sets and 9,600 further frames the look read 배 on
// eight plates, four of them a 배: three showed the bar on three to six levels, one on one
// level of five; the 바 and 아 whose ㅂ's post or ㅇ the models took for ㅐ's first stem showed
// it on one level or none.
constexpr int kAeBarLevels12 = 2;

// The whole-letter levels a ㄹ letter must hold for ReadRieulLevelsShownByTheGlyph. Over
// 7,680 frames (day and night) the look's readings the glyph checks passed lay on three to
// eight levels, ratios 0.82 to 1.00: 32 right, and 4 wrong (러 for 라 three times, 루 for a
// construction plate's 아 on its kind-4 twin) that no plate's reading kept.
constexpr int kRieulLevels = 3;

// TickBumpRightOfStem: the pixels past the stem's edge, the rows in a row, and the whole-letter
// levels showing the bump that deny a ㅓ letter (VowelTickDeniesLetter). Over 4,800 frames
// the ㅓ letters either recogniser read (about 1,560 readings) showed it on two levels or more
// twice, both wrong (a 라 read 러 whose ㄹ the binarisation joined to the stem, its tick 2-3
// pixels long; a 마 read 머); right ㅓ letters showed it on one level at most (5 readings).
constexpr int kBumpPast = 2;
constexpr int kBumpRows = 3;
constexpr int kBumpLevels = 2;

// The character code of a consonant class and a vowel class, 0 when they spell no letter.
char CodeOf(uint8_t consonant, char vowel) {
  if (!consonant || !vowel) return 0;
  const char code[3] = {static_cast<char>(consonant), vowel, 0};
  char out = 0;
  SyllableCodeToCharCode(&out, code);
  return out;
}

// How much of a consonant's middle is ink: 0 where the middle of its grey crop is as the
// crop's ground (the pixels its binary crop leaves clear), 1 where it is as its strokes;
// -1 where the crop is too small or too flat to tell. A ㅁ or ㅇ leaves its middle clear;
// a glyph whose inner gaps the blur filled is ink all through.
// The mean grey of a crop's strokes (the pixels its binary crop sets) and of its ground;
// false where the crop has no stroke or no ground pixel, or the two means lie less than 4
// grey levels apart (too flat to tell stroke from ground).
bool StrokeAndGroundMeans(Rows grey, Rows binary, int w, int h, float* ink_mean, float* ground_mean) {
  int64_t ink = 0, ground = 0;
  int inks = 0, grounds = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (binary[y][x]) {
        ink += grey[y][x];
        ++inks;
      } else {
        ground += grey[y][x];
        ++grounds;
      }
    }
  if (inks == 0 || grounds == 0) return false;
  *ink_mean = static_cast<float>(ink) / static_cast<float>(inks);
  *ground_mean = static_cast<float>(ground) / static_cast<float>(grounds);
  return std::abs(*ink_mean - *ground_mean) >= 4.0f;
}

float MiddleInk(Rows grey, Rows binary, int w, int h) {
  if (!grey || !binary || w < 6 || h < 6) return -1.0f;
  float ink_mean = 0.0f, ground_mean = 0.0f;
  if (!StrokeAndGroundMeans(grey, binary, w, h, &ink_mean, &ground_mean)) return -1.0f;
  const int x0 = (3 * w) / 8, x1 = std::max(x0 + 1, (5 * w + 7) / 8);
  const int y0 = (3 * h) / 8, y1 = std::max(y0 + 1, (5 * h + 7) / 8);
  int sum = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) sum += grey[y][x];
  const float middle = static_cast<float>(sum) / static_cast<float>((x1 - x0) * (y1 - y0));
  return std::clamp((middle - ground_mean) / (ink_mean - ground_mean), 0.0f, 1.0f);
}

// The clear pixels of a binary crop (w x h) that a path of clear pixels joins to its
// border, one flag a pixel, row by row.
std::vector<uint8_t> ClearReachedFromBorder(Rows binary, int w, int h) {
  std::vector<uint8_t> reached(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  std::vector<int> stack;
  stack.reserve(reached.size());
  auto push = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= w || y >= h || binary[y][x]) return;
    uint8_t& r = reached[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
    if (r) return;
    r = 1;
    stack.push_back(y * w + x);
  };
  for (int x = 0; x < w; ++x) push(x, 0), push(x, h - 1);
  for (int y = 0; y < h; ++y) push(0, y), push(w - 1, y);
  while (!stack.empty()) {
    const int at = stack.back();
    stack.pop_back();
    const int x = at % w, y = at / w;
    push(x - 1, y), push(x + 1, y), push(x, y - 1), push(x, y + 1);
  }
  return reached;
}

}  // namespace

int EnclosedClearPixels(Rows binary, int w, int h) {
  if (!binary || w < 3 || h < 3) return 0;
  const std::vector<uint8_t> reached = ClearReachedFromBorder(binary, w, h);
  int enclosed = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      enclosed += !binary[y][x] && !reached[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
  return enclosed;
}

namespace {

// The 4-connected pieces of stroke of a w x h binary crop: each pixel's piece (-1 on
// ground) and each piece's pixel count, pieces numbered in the order the rows meet them.
struct StrokePieces {
  std::vector<int> label;
  std::vector<int> sizes;
  int At(int x, int y, int w) const { return label[static_cast<size_t>(y * w + x)]; }
};

StrokePieces LabelStrokePieces(Rows binary, int w, int h) {
  StrokePieces pieces;
  pieces.label.assign(static_cast<size_t>(w) * static_cast<size_t>(h), -1);
  std::vector<int> stack;
  for (int y0 = 0; y0 < h; ++y0)
    for (int x0 = 0; x0 < w; ++x0) {
      if (!binary[y0][x0] || pieces.At(x0, y0, w) >= 0) continue;
      const int id = static_cast<int>(pieces.sizes.size());
      int size = 0;
      stack.assign(1, y0 * w + x0);
      pieces.label[static_cast<size_t>(y0 * w + x0)] = id;
      while (!stack.empty()) {
        const int at = stack.back();
        stack.pop_back();
        ++size;
        const int x = at % w, y = at / w;
        const int nx[4] = {x - 1, x + 1, x, x};
        const int ny[4] = {y, y, y - 1, y + 1};
        for (int k = 0; k < 4; ++k) {
          if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h || !binary[ny[k]][nx[k]]) continue;
          int& l = pieces.label[static_cast<size_t>(ny[k] * w + nx[k])];
          if (l >= 0) continue;
          l = id;
          stack.push_back(ny[k] * w + nx[k]);
        }
      }
      pieces.sizes.push_back(size);
    }
  return pieces;
}

// Whether a consonant crop read as ㅁ or ㅇ shows the hole those consonants have: the
// middle of its grey crop nearer its ground than its strokes, or a hole in its binary
// crop of a thirtieth of the crop at least.
bool ShowsHole(Rows grey, Rows binary, int w, int h) {
  const float ink = MiddleInk(grey, binary, w, h);
  if (ink >= 0.0f && ink < 0.5f) return true;
  return EnclosedClearPixels(binary, w, h) >= std::max(4, w * h / 30);
}

// The longest run of rows, as a share of the glyph's height, in which one side of a
// consonant's crop shows no post while ink stands on that side above and below the run
// (the glyph: the binary crop's largest 4-connected run of set pixels; a side: the outer
// quarter of its width; a row shows a post there where the binary crop sets a pixel of the
// glyph or the grey crop is nearer the strokes than the ground: a faint post the
// threshold lost still counts). A ㅁ's posts run from its top bar to its bottom bar and
// leave no such run; a ㄹ's upper left and lower right are open between its bars, a ㄷ's
// right side between its two bars. side: 0 left, 1 right. -1 where the crop is too small.
float PostGap(Rows grey, Rows binary, int w, int h, int side) {
  if (!binary || w < 8 || h < 8) return -1.0f;
  // The grey levels of the strokes and the ground, as MiddleInk takes them.
  float ink_mean = 0.0f, ground_mean = 0.0f;
  const bool grey_tells = grey && StrokeAndGroundMeans(grey, binary, w, h, &ink_mean, &ground_mean);
  const StrokePieces pieces = LabelStrokePieces(binary, w, h);
  if (pieces.sizes.empty()) return -1.0f;
  // The glyph: the largest piece, the first of equal ones.
  const int best = static_cast<int>(std::max_element(pieces.sizes.begin(), pieces.sizes.end()) - pieces.sizes.begin());
  int gx0 = w, gx1 = -1, gy0 = h, gy1 = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (pieces.At(x, y, w) == best)
        gx0 = std::min(gx0, x), gx1 = std::max(gx1, x), gy0 = std::min(gy0, y), gy1 = std::max(gy1, y);
  const int gw = gx1 - gx0 + 1, gh = gy1 - gy0 + 1;
  if (gw < 6 || gh < 6) return -1.0f;
  const int band = std::max(2, gw / 4);
  const int xa = side == 0 ? gx0 : gx1 - band + 1;
  const int xb = side == 0 ? gx0 + band - 1 : gx1;
  int longest = 0, run = 0;
  bool above = false;
  for (int y = gy0; y <= gy1; ++y) {
    bool ink = false;
    for (int x = xa; x <= xb && !ink; ++x) {
      ink = pieces.At(x, y, w) == best;
      if (!ink && grey_tells)
        ink = (static_cast<float>(grey[y][x]) - ground_mean) / (ink_mean - ground_mean) >= 0.5f;
    }
    if (ink) {
      if (above) longest = std::max(longest, run);
      above = true;
      run = 0;
    } else {
      ++run;
    }
  }
  return static_cast<float>(longest) / static_cast<float>(gh);
}

// Along `lines` lines (rows or columns) of `length` pixels each, from the first third on:
// the last line before the band of long runs nearest the far end, the band's lines each
// holding a run of set pixels 0.8 of the longest such run or more, half of `length` at
// least. 0 where no such band is found or the part before it is under 8 lines.
template <typename InkAt>
int PartBeforeFarBand(int lines, int length, InkAt ink) {
  std::vector<int> run(static_cast<size_t>(lines), 0);
  for (int i = lines / 3; i < lines; ++i) {
    int longest = 0, cur = 0;
    for (int j = 0; j < length; ++j) {
      cur = ink(i, j) ? cur + 1 : 0;
      longest = std::max(longest, cur);
    }
    run[static_cast<size_t>(i)] = longest;
  }
  const int best = *std::max_element(run.begin(), run.end());
  if (2 * best < length) return 0;
  int i = lines - 1;
  while (i >= lines / 3 && 5 * run[static_cast<size_t>(i)] < 4 * best) --i;
  while (i >= lines / 3 && 5 * run[static_cast<size_t>(i)] >= 4 * best) --i;
  return i >= 8 ? i : 0;
}

// The height of the consonant's part of a whole-letter crop above the long bar of a ㅗ or
// ㅜ: the bar is the lowest band of rows in the crop's lower two thirds whose runs reach
// across half its width; the part ends a row above it.
int HeightAboveVowelBar(Rows binary, int w, int h) {
  if (!binary || w < 8 || h < 8) return 0;
  return PartBeforeFarBand(h, w, [binary](int y, int x) { return binary[y][x] != 0; });
}

// The width of the consonant's part of a whole-letter crop left of the long stem of a ㅏ
// or ㅓ: the stem is the rightmost band of columns in the crop's right two thirds whose
// runs reach down half its height; the part ends a column left of it.
int WidthLeftOfVowelStem(Rows binary, int w, int h) {
  if (!binary || w < 8 || h < 8) return 0;
  return PartBeforeFarBand(w, h, [binary](int x, int y) { return binary[y][x] != 0; });
}

// Per row of a binary crop, the run of ink that ends rightmost: where it ends and where it
// starts (-1 on rows without ink), and the first and last rows with ink (-1: none).
struct RightmostInkRuns {
  std::vector<int> right, start;
  int top = -1, bottom = -1;
};
RightmostInkRuns RightmostInkRunsOf(Rows binary, int w, int h) {
  RightmostInkRuns ink;
  ink.right.assign(static_cast<size_t>(h), -1);
  ink.start.assign(static_cast<size_t>(h), -1);
  for (int y = 0; y < h; ++y) {
    int x = w - 1;
    while (x >= 0 && !binary[y][x]) --x;
    if (x < 0) continue;
    int start = x;
    while (start > 0 && binary[y][start - 1]) --start;
    ink.right[static_cast<size_t>(y)] = x;
    ink.start[static_cast<size_t>(y)] = start;
    if (ink.top < 0) ink.top = y;
    ink.bottom = y;
  }
  return ink;
}

// Where a whole-letter crop shows the tick of a vertical vowel. The stem of ㅏ or ㅓ is the
// glyph's right edge over most of its rows (the median of the rows' rightmost ink, the
// median length of the run of ink ending there its width). ㅏ's tick reaches past the stem
// on a few rows inside the middle three fifths of the glyph's height; ㅓ's tick leaves no
// row reaching past it and lengthens the stem's run leftwards on a few middle rows (ㅐ's
// bar to its first stem does the same). 1 where the tick stands right of the stem, -1
// where it stands left of it, 0 where the crop shows neither (a heavy 하 whose tick the
// crop lost shows no tick on either side) or rows past the stem near the glyph's top or
// bottom (a serif, a neighbour's fragment).
int TickSideOfVowelStem(Rows binary, int w, int h) {
  if (!binary || w < 8 || h < 8) return 0;
  const RightmostInkRuns ink = RightmostInkRunsOf(binary, w, h);
  std::vector<int> row_run(static_cast<size_t>(h), 0);
  std::vector<int> rights, runs;
  for (int y = ink.top; y >= 0 && y <= ink.bottom; ++y) {
    const size_t k = static_cast<size_t>(y);
    if (ink.right[k] < 0) continue;
    row_run[k] = ink.right[k] - ink.start[k] + 1;
    rights.push_back(ink.right[k]);
    runs.push_back(row_run[k]);
  }
  if (rights.size() < 8) return 0;
  const std::vector<int>& row_right = ink.right;
  const int top = ink.top, bottom = ink.bottom;
  const auto median = [](std::vector<int>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const int stem = median(rights);
  const int stem_width = median(runs);
  const int reach = std::max(2, w / 10);
  const int gh = bottom - top + 1;
  int past = 0, left = 0;
  bool outside = false;
  for (int y = top; y <= bottom; ++y) {
    const int r = row_right[static_cast<size_t>(y)];
    if (r < 0) continue;
    const int at = y - top;
    const bool middle = 5 * at >= gh && 5 * at < 4 * gh;
    if (r > stem + reach) {
      ++past;
      outside = outside || !middle;
    } else if (middle && r >= stem - reach && row_run[static_cast<size_t>(y)] >= stem_width + reach) {
      ++left;
    }
  }
  if (past > 0) return (past >= 2 && !outside) ? 1 : 0;
  return left >= 2 ? -1 : 0;
}

// Whether a whole-letter crop shows ㅏ's tick as a bump on the stem's right edge: the stem is
// the glyph's right edge over most rows (the median of the rows' rightmost ink); rows whose
// ink runs on unbroken from the stem to kBumpPast pixels past that edge or more stand
// kBumpRows or more in a row inside the middle three fifths of the glyph's height, and no
// such row stands above or below them (a serif, a neighbour's fragment). A ㅏ's tick that a
// blurred crop shortens to 2-3 pixels shows so where TickSideOfVowelStem asks a tenth of
// the crop; nothing of a ㅓ letter stands right of its stem.
bool TickBumpRightOfStem(Rows binary, int w, int h) {
  if (!binary || w < 8 || h < 8) return false;
  const RightmostInkRuns ink = RightmostInkRunsOf(binary, w, h);
  std::vector<int> rights;
  for (const int x : ink.right)
    if (x >= 0) rights.push_back(x);
  if (rights.size() < 8) return false;
  const std::vector<int>& row_right = ink.right;
  const std::vector<int>& row_start = ink.start;
  const int top = ink.top, bottom = ink.bottom;
  std::nth_element(rights.begin(), rights.begin() + static_cast<long>(rights.size() / 2), rights.end());
  const int stem = rights[rights.size() / 2];
  const int gh = bottom - top + 1;
  int run = 0, longest = 0;
  for (int y = top; y <= bottom; ++y) {
    const size_t k = static_cast<size_t>(y);
    const bool past = row_right[k] >= stem + kBumpPast && row_start[k] <= stem;
    const int at = y - top;
    const bool middle = 5 * at >= gh && 5 * at < 4 * gh;
    if (past && !middle) return false;
    run = past ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest >= kBumpRows;
}

// Whether a whole-letter crop shows ㅂ's two posts and ㅐ's two stems as four upright
// strokes: over half the rows of the glyph's middle three fifths cross four runs of ink or
// more, each two pixels wide at least. A bold face whose bars are thin loses them in the
// crop (ㅐ's bar among them), and its 배 shows no tick on either side of the stem; a 바
// shows three strokes there (the posts and one stem).
bool FourStemsAcrossMiddle(Rows binary, int w, int h) {
  if (!binary || w < 8 || h < 8) return false;
  int top = -1, bottom = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (binary[y][x]) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
  if (top < 0) return false;
  const int gh = bottom - top + 1;
  int rows = 0, four = 0;
  for (int y = top; y <= bottom; ++y) {
    const int at = y - top;
    if (5 * at < gh || 5 * at >= 4 * gh) continue;
    ++rows;
    int runs = 0;
    for (int x = 0; x < w;) {
      if (!binary[y][x]) {
        ++x;
        continue;
      }
      int end = x;
      while (end < w && binary[y][end]) ++end;
      runs += end - x >= 2 ? 1 : 0;
      x = end;
    }
    four += runs >= 4 ? 1 : 0;
  }
  return rows >= 4 && 2 * four > rows;
}

// The 4-connected run of set pixels (`ink`) or of clear ones holding (x0, y0): its box and
// its size. Marks the run in `seen` (one flag a pixel, row by row); `stack` is scratch.
struct PixelRun {
  int x0, x1, y0, y1, size;
};
PixelRun FloodRun(Rows binary, int w, int h, int x0, int y0, bool ink, std::vector<uint8_t>& seen,
                  std::vector<int>& stack) {
  PixelRun run{x0, x0, y0, y0, 0};
  stack.assign(1, y0 * w + x0);
  seen[static_cast<size_t>(y0 * w + x0)] = 1;
  while (!stack.empty()) {
    const int at = stack.back();
    stack.pop_back();
    ++run.size;
    const int x = at % w, y = at / w;
    run.x0 = std::min(run.x0, x), run.x1 = std::max(run.x1, x);
    run.y0 = std::min(run.y0, y), run.y1 = std::max(run.y1, y);
    const int nx[4] = {x - 1, x + 1, x, x};
    const int ny[4] = {y, y, y - 1, y + 1};
    for (int k = 0; k < 4; ++k) {
      if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h || (binary[ny[k]][nx[k]] != 0) != ink) continue;
      uint8_t& s = seen[static_cast<size_t>(ny[k] * w + nx[k])];
      if (s) continue;
      s = 1;
      stack.push_back(ny[k] * w + nx[k]);
    }
  }
  return run;
}

// The box of a binary crop's largest 4-connected run of set pixels (its glyph); false where
// no pixel is set.
bool LargestRunBox(Rows binary, int w, int h, int* bx0, int* bx1, int* by0, int* by1) {
  std::vector<uint8_t> seen(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  std::vector<int> stack;
  int best_size = 0;
  for (int y0 = 0; y0 < h; ++y0)
    for (int x0 = 0; x0 < w; ++x0) {
      if (!binary[y0][x0] || seen[static_cast<size_t>(y0 * w + x0)]) continue;
      const PixelRun run = FloodRun(binary, w, h, x0, y0, true, seen, stack);
      if (run.size > best_size) best_size = run.size, *bx0 = run.x0, *bx1 = run.x1, *by0 = run.y0, *by1 = run.y1;
    }
  return best_size > 0;
}

// Whether a consonant's glyph shows a ㄹ's middle bar where a ㄷ is clear inside. Down two
// bands of the glyph's box (columns 2/8 to 3/8 and 5/8 to 6/8: clear of a ㅗ's stem in the
// middle, inside the posts), the runs of rows whose band is half set or more: both bands
// cross three bars or more (a ㄹ's top, middle and bottom bars; a ㄷ has two), or both hold
// one run over 0.6 of the box's height (a ㄹ whose gaps the blur filled into a block).
// -1 where the glyph is under 8 pixels either way, else 1 or 0.
int MiddleBarShown(Rows binary, int w, int h) {
  int gx0 = 0, gx1 = -1, gy0 = 0, gy1 = -1;
  if (!binary || w < 8 || h < 8 || !LargestRunBox(binary, w, h, &gx0, &gx1, &gy0, &gy1)) return -1;
  const int gw = gx1 - gx0 + 1, gh = gy1 - gy0 + 1;
  if (gw < 8 || gh < 8) return -1;
  int runs[2] = {0, 0}, longest[2] = {0, 0};
  for (int side = 0; side < 2; ++side) {
    const int x0 = gx0 + ((side ? 5 : 2) * gw) / 8, x1 = std::max(x0 + 1, gx0 + ((side ? 6 : 3) * gw) / 8);
    int run = 0;
    for (int y = gy0; y <= gy1; ++y) {
      int set = 0;
      for (int x = x0; x < x1; ++x) set += binary[y][x] ? 1 : 0;
      if (2 * set >= x1 - x0) {
        runs[side] += run == 0 ? 1 : 0;
        longest[side] = std::max(longest[side], ++run);
      } else {
        run = 0;
      }
    }
  }
  const bool three_bars = std::min(runs[0], runs[1]) >= 3;
  const bool block = 5 * std::min(longest[0], longest[1]) > 3 * gh;
  return three_bars || block ? 1 : 0;
}

// How deep a notch cuts into a consonant's top: over the middle columns (3/8 to 5/8) of the
// glyph's box, the deepest first set pixel below the box's top, as a share of its height.
// A ㅂ's posts stand up round a notch down to its middle bar (0.3-0.5 of its height); a ㅇ's
// or ㅁ's top closes over the middle. -1 where the glyph is under 8 pixels either way.
float TopNotchDepth(Rows binary, int w, int h) {
  int gx0 = 0, gx1 = -1, gy0 = 0, gy1 = -1;
  if (!binary || w < 8 || h < 8 || !LargestRunBox(binary, w, h, &gx0, &gx1, &gy0, &gy1)) return -1.0f;
  const int gw = gx1 - gx0 + 1, gh = gy1 - gy0 + 1;
  if (gw < 8 || gh < 8) return -1.0f;
  const int x0 = gx0 + (3 * gw) / 8, x1 = std::max(x0 + 1, gx0 + (5 * gw + 7) / 8);
  int deepest = 0;
  for (int x = x0; x < x1; ++x) {
    int y = gy0;
    while (y <= gy1 && !binary[y][x]) ++y;
    deepest = std::max(deepest, y - gy0);
  }
  return static_cast<float>(deepest) / static_cast<float>(gh);
}

// How a consonant's top shows a bar: over the top fifth of the glyph's box (three rows at
// least), the longest run of set pixels along a row, as a share of the box's width
// (`reach`); and whether most of the box's middle columns (3/8 to 5/8) go down from ink in
// those rows through clear pixels to ink again (`closed`: a bar over a clear inside, not a
// blot the blur or the grain filled). A ㄷ's top bar reaches across most of the box over its
// inside; a ㄴ's top is its post alone. False where the glyph is under 8 pixels either way.
bool TopBarShape(Rows binary, int w, int h, float* reach, bool* closed) {
  int gx0 = 0, gx1 = -1, gy0 = 0, gy1 = -1;
  if (!binary || w < 8 || h < 8 || !LargestRunBox(binary, w, h, &gx0, &gx1, &gy0, &gy1)) return false;
  const int gw = gx1 - gx0 + 1, gh = gy1 - gy0 + 1;
  if (gw < 8 || gh < 8) return false;
  const int rows = std::max(3, gh / 5);
  int longest = 0;
  for (int y = gy0; y < gy0 + rows; ++y) {
    int run = 0;
    for (int x = gx0; x <= gx1; ++x) {
      run = binary[y][x] ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  const int x0 = gx0 + (3 * gw) / 8, x1 = std::max(x0 + 1, gx0 + (5 * gw + 7) / 8);
  int shut = 0;
  for (int x = x0; x < x1; ++x) {
    int y = gy0;
    while (y <= gy1 && !binary[y][x]) ++y;
    if (y >= gy0 + rows) continue;
    while (y <= gy1 && binary[y][x]) ++y;
    if (y > gy1) continue;
    while (y <= gy1 && !binary[y][x]) ++y;
    shut += y <= gy1 ? 1 : 0;
  }
  *reach = static_cast<float>(longest) / static_cast<float>(gw);
  *closed = 2 * shut >= x1 - x0;
  return true;
}

// Whether a consonant's crop shows ㅎ's hat over its ring. Where the hat and the bar stand
// apart from the ring, the crop's largest run of set pixels is the ring, and rows holding
// ink over the ring's columns stand above it, a fifth of the ring's height or more. Where
// the blur joined them, the ink over the run's counter is the hat, the bar and the ring's
// top together, 1.25 times the counter's height or more, where a ㅁ's top is one bar over a
// counter taller than it (traced over the tuning sets' levels: ㅎ letters 1.3 to 6, ㅁ
// letters up to 1.1). -1 where the glyph is under 8 pixels either way, else 1 or 0.
int HieutHatShown(Rows binary, int w, int h) {
  int gx0 = 0, gx1 = -1, gy0 = 0, gy1 = -1;
  if (!binary || w < 8 || h < 8 || !LargestRunBox(binary, w, h, &gx0, &gx1, &gy0, &gy1)) return -1;
  const int gw = gx1 - gx0 + 1, gh = gy1 - gy0 + 1;
  if (gw < 8 || gh < 8) return -1;
  int inked_rows = 0;
  for (int y = 0; y < gy0; ++y) {
    int set = 0;
    for (int x = gx0; x <= gx1; ++x) set += binary[y][x] ? 1 : 0;
    inked_rows += set >= 2 ? 1 : 0;
  }
  if (5 * inked_rows >= gh) return 1;
  // The clear pixels inside the run's box that no clear path joins to the crop's border.
  const std::vector<uint8_t> reached = ClearReachedFromBorder(binary, w, h);
  auto enclosed = [&](int x, int y) {
    return !binary[y][x] && !reached[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
  };
  int ct = -1, cb = -1, count = 0;
  for (int y = gy0; y <= gy1; ++y)
    for (int x = gx0; x <= gx1; ++x)
      if (enclosed(x, y)) {
        ++count;
        if (ct < 0) ct = y;
        cb = y;
      }
  if (count < 4) return 0;
  return 4 * (ct - gy0) >= 5 * (cb - ct + 1) ? 1 : 0;
}

// Where a consonant's top begins: over the top fifth of the glyph's box (three rows at
// least, as TopBarShape takes them), the first set pixel's column from the box's left, as a
// share of the box's width. A ㅈ's bar starts at its left; a ㅅ's apex stands at the middle
// or right of it, its left leg reaching out under it. -1 where the glyph is under 8 pixels
// either way.
float TopInkStart(Rows binary, int w, int h) {
  int gx0 = 0, gx1 = -1, gy0 = 0, gy1 = -1;
  if (!binary || w < 8 || h < 8 || !LargestRunBox(binary, w, h, &gx0, &gx1, &gy0, &gy1)) return -1.0f;
  const int gw = gx1 - gx0 + 1, gh = gy1 - gy0 + 1;
  if (gw < 8 || gh < 8) return -1.0f;
  const int rows = std::max(3, gh / 5);
  int first = gx1;
  for (int y = gy0; y < gy0 + rows; ++y)
    for (int x = gx0; x < first; ++x)
      if (binary[y][x]) {
        first = x;
        break;
      }
  return static_cast<float>(first - gx0) / static_cast<float>(gw);
}

// Whether a consonant's crop shows two counters one over the other: the clear pixels that
// no clear path joins to the crop's border, grouped 4-connected, two groups of four pixels
// or more (and a 150th of the crop) whose rows do not overlap and whose columns overlap by
// half the narrower one's width (a grain's pinhole beside a counter is not stacked on it). A
// ㄹ whose open sides the blur closed shows its two gaps so, one over its middle bar and one
// under it; a ㅁ or ㅇ shows one counter, a ㄷ or ㄴ none. -1 where the crop is under 8
// pixels either way, else 1 or 0.
int StackedCountersShown(Rows binary, int w, int h) {
  if (!binary || w < 8 || h < 8) return -1;
  const std::vector<uint8_t> reached = ClearReachedFromBorder(binary, w, h);
  std::vector<uint8_t> seen(reached);
  std::vector<PixelRun> counters;
  std::vector<int> stack;
  const int least = std::max(4, w * h / 150);
  for (int y0 = 0; y0 < h; ++y0)
    for (int x0 = 0; x0 < w; ++x0) {
      if (binary[y0][x0] || seen[static_cast<size_t>(y0 * w + x0)]) continue;
      const PixelRun run = FloodRun(binary, w, h, x0, y0, false, seen, stack);
      if (run.size >= least) counters.push_back(run);
    }
  for (size_t a = 0; a < counters.size(); ++a)
    for (size_t b = 0; b < counters.size(); ++b) {
      if (a == b) continue;
      const PixelRun& up = counters[a];
      const PixelRun& down = counters[b];
      const int overlap = std::min(up.x1, down.x1) - std::max(up.x0, down.x0) + 1;
      const int narrower = std::min(up.x1 - up.x0, down.x1 - down.x0) + 1;
      if (up.y1 < down.y0 && 2 * overlap >= narrower) return 1;
    }
  return 0;
}

// The box of a binary crop's set pixels; false where none is set.
bool InkBox(Rows binary, int w, int h, int* x0, int* x1, int* y0, int* y1) {
  *x0 = w, *x1 = -1, *y0 = h, *y1 = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (binary[y][x]) *x0 = std::min(*x0, x), *x1 = std::max(*x1, x), *y0 = std::min(*y0, y), *y1 = std::max(*y1, y);
  return *x1 >= 0;
}

// Where the tick of a vowel cut alone stands beside its long stroke. Along the stroke (rows
// of a stem, columns of a bar) each line's first and last set pixel; the stroke's edges are
// their medians. A tick reaches past an edge by half the stroke's width (two pixels at
// least) on two lines or more: 1 where it does so after the stroke only
// (right of a stem, under a bar), -1 before it only, 0 where neither or both.
int TickSideOfVowelAlone(Rows binary, int w, int h, bool across) {
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  if (!binary || w < 4 || h < 4 || !InkBox(binary, w, h, &x0, &x1, &y0, &y1)) return 0;
  const int lines = across ? x1 - x0 + 1 : y1 - y0 + 1;
  const int span = across ? y1 - y0 + 1 : x1 - x0 + 1;
  if (lines < 8) return 0;
  std::vector<int> firsts, lasts, first_of(static_cast<size_t>(lines), -1), last_of(static_cast<size_t>(lines), -1);
  for (int i = 0; i < lines; ++i) {
    int first = -1, last = -1;
    for (int j = 0; j < span; ++j) {
      const bool ink = across ? binary[y0 + j][x0 + i] != 0 : binary[y0 + i][x0 + j] != 0;
      if (!ink) continue;
      if (first < 0) first = j;
      last = j;
    }
    if (first < 0) continue;
    first_of[static_cast<size_t>(i)] = first;
    last_of[static_cast<size_t>(i)] = last;
    firsts.push_back(first);
    lasts.push_back(last);
  }
  if (firsts.size() < 8) return 0;
  const auto median = [](std::vector<int>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const int lo = median(firsts), hi = median(lasts);
  const int reach = std::max(2, (hi - lo + 1) / 2);
  int before = 0, after = 0;
  for (int i = 0; i < lines; ++i) {
    if (first_of[static_cast<size_t>(i)] < 0) continue;
    before += first_of[static_cast<size_t>(i)] < lo - reach ? 1 : 0;
    after += last_of[static_cast<size_t>(i)] > hi + reach ? 1 : 0;
  }
  if (after >= 2 && before < 2) return 1;
  if (before >= 2 && after < 2) return -1;
  return 0;
}

// Whether a whole-letter crop shows its vowel under the consonant rather than beside it: no
// column of the crop's right two thirds holds a run of set pixels half the crop's height
// long (a ㅏ's, ㅓ's or ㅐ's stem would), and a row of its lower two thirds holds a run 0.8
// of the crop's width long (a ㅗ's or ㅜ's bar). Traced over the tuning sets' whole-letter
// levels that read a letter with a vertical vowel: of 2,963 levels of right letters one
// showed this (a 마 whose other levels showed the stem); a 노 read 나 showed it, on the
// one whole-letter level of either pass.
bool HorizontalVowelShape(Rows binary, int w, int h) {
  if (!binary || w < 8 || h < 8) return false;
  int stem = 0, bar = 0;
  for (int x = w / 3; x < w; ++x) {
    int run = 0;
    for (int y = 0; y < h; ++y) {
      run = binary[y][x] ? run + 1 : 0;
      stem = std::max(stem, run);
    }
  }
  for (int y = h / 3; y < h; ++y) {
    int run = 0;
    for (int x = 0; x < w; ++x) {
      run = binary[y][x] ? run + 1 : 0;
      bar = std::max(bar, run);
    }
  }
  return 2 * stem < h && 5 * bar >= 4 * w;
}

// The lowest row of a whole-letter crop's glyph (its ink box, returned) in the box's lower
// two thirds whose longest run of set pixels reaches half the box's width: a ㅗ's or ㅜ's
// bar. -1 where no row does, -2 where the glyph is under 8 pixels high.
int LowestVowelBarRow(Rows binary, int w, int h, int* x0, int* x1, int* y0, int* y1) {
  if (!binary || w < 8 || h < 8 || !InkBox(binary, w, h, x0, x1, y0, y1)) return -2;
  const int gw = *x1 - *x0 + 1, gh = *y1 - *y0 + 1;
  if (gh < 8) return -2;
  for (int y = *y1; y >= *y0 + gh / 3; --y) {
    int run = 0, longest = 0;
    for (int x = *x0; x <= *x1; ++x) {
      run = binary[y][x] ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    if (2 * longest >= gw) return y;
  }
  return -1;
}

// How a whole-letter crop shows the stroke under its vowel's bar (LowestVowelBarRow): the
// rows under the bar with ink in the glyph's middle third of columns are the stroke
// hanging under it (a ㅜ's stem). 1 where they reach a fifth of the glyph's height, -1 where
// they stay under an eighth of it (a ㅗ's bar at the foot), 0 otherwise or where no bar is
// found. Traced over the tuning sets' whole-letter levels: no right ㅗ letter of 492 had two
// levels hung and none at the foot; right ㅜ letters had them on 141 of 407.
int StrokeUnderVowelBar(Rows binary, int w, int h) {
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  const int bar = LowestVowelBarRow(binary, w, h, &x0, &x1, &y0, &y1);
  if (bar < 0) return 0;
  const int gw = x1 - x0 + 1, gh = y1 - y0 + 1;
  int hang = 0;
  for (int y = bar + 1; y <= y1; ++y) {
    bool ink = false;
    for (int x = x0 + gw / 3; x <= x0 + (2 * gw) / 3; ++x) ink = ink || binary[y][x] != 0;
    hang += ink ? 1 : 0;
  }
  if (5 * hang >= gh) return 1;
  return 8 * hang < gh ? -1 : 0;
}

// How far a stroke hangs under a horizontal vowel's bar in a level image of the letter area
// (w x h), the level's bound `box` holding the glyph or its consonant alone: the bar is the
// lowest row from the box's upper third down to half the box's height under its foot whose
// longest run of ink reaches half the box's width; the rows under the bar (as many as the
// glyph is tall from the box's top to the bar, up to the next such row) with ink in the box's
// middle third of columns are the stem, as a share of that height. A ㅜ's stem hangs there
// where the levels' regions dropped it (a stem fainter than its bar, or a crop cut at the
// bar); under a ㅗ's bar the area is ground. -1 where the box is under 8 pixels either way or
// no bar is found.
float StemUnderVowelBarInArea(Rows image, int w, int h, const PixelRect& box) {
  if (!image || box.x1 - box.x0 < 8 || box.y1 - box.y0 < 8) return -1.0f;
  const int x0 = std::max(0, box.x0), x1 = std::min(w - 1, box.x1);
  const int gw = x1 - x0 + 1;
  const int box_h = box.y1 - box.y0 + 1;
  const auto wide = [&](int y) {
    int run = 0, longest = 0;
    for (int x = x0; x <= x1; ++x) {
      run = image[y][x] ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    return 2 * longest >= gw;
  };
  int bar = -1;
  for (int y = std::max(0, box.y0 + box_h / 3); y <= std::min(h - 1, box.y1 + box_h / 2); ++y)
    if (wide(y)) bar = y;
  if (bar < 0) return -1.0f;
  const int gh = bar - box.y0 + 1;
  const int m0 = x0 + gw / 3, m1 = x0 + (2 * gw) / 3;
  int rows = 0;
  for (int y = bar + 1; y < h && y <= bar + gh && !wide(y); ++y) {
    bool mid = false;
    for (int x = m0; x <= m1 && !mid; ++x) mid = image[y][x] != 0;
    rows += mid ? 1 : 0;
  }
  return static_cast<float>(rows) / static_cast<float>(gh);
}

// StemUnderVowelBarInArea: the share of the glyph's height a level's stem must hang under
// the bar, and the levels that must show it. Traced over the readings of ㅗ letters that
// either recogniser guessed from a bar that showed no stem (every candidate and pass of
// 17,280 frames): the 14 of ㅜ letters hung 0.31 to 1.0 on two levels or more; of the 22
// right ones, none did on two levels, three on one (0.31, 0.43, 0.72).
constexpr float kAreaStemShare = 0.3f;
constexpr int kAreaStemLevels = 2;

// Whether a consonant's crop shows a ㄹ's zigzag: within the box of its ink, two rows of the
// upper half or more whose ink all stands in the right two fifths (the upper gap, open on
// the left) and two rows of the lower half or more whose ink all stands in the left two
// fifths (the lower gap, open on the right). ㅎ's hat stands in the middle and its ring
// closes both sides. -1 where the crop is under 8 pixels either way, else 1 or 0.
int RieulZigShown(Rows binary, int w, int h) {
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  if (!binary || w < 8 || h < 8 || !InkBox(binary, w, h, &x0, &x1, &y0, &y1)) return -1;
  const int gw = x1 - x0 + 1, gh = y1 - y0 + 1;
  int right_only = 0, left_only = 0;
  for (int y = y0; y <= y1; ++y) {
    int first = -1, last = -1;
    for (int x = x0; x <= x1; ++x)
      if (binary[y][x]) {
        if (first < 0) first = x;
        last = x;
      }
    if (first < 0) continue;
    if (2 * (y - y0) < gh && 5 * (first - x0) >= 3 * gw) ++right_only;
    if (2 * (y - y0) >= gh && 5 * (last - x0) < 2 * gw) ++left_only;
  }
  return right_only >= 2 && left_only >= 2 ? 1 : 0;
}

// Whether a letter's vowel stands under its consonant (ㅗ, ㅜ).
bool VowelUnderConsonant(const char* letter) {
  const char code = HangulToCharCode(letter);
  if (!code) return false;
  for (char consonant : {'g', 'n', 'd', 'l', 'm', 'b', 's', 'o', 'j', 'c', 'k', 't', 'p', 'h'})
    for (char vowel : {'o', 'u'})
      if (CodeOf(static_cast<uint8_t>(consonant), vowel) == code) return true;
  return false;
}

}  // namespace

int EnclosedClearPixelsOverGaps(Rows binary, int w, int h) {
  if (!binary || w < 3 || h < 3) return 0;
  std::vector<uint8_t> thick(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  std::vector<uint8_t*> rows(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    rows[static_cast<size_t>(y)] = thick.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
    for (int x = 0; x < w; ++x) {
      bool ink = false;
      for (int dy = -1; dy <= 1 && !ink; ++dy)
        for (int dx = -1; dx <= 1 && !ink; ++dx) {
          const int yy = y + dy, xx = x + dx;
          ink = yy >= 0 && yy < h && xx >= 0 && xx < w && binary[yy][xx];
        }
      rows[static_cast<size_t>(y)][x] = ink ? 1 : 0;
    }
  }
  return EnclosedClearPixels(rows.data(), w, h);
}

int LegsApartShown(Rows binary, int w, int h) {
  int gx0 = 0, gx1 = -1, gy0 = 0, gy1 = -1;
  if (!binary || w < 8 || h < 8 || !LargestRunBox(binary, w, h, &gx0, &gx1, &gy0, &gy1)) return -1;
  const int gw = gx1 - gx0 + 1, gh = gy1 - gy0 + 1;
  if (gw < 8 || gh < 8) return -1;
  // How far the middle rows' ink stands in from the box's two sides, on average.
  float inset = 0.0f;
  int rows = 0;
  for (int y = gy0 + (3 * gh) / 10; y <= gy0 + (6 * gh) / 10; ++y) {
    int first = -1, last = -1;
    for (int x = gx0; x <= gx1; ++x)
      if (binary[y][x]) {
        if (first < 0) first = x;
        last = x;
      }
    if (first < 0) continue;
    inset += static_cast<float>((first - gx0) + (gx1 - last)) / static_cast<float>(gw);
    ++rows;
  }
  if (rows == 0) return -1;
  inset /= static_cast<float>(rows);
  // The longest run of ink along a row of the bottom fifth (three rows at least).
  const int bottom_rows = std::max(3, gh / 5);
  int longest = 0;
  for (int y = gy1 - bottom_rows + 1; y <= gy1; ++y) {
    int run = 0;
    for (int x = gx0; x <= gx1; ++x) {
      run = binary[y][x] ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  const bool apart = inset >= 0.4f;
  const bool open_bottom = 5 * longest < 3 * gw;
  return apart && open_bottom ? 1 : 0;
}

float LeastClearTopCorner(Rows binary, int w, int h) {
  int gx0 = 0, gx1 = -1, gy0 = 0, gy1 = -1;
  if (!binary || w < 8 || h < 8 || !LargestRunBox(binary, w, h, &gx0, &gx1, &gy0, &gy1)) return -1.0f;
  const int gw = gx1 - gx0 + 1, gh = gy1 - gy0 + 1;
  if (gw < 8 || gh < 8) return -1.0f;
  // The corner's patch: n rows from the box's top, n columns in from its side.
  const int n = std::max(2, static_cast<int>(0.3f * static_cast<float>(std::min(gw, gh)) + 0.5f));
  float least = 1.0f;
  for (const bool left : {true, false}) {
    int clear = 0;
    for (int y = gy0; y < gy0 + n; ++y) {
      int k = 0;
      while (k < n && !binary[y][left ? gx0 + k : gx1 - k]) ++k;
      clear += k;
    }
    least = std::min(least, static_cast<float>(clear) / static_cast<float>(n * n));
  }
  return least;
}

// The pieces of a consonant's crop that ConsonantGapShape looks at: 4-connected runs of a
// fifth of the largest or more. Grain stays out; a stroke the binarisation broke stays in (a
// night 라 whose upper post broke on a level: its top bar and post about 0.4 of the rest,
// whose largest run alone was a ㄷ).
constexpr int kGapPieceShare = 5;

int ConsonantGapShape(Rows binary, int w, int h) {
  if (!binary || w < 8 || h < 8) return -1;
  const StrokePieces pieces = LabelStrokePieces(binary, w, h);
  const std::vector<int>& sizes = pieces.sizes;
  if (sizes.empty()) return -1;
  const int largest = *std::max_element(sizes.begin(), sizes.end());
  auto kept = [&](int x, int y) {
    const int l = pieces.At(x, y, w);
    return l >= 0 && kGapPieceShare * sizes[static_cast<size_t>(l)] >= largest;
  };
  int gx0 = w, gx1 = -1, gy0 = h, gy1 = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (kept(x, y)) gx0 = std::min(gx0, x), gx1 = std::max(gx1, x), gy0 = std::min(gy0, y), gy1 = std::max(gy1, y);
  const int gw = gx1 - gx0 + 1, gh = gy1 - gy0 + 1;
  if (gw < 8 || gh < 8) return -1;
  const int quarter = std::max(1, gw / 4);
  // The gaps as (rows, rows closed on the left, rows closed on the right), top down.
  struct Gap {
    int rows = 0, left = 0, right = 0;
  };
  std::vector<Gap> gaps;
  bool bar_above = false, in_gap = false;
  for (int y = gy0; y <= gy1; ++y) {
    int run = 0, longest = 0;
    bool left = false, right = false;
    for (int x = gx0; x <= gx1; ++x) {
      const bool ink = kept(x, y);
      run = ink ? run + 1 : 0;
      longest = std::max(longest, run);
      left = left || (ink && x < gx0 + quarter);
      right = right || (ink && x > gx1 - quarter);
    }
    if (2 * longest >= gw) {
      bar_above = true;
      in_gap = false;
      continue;
    }
    if (!bar_above) continue;
    if (!in_gap) gaps.emplace_back();
    in_gap = true;
    gaps.back().rows += 1;
    gaps.back().left += left ? 1 : 0;
    gaps.back().right += right ? 1 : 0;
  }
  // A gap the box's foot ends (no bar under it) is the consonant's open foot, not a gap.
  if (in_gap) gaps.pop_back();
  if (gaps.empty()) return 0;
  auto closed = [](int rows, int side) { return 2 * side > rows; };
  const Gap& first = gaps.front();
  const bool first_left = closed(first.rows, first.left), first_right = closed(first.rows, first.right);
  if (first_right) return kGapClosedRight;
  return gaps.size() == 1 && first_left ? kDigeutGap : 0;
}


void CPlateRecogA::LocateLetterArea(int kind, const PLATEAREAINFO* area) {
  CLetterBoxLocator* loc = m_activeLetterLocator;
  loc->MakeLevelImages(kind, *area);
  loc->FilterLevelRegions();
  loc->BuildLayoutVectors(m_strokeCounts, m_layoutVectors);
}

void CPlateRecogA::ClassifyGlyphLayouts() {
  for (int i = 0; i < kLetterLevels; ++i) {
    const int n = m_strokeCounts[i];
    char c = '?';
    float d = 9999.0f;
    if (n >= 1 && n <= 7) {
      CMeshModel* model = m_hanModels[n - 1].get();
      if (model && model->count() > 0 && model->length() == 4 * n) {
        uint8_t label = '?';
        model->ClassifyNearest(m_layoutVectors[i], &label, &d);
        // A layout farther than 16 from its nearest prototype is refused, except a
        // one-stroke layout up to 20: it only hands the whole letter to the whole-syllable
        // models, whose own cut-off decides, while a far layout of two or more strokes
        // routes the consonant and vowel parts wrongly (a 버 taken as 보).
        const bool one_stroke = label == 'r' || label == 'f';
        c = (d > 16.0f && !(one_stroke && d <= 20.0f)) ? '?' : static_cast<char>(label);
        if (c == 'L' || c == 'e' || c == 'k') c = 'w';
        if (c == 'f') c = 'r';
      }
    }
    m_layoutClasses[i] = c;
    if (RecogADebugLevel() >= 3) DebugColorTextF(100 + 100 * i, 260, 3, "%c(%2d)", c, static_cast<int>(d));
  }
}

void CPlateRecogA::ReadUnknownLayoutsWhole12(int kind, const char* layouts, char* letter) {
  // The letters of the kind (아 바 사 자 배) stand close to the class digits and the serial
  // on condensed faces: a level's strokes keep a neighbour's fragment, or the consonant and
  // its ㅏ join, and the layout is far from every prototype ('?') or one lone blob ('c'),
  // which the part path never reads. The whole-letter models read such a level's glyph
  // as it stands, their own cut-off and the vote over the levels deciding. So on every
  // kind of those five letters: at night the one-row and the stacked commercial plates'
  // letters, too, stand on levels without a layout.
  if (!CommercialLetterKind(kind) || letter[0]) return;
  bool any = false;
  for (int i = 0; i < kLetterLevels; ++i) {
    const bool unknown = (layouts[i] == '?' && m_strokeCounts[i] > 0) || layouts[i] == 'c';
    m_layoutClasses[i] = unknown ? 'd' : layouts[i];
    any = any || unknown;
  }
  if (!any) return;
  PrepareAllGlyphs(1);
  RecogniseLetter(kind, letter);
  if (letter[0] && (!KindCarriesLetter(kind, letter) || WholeReadLeftToWiderAreas(kind, m_letterVotes))) {
    letter[0] = letter[1] = 0;
    NoteLetterDoubt(0, 1.0f, 1.0f, false);
  }
}

void CPlateRecogA::ReadBlobLevelsWhole12(int kind, const char* layouts, char* letter) {
  // On condensed and stroke faces the kind's letter often stands as one blob on most
  // levels (the consonant joined to its ㅏ or ㅐ): the stroke lists refuse the blob whole,
  // the level keeps no stroke and no layout, and the whole-letter models never see a
  // glyph that is plain. Such a level's blob is cut whole and read beside the levels of
  // unknown layouts, the models' cut-off and the vote over the levels deciding (on every
  // commercial kind, as above).
  if (!CommercialLetterKind(kind) || letter[0]) return;
  CLetterBoxLocator* loc = m_activeLetterLocator;
  bool blob[kLetterLevels] = {};
  int blobs = 0;
  for (int i = 0; i < kLetterLevels; ++i) {
    blob[i] = m_strokeCounts[i] == 0 && loc->TakeBlobAsBound(i);
    blobs += blob[i] ? 1 : 0;
  }
  if (blobs == 0) return;
  char before[kLetterSlots];
  std::memcpy(before, m_layoutClasses, sizeof(before));
  for (int i = 0; i < kLetterLevels; ++i) {
    const bool unknown = (layouts[i] == '?' && m_strokeCounts[i] > 0) || layouts[i] == 'c';
    m_layoutClasses[i] = (blob[i] || unknown) ? 'd' : layouts[i];
  }
  PrepareAllGlyphs(1);
  RecogniseLetter(kind, letter);
  if (letter[0] && KindCarriesLetter(kind, letter) && !WholeReadLeftToWiderAreas(kind, m_letterVotes)) return;
  letter[0] = letter[1] = 0;
  NoteLetterDoubt(0, 1.0f, 1.0f, false);
  if (ReadChaLevelsAsJa12(letter)) return;
  if (ReadLevelsOfOneCarriedLetter12(kind, letter)) return;
  // Unread: the levels' bounds, layouts and crops go back as the earlier reads left them
  // (the decision's counter checks read them).
  for (int i = 0; i < kLetterLevels; ++i)
    if (blob[i]) loc->ClearBlobBound(i);
  std::memcpy(m_layoutClasses, before, sizeof(before));
  PrepareAllGlyphs(1);
}

bool CPlateRecogA::ReadChaLevelsAsJa12(char* letter) {
  // The kind carries no 차: a 자 whose ㅈ joins its ㅏ in one blob (a slanted or heavy
  // face at night) is read 차 on every level, the models unsure against 카 or 파, none of
  // which the kind carries either. Where every level the models read took the blob for
  // 차, and four levels at least, the letter is 자: the kind's only letter of that shape.
  int cha = 0;
  float ratio = 0.0f;
  for (int i = 0; i < kLetterLevels; ++i) {
    if (m_layoutClasses[i] != 'd') continue;
    const uint8_t label = m_modelLabels[i];
    if (label == 0 || label == '?') continue;
    if (label != 'F') return false;
    ++cha;
    ratio = std::max(ratio, m_modelRatios[i]);
  }
  if (cha < 4) return false;
  CharCodeToHangul('p', letter);
  letter[2] = 0;
  // Its own path ('j'): the checks of a whole-letter reading would weigh the levels' 차
  // against it, which is the reading this rule settles.
  NoteLetterDoubt('j', ratio, ratio, false);
  m_letterVotes = cha;
  m_letterLevels = cha;
  return true;
}

int CPlateRecogA::AeBarLevels(uint8_t label) const {
  int bars = 0;
  for (int i = 0; i < kLetterLevels; ++i)
    if (m_layoutClasses[i] == 'd' && m_modelLabels[i] == label &&
        TickSideOfVowelStem(m_partRows[i], m_partW[i], m_partH[i]) < 0)
      ++bars;
  return bars;
}

bool CPlateRecogA::ReadLevelsOfOneCarriedLetter12(int kind, char* letter) {
  // The models read a construction plate's letter on its blob levels unsurely (0.8 to 0.99
  // over a night's grain or a stroke face's joined strokes), and the vote refuses every
  // level, while the levels name the same letter of the kind, the others a letter the kind
  // does not carry (자 with 저 or 가 on a level or two, 사 with 파). Where the levels the
  // models read name one letter the kind carries, kOneLetterLevels12 levels or more and
  // more than name letters it does not carry, that letter is read. A 배 needs ㅐ's bar
  // shown on kAeBarLevels12 of its levels: a 바 of a brush face whose ㅂ's right post the
  // models take for ㅐ's first stem is read 배 on every level, with ㅏ's tick on the right.
  if (kind != 12) return false;
  uint8_t only = 0;
  int count = 0, others = 0;
  float ratio = 0.0f;
  char read[3] = {0, 0, 0};
  for (int i = 0; i < kLetterLevels; ++i) {
    if (m_layoutClasses[i] != 'd') continue;
    const uint8_t label = m_modelLabels[i];
    if (label == 0 || label == '?') continue;
    char text[3] = {0, 0, 0};
    CharCodeToHangul(static_cast<char>(label), text);
    if (!KindCarriesLetter(kind, text)) {
      ++others;
      continue;
    }
    if (only != 0 && label != only) return false;
    only = label;
    std::memcpy(read, text, 2);
    ++count;
    ratio = std::max(ratio, m_modelRatios[i]);
  }
  if (count < kOneLetterLevels12 || others >= count) return false;
  if (only == static_cast<uint8_t>(CodeOf('b', 'i')) && AeBarLevels(only) < kAeBarLevels12) return false;
  std::memcpy(letter, read, 2);
  letter[2] = 0;
  // Its own path ('o'): the checks of a whole-letter reading weigh the levels' vote, which
  // this rule overrides, and the decision weighs the region name the letter completes.
  NoteLetterDoubt('o', ratio, ratio, false);
  m_letterVotes = count;
  m_letterLevels = count;
  return true;
}

bool CPlateRecogA::ReadRieulLevelsShownByTheGlyph(char* letter) {
  // The whole-letter models read a ㄹ letter unsurely (0.82 to 1.00) on a night's blur or a
  // brush face's strokes, its second choice 타 (a ㄹ whose gaps closed up): the vote refuses
  // every level though all of them name the letter. Where every labelled whole level names
  // one ㄹ letter, kRieulLevels or more, and the levels show the ㄹ beside its vowel (the
  // zigzag of its two gaps beside ㅏ or ㅓ, the middle bar over an open inside above ㅗ or
  // ㅜ), the letter is read. A level read 타 counts for 라 only where its second choice is
  // 라: a 다 whose inside the blur filled was read 타 with 다, 마 or 차 second on every level,
  // and its levels showed the zigzag too (three plates of 2,880 frames read 라 so).
  uint8_t only = 0;
  int count = 0;
  float ratio = 0.0f;
  for (int i = 0; i < kLetterLevels; ++i) {
    if (!InSet(m_layoutClasses[i], kWholeSet)) continue;
    uint8_t label = m_bestLabels[i];
    if (label == 0 || label == ' ' || label == '?') continue;
    if (label == 'H' && m_secondLabels[i] == 'd') label = 'd';
    if (!InSet(static_cast<char>(label), "dkT7") || (only != 0 && label != only)) return false;
    only = label;
    ++count;
    ratio = std::max(ratio, m_ratios[i]);
  }
  if (count < kRieulLevels) return false;
  const bool across = only == 'T' || only == '7';
  if (across ? !RieulBarWithoutCounterBesideVowel(true) : !RieulZigShownBesideVowel()) return false;
  CharCodeToHangul(static_cast<char>(only), letter);
  letter[2] = 0;
  // Its own path ('l'): the levels are unanimous, and the vote's checks weigh levels read
  // under the cut-off, which this look overrides.
  NoteLetterDoubt('l', ratio, ratio, false);
  m_letterVotes = count;
  m_letterLevels = count;
  return true;
}

void CPlateRecogA::ReadUnknownLayoutsWhole(int kind, const char* layouts, char* letter) {
  // A letter whose strokes matched no layout on any level (a heavy face whose strokes join,
  // a face whose letter stands taller or narrower than the table's) never reaches the
  // models: the letter is unread however plain its glyph. The whole-letter models read each
  // level's glyph as it stands, their own cut-off and the vote over the levels deciding, as
  // on the construction plates. Only where no level found a layout (a level that did holds
  // the parts another path read, and a whole reading against it was a guess: 라 read 러),
  // and only a letter two levels read alike. Only a letter over or under its vowel (ㅗ, ㅜ):
  // beside a vertical vowel the models read the tick's side from the whole glyph, and a
  // heavy 하 was read 허 on every level; the vowel scan that checks the side needs the
  // parts a layout cuts; a letter beside it is held where the glyph's tick agrees
  // (HoldWholeLetterBesideStem), and so is one that the levels without a layout read where
  // other levels found one.
  if (kind == 12 || letter[0]) return;
  int unknown = 0;
  bool layout_found = false;
  for (int i = 0; i < kLetterLevels; ++i) {
    const bool no_layout = (layouts[i] == '?' && m_strokeCounts[i] > 0) || layouts[i] == 'c';
    if (!no_layout && layouts[i] != '?' && layouts[i] != 0) layout_found = true;
    unknown += no_layout ? 1 : 0;
  }
  if (unknown == 0) return;
  char before[kLetterSlots];
  std::memcpy(before, m_layoutClasses, sizeof(before));
  for (int i = 0; i < kLetterLevels; ++i) {
    const bool no_layout = (layouts[i] == '?' && m_strokeCounts[i] > 0) || layouts[i] == 'c';
    m_layoutClasses[i] = no_layout ? 'd' : (layout_found ? '?' : layouts[i]);
  }
  PrepareAllGlyphs(1);
  RecogniseLetter(kind, letter);
  if (layout_found) {
    // Where other levels found a layout, their path left the letter unread: the levels
    // without one are read whole alone, a letter beside a vertical vowel whose glyph shows
    // the tick on its side is held, and one over or under its vowel that they name plainly
    // (LayoutlessLevelsNameLetterSurely) is read. The levels' layouts and crops are put
    // back as the layout path left them (the counter checks of the decision read them).
    if (letter[0] && KindCarriesLetter(kind, letter) && m_letterVotes >= 2 && !VowelUnderConsonant(letter))
      HoldWholeLetterBesideStem(letter);
    if (!LayoutlessLevelsNameLetterSurely(kind, letter)) {
      letter[0] = letter[1] = 0;
      NoteLetterDoubt(0, 1.0f, 1.0f, false);
    } else {
      m_letterPath = 'f';
    }
    std::memcpy(m_layoutClasses, before, sizeof(before));
    PrepareAllGlyphs(1);
    return;
  }
  if (letter[0] && KindCarriesLetter(kind, letter) && m_letterVotes >= 2 && !VowelUnderConsonant(letter))
    HoldWholeLetterBesideStem(letter);
  if (letter[0] && KindCarriesLetter(kind, letter) && m_letterVotes >= 2 && VowelUnderConsonant(letter)) {
    m_letterPath = 'f';
    return;
  }
  letter[0] = letter[1] = 0;
  NoteLetterDoubt(0, 1.0f, 1.0f, false);
}

bool CPlateRecogA::LayoutlessLevelsNameLetterSurely(int kind, const char* letter) const {
  // Where some levels found a layout and their path left the letter unread, the levels
  // without one read whole are a guess against them (a 로 read 루) unless they name the
  // letter plainly: every level that voted read it, and kSureLayoutlessLevels of them or
  // more read it under kSureLevelRatio. Only a letter over or under its vowel, as where no
  // level found a layout.
  if (!letter[0] || !KindCarriesLetter(kind, letter) || !VowelUnderConsonant(letter)) return false;
  if (m_letterVotes != m_letterLevels) return false;
  const uint8_t code = static_cast<uint8_t>(HangulToCharCode(letter));
  int sure = 0;
  for (int i = 0; i < kLetterLevels; ++i)
    if (m_layoutClasses[i] == 'd' && m_bestLabels[i] == code && m_ratios[i] < kSureLevelRatio) ++sure;
  return sure >= kSureLayoutlessLevels;
}

void CPlateRecogA::HoldWholeLetterBesideStem(const char* letter) {
  // A letter beside a vertical vowel read whole, without a layout, is held, not taken: the
  // wider and the scaled areas may still read it along a layout (a 배 read on its vowel's
  // path there), and the held reading stands only where they read nothing. It is held
  // only where the glyph shows the vowel's tick on the letter's side of the stem.
  if (m_heldWhole.letter[0] || !WholeGlyphTickAgrees(letter)) return;
  std::memcpy(m_heldWhole.letter, letter, 2);
  m_heldWhole.ratio = m_letterRatio;
  m_heldWhole.modelRatio = m_letterModelRatio;
  m_heldWhole.overturned = m_letterOverturned;
  m_heldWhole.thinVowel = m_letterThinVowel;
  m_heldWhole.votes = m_letterVotes;
  m_heldWhole.levels = m_letterLevels;
  m_heldWhole.sureLevels = m_letterSureLevels;
}

void CPlateRecogA::TakeHeldWholeLetter(char* letter) {
  if (!letter[0] && m_heldWhole.letter[0]) {
    std::memcpy(letter, m_heldWhole.letter, 2);
    letter[2] = 0;
    NoteLetterDoubt('f', m_heldWhole.ratio, m_heldWhole.modelRatio, m_heldWhole.overturned, m_heldWhole.thinVowel);
    m_letterVotes = m_heldWhole.votes;
    m_letterLevels = m_heldWhole.levels;
    m_letterSureLevels = m_heldWhole.sureLevels;
  }
  m_heldWhole = HeldWholeLetter{};
}

bool CPlateRecogA::WholeGlyphTickAgrees(const char* letter) const {
  const uint8_t code = static_cast<uint8_t>(HangulToCharCode(letter));
  char vowel = 0;
  for (char consonant : {'g', 'n', 'd', 'l', 'm', 'b', 's', 'o', 'j', 'c', 'k', 't', 'p', 'h'})
    for (char v : {'a', 'e', 'i'})
      if (CodeOf(static_cast<uint8_t>(consonant), v) == static_cast<char>(code)) vowel = v;
  if (!vowel) return false;
  const int want = vowel == 'a' ? 1 : -1;
  int agree = 0;
  for (int i = 0; i < kLetterLevels; ++i) {
    if (!InSet(m_layoutClasses[i], kWholeSet) || m_bestLabels[i] != code) continue;
    const int side = TickSideOfVowelStem(m_partRows[i], m_partW[i], m_partH[i]);
    if (side == -want) return false;
    agree += side == want ? 1 : 0;
    // A 배 whose bars the crop lost shows ㅂ's posts and ㅐ's stems, four upright strokes.
    if (side == 0 && vowel == 'i' && FourStemsAcrossMiddle(m_partRows[i], m_partW[i], m_partH[i])) ++agree;
  }
  return agree >= 1;
}

void CPlateRecogA::PrepareGlyphFeatures(int level, int mode) {
  if (level < 0 || level >= kLetterLevels) return;
  char& c = m_layoutClasses[level];
  if (c != '?')
    m_activeLetterLocator->CutGlyphByLayout(level, &c, &m_partW[level], &m_partH[level], m_partRows[level],
                                            m_partGreyRows[level], &m_thirdW[level], &m_thirdH[level],
                                            m_thirdRows[level]);
  const int w = m_partW[level];
  const int h = m_partH[level];
  if (InSet(c, kWholeSet)) {
    if (w < 1 || h < 1) {
      std::memset(m_wholeFeatures[level], 0, sizeof(m_wholeFeatures[level]));
      std::memset(m_greyCopies[level], 0, sizeof(m_greyCopies[level]));
      m_feature.ClearResampled();
    } else {
      if (mode == 1)
        TapGlyph({'A', -1, level, kLetterLevels, m_partGreyRows[level], m_partRows[level], w, h, GlyphField::kLetter});
      m_feature.SetInput(w, h, 32, 48, m_partGreyRows[level], m_partRows[level], mode);
      m_feature.Extract();
      std::memcpy(m_wholeFeatures[level], m_feature.features(), sizeof(m_wholeFeatures[level]));
      Rows resampled = m_feature.resampled();
      for (int y = 0; y < 48; ++y) std::memcpy(m_greyCopies[level][y], resampled[y], 32);
    }
  } else if (InSet(c, kPartSet)) {
    if (w < 15 || h < 1) {
      std::memset(m_partFeatures[level], 0, sizeof(m_partFeatures[level]));
      std::memset(m_feature.features(), 0, 60);
      m_feature.ClearResampled();
    } else {
      m_feature.SetInput(w, h, 20, 24, m_partGreyRows[level], m_partRows[level], mode);
      m_feature.Extract();
      std::memcpy(m_partFeatures[level], m_feature.features(), sizeof(m_partFeatures[level]));
    }
  } else {
    return;
  }
  if (RecogADebugLevel() >= 2) m_feature.Show(100 + 100 * level, 290, 1.0f);
}

void CPlateRecogA::PrepareAllGlyphs(int mode) {
  if (RecogADebugLevel() >= 2) DisplayFillRect(0, 290, 800, 480, 0);
  for (int level = 0; level < kLetterLevels; ++level) PrepareGlyphFeatures(level, mode);
}

void CPlateRecogA::TakeCutGlyph(int i) {
  const CLetterBoxLocator* loc = m_activeLetterLocator;
  m_cutW[i] = loc->m_glyphW;
  m_cutH[i] = loc->m_glyphH;
  m_cutRows[i] = loc->glyph_bilevel();
}

int CPlateRecogA::VoteLetterCodes(char* classes, const uint8_t* labels, const float* ratios, char layout_class,
                                  float* ratio_out, int halve) {
  char saved[kLetterSlots];
  std::memcpy(saved, classes, kLetterLevels);
  int k = 0;
  for (int i = 0; i < kLetterLevels; ++i)
    if (classes[i] == layout_class) ++k;
  if (halve) {
    int clear = k / 2 + 1;
    for (int i = kLetterLevels - 1; i >= 0 && clear > 0; --i)
      if (classes[i] == layout_class) {
        classes[i] = '?';
        --clear;
      }
  }
  int scores[26] = {};
  for (int i = 0; i < kLetterLevels; ++i) {
    if (classes[i] != layout_class || labels[i] < 'a' || labels[i] > 'z') continue;
    scores[labels[i] - 'a'] += ratios[i] > 0.75f ? 1 : (ratios[i] > 0.45f ? 2 : 3);
  }
  const int top = *std::max_element(scores, scores + 26);
  m_letterVotes = top;
  m_letterLevels = 0;
  for (int sc : scores) m_letterLevels += sc;
  int chosen = -1;
  if (top > 0) {
    float best = 2.0f;
    for (int i = 0; i < kLetterLevels; ++i) {
      if (classes[i] != layout_class || labels[i] < 'a' || labels[i] > 'z') continue;
      if (scores[labels[i] - 'a'] == top && ratios[i] < best) {
        best = ratios[i];
        chosen = i;
      }
    }
    if (chosen >= 0) *ratio_out = best;
  }
  std::memcpy(classes, saved, kLetterLevels);
  return chosen;
}

int CPlateRecogA::IsCodeInFirstHalf(char layout_class, uint8_t label, const uint8_t* labels) const {
  int k = 0;
  for (int i = 0; i < kLetterLevels; ++i)
    if (m_layoutClasses[i] == layout_class) ++k;
  int n = k / 2 + 1;
  for (int i = 0; i < kLetterLevels && n > 0; ++i) {
    if (m_layoutClasses[i] != layout_class) continue;
    if (labels[i] == label) return 1;
    --n;
  }
  return 0;
}

void CPlateRecogA::ReadHorizontalVowelSyllable(int kind, char layout_class, uint8_t* labels, float* ratios,
                                               char* letter) {
  letter[0] = 0;
  for (int i = 0; i < kLetterLevels; ++i)
    if (m_layoutClasses[i] == 'a' || m_layoutClasses[i] == 'w') m_layoutClasses[i] = 'h';
  if (layout_class == 'a' || layout_class == 'w') layout_class = 'h';
  float vote_ratio = 1.0f;
  int q = VoteLetterCodes(m_layoutClasses, labels, ratios, layout_class, &vote_ratio, 0);
  if (q < 0) return;
  // Consonants that the classifier confuses with a close neighbour vote again with the
  // levels of the first half only.
  const uint8_t c = labels[q];
  if ((c == 'g' && IsCodeInFirstHalf(layout_class, 'k', labels)) || (c == 'n' && IsCodeInFirstHalf(layout_class, 's', labels)) ||
      (c == 's' && IsCodeInFirstHalf(layout_class, 'j', labels))) {
    q = VoteLetterCodes(m_layoutClasses, labels, ratios, layout_class, &vote_ratio, 1);
    if (q < 0) return;
  }
  if (vote_ratio > RecogAParams().m_hanUncCutoff) return;
  // The consonant models know no ㄹ: a 로 or 루 whose layout took this path is read as
  // another consonant, mostly by levels that are each unsure. A consonant that fewer than
  // half of its levels read surely is left unread.
  int voted = 0;
  if (!HalfTheVotesSure(layout_class, labels, ratios, labels[q], &voted)) return;
  bool other_stem = false;
  int v = ScanHorizontalVowel(kind, kLetterLevels, m_layoutClasses, layout_class, q, labels, m_thirdW, m_thirdH,
                              m_thirdRows, &other_stem);
  // A bar seen without the stem under or over it is taken as ㅗ; that guess needs two
  // levels of the consonant at least: one level alone read 주 as 조 and 배 as 보.
  if (m_lastStageResult != 1 && v == 0 && voted < 2) return;
  const bool bar_guessed_o = m_lastStageResult != 1 && v == 0;
  if (bar_guessed_o) v = 1;
  char vowel = 0;
  if (v == 2)
    vowel = 'u';
  else if (v == 1)
    vowel = 'o';
  else if (v == 0 && kind <= 3)
    vowel = 'i';
  if (!vowel) return;
  uint8_t consonant = labels[q];
  // A ㄹ whose inner gaps the blur filled (a small letter at night) is a solid block above
  // its vowel: the consonant models know no ㄹ and read the block ㅁ or ㅇ, and a 루 or 로
  // was read 무 or 모. A ㅁ or ㅇ that most of its levels show without a hole is left to
  // the whole-letter models.
  if (!ConsonantHoleShown(layout_class, consonant, labels)) return;
  if (!MieumPostsShown(layout_class, consonant, labels)) return;
  // ㅇ and ㅁ above ㅜ or ㅗ are told apart by the corners of the consonant.
  bool corners_undecided = false;
  if ((consonant == 'o' || consonant == 'm') && (vowel == 'u' || vowel == 'o')) {
    for (int i = 0; i < kLetterLevels; ++i)
      if (labels[i] == 'o' || labels[i] == 'm') {
        labels[i] = DecideIeungMieum(m_layoutClasses, kind, vowel == 'u' ? 1 : 0, i, m_partW, m_partH, m_partRows);
        ratios[i] = 0.69f;
      }
    const float model_ratio = vote_ratio;
    const uint8_t model_consonant = consonant;
    const int q2 = VoteLetterCodes(m_layoutClasses, labels, ratios, layout_class, &vote_ratio, 0);
    if (q2 >= 0) consonant = labels[q2];
    // Corners that overturn a consonant the models read surely are no evidence either way:
    // a ㅁ whose post or top bar is faint or cut has round corners (모 read 오), and a ㄹ
    // the models took for ㅁ has them too (루 read 우). The letter is left to the
    // whole-letter models.
    if (consonant != model_consonant && model_ratio <= 0.75f) return;
    if (q2 >= 0) q = q2;
    corners_undecided = q2 < 0;
  }
  bool has_a = false, has_r = false;
  for (int i = 0; i < kLetterLevels; ++i) {
    has_a = has_a || m_layoutClasses[i] == 'A';
    has_r = has_r || m_layoutClasses[i] == 'r';
  }
  if ((((consonant == 'j' && (vowel == 'o' || vowel == 'i')) || (consonant == 's' && vowel == 'i')) && has_a) ||
      (consonant == 'h' && vowel == 'o' && has_r)) {
    for (int i = 0; i < kLetterLevels; ++i)
      if (m_layoutClasses[i] == 'h' || m_layoutClasses[i] == 'w' || m_layoutClasses[i] == 'a') m_layoutClasses[i] = '?';
    letter[0] = '>';
    return;
  }
  letter[0] = CodeOf(consonant, vowel);
  letter[1] = 0;
  // A consonant that one level alone read, where a whole-letter level read another letter
  // surely enough (a 로 whose ㄹ one level's consonant models read ㄱ, read 고), is disputed
  // by the letter area's own levels: thin, as a vowel chosen against a stem the scan saw.
  NoteLetterDoubt('h', vote_ratio, vote_ratio, labels[q] != m_modelLabels[q],
                  (other_stem && (vowel == 'o' || vowel == 'u')) || (voted < 2 && WholeLevelReadsOther(letter[0])));
  m_letterCornersUndecided = corners_undecided;
  m_letterBarGuessedO = bar_guessed_o;
  NoteSureLevels(labels, ratios, labels[q]);
}

void CPlateRecogA::ReadVerticalVowelSyllable(uint8_t* labels, float* ratios, char* letter, int selector) {
  const int kind = m_currentKind;
  const bool debug = RecogADebugLevel() >= 2;
  float vote_ratio = 1.0f;
  const int q = VoteLetterCodes(m_layoutClasses, labels, ratios, 'v', &vote_ratio, 0);
  if (debug) DebugColorTextF(10, 830, 3, "V type 가장적절한 위치 : %d", q);
  letter[0] = 0;
  if (q < 0) return;
  if (vote_ratio > RecogAParams().m_hanUncCutoff) {
    if (debug) DebugColorTextF(10, 850, 3, "V type 가장적절한 위치 uncertainty : %4.2f", static_cast<double>(vote_ratio));
    return;
  }
  const uint8_t consonant = labels[q];
  if ((kind == 1 || kind == 3) && !(consonant && std::strchr("ojcskhbpt", consonant))) {
    if (debug) DebugColorTextF(10, 440, 14, "Reject By Reverse Not Match Char");
    return;
  }
  char vowel = 0;
  bool thin_vowel = false;
  bool tick_opposite = false;
  if (selector == 0) {
    float margin = 0.0f;
    const int v = ScanVerticalVowel(kind, consonant, labels, m_thirdW, m_thirdH, m_thirdRows, &margin);
    vowel = v == 1 ? 'e' : (v == 0 ? 'a' : 0);
    thin_vowel = margin < kThinVowelMargin;
  } else if (selector == 2) {
    const int v = ScanDoubleStrokeVowel(consonant, labels, m_thirdW, m_thirdH, m_thirdRows);
    vowel = v == 2 ? 'i' : (v == 0 ? 'a' : 0);
    // No second stroke is read ㅏ; where the vowel part does not show ㅏ's tick either
    // (a 배 whose part held one stem), or is too narrow to hold one, the ㅏ is thin.
    thin_vowel = vowel == 'a' && (!SingleStemTickShown(consonant, labels) || StemAloneInVowelPart(consonant, labels));
    // A tick left of the stem (ㅓ, which these kinds do not carry: a 저 of a kind-9 plate
    // read as kind 10) is read against the glyph: not even B's same letter backs it.
    tick_opposite = vowel == 'a' && TickLeftOfStemShown(consonant, labels);
    thin_vowel = thin_vowel || tick_opposite;
  } else {
    vowel = 'e';
  }
  if (kind == 22) {
    vowel = 'a';
    thin_vowel = false;
  }
  if (!vowel) return;
  // The consonant models know no ㄹ: a ㄹ beside ㅏ was read ㅁ. A ㅁ or ㅇ that most of
  // its levels show without a hole is left to the whole-letter models, as on the
  // consonant-over-vowel paths.
  if (!ConsonantHoleShown('v', consonant, labels)) return;
  if (!MieumPostsShown('v', consonant, labels)) return;
  if (m_lastStageResult == 1 && consonant == 'n' && vowel == 'e') {
    int changed = 0;
    for (int i = 0; i < kLetterLevels; ++i)
      if (m_layoutClasses[i] == 'r' || m_layoutClasses[i] == 'v') {
        m_layoutClasses[i] = 'r';
        ++changed;
      }
    if (changed > 0) {
      letter[0] = '>';
      return;
    }
  }
  letter[0] = CodeOf(consonant, vowel);
  letter[1] = 0;
  // As beside a horizontal vowel: a consonant one level alone read, against a whole-letter
  // level's other letter, is thin.
  int voted = 0;
  for (int i = 0; i < kLetterLevels; ++i) voted += m_layoutClasses[i] == 'v' && labels[i] == consonant ? 1 : 0;
  NoteLetterDoubt('v', vote_ratio, vote_ratio, labels[q] != m_modelLabels[q],
                  thin_vowel || (voted < 2 && WholeLevelReadsOther(letter[0])));
  NoteSureLevels(labels, ratios, labels[q]);
  m_letterTickOpposite = tick_opposite;
}

void CPlateRecogA::VoteWholeSyllable(const uint8_t* labels, const float* ratios, char* letter) {
  int counts[256] = {};
  for (int i = 0; i < kLetterLevels; ++i) {
    const uint8_t l = labels[i];
    if (InSet(m_layoutClasses[i], kWholeSet) && l != ' ' && l != 0 && l != '?') ++counts[l];
  }
  letter[0] = 0;
  const float cutoff = RecogAParams().m_hanUncCutoff;
  int first_rejected = -1;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int m = *std::max_element(counts, counts + 256);
    if (m == 0) return;
    int chosen = -1;
    float best = 1.0f;
    for (int i = 0; i < kLetterLevels; ++i) {
      const uint8_t l = labels[i];
      if (!InSet(m_layoutClasses[i], kWholeSet) || l == ' ' || l == 0 || l == '?') continue;
      if (counts[l] == m && ratios[i] < best) {
        best = ratios[i];
        chosen = i;
      }
    }
    // Once the label most levels read was refused as unsure, a label that one level alone
    // read is a guess against the others (a 거 whose levels read 거 unsurely and 머 once
    // was read 머): the letter stays unread.
    if (chosen >= 0 && best < cutoff && first_rejected >= 0 && m < 2) return;
    // Two labels read by as many levels each: the surer level's label is a coin toss (a 머
    // whose levels the ㅇ/ㅁ rule settled twice each way was read 어). The letter stays unread.
    if (chosen >= 0 && best < cutoff) {
      int tied = 0;
      for (int count : counts) tied += count == m ? 1 : 0;
      if (tied > 1) return;
    }
    // A label that one level alone read whole, settled by a glyph rule (ㅇ against ㅁ and
    // the like), where two levels or more hold a consonant and vowel layout, is a guess
    // against them (a 모 whose levels showed ㅁ above ㅗ and one level, merged, was ruled
    // 오): the letter stays unread.
    if (chosen >= 0 && best < cutoff && m < 2 && m_ruleSettled[chosen]) {
      int parts = 0;
      for (int i = 0; i < kLetterLevels; ++i) parts += InSet(m_layoutClasses[i], "ahwv") ? 1 : 0;
      if (parts >= 2) return;
    }
    // Where most levels of the label had a stroke under the glyph dropped for touching
    // the area's side (ㅗ's bar of a 노 read 누 without it), the label is not taken.
    if (chosen >= 0 && best < cutoff) {
      int with = 0, cut = 0;
      for (int i = 0; i < kLetterLevels; ++i) {
        if (!InSet(m_layoutClasses[i], kWholeSet) || labels[i] != labels[chosen]) continue;
        ++with;
        if (m_activeLetterLocator->StrokeCutUnderPart(i)) ++cut;
      }
      if (2 * cut > with) return;
    }
    if (chosen >= 0 && best < cutoff) {
      letter[0] = static_cast<char>(labels[chosen]);
      letter[1] = 0;
      m_letterVotes = m;
      m_letterLevels = 0;
      for (int c : counts) m_letterLevels += c;
      // A rule that decided alone over a torn model weighs as a rule against the model: the
      // letter does not stand alone or against B's, and stands where B read the same.
      NoteLetterDoubt('w', best, m_modelRatios[chosen],
                      labels[chosen] != m_modelLabels[chosen] || RuledOverUnsureModel(labels, labels[chosen]),
                      TickOppositeSettledVowel(labels[chosen]));
      NoteSureLevels(labels, ratios, labels[chosen]);
      break;
    }
    if (chosen >= 0) {
      counts[labels[chosen]] = 0;
      if (first_rejected < 0) first_rejected = chosen;
    } else {
      // No level of the tied labels is below 1.0: all of them are rejected.
      for (int& c : counts)
        if (c == m) c = 0;
    }
  }
  if (first_rejected >= 0 && (labels[first_rejected] == 'j' || labels[first_rejected] == 'm')) {
    ReadVerticalVowelSyllable(m_bestLabels, m_ratios, letter, 0);
    // A restart asked for on this fall-back is not taken: the letter stays unread.
    if (letter[0] == '>') letter[0] = 0;
  }
}

bool CPlateRecogA::SingleStemTickShown(uint8_t code, const uint8_t* labels) const {
  // The vertical scan's right side: ㅏ's tick shows its top and its bottom in the window.
  // Over the tuning sets every right ㅏ of the commercial kinds read on several levels
  // showed both; most 배 read 바 showed neither or one.
  bool right_tick = false;
  float margin = 0.0f;
  ScanVerticalVowel(m_currentKind, code, labels, m_thirdW, m_thirdH, m_thirdRows, &margin, &right_tick);
  return right_tick;
}

bool CPlateRecogA::WholeVowelAgainstLayouts(char code) const {
  // The part path left the letter unread and the whole-letter levels read it: where more
  // levels (two or more) hold the part layout of the other vowel (the consonant over a
  // bar where the letter has its vowel beside the consonant, or the other way round) than
  // read the letter, the vowel the whole levels saw is disputed by the letter's own
  // strokes (a 루 whose ㄹ five levels held above its bar, read 러 by one whole level).
  if (!code || !m_letterVotes) return false;
  const bool under = InSet(code, kOverOCodes) || InSet(code, kUnderUCodes);
  int across = 0;
  for (int i = 0; i < kLetterLevels; ++i) {
    const char c = m_layoutClasses[i];
    across += (under ? c == 'v' : (c == 'h' || c == 'a' || c == 'w')) ? 1 : 0;
  }
  return across >= 2 && across > m_letterVotes;
}

bool CPlateRecogA::TickLeftOfStemShown(uint8_t code, const uint8_t* labels) const {
  // The vertical scan chose ㅓ with its tick's top and bottom seen (margin above 0). Over
  // the tuning sets' ㅏ read on the double-stroke path, 25 readings showed it, every one a
  // wrong letter (ㅓ letters of kind-19 plates read as kind 10, 배 whose bar stood left).
  float margin = 0.0f;
  return ScanVerticalVowel(m_currentKind, code, labels, m_thirdW, m_thirdH, m_thirdRows, &margin) == 1 &&
         margin > 0.0f;
}

bool CPlateRecogA::StemAloneInVowelPart(uint8_t code, const uint8_t* labels) const {
  // ㅏ's stem and tick together span about half the consonant's width (over the tuning
  // sets' 바 on this path, 0.36 or more on the widest level); a vowel part under 0.3 of it
  // on every level holds one stem and the stub of a bar (a 배 whose second stem the cut
  // left out): no ㅏ's tick is shown there.
  int levels = 0;
  for (int i = 0; i < kLetterLevels; ++i) {
    if (labels[i] != code || m_layoutClasses[i] != 'v') continue;
    if (m_partW[i] <= 0 || m_thirdW[i] <= 0) continue;
    if (static_cast<float>(m_thirdW[i]) >= 0.3f * static_cast<float>(m_partW[i])) return false;
    ++levels;
  }
  return levels > 0;
}

bool CPlateRecogA::TickOppositeSettledVowel(uint8_t label) const {
  // The commercial kinds carry no 버: their 버 is settled as 바. The model saw a tick left
  // of the stem, where 바 has none and where ㅐ's bar stands between its two stems (a 배
  // read 버 on every level): the 바 rests on a stroke the glyph shows on the other side.
  const int k = m_currentKind;
  return label == 'l' && (k == 1 || k == 3 || k == 10);
}

bool CPlateRecogA::WholeLevelReadsOther(char code) const {
  const float cutoff = RecogAParams().m_hanUncCutoff;
  for (int i = 0; i < kLetterLevels; ++i) {
    const uint8_t l = m_bestLabels[i];
    if (InSet(m_layoutClasses[i], kWholeSet) && l != 0 && l != ' ' && l != '?' && l != static_cast<uint8_t>(code) &&
        m_ratios[i] < cutoff)
      return true;
  }
  return false;
}

void CPlateRecogA::LevelsOfLetter(const char* letter, int* whole_labelled, bool* whole_read_it,
                                  bool* whole_consonant, int* part_levels) const {
  *whole_labelled = 0;
  *whole_read_it = false;
  *whole_consonant = false;
  *part_levels = 0;
  const char code = HangulToCharCode(letter);
  if (!code) return;
  uint8_t consonant = 0;
  for (char c : {'g', 'n', 'd', 'l', 'm', 'b', 's', 'o', 'j', 'c', 'k', 't', 'p', 'h'})
    for (char v : {'a', 'e', 'o', 'u', 'i'})
      if (CodeOf(static_cast<uint8_t>(c), v) == code) consonant = static_cast<uint8_t>(c);
  for (int i = 0; i < kLetterLevels; ++i) {
    const uint8_t l = m_bestLabels[i];
    if (l == 0 || l == ' ' || l == '?') continue;
    if (InSet(m_layoutClasses[i], kWholeSet)) {
      ++*whole_labelled;
      if (l == static_cast<uint8_t>(code)) *whole_read_it = true;
      for (char v : {'a', 'e', 'o', 'u', 'i'})
        if (consonant && CodeOf(consonant, v) == static_cast<char>(l)) *whole_consonant = true;
    } else if (InSet(m_layoutClasses[i], kPartSet) && l == consonant) {
      ++*part_levels;
    }
  }
}

int CPlateRecogA::LevelsNamingConsonant(char consonant) const {
  if (!m_letterLevelsKept) return 0;
  int levels = 0;
  for (int i = 0; i < kLetterLevels; ++i) {
    const uint8_t l = m_bestLabels[i];
    if (l == 0 || l == ' ' || l == '?') continue;
    if (InSet(m_layoutClasses[i], kPartSet)) {
      levels += l == static_cast<uint8_t>(consonant) ? 1 : 0;
    } else if (InSet(m_layoutClasses[i], kWholeSet)) {
      for (char v : {'a', 'e', 'o', 'u', 'i'})
        if (CodeOf(static_cast<uint8_t>(consonant), v) == static_cast<char>(l)) {
          ++levels;
          break;
        }
    }
  }
  return levels;
}

bool CPlateRecogA::WholeLevelReadsOtherThan(const char* letter) const {
  return WholeLevelReadsOther(HangulToCharCode(letter));
}

void CPlateRecogA::WholeLevelsOfLetter(const char* letter, int* own, int* other_most) const {
  *own = *other_most = 0;
  const uint8_t code = static_cast<uint8_t>(HangulToCharCode(letter));
  if (!code) return;
  int counts[256] = {};
  for (int i = 0; i < kLetterLevels; ++i) {
    const uint8_t l = m_bestLabels[i];
    if (!InSet(m_layoutClasses[i], kWholeSet) || l == 0 || l == ' ' || l == '?') continue;
    if (l == code)
      ++*own;
    else
      *other_most = std::max(*other_most, ++counts[l]);
  }
}

int CPlateRecogA::LetterLevelsRead() const {
  int n = 0;
  for (int i = 0; i < kLetterLevels; ++i) {
    const char c = m_layoutClasses[i];
    const uint8_t l = m_bestLabels[i];
    n += c != 0 && c != '?' && l != 0 && l != ' ' && l != '?' ? 1 : 0;
  }
  return n;
}

bool CPlateRecogA::ConsonantHoleShown(char layout_class, uint8_t code, const uint8_t* labels) const {
  if (code != 'm' && code != 'o') return true;
  int holed = 0, levels = 0;
  for (int i = 0; i < kLetterLevels; ++i) {
    if (m_layoutClasses[i] != layout_class || labels[i] != code) continue;
    ++levels;
    if (ShowsHole(m_partGreyRows[i], m_partRows[i], m_partW[i], m_partH[i])) ++holed;
  }
  return 2 * holed > levels;
}

bool CPlateRecogA::SurelyReadAboveVowel(uint8_t consonant) const {
  for (int i = 0; i < kLetterLevels; ++i) {
    const char c = m_layoutClasses[i];
    if ((c == 'h' || c == 'a' || c == 'w') && m_bestLabels[i] == consonant && m_ratios[i] <= 0.75f) return true;
  }
  return false;
}

bool CPlateRecogA::RuledOverUnsureModel(const uint8_t* labels, uint8_t label) const {
  // Traced over the tuning sets' whole-path letters of recogniser A alone: with every
  // level settled by a rule whose model was at 0.85 or more, ten letters were wrong (모 read
  // 오 at 0.93-0.99, 머 read 어 at 0.98) and none right; below 0.85 nineteen right, five wrong.
  int levels = 0;
  for (int i = 0; i < kLetterLevels; ++i) {
    if (!InSet(m_layoutClasses[i], kWholeSet) || labels[i] != label) continue;
    if (!m_ruleSettled[i] || m_modelRatios[i] < 0.85f) return false;
    ++levels;
  }
  return levels > 0;
}

bool CPlateRecogA::MieumPostsShown(char layout_class, uint8_t code, const uint8_t* labels) const {
  if (code != 'm') return true;
  // Traced on the consonant paths' ㅁ: right ones show no side open over a fifth of the
  // glyph's height on most levels and a middle near the ground; the ㄹ read ㅁ showed an
  // open side of 0.41 or a middle of 0.94-1.0.
  int refused = 0, levels = 0;
  for (int i = 0; i < kLetterLevels; ++i) {
    if (m_layoutClasses[i] != layout_class || labels[i] != code) continue;
    ++levels;
    const int w = m_partW[i], h = m_partH[i];
    const float gap = std::max(PostGap(m_partGreyRows[i], m_partRows[i], w, h, 0),
                               PostGap(m_partGreyRows[i], m_partRows[i], w, h, 1));
    if (gap >= 0.2f || MiddleInk(m_partGreyRows[i], m_partRows[i], w, h) >= 0.8f) ++refused;
  }
  return 2 * refused <= levels;
}

bool CPlateRecogA::ConsonantPartOfLevel(int i, bool across, bool part_levels, int* pw, int* ph) const {
  const char c = m_layoutClasses[i];
  const int w = m_partW[i], h = m_partH[i];
  *pw = w;
  *ph = h;
  if (InSet(c, kWholeSet)) {
    *pw = across ? w : WidthLeftOfVowelStem(m_partRows[i], w, h);
    *ph = across ? HeightAboveVowelBar(m_partRows[i], w, h) : h;
  } else if (!part_levels || !InSet(c, kPartSet)) {
    return false;
  }
  return *pw != 0 && *ph != 0;
}

bool CPlateRecogA::CounterOnMostLevels(bool across, int (*enclosed)(Rows, int, int)) const {
  if (!m_letterLevelsKept) return false;
  int measured = 0, holed = 0;
  for (int i = 0; i < kLetterLevels; ++i) {
    int pw = 0, ph = 0;
    if (!ConsonantPartOfLevel(i, across, false, &pw, &ph)) continue;
    ++measured;
    if (enclosed(m_partRows[i], pw, ph) >= std::max(4, pw * ph / 30)) ++holed;
  }
  return holed >= 2 && 2 * holed > measured;
}

bool CPlateRecogA::CounterShownBesideVowel(bool across) const {
  // Traced over the tuning sets' letters with ㄱ, ㄴ, ㄷ, ㅅ or ㅈ that either recogniser
  // read right (1,334 readings, 2,523 whole-letter levels measured): no level's part held
  // clear pixels enclosed over 0.014 of it; a 무 read 두 showed a counter on all seven
  // levels. One level is not enough: a bold stroke face's ㅈ whose leg ran into ㅏ's stem
  // enclosed its middle on the one level measured (a right 자), as a ㅁ sharing its right
  // post with the stem did on one level of three (a 마 read 다).
  return CounterOnMostLevels(across, EnclosedClearPixels);
}

bool CPlateRecogA::CounterOverGapsBesideVowel(bool across) const {
  // Traced over the tuning sets and 4,800 further frames (the part as CounterShownBesideVowel
  // takes it, for every ㄱ, ㄴ, ㄷ, ㅅ or ㅈ letter read): of 1,442 readings of ㄷ glyphs it
  // marked none the plain counter left but two 더 (ㅓ's tick closing the ㄷ's mouth); of 6,334
  // of ㄱ, ㄴ, ㅅ and ㅈ glyphs one (a bold 자 whose leg met the stem); of ㅁ glyphs, a 모 read
  // 도 (two levels of three) and 20 more readings the plain counter missed.
  return CounterOnMostLevels(across, EnclosedClearPixelsOverGaps);
}

bool CPlateRecogA::MiddleBarShownBesideVowel(bool across) const {
  // Traced over the tuning sets' readings of 도, 두, 다 and 더 (either recogniser's, every
  // candidate and pass): of 188 right ones one showed the bar on most levels (a plate left
  // unread); three wrong ones did (로 read 도, 루 read 두 twice).
  return MiddleBarOnMostLevels(across, 0.0f);
}

bool CPlateRecogA::RieulBarWithoutCounterBesideVowel(bool across) const {
  // A ㄹ's two gaps open to the sides and enclose nothing; a ㅁ's counter, even where the
  // grain broke it or the middle-bar bands crossed a stroke of it, stays enclosed in part.
  // Traced over the whole-letter levels of 마, 머, 모 and 무 readings whose levels showed the
  // middle bar (tuning sets and 9,600 further frames): right ones enclosed 0.011 to 0.14 of
  // the part, the ㄹ letters read so 0.000 on most levels, up to 0.024 on a few.
  constexpr float kRieulEnclosedShare = 0.01f;
  return MiddleBarOnMostLevels(across, kRieulEnclosedShare);
}

bool CPlateRecogA::MiddleBarOnMostLevels(bool across, float enclosed_under) const {
  if (!m_letterLevelsKept) return false;
  int measured = 0, shown = 0;
  for (int i = 0; i < kLetterLevels; ++i) {
    int pw = 0, ph = 0;
    if (!ConsonantPartOfLevel(i, across, false, &pw, &ph)) continue;
    const int bar = MiddleBarShown(m_partRows[i], pw, ph);
    if (bar < 0) continue;
    ++measured;
    if (bar == 1 && enclosed_under > 0.0f &&
        static_cast<float>(EnclosedClearPixels(m_partRows[i], pw, ph)) >= enclosed_under * static_cast<float>(pw * ph))
      continue;
    shown += bar;
  }
  return shown >= 2 && 2 * shown > measured;
}

void CPlateRecogA::CountConsonantPartLevels(bool across, bool part_levels, PartMeasure measure, float from, float to,
                                            int* measured, int* shown) const {
  *measured = *shown = 0;
  if (!m_letterLevelsKept) return;
  for (int i = 0; i < kLetterLevels; ++i) {
    int pw = 0, ph = 0;
    if (!ConsonantPartOfLevel(i, across, part_levels, &pw, &ph)) continue;
    const float value = measure(m_partGreyRows[i], m_partRows[i], pw, ph);
    if (value < 0.0f) continue;
    ++*measured;
    *shown += value >= from && value < to ? 1 : 0;
  }
}

bool CPlateRecogA::TopNotchBesideVowel(bool across, float from, float to) const {
  int measured = 0, notched = 0;
  CountConsonantPartLevels(
      across, true, [](Rows, Rows binary, int w, int h) { return TopNotchDepth(binary, w, h); }, from, to, &measured,
      &notched);
  return notched >= std::min(measured, 2) && notched > 0 && 2 * notched > measured;
}

bool CPlateRecogA::TopBarShownBesideVowel(bool across) const {
  // Traced over the tuning sets' readings of 나, 너, 노 and 누 (either recogniser's, every
  // candidate and pass): of 532 right ones, three showed a bar reaching 0.65 of the glyph's
  // width on most levels (two plates: grainy night levels, a single level), none closed
  // over an inside; three wrong ones showed it with a closed level (더 read 너, 도 read 노,
  // 고 read 누). Right 다, 더, 도 and 두 reach 0.67 or more on most levels.
  if (!m_letterLevelsKept) return false;
  int measured = 0, reaching = 0, closed_bars = 0;
  for (int i = 0; i < kLetterLevels; ++i) {
    int pw = 0, ph = 0;
    if (!ConsonantPartOfLevel(i, across, true, &pw, &ph)) continue;
    float reach = 0.0f;
    bool closed = false;
    if (!TopBarShape(m_partRows[i], pw, ph, &reach, &closed)) continue;
    ++measured;
    if (reach < 0.65f) continue;
    ++reaching;
    closed_bars += closed ? 1 : 0;
  }
  return reaching >= std::min(measured, 2) && 2 * reaching > measured && closed_bars >= 1;
}

bool CPlateRecogA::TopReachBesideVowel(bool across, float from, float to) const {
  if (!m_letterLevelsKept) return false;
  int measured = 0, shown = 0;
  for (int i = 0; i < kLetterLevels; ++i) {
    const float reach = TopBarReachOfLevel(i, across);
    if (reach < 0.0f) continue;
    ++measured;
    shown += reach >= from && reach < to ? 1 : 0;
  }
  return shown >= 2 && 2 * shown > measured;
}

bool CPlateRecogA::MiddleInkedBesideVowel(bool across) const {
  // Traced over the readings of 모 and 무 (either recogniser's, every candidate and pass) of
  // the tuning sets and 9,600 further frames: the levels of 114 wrong ones (a ㄹ read ㅁ
  // nearly all) showed the middle at 0.98 or more of the strokes' darkness on most levels,
  // and 12 of 1,066 right ones did, all but two of them 모 (ㅗ's stem stands in the part
  // above the bar) read alike by both recognisers; the right ones B read alone or settled by
  // the top reached 0.96 at most on most levels.
  constexpr float kInkedMiddle = 0.98f;
  int measured = 0, inked = 0;
  CountConsonantPartLevels(across, true, MiddleInk, kInkedMiddle, std::numeric_limits<float>::infinity(), &measured,
                           &inked);
  return inked >= 2 && 2 * inked > measured;
}

bool CPlateRecogA::TopCornersBesideVowel(bool part_levels, float from, float to) const {
  int measured = 0, shown = 0;
  CountConsonantPartLevels(
      true, part_levels, [](Rows, Rows binary, int w, int h) { return LeastClearTopCorner(binary, w, h); }, from, to,
      &measured, &shown);
  return shown >= 2 && 2 * shown > measured;
}

bool CPlateRecogA::TopCornersOfConsonantParts(float from, float to) const {
  if (!m_letterLevelsKept) return false;
  int measured = 0, shown = 0;
  for (int i = 0; i < kLetterLevels; ++i) {
    if (!InSet(m_layoutClasses[i], kPartSet) || m_partW[i] == 0 || m_partH[i] == 0) continue;
    const float corner = LeastClearTopCorner(m_partRows[i], m_partW[i], m_partH[i]);
    if (corner < 0.0f) continue;
    ++measured;
    shown += corner >= from && corner < to ? 1 : 0;
  }
  return shown >= 2 && 2 * shown > measured;
}

bool CPlateRecogA::CounterOnConsonantLevels(uint8_t consonant) const {
  if (!m_letterLevelsKept) return false;
  int measured = 0, holed = 0;
  for (int i = 0; i < kLetterLevels; ++i) {
    if (!InSet(m_layoutClasses[i], kPartSet) || m_bestLabels[i] != consonant) continue;
    const int w = m_partW[i], h = m_partH[i];
    if (w == 0 || h == 0) continue;
    ++measured;
    if (EnclosedClearPixels(m_partRows[i], w, h) >= std::max(4, w * h / 30)) ++holed;
  }
  return holed >= 1 && 2 * holed > measured;
}

float CPlateRecogA::TopBarReachOfLevel(int i, bool across) const {
  if (!m_letterLevelsKept || i < 0 || i >= kLetterLevels) return -1.0f;
  int pw = 0, ph = 0;
  if (!ConsonantPartOfLevel(i, across, true, &pw, &ph)) return -1.0f;
  float reach = 0.0f;
  bool closed = false;
  if (!TopBarShape(m_partRows[i], pw, ph, &reach, &closed)) return -1.0f;
  return reach;
}

bool CPlateRecogA::AnyConsonantLevelShows(bool across, int (*look)(Rows, int, int)) const {
  if (!m_letterLevelsKept) return false;
  for (int i = 0; i < kLetterLevels; ++i) {
    int pw = 0, ph = 0;
    if (!ConsonantPartOfLevel(i, across, true, &pw, &ph)) continue;
    if (look(m_partRows[i], pw, ph) == 1) return true;
  }
  return false;
}

bool CPlateRecogA::HieutHatShownBesideVowel(bool across) const { return AnyConsonantLevelShows(across, HieutHatShown); }

bool CPlateRecogA::ApexTopBesideVowel(bool across) const { return TopShapeBesideVowel(across, false); }

bool CPlateRecogA::BarTopBesideVowel(bool across) const { return TopShapeBesideVowel(across, true); }

bool CPlateRecogA::TopShapeBesideVowel(bool across, bool bar) const {
  if (!m_letterLevelsKept) return false;
  int measured = 0, shown = 0;
  for (int i = 0; i < kLetterLevels; ++i) {
    int pw = 0, ph = 0;
    if (!ConsonantPartOfLevel(i, across, true, &pw, &ph)) continue;
    float reach = 0.0f;
    bool closed = false;
    if (!TopBarShape(m_partRows[i], pw, ph, &reach, &closed)) continue;
    ++measured;
    const float start = TopInkStart(m_partRows[i], pw, ph);
    if (bar)
      shown += reach >= 0.65f && start < 0.35f ? 1 : 0;
    else
      shown += reach < 0.45f && start >= 0.3f ? 1 : 0;
  }
  return shown >= std::min(measured, 2) && shown > 0 && 2 * shown > measured;
}

bool CPlateRecogA::LegsApartBesideVowel(bool across) const {
  if (!m_letterLevelsKept) return false;
  int measured = 0, shown = 0;
  for (int i = 0; i < kLetterLevels; ++i) {
    int pw = 0, ph = 0;
    if (!ConsonantPartOfLevel(i, across, true, &pw, &ph)) continue;
    const int legs = LegsApartShown(m_partRows[i], pw, ph);
    if (legs < 0) continue;
    ++measured;
    shown += legs;
  }
  return shown >= std::min(measured, 2) && shown > 0 && 2 * shown > measured;
}

bool CPlateRecogA::StackedCountersBesideVowel(bool across) const {
  return AnyConsonantLevelShows(across, StackedCountersShown);
}

bool CPlateRecogA::TopBarMissingBesideVowel(bool across, float below) const {
  int measured = 0, short_tops = 0;
  for (int i = 0; i < kLetterLevels; ++i) {
    const float reach = TopBarReachOfLevel(i, across);
    if (reach < 0.0f) continue;
    ++measured;
    short_tops += reach < below ? 1 : 0;
  }
  return measured > 0 && short_tops >= std::min(measured, 2) && 2 * short_tops > measured;
}

bool CPlateRecogA::VowelTickDeniesLetter(const char* letter) const {
  if (!m_letterLevelsKept) return false;
  const char code = HangulToCharCode(letter);
  if (!code) return false;
  char vowel = 0;
  for (char c : {'g', 'n', 'd', 'l', 'm', 'b', 's', 'o', 'j', 'c', 'k', 't', 'p', 'h'})
    for (char v : {'a', 'e', 'o', 'u', 'i'})
      if (CodeOf(static_cast<uint8_t>(c), v) == code) vowel = v;
  if (!vowel) return false;
  // Per side: the vowel crops of the levels cut beside the consonant (right of the stem,
  // left of it), the whole-letter levels whose tick reaches right of the stem, and the
  // vowel crops of the levels cut under the consonant (under the bar, over it).
  int right = 0, left = 0, whole_right = 0, bumps = 0, under = 0, over = 0;
  for (int i = 0; i < kLetterLevels; ++i) {
    const char c = m_layoutClasses[i];
    if (c == 'v') {
      const int side = TickSideOfVowelAlone(m_thirdRows[i], m_thirdW[i], m_thirdH[i], false);
      right += side > 0 ? 1 : 0;
      left += side < 0 ? 1 : 0;
    } else if (c == 'a' || c == 'h' || c == 'w') {
      const int side = TickSideOfVowelAlone(m_thirdRows[i], m_thirdW[i], m_thirdH[i], true);
      under += side > 0 ? 1 : 0;
      over += side < 0 ? 1 : 0;
    } else if (InSet(c, kWholeSet)) {
      whole_right += TickSideOfVowelStem(m_partRows[i], m_partW[i], m_partH[i]) > 0 ? 1 : 0;
      bumps += TickBumpRightOfStem(m_partRows[i], m_partW[i], m_partH[i]) ? 1 : 0;
    }
  }
  switch (vowel) {
    case 'a':
    case 'e':
    case 'i':
      // A vertical vowel where the levels cut a vowel under the consonant, with its tick,
      // and none beside it.
      if (under + over >= 2 && right + left == 0) return true;
      if (vowel == 'a') return left >= 2 && right == 0;
      // A ㅓ whose whole-letter levels show ㅏ's tick as a bump right of the stem.
      if (vowel == 'e') return (right >= 2 && left == 0) || bumps >= kBumpLevels;
      // ㅐ's first stem has its tick between the two stems: none reaches past the last.
      return right + whole_right >= 2;
    case 'o':
      return under >= 2 && over == 0;
    case 'u':
      return over >= 2 && under == 0;
    default:
      return false;
  }
}

bool CPlateRecogA::VowelUnderConsonantShownFor(const char* letter) const {
  if (!m_letterLevelsKept) return false;
  const char code = HangulToCharCode(letter);
  if (!code) return false;
  bool vertical = false;
  for (char c : {'g', 'n', 'd', 'l', 'm', 'b', 's', 'o', 'j', 'c', 'k', 't', 'p', 'h'})
    for (char v : {'a', 'e', 'i'})
      if (CodeOf(static_cast<uint8_t>(c), v) == code) vertical = true;
  if (!vertical) return false;
  int measured = 0, shown = 0;
  for (int i = 0; i < kLetterLevels; ++i) {
    if (!InSet(m_layoutClasses[i], kWholeSet) || m_partW[i] < 8 || m_partH[i] < 8) continue;
    ++measured;
    shown += HorizontalVowelShape(m_partRows[i], m_partW[i], m_partH[i]) ? 1 : 0;
  }
  return shown >= 1 && 2 * shown > measured;
}

bool CPlateRecogA::StemUnderBarShown() const {
  if (!m_letterLevelsKept) return false;
  int hung = 0, foot = 0;
  for (int i = 0; i < kLetterLevels; ++i) {
    if (!InSet(m_layoutClasses[i], kWholeSet)) continue;
    const int under = StrokeUnderVowelBar(m_partRows[i], m_partW[i], m_partH[i]);
    hung += under > 0 ? 1 : 0;
    foot += under < 0 ? 1 : 0;
  }
  return hung >= 2 && foot == 0;
}

bool CPlateRecogA::StemUnderBarInAreaShown() const {
  if (!m_letterLevelsKept || !m_activeLetterLocator) return false;
  const CLetterBoxLocator& locator = *m_activeLetterLocator;
  int shown = 0;
  for (int i = 0; i < kLetterLevels; ++i) {
    // A level that found no box this time keeps the box of an earlier area: not measured.
    if (!locator.m_levels[static_cast<size_t>(i)].boundFlag) continue;
    const PixelRect& bound = locator.m_levels[static_cast<size_t>(i)].bound;
    const float share =
        StemUnderVowelBarInArea(locator.m_levelImages[static_cast<size_t>(i)].rows(), locator.m_cropW, locator.m_cropH, bound);
    shown += share >= kAreaStemShare ? 1 : 0;
  }
  return shown >= kAreaStemLevels;
}

bool CPlateRecogA::StemCutFromShortLevels() const {
  // Traced over the tuning sets' ㅗ letters (either recogniser's, every candidate and pass):
  // of 1,107 right ones, those with both kinds of level had the hung crop at most 1.04 times
  // the foot crop's height; six readings of a ㅜ letter read with ㅗ had 1.33 to 1.83. Over
  // 2,400 further frames none of 815 right ones was marked (0.96 the highest).
  constexpr int kTallerNum = 5, kTallerDen = 4;
  if (!m_letterLevelsKept) return false;
  int hung_h = 0, foot_h = 0;
  for (int i = 0; i < kLetterLevels; ++i) {
    if (!InSet(m_layoutClasses[i], kWholeSet)) continue;
    const int under = StrokeUnderVowelBar(m_partRows[i], m_partW[i], m_partH[i]);
    if (under > 0) hung_h = std::max(hung_h, m_partH[i]);
    if (under < 0) foot_h = std::max(foot_h, m_partH[i]);
  }
  return hung_h > 0 && foot_h > 0 && kTallerDen * hung_h >= kTallerNum * foot_h;
}

bool CPlateRecogA::ConsonantCutNarrowBesideVowel() const {
  // Traced over the tuning sets' letters with ㅏ or ㅓ that A read (every candidate and pass):
  // of 1,232 right ones the widest level reached 0.32 of the vowel's height at least; six
  // wrong ones (바 or 버 for 사, 서, 자 and 나, 나 for 너) stayed at 0.20 to 0.27. Over 2,400
  // further frames: right 0 of 1,034 (0.33 the lowest), wrong 6 of 78 (바 for 자, 아, 라).
  constexpr float kSliverWidth = 0.3f;
  if (!m_letterLevelsKept) return false;
  int measured = 0;
  for (int i = 0; i < kLetterLevels; ++i) {
    if (m_layoutClasses[i] != 'v' || m_thirdH[i] <= 0) continue;
    ++measured;
    if (static_cast<float>(m_partW[i]) >= kSliverWidth * static_cast<float>(m_thirdH[i])) return false;
  }
  return measured > 0;
}

bool CPlateRecogA::VowelBarMissingOnWholeLevels() const {
  // Traced over the tuning sets' ㅗ and ㅜ letters A read whole (412 right): every one had a
  // level showing the bar; a 루 read from two levels of a small night 로's grain showed none.
  if (!m_letterLevelsKept) return false;
  int measured = 0;
  for (int i = 0; i < kLetterLevels; ++i) {
    if (!InSet(m_layoutClasses[i], kWholeSet)) continue;
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    const int bar = LowestVowelBarRow(m_partRows[i], m_partW[i], m_partH[i], &x0, &x1, &y0, &y1);
    if (bar == -2) continue;
    if (bar >= 0) return false;
    ++measured;
  }
  return measured > 0;
}

bool CPlateRecogA::RieulZigShownBesideVowel() const {
  // Traced over the tuning sets' standing 하 and 허 (107 right): none showed the zigzag on
  // four levels in five (4 of 6 and 3 of 5 the nearest); a 러 read 허 showed it on all seven.
  // Right 라 and 러 showed it on most levels on 73 of 111.
  if (!m_letterLevelsKept) return false;
  int measured = 0, shown = 0;
  for (int i = 0; i < kLetterLevels; ++i) {
    int pw = 0, ph = 0;
    if (!ConsonantPartOfLevel(i, false, true, &pw, &ph)) continue;
    const int zig = RieulZigShown(m_partRows[i], pw, ph);
    if (zig < 0) continue;
    ++measured;
    shown += zig;
  }
  return shown >= 3 && 5 * shown >= 4 * measured;
}

bool CPlateRecogA::DigeutGapOnMostLevels(bool across) const {
  // Traced over 14,400 frames' readings of ㄹ letters (1,765 right) and of 모 and 무 (1,205
  // right), either recogniser's, every candidate and pass: no right one's levels showed the
  // ㄷ's gap on most levels with none closed on the right (3 of 8 levels the most); 11 wrong
  // ones did, on every level measured (다 read 라, by B as 타 and by A; 도 read 로 or 모; 두
  // read 무).
  if (!m_letterLevelsKept) return false;
  int measured = 0, digeut = 0, closed_right = 0;
  for (int i = 0; i < kLetterLevels; ++i) {
    int pw = 0, ph = 0;
    if (!ConsonantPartOfLevel(i, across, true, &pw, &ph)) continue;
    const int shape = ConsonantGapShape(m_partRows[i], pw, ph);
    if (shape < 0) continue;
    ++measured;
    digeut += shape == kDigeutGap ? 1 : 0;
    closed_right += shape == kGapClosedRight ? 1 : 0;
  }
  return digeut >= 2 && 2 * digeut > measured && closed_right == 0;
}

bool CPlateRecogA::LevelShowsHole(int level) const {
  if (level < 0 || level >= kLetterLevels) return false;
  return ShowsHole(m_partGreyRows[level], m_partRows[level], m_partW[level], m_partH[level]);
}

void CPlateRecogA::ReadConsonantOverU(char layout_class, char* letter) {
  letter[0] = 0;
  float vote_ratio = 1.0f;
  const int q = VoteLetterCodes(m_layoutClasses, m_bestLabels, m_ratios, layout_class, &vote_ratio, 0);
  if (q < 0 || vote_ratio > 0.8f) return;
  // As on the consonant-over-vowel path: a consonant that fewer than half of its levels
  // read surely is left unread (a ㅈ above ㅜ read ㄱ by every level at 0.80).
  if (!HalfTheVotesSure(layout_class, m_bestLabels, m_ratios, m_bestLabels[q], nullptr)) return;
  // A ㄹ blurred into a block takes the consonant-only layout too, read ㅁ above a guessed ㅜ.
  if (!ConsonantHoleShown(layout_class, m_bestLabels[q], m_bestLabels)) return;
  if (!MieumPostsShown(layout_class, m_bestLabels[q], m_bestLabels)) return;
  char vowel = 'u';
  // The levels whose layout shows the consonant above a horizontal vowel dispute the
  // letter where they read consonants and none of them the same one: the consonant and
  // its ㅜ rest on the consonant-only levels alone, against the others (a 무 whose ㅁ
  // those levels read ㅁ or ㅂ, read 구 from one such level; a 두 read 구), and the letter
  // is thin evidence.
  bool backed = false, disputed = false;
  for (int i = 0; i < kLetterLevels; ++i) {
    const char c = m_layoutClasses[i];
    if (!(c == 'h' || c == 'a' || c == 'w') || !m_bestLabels[i]) continue;
    if (m_bestLabels[i] == m_bestLabels[q]) backed = true;
    else disputed = true;
  }
  if (layout_class == 'z') {
    // A 'z' level found the consonant's strokes only: its ㅜ is the layout's guess. Where
    // other levels show the same consonant above its horizontal vowel, the scan of their
    // vowel part tells ㅗ from ㅜ (a 보 or 고 whose bar merged with the consonant at a few
    // levels was read 부, 구).
    char classes[kLetterSlots] = {};
    int above = -1;
    for (int i = 0; i < kLetterLevels; ++i) {
      const char c = m_layoutClasses[i];
      classes[i] = (c == 'a' || c == 'w') ? 'h' : c;
      if (classes[i] == 'h' && m_bestLabels[i] == m_bestLabels[q] && (above < 0 || m_ratios[i] < m_ratios[above]))
        above = i;
    }
    if (above >= 0 &&
        ScanHorizontalVowel(m_currentKind, kLetterLevels, classes, 'h', above, m_bestLabels, m_thirdW, m_thirdH,
                            m_thirdRows) == 1)
      vowel = 'o';
    // With no level to scan, ㅜ is the layout's guess: where the vowel's strokes under the
    // consonant touched the area's side and were dropped (a 조 or 소 whose bar reached the
    // side), they may as well be ㅗ's, and the letter stays unread.
    if (above < 0) {
      int z = 0, cut = 0;
      for (int i = 0; i < kLetterLevels; ++i) {
        if (m_layoutClasses[i] != 'z') continue;
        ++z;
        if (m_activeLetterLocator->StrokeCutUnderPart(i)) ++cut;
      }
      if (2 * cut >= z && cut > 0) return;
    }
  }
  letter[0] = CodeOf(m_bestLabels[q], vowel);
  letter[1] = 0;
  // A 'z' layout's ㅜ that no level of the consonant-over-vowel layouts backs surely is the
  // layout's guess alone, over a consonant crop that may have lost strokes above as well
  // (a 호 whose ㅎ lost its top, read 우; a brush-face 모 whose ㅁ levels read ㅇ at 0.83 or
  // more, read 오): thin. Traced on the tuning sets: A alone read three such letters, all
  // wrong; against B's other letter, two of two wrong.
  const bool unbacked_guess = layout_class == 'z' && !SurelyReadAboveVowel(m_bestLabels[q]);
  NoteLetterDoubt('u', vote_ratio, vote_ratio, m_bestLabels[q] != m_modelLabels[q],
                  (disputed && !backed) || unbacked_guess);
  NoteSureLevels(m_bestLabels, m_ratios, m_bestLabels[q]);
}

bool CPlateRecogA::HalfTheVotesSure(char layout_class, const uint8_t* labels, const float* ratios, uint8_t code,
                                    int* voted) const {
  int sure = 0, count = 0;
  for (int i = 0; i < kLetterLevels; ++i) {
    if (m_layoutClasses[i] != layout_class || labels[i] != code) continue;
    ++count;
    if (ratios[i] <= 0.75f) ++sure;
  }
  if (voted) *voted = count;
  return 2 * sure >= count;
}

void CPlateRecogA::RecogniseLetter(int kind, char* letter) {
  m_currentKind = kind;
  std::fill(m_consonantLabels, m_consonantLabels + kLetterSlots, 0);
  m_letterVotes = 0;
  m_letterLevels = 0;
  NoteLetterDoubt(0, 1.0f, 1.0f, false);
  letter[0] = letter[1] = letter[2] = 0;
  const bool debug = RecogADebugLevel() >= 2;
  // Each restart removes one family of layout classes (two at the most), and the letter
  // left unread by the part path is read whole once more.
  bool whole_tried = false;
  for (int round = 0; round < 4; ++round) {
    letter[0] = 0;
    bool any = false;
    for (int i = 0; i < kLetterLevels; ++i)
      if (m_layoutClasses[i] != '?' && m_layoutClasses[i] != 0) any = true;
    if (!any) break;
    for (int i = 0; i < kLetterSlots; ++i) {
      m_ratios[i] = 1.0f;
      m_bestLabels[i] = 0;
      m_secondLabels[i] = 0;
      m_distances[i] = 0.0f;
    }
    m_verticalFlag = 0;
    std::fill(m_ruleSettled, m_ruleSettled + kLetterSlots, false);
    std::fill(m_modelRatios, m_modelRatios + kLetterSlots, 1.0f);
    std::fill(m_modelLabels, m_modelLabels + kLetterSlots, 0);

    for (int i = 0; i < kLetterLevels; ++i) {
      const int x = 100 + 100 * i;
      uint8_t b = 0, s = 0;
      float d = 0.0f, r = 1.0f;
      const char c = m_layoutClasses[i];
      if (InSet(c, kPartSet)) {
        if (m_hsGrayModel) m_hsGrayModel->ClassifyEuclid(m_partFeatures[i], &b, &s, &d, &r);
        auto reclassify = [&]() {
          PrepareGlyphFeatures(i, 0);
          b = s = 0;
          d = 0.0f;
          r = 1.0f;
          if (m_hsBinModel) m_hsBinModel->ClassifyEuclid(m_partFeatures[i], &b, &s, &d, &r);
        };
        if ((BothIn(b, s, "sj") || BothIn(b, s, "so")) && r > 0.6f && d > 100.0f) reclassify();
        if (BothIn(b, s, "dm") && r > 0.7f && d > 100.0f) reclassify();
        m_modelLabels[i] = b;
        if (BothIn(b, s, "om") && r > 0.25f && d > 90.0f && m_layoutClasses[i] == 'v') {
          b = DecideIeungMieum(m_layoutClasses, kind, 2, i, m_partW, m_partH, m_partRows);
          r = 0.59f;
        }
        if (kind == 22 && BothIn(b, s, "jc")) {
          b = DecideJieutChieut(kind, i, m_partW, m_partH, m_partRows);
          r = 0.0f;
        }
        if (m_layoutClasses[i] == 'h' && BothIn(b, s, "dm") && r > 0.5f && d > 100.0f) {
          b = DecideDigeutMieum(i, m_partW, m_partH, m_partRows);
          r = 0.69f;
        }
        m_consonantLabels[i] = b;
        if (debug) {
          DebugTextF(x, 345, "%c %c", b ? b : ' ', s ? s : ' ');
          DebugTextF(x, 370, "%4.2f", static_cast<double>(r));
          DisplayRect(x, 385, x + 20, 389, 10);
          DisplayFillRect(x, 385, x + static_cast<int>(20 * r), 389, 10);
          if (m_hsGrayModel)
            DebugColorTextF(x, 395, 3, "%d %d", m_hsGrayModel->best_index(), m_hsGrayModel->second_index());
        }
      } else if (InSet(c, kWholeSet)) {
        if (m_hlGrayModel) m_hlGrayModel->ClassifyEuclid(m_wholeFeatures[i], &b, &s, &d, &r);
        if (b == '?') r = 0.9f;
        m_modelRatios[i] = r;
        m_modelLabels[i] = b;
        if (m_lastStageResult == 1 && Pair(b, s, 'f', 'p')) {
          // 저 and 자 on a one-digit region plate: read along the vertical path instead.
          b = '?';
          r = 1.0f;
          m_layoutClasses[i] = '?';
          m_verticalFlag = 1;
        }
        bool keep_doubt = false;
        if (m_lastStageResult == 2 || (kind >= 4 && kind <= 7)) {
          auto cut = [&]() {
            if (!m_activeLetterLocator->CutLevelGlyph(i)) return false;
            TakeCutGlyph(i);
            return true;
          };
          if (BothIn(b, s, "6789") && r > 0.6f && d > 350.0f) {
            b = 0;
            r = 0.9f;
          }
          if (Pair(b, s, 'S', 'U') && r < 0.995f) {
            if (cut()) {
              b = DecideDoRoMo(i, m_cutW, m_cutH, m_cutRows);
              if (b) {
                r = 0.69f;
                m_ruleSettled[i] = true;
              }
            }
          } else if (Pair(b, s, '!', '8')) {
            if (cut()) {
              b = DecideUMu(i, m_area, m_greyCopies);
              if (b) {
                r = 0.69f;
                m_ruleSettled[i] = true;
              }
            }
          } else if (b == 'X' || b == 'U') {
            if (cut()) {
              // The rules tell consonants above ㅗ apart (ㅇ/ㅁ here, ㅂ/ㅁ below): they settle
              // a model unsure of the consonant, not one whose second choice has another
              // vowel (a 조 read 오 whose second choice was 수): that doubt stays.
              keep_doubt = r > RecogAParams().m_hanUncCutoff && s != 0 && !std::strchr(kOverOCodes, s);
              b = DecideOMo(kind, i, m_cutW, m_cutH, m_cutRows);
              if (!keep_doubt) {
                r = 0.69f;
                m_ruleSettled[i] = true;
              }
            }
          } else if (b == 'j' || b == 'm') {
            if (cut()) {
              // The rule tells ㅇ from ㅁ beside ㅓ: it settles a model unsure between 어
              // and 머, not one whose second choice is another letter (a 허 read 어, a 거
              // read 머 with 허 or 거 second): that doubt stays.
              const bool other_doubt = r > RecogAParams().m_hanUncCutoff && s != 0 && s != 'j' && s != 'm';
              b = DecideEoMeo(kind, i, m_cutW, m_cutH, m_cutRows);
              if (b && !other_doubt) {
                r = 0.69f;
                m_ruleSettled[i] = true;
              }
            }
          }
          if (b == 'U' && r > 0.5f && cut()) {
            b = DecideBoMo(kind, i, m_cutW, m_cutH, m_cutRows);
            if (b && !keep_doubt) {
              r = 0.69f;
              m_ruleSettled[i] = true;
            }
          }
        }
        if (debug) {
          if (b >= 128)
            DebugTextF(x, 345, "%d %d", b, s);
          else
            DebugTextF(x, 345, "%c %c", b ? b : ' ', s ? s : ' ');
          DebugTextF(x, 370, "%4.2f", static_cast<double>(r));
          DisplayRect(x, 385, x + 20, 389, 10);
          DisplayFillRect(x, 385, x + static_cast<int>(20 * r), 389, 10);
          if (m_hlGrayModel)
            DebugColorTextF(x, 393, 3, "%d(%d)%d", m_hlGrayModel->best_index(), m_hlGrayModel->second_index(),
                            static_cast<int>(d));
        }
      } else {
        r = 1.0f;
      }
      m_bestLabels[i] = b;
      m_secondLabels[i] = s;
      m_distances[i] = d;
      m_ratios[i] = r;
    }

    // 부 and 무 of the class-digit plates are checked by the depth of the top bar.
    for (int i = 0; i < kLetterLevels; ++i) {
      const uint8_t b = m_bestLabels[i];
      if ((b == '9' || (b == '8' && m_secondLabels[i] == '9')) && m_area.kind == 4 &&
          m_activeLetterLocator->CutLevelGlyph(i)) {
        TakeCutGlyph(i);
        const uint8_t decided = DecideBuMuU4(i, m_area, m_greyCopies);
        m_bestLabels[i] = decided;
        if (decided) m_ratios[i] = 0.69f;
        if (debug) {
          const int x = 100 + 100 * i;
          DebugTextF(x, 241, "%c %c", decided ? decided : ' ', m_secondLabels[i] ? m_secondLabels[i] : ' ');
          DebugTextF(x, 310, "%4.2f", static_cast<double>(m_ratios[i]));
          DisplayFillRect(x, 325, x + static_cast<int>(20 * m_ratios[i]), 329, 4);
        }
      }
    }

    int p = 0;
    MinRunCentre(kLetterLevels, m_ratios, m_bestLabels, &p);
    p = std::clamp(p, 0, kLetterLevels - 1);
    if (debug) DebugTextF(10, 800, "%d번째 %4.2f %c", p, static_cast<double>(m_ratios[p]), m_bestLabels[p] ? m_bestLabels[p] : ' ');

    const char cls = m_layoutClasses[p];
    bool restart = false;
    if (InSet(cls, kWholeSet)) {
      VoteWholeSyllable(m_bestLabels, m_ratios, letter);
    } else if (cls == 'a' || cls == 'h' || cls == 'w') {
      ReadHorizontalVowelSyllable(kind, cls, m_bestLabels, m_ratios, letter);
      if (letter[0] == '>') {
        restart = true;
      } else if (letter[0] == 0) {
        VoteWholeSyllable(m_bestLabels, m_ratios, letter);
        if (WholeVowelAgainstLayouts(letter[0])) m_letterThinVowel = true;
      }
    } else if (cls == 'v') {
      // The commercial kinds (1, 3, 10 and the older two-syllable region plate 12) carry 배:
      // their vowel scan tells ㅐ from ㅏ.
      const int selector = (kind == 1 || kind == 3 || kind == 10 || kind == 12) ? 2 : m_verticalFlag;
      ReadVerticalVowelSyllable(m_bestLabels, m_ratios, letter, selector);
      if (letter[0] == '>') {
        restart = true;
      } else if (letter[0] == 0) {
        VoteWholeSyllable(m_bestLabels, m_ratios, letter);
        if (WholeVowelAgainstLayouts(letter[0])) m_letterThinVowel = true;
      }
    } else if (cls == 'b' || cls == 'z') {
      ReadConsonantOverU(cls, letter);
    } else {
      letter[0] = 0;
    }
    // A letter that the consonant-and-vowel path leaves unread is read whole: the layout
    // cannot tell ㄹ over ㅗ or ㅜ (read whole) from the other consonants over them, and the
    // consonant models know no ㄹ; a consonant the models cannot settle (ㄴ against ㅂ
    // before ㅓ) leaves the letter unread too. The whole-letter models' own cut-off decides.
    // Two levels of the part layout at least: a single level's whole reading is too weak.
    if (!restart && letter[0] == 0 && !whole_tried) {
      whole_tried = true;
      const bool across = cls == 'a' || cls == 'h' || cls == 'w';
      auto part_layout = [&](char c) { return across ? (c == 'a' || c == 'h' || c == 'w') : c == 'v'; };
      int parts = 0;
      for (int i = 0; i < kLetterLevels; ++i) parts += part_layout(m_layoutClasses[i]) ? 1 : 0;
      if ((across || cls == 'v') && parts >= 2) {
        for (int i = 0; i < kLetterLevels; ++i)
          if (part_layout(m_layoutClasses[i])) m_layoutClasses[i] = across ? 'x' : 'd';
        restart = true;
      }
    }
    if (!restart) break;
    letter[0] = 0;
    PrepareAllGlyphs(1);
    if ((cls == 'a' || cls == 'h' || cls == 'w') && RecogADebugLevel() >= 3) PlateRecogStageHook();
  }
  if (letter[0] == '>') letter[0] = 0;
  if (!letter[0]) NoteLetterDoubt(0, 1.0f, 1.0f, false);
  m_letterLevelsKept = true;
  if (!letter[0] && ReadRieulLevelsShownByTheGlyph(letter)) {
    if (debug) DebugTextF(200, 800, "=> %s", letter);
    return;
  }
  if (letter[0]) CharCodeToHangul(letter[0], letter);
  letter[2] = 0;
  if (debug) DebugTextF(200, 800, "=> %s", letter);
}

}  // namespace plate
