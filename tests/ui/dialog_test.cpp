/*
 * Builds dialogs from one shared template and checks that each control's model, which the code
 * reads and sets by control number, agrees with the Qt widget on the screen. Changes are driven
 * from both sides: setters on the dialog are checked in the widget, while clicks, typed text and
 * keys on the widget are checked in the model and in the handlers that ran. TestDialog records
 * what its handlers saw, and the fixture creates a fresh one for each of its tests. Other tests
 * send messages and call setters from worker threads, where the GUI thread has to pump its queue
 * before the results show. Modal runs and data exchange use dialog classes of their own.
 */
#include "ui/dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTreeWidget>
#include <atomic>
#include <thread>

#include "platform/trace.h"
#include "platform/window.h"
#include "support/gui_test_support.h"
#include "support/test_support.h"
#include "ui/gui.h"

namespace {

using ui::Ctl;

// The three radio numbers must stay consecutive and in this order, because CheckRadioButton and
// GetCheckedRadioButton take a first and a last number and DDX_Radio counts from the first.
enum {
  IDC_NAME = 1001,
  IDC_COUNT,
  IDC_LABEL,
  IDC_GROUP,
  IDC_SAVE,
  IDC_RADIO_A,
  IDC_RADIO_B,
  IDC_RADIO_C,
  IDC_MODE,
  IDC_LEVEL,
  IDC_LOG,
  IDC_ROWS,
  IDC_PROGRESS,
  IDC_SLIDER,
  IDC_TAB,
  IDC_APPLY,
  IDC_HIDDEN,
  IDC_LAMP,
  IDC_NOTE,
};

// A line feed separates the entries of lists and tabs and the column titles of the list control,
// so "Time\nLane\nSpeed" makes three columns. The tests count on these entries, on their order and
// on the two edit widths, so a change here has to be followed there.
const ui::DlgItem kItems[] = {
    {-1, Ctl::Static, "이름", 5, 5, 40, 10},
    {IDC_NAME, Ctl::Edit, "", 50, 5, 80, 12},
    {IDC_COUNT, Ctl::Edit, "", 50, 20, 40, 12, ui::kNumber},
    {IDC_LABEL, Ctl::Static, "start", 100, 20, 60, 10},
    {IDC_GROUP, Ctl::Group, "모드", 5, 35, 120, 50},
    {IDC_SAVE, Ctl::Check, "저장", 10, 45, 50, 10},
    {IDC_RADIO_A, Ctl::Radio, "A", 10, 58, 30, 10, ui::kGroup},
    {IDC_RADIO_B, Ctl::Radio, "B", 45, 58, 30, 10},
    {IDC_RADIO_C, Ctl::Radio, "C", 80, 58, 30, 10},
    {IDC_MODE, Ctl::DropList, "None\nBackup", 130, 5, 60, 60},
    {IDC_LEVEL, Ctl::DropDown, "0\n1\n2", 130, 20, 60, 60},
    {IDC_LOG, Ctl::ListBox, "", 130, 40, 100, 50, ui::kSort},
    {IDC_ROWS, Ctl::ListCtrl, "Time\nLane\nSpeed", 5, 95, 200, 50},
    {IDC_PROGRESS, Ctl::Progress, "", 5, 150, 100, 8},
    {IDC_SLIDER, Ctl::Slider, "", 110, 150, 100, 12},
    {IDC_TAB, Ctl::Tab, "Camera 1\nCamera 2", 5, 165, 100, 14},
    {IDC_APPLY, Ctl::Button, "Apply", 110, 165, 40, 14},
    {IDC_HIDDEN, Ctl::Button, "No Save", 155, 165, 40, 14, ui::kHidden},
    {IDC_LAMP, Ctl::Icon, "", 200, 165, 20, 20},
    {IDC_NOTE, Ctl::Edit, "", 210, 95, 40, 50, ui::kMultiline | ui::kWantReturn},
    {IDOK, Ctl::DefButton, "확   인", 150, 185, 45, 14},
    {IDCANCEL, Ctl::Button, "취   소", 200, 185, 45, 14},
};

const ui::DlgTemplate kTemplate{200, "Test Dialog", 260, 205, "굴림", 9, 0, kItems};

// Turns each notice into a counter or a recorded value, so a test can tell both that a handler ran
// and what it could read from the model at that moment.
class TestDialog : public CDialog {
 public:
  // The handlers are mapped before Create, so they are in place when the controls come up. They
  // capture this, so the object has to stay at its address; the fixture holds it by unique_ptr.
  TestDialog() : CDialog(kTemplate) {
    MapClicked(IDC_APPLY, [this] { ++applied; });
    MapSelChange(IDC_MODE, [this] { mode_seen.push_back(GetDlgItemText(IDC_MODE)); });
    MapSelChange(IDC_LOG, [this] { ++log_selections; });
    MapEditChange(IDC_NAME, [this] { name_seen.push_back(GetDlgItemText(IDC_NAME)); });
    MapClicked(IDC_SAVE, [this] { save_clicks.push_back(static_cast<int>(IsDlgButtonChecked(IDC_SAVE))); });
    // The sum goes back as the message result, which lets a sender in another thread prove that
    // its own message was answered: 10 and 20 give 30.
    MapMessage(WM_USER + 5, [this](WPARAM w, LPARAM l) -> LRESULT {
      handled_on = std::this_thread::get_id();
      user_messages.push_back({w, l});
      return static_cast<LRESULT>(w + l);
    });
  }

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    ++inits;
    return TRUE;
  }
  // The counter goes up before the base class ends the dialog; without the base call the window
  // would stay up.
  void OnOK() override {
    ++oks;
    CDialog::OnOK();
  }
  void OnCancel() override {
    ++cancels;
    CDialog::OnCancel();
  }
  // TRUE marks the key as consumed, so Escape never gets as far as OnCancel while swallow_escape
  // is set.
  BOOL PreTranslateMessage(MSG* msg) override {
    return swallow_escape && msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE;
  }
  void OnTimer(uintptr_t id) override { timers.push_back(id); }
  // The length comes from cbData because the sender leaves out the terminating zero. The bytes are
  // copied, since the block belongs to the sender and is valid only during the call.
  BOOL OnCopyData(COPYDATASTRUCT* cds) override {
    copied.assign(static_cast<const char*>(cds->lpData), cds->cbData);
    return TRUE;
  }

  int inits = 0, oks = 0, cancels = 0, applied = 0, log_selections = 0;
  bool swallow_escape = false;
  std::vector<std::string> mode_seen, name_seen;
  std::vector<int> save_clicks;
  std::vector<std::pair<WPARAM, LPARAM>> user_messages;
  // Overwritten by each WM_USER + 5, so it names the thread of the latest one.
  std::thread::id handled_on;
  std::vector<uintptr_t> timers;
  std::string copied;
};

// Gives null when the control's widget is not a W, so W must be the Qt class, or a base of it,
// that the control is built with.
template <class W>
W* Widget(CWnd* dlg, int id) {
  return dynamic_cast<W*>(ui::WidgetOf(dlg->GetDlgItem(id)));
}

// sendEvent delivers the key press before it returns, so the caller can check the counters on the
// next line without pumping.
void SendKey(QWidget* to, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(to, &press);
}

class DialogTest : public ::testing::Test {
 protected:
  // The application object must exist before any widget is made, so GuiApp comes first. The
  // ASSERTs stop the setup at the first failure, and the test body is then not run.
  void SetUp() override {
    tvtest::GuiApp();
    ASSERT_TRUE(ui::InitGui());
    dlg_ = std::make_unique<TestDialog>();
    ASSERT_TRUE(dlg_->Create());
  }
  // Widgets released with deleteLater wait for a DeferredDelete event. Sending those events here
  // destroys them before the next test opens a window with the same title.
  void TearDown() override {
    dlg_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Runs the GUI thread's queued work.
  void Settle() { QCoreApplication::processEvents(); }

  tvtest::TempStationRoot root_;
  std::unique_ptr<TestDialog> dlg_;
};

TEST_F(DialogTest, TemplateBuildsEveryControlByNumber) {
  TestDialog& d = *dlg_;
  EXPECT_EQ(d.inits, 1);
  EXPECT_NE(d.m_hWnd, nullptr);
  // The title is "Test Dialog", so this also shows that the lookup ignores case.
  EXPECT_EQ(FindWindow(nullptr, "test dialog"), d.m_hWnd);
  EXPECT_EQ(d.GetWindowText(), "Test Dialog");
  EXPECT_NE(dynamic_cast<CEdit*>(d.GetDlgItem(IDC_NAME)), nullptr);
  EXPECT_NE(dynamic_cast<CStatic*>(d.GetDlgItem(IDC_LABEL)), nullptr);
  EXPECT_NE(dynamic_cast<CButton*>(d.GetDlgItem(IDC_SAVE)), nullptr);
  EXPECT_NE(dynamic_cast<CComboBox*>(d.GetDlgItem(IDC_MODE)), nullptr);
  EXPECT_NE(dynamic_cast<CListBox*>(d.GetDlgItem(IDC_LOG)), nullptr);
  EXPECT_NE(dynamic_cast<CListCtrl*>(d.GetDlgItem(IDC_ROWS)), nullptr);
  EXPECT_NE(dynamic_cast<CProgressCtrl*>(d.GetDlgItem(IDC_PROGRESS)), nullptr);
  EXPECT_NE(dynamic_cast<CSliderCtrl*>(d.GetDlgItem(IDC_SLIDER)), nullptr);
  EXPECT_NE(dynamic_cast<CTabCtrl*>(d.GetDlgItem(IDC_TAB)), nullptr);
  EXPECT_EQ(d.GetDlgItem(4242), nullptr);
  // The default number comes from the template's one DefButton item.
  EXPECT_EQ(d.GetDefID(), IDOK);
  // Labels and list items come from the template.
  EXPECT_EQ(d.GetDlgItemText(IDC_LABEL), "start");
  EXPECT_EQ(d.GetDlgItemText(IDC_SAVE), "저장");
  auto* mode = static_cast<CComboBox*>(d.GetDlgItem(IDC_MODE));
  ASSERT_EQ(mode->GetCount(), 2);
  EXPECT_EQ(mode->GetLBText(1), "Backup");
  // A filled drop list starts with nothing selected, in the model and in the widget alike, whereas
  // the tab control below starts on its first tab.
  EXPECT_EQ(mode->GetCurSel(), CB_ERR);
  EXPECT_EQ(Widget<QComboBox>(&d, IDC_MODE)->currentIndex(), -1);
  EXPECT_EQ(static_cast<CListCtrl*>(d.GetDlgItem(IDC_ROWS))->GetColumnCount(), 3);
  EXPECT_EQ(Widget<QTreeWidget>(&d, IDC_ROWS)->headerItem()->text(2), "Speed");
  EXPECT_EQ(static_cast<CTabCtrl*>(d.GetDlgItem(IDC_TAB))->GetCurSel(), 0);
  // Hidden controls stay hidden; the group frame lies behind its controls.
  EXPECT_FALSE(d.GetDlgItem(IDC_HIDDEN)->IsWindowVisible());
  EXPECT_TRUE(Widget<QPushButton>(&d, IDC_HIDDEN)->isHidden());
  EXPECT_TRUE(d.GetDlgItem(IDC_APPLY)->IsWindowVisible());
  // Dialog units follow the font: a wider item is wider on screen.
  EXPECT_GT(ui::WidgetOf(d.GetDlgItem(IDC_NAME))->width(), ui::WidgetOf(d.GetDlgItem(IDC_COUNT))->width());
}

TEST_F(DialogTest, TextsAndNumbersByNumber) {
  TestDialog& d = *dlg_;
  d.SetDlgItemText(IDC_NAME, "Lane 1");
  EXPECT_EQ(d.GetDlgItemText(IDC_NAME), "Lane 1");
  EXPECT_EQ(Widget<QLineEdit>(&d, IDC_NAME)->text(), "Lane 1");
  // Four bytes hold three characters and the terminating zero, so "Lane 1" is cut to "Lan" and the
  // returned length leaves the zero out.
  char buf[4];
  EXPECT_EQ(d.GetDlgItemText(IDC_NAME, buf, sizeof(buf)), 3);
  EXPECT_STREQ(buf, "Lan");

  // The cast only carries the bits of -25 through the unsigned parameter; by default the value is
  // written as a signed number.
  d.SetDlgItemInt(IDC_COUNT, static_cast<UINT>(-25));
  EXPECT_EQ(d.GetDlgItemText(IDC_COUNT), "-25");
  BOOL ok = FALSE;
  EXPECT_EQ(static_cast<int>(d.GetDlgItemInt(IDC_COUNT, &ok)), -25);
  EXPECT_TRUE(ok);
  // Read as unsigned, the minus sign makes the text invalid, so the result is 0 with ok set to
  // FALSE.
  EXPECT_EQ(d.GetDlgItemInt(IDC_COUNT, &ok, FALSE), 0u);
  EXPECT_FALSE(ok);
  struct Case {
    const char* text;
    UINT value;
    BOOL ok;
  };
  // Leading blanks and a plus sign are accepted and parsing stops at the first character that is
  // no digit, so "  57km" gives 57. A number too large for 32 bits fails as a whole instead of
  // wrapping, and ok is what tells a failure from a real 0.
  for (const Case& c : {Case{"  57km", 57, TRUE}, Case{"", 0, FALSE}, Case{"abc", 0, FALSE},
                        Case{"99999999999", 0, FALSE}, Case{"+8", 8, TRUE}}) {
    d.SetDlgItemText(IDC_COUNT, c.text);
    EXPECT_EQ(d.GetDlgItemInt(IDC_COUNT, &ok), c.value) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }

  // Korean texts are CP949 in the model and Unicode on the screen, both ways.
  auto utf8 = [](const char8_t* s) { return QString::fromUtf8(reinterpret_cast<const char*>(s)); };
  EXPECT_EQ(Widget<QCheckBox>(&d, IDC_SAVE)->text(), utf8(u8"저장"));
  Widget<QLineEdit>(&d, IDC_NAME)->setText(utf8(u8"단속 차선"));
  // The comparison holds because plain literals in this source are CP949 bytes too; built with
  // another execution character set they would differ from the model's text.
  EXPECT_EQ(d.GetDlgItemText(IDC_NAME), "단속 차선");
  // Four syllables of two bytes and one space make 9.
  EXPECT_EQ(d.GetDlgItemText(IDC_NAME).size(), 9u);  // two bytes a syllable

  // A multi-line edit keeps the original line ends in its text.
  d.SetDlgItemText(IDC_NOTE, "a\r\nb");
  EXPECT_EQ(d.GetDlgItemText(IDC_NOTE), "a\r\nb");
  d.SetDlgItemText(IDC_LABEL, "changed");
  EXPECT_EQ(Widget<QLabel>(&d, IDC_LABEL)->text(), "changed");
  d.SetWindowText("DTU Control");
  EXPECT_EQ(FindWindow(nullptr, "DTU Control"), d.m_hWnd);
  EXPECT_EQ(ui::WidgetOf(&d)->windowTitle(), "DTU Control");
}

TEST_F(DialogTest, CheckBoxesAndRadioGroups) {
  TestDialog& d = *dlg_;
  d.CheckDlgButton(IDC_SAVE, BST_CHECKED);
  EXPECT_EQ(d.IsDlgButtonChecked(IDC_SAVE), static_cast<UINT>(BST_CHECKED));
  EXPECT_TRUE(Widget<QCheckBox>(&d, IDC_SAVE)->isChecked());

  // One call checks the given button and clears the others in the range, so the second call needs
  // no separate step to uncheck B.
  d.CheckRadioButton(IDC_RADIO_A, IDC_RADIO_C, IDC_RADIO_B);
  EXPECT_EQ(d.GetCheckedRadioButton(IDC_RADIO_A, IDC_RADIO_C), IDC_RADIO_B);
  d.CheckRadioButton(IDC_RADIO_A, IDC_RADIO_C, IDC_RADIO_C);
  EXPECT_EQ(d.GetCheckedRadioButton(IDC_RADIO_A, IDC_RADIO_C), IDC_RADIO_C);
  EXPECT_EQ(d.IsDlgButtonChecked(IDC_RADIO_B), 0u);
  // A click of the person changes the group's models through the widgets.
  static_cast<QAbstractButton*>(ui::WidgetOf(d.GetDlgItem(IDC_RADIO_A)))->click();
  EXPECT_EQ(d.GetCheckedRadioButton(IDC_RADIO_A, IDC_RADIO_C), IDC_RADIO_A);
  EXPECT_EQ(d.IsDlgButtonChecked(IDC_RADIO_C), 0u);
  // Unchecking the checked radio of an exclusive group works too.
  d.CheckDlgButton(IDC_RADIO_A, BST_UNCHECKED);
  // 0 means that no button in the range is checked. Qt refuses to uncheck the checked button of an
  // exclusive group through setChecked, so passing the state straight to the widget would leave A
  // on.
  EXPECT_EQ(d.GetCheckedRadioButton(IDC_RADIO_A, IDC_RADIO_C), 0);
  EXPECT_FALSE(Widget<QAbstractButton>(&d, IDC_RADIO_A)->isChecked());

  // The check box's click handler sees the new state.
  Widget<QCheckBox>(&d, IDC_SAVE)->click();
  // The single entry also shows that CheckDlgButton above ran no handler: the click alone is
  // reported, and it turns the box from checked to unchecked.
  ASSERT_EQ(d.save_clicks.size(), 1u);
  EXPECT_EQ(d.save_clicks[0], BST_UNCHECKED);
}

TEST_F(DialogTest, ComboBoxes) {
  TestDialog& d = *dlg_;
  auto* mode = static_cast<CComboBox*>(d.GetDlgItem(IDC_MODE));
  // A drop list's text selects the first item it begins, case-blind; no match keeps it.
  d.SetDlgItemText(IDC_MODE, "backup");
  EXPECT_EQ(mode->GetCurSel(), 1);
  EXPECT_EQ(d.GetDlgItemText(IDC_MODE), "Backup");
  d.SetDlgItemText(IDC_MODE, "Other");
  EXPECT_EQ(mode->GetCurSel(), 1);
  // An index past the two items is an error and also clears the selection, unlike the unmatched
  // text above.
  EXPECT_EQ(mode->SetCurSel(5), CB_ERR);
  EXPECT_EQ(mode->GetCurSel(), CB_ERR);
  EXPECT_EQ(Widget<QComboBox>(&d, IDC_MODE)->currentIndex(), -1);

  mode->ResetContent();
  for (int h = 0; h < 24; ++h) mode->AddString(std::to_string(h).c_str());
  // The hours 0 to 23 take the indexes 0 to 23, so the next item lands at 24.
  EXPECT_EQ(mode->AddString("사용안함"), 24);
  EXPECT_EQ(mode->GetCurSel(), CB_ERR);  // adding selects nothing
  // A start of -1 searches from the first item.
  EXPECT_EQ(mode->FindStringExact(-1, "사용안함"), 24);
  EXPECT_EQ(mode->FindStringExact(-1, "25"), CB_ERR);
  mode->SetCurSel(3);
  EXPECT_EQ(mode->InsertString(0, "first"), 0);
  EXPECT_EQ(mode->GetCurSel(), 4);  // the selection moves with its item
  // DeleteString returns how many items are left: 25 plus the inserted one, less this one, is 25.
  // The deleted item was the selected one, so no selection remains.
  EXPECT_EQ(mode->DeleteString(4), 25);
  EXPECT_EQ(mode->GetCurSel(), CB_ERR);
  EXPECT_EQ(mode->SetItemData(2, 77), 0);
  EXPECT_EQ(mode->GetItemData(2), 77u);
  auto* qc = Widget<QComboBox>(&d, IDC_MODE);
  EXPECT_EQ(qc->count(), 25);
  EXPECT_EQ(qc->itemText(0), "first");

  // A person's pick: the model follows and the handler runs once.
  qc->setCurrentIndex(2);
  // Qt emits activated for a person's choice and not for setCurrentIndex, so the test emits it by
  // hand. Item 2 is "1", because "first" now stands before "0".
  emit qc->activated(2);
  EXPECT_EQ(mode->GetCurSel(), 2);
  ASSERT_EQ(d.mode_seen.size(), 1u);
  EXPECT_EQ(d.mode_seen[0], "1");

  // A drop-down with an edit field reads by its text.
  auto* level = static_cast<CComboBox*>(d.GetDlgItem(IDC_LEVEL));
  level->SetCurSel(2);
  EXPECT_EQ(d.GetDlgItemText(IDC_LEVEL), "2");
  d.SetDlgItemText(IDC_LEVEL, "255");
  // 255 is not among the listed items 0, 1 and 2; the edit field keeps free text where a drop list
  // would ignore it.
  EXPECT_EQ(d.GetDlgItemInt(IDC_LEVEL), 255u);
  EXPECT_EQ(Widget<QComboBox>(&d, IDC_LEVEL)->currentText(), "255");
}

TEST_F(DialogTest, ListBoxSortsAndSelects) {
  TestDialog& d = *dlg_;
  auto* log = static_cast<CListBox*>(d.GetDlgItem(IDC_LOG));
  // The list is sorted, so AddString returns the place the line was sorted into: "a" goes in front
  // of "b" at 0, and "c" goes to the end at 2.
  EXPECT_EQ(log->AddString("10:00:02 : b"), 0);
  EXPECT_EQ(log->AddString("10:00:01 : a"), 0);
  EXPECT_EQ(log->AddString("10:00:03 : c"), 2);
  EXPECT_EQ(log->GetText(1), "10:00:02 : b");
  // Into a caller's buffer, never beyond its size.
  char small[9] = {};
  char guard[4] = {'G', 'G', 'G', 'G'};
  // Nine bytes take eight characters and the terminating zero, which cuts the line after the time.
  EXPECT_EQ(log->GetText(1, small, sizeof(small)), 8);
  EXPECT_STREQ(small, "10:00:02");
  EXPECT_EQ(std::string(guard, 4), "GGGG");
  EXPECT_EQ(log->GetText(7, small, sizeof(small)), LB_ERR);
  EXPECT_EQ(static_cast<CComboBox*>(d.GetDlgItem(IDC_MODE))->GetLBText(1, small, 4), 3);
  EXPECT_STREQ(small, "Bac");
  EXPECT_EQ(log->SetCurSel(1), 1);
  // Deleting the row above the selected one returns the 2 rows left and moves the selection from 1
  // to 0, so it stays on the same line.
  EXPECT_EQ(log->DeleteString(0), 2);
  EXPECT_EQ(log->GetCurSel(), 0);
  EXPECT_EQ(log->DeleteString(9), LB_ERR);
  auto* ql = Widget<QListWidget>(&d, IDC_LOG);
  ASSERT_EQ(ql->count(), 2);
  EXPECT_EQ(ql->item(0)->text(), "10:00:02 : b");
  EXPECT_EQ(ql->currentRow(), 0);
  EXPECT_EQ(d.log_selections, 0);  // set by code: no notice
  // Changing the row in the widget stands for a person's pick: the model follows and the handler
  // runs, which the code's own SetCurSel did not cause.
  ql->setCurrentRow(1);
  EXPECT_EQ(log->GetCurSel(), 1);
  EXPECT_EQ(d.log_selections, 1);
}

TEST_F(DialogTest, ListControlProgressSliderTabAndIcon) {
  TestDialog& d = *dlg_;
  auto* rows = static_cast<CListCtrl*>(d.GetDlgItem(IDC_ROWS));
  EXPECT_EQ(rows->InsertItem(0, "09:00"), 0);
  EXPECT_EQ(rows->InsertItem(0, "08:00"), 0);
  // An index past the end is brought back to the end. The rows are now 08:00, 09:00 and 10:00.
  EXPECT_EQ(rows->InsertItem(99, "10:00"), 2);
  EXPECT_TRUE(rows->SetItemText(1, 2, "57"));
  // The three columns are numbered 0 to 2, so column 3 is refused.
  EXPECT_FALSE(rows->SetItemText(1, 3, "x"));
  EXPECT_EQ(rows->GetItemText(1, 0), "09:00");
  EXPECT_EQ(rows->GetItemText(1, 2), "57");
  rows->SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(rows->GetNextItem(-1, LVNI_SELECTED), 2);
  // Removing row 0 moves the selected row from 2 to 1, and the "57" set on row 1 is now in row 0.
  EXPECT_TRUE(rows->DeleteItem(0));
  EXPECT_EQ(rows->GetSelectionMark(), 1);
  auto* qt = Widget<QTreeWidget>(&d, IDC_ROWS);
  ASSERT_EQ(qt->topLevelItemCount(), 2);
  EXPECT_EQ(qt->topLevelItem(0)->text(2), "57");
  EXPECT_EQ(qt->indexOfTopLevelItem(qt->currentItem()), 1);

  auto* progress = static_cast<CProgressCtrl*>(d.GetDlgItem(IDC_PROGRESS));
  progress->SetRange(0, 4);
  progress->SetStep(1);
  // SetPos returns the position before the call, here 0, and not the one it sets.
  EXPECT_EQ(progress->SetPos(9), 0);
  EXPECT_EQ(progress->GetPos(), 4);  // kept inside the range
  // From 4 a step of 1 would reach 5, one past the upper limit; the bar then shows 1 and not the
  // lower limit 0.
  progress->StepIt();
  EXPECT_EQ(progress->GetPos(), 1);  // past the end it starts over
  EXPECT_EQ(Widget<QProgressBar>(&d, IDC_PROGRESS)->value(), 1);

  auto* slider = static_cast<CSliderCtrl*>(d.GetDlgItem(IDC_SLIDER));
  slider->SetRange(10, 20);
  slider->SetPos(15);
  EXPECT_EQ(slider->GetPos(), 15);
  EXPECT_EQ(Widget<QSlider>(&d, IDC_SLIDER)->value(), 15);

  auto* tab = static_cast<CTabCtrl*>(d.GetDlgItem(IDC_TAB));
  EXPECT_EQ(tab->InsertItem(2, "Radar"), 2);
  // The return value is the tab selected before, the first one.
  EXPECT_EQ(tab->SetCurSel(2), 0);
  EXPECT_EQ(tab->GetCurSel(), 2);
  EXPECT_EQ(Widget<QTabBar>(&d, IDC_TAB)->currentIndex(), 2);

  auto* lamp = static_cast<CStatic*>(d.GetDlgItem(IDC_LAMP));
  HICON green = ui::CreateSolidIcon(RGB(0, 200, 0));
  lamp->SetIcon(green);
  EXPECT_EQ(lamp->GetIcon(), green);
  EXPECT_FALSE(Widget<QLabel>(&d, IDC_LAMP)->pixmap().isNull());
}

TEST_F(DialogTest, EnableShowFocusFontAndColour) {
  TestDialog& d = *dlg_;
  CWnd* apply = d.GetDlgItem(IDC_APPLY);
  // EnableWindow reports whether the control was disabled before the call: FALSE here, and TRUE
  // when it is enabled again below.
  EXPECT_FALSE(apply->EnableWindow(FALSE));
  EXPECT_FALSE(apply->IsWindowEnabled());
  EXPECT_FALSE(ui::WidgetOf(apply)->isEnabled());
  EXPECT_TRUE(apply->EnableWindow(TRUE));
  d.GetDlgItem(IDC_HIDDEN)->ShowWindow(SW_SHOW);
  EXPECT_TRUE(d.GetDlgItem(IDC_HIDDEN)->IsWindowVisible());

  CFont small, large;
  ASSERT_TRUE(small.CreateFont(13, 0, 0, 0, FW_SEMIBOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "System"));
  // The weight asked for is normal, so the bold result checked below can only come from the face
  // name.
  ASSERT_TRUE(large.CreateFont(26, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial Bold"));
  EXPECT_GT(large.qfont().pixelSize(), small.qfont().pixelSize());
  EXPECT_TRUE(large.qfont().bold());  // the face is the bold one
  d.GetDlgItem(IDC_NAME)->SetFont(&large);
  EXPECT_EQ(ui::WidgetOf(d.GetDlgItem(IDC_NAME))->font().pixelSize(), large.qfont().pixelSize());

  d.GetDlgItem(IDC_NAME)->SetTextColor(RGB(0, 0, 255));
  EXPECT_EQ(ui::WidgetOf(d.GetDlgItem(IDC_NAME))->palette().color(QPalette::Text), QColor(0, 0, 255));

  d.ShowWindow(SW_SHOW);
  d.GetDlgItem(IDC_COUNT)->SetFocus();
  // Focus may arrive through later window events, so the condition runs the event queue on each
  // try instead of checking once.
  EXPECT_TRUE(tvtest::WaitFor([&] {
    QCoreApplication::processEvents();
    return CWnd::GetFocus() == d.GetDlgItem(IDC_COUNT);
  }));
}

TEST_F(DialogTest, ButtonsEditsAndKeysReachTheirHandlers) {
  TestDialog& d = *dlg_;
  Widget<QPushButton>(&d, IDC_APPLY)->click();
  EXPECT_EQ(d.applied, 1);

  // Typing into an edit changes the model and tells the dialog.
  Widget<QLineEdit>(&d, IDC_NAME)->setText("12");
  EXPECT_EQ(d.GetDlgItemText(IDC_NAME), "12");
  ASSERT_FALSE(d.name_seen.empty());
  EXPECT_EQ(d.name_seen.back(), "12");

  // Enter presses the default button (OK), Escape cancels, unless the dialog swallows it.
  d.ShowWindow(SW_SHOW);
  QWidget* dialog = ui::WidgetOf(&d);
  // Keys go to the widget that has the focus, as a person's would; if none has it, the dialog
  // itself takes them.
  QWidget* receiver = QApplication::focusWidget() ? QApplication::focusWidget() : dialog;
  SendKey(receiver, Qt::Key_Return);
  EXPECT_EQ(d.oks, 1);
  EXPECT_FALSE(d.IsWindowVisible());  // a modeless dialog hides when ended
  d.ShowWindow(SW_SHOW);
  // Looked up again because hiding and showing the dialog can change which widget has the focus.
  receiver = QApplication::focusWidget() ? QApplication::focusWidget() : dialog;
  d.swallow_escape = true;
  SendKey(receiver, Qt::Key_Escape);
  EXPECT_EQ(d.cancels, 0);
  d.swallow_escape = false;
  SendKey(receiver, Qt::Key_Escape);
  EXPECT_EQ(d.cancels, 1);

  // The close box is Cancel.
  d.ShowWindow(SW_SHOW);
  dialog->close();
  EXPECT_EQ(d.cancels, 2);
}

TEST_F(DialogTest, UserMessagesFromAWorkerRunOnTheGuiThread) {
  TestDialog& d = *dlg_;
  HWND h = FindWindow(nullptr, "Test Dialog");
  ASSERT_EQ(h, d.m_hWnd);
  // Atomic because the worker writes it while the GUI thread polls it.
  std::atomic<LRESULT> sent{0};
  std::thread worker([&] {
    PostMessage(h, WM_USER + 5, 3, 4);
    // This send returns only after the GUI thread has run the handler, so the test has to pump
    // before it joins; joining first would leave both threads waiting.
    sent = SendMessage(h, WM_USER + 5, 10, 20);  // waits for the GUI thread
  });
  ASSERT_TRUE(ui::PumpUntil([&] { return sent.load() == 30; }));
  worker.join();
  ASSERT_EQ(d.user_messages.size(), 2u);
  // The posted message was queued before the sent one and is handled first.
  EXPECT_EQ(d.user_messages[0], std::make_pair(WPARAM{3}, LPARAM{4}));
  EXPECT_EQ(d.handled_on, std::this_thread::get_id());

  std::thread copier([&] {
    const char text[] = "10:00:00 DTU answer";
    // The block and its text live on this thread's stack, which is enough because SendMessage does
    // not return until the dialog has dealt with them.
    COPYDATASTRUCT cds{1005, sizeof(text) - 1, text};
    SendMessage(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  });
  ASSERT_TRUE(ui::PumpUntil([&] { return !d.copied.empty(); }));
  copier.join();
  EXPECT_EQ(d.copied, "10:00:00 DTU answer");

  d.SetTimer(7, 5);
  // Waiting for a second tick shows that the timer repeats until KillTimer.
  ASSERT_TRUE(ui::PumpUntil([&] { return d.timers.size() >= 2; }));
  d.KillTimer(7);
  EXPECT_EQ(d.timers[0], 7u);
}

// Another program of the station's user sends a dialog a WM_NOTIFY and a WM_COPYDATA
// with made-up pointers, then floods it with 60,000-byte sends while the GUI thread is
// busy: the dialog stays alive, handles a bounded number of them and serves on.
TEST_F(DialogTest, MadeUpPointersAndAFloodFromOutsideLeaveTheDialogAlive) {
  TestDialog& d = *dlg_;
  platform::TraceCapture trace;
  ASSERT_TRUE(tvtest::SendWireDatagram("Test Dialog", 1, 0x4E, 0, IDC_APPLY, 0x1234));
  ASSERT_TRUE(tvtest::SendWireDatagram("Test Dialog", 2, WM_COPYDATA, 0, 0, 0xdead));
  ASSERT_TRUE(trace.WaitFor("WM_COPYDATA without its bytes"));
  // The division gives the number of whole 60,000-byte payloads that fit the limit, and 20 more
  // take the total past it whatever the limit is.
  const size_t flood = platform::MessageLoop::kMaxQueuedBytes / 60000 + 20;
  for (size_t i = 0; i < flood; ++i)
    ASSERT_TRUE(tvtest::SendWireDatagram("Test Dialog", 2, WM_COPYDATA, 1, 0, 0, std::string(60000, 'a')));
  ASSERT_TRUE(trace.WaitFor("message queue full"));
  std::atomic<LRESULT> sent{0};
  // With the flood behind it, an ordinary send still gets its answer, 1 + 2 = 3, so the queue has
  // begun to take messages again.
  std::thread worker([&] { sent = SendMessage(d.m_hWnd, WM_USER + 5, 1, 2); });
  ASSERT_TRUE(ui::PumpUntil([&] { return sent.load() == 3; }));
  worker.join();
  // The notice carried the Apply button's number, yet the button's handler must not have run.
  EXPECT_EQ(d.applied, 0);
  EXPECT_EQ(d.copied, std::string(60000, 'a'));
}

TEST_F(DialogTest, SettersFromAWorkerReachTheWidgetsInOrder) {
  TestDialog& d = *dlg_;
  auto* log = static_cast<CListBox*>(d.GetDlgItem(IDC_LOG));
  std::string read_back;
  std::thread worker([&] {
    d.SetDlgItemText(IDC_NAME, "from worker");
    read_back = d.GetDlgItemText(IDC_NAME);  // the model answers at once
    for (int i = 0; i < 50; ++i) {
      char line[32];
      // The zero padding makes the sorted order of the list equal to the number order, with "00
      // line" first and "49 line" last.
      std::snprintf(line, sizeof(line), "%02d line", i);
      log->AddString(line);
    }
    log->DeleteString(0);
    // Deleting "00 line" leaves 49 lines, so 48 is the last index and holds "49 line".
    log->SetCurSel(48);
    d.GetDlgItem(IDC_APPLY)->EnableWindow(FALSE);
  });
  // Joining here without pumping works because none of the worker's calls waits for the GUI
  // thread; a setter that did would hang the test. After the join read_back can be read without a
  // lock.
  worker.join();
  EXPECT_EQ(read_back, "from worker");
  // The widgets follow on the GUI thread.
  auto* edit = Widget<QLineEdit>(&d, IDC_NAME);
  auto* list = Widget<QListWidget>(&d, IDC_LOG);
  ASSERT_TRUE(ui::PumpUntil([&] { return edit->text() == "from worker" && list->count() == 49; }));
  EXPECT_EQ(list->item(0)->text(), "01 line");
  EXPECT_EQ(list->item(48)->text(), "49 line");
  EXPECT_EQ(list->currentRow(), 48);
  EXPECT_FALSE(Widget<QPushButton>(&d, IDC_APPLY)->isEnabled());
  EXPECT_EQ(d.name_seen.back(), "from worker");  // the change notice ran on the GUI thread
}

// A modal run ends by the OK button, by EndDialog from a worker, or at once from
// OnInitDialog.
class ModalDialog : public CDialog {
 public:
  explicit ModalDialog(std::function<void(ModalDialog&)> on_init) : CDialog(kTemplate), on_init_(std::move(on_init)) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // Runs after the base class has set up the dialog, so the callback can already use the
    // controls or end the run.
    on_init_(*this);
    return TRUE;
  }

 private:
  std::function<void(ModalDialog&)> on_init_;
};

TEST(ModalDialogTest, DoModalReturnsTheEndResult) {
  tvtest::GuiApp();
  tvtest::TempStationRoot root;
  {
    ModalDialog dlg([](ModalDialog& d) {
      ui::RunOnGui([&d] { static_cast<QPushButton*>(ui::WidgetOf(d.GetDlgItem(IDOK)))->click(); });
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // The window is gone when DoModal returns, although the dialog object is still alive.
    EXPECT_EQ(dlg.m_hWnd, nullptr);
  }
  {
    std::thread worker;
    // The thread uses the dialog by reference, so it is joined before dlg leaves the scope; a
    // std::thread destroyed while still joinable would also end the program.
    ModalDialog dlg([&worker](ModalDialog& d) { worker = std::thread([&d] { d.EndDialog(IDABORT); }); });
    EXPECT_EQ(dlg.DoModal(), IDABORT);
    worker.join();
  }
  {
    ModalDialog dlg([](ModalDialog& d) { d.EndDialog(IDNO); });
    EXPECT_EQ(dlg.DoModal(), IDNO);
  }
}

// Data exchange binds members to controls and moves values both ways.
class ExchangeDialog : public CDialog {
 public:
  ExchangeDialog() : CDialog(kTemplate) {}
  // One list of bindings serves both directions, and dx decides which way the values move. Create
  // runs it once to fill the controls, and UpdateData(TRUE) runs it to read them back.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Control(dx, IDC_LOG, m_log);
    DDX_Text(dx, IDC_NAME, name);
    DDX_Text(dx, IDC_COUNT, count);
    DDX_Check(dx, IDC_SAVE, save);
    DDX_CBIndex(dx, IDC_MODE, mode);
    DDX_Radio(dx, IDC_RADIO_A, radio);
  }
  CListBox m_log;
  std::string name = "first";
  // mode is an item index and radio counts from IDC_RADIO_A, so 1 selects "Backup" and 2 checks C.
  int count = 42, save = 1, mode = 1, radio = 2;
};

TEST(DataExchangeTest, MembersAndControlsExchangeBothWays) {
  tvtest::GuiApp();
  tvtest::TempStationRoot root;
  ExchangeDialog d;
  ASSERT_TRUE(d.Create());
  EXPECT_EQ(d.GetDlgItemText(IDC_NAME), "first");
  EXPECT_EQ(d.GetDlgItemText(IDC_COUNT), "42");
  EXPECT_EQ(d.IsDlgButtonChecked(IDC_SAVE), 1u);
  EXPECT_EQ(d.GetDlgItemText(IDC_MODE), "Backup");
  EXPECT_EQ(d.GetCheckedRadioButton(IDC_RADIO_A, IDC_RADIO_C), IDC_RADIO_C);
  d.m_log.AddString("via member");
  EXPECT_EQ(static_cast<CListBox*>(d.GetDlgItem(IDC_LOG))->GetText(0), "via member");
  // The member and the dialog's own control object share one window handle, so a line added
  // through either is seen through the other.
  EXPECT_EQ(d.m_log.m_hWnd, d.GetDlgItem(IDC_LOG)->m_hWnd);

  d.SetDlgItemText(IDC_NAME, "second");
  d.SetDlgItemText(IDC_COUNT, "x");
  d.CheckRadioButton(IDC_RADIO_A, IDC_RADIO_C, IDC_RADIO_A);
  static_cast<CComboBox*>(d.GetDlgItem(IDC_MODE))->SetCurSel(0);
  d.UpdateData(TRUE);
  EXPECT_EQ(d.name, "second");
  // "x" is no number, so the member becomes 0 and does not keep its 42.
  EXPECT_EQ(d.count, 0);
  EXPECT_EQ(d.mode, 0);
  EXPECT_EQ(d.radio, 0);
}

}  // namespace
