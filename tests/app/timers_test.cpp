// The main dialog's timers on the fake clock, the test image replay and the backup
// clean-up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app_station.h"
#include "camera/point_grey_class.h"
#include "platform/shared_memory.h"
#include "services/vehicle_image_queue.h"
#include "settings/shared_word.h"
#include "ui/message_box.h"

namespace {

using apptest::AppStation;
using Bytes = std::vector<BYTE>;
namespace fs = std::filesystem;

// Returns a copy, so a snapshot taken before a tick keeps its values while the dialog changes the
// settings. Index 0 is lane 1.
std::vector<int> Modes(const CLocalInfoSet& s) {
  return {s.ENFORCE_MODE[0], s.ENFORCE_MODE[1], s.ENFORCE_MODE[2], s.ENFORCE_MODE[3]};
}

TEST(Timers, StartUpArmsTheTableOfTimers) {
  AppStation st("redlight");
  st.PrepareHandlers();
  CTarveloDlg& d = *st.dlg;
  d.CreateRedLightObjects();
  d.ArmStartTimers();
  struct Expect {
    uintptr_t id;
    UINT period;
  } table[] = {{61, 30 * 60000}, {3, 60000}, {4, 60000}, {5, 60000}, {6, 10000},   {7, 60000},
               {1, 4000},        {8, 50000}, {11, 3500}, {21, 180000}, {31, 600000}, {51, 3600000},
               {71, 60000},      {81, 600000}, {91, 180000}, {92, 28800000}, {93, 20000}, {95, 60000}};
  // The streamed id names the timer whose period is wrong, which the failing line alone would not
  // show inside a loop.
  for (const Expect& e : table) EXPECT_EQ(d.TimerPeriod(e.id), e.period) << e.id;
  EXPECT_EQ(d.TimerPeriod(41), 5u * 60000u);  // GET_TRAFFIC_INFO 0 loads as 5 minutes
}

TEST(Timers, AClockJumpStopsEnforcementUntilTheClockIsSaneAgain) {
  AppStation st("redlight");
  st.PrepareHandlers();
  CTarveloDlg& d = *st.dlg;
  CLocalInfoSet& s = st.Settings();
  s.m_nDetectStart[0] = 1;
  s.nOperationAllowed = 1;
  // Taken before the first tick, since the stop overwrites both the modes and the lane codes. The
  // last checks compare the restored values with these copies.
  const std::vector<int> before = Modes(s);
  const Bytes codes_before(s.byLaneEnforceCode, s.byLaneEnforceCode + 4);

  // Ticks 180 s apart: a gap of 120 s is accepted.
  d.m_tLastMinuteTick = StationTime();
  st.clock.Advance(180 * 1000);
  d.OnTimer(71);
  EXPECT_EQ(Modes(s), before);
  EXPECT_EQ(s.nOperationAllowed, 1);

  // 181 s: enforcement stops on all lanes, in memory and on the DTU.
  st.clock.Advance(181 * 1000);
  d.OnTimer(71);
  EXPECT_EQ(Modes(s), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(s.nOperationAllowed, 0);
  const auto frames = st.DtuFrames(0);
  // An ASSERT, because back() on an empty list of frames is undefined.
  ASSERT_FALSE(frames.empty());
  // The four bytes after 0x15, 4 are the lane codes, one per lane. The frame sent when enforcement
  // returns has the same form with the saved codes in it.
  EXPECT_EQ(frames.back(), (Bytes{0x15, 4, 0, 0, 0, 0}));
  EXPECT_NE(st.SystemLog().find("** TIME Compare ERROR"), std::string::npos);
  // The station's modes stay in its file, so a restart does not keep enforcement off.
  EXPECT_NE(st.ConfigIni().find("ENFORCE_MODE_1=" + std::to_string(before[0])), std::string::npos);

  // The next regular tick brings the modes back.
  st.clock.Advance(60 * 1000);
  // Works only if the stopping tick also moved the reference time. Measured from the tick before
  // it, the gap would be 181 + 60 = 241 s, and enforcement would stay off.
  d.OnTimer(71);
  EXPECT_EQ(Modes(s), before);
  EXPECT_EQ(Bytes(s.byLaneEnforceCode, s.byLaneEnforceCode + 4), codes_before);
  EXPECT_EQ(s.nOperationAllowed, 1);
  EXPECT_EQ(st.DtuFrames(0).back(), (Bytes{0x15, 4, codes_before[0], codes_before[1], codes_before[2], codes_before[3]}));
}

TEST(Timers, AModeSetDuringTheStopIsNotOverwritten) {
  AppStation st("redlight");
  st.PrepareHandlers();
  CTarveloDlg& d = *st.dlg;
  CLocalInfoSet& s = st.Settings();
  s.m_nDetectStart[0] = 1;
  d.m_tLastMinuteTick = StationTime();
  // 400 s is well over the accepted 180 s, so the next tick stops all lanes.
  st.clock.Advance(400 * 1000);
  d.OnTimer(71);
  ASSERT_EQ(s.ENFORCE_MODE[0], 0);
  d.OnRemoteControl(125, 1);  // an operator sets camera one's lane again
  st.clock.Advance(60 * 1000);
  d.OnTimer(71);
  std::vector<int> expected{0, 0, 0, 0};
  // nCamLoopChasun holds lane numbers that start at 1, hence the - 1. The other lanes are expected
  // to stay at 0: a mode set by hand during the stop cancels the whole restoration, not just that
  // of its own lane.
  expected[static_cast<size_t>(s.nCamLoopChasun[0] - 1)] = 1;
  EXPECT_EQ(Modes(s), expected);
}

TEST(Timers, OvernightSpeedPeriodAppliesOnceAndUnsetValuesStay) {
  AppStation st(
      "speed",
      [](settingstest::Station& f) {
        apptest::SetKey(f, AppStation::kConfig, "TIMESPEED_USED", "1");
        apptest::SetKey(f, AppStation::kConfig, "TIMESPEED_START1", "22");
        apptest::SetKey(f, AppStation::kConfig, "TIMESPEED_END1", "6");
        apptest::SetKey(f, AppStation::kConfig, "TIME_CAR_SPEED_LIMIT1", "50");
        apptest::SetKey(f, AppStation::kConfig, "TIME_TRUCK_SPEED_LIMIT1", "80");
        apptest::SetKey(f, AppStation::kConfig, "TIME_CAR_SPEED_LOAD1", "255");  // not set
        apptest::SetKey(f, AppStation::kConfig, "TIME_TRUCK_SPEED_LOAD1", "40");
      },
      platform::MakeSystemTime(2025, 4, 12, 22, 59, 0));
  st.PrepareHandlers();
  CTarveloDlg& d = *st.dlg;
  CLocalInfoSet& s = st.Settings();
  // Read before the ticks, because the load limit configured as 255 must leave this value as it
  // was.
  const int car_load = s.CAR_LOAD_SPEED;
  // Gives the first tick a gap of 0 s, so the clock check of the same timer does not interfere.
  d.m_tLastMinuteTick = StationTime();
  d.OnTimer(71);  // 22:59: inside the period already
  st.clock.Advance(60 * 1000);
  // A second tick inside the same period. The limits must still hold, and the log count below
  // shows that they were not applied again.
  d.OnTimer(71);  // 23:00
  EXPECT_EQ(s.CAR_SPEED_LIMIT, 50);
  EXPECT_EQ(s.TRUCK_SPEED_LIMIT, 80);
  EXPECT_EQ(s.TRUCK_LOAD_SPEED, 40);
  EXPECT_EQ(s.CAR_LOAD_SPEED, car_load);
  EXPECT_EQ(s.nLimitEnforceSpeed, 75);  // speed system: truck limit - 5
  // Unlike the modes of a clock stop, the changed speed limit is written to the configuration
  // file.
  EXPECT_NE(st.ConfigIni().find("CAR_SPEED_LIMIT=50"), std::string::npos);
  const std::string log = st.SystemLog();
  size_t count = 0;
  // Counts the log lines of period 1. Each search starts one byte after the last hit, so the loop
  // moves on and ends at npos.
  for (size_t at = log.find("시간별 속도 변경1"); at != std::string::npos; at = log.find("시간별 속도 변경1", at + 1)) ++count;
  EXPECT_EQ(count, 1u);
  // Period 2 is not configured: its same-day form never passes.
  EXPECT_EQ(d.m_bTimeSpeed2Applied, 0);
}

TEST(Timers, StartUpCheckReportsAThreadThatDidNotFinish) {
  AppStation st("redlight");
  st.PrepareHandlers();
  CTarveloDlg& d = *st.dlg;
  tvtest::RecordingWindow& quorrel = st.Window("Quorrel");
  // Armed by hand so that the last check means something: the timer can be found unarmed only
  // because the handler stopped it.
  d.SetTimer(91, 180000);
  d.nProgramInit = 1;
  d.OnTimer(91);
  EXPECT_EQ(quorrel.Count(WM_WATCHDOG_REQUEST, 165, 6), 1u);  // thread two never finished
  EXPECT_FALSE(d.TimerArmed(91));
}

TEST(Timers, BackgroundImageOnlyAfterTenQuietSeconds) {
  AppStation st("speed");
  st.PrepareHandlers();
  CTarveloDlg& d = *st.dlg;
  CLocalInfoSet& s = st.Settings();
  s.bCameraConnected[0] = 1;
  s.m_nDetectStart[0] = 1;
  struct Case {
    int age_s;
    int requested;
  } cases[] = {{10, 0}, {11, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.age_s);
    // Both flags are cleared for each case, or a request left by an earlier case could pass for a
    // new one.
    s.m_bBackImage[0] = s.bBackImageGrab[0] = 0;
    // The age is set by moving the trigger time back, not the clock. 10 s is still too recent and
    // 11 s is enough, so the limit itself does not count as quiet.
    d.m_pPointGrey->TriggerImageTime[0].time = static_cast<int32_t>(StationTime() - c.age_s);
    d.OnTimer(6);
    EXPECT_EQ(s.m_bBackImage[0], c.requested);
    EXPECT_EQ(s.bBackImageGrab[0], c.requested);
  }
  // A vehicle handled recently holds the requests back for six ticks.
  s.m_bBackImage[0] = 0;
  s.nRecentVehicle[0] = 1;
  // The trigger is still 11 s old from the last case, so nRecentVehicle alone holds the request
  // back. Ticks 1 to 6 request nothing, the seventh has cleared the mark, and after the eighth the
  // request is there.
  for (int tick = 0; tick < 6; ++tick) d.OnTimer(6);
  EXPECT_EQ(s.m_bBackImage[0], 0);
  d.OnTimer(6);
  EXPECT_EQ(s.nRecentVehicle[0], 0);
  d.OnTimer(6);
  EXPECT_EQ(s.m_bBackImage[0], 1);
}

TEST(Timers, PlateReadingAndTrafficChecksAskTheWatchdog) {
  AppStation st("speed");
  st.PrepareHandlers();
  CTarveloDlg& d = *st.dlg;
  CLocalInfoSet& s = st.Settings();
  tvtest::RecordingWindow& quorrel = st.Window("Quorrel");
  s.nAnprCheckCnt = 15;
  d.OnTimer(81);
  EXPECT_EQ(quorrel.Count(WM_WATCHDOG_REQUEST, 165, 1), 0u);
  // 15 is still tolerated and 16 is reported. The report sets the counter back to 0, so the next
  // one needs a new run of counts.
  s.nAnprCheckCnt = 16;
  d.OnTimer(81);
  EXPECT_EQ(quorrel.Count(WM_WATCHDOG_REQUEST, 165, 1), 1u);
  EXPECT_EQ(s.nAnprCheckCnt, 0);

  // Ten quiet minutes in a row: the watchdog hears of it from the seventh on.
  s.m_pLocalMemorySet->VEHICLE_PASS_MODE = 1;
  for (int period = 1; period <= 8; ++period) {
    d.OnTimer(31);
    // Count is a running total: 0 up to period 6, then 7 - 6 = 1 and 8 - 6 = 2, which means one
    // more message in each further quiet period.
    EXPECT_EQ(quorrel.Count(WM_WATCHDOG_REQUEST, 123, 0), period >= 7 ? static_cast<size_t>(period - 6) : 0u);
  }
  // A single vehicle in the ten minutes ends the quiet run, and the count starts again from 0.
  d.m_pDtuControl->m_n10MinVehicleCnt[0] = 1;
  d.OnTimer(31);
  EXPECT_EQ(d.m_nNoTrafficCnt[0], 0);
}

TEST(Timers, TooManyPassCasesInAnHourStopTheLane) {
  struct Case {
    int vehicles;
    int pass_cases;
    bool stops;
  } cases[] = {{100, 60, false}, {101, 30, false}, {101, 31, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pass_cases);
    // A new station for each case, so neither a stopped lane nor a count carries over to the next.
    AppStation st("speed");
    st.PrepareHandlers();
    CTarveloDlg& d = *st.dlg;
    CLocalInfoSet& s = st.Settings();
    s.nStopVehicleUse = 1;
    s.nStopVehicleValue1 = 100;
    s.nStopVehicleValue2 = 30;
    const int lane = s.nCamLoopChasun[0] - 1;
    d.m_pDtuControl->m_nHourVehicleCnt[0] = c.vehicles;
    s.nPassInfoCnt[0] = c.pass_cases;
    d.CheckedPassInfoByHour(0);
    EXPECT_EQ(s.ENFORCE_MODE[lane] == 0, c.stops);
    EXPECT_EQ(s.bEnforceOff[0] == 1, c.stops);  // the loops were switched off
    // Counted only above the least number of vehicles: then both counts start again.
    EXPECT_EQ(d.m_pDtuControl->m_nHourVehicleCnt[0].load(), c.vehicles > 100 ? 0 : c.vehicles);
  }
}

TEST(Timers, TheDailyResetsRunJustAfterMidnight) {
  AppStation st("speed", {}, platform::MakeSystemTime(2025, 4, 12, 0, 0, 4));
  st.PrepareHandlers();
  CTarveloDlg& d = *st.dlg;
  // Both fakes write to this one log, so the check below covers the order of calls across the two
  // objects as well as the calls themselves.
  apptest::CallLog log;
  apptest::FakeStatusWindow status(log);
  apptest::FakeEvidence evidence(log);
  d.m_pEnforceStsDlg = &status;
  d.m_pMakeViolationFile = &evidence;
  st.clock.SetLocalTime(platform::MakeSystemTime(2025, 4, 12, 0, 0, 4));
  d.OnTimer(21);
  // Four seconds past midnight is still too early; at seven seconds the resets run.
  EXPECT_TRUE(log.Calls().empty());
  st.clock.SetLocalTime(platform::MakeSystemTime(2025, 4, 12, 0, 0, 7));
  d.OnTimer(21);
  EXPECT_EQ(log.Calls(), (std::vector<std::string>{"InitLaneVehicleInfo()", "ResetTrafficStatistics()",
                                                   "ClearTrackCounters()"}));
  // 09:01 clears the night violation count.
  st.Settings().m_pLocalMemorySet->nNightVolCount = 4;
  st.clock.SetLocalTime(platform::MakeSystemTime(2025, 4, 12, 9, 1, 30));
  d.OnTimer(21);
  EXPECT_EQ(st.Settings().m_pLocalMemorySet->nNightVolCount, 0);
}

// An 8-bit grey BMP of width x height whose row r (top first) holds the value r + 1.
std::string GreyBmp(int width, int height) {
  // 1078 = 14 bytes of file header + 40 of info header + 256 palette entries of 4 bytes. Apart
  // from the "BM" mark the headers stay zero, so the reader must know the size from elsewhere.
  // Rows get no padding, so width must be a multiple of 4, as BMP rows are.
  std::string bytes(1078 + static_cast<size_t>(width) * height, '\0');
  bytes[0] = 'B';
  bytes[1] = 'M';
  for (int r = 0; r < height; ++r) {
    // With height 4, row 0 goes to file row 3 and row 3 to file row 0.
    const int file_row = height - 1 - r;  // rows are stored bottom-up
    std::memset(&bytes[1078 + static_cast<size_t>(file_row) * width], r + 1, static_cast<size_t>(width));
  }
  return bytes;
}

TEST(Replay, AListOfThreeLinesQueuesThreeVehiclesAndEndsTheRun) {
  AppStation st("redlight", [](settingstest::Station& f) {
    apptest::SetKey(f, AppStation::kConfig, "SINULATION_MODE", "1");
    f.Write("D:/M3QT2/Data/img_list.txt", "a.bmp\nb.bmp\nc.bmp\n");
  });
  st.PrepareHandlers();
  CTarveloDlg& d = *st.dlg;
  CLocalInfoSet& s = st.Settings();
  // A small image region; the camera driver gave the queue its slots.
  const int width = 16;
  const int height = 4;
  s.RECT_IMAGE_LEFT[1] = s.RECT_IMAGE_TOP[1] = 0;
  s.RECT_IMAGE_RIGHT[1] = width;
  s.RECT_IMAGE_BOTTOM[1] = height;
  d.LoadTestImageList();
  ASSERT_EQ(d.m_szTestImageList.size(), 3u);
  // The size must match the image region set above. This one image serves all three lines of the
  // list.
  st.station.Write(d.m_szTestImagePath, GreyBmp(width, height));

  d.LoopDetectorAllOff();  // in simulation mode: a replay run on timer 99
  EXPECT_EQ(d.TimerPeriod(99), 300u);
  // One tick replays one line. The third tick uses up the list, stops the timer and puts the
  // position back to 0.
  for (int i = 0; i < 3; ++i) d.OnTimer(99);
  EXPECT_FALSE(d.TimerArmed(99));
  EXPECT_EQ(d.m_nTestImagePos, 0);

  const VehicleQueueInfo& q = d.c_pVehicleImageQ[1];
  EXPECT_EQ(+q.head.start_Q, 3);  // a copy: the field of the packed head is not aligned
  for (int k = 0; k < 3; ++k) {
    // qIndex turns a queue position into the slot that holds the vehicle.
    const VehicleImageSlot& e = *VehicleQueueSlot(q, q.qIndex[k]);
    EXPECT_EQ(+e.byTriggerIndex, k + 1);
    EXPECT_EQ(+e.cameraNo, 1);
    EXPECT_EQ(e.byImageKind, 'V');
    EXPECT_EQ(+e.nWidth, static_cast<DWORD>(width));
    EXPECT_EQ(e.byFirstDtuData[2], k + 1);
    EXPECT_EQ(e.pImageOne[0], 1);  // the file's last row is the image's first
    EXPECT_EQ(e.pImageTwo[(height - 1) * width], height);
  }
  EXPECT_EQ(q.byLastTriggerIndex, 3);
  // A test capture starts a new run at the list's first line.
  d.RequestTestCapture(1);
  // The capture queues its vehicle at once, without a timer tick. The queue goes on to position 3,
  // while the trigger index starts again at 1.
  EXPECT_EQ(+d.c_pVehicleImageQ[1].head.start_Q, 4);
  EXPECT_EQ(+VehicleQueueSlot(q, q.qIndex[3])->byTriggerIndex, 1);
}

TEST(Replay, AMissingListShowsTheBoxAndReplaysNothing) {
  // Must exist before the list is loaded, so that the box is recorded.
  ui::MessageBoxRecorder boxes;
  AppStation st("speed", [](settingstest::Station& f) { apptest::SetKey(f, AppStation::kConfig, "SINULATION_MODE", "1"); });
  st.PrepareHandlers();
  CTarveloDlg& d = *st.dlg;
  d.LoadTestImageList();
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "현재 테스트 모드로 설정되어 있다 [확인요망!]...");
  // With no list loaded, the replay must return without touching the queue.
  d.ReplayTestImage(0);
  EXPECT_EQ(+d.c_pVehicleImageQ[0].head.start_Q, 0);
}

class BackupCleanUp : public ::testing::Test {
 protected:
  void SetUp() override {
    st_.PrepareHandlers();
    // Created out of date order, so the oldest has to be found by name. Each folder holds a file,
    // so the clean-up has to empty it first.
    for (const char* name : {"20250103", "20250101", "20250102", "notadate", "20250412"}) {
      fs::create_directories(Folder(name));
      tvtest::WriteFileBytes(Folder(name) + "/a.jpg", "x");
    }
  }
  std::string Folder(const std::string& name) { return st_.station.root.Path("d/backup_vol/" + name); }
  void CheckWithFreeSpace(int64_t free_mb) {
    // Replaces the disk query, so the test chooses the free space in MB; the total stays fixed.
    st_.dlg->m_diskSpace = [free_mb](int64_t* free, int64_t* total) {
      *free = free_mb;
      *total = 100000;
      return true;
    };
    st_.dlg->CheckDiskFreeSpace();
  }
  AppStation st_{"redlight"};  // today is 2025-04-12
};

TEST_F(BackupCleanUp, TheOldestDatedFolderGoesWhenTheDiskIsLow) {
  CheckWithFreeSpace(2001);
  EXPECT_TRUE(fs::exists(Folder("20250101")));
  // 2000 MB is already low, while 2001 was not. One check removes one folder, so 20250102 is still
  // there.
  CheckWithFreeSpace(2000);
  EXPECT_FALSE(fs::exists(Folder("20250101")));
  EXPECT_TRUE(fs::exists(Folder("20250102")));
  EXPECT_NE(st_.SystemLog().find("d:/backup_vol/20250101"), std::string::npos);
  // Names that are not dates and today's folder are never taken.
  CheckWithFreeSpace(10);
  // The three checks find two candidates: 20250102 goes first, then 20250103, and the last check
  // has nothing left to take.
  CheckWithFreeSpace(10);
  CheckWithFreeSpace(10);
  EXPECT_FALSE(fs::exists(Folder("20250103")));
  EXPECT_TRUE(fs::exists(Folder("notadate/a.jpg")));
  EXPECT_TRUE(fs::exists(Folder("20250412/a.jpg")));
}

TEST_F(BackupCleanUp, AFolderThatCannotGoIsRenamedAndTheNextOneIsTaken) {
  // The subfolder makes the removal fail halfway: a.jpg is deleted, but the folder itself cannot
  // go.
  fs::create_directories(Folder("20250101/sub"));
  CheckWithFreeSpace(100);
  EXPECT_FALSE(fs::exists(Folder("20250101/a.jpg")));
  EXPECT_TRUE(fs::exists(Folder("99999999_20250101/sub")));
  EXPECT_NE(st_.SystemLog().find("d:/backup_vol/20250101 Remove Error !!"), std::string::npos);
  // The new name no longer comes up as the oldest date. Without the renaming, each check would try
  // 20250101 again and 20250102 would never be reached.
  CheckWithFreeSpace(100);
  EXPECT_FALSE(fs::exists(Folder("20250102")));
}

}  // namespace
