// Small helpers of camera two's decisions (one and two images, both record forms).
#pragma once

#include <cstring>
#include <ctime>
#include <string>
#include <type_traits>

#include "decision/decision_measures.h"
#include "decision/plate_work_record.h"
#include "platform/win_types.h"
#include "services/vehicle_record.h"
#include "settings/local_info_set.h"

namespace camera_two {

constexpr UINT kSignalResult = 264;                              // 0x41A: a signal violation's plate result
constexpr plate::PixelRect kNoPlateBox{500, 300, 800, 370};      // the box of a vehicle without a plate

template <typename R>
constexpr bool kLoopForm = std::is_same_v<R, DtuInfoLoop>;

// A leading "전국" (nationwide plate) is blanked.
inline void BlankNation(char* text) {
  if (std::memcmp(text, "전국", 4) == 0) std::memset(text, ' ', 4);
}

inline std::string TextOf(const PlateWorkRecord* r) {
  return std::string(r->szPlateText, strnlen(r->szPlateText, sizeof(r->szPlateText)));
}

inline int Width(const plate::PixelRect& r) { return r.x1 - r.x0; }
inline int Height(const plate::PixelRect& r) { return r.y1 - r.y0; }

inline void DecrementIfPositive(int& word) {
  if (settings::LoadShared(word) > 0) settings::AddShared(word, -1);
}

// The loop deviation and the image deviation of a record (the ANPR form has only the
// second, in its one byte).
inline int LoopDeviation(const DtuInfoLoop& D) { return D.cSpeedDeviation[0]; }
inline int LoopDeviation(const DtuInfo&) { return 0; }
inline int ImageDeviation(const DtuInfoLoop& D) { return D.cSpeedDeviation[1]; }
inline int ImageDeviation(const DtuInfo& D) { return D.cSpeedDeviation; }

// The capture time of the record from a time_t and its milliseconds.
template <typename R>
void SetClockTime(R* D, time_t t, WORD millis) {
  struct tm tmv = {};
  localtime_r(&t, &tmv);
  D->Year = static_cast<WORD>(tmv.tm_year + 1900);
  D->cMonth = static_cast<BYTE>(tmv.tm_mon + 1);
  D->cDay = static_cast<BYTE>(tmv.tm_mday);
  D->cHour = static_cast<BYTE>(tmv.tm_hour);
  D->cMinute = static_cast<BYTE>(tmv.tm_min);
  D->cSecond = static_cast<BYTE>(tmv.tm_sec);
  D->nMilliSec = millis;
}

// The capture time of a radar-mode record from the entry's DTU time text.
inline void SetDtuTime(DtuInfo* D, const char* dtu_time) {
  const RecordTime rt = RecordTimeFromText(dtu_time);
  D->Year = static_cast<WORD>(rt.year);
  D->cMonth = static_cast<BYTE>(rt.month);
  D->cDay = static_cast<BYTE>(rt.day);
  D->cHour = static_cast<BYTE>(rt.hour);
  D->cMinute = static_cast<BYTE>(rt.minute);
  D->cSecond = static_cast<BYTE>(rt.second);
  D->nMilliSec = static_cast<WORD>(rt.millis);
}

// A speed that reaches the station's limit (less one km/h): the over-limit flag.
inline bool OverLimit(const CLocalInfoSet& set, int speed) {
  const int limit = set.THIS_PROGRAM_KIND == 2 ? settings::LoadShared(set.TRUCK_SPEED_LIMIT) : settings::LoadShared(set.CAR_SPEED_LIMIT);
  return (set.THIS_PROGRAM_KIND == 1 || set.THIS_PROGRAM_KIND == 2) && speed + 1 >= limit;
}

}  // namespace camera_two
