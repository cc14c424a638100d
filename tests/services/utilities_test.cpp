/*
 * Checks the splitting of dotted text into caller-supplied buffers and the conversion of dotted
 * addresses to numbers. Both are run over tables of good and malformed input, and the buffers are
 * filled beforehand so that an untouched one can be told from one that was written.
 */
#include "services/utilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(SplitDottedString, CopiesPartsUntilPartsOrBuffersRunOut) {
  struct Case {
    const char* text;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {"day1.bak", "day1", "bak"},
      {"abc", "abc", "keep"},           // the second buffer is left alone
      {"one.two.three", "one", "two"},  // the third part is dropped
      {"..a...b..", "a", "b"},          // runs of dots are one separator
      {"", "keep", "keep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char a[32] = "keep", b[32] = "keep";
    SplitDottedString(c.text, a, b);
    EXPECT_STREQ(a, c.first);
    EXPECT_STREQ(b, c.second);
  }
}

TEST(SplitDottedString, UsesAtMost1023Characters) {
  std::string text(1500, 'x');
  // The only dot lies past the 1023 characters that are read, so the text counts as one part and
  // the second buffer keeps its content.
  text[1100] = '.';
  static char a[2048];
  char b[8] = "keep";
  EXPECT_EQ(SplitDottedString(text.c_str(), a, b), 1);
  EXPECT_EQ(std::strlen(a), 1023u);
  EXPECT_STREQ(b, "keep");
}

// A part never runs past its buffer: it is cut to the buffer's size.
TEST(SplitDottedString, APartIsCutToItsBuffer) {
  // The guard bytes directly follow the 5-byte buffer: "backup2025" must end as "back" plus the
  // terminator, with the four G's intact.
  struct Guarded {
    char buffer[5];
    char guard[4];
  } a{{}, {'G', 'G', 'G', 'G'}}, b{{}, {'G', 'G', 'G', 'G'}};
  EXPECT_EQ(SplitDottedString("backup2025.bak", a.buffer, b.buffer), 2);
  EXPECT_STREQ(a.buffer, "back");
  EXPECT_STREQ(b.buffer, "bak");
  EXPECT_EQ(std::string(a.guard, 4), "GGGG");
  char small[64];
  // A part with no buffer is still counted, so the result is 2 although only "ab" is stored.
  const DottedPart parts[] = {{small, 3}, {nullptr, 0}};
  EXPECT_EQ(SplitDottedParts("abcdef.x.y", parts, 2), 2);
  EXPECT_STREQ(small, "ab");
}

TEST(IpStringToNumber, ReadsFourNumbersOrGivesAllOnes) {
  struct Case {
    const char* text;
    DWORD value;
  };
  const Case cases[] = {
      {"192.168.0.120", 0xC0A80078u}, {"0.0.0.0", 0u},          {"10.1.2.3", 0x0A010203u},
      {"not an address", 0xFFFFFFFFu}, {"192.168.0", 0xFFFFFFFFu}, {"1.2.3.256", 0xFFFFFFFFu},
      {"1.2.3.4.5", 0xFFFFFFFFu},     {"1..2.3", 0xFFFFFFFFu},    {"", 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DWORD result = 5;
    EXPECT_EQ(IpStringToNumber(c.text, &result), 1);
    EXPECT_EQ(result, c.value);
  }
}

}  // namespace
