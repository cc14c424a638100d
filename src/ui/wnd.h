// CWnd: a window of the station's user interface over a Qt widget.
//
// Every window and control keeps a small value model (text, check, selection, items,
// position, enable and show state) under a lock. Setters may be called from any thread:
// the model changes at once and the change is handed to the GUI thread for the widget,
// in order. Getters read the model, so a worker never touches a widget.
//
// Messages: a created window has an HWND in the platform window registry. Posted and
// sent messages, timers (SetTimer) and WM_COPYDATA reach WindowProc on the GUI thread;
// a titled window is found by FindWindow. Handlers are registered in a small table
// (MapMessage, MapCommand, MapClicked, ...) or by overriding the virtual On... members.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/win_types.h"
#include "ui/gdi.h"

// Messages beyond those of platform/win_types.h.
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;

// Notification codes (HIWORD of WM_COMMAND's wParam, or NMHDR::code of WM_NOTIFY).
inline constexpr UINT BN_CLICKED = 0;
// A push button went down or came up under the left mouse button (sent before and after
// BN_CLICKED); the jog buttons of the device dialogs act on these.
inline constexpr UINT BN_PUSHED = 2;
inline constexpr UINT BN_UNPUSHED = 3;
inline constexpr UINT CBN_SELCHANGE = 1;
inline constexpr UINT CBN_EDITCHANGE = 5;
inline constexpr UINT LBN_SELCHANGE = 1;
inline constexpr UINT LBN_DBLCLK = 2;
inline constexpr UINT EN_CHANGE = 0x0300;
inline constexpr UINT NM_CLICK = static_cast<UINT>(-2);
inline constexpr UINT NM_DBLCLK = static_cast<UINT>(-3);
inline constexpr UINT LVN_ITEMCHANGED = static_cast<UINT>(-101);
inline constexpr UINT TCN_SELCHANGE = static_cast<UINT>(-551);

// Scroll codes of WM_HSCROLL / WM_VSCROLL from a slider.
inline constexpr UINT SB_THUMBTRACK = 5;

// Virtual keys.
inline constexpr UINT VK_BACK = 0x08;
inline constexpr UINT VK_TAB = 0x09;
inline constexpr UINT VK_RETURN = 0x0D;
inline constexpr UINT VK_ESCAPE = 0x1B;
inline constexpr UINT VK_SPACE = 0x20;
inline constexpr UINT VK_LEFT = 0x25;
inline constexpr UINT VK_UP = 0x26;
inline constexpr UINT VK_RIGHT = 0x27;
inline constexpr UINT VK_DOWN = 0x28;
inline constexpr UINT VK_DELETE = 0x2E;
inline constexpr UINT VK_F1 = 0x70;

// Dialog results and the usual control numbers.
inline constexpr int IDABORT = 3;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_SHOWNA = 8;

// SetWindowPos flags.
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;

// Window styles for CWnd::CreateEx.
inline constexpr DWORD WS_POPUP = 0x80000000u;
inline constexpr DWORD WS_CHILD = 0x40000000u;
inline constexpr DWORD WS_VISIBLE = 0x10000000u;
inline constexpr DWORD WS_DISABLED = 0x08000000u;
inline constexpr DWORD WS_CAPTION = 0x00C00000u;
inline constexpr DWORD WS_BORDER = 0x00800000u;
inline constexpr DWORD WS_SYSMENU = 0x00080000u;
inline constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000u;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008u;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080u;
inline constexpr DWORD WS_EX_NOACTIVATE = 0x08000000u;

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

struct NMHDR {
  HWND hwndFrom;
  uintptr_t idFrom;
  UINT code;
};

using INT_PTR = intptr_t;

inline constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) { return static_cast<WPARAM>(MAKELONG(lo, hi)); }

class QWidget;
class QImage;

namespace ui {

namespace detail {
struct WndImpl;
}

class CWnd {
 public:
  CWnd();
  virtual ~CWnd();  // destroys the window it owns (GUI thread)
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // The window's handle in the registry; null before creation and after destruction.
  HWND m_hWnd = nullptr;
  HWND GetSafeHwnd() const { return m_hWnd; }

  // Creates a plain window that paints itself (WM_PAINT): a child of `parent` with
  // WS_CHILD, else a top-level window (WS_POPUP: no frame; WS_EX_TOOLWINDOW and
  // WS_EX_TOPMOST: a tool window above the others). The rectangle is in pixels (client
  // coordinates of the parent for a child). A titled window is found by FindWindow.
  // WindowProc receives WM_CREATE before the window shows. GUI thread.
  virtual BOOL CreateEx(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, const RECT& rect, CWnd* parent,
                        UINT id);
  // Destroys the window and its controls (WM_DESTROY first). GUI thread.
  virtual BOOL DestroyWindow();

  int GetDlgCtrlID() const;
  CWnd* GetParent() const;
  // The control with that number (a child of this window), or nullptr.
  CWnd* GetDlgItem(int id) const;

  // Window text: the title of a window, the text of a control (CP949).
  void SetWindowText(LPCSTR text);
  void SetWindowText(const std::string& text) { SetWindowText(text.c_str()); }
  std::string GetWindowText() const;
  int GetWindowText(LPSTR buffer, int max_count) const;
  int GetWindowTextLength() const;

  BOOL ShowWindow(int cmd);
  BOOL IsWindowVisible() const;
  BOOL EnableWindow(BOOL enable = TRUE);  // returns TRUE when it was disabled before
  BOOL IsWindowEnabled() const;
  // Focus (GUI thread for GetFocus; SetFocus from any thread is handed over).
  void SetFocus();
  static CWnd* GetFocus();

  // Font of the window or control; the font's face and size are copied.
  void SetFont(CFont* font, BOOL redraw = TRUE);
  // Text and background colours of a control (what OnCtlColor gave on the original
  // platform).
  void SetTextColor(COLORREF colour);
  void SetBackColor(COLORREF colour);

  // Geometry in pixels. Setters from any thread; getters on the GUI thread.
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  void MoveWindow(const RECT& rect, BOOL repaint = TRUE);
  // insert_after: &wndTop or &wndTopMost raise the window, &wndBottom lowers it under its
  // siblings; others are ignored.
  BOOL SetWindowPos(const CWnd* insert_after, int x, int y, int cx, int cy, UINT flags);
  void GetWindowRect(RECT* rect) const;  // screen coordinates
  void GetClientRect(RECT* rect) const;  // (0, 0, width, height); any thread for windows
  void ClientToScreen(POINT* point) const;
  void ScreenToClient(POINT* point) const;
  static const CWnd wndTop;
  static const CWnd wndTopMost;
  static const CWnd wndBottom;

  // Asks for a repaint (any thread); UpdateWindow repaints now on the GUI thread.
  void Invalidate(BOOL erase = TRUE);
  void UpdateWindow();

  // The back-buffer device context (see CClientDC); ReleaseDC deletes it.
  CDC* GetDC();
  int ReleaseDC(CDC* dc);

  uintptr_t SetTimer(uintptr_t id, UINT elapse_ms, void* must_be_null = nullptr);
  BOOL KillTimer(uintptr_t id);
  LRESULT SendMessage(UINT msg, WPARAM wparam = 0, LPARAM lparam = 0);
  BOOL PostMessage(UINT msg, WPARAM wparam = 0, LPARAM lparam = 0);

  // Controls by number (any thread).
  void SetDlgItemText(int id, LPCSTR text);
  int GetDlgItemText(int id, LPSTR buffer, int max_count) const;
  std::string GetDlgItemText(int id) const;
  void SetDlgItemInt(int id, UINT value, BOOL is_signed = TRUE);
  // The number in the control's text (leading blanks skipped, read up to the first
  // character that is not a digit); 0 and *translated = FALSE when there is none.
  UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL is_signed = TRUE) const;
  void CheckDlgButton(int id, UINT check);
  UINT IsDlgButtonChecked(int id) const;
  void CheckRadioButton(int first_id, int last_id, int check_id);
  int GetCheckedRadioButton(int first_id, int last_id) const;

  // The message table. A registered handler replaces an earlier one for the same key.
  using MessageFn = std::function<LRESULT(WPARAM, LPARAM)>;
  using CommandFn = std::function<void()>;
  void MapMessage(UINT msg, MessageFn fn);
  // WM_COMMAND (BN_, CBN_, LBN_, EN_ codes) and WM_NOTIFY (NM_, LVN_, TCN_ codes) of a
  // control, and menu or accelerator commands (code 0).
  void MapCommand(int id, UINT code, CommandFn fn);
  void MapClicked(int id, CommandFn fn) { MapCommand(id, BN_CLICKED, std::move(fn)); }
  void MapSelChange(int id, CommandFn fn);  // CBN_/LBN_SELCHANGE, LVN_ITEMCHANGED, TCN_SELCHANGE
  void MapEditChange(int id, CommandFn fn) { MapCommand(id, EN_CHANGE, std::move(fn)); }

  // Every message of the window comes here on the GUI thread: the table first, then
  // the On... members below. DefWindowProc answers 0.
  virtual LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam);
  LRESULT DefWindowProc(UINT msg, WPARAM wparam, LPARAM lparam);
  // Sees key presses of the window and its controls before they do (WM_KEYDOWN, wParam
  // the virtual key); TRUE swallows the key.
  virtual BOOL PreTranslateMessage(MSG* msg);

 protected:
  virtual int OnCreate();  // WM_CREATE; -1 fails the creation
  virtual void OnDestroy() {}
  virtual void OnTimer(uintptr_t id);
  virtual void OnClose();  // default: DestroyWindow
  virtual void OnPaint() {}
  virtual BOOL OnCopyData(COPYDATASTRUCT* data);
  // WM_COMMAND and WM_NOTIFY that no table entry took; TRUE when handled.
  virtual BOOL OnCommand(WPARAM wparam, LPARAM lparam);

 public:
  // Framework internals.
  detail::WndImpl* impl() const { return impl_.get(); }
  const std::shared_ptr<detail::WndImpl>& shared_impl() const { return impl_; }
  // Makes this object a second view of the control `other` (DDX_Control).
  void AttachTo(const std::shared_ptr<detail::WndImpl>& other);

 protected:
  std::shared_ptr<detail::WndImpl> impl_;

 private:
  LRESULT DispatchCommand(int id, UINT code, bool* handled);
  std::map<UINT, MessageFn> message_map_;
  std::map<std::pair<int, UINT>, CommandFn> command_map_;
};

// The Qt widget of a window (GUI thread; null before creation), for tests and tools.
QWidget* WidgetOf(const CWnd* wnd);
// A copy of the window's back buffer (null image before anything was drawn).
QImage BackBufferCopy(const CWnd* wnd);
// The window object of a handle in this process, or nullptr.
CWnd* FromHandle(HWND hwnd);

}  // namespace ui

using ui::CBrush;
using ui::CClientDC;
using ui::CDC;
using ui::CFont;
using ui::CPaintDC;
using ui::CPen;
using ui::CWnd;
using ui::HICON;
