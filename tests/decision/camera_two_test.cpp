// Camera two's decisions on the fixture station with a scripted recogniser and a
// top-down calibration (one pixel, one millimetre).
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "decision/decision_station.h"
#include "platform/paths.h"
#include "platform/trace.h"

using decisiontest::DecisionStation;
using decisiontest::ScriptedRecognizer;

namespace {

class CameraTwo : public ::testing::Test {
 protected:
  void Build(int detector, int width = 640, int height = 480, bool test_mode = false) {
    CLocalInfoSet& s = st.set;
    CLocalMemorySet& lm = *s.m_pLocalMemorySet;
    s.ENF_CAMERA_CNT = 2;
    s.DETECTOR_KIND = detector;
    s.OPERATION_MODE = 0;
    s.QMWB_TEST_MODE = test_mode ? 1 : 0;
    s.SINULATION_MODE = 0;
    s.AUTO_TIME_CHECK = 0;
    s.CAR_SPEED_LIMIT = 80;
    s.TRUCK_SPEED_LIMIT = 90;
    s.SPEED_DIVIATION = 15;
    s.SPEED_DIVIATION_IMAGE[0] = 15;
    for (int& f : s.FILE_DIVIATION_IMAGE) f = 99;
    s.nCamLoopChasun[1] = 2;
    for (int& m : s.ENFORCE_MODE) m = 1;
    for (int r = 0; r < 3; ++r) {
      s.SEEK_PLATE_LEFT[r][1] = 0;
      s.SEEK_PLATE_TOP[r][1] = 0;
      s.SEEK_PLATE_RIGHT[r][1] = 600;
      s.SEEK_PLATE_BOTTOM[r][1] = 460;
    }
    lm.PLUS_LANE2_1 = lm.PLUS_LANE2_2 = 0;
    lm.LOOP_INSTALL_RECT = 0;
    lm.LOOP_DET_VERSION = 1;
    lm.DELETE_LOW_PLATE = 0;
    lm.VEHICLE_CAPTURE[1] = 0;
    lm.USED_VALIDITY_PLATE = 0;
    lm.IRIS_CONTROL_NUM = 0;
    // 0.3 m of travel, corrected to 0.3 / 1.0941 m, gives 100 km/h over 0.18 s.
    lm.SPD_RATIO_2 = static_cast<float>(100.0 / (0.3 / (1.0 + 1.2 / 5.1 * 0.4) * 3.6 / 0.18));
    st.UseSizes(width, height, width, height);
    e = &st.Make();
  }
  // Two agreeing readings 300 pixels apart.
  void Readings() {
    ScriptedRecognizer::Result first, second;
    first.text = second.text = "서울12가3456";
    first.kind = second.kind = 0;
    first.chars = {100, 100, 250, 130};
    second.chars = {100, 400, 250, 430};
    first.plate = {80, 95, 260, 135};
    second.plate = {80, 395, 260, 435};
    first.plate_w = second.plate_w = 160;
    first.plate_h = second.plate_h = 40;
    first.gray = second.gray = 120;
    st.recognizer.script = {first, second};
  }
  void Entry(int slot, BYTE trigger, std::initializer_list<std::pair<int, BYTE>> dtu) {
    ASSERT_TRUE(VehicleQueueInsert(st.Queue(1), 1, slot, trigger, nullptr, [&](VehicleImageSlot& s) {
      s.cameraNo = 1;
      s.byTriggerIndex = trigger;
      s.byImageKind = 'V';
      s.nWidth = static_cast<DWORD>(e->m_nImageWidth[1]);
      s.nHeight = static_cast<DWORD>(e->m_nImageHeight[1]);
      s.nImageSize = s.nWidth * s.nHeight;
      std::memset(s.pImageOne, 0x40, s.nImageSize);
      std::memset(s.pImageTwo, 0x50, s.nImageSize);
      if (entry_time != 0) s.tmImage.time = entry_time;
      // The first cut's columns numbered from column_base in its first 200 pixels of each row.
      for (DWORD y = 0; column_base >= 0 && y < s.nHeight; ++y) {
        for (DWORD x = 0; x < 200; ++x) s.pImageOne[y * s.nWidth + x] = static_cast<BYTE>(column_base + x);
      }
      std::memset(s.bySecondDtuData, 0, sizeof(s.bySecondDtuData));
      for (auto [i, v] : dtu) s.bySecondDtuData[i] = v;
      std::memcpy(s.szDtuTime, "20240506070809010", 17);
    }));
    // The entry is the one the queue thread would hand over.
    VehicleQueueInfo& q = st.Queue(1);
    int start = 0, end = 0;
    VehicleQueueIndexes(q, &start, &end);
    (void)start, (void)end;
  }
  // One reading for a one-image decision or a test capture (found 0: no plate).
  void OneReading(const char* text = "서울12가3456", int found = 1, int kind = 0) {
    ScriptedRecognizer::Result r;
    r.text = text;
    r.kind = kind;
    r.found = found;
    if (found != 0) {
      r.chars = {100, 100, 250, 130};
      r.plate = {80, 95, 260, 135};
      r.plate_w = 160;
      r.plate_h = 40;
      r.gray = 120;
    }
    st.recognizer.script = {r};
    st.recognizer.next = 0;
  }
  bool HasTitle(const char* title) {
    for (const auto& c : st.view.Calls()) {
      if (c.what == "title" && c.text == title) return true;
    }
    return false;
  }
  // The files below a station folder (all levels) whose names hold `part`.
  static std::vector<std::string> FilesBelow(const std::string& folder, const std::string& part) {
    std::vector<std::string> found;
    const std::string root = platform::MapPath(folder);
    if (!std::filesystem::exists(root)) return found;
    for (const auto& f : std::filesystem::recursive_directory_iterator(root)) {
      if (f.is_regular_file() && f.path().filename().string().find(part) != std::string::npos) {
        found.push_back(f.path().string());
      }
    }
    return found;
  }
  DecisionStation st;
  CViolationVehicle* e = nullptr;
  // The entries' capture time becomes their DTU time, 2024-05-06 07:08:09.
  void CaptureAtDtuTime() {
    struct tm when = {};
    when.tm_year = 2024 - 1900;
    when.tm_mon = 4;
    when.tm_mday = 6;
    when.tm_hour = 7;
    when.tm_min = 8;
    when.tm_sec = 9;
    when.tm_isdst = -1;
    entry_time = std::mktime(&when);
  }
  int column_base = -1;
  time_t entry_time = 0;  // the capture time of the entries (0: left as the queue made it)
};

TEST_F(CameraTwo, ALoopVehicleWithAgreeingReadingsIsFiledAsASpeedCase) {
  Build(1);
  Readings();
  platform::TraceCapture trace;
  // Speed 100, loop speeds 100.00 / 80.00, occupancies 180 / 200 ms, lane 2, speed lane.
  Entry(4, 23, {{2, 23}, {3, 2}, {4, 100}, {5, 100}, {7, 80}, {10, 180}, {12, 200}, {16, 1}});
  e->EnforcementByPassingVehicleTwo_2Cut_Loop(4, 1);
  EXPECT_TRUE(trace.Contains("Second 점유시간:0.180"));
  EXPECT_TRUE(trace.Contains("Second 이동거리:"));
  EXPECT_TRUE(trace.Contains(" camNo[1] [save mode 0] reason:s/서울12가3456, q:1/0 "));
  const auto jobs = st.jobs.Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].byMakeKind, 2);
  EXPECT_EQ(jobs[0].cReason, 's');
  EXPECT_EQ(jobs[0].record.nVolQueue, 1);
  EXPECT_EQ(jobs[0].record.nVolIndex, 3);  // trigger 23 mod 10
  const VolInfo& r = st.Record(1, 3);
  EXPECT_EQ(std::string(r.szSpeed, 3), "100");
  EXPECT_EQ(r.cReason, 's');
  // "%c,%d,%d,%d,%d,%d": code, slot, speed, loop deviation 11, speed two, length 37.
  EXPECT_STREQ(r.szVehicleText, "s,3,100,11,80,37");
  EXPECT_NEAR(r.fFirstMeasure, 100.0f, 0.5f);
}

// Two reads that disagree: the vehicle is not filed, with its line, and its record is
// published failed at the decision's end (it stayed in 'Z').
TEST_F(CameraTwo, ALoopVehicleWhoseReadsDisagreeIsRefusedWithALineAndItsRecordFailed) {
  Build(1);
  Readings();
  st.recognizer.script[1].text = "서울34나7890";
  Entry(4, 23, {{2, 23}, {3, 2}, {4, 100}, {5, 100}, {7, 100}, {10, 180}, {12, 180}, {16, 1}});
  e->EnforcementByPassingVehicleTwo_2Cut_Loop(4, 1);
  EXPECT_TRUE(st.jobs.Jobs().empty());
  const std::string line = "Cam[1] idx:3 the two plate reads disagree: vehicle of trigger 23 not filed";
  const std::string log = st.SystemLog();
  ASSERT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos);
  const VolInfo& r = st.Record(1, 3);
  EXPECT_EQ(r.cPlateState, 'Z');
  e->PublishFailedRecord(1);
  EXPECT_EQ(r.cPlateState, 'X');
  EXPECT_EQ(r.cReason, 'X');
}

// A two-image loop vehicle whose image speed cannot be made: no geometry for its plate
// kind, a measured speed of 0, no occupancy time, an error against the measured speed that
// overflows, a plate travel the calibration cannot measure. Each is refused with one line
// that names it by its trigger, and its record is failed.
TEST_F(CameraTwo, ALoopVehicleWhoseImageSpeedCannotBeMadeIsRefusedByItsTrigger) {
  Build(1);
  const float ratio = st.set.m_pLocalMemorySet->SPD_RATIO_2;
  struct Case {
    const char* line;
    int kind;
    BYTE speed;
    BYTE occupancy;
    float ratio_factor;  // an image speed near the top of the float range overflows the error
    bool blind;          // a calibration that cannot project (FOCUS 0)
  } cases[] = {
      {"Cam[1] plate kind 20 has no geometry: vehicle of trigger 23 not filed", 20, 80, 180, 1.0f, false},
      {"Cam[1] speed 0: image speed error cannot be measured, vehicle of trigger 24 not filed", 0, 0, 180, 1.0f, false},
      {"Cam[1] image speed cannot be measured (0.000 s): vehicle of trigger 25 not filed", 0, 80, 0, 1.0f, false},
      {"Cam[1] image speed error cannot be measured: vehicle of trigger 26 not filed", 0, 80, 180, 3.0e36f, false},
      {"Cam[1] plate travel cannot be measured: vehicle of trigger 27 not filed", 0, 80, 180, 1.0f, true},
  };
  int slot = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const BYTE trigger = static_cast<BYTE>(20 + slot);
    Readings();
    st.recognizer.script[0].kind = st.recognizer.script[1].kind = c.kind;
    st.recognizer.next = 0;
    st.set.m_pLocalMemorySet->SPD_RATIO_2 = ratio * c.ratio_factor;
    if (c.blind) {
      std::string text = decisiontest::TopDownCalibration();
      text.replace(text.find("FOCUS = 1000.000000"), 19, "FOCUS = 0.000000");
      st.station.Write("D:/M3QT2/Data/PanTilt_2.set", text);
      ASSERT_TRUE(e->ReloadPanTiltCalibration());
    }
    Entry(slot, trigger,
          {{2, trigger}, {3, 2}, {4, c.speed}, {5, c.speed}, {7, c.speed}, {10, c.occupancy}, {12, 180}, {16, 1}});
    e->EnforcementByPassingVehicleTwo_2Cut_Loop(slot, 1);
    EXPECT_TRUE(st.jobs.Jobs().empty());
    const std::string log = st.SystemLog();
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    const std::string vehicle = "vehicle of trigger " + std::to_string(trigger) + " ";
    size_t lines = 0;
    for (size_t at = log.find(vehicle); at != std::string::npos; at = log.find(vehicle, at + 1)) ++lines;
    EXPECT_EQ(lines, 1u);
    EXPECT_EQ(st.Record(1, slot).cPlateState, 'Z');
    e->PublishFailedRecord(1);
    EXPECT_EQ(st.Record(1, slot).cPlateState, 'X');
    ++slot;
  }
}

TEST_F(CameraTwo, ALoopVehicleWhoseLoopSpeedsDifferTooMuchIsDropped) {
  Build(1);
  Readings();
  st.set.SPEED_DIVIATION = 11;
  Entry(4, 23, {{2, 23}, {3, 2}, {4, 100}, {5, 100}, {7, 80}, {10, 180}, {12, 200}, {16, 1}});
  e->EnforcementByPassingVehicleTwo_2Cut_Loop(4, 1);
  EXPECT_TRUE(st.jobs.Jobs().empty());
  EXPECT_EQ(st.Record(1, 3).cReason, 'X');
  EXPECT_EQ(st.set.m_nSpeedDevCount[1], 1);
  EXPECT_NE(st.SystemLog().find("idx:3 [서울12가3456]: vehicle of trigger 23 not filed"), std::string::npos);
}

// A plate outside the lane's valid area: the vehicle is refused by its trigger, in both
// loop forms.
TEST_F(CameraTwo, ALoopVehicleWhosePlateLiesOutsideItsValidAreaIsRefusedByItsTrigger) {
  Build(1);
  CLocalMemorySet& lm = *st.set.m_pLocalMemorySet;
  lm.USED_VALIDITY_PLATE = 1;
  lm.VALIDITY_PLATE_LEFT = 100;  // the plates start at 80
  lm.VALIDITY_PLATE_RIGHT = 1500;
  lm.VALIDITY_PLATE_BTN = 1100;
  Readings();
  Entry(4, 23, {{2, 23}, {3, 2}, {4, 100}, {5, 100}, {7, 80}, {10, 180}, {12, 200}, {16, 1}});
  e->EnforcementByPassingVehicleTwo_2Cut_Loop(4, 1);
  EXPECT_NE(st.SystemLog().find("camNo[1] 좌표[DEL] = 서울12가3456[100/1500/1100] idx:3: vehicle of trigger 23 not filed"),
            std::string::npos);
  st.set.THIS_PROGRAM_KIND = 2;
  OneReading();
  Entry(5, 24, {{2, 24}, {3, 2}, {4, 100}, {5, 100}, {7, 100}, {10, 180}, {12, 200}, {16, 1}});
  e->EnforcementByPassingVehicleTwo_1Cut_Loop(5, 1);
  EXPECT_NE(st.SystemLog().find("camNo[1]_1Cut_Loop 좌표[DEL] = 서울12가3456[100/1500/1100] idx:4: vehicle of trigger "
                                "24 not filed"),
            std::string::npos);
  EXPECT_TRUE(st.jobs.Jobs().empty());
  EXPECT_EQ(st.view.Counters(1).nPositionDeleteCount, 2);
}

TEST_F(CameraTwo, AnAnprVehicleTakesItsSpeedFromTheRadarAfterTheFirstEntryOnlyStarts) {
  Build(2);
  RadarProcessInfo& radar = st.blocks.c_RadarProcessMMF[1];
  RadarObjectRecord& obj = radar.record[7];
  obj.nObjectNo = 7;
  obj.nSampleCount = 5;
  for (int i = 0; i < 5; ++i) {
    obj.fSpeed[i] = 45.0f - i;
    obj.fPosition[i] = 50.0f - i;
  }
  st.set.SPEED_AVG_CHECK = 0;
  st.set.SPEED_DIVATION_DIFF[0] = 10;
  st.set.CAR_SPEED_LIMIT = 40;
  st.set.TRUCK_SPEED_LIMIT = 50;
  // First entry: only "Init!!".
  Entry(2, 12, {{2, 12}, {3, 2}, {4, 50}, {7, 1}, {8, 163}, {11, 1}, {15, 7}});
  e->EnforcementByPassingVehicleTwo_2Cut(2, 1);
  EXPECT_NE(st.SystemLog().find("EnforcementByPassingVehicleTwo_2Cut Init!!"), std::string::npos);
  EXPECT_TRUE(st.recognizer.seen.empty());
  Readings();
  Entry(3, 13, {{2, 13}, {3, 2}, {4, 50}, {7, 1}, {8, 163}, {11, 1}, {15, 7}});
  e->EnforcementByPassingVehicleTwo_2Cut(3, 1);
  const auto jobs = st.jobs.Jobs();
  ASSERT_EQ(jobs.size(), 1u) << st.SystemLog();
  EXPECT_EQ(jobs[0].cReason, 's');
  EXPECT_EQ(std::string(st.Record(1, 3).szSpeed, 3), "043");
  // An end speed of 40.0: the change 5.0 reaches the 4.5 allowed, the vehicle is refused.
  obj.fSpeed[4] = 40.0f;
  Readings();
  Entry(4, 14, {{2, 14}, {3, 2}, {4, 50}, {7, 1}, {8, 163}, {11, 1}, {15, 7}});
  e->EnforcementByPassingVehicleTwo_2Cut(4, 1);
  EXPECT_EQ(st.jobs.Jobs().size(), 1u);
  EXPECT_EQ(st.set.m_nRadarCheckCount[1], 1);
  // A record without samples is refused with a log line.
  obj.nSampleCount = 0;
  Entry(5, 15, {{2, 15}, {3, 2}, {4, 50}, {7, 1}, {8, 163}, {11, 1}, {15, 7}});
  e->EnforcementByPassingVehicleTwo_2Cut(5, 1);
  EXPECT_NE(st.SystemLog().find("nRadar_Object_count[0] out of 1-100 check"), std::string::npos);
  EXPECT_EQ(st.jobs.Jobs().size(), 1u);
}

// The radar check's line that gives a vehicle up names it by its trigger, in both ANPR
// forms; it is the vehicle's only line that does.
TEST_F(CameraTwo, AnAnprVehicleTheRadarCheckGivesUpIsRefusedByItsTrigger) {
  Build(2);
  RadarObjectRecord& obj = st.blocks.c_RadarProcessMMF[1].record[7];
  st.set.SPEED_AVG_CHECK = 0;
  st.set.SPEED_DIVATION_DIFF[0] = 10;
  st.set.CAR_SPEED_LIMIT = 40;
  st.set.TRUCK_SPEED_LIMIT = 50;
  Entry(2, 12, {{2, 12}, {3, 2}, {4, 50}, {7, 1}, {8, 163}, {11, 1}, {15, 7}});
  e->EnforcementByPassingVehicleTwo_2Cut(2, 1);  // the first entry only starts
  struct Case {
    const char* line;  // the refusal line before ": vehicle of trigger T not filed"
    bool one_image;
    DWORD object, count;
    float first, last;  // the first and last speeds; the samples between are the first
  } cases[] = {
      {"[ANPR2]_2Cut DtuInfo.Object_ID[7] nRadar_Object_count[0] out of 1-100 check", false, 7, 0, 45.0f, 45.0f},
      {"[ANPR2]_2Cut DtuInfo.Object_ID[7] nRadar_Object_ID[8] check", false, 8, 5, 45.0f, 45.0f},
      {"[ANPR2]_2Cut tdix[15] speed [50/50/ 45.00/ 40.00] div[  4.50km][10%] diff[  5.00km][ 11.11%] check", false, 7,
       5, 45.0f, 40.0f},
      {"[ANPR2]_2Cut tidx[16] Avg speed [300.00/300.00/300.00/300.00] check", false, 7, 5, 300.0f, 300.0f},
      {"[ANPR2]_1Cut DtuInfo.Object_ID[7] nRadar_Object_ID[8] check", true, 8, 5, 45.0f, 45.0f},
  };
  int slot = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const BYTE trigger = static_cast<BYTE>(10 + slot);
    obj.nObjectNo = c.object;
    obj.nSampleCount = c.count;
    for (int i = 0; i < 5; ++i) {
      obj.fSpeed[i] = i == 4 ? c.last : c.first;
      obj.fPosition[i] = 50.0f - i;
    }
    Readings();
    Entry(slot, trigger, {{2, trigger}, {3, 2}, {4, 50}, {7, 1}, {8, 163}, {11, 1}, {15, 7}});
    if (c.one_image) {
      e->EnforcementByPassingVehicleTwo_1Cut(slot, 1);
    } else {
      e->EnforcementByPassingVehicleTwo_2Cut(slot, 1);
    }
    EXPECT_TRUE(st.jobs.Jobs().empty());
    const std::string log = st.SystemLog();
    const std::string vehicle = "vehicle of trigger " + std::to_string(trigger) + " ";
    const size_t at = log.find(vehicle);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(vehicle, at + 1), std::string::npos) << log;
    EXPECT_NE(log.find(std::string(c.line) + ": " + vehicle + "not filed"), std::string::npos) << log;
    ++slot;
  }
  // The line that follows the change line is as it was.
  const std::string log = st.SystemLog();
  EXPECT_NE(log.find("[ANPR2]_2Cut tidx[15] enf_speed[50/40] check"), std::string::npos);
  EXPECT_EQ(log.find("enf_speed[50/40] check:"), std::string::npos);
}

TEST_F(CameraTwo, TheStopLineCaptureJudgesThePlateAgainstTheLineAndPairsTheCameras) {
  Build(1);
  st.set.PLATE_LINE_Y[1] = 95;
  ScriptedRecognizer::Result r;
  r.text = "서울12가3456";
  r.plate = {80, 95, 260, 135};
  st.recognizer.script = {r, r};
  ASSERT_TRUE(st.Insert(1, 1, 'T', 1, 5));
  e->StopLineCaptureImageTwo(1, 1);  // the first entry only starts
  EXPECT_TRUE(st.recognizer.seen.empty());
  e->StopLineCaptureImageTwo(1, 1);
  EXPECT_EQ(e->m_bStopLineViolation[1], 1);  // box top at the line
  EXPECT_EQ(e->m_bStopLineVehicle[1], 1);
  EXPECT_EQ(e->m_bStopLineDoneTwo, 1);       // waits for camera one
  e->m_bStopLineDoneOne = 1;
  e->m_bStopLineViolation[0] = 0;
  e->m_bStopLineVehicle[0] = 1;
  ASSERT_TRUE(platform::CreateDirectoryTree("d:/stopline_img"));
  const std::string name = e->SaveStopLineImage(1);
  ASSERT_FALSE(name.empty());
  // A second record in the same second gets its own name.
  const std::string again = e->SaveStopLineImage(1);
  EXPECT_NE(again, name);
}

TEST_F(CameraTwo, OneImageLoopVehiclesAreFiledPassedOrFiledWithoutAPlate) {
  struct Case {
    const char* what;
    BYTE speed;
    int found;
    int operation;
    int jobs;
    BYTE kind;
  };
  const Case cases[] = {
      {"speeding, plate read", 100, 1, 0, 1, 2},
      {"below the limit: passing", 70, 1, 0, 0, 0},
      {"speeding, no plate", 100, 0, 0, 1, 3},
      // Not filed as no plate: the vehicle goes on to the common checks and class rules.
      {"speeding, no plate, test operation", 100, 0, 1, 1, 2},
      {"at the limit, no plate", 80, 0, 0, 1, 2},
  };
  Build(1);
  st.set.THIS_PROGRAM_KIND = 2;
  int slot = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++slot;
    const BYTE trigger = static_cast<BYTE>(20 + slot);
    st.set.OPERATION_MODE = c.operation;
    const size_t before = st.jobs.Jobs().size();
    const DecisionViewCounters counts = st.view.Counters(1);
    const int shown = st.view.Count("pane two");
    OneReading("서울12가3456", c.found, c.found != 0 ? 0 : -1);
    // Loop speeds 100.00 / 80.00, occupancies 180 / 200 ms, lane 2 of a speed lane.
    Entry(slot, trigger, {{2, trigger}, {3, 2}, {4, c.speed}, {5, 100}, {7, 80}, {10, 180}, {12, 200}, {16, 1}});
    e->EnforcementByPassingVehicleTwo_1Cut_Loop(slot, 1);
    // Every vehicle is shown in camera two's pane, its texts cleared first.
    ASSERT_EQ(st.view.Count("pane two"), shown + 1);
    EXPECT_EQ(st.view.Count("pane two cleared"), shown + 1);
    for (const auto& call : st.view.Calls()) {
      if (call.what == "pane two") {
        EXPECT_TRUE(call.camera == 1 && call.a > 0 && call.b > 0);
      }
    }
    const auto jobs = st.jobs.Jobs();
    ASSERT_EQ(jobs.size(), before + c.jobs) << st.SystemLog();
    const VolInfo& r = st.Record(1, trigger % 10);
    if (c.jobs == 1) {
      EXPECT_EQ(jobs.back().byMakeKind, c.kind);
      EXPECT_EQ(jobs.back().cReason, 's');
      EXPECT_EQ(jobs.back().record.nVolIndex, trigger % 10);
      EXPECT_EQ(std::string(r.szSpeed, 3), c.speed == 100 ? "100" : "080");
      if (c.kind == 3) {
        EXPECT_EQ(std::string(r.szPlateBox + 8, 8), "03000070");  // the 300 x 70 no-plate box
      }
    } else if (c.speed == 70) {
      // A passing vehicle is counted as passing only; its reservation, never built, is
      // published failed at the decision's end.
      EXPECT_EQ(r.cPlateState, 'Z');
      e->PublishFailedRecord(1);
      EXPECT_EQ(r.cPlateState, 'X');
      EXPECT_EQ(st.view.Counters(1).nCaptureCount, counts.nCaptureCount);
      EXPECT_EQ(st.view.Counters(1).nPassCount, counts.nPassCount + 1);
      EXPECT_EQ(st.view.Counters(1).nPassCompletePlateCount, counts.nPassCompletePlateCount + 1);
    }
  }
}

TEST_F(CameraTwo, AOneImageLoopVehicleWithDifferingLoopSpeedsIsVoided) {
  Build(1);
  st.set.THIS_PROGRAM_KIND = 2;
  st.set.SPEED_DIVIATION = 5;
  OneReading();
  // 100.00 and 90.00 differ by 5 %.
  Entry(4, 23, {{2, 23}, {3, 2}, {4, 100}, {5, 100}, {7, 90}, {10, 180}, {12, 200}, {16, 1}});
  e->EnforcementByPassingVehicleTwo_1Cut_Loop(4, 1);
  EXPECT_TRUE(st.jobs.Jobs().empty());
  EXPECT_EQ(st.Record(1, 3).cReason, 'X');
  EXPECT_EQ(st.view.Counters(1).nDeviationCount, 1);
  EXPECT_NE(st.SystemLog().find("idx:3 [서울12가3456]: vehicle of trigger 23 not filed"), std::string::npos);
}

TEST_F(CameraTwo, AOneImageAnprVehicleTakesTheRadarSpeedAndATestCarIsFiledAsOne) {
  Build(2);
  st.set.THIS_PROGRAM_KIND = 2;
  RadarObjectRecord& obj = st.blocks.c_RadarProcessMMF[1].record[7];
  obj.nObjectNo = 7;
  obj.nSampleCount = 2;
  obj.fSpeed[0] = 61.6f;
  obj.fSpeed[1] = 60.0f;
  obj.fPosition[0] = 40.0f;
  obj.fPosition[1] = 30.0f;
  st.set.SPEED_AVG_CHECK = 2;
  st.set.SPEED_DIVATION_DIFF[0] = 10;
  st.set.CAR_SPEED_LIMIT = 60;
  st.set.TRUCK_SPEED_LIMIT = 70;
  Entry(2, 12, {{2, 12}, {3, 2}, {4, 50}, {11, 1}, {15, 7}});
  e->EnforcementByPassingVehicleTwo_1Cut(2, 1);
  EXPECT_NE(st.SystemLog().find("EnforcementByPassingVehicleTwo_1Cut Init!!"), std::string::npos);
  EXPECT_TRUE(st.recognizer.seen.empty());
  // The radar's first speed 61.6 (SPEED_AVG_CHECK 2) makes a trigger speed of 50 a 62.
  OneReading();
  Entry(3, 13, {{2, 13}, {3, 2}, {4, 50}, {11, 1}, {15, 7}});
  e->EnforcementByPassingVehicleTwo_1Cut(3, 1);
  auto jobs = st.jobs.Jobs();
  ASSERT_EQ(jobs.size(), 1u) << st.SystemLog();
  EXPECT_EQ(jobs[0].byMakeKind, 2);
  EXPECT_EQ(std::string(st.Record(1, 3).szSpeed, 3), "062");
  // A registered test car below the limit is filed as a test car (kind 9, 'Y').
  obj.fSpeed[0] = 50.0f;
  obj.fSpeed[1] = 49.0f;
  st.set.TEST_CAR_INFO_USED = 1;
  st.set.CAR_LIST = 1;
  std::strcpy(st.set.CAR_NUMBER[0], "12가3456");
  OneReading("전국12가3456");
  Entry(4, 14, {{2, 14}, {3, 2}, {4, 50}, {11, 1}, {15, 7}});
  e->EnforcementByPassingVehicleTwo_1Cut(4, 1);
  jobs = st.jobs.Jobs();
  ASSERT_EQ(jobs.size(), 2u) << st.SystemLog();
  EXPECT_EQ(jobs[1].byMakeKind, 9);
  EXPECT_EQ(jobs[1].cReason, 'Y');
  EXPECT_TRUE(HasTitle(" [ 정밀점검 차량 ]"));
  // Without test operation words the list is not consulted: a passing vehicle.
  st.set.OPERATION_MODE = 1;
  OneReading("서울12가3456");
  Entry(5, 15, {{2, 15}, {3, 2}, {4, 50}, {11, 1}, {15, 7}});
  e->EnforcementByPassingVehicleTwo_1Cut(5, 1);
  EXPECT_EQ(st.jobs.Jobs().size(), 2u);
}

TEST_F(CameraTwo, LoopTestCapturesTellTheIrisAndFileForTheMaintenanceProgramOnly) {
  tvtest::RecordingWindow main{"camera two main window"};
  Build(1);
  e->SetMainWindow(main.hwnd());
  st.set.m_pLocalMemorySet->IRIS_CONTROL_NUM = 2;
  // Soft trigger without the maintenance program: title and iris notice, no job.
  OneReading();
  ASSERT_TRUE(st.Insert(1, 1, 'F', 1, 5));
  e->TestCaptureImage2IrisControlTwo_Loop(1, 1);
  EXPECT_TRUE(HasTitle("SOFT Trigger"));
  EXPECT_TRUE(main.WaitFor(0x416, 251, (120 << 16) | 1));
  EXPECT_TRUE(st.jobs.Jobs().empty());
  // With the maintenance program: 'F' makes job 5, 'O' job 6; a camera test none.
  st.set.bConnectMaintTcp = 1;
  const std::pair<char, int> letters[] = {{'F', 5}, {'O', 6}, {'T', 0}};
  size_t expected = 0;
  int slot = 1;
  for (auto [letter, kind] : letters) {
    SCOPED_TRACE(letter);
    OneReading();
    ++slot;
    ASSERT_TRUE(st.Insert(1, slot, letter, 1, static_cast<BYTE>(slot)));
    e->TestCaptureImage2IrisControlTwo_Loop(slot, 1);
    const auto jobs = st.jobs.Jobs();
    if (kind != 0) ++expected;
    ASSERT_EQ(jobs.size(), expected) << st.SystemLog();
    if (kind != 0) {
      EXPECT_EQ(jobs.back().byMakeKind, kind);
      EXPECT_EQ(jobs.back().cReason, letter);
    }
  }
  EXPECT_TRUE(HasTitle("CAMERA Test"));
  // A record that cannot be made (here: its slot has no picture buffers) is not filed.
  st.Record(1, 9).pCarJpeg = 0;
  OneReading();
  ASSERT_TRUE(st.Insert(1, 9, 'O', 1, 9));
  e->TestCaptureImage2IrisControlTwo_Loop(9, 1);
  EXPECT_EQ(st.jobs.Jobs().size(), expected);
  EXPECT_NE(st.SystemLog().find("record of trigger 9 cannot be reserved"), std::string::npos);
  // An iris lock keeps the capture from the iris. Posts arrive in order: once a later
  // notice (grey 90) is seen, a notice of the locked capture would have been seen too.
  ASSERT_TRUE(main.WaitFor(0x416, 251, (120 << 16) | 1, 5));
  st.set.m_bIrisLock[1] = 1;
  OneReading();
  ASSERT_TRUE(st.Insert(1, 5, 'T', 1, 7));
  e->TestCaptureImage2IrisControlTwo_Loop(5, 1);
  st.set.m_bIrisLock[1] = 0;
  st.recognizer.script[0].gray = 90;
  st.recognizer.next = 0;
  ASSERT_TRUE(st.Insert(1, 6, 'T', 1, 8));
  e->TestCaptureImage2IrisControlTwo_Loop(6, 1);
  ASSERT_TRUE(main.WaitFor(0x416, 251, (90 << 16) | 1));
  EXPECT_EQ(main.Matching(0x416, 251).size(), 6u);
}

TEST_F(CameraTwo, OnlyCameraTwosOwnIrisLockHoldsItsPlateNotices) {
  tvtest::RecordingWindow main{"camera two main window"};
  Build(1);
  e->SetMainWindow(main.hwnd());
  st.set.m_pLocalMemorySet->IRIS_CONTROL_NUM = 2;
  st.set.m_pLocalMemorySet->CAMERA_SN = 1;
  auto passing_vehicle = [&](int slot, int gray) {
    OneReading();
    st.recognizer.script[0].gray = gray;
    Entry(slot, static_cast<BYTE>(20 + slot),
          {{2, static_cast<BYTE>(20 + slot)}, {3, 2}, {4, 50}, {5, 50}, {7, 50}, {10, 180}, {12, 180}, {16, 1}});
    e->EnforcementByPassingVehicleTwo_1Cut_Loop(slot, 1);
  };
  st.set.m_bIrisLock[0] = 1;  // camera one's lock
  passing_vehicle(2, 110);
  EXPECT_TRUE(main.WaitFor(0x416, 251, (110 << 16) | 1));
  st.set.m_bIrisLock[0] = 0;
  st.set.m_bIrisLock[1] = 1;
  passing_vehicle(3, 111);
  st.set.m_bIrisLock[1] = 0;
  passing_vehicle(4, 112);
  // Posts arrive in order: once the last is seen, a notice of the locked vehicle would be too.
  ASSERT_TRUE(main.WaitFor(0x416, 251, (112 << 16) | 1));
  EXPECT_EQ(main.Count(0x416, 251, (111 << 16) | 1), 0u);
}

TEST_F(CameraTwo, AnAnprOneTriggerWithoutTheMaintenanceProgramIsANightTestVehicle) {
  Build(2);
  st.set.m_pLocalMemorySet->NIGHT_PASS_CAR_SAVE = 1;
  ASSERT_TRUE(st.Insert(1, 1, 'O', 1, 5));
  e->TestCaptureImage2IrisControlTwo(1, 1);  // the first entry only starts
  EXPECT_NE(st.SystemLog().find("TestCaptureImage2IrisControlTwo Init!!"), std::string::npos);
  EXPECT_TRUE(st.recognizer.seen.empty());
  // No plate at all: still filed, as found.
  OneReading("", 0, -1);
  e->TestCaptureImage2IrisControlTwo(1, 1);
  const auto jobs = st.jobs.Jobs();
  ASSERT_EQ(jobs.size(), 1u) << st.SystemLog();
  EXPECT_EQ(jobs[0].byMakeKind, 9);
  EXPECT_EQ(jobs[0].cReason, 'N');
  EXPECT_TRUE(HasTitle(" [ 야간 테스트 차량 ]"));
  // In test operation nothing is filed.
  st.set.OPERATION_MODE = 1;
  OneReading();
  e->TestCaptureImage2IrisControlTwo(1, 1);
  EXPECT_EQ(st.jobs.Jobs().size(), 1u);
}

}  // namespace

namespace {

TEST_F(CameraTwo, InTheTestModeAnAnprVehicleWithDisagreeingReadingsIsFiledWithoutAPlate) {
  Build(2);
  st.set.SINULATION_MODE = 1;  // the trigger speed stands
  st.set.m_bAnprStarted[1] = 1;
  st.set.THIS_PROGRAM_KIND = 2;
  auto disagreeing = [&] {
    Readings();
    st.recognizer.script[1].text = "서울12가3457";
    st.recognizer.next = 0;
  };
  // Outside the test mode: nothing is filed.
  disagreeing();
  Entry(2, 12, {{2, 12}, {3, 2}, {4, 90}, {7, 1}, {8, 163}, {11, 1}});
  e->EnforcementByPassingVehicleTwo_2Cut(2, 1);
  EXPECT_TRUE(st.jobs.Jobs().empty());
  // In the test mode a speeding car is filed as one without a plate.
  st.set.QMWB_TEST_MODE = 1;
  disagreeing();
  Entry(3, 13, {{2, 13}, {3, 2}, {4, 90}, {7, 1}, {8, 163}, {11, 1}});
  e->EnforcementByPassingVehicleTwo_2Cut(3, 1);
  const auto jobs = st.jobs.Jobs();
  ASSERT_EQ(jobs.size(), 1u) << st.SystemLog();
  EXPECT_EQ(jobs[0].byMakeKind, 3);
  EXPECT_EQ(jobs[0].cReason, 's');
  // Below the limit it is not.
  disagreeing();
  Entry(4, 14, {{2, 14}, {3, 2}, {4, 60}, {7, 1}, {8, 163}, {11, 1}});
  e->EnforcementByPassingVehicleTwo_2Cut(4, 1);
  EXPECT_EQ(st.jobs.Jobs().size(), 1u);
}

}  // namespace

namespace {

TEST_F(CameraTwo, InTheSaveModeAFiledVehicleLeavesItsPlatePicture) {
  Build(1);
  st.set.THIS_PROGRAM_KIND = 2;
  st.set.nFileSaveFlag = 1;
  st.set.m_pLocalMemorySet->BMP_SAVE = 4;
  std::strcpy(st.set.m_pLocalMemorySet->BMP_DIRECTORY, "d:/plate_bmp");
  ASSERT_TRUE(platform::CreateDirectoryTree("d:/plate_bmp"));  // made by the station at start
  auto pictures = [&] {
    int n = 0;
    for (const auto& day : platform::ListDirectory("d:/plate_bmp", platform::ListKind::kFolders)) {
      for (const auto& f : platform::ListDirectory("d:/plate_bmp/" + day, platform::ListKind::kFiles)) {
        if (f.rfind("A-", 0) == 0 && f.find(".bmp") != std::string::npos) ++n;
      }
    }
    return n;
  };
  // One image, then two images (loop form).
  OneReading();
  Entry(4, 23, {{2, 23}, {3, 2}, {4, 100}, {5, 100}, {7, 80}, {10, 180}, {12, 200}, {16, 1}});
  e->EnforcementByPassingVehicleTwo_1Cut_Loop(4, 1);
  ASSERT_EQ(st.jobs.Jobs().size(), 1u);
  EXPECT_EQ(pictures(), 1);
  std::filesystem::remove_all(platform::MapPath("d:/plate_bmp"));
  ASSERT_TRUE(platform::CreateDirectoryTree("d:/plate_bmp"));
  Readings();
  st.recognizer.next = 0;
  Entry(5, 24, {{2, 24}, {3, 2}, {4, 100}, {5, 100}, {7, 80}, {10, 180}, {12, 200}, {16, 1}});
  e->EnforcementByPassingVehicleTwo_2Cut_Loop(5, 1);
  ASSERT_EQ(st.jobs.Jobs().size(), 2u);
  EXPECT_EQ(pictures(), 1);
}

}  // namespace

namespace {

// The grey value at (x, y) of a picture in an 8-bit BMP file (rows stored last first).
int BmpPixel(const std::string& path, int x, int y) {
  const std::string bytes = tvtest::ReadFileBytes(path);
  if (bytes.size() < 1078) return -1;
  int32_t width = 0, height = 0;
  std::memcpy(&width, bytes.data() + 18, 4);
  std::memcpy(&height, bytes.data() + 22, 4);
  const size_t stride = (static_cast<size_t>(width) + 3) & ~size_t{3};
  const size_t at = 1078 + static_cast<size_t>(height - 1 - y) * stride + static_cast<size_t>(x);
  return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : -1;
}

// Frames as large as the proof crop, so that every picture of the decision is written.
TEST_F(CameraTwo, ALoopVehicleLeavesItsSpeedPicturesWithTheCutsAsTheyAre) {
  Build(1, 1024, 960, true);
  CLocalMemorySet& lm = *st.set.m_pLocalMemorySet;
  st.set.nFileSaveFlag = 1;
  std::strcpy(lm.BMP_DIRECTORY, "d:/plate_bmp");
  ASSERT_TRUE(platform::CreateDirectoryTree("d:/plate_bmp"));
  column_base = 0;
  CaptureAtDtuTime();
  std::strcpy(st.set.PassFilePath(1), "d:/old/last.jpg");
  std::strcpy(st.set.QmwbImgFile(1), "d:/old/last_img.jpg");
  auto vehicle = [&](int slot, BYTE trigger) {
    Readings();
    st.recognizer.next = 0;
    Entry(slot, trigger, {{2, trigger}, {3, 2}, {4, 100}, {5, 100}, {7, 80}, {10, 180}, {12, 200}, {16, 1}});
    e->EnforcementByPassingVehicleTwo_2Cut_Loop(slot, 1);
  };

  // The stacked speed bitmap: the first cut above the second, column x from column x.
  lm.BMP_SAVE = 8;
  lm.DTU_JPG_SAVE = 1;
  vehicle(4, 23);
  ASSERT_EQ(st.jobs.Jobs().size(), 1u) << st.SystemLog();
  EXPECT_EQ(st.set.PassFilePath(1)[0], '\0');
  EXPECT_EQ(st.set.QmwbImgFile(1)[0], '\0');
  const auto speed_bmps = FilesBelow("D:/ImageSpd", ".bmp");
  ASSERT_EQ(speed_bmps.size(), 1u);
  EXPECT_EQ(std::filesystem::file_size(speed_bmps[0]), 1078u + 1024u * 960u * 2u);
  for (int x : {0, 1, 2, 199}) EXPECT_EQ(BmpPixel(speed_bmps[0], x, 0), x);
  EXPECT_EQ(BmpPixel(speed_bmps[0], 200, 0), 0x40);
  EXPECT_EQ(BmpPixel(speed_bmps[0], 0, 960), 0x50);
  EXPECT_NE(speed_bmps[0].find("- 0.0-1.bmp"), std::string::npos) << speed_bmps[0];
  // The speed picture of the read vehicle, in its lane folder; the proof picture of the test mode.
  EXPECT_EQ(FilesBelow("d:/plate_bmp", ".jpg").size(), 1u);
  EXPECT_EQ(FilesBelow(e->m_szProofPath[1], ".jpg").size(), 1u);

  // The first cut of this vehicle (not the one before), before reading ('E'), unshifted.
  lm.BMP_SAVE = 4;
  lm.DTU_JPG_SAVE = 0;
  column_base = 50;
  vehicle(5, 24);
  const auto first_cuts = FilesBelow("d:/plate_bmp", "E-");
  ASSERT_EQ(first_cuts.size(), 1u);
  for (int x : {0, 1, 199}) EXPECT_EQ(BmpPixel(first_cuts[0], x, 0), 50 + x);
  EXPECT_EQ(BmpPixel(first_cuts[0], 1023, 959), 0x40);

  // Readings that do not agree: the plate bitmap of each reading.
  lm.BMP_SAVE = 1;
  Readings();
  st.recognizer.script[1].text = "서울12가3457";
  st.recognizer.next = 0;
  Entry(6, 25, {{2, 25}, {3, 2}, {4, 100}, {5, 100}, {7, 80}, {10, 180}, {12, 200}, {16, 1}});
  e->EnforcementByPassingVehicleTwo_2Cut_Loop(6, 1);
  EXPECT_EQ(st.jobs.Jobs().size(), 2u);
  EXPECT_EQ(FilesBelow("d:/plate_bmp", "]-1.bmp").size(), 1u);
  // Besides the 'E' and 'A' bitmaps of the vehicle before.
  EXPECT_EQ(FilesBelow("d:/plate_bmp", "]-2.bmp").size(), 3u);

  // A speed deviation leaves the stacked bitmap with the image speed.
  lm.BMP_SAVE = 9;
  st.set.SPEED_DIVIATION = 11;
  vehicle(7, 26);
  EXPECT_EQ(st.jobs.Jobs().size(), 2u);
  const auto deviation_bmps = FilesBelow("D:/ImageSpd", ".bmp");
  ASSERT_EQ(deviation_bmps.size(), 2u);
}

TEST_F(CameraTwo, AnAnprVehicleOverTheLimitLeavesItsEvidencePairAndSpeedPictures) {
  Build(2, 1024, 960);
  CLocalMemorySet& lm = *st.set.m_pLocalMemorySet;
  st.set.SINULATION_MODE = 1;  // the trigger speed stands
  st.set.m_bAnprStarted[1] = 1;
  st.set.THIS_PROGRAM_KIND = 1;
  st.set.EVIDENCE_IMAGE_SAVE = 1;
  lm.BMP_SAVE = 11;
  lm.DTU_JPG_SAVE = 1;
  std::strcpy(lm.BMP_DIRECTORY, "d:/plate_bmp");
  ASSERT_TRUE(platform::CreateDirectoryTree("d:/plate_bmp"));
  CaptureAtDtuTime();
  Readings();
  Entry(2, 12, {{2, 12}, {3, 2}, {4, 90}, {7, 0}, {8, 180}, {11, 1}});
  e->EnforcementByPassingVehicleTwo_2Cut(2, 1);
  // The stacked pair as evidence JPEG, its dated name for the capture board.
  EXPECT_EQ(FilesBelow("d:/Evidence/2024/20240506/2", ".jpg").size(), 1u);
  CViolationVehicle::EvidencePictureRequest& q = e->m_EvidencePicture[1];
  EXPECT_EQ(q.bRequest.load(), 1);
  EXPECT_EQ(std::string(q.szPath).rfind("d:/Evidence/2024/20240506/", 0), 0u) << q.szPath;
  // The speed picture and its name for the capture board.
  EXPECT_EQ(q.bSpeedRequest.load(), 1);
  EXPECT_EQ(std::string(q.szSpeedPath).rfind("d:/plate_bmp/0506/", 0), 0u) << q.szSpeedPath;
  EXPECT_EQ(FilesBelow("d:/plate_bmp/0506", ".jpg").size(), 1u);
  // With a capture board the requests go to it (and are taken there).
  std::vector<std::string> asked;
  e->SetEvidencePictureSink([&](int camera, const char* path, bool speed) {
    asked.push_back(std::to_string(camera) + (speed ? " speed " : " dated ") + path);
    return true;
  });
  DtuInfo r{};
  r.Year = 2024;
  r.cMonth = 5;
  r.cDay = 6;
  e->MakeEvidenceFileNameDate(1, &r, 2, "12가3456");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].rfind("1 dated d:/Evidence/2024/20240506/2/", 0), 0u) << asked[0];
  EXPECT_EQ(q.bRequest.load(), 0);
  e->SetEvidencePictureSink(nullptr);
  // The stacked speed bitmap carries the image speed.
  const auto bmps = FilesBelow("D:/ImageSpd", ".bmp");
  ASSERT_EQ(bmps.size(), 1u);
  EXPECT_EQ(bmps[0].find("- 0.0-1.bmp"), std::string::npos) << bmps[0];
  // Below the limit there is no evidence pair.
  Readings();
  Entry(3, 13, {{2, 13}, {3, 2}, {4, 60}, {7, 0}, {8, 180}, {11, 1}});
  e->EnforcementByPassingVehicleTwo_2Cut(3, 1);
  EXPECT_EQ(FilesBelow("d:/Evidence", ".jpg").size(), 1u);
}

TEST_F(CameraTwo, AnAnprVehicleLeavesItsImageSpeedLinesAndItsReadPicturesBeforeTheDirectionCheck) {
  Build(2);
  CLocalMemorySet& lm = *st.set.m_pLocalMemorySet;
  st.set.SINULATION_MODE = 1;  // the trigger speed stands
  st.set.m_bAnprStarted[1] = 1;
  st.set.THIS_PROGRAM_KIND = 1;
  lm.bDebugView = 0;
  lm.BMP_SAVE = 10;
  std::strcpy(lm.BMP_DIRECTORY, "d:/plate_bmp");
  ASSERT_TRUE(platform::CreateDirectoryTree("d:/plate_bmp"));
  platform::TraceCapture trace;
  auto count = [](const std::string& all, const std::string& part) {
    size_t n = 0;
    for (size_t at = all.find(part); at != std::string::npos; at = all.find(part, at + 1)) ++n;
    return n;
  };
  // Over the limit: the image speed lines go to the image-send log; a long plate (kind 19)
  // leaves its region picture 'H'.
  Readings();
  st.recognizer.next = 0;
  for (auto& r : st.recognizer.script) {
    r.text = "서울123가4567";
    r.kind = 19;
  }
  Entry(2, 12, {{2, 12}, {3, 2}, {4, 90}, {7, 0}, {8, 180}, {11, 1}});
  e->EnforcementByPassingVehicleTwo_2Cut(2, 1);
  std::string logs = st.SystemLog();
  EXPECT_EQ(count(logs, "Second Type:19 PWC:"), 1u);
  EXPECT_EQ(count(logs, "Second Dp:"), 1u);
  EXPECT_EQ(count(logs, "Second foccupy:0.180"), 1u);
  EXPECT_EQ(count(logs, "Second 실제속도: 90.0 K"), 1u);
  EXPECT_TRUE(trace.Contains("Second ori_image"));
  // It passed the deviation test over the limit: its detector line with the tolerance.
  EXPECT_NE(logs.find("[1] !! 000 000 012 002 090/"), std::string::npos);
  EXPECT_NE(logs.find(" i:99"), std::string::npos);
  const auto long_plates = FilesBelow("d:/plate_bmp", "-2.bmp");
  ASSERT_EQ(long_plates.size(), 1u);
  EXPECT_EQ(std::filesystem::path(long_plates[0]).filename().string().rfind("H-", 0), 0u) << long_plates[0];

  // Below the limit at a green lamp: traced, not logged.
  Readings();
  st.recognizer.next = 0;
  Entry(3, 13, {{2, 13}, {3, 2}, {4, 60}, {7, 0}, {8, 180}, {11, 1}});
  e->EnforcementByPassingVehicleTwo_2Cut(3, 1);
  logs = st.SystemLog();
  EXPECT_EQ(count(logs, "Second foccupy:"), 1u);
  EXPECT_EQ(count(logs, "Second 실제속도:"), 1u);
  EXPECT_TRUE(trace.Contains("Second 실제속도: 60.0 K"));

  // Readings that disagree leave their JPEG (BMP_SAVE 7) even when the plate does not move
  // down the picture and the vehicle is not decided.
  lm.BMP_SAVE = 7;
  Readings();
  st.recognizer.next = 0;
  st.recognizer.script[1].text = "서울12가9999";
  st.recognizer.script[1].plate = st.recognizer.script[0].plate;
  Entry(4, 14, {{2, 14}, {3, 2}, {4, 90}, {7, 0}, {8, 180}, {11, 1}});
  e->EnforcementByPassingVehicleTwo_2Cut(4, 1);
  EXPECT_NE(st.SystemLog().find("Cam[1] X1[95] X2[95] Direct[0] check: vehicle of trigger 14 not filed"),
            std::string::npos);
  EXPECT_EQ(FilesBelow("d:/plate_bmp/JPG", ".jpg").size(), 1u);
}

TEST_F(CameraTwo, TheNightCaptureHourLeavesTheVehiclesNightPicture) {
  Build(2, 1024, 960);
  CLocalMemorySet& lm = *st.set.m_pLocalMemorySet;
  st.set.SINULATION_MODE = 1;
  st.set.m_bAnprStarted[1] = 1;
  lm.VEHICLE_CAPTURE[0] = 7;  // the entries' DTU time is 07:08:09
  lm.VEHICLE_CAPTURE[1] = 9;
  lm.nNightVolCount = 0;
  lm.NIGHT_VOL_VEHICLE = 0;
  column_base = 0;
  OneReading();
  Entry(2, 12, {{2, 12}, {3, 2}, {4, 90}, {7, 0}, {8, 180}, {11, 1}});
  e->EnforcementByPassingVehicleTwo_1Cut(2, 1);
  const auto night = FilesBelow("d:/enforce_img", "2024050607080999.");
  ASSERT_EQ(night.size(), 1u);
  EXPECT_GT(std::filesystem::file_size(night[0]), 1000u);
  EXPECT_EQ(e->m_nNightCaptureCnt[1], 1);
  // Another hour: none.
  lm.VEHICLE_CAPTURE[0] = 8;
  OneReading();
  Entry(3, 13, {{2, 13}, {3, 2}, {4, 90}, {7, 0}, {8, 180}, {11, 1}});
  e->EnforcementByPassingVehicleTwo_1Cut(3, 1);
  EXPECT_EQ(FilesBelow("d:/enforce_img", "99.").size(), 1u);
}

}  // namespace

namespace {

TEST_F(CameraTwo, APlateFoundWithoutAKindAsksTheWatchdogOnceAMinute) {
  Build(1);
  st.set.THIS_PROGRAM_KIND = 2;
  for (int slot : {4, 5}) {
    OneReading("서울12가3456", 1, -1);
    Entry(slot, static_cast<BYTE>(20 + slot), {{2, static_cast<BYTE>(20 + slot)}, {3, 2}, {4, 100}, {5, 100},
                                               {7, 80}, {10, 180}, {12, 200}, {16, 1}});
    e->EnforcementByPassingVehicleTwo_1Cut_Loop(slot, 1);
  }
  EXPECT_NE(st.SystemLog().find("[tesk prof.]_1Cut camNo[1]"), std::string::npos);
  EXPECT_EQ(e->RecogniserRestartsHeld(), 1);  // the second request within the minute is held back
}

}  // namespace
