#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/enforce_sts_dlg.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "support/recording_window.h"
#include "support/test_support.h"
#include "windows_fixture.h"

namespace {

using windowstest::WindowStation;

TEST(StatusWindow, SpeedStatisticsQueueIndexAndLanes) {
  WindowStation ws("speed");  // one camera
  CEnforceStsDlg sts(ws.settings.get());
  ASSERT_TRUE(sts.Create());

  sts.ShowSpeedStatistics(0);
  EXPECT_EQ(sts.GetDlgItemText(IDC_STS_PASS_COUNT), "0");
  EXPECT_EQ(sts.GetDlgItemText(IDC_STS_SPEEDS), "0 /0 /0");
  sts.AddSpeedStatistics(0, 57);
  EXPECT_EQ(sts.GetDlgItemText(IDC_STS_PASS_COUNT), "1");
  EXPECT_EQ(sts.GetDlgItemText(IDC_STS_SPEEDS), "57 /57 /57 [0]");
  sts.AddSpeedStatistics(0, 60);
  EXPECT_EQ(sts.GetDlgItemText(IDC_STS_PASS_COUNT), "2");
  EXPECT_EQ(sts.GetDlgItemText(IDC_STS_SPEEDS), "60 /58 /57 [0]");

  // A camera byte outside the statistics table is refused; the low byte is the camera.
  sts.AddSpeedStatistics(7, 99);
  EXPECT_EQ(sts.m_nRefusedCameras, 1);
  sts.AddSpeedStatistics(0x100, 61);
  EXPECT_EQ(sts.GetDlgItemText(IDC_STS_SPEEDS), "61 /59 /57 [0]");

  sts.SetQueueIndex(0, 0x141);
  EXPECT_EQ(sts.GetDlgItemText(IDC_STS_QUEUE_INDEX), "1[0x41]");
  sts.SetLaneText(2, "2차로");
  EXPECT_EQ(sts.GetDlgItemText(IDC_STS_LANE_TWO), "2차로");
  EXPECT_EQ(sts.GetDlgItemText(IDC_STS_LANE_ONE), "");
  sts.SetViolationCount(3, 4);
  EXPECT_EQ(sts.GetDlgItemText(IDC_STS_VIOLATIONS), "3");
  // A speed system has no signal test.
  EXPECT_FALSE(sts.GetDlgItem(IDC_STS_SIGN_TEST)->IsWindowEnabled());
  // One camera: camera two's group is hidden, camera one's shown.
  for (int id : {IDC_STS_GROUP_TWO, IDC_STS_CAPTIONS_TWO + 2, IDC_STS_LANE_TWO, IDC_STS_TIME_TWO})
    EXPECT_FALSE(sts.GetDlgItem(id)->IsWindowVisible()) << id;
  EXPECT_TRUE(sts.GetDlgItem(IDC_STS_LANE_ONE)->IsWindowVisible());
}

TEST(StatusWindow, TwoCamerasShowBothCounts) {
  WindowStation ws("redlight");
  CEnforceStsDlg sts(ws.settings.get());
  ASSERT_TRUE(sts.Create());
  sts.AddSpeedStatistics(1, 40);
  sts.AddSpeedStatistics(0, 50);
  EXPECT_EQ(sts.GetDlgItemText(IDC_STS_PASS_COUNT), "1/1");
  sts.SetViolationCount(3, 4);
  EXPECT_EQ(sts.GetDlgItemText(IDC_STS_VIOLATIONS), "3 / 4");
  EXPECT_TRUE(sts.GetDlgItem(IDC_STS_GROUP_TWO)->IsWindowVisible());
  EXPECT_TRUE(sts.GetDlgItem(IDC_STS_TIME_TWO)->IsWindowVisible());
  // Each camera's vehicle time goes to its own group.
  sts.SetTimeText(1, "2026/12/15 06:21:18");
  EXPECT_EQ(sts.GetDlgItemText(IDC_STS_TIME_TWO), "2026/12/15 06:21:18");
  EXPECT_EQ(sts.GetDlgItemText(IDC_STS_TIME_ONE), "");
  sts.SetTimeText(0, "2026/12/15 06:21:19");
  EXPECT_EQ(sts.GetDlgItemText(IDC_STS_TIME_ONE), "2026/12/15 06:21:19");
  EXPECT_EQ(sts.GetDlgItemText(IDC_STS_TIME_TWO), "2026/12/15 06:21:18");
}

// The bytes of a record as a readable text: NUL as '~', CR and LF as 'r' and 'n'.
std::string Readable(const char* record) {
  std::string out;
  for (size_t i = 0; i < kTrafficSendSize; ++i) {
    char c = record[i];
    out += c == 0 ? '~' : c == 13 ? 'r' : c == 10 ? 'n' : c;
  }
  return out;
}

TEST(StatusWindow, TrafficRecordColumnsAndCompanionNotice) {
  WindowStation ws("redlight");
  platform::FakeClock clock(platform::MakeSystemTime(2025, 3, 4, 5, 6, 7));
  platform::SetCurrentClock(&clock);
  {
    CEnforceStsDlg sts(ws.settings.get());
    ASSERT_TRUE(sts.Create());
    tvtest::RecordingWindow morvik("Morvik");
    tvtest::RecordingWindow kestrav("Kestrav");

    // Before any DTU traffic answer and with no vehicle since the reset.
    char record[kTrafficSendSize];
    sts.BuildTrafficRecord(record);
    EXPECT_EQ(Readable(record), "2025/03/04 05:06:07~~~~~~~~~~~~~A1234~05~00~  0~  0~  0~999~000.0~rn");

    LocalTrafficInfo* t = ws.blocks.c_LocalTrafficMMF;
    t->byLaneNumber[0] = 3;
    t->nVehicleCount[0] = 12;
    t->bySpeed[0][0] = 52;
    t->byOccupancy[0][0] = 7;
    t->byOccupancy[0][1] = 5;
    sts.AddSpeedStatistics(0, 57);
    sts.AddSpeedStatistics(0, 61);
    sts.SendTrafficRecord();
    const char* shared = sts.c_TrafficSendMMF->szText;
    EXPECT_EQ(Readable(shared), "2025/03/04 05:06:07~~~~~~~~~~~~~A1234~05~03~ 12~ 61~ 52~ 57~007.5~rn");
    EXPECT_TRUE(morvik.WaitFor(0x40F, kTrafficRecordNotice, 0));
    EXPECT_TRUE(kestrav.WaitFor(0x40F, kTrafficRecordNotice, 0));
    EXPECT_EQ(sts.m_nClampedColumns, 0);

    // Values too large for their columns are clamped, never run into the next column.
    t->nVehicleCount[0] = 1234;
    t->byOccupancy[0][1] = 12;
    t->byLaneNumber[0] = 200;
    sts.AddSpeedStatistics(0, 1500);
    sts.BuildTrafficRecord(record);
    EXPECT_EQ(Readable(record), "2025/03/04 05:06:07~~~~~~~~~~~~~A1234~05~99~999~999~ 52~ 57~007.9~rn");
    EXPECT_EQ(sts.m_nClampedColumns, 4);
  }
  platform::SetCurrentClock(nullptr);
}

// A station clock whose sleeps pass at once.
class SleepPassingClock : public platform::FakeClock {
 public:
  using platform::FakeClock::FakeClock;
  void SleepMs(DWORD ms) override { Advance(ms); }
};

TEST(StatusWindow, TimerAppendsTheRecordToTheDailyLogAndResets) {
  WindowStation ws("speed");
  SleepPassingClock clock(platform::MakeSystemTime(2025, 3, 4, 5, 6, 7));
  platform::SetCurrentClock(&clock);
  {
    CEnforceStsDlg sts(ws.settings.get());
    ASSERT_TRUE(sts.Create());
    ASSERT_TRUE(platform::CreateDirectoryTree("d:/Traffic_Log"));
    sts.AddSpeedStatistics(0, 57);
    sts.SendTrafficRecord();
    sts.OnTimer(1);
    sts.OnTimer(1);  // no new answer: the same record again
    const std::string log = tvtest::ReadFileBytes(platform::MapPath("d:/Traffic_Log/20250304.S5678"));
    ASSERT_EQ(log.size(), 2 * kTrafficSendSize);
    EXPECT_EQ(log.substr(0, kTrafficSendSize), log.substr(kTrafficSendSize));
    const int count = ws.blocks.c_LocalTrafficMMF->nSpeedCount[0];  // packed fields: copied
    const int smallest = ws.blocks.c_LocalTrafficMMF->nSpeedMin[0];
    EXPECT_EQ(count, 0);
    EXPECT_EQ(smallest, 999);
    EXPECT_EQ(sts.TrafficLogPath(), "d:/Traffic_Log/20250304.S5678");

    // A station code that would name another folder writes nothing.
    ASSERT_TRUE(platform::CreateDirectoryTree("d:/Traffic_Log/20250304.."));
    std::memcpy(ws.settings->LOCAL_ADDRESS, "../x\0\0\0", 8);
    sts.WriteTrafficLog();
    EXPECT_EQ(tvtest::ReadFileBytes(platform::MapPath("d:/Traffic_Log/20250304../x")), "");
  }
  platform::SetCurrentClock(nullptr);
}

}  // namespace
