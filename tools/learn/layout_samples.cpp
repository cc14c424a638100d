/*
 * Draws synthetic letters and plates from a seed, runs the recogniser's own smoothing, binarising,
 * labelling and stroke lists over them, and returns the boxes found as byte vectors with a class
 * label. MakeStrokeLayouts gets its label by comparing each stroke with a noise-free drawing of
 * the same letter; MakeRowLayouts knows its label beforehand, from the digit count it put on the
 * plate. Both go through Label and then Filter, using the locators of the calling thread, whose
 * lists are overwritten by each use. SplitLargestBox works on a finished vector and needs neither
 * drawing nor locators.
 */
#include "layout_samples.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "alphabet.h"
#include "fonts.h"
#include "glyph_draw.h"
#include "glyph_image.h"
#include "image_effects.h"
#include "letter_parts.h"
#include "plate/binary_maps.h"
#include "plate/box_locators.h"
#include "plate/rect_helpers.h"
#include "plate/region_label.h"
#include "plate_render.h"
#include "rng.h"

namespace learn {

using plate::PixelRect;
using plategen::Rng;

namespace {

// The share of condensed plate letters among the drawn letters (0.2 and 0.5 read fewer
// held-out plates than 0.35).
constexpr double kCondensedShare = 0.35;

// The locators of one thread, set up at the recogniser's model sizes.
struct Locators {
  plate::CLetterBoxLocator letter;
  plate::CCharBoxLocator row;
  plate::CRegionLabel letter_labeller{5};
  plate::CRegionLabel row_labeller{15};
  Locators() {
    letter.SetUp(210, 110);
    row.SetUp(210, 110, plate::RectConstraint{}, plate::RectConstraint{}, 0);
  }
};

// Built on a thread's first call and kept for its later ones. The labellers and lists hold the
// input and results of the last run, so two threads sharing one set would mix their boxes.
Locators& ThreadLocators() {
  thread_local std::unique_ptr<Locators> locators = std::make_unique<Locators>();
  return *locators;
}

// The labeller works on a copy, so the caller's level stays as it was. The count stops at
// kMaxBoxes because the boxes go on to CRectList objects; further regions are dropped.
std::vector<PixelRect> Label(plate::CRegionLabel& labeller, const GlyphImage& image) {
  GlyphImage copy = image;
  labeller.SetImage(copy.rows(), copy.width(), copy.height(), 255);
  labeller.LabelRegions();
  std::vector<PixelRect> boxes;
  for (int i = 0; i < labeller.kept_count() && i < plate::CRectList::kMaxBoxes; ++i) boxes.push_back(labeller.kept(i).box);
  return boxes;
}

struct Filtered {
  std::vector<PixelRect> output;  // widened as the list gives them
  std::vector<PixelRect> kept;    // as found
};

// The bound and the boxes must be set before FilterRects, and the results are copied out at once
// because the next use of the same list replaces them. output[i] and kept[i] describe the same
// stroke, which lets a caller encode one and measure the other.
Filtered Filter(plate::CRectList& list, const PixelRect& bound, const std::vector<PixelRect>& boxes) {
  list.SetBoundRect(bound);
  list.SetRects(static_cast<int>(boxes.size()), boxes.data());
  list.FilterRects();
  Filtered f;
  for (int i = 0; i < list.output_count(); ++i) {
    f.output.push_back(list.output(i));
    f.kept.push_back(list.kept(i));
  }
  return f;
}

// Boxes that only touch give 0: x ranges 0-10 and 10-20 have w = 0. Both sides are tested since
// two negative sides would multiply to a positive area.
int Overlap(const PixelRect& a, const PixelRect& b) {
  const int w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
  const int h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
  return w > 0 && h > 0 ? w * h : 0;
}

// An inverted box counts as 0 rather than as a negative or falsely positive area.
int Area(const PixelRect& r) { return std::max(0, r.x1 - r.x0) * std::max(0, r.y1 - r.y0); }

QColor Grey(double v) {
  const int g = static_cast<int>(std::clamp(std::lround(v), 0L, 255L));
  return QColor(g, g, g);
}

// Takes width bytes from each scan line, so the image must hold one byte per pixel. It goes row by
// row because QImage pads its scan lines to multiples of four bytes.
GlyphImage FromQImage(const QImage& image) {
  GlyphImage g(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y) std::copy(image.constScanLine(y), image.constScanLine(y) + image.width(), g.row(y));
  return g;
}

// The stroke layout class of a level from the parts its strokes belong to.
char StrokeLayoutLabel(int consonant, int vowel, int merged, char consonant_letter, VowelShape shape, char vowel_letter,
                       bool vowel_boxes_overlap) {
  // A stroke covering both parts outranks every other rule: alone on its level it gives 'r', with
  // any other counted stroke 'X'.
  if (merged > 0) return consonant + vowel + merged == 1 ? 'r' : 'X';
  if (consonant_letter == 'l') return shape == VowelShape::Vertical ? 'd' : 'x';  // ㄹ: read whole
  // Also reached when no stroke touched the letter at all, as on a level showing only a bolt or
  // border.
  if (consonant == 0) return 'X';
  if (vowel == 0) return vowel_letter == 'u' ? 'z' : 'c';
  // With a vertical vowel, the vowel's stroke count matters only while the consonant is in one
  // piece: 1 + 1 gives 'v', 1 + 2 gives 'p', but 2 + anything gives 'y' and 3 or more 'A'.
  if (shape == VowelShape::Vertical) {
    if (consonant == 1) return vowel == 1 ? 'v' : 'p';
    return consonant == 2 ? 'y' : 'A';
  }
  if (consonant == 1) {
    if (vowel == 1) return 'h';
    // Two vowel strokes sharing some columns lie above one another ('w'); two without common
    // columns lie side by side ('a').
    if (vowel == 2) return vowel_boxes_overlap ? 'w' : 'a';
    return 'w';
  }
  if (consonant == 2) return vowel_letter == 'u' && (consonant_letter == 'b' || consonant_letter == 'p') ? 'b' : 'j';
  return 'C';
}

}  // namespace

// Returns the vector with one box more and its label unchanged; a vector without boxes comes back
// as it is. Example with row false: the box 10,20,50,30 is wider than high, so where = 0.5 cuts at
// x = 30 and gives 10,20,29,30 and 31,20,50,30.
LayoutVector SplitLargestBox(const LayoutVector& v, bool row, double where) {
  LayoutVector out = v;
  if (v.boxes < 1) return out;
  int largest = 0, largest_area = -1;
  for (int i = 0; i < v.boxes; ++i) {
    const uint8_t* b = &v.values[static_cast<size_t>(4 * i)];
    const int area = (b[2] - b[0]) * (b[3] - b[1]);
    // The strict comparison keeps the first of several equally large boxes.
    if (area > largest_area) {
      largest_area = area;
      largest = i;
    }
  }
  const uint8_t* b = &v.values[static_cast<size_t>(4 * largest)];
  uint8_t first[4] = {b[0], b[1], b[2], b[3]};
  uint8_t second[4] = {b[0], b[1], b[2], b[3]};
  const bool across_x = row || (b[2] - b[0]) >= (b[3] - b[1]);
  const int lo = across_x ? b[0] : b[1], hi = across_x ? b[2] : b[3];
  // The clamp leaves each part about a quarter of the length or more, whatever the caller passes.
  const int cut = lo + static_cast<int>((hi - lo) * std::clamp(where, 0.25, 0.75));
  const int axis = across_x ? 0 : 1;
  // One unit is taken off on each side of the cut, so that the halves read as two separate boxes;
  // the bounds keep both inside the old box.
  first[axis + 2] = static_cast<uint8_t>(std::max(lo, cut - 1));
  second[axis] = static_cast<uint8_t>(std::min(hi, cut + 1));
  out.values.clear();
  // The halves take the place of the old box instead of going to the end, so the order of the
  // others is kept. The bytes are read from v, since out has just been cleared.
  for (int i = 0; i < v.boxes; ++i) {
    if (i == largest) {
      out.values.insert(out.values.end(), first, first + 4);
      out.values.insert(out.values.end(), second, second + 4);
    } else {
      out.values.insert(out.values.end(), &v.values[static_cast<size_t>(4 * i)], &v.values[static_cast<size_t>(4 * i + 4)]);
    }
  }
  out.boxes = v.boxes + 1;
  return out;
}

// All choices come from one Rng in sequence, so adding, removing or moving a draw changes
// everything after it for the same seed. The result is empty if the letter does not decompose or
// its clean drawing cannot be split into consonant and vowel.
std::vector<LayoutVector> MakeStrokeLayouts(uint64_t seed) {
  std::vector<LayoutVector> out;
  Rng rng(seed);
  const auto& letters = plategen::UsageLetters();
  const auto& letter = letters[static_cast<size_t>(rng.Below(static_cast<int>(letters.size())))];
  Jamo jamo;
  if (!DecomposeSyllable(letter.ch, &jamo)) return out;
  const VowelShape shape = ShapeOfVowel(jamo.vowel);
  const char consonant_letter = ConsonantLetter(jamo.lead);
  const char vowel_letter = VowelLetter(jamo.vowel);

  const plategen::FontLibrary& fonts = plategen::FontLibrary::Instance();
  plategen::GlyphStyle style;
  // Without bold faces the Chance call is skipped, so the later draws for a seed depend on the
  // fonts loaded.
  const auto& faces = !fonts.bold_faces().empty() && rng.Chance(0.75) ? fonts.bold_faces() : fonts.all_faces();
  style.face = faces[static_cast<size_t>(rng.Below(static_cast<int>(faces.size())))];
  // A share of the letters is drawn as the readers see the plate letters of the one-row
  // and new-layout kinds: large and condensed (the plate's own condensing, then the
  // reader's scaling of the letter area), 40-60 pixels high and about 0.5-0.7 as wide.
  const bool condensed = rng.Chance(kCondensedShare);
  const double h = condensed ? rng.Uniform(40, 60) : rng.Uniform(24, 58);
  const QRectF ink = fonts.InkBounds(style.face, letter.ch);
  // Only ordinary letters can meet the 46-pixel cap: a condensed one is at most 60 x 0.72 = 43.2
  // wide. For ordinary letters h stays below 58, so the lower bound of 0.55 h is at most 31.9 and
  // remains under the upper one, as std::clamp requires.
  const double w = condensed ? std::min(h * rng.Uniform(0.5, 0.72), 46.0)
                             : std::clamp(ink.width() / ink.height() * h * rng.Uniform(0.85, 1.15), 0.55 * h,
                                          std::min(h, 46.0));
  style.stroke = (fonts.face(style.face).bold ? rng.Uniform(-0.02, 0.05) : rng.Uniform(0.01, 0.06)) * h;
  style.slant = rng.Uniform(-0.08, 0.08);
  style.rotation = rng.Uniform(-3, 3);
  const double ml = rng.Uniform(0.1, 0.35) * h, mr = rng.Uniform(0.1, 0.35) * h;
  const double mt = rng.Uniform(0.05, 0.25) * h, mb = rng.Uniform(0.05, 0.25) * h;
  const int aw = std::min(120, static_cast<int>(std::ceil(w + ml + mr)));
  const int ah = std::min(160, static_cast<int>(std::ceil(h + mt + mb)));
  const double ground = rng.Uniform(15, 110);
  const double bright = std::min(255.0, ground + rng.Uniform(25, 190));
  const QRectF box(ml, mt, w, h);
  const bool left_neighbour = rng.Chance(0.3), right_neighbour = rng.Chance(0.3);
  // What else letter areas hold: the plate's border line at the left, a bolt head.
  const bool border = ml > 5 && rng.Chance(0.35);
  // Computed in every case but drawn only if border holds, which means ml > 5 and so a range that
  // starts at 1 and ends above it.
  const QRectF border_line(rng.Uniform(1, ml - 4), 0, std::max(2.0, rng.Uniform(0.05, 0.1) * h), ah);
  const bool bolt = rng.Chance(0.2);
  // The bolt sits in the top or bottom margin and may reach into the letter, since its centre can
  // lie up to 4 pixels inside the letter's box.
  const QPointF bolt_centre(rng.Uniform(0, aw), rng.Chance(0.5) ? rng.Uniform(0, mt + 4) : rng.Uniform(ah - mb - 4, ah));
  const double bolt_radius = rng.Uniform(0.08, 0.14) * h;

  // Uses no random numbers of its own, so the clean and the full drawing put the letter on exactly
  // the same pixels. The label depends on this, because strokes from one are compared with boxes
  // from the other.
  auto draw = [&](bool neighbours) {
    QImage img(aw, ah, QImage::Format_Grayscale8);
    img.fill(Grey(ground));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    plategen::DrawGlyph(p, letter.ch, box, style, Grey(bright), Grey(ground));
    if (neighbours) {
      p.setPen(Qt::NoPen);
      p.setBrush(Grey(bright));
      if (border) p.drawRect(border_line);
      if (bolt) p.drawEllipse(bolt_centre, bolt_radius, bolt_radius);
      // Mostly cut off by the edge of the area, as a real neighbour would be: with h = 40 and ml =
      // 12 its box runs from x = -16 to 4, leaving 4 columns visible.
      if (left_neighbour) plategen::DrawGlyph(p, U'7', QRectF(ml - 0.2 * h - 0.5 * h, mt, 0.5 * h, h), style, Grey(bright), Grey(ground));
      if (right_neighbour) plategen::DrawGlyph(p, U'4', QRectF(ml + w + 0.2 * h, mt, 0.5 * h, h), style, Grey(bright), Grey(ground));
    }
    return FromQImage(img);
  };
  // The parts of the letter, from a clean drawing.
  GlyphImage clean = draw(false);
  // Halfway between the two greys, so the antialiased edge pixels fall to the nearer side.
  const double mid = (ground + bright) / 2;
  for (int y = 0; y < ah; ++y)
    for (int x = 0; x < aw; ++x) clean.at(x, y) = clean.at(x, y) > mid ? 255 : 0;
  std::vector<PixelRect> clean_boxes;
  for (const auto& r : FindRegions(clean, 3)) clean_boxes.push_back(r.box);
  // These boxes are the truth against which the strokes of every level are measured.
  const LetterParts parts = SplitLetter(clean_boxes, shape);
  if (!parts.ok) return out;

  GlyphImage area = draw(true);
  plategen::GaussianBlur(area.row(0), aw, ah, area.stride(), rng.Uniform(0.3, 1.1));
  plategen::AddNoise(area.row(0), aw, ah, area.stride(), rng.Uniform(0, 7), rng);

  // The locator's levels.
  GlyphImage P = area, G(aw, ah), tmp(aw, ah);
  plate::MeanFilter3x3(aw, ah, area.rows(), P.rows());
  plate::SmoothImageRepeated(aw, ah, P.rows(), 7, G.rows(), tmp.rows());
  double sum = 0;
  int count = 0;
  // Averages how far the smoothed picture G lies above P, over the pixels where it does, leaving
  // out a 3-pixel margin. The result d picks the thresholds: d = 12 gives base 4 and step 3, and a
  // picture with no such pixel gives d = 0, hence base 1 and step 2.
  for (int y = 3; y < ah - 3; ++y)
    for (int x = 3; x < aw - 3; ++x)
      if (G.at(x, y) > P.at(x, y)) {
        sum += G.at(x, y) - P.at(x, y);
        ++count;
      }
  const double d = count ? sum / count : 0;
  const int base = d < 10 ? 1 : d < 14 ? 4 : 6;
  const float step = d < 10 ? 2.0f : d < 14 ? 3.0f : 4.0f;
  std::vector<GlyphImage> levels(8, GlyphImage(aw, ah));
  std::vector<plate::Rows> maps;
  // The levels are written through these row tables, so the vector must have its final size before
  // they are taken.
  for (auto& l : levels) maps.push_back(l.rows());
  plate::MakeStepBinaryImages(aw, ah, P.rows(), G.rows(), 8, base, step, maps.data());

  Locators& loc = ThreadLocators();
  const PixelRect bound{2, 2, aw - 1, ah - 1};
  for (const auto& level : levels) {
    const std::vector<PixelRect> regions = Label(loc.letter_labeller, level);
    const Filtered lists[3] = {Filter(*loc.letter.m_vertList, bound, regions), Filter(*loc.letter.m_horList, bound, regions),
                               Filter(*loc.letter.m_rectList, bound, regions)};
    int total = 0;
    // Starts inverted so that the first box sets the edges. The starting values also mean that x0
    // and y0 never exceed 60.
    PixelRect all{60, 60, 0, 0};
    for (const auto& f : lists) {
      total += static_cast<int>(f.output.size());
      for (const auto& b : f.output) {
        all.x0 = std::min(all.x0, b.x0);
        all.y0 = std::min(all.y0, b.y0);
        all.x1 = std::max(all.x1, b.x1);
        all.y1 = std::max(all.y1, b.y1);
      }
    }
    // Strokes are counted over the three lists together; a level with none or more than seven
    // gives no vector.
    if (total < 1 || total > 7) continue;
    // The total list only decides whether the letter's overall box is acceptable. The encoding
    // below uses all itself, not the list's output.
    loc.letter.m_totalList->SetBoundRect(bound);
    loc.letter.m_totalList->SetSingleRect(all);
    loc.letter.m_totalList->FilterRects();
    if (loc.letter.m_totalList->output_count() == 0) continue;

    LayoutVector v;
    v.boxes = total;
    int consonant = 0, vowel = 0, merged = 0;
    std::vector<PixelRect> vowel_boxes;
    for (const auto& f : lists)
      for (size_t i = 0; i < f.output.size(); ++i) {
        PixelRect s;
        // Positions are relative to the corner of the overall box, which makes the vector
        // independent of where the letter stands. 31 and 33 are 0.15 x 210 and 0.3 x 110 in whole
        // pixels, so an edge 31 pixels from the left becomes 50.
        plate::ScaleRectBetweenImages(&s, 50.0f, 31, 33, all.x0, all.y0, f.output[i]);
        for (int c : {s.x0, s.y0, s.x1, s.y1}) v.values.push_back(static_cast<uint8_t>(std::clamp(c, 0, 255)));
        int in_consonant = 0, in_vowel = 0;
        // Measured on the box as found, because the widened one could reach into the other part of
        // the letter and count as joined to it.
        for (const auto& b : parts.consonant) in_consonant += Overlap(f.kept[i], b);
        for (const auto& b : parts.vowel) in_vowel += Overlap(f.kept[i], b);
        const int area_kept = std::max(1, Area(f.kept[i]));
        // Joined means that each part covers more than a quarter of the stroke's box. For an area
        // of 100, overlaps of 30 and 40 are merged, while 30 with the consonant and 20 with the
        // vowel count as a consonant stroke. A tie below the limit also goes to the consonant.
        if (in_consonant > 0.25 * area_kept && in_vowel > 0.25 * area_kept) {
          ++merged;
        } else if (in_vowel > in_consonant) {
          ++vowel;
          vowel_boxes.push_back(f.kept[i]);
        } else if (in_consonant > 0) {
          ++consonant;
        }  // a stroke of the border, a bolt or a neighbour leaves the letter's class alone
      }
    bool overlap = false;
    if (vowel_boxes.size() == 2)
      overlap = std::min(vowel_boxes[0].x1, vowel_boxes[1].x1) > std::max(vowel_boxes[0].x0, vowel_boxes[1].x0);
    v.label = StrokeLayoutLabel(consonant, vowel, merged, consonant_letter, shape, vowel_letter, overlap);
    out.push_back(std::move(v));
  }
  return out;
}

// Every vector from one seed carries the same label, since all levels show the same plate. The
// result is empty if the plate cannot be described, has fewer than four characters, or leaves too
// low an area above the serial.
std::vector<LayoutVector> MakeRowLayouts(uint64_t seed) {
  std::vector<LayoutVector> out;
  Rng rng(seed);
  const int kind = rng.Below(4);
  plategen::PlateContent content = plategen::RandomContent(kind, rng);
  const char region = "bcdefghijklmnoqr"[rng.Below(16)];
  // Regions 'q' and 'r' get two digits in every case; the others get one in about a third of the
  // plates.
  const int digits = region == 'q' || region == 'r' ? 2 : rng.Chance(0.35) ? 1 : 2;
  content.region = region;
  // The first digit is never 0, while the second may be.
  content.class_digits = digits == 1 ? std::string(1, static_cast<char>('1' + rng.Below(9)))
                                     : std::string{static_cast<char>('1' + rng.Below(9)), static_cast<char>('0' + rng.Below(10))};
  // The name is read from its glyphs (the region-name model is far surer than a layout
  // can be); the layout tells the number of region digits.
  const char label = digits == 1 ? 'a' : '0';
  const plategen::PlateDescription plate = plategen::DescribePlate(kind, content, &rng);
  if (plate.kind < 0) return out;
  const plategen::PlateStyle style = plategen::RandomPlateStyle(plate, rng);
  const plategen::RenderedPlate r = plategen::RenderPlate(plate, style, 420);
  if (r.char_boxes.size() < 4) return out;

  // The digit reader's crop around the four serial digits (the last four characters),
  // on a surround of the bumper's grey, normalised to 210 x 110.
  QRectF run;
  // A default QRectF is null and united ignores it, so the first digit's box starts the run.
  for (size_t i = r.char_boxes.size() - 4; i < r.char_boxes.size(); ++i) run = run.united(r.char_boxes[i]);
  // Reaches furthest left and up, where the region row lies. For a run of 200 x 100 it adds 110 at
  // the left and 95 above, but only 30 at the right and 30 below.
  const QRectF crop(run.left() - 0.55 * run.width(), run.top() - 0.95 * run.height(), 1.7 * run.width(),
                    2.25 * run.height());
  QImage framed(static_cast<int>(std::ceil(crop.width())), static_cast<int>(std::ceil(crop.height())),
                QImage::Format_Grayscale8);
  // Shows wherever the crop reaches past the plate's picture.
  framed.fill(Grey(rng.Uniform(20, 200)));
  {
    QPainter p(&framed);
    p.drawImage(QPointF(-crop.left(), -crop.top()), r.image);
  }
  QImage n = framed.scaled(210, 110, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (style.ink_level < style.ground_level) n.invertPixels();  // characters bright, as the reader makes them
  GlyphImage N = FromQImage(n);
  plategen::GaussianBlur(N.row(0), 210, 110, N.stride(), rng.Uniform(0.3, 1.0));
  plategen::AddNoise(N.row(0), 210, 110, N.stride(), rng.Uniform(0, 6), rng);
  // Two factors are needed because the scaling to 210 x 110 ignores the aspect ratio; scaled()
  // applies them to carry the known character boxes into the normalised picture.
  const double sx = 210.0 / crop.width(), sy = 110.0 / crop.height();
  auto scaled = [&](const QRectF& b) {
    return PixelRect{static_cast<int>(std::lround((b.left() - crop.left()) * sx)), static_cast<int>(std::lround((b.top() - crop.top()) * sy)),
                     static_cast<int>(std::lround((b.right() - crop.left()) * sx)), static_cast<int>(std::lround((b.bottom() - crop.top()) * sy))};
  };
  const size_t first = r.char_boxes.size() - 4;
  const PixelRect b0 = scaled(r.char_boxes[first]), b2 = scaled(r.char_boxes[first + 2]);
  // The mean height of the four serial digits, used as the unit for the area's size.
  int v = 0;
  for (size_t i = first; i < r.char_boxes.size(); ++i) v += scaled(r.char_boxes[i]).y1 - scaled(r.char_boxes[i]).y0;
  v /= 4;
  // The number area of the kind.
  const int Y = std::max(b0.y0, b2.y0);
  // Runs from left of the first serial digit to just past the third, and ends 2 pixels above the
  // lower of their two tops. With v = 40 and Y = 52 an even kind gives a top of 52 - 30.4, cut to
  // 21, and a bottom of 50.
  PixelRect a{static_cast<int>(b0.x0 - 0.35 * v), static_cast<int>(Y - (kind % 2 ? 0.9 : 0.76) * v),
              static_cast<int>(b2.x1 + (kind % 2 ? 0.4 : 0.2) * v), Y - 2};
  plate::ClampRectToImage(a, 210, 110);
  const int W = std::max(4, a.x1 - a.x0), H = std::max(4, a.y1 - a.y0);
  if (H < 12) return out;
  GlyphImage S(210, 110), tmp(210, 110);
  // Smoothed over the whole picture before cropping, so that the values at the area's edges still
  // take in what lies beyond them.
  plate::SmoothImageRepeated(210, 110, N.rows(), kind % 2 ? 6 : 4, S.rows(), tmp.rows());
  GlyphImage area = N.Crop(a.x0, a.y0, a.x0 + W, a.y0 + H);
  const GlyphImage smooth = S.Crop(a.x0, a.y0, a.x0 + W, a.y0 + H);
  // Dirt, rivets and pieces of the border show up in rows too: a few bright specks.
  if (rng.Chance(0.5)) {
    std::vector<uint8_t> levels_seen;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) levels_seen.push_back(area.at(x, y));
    std::sort(levels_seen.begin(), levels_seen.end());
    // The level that nine tenths of the pixels do not exceed, so a speck is about as bright as the
    // characters. Specks go into area only; smooth was cropped before them and stays unchanged.
    const uint8_t bright = levels_seen[levels_seen.size() * 9 / 10];
    for (int k = rng.Between(1, 3); k > 0; --k) {
      const int sw = rng.Between(3, 9), sh = rng.Between(5, 15);
      const int sx0 = rng.Between(0, std::max(0, W - sw)), sy0 = rng.Between(0, std::max(0, H - sh));
      for (int y = sy0; y < std::min(H, sy0 + sh); ++y)
        for (int x = sx0; x < std::min(W, sx0 + sw); ++x) area.at(x, y) = bright;
    }
  }

  // The localiser's levels and segments.
  GlyphImage A = area;
  plate::HorizontalMean3(W, H, area.rows(), A.rows());
  std::vector<GlyphImage> levels(7, GlyphImage(W, H));
  std::vector<plate::Rows> maps;
  for (auto& l : levels) maps.push_back(l.rows());
  GlyphImage smooth_copy = smooth;
  plate::MakeShiftBinaryImages(W, H, A.rows(), smooth_copy.rows(), 7, 10, 3.0f, maps.data(), kind % 2);
  Locators& loc = ThreadLocators();
  // 31.5 + 0.5 gives 32 pixels.
  const int run_limit = static_cast<int>(0.15 * 210 + 0.5);
  for (auto& level : levels) {
    // The cleaning must come before labelling, as what is left of border runs and single pixels
    // would otherwise become regions.
    plate::RemoveTopRowRuns(W, H, level.rows(), run_limit);
    plate::RemoveBottomRowRuns(W, H, level.rows(), run_limit);
    plate::RemoveIsolatedPixels(W, H, level.rows());
    const std::vector<PixelRect> regions = Label(loc.row_labeller, level);
    std::vector<PixelRect> segments;
    for (const auto& f : {Filter(*loc.row.m_vertList, PixelRect{2, 1, W - 1, H - 1}, regions),
                          Filter(*loc.row.m_horList, PixelRect{2, 2, W - 1, H - 1}, regions),
                          Filter(*loc.row.m_rectList, PixelRect{2, 1, W - 1, H - 1}, regions)})
      segments.insert(segments.end(), f.output.begin(), f.output.end());
    if (segments.empty() || segments.size() > 200) continue;
    plate::SortRectsByLeft(static_cast<int>(segments.size()), segments.data());
    PixelRect row{170, 170, 0, 0};
    for (const auto& s : segments) {
      row.x0 = std::min(row.x0, s.x0);
      row.y0 = std::min(row.y0, s.y0);
      row.x1 = std::max(row.x1, s.x1);
      row.y1 = std::max(row.y1, s.y1);
    }
    loc.row.m_rowList->SetBoundRect(PixelRect{2, 1, W - 1, H - 1});
    loc.row.m_rowList->SetSingleRect(row);
    loc.row.m_rowList->FilterRects();
    if (loc.row.m_rowList->output_count() == 0) continue;
    // A row is held to 97 pixels, which at 55 units per 31 pixels is about 172 and fits a byte.
    // Segments ending beyond that are dropped whole; if too few remain, the count test below skips
    // the level.
    if (row.x1 - row.x0 > 97) {
      row.x1 = row.x0 + 97;
      std::erase_if(segments, [&](const PixelRect& s) { return s.x1 > row.x0 + 97; });
    }
    int count = static_cast<int>(segments.size());
    std::vector<PixelRect> merged(segments.size());
    // count goes in as the number of segments and comes back as the number of merged boxes, so
    // only the first count entries of merged are used.
    plate::MergeOverlappingRects(&count, segments.data(), merged.data());
    if (count < 2 || count > 9) continue;
    // Recogniser A's scaling, and recogniser B's (its 156 x 78 plate, 50 units per 23 pixels).
    for (int form = 0; form < 2; ++form) {
      LayoutVector lv;
      lv.label = label;
      lv.boxes = count;
      // An edge 31 pixels from the row's left becomes 55 in the first form and 50 in the second. A
      // level that gets this far yields both forms, with the same label and box count.
      const double fx = form == 0 ? 55.0 / 31 : 50.0 / 23 * 156 / 210;
      const double fy = form == 0 ? 55.0 / 33 : 50.0 / 23 * 78 / 110;
      for (int i = 0; i < count; ++i) {
        const PixelRect& s = merged[static_cast<size_t>(i)];
        for (int c : {static_cast<int>((s.x0 - row.x0) * fx + 0.5), static_cast<int>((s.y0 - row.y0) * fy + 0.5),
                      static_cast<int>((s.x1 - row.x0) * fx + 0.5), static_cast<int>((s.y1 - row.y0) * fy + 0.5)})
          lv.values.push_back(static_cast<uint8_t>(std::clamp(c, 0, 255)));
      }
      out.push_back(std::move(lv));
    }
  }
  return out;
}

}  // namespace learn
