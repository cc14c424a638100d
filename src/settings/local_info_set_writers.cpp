// The writers of ConfigInfoSetup.ini: each saves one group of keys from the fields, after
// the caller has changed them, and the local login password.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/ini.h"
#include "platform/paths.h"
#include "settings/local_info_set.h"
#include "settings/password_hash.h"
#include "settings/profile_keys.h"

namespace {

// The section names belong to the file format. A value is found by section and key together, so
// changing one of these strings would start a new section and leave the stored values behind in
// the old one.
constexpr const char* kLocal = "LocalInfo";
constexpr const char* kOperation = "OperationInfo";
constexpr const char* kMode = "TarveloMode";
constexpr const char* kAddition = "AdditionItem";
constexpr const char* kPtlc = "PTLCInfo";
constexpr const char* kEmu = "EMUInfo";
// Indexed by the radar number: radar 0 writes to Radar_UT and radar 1 to Radar_UT_2. The writers
// that use it check the number with InTable(radar, 2) first.
constexpr const char* kUt[2] = {"Radar_UT", "Radar_UT_2"};

// The size itself is out of range: for a table of 4, indexes 0 to 3 pass while -1 and 4 fail. The
// callers test before they touch an array or build a key, so a bad index leaves the file
// unchanged.
bool InTable(int index, int size) { return index >= 0 && index < size; }

// "<format with %d>" of n into key.
void Key(char (&key)[32], const char* format, int n) { std::snprintf(key, sizeof(key), format, n); }

}  // namespace

void CLocalInfoSet::SaveLocalAddress() {
  // Without a profile nothing is written and the caller gets no sign of it. The other methods that
  // go through m_pConfigProfile start with the same test, because they dereference it next.
  if (m_pConfigProfile == nullptr) return;
  CProfileLoad& p = *m_pConfigProfile;
  p.WriteProfileString(kLocal, "LOCAL_ADDRESS", LOCAL_ADDRESS);
  p.WriteProfileString(kLocal, "LOCAL_NAME", LOCAL_NAME);
  p.WriteProfileString(kLocal, "CAMERA_ID2", CAMERA_ID2);
  p.WriteProfileString(kLocal, "CAMERA_NAME2", CAMERA_NAME2);
}

// The kind picks the pair of keys to save: 1 the two car speeds, 2 the two truck speeds, 3 the
// limits of both without their load speeds. With another kind the file stays as it was.
void CLocalInfoSet::SaveSpeedLimit(BYTE kind) {
  if (m_pConfigProfile == nullptr) return;
  CProfileLoad& p = *m_pConfigProfile;
  switch (kind) {
    case 1:
      // The speed fields are read through settings::LoadShared, as ENFORCE_MODE is further down,
      // and not directly. Keep that form when adding a key for one of them.
      p.WriteProfileInt(kOperation, "CAR_LOAD_SPEED", settings::LoadShared(CAR_LOAD_SPEED));
      p.WriteProfileInt(kOperation, "CAR_SPEED_LIMIT", settings::LoadShared(CAR_SPEED_LIMIT));
      break;
    case 2:
      p.WriteProfileInt(kOperation, "TRUCK_LOAD_SPEED", settings::LoadShared(TRUCK_LOAD_SPEED));
      p.WriteProfileInt(kOperation, "TRUCK_SPEED_LIMIT", settings::LoadShared(TRUCK_SPEED_LIMIT));
      break;
    case 3:
      p.WriteProfileInt(kOperation, "CAR_SPEED_LIMIT", settings::LoadShared(CAR_SPEED_LIMIT));
      p.WriteProfileInt(kOperation, "TRUCK_SPEED_LIMIT", settings::LoadShared(TRUCK_SPEED_LIMIT));
      break;
    default:
      break;
  }
}

// Saves one lane, given from 0 to 3.
void CLocalInfoSet::SaveTargetLane(int lane) {
  if (m_pConfigProfile == nullptr || !InTable(lane, 4)) return;
  char key[32];
  // Arrays count lanes from 0 and the keys count from 1, so lane 2 saves TARGET_LANE[2] as
  // TARGET_LANE_3. Key takes the buffer as a reference to an array of 32, which lets it use
  // sizeof; a plain pointer would not compile.
  Key(key, "TARGET_LANE_%d", lane + 1);
  m_pConfigProfile->WriteProfileInt(kMode, key, TARGET_LANE[lane]);
}

// Each camera has its own section here, unlike the lane settings, which share one section and
// carry the number in the key. Camera 0 fills CAM_CHASUN_1 with the keys LOOP_CHASUN_1 to
// LOOP_CHASUN_3.
void CLocalInfoSet::SaveLaneChasun(int camera) {
  if (m_pConfigProfile == nullptr || !InTable(camera, 4)) return;
  char section[32];
  Key(section, "CAM_CHASUN_%d", camera + 1);
  for (int j = 0; j < 3; ++j) {
    char key[32];
    Key(key, "LOOP_CHASUN_%d", j + 1);
    char text[32];
    // Loop and lane are stored as one text, so loop 2 and lane 1 become "2_1". A reader has to
    // split at the underscore, and swapping the two arguments would silently exchange their
    // meaning. Two 32-bit numbers need at most 24 characters with the terminator, so the buffer is
    // large enough.
    std::snprintf(text, sizeof(text), "%d_%d", nChasunLoop[camera][j], nChasunLane[camera][j]);
    m_pConfigProfile->WriteProfileString(section, key, text);
  }
}

// Takes a camera, but the modes are stored by lane, so the lane is looked up first in
// nCamLoopChasun. Cameras 0 to 2 save their own lane; camera 3 also saves the lanes of cameras 0
// and 1. Another number writes nothing.
void CLocalInfoSet::SaveEnforceModeOfLane(int camera) {
  if (m_pConfigProfile == nullptr) return;
  // The mode of the lane that feeds the camera; a camera without a lane writes nothing.
  auto save_camera = [this](int cam) {
    const int lane = nCamLoopChasun[cam];
    // The table holds lane numbers from 1 to 4, which go into the key unchanged, while
    // ENFORCE_MODE is indexed from 0. With nCamLoopChasun[1] equal to 3, camera 1 saves
    // ENFORCE_MODE[2] as ENFORCE_MODE_3. The test also keeps lane - 1 inside the array.
    if (lane < 1 || lane > 4) return;
    char key[32];
    Key(key, "ENFORCE_MODE_%d", lane);
    m_pConfigProfile->WriteProfileInt(kMode, key, settings::LoadShared(ENFORCE_MODE[lane - 1]));
  };
  if (camera >= 0 && camera <= 2) {
    save_camera(camera);
  } else if (camera == 3) {
    // The three saves do not depend on each other's order. If two of these cameras are fed by the
    // same lane, its key is simply written again. Camera 2 is not part of this group.
    save_camera(3);
    save_camera(0);
    save_camera(1);
  }
}

// Goes through the lanes themselves and not through the camera table, so a lane that feeds no
// camera is saved too. The keys are the same ones that SaveEnforceModeOfLane writes.
void CLocalInfoSet::SaveEnforceModeAll() {
  if (m_pConfigProfile == nullptr) return;
  char key[32];
  for (int lane = 0; lane < 4; ++lane) {
    Key(key, "ENFORCE_MODE_%d", lane + 1);
    m_pConfigProfile->WriteProfileInt(kMode, key, settings::LoadShared(ENFORCE_MODE[lane]));
  }
}

// Works from its two arguments alone and starts from an empty mask, so an unknown lamp type gives
// no lamp bits and an unknown input type adds none. Example: lamp type 3 with input type 2 gives
// 0x0F | 0x20 = 0x2F.
BYTE CLocalInfoSet::InputLampMaskOf(int lamp_type, int input_type) {
  // Lamp bits: 1 red, 2 yellow, 4 left arrow, 8 green. A four- or five-lamp head
  // reports all four; the input method adds its own bit.
  BYTE mask = 0;
  if (lamp_type == 1) mask = 0x0D;
  if (lamp_type == 2) mask = 0x07;
  if (lamp_type == 3 || lamp_type == 4) mask = 0x0F;
  // The input bits lie above the four lamp bits, so adding one with OR cannot disturb the lamp
  // part: 0x07 with input type 1 becomes 0x17.
  if (input_type == 1) mask |= 0x10;
  if (input_type == 2) mask |= 0x20;
  return mask;
}

// Call it after SIGNLAMP_TYPE or INTUT_LAMP_TYPE has changed in the memory set, since the mask is
// derived from both and would otherwise stay at its old value. The guard is on m_pLocalMemorySet,
// because the config profile plays no part here.
void CLocalInfoSet::UpdateInputLampMask() {
  if (m_pLocalMemorySet == nullptr) return;
  CLocalMemorySet& mem = *m_pLocalMemorySet;
  byInputLampMask = InputLampMaskOf(mem.SIGNLAMP_TYPE, mem.INTUT_LAMP_TYPE);
  mem.SaveInputLampType();
}

void CLocalInfoSet::SaveEmptyItem() {}

void CLocalInfoSet::SaveEnforceLane(int lane) {
  if (m_pConfigProfile == nullptr || !InTable(lane, 4)) return;
  char key[32];
  Key(key, "ENFORCE_LANE_%d", lane + 1);
  m_pConfigProfile->WriteProfileInt(kMode, key, ENFORCE_LANE[lane]);
}

// Saves the five settings of one lane together, all under the same number: lane 0 writes
// LOOP_CONNECT_1 through LANE_KIND_1. The key buffer is reused, so each Key call must come
// directly before the write that needs it.
void CLocalInfoSet::SaveLaneConnect(int lane) {
  if (m_pConfigProfile == nullptr || !InTable(lane, 4)) return;
  CProfileLoad& p = *m_pConfigProfile;
  const int n = lane + 1;
  char key[32];
  Key(key, "LOOP_CONNECT_%d", n);
  p.WriteProfileInt(kMode, key, LOOP_CONNECT[lane]);
  Key(key, "CAMERA_LANE_%d", n);
  p.WriteProfileInt(kMode, key, CAMERA_LANE[lane]);
  Key(key, "DT_LANE_IN_%d", n);
  p.WriteProfileInt(kMode, key, DT_LANE_IN[lane]);
  Key(key, "DT_LANE_OT_%d", n);
  p.WriteProfileInt(kMode, key, DT_LANE_OT[lane]);
  Key(key, "LANE_KIND_%d", n);
  p.WriteProfileInt(kMode, key, LANE_KIND[lane]);
}

// Writes the same LANE_KIND keys as SaveLaneConnect, from the same array, but for all four lanes
// and without touching their other settings.
void CLocalInfoSet::SaveLaneKind() {
  if (m_pConfigProfile == nullptr) return;
  char key[32];
  for (int lane = 0; lane < 4; ++lane) {
    Key(key, "LANE_KIND_%d", lane + 1);
    m_pConfigProfile->WriteProfileInt(kMode, key, LANE_KIND[lane]);
  }
}

void CLocalInfoSet::SaveEmuAction() {
  if (m_pConfigProfile == nullptr) return;
  m_pConfigProfile->WriteProfileInt(kAddition, "EMU_ACTION_ONOFF", EMU_ACTION_ONOFF);
  m_pConfigProfile->WriteProfileInt(kAddition, "CCU_WATCHDOG_TIME", CCU_WATCHDOG_TIME);
}

// The unit number closes the key without an underscore, so unit 1 writes PAN_TYPE2 and not
// PAN_TYPE_2. Both units share one section, and the number is all that keeps them apart.
void CLocalInfoSet::SavePtlcType(int unit) {
  if (m_pConfigProfile == nullptr || !InTable(unit, 2)) return;
  CProfileLoad& p = *m_pConfigProfile;
  const int n = unit + 1;
  char key[32];
  Key(key, "PAN_TYPE%d", n);
  p.WriteProfileInt(kPtlc, key, PAN_TYPE[unit]);
  Key(key, "TILT_TYPE%d", n);
  p.WriteProfileInt(kPtlc, key, TILT_TYPE[unit]);
  Key(key, "FOCUS_TYPE%d", n);
  p.WriteProfileInt(kPtlc, key, FOCUS_TYPE[unit]);
  Key(key, "IRIS_TYPE%d", n);
  p.WriteProfileInt(kPtlc, key, IRIS_TYPE[unit]);
  Key(key, "CDS_TYPE%d", n);
  p.WriteProfileInt(kPtlc, key, CDS_TYPE[unit]);
}

// The light settings are separate fields for each unit and not arrays, so the unit selects a
// branch instead of an index. A unit other than 0 or 1 falls through and writes nothing.
void CLocalInfoSet::SaveLightControl(int unit) {
  if (m_pConfigProfile == nullptr) return;
  CProfileLoad& p = *m_pConfigProfile;
  if (unit == 0) {
    p.WriteProfileInt(kPtlc, "LIGHT_ON_TIME_LEFT1", LIGHT_ON_TIME_LEFT1);
    p.WriteProfileInt(kPtlc, "LIGHT_ON_TIME_RIGHT1", LIGHT_ON_TIME_RIGHT1);
    p.WriteProfileInt(kPtlc, "LIGHT_CTRL1", LIGHT_CTRL1);
  } else if (unit == 1) {
    p.WriteProfileInt(kPtlc, "LIGHT_ON_TIME_LEFT2", LIGHT_ON_TIME_LEFT2);
    p.WriteProfileInt(kPtlc, "LIGHT_ON_TIME_RIGHT2", LIGHT_ON_TIME_RIGHT2);
    p.WriteProfileInt(kPtlc, "LIGHT_CTRL2", LIGHT_CTRL2);
  }
}

void CLocalInfoSet::SaveEmuResetInfo() {
  if (m_pConfigProfile == nullptr) return;
  CProfileLoad& p = *m_pConfigProfile;
  p.WriteProfileInt(kEmu, "CCU_RESET", CCU_RESET);
  p.WriteProfileInt(kEmu, "DTU_RESET", DTU_RESET);
  p.WriteProfileInt(kEmu, "MAIN_POWER_RESET", MAIN_POWER_RESET);
  p.WriteProfileInt(kEmu, "COMM_POWER_RESET", COMM_POWER_RESET);
  p.WriteProfileInt(kEmu, "ACAM_POWER_RESET", ACAM_POWER_RESET);
  p.WriteProfileInt(kEmu, "CAM1_POWER_RESET", CAM1_POWER_RESET);
  p.WriteProfileInt(kEmu, "CAM2_POWER_RESET", CAM2_POWER_RESET);
  p.WriteProfileInt(kEmu, "CAM3_POWER_RESET", CAM3_POWER_RESET);
  p.WriteProfileInt(kEmu, "CAM4_POWER_RESET", CAM4_POWER_RESET);
}

void CLocalInfoSet::SaveStatusSendCycle() {
  if (m_pConfigProfile == nullptr) return;
  m_pConfigProfile->WriteProfileInt(kLocal, "STATUS_SEND_CYCLE", STATUS_SEND_CYCLE);
}

void CLocalInfoSet::SaveOperationMode() {
  if (m_pConfigProfile == nullptr) return;
  m_pConfigProfile->WriteProfileInt(kOperation, "OPERATION_MODE", OPERATION_MODE);
}

// Saves the first two lanes in one call. Lanes 2 and 3 of the array are saved through
// SaveTargetLane, which uses the same key pattern.
void CLocalInfoSet::SaveTargetLanes() {
  if (m_pConfigProfile == nullptr) return;
  m_pConfigProfile->WriteProfileInt(kMode, "TARGET_LANE_1", TARGET_LANE[0]);
  m_pConfigProfile->WriteProfileInt(kMode, "TARGET_LANE_2", TARGET_LANE[1]);
}

void CLocalInfoSet::SaveCommPowerUsed() {
  if (m_pConfigProfile == nullptr) return;
  m_pConfigProfile->WriteProfileInt(kAddition, "COMM_POWER_USED", COMM_POWER_USED);
}

void CLocalInfoSet::SaveSpeedDeviationImage() {
  if (m_pConfigProfile == nullptr) return;
  char key[32];
  for (int i = 0; i < 8; ++i) {
    // The first key has no number and the second starts at 2: index 0 is SPEED_DIVIATION_IMAGE,
    // index 1 is SPEED_DIVIATION_IMAGE2 and index 7 is SPEED_DIVIATION_IMAGE8. The spelling is
    // part of the stored key, so altering it would leave the saved values unread.
    if (i == 0) {
      std::snprintf(key, sizeof(key), "SPEED_DIVIATION_IMAGE");
    } else {
      Key(key, "SPEED_DIVIATION_IMAGE%d", i + 1);
    }
    m_pConfigProfile->WriteProfileInt(kOperation, key, SPEED_DIVIATION_IMAGE[i]);
  }
}

void CLocalInfoSet::SaveSpeedDeviationDiff() {
  if (m_pConfigProfile == nullptr) return;
  // The field is an array, but this key holds its first element alone.
  m_pConfigProfile->WriteProfileInt(kOperation, "SPEED_DIVATION_DIFF", SPEED_DIVATION_DIFF[0]);
}

// The radar number selects both the section and the array element. UT1 and UT2 in the key names
// are not that number: both lengths are written for either radar.
void CLocalInfoSet::SaveUtDetectInfo(int radar) {
  if (m_pConfigProfile == nullptr || !InTable(radar, 2)) return;
  CProfileLoad& p = *m_pConfigProfile;
  const char* s = kUt[radar];
  p.WriteProfileInt(s, "RADAR_DETECT_LENGTH_UT1", RADAR_DETECT_LENGTH_UT1[radar]);
  p.WriteProfileInt(s, "RADAR_DETECT_LENGTH_UT2", RADAR_DETECT_LENGTH_UT2[radar]);
  p.WriteProfileInt(s, "RADAR_DETECT_SPEED_UT", RADAR_DETECT_SPEED_UT[radar]);
  p.WriteProfileInt(s, "RADAR_DETECT_REPORT_NUM_UT", RADAR_DETECT_REPORT_NUM_UT[radar]);
}

// The writer function must suit the type of each field: whole numbers go through WriteProfileInt,
// the others through WriteProfileFloat1. The two lane offsets are saved as integers here, whereas
// SaveUtNewKeys saves keys of the same names as floats in its own sections.
void CLocalInfoSet::SaveUtRadarSetup(int radar) {
  if (m_pConfigProfile == nullptr || !InTable(radar, 2)) return;
  CProfileLoad& p = *m_pConfigProfile;
  const char* s = kUt[radar];
  const int r = radar;
  p.WriteProfileFloat1(s, "UT_CFAR_LOW", UT_CFAR_LOW[r]);
  p.WriteProfileFloat1(s, "UT_CFAR_HIGH", UT_CFAR_HIGH[r]);
  p.WriteProfileInt(s, "UT_DIRECTION", UT_DIRECTION[r]);
  p.WriteProfileFloat1(s, "UT_HEIGHT", UT_HEIGHT[r]);
  p.WriteProfileFloat1(s, "UT_PITCH", UT_PITCH[r]);
  p.WriteProfileFloat1(s, "UT_AZIMUTH", UT_AZIMUTH[r]);
  p.WriteProfileFloat1(s, "UT_LANE_WIDTH", UT_LANE_WIDTH[r]);
  p.WriteProfileInt(s, "UT_LANE_NUMBER", UT_LANE_NUMBER[r]);
  p.WriteProfileFloat1(s, "UT_DISTANCE", UT_DISTANCE[r]);
  p.WriteProfileInt(s, "UT_TX_LEVEL", UT_TX_LEVEL[r]);
  p.WriteProfileInt(s, "UT_SET_DEGREE", UT_SET_DEGREE[r]);
  p.WriteProfileInt(s, "UT_1LANE_OFFSET", UT_1LANE_OFFSET[r]);
  p.WriteProfileInt(s, "UT_2LANE_OFFSET", UT_2LANE_OFFSET[r]);
}

void CLocalInfoSet::SaveUtImageSpeedRatio(int radar) {
  if (m_pConfigProfile == nullptr || !InTable(radar, 2)) return;
  // The first index is the radar and the second the ratio, so UT_IMAGE_SPD_RATIO[1][0] is stored
  // in Radar_UT_2 as UT_IMAGE_SPD_RATIO_1.
  m_pConfigProfile->WriteProfileFloat2(kUt[radar], "UT_IMAGE_SPD_RATIO_1", UT_IMAGE_SPD_RATIO[radar][0]);
  m_pConfigProfile->WriteProfileFloat2(kUt[radar], "UT_IMAGE_SPD_RATIO_2", UT_IMAGE_SPD_RATIO[radar][1]);
}

void CLocalInfoSet::SaveUtRadarSpeedRatio(int radar) {
  if (m_pConfigProfile == nullptr || !InTable(radar, 2)) return;
  m_pConfigProfile->WriteProfileFloat2(kUt[radar], "UT_RADAR_SPD_RATIO_1", UT_RADAR_SPD_RATIO[radar][0]);
  m_pConfigProfile->WriteProfileFloat2(kUt[radar], "UT_RADAR_SPD_RATIO_2", UT_RADAR_SPD_RATIO[radar][1]);
}

namespace {

// Shared by SaveUtNewSetup and SaveUtNew2Setup, so that both sections keep the same set of keys; a
// key added here appears in both. The caller supplies a valid profile and pairs the section with
// the right structure. The detect lengths are left out, as SaveUtNewDetectLength writes those.
void SaveUtNewKeys(CProfileLoad& p, const char* s, const RadarUtNewInfo& u) {
  char key[32];
  p.WriteProfileInt(s, "UT_MODE", u.UT_MODE);
  p.WriteProfileFloat1(s, "UT_CFAR_THRESHOLD", u.UT_CFAR_THRESHOLD);
  p.WriteProfileInt(s, "UT_TX_LEVEL_CONTROL", u.UT_TX_LEVEL_CONTROL);
  p.WriteProfileFloat1(s, "UT_HEIGHT", u.UT_HEIGHT);
  p.WriteProfileInt(s, "UT_LANE_NUMBER", u.UT_LANE_NUMBER);
  // Array elements 0 to 3 become the keys ending in LANE1 to LANE4, for the widths here and for
  // the use flags in the next loop.
  for (int i = 0; i < 4; ++i) {
    Key(key, "UT_WIDTH_LANE%d", i + 1);
    p.WriteProfileFloat1(s, key, u.UT_WIDTH_LANE[i]);
  }
  for (int i = 0; i < 4; ++i) {
    Key(key, "UT_USE_LANE%d", i + 1);
    p.WriteProfileInt(s, key, u.UT_USE_LANE[i]);
  }
  p.WriteProfileFloat1(s, "UT_PITCH", u.UT_PITCH);
  p.WriteProfileFloat1(s, "UT_AZIMUTH", u.UT_AZIMUTH);
  p.WriteProfileFloat1(s, "UT_1LANE_OFFSET", u.UT_1LANE_OFFSET);
  p.WriteProfileFloat1(s, "UT_2LANE_OFFSET", u.UT_2LANE_OFFSET);
  p.WriteProfileInt(s, "UT_DIRECTION", u.UT_DIRECTION);
  p.WriteProfileInt(s, "UT_DETECTION_MAX", u.UT_DETECTION_MAX);
  p.WriteProfileInt(s, "UT_DETECTION_MIN", u.UT_DETECTION_MIN);
  p.WriteProfileInt(s, "UT_VELOCITY", u.UT_VELOCITY);
  p.WriteProfileInt(s, "UT_RADAR_POSITION", u.UT_RADAR_POSITION);
}

}  // namespace

void CLocalInfoSet::SaveUtNewSetup() {
  if (m_pConfigProfile == nullptr) return;
  // The section name and the structure belong together. Crossing them with those of
  // SaveUtNew2Setup would store one radar's setup under the other's name.
  SaveUtNewKeys(*m_pConfigProfile, "Radar_UT_NEW", m_RadarUtNew);
}

void CLocalInfoSet::SaveUtNew2Setup() {
  if (m_pConfigProfile == nullptr) return;
  SaveUtNewKeys(*m_pConfigProfile, "Radar_UT_NEW2", m_RadarUtNew2);
}

void CLocalInfoSet::SaveUtNewDetectLength() {
  if (m_pConfigProfile == nullptr) return;
  m_pConfigProfile->WriteProfileInt("Radar_UT_NEW", "UT_DETECT_LENGTH", m_RadarUtNew.UT_DETECT_LENGTH);
  m_pConfigProfile->WriteProfileInt("Radar_UT_NEW", "UT_DETECT_LENGTH2", m_RadarUtNew.UT_DETECT_LENGTH2);
}

void CLocalInfoSet::SaveAutoLogin() {
  if (m_pConfigProfile == nullptr) return;
  m_pConfigProfile->WriteProfileInt(kLocal, "AUTO_LOGIN", AUTO_LOGIN);
}

// Saves the ID and the password record as they stand in memory. SetLoginPw changes the record
// without touching the file, so a new password lasts beyond this run only after this call.
void CLocalInfoSet::SaveLoginIdPw() {
  if (m_pConfigProfile == nullptr) return;
  m_pConfigProfile->WriteProfileString(kLocal, "ID", ID);
  // The hash record is longer than a settings text of the accessor; it goes through the
  // profile function itself. No password (a reset) is stored as the reset mark: an empty
  // key would get the default password at the next start.
  const char* record = m_strLoginPwRecord.empty() ? kLoginPwResetMark : m_strLoginPwRecord.c_str();
  // The pointer leads either to the constant mark or into m_strLoginPwRecord, which does not
  // change before the write. It is never null, and that matters: Windows deletes the key when it
  // is given a null value.
  WritePrivateProfileStringA(kLocal, "PW", record, m_pConfigProfile->m_szIniPath);
}

void CLocalInfoSet::SaveAutoPower() {
  if (m_pConfigProfile == nullptr) return;
  m_pConfigProfile->WriteProfileInt(kEmu, "AUTO_POWER_USE", AUTO_POWER_USE);
  m_pConfigProfile->WriteProfileInt(kEmu, "AUTO_POWER_PORT", AUTO_POWER_PORT);
}

void CLocalInfoSet::SaveSignalTrafficInfo() {
  if (m_pConfigProfile == nullptr) return;
  CProfileLoad& p = *m_pConfigProfile;
  p.WriteProfileInt(kLocal, "SIGNAL_TRAFFIC_USED", SIGNAL_TRAFFIC_USED);
  p.WriteProfileInt(kLocal, "SIGNALLAMP_CYCLE", SIGNALLAMP_CYCLE);
  p.WriteProfileInt(kLocal, "REDSIGNAL_TRIGGER_TIME", REDSIGNAL_TRIGGER_TIME);
  p.WriteProfileInt(kLocal, "CROSS_LENGTH", CROSS_LENGTH);
  p.WriteProfileInt(kLocal, "SIGNAL_TRAFFIC_NIGHT_USED", SIGNAL_TRAFFIC_NIGHT_USED);
  p.WriteProfileInt(kLocal, "STOPLINE_IMAGE_SAVE", STOPLINE_IMAGE_SAVE);
}

// All thirteen keys are written even when TIMESPEED_USED is 0, so switching the function off keeps
// both periods in the file. The suffix 1 or 2 ties a period's start and end to its own car and
// truck values.
void CLocalInfoSet::SaveTimeSpeed() {
  if (m_pConfigProfile == nullptr) return;
  CProfileLoad& p = *m_pConfigProfile;
  p.WriteProfileInt(kOperation, "TIMESPEED_USED", TIMESPEED_USED);
  p.WriteProfileInt(kOperation, "TIMESPEED_START1", TIMESPEED_START1);
  p.WriteProfileInt(kOperation, "TIMESPEED_END1", TIMESPEED_END1);
  p.WriteProfileInt(kOperation, "TIMESPEED_START2", TIMESPEED_START2);
  p.WriteProfileInt(kOperation, "TIMESPEED_END2", TIMESPEED_END2);
  p.WriteProfileInt(kOperation, "TIME_CAR_SPEED_LIMIT1", TIME_CAR_SPEED_LIMIT1);
  p.WriteProfileInt(kOperation, "TIME_TRUCK_SPEED_LIMIT1", TIME_TRUCK_SPEED_LIMIT1);
  p.WriteProfileInt(kOperation, "TIME_CAR_SPEED_LIMIT2", TIME_CAR_SPEED_LIMIT2);
  p.WriteProfileInt(kOperation, "TIME_TRUCK_SPEED_LIMIT2", TIME_TRUCK_SPEED_LIMIT2);
  p.WriteProfileInt(kOperation, "TIME_CAR_SPEED_LOAD1", TIME_CAR_SPEED_LOAD1);
  p.WriteProfileInt(kOperation, "TIME_TRUCK_SPEED_LOAD1", TIME_TRUCK_SPEED_LOAD1);
  p.WriteProfileInt(kOperation, "TIME_CAR_SPEED_LOAD2", TIME_CAR_SPEED_LOAD2);
  p.WriteProfileInt(kOperation, "TIME_TRUCK_SPEED_LOAD2", TIME_TRUCK_SPEED_LOAD2);
}

void CLocalInfoSet::SaveFileDeviationImage() {
  if (m_pConfigProfile == nullptr) return;
  char key[32];
  for (int i = 0; i < 8; ++i) {
    // Every key has a number here, from 1 to 8, unlike the SPEED_DIVIATION_IMAGE keys, whose first
    // one has none. LoadFileDeviationImage builds its names in the same way, so change both
    // together.
    Key(key, "FILE_DIVIATION_IMAGE%d", i + 1);
    m_pConfigProfile->WriteProfileInt(kOperation, key, FILE_DIVIATION_IMAGE[i]);
  }
}

void CLocalInfoSet::SaveEnforceModeSave() {
  if (m_pConfigProfile == nullptr) return;
  m_pConfigProfile->WriteProfileInt(kMode, "ENFORCE_MODE_SAVE", ENFORCE_MODE_SAVE);
}

void CLocalInfoSet::SaveLampEnforceMode() {
  if (m_pConfigProfile == nullptr) return;
  char key[32];
  for (int lane = 0; lane < 4; ++lane) {
    Key(key, "LAMP_ENFORCE_MODE_%d", lane + 1);
    m_pConfigProfile->WriteProfileInt(kMode, key, LAMP_ENFORCE_MODE[lane]);
  }
}

void CLocalInfoSet::SaveTestCarInfoUsed() {
  if (m_pConfigProfile == nullptr) return;
  m_pConfigProfile->WriteProfileInt(kLocal, "TEST_CAR_INFO_USED", TEST_CAR_INFO_USED);
}

void CLocalInfoSet::SaveLoginAutoReset() {
  if (m_pConfigProfile == nullptr) return;
  m_pConfigProfile->WriteProfileInt(kLocal, "SAVE_LOGIN_AUTO_RESET", SAVE_LOGIN_AUTO_RESET);
}

void CLocalInfoSet::SaveVolFileSendSystem() {
  if (m_pConfigProfile == nullptr) return;
  m_pConfigProfile->WriteProfileInt(kLocal, "VOL_FILE_SEND_SYSTEM", VOL_FILE_SEND_SYSTEM);
}

// Does not use m_pConfigProfile and so works without it, but m_pEdition must be set because it
// supplies the folder.
void CLocalInfoSet::SaveTestFileCopy() {
  // Always the data folder's file on drive D, whatever folder or mode the station runs in.
  const std::string path = platform::WithDrive(m_pEdition->data_folder, 'D') + "/ConfigInfoSetup.ini";
  // A profile object of its own, for this one write; the unique_ptr frees it on return and the
  // station's open profile is not affected.
  std::unique_ptr<CProfileLoad> p(new CProfileLoad(path.c_str()));
  p->WriteProfileInt(kLocal, "TEST_FILE_COPY", TEST_FILE_COPY);
}

void CLocalInfoSet::LoadFileDeviationImage() {
  if (m_pConfigProfile == nullptr) return;
  char key[32];
  for (int i = 0; i < 8; ++i) {
    Key(key, "FILE_DIVIATION_IMAGE%d", i + 1);
    // Reads straight into the array elements, with the keys that SaveFileDeviationImage writes.
    // The silent variant is given neither a default to store nor a message to show.
    settings::IntSilent(*m_pConfigProfile, kOperation, key, &FILE_DIVIATION_IMAGE[i]);
  }
}

void CLocalInfoSet::LoadLampEnforceMode() {
  if (m_pConfigProfile == nullptr) return;
  char key[32];
  for (int lane = 0; lane < 4; ++lane) {
    Key(key, "LAMP_ENFORCE_MODE_%d", lane + 1);
    // The lane numbering matches SaveLampEnforceMode: LAMP_ENFORCE_MODE_1 fills element 0.
    settings::IntSilent(*m_pConfigProfile, kMode, key, &LAMP_ENFORCE_MODE[lane]);
  }
}

// ---- Local login password ----

void CLocalInfoSet::LoadLoginPw(CProfileLoad& profile) {
  // The plain text field is emptied at the start and not filled again here; from now on the
  // password is represented by m_strLoginPwRecord.
  std::memset(PW, 0, sizeof(PW));
  // Long enough for a hash record; a record longer than this is damaged anyway.
  char value[256] = {};
  GetPrivateProfileStringA(kLocal, "PW", "", value, sizeof(value), profile.m_szIniPath);
  // This test has to come first. The mark is not a hash, so further down it would be taken for an
  // old password in the clear, hashed, and turned into a working login.
  if (std::strcmp(value, kLoginPwResetMark) == 0) {
    // Reset by the operator: no password until the next registration.
    m_strLoginPwRecord.clear();
    return;
  }
  if (value[0] == '\0') {
    // Missing (or empty, which counts as missing): the default password is written back,
    // as its salted hash like every stored password.
    const std::string record = settings::HashPassword("9582");
    std::snprintf(value, sizeof(value), "%s", record.c_str());
    profile.WriteProfileString(kLocal, "PW", value);
  }
  if (!settings::IsPasswordHash(value)) {
    // A password in the clear from an older file (only the 15 characters of the old
    // field count): its hash replaces it in the file at once.
    value[sizeof(PW) - 1] = '\0';
    const std::string record = settings::HashPassword(value);
    std::snprintf(value, sizeof(value), "%s", record.c_str());
    WritePrivateProfileStringA(kLocal, "PW", value, profile.m_szIniPath);
  }
  m_strLoginPwRecord = value;
  std::memset(value, 0, sizeof(value));
}

// Looks in the file and not at m_strLoginPwRecord, and changes neither. It therefore gives an
// answer even before LoadLoginPw has run.
bool CLocalInfoSet::LoginPairWasReset(CProfileLoad& profile) {
  // The mark is longer than any password in the clear (15 characters) and is no hash.
  char value[64] = {};
  GetPrivateProfileStringA(kLocal, "PW", "", value, sizeof(value), profile.m_szIniPath);
  return std::strcmp(value, kLoginPwResetMark) == 0;
}

bool CLocalInfoSet::CheckLoginPw(const char* typed) const {
  // A null pointer is replaced before the view is built, because constructing a string_view from
  // null is undefined. SetLoginPw does the same.
  const std::string_view text = typed != nullptr ? typed : "";
  // With no record there is nothing to verify against, so just an empty entry matches. This is the
  // state after a reset, until SetLoginPw stores a new hash.
  if (m_strLoginPwRecord.empty()) return text.empty();
  return settings::VerifyPassword(m_strLoginPwRecord, text);
}

void CLocalInfoSet::SetLoginPw(const char* plain) {
  const std::string_view text = plain != nullptr ? plain : "";
  // An empty password is kept as an empty record and not as the hash of nothing. SaveLoginIdPw
  // turns that into the reset mark, and LoadLoginPw turns the mark back into an empty record.
  m_strLoginPwRecord = text.empty() ? std::string() : settings::HashPassword(text);
}

bool CLocalInfoSet::LoginPwEmpty() const { return m_strLoginPwRecord.empty(); }
