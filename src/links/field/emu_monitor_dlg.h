// CEmuMonitorDlg: the window of the second EMU link, "환경 모니터링 상태" (template
// 177): the unit's state, door, fan, heater, internal temperature and version from
// DARNOEMUSTATUSINFO, the link's text lines newest first, and one button per command.
// It sends the initialisation command when it opens; closing only hides it.
#pragma once

#include "links/field/field_dialogs.h"
#include "services/shared_memory_blocks.h"
#include "ui/dialog.h"

class CEmuControl2;

enum EmuMonitorControl : int {
  IDC_EMUMON_LIST = 1434,
  IDC_EMUMON_STATE = 1435,
  IDC_EMUMON_DOOR = 1436,
  IDC_EMUMON_FAN = 1437,
  IDC_EMUMON_HEATER = 1438,
  IDC_EMUMON_TEMP = 1439,
  IDC_EMUMON_VERSION = 1440,
  IDC_EMUMON_INIT = 1441,
  IDC_EMUMON_ALIVE = 1442,
  IDC_EMUMON_RESET = 1443,
  IDC_EMUMON_WDT = 1444,
  IDC_EMUMON_STATUS = 1445,
  IDC_EMUMON_CLOSE = 1446,
};

class CEmuMonitorDlg : public CDialog, public CCreateMMF {
 public:
  CEmuMonitorDlg(CEmuControl2* emu, void* other1 = nullptr, void* other2 = nullptr, CWnd* parent = nullptr);
  ~CEmuMonitorDlg() override;
  BOOL OnInitDialog() override;
  int LineCount() const { return m_nLineCount; }
  // The six status fields from DARNOEMUSTATUSINFO.
  void DarnoEMUInfoDisp();

 protected:
  BOOL OnCopyData(COPYDATASTRUCT* data) override;
  void OnCancel() override;  // hides
  void OnClose() override;   // hides

 private:
  CEmuControl2* m_pEmuControl2;
  void* m_pOther1;
  void* m_pOther2;
  int m_nLineCount = 0;
};
