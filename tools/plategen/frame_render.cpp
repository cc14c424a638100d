/*
 * Builds a grey picture in layers and notes the truth about it on the way. RenderFrameInto draws
 * the background, scales its levels, draws the plate in a picture of its own and warps it onto the
 * frame, then blurs, adds noise and coarsens the result before copying it out. One generator made
 * from the seed, with numbered children for content, layout, style, scene, noise and effects,
 * supplies the random values, so adding or moving a draw changes the frames a seed gives.
 * MakeSceneSource wraps this in a callable that steps a shared seed counter.
 */
#include "frame_render.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QTransform>
#include <algorithm>
#include <atomic>
#include <memory>
#include <cmath>
#include <numbers>

#include "fonts.h"
#include "image_effects.h"
#include "plate_render.h"

namespace plategen {

namespace {

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

QColor Grey(double level) {
  const int v = static_cast<int>(std::clamp(std::lround(level), 0L, 255L));
  return QColor(v, v, v);
}

// The plate's usual width at 1280 x 960: the narrow forms stay under 1.15 x 156 pixels,
// the wide forms above it; the long one-row plates are wider for the same distance.
double UsualPlateWidth(int kind, Rng& rng) {
  // A kind without an entry gets the last, narrow range. The wide flag is tested before the width
  // in millimetres, so a wide kind longer than 400 mm still takes 186 to 235.
  const PlateKind* k = FindPlateKind(kind);
  if (k && k->wide) return rng.Uniform(186, 235);
  if (k && k->width_mm > 400) return rng.Uniform(205, 300);
  return rng.Uniform(132, 174);
}

// The corners of a plate of w x h pixels centred on (cx, cy), turned by yaw, pitch and
// roll and seen in perspective from a camera 4 plate widths away.
std::array<QPointF, 4> ProjectPlate(double cx, double cy, double w, double h, double yaw, double pitch, double roll) {
  const double cy_ = std::cos(yaw), sy = std::sin(yaw);
  const double cp = std::cos(pitch), sp = std::sin(pitch);
  const double cr = std::cos(roll), sr = std::sin(roll);
  const double f = 4.0 * w;
  // Top-left first, then clockwise on the image. RenderFrameInto relies on this order when it
  // pairs the corners with those of the plate picture and when it shifts the first two as the top
  // edge.
  const double corners[4][2] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
  std::array<QPointF, 4> out;
  for (int i = 0; i < 4; ++i) {
    double x = corners[i][0], y = corners[i][1], z = 0;
    // yaw about y
    double x1 = cy_ * x + sy * z, z1 = -sy * x + cy_ * z;
    // pitch about x
    double y2 = cp * y - sp * z1, z2 = sp * y + cp * z1;
    // roll about z
    double x3 = cr * x1 - sr * y2, y3 = sr * x1 + cr * y2;
    // Roll leaves the depth alone, so z2 from the pitch step still holds. With w = 160, yaw 18
    // degrees and no pitch or roll, f is 640 and the left edge lies 24.7 deeper: k = 640 / 664.7 =
    // 0.963 puts it 73.3 pixels left of the centre, while the right edge comes nearer and lands
    // 79.1 pixels right of it.
    const double k = f / (f + z2);
    out[static_cast<size_t>(i)] = QPointF(cx + x3 * k, cy + y3 * k);
  }
  return out;
}

// Draws the road and the vehicle front around the plate's place; returns the headlights.
std::vector<QRectF> DrawRoadAndVehicle(QPainter& p, int width, int height, const QRectF& plate, double plate_mm,
                                       Rng& rng) {
  // Road: a vertical gradient with lane marks.
  const double road = rng.Uniform(70, 150);
  QLinearGradient g(0, 0, 0, height);
  g.setColorAt(0, Grey(road * rng.Uniform(0.7, 1.1)));
  g.setColorAt(1, Grey(road * rng.Uniform(0.9, 1.3)));
  p.fillRect(QRectF(0, 0, width, height), g);
  p.setPen(Qt::NoPen);
  p.setBrush(Grey(std::min(255.0, road + rng.Uniform(50, 110))));
  for (int i = 0; i < 2; ++i) {
    const double x = width * (i == 0 ? rng.Uniform(0.02, 0.15) : rng.Uniform(0.85, 0.98));
    QPolygonF lane;
    // The marks widen from 8 pixels at the top to 20 at the bottom, and their feet move 12 pixels
    // outwards, the left one to the left and the right one to the right, as if seen in
    // perspective.
    lane << QPointF(x - 4, 0) << QPointF(x + 4, 0) << QPointF(x + 12 * (i ? 1 : -1) + 10, height)
         << QPointF(x + 12 * (i ? 1 : -1) - 10, height);
    p.drawPolygon(lane);
  }

  // The vehicle front, scaled to the plate: 1.65 to 2.3 m wide.
  const double vw = plate.width() * rng.Uniform(1650, 2300) / plate_mm;
  // The parts below are painted back to front and cover one another, so their order matters. Their
  // sizes follow vw: a plate 150 pixels and 335 mm wide on a 2000 mm vehicle gives about 896
  // pixels.
  const double cx = plate.center().x() + rng.Uniform(-0.08, 0.08) * vw;
  const double bottom = plate.bottom() + plate.height() * rng.Uniform(1.0, 1.8);
  const double top = plate.top() - vw * rng.Uniform(0.55, 0.8);
  const double body = rng.Uniform(30, 225);
  // Shadow under the vehicle.
  p.setBrush(Grey(road * 0.35));
  p.drawRoundedRect(QRectF(cx - vw * 0.52, bottom - plate.height() * 0.3, vw * 1.04, plate.height() * 0.9), 20, 20);
  // Tyres.
  p.setBrush(Grey(rng.Uniform(10, 35)));
  // The body drawn next hides most of each tyre; about 0.02 vw stays visible below its lower edge.
  for (int s : {-1, 1}) p.drawRoundedRect(QRectF(cx + s * vw * 0.4 - vw * 0.07, bottom - vw * 0.12, vw * 0.14, vw * 0.14), 6, 6);
  // Body.
  p.setBrush(Grey(body));
  p.drawRoundedRect(QRectF(cx - vw / 2, top, vw, bottom - top), vw * 0.08, vw * 0.08);
  // Windscreen.
  const double wy0 = top + (bottom - top) * 0.06;
  const double wy1 = top + (bottom - top) * rng.Uniform(0.32, 0.42);
  QPolygonF screen;
  screen << QPointF(cx - vw * 0.36, wy0) << QPointF(cx + vw * 0.36, wy0) << QPointF(cx + vw * 0.44, wy1)
         << QPointF(cx - vw * 0.44, wy1);
  p.setBrush(Grey(body * rng.Uniform(0.25, 0.6)));
  p.drawPolygon(screen);
  // Grille above the plate, with slats.
  const double gy0 = plate.top() - plate.height() * rng.Uniform(1.4, 2.2);
  const double gy1 = plate.top() - plate.height() * 0.25;
  const QRectF grille(cx - vw * 0.22, gy0, vw * 0.44, gy1 - gy0);
  p.setBrush(Grey(body * rng.Uniform(0.2, 0.5)));
  p.drawRoundedRect(grille, 8, 8);
  p.setBrush(Grey(body * rng.Uniform(0.5, 0.9)));
  // The step is at least 4 pixels, so a small grille cannot stall the loop. A 60-pixel grille has
  // a step of 10 and six slats, each 3.3 pixels high.
  for (double y = grille.top() + 4; y < grille.bottom() - 4; y += std::max(4.0, grille.height() / 6))
    p.drawRect(QRectF(grille.left() + 4, y, grille.width() - 8, std::max(1.5, grille.height() / 18)));
  // Headlights.
  std::vector<QRectF> lights;
  for (int s : {-1, 1}) {
    p.setBrush(Grey(rng.Uniform(170, 250)));
    const QPointF centre(cx + s * vw * 0.37, (gy0 + gy1) / 2);
    p.drawEllipse(centre, vw * 0.08, grille.height() * 0.35);
    // The ellipse's bounding box, from which RenderFrameInto later takes the centre and size of
    // the night glow.
    lights.push_back(QRectF(centre.x() - vw * 0.08, centre.y() - grille.height() * 0.35, vw * 0.16, grille.height() * 0.7));
  }
  // Bumper band behind the plate.
  p.setBrush(Grey(std::clamp(body + rng.Uniform(-40, 40), 0.0, 255.0)));
  p.drawRect(QRectF(cx - vw * 0.48, plate.top() - plate.height() * 0.15, vw * 0.96, plate.height() * 1.3));
  return lights;
}

// What the road leaves on a plate: faded paint, dirt, a shadow over part of it, a glare.
void DirtyPlate(QImage& image, const PlateStyle& style, double fade, bool dirt, bool shadow, bool glare, Rng& rng) {
  const int w = image.width();
  const int h = image.height();
  // Levels are pulled towards the middle between ground and ink: with 230 and 30, a fade of 0.5
  // gives 180 and 80. This runs before the painting below, so dirt, shadow and glare keep their
  // full strength. The loop takes one byte per pixel, so the image must be 8-bit.
  if (fade < 1.0) {
    const double mid = (style.ground_level + style.ink_level) / 2.0;
    for (int y = 0; y < h; ++y) {
      uchar* p = image.scanLine(y);
      for (int x = 0; x < w; ++x) p[x] = static_cast<uchar>(std::clamp(mid + fade * (p[x] - mid), 0.0, 255.0));
    }
  }
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::NoPen);
  if (dirt) {
    const int blotches = rng.Between(3, 12);
    for (int i = 0; i < blotches; ++i) {
      const int level = rng.Between(40, 160);
      p.setBrush(QColor(level, level, level, rng.Between(25, 90)));
      const double r = rng.Uniform(0.01, 0.06) * w;
      p.drawEllipse(QPointF(rng.Uniform(0, w), rng.Uniform(0, h)), r, r * rng.Uniform(0.4, 1.2));
    }
  }
  if (shadow) {
    QPolygonF poly;
    const double x0 = rng.Uniform(0.2, 0.8) * w;
    const double x1 = x0 + rng.Uniform(-0.3, 0.3) * w;
    const bool left = rng.Chance(0.5);
    // The shadow covers one side of a slanted edge from x0 at the top to x1 at the bottom. Its
    // other corners lie one pixel outside the image, so antialiasing leaves no pale rim along the
    // border.
    poly << QPointF(left ? -1 : w + 1, -1) << QPointF(x0, -1) << QPointF(x1, h + 1) << QPointF(left ? -1 : w + 1, h + 1);
    p.setBrush(QColor(0, 0, 0, rng.Between(50, 120)));
    p.drawPolygon(poly);
  }
  if (glare) {
    const QPointF c(rng.Uniform(0, w), rng.Uniform(0, h));
    QRadialGradient g(c, rng.Uniform(0.15, 0.4) * w);
    g.setColorAt(0, QColor(255, 255, 255, rng.Between(90, 180)));
    g.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(g);
    // Beyond its radius the gradient stays fully transparent, so filling the whole image changes
    // only the disc around c.
    p.drawRect(QRectF(0, 0, w, h));
  }
}

}  // namespace

FrameTruth RenderFrameInto(uint64_t seed, const FrameOptions& o, uint8_t* out_pixels, int out_stride) {
  FrameTruth t;
  t.seed = seed;
  t.width = o.width;
  t.height = o.height;
  Rng rng(DeriveSeed(seed, {0x46524D45u}));

  // The plate.
  const auto& kinds = PlateKinds();
  // A kind set by the caller skips the draw from rng, so the width and angles drawn later can
  // differ from those of a random-kind frame with the same seed.
  const int kind = FindPlateKind(o.kind) ? o.kind : kinds[static_cast<size_t>(rng.Below(static_cast<int>(kinds.size())))].kind;
  Rng content_rng = rng.Child(1);
  const PlateContent content = o.content ? *o.content : RandomContent(kind, content_rng);
  Rng layout_rng = rng.Child(2);
  const PlateDescription plate = DescribePlate(kind, content, &layout_rng);
  Rng style_rng = rng.Child(3);
  const PlateStyle style = RandomPlateStyle(plate, style_rng, o.faces);
  t.face_name = FontLibrary::Instance().face(style.digit_face).name;
  t.kind = plate.kind;
  t.text_cp949 = plate.text_cp949;
  t.text_utf8 = plate.text_utf8;

  const double frame_scale = o.width / static_cast<double>(kFrameWidth);
  // The width comes from the chosen kind, not from plate.kind, so the vehicle still has a size
  // when the content did not fit. A 2048-pixel frame scales a usual width of 150 to 240.
  const double pw = UsualPlateWidth(kind, rng) * frame_scale * o.plate_scale;
  // Without a fitting layout there are no millimetres to divide by, hence the fixed 2:1 shape.
  const double ph = plate.kind >= 0 ? pw * plate.height_mm / plate.width_mm : pw / 2;
  t.plate_width_px = pw;
  t.yaw_deg = rng.Uniform(-o.max_yaw_deg, o.max_yaw_deg);
  t.pitch_deg = rng.Uniform(-o.max_pitch_deg, o.max_pitch_deg);
  t.roll_deg = rng.Uniform(-o.max_roll_deg, o.max_roll_deg);
  const double margin = 0.1 * pw + 8;
  // The margin keeps the plate off the frame's edge: for pw = 150 in 1280 pixels it is 23, and cx
  // stays within 98 to 1182. The inner std::max keeps the upper bound from falling below the lower
  // one, which std::clamp does not allow; an oversized plate is then pinned to the lower bound.
  const double cx = std::clamp(rng.Uniform(o.min_centre_x, o.max_centre_x) * o.width, pw / 2 + margin, std::max(pw / 2 + margin, o.width - pw / 2 - margin));
  const double cy = std::clamp(rng.Uniform(o.min_centre_y, o.max_centre_y) * o.height, ph / 2 + margin, std::max(ph / 2 + margin, o.height - ph / 2 - margin));
  t.corners = ProjectPlate(cx, cy, pw, ph, Radians(t.yaw_deg), Radians(t.pitch_deg), Radians(t.roll_deg));

  t.blur = rng.Uniform(o.min_blur, o.max_blur);
  t.noise = rng.Uniform(o.min_noise, o.max_noise);
  t.contrast = rng.Uniform(o.min_contrast, o.max_contrast);
  t.night = rng.Chance(o.night_chance);
  const double scene_gain = t.night ? rng.Uniform(0.12, 0.35) : rng.Uniform(0.85, 1.1);
  // At night the camera's infrared flash lights the reflective plate far above the scene.
  const double plate_gain = t.night ? rng.Uniform(0.55, 1.15) : 1.0;
  // DirtyPlate goes on drawing from effect_rng, so the blotches and glare it places depend on the
  // draws made here. Keep these even when a value ends up unused.
  Rng effect_rng = rng.Child(6);
  const double shear = effect_rng.Uniform(-o.max_shear, o.max_shear);
  const int motion = effect_rng.Chance(o.motion_chance) ? effect_rng.Between(2, 5) : 0;
  const bool dirt = effect_rng.Chance(o.dirt_chance);
  const bool shadow = effect_rng.Chance(o.shadow_chance);
  const bool glare = effect_rng.Chance(o.glare_chance);
  const double fade = effect_rng.Chance(o.low_contrast_chance) ? effect_rng.Uniform(0.45, 0.8) : 1.0;
  const int jpeg = o.max_jpeg_quality > 0 ? effect_rng.Between(std::max(10, o.min_jpeg_quality), o.max_jpeg_quality) : 0;

  // Drawn in an image of our own (QPainter wants aligned rows), copied out at the end.
  QImage frame(o.width, o.height, QImage::Format_Grayscale8);
  // This pointer stays valid only while frame is unshared: a copy of the QImage would make the
  // next painter detach and leave pixels on the old data. The new image is uninitialised until the
  // road gradient fills it.
  uint8_t* pixels = frame.bits();
  const int stride = static_cast<int>(frame.bytesPerLine());
  std::vector<QRectF> lights;
  {
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing, true);
    Rng scene_rng = rng.Child(4);
    lights = DrawRoadAndVehicle(p, o.width, o.height, QRectF(cx - pw / 2, cy - ph / 2, pw, ph),
                                plate.kind >= 0 ? plate.width_mm : 335.0, scene_rng);
  }
  // Measured before the plate and the glow are drawn, and used again for the plate, so that scene
  // and plate are stretched about the same level.
  const double mean = MeanLevel(pixels, o.width, o.height, stride);
  ScaleLevels(pixels, o.width, o.height, stride, t.contrast, mean, scene_gain);
  if (t.night) {
    // Headlights glare in the dark.
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    for (const auto& l : lights) {
      // Painted after the scene was darkened, so the lamps stay near white. The radius is the
      // lamp's full width, twice its half-width, which lets the light spill past the lamp.
      QRadialGradient glow(l.center(), l.width());
      glow.setColorAt(0, Grey(255));
      glow.setColorAt(0.35, Grey(235));
      glow.setColorAt(1, QColor(0, 0, 0, 0));
      p.setBrush(glow);
      p.drawEllipse(l.center(), l.width(), l.width() * 0.7);
    }
  }

  if (plate.kind >= 0) {
    // The plate is drawn a little larger than it appears and warped onto its corners; at
    // night the flash lights it far more than the scene.
    const int render_w = std::max(32, static_cast<int>(std::lround(pw * 1.3)));
    RenderedPlate r = RenderPlate(plate, style, render_w);
    // Dirt, shadow and glare go on before the levels are scaled, so the flash gain acts on them as
    // on the paint. With mean 100 and contrast 1, a scene level of 150 at gain 0.2 becomes 30,
    // while a plate level of 220 at gain 0.8 becomes 176.
    DirtyPlate(r.image, style, fade, dirt, shadow, glare, effect_rng);
    ScaleLevels(r.image.bits(), r.image.width(), r.image.height(), static_cast<int>(r.image.bytesPerLine()), t.contrast,
                mean, plate_gain);
    QPolygonF source;
    source << QPointF(0, 0) << QPointF(r.image.width(), 0) << QPointF(r.image.width(), r.image.height())
           << QPointF(0, r.image.height());
    QPolygonF target;
    const double dx = shear * ph;
    // Only the two top corners move, which slants the plate: a shear of 0.06 on a 75-pixel height
    // shifts them by 4.5 pixels.
    for (size_t i = 0; i < t.corners.size(); ++i) target << t.corners[i] + QPointF(i < 2 ? dx : 0.0, 0.0);
    QTransform warp;
    // If no transform maps one quadrilateral to the other, the plate is not drawn and char_boxes
    // stays empty.
    if (QTransform::quadToQuad(source, target, warp)) {
      QPainter p(&frame);
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setRenderHint(QPainter::SmoothPixmapTransform, true);
      p.setTransform(warp);
      p.drawImage(QPointF(0, 0), r.image);
      p.end();
      for (const auto& box : r.char_boxes) {
        // mapRect gives the upright box around the warped character; rounding outwards then keeps
        // all of it inside.
        const QRectF b = warp.mapRect(box);
        t.char_boxes.push_back({static_cast<int32_t>(std::floor(b.left())), static_cast<int32_t>(std::floor(b.top())),
                                static_cast<int32_t>(std::ceil(b.right())), static_cast<int32_t>(std::ceil(b.bottom()))});
      }
    }
  }
  double x0 = o.width, y0 = o.height, x1 = 0, y1 = 0;
  for (const auto& c : t.corners) {
    x0 = std::min(x0, c.x());
    y0 = std::min(y0, c.y());
    x1 = std::max(x1, c.x());
    y1 = std::max(y1, c.y());
  }
  // The right and bottom edges are exclusive, so they may equal the frame's size: corners from
  // 100.2 to 250.7 give 100 to 251.
  t.plate_box = {static_cast<int32_t>(std::clamp(std::floor(x0), 0.0, static_cast<double>(o.width))),
                 static_cast<int32_t>(std::clamp(std::floor(y0), 0.0, static_cast<double>(o.height))),
                 static_cast<int32_t>(std::clamp(std::ceil(x1), 0.0, static_cast<double>(o.width))),
                 static_cast<int32_t>(std::clamp(std::ceil(y1), 0.0, static_cast<double>(o.height)))};

  // The order follows a camera: blur comes before noise, which would otherwise be smoothed away,
  // and the JPEG-like loss comes last so that it also coarsens the noise.
  GaussianBlur(pixels, o.width, o.height, stride, t.blur);
  MotionBlur(pixels, o.width, o.height, stride, motion);
  Rng noise_rng = rng.Child(5);
  // Night raises a sigma of 4 to 6; t.noise keeps the value before this factor.
  AddNoise(pixels, o.width, o.height, stride, t.night ? t.noise * 1.5 : t.noise, noise_rng);
  if (jpeg > 0) JpegLike(pixels, o.width, o.height, stride, jpeg);
  // Copied row by row because the two strides may differ; bytes past o.width in the caller's rows
  // are left alone.
  for (int y = 0; y < o.height; ++y)
    std::copy(pixels + static_cast<size_t>(y) * stride, pixels + static_cast<size_t>(y) * stride + o.width,
              out_pixels + static_cast<size_t>(y) * out_stride);
  return t;
}

Frame RenderFrame(uint64_t seed, const FrameOptions& options) {
  Frame f;
  f.pixels.assign(static_cast<size_t>(options.width) * static_cast<size_t>(options.height), 0);
  f.truth = RenderFrameInto(seed, options, f.pixels.data(), options.width);
  return f;
}

SceneFill MakeSceneSource(uint64_t seed, FrameOptions options) {
  // The fonts are loaded here, on the caller's thread, not on the camera's.
  EnsureGuiApplication();
  FontLibrary::Instance();
  // Copies of the returned function share this counter, so no two of them hand out the same frame.
  auto next = std::make_shared<std::atomic<uint64_t>>(seed);
  return [next, options](uint8_t* pixels, int width, int height, int stride) {
    // A refused call returns before the counter moves and so uses up no seed.
    if (!pixels || width < 64 || height < 64 || stride < width) return false;
    FrameOptions sized = options;
    sized.width = width;
    sized.height = height;
    RenderFrameInto(next->fetch_add(1), sized, pixels, stride);
    return true;
  };
}

}  // namespace plategen
