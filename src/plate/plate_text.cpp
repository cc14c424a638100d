/*
 * Checks a plate text for unread places, and a usage letter against the letters its plate kind can
 * carry.
 */
#include "plate/plate_text.h"

#include <cstddef>
#include <cstring>

namespace plate {

// Works in two passes, so that every blank in the range becomes a space even when an earlier one
// already makes the text incomplete.
int IsPlateTextRangeComplete(int from, int to, char* text) {
  for (int i = from; i < to; ++i)
    if (text[i] == '?' || text[i] == '\0') text[i] = ' ';
  for (int i = from; i < to; ++i)
    if (text[i] == ' ') return 0;
  return 1;
}

int IsPlateTextComplete(char* text) { return IsPlateTextRangeComplete(0, 12, text); }

namespace {

const char kPrivateLetters[] = "가나다라마거너더러머고노도로모구누두루무허";
// The newer private letters first (the 32 of kinds 4 and 6), then the rest of the 42.
const char kGeneralLetters[] = "가나다라마거너더러머고노도로모구누두루무버서어저보소오조부수우주허차카하호육해공국합";
const char kCommercialLetters[] = "바사아자배";

// Letters are compared as byte pairs, entry i at bytes 2i and 2i + 1, so the literals must compile
// to two-byte CP949 characters and count must not exceed the table's letters.
bool InLetters(const char* letters, size_t count, const char* letter) {
  for (size_t i = 0; i < count; ++i)
    if (std::memcmp(letters + 2 * i, letter, 2) == 0) return true;
  return false;
}

}  // namespace

bool KindCarriesLetter(int kind, const char* letter) {
  switch (kind) {
    case 0:
    case 2:
      return InLetters(kPrivateLetters, 21, letter);
    case 1:
    case 3:
    case 10:
    case 12:
      return InLetters(kCommercialLetters, 5, letter);
    case 4:
    case 6:
      return InLetters(kGeneralLetters, 32, letter);
    case 8:
    case 9:
    case 11:
    case 19:
      return InLetters(kGeneralLetters, 42, letter);
    default:
      return true;
  }
}

}  // namespace plate
