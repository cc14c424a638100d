// CSignalSetDlg: the settings of a red-light station, "신호위반 설정" (template 150):
// street and lamp-head type, the red-time and alarm limits, tracking limits, the
// right-turn and exception rules, the stop-line options, the configured lamp cycle with
// its error and recovery settings, the yellow-time check and the lamp states of the site.
// The lamp-head type, the red delay and the main block (OK) are protected changes behind
// the login confirmation; a refused or cancelled one writes nothing.
#pragma once

#include "services/login_confirm.h"
#include "signal/signal_lamp_set_list.h"
#include "ui/dialog.h"
#include "ui/gdi.h"

class CFileManage;
class CLocalInfoSet;

enum SignalSetControl : int {
  IDC_SS_STREET = 1151,
  IDC_SS_LAMP_HEAD = 1152,
  IDC_SS_DELAY = 1153,
  IDC_SS_ALARM = 1154,
  IDC_SS_DELETE = 1155,
  IDC_SS_REVERSE = 1156,
  IDC_SS_TRACK_DELAY = 1157,
  IDC_SS_RIGHT_TURN = 1158,
  IDC_SS_EXCEPTION = 1159,
  IDC_SS_OK = 1160,
  IDC_SS_CANCEL = 1161,
  IDC_SS_RED_CYCLE = 1162,
  IDC_SS_LAMP_CYCLE_SEC = 1163,
  IDC_SS_TRIGGER_TIME = 1164,
  IDC_SS_CROSS_LENGTH = 1165,
  IDC_SS_CYCLE_SET = 1166,
  IDC_SS_YELLOW_TIME = 1167,
  IDC_SS_YELLOW_SET = 1168,
  IDC_SS_LAMP_HEAD_SET = 1169,
  IDC_SS_DELAY_SET = 1170,
  IDC_SS_TRAFFIC_USED = 1560,
  IDC_SS_TRAFFIC_NIGHT = 1561,
  IDC_SS_STOPLINE_SAVE = 1562,
  IDC_SS_CYCLE_CHECK = 1563,
  IDC_SS_CYCLE_CNT = 1564,
  IDC_SS_CYCLE_1 = 1565,  // to 1574
  IDC_SS_YELLOW_CHECK = 1575,
  IDC_SS_STATE = 1576,
  IDC_SS_STATE_LIST = 1577,
  IDC_SS_STATE_ADD = 1578,
  IDC_SS_STATE_RESET = 1579,
  IDC_SS_STATE_SAVE = 1580,
  IDC_SS_STATE_LOAD = 1581,
  IDC_SS_ERROR_CNT = 1582,
  IDC_SS_RECOVER = 1583,
};

class CSignalSetDlg : public CDialog {
 public:
  CSignalSetDlg(CLocalInfoSet* settings, CLoginConfirm* login, CFileManage* log, CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void ShowSettings();

  void OnOK() override;
  void OnLampHeadSet();
  void OnDelaySet();
  void OnCycleSet();
  void OnYellowSet();
  void OnStateRegister();
  void OnStateReset();
  void OnStateSave();
  void OnStateLoad();
  const CSignalLampSetList& WorkList() const { return m_LampList; }

 protected:
  BOOL PreTranslateMessage(MSG* msg) override;  // Escape does not close

 private:
  void FillStateList();

  CLocalInfoSet* m_pEnforceSet;
  CLoginConfirm* m_pLogInDlg;
  CFileManage* m_pFileManage;
  CSignalLampSetList m_LampList;
  CFont m_Font;
};
