// Windows and their messages.
//
// A window here is a handler with an optional title, served on the thread of a
// MessageLoop: posted messages, sent messages and timers reach its handler on that
// thread only. Titled windows can be found by title; a titled window that is reachable
// from other processes also listens on a Unix datagram socket in <root>/run/windows/
// (see docs/window-messages.md), which is how companion programs and the watchdog talk
// to the station and the station to them.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <condition_variable>
#include <mutex>

#include "platform/win_types.h"

namespace platform {

class MessageHandler {
 public:
  virtual ~MessageHandler() = default;
  // Called on the window's loop thread. For WM_COPYDATA, lParam points at a
  // COPYDATASTRUCT valid for the length of the call.
  virtual LRESULT OnMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) = 0;
};

// A handler made of a function, for worker objects and tests.
class FunctionHandler : public MessageHandler {
 public:
  using Fn = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;
  explicit FunctionHandler(Fn fn) : fn_(std::move(fn)) {}
  LRESULT OnMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) override {
    return fn_(hwnd, msg, wparam, lparam);
  }

 private:
  Fn fn_;
};

struct MessageItem;

// The message queue and timers of one thread. A plain thread calls Run(); the GUI
// binds the loop to its thread, sets a wake hook and calls ProcessPending() when woken.
class MessageLoop {
 public:
  MessageLoop();
  ~MessageLoop();  // unregisters its windows; pending sends complete with 0
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  // Binds the loop to the calling thread and serves it until Quit(); returns Quit's code.
  int Run();
  // Ends Run() (from any thread).
  void Quit(int code = 0);

  // For a loop embedded in another event loop (the GUI): bind to the calling thread.
  void BindToCurrentThread();
  // Called from any thread after something was queued or a timer changed; the embedding
  // loop then calls ProcessPending() on the loop's thread.
  void SetWakeHook(std::function<void()> hook);
  // Serves every queued message and every due timer, then returns. Loop thread only.
  void ProcessPending();
  // For an embedding loop: true (with Quit's code, and the request cleared) when Quit()
  // was called since the last Run() or TakeQuit().
  bool TakeQuit(int* code);
  // NowMs (current clock) at which the next timer falls due, if any.
  std::optional<uint64_t> NextTimerDueMs();

  bool IsLoopThread() const;
  // The loop bound to the calling thread, or nullptr.
  static MessageLoop* Current();

  // Bounds of the queue: a message beyond either is dropped (a dropped send answers 0),
  // traced at a bounded rate and counted.
  static constexpr size_t kMaxQueuedMessages = 10000;
  static constexpr size_t kMaxQueuedBytes = 8u << 20;  // WM_COPYDATA bytes held by the queue
  // Messages dropped because the queue was full, since the loop was made.
  uint64_t dropped_count() const;

  // Internal (used by the window functions).
  // Queues the item; false (and a send completed with 0) when the queue is full.
  bool Enqueue(std::unique_ptr<MessageItem> item);
  void SetTimerFor(HWND hwnd, uintptr_t id, UINT elapse_ms);
  bool KillTimerFor(HWND hwnd, uintptr_t id);
  void DropWindow(HWND hwnd);
  // Calls the handler of hwnd at once, on the loop thread, as a queued message would be
  // dispatched: an UnregisterWindow on another thread waits until the call has ended.
  LRESULT DispatchNow(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  // Waits until `done` holds, serving sent messages meanwhile; false when deadline_ms
  // (NowMs of the real clock) passed first.
  bool WaitServingSends(const std::function<bool()>& done, std::optional<uint64_t> deadline_real_ms);
  // Serves the sent messages queued now, without waiting.
  void ServePendingSends();
  void NotifyLoop();

 private:
  struct Timer {
    HWND hwnd;
    uintptr_t id;
    UINT elapse_ms;
    uint64_t due_ms;
    uint64_t seq;
  };
  LRESULT Dispatch(MessageItem& item);
  bool ServeOne(bool sent_only);
  bool FireDueTimer();

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::unique_ptr<MessageItem>> queue_;
  size_t queued_bytes_ = 0;
  uint64_t dropped_ = 0;
  uint64_t last_drop_trace_ms_ = 0;
  std::vector<Timer> timers_;
  uint64_t timer_seq_ = 0;
  std::thread::id thread_id_;
  bool bound_ = false;
  bool quit_ = false;
  int quit_code_ = 0;
  bool timers_changed_ = false;
  std::vector<HWND> dispatching_;  // windows whose handler runs now (nested sends stack up)
  std::function<void()> wake_hook_;
};

// A MessageLoop running on a thread of its own, for worker windows and tests.
class MessageThread {
 public:
  MessageThread();
  ~MessageThread();  // quits and joins
  MessageLoop& loop() { return *loop_; }

 private:
  std::unique_ptr<MessageLoop> loop_;
  std::thread thread_;
};

struct WindowOptions {
  // Listen for messages of other processes of this user (titled windows only).
  bool reachable_from_other_processes = true;
  // Messages of this window's own (WM_USER and above) whose wParam or lParam its handler
  // reads as a pointer: like the system's pointer messages, they are dropped when they
  // come from another process.
  std::vector<UINT> pointer_messages = {};
};

// True for the system messages whose wParam or lParam the receiver reads as a pointer
// into its own memory (WM_NOTIFY, WM_SETTEXT, WM_GETTEXT, WM_DRAWITEM, list and combo box
// string messages and the like). Messages from another process never carry pointers:
// such a message arriving from outside is dropped and traced. WM_COPYDATA is delivered
// from outside only together with its bytes.
bool IsPointerMessage(UINT msg);

// Registers a window served on `loop`. The title (CP949) may be empty.
HWND RegisterWindow(MessageLoop& loop, MessageHandler* handler, std::string_view title = {},
                    WindowOptions options = {});
// Removes the window; when called from another thread it returns only after a handler
// call in progress on the loop thread has ended. Pending messages to it are dropped.
void UnregisterWindow(HWND hwnd);
// Renames the window; a window reachable from other processes moves its socket too.
void SetWindowTitle(HWND hwnd, std::string_view title);
std::string GetWindowTitle(HWND hwnd);
bool IsWindowHandle(HWND hwnd);

// The folder of the window sockets, and the socket file name of a title:
// percent-encoded CP949 bytes of the title with ASCII letters lower-cased.
std::string WindowSocketDir();
std::string WindowSocketName(std::string_view title);

// How long SendMessage waits for a window of another process before it gives up.
inline constexpr UINT kRemoteSendTimeoutMs = 5000;

}  // namespace platform

// The original platform's shapes. FindWindow ignores the class name and matches the
// title case-blind: windows of this process first, then live windows of other processes.
HWND FindWindow(LPCSTR class_name, LPCSTR title);
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
// Waits for the handler's result. While the calling thread waits, sent messages to its
// own windows are served. A message to a window of another process waits at most
// kRemoteSendTimeoutMs and gives 0 when no answer came.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
// As SendMessage with a bound; returns nonzero and fills *result when the handler
// answered within timeout_ms.
inline constexpr UINT SMTO_NORMAL = 0;
inline constexpr UINT SMTO_ABORTIFHUNG = 2;
LRESULT SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT flags, UINT timeout_ms,
                           uintptr_t* result);
// A notice from a worker thread to another window (the watchdog, a companion program, a
// dialog): a send that waits at most platform::kNoticeSendTimeoutMs, shorter than the
// join of a stopping thread, so a worker that is being stopped never outlives its join
// waiting for an answer. Returns the answer, or 0 when none came in time.
LRESULT SendNotice(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
// Timers of a window of this process, on its loop thread: WM_TIMER with wParam = id,
// in the order they fall due; setting an id again restarts it. Returns the id (1 for
// id 0) on success, 0 on failure.
uintptr_t SetTimer(HWND hwnd, uintptr_t id, UINT elapse_ms, void* must_be_null);
BOOL KillTimer(HWND hwnd, uintptr_t id);
