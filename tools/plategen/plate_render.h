// Drawing a plate: ground, border, the characters of its layout and the kind's marks, as
// an 8-bit grey image.
#pragma once

#include <QImage>
#include <QRectF>
#include <vector>

#include "fonts.h"
#include "glyph_draw.h"
#include "plate_kinds.h"
#include "rng.h"

namespace plategen {

struct PlateStyle {
  int digit_face = 0;
  int hangul_face = 0;
  double stroke_mm = 0.0;  // added to (or, negative, taken from) each side of a stroke
  // When above 0: the stroke width wanted, a fraction of the character's height; each
  // face is thickened or thinned toward it (thinned by at most a fifth of its own
  // strokes, so thin strokes stay), and stroke_mm is not used.
  double weight = 0.0;
  double slant = 0.0;
  int ground_level = 225;
  int ink_level = 30;
  bool border = true;
};

// The nominal style of the plate's ground (first bold face, no distortion).
PlateStyle NominalPlateStyle(const PlateDescription& plate);
// A style with random faces of the set (half of them plate-style stroke faces), stroke
// weight, slant and grey levels fitting the ground.
PlateStyle RandomPlateStyle(const PlateDescription& plate, Rng& rng, FaceSet faces = FaceSet::Training);
// What a face's strokes gain on each side, in pixels, for a character ink_height pixels
// high to reach `weight` (stroke width / height): thinning stops at a fifth of the face's
// own stroke width.
double StrokeGainForWeight(int face, double weight, double ink_height);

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
