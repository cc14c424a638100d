// Recogniser B's parameter object, filled from the built-in parameter text by every
// instance set-up (each time with the same values).
#pragma once

#include <cstdint>
#include <string>

#include "plate/plate_types.h"

namespace plate {

class CRecogBParams {
 public:
  int32_t baseWidth = 0;
  int32_t baseHeight = 0;
  int32_t largeWidth = 0;
  int32_t largeHeight = 0;
  int32_t extraWidth = 0;
  int32_t extraHeight = 0;
  // Plate-number blocks (fractions in the order width, width upper bound, width lower
  // bound, height, height upper bound, height lower bound, width array, width bound).
  float plateNumber[8] = {};
  float midPlateNumber[8] = {};
  float largePlateNumber[8] = {};
  float large11PlateNumber[8] = {};
  float newPlateNumber[8] = {};
  float newLargePlateNumber[8] = {};
  float dumpPlateNumber[8] = {};
  // The same blocks in pixels.
  int32_t plateNumberPx[8] = {};
  int32_t midPlateNumberPx[8] = {};
  int32_t largePlateNumberPx[8] = {};
  int32_t large11PlateNumberPx[8] = {};
  int32_t newPlateNumberPx[8] = {};
  int32_t newLargePlateNumberPx[8] = {};
  int32_t dumpPlateNumberPx[8] = {};
  // Region-number blocks in pixels at 156 x 78 and at the large size.
  RectConstraint regionNumber;
  RectConstraint regionNumberLarge;
  RectConstraint newRegionNumber;
  RectConstraint newRegionNumberLarge;
  int32_t debugLevel = 0;  // DEBUG
  int32_t reduce = 0;
  int32_t dumpProc = 0;
  int32_t procNewPlate2006 = 0;
  int32_t retryPlateFind = 0;
  int32_t findBStep = 0;
  int32_t mSleep = 0;
  int32_t overlap = 0;
  float pnUncCutoff = 0.0f;
  float dnUncCutoff = 0.0f;
  float rnUncCutoff = 0.0f;  // present in the text; always 0.70
  float rhUncCutoff = 0.0f;
  float hanUncCutoff = 0.0f;
  std::string text;

  // Fills the object from the built-in text at the base size 156 x 78. A missing key,
  // block or brace, or a base size out of range, stops the program.
  void Setup();
  // The same from another text and base size (tests of the stops).
  void SetupFrom(const char* param_text, int base_width, int base_height);

  // Extracts the block and reads its eight keys into fractions (object order); 1, or 0
  // at the first missing key.
  int ReadPlateConstraint(const char* block_name, float fractions[8]) const;
  // Extracts the block, reads its seven keys and stores the pixel values for
  // width x height (ratios as they are); 1, or 0 at the first missing key.
  int ReadRegionConstraint(const char* block_name, int width, int height, RectConstraint* block) const;
};

// The object shared by all recogniser-B instances.
CRecogBParams& RecogBParams();

// Copies the built-in text into text; the file name is not used.
void CopyRecogBParamText(const char* file_name, std::string* text);

// The text between the '{' after the first occurrence of name and the next '}'. A
// missing name, '{' or '}' stops the program with the block name.
void ExtractBlockText(const char* text, const char* name, std::string* block);

}  // namespace plate
