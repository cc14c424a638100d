// CFndInfoDlg: the numeric display's window (template 156): compose and send a display
// content, ask for the present one and see the answers in a time-stamped list. It names
// itself "FND Information" and has the FND link send its answers there.
#pragma once

#include <array>
#include <string>

#include "links/field/field_dialogs.h"
#include "services/shared_memory_blocks.h"
#include "ui/dialog.h"

class CFndControl;
class CLocalInfoSet;

enum FndInfoControl : int {
  IDC_FND_MODE = 1308,
  IDC_FND_CHAR1 = 1309,
  IDC_FND_CHAR2 = 1310,
  IDC_FND_SEND = 1311,
  IDC_FND_REQUEST = 1312,
  IDC_FND_LIST = 1211,
  IDC_FND_ICON = 1355,
  IDC_FND_CLOSE = 1313,
};

inline constexpr const char* kFndInfoTitle = "FND Information";

// The three bytes sent for the selected mode and character entries: modes 0 and 1 send
// both characters as 0. An entry outside the table counts as entry 0.
std::array<BYTE, 3> FndDisplayBytes(int mode, int char1_entry, int char2_entry);
// The list text of the display content: "%d%x%x" of the three bytes.
std::string FndStatusLine(const BYTE data[3]);

class CFndInfoDlg : public CDialog, public CCreateMMF {
 public:
  static constexpr uintptr_t kIconTimer = 1001;
  static constexpr UINT kIconPeriodMs = 3000;

  CFndInfoDlg(CLocalInfoSet* settings, CFndControl* fnd, CWnd* parent = nullptr);
  ~CFndInfoDlg() override;
  BOOL OnInitDialog() override;
  int LineCount() const { return m_nLineCount; }

 protected:
  void OnCancel() override;  // hides
  void OnTimer(uintptr_t id) override;

 private:
  void OnSend();
  void OnDisplayContent();

  CLocalInfoSet* m_pEnforceSet;
  CFndControl* m_pFndControl;
  int m_nLineCount = 0;
};
