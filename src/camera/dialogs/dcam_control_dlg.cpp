#include "camera/dialogs/dcam_control_dlg.h"

#include <cstdio>
#include <cstring>

#include "links/dtu/dtu_control.h"
#include "links/field/preset_ctrl.h"
#include "links/field/ptlc_commands.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "services/file_manage.h"
#include "settings/local_info_set.h"
#include "settings/local_memory_set.h"
#include "settings/shared_word.h"
#include "ui/controls.h"
#include "ui/dialog_helpers.h"
#include "ui/message_box.h"

namespace {

using settings::LoadShared;
using settings::StoreShared;
using ui::Ctl;

const char* const kModeNames[6] = {"단속중지", "속도위반", "버스전용차로", "신호+속도 동시", "갓길위반", "신호위반"};
constexpr int kSpeedModes[4] = {0, 1, 2, 4};
constexpr int kRedLightModes[4] = {0, 1, 3, 5};

const ui::DlgItem kItems[] = {
    {-1, Ctl::Group, "차선", 4, 2, 120, 30},
    {IDC_DCAM_SLOT1, Ctl::Radio, "0", 10, 14, 30, 12, ui::kGroup},
    {IDC_DCAM_SLOT2, Ctl::Radio, "0", 46, 14, 30, 12},
    {IDC_DCAM_SLOT3, Ctl::Radio, "0", 82, 14, 30, 12},
    {IDC_DCAM_OPERATION, Ctl::Static, "", 130, 6, 80, 8},
    {IDC_DCAM_MODEL, Ctl::Static, "", 130, 18, 90, 8},
    {-1, Ctl::Group, "속도", 4, 36, 216, 48},
    {-1, Ctl::Static, "단속속도 승용/화물", 10, 50, 70, 8},
    {IDC_DCAM_CAR_LIMIT, Ctl::Edit, "", 84, 48, 30, 12, ui::kCenter},
    {IDC_DCAM_TRUCK_LIMIT, Ctl::Edit, "", 118, 48, 30, 12, ui::kCenter},
    {IDC_DCAM_SPEED_SET, Ctl::Button, "속도 설정", 156, 47, 56, 14},
    {-1, Ctl::Static, "도로속도 승용/화물", 10, 66, 70, 8},
    {IDC_DCAM_CAR_LOAD, Ctl::Edit, "", 84, 64, 30, 12, ui::kCenter},
    {IDC_DCAM_TRUCK_LOAD, Ctl::Edit, "", 118, 64, 30, 12, ui::kCenter},
    {IDC_DCAM_ROAD_SET, Ctl::Button, "도로 설정", 156, 63, 56, 14},
    {-1, Ctl::Group, "단속모드", 4, 88, 216, 30},
    {IDC_DCAM_MODE, Ctl::DropList, "", 10, 100, 110, 80},
    {IDC_DCAM_MODE_SET, Ctl::Button, "단속모드", 156, 99, 56, 14},
    {-1, Ctl::Group, "조명", 4, 122, 100, 28},
    {IDC_DCAM_LAMP_ON, Ctl::Radio, "ON", 10, 134, 36, 10, ui::kGroup},
    {IDC_DCAM_LAMP_OFF, Ctl::Radio, "OFF", 50, 134, 36, 10},
    {-1, Ctl::Group, "검지", 110, 122, 110, 28},
    {IDC_DCAM_LOOP_ON, Ctl::Button, "Loop ON", 116, 133, 46, 13},
    {IDC_DCAM_LOOP_OFF, Ctl::Button, "OFF", 166, 133, 46, 13},
    {-1, Ctl::Group, "Camera", 4, 154, 216, 62},
    {-1, Ctl::Static, "Shutter", 10, 166, 30, 8},
    {IDC_DCAM_SHUTTER_TEXT, Ctl::Static, "", 44, 166, 30, 8, ui::kBorder},
    {-1, Ctl::Static, "Gain", 80, 166, 20, 8},
    {IDC_DCAM_GAIN_TEXT, Ctl::Static, "", 104, 166, 30, 8, ui::kBorder},
    {-1, Ctl::Static, "Strobe", 140, 166, 26, 8},
    {IDC_DCAM_STROBE, Ctl::Edit, "", 170, 164, 40, 12, ui::kCenter},
    {IDC_DCAM_GAIN, Ctl::Slider, "", 10, 180, 200, 14},
    {IDC_DCAM_CAMERA_SET, Ctl::Button, "Camera 설정", 10, 198, 60, 14},
    {IDC_DCAM_TEST_CAPTURE, Ctl::Button, "Test Capture", 76, 198, 60, 14},
    {IDC_DCAM_DTU_STATUS, Ctl::Button, "DTU Status", 142, 198, 60, 14},
    {-1, Ctl::Static, "검지거리", 10, 222, 40, 8},
    {IDC_DCAM_LOOP_DISTANCE, Ctl::Edit, "", 54, 220, 30, 12, ui::kReadOnly | ui::kCenter},
    {IDC_DCAM_INFO, Ctl::ListBox, "", 4, 238, 216, 50},
    {IDC_DCAM_CLOSE, Ctl::Button, "닫  기", 164, 292, 56, 14},
};

const ui::DlgTemplate kTemplate{138, kDcamControlTitle, 224, 310, "굴림", 9, 0, kItems};

int LaneBit(int lane) { return lane >= 1 && lane <= 4 ? (1 << (lane - 1)) : 0; }

}  // namespace

CDcamControlDlg::CDcamControlDlg(CLocalInfoSet* settings, CPointGreyClass* camera, IPtlcCommands* ptlc,
                                 CDtuControl* dtu, CLoginConfirm* login, CWnd* parent)
    : CDialog(kTemplate, parent),
      m_pEnforceSet(settings),
      m_pPointGrey(camera),
      m_pPtlcControl(ptlc),
      m_pDtuControl(dtu),
      m_pLogInDlg(login) {
  MapClicked(IDC_DCAM_SPEED_SET, [this] { OnSpeedChange(false); });
  MapClicked(IDC_DCAM_ROAD_SET, [this] { OnSpeedChange(true); });
  MapClicked(IDC_DCAM_SLOT1, [this] { OnSlotButton(1); });
  MapClicked(IDC_DCAM_SLOT2, [this] { OnSlotButton(2); });
  MapClicked(IDC_DCAM_SLOT3, [this] { OnSlotButton(3); });
  MapClicked(IDC_DCAM_MODE_SET, [this] { OnModeChange(); });
  MapSelChange(IDC_DCAM_MODE, [this] {
    m_nEnforceMode = ModeOfSelection(ui::GetSel(this, IDC_DCAM_MODE));
    if (m_pEnforceSet->THIS_PROGRAM_KIND == 2 && m_nEnforceMode == 2 && m_pEnforceSet->TARGET_LANE[m_byCamNo] != 1) {
      ui::ShowMessageBox(GetSafeHwnd(), "단속차로가 [1]차로 아니면 버스전용 선택할 수 없음", "", MB_OK);
    }
  });
  MapClicked(IDC_DCAM_LAMP_ON, [this] { OnLamp(1); });
  MapClicked(IDC_DCAM_LAMP_OFF, [this] { OnLamp(0); });
  MapClicked(IDC_DCAM_LOOP_ON, [this] {
    StoreShared(m_pEnforceSet->m_nDetectStart[0], 1);
    StoreShared(m_pEnforceSet->m_nDetectStart[1], 1);
    char t[96];
    std::snprintf(t, sizeof(t), "LOOP 검지 시작-Dcam[%d] : %d/%d", m_byCamNo, 1, 1);
    LogText(t);
  });
  MapClicked(IDC_DCAM_LOOP_OFF, [this] {
    StoreShared(m_pEnforceSet->m_nDetectStart[0], 0);
    StoreShared(m_pEnforceSet->m_nDetectStart[1], 0);
    char t[96];
    std::snprintf(t, sizeof(t), "LOOP 검지 종료-Dcam[%d] : %d/%d", m_byCamNo, 0, 0);
    LogText(t);
  });
  MapClicked(IDC_DCAM_TEST_CAPTURE, [this] {
    OutputDebugString("SOFT Trigger - Dcam");
    if (m_pDtuControl == nullptr) return;
    const BYTE v = static_cast<BYTE>(m_byCamNo + 1);
    m_byCamNo == 0 ? m_pDtuControl->ControlSoftwareTriggerData(0, v) : m_pDtuControl->ControlSoftwareTriggerData3(2, v);
  });
  MapClicked(IDC_DCAM_DTU_STATUS, [this] {
    if (m_pDtuControl) m_pDtuControl->RequestDtuCurrentStatusData(0);
  });
  MapClicked(IDC_DCAM_CLOSE, [this] { OnCancel(); });
  MapMessage(WM_DCAM_SHOW_40C, [this](WPARAM w, LPARAM) -> LRESULT {
    ShowCamera(static_cast<int>(w & 0xFF));
    return 0;
  });
  MapMessage(WM_DCAM_CENTER_40E, [this](WPARAM w, LPARAM l) -> LRESULT {
    OnCenterCommand(static_cast<int>(w), l);
    return 0;
  });
  MapMessage(0x41F, [](WPARAM, LPARAM) -> LRESULT { return 0; });
}

CDcamControlDlg::~CDcamControlDlg() = default;

BOOL CDcamControlDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_pFileManage = std::make_unique<CFileManage>(m_pEnforceSet, 0, 0);
  if (m_pPtlcControl) m_pPresetCtrl = std::make_unique<CPresetCtrl>(m_pEnforceSet, m_pPtlcControl, this);
  m_byCamNo = 0;
  auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(IDC_DCAM_MODE));
  const int* modes = m_pEnforceSet->THIS_PROGRAM_KIND == 2 ? kSpeedModes : kRedLightModes;
  for (int i = 0; combo && i < 4; ++i) combo->AddString(kModeNames[modes[i]]);
  if (auto* bar = dynamic_cast<CSliderCtrl*>(GetDlgItem(IDC_DCAM_GAIN))) bar->SetRange(0, 480);
  StoreShared(m_pEnforceSet->m_nTriggerType, LoadShared(m_pEnforceSet->nNightMode[0]) == 0 ? 1 : 0);
  return TRUE;
}

int CDcamControlDlg::ModeOfSelection(int sel) const {
  if (sel < 0 || sel > 3) return -1;
  return m_pEnforceSet->THIS_PROGRAM_KIND == 2 ? kSpeedModes[sel] : kRedLightModes[sel];
}

int CDcamControlDlg::LaneMode() const {
  const int lane = m_pEnforceSet->nCamLoopChasun[m_byCamNo];
  if (lane < 1 || lane > 4) return -1;
  return LoadShared(m_pEnforceSet->ENFORCE_MODE[lane - 1]);
}

int CDcamControlDlg::SlotOfTarget() const {
  const CLocalInfoSet& s = *m_pEnforceSet;
  int slot = 1;
  for (int k = 0; k < 3; ++k) {
    if (s.nChasunLane[m_byCamNo][k] == s.TARGET_LANE[m_byCamNo]) slot = k + 1;
  }
  return slot;
}

void CDcamControlDlg::ShowCamera(int camera) {
  m_byCamNo = static_cast<BYTE>(camera == 1 ? 1 : 0);
  ShowWindow(SW_SHOW);
  Refresh();
}

void CDcamControlDlg::Refresh() {
  const CLocalInfoSet& s = *m_pEnforceSet;
  const int c = m_byCamNo;
  const int slot_ids[3] = {IDC_DCAM_SLOT1, IDC_DCAM_SLOT2, IDC_DCAM_SLOT3};
  for (int k = 0; k < 3; ++k) {
    const bool used = s.nChasunLoop[c][k] >= 1;
    const int road = s.nChasunLane[c][k];
    SetDlgItemText(slot_ids[k], used ? std::to_string(road).c_str() : "0");
    if (auto* w = GetDlgItem(slot_ids[k])) w->EnableWindow(used && road != 0);
    CheckDlgButton(slot_ids[k], 0);
  }
  for (int k = 0; k < 3; ++k) {
    if (s.nChasunLane[c][k] == s.TARGET_LANE[c]) {
      CheckDlgButton(slot_ids[k], 1);
      break;
    }
  }
  CheckRadioButton(IDC_DCAM_LAMP_ON, IDC_DCAM_LAMP_OFF, LoadShared(s.nNightMode[c]) == 1 ? IDC_DCAM_LAMP_ON : IDC_DCAM_LAMP_OFF);
  SetDlgItemInt(IDC_DCAM_CAR_LOAD, s.CAR_LOAD_SPEED);
  SetDlgItemInt(IDC_DCAM_TRUCK_LOAD, s.TRUCK_LOAD_SPEED);
  SetDlgItemInt(IDC_DCAM_CAR_LIMIT, s.CAR_SPEED_LIMIT);
  SetDlgItemInt(IDC_DCAM_TRUCK_LIMIT, s.TRUCK_SPEED_LIMIT);
  if (s.THIS_PROGRAM_KIND == 1) {
    for (int id : {IDC_DCAM_TRUCK_LOAD, IDC_DCAM_TRUCK_LIMIT}) GetDlgItem(id)->EnableWindow(FALSE);
  }
  const int mode = LaneMode();
  SetDlgItemText(IDC_DCAM_MODE, mode >= 0 && mode < 6 ? kModeNames[mode] : "");
  SetDlgItemText(IDC_DCAM_OPERATION, LoadShared(s.OPERATION_MODE) == 0 ? "[정상운영 모드]" : "[인수검사 모드]");
  const CLocalMemorySet* mem = s.m_pLocalMemorySet;
  if (mem) {
    char d[16];
    std::snprintf(d, sizeof(d), "%d.%d", mem->LOOP_DISTANCE / 10, mem->LOOP_DISTANCE % 10);
    SetDlgItemText(IDC_DCAM_LOOP_DISTANCE, d);
    SetDlgItemInt(IDC_DCAM_SHUTTER_TEXT, mem->DAY_SHUTTER[c]);
    SetDlgItemInt(IDC_DCAM_STROBE, mem->LIGHT_DELAY_TIME[c]);
    char model[40] = "";
    if (mem->CAMERA_SN == 1) std::snprintf(model, sizeof(model), "BFLY-PEG-31S4M #%d", c + 1);
    if (mem->CAMERA_SN == 2) std::snprintf(model, sizeof(model), "BFLY-PEG-50S4M #%d", c + 1);
    SetDlgItemText(IDC_DCAM_MODEL, model);
  }
}

void CDcamControlDlg::OnCancel() {
  CLocalInfoSet& s = *m_pEnforceSet;
  const int c = m_byCamNo;
  StoreShared(s.m_bContImage[c], 0);
  StoreShared(s.m_bPlateRegionSaveReq[c], 0);
  StoreShared(s.m_nReqImageKind[c], 0);
  m_byCamNo = 0;
  ShowWindow(SW_HIDE);
}

BOOL CDcamControlDlg::PreTranslateMessage(MSG* msg) {
  if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

void CDcamControlDlg::NotifyMain(UINT msg, WPARAM w, LPARAM l) {
  HWND main = FindWindow(nullptr, m_pEnforceSet->edition().window_title);
  if (main != nullptr) ::PostMessage(main, msg, w, l);
}

void CDcamControlDlg::LogText(const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(m_pEnforceSet->m_csLogText);
    std::snprintf(m_pEnforceSet->m_szLogText, sizeof(m_pEnforceSet->m_szLogText), "%s", text.c_str());
  }
  OutputDebugString(text.c_str());
  NotifyMain(WM_MAIN_NOTICE_410, 240, 0);
}

void CDcamControlDlg::SendDtuSettings() {
  if (m_pDtuControl == nullptr) return;
  const int radar = m_pEnforceSet->RADAR_NUMBER;
  if (radar == 1 || (radar == 2 && m_byCamNo == 0)) {
    m_pDtuControl->ControlDtuSettingData(0);
  } else if (radar == 2) {
    m_pDtuControl->ControlDtuSettingData3(2);
  }
}

bool CDcamControlDlg::RemoteChangeAllowed() const {
  const CLocalInfoSet& s = *m_pEnforceSet;
  return LoadShared(s.bConnectMaintTcp) != 0 || !ProtectedChangeNeedsLogin(s);
}

void CDcamControlDlg::ChangeEnforceSpeed(int kind) {
  CLocalInfoSet& s = *m_pEnforceSet;
  const int c = m_byCamNo;
  char t[128] = "";
  if (kind == 1) std::snprintf(t, sizeof(t), "CAR Speed 변경-Dcam[%d]: %d/%d", c, s.CAR_LOAD_SPEED, s.CAR_SPEED_LIMIT);
  if (kind == 2) std::snprintf(t, sizeof(t), "TRUCK Speed 변경-Dcam[%d]: %d/%d", c, s.TRUCK_LOAD_SPEED, s.TRUCK_SPEED_LIMIT);
  if (kind == 3) std::snprintf(t, sizeof(t), "Enforce Speed 변경-Dcam[%d]: %d/%d", c, s.CAR_SPEED_LIMIT, s.TRUCK_SPEED_LIMIT);
  if (t[0] != '\0') LogText(t);
  if (LoadShared(s.bConnectMaintTcp) == 0) {
    for (int i = 0; i < s.ENF_THREAD_CNT && i < 2; ++i) {
      if (m_pDtuControl == nullptr) break;
      DtuSetData& r = m_pDtuControl->DtuRecord(i);
      r.byCarSpeedLimit = static_cast<BYTE>(s.CAR_SPEED_LIMIT);
      r.byCarLoadSpeed = static_cast<BYTE>(s.CAR_LOAD_SPEED);
      r.byTruckSpeedLimit = static_cast<BYTE>(s.TRUCK_SPEED_LIMIT);
      r.byTruckLoadSpeed = static_cast<BYTE>(s.TRUCK_LOAD_SPEED);
      int mask = LaneBit(s.nCamLoopChasun[0]);
      if (s.ENF_CAMERA_CNT == 2) mask |= LaneBit(s.nCamLoopChasun[1]);
      r.byEnforceLaneMask = static_cast<BYTE>(mask);
      if (s.RADAR_NUMBER == 1) m_pDtuControl->ControlDtuSettingData(0);
      if (s.RADAR_NUMBER == 2) i == 0 ? m_pDtuControl->ControlDtuSettingData(0) : m_pDtuControl->ControlDtuSettingData3(2);
    }
    s.SaveSpeedLimit(static_cast<BYTE>(kind));
  }
  NotifyMain(WM_DCAM_CENTER_40E, 106, 0);
}

void CDcamControlDlg::OnSpeedChange(bool road) {
  CLocalInfoSet& s = *m_pEnforceSet;
  const int car_id = road ? IDC_DCAM_CAR_LOAD : IDC_DCAM_CAR_LIMIT;
  const int truck_id = road ? IDC_DCAM_TRUCK_LOAD : IDC_DCAM_TRUCK_LIMIT;
  int car = 0, truck = 0;
  if (!ui::ReadNumberInRange(this, car_id, 0, 255, &car)) {
    ui::ShowMessageBox(GetSafeHwnd(), "속도설정 오류 : 0 ~ 255", "", MB_OK | MB_ICONSTOP);
    return;
  }
  truck = car;
  const int mode = LaneMode();
  const bool truck_field = road ? s.THIS_PROGRAM_KIND != 1 : (s.THIS_PROGRAM_KIND == 2 && (mode == 1 || mode == 2));
  if (truck_field && !ui::ReadNumberInRange(this, truck_id, 0, 255, &truck)) {
    ui::ShowMessageBox(GetSafeHwnd(), "속도설정 오류 : 0 ~ 255", "", MB_OK | MB_ICONSTOP);
    return;
  }
  if (car < truck) {
    ui::ShowMessageBox(GetSafeHwnd(), "속도설정 오류 ???...[승용차 < 화물차] ", "", MB_OK | MB_ICONSTOP);
    return;
  }
  const int old_car = road ? s.CAR_LOAD_SPEED : s.CAR_SPEED_LIMIT;
  const int old_truck = road ? s.TRUCK_LOAD_SPEED : s.TRUCK_SPEED_LIMIT;
  const char* what = road ? "도로속도" : "단속속도";
  char question[160], cancel[160], done[160], plain[160], logged[96], accepted[64], refused[96];
  std::snprintf(question, sizeof(question), "%s변경 \n 기존: 승용 %d km 화물 %d km \n 변경: 승용 %d km 화물 %d km",
                road ? "도로속도" : "속도", old_car, old_truck, car, truck);
  std::snprintf(cancel, sizeof(cancel), "승용%s %d->%d km 화물%s %d->%d km 설정 취소", what, old_car, car, what, old_truck, truck);
  std::snprintf(done, sizeof(done), "[%s] 승용%s %d->%d km 화물%s %d->%d km 설정 완료", "%s", what, old_car, car, what,
                old_truck, truck);
  std::snprintf(plain, sizeof(plain), "승용%s %d->%d km 화물%s %d->%d km 설정 완료", what, old_car, car, what, old_truck, truck);
  std::snprintf(accepted, sizeof(accepted), "로그인 완료. %s 제어 사용", what);
  std::snprintf(logged, sizeof(logged), "[%s] 로그인 완료. %s 제어 사용[%s]", "%s", what, "%s");
  std::snprintf(refused, sizeof(refused), "[%s] 로그인 실패. %s 제어 실패[%s]", "%s", what, "%s");
  LoginConfirmTexts t{question, cancel, accepted, logged, done, refused, plain};
  if (!ConfirmProtectedChange(s, m_pLogInDlg, m_pFileManage.get(), t, GetSafeHwnd())) return;
  if (road) {
    s.CAR_LOAD_SPEED = car;
    s.TRUCK_LOAD_SPEED = truck;
    ChangeEnforceSpeed(1);
    ChangeEnforceSpeed(2);
  } else {
    s.CAR_SPEED_LIMIT = car;
    s.TRUCK_SPEED_LIMIT = truck;
    ChangeEnforceSpeed(3);
    if (s.THIS_PROGRAM_KIND == 2) StoreShared(s.nLimitEnforceSpeed, s.TRUCK_SPEED_LIMIT - 5);
    if (s.THIS_PROGRAM_KIND == 1) StoreShared(s.nLimitEnforceSpeed, s.CAR_SPEED_LIMIT - 5);
  }
}

void CDcamControlDlg::OnSlotButton(int slot) {
  CLocalInfoSet& s = *m_pEnforceSet;
  const int c = m_byCamNo;
  char question[64], cancel[64], done[96];
  std::snprintf(question, sizeof(question), "차선변경 %d  확인하세요", slot);
  std::snprintf(cancel, sizeof(cancel), "차선변경 %d->%d 설정 취소", s.TARGET_LANE[c], slot);
  std::snprintf(done, sizeof(done), "[%s] 차선변경 %d->%d  설정 완료", "%s", s.TARGET_LANE[c], slot);
  LoginConfirmTexts t{question, cancel, "로그인 완료. 차선변경 제어 사용", "[%s] 로그인 완료. 차선변경 제어 사용[%s]", done,
                      "[%s] 로그인 실패. 차선변경 제어 실패[%s]", ""};
  if (!ConfirmProtectedChange(s, m_pLogInDlg, m_pFileManage.get(), t, GetSafeHwnd())) {
    Refresh();
    return;
  }
  // The lane flags are those of the slots' loop lanes; a slot without a loop lane
  // changes no flag.
  const int lane = c == 0 ? slot : s.nChasunLoop[c][slot - 1];
  if (lane >= 1 && lane <= 4) {
    for (int j = 0; j < 3; ++j) {
      const int other = s.nChasunLoop[c][j];
      if (j != slot - 1 && other >= 1 && other <= 4 && other != lane) {
        s.ENFORCE_LANE[other - 1] = 0;
        s.SaveEnforceLane(other - 1);
      }
    }
    s.ENFORCE_LANE[lane - 1] = 1;
    s.SaveEnforceLane(lane - 1);
  }
  const CLocalMemorySet* mem = s.m_pLocalMemorySet;
  if (mem && mem->PT_SAVE_CHECK == 1) {
    char trace[96];
    std::snprintf(trace, sizeof(trace), "TargetLaneChange_Preset-Dcam[%d/%d : target_Preset[%d]", c, slot, 115);
    LogText(trace);
    if (m_pPresetCtrl) m_pPresetCtrl->PANTILT_PanPreset(slot, 115);
  } else {
    TargetLaneChange(slot, 115);
  }
}

void CDcamControlDlg::TargetLaneChange(int slot, int reason) {
  CLocalInfoSet& s = *m_pEnforceSet;
  const int c = m_byCamNo;
  if (s.nCamLoopChasun[c] < 1 || s.nCamLoopChasun[c] > 9 || slot < 1 || slot > 3) return;
  StoreShared(s.TARGET_LANE[c], s.nChasunLane[c][slot - 1]);
  int mask = 0;
  for (int n = 0; n < 4; ++n) mask |= s.ENFORCE_LANE[n] == 1 ? (1 << n) : 0;
  if (m_pDtuControl) {
    if (s.RADAR_NUMBER == 1 || (s.RADAR_NUMBER == 2 && c == 0)) m_pDtuControl->ControlTargetLaneSetData(0, static_cast<BYTE>(mask));
    if (s.RADAR_NUMBER == 2 && c == 1) m_pDtuControl->ControlTargetLaneSetData3(2, static_cast<BYTE>(mask));
  }
  char t[96];
  std::snprintf(t, sizeof(t), "TargetLaneChange-Dcam[%d] : %d[%x]", c, s.TARGET_LANE[c], mask);
  LogText(t);
  if (m_pPresetCtrl) m_pPresetCtrl->PANTILT_Pan(c, reason);
  s.SaveTargetLane(c);
}

void CDcamControlDlg::OnModeChange() {
  CLocalInfoSet& s = *m_pEnforceSet;
  const int c = m_byCamNo;
  const int mode = m_nEnforceMode;
  const int lane = s.nCamLoopChasun[c];
  if (mode < 0 || mode > 5 || lane < 1 || lane > 4) return;
  if (mode == 0) {
    StoreShared(s.m_nTriggerType, 0);
    StoreShared(s.nBusLaneState, 3);
  } else {
    StoreShared(s.m_nTriggerType, LoadShared(s.nNightMode[c]) == 1 ? 0 : 1);
  }
  if (m_pDtuControl) m_pDtuControl->DtuRecord(c).byTriggerOccur = static_cast<BYTE>(LoadShared(s.m_nTriggerType));
  char t[96];
  std::snprintf(t, sizeof(t), "OnEnforceModeChangeButton-Dcam[%d] : %d/%d", c, mode, LoadShared(s.m_nTriggerType));
  LogText(t);
  SendDtuSettings();
  StoreShared(s.ENFORCE_MODE[lane - 1], mode);
  std::snprintf(t, sizeof(t), "SetViolationMode-Dcam[%d] : %d", c, mode);
  LogText(t);
  NotifyMain(WM_MAIN_NOTICE_410, 125, c);
  s.SaveEnforceModeOfLane(c);
}

void CDcamControlDlg::OnLamp(int on) {
  const int c = m_byCamNo;
  StoreShared(m_pEnforceSet->nNightMode[c], on);
  if (m_pPtlcControl) m_pPtlcControl->ControlPtlcSettingData(c, static_cast<BYTE>(on));
}

void CDcamControlDlg::OnCenterCommand(int code, LPARAM value) {
  CLocalInfoSet& s = *m_pEnforceSet;
  CLocalMemorySet* mem = s.m_pLocalMemorySet;
  const int c = m_byCamNo;
  const bool changes = code == 126 || code == 127 || code == 128 || code == 129 || code == 130 || code == 141;
  if (changes && !RemoteChangeAllowed()) {
    char t[96];
    std::snprintf(t, sizeof(t), "[Center] command %d refused in normal operation: %ld", code, static_cast<long>(value));
    if (m_pFileManage) m_pFileManage->WriteSystemLog(0, t);
    return;
  }
  char t[160] = "";
  const int a = static_cast<int>(value & 0xFF);
  const int b = static_cast<int>((value >> 16) & 0xFF);
  switch (code) {
    case 126:
    case 127: {
      const bool car = code == 126;
      int& load = car ? s.CAR_LOAD_SPEED : s.TRUCK_LOAD_SPEED;
      int& limit = car ? s.CAR_SPEED_LIMIT : s.TRUCK_SPEED_LIMIT;
      std::snprintf(t, sizeof(t), car ? "CAR_SPEED_SET[Center]-Dcam : %d/%d -> %d/%d" : "TRUCK_SPEED_SET[Center]-Dcam : %d/%d -> %d/%d",
                    load, limit, a, b);
      load = a;
      limit = b;
      if (car && s.THIS_PROGRAM_KIND == 1) s.TRUCK_SPEED_LIMIT = b;
      ChangeEnforceSpeed(car ? 1 : 2);
      break;
    }
    case 128: {
      int loop = 0;
      for (int k = 0; k < 3; ++k) {
        if (s.nChasunLane[c][k] == value) loop = s.nChasunLoop[c][k];
      }
      if (loop < 1 || loop > 4) return;
      for (int n = 0; n < 4; ++n) {
        if (s.CAMERA_LANE[n] == c + 1) {
          s.ENFORCE_LANE[n] = 0;
          s.SaveEnforceLane(n);
        }
      }
      s.ENFORCE_LANE[loop - 1] = 1;
      s.SaveEnforceLane(loop - 1);
      int slot = 1;
      for (int k = 0; k < 3; ++k) {
        if (s.nChasunLoop[c][k] == loop) slot = k + 1;
      }
      std::snprintf(t, sizeof(t), "VOL_LINE_SET[Center]-Dcam[%d] : %d -> %ld(%d)", c, s.TARGET_LANE[c], static_cast<long>(value), loop);
      if (m_pFileManage) m_pFileManage->WriteSystemLog(0, t);
      TargetLaneChange(slot, 115);
      return;
    }
    case 129:
      if (mem == nullptr) return;
      std::snprintf(t, sizeof(t), "LIGHT_DELAY[Center]-Dcam : %d -> %ld", mem->LIGHT_DELAY_TIME[c], static_cast<long>(value));
      mem->LIGHT_DELAY_TIME[c] = a * 100;
      mem->SaveCameraLight(c);
      break;
    case 130: {
      if (mem == nullptr) return;
      const int car = static_cast<int>((value >> 16) & 0xFFFF);
      const int truck = static_cast<int>(value & 0xFFFF);
      if (car > 255 || truck > 255) {
        std::snprintf(t, sizeof(t), "VOL_SPEED_FILTER refused : Car-%d, Truck-%d", car, truck);
        if (m_pFileManage) m_pFileManage->WriteSystemLog(0, t);
        return;
      }
      mem->MAX_SPEED = car;
      mem->TRUCK_MAX_SPEED = truck;
      mem->SaveMaxSpeed();
      std::snprintf(t, sizeof(t), "VOL_SPEED_FILTER : Car-%d, Truck-%d", car, truck);
      break;
    }
    case 141: {
      const int mode = LaneMode();
      if (mem == nullptr || (mode != 3 && mode != 5)) return;
      if (value < 0 || value > 2550) {
        std::snprintf(t, sizeof(t), "SIGNAL_DELAY-Dcam refused : %ld", static_cast<long>(value));
        if (m_pFileManage) m_pFileManage->WriteSystemLog(0, t);
        return;
      }
      std::snprintf(t, sizeof(t), "SIGNAL_DELAY-Dcam : Old_%d / New_%ld", mem->SIGNAL_DELAY_TIME, static_cast<long>(value));
      mem->SIGNAL_DELAY_TIME = static_cast<int>(value);
      mem->SaveSignalDelayTime();
      if (m_pDtuControl) m_pDtuControl->DtuRecord(c).bySignalTime = static_cast<BYTE>(mem->SIGNAL_DELAY_TIME / 10);
      SendDtuSettings();
      break;
    }
    case 151: case 152: case 153: case 154: {
      const BYTE item = code <= 152 ? 0 : 1;
      const BYTE dir = (code == 152 || code == 154) ? 1 : 0;
      if (m_pPtlcControl) {
        m_pPtlcControl->ControlPtlcTimeData(c, item, dir, static_cast<BYTE>((value * 10) & 0xFF));
        m_pPtlcControl->RequestPtlcStatusData(c);
      }
      return;
    }
    case 155:
    case 160:
      if (m_pPtlcControl) m_pPtlcControl->RequestPtlcStatusData(c);
      return;
    case 156: case 157: case 158: case 159: case 161: case 162: {
      static const BYTE kItem[] = {2, 2, 3, 3, 0, 4, 4};
      static const BYTE kDir[] = {1, 0, 1, 0, 0, 0, 1};
      if (m_pPtlcControl) m_pPtlcControl->ControlPtlcTimeData(c, kItem[code - 156], kDir[code - 156], 1);
      return;
    }
    case 166:
    case 167:
      if (LoadShared(s.bConnectMaintTcp) != 0) OnLamp(code == 166 ? 1 : 0);
      return;
    default:
      return;
  }
  if (m_pFileManage && t[0] != '\0') m_pFileManage->WriteSystemLog(0, t);
  NotifyMain(WM_MAIN_NOTICE_410, 240, 0);
}
