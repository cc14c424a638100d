/*
 * Builds a modal settings form for the camera image, fills it from the settings objects and writes
 * it back in three separate ways. OnInitDialog loads the lists and calls ShowSettings, which
 * copies the stored values into the controls. OnConfirm checks the numbers, stores them together,
 * saves them and closes the dialog. The lane and mode buttons work apart from it: they ask through
 * ConfirmProtectedChange, then store and save at once while the dialog stays open. The log and
 * login pointers are held just to be passed to that confirmation.
 */
#include "camera/dialogs/digital_image_set.h"

#include <cstdio>
#include <string>

#include "platform/trace.h"
#include "services/file_manage.h"
#include "settings/local_info_set.h"
#include "settings/local_memory_set.h"
#include "settings/shared_word.h"
#include "ui/controls.h"
#include "ui/dialog_helpers.h"
#include "ui/message_box.h"

namespace {

using ui::Ctl;

const char* const kLaneNames[] = {"1차로", "2차로", "3차로", "4차로", "5차로", "6차로", "7차로", "8차로"};
// The position in this table is the mode number itself, so a list row can be stored as a mode
// without conversion. A new mode has to go at the end, and the bound in ModeName and the count 7
// in OnInitDialog must grow with it.
const char* const kModeNames[] = {"0:단속중지", "1:속도위반",       "2:버스전용차로", "3:신호/속도 동시",
                                  "4:갓길단속", "5:신호위반",       "6:교차로통행방법"};
const char* const kValidUse[] = {"미 설정", "유효영역 설정"};
const char* const kImageCheck[] = {"미 설정", "600 pixel", "1200 pixel", "1800 pixel", "2400 pixel"};

// Expands to two items, a label and its edit box. The label sits 2 units lower so that its text
// lines up with the text in the box: y 12 gives a label at 14 and an edit at 12.
#define ROW(label, id, y) {-1, Ctl::Static, label, 8, y + 2, 90, 8}, {id, Ctl::Edit, "", 100, y, 40, 12, ui::kCenter}

const ui::DlgItem kItems[] = {
    {-1, Ctl::Group, "영상", 4, 2, 150, 168},
    ROW("영상 넓이(Width)", IDC_DI_WIDTH, 12),
    ROW("영상 높이(Height)", IDC_DI_HEIGHT, 26),
    ROW("전송 영상 높이(Height)", IDC_DI_TX_HEIGHT, 40),
    ROW("전송 영상 넓이(Width)", IDC_DI_TX_WIDTH, 54),
    ROW("주간 압출율", IDC_DI_DAY_Q, 68),
    ROW("야간 압출율", IDC_DI_NIGHT_Q, 82),
    ROW("야간 전환 영상 Level", IDC_DI_LIGHT_TH, 96),
    ROW("도로 영상 밝기(High)", IDC_DI_HIGH_GRAY, 110),
    ROW("도로 영상 밝기(Low)", IDC_DI_LOW_GRAY, 124),
    {-1, Ctl::Static, "이미지 체크(줄 가는것)", 8, 140, 90, 8},
    {IDC_DI_CHECK, Ctl::DropList, "", 100, 138, 50, 80},
    {-1, Ctl::Static, "번호판 유효영역 사용", 8, 156, 90, 8},
    {IDC_DI_VALID_USE, Ctl::DropList, "", 100, 154, 50, 60},
    {IDC_DI_MARGIN, Ctl::DropDown, "20\n40\n60\n80\n100\n120\n140\n160\n180\n200", 100, 168, 50, 100},
    {-1, Ctl::Group, "카메라", 158, 2, 150, 110},
    {-1, Ctl::Static, "1", 240, 10, 20, 8},
    {-1, Ctl::Static, "2", 280, 10, 20, 8},
    {-1, Ctl::Static, "주간 Shutter", 164, 22, 70, 8},
    {kDiCameraIds[0][0], Ctl::Edit, "", 232, 20, 34, 12, ui::kCenter},
    {kDiCameraIds[0][1], Ctl::Edit, "", 270, 20, 34, 12, ui::kCenter},
    {-1, Ctl::Static, "야간 Shutter", 164, 36, 70, 8},
    {kDiCameraIds[1][0], Ctl::Edit, "", 232, 34, 34, 12, ui::kCenter},
    {kDiCameraIds[1][1], Ctl::Edit, "", 270, 34, 34, 12, ui::kCenter},
    {-1, Ctl::Static, "주간 Gain", 164, 50, 70, 8},
    {kDiCameraIds[2][0], Ctl::Edit, "", 232, 48, 34, 12, ui::kCenter},
    {kDiCameraIds[2][1], Ctl::Edit, "", 270, 48, 34, 12, ui::kCenter},
    {-1, Ctl::Static, "야간 Gain", 164, 64, 70, 8},
    {kDiCameraIds[3][0], Ctl::Edit, "", 232, 62, 34, 12, ui::kCenter},
    {kDiCameraIds[3][1], Ctl::Edit, "", 270, 62, 34, 12, ui::kCenter},
    {-1, Ctl::Static, "주간 Offset", 164, 78, 70, 8},
    {kDiOffsetIds[0][0], Ctl::Edit, "", 232, 76, 34, 12, ui::kCenter},
    {kDiOffsetIds[0][1], Ctl::Edit, "", 270, 76, 34, 12, ui::kCenter},
    {-1, Ctl::Static, "야간 Offset", 164, 92, 70, 8},
    {kDiOffsetIds[1][0], Ctl::Edit, "", 232, 90, 34, 12, ui::kCenter},
    {kDiOffsetIds[1][1], Ctl::Edit, "", 270, 90, 34, 12, ui::kCenter},
    {-1, Ctl::Group, "차선 변경", 158, 114, 150, 30},
    {IDC_DI_LANE1, Ctl::DropList, "", 164, 126, 44, 100},
    {IDC_DI_LANE2, Ctl::DropList, "", 212, 126, 44, 100},
    {IDC_DI_LANE_APPLY, Ctl::Button, "적용", 262, 125, 40, 14},
    {-1, Ctl::Group, "단속 모드", 158, 146, 150, 30},
    {IDC_DI_MODE1, Ctl::DropList, "", 164, 158, 44, 100},
    {IDC_DI_MODE2, Ctl::DropList, "", 212, 158, 44, 100},
    {IDC_DI_MODE_APPLY, Ctl::Button, "적용", 262, 157, 40, 14},
    {IDC_DI_CONFIRM, Ctl::Button, "확   인", 180, 184, 56, 16},
    {IDC_DI_CANCEL, Ctl::Button, "취   소", 244, 184, 56, 16},
};

#undef ROW

const ui::DlgTemplate kTemplate{146, "디지털 이미지 설정", 314, 206, "굴림", 9, 0, kItems};

// Lanes count from 1 while the table counts from 0, so lane 3 reads entry 2. An unknown lane gives
// an empty text, never null, because the result goes straight into a %s of snprintf.
const char* LaneName(int lane) { return lane >= 1 && lane <= 8 ? kLaneNames[lane - 1] : ""; }
const char* ModeName(int mode) { return mode >= 0 && mode <= 6 ? kModeNames[mode] : ""; }

}  // namespace

CDigitalImageSet::CDigitalImageSet(CLocalInfoSet* settings, CFileManage* log, CLoginConfirm* login, CWnd* parent)
    : CDialog(kTemplate, parent), m_pEnforceSet(settings), m_pFileManage(log), m_pLogInDlg(login) {
  MapClicked(IDC_DI_CONFIRM, [this] { OnConfirm(); });
  MapClicked(IDC_DI_CANCEL, [this] { EndDialog(1); });
  MapClicked(IDC_DI_LANE_APPLY, [this] { OnLaneChangeApply(); });
  MapClicked(IDC_DI_MODE_APPLY, [this] { OnEnforceModeApply(); });
  // The choice is written to the settings as soon as the list changes, not on confirm. OnConfirm
  // relies on this: it reads USED_VALIDITY_PLATE from the settings and does not look at the list
  // again.
  MapSelChange(IDC_DI_VALID_USE, [this] {
    CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
    const int sel = ui::GetSel(this, IDC_DI_VALID_USE);
    if (mem == nullptr || sel < 0) return;
    mem->USED_VALIDITY_PLATE = sel;
    GetDlgItem(IDC_DI_MARGIN)->EnableWindow(sel == 1);
    if (sel == 1) SetDlgItemInt(IDC_DI_MARGIN, mem->VALIDITY_PLATE_LEFT);
  });
}

// The lists get their rows before ShowSettings runs, since it selects rows by index and needs them
// to be there.
BOOL CDigitalImageSet::OnInitDialog() {
  CDialog::OnInitDialog();
  ui::AddTable(this, IDC_DI_VALID_USE, ui::TextTable{kValidUse, 2}, 2);
  ui::AddTable(this, IDC_DI_CHECK, ui::TextTable{kImageCheck, 5}, 5);
  for (int id : {IDC_DI_LANE1, IDC_DI_LANE2}) ui::AddTable(this, id, ui::TextTable{kLaneNames, 8}, 8);
  for (int id : {IDC_DI_MODE1, IDC_DI_MODE2}) ui::AddTable(this, id, ui::TextTable{kModeNames, 7}, 7);
  ShowSettings();
  return TRUE;
}

// Without the memory settings nothing is shown, not even the lanes and modes that come from
// m_pEnforceSet itself.
void CDigitalImageSet::ShowSettings() {
  const CLocalInfoSet& s = *m_pEnforceSet;
  const CLocalMemorySet* mem = s.m_pLocalMemorySet;
  if (mem == nullptr) return;
  SetDlgItemInt(IDC_DI_WIDTH, mem->IMAGE_WIDTH);
  SetDlgItemInt(IDC_DI_HEIGHT, mem->IMAGE_HEIGHT);
  // The two transmission sizes are fixed numbers for display. OnConfirm does not read them back,
  // so typing in these boxes changes nothing.
  SetDlgItemInt(IDC_DI_TX_HEIGHT, 1024);
  SetDlgItemInt(IDC_DI_TX_WIDTH, 960);
  SetDlgItemInt(IDC_DI_DAY_Q, mem->DAY_QVALUE);
  SetDlgItemInt(IDC_DI_NIGHT_Q, mem->NIGHT_QVALUE);
  SetDlgItemInt(IDC_DI_LIGHT_TH, mem->LIGHT_ONOFF_TH);
  SetDlgItemInt(IDC_DI_HIGH_GRAY, mem->HIGH_REGION_GRAY);
  SetDlgItemInt(IDC_DI_LOW_GRAY, mem->LOW_REGION_GRAY);
  const bool valid = mem->USED_VALIDITY_PLATE == 1;
  GetDlgItem(IDC_DI_MARGIN)->EnableWindow(valid);
  if (valid) SetDlgItemInt(IDC_DI_MARGIN, mem->VALIDITY_PLATE_LEFT);
  ui::SetSel(this, IDC_DI_VALID_USE, valid ? 1 : 0);
  // The order of these arrays must match the rows of kDiCameraIds: day shutter, night shutter, day
  // gain, night gain. OnConfirm lists its targets in the same order.
  const int* values[4] = {mem->DAY_SHUTTER, mem->NIGHT_SHUTTER, mem->DAY_GAIN, mem->NIGHT_GAIN};
  for (int r = 0; r < 4; ++r) {
    SetDlgItemInt(kDiCameraIds[r][0], values[r][0]);
    // The second column is filled for exactly two cameras; with another count its edits are
    // disabled instead, and OnConfirm then leaves them unread.
    if (s.ENF_CAMERA_CNT == 2) {
      SetDlgItemInt(kDiCameraIds[r][1], values[r][1]);
    } else {
      GetDlgItem(kDiCameraIds[r][1])->EnableWindow(FALSE);
    }
  }
  if (s.ENF_CAMERA_CNT != 2) {
    for (const auto& row : kDiOffsetIds) GetDlgItem(row[1])->EnableWindow(FALSE);
  }
  // A lane is stored from 1 and a row counts from 0, so lane 2 selects row 1. The modes below need
  // no shift because they start at 0.
  ui::SetSel(this, IDC_DI_LANE1, s.nCamTargetLane[0] - 1);
  ui::SetSel(this, IDC_DI_LANE2, s.nCamTargetLane[1] - 1);
  ui::SetSel(this, IDC_DI_MODE1, settings::LoadShared(s.ENFORCE_MODE[0]));
  ui::SetSel(this, IDC_DI_MODE2, settings::LoadShared(s.ENFORCE_MODE[1]));
}

// Works in two passes: all range-checked numbers are first read into local arrays, and the
// settings are touched after the last check has passed. A bad gain therefore leaves the image size
// and quality as they were, and the dialog stays open for a correction.
void CDigitalImageSet::OnConfirm() {
  CLocalInfoSet& s = *m_pEnforceSet;
  CLocalMemorySet* mem = s.m_pLocalMemorySet;
  if (mem == nullptr) return;
  struct Field {
    int id, low, high;
    int* target;
  };
  // Each entry ties an edit to its lowest and highest accepted value and to the setting it fills.
  // The limits also form the message for a refused number, so a light threshold of 300 brings up
  // "0 ~ 255". The array size of values and both loops count seven entries and must follow when
  // one is added.
  const Field fields[] = {{IDC_DI_WIDTH, 1, 8192, &mem->IMAGE_WIDTH},      {IDC_DI_HEIGHT, 1, 8192, &mem->IMAGE_HEIGHT},
                          {IDC_DI_DAY_Q, 0, 100, &mem->DAY_QVALUE},        {IDC_DI_NIGHT_Q, 0, 100, &mem->NIGHT_QVALUE},
                          {IDC_DI_LIGHT_TH, 0, 255, &mem->LIGHT_ONOFF_TH}, {IDC_DI_HIGH_GRAY, 0, 255, &mem->HIGH_REGION_GRAY},
                          {IDC_DI_LOW_GRAY, 0, 255, &mem->LOW_REGION_GRAY}};
  int values[7];
  for (int i = 0; i < 7; ++i) {
    if (!ui::ReadNumberInRange(this, fields[i].id, fields[i].low, fields[i].high, &values[i])) {
      char box[64];
      std::snprintf(box, sizeof(box), "%d ~ %d", fields[i].low, fields[i].high);
      ui::ShowMessageBox(GetSafeHwnd(), box, "", MB_OK | MB_ICONSTOP);
      return;
    }
  }
  int camera[4][2] = {};
  int* targets[4] = {mem->DAY_SHUTTER, mem->NIGHT_SHUTTER, mem->DAY_GAIN, mem->NIGHT_GAIN};
  const int cameras = s.ENF_CAMERA_CNT == 2 ? 2 : 1;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < cameras; ++c) {
      if (!ui::ReadNumberInRange(this, kDiCameraIds[r][c], 0, 100000, &camera[r][c])) {
        ui::ShowMessageBox(GetSafeHwnd(), "Shutter / Gain ?", "", MB_OK | MB_ICONSTOP);
        return;
      }
    }
  }
  for (int i = 0; i < 7; ++i) *fields[i].target = values[i];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 2; ++c) targets[r][c] = camera[r][c];
  // With the plate area switched off the margin is 0, which makes the area below span the full
  // image width and height.
  int margin = 0;
  if (mem->USED_VALIDITY_PLATE == 1) margin = ui::ReadNumber(this, IDC_DI_MARGIN, 6);
  mem->VALIDITY_PLATE_LEFT = margin;
  // These edges use the width and height stored just above, so the copy loop has to come first.
  // With an image of 1600 by 1200 and a margin of 40, the left edge is 40, the right edge 1560 and
  // the lower one 1180, as half the margin is taken off the height.
  mem->VALIDITY_PLATE_RIGHT = mem->IMAGE_WIDTH - margin;
  mem->VALIDITY_PLATE_BTN = mem->IMAGE_HEIGHT - margin / 2;
  mem->SaveDigiImageInfo();
  mem->SaveCameraShutterGain(0);
  if (s.ENF_CAMERA_CNT == 2) mem->SaveCameraShutterGain(1);
  EndDialog(1);
}

// Moves both cameras to the selected lanes after the operator has confirmed. The old lane names
// are read into the texts before anything is stored, so the question and the log texts can show
// old and new side by side.
void CDigitalImageSet::OnLaneChangeApply() {
  CLocalInfoSet& s = *m_pEnforceSet;
  const int l1 = ui::GetSel(this, IDC_DI_LANE1) + 1;
  const int l2 = ui::GetSel(this, IDC_DI_LANE2) + 1;
  if (l1 < 1 || l2 < 1) return;  // a list without a selection changes nothing
  char q[160], done[160], plain[160];
  std::snprintf(q, sizeof(q), "차선변경 \n 기존: %s %s \n 변경: %s %s ", LaneName(s.nCamTargetLane[0]),
                LaneName(s.nCamTargetLane[1]), LaneName(l1), LaneName(l2));
  // The argument "%s" fills the first slot with a literal %s, so done is itself a format with one
  // slot still open, like the other bracketed texts in t. The plain text says the same without
  // that slot.
  std::snprintf(done, sizeof(done), "[%s] 차선변경 기존: %s  %s  변경: %s %s ", "%s", LaneName(s.nCamTargetLane[0]),
                LaneName(s.nCamTargetLane[1]), LaneName(l1), LaneName(l2));
  std::snprintf(plain, sizeof(plain), "차선변경 기존: %s  %s  변경: %s %s ", LaneName(s.nCamTargetLane[0]),
                LaneName(s.nCamTargetLane[1]), LaneName(l1), LaneName(l2));
  LoginConfirmTexts t{q, "차선변경 설정 취소", "로그인 완료. 차선변경 제어 사용", "[%s] 로그인 완료. 차선변경 제어 사용[%s]", done,
                      "[%s] 로그인 실패. 차선변경 제어 실패[%s]", plain};
  // A refused or failed confirmation leaves before the first store, so neither the running lanes
  // nor the saved ones change.
  if (!ConfirmProtectedChange(s, m_pLogInDlg, m_pFileManage, t, GetSafeHwnd())) return;
  const int lanes[2] = {l1, l2};
  // The lane of a camera is held in three places, which must stay equal: nCamTargetLane, the
  // shared TARGET_LANE word and the first entry of nChasunLane. They are set before the two save
  // calls of the same camera.
  for (int c = 0; c < 2; ++c) {
    s.nCamTargetLane[c] = lanes[c];
    settings::StoreShared(s.TARGET_LANE[c], lanes[c]);
    s.nChasunLane[c][0] = lanes[c];
    s.SaveTargetLane(c);
    s.SaveLaneChasun(c);
  }
}

// Follows the same path as the lane change, but for the modes of lanes 1 and 2. The modes live in
// shared words, so they are read and written through LoadShared and StoreShared.
void CDigitalImageSet::OnEnforceModeApply() {
  CLocalInfoSet& s = *m_pEnforceSet;
  const int m1 = ui::GetSel(this, IDC_DI_MODE1);
  const int m2 = ui::GetSel(this, IDC_DI_MODE2);
  if (m1 < 0 || m2 < 0) return;
  const int o1 = settings::LoadShared(s.ENFORCE_MODE[0]), o2 = settings::LoadShared(s.ENFORCE_MODE[1]);
  char q[200], done[200], plain[200];
  std::snprintf(q, sizeof(q), "단속모드변경 \n 기존: 1차로 %s 2차로 %s \n 변경: 1차로 %s 2차로 %s ", ModeName(o1), ModeName(o2),
                ModeName(m1), ModeName(m2));
  std::snprintf(done, sizeof(done), "[%s] 1차로 %s 2차로 %s -> 1차로 %s 2차로 %s 설정 완료", "%s", ModeName(o1), ModeName(o2),
                ModeName(m1), ModeName(m2));
  std::snprintf(plain, sizeof(plain), "1차로 %s 2차로 %s -> 1차로 %s 2차로 %s 설정 완료", ModeName(o1), ModeName(o2),
                ModeName(m1), ModeName(m2));
  // Taken before the confirmation runs, so it records whether a login was required when the
  // operator pressed the button, whatever the confirmation changes afterwards.
  const bool asked = ProtectedChangeNeedsLogin(s);
  LoginConfirmTexts t{q, "단속모드변경 설정 취소", "로그인 완료. 단속모드변경 제어 사용",
                      "[%s] 로그인 완료. 단속모드변경 제어 사용[%s]", done, "[%s] 로그인 실패. 단속모드변경 제어 실패[%s]", plain};
  if (!ConfirmProtectedChange(s, m_pLogInDlg, m_pFileManage, t, GetSafeHwnd())) return;
  settings::StoreShared(s.ENFORCE_MODE[0], m1);
  settings::StoreShared(s.ENFORCE_MODE[1], m2);
  s.SaveEnforceModeAll();
  if (asked) {
    // ENFORCE_MODE_SAVE holds one mode, that of the lane named by ENFORCE_MODE_LANE. If that is
    // lane 2 and the new modes are 1 and 5, it becomes 5. For a lane other than 1 or 2 it keeps
    // its value and is saved again unchanged.
    if (s.ENFORCE_MODE_LANE == 1) s.ENFORCE_MODE_SAVE = m1;
    if (s.ENFORCE_MODE_LANE == 2) s.ENFORCE_MODE_SAVE = m2;
    s.SaveEnforceModeSave();
  }
}

// Returning TRUE marks the Escape key as handled, so it does not reach the base dialog and cannot
// close the form by accident.
BOOL CDigitalImageSet::PreTranslateMessage(MSG* msg) {
  if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) return TRUE;
  return CDialog::PreTranslateMessage(msg);
}
