/*
 * Turns a parameter text and a base plate size into the settings recogniser B works with.
 * SetupFrom stores the text first, because the block readers search that member, then derives the
 * larger plate sizes, reads the single keys and fills the constraint blocks. Plate constraints are
 * held as fractions and scaled to pixels for one plate size, while region constraints go straight
 * to pixels. A missing key or block ends in FatalStop rather than a default. The settings live in
 * one object that the whole process shares.
 */
#include "plate/recog_b_params.h"

#include <cstring>
#include <string>

#include "plate/plate_fatal.h"
#include "plate/plate_params.h"
#include "services/param_text.h"

namespace plate {

namespace {

constexpr float kLargePlateNumber[8] = {0.15f, 0.19f, 0.10f, 0.468f, 0.60f, 0.34f, 0.17f, 0.038f};
constexpr float kNewPlateNumber[8] = {0.20f, 0.22f, 0.15f, 0.47f, 0.60f, 0.42f, 0.23f, 0.038f};
constexpr float kNewLargePlateNumber[8] = {0.17f, 0.22f, 0.12f, 0.47f, 0.60f, 0.38f, 0.23f, 0.038f};
constexpr float kDumpPlateNumber[8] = {0.115f, 0.15f, 0.08f, 0.37f, 0.45f, 0.18f, 0.14f, 0.03f};

// The missing-value marker doubles as the error signal, so a key whose value equals it is also
// treated as absent.
int ReadIntKey(const char* text, const char* key) {
  const int v = ReadParamInt(text, key);
  if (v == kParamMissingInt) FatalStop(std::string(key) + " value not exist");
  return v;
}

float ReadFloatKey(const char* text, const char* key) {
  const double v = ReadParamFloat(text, key);
  if (v == kParamMissingFloat) FatalStop(std::string(key) + " value not exist");
  return static_cast<float>(v);
}

void SetFixed(const float (&values)[8], float (&fractions)[8]) {
  for (int i = 0; i < 8; ++i) fractions[i] = values[i];
}

}  // namespace

// The file name is ignored: the built-in text is copied by its stated size.
void CopyRecogBParamText(const char* /*file_name*/, std::string* text) { text->assign(kPlatePrmText, kPlatePrmTextSize); }

// Takes what lies between the first '{' after the first occurrence of the name and the next '}',
// so a block cannot hold nested braces. The assign relies on FatalStop not returning, as close may
// be null.
void ExtractBlockText(const char* text, const char* name, std::string* block) {
  const char* at = std::strstr(text, name);
  const char* open = at ? std::strchr(at, '{') : nullptr;
  const char* close = open ? std::strchr(open + 1, '}') : nullptr;
  if (!close) FatalStop(name);
  block->assign(open + 1, close);
}

void CRecogBParams::Setup() { SetupFrom(kPlatePrmText, 156, 78); }

void CRecogBParams::SetupFrom(const char* param_text, int base_width, int base_height) {
  baseWidth = base_width;
  baseHeight = base_height;
  // Compares addresses, not contents: another buffer with the same text takes the else branch and
  // must end in a NUL.
  if (param_text == kPlatePrmText) {
    CopyRecogBParamText("plate.prm", &text);
  } else {
    text = param_text;
  }
  if (baseWidth < 60 || baseWidth > 280) FatalStop("base width(" + std::to_string(baseWidth) + ") range error");
  if (baseHeight < 30 || baseHeight > 190) FatalStop("base height range error");

  // The casts drop the fraction: a base of 156 x 78 gives 205 x 102 for large (from 205.92 and
  // 102.96) and 273 x 110 for extra.
  largeWidth = static_cast<int32_t>(baseWidth * 1.32);
  largeHeight = static_cast<int32_t>(baseHeight * 1.32);
  extraWidth = static_cast<int32_t>(baseWidth * 1.75);
  extraHeight = static_cast<int32_t>(baseHeight * 1.42);

  const char* t = text.c_str();
  debugLevel = ReadIntKey(t, "DEBUG");
  reduce = ReadIntKey(t, "REDUCE");
  procNewPlate2006 = ReadIntKey(t, "PROC_NEW_PLATE_2006");
  retryPlateFind = ReadIntKey(t, "RETRY_PLATE_FIND");
  findBStep = ReadIntKey(t, "FIND_BSTEP");
  mSleep = ReadIntKey(t, "MSLEEP");
  dumpProc = ReadIntKey(t, "DumpProc");
  overlap = ReadIntKey(t, "OVERLAP");

  pnUncCutoff = ReadFloatKey(t, "PN_UNC_CUTOFF");
  dnUncCutoff = ReadFloatKey(t, "DN_UNC_CUTOFF");
  // The value is discarded, but the call still makes the key mandatory.
  ReadFloatKey(t, "RN_UNC_CUTOFF");
  rnUncCutoff = 0.70f;  // region digits are always read with 0.70
  rhUncCutoff = ReadFloatKey(t, "RH_UNC_CUTOFF");
  hanUncCutoff = ReadFloatKey(t, "HAN_UNC_CUTOFF");

  auto read_block = [&](const char* name, float (&fractions)[8]) {
    if (!ReadPlateConstraint(name, fractions)) FatalStop(name);
  };
  // Each set of fractions must be filled before it is scaled, and with the plate size it belongs
  // to: base, large or, for the dump set, extra. Sets filled by SetFixed do not change when the
  // text is edited.
  read_block("Rect_Constraint_Plate_Number", plateNumber);
  ScaleConstraintToPixels(plateNumber, baseWidth, baseHeight, plateNumberPx);
  read_block("Rect_Constraint_Mid_Plate_Number", midPlateNumber);
  ScaleConstraintToPixels(midPlateNumber, baseWidth, baseHeight, midPlateNumberPx);
  SetFixed(kLargePlateNumber, largePlateNumber);
  ScaleConstraintToPixels(largePlateNumber, largeWidth, largeHeight, largePlateNumberPx);
  read_block("Rect_Constraint_Large_Plate_Num11", large11PlateNumber);
  ScaleConstraintToPixels(large11PlateNumber, largeWidth, largeHeight, large11PlateNumberPx);
  SetFixed(kNewPlateNumber, newPlateNumber);
  ScaleConstraintToPixels(newPlateNumber, baseWidth, baseHeight, newPlateNumberPx);
  SetFixed(kNewLargePlateNumber, newLargePlateNumber);
  ScaleConstraintToPixels(newLargePlateNumber, largeWidth, largeHeight, newLargePlateNumberPx);

  auto read_region = [&](const char* name, int w, int h, RectConstraint* block) {
    if (!ReadRegionConstraint(name, w, h, block)) FatalStop(name);
  };
  // The same block is read twice because pixels depend on the plate size: a width fraction of 0.25
  // gives 39 at width 156 and 51 at 205.
  read_region("Rect_Constraint_Region_Number", baseWidth, baseHeight, &regionNumber);
  read_region("Rect_Constraint_Region_Number", largeWidth, largeHeight, &regionNumberLarge);
  read_region("Rect_Constraint_New_Region_Number", baseWidth, baseHeight, &newRegionNumber);
  read_region("Rect_Constraint_New_Region_Number", largeWidth, largeHeight, &newRegionNumberLarge);

  SetFixed(kDumpPlateNumber, dumpPlateNumber);
  ScaleConstraintToPixels(dumpPlateNumber, extraWidth, extraHeight, dumpPlateNumberPx);
}

int CRecogBParams::ReadPlateConstraint(const char* block_name, float fractions[8]) const {
  std::string block;
  ExtractBlockText(text.c_str(), block_name, &block);
  // Keys in the order of the text; a key that begins another key must come first.
  static constexpr struct {
    const char* key;
    int slot;
  } kKeys[8] = {{"width", 0},
                {"height", 3},
                {"width_upper_bound", 1},
                {"width_lower_bound", 2},
                {"height_upper_bound", 4},
                {"height_lower_bound", 5},
                {"width_array", 6},
                {"width_bound", 7}};
  for (const auto& k : kKeys) {
    const double v = ReadParamFloat(block.c_str(), k.key);
    // Slots filled before the missing key keep their new values, so after a 0 the array is only
    // partly valid; read_block turns that 0 into a fatal stop.
    if (v == kParamMissingFloat) return 0;
    fractions[k.slot] = static_cast<float>(v);
  }
  return 1;
}

int CRecogBParams::ReadRegionConstraint(const char* block_name, int width, int height,
                                        RectConstraint* b) const {
  std::string block;
  ExtractBlockText(text.c_str(), block_name, &block);
  const char* s = block.c_str();
  // Rounds to the nearest pixel, unlike the plate sizes in SetupFrom, which are cut: 78 * 0.25 =
  // 19.5 becomes 20.
  auto pixels = [](int size, double v) { return static_cast<int32_t>(size * v + 0.5); };
  double v = ReadParamFloat(s, "standard_width_for_rc");
  b->standard_width = pixels(width, v);
  // Each field is stored before its check, so on a return of 0 the last one written holds no
  // usable value. The two ratios are kept as read, since they do not scale with the plate.
  if (v == kParamMissingFloat) return 0;
  v = ReadParamFloat(s, "start_width_for_rc");
  b->start_width = pixels(width, v);
  if (v == kParamMissingFloat) return 0;
  v = ReadParamFloat(s, "end_width_for_rc");
  b->end_width = pixels(width, v);
  if (v == kParamMissingFloat) return 0;
  v = ReadParamFloat(s, "start_height_for_rc");
  b->start_height = pixels(height, v);
  if (v == kParamMissingFloat) return 0;
  v = ReadParamFloat(s, "end_height_for_rc");
  b->end_height = pixels(height, v);
  if (v == kParamMissingFloat) return 0;
  v = ReadParamFloat(s, "start_ratio_for_rc");
  b->start_ratio = static_cast<float>(v);
  if (v == kParamMissingFloat) return 0;
  v = ReadParamFloat(s, "end_ratio_for_rc");
  b->end_ratio = static_cast<float>(v);
  if (v == kParamMissingFloat) return 0;
  return 1;
}

// Created on first use and not deleted, so the reference stays valid during static destruction.
// Only the creation is guarded against concurrent callers; Setup must have finished before other
// threads read the fields.
CRecogBParams& RecogBParams() {
  static CRecogBParams* params = new CRecogBParams();
  return *params;
}

}  // namespace plate
