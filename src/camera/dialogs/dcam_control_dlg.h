// CDcamControlDlg: the operator's panel for one enforcement camera, "DCamControl"
// (template 138): the lane slots of the camera, its enforcement and road speeds, its
// enforcement mode, the lamp, shutter and gain, and the commands that the center sends as
// message 0x40E (codes 126 to 167). Speed and lane changes of the operator go through the
// login confirmation; the center's commands that change speeds, lanes, delays or filters
// are taken only while the station is in test operation, logins are not in use or the
// maintenance program is connected, and each one taken is logged with its values.
#pragma once

#include <memory>
#include <string>

#include "services/login_confirm.h"
#include "services/shared_memory_blocks.h"
#include "ui/dialog.h"

class CDtuControl;
class CFileManage;
class CLocalInfoSet;
class CPointGreyClass;
class CPresetCtrl;
class IPtlcCommands;

enum DcamControl : int {
  IDC_DCAM_CLOSE = 2,
  IDC_DCAM_SLOT1 = 1025,
  IDC_DCAM_SLOT2 = 1027,
  IDC_DCAM_SLOT3 = 1030,
  IDC_DCAM_LAMP_ON = 1060,
  IDC_DCAM_LAMP_OFF = 1061,
  IDC_DCAM_CAR_LIMIT = 1067,
  IDC_DCAM_SPEED_SET = 1068,
  IDC_DCAM_CAR_LOAD = 1075,
  IDC_DCAM_ROAD_SET = 1078,
  IDC_DCAM_TRUCK_LIMIT = 1080,
  IDC_DCAM_TRUCK_LOAD = 1084,
  IDC_DCAM_MODE = 1074,
  IDC_DCAM_MODE_SET = 1093,
  IDC_DCAM_OPERATION = 1109,
  IDC_DCAM_MODEL = 1085,
  IDC_DCAM_LOOP_ON = 1072,
  IDC_DCAM_LOOP_OFF = 1263,
  IDC_DCAM_TEST_CAPTURE = 1052,
  IDC_DCAM_DTU_STATUS = 1264,
  IDC_DCAM_INFO = 1032,
  IDC_DCAM_GAIN = 1012,
  IDC_DCAM_SHUTTER_TEXT = 1095,
  IDC_DCAM_GAIN_TEXT = 1077,
  IDC_DCAM_STROBE = 1189,
  IDC_DCAM_CAMERA_SET = 1202,
  IDC_DCAM_LOOP_DISTANCE = 1065,
  // Pan-tilt-lens unit.
  IDC_DCAM_UP = 1038,
  IDC_DCAM_LEFT = 1039,
  IDC_DCAM_RIGHT = 1040,
  IDC_DCAM_DOWN = 1041,
  IDC_DCAM_ZOOM_WIDE = 1042,   // W+
  IDC_DCAM_ZOOM_TELE = 1043,   // T-
  IDC_DCAM_FOCUS_FAR = 1044,   // F+
  IDC_DCAM_FOCUS_NEAR = 1045,  // N-
  IDC_DCAM_IRIS_OPEN = 1046,   // O-
  IDC_DCAM_IRIS_CLOSE = 1047,  // C+
  IDC_DCAM_ZOOM_EDIT = 1051,
  IDC_DCAM_FOCUS_EDIT = 1054,
  IDC_DCAM_IRIS_EDIT = 1079,
  IDC_DCAM_PAN_EDIT = 1087,
  IDC_DCAM_TILT_EDIT = 1088,
  IDC_DCAM_ZOOM_BTN = 1081,
  IDC_DCAM_FOCUS_BTN = 1082,
  IDC_DCAM_IRIS_BTN = 1083,
  IDC_DCAM_PT_TIME = 1361,
  IDC_DCAM_LENS_TIME = 1362,
  IDC_DCAM_PT_MOVING = 1086,
  IDC_DCAM_LENS_MOVING = 1092,
  IDC_DCAM_PT_SAVE = 1055,
  IDC_DCAM_DCAM_SAVE = 1056,
  IDC_DCAM_PT_REQ = 1370,
  IDC_DCAM_IRIS_LOCK = 1057,
  IDC_DCAM_DISP_DCAM = 1058,
  IDC_DCAM_P_START = 1260,
  IDC_DCAM_P_STOP = 1053,
  // Camera.
  IDC_DCAM_SHUTTER_1 = 1433,  // to 1438: levels 1 to 6
  IDC_DCAM_ALIVE = 1520,
  // Lane, lamps, bus lane.
  IDC_DCAM_TRIGGER_KIND = 1258,
  IDC_DCAM_NIGHT_LAMP = 1103,
  IDC_DCAM_NIGHT_SET = 1102,
  IDC_DCAM_LAMP_INPUT = 1094,
  IDC_DCAM_BUS_START = 1049,
  IDC_DCAM_BUS_END = 1050,
  // Tests and images.
  IDC_DCAM_FULL_CAPTURE = 1062,
  IDC_DCAM_FLASH_TEST = 1089,
  IDC_DCAM_FLASH_COUNT = 1091,
  IDC_DCAM_VIDEO_DISPLAY = 1071,
  IDC_DCAM_VIDEO_SIZE = 1073,
  IDC_DCAM_SAVE_IMAGE = 1021,
  IDC_DCAM_VIDEO_SAVE = 1090,
  IDC_DCAM_TEST_IMAGE = 1096,
  IDC_DCAM_PLATE_SAVE = 1185,
  IDC_DCAM_SAVE_NTSC = 1101,
  IDC_DCAM_ROTATE_DIRECT = 1106,
  IDC_DCAM_ROTATE_CAMERA = 1108,
  IDC_DCAM_ROTATE_RATE = 1105,
  IDC_DCAM_ROTATE = 1107,
  IDC_DCAM_VIRTUAL_UNIT = 1097,
  IDC_DCAM_VIRTUAL_SIGNAL = 1018,
  IDC_DCAM_LOOP_RESET = 1076,
  IDC_DCAM_DSU_RESET = 1070,
  IDC_DCAM_MPU_RESET = 1066,
  IDC_DCAM_REQ_CONFIG = 1069,
  IDC_DCAM_LANE_TYPE = 1256,
  IDC_DCAM_REQ_TRAFFIC = 1261,
  IDC_DCAM_PASS_VEHICLE = 1262,
  IDC_DCAM_DETECT_DISTANCE = 1461,
};

// Timers of the dialog.
inline constexpr uintptr_t kDcamStatusTimer = 10;      // 2000 ms while shown
inline constexpr uintptr_t kDcamVideoTimer = 20;       // 1000 ms while "Video Display" is on
inline constexpr uintptr_t kDcamFlashTimer = 30;       // 2000 ms during the flash test
inline constexpr uintptr_t kDcamLensTimer = 301;       // 200 ms while a lens button is held
inline constexpr uintptr_t kDcamPanTiltTimer = 302;    // 200 ms while a pan/tilt button is held
inline constexpr uintptr_t kDcamSavePanTiltTimer = 303;  // the status answer before a pan/tilt store
inline constexpr uintptr_t kDcamSaveFocusTimer = 304;    // the status answer before a focus store

inline constexpr UINT WM_DCAM_SHOW_40C = 0x40C;
inline constexpr UINT WM_DCAM_CENTER_40E = 0x40E;
inline constexpr UINT WM_MAIN_NOTICE_410 = 0x410;
inline constexpr const char* kDcamControlTitle = "DCamControl";

class CDcamControlDlg : public CDialog {
 public:
  CDcamControlDlg(CLocalInfoSet* settings, CPointGreyClass* camera, IPtlcCommands* ptlc, CDtuControl* dtu,
                  CLoginConfirm* login, CWnd* parent = nullptr);
  ~CDcamControlDlg() override;

  BOOL OnInitDialog() override;

  // Shows the dialog for camera 0 or 1.
  void ShowCamera(int camera);
  int Camera() const { return m_byCamNo; }
  // Selects the camera the dialog's commands act on (0 or 1) without showing it.
  void SetCurrentCamera(int camera) { m_byCamNo = static_cast<BYTE>(camera == 1 ? 1 : 0); }
  // The preset control its initialisation made (null without a pan-tilt-lens link).
  CPresetCtrl* PresetControl() const { return m_pPresetCtrl.get(); }
  // Makes lane slot 1 to 3 of the shown camera its target lane (DTU, pan-tilt, saved).
  void TargetLaneChange(int slot, int reason);
  // Logs, sends and saves the speeds of kind 1 (car), 2 (truck) or 3 (enforcement).
  void ChangeEnforceSpeed(int kind);
  // A command of the center (message 0x40E).
  void OnCenterCommand(int code, LPARAM value);
  // True when the center may change speeds, lanes, delays or filters now.
  bool RemoteChangeAllowed() const;

  // The mode of the lane of the shown camera, -1 without a lane.
  int LaneMode() const;
  // Logs the two lines of the DTU control values of camera n.
  void ShowDtuControlSetting(int camera);
  // The pan and tilt of the unit become the presets of the current slot, and are saved.
  void SaveCurrentPanTilt();
  // The focus of the unit and the camera's shutter and gain become the day or night
  // presets, and are saved.
  void SaveCurrentFocusAndCamera();
  void ShowPtlcStatus();
  void ShowCameraInfoList();
  // A pan/tilt or lens button pressed (true) or released (false).
  void OnJog(int id, bool down);
  int FlashCount() const { return m_nFlashCount; }

 protected:
  void OnCancel() override;  // Close: clears the requests and hides
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnTimer(uintptr_t id) override;

 private:
  void OnSpeedChange(bool road);
  void OnSlotButton(int slot);
  void OnModeChange();
  void OnLamp(int on);
  void Refresh();
  void LogText(const std::string& text);  // m_szLogText and 0x410/240 to the main window
  void NotifyMain(UINT msg, WPARAM w, LPARAM l);
  void SendDtuSettings();
  int SlotOfTarget() const;
  int ModeOfSelection(int sel) const;
  void SendJog(int id);
  void OnGainMoved(int pos);
  void OnShutterLevel(int level);
  void OnCameraSet();
  void OnLensValue(int id);
  void OnFlashTest();
  void FlashTick();
  void VideoTick();
  void OnRotate();
  void OnVirtualSignal();
  void OnBusLane(bool start);
  void OnTriggerKind();
  void OnNightLampSet();
  void OnLampInput();
  void SendSoftwareTrigger(BYTE value, bool by_radar);
  void ShowRotation(int slot);
  bool Checked(int id) const { return IsDlgButtonChecked(id) == 1; }

  CLocalInfoSet* m_pEnforceSet;
  CPointGreyClass* m_pPointGrey;
  IPtlcCommands* m_pPtlcControl;
  CDtuControl* m_pDtuControl;
  CLoginConfirm* m_pLogInDlg;
  std::unique_ptr<CFileManage> m_pFileManage;
  std::unique_ptr<CPresetCtrl> m_pPresetCtrl;
  BYTE m_byCamNo = 0;
  int m_nEnforceMode = 0;
  BYTE m_byRotateCam = 0;
  int m_nRotateDirect = 0;
  int m_nLampEnfSelect = 0;
  int m_bDispDCam = 0;
  int m_bPanTiltPresetSet = 0;
  int m_nPanTiltButton = 0;  // the pan/tilt button held down, 0 when none
  int m_nLensButton = 0;     // the lens button held down, 0 when none
  int m_bPanTiltMoving = 0;
  int m_bLensMoving = 0;
  int m_nFlashCount = 0;
  int m_nFlashTotal = 0;
  CCreateMMF m_Blocks;
  LocalStatusInfo* m_pLocalStatus = nullptr;
};
