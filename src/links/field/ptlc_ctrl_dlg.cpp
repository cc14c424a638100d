/*
 * Puts up the PTLC window from a static control table and turns each click into a call on
 * m_pPtlcControl for the unit in m_nUnit. The constructor maps the controls to handlers, and
 * OnInitDialog then fills the lists and opens the shared status block. Handlers that send typed or
 * chosen values also keep them in the settings objects, and some in the shared block. Answers
 * arrive apart from the sends: WM_PTLC_REFRESH_422 redraws the status panel, and copy-data text
 * goes to the log list. m_nUnit and m_nPreset index the per-unit tables throughout, so they must
 * stay within 0 to 3 and 0 to 1.
 */
#include "links/field/ptlc_ctrl_dlg.h"

#include <cstring>

#include "links/field/field_notices.h"
#include "links/field/ptlc_control.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "settings/local_info_set.h"

namespace {

using ui::Ctl;

const char* const kUnitNames[] = {"PTLC #1", "PTLC #2", "PTLC #3", "PTLC #4"};
// The list position is the type value that OnSettingSend stores, so the order of these entries
// must not change.
const char* const kPresetTypes[] = {"0:0-1023", "1:1023-0"};
const char* const kOnOff[] = {"0:OFF", "1:ON"};
// Shared by the light number list and the light control list. Positions count from 0 and the
// values sent from 1, so the senders add one.
const char* const kLightNumbers[] = {"1", "2"};

// Items with id -1 are labels and frames that no handler addresses. The bare numbers 1282 to 1300
// and 1307 are the value fields of the status panel; ShowStatus fills them by id, so they must
// agree with the ids field::PtlcStatusTexts returns.
const ui::DlgItem kItems[] = {
    // Unit and settings.
    {-1, Ctl::Group, "PTLC Select", 5, 3, 150, 34},
    {-1, Ctl::Static, "PTLC Number ", 10, 17, 50, 8},
    {IDC_PTLC_UNIT, Ctl::DropList, "", 62, 15, 50, 60},
    {IDC_PTLC_UNIT_NAME, Ctl::Static, "", 115, 17, 38, 8},
    {-1, Ctl::Group, "설정데이타", 5, 40, 150, 110},
    {-1, Ctl::Static, "Pan Preset Type", 10, 54, 65, 8},
    {IDC_PTLC_PAN_TYPE, Ctl::DropList, "", 78, 52, 70, 60},
    {-1, Ctl::Static, "Tilt Preset Type", 10, 68, 65, 8},
    {IDC_PTLC_TILT_TYPE, Ctl::DropList, "", 78, 66, 70, 60},
    {-1, Ctl::Static, "Focus Preset Type", 10, 82, 65, 8},
    {IDC_PTLC_FOCUS_TYPE, Ctl::DropList, "", 78, 80, 70, 60},
    {-1, Ctl::Static, "Iris Preset Type", 10, 96, 65, 8},
    {IDC_PTLC_IRIS_TYPE, Ctl::DropList, "", 78, 94, 70, 60},
    {-1, Ctl::Static, "CDS Preset Type", 10, 110, 65, 8},
    {IDC_PTLC_CDS_TYPE, Ctl::DropList, "", 78, 108, 70, 60},
    {-1, Ctl::Static, "Flash Control", 10, 124, 65, 8},
    {IDC_PTLC_FLASH, Ctl::DropList, "", 78, 122, 70, 60},
    {IDC_PTLC_SETTING_REQUEST, Ctl::Button, "설정데이타 요청", 10, 136, 66, 12},
    {IDC_PTLC_SETTING_SEND, Ctl::Button, "설정데이타 전송", 82, 136, 66, 12},
    // Status panel.
    {-1, Ctl::Group, "상태정보", 160, 3, 160, 255},
    {-1, Ctl::Static, "Reset 여부", 165, 15, 70, 8},
    {1282, Ctl::Static, "", 240, 15, 75, 8, ui::kBorder},
    {-1, Ctl::Static, "상태응답", 165, 27, 70, 8},
    {1307, Ctl::Static, "", 240, 27, 75, 8, ui::kBorder},
    {-1, Ctl::Static, "Pan Preset", 165, 39, 70, 8},
    {1283, Ctl::Static, "", 240, 39, 75, 8, ui::kBorder},
    {-1, Ctl::Static, "Tilt Preset", 165, 51, 70, 8},
    {1284, Ctl::Static, "", 240, 51, 75, 8, ui::kBorder},
    {-1, Ctl::Static, "Zoom Preset", 165, 63, 70, 8},
    {1285, Ctl::Static, "", 240, 63, 75, 8, ui::kBorder},
    {-1, Ctl::Static, "Focus Preset", 165, 75, 70, 8},
    {1286, Ctl::Static, "", 240, 75, 75, 8, ui::kBorder},
    {-1, Ctl::Static, "Iris Preset", 165, 87, 70, 8},
    {1287, Ctl::Static, "", 240, 87, 75, 8, ui::kBorder},
    {-1, Ctl::Static, "CDS", 165, 99, 70, 8},
    {1288, Ctl::Static, "", 240, 99, 75, 8, ui::kBorder},
    {-1, Ctl::Static, "온도", 165, 111, 70, 8},
    {1289, Ctl::Static, "", 240, 111, 75, 8, ui::kBorder},
    {-1, Ctl::Static, "Fan", 165, 123, 70, 8},
    {1290, Ctl::Static, "", 240, 123, 75, 8, ui::kBorder},
    {-1, Ctl::Static, "Heater", 165, 135, 70, 8},
    {1291, Ctl::Static, "", 240, 135, 75, 8, ui::kBorder},
    {-1, Ctl::Static, "조명제어", 165, 147, 70, 8},
    {1292, Ctl::Static, "", 240, 147, 75, 8, ui::kBorder},
    {-1, Ctl::Static, "조명장치1 통신", 165, 159, 70, 8},
    {1293, Ctl::Static, "", 240, 159, 75, 8, ui::kBorder},
    {-1, Ctl::Static, "조명장치1 종류", 165, 171, 70, 8},
    {1294, Ctl::Static, "", 240, 171, 75, 8, ui::kBorder},
    {-1, Ctl::Static, "조명장치1 상태", 165, 183, 70, 8},
    {1295, Ctl::Static, "", 240, 183, 75, 8, ui::kBorder},
    {-1, Ctl::Static, "조명장치1 램프", 165, 195, 70, 8},
    {1296, Ctl::Static, "", 240, 195, 75, 8, ui::kBorder},
    {-1, Ctl::Static, "조명장치2 통신", 165, 207, 70, 8},
    {1297, Ctl::Static, "", 240, 207, 75, 8, ui::kBorder},
    {-1, Ctl::Static, "조명장치2 종류", 165, 219, 70, 8},
    {1298, Ctl::Static, "", 240, 219, 75, 8, ui::kBorder},
    {-1, Ctl::Static, "조명장치2 상태", 165, 231, 70, 8},
    {1299, Ctl::Static, "", 240, 231, 75, 8, ui::kBorder},
    {-1, Ctl::Static, "조명장치2 램프", 165, 243, 70, 8},
    {1300, Ctl::Static, "", 240, 243, 75, 8, ui::kBorder},
    {IDC_PTLC_STATUS_REQUEST, Ctl::Button, "상태정보 요청", 240, 261, 75, 12},
    // Presets.
    {-1, Ctl::Group, "Preset", 5, 153, 150, 105},
    {-1, Ctl::Static, "Pan Preset", 10, 166, 55, 8},
    {IDC_PTLC_PAN_EDIT, Ctl::Edit, "", 70, 164, 50, 11, ui::kNumber},
    {-1, Ctl::Static, "Tilt Preset", 10, 179, 55, 8},
    {IDC_PTLC_TILT_EDIT, Ctl::Edit, "", 70, 177, 50, 11, ui::kNumber},
    {-1, Ctl::Static, "Zoom Preset", 10, 192, 55, 8},
    {IDC_PTLC_ZOOM_EDIT, Ctl::Edit, "", 70, 190, 50, 11, ui::kNumber},
    {-1, Ctl::Static, "Focus Preset", 10, 205, 55, 8},
    {IDC_PTLC_FOCUS_EDIT, Ctl::Edit, "", 70, 203, 50, 11, ui::kNumber},
    {-1, Ctl::Static, "Iris Preset", 10, 218, 55, 8},
    {IDC_PTLC_IRIS_EDIT, Ctl::Edit, "", 70, 216, 50, 11, ui::kNumber},
    {IDC_PTLC_PRESET1, Ctl::Radio, "1", 125, 166, 25, 10, ui::kGroup},
    {IDC_PTLC_PRESET2, Ctl::Radio, "2", 125, 179, 25, 10},
    {IDC_PTLC_PRESET_CONTROL, Ctl::Button, "Preset Control", 10, 238, 80, 12},
    {IDC_PTLC_PRESET_SAVE, Ctl::Button, "Save", 95, 238, 50, 12},
    // Jogs.
    {-1, Ctl::Group, "Pan / Tilt", 5, 262, 150, 60},
    {IDC_PTLC_UP, Ctl::Button, "UP", 55, 272, 40, 12},
    {IDC_PTLC_LEFT, Ctl::Button, "Left", 12, 287, 40, 12},
    {IDC_PTLC_RIGHT, Ctl::Button, "Right", 98, 287, 40, 12},
    {IDC_PTLC_DOWN, Ctl::Button, "Down", 55, 302, 40, 12},
    {-1, Ctl::Group, "Lens", 160, 278, 160, 44},
    {IDC_PTLC_TELE, Ctl::Button, "T", 165, 290, 22, 12},
    {IDC_PTLC_WIDE, Ctl::Button, "W", 190, 290, 22, 12},
    {IDC_PTLC_NEAR, Ctl::Button, "N", 218, 290, 22, 12},
    {IDC_PTLC_FAR, Ctl::Button, "F", 243, 290, 22, 12},
    {IDC_PTLC_IRIS_OPEN, Ctl::Button, "IO", 270, 290, 22, 12},
    {IDC_PTLC_IRIS_CLOSE, Ctl::Button, "IC", 295, 290, 22, 12},
    {-1, Ctl::Static, "이동속도", 165, 307, 35, 8},
    {IDC_PTLC_JOG_TIME, Ctl::Edit, "10", 200, 305, 25, 11, ui::kNumber},
    {-1, Ctl::Static, "ms", 228, 307, 10, 8},
    {-1, Ctl::Static, "( 1 ~ 255 ms * 10 )", 240, 307, 78, 8},
    {IDC_PTLC_RESET, Ctl::Button, "S/W Reset", 5, 326, 60, 12},
    // Lights.
    {-1, Ctl::Group, "Light", 5, 342, 315, 46},
    {-1, Ctl::Static, "Light Number ", 10, 354, 50, 8},
    {IDC_PTLC_LIGHT_NUMBER, Ctl::DropList, "", 62, 352, 30, 60},
    {IDC_PTLC_LIGHT_TIME, Ctl::Edit, "", 96, 352, 40, 11, ui::kNumber},
    {-1, Ctl::Static, "( 50us : 50 ~ 1500 us )", 140, 354, 90, 8},
    {IDC_PTLC_LIGHT_TIME_SEND, Ctl::Button, "전송", 235, 352, 35, 12},
    {IDC_PTLC_LIGHT_STATUS, Ctl::Button, "Light Status", 275, 352, 42, 12},
    {-1, Ctl::Static, "Light Control ", 10, 371, 50, 8},
    {IDC_PTLC_LIGHT_CONTROL, Ctl::DropList, "", 62, 369, 30, 60},
    {IDC_PTLC_LIGHT_CONTROL_SEND, Ctl::Button, "전송", 96, 369, 35, 12},
    {IDC_PTLC_LIGHT_CTRL, Ctl::Button, "Light Ctrl", 235, 369, 45, 12},
    // Port icons, answer log, close.
    {IDC_PTLC_ICON1, Ctl::Icon, "", 75, 326, 12, 12},
    {IDC_PTLC_ICON2, Ctl::Icon, "", 90, 326, 12, 12},
    {IDC_PTLC_ICON3, Ctl::Icon, "", 105, 326, 12, 12},
    {IDC_PTLC_ICON4, Ctl::Icon, "", 120, 326, 12, 12},
    {IDC_PTLC_LOG, Ctl::ListBox, "", 5, 392, 315, 80},
    {IDC_PTLC_CLOSE, Ctl::Button, "Close", 265, 476, 55, 13},
};

// The title here lasts only until OnInitDialog replaces it with kPtlcControlTitle.
const ui::DlgTemplate kTemplate{155, "PTLC Control", 325, 494, "굴림", 9, 0, kItems};

}  // namespace

// Each row gives button id, item, direction and lens flag. Item 0 is left/right, 1 up/down, 2
// tele/wide, 3 near/far and 4 the iris; the two buttons of a pair differ only in direction. The
// constructor maps every row, so a new button needs a row here and the array size changed in the
// header too.
const PtlcJogButton kPtlcJogButtons[10] = {
    {IDC_PTLC_UP, 1, 0, false},        {IDC_PTLC_DOWN, 1, 1, false},       {IDC_PTLC_LEFT, 0, 0, false},
    {IDC_PTLC_RIGHT, 0, 1, false},     {IDC_PTLC_TELE, 2, 0, true},        {IDC_PTLC_WIDE, 2, 1, true},
    {IDC_PTLC_NEAR, 3, 0, true},       {IDC_PTLC_FAR, 3, 1, true},         {IDC_PTLC_IRIS_OPEN, 4, 0, true},
    {IDC_PTLC_IRIS_CLOSE, 4, 1, true},
};

// With the number 25, pan and tilt get 25 and the lens gets 250. From 26 on the lens value wraps:
// 26 gives 260, whose low byte is 4. A refused number leaves *time untouched.
bool PtlcJogTime(bool lens, int number, BYTE* time) {
  if (number < 1 || number > 255) return false;
  // The lens buttons send ten times the number, cut to its low byte, as the controller
  // has always been sent it.
  *time = lens ? static_cast<BYTE>((number * 10) & 0xFF) : static_cast<BYTE>(number);
  return true;
}

// Both pointers are kept but not owned, so the settings and the control object must outlive the
// dialog. The handlers capture this and read m_nUnit when they run, so they act on the unit
// selected at that moment.
CPTLCCtrlDlg::CPTLCCtrlDlg(CLocalInfoSet* settings, CPtlcControl* ptlc, CWnd* parent)
    : CDialog(kTemplate, parent), m_pEnforceSet(settings), m_pPtlcControl(ptlc) {
  MapClicked(IDC_PTLC_SETTING_REQUEST, [this] { m_pPtlcControl->RequestPtlcSettingData(m_nUnit); });
  MapClicked(IDC_PTLC_SETTING_SEND, [this] { OnSettingSend(); });
  MapClicked(IDC_PTLC_STATUS_REQUEST, [this] { m_pPtlcControl->RequestPtlcStatusData(m_nUnit); });
  MapClicked(IDC_PTLC_PRESET_CONTROL, [this] { OnPresetControl(); });
  MapClicked(IDC_PTLC_PRESET_SAVE, [this] { OnPresetSave(); });
  MapClicked(IDC_PTLC_PRESET1, [this] {
    // The preset index counts from 0 while the buttons read 1 and 2. It has to be set before
    // ShowPresetValues, which uses it to pick the column.
    m_nPreset = 0;
    CheckRadioButton(IDC_PTLC_PRESET1, IDC_PTLC_PRESET2, IDC_PTLC_PRESET1);
    ShowPresetValues();
  });
  MapClicked(IDC_PTLC_PRESET2, [this] {
    m_nPreset = 1;
    CheckRadioButton(IDC_PTLC_PRESET1, IDC_PTLC_PRESET2, IDC_PTLC_PRESET2);
    ShowPresetValues();
  });
  MapSelChange(IDC_PTLC_UNIT, [this] {
    const int sel = field::GetSel(this, IDC_PTLC_UNIT);
    // With no valid selection the former unit stays. This check keeps m_nUnit inside kUnitNames
    // and the four-unit tables.
    if (sel < 0 || sel > 3) return;
    m_nUnit = sel;
    SetDlgItemText(IDC_PTLC_UNIT_NAME, kUnitNames[m_nUnit]);
    ShowPresetValues();
  });
  MapClicked(IDC_PTLC_RESET, [this] { m_pPtlcControl->ControlPtlcSoftwareReset(m_nUnit); });
  MapClicked(IDC_PTLC_LIGHT_TIME_SEND, [this] { OnLightTimeSend(); });
  MapSelChange(IDC_PTLC_LIGHT_NUMBER, [this] { OnLightNumberChange(); });
  MapClicked(IDC_PTLC_LIGHT_STATUS, [this] { m_pPtlcControl->RequestPtlcLightStatus(m_nUnit); });
  MapClicked(IDC_PTLC_LIGHT_CONTROL_SEND, [this] { OnLightControlSend(); });
  MapClicked(IDC_PTLC_LIGHT_CTRL, [] {});
  // Closing only hides the window, so the selection, the log and the icon timer carry on until it
  // is shown again.
  MapClicked(IDC_PTLC_CLOSE, [this] { ShowWindow(SW_HIDE); });
  // Each handler holds its own copy of the row. Pushing sends one timed step through OnJog;
  // releasing sends nothing to the controller and only clears the held id and writes a trace.
  for (const PtlcJogButton& b : kPtlcJogButtons) {
    MapCommand(b.id, BN_PUSHED, [this, b] { OnJog(b); });
    MapCommand(b.id, BN_UNPUSHED, [this, b] {
      m_nHeldButton = 0;
      OutputDebugString(b.lens ? "Lens STOP....." : "PanTilt STOP.....");
    });
  }
  MapMessage(WM_PTLC_REFRESH_422, [this](WPARAM w, LPARAM l) -> LRESULT {
    // The unit travels in lParam and is checked before use; a message with another wParam or a
    // unit outside 0 to 3 is ignored.
    if (w == 0x82 && l >= 0 && l < 4) ShowStatus(static_cast<int>(l));
    return 0;
  });
}

CPTLCCtrlDlg::~CPTLCCtrlDlg() = default;

BOOL CPTLCCtrlDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(kPtlcControlTitle);
  m_nUnit = 0;
  // Clamped to 0 to 4 because kUnitNames has four entries: a camera count of 6 lists four units,
  // and a negative count lists none.
  const int units = m_pEnforceSet->ENF_CAMERA_CNT < 0 ? 0 : (m_pEnforceSet->ENF_CAMERA_CNT > 4 ? 4 : m_pEnforceSet->ENF_CAMERA_CNT);
  field::AddItems(this, IDC_PTLC_UNIT, kUnitNames, units);
  for (int id : {IDC_PTLC_PAN_TYPE, IDC_PTLC_TILT_TYPE, IDC_PTLC_FOCUS_TYPE, IDC_PTLC_IRIS_TYPE, IDC_PTLC_CDS_TYPE}) {
    field::AddItems(this, id, kPresetTypes, 2);
    field::SetSel(this, id, 0);
  }
  field::AddItems(this, IDC_PTLC_FLASH, kOnOff, 2);
  field::AddItems(this, IDC_PTLC_LIGHT_NUMBER, kLightNumbers, 2);
  field::AddItems(this, IDC_PTLC_LIGHT_CONTROL, kLightNumbers, 2);
  for (int id : {IDC_PTLC_UNIT, IDC_PTLC_FLASH, IDC_PTLC_LIGHT_NUMBER}) field::SetSel(this, id, 0);
  // LIGHT_CTRL1 counts from 1 and list positions from 0, so a stored 2 selects position 1. The
  // first unit's setting is the right one here because m_nUnit was just set to 0.
  field::SetSel(this, IDC_PTLC_LIGHT_CONTROL, m_pEnforceSet->LIGHT_CTRL1 - 1);
  SetDlgItemText(IDC_PTLC_UNIT_NAME, kUnitNames[0]);
  // Opens the block that OnSettingSend and OnPresetControl write to; both test the mapping first
  // and skip the write when it is not there.
  OpenPtlcStatusInfo();
  CheckRadioButton(IDC_PTLC_PRESET1, IDC_PTLC_PRESET2, IDC_PTLC_PRESET1);
  m_nPreset = 0;
  // Has to follow the filling of the light number list, since it ends by reading that list to show
  // the light-on time.
  ShowPresetValues();
  // Drawn once at once, as the first timer tick comes only after kIconPeriodMs, three seconds
  // later.
  UpdateIcons();
  SetTimer(kIconTimer, kIconPeriodMs);
  return TRUE;
}

BOOL CPTLCCtrlDlg::PreTranslateMessage(MSG* msg) {
  // Returning TRUE ends the message here, before the base class can act on the key, so Escape does
  // not even hide the window.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

// The base class is deliberately not called: a cancel must leave the window alive for its later
// showing.
void CPTLCCtrlDlg::OnCancel() { ShowWindow(SW_HIDE); }

void CPTLCCtrlDlg::OnTimer(uintptr_t id) {
  if (id == kIconTimer) UpdateIcons();
}

void CPTLCCtrlDlg::UpdateIcons() {
  field::ShowLinkIcon(this, IDC_PTLC_ICON1, m_pPtlcControl->PortOpen(0));
  field::ShowLinkIcon(this, IDC_PTLC_ICON2, m_pPtlcControl->PortOpen(1));
  // The second pair of icons is refreshed together once there are more than two cameras, so three
  // cameras already update both. With two or fewer they are left as they are.
  if (m_pEnforceSet->ENF_CAMERA_CNT > 2) {
    field::ShowLinkIcon(this, IDC_PTLC_ICON3, m_pPtlcControl->PortOpen(2));
    field::ShowLinkIcon(this, IDC_PTLC_ICON4, m_pPtlcControl->PortOpen(3));
  }
}

BOOL CPTLCCtrlDlg::OnCopyData(COPYDATASTRUCT* data) {
  // Returning FALSE tells the sender that the data was not taken; only text carrying
  // kPtlcTextCopyId is accepted.
  if (data == nullptr || data->dwData != kPtlcTextCopyId || data->lpData == nullptr) return FALSE;
  const char* bytes = static_cast<const char*>(data->lpData);
  // The text may come without a closing zero, so strnlen stops at cbData. The copy adds the
  // terminator that c_str() needs below.
  const std::string text(bytes, strnlen(bytes, data->cbData));
  auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_PTLC_LOG));
  // Both helpers work on the same m_nLogCount, so the count must be changed only together with the
  // list.
  field::InsertTimedLine(list, text.c_str(), &m_nLogCount);
  field::TrimKeepNewest(list, &m_nLogCount);
  return TRUE;
}

// Only the value 1 counts as night. A unit outside the table reads as day instead of indexing past
// it.
bool CPTLCCtrlDlg::NightMode() const {
  return m_nUnit >= 0 && m_nUnit < 4 && field::LoadShared(m_pEnforceSet->nNightMode[m_nUnit]) == 1;
}

// Loads the edits from the configuration in memory for the current unit and preset. Without a
// configuration it returns early and leaves every edit, the light-on time included, as it was.
void CPTLCCtrlDlg::ShowPresetValues() {
  const CCcuConfigSet* c = m_pEnforceSet->m_pCcuConfigSet;
  if (c == nullptr || m_nUnit < 0 || m_nUnit > 3) return;
  const int p = m_nPreset;
  SetDlgItemInt(IDC_PTLC_PAN_EDIT, static_cast<UINT>(c->PAN_PRESET[m_nUnit][p]));
  SetDlgItemInt(IDC_PTLC_TILT_EDIT, static_cast<UINT>(c->TILT_PRESET[m_nUnit][p]));
  // Zoom and iris are not kept with the presets, so their edits return to 0 at each change of unit
  // or preset. Preset Control then sends 0 for them unless the operator types something else.
  SetDlgItemInt(IDC_PTLC_ZOOM_EDIT, 0);
  SetDlgItemInt(IDC_PTLC_FOCUS_EDIT, static_cast<UINT>(NightMode() ? c->FOCUS_NIGHT_PRESET[m_nUnit][p]
                                                                     : c->FOCUS_DAY_PRESET[m_nUnit][p]));
  SetDlgItemInt(IDC_PTLC_IRIS_EDIT, 0);
  // The light-on time depends on the unit as well as on the light, so it is refreshed here too.
  OnLightNumberChange();
}

// The unit comes from the caller, not from m_nUnit, so a refresh message shows the unit that it
// names. If no record can be had, the panel keeps its former texts.
void CPTLCCtrlDlg::ShowStatus(int unit) {
  PtlcStatusInfo r{};
  if (!m_pPtlcControl->StatusRecord(unit, &r)) return;
  for (const auto& [id, text] : field::PtlcStatusTexts(r)) SetDlgItemText(id, text.c_str());
}

// ControlPtlcSettingData takes only the unit and the flash value. The five types are not among its
// arguments, so they are put in the shared block and the settings before the call.
void CPTLCCtrlDlg::OnSettingSend() {
  const int u = m_nUnit;
  int types[5];
  // This order fixes the meaning of types[0] to types[4] and of the byDeviceType index: pan, tilt,
  // focus, iris, CDS.
  const int ids[5] = {IDC_PTLC_PAN_TYPE, IDC_PTLC_TILT_TYPE, IDC_PTLC_FOCUS_TYPE, IDC_PTLC_IRIS_TYPE, IDC_PTLC_CDS_TYPE};
  for (int i = 0; i < 5; ++i) {
    const int sel = field::GetSel(this, ids[i]);
    types[i] = sel < 0 ? 0 : sel;
  }
  // The mapped size divided by the record size gives the number of records that fit. A block with
  // room for two accepts units 0 and 1, and for a higher unit the write is skipped.
  if (e_PtlcStatusMMF != nullptr && m_hPtlcStatusInfo != nullptr &&
      static_cast<size_t>(u) < GetShareMemSize(m_hPtlcStatusInfo) / sizeof(PtlcStatusInfo)) {
    for (int i = 0; i < 5; ++i) e_PtlcStatusMMF[u].byDeviceType[i] = static_cast<BYTE>(types[i]);
  }
  CLocalInfoSet& s = *m_pEnforceSet;
  s.PAN_TYPE[u] = types[0];
  s.TILT_TYPE[u] = types[1];
  s.FOCUS_TYPE[u] = types[2];
  s.IRIS_TYPE[u] = types[3];
  s.CDS_TYPE[u] = types[4];
  // Only the first two units are saved; for the others the types stay in memory.
  if (u <= 1) s.SavePtlcType(u);
  const int flash = field::GetSel(this, IDC_PTLC_FLASH);
  m_pPtlcControl->ControlPtlcSettingData(u, static_cast<BYTE>(flash < 0 ? 0 : flash));
}

void CPTLCCtrlDlg::OnPresetControl() {
  static const char* const kNames[5] = {"Pan Preset", "Tilt Preset", "Zoom Preset", "Focus Preset", "Iris Preset"};
  const int ids[5] = {IDC_PTLC_PAN_EDIT, IDC_PTLC_TILT_EDIT, IDC_PTLC_ZOOM_EDIT, IDC_PTLC_FOCUS_EDIT, IDC_PTLC_IRIS_EDIT};
  int v[5] = {};
  for (int i = 0; i < 5; ++i) {
    // All five edits are read before anything is written or sent, so one refused value leaves the
    // record, the controller and the configuration unchanged. The upper limit 65535 is also what
    // makes the cast to WORD below lossless.
    if (!field::ReadNumberInRange(this, ids[i], 0, 65535, kNames[i], &v[i])) return;
  }
  const int u = m_nUnit;
  if (e_PtlcStatusMMF != nullptr && m_hPtlcStatusInfo != nullptr &&
      static_cast<size_t>(u) < GetShareMemSize(m_hPtlcStatusInfo) / sizeof(PtlcStatusInfo)) {
    // pan, tilt, zoom, focus, iris: words 0 to 4 of the record
    for (int i = 0; i < 5; ++i) e_PtlcStatusMMF[u].wValue[i] = static_cast<WORD>(v[i]);
  }
  m_pPtlcControl->ControlPtlcPresetData(u, v[0], v[1], v[2], v[3], v[4]);
  // Changes the configuration in memory only; OnPresetSave does the saving. Zoom and iris are sent
  // but not kept.
  if (CCcuConfigSet* c = m_pEnforceSet->m_pCcuConfigSet) {
    c->PAN_PRESET[u][m_nPreset] = v[0];
    c->TILT_PRESET[u][m_nPreset] = v[1];
    // The mode is read again at this point and decides which focus table takes the value.
    if (NightMode()) {
      c->FOCUS_NIGHT_PRESET[u][m_nPreset] = v[3];
    } else {
      c->FOCUS_DAY_PRESET[u][m_nPreset] = v[3];
    }
  }
}

// Saves what the configuration holds, not what stands in the edits. Newly typed values must first
// go through Preset Control.
void CPTLCCtrlDlg::OnPresetSave() {
  if (CCcuConfigSet* c = m_pEnforceSet->m_pCcuConfigSet) c->SavePanTiltPreset(m_nUnit, m_nPreset);
}

void CPTLCCtrlDlg::OnLightNumberChange() {
  const int light = field::GetSel(this, IDC_PTLC_LIGHT_NUMBER);
  const CLocalInfoSet& s = *m_pEnforceSet;
  const bool first_unit = m_nUnit == 0;
  // Position 1 is the right light; any other result, no selection included, is taken as the left.
  // For the first unit with position 1 this shows LIGHT_ON_TIME_RIGHT1.
  const int value = light == 1 ? (first_unit ? s.LIGHT_ON_TIME_RIGHT1 : s.LIGHT_ON_TIME_RIGHT2)
                               : (first_unit ? s.LIGHT_ON_TIME_LEFT1 : s.LIGHT_ON_TIME_LEFT2);
  SetDlgItemInt(IDC_PTLC_LIGHT_TIME, static_cast<UINT>(value));
}

void CPTLCCtrlDlg::OnLightTimeSend() {
  const int sel = field::GetSel(this, IDC_PTLC_LIGHT_NUMBER);
  // No selection counts as the first light, so light is 1 or 2: position 1 gives light 2.
  const int light = (sel < 0 ? 0 : sel) + 1;
  int time = 0;
  if (!field::ReadNumberInRange(this, IDC_PTLC_LIGHT_TIME, 50, 1500, "Light On Time", &time)) return;
  m_pPtlcControl->ControlPtlcLightOnTime(m_nUnit, light, time);
  CLocalInfoSet& s = *m_pEnforceSet;
  // The command has gone out for any unit, but only units 0 and 1 have fields to keep the time in.
  if (m_nUnit > 1) return;
  if (m_nUnit == 0) {
    (light == 1 ? s.LIGHT_ON_TIME_LEFT1 : s.LIGHT_ON_TIME_RIGHT1) = time;
  } else {
    (light == 1 ? s.LIGHT_ON_TIME_LEFT2 : s.LIGHT_ON_TIME_RIGHT2) = time;
  }
  // The field has to be set before this call, which is given only the unit.
  s.SaveLightControl(m_nUnit);
}

void CPTLCCtrlDlg::OnLightControlSend() {
  const int sel = field::GetSel(this, IDC_PTLC_LIGHT_CONTROL);
  // The value is stored counting from 1, which is why OnInitDialog takes one off when it selects
  // the entry.
  const int value = (sel < 0 ? 0 : sel) + 1;
  m_pPtlcControl->ControlPtlcCtrlData(m_nUnit, value);
  CLocalInfoSet& s = *m_pEnforceSet;
  if (m_nUnit > 1) return;
  (m_nUnit == 0 ? s.LIGHT_CTRL1 : s.LIGHT_CTRL2) = value;
  s.SaveLightControl(m_nUnit);
}

// Sends a single step per push. The two sleeps run in the button handler on the window's own
// thread, so the window stands still for at least 60 ms each time.
void CPTLCCtrlDlg::OnJog(const PtlcJogButton& button) {
  int number = 0;
  BYTE time = 0;
  if (!field::ReadNumberInRange(this, IDC_PTLC_JOG_TIME, 1, 255, "이동속도", &number)) return;
  // The result can be ignored because the range check above already holds the number to 1 to 255.
  PtlcJogTime(button.lens, number, &time);
  m_nHeldButton = button.id;
  Sleep(10);
  m_pPtlcControl->ControlPtlcTimeData(m_nUnit, button.item, button.direction, time);
  OutputDebugString(button.lens ? "Lens STEP step....." : "PanTilt STEP step.....");
  Sleep(50);
}
