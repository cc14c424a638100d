/*
 * Turns a plate description into a grey image and the pixel boxes of its characters. The caller
 * picks a style first, nominal or random, and RenderPlate then scales the millimetre layout to the
 * wanted width and paints from back to front: ground, border, bolt heads, hologram strip,
 * characters. A character's ink box follows from its cell and the proportions of its face, its
 * stroke gain from the style. Face numbers in a style are indexes into the shared FontLibrary.
 * Chance enters only through the random style; the drawing itself takes no Rng.
 */
#include "plate_render.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <cmath>

#include "fonts.h"

namespace plategen {

namespace {

// Without rng both levels are the middle of their range, rounded down: 221 and 31 on white, 172
// and 32 on yellow, 82 and 225 on green. With rng the ground is drawn before the ink; swapping the
// two would change what a given seed produces.
void LevelsOf(Ground ground, Rng* rng, int* ground_level, int* ink_level) {
  auto pick = [&](int lo, int hi) { return rng ? rng->Between(lo, hi) : (lo + hi) / 2; };
  switch (ground) {
    case Ground::White:
      *ground_level = pick(200, 242);
      *ink_level = pick(12, 50);
      break;
    case Ground::Yellow:
      *ground_level = pick(150, 195);
      *ink_level = pick(15, 50);
      break;
    case Ground::Green:
      *ground_level = pick(65, 100);
      *ink_level = pick(205, 245);
      break;
  }
}

// The list must not be empty, as the index is drawn below its size; RandomPlateStyle sees to that
// before each call.
int PickFace(Rng& rng, const std::vector<int>& faces) { return faces[static_cast<size_t>(rng.Below(static_cast<int>(faces.size())))]; }

}  // namespace

QRectF InkBoxInCell(char32_t ch, Role role, int face, const QRectF& cell) {
  const FontLibrary& fonts = FontLibrary::Instance();
  const QRectF ink = fonts.InkBounds(face, ch);
  // A character without ink in this face has no proportions to keep, so it gets its whole cell;
  // this also keeps the division below from meeting a zero height.
  if (ink.isEmpty() || cell.isEmpty()) return cell;
  const double aspect = ink.width() / ink.height();
  double width;
  if (role == Role::Digit) {
    const QRectF zero = fonts.InkBounds(face, U'0');
    const double zero_aspect = zero.isEmpty() ? 0.6 : zero.width() / zero.height();
    // Plate lettering gives every digit but the 1 one width: a face's narrower or wider
    // digits are drawn to within a tenth of its zero's width.
    const double relative = aspect / zero_aspect;
    // With a zero of aspect 0.6, a 1 of aspect 0.3 fills half the cell's width, while an 8 of
    // aspect 0.66 is held at the full width and a 7 of aspect 0.48 is raised to 0.9 of it.
    width = (ch == U'1' ? relative : std::clamp(relative, 0.9, 1.0)) * cell.width();
  } else {
    // A letter of aspect 0.9 in a cell 46 wide and 57 high would be 51.3 wide; the limit below
    // squeezes it to 46.
    width = aspect * cell.height();
  }
  width = std::min(width, cell.width());
  return QRectF(cell.center().x() - width / 2, cell.y(), width, cell.height());
}

// The weight stays 0, which makes RenderPlate use the fixed stroke of 0.4 mm instead of a gain
// worked out per face.
PlateStyle NominalPlateStyle(const PlateDescription& plate) {
  PlateStyle s;
  const FontLibrary& fonts = FontLibrary::Instance();
  s.digit_face = fonts.bold_faces().empty() ? 0 : fonts.bold_faces()[0];
  s.hangul_face = s.digit_face;
  s.stroke_mm = 0.4;
  LevelsOf(plate.ground, nullptr, &s.ground_level, &s.ink_level);
  return s;
}

double StrokeGainForWeight(int face, double weight, double ink_height) {
  const double own = FontLibrary::Instance().face(face).weight;
  // The difference is halved because a stroke gains on both sides. From 0.10 to 0.16 at 50 pixels
  // that is 1.5 pixels a side; from 0.20 to 0.10 the floor holds it at -0.02, so 1 pixel a side is
  // taken and the stroke ends at 0.16.
  const double gain = (weight - own) / 2;
  return std::max(gain, -0.1 * own) * ink_height;
}

PlateStyle RandomPlateStyle(const PlateDescription& plate, Rng& rng, FaceSet set) {
  PlateStyle s;
  const FontLibrary& fonts = FontLibrary::Instance();
  std::vector<int> stroke_faces, font_digit_faces, font_faces;
  const std::vector<int> faces = set == FaceSet::Training ? fonts.all_faces() : fonts.faces_of(set);
  for (int f : faces) {
    if (fonts.face(f).stroke_face) {
      stroke_faces.push_back(f);
    } else {
      font_faces.push_back(f);
      if (fonts.face(f).digits) font_digit_faces.push_back(f);
    }
  }
  // A set whose faces draw no plate-like digits and that holds no stroke face (one family
  // alone, whose digits are not plate-like) letters its plates' digits in the library's
  // stroke faces, and its Hangul in its own faces.
  if (stroke_faces.empty() && font_digit_faces.empty()) {
    for (int f = 0; f < fonts.face_count(); ++f)
      if (fonts.face(f).stroke_face) stroke_faces.push_back(f);
    // Last resort when the library holds no stroke face at all, so that the pick below has
    // something to choose from.
    if (stroke_faces.empty()) stroke_faces.push_back(NominalPlateStyle(plate).digit_face);
    s.digit_face = PickFace(rng, stroke_faces);
    s.hangul_face = font_faces.empty() ? s.digit_face : PickFace(rng, font_faces);
  } else if (!stroke_faces.empty() && (font_digit_faces.empty() || rng.Chance(0.5))) {
    // Plates are lettered in the plate style: half of them in a stroke face.
    s.digit_face = PickFace(rng, stroke_faces);
    s.hangul_face = s.digit_face;
  } else {
    // Reached only with at least one font face whose digits are plate-like: an empty list would
    // have taken one of the branches above.
    s.digit_face = PickFace(rng, font_digit_faces);
    // The other 30 percent may land on any font face of the set, also one whose digits are not
    // plate-like, since only Hangul is drawn with it.
    s.hangul_face = rng.Chance(0.7) ? s.digit_face : PickFace(rng, font_faces);
    if (!fonts.face(s.hangul_face).digits && s.hangul_face == s.digit_face) s.hangul_face = s.digit_face;
  }
  s.weight = rng.Uniform(0.1, 0.17);
  s.slant = rng.Uniform(-0.03, 0.03);
  LevelsOf(plate.ground, &rng, &s.ground_level, &s.ink_level);
  s.border = rng.Chance(0.9);
  return s;
}

RenderedPlate RenderPlate(const PlateDescription& plate, const PlateStyle& style, int width_px) {
  RenderedPlate out;
  // DescribePlate marks content it cannot lay out with kind -1; the result is then a null image
  // without boxes.
  if (plate.kind < 0 || width_px <= 0) return out;
  // Pixels per millimetre: a 335 x 170 mm plate drawn 670 pixels wide has scale 2 and is 340
  // pixels high.
  const double scale = width_px / plate.width_mm;
  const int height_px = std::max(1, static_cast<int>(std::lround(plate.height_mm * scale)));
  out.image = QImage(width_px, height_px, QImage::Format_Grayscale8);
  const QColor ground(style.ground_level, style.ground_level, style.ground_level);
  const QColor ink(style.ink_level, style.ink_level, style.ink_level);
  out.image.fill(ground);

  QPainter p(&out.image);
  p.setRenderHint(QPainter::Antialiasing, true);
  if (style.border) {
    const double inset = 3.0 * scale;
    QPen pen(ink, std::max(1.0, 1.6 * scale));
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(inset, inset, width_px - 2 * inset, height_px - 2 * inset), 7 * scale, 7 * scale);
  }
  // Bolt heads in the upper corners of the two-row plates.
  if (plate.height_mm >= 150 && plate.width_mm < 400) {
    const int level = std::clamp(style.ground_level - 35, 0, 255);
    p.setPen(QPen(QColor(level, level, level), std::max(1.0, 0.8 * scale)));
    p.setBrush(ground);
    for (double x : {22.0, plate.width_mm - 22.0}) p.drawEllipse(QPointF(x * scale, 36 * scale), 4.5 * scale, 4.5 * scale);
  }
  // The hologram strip of the eight-character plate: an emblem and the country code.
  if (plate.kind == 19) {
    const int strip = std::clamp(style.ground_level - 25, 0, 255);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(strip, strip, strip));
    p.drawRoundedRect(QRectF(10 * scale, 16 * scale, 34 * scale, 78 * scale), 3 * scale, 3 * scale);
    // Midway between strip and ink, so the emblem stays fainter than the characters: ground 221
    // and ink 31 give a strip of 196 and a mark of 113.
    const int mark = (strip + style.ink_level) / 2;
    p.setBrush(QColor(mark, mark, mark));
    p.drawEllipse(QPointF(27 * scale, 42 * scale), 11 * scale, 11 * scale);
    GlyphStyle small;
    small.face = style.digit_face;
    const char32_t kor[] = {U'K', U'O', U'R'};
    // The letters start at 14, 23.5 and 33 mm and the last ends at 40.5, inside the strip that
    // runs from 10 to 44 mm.
    for (int i = 0; i < 3; ++i)
      DrawGlyph(p, kor[i], QRectF((14 + 9.5 * i) * scale, 66 * scale, 7.5 * scale, 11 * scale), small,
                QColor(mark, mark, mark), QColor(strip, strip, strip));
  }
  for (const auto& c : plate.chars) {
    GlyphStyle g;
    g.face = c.role == Role::Digit ? style.digit_face : style.hangul_face;
    g.slant = style.slant;
    const QRectF cell(c.box.x() * scale, c.box.y() * scale, c.box.width() * scale, c.box.height() * scale);
    // The weight is relative to the character's height, so the cell height goes in already scaled
    // to pixels.
    g.stroke = style.weight > 0 ? StrokeGainForWeight(g.face, style.weight, cell.height()) : style.stroke_mm * scale;
    const QRectF ink_box = InkBoxInCell(c.ch, c.role, g.face, cell);
    // The stroke grows the ink outwards: shrink the box so the ink keeps its place.
    const double grow = std::max(0.0, g.stroke);
    DrawGlyph(p, c.ch, ink_box.adjusted(grow, grow, -grow, -grow), g, ink, ground);
    // The box before shrinking is recorded, because the stroke fills the margin again. The slant
    // is not counted in it.
    out.char_boxes.push_back(ink_box);
  }
  return out;
}

}  // namespace plategen
