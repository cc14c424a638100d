/*
 * Draws one row per plate kind: the label, then flat plates, then crops of rendered vehicle
 * frames. The random choices come from the sheet's seed combined with the kind and the column, so
 * a sample does not depend on the other rows or on the order of drawing.
 */
#include "contact_sheet.h"

#include <QFont>
#include <QPainter>
#include <algorithm>
#include <string>

#include "frame_render.h"
#include "plate_render.h"

namespace plategen {

namespace {

constexpr int kRowHeight = 112;
constexpr int kLabelWidth = 250;
constexpr int kGap = 8;
constexpr int kPlates = 4;
constexpr int kFrames = 2;

QImage Fit(const QImage& image, int height) {
  return image.scaledToHeight(height, Qt::SmoothTransformation);
}

}  // namespace

QImage MakeContactSheet(uint64_t seed) {
  const auto& kinds = PlateKinds();
  // 112 - 2 x 8 - 16 = 80 pixels for the picture; the 16 taken off leave room for the caption line
  // under it.
  const int cell_h = kRowHeight - 2 * kGap - 16;
  QImage sheet(kLabelWidth + kPlates * 240 + kFrames * 230, static_cast<int>(kinds.size()) * kRowHeight + kGap,
               QImage::Format_Grayscale8);
  sheet.fill(Qt::white);
  QPainter p(&sheet);
  p.setRenderHint(QPainter::Antialiasing, true);
  QFont font("NanumGothic");
  font.setPixelSize(13);
  p.setFont(font);
  int y = kGap;
  for (const auto& k : kinds) {
    const auto row = static_cast<uint64_t>(k.kind);
    p.setPen(Qt::black);
    p.drawText(QRectF(kGap, y, kLabelWidth - 2 * kGap, cell_h), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
               QString("kind %1\n%2").arg(k.kind).arg(QString::fromUtf8(k.name)));
    int x = kLabelWidth;
    for (int i = 0; i < kPlates; ++i) {
      Rng rng(DeriveSeed(seed, {row, static_cast<uint64_t>(i)}));
      // The content and the style draw from the same generator in turn, so swapping these steps
      // would change the samples of a given seed.
      const PlateDescription d = DescribePlate(k.kind, RandomContent(k.kind, rng), &rng);
      // The first plate of a row shows the nominal style, as a reference for the random ones
      // beside it.
      const PlateStyle s = i == 0 ? NominalPlateStyle(d) : RandomPlateStyle(d, rng);
      const QImage plate = Fit(RenderPlate(d, s, 400).image, cell_h);
      // Wide plates shrink to 230 pixels, which leaves a gap of 10 in the 240-pixel column.
      const QImage shown = plate.width() > 230 ? plate.scaledToWidth(230, Qt::SmoothTransformation) : plate;
      p.drawImage(x, y, shown);
      p.drawText(QRectF(x, y + cell_h + 1, 230, 15), Qt::AlignLeft, QString::fromStdString(d.text_utf8));
      x += 240;
    }
    for (int i = 0; i < kFrames; ++i) {
      FrameOptions o;
      o.kind = k.kind;
      o.night_chance = i == 1 ? 1.0 : 0.0;
      // Streams 100 and 101 keep the frames' seeds apart from those of the plates, which use 0 to
      // 3.
      const Frame f = RenderFrame(DeriveSeed(seed, {row, 100u + static_cast<uint64_t>(i)}), o);
      // This image only wraps the pixels of f, so f must outlive it; copy() below makes the crop
      // independent.
      const QImage frame(f.pixels.data(), o.width, o.height, o.width, QImage::Format_Grayscale8);
      const auto& b = f.truth.plate_box;
      // The margin is a third of the plate's width on each side and half its height above and
      // below, clipped to the frame.
      const int mx = (b.x1 - b.x0) / 3, my = (b.y1 - b.y0) / 2;
      const QRect crop = QRect(QPoint(b.x0 - mx, b.y0 - my), QPoint(b.x1 + mx, b.y1 + my)).intersected(frame.rect());
      QImage shown = Fit(frame.copy(crop), cell_h);
      if (shown.width() > 220) shown = shown.scaledToWidth(220, Qt::SmoothTransformation);
      p.drawImage(x, y, shown);
      p.drawText(QRectF(x, y + cell_h + 1, 220, 15), Qt::AlignLeft,
                 QString(i == 1 ? "night, %1" : "day, %1").arg(QString::fromStdString(f.truth.text_utf8)));
      x += 230;
    }
    y += kRowHeight;
  }
  return sheet;
}

}  // namespace plategen
