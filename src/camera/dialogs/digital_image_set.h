// CDigitalImageSet: the image settings of the enforcement cameras, "디지털 이미지 설정"
// (template 146): image size, JPEG quality, the day/night threshold, the road-brightness
// band, the valid plate area, the shutter and gain of both cameras, and two lane settings
// applied on their own buttons behind the login confirmation (the cameras' road lane and
// the modes of lanes 1 and 2). Every number is range-checked before it is stored.
#pragma once

#include "services/login_confirm.h"
#include "ui/dialog.h"

class CFileManage;
class CLocalInfoSet;

enum DigitalImageControl : int {
  IDC_DI_WIDTH = 1098,
  IDC_DI_HEIGHT = 1300,
  IDC_DI_TX_HEIGHT = 1301,
  IDC_DI_TX_WIDTH = 1302,
  IDC_DI_DAY_Q = 1303,
  IDC_DI_NIGHT_Q = 1314,
  IDC_DI_LIGHT_TH = 1305,
  IDC_DI_HIGH_GRAY = 1316,
  IDC_DI_LOW_GRAY = 1317,
  IDC_DI_CHECK = 1308,
  IDC_DI_VALID_USE = 1199,
  IDC_DI_MARGIN = 1175,
  IDC_DI_CONFIRM = 1309,
  IDC_DI_CANCEL = 1310,
  IDC_DI_LANE1 = 1580,
  IDC_DI_LANE2 = 1581,
  IDC_DI_LANE_APPLY = 1582,
  IDC_DI_MODE1 = 1583,
  IDC_DI_MODE2 = 1584,
  IDC_DI_MODE_APPLY = 1585,
};
// Shutter and gain edits of cameras 1 and 2: day shutter, night shutter, day gain,
// night gain; then the offsets (shown only).
inline constexpr int kDiCameraIds[4][2] = {{1162, 1163}, {1164, 1165}, {1166, 1167}, {1168, 1169}};
inline constexpr int kDiOffsetIds[2][2] = {{1170, 1171}, {1172, 1173}};

class CDigitalImageSet : public CDialog {
 public:
  CDigitalImageSet(CLocalInfoSet* settings, CFileManage* log, CLoginConfirm* login, CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void ShowSettings();
  void OnConfirm();
  void OnLaneChangeApply();
  void OnEnforceModeApply();

 protected:
  BOOL PreTranslateMessage(MSG* msg) override;

 private:
  CLocalInfoSet* m_pEnforceSet;
  CFileManage* m_pFileManage;
  CLoginConfirm* m_pLogInDlg;
};
