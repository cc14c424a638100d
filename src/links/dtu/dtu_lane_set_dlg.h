// CDtuLaneSetDlg: the lane set-up of the four DTU lanes, "DTU 차로별 설정" (template 174):
// loops connected, lanes enforced, each lane's signal system and modes, and how the DTU
// lanes map onto camera one's and camera two's lane slots and road lanes. Its commands go
// to DTU link 1; the status answer of the chosen DTU shows that DTU's record.
#pragma once

#include "links/dtu/dtu_control.h"
#include "services/shared_records.h"
#include "ui/dialog.h"

class CDtuControl;
class CLocalInfoSet;


struct DtuLaneIds {
  int connect, enforce, road, signal, mode[4], loop_state[2], sense[2], camera;
};
inline constexpr DtuLaneIds kDtuLaneIds[4] = {
    {1371, 1372, 1238, 1373, {1374, 1375, 1376, 1377}, {1379, 1380}, {1381, 1382}, 1378},
    {1387, 1388, 1239, 1389, {1390, 1391, 1392, 1393}, {1395, 1396}, {1397, 1398}, 1394},
    {1399, 1400, 1240, 1401, {1402, 1403, 1404, 1405}, {1407, 1408}, {1409, 1410}, 1406},
    {1411, 1412, 1252, 1413, {1414, 1415, 1416, 1417}, {1419, 1420}, {1421, 1422}, 1418},
};

enum DtuLaneSetControl : int {
  IDC_LANE_CONNECT_SET = 1383,
  IDC_LANE_ENFORCE_SET = 1384,
  IDC_LANE_MAP_SET = 1427,
  IDC_LANE_SIGNAL_SET = 1385,
  IDC_LANE_MODE_SET = 1254,
  IDC_LANE_DTU = 1537,
  IDC_LANE_REQUEST = 1428,
  IDC_LANE_CAM1_TARGET = 1244,
  IDC_LANE_CAM2_TARGET = 1251,
};
inline constexpr int kCamLoopIds[2][3] = {{1423, 1424, 1425}, {1245, 1246, 1247}};
inline constexpr int kCamRoadIds[2][3] = {{1241, 1242, 1243}, {1248, 1249, 1250}};

// What storing the lane map reads (per DTU lane 1 to 4; -1 for a list without a
// selection) and what it makes (per camera: three slots (loop lane, road lane) and the
// target lane).
struct LaneMapInput {
  int camera[4];
  bool connect[4];
  bool enforce[4];
  int road[4];
};
struct LaneMapResult {
  int loop[2][3] = {};
  int road[2][3] = {};
  int target[2] = {};
};
LaneMapResult BuildLaneMap(const LaneMapInput& in);

// The road lane each DTU lane's list shows from the cameras' lane tables (-1: the list
// keeps its selection).
void RoadLaneDisplay(const int camera[4], const int cam_road[2][3], int out[4]);

class CDtuLaneSetDlg : public CDialog {
 public:
  CDtuLaneSetDlg(CDtuControl* dtu, CLocalInfoSet* settings, CWnd* parent = nullptr);
  ~CDtuLaneSetDlg() override;

  BOOL OnInitDialog() override;
  void RequestDtuStatus();
  void EnforceModeDisp(int record);
  void ShowCameraGroups();
  int SelectedDtu() const { return m_nSelectDtu; }

 protected:
  void OnClose() override;  // hides
  void OnCancel() override;

 private:
  void ShowRecord(int record);
  void StoreLaneMap();
  void SendMask(bool connect);
  void SendSignal();
  void SendModes();

  CDtuControl* m_pDtuControl;
  CLocalInfoSet* m_pEnforceSet;
  int m_nSelectDtu = 0;
};
