// CRadarViewerDlg ("RadarViewer", template 179): the window of the serial radar. Its
// initialisation creates and starts the serial radar link (CRadarControl); it lists the
// link's notices (WM_COPYDATA 1015 lane-1 triggers, 1016 lane-2 triggers, 1017 objects
// without a lane) with their counts, and edits the detection lengths, the lane bounds
// across the road, the speed ratios and the analysis switch.
//
// Use (the main dialog, on the GUI thread): new CRadarViewerDlg(settings, dtu, files,
// view); Create() (hidden); ShowWindow on the menu command; StopLink() at exit.
#pragma once

#include <atomic>
#include <memory>

#include "links/radar/radar_control.h"
#include "links/radar/radar_dialog_support.h"
#include "ui/dialog.h"

class CDtuControl;
class CFileManage;
class CLocalInfoSet;

enum RadarViewerControl : int {
  IDC_RV_LANE1_LIST = 1456,
  IDC_RV_DETECT_SET = 1457,
  IDC_RV_DETECT1 = 1458,
  IDC_RV_LIST_STOP = 1459,
  IDC_RV_LANE2_START = 1460,
  IDC_RV_LANE2_END = 1461,
  IDC_RV_LANE1_START = 1462,
  IDC_RV_LANE1_END = 1463,
  IDC_RV_LANE_SET = 1464,
  IDC_RV_SPD_RATIO1 = 1465,
  IDC_RV_SPD_RATIO2 = 1466,
  IDC_RV_SPD_SET = 1467,
  IDC_RV_LANE2_LIST = 1468,
  IDC_RV_INFO_SAVE = 1469,
  IDC_RV_NO_LANE_LIST = 1470,
  IDC_RV_RADAR_RATIO1 = 1471,
  IDC_RV_RADAR_RATIO2 = 1472,
  IDC_RV_RADAR_SET = 1473,
  IDC_RV_COUNTS = 1474,
  IDC_RV_DETECT2 = 1475,
};

class CRadarViewerDlg : public CDialog {
 public:
  CRadarViewerDlg(CLocalInfoSet* settings, CDtuControl* dtu, CFileManage* files, CRadarMainView* view,
                  CWnd* parent = nullptr, CRadarTriggerSink* sink = nullptr);
  ~CRadarViewerDlg() override;

  BOOL OnInitDialog() override;
  void StopLink();
  // The radar menu's reset of the two notice counts.
  void ClearCounters();
  CRadarControl* Link() { return m_pRadarControl.get(); }
  CDialogRadarLists& Lists() { return m_lists; }
  int Count1015() const { return m_nCount1015.load(); }
  int Count1016() const { return m_nCount1016.load(); }
  bool Listing() const { return m_bListRun.load(); }

 protected:
  BOOL OnCopyData(COPYDATASTRUCT* data) override;

 private:
  void ShowCounts();
  void OnDetectLengthSet();  // 1457
  void OnListStop();         // 1459
  void OnLaneSet();          // 1464
  void OnSpeedRatioSet();    // 1467
  void OnRadarRatioSet();    // 1473
  void OnInfoSave();         // 1469

  CLocalInfoSet* m_pEnforceSet;
  CDtuControl* m_pDtuControl;
  CFileManage* m_pFileManage;
  CRadarMainView* m_pVehicleView;
  CRadarTriggerSink* m_pSink;
  std::unique_ptr<CDtuRadarTriggerSink> m_pDtuSink;
  CDialogRadarLists m_lists;
  std::unique_ptr<CRadarControl> m_pRadarControl;
  std::atomic<bool> m_bListRun{true};
  int m_bRadarInfoSave = 0;
  std::atomic<int> m_nCount1015{0};
  std::atomic<int> m_nCount1016{0};
};
