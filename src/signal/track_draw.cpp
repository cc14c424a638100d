// The tracking drawing toolkit over the window framework's drawing contexts.
#include "signal/track_draw.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Draws text, outlines, filled boxes and pictures on one shared window. Each drawing function
// loads the target once into a local, so a change of target halfway does not split a call over two
// windows; it then opens a client context on it, selects pens or fonts, and draws. The target is
// not owned here: whoever sets it must keep the window alive for draws that have already loaded
// it. Fonts, blit header and pixel buffer are shared by all callers through Tools(), and
// InitTrackDrawObjects must run before text can use its own fonts.
std::atomic<CWnd*> g_target{nullptr};

// The drawing objects: two fonts and the blit buffer with its header (pens and brushes
// are the drawing layer's shared palette objects). They live until the process ends.
struct TrackTools {
  CFont fonts[2];
  std::once_flag fonts_once;
  std::mutex blit_mutex;  // the shared header and pixel buffer of DrawGrayImage
  GrayDibInfo header{};
  // Sized once at 76800 bytes and not resized, so DrawGrayImage can use size() as its limit.
  std::vector<BYTE> pixels = std::vector<BYTE>(kTrackBlitBytes);
  static constexpr size_t kTrackBlitBytes = 320 * 240;
};

// The object is created on first use, with the language guarding against two threads creating it
// at once. It is not deleted, so no destructor can pull the fonts or the mutex from a thread still
// drawing at exit.
TrackTools& Tools() {
  static TrackTools* tools = new TrackTools();
  return *tools;
}

bool ValidColour(int colour) { return colour >= 0 && colour < 16; }

}  // namespace

CWnd* SetTrackDrawWindow(CWnd* window) { return g_target.exchange(window); }

void InitTrackDrawObjects() {
  TrackTools& t = Tools();
  // Concurrent first callers wait here until both fonts exist. InitDisplayTools below lies outside
  // the guard and runs on each call.
  std::call_once(t.fonts_once, [&t] {
    t.fonts[0].CreateFont(13, 7, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_CHARACTER_PRECIS,
                          CLIP_CHARACTER_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Arial Bold");
    t.fonts[1].CreateFont(32, 16, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_CHARACTER_PRECIS,
                          CLIP_CHARACTER_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Arial Bold");
  });
  // The drawing layer fills the grey palette of its shared header.
  InitDisplayTools(0);
}

void ReleaseTrackDrawObjects() { g_target.store(nullptr); }

void SelectPaletteObjects(CDC* dc, int colour, int filled) {
  if (!dc || !ValidColour(colour)) return;
  SharedPaletteObjects().Select(*dc, colour, filled != 0);
}

void SelectTextStyle(CDC* dc, int colour, int font) {
  if (!dc || !ValidColour(colour)) return;
  TrackTools& t = Tools();
  // With another font number, or before the fonts are made, the context keeps the font it has and
  // the text is still drawn.
  if ((font == 0 || font == 1) && t.fonts[font].IsValid()) dc->SelectObject(&t.fonts[font]);
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(DisplayPalette16[colour]);
}

void TrackDrawColorText(int x, int y, int colour, const char* text, int font) {
  CWnd* window = g_target.load();
  if (!window || !text || !ValidColour(colour)) return;
  CClientDC dc(window);
  if (!dc.IsValid()) return;
  SelectTextStyle(&dc, colour, font);
  dc.TextOut(x, y, text);
}

void TrackDrawText(int x, int y, const char* text, int font) { TrackDrawColorText(x, y, 14, text, font); }

void TrackDrawLine(int x0, int y0, int x1, int y1, int colour) {
  CWnd* window = g_target.load();
  if (!window || !ValidColour(colour)) return;
  CClientDC dc(window);
  if (!dc.IsValid()) return;
  SelectPaletteObjects(&dc, colour, 0);
  dc.MoveTo(x0, y0);
  dc.LineTo(x1, y1);
}

void TrackDrawPolygon(const POINT* points, int count, int colour) {
  CWnd* window = g_target.load();
  if (!window || !points || count < 2 || !ValidColour(colour)) return;
  CClientDC dc(window);
  if (!dc.IsValid()) return;
  SelectPaletteObjects(&dc, colour, 0);
  dc.MoveTo(points[0].x, points[0].y);
  for (int i = 1; i < count; ++i) dc.LineTo(points[i].x, points[i].y);
  // Closes the outline, so callers need not repeat the first point. Three points give the segments
  // 0-1, 1-2 and 2-0.
  dc.LineTo(points[0].x, points[0].y);
}

static void DrawRect(int left, int top, int right, int bottom, int colour, int filled) {
  CWnd* window = g_target.load();
  if (!window || !ValidColour(colour)) return;
  CClientDC dc(window);
  if (!dc.IsValid()) return;
  SelectPaletteObjects(&dc, colour, filled);
  dc.Rectangle(left, top, right, bottom);
}

void TrackDrawRect(int left, int top, int right, int bottom, int colour) {
  DrawRect(left, top, right, bottom, colour, 0);
}

void TrackFillRect(int left, int top, int right, int bottom, int colour) {
  DrawRect(left, top, right, bottom, colour, 1);
}

// Copies the picture into the shared buffer as a bottom-up bitmap with padded rows, then stretches
// it onto the context. Bad arguments and oversized pictures are dropped silently. The limit counts
// padded rows: 318 x 240 takes 320 x 240 bytes and fits, 321 x 240 needs 324 x 240 and is refused.
void DrawGrayImage(CDC* dc, int x, int y, const BYTE* pixels, int width, int height, double zoom) {
  if (!dc || !dc->IsValid() || !pixels || width <= 0 || height <= 0) return;
  TrackTools& t = Tools();
  const int stride = TrackDrawRowLength(width);
  // The buffer holds the largest picture drawn here (320 x 240); larger ones are refused.
  if (static_cast<size_t>(stride) * static_cast<size_t>(height) > t.pixels.size()) return;
  // Held until StretchDIBits returns, since that call reads both the shared header and the shared
  // pixels.
  std::lock_guard<std::mutex> lock(t.blit_mutex);
  // Starting from the drawing layer's header brings its grey palette along; the size fields are
  // then set in the copy, leaving the original as it was.
  std::memcpy(&t.header, &GrayDibHeader, sizeof(t.header));
  for (int r = 0; r < height; ++r) {
    // A positive biHeight means the bottom row comes first, so the rows are flipped here. For a 30
    // x 3 picture the stride is 32 and source row 0 goes to byte 64.
    std::memcpy(t.pixels.data() + static_cast<size_t>(height - 1 - r) * stride,
                pixels + static_cast<size_t>(r) * width, static_cast<size_t>(width));
  }
  t.header.bmiHeader.biWidth = width;
  t.header.bmiHeader.biHeight = height;
  t.header.bmiHeader.biSizeImage = static_cast<DWORD>(stride * height);
  dc->StretchDIBits(x, y, static_cast<int>(width * zoom), static_cast<int>(height * zoom), 0, 0, width, height,
                    t.pixels.data(), reinterpret_cast<const BITMAPINFO*>(&t.header), DIB_RGB_COLORS, SRCCOPY);
}

void TrackDrawGrayFrame(int x, int y, const BYTE* pixels, int width, int height) {
  CWnd* window = g_target.load();
  if (!window) return;
  CClientDC dc(window);
  if (!dc.IsValid()) return;
  DrawGrayImage(&dc, x, y, pixels, width, height, 1.0);
}

void TrackStretchImage(int x, int y, const BITMAPINFO* header, const BYTE* pixels, double zoom) {
  CWnd* window = g_target.load();
  if (!window || !header || !pixels) return;
  CClientDC dc(window);
  if (!dc.IsValid()) return;
  const LONG width = header->bmiHeader.biWidth;
  // A negative biHeight marks a top-down bitmap; its size is the absolute value.
  const LONG height = header->bmiHeader.biHeight < 0 ? -header->bmiHeader.biHeight : header->bmiHeader.biHeight;
  dc.SetStretchBltMode(COLORONCOLOR);
  dc.StretchDIBits(x, y, static_cast<int>(width * zoom), height, 0, 0, width, height, pixels,
                   header, DIB_RGB_COLORS, SRCCOPY);
}
