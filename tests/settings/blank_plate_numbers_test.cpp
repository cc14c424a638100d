// The plate numbers whose readings recogniser A discards come from [AdditionItem] of
// ConfigInfoSetup.ini, with the recogniser's default when the key is missing.
#include <gtest/gtest.h>

#include <memory>

#include "platform/ini.h"
#include "settings/local_info_set.h"
#include "station_fixture.h"

namespace {

TEST(BlankPlateNumbers, MissingKeyKeepsTheDefaultAndTheFileUnchanged) {
  settingstest::Station station("speed");
  const std::string before = station.Read("D:/M3QT2/Data/ConfigInfoSetup.ini");
  auto set = std::make_unique<CLocalInfoSet>(platform::Edition2());
  set->Load();
  EXPECT_STREQ(set->BLANK_PLATE_NUMBERS, "123456,000000");
  EXPECT_EQ(station.Read("D:/M3QT2/Data/ConfigInfoSetup.ini"), before);
}

TEST(BlankPlateNumbers, TheKeyReplacesTheList) {
  settingstest::Station station("speed");
  ASSERT_TRUE(WritePrivateProfileStringA("AdditionItem", "BLANK_PLATE_NUMBERS", "111111,222222",
                                        "D:/M3QT2/Data/ConfigInfoSetup.ini"));
  auto set = std::make_unique<CLocalInfoSet>(platform::Edition2());
  set->Load();
  EXPECT_STREQ(set->BLANK_PLATE_NUMBERS, "111111,222222");
}

}  // namespace
