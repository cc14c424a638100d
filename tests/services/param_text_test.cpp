#include "services/param_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/test_support.h"

namespace {

TEST(ParamText, KeyIsFoundAtItsFirstOccurrenceAnywhere) {
  const char* text = "A=5 AB=7";
  EXPECT_EQ(ReadParamInt(text, "AB"), 7);
  EXPECT_EQ(ReadParamInt(text, "A"), 5);
  EXPECT_EQ(ReadParamInt(text, "B"), 7);  // B first occurs inside AB
}

TEST(ParamText, ValueWordAndMissingValues) {
  struct Case {
    const char* text;
    const char* key;
    int as_int;
    double as_float;
  };
  const Case cases[] = {
      {"Xc = 12.5\r\n", "Xc", 12, 12.5},         // blanks before the word are skipped
      {"Xc\t=\t-3\r\nYc=4", "Xc", -3, -3.0},
      {"Ccdxlen=abc", "Ccdxlen", 0, 0.0},        // not a number
      {"Ccdxlen=42mm", "Ccdxlen", 42, 42.0},     // leading digits
      {"Yc = 1", "Xc", kParamMissingInt, kParamMissingFloat},
      {"Xc 12.5", "Xc", kParamMissingInt, kParamMissingFloat},  // no "=" after the key
      {"Xc =", "Xc", 0, 0.0},                    // empty word
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadParamInt(c.text, c.key), c.as_int);
    EXPECT_DOUBLE_EQ(ReadParamFloat(c.text, c.key), c.as_float);
  }
}

// Values outside the readers' range are refused and read as missing, never wrapped or
// passed on as NaN.
TEST(ParamText, OutOfRangeAndNonFiniteValuesAreRefused) {
  struct Case {
    const char* text;
    int as_int;
    double as_float;
  };
  const Case cases[] = {
      {"K=4294967297", kParamMissingInt, 4294967297.0},  // would wrap to 1
      {"K=-2147483649", kParamMissingInt, -2147483649.0},
      {"K=2147483647", 2147483647, 2147483647.0},
      {"K=-2147483648", -2147483647 - 1, -2147483648.0},
      {"K=99999999999999999999", kParamMissingInt, 1e20},
      {"K=nan", 0, kParamMissingFloat},
      {"K=-NaN", 0, kParamMissingFloat},
      {"K=inf", 0, kParamMissingFloat},
      {"K=1e999", 1, kParamMissingFloat},
      {"K=1e-999", 1, 0.0},  // underflows to zero: a finite value
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadParamInt(c.text, "K"), c.as_int);
    EXPECT_DOUBLE_EQ(ReadParamFloat(c.text, "K"), c.as_float);
  }
}

TEST(ParamText, LongWordIsCutAt79Characters) {
  std::string text = "K=" + std::string(79, '1') + "9";
  // 79 ones convert to a huge number; the 80th character is not read. The float form
  // shows it: 1.11...e78 rather than 1.11...e79.
  EXPECT_NEAR(ReadParamFloat(text.c_str(), "K"), 1.1111111111111111e78, 1e63);
}

TEST(ParamText, LoadsTheWholeFileWithATerminatingNul) {
  tvtest::TempStationRoot root;
  const std::string bytes = std::string("Ccdxlen = 1280\r\nCcdylen = 960\r\n") + '\xB0' + '\xA1';
  ASSERT_TRUE(tvtest::WriteFileBytes(root.Path("d/calib.txt"), bytes));
  auto text = LoadParamFile("D:/calib.txt");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text.get()), bytes);
  EXPECT_EQ(ReadParamInt(text.get(), "Ccdylen"), 960);
}

TEST(ParamTextDeathTest, MissingFileEndsTheProcessWithAnError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  tvtest::TempStationRoot root;
  EXPECT_EXIT(
      {
        setenv("TARVELO_TRACE", "1", 1);
        LoadParamFile("D:/none.txt");
      },
      testing::ExitedWithCode(1), "D:/none.txt file not exist");
}

}  // namespace
