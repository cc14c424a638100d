// Debug drawing of the recognisers. The recognisers draw only at their debug levels 2 and
// 3 (the built-in levels are 0 and 1), into the debug window of the drawing layer. Until
// a window is connected (SetDebugDisplay) every call does nothing.
#pragma once

#include <cstdint>
#include <string_view>

namespace plate {

class DebugDisplay {
 public:
  virtual ~DebugDisplay() = default;
  // Text in palette colour 14 at font size index 0, 1 or 2.
  virtual void Text(int x, int y, std::string_view cp949_text, int size_index) = 0;
  virtual void ColorText(int x, int y, int colour, std::string_view cp949_text, int size_index) = 0;
  virtual void Rect(int x0, int y0, int x1, int y1, int colour) = 0;
  virtual void FillRect(int x0, int y0, int x1, int y1, int colour) = 0;
  virtual void GrayRows(int x, int y, uint8_t** rows, int width, int height, float zoom) = 0;
};

// Connects the debug window (nullptr disconnects). Set before the recognisers run.
void SetDebugDisplay(DebugDisplay* display);

void DisplayText(int x, int y, std::string_view cp949_text, int size_index);
void DisplayColorText(int x, int y, int colour, std::string_view cp949_text, int size_index);
void DisplayRect(int x0, int y0, int x1, int y1, int colour);
// The outline (ox + x0 s, oy + y0 s, ox + x1 s, oy + y1 s).
void DisplayRectScaled(int ox, int oy, int x0, int y0, int x1, int y1, int colour, float scale);
void DisplayFillRect(int x0, int y0, int x1, int y1, int colour);
void DisplayGrayRows(int x, int y, uint8_t** rows, int width, int height, float zoom);

}  // namespace plate
