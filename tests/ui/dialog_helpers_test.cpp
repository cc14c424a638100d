// The list and number helpers of the table-driven dialogs.
#include "ui/dialog_helpers.h"

#include <gtest/gtest.h>

#include "support/gui_test_support.h"
#include "support/test_support.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/gui.h"

namespace {

using ui::Ctl;

// The static 1003 stands in as a target of the wrong kind for list calls, and the number 4444 used
// below is absent from this table.
const ui::DlgItem kItems[] = {
    {1001, Ctl::DropList, "", 5, 5, 60, 60},
    {1002, Ctl::Edit, "", 5, 25, 60, 12},
    {1003, Ctl::Static, "label", 5, 45, 60, 10},
};
const ui::DlgTemplate kTemplate{300, "Helpers", 100, 70, "굴림", 9, 0, kItems};

const char* const kHours[] = {"00", "01", "02", "03"};
const ui::TextTable kHourTable{kHours, 4};

TEST(DialogHelpers, ListsAndNumbersByControlNumber) {
  tvtest::GuiApp();
  tvtest::TempStationRoot root;
  ASSERT_TRUE(ui::InitGui());
  CDialog dlg(kTemplate);
  ASSERT_TRUE(dlg.Create());
  auto* list = static_cast<CComboBox*>(dlg.GetDlgItem(1001));

  // AddTable appends and does not clear: the first call adds 3 entries, and the second has its
  // count of 99 cut to the table's 4, so the list ends at 3 + 4 = 7.
  ui::AddTable(&dlg, 1001, kHourTable, 3);  // the first three only
  ASSERT_EQ(list->GetCount(), 3);
  EXPECT_EQ(list->GetLBText(2), "02");
  ui::AddTable(&dlg, 1001, kHourTable, 99);  // never beyond the table
  EXPECT_EQ(list->GetCount(), 7);
  EXPECT_STREQ(kHourTable[4], "");
  EXPECT_STREQ(kHourTable[-1], "");
  ui::AddTable(&dlg, 1003, kHourTable, 4);  // not a combo box: nothing

  EXPECT_EQ(ui::GetSel(&dlg, 1001), CB_ERR);
  ui::SetSel(&dlg, 1001, 1);
  EXPECT_EQ(ui::GetSel(&dlg, 1001), 1);
  ui::SetSel(&dlg, 1001, 40);  // out of range: no selection
  EXPECT_EQ(ui::GetSel(&dlg, 1001), CB_ERR);
  EXPECT_EQ(ui::GetSel(&dlg, 1003), CB_ERR);
  EXPECT_EQ(ui::GetSel(&dlg, 4444), CB_ERR);

  struct Case {
    const char* text;
    int chars;
    int value;
  };
  // The character limit cuts the text before it is parsed, so "123456" with 5 characters reads as
  // 12345, and "99" with 0 characters reads as 0. Leading blanks and a trailing unit are skipped,
  // a minus sign counts, and text without digits gives 0.
  const Case cases[] = {{"123456", 5, 12345}, {"  42km", 5, 42}, {"-7", 5, -7}, {"abc", 5, 0}, {"", 5, 0},
                        {"99", 0, 0}};
  for (const Case& c : cases) {
    dlg.SetDlgItemText(1002, c.text);
    EXPECT_EQ(ui::ReadNumber(&dlg, 1002, c.chars), c.value) << c.text;
  }
  EXPECT_EQ(ui::ReadNumber(&dlg, 4444, 5), 0);  // no such control
}

}  // namespace
