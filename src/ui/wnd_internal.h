// Internals of the window framework, shared by its .cpp files only.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/window.h"
#include "ui/gdi.h"
#include "ui/wnd.h"

class QButtonGroup;

namespace ui::detail {

enum class Kind {
  Window,
  Dialog,
  Static,
  Icon,
  Edit,
  Button,
  DefButton,
  Check,
  Radio,
  Group,
  DropList,
  DropDown,
  ListBox,
  ListCtrl,
  Progress,
  Slider,
  Tab,
};

struct Column {
  std::string heading;
  int format = 0;
  int width = -1;
};

// The value model of a window or control; guarded by WndImpl::mutex.
struct State {
  std::string text;  // CP949
  bool enabled = true;
  bool visible = true;
  int check = 0;
  int sel = -1;
  std::vector<std::string> items;  // combo, list box, tab
  std::vector<uintptr_t> item_data;
  std::vector<Column> columns;                 // list control
  std::vector<std::vector<std::string>> rows;  // list control cells
  std::vector<uintptr_t> row_data;
  DWORD ex_style = 0;
  int lo = 0, hi = 100, pos = 0, step = 10;
  UINT limit = 0;
  bool read_only = false;
  std::optional<COLORREF> text_colour, back_colour;
  std::shared_ptr<const QFont> font;
  HICON icon = nullptr;
};

using WidgetOp = std::function<void(QWidget*)>;

struct WndImpl : std::enable_shared_from_this<WndImpl> {
  explicit WndImpl(Kind k) : kind(k) {}
  ~WndImpl();

  Kind kind;
  int id = 0;
  uint32_t item_style = 0;        // template item style of a control
  DWORD style = 0, ex_style = 0;  // window styles of CreateEx
  CWnd* handler_wnd = nullptr;    // receives this window's messages
  CWnd* parent_wnd = nullptr;     // receives the control's notifications
  std::weak_ptr<WndImpl> parent;
  std::atomic<HWND> hwnd{nullptr};  // read by any thread
  platform::FunctionHandler adapter{[this](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    return handler_wnd ? handler_wnd->WindowProc(m, w, l) : 0;
  }};

  mutable std::mutex mutex;
  State state;
  bool has_widget = false;
  std::deque<WidgetOp> ops;
  bool drain_scheduled = false;
  // Controls of a dialog by number, owned here; guarded by mutex.
  std::map<int, std::unique_ptr<CWnd>> controls;
  std::vector<int> control_order;

  // GUI thread only.
  QPointer<QWidget> widget;
  int applying = 0;
  bool draining = false;
  QButtonGroup* radio_group = nullptr;
  QPainter* painting = nullptr;  // the painter of the paint event in progress
  // Width of the border around the client area (a bordered pop-up window: 1). The
  // border is not part of the client area: client coordinates start inside it.
  int client_inset = 0;

  // The back buffer: drawn by CClientDC from any thread, shown under the controls. The
  // lock is recursive: a thread that holds a context may open another one, ask the
  // client size or repaint without waiting on itself. The open contexts (all of the
  // thread that holds the lock) share one painter.
  std::recursive_mutex bb_mutex;
  QImage back_buffer;
  int client_w = 0, client_h = 0;  // guarded by bb_mutex
  std::unique_ptr<QPainter> bb_painter;  // guarded by bb_mutex
  int bb_contexts = 0;                   // guarded by bb_mutex
  std::atomic<bool> repaint_pending{false};

  // Changes the model; the operation that `change` returns (may be empty) is handed to
  // the widget in the order of the changes (at once on the GUI thread). Operations run
  // only while a widget exists.
  void Modify(const std::function<WidgetOp(State&)>& change);
  // Changes the model from the widget (GUI thread, user input): no operation.
  void Update(const std::function<void(State&)>& change) {
    std::lock_guard<std::mutex> lock(mutex);
    change(state);
  }
  template <class T>
  T Read(const std::function<T(const State&)>& get) const {
    std::lock_guard<std::mutex> lock(mutex);
    return get(state);
  }
  // Runs the queued widget operations (GUI thread).
  void Drain();
  void RequestRepaint();
  // Makes the back buffer the size of the client area (GUI thread).
  void ResizeBackBuffer(int width, int height);
  // Fits the back buffer to the client size, keeping its picture; `create` makes one
  // when there is none (bb_mutex held, no context open).
  void FitBackBuffer(bool create);
  // Attaches the widget: pushes the model into it (GUI thread).
  void AttachWidget(QWidget* w);
  void DetachWidget();
  // Notifies the parent of a control event (GUI thread).
  void Notify(UINT code);
};

// The widget of a window or dialog: shows the back buffer, calls WM_PAINT, turns the
// close box into WM_CLOSE.
class WindowWidget : public QWidget {
 public:
  WindowWidget(const std::shared_ptr<WndImpl>& impl, QWidget* parent, Qt::WindowFlags flags);
  std::weak_ptr<WndImpl> impl;
  bool border = false;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
};

// Applies the model's text, enable, show, font and colours to a widget.
void ApplyText(const WndImpl& impl, QWidget* w, const std::string& text);
void ApplyColours(WndImpl& impl, QWidget* w);
// Pushes a whole model into a new widget (signals blocked).
void ApplyAll(WndImpl& impl, QWidget* w, const State& s);

// The object and the widget of a control kind (widget signals wired to the model).
std::unique_ptr<CWnd> MakeControlObject(Kind kind);
QWidget* MakeControlWidget(const std::shared_ptr<WndImpl>& impl, QWidget* parent);

// Registers the window's handle with the GUI loop (GUI thread).
void RegisterHandle(WndImpl& impl, std::string_view title, bool reachable);
void UnregisterHandle(WndImpl& impl);

// Installs the key filter and font substitutions (from InitGui).
void InstallGuiServices();

// An event posted from another thread reaches the GUI thread through Qt's posted-event
// queue, under Qt's own lock, which ThreadSanitizer does not see (Qt is not built with
// it). In a build with the sanitizer, a post releases and the GUI thread's first look at
// an event acquires one mark, as Qt's lock orders them; otherwise both do nothing.
void NoteEventPosted();
void NoteEventTaken();

// The window impl of a widget made by the framework, or null.
std::shared_ptr<WndImpl> ImplOfWidget(QWidget* w);

}  // namespace ui::detail
