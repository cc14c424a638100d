/*
 * Sifts boxes by size and position and widens thin survivors about their centre. Both classes are
 * used in the same order: load boxes and limits, filter, then read or draw what was kept; loading
 * new boxes empties the results. CCharRectFilter works on the caller's array and alters it, while
 * CRectList filters its own copy and leaves that unchanged. Sizes are tested before widening, so a
 * box is judged by the width it came with.
 */
#include "plate/rect_lists.h"

#include <algorithm>
#include <cstdio>

#include "plate/plate_debug.h"
#include "platform/trace.h"
#include "services/report_rate.h"

namespace plate {

namespace {

bool PointIn(int x, int y, const PixelRect& r) { return r.x0 <= x && x < r.x1 && r.y0 <= y && y < r.y1; }

// Widens a box to width target, centred: x1 := trunc((target - w) 0.5 + x1),
// x0 := trunc(x0 - (target - w) 0.5).
void WidenTo(PixelRect& box, int target) {
  // An odd difference still gives the full width when both edges stay positive: 10..15 widened to
  // 20 has grow 7.5 and becomes 2..22. Nothing is clamped, so x0 can turn negative.
  const double grow = (target - (box.x1 - box.x0)) * 0.5;
  box.x1 = static_cast<int32_t>(grow + box.x1);
  box.x0 = static_cast<int32_t>(box.x0 - grow);
}

}  // namespace

void CCharRectFilter::Setup(int count, PixelRect* boxes, int image_w, int image_h, const Constraint& values) {
  m_count = std::clamp(count, 0, kMaxBoxes);
  // The array is only borrowed and must stay valid until Filter has run.
  m_boxes = boxes;
  m_imageW = image_w;
  m_imageH = image_h;
  m_values = values;
  const int w = values.block[0];
  const int wmax = values.block[1];
  const int wmin = values.block[2];
  // The normal tolerances are moved to 0.43 W: W = 50, Wmax = 60 and Wmin = 44 give 15.5 and 31.5,
  // cut to 15 and 31.
  m_narrowLow = static_cast<int>(0.43 * w - (w - wmin));
  m_narrowHigh = static_cast<int>((wmax - w) + 0.43 * w);
  m_keptCount = 0;
}

void CCharRectFilter::SetupWithBoxes(int count, PixelRect* boxes, int image_w, int image_h, const Constraint& values,
                                     const PixelRect& upper, const PixelRect& lower) {
  Setup(count, boxes, image_w, image_h, values);
  // Setup copies values whole, so the two boxes have to be replaced after it.
  m_values.upper = upper;
  m_values.lower = lower;
}

bool CCharRectFilter::WidthOk(int w) const {
  return (m_values.block[2] <= w && w <= m_values.block[1]) || (m_narrowLow <= w && w <= m_narrowHigh);
}

bool CCharRectFilter::HeightOk(int h) const { return m_values.block[5] <= h && h <= m_values.block[4]; }

bool CCharRectFilter::CornersInBoxes(const PixelRect& box) const {
  return PointIn(box.x0, box.y0, m_values.upper) && PointIn(box.x1, box.y1, m_values.lower);
}

void CCharRectFilter::Widen(PixelRect& box, float scale) const {
  const int w = box.x1 - box.x0;
  // With W = 50 and scale 1 the limit is 10: a box 9 wide becomes 50 wide, one 10 wide stays.
  if (m_values.block[0] * scale * 0.2 > w) WidenTo(box, m_values.block[0]);
}

void CCharRectFilter::Filter(float scale) {
  m_keptCount = 0;
  for (int i = 0; i < m_count; ++i) {
    PixelRect& box = m_boxes[i];
    // Both size results are taken before Widen changes the box, the corner test after it. Rejected
    // boxes are widened too, so a second Filter on the same array sees the new widths.
    const bool width_ok = WidthOk(box.x1 - box.x0);
    const bool height_ok = HeightOk(box.y1 - box.y0);
    Widen(box, scale);
    if (width_ok && height_ok && CornersInBoxes(box)) m_kept[m_keptCount++] = box;
  }
  for (int i = 0; i < m_keptCount; ++i) {
    Widen(m_kept[i], scale);
    m_keptWidened[i] = m_kept[i];
  }
}

void CCharRectFilter::DrawRects(int x, int y, float scale) const {
  for (int i = 0; i < m_keptCount; ++i) {
    const PixelRect& b = m_keptWidened[i];
    // Boxes are drawn from one common corner, by size only, to compare them with the two limit
    // sizes.
    DisplayRectScaled(x, y, 0, 0, b.x1 - b.x0, b.y1 - b.y0, 3, scale);
  }
  DisplayRectScaled(x, y, 0, 0, m_values.block[2], m_values.block[5], 14, scale);
  DisplayRectScaled(x, y, 0, 0, m_values.block[1], m_values.block[4], 14, scale);
}

void CCharRectFilter::DrawCornerBoxes(int x, int y, float scale) const {
  for (const PixelRect* b : {&m_values.upper, &m_values.lower}) DisplayRectScaled(x, y, b->x0, b->y0, b->x1, b->y1, 1, scale);
}

void CRectList::SetRects(int count, const PixelRect* boxes) {
  m_inputCount = std::clamp(count, 0, kMaxBoxes);
  if (count > kMaxBoxes) {
    static CReportRate reports(60000);
    uint32_t times = 0;
    if (reports.Due(&times))
      platform::DebugTraceF("[Plate] rect list full: %d of %d boxes kept (%u lists full since the last line)", kMaxBoxes,
                            count, times);
  }
  std::copy(boxes, boxes + m_inputCount, m_input);
  m_outputCount = 0;
}

void CRectList::SetSingleRect(const PixelRect& box) { SetRects(1, &box); }

void CRectList::SetBoundRect(const PixelRect& box) { m_constraint.bound = box; }

bool CRectList::InBound(const PixelRect& box) const {
  // The bound's far edges are exclusive: with a bound of 0..100 a box ending at 99 passes and one
  // ending at 100 fails.
  return PointIn(box.x0, box.y0, m_constraint.bound) && PointIn(box.x1, box.y1, m_constraint.bound);
}

bool CRectList::SizeOk(const PixelRect& box) const {
  const int w = box.x1 - box.x0;
  const int h = box.y1 - box.y0;
  if (w == 0) return false;
  const float ratio = static_cast<float>(h) / static_cast<float>(w);
  // Only the upper ratio limit is exclusive: a box 10 wide and 20 high passes a start_ratio of 2
  // but fails an end_ratio of 2.
  return m_constraint.start_ratio <= ratio && ratio < m_constraint.end_ratio && m_constraint.start_height <= h &&
         h <= m_constraint.end_height && m_constraint.start_width <= w && w <= m_constraint.end_width;
}

void CRectList::FilterRects() {
  m_outputCount = 0;
  for (int i = 0; i < m_inputCount; ++i)
    if (InBound(m_input[i]) && SizeOk(m_input[i])) m_kept[m_outputCount++] = m_input[i];
  for (int i = 0; i < m_outputCount; ++i) {
    PixelRect box = m_kept[i];
    // The bound is not tested again, so a widened box may reach past it.
    if (box.x1 - box.x0 < m_constraint.standard_width) WidenTo(box, m_constraint.standard_width);
    m_output[i] = box;
  }
}

void CRectList::DrawRectScores(int x, int y, const char* name, float scale) const {
  for (int i = 0; i < m_outputCount; ++i) {
    const PixelRect& b = m_output[i];
    DisplayRectScaled(x, y, 0, 0, b.x1 - b.x0, b.y1 - b.y0, 3, scale);
  }
  const RectConstraint& c = m_constraint;
  DisplayRectScaled(x, y, 0, 0, c.start_width, c.start_height, 14, scale);
  DisplayRectScaled(x, y, 0, 0, c.end_width, c.end_height, 14, scale);
  DisplayColorText(x, y - 18, 3, name ? name : "", 0);
  // The bound box goes to the right of the largest allowed size: end_width 60 at scale 0.5 puts it
  // at x + 40.
  const int bx = x + static_cast<int>(c.end_width * scale) + 10;
  DisplayRectScaled(bx, y, c.bound.x0, c.bound.y0, c.bound.x1, c.bound.y1, 8, scale);
  char ratios[32];
  std::snprintf(ratios, sizeof(ratios), "%3.1f %3.1f", static_cast<double>(c.start_ratio),
                static_cast<double>(c.end_ratio));
  DisplayColorText(bx + static_cast<int>(c.bound.x1 * scale) + 4, y, 3, ratios, 0);
}

// This replaces the bound box too, so a SetBoundRect meant to last has to come after it.
void CopyConstraintBlock(CRectList* list, const RectConstraint& values) { list->m_constraint = values; }

}  // namespace plate
