#include "plate/recog_a_debug.h"

#include <cstdarg>
#include <cstdio>

namespace plate {

void DebugTextF(int x, int y, const char* format, ...) {
  char text[160];
  va_list args;
  va_start(args, format);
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
  DisplayGrayRows(x, y, part.Of(rows, x0, y0, h), w, h > SubRows::kMaxRows ? SubRows::kMaxRows : h, zoom);
}

}  // namespace plate
