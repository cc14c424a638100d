// CNetCamControlDlg: the settings and status panel of up to four network cameras
// ("Camera Control", template 154): packet size, shutter, gain, strobe delay, image
// matching time and the camera's address, with the ranges and values the cameras report
// through the station status block, their link icons and a log list.
#pragma once

#include <string>

#include "services/shared_memory_blocks.h"
#include "ui/dialog.h"

class CLocalInfoSet;

enum NetCamControl : int {
  IDC_NC_PACKET = 1186,
  IDC_NC_SHUTTER = 1187,
  IDC_NC_GAIN = 1188,
  IDC_NC_STROBE = 1189,
  IDC_NC_MATCHING = 1193,
  IDC_NC_ADDRESS = 1194,
  IDC_NC_ADDRESS_SET = 1195,
  IDC_NC_RANGE_MAX_PACKET = 1196,
  IDC_NC_RANGE_MIN_SHUTTER = 1197,
  IDC_NC_RANGE_MAX_SHUTTER = 1198,
  IDC_NC_CURRENT_IMAGE = 1199,
  IDC_NC_CAMERA_SET = 1202,
  IDC_NC_RANGE_MIN_GAIN = 1203,
  IDC_NC_CLOSE = 1204,
  IDC_NC_RANGE_MAX_GAIN = 1205,
  IDC_NC_RANGE_MIN_STROBE = 1206,
  IDC_NC_RANGE_MAX_STROBE = 1207,
  IDC_NC_STATE = 1208,
  IDC_NC_NOW_PACKET = 1209,
  IDC_NC_SAVE = 1210,
  IDC_NC_NOW_SHUTTER = 1211,
  IDC_NC_NOW_GAIN = 1212,
  IDC_NC_NOW_STROBE = 1213,
  IDC_NC_NOW_MATCHING = 1214,
  IDC_NC_RESOLUTION_SET = 1215,
  IDC_NC_CAMERA = 1261,
  IDC_NC_CAMERA_NAME = 1262,
  IDC_NC_LOG = 1263,
  IDC_NC_ICON_1 = 1350,  // to 1353
  IDC_NC_WIDTH = 1432,
  IDC_NC_HEIGHT = 1433,
};

// Messages of the status panel.
inline constexpr UINT WM_NETCAM_STATUS = 0x41F;  // wParam 97 ranges, 98 values, 99 state; lParam camera
inline constexpr uintptr_t kNetCamLogCopyId = 1001;

class CNetCamControlDlg : public CDialog {
 public:
  static constexpr int kLogTrimAbove = 1500;

  explicit CNetCamControlDlg(CLocalInfoSet* settings, CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void ShowCamera(int camera);
  void OnCameraSet();
  void OnAddressSet();
  void OnSave();
  int Camera() const { return m_nCamera; }
  int PacketSize(int camera) const;
  int MatchingTime(int camera) const;

 protected:
  void OnTimer(uintptr_t id) override;
  BOOL OnCopyData(COPYDATASTRUCT* data) override;
  void OnClose() override;  // hides

 private:
  LRESULT OnStatus(WPARAM kind, LPARAM camera);
  void AddLogLine(const std::string& text);

  CLocalInfoSet* m_pEnforceSet;
  CCreateMMF m_Blocks;
  LocalStatusInfo* m_pStatus = nullptr;
  int m_nCamera = 0;
  int m_nLogCount = 0;
  // Cameras 3 and 4 keep their packet size and matching time in memory only.
  int m_nPacket[4] = {};
  int m_nMatching[4] = {};
};
