// [SelectSystem], [LocalInfo] and [OperationInfo] of ConfigInfoSetup.ini.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/trace.h"
#include "settings/local_info_set.h"
#include "settings/profile_keys.h"

using namespace settings;

namespace {

// Loads the station's basic settings and the operating limits, from which it derives values such
// as the enforcement speed and the bus-lane hours. LoadSelectSystemLocalInfo has to run before
// LoadOperationInfo, because the program kind it reads selects the speed rule there. Its camera
// count and radar kind also steer the lane loader and the radar line writer. Several defaults are
// values loaded a few lines earlier, so the order of the reads is part of the result.
constexpr const char* kLocal = "LocalInfo";
constexpr const char* kOperation = "OperationInfo";

// The number of four characters of `text` from `start` (standard conversion); a time
// above 2359 is no time and gives 0.
int FourDigitTime(const char* text, int start) {
  // The fifth byte stays zero and ends the string for atoi. The caller's buffer must hold four
  // bytes from `start`.
  char part[5] = {};
  std::memcpy(part, text + start, 4);
  int value = std::atoi(part);
  // "0730" gives 730 and "2400" gives 0. Empty text also gives 0, so 0 can mean midnight or no
  // usable time.
  return value > 2359 ? 0 : value;
}

}  // namespace

void CLocalInfoSet::LoadSelectSystemLocalInfo() {
  CProfileLoad& p = *m_pConfigProfile;

  // Read first because later loading steps branch on it: kind 1 or 2 selects the enforcement
  // speed, and kind 2 changes lane mode 3.
  IntOrBox(p, "SelectSystem", "THIS_PROGRAM_KIND", &THIS_PROGRAM_KIND,
           "ConfigInfoSetup.dat [SelectSystem => THIS_PROGRAM_KIND]");
  TextOrBox(p, kLocal, "LOCAL_ADDRESS", LOCAL_ADDRESS, "ConfigInfoSetup.dat [LocalInfo => LOCAL_ADDRESS]");
  TextSilent(p, kLocal, "LOCAL_NAME", LOCAL_NAME);
  // Preset before the read, because IntSilent takes no default.
  DETECT_CUT = 1;
  IntSilent(p, kLocal, "DETECT_CUT", &DETECT_CUT);
  // The second camera's ID and name default to the station's own, so LOCAL_ADDRESS and LOCAL_NAME
  // must already be loaded.
  TextOrWrite(p, kLocal, "CAMERA_ID2", CAMERA_ID2, LOCAL_ADDRESS);
  TextOrWrite(p, kLocal, "CAMERA_NAME2", CAMERA_NAME2, LOCAL_NAME);
  IntOrBox(p, kLocal, "ENF_THREAD_CNT", &ENF_THREAD_CNT, "ConfigInfoSetup.dat [LocalInfo => ENF_THREAD_CNT]");
  // Limits the camera loops of the lane loader, which must therefore run after this.
  IntOrBox(p, kLocal, "ENF_CAMERA_CNT", &ENF_CAMERA_CNT,
           "ConfigInfoSetup.dat [KVMA2 LocalInfo => ENF_CAMERA_CNT]");
  IntOrWrite(p, kLocal, "VOL_TRUCK_COM", &VOL_TRUCK_COM, 0);
  TextOrBox(p, kLocal, "MANAGE_PC_IP", MANAGE_PC_IP, "ConfigInfoSetup.dat [LocalInfo => MANAGE_PC_IP]");
  IntSilent(p, kLocal, "AUTO_TIME_CHECK", &AUTO_TIME_CHECK);
  IntSilent(p, kLocal, "VOL_FILE_SEND_SYSTEM", &VOL_FILE_SEND_SYSTEM);
  IntOrWrite(p, kLocal, "COMM_FAIL_STOP", &COMM_FAIL_STOP, 0);
  IntOrWrite(p, kLocal, "COMM_FAIL_TIME", &COMM_FAIL_TIME, 15);
  IntSilent(p, kLocal, "CENTER_COMM_KIND", &CENTER_COMM_KIND);

  // Locals that start at 0, so a key that supplies no value counts as off.
  int wait_cdma = 0;
  int wakeup_cdma = 0;
  IntSilent(p, kLocal, "WAIT_CDMA_CONNECT", &wait_cdma);
  IntSilent(p, kLocal, "WAKEUP_CDMA", &wakeup_cdma);
  // Waiting needs both keys above 0. WAIT_CDMA_CONNECT=1 with WAKEUP_CDMA=0 still gives
  // bNoCdmaWait 1.
  bNoCdmaWait = (wait_cdma > 0 && wakeup_cdma > 0) ? 0 : 1;

  IntSilent(p, kLocal, "SINULATION_MODE", &SINULATION_MODE);
  IntOrWrite(p, kLocal, "STATUS_SEND_CYCLE", &STATUS_SEND_CYCLE, 10);
  // SaveRadarLine later uses this value to choose which set of lines it writes.
  IntOrWrite(p, kLocal, "RADAR_KIND", &RADAR_KIND, 0);
  IntOrWrite(p, kLocal, "RADAR_NUMBER", &RADAR_NUMBER, 1);
  IntOrWrite(p, kLocal, "DETECTOR_KIND", &DETECTOR_KIND, 0);
  IntOrWrite(p, kLocal, "ANALOG_CHIP_KIND", &ANALOG_CHIP_KIND, 1);
  IntOrWrite(p, kLocal, "ANALOG_CHIP_START_KIND ", &ANALOG_CHIP_START_KIND, 1);
  IntOrWrite(p, kLocal, "RADAR_OBJECT_CNT", &RADAR_OBJECT_CNT, 1);
  IntOrWrite(p, kLocal, "AUTO_LOGIN", &AUTO_LOGIN, 1);
  // Asked before the ID is read, since TextOrWrite would put the edition's default ID in place of
  // the one that was cleared.
  if (LoginPairWasReset(p)) {
    // A reset pair keeps its empty ID (no default written back).
    std::memset(ID, 0, sizeof(ID));
  } else {
    TextOrWrite(p, kLocal, "ID", ID, m_pEdition->default_login_id);
  }
  LoadLoginPw(p);
  IntOrWrite(p, kLocal, "XQ_RADAR_PROTOCAL", &XQ_RADAR_PROTOCAL, 1);
  IntOrWrite(p, kLocal, "CAMERA_NET", &CAMERA_NET, 1);
  // Not read from the ini: both requests are dropped on every load.
  bStopLineRequest[0] = 0;
  bStopLineRequest[1] = 0;
  IntOrWrite(p, kLocal, "SIGNAL_TRAFFIC_USED", &SIGNAL_TRAFFIC_USED, 0);
  IntOrWrite(p, kLocal, "SIGNALLAMP_CYCLE", &SIGNALLAMP_CYCLE, 300);
  IntOrWrite(p, kLocal, "REDSIGNAL_TRIGGER_TIME", &REDSIGNAL_TRIGGER_TIME, 5);
  IntOrWrite(p, kLocal, "CROSS_LENGTH", &CROSS_LENGTH, 2000);
  IntOrWrite(p, kLocal, "SIGNAL_TRAFFIC_NIGHT_USED", &SIGNAL_TRAFFIC_NIGHT_USED, 1);
  IntOrWrite(p, kLocal, "STOPLINE_IMAGE_SAVE", &STOPLINE_IMAGE_SAVE, 0);
  IntOrWrite(p, kLocal, "MOTORCYCLE_USED", &MOTORCYCLE_USED, 0);
  IntOrWrite(p, kLocal, "TEST_CAR_INFO_USED", &TEST_CAR_INFO_USED, 0);
  IntOrWrite(p, kLocal, "LOGIN_USE", &LOGIN_USE, 0);
  IntOrWrite(p, kLocal, "SAVE_LOGIN_AUTO_RESET", &SAVE_LOGIN_AUTO_RESET, 0);
}

void CLocalInfoSet::LoadOperationInfo() {
  CProfileLoad& p = *m_pConfigProfile;
  const char* s = kOperation;

  // 1 - 2. Operation and test modes.
  IntSilent(p, s, "OPERATION_MODE", &OPERATION_MODE);
  IntSilent(p, s, "QMWB_TEST_MODE", &QMWB_TEST_MODE);
  // An operation mode other than 0 overrides the QMWB_TEST_MODE just read, so this must follow
  // both reads.
  if (OPERATION_MODE != 0) QMWB_TEST_MODE = 1;
  IntOrWrite(p, s, "SOLDIER_MODE", &SOLDIER_MODE, 0);

  // 3. Bus-lane hours "HHMM_HHMM".
  char text[32] = {};
  {
    // A buffer of its own keeps `text` zero-filled for step 7.
    char hours[16] = {};
    p.GetProfileString(s, "BUSLANE_START_STOP", hours);
    nBusLaneStartTime = FourDigitTime(hours, 0);
    // Offset 5 is the first digit after the separator: "0700_0900" gives 700 and 900. Each half is
    // checked separately, so a bad stop time leaves the start time intact.
    nBusLaneStopTime = FourDigitTime(hours, 5);
  }

  // 4. Time-of-day limits, posted speeds and limits.
  IntOrWrite(p, s, "TIMESPEED_USED", &TIMESPEED_USED, 0);
  IntOrWrite(p, s, "TIMESPEED_START1", &TIMESPEED_START1, 0);
  IntOrWrite(p, s, "TIMESPEED_END1", &TIMESPEED_END1, 0);
  IntOrWrite(p, s, "TIMESPEED_START2", &TIMESPEED_START2, 0);
  IntOrWrite(p, s, "TIMESPEED_END2", &TIMESPEED_END2, 0);
  IntOrWrite(p, s, "TIME_CAR_SPEED_LIMIT1", &TIME_CAR_SPEED_LIMIT1, 255);
  IntOrWrite(p, s, "TIME_TRUCK_SPEED_LIMIT1", &TIME_TRUCK_SPEED_LIMIT1, 255);
  IntOrWrite(p, s, "TIME_CAR_SPEED_LIMIT2", &TIME_CAR_SPEED_LIMIT2, 255);
  IntOrWrite(p, s, "TIME_TRUCK_SPEED_LIMIT2", &TIME_TRUCK_SPEED_LIMIT2, 255);
  IntOrWrite(p, s, "TIME_CAR_SPEED_LOAD1", &TIME_CAR_SPEED_LOAD1, 255);
  IntOrWrite(p, s, "TIME_TRUCK_SPEED_LOAD1", &TIME_TRUCK_SPEED_LOAD1, 255);
  IntOrWrite(p, s, "TIME_CAR_SPEED_LOAD2", &TIME_CAR_SPEED_LOAD2, 255);
  IntOrWrite(p, s, "TIME_TRUCK_SPEED_LOAD2", &TIME_TRUCK_SPEED_LOAD2, 255);
  IntSilent(p, s, "CAR_LOAD_SPEED", &CAR_LOAD_SPEED);
  IntSilent(p, s, "TRUCK_LOAD_SPEED", &TRUCK_LOAD_SPEED);
  IntOrBox(p, s, "CAR_SPEED_LIMIT", &CAR_SPEED_LIMIT, "ConfigInfoSetup.dat [LaneInfo => CAR_SPEED_LIMIT]");
  IntOrBox(p, s, "TRUCK_SPEED_LIMIT", &TRUCK_SPEED_LIMIT,
           "ConfigInfoSetup.dat [LaneInfo => TRUCK_SPEED_LIMIT]");

  // 5. Enforcement speed; a red-light system enforces trucks at the car limit.
  if (THIS_PROGRAM_KIND == 2) {
    // Five below the limit: a truck limit of 80 gives 75. A program kind other than 1 or 2 leaves
    // nLimitEnforceSpeed as it was.
    nLimitEnforceSpeed = TRUCK_SPEED_LIMIT - 5;
  } else if (THIS_PROGRAM_KIND == 1) {
    nLimitEnforceSpeed = CAR_SPEED_LIMIT - 5;
  }
  // Replaces the truck limit in memory after it was read, so with car 60 and truck 50 the rest of
  // the program sees 60 for both. Nothing is written to the ini here.
  if (THIS_PROGRAM_KIND == 1) TRUCK_SPEED_LIMIT = CAR_SPEED_LIMIT;

  // 6. Deviations.
  IntOrBox(p, s, "SPEED_DIVIATION", &SPEED_DIVIATION, "ConfigInfoSetup.dat [LaneInfo => SPEED_DIVIATION]");
  static const int kImageDefaults[8] = {7, 40, 40, 25, 25, 10, 10, 7};
  char key[32];
  for (int i = 0; i < 8; ++i) {
    if (i == 0) {
      // The first key carries no number and the second ends in 2, so no key ending in 1 exists in
      // this series. The key spellings must match the ini; a corrected spelling would no longer
      // find values already stored.
      std::snprintf(key, sizeof(key), "SPEED_DIVIATION_IMAGE");
    } else {
      std::snprintf(key, sizeof(key), "SPEED_DIVIATION_IMAGE%d", i + 1);
    }
    IntOrWrite(p, s, key, &SPEED_DIVIATION_IMAGE[i], kImageDefaults[i]);
  }
  IntOrWrite(p, s, "SPEED_DIVIATION_AVG", &SPEED_DIVIATION_AVG, 7);
  static const int kDiffDefaults[5] = {7, 35, 30, 20, 15};
  for (int i = 0; i < 5; ++i) {
    if (i == 0) {
      // Same numbering as above: no suffix, then 2 to 5.
      std::snprintf(key, sizeof(key), "SPEED_DIVATION_DIFF");
    } else {
      std::snprintf(key, sizeof(key), "SPEED_DIVATION_DIFF%d", i + 1);
    }
    IntOrWrite(p, s, key, &SPEED_DIVATION_DIFF[i], kDiffDefaults[i]);
  }
  IntOrWrite(p, s, "EVIDENCE_IMAGE_SAVE", &EVIDENCE_IMAGE_SAVE, 1);

  // 7. Pass-information limit "u_vvv_ww". A use digit that is no digit (or a missing key)
  // means not in use; values whose digits are not all digits are left as they were.
  if (p.GetProfileString(s, "STOP_VEHICLE_DEVIATION", text)) {
    int use = DigitValue(text[0]);
    // Digits other than 1 are stored as they are, but the two values are parsed only for 1.
    nStopVehicleUse = use < 0 ? 0 : use;
    if (nStopVehicleUse == 1) {
      // The buffer is zero-filled, so every position read here lies inside it.
      const int d[5] = {DigitValue(text[2]), DigitValue(text[3]), DigitValue(text[4]),
                        DigitValue(text[6]), DigitValue(text[7])};
      if (d[0] >= 0 && d[1] >= 0 && d[2] >= 0 && d[3] >= 0 && d[4] >= 0) {
        // "1_120_05" gives 120 and 5. Both values are set together or not at all, so one bad digit
        // cannot mix old and new.
        nStopVehicleValue1 = 100 * d[0] + 10 * d[1] + d[2];
        nStopVehicleValue2 = 10 * d[3] + d[4];
      } else {
        platform::DebugTrace(
            "[Settings] ConfigInfoSetup.ini [OperationInfo => STOP_VEHICLE_DEVIATION] is not "
            "n_nnn_nn: values kept");
      }
    }
  } else {
    nStopVehicleUse = 0;
  }

  // 8. Remaining switches and the evidence deviation table.
  IntOrWrite(p, s, "CAR_LENGTH_CHECK", &CAR_LENGTH_CHECK, 1);
  IntOrWrite(p, s, "CAR_TRACK_TIME", &CAR_TRACK_TIME, 1);
  IntOrWrite(p, s, "SPEED_AVG_CHECK", &SPEED_AVG_CHECK, 0);
  IntOrWrite(p, s, "SPEED_AVG_METER", &SPEED_AVG_METER, 1);
  IntOrWrite(p, s, "SPEED_DATA_METER1", &SPEED_DATA_METER1, 25);
  IntOrWrite(p, s, "SPEED_DATA_METER2", &SPEED_DATA_METER2, 25);
  IntOrWrite(p, s, "ENFORCE_IMAGE", &ENFORCE_IMAGE, 1);
  IntOrWrite(p, s, "DTU_RADAR_KM", &DTU_RADAR_KM, 3);
  for (int i = 0; i < 8; ++i) {
    std::snprintf(key, sizeof(key), "FILE_DIVIATION_IMAGE%d", i + 1);
    // These keys are numbered from 1 without a gap, and each defaults to the image deviation
    // loaded in step 6. With both second keys missing, FILE_DIVIATION_IMAGE2 becomes 40.
    IntOrWrite(p, s, key, &FILE_DIVIATION_IMAGE[i], SPEED_DIVIATION_IMAGE[i]);
  }
}
