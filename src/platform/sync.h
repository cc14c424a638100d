// Events and stoppable threads. Waits with a time-out follow the current clock, so a
// FakeClock drives them in tests; a critical section of the original platform is a
// recursive mutex (its owner may enter again).
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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

// How long a stop waits for a worker thread by default, and how long a notice that a
// worker sends to another window may wait for its answer (SendNotice in window.h): a
// thread that is being stopped must be able to end within the join.
inline constexpr DWORD kStopJoinTimeoutMs = 3000;
inline constexpr UINT kNoticeSendTimeoutMs = 1000;
static_assert(kNoticeSendTimeoutMs < kStopJoinTimeoutMs);

// What a worker body sees of its thread: the stop request and a sleep that a stop ends.
// It is shared with the thread, so it stays valid even for a thread left running.
class StopToken {
 public:
  StopToken() = default;
  ~StopToken();
  StopToken(const StopToken&) = delete;
  StopToken& operator=(const StopToken&) = delete;
  bool stop_requested() const;
  // Sleeps ms on the current clock; returns false (at once) when a stop is requested.
  bool SleepOrStop(DWORD ms);
  // Like SleepOrStop, but also ends when the thread is woken (StoppableThread::Wake, for
  // work handed to it); a wake that came while the body was busy ends the next wait at
  // once. Returns false when a stop is requested.
  bool WaitWakeOrStop(DWORD ms);
  // A descriptor that polls readable once a stop is requested, for a body that waits in
  // poll() on a device: it can wait long and still end at once. -1 when none could be made.
  int StopFd();

 private:
  friend class StoppableThread;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool stop_ = false;
  bool done_ = false;
  bool woken_ = false;
  int stop_fd_ = -1;  // eventfd, made on first use, closed with the token
  std::function<void()> on_done_;  // wakes a stop that serves its message loop
};

// Threads whose owner was destroyed on the thread itself (a body or handler that deletes
// the object owning its thread): such a thread cannot join itself and is never detached.
// The process-wide keeper owns it; it ends on its own once its body returns, and the keeper
// joins it once `ended` says so: at the next hand-over, at JoinKeptThreads, or at program
// exit (waiting at most kStopJoinTimeoutMs for the ones still running).
void KeepUntilEnded(std::thread thread, std::function<bool()> ended);
// Joins the kept threads that have ended, waiting up to timeout_ms for the others; returns
// how many are still kept.
size_t JoinKeptThreads(DWORD timeout_ms = 0);

// A worker thread with a run flag. The body runs once; a loop inside it checks
// token.stop_requested() and sleeps with token.SleepOrStop, which wakes at once on a stop.
// An exception that leaves the body is caught and traced ("Try catch <name>").
//
// A thread is never detached. Join() called by the body on its own thread is refused
// (traced; the thread stays joinable for its owner); a body that destroys its own thread
// object hands the thread to the keeper above. A stop called on a thread with a message loop serves the
// messages sent to that loop's windows while it waits, so a body that sends to them
// (a worker telling its dialog) can end. A stop that times out leaves the thread
// joinable; its owner must not free what the body still reaches before Join() (or the
// destructor, which joins without a bound) has returned.
class StoppableThread {
 public:
  StoppableThread() = default;
  ~StoppableThread();  // stops within kStopJoinTimeoutMs, then joins without a bound
  StoppableThread(const StoppableThread&) = delete;
  StoppableThread& operator=(const StoppableThread&) = delete;

  // Starts the body; false when a body is still running.
  bool Start(std::function<void(StopToken&)> body, std::string name = {});
  void RequestStop();
  // Hands the body work: ends its WaitWakeOrStop (or the next one). Any thread may call it.
  void Wake();
  // Requests a stop and joins within timeout_ms (real time), serving sent messages of
  // the calling thread's loop meanwhile. False when the thread did not end in time: it
  // is still running and still joinable.
  bool Stop(DWORD timeout_ms = kStopJoinTimeoutMs);
  // Requests a stop and waits for the end without a bound (serving sent messages).
  void Join();
  bool stop_requested() const;
  bool running() const;
  const std::string& name() const { return name_; }

 private:
  // Waits for the body's end until deadline_ms (steady clock; none: no bound), serving
  // the calling thread's loop meanwhile; true when it ended.
  static bool WaitForEnd(StopToken& token, std::optional<uint64_t> deadline_ms);

  std::shared_ptr<StopToken> token_;  // set under token_mutex_ (Wake reads it from other threads)
  mutable std::mutex token_mutex_;
  std::thread thread_;
  std::string name_;
};

}  // namespace platform
