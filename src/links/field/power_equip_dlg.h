// CPowerEquip: the operator's window onto the environment monitoring unit,
// "환경 모니터링 상태" (template 135). It shows the EMU's status record, sets its nine
// outputs, its watchdog and error handling, resets the EMU or the hub and chooses the
// camera output power-cycled at shutdown. It also carries two operations the main dialog
// uses whether or not the window is shown: the communication-device power
// (ControlEmuCommPower) and the remote power reset of the cabinet (message 0x41E).
//
// The main dialog makes it right after the EMU link, creates it modeless and hides it;
// the menu command "EMU 모니터링" and message 0x41B show it. The watchdog time typed in
// is checked (2 to 60 minutes) before it is sent or saved.
#pragma once

#include "links/field/field_dialogs.h"
#include "services/shared_memory_blocks.h"
#include "ui/dialog.h"

class CEmuControl;
class CLocalInfoSet;

enum PowerEquipControl : int {
  IDC_PE_OUT_CCU = 1302,
  IDC_PE_OUT_DTU = 1303,
  IDC_PE_OUT_MAIN = 1304,
  IDC_PE_OUT_COMM = 1305,
  IDC_PE_OUT_ACAM = 1306,
  IDC_PE_OUT_CAM1 = 1307,
  IDC_PE_OUT_CAM2 = 1216,
  IDC_PE_OUT_CAM3 = 1217,
  IDC_PE_OUT_CAM4 = 1218,
  IDC_PE_OUT_SAVE = 1231,
  IDC_PE_OUT_SEND = 1226,
  IDC_PE_WDT_USE = 1219,
  IDC_PE_ACTION = 1220,
  IDC_PE_WDT_TIME = 1364,
  IDC_PE_SET_SAVE = 1232,
  IDC_PE_SET_SEND = 1227,
  IDC_PE_EMU_RESET = 1221,
  IDC_PE_HUB_RESET = 1222,
  IDC_PE_RESET_SEND = 1228,
  IDC_PE_AUTO_USE = 1360,
  IDC_PE_AUTO_PORT = 1361,
  IDC_PE_AUTO_SAVE = 1111,
  IDC_PE_STATUS_REQUEST = 1225,
  IDC_PE_CLOSE = 1110,
  IDC_PE_ICON = 1354,
  IDC_PE_DOOR = 1108,
  IDC_PE_POWER = 1344,
  IDC_PE_TEMP = 1002,
  IDC_PE_INPUT = 1209,
  IDC_PE_OUTPUT = 1313,
  IDC_PE_LOAD = 1115,
  IDC_PE_FAN = 1009,
  IDC_PE_HEATER = 1011,
  IDC_PE_WDT_ON = 1311,
  IDC_PE_WDT_OFF = 1324,
  IDC_PE_DEVICE_INIT = 1244,
  IDC_PE_POWER_INFO = 1245,
};

inline constexpr UINT WM_POWER_SHOW_41B = 0x41B;
inline constexpr UINT WM_POWER_RESET_41E = 0x41E;

// The outputs of the cabinet's remote power reset: the CCU reset, no detector or main
// control reset, the communication device off, the auxiliary camera and cameras 1 to 4 on.
inline constexpr BYTE kRemoteRtuPowerReset[9] = {1, 0, 0, 0, 1, 1, 1, 1, 1};

class CPowerEquip : public CDialog, public CCreateMMF {
 public:
  static constexpr uintptr_t kIconTimer = 1001;
  static constexpr UINT kIconPeriodMs = 3000;

  CPowerEquip(CEmuControl* emu, CLocalInfoSet* settings, CWnd* parent = nullptr);
  ~CPowerEquip() override;

  BOOL OnInitDialog() override;

  // The standing outputs with output 3 (communication device) set to state, sent.
  void ControlEmuCommPower(int state);
  void EMUInfoDisp();
  void ShowPowerDeviceState();
  void RemoteRtuPowerReset();

 protected:
  void OnCancel() override;  // hides
  void OnDestroy() override;
  void OnTimer(uintptr_t id) override;

 private:
  void OnOutputsSend();
  void OnOutputsSave();
  void OnSettingSend();
  void OnSettingSave();
  void OnResetSend();
  void OnAutoPowerSave();
  void OnDeviceInit();
  void ReadOutputs(BYTE out[9]) const;

  CEmuControl* m_pEmuControl;
  CLocalInfoSet* m_pEnforceSet;
  int m_nSimulation;
};
