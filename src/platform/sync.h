// Events and stoppable threads. Waits with a time-out follow the current clock, so a
// FakeClock drives them in tests; a critical section of the original platform is a
// recursive mutex (its owner may enter again).
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/win_types.h"

namespace platform {

using CriticalSection = std::recursive_mutex;
using CriticalSectionLock = std::lock_guard<std::recursive_mutex>;

class Event {
 public:
  explicit Event(bool manual_reset = false, bool initially_set = false);
  void Set();
  void Reset();
  // True when the event was set within timeout_ms (INFINITE waits for ever). An
  // auto-reset event is reset by the wait that takes it.
  bool Wait(DWORD timeout_ms = INFINITE);
  bool IsSet();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool manual_reset_;
  bool set_;
};

// What a worker body sees of its thread: the stop request and a sleep that a stop ends.
// It is shared with the thread, so it stays valid even for a thread left running.
class StopToken {
 public:
  bool stop_requested() const;
  // Sleeps ms on the current clock; returns false (at once) when a stop is requested.
  bool SleepOrStop(DWORD ms);

 private:
  friend class StoppableThread;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool stop_ = false;
  bool done_ = false;
};

// A worker thread with a run flag. The body runs once; a loop inside it checks
// token.stop_requested() and sleeps with token.SleepOrStop, which wakes at once on a stop.
// An exception that leaves the body is caught and traced ("Try catch <name>").
class StoppableThread {
 public:
  StoppableThread() = default;
  ~StoppableThread();  // stops with a bound of 3 s
  StoppableThread(const StoppableThread&) = delete;
  StoppableThread& operator=(const StoppableThread&) = delete;

  // Starts the body; false when a body is still running.
  bool Start(std::function<void(StopToken&)> body, std::string name = {});
  void RequestStop();
  // Requests a stop and joins within timeout_ms (real time). A thread that does not end
  // in time is left running detached and false is returned.
  bool Stop(DWORD timeout_ms = 3000);
  bool stop_requested() const;
  bool running() const;
  const std::string& name() const { return name_; }

 private:
  std::shared_ptr<StopToken> token_;
  std::thread thread_;
  std::string name_;
};

}  // namespace platform
