#include "plate/plate_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using plate::IsPlateTextComplete;
using plate::IsPlateTextRangeComplete;

TEST(PlateText, CompleteWhenNoneOfTheTwelveIsBlank) {
  char text[16] = "서울12가3456";
  EXPECT_EQ(IsPlateTextComplete(text), 1);
  EXPECT_STREQ(text, "서울12가3456");
  // A kind-19 text of 13 characters: only the first 12 bytes count.
  char long_text[16] = "전국123가4567";
  EXPECT_EQ(IsPlateTextComplete(long_text), 1);
}

TEST(PlateText, BlanksAreNormalisedToSpacesAsTheCheckGoes) {
  char text[16] = "서울12?";  // letter unread, serial digits all NUL
  text[14] = 1;                // bytes after the twelfth stay as they are
  EXPECT_EQ(IsPlateTextComplete(text), 0);
  EXPECT_EQ(std::string(text, 12), "서울12      ");
  EXPECT_EQ(text[12], '\0');
  EXPECT_EQ(text[14], 1);
  char empty[16] = {};
  EXPECT_EQ(IsPlateTextComplete(empty), 0);
  EXPECT_EQ(std::string(empty, 12), std::string(12, ' '));
}

TEST(PlateText, RangeChecks) {
  char text[16] = "서울12??3456";
  EXPECT_EQ(IsPlateTextRangeComplete(0, 6, text), 1);
  EXPECT_EQ(IsPlateTextRangeComplete(8, 12, text), 1);
  EXPECT_EQ(text[6], '?');  // outside the range: untouched
  EXPECT_EQ(IsPlateTextRangeComplete(6, 8, text), 0);
  EXPECT_EQ(std::string(text + 6, 2), "  ");
  EXPECT_EQ(IsPlateTextRangeComplete(5, 5, text), 1);  // empty range
}

// Construction plates (kind 12) carry the commercial letters only, as kinds 1, 3 and 10.
TEST(PlateText, ConstructionPlatesCarryTheCommercialLetters) {
  const struct {
    int kind;
    const char* letter;
    bool carried;
  } kCases[] = {
      {12, "아", true}, {12, "배", true}, {12, "자", true}, {12, "차", false},
      {12, "어", false}, {12, "마", false}, {10, "배", true}, {0, "바", false},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(plate::KindCarriesLetter(c.kind, c.letter), c.carried) << "kind " << c.kind << " letter " << c.letter;
}

}  // namespace
