// The station's clock: local time with milliseconds, the 32-bit millisecond tick count
// and sleeps. Everything that reads the time or sleeps goes through the current clock,
// so that tests can drive a FakeClock by hand.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>

#include "platform/win_types.h"

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic milliseconds from an arbitrary start.
  virtual uint64_t NowMs() = 0;
  virtual SYSTEMTIME LocalTime() = 0;
  // Milliseconds since start-up, wrapping at 2^32 like the original tick count.
  virtual DWORD TickCount() = 0;
  virtual void SleepMs(DWORD ms) = 0;
  // Waits on `cv` (with `lock` held, as condition_variable::wait) until pred() holds or the
  // clock reaches deadline_ms (NowMs scale). Returns pred() at the end.
  virtual bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                         uint64_t deadline_ms, const std::function<bool()>& pred) = 0;
  virtual bool is_fake() const { return false; }
};

// The clock every part of the station uses; the system clock unless a test set another.
Clock& CurrentClock();
// Sets the current clock (nullptr: back to the system clock). Set it before the objects
// under test start their threads, and keep it alive until they stop.
void SetCurrentClock(Clock* clock);

class SystemClock : public Clock {
 public:
  uint64_t NowMs() override;
  SYSTEMTIME LocalTime() override;
  DWORD TickCount() override;
  void SleepMs(DWORD ms) override;
  bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadline_ms,
                 const std::function<bool()>& pred) override;
};

// A clock that moves only when the test says so. Sleepers and waiters wake when the
// time they wait for is reached by Advance.
class FakeClock : public Clock {
 public:
  explicit FakeClock(const SYSTEMTIME& start, DWORD start_tick = 1000);
  uint64_t NowMs() override;
  SYSTEMTIME LocalTime() override;
  DWORD TickCount() override;
  void SleepMs(DWORD ms) override;
  bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadline_ms,
                 const std::function<bool()>& pred) override;
  bool is_fake() const override { return true; }

  // Moves the time forward by ms, waking what is due.
  void Advance(uint64_t ms);
  // Jumps the local time (the tick count and NowMs keep running on).
  void SetLocalTime(const SYSTEMTIME& t);
  // Threads now blocked in SleepMs or WaitUntil.
  int sleepers();
  // Waits (in real time, at most timeout_ms) until at least `count` threads sleep on this
  // clock: the way a test knows that a worker finished its pass.
  bool WaitForSleepers(int count, int timeout_ms);
  // Advances in steps of step_ms up to total_ms, each time waiting for `sleepers` threads
  // to be asleep again before the next step.
  bool AdvanceStepwise(uint64_t total_ms, uint64_t step_ms, int sleepers, int timeout_ms = 5000);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  uint64_t now_ms_ = 0;
  int64_t local_offset_ms_ = 0;  // local time in ms since 1601-01-01 at now_ms_ == 0
  DWORD start_tick_;
  std::multiset<uint64_t> wake_times_;  // one entry per thread asleep on this clock
};

// Makes a SYSTEMTIME with its day of the week filled in.
SYSTEMTIME MakeSystemTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                          int millisecond = 0);
// Milliseconds since 1601-01-01 of a local time, and back (day of week filled in).
int64_t SystemTimeToMs(const SYSTEMTIME& t);
SYSTEMTIME MsToSystemTime(int64_t ms);

// Real monotonic milliseconds (the steady clock), whatever the station clock does: for
// waits and paces that belong to a device or the operating system, not to station time.
uint64_t SteadyNowMs();

}  // namespace platform

// The original platform's shapes, over the current clock.
void GetLocalTime(SYSTEMTIME* out);
DWORD GetTickCount();
void Sleep(DWORD ms);
