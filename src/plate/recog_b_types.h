// Records shared by recogniser B's candidate stages, region-number readers, character
// binarisers and readers: the fields of the front end's candidate record that B reads,
// the field record of the image part being read, and the debug level.
#pragma once

#include <cstdint>
#include <cstring>

#include "plate/image_helpers.h"
#include "plate/plate_types.h"

namespace plate {

// The 160-byte candidate record of the front end, as recogniser B reads and writes it.
namespace candb {
inline constexpr int kSize = 160;
inline constexpr int kKind = 0;        // signed plate kind code
inline constexpr int kHandOver = 12;   // 156 when the front end hands the candidate on
inline constexpr int kFailed = 15;     // 1 when no stage placed the plate number
inline constexpr int kNewSmall = 17;   // signed new-small flag
inline constexpr int kCropW = 18;      // u16, little-endian
inline constexpr int kCropH = 20;      // u16, little-endian
inline constexpr int kHintX = 40;
inline constexpr int kHintY = 41;
inline constexpr int kRefText = 89;    // 12 characters and a NUL
// The largest crop side B reads: the front end's window has 600 usable rows and columns
// and the resampling clears one column and one row past the crop.
inline constexpr int kMaxCropSide = 598;

inline int Kind(const uint8_t* c) { return static_cast<int8_t>(c[kKind]); }
inline int NewSmall(const uint8_t* c) { return static_cast<int8_t>(c[kNewSmall]); }
inline int CropW(const uint8_t* c) { return c[kCropW] | (c[kCropW + 1] << 8); }
inline int CropH(const uint8_t* c) { return c[kCropH] | (c[kCropH + 1] << 8); }
inline int HintX(const uint8_t* c) { return c[kHintX]; }
inline int HintY(const uint8_t* c) { return c[kHintY]; }
// The reference text: 12 characters and the NUL of byte 101 (copied as 13 bytes).
inline void CopyRefText(const uint8_t* c, char out[13]) {
  std::memcpy(out, c + kRefText, 12);
  out[12] = 0;
}
}  // namespace candb

// The record of the image part being read, filled by the stages' crop operations and
// read by the number reader, the binariser and the syllable reading.
struct FieldRecord {
  static constexpr int kPlaneW = 400;
  static constexpr int kPlaneH = 300;

  uint8_t part = 0;      // 'r' region, 'h' syllable
  uint8_t subKind = 0;   // 2 x size class + inverted flag (the stage's plate code)
  uint8_t spare[2] = {};
  int32_t width = 0;
  int32_t height = 0;
  char ref[6] = {};      // reference characters of the part
  char refEnd = 0;
  uint8_t spare2 = 0;
  uint8_t layout = 0;    // low byte of the reader's region layout code
  Rows gray = nullptr;   // first plane (400 x 300)
  Rows second = nullptr; // second plane (400 x 300)
};

// Fills the record's planes with the pixels of a box (already clamped by the caller) of two
// images, and its width and height with the box's size (0 for an empty side).
void CutFieldPlanes(FieldRecord* record, PixelRect box, Rows gray, Rows second);

// The debug level of recogniser B (the DEBUG value of its parameters).
int RecogBDebugLevel();
// A formatted debug text in a palette colour at the small font.
void RecogBText(int x, int y, int colour, const char* format, ...) __attribute__((format(printf, 4, 5)));

// A list that is full refuses what does not fit: the count of refused boxes of every
// recogniser-B list (all instances), and a trace at a bounded rate.
void NoteRecogBListFull(const char* list_name, int refused);
int64_t RecogBRefusedBoxes();

}  // namespace plate
