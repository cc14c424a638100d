/*
 * Picks the bus-lane period that applies to a camera today and runs a thread that switches the
 * trigger type when the period starts and ends. Loading turns the calendar file into lines, then
 * entries, and ends in the check, which prefers a calendar entry over the daily period and hands
 * the thread its own copy. Times are compared as yyyymmddhhmmss numbers. The mutex guards the
 * table, and a generation number tells a finishing thread whether the table is still the one it
 * was started for.
 */
#include "settings/bus_lane_schedule.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "settings/local_info_set.h"

namespace {

// The number columns of a calendar line: year, month, day, start and end times.
struct Column {
  // Position of the number's first character in the line.
  int at;
  int digits;
};
// Entries 0 to 2 are the date, 3 to 5 the start and 6 to 8 the end, each one character apart. The
// last column ends at 26 + 2 = 28, the line length the parser asks for.
constexpr Column kColumns[] = {{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}, {20, 2}, {23, 2}, {26, 2}};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A character that is no digit counts as 0. The line must reach the column's end, which the parser
// has checked for the lines it keeps.
int64_t Number(const char* line, Column c) {
  int64_t v = 0;
  for (int i = 0; i < c.digits; ++i) {
    const char ch = line[c.at + i];
    v = v * 10 + (IsDigit(ch) ? ch - '0' : 0);
  }
  return v;
}

// The local time as the number yyyymmddhhmmss.
int64_t NowNumber(SYSTEMTIME* out = nullptr) {
  SYSTEMTIME t;
  GetLocalTime(&t);
  if (out != nullptr) *out = t;
  // The year is widened first because the result needs 14 digits: 5 March 2024, 07:08:09 becomes
  // 20240305070809.
  return ((int64_t{t.wYear} * 100 + t.wMonth) * 100 + t.wDay) * 1000000 + t.wHour * 10000 + t.wMinute * 100 + t.wSecond;
}

// The hour of a yyyymmddhhmmss number (its characters 8 and 9).
int HourOf(int64_t number) { return static_cast<int>(number / 10000 % 100); }


// Guards the per-camera arrays, which are indexed with this number.
bool IsCamera(int camera) { return camera >= 0 && camera < 4; }

}  // namespace

// Keeps the lines that hold a full period and returns how many were stored, at most `capacity`. A
// line counts once its line feed is found, so text after the last one is not taken.
int ParseBusLaneCalendar(const char* bytes, size_t length, BusLaneCalendarLine* table, int capacity) {
  int kept = 0;
  int line_number = 0;
  size_t start = 0;
  for (size_t i = 0; i < length; ++i) {
    if (bytes[i] != '\n') continue;
    const char* line = bytes + start;
    size_t size = i - start;
    if (size > 0 && line[size - 1] == '\r') --size;
    start = i + 1;
    ++line_number;
    // Lines that do not begin with "20", such as headings or blank lines, are passed over without
    // a trace; only lines that look like a date are reported when they fail.
    if (size < 2 || line[0] != '2' || line[1] != '0') continue;
    // The length is tested before any column is read, so a short line is not read past its end.
    bool digits = size >= 28;
    for (const Column& c : kColumns) {
      for (int d = 0; digits && d < c.digits; ++d) digits = IsDigit(line[c.at + d]);
    }
    if (!digits) {
      platform::DebugTraceF("[BusLane] calendar line %d is no period line: skipped", line_number);
      continue;
    }
    if (kept >= capacity) {
      platform::DebugTraceF("[BusLane] calendar line %d does not fit the table: skipped", line_number);
      continue;
    }
    std::memcpy(table[kept].text, line, 28);
    table[kept].text[28] = '\0';
    ++kept;
  }
  return kept;
}

// A line with 2024 03 05, 07 00 00 and 09 30 00 gives day 20240305000000, start 20240305070000 and
// end 20240305093000. Both times share one date, so an entry lies within a single day.
BusLaneCalendarEntry MakeBusLaneEntry(const BusLaneCalendarLine& line) {
  const char* t = line.text;
  const int64_t date = (Number(t, kColumns[0]) * 100 + Number(t, kColumns[1])) * 100 + Number(t, kColumns[2]);
  BusLaneCalendarEntry e;
  e.day = date * 1000000;
  e.start = e.day + Number(t, kColumns[3]) * 10000 + Number(t, kColumns[4]) * 100 + Number(t, kColumns[5]);
  e.end = e.day + Number(t, kColumns[6]) * 10000 + Number(t, kColumns[7]) * 100 + Number(t, kColumns[8]);
  return e;
}

// ---- CBusLaneSchedule ----

CBusLaneSchedule::CBusLaneSchedule(CLocalInfoSet* settings, LogFn log)
    : m_pEnforceSet(settings), log_(std::move(log)) {}

// The thread uses this object, so it has to be stopped before the members go.
CBusLaneSchedule::~CBusLaneSchedule() { StopCheckThread(); }

std::string CBusLaneSchedule::CalendarPath() const {
  const char drive = m_pEnforceSet->m_szDataDrive[0] ? m_pEnforceSet->m_szDataDrive[0] : 'D';
  return platform::WithDrive(m_pEnforceSet->edition().data_folder, drive) + "/BusPrivLane.dat";
}

// Returns a copy made under the lock, so the caller can go through it while the table changes.
std::vector<BusLaneCalendarEntry> CBusLaneSchedule::Calendar() const {
  std::lock_guard<std::mutex> lock(calendar_mutex_);
  return calendar_;
}

void CBusLaneSchedule::Log(int flag, const char* format, ...) {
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

void CBusLaneSchedule::PostNotice(int camera) {
  HWND main = FindWindow(nullptr, m_pEnforceSet->edition().window_title);
  if (main != nullptr) PostMessage(main, kBusLaneNoticeMessage, kBusLaneNoticeCode, camera);
}

// State and notice are set in day and night alike; only the reset of the trigger type depends on
// the camera's night mode.
void CBusLaneSchedule::SetStateAtNight(int camera, int state) {
  CLocalInfoSet& s = *m_pEnforceSet;
  settings::StoreShared(s.nBusLaneState, state);
  if (settings::LoadShared(s.nNightMode[camera]) == 1) settings::StoreShared(s.m_nTriggerType, 0);
  PostNotice(camera);
}

// Returns 0 for a bad camera number, a file that cannot be opened or one too short for a line. A 1
// can also mean that nothing was read, because a period is already running or chosen.
int CBusLaneSchedule::LoadBusLaneCalendar(int camera) {
  if (!IsCamera(camera)) return 0;
  CLocalInfoSet& s = *m_pEnforceSet;
  if (s.THIS_PROGRAM_KIND == 1 || s.OPERATION_MODE != 0) return 1;
  if (m_bBusLaneActive == 1) {
    platform::DebugTrace("버스전용차로 단속 중 ~~~");
    return 1;
  }
  if (m_bCreateBusThread == 1) {
    platform::DebugTrace("버스전용차로 시작시간 설정 완료 !!!");
    SetStateAtNight(camera, 3);
    return 1;
  }

  // Read as text: CR LF line ends count as one line feed, as on the original platform.
  const std::string path = CalendarPath();
  std::FILE* f = std::fopen(platform::MapPath(path).c_str(), "rb");
  if (f == nullptr) {
    platform::DebugTrace("버스전용차로 달력 화일이 없다....");
    SetStateAtNight(camera, 3);
    return 0;
  }
  // Twice the text size, because in the extreme case each kept line feed has a dropped carriage
  // return before it.
  std::vector<char> raw(2 * kBusLaneReadBytes);
  raw.resize(std::fread(raw.data(), 1, raw.size(), f));
  std::fclose(f);
  std::vector<char> text;
  text.reserve(kBusLaneReadBytes);
  for (size_t i = 0; i < raw.size() && text.size() < static_cast<size_t>(kBusLaneReadBytes); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    text.push_back(raw[i]);
  }

  const int possible = static_cast<int>(text.size()) / kBusLaneLineBytes;
  if (possible == 0) {
    SetStateAtNight(camera, 10);
    platform::DebugTraceF("[%d] BUS_LANE: 달력이 없다..(%s) ", camera, path.c_str());
    return 0;
  }
  std::vector<BusLaneCalendarLine> lines(static_cast<size_t>(possible));
  const int kept = ParseBusLaneCalendar(text.data(), text.size(), lines.data(), possible);
  {
    std::lock_guard<std::mutex> lock(calendar_mutex_);
    calendar_.clear();
    for (int i = 0; i < kept; ++i) calendar_.push_back(MakeBusLaneEntry(lines[static_cast<size_t>(i)]));
    m_nBusLaneCount = kept;
    ++calendar_generation_;
  }
  platform::DebugTrace("버스전용차로 ---------- ~~~");
  // Called after the block above has released the mutex, since the check locks it again and the
  // mutex is not recursive.
  CheckBusLaneTime(camera);
  return 1;
}

void CBusLaneSchedule::CheckBusLaneTime(int camera) {
  if (!IsCamera(camera)) return;
  CLocalInfoSet& s = *m_pEnforceSet;
  // A thread of an earlier check keeps running unless this check starts a new one.
  if (s.TARGET_LANE[camera] != 1) {
    SetStateAtNight(camera, 4);
    Log(1, "[%d] BUS_LANE: 단속차로 아니다 ~~ ", camera);
    return;
  }

  m_nBusLaneIndex = -1;
  SYSTEMTIME now;
  // Dividing and multiplying cuts off the time: 20240305070809 becomes 20240305000000, the form of
  // an entry's `day`.
  const int64_t today = NowNumber(&now) / 1000000 * 1000000;
  const int hour = now.wHour;
  char start_text[32] = {};
  char end_text[32] = {};
  bool daily = false;
  BusLaneCalendarEntry chosen{};
  uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> lock(calendar_mutex_);
    // A new generation keeps the thread of an earlier check from clearing the table when it ends.
    generation = ++calendar_generation_;
    const int count = static_cast<int>(calendar_.size());
    int first = -1;
    for (int i = 0; i < count && first < 0; ++i) {
      if (calendar_[static_cast<size_t>(i)].day == today) first = i;
    }
    if (first >= 0) {
      settings::StoreShared(s.nBusLaneStartKind, 1);
      int pick = -1;
      // Only hours are compared: at 09:50 an entry ending 09:30 is still picked, as 9 <= 9, and
      // the thread then finds the end passed and finishes at once.
      if (hour <= HourOf(calendar_[static_cast<size_t>(first)].end)) {
        pick = first;
      } else if (first + 1 < count && calendar_[static_cast<size_t>(first + 1)].day == today &&
                 hour <= HourOf(calendar_[static_cast<size_t>(first + 1)].end)) {
        // Only the entry right after the first is tried, so two periods of one day must stand next
        // to each other.
        pick = first + 1;
      }
      if (pick >= 0) {
        m_nBusLaneIndex = pick;
        chosen = calendar_[static_cast<size_t>(pick)];
      }
    }
    if (m_nBusLaneIndex < 0 && s.nBusLaneStartTime > 0 && s.nBusLaneStopTime > 0) {
      // The daily period. Its end is the stop time less one as HHMM with seconds 00,
      // compared as a number: 0930 ends at 09:29:00, 0900 (089900) at 09:00:00.
      if (calendar_.empty()) calendar_.push_back({});
      BusLaneCalendarEntry& e = calendar_[0];
      e.day = today;
      // HHMM times 100 is HHMMSS: 930 becomes 93000.
      e.start = today + int64_t{s.nBusLaneStartTime} * 100;
      e.end = today + int64_t{s.nBusLaneStopTime - 1} * 100;
      m_nBusLaneCount = static_cast<int>(calendar_.size());
      m_nBusLaneIndex = 0;
      chosen = e;
      daily = true;
    } else if (m_nBusLaneIndex < 0) {
      calendar_.clear();
      m_nBusLaneCount = 0;
    }
  }

  if (m_nBusLaneIndex < 0) {
    SetStateAtNight(camera, 1);
    Log(1, "[%d] BUS_LANE: 설정지역 (달력 존재) ~~ ", camera);
    return;
  }
  std::snprintf(start_text, sizeof(start_text), "%lld", static_cast<long long>(chosen.start));
  if (!daily) {
    m_bCreateBusThread = 1;
    Log(1, "버스전용 시간 : %s", start_text);
  } else {
    std::snprintf(end_text, sizeof(end_text), "%lld", static_cast<long long>(chosen.end));
    Log(1, "종일 버스전용[시작] : %s", start_text);
    Log(1, "종일 버스전용[종료] : %s", end_text);
    m_bCreateBusThread = 1;
    settings::StoreShared(s.nBusLaneStartKind, 2);
    Log(1, "[%d] BUS_LANE: 전일 차로제 시행 ~~ ", camera);
  }

  // A thread of an earlier check ends before the new one starts, so that only one
  // watches a period. A period it was running ends with its stop line and notice.
  if (bBusThreadRunFlag == 1 || hBusLaneThread.running()) {
    platform::DebugTrace(" hBusLaneThread TerminateThread !!! ");
    // The mutex is free here on purpose: a thread that is just finishing needs it, and waiting for
    // that thread with the lock held would block both.
    StopCheckThread();
    // This call clears m_bCreateBusThread, which is why the flag is set again below.
    if (m_bBusLaneActive == 1) NotifyBusLaneState(0, 0, 3);
    m_bBusLaneActive = 0;
    m_bCreateBusThread = 1;  // the new choice is set
  }

  // The "preparing" state is set before the thread starts: a thread that finds the period
  // already running must not have its start state overwritten by it.
  SetStateAtNight(camera, 5);
  Log(1, "[%d] BUS_LANE: 단속 중비중... ", camera);
  platform::DebugTraceF("BusLaneCheckThread -> bBusThreadRunFlag : %d", bBusThreadRunFlag.load());
  hBusLaneThread.Start(
      [this, chosen, generation](platform::StopToken& token) { CheckThread(token, chosen, generation); },
      "BusLaneCheck");
}

void CBusLaneSchedule::NotifyBusLaneState(int camera, int on, int state) {
  if (!IsCamera(camera)) return;
  CLocalInfoSet& s = *m_pEnforceSet;
  if (on == 1) {
    m_bBusLaneActive = 1;
    settings::StoreShared(s.m_nTriggerType, 1);
    Log(1, "[%d] Start BUS_LANE ~~ (%d)", camera, state);
  } else {
    m_bBusLaneActive = 0;
    m_bCreateBusThread = 0;
    if (settings::LoadShared(s.nNightMode[camera]) == 1) settings::StoreShared(s.m_nTriggerType, 0);
    Log(1, "[%d] Stop BUS_LANE !! (%d)", camera, state);
  }
  // State and trigger type are stored before the notice is posted, so its receiver finds the new
  // values.
  settings::StoreShared(s.nBusLaneState, state);
  PostNotice(camera);
}

// The stop request goes first. Were the flag cleared before it, the thread could leave its loop
// without seeing a request and end the period itself.
void CBusLaneSchedule::StopCheckThread() {
  hBusLaneThread.RequestStop();
  bBusThreadRunFlag = 0;
  hBusLaneThread.Stop(INFINITE);
  // Cleared again, because a thread that was just starting may have set it to 1 after the first
  // time.
  bBusThreadRunFlag = 0;
}

void CBusLaneSchedule::CheckThread(platform::StopToken& token, BusLaneCalendarEntry e, uint64_t generation) {
  m_bBusLaneActive = 0;
  bBusThreadRunFlag = 1;
  platform::DebugTrace(" BusLaneCheckThread Start !!!");
  // Its notices always name camera index 0, whichever camera started the schedule.
  while (bBusThreadRunFlag == 1 && !token.stop_requested()) {
    const int64_t now = NowNumber();
    // Matches the exact second, which a one-second wait can step over; the range tests below catch
    // a missed start or end.
    if (now == e.start && m_bBusLaneActive == 0) NotifyBusLaneState(0, 1, 2);
    if (now == e.end && m_bBusLaneActive == 1) {
      NotifyBusLaneState(0, 0, 3);
      bBusThreadRunFlag = 0;
    }
    if (m_bBusLaneActive == 1 && now >= e.end) {
      NotifyBusLaneState(0, 0, 3);
      bBusThreadRunFlag = 0;
    }
    if (m_bBusLaneActive == 0) {
      if (e.start <= now && now < e.end) NotifyBusLaneState(0, 1, 2);
      if (now >= e.end) {
        NotifyBusLaneState(0, 0, 3);
        bBusThreadRunFlag = 0;
      }
    }
    if (bBusThreadRunFlag != 1) break;
    if (!token.SleepOrStop(1000)) break;
  }
  // A thread ended from outside (a new check) leaves the period as it stands.
  if (token.stop_requested()) return;
  NotifyBusLaneState(0, 0, 3);
  bBusThreadRunFlag = 0;
  m_bCreateBusThread = 0;
  std::lock_guard<std::mutex> lock(calendar_mutex_);
  // An unchanged generation means no load or check has touched the table since this thread was
  // chosen its period; otherwise the newer table stays.
  if (calendar_generation_ == generation) {
    calendar_.clear();
    m_nBusLaneCount = 0;
  }
}
