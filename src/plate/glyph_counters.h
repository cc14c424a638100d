// Counters (the enclosed holes of a glyph: the loop of a 9, the bowls of an 8) in a
// glyph's binary crop, and the digits whose shape has none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plate {

// A region of ground flooded from one pixel: its pixel count, whether it reached the crop's
// edge, and its box in crop pixels.
struct GroundRegion {
  int count = 0;
  bool edge = false;
  int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
  int Width() const { return x1 - x0 + 1; }
  int Height() const { return y1 - y0 + 1; }
};

// Floods the ground 8-connected from `start` over the w x h map `mark` (0: ground not yet
// reached), setting every pixel reached to `value`. `stack` is scratch.
template <typename Mark>
GroundRegion FloodGround(std::vector<Mark>& mark, int w, int h, int start, Mark value, std::vector<int>& stack) {
  GroundRegion r;
  r.x0 = w;
  r.y0 = h;
  stack.clear();
  stack.push_back(start);
  mark[static_cast<std::size_t>(start)] = value;
  while (!stack.empty()) {
    const int p = stack.back();
    stack.pop_back();
    ++r.count;
    const int x = p % w;
    const int y = p / w;
    if (x == 0 || y == 0 || x == w - 1 || y == h - 1) r.edge = true;
    r.x0 = x < r.x0 ? x : r.x0;
    r.x1 = x > r.x1 ? x : r.x1;
    r.y0 = y < r.y0 ? y : r.y0;
    r.y1 = y > r.y1 ? y : r.y1;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = x + dx;
        const int ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
        const int q = ny * w + nx;
        if (mark[static_cast<std::size_t>(q)] != 0) continue;
        mark[static_cast<std::size_t>(q)] = value;
        stack.push_back(q);
      }
  }
  return r;
}

// Whether a flooded region is a counter: clear of the crop's edge, 3 pixels or more each
// way and about as wide as it is tall (a long thin gap is a stroke drawn as two edges by a
// fine threshold).
inline bool CounterRegion(const GroundRegion& r) {
  const int bw = r.Width(), bh = r.Height();
  return !r.edge && bw >= 3 && bh >= 3 && bh <= 3 * bw && bw <= 3 * bh;
}

// The pixel count of the largest region of ground in the w x h binary crop at (x0, y0)
// of `binary` (any value above 0 is stroke) that does not reach the crop's edge and whose
// bounding box is at least 3 pixels each way and no more than three times as long one
// way as the other (a long thin gap is a thick stroke drawn as its two edges). Ground is
// 8-connected: a stroke closed only at a corner does not count as closed.
int LargestEnclosedHole(const uint8_t* const* binary, int x0, int y0, int w, int h);

// The largest such region of ground: its pixel count, and its first row and the row past
// its last as shares of the glyph's height (from the first row that holds stroke to the
// last). All 0 where the crop holds none.
struct HoleShape {
  int area = 0;
  float top = 0.0f;
  float bottom = 0.0f;
};
HoleShape LargestHoleShape(const uint8_t* const* binary, int x0, int y0, int w, int h);

// Whether the crop shows a counter: a hole of at least a hundredth of the crop and eight
// pixels.
bool CropShowsCounter(const uint8_t* const* binary, int x0, int y0, int w, int h);

// The digits without a counter that a glyph with one is read as: a 9 or 6 whose loop
// stands over the stem's foot as a 5's bar does, a looped 2 read as 1.
inline bool DigitWithoutCounter(char digit) { return digit == '1' || digit == '5'; }

// Whether the views of a glyph (binarisation passes or levels) that read it as a digit
// without a counter deny that digit: two of them show a counter, or every one does. A
// single view's hole is often a stroke's join closed by the threshold.
inline bool CounterDeniesDigit(int views, int views_with_counter) {
  return views_with_counter >= 2 || (views >= 1 && views_with_counter == views);
}

// A digit read with a score (best / second distance ratio) under this stands against a
// counter: holes in the crops of sure 1s are grain inside a thick stroke; the 9s and 2s
// read as 5 and 1 score 0.55 to 0.75.
constexpr float kCounterDoubtScore = 0.5f;

// One binarisation's view of a glyph: the label it came nearest to and its binary crop.
struct GlyphView {
  char nearest = 0;
  const uint8_t* const* binary = nullptr;
  int x0 = 0;
  int y0 = 0;
  int w = 0;
  int h = 0;
};

// CounterDeniesDigit over the views whose nearest label is `digit` (a digit without a
// counter; false for any other).
bool CounterDeniesViews(char digit, const GlyphView* views, int n);

// The longest run of stroke in one row among the top fifth of the glyph's rows (from the
// first row that holds stroke to the last), as a share of the glyph's height; 0 for an
// empty crop. The bar of a 7 and the arc over a 9's loop span about half the height; the
// head of a 1 (plain or flagged) and of an open 4 (the top of its diagonal) much less.
float TopBarShare(const uint8_t* const* binary, int x0, int y0, int w, int h);

// Under this share (TopBarShare) a glyph has no head a 7 or a 9 is drawn with: a 1 read 7
// or an open 4 read 9 where their strokes lean.
constexpr float kHeadBarShare = 0.25f;

// The digits whose shape a glyph read as them must show in some view: the wide head of a
// 7 and of a 9 (a leaning 1, an open 4 read as them), the counters of an 8 (a 3).
inline bool DigitWithRequiredShape(char digit) { return digit == '9' || digit == '7' || digit == '8'; }

// Whether the views whose nearest label is `digit` (a 9, 7 or 8) all lack its shape: no
// head as wide as kHeadBarShare in any of them (a 7, a 9) and no counter (a 9, whose
// crop at the plate's edge may hold the border over its head; an 8). False where no view
// came nearest to the digit or for any other digit.
bool ShapeMissingInViews(char digit, const GlyphView* views, int n);

// The longest run of stroke in one row among the glyph's rows from 45 to 80 % of its
// height down, as a share of the height: the bar of a 4.
float CrossBarShare(const uint8_t* const* binary, int x0, int y0, int w, int h);

// An open 4 (its diagonal does not meet the stem: no counter) spans at least this share
// with its bar (CrossBarShare); a 1's stub or foot does not.
constexpr float kFourBarShare = 0.4f;

// The share of the glyph's rows from 20 to 45 % of its height down that hold two runs of
// stroke (two pixels or more each): the diagonal and the stem of a 4 above its bar.
float TwoStrokeRowShare(const uint8_t* const* binary, int x0, int y0, int w, int h);

// An open 4 shows its two strokes on at least this share of those rows; a 1 with a stub
// at its middle shows one.
constexpr float kFourTwoStrokeShare = 0.34f;

// Whether the views are those of an open 4 the tables refuse: every view came nearest to
// 4 or 9, none shows a counter or a 9's head (kHeadBarShare), and every one shows a 4's
// bar and its two strokes above it. A 9 has its loop and its head; a 1 has one stroke.
bool OpenFourInViews(const GlyphView* views, int n);

// The longest run of stroke in one row among the bottom fifth of the glyph's rows, as a
// share of its height (TopBarShare's foot): the base of a 2.
float BaseBarShare(const uint8_t* const* binary, int x0, int y0, int w, int h);

// A 2 that opens with a small curl closed at its top (a brush hand): the curl ends above
// this share of the height and is shorter than kTwoCurlHeight (a 9's loop, an 8's upper
// bowl reach lower and are taller); its base spans at least kTwoBaseShare of the height
// along the bottom fifth of its rows.
constexpr float kTwoCurlBottom = 0.35f;
constexpr float kTwoCurlHeight = 0.25f;
constexpr float kTwoBaseShare = 0.45f;

// A 9's loop ends above this share of the glyph's height (a leaning 9's at 0.30-0.39 in
// the small upper row); an 8's or a 6's lower bowl ends near the foot, an 8's upper bowl
// at half the height or lower.
constexpr float kTopLoopBottom = 0.42f;

// Whether the views are those of such a 2, which the tables refuse or take for a 1: every
// view came nearest to 1 or 2 and shows the base, any hole a view shows is the curl, and
// two views at least show the curl. A 1 has no counter.
bool TopCurlTwoInViews(const GlyphView* views, int n);

// The views that show a 2's closed top curl as TopCurlTwoInViews takes it, a counter
// (CropShowsCounter) whatever label the view came nearest to: the passes that kept the
// curl of a brush hand's 2 come nearest to 3 or 1, the one that lost it reads 1.
int TopCurlCounterViews(const GlyphView* views, int n);

// A 1 that this many views or more show with a top curl's counter is a 2.
constexpr int kCurlViewsDenyOne = 2;

// CounterDeniesViews or ShapeMissingInViews: the views deny the digit they read.
inline bool ShapeDeniesViews(char digit, const GlyphView* views, int n) {
  return CounterDeniesViews(digit, views, n) || ShapeMissingInViews(digit, views, n);
}

}  // namespace plate
