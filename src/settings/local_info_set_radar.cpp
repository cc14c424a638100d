// Radar sections of ConfigInfoSetup.ini and their writers.
#include <cstdio>

#include "settings/local_info_set.h"
#include "settings/profile_keys.h"

using namespace settings;

namespace {

// Loads the settings of several radar types from their own ini sections and writes back the ones
// that can be saved separately: detection lengths, lines and mounting position. Loaders and savers
// meet only in the CLocalInfoSet fields, so a saver stores whatever the fields hold at that
// moment. LoadRadarUtNew has to run after LoadRadarInfo, because it takes over the speed ratios
// loaded there. SaveRadarLine also needs RADAR_KIND, which comes from the [LocalInfo] section.
constexpr const char* kInfo = "Radar_Info";
constexpr const char* kInfo2 = "Radar_Info2";
constexpr const char* kSet = "Radar_set";
constexpr const char* kUt[2] = {"Radar_UT", "Radar_UT_2"};
constexpr const char* kUtNew = "Radar_UT_NEW";

}  // namespace

void CLocalInfoSet::LoadRadarInfo() {
  CProfileLoad& p = *m_pConfigProfile;
  char key[32];

  // [Radar_Info]
  RADAR_DETECT_LENGTH = 25;
  IntSilent(p, kInfo, "RADAR_DETECT_LENGTH", &RADAR_DETECT_LENGTH);
  // The fourth line has no key: it is 0 after every load, and SaveRadarLine does not write it.
  RADAR_LINE[3] = 0.0f;
  for (int i = 0; i < 3; ++i) {
    std::snprintf(key, sizeof(key), "RADAR_LINE_%d", i + 1);
    FloatOrWrite(p, kInfo, key, &RADAR_LINE[i], 0.0f);
  }
  FloatOrWrite(p, kInfo, "HEIGHT", &HEIGHT, 6.0f);
  FloatOrWrite(p, kInfo, "DISTANCE", &DISTANCE, 0.0f);
  FloatOrWrite(p, kInfo, "ANGLE_PITCH", &ANGLE_PITCH, 0.0f);
  FloatOrWrite(p, kInfo, "ANGLE_AZIMUTH", &ANGLE_AZIMUTH, 0.0f);
  FloatOrWrite(p, kInfo, "ANGLE_ROLL", &ANGLE_ROLL, 0.0f);
  IntOrWrite(p, kInfo, "DIRECTION", &DIRECTION, 1);
  IntOrWrite(p, kInfo, "RADAR_STATUS", &RADAR_STATUS, 1);

  // [Radar_Info2]
  IntOrWrite(p, kInfo2, "RADAR_DETECT_LENGTH_B1", &RADAR_DETECT_LENGTH_B1, 25);
  IntOrWrite(p, kInfo2, "RADAR_DETECT_LENGTH_B2", &RADAR_DETECT_LENGTH_B2, 25);
  RADAR2_LINE[3] = 0.0f;
  for (int i = 0; i < 3; ++i) {
    std::snprintf(key, sizeof(key), "RADAR_LINE_%d", i + 1);
    // The keys have the same names as in [Radar_Info]; only the section separates the second
    // radar's lines from the first's.
    FloatOrWrite(p, kInfo2, key, &RADAR2_LINE[i], 0.0f);
  }
  // Stored under the plain name RADAR_STATUS, while the field is RADAR2_STATUS.
  IntOrWrite(p, kInfo2, "RADAR_STATUS", &RADAR2_STATUS, 1);

  // [Radar_set]
  RADAR_DETECT_LENGTH_SET = 25;
  IntSilent(p, kSet, "RADAR_DETECT_LENGTH_SET", &RADAR_DETECT_LENGTH_SET);
  // Defaults to the length read just above, so the order matters: with RADAR_DETECT_LENGTH_SET=30
  // and no second key, both become 30.
  IntOrWrite(p, kSet, "RADAR_DETECT_LENGTH_SET2", &RADAR_DETECT_LENGTH_SET2, RADAR_DETECT_LENGTH_SET);
  FloatOrWrite(p, kSet, "RADAR_LANE_1_S", &RADAR_LANE_1_S, 0.0f);
  FloatOrWrite(p, kSet, "RADAR_LANE_1_E", &RADAR_LANE_1_E, 0.0f);
  FloatOrWrite(p, kSet, "RADAR_LANE_2_S", &RADAR_LANE_2_S, 0.0f);
  FloatOrWrite(p, kSet, "RADAR_LANE_2_E", &RADAR_LANE_2_E, 0.0f);

  // [Radar_UT] and [Radar_UT_2]
  for (int r = 0; r < 2; ++r) {
    // Both UT radars use the same keys and defaults. Index r picks the section and the array
    // element together, so [Radar_UT_2] fills element 1.
    const char* s = kUt[r];
    IntOrWrite(p, s, "RADAR_DETECT_LENGTH_UT", &RADAR_DETECT_LENGTH_UT[r], 27);
    IntOrWrite(p, s, "RADAR_DETECT_LENGTH_UT1", &RADAR_DETECT_LENGTH_UT1[r], 27);
    IntOrWrite(p, s, "RADAR_DETECT_LENGTH_UT2", &RADAR_DETECT_LENGTH_UT2[r], 25);
    IntOrWrite(p, s, "RADAR_DETECT_SPEED_UT", &RADAR_DETECT_SPEED_UT[r], 1);
    IntOrWrite(p, s, "RADAR_DETECT_REPORT_NUM_UT", &RADAR_DETECT_REPORT_NUM_UT[r], 1);
    FloatOrWrite(p, s, "UT_CFAR_LOW", &UT_CFAR_LOW[r], 1.4f);
    FloatOrWrite(p, s, "UT_CFAR_HIGH", &UT_CFAR_HIGH[r], 0.0f);
    IntOrWrite(p, s, "UT_DIRECTION", &UT_DIRECTION[r], 19);
    FloatOrWrite(p, s, "UT_HEIGHT", &UT_HEIGHT[r], 6.5f);
    FloatOrWrite(p, s, "UT_PITCH", &UT_PITCH[r], 15.0f);
    FloatOrWrite(p, s, "UT_AZIMUTH", &UT_AZIMUTH[r], 0.0f);
    FloatOrWrite(p, s, "UT_LANE_WIDTH", &UT_LANE_WIDTH[r], 3.5f);
    IntOrWrite(p, s, "UT_LANE_NUMBER", &UT_LANE_NUMBER[r], 2);
    FloatOrWrite(p, s, "UT_DISTANCE", &UT_DISTANCE[r], 2.8f);
    IntOrWrite(p, s, "UT_TX_LEVEL", &UT_TX_LEVEL[r], 170);
    IntOrWrite(p, s, "UT_SET_DEGREE", &UT_SET_DEGREE[r], 0);
    IntOrWrite(p, s, "UT_1LANE_OFFSET", &UT_1LANE_OFFSET[r], 0);
    IntOrWrite(p, s, "UT_2LANE_OFFSET", &UT_2LANE_OFFSET[r], 0);
    // The first index is the radar and the second the key's number less one: UT_IMAGE_SPD_RATIO_2
    // of [Radar_UT] goes to [0][1].
    FloatOrWrite(p, s, "UT_IMAGE_SPD_RATIO_1", &UT_IMAGE_SPD_RATIO[r][0], 1.0f);
    FloatOrWrite(p, s, "UT_IMAGE_SPD_RATIO_2", &UT_IMAGE_SPD_RATIO[r][1], 1.0f);
    FloatOrWrite(p, s, "UT_RADAR_SPD_RATIO_1", &UT_RADAR_SPD_RATIO[r][0], 1.0f);
    FloatOrWrite(p, s, "UT_RADAR_SPD_RATIO_2", &UT_RADAR_SPD_RATIO[r][1], 1.0f);
  }
}

// Fills m_RadarUtNew from one section, then overwrites the first UT radar's speed ratios, which
// are not part of that structure.
void CLocalInfoSet::LoadRadarUtNew() {
  CProfileLoad& p = *m_pConfigProfile;
  RadarUtNewInfo& u = m_RadarUtNew;
  const char* s = kUtNew;
  char key[32];

  IntOrWrite(p, s, "UT_DETECT_LENGTH", &u.UT_DETECT_LENGTH, 20);
  // Follows the first length, so that must be read before: UT_DETECT_LENGTH=35 without a second
  // key gives 35 for both, not 20.
  IntOrWrite(p, s, "UT_DETECT_LENGTH2", &u.UT_DETECT_LENGTH2, u.UT_DETECT_LENGTH);
  IntOrWrite(p, s, "UT_START_MODE", &u.UT_START_MODE, 0);
  IntOrWrite(p, s, "UT_MODE", &u.UT_MODE, 1);
  FloatOrWrite(p, s, "UT_CFAR_THRESHOLD", &u.UT_CFAR_THRESHOLD, 1.5f);
  IntOrWrite(p, s, "UT_TX_LEVEL_CONTROL", &u.UT_TX_LEVEL_CONTROL, 57);
  FloatOrWrite(p, s, "UT_HEIGHT", &u.UT_HEIGHT, 7.6f);
  IntOrWrite(p, s, "UT_LANE_NUMBER", &u.UT_LANE_NUMBER, 4);
  // The two default tables belong together: the middle lanes 2 and 3 are in use with a width of
  // 3.2, and the outer lanes are off with width 0. Change them as a pair.
  static const float kWidths[4] = {0.0f, 3.2f, 3.2f, 0.0f};
  static const int kUse[4] = {0, 1, 1, 0};
  for (int i = 0; i < 4; ++i) {
    std::snprintf(key, sizeof(key), "UT_WIDTH_LANE%d", i + 1);
    FloatOrWrite(p, s, key, &u.UT_WIDTH_LANE[i], kWidths[i]);
  }
  for (int i = 0; i < 4; ++i) {
    std::snprintf(key, sizeof(key), "UT_USE_LANE%d", i + 1);
    IntOrWrite(p, s, key, &u.UT_USE_LANE[i], kUse[i]);
  }
  FloatOrWrite(p, s, "UT_PITCH", &u.UT_PITCH, 0.0f);
  FloatOrWrite(p, s, "UT_AZIMUTH", &u.UT_AZIMUTH, 0.0f);
  FloatOrWrite(p, s, "UT_1LANE_OFFSET", &u.UT_1LANE_OFFSET, 0.0f);
  FloatOrWrite(p, s, "UT_2LANE_OFFSET", &u.UT_2LANE_OFFSET, 0.0f);
  IntOrWrite(p, s, "UT_DIRECTION", &u.UT_DIRECTION, 0);
  IntOrWrite(p, s, "UT_DETECTION_MAX", &u.UT_DETECTION_MAX, 42);
  IntOrWrite(p, s, "UT_DETECTION_MIN", &u.UT_DETECTION_MIN, 38);
  IntOrWrite(p, s, "UT_VELOCITY", &u.UT_VELOCITY, 1);
  IntOrWrite(p, s, "UT_RADAR_POSITION", &u.UT_RADAR_POSITION, 0);
  // The ratios fill UT radar 1's pairs; a missing one is written with the field's value.
  FloatOrWrite(p, s, "UT_IMAGE_SPD_RATIO_1", &UT_IMAGE_SPD_RATIO[0][0], UT_IMAGE_SPD_RATIO[0][0]);
  FloatOrWrite(p, s, "UT_IMAGE_SPD_RATIO_2", &UT_IMAGE_SPD_RATIO[0][1], UT_IMAGE_SPD_RATIO[0][1]);
  FloatOrWrite(p, s, "UT_RADAR_SPD_RATIO_1", &UT_RADAR_SPD_RATIO[0][0], UT_RADAR_SPD_RATIO[0][0]);
  FloatOrWrite(p, s, "UT_RADAR_SPD_RATIO_2", &UT_RADAR_SPD_RATIO[0][1], UT_RADAR_SPD_RATIO[0][1]);
}

// Writes three independent fields to two sections. None is derived from another here, so a caller
// that wants them equal must set all three first.
void CLocalInfoSet::SaveRadarDetectLength() {
  CProfileLoad& p = *m_pConfigProfile;
  p.WriteProfileInt(kInfo, "RADAR_DETECT_LENGTH", RADAR_DETECT_LENGTH);
  p.WriteProfileInt(kSet, "RADAR_DETECT_LENGTH_SET", RADAR_DETECT_LENGTH_SET);
  p.WriteProfileInt(kSet, "RADAR_DETECT_LENGTH_SET2", RADAR_DETECT_LENGTH_SET2);
}

void CLocalInfoSet::SaveRadar2DetectLength() {
  CProfileLoad& p = *m_pConfigProfile;
  p.WriteProfileInt(kInfo2, "RADAR_DETECT_LENGTH_B1", RADAR_DETECT_LENGTH_B1);
  p.WriteProfileInt(kInfo2, "RADAR_DETECT_LENGTH_B2", RADAR_DETECT_LENGTH_B2);
}

void CLocalInfoSet::SaveUtDetectLength(int radar) {
  // The number indexes both kUt and the length array, which have an element for radars 0 and 1;
  // another number is ignored without a message.
  if (radar != 0 && radar != 1) return;
  // Just this one length is stored; RADAR_DETECT_LENGTH_UT1 and RADAR_DETECT_LENGTH_UT2 are not
  // written.
  m_pConfigProfile->WriteProfileInt(kUt[radar], "RADAR_DETECT_LENGTH_UT", RADAR_DETECT_LENGTH_UT[radar]);
}

// The radar kind decides what counts as the lines: kind 0 stores the three values of [Radar_Info],
// kind 1 the start and end fields of two lanes in [Radar_set]. For another kind nothing is
// written.
void CLocalInfoSet::SaveRadarLine() {
  CProfileLoad& p = *m_pConfigProfile;
  char key[32];
  if (RADAR_KIND == 0) {
    for (int i = 0; i < 3; ++i) {
      // Builds the same key names as LoadRadarInfo; the two must stay in step, or saved lines
      // would not be found on the next load.
      std::snprintf(key, sizeof(key), "RADAR_LINE_%d", i + 1);
      p.WriteProfileFloat1(kInfo, key, RADAR_LINE[i]);
    }
  } else if (RADAR_KIND == 1) {
    p.WriteProfileFloat2(kSet, "RADAR_LANE_1_S", RADAR_LANE_1_S);
    p.WriteProfileFloat2(kSet, "RADAR_LANE_1_E", RADAR_LANE_1_E);
    p.WriteProfileFloat2(kSet, "RADAR_LANE_2_S", RADAR_LANE_2_S);
    p.WriteProfileFloat2(kSet, "RADAR_LANE_2_E", RADAR_LANE_2_E);
  }
}

// Does not look at RADAR_KIND: the second radar's three lines are written on every call.
// RADAR2_LINE[3] is left out, as it is set to 0 on loading.
void CLocalInfoSet::SaveRadar2Line() {
  CProfileLoad& p = *m_pConfigProfile;
  char key[32];
  for (int i = 0; i < 3; ++i) {
    std::snprintf(key, sizeof(key), "RADAR_LINE_%d", i + 1);
    p.WriteProfileFloat1(kInfo2, key, RADAR2_LINE[i]);
  }
}

// Stores the mounting values of [Radar_Info] that LoadRadarInfo reads, with DIRECTION as an
// integer. RADAR_STATUS from the same section is not written.
void CLocalInfoSet::SaveRadarPosition() {
  CProfileLoad& p = *m_pConfigProfile;
  p.WriteProfileFloat1(kInfo, "HEIGHT", HEIGHT);
  p.WriteProfileFloat1(kInfo, "DISTANCE", DISTANCE);
  p.WriteProfileFloat1(kInfo, "ANGLE_PITCH", ANGLE_PITCH);
  p.WriteProfileFloat1(kInfo, "ANGLE_AZIMUTH", ANGLE_AZIMUTH);
  p.WriteProfileFloat1(kInfo, "ANGLE_ROLL", ANGLE_ROLL);
  p.WriteProfileInt(kInfo, "DIRECTION", DIRECTION);
}
