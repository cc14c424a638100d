/*
 * Builds the two-list log window and carries lines from other threads to it. PostLog reserves a
 * place in a bounded queue and hands the line to the GUI thread, where AddLog picks the list and
 * AddLine inserts, measures and trims. The queued work holds the shared Feed and not the window,
 * so it can still run after the window is gone.
 */
#include "app/lane_log_dlg.h"

#include <cstdio>
#include <string>

#include "platform/trace.h"
#include "ui/gui.h"

namespace {

const ui::DlgItem kItems[] = {
    {IDC_LANE_LOG_ONE, ui::Ctl::ListBox, "", 0, 5, 310, 108, ui::kSort},
    {IDC_LANE_LOG_TWO, ui::Ctl::ListBox, "", 0, 115, 310, 108, ui::kSort},
    {IDC_LANE_LOG_INTAKE, ui::Ctl::Button, "S", 316, 6, 28, 20},
};

const ui::DlgTemplate kTemplate{190, "Dialog", 350, 229, "굴림", 8, 0, kItems};

constexpr int kBorderWidth = 1;  // the system's border width
constexpr int kTrimAbove = 1500;
constexpr int kTrimKeep = 500;
constexpr int kTrimCount = 1000;

}  // namespace

CLaneLogDlg::CLaneLogDlg(CWnd* parent) : CDialog(kTemplate, parent) {
  m_feed->dlg.store(this);
  MapClicked(IDC_LANE_LOG_INTAKE, [this] { m_bShowLines = m_bShowLines == 0 ? 1 : 0; });
}

CLaneLogDlg::~CLaneLogDlg() { m_feed->dlg.store(nullptr); }

void CLaneLogDlg::PostLog(int list, const char* text) {
  if ((list != 0 && list != 1) || text == nullptr) return;
  std::shared_ptr<Feed> feed = m_feed;
  // The place is reserved before the test and given back on refusal, so threads posting together
  // cannot pass the limit: with 256 lines waiting, the next is refused.
  if (feed->pending.fetch_add(1) >= kMaxPending) {
    feed->pending.fetch_sub(1);
    // The first refusal and every 100th after it are logged.
    if (feed->dropped.fetch_add(1) % 100 == 0)
      platform::DebugTraceF("[LaneLog] %u lines dropped: the window does not keep up", feed->dropped.load());
    return;
  }
  const bool queued = ui::RunOnGui([feed, list, line = std::string(text)] {
    feed->pending.fetch_sub(1);
    // The destructor clears this pointer on the same GUI thread, so the window cannot go between
    // the test and the call.
    if (CLaneLogDlg* dlg = feed->dlg.load()) {
      if (dlg->GetSafeHwnd() != nullptr) dlg->AddLog(list, line.c_str());
    }
  });
  if (!queued) {
    feed->pending.fetch_sub(1);
    feed->dropped.fetch_add(1);
  }
}

BOOL CLaneLogDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_nLinesOne = 0;
  m_nLinesTwo = 0;
  m_bShowLines = 1;
  return TRUE;
}

void CLaneLogDlg::DoDataExchange(CDataExchange* dx) {
  DDX_Control(dx, IDC_LANE_LOG_TWO, m_lstTwo);
  DDX_Control(dx, IDC_LANE_LOG_ONE, m_lstOne);
}

void CLaneLogDlg::AddLog(int list, const char* text) {
  if (list == 0) {
    AddLine(m_lstOne, m_nLinesOne, m_nExtentOne, text);
  } else if (list == 1) {
    AddLine(m_lstTwo, m_nLinesTwo, m_nExtentTwo, text);
  }
}

void CLaneLogDlg::AddLine(CListBox& list, int& lines, int& extent, const char* text) {
  // Lines that arrive while the intake is stopped are lost, not kept for later.
  if (m_bShowLines == 0) return;
  char line[256];
  std::snprintf(line, sizeof(line), "%s", text ? text : "");
  list.InsertString(0, line);
  ++lines;
  {
    CClientDC dc(this);  // measured in the dialog's font
    if (dc.IsValid()) {
      const int width = dc.GetTextExtent(line).cx + 3 * kBorderWidth;
      if (width > extent) extent = width;
    }
  }
  if (lines > kTrimAbove) {
    // Each deletion moves the next older line up to index 500, so the index stays fixed.
    for (int i = 0; i < kTrimCount; ++i) list.DeleteString(kTrimKeep);
    lines = kTrimKeep;
  }
}

void CLaneLogDlg::OnClose() { ShowWindow(SW_HIDE); }
