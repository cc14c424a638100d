// CLaneLogDlg: a small monitor with two scrolling lists of message lines, newest on top.
// Each list keeps at most 1500 lines: the 1501st line trims it to its 500 newest and its
// oldest line. The button "S" stops and restarts the intake; closing the window hides it.
//
// The station feeds it the status window's lines (camera one in the upper list, camera two
// in the lower one) with their time, so the operator sees the history of what the status
// window showed. Other threads hand lines in with PostLog.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "ui/dialog.h"

inline constexpr int IDC_LANE_LOG_ONE = 1470;
inline constexpr int IDC_LANE_LOG_TWO = 1471;
inline constexpr int IDC_LANE_LOG_INTAKE = 1472;

class CLaneLogDlg : public CDialog {
 public:
  explicit CLaneLogDlg(CWnd* parent = nullptr);
  ~CLaneLogDlg() override;  // GUI thread

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  // list 0 writes into the upper list, 1 into the lower one; other values do nothing.
  // GUI thread (the main dialog's thread).
  void AddLog(int list, const char* text);
  // Any thread: the line goes into the list on the GUI thread. It is dropped (and
  // counted) when more than kMaxPending lines wait or the window is gone by then.
  void PostLog(int list, const char* text);
  uint32_t DroppedLines() const { return m_feed->dropped.load(); }
  static constexpr int kMaxPending = 256;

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

  // What the lines handed to the GUI thread share with the window; the window leaves it
  // (dlg null) when it goes, so a line still queued then is dropped.
  struct Feed {
    std::atomic<CLaneLogDlg*> dlg{nullptr};
    std::atomic<int> pending{0};
    std::atomic<uint32_t> dropped{0};
  };
  std::shared_ptr<Feed> m_feed = std::make_shared<Feed>();
};
