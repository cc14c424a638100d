/*
 * Shows and edits the settings of two DTUs, sends them over their links and stores the matching
 * values in the local settings. The layout is a table built once; OnInitDialog fills the lists and
 * then shows a device record. Values go from a DtuSetData record to the controls through
 * DTUSetValueInfoDisp and come back through ReadControls, after which OnSend or OnSave asks for
 * confirmation before changing anything. SingleCommand sends one group of values or one request.
 * m_nSelectDtu decides which record, link and family of send calls is used.
 */
#include "links/dtu/dtu_ctrl_dlg.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "links/dtu/dtu_control.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "services/file_manage.h"
#include "settings/local_info_set.h"
#include "settings/local_memory_set.h"
#include "settings/shared_word.h"
#include "ui/controls.h"
#include "ui/dialog_helpers.h"
#include "ui/gdi.h"
#include "ui/message_box.h"

namespace {

using ui::Ctl;

// In these tables the position of a text is the value stored and sent, so entries must not be
// reordered or inserted in the middle. The lane table is the exception: its position 0 is lane 1,
// and the code adds one.
const char* const kTriggerTable[] = {"0:위반차량 Trigger", "1:All Trigger"};
const char* const kOnOffTable[] = {"0:OFF", "1:ON"};
const char* const kOperationTable[] = {"0:정상운영", "1:인수시험"};
const char* const kDayNightTable[] = {"0:주간", "1:야간"};
const char* const kNightEnfTable[] = {"0:트리거 발생안함", "1:좌회전+적색"};
const char* const kLampDetectTable[] = {"0:신호등", "1:가상신호발생기"};
const char* const kLampUseTable[] = {"0:Not", "1:Use"};
const char* const kLaneKindTable[] = {"0:Not", "1:좌회전", "2:직/좌회전", "3:직진"};
const char* const kLoopStateTable[] = {"0:정상", "1:단락"};
const char* const kLaneTable[] = {"1:1차선", "2:2차선", "3:3차선", "4:4차선"};
const char* const kCameraTable[] = {"Not", "1:Cam1", "2:Cam2", "3:Cam3", "4:Cam4"};
const char* const kDtuTable[] = {"DTU_1", "DTU_2"};
const char* const kModeNames[5] = {"속도", "버스", "신호", "갓길", "교차로"};
// Runs parallel to kModeNames and to the second index of kDtuModeIds. A lane's modes are the sum
// of these bits, so speed (1) with signal (4) is 5.
constexpr int kModeBits[5] = {1, 2, 4, 8, 16};

// Lamp-use, lamp-level and the other lamp groups name their lamps in this order.
const char* const kLampNames[4] = {"Red", "Yellow", "Left", "Green"};

std::vector<ui::DlgItem> BuildItems() {
  std::vector<ui::DlgItem> v;
  // Labels and group boxes share id -1 because nothing looks them up later; only controls that are
  // read or written get an id of their own.
  auto label = [&v](const char* text, int x, int y, int cx) { v.push_back({-1, Ctl::Static, text, x, y, cx, 8}); };
  auto list = [&v](int id, int x, int y, int cx) { v.push_back({id, Ctl::DropList, "", x, y, cx, 120}); };
  auto edit = [&v](int id, int x, int y, int cx) { v.push_back({id, Ctl::Edit, "", x, y, cx, 12, ui::kCenter}); };
  auto button = [&v](int id, const char* text, int x, int y, int cx) { v.push_back({id, Ctl::Button, text, x, y, cx, 13}); };

  // The option lists are wide enough for their longest entry ("0:OFF", "0:정상",
  // "2:직/좌회전") and the labels for "단속차로별 신호체계".
  // Speeds and the loop.
  v.push_back({-1, Ctl::Group, "운영 설정", 4, 2, 322, 118});
  label("승용차 속도", 10, 16, 66);
  edit(IDC_DTU_CAR_LOAD, 86, 14, 30);
  edit(IDC_DTU_CAR_LIMIT, 120, 14, 30);
  label("Km", 154, 16, 14);
  label("화물차 속도", 10, 30, 66);
  edit(IDC_DTU_TRUCK_LOAD, 86, 28, 30);
  edit(IDC_DTU_TRUCK_LIMIT, 120, 28, 30);
  label("Km", 154, 30, 14);
  label("Loop 거리설정", 10, 44, 66);
  edit(IDC_DTU_LOOP_DISTANCE, 86, 42, 30);
  label("( 1~255M / 10 )", 120, 44, 70);
  label("Trigger 발생조건", 10, 58, 70);
  list(IDC_DTU_TRIGGER, 86, 56, 100);
  label("교통정보 수집", 10, 72, 70);
  list(IDC_DTU_TRAFFIC, 86, 70, 50);
  label("루프매설 규격", 10, 86, 70);
  list(IDC_DTU_LOOP_RECT, 86, 84, 44);
  label("Trigger 발생모드", 10, 100, 70);
  list(IDC_DTU_OPERATION, 86, 98, 70);

  // Lanes: enforced, loop connected, camera, sensitivity, signal system, loop state.
  v.push_back({-1, Ctl::Group, "차로 설정", 4, 122, 322, 122});
  label("단속차로", 10, 136, 74);
  label("Loop 연결 유무", 10, 150, 74);
  label("차로별 단속카메라", 10, 164, 74);
  label("차량 감지 감도 설정", 10, 178, 74);
  label("단속차로별 신호체계", 10, 206, 74);
  label("Loop 상태", 10, 220, 74);
  for (int n = 0; n < 4; ++n) {
    // One column per lane, at x = 86, 136, 186 and 236. The last list ends at 236 + 48 = 284, just
    // left of the buttons at 288, so widening a column means moving those too.
    const int x = 86 + n * 50;
    list(kDtuEnforceLaneIds[n], x, 134, 48);
    list(kDtuLoopConnectIds[n], x, 148, 48);
    list(kDtuCameraIds[n], x, 162, 48);
    list(kDtuSenseInIds[n], x, 176, 48);
    list(kDtuSenseOutIds[n], x, 190, 48);
    list(kDtuLaneKindIds[n], x, 204, 48);
    list(kDtuLoopStateIds[n][0], x, 218, 48);
    list(kDtuLoopStateIds[n][1], x, 230, 48);
  }
  button(IDC_DTU_LANE_SET, "Setting", 288, 134, 34);
  button(IDC_DTU_LOOP_SET, "Setting", 288, 148, 34);
  button(IDC_DTU_SIGNAL_INFO_SET, "Setting", 288, 204, 34);

  // Enforcement modes of the lanes.
  v.push_back({-1, Ctl::Group, "단속 모드", 330, 2, 248, 92});
  for (int m = 0; m < 5; ++m) label(kModeNames[m], 366 + m * 42, 12, 40);
  for (int n = 0; n < 4; ++n) {
    static const char* const kLaneLabels[4] = {"1차로", "2차로", "3차로", "4차로"};
    label(kLaneLabels[n], 336, 24 + n * 14, 28);
    for (int m = 0; m < 5; ++m) list(kDtuModeIds[n][m], 364 + m * 42, 22 + n * 14, 40);
  }
  button(IDC_DTU_MODE_SET, "단속모드 설정", 508, 78, 66);

  // Signal.
  v.push_back({-1, Ctl::Group, "신호 설정", 330, 96, 248, 148});
  label("주/야 모드", 336, 108, 70);
  list(IDC_DTU_DAYNIGHT, 408, 106, 60);
  label("야간 단속 운영", 336, 122, 70);
  list(IDC_DTU_NIGHT_ENF, 408, 120, 100);
  label("신호위반 시간", 336, 136, 70);
  edit(IDC_DTU_SIGNAL_TIME, 408, 134, 34);
  label("ms(500)", 446, 136, 34);
  label("신호등 검지모드", 336, 150, 70);
  list(IDC_DTU_LAMP_DETECT, 408, 148, 100);
  button(IDC_DTU_LAMP_DETECT_SET, "Setting", 512, 148, 34);
  label("신호등 형태정보", 336, 176, 70);
  label("신호등 검지레벨", 336, 204, 70);
  for (int k = 0; k < 4; ++k) {
    label(kLampNames[k], 408 + k * 42, 164, 40);
    list(kDtuLampUseIds[k], 408 + k * 42, 174, 40);
    label(kLampNames[k], 408 + k * 42, 192, 40);
    // The level is a DropDown, unlike the other lists, and ReadControls reads it back as a number
    // from 0 to 255 instead of as a selection.
    v.push_back({kDtuLampLevelIds[k], Ctl::DropDown, "", 408 + k * 42, 202, 40, 120});
  }
  label("AD변환레벨요청", 336, 224, 70);
  list(IDC_DTU_AD_LEVEL, 408, 222, 56);
  button(IDC_DTU_AD_SET, "Setting", 468, 222, 34);

  // Commands, the selector and the log.
  constexpr int X = 584;
  label("DTU", X, 6, 20);
  list(IDC_DTU_SELECT, X + 22, 4, 60);
  v.push_back({IDC_DTU_ICON, Ctl::Icon, "", X + 90, 3, 14, 14});
  button(IDC_DTU_INFO_REQ, "설정정보 요청", X, 22, 60);
  button(IDC_DTU_SEND, "설정정보 전송", X + 64, 22, 60);
  button(IDC_DTU_TRAFFIC_REQ, "교통정보 요청", X, 38, 60);
  // Applies to the item pushed last, so this has to stay directly after the button it hides.
  v.back().style = ui::kHidden;
  button(IDC_DTU_RESET, "S/W Reset", X + 64, 38, 60);
  label("트리거 발생 차선", X, 56, 62);
  list(IDC_DTU_TRIGGER_LANE, X + 64, 54, 60);
  button(IDC_DTU_SW_TRIGGER, "S/W Trigger", X, 70, 60);
  button(IDC_DTU_ONE_TRIGGER, "One Trigger", X + 64, 70, 60);
  button(IDC_DTU_TEST_RADAR, "Test-Radar", X, 86, 60);
  // The sort style is what keeps the log in time order; AddLogLine relies on it by starting each
  // line with the time.
  v.push_back({IDC_DTU_LOG, Ctl::ListBox, "", X, 104, 124, 120, ui::kSort});
  button(IDC_DTU_SAVE, "Save", X, 230, 60);
  button(IDC_DTU_CLOSE, "Close", X + 64, 230, 60);
  return v;
}

const std::vector<ui::DlgItem>& Items() {
  // Built on the first call, so kTemplate below can use it during static initialization, and it
  // then lives until the program ends. OnInitDialog walks the same list.
  static const std::vector<ui::DlgItem> items = BuildItems();
  return items;
}

const ui::DlgTemplate kTemplate{157, "DTU Control", 712, 250, "굴림", 9, 0, Items()};

void Fill(CWnd* dlg, int id, const char* const* texts, int count) {
  ui::AddTable(dlg, id, ui::TextTable{texts, count}, count);
}

// Adds the numbers 0 to count - 1 in order, so the selected position is the number itself. The
// buffer of 8 is enough for the largest used here, "255".
void FillNumbers(CWnd* dlg, int id, int count, const char* format) {
  auto* c = dynamic_cast<CComboBox*>(dlg->GetDlgItem(id));
  if (c == nullptr) return;
  for (int i = 0; i < count; ++i) {
    char text[8];
    std::snprintf(text, sizeof(text), format, i);
    c->AddString(text);
  }
}

HICON LinkIcon(bool up) {
  // The static handles are created on the first call and reused, so the periodic timer does not
  // create a new icon on each tick.
  static HICON green = ui::CreateSolidIcon(RGB(0, 200, 0), 16);
  static HICON red = ui::CreateSolidIcon(RGB(220, 0, 0), 16);
  return up ? green : red;
}

// A negative selection means that nothing is chosen in the list; the earlier value then stands.
int Keep(int selection, int previous) { return selection < 0 ? previous : selection; }

// A bit of `mask` from a list: set for 1, clear for 0, kept with no selection.
int WithBit(int mask, int bit, int selection) {
  if (selection < 0) return mask;
  // With mask 5 and bit 4, selection 0 gives 1 and selection 1 leaves 5. Bits other than the given
  // one pass through unchanged.
  return selection != 0 ? (mask | bit) : (mask & ~bit);
}

}  // namespace

// Turns a sum of kModeBits into the single code kept in ENFORCE_MODE. Bus alone (2) and speed with
// bus (3) share code 2, and speed with signal (5) becomes 3. A combination without a code, such as
// 9 for speed and shoulder, returns the previous code, so the setting stays as it was.
int DtuEnforceModeCode(int sum, int previous) {
  switch (sum) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 3: return 2;
    case 4: return 5;
    case 5: return 3;
    case 8: return 4;
    case 16: return 6;
    default: return previous;
  }
}

// Red and yellow must both be in use for a type other than 0; the left and green lamps then choose
// it. Red, yellow and green without left give 2, while red and green alone give 0.
int DtuSignLampType(bool red, bool yellow, bool left, bool green) {
  if (red && yellow && left && !green) return 1;
  if (red && yellow && green && !left) return 2;
  if (red && yellow && left && green) return 3;
  return 0;
}

CDTUCtrlDlg::CDTUCtrlDlg(CLocalInfoSet* settings, CDtuControl* dtu, CLoginConfirm* login, CWnd* parent)
    : CDialog(kTemplate, parent), m_pEnforceSet(settings), m_pDtuControl(dtu), m_pLogin(login) {
  MapClicked(IDC_DTU_SEND, [this] { OnSend(); });
  MapClicked(IDC_DTU_SAVE, [this] { OnSave(); });
  MapClicked(IDC_DTU_CLOSE, [this] { ShowWindow(SW_HIDE); });
  MapClicked(IDC_DTU_TRAFFIC_REQ, [] {});
  MapClicked(IDC_DTU_TEST_RADAR, [this] { TestRadar(); });
  for (int id : {IDC_DTU_LANE_SET, IDC_DTU_LOOP_SET, IDC_DTU_MODE_SET, IDC_DTU_LAMP_DETECT_SET,
                 IDC_DTU_SIGNAL_INFO_SET, IDC_DTU_AD_SET, IDC_DTU_INFO_REQ, IDC_DTU_RESET, IDC_DTU_SW_TRIGGER,
                 IDC_DTU_ONE_TRIGGER}) {
    // The id is captured by value because the loop variable is gone by the time the button is
    // clicked.
    MapClicked(id, [this, id] { SingleCommand(id); });
  }
  // Selecting a DTU only changes the target of later actions; the controls are not reloaded here.
  // With nothing selected the member turns negative and LinkIndex refuses the command.
  MapSelChange(IDC_DTU_SELECT, [this] { m_nSelectDtu = ui::GetSel(this, IDC_DTU_SELECT); });
  // Reloads the controls from a device record when wParam is 1; lParam 0 means the first DTU and
  // other values the second. Edits in the controls that were not yet sent or saved are overwritten
  // by this.
  MapMessage(WM_DTU_RECORD_425, [this](WPARAM w, LPARAM l) -> LRESULT {
    if (w == 1) DTUSetValueInfoDisp(l == 0 ? 0 : 1);
    return 0;
  });
}

CDTUCtrlDlg::~CDTUCtrlDlg() = default;

// The order matters: the lists need their entries before a position can be selected, and the
// defaults must be set before the record is shown, or they would cover its values.
BOOL CDTUCtrlDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(kDtuControlTitle);
  m_nSelectDtu = 0;
  Fill(this, IDC_DTU_TRIGGER, kTriggerTable, 2);
  Fill(this, IDC_DTU_TRAFFIC, kOnOffTable, 2);
  FillNumbers(this, IDC_DTU_LOOP_RECT, 60, "%02d");
  Fill(this, IDC_DTU_OPERATION, kOperationTable, 2);
  Fill(this, IDC_DTU_DAYNIGHT, kDayNightTable, 2);
  Fill(this, IDC_DTU_NIGHT_ENF, kNightEnfTable, 2);
  Fill(this, IDC_DTU_LAMP_DETECT, kLampDetectTable, 2);
  Fill(this, IDC_DTU_AD_LEVEL, kOnOffTable, 2);
  Fill(this, IDC_DTU_TRIGGER_LANE, kLaneTable, 4);
  Fill(this, IDC_DTU_SELECT, kDtuTable, 2);
  for (int n = 0; n < 4; ++n) {
    Fill(this, kDtuEnforceLaneIds[n], kOnOffTable, 2);
    Fill(this, kDtuLoopConnectIds[n], kOnOffTable, 2);
    for (int m = 0; m < 5; ++m) Fill(this, kDtuModeIds[n][m], kOnOffTable, 2);
    Fill(this, kDtuCameraIds[n], kCameraTable, 5);
    FillNumbers(this, kDtuSenseInIds[n], 32, "%d");
    FillNumbers(this, kDtuSenseOutIds[n], 32, "%d");
    Fill(this, kDtuLampUseIds[n], kLampUseTable, 2);
    FillNumbers(this, kDtuLampLevelIds[n], 256, "%d");
    Fill(this, kDtuLaneKindIds[n], kLaneKindTable, 4);
    Fill(this, kDtuLoopStateIds[n][0], kLoopStateTable, 2);
    Fill(this, kDtuLoopStateIds[n][1], kLoopStateTable, 2);
  }
  // Gives each list a selection first, so that without a DTU control object, when
  // DTUSetValueInfoDisp returns early, the lists still stand at their first entry.
  for (const ui::DlgItem& item : Items()) {
    if (item.kind == Ctl::DropList || item.kind == Ctl::DropDown) ui::SetSel(this, item.id, 0);
  }
  ui::SetSel(this, IDC_DTU_SELECT, m_nSelectDtu);
  m_pFileManage = std::make_unique<CFileManage>(m_pEnforceSet, 0, 0);
  DTUSetValueInfoDisp(m_nSelectDtu);
  // Called once by hand so the link icon is right at once and not only after the first timer
  // period.
  OnTimer(kLinkTimer);
  SetTimer(kLinkTimer, kLinkPeriodMs);
  // With 2 as the start value, the first TestRadar call switches to lane 1.
  m_nTestRadar = 2;
  return TRUE;
}

// Hides the window instead of ending the dialog, so the log, the timer and the edited values
// survive until it is shown again.
void CDTUCtrlDlg::OnCancel() { ShowWindow(SW_HIDE); }

void CDTUCtrlDlg::OnTimer(uintptr_t id) {
  if (id != kLinkTimer) return CDialog::OnTimer(id);
  if (auto* icon = dynamic_cast<CStatic*>(GetDlgItem(IDC_DTU_ICON))) {
    // A missing control object counts as a closed link and gives the red icon.
    icon->SetIcon(LinkIcon(m_pDtuControl != nullptr && m_pDtuControl->m_bPortOpen[0] == 1));
  }
}

void CDTUCtrlDlg::DTUSetValueInfoDisp(int dtu) {
  OutputDebugString("DTUSetValueInfoDisp()");
  if (m_pDtuControl == nullptr) return;
  // Works on a copy of the record, so the fields shown come from one read of it. Every dtu value
  // except 0 is taken as the second device.
  const DtuSetData r = m_pDtuControl->DtuRecord(dtu == 0 ? 0 : 1);
  SetDlgItemInt(IDC_DTU_CAR_LOAD, r.byCarLoadSpeed);
  SetDlgItemInt(IDC_DTU_CAR_LIMIT, r.byCarSpeedLimit);
  SetDlgItemInt(IDC_DTU_TRUCK_LOAD, r.byTruckLoadSpeed);
  SetDlgItemInt(IDC_DTU_TRUCK_LIMIT, r.byTruckSpeedLimit);
  SetDlgItemInt(IDC_DTU_LOOP_DISTANCE, r.byLoopDistance);
  // The record holds this time in steps of 10 ms: a stored 50 is shown as 500. ReadControls
  // divides by 10 again.
  SetDlgItemInt(IDC_DTU_SIGNAL_TIME, r.bySignalTime * 10);
  ui::SetSel(this, IDC_DTU_TRIGGER, r.byTriggerOccur);
  ui::SetSel(this, IDC_DTU_TRAFFIC, r.byTrafficCollect);
  ui::SetSel(this, IDC_DTU_LOOP_RECT, r.byLoopRectSize);
  ui::SetSel(this, IDC_DTU_OPERATION, r.byOperation);
  ui::SetSel(this, IDC_DTU_DAYNIGHT, r.byDayNightMode);
  ui::SetSel(this, IDC_DTU_NIGHT_ENF, r.byNightEnforce);
  ui::SetSel(this, IDC_DTU_LAMP_DETECT, r.byLampDetect);
  for (int n = 0; n < 4; ++n) {
    ui::SetSel(this, kDtuEnforceLaneIds[n], (r.byEnforceLaneMask >> n) & 1);
    ui::SetSel(this, kDtuLoopConnectIds[n], (r.byLoopConnectMask >> n) & 1);
    ui::SetSel(this, kDtuCameraIds[n], r.byEnforceCamera[n]);
    // Sensitivities are stored in pairs per lane, in then out: lane 1 uses entries 0 and 1, lane 4
    // uses 6 and 7.
    ui::SetSel(this, kDtuSenseInIds[n], r.byLoopSensitivity[2 * n]);
    ui::SetSel(this, kDtuSenseOutIds[n], r.byLoopSensitivity[2 * n + 1]);
    ui::SetSel(this, kDtuLampUseIds[n], (r.byLampForm >> n) & 1);
    ui::SetSel(this, kDtuLampLevelIds[n], r.byLampLevel[n]);
    ui::SetSel(this, kDtuLaneKindIds[n], r.bySignalSystem[n]);
    // Two state bits per lane, lowest lane first. A byLoopState of 32 has bit 5 set, which is the
    // second list of lane 3 (2 * 2 + 1).
    ui::SetSel(this, kDtuLoopStateIds[n][0], (r.byLoopState >> (2 * n)) & 1);
    ui::SetSel(this, kDtuLoopStateIds[n][1], (r.byLoopState >> (2 * n + 1)) & 1);
  }
  EnforceModeDisp(dtu);
}

void CDTUCtrlDlg::EnforceModeDisp(int dtu) {
  if (m_pDtuControl == nullptr) return;
  const DtuSetData r = m_pDtuControl->DtuRecord(dtu == 0 ? 0 : 1);
  for (int n = 0; n < 4; ++n) {
    // The mode byte is a set of bits, not a code: 5 switches on the speed and signal lists of that
    // lane and the other three off.
    for (int m = 0; m < 5; ++m) ui::SetSel(this, kDtuModeIds[n][m], (r.byEnforceMode[n] & kModeBits[m]) ? 1 : 0);
  }
}

// Maps the selector to the link used for settings and commands: position 0 to link 0 and position
// 1 to link 2. Callers treat -1 as no target and send nothing.
int CDTUCtrlDlg::LinkIndex() const {
  if (m_nSelectDtu == 0) return 0;
  if (m_nSelectDtu == 1) return 2;
  return -1;
}

int CDTUCtrlDlg::SelOr(int id, int previous) const { return Keep(ui::GetSel(this, id), previous); }

// Builds a mask with the first id in bit 0; selections 1, 1, 0, 1 give 1 + 2 + 8 = 11. A list
// without a selection counts as 0, so a caller that wants to keep the old value must check for
// that first, as OnSave does.
int CDTUCtrlDlg::ReadBits(const int* ids, int count) const {
  int mask = 0;
  for (int i = 0; i < count; ++i) mask |= ui::GetSel(this, ids[i]) == 1 ? (1 << i) : 0;
  return mask;
}

// Fills r from the controls and returns false, after a message, at the first number that cannot be
// read in its range. The caller must initialize r, because lists without a selection leave its
// fields as they are.
bool CDTUCtrlDlg::ReadControls(DtuSetData* r) {
  struct Field {
    int id;
    int low, high;
    const char* name;
    int value;
  };
  // The values are picked up below by position, f[0] to f[5] and f[6 + k] for the lamp levels, so
  // a new row belongs at the end or the indexes must follow.
  Field f[] = {{IDC_DTU_CAR_LOAD, 0, 255, "승용차 속도", 0},       {IDC_DTU_CAR_LIMIT, 0, 255, "승용차 속도", 0},
               {IDC_DTU_TRUCK_LOAD, 0, 255, "화물차 속도", 0},     {IDC_DTU_TRUCK_LIMIT, 0, 255, "화물차 속도", 0},
               {IDC_DTU_LOOP_DISTANCE, 1, 255, "Loop 거리설정", 0}, {IDC_DTU_SIGNAL_TIME, 0, 2550, "신호위반 시간", 0},
               {kDtuLampLevelIds[0], 0, 255, "신호등 검지레벨", 0}, {kDtuLampLevelIds[1], 0, 255, "신호등 검지레벨", 0},
               {kDtuLampLevelIds[2], 0, 255, "신호등 검지레벨", 0}, {kDtuLampLevelIds[3], 0, 255, "신호등 검지레벨", 0}};
  // All numbers are checked before the first field of r is written, so a rejected input leaves the
  // record untouched.
  for (Field& x : f) {
    if (!ui::ReadNumberInRange(this, x.id, x.low, x.high, &x.value)) {
      char box[160];
      std::snprintf(box, sizeof(box), "%s : %d ~ %d", x.name, x.low, x.high);
      ui::ShowMessageBox(GetSafeHwnd(), box, "", MB_OK | MB_ICONSTOP);
      return false;
    }
  }
  r->byCarLoadSpeed = static_cast<BYTE>(f[0].value);
  r->byCarSpeedLimit = static_cast<BYTE>(f[1].value);
  r->byTruckLoadSpeed = static_cast<BYTE>(f[2].value);
  r->byTruckSpeedLimit = static_cast<BYTE>(f[3].value);
  r->byLoopDistance = static_cast<BYTE>(f[4].value);
  // Whole steps of 10 ms fit the byte: the upper limit 2550 gives 255. The remainder is dropped,
  // so 505 is stored as 50 and shown again as 500.
  r->bySignalTime = static_cast<BYTE>(f[5].value / 10);
  for (int k = 0; k < 4; ++k) r->byLampLevel[k] = static_cast<BYTE>(f[6 + k].value);
  r->byTriggerOccur = static_cast<BYTE>(SelOr(IDC_DTU_TRIGGER, r->byTriggerOccur));
  r->byTrafficCollect = static_cast<BYTE>(SelOr(IDC_DTU_TRAFFIC, r->byTrafficCollect));
  r->byLoopRectSize = static_cast<BYTE>(SelOr(IDC_DTU_LOOP_RECT, r->byLoopRectSize));
  r->byOperation = static_cast<BYTE>(SelOr(IDC_DTU_OPERATION, r->byOperation));
  r->byDayNightMode = static_cast<BYTE>(SelOr(IDC_DTU_DAYNIGHT, r->byDayNightMode));
  r->byNightEnforce = static_cast<BYTE>(SelOr(IDC_DTU_NIGHT_ENF, r->byNightEnforce));
  r->byLampDetect = static_cast<BYTE>(SelOr(IDC_DTU_LAMP_DETECT, r->byLampDetect));
  int lanes = r->byEnforceLaneMask, loops = r->byLoopConnectMask, lamps = r->byLampForm;
  for (int n = 0; n < 4; ++n) {
    lanes = WithBit(lanes, 1 << n, ui::GetSel(this, kDtuEnforceLaneIds[n]));
    loops = WithBit(loops, 1 << n, ui::GetSel(this, kDtuLoopConnectIds[n]));
    lamps = WithBit(lamps, 1 << n, ui::GetSel(this, kDtuLampUseIds[n]));
    int mode = r->byEnforceMode[n];
    // Only the five mode bits can change; higher bits of the stored byte are carried over.
    for (int m = 0; m < 5; ++m) mode = WithBit(mode, kModeBits[m], ui::GetSel(this, kDtuModeIds[n][m]));
    r->byEnforceMode[n] = static_cast<BYTE>(mode);
    r->byEnforceCamera[n] = static_cast<BYTE>(SelOr(kDtuCameraIds[n], r->byEnforceCamera[n]));
    r->byLoopSensitivity[2 * n] = static_cast<BYTE>(SelOr(kDtuSenseInIds[n], r->byLoopSensitivity[2 * n]));
    r->byLoopSensitivity[2 * n + 1] = static_cast<BYTE>(SelOr(kDtuSenseOutIds[n], r->byLoopSensitivity[2 * n + 1]));
    r->bySignalSystem[n] = static_cast<BYTE>(SelOr(kDtuLaneKindIds[n], r->bySignalSystem[n]));
  }
  r->byEnforceLaneMask = static_cast<BYTE>(lanes);
  r->byLoopConnectMask = static_cast<BYTE>(loops);
  r->byLampForm = static_cast<BYTE>(lamps);
  return true;
}

void CDTUCtrlDlg::OnSend() {
  if (m_pDtuControl == nullptr || LinkIndex() < 0) return;
  DtuSetData& stored = m_pDtuControl->DtuRecord(m_nSelectDtu);
  // Editing a copy means that a bad number or a refused confirmation leaves the stored record as
  // it was.
  DtuSetData edited = stored;
  if (!ReadControls(&edited)) return;
  LoginConfirmTexts t{"설정정보 전송 확인하세요",        "설정정보 전송 설정 취소",
                      "로그인 완료. 설정정보 전송 사용", "[%s] 로그인 완료. 설정정보 전송 사용[%s]",
                      "[%s] 설정정보 전송 완료",         "[%s] 로그인 실패. 설정정보 전송 실패[%s]",
                      "설정정보 전송 완료"};
  if (!ConfirmProtectedChange(*m_pEnforceSet, m_pLogin, m_pFileManage.get(), t, GetSafeHwnd())) return;
  // For program kind 2 the lamp selection in the dialog is overridden: 8 is bit 3, the green lamp
  // alone.
  if (m_pEnforceSet->THIS_PROGRAM_KIND == 2) edited.byLampForm = 8;
  edited.byLoopState = stored.byLoopState;  // reported by the DTU, never sent
  // Only the first kSettingBytes are replaced, so whatever the record holds after them is kept.
  // This must come before the send call, which receives just the link number and not the data.
  std::memcpy(&stored, &edited, CDtuControl::kSettingBytes);
  if (m_nSelectDtu == 0) {
    m_pDtuControl->ControlDtuSettingDataSend(0);
  } else {
    m_pDtuControl->ControlDtuSettingDataSend3(2);
  }
}

void CDTUCtrlDlg::OnSave() {
  if (m_pDtuControl == nullptr) return;
  CLocalInfoSet& s = *m_pEnforceSet;
  CLocalMemorySet* mem = s.m_pLocalMemorySet;
  if (mem == nullptr) return;
  // Because this record starts at zero, a list without a selection would read as 0 here. Only the
  // speeds, loop distance and lamp levels are taken from it; the lists are read again with the
  // present setting as fallback.
  DtuSetData r{};  // only what the controls hold; lists without a selection are read below
  if (!ReadControls(&r)) return;
  int signal_ms = 0;
  // Read again because the record has already lost the last digit: for an input of 505 it holds
  // 50, while SIGNAL_DELAY_TIME receives the full 505 ms.
  ui::ReadNumberInRange(this, IDC_DTU_SIGNAL_TIME, 0, 2550, &signal_ms);  // checked by ReadControls
  LoginConfirmTexts t{"설정정보 저장 확인하세요",        "설정정보 저장 설정 취소",
                      "로그인 완료. 설정정보 저장 사용", "[%s] 로그인 완료. 설정정보 저장 사용[%s]",
                      "[%s] 설정정보 저장 완료",         "[%s] 로그인 실패. 설정정보 저장 실패[%s]",
                      "설정정보 저장 완료"};
  if (!ConfirmProtectedChange(s, m_pLogin, m_pFileManage.get(), t, GetSafeHwnd())) return;

  settings::StoreShared(s.CAR_LOAD_SPEED, r.byCarLoadSpeed);
  settings::StoreShared(s.CAR_SPEED_LIMIT, r.byCarSpeedLimit);
  settings::StoreShared(s.TRUCK_LOAD_SPEED, r.byTruckLoadSpeed);
  settings::StoreShared(s.TRUCK_SPEED_LIMIT, r.byTruckSpeedLimit);
  mem->LOOP_DISTANCE = r.byLoopDistance;
  settings::StoreShared(s.m_nTriggerType, SelOr(IDC_DTU_TRIGGER, settings::LoadShared(s.m_nTriggerType)));
  mem->GET_TRAFFIC_INFO_USE = SelOr(IDC_DTU_TRAFFIC, mem->GET_TRAFFIC_INFO_USE);
  mem->LOOP_INSTALL_RECT = SelOr(IDC_DTU_LOOP_RECT, mem->LOOP_INSTALL_RECT);
  for (int n = 0; n < 4; ++n) {
    s.ENFORCE_LANE[n] = SelOr(kDtuEnforceLaneIds[n], s.ENFORCE_LANE[n]);
    s.LOOP_CONNECT[n] = SelOr(kDtuLoopConnectIds[n], s.LOOP_CONNECT[n]);
    s.CAMERA_LANE[n] = SelOr(kDtuCameraIds[n], s.CAMERA_LANE[n]);
    s.DT_LANE_IN[n] = SelOr(kDtuSenseInIds[n], s.DT_LANE_IN[n]);
    s.DT_LANE_OT[n] = SelOr(kDtuSenseOutIds[n], s.DT_LANE_OT[n]);
    s.LANE_KIND[n] = SelOr(kDtuLaneKindIds[n], s.LANE_KIND[n]);
    int sum = 0;
    bool complete = true;
    for (int m = 0; m < 5; ++m) {
      const int sel = ui::GetSel(this, kDtuModeIds[n][m]);
      complete = complete && sel >= 0;
      sum += sel == 1 ? kModeBits[m] : 0;
    }
    const int previous = settings::LoadShared(s.ENFORCE_MODE[n]);
    // If even one of the five lists has no selection, the sum would be misleading, so the old code
    // is kept. With all selected, speed and signal give 5 and are stored as code 3.
    settings::StoreShared(s.ENFORCE_MODE[n], complete ? DtuEnforceModeCode(sum, previous) : previous);
  }
  const int operation = SelOr(IDC_DTU_OPERATION, settings::LoadShared(s.OPERATION_MODE));
  // The old value is read before the store so the log line can show both; an unchanged mode writes
  // neither log nor setting.
  const int old_operation = settings::LoadShared(s.OPERATION_MODE);
  if (operation != old_operation) {
    char line[96];
    // The precision limits the read to the size of szLoginId, so the id does not need a closing
    // zero when it fills the whole array.
    std::snprintf(line, sizeof(line), "[%.*s] OPERATION_MODE %d -> %d", static_cast<int>(sizeof(s.szLoginId)),
                  s.szLoginId, old_operation, operation);
    m_pFileManage->WriteSystemLog(0, line);
    settings::StoreShared(s.OPERATION_MODE, operation);
  }
  mem->LAMP_DAYNIGHT_MODE = SelOr(IDC_DTU_DAYNIGHT, mem->LAMP_DAYNIGHT_MODE);
  mem->LAMP_ENF_SELECT = SelOr(IDC_DTU_NIGHT_ENF, mem->LAMP_ENF_SELECT);
  mem->SIGNAL_DELAY_TIME = signal_ms;
  mem->INTUT_LAMP_TYPE = SelOr(IDC_DTU_LAMP_DETECT, mem->INTUT_LAMP_TYPE);
  // A type can only be worked out from all four lamps. If one has no selection, SIGNLAMP_TYPE
  // stays as it is, since ReadBits would count that lamp as unused.
  bool lamp_complete = true;
  for (int k = 0; k < 4; ++k) lamp_complete = lamp_complete && ui::GetSel(this, kDtuLampUseIds[k]) >= 0;
  if (lamp_complete) {
    const int use = ReadBits(kDtuLampUseIds, 4);
    // The bits follow kLampNames: red 1, yellow 2, left 4, green 8. A mask of 11 is red, yellow
    // and green, which gives type 2.
    mem->SIGNLAMP_TYPE = DtuSignLampType(use & 1, use & 2, use & 4, use & 8);
  }
  mem->LAMP_LEVEL_RED = r.byLampLevel[0];
  mem->LAMP_LEVEL_YELLOW = r.byLampLevel[1];
  mem->LAMP_LEVEL_LEFT = r.byLampLevel[2];
  mem->LAMP_LEVEL_GREEN = r.byLampLevel[3];

  // The save calls take no values, so they have to follow the assignments above.
  s.SaveSpeedLimit(1);
  s.SaveSpeedLimit(2);
  mem->SaveAdditionItem();
  for (int n = 0; n < 4; ++n) {
    s.SaveEnforceLane(n);
    s.SaveLaneConnect(n);
  }
  s.SaveEnforceModeAll();
  // The lamp and signal values were set in memory for every program kind, but these save calls run
  // only for kind 1.
  if (s.THIS_PROGRAM_KIND == 1) {
    mem->SaveLampDayNightMode();
    mem->SaveLampEnfSelect();
    mem->SaveSignalDelayTime();
    mem->SaveInputLampType();
    mem->SaveSignalEnforceInfo();
    mem->SaveLampLevel();
  }
}

// Sends what one button stands for, without touching the other settings. A negative link ends it
// early, so past that check m_nSelectDtu is 0 or 1 and fits DtuRecord.
void CDTUCtrlDlg::SingleCommand(int id) {
  if (m_pDtuControl == nullptr) return;
  const int link = LinkIndex();
  if (link < 0) return;
  // Link 0 uses the plain calls and link 2 those ending in 3; each new command needs both
  // branches.
  const bool one = link == 0;
  CDtuControl& d = *m_pDtuControl;
  CLocalInfoSet& s = *m_pEnforceSet;
  switch (id) {
    case IDC_DTU_LANE_SET: {
      // The selections also update the settings in memory, but no save call is made here; OnSave
      // does that.
      for (int n = 0; n < 4; ++n) s.ENFORCE_LANE[n] = SelOr(kDtuEnforceLaneIds[n], s.ENFORCE_LANE[n]);
      BYTE mask = 0;
      // Lane n sets bit n, so lanes 1 and 3 switched on give 1 + 4 = 5.
      for (int n = 0; n < 4; ++n) mask |= s.ENFORCE_LANE[n] == 1 ? (1 << n) : 0;
      one ? d.ControlTargetLaneSetData(link, mask) : d.ControlTargetLaneSetData3(link, mask);
      break;
    }
    case IDC_DTU_LOOP_SET: {
      for (int n = 0; n < 4; ++n) s.LOOP_CONNECT[n] = SelOr(kDtuLoopConnectIds[n], s.LOOP_CONNECT[n]);
      BYTE mask = 0;
      for (int n = 0; n < 4; ++n) mask |= s.LOOP_CONNECT[n] == 1 ? (1 << n) : 0;
      one ? d.ControlLoopConnetData(link, mask) : d.ControlLoopConnetData3(link, mask);
      break;
    }
    case IDC_DTU_MODE_SET: {
      // Supplies the bits for lists without a selection. The new modes are only sent: neither this
      // record nor ENFORCE_MODE is changed here.
      const DtuSetData& r = d.DtuRecord(m_nSelectDtu);
      BYTE lanes[4];
      for (int n = 0; n < 4; ++n) {
        int mode = r.byEnforceMode[n];
        for (int m = 0; m < 5; ++m) mode = WithBit(mode, kModeBits[m], ui::GetSel(this, kDtuModeIds[n][m]));
        lanes[n] = static_cast<BYTE>(mode);
      }
      one ? d.ControlEnforceModeSetData(link, lanes) : d.ControlEnforceModeSetData3(link, lanes);
      break;
    }
    case IDC_DTU_LAMP_DETECT_SET: {
      const int v = ui::GetSel(this, IDC_DTU_LAMP_DETECT);
      // There is no earlier value to fall back on here, so without a selection nothing is sent.
      if (v < 0) return;
      one ? d.ControlSignalModeSetData(link, static_cast<BYTE>(v)) : d.ControlSignalModeSetData3(link, static_cast<BYTE>(v));
      break;
    }
    case IDC_DTU_SIGNAL_INFO_SET: {
      BYTE lanes[4];
      for (int n = 0; n < 4; ++n) {
        s.LANE_KIND[n] = SelOr(kDtuLaneKindIds[n], s.LANE_KIND[n]);
        lanes[n] = static_cast<BYTE>(s.LANE_KIND[n]);
      }
      one ? d.ControlSignalInfoSetData(link, lanes) : d.ControlSignalInfoSetData3(link, lanes);
      break;
    }
    case IDC_DTU_AD_SET: {
      const int v = ui::GetSel(this, IDC_DTU_AD_LEVEL);
      if (v < 0) return;
      // Stored before the request goes out, so code that reads the flag once replies arrive
      // already finds the new state.
      d.byLevelReportOn.store(static_cast<BYTE>(v));
      one ? d.RequestSignalLevelSetData(link, static_cast<BYTE>(v)) : d.RequestSignalLevelSetData3(link, static_cast<BYTE>(v));
      break;
    }
    case IDC_DTU_INFO_REQ:
      OutputDebugString("OnDtuInfoReqButton");
      one ? d.RequestDtuCurrentStatusData(link) : d.RequestDtuCurrentStatusData3(link);
      break;
    case IDC_DTU_RESET:
      one ? d.ControlSoftwareResetData(link) : d.ControlSoftwareResetData3(link);
      break;
    case IDC_DTU_SW_TRIGGER:
    case IDC_DTU_ONE_TRIGGER: {
      const int sel = ui::GetSel(this, IDC_DTU_TRIGGER_LANE);
      if (sel < 0) return;
      // List positions start at 0 and lanes at 1, so the first entry sends lane 1.
      const BYTE lane = static_cast<BYTE>(sel + 1);
      if (id == IDC_DTU_SW_TRIGGER) {
        one ? d.ControlSoftwareTriggerData(link, lane) : d.ControlSoftwareTriggerData3(link, lane);
      } else {
        one ? d.ControlOneTriggerData(link, lane) : d.ControlOneTriggerData3(link, lane);
      }
      break;
    }
    default:
      break;
  }
}

// Each call swaps the values 1 and 2 between the two slots and then sends a fixed test trigger for
// the new lane. Starting from m_nTestRadar 2, slot 0 gets 1, slot 1 gets 2 and lane 1 is
// triggered; the next call stores 2 and 1 and triggers lane 2.
void CDTUCtrlDlg::TestRadar() {
  CLocalInfoSet& s = *m_pEnforceSet;
  const int first = m_nTestRadar == 1 ? 2 : 1;
  const int second = m_nTestRadar == 1 ? 1 : 2;
  settings::StoreShared(s.bRadarImageRecv[0], first);
  settings::StoreShared(s.bDtuImageRecv[0], first);
  settings::StoreShared(s.bRadarImageRecv[1], second);
  settings::StoreShared(s.bDtuImageRecv[1], second);
  // Must come after first and second are worked out and before byLane is filled, which uses the
  // new value.
  m_nTestRadar = m_nTestRadar == 1 ? 2 : 1;
  if (m_pDtuControl == nullptr) return;
  RadarSpeedTrigger t{};
  t.byLane = static_cast<BYTE>(m_nTestRadar);
  t.bySpeed = 50;
  t.byDistance = 0;
  t.byDistanceCm = 25;
  t.byTrackId = 1;
  // The test trigger goes over link 1 or 3, not over link 0 or 2 that LinkIndex gives for the
  // settings. Without a selected DTU no trigger is sent, though the flags above have already
  // changed.
  if (m_nSelectDtu == 0) {
    m_pDtuControl->ControlSpeedTriggerData2(1, &t);
  } else if (m_nSelectDtu == 1) {
    m_pDtuControl->ControlSpeedTriggerData4(3, &t);
  }
}

// Takes log text from WM_COPYDATA and passes messages with another dwData to the base class. The
// sender's buffer is valid only during this call, so the text is copied into a string before use.
BOOL CDTUCtrlDlg::OnCopyData(COPYDATASTRUCT* data) {
  if (data == nullptr || data->dwData != kLogCopyId) return CDialog::OnCopyData(data);
  // The text is what the sender copied, up to its first zero byte, never past cbData.
  const char* bytes = static_cast<const char*>(data->lpData);
  // A null pointer is treated as length 0, whatever cbData says, and ends up as an empty log line.
  const size_t size = bytes != nullptr ? data->cbData : 0;
  std::string text(bytes != nullptr ? bytes : "", strnlen(bytes != nullptr ? bytes : "", size));
  if (text.size() > static_cast<size_t>(kMaxLogText)) text.resize(kMaxLogText);
  AddLogLine(text);
  return TRUE;
}

void CDTUCtrlDlg::AddLogLine(const std::string& text) {
  auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_DTU_LOG));
  if (list == nullptr) return;
  SYSTEMTIME t;
  GetLocalTime(&t);
  char line[300];
  // The zero-padded time comes first so that sorting by text is sorting by time: "09:05:00" comes
  // before "10:00:00". Text that does not fit the buffer is cut off.
  std::snprintf(line, sizeof(line), "%02d:%02d:%02d : %s", t.wHour, t.wMinute, t.wSecond, text.c_str());
  list->AddString(line);
  // The 1501st line starts a trim that removes up to 1000 entries, always at position 500 because
  // the following ones move up. That leaves 501.
  if (++m_nLogCount > 1500) {
    // The lines are sorted by time of day: the newest of the day keep their place.
    for (int i = 0; i < 1000 && list->GetCount() > 500; ++i) list->DeleteString(500);
    // Taken from the list itself, so the next trim is counted from what is really left; starting
    // at 501, it comes 1000 lines later.
    m_nLogCount = list->GetCount();
  }
}
