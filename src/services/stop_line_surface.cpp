/*
 * Keeps an off-screen picture that shares pixel coordinates with a one-byte-per-pixel frame. Each
 * painting call draws a rectangle on the picture, then reads the covered pixels back and writes
 * one of two grey levels into the frame.
 */
#include "services/stop_line_surface.h"

#include <QColor>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

struct StopLineSurface::Impl {
  QImage image;
  QFont font;
  bool has_font = false;
};

StopLineSurface::StopLineSurface(int width, int height, int font_height, int font_width)
    : impl_(std::make_unique<Impl>()) {
  // Sizes below 1 become 1, since a null image cannot be painted on.
  impl_->image = QImage(width > 0 ? width : 1, height > 0 ? height : 1, QImage::Format_RGB32);
  impl_->image.fill(Qt::black);
  // Fonts need the GUI application; the station's main program has one.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    impl_->font = QFont(QStringLiteral("NanumGothic"));
    impl_->font.setPixelSize(font_height);
    impl_->font.setWeight(QFont::DemiBold);  // 600
    // Stretch is a percentage in integer arithmetic: width 10 at height 20 gives 50.
    impl_->font.setStretch(font_width > 0 && font_height > 0 ? font_width * 100 / font_height : 100);
    impl_->has_font = true;
  }
}

StopLineSurface::~StopLineSurface() = default;

int StopLineSurface::width() const { return impl_->image.width(); }
int StopLineSurface::height() const { return impl_->image.height(); }
bool StopLineSurface::has_font() const { return impl_->has_font; }

std::string StopLineSurface::font_family() const {
  return impl_->has_font ? QFontInfo(impl_->font).family().toStdString() : std::string();
}

// The picture is not cleared between calls, so earlier bands remain outside the new rectangle.
void StopLineSurface::PaintBand(BYTE* frame, int frame_width, int frame_height, int x, int y, int band_width,
                                int band_height) {
  QImage& image = impl_->image;
  {
    // This scope ends the painter before the pixels are read.
    QPainter painter(&image);
    if (impl_->has_font) painter.setFont(impl_->font);
    // With x = 10 and band_width = 4 the outline falls on columns 9 and 14, while the loop reads
    // 10 to 13.
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    // A one-pixel outline over (x - 1 .. x + band_width, y - 1 .. y + band_height), the
    // inside filled white.
    painter.drawRect(QRect(x - 1, y - 1, band_width + 1, band_height + 1));
  }
  for (int r = 0; r < band_height; ++r) {
    const int fy = y + r;
    if (fy < 0 || fy >= frame_height) continue;
    // Rows are packed without padding, so the stride equals frame_width.
    BYTE* row = frame + static_cast<size_t>(fy) * static_cast<size_t>(frame_width);
    for (int k = 0; k < band_width; ++k) {
      const int fx = x + k;
      if (fx < 0 || fx >= frame_width) continue;
      bool black = false;
      // The mask drops the alpha byte; opaque black reads as 0xFF000000.
      if (image.valid(fx, fy)) black = (image.pixel(fx, fy) & 0xFFFFFFu) == 0;
      row[fx] = black ? 255 : 150;
    }
  }
}
