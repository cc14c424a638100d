/*
 * Formats debug text into fixed stack buffers for the debug window, draws image parts through a
 * temporary row table, and keeps one running total of refused table entries.
 */
#include "plate/recog_a_debug.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "platform/trace.h"
#include "services/report_rate.h"

namespace plate {

namespace {
std::atomic<int64_t> g_refused{0};
}  // namespace

void NoteRecogATableFull(const char* table, int64_t refused) {
  if (refused <= 0) return;
  // Added before the rate check, so refusals whose trace is held back still reach the total.
  g_refused.fetch_add(refused);
  static CReportRate rate(60000);
  uint32_t times = 0;
  if (rate.Due(&times))
    platform::DebugTraceF("[PlateRecogA] %s full: %lld entries refused (%u times since the last report)", table,
                          static_cast<long long>(refused), times);
}

int64_t RecogARefusedEntries() { return g_refused.load(); }

void DebugTextF(int x, int y, const char* format, ...) {
  char text[160];
  va_list args;
  va_start(args, format);
  // Longer text is cut to 159 characters plus the terminating zero.
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  DisplayText(x, y, text, 0);
}

void DebugColorTextF(int x, int y, int colour, const char* format, ...) {
  char text[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  DisplayColorText(x, y, colour, text, 0);
}

void DebugShowPart(int x, int y, Rows rows, int x0, int y0, int w, int h, float zoom) {
  if (w <= 0 || h <= 0) return;
  SubRows part;
  // The height is capped as Of caps its table: for h = 300 only 256 row pointers are filled, and
  // drawing 300 would read past them.
  DisplayGrayRows(x, y, part.Of(rows, x0, y0, h), w, h > SubRows::kMaxRows ? SubRows::kMaxRows : h, zoom);
}

}  // namespace plate
