// The test-car list and login table files, and the test data folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/ini.h"
#include "settings/local_info_set.h"
#include "station_fixture.h"

namespace {

using settingstest::Station;

// Checks the numbered list files that a station creates for itself and the copying of its data
// folder into a test folder. LoadStation stands for one program start, so calling it twice shows
// what a restart does to the files. The list tests compare created files as whole texts with what
// NewListFile builds. The folder tests share a fixture that adds nested folders and files after
// loading, then run MakeTestDataFolder and compare both trees.
constexpr const char* kConfig = "D:/M3QT2/Data/ConfigInfoSetup.ini";
constexpr const char* kCars = "D:/M3QT2/Data/TestCarInfo.ini";

std::unique_ptr<CLocalInfoSet> LoadStation() {
  auto set = std::make_unique<CLocalInfoSet>(platform::Edition2());
  set->Load();
  return set;
}

// The whole text of a list file made by the station.
std::string NewListFile(const char* title, const char* section, const char* count_key, const char* slot_format,
                        const char* placeholder) {
  // The blanks after the title and after the section header belong to the format. The comparison
  // is byte for byte, so removing one here makes the tests fail.
  std::string text = std::string(title) + " \r\n[" + section + "] \r\n" + count_key + "=0\r\n";
  for (int i = 1; i <= 20; ++i) {
    char key[32];
    // The slot number is padded to two digits, so the keys run from CAR_NUMBER_01 to
    // CAR_NUMBER_20.
    std::snprintf(key, sizeof(key), slot_format, i);
    text += std::string(key) + "=" + placeholder + "\r\n";
  }
  return text;
}

TEST(ListFiles, AMissingTestCarListIsCreatedWithItsPlaceholders) {
  Station station("redlight");
  std::filesystem::remove(station.root.Path("d/M3QT2/Data/TestCarInfo.ini"));
  auto set = LoadStation();
  const std::string created = station.Read(kCars);
  EXPECT_EQ(created, NewListFile("차량등록", "TestCarInfo", "CAR_LIST", "CAR_NUMBER_%02d", "XXXXXXXXXXXX"));
  EXPECT_EQ(set->CAR_LIST, 0);
  for (const auto& slot : set->CAR_NUMBER) EXPECT_STREQ(slot, "XXXXXXXXXXXX");
  // A second start loads the file and changes nothing in it.
  auto again = LoadStation();
  EXPECT_EQ(station.Read(kCars), created);
  EXPECT_EQ(again->CAR_LIST, 0);
}

TEST(ListFiles, ExistingListsLoadSilently) {
  Station station("redlight");
  // A null value deletes the key, so the list is loaded without its count and without slot seven.
  WritePrivateProfileStringA("TestCarInfo", "CAR_LIST", nullptr, kCars);
  WritePrivateProfileStringA("TestCarInfo", "CAR_NUMBER_07", nullptr, kCars);
  // The snapshot is taken after the two deletions, so the later comparison shows that loading does
  // not put the keys back.
  const std::string cars = station.Read(kCars);
  WritePrivateProfileStringA("LocalInfo", "LOGIN_USE", "1", kConfig);
  station.Write("D:/M3QT2/Data/LogInSet.ini", "로그인 등록 \r\n[LOGIN_INFO] \r\nID_01=kim\r\n");
  auto set = LoadStation();
  // CAR_LIST comes out as 1 without its key, whereas ID_LIST below comes out as 0 although ID_01
  // is filled.
  EXPECT_EQ(set->CAR_LIST, 1);
  EXPECT_STREQ(set->CAR_NUMBER[0], "12가3456");
  // The placeholder is used when the file is created. A slot missing from an existing file loads
  // as empty text.
  EXPECT_STREQ(set->CAR_NUMBER[6], "");
  EXPECT_EQ(station.Read(kCars), cars);
  EXPECT_EQ(set->ID_LIST, 0);
  EXPECT_STREQ(set->LOGIN_ID[0], "kim");
  EXPECT_STREQ(set->LOGIN_ID[1], "");
}

TEST(ListFiles, TestDataModeKeepsBothListsInTheTestFolder) {
  Station station("redlight");
  WritePrivateProfileStringA("OperationInfo", "OPERATION_MODE", "1", kConfig);
  WritePrivateProfileStringA("LocalInfo", "LOGIN_USE", "1", kConfig);
  // With the original list gone, a file created in the wrong folder would be noticed by the Exists
  // check below.
  std::filesystem::remove(station.root.Path("d/M3QT2/Data/TestCarInfo.ini"));
  auto set = LoadStation();
  EXPECT_FALSE(station.Exists(kCars));
  EXPECT_EQ(station.Read("D:/M3QT2/DataTest/TestCarInfo.ini"),
            NewListFile("차량등록", "TestCarInfo", "CAR_LIST", "CAR_NUMBER_%02d", "XXXXXXXXXXXX"));
  EXPECT_EQ(station.Read("D:/M3QT2/DataTest/LogInSet.ini"),
            NewListFile("로그인 등록", "LOGIN_INFO", "ID_LIST", "ID_%02d", "XXXXX"));
}

class TestFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    set_ = LoadStation();
    namespace fs = std::filesystem;
    fs::create_directories(station_.root.Path("d/M3QT2/Data/Region/Old/2023"));
    station_.Write("D:/M3QT2/Data/Region/Old/2023/deep.dat", "deep");
    station_.Write("D:/M3QT2/Data/Region/area.dat", "area");
    station_.Write("D:/M3QT2/Data/Thumbs.db", "thumbs");
    station_.Write("D:/M3QT2/Data/Region/Thumbs.db", "thumbs");
  }
  // The station is declared first, so it is built before the settings object and destroyed after
  // it.
  Station station_{"redlight"};
  std::unique_ptr<CLocalInfoSet> set_;
};

TEST_F(TestFolder, MakingCopiesTheWholeDataFolderAsTestOperation) {
  EXPECT_EQ(set_->FindTestDataFolder("D:/M3QT2/"), 0);
  set_->MakeTestDataFolder();
  EXPECT_EQ(set_->FindTestDataFolder("D:/M3QT2/"), 1);
  // ConfigInfoSetup.ini is left out of this list because its copy differs in one line, which is
  // checked separately below.
  for (const char* name : {"CcuConfig.ini", "LocalMemorySet.ini", "PlateSet_L1.dat", "PlateSet_L2.dat",
                           "TestCarInfo.ini", "Region/area.dat", "Region/Old/2023/deep.dat"}) {
    EXPECT_EQ(station_.Read(std::string("D:/M3QT2/DataTest/") + name),
              station_.Read(std::string("D:/M3QT2/Data/") + name))
        << name;
  }
  // Thumbs.db is checked at the top and one folder down, so the skip has to hold at both levels.
  EXPECT_FALSE(station_.Exists("D:/M3QT2/DataTest/Thumbs.db"));
  EXPECT_FALSE(station_.Exists("D:/M3QT2/DataTest/Region/Thumbs.db"));
  // The copy's configuration is the data folder's with OPERATION_MODE 1.
  std::string expected = station_.Read(kConfig);
  const std::string line = "OPERATION_MODE=0\r\n";
  expected.replace(expected.find(line), line.size(), "OPERATION_MODE=1\r\n");
  EXPECT_EQ(station_.Read("D:/M3QT2/DataTest/ConfigInfoSetup.ini"), expected);
}

TEST_F(TestFolder, MakingAgainRefreshesTheCopiesAndKeepsTestOnlyFiles) {
  set_->MakeTestDataFolder();
  station_.Write("D:/M3QT2/Data/Region/area.dat", "changed");
  station_.Write("D:/M3QT2/DataTest/notes.txt", "test only");
  set_->MakeTestDataFolder();
  EXPECT_EQ(station_.Read("D:/M3QT2/DataTest/Region/area.dat"), "changed");
  EXPECT_EQ(station_.Read("D:/M3QT2/DataTest/notes.txt"), "test only");
}

TEST_F(TestFolder, AnEntryNamedDataTestCountsOnlyWithThatExactName) {
  station_.Write("D:/M3QT2/datatest", "");
  EXPECT_EQ(set_->FindTestDataFolder("D:/M3QT2/"), 0);
  // The entry is a plain file, and it still counts: the name is what is tested, not whether it is
  // a folder.
  station_.Write("D:/M3QT2/DataTest", "a file");
  EXPECT_EQ(set_->FindTestDataFolder("D:/M3QT2/"), 1);
  EXPECT_EQ(set_->FindTestDataFolder("D:/missing/"), 0);
}

// Links in the data folder are not followed: one to a folder or a file outside the
// station stays out of the copy.
TEST_F(TestFolder, LinksAreNotFollowedWhenCopying) {
  namespace fs = std::filesystem;
  tvtest::TempStationRoot outside;  // a folder that is not the station's
  ASSERT_TRUE(tvtest::WriteFileBytes(outside.Path("secret/key.txt"), "secret"));
  // Points the root variable back at the station, so that D: paths resolve there and not in the
  // second temporary root.
  setenv("TARVELO_ROOT", station_.root.path().c_str(), 1);
  fs::create_directory_symlink(outside.Path("secret"), station_.root.Path("d/M3QT2/Data/Linked"));
  fs::create_symlink(outside.Path("secret/key.txt"), station_.root.Path("d/M3QT2/Data/key.txt"));
  set_->MakeTestDataFolder();
  // symlink_status looks at the link itself, so a copied link is found even if its target cannot
  // be reached.
  EXPECT_FALSE(fs::exists(fs::symlink_status(station_.root.Path("d/M3QT2/DataTest/Linked"))));
  EXPECT_FALSE(fs::exists(fs::symlink_status(station_.root.Path("d/M3QT2/DataTest/key.txt"))));
  // An ordinary file must still arrive, otherwise a copy that stopped early would pass the two
  // checks above.
  EXPECT_TRUE(station_.Exists("D:/M3QT2/DataTest/Region/area.dat"));
}

}  // namespace
