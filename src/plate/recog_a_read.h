// Recogniser A's entry point for the front end: one plate candidate read by its kind.
//
//   recog.m_options = {...};   // the options of the RecognizePlate call and the work image size
//   ReadPlateByKind(recog, &candidate, window_rows, work_rows, text, segments);
//
// The candidate's kind selects the reader (0 and 3: region-name plates; 4: class-digit
// plates; 8, 9, 12 and 19: one-row and two-row region plates). On return:
// - text (at least 14 bytes, CP949) holds the plate text: 12 characters and a NUL, or 13
//   and a NUL for a kind-19 reading (region, class digits, usage letter, serial digits);
//   an unread character is a blank, NUL or '?';
// - the candidate's kind, tall-variant flag (byte 17), grey level (byte 8), mark flag
//   (byte 15), vertical skew, reading score (lower is better) and character box may be
//   changed, and bytes 18 and 20 hold the size of the normalised plate image;
// - window_rows holds that normalised plate image in the plate's own polarity.
// A candidate of another kind gets an all-NUL text and is not read.
//
// Readings of the blanked plate numbers (class digits and serial digits together; the
// setting REJECT_PLATE_NUMBERS_A of LocalMemorySet.ini [PlateRecogInfo], by default 123456
// and 000000) are discarded: the text's first twelve bytes become NUL, and every
// discarded reading is logged.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "plate/plate_recog_a.h"

namespace plate {

inline void ReadPlateByKind(CPlateRecogA& recog, PLATECANDINFO* candidate, Rows plate_rows, Rows image_rows,
                            char* text, PLATESEGINFO segments) {
  recog.ReadPlateByKind(candidate, plate_rows, image_rows, text, segments);
}

// The default of the blanked plate numbers.
inline constexpr const char kDefaultBlankedPlateNumbers[] = "123456,000000";

// Sets the blanked plate numbers (for every instance) from a setting's text: six-digit
// numbers separated by commas or blanks; anything else in the text is ignored. At most
// eight numbers are kept; returns how many were taken.
int SetBlankedPlateNumbers(const char* text);
std::string BlankedPlateNumbers();

// Where the discarded readings are logged (a line per reading, CP949). The default writes
// to the debug trace; the station connects its system log.
void SetPlateRecogALog(std::function<void(const char* cp949_line)> sink);
// Readings discarded since the start (for the status and tests).
int64_t BlankedPlateReadings();
// Regions, strokes and segments refused by full tables of the locators since the start
// (for the status; each full table is also traced at a bounded rate).
int64_t RecogARefusedEntries();

}  // namespace plate
