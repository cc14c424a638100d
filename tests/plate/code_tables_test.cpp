#include "plate/code_tables.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "platform/text.h"

namespace {

// The CP949 form of the Hangul syllable of an initial and a medial (Unicode indices).
std::string Compose(int initial, int medial) {
  const char32_t c = 0xAC00 + static_cast<char32_t>((initial * 21 + medial) * 28);
  std::string utf8;
  utf8 += static_cast<char>(0xE0 | (c >> 12));
  utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  utf8 += static_cast<char>(0x80 | (c & 0x3F));
  return platform::Utf8ToCp949(utf8);
}

std::string Hangul(char code) {
  char out[3] = {};
  plate::CharCodeToHangul(code, out);
  return out;
}

// Narrow literals are compiled to CP949.
char Code(const char* syllable) { return plate::HangulToCharCode(syllable); }

TEST(CodeTables, RegionCodes) {
  char text[8] = "b";
  EXPECT_EQ(plate::RegionCodeToName(text), 5);
  EXPECT_EQ(std::string(text), "서울");
  std::string p = "pXXXXXX";
  EXPECT_EQ(plate::RegionCodeToName(p.data()), 5);
  EXPECT_EQ(p.substr(0, 5), std::string("    \0", 5));
  EXPECT_EQ(p[5], 'X');
  p = "pXXXXXX";
  EXPECT_EQ(plate::RegionCodeToSyllable(p.data()), 3);
  EXPECT_EQ(p.substr(0, 2), "구");
  EXPECT_EQ(p[2], '\0');
  EXPECT_EQ(p[3], 'X');
  std::string s = "s";
  plate::RegionCodeToName(s.data());
  EXPECT_EQ(std::string(s.c_str()), "세종");
  char z[4] = "z";
  plate::RegionCodeToSyllable(z);
  EXPECT_STREQ(z, "  ");
}

TEST(CodeTables, SyllableCodesComposeTheirJamo) {
  const std::map<char, int> initials = {{'g', 0},  {'n', 2},  {'d', 3},  {'l', 5},  {'m', 6},  {'b', 7},  {'s', 9},
                                        {'o', 11}, {'j', 12}, {'c', 14}, {'k', 15}, {'t', 16}, {'p', 17}, {'h', 18}};
  const std::map<char, int> medials = {{'a', 0}, {'i', 1}, {'e', 4}, {'o', 8}, {'u', 13}};
  std::set<char> produced;
  for (const auto& [consonant, initial] : initials)
    for (const auto& [vowel, medial] : medials) {
      const char pair[3] = {consonant, vowel, 0};
      char out[2] = {'?', '?'};
      plate::SyllableCodeToCharCode(out, pair);
      EXPECT_EQ(out[1], '?');  // one byte written
      if (out[0] == 0) continue;
      EXPECT_EQ(Hangul(out[0]), Compose(initial, medial)) << pair;
      produced.insert(out[0]);
    }
  // Every usage letter of a plate can be composed; nothing else can.
  EXPECT_EQ(produced, std::set<char>(plate::kUsageLetterCodes, plate::kUsageLetterCodes + 44));
  char out[2];
  plate::SyllableCodeToCharCode(out, "hi");  // no plate carries 해
  EXPECT_EQ(out[0], 0);
  plate::SyllableCodeToCharCode(out, "x");
  EXPECT_EQ(out[0], 0);
}

TEST(CodeTables, CharacterCodesCoverEveryRegionSyllableAndAreDistinct) {
  std::set<char> codes(plate::kUsageLetterCodes, plate::kUsageLetterCodes + 44);
  EXPECT_EQ(codes.size(), 44u);
  for (char reserved : {' ', '?', '>', '-', '\0'}) EXPECT_EQ(codes.count(reserved), 0u);
  std::set<std::string> syllables;
  for (char c : codes) syllables.insert(Hangul(c));
  EXPECT_EQ(syllables.size(), 44u);
  // Every syllable of a region name, "전국" included, has a code.
  for (char region : std::string("abcdefghijklmnopqrstu")) {
    char text[3] = {region, 0, 0};
    plate::RegionCodeToSyllable(text);
    EXPECT_NE(plate::HangulToCharCode(text), 0) << region;
  }
  EXPECT_NE(Code("국"), 0);
  EXPECT_EQ(Hangul(0), std::string());
  EXPECT_EQ(Hangul('?'), std::string());
}

TEST(CodeTables, TheLetterGoesIntoItsSlotOfThePlateText) {
  // The code is turned into the syllable in place, at bytes 6 and 7 of a plate text: the
  // serial digits after it stay.
  char text[13] = "서울12  3456";
  plate::SyllableCodeToCharCode(text + 6, "ba");
  EXPECT_EQ(text[7], ' ');
  plate::CharCodeToHangul(text[6], text + 6);
  EXPECT_STREQ(text, "서울12바3456");
  plate::CharCodeToHangul(0, text + 6);
  EXPECT_EQ(std::string(text + 8, 4), "3456");
}

TEST(CodeTables, CodesThatTheReadingRulesCompare) {
  // Whole-syllable labels that the letter rules of both recognisers test.
  EXPECT_EQ(Code("무"), '8');
  EXPECT_EQ(Code("부"), '9');
  EXPECT_EQ(Code("우"), '!');
  EXPECT_EQ(Code("모"), 'U');
  EXPECT_EQ(Code("오"), 'X');
  EXPECT_EQ(std::set<char>({Code("도"), Code("로")}), std::set<char>({'S', 'T'}));
  EXPECT_EQ(std::set<char>({Code("어"), Code("머")}), std::set<char>({'j', 'm'}));
  // The four-syllable set of the digit labels '6' to '9' holds 무 and 부.
  EXPECT_EQ(std::set<char>({Code("두"), Code("루"), Code("무"), Code("부")}), std::set<char>({'6', '7', '8', '9'}));
  // The pair dropped on one-digit region plates.
  EXPECT_EQ(std::set<char>({Code("저"), Code("자")}), std::set<char>({'f', 'p'}));
  // Consonant classes: ㄷ d, ㅁ m, ㅇ o, ㅈ j, ㅊ c and the eight further ones.
  EXPECT_STREQ(plate::kConsonantLabels, "bcdghjkmnopst");
  char out[2];
  plate::SyllableCodeToCharCode(out, "mu");
  EXPECT_EQ(out[0], '8');
  plate::SyllableCodeToCharCode(out, "bi");
  EXPECT_EQ(Hangul(out[0]), "배");
  EXPECT_EQ(plate::PlateRecogStageHook(), 0);
}

}  // namespace
