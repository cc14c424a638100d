// The DTU windows offscreen over a DTU object without ports (SINULATION_MODE 1): what
// their buttons put on the links' queues, in the shared records and in the settings files.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QAbstractButton>
#include <algorithm>
#include <cstring>
#include <thread>

#include "dtu_fixture.h"
#include "links/dtu/dtu_ctrl_dlg.h"
#include "links/dtu/dtu_inout_dlg.h"
#include "links/dtu/dtu_lane_set_dlg.h"
#include "platform/ini.h"
#include "sim_frame.h"
#include "support/gui_test_support.h"
#include "support/login_script.h"
#include "ui/gui.h"

namespace {

using dtutest::Bytes;

// The dialogs under test write to the shared settings and to control_, and the tests read the
// result back from its queues and records. The settings are changed before a dialog is built,
// because the dialog gets a pointer to them at construction.
class DtuDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tvtest::GuiApp();
    ASSERT_TRUE(ui::InitGui());
    // This must be set before the control is constructed on the next line, so that no serial port
    // is opened for it.
    station_.set->SINULATION_MODE = 1;
    control_ = std::make_unique<CDtuControl>(station_.set.get(), nullptr, nullptr, nullptr, station_.files.get(),
                                             nullptr, nullptr);
  }
  // Qt deletes objects handed to deleteLater only when this event is delivered. Sending it here
  // clears them while the station and the control still exist, since the fixture's members are
  // destroyed after TearDown.
  void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  // Copies the waiting frames of a link, each cut to its nLength, so that they compare equal to
  // plain encoded frames. The index counts from zero: link 1 is 0 and link 3 is 2.
  std::vector<Bytes> Queued(int link) {
    std::vector<Bytes> out;
    for (const DtuTxEntry& e : control_->TxQueueFrames(link)) out.emplace_back(e.byFrame, e.byFrame + e.nLength);
    return out;
  }
  // The click runs the dialog's handler before it returns, so results can be checked on the next
  // line. The assertion leaves only this helper, so after a wrong id the test goes on with its
  // later steps.
  static void Click(CDialog& dlg, int id) {
    auto* b = dynamic_cast<QAbstractButton*>(ui::WidgetOf(dlg.GetDlgItem(id)));
    ASSERT_NE(b, nullptr) << id;
    b->click();
  }
  // Fills a line edit, or else the edit part of a combo box. On a combo box that is not editable,
  // Qt ignores setEditText, so a list choice has to go through Pick.
  static void Type(CDialog& dlg, int id, const char* text) {
    auto* e = dynamic_cast<QLineEdit*>(ui::WidgetOf(dlg.GetDlgItem(id)));
    if (e != nullptr) {
      e->setText(QString::fromUtf8(text));
      return;
    }
    auto* c = dynamic_cast<QComboBox*>(ui::WidgetOf(dlg.GetDlgItem(id)));
    ASSERT_NE(c, nullptr) << id;
    c->setEditText(QString::fromUtf8(text));
  }
  static void Pick(CDialog& dlg, int id, int index) {
    auto* qc = dynamic_cast<QComboBox*>(ui::WidgetOf(dlg.GetDlgItem(id)));
    ASSERT_NE(qc, nullptr) << id;
    qc->setCurrentIndex(index);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex. Handlers
    // tied to that signal would not run without this line.
    emit qc->activated(index);
  }
  std::string DataFolder() { return station_.root.Path("d/M3QT2/Data"); }
  // Normal operation with login on, the state in which Send and Save ask for confirmation and then
  // a login. The id and the note turn up again in the log lines that the tests look for.
  void NeedLogin() {
    station_.set->OPERATION_MODE = 0;
    station_.set->LOGIN_USE = 1;
    std::strcpy(station_.set->szLoginId, "kim");
    std::strcpy(station_.set->szLoginNote, "점검");
  }

  // Declared before control_ and therefore destroyed after it: the control holds plain pointers to
  // the settings and the file manager owned here.
  dtutest::DtuStation station_;
  std::unique_ptr<CDtuControl> control_;
  ui::MessageBoxRecorder boxes_;
  tvtest::ScriptedLogin login_;
};

TEST(DtuControlCodes, ModeCodeAndLampType) {
  // Pairs of mode key and expected code. The keys 2 and 3 share code 2. The second argument is
  // what comes back for a key without a code; 9 is no code in this table, so a key that fell
  // through would show.
  const int cases[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 5}, {5, 3}, {8, 4}, {16, 6}};
  for (const auto& c : cases) EXPECT_EQ(DtuEnforceModeCode(c[0], 9), c[1]) << c[0];
  EXPECT_EQ(DtuEnforceModeCode(6, 9), 9);  // bus and signal: the key keeps its value
  EXPECT_EQ(DtuEnforceModeCode(17, 4), 4);
  // The third flag counts 1 and the fourth 2, so both together give 3. With the second flag off
  // the result is 0 even when both are set.
  EXPECT_EQ(DtuSignLampType(true, true, true, false), 1);
  EXPECT_EQ(DtuSignLampType(true, true, false, true), 2);
  EXPECT_EQ(DtuSignLampType(true, true, true, true), 3);
  EXPECT_EQ(DtuSignLampType(true, false, true, true), 0);
}

TEST_F(DtuDialogTest, SendWritesTheRecordOfTheChosenDtuAndQueuesItOnItsLink) {
  station_.set->OPERATION_MODE = 1;
  station_.set->THIS_PROGRAM_KIND = 2;
  CDTUCtrlDlg dlg(station_.set.get(), control_.get(), &login_);
  ASSERT_TRUE(dlg.Create());
  const size_t before0 = Queued(0).size();
  Type(dlg, IDC_DTU_CAR_LIMIT, "80");
  Type(dlg, IDC_DTU_CAR_LOAD, "60");
  Type(dlg, IDC_DTU_SIGNAL_TIME, "500");
  Type(dlg, IDC_DTU_LOOP_DISTANCE, "55");
  Pick(dlg, kDtuModeIds[1][4], 1);  // intersection alone for lane 2
  // The fifth box alone stands for 1 << 4 = 16, the value checked below. One of these four left on
  // would change that sum.
  for (int m = 0; m < 4; ++m) Pick(dlg, kDtuModeIds[1][m], 0);
  Click(dlg, IDC_DTU_SEND);
  // Test operation asks for no confirmation, so a box here means that a field was refused and the
  // checks below would read an unsent record.
  ASSERT_TRUE(boxes_.boxes().empty()) << boxes_.boxes()[0].text;
  const DtuSetData& r0 = control_->DtuRecord(0);
  EXPECT_EQ(r0.byCarSpeedLimit, 80);
  EXPECT_EQ(r0.byCarLoadSpeed, 60);
  // The record holds the time in one byte as a tenth of the typed number: 500 / 10 = 50. Save, in
  // contrast, stores the typed number undivided.
  EXPECT_EQ(r0.bySignalTime, 50);
  EXPECT_EQ(r0.byEnforceMode[1], 16);
  EXPECT_EQ(r0.byLampForm, 8);  // a speed system always sends lamp form 8
  ASSERT_EQ(Queued(0).size(), before0 + 1);
  EXPECT_EQ(login_.runs, 0);              // test operation: no login
  EXPECT_NE(station_.SystemLog().find("설정정보 전송 완료"), std::string::npos);

  // DTU_2: record 1 and link 3 (index 2); a single command goes there too.
  Pick(dlg, IDC_DTU_SELECT, 1);
  const size_t before2 = Queued(2).size();
  Type(dlg, IDC_DTU_CAR_LIMIT, "90");
  Click(dlg, IDC_DTU_SEND);
  EXPECT_EQ(control_->DtuRecord(1).byCarSpeedLimit, 90);
  EXPECT_EQ(control_->DtuRecord(0).byCarSpeedLimit, 80);
  EXPECT_EQ(Queued(2).size(), before2 + 1);
  Pick(dlg, IDC_DTU_TRIGGER_LANE, 2);
  Click(dlg, IDC_DTU_ONE_TRIGGER);
  // The list index counts from zero and the lane in the frame from one, so index 2 is sent as 3.
  EXPECT_EQ(Queued(2).back(), sim::EncodeFrame(0x22, {3}));
  EXPECT_EQ(Queued(0).size(), before0 + 1);
}


TEST_F(DtuDialogTest, RefusedNumbersAndRefusedLoginsChangeNothing) {
  NeedLogin();
  CDTUCtrlDlg dlg(station_.set.get(), control_.get(), &login_);
  ASSERT_TRUE(dlg.Create());
  // A distance that Send and Save accept, so that the boxes counted below come only from the speed
  // and the lamp level.
  Type(dlg, IDC_DTU_LOOP_DISTANCE, "55");
  const DtuSetData before = control_->DtuRecord(0);
  const auto files = tvtest::SnapshotFiles(DataFolder());

  // A speed of 300 is refused, never sent as 44.
  Type(dlg, IDC_DTU_CAR_LIMIT, "300");
  Click(dlg, IDC_DTU_SEND);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(login_.runs, 0);
  Type(dlg, IDC_DTU_CAR_LIMIT, "80");
  // The first value that no longer fits in a byte; cut to eight bits it would become 0.
  Type(dlg, kDtuLampLevelIds[2], "256");
  Click(dlg, IDC_DTU_SAVE);
  EXPECT_EQ(boxes_.boxes().size(), 2u);
  Type(dlg, kDtuLampLevelIds[2], "12");

  // Cancel in the box, then a refused login: Send and Save leave everything as it was.
  {
    // Inside this block the inner recorder gets the boxes and answers Cancel, one for Send and one
    // for Save. The login count checked after the block is still 0, because the confirmation comes
    // before the login.
    ui::MessageBoxRecorder cancel([](const ui::RecordedBox&) { return IDCANCEL; });
    Click(dlg, IDC_DTU_SEND);
    Click(dlg, IDC_DTU_SAVE);
    ASSERT_EQ(cancel.boxes().size(), 2u);
    EXPECT_EQ(cancel.boxes()[0].text, "설정정보 전송 확인하세요");
  }
  EXPECT_EQ(login_.runs, 0);
  login_.Set(false);
  // The switch to test operation is only chosen in the window here. The stored setting is still 0,
  // so both clicks below ask for a login, and a refusal must leave it at 0.
  Pick(dlg, IDC_DTU_OPERATION, 1);
  Click(dlg, IDC_DTU_SEND);
  Click(dlg, IDC_DTU_SAVE);
  EXPECT_EQ(login_.runs, 2);
  EXPECT_EQ(std::memcmp(&before, &control_->DtuRecord(0), sizeof(DtuSetData)), 0);
  EXPECT_TRUE(Queued(0).empty());
  EXPECT_EQ(tvtest::SnapshotFiles(DataFolder()), files);
  EXPECT_EQ(station_.set->OPERATION_MODE, 0);
  const std::string log = station_.SystemLog();
  EXPECT_NE(log.find("설정정보 전송 설정 취소"), std::string::npos);
  EXPECT_NE(log.find("[kim] 로그인 실패. 설정정보 저장 실패[점검]"), std::string::npos);

  // A login that succeeds saves: the signal delay from its own field, the switch to test
  // operation logged.
  login_.Set(true);
  Type(dlg, IDC_DTU_SIGNAL_TIME, "700");
  Click(dlg, IDC_DTU_SAVE);
  EXPECT_EQ(station_.set->m_pLocalMemorySet->SIGNAL_DELAY_TIME, 700);
  EXPECT_EQ(station_.set->CAR_SPEED_LIMIT, 80);
  EXPECT_EQ(station_.set->OPERATION_MODE, 1);
  EXPECT_NE(station_.SystemLog().find("[kim] OPERATION_MODE 0 -> 1"), std::string::npos);
  EXPECT_NE(station_.SystemLog().find("[kim] 설정정보 저장 완료"), std::string::npos);
  EXPECT_NE(tvtest::SnapshotFiles(DataFolder()), files);
}

TEST_F(DtuDialogTest, CopiedTextsAreReadWithinTheirSizeAndTheListIsBounded) {
  CDTUCtrlDlg dlg(station_.set.get(), control_.get(), &login_);
  ASSERT_TRUE(dlg.Create());
  std::string big(400, 'x');  // no terminating zero inside cbData
  COPYDATASTRUCT cd{CDTUCtrlDlg::kLogCopyId, 3, big.data()};
  dlg.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cd));
  auto* list = dynamic_cast<CListBox*>(dlg.GetDlgItem(IDC_DTU_LOG));
  ASSERT_EQ(list->GetCount(), 1);
  // A row is eight leading characters, then " : ", then the text, which makes 11 characters before
  // the text. Only the three bytes that cbData names may be read.
  EXPECT_EQ(list->GetText(0).substr(8), " : xxx");
  cd.cbData = 400;
  dlg.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cd));
  // The 400 bytes are cut to 255, which with the 11 in front gives a row of 266.
  EXPECT_EQ(list->GetText(1).size(), 11u + 255u);
  // With the two rows above this makes 1502 messages, so the list has to drop rows at least once
  // to stay within 1500.
  for (int i = 0; i < 1500; ++i) dlg.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cd));
  EXPECT_LE(list->GetCount(), 1500);
  EXPECT_GE(list->GetCount(), 500);
}

}  // namespace

namespace {

// Holds the program's clock at one moment for the life of the object, which fixes the dated CSV
// path. Declare it before the dialog, so that the dialog is destroyed first and the clock is still
// held until then.
struct HeldDay {
  HeldDay() : clock(platform::MakeSystemTime(2024, 1, 5, 8, 30, 0)) { platform::SetCurrentClock(&clock); }
  ~HeldDay() { platform::SetCurrentClock(nullptr); }
  platform::FakeClock clock;
};

TEST_F(DtuDialogTest, InOutListsKeepTheNewestRowsAndWriteTheDayCsv) {
  HeldDay day;
  station_.set->OPERATION_MODE = 1;  // the log switch starts on
  CDtuInOutDlg dlg(station_.set.get());
  ASSERT_TRUE(dlg.Create());
  EXPECT_EQ(dlg.LogSwitch(), 1);
  DtuInfoLoop v{};
  v.cSpeed = 77;
  v.cTruckFlag = 0;
  v.cHour = 8;
  for (int i = 1; i <= 501; ++i) {
    // The remainder keeps the index within a byte. The last row has 501 % 200 = 101, the number
    // found in its CSV line.
    v.cTriggerIndex = static_cast<BYTE>(i % 200);
    dlg.InsertVehicleListOne(0, &v, i == 501 ? "12가3456" : "x");
  }
  auto* one = dynamic_cast<CListCtrl*>(dlg.GetDlgItem(IDC_INOUT_LIST_ONE));
  // The 501st row cuts the list to 300. Rows reach the list through the event loop, so it has to
  // be pumped before the count is right.
  ASSERT_TRUE(ui::PumpUntil([&] { return one->GetItemCount() == 300; }));
  EXPECT_EQ(one->GetItemText(0, 1), "12가3456");
  EXPECT_EQ(one->GetItemText(0, 0), "Cam1");
  EXPECT_EQ(one->GetItemText(0, 10), "승용");
  const std::string csv = tvtest::ReadFileBytes(platform::MapPath("d:/System_Log/2024/20240105_dtu1.csv"));
  // The file keeps one line for each of the 501 inserts, although the list was cut.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 501);
  // The date comes from the held clock, but the time from the record: cHour 8 gives 08:00:00, not
  // the clock's 08:30. The speed 77 is padded to 077.
  EXPECT_NE(csv.find("2024/01/05, 08:00:00,01,12가3456,00,101,00,077,"), std::string::npos);

  // Camera two's "Night Mode" rows go to the lower list and the _dtu2 file; with the log
  // switch off nothing is written.
  DtuInfo p{};
  dlg.InsertDtuDataListTwo(1, &p, "Night Mode");
  auto* two = dynamic_cast<CListCtrl*>(dlg.GetDlgItem(IDC_INOUT_LIST_TWO));
  ASSERT_TRUE(ui::PumpUntil([&] { return two->GetItemCount() == 1; }));
  EXPECT_EQ(two->GetItemText(0, 0), "Cam2");
  EXPECT_NE(tvtest::ReadFileBytes(platform::MapPath("d:/System_Log/2024/20240105_dtu2.csv")).find("Night Mode"),
            std::string::npos);
  // The button toggles the switch, which started at 1. The Setting button further down then stores
  // the 0.
  Click(dlg, IDC_INOUT_LOG_SAVE);
  EXPECT_EQ(dlg.LogSwitch(), 0);
  dlg.InsertVehicleListOne(0, &v, "later");
  EXPECT_TRUE(tvtest::ReadFileBytes(platform::MapPath("d:/System_Log/2024/20240105_dtu1.csv")) == csv);
  Click(dlg, IDC_INOUT_SETTING);
  EXPECT_EQ(station_.set->m_pLocalMemorySet->DTU_LOG_SAVE, 0);
}

TEST_F(DtuDialogTest, InOutRowsFromTwoThreadsStayWhole) {
  station_.set->OPERATION_MODE = 0;
  CDtuInOutDlg dlg(station_.set.get());
  ASSERT_TRUE(dlg.Create());
  DtuInfo p{};
  auto add = [&] {
    for (int i = 0; i < 400; ++i) dlg.InsertDtuDataListOne(0, &p, "a");
  };
  std::thread a(add), b(add);
  // The GUI thread is blocked in these joins and handles no events. An insert that waited for it
  // would hang the test, so rows have to be queued and are shown only by the pumping below.
  a.join();
  b.join();
  auto* one = dynamic_cast<CListCtrl*>(dlg.GetDlgItem(IDC_INOUT_LIST_ONE));
  // 800 rows: trimmed to 300 at the 501st and again at the 702nd, then 98 more.
  ASSERT_TRUE(ui::PumpUntil([&] { return one->GetItemCount() == 398; }));
  for (int r = 0; r < one->GetItemCount(); ++r) ASSERT_EQ(one->GetItemText(r, 1), "a") << r;
}

}  // namespace

namespace {

TEST(DtuLaneMap, CamerasOneAndTwoTakeTheirLanes) {
  // For each of the four lanes: its camera, whether its loop is connected, whether it is enforced,
  // and its road number. A camera's lanes fill its slots in order and unused slots stay 0. The
  // target is the enforced lane, here 2 for camera one and 4 for camera two.
  LaneMapInput in{{1, 1, 2, 2}, {true, true, true, true}, {false, true, false, true}, {1, 2, 3, 4}};
  LaneMapResult r = BuildLaneMap(in);
  EXPECT_EQ(r.loop[0][0], 1);
  EXPECT_EQ(r.road[0][0], 1);
  EXPECT_EQ(r.loop[0][1], 2);
  EXPECT_EQ(r.road[0][1], 2);
  EXPECT_EQ(r.loop[0][2], 0);
  EXPECT_EQ(r.target[0], 2);
  EXPECT_EQ(r.loop[1][0], 3);
  EXPECT_EQ(r.road[1][0], 3);
  EXPECT_EQ(r.loop[1][1], 4);
  EXPECT_EQ(r.road[1][1], 4);
  EXPECT_EQ(r.loop[1][2], 0);
  EXPECT_EQ(r.target[1], 4);

  // A lane whose loop is not connected keeps an empty slot; no camera-one lane leaves
  // camera two empty.
  in.connect[1] = false;
  r = BuildLaneMap(in);
  EXPECT_EQ(r.loop[0][1], 0);
  EXPECT_EQ(r.road[0][1], 0);
  in = LaneMapInput{{2, 2, 2, 2}, {true, true, true, true}, {true, true, true, true}, {1, 2, 3, 4}};
  r = BuildLaneMap(in);
  EXPECT_EQ(r.loop[1][0], 0);
  EXPECT_EQ(r.target[1], 0);

  const int cameras[4] = {2, 1, 1, 0};
  const int roads[2][3] = {{5, 6, 4}, {1, 2, 3}};
  // Left unset on purpose of the check below: RoadLaneDisplay has to write all four entries,
  // including those without a lane to show.
  int shown[4];
  RoadLaneDisplay(cameras, roads, shown);
  for (int v : shown) EXPECT_EQ(v, -1);
}

TEST_F(DtuDialogTest, LaneWindowStoresTheMapAndSendsToLinkOne) {
  station_.set->ENF_CAMERA_CNT = 2;
  CDtuLaneSetDlg dlg(control_.get(), station_.set.get());
  ASSERT_TRUE(dlg.Create());
  const int cams[4] = {1, 1, 2, 2};
  for (int n = 0; n < 4; ++n) {
    Pick(dlg, kDtuLaneIds[n].camera, cams[n]);
    Pick(dlg, kDtuLaneIds[n].road, n + 1);
    dlg.CheckDlgButton(kDtuLaneIds[n].connect, 1);
    dlg.CheckDlgButton(kDtuLaneIds[n].enforce, n == 1 || n == 3);
  }
  Click(dlg, IDC_LANE_MAP_SET);
  char value[32] = {};
  // Camera two's second slot is lane 4 with road 4, and the two numbers are joined by an
  // underscore.
  GetPrivateProfileStringA("CAM_CHASUN_2", "LOOP_CHASUN_2", "", value, sizeof(value), "D:/M3QT2/Data/ConfigInfoSetup.ini");
  EXPECT_STREQ(value, "4_4");
  EXPECT_EQ(station_.set->TARGET_LANE[0], 2);
  EXPECT_EQ(station_.set->TARGET_LANE[1], 4);

  // Commands go to link 1 whatever DTU is chosen; "속도" and "신호" send mode byte 5.
  Pick(dlg, IDC_LANE_DTU, 1);
  dlg.CheckDlgButton(kDtuLaneIds[0].mode[0], 1);
  dlg.CheckDlgButton(kDtuLaneIds[0].mode[2], 1);
  // The boxes 0 and 2 give 1 + 4 = 5; a mark left on either of these two would add its own bit.
  for (int m : {1, 3}) dlg.CheckDlgButton(kDtuLaneIds[0].mode[m], 0);
  Click(dlg, IDC_LANE_MODE_SET);
  ASSERT_FALSE(Queued(0).empty());
  // Two start bytes, the opcode and the length come first, so index 4 is the first data byte.
  EXPECT_EQ(Queued(0).back()[4], 5);
  EXPECT_TRUE(Queued(2).empty());
  // Unlike the lane commands, the status request follows the chosen DTU and goes to link 3.
  dlg.RequestDtuStatus();
  EXPECT_EQ(Queued(2).size(), 1u);

  // The DTU's record: byte 7 0x05, byte 8 0x0F, loop state 0.
  DtuSetData& r1 = control_->DtuRecord(1);
  r1.byEnforceLaneMask = 0x05;
  r1.byLoopConnectMask = 0x0F;
  r1.byLoopState = 0;
  // The record is filled before the message, which makes the window read it again. Mask 0x05 has
  // bits 0 and 2 set, so lanes 1 and 3 become enforced in place of lanes 2 and 4 ticked above,
  // while 0x0F connects all four.
  dlg.SendMessage(WM_DTU_RECORD_425, 1, 2);
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(dlg.IsDlgButtonChecked(kDtuLaneIds[n].enforce), n == 0 || n == 2 ? 1u : 0u) << n;
    EXPECT_EQ(dlg.IsDlgButtonChecked(kDtuLaneIds[n].connect), 1u);
    EXPECT_EQ(dlg.IsDlgButtonChecked(kDtuLaneIds[n].loop_state[0]), 1u);
  }
}

}  // namespace
