// Box lists that keep only the boxes whose size and position fit a constraint block:
// CCharRectFilter (character boxes of a plate, against a plate-number block) and
// CRectList (boxes of a region part or a stroke class, against a RectConstraint).
#pragma once

#include <cstdint>

#include "plate/plate_types.h"

namespace plate {

class CCharRectFilter {
 public:
  static constexpr int kMaxBoxes = 1000;

  // The sixteen values: the eight pixel values of a plate-number block (W, Wmax, Wmin,
  // H, Hmax, Hmin, width array, width bound), the upper box and the lower box.
  struct Constraint {
    int32_t block[8] = {};
    PixelRect upper;
    PixelRect lower;
  };
  static_assert(sizeof(Constraint) == 64);

  // Caps the count at 1000, keeps the caller's boxes (widened in place by Filter), the
  // values and the image size, computes the narrow-width range
  // low = trunc(0.43 W - (W - Wmin)), high = trunc((Wmax - W) + 0.43 W) and clears the kept count.
  void Setup(int count, PixelRect* boxes, int image_w, int image_h, const Constraint& values);
  // Setup, then the upper and lower boxes are replaced.
  void SetupWithBoxes(int count, PixelRect* boxes, int image_w, int image_h, const Constraint& values,
                      const PixelRect& upper, const PixelRect& lower);
  // Keeps the boxes whose width and height pass and whose top-left corner lies in the
  // upper box and bottom-right corner in the lower box. A box narrower than W x scale x 0.2
  // is first widened to W, centred (in the caller's list); every kept box gets the
  // widening rule once more and is copied into the second list.
  void Filter(float scale);
  // (Wmin <= w <= Wmax) or (narrow low <= w <= narrow high).
  bool WidthOk(int w) const;
  bool HeightOk(int h) const;
  bool CornersInBoxes(const PixelRect& box) const;
  // Debug drawings: the kept boxes (colour 3) with the smallest and largest allowed sizes
  // (colour 14); the upper and lower boxes (colour 1).
  void DrawRects(int x, int y, float scale) const;
  void DrawCornerBoxes(int x, int y, float scale) const;

  int kept_count() const { return m_keptCount; }
  const PixelRect& kept(int i) const { return m_kept[i]; }
  const PixelRect& widened(int i) const { return m_keptWidened[i]; }
  int narrow_low() const { return m_narrowLow; }
  int narrow_high() const { return m_narrowHigh; }

 private:
  void Widen(PixelRect& box, float scale) const;

  Constraint m_values;
  int m_count = 0;
  PixelRect* m_boxes = nullptr;
  int m_imageW = 0;
  int m_imageH = 0;
  int m_narrowLow = 0;
  int m_narrowHigh = 0;
  PixelRect m_kept[kMaxBoxes];
  int m_keptCount = 0;
  PixelRect m_keptWidened[kMaxBoxes];
};

class CRectList {
 public:
  static constexpr int kMaxBoxes = 200;

  CRectList() = default;
  explicit CRectList(const RectConstraint& constraint) : m_constraint(constraint) {}

  // Copies count boxes (at most 200) and clears the output count.
  void SetRects(int count, const PixelRect* boxes);
  void SetSingleRect(const PixelRect& box);
  void SetBoundRect(const PixelRect& box);
  // Keeps the boxes inside the bound box that pass SizeOk; every kept box narrower than
  // the standard width is widened to it, centred, into the output boxes.
  void FilterRects();
  // Both corners inside the bound box (x0 <= x < x1, y0 <= y < y1).
  bool InBound(const PixelRect& box) const;
  // start ratio <= h / w < end ratio, start height <= h <= end height, start width <= w
  // <= end width (a box of width 0 fails).
  bool SizeOk(const PixelRect& box) const;
  // Debug drawing of the output boxes with the allowed sizes, the name and the bound box.
  void DrawRectScores(int x, int y, const char* name, float scale) const;

  const RectConstraint& constraint() const { return m_constraint; }
  RectConstraint& constraint() { return m_constraint; }
  int input_count() const { return m_inputCount; }
  int output_count() const { return m_outputCount; }
  const PixelRect& output(int i) const { return m_output[i]; }
  const PixelRect& kept(int i) const { return m_kept[i]; }

 private:
  friend void CopyConstraintBlock(CRectList* list, const RectConstraint& values);

  int m_inputCount = 0;
  PixelRect m_input[kMaxBoxes];
  PixelRect m_kept[kMaxBoxes];
  RectConstraint m_constraint;
  int m_outputCount = 0;
  PixelRect m_output[kMaxBoxes];
};

// Copies the twelve values into the list.
void CopyConstraintBlock(CRectList* list, const RectConstraint& values);

}  // namespace plate
