#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app/enforce_sts_dlg.h"
#include "app/info_windows.h"
#include "app/lane_log_dlg.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/window.h"
#include "support/test_support.h"
#include "windows_fixture.h"

namespace {

using windowstest::WindowStation;

TEST(LaneLog, The1501stLineLeaves501Lines) {
  WindowStation ws("speed");
  CLaneLogDlg log;
  ASSERT_TRUE(log.Create());
  for (int i = 0; i < 1501; ++i) log.AddLog(0, ("line " + std::to_string(i)).c_str());
  EXPECT_EQ(log.m_lstOne.GetCount(), 501);
  EXPECT_EQ(log.m_nLinesOne, 500);
  EXPECT_EQ(log.m_lstOne.GetText(0), "line 1500");
  EXPECT_EQ(log.m_lstOne.GetText(499), "line 1001");
  EXPECT_EQ(log.m_lstOne.GetText(500), "line 0");
  // The next trim follows 1001 lines later; it keeps the 500 newest lines and the two
  // that stood below the trimmed block.
  for (int i = 0; i < 1000; ++i) log.AddLog(0, "more");
  EXPECT_EQ(log.m_lstOne.GetCount(), 1501);
  log.AddLog(0, "more");
  EXPECT_EQ(log.m_lstOne.GetCount(), 502);
  EXPECT_EQ(log.m_lstOne.GetText(501), "line 0");
  EXPECT_EQ(log.m_lstTwo.GetCount(), 0);

  log.AddLog(2, "nowhere");
  EXPECT_EQ(log.m_lstTwo.GetCount(), 0);

  // A wider line widens the extent, a narrower one never shrinks it.
  log.AddLog(1, "a fairly long line of the second list");
  const int wide = log.m_nExtentTwo;
  EXPECT_GT(wide, 0);
  log.AddLog(1, "x");
  EXPECT_EQ(log.m_nExtentTwo, wide);

  // "S" stops the intake: nothing changes, counters included.
  log.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_LANE_LOG_INTAKE, BN_CLICKED), 0);
  log.AddLog(1, "dropped");
  EXPECT_EQ(log.m_lstTwo.GetCount(), 2);
  EXPECT_EQ(log.m_nLinesTwo, 2);

  // Closing only hides it.
  log.ShowWindow(SW_SHOW);
  log.SendMessage(WM_CLOSE);
  EXPECT_FALSE(log.IsWindowVisible());
  EXPECT_NE(log.m_hWnd, nullptr);
}

TEST(InfoWindows, VersionFileTrafficAndVehicleList) {
  WindowStation ws("speed");
  ASSERT_TRUE(tvtest::WriteFileBytes(platform::MapPath("D:/M3QT2/Data/Version.ini"), "V1.1.42\n\nlast line"));
  CVersionInfoDlg version("D:/M3QT2/Data");
  ASSERT_TRUE(version.Create());
  auto* list = static_cast<CListBox*>(version.GetDlgItem(IDC_VERSION_LIST));
  ASSERT_EQ(list->GetCount(), 3);
  EXPECT_EQ(list->GetText(1), "");
  EXPECT_EQ(list->GetText(2), "last line");

  CTrafficInfoDlg traffic(ws.settings.get(), nullptr);
  ASSERT_TRUE(traffic.Create());
  LocalTrafficInfo* t = ws.blocks.c_LocalTrafficMMF;
  t->nVehicleCount[1] = 17;
  t->bySpeed[1][0] = 52;
  t->bySpeed[1][1] = 7;
  t->byOccupancy[3][0] = 52;
  t->byOccupancy[3][1] = 10;
  traffic.SendMessage(WM_TRAFFIC_MESSAGE, 1, 0);
  EXPECT_EQ(traffic.GetDlgItemText(IDC_TRAFFIC_FIRST + 3), "");
  EXPECT_EQ(FindWindow(nullptr, kTrafficWindowTitle), traffic.m_hWnd);
  traffic.SendMessage(WM_TRAFFIC_MESSAGE, 2, 0);
  EXPECT_EQ(traffic.GetDlgItemText(IDC_TRAFFIC_FIRST + 3), "17");
  EXPECT_EQ(traffic.GetDlgItemText(IDC_TRAFFIC_FIRST + 5), "52.7");
  EXPECT_EQ(traffic.GetDlgItemText(IDC_TRAFFIC_FIRST + 10), "52.10");

  CVehicleListDlg vehicles;
  ASSERT_TRUE(vehicles.Create());
  auto* columns = static_cast<CListCtrl*>(vehicles.GetDlgItem(IDC_VEHICLE_LIST));
  EXPECT_EQ(columns->GetColumnCount(), 5);
  EXPECT_EQ(columns->GetExtendedStyle(), static_cast<DWORD>(0x21));
}


// The station feeds the lane log the status window's lines from its worker threads: each
// line reaches its camera's list on the GUI thread with its time; a flood beyond the bound
// and lines still queued when the window goes are dropped.
TEST(LaneLog, StatusLinesFromOtherThreadsReachTheirCamerasList) {
  WindowStation ws("redlight");
  platform::FakeClock clock(platform::MakeSystemTime(2026, 3, 4, 9, 5, 7));
  platform::SetCurrentClock(&clock);
  auto log = std::make_unique<CLaneLogDlg>();
  ASSERT_TRUE(log->Create());
  CEnforceStsDlg status(ws.settings.get());
  ASSERT_TRUE(status.Create());
  CLaneLogDlg* target = log.get();
  status.SetLineLog([target](int camera, const char* line) { target->PostLog(camera == 0 ? 0 : 1, line); });
  std::thread worker([&] {
    status.SetMessageText(0, "신호 제어기 이상 !!");
    status.SetLaneText(1, "Lane: 3 [Loop: 3]");
    status.SetSignalText(0, "");  // an empty line is not logged
  });
  worker.join();
  ASSERT_TRUE(ui::PumpUntil([&] { return log->m_lstOne.GetCount() == 1 && log->m_lstTwo.GetCount() == 1; }));
  EXPECT_EQ(log->m_lstOne.GetText(0), "09:05:07 신호 제어기 이상 !!");
  EXPECT_EQ(log->m_lstTwo.GetText(0), "09:05:07 Lane: 3 [Loop: 3]");

  // More lines than the bound while the GUI thread is busy: the rest are counted, not queued.
  for (int i = 0; i < CLaneLogDlg::kMaxPending + 10; ++i) log->PostLog(0, "flood");
  EXPECT_EQ(log->DroppedLines(), 10u);
  ui::PumpUntil([&] { return log->m_lstOne.GetCount() == 1 + CLaneLogDlg::kMaxPending; });
  EXPECT_EQ(log->m_lstOne.GetCount(), 1 + CLaneLogDlg::kMaxPending);

  // A line still queued when the window goes is dropped.
  log->PostLog(1, "late");
  log.reset();
  ui::PumpUntil([] { return false; }, 50);
  platform::SetCurrentClock(nullptr);
}

}  // namespace
