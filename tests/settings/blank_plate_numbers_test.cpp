// The plate numbers whose readings recogniser A discards come from [PlateRecogInfo] of
// LocalMemorySet.ini, with the recogniser's default when the key is missing.
#include <gtest/gtest.h>

#include <string>

#include "settings/local_memory_set.h"
#include "station_fixture.h"

namespace {

using settingstest::ReplaceLine;
using settingstest::Station;

constexpr const char* kMemory = "D:/M3QT2/Data/LocalMemorySet.ini";

TEST(RejectPlateNumbersA, MissingKeyKeepsTheDefaultAndTheKeyReplacesIt) {
  Station station("redlight");
  CLocalMemorySet mem(kMemory);
  mem.LoadAll(1, 0, 2);
  EXPECT_STREQ(mem.REJECT_PLATE_NUMBERS_A, "123456,000000");
  EXPECT_EQ(station.Read(kMemory).find("REJECT_PLATE_NUMBERS_A"), std::string::npos);  // not written back

  station.Write(kMemory, ReplaceLine(station.Read(kMemory), "MOVE_PLATE_XY",
                                     "MOVE_PLATE_XY=0\r\nREJECT_PLATE_NUMBERS_A=111111,222222"));
  CLocalMemorySet other(kMemory);
  other.LoadAll(1, 0, 2);
  EXPECT_STREQ(other.REJECT_PLATE_NUMBERS_A, "111111,222222");
}

}  // namespace
