/*
 * Checks how CProfileLoad reads and writes ini values, using a small file in a temporary station.
 * The fixture writes that file anew for each test, and the tests then compare return codes,
 * converted values and the file's bytes. Return codes matter as much as values: the getters tell
 * found from missing, while the writers report 1 even when nothing was written.
 */
#include "settings/profile_load.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/paths.h"
#include "station_fixture.h"

namespace {

constexpr const char* kFile = "D:/M3QT2/Data/Test.ini";

class ProfileLoadTest : public ::testing::Test {
 protected:
  // Runs after p_ is constructed, so the getters must find keys that were written later than the
  // object was made.
  void SetUp() override {
    station_.Write(kFile,
                   "[S]\r\n"
                   "Empty=\r\n"
                   "Eight=12345678\r\n"
                   "Real=3.75\r\n"
                   "Letters=abc\r\n"
                   "Negative= -42 \r\n"
                   "Long=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd\r\n"
                   "Korean=가나다라\r\n");
  }
  // The empty variant gives a bare Data folder on drive D, which kFile names. This member also
  // captures the warning boxes.
  settingstest::Station station_{""};
  CProfileLoad p_{kFile};
};

TEST_F(ProfileLoadTest, GettersFollowTheWindowsProfileRules) {
  // The -1 shows that a missing or empty key leaves the caller's variable alone.
  int i = -1;
  EXPECT_EQ(p_.GetProfileInt("S", "Missing", &i), 0);
  EXPECT_EQ(p_.GetProfileInt("S", "Empty", &i), 0);  // empty counts as missing
  EXPECT_EQ(i, -1);
  EXPECT_EQ(p_.GetProfileInt("S", "Eight", &i), 1);
  EXPECT_EQ(i, 1234567);  // the eighth character is cut off
  EXPECT_EQ(p_.GetProfileInt("S", "Real", &i), 1);
  // The fraction is dropped, not rounded: 3.75 gives 3.
  EXPECT_EQ(i, 3);
  EXPECT_EQ(p_.GetProfileInt("S", "Letters", &i), 1);  // found, converts to 0
  EXPECT_EQ(i, 0);
  // Section and key match without regard to case, and the blanks around -42 are ignored.
  EXPECT_EQ(p_.GetProfileInt("s", "negative", &i), 1);
  EXPECT_EQ(i, -42);
  int32_t l = 0;
  EXPECT_EQ(p_.GetProfileLong("S", "Eight", &l), 1);
  EXPECT_EQ(l, 1234567);
  float f = 0;
  EXPECT_EQ(p_.GetProfileFloat("S", "Real", &f), 1);
  EXPECT_FLOAT_EQ(f, 3.75f);

  char big[64];
  // With no zero byte in the buffer beforehand, the string comparison also proves that the getter
  // writes its own terminator.
  std::memset(big, 'z', sizeof(big));
  EXPECT_EQ(p_.GetProfileString("S", "Long", big), 1);
  EXPECT_STREQ(big, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");  // 31 characters
  EXPECT_EQ(p_.GetProfileString("S", "Missing", big), 0);
  EXPECT_STREQ(big, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");  // untouched
}

TEST_F(ProfileLoadTest, StringsNeverRunPastTheirField) {
  struct {
    char port[8];
    char guard[8];
  } fields;
  // guard directly follows port, so a write past port's 8 bytes would change these letters.
  std::memset(fields.guard, 'G', sizeof(fields.guard));
  EXPECT_EQ(p_.GetProfileString("S", "Long", fields.port), 1);
  EXPECT_STREQ(fields.port, "ABCDEFG");
  EXPECT_EQ(std::string(fields.guard, 8), "GGGGGGGG");

  // A two-byte character that does not fit whole is left out.
  char three[4];
  // Four bytes leave room for three and the terminator: one whole character and half of the next,
  // which is dropped.
  p_.GetProfileString("S", "Korean", three);
  EXPECT_STREQ(three, "가");
  char six[6];
  p_.GetProfileString("S", "Korean", six);
  EXPECT_STREQ(six, "가나");
}

TEST_F(ProfileLoadTest, WritersUseTheirFormatsAndAlwaysReturnOne) {
  EXPECT_EQ(p_.WriteProfileFloat1("W", "Half1", 0.5f), 1);
  EXPECT_EQ(p_.WriteProfileFloat2("W", "Half2", 0.5f), 1);
  EXPECT_EQ(p_.WriteProfileInt("W", "Minus", -3), 1);
  EXPECT_EQ(p_.WriteProfileFloat1("W", "One", 1.0f), 1);
  EXPECT_EQ(p_.WriteProfileString("W", "Text", "COM3"), 1);
  const std::string text = station_.Read(kFile);
  // The search text fixes the key order, the decimals of each float writer and the CRLF line ends.
  EXPECT_NE(text.find("[W]\r\nHalf1=0.5\r\nHalf2=0.50\r\nMinus=-3\r\nOne=1.0\r\nText=COM3\r\n"),
            std::string::npos)
      << text;
}

TEST_F(ProfileLoadTest, AWriteToAReadOnlyFileIsNotReported) {
  const std::string path = platform::MapPath(kFile);
  const std::string before = station_.Read(kFile);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  EXPECT_EQ(p_.WriteProfileInt("S", "New", 1), 1);
  EXPECT_EQ(station_.Read(kFile), before);
  // Makes the file writable again before the station is torn down.
  chmod(path.c_str(), 0644);
}

TEST_F(ProfileLoadTest, MissingKeyBoxGoesToTheSink) {
  p_.ShowIniError("CcuConfig.ini [SERIAL_CONFIG => DSU_SPORT]");
  ASSERT_EQ(station_.boxes.texts.size(), 1u);
  EXPECT_EQ(station_.boxes.texts[0], "CcuConfig.ini [SERIAL_CONFIG => DSU_SPORT]");
}

TEST(ProfileLoad, SplitPathFillsTheBuffersItIsGiven) {
  char a[8] = "x", b[4] = "x";
  EXPECT_EQ(CProfileLoad::SplitPath("first\\second\\third", a, b), 2);
  EXPECT_STREQ(a, "first");
  EXPECT_STREQ(b, "sec");  // cut to its buffer
  char c[8] = "x", d[8] = "x", e[8] = "keep";
  // The result counts the buffers filled: three parts into two buffers gave 2, and two parts into
  // three also give 2, leaving e as it was.
  EXPECT_EQ(CProfileLoad::SplitPath("one\\two", c, d, e), 2);
  EXPECT_STREQ(c, "one");
  EXPECT_STREQ(d, "two");
  EXPECT_STREQ(e, "keep");
}

}  // namespace
