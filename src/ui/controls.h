// Controls of dialogs. Objects of these classes are made by the dialog from its template
// (found with GetDlgItem and cast to the kind the template gives) or bound to a member
// with DDX_Control. Every member may be called from any thread (see ui/wnd.h); texts are
// CP949.
#pragma once

#include <string>

#include "ui/wnd.h"

inline constexpr int CB_ERR = -1;
inline constexpr int LB_ERR = -1;
inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;
inline constexpr int BST_INDETERMINATE = 2;
inline constexpr int LVCFMT_LEFT = 0;
inline constexpr int LVCFMT_RIGHT = 1;
inline constexpr int LVCFMT_CENTER = 2;
inline constexpr UINT LVNI_ALL = 0;
inline constexpr UINT LVNI_SELECTED = 2;
inline constexpr UINT LVIS_FOCUSED = 1;
inline constexpr UINT LVIS_SELECTED = 2;
inline constexpr DWORD LVS_EX_GRIDLINES = 0x01;
inline constexpr DWORD LVS_EX_FULLROWSELECT = 0x20;

namespace ui {

class CStatic : public CWnd {
 public:
  HICON SetIcon(HICON icon);
  HICON GetIcon() const;
};

class CEdit : public CWnd {
 public:
  // The person can type at most `max` bytes (CP949; 0: no limit); texts set by code are
  // kept whole.
  void SetLimitText(UINT max);
  UINT GetLimitText() const;
  BOOL SetReadOnly(BOOL read_only = TRUE);
};

// Push button, default push button, check box, radio button or group box.
class CButton : public CWnd {
 public:
  void SetCheck(int check);
  int GetCheck() const;
};

// Drop list, or drop-down with an edit field (its text is the window text).
class CComboBox : public CWnd {
 public:
  int AddString(LPCSTR text);                // in order, or sorted for a sorted list; returns the index
  int InsertString(int index, LPCSTR text);  // index -1 appends
  int DeleteString(UINT index);              // returns the count left, CB_ERR when out of range
  void ResetContent();
  int GetCount() const;
  int SetCurSel(int index);  // -1 clears; out of range clears and gives CB_ERR
  int GetCurSel() const;
  // Into a buffer of `capacity` bytes (a longer text is cut); the bytes copied, or CB_ERR.
  int GetLBText(int index, LPSTR buffer, int capacity) const;
  std::string GetLBText(int index) const;
  int GetLBTextLen(int index) const;
  // Items equal to the text (ASCII letters case-blind), searched after start (-1: all).
  int FindStringExact(int start, LPCSTR text) const;
  // Items beginning with the text (case-blind); selects the first found; CB_ERR keeps
  // the selection.
  int FindString(int start, LPCSTR text) const;
  int SelectString(int start, LPCSTR text);
  int SetItemData(int index, uintptr_t data);
  uintptr_t GetItemData(int index) const;
};

class CListBox : public CWnd {
 public:
  int AddString(LPCSTR text);
  int InsertString(int index, LPCSTR text);
  int DeleteString(UINT index);
  void ResetContent();
  int GetCount() const;
  int SetCurSel(int index);
  int GetCurSel() const;
  // Into a buffer of `capacity` bytes (a longer text is cut); the bytes copied, or LB_ERR.
  int GetText(int index, LPSTR buffer, int capacity) const;
  std::string GetText(int index) const;
  int GetTextLen(int index) const;
  int FindStringExact(int start, LPCSTR text) const;
  int SetItemData(int index, uintptr_t data);
  uintptr_t GetItemData(int index) const;
  int SetTopIndex(int index);
};

// A report view: rows of texts under column headings.
class CListCtrl : public CWnd {
 public:
  int InsertColumn(int column, LPCSTR heading, int format = LVCFMT_LEFT, int width = -1);
  BOOL DeleteColumn(int column);
  int GetColumnCount() const;
  int InsertItem(int row, LPCSTR text);  // row past the end appends; returns the row
  BOOL SetItemText(int row, int column, LPCSTR text);
  std::string GetItemText(int row, int column) const;
  BOOL DeleteItem(int row);
  BOOL DeleteAllItems();
  int GetItemCount() const;
  BOOL SetItemData(int row, uintptr_t data);
  uintptr_t GetItemData(int row) const;
  int GetSelectionMark() const;
  // LVNI_SELECTED: the selected row after start (-1: from the first); -1 when none.
  int GetNextItem(int start, UINT flags) const;
  BOOL SetItemState(int row, UINT state, UINT mask);
  BOOL EnsureVisible(int row, BOOL partial_ok);
  DWORD SetExtendedStyle(DWORD styles);
  DWORD GetExtendedStyle() const;
};

class CProgressCtrl : public CWnd {
 public:
  void SetRange(short lower, short upper) { SetRange32(lower, upper); }
  void SetRange32(int lower, int upper);
  void GetRange(int& lower, int& upper) const;
  int SetPos(int pos);  // returns the previous position
  int GetPos() const;
  int OffsetPos(int delta);
  int SetStep(int step);
  int StepIt();  // wraps to the lower bound past the upper one
};

class CSliderCtrl : public CWnd {
 public:
  void SetRange(int min, int max, BOOL redraw = FALSE);
  int GetRangeMin() const;
  int GetRangeMax() const;
  void SetPos(int pos);
  int GetPos() const;
  void SetTicFreq(int freq);
};

// The strip of tabs; the dialog shows and hides the controls of each page itself.
class CTabCtrl : public CWnd {
 public:
  int InsertItem(int index, LPCSTR text);
  BOOL DeleteItem(int index);
  BOOL DeleteAllItems();
  int GetItemCount() const;
  int SetCurSel(int index);  // returns the previous selection
  int GetCurSel() const;
};

}  // namespace ui

using ui::CButton;
using ui::CComboBox;
using ui::CEdit;
using ui::CListBox;
using ui::CListCtrl;
using ui::CProgressCtrl;
using ui::CSliderCtrl;
using ui::CStatic;
using ui::CTabCtrl;
