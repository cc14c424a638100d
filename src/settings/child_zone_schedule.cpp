/*
 * Switches the children's zone on and off by the clock, using a worker thread that handles one
 * period and then ends. CheckChildrenSafeTime picks the period and starts the thread; CheckThread
 * compares the time once a second and calls SetChildrenSafeState at the start and the end. The run
 * flag and the stop token both end the loop, while the made flag keeps repeated checks from
 * starting a second thread. m_nSavedLaneMode must be filled before a period can end, as the end
 * writes it back to the lane.
 */
#include "settings/child_zone_schedule.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "platform/clock.h"
#include "platform/trace.h"
#include "settings/local_info_set.h"

namespace {

// The local time as the number HHMMSS.
int NowHhmmss() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  // 08:05:09 gives 80509, so times of one day compare as plain numbers; midnight starts again at
  // 0.
  return t.wHour * 10000 + t.wMinute * 100 + t.wSecond;
}

}  // namespace

CChildZoneSchedule::CChildZoneSchedule(CLocalInfoSet* settings, LogFn log)
    : m_pEnforceSet(settings), log_(std::move(log)) {}

// The thread's function uses this object, so it must be joined before the members go.
CChildZoneSchedule::~CChildZoneSchedule() { StopCheckThread(); }

void CChildZoneSchedule::Log(int flag, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  if (log_) {
    log_(flag, text);
  } else {
    platform::DebugTrace(text);
  }
}

int CChildZoneSchedule::CheckChildrenSafeTime() {
  CLocalInfoSet& s = *m_pEnforceSet;
  if (s.OPERATION_MODE != 0) return 0;
  if (s.nChildrenSafeActive == 1) {
    platform::DebugTrace(s.USED_CHILDREN_SAFE == 1 ? "어린이보호구역 단속중지[운영] ~~~"
                                                   : "어린이보호구역 할증 단속 중....");
    return 1;
  }
  if (m_bSafeThreadMade == 1) {
    Log(1, "어린이보호구역 시작시간 설정 완료 !!![Kind: %d]", s.SAFE_TIME_KIND);
    return 1;
  }
  // A thread of an earlier check is ending: let it end before its period changes.
  if (m_hSafeThread.running()) StopCheckThread();

  // The settings hold hours and minutes, and the factor adds the seconds: 830 becomes 83000,
  // comparable with NowHhmmss.
  m_pSafePeriods[0][0] = s.nSafeGotoStart * 100;
  m_pSafePeriods[0][1] = s.nSafeGotoEnd * 100;
  m_pSafePeriods[1][0] = s.nSafeAfterStart * 100;
  m_pSafePeriods[1][1] = s.nSafeAfterEnd * 100;

  m_nSafePeriod = -1;
  const int t = NowHhmmss();
  const int kind = s.SAFE_TIME_KIND;
  if (kind == 1 || kind == 3) {
    // With a morning of 80000 to 90000, both 70000 and 83000 pick period 0, and 90000 does not.
    // Before the start the thread simply waits.
    if (!(t > m_pSafePeriods[0][0] && t >= m_pSafePeriods[0][1])) m_nSafePeriod = 0;
  }
  if (kind == 2 || kind == 3) {
    // The afternoon can be picked as soon as the morning's end has passed, long before its own
    // start. With kind 3, the exact second of the morning's end picks neither, which leaves it to
    // a later check.
    if (t > m_pSafePeriods[0][1] && t < m_pSafePeriods[1][1]) m_nSafePeriod = 1;
  }

  if (m_nSafePeriod >= 0) {
    const int start = m_pSafePeriods[m_nSafePeriod][0];
    const int end = m_pSafePeriods[m_nSafePeriod][1];
    // Set before Start, because the loop tests it first and would otherwise leave at once.
    m_bSafeThreadRun = 1;
    // Made before the thread runs: a period that has already ended stops the thread in its
    // first pass, and its clear must not be overwritten, or no later check would start one.
    m_bSafeThreadMade = 1;
    m_hSafeThread.Start([this, start, end](platform::StopToken& token) { CheckThread(token, start, end); },
                        "ChildSafeCheck");
    return 1;
  }
  Log(0, "어린이보호구역 설정시각 아님!!![Kind: %d/ Time: %06d]", kind, t);
  // The result is 1 even when no period was picked and no thread started.
  return 1;
}

void CChildZoneSchedule::SetChildrenSafeState(int on) {
  CLocalInfoSet& s = *m_pEnforceSet;
  const int period = m_nSafePeriod;
  const int side = on == 1 ? 0 : 1;
  // Used for the log line only; the range test keeps an unset period (-1) from indexing the table.
  const int edge = (period >= 0 && period < 4) ? m_pSafePeriods[period][side] : 0;
  char text[128];
  if (on == 1) {
    std::snprintf(text, sizeof(text), "CHILDREN Safe Start ~~~ %d [%d]", 1, edge);
    settings::StoreShared(s.nChildrenSafeActive, 1);
    if (s.USED_CHILDREN_SAFE == 1) settings::StoreShared(s.ENFORCE_MODE[0], 0);
  } else {
    std::snprintf(text, sizeof(text), "CHILDREN Safe STOP !!! %d [%d]", 0, edge);
    settings::StoreShared(s.nChildrenSafeActive, 0);
    if (s.USED_CHILDREN_SAFE == 1) settings::StoreShared(s.ENFORCE_MODE[0], m_nSavedLaneMode);
  }
  Log(1, "%s", text);
}

// Does not end a running period: nChildrenSafeActive and the lane mode stay as they are.
void CChildZoneSchedule::StopCheckThread() {
  m_bSafeThreadRun = 0;
  m_hSafeThread.Stop(INFINITE);
}

void CChildZoneSchedule::CheckThread(platform::StopToken& token, int start, int end) {
  int started = 0;
  while (m_bSafeThreadRun == 1 && !token.stop_requested()) {
    const int t = NowHhmmss();
    if (t == start && started == 0) {
      SetChildrenSafeState(1);
      started = 1;
    }
    if (t == end && started == 1) {
      SetChildrenSafeState(0);
      m_bSafeThreadRun = 0;
    }
    // A pass can step over the exact second, for example from 85959 to 90001, so any later time
    // ends the period too.
    if (started == 1 && t >= end) {
      SetChildrenSafeState(0);
      m_bSafeThreadRun = 0;
    }
    if (started == 0) {
      // Covers a thread started in the middle of a period, or a missed start second.
      if (start <= t && t < end) {
        SetChildrenSafeState(1);
        started = 1;
      }
      // The period was over before it could be started; the lane still gets its saved mode and the
      // thread ends.
      if (t >= end) {
        SetChildrenSafeState(0);
        m_bSafeThreadRun = 0;
      }
    }
    if (m_bSafeThreadRun != 1) break;
    if (!token.SleepOrStop(1000)) break;
  }
  // Cleared on every way out of the loop, so that a later check can start a thread for the next
  // period.
  m_bSafeThreadMade = 0;
}
