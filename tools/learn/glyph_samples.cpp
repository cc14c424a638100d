/*
 * Draws a label's characters in a random style on a grey canvas, degrades the picture, thresholds
 * it, and cuts the glyph out of both images at the box found in the binary one.
 * MakeGlyphSampleFromSeed gives MakeGlyphSample one derived random stream after another until an
 * attempt succeeds. The random choices of an attempt come from its one Rng, so adding, removing or
 * reordering a draw changes what a seed produces. The binary image is made before the optional
 * pre-filter, which changes the grey image only.
 */
#include "glyph_samples.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "alphabet.h"
#include "fonts.h"
#include "glyph_draw.h"
#include "image_effects.h"
#include "letter_parts.h"

namespace learn {

using plategen::FontLibrary;
using plategen::Rng;

namespace {

// Half of the glyphs come from a plate-style stroke face that draws every character of
// the label (the lettering the station reads); the others from a bold face three times
// in four. Digits only from faces whose digits are plate-like (no slashed or dotted zero).
int PickFace(Rng& rng, bool digits, const std::vector<char32_t>& chars) {
  const FontLibrary& fonts = FontLibrary::Instance();
  if (rng.Chance(0.5)) {
    std::vector<int> stroke;
    for (int f : fonts.all_faces()) {
      if (!fonts.face(f).stroke_face) continue;
      bool draws_all = true;
      // One character without ink rules the face out, so a two-syllable name needs a face that
      // draws both.
      for (char32_t ch : chars) draws_all = draws_all && !fonts.InkBounds(f, ch).isEmpty();
      if (draws_all) stroke.push_back(f);
    }
    // Without a suitable stroke face the choice falls through to the other faces below.
    if (!stroke.empty()) return stroke[static_cast<size_t>(rng.Below(static_cast<int>(stroke.size())))];
  }
  const auto& other = digits ? fonts.digit_faces() : fonts.all_faces();
  std::vector<int> bold;
  for (int f : fonts.bold_faces())
    if (!digits || fonts.face(f).digits) bold.push_back(f);
  // An empty bold list ends the condition before its chance is drawn, so the fallback also uses
  // one random number less.
  const auto& set = !bold.empty() && rng.Chance(0.75) ? bold : other;
  return set[static_cast<size_t>(rng.Below(static_cast<int>(set.size())))];
}

// The hand-lettered shape of one digit on a stroke face's skeleton (a looped 2, a 9 whose
// stem hooks left, ...), with a thinner pen and, more often than not, the round pen ends of
// writing.
void HandLettered(char32_t digit, double nib_share, Rng& rng, plategen::StrokeFaceParams* p) {
  // Digits without a case keep the skeleton of the face and get only the pen changes below.
  switch (digit) {
    case U'1':
      p->one_tail = true;
      p->one_flag = rng.Uniform(0.42, 0.65);
      p->one_flag_drop = rng.Uniform(0.17, 0.4);
      break;
    case U'2':
      p->two_loop = true;
      break;
    case U'4':
      p->four_open = true;
      p->four_lean = rng.Uniform(0.12, 0.5);
      break;
    case U'7':
      p->seven_bar = true;
      break;
    case U'9':
      p->nine_hook = rng.Uniform(0.75, 1.0);
      break;
    default:
      break;
  }
  p->stroke = rng.Uniform(0.07, 0.13);
  if (rng.Chance(0.6)) {
    p->cap = 2;
    p->round_join = true;
  }
  // A broad pen: its ink is thin where the stroke runs along the pen, so it is held wider.
  if (nib_share > 0 && rng.Chance(nib_share)) {
    p->nib = rng.Uniform(0.2, 0.6);
    p->nib_angle = rng.Uniform(-0.3, 1.2);
    // Scales the stroke set above, so that assignment has to come first; the widest pen is 0.13 *
    // 1.6 = 0.208.
    p->stroke *= rng.Uniform(1.0, 1.6);
  }
}

// Width over height of the character's ink in the face. A character without ink counts as 0.6,
// which also avoids a division by zero height.
double NaturalAspect(int face, char32_t ch) {
  const QRectF ink = FontLibrary::Instance().InkBounds(face, ch);
  return ink.isEmpty() ? 0.6 : ink.width() / ink.height();
}

bool IsDigitContent(Content c) { return c == Content::Digit || c == Content::SmallDigit || c == Content::WideDigit; }

// A random neighbour of the content, as it stands next to it on plates.
char32_t Neighbour(Content c, Rng& rng) {
  // A region syllable has another syllable beside it half the time, a usage letter or consonant
  // has a usage letter one time in five, and what remains gets a digit.
  if (c == Content::RegionSyllable && rng.Chance(0.5)) {
    const auto& s = plategen::RegionSyllables();
    return s[static_cast<size_t>(rng.Below(static_cast<int>(s.size())))].ch;
  }
  if ((c == Content::UsageLetter || c == Content::Consonant) && rng.Chance(0.2)) {
    const auto& l = plategen::UsageLetters();
    return l[static_cast<size_t>(rng.Below(static_cast<int>(l.size())))].ch;
  }
  return static_cast<char32_t>('0' + rng.Below(10));
}

void ApplyPrefilter(Prefilter f, GlyphImage& grey) {
  if (f == Prefilter::None) return;
  // The filters read grey and write out, so no mean is taken over pixels already filtered.
  // Starting from a copy keeps the grey value of a pixel that a filter leaves unwritten.
  GlyphImage out = grey;
  const int w = grey.width(), h = grey.height();
  switch (f) {
    case Prefilter::HorizontalMean3:
      plate::HorizontalMean3(w, h, grey.rows(), out.rows());
      break;
    case Prefilter::VerticalMean3:
      plate::VerticalMean3(w, h, grey.rows(), out.rows());
      break;
    case Prefilter::Mean3x3:
      plate::MeanFilter3x3(w, h, grey.rows(), out.rows());
      break;
    case Prefilter::None:
      break;
  }
  grey = out;
}

}  // namespace

void SeenAtFrameScale(GlyphImage& grey, double factor, double sigma, int motion) {
  const int w = grey.width(), h = grey.height();
  // At least two pixels each way, because the bilinear step below reads a pixel and its right and
  // lower neighbour.
  const int sw = std::max(2, static_cast<int>(std::lround(w / factor)));
  const int sh = std::max(2, static_cast<int>(std::lround(h / factor)));
  GlyphImage small(sw, sh);
  // The true ratios after rounding, not the factor asked for: a width of 50 at factor 2.8 gives 18
  // pixels and fx = 2.78. Using factor itself would shift the picture on the way back.
  const double fx = static_cast<double>(w) / sw, fy = static_cast<double>(h) / sh;
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x) {
      // Source cells are half-open and meet without overlap: at fx = 2.5, x = 0 averages columns 0
      // and 1, and x = 1 averages columns 2 to 4. The max with x0 + 1 keeps a cell from being
      // empty, which would divide by zero below.
      const int x0 = static_cast<int>(x * fx), x1 = std::max(x0 + 1, std::min(w, static_cast<int>((x + 1) * fx)));
      const int y0 = static_cast<int>(y * fy), y1 = std::max(y0 + 1, std::min(h, static_cast<int>((y + 1) * fy)));
      int sum = 0;
      for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx) sum += grey.at(xx, yy);
      // Adding half the cell's area rounds to nearest: a sum of 7 over 4 pixels gives (7 + 2) / 4
      // = 2.
      small.at(x, y) = static_cast<uint8_t>((sum + (x1 - x0) * (y1 - y0) / 2) / ((x1 - x0) * (y1 - y0)));
    }
  plategen::GaussianBlur(small.row(0), sw, sh, small.stride(), sigma);
  if (motion > 0) plategen::MotionBlur(small.row(0), sw, sh, small.stride(), motion);
  for (int y = 0; y < h; ++y) {
    // Maps pixel centres onto pixel centres, so the picture does not move. At fy = 2, row 1 reads
    // from 1.5 / 2 - 0.5 = 0.25, and row 0 would read from -0.25 and is clamped to 0.
    const double sy = std::clamp((y + 0.5) / fy - 0.5, 0.0, sh - 1.0);
    // Capped at sh - 2 so that row y0 + 1 exists; at the very bottom ay becomes 1 and the last row
    // alone counts.
    const int y0 = std::min(static_cast<int>(sy), sh - 2);
    const double ay = sy - y0;
    for (int x = 0; x < w; ++x) {
      const double sx = std::clamp((x + 0.5) / fx - 0.5, 0.0, sw - 1.0);
      const int x0 = std::min(static_cast<int>(sx), sw - 2);
      const double ax = sx - x0;
      const double top = small.at(x0, y0) * (1 - ax) + small.at(x0 + 1, y0) * ax;
      const double bottom = small.at(x0, y0 + 1) * (1 - ax) + small.at(x0 + 1, y0 + 1) * ax;
      grey.at(x, y) = static_cast<uint8_t>(std::clamp(std::lround(top * (1 - ay) + bottom * ay), 0L, 255L));
    }
  }
}

// An empty result means that the label has nothing to draw for this content; MakeGlyphSample then
// returns false whatever the random stream.
std::vector<char32_t> CharactersOfLabel(const ModelSpec& spec, char label) {
  switch (spec.content) {
    case Content::Digit:
    case Content::SmallDigit:
    case Content::WideDigit:
      return {static_cast<char32_t>(label)};
    case Content::UsageLetter:
    case Content::StrokeLayout: {
      const auto* l = plategen::FindUsageLetter(label);
      return l ? std::vector<char32_t>{l->ch} : std::vector<char32_t>{};
    }
    case Content::Consonant: {
      std::vector<char32_t> out;
      for (const auto& l : plategen::UsageLetters()) {
        // Searches backwards: each usage letter is taken apart and kept when its leading consonant
        // maps to the label. Several syllables can match, and MakeGlyphSample draws one of them.
        Jamo j;
        if (DecomposeSyllable(l.ch, &j) && ConsonantLetter(j.lead) == label) out.push_back(l.ch);
      }
      return out;
    }
    case Content::RegionName: {
      const auto* n = plategen::FindRegionName(label);
      return n ? std::vector<char32_t>{n->first.ch, n->second.ch} : std::vector<char32_t>{};
    }
    case Content::RegionSyllable: {
      const auto* s = plategen::FindRegionSyllable(label);
      return s ? std::vector<char32_t>{s->ch} : std::vector<char32_t>{};
    }
    case Content::RowLayout:
      break;
  }
  return {};
}

// Writes to out only after the last check, so a false return leaves it as it was. Lengths are in
// canvas pixels and scale with the drawn height h, and boxes are half-open: x1 and y1 lie one past
// the last pixel.
bool MakeGlyphSample(const ModelSpec& spec, char label, Rng& rng, GlyphSample* out) {
  const GlyphShape& shape = spec.shape;
  std::vector<char32_t> chars = CharactersOfLabel(spec, label);
  if (chars.empty()) return false;
  // Reduced to one syllable, so that chars[0] is the one drawn and also the one whose vowel guides
  // the split further down.
  if (spec.content == Content::Consonant) chars = {chars[static_cast<size_t>(rng.Below(static_cast<int>(chars.size())))]};
  const bool digits = IsDigitContent(spec.content);

  // Size and style.
  plategen::GlyphStyle style;
  style.face = PickFace(rng, digits, chars);
  const bool bold = FontLibrary::Instance().face(style.face).bold;
  const double h = rng.Uniform(shape.min_height, shape.max_height);
  // Relative to the height: at h = 40 a bold face gets between -1.2 and 2 pixels, while a face
  // that is not bold is only thickened.
  style.stroke = (bold ? rng.Uniform(-0.03, 0.05) : rng.Uniform(0.01, 0.06)) * h;
  // Thinning stops at a tenth of the face's own stroke, so that the thin strokes of a
  // high-contrast face stay.
  style.stroke = std::max(style.stroke, -0.1 * FontLibrary::Instance().face(style.face).weight * h);
  style.slant = rng.Uniform(-0.1, 0.1);
  style.rotation = rng.Uniform(-3.0, 3.0);
  // A hand-lettered shape of a stroke face's digit: the target is drawn from it, its
  // neighbours from the face.
  QPainterPath hand;
  if (shape.hand_share > 0 && digits && FontLibrary::Instance().face(style.face).stroke_face &&
      shape.hand_digits.find(static_cast<char>(chars[0])) != std::string::npos && rng.Chance(shape.hand_share)) {
    // Works on a copy, so the hand-lettered changes stay out of the font library's own parameters.
    plategen::StrokeFaceParams p = *FontLibrary::Instance().StrokeParams(style.face);
    HandLettered(chars[0], shape.hand_nib, rng, &p);
    hand = plategen::StrokeFaceOutline(p, chars[0]);
    // Added before target_style is copied from style, so the neighbours lean the same way as the
    // hand-lettered digit.
    style.slant += rng.Uniform(0.0, 0.15);
  }
  plategen::GlyphStyle target_style = style;
  // Holds a pointer to hand, which therefore has to outlive both the drawing and the PlacedOutline
  // calls below.
  if (!hand.isEmpty()) target_style.outline = &hand;

  // Ink widths of the characters and the gap between two syllables of a name.
  std::vector<double> widths;
  double gap = 0;
  if (digits) {
    const double zero = NaturalAspect(style.face, U'0');
    const double natural = hand.isEmpty() ? NaturalAspect(style.face, chars[0])
                                          : hand.boundingRect().width() / hand.boundingRect().height();
    // The aspect range of a digit spec describes the zero, and other digits keep their proportion
    // to it. With h = 40, a drawn aspect of 0.5 and a 1 half as wide as the zero, the width is 40
    // * 0.5 * 0.5 = 10.
    widths.push_back(rng.Uniform(shape.min_aspect, shape.max_aspect) * h * natural / zero);
  } else if (spec.content == Content::RegionName) {
    const double total = rng.Uniform(shape.min_aspect, shape.max_aspect) * h;
    // The range covers the whole name including the gap: a total of 80 with a gap of 4 leaves 38
    // for each syllable.
    gap = rng.Uniform(0.03, 0.2) * h;
    widths = {(total - gap) / 2, (total - gap) / 2};
  } else {
    // Other characters take the face's own proportions, varied by 15 percent, and the clamp then
    // holds them to the spec's range.
    widths.push_back(std::clamp(NaturalAspect(style.face, chars[0]) * h * rng.Uniform(0.85, 1.15),
                                shape.min_aspect * h, shape.max_aspect * h));
  }
  double total_w = gap;
  for (double w : widths) total_w += w;

  // Canvas with room for neighbours.
  const double pad_x = std::max(8.0, 0.6 * h);
  const double pad_y = std::max(6.0, 0.35 * h);
  const int cw = static_cast<int>(std::ceil(total_w + 2 * pad_x));
  const int ch = static_cast<int>(std::ceil(h + 2 * pad_y));
  const double x0 = pad_x + rng.Uniform(-1, 1);
  const double y0 = pad_y + rng.Uniform(-1, 1);

  // Levels: either polarity, contrast from faint to full, a light gradient.
  const bool dark_ink = rng.Chance(0.5);
  const bool night = shape.night_share > 0 && rng.Chance(shape.night_share);
  const double contrast = night ? rng.Uniform(18, 60) : rng.Uniform(45, 215);
  const double lowest = night ? 15 : 5, top = night ? 140 : 255;
  double ground, ink;
  if (dark_ink) {
    // Starting the range at contrast + lowest keeps the darker level at or above lowest: with
    // contrast 215 the ground lies in 220 to 255 and the ink in 5 to 40.
    ground = rng.Uniform(contrast + lowest, top);
    ink = ground - contrast;
  } else {
    ink = rng.Uniform(contrast + lowest, top);
    ground = ink - contrast;
  }
  auto grey_of = [](double v) {
    const int g = static_cast<int>(std::clamp(std::lround(v), 0L, 255L));
    return QColor(g, g, g);
  };

  QImage canvas(cw, ch, QImage::Format_Grayscale8);
  {
    // The painter lives in this inner block so that it has finished with the canvas before the
    // scan lines are read.
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double tilt = rng.Uniform(-20, 20);
    QLinearGradient g(0, 0, cw, ch);
    g.setColorAt(0, grey_of(ground - tilt));
    g.setColorAt(1, grey_of(ground + tilt));
    p.fillRect(QRectF(0, 0, cw, ch), g);
    const QColor ink_colour = grey_of(ink);
    const QColor ground_colour = grey_of(ground);
    // Neighbours left and right, as close as on plates.
    for (int side : {-1, 1}) {
      if (spec.content == Content::RegionName || !rng.Chance(0.55)) continue;
      const char32_t n = Neighbour(spec.content, rng);
      const double nw = (digits ? widths[0] : 0.6 * h) * rng.Uniform(0.8, 1.2);
      const double ngap = rng.Uniform(0.06, 0.35) * h;
      // Places the neighbour's box outside the target's, ngap away from its left or right edge.
      const double nx = side < 0 ? x0 - ngap - nw : x0 + total_w + ngap;
      plategen::DrawGlyph(p, n, QRectF(nx, y0 + rng.Uniform(-0.05, 0.05) * h, nw, h * rng.Uniform(0.9, 1.1)), style,
                          ink_colour, ground_colour);
    }
    double x = x0;
    for (size_t i = 0; i < chars.size(); ++i) {
      plategen::DrawGlyph(p, chars[i], QRectF(x, y0, widths[i], h), target_style, ink_colour, ground_colour);
      x += widths[i] + gap;
    }
  }
  // The target's place: its ink may grow by the stroke.
  const double grow = std::max(0.0, style.stroke) + 2.0;
  // The outline's bounds serve twice: they decide which regions belong to the glyph, and they clip
  // its box, so that a neighbour touching the ink cannot stretch the crop.
  QRectF target;
  {
    double x = x0;
    for (size_t i = 0; i < chars.size(); ++i) {
      target = target.united(plategen::PlacedOutline(chars[i], QRectF(x, y0, widths[i], h), target_style).boundingRect());
      x += widths[i] + gap;
    }
  }
  target.adjust(-grow, -grow, grow, grow);

  GlyphImage grey(cw, ch);
  // Copied line by line because the two images pad their rows differently.
  for (int y = 0; y < ch; ++y) std::copy(canvas.constScanLine(y), canvas.constScanLine(y) + cw, grey.row(y));
  if (shape.camera_share > 0 && rng.Chance(shape.camera_share)) {
    const double factor = rng.Uniform(1.6, 2.8);
    const double sigma = rng.Uniform(0.0, 1.4);
    const int motion = rng.Chance(0.25) ? rng.Between(2, 5) : 0;
    SeenAtFrameScale(grey, factor, sigma, motion);
  } else {
    // Blur grows with the square root of the height, within limits: the factor is 1 at h = 40, 0.7
    // at h = 10 (from 0.5) and 1.4 at h = 90 (from 1.5).
    const double blur = rng.Uniform(0.3, 1.0) * std::clamp(std::sqrt(h / 40.0), 0.7, 1.4);
    plategen::GaussianBlur(grey.row(0), cw, ch, grey.stride(), blur);
  }
  // Added after the blur, which would otherwise smooth the noise away.
  plategen::AddNoise(grey.row(0), cw, ch, grey.stride(), night ? rng.Uniform(3.0, 12.0) : rng.Uniform(0.0, 9.0), rng);

  // The binary image at a random level between ground and ink.
  const double t = ground + rng.Uniform(0.3, 0.7) * (ink - ground);
  GlyphImage binary(cw, ch);
  for (int y = 0; y < ch; ++y)
    for (int xx = 0; xx < cw; ++xx) {
      const double v = grey.at(xx, y);
      binary.at(xx, y) = (dark_ink ? v < t : v > t) ? 255 : 0;
    }
  plate::CleanBinaryNoise3x3(cw, ch, binary.rows());

  // The glyph's box, found again in the binary image.
  std::vector<plate::PixelRect> boxes;
  for (const auto& r : FindRegions(binary, 3)) {
    const double rcx = (r.box.x0 + r.box.x1) / 2.0, rcy = (r.box.y0 + r.box.y1) / 2.0;
    // A region belongs to the glyph when its centre lies in the target, which drops neighbours and
    // noise outside it.
    if (target.contains(QPointF(rcx, rcy))) boxes.push_back(r.box);
  }
  if (spec.content == Content::Consonant) {
    Jamo j;
    DecomposeSyllable(chars[0], &j);
    // Only the consonant's boxes are kept, and the vowel's shape tells the splitter how the
    // syllable is laid out. A failed split ends the attempt.
    const LetterParts parts = SplitLetter(boxes, ShapeOfVowel(j.vowel));
    if (!parts.ok) return false;
    boxes = parts.consonant;
  }
  if (boxes.empty()) return false;
  plate::PixelRect box = UnionOf(boxes);
  box.x0 = std::max(box.x0, static_cast<int>(std::floor(target.left())));
  box.y0 = std::max(box.y0, static_cast<int>(std::floor(target.top())));
  box.x1 = std::min(box.x1, static_cast<int>(std::ceil(target.right())));
  box.y1 = std::min(box.y1, static_cast<int>(std::ceil(target.bottom())));
  // The recogniser's boxes wander by a pixel.
  if (rng.Chance(0.5)) {
    box.x0 += rng.Between(-1, 1);
    box.x1 += rng.Between(-1, 1);
    box.y0 += rng.Between(-1, 1);
    box.y1 += rng.Between(-1, 1);
  }
  const int bw = box.x1 - box.x0, bh = box.y1 - box.y0;
  if (bw < 2 || bh < 4) return false;
  if (shape.widen_to > 0 && bw < shape.widen_to * bh) {
    // Widens narrow glyphs about their middle: with bw = 6, bh = 40 and widen_to = 0.5, wide is
    // 20, x0 moves 7 to the left and x1 becomes x0 + 20.
    const int wide = static_cast<int>(shape.widen_to * bh);
    box.x0 -= (wide - bw) / 2;
    box.x1 = box.x0 + wide;
  }
  // Crop does not check its bounds, and the wander, the widening and the margins can all leave the
  // canvas, so the box is clamped last.
  box.x0 = std::max(0, box.x0 - shape.grow_left);
  box.y0 = std::max(0, box.y0 - shape.grow_top);
  box.x1 = std::min(cw, box.x1 + shape.grow_right);
  box.y1 = std::min(ch, box.y1 + shape.grow_bottom);
  if (box.x1 - box.x0 < 5 || box.y1 - box.y0 < 5) return false;

  // Filters the whole canvas before the crop, so the glyph's edge pixels are averaged with their
  // real surroundings.
  if (rng.Chance(0.75)) ApplyPrefilter(shape.prefilter, grey);
  out->label = label;
  out->grey = grey.Crop(box.x0, box.y0, box.x1, box.y1);
  out->binary = binary.Crop(box.x0, box.y0, box.x1, box.y1);
  return true;
}

GlyphSample MakeGlyphSampleFromSeed(const ModelSpec& spec, char label, uint64_t seed) {
  GlyphSample s;
  for (uint64_t attempt = 0; attempt < 64; ++attempt) {
    // Each attempt has a stream of its own, derived from the seed and the attempt number, so the
    // same seed gives the same sample.
    Rng rng(plategen::DeriveSeed(seed, {attempt}));
    if (MakeGlyphSample(spec, label, rng, &s)) return s;
  }
  s.label = 0;  // no glyph: the caller leaves it out
  return s;
}

}  // namespace learn
