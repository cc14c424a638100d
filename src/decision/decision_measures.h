// Measurements and rules that the decisions of both cameras share: the loop length and
// loop-speed deviation, the radar speed of a vehicle from its radar object record, the
// radar and image-speed tolerance bands, the agreement of two plate readings, the
// evidence picture names and the stop-line record. Each takes what differs between the
// cameras (the camera index, the section length, the rounding) as a parameter.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win_types.h"
#include "services/shared_records.h"

class CLocalInfoSet;

namespace decision {

// The loop length (decimetres) the vehicle length discounts, by LOOP_INSTALL_RECT and
// LOOP_DET_VERSION.
inline int LoopLengthDiscount(int install_rect, int det_version) {
  if (install_rect == 0 && det_version == 1) return 15;
  if (install_rect == 0 && det_version == 2) return 9;
  if (install_rect == 1 && det_version == 1) return 18;
  if (install_rect == 1 && det_version == 2) return 12;
  return 0;
}

// speed x ((occ1 + occ2) / 2) x 100 / 36 / 1000 in integer steps, minus the discount; the
// low byte of it (a negative length wraps), 0 below 35 km/h.
inline uint8_t LoopVehicleLength(int speed, uint32_t occupancy1, uint32_t occupancy2, int discount) {
  if (speed < 35) return 0;
  const int64_t average = (static_cast<int64_t>(occupancy1) + occupancy2) / 2;
  const int64_t length = static_cast<int64_t>(speed) * average * 100 / 36 / 1000 - discount;
  return static_cast<uint8_t>(static_cast<uint64_t>(length) & 0xFF);
}

// A loop speed "%03d.%02d" of its whole and hundredth bytes, read as a number.
inline double LoopSpeedValue(int whole, int hundredths) {
  char text[32];
  std::snprintf(text, sizeof(text), "%03d.%02d", whole, hundredths);
  return std::strtod(text, nullptr);
}

// The relative difference of two loop speeds in percent, truncated (0 when both are 0):
// 200A/(A+B) - 100 when A >= B, else 100 - 200A/(A+B).
inline int LoopSpeedDeviation(double a, double b) {
  if (!(a + b > 0.0) || !std::isfinite(a) || !std::isfinite(b)) return 0;
  const double d = a >= b ? 200.0 * a / (a + b) - 100.0 : 100.0 - 200.0 * a / (a + b);
  return static_cast<int>(d);
}

// The radar tolerance (percent) by the first radar speed: up to 19.9 km/h 1000, then the
// bands 20.0-24.9 DIFF2, 25.0-29.9 DIFF3, 30.0-34.9 DIFF4, 35.0-39.9 DIFF5 and from 40.0
// DIFF; a speed between two bands (19.95, 24.95 ...) has the tolerance 0. `diff` holds
// SPEED_DIVATION_DIFF and SPEED_DIVATION_DIFF2 to 5.
inline int RadarToleranceBand(float v_first, const int diff[5]) {
  if (v_first <= 19.9f) return 1000;
  if (v_first >= 20.0f && v_first <= 24.9f) return diff[1];
  if (v_first >= 25.0f && v_first <= 29.9f) return diff[2];
  if (v_first >= 30.0f && v_first <= 34.9f) return diff[3];
  if (v_first >= 35.0f && v_first <= 39.9f) return diff[4];
  if (v_first >= 40.0f) return diff[0];
  return 0;
}

// The image-speed tolerance of a plain-form vehicle by its speed: below 10 the base
// (SPEED_DIVIATION_IMAGE), 10-14 FILE_DIVIATION_IMAGE2 ... 40-44 FILE_DIVIATION_IMAGE8,
// 45 and above FILE_DIVIATION_IMAGE1. `file` holds FILE_DIVIATION_IMAGE1 to 8.
inline int ImageToleranceBand(int speed, int base, const int file[8]) {
  if (speed < 10) return base;
  if (speed >= 45) return file[0];
  return file[1 + (speed - 10) / 5];
}

// |rate| truncated, as the one byte the record holds: a deviation beyond 255 % is kept at
// 255 so that it never wraps into a small one.
inline uint8_t DeviationByte(double rate) {
  if (!std::isfinite(rate)) return 255;
  const double a = std::fabs(rate);
  return a >= 255.0 ? 255 : static_cast<uint8_t>(a);
}

}  // namespace decision

// The vehicle length (decimetres, 0 below 35 km/h, kept within 0-255 where
// decision::LoopVehicleLength keeps the low byte) and the loop-speed deviation in whole
// percent (decision::LoopSpeedDeviation) of one vehicle of camera two's loop form.
struct LoopMeasures {
  int length = 0;
  int deviation = 0;
  bool truck = false;  // the length is above 65 dm
};
LoopMeasures MeasureLoopVehicle(int speed, BYTE speed1, BYTE speed1_dec, BYTE speed2, BYTE speed2_dec,
                                DWORD occupancy1, DWORD occupancy2, int install_rect, int det_version);

// The radar speed of a vehicle from the radar object record of its trigger.
enum class RadarVerdict {
  kAccepted,
  kBadSampleCount,   // no sample, or more than the record holds
  kSingleSample,     // one sample with RADAR_OBJECT_CNT 1 and RADAR_KIND 0
  kObjectMismatch,   // the record holds another object
  kNotFinite,        // a sample or a result that is not a number
  kNoFirstSpeed,     // the first speed is 0 or less: no change ratio can be made
  kChangeTooLarge,   // start and end speed differ by the allowed change or more
  kNoSpeed,          // the whole speed is 0 or less
  kOutOfRange,       // the whole speed does not fit the record's byte (above 255)
};
struct RadarSpeed {
  RadarVerdict verdict = RadarVerdict::kBadSampleCount;
  int object_id = 0;      // the object of the trigger
  int record_id = 0;      // the object the record holds
  int lane = 0;
  int count = 0;          // samples
  float samples[100] = {};  // the samples' speeds as read (one copy of the record)
  int bad_sample = -1;      // the first sample that is not a number
  bool section_fallback = false;  // SPEED_AVG_CHECK 3/4 with no sample in the section
  float start_speed = 0, start_dist = 0, end_speed = 0, end_dist = 0;
  float section_length = 0;
  int section_count = 0;
  float section_sum = 0;
  int allowed_percent = 0;
  float allowed = 0;      // km/h
  float change = 0;       // km/h
  float change_percent = 0;
  float avg_ends = 0, avg_all = 0, avg_section = 0;
  double radar_speed = 0;  // by SPEED_AVG_CHECK
  int speed = 0;           // whole km/h
};
// camera selects SPEED_DATA_METER1 or 2; `truncate` takes the whole speed toward zero
// instead of rounding (the two-image form with OPERATION_MODE 0 and DEBUG_LOG_CHECK 1);
// `band_gaps` takes camera one's tolerance bands (decision::RadarToleranceBand, with
// gaps between them) in place of RadarAllowedPercent. The radar links write the record
// while it is read: it is copied whole under the block's lock (CShareBlockLock of
// RADARPROCESSINFO) before use.
RadarSpeed DetermineRadarSpeed(const RadarProcessInfo* block, int object_id, int camera, const CLocalInfoSet& set,
                               bool truncate, bool band_gaps = false);
// The allowed change in percent of the start speed, in camera two's bands: each band runs
// up to the next one's start, so there is no gap (19.95 km/h takes 1000). Camera one's
// decision::RadarToleranceBand keeps the gaps between its bands.
int RadarAllowedPercent(float start_speed, const CLocalInfoSet& set);

// Whether the character of a plate text is read (not a blank, '?' or NUL).
inline bool PlateCharRead(char c) { return c != ' ' && c != '?' && c != '\0'; }
// Whether all `n` characters are read.
bool PlateTextRead(const char* text, int n);
// The agreement of the first and second plate readings: by the shape of the second
// reading's box (width / height above 4.75: class and serial number, else the serial
// number only) on the positions of the second reading's kind (kind 19 one further);
// `strict` (normal operation of the ANPR form) also needs every character of both
// readings read and equal.
bool PlateReadingsAgree(const char* first, const char* second, int second_kind, double box_ratio, bool strict,
                        bool kind19_positions);

// "%s/%02d%02d-%02d%02d%02d%03d-%d-%03d-%5.1f- %03d-%s-E.jpg" (deviation >= 0) or with
// "--" (negative): the evidence picture name of a vehicle.
std::string EvidenceImageName(const char* folder, int month, int day, int hour, int minute, int second,
                              int millisecond, int number, int speed, float image_speed, float deviation,
                              const char* plate_text);

// The 26-byte stop-line record.
struct StopLineFields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
  int cameras = 0;
  int violations = 0;  // the cameras' stop-line violation flags summed
  int waits = 0;
  int lamp_cycle = 0;
  int red_trigger_time = 0;
  int cross_length = 0;
};
std::array<BYTE, 26> BuildStopLineRecord(const StopLineFields& f);

// The capture time of an ANPR entry from its time text "yyyymmddhhmmssmmm" (a character
// that is not a digit counts as 0).
struct RecordTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millis = 0;
};
RecordTime RecordTimeFromText(const char* text);
