// Records that travel between the plate finder, the front end and the readers: the plate
// candidate (160 bytes, written byte for byte into dump files), its character boxes, and
// recogniser A's plate area record, through which the digit reader hands an area of the
// normalised plate to the reading stages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plate/image_helpers.h"
#include "plate/plate_types.h"

namespace plate {

// One plate candidate. Coordinates are in work-image pixels at full resolution.
struct PLATECANDINFO {
  uint8_t kind;           // 0: plate kind (pl_attr)
  uint8_t scale;          // 1: 1 or 2, the scale it was found at
  uint8_t byte2;          // 2
  uint8_t byte3;          // 3
  uint16_t left;          // 4: plate left
  uint16_t top;           // 6: plate top
  uint8_t grayA;          // 8: recogniser A's grey level
  uint8_t present;        // 9: nonzero when the slot holds a candidate
  uint8_t byte10;         // 10
  uint8_t finderGray;     // 11: mean grey as the finder measured it
  uint8_t byte12;         // 12: 156 before recogniser B reads the candidate
  uint8_t byte13;         // 13
  uint8_t byte14;         // 14
  uint8_t markFlag;       // 15
  uint8_t level;          // 16: the finder's binary level
  uint8_t tallVariant;    // 17
  uint16_t width;         // 18: plate width; recogniser A: normalised width
  uint16_t height;        // 20: plate height; recogniser A: normalised height
  uint8_t spare22[80];    // 22
  uint8_t zero102[12];    // 102
  uint8_t byte114;        // 114
  uint8_t byte115;        // 115
  float meanSlant;        // 116
  float meanSlope;        // 120: the finder's mean slope; recogniser A: its vertical skew
  float score;            // 124: reading score, lower is better
  PixelRect plateBox;     // 128
  PixelRect charBox;      // 144: the digit group's box
};
static_assert(sizeof(PLATECANDINFO) == 160);
static_assert(offsetof(PLATECANDINFO, left) == 4);
static_assert(offsetof(PLATECANDINFO, grayA) == 8);
static_assert(offsetof(PLATECANDINFO, finderGray) == 11);
static_assert(offsetof(PLATECANDINFO, markFlag) == 15);
static_assert(offsetof(PLATECANDINFO, tallVariant) == 17);
static_assert(offsetof(PLATECANDINFO, width) == 18);
static_assert(offsetof(PLATECANDINFO, height) == 20);
static_assert(offsetof(PLATECANDINFO, meanSlant) == 116);
static_assert(offsetof(PLATECANDINFO, meanSlope) == 120);
static_assert(offsetof(PLATECANDINFO, score) == 124);
static_assert(offsetof(PLATECANDINFO, plateBox) == 128);
static_assert(offsetof(PLATECANDINFO, charBox) == 144);

// The character boxes of one candidate, relative to the candidate's plate left and top.
struct PLATESEGINFO {
  PixelRect boxes[10];
  uint8_t reserved[10];
  uint8_t count;  // 4 for kinds 0, 3 and 4; 6 for 8, 9 and 12; 7 for 19
  uint8_t byte171;
};
static_assert(sizeof(PLATESEGINFO) == 172);
static_assert(offsetof(PLATESEGINFO, count) == 170);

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
