// Drawing tools in the shapes of the original platform: colours, fonts, pens, brushes,
// device-independent bitmap headers and device contexts over Qt painting.
//
// A CClientDC draws into the window's back-buffer image (any thread; the image is locked
// while the context lives and the window repaints afterwards); a CPaintDC draws inside
// the window's own paint handler (GUI thread). Texts are CP949. Text is measured and
// drawn on one thread of the layer's own (the caller waits), so that one font face serves all.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/win_types.h"

class QFont;
class QPainter;
class QImage;

using COLORREF = DWORD;  // 0x00BBGGRR

inline constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
inline constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
inline constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
inline constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

// Font weights and character sets.
inline constexpr int FW_DONTCARE = 0;
inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_SEMIBOLD = 600;
inline constexpr int FW_BOLD = 700;
inline constexpr BYTE ANSI_CHARSET = 0;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE HANGUL_CHARSET = 129;
inline constexpr BYTE OUT_DEFAULT_PRECIS = 0;
inline constexpr BYTE OUT_CHARACTER_PRECIS = 2;
inline constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
inline constexpr BYTE CLIP_CHARACTER_PRECIS = 1;
inline constexpr BYTE DEFAULT_QUALITY = 0;
inline constexpr BYTE DEFAULT_PITCH = 0;
inline constexpr BYTE FF_DONTCARE = 0;

// Background modes, stretch modes, raster operations and bitmap colour use.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
inline constexpr int BLACKONWHITE = 1;
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HALFTONE = 4;
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr DWORD BI_RGB = 0;

// Pen styles and stock objects.
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_NULL = 5;
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int HOLLOW_BRUSH = NULL_BRUSH;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEFAULT_GUI_FONT = 17;

// DrawText formats.
inline constexpr UINT DT_TOP = 0x0000;
inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_BOTTOM = 0x0008;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_NOCLIP = 0x0100;
inline constexpr UINT DT_CALCRECT = 0x0400;

#pragma pack(push, 1)
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // positive: rows stored bottom-up
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4);

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];  // as many entries as the header says follow
};
#pragma pack(pop)

namespace ui {

// A font made by face and height. Face names of the original platform that are not
// installed map to packaged faces: Korean and system faces to NanumGothic, "Arial"-like
// faces to a bold or regular sans face; a face ending in " Bold" asks for the bold face.
class CFont {
 public:
  CFont();
  ~CFont();
  CFont(const CFont&) = delete;
  CFont& operator=(const CFont&) = delete;

  // height < 0: character height in pixels; height > 0: cell height (ascent + descent);
  // 0: a default height. width > 0 stretches or narrows the face to that average width.
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                  BYTE strike_out, BYTE charset, BYTE out_precision, BYTE clip_precision, BYTE quality,
                  BYTE pitch_and_family, LPCSTR face);
  // Size in tenths of a point (at 96 dots per inch).
  BOOL CreatePointFont(int point_size_tenths, LPCSTR face);
  BOOL DeleteObject();
  bool IsValid() const { return static_cast<bool>(font_); }
  explicit operator bool() const { return IsValid(); }

  // The Qt font (valid only when IsValid()).
  const QFont& qfont() const { return *font_; }
  std::shared_ptr<const QFont> shared() const { return font_; }

 private:
  static std::shared_ptr<const QFont> MakeFont(int height, int width, int weight, BYTE italic, BYTE underline,
                                               BYTE strike_out, LPCSTR face);
  std::shared_ptr<const QFont> font_;
};

// The installed face used for a face of the original platform (UTF-8), and whether the
// face asks for bold.
std::string ResolveFaceName(std::string_view face, bool* bold_face);

// The default GUI font (stock DEFAULT_GUI_FONT): NanumGothic, 12 pixels.
CFont* DefaultGuiFont();

class CPen {
 public:
  CPen() = default;
  CPen(int style, int width, COLORREF colour) { CreatePen(style, width, colour); }
  BOOL CreatePen(int style, int width, COLORREF colour);
  bool IsValid() const { return valid_; }
  int style() const { return style_; }
  int width() const { return width_; }
  COLORREF colour() const { return colour_; }

 private:
  bool valid_ = false;
  int style_ = PS_SOLID;
  int width_ = 1;
  COLORREF colour_ = 0;
};

class CBrush {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }
  BOOL CreateSolidBrush(COLORREF colour);
  // A brush that paints nothing (stock HOLLOW_BRUSH).
  void CreateHollowBrush();
  bool IsValid() const { return valid_; }
  bool hollow() const { return hollow_; }
  COLORREF colour() const { return colour_; }

 private:
  bool valid_ = false;
  bool hollow_ = false;
  COLORREF colour_ = 0;
};

// An icon handle; icons are made by CreateSolidIcon and live until the process ends.
struct HICON__;
using HICON = HICON__*;
// A round icon of one colour (size pixels square), for state lamps on dialogs.
HICON CreateSolidIcon(COLORREF colour, int size = 32);
const QImage* IconImage(HICON icon);

class CWnd;

// A device context. Its state starts as the original platform's: system font, black
// text on an opaque white background, black pen, white brush.
class CDC {
 public:
  CDC();
  virtual ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  // False when there is nothing to draw on (no window, window not created).
  bool IsValid() const { return painter_ != nullptr; }

  CFont* SelectObject(CFont* font);
  CPen* SelectObject(CPen* pen);
  CBrush* SelectObject(CBrush* brush);
  // HOLLOW_BRUSH/NULL_BRUSH, WHITE_BRUSH, BLACK_BRUSH, NULL_PEN, BLACK_PEN, WHITE_PEN,
  // SYSTEM_FONT, DEFAULT_GUI_FONT.
  void SelectStockObject(int object);

  COLORREF SetTextColor(COLORREF colour);
  COLORREF SetBkColor(COLORREF colour);
  int SetBkMode(int mode);
  int SetStretchBltMode(int mode);

  // Text with its top-left corner at (x, y); len < 0: up to the terminating zero.
  BOOL TextOut(int x, int y, LPCSTR text, int len = -1);
  // Text of several lines (split at line feeds) in the rectangle; DT_CALCRECT only
  // measures. Returns the height of the text.
  int DrawText(LPCSTR text, int len, RECT* rect, UINT format);
  // Width and height of a one-line text in the selected font.
  SIZE GetTextExtent(LPCSTR text, int len = -1);

  POINT MoveTo(int x, int y);
  BOOL LineTo(int x, int y);
  // Outline with the pen, inside with the brush; right and bottom are exclusive.
  BOOL Rectangle(int left, int top, int right, int bottom);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF colour);

  // Stretches an 8-bit palette image or a 24-bit blue-green-red one (bottom-up for a
  // positive height) into the destination rectangle; returns the number of source rows, 0 on failure.
  int StretchDIBits(int x_dest, int y_dest, int dest_width, int dest_height, int x_src, int y_src, int src_width,
                    int src_height, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);

 protected:
  void Begin(QPainter* painter);
  void End();
  QPainter* painter() const { return painter_; }

 private:
  void ApplyFont();
  int DrawTextHere(LPCSTR text, int len, RECT* rect, UINT format);
  QPainter* painter_ = nullptr;
  CFont* font_ = nullptr;  // null: the stock font below
  std::shared_ptr<const QFont> stock_font_;
  CPen* pen_ = nullptr;
  CBrush* brush_ = nullptr;
  COLORREF text_colour_ = RGB(0, 0, 0);
  COLORREF bk_colour_ = RGB(255, 255, 255);
  int bk_mode_ = OPAQUE;
  int stretch_mode_ = BLACKONWHITE;
  POINT pos_{0, 0};
};

// Draws into the window's back buffer; any thread. The buffer stays locked while the
// context lives (the thread that holds it may open more contexts of the window); the
// window repaints after it is released.
class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* wnd);
  ~CClientDC() override;

 private:
  struct Held;
  std::unique_ptr<Held> held_;
};

// Draws inside the window's paint handler (WM_PAINT, GUI thread).
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;
};

}  // namespace ui
