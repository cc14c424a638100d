/*
 * Maps a character's outline onto a target box with one transform and paints it, changing stroke
 * thickness with a pen along its edge.
 */
#include "glyph_draw.h"

#include <QPen>
#include <QTransform>
#include <cmath>

#include "fonts.h"

namespace plategen {

QPainterPath PlacedOutline(char32_t ch, const QRectF& box, const GlyphStyle& style) {
  const FontLibrary& fonts = FontLibrary::Instance();
  const QPainterPath outline = style.outline ? *style.outline : fonts.Outline(style.face, ch);
  const QRectF ink = style.outline ? style.outline->boundingRect() : fonts.InkBounds(style.face, ch);
  if (outline.isEmpty() || ink.isEmpty() || box.isEmpty()) return {};
  // The calls apply to the outline in reverse: centre the ink, stretch, slant, turn, move to the
  // box. As y points down, the negated slant pushes the top rightwards.
  QTransform t;
  t.translate(box.center().x(), box.center().y());
  t.rotate(style.rotation);
  t.shear(-style.slant, 0.0);
  t.scale(box.width() / ink.width(), box.height() / ink.height());
  t.translate(-ink.center().x(), -ink.center().y());
  return t.map(outline);
}

void DrawGlyph(QPainter& painter, char32_t ch, const QRectF& box, const GlyphStyle& style, const QColor& ink,
               const QColor& ground) {
  const QPainterPath path = PlacedOutline(ch, box, style);
  if (path.isEmpty()) return;
  painter.save();
  painter.setTransform(QTransform());
  painter.fillPath(path, ink);
  if (std::abs(style.stroke) > 0.01) {
    // The pen straddles the outline, so half its width falls on each side: a stroke of 1.5 needs 3
    // pixels.
    QPen pen(style.stroke > 0 ? ink : ground, 2.0 * std::abs(style.stroke), Qt::SolidLine, Qt::RoundCap,
             Qt::RoundJoin);
    painter.strokePath(path, pen);
  }
  painter.restore();
}

}  // namespace plategen
