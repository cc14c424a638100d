/*
 * Cuts a field's image planes out of the plate, draws recogniser B's debug text and counts the
 * boxes its full lists refused. The refusal total is atomic and kept apart from the report
 * limiter, so it grows even when no trace line is due.
 */
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "plate/plate_debug.h"
#include "plate/recog_b_params.h"
#include "plate/recog_b_types.h"
#include "platform/trace.h"
#include "services/report_rate.h"

namespace plate {

namespace {
std::atomic<int64_t> g_refused{0};
CReportRate g_fullReports(60000);
}  // namespace

void CutFieldPlanes(FieldRecord* record, PixelRect box, Rows gray, Rows second) {
  PixelRect g = box;
  CopyRectFromImage(gray, g, record->gray);
  PixelRect s = box;
  CopyRectFromImage(second, s, record->second);
  // The grey copy's box alone sets the size of both planes; the clamp turns an inverted box into
  // 0.
  record->width = std::clamp(g.x1 - g.x0, 0, FieldRecord::kPlaneW);
  record->height = std::clamp(g.y1 - g.y0, 0, FieldRecord::kPlaneH);
}

int RecogBDebugLevel() { return RecogBParams().debugLevel; }

void RecogBText(int x, int y, int colour, const char* format, ...) {
  char buffer[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  DisplayColorText(x, y, colour, buffer, 0);
}

void NoteRecogBListFull(const char* list_name, int refused) {
  if (refused <= 0) return;
  // fetch_add returns the sum before this call, so refused is added again: 5 counted earlier and 3
  // now give 8.
  const int64_t total = g_refused.fetch_add(refused) + refused;
  uint32_t times = 0;
  if (g_fullReports.Due(&times))
    platform::DebugTraceF("[PlateB] %s full: %d boxes refused (lists full %u times since the last line, %lld boxes "
                          "refused in all)",
                          list_name, refused, times, static_cast<long long>(total));
}

int64_t RecogBRefusedBoxes() { return g_refused.load(); }

}  // namespace plate
