/*
 * Measures a glyph's binary crop in two ways, by the ground its strokes enclose and by the longest
 * runs of stroke in bands of rows, and turns these measures into verdicts on the digit read.
 * Shares are taken of the height between the first and last rows with stroke, so blank margins in
 * a crop do not shift them. The functions over a GlyphView array skip views without a binary,
 * apply the measures view by view and then combine the results by veto or by count.
 */
#include "plate/glyph_counters.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace plate {

int LargestEnclosedHole(const uint8_t* const* binary, int x0, int y0, int w, int h) {
  return LargestHoleShape(binary, x0, y0, w, h).area;
}

HoleShape LargestHoleShape(const uint8_t* const* binary, int x0, int y0, int w, int h) {
  HoleShape shape;
  // A region 3 pixels each way and clear of the edge needs a 5 x 5 crop, so nothing is lost by
  // leaving early with area 0.
  if (w < 3 || h < 3) return shape;
  // 0: ground not yet reached, 1: stroke, 2: ground seen.
  thread_local std::vector<uint8_t> mark;
  // Both buffers keep their capacity from call to call, one pair for each thread; the assign below
  // clears what the last crop left in mark.
  thread_local std::vector<int> stack;
  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  mark.assign(n, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (binary[y0 + y][x0 + x] != 0) mark[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] = 1;
  int first_ink = -1;
  int last_ink = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (mark[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] == 1) {
        if (first_ink < 0) first_ink = y;
        last_ink = y;
        break;
      }
  // Without stroke both rows stay -1 and the height comes to 1, so the shares below never divide
  // by zero.
  const float ink_height = static_cast<float>(std::max(last_ink - first_ink + 1, 1));
  for (int p = 0; p < w * h; ++p) {
    // Stroke and ground flooded earlier are both non-zero, so each region is flooded once, from
    // its first pixel in row order.
    if (mark[static_cast<std::size_t>(p)] != 0) continue;
    const GroundRegion r = FloodGround<uint8_t>(mark, w, h, p, 2, stack);
    // Only a larger region replaces the kept one: of two equal holes the first in row order stays.
    if (!CounterRegion(r) || r.count <= shape.area) continue;
    shape.area = r.count;
    shape.top = static_cast<float>(r.y0 - first_ink) / ink_height;
    // The row past the last gives the lower end: with stroke on rows 2 to 21 (height 20) a hole on
    // rows 4 to 8 has top 2 / 20 = 0.1 and bottom 7 / 20 = 0.35.
    shape.bottom = static_cast<float>(r.y1 + 1 - first_ink) / ink_height;
  }
  return shape;
}

namespace {

// Whether a hole of `area` pixels in a w x h crop is a counter (CropShowsCounter).
bool HoleIsCounter(int area, int w, int h) { return area >= 8 && area * 100 >= w * h; }

}  // namespace

bool CropShowsCounter(const uint8_t* const* binary, int x0, int y0, int w, int h) {
  // The minimum is taken of the whole crop, margins included: a 30 x 40 crop needs a hole of 12
  // pixels, a 10 x 20 crop still needs 8.
  return HoleIsCounter(LargestEnclosedHole(binary, x0, y0, w, h), w, h);
}

bool CounterDeniesViews(char digit, const GlyphView* views, int n) {
  if (!DigitWithoutCounter(digit)) return false;
  int seen = 0;
  int counters = 0;
  for (int k = 0; k < n; ++k) {
    const GlyphView& v = views[k];
    // Only views that read this very digit have a vote, so a view that came nearest to another
    // label neither supports nor denies it.
    if (v.nearest != digit || v.binary == nullptr) continue;
    ++seen;
    if (CropShowsCounter(v.binary, v.x0, v.y0, v.w, v.h)) ++counters;
  }
  // One counter in one view denies the digit, one in two views does not, two in five do.
  return CounterDeniesDigit(seen, counters);
}

float TopBarShare(const uint8_t* const* binary, int x0, int y0, int w, int h) {
  int first = -1;
  int last = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (binary[y0 + y][x0 + x] != 0) {
        if (first < 0) first = y;
        last = y;
        break;
      }
  if (first < 0) return 0.0f;
  const int height = last - first + 1;
  // A glyph 24 rows high has 4 top rows; under 5 rows high the division gives 0 and one row is
  // still scanned.
  const int top_rows = std::max(1, height / 5);
  int longest = 0;
  for (int y = first; y < first + top_rows; ++y) {
    int run = 0;
    for (int x = 0; x < w; ++x) {
      // The run starts again at each gap and each row, so strokes side by side are not added up.
      run = binary[y0 + y][x0 + x] != 0 ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  // The share is of the height, not the width, so it can pass 1 for a glyph wider than tall.
  return static_cast<float>(longest) / static_cast<float>(height);
}

bool ShapeMissingInViews(char digit, const GlyphView* views, int n) {
  if (!DigitWithRequiredShape(digit)) return false;
  int seen = 0;
  for (int k = 0; k < n; ++k) {
    const GlyphView& v = views[k];
    if (v.nearest != digit || v.binary == nullptr) continue;
    ++seen;
    // A 7 is judged by its head alone, an 8 by its counter alone, and a 9 by either of them.
    const bool counter = digit != '7' && CropShowsCounter(v.binary, v.x0, v.y0, v.w, v.h);
    const bool head = digit != '8' && TopBarShare(v.binary, v.x0, v.y0, v.w, v.h) >= kHeadBarShare;
    const bool shown = counter || head;
    // One view that shows the shape settles it; the later views are not measured.
    if (shown) return false;
  }
  return seen > 0;
}

namespace {

// The first and last rows of the crop that hold stroke; false for an empty crop.
bool InkRows(const uint8_t* const* binary, int x0, int y0, int w, int h, int* first, int* last) {
  *first = -1;
  *last = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (binary[y0 + y][x0 + x] != 0) {
        if (*first < 0) *first = y;
        *last = y;
        // One stroke pixel is enough to count the row, so the rest of it is skipped.
        break;
      }
  return *first >= 0;
}

// The longest run of stroke in one row of rows y from..to-1 of the crop.
int LongestRowRun(const uint8_t* const* binary, int x0, int y0, int w, int from, int to) {
  int longest = 0;
  for (int y = from; y < to; ++y) {
    int run = 0;
    for (int x = 0; x < w; ++x) {
      run = binary[y0 + y][x0 + x] != 0 ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  return longest;
}

}  // namespace

float CrossBarShare(const uint8_t* const* binary, int x0, int y0, int w, int h) {
  int first = 0;
  int last = 0;
  if (!InkRows(binary, x0, y0, w, h, &first, &last)) return 0.0f;
  const int height = last - first + 1;
  // With first = 2 and a height of 20 the band is rows 11 to 17. The max below keeps one row at
  // least in a very low glyph, and `to` never passes last + 1.
  const int from = first + height * 45 / 100;
  const int to = std::max(from + 1, first + height * 80 / 100);
  return static_cast<float>(LongestRowRun(binary, x0, y0, w, from, to)) / static_cast<float>(height);
}

float TwoStrokeRowShare(const uint8_t* const* binary, int x0, int y0, int w, int h) {
  int first = 0;
  int last = 0;
  if (!InkRows(binary, x0, y0, w, h, &first, &last)) return 0.0f;
  const int height = last - first + 1;
  const int from = first + height * 20 / 100;
  // A height of 20 gives the 5 rows from first + 4 to first + 8, so two of them with two strokes
  // (0.4) reach kFourTwoStrokeShare and one (0.2) does not.
  const int to = std::max(from + 1, first + height * 45 / 100);
  int two = 0;
  for (int y = from; y < to; ++y) {
    int runs = 0;
    int run = 0;
    // The step at x == w closes a run that touches the right edge; the x < w test comes first so
    // that no pixel past the crop is read.
    for (int x = 0; x <= w; ++x) {
      if (x < w && binary[y0 + y][x0 + x] != 0) {
        ++run;
        continue;
      }
      if (run >= 2) ++runs;
      run = 0;
    }
    if (runs >= 2) ++two;
  }
  return static_cast<float>(two) / static_cast<float>(to - from);
}

bool OpenFourInViews(const GlyphView* views, int n) {
  int seen = 0;
  for (int k = 0; k < n; ++k) {
    const GlyphView& v = views[k];
    if (v.binary == nullptr || v.nearest == 0) continue;
    // A single view with another label rejects the whole glyph, while a view without label or
    // binary is only passed over.
    if (v.nearest != '4' && v.nearest != '9') return false;
    ++seen;
    if (CropShowsCounter(v.binary, v.x0, v.y0, v.w, v.h)) return false;
    if (TopBarShare(v.binary, v.x0, v.y0, v.w, v.h) >= kHeadBarShare) return false;
    if (CrossBarShare(v.binary, v.x0, v.y0, v.w, v.h) < kFourBarShare) return false;
    if (TwoStrokeRowShare(v.binary, v.x0, v.y0, v.w, v.h) < kFourTwoStrokeShare) return false;
  }
  return seen > 0;
}

float BaseBarShare(const uint8_t* const* binary, int x0, int y0, int w, int h) {
  int first = 0;
  int last = 0;
  if (!InkRows(binary, x0, y0, w, h, &first, &last)) return 0.0f;
  const int height = last - first + 1;
  const int rows = std::max(1, height / 5);
  // The band ends on the last stroke row: with last = 21 and a height of 20 it is rows 18 to 21.
  return static_cast<float>(LongestRowRun(binary, x0, y0, w, last + 1 - rows, last + 1)) / static_cast<float>(height);
}

bool TopCurlTwoInViews(const GlyphView* views, int n) {
  int seen = 0;
  int curls = 0;
  for (int k = 0; k < n; ++k) {
    const GlyphView& v = views[k];
    if (v.binary == nullptr || v.nearest == 0) continue;
    if (v.nearest != '1' && v.nearest != '2') return false;
    ++seen;
    const HoleShape hole = LargestHoleShape(v.binary, v.x0, v.y0, v.w, v.h);
    // Any hole LargestHoleShape returns is tested here, even one too small for CropShowsCounter. A
    // view without a hole is allowed, as the curl may have filled in, but it adds nothing to
    // curls.
    if (hole.area > 0) {
      if (hole.bottom > kTwoCurlBottom || hole.bottom - hole.top >= kTwoCurlHeight) return false;
      ++curls;
    }
    // An empty crop has a share of 0 and so rejects the glyph too.
    if (BaseBarShare(v.binary, v.x0, v.y0, v.w, v.h) < kTwoBaseShare) return false;
  }
  return seen >= 2 && curls >= 2;
}

int TopCurlCounterViews(const GlyphView* views, int n) {
  int curls = 0;
  for (int k = 0; k < n; ++k) {
    const GlyphView& v = views[k];
    if (v.binary == nullptr || v.nearest == 0) continue;
    // The base first: it is a scan of a few rows, the hole a flood of the crop.
    if (BaseBarShare(v.binary, v.x0, v.y0, v.w, v.h) < kTwoBaseShare) continue;
    const HoleShape hole = LargestHoleShape(v.binary, v.x0, v.y0, v.w, v.h);
    // Area 0 fails this test, so the shares below are those of a real hole.
    if (!HoleIsCounter(hole.area, v.w, v.h)) continue;
    if (hole.bottom > kTwoCurlBottom || hole.bottom - hole.top >= kTwoCurlHeight) continue;
    ++curls;
  }
  return curls;
}

}  // namespace plate
