// The violation reason letters of the decisions and the plate kind by the plate's
// measured width.
#include <cmath>
#include <cstdio>
#include <string>

#include "decision/violation_vehicle.h"
#include "settings/local_info_set.h"

namespace {

// The reason letter of a vehicle: K lane enforcement kind, v speed, T truck flag, L lamp
// bits, lane the DTU lane byte.
// `virtual_rule`: a virtual signal test of the camera keeps 'V' (not in camera two's
// ANPR form).
char ReasonLetter(const CLocalInfoSet& set, int camera, int K, int v, int T, int L, int lane, bool anpr,
                  int find_test_car, bool virtual_rule = true) {
  const CLocalMemorySet& lm = *set.m_pLocalMemorySet;
  // The limits and the bus lane state are read once up front, so a single call judges with one
  // value of each even if the settings change meanwhile.
  const int car = settings::LoadShared(set.CAR_SPEED_LIMIT);
  const int truck = settings::LoadShared(set.TRUCK_SPEED_LIMIT);
  const bool bus_period = settings::LoadShared(const_cast<int&>(set.nBusLaneState)) == 2;
  // The mask keeps the index into the night mode and virtual signal arrays within 0 to 3; a camera
  // of 5 would read entry 1.
  const int cam = camera & 3;
  // 'I' stays for a K that no branch names, for a speed below the limit and for a T other than 0
  // or 1 in the speed branch.
  char c = 'I';
  // Outside the bus period K 2 is judged by speed like K 1; inside it the next branch takes over
  // and speed no longer counts. The limit itself already counts: with a car limit of 80, speed 80
  // gives 's' and 79 leaves 'I'.
  if (K == 1 || (K == 2 && !bus_period)) {
    if (T == 0 && v >= car) c = 's';
    if (T == 1 && v >= truck) c = 'S';
  } else if (K == 2) {
    // With OPERATION_MODE 0 the lane byte must be 1 to give 'e'; in the other modes the lane does
    // not matter.
    c = set.OPERATION_MODE != 0 || lane == 1 ? 'e' : 'I';
  } else if (K == 4) {
    c = 'V';
  } else if (K == 5) {
    // K 5 starts as 'V' and the rules below overwrite it in turn, so the last one that applies
    // wins. Changing their order changes the letter.
    c = 'V';
    if (settings::LoadShared(const_cast<int&>(set.nNightMode[cam])) == 1 && v >= car) {
      // LAMP_ENF_SELECT decides which lamp values keep 'V' at night: 0 spares L 1, 1 spares L 1, 4
      // and 5. A speeding vehicle with L 4 thus gets 's' under 0 and stays 'V' under 1.
      if (lm.LAMP_ENF_SELECT == 0 && L != 1) c = 's';
      if (lm.LAMP_ENF_SELECT == 1 && L != 1 && L != 5 && L != 4) c = 's';
    }
    if (lm.ENF_GREEN_LAMP == 1 && v >= car && (L == 2 || L == 8 || L == 12 || L == 0)) c = 's';
    // Takes back an 's' that the night or green lamp rule has just set.
    if (virtual_rule && settings::LoadShared(const_cast<int&>(set.m_bVirtualSignalTest[cam])) == 1) c = 'V';
    // Stands last so that a known test car ends as 'I' even while the virtual signal test asks for
    // 'V'.
    if (anpr && set.OPERATION_MODE == 0 && set.TEST_CAR_INFO_USED == 1 && find_test_car == 1) c = 'I';
  } else if (K == 8) {
    c = 'd';
  } else if (K == 16) {
    c = 'c';
  }
  return c;
}

}  // namespace

// Stores the letter in the record first, because the red-lamp note is then taken from the stored
// cCode. The loop layout passes no test car result, so that rule stays off.
void CViolationVehicle::DecideViolationReasonOne_Loop(BYTE camera, DtuInfoLoop* record) {
  if (record == nullptr) return;
  record->cCode = ReasonLetter(*m_pEnforceSet, camera, record->cEnforceKind, record->cSpeed, record->cTruckFlag,
                               record->cLampState, record->cLane, false, 0);
  NoteRedLampVehicle(camera, record->cCode, record->cTriggerIndex);
}

void CViolationVehicle::DecideViolationReasonOne(BYTE camera, DtuInfo* record, int find_test_car) {
  if (record == nullptr) return;
  record->cCode = ReasonLetter(*m_pEnforceSet, camera, record->cEnforceKind, record->cSpeed, record->cTruckFlag,
                               record->cLampState, record->cLane, true, find_test_car);
  NoteRedLampVehicle(camera, record->cCode, record->cTriggerIndex);
}

void CViolationVehicle::DecideViolationReasonTwo_Loop(BYTE camera, DtuInfoLoop* record) {
  DecideViolationReasonOne_Loop(camera, record);
}

// Switches the virtual signal rule off: an 's' from the night or green lamp rule stands here,
// where camera one's form would turn it back into 'V'.
void CViolationVehicle::DecideViolationReasonTwo(BYTE camera, DtuInfo* record, int find_test_car) {
  if (record == nullptr) return;
  record->cCode = ReasonLetter(*m_pEnforceSet, camera, record->cEnforceKind, record->cSpeed, record->cTruckFlag,
                               record->cLampState, record->cLane, true, find_test_car, false);
  NoteRedLampVehicle(camera, record->cCode, record->cTriggerIndex);
}

// Before the classification, at the reservation: what it will make of the vehicle by its
// lane, lamp and speed, so that a record failed before it runs is still known as a red-lamp
// vehicle's. The classification notes its own verdict over it.
void CViolationVehicle::NoteRedLampLane(BYTE camera, const DtuInfoLoop& record) {
  NoteRedLampVehicle(camera,
                     ReasonLetter(*m_pEnforceSet, camera, record.cEnforceKind, record.cSpeed, record.cTruckFlag,
                                  record.cLampState, record.cLane, false, 0),
                     record.cTriggerIndex);
}

// The last argument mirrors the two ANPR classifications: the virtual rule applies to camera 0 and
// not to the other. The test car result is passed as 0, so a test car may be noted as 'V' here
// until the classification finds 'I' and clears the note.
void CViolationVehicle::NoteRedLampLane(BYTE camera, const DtuInfo& record) {
  NoteRedLampVehicle(camera,
                     ReasonLetter(*m_pEnforceSet, camera, record.cEnforceKind, record.cSpeed, record.cTruckFlag,
                                  record.cLampState, record.cLane, true, 0, camera == 0),
                     record.cTriggerIndex);
}

// Holds one trigger per camera. A letter other than 'V' writes -1, so a later verdict also wipes
// an earlier note.
void CViolationVehicle::NoteRedLampVehicle(int camera, char code, int trigger_index) {
  if (camera < 0 || camera >= kDecisionCameras) return;
  m_nRedLampTrigger[camera] = code == 'V' ? trigger_index : -1;
}

// Either kind of a pair may come in and the width alone picks the result, so a repeated call
// changes nothing. Kind 2 at 0.40 becomes 0, kind 0 at 0.45 becomes 2; a width equal to the limit
// counts as the narrow kind.
int CViolationVehicle::PlateKindForWidth(int kind, float width_m) {
  const double w = width_m;
  switch (kind) {
    case 0:
    case 2:
      return w <= 0.42625 ? 0 : 2;
    case 1:
    case 3:
      // The float limit is widened rather than written as a double, so a float width of exactly
      // 0.385f still compares as equal.
      return w <= static_cast<double>(0.385f) ? 1 : 3;
    case 4:
    case 6:
      return w <= static_cast<double>(0.385f) ? 4 : 6;
    case 8:
    case 11:
      return w <= 0.42625 ? 8 : 11;
    default:
      return kind;
  }
}

bool CViolationVehicle::ReclassifyPlateKindByWidthOne(PlateWorkRecord* record, plate::PixelRect /*unused*/,
                                                      int* kind) {
  return ReclassifyPlateKindByWidth(0, record, kind);
}

// False means the width could not be measured, and *kind is then left as it came. Kinds without a
// pair return true unchanged.
bool CViolationVehicle::ReclassifyPlateKindByWidth(int camera, PlateWorkRecord* record, int* kind) {
  if (record == nullptr || kind == nullptr) return false;
  // Both kinds of a pair share the row of the lower one, so the measured width does not depend on
  // which of the two came in.
  int row = -1;
  switch (*kind) {
    case 0: case 2: row = 0; break;
    case 1: case 3: row = 1; break;
    case 4: case 6: row = 4; break;
    case 8: case 11: row = 8; break;
    default: return true;  // other kinds have one form
  }
  const auto geometry = Geometry(camera);
  const float* g = PlateKindGeometry[row];
  // rcChars is relative to rcSearch, hence the added search origin. The plate's ends are
  // extrapolated from the character width: with search x0 600, characters from 40 to 140 and a
  // factor g[1] of -0.1, xa is 640 - 10 = 630.
  const int w = record->rcChars.x1 - record->rcChars.x0;
  const int xa = static_cast<int>(static_cast<double>(record->rcSearch.x0 + record->rcChars.x0) + w * static_cast<double>(g[1]));
  const int xb = static_cast<int>(static_cast<double>(record->rcSearch.x0 + record->rcChars.x1) + w * static_cast<double>(g[3]));
  const int yb = static_cast<int>(static_cast<double>(record->rcSearch.y0 + record->rcChars.y1) + w * static_cast<double>(g[4]));
  float ax = 0, ay = 0, bx = 0, by = 0;
  // Both ends are measured on the same image row yb. The test for missing geometry must come
  // first, since the calls after it go through the pointer.
  if (!geometry || !geometry->CalcImageDistance(xa, yb, &ax, &ay) || !geometry->CalcImageDistance(xb, yb, &bx, &by)) {
    char text[128];
    std::snprintf(text, sizeof(text), "Cam[%d] plate width of kind %d cannot be measured: kind kept", camera, *kind);
    WriteEnforceLog(1, 0, text);
    return false;
  }
  const double dx = static_cast<double>(bx) - static_cast<double>(ax);
  const double dy = static_cast<double>(by) - static_cast<double>(ay);
  const float width = static_cast<float>(std::sqrt(dx * dx + dy * dy));
  // A NaN fails the <= comparison and would be taken for the wide kind, so it is stopped before
  // the choice.
  if (!std::isfinite(width)) return false;
  *kind = PlateKindForWidth(*kind, width);
  return true;
}

// Missing geometry and a failed calculation end alike, with a refusal line naming the vehicle. The
// result in out counts only when true is returned.
bool CViolationVehicle::CalcTwoCutTravelOf(int camera, int trigger, float fWideRatio, float fHeightRef,
                                           float fBaseHeight, float fCameraHeight, const float plate_row[5],
                                           const PlateWorkRecord& first, const PlateWorkRecord& second,
                                           TwoCutTravel* out) {
  const auto geometry = Geometry(camera);
  if (geometry && CalcTwoCutTravel(*geometry, fWideRatio, fHeightRef, fBaseHeight, fCameraHeight, plate_row, first,
                                   second, out)) {
    return true;
  }
  char text[128];
  std::snprintf(text, sizeof(text), "Cam[%d] plate travel cannot be measured: %s", camera,
                NotFiledText(trigger).c_str());
  WriteRefusalLine(camera, 0, text);
  return false;
}

// Passes the calculation through and logs the time span on failure, so that an unusable interval
// shows in the refusal line.
bool CViolationVehicle::ImageSpeedOf(int camera, int trigger, float ratio, float travel_corrected, double seconds,
                                     float* kmh) {
  if (CalcImageSpeed(ratio, travel_corrected, seconds, kmh)) return true;
  char text[128];
  std::snprintf(text, sizeof(text), "Cam[%d] image speed cannot be measured (%.3f s): %s", camera, seconds,
                NotFiledText(trigger).c_str());
  WriteRefusalLine(camera, 0, text);
  return false;
}

// A negative trigger means there is no number to name; trigger 7 gives "vehicle of trigger 7 not
// filed".
std::string CViolationVehicle::NotFiledText(int trigger) {
  if (trigger < 0) return "vehicle not filed";
  return "vehicle of trigger " + std::to_string(trigger) + " not filed";
}
