// The plate recogniser's image record as the decisions hand it over (PLATEIMAGEINFO):
// the camera image and search area going in, the plate text, kind, boxes and grey values
// coming back. The decisions keep two per camera (first and second cut), whose row
// tables they allocate once at start.
#pragma once

#include <cstdint>

#include "plate/plate_types.h"

struct PlateWorkRecord {
  int32_t nWidth = 0;          // camera image size; the recogniser may clip it
  int32_t nHeight = 0;
  int32_t nRefPlateWidth = 0;  // reference plate width (PLATE_AVERAGE_WIDTH)
  plate::PixelRect rcSearch;   // search area, x1 and y1 exclusive
  uint8_t** ppSource = nullptr;     // camera image rows the recogniser reads
  uint8_t** ppPlateBox = nullptr;   // receives the refined plate box; the plate calls also
                                    // stage the image here before the recogniser runs
  uint8_t** ppPlateImage = nullptr; // receives the chosen plate image
  uint8_t** ppWork = nullptr;       // the search area's work rows
  int32_t nFound = 0;          // 0 no plate, 1 first pass, 2 second pass
  int32_t pl_attr = -1;        // plate kind; negative when no plate was located
  int32_t nPlateW = 0;         // size of the plate image
  int32_t nPlateH = 0;
  uint8_t** ppWindow = nullptr;     // rows and columns -100 .. 599 addressable
  char szPlateText[16] = {};   // CP949 text and its NUL (13 characters for kind 19)
  plate::PixelRect rcPlate;    // refined plate box in image pixels
  plate::PixelRect rcChars;    // character box, relative to the search area
  int32_t nFinderGray = 0;
  int32_t nPlateGray = 0;      // mean grey of the plate
};
