// Drawing a plate: ground, border, the characters of its layout and the kind's marks, as
// an 8-bit grey image.
#pragma once

#include <QImage>
#include <QRectF>
#include <vector>

#include "glyph_draw.h"
#include "plate_kinds.h"
#include "rng.h"

namespace plategen {

struct PlateStyle {
  int digit_face = 0;
  int hangul_face = 0;
  double stroke_mm = 0.0;  // added to (or, negative, taken from) each side of a stroke
  double slant = 0.0;
  int ground_level = 225;
  int ink_level = 30;
  bool border = true;
};

// The nominal style of the plate's ground (first bold face, no distortion).
PlateStyle NominalPlateStyle(const PlateDescription& plate);
// A style with random faces, stroke width, slant and grey levels fitting the ground.
PlateStyle RandomPlateStyle(const PlateDescription& plate, Rng& rng);

struct RenderedPlate {
  QImage image;                    // Format_Grayscale8
  std::vector<QRectF> char_boxes;  // the characters' ink boxes in pixels, in the order of plate.chars
};

// The box a character's ink fills inside its cell: the full cell height; digits keep
// their width relative to '0' (a narrow 1 stays narrow), Hangul keeps its proportions
// and is squeezed when wider than the cell.
QRectF InkBoxInCell(char32_t ch, Role role, int face, const QRectF& cell);

// The plate drawn width_px wide (the height follows the plate's proportions).
RenderedPlate RenderPlate(const PlateDescription& plate, const PlateStyle& style, int width_px);

}  // namespace plategen
