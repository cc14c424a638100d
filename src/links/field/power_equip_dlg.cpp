/*
 * Runs the operator window onto the environment monitoring unit (EMU): a static item table
 * describes the layout, the constructor ties buttons and window messages to handlers, and
 * OnInitDialog fills the lists and selects the present values. Commands go down from the list
 * selections, through byte values, to the CEmuControl link; sending and saving are separate, so a
 * sent value is not stored and a saved one is not sent. Status comes up through shared memory
 * blocks, which are read when a message asks for it. The nine outputs travel as one array whose
 * index order is common to the lists, the settings fields and the link. The link pointer may be
 * null, in which case commands are dropped and the window still opens.
 */
#include "links/field/power_equip_dlg.h"

#include <cstring>

#include "links/field/emu_control.h"
#include "links/field/field_notices.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "settings/local_info_set.h"
#include "ui/message_box.h"

namespace {

using ui::Ctl;

// The position of a text in its table is the value that gets sent or stored, and the digit in the
// text only repeats it. Reordering entries would therefore change commands, not just the display.
// The port table is the exception: its position is one less than the port shown.
const char* const kResetTable[] = {"0:리셋안함", "1:리셋"};
const char* const kOnOffTable[] = {"0:OFF", "1:ON"};
const char* const kActionTable[] = {"0:OFF", "1:ON", "2:NOT"};
const char* const kUseTable[] = {"중지", "사용"};
const char* const kPortTable[] = {"1", "2", "3", "4"};

// Position in this array is the output number: 0 CCU reset, 1 DTU reset, 2 main power, 3
// communication power, 4 auxiliary camera, 5 to 8 cameras 1 to 4. The field list in OnOutputsSave,
// the fixed index in ControlEmuCommPower and kRemoteRtuPowerReset all rely on this order, so a
// change here has to be made there too.
constexpr int kOutputCombos[9] = {IDC_PE_OUT_CCU,  IDC_PE_OUT_DTU,  IDC_PE_OUT_MAIN, IDC_PE_OUT_COMM, IDC_PE_OUT_ACAM,
                                  IDC_PE_OUT_CAM1, IDC_PE_OUT_CAM2, IDC_PE_OUT_CAM3, IDC_PE_OUT_CAM4};

// Expands to two items, a label and a bordered value field 64 units to its right, so a row at x
// 140 has its value at 204. The field starts empty and gets text in EMUInfoDisp only when
// field::EmuStatusTexts returns a pair with the same id.
#define STATUS_ROW(label, id, x, y) {-1, Ctl::Static, label, x, y, 62, 8}, {id, Ctl::Static, "", x + 64, y, 62, 8, ui::kBorder}

// Labels and frames have id -1 because no code looks them up; a control that is read or written
// needs an id of its own. The watchdog use list is hidden but must stay in the table, since
// OnSettingSend still takes its value from it.
const ui::DlgItem kItems[] = {
    {-1, Ctl::Group, "EMU Information", 5, 3, 270, 135},
    STATUS_ROW("릴레이 구동조건", 1301, 10, 15),
    STATUS_ROW("워치독 설정1", 1198, 10, 27),
    STATUS_ROW("워치독 설정2", 1199, 10, 39),
    STATUS_ROW("에러처리방법", 1200, 10, 51),
    STATUS_ROW("EMU 온도", 1201, 10, 63),
    STATUS_ROW("CCU 리셋여부", 1212, 10, 75),
    STATUS_ROW("검지장치 리셋여부", 1213, 10, 87),
    STATUS_ROW("EMU 리셋 여부", 1202, 10, 99),
    STATUS_ROW("허브리셋여부", 1203, 10, 111),
    STATUS_ROW("PCU 상태", 1204, 10, 123),
    STATUS_ROW("Door Open", 1205, 140, 15),
    STATUS_ROW("주제어부 전원", 1210, 140, 27),
    STATUS_ROW("부제어부 전원", 1208, 140, 39),
    STATUS_ROW("통신장치 전원", 1211, 140, 51),
    STATUS_ROW("히터 동작", 1206, 140, 63),
    STATUS_ROW("Fan 동작", 1207, 140, 75),
    STATUS_ROW("보조카메라 전원", 1214, 140, 87),
    STATUS_ROW("CAM1 전원", 1215, 140, 99),
    STATUS_ROW("CAM2 전원", 1223, 140, 111),
    STATUS_ROW("CAM3 전원", 1224, 140, 123),
    STATUS_ROW("CAM4 전원", 1229, 280, 15),
    STATUS_ROW("WDT 시간", 1230, 280, 27),
    {IDC_PE_ICON, Ctl::Icon, "", 450, 15, 14, 14},
    {IDC_PE_STATUS_REQUEST, Ctl::Button, "상태정보 요청", 280, 45, 70, 13},
    // Outputs.
    {-1, Ctl::Group, "EMU Set", 5, 141, 270, 80},
    {-1, Ctl::Static, "CCU 리셋여부", 10, 153, 62, 8},
    {IDC_PE_OUT_CCU, Ctl::DropList, "", 74, 151, 60, 60},
    {-1, Ctl::Static, "검지장치 리셋여부", 10, 166, 62, 8},
    {IDC_PE_OUT_DTU, Ctl::DropList, "", 74, 164, 60, 60},
    {-1, Ctl::Static, "주제어부 전원", 10, 179, 62, 8},
    {IDC_PE_OUT_MAIN, Ctl::DropList, "", 74, 177, 60, 60},
    {-1, Ctl::Static, "통신장치 전원", 10, 192, 62, 8},
    {IDC_PE_OUT_COMM, Ctl::DropList, "", 74, 190, 60, 60},
    {-1, Ctl::Static, "보조카메라 전원", 10, 205, 62, 8},
    {IDC_PE_OUT_ACAM, Ctl::DropList, "", 74, 203, 60, 60},
    {-1, Ctl::Static, "CAM1 전원", 140, 153, 62, 8},
    {IDC_PE_OUT_CAM1, Ctl::DropList, "", 204, 151, 60, 60},
    {-1, Ctl::Static, "CAM2 전원", 140, 166, 62, 8},
    {IDC_PE_OUT_CAM2, Ctl::DropList, "", 204, 164, 60, 60},
    {-1, Ctl::Static, "CAM3 전원", 140, 179, 62, 8},
    {IDC_PE_OUT_CAM3, Ctl::DropList, "", 204, 177, 60, 60},
    {-1, Ctl::Static, "CAM4 전원", 140, 192, 62, 8},
    {IDC_PE_OUT_CAM4, Ctl::DropList, "", 204, 190, 60, 60},
    {IDC_PE_OUT_SAVE, Ctl::Button, "Save", 140, 204, 40, 13},
    {IDC_PE_OUT_SEND, Ctl::Button, "EMU 제어", 204, 204, 60, 13},
    // Watchdog and error method.
    {-1, Ctl::Static, "CCU WDT Set", 280, 153, 62, 8, ui::kHidden},
    {IDC_PE_WDT_USE, Ctl::DropList, "", 344, 151, 60, 60, ui::kHidden},
    {-1, Ctl::Static, "에러처리방법", 280, 166, 62, 8},
    {IDC_PE_ACTION, Ctl::DropList, "", 344, 164, 60, 60},
    {-1, Ctl::Static, "WDT 시간", 280, 179, 40, 8},
    {IDC_PE_WDT_TIME, Ctl::Edit, "", 344, 177, 30, 11, ui::kNumber},
    {-1, Ctl::Static, "(2~60분)", 378, 179, 40, 8},
    {IDC_PE_SET_SAVE, Ctl::Button, "Save", 280, 192, 40, 13},
    {IDC_PE_SET_SEND, Ctl::Button, "EMU 설정", 344, 192, 60, 13},
    // Software reset.
    {-1, Ctl::Group, "S/W Reset", 280, 60, 195, 60},
    {-1, Ctl::Static, "EMU Reset", 285, 73, 50, 8},
    {IDC_PE_EMU_RESET, Ctl::DropList, "", 340, 71, 60, 60},
    {-1, Ctl::Static, "Hub Reset", 285, 87, 50, 8},
    {IDC_PE_HUB_RESET, Ctl::DropList, "", 340, 85, 60, 60},
    {IDC_PE_RESET_SEND, Ctl::Button, "S/W Reset", 405, 85, 60, 13},
    // Auto power.
    {-1, Ctl::Static, "Auto-Power", 280, 125, 45, 8},
    {IDC_PE_AUTO_USE, Ctl::DropList, "", 328, 123, 45, 60},
    {IDC_PE_AUTO_PORT, Ctl::DropList, "", 376, 123, 30, 60},
    {IDC_PE_AUTO_SAVE, Ctl::Button, "S", 410, 123, 20, 13},
    // Power device.
    {-1, Ctl::Group, "전원장치 상태", 5, 224, 470, 70},
    {-1, Ctl::Static, "Door", 10, 236, 40, 8},
    {IDC_PE_DOOR, Ctl::Static, "", 52, 236, 60, 8, ui::kBorder},
    {-1, Ctl::Static, "Power", 120, 236, 40, 8},
    {IDC_PE_POWER, Ctl::Static, "", 162, 236, 60, 8, ui::kBorder},
    {-1, Ctl::Static, "Temp", 230, 236, 40, 8},
    {IDC_PE_TEMP, Ctl::Static, "", 272, 236, 60, 8, ui::kBorder},
    {-1, Ctl::Static, "Input (V)", 10, 250, 40, 8},
    {IDC_PE_INPUT, Ctl::Static, "", 52, 250, 60, 8, ui::kBorder},
    {-1, Ctl::Static, "Output (V)", 120, 250, 40, 8},
    {IDC_PE_OUTPUT, Ctl::Static, "", 162, 250, 60, 8, ui::kBorder},
    {-1, Ctl::Static, "Load (A)", 230, 250, 40, 8},
    {IDC_PE_LOAD, Ctl::Static, "", 272, 250, 60, 8, ui::kBorder},
    {-1, Ctl::Static, "Fan", 10, 264, 40, 8},
    {IDC_PE_FAN, Ctl::Static, "STOP", 52, 264, 60, 8, ui::kBorder},
    {-1, Ctl::Static, "Heater", 120, 264, 40, 8},
    {IDC_PE_HEATER, Ctl::Static, "STOP", 162, 264, 60, 8, ui::kBorder},
    {-1, Ctl::Group, "Watchdog", 340, 232, 80, 30},
    {IDC_PE_WDT_ON, Ctl::Radio, "ON", 345, 244, 30, 10, ui::kGroup},
    {IDC_PE_WDT_OFF, Ctl::Radio, "OFF", 380, 244, 30, 10},
    {IDC_PE_DEVICE_INIT, Ctl::Check, "전원장치 초기화", 340, 266, 80, 10},
    {IDC_PE_POWER_INFO, Ctl::Button, "Power Info", 425, 266, 45, 13},
    {IDC_PE_CLOSE, Ctl::Button, "Close", 420, 298, 55, 13},
};

#undef STATUS_ROW

// Items have to fit inside 482 by 313. The present ones reach 475 across (the Close button, 420 +
// 55) and 311 down (298 + 13), so anything placed further out needs a larger template.
const ui::DlgTemplate kTemplate{135, kPowerEquipTitle, 482, 313, "굴림", 9, 0, kItems};

}  // namespace

// The settings pointer must not be null: it is dereferenced right here. The simulation mode is
// copied once, so a later change of the setting does not reach this window.
CPowerEquip::CPowerEquip(CEmuControl* emu, CLocalInfoSet* settings, CWnd* parent)
    : CDialog(kTemplate, parent), m_pEmuControl(emu), m_pEnforceSet(settings), m_nSimulation(settings->SINULATION_MODE) {
  MapClicked(IDC_PE_STATUS_REQUEST, [this] {
    if (m_pEmuControl) m_pEmuControl->RequestEmuStatusData();
  });
  MapClicked(IDC_PE_OUT_SEND, [this] { OnOutputsSend(); });
  MapClicked(IDC_PE_OUT_SAVE, [this] { OnOutputsSave(); });
  MapClicked(IDC_PE_SET_SEND, [this] { OnSettingSend(); });
  MapClicked(IDC_PE_SET_SAVE, [this] { OnSettingSave(); });
  MapClicked(IDC_PE_RESET_SEND, [this] { OnResetSend(); });
  MapClicked(IDC_PE_AUTO_SAVE, [this] { OnAutoPowerSave(); });
  MapClicked(IDC_PE_CLOSE, [this] {
    KillTimer(kIconTimer);
    ShowWindow(SW_HIDE);
  });
  MapClicked(IDC_PE_DEVICE_INIT, [this] { OnDeviceInit(); });
  MapClicked(IDC_PE_WDT_ON, [] {});
  MapClicked(IDC_PE_WDT_OFF, [] {});
  MapClicked(IDC_PE_POWER_INFO, [] {});
  // Only wParam 'A' refreshes the status fields; other values are accepted and ignored.
  MapMessage(WM_EMU_423, [this](WPARAM w, LPARAM) -> LRESULT {
    if (w == 'A') EMUInfoDisp();
    return 0;
  });
  // The power device fields are not refreshed by the timer or by the status message, so they are
  // filled again at each show.
  MapMessage(WM_POWER_SHOW_41B, [this](WPARAM, LPARAM) -> LRESULT {
    ShowWindow(SW_SHOW);
    ShowPowerDeviceState();
    return 0;
  });
  MapMessage(WM_POWER_RESET_41E, [this](WPARAM, LPARAM) -> LRESULT {
    RemoteRtuPowerReset();
    return 0;
  });
}

CPowerEquip::~CPowerEquip() = default;

// The lists have to be filled before anything is selected in them, because a selection is an index
// into the items already added.
BOOL CPowerEquip::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(kPowerEquipTitle);
  SetWindowPos(&CWnd::wndTopMost, 0, 50, 415, 505, SWP_SHOWWINDOW);
  for (int id : {IDC_PE_OUT_CCU, IDC_PE_OUT_DTU, IDC_PE_OUT_MAIN, IDC_PE_EMU_RESET, IDC_PE_HUB_RESET}) {
    field::AddItems(this, id, kResetTable, 2);
  }
  for (int id : {IDC_PE_OUT_COMM, IDC_PE_OUT_ACAM, IDC_PE_OUT_CAM1, IDC_PE_OUT_CAM2, IDC_PE_OUT_CAM3, IDC_PE_OUT_CAM4,
                 IDC_PE_WDT_USE}) {
    field::AddItems(this, id, kOnOffTable, 2);
  }
  field::AddItems(this, IDC_PE_ACTION, kActionTable, 3);
  field::AddItems(this, IDC_PE_AUTO_USE, kUseTable, 2);
  field::AddItems(this, IDC_PE_AUTO_PORT, kPortTable, 4);
  const CLocalInfoSet& s = *m_pEnforceSet;
  field::SetSel(this, IDC_PE_EMU_RESET, 0);
  field::SetSel(this, IDC_PE_HUB_RESET, 0);
  // Zeroed first, so that without a link the nine lists show entry 0. With one, a standing value
  // of 1 at index 3 selects "1:ON" in the communication power list.
  BYTE out[9] = {};
  if (m_pEmuControl) m_pEmuControl->StandingOutputs(out);
  for (int i = 0; i < 9; ++i) field::SetSel(this, kOutputCombos[i], out[i]);
  field::SetSel(this, IDC_PE_AUTO_USE, s.AUTO_POWER_USE);
  // The setting counts ports from 1 and the list from 0: port 3 selects index 2, whose text is
  // "3". OnAutoPowerSave adds the 1 back.
  field::SetSel(this, IDC_PE_AUTO_PORT, s.AUTO_POWER_PORT - 1);
  field::SetSel(this, IDC_PE_WDT_USE, field::LoadShared(s.nPowerEquipMode));
  field::SetSel(this, IDC_PE_ACTION, s.EMU_ACTION_ONOFF);
  SetDlgItemInt(IDC_PE_WDT_TIME, static_cast<UINT>(s.CCU_WATCHDOG_TIME));
  // EMUInfoDisp and ShowPowerDeviceState read the two blocks opened here, and both allow for a
  // null block pointer.
  OpenEmuStatusInfo();
  OpenLocalStatusInfo();
  // Drawn once at once, as the timer first fires only after a full period of 3 seconds.
  field::ShowLinkIcon(this, IDC_PE_ICON, m_pEmuControl && m_pEmuControl->PortOpen());
  SetTimer(kIconTimer, kIconPeriodMs);
  return TRUE;
}

// Hiding instead of destroying keeps the window and its selections, so the messages that show it
// or reset the power still find it.
void CPowerEquip::OnCancel() { ShowWindow(SW_HIDE); }

void CPowerEquip::OnDestroy() { KillTimer(kIconTimer); }

void CPowerEquip::OnTimer(uintptr_t id) {
  if (id == kIconTimer) field::ShowLinkIcon(this, IDC_PE_ICON, m_pEmuControl && m_pEmuControl->PortOpen());
}

// A list without a selection reads as a negative index. It becomes 0 here, because casting -1 to
// BYTE would put 255 into the output array.
void CPowerEquip::ReadOutputs(BYTE out[9]) const {
  for (int i = 0; i < 9; ++i) {
    const int sel = field::GetSel(this, kOutputCombos[i]);
    out[i] = static_cast<BYTE>(sel < 0 ? 0 : sel);
  }
}

void CPowerEquip::OnOutputsSend() {
  BYTE out[9];
  ReadOutputs(out);
  platform::DebugTraceF("Emu Control %d %d %d %d %d %d %d %d %d", out[0], out[1], out[2], out[3], out[4], out[5], out[6],
                        out[7], out[8]);
  if (m_pEmuControl) m_pEmuControl->ControlEmuEquipDataSend(out);
}

void CPowerEquip::OnOutputsSave() {
  BYTE out[9];
  ReadOutputs(out);
  CLocalInfoSet& s = *m_pEnforceSet;
  // Must follow the order of kOutputCombos, since entry i receives the value of list i.
  int* fields[9] = {&s.CCU_RESET,        &s.DTU_RESET,        &s.MAIN_POWER_RESET,
                    &s.COMM_POWER_RESET, &s.ACAM_POWER_RESET, &s.CAM1_POWER_RESET,
                    &s.CAM2_POWER_RESET, &s.CAM3_POWER_RESET, &s.CAM4_POWER_RESET};
  for (int i = 0; i < 9; ++i) *fields[i] = out[i];
  s.SaveEmuResetInfo();
}

// A time outside the limits ends the handler before anything is sent. The upper limit of 60
// minutes also means the cast to BYTE loses nothing.
void CPowerEquip::OnSettingSend() {
  int minutes = 0;
  if (!field::ReadNumberInRange(this, IDC_PE_WDT_TIME, CEmuControl::kWatchdogMinMinutes,
                                CEmuControl::kWatchdogMaxMinutes, "WDT 시간", &minutes)) {
    return;
  }
  // The operator cannot see this list, so the value sent is the one last loaded from
  // nPowerEquipMode by OnInitDialog or EMUInfoDisp.
  const int use = field::GetSel(this, IDC_PE_WDT_USE);
  const int action = field::GetSel(this, IDC_PE_ACTION);
  if (m_pEmuControl) {
    m_pEmuControl->ControlEmuSettingData(static_cast<BYTE>(use < 0 ? 0 : use), static_cast<BYTE>(action < 0 ? 0 : action),
                                         static_cast<BYTE>(minutes));
  }
}

// Stores the error action and the watchdog time only; the watchdog use is left out, as it comes
// from nPowerEquipMode.
void CPowerEquip::OnSettingSave() {
  int minutes = 0;
  if (!field::ReadNumberInRange(this, IDC_PE_WDT_TIME, CEmuControl::kWatchdogMinMinutes,
                                CEmuControl::kWatchdogMaxMinutes, "WDT 시간", &minutes)) {
    return;
  }
  CLocalInfoSet& s = *m_pEnforceSet;
  const int action = field::GetSel(this, IDC_PE_ACTION);
  s.EMU_ACTION_ONOFF = action < 0 ? 0 : action;
  s.CCU_WATCHDOG_TIME = minutes;
  s.SaveEmuAction();
}

void CPowerEquip::OnResetSend() {
  const int emu = field::GetSel(this, IDC_PE_EMU_RESET);
  const int hub = field::GetSel(this, IDC_PE_HUB_RESET);
  platform::DebugTraceF("Emu Reset %d %d \n", emu, hub);
  if (m_pEmuControl) m_pEmuControl->ControlEmuSoftwareReset(static_cast<BYTE>(emu < 0 ? 0 : emu), static_cast<BYTE>(hub < 0 ? 0 : hub));
}

void CPowerEquip::OnAutoPowerSave() {
  CLocalInfoSet& s = *m_pEnforceSet;
  const int use = field::GetSel(this, IDC_PE_AUTO_USE);
  const int port = field::GetSel(this, IDC_PE_AUTO_PORT);
  s.AUTO_POWER_USE = use < 0 ? 0 : use;
  // With no selection the index counts as 0, so port 1 is stored; index 2 is stored as port 3.
  s.AUTO_POWER_PORT = (port < 0 ? 0 : port) + 1;
  s.SaveAutoPower();
}

void CPowerEquip::OnDeviceInit() {
  // Clicking the box toggles it, so the question appears only when it has just been ticked, not
  // when it is cleared. ShowPowerDeviceState clears the tick at the next show.
  if (m_nSimulation == 1 || IsDlgButtonChecked(IDC_PE_DEVICE_INIT) != BST_CHECKED) return;
  Sleep(50);
  // The answer changes nothing: the power device has no link of its own.
  ui::ShowMessageBox(GetSafeHwnd(), "전원장치 초기화[AVR] ???    ", "", MB_YESNO | MB_ICONQUESTION);
}

// The link takes all nine outputs together, so the standing ones are fetched first and just index
// 3 is replaced. Standing values 0 0 0 1 1 1 1 1 1 with state 0 go out as 0 0 0 0 1 1 1 1 1. No
// control of the window is read, so unsent selections have no effect.
void CPowerEquip::ControlEmuCommPower(int state) {
  if (m_pEmuControl == nullptr) return;
  BYTE out[9];
  m_pEmuControl->StandingOutputs(out);
  out[3] = static_cast<BYTE>(state);
  m_pEmuControl->ControlEmuEquipDataSend(out);
}

// Sends the fixed pattern whatever the lists or the standing outputs hold, and leaves the lists
// and the saved settings as they are.
void CPowerEquip::RemoteRtuPowerReset() {
  const BYTE* o = kRemoteRtuPowerReset;
  platform::DebugTraceF("RemoteRtuPowerReset Emu Control %d %d %d %d %d %d %d %d %d", o[0], o[1], o[2], o[3], o[4], o[5],
                        o[6], o[7], o[8]);
  if (m_pEmuControl) m_pEmuControl->ControlEmuEquipDataSend(o);
}

void CPowerEquip::EMUInfoDisp() {
  try {
    if (e_EmuStatusMMF == nullptr) return;
    BYTE data[kEmuStatusSize];
    // The texts are made from a local copy, so a record written while the fields are being filled
    // does not mix into them.
    std::memcpy(data, e_EmuStatusMMF->byData, sizeof(data));
    for (const auto& [id, text] : field::EmuStatusTexts(data)) SetDlgItemText(id, text.c_str());
    // Each refresh puts both lists back to the stored values, so an action picked but not saved
    // does not outlast the next status message.
    field::SetSel(this, IDC_PE_WDT_USE, field::LoadShared(m_pEnforceSet->nPowerEquipMode));
    field::SetSel(this, IDC_PE_ACTION, m_pEnforceSet->EMU_ACTION_ONOFF);
  } catch (...) {
    OutputDebugString("Try catch EMUInfoDisp()");
  }
}

// Without the block the door reads OPEN and the fan and heater read STOP, the same as for any
// state byte other than 1.
void CPowerEquip::ShowPowerDeviceState() {
  const LocalStatusInfo* ls = e_LocalStatusMMF;
  SetDlgItemText(IDC_PE_DOOR, ls && ls->byEmuState[0] == 1 ? " CLOSE" : " OPEN");
  // No link reports the power device's own values: its fields show the device's kind.
  for (int id : {IDC_PE_POWER, IDC_PE_TEMP, IDC_PE_INPUT, IDC_PE_OUTPUT, IDC_PE_LOAD}) SetDlgItemText(id, " AVR");
  CheckRadioButton(IDC_PE_WDT_ON, IDC_PE_WDT_OFF, IDC_PE_WDT_ON);
  SetDlgItemText(IDC_PE_FAN, ls && ls->byEmuState[4] == 1 ? "RUNNING..." : "STOP");
  SetDlgItemText(IDC_PE_HEATER, ls && ls->byEmuState[3] == 1 ? "HEATING..." : "STOP");
  CheckDlgButton(IDC_PE_DEVICE_INIT, BST_UNCHECKED);
}
