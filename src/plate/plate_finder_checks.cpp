// The plate finder's plate checks: the foreground pattern around a match record's row
// of characters must be that of a real plate of its layout (text where the layout puts
// text, clear background where it does not). A record that fails loses its score.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "plate/plate_debug.h"
#include "plate/plate_finder.h"
#include "plate/rect_helpers.h"

namespace plate {

namespace {

// Truncates toward zero, not down: 12.7 gives 12 and -3.7 gives -3. A band edge that falls left of
// or above the crop therefore moves toward it.
int32_t Trunc(double v) { return static_cast<int32_t>(v); }

// A row of boxes whose centres rise or fall less than this (rows per column, about two
// degrees) counts as level: the boxes' own unevenness, not a tilt.
constexpr float kLevelRowSlope = 0.035f;

// One band of the crop and the amount of ink expected there. Right and bottom ends are exclusive.
// Both comparisons are strict, so a count equal to the threshold fails whichever way the test
// runs.
struct AreaTest {
  int l, t, r, b;
  int threshold;
  bool above;  // passes when the count is greater than the threshold, else when less
};

// Moves an image rectangle to crop coordinates by a shift alone. The result may be negative or
// reach past the crop, so callers clamp it where that matters.
PixelRect Relative(const PixelRect& r, int ox, int oy) { return {r.x0 - ox, r.y0 - oy, r.x1 - ox, r.y1 - oy}; }

// The slope (rows per column) of a row of character boxes: a least-squares line through
// their centres.
float RowSlopeOfBoxes(const PixelRect* boxes, int n) {
  if (n < 2) return 0.0f;
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (int i = 0; i < n; ++i) {
    const double x = 0.5 * (boxes[i].x0 + boxes[i].x1);
    const double y = 0.5 * (boxes[i].y0 + boxes[i].y1);
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  const double den = n * sxx - sx * sx;
  // The denominator is zero when the centres all share one column. No line can be fitted then, and
  // the row is taken as level instead of dividing by zero.
  if (den <= 0) return 0.0f;
  return static_cast<float>((n * sxy - sx * sy) / den);
}

}  // namespace

// Gives the slope that CountForegroundAlongRow needs to follow a tilted row in a crop that was
// copied as it stands. Small slopes become exactly 0.0f, the value that function compares with to
// choose the plain rectangle count.
float CPlateFinder::RowTilt(const PLATEMATCHINFO& m) const {
  if (m_tiltMode) return 0.0f;  // the crops are deskewed
  const float slope = RowSlopeOfBoxes(m.rcChar, std::clamp(static_cast<int>(m.nCount), 0, 10));
  return std::fabs(slope) < kLevelRowSlope ? 0.0f : slope;
}

// Counts ink in crop coordinates, so CropPlateRegion must have filled the scratch rows and the
// crop size first. The sum is divided by 255, which makes each full foreground pixel count as one.
// Limits are clamped to the last column and row and then used as exclusive ends, so those two are
// not counted. A reversed or empty band gives 0, which passes a "less than" test with a positive
// threshold and fails a "greater than" one.
int CPlateFinder::CountForegroundInRect(int l, int t, int r, int b) const {
  auto clamp = [](int v, int hi) { return std::max(0, std::min(v, hi)); };
  l = clamp(l, m_cropW - 1);
  r = clamp(r, m_cropW - 1);
  t = clamp(t, m_cropH - 1);
  b = clamp(b, m_cropH - 1);
  Rows scratch = m_scratch.rows();
  int64_t sum = 0;
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x) sum += scratch[y][x];
  return static_cast<int>(sum / 255);
}

// Same count over a sheared band: each column moves up or down by the rise of the row between it
// and x_ref, where the band keeps its given rows. With slope 0.1 and x_ref 20, column 50 is read 3
// rows lower.
int CPlateFinder::CountForegroundAlongRow(int l, int t, int r, int b, float slope, int x_ref) const {
  if (slope == 0.0f) return CountForegroundInRect(l, t, r, b);
  auto clamp = [](int v, int hi) { return std::max(0, std::min(v, hi)); };
  l = clamp(l, m_cropW - 1);
  r = clamp(r, m_cropW - 1);
  Rows scratch = m_scratch.rows();
  int64_t sum = 0;
  for (int x = l; x < r; ++x) {
    const int dy = static_cast<int>(std::lround(slope * static_cast<float>(x - x_ref)));
    // Rows are clamped for each column after the shift, because a band that fits at x_ref may
    // leave the crop further along the row.
    const int y0 = clamp(t + dy, m_cropH - 1);
    const int y1 = clamp(b + dy, m_cropH - 1);
    for (int y = y0; y < y1; ++y) sum += scratch[y][x];
  }
  return static_cast<int>(sum / 255);
}

// Fills the scratch rows from the chosen binary level and sets the crop's origin and size, which
// the counting functions and later coordinate shifts rely on. The three boxes come back in crop
// coordinates. Each call overwrites the previous crop, so a record's tests must finish before the
// next record is cropped.
void CPlateFinder::CropPlateRegion(const PixelRect& crop_box, int set, const PLATEMATCHINFO& record,
                                   PixelRect* digits, PixelRect* first, PixelRect* last) {
  Rows level = m_levelTwo[set];
  Rows scratch = m_scratch.rows();
  // Keeps the index within the ten character boxes: a count of 0 uses box 0, and one above 10 uses
  // box 9.
  const int last_index = std::clamp(static_cast<int>(record.nCount) - 1, 0, 9);
  if (!m_tiltMode) {
    PixelRect c = crop_box;
    ClampRectToImage(c, m_width, m_height);
    m_cropX = c.x0;
    m_cropY = c.y0;
    // A negative size would turn into a huge length in the size_t cast of the copy below, so an
    // inverted box becomes an empty crop.
    m_cropW = std::max(0, c.x1 - c.x0);
    m_cropH = std::max(0, c.y1 - c.y0);
    for (int y = 0; y < m_cropH; ++y) std::memcpy(scratch[y], level[c.y0 + y] + c.x0, static_cast<size_t>(m_cropW));
    *digits = Relative(record.rcBox, c.x0, c.y0);
    *first = Relative(record.rcChar[0], c.x0, c.y0);
    *last = Relative(record.rcChar[last_index], c.x0, c.y0);
    ClampRectToImage(*digits, m_cropW, m_cropH);
    ClampRectToImage(*first, m_cropW, m_cropH);
    ClampRectToImage(*last, m_cropW, m_cropH);
    return;
  }

  // Deskewed crop: rows move by the row slope, columns by the stroke slant.
  PixelRect c = crop_box;
  c.x0 = std::max(c.x0, 0);
  c.y0 = std::max(c.y0, 0);
  c.x1 = std::clamp(c.x1, c.x0, m_width);
  c.y1 = std::clamp(c.y1, c.y0, m_height);
  m_cropX = c.x0;
  m_cropY = c.y0;
  m_cropW = c.x1 - c.x0;
  m_cropH = c.y1 - c.y0;
  const float slope = record.fMeanSlope;
  const float slant = record.fMeanSlant;
  for (int i = c.y0; i < c.y1; ++i)
    for (int j = c.x0; j < c.x1; ++j) {
      // Works backward, from each crop pixel to its source, so the result has no holes. The shift
      // shrinks to nothing toward the right and bottom edges. With slope 0.1, a column 40 to the
      // left of c.x1 reads 4 rows higher, so its content lands 4 rows lower in the crop. Sources
      // outside the image repeat its edge pixels.
      const int sy = std::clamp(i - Trunc(static_cast<float>(c.x1 - j) * slope), 0, m_height - 1);
      const int sx = std::clamp(j - Trunc(static_cast<float>(c.y1 - i) * slant), 0, m_width - 1);
      scratch[i - c.y0][j - c.x0] = level[sy][sx];
    }
  PixelRect shifted = Relative(record.rcBox, c.x0, c.y0);
  const int cx = (record.rcBox.x0 + record.rcBox.x1) / 2;
  const int cy = (record.rcBox.y0 + record.rcBox.y1) / 2;
  // The digit box gets the shift of its centre, with the opposite sign to the source lookup above,
  // because content moves the other way. One shift serves the whole box, so its ends are only
  // approximate; the search below refines them on real strokes.
  const int dy = Trunc(static_cast<float>(c.x1 - cx) * slope);
  const int dx = Trunc(static_cast<float>(c.y1 - cy) * slant);
  TranslateRect(shifted, dx, dy);
  ClampRectToImage(shifted, m_cropW, m_cropH);
  *digits = shifted;
  *first = Relative(record.rcChar[0], c.x0, c.y0);
  *last = Relative(record.rcChar[last_index], c.x0, c.y0);
  ClampRectToImage(*first, m_cropW, m_cropH);
  ClampRectToImage(*last, m_cropW, m_cropH);

  PixelRect refound = shifted;
  const int mid = (shifted.y0 + shifted.y1) / 2;
  // The seed pixel must have neighbours on every side, so the crop needs at least 3 by 3 pixels
  // and the middle row may not be its first or last.
  bool ok = m_cropW >= 3 && m_cropH >= 3 && mid > 0 && mid < m_cropH - 1;
  if (ok) {
    ok = false;
    // Walks right along the middle row to the first foreground pixel and takes the connected
    // region there as the first character. It starts 5 columns inside the box to pass over ink at
    // its edge.
    for (int x = shifted.x0 + 5; x <= shifted.x1 - 2 && x < m_cropW - 1; ++x) {
      if (x < 1 || scratch[mid][x] != 255) continue;
      m_strokeLabeller->SetImage(scratch, m_cropW, m_cropH, 255);
      m_strokeLabeller->LabelRegionAt(mid, x);
      const PixelRect r = m_strokeLabeller->seeded().box;  // inclusive ends
      const int rw = r.x1 - r.x0 + 1;
      const int rh = r.y1 - r.y0 + 1;
      // The region box has inclusive ends, while PixelRect is used with exclusive ones, hence the
      // + 1 below. A region more than three times as tall as wide gets 5 extra columns on the
      // left: one 6 wide and 30 high qualifies, since 30 > 18.
      refound.x0 = rh > 3 * rw ? r.x0 - 5 : r.x0;
      refound.y0 = r.y0;
      refound.y1 = r.y1 + 1;
      *first = {r.x0, r.y0, r.x1 + 1, r.y1 + 1};
      ok = true;
      break;
    }
    // The mirror search from the right runs only if the left one found a stroke. It changes just
    // the right edge; top and bottom stay those of the first character. If it finds nothing, the
    // shifted right edge and the earlier last box remain.
    for (int x = shifted.x1 - 5; ok && x >= 1 && x > shifted.x0; --x) {
      if (x >= m_cropW - 1 || scratch[mid][x] != 255) continue;
      m_strokeLabeller->SetImage(scratch, m_cropW, m_cropH, 255);
      m_strokeLabeller->LabelRegionAt(mid, x);
      const PixelRect r = m_strokeLabeller->seeded().box;
      refound.x1 = r.x1 + 1;
      *last = {r.x0, r.y0, r.x1 + 1, r.y1 + 1};
      break;
    }
  }
  // Brings every nonzero pixel back to 255, since the counts divide by that value: a pixel holding
  // 100 would otherwise add less than half a pixel.
  for (int y = 0; y < m_cropH; ++y)
    for (int x = 0; x < m_cropW; ++x)
      if (scratch[y][x]) scratch[y][x] = 255;
  // The refound box replaces the shifted one only if its left, top and right edges each moved by
  // at most 9 pixels; a larger jump suggests that the seed hit something other than a character.
  // The first and last boxes keep their refound values either way.
  if (ok && std::abs(refound.x0 - shifted.x0) <= 9 && std::abs(refound.y0 - shifted.y0) <= 9 &&
      std::abs(refound.x1 - shifted.x1) <= 9)
    *digits = refound;
}

// Judges each record on its own: crop, measure the gap on the left, run eight band tests, then
// check the plate's proportions. The score is only ever set to zero here, so a record that fails
// one check cannot regain it in a later one.
void CPlateFinder::VerifyDigitGroupPlates(int kind, int count, PLATEMATCHINFO* records, bool along_row) {
  const int set = (kind == 0 || kind == 2) ? kBright : kDark;
  Rows scratch = m_scratch.rows();
  for (int i = 0; i < count; ++i) {
    PLATEMATCHINFO& m = records[i];
    const double wr = m.rcBox.x1 - m.rcBox.x0;
    const PixelRect crop{Trunc(m.rcBox.x0 - 0.6 * wr), Trunc(m.rcBox.y0 - 0.5 * wr), m.rcBox.x1 + 10,
                         m.rcBox.y1 + 10};
    PixelRect d, f, l;
    CropPlateRegion(crop, set, m, &d, &f, &l);
    // Band sizes and thresholds are fractions of this width, so the same pattern fits near and
    // distant plates.
    const double w = d.x1 - d.x0;

    // The gap to the next character on the left: a short one makes the tall variant.
    const int rows_end = Trunc(d.y0 + 0.66 * (d.y1 - d.y0));
    int gap = 15;
    for (int s = 1; s <= 15; ++s) {
      const int col = d.x0 - s;
      int set_pixels = 0;
      if (col >= 0 && col < m_cropW)  // left of the crop is background
        for (int y = std::max(d.y0, 0); y < std::min(rows_end, m_cropH); ++y)
          if (scratch[y][col]) ++set_pixels;
      // Two pixels are needed in a column, so a single speck does not end the gap. With w = 100
      // the limit is 8: ink first met at s = 9 leaves a gap of 8 and makes the plate tall, at s =
      // 10 it does not.
      if (set_pixels >= 2) {
        gap = s - 1;
        break;
      }
    }
    const bool tall = gap <= Trunc(0.08 * w);
    m.bTall = tall ? 1 : 0;

    // Along the row (on a tilted row, not deskewed) each band follows it: the bands drawn
    // from the first box's top move along the row from that box, those from the last box's
    // top from it, and the band under the letter from the third box, whose bottom the
    // match's box takes. Otherwise, and on a level row, the letter's bands move by a
    // quarter of the row's rise.
    const float slope = along_row ? RowTilt(m) : 0.0f;
    // Zero when the bands already follow the slope, or the tilt would be applied twice. Otherwise
    // a first box with its top at 30 and a last one at 22 move the letter's bands down by 2.
    const int v = slope != 0.0f ? 0 : (f.y0 - l.y0) / 4;
    const int first_x = (f.x0 + f.x1) / 2;
    const int last_x = (l.x0 + l.x1) / 2;
    // The third box is still in image coordinates, so the crop origin is taken off. A nonzero
    // slope occurs only with an undeskewed crop, where this plain shift is exact.
    const int third_x = (m.rcChar[2].x0 + m.rcChar[2].x1) / 2 - m_cropX;
    // Entry k is the column about which test k turns, so the order here must match the tests
    // below.
    const int x_ref[8] = {first_x, last_x, first_x, first_x, third_x, first_x, first_x, first_x};
    // Clear strips next to the digits alternate with bands that must hold text. With w = 100, test
    // 3 covers the rows from 34 to 20 above the digits and needs more than 60 foreground pixels,
    // while test 7 wants the thin strip right above them nearly empty.
    const AreaTest tests[8] = {
        {Trunc(d.x0 - (tall ? 0.25 : 0.3) * w), Trunc(d.y0 - 0.11 * w), Trunc(d.x0 - (tall ? 0.15 : 0.18) * w), d.y0,
         Trunc(0.2 * w), false},
        {Trunc(d.x1 - 0.15 * w), Trunc(l.y0 - 0.11 * w), Trunc(d.x1 - 0.05 * w), l.y0, Trunc(0.2 * w), false},
        {Trunc(d.x0 - 0.25 * w), d.y0 + v, Trunc(d.x0 - 0.1 * w), Trunc(d.y0 + 0.23 * w + v), Trunc(0.2 * w), true},
        {d.x0, Trunc(d.y0 - 0.34 * w), d.x1, Trunc(d.y0 - 0.2 * w), Trunc(0.6 * w), true},
        {Trunc(d.x0 - (tall ? 0.25 : 0.3) * w), Trunc(d.y1 - 0.1 * w + v), Trunc(d.x0 - (tall ? 0.1 : 0.08) * w),
         Trunc(d.y1 - 0.02 * w + v), Trunc(0.14 * w), false},
        {Trunc(d.x0 - (tall ? 0.44 : 0.52) * w), Trunc(d.y0 - 0.2 * w), Trunc(d.x0 - (tall ? 0.3 : 0.35) * w),
         Trunc(d.y1 - 0.05 * w), Trunc(0.3 * w), true},
        {d.x0, Trunc(d.y0 - 0.2 * w), d.x1, Trunc(d.y0 - 0.1 * w), Trunc(0.6 * w), true},
        {d.x0, Trunc(d.y0 - (tall ? 0.03 : 0.06) * w), Trunc(d.x1 - 0.3 * w), d.y0 - 1, Trunc(0.4 * w), false},
    };
    int passed = 0;
    for (int k = 0; k < 8; ++k) {
      const AreaTest& t = tests[k];
      const int n = CountForegroundAlongRow(t.l, t.t, t.r, t.b, slope, x_ref[k]);
      const bool ok = t.above ? n > t.threshold : n < t.threshold;
      if (ok) ++passed;
      if (debug() >= 3) {
        std::snprintf(m_text, sizeof(m_text), "%1d", k);
        DisplayText(900, 40 + 20 * k, m_text, 0);
        std::snprintf(m_text, sizeof(m_text), "%d(%d:%d)", n, t.threshold, t.above ? 1 : 0);
        DisplayText(920, 40 + 20 * k, m_text, 0);
      }
    }
    // One of the eight tests may fail, which leaves room for a speck or a worn stroke.
    if (passed < 7) m.nScore = 0;
    PixelRect plate{};
    GetPlateBoxFromMatch(m, &plate, 0);
    const int pw = plate.x1 - plate.x0;
    const int ph = plate.y1 - plate.y0;
    const float ratio = ph > 0 ? static_cast<float>(pw) / static_cast<float>(ph) : 0.0f;
    // The height is tested first because ratio is set to 0 for a plate without height, and that
    // alone would pass. A box of 300 by 100 gives 3.0 and fails.
    if (ph <= 0 || ratio > 2.8) m.nScore = 0;
    if (debug() >= 3) {
      std::snprintf(m_text, sizeof(m_text), "order(%d) bw : %d NR:%d(%d:%d)", kind, m_cropW, m.bTall, gap,
                    Trunc(0.08 * w));
      DisplayText(900, 20, m_text, 0);
      std::snprintf(m_text, sizeof(m_text), "wh비율 %3.1f(%3.1f)", ratio, 2.8);
      DisplayText(900, 200, m_text, 0);
      // Scaling alters the scratch rows themselves, so it has to come after the last count for
      // this record.
      ScaleImageValues(m_cropW, m_cropH, scratch, 0.5f);
      DisplayGrayRows(700, 400, scratch, m_cropW, m_cropH, 1.0f);
    }
  }
}

// Tests the layout with one line of text above a wide digit row. The level is the bright one for
// every kind; kind appears only in the debug text.
void CPlateFinder::VerifyNewPlates(int kind, int count, PLATEMATCHINFO* records) {
  for (int i = 0; i < count; ++i) {
    PLATEMATCHINFO& m = records[i];
    const double wr = m.rcBox.x1 - m.rcBox.x0;
    const PixelRect crop{Trunc(m.rcBox.x0 - 0.2 * wr), Trunc(m.rcBox.y0 - 0.5 * wr), Trunc(m.rcBox.x1 + 0.3 * wr),
                         m.rcBox.y1 + 10};
    PixelRect d, f, l;
    CropPlateRegion(crop, kBright, m, &d, &f, &l);
    const double hd = d.y1 - d.y0;

    // Characters far taller than wide in a tall digit box: not the new layout.
    int mw = 0;
    int mh = 0;
    AverageRectSize(std::clamp(static_cast<int>(m.nCount), 0, 10), m.rcChar, &mw, &mh);
    const int bw = m.rcBox.x1 - m.rcBox.x0;
    const int bh = m.rcBox.y1 - m.rcBox.y0;
    // Both ratios must be exceeded. Characters averaging 10 by 30 give 3.0 and a box of 100 by 70
    // gives 0.7, so that record is dropped and its band tests are skipped. Zero widths bypass the
    // check, avoiding a division by zero.
    if (mw > 0 && bw > 0 && static_cast<float>(mh) / static_cast<float>(mw) > 2.8f &&
        static_cast<float>(bh) / static_cast<float>(bw) > 0.64f) {
      m.nScore = 0;
      continue;
    }

    const double wd = d.x1 - d.x0;
    const int mid = (d.x0 + d.x1) / 2;
    // The text line is tested separately over the left and right halves, so ink on one side cannot
    // make up for a blank on the other. The corners above the digit row must be clear, and the
    // strip left of it must hold ink.
    const AreaTest tests[5] = {
        {d.x0 + 1, Trunc(d.y0 - 0.4 * hd), Trunc(d.x0 + 0.14 * wd), d.y0, Trunc(0.2 * wd), false},
        {d.x0, Trunc(d.y0 - 0.25 * wd), mid, Trunc(d.y0 - 0.14 * wd), Trunc(0.19 * wd), true},
        {mid, Trunc(d.y0 - 0.25 * wd), d.x1, Trunc(d.y0 - 0.14 * wd), Trunc(0.19 * wd), true},
        {Trunc(d.x1 - 0.14 * wd), Trunc(l.y0 - 0.3 * hd), d.x1 - 1, l.y0, Trunc(0.23 * wd), false},
        {Trunc(d.x0 - 0.12 * wd), Trunc(d.y0 - 0.12 * wd), d.x0, d.y1, Trunc(0.4 * wd), true},
    };
    int passed = 0;
    for (const AreaTest& t : tests) {
      const int n = CountForegroundInRect(t.l, t.t, t.r, t.b);
      if (t.above ? n > t.threshold : n < t.threshold) ++passed;
    }
    // Four of the five bands must agree.
    if (passed < 4) m.nScore = 0;

    PixelRect plate{};
    GetPlateBoxFromMatch(m, &plate, 0);
    const int pw = plate.x1 - plate.x0;
    const int ph = plate.y1 - plate.y0;
    if (ph <= 0 || static_cast<float>(pw) / static_cast<float>(ph) > 2.5) m.nScore = 0;
    if (debug() >= 3) {
      std::snprintf(m_text, sizeof(m_text), "order(%d) bw : %d w", kind, m_cropW);
      DisplayText(900, 20, m_text, 0);
      DisplayRect(700 + d.x0, 400 + d.y0, 700 + d.x1, 400 + d.y1, 3);
    }
  }
}

// Picks a set of band tests by kind and lets up to the given number of them fail. A kind without a
// case adds no tests, so with failures at zero or more its score stays as it was.
void CPlateFinder::VerifyCandidatesByPlateModel(int kind, int count, PLATEMATCHINFO* records, int failures) {
  const int set = kind == 12 ? kBright : kDark;
  for (int i = 0; i < count; ++i) {
    PLATEMATCHINFO& m = records[i];
    const double wr = m.rcBox.x1 - m.rcBox.x0;
    const PixelRect crop{Trunc(m.rcBox.x0 - 0.3 * wr), Trunc(m.rcBox.y0 - 0.2 * wr), Trunc(m.rcBox.x1 + 0.2 * wr),
                         Trunc(m.rcBox.y1 + 0.3 * wr)};
    PixelRect d, f, l;
    CropPlateRegion(crop, set, m, &d, &f, &l);
    const double wd = d.x1 - d.x0;

    // Kind 19 fills all ten places, and add does not check the bound, so any further test there
    // needs a larger array.
    AreaTest tests[10];
    int n_tests = 0;
    auto add = [&](int left, int top, int right, int bottom, int threshold, bool above) {
      tests[n_tests++] = {left, top, right, bottom, threshold, above};
    };
    // Tests shared by kinds 9 and 19. The two fractions place the clear gap inside the row, which
    // lies further right for kind 19. With wd = 200, kind 9 looks at columns 80 to 94 of the box
    // and allows fewer than 30 foreground pixels.
    auto kind9_tests = [&](double first_from, double first_to) {
      add(Trunc(d.x0 + first_from * wd), d.y0 + 1, Trunc(d.x0 + first_to * wd), Trunc(d.y0 + 0.15 * wd),
          Trunc(0.15 * wd), false);
      add(Trunc(d.x1 - 0.7 * wd), l.y1 + 1, Trunc(d.x1 - 0.5 * wd), l.y1 + 3, Trunc(0.25 * wd), false);
      // The plate's top edge above the row, as the next test asks for its bottom edge below
      // it: a long plate's margins are narrower than the band, so its own edge always
      // stands there (a test for clear ground there failed on every plate).
      add(d.x0, Trunc(f.y0 - 0.08 * wd), Trunc(d.x0 + 0.7 * wd), Trunc(f.y0 - 0.01 * wd), Trunc(0.3 * wd), true);
      add(d.x0, Trunc(d.y1 + 0.01 * wd), Trunc(d.x0 + 0.7 * wd), Trunc(d.y1 + 0.07 * wd), Trunc(0.36 * wd), true);
      add(Trunc(d.x1 - 0.2 * wd), l.y1 + 1, d.x1, l.y1 + 2, Trunc(0.25 * wd), false);
    };
    switch (kind) {
      case 8:
        add(Trunc(d.x0 + 0.3 * wd), Trunc(d.y0 - 0.03 * wd), Trunc(d.x0 + 0.41 * wd), Trunc(d.y0 + 0.027 * wd),
            Trunc(0.17 * wd), false);
        add(Trunc(d.x0 + 0.3 * wd), f.y1 + 1, Trunc(d.x0 + 0.5 * wd), Trunc(f.y1 + 0.05 * wd), Trunc(0.17 * wd),
            false);
        // Pairs with the test before it: close below the first box must be clear, and a little
        // further down there must be ink. With wd = 200 that is more than 80 pixels between about
        // 18 and 34 rows below. The next two tests ask the same above the box.
        add(d.x0, Trunc(f.y1 + 0.09 * wd), Trunc(d.x0 + 0.7 * wd), Trunc(f.y1 + 0.17 * wd), Trunc(0.4 * wd), true);
        add(Trunc(d.x0 + 0.35 * wd), Trunc(f.y0 - 0.08 * wd), Trunc(d.x0 + 0.65 * wd), f.y0 - 3, Trunc(0.2 * wd),
            false);
        add(d.x0, Trunc(f.y0 - 0.17 * wd), Trunc(d.x0 + 0.7 * wd), Trunc(f.y0 - 0.09 * wd), Trunc(0.4 * wd), true);
        break;
      case 9:
        kind9_tests(0.4, 0.47);
        break;
      case 12:
        // The region syllables stand up to 0.21 row widths above the digits: their bands
        // reach that high (a band of 0.12 held only their lowest strokes, too little ink).
        add(d.x0, Trunc(d.y0 - 0.06 * wd), Trunc(d.x0 + 0.06 * wd), d.y0 - 2, Trunc(0.2 * wd), false);
        // The ink bands at 0.3 to 0.4 and 0.6 to 0.7 of the width are where the two syllables must
        // stand; the clear bands at 0.13 to 0.23 and 0.45 to 0.55 check the spaces beside and
        // between them.
        add(Trunc(d.x0 + 0.3 * wd), Trunc(d.y0 - 0.2 * wd), Trunc(d.x0 + 0.4 * wd), d.y0 - 2, Trunc(0.18 * wd), true);
        add(Trunc(d.x0 + 0.13 * wd), Trunc(d.y0 - 0.1 * wd), Trunc(d.x0 + 0.23 * wd), d.y0 - 4, Trunc(0.25 * wd),
            false);
        add(Trunc(d.x0 + 0.45 * wd), Trunc(d.y0 - 0.12 * wd), Trunc(d.x0 + 0.55 * wd), d.y0 - 2, Trunc(0.2 * wd),
            false);
        add(Trunc(d.x0 + 0.6 * wd), Trunc(d.y0 - 0.2 * wd), Trunc(d.x0 + 0.7 * wd), d.y0 - 2, Trunc(0.18 * wd), true);
        add(Trunc(d.x0 + 0.2 * wd), Trunc(d.y1 + 0.01 * wd), Trunc(d.x0 + 0.8 * wd), Trunc(d.y1 + 0.1 * wd),
            Trunc(0.4 * wd), true);
        break;
      case 19: {
        kind9_tests(0.48, 0.53);
        // This and the next two tests look at two-pixel strips above, below and to the left, so
        // that the first character stands free and is not part of a larger shape.
        add(f.x0, f.y0 - 2, f.x1, f.y0, Trunc(0.1 * wd), false);
        add(f.x0, f.y1, f.x1, f.y1 + 2, Trunc(0.1 * wd), false);
        add(d.x0 - 2, f.y0 + 2, d.x0, f.y1 - 2, Trunc(0.1 * wd), false);
        // The first class digit must hold ink, unless it sits higher than the group.
        const bool raised = f.y0 < d.y0 - 3 && f.y1 < d.y1;
        // The ink test is added twice, so a blank first box costs two failures. A raised one gets
        // empty bands instead, which count 0 and pass against a threshold of 1, keeping the total
        // at ten and the allowance unchanged.
        for (int k = 0; k < 2; ++k) {
          if (raised)
            add(0, 0, 0, 0, 1, false);
          else
            add(f.x0, f.y0, f.x1, f.y1, 1, true);
        }
        break;
      }
      default:
        break;
    }
    int passed = 0;
    double ratio_a = 0.0;
    double ratio_b = 0.0;
    for (int k = 0; k < n_tests; ++k) {
      const AreaTest& t = tests[k];
      const int n = CountForegroundInRect(t.l, t.t, t.r, t.b);
      const bool ok = t.above ? n > t.threshold : n < t.threshold;
      if (ok) ++passed;
      if (debug() >= 3) {
        std::snprintf(m_text, sizeof(m_text), "%1d %d(%d:%d)", k, n, t.threshold, t.above ? 1 : 0);
        DisplayText(900, 40 + 20 * k, m_text, 0);
      }
    }
    // Kind 12 has six tests, so with failures = 1 at least five must pass.
    if (passed < n_tests - failures) m.nScore = 0;

    if (kind == 8) {
      // At least 1, since the height sum is divided by it; at most 10, the number of boxes read.
      const int n = std::clamp(static_cast<int>(m.nCount), 1, 10);
      int height_sum = 0;
      for (int k = 0; k < n; ++k) height_sum += m.rcChar[k].y1 - m.rcChar[k].y0;
      const int hm = height_sum / n;
      // Uses the third character, or the last one if the record holds fewer than three.
      const PixelRect b2 = Relative(m.rcChar[std::min(2, n - 1)], m_cropX, m_cropY);
      const int a = CountForegroundInRect(f.x0, b2.y0 - 5, l.x1, b2.y0);
      const int b = CountForegroundInRect(Trunc(b2.x0 - 0.45 * hm), d.y0 + 1, b2.x0, d.y0 + hm);
      if (hm > 0) {
        ratio_a = static_cast<float>(a) / static_cast<float>(hm);
        ratio_b = static_cast<float>(b) / static_cast<float>(hm);
        if (ratio_a > 0.6 * hm) m.nScore = 0;
        // Requires ink just left of that character, in a band 0.45 of the mean height wide. With
        // hm = 40 the band is 18 columns, and 47 pixels give 1.175, which fails.
        if (ratio_b < 1.2) m.nScore = 0;
      } else {
        // Without a positive mean height the ratios cannot be formed, so the record is rejected.
        m.nScore = 0;
      }
    }
    if (debug() >= 3) {
      std::snprintf(m_text, sizeof(m_text), "order(%d) bw : %d", kind, m_cropW);
      DisplayText(900, 20, m_text, 0);
      if (kind == 8) {
        std::snprintf(m_text, sizeof(m_text), "%4.1f(%3.1f)", ratio_a, 0.6 * 1.0);
        DisplayText(900, 260, m_text, 0);
        std::snprintf(m_text, sizeof(m_text), "%4.1f(%4.1f)", ratio_b, 1.2);
        DisplayText(900, 280, m_text, 0);
      }
    }
  }
}

}  // namespace plate
