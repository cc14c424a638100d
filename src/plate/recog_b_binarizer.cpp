// Recogniser B's character binariser: eight levels of the syllable part, stroke boxes per
// level, their export for the layout models and the cutting of a syllable into parts.
#include <algorithm>
#include <cstring>

#include "plate/binary_maps.h"
#include "plate/code_tables.h"
#include "plate/plate_debug.h"
#include "plate/recog_b_readers.h"
#include "plate/rect_helpers.h"

namespace plate {

namespace {

// Adding 0.5 before truncation rounds halves up, so 2.5 gives 3. That holds for non-negative
// values, which is what fractions of a model size are.
int Round(double v) { return static_cast<int>(v + 0.5); }

// Arguments come in pairs of lower and upper limit: width, height, then ratio. Swapping two of
// them still compiles, so check the order when editing the constructor's calls.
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

// The test for zero has to come first: strchr also matches the terminating zero of the string, so
// a label of 0 would otherwise count as a whole label.
bool IsWholeLabel(uint8_t l) { return l && std::strchr("rdypxjAC", l) != nullptr; }

}  // namespace

// All size limits are fractions of the model's width and height, worked out once here and copied
// into the four filter lists. A different model size therefore needs a new object, while the part
// given to Binarize may change on each call.
CCharBinarizer::CCharBinarizer(int model_w, int model_h)
    : m_modelW(model_w),
      m_modelH(model_h),
      m_labeller(std::make_unique<CRegionLabel>(5)),
      // One spare column and row beyond the part: the dominant-component count reads its
      // boxes with inclusive bounds.
      m_glyph(kMaxW + 2, kMaxH + 2),
      m_background(kMaxW + 2, kMaxH + 2),
      m_spare(kMaxW + 2, kMaxH + 2),
      m_smoothWork(kMaxW + 2, kMaxH + 2),
      m_grayCopy(FieldRecord::kPlaneW, FieldRecord::kPlaneH),
      m_binaryCopy(FieldRecord::kPlaneW, FieldRecord::kPlaneH) {
  for (auto& img : m_labelImage) img = ByteMatrix(kMaxW + 2, kMaxH + 2);
  for (auto& img : m_levelImage) img = ByteMatrix(kMaxW + 2, kMaxH + 2);
  const double w = model_w;
  const double h = model_h;
  const int b0 = Round(0.1 * w);
  m_totalBlock = Block(b0, Round(0.11 * w), Round(0.23 * w), static_cast<int>(0.2 * h), Round(0.55 * h), 0.56f, 2.0f);
  // Lower limits are truncated and upper ones rounded. With model_w = 100, b0 is 10, the standard
  // width 2 and the width range 2 to 20. The ratio ranges of the three stroke lists meet end to
  // end: 0.01 to 0.699 for horizontal, 0.7 to 1.4 for rect, 1.4 to 9 for vertical.
  m_vertBlock = Block(Round(0.2 * b0), static_cast<int>(0.025 * w), Round(0.2 * w), static_cast<int>(0.07 * h),
                      Round(0.55 * h), 1.4f, 9.0f);
  m_horBlock = Block(Round(0.3 * b0), static_cast<int>(0.0275 * w), Round(0.2 * w), static_cast<int>(0.028 * h),
                     Round(0.27 * h), 0.01f, 0.699f);
  m_rectBlock = Block(Round(0.4 * b0), static_cast<int>(0.04 * w), Round(0.2 * w), static_cast<int>(0.05 * h),
                      (model_h + 1) / 2, 0.7f, 1.4f);
  CopyConstraintBlock(&m_totalList, m_totalBlock);
  CopyConstraintBlock(&m_vertList, m_vertBlock);
  CopyConstraintBlock(&m_horList, m_horBlock);
  CopyConstraintBlock(&m_rectList, m_rectBlock);
}

// Must run first for each part: it copies both inputs, derives a start and step, builds the eight
// binary levels and labels them. FindCharRects, ExportRects and CutSyllableParts then work on that
// stored state, in this order, and CropCharGlyph needs the box that CutSyllableParts leaves
// behind.
void CCharBinarizer::Binarize(int kind, int w, int h, Rows gray, Rows second, int flat) {
  // An oversized part is cut at the right and bottom and reported, not refused; a negative size
  // becomes 0. The stored sizes bound the later crops too.
  m_partW = std::clamp(w, 0, kMaxW);
  m_partH = std::clamp(h, 0, kMaxH);
  if (w > kMaxW || h > kMaxH) NoteRecogBListFull("syllable part (80 x 100)", 1);
  w = m_partW;
  h = m_partH;
  if (kind == 1 || kind == 3)
    VerticalMean3(w, h, gray, m_glyph.rows());
  else
    CopyImageRows(w, h, gray, m_glyph.rows());
  CopyImageRows(w, h, second, m_background.rows());
  // The bound depends on the part's size, so it is set again for each part, unlike the size limits
  // from the constructor.
  const PixelRect bound{2, 2, w - 1, h - 1};
  for (CRectList* list : {&m_totalList, &m_vertList, &m_horList, &m_rectList}) list->SetBoundRect(bound);

  double sum = 0.0;
  int count = 0;
  // A margin of three pixels is left out on each side, so a part under 7 pixels wide or high
  // contributes nothing. This must run while m_background still holds the second input, before it
  // goes to the smoother.
  for (int y = 3; y <= h - 4; ++y)
    for (int x = 3; x <= w - 4; ++x) {
      const int d = m_background.rows()[y][x] - m_glyph.rows()[y][x];
      // Only pixels darker than the background count. Differences of 12, 8 and -5 give a mean of
      // 10, not 5.
      if (d > 0) {
        sum += d;
        ++count;
      }
    }
  // With no darker pixel the contrast is 0, which selects the smallest start and step below.
  m_contrast = count ? sum / count : 0.0;
  const double d = m_contrast;
  if (!flat) {
    // Stronger contrast gives a larger start and wider step. A mean of 10 gives start 4 and step 5
    // for kinds 8 to 11, but start 4 and step 3 for the others, since the limits are exclusive.
    if (kind >= 8 && kind <= 11) {
      m_start = d < 7 ? 2 : d < 14 ? 4 : 6;
      m_step = d < 7 ? 3 : d < 14 ? 5 : 7;
    } else {
      m_start = d < 10 ? 1 : d < 14 ? 4 : 6;
      m_step = d < 10 ? 2 : d < 14 ? 3 : 4;
    }
    SmoothImageRepeated(w, h, m_glyph.rows(), kind >= 4 && kind <= 7 ? 6 : 7, m_background.rows(),
                        m_smoothWork.rows());
  } else {
    // Flat parts ignore the measured contrast: they take fewer smoothing passes and a fixed start
    // and step.
    SmoothImageRepeated(w, h, m_glyph.rows(), 4, m_background.rows(), m_smoothWork.rows());
    const int m = static_cast<int>(MeanImageValue(w, h, m_glyph.rows()));
    // Pulls the background a quarter of the way to the glyph image's mean: with mean 100, a value
    // of 140 becomes (100 + 420) / 4 = 130. A weighted average of two byte values stays in byte
    // range.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        m_background.rows()[y][x] = static_cast<uint8_t>((m + 3 * m_background.rows()[y][x]) / 4);
    m_start = 6;
    m_step = 6;
  }
  Rows levels[kLevels];
  for (int k = 0; k < kLevels; ++k) levels[k] = m_levelImage[k].rows();
  MakeStepBinaryImagesInt(w, h, m_glyph.rows(), m_background.rows(), kLevels, m_start, m_step, levels);
  const int debug = RecogBDebugLevel();
  if (debug >= 2) {
    if (flat)
      RecogBText(m_debugX, m_debugY - 20, 14, "Flat Bin");
    else
      RecogBText(m_debugX, m_debugY - 20, 14, "Avr Diff = %5.1f, Step = %d", d, m_step);
  }
  // Labelling reads the level images, so it has to follow their creation.
  LabelLevels();
  if (debug >= 3) {
    DisplayGrayRows(m_debugX, m_debugY, m_glyph.rows(), w, h, 1.0f);
    for (int k = 0; k < kLevels; ++k) {
      DisplayGrayRows(m_debugX + 100 * (k + 1), m_debugY, levels[k], w, h, 1.0f);
      RecogBText(m_debugX + 100 * (k + 1), m_debugY - 15, 14, "%1d", k);
      for (int i = 0; i < m_regionCount[k]; ++i) {
        const PixelRect& b = m_regions[k][i];
        DisplayRect(m_debugX + 100 * (k + 1) + b.x0, m_debugY + b.y0, m_debugX + 100 * (k + 1) + b.x1,
                    m_debugY + b.y1, 7);
      }
    }
  }
  if (debug >= 5) PlateRecogStageHook();
}

void CCharBinarizer::LabelLevels() {
  for (int k = 0; k < kLevels; ++k) {
    // The labeller works on a copy, so the binary level stays available for crops while
    // CutSyllableParts can still read the label image of the same level.
    CopyImageRows(m_partW, m_partH, m_levelImage[k].rows(), m_labelImage[k].rows());
    m_labeller->SetImage(m_labelImage[k].rows(), m_partW, m_partH, 255);
    m_labeller->LabelRegions();
    const int n = m_labeller->kept_count();
    // Regions beyond kMaxBoxes are dropped in the labeller's order and reported; the later stages
    // see only the stored ones.
    m_regionCount[k] = std::min(n, kMaxBoxes);
    if (n > m_regionCount[k]) NoteRecogBListFull("binariser region boxes", n - m_regionCount[k]);
    for (int i = 0; i < m_regionCount[k]; ++i) m_regions[k][i] = m_labeller->kept(i).box;
  }
}

// One list serves all levels in turn, so its results are copied to the caller's array before the
// next level replaces them. The array must hold kMaxBoxes entries.
int CCharBinarizer::FilterInto(CRectList& list, int count, const PixelRect* boxes, PixelRect* out) {
  list.SetRects(count, boxes);
  list.FilterRects();
  const int n = std::min(list.output_count(), kMaxBoxes);
  for (int i = 0; i < n; ++i) out[i] = list.output(i);
  return n;
}

// Offers every region box of a level to the three stroke lists, then joins the accepted boxes into
// one total box and filters that as well. Needs the regions from LabelLevels.
void CCharBinarizer::FindCharRects() {
  for (int k = 0; k < kLevels; ++k) {
    m_vertCount[k] = FilterInto(m_vertList, m_regionCount[k], m_regions[k], m_vert[k]);
    m_horCount[k] = FilterInto(m_horList, m_regionCount[k], m_regions[k], m_hor[k]);
    m_rectCount[k] = FilterInto(m_rectList, m_regionCount[k], m_regions[k], m_rect[k]);
    m_strokes[k] = m_vertCount[k] + m_horCount[k] + m_rectCount[k];
    m_totalFlag[k] = 0;
    // Without strokes there is nothing to join, so the total box is zeroed and its flag stays 0
    // instead of keeping values from the previous part.
    if (m_strokes[k] == 0) {
      m_total[k] = PixelRect{};
      continue;
    }
    PixelRect t{60, 60, 0, 0};
    auto take = [&](const PixelRect* boxes, int n) {
      for (int i = 0; i < n; ++i) {
        t.x0 = std::min(t.x0, boxes[i].x0);
        t.y0 = std::min(t.y0, boxes[i].y0);
        t.x1 = std::max(t.x1, boxes[i].x1);
        t.y1 = std::max(t.y1, boxes[i].y1);
      }
    };
    take(m_vert[k], m_vertCount[k]);
    take(m_hor[k], m_horCount[k]);
    take(m_rect[k], m_rectCount[k]);
    m_total[k] = t;
    m_totalList.SetSingleRect(t);
    m_totalList.FilterRects();
    // The list was given a single box, so its output count serves as the flag that the total box
    // passed.
    m_totalFlag[k] = m_totalList.output_count();
  }
  if (RecogBDebugLevel() >= 3) {
    for (int k = 0; k < kLevels; ++k) {
      const int x = m_debugX + 100 * (k + 1);
      const int y = m_debugY + 120;
      auto draw = [&](const PixelRect* boxes, int n, int colour) {
        for (int i = 0; i < n; ++i) DisplayRect(x + boxes[i].x0, y + boxes[i].y0, x + boxes[i].x1, y + boxes[i].y1, colour);
      };
      draw(m_vert[k], m_vertCount[k], 10);
      draw(m_hor[k], m_horCount[k], 13);
      draw(m_rect[k], m_rectCount[k], 11);
      if (m_totalFlag[k]) draw(&m_total[k], 1, 14);
    }
    m_vertList.DrawRectScores(m_debugX, m_debugY + 250, "Vert", 1.0f);
    m_horList.DrawRectScores(m_debugX + 200, m_debugY + 250, "Hor", 1.0f);
    m_rectList.DrawRectScores(m_debugX + 400, m_debugY + 250, "Rect", 1.0f);
    m_totalList.DrawRectScores(m_debugX + 600, m_debugY + 250, "Total", 1.0f);
  }
}

// Writes stroke boxes relative to the total box and also builds m_merged, which CutSyllableParts
// depends on; skipping the export would leave that list stale. The caller supplies kLevels counts
// and 4 * kExportBoxes * kLevels bytes.
void CCharBinarizer::ExportRects(int* counts, uint8_t* bytes) {
  const int unit_w = static_cast<int>(0.15 * m_modelW);
  const int unit_h = static_cast<int>(0.3 * m_modelH);
  for (int k = 0; k < kLevels; ++k) {
    counts[k] = m_totalFlag[k] ? m_strokes[k] : 0;
    if (m_totalFlag[k]) {
      int written = 0;
      // Each level has a fixed slot of 4 * kExportBoxes bytes. Unused bytes are not cleared, so
      // readers must go by counts[k].
      uint8_t* out = bytes + 4 * kExportBoxes * k;
      auto put = [&](const PixelRect* boxes, int n) {
        for (int i = 0; i < n && written < kExportBoxes; ++i) {
          PixelRect s;
          ScaleRectBetweenImages(&s, 50.0f, unit_w, unit_h, m_total[k].x0, m_total[k].y0, boxes[i]);
          out[4 * written + 0] = static_cast<uint8_t>(std::clamp(s.x0, 0, 255));
          out[4 * written + 1] = static_cast<uint8_t>(std::clamp(s.y0, 0, 255));
          out[4 * written + 2] = static_cast<uint8_t>(std::clamp(s.x1, 0, 255));
          out[4 * written + 3] = static_cast<uint8_t>(std::clamp(s.y1, 0, 255));
          ++written;
        }
      };
      put(m_vert[k], m_vertCount[k]);
      put(m_hor[k], m_horCount[k]);
      put(m_rect[k], m_rectCount[k]);
      // The count is cut to what was written, so a reader never runs into the next level's slot.
      if (counts[k] > kExportBoxes) {
        NoteRecogBListFull("binariser export", counts[k] - kExportBoxes);
        counts[k] = kExportBoxes;
      }
    }
    int n = 0;
    // The pairs hold pointers to the box arrays, not copies. Merging runs even for levels whose
    // total box failed, and its order (vertical, horizontal, rect) decides which boxes come first
    // for labels 'h' and 'v'.
    for (const auto& [boxes, count] : {std::pair{m_vert[k], m_vertCount[k]}, std::pair{m_hor[k], m_horCount[k]},
                                       std::pair{m_rect[k], m_rectCount[k]}})
      for (int i = 0; i < count; ++i) {
        if (n >= kMaxBoxes) {
          NoteRecogBListFull("binariser merged boxes", 1);
          break;
        }
        m_merged[k][n++] = boxes[i];
      }
    m_mergedCount[k] = n;
  }
}

// Tells whether the part looks like a lone horizontal bar, using the stroke counts from
// FindCharRects at the five levels 3 to 7.
int MeasureBarRatio(const CCharBinarizer& b) {
  int bars = 0;
  for (int k = 3; k <= 7; ++k)
    if (b.m_horCount[k] == 1 && b.m_rectCount[k] == 0 && b.m_vertCount[k] == 0) ++bars;
  const double ratio = bars / 5.0;
  if (RecogBDebugLevel() >= 2) RecogBText(b.m_debugX, b.m_debugY - 40, 14, "Bar(0.6) = %4.1f", ratio);
  // The comparison is strict: three levels give exactly 0.6 and return 0, so at least four of the
  // five must agree.
  return ratio > 0.6 ? 1 : 0;
}

// Works only after CutSyllableParts has set a whole box for this level; otherwise it returns 0. An
// inverted or outlying box also returns 1 but leaves the record untouched, so 1 alone does not
// mean that it was filled.
int CCharBinarizer::CropCharGlyph(int level, FieldRecord* record) {
  if (level < 0 || level >= kLevels || !m_wholeFlag[level]) return 0;
  const PixelRect box = m_wholeBox[level];
  if (!IsRectInsideImage(box, m_partW, m_partH) || box.x1 < box.x0 || box.y1 < box.y0) return 1;
  record->part = 0;
  record->ref[0] = 0;
  record->ref[1] = 0;
  // The right and bottom edges are exclusive here: x from 10 to 30 gives 20 columns, 10 to 29,
  // matching CopyBox.
  record->width = box.x1 - box.x0;
  record->height = box.y1 - box.y0;
  m_cropW = record->width;
  m_cropH = record->height;
  CopyBox(box, m_glyph.rows(), record->gray);
  // Gray and binary crops are also kept in members, with m_cropW and m_cropH as their size,
  // independent of the caller's record.
  CopyBox(box, m_glyph.rows(), m_grayCopy.rows());
  CopyBox(box, m_levelImage[level].rows(), record->second);
  CopyBox(box, m_levelImage[level].rows(), m_binaryCopy.rows());
  return 1;
}

// Copies the half-open box to the top left corner of dst. Nothing is checked against the image
// sizes, so callers clamp the box first.
void CCharBinarizer::CopyBox(const PixelRect& box, Rows src, Rows dst) const {
  const int w = box.x1 - box.x0;
  if (w <= 0) return;
  for (int y = box.y0; y < box.y1; ++y) std::memcpy(dst[y - box.y0], src[y] + box.x0, static_cast<size_t>(w));
}

// Adds two pixels on each side and clamps to the part, so x from 10 to 30 becomes 8 to 32. The
// minimum of 1 keeps the clamp from being given an empty image.
PixelRect CCharBinarizer::GrownBox(const PixelRect& box) const {
  PixelRect g{box.x0 - 2, box.y0 - 2, box.x1 + 2, box.y1 + 2};
  ClampRectToImage(g, std::max(m_partW, 1), std::max(m_partH, 1));
  return g;
}

// Cuts one level into consonant and vowel images as the label directs. Sizes are zeroed first, so
// an unknown label or too few boxes shows up as zero sizes. The label is also an output: 'w' may
// be rewritten to 'r'.
void CCharBinarizer::CutSyllableParts(int level, uint8_t* label, int* cons_w, int* cons_h, Rows cons_binary,
                                      Rows cons_gray, int* vowel_w, int* vowel_h, Rows vowel) {
  *cons_w = *cons_h = *vowel_w = *vowel_h = 0;
  if (level < 0 || level >= kLevels) return;
  // Clears the flag so that CropCharGlyph cannot pick up a box from an earlier cut.
  m_wholeFlag[level] = 0;
  const uint8_t l = *label;
  PixelRect* merged = m_merged[level];
  // A reference, so the decrement in case 'w' changes the stored count until ExportRects rebuilds
  // the list.
  int& n = m_mergedCount[level];
  auto consonant = [&](const PixelRect& box) {
    const PixelRect g = GrownBox(box);
    CopyBox(g, m_glyph.rows(), cons_gray);
    CopyBox(g, m_levelImage[level].rows(), cons_binary);
    *cons_w = std::max(0, g.x1 - g.x0);
    *cons_h = std::max(0, g.y1 - g.y0);
    return g;
  };
  // Uses the total box as the glyph and records the grown box for CropCharGlyph.
  auto whole = [&]() {
    const PixelRect g = consonant(m_total[level]);
    m_wholeBox[level] = g;
    m_wholeFlag[level] = 1;
  };
  // Reads the label image, not the binary level, because the count has to tell connected regions
  // apart.
  auto dominant_vowel = [&](PixelRect box) {
    // Counted with inclusive bounds: keep the last column and row inside the part.
    box.x0 = std::clamp(box.x0, 0, m_partW - 1);
    box.x1 = std::clamp(box.x1, 0, m_partW - 1);
    box.y0 = std::clamp(box.y0, 0, m_partH - 1);
    box.y1 = std::clamp(box.y1, 0, m_partH - 1);
    if (m_partW <= 0 || m_partH <= 0 || box.x1 < box.x0 || box.y1 < box.y0) return;
    ComputeRectHistogram(box, m_labelImage[level].rows(), vowel);
    *vowel_w = box.x1 - box.x0;
    *vowel_h = box.y1 - box.y0;
  };
  if (IsWholeLabel(l)) {
    whole();
    return;
  }
  // Sorting happens on a copy, because 'h' and 'v' rely on the stroke order of the merged list.
  PixelRect sorted[kMaxBoxes];
  std::copy(merged, merged + n, sorted);
  switch (l) {
    case 'a':
    case 'b':
    case 'z': {
      // Only 'a' also cuts a vowel, so it needs two boxes where the others need one.
      if (n < (l == 'a' ? 2 : 1)) return;
      SortRectsByTop(n, sorted);
      consonant(sorted[0]);
      if (l != 'a') return;
      // The vowel is the union of the two boxes that start lowest. With four boxes these are
      // sorted[2] and sorted[3], the consonant is sorted[0], and sorted[1] goes unused.
      PixelRect v = sorted[n - 2];
      UnionRect(v, sorted[n - 1]);
      // The limit is the full width, not width - 1, because CopyBox excludes the right and bottom
      // edges.
      v.x0 = std::clamp(v.x0, 0, m_partW);
      v.x1 = std::clamp(v.x1, v.x0, m_partW);
      v.y0 = std::clamp(v.y0, 0, m_partH);
      v.y1 = std::clamp(v.y1, v.y0, m_partH);
      CopyBox(v, m_levelImage[level].rows(), vowel);
      *vowel_w = v.x1 - v.x0;
      *vowel_h = v.y1 - v.y0;
      return;
    }
    case 'h':
    case 'v': {
      if (n < 2) return;
      PixelRect c = merged[0];
      PixelRect v = merged[1];
      if (l == 'h') {
        // For 'h' the lower box is the vowel. The swap comes before the widening, so that the
        // lower box is the one stretched to the total width.
        if (v.y0 < c.y0) std::swap(c, v);
        v.x0 = m_total[level].x0;
        v.x1 = m_total[level].x1;
      } else if (v.x0 < c.x0) {
        std::swap(c, v);
      }
      dominant_vowel(v);
      consonant(c);
      return;
    }
    case 'w': {
      if (n < 2) return;
      SortRectsByTop(n, sorted);
      PixelRect p = sorted[n - 2];
      PixelRect q = sorted[n - 1];
      if (q.x0 < p.x0) std::swap(p, q);
      // Horizontal overlap decides the case. With p from 10 to 30, a q starting at 25 means
      // stacked boxes: the lowest becomes the vowel and all others the consonant. A q starting at
      // 32 means side by side.
      if (q.x0 < p.x1) {
        PixelRect upper = sorted[0];
        for (int i = 1; i < n - 1; ++i) UnionRect(upper, sorted[i]);
        consonant(upper);
        dominant_vowel(sorted[n - 1]);
        return;
      }
      UnionRect(p, q);
      merged[n - 2] = p;
      --n;
      // Boxes side by side are taken as one glyph. The new label 'r' is itself a whole label, so a
      // later call with it takes the same path.
      whole();
      *label = 'r';
      return;
    }
    default:
      return;
  }
}

}  // namespace plate
