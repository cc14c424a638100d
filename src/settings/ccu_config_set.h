// CcuConfig.ini: how the station PC reaches its devices (serial port names, network
// addresses and ports) and the pan, tilt and focus presets of each pan-tilt-lens unit.
// The settings object owns one instance (m_pCcuConfigSet); the links read its fields.
#pragma once

#include "settings/profile_load.h"

class CCcuConfigSet : public CProfileLoad {
 public:
  explicit CCcuConfigSet(const char* path);
  ~CCcuConfigSet() override;

  // Loads the whole file: the serial ports, the sockets and the presets of units 0 to
  // unit_count - 1 (at most 4), pausing 10 ms after each unit.
  void LoadAll(int unit_count);
  void LoadSerialConfig();
  void LoadSocketConfig();
  void LoadPtlcPreset(int unit);  // 0-based; section "PTLC%d_PRESET" with unit + 1

  // Writers: the caller puts the new value into the field, then saves it.
  void SaveSerialPorts();
  void SaveServerAddress();
  void SaveMaintenanceAddress();
  void SaveCameraIp(int camera);                 // 0 to 3, others write nothing
  void SavePanTiltPreset(int unit, int preset);  // preset 0 to 2, others write nothing
  void SaveFocusPreset(int unit, int night);     // 0 day, otherwise night
  void SaveRadarIp(int radar);                   // 0 or 1, others write nothing

  // Number of preset sections loaded (the camera count, at most 4).
  int m_nPtlcCount = 0;

  // [SERIAL_CONFIG]: port names such as "COM13", up to 7 characters.
  char DSU_SPORT[8] = {};
  char DTU_SPORT[8] = {};
  char DTU_SPORT2[8] = {};
  char DTU_SPORT3[8] = {};
  char DTU_SPORT4[8] = {};
  char EMU_SPORT[8] = {};
  char PTLC_SPORT1[8] = {};
  char PTLC_SPORT2[8] = {};
  char PTLC_SPORT3[8] = {};
  char PTLC_SPORT4[8] = {};
  char FND_SPORT[8] = {};
  char SPARE_SPORT[8] = {};
  char RADAR_PORT[8] = {};

  // [SOCKET_CONFIG]
  char SERVER_IP[32] = {};
  int SVR_SEND_PORT = 0;
  int SVR_RECV_PORT = 0;
  char MAINTENANCE_IP[32] = {};
  int MAINTENANCE_PORT = 0;
  int CAMERA_PORT = 0;
  int CAMERA_IMG_PORT = 0;
  char CAMERA_IP[4][32] = {};  // CAMERA1_IP to CAMERA4_IP
  char RADAR_IP[2][32] = {};   // RADAR1_IP, RADAR2_IP

  // [PTLCn_PRESET]: per unit (0 to 3) presets 1 to 3.
  int PAN_PRESET[4][3] = {};          // PANp_PRESET
  int TILT_PRESET[4][3] = {};         // TILTp_PRESET
  int FOCUS_DAY_PRESET[4][3] = {};    // FOCUSp_PRESET, else FOCUSp_DAY_PRESET
  int FOCUS_NIGHT_PRESET[4][3] = {};  // FOCUSp_NIGHT_PRESET
  int PTLC_PRESET_LANE[4] = {};       // PTLCn_PRESET_LANE
};
