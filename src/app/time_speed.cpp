// Time-of-day speed limits: two periods of [OperationInfo], each with its own car and
// truck limits and load speeds, checked by the one-minute timer.
#include <cstdio>

#include "app/tarvelo_dlg.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "settings/local_info_set.h"

namespace {

// A period value of 255 (or one that is not a speed) is "not set": it never becomes a
// working limit.
bool SpeedSet(int value) { return value > 0 && value < 255; }

// The callers fill this by position, and all four members are int: a changed order would still
// compile and would swap limits with load speeds.
struct Period {
  int car_limit;
  int truck_limit;
  int car_load;
  int truck_load;
};

// Copies the period's set values into the working limits and writes them; returns after
// logging when the period sets none.
void ApplyPeriod(CTarveloDlg& dlg, int trace_number, int hour, const Period& p) {
  CLocalInfoSet& s = *dlg.m_pEnforceSet;
  char text[256];
  std::snprintf(text, sizeof(text),
                "** 시간별 속도 변경%d Time[%d] Car[%d->%d, %d->%d] Truck[%d->%d, %d->%d] **", trace_number, hour,
                settings::LoadShared(s.CAR_LOAD_SPEED), p.car_load, settings::LoadShared(s.TRUCK_LOAD_SPEED), p.truck_load, settings::LoadShared(s.CAR_SPEED_LIMIT), p.car_limit,
                settings::LoadShared(s.TRUCK_SPEED_LIMIT), p.truck_limit);
  const bool any = SpeedSet(p.car_load) || SpeedSet(p.truck_load) || SpeedSet(p.car_limit) || SpeedSet(p.truck_limit);
  // Nothing is stored or saved here, but the caller still marks the period as applied, so this
  // line is not logged again at each timer check.
  if (!any) {
    dlg.WriteMainLogF(1, "** 시간별 속도 변경%d Time[%d]: 설정값 없음(255), 변경 안함 **", trace_number, hour);
    return;
  }
  // Each value is judged alone: with a car limit of 80 and a truck limit of 255, the car limit
  // changes and the truck limit keeps its working value.
  if (SpeedSet(p.car_load)) settings::StoreShared(s.CAR_LOAD_SPEED, p.car_load);
  if (SpeedSet(p.truck_load)) settings::StoreShared(s.TRUCK_LOAD_SPEED, p.truck_load);
  if (SpeedSet(p.car_limit)) settings::StoreShared(s.CAR_SPEED_LIMIT, p.car_limit);
  if (SpeedSet(p.truck_limit)) settings::StoreShared(s.TRUCK_SPEED_LIMIT, p.truck_limit);
  // Worked out from the working limit after the stores above, not from the period, so it stays
  // right when the period leaves that limit unset. A limit of 100 gives 95; kind 2 follows the
  // truck limit and kind 1 the car limit.
  if (s.THIS_PROGRAM_KIND == 2) {
    settings::StoreShared(s.nLimitEnforceSpeed, settings::LoadShared(s.TRUCK_SPEED_LIMIT) - 5);
  } else if (s.THIS_PROGRAM_KIND == 1) {
    settings::StoreShared(s.nLimitEnforceSpeed, settings::LoadShared(s.CAR_SPEED_LIMIT) - 5);
  }
  // The text was formatted before the stores, so the left side of each arrow is the value that was
  // in force until now.
  dlg.WriteMainLog(1, text);
  s.SaveSpeedLimit(1);
  s.SaveSpeedLimit(2);
  if (dlg.m_pDcamControlDlg) dlg.m_pDcamControlDlg->ChangeEnforceSpeed(3);
}

}  // namespace

// For a period that runs past midnight: start 22 and end 6 match hours 22, 23 and 0 to 5. With a
// start before the end, such as 7 and 20, the test would hold at every hour, so the caller must
// choose between this and ApplyTimeSpeed1.
void CTarveloDlg::ApplyTimeSpeed1Overnight() {
  const CLocalInfoSet& s = *m_pEnforceSet;
  const int h = platform::CurrentClock().LocalTime().wHour;
  if (!((h >= s.TIMESPEED_START1 && h <= 23) || (h >= 0 && h < s.TIMESPEED_END1))) return;
  // The timer comes back each minute; the flag keeps the limits from being stored, saved and
  // logged again every time.
  if (m_bTimeSpeed1Applied == 1) return;
  ApplyPeriod(*this, 1, h,
              {s.TIME_CAR_SPEED_LIMIT1, s.TIME_TRUCK_SPEED_LIMIT1, s.TIME_CAR_SPEED_LOAD1, s.TIME_TRUCK_SPEED_LOAD1});
  m_bTimeSpeed1Applied = 1;
  // Applying one period re-arms the other. The flags are not cleared when the hour leaves a
  // period, so a period is applied again only after the other one has been.
  m_bTimeSpeed2Applied = 0;
}

// For a period within one day: start 7 and end 20 match hours 7 to 19. It shares its flag with the
// overnight form, and a start equal to or after the end matches no hour.
void CTarveloDlg::ApplyTimeSpeed1() {
  const CLocalInfoSet& s = *m_pEnforceSet;
  const int h = platform::CurrentClock().LocalTime().wHour;
  if (!(s.TIMESPEED_START1 <= h && h < s.TIMESPEED_END1)) return;
  if (m_bTimeSpeed1Applied == 1) return;
  ApplyPeriod(*this, 2, h,
              {s.TIME_CAR_SPEED_LIMIT1, s.TIME_TRUCK_SPEED_LIMIT1, s.TIME_CAR_SPEED_LOAD1, s.TIME_TRUCK_SPEED_LOAD1});
  m_bTimeSpeed1Applied = 1;
  m_bTimeSpeed2Applied = 0;
}

// Overnight form for the second period, with the same midnight rule as the first; trace number 3
// tells it apart in the log.
void CTarveloDlg::ApplyTimeSpeed2Overnight() {
  const CLocalInfoSet& s = *m_pEnforceSet;
  const int h = platform::CurrentClock().LocalTime().wHour;
  if (!((h >= s.TIMESPEED_START2 && h <= 23) || (h >= 0 && h < s.TIMESPEED_END2))) return;
  if (m_bTimeSpeed2Applied == 1) return;
  ApplyPeriod(*this, 3, h,
              {s.TIME_CAR_SPEED_LIMIT2, s.TIME_TRUCK_SPEED_LIMIT2, s.TIME_CAR_SPEED_LOAD2, s.TIME_TRUCK_SPEED_LOAD2});
  m_bTimeSpeed2Applied = 1;
  m_bTimeSpeed1Applied = 0;
}

// Same-day form for the second period; the end hour itself is already outside it.
void CTarveloDlg::ApplyTimeSpeed2() {
  const CLocalInfoSet& s = *m_pEnforceSet;
  const int h = platform::CurrentClock().LocalTime().wHour;
  if (!(s.TIMESPEED_START2 <= h && h < s.TIMESPEED_END2)) return;
  if (m_bTimeSpeed2Applied == 1) return;
  ApplyPeriod(*this, 4, h,
              {s.TIME_CAR_SPEED_LIMIT2, s.TIME_TRUCK_SPEED_LIMIT2, s.TIME_CAR_SPEED_LOAD2, s.TIME_TRUCK_SPEED_LOAD2});
  m_bTimeSpeed2Applied = 1;
  m_bTimeSpeed1Applied = 0;
}
