// The entry points of recogniser B for the plate front end: the instances are made once
// at start-up and each decision thread reads its candidates with its own instance.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace plate {

class CPlateRecogB;

// Creates min(count, 4) instances, each set up from the built-in parameters and models;
// a count of 0 or less creates none. Called once at start-up, before any reading.
// Returns the number of instances that exist afterwards.
int CreatePlateRecognizersB(int count);
// The number of instances created, and instance i (null outside 0 .. count - 1).
int RecogBInstanceCount();
CPlateRecogB* PlateRecognizerB(int index);

// Reads one candidate with instance `index`:
//   candidate  the 160-byte candidate record (its failed flag, byte 15, is set when no
//              stage placed the plate number)
//   plate_rows the front end's plate image as a row table; the crop of the record's size
//              (bytes 18-21) must be readable with one spare column and row
//   unused     not read
//   text       the result: 12 CP949 characters and a NUL (at least 13 bytes); region
//              0-5, syllable 6-7, digits 8-11; a blank (space, '?' or NUL) is unread.
//              Kind 19: 13 characters and a NUL (at least 14 bytes), the first class
//              digit (4) unread, class digits 5-6, syllable 7-8, digits 9-12
//   rows_above the rows above the crop that are readable too (plate_rows[-1] ..
//              plate_rows[-rows_above], as wide as the crop and its spare column): a
//              syllable cut by the crop's top is read once more with them; 0: none
// An index without an instance or a null argument is refused with a trace; a crop size of
// 0 or above 598 sets the failed flag. Nothing is returned.
void RecognizePlateB(uint8_t* candidate, uint8_t** plate_rows, const void* unused, char* text, int index,
                     int rows_above = 0);

// The plate number (positions 4 to 11: two digits, a syllable, four digits, 8 CP949
// bytes) that recogniser B never reports; every plate it drops is traced and counted.
// The default is "12가3456"; an empty text drops nothing. A text of any other form is
// refused (returns false) and the number in force stays.
inline constexpr const char* kDefaultRejectedPlateB = "12\xB0\xA1" "3456";
bool SetRecogBRejectedPlate(const std::string& cp949_text);
std::string RecogBRejectedPlate();
int64_t RecogBDroppedPlates();

// A line of recogniser B's log (each dropped plate number, each refused call) goes to the
// debugger trace and, when one is set, to this sink (the station's system log). Set it at
// start-up, before any reading; null removes it.
void SetRecogBLog(std::function<void(const char* cp949_line)> sink);

// The empty step of the instance creation.
void RecogNoOp();

}  // namespace plate
