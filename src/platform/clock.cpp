/*
 * Converts between calendar times and milliseconds since 1601, and provides the real clock and the
 * hand-driven one behind the global time functions. GetLocalTime, GetTickCount and Sleep ask
 * CurrentClock on each call, so replacing the clock redirects them at once. In the fake clock,
 * sleeping threads enter their wake times in a shared set under mutex_, Advance moves the time and
 * notifies them, and they remove their entries on waking. AdvanceStepwise relies on that set to
 * keep a test in step with its worker threads.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <algorithm>

namespace platform {

namespace {

// Null stands for the system clock. The pointer does not own the clock it names.
std::atomic<Clock*> g_clock{nullptr};

SystemClock& TheSystemClock() {
  static SystemClock clock;
  return clock;
}

// Days from 1601-01-01 to a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the year's end. For 1970-01-01 this gives year 1969, day 306 of that year and day
  // 135080 of its 400-year era; with four eras of 146097 days that makes 719468, so the result is
  // 134774.
  y -= m <= 2;
  // Division truncates towards zero, so negative years are shifted first to round down to their
  // era.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t days_since_1970 = era * 146097 + static_cast<int64_t>(doe) - 719468;
  return days_since_1970 + 134774;  // 1601-01-01 .. 1970-01-01
}

void CivilFromDays(int64_t days_since_1601, int* year, unsigned* month, unsigned* day) {
  int64_t z = days_since_1601 - 134774 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. On the era's last day, 146096, this gives
  // 145999 / 365 = 399; without the last term it would give year 400, which is outside the era.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *day = doy - (153 * mp + 2) / 5 + 1;
  *month = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int>(y + (*month <= 2));
}

}  // namespace

Clock& CurrentClock() {
  // The acquire load pairs with the release store in SetCurrentClock, so a thread that sees a new
  // clock also sees it fully constructed.
  Clock* c = g_clock.load(std::memory_order_acquire);
  return c ? *c : TheSystemClock();
}

void SetCurrentClock(Clock* clock) { g_clock.store(clock, std::memory_order_release); }

int64_t SystemTimeToMs(const SYSTEMTIME& t) {
  int64_t days = DaysFromCivil(t.wYear, t.wMonth, t.wDay);
  return ((days * 24 + t.wHour) * 60 + t.wMinute) * 60000LL + t.wSecond * 1000LL + t.wMilliseconds;
}

SYSTEMTIME MsToSystemTime(int64_t ms) {
  int64_t days = ms / 86400000LL;
  int64_t rest = ms % 86400000LL;
  // Times before 1601 leave a negative remainder. For ms = -1 the day becomes -1 and the rest
  // 86399999, which is 1600-12-31 23:59:59.999.
  if (rest < 0) {
    rest += 86400000LL;
    --days;
  }
  int year;
  unsigned month, day;
  CivilFromDays(days, &year, &month, &day);
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(year);
  t.wMonth = static_cast<WORD>(month);
  t.wDay = static_cast<WORD>(day);
  // Sunday is 0, so day 0 gives 1. Adding 7 keeps days before 1601 in range: day -1 gives 0.
  t.wDayOfWeek = static_cast<WORD>(((days % 7) + 7 + 1) % 7);  // 1601-01-01 was a Monday
  t.wHour = static_cast<WORD>(rest / 3600000);
  t.wMinute = static_cast<WORD>(rest / 60000 % 60);
  t.wSecond = static_cast<WORD>(rest / 1000 % 60);
  t.wMilliseconds = static_cast<WORD>(rest % 1000);
  return t;
}

SYSTEMTIME MakeSystemTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(year);
  t.wMonth = static_cast<WORD>(month);
  t.wDay = static_cast<WORD>(day);
  t.wHour = static_cast<WORD>(hour);
  t.wMinute = static_cast<WORD>(minute);
  t.wSecond = static_cast<WORD>(second);
  t.wMilliseconds = static_cast<WORD>(millisecond);
  // The round trip fills in the day of the week and carries excess fields over: second 75 becomes
  // second 15 of the next minute.
  return MsToSystemTime(SystemTimeToMs(t));
}

// ---- SystemClock ----

uint64_t SteadyNowMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

uint64_t SystemClock::NowMs() { return SteadyNowMs(); }

SYSTEMTIME SystemClock::LocalTime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(local.tm_year + 1900);
  t.wMonth = static_cast<WORD>(local.tm_mon + 1);
  t.wDayOfWeek = static_cast<WORD>(local.tm_wday);
  t.wDay = static_cast<WORD>(local.tm_mday);
  t.wHour = static_cast<WORD>(local.tm_hour);
  t.wMinute = static_cast<WORD>(local.tm_min);
  t.wSecond = static_cast<WORD>(local.tm_sec);
  t.wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1000000);
  return t;
}

DWORD SystemClock::TickCount() {
  timespec ts{};
  // CLOCK_BOOTTIME also counts the time the machine is suspended. The cast below wraps the count
  // after about 49.7 days, so intervals must be taken by unsigned subtraction.
  clock_gettime(CLOCK_BOOTTIME, &ts);
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec / 1000000);
  return static_cast<DWORD>(ms);
}

void SystemClock::SleepMs(DWORD ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool SystemClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadline_ms,
                            const std::function<bool()>& pred) {
  // NowMs counts from the steady clock's own epoch, so the deadline converts straight back to a
  // time point of that clock.
  auto deadline = std::chrono::steady_clock::time_point(std::chrono::milliseconds(deadline_ms));
  return cv.wait_until(lock, deadline, pred);
}

// ---- FakeClock ----

FakeClock::FakeClock(const SYSTEMTIME& start, DWORD start_tick)
    : local_offset_ms_(SystemTimeToMs(start)), start_tick_(start_tick) {}

uint64_t FakeClock::NowMs() {
  std::lock_guard<std::mutex> lock(mutex_);
  return now_ms_;
}

SYSTEMTIME FakeClock::LocalTime() {
  std::lock_guard<std::mutex> lock(mutex_);
  return MsToSystemTime(local_offset_ms_ + static_cast<int64_t>(now_ms_));
}

DWORD FakeClock::TickCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The sum is cut to 32 bits: a start tick of 4294967000 reads 204 after 500 ms, so a test can
  // cross the wrap.
  return static_cast<DWORD>(start_tick_ + now_ms_);
}

void FakeClock::SleepMs(DWORD ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  const uint64_t target = now_ms_ + ms;
  // The iterator stays valid while other threads insert and erase, and erasing through it removes
  // this thread's entry only, even when another has the same wake time.
  auto it = wake_times_.insert(target);
  cv_.notify_all();  // WaitForSleepers watches the sleepers
  cv_.wait(lock, [&] { return now_ms_ >= target; });
  wake_times_.erase(it);
  cv_.notify_all();
}

bool FakeClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadline_ms,
                          const std::function<bool()>& pred) {
  // The caller's condition variable is not ours: poll it in short real slices, so both
  // a notify of the caller's event and an Advance of this clock end the wait promptly.
  std::multiset<uint64_t>::iterator it;
  {
    // The caller's lock is already held here, so the order is caller's lock first, then mutex_.
    // mutex_ is let go before pred runs, which lets pred read this clock.
    std::lock_guard<std::mutex> own(mutex_);
    it = wake_times_.insert(deadline_ms);
    cv_.notify_all();
  }
  bool result;
  for (;;) {
    if (pred()) {
      result = true;
      break;
    }
    if (NowMs() >= deadline_ms) {
      // The clock may have moved since the check above, so pred gets a last look at the deadline.
      result = pred();
      break;
    }
    cv.wait_for(lock, std::chrono::milliseconds(1));
  }
  {
    std::lock_guard<std::mutex> own(mutex_);
    wake_times_.erase(it);
    cv_.notify_all();
  }
  return result;
}

void FakeClock::Advance(uint64_t ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  now_ms_ += ms;
  cv_.notify_all();
}

void FakeClock::SetLocalTime(const SYSTEMTIME& t) {
  std::lock_guard<std::mutex> lock(mutex_);
  // LocalTime adds now_ms_ to the offset, so subtracting it here makes the local time read t at
  // once, with pending deadlines untouched.
  local_offset_ms_ = SystemTimeToMs(t) - static_cast<int64_t>(now_ms_);
}

int FakeClock::sleepers() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(wake_times_.size());
}

bool FakeClock::WaitForSleepers(int count, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                      [&] { return static_cast<int>(wake_times_.size()) >= count; });
}

bool FakeClock::AdvanceStepwise(uint64_t total_ms, uint64_t step_ms, int sleepers, int timeout_ms) {
  // A step of zero would never finish the loop.
  if (step_ms == 0) step_ms = 1;
  uint64_t done = 0;
  while (done < total_ms) {
    if (!WaitForSleepers(sleepers, timeout_ms)) return false;
    // The last step is cut to fit: 250 ms in steps of 100 runs as 100, 100 and 50.
    uint64_t step = std::min(step_ms, total_ms - done);
    Advance(step);
    done += step;
    // Let every thread whose time came leave its sleep before sleepers are counted again.
    std::unique_lock<std::mutex> lock(mutex_);
    // The set is sorted, so its first entry is the earliest wake time; once that lies ahead, no
    // due sleeper is left. Without this wait, a thread that is due but not yet awake would be
    // counted as asleep again.
    if (!cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                      [&] { return wake_times_.empty() || *wake_times_.begin() > now_ms_; }))
      return false;
  }
  return WaitForSleepers(sleepers, timeout_ms);
}

}  // namespace platform

void GetLocalTime(SYSTEMTIME* out) {
  if (out) *out = platform::CurrentClock().LocalTime();
}

DWORD GetTickCount() { return platform::CurrentClock().TickCount(); }

void Sleep(DWORD ms) { platform::CurrentClock().SleepMs(ms); }
