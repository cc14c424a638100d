// Drawing one plate character into a box: the character's ink is stretched to the box,
// then slanted and turned about the box centre, and its strokes thickened or thinned.
#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

namespace plategen {

struct GlyphStyle {
  int face = 0;
  double stroke = 0.0;    // pixels added to (positive) or taken from (negative) each side of a stroke
  double slant = 0.0;     // x shift per pixel of height, positive leans right
  double rotation = 0.0;  // degrees, clockwise on the image
  const QPainterPath* outline = nullptr;  // drawn instead of the face's outline of the character
};

// The character's outline in image coordinates; empty when the face lacks it.
QPainterPath PlacedOutline(char32_t ch, const QRectF& box, const GlyphStyle& style);

// Fills the outline with ink; a positive stroke widens it with an ink pen, a negative one
// eats into it with a ground pen. The painter should have antialiasing on.
void DrawGlyph(QPainter& painter, char32_t ch, const QRectF& box, const GlyphStyle& style, const QColor& ink,
               const QColor& ground);

}  // namespace plategen
