// The letter-area locator: eight binarisation levels of the letter area, their stroke
// regions sorted into vertical, horizontal and compact strokes, the stroke layout of
// each level and the cut of the glyph, whole or in parts.
#include <algorithm>
#include <cstring>

#include "plate/binary_maps.h"
#include "plate/box_locators.h"
#include "plate/recog_a_debug.h"
#include "plate/rect_helpers.h"

namespace plate {

namespace {

// The size is clamped to the destination's capacity and a reversed rectangle becomes empty, but
// the origin is not checked. The caller must therefore make sure that r starts inside src. An
// oversized rectangle loses its right and bottom part.
void CopyRect(Rows src, const PixelRect& r, Rows dst, int max_w, int max_h, int* w, int* h) {
  *w = std::clamp(r.x1 - r.x0, 0, max_w);
  *h = std::clamp(r.y1 - r.y0, 0, max_h);
  for (int y = 0; y < *h; ++y) std::memcpy(dst[y], src[r.y0 + y] + r.x0, static_cast<size_t>(*w));
}

// Copies up to `cap` rectangles of a list; the rest are refused and counted.
int CopyCapped(const CRectList& list, PixelRect* out, int cap, int64_t* refused) {
  const int n = list.output_count();
  const int kept = std::min(n, cap);
  for (int i = 0; i < kept; ++i) out[i] = list.output(i);
  *refused += n - kept;
  NoteRecogATableFull("letter-area stroke list", n - kept);
  return kept;
}

}  // namespace

// Leaves the crop size, the kind and the labelled regions of each level in members.
// FilterLevelRegions depends on all three, so this has to run first for a new letter area.
void CLetterBoxLocator::MakeLevelImages(int kind, const PLATEAREAINFO& area) {
  m_kind = kind;
  const int w = std::clamp(area.width, 0, kMaxCropW);
  const int h = std::clamp(area.height, 0, kMaxCropH);
  m_cropW = w;
  m_cropH = h;
  Rows p = Img(kP);
  Rows g = Img(kG);
  // 1. P: the 3 x 3 mean of the plate crop (its border keeps the plate's pixels).
  CopyImageRows(w, h, area.images[0], p);
  MeanFilter3x3(w, h, area.images[0], p);
  if (area.images[2]) CopyImageRows(w, h, area.images[2], Img(kDark));
  // 2. The bound of the four lists.
  const PixelRect bound{2, 2, w - 1, h - 1};
  for (CRectList* list : {m_totalList.get(), m_vertList.get(), HorizontalList(kind), m_rectList.get()})
    list->SetBoundRect(bound);
  // 3. G: the smoothed background.
  SmoothImageRepeated(w, h, p, (kind == 4 || kind == 6) ? 6 : 7, g, Img(kSpare));
  // 4. The mean amount by which the background is brighter than P.
  int64_t sum = 0;
  // A three-pixel border is left out of the mean. A crop under seven pixels in either direction
  // therefore has no samples, and d falls back to 0 and the lowest threshold band. Differences of
  // 12, 8, 0 and -5 give 10.0, because the last two are not counted.
  int64_t count = 0;
  for (int y = 3; y <= h - 4; ++y)
    for (int x = 3; x <= w - 4; ++x)
      if (g[y][x] > p[y][x]) {
        sum += g[y][x] - p[y][x];
        ++count;
      }
  const double d = count ? static_cast<double>(sum) / static_cast<double>(count) : 0.0;
  m_meanDiff = d;
  // 5. Threshold base and step.
  const bool one_row = kind == 8 || kind == 9 || kind == 10;
  // The stronger the contrast, the higher the first threshold and the wider the spacing. With d =
  // 8.2, kind 9 gets base 4 and step 4, while kind 4 gets base 1 and step 2. A d of exactly 10.0
  // already belongs to the third band.
  if (d < 7.0) {
    m_base = one_row ? 2 : 1, m_step = one_row ? 3.0f : 2.0f;
  } else if (d < 10.0) {
    m_base = one_row ? 4 : 1, m_step = one_row ? 4.0f : 2.0f;
  } else if (d < 14.0) {
    m_base = 4, m_step = one_row ? 4.0f : 3.0f;
  } else {
    m_base = 6, m_step = one_row ? 6.0f : 4.0f;
  }
  // 6. The level images.
  Rows levels[kLevels];
  for (int i = 0; i < kLevels; ++i) levels[i] = m_levelImages[static_cast<size_t>(i)].rows();
  MakeStepBinaryImages(w, h, p, g, kLevels, m_base, m_step, levels);
  // 7. Debug drawing.
  if (RecogADebugLevel() >= 2) {
    DebugTextF(450, 30, "Avr Diff = %5.1f, Step = %3.1f", d, static_cast<double>(m_step));
    DisplayGrayRows(10, 30, p, w, h, 1.0f);
    DisplayGrayRows(140, 30, g, w, h, 1.0f);
    for (int i = 0; i < kLevels; ++i) {
      DisplayGrayRows(100 * (i + 1), 180, levels[i], w, h, 1.0f);
      DebugTextF(100 * (i + 1), 160, "%1d", i);
    }
  }
  // 8. The labelled regions of every level.
  LabelLevels();
}

void CLetterBoxLocator::LabelLevels() {
  for (int i = 0; i < kLevels; ++i) {
    Level& level = m_levels[static_cast<size_t>(i)];
    Rows copy = m_labelCopies[static_cast<size_t>(i)].rows();
    // Labelling works on a copy because the region labels are read back from it by LabelMask and
    // ClearOtherRegion, while the glyph cuts still need the unlabelled level image.
    CopyImageRows(m_cropW, m_cropH, m_levelImages[static_cast<size_t>(i)].rows(), copy);
    m_labeller->SetImage(copy, m_cropW, m_cropH, 255);
    m_labeller->LabelRegions();
    const int n = m_labeller->kept_count();
    // The count is capped before the copy loop so that it cannot run past the fixed table. Regions
    // beyond the cap are added to m_refused.
    level.regionCount = std::min(n, kMaxRegions);
    m_refused += n - level.regionCount;
    NoteRecogATableFull("letter-area region table", n - level.regionCount);
    for (int k = 0; k < level.regionCount; ++k) level.regions[k] = m_labeller->kept(k).box;
  }
}

// Runs the same region table of each level through three filters in turn. Nothing removes a region
// from the later filters once one has taken it, so a region that passes two of them appears twice
// and counts twice in total. The result is always 0.
int CLetterBoxLocator::FilterLevelRegions() {
  CRectList* hor = HorizontalList(m_kind);
  for (auto& level : m_levels) {
    m_vertList->SetRects(level.regionCount, level.regions);
    m_vertList->FilterRects();
    // The list objects are shared by all levels and refilled for the next one, so the filtered
    // rectangles have to be copied into the level before the loop goes on.
    level.vertCount = CopyCapped(*m_vertList, level.vert, kMaxRegions, &m_refused);
    hor->SetRects(level.regionCount, level.regions);
    hor->FilterRects();
    level.horCount = CopyCapped(*hor, level.hor, kMaxRegions, &m_refused);
    m_rectList->SetRects(level.regionCount, level.regions);
    m_rectList->FilterRects();
    level.rectCount = CopyCapped(*m_rectList, level.rect, kMaxRegions, &m_refused);
    level.total = level.vertCount + level.horCount + level.rectCount;
  }
  BuildLevelBounds();
  if (RecogADebugLevel() >= 2) {
    for (int i = 0; i < kLevels; ++i) {
      const Level& level = m_levels[static_cast<size_t>(i)];
      const int x = 100 * (i + 1);
      for (int k = 0; k < level.vertCount; ++k)
        DisplayRect(x + level.vert[k].x0, 180 + level.vert[k].y0, x + level.vert[k].x1, 180 + level.vert[k].y1, 10);
      for (int k = 0; k < level.horCount; ++k)
        DisplayRect(x + level.hor[k].x0, 180 + level.hor[k].y0, x + level.hor[k].x1, 180 + level.hor[k].y1, 9);
      for (int k = 0; k < level.rectCount; ++k)
        DisplayRect(x + level.rect[k].x0, 180 + level.rect[k].y0, x + level.rect[k].x1, 180 + level.rect[k].y1, 11);
      if (level.boundFlag)
        DisplayRect(x + level.bound.x0, 180 + level.bound.y0, x + level.bound.x1, 180 + level.bound.y1, 14);
    }
    // The lists were reused from level to level, so the scores drawn here belong to the last level
    // put through each of them, not to all eight.
    if (RecogADebugLevel() >= 5) {
      m_vertList->DrawRectScores(20, 850, "Vert", 1.0f);
      HorizontalList(m_kind)->DrawRectScores(160, 850, "Hor", 1.0f);
      m_rectList->DrawRectScores(300, 850, "Rect", 1.0f);
      m_totalList->DrawRectScores(440, 850, "Total", 1.0f);
    }
  }
  return 0;
}

// Encloses the strokes of a level in one rectangle and lets the total list decide whether that
// rectangle is acceptable. Readers must test boundFlag before using bound: a level without strokes
// keeps its old rectangle, and a refused one is stored all the same.
void CLetterBoxLocator::BuildLevelBounds() {
  for (auto& level : m_levels) {
    if (level.total == 0) {
      level.boundFlag = 0;
      continue;
    }
    // The minima start high and the maxima at 0 so that the first stroke replaces them. Strokes
    // spanning columns 10 to 20 and 15 to 40 give 10 to 40. This relies on strokes that start no
    // further than 60 pixels in.
    PixelRect b{60, 60, 0, 0};
    auto take = [&](const PixelRect* list, int n) {
      for (int k = 0; k < n; ++k) {
        b.x0 = std::min(b.x0, list[k].x0);
        b.y0 = std::min(b.y0, list[k].y0);
        b.x1 = std::max(b.x1, list[k].x1);
        b.y1 = std::max(b.y1, list[k].y1);
      }
    };
    take(level.vert, level.vertCount);
    take(level.hor, level.horCount);
    take(level.rect, level.rectCount);
    level.bound = b;
    m_totalList->SetSingleRect(b);
    m_totalList->FilterRects();
    // One rectangle went in, so the output count serves directly as the flag: 1 if the filter kept
    // it, 0 if not.
    level.boundFlag = m_totalList->output_count();
  }
}

// Describes each level's strokes as four bytes apiece, x0, y0, x1 and y1 relative to the level's
// bound, in the order vertical, horizontal, compact. Levels without an accepted bound get a count
// of 0 and their vector is not written. BuildLevelBounds must have run before.
void CLetterBoxLocator::BuildLayoutVectors(int* counts, uint8_t (*vectors)[4 * kMaxStrokes]) {
  // The divisors come from the locator's nominal size, not from the crop, and lose their fraction:
  // m_W = 90 gives 13 and m_H = 75 gives 22.
  const int div_x = Trunc(0.15 * m_W);
  const int div_y = Trunc(0.3 * m_H);
  for (int i = 0; i < kLevels; ++i) {
    Level& level = m_levels[static_cast<size_t>(i)];
    if (!level.boundFlag) {
      counts[i] = 0;
      continue;
    }
    counts[i] = level.total;
    int s = 0;
    auto encode = [&](const PixelRect* list, int n) {
      for (int k = 0; k < n; ++k) {
        if (s >= kMaxStrokes) {
          ++m_refused;
          NoteRecogATableFull("letter-area layout vector", 1);
          continue;
        }
        PixelRect out;
        ScaleRectBetweenImages(&out, 50.0f, div_x, div_y, level.bound.x0, level.bound.y0, list[k]);
        uint8_t* v = &vectors[i][4 * s];
        // Clamping comes before the narrowing to a byte. Without it a coordinate of 300 would wrap
        // to 44 and -3 to 253, placing the stroke on the wrong side of the layout.
        v[0] = static_cast<uint8_t>(std::clamp(out.x0, 0, 255));
        v[1] = static_cast<uint8_t>(std::clamp(out.y0, 0, 255));
        v[2] = static_cast<uint8_t>(std::clamp(out.x1, 0, 255));
        v[3] = static_cast<uint8_t>(std::clamp(out.y1, 0, 255));
        ++s;
      }
    };
    encode(level.vert, level.vertCount);
    encode(level.hor, level.horCount);
    encode(level.rect, level.rectCount);
  }
  // Rebuilds the combined list of all levels, including those without a bound. It would wipe out a
  // blob entered by TakeBlobAsBound, so that call has to come after this one.
  MergeLevelRegions();
}

// Joins the three stroke lists in the same order as the layout vectors. CutGlyphByLayout takes its
// parts from this list and may sort or merge it in place, so the order holds only until then.
void CLetterBoxLocator::MergeLevelRegions() {
  for (auto& level : m_levels) {
    int n = 0;
    auto add = [&](const PixelRect* list, int count) {
      for (int k = 0; k < count; ++k) {
        if (n >= kMaxRegions) {
          ++m_refused;
          NoteRecogATableFull("letter-area combined list", 1);
          continue;
        }
        level.combined[n++] = list[k];
      }
    };
    add(level.vert, level.vertCount);
    add(level.hor, level.horCount);
    add(level.rect, level.rectCount);
    level.combinedCount = n;
  }
}

// Looks at the raw labelled regions, since the stroke lists are bounded away from the sides and
// would have dropped the very fragments sought here. A side is reported when at least two levels
// agree, so a speck on a single level does not count.
void CLetterBoxLocator::FindStrokesCutBySides(bool* left, bool* top, bool* bottom) const {
  const int w = m_cropW;
  const int h = m_cropH;
  // A fragment must reach at least a sixth of the width, and no less than six pixels: 10 for a
  // crop 60 wide, 6 for one 30 wide.
  const int reach_x = std::max(6, w / 6);
  int left_levels = 0;
  int top_levels = 0;
  int bottom_levels = 0;
  for (const Level& level : m_levels) {
    bool l = false;
    bool t = false;
    bool b = false;
    for (int k = 0; k < level.regionCount; ++k) {
      const PixelRect& r = level.regions[k];
      // A region running from side to side is taken for something other than a cut stroke. In a
      // crop 60 wide, columns 0 to 59 are excluded, while columns 0 to 14 with a height of 5 count
      // as cut on the left.
      const bool across = r.x0 <= 1 && r.x1 >= w - 2;
      const bool down = r.y0 <= 1 && r.y1 >= h - 2;
      if (r.x0 <= 1 && !across && r.x1 - r.x0 >= reach_x && r.y1 - r.y0 >= 3) l = true;
      if (r.y0 <= 1 && !across && !down && r.x1 - r.x0 >= reach_x && r.y1 - r.y0 >= 2) t = true;
      if (r.y1 >= h - 1 && !across && !down && r.x1 - r.x0 >= reach_x && r.y1 - r.y0 >= 2) b = true;
    }
    left_levels += l ? 1 : 0;
    top_levels += t ? 1 : 0;
    bottom_levels += b ? 1 : 0;
  }
  *left = left_levels >= 2;
  *top = top_levels >= 2;
  *bottom = bottom_levels >= 2;
}

// Tells whether a region touching a side of the crop lies just below the glyph part of this level.
// It needs the flags set by CutGlyphByLayout and returns false before a cut has been made.
bool CLetterBoxLocator::StrokeCutUnderPart(int level_index) const {
  if (level_index < 0 || level_index >= kLevels) return false;
  const Level& level = m_levels[static_cast<size_t>(level_index)];
  if (!level.partFlag && !level.wholeFlag) return false;
  const int w = m_cropW;
  const int h = m_cropH;
  // A cut part takes precedence. For a whole glyph the tight bound is used instead of level.whole,
  // whose two-pixel margin would shift the distances measured below.
  const PixelRect& part = level.partFlag ? level.part : level.bound;
  const int part_w = part.x1 - part.x0;
  const int part_h = part.y1 - part.y0;
  if (part_w < 1 || part_h < 1) return false;
  for (int k = 0; k < level.regionCount; ++k) {
    const PixelRect& r = level.regions[k];
    const bool on_side = r.x0 < 2 || r.y0 < 2 || r.x1 >= w - 1 || r.y1 >= h - 1;
    const bool across = r.x0 <= 1 && r.x1 >= w - 2;
    if (!on_side || across) continue;
    const int overlap = std::min(r.x1, part.x1) - std::max(r.x0, part.x0);
    // The region must cover at least half the part's width and start between a quarter of its
    // height above its bottom and half its height below. For a part at columns 10 to 30 and rows 5
    // to 25, that means an overlap of 10 or more and a top between rows 20 and 35.
    if (2 * overlap >= part_w && 4 * (r.y0 - part.y1) >= -part_h && 2 * (r.y0 - part.y1) <= part_h) return true;
  }
  return false;
}

// Gives the median, over the levels that have one, of the tallest upright region exceeding the
// stroke limit. It returns 0 when fewer than two levels show such a region, and callers must test
// for that before dividing by the height.
int CLetterBoxLocator::TallLetterHeight() const {
  const int w = m_cropW;
  const int h = m_cropH;
  // The stroke lists' height limit (0.55 of the locator's height) and their bound (two
  // pixels in from the area's top-left, one from its bottom-right).
  const int limit = RoundHalfUp(0.55 * m_H);
  int heights[kLevels];
  int n = 0;
  for (const Level& level : m_levels) {
    int tallest = 0;
    for (int k = 0; k < level.regionCount; ++k) {
      const PixelRect& r = level.regions[k];
      const int rh = r.y1 - r.y0;
      const int rw = r.x1 - r.x0;
      if (r.x0 < 2 || r.y0 < 2 || r.x1 > w - 1 || r.y1 > h - 1) continue;
      // Regions the stroke lists could still take by height are skipped, as are slivers under
      // three pixels wide and shapes wider than they are high.
      if (rh <= limit || rw < 3 || rh < rw) continue;
      tallest = std::max(tallest, rh);
    }
    if (tallest == 0) continue;
    // Kept in order as they come (eight at most).
    int k = n++;
    for (; k > 0 && heights[k - 1] > tallest; --k) heights[k] = heights[k - 1];
    heights[k] = tallest;
  }
  if (n < 2) return 0;
  // With an even count this picks the upper of the two middle values: 40, 44, 46, 50 gives 46.
  return heights[n / 2];
}

// For a level whose filters kept no stroke, accepts one large region as the whole letter. Two
// candidates make the choice ambiguous, so the level is then left unchanged.
bool CLetterBoxLocator::TakeBlobAsBound(int level_index) {
  if (level_index < 0 || level_index >= kLevels) return false;
  Level& level = m_levels[static_cast<size_t>(level_index)];
  if (level.boundFlag || level.total != 0) return false;
  const int w = m_cropW;
  const int h = m_cropH;
  int found = -1;
  for (int k = 0; k < level.regionCount; ++k) {
    const PixelRect& r = level.regions[k];
    const int rw = r.x1 - r.x0;
    const int rh = r.y1 - r.y0;
    if (r.y0 < 2 || r.y1 > h - 2 || r.x1 > w - 2) continue;
    // Integer form of four limits: height from 0.55 to 0.9 of the crop, width at least half of it,
    // and no wider than high. In a crop 50 wide and 60 high, a blob 30 by 40 passes, since the
    // height may run from 33 to 54 and the width must be at least 25.
    if (10 * rh < 55 * h / 10 || 10 * rh > 9 * h || 2 * rw < w || rh < rw) continue;
    if (found >= 0) return false;
    found = k;
  }
  if (found < 0) return false;
  level.bound = level.regions[found];
  level.boundFlag = 1;
  // The blob becomes the sole combined region, so layouts needing one region can cut it while
  // those needing two cut nothing. The level's total stays 0, which still tells it from a level
  // with real strokes.
  level.combined[0] = level.bound;
  level.combinedCount = 1;
  return true;
}

// Undoes TakeBlobAsBound. On a level with ordinary strokes it would also empty the combined list,
// which stays empty until MergeLevelRegions runs again.
void CLetterBoxLocator::ClearBlobBound(int level_index) {
  if (level_index < 0 || level_index >= kLevels) return;
  Level& level = m_levels[static_cast<size_t>(level_index)];
  level.boundFlag = 0;
  level.combinedCount = 0;
}

// Copies the whole glyph recorded by CutGlyphByLayout into the member buffers. A return of 0 means
// that nothing was touched and the previous glyph is still there; 1 also covers the case of a
// glyph emptied on purpose.
int CLetterBoxLocator::CutLevelGlyph(int level_index) {
  if (level_index < 0 || level_index >= kLevels) return 0;
  const Level& level = m_levels[static_cast<size_t>(level_index)];
  if (!level.wholeFlag) return 0;
  if (!IsRectInsideImage(level.whole, m_cropW, m_cropH)) {
    // Nothing is cut: the rules see an empty glyph, not the glyph of another level.
    m_glyphW = 0;
    m_glyphH = 0;
    return 1;
  }
  // CopyRect writes just the glyph's own area, so the buffer is cleared first to keep a larger
  // earlier glyph from showing around a smaller one.
  std::memset(m_glyphResult, 0, sizeof(m_glyphResult));
  CopyRect(Img(kP), level.whole, glyph_gray(), kGlyphSize, kGlyphSize, &m_glyphW, &m_glyphH);
  CopyRect(m_levelImages[static_cast<size_t>(level_index)].rows(), level.whole, glyph_bilevel(), kGlyphSize, kGlyphSize,
           &m_glyphW, &m_glyphH);
  return 1;
}

void CLetterBoxLocator::CutRect(int level, const PixelRect& rect, int* width, int* height, Rows bilevel_glyph,
                                Rows gray_glyph) const {
  // Two pixels of surroundings are added and then clipped at the crop's edge. A rectangle from
  // (10, 8) to (30, 40) becomes (8, 6) to (32, 42), while one starting at column 1 gets a left
  // margin of one pixel. ClearOtherRegion repeats this calculation, so both must change together.
  PixelRect r{rect.x0 - 2, rect.y0 - 2, rect.x1 + 2, rect.y1 + 2};
  ClampRectToImage(r, m_cropW, m_cropH);
  CopyRect(Img(kP), r, gray_glyph, kGlyphSize, kGlyphSize, width, height);
  CopyRect(m_levelImages[static_cast<size_t>(level)].rows(), r, bilevel_glyph, kGlyphSize, kGlyphSize, width, height);
}

void CLetterBoxLocator::LabelMask(int level, const PixelRect& rect, int* width, int* height, Rows third_image) const {
  PixelRect r = rect;
  ClampRectToImage(r, m_cropW, m_cropH);
  *width = std::clamp(r.x1 - r.x0, 0, kGlyphSize);
  *height = std::clamp(r.y1 - r.y0, 0, kGlyphSize);
  // The zero size is already stored for the caller at this point, and the third image is left as
  // it was.
  if (*width <= 0 || *height <= 0) return;
  // The histogram counts the rectangle with inclusive bounds.
  const PixelRect inclusive{r.x0, r.y0, r.x0 + *width - 1, r.y0 + *height - 1};
  // The label copy is passed, not the level image, so that neighbouring strokes can be told apart.
  // A part starting at column 10 and 12 wide goes in as columns 10 to 21.
  ComputeRectHistogram(inclusive, m_labelCopies[static_cast<size_t>(level)].rows(), third_image);
}

// Removes a neighbouring stroke from a glyph already cut by CutRect, working on both the bilevel
// and the grey image. Width and height must be those CutRect returned for the same part, or the
// glyph and the label copy no longer line up.
void CLetterBoxLocator::ClearOtherRegion(int level, const PixelRect& part, const PixelRect& other, int width,
                                         int height, Rows bilevel_glyph, Rows gray_glyph) const {
  if (width <= 0 || height <= 0) return;
  Rows labels = m_labelCopies[static_cast<size_t>(level)].rows();
  // The label most pixels of a rectangle hold (0: the ground).
  auto label_of = [&](const PixelRect& rect) {
    PixelRect r = rect;
    ClampRectToImage(r, m_cropW, m_cropH);
    int bins[256] = {};
    for (int y = r.y0; y < r.y1; ++y)
      for (int x = r.x0; x < r.x1; ++x) ++bins[labels[y][x]];
    int best = 0, label = 0;
    // Ground (0) and the value 255 are not candidates. On a tie the lower label wins, and a
    // rectangle without labels yields 0.
    for (int v = 1; v <= 254; ++v)
      if (bins[v] > best) best = bins[v], label = v;
    return label;
  };
  const int own = label_of(part);
  const int foreign = label_of(other);
  // If both parts carry the same label, the strokes are joined on this level and cannot be
  // separated by label, so the cut stays as it is.
  if (foreign == 0 || foreign == own) return;
  // The cut's origin, as CutRect placed it.
  PixelRect r{part.x0 - 2, part.y0 - 2, part.x1 + 2, part.y1 + 2};
  // With a part starting at (10, 8) the origin is (8, 6), so glyph pixel x = 3, y = 4 is looked up
  // at crop position (11, 10).
  ClampRectToImage(r, m_cropW, m_cropH);
  int64_t ground = 0;
  int grounds = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (!bilevel_glyph[y][x]) ground += gray_glyph[y][x], ++grounds;
  // Without a single ground pixel there is no grey to paint with, and the division below would be
  // by zero.
  if (grounds == 0) return;
  const uint8_t g = static_cast<uint8_t>(ground / grounds);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int cy = r.y0 + y, cx = r.x0 + x;
      // The part's own pixels are kept even where they touch the other stroke; clearing them would
      // thin the consonant at the contact.
      if (labels[cy][cx] == own) continue;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) {
          const int yy = cy + dy, xx = cx + dx;
          // The 3 x 3 test also catches the one-pixel rim around the other stroke, where the grey
          // image still shows its soft edge. It is bounded by the crop and not by the glyph, so a
          // stroke just outside the cut clears its rim as well.
          near = yy >= 0 && xx >= 0 && yy < m_cropH && xx < m_cropW && labels[yy][xx] == foreign;
        }
      if (!near) continue;
      bilevel_glyph[y][x] = 0;
      gray_glyph[y][x] = g;
    }
}

// Turns a level's layout class into glyph images: either the whole bound, or one part plus a third
// image for the remaining strokes. It also records in the level which of the two was cut, for
// CutLevelGlyph and StrokeCutUnderPart. The class itself may be rewritten, so the caller has to
// read it again afterwards.
void CLetterBoxLocator::CutGlyphByLayout(int level_index, char* layout_class, int* width, int* height,
                                         Rows bilevel_glyph, Rows gray_glyph, int* third_width, int* third_height,
                                         Rows third_image) {
  // A class that cuts nothing leaves empty glyphs, never those of an earlier plate.
  *width = *height = 0;
  *third_width = *third_height = 0;
  if (level_index < 0 || level_index >= kLevels) return;
  Level& level = m_levels[static_cast<size_t>(level_index)];
  level.wholeFlag = 0;
  level.partFlag = 0;
  const char c = *layout_class;
  if (c < 'A' || c > 'z') return;
  PixelRect* regions = level.combined;
  const int n = level.combinedCount;
  auto cut_whole = [&]() {
    // Stored with the margin but unclipped, so near the crop's edge CutLevelGlyph may refuse this
    // rectangle although CutRect, which clips, still delivers a glyph.
    level.whole = {level.bound.x0 - 2, level.bound.y0 - 2, level.bound.x1 + 2, level.bound.y1 + 2};
    level.wholeFlag = 1;
    CutRect(level_index, level.bound, width, height, bilevel_glyph, gray_glyph);
  };
  auto cut_part = [&](const PixelRect& r) {
    level.part = r;
    level.partFlag = 1;
    CutRect(level_index, r, width, height, bilevel_glyph, gray_glyph);
  };
  switch (c) {
    case 'A':
    case 'C':
    case 'X':
    case 'd':
    case 'j':
    case 'p':
    case 'r':
    case 'x':
    case 'y':
      cut_whole();
      break;
    case 'a': {
      if (n < 1) break;
      SortRectsByTop(n, regions);
      cut_part(regions[0]);
      PixelRect lower = regions[n - 1];
      // The third image takes the two lowest regions: with tops at 5, 25 and 35, the part is the
      // first and the union covers the other two. With two regions the union includes the upper
      // one too, and with one region both images show the same stroke.
      if (n >= 2) UnionRect(lower, regions[n - 2]);
      ClampRectToImage(lower, m_cropW, m_cropH);
      CopyRect(m_levelImages[static_cast<size_t>(level_index)].rows(), lower, third_image, kGlyphSize, kGlyphSize,
               third_width, third_height);
      break;
    }
    case 'b':
    case 'z':
      if (n < 1) break;
      SortRectsByTop(n, regions);
      cut_part(regions[0]);
      break;
    case 'h': {
      if (n < 2) break;
      // Just the first two combined regions are used here, and without sorting, so their vertical
      // order is settled by comparison; on equal tops the first counts as the upper.
      const bool first_upper = regions[0].y0 <= regions[1].y0;
      const PixelRect& upper = first_upper ? regions[0] : regions[1];
      const PixelRect& lower = first_upper ? regions[1] : regions[0];
      cut_part(upper);
      ClearOtherRegion(level_index, upper, lower, *width, *height, bilevel_glyph, gray_glyph);
      // The mask spans the full width of the bound, not just that of the lower region, but keeps
      // to the lower region's rows.
      LabelMask(level_index, PixelRect{level.bound.x0, lower.y0, level.bound.x1, lower.y1}, third_width, third_height,
                third_image);
      break;
    }
    case 'v': {
      if (n < 2) break;
      const bool first_left = regions[0].x0 <= regions[1].x0;
      const PixelRect& left = first_left ? regions[0] : regions[1];
      const PixelRect& right = first_left ? regions[1] : regions[0];
      cut_part(left);
      // ㅓ's tick reaches into the consonant's box (over ㄴ's base, beside ㅈ's and ㄷ's
      // right side): the consonant models learnt consonants without it. The vowel's region
      // is cleared from the consonant's cut here and on the layouts with the vowel under.
      ClearOtherRegion(level_index, left, right, *width, *height, bilevel_glyph, gray_glyph);
      LabelMask(level_index, right, third_width, third_height, third_image);
      break;
    }
    case 'w': {
      if (n < 2) break;
      SortRectsByTop(n, regions);
      // The two lowest regions are put in left-to-right order, since the overlap test below
      // compares the right edge of the first with the left edge of the second.
      if (regions[n - 2].x0 > regions[n - 1].x0) std::swap(regions[n - 2], regions[n - 1]);
      const PixelRect& a = regions[n - 2];
      const PixelRect& b = regions[n - 1];
      // Overlapping columns, such as 10 to 25 and 20 to 40, mean two separate strokes: the right
      // one goes to the mask and the rest forms the part. With 10 to 20 and 24 to 40 there is a
      // gap, and the two are treated as pieces of one broken stroke.
      if (a.x1 > b.x0) {
        PixelRect part = regions[0];
        // Stops before the last slot, which holds the right-hand stroke, so the part gathers all
        // other regions. With two regions it is simply the left one.
        for (int k = 1; k < n - 1; ++k) UnionRect(part, regions[k]);
        cut_part(part);
        ClearOtherRegion(level_index, part, b, *width, *height, bilevel_glyph, gray_glyph);
        LabelMask(level_index, b, third_width, third_height, third_image);
      } else {
        UnionRect(regions[n - 2], regions[n - 1]);
        // The union sits in the next-to-last slot, so shortening the list by one drops the piece
        // already absorbed. The glyph is then cut whole and the class changed to match.
        level.combinedCount = n - 1;
        cut_whole();
        *layout_class = 'r';
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace plate
