// The harness reads an evidence file's head as the station writes it: speed, lane (a digit
// or the DTU's lane byte), date and time, the plate in CP949 and whether it was read.
#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"
#include "station_process.h"
#include "support/test_support.h"

namespace {

// Text literals of this tree are CP949 bytes, as the station's files hold them.
std::string Head(char lane, const std::string& plate_cp949, char state) {
  std::string plate = plate_cp949;
  plate.resize(12, ' ');
  std::string h = "0000106" "A1234" "095" "1";
  h += lane;
  h += "20261214101500" + plate + std::string(16, '0') + state + "s";
  return h + std::string(200, 'x');
}

TEST(EvidenceHead, FieldsComeBackAsTheStationWroteThem) {
  tvtest::TempStationRoot root;
  const struct {
    char lane;
    const char* plate;
    char state;
    int want_lane;
    bool read;
  } cases[] = {
      {'3', "12가3456", '1', 3, true},
      {'\x02', "12가3456", '1', 2, true},
      {'2', "", '0', 2, false},
  };
  for (const auto& c : cases) {
    const std::string path = root.Path("head.bin");
    ASSERT_TRUE(tvtest::WriteFileBytes(path, Head(c.lane, c.plate, c.state)));
    e2e::EvidenceFile f;
    ASSERT_TRUE(e2e::ReadEvidenceHead(path, &f));
    EXPECT_EQ(f.speed, 95);
    EXPECT_EQ(f.lane, c.want_lane);
    EXPECT_EQ(f.date_time, "20261214101500");
    EXPECT_EQ(f.plate_utf8, platform::Cp949ToUtf8(c.plate));
    EXPECT_EQ(f.plate_read, c.read);
  }
  EXPECT_EQ(platform::Cp949ToUtf8("12가3456"), "12\xEA\xB0\x80" "3456");
  // Not an evidence file: no head size digits, or too short.
  ASSERT_TRUE(tvtest::WriteFileBytes(root.Path("other.bin"), "JFIF" + std::string(100, '\0')));
  e2e::EvidenceFile f;
  EXPECT_FALSE(e2e::ReadEvidenceHead(root.Path("other.bin"), &f));
  ASSERT_TRUE(tvtest::WriteFileBytes(root.Path("short.bin"), "0000106"));
  EXPECT_FALSE(e2e::ReadEvidenceHead(root.Path("short.bin"), &f));
}

}  // namespace
