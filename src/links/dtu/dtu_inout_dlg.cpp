/*
 * Shows DTU records in two lists, one per DTU, and can append them to daily CSV files. A record is
 * first turned into a row holding both the cell texts and the CSV line; AddRow then puts the row
 * on top of its list, trims old rows and, if the log switch is on, writes the line. Each list has
 * its own mutex, and the two save switches share another. A thread may take the switch mutex while
 * it holds a list mutex, so the reverse order must be avoided to keep the two from deadlocking.
 */
#include "links/dtu/dtu_inout_dlg.h"

#include <cstdarg>
#include <cstdio>
#include <cstddef>
#include <cstring>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/trace.h"
#include "settings/local_info_set.h"
#include "settings/local_memory_set.h"
#include "settings/shared_word.h"
#include "ui/controls.h"

namespace {

using ui::Ctl;

const ui::DlgItem kItems[] = {
    {IDC_INOUT_LOG_SAVE, Ctl::Check, "Dtu log Save", 3, 3, 58, 10},
    {IDC_INOUT_JPG_SAVE, Ctl::Check, "Dtu Jpg Save", 62, 3, 56, 10},
    {IDC_INOUT_SETTING, Ctl::Button, "Setting", 122, 2, 46, 14},
    {IDC_INOUT_DEBUG_VIEW, Ctl::Check, "DebugView", 173, 4, 53, 10},
    {IDC_INOUT_LIST_ONE, Ctl::ListCtrl, "", 3, 17, 408, 103},
    {IDC_INOUT_LIST_TWO, Ctl::ListCtrl, "", 3, 124, 408, 103},
};

const ui::DlgTemplate kTemplate{173, kDtuInOutTitle, 413, 232, "굴림", 9, 0, kItems};

struct Column {
  const char* heading;
  int width;
};
// The headings follow the cell order of DtuDataRow. AddRow fills cells by position, so a change of
// order here needs the same change there.
const Column kColumns[15] = {{"Cam", 40},   {"차량번호", 83}, {"T-K", 35},    {"Id", 32},     {"L", 25},
                             {"spd", 45},   {"검지거리", 60}, {"점유시간", 60}, {"차로명", 45}, {"신호등", 45},
                             {"단속모드", 60}, {"주/야", 50},  {"DTime", 50},  {"Div", 40},    {"O_I", 40}};

std::string Num(long long v) { return std::to_string(v); }

std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The result is cut at 511 characters. The attribute on the declaration lets the compiler check
// the arguments against the format.
std::string Fmt(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  return buffer;
}

// A 32-bit field of a packed record, read without an unaligned access.
DWORD Dword(const void* record, size_t offset) {
  // Callers pass an offsetof value, so no pointer or reference to a packed field is formed.
  DWORD v;
  std::memcpy(&v, static_cast<const char*>(record) + offset, sizeof(v));
  return v;
}

}  // namespace

// The low byte of the camera index is used and shown from 1: index 0 becomes "Cam1". A null text
// becomes an empty plate.
DtuInOutRow DtuVehicleRow(int camera, const DtuInfoLoop& r, const char* text) {
  const int cam = (camera & 0xFF) + 1;
  const char* plate = text ? text : "";
  DtuInOutRow row;
  // This row has 18 cells while the lists have 15 columns, so the last three (red time, deviation,
  // length) do not appear in the list; the CSV line has them all.
  const std::string cells[18] = {Fmt("Cam%d", cam),
                                 plate,
                                 Num(r.cKind),
                                 Num(r.cTriggerIndex),
                                 Num(r.cLane),
                                 Num(r.cSpeed),
                                 Fmt("%d.%d", r.cSpeed1, r.cSpeed1Dec),
                                 Fmt("%d.%d", r.cSpeed2, r.cSpeed2Dec),
                                 Num(Dword(&r, offsetof(DtuInfoLoop, nOccupancy1))),
                                 Num(Dword(&r, offsetof(DtuInfoLoop, nOccupancy2))),
                                 r.cTruckFlag != 0 ? "화물" : "승용",
                                 Num(r.cPayload14),
                                 Num(r.cLampState),
                                 Num(r.cEnforceKind),
                                 Num(r.cDayNight),
                                 Num(static_cast<int>(Dword(&r, offsetof(DtuInfoLoop, nRedTime)))),
                                 Num(r.cSpeedDeviation[0]),
                                 Num(r.cLength)};
  for (int i = 0; i < 18; ++i) row.cells[i] = cells[i];
  row.cell_count = 18;
  // The line starts with the record's time of day; AddRow puts the date in front. The order
  // differs from the cells: the lamp state comes after the day/night value here, and the truck
  // flag is written as a number.
  row.csv = Fmt("%02d:%02d:%02d,%02d,%s,%02d,%02d,%02d,%03d,%03d.%02d,%03d.%02d,%03d,%03d,%02d,%02d,%02d,%02d,%02d,%d,%d,%d",
                r.cHour, r.cMinute, r.cSecond, cam, plate, r.cKind, r.cTriggerIndex, r.cLane, r.cSpeed, r.cSpeed1,
                r.cSpeed1Dec, r.cSpeed2, r.cSpeed2Dec, static_cast<int>(Dword(&r, offsetof(DtuInfoLoop, nOccupancy1))),
                static_cast<int>(Dword(&r, offsetof(DtuInfoLoop, nOccupancy2))), r.cTruckFlag, r.cPayload14, r.cEnforceKind, r.cDayNight,
                r.cLampState, static_cast<int>(Dword(&r, offsetof(DtuInfoLoop, nRedTime))), r.cSpeedDeviation[0], r.cLength);
  return row;
}

// The same for the plain record, with 15 cells that fill the columns exactly. PassCarRecord builds
// such a record for the passing-car report.
DtuInOutRow DtuDataRow(int camera, const DtuInfo& r, const char* text) {
  const int cam = (camera & 0xFF) + 1;
  const char* plate = text ? text : "";
  DtuInOutRow row;
  const std::string cells[15] = {Fmt("Cam%d", cam),      plate,
                                 Num(r.cKind),           Num(r.cTriggerIndex),
                                 Num(r.cLane),           Num(r.cSpeed),
                                 Fmt("%d.%d", r.cPayload5, r.cPayload6), Num(Dword(&r, offsetof(DtuInfo, nOccupancy1))),
                                 Num(r.cPayload9),       Num(r.cLampState),
                                 Num(r.cEnforceKind),    Num(r.cDayNight),
                                 Num(static_cast<int>(Dword(&r, offsetof(DtuInfo, nRedTime)))), Num(r.cSpeedDeviation),
                                 Num(r.Object_ID)};
  for (int i = 0; i < 15; ++i) row.cells[i] = cells[i];
  row.cell_count = 15;
  // As in the vehicle line, the lamp state follows the day/night value, unlike in the cells.
  // Programs that read the file depend on this order.
  row.csv = Fmt("%02d:%02d:%02d,%02d,%s,%02d,%02d,%02d, %03d,%03d.%03d,%03d,%02d,%02d,%02d,%02d,%d,%d,%d", r.cHour,
                r.cMinute, r.cSecond, cam, plate, r.cKind, r.cTriggerIndex, r.cLane, r.cSpeed, r.cPayload5,
                r.cPayload6, static_cast<int>(Dword(&r, offsetof(DtuInfo, nOccupancy1))), r.cPayload9, r.cEnforceKind, r.cDayNight,
                r.cLampState, static_cast<int>(Dword(&r, offsetof(DtuInfo, nRedTime))), r.cSpeedDeviation, r.Object_ID);
  return row;
}

CDtuInOutDlg::CDtuInOutDlg(CLocalInfoSet* settings, CWnd* parent) : CDialog(kTemplate, parent), m_pEnforceSet(settings) {
  // The member holds the switch and the check box is set from it. The mutex is needed because
  // AddRow reads the switch on whichever thread brings a record. The change works at once but is
  // not stored until Setting is pressed.
  MapClicked(IDC_INOUT_LOG_SAVE, [this] {
    std::lock_guard<std::mutex> lock(m_switchMutex);
    m_nLogSave = m_nLogSave == 0 ? 1 : 0;
    CheckDlgButton(IDC_INOUT_LOG_SAVE, m_nLogSave);
  });
  MapClicked(IDC_INOUT_JPG_SAVE, [this] {
    std::lock_guard<std::mutex> lock(m_switchMutex);
    m_nJpgSave = m_nJpgSave == 0 ? 1 : 0;
    CheckDlgButton(IDC_INOUT_JPG_SAVE, m_nJpgSave);
  });
  // Copies both switches to the memory set and saves them. LogSwitch and JpgSwitch lock
  // m_switchMutex themselves, so this handler must not hold it: a std::mutex locked twice by one
  // thread is undefined behaviour.
  MapClicked(IDC_INOUT_SETTING, [this] {
    CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
    if (mem == nullptr) return;
    mem->DTU_LOG_SAVE = LogSwitch() == 1 ? 1 : 0;
    settings::StoreShared(mem->DTU_JPG_SAVE, JpgSwitch() == 1 ? 1 : 0);
    mem->SaveDtuLogSave();
  });
  // Flips the shared flag directly, without the switch mutex and without calling a save.
  MapClicked(IDC_INOUT_DEBUG_VIEW, [this] {
    CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
    if (mem != nullptr) settings::StoreShared(mem->bDebugView, settings::LoadShared(mem->bDebugView) == 0 ? 1 : 0);
  });
}

CDtuInOutDlg::~CDtuInOutDlg() = default;

BOOL CDtuInOutDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Each list lock is released before the switch mutex is taken below, so the two are not nested
  // here.
  for (List& l : m_list) {
    std::lock_guard<std::mutex> lock(l.mutex);
    l.count = 0;
    l.rows = 0;
  }
  {
    std::lock_guard<std::mutex> lock(m_switchMutex);
    m_nLogSave = 0;
    m_nJpgSave = 0;
    const CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
    // Operation mode 1 turns the log on even when the saved setting is off; the picture switch
    // follows the saved setting alone.
    if (settings::LoadShared(m_pEnforceSet->OPERATION_MODE) == 1 || (mem && mem->DTU_LOG_SAVE == 1)) m_nLogSave = 1;
    if (mem && settings::LoadShared(mem->DTU_JPG_SAVE) == 1) m_nJpgSave = 1;
    CheckDlgButton(IDC_INOUT_LOG_SAVE, m_nLogSave);
    CheckDlgButton(IDC_INOUT_JPG_SAVE, m_nJpgSave);
  }
  for (int id : {IDC_INOUT_LIST_ONE, IDC_INOUT_LIST_TWO}) {
    auto* list = dynamic_cast<CListCtrl*>(GetDlgItem(id));
    if (list == nullptr) continue;
    list->SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    list->SetBackColor(RGB(250, 240, 220));
    list->DeleteAllItems();
    for (int c = 0; c < 15; ++c) list->InsertColumn(c, kColumns[c].heading, LVCFMT_LEFT, kColumns[c].width);
  }
  return TRUE;
}

// Closing just hides the window, so records keep arriving in the lists and the log while it is out
// of sight.
void CDtuInOutDlg::OnClose() { ShowWindow(SW_HIDE); }

int CDtuInOutDlg::LogSwitch() const {
  std::lock_guard<std::mutex> lock(m_switchMutex);
  return m_nLogSave;
}

int CDtuInOutDlg::JpgSwitch() const {
  std::lock_guard<std::mutex> lock(m_switchMutex);
  return m_nJpgSave;
}

// The four insert methods ignore a null record. The method chosen decides the list and the file;
// the camera index affects just the label and the CSV field.
void CDtuInOutDlg::InsertVehicleListOne(int camera, const DtuInfoLoop* record, const char* text) {
  if (record) AddRow(0, DtuVehicleRow(camera, *record, text));
}
void CDtuInOutDlg::InsertVehicleListTwo(int camera, const DtuInfoLoop* record, const char* text) {
  if (record) AddRow(1, DtuVehicleRow(camera, *record, text));
}
void CDtuInOutDlg::InsertDtuDataListOne(int camera, const DtuInfo* record, const char* text) {
  if (record) AddRow(0, DtuDataRow(camera, *record, text));
}
void CDtuInOutDlg::InsertDtuDataListTwo(int camera, const DtuInfo* record, const char* text) {
  if (record) AddRow(1, DtuDataRow(camera, *record, text));
}

// The list mutex is held until the file is closed, so rows of one list reach the control and its
// CSV file in the same order. The other list has its own mutex and file and is not held up.
void CDtuInOutDlg::AddRow(int which, const DtuInOutRow& row) {
  List& l = m_list[which];
  std::lock_guard<std::mutex> lock(l.mutex);
  auto* list = dynamic_cast<CListCtrl*>(GetDlgItem(which == 0 ? IDC_INOUT_LIST_ONE : IDC_INOUT_LIST_TWO));
  if (list != nullptr) {
    // The newest row goes in at index 0, which leaves the oldest at the bottom.
    list->InsertItem(0, row.cells[0].c_str());
    for (int c = 1; c < row.cell_count && c < 15; ++c) list->SetItemText(0, c, row.cells[c].c_str());
    ++l.rows;
  }
  // `count` grows with every record, `rows` just with those that reached the control. Deletion
  // starts at the bottom: with 5 rows, --l.rows gives 4, the index of the oldest. After a trim,
  // count restarts at kKeepRows, so the next one comes kTrimAbove - kKeepRows + 1 records later.
  if (++l.count > kTrimAbove) {
    if (list != nullptr) {
      while (l.rows > kKeepRows) list->DeleteItem(--l.rows);
    }
    l.count = kKeepRows;
  }
  // The switch governs the file alone; the list has already been updated.
  if (LogSwitch() != 1) return;
  SYSTEMTIME t;
  GetLocalTime(&t);
  char folder[64], path[128];
  // The first list on 5 March 2024 writes to d:/System_Log/2024/20240305_dtu1.csv, the second to
  // the dtu2 file beside it.
  std::snprintf(folder, sizeof(folder), "d:/System_Log/%d", t.wYear);
  std::snprintf(path, sizeof(path), "%s/%d%02d%02d_dtu%d.csv", folder, t.wYear, t.wMonth, t.wDay, which + 1);
  platform::CreateDirectoryTree(folder);
  std::FILE* file = std::fopen(platform::MapPath(path).c_str(), "ab");
  // When the file cannot be opened the row stays in the list and its CSV line is dropped.
  if (file == nullptr) {
    OutputDebugString("List Error \n");
    return;
  }
  // The date is the clock's at the time of writing, while the time of day inside the line comes
  // from the record.
  std::fprintf(file, "%d/%02d/%02d, %s \n", t.wYear, t.wMonth, t.wDay, row.csv.c_str());
  std::fclose(file);
}
