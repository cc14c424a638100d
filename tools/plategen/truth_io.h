// Files of generated frames: the image (binary PGM or PNG), the ground truth as text
// lines "key=value" (UTF-8) and the plate text as raw CP949 bytes.
#pragma once

#include <string>

#include "frame_render.h"

namespace plategen {

// The ground-truth text of a frame whose image file is image_name:
//   image, seed, width, height, kind, text_utf8, text_cp949 (hex bytes), plate_box
//   (x0 y0 x1 y1, x1 and y1 exclusive), corners (x y four times: top-left, top-right,
//   bottom-right, bottom-left), char_boxes (x0 y0 x1 y1 per character, separated by ';'),
//   plate_width, yaw, pitch, roll, blur, noise, contrast, night (0 or 1).
std::string FormatTruth(const FrameTruth& truth, const std::string& image_name);

// The CP949 bytes as upper-case hex.
std::string HexBytes(const std::string& bytes);

bool WritePgm(const std::string& path, const uint8_t* pixels, int width, int height);

// Writes <dir>/<stem>.pgm (or .png), <stem>.txt and <stem>.plate; false on a write error.
bool WriteFrameFiles(const std::string& dir, const std::string& stem, const Frame& frame, bool png);

}  // namespace plategen
