/*
 * Carries out the list updates and edit checks of the radar windows. Each list call finds its
 * control by number, then changes the control and its entry in m_count under one mutex, so a trim
 * works from a count that fits the calls made so far. The radarui readers go from edit text to
 * number to range check, and write the caller's variable only on success. The setting functions
 * build on that: they read first, then store in the shared settings, then save.
 */
#include "links/radar/radar_dialog_support.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "settings/local_memory_set.h"
#include "settings/shared_word.h"
#include "ui/controls.h"
#include "ui/message_box.h"

namespace {

// Gives null for a null window, a missing control or one of another class; the list methods then
// return without counting anything.
CListBox* ListBox(CWnd* window, int id) {
  return window ? dynamic_cast<CListBox*>(window->GetDlgItem(id)) : nullptr;
}

CListCtrl* ListCtrl(CWnd* window, int id) {
  return window ? dynamic_cast<CListCtrl*>(window->GetDlgItem(id)) : nullptr;
}

// Strips spaces and tabs at both ends. Values shown with "%6.2f" can carry leading blanks, and a
// trailing blank would fail the end-of-text test of the readers.
std::string Trimmed(std::string text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::string EditText(const CWnd* window, int id) {
  // A null window leaves the buffer empty, which the readers take as 0.
  char buffer[24] = {};
  if (window) window->GetDlgItemText(id, buffer, sizeof(buffer));
  return Trimmed(buffer);
}

void RangeBox(const char* label, const char* range) {
  char text[160];
  std::snprintf(text, sizeof(text), "%s : 입력 범위는 %s 입니다.", label, range);
  AfxMessageBox(text, MB_OK | MB_ICONWARNING);
}

}  // namespace

// ---------------------------------------------------------------------------------------

void CDialogRadarLists::InsertText(int id, const char* text) {
  CListBox* box = ListBox(m_pWindow, id);
  if (box == nullptr || text == nullptr) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  box->InsertString(0, text);
  if (++m_count[id] > kTextTrigger) {
    for (int i = 0; i < kTextDeletes; ++i) {
      // Index 500 is deleted again and again because the older lines move up into it. The first
      // trim finds 1,501 lines, deletes 1,000 and leaves 501. With the count set to 1,000, the
      // next comes 501 lines later, at 1,002 lines; it stops on LB_ERR after 502 deletions and
      // leaves 500.
      if (box->DeleteString(kTextKeepFrom) == LB_ERR) break;
    }
    m_count[id] = kTextCountAfter;
  }
}

void CDialogRadarLists::AppendText(int id, const char* text) {
  CListBox* box = ListBox(m_pWindow, id);
  if (box == nullptr || text == nullptr) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  box->AddString(text);
  if (++m_count[id] > kTextTrigger) {
    // The oldest lines are at the top of a list that grows downward.
    for (int i = 0; i < kTextDeletes && box->GetCount() > 0; ++i) box->DeleteString(0);
    m_count[id] = kTextCountAfter;
  }
}

void CDialogRadarLists::ClearList(int id) {
  CListBox* box = ListBox(m_pWindow, id);
  if (box == nullptr) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  box->ResetContent();
  m_count[id] = 0;
}

void CDialogRadarLists::InsertRow(int id, const std::vector<std::string>& cells) {
  CListCtrl* list = ListCtrl(m_pWindow, id);
  if (list == nullptr || cells.empty()) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  // The remaining cells go to the row index InsertItem returned, not to a fixed 0.
  const int row = list->InsertItem(0, cells[0].c_str());
  for (size_t c = 1; c < cells.size(); ++c) list->SetItemText(row, static_cast<int>(c), cells[c].c_str());
  if (++m_count[id] > kRowTrigger) {
    while (list->GetItemCount() > kRowKeep) {
      // New rows enter at index 0, so the last row is the oldest. The break ends the loop if a
      // deletion fails; otherwise the item count would never fall.
      if (!list->DeleteItem(list->GetItemCount() - 1)) break;
    }
    // Here the count equals the rows left, so after a trim at 501 rows the next follows 201 rows
    // later.
    m_count[id] = kRowKeep;
  }
}

void CDialogRadarLists::SetControlText(int id, const char* text) {
  if (m_pWindow && text) m_pWindow->SetDlgItemText(id, text);
}

int CDialogRadarLists::Count(int id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Uses find, since operator[] would add an entry for an id that has no list.
  auto it = m_count.find(id);
  return it == m_count.end() ? 0 : it->second;
}

// ---------------------------------------------------------------------------------------

namespace radarui {

bool ReadInt(const CWnd* window, int id, int lo, int hi, const char* label, int* out) {
  const std::string text = EditText(window, id);
  char* end = nullptr;
  errno = 0;
  const long value = text.empty() ? 0 : std::strtol(text.c_str(), &end, 10);
  // An empty edit counts as 0 and must still pass the range, so it is refused where lo is 5. "12a"
  // fails because end stops at the "a"; a value too large for long fails through errno, which is
  // why errno is cleared first.
  const bool number = text.empty() || (end != nullptr && *end == 0 && errno == 0);
  if (!number || value < lo || value > hi) {
    char range[64];
    std::snprintf(range, sizeof(range), "%d ~ %d", lo, hi);
    RangeBox(label, range);
    return false;
  }
  *out = static_cast<int>(value);
  return true;
}

bool ReadDecimal(const CWnd* window, int id, double lo, double hi, const char* label, float* out) {
  const std::string text = EditText(window, id);
  char* end = nullptr;
  errno = 0;
  const double value = text.empty() ? 0.0 : std::strtod(text.c_str(), &end);
  // isfinite is needed because a NaN compares false with both limits and would pass the range
  // check.
  const bool number = text.empty() || (end != nullptr && *end == 0 && errno == 0 && std::isfinite(value));
  // Compared as the single-precision value that will be stored.
  const float stored = static_cast<float>(value);
  // The limits are narrowed too. 0.01 as a float is slightly below 0.01 as a double, so against
  // the double limit a typed 0.01 would be refused as too small.
  if (!number || stored < static_cast<float>(lo) || stored > static_cast<float>(hi)) {
    char range[64];
    std::snprintf(range, sizeof(range), "%.2f ~ %.2f", lo, hi);
    RangeBox(label, range);
    return false;
  }
  *out = stored;
  return true;
}

RatioEdits RadarLaneEdits(int radar, int radar_number, int lane1_id, int lane2_id) {
  // With two radars, radar 0 gives lane 1 only and radar 1 lane 2 only; radar 0 with radar_number
  // 1 gives both.
  return {lane1_id, radar == 0, lane2_id, radar == 1 || radar_number == 1};
}

void SetRatioPair(CWnd* window, CLocalMemorySet* mem, RatioPair pair, const RatioEdits& edits) {
  if (mem == nullptr) return;
  const bool speed = pair == RatioPair::kSpeed;
  float& word1 = speed ? mem->SPD_RATIO_1 : mem->RADAR_SPD_RATIO_1;
  float& word2 = speed ? mem->SPD_RATIO_2 : mem->RADAR_SPD_RATIO_2;
  // Starting from the stored ratios lets a lane that is not read be written back unchanged. Both
  // reads come before the first store, so a refused lane 2 also discards a new lane 1 value.
  float r1 = settings::LoadShared(word1), r2 = settings::LoadShared(word2);
  using radarrange::kRatioMax;
  using radarrange::kRatioMin;
  if (edits.lane1 && !ReadDecimal(window, edits.lane1_id, kRatioMin, kRatioMax, "Lane 1_Ratio", &r1)) return;
  if (edits.lane2 && !ReadDecimal(window, edits.lane2_id, kRatioMin, kRatioMax, "Lane 2_Ratio", &r2)) return;
  settings::StoreShared(word1, r1);
  settings::StoreShared(word2, r2);
  if (speed) {
    mem->SaveSpeedRatio();
  } else {
    mem->SaveRadarSpeedRatio();
  }
}

void ToggleRadarInfoSave(CWnd* window, CLocalMemorySet* mem, int check_id, int* flag) {
  if (mem == nullptr) return;
  *flag = *flag ? 0 : 1;
  settings::StoreShared(mem->RADAR_INFO_SAVE, *flag);
  mem->SaveRadarInfoSave();
  if (window) window->CheckDlgButton(check_id, *flag);
}

void SetInt(CWnd* window, int id, int value) {
  char text[24];
  std::snprintf(text, sizeof(text), "%d", value);
  window->SetDlgItemText(id, text);
}

// The format must take exactly one double, and the window must not be null.
void SetDecimal(CWnd* window, int id, const char* format, double value) {
  char text[48];
  std::snprintf(text, sizeof(text), format, value);
  window->SetDlgItemText(id, text);
}

void SetupReportList(CWnd* window, int id, const std::vector<std::pair<const char*, int>>& columns,
                     COLORREF background) {
  CListCtrl* list = ListCtrl(window, id);
  if (list == nullptr) return;
  list->SetExtendedStyle(list->GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  list->SetBackColor(background);
  while (list->GetColumnCount() > 0) list->DeleteColumn(0);
  int index = 0;
  for (const auto& [heading, width] : columns) list->InsertColumn(index++, heading, LVCFMT_LEFT, width);
  list->DeleteAllItems();
}

}  // namespace radarui
