#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "plate/plate_debug.h"
#include "plate/recog_b_params.h"
#include "plate/recog_b_types.h"
#include "platform/trace.h"

namespace plate {

namespace {
std::atomic<int64_t> g_refused{0};
std::atomic<int64_t> g_fullEvents{0};
}  // namespace

void CutFieldPlanes(FieldRecord* record, PixelRect box, Rows gray, Rows second) {
  PixelRect g = box;
  CopyRectFromImage(gray, g, record->gray);
  PixelRect s = box;
  CopyRectFromImage(second, s, record->second);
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
  g_refused.fetch_add(refused);
  // Traced at a bounded rate: the 1st, 10th, 100th ... time a list is found full.
  const int64_t n = g_fullEvents.fetch_add(1) + 1;
  int64_t mark = 1;
  while (mark < n) mark *= 10;
  if (mark == n)
    platform::DebugTraceF("[PlateB] %s full: %d boxes refused (list full %lld times, %lld boxes refused)", list_name,
                          refused, static_cast<long long>(n), static_cast<long long>(g_refused.load()));
}

int64_t RecogBRefusedBoxes() { return g_refused.load(); }

}  // namespace plate
