// A window of this process that records every message it receives: the stand-in for the
// main window, the watchdog "Quorrel", the companion programs and the device dialogs.
#pragma once

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window.h"
#include "support/test_support.h"

namespace tvtest {

class RecordingWindow {
 public:
  struct Message {
    UINT msg;
    WPARAM wparam;
    LPARAM lparam;      // 0 for WM_COPYDATA (its pointer means nothing after the call)
    uintptr_t copy_id;  // WM_COPYDATA dwData
    std::string text;   // WM_COPYDATA bytes up to their first NUL (CP949)
  };

  // Served on a thread of its own; every message is answered with `answer`.
  explicit RecordingWindow(const char* title, LRESULT answer = 0)
      : own_thread_(std::make_unique<platform::MessageThread>()) {
    Register(own_thread_->loop(), title, answer);
  }
  // Served on the given loop.
  RecordingWindow(platform::MessageLoop& loop, const char* title, LRESULT answer = 0) {
    Register(loop, title, answer);
  }
  ~RecordingWindow() { platform::UnregisterWindow(hwnd_); }
  RecordingWindow(const RecordingWindow&) = delete;
  RecordingWindow& operator=(const RecordingWindow&) = delete;

  HWND hwnd() const { return hwnd_; }
  std::vector<Message> Messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }
  // The messages with this number and wParam, in order.
  std::vector<Message> Matching(UINT msg, WPARAM w) const {
    std::vector<Message> out;
    for (const Message& m : Messages())
      if (m.msg == msg && m.wparam == w) out.push_back(m);
    return out;
  }
  size_t Count(UINT msg, WPARAM w, LPARAM l) const {
    size_t n = 0;
    for (const Message& m : Matching(msg, w)) n += m.lparam == l ? 1 : 0;
    return n;
  }
  bool WaitFor(UINT msg, WPARAM w, LPARAM l, size_t count = 1, int timeout_ms = 5000) const {
    return tvtest::WaitFor([&] { return Count(msg, w, l) >= count; }, timeout_ms);
  }
  // A WM_COPYDATA text that contains `part`.
  bool SawText(std::string_view part) const {
    for (const Message& m : Messages())
      if (m.msg == WM_COPYDATA && m.text.find(part) != std::string::npos) return true;
    return false;
  }

 private:
  void Register(platform::MessageLoop& loop, const char* title, LRESULT answer) {
    handler_ = std::make_unique<platform::FunctionHandler>(
        [this, answer](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
          Record(msg, w, l);
          return answer;
        });
    platform::WindowOptions options;
    options.reachable_from_other_processes = false;
    hwnd_ = platform::RegisterWindow(loop, handler_.get(), title, options);
  }
  void Record(UINT msg, WPARAM w, LPARAM l) {
    Message m{msg, w, l, 0, {}};
    if (msg == WM_COPYDATA && l != 0) {
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
      m.copy_id = cds->dwData;
      const char* bytes = static_cast<const char*>(cds->lpData);
      if (bytes != nullptr) m.text.assign(bytes, strnlen(bytes, cds->cbData));
      m.lparam = 0;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(std::move(m));
  }

  std::unique_ptr<platform::MessageThread> own_thread_;
  std::unique_ptr<platform::FunctionHandler> handler_;
  HWND hwnd_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<Message> messages_;
};

}  // namespace tvtest
