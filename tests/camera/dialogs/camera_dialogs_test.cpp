// The camera windows offscreen over a fixture station and a DTU object without ports.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <cstring>

#include "camera/dialogs/dcam_control_dlg.h"
#include "links/dtu/dtu_fixture.h"
#include "platform/ini.h"
#include "support/gui_test_support.h"
#include "support/login_script.h"
#include "settings/local_memory_set.h"
#include "ui/dialog_helpers.h"
#include "ui/gui.h"

namespace {

// Drives the camera dialogs through their Qt widgets and window messages, then checks what reached
// the settings, the DTU transmit queue, the ini files, the recorded message boxes and the system
// log. The station owns the settings and files, and the DTU object and the dialogs work on that
// same settings object, so a click in a dialog shows up in the station. The scripted login refuses
// until a test turns it on, which lets one test walk the refused path and then the accepted one.
// Timers are not waited for: the tests send WM_TIMER themselves.
class CameraDialogTest : public ::testing::Test {
 protected:
  // The Qt application must exist before the GUI layer is initialised. The two settings are
  // written before the DTU object is built, because its constructor already receives them.
  void SetUp() override {
    tvtest::GuiApp();
    ASSERT_TRUE(ui::InitGui());
    station_.set->SINULATION_MODE = 1;
    station_.set->RADAR_NUMBER = 1;
    control_ = std::make_unique<CDtuControl>(station_.set.get(), nullptr, nullptr, nullptr, station_.files.get(),
                                             nullptr, nullptr);
  }
  // No event loop runs between tests, so widgets marked with deleteLater would stay queued. This
  // delivers just those deletions, while the station and the DTU object still exist.
  void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  // Counts the frames waiting for a link. The count adds up over a whole test, so a later
  // expectation of 1 also says that the earlier steps queued nothing.
  size_t Queued(int link) { return control_->TxQueueFrames(link).size(); }
  // The click runs its handlers before it returns, so results can be checked on the next line. An
  // unknown id fails the test, but the ASSERT leaves only this helper and the caller goes on.
  static void Click(CDialog& dlg, int id) {
    auto* b = dynamic_cast<QAbstractButton*>(ui::WidgetOf(dlg.GetDlgItem(id)));
    ASSERT_NE(b, nullptr) << id;
    b->click();
  }
  // Replaces the whole text of the field, so earlier input need not be cleared first.
  static void Type(CDialog& dlg, int id, const char* text) {
    auto* e = dynamic_cast<QLineEdit*>(ui::WidgetOf(dlg.GetDlgItem(id)));
    ASSERT_NE(e, nullptr) << id;
    e->setText(QString::fromUtf8(text));
  }
  // The folder under the temporary root that stands for D:/M3QT2/Data. Equal snapshots of it
  // before and after a step show that the step saved nothing there.
  std::string DataFolder() { return station_.root.Path("d/M3QT2/Data"); }
  // The state in which a change needs permission: normal operation, logins in use and no
  // maintenance connection. The login id is the name expected in the log line of a refused login.
  void NormalOperationWithLogins() {
    station_.set->OPERATION_MODE = 0;
    station_.set->LOGIN_USE = 1;
    station_.set->bConnectMaintTcp = 0;
    std::strcpy(station_.set->szLoginId, "lee");
  }

  // Declared before the DTU object, which keeps raw pointers to these settings and files. Members
  // are destroyed in reverse order, so the DTU object goes first.
  dtutest::DtuStation station_;
  std::unique_ptr<CDtuControl> control_;
  ui::MessageBoxRecorder boxes_;
  tvtest::ScriptedLogin login_{false};
};

TEST_F(CameraDialogTest, CenterSpeedCommandNeedsPermissionAndIsSentAndLogged) {
  NormalOperationWithLogins();
  station_.set->THIS_PROGRAM_KIND = 2;
  station_.set->ENF_THREAD_CNT = 1;
  CDcamControlDlg dlg(station_.set.get(), nullptr, nullptr, control_.get(), &login_);
  ASSERT_TRUE(dlg.Create());
  // Taken after Create, so that files written while the dialog is made do not count as a change.
  const auto files = tvtest::SnapshotFiles(DataFolder());
  const int car_load = station_.set->CAR_LOAD_SPEED;
  // Both speeds travel in one parameter: the low word holds the load speed, 60, and the high word
  // the limit, 80, giving 80 * 65536 + 60 = 5242940.
  const LPARAM value = 60 | (80 << 16);

  // Normal operation with logins, no maintenance connection: refused and logged.
  dlg.SendMessage(WM_DCAM_CENTER_40E, 126, value);
  EXPECT_EQ(station_.set->CAR_LOAD_SPEED, car_load);
  EXPECT_EQ(Queued(0), 0u);
  EXPECT_EQ(tvtest::SnapshotFiles(DataFolder()), files);
  EXPECT_NE(station_.SystemLog().find("[Center] command 126 refused"), std::string::npos);

  // With the maintenance program connected it is taken, sent and logged with its values.
  station_.set->bConnectMaintTcp = 1;
  dlg.SendMessage(WM_DCAM_CENTER_40E, 126, value);
  EXPECT_EQ(station_.set->CAR_LOAD_SPEED, 60);
  EXPECT_EQ(station_.set->CAR_SPEED_LIMIT, 80);
  // The old values in the line are not compared; only its start and the new pair 60/80 are.
  EXPECT_NE(station_.SystemLog().find("CAR_SPEED_SET[Center]-Dcam : "), std::string::npos);
  EXPECT_NE(station_.SystemLog().find(" -> 60/80"), std::string::npos);
  // The maintenance program's own downloads are not repeated: nothing sent while it is on.
  EXPECT_EQ(Queued(0), 0u);

  // In test operation the DTU record takes the speeds and goes out; the key is saved.
  station_.set->bConnectMaintTcp = 0;
  station_.set->OPERATION_MODE = 1;
  // New numbers, 61 and 81, so that the record and the file cannot pass with values left by the
  // message before.
  dlg.SendMessage(WM_DCAM_CENTER_40E, 126, 61 | (81 << 16));
  EXPECT_EQ(control_->DtuRecord(0).byCarSpeedLimit, 81);
  EXPECT_EQ(control_->DtuRecord(0).byCarLoadSpeed, 61);
  EXPECT_EQ(Queued(0), 1u);
  char text[16] = {};
  // The default is an empty text, so a key that was not saved fails the comparison below.
  GetPrivateProfileStringA("OperationInfo", "CAR_SPEED_LIMIT", "", text, sizeof(text), "D:/M3QT2/Data/ConfigInfoSetup.ini");
  EXPECT_STREQ(text, "81");
}

TEST_F(CameraDialogTest, OperatorSpeedChangeIsCheckedAndNeedsALogin) {
  NormalOperationWithLogins();
  station_.set->THIS_PROGRAM_KIND = 2;
  station_.set->nCamLoopChasun[0] = 1;
  station_.set->ENFORCE_MODE[0] = 1;
  station_.set->ENF_THREAD_CNT = 1;
  CDcamControlDlg dlg(station_.set.get(), nullptr, nullptr, control_.get(), &login_);
  ASSERT_TRUE(dlg.Create());
  dlg.ShowCamera(0);
  const auto files = tvtest::SnapshotFiles(DataFolder());
  const int car = station_.set->CAR_SPEED_LIMIT, truck = station_.set->TRUCK_SPEED_LIMIT;

  // 70 for cars is below 80 for trucks, which the order check refuses.
  Type(dlg, IDC_DCAM_CAR_LIMIT, "70");
  Type(dlg, IDC_DCAM_TRUCK_LIMIT, "80");
  Click(dlg, IDC_DCAM_SPEED_SET);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].text, "속도설정 오류 ???...[승용차 < 화물차] ");
  // 300 over 80 satisfies the order of the two limits, so the second box shows that the size of a
  // value is checked as well.
  Type(dlg, IDC_DCAM_CAR_LIMIT, "300");
  Type(dlg, IDC_DCAM_TRUCK_LIMIT, "80");
  Click(dlg, IDC_DCAM_SPEED_SET);
  EXPECT_EQ(boxes_.boxes().size(), 2u);

  // A refused login and a cancelled box change nothing.
  Type(dlg, IDC_DCAM_CAR_LIMIT, "90");
  Click(dlg, IDC_DCAM_SPEED_SET);
  // One run in total: the two refused inputs above were stopped before any login was asked for.
  EXPECT_EQ(login_.runs, 1);
  {
    // This recorder answers with IDCANCEL within these braces only.
    ui::MessageBoxRecorder cancel([](const ui::RecordedBox&) { return IDCANCEL; });
    Click(dlg, IDC_DCAM_SPEED_SET);
  }
  EXPECT_EQ(station_.set->CAR_SPEED_LIMIT, car);
  EXPECT_EQ(station_.set->TRUCK_SPEED_LIMIT, truck);
  EXPECT_EQ(Queued(0), 0u);
  EXPECT_EQ(tvtest::SnapshotFiles(DataFolder()), files);
  EXPECT_NE(station_.SystemLog().find("[lee] 로그인 실패. 단속속도 제어 실패[]"), std::string::npos);

  // The fields still hold 90 and 80, so the same click now goes through without typing them again.
  login_.Set(true);
  Click(dlg, IDC_DCAM_SPEED_SET);
  EXPECT_EQ(station_.set->CAR_SPEED_LIMIT, 90);
  EXPECT_EQ(station_.set->TRUCK_SPEED_LIMIT, 80);
  EXPECT_EQ(station_.set->nLimitEnforceSpeed, 75);
  EXPECT_EQ(Queued(0), 1u);
}

}  // namespace

#include "camera/dialogs/digital_image_set.h"

namespace {

TEST_F(CameraDialogTest, DigitalImageConfirmSetsTheValidAreaAndLaneChangesNeedALogin) {
  NormalOperationWithLogins();
  CLocalMemorySet& mem = *station_.set->m_pLocalMemorySet;
  mem.USED_VALIDITY_PLATE = 1;
  CDigitalImageSet dlg(station_.set.get(), station_.files.get(), &login_);
  ASSERT_TRUE(dlg.Create());
  Type(dlg, IDC_DI_HEIGHT, "1200");
  Type(dlg, IDC_DI_WIDTH, "1600");
  dlg.SetDlgItemText(IDC_DI_MARGIN, "35");
  const auto files = tvtest::SnapshotFiles(DataFolder());

  // Lane change: a refused login changes nothing.
  auto* lane1 = dynamic_cast<CComboBox*>(dlg.GetDlgItem(IDC_DI_LANE1));
  // The selection counts from zero, so index 2 is lane 3, the value expected after the accepted
  // login.
  lane1->SetCurSel(2);
  Click(dlg, IDC_DI_LANE_APPLY);
  EXPECT_EQ(login_.runs, 1);
  // This check means something only while the fixture's own lane for this camera is not 3.
  EXPECT_NE(station_.set->nCamTargetLane[0], 3);
  EXPECT_EQ(tvtest::SnapshotFiles(DataFolder()), files);
  login_.Set(true);
  Click(dlg, IDC_DI_LANE_APPLY);
  EXPECT_EQ(station_.set->nCamTargetLane[0], 3);
  EXPECT_EQ(station_.set->nChasunLane[0][0], 3);

  Click(dlg, IDC_DI_CONFIRM);
  // The margin of 35 is taken off both sides: left 35, right 1600 - 35 = 1565. The bottom gives up
  // 17, half the margin rounded down, so it is 1200 - 17 = 1183.
  EXPECT_EQ(mem.VALIDITY_PLATE_LEFT, 35);
  EXPECT_EQ(mem.VALIDITY_PLATE_RIGHT, 1600 - 35);
  EXPECT_EQ(mem.VALIDITY_PLATE_BTN, 1200 - 17);
}

}  // namespace

#include "camera/dialogs/net_cam_control_dlg.h"
#include "sdk/camera_sdk.h"
#include "settings/ccu_config_set.h"

namespace {

TEST_F(CameraDialogTest, NetworkCameraAddressIsSavedAsTheDriverReadsItAndStatusIsShown) {
  CNetCamControlDlg dlg(station_.set.get());
  ASSERT_TRUE(dlg.Create());
  EXPECT_EQ(dlg.GetDlgItemText(IDC_NC_ADDRESS), "1");  // 127.0.1.1

  const auto files = tvtest::SnapshotFiles(DataFolder());
  // The first value above the accepted range of 120 to 149.
  Type(dlg, IDC_NC_ADDRESS, "150");
  Click(dlg, IDC_NC_ADDRESS_SET);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].text, "Network Camera IP 120 ~ 149");
  EXPECT_EQ(tvtest::SnapshotFiles(DataFolder()), files);

  Type(dlg, IDC_NC_ADDRESS, "125");
  Click(dlg, IDC_NC_ADDRESS_SET);
  char key[32] = {};
  GetPrivateProfileStringA("SOCKET_CONFIG", "CAMERA1_IP", "", key, sizeof(key), "D:/M3QT2/Data/CcuConfig.ini");
  // The key is parsed with the SDK's address type instead of being compared as text, so the test
  // depends on the address it yields and not on how the file spells it.
  camsdk::IPAddress read_back;
  ASSERT_TRUE(read_back.Parse(key)) << key;
  EXPECT_EQ(read_back.ToString(), "192.168.0.125");
  CCreateMMF blocks;
  LocalStatusInfo* status = blocks.OpenLocalStatusInfo();
  ASSERT_NE(status, nullptr);
  // EXPECT_EQ binds its arguments to references, which a packed field may not be aligned for;
  // hence the copy.
  const unsigned address = status->nCamAddress[0];  // a packed field: read by value
  EXPECT_EQ(address, 125u);

  // Reported values and the state.
  status->nCamMaxGain[1] = 48;
  // The status messages carry only a kind and a camera index, so the values must be in the shared
  // block before they are sent.
  status->nCamState[1] = 1;
  dlg.SendMessage(WM_NETCAM_STATUS, 97, 1);
  dlg.SendMessage(WM_NETCAM_STATUS, 99, 1);
  dlg.SendMessage(WM_NETCAM_STATUS, 99, 7);  // no such camera: nothing
  EXPECT_EQ(dlg.GetDlgItemText(IDC_NC_RANGE_MAX_GAIN), "48");
  EXPECT_EQ(dlg.GetDlgItemText(IDC_NC_STATE), "1:에러");

  // A copied text without an end is read within its size and cut to 255 characters.
  std::string long_text(300, 'x');
  // The size is exactly the 300 characters, so the terminating zero is not part of the data handed
  // over.
  COPYDATASTRUCT copy{kNetCamLogCopyId, 300, long_text.data()};
  dlg.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
  auto* list = dynamic_cast<CListBox*>(dlg.GetDlgItem(IDC_NC_LOG));
  ASSERT_EQ(list->GetCount(), 1);
  // The time prefix has 11 characters, so the list entry is 11 + 255 = 266 long.
  EXPECT_EQ(list->GetText(0).size(), std::string("00:00:00 : ").size() + 255);

  // Camera values: checked, then saved for the chosen camera.
  Type(dlg, IDC_NC_PACKET, "abc");
  Click(dlg, IDC_NC_CAMERA_SET);
  EXPECT_EQ(boxes_.boxes().size(), 2u);
  Type(dlg, IDC_NC_PACKET, "9000");
  Click(dlg, IDC_NC_CAMERA_SET);
  EXPECT_EQ(station_.set->m_pLocalMemorySet->CAM_PACKET_SIZE, 9000);
}

}  // namespace

#include <QAbstractButton>
#include <mutex>
#include <vector>

#include "links/field/ptlc_commands.h"

namespace {

// The pan-tilt-lens link as a recorder of commands, with a status record the test sets.
class PtlcRecorder : public IPtlcCommands {
 public:
  // One recorded call: a short name for the operation and its arguments. The leading unit number
  // is dropped, so tests cannot tell which unit was addressed.
  struct Command {
    std::string op;
    std::vector<int> values;
  };
  void RequestPtlcStatusData(int) override { Add("status", {}); }
  void ControlPtlcSettingData(int, BYTE flash) override { Add("setting", {flash}); }
  // The order matters to the tests: focus is the fourth value and iris the fifth.
  void ControlPtlcPresetData(int, int pan, int tilt, int zoom, int focus, int iris) override {
    Add("preset", {pan, tilt, zoom, focus, iris});
  }
  void ControlPtlcTimeData(int, BYTE item, BYTE direction, BYTE time) override { Add("time", {item, direction, time}); }
  // This call and the next two leave no trace in the list.
  void ControlPtlcLightOnTime(int, int, int) override {}
  void ControlPtlcCtrlData(int, int) override {}
  void SetLaneChange(int, int) override {}
  // Answers at once with whatever the test last put in the record, so a dialog never sees a
  // missing status.
  bool StatusRecord(int, PtlcStatusInfo* out) override {
    *out = record;
    return true;
  }
  // Reports the job as accepted but never runs it, which is why there is nothing to cancel below.
  bool PostAction(const char*, field::CFieldActionThread::Job, const void*) override { return true; }
  void CancelActions(const void*) override {}

  // Returns copies in call order, so a result taken earlier is not changed by later commands.
  std::vector<Command> Of(const std::string& op) const {
    std::vector<Command> out;
    for (const auto& c : commands) {
      if (c.op == op) out.push_back(c);
    }
    return out;
  }
  // Not guarded by a lock: the calls must come from the test's own thread.
  std::vector<Command> commands;
  PtlcStatusInfo record{};

 private:
  void Add(const char* op, std::vector<int> v) { commands.push_back({op, std::move(v)}); }
};

// Emits the press and release signals separately, so a test can send timer ticks between them as
// if the button were held. No clicked signal is emitted.
void Press(CDialog& dlg, int id, bool down) {
  auto* b = dynamic_cast<QAbstractButton*>(ui::WidgetOf(dlg.GetDlgItem(id)));
  ASSERT_NE(b, nullptr) << id;
  if (down) {
    emit b->pressed();
  } else {
    emit b->released();
  }
}

TEST_F(CameraDialogTest, JogButtonsMoveOnceOrWhileHeldAndPresetsWaitForTheStatus) {
  // Declared before the dialog, which keeps a pointer to it and is therefore destroyed first.
  PtlcRecorder ptlc;
  CDcamControlDlg dlg(station_.set.get(), nullptr, &ptlc, control_.get(), &login_);
  ASSERT_TRUE(dlg.Create());
  dlg.ShowCamera(0);
  // Drops whatever creating the dialog and showing the camera requested, so the counts below start
  // from zero.
  ptlc.commands.clear();

  // Moving Check off: one timed move per press, then a status request on release.
  Press(dlg, IDC_DCAM_UP, true);
  Press(dlg, IDC_DCAM_UP, false);
  ASSERT_EQ(ptlc.Of("time").size(), 1u);
  // The values are item, direction and time.
  EXPECT_EQ(ptlc.Of("time")[0].values, (std::vector<int>{1, 0, 20}));
  EXPECT_EQ(ptlc.Of("status").size(), 1u);

  // Moving Check on: the lens move repeats on each tick while held, and stops on release.
  Click(dlg, IDC_DCAM_LENS_MOVING);
  ptlc.commands.clear();
  Press(dlg, IDC_DCAM_IRIS_CLOSE, true);
  dlg.SendMessage(WM_TIMER, kDcamLensTimer, 0);
  dlg.SendMessage(WM_TIMER, kDcamLensTimer, 0);
  Press(dlg, IDC_DCAM_IRIS_CLOSE, false);
  dlg.SendMessage(WM_TIMER, kDcamLensTimer, 0);
  // Two ticks came while the button was held and gave two moves; the third tick, after the
  // release, added none.
  ASSERT_EQ(ptlc.Of("time").size(), 2u);
  EXPECT_EQ(ptlc.Of("time")[1].values, (std::vector<int>{4, 1, 3}));
  // A move time that is no byte sends nothing.
  Type(dlg, IDC_DCAM_PT_TIME, "300");
  Press(dlg, IDC_DCAM_DOWN, true);
  EXPECT_EQ(ptlc.Of("time").size(), 2u);

  // Focus and iris values are clamped; a text that is no number sends nothing.
  Type(dlg, IDC_DCAM_FOCUS_EDIT, "5000");
  Click(dlg, IDC_DCAM_FOCUS_BTN);
  Type(dlg, IDC_DCAM_IRIS_EDIT, "x");
  Click(dlg, IDC_DCAM_IRIS_BTN);
  ASSERT_EQ(ptlc.Of("preset").size(), 1u);
  // 5000 is cut to the upper bound 1023 in the focus place. The iris text "x" produced no second
  // command.
  EXPECT_EQ(ptlc.Of("preset")[0].values, (std::vector<int>{0, 0, 0, 1023, 0}));

  // The center's "store pan/tilt" asks for the status and stores it when the answer is in.
  station_.set->bConnectMaintTcp = 1;
  ptlc.record.wValue[0] = 1234;
  ptlc.record.wValue[1] = 567;
  dlg.SendMessage(WM_DCAM_CENTER_40E, 155, 0);
  // The count runs from the last clear of the list, not from this message.
  EXPECT_EQ(ptlc.Of("status").size(), 2u);
  // Storing happens on this tick and not in the message itself, so the presets can be checked only
  // after it.
  dlg.SendMessage(WM_TIMER, kDcamSavePanTiltTimer, 0);
  // With lanes {3, 1, 2} and target lane 1 the slot is 1 and the key PAN2_PRESET, since key names
  // count from one. Without a match the slot stays 0.
  int slot = 0;  // the slot of the camera's target lane
  for (int k = 0; k < 3; ++k) {
    if (station_.set->nChasunLane[0][k] == station_.set->TARGET_LANE[0]) slot = k;
  }
  EXPECT_EQ(station_.set->m_pCcuConfigSet->PAN_PRESET[0][slot], 1234);
  EXPECT_EQ(station_.set->m_pCcuConfigSet->TILT_PRESET[0][slot], 567);
  char key[16] = {}, name[16];
  std::snprintf(name, sizeof(name), "PAN%d_PRESET", slot + 1);
  GetPrivateProfileStringA("PTLC1_PRESET", name, "", key, sizeof(key), "D:/M3QT2/Data/CcuConfig.ini");
  EXPECT_STREQ(key, "1234");
}

TEST_F(CameraDialogTest, FlashTestFlashesTheAskedNumberOfTimes) {
  PtlcRecorder ptlc;
  station_.set->ENF_THREAD_CNT = 1;
  // Day, so the lamp has to be switched off again after the last flash.
  station_.set->nNightMode[0] = 0;
  CDcamControlDlg dlg(station_.set.get(), nullptr, &ptlc, control_.get(), &login_);
  ASSERT_TRUE(dlg.Create());
  dlg.ShowCamera(0);
  ptlc.commands.clear();
  dlg.SetDlgItemText(IDC_DCAM_FLASH_COUNT, "0");
  Click(dlg, IDC_DCAM_FLASH_TEST);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].text, "최소한 1번 이상 설정 하시요 !!");

  dlg.SetDlgItemText(IDC_DCAM_FLASH_COUNT, "2");
  Click(dlg, IDC_DCAM_FLASH_TEST);
  dlg.SendMessage(WM_TIMER, kDcamFlashTimer, 0);
  EXPECT_EQ(dlg.FlashCount(), 1);
  dlg.SendMessage(WM_TIMER, kDcamFlashTimer, 0);
  EXPECT_EQ(dlg.FlashCount(), 0);  // done, ready for the next test
  // Lamp on for each flash, off again at the end in the day; a trigger per flash.
  const auto settings = ptlc.Of("setting");
  // Two flashes give three settings: on for the first, one for the second, and off at the end.
  ASSERT_EQ(settings.size(), 3u);
  EXPECT_EQ(settings[0].values[0], 1);
  EXPECT_EQ(settings[2].values[0], 0);
  EXPECT_EQ(Queued(0), 2u);

  // The DTU control values of the camera are logged in two lines.
  dlg.ShowDtuControlSetting(0);
  // rfind from position 0 matches only at the start of the text. The buffer holds the later of the
  // two lines, hence the C_2 prefix.
  EXPECT_EQ(std::string(station_.set->m_szLogText).rfind("C_2[0]: ", 0), 0u) << station_.set->m_szLogText;
}

TEST_F(CameraDialogTest, VirtualSignalPointsTheMainWindowAtTheChosenUnit) {
  // Two units, so that index 1 is a valid choice in the list.
  station_.set->ENF_THREAD_CNT = 2;
  CDcamControlDlg dlg(station_.set.get(), nullptr, nullptr, control_.get(), &login_);
  ASSERT_TRUE(dlg.Create());
  {
    ui::MessageBoxRecorder no([](const ui::RecordedBox&) { return IDNO; });
    // The selection outlives the refused attempt, and the confirmed click below uses it again.
    ui::SetSel(&dlg, IDC_DCAM_VIRTUAL_UNIT, 1);
    Click(dlg, IDC_DCAM_VIRTUAL_SIGNAL);
    EXPECT_EQ(station_.set->nCenterControlCam, 0);  // not confirmed: nothing changes
  }
  ui::MessageBoxRecorder yes([](const ui::RecordedBox&) { return IDYES; });
  Click(dlg, IDC_DCAM_VIRTUAL_SIGNAL);
  EXPECT_EQ(station_.set->m_nVirtualSignalUnit, 1);
  EXPECT_EQ(station_.set->nCenterControlCam, 1);
}

}  // namespace
