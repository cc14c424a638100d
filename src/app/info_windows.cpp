/*
 * Implements three small windows: a vehicle list, a version list and a traffic display. The
 * vehicle list only prepares its columns here, and the version window fills its list box from a
 * text file when it opens. The traffic window reads the shared statistics block and redraws when a
 * message tells it to. Its request button only passes a request to the DTU control, so pressing it
 * does not itself change the figures.
 */
#include "app/info_windows.h"

#include <cstdio>
#include <string>

#include "links/dtu/dtu_control.h"
#include "platform/paths.h"
#include "platform/trace.h"
#include "settings/local_info_set.h"

namespace {

const ui::DlgItem kListItems[] = {
    {IDC_VEHICLE_LIST, ui::Ctl::ListCtrl, "", 0, 0, 205, 178},
};
const ui::DlgTemplate kListTemplate{165, "", 205, 178, "굴림", 9, 0, kListItems};

const ui::DlgItem kVersionItems[] = {
    {IDC_VERSION_LIST, ui::Ctl::ListBox, "", 4, 4, 232, 140},
};
const ui::DlgTemplate kVersionTemplate{160, "Dialog", 240, 150, "굴림", 9, 0, kVersionItems};

// The value controls are numbered lane by lane: count, occupancy, speed. TrafficInfoDisplay
// computes the same ids, so a change of order here must be made there too. The third lane, index
// 2, uses offsets 6, 7 and 8.
const ui::DlgItem kTrafficItems[] = {
    {-1, ui::Ctl::Static, "1차로 통과대수", 8, 8, 64, 10},
    {IDC_TRAFFIC_FIRST + 0, ui::Ctl::Static, "", 76, 8, 40, 10, ui::kBorder},
    {-1, ui::Ctl::Static, "1차로 평균 점유율", 8, 20, 64, 10},
    {IDC_TRAFFIC_FIRST + 1, ui::Ctl::Static, "", 76, 20, 40, 10, ui::kBorder},
    {-1, ui::Ctl::Static, "1차로 평균 속도", 8, 32, 64, 10},
    {IDC_TRAFFIC_FIRST + 2, ui::Ctl::Static, "", 76, 32, 40, 10, ui::kBorder},
    {-1, ui::Ctl::Static, "2차로 통과대수", 8, 48, 64, 10},
    {IDC_TRAFFIC_FIRST + 3, ui::Ctl::Static, "", 76, 48, 40, 10, ui::kBorder},
    {-1, ui::Ctl::Static, "2차로 평균 점유율", 8, 60, 64, 10},
    {IDC_TRAFFIC_FIRST + 4, ui::Ctl::Static, "", 76, 60, 40, 10, ui::kBorder},
    {-1, ui::Ctl::Static, "2차로 평균 속도", 8, 72, 64, 10},
    {IDC_TRAFFIC_FIRST + 5, ui::Ctl::Static, "", 76, 72, 40, 10, ui::kBorder},
    {-1, ui::Ctl::Static, "3차로 통과대수", 128, 8, 64, 10},
    {IDC_TRAFFIC_FIRST + 6, ui::Ctl::Static, "", 196, 8, 40, 10, ui::kBorder},
    {-1, ui::Ctl::Static, "3차로 평균 점유율", 128, 20, 64, 10},
    {IDC_TRAFFIC_FIRST + 7, ui::Ctl::Static, "", 196, 20, 40, 10, ui::kBorder},
    {-1, ui::Ctl::Static, "3차로 평균 속도", 128, 32, 64, 10},
    {IDC_TRAFFIC_FIRST + 8, ui::Ctl::Static, "", 196, 32, 40, 10, ui::kBorder},
    {-1, ui::Ctl::Static, "4차로 통과대수", 128, 48, 64, 10},
    {IDC_TRAFFIC_FIRST + 9, ui::Ctl::Static, "", 196, 48, 40, 10, ui::kBorder},
    {-1, ui::Ctl::Static, "4차로 평균 점유율", 128, 60, 64, 10},
    {IDC_TRAFFIC_FIRST + 10, ui::Ctl::Static, "", 196, 60, 40, 10, ui::kBorder},
    {-1, ui::Ctl::Static, "4차로 평균 속도", 128, 72, 64, 10},
    {IDC_TRAFFIC_FIRST + 11, ui::Ctl::Static, "", 196, 72, 40, 10, ui::kBorder},
    {IDC_TRAFFIC_REQUEST, ui::Ctl::Button, "교통정보 요청", 60, 92, 60, 14},
    {IDC_TRAFFIC_CLOSE, ui::Ctl::Button, "Close", 130, 92, 50, 14},
};
const ui::DlgTemplate kTrafficTemplate{158, "Traffic Information", 244, 112, "굴림", 9, 0, kTrafficItems};

// Characters kept per line of the version file; the rest of a longer line is read but dropped.
constexpr size_t kVersionLineMax = 255;

}  // namespace

// ---------------------------------------------------------------------------------------

CVehicleListDlg::CVehicleListDlg(CWnd* parent) : CDialog(kListTemplate, parent) {}

BOOL CVehicleListDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowPos(&wndTop, 706, 645, 308, 285, SWP_SHOWWINDOW);
  InitListColumns();
  return TRUE;
}

void CVehicleListDlg::InitListColumns() {
  auto* list = static_cast<CListCtrl*>(GetDlgItem(IDC_VEHICLE_LIST));
  if (list == nullptr) return;
  list->SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  list->SetBackColor(RGB(250, 240, 220));
  // Rows and columns are removed first, so a repeated call does not add the columns twice. Column
  // 0 is deleted each time because the remaining ones move down.
  list->DeleteAllItems();
  while (list->GetColumnCount() > 0) list->DeleteColumn(0);
  list->InsertColumn(0, "Date Time", LVCFMT_LEFT, 120);
  list->InsertColumn(1, "차량번호", LVCFMT_LEFT, 90);
  list->InsertColumn(2, "차선", LVCFMT_LEFT, 40);
  list->InsertColumn(3, "속도", LVCFMT_LEFT, 40);
  list->InsertColumn(4, "차종", LVCFMT_LEFT, 50);
}

// ---------------------------------------------------------------------------------------

CVersionInfoDlg::CVersionInfoDlg(const char* data_folder, CWnd* parent)
    : CDialog(kVersionTemplate, parent), m_szDataFolder(data_folder ? data_folder : "D:/M3QT2/Data") {}

BOOL CVersionInfoDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  LoadVersionFile();
  return TRUE;
}

void CVersionInfoDlg::LoadVersionFile() {
  auto* list = static_cast<CListBox*>(GetDlgItem(IDC_VERSION_LIST));
  if (list == nullptr) return;
  char name[300];
  std::snprintf(name, sizeof(name), "%s/Version.ini", m_szDataFolder.c_str());
  // The name is mapped to the station's path before opening, like the traffic log's.
  FILE* file = std::fopen(platform::MapPath(name).c_str(), "r");
  // A missing file is reported to the user and leaves the list empty, but the window still opens.
  if (file == nullptr) {
    AfxMessageBox("Version file Not [확인요망!]...");
    return;
  }
  std::string line;
  // True while characters have been read since the last line feed, so that an unfinished last line
  // is not lost.
  bool pending = false;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
    if (c == '\n') {
      // An empty line in the file is added as an empty entry, which keeps the file's spacing.
      list->AddString(line.c_str());
      line.clear();
      pending = false;
      continue;
    }
    // Carriage returns are skipped, so files with either kind of line end show the same text.
    if (c == '\r') continue;
    // A longer line is cut at the buffer's 255 characters.
    if (line.size() < kVersionLineMax) line.push_back(static_cast<char>(c));
    pending = true;
  }
  // "a", a line feed and "b" give two entries; "a" and a line feed give one, with no empty entry
  // after it.
  if (pending) list->AddString(line.c_str());
  std::fclose(file);
}

// ---------------------------------------------------------------------------------------

CTrafficInfoDlg::CTrafficInfoDlg(CLocalInfoSet* settings, CDtuControl* dtu, CWnd* parent)
    : CDialog(kTrafficTemplate, parent), m_pEnforceSet(settings), m_pDtuControl(dtu) {
  MapClicked(IDC_TRAFFIC_REQUEST, [this] { OnTrafficRequest(); });
  // Close only hides the window. It still exists, goes on handling traffic messages and can be
  // shown again.
  MapClicked(IDC_TRAFFIC_CLOSE, [this] { ShowWindow(SW_HIDE); });
  MapMessage(WM_TRAFFIC_MESSAGE, [this](WPARAM w, LPARAM l) { return OnTrafficMessage(w, l); });
}

BOOL CTrafficInfoDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(kTrafficWindowTitle);
  // TrafficInfoDisplay reads through the pointer this call sets up; while it is null, the display
  // only leaves a trace.
  OpenLocalTrafficInfo();
  return TRUE;
}

LRESULT CTrafficInfoDlg::OnTrafficMessage(WPARAM wparam, LPARAM) {
  // Only the value 2 redraws the figures; other values are ignored, and the answer is 0 either
  // way.
  if (wparam == 2) TrafficInfoDisplay();
  return 0;
}

void CTrafficInfoDlg::TrafficInfoDisplay() {
  const LocalTrafficInfo* t = e_LocalTrafficMMF;
  if (t == nullptr) {
    platform::DebugTrace("try catch TrafficInfoDisplay () ~~ \n");
    return;
  }
  char text[32];
  for (int i = 0; i < 4; ++i) {
    // Lane i fills the three controls from offset 3 * i: the second lane, index 1, uses 3, 4 and
    // 5.
    std::snprintf(text, sizeof(text), "%d", t->nVehicleCount[i]);
    SetDlgItemText(IDC_TRAFFIC_FIRST + 3 * i, text);
    // The two parts are stored separately and joined without padding: 12 and 5 read "12.5".
    std::snprintf(text, sizeof(text), "%d.%d", t->byOccupancy[i][0], t->byOccupancy[i][1]);
    SetDlgItemText(IDC_TRAFFIC_FIRST + 1 + 3 * i, text);
    std::snprintf(text, sizeof(text), "%d.%d", t->bySpeed[i][0], t->bySpeed[i][1]);
    SetDlgItemText(IDC_TRAFFIC_FIRST + 2 + 3 * i, text);
  }
}

void CTrafficInfoDlg::OnTrafficRequest() {
  // Without a DTU control the button does nothing. New figures appear only when OnTrafficMessage
  // next receives the value 2.
  if (m_pDtuControl != nullptr) m_pDtuControl->RequestTrafficInfoData(0);
}
