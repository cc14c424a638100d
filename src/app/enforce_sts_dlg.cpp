/*
 * Shows the latest violations in a status window, gathers speed statistics in a shared block and
 * turns them into a fixed text record for other programs and a daily log. OnInitDialog opens the
 * shared blocks first, because the statistics methods return silently while their block pointer is
 * null. AddSpeedStatistics then feeds the block, and SendTrafficRecord formats it into the send
 * block and notifies the companions. The timer does not build a record: WriteTrafficLog appends
 * whatever text the send block last received, after which the statistics start again. The settings
 * object is shared with the rest of the program and is not owned here.
 */
#include "app/enforce_sts_dlg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "services/file_manage.h"
#include "settings/child_zone_schedule.h"
#include "settings/local_info_set.h"
#include "settings/local_memory_set.h"

namespace {

// Template 132: the upper group serves camera one, the lower one camera two. A
// one-camera station shows only the upper part (the window is 200 pixels high).
const ui::DlgItem kItems[] = {
    {-1, ui::Ctl::Group, "속도위반 내용 표시(카메라1)", 4, 0, 174, 96},
    {-1, ui::Ctl::Static, "단속 차선", 10, 11, 40, 10},
    {IDC_STS_LANE_ONE, ui::Ctl::Edit, "", 52, 9, 120, 11, ui::kReadOnly},
    {-1, ui::Ctl::Static, "위반 내용", 10, 23, 40, 10},
    {IDC_STS_MESSAGE_ONE, ui::Ctl::Edit, "", 52, 21, 120, 11, ui::kReadOnly},
    {-1, ui::Ctl::Static, "위반 시간", 10, 35, 40, 10},
    {IDC_STS_TIME_ONE, ui::Ctl::Edit, "", 52, 33, 120, 11, ui::kReadOnly},
    {IDC_STS_SIGNAL_ONE, ui::Ctl::Static, "", 10, 46, 120, 10},
    {IDC_STS_CODE_ONE, ui::Ctl::Static, "Code", 134, 46, 38, 10, ui::kHidden},
    {-1, ui::Ctl::Static, "Queue Index:", 10, 58, 50, 10},
    {IDC_STS_QUEUE_INDEX, ui::Ctl::Static, "index", 62, 58, 50, 10},
    {IDC_STS_VIOLATIONS, ui::Ctl::Edit, "", 116, 57, 56, 11, ui::kReadOnly},
    {-1, ui::Ctl::Static, "통과차량 :", 10, 71, 40, 10},
    {IDC_STS_PASS_COUNT, ui::Ctl::Edit, "", 52, 69, 120, 11, ui::kReadOnly},
    {-1, ui::Ctl::Static, "차량속도 :", 10, 83, 40, 10},
    {IDC_STS_SPEEDS, ui::Ctl::Edit, "", 52, 81, 120, 11, ui::kReadOnly},
    {IDC_STS_GROUP_TWO, ui::Ctl::Group, "속도위반 내용 표시(카메라2)", 4, 100, 174, 58},
    {IDC_STS_CAPTIONS_TWO, ui::Ctl::Static, "단속 차선", 10, 111, 40, 10},
    {IDC_STS_LANE_TWO, ui::Ctl::Edit, "", 52, 109, 120, 11, ui::kReadOnly},
    {IDC_STS_CAPTIONS_TWO + 1, ui::Ctl::Static, "위반 내용", 10, 123, 40, 10},
    {IDC_STS_MESSAGE_TWO, ui::Ctl::Edit, "", 52, 121, 120, 11, ui::kReadOnly},
    {IDC_STS_CAPTIONS_TWO + 2, ui::Ctl::Static, "위반 시간", 10, 135, 40, 10},
    {IDC_STS_TIME_TWO, ui::Ctl::Edit, "", 52, 133, 120, 11, ui::kReadOnly},
    {IDC_STS_SIGNAL_TWO, ui::Ctl::Static, "", 10, 146, 120, 10},
    {IDC_STS_CODE_TWO, ui::Ctl::Static, "Code", 134, 146, 38, 10, ui::kHidden},
    {IDC_STS_SAVE_MODE, ui::Ctl::Button, "No Save", 10, 162, 50, 14, ui::kHidden},
    {IDC_STS_SIGN_TEST, ui::Ctl::Button, "Sign Test", 122, 162, 50, 14},
};

const ui::DlgTemplate kTemplate{132, "VehicleStatus", 182, 190, "굴림", 9, ui::kDlgChild | ui::kDlgNoClose, kItems};

// Five minutes: 300000 ms / 1000 / 60 = 5. Each tick also clears the statistics, so speeds
// accumulate for no longer than this.
constexpr UINT kTrafficTimerMs = 300000;
// FindWindow compares these with whole window titles, so a companion whose title differs by more
// than letter case gets no notice.
const char* const kCompanionTitles[] = {"Morvik", "Pellund", "Kestrav"};

}  // namespace

// The settings pointer is kept, not owned, and is used without a null check from OnInitDialog on,
// so it must be valid and outlive the window.
CEnforceStsDlg::CEnforceStsDlg(CLocalInfoSet* settings, CWnd* parent)
    : CDialog(kTemplate, parent), m_pEnforceSet(settings) {
  MapClicked(IDC_STS_SAVE_MODE, [this] { OnSaveMode(); });
  MapClicked(IDC_STS_SIGN_TEST, [this] { OnSignTest(); });
}

CEnforceStsDlg::~CEnforceStsDlg() {
  // The flag is set only at the end of OnInitDialog, so a window that was never initialised has no
  // timer to stop.
  if (m_bTimerArmed && m_hWnd) KillTimer(1);
  // The schedule's thread logs through this window: it ends first.
  m_pSafeSchedule.reset();
}

BOOL CEnforceStsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  const CLocalInfoSet& s = *m_pEnforceSet;
  // Only a count of exactly 2 gives the tall layout; any other count is laid out as a one-camera
  // station.
  const bool two = s.ENF_CAMERA_CNT == 2;
  const int y = s.THIS_PROGRAM_KIND == 1 ? 360 : 54;
  // These sizes replace those of the template: 315 by 340 with two cameras, 315 by 200 otherwise.
  SetWindowPos(&wndTop, two ? 706 : 515, y, 315, two ? 340 : 200, SWP_SHOWWINDOW);
  if (!two) {
    // Only camera one's group is shown: none of camera two's group shows cut off at the
    // window's lower edge.
    for (int id : {IDC_STS_GROUP_TWO, IDC_STS_CAPTIONS_TWO, IDC_STS_CAPTIONS_TWO + 1, IDC_STS_CAPTIONS_TWO + 2,
                   IDC_STS_LANE_TWO, IDC_STS_MESSAGE_TWO, IDC_STS_TIME_TWO, IDC_STS_SIGNAL_TWO}) {
      if (CWnd* item = GetDlgItem(id)) item->ShowWindow(SW_HIDE);
    }
  }
  if (s.THIS_PROGRAM_KIND == 2) GetDlgItem(IDC_STS_SIGN_TEST)->EnableWindow(FALSE);
  // One byte more than the field, zero-filled, so the text stays terminated even when the code
  // fills LOCAL_ADDRESS completely.
  char code[sizeof(s.LOCAL_ADDRESS) + 1] = {};
  std::memcpy(code, s.LOCAL_ADDRESS, sizeof(s.LOCAL_ADDRESS));
  SetDlgItemText(IDC_STS_CODE_ONE, code);
  SetDlgItemText(IDC_STS_CODE_TWO, code);

  // The blocks come before ResetTrafficStatistics and ClearTrackCounters, which both work through
  // pointers into them and skip that work when a pointer is null.
  CreateTrafficSendInfo();
  CreatePrepareQueueInfo();
  OpenLocalTrafficInfo();
  OpenTrackShareInfo();
  ResetTrafficStatistics();
  m_bSaveMode = 0;
  // Made before the schedule, whose log callback ends in LogMessage and writes through this
  // object.
  m_pFileManage = std::make_unique<CFileManage>(m_pEnforceSet, 0, 1);

  // The children-protection-zone schedule logs through this window.
  m_pSafeSchedule = std::make_unique<CChildZoneSchedule>(
      m_pEnforceSet, [this](int flag, const char* text) { LogMessage(flag, 0, text); });
  m_pEnforceSet->nChildrenSafeActive = 0;
  if (s.USED_CHILDREN_SAFE > 0) {
    // The setting counts lanes from 1, the mode table from 0: lane 1 reads entry 0, while 0 or 5
    // falls outside the table and gives mode 0.
    const int lane = s.nCamLoopChasun[0] - 1;
    m_pSafeSchedule->m_nSavedLaneMode = lane >= 0 && lane < 4 ? settings::LoadShared(s.ENFORCE_MODE[lane]) : 0;
    // Runs after the saved mode is stored, so the first check already finds it in place.
    CheckChildrenSafeTime();
  }
  ClearTrackCounters();
  // Armed last, so that a tick finds the blocks open and the statistics reset.
  SetTimer(1, kTrafficTimerMs);
  m_bTimerArmed = true;
  return TRUE;
}

BOOL CEnforceStsDlg::PreTranslateMessage(MSG* msg) {
  // Swallows Escape, which a dialog would otherwise take as Cancel and close on.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

void CEnforceStsDlg::OnTimer(uintptr_t) {
  // The log takes the text already in the send block, so clearing the statistics afterwards does
  // not alter the logged record. The timer id is not checked because this window sets only timer
  // 1.
  WriteTrafficLog();
  Sleep(50);
  ResetTrafficStatistics();
}

// ---------------------------------------------------------------------------------------
// Setters.

void CEnforceStsDlg::SetTimeTextOne(const char* text) { SetDlgItemText(IDC_STS_TIME_ONE, text ? text : ""); }
void CEnforceStsDlg::SetTimeTextTwo(const char* text) { SetDlgItemText(IDC_STS_TIME_TWO, text ? text : ""); }
// A null text clears the line. Unlike the lane, signal and message setters, the time setters do
// not pass their text to the line log.
void CEnforceStsDlg::SetTimeText(int camera, const char* text) {
  SetDlgItemText(ForCamera(camera, IDC_STS_TIME_ONE, IDC_STS_TIME_TWO), text ? text : "");
}

void CEnforceStsDlg::SetLaneText(int camera, const char* text) {
  SetDlgItemText(ForCamera(camera, IDC_STS_LANE_ONE, IDC_STS_LANE_TWO), text ? text : "");
  // The text goes on unchanged: a null or empty one clears the control above but is dropped by
  // LogLine.
  LogLine(camera, text);
}

void CEnforceStsDlg::SetSignalText(int camera, const char* text) {
  SetDlgItemText(ForCamera(camera, IDC_STS_SIGNAL_ONE, IDC_STS_SIGNAL_TWO), text ? text : "");
  LogLine(camera, text);
}

void CEnforceStsDlg::SetMessageText(int camera, const char* text) {
  SetDlgItemText(ForCamera(camera, IDC_STS_MESSAGE_ONE, IDC_STS_MESSAGE_TWO), text ? text : "");
  LogLine(camera, text);
}

void CEnforceStsDlg::LogLine(int camera, const char* text) {
  // The callback is read without a lock, which is why it has to be set before the calling threads
  // start.
  if (!m_fnLineLog || text == nullptr || text[0] == '\0') return;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // The time and its space take 9 characters, so with the terminator 246 remain for the text;
  // snprintf cuts a longer one.
  char line[256];
  std::snprintf(line, sizeof(line), "%02d:%02d:%02d %s", now.wHour, now.wMinute, now.wSecond, text);
  m_fnLineLog(camera, line);
}

void CEnforceStsDlg::SetQueueIndex(int index, int code) {
  char text[40];
  // Shows the zero-based index counted from 1 and only the low byte of the code: index 4 with code
  // 0x1A5 gives "5[0xa5]".
  std::snprintf(text, sizeof(text), "%d[0x%x]", index + 1, code & 0xFF);
  SetDlgItemText(IDC_STS_QUEUE_INDEX, text);
}

void CEnforceStsDlg::SetViolationCount(int first, int second) {
  char text[40];
  // One camera shows its count alone; any other camera count shows both, such as "3 / 1".
  if (m_pEnforceSet->ENF_CAMERA_CNT == 1) {
    std::snprintf(text, sizeof(text), "%d", first);
  } else {
    std::snprintf(text, sizeof(text), "%d / %d", first, second);
  }
  SetDlgItemText(IDC_STS_VIOLATIONS, text);
}

// ---------------------------------------------------------------------------------------
// Statistics.

void CEnforceStsDlg::AddSpeedStatistics(int camera, int speed) {
  // Only the low byte counts as the camera number, so -1 becomes 255 and is refused below instead
  // of indexing before the table.
  const int k = camera & 0xFF;
  LocalTrafficInfo* t = e_LocalTrafficMMF;
  if (t == nullptr) return;
  if (k >= 4) {
    ++m_nRefusedCameras;
    platform::DebugTraceF("[Status] speed of camera %d refused: outside the statistics table", k);
    return;
  }
  t->nSpeedCount[k] += 1;
  t->nSpeedSum[k] += speed;
  // For cameras 0 and 1 a reset leaves largest 0 and smallest 999, so a first speed of 72 replaces
  // both.
  if (t->nSpeedMax[k] < speed) t->nSpeedMax[k] = speed;
  if (t->nSpeedMin[k] > speed) t->nSpeedMin[k] = speed;
  ShowSpeedStatistics(k);
}

void CEnforceStsDlg::ShowSpeedStatistics(int camera) {
  const int k = camera & 0xFF;
  const LocalTrafficInfo* t = e_LocalTrafficMMF;
  // The range is checked again because this method can also be called directly, not only from
  // AddSpeedStatistics.
  if (t == nullptr || k >= 4) return;
  char text[80];
  // Also keeps the average below from dividing by zero.
  if (t->nSpeedCount[k] < 1) {
    SetDlgItemText(IDC_STS_PASS_COUNT, "0");
    SetDlgItemText(IDC_STS_SPEEDS, "0 /0 /0");
    return;
  }
  // With two cameras the count line shows both, whichever camera was just updated; the speed line
  // below belongs to camera k alone.
  if (m_pEnforceSet->ENF_CAMERA_CNT == 2) {
    std::snprintf(text, sizeof(text), "%d/%d", t->nSpeedCount[0], t->nSpeedCount[1]);
  } else {
    std::snprintf(text, sizeof(text), "%d", t->nSpeedCount[k]);
  }
  SetDlgItemText(IDC_STS_PASS_COUNT, text);
  // Largest, average, smallest and camera index. Speeds 60, 70 and 85 on camera 0 sum to 215, and
  // 215 / 3 is cut to 71: "85 /71 /60 [0]".
  std::snprintf(text, sizeof(text), "%d /%d /%d [%d]", t->nSpeedMax[k], t->nSpeedSum[k] / t->nSpeedCount[k],
                t->nSpeedMin[k], k);
  SetDlgItemText(IDC_STS_SPEEDS, text);
}

void CEnforceStsDlg::ResetTrafficStatistics() {
  LocalTrafficInfo* t = e_LocalTrafficMMF;
  if (t == nullptr) return;
  for (int k = 0; k < 2; ++k) {
    t->nSpeedCount[k] = 0;
    t->nSpeedSum[k] = 0;
    t->nSpeedMax[k] = 0;
    t->nSpeedReserved[k] = 0;
    // Starts high so that the first ordinary speed becomes the smallest. With no vehicles, 999
    // stays and still fits the record's three-character column.
    t->nSpeedMin[k] = 999;
  }
  // The length is that of the block's field, so the settings field must be at least as long. No
  // terminator is added.
  std::memcpy(t->szLocalAddress, m_pEnforceSet->LOCAL_ADDRESS, sizeof(t->szLocalAddress));
  const CLocalMemorySet* memory = m_pEnforceSet->m_pLocalMemorySet;
  // Only the low byte is kept, so 300 would be stored as 44; without a memory set the period is 0.
  t->byCollectPeriod = static_cast<BYTE>(memory ? memory->GET_TRAFFIC_INFO & 0xFF : 0);
}

void CEnforceStsDlg::ClearTrackCounters() {
  // The clamp keeps a wrong camera setting from running the loop past four entries.
  const int cameras = std::clamp(m_pEnforceSet->ENF_CAMERA_CNT, 0, 4);
  // Counts whole records from the block's size; the division drops a partial one at the end.
  const int records =
      m_hTrackShareInfo != nullptr ? static_cast<int>(m_hTrackShareInfo->nSize / kTrackShareUnit) : 0;
  for (int k = 0; k < cameras; ++k) {
    m_pEnforceSet->nPassInfoCnt[k] = 0;
    // The pass counter above is cleared even when the camera has no record in the block.
    if (e_TrackShareMMF == nullptr || k >= records) continue;
    BYTE* record = reinterpret_cast<BYTE*>(&e_TrackShareMMF[k]);
    // Clears bytes 4 to 39, 44 to 63 and 68 to 87. Bytes 0 to 3, 40 to 43 and 64 to 67 keep their
    // values, so the record must not be cleared in one piece.
    std::memset(record + 4, 0, 36);
    std::memset(record + 44, 0, 20);
    std::memset(record + 68, 0, 20);
  }
}

// ---------------------------------------------------------------------------------------
// Traffic record.

namespace {

// Writes `value` with `format` into the column of `width` characters at `at` (and its
// terminator after it); a value outside [low, high] is clamped and counted.
void WriteColumn(char* record, int at, int width, const char* format, int value, int low, int high, int* clamped,
                 const char* name) {
  // The lower limit is -99 for three-character columns because the minus sign takes one place. A
  // value of 1200 is written as 999 and counted.
  if (value < low || value > high) {
    platform::DebugTraceF("[Status] traffic record: %s %d does not fit its column, %d written", name, value,
                          value < low ? low : high);
    value = std::clamp(value, low, high);
    ++*clamped;
  }
  char text[16];
  std::snprintf(text, sizeof(text), format, value);
  // The format must yield exactly `width` characters, as "%3d" does by padding 7 with two spaces.
  // The terminator lands in the gap byte after the column, so each column can be read as its own
  // string.
  std::memcpy(record + at, text, static_cast<size_t>(width) + 1);
}

}  // namespace

void CEnforceStsDlg::BuildTrafficRecord(char* record) {
  // The zeros end the time and the station code, which are copied below without a terminator.
  std::memset(record, 0, kTrafficSendSize);
  const SYSTEMTIME now = platform::CurrentClock().LocalTime();
  char time_text[40];
  std::snprintf(time_text, sizeof(time_text), "%d/%02d/%02d %02d:%02d:%02d", now.wYear, now.wMonth, now.wDay,
                now.wHour, now.wMinute, now.wSecond);
  // A four-digit year gives 10 + 1 + 8 = 19 characters, so byte 19 stays zero.
  std::memcpy(record, time_text, std::min<size_t>(19, std::strlen(time_text)));
  const LocalTrafficInfo* t = e_LocalTrafficMMF;
  // Without the statistics block the record holds only the time and the line end.
  if (t != nullptr) {
    std::memcpy(record + 32, t->szLocalAddress, 5);
    int* c = &m_nClampedColumns;
    WriteColumn(record, 38, 2, "%02d", t->byCollectPeriod, 0, 99, c, "period");
    WriteColumn(record, 41, 2, "%02d", t->byLaneNumber[0], 0, 99, c, "lane");
    WriteColumn(record, 44, 3, "%3d", t->nVehicleCount[0], -99, 999, c, "count");
    WriteColumn(record, 52, 3, "%3d", t->bySpeed[0][0], -99, 999, c, "speed");
    // Occupancy: whole part in three digits, tenths in one.
    int whole = t->byOccupancy[0][0];
    int tenths = t->byOccupancy[0][1];
    // Tenths have a single digit; 12 would push the text one character too far, so it becomes 9
    // and is counted.
    if (tenths > 9) {
      platform::DebugTraceF("[Status] traffic record: occupancy tenths %d does not fit its column, 9 written", tenths);
      tenths = 9;
      ++m_nClampedColumns;
    }
    char occupancy[16];
    // Whole 7 and tenths 5 give "007.5"; the copy takes these five characters and the terminator,
    // which ends at byte 65.
    std::snprintf(occupancy, sizeof(occupancy), "%03d.%d", whole, tenths);
    std::memcpy(record + 60, occupancy, 6);
    // Offsets 48 and 56 lie between columns already written. The order is free because each column
    // and its terminator stay within their own bytes.
    WriteColumn(record, 48, 3, "%3d", t->nSpeedMax[0], -99, 999, c, "largest speed");
    WriteColumn(record, 56, 3, "%3d", t->nSpeedMin[0], -99, 999, c, "smallest speed");
  }
  // Carriage return and line feed fill the last two of the 68 bytes, right after the occupancy's
  // terminator.
  record[66] = 13;
  record[67] = 10;
}

void CEnforceStsDlg::SendTrafficRecord() {
  char record[kTrafficSendSize];
  BuildTrafficRecord(record);
  // Prefers the block this window created and falls back to the opened one; WriteTrafficLog
  // chooses the same way, so it reads what was stored here.
  TrafficSendInfo* shared = c_TrafficSendMMF != nullptr ? c_TrafficSendMMF : e_TrafficSendMMF;
  if (shared != nullptr) std::memcpy(shared->szText, record, sizeof(record));
  char time_text[20] = {};
  std::memcpy(time_text, record, 19);
  // Relies on the terminator after each column. The speeds at 48 and 56 come last here, although
  // they precede the occupancy in the record.
  platform::DebugTraceF("%s,%s,%s,%s,%s,%s,%s,%s,%s", time_text, record + 32, record + 38, record + 41, record + 44,
                        record + 52, record + 60, record + 48, record + 56);
  for (const char* title : kCompanionTitles) {
    HWND window = FindWindow(nullptr, title);
    // Posted, not sent, so a busy companion cannot hold up this thread. The block is filled before
    // the notice goes out.
    if (window != nullptr) ::PostMessage(window, 0x40F, kTrafficRecordNotice, 0);
  }
}

std::string CEnforceStsDlg::TrafficLogPath() const {
  const SYSTEMTIME now = platform::CurrentClock().LocalTime();
  char code[sizeof(m_pEnforceSet->LOCAL_ADDRESS) + 1] = {};
  std::memcpy(code, m_pEnforceSet->LOCAL_ADDRESS, sizeof(m_pEnforceSet->LOCAL_ADDRESS));
  char path[128];
  // One file per local day and station: code 12345 on 5 March gives a name ending in "0305.12345"
  // after the year.
  std::snprintf(path, sizeof(path), "%s/%d%02d%02d.%s", "d:/Traffic_Log", now.wYear, now.wMonth, now.wDay, code);
  return path;
}

void CEnforceStsDlg::WriteTrafficLog() {
  char record[kTrafficSendSize] = {};
  const TrafficSendInfo* shared = c_TrafficSendMMF != nullptr ? c_TrafficSendMMF : e_TrafficSendMMF;
  if (shared != nullptr) std::memcpy(record, shared->szText, sizeof(record));
  // The station code is the file's extension: it never names another folder.
  const char* code = m_pEnforceSet->LOCAL_ADDRESS;
  // The length is bounded because the code may fill its field without a terminator.
  const size_t length = strnlen(code, sizeof(m_pEnforceSet->LOCAL_ADDRESS));
  if (std::memchr(code, '/', length) != nullptr || std::memchr(code, '\\', length) != nullptr) {
    platform::DebugTrace("[Status] traffic log: the station code holds a path separator; record not written");
    return;
  }
  const std::string path = platform::MapPath(TrafficLogPath());
  // Appending creates the day's file on its first record, but fopen creates no folder; if opening
  // fails, the record is skipped.
  FILE* file = std::fopen(path.c_str(), "a");
  if (file == nullptr) return;
  std::fwrite(record, 1, sizeof(record), file);
  std::fclose(file);
}

void CEnforceStsDlg::LogMessage(int flag, time_t t, const char* text) {
  if (text == nullptr) return;
  platform::DebugTrace(text);
  // Every non-null text is traced, but only a non-zero flag also puts it in the system log.
  if (flag != 0 && m_pFileManage) m_pFileManage->WriteSystemLog(t, text);
}

LRESULT CEnforceStsDlg::RequestMainRefresh() {
  // The main window of this program's edition.
  HWND main = m_pEnforceSet ? FindWindow(nullptr, m_pEnforceSet->edition().window_title) : nullptr;
  // SendMessage waits for the main window's answer. A result of 0 can also mean that no window was
  // found.
  return main != nullptr ? ::SendMessage(main, 0x410, 209, 0) : 0;
}

void CEnforceStsDlg::CheckChildrenSafeTime() {
  // The schedule exists only after OnInitDialog; earlier calls do nothing.
  if (m_pSafeSchedule) m_pSafeSchedule->CheckChildrenSafeTime();
}

void CEnforceStsDlg::SetChildrenSafeState(int on) {
  if (m_pSafeSchedule) m_pSafeSchedule->SetChildrenSafeState(on);
}

// ---------------------------------------------------------------------------------------
// Buttons.

void CEnforceStsDlg::OnSaveMode() {
  // Any value but 1 counts as off. The caption names the state now in force, not what the next
  // click does.
  if (m_bSaveMode != 1) {
    m_bSaveMode = 1;
    SetDlgItemText(IDC_STS_SAVE_MODE, "Save");
  } else {
    m_bSaveMode = 0;
    SetDlgItemText(IDC_STS_SAVE_MODE, "No Save");
  }
}

void CEnforceStsDlg::OnSignTest() {
  // Sets the flags for both cameras and does not toggle them: a second click writes the same
  // values again.
  m_pEnforceSet->bVirtualRedSignal[0] = 1;
  m_pEnforceSet->bVirtualRedSignal[1] = 1;
}
