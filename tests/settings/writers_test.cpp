// The writers of ConfigInfoSetup.ini: each changes exactly the lines of its keys, in its
// formats, and leaves every other byte of the file as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ini.h"
#include "platform/trace.h"
#include "settings/local_info_set.h"
#include "station_fixture.h"

namespace {

using settingstest::Station;

// Checks the Save methods of the station settings against an independent model of the INI format.
// WriterTest loads a station, and its Expect helper snapshots a file, runs a writer and compares
// the result with the snapshot after WithKeys has applied the listed changes. Because whole texts
// are compared, a stray line or a wrong number format fails as surely as a missing key. The
// settings object lives through a whole test, so values set for one Expect call are still there in
// the next. Later tests cover re-reading, the choice of folder and the stored login password.
constexpr const char* kConfig = "D:/M3QT2/Data/ConfigInfoSetup.ini";

std::unique_ptr<CLocalInfoSet> LoadStation() {
  auto set = std::make_unique<CLocalInfoSet>(platform::Edition2());
  set->Load();
  return set;
}

struct Change {
  // The section is given without its brackets, and the value is the exact text expected after the
  // equals sign.
  std::string section;
  std::string key;
  std::string value;
};

// The file text with one key set, found line by line: the key's line in its section is
// replaced, a new key goes after the section's last key, a new section at the end.
std::string WithKey(const std::string& text, const Change& c) {
  // Lines keep their own endings, so joining them again gives back the untouched parts byte for
  // byte.
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    // A last line without a line break ends at the end of the text.
    size_t end = nl == std::string::npos ? text.size() : nl + 1;
    lines.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  // Strips just the line ending. Trailing blanks stay, so a header followed by a blank does not
  // match the section.
  auto body = [](const std::string& line) {
    std::string s = line;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  };
  int section_at = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (body(lines[i]) == "[" + c.section + "]") {
      section_at = static_cast<int>(i);
      break;
    }
  }
  if (section_at < 0) return text + "[" + c.section + "]\r\n" + c.key + "=" + c.value + "\r\n";
  // Starting at the header means that a section without keys gets its first key directly below the
  // header.
  size_t last_key = static_cast<size_t>(section_at);
  for (size_t i = section_at + 1; i < lines.size(); ++i) {
    std::string b = body(lines[i]);
    // The next header ends the search, so a key of the same name in a later section is left alone.
    if (!b.empty() && b[0] == '[') break;
    // The match is anchored at the line start and includes the equals sign, so ENFORCE_MODE does
    // not match the line of ENFORCE_MODE_2.
    if (b.rfind(c.key + "=", 0) == 0) {
      lines[i] = c.key + "=" + c.value + "\r\n";
      std::string out;
      for (const auto& l : lines) out += l;
      return out;
    }
    // Blank lines do not move the insertion point. For a header at 0, a key at 1 and a blank at 2,
    // last_key is 1 and the new line goes in at 2, before the blank.
    if (b.find('=') != std::string::npos) last_key = i;
  }
  lines.insert(lines.begin() + static_cast<long>(last_key) + 1, c.key + "=" + c.value + "\r\n");
  std::string out;
  for (const auto& l : lines) out += l;
  return out;
}

std::string WithKeys(std::string text, const std::vector<Change>& changes) {
  // Each change works on the result of the one before, so new keys of a section end up in the
  // order in which they are listed.
  for (const Change& c : changes) text = WithKey(text, c);
  return text;
}

class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override { set_ = LoadStation(); }
  // Runs `write` and checks that the file changed by `changes` exactly.
  void Expect(const std::function<void(CLocalInfoSet&)>& write, const std::vector<Change>& changes,
              const char* file = kConfig) {
    // The snapshot is taken after the fixture has loaded, so defaults written during loading do
    // not count as changes. An empty change list therefore demands an untouched file.
    const std::string before = station_.Read(file);
    write(*set_);
    EXPECT_EQ(station_.Read(file), WithKeys(before, changes));
  }

  // Declared before the settings object, so the station's files are set up before LoadStation runs
  // and outlive the settings.
  Station station_{"redlight"};
  std::unique_ptr<CLocalInfoSet> set_;
};

TEST_F(WriterTest, LaneMapEntriesAreWrittenAsDigitPairs) {
  Expect(
      [](CLocalInfoSet& s) {
        const int entries[3][2] = {{1, 2}, {2, 3}, {0, 0}};
        for (int j = 0; j < 3; ++j) {
          // The file holds the pair as loop, underscore, lane, so entry {1, 2} becomes 1_2. The
          // third entry, 0 and 0, is still written, as 0_0.
          s.nChasunLoop[0][j] = entries[j][0];
          s.nChasunLane[0][j] = entries[j][1];
        }
        s.nChasunLoop[1][0] = 9;  // another camera's map is not written
        s.SaveLaneChasun(0);
      },
      {{"CAM_CHASUN_1", "LOOP_CHASUN_1", "1_2"},
       {"CAM_CHASUN_1", "LOOP_CHASUN_2", "2_3"},
       {"CAM_CHASUN_1", "LOOP_CHASUN_3", "0_0"}});
  // A camera beyond the table writes nothing.
  Expect(
      [](CLocalInfoSet& s) {
        // Camera numbers are array indexes here, so 4 is just past the end and -1 just before the
        // start.
        s.SaveLaneChasun(4);
        s.SaveLaneChasun(-1);
      },
      {});
}

TEST_F(WriterTest, SpeedLimitKindsWriteTheirPairOnly) {
  auto change_all = [](CLocalInfoSet& s) {
    // All four values are changed before the first save, so a writer that touches more than its
    // own pair would show up.
    s.CAR_LOAD_SPEED = 61;
    s.CAR_SPEED_LIMIT = 81;
    s.TRUCK_LOAD_SPEED = 51;
    s.TRUCK_SPEED_LIMIT = 71;
  };
  Expect(
      [&](CLocalInfoSet& s) {
        change_all(s);
        // Kind 3 writes the two limits, kind 1 the car pair and kind 2 the truck pair. The load
        // speeds set above reach the file with the later calls.
        s.SaveSpeedLimit(3);
      },
      {{"OperationInfo", "CAR_SPEED_LIMIT", "81"}, {"OperationInfo", "TRUCK_SPEED_LIMIT", "71"}});
  Expect([](CLocalInfoSet& s) { s.SaveSpeedLimit(1); },
         {{"OperationInfo", "CAR_LOAD_SPEED", "61"}, {"OperationInfo", "CAR_SPEED_LIMIT", "81"}});
  Expect([](CLocalInfoSet& s) { s.SaveSpeedLimit(2); },
         {{"OperationInfo", "TRUCK_LOAD_SPEED", "51"}, {"OperationInfo", "TRUCK_SPEED_LIMIT", "71"}});
  Expect(
      [](CLocalInfoSet& s) {
        // Kinds on either side of 1 to 3 write nothing.
        s.SaveSpeedLimit(0);
        s.SaveSpeedLimit(4);
      },
      {});
}

TEST_F(WriterTest, EnforceModeOfACameraFollowsItsLane) {
  // Camera one serves lane 2, camera two lane 3 (the fixture's lane map).
  ASSERT_EQ(set_->nCamLoopChasun[0], 2);
  ASSERT_EQ(set_->nCamLoopChasun[1], 3);
  const int modes[4] = {4, 6, 2, 1};
  // ENFORCE_MODE is indexed by lane, not by camera. Camera index 0 serves lane 2, so its save
  // writes ENFORCE_MODE[1], which is 6, under ENFORCE_MODE_2.
  for (int i = 0; i < 4; ++i) set_->ENFORCE_MODE[i] = modes[i];
  Expect([](CLocalInfoSet& s) { s.SaveEnforceModeOfLane(0); }, {{"TarveloMode", "ENFORCE_MODE_2", "6"}});
  Expect([](CLocalInfoSet& s) { s.SaveEnforceModeOfLane(2); }, {});  // camera three has no lane
  // Index 3 does not stand for one camera: the modes of the lanes served by cameras one and two
  // are both written.
  Expect([](CLocalInfoSet& s) { s.SaveEnforceModeOfLane(3); },
         {{"TarveloMode", "ENFORCE_MODE_2", "6"}, {"TarveloMode", "ENFORCE_MODE_3", "2"}});
  set_->nCamLoopChasun[3] = 1;  // a fourth camera on lane 1 is written first
  // Lanes 2 and 3 already hold their values from the call before, so rewriting them would change
  // no byte. Lane 1 is the one difference that can be seen.
  Expect([](CLocalInfoSet& s) { s.SaveEnforceModeOfLane(3); }, {{"TarveloMode", "ENFORCE_MODE_1", "4"}});
  // After the earlier saves lane 4 is the last one whose line still differs from memory.
  Expect([](CLocalInfoSet& s) { s.SaveEnforceModeAll(); }, {{"TarveloMode", "ENFORCE_MODE_4", "1"}});
}

TEST_F(WriterTest, LaneWritersTakeTheirIndexAndIgnoreOthers) {
  Expect(
      [](CLocalInfoSet& s) {
        s.TARGET_LANE[1] = 4;
        s.SaveTargetLane(1);
        s.SaveTargetLane(4);
      },
      {{"TarveloMode", "TARGET_LANE_2", "4"}});
  Expect(
      [](CLocalInfoSet& s) {
        s.TARGET_LANE[0] = 1;
        // This writer takes no index. A line rewritten with the value it already had does not
        // appear as a change.
        s.SaveTargetLanes();
      },
      {{"TarveloMode", "TARGET_LANE_1", "1"}});
  Expect(
      [](CLocalInfoSet& s) {
        s.ENFORCE_LANE[3] = 4;
        s.SaveEnforceLane(3);
        s.SaveEnforceLane(-1);
        s.LOOP_CONNECT[2] = 0;
        s.CAMERA_LANE[2] = 3;
        s.DT_LANE_IN[2] = 13;
        s.DT_LANE_OT[2] = 17;
        s.LANE_KIND[2] = 2;
        // One call writes five keys of the same lane: index 2 supplies the suffix _3 for all of
        // them.
        s.SaveLaneConnect(2);
        s.SaveLaneConnect(7);
      },
      {{"TarveloMode", "ENFORCE_LANE_4", "4"},
       {"TarveloMode", "LOOP_CONNECT_3", "0"},
       {"TarveloMode", "CAMERA_LANE_3", "3"},
       {"TarveloMode", "DT_LANE_IN_3", "13"},
       {"TarveloMode", "DT_LANE_OT_3", "17"},
       {"TarveloMode", "LANE_KIND_3", "2"}});
  Expect(
      [](CLocalInfoSet& s) {
        s.LANE_KIND[3] = 3;
        // The expected list names lane four alone, so the line of lane three, saved just before,
        // must stay the same.
        s.SaveLaneKind();
      },
      {{"TarveloMode", "LANE_KIND_4", "3"}});
  Expect(
      [](CLocalInfoSet& s) {
        s.ENFORCE_MODE_SAVE = 2;
        s.SaveEnforceModeSave();
        for (int i = 0; i < 4; ++i) s.LAMP_ENFORCE_MODE[i] = i + 1;
        s.SaveLampEnforceMode();
      },
      {{"TarveloMode", "ENFORCE_MODE_SAVE", "2"},
       {"TarveloMode", "LAMP_ENFORCE_MODE_1", "1"},
       {"TarveloMode", "LAMP_ENFORCE_MODE_2", "2"},
       {"TarveloMode", "LAMP_ENFORCE_MODE_3", "3"},
       {"TarveloMode", "LAMP_ENFORCE_MODE_4", "4"}});
}

TEST_F(WriterTest, EquipmentWriters) {
  Expect(
      [](CLocalInfoSet& s) {
        s.PAN_TYPE[1] = 5;
        s.CDS_TYPE[1] = 1;
        // The call writes all five types of unit two. Those not set here, such as FOCUS_TYPE2, go
        // out with their loaded values.
        s.SavePtlcType(1);
        s.SavePtlcType(2);
        s.LIGHT_ON_TIME_LEFT1 = 900;
        s.LIGHT_CTRL1 = 0;
        // Index 0 stands for the keys ending in 1. The right-hand time is written along with the
        // left one and keeps its loaded 1100.
        s.SaveLightControl(0);
        s.SaveLightControl(2);
      },
      {{"PTLCInfo", "PAN_TYPE2", "5"},
       {"PTLCInfo", "TILT_TYPE2", "1"},
       {"PTLCInfo", "FOCUS_TYPE2", "2"},
       {"PTLCInfo", "IRIS_TYPE2", "1"},
       {"PTLCInfo", "CDS_TYPE2", "1"},
       {"PTLCInfo", "LIGHT_ON_TIME_LEFT1", "900"},
       {"PTLCInfo", "LIGHT_ON_TIME_RIGHT1", "1100"},
       {"PTLCInfo", "LIGHT_CTRL1", "0"}});
  Expect(
      [](CLocalInfoSet& s) {
        s.MAIN_POWER_RESET = 1;
        s.CAM4_POWER_RESET = 1;
        s.SaveEmuResetInfo();
        s.AUTO_POWER_USE = 1;
        // The port goes out together with the use flag, which is why AUTO_POWER_PORT is expected
        // although it is not set here.
        s.SaveAutoPower();
        s.CCU_WATCHDOG_TIME = 90;
        // These keys go to AdditionItem, not to the EMUInfo section of the writers before it.
        s.SaveEmuAction();
        s.COMM_POWER_USED = 1;
        s.SaveCommPowerUsed();
        s.SaveEmptyItem();
      },
      {{"EMUInfo", "MAIN_POWER_RESET", "1"},
       {"EMUInfo", "CAM4_POWER_RESET", "1"},
       {"EMUInfo", "AUTO_POWER_USE", "1"},
       {"EMUInfo", "AUTO_POWER_PORT", "4"},
       {"AdditionItem", "EMU_ACTION_ONOFF", "1"},
       {"AdditionItem", "CCU_WATCHDOG_TIME", "90"},
       {"AdditionItem", "COMM_POWER_USED", "1"}});
}

TEST_F(WriterTest, LocalAndOperationWriters) {
  Expect(
      [](CLocalInfoSet& s) {
        std::strcpy(s.LOCAL_NAME, "역전 사거리");
        std::strcpy(s.CAMERA_ID2, "B77");
        // Address, name and camera ID are saved by the same call, so the unchanged address is
        // listed as well.
        s.SaveLocalAddress();
        s.STATUS_SEND_CYCLE = 30;
        s.SaveStatusSendCycle();
        s.AUTO_LOGIN = 0;
        s.SaveAutoLogin();
        s.TEST_CAR_INFO_USED = 0;
        s.SaveTestCarInfoUsed();
        s.SAVE_LOGIN_AUTO_RESET = 1;
        s.SaveLoginAutoReset();
        s.VOL_FILE_SEND_SYSTEM = 2;
        s.SaveVolFileSendSystem();
        s.CROSS_LENGTH = 2500;
        // CROSS_LENGTH is stored in LocalInfo, although its writer is named after signal traffic.
        s.SaveSignalTrafficInfo();
      },
      {{"LocalInfo", "LOCAL_ADDRESS", "A1234"},
       {"LocalInfo", "LOCAL_NAME", "역전 사거리"},
       {"LocalInfo", "CAMERA_ID2", "B77"},
       {"LocalInfo", "STATUS_SEND_CYCLE", "30"},
       {"LocalInfo", "AUTO_LOGIN", "0"},
       {"LocalInfo", "TEST_CAR_INFO_USED", "0"},
       {"LocalInfo", "SAVE_LOGIN_AUTO_RESET", "1"},
       {"LocalInfo", "VOL_FILE_SEND_SYSTEM", "2"},
       {"LocalInfo", "CROSS_LENGTH", "2500"}});
  Expect(
      [](CLocalInfoSet& s) {
        // Changing the mode in memory does not redirect the writers: the saves that follow must
        // still land in the data folder's file.
        s.OPERATION_MODE = 1;
        s.SaveOperationMode();
        s.TIMESPEED_USED = 1;
        s.TIMESPEED_START1 = 22;
        s.TIMESPEED_END1 = 6;
        s.TIME_CAR_SPEED_LIMIT1 = 50;
        s.TIME_TRUCK_SPEED_LOAD2 = 40;
        s.SaveTimeSpeed();
        s.SPEED_DIVIATION_IMAGE[0] = 9;
        // The first entry's key has no number and the others count from one, so index 7 is
        // SPEED_DIVIATION_IMAGE8.
        s.SPEED_DIVIATION_IMAGE[7] = 11;
        s.SaveSpeedDeviationImage();
        s.SPEED_DIVATION_DIFF[0] = 8;
        s.SPEED_DIVATION_DIFF[1] = 99;  // only the first is saved
        s.SaveSpeedDeviationDiff();
        s.FILE_DIVIATION_IMAGE[1] = 41;
        s.SaveFileDeviationImage();
      },
      {{"OperationInfo", "OPERATION_MODE", "1"},
       {"OperationInfo", "TIMESPEED_USED", "1"},
       {"OperationInfo", "TIMESPEED_START1", "22"},
       {"OperationInfo", "TIMESPEED_END1", "6"},
       {"OperationInfo", "TIME_CAR_SPEED_LIMIT1", "50"},
       {"OperationInfo", "TIME_TRUCK_SPEED_LOAD2", "40"},
       {"OperationInfo", "SPEED_DIVIATION_IMAGE", "9"},
       {"OperationInfo", "SPEED_DIVIATION_IMAGE8", "11"},
       {"OperationInfo", "SPEED_DIVATION_DIFF", "8"},
       {"OperationInfo", "FILE_DIVIATION_IMAGE2", "41"}});
}

TEST_F(WriterTest, RadarWritersUseTheirNumberFormats) {
  Expect(
      [](CLocalInfoSet& s) {
        // Index 1 selects section Radar_UT_2 and index 0 plain Radar_UT. The three other detection
        // keys keep their loaded values.
        s.RADAR_DETECT_LENGTH_UT1[1] = 30;
        s.SaveUtDetectInfo(1);
        s.SaveUtDetectInfo(2);
        // The setup's fractional values are written with one decimal, such as 12.5, while
        // UT_TX_LEVEL is written as a whole number.
        s.UT_HEIGHT[0] = 12.5f;
        s.UT_CFAR_LOW[0] = 0.5f;
        s.UT_TX_LEVEL[0] = 150;
        s.SaveUtRadarSetup(0);
        s.SaveUtRadarSetup(-1);
        // Speed ratios are written with two decimals, so 0.5 becomes 0.50 and 12.5 further down
        // becomes 12.50.
        s.UT_IMAGE_SPD_RATIO[0][0] = 0.5f;
        s.UT_IMAGE_SPD_RATIO[0][1] = 1.25f;
        s.SaveUtImageSpeedRatio(0);
        s.UT_RADAR_SPD_RATIO[1][1] = 12.5f;
        s.SaveUtRadarSpeedRatio(1);
      },
      {{"Radar_UT_2", "RADAR_DETECT_LENGTH_UT1", "30"},
       {"Radar_UT_2", "RADAR_DETECT_LENGTH_UT2", "25"},
       {"Radar_UT_2", "RADAR_DETECT_SPEED_UT", "1"},
       {"Radar_UT_2", "RADAR_DETECT_REPORT_NUM_UT", "1"},
       {"Radar_UT", "UT_CFAR_LOW", "0.5"},
       {"Radar_UT", "UT_CFAR_HIGH", "0.0"},
       {"Radar_UT", "UT_DIRECTION", "19"},
       {"Radar_UT", "UT_HEIGHT", "12.5"},
       {"Radar_UT", "UT_PITCH", "15.0"},
       {"Radar_UT", "UT_AZIMUTH", "0.0"},
       {"Radar_UT", "UT_LANE_WIDTH", "3.5"},
       {"Radar_UT", "UT_LANE_NUMBER", "2"},
       {"Radar_UT", "UT_DISTANCE", "2.8"},
       {"Radar_UT", "UT_TX_LEVEL", "150"},
       {"Radar_UT", "UT_SET_DEGREE", "0"},
       {"Radar_UT", "UT_1LANE_OFFSET", "0"},
       {"Radar_UT", "UT_2LANE_OFFSET", "0"},
       {"Radar_UT", "UT_IMAGE_SPD_RATIO_1", "0.50"},
       {"Radar_UT", "UT_IMAGE_SPD_RATIO_2", "1.25"},
       {"Radar_UT_2", "UT_RADAR_SPD_RATIO_1", "1.00"},
       {"Radar_UT_2", "UT_RADAR_SPD_RATIO_2", "12.50"}});

  // The new-protocol sections are made at the end of the file, keys in their order.
  RadarUtNewInfo& u = set_->m_RadarUtNew2;
  u.UT_MODE = 2;
  u.UT_CFAR_THRESHOLD = 1.5f;
  u.UT_HEIGHT = 7.6f;
  // Lane arrays count from zero and their keys from one, so this width is written as
  // UT_WIDTH_LANE2.
  u.UT_WIDTH_LANE[1] = 3.2f;
  u.UT_USE_LANE[1] = 1;
  u.UT_DETECTION_MAX = 42;
  const char* keys[] = {"UT_MODE",         "UT_CFAR_THRESHOLD", "UT_TX_LEVEL_CONTROL", "UT_HEIGHT",
                        "UT_LANE_NUMBER",  "UT_WIDTH_LANE1",    "UT_WIDTH_LANE2",      "UT_WIDTH_LANE3",
                        "UT_WIDTH_LANE4",  "UT_USE_LANE1",      "UT_USE_LANE2",        "UT_USE_LANE3",
                        "UT_USE_LANE4",    "UT_PITCH",          "UT_AZIMUTH",          "UT_1LANE_OFFSET",
                        "UT_2LANE_OFFSET", "UT_DIRECTION",      "UT_DETECTION_MAX",    "UT_DETECTION_MIN",
                        "UT_VELOCITY",     "UT_RADAR_POSITION"};
  // The values pair up with the keys by position, 22 of each, so an entry added to one list needs
  // its partner in the other. The value 42, for example, belongs to UT_DETECTION_MAX at index 18.
  const char* values[] = {"2", "1.5", "0",   "7.6", "0",   "0.0", "3.2", "0.0", "0.0", "0", "1",
                          "0", "0",   "0.0", "0.0", "0.0", "0.0", "0",   "42",  "0",   "0", "0"};
  std::vector<Change> changes;
  // WithKey puts a new key after the section's last one, so the order of this list is also the
  // order demanded in the file.
  for (size_t i = 0; i < std::size(keys); ++i) changes.push_back({"Radar_UT_NEW2", keys[i], values[i]});
  Expect([](CLocalInfoSet& s) { s.SaveUtNew2Setup(); }, changes);
  Expect(
      [](CLocalInfoSet& s) {
        s.m_RadarUtNew.UT_DETECT_LENGTH = 20;
        s.m_RadarUtNew.UT_DETECT_LENGTH2 = 22;
        s.SaveUtNewDetectLength();
      },
      {{"Radar_UT_NEW", "UT_DETECT_LENGTH", "20"}, {"Radar_UT_NEW", "UT_DETECT_LENGTH2", "22"}});
}

TEST_F(WriterTest, ReReadersKeepFieldsOfMissingKeys) {
  WritePrivateProfileStringA("OperationInfo", "FILE_DIVIATION_IMAGE3", "33", kConfig);
  // Keys count from one, so the deleted IMAGE4 belongs to index 3, where 77 is planted below.
  WritePrivateProfileStringA("OperationInfo", "FILE_DIVIATION_IMAGE4", nullptr, kConfig);
  WritePrivateProfileStringA("TarveloMode", "LAMP_ENFORCE_MODE_2", "1", kConfig);
  WritePrivateProfileStringA("TarveloMode", "LAMP_ENFORCE_MODE_3", nullptr, kConfig);
  // These planted values differ from what loading produced or could fall back on, so a re-read
  // that reset them would be noticed.
  set_->FILE_DIVIATION_IMAGE[3] = 77;
  set_->LAMP_ENFORCE_MODE[2] = 6;
  // Taken after the edits above, so the last check covers the two re-reads alone.
  const std::string before = station_.Read(kConfig);
  set_->LoadFileDeviationImage();
  set_->LoadLampEnforceMode();
  EXPECT_EQ(set_->FILE_DIVIATION_IMAGE[2], 33);
  EXPECT_EQ(set_->FILE_DIVIATION_IMAGE[3], 77);
  EXPECT_EQ(set_->LAMP_ENFORCE_MODE[1], 1);
  EXPECT_EQ(set_->LAMP_ENFORCE_MODE[2], 6);
  EXPECT_EQ(station_.Read(kConfig), before);  // nothing is written back
}

TEST_F(WriterTest, InputLampMaskIsRebuiltAndItsTypeSaved) {
  constexpr const char* kMemory = "D:/M3QT2/Data/LocalMemorySet.ini";
  Expect(
      [](CLocalInfoSet& s) {
        // The expected list has no line for this field, so the update must not change it in the
        // file.
        s.m_pLocalMemorySet->SIGNLAMP_TYPE = 2;
        s.m_pLocalMemorySet->INTUT_LAMP_TYPE = 2;
        s.UpdateInputLampMask();
      },
      {{"SignalEnforceInfo", "INTUT_LAMP_TYPE", "2"}}, kMemory);
  // The mask is rebuilt in memory from the two lamp types, and a second pair below shows that no
  // bits remain from this one.
  EXPECT_EQ(set_->byInputLampMask, 0x27);
  set_->m_pLocalMemorySet->SIGNLAMP_TYPE = 3;
  set_->m_pLocalMemorySet->INTUT_LAMP_TYPE = 1;
  set_->UpdateInputLampMask();
  EXPECT_EQ(set_->byInputLampMask, 0x1F);
}

TEST(Writers, TestDataModeWritesTheTestFolderButTheCopyFlagGoesToTheDataFolder) {
  // The station's data lies on drive E here, which makes writes to the fixed D: path easy to tell
  // apart.
  Station station("redlight", 'e');
  constexpr const char* kDataE = "E:/M3QT2/Data/ConfigInfoSetup.ini";
  constexpr const char* kTestE = "E:/M3QT2/DataTest/ConfigInfoSetup.ini";
  WritePrivateProfileStringA("OperationInfo", "OPERATION_MODE", "1", kDataE);
  WritePrivateProfileStringA("LocalInfo", "LOGIN_USE", "1", kDataE);
  // The test data folder is looked for on drive D; give it one on drive E too.
  std::filesystem::create_directories(station.root.Path("e/M3QT2/DataTest"));
  // The test folder needs its own configuration, since that is the file the loaded profile has to
  // point to.
  std::filesystem::copy_file(station.root.Path("e/M3QT2/Data/ConfigInfoSetup.ini"),
                             station.root.Path("e/M3QT2/DataTest/ConfigInfoSetup.ini"));
  std::filesystem::create_directories(station.root.Path("d/M3QT2/DataTest"));
  // The D: data folder has to exist too, because the copy flag's file is created in it further
  // down.
  std::filesystem::create_directories(station.root.Path("d/M3QT2/Data"));
  auto set = LoadStation();
  ASSERT_STREQ(set->m_pConfigProfile->m_szIniPath, kTestE);

  const std::string data_before = station.Read(kDataE);
  const std::string test_before = station.Read(kTestE);
  set->STATUS_SEND_CYCLE = 25;
  set->SaveStatusSendCycle();
  EXPECT_EQ(station.Read(kDataE), data_before);
  EXPECT_EQ(station.Read(kTestE), WithKeys(test_before, {{"LocalInfo", "STATUS_SEND_CYCLE", "25"}}));

  set->TEST_FILE_COPY = 1;
  set->SaveTestFileCopy();
  EXPECT_EQ(station.Read(kDataE), data_before);
  // The key directly follows its section header, as in a file that this write has just created.
  EXPECT_NE(station.Read("D:/M3QT2/Data/ConfigInfoSetup.ini").find("[LocalInfo]\r\nTEST_FILE_COPY=1\r\n"),
            std::string::npos);
}

TEST(LoginPassword, TheFileKeepsOnlyASaltedHash) {
  Station station("redlight");
  // Capturing starts before the first load, so the search at the end covers the loads, checks and
  // saves of the whole test.
  platform::TraceCapture trace;
  // A plain password of an older file...
  ASSERT_TRUE(WritePrivateProfileStringA("LocalInfo", "PW", "9582", kConfig));
  // Taken while the plain password is still in the file, so the later comparison shows that
  // loading replaced this one line.
  const std::string before = station.Read(kConfig);
  auto set = LoadStation();
  EXPECT_TRUE(set->CheckLoginPw("9582"));
  EXPECT_FALSE(set->CheckLoginPw("958"));
  // An empty entry is refused as long as a password is set. It is accepted only after the reset
  // further down.
  EXPECT_FALSE(set->CheckLoginPw(""));
  EXPECT_FALSE(set->LoginPwEmpty());
  EXPECT_STREQ(set->PW, "");  // the field never holds the password

  // ...is replaced by its hash (at the current iteration count) as it is loaded; nothing
  // else changes.
  const std::string loaded = station.Read(kConfig);
  EXPECT_EQ(loaded.find("9582"), std::string::npos);
  char stored[256] = {};
  GetPrivateProfileStringA("LocalInfo", "PW", "", stored, sizeof(stored), kConfig);
  // A position of 0 means that the record begins with this prefix, which names the scheme and the
  // iteration count.
  EXPECT_EQ(std::string(stored).rfind("$pbkdf2-sha256$600000$", 0), 0u) << stored;
  // The expected text uses the record read from the file, since a salted hash cannot be written
  // down in advance.
  EXPECT_EQ(loaded, WithKeys(before, {{"LocalInfo", "PW", stored}}));

  // Saving the pair writes the ID and the same hash.
  std::strcpy(set->ID, "station");
  set->SaveLoginIdPw();
  const std::string after = station.Read(kConfig);
  // PW is not among the changes, so saving has to write the same record again. Hashing anew with
  // another salt would fail here.
  EXPECT_EQ(after, WithKeys(loaded, {{"LocalInfo", "ID", "station"}}));

  // The next start reads the hash and checks against it.
  auto again = LoadStation();
  EXPECT_STREQ(again->ID, "station");
  EXPECT_TRUE(again->CheckLoginPw("9582"));
  EXPECT_FALSE(again->CheckLoginPw("9583"));
  EXPECT_EQ(station.Read(kConfig), after);  // loading writes nothing

  // A new password, and a reset to none (registration mode).
  again->SetLoginPw("새암호12");
  // The new password is checked on a freshly loaded set, which proves that it went through the
  // file.
  again->SaveLoginIdPw();
  auto third = LoadStation();
  EXPECT_TRUE(third->CheckLoginPw("새암호12"));
  EXPECT_FALSE(third->CheckLoginPw("9582"));
  third->SetLoginPw("");
  EXPECT_TRUE(third->LoginPwEmpty());
  // Without a password the empty entry passes and a non-empty one is refused, so registration mode
  // does not accept arbitrary text.
  EXPECT_TRUE(third->CheckLoginPw(""));
  EXPECT_FALSE(third->CheckLoginPw("x"));
  third->SaveLoginIdPw();
  // A reset is stored as its mark (an empty key would get the default at the next start)
  // and loads as no password.
  EXPECT_NE(station.Read(kConfig).find(std::string("\r\nPW=") + CLocalInfoSet::kLoginPwResetMark + "\r\n"),
            std::string::npos);
  // A further start shows that the mark is read as a reset and does not bring the default or the
  // earlier password back.
  auto fourth = LoadStation();
  EXPECT_TRUE(fourth->LoginPwEmpty());
  EXPECT_FALSE(fourth->CheckLoginPw("9582"));

  // Neither the plain password nor the name of the hash scheme may appear in a trace line, so the
  // stored record must stay out as well.
  for (const std::string& line : trace.Lines()) {
    EXPECT_EQ(line.find("9582"), std::string::npos) << line;
    EXPECT_EQ(line.find("pbkdf2"), std::string::npos) << line;
  }
}

// A record of an older, smaller iteration count still verifies at its own count, and
// loading leaves it as it is.
TEST(LoginPassword, AnOlderRecordVerifiesAtItsOwnCount) {
  Station station("redlight");
  const std::string before = station.Read(kConfig);
  // Guards the fixture: if its record were made with the current count, the rest of the test would
  // prove nothing about older ones.
  ASSERT_NE(before.find("PW=$pbkdf2-sha256$1000$"), std::string::npos);
  auto set = LoadStation();
  EXPECT_TRUE(set->CheckLoginPw("9582"));
  EXPECT_FALSE(set->CheckLoginPw("9583"));
  // Unlike a plain password, an older record is not converted while loading, so the file stays the
  // same byte for byte.
  EXPECT_EQ(station.Read(kConfig), before);
}

TEST(LoginPassword, AMissingPasswordGetsTheDefaultStoredAsItsHash) {
  Station station("redlight");
  // Deleting the key differs from a reset: a missing key brings the default password back, while
  // the reset mark means none.
  WritePrivateProfileStringA("LocalInfo", "PW", nullptr, kConfig);
  auto set = LoadStation();
  EXPECT_TRUE(set->CheckLoginPw("9582"));
  const std::string config = station.Read(kConfig);
  EXPECT_NE(config.find("PW=$pbkdf2-sha256$"), std::string::npos);
  // The whole file is searched, so the default may not remain in plain form under another key
  // either.
  EXPECT_EQ(config.find("9582"), std::string::npos);
}

}  // namespace
