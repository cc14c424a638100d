// Recogniser B's region-number reader: seven levels of the region part, their stroke
// boxes, merged boxes and total boxes, and the searches for the boxes the readers need.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "plate/binary_maps.h"
#include "plate/plate_debug.h"
#include "plate/recog_b_readers.h"
#include "plate/rect_helpers.h"

namespace plate {

namespace {

int Round(double v) { return static_cast<int>(v + 0.5); }

// Fills the size and ratio limits but not the bound, which depends on the image: SetImages sets it
// on the member blocks, and the number searches set it on their own copies.
RectConstraint Block(int standard, int w0, int w1, int h0, int h1, float r0, float r1) {
  RectConstraint c;
  c.standard_width = standard;
  c.start_width = w0;
  c.end_width = w1;
  c.start_height = h0;
  c.end_height = h1;
  c.start_ratio = r0;
  c.end_ratio = r1;
  return c;
}

// The left and top start from start_min and can only shrink, so boxes beginning at 180 with
// start_min 170 give 170. Without boxes the result is the inverted rectangle (170, 170, 0, 0),
// which is why the callers handle an empty level first.
PixelRect Union(const PixelRect* boxes, int n, int start_min) {
  PixelRect t{start_min, start_min, 0, 0};
  for (int i = 0; i < n; ++i) {
    t.x0 = std::min(t.x0, boxes[i].x0);
    t.y0 = std::min(t.y0, boxes[i].y0);
    t.x1 = std::max(t.x1, boxes[i].x1);
    t.y1 = std::max(t.y1, boxes[i].y1);
  }
  return t;
}

}  // namespace

// Allocates the image buffers once at full size; SetImages later uses only the part it is given.
// The block limits are mostly fractions of the model size, while mode selects the character box,
// 14 x 20 for mode 0 and 20 x 30 otherwise.
CRegionNumberReader::CRegionNumberReader(int model_w, int model_h, const RectConstraint& region_block,
                                         const RectConstraint& new_region_block, int mode)
    : m_modelW(model_w),
      m_modelH(model_h),
      m_cw(mode == 0 ? 14 : 20),
      m_ch(mode == 0 ? 20 : 30),
      m_margin(mode == 0 ? 9 : 12),
      m_mode(mode),
      m_regionBlock(region_block),
      m_newRegionBlock(new_region_block),
      m_labeller(std::make_unique<CRegionLabel>(10)),
      m_list(std::make_unique<CRectList>()),
      m_smoothed(FieldRecord::kPlaneW, FieldRecord::kPlaneH),
      m_background(FieldRecord::kPlaneW, FieldRecord::kPlaneH),
      m_filled(FieldRecord::kPlaneW, FieldRecord::kPlaneH) {
  for (auto& img : m_labelImage) img = ByteMatrix(kImageSide, kImageSide);
  for (auto& img : m_levelImage) img = ByteMatrix(kImageSide, kImageSide);
  for (auto& img : m_spare) img = ByteMatrix(FieldRecord::kPlaneW, FieldRecord::kPlaneH);
  const double w = model_w;
  const double h = model_h;
  const int b0 = Round(0.1 * w);
  const bool wide = mode == 2;
  m_totalBlock = Block(b0, Round(0.31 * w), mode == 0 ? Round(0.52 * w) : Round(0.63 * w),
                       static_cast<int>(0.18 * h - 0.5), Round((mode == 0 ? 0.32 : mode == 1 ? 0.35 : 0.37) * h), 0.1f,
                       0.7f);
  // The three stroke blocks separate shapes by ratio, in bands that meet at 0.6 and 1.4: lying,
  // compact and upright. Mode 2 uses fixed pixel minimums, such as a height of 16 here instead of
  // 0.085 of the model height.
  m_vertBlock = Block(Round(0.2 * b0), wide ? 5 : static_cast<int>(0.015 * w), wide ? b0 : Round(0.13 * w),
                      wide ? 16 : static_cast<int>(0.085 * h), wide ? Round(0.35 * h) : Round(0.3 * h), 1.4f, 10.0f);
  m_horBlock = Block(Round(0.2 * b0), wide ? 20 : static_cast<int>(0.065 * w), wide ? Round(0.17 * w) : Round(0.16 * w),
                     wide ? 8 : static_cast<int>(0.06 * h), Round(0.3 * h), 0.2f, 0.6f);
  m_rectBlock = Block(Round(0.4 * b0), wide ? 12 : 5, wide ? Round(0.17 * w) : Round(0.15 * w), wide ? 10 : 5,
                      wide ? Round(0.35 * h) : Round(0.32 * h), 0.6f, 1.4f);
  m_newCandBlock = Block(Round(0.4 * b0), 4, Round(0.17 * w), Round(0.1 * h), Round(0.3 * h), 0.4f, 10.0f);
}

// Must run before either search, since it fixes the part size, the bounds and the images they
// read. It also changes the caller's gray rows, where pixels of value 0 are filled from the
// background. m_smoothed is made before that filling and m_filled after it, so the steps cannot be
// swapped.
void CRegionNumberReader::SetImages(int w, int h, Rows gray, Rows background, int kind) {
  m_partW = std::clamp(w, 0, kImageSide);
  m_partH = std::clamp(h, 0, kImageSide);
  if (w > kImageSide || h > kImageSide) NoteRecogBListFull("region part (300 x 300)", 1);
  w = m_partW;
  h = m_partH;
  m_kind = kind;
  const PixelRect bound{2, 1, w - 1, h - 1};
  m_totalBlock.bound = bound;
  m_vertBlock.bound = bound;
  m_rectBlock.bound = bound;
  m_newCandBlock.bound = bound;
  m_horBlock.bound = PixelRect{2, 2, w - 1, h - 1};
  CopyImageRows(w, h, background, m_background.rows());
  if (kind == 4) {
    CopyImageRows(w, h, gray, m_smoothed.rows());
    HorizontalMean3(w, h, gray, m_smoothed.rows());
  } else if (kind == 10) {
    CopyImageRows(w, h, gray, m_smoothed.rows());
  } else {
    VerticalMean3(w, h, gray, m_smoothed.rows());
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (gray[y][x] == 0) gray[y][x] = background[y][x];
  if (kind == 10)
    CopyImageRows(w, h, gray, m_filled.rows());
  else
    VerticalMean3(w, h, gray, m_filled.rows());
  m_inverted = (kind % 2) != 0 ? 1 : 0;
  // Set again for each image, because kinds 4 to 7 shrink the margin to 2 and the reader may be
  // given another kind next.
  m_margin = kind >= 4 && kind <= 7 ? 2 : (m_mode == 0 ? 9 : 12);
  if (RecogBDebugLevel() >= 2) {
    DisplayGrayRows(20, 60, m_smoothed.rows(), w, h, 1.0f);
    DisplayGrayRows(20 + w + 10, 60, m_background.rows(), w, h, 1.0f);
    DisplayGrayRows(20 + 2 * (w + 10), 60, m_filled.rows(), w, h, 1.0f);
  }
}

// Pass 1 uses step_start and step and ignores divisor; other passes use divisor with a fixed 10
// and ignore the step values. Both write through the row pointers into m_levelImage, replacing the
// levels of the previous pass.
void CRegionNumberReader::MakeLevels(int pass, int step_start, int step, int divisor) {
  Rows levels[kLevels];
  for (int k = 0; k < kLevels; ++k) levels[k] = m_levelImage[k].rows();
  if (pass == 1)
    MakeStepBinaryImagesInt(m_partW, m_partH, m_smoothed.rows(), m_background.rows(), kLevels, step_start, step,
                            levels);
  else
    MakeShiftBinaryImagesInt(m_partW, m_partH, m_smoothed.rows(), m_background.rows(), kLevels, 10, divisor, levels,
                             m_inverted);
}

// Cuts a region that has run together with one side border down to about a character's width,
// keeping its inner side. In mode 0 it must be wider than 17 and taller than 10: in a part 100
// wide, x 70 to 99 becomes 70 to 84, and x 0 to 30 becomes 13 to 30. The return value tells
// MakeLevelRects not to treat the box as a fragment.
bool CRegionNumberReader::TrimBorderBox(PixelRect& box) const {
  if (!m_inverted) return false;
  const int w = box.x1 - box.x0;
  const int h = box.y1 - box.y0;
  const bool big = w > m_cw + 3 && h > m_ch / 2;
  const bool right = box.x1 >= m_partW - 1 && big;
  const bool left = box.x0 <= 1 && big;
  if (right && left) return false;  // touches both borders: left as it is
  if (right) {
    box.x1 = box.x0 + m_cw;
    return true;
  }
  if (left) {
    box.x0 = box.x1 - m_cw - 3;
    return true;
  }
  return false;
}

// In mode 0 with margin 9 and a part 100 wide, this means a box ending past 91, narrower than 7
// and lower than 13, too small for a character.
bool CRegionNumberReader::IsRightEdgeFragment(const PixelRect& box) const {
  return box.x1 > m_partW - m_margin && box.x1 - box.x0 < m_cw / 2 && box.y1 - box.y0 < (2 * m_ch) / 3;
}

// Cleans each level, labels it and stores the region boxes that the filters read. Labelling works
// on a copy, so m_levelImage keeps the cleaned pixels that SplitWideRectB counts later.
void CRegionNumberReader::MakeLevelRects(int flag) {
  const int min_run = m_kind == 10 ? Round(0.17 * m_modelW) : flag ? Round(0.14 * m_modelW) : Round(0.11 * m_modelW);
  const int w = m_partW;
  const int h = m_partH;
  const int debug = RecogBDebugLevel();
  for (int k = 0; k < kLevels; ++k) {
    Rows level = m_levelImage[k].rows();
    RemoveTopRowRuns(w, h, level, min_run);
    RemoveBottomRowRuns(w, h, level, min_run);
    if (m_kind != 10) RemoveIsolatedPixels(w, h, level);
    CopyImageRows(w, h, level, m_labelImage[k].rows());
    m_labeller->SetImage(m_labelImage[k].rows(), w, h, 255);
    m_labeller->LabelRegions();
    const int n = m_labeller->kept_count();
    m_regionCount[k] = std::min(n, kMaxBoxes);
    if (n > m_regionCount[k]) NoteRecogBListFull("region reader boxes", n - m_regionCount[k]);
    int fragment = -1;
    for (int i = 0; i < m_regionCount[k]; ++i) {
      PixelRect& box = m_regions[k][i] = m_labeller->kept(i).box;
      const bool trimmed = TrimBorderBox(box);
      // Later matches overwrite earlier ones, so at most one fragment per level is removed, the
      // last in label order. That happens after the loop because closing the gap shifts the
      // indices.
      if (!trimmed && IsRightEdgeFragment(box)) fragment = i;
      if (debug >= 3 && trimmed) DisplayRect(20 + box.x0, 200 + 50 * k + box.y0, 20 + box.x1, 200 + 50 * k + box.y1, 12);
    }
    if (fragment >= 0) {
      if (debug >= 3) {
        const PixelRect& b = m_regions[k][fragment];
        DisplayRect(20 + b.x0, 200 + 50 * k + b.y0, 20 + b.x1, 200 + 50 * k + b.y1, 9);
      }
      std::copy(m_regions[k] + fragment + 1, m_regions[k] + m_regionCount[k], m_regions[k] + fragment);
      --m_regionCount[k];
    }
    if (debug >= 2) {
      DisplayGrayRows(20, 200 + 50 * k, level, w, h, 1.0f);
      DisplayFillRect(20 + w - m_margin, 200 + 50 * k, 21 + w - m_margin, 200 + 50 * k + h, 12);
    }
  }
}

// Loads the block into a list that other filters share, so it has to be copied again before each
// run. out needs room for kMaxBoxes; surplus results are cut off.
int CRegionNumberReader::FilterInto(CRectList& list, const RectConstraint& block, int count, const PixelRect* boxes,
                                    PixelRect* out) {
  CopyConstraintBlock(&list, block);
  list.SetRects(count, boxes);
  list.FilterRects();
  const int n = std::min(list.output_count(), kMaxBoxes);
  for (int i = 0; i < n; ++i) out[i] = list.output(i);
  return n;
}

// Runs the whole chain for one pass and leaves the results in the members; the return value is a
// constant 0. The last steps build on each other: JoinRectClasses fills m_merged, CheckLevelTotals
// sets the flags from it, and MergeLevelRects touches only flagged levels.
int CRegionNumberReader::FindRects(int kind, int pass) {
  (void)kind;
  MakeLevels(pass, 3, 2, m_kind == 4 ? 5 : 4);
  MakeLevelRects(0);
  for (int k = 0; k < kLevels; ++k) {
    m_vertCount[k] = FilterInto(*m_list, m_vertBlock, m_regionCount[k], m_regions[k], m_vert[k]);
    m_horCount[k] = FilterInto(*m_list, m_horBlock, m_regionCount[k], m_regions[k], m_hor[k]);
    m_rectCount[k] = FilterInto(*m_list, m_rectBlock, m_regionCount[k], m_regions[k], m_rect[k]);
    m_strokes[k] = m_vertCount[k] + m_horCount[k] + m_rectCount[k];
  }
  JoinRectClasses();
  CheckLevelTotals();
  MergeLevelRects();
  if (RecogBDebugLevel() >= 2) {
    for (int k = 0; k < kLevels; ++k) {
      auto draw = [&](const PixelRect* boxes, int n, int colour) {
        for (int i = 0; i < n; ++i)
          DisplayRect(20 + boxes[i].x0, 200 + 50 * k + boxes[i].y0, 20 + boxes[i].x1, 200 + 50 * k + boxes[i].y1,
                      colour);
      };
      draw(m_vert[k], m_vertCount[k], 10);
      draw(m_hor[k], m_horCount[k], 9);
      draw(m_rect[k], m_rectCount[k], 11);
    }
  }
  return 0;
}

// Runs one broad filter instead of the three stroke classes and clears their counts, so that none
// remain from an earlier FindRects. SetLevelTotals then accepts a level with any box at all,
// without checking the size of the total.
int CRegionNumberReader::FindNewCandRects(int /*kind*/, int pass) {
  MakeLevels(pass, 0, 3, 6);
  MakeLevelRects(1);
  for (int k = 0; k < kLevels; ++k) {
    m_vertCount[k] = m_horCount[k] = m_rectCount[k] = 0;
    m_mergedCount[k] = FilterInto(*m_list, m_newCandBlock, m_regionCount[k], m_regions[k], m_merged[k]);
    SortRectsByLeft(m_mergedCount[k], m_merged[k]);
    m_strokes[k] = m_mergedCount[k];
  }
  SetLevelTotals();
  MergeLevelRects();
  return 0;
}

// Upright strokes go in first and compact ones last, so compact boxes are the first to be lost
// when kMaxBoxes is reached. The sort matters to the later splits, which treat a box index as a
// position from left to right.
void CRegionNumberReader::JoinRectClasses() {
  for (int k = 0; k < kLevels; ++k) {
    int n = 0;
    for (const auto& [boxes, count] : {std::pair{m_vert[k], m_vertCount[k]}, std::pair{m_hor[k], m_horCount[k]},
                                       std::pair{m_rect[k], m_rectCount[k]}})
      for (int i = 0; i < count && n < kMaxBoxes; ++i) m_merged[k][n++] = boxes[i];
    m_mergedCount[k] = n;
    SortRectsByLeft(n, m_merged[k]);
  }
}

// Keeps m_total even when it fails the size filter; only the flag becomes 0. SplitWideRectB relies
// on this, as it also works on unflagged levels.
void CRegionNumberReader::CheckLevelTotals() {
  for (int k = 0; k < kLevels; ++k) {
    m_totalFlag[k] = 0;
    if (m_strokes[k] <= 0 || m_mergedCount[k] == 0) {
      m_total[k] = PixelRect{};
      continue;
    }
    m_total[k] = Union(m_merged[k], m_mergedCount[k], 170);
    CopyConstraintBlock(m_list.get(), m_totalBlock);
    m_list->SetSingleRect(m_total[k]);
    m_list->FilterRects();
    m_totalFlag[k] = m_list->output_count();
  }
}

void CRegionNumberReader::SetLevelTotals() {
  for (int k = 0; k < kLevels; ++k) {
    if (m_mergedCount[k] == 0) {
      m_total[k] = PixelRect{};
      m_totalFlag[k] = 0;
      continue;
    }
    m_total[k] = Union(m_merged[k], m_mergedCount[k], 170);
    m_totalFlag[k] = 1;
  }
}

void CRegionNumberReader::MergeLevelRects() {
  for (int k = 0; k < kLevels; ++k) {
    if (!m_totalFlag[k]) continue;
    PixelRect merged[kMaxBoxes];
    int n = m_mergedCount[k];
    MergeOverlappingRects(&n, m_merged[k], merged);
    std::copy(merged, merged + n, m_merged[k]);
    m_mergedCount[k] = n;
  }
}

// Level k starts at byte 4 * kExportBoxes * k, with four bytes per box. Only counts[k] boxes are
// written, so the rest of a level's space keeps its old content.
void CRegionNumberReader::ExportRects(int* counts, uint8_t* bytes) const {
  const int unit_w = static_cast<int>(0.15 * m_modelW);
  const int unit_h = static_cast<int>(0.3 * m_modelH);
  for (int k = 0; k < kLevels; ++k) {
    int n = m_mergedCount[k];
    if (n > kExportBoxes) {
      NoteRecogBListFull("region reader export", n - kExportBoxes);
      n = kExportBoxes;
    }
    counts[k] = n;
    uint8_t* out = bytes + 4 * kExportBoxes * k;
    for (int i = 0; i < n; ++i) {
      PixelRect s;
      ScaleRectBetweenImages(&s, 50.0f, unit_w, unit_h, m_total[k].x0, m_total[k].y0, m_merged[k][i]);
      out[4 * i + 0] = static_cast<uint8_t>(std::clamp(s.x0, 0, 255));
      out[4 * i + 1] = static_cast<uint8_t>(std::clamp(s.y0, 0, 255));
      out[4 * i + 2] = static_cast<uint8_t>(std::clamp(s.x1, 0, 255));
      out[4 * i + 3] = static_cast<uint8_t>(std::clamp(s.y1, 0, 255));
    }
  }
}

// Drops the read of a level whose total does not span the part from 24% to 76% of its width. In a
// part 100 wide, a total from 20 to 80 stays, while one from 25 to 90 becomes kUnread.
void CRegionNumberReader::RejectOffsetReads(uint8_t* codes) const {
  if (m_partW <= 0) return;
  for (int k = 0; k < kLevels; ++k) {
    if (codes[k] == kUnread) continue;
    const double a = static_cast<double>(m_total[k].x0) / m_partW;
    const double b = static_cast<double>(m_total[k].x1) / m_partW;
    const bool rejected = a > 0.24 || b < 0.76;
    if (RecogBDebugLevel() >= 2)
      RecogBText(400, 150 + 50 * k, 14, "%2d %2d %c", static_cast<int>(a * 100), static_cast<int>(b * 100),
                 rejected ? codes[k] : ' ');
    if (rejected) codes[k] = kUnread;
  }
}

// Accepts two boxes only if they fill the left and right halves of the total, judged by four
// corner distances. For a total x 10 to 50, y 5 to 25, the centre is 30: a first box (11, 6, 28,
// 24) gives s1 = 2 and s3 = 3, a second (32, 5, 49, 25) gives s2 = 2 and s4 = 1, and all pass.
bool CRegionNumberReader::SelectNumberRects(int level, const PixelRect& t) {
  if (m_numberCount[level] != 2) return false;
  const PixelRect& b1 = m_number[level][0];
  const PixelRect& b2 = m_number[level][1];
  const int c = t.x0 + (t.x1 - t.x0) / 2;
  const int s1 = std::abs(t.x0 - b1.x0) + std::abs(t.y0 - b1.y0);
  const int s2 = std::abs(c - b2.x0) + std::abs(t.y0 - b2.y0);
  const int s3 = std::abs(c - b1.x1) + std::abs(t.y1 - b1.y1);
  const int s4 = std::abs(t.x1 - b2.x1) + std::abs(t.y1 - b2.y1);
  if (RecogBDebugLevel() >= 2) RecogBText(400, 150 + 50 * level, 14, "%d %d %d %d", s1, s2, s3, s4);
  constexpr int kBase = 156;  // the limits are given at the base plate width
  auto limit = [&](int k) { return k * kBase / 156; };
  return s1 <= limit(10) && s2 <= limit(m_kind == 6 ? 15 : 12) && s3 <= limit(15) && s4 <= limit(10);
}

// The return value only says that some level had a candidate box, while found[k] says that level k
// has an accepted pair; first and second are written for those levels alone.
int CRegionNumberReader::FindNewNumberRects(PixelRect* first, PixelRect* second, int* found) {
  int any = 0;
  PixelRect saved_first[kLevels];
  PixelRect saved_second[kLevels];
  int saved = 0;
  for (int k = 0; k < kLevels; ++k) {
    found[k] = 0;
    m_numberCount[k] = 0;
    if (!m_totalFlag[k]) continue;
    const PixelRect& t = m_total[k];
    PixelRect bound{t.x0 - 2, t.y0 - 2, t.x1 + 2, t.y1 + 2};
    ClampRectToImage(bound, m_partW, m_partH);
    RectConstraint block = m_newRegionBlock;
    block.bound = bound;
    PixelRect merged[kMaxBoxes];
    int n = m_mergedCount[k];
    MergeOverlappingRects(&n, m_merged[k], merged);
    m_numberCount[k] = FilterInto(*m_list, block, n, merged, m_number[k]);
    SortRectsByLeft(m_numberCount[k], m_number[k]);
    if (m_numberCount[k] > 0) any = 1;
    if (SelectNumberRects(k, t)) {
      first[k] = m_number[k][0];
      second[k] = m_number[k][1];
      found[k] = 1;
      saved_first[saved] = first[k];
      saved_second[saved] = second[k];
      ++saved;
    }
  }
  if (saved > 0) {
    // Takes the pair just below the middle of the accepted levels: five give index 1, one to three
    // give index 0. Without any, the chosen boxes keep their former values.
    const int chosen = std::max(saved / 2 - 1, 0);
    m_chosenFirst = saved_first[chosen];
    m_chosenSecond = saved_second[chosen];
  }
  return any;
}

// Splits a total into two parts, each about 0.16 of the model width, using the box that ends
// nearest the first part's expected end and the box that starts nearest the second's expected
// start. With model width 100 and a total from 10 to 40, the targets are 24 and 26. Returns the
// number of levels split.
int CRegionNumberReader::SplitWideRectA(PixelRect* first, PixelRect* second, int* flags_a, int* flags_b) {
  const int span = static_cast<int>(0.16 * m_modelW);
  PixelRect saved_first[kLevels];
  PixelRect saved_second[kLevels];
  int saved = 0;
  for (int k = 0; k < kLevels; ++k) {
    flags_a[k] = flags_b[k] = 0;
    if (!m_totalFlag[k]) continue;
    const PixelRect& t = m_total[k];
    if (RecogBDebugLevel() >= 2) RecogBText(400, 150 + 50 * k, 14, "%d", t.x1 - t.x0);
    const int end_target = t.x0 + span - 2;
    const int start_target = t.x0 + static_cast<int>(t.x1 - t.x0 - 0.16 * m_modelW) + 2;
    int end_box = -1;
    int end_d = 0;
    int start_box = -1;
    int start_d = 0;
    for (int i = 0; i < m_mergedCount[k]; ++i) {
      const int de = std::abs(m_merged[k][i].x1 - end_target);
      if (de <= 13 && (end_box < 0 || de < end_d)) {
        end_box = i;
        end_d = de;
      }
      const int ds = std::abs(m_merged[k][i].x0 - start_target);
      if (ds <= 13 && (start_box < 0 || ds < start_d)) {
        start_box = i;
        start_d = ds;
      }
    }
    if (end_box < 0 || start_box < 0) continue;
    PixelRect a = t;
    PixelRect b = t;
    a.x1 = m_merged[k][end_box].x1;
    b.x0 = m_merged[k][start_box].x0;
    int top = 100000;
    int bottom = 0;
    // The height covers only the boxes up to start_box, so later boxes cannot stretch it; both
    // parts share it.
    for (int i = 0; i <= start_box; ++i) {
      top = std::min(top, m_merged[k][i].y0);
      bottom = std::max(bottom, m_merged[k][i].y1);
    }
    a.y0 = b.y0 = top;
    a.y1 = b.y1 = bottom;
    first[k] = a;
    second[k] = b;
    flags_a[k] = flags_b[k] = 1;
    saved_first[saved] = a;
    saved_second[saved] = b;
    ++saved;
  }
  if (saved > 0) {
    m_chosenFirst = saved_first[saved / 2];
    m_chosenSecond = saved_second[saved / 2];
  }
  return saved;
}

// Splits a stacked total into an upper and a lower part at the emptiest row near its middle. Only
// totals 16 to 24 wide and 28 to 41 high are tried. Pixels are counted in m_levelImage, so it must
// still hold the levels the boxes came from.
int CRegionNumberReader::SplitWideRectB(PixelRect* first, PixelRect* second, int* flags_a, int* flags_b) {
  PixelRect saved_first[kLevels];
  PixelRect saved_second[kLevels];
  int saved = 0;
  for (int k = 0; k < kLevels; ++k) {
    flags_a[k] = flags_b[k] = 0;
    // Every level with strokes: stacked syllables never pass the total block, which is
    // made for a region row.
    if (m_mergedCount[k] == 0) continue;
    const PixelRect& t = m_total[k];
    const int w = t.x1 - t.x0;
    const int h = t.y1 - t.y0;
    if (RecogBDebugLevel() >= 2) RecogBText(400, 150 + 50 * k, 14, "%d %d", w, h);
    if (!(15 < w && w < 25 && 27 < h && h < 42)) continue;
    const int c = t.y0 + h / 2;
    Rows level = m_levelImage[k].rows();
    int cut = -1;
    int fewest = 0;
    for (int y = c - 3; y <= c + 3; ++y) {
      if (y < 0 || y >= m_partH) continue;
      int n = 0;
      for (int x = std::max(t.x0, 0); x < std::min(t.x1, m_partW); ++x)
        if (level[y][x]) ++n;
      // On equal counts the higher row stays. With y0 = 10 and h = 30, rows 22 to 28 are compared;
      // a cut at 25 ends the upper part at 25 and starts the lower one at 27.
      if (cut < 0 || n < fewest) {
        cut = y;
        fewest = n;
      }
    }
    if (cut < 0) continue;
    PixelRect a = t;
    PixelRect b = t;
    a.y1 = cut;
    b.y0 = cut + 2;
    first[k] = a;
    second[k] = b;
    flags_a[k] = flags_b[k] = 1;
    saved_first[saved] = a;
    saved_second[saved] = b;
    ++saved;
  }
  if (saved > 0) {
    m_chosenFirst = saved_first[saved / 2];
    m_chosenSecond = saved_second[saved / 2];
  }
  return saved;
}

// Works in two passes over the levels: the first separates the name on the left and its two
// syllables, the second looks for digits to the right of the name. The first must finish for all
// levels, because a level without its own name borrows m_chosenName.
int CRegionNumberReader::FindRegionDigitBoxes(int layout, PixelRect* first_digit, PixelRect* second_digit,
                                              int* digit_flags, const uint8_t* codes, PixelRect* names,
                                              PixelRect* first_syllables, PixelRect* second_syllables,
                                              int* name_flags, int* syllable_flags) {
  const double w_model = m_modelW;
  PixelRect saved_name[kLevels];
  PixelRect saved_s1[kLevels];
  PixelRect saved_s2[kLevels];
  int saved = 0;
  for (int k = 0; k < kLevels; ++k) {
    name_flags[k] = syllable_flags[k] = 0;
    if (!m_totalFlag[k] || codes[k] == kUnread) continue;
    const PixelRect& t = m_total[k];
    const PixelRect* merged = m_merged[k];
    const int n = m_mergedCount[k];
    PixelRect name = t;
    const int target = t.x0 + static_cast<int>(0.26 * w_model);
    int end_box = -1;
    // Picks the box reaching furthest right without ending more than 4 pixels past the expected
    // end of the name. With model width 100 and t.x0 = 10 the limit is 40.
    for (int i = 0; i < n; ++i)
      if (merged[i].x1 <= target + 4 && (end_box < 0 || merged[i].x1 > merged[end_box].x1)) end_box = i;
    if (end_box < 0) continue;
    name.x1 = merged[end_box].x1;
    // The name must leave 0.07 of the model width for what follows and be at least 0.15 wide
    // itself: with model width 100 and a total from 10 to 60, a name ending at 38 passes both.
    if (name.x1 > t.x1 - 0.07 * w_model || name.x1 - name.x0 < 0.15 * w_model) continue;
    name_flags[k] = syllable_flags[k] = 1;
    int top = 100;
    int bottom = 0;
    for (int i = 0; i <= end_box; ++i) {
      top = std::min(top, merged[i].y0);
      bottom = std::max(bottom, merged[i].y1);
    }
    name.y0 = top;
    name.y1 = bottom;
    names[k] = name;
    const int mid = name.x0 + (name.x1 - name.x0) / 2 + 2;
    int found = 0;
    while (found < n && merged[found].x1 < mid) ++found;
    // One of the syllables would have no boxes. The name itself stays valid; only the syllable
    // flag is withdrawn.
    if (found == 0 || found >= n) {
      syllable_flags[k] = 0;
      continue;
    }
    PixelRect s1 = name;
    s1.x1 = merged[found - 1].x1;
    if (s1.x1 - s1.x0 < m_partW / 10) {
      syllable_flags[k] = 0;
      continue;
    }
    PixelRect s2 = name;
    s2.x0 = merged[found].x0;
    int s_top = 100;
    int s_bottom = 0;
    for (int i = 0; i < found; ++i) {
      s_top = std::min(s_top, merged[i].y0);
      s_bottom = std::max(s_bottom, merged[i].y1);
    }
    s1.y0 = s_top;
    s1.y1 = s_bottom;
    first_syllables[k] = s1;
    second_syllables[k] = s2;
    saved_name[saved] = name;
    saved_s1[saved] = s1;
    saved_s2[saved] = s2;
    ++saved;
  }
  // Only levels with a complete syllable split are saved, so a name flag alone provides no name to
  // borrow.
  m_hasChosenName = saved > 0;
  if (saved > 0) {
    m_chosenName = saved_name[saved / 2];
    m_chosenSyllable1 = saved_s1[saved / 2];
    m_chosenSyllable2 = saved_s2[saved / 2];
  }

  int any = 0;
  PixelRect saved_first[kLevels];
  PixelRect saved_second[kLevels];
  int digits_saved = 0;
  for (int k = 0; k < kLevels; ++k) {
    digit_flags[k] = 0;
    m_numberCount[k] = 0;
    if (codes[k] == kUnread || !m_totalFlag[k]) continue;
    if (!name_flags[k] && !m_hasChosenName) continue;
    const PixelRect& t = m_total[k];
    const int from = (name_flags[k] ? names[k].x1 : m_chosenName.x1) - 2;
    PixelRect bound{from, t.y0 - 2, t.x1 + 2, t.y1 + 2};
    ClampRectToImage(bound, m_partW, m_partH);
    RectConstraint block = m_regionBlock;
    block.bound = bound;
    PixelRect merged[kMaxBoxes];
    int n = m_mergedCount[k];
    MergeOverlappingRects(&n, m_merged[k], merged);
    m_numberCount[k] = FilterInto(*m_list, block, n, merged, m_number[k]);
    SortRectsByLeft(m_numberCount[k], m_number[k]);
    if (m_numberCount[k] > 0) any = 1;
    if (layout == 1 && m_numberCount[k] == 1) {
      PixelRect b = m_number[k][0];
      if (b.x1 >= t.x1 + 3) {
        b.x1 = t.x1;
        b.x0 = t.x1 - m_cw;
      }
      first_digit[k] = b;
      digit_flags[k] = 1;
      saved_first[digits_saved] = b;
      // With one digit the same box fills both lists, which leaves m_chosenSecond equal to
      // m_chosenFirst instead of stale.
      saved_second[digits_saved] = b;
      ++digits_saved;
    } else if (layout == 2 && m_numberCount[k] == 2) {
      first_digit[k] = m_number[k][0];
      second_digit[k] = m_number[k][1];
      digit_flags[k] = 1;
      saved_first[digits_saved] = first_digit[k];
      saved_second[digits_saved] = second_digit[k];
      ++digits_saved;
    }
  }
  if (digits_saved > 0) {
    const int chosen = std::max(digits_saved / 2 - 1, 0);
    m_chosenFirst = saved_first[chosen];
    m_chosenSecond = saved_second[chosen];
  }
  return any;
}

}  // namespace plate
