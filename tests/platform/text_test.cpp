#include "platform/text.h"

#include <gtest/gtest.h>

namespace {

std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// Narrow literals are compiled to code page 949: this is the proof that the build's
// -fexec-charset works, on which every system text of the program relies.
TEST(Text, NarrowLiteralsAreCp949) { EXPECT_EQ(std::string("전국"), "\xC0\xFC\xB1\xB9"); }

TEST(Text, KoreanTextRoundTrips) {
  const std::string utf8 = U8(u8"서울 12가 3456 정지선 위반 [M3QT2]");
  const std::string cp949 = "서울 12가 3456 정지선 위반 [M3QT2]";
  EXPECT_EQ(platform::Utf8ToCp949(utf8), cp949);
  EXPECT_EQ(platform::Cp949ToUtf8(cp949), utf8);
  // A syllable outside KS X 1001 (the extended code page 949 range, trail byte 'A').
  EXPECT_EQ(platform::Utf8ToCp949(U8(u8"갂")), "\x81\x41");
  EXPECT_EQ(platform::Cp949ToUtf8("\x81\x41"), U8(u8"갂"));
}

TEST(Text, InvalidBytesAreReplacedAndTheRestKept) {
  const std::string bad = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"A\xFF"
       "B",
       "A" + bad + "B"},  // a byte that starts nothing
      {"\xC0"
       "1"
       "x",
       bad + "1x"},                        // lead byte before a non-trail byte
      {"\xC0\xFC\xC0", U8(u8"전") + bad},  // lead byte cut off at the end
      {"\xC0\xFC"
       "\xA2\xE8"
       "\xB1\xB9",
       U8(u8"전") + bad + U8(u8"국")},  // unassigned pair
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::Cp949ToUtf8(c.in), c.out) << testing::PrintToString(c.in);
  }
  // UTF-8 without a code page 949 form, and malformed UTF-8.
  EXPECT_EQ(platform::Utf8ToCp949(U8(u8"a😀b전")), "a?b전");
  EXPECT_EQ(platform::Utf8ToCp949("a\xFF"
                                  "b\xE2\x82"),
            "a?b?");
}

TEST(Text, CaseFoldingKeepsDoubleByteCharacters) {
  EXPECT_EQ(platform::AsciiLower("RED_Lamp 전국"), "red_lamp 전국");
  // The trail byte of "갂" is 'A': it must not be folded.
  EXPECT_EQ(platform::AsciiLower("\x81\x41"
                                 "A"),
            "\x81\x41"
            "a");
  EXPECT_TRUE(platform::EqualsNoCase("Red_Lamp_전국", "RED_LAMP_전국"));
  EXPECT_FALSE(platform::EqualsNoCase("\x81\x41", "\x81\x61"));  // two different syllables
  EXPECT_FALSE(platform::EqualsNoCase("abc", "abcd"));
}

}  // namespace
