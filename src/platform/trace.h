// The debugger trace: one line per call, to standard error in UTF-8 when TARVELO_TRACE=1.
// A call never blocks: lines go to a writer thread through a bounded buffer, and lines
// that find the buffer full are dropped and counted. At exit the writer writes what is
// queued and its thread is joined.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace platform {

void DebugTrace(std::string_view cp949_text);
void DebugTraceF(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool TraceEnabled();
// Waits (at most timeout_ms) until the queued lines are written.
void FlushTrace(int timeout_ms = 500);

// Writes lines (CP949, converted to UTF-8, one a line) to a file descriptor from its own
// thread, started with the first line. Push never blocks on the descriptor: a full queue
// drops the line and counts it. Stop writes what is queued and joins the thread; lines
// pushed after it are written at once by their callers, so none is lost at exit. The
// trace on standard error is one, stopped at program exit.
class TraceLineWriter {
 public:
  TraceLineWriter(int fd, size_t max_lines);
  ~TraceLineWriter();  // Stop()
  TraceLineWriter(const TraceLineWriter&) = delete;
  TraceLineWriter& operator=(const TraceLineWriter&) = delete;
  void Push(std::string line);
  // Waits (at most timeout_ms) until the queued lines are written.
  void Flush(int timeout_ms);
  void Stop();
  bool running() const;

 private:
  void Run();
  void WriteAll(const std::string& out);

  const int fd_;
  const size_t max_lines_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::string> lines_;
  size_t dropped_ = 0;
  bool writing_ = false;
  bool stopped_ = false;
  std::thread thread_;
};

// Test aid: while alive, records every trace line (CP949, without the line end), whether
// or not tracing to standard error is on.
class TraceCapture {
 public:
  TraceCapture();
  ~TraceCapture();
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;
  std::vector<std::string> Lines() const;
  bool Contains(std::string_view cp949_part) const;
  // Waits (real time, bounded) for a line containing the text.
  bool WaitFor(std::string_view cp949_part, int timeout_ms = 5000) const;
  void Clear();
};

}  // namespace platform

inline void OutputDebugString(const char* text) { platform::DebugTrace(text ? text : ""); }
