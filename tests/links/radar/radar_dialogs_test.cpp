// The radar windows, offscreen: what they show, the settings their buttons store (only
// values inside their ranges), the notices they send and the commands that reach the
// simulated radars.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <memory>
#include <string>

#include "links/radar/byda_ctrl_dlg.h"
#include "links/radar/radar_viewer_dlg.h"
#include "links/radar/utel_radar_dlg.h"
#include "platform/ini.h"
#include "platform/window.h"
#include "pty_port.h"
#include "radar_fixture.h"
#include "radar_sims.h"
#include "support/gui_test_support.h"
#include "support/recording_window.h"
#include "ui/gui.h"

namespace {

using radartest::RadarStation;
using radartest::RecordingSink;

constexpr const char* kConfig = "D:/M3QT2/Data/ConfigInfoSetup.ini";
constexpr const char* kMemory = "D:/M3QT2/Data/LocalMemorySet.ini";
constexpr const char* kCcu = "D:/M3QT2/Data/CcuConfig.ini";

// Reads a value back from the settings file, so that a test sees what was saved and not just what
// is in memory. A missing key gives an empty text, which matches none of the expected values.
std::string Key(const char* file, const char* section, const char* key) {
  char value[64] = {};
  GetPrivateProfileStringA(section, key, "", value, sizeof(value), file);
  return value;
}

class RadarDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tvtest::GuiApp();
    ASSERT_TRUE(ui::InitGui());
    // Receives the notices that the dialogs send to the main window, and carries the window title
    // of the station's edition.
    main_window_ = std::make_unique<tvtest::RecordingWindow>(station_.set->edition().window_title);
    options_.sink = &sink_;
    // Port 0 lets the system choose a free local port, so the tests do not depend on a fixed one.
    options_.udp.local_port = 0;
    // The links' own connect sequences stay out of the way of the commands under test.
    for (int c = 0; c < 4; ++c) station_.set->m_nDetectStart[c] = 0;
  }
  // Qt carries out deleteLater from an event loop, and none is running at the end of a test.
  // Sending the deferred deletions here removes those widgets before the next test starts.
  void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  static void Type(CWnd* dlg, int id, const char* text) {
    // The cast gives null both for a missing control and for one that is not a text field, so a
    // wrong id fails here with its number. setText also works on a disabled field, which the tests
    // of radar 2 need.
    auto* edit = dynamic_cast<QLineEdit*>(ui::WidgetOf(dlg->GetDlgItem(id)));
    ASSERT_NE(edit, nullptr) << id;
    edit->setText(QString::fromUtf8(text));
  }
  static void Click(CWnd* dlg, int id) {
    // The base class covers push buttons and check boxes alike. A click on a disabled button does
    // nothing, so a test would then fail on the missing effect and not here.
    auto* button = dynamic_cast<QAbstractButton*>(ui::WidgetOf(dlg->GetDlgItem(id)));
    ASSERT_NE(button, nullptr) << id;
    button->click();
  }

  RadarStation station_{2};
  ui::MessageBoxRecorder boxes_;
  RecordingSink sink_;
  RadarDialogOptions options_;
  std::unique_ptr<tvtest::RecordingWindow> main_window_;
};

TEST_F(RadarDialogTest, BydaDetectionLengthsAreCheckedStoredAndAnnounced) {
  CLocalInfoSet& s = *station_.set;
  s.RADAR_KIND = 0;
  s.RADAR_DETECT_LENGTH_SET = 25;
  s.RADAR_DETECT_LENGTH_SET2 = 24;
  CBydaCtrlDlg dlg(&s, nullptr, station_.files.get(), nullptr, nullptr, options_);
  ASSERT_TRUE(dlg.Create());
  EXPECT_EQ(dlg.GetWindowText(), "Radar Ctrl");
  EXPECT_FALSE(dlg.IsWindowVisible());
  EXPECT_EQ(dlg.GetDlgItemText(IDC_BYDA_DETECT1), "25");
  EXPECT_EQ(dlg.GetDlgItemText(IDC_BYDA_DETECT2), "24");
  EXPECT_NE(dlg.GetDlgItem(IDC_BYDA_INSTALL_SET), nullptr);

  Type(&dlg, IDC_BYDA_DETECT1, "3");  // the record window would start behind the radar
  // One value out of range is enough to refuse the set: a message names the range and the stored
  // 25 stays.
  Click(&dlg, IDC_BYDA_DETECT_SET);
  EXPECT_EQ(s.RADAR_DETECT_LENGTH_SET, 25);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_NE(boxes_.boxes()[0].text.find("5 ~ 250"), std::string::npos);

  Type(&dlg, IDC_BYDA_DETECT1, "30");
  Type(&dlg, IDC_BYDA_DETECT2, "28");
  Click(&dlg, IDC_BYDA_DETECT_SET);
  EXPECT_EQ(s.RADAR_DETECT_LENGTH_SET, 30);
  EXPECT_EQ(Key(kConfig, "Radar_set", "RADAR_DETECT_LENGTH_SET2"), "28");
  // The last parameter says whose lengths have changed: 1 here, 2 from the dialog of radar 2.
  ASSERT_TRUE(main_window_->WaitFor(0x425, 55, 1));
  EXPECT_NE(station_.SystemLog().find("[Radar1] Detect length Set 30 - 28"), std::string::npos);

  // The image-speed percentages go to both sets and the main window hears of them.
  Type(&dlg, IDC_BYDA_DIV10, "12");
  Type(&dlg, IDC_BYDA_DIV45, "7");
  Click(&dlg, IDC_BYDA_DIV_SET);
  // The fields are not in the order of the array: DIV10 fills index 1, in the speed set and the
  // file set, and DIV45 fills index 0.
  EXPECT_EQ(s.SPEED_DIVIATION_IMAGE[1], 12);
  EXPECT_EQ(s.FILE_DIVIATION_IMAGE[1], 12);
  EXPECT_EQ(s.SPEED_DIVIATION_IMAGE[0], 7);
  ASSERT_TRUE(main_window_->WaitFor(0x40E, 802, 0));
  dlg.StopLink();
}

TEST_F(RadarDialogTest, BydaRadarTwoHasNoMountingValuesAndSetsItsOwnLengths) {
  CLocalInfoSet& s = *station_.set;
  s.RADAR_KIND = 0;
  s.RADAR_NUMBER = 2;
  CBydaCtrlDlg2 dlg(&s, nullptr, station_.files.get(), nullptr, nullptr, options_);
  ASSERT_TRUE(dlg.Create());
  EXPECT_EQ(dlg.GetWindowText(), "Radar Ctrl2");
  EXPECT_EQ(dlg.GetDlgItem(IDC_BYDA_INSTALL_SET), nullptr);
  // Radar 2 may change only the second ratio, so the field of the first is shown but disabled.
  EXPECT_FALSE(dlg.GetDlgItem(IDC_BYDA_RADAR_RATIO1)->IsWindowEnabled());
  Type(&dlg, IDC_BYDA_DETECT1, "40");
  Type(&dlg, IDC_BYDA_DETECT2, "41");
  Click(&dlg, IDC_BYDA_DETECT_SET);
  EXPECT_EQ(Key(kConfig, "Radar_Info2", "RADAR_DETECT_LENGTH_B2"), "41");
  ASSERT_TRUE(main_window_->WaitFor(0x425, 55, 2));
  Type(&dlg, IDC_BYDA_RADAR_RATIO2, "3.60");
  Click(&dlg, IDC_BYDA_RADAR_SET);
  EXPECT_FLOAT_EQ(s.m_pLocalMemorySet->RADAR_SPD_RATIO_2, 3.6f);
  EXPECT_EQ(Key(kMemory, "DigiImageInfo", "RADAR_SPD_RATIO_2"), "3.60");
  dlg.StopLink();
}

TEST_F(RadarDialogTest, ViewerListsTheSerialRadarsNoticesAndTrimsItsLists) {
  CLocalInfoSet& s = *station_.set;
  s.RADAR_LANE_1_S = -3.5f;
  s.RADAR_LANE_1_E = 0.0f;
  s.RADAR_DETECT_LENGTH_SET = 25;
  // SetUp switched detection off for all cameras. It is needed here, because the vehicle below has
  // to produce a trigger as well as a notice.
  s.m_nDetectStart[0] = 1;
  std::snprintf(s.m_pCcuConfigSet->RADAR_PORT, sizeof(s.m_pCcuConfigSet->RADAR_PORT), "COM6");
  sim::PtyPort pty;
  std::string error;
  // The port must exist under its name before Create, which already opens it; PortOpen is checked
  // right after.
  ASSERT_TRUE(pty.Open(&error) && pty.LinkAs("COM6", &error)) << error;
  CRadarViewerDlg dlg(&s, nullptr, station_.files.get(), nullptr, nullptr, &sink_);
  ASSERT_TRUE(dlg.Create());
  EXPECT_EQ(FindWindow(nullptr, "RadarViewer"), dlg.m_hWnd);
  ASSERT_NE(dlg.Link(), nullptr);
  EXPECT_TRUE(dlg.Link()->PortOpen());
  EXPECT_EQ(dlg.GetDlgItemText(IDC_RV_LANE1_START), " -3.50");

  // A vehicle of the radar: a trigger, its notice listed and counted.
  sim::SerialRadarSimulator radar(pty);
  sim::SerialRadarSimulator::Object o;
  o.id = 9;
  o.v2_field = 746;
  o.y_field = 8192 - 27;
  o.x_field = 383;
  ASSERT_TRUE(radar.SendFrame({o}));
  // The notice reaches the window as a message, so this thread has to pump its messages until the
  // count moves.
  ASSERT_TRUE(ui::PumpUntil([&] { return dlg.Count1015() == 1; }));
  EXPECT_EQ(dlg.GetDlgItemText(IDC_RV_COUNTS), "0 / 1");
  auto* lane1 = dynamic_cast<CListBox*>(dlg.GetDlgItem(IDC_RV_LANE1_LIST));
  ASSERT_EQ(lane1->GetCount(), 1);
  EXPECT_NE(lane1->GetText(0).find("Object_ID : 09"), std::string::npos);
  EXPECT_EQ(sink_.Count(), 1u);

  // With listing stopped the counts still move; 1,501 lines trim the list to its newest 501.
  Click(&dlg, IDC_RV_LIST_STOP);
  EXPECT_EQ(dlg.GetDlgItemText(IDC_RV_LIST_STOP), "List Stop");
  // The notice is built by hand, so lane 2 needs no vehicle from the radar. Its two bytes are the
  // letter and the terminating zero.
  COPYDATASTRUCT notice{kRadarNoticeLane2, 2, "x"};
  dlg.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&notice));
  EXPECT_EQ(dlg.Count1016(), 1);
  EXPECT_EQ(dynamic_cast<CListBox*>(dlg.GetDlgItem(IDC_RV_LANE2_LIST))->GetCount(), 0);
  Click(&dlg, IDC_RV_LIST_STOP);
  for (int i = 0; i < 1500; ++i) dlg.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&notice));
  // 1,500 lines are still kept. The next one makes 1,501, and the oldest 1,000 go, leaving 501.
  EXPECT_EQ(dynamic_cast<CListBox*>(dlg.GetDlgItem(IDC_RV_LANE2_LIST))->GetCount(), 1500);
  dlg.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&notice));
  EXPECT_EQ(dynamic_cast<CListBox*>(dlg.GetDlgItem(IDC_RV_LANE2_LIST))->GetCount(), 501);
  EXPECT_EQ(dlg.Lists().Count(IDC_RV_LANE2_LIST), 1000);
  // The counts run from 0 to 9998.
  Click(&dlg, IDC_RV_LIST_STOP);
  while (dlg.Count1016() != 9998) dlg.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&notice));
  // Before the loop the count stood at 1 + 1500 + 1 = 1502, so 8,496 more notices took it to 9998,
  // with listing stopped so that they added no lines. The next one gives 0, not 9999.
  dlg.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&notice));
  EXPECT_EQ(dlg.Count1016(), 0);

  // Lane bounds outside the radar's reach are refused.
  Type(&dlg, IDC_RV_LANE2_END, "600");
  Click(&dlg, IDC_RV_LANE_SET);
  EXPECT_EQ(boxes_.boxes().size(), 1u);
  Type(&dlg, IDC_RV_LANE2_END, "3.25");
  Click(&dlg, IDC_RV_LANE_SET);
  EXPECT_FLOAT_EQ(s.RADAR_LANE_2_E, 3.25f);
  dlg.StopLink();
}

TEST_F(RadarDialogTest, NewConfigurationSetModeStoresButSendsNoAnglesAndShiftsBySide) {
  CLocalInfoSet& s = *station_.set;
  sim::UdpRadarSimulator radar(2);
  std::string error;
  ASSERT_TRUE(radar.Start("127.0.0.1", 0, &error)) << error;
  std::snprintf(s.m_pCcuConfigSet->RADAR_IP[0], 32, "127.0.0.1");
  options_.udp.radar_port = radar.port();
  // With this mode the typed pitch of 4.5 must go nowhere: bytes 10 to 16 of the page stay zero
  // and the setting keeps 1.0, a value chosen to differ from the typed one.
  s.m_RadarUtNew.UT_MODE = 1;
  s.m_RadarUtNew.UT_PITCH = 1.0f;
  CUtelRadarNewDlg dlg(&s, nullptr, station_.files.get(), nullptr, nullptr, options_);
  ASSERT_TRUE(dlg.Create());
  Type(&dlg, IDC_UTN_WIDTH2, "3.5");
  Type(&dlg, IDC_UT_PITCH, "4.5");
  Type(&dlg, IDC_UTN_DETECT_MAX, "50");
  Click(&dlg, IDC_UTN_CONFIG_SET);
  // The command travels over UDP, so the test waits for its arrival before it takes the last
  // command received as the page.
  ASSERT_TRUE(radar.WaitForCommand(0xA2, 1, 5000));
  const auto page = radar.Commands().back().data;
  ASSERT_EQ(page.size(), 20u);
  EXPECT_EQ(page[0], 3);
  // The width is sent in tenths, 3.5 as 35, while the detection maximum in byte 17 is sent as the
  // whole number typed, 50.
  EXPECT_EQ(page[6], 35);
  for (int i = 10; i <= 16; ++i) EXPECT_EQ(page[static_cast<size_t>(i)], 0) << i;
  EXPECT_EQ(page[17], 50);
  EXPECT_FLOAT_EQ(s.m_RadarUtNew.UT_PITCH, 1.0f);  // kept in "Set Mode"
  EXPECT_EQ(Key(kConfig, "Radar_UT_NEW", "UT_DETECTION_MAX"), "50");
  EXPECT_TRUE(dlg.Lists().Count(IDC_UT_MESSAGES) >= 1);

  // A CFAR threshold that does not fit its byte is refused; nothing is sent.
  Type(&dlg, IDC_UTN_CFAR, "30");
  Click(&dlg, IDC_UTN_CONFIG_SET);
  EXPECT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(radar.CountCommand(0xA2), 1u);

  auto* side = dynamic_cast<CComboBox*>(dlg.GetDlgItem(IDC_UTN_SHIFT_SIDE));
  // The index chosen in the list is the whole payload: entry 2 goes out as the single byte 2, even
  // though the button pressed is the one for the right.
  side->SetCurSel(2);  // "Left only"
  Click(&dlg, IDC_UTN_RIGHT);
  ASSERT_TRUE(radar.WaitForCommand(0xAC, 1, 5000));
  EXPECT_EQ(radar.Commands().back().data, (std::vector<uint8_t>{2}));

  // The detection distances: an empty text is refused rather than stored as 0.
  Type(&dlg, IDC_UT_DETECT, "");
  Click(&dlg, IDC_UT_DETECT_SET);
  // The recorder adds up over the whole test: the first box came from the CFAR threshold, the
  // second from the empty distance.
  EXPECT_EQ(boxes_.boxes().size(), 2u);
  Type(&dlg, IDC_UT_DETECT, "26");
  Type(&dlg, IDC_UTN_DETECT2, "27");
  Click(&dlg, IDC_UT_DETECT_SET);
  EXPECT_EQ(s.m_RadarUtNew.UT_DETECT_LENGTH, 26);
  EXPECT_EQ(Key(kConfig, "Radar_UT_NEW", "UT_DETECT_LENGTH2"), "27");
  ASSERT_TRUE(main_window_->WaitFor(0x425, 55, 1));
  dlg.StopLink();
  radar.Stop();
}

TEST_F(RadarDialogTest, FirstProtocolTriggerModeIpSetAndRatios) {
  CLocalInfoSet& s = *station_.set;
  sim::UdpRadarSimulator radar(1);
  std::string error;
  ASSERT_TRUE(radar.Start("127.0.0.1", 0, &error)) << error;
  std::snprintf(s.m_pCcuConfigSet->RADAR_IP[0], 32, "127.0.0.1");
  options_.udp.radar_port = radar.port();
  s.RADAR_NUMBER = 1;
  CUtelRadarDlg dlg(&s, nullptr, station_.files.get(), nullptr, nullptr, options_);
  ASSERT_TRUE(dlg.Create());
  EXPECT_EQ(dlg.GetWindowText(), "Radar Control 1");
  EXPECT_EQ(dlg.GetDlgItemText(IDC_UT_IP1), "127");

  Type(&dlg, IDC_UT_LINE1, "30");
  Type(&dlg, IDC_UT_LINE2, "40");
  Type(&dlg, IDC_UT_VELOCITY, "10");
  Type(&dlg, IDC_UT_REPORT, "3");
  Click(&dlg, IDC_UT_TRIGGER_MODE);
  ASSERT_TRUE(radar.WaitForCommand(0xA2, 1, 5000));
  // The whole frame is compared, not just its data. The typed 30, 40, 10 and 3 appear in it as
  // 0x1E, 0x28, 0x0A and 0x03.
  EXPECT_EQ(radar.Commands().back().raw,
            (std::vector<uint8_t>{0x7B, 0x01, 0xA2, 0x10, 0x02, 0x00, 0x1E, 0x00, 0x28, 0x00, 0x0A, 0x03, 0xFF, 0xFF,
                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x7D}));
  // The line is listed before the frame leaves (the radar's answer may come above it).
  auto* messages = dynamic_cast<CListBox*>(dlg.GetDlgItem(IDC_UT_MESSAGES));
  // Searched for in the whole list, since its position is not fixed. The match is exact, so the
  // space at the end of the text belongs to it.
  EXPECT_NE(messages->FindStringExact(-1, "XQ1 Send 30 40 10 3 "), LB_ERR);
  EXPECT_EQ(Key(kConfig, "Radar_UT", "RADAR_DETECT_LENGTH_UT2"), "40");

  // IP Set: an octet out of range is refused; a good address is stored whole and sent.
  Type(&dlg, IDC_UT_IP1, "300");
  // One octet above 255 refuses the whole address, and no command is sent.
  Click(&dlg, IDC_UT_IP_SET);
  EXPECT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(radar.CountCommand(0xA8), 0u);
  for (auto [id, text] : {std::pair{IDC_UT_IP1, "10"}, {IDC_UT_IP2, "0"}, {IDC_UT_IP3, "0"}, {IDC_UT_IP4, "5"}}) {
    Type(&dlg, id, text);
  }
  Click(&dlg, IDC_UT_IP_SET);
  ASSERT_TRUE(radar.WaitForCommand(0xA8, 1, 5000));
  EXPECT_EQ(radar.Commands().back().data, (std::vector<uint8_t>{0x0A, 0x00, 0x00, 0x05}));
  EXPECT_STREQ(s.m_pCcuConfigSet->RADAR_IP[0], "10.0.0.5");
  EXPECT_EQ(Key(kCcu, "SOCKET_CONFIG", "RADAR1_IP"), "10.0.0.5");
  EXPECT_EQ(dlg.Link().RadarAddress(), 0x0A000005u);

  // One radar: "R - 설정" stores both ratios.
  Type(&dlg, IDC_UT_RADAR_RATIO1, "1.10");
  Type(&dlg, IDC_UT_RADAR_RATIO2, "1.20");
  Click(&dlg, IDC_UT_RADAR_SET);
  EXPECT_FLOAT_EQ(s.m_pLocalMemorySet->RADAR_SPD_RATIO_2, 1.2f);
  // 20 is outside the range for a ratio, so the 1.1 stored just before must survive.
  Type(&dlg, IDC_UT_RADAR_RATIO1, "20");
  Click(&dlg, IDC_UT_RADAR_SET);
  EXPECT_FLOAT_EQ(s.m_pLocalMemorySet->RADAR_SPD_RATIO_1, 1.1f);
  dlg.StopLink();
  radar.Stop();
}

TEST_F(RadarDialogTest, RadarTwoOfTheFirstProtocolSetsOnlyItsLane) {
  CLocalInfoSet& s = *station_.set;
  s.RADAR_NUMBER = 2;
  s.m_pLocalMemorySet->RADAR_SPD_RATIO_1 = 1.0f;
  CUtelRadar2Dlg dlg(&s, nullptr, station_.files.get(), nullptr, nullptr, options_);
  ASSERT_TRUE(dlg.Create());
  EXPECT_EQ(dlg.GetWindowText(), "Radar Control 2");
  EXPECT_EQ(dlg.GetDlgItem(IDC_UT_IP_SET), nullptr);
  EXPECT_NE(dlg.GetDlgItem(IDC_UT_SPD_SET2), nullptr);
  EXPECT_FALSE(dlg.GetDlgItem(IDC_UT_RADAR_RATIO1)->IsWindowEnabled());
  // Typed into the disabled field on purpose: the button's handler has to leave out the first
  // ratio by itself, so 1.0 stays while the second becomes 1.5.
  Type(&dlg, IDC_UT_RADAR_RATIO1, "2.00");
  Type(&dlg, IDC_UT_RADAR_RATIO2, "1.50");
  Click(&dlg, IDC_UT_RADAR_SET);
  EXPECT_FLOAT_EQ(s.m_pLocalMemorySet->RADAR_SPD_RATIO_1, 1.0f);
  EXPECT_FLOAT_EQ(s.m_pLocalMemorySet->RADAR_SPD_RATIO_2, 1.5f);
  Type(&dlg, IDC_UT_DETECT, "33");
  Click(&dlg, IDC_UT_DETECT_SET);
  EXPECT_EQ(Key(kConfig, "Radar_UT_2", "RADAR_DETECT_LENGTH_UT"), "33");
  // "Radar Info Save" flips the shared switch, saves it and shows it.
  for (const int expected : {1, 0}) {
    // The switch starts at 0, so the first click gives 1 and the second 0. Setting, check mark and
    // file must agree after each click.
    Click(&dlg, IDC_UT_INFO_SAVE);
    EXPECT_EQ(s.m_pLocalMemorySet->RADAR_INFO_SAVE, expected);
    EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_UT_INFO_SAVE), static_cast<UINT>(expected));
    EXPECT_EQ(Key(kMemory, "DigiImageInfo", "RADAR_INFO_SAVE"), std::to_string(expected));
  }
  dlg.StopLink();
}

}  // namespace

// ---------------------------------------------------------------------------------------

#include "links/radar/radar_windows.h"

namespace {

TEST_F(RadarDialogTest, TheStationMakesTheWindowsOfItsRadarKindOnly) {
  CLocalInfoSet& s = *station_.set;
  // No radar stands behind this port name; the viewer window is expected all the same.
  std::snprintf(s.m_pCcuConfigSet->RADAR_PORT, sizeof(s.m_pCcuConfigSet->RADAR_PORT), "/none");
  struct Case {
    int detector, kind, number, protocol;
    // Detector kind 1 makes no window, even with two radars set. With detector kind 2, radar kind
    // 0 gives the Byda windows and kind 1 the viewer. Kinds 2 and 3 give the UDP windows, the
    // second only for two radars, and protocol 2 puts the single new-configuration window in their
    // place.
    const char* made;  // b: Byda 1, B: Byda 2, v: viewer, u: UDP 1, U: UDP 2, n: new configuration
  } cases[] = {{1, 0, 2, 1, ""},  {2, 0, 1, 1, "b"}, {2, 0, 2, 1, "bB"}, {2, 1, 2, 1, "v"},
               {2, 2, 1, 1, "u"}, {2, 3, 2, 1, "uU"}, {2, 2, 2, 2, "n"}};
  for (const Case& c : cases) {
    s.DETECTOR_KIND = c.detector;
    s.RADAR_KIND = c.kind;
    s.RADAR_NUMBER = c.number;
    s.XQ_RADAR_PROTOCAL = c.protocol;
    // Made anew for each case, so that a window of one case cannot be counted in the next.
    CRadarWindows windows;
    windows.Create(&s, nullptr, station_.files.get(), nullptr, nullptr, options_);
    std::string made;
    if (windows.Byda1()) made += "b";
    if (windows.Byda2()) made += "B";
    if (windows.Viewer()) made += "v";
    if (windows.Utel1()) made += "u";
    if (windows.Utel2()) made += "U";
    if (windows.UtelNew()) made += "n";
    EXPECT_EQ(made, c.made) << c.detector << c.kind << c.number << c.protocol;
    if (windows.Byda1()) {
      EXPECT_FALSE(windows.Byda1()->IsWindowVisible());
    }
    windows.Stop();
  }
}

TEST_F(RadarDialogTest, TheMenuShowsTheWindowsAndExitStopsTheRadars) {
  CLocalInfoSet& s = *station_.set;
  sim::UdpRadarSimulator radar(1);
  std::string error;
  ASSERT_TRUE(radar.Start("127.0.0.1", 0, &error)) << error;
  std::snprintf(s.m_pCcuConfigSet->RADAR_IP[0], 32, "127.0.0.1");
  options_.udp.radar_port = radar.port();
  s.DETECTOR_KIND = 2;
  s.RADAR_KIND = 2;
  s.RADAR_NUMBER = 1;
  s.XQ_RADAR_PROTOCAL = 1;
  CRadarWindows windows;
  windows.Create(&s, nullptr, station_.files.get(), nullptr, nullptr, options_);
  ASSERT_NE(windows.Utel1(), nullptr);
  EXPECT_FALSE(windows.Utel1()->IsWindowVisible());
  windows.ShowRadar1();
  EXPECT_TRUE(windows.Utel1()->IsWindowVisible());
  windows.ShowRadar2();  // one radar: nothing
  EXPECT_EQ(windows.Utel2(), nullptr);
  windows.Stop();
  // Stop tells the radar with command 0xA5. A second Stop must be harmless and send nothing more,
  // so the count stays at 1.
  ASSERT_TRUE(radar.WaitForCommand(0xA5, 1, 5000));
  windows.Stop();
  EXPECT_EQ(radar.CountCommand(0xA5), 1u);
  radar.Stop();
}

}  // namespace
