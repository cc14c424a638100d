/*
 * Builds TIMEB32 stamps from the platform clock's local time and copies them as raw bytes to and
 * from the per-camera records of the settings object.
 */
#include "camera/camera_time.h"

#include <cstring>
#include <ctime>

#include "platform/clock.h"
#include "settings/local_info_set.h"

namespace {

// Milliseconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpoch1601To1970Ms = 11644473600000LL;

}  // namespace

TIMEB32 FtimeNow() { return FtimeNow(nullptr); }

TIMEB32 FtimeRetaken(int* year) {
  int y = 0;
  TIMEB32 t = FtimeNow(&y);
  // A second early year is returned as it is, so the caller must look at *year.
  if (y < 2000) {
    Sleep(1);
    t = FtimeNow(&y);
  }
  if (year != nullptr) *year = y;
  return t;
}

TIMEB32 FtimeNow(int* year) {
  const SYSTEMTIME local = platform::CurrentClock().LocalTime();
  if (year != nullptr) *year = local.wYear;
  const int64_t local_ms = platform::SystemTimeToMs(local) - kEpoch1601To1970Ms;
  const time_t now = time(nullptr);
  struct tm parts = {};
  localtime_r(&now, &parts);
  const long gmtoff = parts.tm_gmtoff;
  TIMEB32 t = {};
  // The clock gives local time, so the zone offset comes off to reach UTC: with gmtoff 32400, nine
  // hours are subtracted and timezone becomes -540.
  t.time = static_cast<int32_t>(local_ms / 1000 - gmtoff);
  t.millitm = local.wMilliseconds;
  t.timezone = static_cast<int16_t>(-gmtoff / 60);
  t.dstflag = static_cast<int16_t>(parts.tm_isdst > 0 ? 1 : 0);
  return t;
}

TIMEB32 GetEventTime(const CLocalInfoSet& settings, int camera, int record) {
  TIMEB32 t = {};
  // A bad index yields a zeroed stamp, not an error.
  if (camera < 0 || camera > 3 || record < 0 || record > 1) return t;
  static_assert(sizeof(settings.byFrameTimeRecord[0][0]) == sizeof(TIMEB32));
  std::memcpy(&t, settings.byFrameTimeRecord[camera][record], sizeof(t));
  return t;
}

void SetEventTime(CLocalInfoSet& settings, int camera, int record, const TIMEB32& t) {
  if (camera < 0 || camera > 3 || record < 0 || record > 1) return;
  std::memcpy(settings.byFrameTimeRecord[camera][record], &t, sizeof(t));
}
