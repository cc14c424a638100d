#include "plate_crops.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "fonts.h"
#include "image_effects.h"
#include "plate_kinds.h"
#include "plate_render.h"
#include "platform/text.h"
#include "rng.h"

namespace recogb_test {

namespace {

// The front end cuts the plate around its run of characters with the margins of the
// kind (fractions of the run's width W or height H) and normalises the cut to the size
// of the kind; recogniser B reads that picture.
struct Framing {
  double left, right;      // of W
  double top, bottom;      // of H (two-row kinds) or of W (one-row kinds)
  bool of_width;           // top and bottom are fractions of W
  int width, height;       // the normalised size
  bool serial_only;        // the run is the four serial digits (else the whole digit row)
};

Framing FramingOf(int kind) {
  if (kind <= 3) return {0.55, 0.15, 0.95, 0.3, false, 210, 110, true};
  if (kind <= 7) return {0.1, 0.12, 0.85, 0.34, false, 210, 122, true};
  if (kind == 8 || kind == 11) return {0.07, 0.06, 0.17, 0.11, true, 310, 146, false};
  if (kind == 12) return {0.05, 0.05, 0.25, 0.06, true, 350, 149, false};
  return {0.3, 0.14, 0.07, 0.06, true, 334, 87, false};  // kinds 9 and 10
}

// The plate's width in a 1280 x 960 frame.
double FrameWidth(const plategen::PlateKind& k, plategen::Rng& rng) {
  if (k.wide) return rng.Uniform(186, 235);
  if (k.width_mm > 400) return rng.Uniform(205, 300);
  return rng.Uniform(132, 174);
}

// The stages of kinds 8 to 12 look for the six digits at fixed places of their plate
// (the kind's template at a middle shift) with the character height of the stage.
struct StageRow {
  int plate_w, plate_h;
  double x[6];  // expected digit centres
  double digit_h, centre_y;
};

StageRow StageRowOf(int kind) {
  switch (kind) {
    case 8: return {200, 100, {17, 42, 95, 120, 143, 168}, 50, 55};
    case 9: return {242, 57, {57, 80, 141, 164, 187, 209}, 34, 28};
    case 10: return {242, 57, {52, 76, 132, 156, 181, 206}, 34, 28};
    case 11: return {204, 100, {18, 46, 100, 128, 155, 182}, 45, 50};
    default: {  // 12: the template from the pitch at the shift 4
      const double pitch = 38, cw = 31, last = 270 - pitch / 2 - 4;
      StageRow r{270, 110, {}, 41, 78};
      for (int j = 0; j < 6; ++j) r.x[j] = last - (5 - j) * pitch - (j < 2 ? cw : 0);
      return r;
    }
  }
}

// The generator's layouts differ a little from the proportions the stages of recogniser B
// are made for; the plate is drawn to those: the letter is a little shorter than the
// digits (older two-row plates, one-row plates), on kinds 4 and 6 the upper row is a
// little lower and stands over the right part of the serial, the region row of kind 12
// is nearly as tall as its digits, and on the one-row kinds the gap that holds the letter
// has the width of the stage's template.
void FitLayoutToStages(plategen::PlateDescription* plate) {
  auto& chars = plate->chars;
  const int kind = plate->kind;
  size_t letter = chars.size();
  for (size_t i = 0; i < chars.size(); ++i)
    if (chars[i].role == plategen::Role::Letter) letter = i;
  if (letter == chars.size()) return;
  QRectF& letter_box = chars[letter].box;
  if (kind <= 3 || (kind >= 8 && kind <= 11)) letter_box.setHeight(letter_box.height() * 0.86);
  if (kind >= 4 && kind <= 7)
    for (size_t i = 0; i + 4 < chars.size(); ++i) {
      chars[i].box.translate(20, 0);
      chars[i].box.setHeight(chars[i].box.height() * 0.85);
    }
  if (kind == 12)  // rows of 60 and 78 mm: the region row nearly as tall as the digits
    for (auto& c : chars) {
      const double jitter = c.box.top() - (c.role == plategen::Role::Region ? 10 : 66);
      c.box.moveTop((c.role == plategen::Role::Region ? 8 : 80) + jitter);
      c.box.setHeight(c.role == plategen::Role::Region ? 60 : 78);
    }
  if (kind < 8 || letter < 2 || letter + 1 >= chars.size()) return;
  const StageRow r = StageRowOf(kind);
  const QRectF& d0 = chars[letter - 2].box;
  const QRectF& d1 = chars[letter - 1].box;
  const double pitch = d1.center().x() - d0.center().x();
  const double wanted = (r.x[2] - r.x[1]) / (r.x[1] - r.x[0]) * pitch;
  const double shift = wanted - (chars[letter + 1].box.center().x() - d1.center().x());
  for (size_t i = letter + 1; i < chars.size(); ++i) chars[i].box.translate(shift, 0);
  const double space = chars[letter + 1].box.left() - d1.right();
  const double centre = (chars[letter + 1].box.left() + d1.right()) / 2;
  letter_box.setWidth(std::min(letter_box.width(), space - 4));
  letter_box.moveLeft(centre - letter_box.width() / 2);
}

}  // namespace

void PrepareGenerator() {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
}

int NormalisedWidth(int kind) { return FramingOf(kind).width; }

const int* ReadKinds(int* count) {
  static const int kKinds[] = {0, 1, 2, 3, 4, 6, 8, 9, 10, 11, 12};
  *count = static_cast<int>(std::size(kKinds));
  return kKinds;
}

std::string Printable(const std::string& cp949) {
  std::string text = cp949;
  for (char& c : text)
    if (c == 0) c = '_';
  return platform::Cp949ToUtf8(text);
}

PlateCrop MakePlateCrop(int kind, uint64_t seed, const CropOptions& options) {
  PlateCrop crop;
  crop.kind = -1;
  const plategen::PlateKind* info = plategen::FindPlateKind(kind);
  if (!info) return crop;
  plategen::Rng rng(plategen::DeriveSeed(seed, {static_cast<uint64_t>(kind), 0xB0}));
  const plategen::PlateContent content = plategen::RandomContent(kind, rng);
  plategen::PlateDescription plate = plategen::DescribePlate(kind, content, options.nominal ? nullptr : &rng);
  if (plate.kind < 0) return crop;
  FitLayoutToStages(&plate);
  const plategen::PlateStyle style =
      options.nominal ? plategen::NominalPlateStyle(plate) : plategen::RandomPlateStyle(plate, rng);
  const int plate_w = static_cast<int>(options.nominal ? (info->wide ? 210 : info->width_mm > 400 ? 250 : 155)
                                                       : FrameWidth(*info, rng));
  const plategen::RenderedPlate rendered = plategen::RenderPlate(plate, style, plate_w);

  // The plate on the front of a vehicle, with room around it for the framing margins.
  const int pad = plate_w;
  QImage scene(rendered.image.width() + 2 * pad, rendered.image.height() + 2 * pad, QImage::Format_Grayscale8);
  scene.fill(QColor(options.nominal ? 110 : static_cast<int>(rng.Uniform(60, 170)), 0, 0).red());
  {
    QPainter p(&scene);
    QTransform t;
    t.translate(pad + rendered.image.width() / 2.0, pad + rendered.image.height() / 2.0);
    double roll = options.roll_deg;
    if (!options.nominal && options.max_roll_deg > 0) roll += rng.Uniform(-options.max_roll_deg, options.max_roll_deg);
    t.rotate(roll);
    t.translate(-rendered.image.width() / 2.0, -rendered.image.height() / 2.0);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setTransform(t);
    p.drawImage(0, 0, rendered.image.convertToFormat(QImage::Format_Grayscale8));
  }

  const Framing f = FramingOf(kind);
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  if (kind >= 8) {
    std::vector<QRectF> digits;
    for (size_t i = 0; i < plate.chars.size(); ++i)
      if (plate.chars[i].role == plategen::Role::Digit) digits.push_back(rendered.char_boxes[i].translated(pad, pad));
    const StageRow r = StageRowOf(kind);
    double digit_h = 0;
    for (const auto& d : digits) digit_h += d.height();
    digit_h /= static_cast<double>(digits.size());
    const double sx = (r.x[5] - r.x[0]) / (digits.back().center().x() - digits.front().center().x());
    const double sy = r.digit_h / digit_h;
    const double left = digits.front().center().x() - r.x[0] / sx;
    const double top = digits.front().center().y() - r.centre_y / sy;
    x0 = static_cast<int>(left);
    x1 = static_cast<int>(left + r.plate_w / sx);
    y0 = static_cast<int>(top);
    y1 = static_cast<int>(top + r.plate_h / sy);
  } else {
  // The run of characters.
  QRectF run;
  const size_t n = plate.chars.size();
  for (size_t i = 0; i < n; ++i) {
    const bool serial = i + 4 >= n;
    const bool in_run = f.serial_only ? serial : plate.chars[i].role != plategen::Role::Region;
    if (in_run) run = run.isNull() ? rendered.char_boxes[i] : run.united(rendered.char_boxes[i]);
  }
  run.translate(pad, pad);
  const double w = run.width();
  const double h = run.height();
  const double vertical = f.of_width ? w : h;
  x0 = static_cast<int>(run.left() - f.left * w);
  x1 = static_cast<int>(run.right() + f.right * w);
  y0 = static_cast<int>(run.top() - f.top * vertical);
  y1 = static_cast<int>(run.bottom() + f.bottom * vertical);
  }
  x0 = std::max(0, x0);
  y0 = std::max(0, y0);
  x1 = std::min(scene.width(), x1);
  y1 = std::min(scene.height(), y1);
  QImage cut = scene.copy(x0, y0, x1 - x0, y1 - y0)
                   .scaled(f.width, f.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                   .convertToFormat(QImage::Format_Grayscale8);
  const int cw = cut.width();
  const int ch = cut.height();
  std::vector<uint8_t> pixels(static_cast<size_t>(cw) * ch);
  for (int y = 0; y < ch; ++y) std::memcpy(&pixels[static_cast<size_t>(y) * cw], cut.constScanLine(y), cw);
  if (!options.nominal) {
    plategen::GaussianBlur(pixels.data(), cw, ch, cw, rng.Uniform(0.0, options.max_blur));
    plategen::AddNoise(pixels.data(), cw, ch, cw, rng.Uniform(0.5, options.max_noise), rng);
  }
  // The plate as the camera shows it: the stages invert the kinds with dark characters
  // themselves.
  crop.image = plate::PaddedImage(cw + 2, ch + 2);
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) crop.image.rows()[y][x] = pixels[static_cast<size_t>(y) * cw + x];
  crop.width = cw;
  crop.height = ch;
  crop.kind = kind;
  crop.truth = plate.text_cp949.substr(0, 12);
  crop.candidate[0] = static_cast<uint8_t>(kind);
  crop.candidate[12] = 156;
  crop.candidate[18] = static_cast<uint8_t>(cw & 0xFF);
  crop.candidate[19] = static_cast<uint8_t>(cw >> 8);
  crop.candidate[20] = static_cast<uint8_t>(ch & 0xFF);
  crop.candidate[21] = static_cast<uint8_t>(ch >> 8);
  std::memcpy(crop.candidate + 89, crop.truth.data(), std::min<size_t>(12, crop.truth.size()));
  return crop;
}

}  // namespace recogb_test
