/*
 * Drives a control panel for one of two cameras, with its pan-tilt-lens unit, DTU, lamps, speeds
 * and enforcement mode. The constructor ties each control to a handler, OnInitDialog creates the
 * helpers and fills the lists, and ShowCamera picks the camera whose number, m_byCamNo, the
 * handlers then work on. Handlers write shared settings through StoreShared, put values into the
 * DTU record before sending it, and post notices to the main window. Timers carry what takes time:
 * the status display, repeated moves, the flash test, live video and the delayed saves. Operator
 * changes to speed or lane need a confirmation first, while commands from the centre pass through
 * OnCenterCommand.
 */
#include "camera/dialogs/dcam_control_dlg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "camera/point_grey_class.h"

#include "links/dtu/dtu_control.h"
#include "links/field/preset_ctrl.h"
#include "links/field/ptlc_commands.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "services/file_manage.h"
#include "settings/ccu_config_set.h"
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

// The index is the mode number kept in ENFORCE_MODE, so the order is fixed. The list box shows
// four of the six, chosen by the tables below: position 3 is mode 4 in kSpeedModes but mode 5 in
// kRedLightModes.
const char* const kModeNames[6] = {"단속중지", "속도위반", "버스전용차로", "신호+속도 동시", "갓길위반", "신호위반"};
constexpr int kSpeedModes[4] = {0, 1, 2, 4};
constexpr int kRedLightModes[4] = {0, 1, 3, 5};

// Three columns: the pan-tilt-lens unit and the image switches; the camera, its
// information, rotation, virtual signal and tests; speeds, mode, lamps and the bus lane.
constexpr int A = 4, B = 152, C = 300;

// Two orders in this table matter to the code. The six shutter buttons need consecutive ids,
// because handlers and Refresh compute IDC_DCAM_SHUTTER_1 + level - 1, so level 3 is the button
// "3(1500)". The lines of the trigger-kind and rotation lists are stored by index, so swapping two
// lines changes the meaning of the saved value. Items with id -1 are labels and frames that no
// handler looks up.
const ui::DlgItem kItems[] = {
    // Column A.
    {-1, Ctl::Group, "차선", A, 2, 144, 28},
    {IDC_DCAM_SLOT1, Ctl::Radio, "0", A + 6, 14, 40, 12, ui::kGroup},
    {IDC_DCAM_SLOT2, Ctl::Radio, "0", A + 52, 14, 40, 12},
    {IDC_DCAM_SLOT3, Ctl::Radio, "0", A + 98, 14, 40, 12},
    {-1, Ctl::Group, "PAN / TILT", A, 32, 144, 100},
    {IDC_DCAM_UP, Ctl::Button, "UP", A + 50, 42, 40, 13},
    {IDC_DCAM_LEFT, Ctl::Button, "LEFT", A + 8, 56, 40, 13},
    {IDC_DCAM_RIGHT, Ctl::Button, "RIGHT", A + 92, 56, 40, 13},
    {IDC_DCAM_DOWN, Ctl::Button, "DOWN", A + 50, 70, 40, 13},
    {-1, Ctl::Static, "Time", A + 6, 88, 22, 8},
    {IDC_DCAM_PT_TIME, Ctl::Edit, "", A + 30, 86, 24, 12, ui::kCenter},
    {IDC_DCAM_PT_MOVING, Ctl::Check, "Moving Check", A + 62, 87, 76, 10},
    {-1, Ctl::Static, "PAN", A + 6, 102, 18, 8},
    {IDC_DCAM_PAN_EDIT, Ctl::Edit, "", A + 26, 100, 34, 12, ui::kCenter | ui::kReadOnly},
    {-1, Ctl::Static, "TILT", A + 66, 102, 18, 8},
    {IDC_DCAM_TILT_EDIT, Ctl::Edit, "", A + 86, 100, 34, 12, ui::kCenter | ui::kReadOnly},
    {IDC_DCAM_PT_SAVE, Ctl::Button, "Save", A + 6, 115, 40, 13},
    {IDC_DCAM_PT_REQ, Ctl::Button, "REQ", A + 50, 115, 40, 13},
    {-1, Ctl::Group, "LENS", A, 134, 144, 106},
    {IDC_DCAM_ZOOM_WIDE, Ctl::Button, "W+", A + 6, 146, 30, 13},
    {IDC_DCAM_ZOOM_TELE, Ctl::Button, "T-", A + 38, 146, 30, 13},
    {IDC_DCAM_FOCUS_FAR, Ctl::Button, "F+", A + 76, 146, 30, 13},
    {IDC_DCAM_FOCUS_NEAR, Ctl::Button, "N-", A + 108, 146, 30, 13},
    {IDC_DCAM_IRIS_OPEN, Ctl::Button, "O-", A + 6, 162, 30, 13},
    {IDC_DCAM_IRIS_CLOSE, Ctl::Button, "C+", A + 38, 162, 30, 13},
    {IDC_DCAM_IRIS_LOCK, Ctl::Check, "IRIS Lock", A + 76, 163, 62, 10},
    {-1, Ctl::Static, "Time", A + 6, 180, 22, 8},
    {IDC_DCAM_LENS_TIME, Ctl::Edit, "", A + 30, 178, 24, 12, ui::kCenter},
    {IDC_DCAM_LENS_MOVING, Ctl::Check, "Moving Check", A + 62, 179, 76, 10},
    {IDC_DCAM_ZOOM_EDIT, Ctl::Edit, "", A + 6, 194, 40, 12, ui::kCenter},
    {IDC_DCAM_FOCUS_EDIT, Ctl::Edit, "", A + 50, 194, 40, 12, ui::kCenter},
    {IDC_DCAM_IRIS_EDIT, Ctl::Edit, "", A + 94, 194, 40, 12, ui::kCenter},
    {IDC_DCAM_ZOOM_BTN, Ctl::Button, "ZOOM", A + 6, 208, 40, 13},
    {IDC_DCAM_FOCUS_BTN, Ctl::Button, "FOCUS", A + 50, 208, 40, 13},
    {IDC_DCAM_IRIS_BTN, Ctl::Button, "IRIS", A + 94, 208, 40, 13},
    {IDC_DCAM_DCAM_SAVE, Ctl::Button, "Save DCam", A + 6, 224, 56, 13},
    {IDC_DCAM_DISP_DCAM, Ctl::Check, "Disp DCam", A + 70, 225, 66, 10},
    {-1, Ctl::Group, "영상", A, 242, 144, 74},
    {IDC_DCAM_VIDEO_DISPLAY, Ctl::Check, "Video Display", A + 6, 254, 66, 10},
    {IDC_DCAM_VIDEO_SIZE, Ctl::Check, "Video Size", A + 74, 254, 66, 10},
    {IDC_DCAM_SAVE_IMAGE, Ctl::Check, "Save Image", A + 6, 266, 66, 10},
    {IDC_DCAM_VIDEO_SAVE, Ctl::Check, "Video Save", A + 74, 266, 66, 10},
    {IDC_DCAM_TEST_IMAGE, Ctl::Check, "B", A + 6, 278, 30, 10},
    {IDC_DCAM_PLATE_SAVE, Ctl::Check, "Plate", A + 38, 278, 34, 10},
    {IDC_DCAM_SAVE_NTSC, Ctl::Button, "Save NTSC", A + 74, 276, 64, 13},
    {IDC_DCAM_DETECT_DISTANCE, Ctl::Button, "검지거리", A + 6, 296, 44, 13},
    {IDC_DCAM_LOOP_DISTANCE, Ctl::Edit, "", A + 54, 296, 30, 12, ui::kReadOnly | ui::kCenter},

    // Column B.
    {-1, Ctl::Group, "Camera", B, 2, 144, 100},
    {IDC_DCAM_SHUTTER_1, Ctl::Radio, "1(500)", B + 6, 14, 44, 10, ui::kGroup},
    {IDC_DCAM_SHUTTER_1 + 1, Ctl::Radio, "2(1000)", B + 50, 14, 44, 10},
    {IDC_DCAM_SHUTTER_1 + 2, Ctl::Radio, "3(1500)", B + 94, 14, 46, 10},
    {IDC_DCAM_SHUTTER_1 + 3, Ctl::Radio, "4(2000)", B + 6, 26, 44, 10},
    {IDC_DCAM_SHUTTER_1 + 4, Ctl::Radio, "5(2500)", B + 50, 26, 44, 10},
    {IDC_DCAM_SHUTTER_1 + 5, Ctl::Radio, "6(3000)", B + 94, 26, 46, 10},
    {-1, Ctl::Static, "Shutter", B + 6, 42, 30, 8},
    {IDC_DCAM_SHUTTER_TEXT, Ctl::Static, "", B + 38, 41, 30, 10, ui::kBorder},
    {-1, Ctl::Static, "Gain", B + 76, 42, 20, 8},
    {IDC_DCAM_GAIN_TEXT, Ctl::Static, "", B + 98, 41, 30, 10, ui::kBorder},
    {IDC_DCAM_GAIN, Ctl::Slider, "", B + 6, 54, 132, 14},
    {-1, Ctl::Static, "Strobe", B + 6, 72, 30, 8},
    {IDC_DCAM_STROBE, Ctl::Edit, "", B + 38, 70, 34, 12, ui::kCenter},
    {IDC_DCAM_CAMERA_SET, Ctl::Button, "Camera 설정", B + 76, 69, 62, 13},
    {IDC_DCAM_ALIVE, Ctl::Button, "Alive", B + 6, 85, 40, 13},
    {IDC_DCAM_INFO, Ctl::ListBox, "", B, 104, 144, 56},
    {-1, Ctl::Group, "영상 회전", B, 162, 144, 30},
    {IDC_DCAM_ROTATE_DIRECT, Ctl::DropList, "＋\n－", B + 6, 174, 28, 60},
    {IDC_DCAM_ROTATE_CAMERA, Ctl::DropList, "0\n1", B + 38, 174, 28, 60},
    {IDC_DCAM_ROTATE_RATE, Ctl::Edit, "", B + 70, 174, 30, 12, ui::kCenter},
    {IDC_DCAM_ROTATE, Ctl::Button, "Rotate", B + 104, 173, 34, 13},
    {-1, Ctl::Group, "가상신호", B, 194, 144, 30},
    {IDC_DCAM_VIRTUAL_UNIT, Ctl::DropList, "", B + 6, 206, 40, 60},
    {IDC_DCAM_VIRTUAL_SIGNAL, Ctl::Button, "가상신호 위반", B + 52, 205, 86, 13},
    {-1, Ctl::Group, "시험", B, 226, 144, 108},
    {IDC_DCAM_TEST_CAPTURE, Ctl::Button, "Test Capture", B + 6, 238, 64, 13},
    {IDC_DCAM_FULL_CAPTURE, Ctl::Button, "Full Capture", B + 74, 238, 64, 13},
    {IDC_DCAM_FLASH_TEST, Ctl::Button, "L-Test", B + 6, 254, 36, 13},
    {IDC_DCAM_FLASH_COUNT, Ctl::DropDown, "1\n2\n1\n2\n3\n4\n5", B + 44, 254, 26, 80},
    {IDC_DCAM_PASS_VEHICLE, Ctl::Button, "Pass Vehicle", B + 74, 254, 64, 13},
    {IDC_DCAM_DTU_STATUS, Ctl::Button, "DTU Status", B + 6, 270, 64, 13},
    {IDC_DCAM_REQ_CONFIG, Ctl::Button, "Req Config", B + 74, 270, 64, 13},
    {IDC_DCAM_LANE_TYPE, Ctl::Button, "Lane Type", B + 6, 286, 64, 13},
    {IDC_DCAM_REQ_TRAFFIC, Ctl::Button, "Req Traffic", B + 74, 286, 64, 13},
    {IDC_DCAM_DSU_RESET, Ctl::Button, "DSU Reset", B + 6, 302, 64, 13},
    {IDC_DCAM_MPU_RESET, Ctl::Button, "MPU Reset", B + 74, 302, 64, 13},
    {IDC_DCAM_LOOP_RESET, Ctl::Button, "Loop Reset", B + 6, 318, 64, 13},

    // Column C.
    {IDC_DCAM_OPERATION, Ctl::Static, "", C + 4, 6, 136, 8},
    {IDC_DCAM_MODEL, Ctl::Static, "", C + 4, 18, 136, 8},
    {-1, Ctl::Group, "속도", C, 30, 144, 48},
    {-1, Ctl::Static, "단속속도", C + 6, 44, 36, 8},
    {IDC_DCAM_CAR_LIMIT, Ctl::Edit, "", C + 42, 42, 24, 12, ui::kCenter},
    {IDC_DCAM_TRUCK_LIMIT, Ctl::Edit, "", C + 68, 42, 24, 12, ui::kCenter},
    {IDC_DCAM_SPEED_SET, Ctl::Button, "속도 설정", C + 96, 41, 44, 13},
    {-1, Ctl::Static, "도로속도", C + 6, 60, 36, 8},
    {IDC_DCAM_CAR_LOAD, Ctl::Edit, "", C + 42, 58, 24, 12, ui::kCenter},
    {IDC_DCAM_TRUCK_LOAD, Ctl::Edit, "", C + 68, 58, 24, 12, ui::kCenter},
    {IDC_DCAM_ROAD_SET, Ctl::Button, "도로 설정", C + 96, 57, 44, 13},
    {-1, Ctl::Group, "단속모드", C, 80, 144, 46},
    {IDC_DCAM_MODE, Ctl::DropList, "", C + 6, 92, 86, 80},
    {IDC_DCAM_MODE_SET, Ctl::Button, "단속모드", C + 96, 91, 44, 13},
    {IDC_DCAM_TRIGGER_KIND, Ctl::DropList, "위반차량만 검지\n통과차량 전체 검지", C + 6, 108, 134, 60},
    {-1, Ctl::Group, "조명 / 검지", C, 128, 144, 96},
    {IDC_DCAM_LAMP_ON, Ctl::Radio, "ON", C + 6, 140, 30, 10, ui::kGroup},
    {IDC_DCAM_LAMP_OFF, Ctl::Radio, "OFF", C + 38, 140, 30, 10},
    {IDC_DCAM_P_START, Ctl::Button, "P_Start", C + 70, 138, 34, 13},
    {IDC_DCAM_P_STOP, Ctl::Button, "Stop", C + 106, 138, 34, 13},
    {IDC_DCAM_LOOP_ON, Ctl::Button, "Loop ON", C + 6, 154, 64, 13},
    {IDC_DCAM_LOOP_OFF, Ctl::Button, "OFF", C + 74, 154, 66, 13},
    {-1, Ctl::Static, "야간 신호등", C + 6, 174, 50, 8},
    {IDC_DCAM_NIGHT_LAMP, Ctl::DropList, "", C + 56, 172, 84, 60},
    {IDC_DCAM_NIGHT_SET, Ctl::Button, "야간단속", C + 96, 187, 44, 13},
    {-1, Ctl::Static, "신호등 입력", C + 6, 206, 50, 8},
    {IDC_DCAM_LAMP_INPUT, Ctl::DropList, "", C + 56, 204, 84, 60},
    {-1, Ctl::Group, "버스전용차로", C, 226, 144, 30},
    {IDC_DCAM_BUS_START, Ctl::Radio, "버스전용차로 시작", C + 6, 240, 68, 10, ui::kGroup},
    {IDC_DCAM_BUS_END, Ctl::Radio, "버스전용차로 종료", C + 74, 240, 68, 10},
    {IDC_DCAM_CLOSE, Ctl::Button, "닫  기", C + 84, 318, 56, 14},
};

// The columns just fit: column C starts at 300 and its frames are 144 wide, ending at 444 of 448,
// and the lowest button ends at 318 + 14 = 332 of 336.
const ui::DlgTemplate kTemplate{138, kDcamControlTitle, 448, 336, "굴림", 9, 0, kItems};

// Bit of a lane in the enforce-lane mask: lane 1 gives 1, lane 3 gives 4. A lane outside 1 to 4
// gives 0, so a camera without a loop lane adds nothing when the bits are joined.
int LaneBit(int lane) { return lane >= 1 && lane <= 4 ? (1 << (lane - 1)) : 0; }

// The position in this list is the value itself: it goes unchanged into LAMP_ENF_SELECT and the
// DTU record, so entries may be added at the end but not reordered.
const char* const kNightLamp[] = {"발생안함", "좌회전+적색"};
// Likewise stored by position, in INTUT_LAMP_TYPE.
const char* const kLampInput[] = {"Auto(CT)", "가상신호발생기"};
const char* const kSignalUnits[] = {"1번", "2번"};

// The timed move of each pan/tilt and lens button: item (0 pan, 1 tilt, 2 zoom, 3 focus,
// 4 iris) and direction.
struct Jog {
  int id;
  BYTE item, direction;
  // Chooses which of two independent sets a button uses: the held-button field, the repeat timer,
  // the "moving" check box and the edit field with the move time.
  bool pan_tilt;
};
// The constructor maps the buttons from this table and JogOf looks them up in it, so a further jog
// button needs a row here and an item in kItems. The centre commands 151 to 154 send the same item
// and direction pairs as LEFT, RIGHT, UP and DOWN.
constexpr Jog kJogs[] = {
    {IDC_DCAM_UP, 1, 0, true},          {IDC_DCAM_DOWN, 1, 1, true},        {IDC_DCAM_LEFT, 0, 0, true},
    {IDC_DCAM_RIGHT, 0, 1, true},       {IDC_DCAM_ZOOM_WIDE, 2, 1, false},  {IDC_DCAM_ZOOM_TELE, 2, 0, false},
    {IDC_DCAM_FOCUS_FAR, 3, 1, false},  {IDC_DCAM_FOCUS_NEAR, 3, 0, false}, {IDC_DCAM_IRIS_OPEN, 4, 0, false},
    {IDC_DCAM_IRIS_CLOSE, 4, 1, false},
};

// Returns a pointer into the constant table, valid for the whole run, or null for an id that is no
// jog button; both callers test for null.
const Jog* JogOf(int id) {
  for (const Jog& j : kJogs) {
    if (j.id == id) return &j;
  }
  return nullptr;
}

}  // namespace

// Stores the pointers without taking ownership and registers the handlers; no control exists yet,
// so nothing here may touch one outside a lambda. The settings pointer is used without a test and
// must be valid for the dialog's whole life. The camera, pan-tilt-lens and DTU pointers may be
// null: their users test them and skip the hardware part.
CDcamControlDlg::CDcamControlDlg(CLocalInfoSet* settings, CPointGreyClass* camera, IPtlcCommands* ptlc,
                                 CDtuControl* dtu, CLoginConfirm* login, CWnd* parent)
    : CDialog(kTemplate, parent),
      m_pEnforceSet(settings),
      m_pPointGrey(camera),
      m_pPtlcControl(ptlc),
      m_pDtuControl(dtu),
      m_pLogInDlg(login) {
  // One handler serves both pairs of speeds: false edits the enforcement limits, true the road
  // speeds.
  MapClicked(IDC_DCAM_SPEED_SET, [this] { OnSpeedChange(false); });
  MapClicked(IDC_DCAM_ROAD_SET, [this] { OnSpeedChange(true); });
  MapClicked(IDC_DCAM_SLOT1, [this] { OnSlotButton(1); });
  MapClicked(IDC_DCAM_SLOT2, [this] { OnSlotButton(2); });
  MapClicked(IDC_DCAM_SLOT3, [this] { OnSlotButton(3); });
  MapClicked(IDC_DCAM_MODE_SET, [this] { OnModeChange(); });
  MapSelChange(IDC_DCAM_MODE, [this] {
    // Choosing an entry just remembers the mode. OnModeChange applies it when the mode button is
    // pressed.
    m_nEnforceMode = ModeOfSelection(ui::GetSel(this, IDC_DCAM_MODE));
    if (m_pEnforceSet->THIS_PROGRAM_KIND == 2 && m_nEnforceMode == 2 && m_pEnforceSet->TARGET_LANE[m_byCamNo] != 1) {
      ui::ShowMessageBox(GetSafeHwnd(), "단속차로가 [1]차로 아니면 버스전용 선택할 수 없음", "", MB_OK);
    }
  });
  MapClicked(IDC_DCAM_LAMP_ON, [this] { OnLamp(1); });
  MapClicked(IDC_DCAM_LAMP_OFF, [this] { OnLamp(0); });
  MapClicked(IDC_DCAM_LOOP_ON, [this] {
    // Both detect flags are switched together, whichever camera is shown.
    StoreShared(m_pEnforceSet->m_nDetectStart[0], 1);
    StoreShared(m_pEnforceSet->m_nDetectStart[1], 1);
    char t[96];
    std::snprintf(t, sizeof(t), "LOOP 검지 시작-Dcam[%d] : %d/%d", m_byCamNo, 1, 1);
    LogText(t);
  });
  MapClicked(IDC_DCAM_LOOP_OFF, [this] {
    StoreShared(m_pEnforceSet->m_nDetectStart[0], 0);
    StoreShared(m_pEnforceSet->m_nDetectStart[1], 0);
    StoreShared(m_pEnforceSet->m_bTrafficWatchOff[m_byCamNo], 1);
    char t[96];
    std::snprintf(t, sizeof(t), "LOOP 검지 종료-Dcam[%d] : %d/%d", m_byCamNo, 0, 0);
    LogText(t);
  });
  MapClicked(IDC_DCAM_TEST_CAPTURE, [this] {
    OutputDebugString("SOFT Trigger - Dcam");
    // The trigger value counts cameras from 1, so camera 0 sends 1 and camera 1 sends 2.
    SendSoftwareTrigger(static_cast<BYTE>(m_byCamNo + 1), false);
  });
  MapClicked(IDC_DCAM_DTU_STATUS, [this] {
    if (m_pDtuControl) m_pDtuControl->RequestDtuCurrentStatusData(0);
  });
  MapClicked(IDC_DCAM_CLOSE, [this] { OnCancel(); });
  MapMessage(WM_DCAM_SHOW_40C, [this](WPARAM w, LPARAM) -> LRESULT {
    ShowCamera(static_cast<int>(w & 0xFF));
    return 0;
  });
  // This dialog posts the same message number to the main window with codes 106 and 140. Those two
  // are not commands here: OnCenterCommand ignores them through its default case.
  MapMessage(WM_DCAM_CENTER_40E, [this](WPARAM w, LPARAM l) -> LRESULT {
    OnCenterCommand(static_cast<int>(w), l);
    return 0;
  });
  MapMessage(0x41F, [](WPARAM, LPARAM) -> LRESULT { return 0; });

  // Pan-tilt-lens unit: the jog buttons act while held.
  for (const Jog& j : kJogs) {
    const int id = j.id;
    // Press and release are mapped separately, instead of one click, because OnJog has to know how
    // long the button stays down.
    MapCommand(id, BN_PUSHED, [this, id] { OnJog(id, true); });
    MapCommand(id, BN_UNPUSHED, [this, id] { OnJog(id, false); });
  }
  MapClicked(IDC_DCAM_PT_MOVING, [this] { m_bPanTiltMoving = Checked(IDC_DCAM_PT_MOVING) ? 1 : 0; });
  MapClicked(IDC_DCAM_LENS_MOVING, [this] { m_bLensMoving = Checked(IDC_DCAM_LENS_MOVING) ? 1 : 0; });
  MapClicked(IDC_DCAM_ZOOM_BTN, [this] { OnLensValue(IDC_DCAM_ZOOM_EDIT); });
  MapClicked(IDC_DCAM_FOCUS_BTN, [this] { OnLensValue(IDC_DCAM_FOCUS_EDIT); });
  MapClicked(IDC_DCAM_IRIS_BTN, [this] { OnLensValue(IDC_DCAM_IRIS_EDIT); });
  MapClicked(IDC_DCAM_PT_SAVE, [this] {
    // The store waits for the unit's status answer.
    if (m_pPtlcControl) m_pPtlcControl->RequestPtlcStatusData(m_byCamNo);
    // When the timer fires, OnTimer calls SaveCurrentPanTilt, which stores the position from the
    // unit's status record and not what the edit fields show.
    SetTimer(kDcamSavePanTiltTimer, 500);
  });
  MapClicked(IDC_DCAM_DCAM_SAVE, [this] {
    // The save below takes the gain from the driver's nGainValue, so the gain is asked for first.
    if (m_pPointGrey) m_pPointGrey->CameraGetGain(m_byCamNo);
    SaveCurrentFocusAndCamera();
    ShowCameraInfoList();
  });
  MapClicked(IDC_DCAM_PT_REQ, [this] {
    if (m_pPtlcControl) m_pPtlcControl->RequestPtlcStatusData(m_byCamNo);
  });
  MapClicked(IDC_DCAM_IRIS_LOCK, [this] {
    const int c = m_byCamNo;
    const int hold = Checked(IDC_DCAM_IRIS_LOCK) ? 1 : 0;
    StoreShared(m_pEnforceSet->m_bIrisLock[c], hold);
    // While the lock is on, the operator cannot move the iris by hand, as both iris buttons are
    // disabled.
    for (int id : {IDC_DCAM_IRIS_OPEN, IDC_DCAM_IRIS_CLOSE}) {
      if (CWnd* w = GetDlgItem(id)) w->EnableWindow(hold == 0);
    }
    // The camera number sits in the low bits beside the constant, so camera 1 sends 0x50001. The
    // status timer repeats this notice every two seconds for as long as the lock is set.
    NotifyMain(WM_MAIN_NOTICE_410, 234, c | 0x50000);
  });
  MapClicked(IDC_DCAM_DISP_DCAM, [this] { m_bDispDCam = Checked(IDC_DCAM_DISP_DCAM) ? 1 : 0; });
  // Within this dialog this is the one place that turns the poll on. The lamp buttons and the
  // flash test turn it off, so after either of them the poll stays off until this button is
  // pressed.
  MapClicked(IDC_DCAM_P_START, [this] { StoreShared(m_pEnforceSet->m_byPtlcPoll[m_byCamNo], 1); });
  MapClicked(IDC_DCAM_P_STOP, [this] { StoreShared(m_pEnforceSet->m_byPtlcPoll[m_byCamNo], 0); });

  // Camera.
  MapMessage(WM_HSCROLL, [this](WPARAM w, LPARAM l) -> LRESULT {
    CWnd* bar = GetDlgItem(IDC_DCAM_GAIN);
    // The handle test keeps other horizontal scroll sources out. Codes 0 to SB_THUMBTRACK (5) are
    // steps, pages and dragging; the end-of-scroll code 8 is left out, so letting go of the slider
    // does not send the gain once more.
    if (bar && bar->GetSafeHwnd() == reinterpret_cast<HWND>(l) && LOWORD(w) <= SB_THUMBTRACK) {
      auto* slider = dynamic_cast<CSliderCtrl*>(bar);
      OnGainMoved(slider ? slider->GetPos() : 0);
    }
    return 0;
  });
  // The level is captured by value, since the loop variable is gone by the time a button is
  // clicked.
  for (int level = 1; level <= 6; ++level) {
    MapClicked(IDC_DCAM_SHUTTER_1 + level - 1, [this, level] { OnShutterLevel(level); });
  }
  MapClicked(IDC_DCAM_CAMERA_SET, [this] { OnCameraSet(); });
  MapClicked(IDC_DCAM_ALIVE, [this] {
    if (m_pPointGrey) m_pPointGrey->CameraAlive(m_byCamNo);
  });

  // Lane, lamps and the bus lane.
  MapSelChange(IDC_DCAM_TRIGGER_KIND, [this] { OnTriggerKind(); });
  MapSelChange(IDC_DCAM_NIGHT_LAMP, [this] {
    const int sel = ui::GetSel(this, IDC_DCAM_NIGHT_LAMP);
    // With nothing selected the index is negative and the last choice stays. The choice takes
    // effect when OnNightLampSet runs.
    if (sel >= 0) m_nLampEnfSelect = sel;
  });
  MapClicked(IDC_DCAM_NIGHT_SET, [this] { OnNightLampSet(); });
  MapSelChange(IDC_DCAM_LAMP_INPUT, [this] { OnLampInput(); });
  MapClicked(IDC_DCAM_BUS_START, [this] { OnBusLane(true); });
  MapClicked(IDC_DCAM_BUS_END, [this] { OnBusLane(false); });

  // Images, tests, rotation and the virtual signal.
  MapClicked(IDC_DCAM_VIDEO_DISPLAY, [this] {
    const int c = m_byCamNo;
    const int on = Checked(IDC_DCAM_VIDEO_DISPLAY) ? 1 : 0;
    StoreShared(m_pEnforceSet->m_bContImage[c], on);
    if (on) {
      // VideoTick asks for one picture per tick, so live video here runs at about one frame a
      // second.
      SetTimer(kDcamVideoTimer, 1000);
    } else {
      KillTimer(kDcamVideoTimer);
      // VideoTick sets the request kind to 2 on each tick; switching off must put it back to 0, or
      // the last request would stay pending.
      StoreShared(m_pEnforceSet->m_nReqImageKind[c], 0);
    }
  });
  MapClicked(IDC_DCAM_VIDEO_SIZE, [this] {
    StoreShared(m_pEnforceSet->bVideoSize, Checked(IDC_DCAM_VIDEO_SIZE) ? 1 : 0);
    NotifyMain(WM_MAIN_NOTICE_410, 206, 0);
  });
  MapClicked(IDC_DCAM_SAVE_IMAGE, [this] { StoreShared(m_pEnforceSet->m_bTrackImageSave, Checked(IDC_DCAM_SAVE_IMAGE) ? 1 : 0); });
  MapClicked(IDC_DCAM_VIDEO_SAVE, [this] {
    StoreShared(m_pEnforceSet->m_bVideoSaveReq[m_byCamNo], Checked(IDC_DCAM_VIDEO_SAVE) ? 1 : 0);
  });
  MapClicked(IDC_DCAM_TEST_IMAGE, [this] { StoreShared(m_pEnforceSet->m_bTestImageSaveReq, Checked(IDC_DCAM_TEST_IMAGE) ? 1 : 0); });
  MapClicked(IDC_DCAM_PLATE_SAVE, [this] {
    StoreShared(m_pEnforceSet->m_bPlateRegionSaveReq[m_byCamNo], Checked(IDC_DCAM_PLATE_SAVE) ? 1 : 0);
  });
  MapClicked(IDC_DCAM_FULL_CAPTURE, [this] {
    // The request flag is set before the trigger goes out, because the frame the trigger causes
    // could otherwise arrive before the flag.
    StoreShared(m_pEnforceSet->m_bFullImageSaveReq[m_byCamNo], 1);
    OutputDebugString("Full Image - SOFT Trigger - Dcam");
    SendSoftwareTrigger(static_cast<BYTE>(m_byCamNo + 1), false);
  });
  MapClicked(IDC_DCAM_FLASH_TEST, [this] { OnFlashTest(); });
  MapClicked(IDC_DCAM_SAVE_NTSC, [] {
    // The other program is found by its window title; if no such window exists the click does
    // nothing.
    if (HWND w = FindWindow(nullptr, "CLS Control")) ::PostMessage(w, 0x427, 0, 0);
  });
  MapSelChange(IDC_DCAM_ROTATE_DIRECT, [this] {
    const int sel = ui::GetSel(this, IDC_DCAM_ROTATE_DIRECT);
    if (sel >= 0) m_nRotateDirect = sel;
  });
  MapSelChange(IDC_DCAM_ROTATE_CAMERA, [this] {
    const int sel = ui::GetSel(this, IDC_DCAM_ROTATE_CAMERA);
    // The rotation has a camera choice of its own. OnRotate saves for this camera, which need not
    // be the one the dialog shows.
    if (sel >= 0) m_byRotateCam = static_cast<BYTE>(sel);
  });
  MapClicked(IDC_DCAM_ROTATE, [this] { OnRotate(); });
  MapClicked(IDC_DCAM_VIRTUAL_SIGNAL, [this] { OnVirtualSignal(); });
  MapClicked(IDC_DCAM_LOOP_RESET, [this] {
    char t[64];
    std::snprintf(t, sizeof(t), "DetectorSoftReset-Dcam[%d]", m_byCamNo);
    LogText(t);
  });
  MapClicked(IDC_DCAM_REQ_CONFIG, [this] {
    char t[64];
    std::snprintf(t, sizeof(t), "RequestConfigUpload-Dcam[%d]", m_byCamNo);
    LogText(t);
  });
  MapClicked(IDC_DCAM_LANE_TYPE, [this] {
    const CLocalInfoSet& s = *m_pEnforceSet;
    char t[96];
    std::snprintf(t, sizeof(t), "SetLaneType-Dcam[%d]: %d/%d/%d", m_byCamNo, s.LANE_KIND[0] & 0xFF, s.LANE_KIND[1] & 0xFF,
                  s.LANE_KIND[2] & 0xFF);
    LogText(t);
  });
  MapClicked(IDC_DCAM_REQ_TRAFFIC, [this] {
    char t[64];
    std::snprintf(t, sizeof(t), "RequestTrafficInfo-Dcam[%d]", m_byCamNo);
    LogText(t);
  });
  MapClicked(IDC_DCAM_PASS_VEHICLE, [] { OutputDebugString("ONE Trigger - Dcam"); });
}

CDcamControlDlg::~CDcamControlDlg() = default;

BOOL CDcamControlDlg::OnInitDialog() {
  // The base call comes first, as the code below looks up controls that must already exist.
  CDialog::OnInitDialog();
  m_pFileManage = std::make_unique<CFileManage>(m_pEnforceSet, 0, 0);
  // Without a pan-tilt-lens unit there is no preset control, and m_pPresetCtrl stays null; its
  // users test for that.
  if (m_pPtlcControl) m_pPresetCtrl = std::make_unique<CPresetCtrl>(m_pEnforceSet, m_pPtlcControl, this);
  m_byCamNo = 0;
  auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(IDC_DCAM_MODE));
  const int* modes = m_pEnforceSet->THIS_PROGRAM_KIND == 2 ? kSpeedModes : kRedLightModes;
  // Adds the names in the order of the table that ModeOfSelection reads, so the list position can
  // be turned back into a mode. Both places must choose the table by the same THIS_PROGRAM_KIND
  // test.
  for (int i = 0; combo && i < 4; ++i) combo->AddString(kModeNames[modes[i]]);
  // The same limits as the gain check in OnCameraSet, so each slider position is a gain that
  // OnCameraSet accepts.
  if (auto* bar = dynamic_cast<CSliderCtrl*>(GetDlgItem(IDC_DCAM_GAIN))) bar->SetRange(0, 480);
  m_pLocalStatus = m_Blocks.OpenLocalStatusInfo();
  m_bPanTiltPresetSet = 1;
  m_bPanTiltMoving = m_bLensMoving = 0;
  const CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
  m_nLampEnfSelect = mem ? mem->LAMP_ENF_SELECT : 0;
  const int lane = m_pEnforceSet->nCamLoopChasun[0];
  // The mode belongs to a lane, not to a camera, so the lane of camera 0 is looked up first; -1
  // stands for no usable lane and fails the test below.
  const int mode = lane >= 1 && lane <= 4 ? LoadShared(m_pEnforceSet->ENFORCE_MODE[lane - 1]) : -1;
  // Modes 3 and 5 are the two that involve the traffic signal. In other modes the two lamp lists
  // are left empty.
  if (mode == 3 || mode == 5) {
    ui::AddTable(this, IDC_DCAM_NIGHT_LAMP, ui::TextTable{kNightLamp, 2}, 2);
    ui::AddTable(this, IDC_DCAM_LAMP_INPUT, ui::TextTable{kLampInput, 2}, 2);
  }
  ui::AddTable(this, IDC_DCAM_VIRTUAL_UNIT, ui::TextTable{kSignalUnits, 2}, 2);
  ui::SetSel(this, IDC_DCAM_VIRTUAL_UNIT, 0);
  // By day (night flag 0) the trigger type becomes 1, the list entry for detecting each passing
  // vehicle; at night it becomes 0, violators alone. OnModeChange applies the same day and night
  // rule.
  StoreShared(m_pEnforceSet->m_nTriggerType, LoadShared(m_pEnforceSet->nNightMode[0]) == 0 ? 1 : 0);
  return TRUE;
}

// Turns a list position into a mode number: position 2 is mode 2 on a program of kind 2 and mode 3
// otherwise. No selection or a position past 3 gives -1, which OnModeChange refuses.
int CDcamControlDlg::ModeOfSelection(int sel) const {
  if (sel < 0 || sel > 3) return -1;
  return m_pEnforceSet->THIS_PROGRAM_KIND == 2 ? kSpeedModes[sel] : kRedLightModes[sel];
}

// Mode of the lane the shown camera watches, or -1 when that lane is not 1 to 4. The value -1
// equals none of the modes callers compare with, so they treat it as "no special mode".
int CDcamControlDlg::LaneMode() const {
  const int lane = m_pEnforceSet->nCamLoopChasun[m_byCamNo];
  if (lane < 1 || lane > 4) return -1;
  return LoadShared(m_pEnforceSet->ENFORCE_MODE[lane - 1]);
}

// Slot, counted from 1, whose road lane is the camera's target lane: with lanes 2, 3, 0 and target
// 3 the result is 2. If two slots match, the later one wins; if none does the result is 1, so
// callers can subtract 1 and always have an index from 0 to 2.
int CDcamControlDlg::SlotOfTarget() const {
  const CLocalInfoSet& s = *m_pEnforceSet;
  int slot = 1;
  for (int k = 0; k < 3; ++k) {
    if (s.nChasunLane[m_byCamNo][k] == s.TARGET_LANE[m_byCamNo]) slot = k + 1;
  }
  return slot;
}

// Entry point for showing the dialog. m_byCamNo has to be set before Refresh and
// ShowCameraInfoList, since both read it. A number other than 1 selects camera 0, which keeps the
// index inside the two-camera arrays.
void CDcamControlDlg::ShowCamera(int camera) {
  CLocalInfoSet& s = *m_pEnforceSet;
  m_byCamNo = static_cast<BYTE>(camera == 1 ? 1 : 0);
  ShowWindow(SW_SHOW);
  Refresh();
  ShowCameraInfoList();
  // Refresh has just cleared the check boxes for plate, video and test image saving, so the flags
  // behind them are cleared as well and box and flag agree.
  StoreShared(s.m_bPlateRegionSaveReq[m_byCamNo], 0);
  StoreShared(s.m_bFullImageSaveReq[m_byCamNo], 0);
  StoreShared(s.m_bVideoSaveReq[m_byCamNo], 0);
  StoreShared(s.m_bTestImageSaveReq, 0);
  // Runs until OnCancel stops it, so the status display works only while the dialog is open.
  SetTimer(kDcamStatusTimer, 2000);
}

// Fills the controls from the settings, the driver and the unit's status, and changes no setting
// itself. It is also called after a refused lane change to put the buttons back to what is really
// in force.
void CDcamControlDlg::Refresh() {
  const CLocalInfoSet& s = *m_pEnforceSet;
  const int c = m_byCamNo;
  const int slot_ids[3] = {IDC_DCAM_SLOT1, IDC_DCAM_SLOT2, IDC_DCAM_SLOT3};
  const CLocalMemorySet* memory = s.m_pLocalMemorySet;
  const int pt_save = memory ? memory->PT_SAVE_CHECK : 0;
  for (int k = 0; k < 3; ++k) {
    // A slot counts as used when it has a loop lane; the label is its road lane, which can be a
    // different number.
    const bool used = s.nChasunLoop[c][k] >= 1;
    const int road = used ? s.nChasunLane[c][k] : 0;
    // With pan-tilt presets in use, an unused slot 2 still offers lane 2.
    const bool preset_slot = k == 1 && !used && pt_save == 1;
    SetDlgItemText(slot_ids[k], used ? std::to_string(road).c_str() : (preset_slot ? "2" : "0"));
    if (auto* w = GetDlgItem(slot_ids[k])) w->EnableWindow(road != 0 || (k == 1 && pt_save != 0));
    CheckDlgButton(slot_ids[k], 0);
  }
  for (int k = 0; k < 3; ++k) {
    if (s.nChasunLane[c][k] == s.TARGET_LANE[c]) {
      CheckDlgButton(slot_ids[k], 1);
      // One button at most is ticked: the search stops at the first slot that holds the target
      // lane.
      break;
    }
  }
  CheckRadioButton(IDC_DCAM_LAMP_ON, IDC_DCAM_LAMP_OFF, LoadShared(s.nNightMode[c]) == 1 ? IDC_DCAM_LAMP_ON : IDC_DCAM_LAMP_OFF);
  SetDlgItemInt(IDC_DCAM_CAR_LOAD, LoadShared(s.CAR_LOAD_SPEED));
  SetDlgItemInt(IDC_DCAM_TRUCK_LOAD, LoadShared(s.TRUCK_LOAD_SPEED));
  SetDlgItemInt(IDC_DCAM_CAR_LIMIT, LoadShared(s.CAR_SPEED_LIMIT));
  SetDlgItemInt(IDC_DCAM_TRUCK_LIMIT, LoadShared(s.TRUCK_SPEED_LIMIT));
  if (s.THIS_PROGRAM_KIND == 1) {
    // On a program of kind 1 the truck speeds cannot be entered, and OnSpeedChange gives trucks
    // the car's value.
    for (int id : {IDC_DCAM_TRUCK_LOAD, IDC_DCAM_TRUCK_LIMIT}) GetDlgItem(id)->EnableWindow(FALSE);
  }
  const int mode = LaneMode();
  SetDlgItemText(IDC_DCAM_MODE, mode >= 0 && mode < 6 ? kModeNames[mode] : "");
  SetDlgItemText(IDC_DCAM_OPERATION, LoadShared(s.OPERATION_MODE) == 0 ? "[정상운영 모드]" : "[인수검사 모드]");
  const CLocalMemorySet* mem = s.m_pLocalMemorySet;
  if (mem) {
    char d[16];
    // The distance is kept in tenths: 45 is shown as "4.5".
    std::snprintf(d, sizeof(d), "%d.%d", mem->LOOP_DISTANCE / 10, mem->LOOP_DISTANCE % 10);
    SetDlgItemText(IDC_DCAM_LOOP_DISTANCE, d);
    // A first value, taken from the day setting. ShowCameraInfoList writes the same field from the
    // driver's current level soon after, and again on each status tick.
    SetDlgItemInt(IDC_DCAM_SHUTTER_TEXT, mem->DAY_SHUTTER[c]);
    SetDlgItemInt(IDC_DCAM_STROBE, mem->LIGHT_DELAY_TIME[c]);
    char model[40] = "";
    if (mem->CAMERA_SN == 1) std::snprintf(model, sizeof(model), "BFLY-PEG-31S4M #%d", c + 1);
    if (mem->CAMERA_SN == 2) std::snprintf(model, sizeof(model), "BFLY-PEG-50S4M #%d", c + 1);
    SetDlgItemText(IDC_DCAM_MODEL, model);
    if (mode == 3 || mode == 5) {
      ui::SetSel(this, IDC_DCAM_NIGHT_LAMP, mem->LAMP_ENF_SELECT);
      ui::SetSel(this, IDC_DCAM_LAMP_INPUT, mem->INTUT_LAMP_TYPE);
    }
    // Saving a pan-tilt position makes sense just when presets are in use, so the button is hidden
    // otherwise.
    if (CWnd* w = GetDlgItem(IDC_DCAM_PT_SAVE)) w->ShowWindow(mem->PT_SAVE_CHECK == 1 ? SW_SHOW : SW_HIDE);
  }
  // Bus lane: only a speed system whose lane is a bus lane, outside normal operation.
  const bool bus_buttons = s.THIS_PROGRAM_KIND != 1 && mode == 2 && LoadShared(s.OPERATION_MODE) != 0;
  for (int id : {IDC_DCAM_BUS_START, IDC_DCAM_BUS_END}) GetDlgItem(id)->EnableWindow(bus_buttons);
  if (s.THIS_PROGRAM_KIND != 1) {
    // In mode 4 OnSpeedChange does not read the truck limit and uses the car limit for both, so
    // the field is locked. Kind 1 is left out here, because this line would otherwise enable the
    // field that was disabled further up.
    GetDlgItem(IDC_DCAM_TRUCK_LIMIT)->EnableWindow(mode != 4);
  }
  if (bus_buttons) {
    CheckRadioButton(IDC_DCAM_BUS_START, IDC_DCAM_BUS_END,
                     LoadShared(s.nBusLaneState) == 2 ? IDC_DCAM_BUS_START : IDC_DCAM_BUS_END);
  }
  for (int id : {IDC_DCAM_PT_MOVING, IDC_DCAM_LENS_MOVING, IDC_DCAM_VIDEO_DISPLAY, IDC_DCAM_DISP_DCAM, IDC_DCAM_PLATE_SAVE,
                 IDC_DCAM_VIDEO_SAVE, IDC_DCAM_TEST_IMAGE}) {
    CheckDlgButton(id, 0);
  }
  // The flags follow the boxes cleared just above; a flag left at 1 would make the jog buttons
  // repeat although their box looks unticked.
  m_bPanTiltMoving = m_bLensMoving = m_bDispDCam = 0;
  if (m_pPointGrey) {
    const int level = m_pPointGrey->nShutterLevel[c];
    // A level outside 1 to 6 has no button, and the current tick then stays as it is.
    if (level >= 1 && level <= 6) CheckRadioButton(IDC_DCAM_SHUTTER_1, IDC_DCAM_SHUTTER_1 + 5, IDC_DCAM_SHUTTER_1 + level - 1);
    const int gain = m_pPointGrey->nGainValue[c];
    if (auto* bar = dynamic_cast<CSliderCtrl*>(GetDlgItem(IDC_DCAM_GAIN))) bar->SetPos(gain);
    SetDlgItemInt(IDC_DCAM_GAIN_TEXT, gain);
  }
  ShowPtlcStatus();
  for (int id : {IDC_DCAM_ZOOM_BTN, IDC_DCAM_ZOOM_EDIT, IDC_DCAM_FOCUS_BTN, IDC_DCAM_FOCUS_EDIT, IDC_DCAM_IRIS_BTN,
                 IDC_DCAM_IRIS_EDIT}) {
    GetDlgItem(id)->EnableWindow(TRUE);
  }
  // Starting values for the move times, which SendJog reads from these fields at the moment of
  // sending. They are reset on each Refresh.
  SetDlgItemText(IDC_DCAM_PT_TIME, "20");
  SetDlgItemText(IDC_DCAM_LENS_TIME, "3");
  SetDlgItemText(IDC_DCAM_FLASH_COUNT, "3");
  ui::SetSel(this, IDC_DCAM_TRIGGER_KIND, LoadShared(s.m_nTriggerType) == 1 ? 1 : 0);
  ShowRotation(SlotOfTarget());
  ui::SetSel(this, IDC_DCAM_ROTATE_CAMERA, 0);
  m_byRotateCam = 0;
}

// Shows the stored rotation of the shown camera for one slot, counted from 1. Without settings or
// with a slot outside 1 to 3 the fields keep their content. The rate is rounded to one decimal, so
// 0.37 appears as 0.4.
void CDcamControlDlg::ShowRotation(int slot) {
  const CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
  if (mem == nullptr || slot < 1 || slot > 3) return;
  const int c = m_byCamNo;
  m_nRotateDirect = mem->ROTATE_DIRECT[c][slot - 1] == 1 ? 1 : 0;
  ui::SetSel(this, IDC_DCAM_ROTATE_DIRECT, m_nRotateDirect);
  char rate[32];
  std::snprintf(rate, sizeof(rate), "%2.1f", static_cast<double>(mem->ROTATE_RATE[c][slot - 1]));
  SetDlgItemText(IDC_DCAM_ROTATE_RATE, rate);
}

// Hides the window instead of ending the dialog, so the object and its handlers stay alive for the
// next ShowCamera. The base method is not called for that reason.
void CDcamControlDlg::OnCancel() {
  CLocalInfoSet& s = *m_pEnforceSet;
  // Read now because m_byCamNo goes back to 0 near the end, while the flags to clear are those of
  // the camera that was shown.
  const int c = m_byCamNo;
  StoreShared(s.m_bContImage[c], 0);
  StoreShared(s.m_bTrackImageSave, 0);
  StoreShared(s.m_bPlateRegionSaveReq[c], 0);
  StoreShared(s.m_bFullImageSaveReq[c], 0);
  StoreShared(s.m_nReqImageKind[c], 0);
  StoreShared(s.m_bVideoSaveReq[c], 0);
  StoreShared(s.m_bTestImageSaveReq, 0);
  m_bPanTiltMoving = m_bLensMoving = m_bDispDCam = 0;
  // With the held buttons cleared and both repeat timers stopped, no move is sent on after the
  // window has been hidden.
  m_nPanTiltButton = m_nLensButton = 0;
  KillTimer(kDcamPanTiltTimer);
  KillTimer(kDcamLensTimer);
  if (LoadShared(s.bVideoSize) == 1) {
    NotifyMain(WM_MAIN_NOTICE_410, 206, 0);
    StoreShared(s.bVideoSize, 0);
    KillTimer(kDcamVideoTimer);
  }
  m_byCamNo = 0;
  KillTimer(kDcamStatusTimer);
  ShowWindow(SW_HIDE);
}

BOOL CDcamControlDlg::PreTranslateMessage(MSG* msg) {
  // Escape is swallowed here, as it would otherwise reach the dialog as a cancel and close the
  // panel.
  if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

// Finds the main window by its title on each call. The message is posted, so this returns before
// the main window has dealt with it, and with no main window it is dropped without a report.
// Values the receiver is to read must therefore be stored before the call.
void CDcamControlDlg::NotifyMain(UINT msg, WPARAM w, LPARAM l) {
  HWND main = FindWindow(nullptr, m_pEnforceSet->edition().window_title);
  if (main != nullptr) ::PostMessage(main, msg, w, l);
}

// Puts the text into the one shared log buffer and posts notice 240. A text longer than the buffer
// is cut, and the "%s" keeps a percent sign in the text from being read as a format.
void CDcamControlDlg::LogText(const std::string& text) {
  {
    // The lock covers the copy alone and ends with the inner block, so other threads are not held
    // up by the trace and the post.
    std::lock_guard<std::mutex> lock(m_pEnforceSet->m_csLogText);
    std::snprintf(m_pEnforceSet->m_szLogText, sizeof(m_pEnforceSet->m_szLogText), "%s", text.c_str());
  }
  OutputDebugString(text.c_str());
  NotifyMain(WM_MAIN_NOTICE_410, 240, 0);
}

// Sends the settings to the DTU that serves the shown camera. With one radar, unit 0 serves both
// cameras; with two, camera 1 has its own path through ControlDtuSettingData3. Any other radar
// count sends nothing. Callers change the DTU record before this call.
void CDcamControlDlg::SendDtuSettings() {
  if (m_pDtuControl == nullptr) return;
  const int radar = m_pEnforceSet->RADAR_NUMBER;
  if (radar == 1 || (radar == 2 && m_byCamNo == 0)) {
    m_pDtuControl->ControlDtuSettingData(0);
  } else if (radar == 2) {
    m_pDtuControl->ControlDtuSettingData3(2);
  }
}

// Rule for settings changed by the centre: allowed while the maintenance link is connected, or
// when the station is in a state that asks for no login. A remote command cannot answer a login
// dialog, so it is refused where an operator would be asked.
bool CDcamControlDlg::RemoteChangeAllowed() const {
  const CLocalInfoSet& s = *m_pEnforceSet;
  return LoadShared(s.bConnectMaintTcp) != 0 || !ProtectedChangeNeedsLogin(s);
}

// Spreads speeds that the caller has already stored in the shared settings. Kind 1 is the car, 2
// the truck and 3 both enforcement limits; it chooses the log text and what SaveSpeedLimit saves.
// With the maintenance link connected, the DTU records and the saved values are left alone and
// just the log and the notice go out.
void CDcamControlDlg::ChangeEnforceSpeed(int kind) {
  CLocalInfoSet& s = *m_pEnforceSet;
  const int c = m_byCamNo;
  char t[128] = "";
  if (kind == 1) std::snprintf(t, sizeof(t), "CAR Speed 변경-Dcam[%d]: %d/%d", c, LoadShared(s.CAR_LOAD_SPEED), LoadShared(s.CAR_SPEED_LIMIT));
  if (kind == 2) std::snprintf(t, sizeof(t), "TRUCK Speed 변경-Dcam[%d]: %d/%d", c, LoadShared(s.TRUCK_LOAD_SPEED), LoadShared(s.TRUCK_SPEED_LIMIT));
  if (kind == 3) std::snprintf(t, sizeof(t), "Enforce Speed 변경-Dcam[%d]: %d/%d", c, LoadShared(s.CAR_SPEED_LIMIT), LoadShared(s.TRUCK_SPEED_LIMIT));
  if (t[0] != '\0') LogText(t);
  if (LoadShared(s.bConnectMaintTcp) == 0) {
    for (int i = 0; i < s.ENF_THREAD_CNT && i < 2; ++i) {
      if (m_pDtuControl == nullptr) break;
      DtuSetData& r = m_pDtuControl->DtuRecord(i);
      // A speed travels as one byte, which is why callers keep it between 0 and 255.
      r.byCarSpeedLimit = static_cast<BYTE>(LoadShared(s.CAR_SPEED_LIMIT));
      r.byCarLoadSpeed = static_cast<BYTE>(LoadShared(s.CAR_LOAD_SPEED));
      r.byTruckSpeedLimit = static_cast<BYTE>(LoadShared(s.TRUCK_SPEED_LIMIT));
      r.byTruckLoadSpeed = static_cast<BYTE>(LoadShared(s.TRUCK_LOAD_SPEED));
      // Joins the lanes of the cameras in use: camera 0 on lane 1 and camera 1 on lane 3 give 1 +
      // 4 = 5.
      int mask = LaneBit(s.nCamLoopChasun[0]);
      if (s.ENF_CAMERA_CNT == 2) mask |= LaneBit(s.nCamLoopChasun[1]);
      r.byEnforceLaneMask = static_cast<BYTE>(mask);
      if (s.RADAR_NUMBER == 1) m_pDtuControl->ControlDtuSettingData(0);
      // With two radars, record 0 goes to the first unit and record 1 to the second.
      if (s.RADAR_NUMBER == 2) i == 0 ? m_pDtuControl->ControlDtuSettingData(0) : m_pDtuControl->ControlDtuSettingData3(2);
    }
    s.SaveSpeedLimit(static_cast<BYTE>(kind));
  }
  NotifyMain(WM_DCAM_CENTER_40E, 106, 0);
}

// Reads and checks the fields, asks for confirmation, and stores the speeds after that. Each early
// return leaves the settings untouched.
void CDcamControlDlg::OnSpeedChange(bool road) {
  CLocalInfoSet& s = *m_pEnforceSet;
  const int car_id = road ? IDC_DCAM_CAR_LOAD : IDC_DCAM_CAR_LIMIT;
  const int truck_id = road ? IDC_DCAM_TRUCK_LOAD : IDC_DCAM_TRUCK_LIMIT;
  int car = 0, truck = 0;
  if (!ui::ReadNumberInRange(this, car_id, 0, 255, &car)) {
    ui::ShowMessageBox(GetSafeHwnd(), "속도설정 오류 : 0 ~ 255", "", MB_OK | MB_ICONSTOP);
    return;
  }
  // Trucks get the car speed unless the truck field is in use, which for the limit means program
  // kind 2 in mode 1 or 2. The comparison further down then passes by itself.
  truck = car;
  const int mode = LaneMode();
  const bool truck_field = road ? s.THIS_PROGRAM_KIND != 1 : (s.THIS_PROGRAM_KIND == 2 && (mode == 1 || mode == 2));
  if (truck_field && !ui::ReadNumberInRange(this, truck_id, 0, 255, &truck)) {
    ui::ShowMessageBox(GetSafeHwnd(), "속도설정 오류 : 0 ~ 255", "", MB_OK | MB_ICONSTOP);
    return;
  }
  // A truck may not be allowed more than a car: car 80 with truck 90 is refused, and equal speeds
  // pass.
  if (car < truck) {
    ui::ShowMessageBox(GetSafeHwnd(), "속도설정 오류 ???...[승용차 < 화물차] ", "", MB_OK | MB_ICONSTOP);
    return;
  }
  const int old_car = road ? LoadShared(s.CAR_LOAD_SPEED) : LoadShared(s.CAR_SPEED_LIMIT);
  const int old_truck = road ? LoadShared(s.TRUCK_LOAD_SPEED) : LoadShared(s.TRUCK_SPEED_LIMIT);
  const char* what = road ? "도로속도" : "단속속도";
  char question[160], cancel[160], done[160], plain[160], logged[96], accepted[64], refused[96];
  std::snprintf(question, sizeof(question), "%s변경 \n 기존: 승용 %d km 화물 %d km \n 변경: 승용 %d km 화물 %d km",
                road ? "도로속도" : "속도", old_car, old_truck, car, truck);
  std::snprintf(cancel, sizeof(cancel), "승용%s %d->%d km 화물%s %d->%d km 설정 취소", what, old_car, car, what, old_truck, truck);
  // Passing "%s" as an argument leaves a literal %s in the result. These texts are therefore
  // formats themselves, with places still to be filled, while the plain text has none.
  std::snprintf(done, sizeof(done), "[%s] 승용%s %d->%d km 화물%s %d->%d km 설정 완료", "%s", what, old_car, car, what,
                old_truck, truck);
  std::snprintf(plain, sizeof(plain), "승용%s %d->%d km 화물%s %d->%d km 설정 완료", what, old_car, car, what, old_truck, truck);
  std::snprintf(accepted, sizeof(accepted), "로그인 완료. %s 제어 사용", what);
  std::snprintf(logged, sizeof(logged), "[%s] 로그인 완료. %s 제어 사용[%s]", "%s", what, "%s");
  std::snprintf(refused, sizeof(refused), "[%s] 로그인 실패. %s 제어 실패[%s]", "%s", what, "%s");
  // The initialisers are matched by position, so their order must follow the members of the
  // struct.
  LoginConfirmTexts t{question, cancel, accepted, logged, done, refused, plain};
  if (!ConfirmProtectedChange(s, m_pLogInDlg, m_pFileManage.get(), t, GetSafeHwnd())) return;
  if (road) {
    StoreShared(s.CAR_LOAD_SPEED, car);
    StoreShared(s.TRUCK_LOAD_SPEED, truck);
    // Called once for the car and once for the truck, since kinds 1 and 2 each log and save one
    // vehicle class; the limits below need a single call with kind 3.
    ChangeEnforceSpeed(1);
    ChangeEnforceSpeed(2);
  } else {
    StoreShared(s.CAR_SPEED_LIMIT, car);
    StoreShared(s.TRUCK_SPEED_LIMIT, truck);
    ChangeEnforceSpeed(3);
    // This threshold lies 5 below the limit, so a limit of 80 gives 75. Kind 2 takes the truck
    // limit, which the check above keeps at or below the car limit; kind 1 has no truck limit of
    // its own and takes the car's.
    if (s.THIS_PROGRAM_KIND == 2) StoreShared(s.nLimitEnforceSpeed, LoadShared(s.TRUCK_SPEED_LIMIT) - 5);
    if (s.THIS_PROGRAM_KIND == 1) StoreShared(s.nLimitEnforceSpeed, LoadShared(s.CAR_SPEED_LIMIT) - 5);
  }
}

// Makes the lane of a slot, counted from 1, the target lane of the shown camera. After
// confirmation it sets the lane flags first and then starts the lane change, because
// TargetLaneChange builds its mask from those flags.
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
    // The click has already moved the tick to the new button, so a refusal must restore it.
    Refresh();
    return;
  }
  // The lane flags are those of the slots' loop lanes; a slot without a loop lane
  // changes no flag.
  const int lane = c == 0 ? slot : s.nChasunLoop[c][slot - 1];
  if (lane >= 1 && lane <= 4) {
    for (int j = 0; j < 3; ++j) {
      const int other = s.nChasunLoop[c][j];
      // Two slots can share a loop lane; the last condition keeps such a lane from being cleared
      // on behalf of the other slot.
      if (j != slot - 1 && other >= 1 && other <= 4 && other != lane) {
        s.ENFORCE_LANE[other - 1] = 0;
        s.SaveEnforceLane(other - 1);
      }
    }
    s.ENFORCE_LANE[lane - 1] = 1;
    s.SaveEnforceLane(lane - 1);
  }
  const CLocalMemorySet* mem = s.m_pLocalMemorySet;
  // With presets in use the change goes through the preset control; otherwise the target lane is
  // changed directly.
  if (mem && mem->PT_SAVE_CHECK == 1) {
    char trace[96];
    std::snprintf(trace, sizeof(trace), "TargetLaneChange_Preset-Dcam[%d/%d : target_Preset[%d]", c, slot, 115);
    LogText(trace);
    if (m_pPresetCtrl) m_pPresetCtrl->PANTILT_PanPreset(slot, 115);
  } else {
    TargetLaneChange(slot, 115);
  }
}

// Stores the new target lane, sends the mask of enforced lanes to the camera's DTU, starts the pan
// for the given reason, saves the target and shows the rotation of the new slot. The caller must
// have set ENFORCE_LANE already. A camera without a loop lane or a slot outside 1 to 3 changes
// nothing.
void CDcamControlDlg::TargetLaneChange(int slot, int reason) {
  CLocalInfoSet& s = *m_pEnforceSet;
  const int c = m_byCamNo;
  if (s.nCamLoopChasun[c] < 1 || s.nCamLoopChasun[c] > 9 || slot < 1 || slot > 3) return;
  StoreShared(s.TARGET_LANE[c], s.nChasunLane[c][slot - 1]);
  int mask = 0;
  // One bit per enforced lane: lanes 2 and 4 give 2 + 8 = 10, which the log below prints as "a".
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
  ShowRotation(slot);
}

// Applies the mode remembered from the list. The trigger type is settled first, because it goes
// into the DTU record that SendDtuSettings sends; the mode is then stored, and notice 125 follows
// so that the main window finds the new value.
void CDcamControlDlg::OnModeChange() {
  CLocalInfoSet& s = *m_pEnforceSet;
  const int c = m_byCamNo;
  const int mode = m_nEnforceMode;
  const int lane = s.nCamLoopChasun[c];
  if (mode < 0 || mode > 5 || lane < 1 || lane > 4) return;
  // Mode 0 stops enforcement: the trigger type drops to 0 and the bus lane goes to state 3, the
  // one OnBusLane uses for "ended".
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
  // Indexed by lane, while the save at the end takes the camera number.
  StoreShared(s.ENFORCE_MODE[lane - 1], mode);
  std::snprintf(t, sizeof(t), "SetViolationMode-Dcam[%d] : %d", c, mode);
  LogText(t);
  NotifyMain(WM_MAIN_NOTICE_410, 125, c);
  s.SaveEnforceModeOfLane(c);
}

void CDcamControlDlg::OnLamp(int on) {
  const int c = m_byCamNo;
  // Switching the lamp by hand also stops this camera's poll, as P_Stop does.
  StoreShared(m_pEnforceSet->m_byPtlcPoll[c], 0);
  StoreShared(m_pEnforceSet->nNightMode[c], on);
  if (m_pPtlcControl) m_pPtlcControl->ControlPtlcSettingData(c, static_cast<BYTE>(on));
}

// Carries out a command from the centre on the shown camera. A case that ends in break gets its
// text written to the system log and notice 240 posted at the bottom; a case that returns has
// either done its own logging or has nothing to log.
void CDcamControlDlg::OnCenterCommand(int code, LPARAM value) {
  CLocalInfoSet& s = *m_pEnforceSet;
  CLocalMemorySet* mem = s.m_pLocalMemorySet;
  const int c = m_byCamNo;
  // The commands that alter settings and so need RemoteChangeAllowed. A new command of that sort
  // must be added here, or it runs without the check. Moves of the unit are not listed, and the
  // lamp commands test the maintenance link themselves.
  const bool changes = code == 126 || code == 127 || code == 128 || code == 129 || code == 130 || code == 141;
  if (changes && !RemoteChangeAllowed()) {
    char t[96];
    std::snprintf(t, sizeof(t), "[Center] command %d refused in normal operation: %ld", code, static_cast<long>(value));
    if (m_pFileManage) m_pFileManage->WriteSystemLog(0, t);
    return;
  }
  char t[160] = "";
  // Two numbers in one value, in the lowest and the third byte: 0x005A0050 gives a = 80 and b =
  // 90. For commands 126 and 127 that is road speed 80 and limit 90.
  const int a = static_cast<int>(value & 0xFF);
  const int b = static_cast<int>((value >> 16) & 0xFF);
  switch (code) {
    case 126:
    case 127: {
      const bool car = code == 126;
      int& load = car ? s.CAR_LOAD_SPEED : s.TRUCK_LOAD_SPEED;
      int& limit = car ? s.CAR_SPEED_LIMIT : s.TRUCK_SPEED_LIMIT;
      // The text is built before the stores, so that it can show the old pair next to the new one.
      std::snprintf(t, sizeof(t), car ? "CAR_SPEED_SET[Center]-Dcam : %d/%d -> %d/%d" : "TRUCK_SPEED_SET[Center]-Dcam : %d/%d -> %d/%d",
                    LoadShared(load), LoadShared(limit), a, b);
      StoreShared(load, a);
      StoreShared(limit, b);
      // Kind 1 has no separate truck limit, so the truck limit follows the car's.
      if (car && s.THIS_PROGRAM_KIND == 1) StoreShared(s.TRUCK_SPEED_LIMIT, b);
      ChangeEnforceSpeed(car ? 1 : 2);
      break;
    }
    case 128: {
      int loop = 0;
      // The value is a road lane, while the flags are kept by loop lane, so it is translated
      // through the slots. A lane that none of this camera's slots has ends the command with
      // nothing changed.
      for (int k = 0; k < 3; ++k) {
        if (s.nChasunLane[c][k] == value) loop = s.nChasunLoop[c][k];
      }
      if (loop < 1 || loop > 4) return;
      for (int n = 0; n < 4; ++n) {
        // CAMERA_LANE counts cameras from 1, hence c + 1. Lanes of the other camera keep their
        // flag.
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
      // The centre sends hundreds: a value of 5 is stored as 500.
      mem->LIGHT_DELAY_TIME[c] = a * 100;
      mem->SaveCameraLight(c);
      break;
    case 130: {
      if (mem == nullptr) return;
      // Here the car is in the upper word and the truck in the lower: 0x00B40096 means car 180,
      // truck 150. Whole words are read, so that a number above 255 is seen and refused instead of
      // being cut to a byte.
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
      // The DTU takes a tenth of this value in one byte, and 2550 / 10 = 255 is the largest that
      // fits. The division drops the rest, so 1234 is sent as 123.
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
      // 151 and 152 are pan, 153 and 154 tilt, and the even code of each pair is direction 1. The
      // time is ten times the value, so 3 becomes 30 and 25 is the largest value whose product
      // fits the byte.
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
      // The store follows once the unit's status answer has had time to arrive.
      if (m_pPtlcControl) m_pPtlcControl->RequestPtlcStatusData(c);
      SetTimer(code == 155 ? kDcamSavePanTiltTimer : kDcamSaveFocusTimer, 500);
      return;
    case 156: case 157: case 158: case 159: case 161: case 162: {
      // Both tables are indexed by code - 156: code 158 gives item 3 (focus), direction 1, and 162
      // gives item 4 (iris), direction 1. The fifth entry belongs to code 160, which is handled
      // above, and just keeps the later ones in place.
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

// ---- Pan-tilt-lens unit ----

void CDcamControlDlg::OnJog(int id, bool down) {
  const Jog* j = JogOf(id);
  if (j == nullptr) return;
  // Pan-tilt and lens keep separate held buttons and timers, so stopping one leaves the other
  // running.
  int& held = j->pan_tilt ? m_nPanTiltButton : m_nLensButton;
  const uintptr_t timer = j->pan_tilt ? kDcamPanTiltTimer : kDcamLensTimer;
  if (!down) {
    held = 0;
    KillTimer(timer);
    // The move is over, so the unit is asked where it now stands; the status tick then shows the
    // answer.
    if (m_pPtlcControl) m_pPtlcControl->RequestPtlcStatusData(m_byCamNo);
    return;
  }
  held = id;
  if ((j->pan_tilt ? m_bPanTiltMoving : m_bLensMoving) == 0) {
    // With the "moving" box unticked a press is one single move, and nothing is kept as held.
    SendJog(id);
    held = 0;
  } else {
    SetTimer(timer, 200);  // sent on every tick while the button is held
  }
}

// Sends one timed move. The time is read from its edit field on each call, so a changed value
// works from the next repeat on. The range check makes the cast to a byte lossless.
void CDcamControlDlg::SendJog(int id) {
  const Jog* j = JogOf(id);
  if (j == nullptr || m_pPtlcControl == nullptr) return;
  int time = 0;
  // A move time that is no number from 0 to 255 sends nothing.
  if (!ui::ReadNumberInRange(this, j->pan_tilt ? IDC_DCAM_PT_TIME : IDC_DCAM_LENS_TIME, 0, 255, &time)) return;
  m_pPtlcControl->ControlPtlcTimeData(m_byCamNo, j->item, j->direction, static_cast<BYTE>(time));
}

// Takes a lens value from its edit field, pulls it into the allowed range and sends it. The wide
// read range is deliberate in effect: 5000 for the focus is not refused but becomes 1023, and the
// message appears just for text that is no usable number.
void CDcamControlDlg::OnLensValue(int id) {
  int value = 0;
  if (!ui::ReadNumberInRange(this, id, -100000, 100000, &value)) {
    ui::ShowMessageBox(GetSafeHwnd(), "ZOOM 4 ~ 170, FOCUS / IRIS 1 ~ 1023", "", MB_OK | MB_ICONSTOP);
    return;
  }
  const int low = id == IDC_DCAM_ZOOM_EDIT ? 4 : 1;
  const int high = id == IDC_DCAM_ZOOM_EDIT ? 170 : 1023;
  value = value < low ? low : (value > high ? high : value);
  SetDlgItemInt(id, value);
  if (id == IDC_DCAM_ZOOM_EDIT || m_pPtlcControl == nullptr) return;  // the zoom value is only shown
  // The other positions are passed as 0. Focus and iris start at 1, so a wanted value is never
  // confused with those zeros.
  if (id == IDC_DCAM_FOCUS_EDIT) m_pPtlcControl->ControlPtlcPresetData(m_byCamNo, 0, 0, 0, value, 0);
  if (id == IDC_DCAM_IRIS_EDIT) m_pPtlcControl->ControlPtlcPresetData(m_byCamNo, 0, 0, 0, 0, value);
}

// Copies the unit's last status record into the fields. The indexes are the item numbers of kJogs:
// 0 pan, 1 tilt, 3 focus, 4 iris. Without a record the fields keep what they show.
void CDcamControlDlg::ShowPtlcStatus() {
  PtlcStatusInfo st{};
  if (m_pPtlcControl == nullptr || !m_pPtlcControl->StatusRecord(m_byCamNo, &st)) return;
  SetDlgItemInt(IDC_DCAM_FOCUS_EDIT, st.wValue[3]);
  SetDlgItemInt(IDC_DCAM_PAN_EDIT, st.wValue[0]);
  SetDlgItemInt(IDC_DCAM_TILT_EDIT, st.wValue[1]);
  SetDlgItemInt(IDC_DCAM_IRIS_EDIT, st.wValue[4]);
}

void CDcamControlDlg::ShowCameraInfoList() {
  auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_DCAM_INFO));
  if (list == nullptr) return;
  const int c = m_byCamNo;
  // Deleting entry 0 five times empties the list, as at most four lines are inserted below; on an
  // empty list the call merely fails.
  for (int i = 0; i < 5; ++i) list->DeleteString(0);
  const int shutter = m_pPointGrey ? m_pPointGrey->nShutterLevel[c] : 0;
  const int gain = m_pPointGrey ? m_pPointGrey->nGainValue[c] : 0;
  char line[64];
  // The list shows either the camera's current values or the stored presets of the target lane,
  // depending on the "Disp DCam" box.
  if (m_bDispDCam == 1) {
    std::snprintf(line, sizeof(line), "Shut : %d", shutter);
    list->InsertString(0, line);
    std::snprintf(line, sizeof(line), "GAIN : %d", gain);
    list->InsertString(1, line);
    std::snprintf(line, sizeof(line), "FL3-GE-28S4M #%d", c + 1);
    list->InsertString(2, line);
  } else if (const CCcuConfigSet* ccu = m_pEnforceSet->m_pCcuConfigSet) {
    const int slot = SlotOfTarget() - 1;
    std::snprintf(line, sizeof(line), "PAN : %d", ccu->PAN_PRESET[c][slot]);
    list->InsertString(0, line);
    std::snprintf(line, sizeof(line), "TILT: %d", ccu->TILT_PRESET[c][slot]);
    list->InsertString(1, line);
    list->InsertString(2, "         ");
    // Day and night have separate focus presets; the letter in front tells which one is shown.
    if (LoadShared(m_pEnforceSet->nNightMode[c]) != 0) {
      std::snprintf(line, sizeof(line), "N_Focus: %d", ccu->FOCUS_NIGHT_PRESET[c][slot]);
    } else {
      std::snprintf(line, sizeof(line), "D_Focus: %d", ccu->FOCUS_DAY_PRESET[c][slot]);
    }
    list->InsertString(3, line);
  }
  SetDlgItemInt(IDC_DCAM_SHUTTER_TEXT, shutter);
  SetDlgItemInt(IDC_DCAM_GAIN_TEXT, gain);
  if (auto* bar = dynamic_cast<CSliderCtrl*>(GetDlgItem(IDC_DCAM_GAIN))) bar->SetPos(gain);
}

// Stores the position the unit last reported as the preset of the target lane's slot. It runs from
// a timer after a status request, so that the record has had time to change. With no record
// nothing is saved.
void CDcamControlDlg::SaveCurrentPanTilt() {
  CCcuConfigSet* ccu = m_pEnforceSet->m_pCcuConfigSet;
  PtlcStatusInfo st{};
  if (ccu == nullptr || m_pPtlcControl == nullptr || !m_pPtlcControl->StatusRecord(m_byCamNo, &st)) return;
  const int c = m_byCamNo;
  const int slot = SlotOfTarget() - 1;
  ccu->PAN_PRESET[c][slot] = st.wValue[0];
  ccu->TILT_PRESET[c][slot] = st.wValue[1];
  char t[96];
  std::snprintf(t, sizeof(t), "[DCAM] Cam[%d]_Lane[%d] Save Pan[%d]-Tilt[%d] \n", c, slot, st.wValue[0], st.wValue[1]);
  LogText(t);
  ccu->SavePanTiltPreset(c, slot);
  m_bPanTiltPresetSet = 1;
}

// Saves the present focus, shutter, gain and strobe delay into the day or the night set, by the
// camera's night flag. Without a driver the stored shutter and gain are read and written back
// unchanged.
void CDcamControlDlg::SaveCurrentFocusAndCamera() {
  CLocalInfoSet& s = *m_pEnforceSet;
  CLocalMemorySet* mem = s.m_pLocalMemorySet;
  CCcuConfigSet* ccu = s.m_pCcuConfigSet;
  if (mem == nullptr || ccu == nullptr) return;
  const int c = m_byCamNo;
  const int night = LoadShared(s.nNightMode[c]) != 0 ? 1 : 0;
  PtlcStatusInfo st{};
  const bool have_focus = m_pPtlcControl != nullptr && m_pPtlcControl->StatusRecord(c, &st);
  const int shutter = m_pPointGrey ? m_pPointGrey->nShutterLevel[c] : (night ? mem->NIGHT_SHUTTER[c] : mem->DAY_SHUTTER[c]);
  const int gain = m_pPointGrey ? m_pPointGrey->nGainValue[c] : (night ? mem->NIGHT_GAIN[c] : mem->DAY_GAIN[c]);
  // One focus value goes to the presets of all three slots. Without a status record the loop does
  // not run and the focus save at the end is skipped too, so the old presets survive.
  for (int k = 0; k < 3 && have_focus; ++k) (night ? ccu->FOCUS_NIGHT_PRESET : ccu->FOCUS_DAY_PRESET)[c][k] = st.wValue[3];
  (night ? mem->NIGHT_SHUTTER : mem->DAY_SHUTTER)[c] = shutter;
  (night ? mem->NIGHT_GAIN : mem->DAY_GAIN)[c] = gain;
  // The strobe delay the camera reported; a station whose cameras report none keeps its own.
  const DWORD strobe = m_pLocalStatus ? static_cast<DWORD>(m_pLocalStatus->nCamStrobeDelay[c]) : 0;
  // The unsigned type rejects negative numbers along with large ones: -1 turns into 4294967295 and
  // fails the upper limit. Zero means no report.
  if (strobe != 0 && strobe <= 100000) mem->LIGHT_DELAY_TIME[c] = static_cast<int>(strobe);
  mem->SaveCameraDayNightSet(c, night);
  mem->SaveCameraLight(c);
  if (have_focus) ccu->SaveFocusPreset(c, night);
}

// ---- Camera ----

void CDcamControlDlg::OnGainMoved(int pos) {
  const int c = m_byCamNo;
  SetDlgItemInt(IDC_DCAM_GAIN_TEXT, pos);
  if (m_pPointGrey == nullptr) return;
  // After each write the gain is asked for again, because the information list and the saves take
  // it from the driver's nGainValue.
  m_pPointGrey->CameraGainControl(c, pos);
  m_pPointGrey->CameraGetGain(c);
}

void CDcamControlDlg::OnShutterLevel(int level) {
  if (m_pPointGrey == nullptr) return;
  m_pPointGrey->CameraShutterControl(m_byCamNo, level);
  m_pPointGrey->CameraGetShutter(m_byCamNo);
}

void CDcamControlDlg::OnCameraSet() {
  CLocalInfoSet& s = *m_pEnforceSet;
  CLocalMemorySet* mem = s.m_pLocalMemorySet;
  const int c = m_byCamNo;
  int shutter = 0, gain = 0, strobe = 0;
  // The three fields are checked before anything is sent, so one bad entry leaves the camera as it
  // was. Shutter and gain come from display fields that other handlers fill; the strobe delay is
  // the one typed by hand.
  if (!ui::ReadNumberInRange(this, IDC_DCAM_SHUTTER_TEXT, 0, 100000, &shutter) ||
      !ui::ReadNumberInRange(this, IDC_DCAM_GAIN_TEXT, 0, 480, &gain) ||
      !ui::ReadNumberInRange(this, IDC_DCAM_STROBE, 0, 100000, &strobe)) {
    ui::ShowMessageBox(GetSafeHwnd(), "Shutter / Gain / Strobe ?", "", MB_OK | MB_ICONSTOP);
    return;
  }
  if (m_pPointGrey) {
    m_pPointGrey->CameraShutterControl(c, shutter);
    m_pPointGrey->CameraGainControl(c, gain);
  }
  if (mem == nullptr) return;
  const int night = LoadShared(s.nNightMode[c]);
  if (night == 1) {
    mem->NIGHT_SHUTTER[c] = shutter;
    mem->NIGHT_GAIN[c] = gain;
  } else if (night == 0) {
    mem->DAY_SHUTTER[c] = shutter;
    mem->DAY_GAIN[c] = gain;
  }
  mem->LIGHT_DELAY_TIME[c] = strobe;
}

// ---- Lane, lamps, bus lane ----

void CDcamControlDlg::OnTriggerKind() {
  CLocalInfoSet& s = *m_pEnforceSet;
  const int sel = ui::GetSel(this, IDC_DCAM_TRIGGER_KIND);
  if (sel < 0) return;
  // The list position is the trigger type itself.
  StoreShared(s.m_nTriggerType, sel);
  int byte5 = sel;
  if (m_pDtuControl) {
    DtuSetData& r = m_pDtuControl->DtuRecord(m_byCamNo);
    r.byTriggerOccur = static_cast<BYTE>(sel);
    // Logged beside the selection to show what the DTU record holds; without a DTU the selection
    // stands in for it.
    byte5 = r.byTriggerOccur;
  }
  SendDtuSettings();
  char t[96];
  std::snprintf(t, sizeof(t), "m_nTriggerType 변경-Dcam : %d/%d", sel, byte5);
  LogText(t);
}

void CDcamControlDlg::OnNightLampSet() {
  CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
  if (mem == nullptr) return;
  mem->LAMP_ENF_SELECT = m_nLampEnfSelect;
  mem->SaveLampEnfSelect();
  // The record must hold the new value before SendDtuSettings is called.
  if (m_pDtuControl) m_pDtuControl->DtuRecord(m_byCamNo).byNightEnforce = static_cast<BYTE>(m_nLampEnfSelect);
  SendDtuSettings();
  char t[96];
  std::snprintf(t, sizeof(t), "야간 신호등 입력(적/좌)변경-Dcam : %d", m_nLampEnfSelect);
  LogText(t);
}

void CDcamControlDlg::OnLampInput() {
  CLocalInfoSet& s = *m_pEnforceSet;
  CLocalMemorySet* mem = s.m_pLocalMemorySet;
  const int sel = ui::GetSel(this, IDC_DCAM_LAMP_INPUT);
  if (mem == nullptr || sel < 0) return;
  char t[96];
  // Built before the change, while the old input type can still be read.
  std::snprintf(t, sizeof(t), "신호등 입력방법 변경-Dcam[%d] : %d->%d", m_byCamNo, mem->INTUT_LAMP_TYPE, sel);
  mem->INTUT_LAMP_TYPE = sel;
  s.UpdateInputLampMask();
  if (m_pDtuControl) m_pDtuControl->DtuRecord(m_byCamNo).byLampDetect = static_cast<BYTE>(sel);
  SendDtuSettings();
  LogText(t);
}

// The state becomes 2 for start and 3 for end, and just when the lane is in bus-lane mode; start
// posts notice 238 in any mode.
void CDcamControlDlg::OnBusLane(bool start) {
  CLocalInfoSet& s = *m_pEnforceSet;
  const int c = m_byCamNo;
  if (LaneMode() == 2) {
    StoreShared(s.nBusLaneState, start ? 2 : 3);
    NotifyMain(WM_MAIN_NOTICE_410, 211, c);
  }
  if (start) NotifyMain(WM_MAIN_NOTICE_410, 238, 0);
}

// ---- Tests, images, rotation, virtual signal ----

void CDcamControlDlg::SendSoftwareTrigger(BYTE value, bool by_radar) {
  if (m_pDtuControl == nullptr) return;
  const int radar = m_pEnforceSet->RADAR_NUMBER;
  if (by_radar && radar != 1 && radar != 2) return;
  // Chooses the DTU path. By camera number, camera 0 uses the first and camera 1 the second. By
  // radar, a single radar puts both cameras on the first, so camera 1 goes to unit 0 with one
  // radar and to the second path with two.
  const bool first = by_radar ? (radar == 1 || m_byCamNo == 0) : m_byCamNo == 0;
  if (first) {
    m_pDtuControl->ControlSoftwareTriggerData(0, value);
  } else {
    m_pDtuControl->ControlSoftwareTriggerData3(2, value);
  }
}

void CDcamControlDlg::OnFlashTest() {
  int count = 0;
  if (!ui::ReadNumberInRange(this, IDC_DCAM_FLASH_COUNT, 1, 9999, &count)) {
    ui::ShowMessageBox(GetSafeHwnd(), "최소한 1번 이상 설정 하시요 !!", "", MB_OK);
    return;
  }
  m_nFlashTotal = count;
  // The first flash comes after two seconds, not at once; a count of 3 is finished after about
  // six.
  SetTimer(kDcamFlashTimer, 2000);
}

// One round of the flash test: lamp on, a trigger with the loop lane of the target slot, and a
// count. After the last round the timer stops and the count returns to 0 for the next test.
void CDcamControlDlg::FlashTick() {
  CLocalInfoSet& s = *m_pEnforceSet;
  const int c = m_byCamNo;
  StoreShared(s.m_byPtlcPoll[c], 0);
  if (m_pPtlcControl) m_pPtlcControl->ControlPtlcSettingData(c, 1);
  const int slot = SlotOfTarget() - 1;
  SendSoftwareTrigger(static_cast<BYTE>(s.nChasunLoop[c][slot]), true);
  ++m_nFlashCount;
  platform::DebugTraceF("[DCAM] Flash Test [%d_%d] ON !!", c, m_nFlashCount);
  if (m_nFlashCount >= m_nFlashTotal) {
    platform::DebugTraceF("[DCAM] Flash Test [%d_%d] OFF !!", c, m_nFlashCount);
    KillTimer(kDcamFlashTimer);
    StoreShared(s.m_byPtlcPoll[c], 0);
    // At night the lamp has to stay on, so it is switched off after the test by day alone.
    if (LoadShared(s.nNightMode[c]) == 0 && m_pPtlcControl) m_pPtlcControl->ControlPtlcSettingData(c, 0);
    m_nFlashCount = 0;
  }
}

void CDcamControlDlg::VideoTick() {
  CLocalInfoSet& s = *m_pEnforceSet;
  const int c = m_byCamNo;
  // A tick that is still under way when live video has been switched off must not request another
  // picture.
  if (LoadShared(s.m_bContImage[c]) != 1) return;
  NotifyMain(WM_MAIN_NOTICE_410, 205, c);
  // Set before the trigger, so that the frame it causes finds the request.
  StoreShared(s.m_nReqImageKind[c], 2);
  if (m_pPointGrey == nullptr) return;
  m_pPointGrey->CameraSWTrigger(c);
  if (s.m_pLocalMemorySet && s.m_pLocalMemorySet->CAMERA_SN == 1) {
    m_pPointGrey->CameraSetEvent(c);
    OutputDebugString("m_bContImage CameraSetEvent");
  }
}

void CDcamControlDlg::OnRotate() {
  CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
  if (mem == nullptr) return;
  const std::string text = GetDlgItemText(IDC_DCAM_ROTATE_RATE);
  char* end = nullptr;
  const double rate = std::strtod(text.c_str(), &end);
  // A whole decimal fraction of at most six characters.
  if (text.empty() || text.size() > 6 || end == text.c_str() || *end != '\0' || !(rate > -1000.0 && rate < 1000.0)) {
    ui::ShowMessageBox(GetSafeHwnd(), "ROTATE_RATE ?", "", MB_OK | MB_ICONSTOP);
    return;
  }
  const int r = m_byRotateCam & 1;
  const CLocalInfoSet& s = *m_pEnforceSet;
  int slot = 0;
  // The same search as SlotOfTarget, but for the camera chosen for rotation and with the slot
  // counted from 0.
  for (int k = 0; k < 3; ++k) {
    if (s.nChasunLane[r][k] == s.TARGET_LANE[r]) slot = k;
  }
  mem->ROTATE_DIRECT[r][slot] = m_nRotateDirect;
  mem->ROTATE_RATE[r][slot] = static_cast<float>(rate);
  mem->SaveCameraRotate(r, slot);
  char t[64];
  std::snprintf(t, sizeof(t), "Request Altra Version-Dcam [%d]", r);
  LogText(t);
}

void CDcamControlDlg::OnVirtualSignal() {
  if (ui::ShowMessageBox(GetSafeHwnd(), "가상신호[적색] 발생할까요??? ", "", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  const int unit = ui::GetSel(this, IDC_DCAM_VIRTUAL_UNIT);
  // With nothing selected this falls back to unit 0. Both values are stored before the post, as
  // the main window handles the message later.
  StoreShared(m_pEnforceSet->m_nVirtualSignalUnit, unit == 1 ? 1 : 0);
  // The main window raises the signal on its remote camera: point it at the chosen unit.
  StoreShared(m_pEnforceSet->nCenterControlCam, unit == 1 ? 1 : 0);
  NotifyMain(WM_DCAM_CENTER_40E, 140, 0);
}

// Writes the control settings of a camera to the log as two lines of byte values, in the manner of
// a command record. It also has an effect: on a kind 1 program at night the shared trigger type is
// set to 0, before the flags are worked out from it.
void CDcamControlDlg::ShowDtuControlSetting(int camera) {
  CLocalInfoSet& s = *m_pEnforceSet;
  const int n = camera & 3;
  const int u = s.ENF_THREAD_CNT == 1 ? 0 : n;
  const int night = LoadShared(s.nNightMode[n]);
  if (s.THIS_PROGRAM_KIND == 1 && night == 1) StoreShared(s.m_nTriggerType, 0);
  // Flag byte: 4 is always present, 1 is added for trigger type 1, 2 for night and 8 for running
  // detection. By day with type 1 and detection on it is 4 + 1 + 8 = 13.
  int flags = 4;
  if (LoadShared(s.m_nTriggerType) == 1) flags += 1;
  if (night == 1) flags += 2;
  if (LoadShared(s.m_nDetectStart[u]) == 1) flags += 8;
  const CLocalMemorySet* mem = s.m_pLocalMemorySet;
  const int mode = LaneMode();
  const bool signal = mode == 3 || mode == 5;
  // Prints a number the way one byte would hold it, so a missing mode of -1 appears as 255.
  auto b = [](int v) { return static_cast<unsigned>(static_cast<BYTE>(v)); };
  char t[128];
  std::snprintf(t, sizeof(t), "C_1[%u]: %u,%u,%u,%u,%u,%u,%u", b(n), b(LoadShared(s.CAR_SPEED_LIMIT)), b(LoadShared(s.TRUCK_SPEED_LIMIT)), 0u, b(flags),
                b(LoadShared(s.OPERATION_MODE)), b(signal && mem ? mem->LAMP_ENF_SELECT : 0), b(s.TARGET_LANE[n]));
  LogText(t);
  if (s.THIS_PROGRAM_KIND == 1) {
    std::snprintf(t, sizeof(t), "C_2[%u]: %u,%u,%u,%u,%u,%u,%u", b(n), b(mode), b(s.LANE_KIND[0] + 16), b(s.LANE_KIND[1] + 16),
                  b(s.LANE_KIND[2] + 16), b(mem ? mem->SIGNAL_DELAY_TIME / 10 : 0), b(s.byInputLampMask), 0u);
  } else {
    std::snprintf(t, sizeof(t), "C_2[%u]: %u,%u,%u,%u,%u,%u,%u", b(n), b(mode), 2u, 2u, 0u, 0u, 0u, 0u);
  }
  LogText(t);
}

// ---- Timers ----

void CDcamControlDlg::OnTimer(uintptr_t id) {
  const int c = m_byCamNo;
  switch (id) {
    case kDcamStatusTimer:
      ShowPtlcStatus();
      ShowCameraInfoList();
      // The iris lock is not sent once and forgotten: the notice goes out again on each status
      // tick while the lock is set.
      if (LoadShared(m_pEnforceSet->m_bIrisLock[c]) == 1) NotifyMain(WM_MAIN_NOTICE_410, 234, c | 0x50000);
      break;
    case kDcamVideoTimer:
      VideoTick();
      break;
    case kDcamFlashTimer:
      FlashTick();
      break;
    case kDcamPanTiltTimer:
      // A tick can still arrive after the button was released, and then it ends the timer instead
      // of sending a move.
      if (m_nPanTiltButton == 0) {
        KillTimer(id);
      } else {
        SendJog(m_nPanTiltButton);
      }
      break;
    case kDcamLensTimer:
      if (m_nLensButton == 0) {
        KillTimer(id);
      } else {
        SendJog(m_nLensButton);
      }
      break;
    case kDcamSavePanTiltTimer:
      // Killing the timer first makes the delayed save happen once; a Windows timer otherwise
      // keeps firing.
      KillTimer(id);
      SaveCurrentPanTilt();
      break;
    case kDcamSaveFocusTimer:
      KillTimer(id);
      SaveCurrentFocusAndCamera();
      ShowCameraInfoList();
      break;
    default:
      break;
  }
  CDialog::OnTimer(id);
}
