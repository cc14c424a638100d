/*
 * Provides waitable events, a stop signal a thread's body can sleep on, and threads that are asked
 * to stop and then joined. Owner and body share a token: the owner sets flags in it under its
 * mutex, the body sees them through the token's waits or descriptor, and the end of the body is
 * marked there so that the owner can join. A thread destroyed by its own body goes to a
 * process-wide keeper that joins it later. Timed event and token waits run on the current Clock,
 * while deadlines for a thread's end come from SteadyNowMs.
 */
#include "platform/sync.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "platform/trace.h"
#include "platform/window.h"

namespace platform {

// ---- Event ----

Event::Event(bool manual_reset, bool initially_set) : manual_reset_(manual_reset), set_(initially_set) {}

// The flag stays set when nobody waits, so a later Wait returns at once. Two calls before a Wait
// count as one.
void Event::Set() {
  std::lock_guard<std::mutex> lock(mutex_);
  set_ = true;
  if (manual_reset_) {
    cv_.notify_all();
  } else {
    cv_.notify_one();
  }
}

void Event::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  set_ = false;
}

bool Event::Wait(DWORD timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  bool got;
  // INFINITE is handled apart because, added to the clock as a number, it would be a finite wait.
  if (timeout_ms == INFINITE) {
    cv_.wait(lock, [&] { return set_; });
    got = true;
  } else {
    Clock& clock = CurrentClock();
    got = clock.WaitUntil(lock, cv_, clock.NowMs() + timeout_ms, [&] { return set_; });
  }
  // Consumed under the lock that saw it set, so one Set of an auto-reset event releases a single
  // waiter.
  if (got && !manual_reset_) set_ = false;
  return got;
}

bool Event::IsSet() {
  std::lock_guard<std::mutex> lock(mutex_);
  return set_;
}

// ---- StopToken ----

bool StopToken::stop_requested() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stop_;
}

// True when the time passed without a stop. Wake does not shorten this sleep: its flag is not
// tested here and stays for the next WaitWakeOrStop.
bool StopToken::SleepOrStop(DWORD ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (stop_) return false;
  Clock& clock = CurrentClock();
  clock.WaitUntil(lock, cv_, clock.NowMs() + ms, [&] { return stop_; });
  return !stop_;
}

// True after a wake and after a timeout alike; false only for a stop. A wake sent before the call
// is remembered and ends the wait at once, and several merge into one.
bool StopToken::WaitWakeOrStop(DWORD ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (stop_) return false;
  Clock& clock = CurrentClock();
  clock.WaitUntil(lock, cv_, clock.NowMs() + ms, [&] { return stop_ || woken_; });
  woken_ = false;
  return !stop_;
}

int StopToken::StopFd() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stop_fd_ < 0) {
    // Starts with count 1 when the stop came first, so the descriptor is readable at once;
    // otherwise RequestStop writes to it. The token owns and closes it.
    stop_fd_ = ::eventfd(stop_ ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
  }
  return stop_fd_;
}

StopToken::~StopToken() {
  if (stop_fd_ >= 0) ::close(stop_fd_);
}

// ---- Kept threads ----

namespace {

class ThreadKeeper {
 public:
  static ThreadKeeper& Get() {
    static ThreadKeeper* keeper = new ThreadKeeper();  // lives until the process ends
    return *keeper;
  }

  void Keep(std::thread thread, std::function<bool()> ended) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      kept_.push_back(Kept{std::move(thread), std::move(ended)});
      if (!at_exit_) {
        at_exit_ = true;
        std::atexit([] { ThreadKeeper::Get().JoinEnded(kStopJoinTimeoutMs); });
      }
    }
    // Every new thread also sweeps out those that have ended. This runs after the block above
    // because JoinEnded takes the same non-recursive mutex.
    JoinEnded(0);
  }

  // Joins the threads that have ended (waiting up to timeout_ms for the others); a
  // thread never joins itself. Returns how many are still kept.
  size_t JoinEnded(DWORD timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      std::vector<Kept> ended;
      size_t left = 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = kept_.begin(); it != kept_.end();) {
          // ended() runs with the keeper's mutex held, so it must not call back into the keeper.
          if (it->thread.get_id() != std::this_thread::get_id() && it->ended()) {
            ended.push_back(std::move(*it));
            it = kept_.erase(it);
          } else {
            ++it;
          }
        }
        left = kept_.size();
      }
      // Joined without the lock, so a thread on its way out can still use the keeper.
      for (Kept& k : ended) k.thread.join();
      // A timeout of 0 makes a single pass. A kept thread that calls this counts itself in `left`,
      // so it stays until the deadline.
      if (left == 0 || std::chrono::steady_clock::now() >= deadline) return left;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polls the bodies' end
    }
  }

 private:
  struct Kept {
    std::thread thread;
    std::function<bool()> ended;
  };
  std::mutex mutex_;
  std::vector<Kept> kept_;
  bool at_exit_ = false;
};

}  // namespace

void KeepUntilEnded(std::thread thread, std::function<bool()> ended) {
  if (!thread.joinable()) return;
  ThreadKeeper::Get().Keep(std::move(thread), std::move(ended));
}

size_t JoinKeptThreads(DWORD timeout_ms) { return ThreadKeeper::Get().JoinEnded(timeout_ms); }

// ---- StoppableThread ----

StoppableThread::~StoppableThread() {
  if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) {
    // The body destroys its own thread object: it cannot wait for itself.
    DebugTraceF("thread %s destroyed by its own body: kept until it ends", name_.c_str());
    RequestStop();
    // The predicate holds its own reference to the token, which must outlive this object.
    auto token = token_;
    KeepUntilEnded(std::move(thread_), [token] {
      std::lock_guard<std::mutex> lock(token->mutex_);
      return token->done_;
    });
    return;
  }
  // Destroying a joinable std::thread terminates the process, so after the bounded attempt the
  // destructor waits without limit.
  if (Stop(kStopJoinTimeoutMs)) return;
  DebugTraceF("thread %s did not stop within %u ms: waiting for it", name_.c_str(), kStopJoinTimeoutMs);
  Join();
}

bool StoppableThread::Start(std::function<void(StopToken&)> body, std::string name) {
  if (running()) return false;
  // The last body has ended but its thread may be unjoined, and assigning over a joinable
  // std::thread would terminate the process.
  if (thread_.joinable()) thread_.join();
  name_ = std::move(name);
  {
    std::lock_guard<std::mutex> lock(token_mutex_);
    // A new token per run, so a stop or wake meant for the previous run does not carry over. The
    // lock guards the swap against Wake.
    token_ = std::make_shared<StopToken>();
  }
  // Captures copies and not `this`, because the StoppableThread may be destroyed before the body
  // ends.
  thread_ = std::thread([token = token_, name = name_, body = std::move(body)] {
    // Linux takes at most 15 bytes plus the terminator and rejects longer names.
    if (!name.empty()) pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    // An exception leaving a thread function would terminate the process. Caught here, it still
    // reaches the done mark below, so waiters are released.
    try {
      body(*token);
    } catch (...) {
      DebugTraceF("Try catch %s", name.c_str());
    }
    std::function<void()> wake;
    {
      std::lock_guard<std::mutex> lock(token->mutex_);
      token->done_ = true;
      token->cv_.notify_all();
      wake = token->on_done_;
    }
    // Outside the token's lock: the waiter's loop takes its own lock first.
    if (wake) wake();
  });
  return true;
}

void StoppableThread::RequestStop() {
  auto token = token_;
  if (!token) return;
  std::lock_guard<std::mutex> lock(token->mutex_);
  token->stop_ = true;
  token->cv_.notify_all();
  // Without a descriptor nothing is lost: StopFd takes the same mutex and reads stop_ when it
  // creates one.
  if (token->stop_fd_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(token->stop_fd_, &one, sizeof(one));
  }
}

void StoppableThread::Wake() {
  std::shared_ptr<StopToken> token;
  {
    std::lock_guard<std::mutex> lock(token_mutex_);
    token = token_;
  }
  if (!token) return;
  std::lock_guard<std::mutex> lock(token->mutex_);
  token->woken_ = true;
  token->cv_.notify_all();
}

// Returns whether the body has marked its end; joining is left to the caller. A message loop's own
// thread waits through the loop, other threads on the token's condition variable.
bool StoppableThread::WaitForEnd(StopToken& token, std::optional<uint64_t> deadline_ms) {
  MessageLoop* loop = MessageLoop::Current();
  if (loop && loop->IsLoopThread()) {
    {
      std::lock_guard<std::mutex> lock(token.mutex_);
      // Set before the wait starts; a body that ended earlier is noticed by the predicate instead.
      token.on_done_ = [loop] { loop->NotifyLoop(); };
    }
    loop->WaitServingSends(
        [&] {
          std::lock_guard<std::mutex> lock(token.mutex_);
          return token.done_;
        },
        deadline_ms);
    std::lock_guard<std::mutex> lock(token.mutex_);
    token.on_done_ = nullptr;
    return token.done_;
  }
  std::unique_lock<std::mutex> lock(token.mutex_);
  if (!deadline_ms) {
    token.cv_.wait(lock, [&] { return token.done_; });
    return true;
  }
  uint64_t now = SteadyNowMs();
  // Keeps the unsigned difference from wrapping: deadline 1000 at time 1200 gives 0, which merely
  // tests the flag.
  uint64_t left = *deadline_ms > now ? *deadline_ms - now : 0;
  return token.cv_.wait_for(lock, std::chrono::milliseconds(left), [&] { return token.done_; });
}

bool StoppableThread::Stop(DWORD timeout_ms) {
  auto token = token_;
  if (!token) return true;
  RequestStop();
  if (!thread_.joinable()) return true;
  // A body that stops its own thread ends when it returns; a later Start, Stop or the
  // destructor on another thread joins it.
  if (thread_.get_id() == std::this_thread::get_id()) return true;
  std::optional<uint64_t> deadline;
  if (timeout_ms != INFINITE) deadline = SteadyNowMs() + timeout_ms;
  if (WaitForEnd(*token, deadline)) {
    // The body is done, so this waits only for the thread's last steps.
    thread_.join();
    return true;
  }
  DebugTraceF("thread %s did not stop within %u ms: still running", name_.c_str(), timeout_ms);
  // The thread stays joinable, so Stop or Join can be called again.
  return false;
}

void StoppableThread::Join() {
  auto token = token_;
  if (!token) return;
  RequestStop();
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    // A body cannot wait for itself: the thread stays joinable for its owner.
    DebugTraceF("thread %s: Join called by its own body refused", name_.c_str());
    return;
  }
  WaitForEnd(*token, std::nullopt);
  thread_.join();
}

bool StoppableThread::stop_requested() const { return token_ && token_->stop_requested(); }

// True from Start until the body's end is marked, even before the new thread gets to run. False
// does not mean the thread was joined.
bool StoppableThread::running() const {
  auto token = token_;
  if (!token) return false;
  std::lock_guard<std::mutex> lock(token->mutex_);
  return !token->done_;
}

}  // namespace platform
