// The debugger trace: one line per call, to standard error in UTF-8 when TARVELO_TRACE=1.
// A call never blocks: lines go to a writer thread through a bounded buffer, and lines
// that find the buffer full are dropped and counted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

void DebugTrace(std::string_view cp949_text);
void DebugTraceF(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool TraceEnabled();
// Waits (at most timeout_ms) until the queued lines are written; also run at exit.
void FlushTrace(int timeout_ms = 500);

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
