// Measurements and rules that the decisions of both cameras share: the loop length and
// loop-speed deviation, the radar speed of a vehicle from its radar object record, the
// image-speed deviation limit by speed, the agreement of two plate readings, the
// evidence picture names and the stop-line record. Each takes what differs between the
// cameras (the camera index, the section length, the rounding) as a parameter.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/win_types.h"
#include "services/shared_records.h"

class CLocalInfoSet;

// The loop length correction K in decimetres by LOOP_INSTALL_RECT and LOOP_DET_VERSION
// (0/1 15, 0/2 9, 1/1 18, 1/2 12, else 0).
int LoopLengthCorrection(int install_rect, int det_version);

// The vehicle length (decimetres, 0 below 35 km/h, kept within a byte) and the loop-speed
// deviation in whole percent of one vehicle of the loop form.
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
// instead of rounding (the two-image form with OPERATION_MODE 0 and DEBUG_LOG_CHECK 1).
RadarSpeed DetermineRadarSpeed(const RadarProcessInfo* block, int object_id, int camera, const CLocalInfoSet& set,
                               bool truncate);
// The allowed change in percent of the start speed.
int RadarAllowedPercent(float start_speed, const CLocalInfoSet& set);

// The image-speed deviation limit `div` (whole percent) of a speed (km/h).
int ImageDeviationLimit(int speed, const CLocalInfoSet& set);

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
