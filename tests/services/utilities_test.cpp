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
    SplitDottedString(c.text, a, b, static_cast<char*>(nullptr));
    EXPECT_STREQ(a, c.first);
    EXPECT_STREQ(b, c.second);
  }
}

TEST(SplitDottedString, UsesAtMost1023Characters) {
  std::string text(1500, 'x');
  text[1100] = '.';
  static char a[2048];
  char b[8] = "keep";
  EXPECT_EQ(SplitDottedString(text.c_str(), a, b, static_cast<char*>(nullptr)), 1);
  EXPECT_EQ(std::strlen(a), 1023u);
  EXPECT_STREQ(b, "keep");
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
