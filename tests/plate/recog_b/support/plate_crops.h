// Plate crops for recogniser B drawn by the plate generator: a plate of one kind at the
// size the front end hands it on, in the polarity the kind's stage reads, with its
// candidate record and the text the station should report.
#pragma once

#include <cstdint>
#include <string>

#include "plate/image_helpers.h"

namespace recogb_test {

struct CropOptions {
  bool nominal = false;      // the nominal style, no blur and no noise
  double max_blur = 0.7;     // Gaussian sigma, pixels
  double max_noise = 4.0;    // grey levels
  double max_roll_deg = 0.0;
  double roll_deg = 0.0;     // a fixed rotation (degrees, clockwise) added to the random one
};

struct PlateCrop {
  int kind = 0;
  std::string truth;         // 12 CP949 characters
  uint8_t candidate[160] = {};
  plate::PaddedImage image;  // the crop, with room past its last column and row
  int width = 0;
  int height = 0;
  plate::Rows rows() const { return image.rows(); }
};

// Makes the fonts ready (a QGuiApplication, offscreen); call once before MakePlateCrop.
void PrepareGenerator();
// The crop of plate `seed` of the kind; kind -1 in the result when the generator has no
// layout for the kind.
PlateCrop MakePlateCrop(int kind, uint64_t seed, const CropOptions& options = {});
// The width the front end normalises a plate of the kind to.
int NormalisedWidth(int kind);
// The kinds recogniser B reads and the generator draws.
const int* ReadKinds(int* count);
// A printable UTF-8 form of a CP949 plate text.
std::string Printable(const std::string& cp949);

}  // namespace recogb_test
