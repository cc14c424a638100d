// CBydaCtrlDlg ("Radar Ctrl", template 178) and CBydaCtrlDlg2 ("Radar Ctrl2", template
// 202): the windows of the Byda radars 1 and 2. Each owns its radar's link
// (CBydaRadarLink), shows its parameter answers, tracks and triggers, lets the operator
// send single commands, and edits the radar's detection lengths, lane lines, mounting
// values, speed ratios, analysis switches and image-speed percentages.
//
// Use (the main dialog, on the GUI thread):
//     auto* dlg = new CBydaCtrlDlg(settings, dtu, files, view);
//     dlg->Create();          // hidden; its initialisation starts the link
//     ...                     // the radar menu shows it with ShowWindow(SW_SHOW)
//     dlg->StopLink();        // at exit, before the DTU object goes
#pragma once

#include <memory>

#include "links/radar/byda_radar_link.h"
#include "links/radar/radar_dialog_support.h"
#include "ui/dialog.h"

class CDtuControl;
class CFileManage;
class CLocalInfoSet;

// Control numbers of the Byda radar windows beyond those of the link.
enum BydaDialogControl : int {
  IDC_BYDA_DETECT_SET = 1453,
  IDC_BYDA_DETECT1 = 1454,
  IDC_BYDA_DETECT2 = 1476,
  IDC_BYDA_LINE1 = 1455,
  IDC_BYDA_LINE2 = 1456,
  IDC_BYDA_LINE3 = 1457,
  IDC_BYDA_LINE_SET = 1458,
  IDC_BYDA_INSTALL_SET = 1459,
  IDC_BYDA_HEIGHT = 1460,
  IDC_BYDA_DISTANCE = 1461,
  IDC_BYDA_PITCH = 1462,
  IDC_BYDA_AZIMUTH = 1463,
  IDC_BYDA_ROLL = 1464,
  IDC_BYDA_DIRECTION = 1465,
  IDC_BYDA_SPD_RATIO1 = 1466,
  IDC_BYDA_SPD_RATIO2 = 1467,
  IDC_BYDA_SPD_SET = 1468,
  IDC_BYDA_INFO_SAVE = 1469,
  IDC_BYDA_RADAR_RATIO1 = 1471,
  IDC_BYDA_RADAR_RATIO2 = 1472,
  IDC_BYDA_RADAR_SET = 1473,
  IDC_BYDA_DIV45 = 1474,
  IDC_BYDA_DIV_SET = 1475,
  IDC_BYDA_DETECT_LOG = 1477,
  IDC_BYDA_COMM_TEST = 1478,
  IDC_BYDA_DIV10 = 1565,
  IDC_BYDA_DIV20 = 1566,
  IDC_BYDA_DIV30 = 1567,
  IDC_BYDA_DIV40 = 1568,
  IDC_BYDA_DIV15 = 1569,
  IDC_BYDA_DIV25 = 1570,
  IDC_BYDA_DIV35 = 1571,
};

// The main window's notice of a changed radar detection length (0x425, 55, lane).
inline constexpr UINT kRadarDetectLengthMsg = 0x425;
inline constexpr WPARAM kRadarDetectLengthCode = 55;
// The main window's notice of new image-speed percentages (0x40E, 802, 0).
inline constexpr UINT kRemoteControlMsg = 0x40E;
inline constexpr WPARAM kSpeedDeviationCode = 802;

class CBydaCtrlDlg : public CDialog {
 public:
  CBydaCtrlDlg(CLocalInfoSet* settings, CDtuControl* dtu, CFileManage* files, CRadarMainView* view,
               CWnd* parent = nullptr, RadarDialogOptions options = {});
  ~CBydaCtrlDlg() override;

  BOOL OnInitDialog() override;
  // Stops the link (timers, socket); the window stays.
  void StopLink();
  CBydaRadarLink& Link() { return *m_pLink; }
  CDialogRadarLists& Lists() { return m_lists; }

 protected:
  CBydaCtrlDlg(int radar, const ui::DlgTemplate& tpl, CLocalInfoSet* settings, CDtuControl* dtu, CFileManage* files,
               CRadarMainView* view, CWnd* parent, RadarDialogOptions options);

 private:
  void MapButtons();
  void FillControls();
  void ForwardToLink(int id);
  void OnDetectLengthSet();  // 1453
  void OnLineSet();          // 1458
  void OnInstallSet();       // 1459
  void OnSpeedRatioSet();    // 1468
  void OnRadarRatioSet();    // 1473
  void OnInfoSave();         // 1469
  void OnDetectLog();        // 1477
  void OnDivSet();           // 1475
  void Log(const char* text);
  const char* Tag() const { return m_nRadar == 0 ? "[Radar1]" : "[Radar2]"; }

  const int m_nRadar;
  CLocalInfoSet* m_pEnforceSet;
  CDtuControl* m_pDtuControl;
  CFileManage* m_pFileManage;
  CRadarMainView* m_pVehicleView;
  std::unique_ptr<CDtuRadarTriggerSink> m_pDtuSink;
  CDialogRadarLists m_lists;
  std::unique_ptr<CBydaRadarLink> m_pLink;
  int m_bRadarInfoSave = 0;
  int m_bRadarDetectLog = 0;
};

class CBydaCtrlDlg2 : public CBydaCtrlDlg {
 public:
  CBydaCtrlDlg2(CLocalInfoSet* settings, CDtuControl* dtu, CFileManage* files, CRadarMainView* view,
                CWnd* parent = nullptr, RadarDialogOptions options = {});
};

// The image-speed percentage edits of the "I - Div" group, in the order of the settings
// array (45 km/h and more first, then 10~14 ... 40~44 km/h).
inline constexpr int kSpeedDivEdits[8] = {IDC_BYDA_DIV45, IDC_BYDA_DIV10, IDC_BYDA_DIV15, IDC_BYDA_DIV20,
                                          IDC_BYDA_DIV25, IDC_BYDA_DIV30, IDC_BYDA_DIV35, IDC_BYDA_DIV40};
