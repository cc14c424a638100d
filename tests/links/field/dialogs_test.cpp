// The field-equipment dialogs: their panel texts and number rules as plain functions, and
// the windows offscreen against the links and simulated devices.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "field_fixture.h"
#include "links/field/emu_control.h"
#include "links/field/emu_monitor_dlg.h"
#include "links/field/field_dialogs.h"
#include "links/field/fnd_control.h"
#include "links/field/fnd_info_dlg.h"
#include "links/field/power_equip_dlg.h"
#include "links/field/ptlc_control.h"
#include "links/field/ptlc_ctrl_dlg.h"
#include "platform/ini.h"
#include "support/gui_test_support.h"
#include "ui/gui.h"

namespace {

using fieldtest::Bytes;
using fieldtest::kWait;

std::string TextOf(const field::PanelTexts& texts, int id) {
  for (const auto& [control, text] : texts) {
    if (control == id) return text;
  }
  return "<none>";
}

// The record starts zeroed, so each expected text comes either from a field set here or from a
// plain zero.
TEST(FieldPanelTexts, PtlcStatusPanel) {
  PtlcStatusInfo r{};
  r.byAnswer0 = 1;
  r.byStatusInfo = 3;
  r.wValue[0] = 1023;
  r.wValue[5] = 640;
  r.byAnswer14[0] = 1;   // 14: minus
  r.byAnswer14[1] = 7;   // 15
  r.byAnswer14[4] = 1;   // 18: light control on
  r.byAnswer14[5] = 1;   // 19: light 1 link error
  r.byAnswer14[6] = 1;   // 20: xenon
  r.byAnswer14[8] = 85;  // 22
  // A code without a text of its own is shown as the bare number, here "9" in control 1298.
  r.byAnswer14[10] = 9;  // 24: no such kind
  const auto t = field::PtlcStatusTexts(r);
  EXPECT_EQ(TextOf(t, 1282), "1:정상");
  EXPECT_EQ(TextOf(t, 1307), "3:이상");
  EXPECT_EQ(TextOf(t, 1283), "1023");
  EXPECT_EQ(TextOf(t, 1288), "640");
  // Two bytes share this control: the first gives the sign (1 is minus), the second the amount 7.
  EXPECT_EQ(TextOf(t, 1289), "- 7");
  EXPECT_EQ(TextOf(t, 1292), "1:ON");
  EXPECT_EQ(TextOf(t, 1293), "1:통신에러");
  EXPECT_EQ(TextOf(t, 1294), "1:제논");
  // Nothing above sets a value for this control; the zeroed record alone yields the error text.
  EXPECT_EQ(TextOf(t, 1295), "0:에러");
  EXPECT_EQ(TextOf(t, 1296), "85 %");
  EXPECT_EQ(TextOf(t, 1298), "9");
}

// The two units code a negative temperature differently: the first has a sign byte before the
// amount, the second keeps the sign in the top bit of a single byte.
TEST(FieldPanelTexts, EmuAndSecondEmuPanels) {
  BYTE emu[kEmuStatusSize] = {};
  emu[3] = 2;
  emu[4] = 1;
  emu[5] = 12;
  emu[11] = 1;
  emu[22] = 30;
  auto t = field::EmuStatusTexts(emu);
  EXPECT_EQ(TextOf(t, 1200), "2:현재상태유지");
  EXPECT_EQ(TextOf(t, 1201), "-12");
  EXPECT_EQ(TextOf(t, 1205), "1:열림");
  EXPECT_EQ(TextOf(t, 1230), "30 분");
  // Only the state and the sign byte change. The 12 in byte 5 stays, so the same amount now reads
  // "+12", and state 3, which has no text, shows as its number.
  emu[3] = 3;
  emu[4] = 0;
  t = field::EmuStatusTexts(emu);
  EXPECT_EQ(TextOf(t, 1200), "3");
  EXPECT_EQ(TextOf(t, 1201), "+12");

  BYTE darno[kDarnoEmuStatusSize] = {};
  darno[0] = 4;
  darno[10] = 1;
  // 0x85 is the top bit (minus) plus 5 in the low seven bits, hence "- 5 C". The 0x19 further down
  // has that bit clear and reads "+ 25 C".
  darno[14] = 0x85;
  darno[15] = 3;
  auto d = field::DarnoStatusTexts(darno);
  EXPECT_EQ(TextOf(d, 1435), "4");
  EXPECT_EQ(TextOf(d, 1436), "1:Open");
  EXPECT_EQ(TextOf(d, 1439), "- 5 C");
  EXPECT_EQ(TextOf(d, 1440), "Ver.3");
  darno[0] = 2;
  darno[14] = 0x19;
  d = field::DarnoStatusTexts(darno);
  EXPECT_EQ(TextOf(d, 1435), "2:통신이상");
  EXPECT_EQ(TextOf(d, 1439), "+ 25 C");
}

TEST(FieldPanelTexts, JogTimesAndDisplayBytes) {
  BYTE time = 0;
  // The flag selects the tenfold time. 26 becomes 260, or 0x104, of which one byte keeps 4;
  // without the flag 26 passes unchanged.
  ASSERT_TRUE(PtlcJogTime(true, 26, &time));
  EXPECT_EQ(time, 4);  // the low byte of 260
  ASSERT_TRUE(PtlcJogTime(false, 26, &time));
  EXPECT_EQ(time, 26);
  EXPECT_FALSE(PtlcJogTime(false, 0, &time));
  EXPECT_FALSE(PtlcJogTime(true, 256, &time));
  // Mode 0 blanks both characters, whatever the two picks are.
  EXPECT_EQ(FndDisplayBytes(0, 31, 5), (std::array<BYTE, 3>{0, 0, 0}));
  EXPECT_EQ(FndDisplayBytes(2, 12, 39), (std::array<BYTE, 3>{2, 0xB2, '.'}));
  // The picks are table indexes, not character codes. 99 and -1 lie outside the table and both
  // fall back to '0'.
  EXPECT_EQ(FndDisplayBytes(3, 99, -1), (std::array<BYTE, 3>{3, '0', '0'}));
  const BYTE content[3] = {2, 0x63, 0x31};
  // The line is the mode followed by the two character bytes in hex: 2, 63 and 31.
  EXPECT_EQ(FndStatusLine(content), "26331");
}

// The windows offscreen on the GUI thread, with the links on simulated devices.
class FieldDialogTest : public ::testing::Test {
 protected:
  // The application object has to exist before any widget is made. A failed assertion here keeps
  // the test body from running.
  void SetUp() override {
    tvtest::GuiApp();
    ASSERT_TRUE(ui::InitGui());
  }
  // No event loop runs between tests, so widgets marked for deferred deletion are freed here
  // instead of lingering into the next test.
  void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  static QPushButton* Button(CDialog& dlg, int id) { return dynamic_cast<QPushButton*>(ui::WidgetOf(dlg.GetDlgItem(id))); }
  // A failed assertion in this helper, as in Type and Pick, leaves only the helper; the calling
  // test goes on.
  static void Click(CDialog& dlg, int id) {
    QPushButton* b = Button(dlg, id);
    ASSERT_NE(b, nullptr) << id;
    b->click();
  }
  static void Type(CDialog& dlg, int id, const char* text) {
    auto* edit = dynamic_cast<QLineEdit*>(ui::WidgetOf(dlg.GetDlgItem(id)));
    ASSERT_NE(edit, nullptr) << id;
    edit->setText(QString::fromUtf8(text));
  }
  static void Pick(CDialog& dlg, int id, int index) {
    auto* qc = dynamic_cast<QComboBox*>(ui::WidgetOf(dlg.GetDlgItem(id)));
    ASSERT_NE(qc, nullptr) << id;
    qc->setCurrentIndex(index);
    // Qt emits activated only for a choice made by the user, so setting the index from code must
    // be followed by the signal for handlers that listen to it.
    emit qc->activated(index);
  }

  fieldtest::FieldStation station_;
  // Boxes add up over a whole test, so the sizes checked below are running totals: a step that is
  // refused raises the total by one.
  ui::MessageBoxRecorder boxes_;
};

// The link is declared before the dialog that holds its pointer, so the dialog is destroyed first.
TEST_F(FieldDialogTest, PtlcDialogJogsPresetsLightsAndShowsAnswers) {
  fieldtest::SimulatedDevice<sim::PtlcSimulator> unit0("COM7");
  fieldtest::SimulatedDevice<sim::PtlcSimulator> unit1("COM8");
  CPtlcControl link(station_.set.get());
  ASSERT_EQ(link.Start(), 2);
  CPTLCCtrlDlg dlg(station_.set.get(), &link);
  ASSERT_TRUE(dlg.Create());
  EXPECT_EQ(dynamic_cast<CComboBox*>(dlg.GetDlgItem(IDC_PTLC_UNIT))->GetCount(), 2);
  EXPECT_EQ(dlg.GetDlgItemText(IDC_PTLC_PAN_EDIT), "1010");
  EXPECT_EQ(dlg.GetDlgItemText(IDC_PTLC_FOCUS_EDIT), "3010");

  // Jogs while held: a lens button sends ten times the time's low byte, pan-tilt the time.
  Type(dlg, IDC_PTLC_JOG_TIME, "26");
  for (int id : {IDC_PTLC_IRIS_OPEN, IDC_PTLC_LEFT}) {
    // Press and release are emitted separately because a jog follows the button's held state.
    // Entry 1 of the 0x93 commands is already the second button's, so the first release adds none.
    emit Button(dlg, id)->pressed();
    emit Button(dlg, id)->released();
  }
  ASSERT_TRUE(unit0.device.WaitForCommand(0x93, 2, kWait));
  // The unit records a frame before it applies it: the pan jog must have moved the pan
  // before the test sets the pan below.
  ASSERT_TRUE(tvtest::WaitFor([&] { return unit0.device.Handled() >= unit0.device.All().size(); }, kWait));
  EXPECT_EQ(unit0.device.Commands(0x93)[0].data, (Bytes{4, 0, 4}));
  EXPECT_EQ(unit0.device.Commands(0x93)[1].data, (Bytes{0, 0, 26}));
  Type(dlg, IDC_PTLC_JOG_TIME, "300");
  // 300 does not fit the single byte that carries the time, so the press brings up a box.
  emit Button(dlg, IDC_PTLC_UP)->pressed();
  ASSERT_EQ(boxes_.boxes().size(), 1u);

  // The status answer's texts and the panel.
  unit0.device.SetPosition(sim::PtlcSimulator::kPan, 777);
  Click(dlg, IDC_PTLC_STATUS_REQUEST);
  // The panel changes on this thread, so the wait has to pump its events.
  ASSERT_TRUE(ui::PumpUntil([&] { return dlg.GetDlgItemText(1283) == "777"; }, kWait));
  EXPECT_EQ(dlg.GetDlgItemText(1307), "2:중지");
  auto* log = dynamic_cast<CListBox*>(dlg.GetDlgItem(IDC_PTLC_LOG));
  ASSERT_GT(log->GetCount(), 0);
  EXPECT_NE(log->GetText(0).find(" : [MainPtlc] 상태정보 응답 : 0 / OPCODE[82]"), std::string::npos);

  // A preset value outside 0 to 65535 is refused; "Preset Control" sends without saving,
  // "Save" writes pan and tilt of the chosen preset only.
  Type(dlg, IDC_PTLC_PAN_EDIT, "70000");
  // The refused value sends nothing: entry 0 of the 0x92 commands below already carries the
  // corrected 1111.
  Click(dlg, IDC_PTLC_PRESET_CONTROL);
  EXPECT_EQ(boxes_.boxes().size(), 2u);
  Type(dlg, IDC_PTLC_PAN_EDIT, "1111");
  Type(dlg, IDC_PTLC_FOCUS_EDIT, "3333");
  Click(dlg, IDC_PTLC_PRESET_CONTROL);
  ASSERT_TRUE(unit0.device.WaitForCommand(0x92, 1, kWait));
  // Each value travels high byte first: 0x0457 is 1111, 0x07DA is 2010 from a field left alone,
  // and 0x0D05 is 3333.
  EXPECT_EQ(unit0.device.Commands(0x92)[0].data, (Bytes{0x04, 0x57, 0x07, 0xDA, 0, 0, 0x0D, 0x05, 0, 0}));
  char value[32] = {};
  GetPrivateProfileStringA("PTLC1_PRESET", "PAN1_PRESET", "", value, sizeof(value), "D:/M3QT2/Data/CcuConfig.ini");
  EXPECT_STREQ(value, "1010");
  Click(dlg, IDC_PTLC_PRESET_SAVE);
  GetPrivateProfileStringA("PTLC1_PRESET", "PAN1_PRESET", "", value, sizeof(value), "D:/M3QT2/Data/CcuConfig.ini");
  EXPECT_STREQ(value, "1111");
  GetPrivateProfileStringA("PTLC1_PRESET", "FOCUS1_PRESET", "", value, sizeof(value), "D:/M3QT2/Data/CcuConfig.ini");
  // The edit held 3333 when Save was clicked, yet the stored focus is unchanged.
  EXPECT_STREQ(value, "3010");

  // The light-on time is checked (50 to 1500) before it is sent and stored.
  Pick(dlg, IDC_PTLC_LIGHT_NUMBER, 1);
  Type(dlg, IDC_PTLC_LIGHT_TIME, "49");
  Click(dlg, IDC_PTLC_LIGHT_TIME_SEND);
  EXPECT_EQ(boxes_.boxes().size(), 3u);
  Type(dlg, IDC_PTLC_LIGHT_TIME, "800");
  Click(dlg, IDC_PTLC_LIGHT_TIME_SEND);
  // List index 1 stands for light 2, whose time is kept in LIGHT_ON_TIME_RIGHT1.
  ASSERT_TRUE(tvtest::WaitFor([&] { return unit0.device.LightOnTime(2) == 800; }, kWait));
  EXPECT_EQ(station_.set->LIGHT_ON_TIME_RIGHT1, 800);
  // Stopped while the dialog and both simulated units still exist.
  link.Stop();
}

TEST_F(FieldDialogTest, PowerEquipmentDialogShowsSendsAndChecks) {
  fieldtest::SimulatedDevice<sim::EmuSimulator> unit("COM5");
  // Set before Start, whose status request fetches the value the panel must show.
  unit.device.SetTemperature(-12);
  CEmuControl emu(station_.set.get());
  CPowerEquip dlg(&emu, station_.set.get());
  // The window is created before the link starts, so that it is there when the first status answer
  // arrives.
  ASSERT_TRUE(dlg.Create());
  dlg.ShowWindow(SW_HIDE);
  ASSERT_TRUE(emu.Start());
  ASSERT_TRUE(ui::PumpUntil([&] { return dlg.GetDlgItemText(1201) == "-12"; }, kWait));
  EXPECT_EQ(dlg.GetDlgItemText(1230), "60 분");

  // The remote power reset, with the window hidden.
  dlg.SendMessage(WM_POWER_RESET_41E, 0, 0);
  ASSERT_TRUE(unit.device.WaitForCommand('B', 1, kWait));
  EXPECT_EQ(unit.device.Commands('B')[0].data, (Bytes{1, 0, 0, 0, 1, 1, 1, 1, 1}));
  dlg.ControlEmuCommPower(1);
  ASSERT_TRUE(unit.device.WaitForCommand('B', 2, kWait));
  // Output 3 was 0 in the reset frame above; this call switches it on again.
  EXPECT_EQ(unit.device.Commands('B')[1].data[3], 1);

  // The watchdog time is checked before it goes out.
  Type(dlg, IDC_PE_WDT_TIME, "61");
  Click(dlg, IDC_PE_SET_SEND);
  EXPECT_EQ(boxes_.boxes().size(), 1u);
  Type(dlg, IDC_PE_WDT_TIME, "15");
  Click(dlg, IDC_PE_SET_SEND);
  // Start sent the first 'C' frame, so the accepted 15 minutes are the second. The refused 61
  // added none.
  ASSERT_TRUE(unit.device.WaitForCommand('C', 2, kWait));
  EXPECT_EQ(unit.device.Commands('C')[1].data[2], 15);
  EXPECT_EQ(station_.set->CCU_WATCHDOG_TIME, 60);  // sent, not stored

  // "S" with port entry "3" stores AUTO_POWER_PORT 3.
  Pick(dlg, IDC_PE_AUTO_PORT, 2);
  Click(dlg, IDC_PE_AUTO_SAVE);
  EXPECT_EQ(station_.set->AUTO_POWER_PORT, 3);
  emu.Stop(false);
}

// The numeric display link is never started: the test fills the shared blocks and sends the window
// messages itself.
TEST_F(FieldDialogTest, NumericDisplayAndSecondEmuDialogsListWhatCame) {
  CFndControl fnd(station_.set.get());
  CFndInfoDlg dlg(station_.set.get(), &fnd);
  ASSERT_TRUE(dlg.Create());
  EXPECT_EQ(fnd.DisplayWindow(), kFndInfoTitle);
  BYTE* block = station_.blocks.c_FndStatusMMF->byData;
  block[0] = 2;
  block[1] = 0x63;
  block[2] = 0x31;
  dlg.SendMessage(WM_FND_424, 0xB2, 0);
  dlg.SendMessage(WM_FND_424, 0xB1, 0);  // not a display content
  auto* list = dynamic_cast<CListBox*>(dlg.GetDlgItem(IDC_FND_LIST));
  ASSERT_EQ(list->GetCount(), 1);
  // The first eight characters are the time of arrival, which varies, so they are skipped.
  EXPECT_EQ(list->GetText(0).substr(8), " : 26331");

  CEmuMonitorDlg monitor(nullptr);
  ASSERT_TRUE(monitor.Create());
  BYTE* darno = reinterpret_cast<BYTE*>(station_.blocks.c_DarnoEmuStatusMMF);
  // The block must be filled before the text message, because the monitor's panel is checked right
  // after that message with no further wait.
  darno[0] = 1;
  darno[14] = 0x85;
  const char text[] = "[MainEmu] Emu 상태정보응답";
  COPYDATASTRUCT data{kEmuTextCopyId, sizeof(text), text};
  monitor.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  auto* lines = dynamic_cast<CListBox*>(monitor.GetDlgItem(IDC_EMUMON_LIST));
  ASSERT_EQ(lines->GetCount(), 1);
  EXPECT_NE(lines->GetText(0).find(text), std::string::npos);
  EXPECT_EQ(monitor.GetDlgItemText(IDC_EMUMON_STATE), "1:정상");
  EXPECT_EQ(monitor.GetDlgItemText(IDC_EMUMON_TEMP), "- 5 C");
}

TEST_F(FieldDialogTest, AnswerListsAreCutBack) {
  CPtlcControl link(station_.set.get());
  CPTLCCtrlDlg dlg(station_.set.get(), &link);
  ASSERT_TRUE(dlg.Create());
  for (int i = 0; i < 1501; ++i) {
    const std::string text = "line " + std::to_string(i);
    // The size counts the terminating zero.
    COPYDATASTRUCT data{kPtlcTextCopyId, static_cast<DWORD>(text.size() + 1), text.c_str()};
    dlg.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  }
  auto* list = dynamic_cast<CListBox*>(dlg.GetDlgItem(IDC_PTLC_LOG));
  EXPECT_EQ(list->GetCount(), 500);
  EXPECT_NE(list->GetText(0).find("line 1500"), std::string::npos);
  EXPECT_NE(list->GetText(499).find("line 1001"), std::string::npos);

  CListBox* other = list;
  other->ResetContent();
  int count = 0;
  for (int i = 0; i < 1501; ++i) field::InsertTimedLine(other, ("x" + std::to_string(i)).c_str(), &count);
  // This cut removes 1000 of the 1501 lines from between the ends: the newest, x1500, and the
  // oldest, x0, both remain among the 501 left.
  field::TrimDropBlock(other, &count);
  EXPECT_EQ(count, 1000);
  EXPECT_EQ(other->GetCount(), 501);
  EXPECT_NE(other->GetText(0).find("x1500"), std::string::npos);
  EXPECT_NE(other->GetText(500).find("x0"), std::string::npos);
}

}  // namespace
