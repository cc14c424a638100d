// Three small modeless windows of the main dialog: the vehicle list (made hidden at
// start), the version information window (Version.ini of the Data folder) and the traffic
// information window (the DTU's last traffic answer per lane).
#pragma once

#include "services/shared_memory_blocks.h"
#include "ui/dialog.h"

class CDtuControl;
class CLocalInfoSet;

inline constexpr int IDC_VEHICLE_LIST = 1363;
inline constexpr int IDC_VERSION_LIST = 1345;
inline constexpr int IDC_TRAFFIC_FIRST = 1316;  // three statics per lane, 1316 to 1327
inline constexpr int IDC_TRAFFIC_REQUEST = 1315;
inline constexpr int IDC_TRAFFIC_CLOSE = 1218;
inline constexpr UINT WM_TRAFFIC_MESSAGE = 0x420;
inline constexpr const char* kTrafficWindowTitle = "Traffic Information";

class CVehicleListDlg : public CDialog {
 public:
  explicit CVehicleListDlg(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void InitListColumns();
};

class CVersionInfoDlg : public CDialog {
 public:
  // data_folder: the station path of the Data folder ("D:/M3QT2/Data").
  CVersionInfoDlg(const char* data_folder, CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void LoadVersionFile();

 private:
  std::string m_szDataFolder;
};

class CTrafficInfoDlg : public CDialog, public CCreateMMF {
 public:
  CTrafficInfoDlg(CLocalInfoSet* settings, CDtuControl* dtu, CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  LRESULT OnTrafficMessage(WPARAM wparam, LPARAM lparam);
  void TrafficInfoDisplay();
  void OnTrafficRequest();

 private:
  CLocalInfoSet* m_pEnforceSet;
  CDtuControl* m_pDtuControl;
};
