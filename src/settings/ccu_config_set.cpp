/*
 * Loads the station's device addresses and presets from an ini file into public fields, and writes
 * chosen groups of those fields back to the same file. LoadAll reads the serial ports, then the
 * sockets, then one preset section per unit; the settings object calls it once right after
 * construction. A writer takes no value of its own: it stores what the field holds at that moment,
 * so the caller sets the field first. Loaders and writers build section and key names from 0-based
 * indexes plus one, and the two sides must keep the same spelling, or a saved value is not found
 * at the next load.
 */
#include "settings/ccu_config_set.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/trace.h"
#include "settings/profile_keys.h"

using namespace settings;

namespace {

constexpr const char* kSerial = "SERIAL_CONFIG";
constexpr const char* kSocket = "SOCKET_CONFIG";

}  // namespace

// Only hands the path to the base class and traces it. The fields keep their zero or empty initial
// values until LoadAll or one of the single loaders runs.
CCcuConfigSet::CCcuConfigSet(const char* path) : CProfileLoad(path) {
  platform::DebugTraceF("** CCU Config Set File[%s] **", m_szIniPath);
}

CCcuConfigSet::~CCcuConfigSet() = default;

void CCcuConfigSet::LoadAll(int unit_count) {
  // The count is brought into 0 to 4 because the preset tables have four rows: 6 becomes 4 and -1
  // becomes 0. The limited number is also what m_nPtlcCount keeps. The ports and sockets are
  // loaded even when it is 0.
  if (unit_count < 0) unit_count = 0;
  if (unit_count > 4) unit_count = 4;
  m_nPtlcCount = unit_count;
  LoadSerialConfig();
  LoadSocketConfig();
  for (int unit = 0; unit < unit_count; ++unit) {
    LoadPtlcPreset(unit);
    // A short pause between the units' reads (real time, not the station clock).
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void CCcuConfigSet::LoadSerialConfig() {
  TextOrBox(*this, kSerial, "DSU_SPORT", DSU_SPORT, "CcuConfig.ini [SERIAL_CONFIG => DSU_SPORT]");
  TextOrBox(*this, kSerial, "DTU_SPORT", DTU_SPORT, "CcuConfig.ini [SERIAL_CONFIG => DTU_SPORT]");
  TextOrBox(*this, kSerial, "DTU_SPORT2", DTU_SPORT2, "CcuConfig.ini [SERIAL_CONFIG => DTU_SPORT2]");
  // This key and DTU_SPORT4 and RADAR_PORT pass a port name as last argument where the TextOrBox
  // calls pass a message text, so a file without these keys has a value to work with.
  TextOrWrite(*this, kSerial, "DTU_SPORT3", DTU_SPORT3, "COM13");
  TextOrWrite(*this, kSerial, "DTU_SPORT4", DTU_SPORT4, "COM14");
  TextOrBox(*this, kSerial, "EMU_SPORT", EMU_SPORT, "CcuConfig.ini [SERIAL_CONFIG => EMU_SPORT]");
  TextOrBox(*this, kSerial, "PTLC_SPORT1", PTLC_SPORT1,
            "CcuConfig.ini [SERIAL_CONFIG => PTLC_SPORT1]");
  TextOrBox(*this, kSerial, "PTLC_SPORT2", PTLC_SPORT2,
            "CcuConfig.ini [SERIAL_CONFIG => PTLC_SPORT2]");
  TextOrBox(*this, kSerial, "PTLC_SPORT3", PTLC_SPORT3,
            "CcuConfig.ini [SERIAL_CONFIG => PTLC_SPORT3]");
  TextOrBox(*this, kSerial, "PTLC_SPORT4", PTLC_SPORT4,
            "CcuConfig.ini [SERIAL_CONFIG => PTLC_SPORT4]");
  TextOrBox(*this, kSerial, "FND_SPORT", FND_SPORT, "CcuConfig.ini [SERIAL_CONFIG => FND_SPORT]");
  TextSilent(*this, kSerial, "SPARE_SPORT", SPARE_SPORT);
  TextOrWrite(*this, kSerial, "RADAR_PORT", RADAR_PORT, "COM6");
}

void CCcuConfigSet::LoadSocketConfig() {
  TextOrBox(*this, kSocket, "SERVER_IP", SERVER_IP, "CcuConfig.ini [SOCKET_CONFIG => SERVER_IP]");
  IntOrBox(*this, kSocket, "SVR_SEND_PORT", &SVR_SEND_PORT,
           "CcuConfig.ini [SOCKET_CONFIG => SVR_SEND_PORT]");
  IntOrBox(*this, kSocket, "SVR_RECV_PORT", &SVR_RECV_PORT,
           "CcuConfig.ini [SOCKET_CONFIG => SVR_RECV_PORT]");
  TextOrBox(*this, kSocket, "MAINTENANCE_IP", MAINTENANCE_IP,
            "CcuConfig.ini [SOCKET_CONFIG => MAINTENANCE_IP]");
  IntOrBox(*this, kSocket, "MAINTENANCE_PORT", &MAINTENANCE_PORT,
           "CcuConfig.ini [SOCKET_CONFIG => MAINTENANCE_PORT]");
  IntOrBox(*this, kSocket, "CAMERA_PORT", &CAMERA_PORT,
           "CcuConfig.ini [SOCKET_CONFIG => CAMERA_PORT]");
  IntOrBox(*this, kSocket, "CAMERA_IMG_PORT", &CAMERA_IMG_PORT,
           "CcuConfig.ini [SOCKET_CONFIG => CAMERA_IMG_PORT]");
  // All four camera addresses are read whatever unit count LoadAll was given. The message text is
  // built from the same key buffer as the lookup, so the two cannot name different keys: cam 0
  // reads CAMERA1_IP and its message ends in "=> CAMERA1_IP]".
  for (int cam = 0; cam < 4; ++cam) {
    char key[16];
    char box[64];
    std::snprintf(key, sizeof(key), "CAMERA%d_IP", cam + 1);
    std::snprintf(box, sizeof(box), "CcuConfig.ini [SOCKET_CONFIG => %s]", key);
    TextOrBox(*this, kSocket, key, CAMERA_IP[cam], box);
  }
  TextOrBox(*this, kSocket, "RADAR1_IP", RADAR_IP[0], "CcuConfig.ini [SOCKET_CONFIG => RADAR1_IP]");
  TextOrWrite(*this, kSocket, "RADAR2_IP", RADAR_IP[1], "");
}

void CCcuConfigSet::LoadPtlcPreset(int unit) {
  // Checked here as well as in LoadAll, because the method is public and the unit indexes the
  // four-row tables directly.
  if (unit < 0 || unit >= 4) return;
  const int n = unit + 1;
  char section[24];
  std::snprintf(section, sizeof(section), "PTLC%d_PRESET", n);
  char key[32];
  char box[80];
  // The lambda captures section, key and box by reference, so it works on whatever key holds at
  // the moment of the call. Each call therefore needs its snprintf into key directly before it.
  // When the read fails, the message is put together from that same section and key, and loading
  // goes on with the next key.
  auto int_or_box = [&](int* field) {
    if (!GetProfileInt(section, key, field)) {
      std::snprintf(box, sizeof(box), "CcuConfig.ini [%s => %s]", section, key);
      ShowIniError(box);
    }
  };
  for (int p = 0; p < 3; ++p) {
    std::snprintf(key, sizeof(key), "PAN%d_PRESET", p + 1);
    int_or_box(&PAN_PRESET[unit][p]);
    std::snprintf(key, sizeof(key), "TILT%d_PRESET", p + 1);
    int_or_box(&TILT_PRESET[unit][p]);
    // The day focus: FOCUSp_PRESET, or the older FOCUSp_DAY_PRESET.
    std::snprintf(key, sizeof(key), "FOCUS%d_PRESET", p + 1);
    // The first read fails silently, since an absent FOCUSp_PRESET is normal in a file with the
    // older key. Only when both are absent does a message appear, and it names the older key,
    // because key has been overwritten by then. For unit 0 and p 1 the order is FOCUS2_PRESET,
    // then FOCUS2_DAY_PRESET in section PTLC1_PRESET.
    if (!GetProfileInt(section, key, &FOCUS_DAY_PRESET[unit][p])) {
      std::snprintf(key, sizeof(key), "FOCUS%d_DAY_PRESET", p + 1);
      int_or_box(&FOCUS_DAY_PRESET[unit][p]);
    }
    std::snprintf(key, sizeof(key), "FOCUS%d_NIGHT_PRESET", p + 1);
    int_or_box(&FOCUS_NIGHT_PRESET[unit][p]);
  }
  // Read once per unit, outside the preset loop. The unit number stands in both the section and
  // the key: unit 2 reads PTLC3_PRESET_LANE from PTLC3_PRESET.
  std::snprintf(key, sizeof(key), "PTLC%d_PRESET_LANE", n);
  int_or_box(&PTLC_PRESET_LANE[unit]);
}

// Writes eight of the port fields. Changes to DTU_SPORT2 to DTU_SPORT4, SPARE_SPORT and RADAR_PORT
// stay in memory after this call.
void CCcuConfigSet::SaveSerialPorts() {
  WriteProfileString(kSerial, "DSU_SPORT", DSU_SPORT);
  WriteProfileString(kSerial, "DTU_SPORT", DTU_SPORT);
  WriteProfileString(kSerial, "EMU_SPORT", EMU_SPORT);
  WriteProfileString(kSerial, "PTLC_SPORT1", PTLC_SPORT1);
  WriteProfileString(kSerial, "PTLC_SPORT2", PTLC_SPORT2);
  WriteProfileString(kSerial, "PTLC_SPORT3", PTLC_SPORT3);
  WriteProfileString(kSerial, "PTLC_SPORT4", PTLC_SPORT4);
  WriteProfileString(kSerial, "FND_SPORT", FND_SPORT);
}

void CCcuConfigSet::SaveServerAddress() {
  WriteProfileString(kSocket, "SERVER_IP", SERVER_IP);
  WriteProfileInt(kSocket, "SVR_SEND_PORT", SVR_SEND_PORT);
  WriteProfileInt(kSocket, "SVR_RECV_PORT", SVR_RECV_PORT);
}

void CCcuConfigSet::SaveMaintenanceAddress() {
  WriteProfileString(kSocket, "MAINTENANCE_IP", MAINTENANCE_IP);
  WriteProfileInt(kSocket, "MAINTENANCE_PORT", MAINTENANCE_PORT);
}

void CCcuConfigSet::SaveCameraIp(int camera) {
  if (camera < 0 || camera > 3) return;
  char key[16];
  std::snprintf(key, sizeof(key), "CAMERA%d_IP", camera + 1);
  WriteProfileString(kSocket, key, CAMERA_IP[camera]);
}

void CCcuConfigSet::SavePanTiltPreset(int unit, int preset) {
  // Both indexes are checked before the tables are touched. They are 0-based while the keys count
  // from 1: unit 1, preset 2 writes PAN3_PRESET and TILT3_PRESET in PTLC2_PRESET.
  if (unit < 0 || unit > 3 || preset < 0 || preset > 2) return;
  char section[24];
  char key[32];
  std::snprintf(section, sizeof(section), "PTLC%d_PRESET", unit + 1);
  std::snprintf(key, sizeof(key), "PAN%d_PRESET", preset + 1);
  WriteProfileInt(section, key, PAN_PRESET[unit][preset]);
  std::snprintf(key, sizeof(key), "TILT%d_PRESET", preset + 1);
  WriteProfileInt(section, key, TILT_PRESET[unit][preset]);
}

// Writes all three presets of the unit for day or for night, leaving the other set in the file as
// it is.
void CCcuConfigSet::SaveFocusPreset(int unit, int night) {
  if (unit < 0 || unit > 3) return;
  char section[24];
  char key[32];
  std::snprintf(section, sizeof(section), "PTLC%d_PRESET", unit + 1);
  for (int p = 0; p < 3; ++p) {
    if (night == 0) {
      // The day focus goes to the key that LoadPtlcPreset tries first. A file that still has
      // FOCUSp_DAY_PRESET thus loads the newly saved value, and the older key is no longer
      // consulted.
      std::snprintf(key, sizeof(key), "FOCUS%d_PRESET", p + 1);
      WriteProfileInt(section, key, FOCUS_DAY_PRESET[unit][p]);
    } else {
      std::snprintf(key, sizeof(key), "FOCUS%d_NIGHT_PRESET", p + 1);
      WriteProfileInt(section, key, FOCUS_NIGHT_PRESET[unit][p]);
    }
  }
}

void CCcuConfigSet::SaveRadarIp(int radar) {
  if (radar == 0) WriteProfileString(kSocket, "RADAR1_IP", RADAR_IP[0]);
  if (radar == 1) WriteProfileString(kSocket, "RADAR2_IP", RADAR_IP[1]);
}
