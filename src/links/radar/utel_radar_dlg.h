// The windows of the first-protocol UDP radars: CUtelRadarDlg ("Radar Control 1",
// template 191) and CUtelRadar2Dlg ("Radar Control 2", template 197), and of the
// second-protocol radar: CUtelRadarNewDlg ("Dialog", template 198). Each owns its
// radar's link, shows the radar's answers and objects, sends single commands and edits
// the radar's settings section and the speed ratios. Every edit is range-checked before
// anything is stored or sent.
//
// Use (the main dialog, on the GUI thread): new CUtelRadarDlg(settings, dtu, files,
// view); Create() (hidden: the link runs from then on); ShowWindow on the menu command;
// at exit SendStop(), then StopLink().
#pragma once

#include <memory>

#include "links/radar/radar_dialog_support.h"
#include "links/radar/udp_radar_link.h"
#include "ui/dialog.h"

class CDtuControl;
class CFileManage;
class CLocalInfoSet;

enum UtelRadarDialogControl : int {
  IDC_UT_INFO_SAVE = 1480,
  IDC_UT_CONNECT = 1475,
  IDC_UT_START = 1476,
  IDC_UT_STOP = 1488,
  IDC_UT_STATUS = 1511,  // "Status" (first protocol), "Load" (second)
  IDC_UT_DETECT_SET = 1481,
  IDC_UT_DETECT = 1482,
  // First protocol.
  IDC_UT_TRIGGER_MODE = 1483,
  IDC_UT_LINE1 = 1484,
  IDC_UT_LINE2 = 1485,
  IDC_UT_VELOCITY = 1486,
  IDC_UT_REPORT = 1487,
  IDC_UT_CFAR_LOW = 1498,
  IDC_UT_CFAR_HIGH = 1489,
  IDC_UT_DIR = 1490,
  IDC_UT_HEIGHT = 1491,
  IDC_UT_PITCH1 = 1492,
  IDC_UT_AZIMUTH1 = 1493,
  IDC_UT_LANE_WIDTH = 1494,
  IDC_UT_LANE_NUMBER = 1495,
  IDC_UT_SIDE_DISTANCE = 1496,
  IDC_UT_TX_LEVEL = 1497,
  IDC_UT_CONFIG_SEND = 1499,
  IDC_UT_SET_DEGREE = 1512,
  IDC_UT_LANE1_OFFSET = 1513,
  IDC_UT_LANE2_OFFSET = 1514,
  IDC_UT_CONFIG_RECV = 1515,
  IDC_UT_IP1 = 1516,
  IDC_UT_IP2 = 1517,
  IDC_UT_IP3 = 1518,
  IDC_UT_IP4 = 1519,
  IDC_UT_IP_SET = 1520,
  // Both.
  IDC_UT_SPD_RATIO1 = 1503,
  IDC_UT_SPD_RATIO2 = 1504,
  IDC_UT_SPD_SET = 1502,
  IDC_UT_SPD_SET2 = 1536,  // radar 2's "I - 설정"
  IDC_UT_RADAR_RATIO1 = 1505,
  IDC_UT_RADAR_RATIO2 = 1506,
  IDC_UT_RADAR_SET = 1507,
  IDC_UT_IDIV = 1508,
  IDC_UT_IDIV_SET = 1501,
  IDC_UT_IDIV_SET2 = 1535,  // radar 2's "I - Div"
  IDC_UT_DDIV = 1509,
  IDC_UT_DDIV_SET = 1510,
  // Second protocol.
  IDC_UTN_DETECT2 = 1487,
  IDC_UTN_MODE = 1541,
  IDC_UTN_CFAR = 1547,
  IDC_UTN_TX_LEVEL = 1497,
  IDC_UTN_HEIGHT = 1489,
  IDC_UTN_LANES = 1542,
  IDC_UTN_WIDTH1 = 1515,
  IDC_UTN_WIDTH2 = 1514,
  IDC_UTN_WIDTH3 = 1513,
  IDC_UTN_WIDTH4 = 1512,
  IDC_UTN_USE1 = 1546,
  IDC_UTN_USE2 = 1545,
  IDC_UTN_USE3 = 1544,
  IDC_UTN_USE4 = 1543,
  IDC_UTN_DETECT_MAX = 1485,
  IDC_UTN_DETECT_MIN = 1490,
  IDC_UTN_VELOCITY = 1491,
  IDC_UTN_POSITION = 1492,
  IDC_UTN_CONFIG_SET = 1499,
  IDC_UTN_SHIFT_SIDE = 1559,
  IDC_UTN_LEFT = 1483,
  IDC_UTN_RIGHT = 1484,
  IDC_UTN_GET_DEGREE = 1525,
  IDC_UTN_DEFAULT = 1498,
};

class CUtelRadarDlg : public CDialog {
 public:
  CUtelRadarDlg(CLocalInfoSet* settings, CDtuControl* dtu, CFileManage* files, CRadarMainView* view,
                CWnd* parent = nullptr, RadarDialogOptions options = {});
  ~CUtelRadarDlg() override;

  BOOL OnInitDialog() override;
  // The radar's stop command (program exit).
  void SendStop() { m_pLink->SendStop(); }
  void StopLink() { m_pLink->Stop(); }
  CUtelRadarLink& Link() { return *m_pLink; }
  CDialogRadarLists& Lists() { return m_lists; }

 protected:
  CUtelRadarDlg(int radar, const ui::DlgTemplate& tpl, CLocalInfoSet* settings, CDtuControl* dtu,
                CFileManage* files, CRadarMainView* view, CWnd* parent, RadarDialogOptions options);

 private:
  void FillControls();
  void OnDetectLengthSet();  // 1481
  void OnTriggerMode();      // 1483
  void OnConfigSend();       // 1499
  void OnIpSet();            // 1520
  void OnSpeedRatioSet();    // 1502 / 1536
  void OnRadarRatioSet();    // 1507
  void OnImageDivSet();      // 1501 / 1535
  void OnDiffDivSet();       // 1510
  void OnInfoSave();         // 1480

  const int m_nRadar;
  CLocalInfoSet* m_pEnforceSet;
  std::unique_ptr<CDtuRadarTriggerSink> m_pDtuSink;
  CDialogRadarLists m_lists;
  std::unique_ptr<CUtelRadarLink> m_pLink;
  int m_bRadarInfoSave = 0;
  int m_nIpOctet[4] = {};
};

class CUtelRadar2Dlg : public CUtelRadarDlg {
 public:
  CUtelRadar2Dlg(CLocalInfoSet* settings, CDtuControl* dtu, CFileManage* files, CRadarMainView* view,
                 CWnd* parent = nullptr, RadarDialogOptions options = {});
};

class CUtelRadarNewDlg : public CDialog {
 public:
  CUtelRadarNewDlg(CLocalInfoSet* settings, CDtuControl* dtu, CFileManage* files, CRadarMainView* view,
                   CWnd* parent = nullptr, RadarDialogOptions options = {});
  ~CUtelRadarNewDlg() override;

  BOOL OnInitDialog() override;
  void SendStop() { m_pLink->SendStop(); }
  void StopLink() { m_pLink->Stop(); }
  CUtelRadarNewLink& Link() { return *m_pLink; }
  CDialogRadarLists& Lists() { return m_lists; }

 private:
  void FillControls();
  int Selection(int id) const;
  void OnConfigSet();        // 1499
  void OnDetectLengthSet();  // 1481
  void OnSpeedRatioSet();    // 1502
  void OnRadarRatioSet();    // 1507
  void OnImageDivSet();      // 1501
  void OnDiffDivSet();       // 1510
  void OnInfoSave();         // 1480

  CLocalInfoSet* m_pEnforceSet;
  std::unique_ptr<CDtuRadarTriggerSink> m_pDtuSink;
  CDialogRadarLists m_lists;
  std::unique_ptr<CUtelRadarNewLink> m_pLink;
  int m_bRadarInfoSave = 0;
};
