// Small records shared by the plate finder and both recognisers.
#pragma once

#include <cstdint>

namespace plate {

// A rectangle of image pixels: left, top, right, bottom. Whether x1 and y1 lie inside
// depends on the routine that uses it (most treat them as one past the last pixel).
struct PixelRect {
  int32_t x0 = 0;
  int32_t y0 = 0;
  int32_t x1 = 0;
  int32_t y1 = 0;
};
static_assert(sizeof(PixelRect) == 16);

inline bool operator==(const PixelRect& a, const PixelRect& b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

// The twelve values of a rectangle-list constraint (and of a region-number block):
// the width a narrower accepted rectangle is widened to, one value no filter reads, the
// width and height ranges in pixels, the height/width ratio range and the bound
// rectangle (set again before each use).
struct RectConstraint {
  int32_t standard_width = 0;
  int32_t unused = 0;
  int32_t start_width = 0;
  int32_t end_width = 0;
  int32_t start_height = 0;
  int32_t end_height = 0;
  float start_ratio = 0.0f;
  float end_ratio = 0.0f;
  PixelRect bound;
};
static_assert(sizeof(RectConstraint) == 48);

}  // namespace plate
