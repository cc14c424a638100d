// CDTUCtrlDlg: the operator's window onto the two full DTUs, "DTU Control" (template 157).
// It shows the settings record of the chosen DTU (DTU_1 on link 1, DTU_2 on link 3),
// sends the edited record or single commands to that DTU, saves the values to the
// configuration files, injects a test radar trigger and lists the DTU texts the links
// send it (WM_COPYDATA 1005). Send and Save are protected changes: they go through the
// login confirmation, and every number is range-checked before it reaches a byte.
#pragma once

#include <memory>

#include "services/login_confirm.h"
#include "services/shared_records.h"
#include "ui/dialog.h"

class CDtuControl;
class CFileManage;
class CLocalInfoSet;

enum DtuCtrlControl : int {
  IDC_DTU_CAR_LOAD = 1269,
  IDC_DTU_CAR_LIMIT = 1219,
  IDC_DTU_TRUCK_LOAD = 1270,
  IDC_DTU_TRUCK_LIMIT = 1221,
  IDC_DTU_LOOP_DISTANCE = 1223,
  IDC_DTU_TRIGGER = 1210,
  IDC_DTU_TRAFFIC = 1211,
  IDC_DTU_LOOP_RECT = 1228,
  IDC_DTU_OPERATION = 1246,
  IDC_DTU_DAYNIGHT = 1247,
  IDC_DTU_NIGHT_ENF = 1248,
  IDC_DTU_SIGNAL_TIME = 1249,
  IDC_DTU_LAMP_DETECT = 1250,
  IDC_DTU_LOG = 1260,
  IDC_DTU_AD_LEVEL = 1261,
  IDC_DTU_AD_SET = 1262,
  IDC_DTU_TRIGGER_LANE = 1266,
  IDC_DTU_ICON = 1360,
  IDC_DTU_SELECT = 1537,
  IDC_DTU_INFO_REQ = 1216,
  IDC_DTU_SEND = 1314,
  IDC_DTU_MODE_SET = 1254,
  IDC_DTU_RESET = 1263,
  IDC_DTU_SW_TRIGGER = 1264,
  IDC_DTU_ONE_TRIGGER = 1265,
  IDC_DTU_LANE_SET = 1252,
  IDC_DTU_LOOP_SET = 1251,
  IDC_DTU_SIGNAL_INFO_SET = 1253,
  IDC_DTU_LAMP_DETECT_SET = 1259,
  IDC_DTU_TEST_RADAR = 1453,
  IDC_DTU_SAVE = 1268,
  IDC_DTU_CLOSE = 1267,
  IDC_DTU_TRAFFIC_REQ = 1315,
};

// Controls of the per-lane and per-lamp groups, lane or lamp 1 to 4.
inline constexpr int kDtuEnforceLaneIds[4] = {1212, 1213, 1214, 1215};
inline constexpr int kDtuLoopConnectIds[4] = {1224, 1225, 1226, 1227};
inline constexpr int kDtuModeIds[4][5] = {{1229, 1230, 1231, 1232, 1233},
                                          {1288, 1289, 1290, 1291, 1292},
                                          {1293, 1294, 1295, 1296, 1297},
                                          {1303, 1304, 1305, 1306, 1307}};
inline constexpr int kDtuCameraIds[4] = {1234, 1235, 1236, 1237};
inline constexpr int kDtuSenseInIds[4] = {1238, 1242, 1240, 1244};
inline constexpr int kDtuSenseOutIds[4] = {1239, 1243, 1241, 1245};
inline constexpr int kDtuLampUseIds[4] = {1271, 1272, 1273, 1274};
inline constexpr int kDtuLampLevelIds[4] = {1255, 1256, 1257, 1258};
inline constexpr int kDtuLaneKindIds[4] = {1275, 1276, 1277, 1278};
inline constexpr int kDtuLoopStateIds[4][2] = {{1279, 1280}, {1283, 1284}, {1281, 1282}, {1285, 1286}};

inline constexpr UINT WM_DTU_RECORD_425 = 0x425;

// The ENFORCE_MODE_n code of a lane from the sum of its mode bits (speed 1, bus 2,
// signal 4, shoulder 8, intersection 16); `previous` for a sum without a code.
int DtuEnforceModeCode(int sum, int previous);
// SIGNLAMP_TYPE from the four lamp-use options (red, yellow, left, green).
int DtuSignLampType(bool red, bool yellow, bool left, bool green);

class CDTUCtrlDlg : public CDialog {
 public:
  static constexpr uintptr_t kLinkTimer = 1001;
  static constexpr UINT kLinkPeriodMs = 3000;
  static constexpr uintptr_t kLogCopyId = 1005;
  static constexpr int kMaxLogText = 255;

  // `login` runs the operator login of Send and Save (null refuses every change that
  // needs one).
  CDTUCtrlDlg(CLocalInfoSet* settings, CDtuControl* dtu, CLoginConfirm* login, CWnd* parent = nullptr);
  ~CDTUCtrlDlg() override;

  BOOL OnInitDialog() override;
  // Sets every control from record 0 (dtu 0) or record 1 (other values).
  void DTUSetValueInfoDisp(int dtu);
  void EnforceModeDisp(int dtu);
  int SelectedDtu() const { return m_nSelectDtu; }

  // The buttons' work, also for tests and the main dialog.
  void OnSend();
  void OnSave();

 protected:
  void OnCancel() override;  // hides
  void OnTimer(uintptr_t id) override;
  BOOL OnCopyData(COPYDATASTRUCT* data) override;

 private:
  // The selected DTU's link index (0 or 2); -1 for no DTU.
  int LinkIndex() const;
  bool ReadControls(DtuSetData* record);  // false (a box shown) when a number is refused
  int ReadBits(const int* ids, int count) const;
  int SelOr(int id, int previous) const;
  void SingleCommand(int id);
  void TestRadar();
  void AddLogLine(const std::string& text);

  CLocalInfoSet* m_pEnforceSet;
  CDtuControl* m_pDtuControl;
  CLoginConfirm* m_pLogin;
  std::unique_ptr<CFileManage> m_pFileManage;
  int m_nLogCount = 0;
  int m_nSelectDtu = 0;
  int m_nTestRadar = 2;
};
