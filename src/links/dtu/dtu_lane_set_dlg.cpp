/*
 * Builds the four-lane set-up window, fills it from the stored settings and the DTU's records, and
 * turns its ticks and selections back into settings and DTU commands. OnInitDialog fills the lists
 * before selecting in them; later a WM_DTU_RECORD_425 message redraws the lane rows through
 * ShowRecord. The send handlers gather all four rows into one mask or four bytes for the DTU
 * object. BuildLaneMap and RoadLaneDisplay calculate in opposite directions: lane rows to camera
 * slots, and slots back to rows. The settings pointer must not be null; the DTU pointer may be.
 */
#include "links/dtu/dtu_lane_set_dlg.h"

#include <vector>

#include "links/dtu/dtu_control.h"
#include "links/dtu/dtu_ctrl_dlg.h"
#include "settings/local_info_set.h"
#include "settings/shared_word.h"
#include "ui/controls.h"
#include "ui/dialog_helpers.h"
#include "ui/message_box.h"

namespace {

using ui::Ctl;

// A row's position is the value kept in LANE_KIND and sent to the DTU, so the order must agree
// with the digit that starts each text.
const char* const kSignalTable[] = {"0:사용안함", "1:좌회전", "2:직/좌회전", "3:직진"};
// Position equals number here too: road lists take all seven rows (0 to 6), camera and loop lists
// only the first five (0 to 4).
const char* const kLaneNumbers[] = {"#0", "#1", "#2", "#3", "#4", "#5", "#6"};
const char* const kDtuTable[] = {"DTU_1", "DTU_2"};
// Column m stands for bit m of a lane's mode byte; reordering the labels would change what a tick
// means to the DTU.
const char* const kModeLabels[4] = {"속도", "버스", "신호", "갓길"};
constexpr int kXs[] = {17, 48, 86, 128, 190, 217, 244, 271};

std::vector<ui::DlgItem> BuildItems() {
  std::vector<ui::DlgItem> v;
  v.push_back({-1, Ctl::Group, "R 설정", 3, 3, 75, 95});
  v.push_back({-1, Ctl::Group, "도로 차선", 80, 3, 42, 95});
  v.push_back({-1, Ctl::Group, "차로 신호체계", 125, 3, 58, 95});
  v.push_back({-1, Ctl::Group, "차로별 단속모드", 185, 3, 115, 95});
  v.push_back({-1, Ctl::Static, "연결", 17, 10, 20, 8});
  v.push_back({-1, Ctl::Static, "단속", 48, 10, 20, 8});
  for (int m = 0; m < 4; ++m) v.push_back({-1, Ctl::Static, kModeLabels[m], 190 + 27 * m, 10, 24, 8});
  // Hidden controls are still created and used: StoreLaneMap reads each lane's camera from its
  // hidden list, so these cannot be dropped as mere decoration.
  v.push_back({-1, Ctl::Group, "카메라 번호", 372, 3, 45, 95, ui::kHidden});
  v.push_back({-1, Ctl::Group, "Loop 상태", 422, 3, 40, 95, ui::kHidden});
  v.push_back({-1, Ctl::Group, "Loop 감도", 462, 3, 60, 95, ui::kHidden});
  static const char* const kRows[4] = {"1.", "2.", "3.", "4."};
  constexpr int kYs[4] = {17, 32, 47, 63};
  for (int n = 0; n < 4; ++n) {
    const DtuLaneIds& l = kDtuLaneIds[n];
    const int y = kYs[n];
    v.push_back({-1, Ctl::Static, kRows[n], 7, y + 1, 8, 8});
    v.push_back({l.connect, Ctl::Check, "", kXs[0], y, 12, 10});
    v.push_back({l.enforce, Ctl::Check, "", kXs[1], y, 12, 10});
    v.push_back({l.road, Ctl::DropDown, "", kXs[2], y - 1, 32, 100});
    v.push_back({l.signal, Ctl::DropDown, "", kXs[3], y - 1, 52, 100});
    for (int m = 0; m < 4; ++m) v.push_back({l.mode[m], Ctl::Check, "", kXs[4 + m], y, 12, 10});
    v.push_back({l.camera, Ctl::DropDown, "", 378, y - 1, 34, 100, ui::kHidden});
    v.push_back({l.loop_state[0], Ctl::Check, "", 427, y, 12, 10, ui::kHidden});
    v.push_back({l.loop_state[1], Ctl::Check, "", 440, y, 12, 10, ui::kHidden});
    v.push_back({l.sense[0], Ctl::Edit, "", 465, y - 1, 24, 12, ui::kHidden});
    v.push_back({l.sense[1], Ctl::Edit, "", 492, y - 1, 24, 12, ui::kHidden});
  }
  v.push_back({IDC_LANE_CONNECT_SET, Ctl::Button, "설정", 16, 81, 26, 13});
  v.push_back({IDC_LANE_ENFORCE_SET, Ctl::Button, "설정", 48, 81, 26, 13});
  v.push_back({IDC_LANE_MAP_SET, Ctl::Button, "설정", 87, 81, 30, 13});
  v.push_back({IDC_LANE_SIGNAL_SET, Ctl::Button, "설정", 130, 81, 40, 13});
  v.push_back({IDC_LANE_MODE_SET, Ctl::Button, "설정", 190, 81, 40, 13});
  v.push_back({-1, Ctl::Group, "카메라1 차선설정", 6, 110, 112, 75});
  v.push_back({-1, Ctl::Static, "단속차선", 12, 123, 40, 8});
  v.push_back({IDC_LANE_CAM1_TARGET, Ctl::DropDown, "", 55, 121, 30, 100});
  v.push_back({-1, Ctl::Group, "카메라2 차선설정", 126, 110, 112, 75});
  v.push_back({-1, Ctl::Static, "단속차선", 132, 124, 40, 8});
  v.push_back({IDC_LANE_CAM2_TARGET, Ctl::DropDown, "", 175, 122, 30, 100});
  static const char* const kSlotLabels[3] = {"R_차선_1", "R_차선_2", "R_차선_3"};
  for (int c = 0; c < 2; ++c) {
    for (int k = 0; k < 3; ++k) {
      const int y = 136 + 15 * k;
      v.push_back({-1, Ctl::Static, kSlotLabels[k], 12 + 120 * c, y + 2, 40, 8});
      v.push_back({kCamLoopIds[c][k], Ctl::DropDown, "", 55 + 120 * c, y, 28, 100});
      v.push_back({kCamRoadIds[c][k], Ctl::DropDown, "", 85 + 120 * c, y, 28, 100});
    }
    v.push_back({-1, Ctl::Static, "(도로기준)", 85 + 120 * c, 126, 34, 8});
  }
  v.push_back({IDC_LANE_DTU, Ctl::DropList, "", 245, 113, 50, 60});
  v.push_back({IDC_LANE_REQUEST, Ctl::Button, "요청", 246, 167, 40, 13});
  return v;
}

// The function-local static is built on first use, which lets kTemplate below call it during
// static initialisation, and it keeps the items alive for the rest of the program.
const std::vector<ui::DlgItem>& Items() {
  static const std::vector<ui::DlgItem> items = BuildItems();
  return items;
}

const ui::DlgTemplate kTemplate{174, "차로별 설정", 527, 196, "굴림", 9, 0, Items()};

void Fill(CWnd* dlg, int id, const char* const* texts, int count) {
  ui::AddTable(dlg, id, ui::TextTable{texts, count}, count);
}

}  // namespace

// The count k of camera one's lanes among lanes 1 to 3 decides where camera two starts. With
// cameras {1,1,2,2}, all lanes connected and roads {1,2,3,4}, k is 2, camera one gets loops
// {1,2,0} and camera two gets {3,4,0}. Slots of unconnected lanes stay 0.
LaneMapResult BuildLaneMap(const LaneMapInput& in) {
  LaneMapResult r;
  int k = 0;
  for (int n = 1; n <= 3; ++n) {
    if (in.camera[n - 1] != 1) continue;
    if (in.connect[n - 1]) {
      r.loop[0][n - 1] = n;
      r.road[0][n - 1] = in.road[n - 1];
    }
    // With several enforced lanes the highest lane number wins, since each hit overwrites the
    // target; with none it stays 0.
    if (in.enforce[n - 1]) r.target[0] = in.road[n - 1];
    ++k;
  }
  // Without a lane of camera one there is no starting point for camera two, and its slots and
  // target stay 0.
  if (k >= 1 && k <= 3) {
    for (int n = k + 1; n <= 4; ++n) {
      if (in.camera[n - 1] != 2) continue;
      if (in.connect[n - 1]) {
        // Camera two's slots count from its first possible lane: with k = 1, lanes 2 to 4 land in
        // slots 0 to 2.
        r.loop[1][n - k - 1] = n;
        r.road[1][n - k - 1] = in.road[n - 1];
      }
    }
    for (int n = k + 1; n <= 4; ++n) {
      if (in.enforce[n - 1]) r.target[1] = in.road[n - 1];
    }
  }
  return r;
}

// Only an unbroken run of camera one lanes from lane 1 is counted, at most three. Cameras
// {1,1,2,2} with road slots {1,2,0} and {3,4,0} give {1,2,3,4}; if lane 1 is not camera one's, all
// four results are -1.
void RoadLaneDisplay(const int camera[4], const int cam_road[2][3], int out[4]) {
  for (int n = 0; n < 4; ++n) out[n] = -1;
  int k = 0;
  while (k < 3 && camera[k] == 1) {
    out[k] = cam_road[0][k];
    ++k;
  }
  auto two = [&](int lane) { return camera[lane - 1] == 2; };
  switch (k) {
    case 1:
      if (two(2)) out[1] = cam_road[1][0];
      if (two(2) && two(3)) out[2] = cam_road[1][1];
      if (two(4)) out[3] = cam_road[1][2];
      break;
    case 2:
      if (two(3)) out[2] = cam_road[1][0];
      if (two(4)) out[3] = cam_road[1][1];
      break;
    case 3:
      if (two(4)) out[3] = cam_road[1][0];
      break;
    default:
      break;
  }
}

CDtuLaneSetDlg::CDtuLaneSetDlg(CDtuControl* dtu, CLocalInfoSet* settings, CWnd* parent)
    : CDialog(kTemplate, parent), m_pDtuControl(dtu), m_pEnforceSet(settings) {
  MapClicked(IDC_LANE_CONNECT_SET, [this] { SendMask(true); });
  MapClicked(IDC_LANE_ENFORCE_SET, [this] { SendMask(false); });
  MapClicked(IDC_LANE_SIGNAL_SET, [this] { SendSignal(); });
  MapClicked(IDC_LANE_MODE_SET, [this] { SendModes(); });
  MapClicked(IDC_LANE_MAP_SET, [this] { StoreLaneMap(); });
  MapClicked(IDC_LANE_REQUEST, [this] { ShowCameraGroups(); });
  MapSelChange(IDC_LANE_DTU, [this] { m_nSelectDtu = ui::GetSel(this, IDC_LANE_DTU); });
  // Only w == 1 announces a record to show; l picks it, zero for the first DTU and anything else
  // for the second.
  MapMessage(WM_DTU_RECORD_425, [this](WPARAM w, LPARAM l) -> LRESULT {
    if (w == 1) ShowRecord(l == 0 ? 0 : 1);
    return 0;
  });
}

CDtuLaneSetDlg::~CDtuLaneSetDlg() = default;

// Hiding keeps the controls and their unsent ticks, so a record that arrives later can still be
// shown in them.
void CDtuLaneSetDlg::OnClose() { ShowWindow(SW_HIDE); }
void CDtuLaneSetDlg::OnCancel() { ShowWindow(SW_HIDE); }

BOOL CDtuLaneSetDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(kDtuLaneSetTitle);
  SetWindowPos(&CWnd::wndTopMost, 1, 50, 542, 320, SWP_SHOWWINDOW);
  m_nSelectDtu = 0;
  const CLocalInfoSet& s = *m_pEnforceSet;
  for (int n = 0; n < 4; ++n) {
    const DtuLaneIds& l = kDtuLaneIds[n];
    Fill(this, l.signal, kSignalTable, 4);
    Fill(this, l.camera, kLaneNumbers, 5);
    Fill(this, l.road, kLaneNumbers, 7);
  }
  for (int c = 0; c < 2; ++c) {
    for (int k = 0; k < 3; ++k) {
      Fill(this, kCamLoopIds[c][k], kLaneNumbers, 5);
      Fill(this, kCamRoadIds[c][k], kLaneNumbers, 7);
    }
  }
  Fill(this, IDC_LANE_CAM1_TARGET, kLaneNumbers, 7);
  Fill(this, IDC_LANE_CAM2_TARGET, kLaneNumbers, 7);
  Fill(this, IDC_LANE_DTU, kDtuTable, 2);
  ui::SetSel(this, IDC_LANE_DTU, m_nSelectDtu);
  int road[4];
  int cam_road[2][3];
  for (int c = 0; c < 2; ++c)
    for (int k = 0; k < 3; ++k) cam_road[c][k] = s.nChasunLane[c][k];
  // The road lists have no setting of their own: their selection is worked back from the cameras'
  // slots, which were copied into a plain array for this.
  RoadLaneDisplay(s.CAMERA_LANE, cam_road, road);
  for (int n = 0; n < 4; ++n) {
    const DtuLaneIds& l = kDtuLaneIds[n];
    // A lane without a result keeps an empty road list, which StoreLaneMap later refuses if the
    // lane is ticked for camera one or two.
    if (road[n] >= 0) ui::SetSel(this, l.road, road[n]);
    CheckDlgButton(l.connect, s.LOOP_CONNECT[n] == 1);
    CheckDlgButton(l.enforce, s.ENFORCE_LANE[n] == 1);
    ui::SetSel(this, l.signal, s.LANE_KIND[n]);
    ui::SetSel(this, l.camera, s.CAMERA_LANE[n]);
    SetDlgItemInt(l.sense[0], s.DT_LANE_IN[n]);
    SetDlgItemInt(l.sense[1], s.DT_LANE_OT[n]);
  }
  // Modes come from the first DTU's record, not from the settings, matching the DTU list's initial
  // row 0.
  EnforceModeDisp(0);
  ShowCameraGroups();
  return TRUE;
}

// These lists are display only: StoreLaneMap works from the lane rows and does not read them, so a
// selection made here by hand is overwritten at the next call.
void CDtuLaneSetDlg::ShowCameraGroups() {
  const CLocalInfoSet& s = *m_pEnforceSet;
  ui::SetSel(this, IDC_LANE_CAM1_TARGET, s.TARGET_LANE[0]);
  ui::SetSel(this, IDC_LANE_CAM2_TARGET, s.TARGET_LANE[1]);
  for (int c = 0; c < 2; ++c) {
    for (int k = 0; k < 3; ++k) {
      ui::SetSel(this, kCamLoopIds[c][k], s.nChasunLoop[c][k]);
      ui::SetSel(this, kCamRoadIds[c][k], s.nChasunLane[c][k]);
    }
  }
}

void CDtuLaneSetDlg::RequestDtuStatus() {
  if (m_pDtuControl == nullptr) return;
  if (m_nSelectDtu == 0) m_pDtuControl->RequestDtuCurrentStatusData(0);
  // Row 1 of the DTU list is asked through its own call with link index 2, not 1.
  if (m_nSelectDtu == 1) m_pDtuControl->RequestDtuCurrentStatusData3(2);
}

void CDtuLaneSetDlg::EnforceModeDisp(int record) {
  if (m_pDtuControl == nullptr) return;
  const DtuSetData& r = m_pDtuControl->DtuRecord(record == 0 ? 0 : 1);
  for (int n = 0; n < 4; ++n) {
    // Bit m of the lane's byte ticks box m: a byte of 5 ticks boxes 0 and 2. SendModes packs the
    // same layout.
    for (int m = 0; m < 4; ++m) CheckDlgButton(kDtuLaneIds[n].mode[m], (r.byEnforceMode[n] & (1 << m)) ? 1 : 0);
  }
}

void CDtuLaneSetDlg::ShowRecord(int record) {
  if (m_pDtuControl == nullptr) return;
  const DtuSetData r = m_pDtuControl->DtuRecord(record);
  for (int n = 0; n < 4; ++n) {
    const DtuLaneIds& l = kDtuLaneIds[n];
    CheckDlgButton(l.enforce, (r.byEnforceLaneMask >> n) & 1);
    CheckDlgButton(l.connect, (r.byLoopConnectMask >> n) & 1);
    ui::SetSel(this, l.camera, r.byEnforceCamera[n]);
    ui::SetSel(this, l.signal, r.bySignalSystem[n]);
    // Each lane owns two bits, 2n and 2n+1, and a box is ticked when its bit is 0. A state of 0x04
    // clears only the first box of the second lane.
    CheckDlgButton(l.loop_state[0], ((r.byLoopState >> (2 * n)) & 1) == 0);
    CheckDlgButton(l.loop_state[1], ((r.byLoopState >> (2 * n + 1)) & 1) == 0);
  }
  EnforceModeDisp(record);
}

// Lane n becomes bit n, so ticks on the first and third lanes give mask 5. The settings are
// updated before the null test and so change even without a DTU object.
void CDtuLaneSetDlg::SendMask(bool connect) {
  CLocalInfoSet& s = *m_pEnforceSet;
  BYTE mask = 0;
  for (int n = 0; n < 4; ++n) {
    const int on = IsDlgButtonChecked(connect ? kDtuLaneIds[n].connect : kDtuLaneIds[n].enforce) ? 1 : 0;
    (connect ? s.LOOP_CONNECT[n] : s.ENFORCE_LANE[n]) = on;
    mask |= on << n;
  }
  if (m_pDtuControl == nullptr) return;
  connect ? m_pDtuControl->ControlLoopConnetData(0, mask) : m_pDtuControl->ControlTargetLaneSetData(0, mask);
}

void CDtuLaneSetDlg::SendSignal() {
  CLocalInfoSet& s = *m_pEnforceSet;
  BYTE lanes[4];
  for (int n = 0; n < 4; ++n) {
    // A list without a selection keeps the lane's stored signal system.
    const int sel = ui::GetSel(this, kDtuLaneIds[n].signal);
    if (sel >= 0) s.LANE_KIND[n] = sel;
    lanes[n] = static_cast<BYTE>(s.LANE_KIND[n]);
  }
  // Saving follows whether or not a DTU object is there to receive the bytes.
  if (m_pDtuControl) m_pDtuControl->ControlSignalInfoSetData(0, lanes);
  s.SaveLaneKind();
}

void CDtuLaneSetDlg::SendModes() {
  BYTE lanes[4];
  for (int n = 0; n < 4; ++n) {
    int b = 0;
    for (int m = 0; m < 4; ++m) b += IsDlgButtonChecked(kDtuLaneIds[n].mode[m]) ? (1 << m) : 0;
    lanes[n] = static_cast<BYTE>(b);
  }
  if (m_pDtuControl) m_pDtuControl->ControlEnforceModeSetData(0, lanes);
}

// All four rows are read and checked before anything is written, so a refusal leaves the stored
// map as it was.
void CDtuLaneSetDlg::StoreLaneMap() {
  LaneMapInput in{};
  for (int n = 0; n < 4; ++n) {
    const DtuLaneIds& l = kDtuLaneIds[n];
    in.camera[n] = ui::GetSel(this, l.camera);
    in.connect[n] = IsDlgButtonChecked(l.connect) != 0;
    in.enforce[n] = IsDlgButtonChecked(l.enforce) != 0;
    in.road[n] = ui::GetSel(this, l.road);
    // A road lane stored as -1 would make a slot no reader understands: refuse.
    if ((in.camera[n] == 1 || in.camera[n] == 2) && (in.connect[n] || in.enforce[n]) && in.road[n] < 0) {
      ui::ShowMessageBox(GetSafeHwnd(), "도로 차선 ?", "", MB_OK | MB_ICONSTOP);
      return;
    }
  }
  const LaneMapResult r = BuildLaneMap(in);
  CLocalInfoSet& s = *m_pEnforceSet;
  // Any camera count other than 2 is treated as one camera, which leaves camera two's stored slots
  // and target untouched.
  const int cameras = s.ENF_CAMERA_CNT == 2 ? 2 : 1;
  for (int c = 0; c < cameras; ++c) {
    for (int k = 0; k < 3; ++k) {
      // Slots that the map left empty are written as 0, clearing what an earlier map had there.
      s.nChasunLoop[c][k] = r.loop[c][k];
      s.nChasunLane[c][k] = r.road[c][k];
    }
    settings::StoreShared(s.TARGET_LANE[c], r.target[c]);
    // The save calls are given only the camera index, so the new values must already be in the
    // settings.
    s.SaveTargetLane(c);
    s.SaveLaneChasun(c);
  }
}
