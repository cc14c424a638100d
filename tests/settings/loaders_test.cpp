// The section loaders of ConfigInfoSetup.ini, run one by one on small files.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "settings/local_info_set.h"
#include "station_fixture.h"

namespace {

using settingstest::Station;

constexpr const char* kConfig = "D:/M3QT2/Data/ConfigInfoSetup.ini";

// A settings object on a given ConfigInfoSetup.ini, with nothing loaded yet.
class LoaderTest : public ::testing::Test {
 protected:
  // Replaces the whole file, then swaps in a new profile object; the old one is held by a raw
  // pointer, so it is deleted here first. Fields of set_ are not reset: a second Use in one test
  // still sees the values of the load before it.
  void Use(const std::string& text) {
    station_.Write(kConfig, text);
    delete set_->m_pConfigProfile;
    set_->m_pConfigProfile = new CProfileLoad(kConfig);
  }
  std::string File() const { return station_.Read(kConfig); }
  // Declared before set_, so the station exists before the settings object is built and is
  // destroyed after it.
  Station station_{""};
  std::unique_ptr<CLocalInfoSet> set_ = std::make_unique<CLocalInfoSet>();
};

// Gives four lanes seven keys each, all 1, under one [TarveloMode] heading. ENFORCE_MODE_n and
// TARGET_LANE_n are left out, so the caller passes them in extra. Since extra goes at the end, its
// keys belong to [TarveloMode] until it opens a section of its own.
std::string Lanes(const std::string& extra) {
  std::string text = "[TarveloMode]\r\nENFORCE_MODE_LANE=0\r\nENFORCE_MODE_SAVE=0\r\nDTU_SERIAL_KIND=0\r\n";
  for (int n = 1; n <= 4; ++n) {
    for (const char* k : {"ENFORCE_LANE_", "LOOP_CONNECT_", "CAMERA_LANE_", "DT_LANE_IN_", "DT_LANE_OT_",
                          "LANE_KIND_", "LAMP_ENFORCE_MODE_"}) {
      text += std::string(k) + std::to_string(n) + "=1\r\n";
    }
  }
  return text + extra;
}

TEST_F(LoaderTest, LaneModesGiveTheirCodesAndASpeedSystemRunsSignalLanesAsSpeed) {
  Use(Lanes("ENFORCE_MODE_1=3\r\nENFORCE_MODE_2=6\r\nENFORCE_MODE_3=7\r\nENFORCE_MODE_4=5\r\n"
            "TARGET_LANE_1=0\r\nTARGET_LANE_2=0\r\nTARGET_LANE_3=0\r\nTARGET_LANE_4=0\r\n"));
  // Must be set before the load, because the lane codes depend on it: mode 3 gives code 1 here,
  // but code 5 on the red-light station of kind 1.
  set_->THIS_PROGRAM_KIND = 2;
  station_.Write(kConfig, settingstest::ReplaceLine(File(), "LAMP_ENFORCE_MODE_1", ""));
  set_->LoadTarveloMode();
  EXPECT_EQ(set_->ENFORCE_MODE[0], 1);
  // Modes 3, 6, 7 and 5 in lane order. Lane 1 is first lowered from 3 to 1 in memory and so gets
  // code 1; the file must still say 3 afterwards.
  const BYTE codes[4] = {1, 16, 0, 4};
  for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(set_->byLaneEnforceCode[lane], codes[lane]);
  // The missing lamp mode of lane 1 is written with the lane's adjusted mode.
  EXPECT_EQ(set_->LAMP_ENFORCE_MODE[0], 1);
  EXPECT_NE(File().find("LAMP_ENFORCE_MODE_1=1\r\n"), std::string::npos);
  EXPECT_NE(File().find("ENFORCE_MODE_1=3\r\n"), std::string::npos);
  EXPECT_TRUE(station_.boxes.texts.empty());
}

TEST_F(LoaderTest, OnlyTheLaneMapReloadLooksAtOtherCamerasSections) {
  Use(Lanes("ENFORCE_MODE_1=1\r\nENFORCE_MODE_2=1\r\nENFORCE_MODE_3=1\r\nENFORCE_MODE_4=1\r\n"
            "TARGET_LANE_1=2\r\nTARGET_LANE_2=5\r\nTARGET_LANE_3=0\r\nTARGET_LANE_4=0\r\n"
            "[CAM_CHASUN_1]\r\nLOOP_CHASUN_1=1_1\r\nLOOP_CHASUN_2=4_4\r\nLOOP_CHASUN_3=6_6\r\n"
            "[CAM_CHASUN_2]\r\nLOOP_CHASUN_1=3_2\r\nLOOP_CHASUN_2=5_5\r\nLOOP_CHASUN_3=7_7\r\n"));
  set_->ENF_CAMERA_CNT = 2;
  set_->LoadTarveloMode();
  // An entry such as 3_2 means loop 3 on road lane 2. Camera one wants road lane 2, but its own
  // section maps only lanes 1, 4 and 6, so it gets 0. Camera two wants lane 5 and finds 5_5 in its
  // own section.
  EXPECT_EQ(set_->nCamLoopChasun[0], 0);
  EXPECT_EQ(set_->nCamLoopChasun[1], 5);
  // Six mapped entries: the lane list keeps the first four.
  const int loops[4] = {1, 4, 6, 3};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(set_->m_LaneLoopRecord[i].nLoopLane, loops[i]);
  // The reload also searches the other camera's section: 3_2 under [CAM_CHASUN_2] now gives camera
  // one loop 3 for its target lane 2.
  set_->LoadLaneChasun();
  EXPECT_EQ(set_->nCamLoopChasun[0], 3);
  EXPECT_EQ(set_->nCamTargetLane[0], 2);
}

TEST_F(LoaderTest, LocalInfoDefaultsAndTheCdmaSwitch) {
  Use("[LocalInfo]\r\nLOCAL_ADDRESS=B77\r\nLOCAL_NAME=N\r\nWAIT_CDMA_CONNECT=30\r\n");
  set_->LoadSelectSystemLocalInfo();
  // WAIT_CDMA_CONNECT alone leaves the flag at 1; the second load below, with WAKEUP_CDMA=30
  // added, must bring it back to 0.
  EXPECT_EQ(set_->bNoCdmaWait, 1);
  // With no CAMERA_ID2 or CAMERA_NAME2 in the file, the second camera takes the station's address
  // and name, and both are written back.
  EXPECT_STREQ(set_->CAMERA_ID2, "B77");
  EXPECT_EQ(set_->DETECT_CUT, 1);
  const std::string text = File();
  EXPECT_NE(text.find("CAMERA_ID2=B77\r\nCAMERA_NAME2=N\r\n"), std::string::npos);
  EXPECT_NE(text.find("ID=bdsbx\r\nPW=$pbkdf2-sha256$"), std::string::npos);  // the default, hashed
  EXPECT_EQ(text.find("9582"), std::string::npos);
  EXPECT_TRUE(set_->CheckLoginPw("9582"));
  EXPECT_NE(text.find("ANALOG_CHIP_START_KIND=1\r\n"), std::string::npos);
  // Compares the complete list, so an additional box or a different order fails too.
  // ANALOG_CHIP_START_KIND was missing as well, yet it is filled in without a box.
  EXPECT_EQ(station_.boxes.texts,
            (std::vector<std::string>{"ConfigInfoSetup.dat [SelectSystem => THIS_PROGRAM_KIND]",
                                      "ConfigInfoSetup.dat [LocalInfo => ENF_THREAD_CNT]",
                                      "ConfigInfoSetup.dat [KVMA2 LocalInfo => ENF_CAMERA_CNT]",
                                      "ConfigInfoSetup.dat [LocalInfo => MANAGE_PC_IP]"}));
  station_.Write(kConfig, text + "WAKEUP_CDMA=30\r\n");
  set_->LoadSelectSystemLocalInfo();
  EXPECT_EQ(set_->bNoCdmaWait, 0);
}

TEST_F(LoaderTest, OperationInfoDerivedValues) {
  struct Case {
    const char* bus;
    const char* stop;
    int start, end, use, v1, v2;
  } cases[] = {
      {"0700_0900", "1_120_30", 700, 900, 1, 120, 30},
      {"2400_2500", "0_120_30", 0, 0, 0, 7, 8},
      {"0700", "1_1a0_30", 700, 0, 1, 7, 8},
      {"-100_2359", "1_120_30", -100, 2359, 1, 120, 30},  // only a time above 2359 becomes 0
  };
  for (const Case& c : cases) {
    Use(std::string("[OperationInfo]\r\nOPERATION_MODE=1\r\nQMWB_TEST_MODE=0\r\nBUSLANE_START_STOP=") +
        c.bus + "\r\nSTOP_VEHICLE_DEVIATION=" + c.stop + "\r\nSPEED_DIVIATION_IMAGE3=33\r\n");
    // Marker values: 7 and 8 still there after the load mean the limits were not taken over. That
    // happens for 0_120_30, where the use digit is 0, and for 1_1a0_30, where one letter rejects
    // both numbers although 30 is well formed.
    set_->nStopVehicleValue1 = 7;
    set_->nStopVehicleValue2 = 8;
    set_->LoadOperationInfo();
    EXPECT_EQ(set_->nBusLaneStartTime, c.start) << c.bus;
    EXPECT_EQ(set_->nBusLaneStopTime, c.end) << c.bus;
    EXPECT_EQ(set_->nStopVehicleUse, c.use) << c.stop;
    EXPECT_EQ(set_->nStopVehicleValue1, c.v1) << c.stop;
    EXPECT_EQ(set_->nStopVehicleValue2, c.v2) << c.stop;
    // The file says 0, but OPERATION_MODE=1 turns the test mode on in memory.
    EXPECT_EQ(set_->QMWB_TEST_MODE, 1);
    // FILE_DIVIATION_IMAGE3 is absent, so the value of SPEED_DIVIATION_IMAGE3 is used and written
    // back under the FILE_ name.
    EXPECT_EQ(set_->FILE_DIVIATION_IMAGE[2], 33);
    EXPECT_NE(File().find("FILE_DIVIATION_IMAGE3=33\r\n"), std::string::npos);
  }
}

TEST_F(LoaderTest, RadarSectionsWriteTheirDefaults) {
  Use("[Radar_set]\r\nRADAR_DETECT_LENGTH_SET=30\r\n");
  set_->LoadRadarInfo();
  // The missing SET2 key takes the value of RADAR_DETECT_LENGTH_SET, 30. With neither key present,
  // as in the empty file below, it becomes 25 and only SET2 is written.
  EXPECT_EQ(set_->RADAR_DETECT_LENGTH_SET2, 30);
  EXPECT_NE(File().find("RADAR_DETECT_LENGTH_SET2=30\r\n"), std::string::npos);
  EXPECT_NE(File().find("[Radar_UT_2]"), std::string::npos);
  EXPECT_FLOAT_EQ(set_->UT_PITCH[1], 15.0f);
  // The equals sign in the search text matters: without it the _SET keys would match as well.
  EXPECT_EQ(File().find("RADAR_DETECT_LENGTH="), std::string::npos);  // silent key

  Use("");
  set_->LoadRadarInfo();
  EXPECT_NE(File().find("RADAR_DETECT_LENGTH_SET2=25\r\n"), std::string::npos);
  EXPECT_EQ(File().find("RADAR_DETECT_LENGTH_SET="), std::string::npos);

  set_->RADAR_KIND = 1;
  set_->RADAR_LANE_1_S = 12.5f;
  // Floats are saved with two decimals, so 12.5 appears in the file as 12.50.
  set_->SaveRadarLine();
  EXPECT_NE(File().find("RADAR_LANE_1_S=12.50\r\n"), std::string::npos);
}

TEST_F(LoaderTest, NewProtocolRatiosAreWrittenWithTheFieldValue) {
  Use("[Radar_UT_NEW]\r\nUT_DETECT_LENGTH=18\r\n");
  set_->LoadRadarUtNew();
  EXPECT_EQ(set_->m_RadarUtNew.UT_DETECT_LENGTH2, 18);
  EXPECT_FLOAT_EQ(set_->m_RadarUtNew.UT_WIDTH_LANE[1], 3.2f);
  // The test leaves this ratio unset in the file and in the object; it is written with one
  // decimal.
  EXPECT_NE(File().find("UT_IMAGE_SPD_RATIO_1=0.0\r\n"), std::string::npos);
}

TEST_F(LoaderTest, EquipmentSections) {
  Use("[AdditionItem]\r\nUSED_CHILDREN_SAFE=1\r\nSAFE_TIME_KIND=6\r\n"
      "SAFE_GOTO_SCHOOL=0730_0900\r\nDELETE_ATTRIBUTE=1010000000001\r\n");
  set_->LoadEmuInfo();
  set_->LoadPtlcInfo();
  set_->LoadAdditionItem();
  // Counts the boxes of the three loaders together, and is checked before LoadAdditionItem runs
  // again.
  EXPECT_EQ(station_.boxes.texts.size(), 9u);
  // The file asks for 1, but with SAFE_TIME_KIND=6 the function is switched off and the 0730_0900
  // period is not taken over. With kind 2 further down, the same period gives 730 and 900.
  EXPECT_EQ(set_->USED_CHILDREN_SAFE, 0);
  EXPECT_EQ(set_->nSafeGotoStart, 0);
  // DELETE_ATTRIBUTE holds one digit per flag, so 1010000000001 sets flags 0, 2 and 12 of the
  // thirteen.
  EXPECT_EQ(set_->bDeleteAttribute[12], 1);
  EXPECT_EQ(set_->bDeleteAttribute[1], 0);
  EXPECT_EQ(set_->LIGHT_ON_TIME_LEFT2, 1000);
  const std::string text = File();
  EXPECT_NE(text.find("[PTLCInfo]\r\nPAN_TYPE1=0\r\n"), std::string::npos);
  EXPECT_NE(text.find("LIGHT_CTRL2=1\r\n"), std::string::npos);
  EXPECT_NE(text.find("AUTO_POWER_PORT=4\r\n"), std::string::npos);

  station_.Write(kConfig, settingstest::ReplaceLine(text, "SAFE_TIME_KIND", "SAFE_TIME_KIND=2"));
  set_->LoadAdditionItem();
  EXPECT_EQ(set_->nSafeGotoStart, 730);
  EXPECT_EQ(set_->nSafeGotoEnd, 900);
  // Unlike the bus-lane hours, the school periods have no upper bound.
  station_.Write(kConfig, settingstest::ReplaceLine(File(), "SAFE_GOTO_SCHOOL", "SAFE_GOTO_SCHOOL=2500_2600"));
  set_->LoadAdditionItem();
  EXPECT_EQ(set_->nSafeGotoStart, 2500);
  EXPECT_EQ(set_->nSafeGotoEnd, 2600);
}

}  // namespace
