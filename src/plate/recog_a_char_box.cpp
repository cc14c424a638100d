// The number-area localiser: the row of small characters of a plate at seven
// binarisation levels, and its cut into the boxes of the region name, its syllables and
// the class digits.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "plate/binary_maps.h"
#include "plate/box_locators.h"
#include "plate/recog_a_debug.h"
#include "plate/rect_helpers.h"

namespace plate {

namespace {

// 97 x 350 / 210: the row cap of the ordinary plate at the large plate's width.
constexpr int kKind12RowCap = 161;

// The tallest stacked region row (kind 10) read as two syllables, in the number area's
// pixels. A night frame's glow widens each syllable by a pixel or two above and below:
// rows of 57-60 pixels, the syllables whole, stood over the day's bound of 56.5.
constexpr double kStackedRowMaxHeight = 9500.0 / 156.0;

int CopyCapped(const CRectList& list, PixelRect* out, int cap, int64_t* refused) {
  const int n = list.output_count();
  const int kept = std::min(n, cap);
  for (int i = 0; i < kept; ++i) out[i] = list.output(i);
  *refused += n - kept;
  NoteRecogATableFull("number-area segment list", n - kept);
  return kept;
}

void DrawBox(int x, int y, const PixelRect& r, int colour) { DisplayRect(x + r.x0, y + r.y0, x + r.x1, y + r.y1, colour); }

}  // namespace

void CCharBoxLocator::Prepare(PLATEAREAINFO* area, int kind) {
  const int w = std::clamp(area->width, 0, kImageWidth);
  const int h = std::clamp(area->height, 0, kImageHeight);
  m_workW = w;
  m_workH = h;
  m_kind = kind;
  for (CRectList* list : {m_rowList.get(), m_vertList.get(), m_rectList.get(), m_newCandList.get()})
    list->SetBoundRect(PixelRect{2, 1, w - 1, h - 1});
  m_horList->SetBoundRect(PixelRect{2, 2, w - 1, h - 1});
  Rows plate = area->images[0];
  Rows smooth = Img(kSmooth);
  CopyImageRows(w, h, area->images[1], smooth);
  CopyImageRows(w, h, area->images[2], Img(kDark));
  Rows a = Img(kA);
  Rows b = Img(kB);
  CopyImageRows(w, h, plate, a);
  if (kind != 10) HorizontalMean3(w, h, plate, a);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (plate[y][x] == 0) plate[y][x] = smooth[y][x];
  CopyImageRows(w, h, plate, b);
  if (kind != 10) VerticalMean3(w, h, plate, b);
  m_parity = kind % 2;
  // The right margin of the edge-fragment test: 2 for the class-digit plates, 12 else.
  m_rightMargin = (kind >= 4 && kind <= 7) ? 2 : 12;
  for (auto& level : m_levels) {
    level.regionCount = level.segmentCount = level.numberCount = 0;
    level.rowFound = 0;
    level.row = PixelRect{};
  }
}

void CCharBoxLocator::Binarise(int flat, bool number_rows) {
  Rows levels[kLevels];
  for (int i = 0; i < kLevels; ++i) levels[i] = m_levelImages[static_cast<size_t>(i)].rows();
  const int w = m_workW;
  const int h = m_workH;
  if (!flat) {
    MakeShiftBinaryImages(w, h, Img(kA), Img(kSmooth), kLevels, 10, number_rows ? 6.0f : 3.0f, levels, m_parity);
  } else if (number_rows) {
    MakeStepBinaryImages(w, h, Img(kA), Img(kSmooth), kLevels, 0, 3.0f, levels);
  } else {
    MakeStepBinaryImages(w, h, Img(kA), Img(kDark), kLevels, 3, 2.0f, levels);
    if (RecogADebugLevel() >= 2) DebugTextF(0, 0, "Flat Bin");
  }
}

bool CCharBoxLocator::ClipEdgeRegion(PixelRect& r) const {
  const int w = r.x1 - r.x0;
  const int h = r.y1 - r.y0;
  const int wc = m_charW;
  const int hc = m_charH;
  bool clipped = false;
  if (r.x1 >= m_workW - 1 && w > wc + 3 && h > hc / 2) {
    r.x1 = r.x0 + wc;
    clipped = true;
  }
  if (r.x1 >= m_workW - 4 && w > wc + 13 && h > hc / 2) {
    r.x1 = r.x0 + wc;
    clipped = true;
  }
  if (r.x0 < 2 && w > wc + 3 && h > hc / 2) {
    r.x0 = r.x1 - wc - 3;
    clipped = true;
  }
  return clipped;
}

bool CCharBoxLocator::IsRightEdgeFragment(const PixelRect& r) const {
  const int w = r.x1 - r.x0;
  const int h = r.y1 - r.y0;
  return r.x1 > m_workW - m_rightMargin && w < m_charW / 2 && h < 2 * m_charH / 3;
}

void CCharBoxLocator::CleanAndLabelLevels() {
  const int w = m_workW;
  const int h = m_workH;
  const double f = m_kind == 10 ? 0.17 : (m_kind == 12 ? 0.2 : 0.15);
  const int limit = Trunc(f * m_W + 0.5);
  const bool debug = RecogADebugLevel() >= 2;
  if (debug) {
    DisplayGrayRows(10, 50, Img(kA), w, h, 1.0f);
    DisplayGrayRows(210, 50, Img(kSmooth), w, h, 1.0f);
    DisplayGrayRows(410, 50, Img(kB), w, h, 1.0f);
  }
  for (int i = 0; i < kLevels; ++i) {
    Level& level = m_levels[static_cast<size_t>(i)];
    Rows img = m_levelImages[static_cast<size_t>(i)].rows();
    RemoveTopRowRuns(w, h, img, limit);
    RemoveBottomRowRuns(w, h, img, limit);
    if (m_kind != 10) RemoveIsolatedPixels(w, h, img);
    Rows copy = m_labelCopies[static_cast<size_t>(i)].rows();
    CopyImageRows(w, h, img, copy);
    m_labeller->SetImage(copy, w, h, 255);
    m_labeller->LabelRegions();
    const int n = m_labeller->kept_count();
    level.regionCount = std::min(n, kMaxRegions);
    m_refused += n - level.regionCount;
    NoteRecogATableFull("number-area region table", n - level.regionCount);
    int fragment = -1;
    for (int k = 0; k < level.regionCount; ++k) {
      PixelRect r = m_labeller->kept(k).box;
      const bool clipped = m_parity ? ClipEdgeRegion(r) : false;
      if (!clipped && IsRightEdgeFragment(r)) fragment = k;
      level.regions[k] = r;
      if (debug && RecogADebugLevel() >= 3) DrawBox(10, 200 + 90 * i, r, clipped ? 12 : 3);
    }
    if (fragment >= 0) {
      if (debug && RecogADebugLevel() >= 3) DrawBox(10, 200 + 90 * i, level.regions[fragment], 9);
      for (int k = fragment + 1; k < level.regionCount; ++k) level.regions[k - 1] = level.regions[k];
      --level.regionCount;
    }
    if (debug) {
      DisplayGrayRows(10, 200 + 90 * i, img, w, h, 1.0f);
      DisplayRect(10 + w - m_rightMargin, 200 + 90 * i, 11 + w - m_rightMargin, 200 + 90 * i + h, 9);
      for (int k = 0; k < level.regionCount; ++k) DrawBox(10, 200 + 90 * i, level.regions[k], 3);
    }
  }
}

void CCharBoxLocator::CollectLevelSegments(int level_index) {
  Level& level = m_levels[static_cast<size_t>(level_index)];
  int n = 0;
  for (CRectList* list : {m_vertList.get(), m_horList.get(), m_rectList.get()}) {
    list->SetRects(level.regionCount, level.regions);
    list->FilterRects();
    n += CopyCapped(*list, level.segments + n, kMaxRegions - n, &m_refused);
  }
  level.segmentCount = n;
  SortRectsByLeft(n, level.segments);
}

void CCharBoxLocator::BuildRowBoxes(int level_index) {
  Level& level = m_levels[static_cast<size_t>(level_index)];
  level.rowFound = 0;
  int& n = level.segmentCount;
  PixelRect* s = level.segments;
  if (n == 0) return;
  PixelRect row{170, 170, 0, 0};
  for (int k = 0; k < n; ++k) {
    row.x0 = std::min(row.x0, s[k].x0);
    row.y0 = std::min(row.y0, s[k].y0);
    row.x1 = std::max(row.x1, s[k].x1);
    row.y1 = std::max(row.y1, s[k].y1);
  }
  m_rowList->SetSingleRect(row);
  m_rowList->FilterRects();
  level.rowFound = m_rowList->output_count() > 0 ? 1 : 0;
  // The row is capped at 97 pixels of the 210-pixel plate; the kind-12 region row of the
  // large (350-pixel) plate at the same share, since its two syllables stand far apart.
  const int cap = m_kind == 12 ? kKind12RowCap : 97;
  if (m_kind != 12 && row.x1 - row.x0 > cap) {
    // A glyph that starts inside the cap stays whole, with the row reaching its end: the
    // region row of a wide face (name and two digits) runs a few pixels past 97, and
    // cutting there dropped the second class digit, leaving a one-digit row.
    int kept = 0;
    for (int k = 0; k < n; ++k)
      if (s[k].x0 < row.x0 + cap) kept = k + 1;
    n = kept;
    row.x1 = row.x0 + cap;
    for (int k = 0; k < n; ++k) row.x1 = std::max(row.x1, s[k].x1);
  } else if (row.x1 - row.x0 > cap) {
    row.x1 = row.x0 + cap;
    int beyond = 0;
    for (int k = 0; k < n; ++k)
      if (s[k].x1 > row.x0 + cap) {
        s[k].x1 = 100;
        ++beyond;
      }
    n -= beyond;
  }
  if (m_kind != 12 && level.rowFound && row.x1 - row.x0 > 95 && n > 0) {
    const double R = row.y1 - row.y0;
    const PixelRect last_before = s[n - 1];
    const PixelRect& last = s[n - 1];
    if ((last.y1 - last.y0) < 0.6 * R && (last.y1 - row.y0) < 0.7 * R && n > 1) {
      --n;
      row.x1 = s[n - 1].x1;
    }
    if ((last_before.x1 - last_before.x0) > 1.1 * (last_before.y1 - last_before.y0) && n > 0) {
      s[n - 1].x1 -= 11;
      row.x1 = s[n - 1].x1;
    }
    const PixelRect& first = s[0];
    if (n > 1 && (first.y1 - first.y0) < 0.6 * R && (first.y0 - row.y0) > 0.2 * R) {
      for (int k = 1; k < n; ++k) s[k - 1] = s[k];
      --n;
      row.x0 = s[0].x0;
    }
  }
  if (m_kind != 12 && level.rowFound && row.x1 - row.x0 > 99 && n > 1) {
    const double R = row.y1 - row.y0;
    const PixelRect& last = s[n - 1];
    if ((last.y1 - last.y0) < 0.77 * R && (last.y1 - row.y0) < 0.77 * R) {
      --n;
      row.x1 = s[n - 1].x1;
    }
  }
  level.row = row;
}

void CCharBoxLocator::BuildNumberRowBoxes(int level_index) {
  Level& level = m_levels[static_cast<size_t>(level_index)];
  const int n = level.segmentCount;
  level.rowFound = 0;
  if (n == 0) return;
  PixelRect row{170, 170, 0, 0};
  for (int k = 0; k < n; ++k) {
    row.x0 = std::min(row.x0, level.segments[k].x0);
    row.y0 = std::min(row.y0, level.segments[k].y0);
    row.x1 = std::max(row.x1, level.segments[k].x1);
    row.y1 = std::max(row.y1, level.segments[k].y1);
  }
  if (row.x1 - row.x0 > 97) row.x1 = row.x0 + 97;
  level.row = row;
  level.rowFound = 1;
}

void CCharBoxLocator::MergeRowSegments(int level_index) {
  Level& level = m_levels[static_cast<size_t>(level_index)];
  PixelRect merged[kMaxRegions];
  int n = level.segmentCount;
  MergeOverlappingRects(&n, level.segments, merged);
  if (n > 0 && n <= level.segmentCount) {
    std::copy(merged, merged + n, level.segments);
    level.segmentCount = n;
  }
}

int CCharBoxLocator::FindRowCandidates(int kind, int flat) {
  m_kind = kind;
  Binarise(flat, false);
  CleanAndLabelLevels();
  const bool debug = RecogADebugLevel() >= 2;
  for (int i = 0; i < kLevels; ++i) {
    CollectLevelSegments(i);
    BuildRowBoxes(i);
    Level& level = m_levels[static_cast<size_t>(i)];
    if (level.rowFound) MergeRowSegments(i);
    if (debug) {
      DisplayGrayRows(150, 200 + 90 * i, m_levelImages[static_cast<size_t>(i)].rows(), m_workW, m_workH, 1.0f);
      if (level.rowFound) {
        DrawBox(150, 200 + 90 * i, level.row, 14);
        DebugTextF(150 + level.row.x1 + 4, 200 + 90 * i, "%d", level.row.x1 - level.row.x0);
        for (int k = 0; k < level.segmentCount; ++k) DrawBox(300, 200 + 90 * i, level.segments[k], 3);
      }
    }
  }
  if (debug) {
    m_vertList->DrawRectScores(20, 850, "Vert", 1.0f);
    m_horList->DrawRectScores(160, 850, "Hor", 1.0f);
    m_rectList->DrawRectScores(90, 850, "Rect", 1.0f);
    m_rowList->DrawRectScores(500, 850, "Total", 1.0f);
  }
  return 0;
}

int CCharBoxLocator::FindNumberRowCandidates(int kind, int flat) {
  m_kind = kind;
  Binarise(flat, true);
  CleanAndLabelLevels();
  const bool debug = RecogADebugLevel() >= 2;
  for (int i = 0; i < kLevels; ++i) {
    Level& level = m_levels[static_cast<size_t>(i)];
    m_newCandList->SetRects(level.regionCount, level.regions);
    m_newCandList->FilterRects();
    level.segmentCount = CopyCapped(*m_newCandList, level.segments, kMaxRegions, &m_refused);
    SortRectsByLeft(level.segmentCount, level.segments);
    BuildNumberRowBoxes(i);
    if (level.rowFound) MergeRowSegments(i);
    if (debug && level.rowFound) {
      DisplayGrayRows(150, 150 + 50 * i, m_levelImages[static_cast<size_t>(i)].rows(), m_workW, m_workH, 1.0f);
      DrawBox(150, 150 + 50 * i, level.row, 14);
    }
  }
  if (debug) {
    m_newCandList->DrawRectScores(10, 600, "New Cand Rect", 1.0f);
    m_rowList->DrawRectScores(250, 850, "Total", 1.0f);
  }
  return 0;
}

void CCharBoxLocator::BuildRowLayoutVectors(int* counts, uint8_t (*vectors)[4 * kMaxLayoutSegments]) {
  const int div_x = Trunc(0.15 * m_W);
  const int div_y = Trunc(0.3 * m_H);
  auto code = [](int v, int div) {
    const int c = div > 0 ? static_cast<int>(static_cast<double>(v) / div * 55.0 + 0.5) : 0;
    return static_cast<uint8_t>(std::clamp(c, 0, 255));
  };
  for (int i = 0; i < kLevels; ++i) {
    const Level& level = m_levels[static_cast<size_t>(i)];
    if (!level.rowFound) {
      counts[i] = 0;
      continue;
    }
    const int n = std::min(level.segmentCount, kMaxLayoutSegments);
    m_refused += level.segmentCount - n;
    NoteRecogATableFull("row layout vector", level.segmentCount - n);
    for (int k = 0; k < n; ++k) {
      const PixelRect& s = level.segments[k];
      uint8_t* v = &vectors[i][4 * k];
      v[0] = code(s.x0 - level.row.x0, div_x);
      v[1] = code(s.y0 - level.row.y0, div_y);
      v[2] = code(s.x1 - level.row.x0, div_x);
      v[3] = code(s.y1 - level.row.y0, div_y);
    }
    counts[i] = n;
  }
}

void CCharBoxLocator::CheckRowExtent(uint8_t* labels) const {
  const bool debug = RecogADebugLevel() >= 2;
  const double w = m_workW > 0 ? m_workW : 1;
  for (int i = 0; i < kLevels; ++i) {
    if (labels[i] == '?' || labels[i] == 'f') continue;
    const PixelRect& row = m_levels[static_cast<size_t>(i)].row;
    const double left = row.x0 / w;
    const double right = row.x1 / w;
    if (debug) DebugColorTextF(460, 160 + 90 * i, 2, "%2d %2d", static_cast<int>(left * 100), static_cast<int>(right * 100));
    // A row of the name and one region digit ends over the middle of the plate (55 to
    // 70 % of the width); a row reaching further has room for two digits.
    const bool one_digit = labels[i] >= 'a' && labels[i] <= 'o';
    const bool short_row = one_digit ? (right < 0.55 || right >= 0.7) : right < 0.7;
    if (left > 0.24 || short_row) {
      if (debug) DebugColorTextF(460, 150 + 50 * i, 12, "%c", labels[i]);
      labels[i] = '?';
    }
  }
}

namespace {

// Layout labels 'a' to 'o' are rows with one region digit. A one-digit reading (mode 1)
// takes its name and digit only from the levels that saw one digit: a level that saw two
// would give the second digit as the only one.
bool AgreesWithMode(int mode, uint8_t label) { return mode != 1 || (label >= 'a' && label <= 'o'); }

}  // namespace

int CCharBoxLocator::LocateNumberBoxes(int mode, PixelRect* first_digit, PixelRect* second_digit, int* digit_flags,
                                       const uint8_t* layout_labels, PixelRect* names, PixelRect* first_syllables,
                                       PixelRect* second_syllables, int* name_flags, int* first_syllable_flags) {
  const bool debug = RecogADebugLevel() >= 2;
  const double Wm = m_W;
  for (int i = 0; i < kLevels; ++i) {
    digit_flags[i] = name_flags[i] = first_syllable_flags[i] = 0;
    first_digit[i] = second_digit[i] = names[i] = first_syllables[i] = second_syllables[i] = PixelRect{};
  }
  for (int i = 0; i < kLevels; ++i) {
    const Level& level = m_levels[static_cast<size_t>(i)];
    if (!level.rowFound || layout_labels[i] == '?' || !AgreesWithMode(mode, layout_labels[i])) continue;
    const PixelRect& row = level.row;
    const PixelRect* s = level.segments;
    const int n = level.segmentCount;
    // 1. The name spans the row; the first part is a little over half of it.
    names[i] = row;
    name_flags[i] = 1;
    first_syllable_flags[i] = 1;
    // With one region digit (mode 1) the name takes a larger share of the shorter row.
    const int E = Trunc((mode == 1 ? 0.8 : 0.53) * (row.x1 - row.x0));
    // 2. The segment whose right edge lies nearest left of row x0 + E.
    int chosen = -1;
    int best = row.x1 + 10;
    for (int k = 0; k < n; ++k) {
      const int d = (row.x0 + E) - s[k].x1;
      if (d > -5 && d < best) {
        best = d;
        chosen = k;
      }
    }
    if (chosen < 0) continue;
    // 3. The name ends there.
    PixelRect& name = names[i];
    name.x1 = s[chosen].x1;
    if (name.x1 > row.x1 - 0.07 * Wm || (name.x1 - name.x0) < 0.15 * Wm) {
      name_flags[i] = 0;
      // A rejected name has no first-syllable box either.
      first_syllable_flags[i] = 0;
      continue;
    }
    name.y0 = 100;
    name.y1 = 0;
    for (int k = 0; k <= chosen; ++k) {
      name.y0 = std::min(name.y0, s[k].y0);
      name.y1 = std::max(name.y1, s[k].y1);
    }
    // 4. The first syllable ends before the first segment whose centre lies right of the
    //    name's middle. The gap between the two syllables falls a few pixels left or right
    //    of the middle with the face (a wide 남 after a narrow 충 starts left of it), so a
    //    segment's left edge does not tell which syllable it belongs to.
    int k1 = -1;
    for (int k = 0; k < n; ++k)
      if (s[k].x0 + s[k].x1 > name.x0 + name.x1) {
        k1 = k;
        break;
      }
    if (k1 <= 0) {
      first_syllable_flags[i] = 0;
      continue;
    }
    PixelRect& fs = first_syllables[i];
    fs = name;
    fs.x1 = s[k1 - 1].x1;
    if (fs.x1 - fs.x0 < m_workW / 10) {
      first_syllable_flags[i] = 0;
      continue;
    }
    fs.y0 = 100;
    fs.y1 = 0;
    for (int k = 0; k < k1; ++k) {
      fs.y0 = std::min(fs.y0, s[k].y0);
      fs.y1 = std::max(fs.y1, s[k].y1);
    }
    second_syllables[i] = name;
    second_syllables[i].x0 = s[k1].x0;
    if (debug) {
      DrawBox(300, 200 + 90 * i, name, 9);
      DrawBox(300, 200 + 90 * i, fs, 12);
    }
  }
  int any = 0;
  const int win = std::clamp(m_winningLevel, 0, kLevels - 1);
  for (int i = 0; i < kLevels; ++i) {
    Level& level = m_levels[static_cast<size_t>(i)];
    level.numberCount = 0;
    if (layout_labels[i] == '?' || !level.rowFound || !AgreesWithMode(mode, layout_labels[i])) continue;
    const PixelRect& row = level.row;
    // 5. The number segments right of the name.
    const int name_x1 = name_flags[i] ? names[i].x1 : names[win].x1;
    PixelRect search{name_x1 - 2, row.y0 - 2, row.x1 + 2, row.y1 + 2};
    ClampRectToImage(search, m_workW, m_workH);
    m_regionNumberList->SetBoundRect(search);
    PixelRect merged[kMaxRegions];
    int n = level.segmentCount;
    if (n > 0) MergeOverlappingRects(&n, level.segments, merged);
    m_regionNumberList->SetRects(n, merged);
    m_regionNumberList->FilterRects();
    level.numberCount = CopyCapped(*m_regionNumberList, level.numbers, kMaxRegions, &m_refused);
    SortRectsByLeft(level.numberCount, level.numbers);
    if (level.numberCount > 0) any = 1;
    // 6 to 8. The digit boxes by mode.
    if (mode == 1 && level.numberCount == 1) {
      PixelRect d = level.numbers[0];
      // A digit reaching past the row's end is pulled back into it; a thin digit (a '1')
      // that the number list widened about its middle stays where it is.
      if (d.x1 > row.x1 + 2 && d.x1 - d.x0 >= m_charW) {
        d.x1 = row.x1;
        d.x0 = d.x1 - m_charW;
      }
      first_digit[i] = d;
      digit_flags[i] = 1;
    } else if (mode == 2 && level.numberCount == 2) {
      first_digit[i] = level.numbers[0];
      second_digit[i] = level.numbers[1];
      digit_flags[i] = 1;
    }
    if (debug) {
      for (int k = 0; k < level.numberCount; ++k) DrawBox(300, 200 + 90 * i, level.numbers[k], 14);
      DrawBox(300, 200 + 90 * i, search, 2);
      if (i == win) DisplayFillRect(290, 200 + 90 * i, 296, 206, 14);
    }
  }
  if (debug) m_regionNumberList->DrawRectScores(400, 850, "rect", 1.0f);
  return any;
}

int CCharBoxLocator::CheckNumberRectAgainstModel(int level, const PixelRect& row, int count,
                                                 const PixelRect* rects) const {
  if (count != 2) return 0;
  const int h = (row.x1 - row.x0) / 2;
  const PixelRect& a = rects[0];
  const PixelRect& b = rects[1];
  const int e1 = std::abs(row.x0 - a.x0) + std::abs(row.y0 - a.y0);
  const int e2 = std::abs(row.x0 + h - a.x1) + std::abs(row.y1 - a.y1);
  const int e3 = std::abs(row.x0 + h - b.x0) + std::abs(row.y0 - b.y0);
  const int e4 = std::abs(row.x1 - b.x1) + std::abs(row.y1 - b.y1);
  if (RecogADebugLevel() >= 2)
    DebugColorTextF((row.x1 - row.x0) * 2 + 310, level * 50 + 170, 3, "%d %d %d %d", e1, e2, e3, e4);
  const double e3_limit = (m_kind == 6 ? 3150.0 : 2520.0) / 156.0;
  return (e1 <= 2100.0 / 156.0 && e3 <= e3_limit && e2 <= 3150.0 / 156.0 && e4 <= 2100.0 / 156.0) ? 1 : 0;
}

int CCharBoxLocator::LocateNumberPair(PixelRect* first_digit, PixelRect* second_digit, int* digit_flags) {
  const bool debug = RecogADebugLevel() >= 2;
  int any = 0;
  for (int i = 0; i < kLevels; ++i) {
    Level& level = m_levels[static_cast<size_t>(i)];
    digit_flags[i] = 0;
    first_digit[i] = second_digit[i] = PixelRect{};
    level.numberCount = 0;
    if (!level.rowFound) continue;
    PixelRect search{level.row.x0 - 2, level.row.y0 - 2, level.row.x1 + 2, level.row.y1 + 2};
    ClampRectToImage(search, m_workW, m_workH);
    m_classNumberList->SetBoundRect(search);
    PixelRect merged[kMaxRegions];
    int n = level.segmentCount;
    if (n > 0) MergeOverlappingRects(&n, level.segments, merged);
    m_classNumberList->SetRects(n, merged);
    m_classNumberList->FilterRects();
    level.numberCount = CopyCapped(*m_classNumberList, level.numbers, kMaxRegions, &m_refused);
    SortRectsByLeft(level.numberCount, level.numbers);
    if (level.numberCount > 0) any = 1;
    if (CheckNumberRectAgainstModel(i, level.row, level.numberCount, level.numbers)) {
      first_digit[i] = level.numbers[0];
      second_digit[i] = level.numbers[1];
      digit_flags[i] = 1;
    }
    if (debug) {
      for (int k = 0; k < level.numberCount; ++k) DrawBox(150, 150 + 50 * i, level.numbers[k], 14);
      DrawBox(150, 150 + 50 * i, search, 2);
    }
  }
  if (debug) m_classNumberList->DrawRectScores(500, 850, "New Number Rect", 1.0f);
  return any;
}

// The levels are one image cut at different thresholds: the two syllables stand at one
// place on all of them. On some levels the syllables' strokes make no row (one syllable's
// strokes alone, or only their upper parts, pass the segment lists), and those levels read
// nothing. A level that found no boxes reads inside the boxes of those that did: their
// median sides and top, and the deepest bottom of a level whose boxes are no taller than
// a syllable can be (a syllable's lower consonant fades first as the threshold rises).
// The number of levels with boxes.
int CCharBoxLocator::ShareSyllableBoxes(PixelRect* first, PixelRect* second, int* first_flags, int* second_flags,
                                        int found) const {
  if (found == 0) return 0;
  const int tallest = Trunc(0.13 * m_W);
  int edges[2][2][kLevels];
  int tops[kLevels];
  int n = 0;
  int bottom = -1;
  for (int i = 0; i < kLevels; ++i) {
    if (!first_flags[i]) continue;
    for (int which = 0; which < 2; ++which) {
      const PixelRect& b = which == 0 ? first[i] : second[i];
      edges[which][0][n] = b.x0;
      edges[which][1][n] = b.x1;
    }
    tops[n] = first[i].y0;
    if (first[i].y1 - first[i].y0 <= tallest) bottom = std::max(bottom, first[i].y1);
    ++n;
  }
  const auto median = [n](int* v) {
    std::nth_element(v, v + n / 2, v + n);
    return v[n / 2];
  };
  const int top = median(tops);
  if (bottom <= top) return found;
  PixelRect shared[2];
  for (int which = 0; which < 2; ++which)
    shared[which] = PixelRect{median(edges[which][0]), top, median(edges[which][1]), bottom};
  for (int i = 0; i < kLevels; ++i) {
    if (first_flags[i]) continue;
    first[i] = shared[0];
    second[i] = shared[1];
    first_flags[i] = second_flags[i] = 1;
  }
  return kLevels;
}

int CCharBoxLocator::LocateRegionSyllables12(PixelRect* first, PixelRect* second, int* first_flags,
                                             int* second_flags) {
  const bool debug = RecogADebugLevel() >= 2;
  const int edge = Trunc(0.16 * m_W);
  int both = 0;
  for (int i = 0; i < kLevels; ++i) {
    first_flags[i] = second_flags[i] = 0;
    first[i] = second[i] = PixelRect{};
    const Level& level = m_levels[static_cast<size_t>(i)];
    if (!level.rowFound) continue;
    const PixelRect& row = level.row;
    const PixelRect* s = level.segments;
    const int n = level.segmentCount;
    first[i] = second[i] = row;
    const int target1 = row.x0 + edge - 2;
    const int target2 = row.x0 + Trunc((row.x1 - row.x0) - 0.16 * m_W) + 2;
    int k1 = -1, k2 = -1;
    int best = row.x1 + 10;
    for (int k = 0; k < n; ++k) {
      const int d = std::abs(target1 - s[k].x1);
      if (d <= 18 && d < best) {
        best = d;
        k1 = k;
      }
    }
    best = row.x1 + 10;
    for (int k = 0; k < n; ++k) {
      const int d = std::abs(target2 - s[k].x0);
      if (d <= 18 && d < best) {
        best = d;
        k2 = k;
      }
    }
    if (debug) {
      DebugTextF(330, 200 + 90 * i, "%d", row.x1 - row.x0);
      DisplayRect(300 + target1, 200 + 90 * i, 301 + target1, 210 + 90 * i, 9);
      DisplayRect(300 + target2, 200 + 90 * i, 301 + target2, 210 + 90 * i, 9);
    }
    if (k1 < 0 || k2 < 0) {
      // The syllables of a narrower face end and begin farther from the edges' targets:
      // they stand on either side of the row's widest gap, where that gap is wide (a tenth
      // of the plate) and centred in the middle third of the row.
      int gap_at = -1;
      int widest = 0;
      for (int k = 0; k + 1 < n; ++k) {
        const int gap = s[k + 1].x0 - s[k].x1;
        if (gap > widest) {
          widest = gap;
          gap_at = k;
        }
      }
      const int centre2 = gap_at >= 0 ? s[gap_at].x1 + s[gap_at + 1].x0 : 0;
      const int third = (row.x1 - row.x0) / 3;
      if (gap_at >= 0 && widest >= 0.1 * m_W && centre2 > 2 * (row.x0 + third) && centre2 < 2 * (row.x1 - third)) {
        k1 = gap_at;
        k2 = gap_at + 1;
      }
    }
    if (k1 < 0 || k2 < 0) continue;
    first[i].x1 = s[k1].x1;
    second[i].x0 = s[k2].x0;
    int y0 = 100, y1 = 0;
    for (int k = 0; k <= k2; ++k) {
      y0 = std::min(y0, s[k].y0);
      y1 = std::max(y1, s[k].y1);
    }
    first[i].y0 = second[i].y0 = y0;
    first[i].y1 = second[i].y1 = y1;
    first_flags[i] = second_flags[i] = 1;
    ++both;
    if (debug) {
      DrawBox(300, 200 + 90 * i, first[i], 12);
      DrawBox(300, 200 + 90 * i, second[i], 12);
    }
  }
  return ShareSyllableBoxes(first, second, first_flags, second_flags, both);
}

int CCharBoxLocator::LocateRegionSyllables10(PixelRect* first, PixelRect* second, int* first_flags,
                                             int* second_flags) {
  const bool debug = RecogADebugLevel() >= 2;
  int both = 0;
  for (int i = 0; i < kLevels; ++i) {
    first_flags[i] = second_flags[i] = 0;
    first[i] = second[i] = PixelRect{};
    const Level& level = m_levels[static_cast<size_t>(i)];
    const PixelRect& row = level.row;
    const double w = row.x1 - row.x0;
    const double h = row.y1 - row.y0;
    if (debug) DebugTextF(330, 200 + 90 * i, "%d %d", row.x1 - row.x0, row.y1 - row.y0);
    if (!(w > 2520.0 / 156.0 && w < 5250.0 / 156.0 && h > 5040.0 / 156.0 && h < kStackedRowMaxHeight)) continue;
    first_flags[i] = second_flags[i] = 1;
    first[i] = second[i] = row;
    Rows img = m_levelImages[static_cast<size_t>(i)].rows();
    const int mid = (row.y0 + row.y1) / 2;
    int split = -1;
    int fewest = 100;
    for (int y = mid - 3; y <= mid + 3; ++y) {
      if (y < 0 || y >= m_workH) continue;
      int c = 0;
      for (int x = std::max(row.x0, 0); x < std::min(row.x1, m_workW); ++x)
        if (img[y][x]) ++c;
      if (c < fewest) {
        fewest = c;
        split = y;
      }
    }
    if (split >= 0) {
      first[i].y1 = split;
      second[i].y0 = split + 2;
    }
    ++both;
  }
  return both;
}

}  // namespace plate
