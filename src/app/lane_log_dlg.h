// CLaneLogDlg: a small monitor with two scrolling lists of message lines, newest on top.
// Each list keeps at most 1500 lines: the 1501st line trims it to its 500 newest and its
// oldest line. The button "S" stops and restarts the intake; closing the window hides it.
#pragma once

#include "ui/dialog.h"

inline constexpr int IDC_LANE_LOG_ONE = 1470;
inline constexpr int IDC_LANE_LOG_TWO = 1471;
inline constexpr int IDC_LANE_LOG_INTAKE = 1472;

class CLaneLogDlg : public CDialog {
 public:
  explicit CLaneLogDlg(CWnd* parent = nullptr);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  // list 0 writes into the upper list, 1 into the lower one; other values do nothing.
  // GUI thread (the main dialog's thread).
  void AddLog(int list, const char* text);

  CListBox m_lstOne;
  CListBox m_lstTwo;
  int m_nLinesOne = 0;
  int m_nLinesTwo = 0;
  int m_bShowLines = 1;
  // The widest line of each list in pixels (the lists' horizontal extent).
  int m_nExtentOne = 0;
  int m_nExtentTwo = 0;

 protected:
  void OnClose() override;

 private:
  void AddLine(CListBox& list, int& lines, int& extent, const char* text);
};
