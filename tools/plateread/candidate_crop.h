// Plate candidates from generated frames, in the form the plate finder hands them to the
// readers: the candidate record, its character boxes, the work image and the candidate
// window cut around the plate. The character boxes are the drawn ink boxes of the
// characters the finder's layout models line up (the four serial digits of a two-row
// plate, the six or seven digits of a one-row plate), so the readers can be measured
// before and apart from the finder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame_render.h"
#include "plate/plate_records.h"

namespace plateread {

// The kind the plate finder gives a drawn plate whose characters the camera sees dark
// (or light): its searches look for dark characters for kinds 3, 8, 9 and 19 and for
// light ones for kinds 0, 4 and 12.
int FinderKind(int drawn_kind, bool dark_characters);
// True when the frame of a drawn plate is inverted so that its characters have the
// polarity of the one finder search for its layout (kinds 4, 6 and 12 light, the one-row
// kinds dark); the two-row region plates are found in either polarity.
bool InvertedForFinder(int drawn_kind, bool dark_characters);

struct CandidateCrop {
  plategen::FrameTruth truth;
  int drawn_kind = -1;
  bool dark_characters = false;       // as the frame shows them, before any inversion
  std::string expected;               // the text the station should report (CP949)
  plate::PLATECANDINFO candidate{};
  plate::PLATESEGINFO segments{};
  int work_width = 0;
  int work_height = 0;
  std::vector<uint8_t> work;          // the search area: the whole frame
  std::vector<uint8_t*> work_rows;
  std::vector<uint8_t> window;        // 700 x 700 bytes, origin 100 rows and columns inside
  std::vector<uint8_t*> window_table;

  plate::Rows work_image() { return work_rows.data(); }
  // Rows and columns -100 .. 599 are addressable.
  plate::Rows window_image() { return window_table.data() + 100; }
  // Cuts the window again from the work image (a reader changes it).
  void CutWindow();
};

struct CropOptions {
  plategen::FrameOptions frame;
  // Gentle frames: no perspective, little blur and noise, daylight, no road effects.
  static CropOptions Gentle();
};

// The candidate of frame `seed` with a plate of `drawn_kind`; false when the frame has no
// plate of that kind or its characters lie outside the frame.
bool MakeCandidateCrop(uint64_t seed, int drawn_kind, const CropOptions& options, CandidateCrop* out);

}  // namespace plateread

namespace plate {
class CPlateRecogA;
}

namespace plateread {

// Recogniser A's reading of a crop, field by field against the expected text.
struct ReadOutcome {
  std::string text;      // the reading (13 bytes for a 13-character text, else 12)
  int kind = -1;         // the candidate's kind after the reading
  bool complete = false; // no blank, '?' or NUL among the first 12 bytes
  bool exact = false;    // the whole text as expected
  bool region = false;
  bool class_digits = false;
  bool letter = false;
  bool serial = false;
  double milliseconds = 0.0;
};

// Reads the crop with recogniser A alone, as the front end calls it (reference plate
// width 156, no tilt, no shear, slant estimate on).
ReadOutcome ReadWithRecogA(plate::CPlateRecogA& recog, CandidateCrop& crop);

}  // namespace plateread
