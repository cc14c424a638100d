/*
 * Paints the readers' debug output into one in-memory picture. Each drawing call locks the mutex,
 * counts itself in calls_ and opens a painter of its own. FillRect also uses that count to decide
 * whether a fill of the whole picture should first save the finished page.
 */
#include "debug_canvas.h"

#include <QFont>
#include <QPainter>
#include <algorithm>

#include "platform/text.h"

namespace plateread {

namespace {

// The 16 palette colours of the drawing layer.
QColor Palette(int colour) {
  // Colours are looked up in two steps: index 14 gives kOrder[14] = 11, which is 0xffff00, yellow.
  // Indexes above 15 wrap round.
  static const QRgb kColours[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xc0c0c0,
                                    0x808080, 0xff0000, 0x00ff00, 0xffff00, 0x0000ff, 0xff00ff, 0x00ffff, 0xffffff};
  // Palette index order of the drawing layer: 0 black ... 14 yellow, 15 white.
  static const int kOrder[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  return QColor(kColours[kOrder[colour & 15]]);
}

}  // namespace

DebugCanvas::DebugCanvas() : image_(1280, 1024, QImage::Format_RGB32) { image_.fill(Qt::black); }

// Resetting the count keeps a whole-picture fill that follows directly from saving an empty page;
// the page number runs on.
void DebugCanvas::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  image_.fill(Qt::black);
  calls_ = 0;
}

// Numbering restarts at 0, and an empty prefix turns page saving off.
void DebugCanvas::KeepPages(const std::string& prefix) {
  std::lock_guard<std::mutex> lock(mutex_);
  page_prefix_ = prefix;
  page_ = 0;
}

bool DebugCanvas::Save(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  return image_.save(QString::fromStdString(path));
}

void DebugCanvas::Text(int x, int y, std::string_view cp949_text, int size_index) {
  // Takes no lock here, since ColorText locks the same mutex and it is not recursive.
  ColorText(x, y, 14, cp949_text, size_index);
}

void DebugCanvas::ColorText(int x, int y, int colour, std::string_view cp949_text, int size_index) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++calls_;
  QPainter p(&image_);
  QFont font("NanumGothic");
  font.setPixelSize(size_index == 2 ? 26 : (size_index == 1 ? 20 : 14));
  p.setFont(font);
  p.setPen(Palette(colour));
  // Qt places text by its baseline, so the font height is added to make y roughly the top.
  p.drawText(x, y + font.pixelSize(), QString::fromStdString(platform::Cp949ToUtf8(cp949_text)));
}

void DebugCanvas::Rect(int x0, int y0, int x1, int y1, int colour) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++calls_;
  QPainter p(&image_);
  p.setPen(Palette(colour));
  p.setBrush(Qt::NoBrush);
  // The one-pixel outline includes the far corner, whereas the fill in FillRect stops just before
  // it.
  p.drawRect(std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0));
}

void DebugCanvas::FillRect(int x0, int y0, int x1, int y1, int colour) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!page_prefix_.empty() && calls_ > 0 && std::min(x0, x1) <= 0 && std::min(y0, y1) <= 0 &&
      std::abs(x1 - x0) >= image_.width() && std::abs(y1 - y0) >= image_.height())
    image_.save(QString::fromStdString(page_prefix_ + "_" + std::to_string(page_++) + ".png"));
  ++calls_;
  QPainter p(&image_);
  p.fillRect(std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0), Palette(colour));
}

void DebugCanvas::GrayRows(int x, int y, uint8_t** rows, int width, int height, float zoom) {
  if (!rows || width <= 0 || height <= 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  ++calls_;
  QImage grey(width, height, QImage::Format_Grayscale8);
  // Copied row by row because the source rows are separate pointers and Qt pads its own rows.
  for (int r = 0; r < height; ++r) std::copy(rows[r], rows[r] + width, grey.scanLine(r));
  QPainter p(&image_);
  // At least one pixel each way, however small the zoom.
  const int w = std::max(1, static_cast<int>(width * zoom));
  const int h = std::max(1, static_cast<int>(height * zoom));
  p.drawImage(QRect(x, y, w, h), grey);
}

}  // namespace plateread
