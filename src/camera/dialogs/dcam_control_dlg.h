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
};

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

 protected:
  void OnCancel() override;  // Close: clears the requests and hides
  BOOL PreTranslateMessage(MSG* msg) override;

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

  CLocalInfoSet* m_pEnforceSet;
  CPointGreyClass* m_pPointGrey;
  IPtlcCommands* m_pPtlcControl;
  CDtuControl* m_pDtuControl;
  CLoginConfirm* m_pLogInDlg;
  std::unique_ptr<CFileManage> m_pFileManage;
  std::unique_ptr<CPresetCtrl> m_pPresetCtrl;
  BYTE m_byCamNo = 0;
  int m_nEnforceMode = 0;
};
