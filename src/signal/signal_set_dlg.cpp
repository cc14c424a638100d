/*
 * Lets an operator view and change the signal settings, which live partly in CLocalInfoSet and
 * partly in the CLocalMemorySet it points to. Opening the dialog fills the lists first and then
 * copies the stored values into the controls. From there the set buttons and OK carry their own
 * groups of controls back: read, check, assign in memory, then save. OK, the lamp head and the
 * delay also pass through ConfirmProtectedChange between the check and the first assignment. The
 * lamp states take another route, through the work list m_LampList, which reaches the settings
 * only when its save button is pressed.
 */
#include "signal/signal_set_dlg.h"

#include <cstdio>
#include <string>

#include "platform/trace.h"
#include "services/file_manage.h"
#include "settings/local_info_set.h"
#include "settings/local_memory_set.h"
#include "signal/track_records.h"
#include "ui/controls.h"
#include "ui/dialog_helpers.h"
#include "ui/message_box.h"

namespace {

using ui::Ctl;

// The order is the stored coding: SIGNLAMP_TYPE is the index here plus 1, so inserting or moving a
// text changes the meaning of saved settings.
const char* const kLampHeads[] = {"3등(적/황/좌)", "3등(적/황/직)", "4등(적/황/좌/직)", "5등"};
// VOL_CATCH_SIGNAL is the index here plus 1, so 1 stands for the first text and 6 for the last.
const char* const kExceptions[] = {"전체처리",         "녹색/좌회전 무시", "적색/직진만 처리",
                                   "적색/직좌만 처리", "적좌/직직만 처리", "적,적좌/직진만 처리"};
const char* const kTurning[] = {"그대로..", "영상 회전"};
const char* const kOffOn[] = {"0:안함", "1:사용"};
// Here the index itself is the state number, 0 to 8, stored in SIGNALLAMP_CYCLE and passed to
// CSignalLampSetList::Register, so the order must stay.
const char* const kCycleStates[] = {"0", "1:적색", "2:황색", "3:좌회전", "4:녹색", "5:적+좌", "6:녹+좌", "7:적+황", "8:녹+황"};
// Index plus 1 is the stored count. The error count list shares this table but takes only its
// beginning.
const char* const kCycleLengths[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
const char* const kRightTurn[] = {"None", "Check"};
const char* const kSetupError = "설정오류!!";

// ShowSettings pairs this array by index with its off_on values, so both must be reordered or
// extended together.
constexpr int kOffOnCombos[] = {IDC_SS_TRAFFIC_USED, IDC_SS_TRAFFIC_NIGHT, IDC_SS_STOPLINE_SAVE,
                                IDC_SS_CYCLE_CHECK,  IDC_SS_YELLOW_CHECK,  IDC_SS_RECOVER};

// Label column, field column and button column of the three blocks.
#define LROW(label, id, kind, y) {-1, Ctl::Static, label, 10, y + 2, 96, 8}, {id, kind, "", 108, y, 70, kind == Ctl::Edit ? 12 : 120}
#define MROW(label, id, kind, y) {-1, Ctl::Static, label, 228, y + 2, 100, 8}, {id, kind, "", 330, y, 50, kind == Ctl::Edit ? 12 : 80}
// The control id is computed from the row number: row 10 gives 1565 + 10 - 1 = 1574. The ten cycle
// ids must therefore stay consecutive.
#define CROW(n, y) {-1, Ctl::Static, #n ". 신호등 설정", 400, y + 2, 64, 8}, {IDC_SS_CYCLE_1 + n - 1, Ctl::DropList, "", 466, y, 50, 120}

// Labels and group boxes carry the id -1, which OnInitDialog uses to skip them when colouring. The
// lamp head and exception rows are DropDown, not DropList, because ShowSettings may write an error
// text into them that is not one of their entries.
const ui::DlgItem kItems[] = {
    {-1, Ctl::Group, "신호위반 기본 설정", 4, 2, 214, 196},
    LROW("차로 형태", IDC_SS_STREET, Ctl::Edit, 14),
    LROW("신호등 형태", IDC_SS_LAMP_HEAD, Ctl::DropDown, 30),
    {IDC_SS_LAMP_HEAD_SET, Ctl::Button, "변경", 182, 29, 32, 14},
    LROW("신호등 Delay Time(ms)", IDC_SS_DELAY, Ctl::Edit, 46),
    {IDC_SS_DELAY_SET, Ctl::Button, "변경", 182, 45, 32, 14},
    LROW("신호등 경보시간(분, 20이하)", IDC_SS_ALARM, Ctl::Edit, 62),
    {-1, Ctl::Static, "255:미사용", 182, 64, 34, 8},
    LROW("신호등 초과 시간(초)", IDC_SS_DELETE, Ctl::Edit, 78),
    LROW("영상 돌리기(180도)", IDC_SS_REVERSE, Ctl::DropDown, 94),
    LROW("차량추적 최대 시간(초)", IDC_SS_TRACK_DELAY, Ctl::Edit, 110),
    LROW("우회전 체크", IDC_SS_RIGHT_TURN, Ctl::DropDown, 126),
    LROW("신호단속 예외 조건", IDC_SS_EXCEPTION, Ctl::DropDown, 142),
    LROW("적색신호 주기 설정(초)", IDC_SS_RED_CYCLE, Ctl::Edit, 158),
    {-1, Ctl::Static, "(이하: 속도단속)", 108, 174, 100, 8},

    {-1, Ctl::Group, "정지선 준수율", 222, 2, 166, 112},
    MROW("정지선 준수율 사용", IDC_SS_TRAFFIC_USED, Ctl::DropList, 14),
    MROW("신호등 주기(초)", IDC_SS_LAMP_CYCLE_SEC, Ctl::Edit, 30),
    MROW("트리거 발생 시간", IDC_SS_TRIGGER_TIME, Ctl::Edit, 46),
    MROW("교차로 거리(m x 100)", IDC_SS_CROSS_LENGTH, Ctl::Edit, 62),
    MROW("정지선 준수율 야간 사용", IDC_SS_TRAFFIC_NIGHT, Ctl::DropList, 78),
    MROW("정지선 이미지 저장 사용", IDC_SS_STOPLINE_SAVE, Ctl::DropList, 94),

    {-1, Ctl::Group, "황색 시간", 222, 116, 166, 62},
    MROW("황색 시간 사용", IDC_SS_YELLOW_CHECK, Ctl::DropList, 128),
    MROW("황색 점등 시간(초)", IDC_SS_YELLOW_TIME, Ctl::Edit, 144),
    {IDC_SS_YELLOW_SET, Ctl::Button, "황색 시간 설정", 300, 160, 80, 14},

    {-1, Ctl::Group, "신호등 주기", 392, 2, 130, 258},
    {-1, Ctl::Static, "신호등 주기 사용", 400, 16, 64, 8},
    {IDC_SS_CYCLE_CHECK, Ctl::DropList, "", 466, 14, 50, 80},
    {-1, Ctl::Static, "신호등 주기 개수", 400, 32, 64, 8},
    {IDC_SS_CYCLE_CNT, Ctl::DropList, "", 466, 30, 50, 120},
    CROW(1, 46), CROW(2, 62), CROW(3, 78), CROW(4, 94), CROW(5, 110),
    CROW(6, 126), CROW(7, 142), CROW(8, 158), CROW(9, 174), CROW(10, 190),
    {-1, Ctl::Static, "신호등 오류횟수", 400, 208, 64, 8},
    {IDC_SS_ERROR_CNT, Ctl::DropList, "", 466, 206, 50, 80},
    {-1, Ctl::Static, "신호등 복구모드", 400, 224, 64, 8},
    {IDC_SS_RECOVER, Ctl::DropList, "", 466, 222, 50, 80},
    {IDC_SS_CYCLE_SET, Ctl::Button, "신호등 주기 설정", 400, 240, 116, 14},

    {-1, Ctl::Group, "신호등 등록", 222, 180, 166, 80},
    {IDC_SS_STATE, Ctl::DropList, "", 228, 192, 60, 120},
    {IDC_SS_STATE_LIST, Ctl::ListBox, "", 292, 190, 90, 66},
    {IDC_SS_STATE_ADD, Ctl::Button, "등록", 228, 208, 28, 14},
    {IDC_SS_STATE_RESET, Ctl::Button, "초기화", 260, 208, 28, 14},
    {IDC_SS_STATE_SAVE, Ctl::Button, "저장", 228, 226, 28, 14},
    {IDC_SS_STATE_LOAD, Ctl::Button, "읽기", 260, 226, 28, 14},

    {IDC_SS_OK, Ctl::DefButton, "확   인", 40, 206, 64, 18},
    {IDC_SS_CANCEL, Ctl::Button, "취   소", 120, 206, 64, 18},
};

#undef LROW
#undef MROW
#undef CROW

const ui::DlgTemplate kTemplate{150, "신호위반 설정", 526, 264, "굴림", 9, 0, kItems};

// Takes the stored type counted from 1, so 3 gives kLampHeads[2]; a value outside 1 to 4 gives the
// error text instead of reading past the table.
const char* LampHeadName(int type) { return type >= 1 && type <= 4 ? kLampHeads[type - 1] : kSetupError; }

// A whole number of at most `digits` digits (the field's width), 0 or more.
bool ReadField(CWnd* dlg, int id, int digits, int* value) {
  // Builds the power of ten above the largest accepted number: 6 digits give 1000000 and a limit
  // of 999999. An int holds this up to 9 digits; 10 would overflow.
  int high = 1;
  for (int i = 0; i < digits; ++i) high *= 10;
  return ui::ReadNumberInRange(dlg, id, 0, high - 1, value);
}

// Only shows the message; the caller has to return by itself so that nothing is stored. The buffer
// cuts off a label that is too long.
void Refuse(CWnd* dlg, const char* what) {
  char box[160];
  std::snprintf(box, sizeof(box), "%s : 입력값 오류", what);
  ui::ShowMessageBox(dlg->GetSafeHwnd(), box, "", MB_OK | MB_ICONSTOP);
}

}  // namespace

// The pointers are kept, not copied from, so the objects must outlive the dialog. Settings must
// not be null, as the handlers dereference it unchecked, whereas its m_pLocalMemorySet is tested
// before use.
CSignalSetDlg::CSignalSetDlg(CLocalInfoSet* settings, CLoginConfirm* login, CFileManage* log, CWnd* parent)
    : CDialog(kTemplate, parent), m_pEnforceSet(settings), m_pLogInDlg(login), m_pFileManage(log) {
  MapClicked(IDC_SS_OK, [this] { OnOK(); });
  MapClicked(IDC_SS_CANCEL, [this] { EndDialog(IDCANCEL); });
  MapClicked(IDC_SS_LAMP_HEAD_SET, [this] { OnLampHeadSet(); });
  MapClicked(IDC_SS_DELAY_SET, [this] { OnDelaySet(); });
  MapClicked(IDC_SS_CYCLE_SET, [this] { OnCycleSet(); });
  MapClicked(IDC_SS_YELLOW_SET, [this] { OnYellowSet(); });
  MapClicked(IDC_SS_STATE_ADD, [this] { OnStateRegister(); });
  MapClicked(IDC_SS_STATE_RESET, [this] { OnStateReset(); });
  MapClicked(IDC_SS_STATE_SAVE, [this] { OnStateSave(); });
  MapClicked(IDC_SS_STATE_LOAD, [this] { OnStateLoad(); });
  // These three take effect in memory at once; OK writes them.
  MapSelChange(IDC_SS_REVERSE, [this] {
    // A negative index means that nothing is selected; the stored value is then kept.
    const int sel = ui::GetSel(this, IDC_SS_REVERSE);
    if (sel >= 0 && m_pEnforceSet->m_pLocalMemorySet) m_pEnforceSet->m_pLocalMemorySet->REVERSE_ANALOG = sel;
  });
  MapSelChange(IDC_SS_RIGHT_TURN, [this] {
    const int sel = ui::GetSel(this, IDC_SS_RIGHT_TURN);
    if (sel >= 0 && m_pEnforceSet->m_pLocalMemorySet) m_pEnforceSet->m_pLocalMemorySet->USED_RIGHT_TURN = sel;
  });
  MapSelChange(IDC_SS_EXCEPTION, [this] {
    const int sel = ui::GetSel(this, IDC_SS_EXCEPTION);
    // The rules are stored counted from 1, so the first entry, index 0, is stored as 1.
    if (sel >= 0 && m_pEnforceSet->m_pLocalMemorySet) m_pEnforceSet->m_pLocalMemorySet->VOL_CATCH_SIGNAL = sel + 1;
  });
}

BOOL CSignalSetDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  ui::AddTable(this, IDC_SS_LAMP_HEAD, ui::TextTable{kLampHeads, 4}, 4);
  ui::AddTable(this, IDC_SS_EXCEPTION, ui::TextTable{kExceptions, 6}, 6);
  ui::AddTable(this, IDC_SS_REVERSE, ui::TextTable{kTurning, 2}, 2);
  for (int id : kOffOnCombos) ui::AddTable(this, id, ui::TextTable{kOffOn, 2}, 2);
  // Only the first four texts are offered, giving error counts 1 to 4.
  ui::AddTable(this, IDC_SS_ERROR_CNT, ui::TextTable{kCycleLengths, 10}, 4);
  for (int k = 0; k < 10; ++k) ui::AddTable(this, IDC_SS_CYCLE_1 + k, ui::TextTable{kCycleStates, 9}, 9);
  ui::AddTable(this, IDC_SS_STATE, ui::TextTable{kCycleStates, 9}, 9);
  ui::AddTable(this, IDC_SS_CYCLE_CNT, ui::TextTable{kCycleLengths, 10}, 10);
  ui::AddTable(this, IDC_SS_RIGHT_TURN, ui::TextTable{kRightTurn, 2}, 2);

  // The font is a member because SetFont does not take ownership: it has to exist as long as the
  // controls draw with it.
  m_Font.CreateFont(13, 0, 0, 0, 600, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, "System");
  for (int id : {IDC_SS_STREET, IDC_SS_DELAY, IDC_SS_ALARM, IDC_SS_DELETE, IDC_SS_TRACK_DELAY, IDC_SS_RED_CYCLE,
                 IDC_SS_RIGHT_TURN}) {
    if (CWnd* w = GetDlgItem(id)) w->SetFont(&m_Font);
  }
  // Every numbered control is written in blue.
  for (const ui::DlgItem& item : GetTemplate().items) {
    if (item.id < 0) continue;
    if (CWnd* w = GetDlgItem(item.id)) w->SetTextColor(RGB(0, 0, 255));
  }
  // The lists must be filled before this call, since it selects entries by index.
  ShowSettings();
  // The work list starts empty even though the list box now shows the stored states; those are not
  // copied into it.
  m_LampList.Reset();
  FillStateList();
  return TRUE;
}

// Copies the stored values into the controls and changes no setting. Without a memory set it
// returns at once, so even the values held in CLocalInfoSet are not shown.
void CSignalSetDlg::ShowSettings() {
  const CLocalInfoSet& s = *m_pEnforceSet;
  const CLocalMemorySet* mem = s.m_pLocalMemorySet;
  if (mem == nullptr) return;
  SetDlgItemInt(IDC_SS_STREET, mem->STREET_TYPE);
  if (mem->SIGNLAMP_TYPE >= 1 && mem->SIGNLAMP_TYPE <= 4) {
    ui::SetSel(this, IDC_SS_LAMP_HEAD, mem->SIGNLAMP_TYPE - 1);
  } else {
    // A stored type outside 1 to 4 has no entry to select, so the error text makes it visible
    // instead of showing a wrong lamp head.
    SetDlgItemText(IDC_SS_LAMP_HEAD, kSetupError);
  }
  SetDlgItemInt(IDC_SS_DELAY, mem->SIGNAL_DELAY_TIME);
  SetDlgItemInt(IDC_SS_ALARM, mem->SIGNAL_ALARM_TIME);
  SetDlgItemInt(IDC_SS_DELETE, mem->SIGNAL_DELETE);
  if (mem->REVERSE_ANALOG == 0 || mem->REVERSE_ANALOG == 1) ui::SetSel(this, IDC_SS_REVERSE, mem->REVERSE_ANALOG);
  SetDlgItemInt(IDC_SS_TRACK_DELAY, mem->TRACK_DELAY);
  // Any value other than 0 counts as switched on and selects the second entry.
  ui::SetSel(this, IDC_SS_RIGHT_TURN, mem->USED_RIGHT_TURN != 0 ? 1 : 0);
  if (mem->VOL_CATCH_SIGNAL >= 1 && mem->VOL_CATCH_SIGNAL <= 6) {
    ui::SetSel(this, IDC_SS_EXCEPTION, mem->VOL_CATCH_SIGNAL - 1);
  } else {
    SetDlgItemText(IDC_SS_EXCEPTION, kSetupError);
  }
  SetDlgItemInt(IDC_SS_RED_CYCLE, mem->RED_LAMP_CYCLE);
  SetDlgItemInt(IDC_SS_LAMP_CYCLE_SEC, s.SIGNALLAMP_CYCLE);
  SetDlgItemInt(IDC_SS_TRIGGER_TIME, s.REDSIGNAL_TRIGGER_TIME);
  SetDlgItemInt(IDC_SS_CROSS_LENGTH, s.CROSS_LENGTH);
  // Off-or-on lists: 0 and 1 select an entry; other values leave the list as it is.
  const int off_on[] = {s.SIGNAL_TRAFFIC_USED,         s.SIGNAL_TRAFFIC_NIGHT_USED,       s.STOPLINE_IMAGE_SAVE,
                        mem->SIGNALLAMP_CYCLE_CHECK,   mem->SIGNALLAMP_YELLOW_TIME_CHECK, mem->SIGNALLAMP_RECOVER_MODE_USE};
  for (int k = 0; k < 6; ++k) {
    if (off_on[k] == 0 || off_on[k] == 1) ui::SetSel(this, kOffOnCombos[k], off_on[k]);
  }
  // Counts are stored from 1 and list entries from 0, so a count of 4 selects index 3, the text
  // "4". The cycle states below need no such shift.
  ui::SetSel(this, IDC_SS_CYCLE_CNT, mem->SIGNALLAMP_CYCLE_CNT - 1);
  for (int k = 0; k < 10; ++k) ui::SetSel(this, IDC_SS_CYCLE_1 + k, mem->SIGNALLAMP_CYCLE[k]);
  ui::SetSel(this, IDC_SS_ERROR_CNT, mem->SIGNALLAMP_ERROR_CNT - 1);
  SetDlgItemInt(IDC_SS_YELLOW_TIME, mem->SIGNALLAMP_YELLOW_TIME);
}

// Shows the states held in the memory set, not those in m_LampList. Entries without a name are
// skipped, so a line's place in the box need not match its entry number.
void CSignalSetDlg::FillStateList() {
  auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_SS_STATE_LIST));
  const CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
  if (list == nullptr || mem == nullptr) return;
  list->ResetContent();
  for (int k = 0; k < CSignalLampSetList::kEntries; ++k) {
    const int lamp = mem->SIGNALLAMP_SET[k];
    platform::DebugTraceF("nGetLamp %d ", lamp);
    // The range is tested before the cast because a BYTE keeps only the low eight bits: 257 would
    // otherwise appear as lamp byte 1.
    const char* name = lamp > 0 && lamp < 256 ? LampStateName(static_cast<BYTE>(lamp)) : "";
    if (name[0] != '\0') list->AddString(name);
  }
}

// Works in three stages: read and check the edit fields, ask for confirmation, then assign and
// save. No setting is assigned before the first two have passed, so a bad last field cannot leave
// the earlier ones half applied.
void CSignalSetDlg::OnOK() {
  CLocalInfoSet& s = *m_pEnforceSet;
  CLocalMemorySet* mem = s.m_pLocalMemorySet;
  if (mem == nullptr) return;
  struct Field {
    int id, digits;
    const char* label;
  };
  // The row number is the index into v used below, so a row added or moved here requires the
  // checks and assignments to change too. The digit count sets the upper limit through ReadField.
  const Field fields[] = {{IDC_SS_STREET, 6, "차로 형태"},
                          {IDC_SS_ALARM, 6, "신호등 경보시간"},
                          {IDC_SS_DELETE, 6, "신호등 초과 시간"},
                          {IDC_SS_TRACK_DELAY, 6, "차량추적 최대 시간"},
                          {IDC_SS_RED_CYCLE, 6, "적색신호 주기 설정"},
                          {IDC_SS_LAMP_CYCLE_SEC, 8, "신호등 주기"},
                          {IDC_SS_TRIGGER_TIME, 8, "트리거 발생 시간"},
                          {IDC_SS_CROSS_LENGTH, 8, "교차로 거리"}};
  int v[8];
  for (int k = 0; k < 8; ++k) {
    if (!ReadField(this, fields[k].id, fields[k].digits, &v[k])) {
      Refuse(this, fields[k].label);
      return;
    }
  }
  // Six digits would let through up to 999999, so the alarm time gets its own limit: 255 passes,
  // 256 is refused.
  if (v[1] > 255) {  // minutes, 255 switches the alarm off
    Refuse(this, fields[1].label);
    return;
  }
  const LoginConfirmTexts texts{"신호위반 설정정보 확인하세요",
                                "신호위반 설정정보 설정 취소",
                                "로그인 완료. 신호위반 설정정보 사용",
                                "[%s] 로그인 완료. 신호위반 설정정보 사용[%s]",
                                "[%s] 신호위반 설정정보 설정 완료",
                                "[%s] 로그인 실패. 신호위반 설정정보 실패[%s]",
                                "신호위반 설정정보 설정 완료"};
  // A cancelled or refused confirmation writes nothing; the dialog stays open.
  if (!ConfirmProtectedChange(s, m_pLogInDlg, m_pFileManage, texts, GetSafeHwnd())) return;
  mem->STREET_TYPE = v[0];
  mem->SIGNAL_ALARM_TIME = v[1];
  mem->SIGNAL_DELETE = v[2];
  mem->TRACK_DELAY = v[3];
  mem->RED_LAMP_CYCLE = v[4];
  s.SIGNALLAMP_CYCLE = v[5];
  s.REDSIGNAL_TRIGGER_TIME = v[6];
  s.CROSS_LENGTH = v[7];
  // An off-or-on list may have no selection, because ShowSettings leaves it alone for stored
  // values other than 0 and 1. The index is then negative and the stored value survives OK.
  const int used = ui::GetSel(this, IDC_SS_TRAFFIC_USED);
  const int night = ui::GetSel(this, IDC_SS_TRAFFIC_NIGHT);
  const int image = ui::GetSel(this, IDC_SS_STOPLINE_SAVE);
  if (used >= 0) s.SIGNAL_TRAFFIC_USED = used;
  if (night >= 0) s.SIGNAL_TRAFFIC_NIGHT_USED = night;
  if (image >= 0) s.STOPLINE_IMAGE_SAVE = image;
  // The values assigned above belong to two objects, hence two saves.
  mem->SaveSignalEnforceInfo();
  s.SaveSignalTrafficInfo();
  EndDialog(IDOK);
}

// Changes the lamp-head type alone, independently of OK. The old type is read before the
// assignment because the question and the final text name both.
void CSignalSetDlg::OnLampHeadSet() {
  CLocalInfoSet& s = *m_pEnforceSet;
  CLocalMemorySet* mem = s.m_pLocalMemorySet;
  const int sel = ui::GetSel(this, IDC_SS_LAMP_HEAD);
  if (mem == nullptr || sel < 0) return;  // no lamp head chosen: nothing to change
  const int type = sel + 1;
  const int old = mem->SIGNLAMP_TYPE;
  char question[160], done[160], plain[160];
  std::snprintf(question, sizeof(question), "신호변경\n 기존 : %s\n 변경 : %s", LampHeadName(old), LampHeadName(type));
  // The doubled percent sign leaves a literal %s in the result, so this text still carries a
  // placeholder like the fixed ones beside it. Only the lamp-head name is filled in here.
  std::snprintf(done, sizeof(done), "[%%s] 신호변경 설정정보 %s 설정 완료", LampHeadName(type));
  std::snprintf(plain, sizeof(plain), "신호변경 설정정보 %s -> %s 설정 완료", LampHeadName(old), LampHeadName(type));
  const LoginConfirmTexts texts{question,
                                "신호변경 설정정보 설정 취소",
                                "로그인 완료. 신호변경 설정정보 사용",
                                "[%s] 로그인 완료. 신호변경 설정정보 사용[%s]",
                                done,
                                "[%s] 로그인 실패. 신호변경 설정정보 실패[%s]",
                                plain};
  if (!ConfirmProtectedChange(s, m_pLogInDlg, m_pFileManage, texts, GetSafeHwnd())) return;
  mem->SIGNLAMP_TYPE = type;
  // The mask is derived from the type, so it has to be recomputed whenever the type changes;
  // otherwise it would still describe the previous lamp head.
  s.byInputLampMask = CLocalInfoSet::InputLampMaskOf(type, mem->INTUT_LAMP_TYPE);
  mem->SaveSignLampType();
}

// Checks the range first, so the operator is asked to confirm only a value that can be stored. The
// delay is not among the fields OK reads; this button is its only way into the settings here.
void CSignalSetDlg::OnDelaySet() {
  CLocalInfoSet& s = *m_pEnforceSet;
  CLocalMemorySet* mem = s.m_pLocalMemorySet;
  if (mem == nullptr) return;
  int value = 0;
  if (!ui::ReadNumberInRange(this, IDC_SS_DELAY, 100, 1000, &value)) {
    Refuse(this, "신호등 Delay Time (100 ~ 1000)");
    return;
  }
  const int old = mem->SIGNAL_DELAY_TIME;
  char question[128], done[128], plain[160];
  std::snprintf(question, sizeof(question), "신호등 위반시간\n 기존 : %d\n 변경 : %d", old, value);
  std::snprintf(done, sizeof(done), "[%%s] 신호등 위반시간 %d -> %d 설정 완료", old, value);
  // The precision limits reading to the size of szLoginId, so an id that fills it without a
  // terminating zero is not overrun. This relies on szLoginId being an array; for a pointer,
  // sizeof would give the pointer's size.
  std::snprintf(plain, sizeof(plain), "[%.*s] 신호등 위반시간 %d -> %d 설정 완료",
                static_cast<int>(sizeof(s.szLoginId)), s.szLoginId, old, value);
  const LoginConfirmTexts texts{question,
                                "신호등 위반시간 설정 취소",
                                "로그인 완료. 신호등 위반시간 사용",
                                "[%s] 로그인 완료. 신호등 위반시간 사용[%s]",
                                done,
                                "[%s] 로그인 실패. 신호등 위반시간 실패[%s]",
                                plain};
  if (!ConfirmProtectedChange(s, m_pLogInDlg, m_pFileManage, texts, GetSafeHwnd())) return;
  mem->SIGNAL_DELAY_TIME = value;
  mem->SaveSignalDelayTime();
}

// Stores the cycle block without a login confirmation, unlike the delay and the lamp head.
void CSignalSetDlg::OnCycleSet() {
  CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
  if (mem == nullptr) return;
  // A list without a selection keeps its stored value.
  auto take = [this](int id, int add, int* target) {
    const int sel = ui::GetSel(this, id);
    if (sel >= 0) *target = sel + add;
  };
  take(IDC_SS_CYCLE_CHECK, 0, &mem->SIGNALLAMP_CYCLE_CHECK);
  take(IDC_SS_CYCLE_CNT, 1, &mem->SIGNALLAMP_CYCLE_CNT);
  // The ten states are handled whatever cycle count is chosen, so rows beyond the count are stored
  // as well.
  for (int k = 0; k < 10; ++k) take(IDC_SS_CYCLE_1 + k, 0, &mem->SIGNALLAMP_CYCLE[k]);
  take(IDC_SS_ERROR_CNT, 1, &mem->SIGNALLAMP_ERROR_CNT);
  take(IDC_SS_RECOVER, 0, &mem->SIGNALLAMP_RECOVER_MODE_USE);
  mem->SaveSignalLampCycle();
  ui::ShowMessageBox(GetSafeHwnd(), "신호등 주기 설정 완료.", "M3QT2", MB_OK | MB_ICONINFORMATION);
}

void CSignalSetDlg::OnYellowSet() {
  CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
  if (mem == nullptr) return;
  int seconds = 0;
  // The seconds are checked before either yellow value is assigned, so a refused number leaves the
  // switch unchanged too.
  if (!ReadField(this, IDC_SS_YELLOW_TIME, 8, &seconds)) {
    Refuse(this, "황색 점등 시간");
    return;
  }
  const int check = ui::GetSel(this, IDC_SS_YELLOW_CHECK);
  if (check >= 0) mem->SIGNALLAMP_YELLOW_TIME_CHECK = check;
  mem->SIGNALLAMP_YELLOW_TIME = seconds;
  mem->SaveYellowTime();
}

// Adds to the work list and the list box only; the settings stay as they are until OnStateSave.
void CSignalSetDlg::OnStateRegister() {
  const int sel = ui::GetSel(this, IDC_SS_STATE);
  if (sel < 0) return;
  if (!m_LampList.Register(sel, m_pFileManage)) return;  // the eleventh is refused
  auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_SS_STATE_LIST));
  // Goes through the lamp byte instead of kCycleStates, so the line reads the same as the one
  // FillStateList makes from a saved entry. A state without a name still uses up a position but
  // adds no line.
  const char* name = LampStateName(LampByteOfState(sel));
  if (list && name[0] != '\0') list->AddString(name);
}

// Empties the work list and the box together; the stored states remain and can be shown again with
// OnStateLoad.
void CSignalSetDlg::OnStateReset() {
  m_LampList.Reset();
  if (auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_SS_STATE_LIST))) list->ResetContent();
}

// The work list is not emptied by saving, so further registrations continue at the next position
// until a reset.
void CSignalSetDlg::OnStateSave() { m_LampList.Save(m_pEnforceSet->m_pLocalMemorySet); }

// Only redraws the box from the memory set; the work list keeps its entries and position, and a
// later save writes those.
void CSignalSetDlg::OnStateLoad() { FillStateList(); }

BOOL CSignalSetDlg::PreTranslateMessage(MSG* msg) {
  // Returning TRUE marks the key as handled, so the base class never sees Escape and cannot turn
  // it into a cancel. The cancel button is unaffected.
  if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) return TRUE;
  return CDialog::PreTranslateMessage(msg);
}
