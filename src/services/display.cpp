/*
 * Paints text, lines, rectangles and grey pictures into whichever window is currently registered,
 * and ends the process on a fatal fault. The public drawing calls are thin wrappers that fix a
 * colour, font size or staging buffer and hand over to DrawText, DrawRect or GrayBlit. Each of
 * those loads the window pointer once, gives up quietly if it is null, and opens its own device
 * context. InitDisplayTools has to run before grey pictures can appear, while text, lines and
 * rectangles work without it.
 */
#include "services/display.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/text.h"
#include "services/matrix.h"
#include "platform/trace.h"
#include "ui/message_box.h"

const COLORREF DisplayPalette16[16] = {
    RGB(0, 0, 0),    RGB(0, 0, 128),     RGB(0, 128, 0),     RGB(0, 128, 128),   RGB(128, 0, 0), RGB(128, 0, 128),
    RGB(0, 64, 128), RGB(192, 192, 192), RGB(128, 128, 128), RGB(0, 0, 255),     RGB(0, 255, 0), RGB(0, 255, 255),
    RGB(255, 0, 0),  RGB(255, 0, 255),   RGB(255, 255, 0),   RGB(255, 255, 255),
};

// The 512 by 256 size and its 131072 bytes are only starting values: GrayBlit copies this header
// into a staging buffer and overwrites width, height and image size in the copy. The global itself
// changes only while InitDisplayTools fills the colour table.
GrayDibInfo GrayDibHeader = {
    {40, 512, 256, 1, 8, BI_RGB, 131072, 11811, 11811, 256, 256},
    {},
};

DisplayPaletteObjects::DisplayPaletteObjects() {
  hollow.CreateHollowBrush();
  for (int i = 0; i < 16; ++i) {
    pens[i].CreatePen(PS_SOLID, 1, DisplayPalette16[i]);
    brushes[i].CreateSolidBrush(DisplayPalette16[i]);
  }
}

// The range check comes first because colour indexes both arrays; on false the device context
// keeps its earlier pen and brush.
bool DisplayPaletteObjects::Select(CDC& dc, int colour, bool filled) {
  if (colour < 0 || colour >= 16) return false;
  dc.SelectObject(&pens[colour]);
  dc.SelectObject(filled ? &brushes[colour] : &hollow);
  return true;
}

DisplayPaletteObjects& SharedPaletteObjects() {
  static DisplayPaletteObjects* objects = new DisplayPaletteObjects();  // lives until the process ends
  return *objects;
}

namespace {

std::atomic<CWnd*> g_window{nullptr};

// The tools: the fonts, the grey palette and the staging buffers, made by
// InitDisplayTools (pens and brushes are the shared palette objects).
struct Tools {
  CFont fonts[3];
  ZeroedBytes buffer_a, buffer_b;  // touched only when a grey picture is shown
  // One mutex per buffer, so a picture going through A does not wait for one going through B.
  std::mutex buffer_a_mutex, buffer_b_mutex;
};

Tools& TheTools() {
  static Tools* tools = new Tools();  // lives until the process ends
  return *tools;
}

std::once_flag g_init_once;
// Set as the last step of InitDisplayTools. A reader that sees true through an acquire load also
// sees the finished fonts, grey palette and buffer pointers.
std::atomic<bool> g_ready{false};

bool ValidColour(int colour) { return colour >= 0 && colour < 16; }

// A colour outside 0 to 15 draws nothing, but a size outside 0 to 2, or a font not made yet, still
// draws the text in the font the device context already has.
void DrawText(int x, int y, int colour, const char* text, int size) {
  CWnd* window = g_window.load();
  if (!window || !text || !ValidColour(colour)) return;
  CClientDC dc(window);
  if (!dc.IsValid()) return;
  Tools& t = TheTools();
  if (size >= 0 && size <= 2 && g_ready.load(std::memory_order_acquire) && t.fonts[size].IsValid()) {
    dc.SelectObject(&t.fonts[size]);
  }
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(DisplayPalette16[colour]);
  dc.TextOut(x, y, text);
}

void DrawRect(int left, int top, int right, int bottom, int colour, bool fill) {
  CWnd* window = g_window.load();
  if (!window || !ValidColour(colour)) return;
  CClientDC dc(window);
  if (!dc.IsValid()) return;
  SharedPaletteObjects().Select(dc, colour, fill);
  dc.Rectangle(left, top, right, bottom);
}

// Stages a grey picture bottom-up behind a copy of GrayDibHeader in the buffer and
// stretches it into the destination. `row(i)` gives source row i (top row first).
template <class RowFn>
void GrayBlit(int which, int x, int y, int width, int height, int source_width, int rows, RowFn row) {
  CWnd* window = g_window.load();
  if (!window || source_width <= 0 || rows <= 0) return;
  Tools& t = TheTools();
  BYTE* buffer = which == 0 ? t.buffer_a.get() : t.buffer_b.get();
  size_t capacity = (which == 0 ? kStagingBufferABytes : kStagingBufferBBytes) - kGrayDibHeaderBytes;
  const char* name = which == 0 ? "A" : "B";
  if (!g_ready.load(std::memory_order_acquire) || !buffer) {
    platform::DebugTraceF("[Display] grey picture refused: staging buffer %s not made", name);
    return;
  }
  // Rows of a device-independent bitmap start on four-byte boundaries, so the width is rounded up:
  // 641 bytes become 644, and 640 stay 640. The padding bytes are left as they were, since the
  // blit reads only source_width columns.
  size_t stride = (static_cast<size_t>(source_width) + 3) / 4 * 4;
  // The capacity already excludes the header, so buffer A holds 5140800 - 1064 = 5139736 bytes of
  // padded rows.
  if (stride * static_cast<size_t>(rows) > capacity) {
    platform::DebugTraceF("[Display] grey picture %dx%d refused: larger than staging buffer %s (%zu bytes)",
                          source_width, rows, name, capacity);
    return;
  }
  CClientDC dc(window);
  if (!dc.IsValid()) return;
  // Held until StretchDIBits has returned, because the pixels are read straight from the shared
  // buffer; released earlier, another thread could overwrite the picture while it is being drawn.
  std::lock_guard<std::mutex> lock(which == 0 ? t.buffer_a_mutex : t.buffer_b_mutex);
  std::memcpy(buffer, &GrayDibHeader, kGrayDibHeaderBytes);
  BYTE* pixels = buffer + kGrayDibHeaderBytes;
  for (int i = 0; i < rows; ++i) {
    // A positive biHeight means the bottom row is stored first, so the source is walked backwards:
    // with 3 rows, i = 0 stages row 2 and i = 2 stages row 0.
    const BYTE* src = row(rows - 1 - i);
    // A null row abandons the whole picture before anything is painted, so the window keeps what
    // it showed.
    if (!src) return;
    std::memcpy(pixels + static_cast<size_t>(i) * stride, src, static_cast<size_t>(source_width));
  }
  auto* info = reinterpret_cast<GrayDibInfo*>(buffer);
  info->bmiHeader.biWidth = source_width;
  info->bmiHeader.biHeight = rows;
  info->bmiHeader.biSizeImage = static_cast<DWORD>(stride * static_cast<size_t>(rows));
  dc.SetStretchBltMode(COLORONCOLOR);
  dc.StretchDIBits(x, y, width, height, 0, 0, source_width, rows, pixels, reinterpret_cast<const BITMAPINFO*>(info),
                   DIB_RGB_COLORS, SRCCOPY);
}

// Expects the image rows packed without padding: row r starts at r * source_width, and GrayBlit
// adds the alignment.
void BlitImage(int which, int x, int y, int width, int height, const BYTE* image, int source_width, int rows) {
  if (!image) return;
  GrayBlit(which, x, y, width, height, source_width, rows,
           [&](int r) { return image + static_cast<size_t>(r) * static_cast<size_t>(source_width); });
}

}  // namespace

// Passing null turns drawing off, and the returned pointer lets a caller put the previous target
// back.
CWnd* SetDisplayWindow(CWnd* window) { return g_window.exchange(window); }

void InitDisplayTools(int) {
  // Threads that arrive during the first call wait here until the tools are complete; later calls
  // pass straight through.
  std::call_once(g_init_once, [] {
    Tools& t = TheTools();
    static const int kHeights[3] = {14, 20, 26};
    static const int kWidths[3] = {7, 10, 13};
    for (int i = 0; i < 3; ++i) {
      t.fonts[i].CreateFont(kHeights[i], kWidths[i], 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                            OUT_CHARACTER_PRECIS, CLIP_CHARACTER_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                            "Arial Bold");
    }
    for (int i = 0; i < 256; ++i) {
      BYTE v = static_cast<BYTE>(i);
      // An identity ramp: pixel value 200 is shown as red, green and blue 200.
      GrayDibHeader.bmiColors[i] = RGBQUAD{v, v, v, 0};
    }
    // Zeroed blocks whose pages come on first use: the 9 MB cost nothing in a station
    // that shows no grey pictures (they are the plate readers' debug display).
    t.buffer_a.reset(AllocZeroedBytes(kStagingBufferABytes));
    t.buffer_b.reset(AllocZeroedBytes(kStagingBufferBBytes));
    g_ready.store(true, std::memory_order_release);
  });
}

// The pointer is to the start of the buffer, where the header lies; pixels begin
// kGrayDibHeaderBytes further on. Any value other than 0 selects buffer B.
const BYTE* DisplayStagingBuffer(int which) {
  if (!g_ready.load(std::memory_order_acquire)) return nullptr;
  return which == 0 ? TheTools().buffer_a.get() : TheTools().buffer_b.get();
}

void DisplayColorText(int x, int y, int colour, const char* text, int size) { DrawText(x, y, colour, text, size); }
void DisplaySmallText(int x, int y, int colour, const char* text) { DrawText(x, y, colour, text, 0); }
// Colour 14 is the palette's yellow, RGB(255, 255, 0).
void DisplayDefaultText(int x, int y, const char* text) { DrawText(x, y, 14, text, 0); }
void DisplayText(int x, int y, const char* text, int size) { DrawText(x, y, 14, text, size); }
void DisplayTextAt(int x, int y, const char* text, int colour) { DrawText(x, y, colour, text, 0); }

void DisplayLine(int x1, int y1, int x2, int y2, int colour) {
  CWnd* window = g_window.load();
  if (!window || !ValidColour(colour)) return;
  CClientDC dc(window);
  if (!dc.IsValid()) return;
  dc.SelectObject(&SharedPaletteObjects().pens[colour]);
  dc.MoveTo(x1, y1);
  dc.LineTo(x2, y2);
}

void DisplayRect(int left, int top, int right, int bottom, int colour) {
  DrawRect(left, top, right, bottom, colour, false);
}

void DisplayFillRect(int left, int top, int right, int bottom, int colour) {
  DrawRect(left, top, right, bottom, colour, true);
}

void DisplayRectOffset(int x0, int y0, int left, int top, int right, int bottom, int colour) {
  DrawRect(x0 + left, y0 + top, x0 + right, y0 + bottom, colour, false);
}

// Only the offsets are scaled, not the origin, and the sum is cut toward zero: x0 = 10, left = 5
// and scale = 1.5 give 17.5, drawn at 17.
void DisplayRectScaled(int x0, int y0, int left, int top, int right, int bottom, int colour, double scale) {
  DrawRect(static_cast<int>(x0 + left * scale), static_cast<int>(y0 + top * scale),
           static_cast<int>(x0 + right * scale), static_cast<int>(y0 + bottom * scale), colour, false);
}

void DisplayCameraImage1(int x, int y, int width, int height, const BYTE* image, int source_width, int rows) {
  BlitImage(0, x, y, width, height, image, source_width, rows);
}

void DisplayCaptureImage1(int x, int y, int width, int height, const BYTE* image, int source_width, int rows) {
  BlitImage(0, x, y, width, height, image, source_width, rows);
}

void DisplayCaptureImage2(int x, int y, int width, int height, const BYTE* image, int source_width, int rows) {
  BlitImage(1, x, y, width, height, image, source_width, rows);
}

void DisplayCameraImage2(int x, int y, int width, int height, const BYTE* image, int source_width, int rows) {
  BlitImage(1, x, y, width, height, image, source_width, rows);
}

// Zoom changes only the destination, again cut to whole pixels: a width of 101 at 0.5 is drawn 50
// wide. The picture is staged at full size, so its unzoomed size must fit buffer A.
void DisplayGrayRows(int x, int y, BYTE* const* row_pointers, int width, int rows, double zoom) {
  if (!row_pointers) return;
  int dest_width = static_cast<int>(width * zoom);
  int dest_height = static_cast<int>(rows * zoom);
  GrayBlit(0, x, y, dest_width, dest_height, width, rows, [&](int r) -> const BYTE* { return row_pointers[r]; });
}

void MessageBoxStop(const char* text) { AfxMessageBox(text ? text : "", MB_OK | MB_ICONSTOP); }

// The box comes first and holds the caller until it returns; only then is the text written to the
// trace and standard error.
void FatalMessageExit(const char* text) {
  MessageBoxStop(text);
  platform::DebugTraceF("[Display] fatal stop: %s", text ? text : "");
  platform::FlushTrace();
  // Also on standard error: the trace may be off, and this is the last word of the process.
  std::fprintf(stderr, "%s\n", platform::Cp949ToUtf8(text ? text : "").c_str());
  // std::_Exit need not flush open C streams, so buffered output is written out here.
  std::fflush(nullptr);
  // Ends at once from whichever thread found the fault, without running the other
  // threads' objects down: a fatal stop is a failure, so the exit code is 1.
  std::_Exit(1);
}

void DebugWaitKey() {}

void DebugCloseWindows() {}
