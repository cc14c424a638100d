/*
 * Paints the recognisers' debug drawings into an image held in memory, which can be written out as
 * PNG. Each drawing call opens its own painter on the shared image, so later calls paint over
 * earlier ones, and adds one to a counter that Clear resets together with the picture. Text
 * arrives in CP949 and is converted before Qt draws it.
 */
#include "debug_canvas.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>
#include <algorithm>

#include "platform/text.h"

namespace recogb_test {

namespace {

QColor Palette(int index) {
  static const QColor kColours[16] = {
      QColor(0, 0, 0),       QColor(128, 0, 0),     QColor(0, 128, 0),   QColor(128, 128, 0),
      QColor(0, 0, 128),     QColor(128, 0, 128),   QColor(0, 128, 128), QColor(192, 192, 192),
      QColor(128, 128, 128), QColor(255, 0, 0),     QColor(0, 255, 0),   QColor(255, 255, 0),
      QColor(0, 0, 255),     QColor(255, 0, 255),   QColor(0, 255, 255), QColor(255, 255, 255),
  };
  // An index outside the palette is clamped, so -1 draws black and 20 draws white.
  return kColours[std::clamp(index, 0, 15)];
}

}  // namespace

DebugCanvas::DebugCanvas(int width, int height)
    : image_(std::make_unique<QImage>(width, height, QImage::Format_RGB32)) {
  // A new QImage holds undefined pixels until it is filled.
  Clear();
}

// Defined here because unique_ptr needs the complete QImage to delete it, and the header only
// declares that class.
DebugCanvas::~DebugCanvas() = default;

void DebugCanvas::Clear() {
  image_->fill(Qt::black);
  drawings_ = 0;
}

void DebugCanvas::Text(int x, int y, std::string_view text, int size_index) { ColorText(x, y, 14, text, size_index); }

void DebugCanvas::ColorText(int x, int y, int colour, std::string_view text, int size_index) {
  QPainter p(image_.get());
  QFont font = p.font();
  font.setPixelSize(size_index == 2 ? 26 : size_index == 1 ? 20 : 14);
  p.setFont(font);
  p.setPen(Palette(colour));
  // drawText takes the baseline, so the font's pixel size is added to make y roughly the top of
  // the text.
  p.drawText(x, y + font.pixelSize(), QString::fromStdString(platform::Cp949ToUtf8(std::string(text))));
  ++drawings_;
}

void DebugCanvas::Rect(int x0, int y0, int x1, int y1, int colour) {
  QPainter p(image_.get());
  p.setPen(Palette(colour));
  p.setBrush(Qt::NoBrush);
  // The corners may come in either order. The one-pixel outline includes x1 and y1, while fillRect
  // below stops one short of them.
  p.drawRect(std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0));
  ++drawings_;
}

void DebugCanvas::FillRect(int x0, int y0, int x1, int y1, int colour) {
  QPainter p(image_.get());
  p.fillRect(std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0), Palette(colour));
  ++drawings_;
}

void DebugCanvas::GrayRows(int x, int y, uint8_t** rows, int width, int height, float zoom) {
  // A refused image draws nothing and is not counted.
  if (!rows || width <= 0 || height <= 0 || width > 4000 || height > 4000) return;
  QImage gray(width, height, QImage::Format_Grayscale8);
  for (int r = 0; r < height; ++r) std::copy(rows[r], rows[r] + width, gray.scanLine(r));
  QPainter p(image_.get());
  // A small zoom could cut the size to 0, so at least one pixel is kept.
  const int w = std::max(1, static_cast<int>(width * zoom));
  const int h = std::max(1, static_cast<int>(height * zoom));
  p.drawImage(QRect(x, y, w, h), gray);
  ++drawings_;
}

bool DebugCanvas::Save(const std::string& path) const { return image_->save(QString::fromStdString(path), "PNG"); }

}  // namespace recogb_test
