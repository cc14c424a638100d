// CPlateRegionSet: the plate-recognition values of [PlateRecogInfo] in LocalMemorySet.ini,
// "번호판 영역 설정" (template 147): the reference plate width, the plate brightness band
// of the iris control, the minimum plate brightness, the passenger-seat masking and the
// two selections. The selections take effect at once; the numbers at the confirm button,
// which writes the whole section.
#pragma once

#include "ui/dialog.h"

class CLocalInfoSet;

enum PlateRegionControl : int {
  IDC_PR_TWICE = 1116,
  IDC_PR_WIDTH = 1312,
  IDC_PR_IRIS = 1419,
  IDC_PR_HIGH = 1113,
  IDC_PR_LOW = 1114,
  IDC_PR_DELETE_LOW = 1315,
  IDC_PR_MOVE = 1179,
  IDC_PR_CONFIRM = 1117,
  IDC_PR_CANCEL = 1118,
};

class CPlateRegionSet : public CDialog {
 public:
  explicit CPlateRegionSet(CLocalInfoSet* settings, CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnConfirm();

 protected:
  BOOL PreTranslateMessage(MSG* msg) override;  // Escape neither cancels nor closes
  void OnClose() override;

 private:
  CLocalInfoSet* m_pEnforceSet;
};
