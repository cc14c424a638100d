/*
 * Fills and reads dialog controls by number. Combo box helpers share one checked lookup. Number
 * readers work on the control's text, either converting a leading part leniently or accepting only
 * a whole number in range.
 */
#include "ui/dialog_helpers.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "ui/controls.h"

namespace ui {

namespace {

// The cast gives null for a missing control or another kind, so callers need just one test.
CComboBox* Combo(const CWnd* dlg, int id) { return dlg ? dynamic_cast<CComboBox*>(dlg->GetDlgItem(id)) : nullptr; }

}  // namespace

void AddTable(const CWnd* dlg, int id, const TextTable& table, int count) {
  if (CComboBox* c = Combo(dlg, id)) {
    for (int i = 0; i < count && i < table.count; ++i) c->AddString(table[i]);
  }
}

void SetSel(const CWnd* dlg, int id, int index) {
  if (CComboBox* c = Combo(dlg, id)) c->SetCurSel(index);
}

int GetSel(const CWnd* dlg, int id) {
  CComboBox* c = Combo(dlg, id);
  return c != nullptr ? c->GetCurSel() : CB_ERR;
}

int ReadNumber(const CWnd* dlg, int id, int chars) {
  if (!dlg || chars <= 0) return 0;
  std::string text = dlg->GetDlgItemText(id);
  // Cut before converting: with chars 3, "12345" reads as 123.
  text.resize(std::min(text.size(), static_cast<size_t>(chars)));
  return std::atoi(text.c_str());
}

}  // namespace ui

namespace ui {

bool ParseNumberInRange(const std::string& text, int low, int high, int* value) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  // With low at 0 or above a sign stays unread, so "-5" fails for want of digits.
  if (i < text.size() && (text[i] == '-' || text[i] == '+') && low < 0) negative = text[i++] == '-';
  long long v = 0;
  bool digits = false;
  // The cap on v ends long digit runs before they overflow; digits left unread then fail the
  // end-of-text test below.
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && v <= 100000000) {
    v = v * 10 + (text[i++] - '0');
    digits = true;
  }
  while (i < text.size() && text[i] == ' ') ++i;
  if (!digits || i != text.size()) return false;
  if (negative) v = -v;
  if (v < low || v > high) return false;
  *value = static_cast<int>(v);
  return true;
}

bool ReadNumberInRange(const CWnd* dlg, int id, int low, int high, int* value) {
  return dlg != nullptr && ParseNumberInRange(dlg->GetDlgItemText(id), low, high, value);
}

}  // namespace ui
