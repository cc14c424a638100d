// [PTLCInfo], [EMUInfo] and [AdditionItem] of ConfigInfoSetup.ini.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "settings/local_info_set.h"
#include "settings/profile_keys.h"

using namespace settings;

namespace {

// Fills the equipment settings of CLocalInfoSet from the shared ini object m_pConfigProfile, one
// method per section. Values arrive through three kinds of helper: one takes a default, one takes
// a text for an error message, and one takes neither. The three loaders use no fields of each
// other. Inside LoadAdditionItem the order does matter, because the protection-zone switch is
// corrected before it decides whether the zone's hours are read.
constexpr const char* kPtlc = "PTLCInfo";
constexpr const char* kEmu = "EMUInfo";
constexpr const char* kAddition = "AdditionItem";

// "HHMM_HHMM" into two numbers (standard conversion of characters 1-4 and 6-9).
void ReadPeriod(CProfileLoad& p, const char* key, int* start, int* end) {
  // Zero-filled, so text that ends early still converts: "0800" alone gives 800 and 0.
  char text[16] = {};
  p.GetProfileString(kAddition, key, text);
  char part[5] = {};
  // Only four bytes are copied, so part[4] stays the terminator. "0830_0910" gives 830 and 910;
  // atoi works in base ten, so the leading zero is harmless.
  std::memcpy(part, text, 4);
  *start = std::atoi(part);
  // Offset 5 steps over the separator, which is not checked.
  std::memcpy(part, text + 5, 4);
  *end = std::atoi(part);
}

}  // namespace

void CLocalInfoSet::LoadPtlcInfo() {
  CProfileLoad& p = *m_pConfigProfile;
  char key[32];
  for (int unit = 0; unit < 2; ++unit) {
    const int n = unit + 1;
    // Keys count from 1 and the arrays from 0, so PAN_TYPE1 fills PAN_TYPE[0].
    std::snprintf(key, sizeof(key), "PAN_TYPE%d", n);
    IntOrWrite(p, kPtlc, key, &PAN_TYPE[unit], 0);
    std::snprintf(key, sizeof(key), "TILT_TYPE%d", n);
    IntOrWrite(p, kPtlc, key, &TILT_TYPE[unit], 0);
    std::snprintf(key, sizeof(key), "FOCUS_TYPE%d", n);
    IntOrWrite(p, kPtlc, key, &FOCUS_TYPE[unit], 0);
    std::snprintf(key, sizeof(key), "IRIS_TYPE%d", n);
    IntOrWrite(p, kPtlc, key, &IRIS_TYPE[unit], 0);
    std::snprintf(key, sizeof(key), "CDS_TYPE%d", n);
    IntOrWrite(p, kPtlc, key, &CDS_TYPE[unit], 0);
  }
  IntOrWrite(p, kPtlc, "LIGHT_ON_TIME_LEFT1", &LIGHT_ON_TIME_LEFT1, 1000);
  IntOrWrite(p, kPtlc, "LIGHT_ON_TIME_RIGHT1", &LIGHT_ON_TIME_RIGHT1, 1000);
  IntOrWrite(p, kPtlc, "LIGHT_ON_TIME_LEFT2", &LIGHT_ON_TIME_LEFT2, 1000);
  IntOrWrite(p, kPtlc, "LIGHT_ON_TIME_RIGHT2", &LIGHT_ON_TIME_RIGHT2, 1000);
  IntOrWrite(p, kPtlc, "LIGHT_CTRL1", &LIGHT_CTRL1, 1);
  IntOrWrite(p, kPtlc, "LIGHT_CTRL2", &LIGHT_CTRL2, 1);
}

void CLocalInfoSet::LoadEmuInfo() {
  CProfileLoad& p = *m_pConfigProfile;
  // No default is passed for the reset entries, only the text that names the entry in the message.
  IntOrBox(p, kEmu, "CCU_RESET", &CCU_RESET, "ConfigInfoSetup.dat [CCU_RESET]");
  IntOrBox(p, kEmu, "DTU_RESET", &DTU_RESET, "ConfigInfoSetup.dat [DTU_RESET ]");
  IntOrBox(p, kEmu, "MAIN_POWER_RESET", &MAIN_POWER_RESET, "ConfigInfoSetup.dat [MAIN_POWER_RESET]");
  IntOrBox(p, kEmu, "COMM_POWER_RESET", &COMM_POWER_RESET, "ConfigInfoSetup.dat [COMM_POWER_RESET]");
  IntOrBox(p, kEmu, "ACAM_POWER_RESET", &ACAM_POWER_RESET, "ConfigInfoSetup.dat [ACAM_POWER_RESET]");
  IntOrBox(p, kEmu, "CAM1_POWER_RESET", &CAM1_POWER_RESET, "ConfigInfoSetup.dat [CAM1_POWER_RESET]");
  IntOrBox(p, kEmu, "CAM2_POWER_RESET", &CAM2_POWER_RESET, "ConfigInfoSetup.dat [CAM2_POWER_RESET]");
  IntOrBox(p, kEmu, "CAM3_POWER_RESET", &CAM3_POWER_RESET, "ConfigInfoSetup.dat [CAM3_POWER_RESET]");
  IntOrBox(p, kEmu, "CAM4_POWER_RESET", &CAM4_POWER_RESET, "ConfigInfoSetup.dat [CAM4_POWER_RESET]");
  IntOrWrite(p, kEmu, "AUTO_POWER_USE", &AUTO_POWER_USE, 0);
  IntOrWrite(p, kEmu, "AUTO_POWER_PORT", &AUTO_POWER_PORT, 4);
}

void CLocalInfoSet::LoadAdditionItem() {
  CProfileLoad& p = *m_pConfigProfile;

  // 1.
  nPowerEquipMode = 1;
  IntSilent(p, kAddition, "EMU_ACTION_ONOFF", &EMU_ACTION_ONOFF);
  IntSilent(p, kAddition, "CCU_WATCHDOG_TIME", &CCU_WATCHDOG_TIME);
  IntOrWrite(p, kAddition, "COMM_POWER_USED", &COMM_POWER_USED, 0);
  IntOrWrite(p, kAddition, "ACAM_POWER_USED", &ACAM_POWER_USED, 0);

  // 2 - 3. Children-protection zone.
  IntSilent(p, kAddition, "USED_CHILDREN_SAFE", &USED_CHILDREN_SAFE);
  IntSilent(p, kAddition, "SAFE_TIME_KIND", &SAFE_TIME_KIND);
  // A kind outside 1 to 5 switches the whole zone off, so this must run before the test below.
  // With USED_CHILDREN_SAFE=1 and SAFE_TIME_KIND=6 the switch becomes 0 and no hours are read.
  if (SAFE_TIME_KIND < 1 || SAFE_TIME_KIND > 5) USED_CHILDREN_SAFE = 0;
  if (USED_CHILDREN_SAFE > 0) {
    // The hours are touched only while the zone is in use; otherwise the four fields keep what
    // they held.
    nSafeGotoStart = 0;
    nSafeGotoEnd = 0;
    ReadPeriod(p, "SAFE_GOTO_SCHOOL", &nSafeGotoStart, &nSafeGotoEnd);
    nSafeAfterStart = 0;
    nSafeAfterEnd = 0;
    ReadPeriod(p, "SAFE_AFTER_SCHOOL", &nSafeAfterStart, &nSafeAfterEnd);
  }

  // 4. Plate deletion rules.
  std::memset(DELETE_PLATE_CHAR, 0, sizeof(DELETE_PLATE_CHAR));
  IntSilent(p, kAddition, "DELETE_PLATE_NUM", &DELETE_PLATE_NUM);
  IntSilent(p, kAddition, "PLATE_CHAR_CNT", &PLATE_CHAR_CNT);
  p.GetProfileString(kAddition, "DELETE_PLATE_CHAR", DELETE_PLATE_CHAR);
  // The zero fill makes positions after a short value count as "not 1".
  char flags[16] = {};
  p.GetProfileString(kAddition, "DELETE_ATTRIBUTE", flags);
  // Position i sets flag i, and any character but '1' clears it: "101" sets flags 0 and 2 and
  // clears the other eleven.
  for (int i = 0; i < 13; ++i) bDeleteAttribute[i] = (flags[i] == '1') ? 1 : 0;
}
