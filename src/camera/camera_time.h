// Time stamps of the camera side: the original platform's _ftime over the station clock,
// and the two per-camera time records of the settings object that the 3-megapixel path
// compares (the grab loop's frame time and the trigger loops' DTU event time).
#pragma once

#include "services/shared_records.h"

class CLocalInfoSet;

// The current time as _ftime gives it: seconds since 1970 (UTC), milliseconds, the
// local zone's minutes west of UTC and its daylight flag.
TIMEB32 FtimeNow();
// The same, with the local year of that moment in *year.
TIMEB32 FtimeNow(int* year);
// A time stamp for a record: a moment whose year is before 2000 (a clock not yet set)
// is taken once more after 1 ms. *year gets the year of the stamp returned.
TIMEB32 FtimeRetaken(int* year);

// byFrameTimeRecord[camera][0] is EventTimeSec_C, the time of the camera's last
// 3-megapixel frame (stamped by the grab loop); [camera][1] is EventTimeSec_D, the time
// of its last 3-megapixel DTU trigger (stamped by the trigger loop). Cameras 0 to 3.
inline constexpr int kEventTimeCamera = 0;
inline constexpr int kEventTimeDtu = 1;
TIMEB32 GetEventTime(const CLocalInfoSet& settings, int camera, int record);
void SetEventTime(CLocalInfoSet& settings, int camera, int record, const TIMEB32& t);
