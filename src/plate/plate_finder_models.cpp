// The plate finder's layout models: rows of four similar characters (the digit group
// that ends every plate number), and the one-row layouts that extend a digit group to
// the left by two or three class digits; the slope and slant of a character row.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plate/plate_debug.h"
#include "plate/plate_finder.h"
#include "plate/rect_helpers.h"

namespace plate {

namespace {

// Cuts toward zero, so -2.7 becomes -2 and not -3. The window edges and limits below are all
// rounded this way.
int32_t Trunc(double v) { return static_cast<int32_t>(v); }

int Width(const PixelRect& r) { return r.x1 - r.x0; }
int Height(const PixelRect& r) { return r.y1 - r.y0; }

// Difference of tops over difference of lefts; 0 for boxes with the same left.
float TopSlope(const PixelRect& a, const PixelRect& b) {
  const int dx = b.x0 - a.x0;
  if (dx == 0) return 0.0f;
  return static_cast<float>(b.y0 - a.y0) / static_cast<float>(dx);
}

// A zero denominator gives 0, so a box without width reads as flat rather than as infinitely tall.
float Ratio(int num, int den) { return den == 0 ? 0.0f : static_cast<float>(num) / static_cast<float>(den); }

// Mean top-edge slope of the first three boxes.
float MeanTopSlope(const PixelRect* b) { return (TopSlope(b[0], b[1]) + TopSlope(b[0], b[2]) + TopSlope(b[1], b[2])) / 3.0f; }

// The slope of a digit group's row, from its first and last boxes' tops and bottoms; a
// slope under 0.05 (a pixel or two of a digit's top over the group) is taken as level.
float GroupSlope(const PixelRect* b) {
  // Averages the line through the tops and the line through the bottoms. Tops 4 pixels apart and
  // bottoms 2 apart over a distance of 80 give 0.05 and 0.025, a mean of 0.0375, which counts as
  // level.
  const float s = (TopSlope(b[0], b[3]) + Ratio(b[3].y1 - b[0].y1, b[3].x0 - b[0].x0)) / 2.0f;
  return std::fabs(s) < 0.05f ? 0.0f : s;
}

// Distance of a box's top from the line through box 0's top with slope u.
int TopDistance(const PixelRect& b0, const PixelRect& b, float u) {
  // Measured straight up or down, not at right angles to the line. With u = 0.1, a box 40 pixels
  // to the right and 7 lower is 3 pixels off, because the line itself has dropped 4.
  return Trunc(std::fabs(static_cast<float>(b.x0 - b0.x0) * u + static_cast<float>(b0.y0 - b.y0)));
}

// A kept blob with its way back to m_kept. Sorting mixes the levels, and level and index are still
// needed to find the blob's neighbours and its slot in m_groupWidth.
struct GatheredBlob {
  PixelRect box;
  int level;
  int index;
};

}  // namespace

// Stores the seed's top left corner at doubled coordinates, so (50, 30) becomes (100, 60). A full
// level refuses further seeds and counts them.
void CPlateFinder::RecordSeed(int level, const PixelRect& seed) {
  if (m_seedCount[level] >= kMaxSeeds) {
    ++m_refused.seeds;
    return;
  }
  m_seeds[static_cast<size_t>(level)][static_cast<size_t>(m_seedCount[level]++)] = {seed.x0 * 2, seed.y0 * 2, 0};
}

// Counts the set mask pixels in [l, r) x [t, b) after clipping to the image. A rectangle that is
// empty or wholly outside gives 0.
int CPlateFinder::CountMaskRect(Rows mask, int l, int t, int r, int b) const {
  l = std::max(l, 0);
  t = std::max(t, 0);
  r = std::min(r, m_width);
  b = std::min(b, m_height);
  int n = 0;
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x)
      if (mask[y][x]) ++n;
  return n;
}

// Tries each kept blob as the leftmost of four characters: gathers similar boxes to its right on
// the same level, reduces five to four, measures the row and stores it if all limits hold. It also
// fills m_groupWidth and the seed table on the way. The six and seven character searches read the
// group widths, and each run overwrites them, so they see those of the latest run.
void CPlateFinder::SearchDigitGroupModel(int kind, int width, int height, float ratio_low, float ratio_high,
                                         PLATEHYPOINFO* list, int* count, int set) {
  (void)height;
  // The caller's list must hold kMaxHypotheses entries; all of them are reset, not just those that
  // get used.
  std::fill(list, list + kMaxHypotheses, PLATEHYPOINFO{});
  *count = 0;
  const int sc = scale();
  Rows mask = m_levelTwo[set];

  // Every kept blob of the ten levels, lowest first (equal tops keep their order).
  thread_local std::vector<GatheredBlob> gathered;
  // The buffer outlives the call to keep its memory, so it has to be emptied before new blobs go
  // in.
  gathered.clear();
  for (int e = 0; e < kFinderLevels; ++e)
    for (int j = 0; j < m_keptCount[e]; ++j)
      gathered.push_back({m_kept[static_cast<size_t>(e)][static_cast<size_t>(j)], e, j});
  // The order matters once the list is full: rows low in the image are stored first, and those
  // further up are the ones dropped.
  std::stable_sort(gathered.begin(), gathered.end(),
                   [](const GatheredBlob& a, const GatheredBlob& b) { return a.box.y0 > b.box.y0; });

  PixelRect b[kMaxWindowBoxes];
  for (const GatheredBlob& seed : gathered) {
    const int e = seed.level;
    const PixelRect& s = seed.box;
    int32_t& group_width = m_groupWidth[static_cast<size_t>(e)][static_cast<size_t>(seed.index)];
    // Stays 0 unless a row of four is measured from this blob. A row that is measured but then
    // rejected still leaves its width here.
    group_width = 0;
    const int h = Height(s);
    const int sx = (s.x0 + s.x1) / 2;
    const int wx1 = Trunc(static_cast<float>(s.x1) + static_cast<float>(h) * ratio_low);
    // Tops may lie from half a height above the seed's to 0.4 of a height below. A seed at y 50 to
    // 90 has h = 40 and accepts tops from 30 up to, but not including, 66.
    const int wy0 = Trunc(s.y0 - 0.5 * h);
    const int wy1 = Trunc(s.y0 + 0.4 * h);
    int n = 0;
    b[n++] = s;
    const auto& level = m_kept[static_cast<size_t>(e)];
    for (int j = 0; j < m_keptCount[e]; ++j) {
      if (j == seed.index) continue;
      const PixelRect& c = level[static_cast<size_t>(j)];
      // A box must start at or right of the seed's middle, which keeps a seed of two or more
      // pixels' width in front when the row is sorted by left edge.
      if (c.x0 < sx || c.x0 >= wx1 || c.y0 < wy0 || c.y0 >= wy1) continue;
      // Heights may differ by a quarter: a seed 40 high takes boxes from 30 to 50.
      if (std::abs(Height(c) - h) > 0.25 * h) continue;
      // The loop goes on after the array is full so that each refused box is counted.
      if (n >= kMaxWindowBoxes) {
        ++m_refused.windowBoxes;
        continue;
      }
      b[n++] = c;
    }
    SortRectsByLeft(n, b);

    // Three to five boxes in a row are a place worth a second look at full size.
    if (n >= 3 && n <= 5) {
      bool apart = true;
      // Neighbours may overlap by up to 4 pixels here. The seed is recorded before the stricter
      // tests below, so a row they reject still gets its second look.
      for (int k = 0; k + 1 < n; ++k)
        if (b[k].x1 > b[k + 1].x0 + 4) apart = false;
      if (apart) RecordSeed(e, s);
    }

    // One of the last two boxes has to go. If the one farther from the line through the first
    // three tops is off by more than 15 percent of the first height, it is dropped: with a height
    // of 40, distances of 9 and 2 replace the fourth box by the fifth. If both are close, the one
    // less like the first box in size goes, except that a fifth box over four times as tall as
    // wide never wins this comparison.
    if (n == 5) {
      if (Ratio(Height(b[4]), Width(b[4])) > 4.0f) n = 4;
      const float u = MeanTopSlope(b);
      const int d3 = TopDistance(b[0], b[3], u);
      const int d4 = TopDistance(b[0], b[4], u);
      const int t = Trunc(0.15 * Height(b[0]));
      if (d3 > d4 && d3 > t) {
        b[3] = b[4];
      } else if (d3 <= d4 && d4 > t) {
        // the fourth box is the better one
      } else if (n == 5) {
        const int s3 = std::abs(Height(b[0]) - Height(b[3])) + std::abs(Width(b[0]) - Width(b[3]));
        const int s4 = std::abs(Width(b[0]) - Width(b[4])) + std::abs(Height(b[0]) - Height(b[4]));
        if (s3 > s4) b[3] = b[4];
      }
      n = 4;
    }
    // Rows of fewer than four or more than five boxes end here, with their group width still 0.
    if (n != 4) continue;

    // Measurements of the row b0 .. b3.
    const int h0 = Height(b[0]);
    const int g = b[3].x1 - b[0].x0;
    group_width = g;
    const float ratio = Ratio(g, h0);

    // The pitch is the median of the three left-edge distances, so one misplaced box can't shift
    // it. Distances of 24, 25 and 40 give a pitch of 25 and an error of 15, which is too much for
    // a height of 40 at scale 2, where the limit is 12.
    int pitches[3];
    for (int k = 0; k < 3; ++k) pitches[k] = b[k + 1].x0 - b[k].x0;
    int sorted_p[3] = {pitches[0], pitches[1], pitches[2]};
    std::sort(sorted_p, sorted_p + 3);
    const int p = sorted_p[1];
    int pitch_error = 0;
    for (int k = 0; k < 3; ++k) pitch_error = std::max(pitch_error, std::abs(pitches[k] - p));
    const int pitch_limit = Trunc(0.6 * h0 / sc);

    int widths[4];
    for (int k = 0; k < 4; ++k) widths[k] = Width(b[k]);
    // The reference width is the median of the first three boxes. The last is compared with it but
    // doesn't take part in it, since that is the box that may have grown together with something
    // at its right.
    int sorted_w[3] = {widths[0], widths[1], widths[2]};
    std::sort(sorted_w, sorted_w + 3);
    const int wm = sorted_w[1];
    int width_error = 0;
    int width_error_index = 0;
    for (int k = 0; k < 4; ++k)
      if (std::abs(widths[k] - wm) > width_error) {
        width_error = std::abs(widths[k] - wm);
        width_error_index = k;
      }
    const int width_limit = Trunc(0.7 * h0 / sc);
    // Width of the window that is slid over the band above the digits: a share of the group width,
    // smaller in tilt mode.
    const int a = m_tiltMode ? Trunc(g * 0.7) : Trunc(g * 0.8);

    // Keeps this value when no corner is counted; then it serves the debug text alone.
    int corner = 90;
    if (kind == 3 && width_error_index == 3 && width_error >= 5) {
      // A dark digit with a bolt or a frame at its right: cut the empty corner off.
      const int w3 = Width(b[3]);
      const int h3 = Height(b[3]);
      // Counts the right 40 percent of the last box without its lowest 40 percent. With fewer than
      // 26 set pixels the same 40 percent of the width is cut off, so a box from 200 to 230 ends
      // at 218.
      corner = CountMaskRect(mask, b[3].x0 + Trunc(0.6 * w3), b[3].y0, b[3].x1, Trunc(b[3].y1 - 0.4 * h3));
      if (corner < 26) b[3].x1 = Trunc(b[3].x1 - 0.4 * w3);
      // Set whether or not the corner was cut, so the wide last box no longer counts against the
      // row. The group width is taken again because the right edge may have moved.
      width_error = 1;
      group_width = b[3].x1 - b[0].x0;
    }

    // Counted after the corner cut, which can remove an overlap beyond none of the first three
    // boxes' edges but does settle the final right end.
    int overlaps = 0;
    for (int k = 0; k < 3; ++k)
      if (b[k].x1 > b[k + 1].x0) ++overlaps;

    const float u = MeanTopSlope(b);
    const int d_top = TopDistance(b[0], b[3], u);
    const int top_limit = Trunc(0.3 * h0 / sc);

    // Upper band: the region name and number of the old layout sit right above the
    // digit group; the new layout has its class digits and letter further to the left.
    const int band_top = std::max(0, b[0].y0 - h0 / 2);
    // Ends three pixels above the first digit's top. For a digit at the very top of the image the
    // band is empty and all its sums are 0.
    const int band_bottom = b[0].y0 - 3;
    int32_t* colsum = m_columnSums.data();
    // The scan covers every column the sliding window can reach, clamped to the image so that
    // indexing colsum and the mask rows stays in range.
    const int scan_x0 = std::clamp(b[0].x0, 0, width);
    const int scan_x1 = std::clamp(Trunc(b[0].x0 + 0.5 * p) + a + 1, scan_x0, width);
    for (int x = scan_x0; x < scan_x1; ++x) colsum[x] = 0;
    for (int y = band_top; y < band_bottom; ++y)
      for (int x = scan_x0; x < scan_x1; ++x)
        if (mask[y][x]) ++colsum[x];
    // Columns outside the scan range count as empty, so a window that hangs over the image border
    // gets a smaller sum instead of a bad read.
    auto band_sum = [&](int from, int to) {
      from = std::max(from, scan_x0);
      to = std::min(to, scan_x1);
      int sum = 0;
      for (int x = from; x < to; ++x) sum += colsum[x];
      return sum;
    };
    int best_x = b[0].x0;
    int best_sum = -1;
    // Finds the window start, within half a pitch of the first digit, that covers the most mask
    // pixels. Equal sums move on to the right, so an empty band ends at the last position: with a
    // pitch of 24 that is 11 pixels along, a shift of 0.46, which is over the 0.32 limit for
    // variant 0 below.
    for (int x = b[0].x0; x < b[0].x0 + 0.5 * p; ++x) {
      const int sum = band_sum(x, x + a);
      if (sum >= best_sum) {
        best_sum = sum;
        best_x = x;
      }
    }
    float shift = 0.0f;
    if (p != 0) {
      if (m_tiltMode) {
        int heights[3] = {Height(b[0]), Height(b[1]), Height(b[2])};
        std::sort(heights, heights + 3);
        // On a tilted row the best position is also displaced sideways by about slope times
        // character height, so that part is taken off using the median height of the first three
        // boxes.
        shift = (static_cast<float>(best_x - b[0].x0) - static_cast<float>(heights[1]) * u) / static_cast<float>(p);
      } else {
        shift = static_cast<float>(best_x - b[0].x0) / static_cast<float>(p);
      }
    }
    // Requires pixels in the leftmost 22 percent of the best window too, so that the band really
    // begins there. The minimum is 30 at scale 1 and 15 at scale 2.
    const int upper = band_sum(best_x, best_x + Trunc(0.22 * a));
    const int upper_min = 30 / sc;

    // Each text shows the measured value first and its limit in brackets.
    if (debug() >= 3) {
      std::snprintf(m_text, sizeof(m_text), "글자 어긋남 %d(%d) %d(%d)", pitch_error, pitch_limit, width_error, width_limit);
      DisplayText(700, 40, m_text, 0);
      std::snprintf(m_text, sizeof(m_text), "상변 위치 %4.2f(%4.2f) %d(%d)", shift, 0.32, upper, upper_min);
      DisplayText(700, 60, m_text, 0);
      std::snprintf(m_text, sizeof(m_text), "번호판 폭 %d(%d)", group_width, 58 / sc);
      DisplayText(700, 80, m_text, 0);
      std::snprintf(m_text, sizeof(m_text), "Overlap %d", overlaps);
      DisplayText(700, 100, m_text, 0);
      std::snprintf(m_text, sizeof(m_text), "ratio %4.1f(%4.1f)", ratio, ratio_high);
      DisplayText(700, 120, m_text, 0);
      std::snprintf(m_text, sizeof(m_text), "d_top %d(%d)", d_top, top_limit);
      DisplayText(700, 140, m_text, 0);
      std::snprintf(m_text, sizeof(m_text), "r_corner %d(%d)", corner, 26);
      DisplayText(700, 160, m_text, 0);
      if (debug() >= 5) {
        std::snprintf(m_text, sizeof(m_text), "%d번 : step%d", kind, e + 1);
        DisplayText(700, 180, m_text, 0);
      }
    }

    // All limits must hold at once. The width test is strict: at scale 2 the group must be at
    // least 30 pixels wide. A full list fails here rather than ending the loop, so group widths
    // and seeds are still recorded for the remaining blobs.
    const bool accepted = ratio <= ratio_high && pitch_error < pitch_limit && width_error < width_limit &&
                          group_width > 58 / sc && (m_tiltMode || overlaps == 0) && d_top <= top_limit &&
                          *count < kMaxHypotheses;
    if (!accepted) continue;
    PLATEHYPOINFO& hyp = list[*count];
    hyp = PLATEHYPOINFO{};
    for (int k = 0; k < 4; ++k) hyp.rcChar[k] = b[k];
    hyp.byCount = 4;
    hyp.byLevel = static_cast<uint8_t>(e);
    hyp.fSlant = 0.0f;
    // Needs the boxes in place, as it reads them from the hypothesis. With slope_only 0 it leaves
    // slope and slant at 0 unless tilt mode is on.
    EstimateRowSkew(-5, 0, &hyp, *count, 4, set, e);
    if (kind == 2)
      hyp.byVariant = 2;
    else
      hyp.byVariant = (shift < 0.32 && upper >= upper_min) ? 0 : 4;
    ++*count;
  }
}

namespace {

// The spread of the widths of a one-row layout: the boxes before the last are sorted,
// the last stays last; a width far from the third value measures against the second.
int WidthSpread(const PixelRect* row, int n) {
  // Room for the longest row, seven boxes. For widths 10, 18, 20, 21, 22 and a last one of 21, the
  // value 10 is 10 away from the third (20), so it is measured against the second (18) and the
  // spread becomes 8.
  int w[7];
  for (int k = 0; k < n; ++k) w[k] = Width(row[k]);
  std::sort(w, w + n - 1);
  const int w1 = w[1];
  const int w2 = w[2];
  int spread = 0;
  for (int k = 0; k < n; ++k)
    if (std::abs(w[k] - w2) > spread) spread = std::abs(w[k] - w1);
  return spread;
}

}  // namespace

// Extends accepted digit groups: for each kept blob that starts one, exactly two boxes must stand
// in a window to its left on the same level. The digit group search for the base kind has to have
// run on the same set and blobs before, because its hypotheses and m_groupWidth are read here.
void CPlateFinder::SearchSixCharModel(int width, int height, int variant, PLATEHYPOINFO* list, int* count, int set) {
  (void)width;
  (void)height;
  std::fill(list, list + kMaxHypotheses, PLATEHYPOINFO{});
  *count = 0;
  const int base_kind = variant == 5 ? 2 : 3;
  const auto& base = m_hypA[static_cast<size_t>(base_kind)];
  const int base_count = std::clamp(static_cast<int>(m_countA[base_kind]), 0, kMaxHypotheses);

  PixelRect found[kMaxWindowBoxes];
  for (int e = 0; e < kFinderLevels; ++e) {
    const auto& level = m_kept[static_cast<size_t>(e)];
    for (int j = 0; j < m_keptCount[e]; ++j) {
      const PixelRect& bl = level[static_cast<size_t>(j)];
      const PLATEHYPOINFO* hb = nullptr;
      for (int q = 0; q < base_count; ++q) {
        const PLATEHYPOINFO& cand = base[static_cast<size_t>(q)];
        // A hypothesis keeps no blob index, so the blob is recognised by its top left corner and
        // level. The blob's own index is needed for the group width.
        if (cand.rcChar[0].x0 == bl.x0 && cand.rcChar[0].y0 == bl.y0 && cand.byLevel == e) {
          hb = &cand;
          break;
        }
      }
      if (!hb) continue;
      const int h = Height(bl);
      const int t = m_groupWidth[static_cast<size_t>(e)][static_cast<size_t>(j)];
      // The boxes left of the serial are looked for along its row: without the tilt mode
      // the serial carries no slope of its own, so a tilted plate's class digits would stand
      // below or above a level window.
      const float slope = m_tiltMode ? hb->fSlope : GroupSlope(hb->rcChar);
      const int base_width = hb->rcChar[3].x1 - hb->rcChar[0].x0;
      int d = 0;
      int right = 0;
      double top_f = -0.3;
      if (variant == 1) {
        if (m_tiltMode) {
          d = Trunc(bl.x0 - 0.9 * base_width);
          right = Trunc(bl.x0 - 0.3 * base_width);
        } else {
          d = Trunc(bl.x0 - 2.3 * h);
          right = Trunc(bl.x0 - 0.9 * h);
        }
      } else if (variant == 2) {
        d = Trunc(bl.x0 - 1.1 * t);
        right = Trunc(bl.x0 - 0.5 * t);
        top_f = -0.25;
      } else {
        // The first class digit of a construction plate starts 0.8-0.89 serial widths left
        // of the serial (its letter is as wide as a digit and spaced off both neighbours).
        d = Trunc(bl.x0 - 0.9 * t);
        right = Trunc(bl.x0 - 0.33 * t);
      }
      // Moves the window along the row's slope. A window starting 90 pixels left of the serial on
      // a slope of 0.1 is shifted by -9, that is 9 pixels up, as y grows downward.
      const int shear = Trunc(static_cast<float>(d - bl.x0) * slope);
      const int top = shear + Trunc(bl.y0 + top_f * h);
      const int bottom = shear + Trunc(bl.y0 + 0.3 * h);

      // total counts every box in the window while kept stops at the array size, so an overfull
      // window can't pass for one with exactly two.
      int total = 0;
      int kept = 0;
      for (int q = 0; q < m_keptCount[e]; ++q) {
        if (q == j) continue;
        const PixelRect& c = level[static_cast<size_t>(q)];
        if (c.x0 < d || c.x0 >= right || c.y0 < top || c.y0 >= bottom) continue;
        ++total;
        if (kept < kMaxWindowBoxes)
          found[kept++] = c;
        else
          ++m_refused.windowBoxes;
      }
      if (total != 2) continue;
      SortRectsByLeft(kept, found);

      // The row runs from left to right, class digits first. The letter between them and the
      // serial has no box in it, which is why a wide gap is demanded below.
      PixelRect row[6] = {found[0], found[1], hb->rcChar[0], hb->rcChar[1], hb->rcChar[2], hb->rcChar[3]};
      const PixelRect& f0 = row[0];
      const PixelRect& f1 = row[1];
      const PixelRect& c0 = row[2];
      const int plate_width = row[5].x1 - f0.x0;
      const int min_width = (variant == 1 && m_tiltMode) ? 46 : 52;
      const int spread = WidthSpread(row, 6);
      const int gap = c0.x0 - f1.x1;
      // With a first serial digit 40 high, the gap before the serial must be over 20 pixels
      // outside the tilted variant 1, and the two class digits must be less than 18 apart.
      const int gap_min = (variant == 1 && m_tiltMode) ? 0 : Height(c0) / 2;
      const int first_gap = f1.x0 - f0.x1;
      const int first_gap_limit = Trunc(0.45 * Height(c0));
      const bool overlap = f1.x0 < f0.x1;
      if (debug() >= 3) {
        std::snprintf(m_text, sizeof(m_text), "model : %d", variant);
        DisplayText(700, 200, m_text, 0);
        std::snprintf(m_text, sizeof(m_text), "글자폭 어긋남 %d(%d)", spread, 7);
        DisplayText(700, 220, m_text, 0);
        std::snprintf(m_text, sizeof(m_text), "글자간격 %d(>%d) %d(<%d)", gap, gap_min, first_gap, first_gap_limit);
        DisplayText(700, 240, m_text, 0);
        std::snprintf(m_text, sizeof(m_text), "번호판 폭 %d(%d)", plate_width, min_width);
        DisplayText(700, 260, m_text, 0);
        std::snprintf(m_text, sizeof(m_text), "overlap %d", overlap ? 1 : 0);
        DisplayText(700, 280, m_text, 0);
      }
      if (plate_width < min_width || spread >= 7 || gap <= gap_min || first_gap >= first_gap_limit) continue;
      // Tilted boxes may overlap although the characters don't, so an overlap rules the row out
      // only without tilt mode.
      if (overlap && !m_tiltMode) continue;
      if (*count >= kMaxHypotheses) continue;
      PLATEHYPOINFO& hyp = list[*count];
      // Takes level and variant over from the digit group. The boxes are cleared because the
      // serial's digits move two places to the right.
      hyp = *hb;
      for (auto& r : hyp.rcChar) r = PixelRect{};
      for (int k = 0; k < 6; ++k) hyp.rcChar[k] = row[k];
      hyp.byCount = 6;
      hyp.byGroup = 0;
      // With slope_only 1 the slope is worked out even without tilt mode, and the slant stays 0.
      EstimateRowSkew(-5, 1, &hyp, *count, 6, set, e);
      ++*count;
    }
  }
}

// Works like the six character search on the kind 3 groups, but wants three boxes to the left and
// may first discard a stray one. It depends on the same earlier results, m_hypA[3] and
// m_groupWidth.
void CPlateFinder::SearchSevenCharModel(int width, int height, PLATEHYPOINFO* list, int* count, int set) {
  (void)width;
  (void)height;
  std::fill(list, list + kMaxHypotheses, PLATEHYPOINFO{});
  *count = 0;
  const auto& base = m_hypA[3];
  const int base_count = std::clamp(static_cast<int>(m_countA[3]), 0, kMaxHypotheses);

  PixelRect found[kMaxWindowBoxes];
  for (int e = 0; e < kFinderLevels; ++e) {
    const auto& level = m_kept[static_cast<size_t>(e)];
    for (int j = 0; j < m_keptCount[e]; ++j) {
      const PixelRect& bl = level[static_cast<size_t>(j)];
      const PLATEHYPOINFO* hb = nullptr;
      for (int q = 0; q < base_count; ++q) {
        const PLATEHYPOINFO& cand = base[static_cast<size_t>(q)];
        if (cand.rcChar[0].x0 == bl.x0 && cand.rcChar[0].y0 == bl.y0 && cand.byLevel == e) {
          hb = &cand;
          break;
        }
      }
      if (!hb) continue;
      const int h = Height(bl);
      const int t = m_groupWidth[static_cast<size_t>(e)][static_cast<size_t>(j)];
      const float slope = m_tiltMode ? hb->fSlope : GroupSlope(hb->rcChar);
      // The window reaches further left than for two class digits: a serial 100 wide starting at
      // 300 accepts left edges from 170 up to 248.
      const int d = Trunc(bl.x0 - 1.3 * t);
      const int right = Trunc(bl.x0 - 0.52 * t);
      const int shear = Trunc(static_cast<float>(d - bl.x0) * slope);
      const int top = shear + Trunc(bl.y0 - 0.25 * h);
      const int bottom = shear + Trunc(bl.y0 + 0.3 * h);

      int total = 0;
      int kept = 0;
      for (int q = 0; q < m_keptCount[e]; ++q) {
        if (q == j) continue;
        const PixelRect& c = level[static_cast<size_t>(q)];
        if (c.x0 < d || c.x0 >= right || c.y0 < top || c.y0 >= bottom) continue;
        ++total;
        if (kept < kMaxWindowBoxes)
          found[kept++] = c;
        else
          ++m_refused.windowBoxes;
      }
      // Sorted before the count is tested, because the check that follows needs to know which box
      // is leftmost.
      SortRectsByLeft(kept, found);
      // A first box that sits clearly lower than the next is not a class digit.
      if (kept >= 2 && found[0].y0 - found[1].y0 > 0.2 * Height(found[1])) {
        // Closes the gap and lowers both counts, so four boxes found with one stray in front still
        // make a valid three.
        for (int k = 1; k < kept; ++k) found[k - 1] = found[k];
        --kept;
        --total;
      }
      if (total != 3) continue;

      PixelRect row[7] = {found[0], found[1], found[2], hb->rcChar[0], hb->rcChar[1], hb->rcChar[2], hb->rcChar[3]};
      const PixelRect& f0 = row[0];
      const PixelRect& f1 = row[1];
      const PixelRect& f2 = row[2];
      const PixelRect& c0 = row[3];
      const int plate_width = row[6].x1 - f0.x0;
      const int spread = WidthSpread(row, 7);
      const int gap = c0.x0 - f2.x1;
      // A third of the digit height is enough here, against half in the six character layouts.
      const int gap_min = Height(f2) / 3;
      const int first_gap = f1.x0 - f0.x1;
      const int first_gap_limit = Trunc(0.45 * Height(f2));
      const bool overlap = f1.x0 < f0.x1;
      if (debug() >= 3) {
        std::snprintf(m_text, sizeof(m_text), "model : %d", 7);
        DisplayText(700, 200, m_text, 0);
        std::snprintf(m_text, sizeof(m_text), "글자폭 어긋남 %d(%d)", spread, 7);
        DisplayText(700, 220, m_text, 0);
        std::snprintf(m_text, sizeof(m_text), "글자간격 %d(>%d) %d(<%d)", gap, gap_min, first_gap, first_gap_limit);
        DisplayText(700, 240, m_text, 0);
        std::snprintf(m_text, sizeof(m_text), "번호판 폭 %d(%d)", plate_width, 52);
        DisplayText(700, 260, m_text, 0);
        std::snprintf(m_text, sizeof(m_text), "overlap %d", overlap ? 1 : 0);
        DisplayText(700, 280, m_text, 0);
      }
      if (plate_width < 52 || spread >= 7 || gap <= gap_min || first_gap >= first_gap_limit) continue;
      if (overlap && !m_tiltMode) continue;
      if (*count >= kMaxHypotheses) continue;
      PLATEHYPOINFO& hyp = list[*count];
      hyp = *hb;
      for (auto& r : hyp.rcChar) r = PixelRect{};
      for (int k = 0; k < 7; ++k) hyp.rcChar[k] = row[k];
      hyp.byCount = 7;
      hyp.byGroup = 0;
      EstimateRowSkew(-5, 1, &hyp, *count, 6, set, e);
      ++*count;
    }
  }
}

// --- Row skew ----------------------------------------------------------------------------

void JacobiEigen(float* a, float* d, float* v, int n, int* rotations) {
  // Jacobi's method for a symmetric n x n matrix stored row by row: rotations clear the elements
  // off the diagonal one at a time. The eigenvalues end up unsorted in d and their vectors in the
  // columns of v. The part of a above the diagonal is destroyed.
  auto A = [&](int i, int j) -> float& { return a[i * n + j]; };
  auto V = [&](int i, int j) -> float& { return v[i * n + j]; };
  float b[16];
  float z[16];
  // Sizes outside 1 to 16 return with the outputs untouched, as b and z have 16 places.
  if (n <= 0 || n > 16) return;
  for (int p = 0; p < n; ++p) {
    for (int q = 0; q < n; ++q) V(p, q) = 0.0f;
    V(p, p) = 1.0f;
    // b holds the diagonal as it stood at the start of a sweep and z gathers the sweep's changes.
    // Adding them up once per sweep keeps rounding errors from piling up in d.
    b[p] = d[p] = A(p, p);
    z[p] = 0.0f;
  }
  *rotations = 0;
  auto rotate = [](float& x, float& y, float s, float tau) {
    const float g = x;
    const float h = y;
    // Equal to c * g - s * h, written as a small correction to the old value, which loses less
    // precision.
    x = g - s * (h + g * tau);
    y = h + s * (g - h * tau);
  };
  for (int sweep = 1; sweep <= 50; ++sweep) {
    float sum = 0.0f;
    for (int p = 0; p < n - 1; ++p)
      for (int q = p + 1; q < n; ++q) sum += std::fabs(A(p, q));
    // The normal way out. A 2 x 2 matrix gets here in the second sweep at the latest, since one
    // rotation clears its single element.
    if (sum == 0.0f) return;
    // The first three sweeps rotate just the larger elements; after that every nonzero one is
    // taken.
    const float threshold = sweep < 4 ? 0.2f * sum / static_cast<float>(n * n) : 0.0f;
    for (int p = 0; p < n - 1; ++p)
      for (int q = p + 1; q < n; ++q) {
        const float g = 100.0f * std::fabs(A(p, q));
        // After four sweeps, an element too small to change either diagonal value in float is set
        // to 0. This lets the sum reach exactly 0.
        if (sweep > 4 && std::fabs(d[p]) + g == std::fabs(d[p]) && std::fabs(d[q]) + g == std::fabs(d[q])) {
          A(p, q) = 0.0f;
        } else if (std::fabs(A(p, q)) > threshold) {
          float h = d[q] - d[p];
          float t;
          if (std::fabs(h) + g == std::fabs(h)) {
            t = A(p, q) / h;
          } else {
            const float theta = 0.5f * h / A(p, q);
            // Takes the smaller of the two possible rotations, at most 45 degrees, so an axis
            // stays near the one it started from.
            t = 1.0f / (std::fabs(theta) + std::sqrt(1.0f + theta * theta));
            if (theta < 0.0f) t = -t;
          }
          const float c = 1.0f / std::sqrt(1.0f + t * t);
          const float s = t * c;
          const float tau = s / (1.0f + c);
          h = t * A(p, q);
          z[p] -= h;
          z[q] += h;
          d[p] -= h;
          d[q] += h;
          A(p, q) = 0.0f;
          // Three loops, because only the part above the diagonal is kept up to date: the indices
          // swap so that the row is never below the column.
          for (int j = 0; j < p; ++j) rotate(A(j, p), A(j, q), s, tau);
          for (int j = p + 1; j < q; ++j) rotate(A(p, j), A(j, q), s, tau);
          for (int j = q + 1; j < n; ++j) rotate(A(p, j), A(q, j), s, tau);
          for (int j = 0; j < n; ++j) rotate(V(j, p), V(j, q), s, tau);
          ++*rotations;
        }
      }
    for (int p = 0; p < n; ++p) {
      b[p] += z[p];
      d[p] = b[p];
      z[p] = 0.0f;
    }
  }
}

// Turns running sums into a covariance matrix and hands it to JacobiEigen. No points give a zero
// matrix, hence zero eigenvalues and the plain x and y axes.
void StrokePrincipalAxis(int n, const double* sums, float* d, float* v) {
  // sums: x, y, xx, xy, yy over the n points.
  float cov[4] = {0, 0, 0, 0};
  if (n > 0) {
    const double mx = sums[0] / n;
    const double my = sums[1] / n;
    // Mean of the squares minus square of the mean: y values 0 and 2 give 4 / 2 - 1 = 1. The
    // subtraction is done in double since both terms can be large and nearly equal.
    cov[0] = static_cast<float>(sums[2] / n - mx * mx);
    cov[1] = static_cast<float>(sums[3] / n - mx * my);
    cov[2] = cov[1];
    cov[3] = static_cast<float>(sums[4] / n - my * my);
  }
  int rotations = 0;
  JacobiEigen(cov, d, v, 2, &rotations);
}

// Sets the slope of a hypothesis from its first and last two boxes and, in tilt mode with
// slope_only 0, its slant from the thin strokes in the image. Both are zeroed first, so an early
// return leaves a level, upright row.
void CPlateFinder::EstimateRowSkew(int extra, int slope_only, PLATEHYPOINFO* hyp, int index, int n, int set,
                                   int level) {
  hyp->fSlant = 0.0f;
  hyp->fSlope = 0.0f;
  if (!m_tiltMode && slope_only != 1) return;
  n = std::clamp(n, 0, 10);
  if (n < 2) return;
  PixelRect boxes[10];
  // Works on copies, so the widening below doesn't change the hypothesis.
  for (int k = 0; k < n; ++k) boxes[k] = hyp->rcChar[k];
  float width_sum = 0.0f;
  for (int k = 0; k < n; ++k) {
    PixelRect& r = boxes[k];
    const int w = Width(r);
    const int h = Height(r);
    const float ratio = Ratio(h, w);
    if (w > 0 && ratio > 2.1f) {
      // A narrow character such as a 1 is widened toward the width usual for its height, mostly to
      // the right. A box 51 high and 15 wide lacks 15 of the 30 expected; with x from 100 to 115
      // it becomes 95 to 121.
      const int g = Trunc(h / 1.7) - w;
      if (ratio > 3.2f) {
        r.x0 = Trunc(r.x0 - 0.3 * g);
        r.x1 = Trunc(r.x1 + 0.4 * g);
      } else {
        r.x0 = Trunc(r.x0 - 0.2 * g);
        r.x1 = Trunc(r.x1 + 0.7 * g);
      }
    }
    width_sum += static_cast<float>(Width(r));
  }
  const float mean_width = width_sum / static_cast<float>(n);
  const PixelRect& first = boxes[0];
  const PixelRect& last = boxes[n - 1];
  const PixelRect& before = boxes[n - 2];
  // The mean of four lines: first to last and first to last but one, along the tops and along the
  // bottoms. A single bad box thus spoils part of the result. A positive slope means that the row
  // falls to the right.
  const float slope = (Ratio(last.y0 - first.y0, last.x0 - first.x0) + Ratio(before.y0 - first.y0, before.x0 - first.x0) +
                       Ratio(last.y1 - first.y1, last.x1 - first.x1) + Ratio(before.y1 - first.y1, before.x1 - first.x1)) /
                      4.0f;
  hyp->fSlope = slope;

  if (slope_only == 0 && level >= 0 && level < kFinderLevels && (set == kBright || set == kDark)) {
    // The strokes of the row: tall thin regions whose principal axis gives the slant.
    PixelRect crop{first.x0 - 30, last.y0 + extra, last.x1 + 20, last.y1};
    // The crop takes its height from the last box, moved up by a negative extra, and reaches 30
    // pixels left and 20 right of the row, so it has to be clipped to the image.
    crop.x0 = std::max(crop.x0, 0);
    crop.y0 = std::max(crop.y0, 0);
    crop.x1 = std::min(crop.x1, m_width);
    crop.y1 = std::min(crop.y1, m_height);
    const int cw = crop.x1 - crop.x0;
    const int ch = crop.y1 - crop.y0;
    if (cw >= 3 && ch >= 3) {
      Rows scratch = m_scratch.rows();
      CopyLevelRect(set, level, crop.x0, crop.y0, cw, ch, scratch);
      m_strokeLabeller->SetImage(scratch, cw, ch, 255);
      m_strokeLabeller->LabelImage();
      float best = 10000.0f;
      for (int r = 0; r < m_strokeLabeller->kept_count(); ++r) {
        const auto& region = m_strokeLabeller->kept(r);
        const int rw = Width(region.box);
        const int rh = Height(region.box);
        // The diagonal of the box stands for the stroke's length. A 6 x 30 region has a length of
        // 30.6; with a count of 100 that is 3.3 per pixel of length, under the limit of 4, and its
        // ratio of 5 is over 2.3.
        const double len = std::sqrt(static_cast<double>(rw) * rw + static_cast<double>(rh) * rh);
        if (len <= 1.2 * mean_width || region.count / len >= 4.0 || Ratio(rh, rw) <= 2.3f) continue;
        // The labeller leaves its marks in scratch itself. They run from 1 to 254 and then repeat:
        // r = 0 has mark 2, r = 253 has mark 1, r = 254 has 2 again. Looking inside the region's
        // own box limits mix-ups.
        const uint8_t mark = static_cast<uint8_t>((r + 1) % 254 + 1);  // label r + 1
        double sums[5] = {0, 0, 0, 0, 0};
        int points = 0;
        for (int y = region.box.y0; y < region.box.y1; ++y)
          for (int x = region.box.x0; x < region.box.x1; ++x) {
            if (scratch[y][x] != mark) continue;
            // The constant offset has no effect on the result, as the covariance doesn't depend on
            // where the origin is.
            const double px = x + 3;
            const double py = y;
            sums[0] += px;
            sums[1] += py;
            sums[2] += px * px;
            sums[3] += px * py;
            sums[4] += py * py;
            ++points;
          }
        float d[2] = {0, 0};
        float v[4] = {1, 0, 0, 1};
        StrokePrincipalAxis(points, sums, d, v);
        if (d[1] < best) {
          best = d[1];
          // v[1] and v[3] are the x and y parts of the second axis, so the slant is the sideways
          // shift per pixel of height: 0.2 means one pixel in five. An axis without a y part gives
          // 0.
          hyp->fSlant = v[3] != 0.0f ? v[1] / v[3] : 0.0f;
        }
      }
    }
  }
  if (debug() >= 2) {
    std::snprintf(m_text, sizeof(m_text), "%d sx:%4.2f sy:%4.2f gap:%4.2f w:%d", index, hyp->fSlant, hyp->fSlope,
                  static_cast<double>(last.x0 - before.x0), last.x1 - first.x0);
    // Twenty lines are used in turn, so index 23 is shown at y = 360, over the text of index 3.
    DisplayText(700, 300 + 20 * (index % 20), m_text, 0);
  }
}

}  // namespace plate
