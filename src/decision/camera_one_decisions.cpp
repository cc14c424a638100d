// Camera one's decisions on a vehicle: one image ('C') or two images ('V'), in the loop
// form (DETECTOR_KIND 1, DtuInfoLoop) and the plain form (DETECTOR_KIND 2, DtuInfo, with
// the radar speed). Each builds the vehicle record, may drop the vehicle early, shows it,
// reads the plate, classifies it and either lets it pass, drops it with its log lines or
// files it: the violation record and a make-file job (kind 2, 3 or 9), or for a signal
// case the record and a message to the main window.
//
// What the record's values feed is guarded: a division by the speed, the occupancy time or
// the first radar speed that cannot be made, a radar record whose sample count does not
// fit its arrays and a speed that does not fit its byte drop the vehicle with a log line.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <type_traits>
#include <vector>

#include "decision/decision_measures.h"
#include "decision/decision_texts.h"
#include "decision/violation_vehicle.h"
#include "links/dtu/dtu_interfaces.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "services/file_manage.h"
#include "settings/local_info_set.h"
#include "settings/local_memory_set.h"
#include "settings/shared_word.h"

namespace {

// True for the loop record. Inside the templates it steers if constexpr, where the branch not
// taken is not instantiated for the other type; that lets a branch name fields which the other
// record lacks.
template <typename R>
constexpr bool kLoop = std::is_same_v<R, DtuInfoLoop>;

using decision::BlankNationwide;
using decision::TextComplete;

// Both conditions count. A plate found with a negative kind is not "no plate": DecideOneCut treats
// it as a recogniser failure and, in operation mode 0, asks for a restart.
bool NoPlate(const PlateWorkRecord& p) { return p.nFound == 0 && p.pl_attr < 0; }

const char* CodeTitle(char code) {
  switch (code) {
    case 's': return " [ 일반 단속 ]";
    case 'S': return " [ 화물차 단속 ]";
    case 'e': return " [ 버스전용 위반 ] ";
    case 'd': return " [ 갓길 위반 ] ";
    case 'c': return " [ 꼬리물기 위반 ] ";
    case 'Y': return " [ 정밀점검 차량 ]";
    default: return " [ 알 수 없는 CODE ?? ] ";
  }
}

const char* LampName(int k) {
  static const char* const kNames[] = {"직진신호", "황색신호", "좌회전신호", "우회전신호", "적색신호", "동시신호(직/좌)"};
  // k is counted from 1. The 0 that Prepare passes when it has no m_pMakeViolationFile falls
  // outside and gives "Lamp Error" without touching the array.
  return k >= 1 && k <= 6 ? kNames[k - 1] : "Lamp Error";
}

int BoxWidth(const plate::PixelRect& r) { return r.x1 - r.x0; }
int BoxHeight(const plate::PixelRect& r) { return r.y1 - r.y0; }

// The record's deviation bytes as the filing tests read them.
int LoopDeviation(const DtuInfoLoop& r) { return r.cSpeedDeviation[0]; }
// The plain record carries no loop deviation; the constant lets one expression compile for both
// forms, and its callers test for the loop form before using the value.
int LoopDeviation(const DtuInfo&) { return 0; }
int ImageDeviation(const DtuInfoLoop& r) { return r.cSpeedDeviation[1]; }
int ImageDeviation(const DtuInfo& r) { return r.cSpeedDeviation; }
void SetImageDeviation(DtuInfoLoop& r, uint8_t v) { r.cSpeedDeviation[1] = v; }
void SetImageDeviation(DtuInfo& r, uint8_t v) { r.cSpeedDeviation = v; }

}  // namespace

// ---------------------------------------------------------------------------------------
// The hooks of the queue thread

void CViolationVehicle::EnforcementByPassingVehicleOne_1Cut_Loop(int slot, BYTE camera) {
  // The four hooks choose the record type and the number of images; from there the two templates
  // hold one flow for both detector forms.
  DecideOneCut<DtuInfoLoop>(slot, camera);
}
void CViolationVehicle::EnforcementByPassingVehicleOne_1Cut(int slot, BYTE camera) { DecideOneCut<DtuInfo>(slot, camera); }
void CViolationVehicle::EnforcementByPassingVehicleOne_2Cut_Loop(int slot, BYTE camera) {
  DecideTwoCut<DtuInfoLoop>(slot, camera);
}
void CViolationVehicle::EnforcementByPassingVehicleOne_2Cut(int slot, BYTE camera) { DecideTwoCut<DtuInfo>(slot, camera); }

// ---------------------------------------------------------------------------------------
// Shared steps

bool CViolationVehicle::RequestRecogniserRestart() {
  // One request a minute at most: a recogniser that keeps answering with a negative kind
  // must not make the watchdog restart the station again and again.
  const DWORD now = GetTickCount();
  // Unsigned subtraction stays right when the tick count wraps: a last request at 4294966296 and a
  // now of 5000 are 6000 ms apart, so the request is held. The sent flag lets the first request
  // through whatever the tick count is.
  if (m_bRestartSent.load() && now - m_dwLastRestart.load() < 60000) {
    ++m_nRestartHeld;
    return false;
  }
  // The stamp is set before the watchdog is looked for, so an attempt without a watchdog window
  // also starts the minute. True means that the request was not held back, not that it was
  // received.
  m_bRestartSent = true;
  m_dwLastRestart = now;
  if (HWND watchdog = FindWindow(nullptr, "Quorrel")) {
    uintptr_t result = 0;
    // The wait for an answer is limited to 1000 ms and given up if the window hangs, so the
    // deciding thread is not stopped by the watchdog.
    SendMessageTimeout(watchdog, WM_DECISION_WATCHDOG_413, 165, 1, SMTO_ABORTIFHUNG, 1000, &result);
  }
  return true;
}

void CViolationVehicle::IrisRequestOne(int camera, const PlateWorkRecord* plate, const char* trace) {
  CLocalInfoSet& set = *m_pEnforceSet;
  const CLocalMemorySet& lm = *set.m_pLocalMemorySet;
  if (plate == nullptr || (lm.IRIS_CONTROL_NUM != 1 && lm.IRIS_CONTROL_NUM != 3)) return;
  const int kind = plate->pl_attr;
  char digits[4] = {};
  // The class number starts at byte 4 and has three digits in a kind 19 text and two otherwise;
  // the zeroed fourth byte ends it for atoi. Two digits give at most 99, so the range 100 to 699
  // can be met by kind 19 alone.
  std::memcpy(digits, plate->szPlateText + 4, kind == 19 ? 3 : 2);
  const int class_number = std::atoi(digits);
  const bool passenger = class_number >= 100 && class_number <= 699;
  if (settings::LoadShared(set.m_bIrisLock[camera & 3]) != 0 || plate->nFound == 0) return;
  if (!(kind == 0 || kind == 4 || kind == 8 || kind == 9 || passenger)) return;
  const int g = plate->nPlateGray;
  // With CAMERA_SN 2 the camera's request goes out when its plate is brighter than the
  // grey it last stored; the other camera's grey belongs to the other camera's iris.
  const int before = settings::LoadShared(set.m_nPlateGray[camera & 3]);
  // The grey is stored whether or not a message follows, so the next comparison is with the latest
  // plate and not with the brightest. With CAMERA_SN 2, greys 110, 100 and 105 in turn send for
  // 105 but not for 100.
  settings::StoreShared(set.m_nPlateGray[camera & 3], g);
  if (lm.CAMERA_SN == 1 || (lm.CAMERA_SN == 2 && g > before)) {
    PostMain(WM_DECISION_LENS_416, 251, static_cast<LPARAM>(camera) + static_cast<LPARAM>(g) * 65536);
  }
  platform::DebugTraceF("%s", trace);
}

// Fills the violation record and then queues its job, in that order, so a job is not queued for a
// record that could not be filled. Kind 0 fills without queueing: signal cases are announced by a
// message to the main window.
template <typename R>
bool CViolationVehicle::FileOne(int camera, R* r, int width, int height, time_t t, BYTE kind) {
  int ok = 0;
  if constexpr (kLoop<R>) {
    ok = FillViolationInfoDataOne_Loop(static_cast<BYTE>(camera), r, width, height, t);
  } else {
    ok = FillViolationInfoDataOne(static_cast<BYTE>(camera), r, width, height, t);
  }
  if (ok == 0) return false;
  if (kind != 0) QueueMakeFileJob(camera, kind, r->cCode);
  return true;
}

// Steps common to every decision before the plate: the record from the detector data and
// the time, the rotated images. False when the entry cannot be decided.
template <typename R>
bool CViolationVehicle::FillVehicleRecord(int camera, const VehicleImageSlot& s, R* r, time_t* t, bool* over) {
  CLocalInfoSet& set = *m_pEnforceSet;
  const CLocalMemorySet& lm = *set.m_pLocalMemorySet;
  const BYTE* P = s.bySecondDtuData;
  // The clearing matters for fields that are set conditionally: the lamp state and the red time
  // stay 0 unless the lane mode is 3 or 5, the road lane stays 0 without a matching camera, and
  // the image deviation stays 0 until an image speed exists.
  std::memset(r, 0, sizeof(R));
  m_pVehicleView->DisplayTriggerId(camera, s.byTriggerIndex, P[2]);
  const int lane_mode = LaneModeOf(camera);
  const bool lamp = lane_mode == 3 || lane_mode == 5;
  // One digit, the remainder by ten: trigger 47 gives index 7. MarkRecordFailed and the window
  // messages name the vehicle by this digit, while the refusal lines also give the full trigger.
  r->cIndex = static_cast<BYTE>(s.byTriggerIndex % 10);
  r->cKind = P[0];
  r->cTriggerIndex = P[2];
  r->cLane = P[3];
  r->cSpeed = P[4];
  r->cInOut = P[1];
  r->cCamera = static_cast<BYTE>(camera);
  if constexpr (kLoop<R>) {
    r->cSpeed1 = P[5];
    r->cSpeed1Dec = P[6];
    r->cSpeed2 = P[7];
    r->cSpeed2Dec = P[8];
    // High byte first. DecideTwoCut takes nOccupancy1 as milliseconds when it works out the image
    // speed: P[9] = 1 and P[10] = 244 give 500, which becomes 0.5 s.
    r->nOccupancy1 = P[9] * 256u + P[10];
    r->nOccupancy2 = P[11] * 256u + P[12];
    r->cTruckFlag = P[13];
    r->cPayload14 = P[14];
    r->cEnforceKind = P[16] == 3 ? 1 : P[16];
    r->cDayNight = P[17];
    if (lamp) {
      r->cLampState = P[15];
      r->nRedTime = P[18] * 256u + P[19];
    }
    // Needs the speed and both occupancy times set above. A length over 65 then overrides the
    // truck byte the detector sent, while 65 or less leaves it.
    r->cLength = decision::LoopVehicleLength(r->cSpeed, r->nOccupancy1, r->nOccupancy2,
                                             decision::LoopLengthDiscount(lm.LOOP_INSTALL_RECT, lm.LOOP_DET_VERSION));
    r->cSpeedDeviation[0] = static_cast<BYTE>(
        decision::LoopSpeedDeviation(decision::LoopSpeedValue(r->cSpeed1, r->cSpeed1Dec),
                                     decision::LoopSpeedValue(r->cSpeed2, r->cSpeed2Dec)) &
        0xFF);
    if (r->cLength > 65) r->cTruckFlag = 1;
    struct tm lt = {};
    const time_t tt = s.tmImage.time;
    localtime_r(&tt, &lt);
    r->Year = static_cast<WORD>(lt.tm_year + 1900);
    r->cMonth = static_cast<BYTE>(lt.tm_mon + 1);
    r->cDay = static_cast<BYTE>(lt.tm_mday);
    r->cHour = static_cast<BYTE>(lt.tm_hour);
    r->cMinute = static_cast<BYTE>(lt.tm_min);
    r->cSecond = static_cast<BYTE>(lt.tm_sec);
    *t = tt;
  } else {
    r->cPayload5 = P[5];
    r->cPayload6 = P[6];
    // The plain layout keeps the occupancy time in P[7..8], the lamp state in P[10], the kind in
    // P[11] and the red time in P[13..14]; the loop layout has other values at these places, so
    // indexes cannot be shared between the branches.
    r->nOccupancy1 = P[7] * 256u + P[8];
    r->cPayload9 = P[9];
    r->cEnforceKind = P[11] == 3 ? 1 : P[11];
    r->cDayNight = P[12];
    if (lamp) {
      r->cLampState = P[10];
      r->nRedTime = P[13] * 256u + P[14];
    }
    // Ties the vehicle to its radar track: RadarSpeedDetermination picks the radar record by this
    // number and refuses the vehicle when the record holds another one.
    r->Object_ID = P[15];
    // "yyyymmddhhmmssmmm" of the detector.
    auto field = [&](int at, int n) {
      int v = 0;
      // A character that is not a digit counts as 0, so the text is converted without being
      // checked. In "20240305070809123", field(8, 2) reads "07" and gives 7, and field(14, 3)
      // gives 123.
      for (int i = 0; i < n; ++i) {
        const char c = s.szDtuTime[at + i];
        v = v * 10 + (c >= '0' && c <= '9' ? c - '0' : 0);
      }
      return v;
    };
    r->Year = static_cast<WORD>(field(0, 4));
    r->cMonth = static_cast<BYTE>(field(4, 2));
    r->cDay = static_cast<BYTE>(field(6, 2));
    r->cHour = static_cast<BYTE>(field(8, 2));
    r->cMinute = static_cast<BYTE>(field(10, 2));
    r->cSecond = static_cast<BYTE>(field(12, 2));
    r->nMilliSec = static_cast<WORD>(field(14, 3));
    // The vehicle counts as over from one below the limit: with a limit of 100, speed 99 sets it.
    // The flag steers how much is logged and which rows are written; the filing tests compare the
    // speed themselves.
    const int limit = set.THIS_PROGRAM_KIND == 2 ? settings::LoadShared(set.TRUCK_SPEED_LIMIT) : settings::LoadShared(set.CAR_SPEED_LIMIT);
    *over = r->cSpeed + 1 >= limit;
    *t = s.tmImage.time;
  }
  // The loop branch takes its date and time from the image, so its milliseconds come from there
  // too and not from a detector text.
  if constexpr (kLoop<R>) r->nMilliSec = s.tmImage.millitm;
  // The road lane shown as "L%d".
  for (int i = 0; i < std::clamp(set.ENF_CAMERA_CNT, 0, 4); ++i) {
    // The first camera set to this loop number gives the road lane. Without a match cRoadLane
    // stays 0 and the display shows L0.
    if (set.nCamLoopChasun[i] == r->cLane) {
      r->cRoadLane = static_cast<BYTE>(set.nCamTargetLane[i]);
      break;
    }
  }
  return true;
}

// Turns the verdict of DetermineRadarSpeed into log lines and either refuses the vehicle or
// replaces r->cSpeed by the radar speed. The checks are ordered so that a value is used after the
// verdict that covers it has been tested. On false the caller must mark the record failed, as this
// method does not; on true the record also holds the first and last radar values for the CSV rows
// written after the plate is read.
bool CViolationVehicle::RadarSpeedDetermination(int camera, DtuInfo* r, bool* over, const char* label, time_t t) {
  CLocalInfoSet& set = *m_pEnforceSet;
  const CLocalMemorySet& lm = *set.m_pLocalMemorySet;
  char text[512];
  auto log = [&](bool system, const char* line) { WriteEnforceLog(system ? 1 : 0, t, line); };
  // The line that stops the vehicle names it by its trigger.
  auto refuse = [&]() {
    // Appends to the line already in text, so text must be formatted just before refuse is called
    // and must not be reused in between.
    const size_t used = std::strlen(text);
    std::snprintf(text + used, sizeof(text) - used, ": %s", NotFiledText(r->cTriggerIndex).c_str());
    WriteRefusalLine(camera, t, text);
  };
  // The camera indexes the shared radar blocks, so it has to lie under the configured count,
  // itself held between 1 and kDecisionCameras.
  if (e_RadarProcessMMF == nullptr || camera < 0 || camera >= std::clamp(set.ENF_CAMERA_CNT, 1, kDecisionCameras)) {
    std::snprintf(text, sizeof(text), "%s Cam[%d] no radar block: check", label, camera);
    refuse();
    return false;
  }
  // The remainder keeps the index inside the object table. Two object numbers that far apart would
  // share an entry, which is why the record's own number is compared with the full Object_ID
  // further down.
  const RadarSpeed m = DetermineRadarSpeed(&e_RadarProcessMMF[camera], r->Object_ID % kRadarObjects, camera, set,
                                           false, true);
  const int n = m.count;
  // Tested before anything else in the result because n bounds the loop over m.samples below.
  if (m.verdict == RadarVerdict::kBadSampleCount) {
    std::snprintf(text, sizeof(text), "%s DtuInfo.Object_ID[%d] nRadar_Object_count[%d] out of range: check", label,
                  r->Object_ID, n);
    refuse();
    return false;
  }
  // Names the sample that is not a number. The same verdict without a sample index passes this
  // point and is refused by the final test for kAccepted.
  if (m.verdict == RadarVerdict::kNotFinite && m.bad_sample >= 0) {
    std::snprintf(text, sizeof(text), "%s DtuInfo.Object_ID[%d] sample %d not a number: check", label, r->Object_ID,
                  m.bad_sample);
    refuse();
    return false;
  }
  if (*over) {
    for (int i = 0; i < n; ++i) {
      std::snprintf(text, sizeof(text),
                    "%s DtuInfo.Object_ID[%d] nRadar_Object_ID[%d] nRadar_Detect_Lane[%d] nRadar_Object_count[%d] "
                    "nObject_Speed[%6.2f]",
                    label, r->Object_ID, m.record_id, m.lane, n, m.samples[i]);
      log(true, text);
    }
  }
  if (m.verdict == RadarVerdict::kSingleSample) {
    std::snprintf(text, sizeof(text), "%s DtuInfo.Object_ID[%d] nRadar_Object_ID[%d] nRadar_Object_count[%d] check",
                  label, r->Object_ID, m.record_id, n);
    refuse();
    return false;
  }
  if (m.verdict == RadarVerdict::kObjectMismatch || m.record_id != r->Object_ID) {
    std::snprintf(text, sizeof(text), "%s DtuInfo.Object_ID[%d] nRadar_Object_ID[%d] check", label, r->Object_ID,
                  m.record_id);
    refuse();
    return false;
  }
  const int meter = camera == 0 ? set.SPEED_DATA_METER1 : set.SPEED_DATA_METER2;
  std::snprintf(text, sizeof(text), "%s SpeedDataMeter[%d], nObject_Length[%6.2f], nSectionLength[%6.2f] ", label,
                meter, m.start_dist, m.section_length);
  log(false, text);
  if (m.section_fallback) {
    std::snprintf(text, sizeof(text), "%s tidx[%d] nSection [%d/%6.2f/%6.2f/%6.2f] ", label, r->cTriggerIndex,
                  m.section_count, m.end_dist, m.end_speed, m.section_sum);
    log(false, text);
  }
  const float v_first = m.start_speed;
  const float v_last = m.end_speed;
  const float p_first = m.start_dist;
  const float p_last = m.end_dist;
  // The band of the first speed; the gaps between camera one's bands (19.95 ...) have the
  // tolerance 0, so any difference drops the vehicle there; the log line says so.
  if (m.verdict == RadarVerdict::kNoFirstSpeed) {
    std::snprintf(text, sizeof(text), "%s tidx[%d] first radar speed %6.2f: no ratio can be made: check", label,
                  r->cTriggerIndex, v_first);
    refuse();
    // This refusal and the one for too large a change are counted in m_nRadarCheckCount; the
    // others in this method are not. The mask keeps the camera index within 0 to 3.
    ++set.m_nRadarCheckCount[camera & 3];
    return false;
  }
  const int tolerance = m.allowed_percent;
  const float allowed = m.allowed;
  const float diff = m.change;
  const float ratio = m.change_percent;
  r->fRadarSpeedRatio = ratio;
  std::snprintf(text, sizeof(text), "%s speed [%d/%d/%6.2f/%6.2f] div[%6.2fkm][%d%%] diff[%6.2fkm][%6.2f%%] %s",
                label, r->cSpeed, r->cSpeed, v_first, v_last, allowed, tolerance, diff, ratio,
                m.verdict == RadarVerdict::kChangeTooLarge ? "check" : "OK");
  char csv[256];
  std::snprintf(csv, sizeof(csv), "%04d/%02d/%02d,%02d:%02d:%02d:%03d,%d,%6.2f,%6.2f,%6.2f,%d%%,%6.2f,%6.2f%%", r->Year,
                r->cMonth, r->cDay, r->cHour, r->cMinute, r->cSecond, r->nMilliSec, r->cSpeed, v_first, v_last,
                allowed, tolerance, diff, ratio);
  if (m.verdict == RadarVerdict::kChangeTooLarge) {
    if (lm.RADAR_INFO_SAVE == 1) OutputDebugString(text);
    if (tolerance == 0) {
      // The extra line has its own buffer, because text still holds the speed line that refuse
      // completes just below.
      char gap[160];
      std::snprintf(gap, sizeof(gap), "%s tidx[%d] first radar speed %6.2f lies between the tolerance bands", label,
                    r->cTriggerIndex, v_first);
      log(true, gap);
    }
    refuse();
    ++set.m_nRadarCheckCount[camera & 3];
    // With RADAR_DETECT_LOG 1 the row is written for a refused change as well as for an accepted
    // one, here before the return.
    if (lm.RADAR_DETECT_LOG == 1) AppendAanlysisDetectRadar1Csv(1, csv);
    return false;
  }
  if (lm.RADAR_INFO_SAVE == 1) OutputDebugString(text);
  if (*over) log(true, text);
  if (lm.RADAR_DETECT_LOG == 1) AppendAanlysisDetectRadar1Csv(1, csv);

  const float first_last = m.avg_ends;
  const float all = m.avg_all;
  const float section = m.avg_section;
  std::snprintf(text, sizeof(text), "%s nSectionCnt[%d], M1_fSpeed_All[%6.2f] Avg_M1_fSpeed[%6.2f]", label,
                m.section_count, m.section_sum, section);
  log(false, text);
  std::snprintf(text, sizeof(text), "%s Avg speed [%6.2f/%6.2f/%6.2f/%6.2f]", label, first_last, all, v_first, section);
  log(*over, text);
  if (lm.RADAR_INFO_SAVE == 1) {
    std::snprintf(csv, sizeof(csv), "%04d/%02d/%02d,%02d:%02d:%02d:%03d, %d, %6.2f, %6.2f, %6.2f", r->Year, r->cMonth,
                  r->cDay, r->cHour, r->cMinute, r->cSecond, r->nMilliSec, r->cRoadLane, first_last, all,
                  first_last - all);
    AppendAanlysisAvgRadar1Csv(1, csv);
  }
  // Acceptance is asked for by name, so a verdict that no check above handled also refuses the
  // vehicle and cannot pass as a speed.
  if (m.verdict != RadarVerdict::kAccepted) {
    std::snprintf(text, sizeof(text), "%s Avg speed [%6.2f/%6.2f/%6.2f/%6.2f] check", label, first_last, all, v_first,
                  section);
    refuse();
    return false;
  }
  const double f = m.radar_speed;
  const int rs = m.speed;
  const int d = rs - r->cSpeed;
  // The difference in percent of the detector's speed, for the log line: detector 100 and radar
  // 103 give d = 3 and a rate of 3.0. A detector speed of 0 gives 0 and no division.
  const double rate = r->cSpeed != 0 ? static_cast<double>(d) / r->cSpeed * 100.0 : 0.0;
  std::snprintf(text, sizeof(text), "%s speed [%d/%6.2f/%d] diff[%d] ratio[%6.2f] avg3[%d] OK", label, r->cSpeed, f, rs,
                d, rate, std::abs(static_cast<int>(RoundValue(rate))));
  log(*over, text);
  // From here the radar speed is the vehicle's speed for the classification, the limit tests and
  // the files. The line above had to come first to show both speeds.
  r->cSpeed = static_cast<BYTE>(rs);
  const int limit = set.THIS_PROGRAM_KIND == 2 ? settings::LoadShared(set.TRUCK_SPEED_LIMIT) : settings::LoadShared(set.CAR_SPEED_LIMIT);
  // The flag can be raised here but not lowered: a vehicle that the detector put over the limit
  // keeps its detailed logging even when the radar speed is under it.
  if (r->cSpeed + 1 >= limit) *over = true;
  r->fRadarPos0 = p_first;
  r->fRadarPosLast = p_last;
  r->fRadarSpeed0 = v_first;
  r->fRadarSpeedLast = v_last;
  r->nRadarCount = static_cast<DWORD>(n);
  std::snprintf(text, sizeof(text),
                "%s DtuInfo.Object_ID[%d] nRadar_Object_ID[%d], nRadar_Object_count[%d], speed : %6.2f / %d", label,
                r->Object_ID, m.record_id, n, f, rs);
  log(false, text);
  m_pVehicleView->DisplayMeasureValuesOne(camera, p_first, p_last, v_first, v_last, rs, n, 1);
  std::snprintf(text, sizeof(text), "%04d/%02d/%02d,%02d:%02d:%02d:%03d, %d, %6.2f, %6.2f, %6.2f, %6.2f, %03d, %d",
                r->Year, r->cMonth, r->cDay, r->cHour, r->cMinute, r->cSecond, r->nMilliSec, r->cRoadLane, p_first,
                p_last, v_first, v_last, rs, n);
  if (lm.RADAR_INFO_SAVE == 1) AppendAanlysisInfoRadar1Csv(1, text);
  if (*over) log(true, text);
  return true;
}

// The night dump names its file by this vehicle's time: its rows must be this vehicle's
// cut, not the one the plate record kept from the vehicle before.
void CViolationVehicle::StageCutRows(int camera, PlateWorkRecord* plate) {
  if (plate == nullptr || plate->ppSource == nullptr) return;
  // The smaller of the two sizes bounds the copy, while the source still advances by the full
  // image width. A 1920 wide cut in a 1600 wide plate record copies 1600 bytes of a row and starts
  // the next row at 1920.
  const int w = std::min(m_nImageWidth[camera], m_nPlateRecordWidth[camera]);
  const int h = std::min(m_nImageHeight[camera], m_nPlateRecordHeight[camera]);
  const BYTE* work = m_pWorkImage1[camera];
  for (int y = 0; y < h; ++y) {
    std::memcpy(plate->ppSource[y], work + static_cast<size_t>(y) * m_nImageWidth[camera], static_cast<size_t>(w));
  }
}

// The two cuts one above the other, as the speed and evidence pictures take them.
std::vector<BYTE*> CViolationVehicle::StackedCutRows(int camera, int width, int height) {
  // The result holds pointers into the two work images and no pixels, so it shows these cuts until
  // the camera's next ones are written there. With a height of 2, entries 0 and 1 are rows of the
  // first cut, 2 and 3 rows of the second. A negative height gives an empty list.
  std::vector<BYTE*> rows(static_cast<size_t>(std::max(height, 0)) * 2);
  for (int y = 0; y < height; ++y) {
    rows[y] = m_pWorkImage1[camera] + static_cast<size_t>(y) * width;
    rows[height + y] = m_pWorkImage2[camera] + static_cast<size_t>(y) * width;
  }
  return rows;
}

// ---------------------------------------------------------------------------------------
// One vehicle's decision: what the one- and two-image forms share. The gates and the
// display run before the plate work (Prepare), the common tail after it (Tail).

template <typename R>
class CViolationVehicle::Decision {
 public:
  static constexpr bool loop = kLoop<R>;

  // One object serves one vehicle on the stack of DecideOneCut or DecideTwoCut. The order is Open,
  // Prepare, the plate reading by the caller, ClassifySize, then Tail: s is null before Open, p1
  // and p2 before Prepare, and bw and bh are 0 before ClassifySize.
  Decision(CViolationVehicle& owner, int slot_number, int camera_index, bool two_images)
      : e(owner),
        set(*owner.m_pEnforceSet),
        lm(*owner.m_pEnforceSet->m_pLocalMemorySet),
        view(*owner.m_pVehicleView),
        counters(owner.m_pVehicleView->Counters(camera_index)),
        slot(slot_number),
        camera(camera_index),
        two(two_images),
        w(owner.m_nImageWidth[camera_index]),
        h(owner.m_nImageHeight[camera_index]) {}

  const char* Name() const {
    if (two) return loop ? "EnforcementByPassingVehicleOne_2Cut_Loop" : "EnforcementByPassingVehicleOne_2Cut";
    return loop ? "EnforcementByPassingVehicleOne_1Cut_Loop" : "EnforcementByPassingVehicleOne_1Cut";
  }
  BYTE Cam() const { return static_cast<BYTE>(camera); }

  // The implicit this is the first argument, so the format is number 3 and the values start at 4.
  // The line is built in the member text, which the next Log, Refuse or ImageLog overwrites; a
  // caller that formats into d.text must use it before logging.
  __attribute__((format(printf, 3, 4))) void Log(int flag, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    e.WriteEnforceLog(flag, t, text);
  }
  // The vehicle's refusal line (a later refusal of the same vehicle goes to the trace).
  __attribute__((format(printf, 2, 3))) void Refuse(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    e.WriteRefusalLine(camera, t, text);
  }
  // The plain two-image form copies its image-speed traces to the image-send log for a
  // vehicle over the limit or at a red or yellow lamp.
  __attribute__((format(printf, 2, 3))) void ImageLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if constexpr (loop) {
      platform::DebugTrace(text);
    } else {
      e.WriteImageSendLog(ImageLogged() ? 1 : 0, t, text);
    }
  }
  bool ImageLogged() const { return over || r.cLampState == 1 || r.cLampState == 4; }

  // The queue entry; false when the slot does not exist.
  bool Open() {
    s = e.QueueSlot(camera, slot);
    if (s == nullptr) return false;
    // t is set here already so that a drop in Prepare before the record is filled is logged with
    // the image's time.
    t = s->tmImage.time;
    return true;
  }

  // The record, the rotated cuts, the gates and the display. False when the vehicle is
  // dropped.
  bool Prepare() {
    if (!two) platform::DebugTraceF("%s", Name());
    if constexpr (!loop) {
      // The first vehicle of the plain form raises the flag and is dropped. No record has been
      // opened yet, so there is none to mark as failed.
      if (settings::LoadShared(set.m_bAnprStarted[camera]) == 0) {
        settings::StoreShared(set.m_bAnprStarted[camera], 1);
        Log(1, "[ANPR]EnforcementByPassingVehicleOne_%s Init!! [%d] [Trig: %d] nPass_3M[%d]", two ? "2Cut" : "1Cut",
            camera, s->byTriggerIndex, 1);
        return false;
      }
    }
    const size_t frame = static_cast<size_t>(w) * h;
    // The slot must hold exactly the camera's cut, because from here on w and h are used as the
    // image's size without another look at the slot. The two-image form needs the second image as
    // well; without it the vehicle is dropped and not decided on one cut.
    if (s->pImageOne == nullptr || (two && s->pImageTwo == nullptr) || s->nWidth != static_cast<DWORD>(w) ||
        s->nHeight != static_cast<DWORD>(h) || frame == 0 || frame > e.m_nFrameBytes) {
      Log(1, two ? "%s [%d]: images %u x %u do not fit the camera's cut %d x %d"
                 : "%s [%d]: image %u x %u does not fit the camera's cut %d x %d",
          Name(), camera, s->nWidth, s->nHeight, w, h);
      return false;
    }
    if (set.QMWB_TEST_MODE == 1 && e.m_pMakeViolationFile != nullptr) e.m_pMakeViolationFile->InitLaneVehicleInfo();
    e.FillVehicleRecord(camera, *s, &r, &t, &over);
    // The statistics take the detector's speed; in the plain form the radar speed replaces
    // r.cSpeed further down.
    if (e.m_pEnforceStsDlg != nullptr) e.m_pEnforceStsDlg->AddSpeedStatistics(camera, r.cSpeed);
    // Rotation of the cuts by the lane's angle.
    int k = 0;
    if constexpr (loop) {
      // Lane 1 gives angle 0 and lane 3 angle 2. The clamp also places numbers outside: lane 0
      // gives 0 and lane 5 gives 2.
      k = std::clamp(r.cLane - 1, 0, 2);
    } else {
      for (int i = 0; i < 3; ++i) {
        if (set.nChasunLoop[camera][i] == r.cLane) {
          k = i;
          break;
        }
      }
    }
    e.StraightenCutsIntoWork(camera, e.RotationAngleAt(camera, k), s->pImageOne, two ? s->pImageTwo : nullptr, w, h);
    p1 = e.PlateRecord(camera, 0);
    if (p1 == nullptr) return false;
    if (two) {
      p2 = e.PlateRecord(camera, 1);
      if (p2 == nullptr) return false;
    }

    // Night vehicle capture.
    if (lm.VEHICLE_CAPTURE[1] > 0 && r.cHour == lm.VEHICLE_CAPTURE[0]) {
      // VEHICLE_CAPTURE holds the hour in [0] and the requested number in [1], 0 meaning no
      // request. A request of 9 is exempt from this cancelling and goes on to the dump.
      if (lm.VEHICLE_CAPTURE[1] != 9 && (lm.nNightVolCount > 0 || lm.NIGHT_VOL_VEHICLE > 0)) {
        // Night volume counting is on: the capture request ends and takes this vehicle.
        Log(1, "[NIGHT Vehicle] capture of hour %d cancelled (night files %d, NIGHT_VOL_VEHICLE %d): vehicle [%d] dropped",
            lm.VEHICLE_CAPTURE[0], lm.nNightVolCount, lm.NIGHT_VOL_VEHICLE, s->byTriggerIndex);
        lm.VEHICLE_CAPTURE[1] = 0;
        lm.SaveVehicleCapture();
        return false;
      }
      e.PostMain(WM_DECISION_MAIN_410, 207, camera);
      Sleep(50);  // the main window takes the night capture notice first
      e.StageCutRows(camera, p1);
      if constexpr (loop) {
        e.SaveNightVehicleImage_Loop(Cam(), t, &r, p1, w, h);
      } else {
        e.SaveNightVehicleImage(Cam(), t, &r, p1, w, h);
      }
    }
    // The main window gets the vehicle's cDayNight when it is 0 while nNightMode is 1; the vehicle
    // itself goes on.
    if (set.OPERATION_MODE == 0 && settings::LoadShared(set.nNightMode[camera]) == 1 && r.cDayNight == 0) {
      Log(1, "통과차량 [%d] 주야간 모드[%d]", camera, r.cDayNight);
      e.PostMain(WM_DECISION_MAIN_410, 248, r.cDayNight);
    }
    // In operation mode 0 with the automatic time check on, a vehicle is dropped while operation
    // is not allowed; the test and simulation modes skip this gate.
    if (set.OPERATION_MODE == 0 && set.QMWB_TEST_MODE == 0 && set.SINULATION_MODE == 0 && set.AUTO_TIME_CHECK == 1 &&
        settings::LoadShared(set.nOperationAllowed) == 0) {
      view.DisplayText(5, 100, " 현재시간 수신상태 확인[단속 안함?] !!! ", 2, 12);
      return false;
    }
    // The vehicle's time for the tracking view.
    if (e.e_TrackVolTimeMMF != nullptr && camera < std::clamp(set.ENF_CAMERA_CNT, 1, kDecisionCameras) &&
        r.cTriggerIndex < kTrackVolTimeRecords) {
      e.e_TrackVolTimeMMF[camera].record[r.cTriggerIndex].tmVehicle = s->tmImage;
    }
    // The drops above leave no record behind. Once the record is open, a drop has to end it with
    // MarkRecordFailed, as the radar refusal below does.
    if (!e.OpenViolationRecord(camera, s->byTriggerIndex)) return false;
    e.NoteRedLampLane(Cam(), r);
    e.m_bPlateMiss[camera] = 0;
    // No plate read yet for this vehicle: the flag a test capture left set must not mark
    // every later vehicle's record as unread (and send its file to not_plate).
    e.m_bNoPlate[camera] = 0;
    if (e.m_pEnforceStsDlg != nullptr) e.m_pEnforceStsDlg->SetMessageText(camera, "");
    if constexpr (loop) {
      view.DisplayPassVehicleInfo_Loop(camera, &r);
    } else {
      view.DisplayPassVehicleInfo(camera, &r);
    }
    char line[128];
    std::snprintf(line, sizeof(line), "%d/%02d/%02d %02d:%02d:%02d", r.Year, r.cMonth, r.cDay, r.cHour, r.cMinute,
                  r.cSecond);
    if (e.m_pEnforceStsDlg != nullptr) e.m_pEnforceStsDlg->SetTimeText(camera, line);
    std::snprintf(line, sizeof(line), "L%d", r.cRoadLane);
    if (e.m_pEnforceStsDlg != nullptr) e.m_pEnforceStsDlg->SetLaneText(camera, line);
    view.Lane1Clear();
    view.CaptureImageShowOne(camera, e.m_pWorkImage1[camera], w, h);
    if (two && lm.ANAYSIS_VIEW == 1) view.CaptureImageSmallDisplayOne(camera, e.m_pWorkImage2[camera], w, h);
    const int lane_mode = e.LaneModeOf(camera);
    if (lane_mode == 3 || lane_mode == 5) {
      view.DisplaySignalLampState(camera, 1, r.cLampState);
      const int lamp = e.m_pMakeViolationFile != nullptr ? e.m_pMakeViolationFile->GetLaneFileKind(r.cLampState) : 0;
      std::snprintf(line, sizeof(line), "L%d [%s] ", r.cRoadLane, LampName(lamp));
      if (e.m_pEnforceStsDlg != nullptr) e.m_pEnforceStsDlg->SetLaneText(camera, line);
    }
    // Camera and index in one number: camera 1 with index 7 gives 107. The index is a single
    // digit, so the two parts stay separable. Tail sends the same number with the signal case.
    n_message = camera * 100 + r.cIndex;
    if (set.THIS_PROGRAM_KIND == 1 && e.MainWindow() != nullptr) e.SendMain(WM_DECISION_TRACK_41A, 265, n_message);
    // Counted for the vehicle as it comes in. A vehicle that passes as 'I' or that the class rule
    // lets go is taken off again later.
    ++counters.nCaptureCount;
    if constexpr (!loop) {
      if (set.SINULATION_MODE == 0) {
        const int before = r.cSpeed;
        if (!e.RadarSpeedDetermination(camera, &r, &over, two ? "[ANPR]_2Cut" : "[ANPR]_1Cut", t)) {
          if (two) {
            Log(over ? 1 : 0, "[ANPR]_2Cut tidx[%d] enf_speed[%d/%d] check", r.cTriggerIndex, before,
                set.nLimitEnforceSpeed);
          }
          // Never built: the record is published failed at the decision's end, so that a
          // red-lamp vehicle's case ends too.
          e.MarkRecordFailed(camera, r.cIndex);
          return false;
        }
        // Shown a second time because the radar speed has replaced the detector's in r.
        view.DisplayPassVehicleInfo(camera, &r);
      }
    }
    return true;
  }

  // Plate one's text as the decision reads it, and its kind: the kind read by the
  // one-image decision, or plate one's current kind in the two-image decision.
  char* Text() const { return p1->szPlateText; }
  int Kind() const { return kind_of != nullptr ? *kind_of : p1->pl_attr; }

  void ProofImage(char letter, const char* proof_text) {
    // Does nothing outside test mode 1. The rectangle is the member proof, so a caller sets proof
    // before the call.
    if (set.QMWB_TEST_MODE != 1) return;
    if constexpr (loop) {
      e.m_pFileManage->SaveProofJpgImageOne_Loop(e.m_szProofPath[camera], letter, &r, proof.x0, proof.y0, proof.x1,
                                                 proof.y1, p1->ppSource, proof_text, w, h);
    } else {
      e.m_pFileManage->SaveProofJpgImageOne(e.m_szProofPath[camera], letter, &r, proof.x0, proof.y0, proof.x1,
                                            proof.y1, p1->ppSource, proof_text, Kind(), w, h);
    }
  }
  // The diagnostic plate pictures of plate one; letter 0 takes 'A', or 'N' for a missed plate.
  void PlateBmps(char letter) {
    if (set.nFileSaveFlag != 1) return;
    if (lm.BMP_SAVE == 4) {
      const char l = letter != 0 ? letter : (e.m_bPlateMiss[camera] == 0 ? 'A' : 'N');
      e.m_pFileManage->SavePlateRegionBmpImageOne(l, p1->ppSource, t, Text(), Kind(), w, h, 2);
    } else if (lm.BMP_SAVE == 5) {
      if constexpr (loop) {
        e.m_pFileManage->SavePlateRecogBmpImage_Loop(&r, 1, Text(), p1->ppSource, w, h);
      } else {
        e.m_pFileManage->SavePlateRecogBmpImage(&r, 1, Text(), p1->ppSource, w, h);
      }
    }
  }
  // The plate-region picture of a long (kind 19) plate, plain form, BMP_SAVE 10.
  void LongPlateBmp(const PlateWorkRecord* plate) {
    if constexpr (!loop) {
      if (plate->pl_attr != 19 || lm.BMP_SAVE != 10) return;
      char name[17];
      PlateNameText(plate->szPlateText, name);
      e.m_pFileManage->SavePlateRegionBmpImageOne('H', plate->ppSource, t, name, plate->pl_attr, w, h, 1);
    }
  }
  // The plate-region pictures of two reads that disagree (BMP_SAVE 4; the plain form also
  // 1): plate one as index 1, 'N' when its text is not complete (which marks the plate
  // missed), 'P' "not found" without a plate; plate two, when found, as index 2.
  void DisagreeingPlateBmps() {
    if (lm.BMP_SAVE != 4 && (loop || lm.BMP_SAVE != 1)) return;
    char name[17];
    if (p1->nFound != 0) {
      // The completeness is tested before BlankNationwide edits the text, and the missed flag set
      // here picks the letter 'N' in the call below.
      if (!TextComplete(p1->szPlateText, 12)) {
        BlankNationwide(p1->szPlateText);
        e.m_bPlateMiss[camera] = 1;
      }
      if constexpr (!loop) {
        platform::DebugTraceF("====== bPartRecog [%d] [%.16s] =======", e.m_bPlateMiss[camera], p1->szPlateText);
      }
      PlateNameText(p1->szPlateText, name);
      e.m_pFileManage->SavePlateRegionBmpImageOne(e.m_bPlateMiss[camera] == 0 ? 'A' : 'N', p1->ppSource, t, name,
                                                  p1->pl_attr, w, h, 1);
    } else {
      e.m_pFileManage->SavePlateRegionBmpImageOne('P', p1->ppSource, t, "not found", 0, w, h, 1);
    }
    if (p2->nFound != 0) {
      const bool complete = TextComplete(p2->szPlateText, 12);
      if (!complete) BlankNationwide(p2->szPlateText);
      PlateNameText(p2->szPlateText, name);
      e.m_pFileManage->SavePlateRegionBmpImageOne(complete ? 'A' : 'N', p2->ppSource, t, name, p2->pl_attr, w, h, 2);
    }
  }
  // The plate's display size (a box narrower than 50 is shown 158 wide) and the vehicle's
  // size class from the plate of the given image.
  void ClassifySize(PlateWorkRecord* plate, int kind, int image) {
    bw = BoxWidth(plate->rcPlate);
    bh = BoxHeight(plate->rcPlate);
    // Widths of 49 and below become 158, while 50 stays; the height is kept. The changed width
    // also goes into the size class and, in the one-image form, into the proof rectangle.
    if (bw < 50) bw = 158;
    r.cVehicleKind = 1;
    if constexpr (loop) {
      // Without a plate the loop form keeps kind 1. The plain form asks for the class in either
      // case and then derives the truck flag from it: classes 3 to 5 are trucks, so class 4 sets 1
      // and class 2 sets 0.
      if (plate->nFound != 0) {
        r.cVehicleKind = static_cast<BYTE>(
            e.ZoomLensControlOne_Loop(Cam(), plate->szPlateText, kind, bw, bh, image, r.cTruckFlag));
      }
    } else {
      size_class = e.ZoomLensControlOne(Cam(), plate->szPlateText, kind, bw, bh, image);
      r.cVehicleKind = static_cast<BYTE>(size_class);
      r.cTruckFlag = size_class >= 3 && size_class <= 5 ? 1 : 0;
    }
  }
  void Rate(int width, int height) { view.DisplayCaptureRateStatus(camera, width, height, 1); }
  void InsertList() {
    if (e.m_pDtuInOutDlg == nullptr) return;
    if constexpr (loop) {
      e.m_pDtuInOutDlg->InsertVehicleListOne(camera, &r, Text());
    } else {
      e.m_pDtuInOutDlg->InsertDtuDataListOne(camera, &r, Text());
    }
  }
  void NotFound(int away) {
    // away is 0 from the callers that read no plate and 1 from the position check in Tail.
    if constexpr (loop) {
      e.NotFoundPlateImage_Loop(t, Cam(), away, &r, p1, w, h, 2);
    } else {
      e.NotFoundPlateImage(t, Cam(), away, &r, p1, w, h, 2);
    }
  }
  int PartRecognize() {
    if constexpr (loop) {
      return e.PlateNumberPartRecognize_Loop(t, Cam(), &r, p1, w, h, 0);
    } else {
      return e.PlateNumberPartRecognize(t, Cam(), &r, p1, w, h, 0);
    }
  }
  int CheckMisread() {
    if constexpr (loop) {
      return e.CheckBusPlateMisread_Loop(t, Cam(), &r, p1, w, h);
    } else {
      return e.CheckBusPlateMisread(t, Cam(), &r, p1, w, h);
    }
  }
  // Files an unread, part-read or misread plate as a kind 3 job; `logged` writes its log
  // line once the record is filled. The vehicle's list entry follows in any case.
  template <typename F>
  void FileUnread(F&& logged) {
    // The vehicle kind is forced to 1 and cFileMade raised before r goes to the fill, since no
    // plate stands behind a size class here.
    r.cFileMade = 1;
    r.cVehicleKind = 1;
    if (e.FileOne(camera, &r, w, h, t, 3)) logged();
    InsertList();
  }

  // A complete plate that the misread check refuses, or a part-read plate that the part
  // rule does not take, is filed as unread when `filing_test` holds: true then, and the
  // decision ends. Otherwise the plate counts as missed.
  template <typename T, typename F>
  bool MisreadFiled(T&& filing_test, F&& logged) {
    // A nonzero answer accepts the plate: nothing is saved and the missed flag stays as it was.
    // With 0 the pictures are saved, and if the filing test fails the decision goes on to Tail
    // with the plate marked missed.
    if (CheckMisread() != 0) return false;
    PlateBmps(0);
    Rate(bw, bh);
    ProofImage('E', Text());
    if (filing_test()) {
      FileUnread(logged);
      return true;
    }
    e.m_bPlateMiss[camera] = 1;
    return false;
  }
  template <typename T, typename F>
  bool PartReadFiled(T&& filing_test, F&& logged) {
    // A plate that the part rule takes skips the filing but is still marked missed at the end,
    // unlike a plate that CheckMisread accepts.
    if (PartRecognize() == 0) {
      Rate(bw, bh);
      ProofImage('N', Text());
      if (filing_test()) {
        FileUnread(logged);
        return true;
      }
    }
    e.m_bPlateMiss[camera] = 1;
    return false;
  }

  // The deviation case's log lines of each form; the last refuses the vehicle by its trigger.
  void DeviationLogs() {
    const char* x = Text();
    const int dev_count = set.m_nSpeedDevCount[camera];
    const int dev_run = set.m_nSpeedDevRun[camera];
    if constexpr (loop) {
      // The one-image line carries the image deviation byte after the loop deviation.
      char devs[16];
      if (two) {
        std::snprintf(devs, sizeof(devs), "%03d", r.cSpeedDeviation[0]);
      } else {
        std::snprintf(devs, sizeof(devs), "%03d %03d", r.cSpeedDeviation[0], r.cSpeedDeviation[1]);
      }
      Log(1,
          "통과정보(dv) [0] !! %03d %03d %03d %03d %03d %03d.%03d %03d.%03d %03d %03d %03d %03d 0x%02x 0x%02x %03d "
          "%03d %03d %s %.16s",
          r.cKind, r.cInOut, r.cTriggerIndex, r.cLane, r.cSpeed, r.cSpeed1, r.cSpeed1Dec, r.cSpeed2, r.cSpeed2Dec,
          static_cast<int>(r.nOccupancy1), static_cast<int>(r.nOccupancy2), r.cTruckFlag, r.cPayload14, r.cLampState,
          r.cEnforceKind, r.cDayNight, static_cast<int>(r.nRedTime), r.cLength, devs, x);
      if (two) {
        Log(1, "통과정보(dv) [0] !![%c/%d]_%d/%d = %d -> [%d/%d] idx:%d [%.16s]", r.cCode, r.cSpeed, dev_count,
            dev_run, r.cSpeed2, r.cSpeedDeviation[0], set.SPEED_DIVIATION, r.cIndex, x);
        Refuse("통과정보(dv) [0] !![%5.1f/%d] idx:%d [%.16s]: vehicle of trigger %d not filed",
               static_cast<double>(v), r.cSpeedDeviation[1], r.cIndex, x, r.cTriggerIndex);
      } else {
        Refuse("통과정보(dv) [0] !![%c/%d]_%d/%d = %d -> [%d/%d-%d/%d] idx:%d [%.16s]: vehicle of trigger %d "
               "not filed",
               r.cCode, r.cSpeed, dev_count, dev_run, r.cSpeed2, r.cSpeedDeviation[0], r.cSpeedDeviation[1],
               set.SPEED_DIVIATION, set.SPEED_DIVIATION_IMAGE[0], r.cIndex, x, r.cTriggerIndex);
      }
    } else {
      if (two) {
        platform::DebugTraceF("통과정보(dv) [0] !! %03d %03d %03d %03d %03d/%5.1f %03d %03d %03d 0x%02x 0x%02x %03d "
                              "%03d %03d %.16s",
                              r.cKind, r.cInOut, r.cTriggerIndex, r.cLane, r.cSpeed, static_cast<double>(v),
                              static_cast<int>(r.nOccupancy1), r.cTruckFlag, r.cPayload9, r.cLampState, r.cEnforceKind,
                              r.cDayNight, static_cast<int>(r.nRedTime), r.cSpeedDeviation, x);
        Refuse("통과정보(dv) [0] !![%c/%d/%5.1f/%3.1f/%d]_%d/%d idx:%d cCarKind[%d] truck[%d][%.16s]: vehicle of "
               "trigger %d not filed",
               r.cCode, r.cSpeed, static_cast<double>(v), static_cast<double>(rate), r.cSpeedDeviation, dev_count,
               dev_run, r.cIndex, size_class, r.cTruckFlag, x, r.cTriggerIndex);
      } else {
        Log(1, "통과정보(dv)_1Cut [0] !! %03d %03d %03d %03d %03d %03d %03d %03d 0x%02x 0x%02x %03d %03d %03d %.16s",
            r.cKind, r.cInOut, r.cTriggerIndex, r.cLane, r.cSpeed, static_cast<int>(r.nOccupancy1), r.cTruckFlag,
            r.cPayload9, r.cLampState, r.cEnforceKind, r.cDayNight, static_cast<int>(r.nRedTime), r.cSpeedDeviation,
            x);
        Refuse("통과정보(dv)_1Cut [0] !![%c/%d/%d]_%d/%d idx:%d cCarKind[%d] truck[%d][%.16s]: "
               "vehicle of trigger %d not filed",
               r.cCode, r.cSpeed, r.cSpeedDeviation, dev_count, dev_run, r.cIndex, size_class, r.cTruckFlag, x,
               r.cTriggerIndex);
      }
    }
  }

  // The common tail of every code but 'I': the pending count and the list, the deviation
  // and position checks, then the signal case or the lane's class rule.
  void Tail(const char* iris_trace, bool complete, int tolerance) {
    const char* x = Text();
    e.m_bPlateRectLock[camera] = 0;
    e.IrisRequestOne(camera, p1, iris_trace);
    VolInfo* vol = e.CurrentViolationRecord(camera);
    // A record in state 'Z' that has not failed counts as pending. The count is raised here once
    // for a plate that was not missed and taken back by the deviation and position drops under the
    // same condition, so it does not keep a vehicle that was dropped.
    const bool pending =
        vol != nullptr && settings::LoadShared(vol->cPlateState) == 'Z' && e.m_bRecordFailed[camera] == 0;
    if (pending && e.m_bPlateMiss[camera] == 0) ++counters.nPendingCount;
    InsertList();
    if (r.cFindPlate == 1) {
      if (complete) {
        view.DisplayPlateNumberOne(camera, p1, r.cVehicleKind, r.cCode, 0);
      } else if (set.SINULATION_MODE == 0) {
        view.DisplayPlateState(camera, "part Plate");
        platform::DebugTrace("DtuInfo.cFindPlate one part Plate");
      }
    }
    if (two) {
      if constexpr (loop) {
        platform::DebugTraceF("번호인식 camNo[%d] : DtuInfo.cSpeedDeviation[%d/%d] nSpeedDeviation[%d/%d]", camera,
                              r.cSpeedDeviation[0], r.cSpeedDeviation[1], set.SPEED_DIVIATION, tolerance);
      } else {
        platform::DebugTraceF("번호인식 camNo[%d] : DtuInfo.cSpeedDeviation[%d] nSpeedDeviation_image[%d] T-index[%d]",
                              camera, r.cSpeedDeviation, tolerance, r.cTriggerIndex);
      }
    }
    // Reaching the tolerance is already a deviation: with 10, a deviation of 10 drops the vehicle
    // and 9 does not. The filing tests use the opposite comparison, so an unread plate is not
    // filed for a vehicle that would be dropped here.
    const bool deviation =
        (loop && LoopDeviation(r) >= set.SPEED_DIVIATION) || ImageDeviation(r) >= tolerance;
    if (deviation) {
      ++set.m_nSpeedDevCount[camera];
      // The run goes back to 0 at the first vehicle that passes both checks further down, while
      // m_nSpeedDevCount is not reset there. Vehicles that end earlier, as 'I' or at the position
      // check, leave the run unchanged.
      ++set.m_nSpeedDevRun[camera];
      r.cFileMade = 1;
      PlateBmps(0);
      // Empty unless DecideTwoCut set it. The test is needed because calling an empty
      // std::function throws.
      if (on_deviation) on_deviation();
      DeviationLogs();
      ++counters.nDeviationCount;
      // Never built: the record is published failed at the decision's end.
      if (vol != nullptr) e.MarkRecordFailed(camera, r.cIndex);
      ProofImage('D', "xxxxxxxxxxxx");
      if (pending && e.m_bPlateMiss[camera] == 0 && counters.nPendingCount > 0) --counters.nPendingCount;
      Rate(0, 0);
      return;
    }
    if constexpr (!loop) {
      if (two && ImageLogged()) {
        Log(1, "[0] !! %03d %03d %03d %03d %03d/%5.1f %03d %03d %03d 0x%02x 0x%02x %03d %03d %03d %.16s i:%d", r.cKind,
            r.cInOut, r.cTriggerIndex, r.cLane, r.cSpeed, static_cast<double>(v), static_cast<int>(r.nOccupancy1),
            r.cTruckFlag, r.cPayload9, r.cLampState, r.cEnforceKind, r.cDayNight, static_cast<int>(r.nRedTime),
            r.cSpeedDeviation, x, r.cIndex);
      }
    }
    if (lm.USED_VALIDITY_PLATE == 1) {
      view.DisplayLaneLRB(camera);
      // The left, right and lower edges are tested, the upper one is not, and an edge exactly on
      // its bound is accepted: with a left bound of 100, x0 = 100 stays and 99 is dropped.
      if (p1->rcPlate.x0 < lm.VALIDITY_PLATE_LEFT || p1->rcPlate.x1 > lm.VALIDITY_PLATE_RIGHT ||
          p1->rcPlate.y1 > lm.VALIDITY_PLATE_BTN) {
        ++counters.nPositionDeleteCount;
        NotFound(1);
        PlateBmps(0);
        ProofImage('R', x);
        Refuse(two ? "좌표[DEL] = %s[%d/%d/%d] idx:%d: vehicle of trigger %d not filed"
                   : "좌표[DEL]_1Cut = %s[%d/%d/%d] idx:%d: vehicle of trigger %d not filed",
               x, lm.VALIDITY_PLATE_LEFT, lm.VALIDITY_PLATE_RIGHT, lm.VALIDITY_PLATE_BTN, r.cIndex, r.cTriggerIndex);
        if (pending && e.m_bPlateMiss[camera] == 0 && counters.nPendingCount > 0) --counters.nPendingCount;
        Rate(0, 0);
        return;
      }
    }
    set.m_nSpeedDevRun[camera] = 0;
    if (r.cCode == 'V') {
      r.cFileMade = 1;
      // A signal case gets its record but no job, hence kind 0. The main window is told by the
      // message below, with n_message naming camera and index, and the class rule further down is
      // not applied.
      if (!e.FileOne(camera, &r, w, h, t, 0)) return;
      Rate(bw, bh);
      ProofImage('O', x);
      const bool system = loop || two ? settings::LoadShared(set.nNightMode[camera]) == 1
                                      : (r.cLampState == 1 || r.cLampState == 4 || r.cLampState == 5);
      if (two && !loop) {
        Log(system ? 1 : 0, "신호위반 대상 차량[%s/%d]_idx:%d_%c, Signal[%x], T-index[%d]", x, camera, r.cIndex,
            r.cCode, r.cLampState, r.cTriggerIndex);
      } else {
        Log(system ? 1 : 0, "신호위반 대상 차량[%s/%d]_idx:%d_%c, Signal[%x]", x, camera, r.cIndex, r.cCode,
            r.cLampState);
      }
      e.m_nRedLampTrigger[camera] = -1;  // its case ends on the plate message
      e.SendMain(WM_DECISION_TRACK_41A, 264, n_message);
      PlateBmps(0);
      return;
    }
    char new_code = r.cCode;
    int target = 0;
    if constexpr (loop) {
      target = e.CheckVehicleLengthClassOne_Loop(Cam(), t, &r, &new_code, p1);
    } else {
      target = e.CheckVehicleClassTargetOne(Cam(), t, &r, &new_code, p1);
    }
    // Not a target of the lane's class rule: the vehicle leaves the capture, plate and pending
    // counts again. The tests against 0 keep a count from going below it, since a vehicle need not
    // have been added to each of them.
    if (target == 0) {
      r.cCode = new_code;
      if (counters.nCaptureCount > 0) --counters.nCaptureCount;
      if (counters.nPlateCount > 0) --counters.nPlateCount;
      if (counters.nPendingCount > 0) --counters.nPendingCount;
      Rate(bw, bh);
      PlateBmps('A');
      return;
    }
    // With equal limits for cars and trucks there is no separate truck limit to report, so 'S' is
    // filed as 's'.
    if (new_code == 'S' && settings::LoadShared(set.CAR_SPEED_LIMIT) == settings::LoadShared(set.TRUCK_SPEED_LIMIT)) new_code = 's';
    platform::DebugTraceF("Reason : %c -> %c, idx:%d[%s]", r.cCode, new_code, r.cIndex, x);
    r.cCode = new_code;
    r.cFileMade = 1;
    if (e.FileOne(camera, &r, w, h, t, 2)) view.DisplayCaptureTitle(camera, 3, CodeTitle(r.cCode));
    ProofImage('O', x);
    PlateBmps('A');
    SaveModeTrace();
    Rate(bw, bh);
  }

  // The filing trace with the make-file queue's write and read positions.
  void SaveModeTrace() {
    int write = 0;
    int read = 0;
    e.MakeFileQueuePositions(&write, &read);
    const char* form = !two ? "_1Cut" : (loop ? "" : "_2Cut");
    platform::DebugTraceF(" [save mode %d]%s reason:%c/%.16s, q:%d/%d ", set.nFileSaveFlag, form, r.cCode, Text(),
                          write, read);
  }

  CViolationVehicle& e;
  CLocalInfoSet& set;
  CLocalMemorySet& lm;
  CDecisionView& view;
  DecisionViewCounters& counters;
  const int slot;
  const int camera;
  const bool two;
  const int w;
  const int h;
  time_t t = 0;
  bool over = false;
  char text[512] = {};
  VehicleImageSlot* s = nullptr;
  R r{};
  PlateWorkRecord* p1 = nullptr;
  PlateWorkRecord* p2 = nullptr;
  // Points at a local variable of DecideOneCut, so Kind() may be called while that block runs. In
  // DecideTwoCut it stays null, and Kind() then follows p1->pl_attr as it changes.
  const int* kind_of = nullptr;
  plate::PixelRect proof{};
  int bw = 0;
  int bh = 0;
  int n_message = 0;
  // The image speed, and below it its rate in percent. They are set by DecideTwoCut; one image
  // gives no travel, so they stay 0 in the one-image form.
  float v = 0;
  float rate = 0;
  int size_class = 0;
  std::function<void()> on_deviation;
};

template <typename R>
void CViolationVehicle::DecideOneCut(int slot, int camera) {
  // The flow is gates, one plate read, size class, violation code, and then three ways out: 'I'
  // passes, an unread or doubtful plate may be filed or refused here, and what is left goes to
  // Tail. A refusal after the record is open calls MarkRecordFailed before the return.
  constexpr bool loop = kLoop<R>;
  Decision<R> d(*this, slot, camera, false);
  if (!d.Open()) return;
  CLocalInfoSet& set = d.set;
  const CLocalMemorySet& lm = d.lm;
  CDecisionView& view = d.view;
  DecisionViewCounters& counters = d.counters;
  R& r = d.r;
  try {
    if (!d.Prepare()) return;
    PlateWorkRecord* plate = d.p1;

    // Plate.
    FirstPlateEnfAnprProc(slot, d.Cam(), set.THIS_PROGRAM_KIND == 1 ? 1 : 0);
    char* text = plate->szPlateText;
    // A copy taken right after the read; Kind() reads it through kind_of, so a later change of
    // plate->pl_attr does not alter this decision.
    const int kind = plate->pl_attr;
    d.kind_of = &kind;
    if constexpr (!loop) {
      if (lm.BMP_SAVE == 4) {
        char name[17];
        PlateNameText(text, name);
        m_pFileManage->SavePlateRegionBmpImageOne('E', plate->ppSource, d.t, name, kind, d.w, d.h, 1);
      }
      if (d.over) {
        // The row has the same columns as the one DecideTwoCut writes. The two places for the
        // image speed and its rate are 0.0, as one image cannot give them.
        std::snprintf(d.text, sizeof(d.text),
                      "%04d/%02d/%02d,%02d:%02d:%02d:%03d, %d, %6.2f, %6.2f, %6.2f, %6.2f, %03d, %6.2f, %6.2f, %6.2f, "
                      "%d, %s",
                      r.Year, r.cMonth, r.cDay, r.cHour, r.cMinute, r.cSecond, r.nMilliSec, r.Object_ID, r.fRadarSpeed0,
                      r.fRadarPos0, r.fRadarSpeedLast, r.fRadarPosLast, r.cSpeed, r.fRadarSpeedRatio, 0.0, 0.0,
                      r.cRoadLane, text);
        AppendAanlysisSpd1Csv(1, d.text);
      }
    }
    // Worked out before BlankNationwide changes the text. Kind 19 is tested over 13 characters in
    // the plain form; otherwise 12 are.
    const bool complete = TextComplete(text, !loop && kind == 19 ? 13 : 12);
    if (!complete && lm.BMP_SAVE == 7) {
      if constexpr (loop) {
        m_pFileManage->SaveJpgImageOne_Loop(&r, plate->ppSource, 0, d.w, d.h);
      } else {
        m_pFileManage->SaveJpgImageOne(&r, plate->ppSource, 0, d.w, d.h);
      }
    }
    if constexpr (loop) {
      platform::DebugTraceF("pRecogImage1_1Cut nPart_recog %d", complete ? 1 : 0);
    } else {
      d.LongPlateBmp(plate);
      platform::DebugTraceF("pRecogImage1_1Cut nPart_recog %d pl_attr %d", complete ? 1 : 0, kind);
      platform::DebugTraceF("pRecogImage1_1Cut %.16s, %d-%d-%d-%d", text, plate->rcPlate.x0, plate->rcPlate.y0,
                            plate->rcPlate.x1, plate->rcPlate.y1);
    }
    if constexpr (!loop) r.cSpeedDeviation = 0;
    d.ClassifySize(plate, kind, 1);
    const int bw = d.bw;
    const int bh = d.bh;
    int test_car = 0;
    if constexpr (!loop) {
      if (set.OPERATION_MODE == 0 && set.TEST_CAR_INFO_USED == 1) test_car = FindRegisteredTestCar(text);
      platform::DebugTraceF("P1-4");
      ClassifyViolationCodeAnpr(d.Cam(), &r, test_car);
      d.Log(1,
            "camNo[%d]_1Cut Code: %c/%d(%d), Spd: %d idx:%d cVehicleKind[%d] truck_flag[%d] find_plate[%d] T-index[%d] "
            "nfindTestCar[%d]",
            camera, r.cCode, r.cEnforceKind, r.cLampState, r.cSpeed, r.cIndex, r.cVehicleKind, r.cTruckFlag,
            plate->nFound, r.cTriggerIndex, test_car);
    } else {
      ClassifyViolationCode(d.Cam(), &r);
      d.Log(1, "camNo[%d]_1Cut Code: %c/%d(%d), Spd: %d idx:%d cVehicleKind[%d] truck_flag[%d] find_plate1[%d]", camera,
            r.cCode, r.cEnforceKind, r.cLampState, r.cSpeed, r.cIndex, r.cVehicleKind, r.cTruckFlag, plate->nFound);
    }
    // The verdict trace: the code line with the image speed and its rate.
    auto verdict_trace = [&](const char* end) {
      if constexpr (loop) {
        platform::DebugTraceF("camNo[%d]_1Cut Code: %c/%d(%d), Spd: %d %5.1f %3.1f idx:%d cVehicleKind[%d] "
                              "truck_flag[%d] %s",
                              camera, r.cCode, r.cEnforceKind, r.cLampState, r.cSpeed,
                              static_cast<double>(r.fImageSpeed), static_cast<double>(r.fImageSpeedRate), r.cIndex,
                              r.cVehicleKind, r.cTruckFlag, end);
      } else {
        platform::DebugTraceF("camNo[%d]_1Cut Code: %c/%d(%d), Spd: %d %5.1f %3.1f idx:%d cVehicleKind[%d] "
                              "truck_flag[%d] T-index[%d] %s",
                              camera, r.cCode, r.cEnforceKind, r.cLampState, r.cSpeed,
                              static_cast<double>(r.fImageSpeed), static_cast<double>(r.fImageSpeedRate), r.cIndex,
                              r.cVehicleKind, r.cTruckFlag, r.cTriggerIndex, end);
      }
    };
    // Tells whether a vehicle without a usable plate is still filed: a speed code, in operation
    // mode 0, strictly over the car limit and with deviations under the tolerances. With a limit
    // of 100, speed 101 qualifies and 100 does not. The lambda reads r when it is called, so it
    // sees the code set above.
    auto filing_test = [&] {
      return set.OPERATION_MODE == 0 && (r.cCode == 's' || r.cCode == 'S') && r.cSpeed - settings::LoadShared(set.CAR_SPEED_LIMIT) > 0 &&
             (!loop || LoopDeviation(r) < set.SPEED_DIVIATION) && ImageDeviation(r) < set.SPEED_DIVIATION_IMAGE[0];
    };

    // Passing vehicle.
    if (r.cCode == 'I') {
      verdict_trace("return ");
      // A passing vehicle moves from the capture count, raised in Prepare, to the pass count. It
      // returns from this block without going through Tail, so the deviation and position checks
      // do not apply to it.
      if (counters.nCaptureCount > 0) --counters.nCaptureCount;
      ++counters.nPassCount;
      if (plate->nFound != 0) {
        BlankNationwide(text);
        if constexpr (!loop) {
          ++counters.nPassPlateCount;
          if (complete) ++counters.nPassCompletePlateCount;
        }
        if (complete) {
          view.DisplayPlateNumberOne(camera, plate, r.cVehicleKind, r.cCode, 0);
        } else if (set.SINULATION_MODE == 0) {
          view.DisplayPlateState(camera, "part Plate");
        }
      }
      if (NoPlate(*plate)) d.NotFound(0);
      d.Rate(bw, bh);
      d.InsertList();
      d.ProofImage('O', text);
      IrisRequestOne(camera, plate, loop ? "1Cut IRIS_CTRL_PLATE One - 1" : "1Cut IRIS_CTRL_PLATE One - 3");
      if constexpr (!loop) {
        // A registered test car is filed even though it passes: the code becomes 'Y' and the job
        // has kind 9. A plate that is not complete is then marked missed.
        if (test_car != 0 && set.OPERATION_MODE == 0 && set.TEST_CAR_INFO_USED == 1) {
          r.cCode = 'Y';
          r.cFileMade = 1;
          r.cFindPlate = complete ? 1 : 0;
          m_bPlateMiss[camera] = complete ? 0 : 1;
          m_rcPlateBox[camera] = plate->rcPlate;
          if (FileOne(camera, &r, d.w, d.h, d.t, 9)) view.DisplayCaptureTitle(camera, 3, CodeTitle('Y'));
          d.SaveModeTrace();
          d.Rate(bw, bh);
          view.DisplayPlateNumberOne(camera, plate, r.cVehicleKind, r.cCode, 0);
        }
      }
      return;
    }

    // Other codes.
    verdict_trace("OK ");
    // A set lock keeps the box stored earlier. Tail releases it, and so does the branch for an
    // unread plate below.
    if (m_bPlateRectLock[camera] == 0) m_rcPlateBox[camera] = plate->rcPlate;
    if (NoPlate(*plate)) {
      d.NotFound(0);
      m_bPlateRectLock[camera] = 0;
      // Without a plate there is no box, so a fixed one, 300 wide and 70 high, takes its place in
      // the proof picture and, if the vehicle is filed, in the plate record.
      d.proof = {500, 300, 800, 370};
      d.ProofImage('P', "xxxxxxxxxxxx");
      if (filing_test()) {
        plate->rcPlate = d.proof;
        d.FileUnread([&] {
          d.Log(1, loop ? "Not Plate_1Cut_Loop[번호판]... %s[spd:%d]" : "Not Plate_1Cut[번호판]... %s[spd:%d]",
                "not_plate", r.cSpeed);
        });
        return;
      }
      // A missed plate does not end the decision: a signal case, for which the filing test is
      // false, still goes to Tail and gets its record there.
      m_bPlateMiss[camera] = 1;
    } else {
      ++counters.nPlateCount;
      r.cFindPlate = 1;
      // The right edge comes from bw, which may have been widened: a box 40 wide at x0 = 600 gives
      // 600 to 758.
      d.proof = {plate->rcPlate.x0, plate->rcPlate.y0, plate->rcPlate.x0 + bw, plate->rcPlate.y0 + bh};
      if (kind < 0) {
        // A plate the recogniser found without a kind: its result cannot be trusted.
        d.Log(1, "Plate ENF ANPR proc.[tesk prof.]_1Cut [%d]_%c/%d find_plate[%d] pl_attr[%d]", camera, r.cCode,
              r.cIndex, plate->nFound, kind);
        if (set.OPERATION_MODE == 0) RequestRecogniserRestart();
        d.Refuse("Cam[%d] idx:%d plate kind %d: vehicle of trigger %d not filed", camera, r.cIndex, kind,
                 r.cTriggerIndex);
        MarkRecordFailed(camera, r.cIndex);
        return;
      }
      BlankNationwide(text);
      if (!complete) {
        if (d.PartReadFiled(filing_test, [&] {
              d.Log(1, loop ? "Not Plate_1Cut_Loop[Part]... %s[spd:%d]" : "Not Plate_1Cut[Part]... %s[spd:%d]", text,
                    r.cSpeed);
            })) {
          return;
        }
      } else {
        if (d.MisreadFiled(filing_test, [&] {
              d.Log(1, "1Cut camNo[%d] Not Plate[Miss]... %s[spd:%d]", camera, text, r.cSpeed);
            })) {
          return;
        }
        if constexpr (loop) {
          platform::DebugTraceF("번호인식_1Cut camNo[%d] : %c/%s, idx:%d", camera, r.cCode, text, r.cIndex);
        } else {
          platform::DebugTraceF("번호인식_1Cut camNo[%d] : %c/%s, idx:%d, T-index[%d]", camera, r.cCode, text, r.cIndex,
                                r.cTriggerIndex);
        }
      }
    }
    d.Tail(loop ? "1Cut IRIS_CTRL_PLATE One - 2" : "1Cut IRIS_CTRL_PLATE One - 4", complete,
           set.SPEED_DIVIATION_IMAGE[0]);
  } catch (const std::exception&) {
    d.Log(1, "Try catch %s [%d]", d.Name(), camera);
  }
}

template <typename R>
void CViolationVehicle::DecideTwoCut(int slot, int camera) {
  // Both cuts are read, and the decision goes on once the two texts agree. The distance the plate
  // travelled between the cuts and the occupancy time give an image speed, whose difference from
  // the measured speed becomes the deviation that Tail tests. After the agreement, plate one's
  // record takes over plate two's kind and text.
  constexpr bool loop = kLoop<R>;
  Decision<R> d(*this, slot, camera, true);
  if (!d.Open()) return;
  CLocalInfoSet& set = d.set;
  CLocalMemorySet& lm = d.lm;
  CDecisionView& view = d.view;
  DecisionViewCounters& counters = d.counters;
  R& r = d.r;
  try {
    if (!d.Prepare()) return;
    PlateWorkRecord* p1 = d.p1;
    PlateWorkRecord* p2 = d.p2;
    FirstPlateEnfAnprProc(slot, d.Cam(), 1);
    SecondPlateEnfAnprProc(slot, d.Cam(), 1);
    // t1 and t2 point into the plate records and are not copies. After plate two's text is copied
    // into record one, t1 reads that text.
    char* t1 = p1->szPlateText;
    char* t2 = p2->szPlateText;
    auto speed_bmp = [&](float speed) {
      std::vector<BYTE*> rows = StackedCutRows(camera, d.w, d.h);
      m_pFileManage->SaveImageSpdBmpOne(rows.data(), d.t, t1, p1->pl_attr, r.cSpeed, static_cast<int>(r.nOccupancy1),
                                        static_cast<int>(r.nOccupancy1), speed);
    };
    // Taken before the speed has been worked out, hence 0.0; the pictures for BMP_SAVE 9 and 11
    // come later and carry v.
    if (loop && lm.BMP_SAVE == 8) speed_bmp(0.0f);

    // Agreement of the two reads.
    const bool long2 = !loop && p2->pl_attr == 19;
    const bool complete2 = TextComplete(t2, long2 ? 13 : 12);
    platform::DebugTraceF("pRecogImage2 nPart_recog %d", complete2 ? 1 : 0);
    const int cw = BoxWidth(p2->rcChars);
    const int ch = BoxHeight(p2->rcChars);
    // Width to height of plate two's character box, or 0 for a height of 0. A 200 by 40 box gives
    // 5.0, over the 4.75 used below, so the class digits are compared too; 120 by 40 gives 3.0 and
    // they are not.
    const float ratio = ch != 0 ? static_cast<float>(cw) / static_cast<float>(ch) : 0.0f;
    const bool long1 = !loop && p1->pl_attr == 19;
    const int digits1 = long1 ? 9 : 8;
    const int digits2 = long2 ? 9 : 8;
    // The last four digits must match. They start at position 8, or at 9 in a kind 19 text, and
    // both reads use their own start, so a long and a normal read of one plate can still agree
    // here. Plate two's whole text must be complete as well.
    bool agree = TextComplete(t1 + digits1, 4) && TextComplete(t2, long2 ? 13 : 12) &&
                 std::memcmp(t1 + digits1, t2 + digits2, 4) == 0;
    if (agree && ratio > 4.75f) {
      const int c1 = 4;
      const int n_class = long1 || long2 ? 3 : 2;
      agree = TextComplete(t1 + c1, n_class) && std::memcmp(t1 + c1, t2 + c1, static_cast<size_t>(n_class)) == 0;
    }
    // In operation mode 0 the plain form asks for more: the first twelve characters of both reads
    // must be complete and equal.
    if (agree && !loop && set.OPERATION_MODE == 0) {
      agree = TextComplete(t1, 12) && TextComplete(t2, 12) && std::memcmp(t1, t2, 12) == 0;
    }
    if (!agree && lm.BMP_SAVE == 7) {
      if constexpr (loop) {
        m_pFileManage->SaveJpgImageOne_Loop(&r, p1->ppSource, 0, d.w, d.h);
      } else {
        m_pFileManage->SaveJpgImageOne(&r, p1->ppSource, 0, d.w, d.h);
      }
    }
    d.LongPlateBmp(p1);
    d.proof = p1->rcPlate;
    if constexpr (!loop) {
      // The evidence pictures of a vehicle at or over the limit.
      SaveEvidencePair(camera, &r, t1, t1, p1->pl_attr, d.t, d.w, d.h);
    }
    // Reads that disagree end the decision in this block; no image speed is worked out and Tail is
    // not reached.
    if (!agree) {
      // Plate 2's text, with the size of the field it goes into.
      static_assert(sizeof(p1->szPlateText) == sizeof(p2->szPlateText));
      std::memcpy(p1->szPlateText, p2->szPlateText, sizeof(p1->szPlateText));
      p1->szPlateText[sizeof(p1->szPlateText) - 1] = '\0';
      platform::DebugTraceF("Cam[%d] 인식 fail pRecogImage1 %s - pRecogImage2 %s", camera, t1, t2);
      d.InsertList();
      view.Display2CutSpeedInfoOne(camera, TwoCutSpeedInfo{}, p1, p2);
      if constexpr (!loop) {
        if (set.QMWB_TEST_MODE == 1) {
          // Test mode files the vehicle on the reads it has.
          ClassifyViolationCodeAnpr(d.Cam(), &r, 0);
          r.cFileMade = 1;
          m_bPlateMiss[camera] = 1;
          // Plate one is used if it was found, otherwise plate two, and the box sizes are held at
          // 0 or more because neither may have been found.
          const PlateWorkRecord* chosen = p1->nFound != 0 ? p1 : p2;
          const int size_class =
              ZoomLensControlOne(d.Cam(), chosen->szPlateText, chosen->pl_attr, std::max(BoxWidth(chosen->rcPlate), 0),
                                 std::max(BoxHeight(chosen->rcPlate), 0), 2);
          r.cVehicleKind = static_cast<BYTE>(size_class);
          r.cTruckFlag = size_class >= 3 && size_class <= 5 ? 1 : 0;
          if (set.ENFORCE_IMAGE == 1 || set.ENFORCE_IMAGE == 2) {
            d.proof = set.ENFORCE_IMAGE == 2 ? p2->rcPlate : p1->rcPlate;
            m_rcPlateBox[camera] = d.proof;
          }
          d.ProofImage('P', "xxxxxxxxxxxx");
          if (r.cSpeed >= settings::LoadShared(set.CAR_SPEED_LIMIT) && (r.cCode == 's' || r.cCode == 'S')) {
            if (FileOne(camera, &r, d.w, d.h, d.t, 3)) {
              platform::DebugTraceF("Not Plate[번호판]... %s[spd:%d]", "not_plate", r.cSpeed);
            }
          } else if (r.cCode == 'v' || r.cCode == 'V') {
            // A signal case ends its own way: record without job, then the message. The return
            // below also skips the line for disagreeing reads and the pictures.
            if (FileOne(camera, &r, d.w, d.h, d.t, 0)) {
              platform::DebugTraceF("1차 ");
              m_nRedLampTrigger[camera] = -1;
              SendMain(WM_DECISION_TRACK_41A, 264, d.n_message);
            }
            return;
          }
        }
      }
      if (set.QMWB_TEST_MODE == 1) {
        if (p1->nFound == 0) {
          d.ProofImage('P', "xxxxxxxxxxxx");
        } else {
          d.ProofImage('O', t1);
        }
      }
      DisagreeingReadsLine(camera, r.cIndex, r.cTriggerIndex, d.t);
      IrisRequestOne(camera, p1, loop ? "IRIS_CTRL_PLATE One - 5" : "IRIS_CTRL_PLATE One - 8");
      d.DisagreeingPlateBmps();
      if (p1->nFound == 0) d.NotFound(0);
      if (lm.DTU_JPG_SAVE != 1) return;
      BlankNationwide(t1);
      if constexpr (loop) {
        m_pFileManage->SaveSpeedJpgImageOne_Loop(&r, p1->ppSource, r.cRoadLane, t1, d.w, d.h);
      } else {
        MakeEvidenceFileNameOne(camera, &r, p1->ppSource, r.cRoadLane, t1, d.w, d.h);
      }
      return;
    }

    // Image speed.
    const double seconds = r.nOccupancy1 * 0.001;
    // Both reads are of one vehicle, so they share one kind from here on: plate two's, after
    // ReclassifyPlateKindByWidthOne has seen it if it lies in 0 to 19.
    int kind2 = p2->pl_attr;
    if (kind2 >= 0 && kind2 < 20) ReclassifyPlateKindByWidthOne(p2, plate::PixelRect{}, &kind2);
    p2->pl_attr = kind2;
    p1->pl_attr = kind2;
    platform::DebugTraceF("Cam[%d] 최종 번호판 Type : %d", camera, kind2);
    // The kind indexes PlateKindGeometry below, so a value outside 0 to 19 must stop here.
    if (kind2 < 0 || kind2 >= 20) {
      d.Refuse("Cam[%d] idx:%d plate kind %d has no geometry: vehicle of trigger %d not filed", camera, r.cIndex,
               kind2, r.cTriggerIndex);
      MarkRecordFailed(camera, r.cIndex);
      return;
    }
    TwoCutTravel travel;
    if (!CalcTwoCutTravelOf(camera, r.cTriggerIndex, 0.62f, 1.0f, 5.1f, 6.3f, PlateKindGeometry[kind2], *p1, *p2,
                            &travel)) {
      MarkRecordFailed(camera, r.cIndex);
      return;
    }
    // Right minus left edge of the two plate boxes; the ratio shows how much wider the plate
    // appears in the second cut. Widths of 100 and 130 give 1.3, and a first width of 0 gives 0
    // instead of a division.
    const int w1 = travel.boxFirst[2] - travel.boxFirst[0];
    const int w2 = travel.boxSecond[2] - travel.boxSecond[0];
    const float size_ratio = w1 != 0 ? static_cast<float>(w2) / static_cast<float>(w1) : 0.0f;
    if constexpr (loop) {
      d.ImageLog("Type:%d 번호판폭: %5.3f 번호판높이: %5.3f 배율 : %5.3f", kind2, travel.plateWidth, travel.plateHeight,
                 size_ratio);
      d.ImageLog("이동거리:%4.1fm -> 보정거리:%4.1fm", travel.travel, travel.travelCorrected);
      d.ImageLog("점유시간:%4.3f", seconds);
    } else {
      d.ImageLog("Type:%d PWC: %5.3f P_height: %5.3f ratio : %5.3f", kind2, travel.plateWidth, travel.plateHeight,
                 size_ratio);
      d.ImageLog("Dp:%4.1fm -> Dc:%4.1fm", travel.travel, travel.travelCorrected);
      d.ImageLog("foccupy:%4.3f", seconds);
      // Metres per second to km/h: 10 m in 0.5 s give 10 * 3.6 / 0.5 = 72. An occupancy time of 0
      // skips the line.
      if (seconds > 0) d.ImageLog("ori_image %5.1f K", travel.travelCorrected * 3.6 / seconds);
    }
    float v = 0;
    if (!ImageSpeedOf(camera, r.cTriggerIndex, lm.SPD_RATIO_1, travel.travelCorrected, seconds, &v)) {
      MarkRecordFailed(camera, r.cIndex);
      return;
    }
    if (r.cSpeed == 0) {
      d.Refuse("Cam[%d] idx:%d measured speed 0: image speed rate cannot be made, vehicle of trigger %d not filed",
               camera, r.cIndex, r.cTriggerIndex);
      MarkRecordFailed(camera, r.cIndex);
      return;
    }
    // Signed, in percent of the measured speed: an image speed of 95 against 100 gives -5. The
    // check for speed 0 above protects this division.
    const float rate = (v - static_cast<float>(r.cSpeed)) / static_cast<float>(r.cSpeed) * 100.0f;
    if constexpr (loop) {
      d.ImageLog("실제속도:%5.1f K 측정속도:%5.1f K 속도오차:%3.1f", static_cast<double>(r.cSpeed), v, rate);
    } else {
      d.ImageLog("실제속도:%5.1f K 측정속도:%5.1f K 속도오차:%3.1f [%.16s]", static_cast<double>(r.cSpeed), v, rate, t1);
    }
    d.v = v;
    d.rate = rate;
    r.fImageSpeed = v;
    r.fImageSpeedRate = rate;
    if constexpr (!loop) {
      AppendAanlysisEnf1Csv(camera, &r, r.cRoadLane, t1);
      std::snprintf(d.text, sizeof(d.text), "%d, %5.1f, %5.1f, %3.1f, %s", camera + 1, static_cast<double>(r.cSpeed), v,
                    rate, t1);
      WriteIpCsvLog(1, r.cSpeed, static_cast<int>(d.t), d.text);
    }
    TwoCutSpeedInfo info;
    info.nPlateKind = kind2;
    info.fPlateWidth = travel.plateWidth;
    info.fPlateHeight = travel.plateHeight;
    info.fSizeRatio = size_ratio;
    info.fTravel = travel.travel;
    info.fTravelCorrected = travel.travelCorrected;
    info.fSeconds = static_cast<float>(seconds);
    info.fMeasuredSpeed = r.cSpeed;
    info.fImageSpeed = v;
    info.fImageSpeedRate = rate;
    view.Display2CutSpeedInfoOne(camera, info, p1, p2);
    // The kind was already taken from plate two; with its text copied as well, Text() and Kind()
    // describe the same read in Tail and in the file steps.
    std::memcpy(p1->szPlateText, p2->szPlateText, sizeof(p1->szPlateText));
    if (lm.DTU_JPG_SAVE == 1) {
      BlankNationwide(t1);
      if constexpr (loop) {
        m_pFileManage->SaveSpeedJpgImageOne_Loop(&r, p1->ppSource, r.cRoadLane, t1, d.w, d.h);
      } else {
        MakeEvidenceFileNameOne(camera, &r, p1->ppSource, r.cRoadLane, t1, d.w, d.h);
      }
    }
    if constexpr (!loop) {
      std::snprintf(d.text, sizeof(d.text),
                    "%04d/%02d/%02d,%02d:%02d:%02d:%03d, %d, %6.2f, %6.2f, %6.2f, %6.2f, %03d, %6.2f, %6.2f, %6.2f, %d, %s",
                    r.Year, r.cMonth, r.cDay, r.cHour, r.cMinute, r.cSecond, r.nMilliSec, r.Object_ID, r.fRadarSpeed0,
                    r.fRadarPos0, r.fRadarSpeedLast, r.fRadarPosLast, r.cSpeed, r.fRadarSpeedRatio, v, rate,
                    r.cRoadLane, t1);
      AppendAanlysisSpd1Csv(1, d.text);
      if (lm.BMP_SAVE == 11) speed_bmp(v);
    }
    int tolerance = set.SPEED_DIVIATION_IMAGE[0];
    if constexpr (!loop) {
      // In the plain form the tolerance depends on the speed: ImageToleranceBand gets it together
      // with the general tolerance and FILE_DIVIATION_IMAGE. The loop form keeps the general one.
      set.LoadFileDeviationImage();
      tolerance = decision::ImageToleranceBand(r.cSpeed, set.SPEED_DIVIATION_IMAGE[0], set.FILE_DIVIATION_IMAGE);
      // The plain form rounds the rate before it becomes the deviation byte that Tail compares
      // with the tolerance.
      SetImageDeviation(r, decision::DeviationByte(RoundValue(rate)));
      d.Log(0, "cam[0] 평균속도[%d] 영상속도[%5.3f] ( div[%d] - [%d] )", r.cSpeed, v, ImageDeviation(r), tolerance);
    } else {
      SetImageDeviation(r, decision::DeviationByte(rate));
    }
    d.ClassifySize(p2, kind2, 2);
    const int bw = d.bw;
    const int bh = d.bh;
    // Direction: the plate moves down the image between the cuts.
    if (!loop && set.OPERATION_MODE == 0) {
      // Rows count downwards, so an approaching plate has the larger y0 in the second cut: 300
      // then 420 gives -120 and passes. 420 then 300 gives 120 and is refused, as is 0; in
      // simulation mode it is logged and the decision goes on.
      const int dy = p1->rcPlate.y0 - p2->rcPlate.y0;
      if (dy >= 0) {
        if (set.SINULATION_MODE == 0) {
          d.Refuse("Cam[%d] X1[%d] X2[%d] Direct[%d] check: vehicle of trigger %d not filed", camera,
                   p1->rcPlate.y0, p2->rcPlate.y0, dy, r.cTriggerIndex);
          MarkRecordFailed(camera, r.cIndex);
          return;
        }
        d.Log(1, "Cam[%d] X1[%d] X2[%d] Direct[%d] check", camera, p1->rcPlate.y0, p2->rcPlate.y0, dy);
      } else {
        d.Log(1, "Cam[%d] X1[%d] X2[%d] Direct[%d]", camera, p1->rcPlate.y0, p2->rcPlate.y0, dy);
      }
    }
    int test_car = 0;
    if constexpr (!loop) {
      if (set.OPERATION_MODE == 0 && set.TEST_CAR_INFO_USED == 1) test_car = FindRegisteredTestCar(t1);
      ClassifyViolationCodeAnpr(d.Cam(), &r, test_car);
      platform::DebugTraceF(
          "camNo[%d] Code: %c/%d(%d), Spd: %d idx:%d cVehicleKind[%d] truck_flag[%d] find_plate[%d] T-index[%d] "
          "nfindTestCar[%d]",
          camera, r.cCode, r.cEnforceKind, r.cLampState, r.cSpeed, r.cIndex, r.cVehicleKind, r.cTruckFlag, p2->nFound,
          r.cTriggerIndex, test_car);
    } else {
      ClassifyViolationCode(d.Cam(), &r);
      platform::DebugTraceF("camNo[%d] Code: %c/%d(%d), Spd: %d idx:%d cVehicleKind[%d] truck_flag[%d] find_plate2[%d]",
                            camera, r.cCode, r.cEnforceKind, r.cLampState, r.cSpeed, r.cIndex, r.cVehicleKind,
                            r.cTruckFlag, p2->nFound);
    }
    auto verdict_trace = [&](const char* end) {
      platform::DebugTraceF("camNo[%d] Code: %c/%d(%d), Spd: %d %5.1f %3.1f idx:%d cVehicleKind[%d] truck_flag[%d] %s",
                            camera, r.cCode, r.cEnforceKind, r.cLampState, r.cSpeed, static_cast<double>(v),
                            static_cast<double>(rate), r.cIndex, r.cVehicleKind, r.cTruckFlag, end);
    };
    const int dev_tolerance = loop ? set.SPEED_DIVIATION_IMAGE[0] : tolerance;
    auto filing_test = [&] {
      return set.OPERATION_MODE == 0 && (r.cCode == 's' || r.cCode == 'S') && r.cSpeed > settings::LoadShared(set.CAR_SPEED_LIMIT) &&
             (!loop || LoopDeviation(r) < set.SPEED_DIVIATION) && ImageDeviation(r) < dev_tolerance;
    };

    if (r.cCode == 'I') {
      verdict_trace("return ");
      if (counters.nCaptureCount > 0) --counters.nCaptureCount;
      ++counters.nPassCount;
      BlankNationwide(t1);
      ++counters.nPassPlateCount;
      if (complete2) {
        view.DisplayPlateNumberOne(camera, p1, r.cVehicleKind, r.cCode, 0);
      } else if (set.SINULATION_MODE == 0) {
        view.DisplayPlateState(camera, "part Plate");
      }
      d.Rate(bw, bh);
      d.InsertList();
      d.ProofImage('O', t1);
      IrisRequestOne(camera, p1, loop ? "IRIS_CTRL_PLATE One - 6" : "IRIS_CTRL_PLATE One - 9");
      if constexpr (!loop) {
        if (test_car != 0 && set.OPERATION_MODE == 0 && set.TEST_CAR_INFO_USED == 1) {
          r.cCode = 'Y';
          r.cFileMade = 1;
          if (FileOne(camera, &r, d.w, d.h, d.t, 9)) view.DisplayCaptureTitle(camera, 3, CodeTitle('Y'));
        }
      }
      return;
    }
    verdict_trace("OK ");
    if (m_bPlateRectLock[camera] == 0) m_rcPlateBox[camera] = p1->rcPlate;
    if (!loop && (set.ENFORCE_IMAGE == 1 || set.ENFORCE_IMAGE == 2)) {
      d.proof = set.ENFORCE_IMAGE == 2 ? p2->rcPlate : p1->rcPlate;
    }
    if (NoPlate(*p1)) {
      d.NotFound(0);
      m_bPlateRectLock[camera] = 0;
      d.proof = {500, 300, 800, 370};
      d.ProofImage('P', "xxxxxxxxxxxx");
      if (filing_test()) {
        p1->rcPlate = d.proof;
        d.FileUnread([&] { d.Log(1, "Not Plate[번호판]... %s[spd:%d]", "not_plate", r.cSpeed); });
        return;
      }
      m_bPlateMiss[camera] = 1;
    } else {
      ++counters.nPlateCount;
      r.cFindPlate = 1;
      if (p1->pl_attr < 0 || p2->pl_attr < 0) {
        d.Log(1, "Plate ENF ANPR proc.[tesk prof.] [%d]_%c/%d find_plate[%d] pl_attr[%d]", camera, r.cCode, r.cIndex,
              p1->nFound, p1->pl_attr);
        if (set.OPERATION_MODE == 0) RequestRecogniserRestart();
        MarkRecordFailed(camera, r.cIndex);
        return;
      }
      BlankNationwide(t1);
      if (complete2) {
        if (d.MisreadFiled(filing_test, [&] {
              d.Log(1, "camNo[%d] Not Plate[오인식]... %s[spd:%d]", camera, t1, r.cSpeed);
            })) {
          return;
        }
        platform::DebugTraceF("번호인식 camNo[%d] : %c/%s, idx:%d", camera, r.cCode, t1, r.cIndex);
      } else if (d.PartReadFiled(filing_test, [&] { d.Log(1, "Not Plate[부분인식]... %s[spd:%d]", t1, r.cSpeed); })) {
        return;
      }
    }
    // The lambda refers to locals of this block, so Tail has to run before the block ends, as it
    // does on the next line. It saves the stacked cuts with the image speed when the loop form
    // finds a deviation.
    if (loop && lm.BMP_SAVE == 9) d.on_deviation = [&] { speed_bmp(v); };
    // Complete is passed as true because the agreement required plate two's text to be complete,
    // and that text is in plate one's record by now.
    d.Tail(loop ? "IRIS_CTRL_PLATE One - 7" : "IRIS_CTRL_PLATE One - 10", true, dev_tolerance);
  } catch (const std::exception&) {
    // The handler logs under the method's name and ends the decision; a standard exception does
    // not reach the queue thread.
    d.Log(1, "Try catch %s [%d]", d.Name(), camera);
  }
}
