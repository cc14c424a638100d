// LocalMemorySet.ini: the signal, capture-board and additional-item sections with their
// writers.
#include <cstdio>

#include "platform/trace.h"
#include "settings/local_memory_set.h"
#include "settings/profile_keys.h"

using namespace settings;

namespace {

// Loaders and writers share these section names, so a value is written back to the section it was
// read from. The text must match the headings in the ini file.
constexpr const char* kSignal = "SignalEnforceInfo";
constexpr const char* kMoving = "MovingCameraInfo";
constexpr const char* kAddition = "AdditionItem";

// "%02d_%02d" of two numbers kept within 0 to 99, so the text keeps its five characters.
void FormatTwoNumbers(char (&buf)[16], int first, int second) {
  // Numbers outside the range are moved to the nearest limit: 7 and 130 give "07_99", and -3 gives
  // "00". Without this "%02d" would print a sign or a third digit, and the next load would no
  // longer find the nn_nn form.
  auto clamp = [](int v) { return v < 0 ? 0 : (v > 99 ? 99 : v); };
  std::snprintf(buf, sizeof(buf), "%02d_%02d", clamp(first), clamp(second));
}

}  // namespace

// Fills the members from SignalEnforceInfo and MovingCameraInfo, key by key. Corrections to values
// that are too small are made in memory only and reach the file when a writer runs. The order
// matters in one place: the day colours must be read before the night colours that fall back on
// them.
void CLocalMemorySet::LoadSignalEnforceInfo() {
  IntSilent(*this, kSignal, "ANALOG_CAM_KIND", &ANALOG_CAM_KIND);
  IntOrWrite(*this, kSignal, "ANALOG_CAM_VIEW", &ANALOG_CAM_VIEW, 1);
  IntOrBox(*this, kSignal, "STREET_TYPE", &STREET_TYPE,
           "LocalMemorySet.ini [SignalEnforceInfo => STREET_TYPE]");
  IntOrBox(*this, kSignal, "SIGNLAMP_TYPE", &SIGNLAMP_TYPE,
           "LocalMemorySet.ini [SignalEnforceInfo => SIGNLAMP_TYPE]");
  IntOrWrite(*this, kSignal, "SIGNLAMP5_USE", &SIGNLAMP5_USE, 0);
  IntSilent(*this, kSignal, "SIGNAL_DELAY_TIME", &SIGNAL_DELAY_TIME);
  IntOrBox(*this, kSignal, "SIGNAL_ALARM_TIME", &SIGNAL_ALARM_TIME,
           "LocalMemorySet.ini [SignalEnforceInfo => SIGNAL_ALARM_TIME]");
  IntSilent(*this, kSignal, "SIGNAL_DELETE", &SIGNAL_DELETE);
  // 0, 1 and negative values all become 150, so 2 is the smallest value that is kept.
  if (SIGNAL_DELETE <= 1) SIGNAL_DELETE = 150;
  IntOrBox(*this, kSignal, "TRACK_DELAY", &TRACK_DELAY,
           "LocalMemorySet.ini [SignalEnforceInfo => TRACK_DELAY]");
  IntOrBox(*this, kSignal, "LAMP_DAYNIGHT_MODE", &LAMP_DAYNIGHT_MODE,
           "LocalMemorySet.ini [SignalEnforceInfo => LAMP_DAYNIGHT_MODE]");
  IntOrBox(*this, kSignal, "INTUT_LAMP_TYPE", &INTUT_LAMP_TYPE,
           "LocalMemorySet.ini [SignalEnforceInfo => INTUT_LAMP_TYPE]");
  IntOrBox(*this, kSignal, "LAMP_ENF_SELECT", &LAMP_ENF_SELECT,
           "LocalMemorySet.ini [SignalEnforceInfo => LAMP_ENF_SELECT]");
  IntSilent(*this, kSignal, "REVERSE_ANALOG", &REVERSE_ANALOG);
  IntSilent(*this, kSignal, "USED_RIGHT_TURN", &USED_RIGHT_TURN);
  IntOrBox(*this, kSignal, "VOL_CATCH_SIGNAL", &VOL_CATCH_SIGNAL,
           "LocalMemorySet.ini [SignalEnforceInfo => VOL_CATCH_SIGNAL]");
  // The space at the end is part of the key text passed for this key and the next one.
  // SaveSignalEnforceInfo uses the same spelling for RED_LAMP_CYCLE, so the two places must change
  // together.
  IntSilent(*this, kSignal, "ENF_GREEN_LAMP ", &ENF_GREEN_LAMP);
  IntSilent(*this, kSignal, "RED_LAMP_CYCLE ", &RED_LAMP_CYCLE);
  // Anything up to 1 counts as 0, so after a load the member is either 0 or at least 2.
  if (RED_LAMP_CYCLE <= 1) RED_LAMP_CYCLE = 0;
  IntOrWrite(*this, kSignal, "RED_LAMP_CYCLE_CNT", &RED_LAMP_CYCLE_CNT, 5);
  IntOrBox(*this, kSignal, "LAMP_LEVEL_RED", &LAMP_LEVEL_RED, "[LocalMemorySet.ini => LAMP_LEVEL_RED]");
  IntOrBox(*this, kSignal, "LAMP_LEVEL_YELLOW", &LAMP_LEVEL_YELLOW,
           "[LocalMemorySet.ini => LAMP_LEVEL_YELLOW]");
  IntOrBox(*this, kSignal, "LAMP_LEVEL_LEFT", &LAMP_LEVEL_LEFT,
           "[LocalMemorySet.ini => LAMP_LEVEL_LEFT]");
  IntOrBox(*this, kSignal, "LAMP_LEVEL_GREEN", &LAMP_LEVEL_GREEN,
           "[LocalMemorySet.ini => LAMP_LEVEL_GREEN]");
  IntOrWrite(*this, kSignal, "STOP_CAR_LEVEL", &STOP_CAR_LEVEL, 13);

  IntOrWrite(*this, kMoving, "DAY_NIGHT_CHANGE", &DAY_NIGHT_CHANGE, 0);
  IntOrBox(*this, kMoving, "COLOR_BRIGHTNESS", &COLOR_BRIGHTNESS,
           "[LocalMemorySet.ini => COLOR_BRIGHTNESS]");
  IntOrBox(*this, kMoving, "COLOR_CONTRAST", &COLOR_CONTRAST, "[LocalMemorySet.ini => COLOR_CONTRAST]");
  IntOrBox(*this, kMoving, "COLOR_COLOR", &COLOR_COLOR, "[LocalMemorySet.ini => COLOR_COLOR]");
  IntOrBox(*this, kMoving, "COLOR_HUE", &COLOR_HUE, "[LocalMemorySet.ini => COLOR_HUE]");
  // The day value just read is the default for its night partner. With COLOR_BRIGHTNESS at 120 and
  // no night key, NIGHT_COLOR_BRIGHTNESS starts at 120 too. Moving these four lines above the day
  // reads would hand over the values from before this load.
  IntOrWrite(*this, kMoving, "NIGHT_COLOR_BRIGHTNESS", &NIGHT_COLOR_BRIGHTNESS, COLOR_BRIGHTNESS);
  IntOrWrite(*this, kMoving, "NIGHT_COLOR_CONTRAST", &NIGHT_COLOR_CONTRAST, COLOR_CONTRAST);
  IntOrWrite(*this, kMoving, "NIGHT_COLOR_COLOR", &NIGHT_COLOR_COLOR, COLOR_COLOR);
  IntOrWrite(*this, kMoving, "NIGHT_COLOR_HUE", &NIGHT_COLOR_HUE, COLOR_HUE);
  // Unlike the night colours above, the CLS values have fixed defaults, and the day and night sets
  // use the same ones: 0, 100, 128, 128, 0 and 7.
  IntOrWrite(*this, kMoving, "DAY_CLS_COLOR_BRIGHTNESS", &DAY_CLS_COLOR_BRIGHTNESS, 0);
  IntOrWrite(*this, kMoving, "DAY_CLS_COLOR_CONTRAST", &DAY_CLS_COLOR_CONTRAST, 100);
  IntOrWrite(*this, kMoving, "DAY_CLS_COLOR_U", &DAY_CLS_COLOR_U, 128);
  IntOrWrite(*this, kMoving, "DAY_CLS_COLOR_V", &DAY_CLS_COLOR_V, 128);
  IntOrWrite(*this, kMoving, "DAY_CLS_COLOR_HUE", &DAY_CLS_COLOR_HUE, 0);
  IntOrWrite(*this, kMoving, "DAY_CLS_COLOR_SHARPNESS", &DAY_CLS_COLOR_SHARPNESS, 7);
  IntOrWrite(*this, kMoving, "NIGHT_CLS_COLOR_BRIGHTNESS", &NIGHT_CLS_COLOR_BRIGHTNESS, 0);
  IntOrWrite(*this, kMoving, "NIGHT_CLS_COLOR_CONTRAST", &NIGHT_CLS_COLOR_CONTRAST, 100);
  IntOrWrite(*this, kMoving, "NIGHT_CLS_COLOR_U", &NIGHT_CLS_COLOR_U, 128);
  IntOrWrite(*this, kMoving, "NIGHT_CLS_COLOR_V", &NIGHT_CLS_COLOR_V, 128);
  IntOrWrite(*this, kMoving, "NIGHT_CLS_COLOR_HUE", &NIGHT_CLS_COLOR_HUE, 0);
  IntOrWrite(*this, kMoving, "NIGHT_CLS_COLOR_SHARPNESS", &NIGHT_CLS_COLOR_SHARPNESS, 7);

  IntOrWrite(*this, kSignal, "SIGNALLAMP_PASS_TIME_USE", &SIGNALLAMP_PASS_TIME_USE, 0);
  IntOrWrite(*this, kSignal, "SIGNALLAMP_PASS_TIME", &SIGNALLAMP_PASS_TIME, 60);
  IntOrWrite(*this, kSignal, "ENF_SIGNALLAMP_STATUS_CHECK", &ENF_SIGNALLAMP_STATUS_CHECK, 0);
  IntOrWrite(*this, kSignal, "SUBCAM_REC", &SUBCAM_REC, 0);
  // This key lives in MovingCameraInfo although the reads around it use SignalEnforceInfo.
  IntOrWrite(*this, kMoving, "TEST_REVERSE", &TEST_REVERSE, 0);
  IntOrWrite(*this, kSignal, "SIGNALLAMP_YELLOW_CHECK", &SIGNALLAMP_YELLOW_CHECK, 1);
  // Both bytes describe the running lamp, not a setting, so they have no key. Clearing them here
  // means that a repeated load does not keep a status from before it.
  bySignalLampStatus = 0;
  bySignalLampFlag = 0;
  IntOrWrite(*this, kSignal, "SIGNALLAMP_CYCLE_CHECK", &SIGNALLAMP_CYCLE_CHECK, 0);
  IntOrWrite(*this, kSignal, "SIGNALLAMP_CYCLE_CNT", &SIGNALLAMP_CYCLE_CNT, 4);
  IntOrWrite(*this, kSignal, "SIGNALLAMP_ERROR_CNT", &SIGNALLAMP_ERROR_CNT, 1);
  // Defaults by array index. The first four cycle entries are 1 to 4, in step with the default of
  // 4 for SIGNALLAMP_CYCLE_CNT, and the first four set entries are 1, 2, 4 and 8. The other six
  // entries of both tables are 0.
  static const int kCycleDefaults[10] = {1, 2, 3, 4, 0, 0, 0, 0, 0, 0};
  static const int kSetDefaults[10] = {1, 2, 4, 8, 0, 0, 0, 0, 0, 0};
  // The longest name built here, "SIGNALLAMP_CYCLE_10", takes 19 characters and the terminator, so
  // 32 bytes are enough for both loops.
  char key[32];
  for (int i = 0; i < 10; ++i) {
    // Keys count from 1 and the array from 0: index 0 is SIGNALLAMP_CYCLE_1 and index 9 is
    // SIGNALLAMP_CYCLE_10. SaveSignalLampCycle uses the same mapping.
    std::snprintf(key, sizeof(key), "SIGNALLAMP_CYCLE_%d", i + 1);
    IntOrWrite(*this, kSignal, key, &SIGNALLAMP_CYCLE[i], kCycleDefaults[i]);
  }
  for (int i = 0; i < 10; ++i) {
    std::snprintf(key, sizeof(key), "SIGNALLAMP_SET_%d", i + 1);
    IntOrWrite(*this, kSignal, key, &SIGNALLAMP_SET[i], kSetDefaults[i]);
  }
  IntOrWrite(*this, kSignal, "SIGNALLAMP_YELLOW_TIME_CHECK", &SIGNALLAMP_YELLOW_TIME_CHECK, 0);
  IntOrWrite(*this, kSignal, "SIGNALLAMP_YELLOW_TIME", &SIGNALLAMP_YELLOW_TIME, 10);
  IntOrWrite(*this, kSignal, "SIGNALLAMP_DETECT_LOG", &SIGNALLAMP_DETECT_LOG, 0);
  IntOrWrite(*this, kSignal, "SIGNALLAMP_CHECK_SAVE", &SIGNALLAMP_CHECK_SAVE, 0);
  IntOrWrite(*this, kSignal, "YELLOWLAMP_CHECK_SAVE", &YELLOWLAMP_CHECK_SAVE, 0);
  IntOrWrite(*this, kSignal, "SIGNALLAMP_RECOVER_MODE_USE", &SIGNALLAMP_RECOVER_MODE_USE, 0);
}

// Reads the AdditionItem section and then replaces values that are out of range by working
// defaults. These replacements change the members only; the file gets them when SaveAdditionItem
// or one of the smaller writers stores the member.
void CLocalMemorySet::LoadAdditionItem() {
  IntOrBox(*this, kAddition, "TRUCK_DIV_METER", &TRUCK_DIV_METER,
           "LocalMemorySet.ini [AdditionItem => TRUCK_DIV_METER]");
  IntSilent(*this, kAddition, "GET_TRAFFIC_INFO_USE", &GET_TRAFFIC_INFO_USE);
  IntSilent(*this, kAddition, "GET_TRAFFIC_INFO", &GET_TRAFFIC_INFO);
  IntSilent(*this, kAddition, "GET_CAMERA_STS", &GET_CAMERA_STS);
  IntSilent(*this, kAddition, "GET_PTLC_STS", &GET_PTLC_STS);
  // Cleared before the read, so that a value left by an earlier load is not the starting point.
  GET_EMU_STS = 0;
  IntSilent(*this, kAddition, "GET_EMU_STS", &GET_EMU_STS);
  IntOrWrite(*this, kAddition, "GET_DTU_STS", &GET_DTU_STS, 0);
  // A zero or negative number becomes 5. The test has to come after the read of GET_TRAFFIC_INFO
  // above.
  if (GET_TRAFFIC_INFO <= 0) GET_TRAFFIC_INFO = 5;
  IntOrBox(*this, kAddition, "USED_VOL_FILE_BACKUP", &USED_VOL_FILE_BACKUP,
           "LocalMemorySet.ini [AdditionItem => USED_VOL_FILE_BACKUP]");
  IntSilent(*this, kAddition, "LOOP_DISTANCE", &LOOP_DISTANCE);
  IntSilent(*this, kAddition, "LOOP_INSTALL_RECT", &LOOP_INSTALL_RECT);
  IntOrWrite(*this, kAddition, "LOOP_DET_VERSION", &LOOP_DET_VERSION, 2);
  IntSilent(*this, kAddition, "BMP_SAVE", &BMP_SAVE);
  TextSilent(*this, kAddition, "BMP_DIRECTORY", BMP_DIRECTORY);
  // Works on the buffer that the line above fills, so it must stay after that read and before
  // BMP_DIRECTORY is used.
  settings::ConfineFolderSetting(BMP_DIRECTORY, "BMP_DIRECTORY", "");
  IntSilent(*this, kAddition, "DAY_RESET_TIME", &DAY_RESET_TIME);
  IntSilent(*this, kAddition, "PROCESS_RESTART", &PROCESS_RESTART);
  IntSilent(*this, kAddition, "COMM_SYSTEM_RESET", &COMM_SYSTEM_RESET);
  IntSilent(*this, kAddition, "NIGHT_START", &NIGHT_START);
  // Zero counts as not set, so 0 cannot be chosen in the file: NIGHT_START=0 gives 21, and in the
  // same way NIGHT_STOP=0 gives 5.
  if (NIGHT_START == 0) NIGHT_START = 21;
  IntSilent(*this, kAddition, "NIGHT_STOP", &NIGHT_STOP);
  if (NIGHT_STOP == 0) NIGHT_STOP = 5;
  IntSilent(*this, kAddition, "MAX_SPEED", &MAX_SPEED);
  IntSilent(*this, kAddition, "MIN_SPEED", &MIN_SPEED);
  IntSilent(*this, kAddition, "TRUCK_MAX_SPEED", &TRUCK_MAX_SPEED);
  // 49 becomes 120 while 50 is kept. This must be done before LEFT_EXCEPT_SPEED is checked,
  // because that check copies the result.
  if (TRUCK_MAX_SPEED < 50) TRUCK_MAX_SPEED = 120;
  // Only negative values are replaced; a minimum speed of 0 stays 0.
  if (MIN_SPEED < 0) MIN_SPEED = 10;
  IntSilent(*this, kAddition, "LEFT_EXCEPT_SPEED", &LEFT_EXCEPT_SPEED);
  // Below 10 the truck limit is taken, already corrected. With TRUCK_MAX_SPEED at 30 and
  // LEFT_EXCEPT_SPEED at 0 in the file, both end up as 120.
  if (LEFT_EXCEPT_SPEED < 10) LEFT_EXCEPT_SPEED = TRUCK_MAX_SPEED;

  // Two-number texts "nn_nn". A text without its four digits counts as missing.
  char text[16] = {};
  // The text is parsed only when the read succeeds, so a key that cannot be read leaves no trace
  // line. Text in another form is logged and the load goes on.
  if (GetProfileString(kAddition, "VEHICLE_CAPTURE", text) &&
      !ParseTwoNumbers(text, &VEHICLE_CAPTURE[0], &VEHICLE_CAPTURE[1])) {
    platform::DebugTrace("[Settings] LocalMemorySet.ini [AdditionItem => VEHICLE_CAPTURE] is not nn_nn: ignored");
  }
  IntSilent(*this, kAddition, "NIGHT_VOL_VEHICLE", &NIGHT_VOL_VEHICLE);
  IntOrWrite(*this, kAddition, "VEHICLE_PASS_MODE", &VEHICLE_PASS_MODE, 0);
  IntOrWrite(*this, kAddition, "NIGHT_PASS_CAR_SAVE", &NIGHT_PASS_CAR_SAVE, 0);
  IntOrWrite(*this, kAddition, "NIGHT_PASS_CAR_CNT", &NIGHT_PASS_CAR_CNT, 1);

  TextOrWrite(*this, kAddition, "NIGHT_PASS_TIME", text, "21_04");
  // The defaults are stored before the parse, so that a text that cannot be parsed ends with the
  // hours 21 and 4 that the trace line reports.
  NIGHT_PASS_TIME[0] = 21;
  NIGHT_PASS_TIME[1] = 4;
  if (!ParseTwoNumbers(text, &NIGHT_PASS_TIME[0], &NIGHT_PASS_TIME[1])) {
    platform::DebugTrace("[Settings] LocalMemorySet.ini [AdditionItem => NIGHT_PASS_TIME] is not nn_nn: 21_04 used");
  }
  char def[16];
  // Gives "00_00", built by the same function the writers use, so the default has the form that
  // the parse below expects.
  FormatTwoNumbers(def, 0, 0);
  // The minutes have a key of their own beside the hours. A period from 21:30 to 04:15 is stored
  // as NIGHT_PASS_TIME "21_04" and NIGHT_PASS_TIME_MIN "30_15": each text holds the start first
  // and the end second.
  TextOrWrite(*this, kAddition, "NIGHT_PASS_TIME_MIN", text, def);
  NIGHT_PASS_TIME_MIN[0] = 0;
  NIGHT_PASS_TIME_MIN[1] = 0;
  if (!ParseTwoNumbers(text, &NIGHT_PASS_TIME_MIN[0], &NIGHT_PASS_TIME_MIN[1])) {
    platform::DebugTrace("[Settings] LocalMemorySet.ini [AdditionItem => NIGHT_PASS_TIME_MIN] is not nn_nn: 00_00 used");
  }

  IntOrWrite(*this, kAddition, "NIGHT_PASS_CAR_LANE", &NIGHT_PASS_CAR_LANE, 1);
  IntOrWrite(*this, kAddition, "NIGHT_PASS_CAR_BACKUP", &NIGHT_PASS_CAR_BACKUP, 30);
  IntOrWrite(*this, kAddition, "DTU_LOG_SAVE", &DTU_LOG_SAVE, 0);
  IntOrWrite(*this, kAddition, "DTU_JPG_SAVE", &DTU_JPG_SAVE, 0);
  // This switch has no key in the file, so each load turns it off.
  bDebugView = 0;
  IntOrWrite(*this, kAddition, "DEBUG_LOG_CHECK", &DEBUG_LOG_CHECK, 0);
  IntOrWrite(*this, kAddition, "PT_SAVE_CHECK", &PT_SAVE_CHECK, 0);
}

// Writes only part of the section; the lamp levels, the day and night mode, the input lamp type
// and the SIGNALLAMP keys have their own writers. Members are stored as they stand, so a
// SIGNAL_DELETE of 0 that was loaded as 150 is written as 150.
void CLocalMemorySet::SaveSignalEnforceInfo() {
  WriteProfileInt(kSignal, "STREET_TYPE", STREET_TYPE);
  WriteProfileInt(kSignal, "SIGNLAMP_TYPE", SIGNLAMP_TYPE);
  WriteProfileInt(kSignal, "SIGNAL_DELAY_TIME", SIGNAL_DELAY_TIME);
  WriteProfileInt(kSignal, "SIGNAL_ALARM_TIME", SIGNAL_ALARM_TIME);
  WriteProfileInt(kSignal, "SIGNAL_DELETE", SIGNAL_DELETE);
  WriteProfileInt(kSignal, "TRACK_DELAY", TRACK_DELAY);
  WriteProfileInt(kSignal, "REVERSE_ANALOG", REVERSE_ANALOG);
  WriteProfileInt(kSignal, "USED_RIGHT_TURN", USED_RIGHT_TURN);
  WriteProfileInt(kSignal, "VOL_CATCH_SIGNAL", VOL_CATCH_SIGNAL);
  WriteProfileInt(kSignal, "RED_LAMP_CYCLE ", RED_LAMP_CYCLE);
}

// Stores the general switches of the section in one go. NIGHT_PASS_TIME_MIN, VEHICLE_CAPTURE,
// NIGHT_VOL_VEHICLE and the DTU switches are not among them and need their own writers. A derived
// class can replace this method together with LoadAdditionItem, as both are virtual.
void CLocalMemorySet::SaveAdditionItem() {
  WriteProfileInt(kAddition, "TRUCK_DIV_METER", TRUCK_DIV_METER);
  WriteProfileInt(kAddition, "GET_TRAFFIC_INFO_USE", GET_TRAFFIC_INFO_USE);
  WriteProfileInt(kAddition, "GET_TRAFFIC_INFO", GET_TRAFFIC_INFO);
  WriteProfileInt(kAddition, "LOOP_DISTANCE", LOOP_DISTANCE);
  WriteProfileInt(kAddition, "LOOP_INSTALL_RECT", LOOP_INSTALL_RECT);
  WriteProfileInt(kAddition, "USED_VOL_FILE_BACKUP", USED_VOL_FILE_BACKUP);
  WriteProfileInt(kAddition, "BMP_SAVE", BMP_SAVE);
  WriteProfileString(kAddition, "BMP_DIRECTORY", BMP_DIRECTORY);
  WriteProfileInt(kAddition, "DAY_RESET_TIME", DAY_RESET_TIME);
  WriteProfileInt(kAddition, "PROCESS_RESTART", PROCESS_RESTART);
  WriteProfileInt(kAddition, "COMM_SYSTEM_RESET", COMM_SYSTEM_RESET);
  WriteProfileInt(kAddition, "NIGHT_START", NIGHT_START);
  WriteProfileInt(kAddition, "NIGHT_STOP", NIGHT_STOP);
  WriteProfileInt(kAddition, "LOOP_DET_VERSION", LOOP_DET_VERSION);
  WriteProfileInt(kAddition, "NIGHT_PASS_CAR_SAVE", NIGHT_PASS_CAR_SAVE);
  WriteProfileInt(kAddition, "NIGHT_PASS_CAR_CNT", NIGHT_PASS_CAR_CNT);
  char text[16];
  // The hours are joined to one text again, so 21 and 4 become "21_04", the form LoadAdditionItem
  // parses.
  FormatTwoNumbers(text, NIGHT_PASS_TIME[0], NIGHT_PASS_TIME[1]);
  WriteProfileString(kAddition, "NIGHT_PASS_TIME", text);
  // The two speed limits go through their own writer, which can also be called alone, so their
  // keys are named in one place only.
  SaveMaxSpeed();
}

// Puts the pair back into the nn_nn form that the load accepts: 3 and 15 are written as "03_15".
void CLocalMemorySet::SaveVehicleCapture() {
  char text[16];
  FormatTwoNumbers(text, VEHICLE_CAPTURE[0], VEHICLE_CAPTURE[1]);
  WriteProfileString(kAddition, "VEHICLE_CAPTURE", text);
}

// Stores this one value without touching the rest of the section, which SaveAdditionItem would
// write as well.
void CLocalMemorySet::SaveCommSystemReset() {
  WriteProfileInt(kAddition, "COMM_SYSTEM_RESET", COMM_SYSTEM_RESET);
}

// Stores the delay alone; SaveSignalEnforceInfo writes the same key together with others.
void CLocalMemorySet::SaveSignalDelayTime() {
  WriteProfileInt(kSignal, "SIGNAL_DELAY_TIME", SIGNAL_DELAY_TIME);
}

// Writes the configured type only; nSignLampValue is a run-time value and is not stored.
void CLocalMemorySet::SaveSignLampType() { WriteProfileInt(kSignal, "SIGNLAMP_TYPE", SIGNLAMP_TYPE); }

// SaveSignalEnforceInfo leaves this key out, so a changed selection needs this call to be there at
// the next load.
void CLocalMemorySet::SaveLampEnfSelect() {
  WriteProfileInt(kSignal, "LAMP_ENF_SELECT", LAMP_ENF_SELECT);
}

// The key is spelled INTUT in the load too. Changing the spelling in one place would make the two
// use different keys.
void CLocalMemorySet::SaveInputLampType() {
  WriteProfileInt(kSignal, "INTUT_LAMP_TYPE", INTUT_LAMP_TYPE);
}

void CLocalMemorySet::SaveMaxSpeed() {
  WriteProfileInt(kAddition, "MAX_SPEED", MAX_SPEED);
  WriteProfileInt(kAddition, "TRUCK_MAX_SPEED", TRUCK_MAX_SPEED);
}

void CLocalMemorySet::SaveNightVolVehicle() {
  WriteProfileInt(kAddition, "NIGHT_VOL_VEHICLE", NIGHT_VOL_VEHICLE);
}

// Writes the four capture colours of one set and leaves the other set in the file alone. A value
// other than 0 or 1 writes no colours.
void CLocalMemorySet::SaveColorInfo(int night) {
  if (night == 0) {
    WriteProfileInt(kMoving, "COLOR_BRIGHTNESS", COLOR_BRIGHTNESS);
    WriteProfileInt(kMoving, "COLOR_CONTRAST", COLOR_CONTRAST);
    WriteProfileInt(kMoving, "COLOR_COLOR", COLOR_COLOR);
    WriteProfileInt(kMoving, "COLOR_HUE", COLOR_HUE);
  } else if (night == 1) {
    WriteProfileInt(kMoving, "NIGHT_COLOR_BRIGHTNESS", NIGHT_COLOR_BRIGHTNESS);
    WriteProfileInt(kMoving, "NIGHT_COLOR_CONTRAST", NIGHT_COLOR_CONTRAST);
    WriteProfileInt(kMoving, "NIGHT_COLOR_COLOR", NIGHT_COLOR_COLOR);
    WriteProfileInt(kMoving, "NIGHT_COLOR_HUE", NIGHT_COLOR_HUE);
  }
  // Stored for every value of night, and in the signal section, not in the one that holds the
  // colours.
  WriteProfileInt(kSignal, "ANALOG_CAM_VIEW", ANALOG_CAM_VIEW);
}

// Works like SaveColorInfo for the six CLS values, but writes nothing at all when night is neither
// 0 nor 1.
void CLocalMemorySet::SaveClsColorInfo(int night) {
  if (night == 0) {
    WriteProfileInt(kMoving, "DAY_CLS_COLOR_BRIGHTNESS", DAY_CLS_COLOR_BRIGHTNESS);
    WriteProfileInt(kMoving, "DAY_CLS_COLOR_CONTRAST", DAY_CLS_COLOR_CONTRAST);
    WriteProfileInt(kMoving, "DAY_CLS_COLOR_U", DAY_CLS_COLOR_U);
    WriteProfileInt(kMoving, "DAY_CLS_COLOR_V", DAY_CLS_COLOR_V);
    WriteProfileInt(kMoving, "DAY_CLS_COLOR_HUE", DAY_CLS_COLOR_HUE);
    WriteProfileInt(kMoving, "DAY_CLS_COLOR_SHARPNESS", DAY_CLS_COLOR_SHARPNESS);
  } else if (night == 1) {
    WriteProfileInt(kMoving, "NIGHT_CLS_COLOR_BRIGHTNESS", NIGHT_CLS_COLOR_BRIGHTNESS);
    WriteProfileInt(kMoving, "NIGHT_CLS_COLOR_CONTRAST", NIGHT_CLS_COLOR_CONTRAST);
    WriteProfileInt(kMoving, "NIGHT_CLS_COLOR_U", NIGHT_CLS_COLOR_U);
    WriteProfileInt(kMoving, "NIGHT_CLS_COLOR_V", NIGHT_CLS_COLOR_V);
    WriteProfileInt(kMoving, "NIGHT_CLS_COLOR_HUE", NIGHT_CLS_COLOR_HUE);
    WriteProfileInt(kMoving, "NIGHT_CLS_COLOR_SHARPNESS", NIGHT_CLS_COLOR_SHARPNESS);
  }
}

void CLocalMemorySet::SaveLampDayNightMode() {
  WriteProfileInt(kSignal, "LAMP_DAYNIGHT_MODE", LAMP_DAYNIGHT_MODE);
}

// The four levels are stored together, so the file does not mix new levels with old ones after a
// change to several of them.
void CLocalMemorySet::SaveLampLevel() {
  WriteProfileInt(kSignal, "LAMP_LEVEL_RED", LAMP_LEVEL_RED);
  WriteProfileInt(kSignal, "LAMP_LEVEL_YELLOW", LAMP_LEVEL_YELLOW);
  WriteProfileInt(kSignal, "LAMP_LEVEL_LEFT", LAMP_LEVEL_LEFT);
  WriteProfileInt(kSignal, "LAMP_LEVEL_GREEN", LAMP_LEVEL_GREEN);
}

void CLocalMemorySet::SaveDtuLogSave() {
  WriteProfileInt(kAddition, "DTU_LOG_SAVE", DTU_LOG_SAVE);
  WriteProfileInt(kAddition, "DTU_JPG_SAVE", DTU_JPG_SAVE);
}

// Stores the cycle check with everything it is set up by, including the error count and the
// recover mode.
void CLocalMemorySet::SaveSignalLampCycle() {
  WriteProfileInt(kSignal, "SIGNALLAMP_CYCLE_CHECK", SIGNALLAMP_CYCLE_CHECK);
  WriteProfileInt(kSignal, "SIGNALLAMP_CYCLE_CNT", SIGNALLAMP_CYCLE_CNT);
  char key[32];
  // All ten entries are written whatever SIGNALLAMP_CYCLE_CNT says, so entries beyond the count
  // are still there when the count is raised later.
  for (int i = 0; i < 10; ++i) {
    std::snprintf(key, sizeof(key), "SIGNALLAMP_CYCLE_%d", i + 1);
    WriteProfileInt(kSignal, key, SIGNALLAMP_CYCLE[i]);
  }
  WriteProfileInt(kSignal, "SIGNALLAMP_ERROR_CNT", SIGNALLAMP_ERROR_CNT);
  WriteProfileInt(kSignal, "SIGNALLAMP_RECOVER_MODE_USE", SIGNALLAMP_RECOVER_MODE_USE);
}

// Writes all ten entries under the 1-based names that LoadSignalEnforceInfo reads.
void CLocalMemorySet::SaveSignalLampSet() {
  char key[32];
  for (int i = 0; i < 10; ++i) {
    std::snprintf(key, sizeof(key), "SIGNALLAMP_SET_%d", i + 1);
    WriteProfileInt(kSignal, key, SIGNALLAMP_SET[i]);
  }
}

// The switch and its time are stored as a pair; the load gives them the defaults 0 and 10.
void CLocalMemorySet::SaveYellowTime() {
  WriteProfileInt(kSignal, "SIGNALLAMP_YELLOW_TIME_CHECK", SIGNALLAMP_YELLOW_TIME_CHECK);
  WriteProfileInt(kSignal, "SIGNALLAMP_YELLOW_TIME", SIGNALLAMP_YELLOW_TIME);
}

void CLocalMemorySet::SaveSignalLampCheckSave() {
  WriteProfileInt(kSignal, "SIGNALLAMP_CHECK_SAVE", SIGNALLAMP_CHECK_SAVE);
}

void CLocalMemorySet::SaveYellowLampCheckSave() {
  WriteProfileInt(kSignal, "YELLOWLAMP_CHECK_SAVE", YELLOWLAMP_CHECK_SAVE);
}

// Stores the switch, the lane and the whole period. The hours and minutes are separate keys, so
// both must be written here for a changed start or end time to load correctly. NIGHT_PASS_CAR_CNT
// is written by SaveAdditionItem.
void CLocalMemorySet::SaveNightPassCar() {
  WriteProfileInt(kAddition, "NIGHT_PASS_CAR_SAVE", NIGHT_PASS_CAR_SAVE);
  WriteProfileInt(kAddition, "NIGHT_PASS_CAR_LANE", NIGHT_PASS_CAR_LANE);
  char text[16];
  FormatTwoNumbers(text, NIGHT_PASS_TIME[0], NIGHT_PASS_TIME[1]);
  WriteProfileString(kAddition, "NIGHT_PASS_TIME", text);
  // The buffer is used again, which is possible because the hours have already been written.
  FormatTwoNumbers(text, NIGHT_PASS_TIME_MIN[0], NIGHT_PASS_TIME_MIN[1]);
  WriteProfileString(kAddition, "NIGHT_PASS_TIME_MIN", text);
}

void CLocalMemorySet::SaveNightPassCarBackup() {
  WriteProfileInt(kAddition, "NIGHT_PASS_CAR_BACKUP", NIGHT_PASS_CAR_BACKUP);
}
