// The characters of Korean plates as the generator and the trainer use them, taken from
// the recognisers' code tables so that labels and texts always agree: the usage letters
// with their character codes, the region names with their region codes, and the region
// syllables with their syllable codes. Each comes as a code point, as UTF-8 and as CP949.
#pragma once

#include <string>
#include <vector>

namespace plategen {

struct PlateChar {
  char code;          // the recognisers' label of the character
  char32_t ch;        // the syllable (or digit)
  std::string utf8;
  std::string cp949;
};

struct RegionName {
  char code;          // region name code ('b' 서울 ... 's' 세종)
  PlateChar first;    // the two syllables, each with its region syllable code
  PlateChar second;
  std::string utf8;   // the two syllables
  std::string cp949;
};

// The 44 usage letters in the order of kUsageLetterCodes.
const std::vector<PlateChar>& UsageLetters();
// The usage letter of a character code; null for none.
const PlateChar* FindUsageLetter(char code);
// The 17 region names in the order of kRegionNameLabels.
const std::vector<RegionName>& RegionNames();
const RegionName* FindRegionName(char code);
// The 21 region syllables in the order of kRegionSyllableLabels.
const std::vector<PlateChar>& RegionSyllables();
const PlateChar* FindRegionSyllable(char code);
// The digits '0' to '9'.
const std::vector<PlateChar>& Digits();

// UTF-8 of one code point, and the first code point of a UTF-8 text (0 for none).
std::string Utf8Of(char32_t ch);
char32_t FirstCodePoint(const std::string& utf8);
// Every code point of a UTF-8 text.
std::u32string CodePoints(const std::string& utf8);

}  // namespace plategen
