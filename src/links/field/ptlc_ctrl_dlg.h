// CPTLCCtrlDlg: the operator's window onto the pan-tilt-lens controllers, "PTLC Control"
// (template 155). The operator picks a unit, reads and sends its settings, reads its
// status, sends preset values, jogs pan, tilt, zoom, focus and iris while a button is
// held, resets the unit, sets the light-on time and light control of its two lights, and
// watches the answers. The main dialog creates it modeless on the first use of its menu
// command "PTLC 설정" and then only shows and hides it; "Close" hides it.
//
// Values typed in are checked before they are sent: preset values 0 to 65535, the jog
// time 1 to 255, the light-on time 50 to 1500; a value outside its range is refused with
// a box naming the range.
#pragma once

#include "links/field/field_dialogs.h"
#include "services/shared_memory_blocks.h"
#include "ui/dialog.h"

class CLocalInfoSet;
class CPtlcControl;

enum PtlcDlgControl : int {
  IDC_PTLC_UNIT = 1233,
  IDC_PTLC_UNIT_NAME = 1209,
  IDC_PTLC_PAN_TYPE = 1264,
  IDC_PTLC_TILT_TYPE = 1265,
  IDC_PTLC_FOCUS_TYPE = 1266,
  IDC_PTLC_IRIS_TYPE = 1267,
  IDC_PTLC_CDS_TYPE = 1268,
  IDC_PTLC_FLASH = 1269,
  IDC_PTLC_SETTING_REQUEST = 1270,
  IDC_PTLC_SETTING_SEND = 1271,
  IDC_PTLC_STATUS_REQUEST = 1281,
  IDC_PTLC_PAN_EDIT = 1272,
  IDC_PTLC_TILT_EDIT = 1273,
  IDC_PTLC_ZOOM_EDIT = 1274,
  IDC_PTLC_FOCUS_EDIT = 1275,
  IDC_PTLC_IRIS_EDIT = 1276,
  IDC_PTLC_PRESET1 = 1349,
  IDC_PTLC_PRESET2 = 1350,
  IDC_PTLC_PRESET_CONTROL = 1224,
  IDC_PTLC_PRESET_SAVE = 1352,
  IDC_PTLC_UP = 1277,
  IDC_PTLC_DOWN = 1280,
  IDC_PTLC_LEFT = 1278,
  IDC_PTLC_RIGHT = 1279,
  IDC_PTLC_TELE = 1301,
  IDC_PTLC_WIDE = 1302,
  IDC_PTLC_NEAR = 1303,
  IDC_PTLC_FAR = 1304,
  IDC_PTLC_IRIS_OPEN = 1305,
  IDC_PTLC_IRIS_CLOSE = 1306,
  IDC_PTLC_JOG_TIME = 1229,
  IDC_PTLC_RESET = 1232,
  IDC_PTLC_LIGHT_NUMBER = 1235,
  IDC_PTLC_LIGHT_TIME = 1308,
  IDC_PTLC_LIGHT_TIME_SEND = 1310,
  IDC_PTLC_LIGHT_STATUS = 1309,
  IDC_PTLC_LIGHT_CONTROL = 1236,
  IDC_PTLC_LIGHT_CONTROL_SEND = 1311,
  IDC_PTLC_LIGHT_CTRL = 1312,
  IDC_PTLC_ICON1 = 1356,
  IDC_PTLC_ICON2 = 1357,
  IDC_PTLC_ICON3 = 1358,
  IDC_PTLC_ICON4 = 1359,
  IDC_PTLC_LOG = 1231,
  IDC_PTLC_CLOSE = 1230,
};

// A jog button: the axis it moves, the direction, and whether it is a lens button
// (whose time is ten times the number typed, as the controller takes it).
struct PtlcJogButton {
  int id;
  BYTE item;
  BYTE direction;
  bool lens;
};
extern const PtlcJogButton kPtlcJogButtons[10];

// The time byte a jog sends for the number typed (1 to 255): the number for pan and tilt,
// the low byte of ten times it for the lens; false for a number outside 1 to 255.
bool PtlcJogTime(bool lens, int number, BYTE* time);

class CPTLCCtrlDlg : public CDialog, public CCreateMMF {
 public:
  static constexpr uintptr_t kIconTimer = 1001;
  static constexpr UINT kIconPeriodMs = 3000;

  CPTLCCtrlDlg(CLocalInfoSet* settings, CPtlcControl* ptlc, CWnd* parent = nullptr);
  ~CPTLCCtrlDlg() override;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;  // swallows Escape

  int SelectedUnit() const { return m_nUnit; }
  int SelectedPreset() const { return m_nPreset; }
  int LogLines() const { return m_nLogCount; }
  // The status panel of a unit from its PTLCSTATUSINFO record.
  void ShowStatus(int unit);
  // The preset values of the selected unit and preset in the edits.
  void ShowPresetValues();

 protected:
  void OnTimer(uintptr_t id) override;
  BOOL OnCopyData(COPYDATASTRUCT* data) override;
  void OnCancel() override;  // hides

 private:
  void OnSettingSend();
  void OnPresetControl();
  void OnPresetSave();
  void OnLightTimeSend();
  void OnLightControlSend();
  void OnLightNumberChange();
  void OnJog(const PtlcJogButton& button);
  void UpdateIcons();
  bool NightMode() const;

  CLocalInfoSet* m_pEnforceSet;
  CPtlcControl* m_pPtlcControl;
  int m_nUnit = 0;
  int m_nPreset = 0;
  int m_nLogCount = 0;
  int m_nHeldButton = 0;
};
