// Image files of the simulated cameras, decoded with Qt's image reader.
#include <QImage>
#include <QImageReader>
#include <QString>

#include <cstring>

#include "sdk/sim_camera.h"

namespace camsdk {

bool LoadImageFile(const std::string& path, PixelFormat format, unsigned* width, unsigned* height,
                   std::vector<uint8_t>* pixels, std::string* error) {
  QImageReader reader(QString::fromStdString(path));
  QImage image = reader.read();
  if (image.isNull()) {
    *error = "cannot read image " + path + ": " + reader.errorString().toStdString();
    return false;
  }
  // A zero in either size means the file decides both: a width of 640 with a height of 0 is
  // replaced along with the height.
  if (*width == 0 || *height == 0) {
    *width = static_cast<unsigned>(image.width());
    *height = static_cast<unsigned>(image.height());
  }
  const unsigned bpp = format == PixelFormat::kRgb8 ? 3 : 1;
  // The cast makes the product 64 bits wide; in 32 bits, 65536 x 65536 would wrap to 0 and pass
  // the limit.
  if (static_cast<uint64_t>(*width) * *height * bpp > kMaxImageBytes) {
    *error = "image " + path + " too large";
    return false;
  }
  if (static_cast<unsigned>(image.width()) != *width || static_cast<unsigned>(image.height()) != *height) {
    image = image.scaled(static_cast<int>(*width), static_cast<int>(*height), Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation);
  }
  image = image.convertToFormat(bpp == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
  if (image.isNull()) {  // no memory for the scaled or converted copy
    *error = "cannot convert image " + path;
    return false;
  }
  const size_t row_bytes = static_cast<size_t>(*width) * bpp;
  pixels->resize(row_bytes * *height);
  for (unsigned y = 0; y < *height; ++y) {
    // Rows are copied one at a time because QImage pads its scan lines to 4 bytes: an RGB row 5
    // pixels wide has 15 bytes of pixels in a 16-byte line, while the output is packed.
    std::memcpy(pixels->data() + y * row_bytes, image.constScanLine(static_cast<int>(y)), row_bytes);
  }
  return true;
}

}  // namespace camsdk
