// The other-functions dialog, offscreen.
#include "settings/addition_info_dlg.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "platform/ini.h"
#include "platform/window.h"
#include "settings/local_info_set.h"
#include "station_fixture.h"
#include "support/gui_test_support.h"
#include "support/recording_window.h"
#include "ui/gui.h"

namespace {

using settingstest::Station;

constexpr const char* kConfig = "D:/M3QT2/Data/ConfigInfoSetup.ini";
constexpr const char* kMemory = "D:/M3QT2/Data/LocalMemorySet.ini";

// Reads a setting back from the file, not from memory, so it proves what was really saved. A
// missing key gives an empty string, and values are cut at 63 characters.
std::string Key(const char* file, const char* section, const char* key) {
  char value[64] = {};
  GetPrivateProfileStringA(section, key, "", value, sizeof(value), file);
  return value;
}


// Loads the settings of a fresh station but leaves opening the dialog to each test, so that a test
// can change values first and see them shown. The dialog works directly on the settings object
// held here.
class AdditionInfoDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tvtest::GuiApp();
    ASSERT_TRUE(ui::InitGui());
    set_ = std::make_unique<CLocalInfoSet>(platform::Edition2());
    set_->Load();
  }
  void Open() {
    // The new dialog is built before the assignment destroys an old one. A test that opens twice
    // therefore resets dlg_ first, so that two dialogs never exist together.
    dlg_ = std::make_unique<CAdditionInfoSet>(set_.get());
    ASSERT_TRUE(dlg_->Create());
    dlg_->ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    // The dialog goes before the settings it points to. Widgets that Qt has queued for deletion
    // are then deleted here, since no event loop runs between tests to do it.
    dlg_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Gives null when the id is not a combo box; callers use the result unchecked, so the id must
  // name one.
  CComboBox* Combo(int id) { return dynamic_cast<CComboBox*>(dlg_->GetDlgItem(id)); }
  // A person's pick in a list.
  void Pick(int id, int index) {
    auto* qc = dynamic_cast<QComboBox*>(ui::WidgetOf(dlg_->GetDlgItem(id)));
    ASSERT_NE(qc, nullptr);
    qc->setCurrentIndex(index);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the signal is sent
    // by hand to reach the code that reacts to a pick.
    emit qc->activated(index);
  }
  // Replaces the whole content of the field. The tests see the typed value in the settings only
  // after OK or the group's set button is clicked.
  void Type(int id, const char* text) {
    auto* edit = dynamic_cast<QLineEdit*>(ui::WidgetOf(dlg_->GetDlgItem(id)));
    ASSERT_NE(edit, nullptr);
    edit->setText(QString::fromUtf8(text));
  }
  void Click(int id) {
    auto* button = dynamic_cast<QPushButton*>(ui::WidgetOf(dlg_->GetDlgItem(id)));
    ASSERT_NE(button, nullptr);
    // A disabled button ignores click(), so a test that clicks one sees no effect and no error
    // here.
    button->click();
  }
  CLocalMemorySet& mem() { return *set_->m_pLocalMemorySet; }

  // Declared first and so destroyed last: the settings and the dialog are gone before the station
  // they were loaded from.
  Station station_{"redlight"};
  ui::MessageBoxRecorder boxes_;
  std::unique_ptr<CLocalInfoSet> set_;
  std::unique_ptr<CAdditionInfoSet> dlg_;
};

TEST_F(AdditionInfoDlgTest, OpensWithItsListsAndShowsTheSettings) {
  // The two settings mark "not used" differently: 24 for the reset hour, because 0 is a real hour,
  // and 0 for the restart count.
  mem().DAY_RESET_TIME = 24;
  mem().PROCESS_RESTART = 0;
  mem().LOOP_DET_VERSION = 7;  // outside the list: nothing selected
  Open();
  CAdditionInfoSet& d = *dlg_;
  EXPECT_EQ(d.GetWindowText(), "기타 기능 설정 ");
  EXPECT_EQ(FindWindow(nullptr, "기타 기능 설정 "), d.m_hWnd);

  // Lists.
  ASSERT_EQ(Combo(IDC_ADD_DAY_RESET)->GetCount(), 25);
  // The index is the hour itself for 0 to 23, and the extra entry at 24 switches the reset off.
  EXPECT_EQ(Combo(IDC_ADD_DAY_RESET)->GetLBText(23), "23");
  EXPECT_EQ(Combo(IDC_ADD_DAY_RESET)->GetLBText(24), "사용안함");
  ASSERT_EQ(Combo(IDC_ADD_PROCESS_RESTART)->GetCount(), 11);
  EXPECT_EQ(Combo(IDC_ADD_PROCESS_RESTART)->GetLBText(0), "사용안함");
  EXPECT_EQ(Combo(IDC_ADD_PASS_START_HOUR)->GetCount(), 24);  // "00" to "23", never "24"
  EXPECT_EQ(Combo(IDC_ADD_PASS_START_HOUR)->GetLBText(23), "23");
  EXPECT_EQ(Combo(IDC_ADD_TIMESPEED_END2)->GetLBText(9), "9");
  EXPECT_EQ(Combo(IDC_ADD_PASS_LANE)->GetCount(), 2);
  EXPECT_EQ(Combo(IDC_ADD_BMP_SAVE)->GetLBText(5), "구분저장");
  EXPECT_EQ(Combo(IDC_ADD_MODEM_POWER)->GetLBText(1), "1:사용");
  EXPECT_EQ(Combo(IDC_ADD_TRUCK_DIV)->GetCount(), 5);

  // Values.
  EXPECT_EQ(d.GetDlgItemText(IDC_ADD_DAY_RESET), "사용안함");
  EXPECT_EQ(d.GetDlgItemText(IDC_ADD_PROCESS_RESTART), "사용안함");
  EXPECT_EQ(Combo(IDC_ADD_LOOP_KIND)->GetCurSel(), CB_ERR);
  EXPECT_EQ(d.GetDlgItemText(IDC_ADD_VOL_BACKUP), "None");
  EXPECT_EQ(d.GetDlgItemText(IDC_ADD_BMP_SAVE), "사용안함");
  EXPECT_EQ(d.GetDlgItemText(IDC_ADD_BMP_DIRECTORY), "d:/enforce_img");
  EXPECT_FALSE(d.GetDlgItem(IDC_ADD_BMP_DIRECTORY)->IsWindowEnabled());  // BMP_SAVE off
  EXPECT_EQ(d.GetDlgItemText(IDC_ADD_COMM_RESET), "300");
  EXPECT_EQ(d.GetDlgItemText(IDC_ADD_NIGHT_START), "21");
  EXPECT_EQ(d.GetDlgItemText(IDC_ADD_TRUCK_DIV), "50");
  EXPECT_FALSE(d.GetDlgItem(IDC_ADD_TRUCK_DIV)->IsWindowEnabled());  // a red-light station
  EXPECT_EQ(d.GetDlgItemText(IDC_ADD_PASS_START_HOUR), "22");
  EXPECT_EQ(d.GetDlgItemText(IDC_ADD_PASS_END_MIN), "15");
  EXPECT_EQ(d.GetDlgItemText(IDC_ADD_PASS_LANE), "1차선");
  EXPECT_EQ(d.GetDlgItemText(IDC_ADD_LANE_KIND1), "직/좌차로");
  EXPECT_EQ(d.GetDlgItemText(IDC_ADD_TEST_CAR_USED), "1:사용");
  EXPECT_EQ(d.GetDlgItemText(IDC_ADD_CAR_LIMIT1), "255");
  EXPECT_EQ(d.GetDlgItemText(IDC_ADD_BRIGHT), "");

  // Numbered controls are blue, labels are not; the listed controls take the bold font.
  QWidget* edit = ui::WidgetOf(d.GetDlgItem(IDC_ADD_STATUS_CYCLE));
  EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(0, 0, 255));
  for (int id : {IDC_ADD_TRUCK_DIV, IDC_ADD_TRAFFIC_PERIOD, IDC_ADD_STATUS_CYCLE, IDC_ADD_VOL_BACKUP,
                 IDC_ADD_BMP_DIRECTORY, IDC_ADD_DAY_RESET, IDC_ADD_PROCESS_RESTART, IDC_ADD_COMM_RESET,
                 IDC_ADD_NIGHT_START, IDC_ADD_NIGHT_STOP, IDC_ADD_BRIGHT, IDC_ADD_CONTRAST, IDC_ADD_MAX_SPEED,
                 IDC_ADD_TRUCK_MAX_SPEED, IDC_ADD_MODEM_POWER, IDC_ADD_LOOP_KIND}) {
    EXPECT_EQ(ui::WidgetOf(d.GetDlgItem(id))->font().weight(), QFont::DemiBold) << id;
  }
  // A control outside the bold list serves as the counterexample; without it the loop would also
  // pass if the whole dialog were bold.
  EXPECT_NE(ui::WidgetOf(d.GetDlgItem(IDC_ADD_PASS_BACKUP))->font().weight(), QFont::DemiBold);

  // The restart count and the reset hour show their numbers.
  mem().DAY_RESET_TIME = 2;
  mem().PROCESS_RESTART = 10;
  mem().BMP_SAVE = 2;
  mem().USED_VOL_FILE_BACKUP = 1;
  // The lists are filled from the settings when the dialog is created, so the changed values need
  // a new dialog to be shown.
  dlg_.reset();
  Open();
  EXPECT_EQ(Combo(IDC_ADD_VOL_BACKUP)->GetCurSel(), 1);  // "backup" picks the list's "Backup"
  EXPECT_EQ(dlg_->GetDlgItemText(IDC_ADD_DAY_RESET), "2");
  EXPECT_EQ(dlg_->GetDlgItemText(IDC_ADD_PROCESS_RESTART), "10");
  EXPECT_TRUE(dlg_->GetDlgItem(IDC_ADD_BMP_DIRECTORY)->IsWindowEnabled());
}

TEST_F(AdditionInfoDlgTest, ListPicksChangeTheSettingsAtOnceButSaveNothing) {
  Open();
  // Both files are read before the first pick, so the comparison after Cancel covers all the picks
  // of this test.
  const std::string config = station_.Read(kConfig);
  const std::string memory = station_.Read(kMemory);
  Pick(IDC_ADD_DAY_RESET, 24);
  EXPECT_EQ(mem().DAY_RESET_TIME, 24);
  Pick(IDC_ADD_PROCESS_RESTART, 3);
  EXPECT_EQ(mem().PROCESS_RESTART, 3);
  Pick(IDC_ADD_VOL_BACKUP, 1);
  EXPECT_EQ(mem().USED_VOL_FILE_BACKUP, 1);
  Pick(IDC_ADD_LANE_KIND2, 1);
  // The lane lists are numbered from 1 and the records from 0, so the second list changes record
  // 1.
  EXPECT_EQ(set_->m_LaneLoopRecord[1].nLaneKind, 1);
  Pick(IDC_ADD_BMP_SAVE, 4);
  EXPECT_EQ(mem().BMP_SAVE, 4);
  EXPECT_TRUE(dlg_->GetDlgItem(IDC_ADD_BMP_DIRECTORY)->IsWindowEnabled());
  // Any change of the picture setting switches the folder field at once: 4 has just enabled it,
  // and 0 disables it again.
  Pick(IDC_ADD_BMP_SAVE, 0);
  EXPECT_FALSE(dlg_->GetDlgItem(IDC_ADD_BMP_DIRECTORY)->IsWindowEnabled());

  // Cancel ends the dialog; the picks stay in memory and the files are untouched.
  Click(IDC_ADD_CANCEL);
  EXPECT_FALSE(dlg_->IsWindowVisible());
  EXPECT_EQ(station_.Read(kConfig), config);
  EXPECT_EQ(station_.Read(kMemory), memory);
  EXPECT_EQ(mem().DAY_RESET_TIME, 24);
}

TEST_F(AdditionInfoDlgTest, OkSavesAndTellsTheWatchdogTheResetHour) {
  // Stands in for the watchdog under its window title. It must exist before OK is clicked, because
  // that is when the message is sent.
  tvtest::RecordingWindow watchdog(kWatchdogTitle);
  Open();
  Pick(IDC_ADD_DAY_RESET, 4);
  Pick(IDC_ADD_VOL_BACKUP, 1);
  Pick(IDC_ADD_BMP_SAVE, 0);  // no picture folder is made
  Type(IDC_ADD_BMP_DIRECTORY, "d:/bmp_img");
  Type(IDC_ADD_STATUS_CYCLE, "20");
  // The leading digits are taken and the rest is dropped, so 15 is saved.
  Type(IDC_ADD_TRAFFIC_PERIOD, "15abc");
  Type(IDC_ADD_NIGHT_START, "");       // no digits: 0
  Type(IDC_ADD_MAX_SPEED, "1234567");  // five characters are read
  Pick(IDC_ADD_MODEM_POWER, 1);
  // The first entry is saved as 1, not 0: this list's index is one less than the setting.
  Pick(IDC_ADD_LOOP_KIND, 0);
  Click(IDC_ADD_OK);

  EXPECT_FALSE(dlg_->IsWindowVisible());
  ASSERT_TRUE(watchdog.WaitFor(kWatchdogMessage, kWatchdogResetHour, 4));
  // One message for the whole save, however many settings were changed.
  EXPECT_EQ(watchdog.Messages().size(), 1u);
  EXPECT_EQ(Key(kConfig, "LocalInfo", "STATUS_SEND_CYCLE"), "20");
  EXPECT_EQ(Key(kConfig, "AdditionItem", "COMM_POWER_USED"), "1");
  EXPECT_EQ(Key(kMemory, "AdditionItem", "DAY_RESET_TIME"), "4");
  EXPECT_EQ(Key(kMemory, "AdditionItem", "GET_TRAFFIC_INFO"), "15");
  EXPECT_EQ(Key(kMemory, "AdditionItem", "NIGHT_START"), "0");
  EXPECT_EQ(Key(kMemory, "AdditionItem", "MAX_SPEED"), "12345");
  EXPECT_EQ(Key(kMemory, "AdditionItem", "LOOP_DET_VERSION"), "1");
  EXPECT_EQ(Key(kMemory, "AdditionItem", "BMP_DIRECTORY"), "d:/bmp_img");
  EXPECT_EQ(Key(kMemory, "AdditionItem", "TRUCK_DIV_METER"), "50");  // not editable here
  // Choosing the backup makes its folder on OK, while the picture folder is saved as text but not
  // made, because saving pictures is off.
  EXPECT_TRUE(platform::DirectoryExists("d:/backup_vol"));
  EXPECT_FALSE(platform::DirectoryExists("d:/bmp_img"));
}

TEST_F(AdditionInfoDlgTest, OkWithoutChangesStillNotifiesAndMakesThePictureFolder) {
  tvtest::RecordingWindow watchdog(kWatchdogTitle);
  mem().BMP_SAVE = 1;
  // With these two values the truck length list is enabled; on the station as loaded it is
  // disabled, as the first test shows.
  set_->QMWB_TEST_MODE = 1;
  set_->TRUCK_SPEED_LIMIT = 60;
  Open();
  EXPECT_TRUE(dlg_->GetDlgItem(IDC_ADD_TRUCK_DIV)->IsWindowEnabled());
  Pick(IDC_ADD_TRUCK_DIV, 2);
  Click(IDC_ADD_OK);
  // The hour 3 comes from the loaded settings, as this test never picks one. The watchdog is told
  // even when the hour has not changed.
  ASSERT_TRUE(watchdog.WaitFor(kWatchdogMessage, kWatchdogResetHour, 3));
  EXPECT_EQ(watchdog.Messages().size(), 1u);
  EXPECT_TRUE(platform::DirectoryExists("d:/enforce_img"));
  // The setting holds the length shown in the list, not the index: entry 2 stands for 48.
  EXPECT_EQ(mem().TRUCK_DIV_METER, 48);
  EXPECT_FALSE(platform::DirectoryExists("d:/backup_vol"));
}

// A picture folder typed outside the station root is refused: the folder set before
// stays, and nothing is made outside the root.
TEST_F(AdditionInfoDlgTest, OkRefusesAPictureFolderOutsideTheStationRoot) {
  mem().BMP_SAVE = 1;
  Open();
  // The process id keeps the name unique, so a folder left by another run cannot make the last
  // check fail.
  const std::string outside = "/tmp/tv-out-" + std::to_string(getpid());  // fits the 31 characters
  Type(IDC_ADD_BMP_DIRECTORY, outside.c_str());
  Click(IDC_ADD_OK);
  // Memory and file must both keep the old folder.
  EXPECT_STREQ(mem().BMP_DIRECTORY, "d:/enforce_img");
  EXPECT_EQ(Key(kMemory, "AdditionItem", "BMP_DIRECTORY"), "d:/enforce_img");
  EXPECT_FALSE(std::filesystem::exists(outside));
}

TEST_F(AdditionInfoDlgTest, OkKeepsATruckLengthThatTheListCannotShow) {
  // 45 is not among the list's entries, so nothing is selected. OK must then leave the setting
  // alone instead of storing a value taken from an empty selection.
  mem().TRUCK_DIV_METER = 45;
  set_->QMWB_TEST_MODE = 1;
  set_->TRUCK_SPEED_LIMIT = 60;
  Open();
  EXPECT_EQ(Combo(IDC_ADD_TRUCK_DIV)->GetCurSel(), CB_ERR);
  Click(IDC_ADD_OK);
  EXPECT_EQ(mem().TRUCK_DIV_METER, 45);
  EXPECT_EQ(Key(kMemory, "AdditionItem", "TRUCK_DIV_METER"), "45");
}

// No window with the watchdog's title is made here, so the message has no receiver, and OK must
// still close the dialog.
TEST_F(AdditionInfoDlgTest, OkWithoutAWatchdogStillCloses) {
  Open();
  Click(IDC_ADD_OK);
  EXPECT_FALSE(dlg_->IsWindowVisible());
}

TEST_F(AdditionInfoDlgTest, SetButtonsSaveTheirGroups) {
  Open();
  // Time-of-day speeds: no box.
  Pick(IDC_ADD_TIMESPEED_USED, 1);
  // In the hour lists the index equals the hour, so picking 22 saves "22".
  Pick(IDC_ADD_TIMESPEED_START1, 22);
  Pick(IDC_ADD_TIMESPEED_END1, 5);
  Type(IDC_ADD_CAR_LIMIT1, "50");
  Type(IDC_ADD_TRUCK_LOAD2, "40");
  Click(IDC_ADD_TIMESPEED_SET);
  EXPECT_EQ(Key(kConfig, "OperationInfo", "TIMESPEED_USED"), "1");
  EXPECT_EQ(Key(kConfig, "OperationInfo", "TIMESPEED_START1"), "22");
  EXPECT_EQ(Key(kConfig, "OperationInfo", "TIMESPEED_END1"), "5");
  EXPECT_EQ(Key(kConfig, "OperationInfo", "TIME_CAR_SPEED_LIMIT1"), "50");
  EXPECT_EQ(Key(kConfig, "OperationInfo", "TIME_TRUCK_SPEED_LOAD2"), "40");
  // Test-car list switch: no box; the list itself loads at the next start.
  Pick(IDC_ADD_TEST_CAR_USED, 0);
  Click(IDC_ADD_TEST_CAR_SET);
  EXPECT_EQ(Key(kConfig, "LocalInfo", "TEST_CAR_INFO_USED"), "0");
  // Checked before the next groups, since those do show boxes. This ties the three boxes counted
  // at the end to the three clicks that follow.
  EXPECT_TRUE(boxes_.boxes().empty());

  // Night pass cars.
  Pick(IDC_ADD_PASS_SAVE, 1);
  // The lane is saved counting from 1, so index 1 becomes "2".
  Pick(IDC_ADD_PASS_LANE, 1);
  Pick(IDC_ADD_PASS_START_HOUR, 20);
  Pick(IDC_ADD_PASS_END_HOUR, 6);
  Type(IDC_ADD_PASS_START_MIN, "5");
  Type(IDC_ADD_PASS_END_MIN, "45");
  Click(IDC_ADD_PASS_SET);
  EXPECT_EQ(Key(kMemory, "AdditionItem", "NIGHT_PASS_CAR_SAVE"), "1");
  EXPECT_EQ(Key(kMemory, "AdditionItem", "NIGHT_PASS_CAR_LANE"), "2");
  // Start and end share one key, joined by an underscore and padded to two digits: 20 and 6 give
  // "20_06", and the minutes 5 and 45 give "05_45".
  EXPECT_EQ(Key(kMemory, "AdditionItem", "NIGHT_PASS_TIME"), "20_06");
  EXPECT_EQ(Key(kMemory, "AdditionItem", "NIGHT_PASS_TIME_MIN"), "05_45");
  // Pass-car backup days.
  Type(IDC_ADD_PASS_BACKUP, "60");
  Click(IDC_ADD_PASS_BACKUP_SET);
  EXPECT_EQ(Key(kMemory, "AdditionItem", "NIGHT_PASS_CAR_BACKUP"), "60");
  // Test files.
  Click(IDC_ADD_TEST_FILES);
  EXPECT_TRUE(station_.Exists("D:/M3QT2/DataTest/LocalMemorySet.ini"));
  // The test copy is written with its own operation mode, so it is read from the DataTest folder
  // and not from the station's configuration.
  EXPECT_EQ(Key("D:/M3QT2/DataTest/ConfigInfoSetup.ini", "OperationInfo", "OPERATION_MODE"), "1");

  const auto boxes = boxes_.boxes();
  // Stops the test on a different count, because the loop below uses the box index to read the
  // three expected texts. Their order is the order of the clicks.
  ASSERT_EQ(boxes.size(), 3u);
  const char* texts[] = {"야간테스트차량 설정 완료.", "야간통과차량 백업일자 완료.", "테스트파일 폴더 생성완료."};
  for (size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i].text, texts[i]);
    EXPECT_EQ(boxes[i].caption, "M3QT2");
    EXPECT_EQ(boxes[i].type, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
  }
  EXPECT_TRUE(dlg_->IsWindowVisible());  // the set buttons keep the dialog open
}

// A plain Qt dialog closes on Escape, so this behaviour has to be held back on purpose.
TEST_F(AdditionInfoDlgTest, EscapeDoesNotCloseIt) {
  Open();
  QWidget* dialog = ui::WidgetOf(dlg_.get());
  // A real key press goes to the focused widget and moves up to its parents if not handled.
  // Sending it there tests that path too; without a focused widget the dialog gets it directly.
  QWidget* receiver = QApplication::focusWidget() ? QApplication::focusWidget() : dialog;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(receiver, &press);
  QCoreApplication::processEvents();
  EXPECT_TRUE(dlg_->IsWindowVisible());
}

}  // namespace
