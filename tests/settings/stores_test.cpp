// CcuConfig.ini and LocalMemorySet.ini stores, loaded on their own.
#include <gtest/gtest.h>

#include <string>

#include "platform/ini.h"
#include "settings/ccu_config_set.h"
#include "settings/local_memory_set.h"
#include "ui/message_box.h"
#include "station_fixture.h"

namespace {

using settingstest::ReplaceLine;
using settingstest::Station;

// Checks how two settings stores turn their INI files into fields and back again. A test usually
// lays out a station folder, may edit the INI text, and then calls LoadAll on a store built from
// the file's path. It compares the loaded fields, the file text read back through the station, and
// the texts of the boxes raised during the load. The writer tests change fields in memory before
// calling a Save method, so the store object carries the state from one step to the next.
constexpr const char* kCcu = "D:/M3QT2/Data/CcuConfig.ini";
constexpr const char* kMemory = "D:/M3QT2/Data/LocalMemorySet.ini";

TEST(CcuConfigSet, PresetBoxesNameTheUnitSectionAndKey) {
  Station station("redlight");
  CCcuConfigSet ccu(kCcu);
  ccu.LoadAll(3);
  EXPECT_EQ(ccu.m_nPtlcCount, 3);
  ASSERT_EQ(station.boxes.texts.size(), 1u);
  // Names in the file count from one and the arrays count from zero, so TILT2_PRESET of
  // PTLC3_PRESET is TILT_PRESET[2][1].
  EXPECT_EQ(station.boxes.texts[0], "CcuConfig.ini [PTLC3_PRESET => TILT2_PRESET]");
  EXPECT_EQ(ccu.TILT_PRESET[2][1], 0);  // left as it was
  EXPECT_EQ(ccu.TILT_PRESET[2][2], 6030);
  EXPECT_EQ(ccu.PTLC_PRESET_LANE[2], 3);
}

// Without a sink of its own the loader's box goes through the message-box service:
// captioned "INI_File Error", OK button, exclamation icon.
TEST(CcuConfigSet, TheBoxGoesThroughTheMessageBoxService) {
  tvtest::TempStationRoot root;
  std::filesystem::copy(tvtest::TestDataDir() + "/settings/redlight/Data/CcuConfig.ini",
                        root.Path("ccu.ini"));
  // The recorder must exist before the load, because the box is raised while LoadPtlcPreset runs.
  ui::MessageBoxRecorder recorder;
  CCcuConfigSet ccu(root.Path("ccu.ini").c_str());
  ccu.LoadPtlcPreset(2);
  const std::vector<ui::RecordedBox> boxes = recorder.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "CcuConfig.ini [PTLC3_PRESET => TILT2_PRESET]");
  EXPECT_EQ(boxes[0].caption, "INI_File Error");
  EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONEXCLAMATION);
}

TEST(CcuConfigSet, DayFocusFallsBackToTheOlderKeyAndIsSavedUnderTheNewOne) {
  Station station("redlight");
  CCcuConfigSet ccu(kCcu);
  ccu.LoadAll(2);
  EXPECT_EQ(ccu.FOCUS_DAY_PRESET[1][0], 6010);
  ccu.FOCUS_DAY_PRESET[1][0] = 6111;
  // The arguments are array indexes, so preset 0 is written as FOCUS1_PRESET. A second store then
  // loads the file afresh and must get 6111 from it, not the 6010 of the first load.
  ccu.SaveFocusPreset(1, 0);
  CCcuConfigSet again(kCcu);
  again.LoadAll(2);
  EXPECT_EQ(again.FOCUS_DAY_PRESET[1][0], 6111);
  EXPECT_NE(station.Read(kCcu).find("FOCUS1_PRESET=6111"), std::string::npos);
}

TEST(CcuConfigSet, PortNamesAreCutToTheirFieldsAndDefaultsLeaveNothingBehind) {
  Station station("redlight");
  std::string text = station.Read(kCcu);
  text = ReplaceLine(text, "DTU_SPORT", "DTU_SPORT=/dev/ttyUSB12345");
  // The line break inside the replacement adds a DTU_SPORT3 line along with the new SPARE_SPORT
  // line.
  text = ReplaceLine(text, "SPARE_SPORT", "SPARE_SPORT=COM12\r\nDTU_SPORT3=COM3");
  station.Write(kCcu, text);
  CCcuConfigSet ccu(kCcu);
  ccu.LoadAll(0);
  // Of the sixteen characters given, seven are kept, which with the terminator makes eight bytes.
  EXPECT_STREQ(ccu.DTU_SPORT, "/dev/tt");
  EXPECT_STREQ(ccu.DTU_SPORT2, "COM4");  // the next field is untouched
  EXPECT_STREQ(ccu.DTU_SPORT3, "COM3");
  // A string comparison stops at the first terminator. Comparing eight bytes also catches the tail
  // of a longer default left behind after COM3.
  EXPECT_EQ(std::string(ccu.DTU_SPORT3, 8), std::string("COM3\0\0\0\0", 8));
}

TEST(CcuConfigSet, WritersIgnoreNumbersOutsideTheirTables) {
  Station station("redlight");
  CCcuConfigSet ccu(kCcu);
  ccu.LoadAll(2);
  const std::string before = station.Read(kCcu);
  ccu.SaveCameraIp(4);
  ccu.SaveCameraIp(-1);
  ccu.SavePanTiltPreset(0, 3);
  ccu.SaveRadarIp(2);
  // The whole file is compared, so an ignored call may neither alter a value nor add a key such as
  // CAMERA5_IP.
  EXPECT_EQ(station.Read(kCcu), before);
  settings::CopyToField(ccu.CAMERA_IP[1], "127.0.9.9");
  ccu.SaveCameraIp(1);
  EXPECT_NE(station.Read(kCcu).find("CAMERA2_IP=127.0.9.9\r\n"), std::string::npos);
}

TEST(LocalMemorySet, ASpeedStationInTestOperationReadsNoSignalSection) {
  Station station("");
  CLocalMemorySet mem(kMemory);
  mem.LoadAll(2, 1, 1);
  const std::string text = station.Read(kMemory);
  // Loading writes defaults for missing keys into the file, so a section that had been read would
  // show up in the text. Its absence is the evidence that it was skipped.
  EXPECT_EQ(text.find("[SignalEnforceInfo]"), std::string::npos);
  EXPECT_EQ(text.find("[MovingCameraInfo]"), std::string::npos);
  // A missing key can also raise a box that names its section, so the boxes are searched as a
  // second trace of a read.
  for (const std::string& box : station.boxes.texts) {
    EXPECT_EQ(box.find("SignalEnforceInfo"), std::string::npos) << box;
  }
  EXPECT_EQ(mem.SIGNLAMP_TYPE, 0);
  // Test operation forces the field to 1 in memory, while the file keeps the default of 0.
  EXPECT_EQ(mem.RADAR_INFO_SAVE, 1);  // test operation
  EXPECT_NE(text.find("RADAR_INFO_SAVE=0\r\n"), std::string::npos);
  // Only camera one's section is read.
  EXPECT_NE(text.find("[DigitalCAM_1]"), std::string::npos);
  EXPECT_EQ(text.find("[DigitalCAM_2]"), std::string::npos);
}

TEST(LocalMemorySet, MissingKeysTakeTheirDefaults) {
  Station station("redlight");
  std::string text = station.Read(kMemory);
  for (const char* key : {"NIGHT_PASS_TIME", "NIGHT_PASS_TIME_MIN", "NIGHT_COLOR_HUE",
                          "PLATE_REGION_WIDTH", "SIGNALLAMP_SET_3"}) {
    text = ReplaceLine(text, key, "");
  }
  // Camera two's shutter is missing: its box names the section DigitalCAM.
  size_t cam2 = text.find("[DigitalCAM_2]");
  // The search starts at camera two's header, otherwise camera one's shutter line would be erased.
  // The erased length is that of a line with a one-digit value, so the fixture's value must stay
  // one digit long.
  text.erase(text.find("DAY_SHUTTER=", cam2), std::string("DAY_SHUTTER=5\r\n").size());
  text = ReplaceLine(text, "COLOR_HUE", "COLOR_HUE=12");
  text = ReplaceLine(text, "VEHICLE_CAPTURE", "VEHICLE_CAPTURE=1x_03");
  station.Write(kMemory, text);

  CLocalMemorySet mem(kMemory);
  mem.LoadAll(1, 0, 2);
  const std::string after = station.Read(kMemory);
  EXPECT_EQ(mem.NIGHT_PASS_TIME[0], 21);
  EXPECT_EQ(mem.NIGHT_PASS_TIME[1], 4);
  EXPECT_NE(after.find("NIGHT_PASS_TIME=21_04\r\n"), std::string::npos);
  EXPECT_NE(after.find("NIGHT_PASS_TIME_MIN=00_00\r\n"), std::string::npos);
  // The default here is not a constant: the missing night value takes the 12 given to COLOR_HUE
  // above, so COLOR_HUE has to be known first.
  EXPECT_EQ(mem.NIGHT_COLOR_HUE, 12);
  EXPECT_NE(after.find("NIGHT_COLOR_HUE=12\r\n"), std::string::npos);
  EXPECT_NE(after.find("PLATE_REGION_WIDTH=1280\r\n"), std::string::npos);
  EXPECT_EQ(mem.SIGNALLAMP_SET[2], 4);
  EXPECT_EQ(mem.VEHICLE_CAPTURE[0], 0);  // no digits: ignored, never a negative code
  // The second half, 03, is a proper number, but one bad half makes the loader drop the whole
  // text.
  EXPECT_EQ(mem.VEHICLE_CAPTURE[1], 0);
  // Comparing the whole list also proves that the other missing keys took their defaults without a
  // box.
  EXPECT_EQ(station.boxes.texts,
            std::vector<std::string>{"LocalMemorySet.ini [DigitalCAM => DAY_SHUTTER]"});
  // The plate number recogniser B never reports: its default, not written back.
  EXPECT_STREQ(mem.REJECT_PLATE_B, "12가3456");
  EXPECT_EQ(after.find("REJECT_PLATE_B"), std::string::npos);
  // The MOVE_PLATE_XY line serves as a place to insert the key, which the loader does read when it
  // is present.
  text = ReplaceLine(station.Read(kMemory), "MOVE_PLATE_XY", "MOVE_PLATE_XY=0\r\nREJECT_PLATE_B=34나5678");
  station.Write(kMemory, text);
  CLocalMemorySet other(kMemory);
  other.LoadAll(1, 0, 2);
  EXPECT_STREQ(other.REJECT_PLATE_B, "34나5678");
}

struct CorrectionCase {
  const char* key;
  const char* value;
  // A pointer to member lets one test body check a different field of the store for each case.
  int CLocalMemorySet::*field;
  int expected;
};

class LocalMemoryCorrections : public ::testing::TestWithParam<CorrectionCase> {};

TEST_P(LocalMemoryCorrections, OutOfRangeValuesAreReplacedInMemoryOnly) {
  const CorrectionCase& c = GetParam();
  Station station("redlight");
  std::string text = station.Read(kMemory);
  text = ReplaceLine(text, c.key, std::string(c.key) + "=" + c.value);
  station.Write(kMemory, text);
  CLocalMemorySet mem(kMemory);
  mem.LoadAll(1, 0, 1);
  EXPECT_EQ(mem.*c.field, c.expected) << c.key << "=" << c.value;
  // The line ending is part of the search, so SIGNAL_DELETE=2 cannot be satisfied by a line such
  // as SIGNAL_DELETE=20.
  EXPECT_NE(station.Read(kMemory).find(std::string(c.key) + "=" + c.value + "\r\n"),
            std::string::npos);
}

// Just the first case is corrected: 0 becomes 150 in memory and stays 0 in the file. The other six
// hold values that loading must leave alone.
INSTANTIATE_TEST_SUITE_P(
    Keys, LocalMemoryCorrections,
    ::testing::Values(CorrectionCase{"SIGNAL_DELETE", "0", &CLocalMemorySet::SIGNAL_DELETE, 150},
                      CorrectionCase{"SIGNAL_DELETE", "2", &CLocalMemorySet::SIGNAL_DELETE, 2},
                      CorrectionCase{"RED_LAMP_CYCLE", "2", &CLocalMemorySet::RED_LAMP_CYCLE, 2},
                      CorrectionCase{"PLATE_AVERAGE_WIDTH", "100",
                                     &CLocalMemorySet::PLATE_AVERAGE_WIDTH, 100},
                      CorrectionCase{"TRUCK_MAX_SPEED", "50", &CLocalMemorySet::TRUCK_MAX_SPEED, 50},
                      CorrectionCase{"LEFT_EXCEPT_SPEED", "10",
                                     &CLocalMemorySet::LEFT_EXCEPT_SPEED, 10},
                      CorrectionCase{"GET_TRAFFIC_INFO", "3", &CLocalMemorySet::GET_TRAFFIC_INFO, 3}));

TEST(LocalMemorySet, WritersUseTheirKeysAndKeepTwoNumberTextsInShape) {
  Station station("redlight");
  CLocalMemorySet mem(kMemory);
  mem.LoadAll(1, 0, 2);
  mem.ROTATE_DIRECT[0][2] = 1;
  mem.ROTATE_RATE[0][2] = 2.5f;
  mem.SaveCameraRotate(0, 2);
  // Each half is written with two digits, so 150 is capped to 99 and 7 is padded to 07, giving
  // 99_07.
  mem.VEHICLE_CAPTURE[0] = 150;
  mem.VEHICLE_CAPTURE[1] = 7;
  mem.SaveVehicleCapture();
  mem.GET_TRAFFIC_INFO = 9;
  mem.SaveAdditionItem();
  mem.SPD_RATIO_1 = 1.0f;
  mem.SaveSpeedRatio();
  mem.RED_LAMP_CYCLE = 3;
  mem.SaveSignalEnforceInfo();

  // The file is read back with a separate profile reader, so the checks do not depend on the
  // store's own loader.
  CProfileLoad check(kMemory);
  int v = 0;
  float f = 0;
  char text[16] = {};
  EXPECT_EQ(check.GetProfileInt("DigitalCAM_1", "ROTATE_DIRECT_3", &v), 1);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(check.GetProfileFloat("DigitalCAM_1", "ROTATE_RATE_3", &f), 1);
  EXPECT_FLOAT_EQ(f, 2.5f);
  EXPECT_EQ(check.GetProfileString("AdditionItem", "VEHICLE_CAPTURE", text), 1);
  EXPECT_STREQ(text, "99_07");
  EXPECT_EQ(check.GetProfileInt("AdditionItem", "GET_TRAFFIC_INFO", &v), 1);
  EXPECT_EQ(v, 9);
  EXPECT_NE(station.Read(kMemory).find("SPD_RATIO_1=1.00\r\n"), std::string::npos);
  // The red-lamp cycle's key is passed with a trailing blank and stays one key.
  EXPECT_NE(station.Read(kMemory).find("\nRED_LAMP_CYCLE=3\r\n"), std::string::npos);
  EXPECT_EQ(station.Read(kMemory).find("RED_LAMP_CYCLE ="), std::string::npos);
}

}  // namespace
