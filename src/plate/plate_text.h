// Completeness checks of a plate text (12 CP949 bytes: region 0-3, class digits 4-5,
// usage letter 6-7, serial digits 8-11). A blank, space, '?' or NUL, marks an unread
// character.
#pragma once

namespace plate {

// Turns every '?' and NUL among bytes 0-11 into a space, then returns 1 when none of
// them is a space, else 0. Bytes after the twelfth are neither checked nor changed.
int IsPlateTextComplete(char* text);
// The same over bytes from .. to - 1; 1 for an empty range.
int IsPlateTextRangeComplete(int from, int to, char* text);

// Whether a plate of the kind can carry the usage letter (2 CP949 bytes): kinds 0 and 2
// the 21 private letters, 1, 3, 10 and 12 the five commercial ones, 4 and 6 the 32
// letters of the newer private plates, 8, 9, 11 and 19 those 32 and 허 차 카 하 호 and the
// military letters; other kinds any letter.
bool KindCarriesLetter(int kind, const char* letter);

}  // namespace plate
