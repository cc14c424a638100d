// The records the plate finder hands to the readers: a plate candidate (PLATECANDINFO,
// 160 bytes, written byte for byte into the recognisers' dump files) and its character
// boxes (PLATESEGINFO, 172 bytes).
#pragma once

#include <cstddef>
#include <cstdint>

#include "plate/plate_types.h"

namespace plate {

// One plate candidate. The finder writes the fields named below; the readers own the
// bytes the finder leaves as the caller cleared them.
struct PLATECANDINFO {
  uint8_t pl_attr;           // 0: plate kind; recogniser A may change it
  uint8_t byScale;           // 1: scale the candidate was found at (1 or 2)
  uint8_t byZero2;           // 2: set to 0 by the finder
  uint8_t byReserved3;       // 3
  uint16_t wLeft;            // 4: plate left, full resolution
  uint16_t wTop;             // 6: plate top, full resolution
  uint8_t byGray;            // 8: 1 from the finder; recogniser A's grey level
  uint8_t bPresent;          // 9: 1 = the slot holds a candidate
  uint8_t byReserved10;      // 10
  uint8_t byFinderGray;      // 11: mean grey the finder measured
  uint8_t byBWidthMark;      // 12: 156 before recogniser B reads the candidate
  uint8_t byReserved13[2];   // 13-14
  uint8_t bFailed;           // 15: flag of the digit reader and of recogniser B
  uint8_t byLevel;           // 16: binary level of the match record
  uint8_t bTall;             // 17: tall-variant flag
  uint16_t wWidth;           // 18: plate width; recogniser A: normalised width
  uint16_t wHeight;          // 20: plate height; recogniser A: normalised height
  uint8_t byReaderArea[80];  // 22-101: the readers' own bytes
  uint8_t byCleared[12];     // 102-113: cleared by the finder
  uint8_t byCleared114;      // 114: cleared by the finder
  uint8_t byReserved115;     // 115
  float fSlant;              // 116: mean slant of the match record
  float fSlope;              // 120: mean slope; recogniser A: its vertical skew
  float fScore;              // 124: reading score, lower is better
  PixelRect rcPlate;         // 128: plate box, full resolution
  PixelRect rcChars;         // 144: digit-group box, full resolution
};
static_assert(sizeof(PLATECANDINFO) == 160);
static_assert(offsetof(PLATECANDINFO, wLeft) == 4);
static_assert(offsetof(PLATECANDINFO, wTop) == 6);
static_assert(offsetof(PLATECANDINFO, byGray) == 8);
static_assert(offsetof(PLATECANDINFO, bPresent) == 9);
static_assert(offsetof(PLATECANDINFO, byFinderGray) == 11);
static_assert(offsetof(PLATECANDINFO, byBWidthMark) == 12);
static_assert(offsetof(PLATECANDINFO, bFailed) == 15);
static_assert(offsetof(PLATECANDINFO, byLevel) == 16);
static_assert(offsetof(PLATECANDINFO, bTall) == 17);
static_assert(offsetof(PLATECANDINFO, wWidth) == 18);
static_assert(offsetof(PLATECANDINFO, wHeight) == 20);
static_assert(offsetof(PLATECANDINFO, byReaderArea) == 22);
static_assert(offsetof(PLATECANDINFO, byCleared) == 102);
static_assert(offsetof(PLATECANDINFO, byCleared114) == 114);
static_assert(offsetof(PLATECANDINFO, fSlant) == 116);
static_assert(offsetof(PLATECANDINFO, fSlope) == 120);
static_assert(offsetof(PLATECANDINFO, fScore) == 124);
static_assert(offsetof(PLATECANDINFO, rcPlate) == 128);
static_assert(offsetof(PLATECANDINFO, rcChars) == 144);

// The character boxes of one candidate, relative to its plate left and top.
struct PLATESEGINFO {
  PixelRect rcChar[10];      // 0
  uint8_t byReserved[10];    // 160: not touched by the finder
  uint8_t byCount;           // 170: 4 (kinds 0, 3, 4), 6 (8, 9, 12), 7 (19)
  uint8_t byReserved171;     // 171
};
static_assert(sizeof(PLATESEGINFO) == 172);
static_assert(offsetof(PLATESEGINFO, byCount) == 170);

}  // namespace plate
