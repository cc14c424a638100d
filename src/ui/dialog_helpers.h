// Helpers of the table-driven dialogs: fixed text lists for drop-down lists, the
// selection of a list by control number, and the numbers of edit fields. Every settings
// dialog uses these rather than its own copies (src/settings/addition_info_dlg.cpp shows
// them at work). GUI thread, like the controls they reach.
#pragma once

#include "ui/wnd.h"

namespace ui {

// A constant table of CP949 texts, such as the items of a drop-down list; the position of
// a text is the value the dialog stores unless its user says otherwise. Out-of-range
// positions read as "".
struct TextTable {
  const char* const* texts;
  int count;
  const char* operator[](int i) const { return (i >= 0 && i < count) ? texts[i] : ""; }
};

// Appends the first `count` texts of `table` (never more than it holds) to the combo box
// `id` of `dlg`; nothing when the control is no combo box.
void AddTable(const CWnd* dlg, int id, const TextTable& table, int count);
// Selects item `index` of the combo box `id` (out of range: no selection).
void SetSel(const CWnd* dlg, int id, int index);
// The selected item of the combo box `id`; CB_ERR when none is selected or the control is
// no combo box.
int GetSel(const CWnd* dlg, int id);
// The standard conversion (leading blanks, sign, digits, as atoi) of at most `chars`
// characters of the control's text; 0 for a text without a number.
int ReadNumber(const CWnd* dlg, int id, int chars);

}  // namespace ui

namespace ui {

// The whole text of the control as a whole number (blanks around it allowed, a sign
// allowed when low is below 0) from low to high. False, with *value unchanged, for an
// empty text, a text that is not a number or a number out of range.
bool ReadNumberInRange(const CWnd* dlg, int id, int low, int high, int* value);
// The same check on a text.
bool ParseNumberInRange(const std::string& text, int low, int high, int* value);

}  // namespace ui
