// Recogniser A's plate area record, through which the digit reader hands an area of the
// normalised plate to the reading stages, and the options of a reading. The candidate
// records of the finder are in plate_cand.h.
#pragma once

#include <cstdint>

#include "plate/image_helpers.h"
#include "plate/plate_cand.h"
#include "plate/plate_types.h"

namespace plate {

// An area of the normalised plate: the number area (tag 'r': crops of the plate, its
// smoothed image and its dark-level image) or the letter area (tag 'h': crops of the
// plate, its local-mean image and its dark-level image).
struct PLATEAREAINFO {
  char tag = 0;
  char kind = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint8_t stageResult = 0;
  Rows images[3] = {nullptr, nullptr, nullptr};
};

// The recognition options of one RecognizePlate call, handed to recogniser A's digit
// reader, and the size of the front end's work image (the digit reader re-crops from it).
struct PlateReadOptions {
  int refPlateWidth = 0;   // nRefPlateWidth
  int tiltMode = 0;        // nTiltMode
  float shear = 0.0f;      // fShear
  int slantEstimate = 1;   // nSlantEstimate
  int workWidth = 0;       // the work image's size; 0 x 0 forbids the re-crop
  int workHeight = 0;
};

}  // namespace plate
