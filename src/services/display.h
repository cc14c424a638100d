// The drawing layer of the main view: free functions over one process-wide drawing
// target (a registered window) and one set of drawing tools. Any thread may call them:
// each call paints into the window's back buffer under its lock and asks the window to
// repaint, so no worker touches a widget. Nothing is drawn before a window is
// registered. Colours are indexes 0 to 15 of DisplayPalette16, text sizes 0 to 2.
#pragma once

#include <cstddef>

#include "platform/win_types.h"
#include "ui/gdi.h"
#include "ui/wnd.h"

#pragma pack(push, 1)
// A device-independent bitmap header for 8-bit grey pictures and its 256 grey entries.
struct GrayDibInfo {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[256];
};
#pragma pack(pop)
static_assert(sizeof(GrayDibInfo) == 1064);

inline constexpr size_t kGrayDibHeaderBytes = sizeof(GrayDibInfo);
inline constexpr size_t kStagingBufferABytes = 5140800;
inline constexpr size_t kStagingBufferBBytes = 3916800;

// The sixteen drawing colours.
extern const COLORREF DisplayPalette16[16];
// The sixteen colours as pens and brushes, and a hollow brush: one set, made on first use
// and kept until the process ends, for every drawing module (main view, tracking view).
struct DisplayPaletteObjects {
  DisplayPaletteObjects();
  CBrush hollow;
  CPen pens[16];
  CBrush brushes[16];
  // Selects colour's pen and its brush (`filled`) or the hollow brush; false for a colour
  // outside 0 to 15.
  bool Select(CDC& dc, int colour, bool filled);
};
DisplayPaletteObjects& SharedPaletteObjects();
// Header of every grey blit; its palette is filled by InitDisplayTools.
extern GrayDibInfo GrayDibHeader;

// Makes `window` the drawing target; returns the previous one.
CWnd* SetDisplayWindow(CWnd* window);
// Makes the fonts, fills the grey palette and allocates the two staging buffers, on its
// first call only.
void InitDisplayTools(int unused);
// The staging buffers (null before InitDisplayTools): 0 for buffer A, 1 for buffer B.
const BYTE* DisplayStagingBuffer(int which);

void DisplayColorText(int x, int y, int colour, const char* text, int size);
void DisplaySmallText(int x, int y, int colour, const char* text);
void DisplayDefaultText(int x, int y, const char* text);
void DisplayText(int x, int y, const char* text, int size);
void DisplayTextAt(int x, int y, const char* text, int colour);
void DisplayLine(int x1, int y1, int x2, int y2, int colour);
void DisplayRect(int left, int top, int right, int bottom, int colour);
void DisplayFillRect(int left, int top, int right, int bottom, int colour);
void DisplayRectOffset(int x0, int y0, int left, int top, int right, int bottom, int colour);
void DisplayRectScaled(int x0, int y0, int left, int top, int right, int bottom, int colour, double scale);

// A grey picture of `rows` rows of `source_width` bytes, top row first, stretched into
// (x, y, width, height): camera one's pictures through buffer A, camera two's through B.
// A picture larger than its buffer is refused with a trace line.
void DisplayCameraImage1(int x, int y, int width, int height, const BYTE* image, int source_width, int rows);
void DisplayCaptureImage1(int x, int y, int width, int height, const BYTE* image, int source_width, int rows);
void DisplayCaptureImage2(int x, int y, int width, int height, const BYTE* image, int source_width, int rows);
void DisplayCameraImage2(int x, int y, int width, int height, const BYTE* image, int source_width, int rows);
// A grey picture given as row pointers, drawn at (width * zoom) by (rows * zoom), through A.
void DisplayGrayRows(int x, int y, BYTE* const* row_pointers, int width, int rows, double zoom);

// A box with the stop icon and an OK button.
void MessageBoxStop(const char* text);
// The same box; when it is answered (or recorded) the process ends with exit code 1.
[[noreturn]] void FatalMessageExit(const char* text);

// Hooks of the recognisers' picture viewer; they do nothing here.
void DebugWaitKey();
void DebugCloseWindows();
