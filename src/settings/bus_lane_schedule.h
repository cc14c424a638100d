// The bus-lane schedule: a lane set to bus-lane enforcement (ENFORCE_MODE_n 2) enforces
// only in the periods that the calendar BusPrivLane.dat gives for the day, or, on days
// the calendar does not list, in the daily period BUSLANE_START_STOP. A check picks
// today's period and starts a checking thread that starts and ends it, one pass a
// second on the station clock. Works in a speed system in normal operation only.
//
// The calendar: one line per period, 28 characters and a line feed,
//   yyyy?mm?dd?HH?MM?SS?HH?MM?SS   (date, start time, end time; '?' any separator)
// Only lines that begin with "20" count.
//
// The main dialog owns one schedule. Every change of nBusLaneState is posted to the main
// window (the edition's title) as 0x410, wParam 211, lParam the camera index. The notice
// is posted, not sent: the main dialog's thread may be joining the checking thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sync.h"
#include "platform/win_types.h"

class CLocalInfoSet;

// One period of the calendar, each a number yyyymmddhhmmss (day with hhmmss 000000).
struct BusLaneCalendarEntry {
  int64_t day;
  int64_t start;
  int64_t end;
};
static_assert(sizeof(BusLaneCalendarEntry) == 24);

// A period line kept by the parser: its 28 characters and a NUL.
struct BusLaneCalendarLine {
  char text[29];
};

inline constexpr int kBusLaneLineBytes = 29;    // 28 characters and the line feed
inline constexpr int kBusLaneReadBytes = 6000;  // the most of the calendar that is read

// Keeps the period lines of a calendar text: every line that ends with a line feed (a
// CR before it is dropped), begins with "20", has at least 28 characters and digits in
// every number column. Its first 28 characters go into the next record of `table`;
// lines past `capacity` records, other lines and bytes after the last line feed are
// skipped. Returns the number kept. Never reads past `length` nor writes past the table.
int ParseBusLaneCalendar(const char* bytes, size_t length, BusLaneCalendarLine* table, int capacity);

// The entry of a kept line.
BusLaneCalendarEntry MakeBusLaneEntry(const BusLaneCalendarLine& line);

// Notice of a bus-lane state change to the main window.
inline constexpr UINT kBusLaneNoticeMessage = 0x410;
inline constexpr WPARAM kBusLaneNoticeCode = 211;

class CBusLaneSchedule {
 public:
  // Log lines of the schedule (flag 1: trace and system log). The main dialog passes the
  // decision's WriteEnforceLog; the default only traces. The function runs on the
  // checking thread too and must not wait for the main window.
  using LogFn = std::function<void(int flag, const char* text)>;

  explicit CBusLaneSchedule(CLocalInfoSet* settings, LogFn log = {});
  ~CBusLaneSchedule();  // ends the checking thread and joins it
  CBusLaneSchedule(const CBusLaneSchedule&) = delete;
  CBusLaneSchedule& operator=(const CBusLaneSchedule&) = delete;

  // Loads the calendar and chooses today's period for camera k (0 to 3). 0 when the
  // file is missing or holds no period line (or k is no camera), else 1.
  int LoadBusLaneCalendar(int camera);
  // Chooses today's period and starts the checking thread. When a new thread starts, a
  // thread of an earlier check is ended and joined first (a period it was running ends
  // with its "Stop BUS_LANE" line and notice); a check that starts no thread leaves an
  // earlier thread running. The checking thread works on a copy of its period, so no
  // table it reads is ever freed under it.
  void CheckBusLaneTime(int camera);
  // Starts (on 1) or ends (on 0) a period, sets nBusLaneState and posts the notice.
  void NotifyBusLaneState(int camera, int on, int state);
  // Asks the checking thread to end and joins it; the period is left as it stands.
  void StopCheckThread();

  // Station path of the calendar: the data folder on the settings' data drive.
  std::string CalendarPath() const;
  // A copy of the loaded entries.
  std::vector<BusLaneCalendarEntry> Calendar() const;

  std::atomic<int> m_nBusLaneCount{0};     // entries loaded
  std::atomic<int> m_nBusLaneIndex{-1};    // entry the checking thread watches
  std::atomic<int> m_bCreateBusThread{0};  // today's period is set, until it ended
  std::atomic<int> m_bBusLaneActive{0};    // the period runs
  std::atomic<int> bBusThreadRunFlag{0};   // the checking thread runs

 private:
  void CheckThread(platform::StopToken& token, BusLaneCalendarEntry entry, uint64_t generation);
  void Log(int flag, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // nBusLaneState = state; m_nTriggerType = 0 when the camera is in night mode; notice.
  void SetStateAtNight(int camera, int state);
  void PostNotice(int camera);

  CLocalInfoSet* m_pEnforceSet;
  LogFn log_;
  mutable std::mutex calendar_mutex_;
  std::vector<BusLaneCalendarEntry> calendar_;  // m_pBusLaneCalendar
  uint64_t calendar_generation_ = 0;            // grows with every new table
  platform::StoppableThread hBusLaneThread;
};
