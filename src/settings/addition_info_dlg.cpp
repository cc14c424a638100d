/*
 * Builds the settings dialog from a layout table, shows the stored values and writes changes back
 * into the settings objects it was given. Values return by two routes: a few lists store their
 * choice as soon as it changes, while the button handlers read the remaining controls and then
 * call a save method of the settings. FillLists must run before ShowSettings, because the lists
 * work by position: the order of the entries gives a selection its value. Where a stored number
 * counts from 1, showing subtracts one and reading adds it back, and the two places must stay in
 * step.
 */
#include "settings/addition_info_dlg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/window.h"
#include "settings/local_info_set.h"
#include "settings/selection_tables.h"

namespace {

using ui::Ctl;

// Each row gives control number, kind, text, position and size, with an input flag for number
// boxes. Number -1 marks a label that the code does not address. A drop list gets its entries
// either from the text here, split at the line feeds, or from FillLists when the text is empty;
// filling it in both places would double the entries and shift their positions.
const ui::DlgItem kItems[] = {
    // Lane kinds of lane-list records 1 to 3.
    {IDC_ADD_LANE_KIND1, Ctl::DropList, "", 7, 7, 60, 80},
    {IDC_ADD_LANE_KIND2, Ctl::DropList, "", 72, 7, 60, 80},
    {IDC_ADD_LANE_KIND3, Ctl::DropList, "", 137, 7, 60, 80},
    // Night hours and the unused picture values.
    {-1, Ctl::Static, "야간 시작 시간", 7, 27, 60, 8},
    {IDC_ADD_NIGHT_START, Ctl::Edit, "", 68, 25, 28, 12, ui::kNumber},
    {-1, Ctl::Static, "야간 종료 시간", 105, 27, 60, 8},
    {IDC_ADD_NIGHT_STOP, Ctl::Edit, "", 168, 25, 28, 12, ui::kNumber},
    {-1, Ctl::Static, "Bright", 7, 43, 30, 8},
    {IDC_ADD_BRIGHT, Ctl::Edit, "", 40, 41, 28, 12},
    {-1, Ctl::Static, "Contrast", 80, 43, 35, 8},
    {IDC_ADD_CONTRAST, Ctl::Edit, "", 118, 41, 28, 12},
    // Backup, BMP saving, resets.
    {-1, Ctl::Static, "위반화일 백업", 7, 59, 60, 8},
    {IDC_ADD_VOL_BACKUP, Ctl::DropList, "None\nBackup", 100, 57, 60, 60},
    {-1, Ctl::Static, "BMP 저장", 7, 75, 60, 8},
    {IDC_ADD_BMP_SAVE, Ctl::DropList, "", 100, 73, 60, 100},
    {IDC_ADD_BMP_DIRECTORY, Ctl::Edit, "", 7, 89, 153, 12},
    {-1, Ctl::Static, "시스템 초기화 시간(매일)", 7, 107, 90, 8},
    {IDC_ADD_DAY_RESET, Ctl::DropList, "", 100, 105, 60, 120},
    {-1, Ctl::Static, "프로그램 재기동(위반화일)", 7, 123, 90, 8},
    {IDC_ADD_PROCESS_RESTART, Ctl::DropList, "", 100, 121, 60, 120},
    {-1, Ctl::Static, "통신 상태 FLAG(No Check-300)", 7, 139, 100, 8},
    {IDC_ADD_COMM_RESET, Ctl::Edit, "", 110, 137, 40, 12, ui::kNumber},
    // Periods, truck length and speed filters.
    {-1, Ctl::Static, "교통정보 수집 주기", 7, 155, 70, 8},
    {IDC_ADD_TRAFFIC_PERIOD, Ctl::Edit, "", 80, 153, 30, 12, ui::kNumber},
    {-1, Ctl::Static, "분", 113, 155, 12, 8},
    {-1, Ctl::Static, "화물차 구분 길이", 7, 171, 70, 8},
    {IDC_ADD_TRUCK_DIV, Ctl::DropList, "46\n47\n48\n49\n50", 80, 169, 35, 80},
    {-1, Ctl::Static, "/ 10(M)", 118, 171, 35, 8},
    {-1, Ctl::Static, "Filter", 7, 187, 30, 8},
    {IDC_ADD_MAX_SPEED, Ctl::Edit, "", 80, 185, 30, 12, ui::kNumber},
    {IDC_ADD_TRUCK_MAX_SPEED, Ctl::Edit, "", 115, 185, 30, 12, ui::kNumber},
    {-1, Ctl::Static, "상태정보 전송 주기", 7, 203, 70, 8},
    {IDC_ADD_STATUS_CYCLE, Ctl::Edit, "", 80, 201, 30, 12, ui::kNumber},
    {-1, Ctl::Static, "초", 113, 203, 12, 8},
    {-1, Ctl::Static, "Loop 검지기 종류", 7, 219, 70, 8},
    {IDC_ADD_LOOP_KIND, Ctl::DropList, "", 80, 217, 90, 60},
    {-1, Ctl::Static, "모뎀 전원 제어", 7, 235, 70, 8},
    {IDC_ADD_MODEM_POWER, Ctl::DropList, "", 80, 233, 60, 60},
    // Night pass cars.
    {-1, Ctl::Static, "차량 저장", 215, 9, 45, 8},
    {IDC_ADD_PASS_SAVE, Ctl::DropList, "", 262, 7, 50, 60},
    {-1, Ctl::Static, "차량 저장 대수", 318, 9, 55, 8},
    {IDC_ADD_PASS_COUNT, Ctl::DropList, "", 375, 7, 35, 80},
    {-1, Ctl::Static, "시작시간", 215, 25, 40, 8},
    {IDC_ADD_PASS_START_HOUR, Ctl::DropList, "", 262, 23, 32, 150},
    {IDC_ADD_PASS_START_MIN, Ctl::Edit, "", 297, 23, 20, 12, ui::kNumber},
    {-1, Ctl::Static, "~", 320, 25, 8, 8},
    {-1, Ctl::Static, "종료시간", 330, 25, 40, 8},
    {IDC_ADD_PASS_END_HOUR, Ctl::DropList, "", 362, 23, 32, 150},
    {IDC_ADD_PASS_END_MIN, Ctl::Edit, "", 397, 23, 20, 12, ui::kNumber},
    {IDC_ADD_PASS_LANE, Ctl::DropList, "", 262, 39, 50, 60},
    {IDC_ADD_PASS_SET, Ctl::Button, "설정", 375, 39, 42, 14},
    // Time-of-day speed limits.
    {-1, Ctl::Static, "설정 사용", 215, 63, 45, 8},
    {IDC_ADD_TIMESPEED_USED, Ctl::DropList, "", 262, 61, 50, 60},
    {IDC_ADD_TIMESPEED_SET, Ctl::Button, "설정", 375, 61, 42, 14},
    {-1, Ctl::Static, "1.", 215, 81, 10, 8},
    {IDC_ADD_TIMESPEED_START1, Ctl::DropList, "", 226, 79, 30, 150},
    {IDC_ADD_TIMESPEED_END1, Ctl::DropList, "", 259, 79, 30, 150},
    {-1, Ctl::Static, "단속 승용", 295, 81, 38, 8},
    {IDC_ADD_CAR_LIMIT1, Ctl::Edit, "", 335, 79, 25, 12, ui::kNumber},
    {-1, Ctl::Static, "화물", 364, 81, 20, 8},
    {IDC_ADD_TRUCK_LIMIT1, Ctl::Edit, "", 387, 79, 25, 12, ui::kNumber},
    {-1, Ctl::Static, "도로 승용", 295, 96, 38, 8},
    {IDC_ADD_CAR_LOAD1, Ctl::Edit, "", 335, 94, 25, 12, ui::kNumber},
    {-1, Ctl::Static, "화물", 364, 96, 20, 8},
    {IDC_ADD_TRUCK_LOAD1, Ctl::Edit, "", 387, 94, 25, 12, ui::kNumber},
    {-1, Ctl::Static, "2.", 215, 113, 10, 8},
    {IDC_ADD_TIMESPEED_START2, Ctl::DropList, "", 226, 111, 30, 150},
    {IDC_ADD_TIMESPEED_END2, Ctl::DropList, "", 259, 111, 30, 150},
    {-1, Ctl::Static, "단속 승용", 295, 113, 38, 8},
    {IDC_ADD_CAR_LIMIT2, Ctl::Edit, "", 335, 111, 25, 12, ui::kNumber},
    {-1, Ctl::Static, "화물", 364, 113, 20, 8},
    {IDC_ADD_TRUCK_LIMIT2, Ctl::Edit, "", 387, 111, 25, 12, ui::kNumber},
    {-1, Ctl::Static, "도로 승용", 295, 128, 38, 8},
    {IDC_ADD_CAR_LOAD2, Ctl::Edit, "", 335, 126, 25, 12, ui::kNumber},
    {-1, Ctl::Static, "화물", 364, 128, 20, 8},
    {IDC_ADD_TRUCK_LOAD2, Ctl::Edit, "", 387, 126, 25, 12, ui::kNumber},
    // Test cars, pass-car backup days, test files.
    {-1, Ctl::Static, "정밀차량저장", 215, 151, 50, 8},
    {IDC_ADD_TEST_CAR_USED, Ctl::DropList, "", 268, 149, 50, 60},
    {IDC_ADD_TEST_CAR_SET, Ctl::Button, "설정", 375, 149, 42, 14},
    {-1, Ctl::Static, "차량 백업", 215, 169, 45, 8},
    {IDC_ADD_PASS_BACKUP, Ctl::Edit, "", 268, 167, 30, 12, ui::kNumber},
    {-1, Ctl::Static, "일", 301, 169, 12, 8},
    {IDC_ADD_PASS_BACKUP_SET, Ctl::Button, "설정", 375, 167, 42, 14},
    {IDC_ADD_TEST_FILES, Ctl::Button, "테스트파일 생성", 215, 190, 80, 14},
    {IDC_ADD_OK, Ctl::DefButton, "확   인", 300, 231, 55, 14},
    {IDC_ADD_CANCEL, Ctl::Button, "취   소", 362, 231, 55, 14},
};

const ui::DlgTemplate kTemplate{148, "기타 기능 설정 ", 425, 252, "굴림", 9, 0, kItems};

// Controls that take the dialog's bold font.
constexpr int kFontControls[] = {
    IDC_ADD_TRUCK_DIV,   IDC_ADD_TRAFFIC_PERIOD,  IDC_ADD_STATUS_CYCLE, IDC_ADD_VOL_BACKUP,  IDC_ADD_BMP_DIRECTORY,
    IDC_ADD_DAY_RESET,   IDC_ADD_PROCESS_RESTART, IDC_ADD_COMM_RESET,   IDC_ADD_NIGHT_START, IDC_ADD_NIGHT_STOP,
    IDC_ADD_BRIGHT,      IDC_ADD_CONTRAST,        IDC_ADD_MAX_SPEED,    IDC_ADD_TRUCK_MAX_SPEED,
    IDC_ADD_MODEM_POWER, IDC_ADD_LOOP_KIND};

using ui::AddTable;
using ui::GetSel;
using ui::ReadNumber;
using ui::SetSel;

// Gives null both for a missing control and for one that is not a combo box, so callers test the
// result before use.
CComboBox* Combo(const CWnd* dlg, int id) { return dynamic_cast<CComboBox*>(dlg->GetDlgItem(id)); }

}  // namespace

// Only registers handlers; no control is read until one of them runs. The handlers keep the
// settings pointer and use it unchecked, so `settings` must be non-null and outlive the dialog.
CAdditionInfoSet::CAdditionInfoSet(CLocalInfoSet* settings, CWnd* parent)
    : CDialog(kTemplate, parent), m_pEnforceSet(settings) {
  CLocalInfoSet* s = m_pEnforceSet;
  // Lane kinds: the lane list in memory only.
  const int lane_lists[3] = {IDC_ADD_LANE_KIND1, IDC_ADD_LANE_KIND2, IDC_ADD_LANE_KIND3};
  // The handlers run long after this loop has ended, so index and control number are captured by
  // value. List 2, for example, keeps i = 1 and writes m_LaneLoopRecord[1].
  for (int i = 0; i < 3; ++i) {
    MapSelChange(lane_lists[i],
                 [this, s, i, id = lane_lists[i]] { ReadSelection(id, &s->m_LaneLoopRecord[i].nLaneKind); });
  }
  // This and the following list handlers write straight into the shared settings in memory. Cancel
  // does not put the earlier value back, and OnConfirm relies on these fields being current
  // already.
  MapSelChange(IDC_ADD_VOL_BACKUP,
               [this, s] { ReadSelection(IDC_ADD_VOL_BACKUP, &s->m_pLocalMemorySet->USED_VOL_FILE_BACKUP); });
  // The mode is stored first, because the folder box is then enabled or disabled from the stored
  // value: mode 0 greys it, any other mode opens it.
  MapSelChange(IDC_ADD_BMP_SAVE, [this, s] {
    ReadSelection(IDC_ADD_BMP_SAVE, &s->m_pLocalMemorySet->BMP_SAVE);
    if (CWnd* edit = GetDlgItem(IDC_ADD_BMP_DIRECTORY)) edit->EnableWindow(s->m_pLocalMemorySet->BMP_SAVE != 0);
  });
  // Entry 24 is "사용안함" (24); the restart list's entry n is n restarts, 0 none.
  MapSelChange(IDC_ADD_DAY_RESET,
               [this, s] { ReadSelection(IDC_ADD_DAY_RESET, &s->m_pLocalMemorySet->DAY_RESET_TIME); });
  MapSelChange(IDC_ADD_PROCESS_RESTART,
               [this, s] { ReadSelection(IDC_ADD_PROCESS_RESTART, &s->m_pLocalMemorySet->PROCESS_RESTART); });

  MapClicked(IDC_ADD_OK, [this] { OnConfirm(); });
  // Cancel, the close box and OK end the dialog with the same result 1, so the result does not
  // tell a caller whether anything was saved.
  MapClicked(IDC_ADD_CANCEL, [this] { EndDialog(1); });
  MapClicked(IDC_ADD_TIMESPEED_SET, [this] { OnTimeSpeedSet(); });
  MapClicked(IDC_ADD_TEST_CAR_SET, [this] { OnTestCarSet(); });
  MapClicked(IDC_ADD_PASS_SET, [this] { OnNightPassSet(); });
  MapClicked(IDC_ADD_PASS_BACKUP_SET, [this] { OnPassBackupSet(); });
  MapClicked(IDC_ADD_TEST_FILES, [this] { OnMakeTestFiles(); });
}

CAdditionInfoSet::~CAdditionInfoSet() = default;

// The base call comes first, before any control is looked up. The lists are filled before the
// settings are shown, since an entry can be selected only once it exists.
BOOL CAdditionInfoSet::OnInitDialog() {
  CDialog::OnInitDialog();
  // The controls use the font without owning it, so it is a member and lives as long as the
  // dialog; a local font would be destroyed while still in use.
  m_Font.CreateFont(13, 0, 0, 0, FW_SEMIBOLD, 0, 0, 0, 0, 0, 0, 0, 0, "System");
  for (int id : kFontControls) {
    if (CWnd* c = GetDlgItem(id)) c->SetFont(&m_Font);
  }
  // Every numbered control draws its text in blue; the labels keep theirs.
  for (const ui::DlgItem& item : kItems) {
    // The labels share the number -1, so looking one up by number could not tell them apart.
    if (item.id == -1) continue;
    if (CWnd* c = GetDlgItem(item.id)) c->SetTextColor(RGB(0, 0, 255));
  }
  FillLists();
  ShowSettings();
  return TRUE;
}

// Escape is taken out before the base class sees it, as normal dialog key handling would turn it
// into a cancel. TRUE reports the message as handled; other messages take the usual way.
BOOL CAdditionInfoSet::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

void CAdditionInfoSet::OnCancel() { EndDialog(1); }

// Entry n of a list has to stand for value n, or n + 1 for the lists read with offset 1. Inserting
// or reordering entries therefore changes the meaning of values already stored. Meant to run once
// per dialog, since a second run would append the entries again.
void CAdditionInfoSet::FillLists() {
  using namespace settings;
  for (int id : {IDC_ADD_LANE_KIND1, IDC_ADD_LANE_KIND2, IDC_ADD_LANE_KIND3}) {
    AddTable(this, id, kLaneKindTable, kLaneKindTable.count);
  }
  AddTable(this, IDC_ADD_BMP_SAVE, kImageSaveModeTable, kImageSaveModeTable.count);
  char text[8];
  for (int id : {IDC_ADD_DAY_RESET, IDC_ADD_TIMESPEED_START1, IDC_ADD_TIMESPEED_END1, IDC_ADD_TIMESPEED_START2,
                 IDC_ADD_TIMESPEED_END2}) {
    CComboBox* c = Combo(this, id);
    // Hours are added from 0 to 23, so position and hour are the same number. The null test in the
    // loop condition makes a missing list add nothing.
    for (int h = 0; c != nullptr && h < 24; ++h) {
      std::snprintf(text, sizeof(text), "%d", h);
      c->AddString(text);
    }
  }
  // Has to follow the 24 hours so that it lands at position 24, the value ShowSettings tests for.
  // The time-of-day speed lists do not get it and end at 23.
  if (CComboBox* c = Combo(this, IDC_ADD_DAY_RESET)) c->AddString("사용안함");
  if (CComboBox* c = Combo(this, IDC_ADD_PROCESS_RESTART)) {
    // Goes in first to take position 0; the numbers 1 to 10 then sit at their own positions, so
    // picking "3" stores 3.
    c->AddString("사용안함");
    for (int n = 1; n <= 10; ++n) {
      std::snprintf(text, sizeof(text), "%d", n);
      c->AddString(text);
    }
  }
  for (int id : {IDC_ADD_MODEM_POWER, IDC_ADD_PASS_SAVE, IDC_ADD_TIMESPEED_USED, IDC_ADD_TEST_CAR_USED}) {
    AddTable(this, id, kOnOffTable, kOnOffTable.count);
  }
  AddTable(this, IDC_ADD_LOOP_KIND, kLoopDetectorKindTable, kLoopDetectorKindTable.count);
  // The lane and hour lists pass a count of their own instead of the table's, so their length is
  // set apart from that of the table.
  AddTable(this, IDC_ADD_PASS_LANE, kLaneTable, kNightPassLaneListCount);
  AddTable(this, IDC_ADD_PASS_START_HOUR, kHourTable, kHourListCount);
  AddTable(this, IDC_ADD_PASS_END_HOUR, kHourTable, kHourListCount);
  AddTable(this, IDC_ADD_PASS_COUNT, kCountTable, kCountTable.count);
}

// Copies settings to controls and changes no setting. Lists are set by position or by the text of
// an entry, edit boxes by number or text; the handlers below do the reverse.
void CAdditionInfoSet::ShowSettings() {
  const CLocalInfoSet& s = *m_pEnforceSet;
  const CLocalMemorySet& m = *s.m_pLocalMemorySet;
  SetSel(this, IDC_ADD_LANE_KIND1, s.m_LaneLoopRecord[0].nLaneKind);
  SetSel(this, IDC_ADD_LANE_KIND2, s.m_LaneLoopRecord[1].nLaneKind);
  SetSel(this, IDC_ADD_LANE_KIND3, s.m_LaneLoopRecord[2].nLaneKind);
  SetDlgItemInt(IDC_ADD_NIGHT_START, static_cast<UINT>(m.NIGHT_START));
  SetDlgItemInt(IDC_ADD_NIGHT_STOP, static_cast<UINT>(m.NIGHT_STOP));

  SetDlgItemText(IDC_ADD_VOL_BACKUP, m.USED_VOL_FILE_BACKUP != 0 ? "backup" : "None");
  SetSel(this, IDC_ADD_BMP_SAVE, m.BMP_SAVE);
  SetDlgItemText(IDC_ADD_BMP_DIRECTORY, m.BMP_DIRECTORY);
  // Applies the rule of the BMP list's handler once at the start, so the box has the right state
  // before the user touches the list.
  if (CWnd* edit = GetDlgItem(IDC_ADD_BMP_DIRECTORY)) edit->EnableWindow(m.BMP_SAVE != 0);

  char text[16];
  // The value 24 is shown by its label, not as a number; hours 0 to 23 are shown as they are.
  if (m.DAY_RESET_TIME == 24) {
    SetDlgItemText(IDC_ADD_DAY_RESET, "사용안함");
  } else {
    std::snprintf(text, sizeof(text), "%d", m.DAY_RESET_TIME);
    SetDlgItemText(IDC_ADD_DAY_RESET, text);
  }
  // Zero restarts appears as the "not used" label, matching the entry at position 0.
  if (m.PROCESS_RESTART == 0) {
    SetDlgItemText(IDC_ADD_PROCESS_RESTART, "사용안함");
  } else {
    std::snprintf(text, sizeof(text), "%d", m.PROCESS_RESTART);
    SetDlgItemText(IDC_ADD_PROCESS_RESTART, text);
  }
  SetDlgItemInt(IDC_ADD_COMM_RESET, static_cast<UINT>(m.COMM_SYSTEM_RESET));
  SetDlgItemInt(IDC_ADD_TRAFFIC_PERIOD, static_cast<UINT>(m.GET_TRAFFIC_INFO));
  std::snprintf(text, sizeof(text), "%d", m.TRUCK_DIV_METER);
  SetDlgItemText(IDC_ADD_TRUCK_DIV, text);
  // The length can be chosen only in test mode 1 and while car and truck limits differ: limits of
  // 100 and 80 enable the list, 100 and 100 disable it. OnConfirm repeats this condition before
  // reading the list, so change both together.
  if (CWnd* list = GetDlgItem(IDC_ADD_TRUCK_DIV)) {
    list->EnableWindow(s.QMWB_TEST_MODE == 1 && settings::LoadShared(s.CAR_SPEED_LIMIT) != settings::LoadShared(s.TRUCK_SPEED_LIMIT));
  }
  SetDlgItemInt(IDC_ADD_MAX_SPEED, static_cast<UINT>(m.MAX_SPEED));
  SetDlgItemInt(IDC_ADD_TRUCK_MAX_SPEED, static_cast<UINT>(m.TRUCK_MAX_SPEED));
  SetDlgItemInt(IDC_ADD_STATUS_CYCLE, static_cast<UINT>(s.STATUS_SEND_CYCLE));
  // Versions count from 1 and positions from 0: version 2 selects position 1. A stored 0 gives -1,
  // which selects nothing, and ReadSelection then leaves the setting alone.
  SetSel(this, IDC_ADD_LOOP_KIND, m.LOOP_DET_VERSION - 1);
  SetSel(this, IDC_ADD_MODEM_POWER, s.COMM_POWER_USED);

  SetSel(this, IDC_ADD_PASS_SAVE, m.NIGHT_PASS_CAR_SAVE);
  SetSel(this, IDC_ADD_PASS_START_HOUR, m.NIGHT_PASS_TIME[0]);
  SetSel(this, IDC_ADD_PASS_END_HOUR, m.NIGHT_PASS_TIME[1]);
  SetSel(this, IDC_ADD_PASS_COUNT, m.NIGHT_PASS_CAR_CNT - 1);
  // The lane also counts from 1, so lane 1 selects position 0; OnNightPassSet adds the one back.
  SetSel(this, IDC_ADD_PASS_LANE, m.NIGHT_PASS_CAR_LANE - 1);
  SetDlgItemInt(IDC_ADD_PASS_START_MIN, static_cast<UINT>(m.NIGHT_PASS_TIME_MIN[0]));
  SetDlgItemInt(IDC_ADD_PASS_END_MIN, static_cast<UINT>(m.NIGHT_PASS_TIME_MIN[1]));

  SetSel(this, IDC_ADD_TIMESPEED_USED, s.TIMESPEED_USED);
  SetSel(this, IDC_ADD_TIMESPEED_START1, s.TIMESPEED_START1);
  SetSel(this, IDC_ADD_TIMESPEED_END1, s.TIMESPEED_END1);
  SetSel(this, IDC_ADD_TIMESPEED_START2, s.TIMESPEED_START2);
  SetSel(this, IDC_ADD_TIMESPEED_END2, s.TIMESPEED_END2);
  SetDlgItemInt(IDC_ADD_CAR_LIMIT1, static_cast<UINT>(s.TIME_CAR_SPEED_LIMIT1));
  SetDlgItemInt(IDC_ADD_TRUCK_LIMIT1, static_cast<UINT>(s.TIME_TRUCK_SPEED_LIMIT1));
  SetDlgItemInt(IDC_ADD_CAR_LIMIT2, static_cast<UINT>(s.TIME_CAR_SPEED_LIMIT2));
  SetDlgItemInt(IDC_ADD_TRUCK_LIMIT2, static_cast<UINT>(s.TIME_TRUCK_SPEED_LIMIT2));
  SetDlgItemInt(IDC_ADD_CAR_LOAD1, static_cast<UINT>(s.TIME_CAR_SPEED_LOAD1));
  SetDlgItemInt(IDC_ADD_TRUCK_LOAD1, static_cast<UINT>(s.TIME_TRUCK_SPEED_LOAD1));
  SetDlgItemInt(IDC_ADD_CAR_LOAD2, static_cast<UINT>(s.TIME_CAR_SPEED_LOAD2));
  SetDlgItemInt(IDC_ADD_TRUCK_LOAD2, static_cast<UINT>(s.TIME_TRUCK_SPEED_LOAD2));
  SetSel(this, IDC_ADD_TEST_CAR_USED, s.TEST_CAR_INFO_USED);
  SetDlgItemInt(IDC_ADD_PASS_BACKUP, static_cast<UINT>(m.NIGHT_PASS_CAR_BACKUP));
}

// Turns a list position into a setting: with offset 1, position 0 stores 1; with the default
// offset the position itself is stored.
void CAdditionInfoSet::ReadSelection(int id, int* value, int offset) const {
  // A list that shows nothing (its value lies outside the list) keeps the value.
  const int sel = GetSel(this, id);
  // CB_ERR is -1, so without this test an empty selection would store -1, or 0 with offset 1.
  if (sel != CB_ERR) *value = sel + offset;
}

// The dialog window is the owner of the box, and the calling handler goes on only after the user
// has closed it.
void CAdditionInfoSet::InfoBox(const char* text) {
  ui::ShowMessageBox(m_hWnd, text, m_pEnforceSet->edition().program_name, MB_OK | MB_ICONINFORMATION);
}

// Takes over the controls that have no button of their own, saves, informs the watchdog and
// closes. The backup, BMP mode, reset hour and restart lists are not read again, as their handlers
// have stored them. The time-of-day limits, test-car switch and night pass values are left out
// too: they are taken over only by their own buttons.
void CAdditionInfoSet::OnConfirm() {
  CLocalInfoSet& s = *m_pEnforceSet;
  CLocalMemorySet& m = *s.m_pLocalMemorySet;
  // The truck length list shows nothing for a stored length outside it: that length stays.
  if (s.QMWB_TEST_MODE == 1 && settings::LoadShared(s.CAR_SPEED_LIMIT) != settings::LoadShared(s.TRUCK_SPEED_LIMIT) && GetSel(this, IDC_ADD_TRUCK_DIV) != CB_ERR) {
    // The number shown is read, not the position: entry "48" stores 48, which the label beside the
    // list gives as tenths of a metre, so 4.8 m.
    m.TRUCK_DIV_METER = ReadNumber(this, IDC_ADD_TRUCK_DIV, 5);
  }
  // A folder outside the station root is refused; the folder set before stays.
  const std::string previous_folder = m.BMP_DIRECTORY;
  // The copy of the old folder has to be made before this line, since the same buffer is cleared
  // and refilled and the check below needs the old text to fall back on.
  std::memset(m.BMP_DIRECTORY, 0, sizeof(m.BMP_DIRECTORY));
  GetDlgItemText(IDC_ADD_BMP_DIRECTORY, m.BMP_DIRECTORY, sizeof(m.BMP_DIRECTORY));
  settings::ConfineFolderSetting(m.BMP_DIRECTORY, "BMP_DIRECTORY", previous_folder.c_str());
  // Runs after the folder check, so the tree is made for the folder that was accepted and not for
  // a refused entry. Nothing is created while BMP saving is off or the folder is empty.
  if (m.BMP_SAVE > 0 && m.BMP_DIRECTORY[0] != '\0') platform::CreateDirectoryTree(m.BMP_DIRECTORY);
  m.GET_TRAFFIC_INFO = ReadNumber(this, IDC_ADD_TRAFFIC_PERIOD, 5);
  s.STATUS_SEND_CYCLE = ReadNumber(this, IDC_ADD_STATUS_CYCLE, 5);
  m.COMM_SYSTEM_RESET = ReadNumber(this, IDC_ADD_COMM_RESET, 5);
  m.NIGHT_START = ReadNumber(this, IDC_ADD_NIGHT_START, 5);
  m.NIGHT_STOP = ReadNumber(this, IDC_ADD_NIGHT_STOP, 5);
  m.MAX_SPEED = ReadNumber(this, IDC_ADD_MAX_SPEED, 5);
  m.TRUCK_MAX_SPEED = ReadNumber(this, IDC_ADD_TRUCK_MAX_SPEED, 5);
  ReadSelection(IDC_ADD_MODEM_POWER, &s.COMM_POWER_USED);
  // Offset 1 undoes the subtraction in ShowSettings: position 0 is version 1.
  ReadSelection(IDC_ADD_LOOP_KIND, &m.LOOP_DET_VERSION, 1);

  // The values live in two objects, and the saves start only after the fields above have been
  // updated.
  s.SaveStatusSendCycle();
  m.SaveAdditionItem();
  s.SaveCommPowerUsed();
  // The value 1 is the position of "Backup" in its list, so the folder is made at the moment the
  // choice is confirmed.
  if (m.USED_VOL_FILE_BACKUP == 1) platform::CreateDirectoryTree("d:/backup_vol/");

  // The watchdog takes the daily reset hour; without its window the notice goes nowhere.
  HWND watchdog = FindWindow(nullptr, kWatchdogTitle);
  // SendMessage returns only after the other window has handled the message, so the dialog stays
  // open until then. The hour is sent on each OK, changed or not, and 24 is passed on when the
  // daily reset is off.
  if (watchdog != nullptr) ::SendMessage(watchdog, kWatchdogMessage, kWatchdogResetHour, m.DAY_RESET_TIME);
  Sleep(100);
  EndDialog(1);
}

// The only place where the time-of-day limits leave the controls; OK does not read them. The
// dialog stays open afterwards.
void CAdditionInfoSet::OnTimeSpeedSet() {
  CLocalInfoSet& s = *m_pEnforceSet;
  ReadSelection(IDC_ADD_TIMESPEED_USED, &s.TIMESPEED_USED);
  // Hour lists need no offset, because position 7 is hour 7.
  ReadSelection(IDC_ADD_TIMESPEED_START1, &s.TIMESPEED_START1);
  ReadSelection(IDC_ADD_TIMESPEED_END1, &s.TIMESPEED_END1);
  ReadSelection(IDC_ADD_TIMESPEED_START2, &s.TIMESPEED_START2);
  ReadSelection(IDC_ADD_TIMESPEED_END2, &s.TIMESPEED_END2);
  // The LIMIT fields belong to the rows labelled 단속 (enforcement), the LOAD fields to the rows
  // labelled 도로 (road); the digit at the end names the period.
  s.TIME_CAR_SPEED_LIMIT1 = ReadNumber(this, IDC_ADD_CAR_LIMIT1, 5);
  s.TIME_TRUCK_SPEED_LIMIT1 = ReadNumber(this, IDC_ADD_TRUCK_LIMIT1, 5);
  s.TIME_CAR_SPEED_LIMIT2 = ReadNumber(this, IDC_ADD_CAR_LIMIT2, 5);
  s.TIME_TRUCK_SPEED_LIMIT2 = ReadNumber(this, IDC_ADD_TRUCK_LIMIT2, 5);
  s.TIME_CAR_SPEED_LOAD1 = ReadNumber(this, IDC_ADD_CAR_LOAD1, 5);
  s.TIME_TRUCK_SPEED_LOAD1 = ReadNumber(this, IDC_ADD_TRUCK_LOAD1, 5);
  s.TIME_CAR_SPEED_LOAD2 = ReadNumber(this, IDC_ADD_CAR_LOAD2, 5);
  s.TIME_TRUCK_SPEED_LOAD2 = ReadNumber(this, IDC_ADD_TRUCK_LOAD2, 5);
  s.SaveTimeSpeed();
}

// Stores and saves this one switch, independently of OK.
void CAdditionInfoSet::OnTestCarSet() {
  ReadSelection(IDC_ADD_TEST_CAR_USED, &m_pEnforceSet->TEST_CAR_INFO_USED);
  m_pEnforceSet->SaveTestCarInfoUsed();
}

// A time is kept in two parts, with index 0 for the start and 1 for the end: 22:30 as start
// becomes NIGHT_PASS_TIME[0] = 22 from the list and NIGHT_PASS_TIME_MIN[0] = 30 from the edit box.
void CAdditionInfoSet::OnNightPassSet() {
  CLocalMemorySet& m = *m_pEnforceSet->m_pLocalMemorySet;
  ReadSelection(IDC_ADD_PASS_SAVE, &m.NIGHT_PASS_CAR_SAVE);
  ReadSelection(IDC_ADD_PASS_LANE, &m.NIGHT_PASS_CAR_LANE, 1);
  ReadSelection(IDC_ADD_PASS_START_HOUR, &m.NIGHT_PASS_TIME[0]);
  ReadSelection(IDC_ADD_PASS_END_HOUR, &m.NIGHT_PASS_TIME[1]);
  m.NIGHT_PASS_TIME_MIN[0] = ReadNumber(this, IDC_ADD_PASS_START_MIN, 5);
  m.NIGHT_PASS_TIME_MIN[1] = ReadNumber(this, IDC_ADD_PASS_END_MIN, 5);
  // Saved before the message appears, since the box holds this handler up until it is closed.
  m.SaveNightPassCar();
  InfoBox("야간테스트차량 설정 완료.");
}

// The number of days has its own button and save method, so it can change without touching the
// other night pass values.
void CAdditionInfoSet::OnPassBackupSet() {
  CLocalMemorySet& m = *m_pEnforceSet->m_pLocalMemorySet;
  m.NIGHT_PASS_CAR_BACKUP = ReadNumber(this, IDC_ADD_PASS_BACKUP, 23);
  m.SaveNightPassCarBackup();
  InfoBox("야간통과차량 백업일자 완료.");
}

// Reads no control and changes no field here; the settings object does the work.
void CAdditionInfoSet::OnMakeTestFiles() {
  m_pEnforceSet->MakeTestDataFolder();
  InfoBox("테스트파일 폴더 생성완료.");
}
