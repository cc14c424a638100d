/*
 * Loads complete station folders through CLocalInfoSet::Load and checks the result both in memory
 * and on disk. A test sets up a Station, edits its ini files, and only then calls LoadStation,
 * because the files are read during the load; a trace capture likewise has to exist before it. The
 * checks then compare fields, message boxes, trace lines and whole file texts. The file
 * comparisons hold the main rule: corrected values stay in memory, while missing keys are written
 * back without disturbing other bytes.
 */
#include "settings/local_info_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/ini.h"
#include "platform/trace.h"
#include "station_fixture.h"

namespace {

using settingstest::ReplaceLine;
using settingstest::Station;

constexpr const char* kConfig = "D:/M3QT2/Data/ConfigInfoSetup.ini";
constexpr const char* kCcu = "D:/M3QT2/Data/CcuConfig.ini";
constexpr const char* kMemory = "D:/M3QT2/Data/LocalMemorySet.ini";

// Builds the settings for Edition2 and runs the full load, so the Station and its edits must be in
// place before the call. The camera clamp test relies on this edition's limit of two cameras.
std::unique_ptr<CLocalInfoSet> LoadStation() {
  auto set = std::make_unique<CLocalInfoSet>(platform::Edition2());
  set->Load();
  return set;
}

TEST(LocalInfoSet, RedLightStationLoadsWithItsCorrections) {
  Station station("redlight");
  // Read before the load, so that the comparisons at the end show exactly which bytes loading
  // changed.
  const std::string config_before = station.Read(kConfig);
  const std::string memory_before = station.Read(kMemory);
  const std::string ccu_before = station.Read(kCcu);

  auto set = LoadStation();
  const CLocalInfoSet& s = *set;

  // The streamed front() is evaluated only when the check fails, and then the list holds at least
  // one text, so an empty list is never asked for its first element.
  EXPECT_TRUE(station.boxes.texts.empty()) << station.boxes.texts.front();
  EXPECT_STREQ(s.m_szDataDrive, "D:\\");
  EXPECT_STREQ(s.m_szVersion, "V1.1.42 [2025. 04. 12]");

  // Identity and kind.
  EXPECT_EQ(s.THIS_PROGRAM_KIND, 1);
  EXPECT_STREQ(s.LOCAL_ADDRESS, "A1234");
  EXPECT_STREQ(s.LOCAL_NAME, "시청앞 교차로");
  EXPECT_EQ(s.ENF_CAMERA_CNT, 2);
  EXPECT_EQ(s.ANALOG_CHIP_START_KIND, 2);
  EXPECT_EQ(s.bNoCdmaWait, 0);

  // A red-light system enforces trucks at the car limit.
  EXPECT_EQ(s.CAR_SPEED_LIMIT, 70);
  EXPECT_EQ(s.TRUCK_SPEED_LIMIT, 70);
  EXPECT_EQ(s.nLimitEnforceSpeed, 65);
  EXPECT_EQ(s.nBusLaneStartTime, 700);
  EXPECT_EQ(s.nBusLaneStopTime, 900);
  EXPECT_EQ(s.nStopVehicleUse, 1);
  EXPECT_EQ(s.nStopVehicleValue1, 120);
  EXPECT_EQ(s.nStopVehicleValue2, 30);
  EXPECT_EQ(s.FILE_DIVIATION_IMAGE[0], 8);
  EXPECT_EQ(s.SPEED_DIVATION_DIFF[4], 15);

  // Lanes: modes 3, 5, 1, 0; camera one watches road lane 2, camera two road lane 3.
  const BYTE codes[4] = {5, 4, 1, 0};
  // Modes 3, 5, 1 and 0 give codes 5, 4, 1 and 0. Mode 3 keeps its own code 5 here because the
  // program kind is 1; the speed station turns the same mode into 1.
  for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(s.byLaneEnforceCode[lane], codes[lane]) << lane;
  EXPECT_EQ(s.nUsedBusMode[1], 5);
  EXPECT_EQ(s.nCamLoopChasun[0], 2);
  EXPECT_EQ(s.nCamTargetLane[0], 2);
  EXPECT_EQ(s.nCamLoopChasun[1], 3);
  const int loops[4] = {1, 2, 3, 4};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(s.m_LaneLoopRecord[i].nLoopLane, loops[i]);
    EXPECT_EQ(s.m_LaneLoopRecord[i].nRoadLane, loops[i]);
  }
  EXPECT_EQ(s.m_LaneLoopRecord[0].nLaneKind, 2);

  // Plate regions of both cameras.
  EXPECT_EQ(s.SEEK_PLATE_LEFT[0][0], 100);
  EXPECT_EQ(s.SEEK_PLATE_LEFT[1][1], 220);
  EXPECT_EQ(s.SEEK_PLATE_LEFT[2][1], 240);
  EXPECT_EQ(s.RECT_IMAGE_RIGHT[1], 1124);
  EXPECT_EQ(s.PLATE_LINE_X[1], 642);

  // Field equipment and additions.
  EXPECT_EQ(s.LIGHT_ON_TIME_RIGHT1, 1100);
  EXPECT_EQ(s.CAM2_POWER_RESET, 1);
  EXPECT_EQ(s.nPowerEquipMode, 1);
  EXPECT_EQ(s.nSafeGotoStart, 730);
  EXPECT_EQ(s.nSafeAfterEnd, 1600);
  EXPECT_STREQ(s.DELETE_PLATE_CHAR, "배");
  for (int i = 0; i < 13; ++i) EXPECT_EQ(s.bDeleteAttribute[i], (i == 0 || i == 2 || i == 12) ? 1 : 0);
  EXPECT_FLOAT_EQ(s.RADAR_LINE[2], 10.5f);
  EXPECT_EQ(s.RADAR_DETECT_LENGTH_SET2, 30);
  EXPECT_EQ(s.CAR_LIST, 2);
  EXPECT_STREQ(s.CAR_NUMBER[0], "12가3456");

  // LocalMemorySet.ini with its in-memory corrections.
  const CLocalMemorySet& m = *s.m_pLocalMemorySet;
  // These checks go with the unchanged LocalMemorySet.ini at the end of the test: a corrected
  // value, such as the truck length of 50, must not reach the file.
  EXPECT_EQ(m.PLATE_AVERAGE_WIDTH, 160);
  EXPECT_EQ(m.TRUCK_DIV_METER, 50);
  EXPECT_EQ(m.INTUT_LAMP_TYPE, 0);
  EXPECT_EQ(s.byInputLampMask, 0x07);
  EXPECT_EQ(m.COMM_SYSTEM_RESET, 300);
  EXPECT_EQ(m.SIGNAL_DELETE, 150);
  EXPECT_EQ(m.RED_LAMP_CYCLE, 0);
  EXPECT_EQ(m.NIGHT_START, 21);
  EXPECT_EQ(m.NIGHT_STOP, 5);
  EXPECT_EQ(m.TRUCK_MAX_SPEED, 120);
  EXPECT_EQ(m.LEFT_EXCEPT_SPEED, 120);
  EXPECT_EQ(m.MIN_SPEED, 10);
  EXPECT_EQ(m.GET_TRAFFIC_INFO, 5);
  EXPECT_EQ(m.VEHICLE_CAPTURE[0], 10);
  EXPECT_EQ(m.VEHICLE_CAPTURE[1], 3);
  EXPECT_EQ(m.NIGHT_PASS_TIME[0], 22);
  EXPECT_EQ(m.NIGHT_PASS_TIME_MIN[1], 15);
  EXPECT_EQ(m.nCarImageWidth, 1024);
  EXPECT_EQ(m.DAY_SHUTTER[1], 5);
  EXPECT_FLOAT_EQ(m.SPD_RATIO_1, 1.05f);

  // CcuConfig.ini gains the three ports it lacked; the presets of both units load.
  const CCcuConfigSet& c = *s.m_pCcuConfigSet;
  EXPECT_STREQ(c.DTU_SPORT3, "COM13");
  EXPECT_STREQ(c.DTU_SPORT4, "COM14");
  EXPECT_STREQ(c.RADAR_PORT, "COM6");
  EXPECT_EQ(c.m_nPtlcCount, 2);
  EXPECT_EQ(c.TILT_PRESET[1][2], 4030);
  EXPECT_EQ(c.FOCUS_DAY_PRESET[1][0], 6010);  // from FOCUS1_DAY_PRESET
  EXPECT_EQ(c.PTLC_PRESET_LANE[1], 2);
  EXPECT_STREQ(c.CAMERA_IP[3], "127.0.1.4");

  // Run-time start values.
  EXPECT_EQ(s.m_nReqImageKind[0], 1);
  EXPECT_EQ(s.m_nReqImageKind[1], 1);
  EXPECT_EQ(s.m_nReqImageKind[2], 0);
  EXPECT_EQ(s.m_nDetectStart[0], DETECTOR_END);
  EXPECT_EQ(s.nInitLoopSleep, 1000);
  EXPECT_EQ(s.nBusLaneState, 3);

  // The complete files are left as they were; CcuConfig.ini only gains its three keys,
  // at the end of their section, and every other byte stays.
  EXPECT_EQ(station.Read(kConfig), config_before);
  EXPECT_EQ(station.Read(kMemory), memory_before);
  std::string expected = ccu_before;
  const std::string after = "SPARE_SPORT=COM12\r\n";
  // Written-back keys go to the end of their section, so this expected text holds only while
  // SPARE_SPORT is the last key of its section in the station data. The order of the three new
  // lines counts too.
  expected.insert(expected.find(after) + after.size(),
                  "DTU_SPORT3=COM13\r\nDTU_SPORT4=COM14\r\nRADAR_PORT=COM6\r\n");
  EXPECT_EQ(station.Read(kCcu), expected);
}

TEST(LocalInfoSet, SpeedStationKeepsTruckLimitAndTurnsSignalLanesToSpeed) {
  Station station("speed");
  const std::string config_before = station.Read(kConfig);
  auto set = LoadStation();
  const CLocalInfoSet& s = *set;

  EXPECT_TRUE(station.boxes.texts.empty()) << station.boxes.texts.front();
  EXPECT_EQ(s.CAR_SPEED_LIMIT, 70);
  EXPECT_EQ(s.TRUCK_SPEED_LIMIT, 60);
  EXPECT_EQ(s.nLimitEnforceSpeed, 55);
  // The file holds mode 3 for this lane; on a speed system it runs as mode 1, in memory only.
  EXPECT_EQ(s.ENFORCE_MODE[0], 1);
  EXPECT_EQ(s.byLaneEnforceCode[0], 1);
  EXPECT_EQ(s.ENFORCE_MODE[2], 2);
  EXPECT_EQ(s.nCamLoopChasun[0], 1);
  EXPECT_EQ(s.m_nReqImageKind[1], 0);
  // RADAR_KIND 1 with protocol 2: only [Radar_UT_NEW] is loaded.
  EXPECT_EQ(s.m_RadarUtNew.UT_DETECT_LENGTH2, 24);
  EXPECT_FLOAT_EQ(s.UT_IMAGE_SPD_RATIO[0][0], 1.02f);
  // Zero here shows that the sections of the other radar protocols were not read, since their
  // loaders would have filled these lengths.
  EXPECT_EQ(s.RADAR_DETECT_LENGTH, 0);
  EXPECT_EQ(s.RADAR_DETECT_LENGTH_UT[0], 0);
  // The file keeps the configured signal-with-speed mode.
  EXPECT_EQ(station.Read(kConfig), config_before);
  // Makes sure the station data really contains mode 3; without it, the unchanged file above would
  // say nothing about the conversion.
  EXPECT_NE(config_before.find("ENFORCE_MODE_1=3\r\n"), std::string::npos);
}

TEST(LocalInfoSet, TestOperationAdjustsMemoryOnly) {
  Station station("redlight");
  WritePrivateProfileStringA("OperationInfo", "OPERATION_MODE", "1", kConfig);
  WritePrivateProfileStringA("AdditionItem", "TRUCK_DIV_METER", "45", kMemory);
  // Taken after the edit of TRUCK_DIV_METER, so that edit does not count as a change made by the
  // load.
  const std::string memory_before = station.Read(kMemory);
  auto set = LoadStation();
  const CLocalInfoSet& s = *set;
  const CLocalMemorySet& m = *s.m_pLocalMemorySet;

  // OPERATION_MODE 1 without LOGIN_USE keeps the Data folder.
  EXPECT_EQ(s.DataFilePath("x"), "D:/M3QT2/Data/x");
  EXPECT_EQ(s.QMWB_TEST_MODE, 1);
  // The test operation raises the lamp type to 1, and the input mask follows: 0x07 for type 0
  // becomes 0x17, one more bit.
  EXPECT_EQ(m.INTUT_LAMP_TYPE, 1);
  EXPECT_EQ(s.byInputLampMask, 0x17);
  EXPECT_EQ(m.RADAR_INFO_SAVE, 1);
  EXPECT_EQ(m.COMM_SYSTEM_RESET, 300);
  EXPECT_EQ(m.SIGNAL_ALARM_TIME, 255);
  EXPECT_EQ(m.TRUCK_DIV_METER, 45);  // only a length below 45 is used as 50
  EXPECT_EQ(station.Read(kMemory), memory_before);
}

TEST(LocalInfoSet, SettingsFilesFollowTheCurrentDriveButListsStayOnDriveD) {
  Station station("redlight", 'e');
  // The station's files are on drive E:, so D: needs an empty Data folder in which TestCarInfo.ini
  // can be created.
  std::filesystem::create_directories(station.root.Path("d/M3QT2/Data"));
  auto set = LoadStation();
  const CLocalInfoSet& s = *set;

  EXPECT_TRUE(station.boxes.texts.empty());
  EXPECT_STREQ(s.m_szDataDrive, "E:\\");
  EXPECT_STREQ(s.m_pConfigProfile->m_szIniPath, "E:/M3QT2/Data/ConfigInfoSetup.ini");
  EXPECT_STREQ(s.m_pCcuConfigSet->m_szIniPath, "E:/M3QT2/Data/CcuConfig.ini");
  EXPECT_EQ(s.SEEK_PLATE_LEFT[0][1], 200);
  // TestCarInfo.ini is looked for on drive D: missing there, it is created there.
  EXPECT_TRUE(station.Exists("D:/M3QT2/Data/TestCarInfo.ini"));
  EXPECT_EQ(s.CAR_LIST, 0);
  EXPECT_STREQ(s.CAR_NUMBER[0], "XXXXXXXXXXXX");
  const std::string created = station.Read("D:/M3QT2/Data/TestCarInfo.ini");
  // rfind with position 0 can match only at the very start, so this tests how the file begins and
  // leaves the later CAR_NUMBER lines open.
  EXPECT_EQ(created.rfind("차량등록 \r\n[TestCarInfo] \r\nCAR_LIST=0\r\nCAR_NUMBER_01=XXXXXXXXXXXX\r\n", 0), 0u)
      << created;
}

TEST(LocalInfoSet, TestDataModeMakesTheTestFolderAndLoadsFromIt) {
  Station station("redlight");
  // Both keys are needed to move to DataTest: with OPERATION_MODE alone, as in the test above, the
  // Data folder stays in use.
  WritePrivateProfileStringA("OperationInfo", "OPERATION_MODE", "1", kConfig);
  WritePrivateProfileStringA("LocalInfo", "LOGIN_USE", "1", kConfig);
  platform::TraceCapture trace;
  auto set = LoadStation();
  const CLocalInfoSet& s = *set;

  EXPECT_TRUE(trace.Contains("폴더 못찾음"));
  EXPECT_TRUE(station.Exists("D:/M3QT2/DataTest/CcuConfig.ini"));
  EXPECT_TRUE(station.Exists("D:/M3QT2/DataTest/PlateSet_L2.dat"));
  // The new folder holds a copy of the edited Data files, so the OPERATION_MODE=1 written above
  // must be found in it.
  EXPECT_NE(station.Read("D:/M3QT2/DataTest/ConfigInfoSetup.ini").find("OPERATION_MODE=1"),
            std::string::npos);
  EXPECT_STREQ(s.m_pConfigProfile->m_szIniPath, "D:/M3QT2/DataTest/ConfigInfoSetup.ini");
  EXPECT_STREQ(s.m_pLocalMemorySet->m_szIniPath, "D:/M3QT2/DataTest/LocalMemorySet.ini");
  // The login table is made in the test folder; the login password is the station code,
  // and no password reaches the trace.
  EXPECT_TRUE(station.Exists("D:/M3QT2/DataTest/LogInSet.ini"));
  EXPECT_EQ(s.ID_LIST, 0);
  EXPECT_STREQ(s.LOGIN_ID[19], "XXXXX");
  EXPECT_STREQ(s.szLoginPassword, "A1234");
  EXPECT_TRUE(trace.Contains("Login pw"));
  for (const std::string& line : trace.Lines()) {
    EXPECT_EQ(line.find("9582"), std::string::npos) << line;
    EXPECT_EQ(line.find("A1234"), std::string::npos) << line;
  }
}

TEST(LocalInfoSet, AnExistingTestFolderIsUsedAsItIs) {
  Station station("redlight");
  WritePrivateProfileStringA("OperationInfo", "OPERATION_MODE", "1", kConfig);
  WritePrivateProfileStringA("LocalInfo", "LOGIN_USE", "1", kConfig);
  // Copied after the two mode keys are written, so the test folder's own ConfigInfoSetup.ini also
  // carries the test data mode.
  std::filesystem::copy(station.root.Path("d/M3QT2/Data"), station.root.Path("d/M3QT2/DataTest"),
                        std::filesystem::copy_options::recursive);
  // Only the copy in DataTest gets 80, while Data keeps 70. Reading 80 afterwards proves both that
  // the test folder is the one loaded and that an existing one is not overwritten from Data.
  WritePrivateProfileStringA("OperationInfo", "CAR_SPEED_LIMIT", "80",
                             "D:/M3QT2/DataTest/ConfigInfoSetup.ini");
  platform::TraceCapture trace;
  auto set = LoadStation();
  EXPECT_TRUE(trace.Contains("폴더 찾음"));
  EXPECT_EQ(set->CAR_SPEED_LIMIT, 80);
}

TEST(LocalInfoSet, MissingFilesShowTheBoxesAndRefuseEnforcementWithoutLimits) {
  Station station("");
  platform::TraceCapture trace;
  auto set = LoadStation();
  CLocalInfoSet& s = *set;
  const auto& boxes = station.boxes;

  EXPECT_TRUE(boxes.Saw("ConfigInfoSetup.dat [SelectSystem => THIS_PROGRAM_KIND]"));
  EXPECT_TRUE(boxes.Saw("ConfigInfoSetup.dat [KVMA2 LocalInfo => ENF_CAMERA_CNT]"));
  EXPECT_TRUE(boxes.Saw("ConfigInfoSetup.dat [LaneInfo => CAR_SPEED_LIMIT]"));
  EXPECT_TRUE(boxes.Saw("ConfigInfoSetup.dat [LaneInfo => TRUCK_SPEED_LIMIT]"));
  EXPECT_TRUE(boxes.Saw("ConfigInfoSetup.dat [DTU_RESET ]"));
  EXPECT_TRUE(boxes.Saw("LocalMemorySet.ini [DigiImageInfo => IMAGE_WIDTH]"));
  EXPECT_TRUE(boxes.Saw("CcuConfig.ini [SOCKET_CONFIG => RADAR1_IP]"));
  EXPECT_EQ(s.m_pLocalMemorySet->IMAGE_WIDTH, 1280);  // the value the box leaves
  // A missing pass-information limit is not in use (never a negative code).
  EXPECT_EQ(s.nStopVehicleUse, 0);

  // The written-back defaults complete the new files.
  const std::string config = station.Read(kConfig);
  EXPECT_NE(config.find("CAMERA_ID2=\r\n"), std::string::npos);
  EXPECT_NE(config.find("ID=bdsbx\r\n"), std::string::npos);
  EXPECT_NE(config.find("PW=$pbkdf2-sha256$"), std::string::npos);
  EXPECT_NE(config.find("FILE_DIVIATION_IMAGE8=7\r\n"), std::string::npos);
  EXPECT_NE(config.find("[PTLCInfo]"), std::string::npos);
  EXPECT_NE(station.Read(kCcu).find("RADAR2_IP=\r\n"), std::string::npos);

  // No limit: no camera starts enforcing, and the log says why.
  EXPECT_FALSE(s.SpeedLimitsSet());
  EXPECT_FALSE(s.StartDetection(0));
  EXPECT_EQ(s.m_nDetectStart[0], DETECTOR_END);
  EXPECT_TRUE(trace.Contains("enforcement not started, CAR_SPEED_LIMIT is not set"));
  s.CAR_SPEED_LIMIT = 60;
  s.TRUCK_SPEED_LIMIT = 60;
  EXPECT_TRUE(s.StartDetection(0));
  EXPECT_EQ(s.m_nDetectStart[0], 1);
}

TEST(LocalInfoSet, AWrittenBackKeyLeavesTheRestOfTheFileAsItWas) {
  Station station("redlight");
  const std::string original = station.Read(kConfig);
  // An empty replacement drops the key. CAMERA_ID2 is then filled from LOCAL_ADDRESS, which is why
  // A1234 is expected back.
  station.Write(kConfig, ReplaceLine(original, "CAMERA_ID2", ""));
  auto set = LoadStation();
  EXPECT_STREQ(set->CAMERA_ID2, "A1234");
  // The key comes back at the end of [LocalInfo]; every other byte is unchanged.
  std::string expected = ReplaceLine(original, "CAMERA_ID2", "");
  // Has to be the last key of [LocalInfo] in the station data, because the returning key is placed
  // directly after it.
  const std::string last = "SAVE_LOGIN_AUTO_RESET=0\r\n";
  expected.insert(expected.find(last) + last.size(), "CAMERA_ID2=A1234\r\n");
  EXPECT_EQ(station.Read(kConfig), expected);
}

TEST(LocalInfoSet, ValuesAreCutToTheirFields) {
  Station station("redlight");
  std::string config = station.Read(kConfig);
  config = ReplaceLine(config, "LOCAL_ADDRESS", "LOCAL_ADDRESS=ABCDEFGHIJKLMNOP");
  config = ReplaceLine(config, "ID", "ID=0123456789abcdefghijklmnop");
  station.Write(kConfig, config);
  std::string cars = station.Read("D:/M3QT2/Data/TestCarInfo.ini");
  station.Write("D:/M3QT2/Data/TestCarInfo.ini",
                ReplaceLine(cars, "CAR_NUMBER_02", "CAR_NUMBER_02=12가3456789012345678901234"));
  auto set = LoadStation();
  const CLocalInfoSet& s = *set;

  // Sixteen letters are cut to seven, and the 26 characters of ID below to fifteen.
  EXPECT_STREQ(s.LOCAL_ADDRESS, "ABCDEFG");
  EXPECT_STREQ(s.LOCAL_NAME, "시청앞 교차로");  // the next field is untouched
  EXPECT_STREQ(s.ID, "0123456789abcde");
  // 19 bytes: the cut does not split the two-byte syllable.
  EXPECT_STREQ(s.CAR_NUMBER[1], "12가345678901234567");
  // The neighbouring car entry still holds its filler, so the long number did not run into it.
  EXPECT_STREQ(s.CAR_NUMBER[2], "XXXXXXXXXXXX");
}

// Digit keys holding a letter or nothing are treated as missing, never as a negative code.
TEST(LocalInfoSet, MalformedDigitKeysCountAsMissing) {
  Station station("redlight");
  std::string config = station.Read(kConfig);
  config = ReplaceLine(config, "STOP_VEHICLE_DEVIATION", "STOP_VEHICLE_DEVIATION=x_120_30");
  config = ReplaceLine(config, "BUSLANE_START_STOP", "BUSLANE_START_STOP=2400_2500");
  // Camera one's second entry (its target lane) becomes a letter.
  size_t section = config.find("[CAM_CHASUN_1]");
  size_t at = config.find("LOOP_CHASUN_2=2_2", section);
  config.replace(at, 17, "LOOP_CHASUN_2=b_2");
  station.Write(kConfig, config);
  std::string memory = station.Read(kMemory);
  station.Write(kMemory, ReplaceLine(memory, "NIGHT_PASS_TIME", "NIGHT_PASS_TIME=2x_04"));

  auto set = LoadStation();
  const CLocalInfoSet& s = *set;
  EXPECT_EQ(s.nStopVehicleUse, 0);
  EXPECT_EQ(s.nBusLaneStartTime, 0);
  EXPECT_EQ(s.nBusLaneStopTime, 0);
  EXPECT_TRUE(station.boxes.Saw("ConfigInfoSetup.dat [TarveloMode => LOOP_CHASUN"));
  // One bad half spoils the entry: in b_2 the lane is a valid 2, yet both loop and lane become 0.
  // Camera one's target lane 2 then has no loop, so nCamLoopChasun[0] is 0 as well.
  EXPECT_EQ(s.nChasunLoop[0][1], 0);
  EXPECT_EQ(s.nChasunLane[0][1], 0);
  EXPECT_EQ(s.nCamLoopChasun[0], 0);
  EXPECT_EQ(s.m_LaneLoopRecord[1].nLoopLane, 3);  // the bad entry is left out of the list
  // Here the halves are judged separately: 2x falls back to 21, while 04 is still read as 4. The
  // faulty text stays in the file, as the last check shows.
  EXPECT_EQ(s.m_pLocalMemorySet->NIGHT_PASS_TIME[0], 21);
  EXPECT_EQ(s.m_pLocalMemorySet->NIGHT_PASS_TIME[1], 4);
  EXPECT_NE(station.Read(kMemory).find("NIGHT_PASS_TIME=2x_04"), std::string::npos);
}

TEST(LocalInfoSet, CameraCountOutsideTheModelIsClamped) {
  Station station("redlight");
  WritePrivateProfileStringA("LocalInfo", "ENF_CAMERA_CNT", "4", kConfig);
  auto set = LoadStation();
  EXPECT_EQ(set->ENF_CAMERA_CNT, 2);
  // The preset unit count follows the reduced camera count of 2, not the 4 in the file.
  EXPECT_EQ(set->m_pCcuConfigSet->m_nPtlcCount, 2);
}

TEST(LocalInfoSet, ChannelCountOutsideTheTablesIsClamped) {
  struct Case {
    const char* value;
    int used;
  };
  // Values just outside the range, 5 and -1, move to the nearest limit; the limits 4 and 0
  // themselves are kept. A fresh station in each round keeps one value from reaching the next.
  for (const Case& c : {Case{"5", 4}, Case{"-1", 0}, Case{"4", 4}, Case{"0", 0}}) {
    SCOPED_TRACE(c.value);
    Station station("redlight");
    WritePrivateProfileStringA("LocalInfo", "ENF_THREAD_CNT", c.value, kConfig);
    auto set = LoadStation();
    EXPECT_EQ(set->ENF_THREAD_CNT, c.used);
  }
}

// The test data mode is decided when the settings load: a later change of the operation
// mode (a DTU settings record can make one) leaves every file in the folder it was in.
TEST(LocalInfoSet, TheTestDataModeIsLatchedAtLoad) {
  Station station("redlight");
  WritePrivateProfileStringA("OperationInfo", "OPERATION_MODE", "1", kConfig);
  WritePrivateProfileStringA("LocalInfo", "LOGIN_USE", "1", kConfig);
  auto set = LoadStation();
  ASSERT_TRUE(set->TestDataMode());
  // Changes the field that chose the folder, after the load. The paths must still lead to
  // DataTest, both for the current drive and for the lists on drive D:.
  set->OPERATION_MODE = 0;
  EXPECT_TRUE(set->TestDataMode());
  EXPECT_EQ(set->DataFilePath("LocalMemorySet.ini"), "D:/M3QT2/DataTest/LocalMemorySet.ini");
  EXPECT_EQ(set->DriveDFilePath("TestCarInfo.ini"), "D:/M3QT2/DataTest/TestCarInfo.ini");

  Station normal("redlight");
  auto plain = LoadStation();
  ASSERT_FALSE(plain->TestDataMode());
  // The opposite direction: setting both fields after a normal load must not move the files to
  // DataTest.
  plain->OPERATION_MODE = 1;
  plain->LOGIN_USE = 1;
  EXPECT_FALSE(plain->TestDataMode());
  EXPECT_EQ(plain->DataFilePath("LocalMemorySet.ini"), "D:/M3QT2/Data/LocalMemorySet.ini");
}

// A folder setting that would lead out of the station root is refused at load.
TEST(LocalInfoSet, AFolderSettingOutsideTheStationRootIsRefused) {
  struct Case {
    const char* value;
    const char* used;
  };
  // An empty second value means the setting is refused. Climbing is judged by where it ends:
  // d:/a/../bmp goes up one level from a and stays inside, whereas d:/bmp/../../x goes up two from
  // a depth of one. Accepted texts are kept exactly as written, with the dots and backslashes.
  const Case cases[] = {
      {"d:/../../x", ""}, {"/tmp/x", ""}, {"\\tmp\\x", ""}, {"d:/bmp/../../x", ""}, {"d:..", ""},
      {"D:/bmp", "D:/bmp"}, {"d:/a/../bmp", "d:/a/../bmp"}, {"e:\\bmp\\day", "e:\\bmp\\day"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Station station("redlight");
    WritePrivateProfileStringA("AdditionItem", "BMP_DIRECTORY", c.value, kMemory);
    platform::TraceCapture trace;
    auto set = LoadStation();
    EXPECT_STREQ(set->m_pLocalMemorySet->BMP_DIRECTORY, c.used);
    // The trace must name the key exactly when the value was refused, so an accepted folder has to
    // leave no such line. The std::string makes this a comparison of texts instead of pointers.
    EXPECT_EQ(trace.Contains("BMP_DIRECTORY"), std::string(c.used) != c.value);
  }
}

TEST(LocalInfoSet, WithoutARadarProtocolNoRadarSectionIsLoaded) {
  Station station("redlight");
  WritePrivateProfileStringA("LocalInfo", "RADAR_KIND", "1", kConfig);
  WritePrivateProfileStringA("LocalInfo", "XQ_RADAR_PROTOCAL", "0", kConfig);
  // Read after the two edits, so an unchanged file also means that no radar defaults were written
  // back.
  const std::string before = station.Read(kConfig);
  auto set = LoadStation();
  EXPECT_EQ(set->RADAR_DETECT_LENGTH, 0);
  // The same station normally loads 10.5 here, so 0 comes from the section being passed over and
  // not from a missing key.
  EXPECT_FLOAT_EQ(set->RADAR_LINE[2], 0.0f);
  EXPECT_EQ(set->m_RadarUtNew.UT_DETECT_LENGTH, 0);
  EXPECT_EQ(station.Read(kConfig), before);
}

}  // namespace
