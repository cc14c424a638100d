/*
 * Stores one rendered frame as three files sharing a stem: the picture, its ground truth as text
 * and the bare plate bytes. WriteFrameFiles runs the whole job, taking the image size from the
 * truth record and the truth text from FormatTruth. The three writes do not depend on each other,
 * so a failed image still leaves the other two attempted, and the result is true only when all
 * three succeed.
 */
#include "truth_io.h"

#include <QImage>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace plategen {

namespace {

// Writes the bytes and closes the file: a write error shows only once the buffer is
// flushed, so the check comes after the close.
bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
  f.close();
  return !f.fail();
}

}  // namespace

// The loop variable is unsigned because a signed byte of 0x80 or more would shift to a negative
// table index. The byte 0xB0 gives "B0".
std::string HexBytes(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : bytes) {
    s += kHex[c >> 4];
    s += kHex[c & 15];
  }
  return s;
}

std::string FormatTruth(const FrameTruth& t, const std::string& image_name) {
  std::ostringstream o;
  // Fixed notation with two decimals holds for the floating-point values below, so 0.5 is written
  // 0.50; integers are unaffected.
  o.setf(std::ios::fixed);
  o.precision(2);
  o << "image=" << image_name << "\n";
  o << "seed=" << t.seed << "\n";
  o << "width=" << t.width << "\nheight=" << t.height << "\n";
  o << "kind=" << t.kind << "\n";
  o << "text_utf8=" << t.text_utf8 << "\n";
  o << "text_cp949=" << HexBytes(t.text_cp949) << "\n";
  o << "plate_box=" << t.plate_box.x0 << " " << t.plate_box.y0 << " " << t.plate_box.x1 << " " << t.plate_box.y1 << "\n";
  o << "corners=";
  for (size_t i = 0; i < t.corners.size(); ++i) o << (i ? " " : "") << t.corners[i].x() << " " << t.corners[i].y();
  o << "\nchar_boxes=";
  for (size_t i = 0; i < t.char_boxes.size(); ++i) {
    const auto& b = t.char_boxes[i];
    o << (i ? ";" : "") << b.x0 << " " << b.y0 << " " << b.x1 << " " << b.y1;
  }
  o << "\nplate_width=" << t.plate_width_px << "\n";
  o << "yaw=" << t.yaw_deg << "\npitch=" << t.pitch_deg << "\nroll=" << t.roll_deg << "\n";
  o << "blur=" << t.blur << "\nnoise=" << t.noise << "\ncontrast=" << t.contrast << "\n";
  o << "night=" << (t.night ? 1 : 0) << "\n";
  return o.str();
}

bool WritePgm(const std::string& path, const uint8_t* pixels, int width, int height) {
  std::ofstream f(path, std::ios::binary);
  if (!f) return false;
  // The single newline after 255 ends the header and the pixels follow at once, width bytes to a
  // row without padding.
  f << "P5\n" << width << " " << height << "\n255\n";
  f.write(reinterpret_cast<const char*>(pixels), static_cast<std::streamsize>(width) * height);
  f.close();
  return !f.fail();
}

bool WriteFrameFiles(const std::string& dir, const std::string& stem, const Frame& frame, bool png) {
  const std::string base = dir + "/" + stem;
  const std::string image_name = stem + (png ? ".png" : ".pgm");
  bool ok;
  if (png) {
    // The image only refers to the frame's pixels. The row length is passed because Qt would
    // otherwise assume rows padded to four bytes.
    const QImage image(frame.pixels.data(), frame.truth.width, frame.truth.height, frame.truth.width,
                       QImage::Format_Grayscale8);
    ok = image.save(QString::fromStdString(base + ".png"));
  } else {
    ok = WritePgm(base + ".pgm", frame.pixels.data(), frame.truth.width, frame.truth.height);
  }
  const bool truth_ok = WriteBytes(base + ".txt", FormatTruth(frame.truth, image_name));
  const bool text_ok = WriteBytes(base + ".plate", frame.truth.text_cp949);
  return ok && truth_ok && text_ok;
}

}  // namespace plategen
