#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tarvelo_dlg.h"
#include "app/tarvelo_window.h"
#include "ui/menu.h"
#include "windows_fixture.h"

namespace {

using windowstest::WindowStation;

// The main dialog over a loaded station, without its start-up, and its window.
struct MainStation {
  explicit MainStation(const char* variant) : ws(variant), dlg(platform::Edition2(), ui::GuiLoop()) {
    dlg.m_pEnforceSet = ws.settings.get();
    window = std::make_unique<CMainWindow>(dlg);
    EXPECT_TRUE(window->Create());
  }
  ~MainStation() { window.reset(); }
  WindowStation ws;
  CTarveloDlg dlg;
  std::unique_ptr<CMainWindow> window;
};

TEST(MainWindow, MenuBarGreysWhatTheStationLacks) {
  MainStation m("redlight");
  const std::vector<std::string> texts = ui::MenuBarTexts(m.window.get());
  const std::vector<std::string> expected = {"File",         "시스템 기본 설정", "시스템 제어 설정",
                                             "신호위반 설정", "환경 모니터링",    "통신 프로그램",
                                             "Ver.Info",     "V1.1.42 [2025. 04. 12]"};
  EXPECT_EQ(texts, expected);
  // Windows of parts this station does not have are greyed; the others are not.
  EXPECT_EQ(ui::MenuCommandState(m.window.get(), ID_MENU_DTU), 0);
  EXPECT_EQ(ui::MenuCommandState(m.window.get(), ID_MENU_DIGITAL_IMAGE), 0);
  EXPECT_EQ(ui::MenuCommandState(m.window.get(), ID_MENU_RADAR1), 0);
  EXPECT_EQ(ui::MenuCommandState(m.window.get(), ID_MENU_TRAFFIC), 1);
  EXPECT_EQ(ui::MenuCommandState(m.window.get(), ID_MENU_ADDITION), 1);
  EXPECT_EQ(ui::MenuCommandState(m.window.get(), ID_MENU_EXIT), 1);

  // The title that other programs find stays the dialog's.
  EXPECT_EQ(FindWindow(nullptr, platform::Edition2().window_title), m.dlg.m_hWnd);

  // The traffic window is made on first use and then only shown again.
  ASSERT_TRUE(ui::TriggerMenuCommand(m.window.get(), ID_MENU_TRAFFIC));
  ASSERT_TRUE(ui::PumpUntil([&] { return m.window->m_pTrafficInfoDlg != nullptr; }));
  CDialog* traffic = reinterpret_cast<CDialog*>(m.window->m_pTrafficInfoDlg.get());
  EXPECT_TRUE(ui::WidgetOf(traffic) != nullptr);
  ASSERT_TRUE(ui::TriggerMenuCommand(m.window.get(), ID_MENU_TRAFFIC));
  ui::PumpUntil([] { return false; }, 50);
  EXPECT_EQ(reinterpret_cast<CDialog*>(m.window->m_pTrafficInfoDlg.get()), traffic);
}

TEST(MainWindow, SpeedSystemAnswersTheSignalCommandsWithItsMessage) {
  MainStation m("speed");
  ui::MessageBoxRecorder boxes;
  EXPECT_EQ(ui::MenuCommandState(m.window.get(), ID_MENU_CLS), 0);
  for (int id : {ID_MENU_SIGNAL_SETTING, ID_MENU_TRACKING_TOOL, ID_MENU_TRACKING_LOAD})
    ASSERT_TRUE(ui::TriggerMenuCommand(m.window.get(), id)) << id;
  ASSERT_TRUE(ui::PumpUntil([&] { return boxes.boxes().size() == 3; }));
  for (const ui::RecordedBox& box : boxes.boxes()) EXPECT_EQ(box.text, kSignalOnlyText);
}

TEST(MainWindow, ButtonsAndKeys) {
  MainStation m("speed");
  // Escape never closes the main window.
  MSG escape{m.window->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0};
  EXPECT_TRUE(m.window->PreTranslateMessage(&escape));

  // "A" twice restores saving and its label.
  m.dlg.m_bFileSave = 1;
  m.dlg.m_controls.SetText(IDC_FILE_SAVE, "A");
  m.window->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FILE_SAVE, BN_CLICKED), 0);
  EXPECT_EQ(m.dlg.m_bFileSave, 0);
  EXPECT_EQ(m.window->GetDlgItemText(IDC_FILE_SAVE), "M");
  m.window->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FILE_SAVE, BN_CLICKED), 0);
  EXPECT_EQ(m.dlg.m_bFileSave, 1);
  EXPECT_EQ(m.window->GetDlgItemText(IDC_FILE_SAVE), "A");

  // The lane-mode button shows the label of its mode's picture.
  m.dlg.m_controls.SetBitmap(IDC_LANE_MODE, 136);
  EXPECT_EQ(m.window->GetDlgItemText(IDC_LANE_MODE), "속도위반");
}

}  // namespace
