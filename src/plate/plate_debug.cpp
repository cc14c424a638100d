/*
 * Forwards debug drawing calls to one process-wide display, or drops them while none is set. The
 * display is not owned here, so it must outlive any call that may still be using it.
 */
#include "plate/plate_debug.h"

#include <atomic>

namespace plate {

namespace {
std::atomic<DebugDisplay*> g_display{nullptr};
}

void SetDebugDisplay(DebugDisplay* display) { g_display.store(display); }

void DisplayText(int x, int y, std::string_view cp949_text, int size_index) {
  // One load serves both the test and the call, so a disconnect in between cannot turn the pointer
  // null.
  if (auto* d = g_display.load()) d->Text(x, y, cp949_text, size_index);
}

void DisplayColorText(int x, int y, int colour, std::string_view cp949_text, int size_index) {
  if (auto* d = g_display.load()) d->ColorText(x, y, colour, cp949_text, size_index);
}

void DisplayRect(int x0, int y0, int x1, int y1, int colour) {
  if (auto* d = g_display.load()) d->Rect(x0, y0, x1, y1, colour);
}

void DisplayRectScaled(int ox, int oy, int x0, int y0, int x1, int y1, int colour, float scale) {
  // The offset is added before truncation: ox 10, x0 3 and scale 1.5 give 14.5, drawn at 14.
  DisplayRect(static_cast<int>(ox + x0 * scale), static_cast<int>(oy + y0 * scale),
              static_cast<int>(ox + x1 * scale), static_cast<int>(oy + y1 * scale), colour);
}

void DisplayFillRect(int x0, int y0, int x1, int y1, int colour) {
  if (auto* d = g_display.load()) d->FillRect(x0, y0, x1, y1, colour);
}

void DisplayGrayRows(int x, int y, uint8_t** rows, int width, int height, float zoom) {
  if (auto* d = g_display.load()) d->GrayRows(x, y, rows, width, height, zoom);
}

}  // namespace plate
