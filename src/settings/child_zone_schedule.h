// The children-protection-zone schedule: in the morning and afternoon school periods of
// [AdditionItem] (SAFE_GOTO_SCHOOL, SAFE_AFTER_SCHOOL) the zone is active:
// nChildrenSafeActive is 1, and with USED_CHILDREN_SAFE 1 lane 1 stops enforcing
// (ENFORCE_MODE 0) until the period ends and its saved mode comes back. A check picks the
// period by SAFE_TIME_KIND and starts a checking thread that starts and ends it, one pass
// a second on the station clock. The lane mode is changed in memory only.
//
// The status window owns one schedule: its set-up stores camera one's lane mode in
// m_nSavedLaneMode and runs the check; the main timer runs the check every hour.
#pragma once

#include <atomic>
#include <functional>

#include "platform/sync.h"

class CLocalInfoSet;

class CChildZoneSchedule {
 public:
  // Log lines (flag 1: trace and system log, 0: trace only). The status window passes its
  // LogMessage; the default only traces. Runs on the checking thread too and must not
  // wait for the status window's thread.
  using LogFn = std::function<void(int flag, const char* text)>;

  explicit CChildZoneSchedule(CLocalInfoSet* settings, LogFn log = {});
  ~CChildZoneSchedule();  // ends the checking thread and joins it
  CChildZoneSchedule(const CChildZoneSchedule&) = delete;
  CChildZoneSchedule& operator=(const CChildZoneSchedule&) = delete;

  // Picks the current period and starts the checking thread: 0 when OPERATION_MODE is
  // not 0, else 1.
  int CheckChildrenSafeTime();
  // Starts (1) or ends (0) the zone period.
  void SetChildrenSafeState(int on);
  // Asks the checking thread to end and joins it.
  void StopCheckThread();

  // (start, end) of the periods as HHMMSS numbers: 0 morning, 1 afternoon.
  int m_pSafePeriods[4][2] = {};
  std::atomic<int> m_nSafePeriod{-1};     // the period the thread watches
  std::atomic<int> m_bSafeThreadRun{0};   // the thread's run flag
  std::atomic<int> m_bSafeThreadMade{0};  // a thread was made and has not ended
  int m_nSavedLaneMode = 0;               // lane 1's mode to restore after a period

 private:
  void CheckThread(platform::StopToken& token, int start, int end);
  void Log(int flag, const char* format, ...) __attribute__((format(printf, 3, 4)));

  CLocalInfoSet* m_pEnforceSet;
  LogFn log_;
  platform::StoppableThread m_hSafeThread;
};
