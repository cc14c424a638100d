#include "platform/sync.h"

#include <pthread.h>

#include <chrono>

#include "platform/clock.h"
#include "platform/trace.h"

namespace platform {

// ---- Event ----

Event::Event(bool manual_reset, bool initially_set) : manual_reset_(manual_reset), set_(initially_set) {}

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
  if (timeout_ms == INFINITE) {
    cv_.wait(lock, [&] { return set_; });
    got = true;
  } else {
    Clock& clock = CurrentClock();
    got = clock.WaitUntil(lock, cv_, clock.NowMs() + timeout_ms, [&] { return set_; });
  }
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

bool StopToken::SleepOrStop(DWORD ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (stop_) return false;
  Clock& clock = CurrentClock();
  clock.WaitUntil(lock, cv_, clock.NowMs() + ms, [&] { return stop_; });
  return !stop_;
}

// ---- StoppableThread ----

StoppableThread::~StoppableThread() { Stop(3000); }

bool StoppableThread::Start(std::function<void(StopToken&)> body, std::string name) {
  if (running()) return false;
  if (thread_.joinable()) thread_.join();
  name_ = std::move(name);
  token_ = std::make_shared<StopToken>();
  thread_ = std::thread([token = token_, name = name_, body = std::move(body)] {
    if (!name.empty()) pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    try {
      body(*token);
    } catch (...) {
      DebugTraceF("Try catch %s", name.c_str());
    }
    std::lock_guard<std::mutex> lock(token->mutex_);
    token->done_ = true;
    token->cv_.notify_all();
  });
  return true;
}

void StoppableThread::RequestStop() {
  auto token = token_;
  if (!token) return;
  std::lock_guard<std::mutex> lock(token->mutex_);
  token->stop_ = true;
  token->cv_.notify_all();
}

bool StoppableThread::Stop(DWORD timeout_ms) {
  auto token = token_;
  if (!token) return true;
  RequestStop();
  if (!thread_.joinable()) return true;
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();  // a body that stops its own thread ends when it returns
    return true;
  }
  bool done;
  {
    std::unique_lock<std::mutex> lock(token->mutex_);
    done = token->cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return token->done_; });
  }
  if (done) {
    thread_.join();
    return true;
  }
  DebugTraceF("thread %s did not stop within %u ms: left running", name_.c_str(), timeout_ms);
  thread_.detach();
  return false;
}

bool StoppableThread::stop_requested() const { return token_ && token_->stop_requested(); }

bool StoppableThread::running() const {
  auto token = token_;
  if (!token) return false;
  std::lock_guard<std::mutex> lock(token->mutex_);
  return !token->done_;
}

}  // namespace platform
