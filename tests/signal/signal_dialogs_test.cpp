// The signal settings window and the capture board's control window, offscreen over a
// fixture red-light station.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <cstring>

#include "links/dtu/dtu_fixture.h"
#include "platform/ini.h"
#include "sdk/sim_capture_board.h"
#include "settings/local_memory_set.h"
#include "signal/cls_lattice.h"
#include "signal/signal_set_dlg.h"
#include "support/gui_test_support.h"
#include "support/login_script.h"
#include "ui/dialog_helpers.h"
#include "ui/gui.h"

namespace {

// Works two dialogs through their Qt widgets, as an operator would, then checks what the clicks
// left behind in the settings in memory, the ini file, the system log and the simulated board's
// registers. The first fixture supplies the station, a recorder that answers message boxes and a
// scripted login, and its helpers find a widget by control id, so a dialog must be created before
// they are used. The second fixture adds a simulated capture board and the lattice that runs on
// it.
constexpr const char* kMemoryIni = "D:/M3QT2/Data/LocalMemorySet.ini";

class SignalDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tvtest::GuiApp();
    ASSERT_TRUE(ui::InitGui());
  }
  // Qt holds deleteLater() requests until an event loop runs, and no test runs one, so they are
  // delivered here to keep widgets from outliving their test.
  void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  // click() runs the connected handlers before it returns, so results can be checked on the next
  // line. A failed ASSERT leaves only this helper; the test itself goes on.
  static void Click(CDialog& dlg, int id) {
    auto* b = dynamic_cast<QAbstractButton*>(ui::WidgetOf(dlg.GetDlgItem(id)));
    ASSERT_NE(b, nullptr) << id;
    b->click();
  }
  static void Type(CDialog& dlg, int id, const char* text) {
    auto* e = dynamic_cast<QLineEdit*>(ui::WidgetOf(dlg.GetDlgItem(id)));
    ASSERT_NE(e, nullptr) << id;
    e->setText(QString::fromUtf8(text));
  }
  // Qt signals an index change only when the index differs from the current one, so choosing the
  // entry already shown triggers nothing.
  static void Choose(CDialog& dlg, int id, int index) {
    auto* c = dynamic_cast<QComboBox*>(ui::WidgetOf(dlg.GetDlgItem(id)));
    ASSERT_NE(c, nullptr) << id;
    c->setCurrentIndex(index);
  }
  // Reads the file, not the settings in memory, to prove that a value was stored. A missing key
  // gives an empty string, and text beyond 31 characters is cut.
  static std::string Key(const char* key) {
    char text[32] = {};
    GetPrivateProfileStringA("SignalEnforceInfo", key, "", text, sizeof(text), kMemoryIni);
    return text;
  }
  std::string DataFolder() { return station_.root.Path("d/M3QT2/Data"); }
  // Makes protected changes ask for a login; the id appears as "[kim]" in the log lines. Without
  // this call the lamp cycle test stores its changes although its scripted login would fail.
  void NormalOperationWithLogins() {
    station_.set->OPERATION_MODE = 0;
    station_.set->LOGIN_USE = 1;
    std::strcpy(station_.set->szLoginId, "kim");
  }
  CLocalMemorySet& Memory() { return *station_.set->m_pLocalMemorySet; }

  dtutest::DtuStation station_;
  ui::MessageBoxRecorder boxes_;
  // Logins fail until Set(true); runs counts how often one was asked.
  tvtest::ScriptedLogin login_{false};
};

TEST_F(SignalDialogTest, ProtectedChangesWriteNothingUntilALoginSucceeds) {
  NormalOperationWithLogins();
  Memory().INTUT_LAMP_TYPE = 2;
  CSignalSetDlg dlg(station_.set.get(), &login_, station_.files.get());
  ASSERT_TRUE(dlg.Create());
  // Taken after Create(), so anything written while opening cannot be mistaken for the effect of a
  // click.
  const auto files = tvtest::SnapshotFiles(DataFolder());
  const int street = Memory().STREET_TYPE;
  const BYTE mask = station_.set->byInputLampMask;

  Choose(dlg, IDC_SS_LAMP_HEAD, 2);  // "4등(적/황/좌/직)"
  Click(dlg, IDC_SS_LAMP_HEAD_SET);
  Type(dlg, IDC_SS_DELAY, "700");
  Click(dlg, IDC_SS_DELAY_SET);
  Type(dlg, IDC_SS_STREET, "4");
  Click(dlg, IDC_SS_OK);
  EXPECT_EQ(login_.runs, 3);
  {
    // While this recorder lives, each box is answered with Cancel. The login count staying at 3
    // shows that the confirmation comes before the login.
    ui::MessageBoxRecorder cancel([](const ui::RecordedBox&) { return IDCANCEL; });
    Click(dlg, IDC_SS_OK);
    Click(dlg, IDC_SS_LAMP_HEAD_SET);
  }
  EXPECT_EQ(login_.runs, 3);
  // This is the station's old value, not the chosen index: index 2 is stored as 3, as the
  // successful login shows below.
  EXPECT_EQ(Memory().SIGNLAMP_TYPE, 2);
  EXPECT_EQ(station_.set->byInputLampMask, mask);
  EXPECT_EQ(Memory().STREET_TYPE, street);
  EXPECT_EQ(tvtest::SnapshotFiles(DataFolder()), files);
  const std::string log = station_.SystemLog();
  EXPECT_NE(log.find("[kim] 로그인 실패. 신호변경 설정정보 실패[]"), std::string::npos);
  EXPECT_NE(log.find("[kim] 로그인 실패. 신호등 위반시간 실패[]"), std::string::npos);
  EXPECT_NE(log.find("신호위반 설정정보 설정 취소"), std::string::npos);

  // A delay outside 100 to 1000 ms is refused before any login is asked.
  Type(dlg, IDC_SS_DELAY, "5000");
  Click(dlg, IDC_SS_DELAY_SET);
  EXPECT_EQ(login_.runs, 3);

  login_.Set(true);
  Click(dlg, IDC_SS_LAMP_HEAD_SET);
  EXPECT_EQ(Memory().SIGNLAMP_TYPE, 3);
  EXPECT_EQ(station_.set->byInputLampMask, 0x2F);
  EXPECT_EQ(Key("SIGNLAMP_TYPE"), "3");
  Type(dlg, IDC_SS_DELAY, "700");
  Click(dlg, IDC_SS_DELAY_SET);
  EXPECT_EQ(Key("SIGNAL_DELAY_TIME"), "700");
  // The street field still holds the "4" typed before the refused logins, so a refusal must not
  // reset the fields.
  Click(dlg, IDC_SS_OK);
  EXPECT_EQ(Memory().STREET_TYPE, 4);
  EXPECT_EQ(Key("STREET_TYPE"), "4");
}

TEST_F(SignalDialogTest, LampStatesStopAtTenAndTheCycleIsStored) {
  Memory().SIGNALLAMP_CYCLE_CNT = 4;
  CSignalSetDlg dlg(station_.set.get(), &login_, station_.files.get());
  ASSERT_TRUE(dlg.Create());
  // The index is the count less one: 4 is shown at index 3, and index 9 is stored as 10.
  EXPECT_EQ(ui::GetSel(&dlg, IDC_SS_CYCLE_CNT), 3);
  Choose(dlg, IDC_SS_CYCLE_CNT, 9);
  Click(dlg, IDC_SS_CYCLE_SET);
  EXPECT_EQ(Memory().SIGNALLAMP_CYCLE_CNT, 10);
  EXPECT_EQ(Key("SIGNALLAMP_CYCLE_CNT"), "10");

  // Saving right after opening writes ten zeros.
  Click(dlg, IDC_SS_STATE_SAVE);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(Memory().SIGNALLAMP_SET[k], 0) << k;

  auto* list = dynamic_cast<CListBox*>(dlg.GetDlgItem(IDC_SS_STATE_LIST));
  ASSERT_NE(list, nullptr);
  const int shown = list->GetCount();  // the stored states of the site
  Choose(dlg, IDC_SS_STATE, 1);        // 적색
  // Ten additions fill the work list and the eleventh is refused with a log line. The states
  // listed at opening do not count towards the ten, hence shown + 10.
  for (int k = 0; k < 11; ++k) Click(dlg, IDC_SS_STATE_ADD);
  EXPECT_EQ(list->GetCount(), shown + 10);
  EXPECT_EQ(dlg.WorkList().Position(), 10);
  EXPECT_NE(station_.SystemLog().find("신호등 등록 거부"), std::string::npos);

  // After Reset the next state is the first entry again.
  Click(dlg, IDC_SS_STATE_RESET);
  EXPECT_EQ(list->GetCount(), 0);
  const int states[] = {1, 5, 8};  // 적색, 적+좌, 녹+황
  for (int s : states) {
    Choose(dlg, IDC_SS_STATE, s);
    Click(dlg, IDC_SS_STATE_ADD);
  }
  Click(dlg, IDC_SS_STATE_SAVE);
  // A combo index is not always the stored value: 1 and 5 stay as they are, but index 8 is stored
  // as 10. Unused places are filled with zeros.
  const int want[10] = {1, 5, 10, 0, 0, 0, 0, 0, 0, 0};
  for (int k = 0; k < 10; ++k) EXPECT_EQ(Memory().SIGNALLAMP_SET[k], want[k]) << k;
  // The ini keys count from one, so SIGNALLAMP_SET_3 holds element 2 of the array.
  EXPECT_EQ(Key("SIGNALLAMP_SET_3"), "10");
  Click(dlg, IDC_SS_STATE_LOAD);
  // Loading lists only the three states; the seven zeros after them are not shown.
  ASSERT_EQ(list->GetCount(), 3);
  EXPECT_EQ(list->GetText(1), "적+좌");
}

class ClsDialogTest : public SignalDialogTest {
 protected:
  // The board must be installed before the lattice initialises its device.
  void SetUp() override {
    SignalDialogTest::SetUp();
    clsboard::SimCaptureBoardConfig c;
    c.free_run = false;
    board_ = std::make_shared<clsboard::SimCaptureBoard>(c);
    clsboard::SetCaptureBoard(board_);
    lattice_ = std::make_unique<CClsLattice>(station_.set.get());
    lattice_->InitCaptureBuffers();
    ASSERT_EQ(lattice_->DeviceInit(), 1);
  }
  // Reverse order of SetUp: the lattice goes while its board is still installed.
  void TearDown() override {
    lattice_.reset();
    clsboard::SetCaptureBoard(nullptr);
    SignalDialogTest::TearDown();
  }
  std::shared_ptr<clsboard::SimCaptureBoard> board_;
  std::unique_ptr<CClsLattice> lattice_;
};

// The file dialog is replaced by a chosen path.
class ScriptedClsDlg : public CNClsLatticeDlg {
 public:
  using CNClsLatticeDlg::CNClsLatticeDlg;
  std::string chosen;
  int asked = 0;

 protected:
  // An empty chosen path plays a cancelled dialog: the call is counted, but the path is left
  // untouched.
  bool ChooseRecording(std::string* path) override {
    ++asked;
    if (chosen.empty()) return false;
    *path = chosen;
    return true;
  }
};

TEST_F(ClsDialogTest, SlidersProgramTheDecoderAndSetSaveStoresTheChosenSet) {
  ScriptedClsDlg dlg(station_.set.get(), lattice_.get());
  ASSERT_TRUE(dlg.Create());
  dlg.DefaultSet();
  auto* brightness = dynamic_cast<QSlider*>(ui::WidgetOf(dlg.GetDlgItem(IDC_CLS_BRIGHTNESS)));
  ASSERT_NE(brightness, nullptr);
  EXPECT_EQ(brightness->minimum(), -127);
  brightness->setValue(-20);
  // Negative values are written as a two's complement byte: 256 - 20 = 236 = 0xEC.
  EXPECT_EQ(board_->DecoderRegister('P', 1), 0xEC);
  EXPECT_EQ(board_->DecoderRegister('P', 16 + 1), 0);  // only the current channel
  char text[16] = {};
  dlg.GetDlgItemText(IDC_CLS_EDIT_BRIGHTNESS, text, sizeof(text));
  EXPECT_STREQ(text, "-20");
  auto* sharpness = dynamic_cast<QSlider*>(ui::WidgetOf(dlg.GetDlgItem(IDC_CLS_SHARPNESS)));
  sharpness->setValue(15);
  EXPECT_EQ(board_->DecoderRegister('P', 3), 0x0F);

  // The day/night choice decides which set the save writes, so it must come first.
  Choose(dlg, IDC_CLS_DAY_NIGHT, 1);
  Click(dlg, IDC_CLS_SET_SAVE);
  EXPECT_EQ(Memory().NIGHT_CLS_COLOR_BRIGHTNESS, -20);
  EXPECT_EQ(Memory().NIGHT_CLS_COLOR_SHARPNESS, 15);
  // No step here moves the contrast, so finding it in the file shows that the save covers more
  // than the sliders touched.
  char saved[16] = {};
  GetPrivateProfileStringA("MovingCameraInfo", "NIGHT_CLS_COLOR_CONTRAST", "", saved, sizeof(saved), kMemoryIni);
  EXPECT_STREQ(saved, "100");
  // Loading the night set gives every channel the saved brightness.
  dlg.SetDayNightDecoder(1);
  // Channels lie 16 registers apart, so 48 + 1 is the brightness of the fourth, which the slider
  // never reached.
  EXPECT_EQ(board_->DecoderRegister('P', 48 + 1), 0xEC);
  dlg.GetDlgItemText(IDC_CLS_EDIT_BRIGHTNESS, text, sizeof(text));
  EXPECT_STREQ(text, "-20");

  // FileOpen with nothing chosen opens nothing; Close only hides.
  Click(dlg, IDC_CLS_FILE_OPEN);
  EXPECT_EQ(dlg.asked, 1);
  EXPECT_EQ(lattice_->ReplayFrames(), 0u);
  // Shown first, as otherwise the hidden state checked after Close would prove nothing.
  dlg.ShowWindow(SW_SHOW);
  Click(dlg, IDC_CLS_CLOSE);
  EXPECT_FALSE(dlg.IsWindowVisible());
  EXPECT_NE(dlg.GetSafeHwnd(), nullptr);
}

}  // namespace
