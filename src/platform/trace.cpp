/*
 * Turns trace calls into lines that a background thread writes to a descriptor, and keeps copies
 * for captures that are alive. DebugTrace strips the line end, adds the line to the shared capture
 * list when a capture is active, and pushes it to the process's writer when tracing is on. The
 * writer takes its whole queue under the mutex but converts and writes it unlocked, so a slow
 * descriptor does not hold up callers while the thread runs. At exit Stop lets the thread drain
 * the queue and joins it.
 */
#include "platform/trace.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/text.h"

namespace platform {

namespace {

constexpr size_t kMaxQueuedLines = 4096;

// The process's writer on standard error; stopped (its queue written, its thread joined)
// at exit, after which lines are written by their callers.
TraceLineWriter& ProcessWriter() {
  static TraceLineWriter* writer = [] {
    auto* w = new TraceLineWriter(STDERR_FILENO, kMaxQueuedLines);  // lives until the process ends
    // Registered when the writer is first made, so a process that traces nothing to standard error
    // has no exit handler.
    std::atexit([] { ProcessWriter().Stop(); });
    return w;
  }();
  return *writer;
}

// One list for all captures alive: a capture that starts while another lives also sees the lines
// recorded before it.
struct Captures {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::string> lines;
  int active = 0;
};

Captures& TheCaptures() {
  static Captures* c = new Captures();
  return *c;
}

// Lets a trace call skip the mutex when no capture is alive. DebugTrace tests active again under
// the mutex, since the last capture may end in between.
std::atomic<int> g_capturing{0};

bool ReadTraceSetting() {
  const char* v = std::getenv("TARVELO_TRACE");
  return v && std::strcmp(v, "1") == 0;
}

}  // namespace

// ---- TraceLineWriter ----

TraceLineWriter::TraceLineWriter(int fd, size_t max_lines) : fd_(fd), max_lines_(max_lines) {}

TraceLineWriter::~TraceLineWriter() { Stop(); }

void TraceLineWriter::Push(std::string line) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (stopped_) {
    // After the stop the caller writes its own line, in order with the others.
    std::string out = Cp949ToUtf8(line);
    out += '\n';
    WriteAll(out);
    return;
  }
  // The newest line is the one given up: with 4096 lines queued the next is only counted, and Run
  // reports the count with its next batch.
  if (lines_.size() >= max_lines_) {
    ++dropped_;
    return;
  }
  lines_.push_back(std::move(line));
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  cv_.notify_all();
}

void TraceLineWriter::Flush(int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // An empty queue is not enough: a batch that Run has taken is still on its way while writing_ is
  // set.
  cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return lines_.empty() && !writing_; });
}

void TraceLineWriter::Stop() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    cv_.notify_all();
    // Moved out so that the join happens with the mutex free; Run needs the mutex to finish.
    thread = std::move(thread_);
  }
  // The thread writes what is queued before it ends; a line written by the writer itself
  // cannot reach here (it never traces).
  if (thread.joinable()) thread.join();
}

bool TraceLineWriter::running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return thread_.joinable();
}

void TraceLineWriter::WriteAll(const std::string& out) {
  size_t off = 0;
  while (off < out.size()) {
    ssize_t n = ::write(fd_, out.data() + off, out.size() - off);
    if (n < 0 && errno == EINTR) continue;
    // On any other error the rest of the text is given up, so a dead descriptor cannot hold the
    // thread.
    if (n <= 0) break;
    off += static_cast<size_t>(n);
  }
}

void TraceLineWriter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    cv_.wait(lock, [&] { return !lines_.empty() || stopped_; });
    if (lines_.empty() && dropped_ == 0) return;  // stopped with nothing left
    std::deque<std::string> batch;
    batch.swap(lines_);
    writing_ = true;
    size_t dropped = dropped_;
    dropped_ = 0;
    lock.unlock();
    std::string out;
    // The count stands ahead of the batch, although the lost lines were newer than those queued.
    if (dropped) out += "[trace] " + std::to_string(dropped) + " lines dropped\n";
    for (auto& l : batch) {
      out += Cp949ToUtf8(l);
      out += '\n';
    }
    WriteAll(out);
    lock.lock();
    writing_ = false;
    cv_.notify_all();
  }
}

void FlushTrace(int timeout_ms) {
  if (TraceEnabled()) ProcessWriter().Flush(timeout_ms);
}

bool TraceEnabled() {
  static const bool enabled = ReadTraceSetting();
  return enabled;
}

void DebugTrace(std::string_view cp949_text) {
  // One line: a trailing line end of the text is not doubled.
  while (!cp949_text.empty() && (cp949_text.back() == '\n' || cp949_text.back() == '\r'))
    cp949_text.remove_suffix(1);
  if (g_capturing.load(std::memory_order_acquire) > 0) {
    Captures& c = TheCaptures();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (c.active > 0) {
      c.lines.emplace_back(cp949_text);
      c.cv.notify_all();
    }
  }
  if (TraceEnabled()) ProcessWriter().Push(std::string(cp949_text));
}

void DebugTraceF(const char* format, ...) {
  char buf[2048];
  va_list args;
  va_start(args, format);
  // Text beyond 2047 bytes is cut off.
  vsnprintf(buf, sizeof(buf), format, args);
  va_end(args);
  DebugTrace(buf);
}

TraceCapture::TraceCapture() {
  Captures& c = TheCaptures();
  std::lock_guard<std::mutex> lock(c.mutex);
  ++c.active;
  g_capturing.fetch_add(1, std::memory_order_release);
}

TraceCapture::~TraceCapture() {
  Captures& c = TheCaptures();
  std::lock_guard<std::mutex> lock(c.mutex);
  // Lines stay until the last capture ends, so an inner capture does not take them from an outer
  // one.
  if (--c.active == 0) c.lines.clear();
  g_capturing.fetch_sub(1, std::memory_order_release);
}

std::vector<std::string> TraceCapture::Lines() const {
  Captures& c = TheCaptures();
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.lines;
}

bool TraceCapture::Contains(std::string_view part) const {
  Captures& c = TheCaptures();
  std::lock_guard<std::mutex> lock(c.mutex);
  for (const auto& l : c.lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

bool TraceCapture::WaitFor(std::string_view part, int timeout_ms) const {
  Captures& c = TheCaptures();
  std::unique_lock<std::mutex> lock(c.mutex);
  return c.cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    for (const auto& l : c.lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  });
}

void TraceCapture::Clear() {
  Captures& c = TheCaptures();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.lines.clear();
}

}  // namespace platform
