/*
 * Implements windows on Qt widgets behind a message-based interface. Setters change a State under
 * a mutex and queue the matching widget operation, which the GUI thread drains, so text,
 * visibility and enabling can be set and read back from other threads. CreateEx builds the widget,
 * applies the State to it and registers a handle before sending WM_CREATE; DestroyWindow sends
 * WM_DESTROY first and then takes these apart. Qt events and control notifications arrive at
 * WindowProc, which tries the message map before the built-in handlers. Two maps of weak pointers
 * lead from a widget or a handle back to its WndImpl.
 */
#include "ui/wnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "platform/trace.h"
#include "platform/window.h"
#include "ui/controls.h"
#include "ui/gui.h"
#include "ui/wnd_internal.h"

namespace ui {

// These serve as markers: SetWindowPos compares insert_after with their addresses.
const CWnd CWnd::wndTop;
const CWnd CWnd::wndTopMost;
const CWnd CWnd::wndBottom;

namespace detail {

namespace {

// Guards both maps below. They hold weak pointers, so an entry does not keep a window's state
// alive, and a lookup of a dead one gives null.
std::mutex g_maps_mutex;
std::unordered_map<const QWidget*, std::weak_ptr<WndImpl>>& WidgetMap() {
  static auto* m = new std::unordered_map<const QWidget*, std::weak_ptr<WndImpl>>();
  return *m;
}
std::unordered_map<HWND, std::weak_ptr<WndImpl>>& HandleMap() {
  static auto* m = new std::unordered_map<HWND, std::weak_ptr<WndImpl>>();
  return *m;
}

}  // namespace

// Covers a handle that is still registered when the last owner lets go.
WndImpl::~WndImpl() {
  if (HWND h = hwnd.load()) platform::UnregisterWindow(h);
}

// The change runs under the mutex, so the order of the queue matches the order of the State
// changes, and it must not lock this impl again. It returns the widget operation, or an empty one
// if the State alone changes. Without a widget the operation is dropped, and AttachWidget later
// applies the State as a whole.
void WndImpl::Modify(const std::function<WidgetOp(State&)>& change) {
  std::unique_lock<std::mutex> lock(mutex);
  WidgetOp op = change(state);
  if (!has_widget || !op) return;
  ops.push_back(std::move(op));
  if (IsGuiThread()) {
    // Drain takes the same mutex, so it must be free. On the GUI thread the widget is normally up
    // to date when the setter returns.
    lock.unlock();
    Drain();
    return;
  }
  // One posted drain serves all operations queued before it ends. Drain clears the flag under this
  // mutex only on seeing an empty queue, so an operation added later posts a new one.
  if (drain_scheduled) return;
  drain_scheduled = true;
  lock.unlock();
  // A weak pointer lets the window go away while the call is still waiting.
  std::weak_ptr<WndImpl> weak = weak_from_this();
  RunOnGui([weak] {
    if (auto self = weak.lock()) self->Drain();
  });
}

void WndImpl::Drain() {
  // An operation can cause another Modify on the same window. That nested call returns here, and
  // the outer loop takes the new operation in its turn, which keeps the order.
  if (draining) return;
  // An operation may release the last other reference to this object while the loop still uses it.
  auto keep = shared_from_this();
  draining = true;
  for (;;) {
    WidgetOp op;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (ops.empty()) {
        drain_scheduled = false;
        break;
      }
      op = std::move(ops.front());
      ops.pop_front();
    }
    QWidget* w = widget;
    // The widget has gone since the operation was queued, so the rest of the queue is emptied
    // without effect.
    if (!w) continue;
    ++applying;
    op(w);
    --applying;
  }
  draining = false;
}

void WndImpl::RequestRepaint() {
  // Requests made while one is waiting are merged into it, so a worker that draws often does not
  // flood the GUI thread.
  if (repaint_pending.exchange(true)) return;
  std::weak_ptr<WndImpl> weak = weak_from_this();
  auto run = [weak] {
    auto self = weak.lock();
    if (!self) return;
    // Cleared before update(), so that a request made from now on posts again instead of being
    // lost.
    self->repaint_pending = false;
    if (self->widget) self->widget->update();
  };
  // If the call was not accepted the flag must fall, or every later request would return early.
  if (!RunOnGui(run)) repaint_pending = false;
}

void WndImpl::ResizeBackBuffer(int width, int height) {
  std::lock_guard<std::recursive_mutex> lock(bb_mutex);
  // A bordered window 1 pixel wide would give 1 - 2 = -1, which is kept as 0.
  client_w = std::max(0, width);
  client_h = std::max(0, height);
  if (bb_contexts == 0) FitBackBuffer(false);  // an open context keeps its image; the next one fits it
}

// The caller holds bb_mutex. With create false only an existing image is fitted, so a window
// nobody has drawn on gets no buffer. With an empty client area the old image is left as it is.
void WndImpl::FitBackBuffer(bool create) {
  if (client_w <= 0 || client_h <= 0) return;
  if (back_buffer.isNull()) {
    if (!create) return;
    back_buffer = QImage(client_w, client_h, QImage::Format_ARGB32_Premultiplied);
    back_buffer.fill(Qt::transparent);
    return;
  }
  if (back_buffer.width() == client_w && back_buffer.height() == client_h) return;
  // The old picture stays at the top left. Going from 100x50 to 120x40 keeps 100x40 of it and
  // leaves the 20 new columns transparent.
  QImage resized(client_w, client_h, QImage::Format_ARGB32_Premultiplied);
  resized.fill(Qt::transparent);
  QPainter p(&resized);
  p.drawImage(0, 0, back_buffer);
  // The painter must finish before its image is moved away.
  p.end();
  back_buffer = std::move(resized);
}

void WndImpl::AttachWidget(QWidget* w) {
  State snapshot;
  {
    // The snapshot and has_widget change under one lock: an earlier change is in the snapshot, a
    // later one becomes an operation, and none is lost between the two. Operations still queued
    // are already part of the snapshot.
    std::lock_guard<std::mutex> lock(mutex);
    snapshot = state;
    has_widget = true;
    ops.clear();
  }
  widget = w;
  {
    std::lock_guard<std::mutex> lock(g_maps_mutex);
    WidgetMap()[w] = weak_from_this();
  }
  ++applying;
  {
    // Keeps the widget's signals quiet, so that filling in the initial state does not look like
    // input from the person.
    QSignalBlocker block(w);
    ApplyAll(*this, w, snapshot);
  }
  --applying;
}

// Cuts the widget off but keeps the State, so text and selection stay readable and another widget
// can be attached later. The widget itself is not deleted here.
void WndImpl::DetachWidget() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    has_widget = false;
    ops.clear();
  }
  if (widget) {
    std::lock_guard<std::mutex> lock(g_maps_mutex);
    // The key is an address that a later widget may get again, so the entry must go with the
    // widget.
    WidgetMap().erase(widget.data());
  }
  widget = nullptr;
  radio_group = nullptr;
}

// Tells the parent window of an event in this control by calling its WindowProc directly; without
// a parent nothing is sent.
void WndImpl::Notify(UINT code) {
  CWnd* to = parent_wnd;
  if (!to) return;
  // The parent's handler may destroy this control or the parent itself, so both states are held
  // until it returns.
  auto keep = shared_from_this();
  auto parent_keep = parent.lock();
  if (!parent_keep) return;
  // Such codes do not fit the 16-bit code field of WM_COMMAND, so they travel whole in an NMHDR.
  // Smaller ones are packed: id 5 with code 1 gives wparam 0x00010005.
  if (code >= 0x80000000u) {
    // Lives on the stack, so a handler must not keep the pointer after it returns.
    NMHDR nm{hwnd.load(), static_cast<uintptr_t>(id), code};
    to->WindowProc(WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&nm));
  } else {
    to->WindowProc(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(code)),
                   reinterpret_cast<LPARAM>(hwnd.load()));
  }
}

void RegisterHandle(WndImpl& impl, std::string_view title, bool reachable) {
  // A window has at most one handle, so a second call changes nothing.
  if (impl.hwnd) return;
  platform::WindowOptions options;
  options.reachable_from_other_processes = reachable;
  impl.hwnd = platform::RegisterWindow(GuiLoop(), &impl.adapter, title, options);
  if (impl.handler_wnd) impl.handler_wnd->m_hWnd = impl.hwnd;
  std::lock_guard<std::mutex> lock(g_maps_mutex);
  HandleMap()[impl.hwnd] = impl.weak_from_this();
}

void UnregisterHandle(WndImpl& impl) {
  if (!impl.hwnd) return;
  // The handle is cleared before it is unregistered, so other threads that read it from now on get
  // null.
  HWND h = impl.hwnd.exchange(nullptr);
  platform::UnregisterWindow(h);
  // The window object may by now refer to another window, so only this very handle is cleared.
  if (impl.handler_wnd && impl.handler_wnd->m_hWnd == h) impl.handler_wnd->m_hWnd = nullptr;
  std::lock_guard<std::mutex> lock(g_maps_mutex);
  HandleMap().erase(h);
}

std::shared_ptr<WndImpl> ImplOfWidget(QWidget* w) {
  std::lock_guard<std::mutex> lock(g_maps_mutex);
  auto it = WidgetMap().find(w);
  return it == WidgetMap().end() ? nullptr : it->second.lock();
}

// ---------------------------------------------------------------------------
// WindowWidget

WindowWidget::WindowWidget(const std::shared_ptr<WndImpl>& i, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), impl(i) {
  setAutoFillBackground(true);
}

// Paints in layers: the back buffer, then whatever the WM_PAINT handler draws, and the border
// last.
void WindowWidget::paintEvent(QPaintEvent*) {
  auto self = impl.lock();
  if (!self) return;
  QPainter painter(this);
  // The client area lies inside the border: what the window draws never covers it.
  const int inset = self->client_inset;
  painter.save();
  painter.translate(inset, inset);
  painter.setClipRect(0, 0, std::max(0, width() - 2 * inset), std::max(0, height() - 2 * inset));
  {
    // Held only while the image is drawn, so the WM_PAINT handler below runs without this lock
    // being taken here.
    std::lock_guard<std::recursive_mutex> lock(self->bb_mutex);
    if (!self->back_buffer.isNull()) painter.drawImage(0, 0, self->back_buffer);
  }
  if (self->handler_wnd) {
    // The earlier painter is put back afterwards, so a paint nested in another leaves the outer
    // one its painter.
    QPainter* before = self->painting;
    self->painting = &painter;
    self->handler_wnd->WindowProc(WM_PAINT, 0, 0);
    self->painting = before;
  }
  painter.restore();
  if (border) {
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.setClipping(false);
    // A one-pixel outline reaches one pixel past the given size, so a width of 100 needs 99 to
    // stay inside.
    painter.drawRect(0, 0, width() - 1, height() - 1);
  }
}

void WindowWidget::closeEvent(QCloseEvent* e) {
  e->ignore();  // the window decides: WM_CLOSE
  auto self = impl.lock();
  if (self && self->handler_wnd) self->handler_wnd->WindowProc(WM_CLOSE, 0, 0);
}

void WindowWidget::resizeEvent(QResizeEvent* e) {
  if (auto self = impl.lock()) {
    self->ResizeBackBuffer(e->size().width() - 2 * self->client_inset, e->size().height() - 2 * self->client_inset);
  }
  QWidget::resizeEvent(e);
}

}  // namespace detail

using detail::Kind;
using detail::State;
using detail::WidgetOp;
using detail::WndImpl;

namespace {

bool IsTopLevelKind(Kind k) { return k == Kind::Window || k == Kind::Dialog; }
// Must hold before a control is cast to CButton, since the static_cast checks nothing itself.
bool IsButtonKind(Kind k) {
  return k == Kind::Button || k == Kind::DefButton || k == Kind::Check || k == Kind::Radio || k == Kind::Group;
}

// Brings a window to the top (the offscreen platform has no stacking).
void RaiseWindow(QWidget* w) {
  if (!w->isWindow() || QGuiApplication::platformName() != QStringLiteral("offscreen")) w->raise();
}

// The right and bottom edges lie just outside, as RECT has them: x 10 and width 5 give right 15,
// where QRect::right() would give 14.
RECT ToRect(const QRect& r) { return RECT{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }

}  // namespace

// The state exists from the start, so text, font and similar settings may be given before any
// widget is made.
CWnd::CWnd() : impl_(std::make_shared<WndImpl>(Kind::Window)) { impl_->handler_wnd = this; }

CWnd::~CWnd() {
  // An object attached to another's window is not its handler and leaves that window alone.
  if (!impl_ || impl_->handler_wnd != this) return;
  // The widget pointer is read only on the GUI thread; elsewhere the atomic handle alone decides.
  if (IsGuiThread() ? (impl_->widget || impl_->hwnd) : impl_->hwnd.load() != nullptr) {
    if (IsGuiThread()) {
      // The derived part is already gone, so virtual functions reached from here are CWnd's own. A
      // class that needs its own versions must destroy the window earlier.
      CWnd::DestroyWindow();
    } else {
      platform::DebugTrace("[Wnd] window object deleted outside the GUI thread");
      detail::UnregisterHandle(*impl_);
    }
  }
  // Queued calls and lookups may still hold the state; the null pointer keeps them from calling
  // this dead object.
  impl_->handler_wnd = nullptr;
  impl_->parent_wnd = nullptr;
}

// Makes this object share another window's state and gives up being the handler of its own. It
// does not become the handler of the new one.
void CWnd::AttachTo(const std::shared_ptr<WndImpl>& other) {
  if (!other || other == impl_) return;
  if (impl_ && impl_->handler_wnd == this) impl_->handler_wnd = nullptr;
  impl_ = other;
  m_hWnd = other->hwnd;
}

// Returns FALSE outside the GUI thread, when a widget already exists, or when WM_CREATE answers
// -1. After DestroyWindow it can be called again.
BOOL CWnd::CreateEx(DWORD ex_style, LPCSTR /*class_name*/, LPCSTR title, DWORD style, const RECT& rect, CWnd* parent,
                    UINT id) {
  if (!InitGui()) {
    platform::DebugTrace("[Wnd] CreateEx needs the GUI thread and its application");
    return FALSE;
  }
  if (impl_->widget) return FALSE;
  WndImpl& impl = *impl_;
  impl.kind = Kind::Window;
  impl.id = static_cast<int>(id);
  impl.style = style;
  impl.ex_style = ex_style;
  QWidget* parent_widget = parent ? parent->impl_->widget.data() : nullptr;
  // WS_CHILD counts only if the parent has a widget; otherwise the window becomes a top-level one.
  bool child = (style & WS_CHILD) && parent_widget;
  bool caption = (style & WS_CAPTION) == WS_CAPTION;  // the caption style holds the border bit
  Qt::WindowFlags flags = Qt::Widget;
  if (!child) {
    parent_widget = nullptr;
    if ((style & WS_POPUP) && !caption) {
      flags = (ex_style & WS_EX_TOOLWINDOW) ? Qt::ToolTip : (Qt::Window | Qt::FramelessWindowHint);
    } else {
      flags = (ex_style & WS_EX_TOOLWINDOW) ? Qt::Tool : Qt::Window;
    }
    if (ex_style & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
  }
  auto* w = new detail::WindowWidget(impl_, parent_widget, flags);
  w->border = (style & WS_BORDER) && !caption;
  // The border takes one pixel on each side, so a bordered window 100 pixels wide has a client
  // width of 98.
  impl.client_inset = w->border ? 1 : 0;
  if (ex_style & WS_EX_NOACTIVATE) w->setAttribute(Qt::WA_ShowWithoutActivating);
  w->setGeometry(rect.left, rect.top, std::max(0, int(rect.right - rect.left)),
                 std::max(0, int(rect.bottom - rect.top)));
  {
    std::lock_guard<std::mutex> lock(impl.mutex);
    impl.state.text = title ? title : "";
    // Starts hidden whatever the style says: WS_VISIBLE is honoured at the end, once WM_CREATE has
    // accepted the window.
    impl.state.visible = false;
    impl.state.enabled = !(style & WS_DISABLED);
  }
  if (parent) {
    impl.parent = parent->impl_;
  }
  impl.AttachWidget(w);
  // Qt holds back the resize event of a hidden widget until it is shown, so the client size is set
  // here for WM_CREATE to find.
  impl.ResizeBackBuffer(w->width() - 2 * impl.client_inset, w->height() - 2 * impl.client_inset);
  std::string t = title ? title : "";
  // The handle must exist before WM_CREATE, whose handler may set timers or post messages. Only a
  // titled window that is neither child nor popup is offered to other processes.
  detail::RegisterHandle(impl, t, !child && !t.empty() && !(style & WS_POPUP));
  if (WindowProc(WM_CREATE, 0, 0) == -1) {
    DestroyWindow();
    return FALSE;
  }
  if (style & WS_VISIBLE) ShowWindow((ex_style & WS_EX_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  return TRUE;
}

// From another thread the work is only posted, so TRUE then means asked for, not done. On the GUI
// thread a second call finds neither widget nor handle and returns FALSE.
BOOL CWnd::DestroyWindow() {
  if (!IsGuiThread()) {
    std::weak_ptr<WndImpl> weak = impl_;
    RunOnGui([weak] {
      auto self = weak.lock();
      if (self && self->handler_wnd) self->handler_wnd->DestroyWindow();
    });
    return TRUE;
  }
  auto keep = impl_;
  WndImpl& impl = *keep;
  if (!impl.widget && !impl.hwnd) return FALSE;
  // Sent first, while handle, widget and controls still exist, so the handler can read the
  // controls.
  if (impl.handler_wnd == this) WindowProc(WM_DESTROY, 0, 0);
  std::vector<std::shared_ptr<WndImpl>> children;
  {
    std::lock_guard<std::mutex> lock(impl.mutex);
    // The list is copied so that the children are taken apart without this window's mutex held.
    for (auto& [cid, ctl] : impl.controls) children.push_back(ctl->shared_impl());
  }
  for (auto& c : children) {
    detail::UnregisterHandle(*c);
    c->DetachWidget();
    // Stops further notifications from the control. It stays in the controls map with its State,
    // so its text can still be read after the window is gone.
    c->parent_wnd = nullptr;
  }
  detail::UnregisterHandle(impl);
  // Taken now, because DetachWidget clears the pointer.
  QWidget* w = impl.widget;
  impl.DetachWidget();
  {
    std::lock_guard<std::recursive_mutex> lock(impl.bb_mutex);
    impl.client_w = impl.client_h = 0;
    if (impl.bb_contexts == 0) impl.back_buffer = QImage();  // else the last open context drops it
  }
  {
    std::lock_guard<std::mutex> lock(impl.mutex);
    impl.state.visible = false;
  }
  if (w) {
    w->hide();
    // This may run inside one of the widget's own events, such as closeEvent through WM_CLOSE, so
    // the deletion waits for the event loop.
    w->deleteLater();
  }
  m_hWnd = nullptr;
  return TRUE;
}

int CWnd::GetDlgCtrlID() const { return impl_->id; }

CWnd* CWnd::GetParent() const {
  auto p = impl_->parent.lock();
  return p ? p->handler_wnd : nullptr;
}

// The window owns the control; the caller gets a plain pointer and must not delete it. An unknown
// id gives null.
CWnd* CWnd::GetDlgItem(int id) const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  auto it = impl_->controls.find(id);
  return it == impl_->controls.end() ? nullptr : it->second.get();
}

namespace {

void SetWidgetTitle(QWidget* w, const std::string& t) { w->setWindowTitle(ToQString(t)); }

}  // namespace

void CWnd::SetWindowText(LPCSTR text) {
  std::string t = text ? text : "";
  Kind kind = impl_->kind;
  if (kind == Kind::DropList) {
    // A drop list shows only its items: the text selects the first item it begins.
    static_cast<CComboBox*>(this)->SelectString(-1, t.c_str());
    return;
  }
  if (IsTopLevelKind(kind)) {
    impl_->Modify([&](State& s) -> WidgetOp {
      s.text = t;
      return [t](QWidget* w) { SetWidgetTitle(w, t); };
    });
    // The title registered with the handle is a second copy and has to follow the widget's.
    if (HWND h = impl_->hwnd.load()) platform::SetWindowTitle(h, t);
    return;
  }
  impl_->Modify([&](State& s) -> WidgetOp {
    s.text = t;
    // The bare pointer is enough, because the operation runs only inside Drain, which keeps the
    // state alive.
    return [t, self = impl_.get()](QWidget* w) { detail::ApplyText(*self, w, t); };
  });
}

std::string CWnd::GetWindowText() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  const State& s = impl_->state;
  if (impl_->kind == Kind::DropList) {
    // A drop list has no text of its own: it is the selected item, or empty when nothing valid is
    // selected.
    return s.sel >= 0 && s.sel < static_cast<int>(s.items.size()) ? s.items[s.sel] : std::string();
  }
  return s.text;
}

int CWnd::GetWindowText(LPSTR buffer, int max_count) const {
  if (!buffer || max_count <= 0) return 0;
  std::string t = GetWindowText();
  // One byte is kept for the terminator: "hello" with max_count 4 gives "hel" and returns 3.
  size_t n = std::min(t.size(), static_cast<size_t>(max_count - 1));
  std::memcpy(buffer, t.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

int CWnd::GetWindowTextLength() const { return static_cast<int>(GetWindowText().size()); }

BOOL CWnd::ShowWindow(int cmd) {
  bool show = cmd != SW_HIDE;
  bool no_activate = cmd == SW_SHOWNA;
  bool was = false;
  // The change runs before Modify returns, so it may write to was by reference. The operation may
  // run much later, so it captures by value.
  impl_->Modify([&](State& s) -> WidgetOp {
    was = s.visible;
    s.visible = show;
    return [show, no_activate](QWidget* w) {
      if (show && w->isWindow()) {
        w->setAttribute(Qt::WA_ShowWithoutActivating, no_activate);
        w->show();
        if (!no_activate) RaiseWindow(w);
      } else {
        w->setVisible(show);
      }
    };
  });
  return was ? TRUE : FALSE;
}

BOOL CWnd::IsWindowVisible() const {
  return impl_->Read<BOOL>([](const State& s) { return s.visible ? TRUE : FALSE; });
}

BOOL CWnd::EnableWindow(BOOL enable) {
  bool was_disabled = false;
  bool on = enable != FALSE;
  impl_->Modify([&](State& s) -> WidgetOp {
    was_disabled = !s.enabled;
    s.enabled = on;
    return [on](QWidget* w) { w->setEnabled(on); };
  });
  return was_disabled ? TRUE : FALSE;
}

BOOL CWnd::IsWindowEnabled() const {
  return impl_->Read<BOOL>([](const State& s) { return s.enabled ? TRUE : FALSE; });
}

void CWnd::SetFocus() {
  // Focus is not part of the State, so asking for it before the widget exists has no effect.
  impl_->Modify([&](State&) -> WidgetOp {
    return [](QWidget* w) {
      if (w->isWindow()) w->activateWindow();
      w->setFocus(Qt::OtherFocusReason);
    };
  });
}

CWnd* CWnd::GetFocus() {
  if (!IsGuiThread()) return nullptr;
  // The focus may be on an inner widget that is not registered, so the search climbs to the
  // nearest one that is.
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
    if (auto impl = detail::ImplOfWidget(w)) return impl->handler_wnd;
  }
  return nullptr;
}

void CWnd::SetFont(CFont* font, BOOL /*redraw*/) {
  if (!font || !font->IsValid()) return;
  // The operation holds on to the font, so the CFont may be gone by the time it runs.
  auto f = font->shared();
  impl_->Modify([&](State& s) -> WidgetOp {
    s.font = f;
    return [f](QWidget* w) { w->setFont(*f); };
  });
}

void CWnd::SetTextColor(COLORREF colour) {
  impl_->Modify([&](State& s) -> WidgetOp {
    s.text_colour = colour;
    return [self = impl_.get()](QWidget* w) { detail::ApplyColours(*self, w); };
  });
}

void CWnd::SetBackColor(COLORREF colour) {
  impl_->Modify([&](State& s) -> WidgetOp {
    s.back_colour = colour;
    return [self = impl_.get()](QWidget* w) { detail::ApplyColours(*self, w); };
  });
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL /*repaint*/) {
  impl_->Modify([&](State&) -> WidgetOp {
    return [x, y, width, height](QWidget* w) {
      if (w->isWindow()) {
        // For a top-level window move() places the outer frame, while setGeometry() would place
        // the area inside it.
        w->move(x, y);
        w->resize(std::max(0, width), std::max(0, height));
      } else {
        w->setGeometry(x, y, std::max(0, width), std::max(0, height));
      }
    };
  });
}

void CWnd::MoveWindow(const RECT& r, BOOL repaint) {
  MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top, repaint);
}

BOOL CWnd::SetWindowPos(const CWnd* insert_after, int x, int y, int cx, int cy, UINT flags) {
  bool raise = !(flags & SWP_NOZORDER) && (insert_after == &wndTop || insert_after == &wndTopMost);
  bool lower = !(flags & SWP_NOZORDER) && insert_after == &wndBottom;
  // With SWP_NOMOVE, SWP_NOSIZE and SWP_NOZORDER all set nothing is queued, and only the show and
  // hide flags below count.
  if (!(flags & SWP_NOMOVE) || !(flags & SWP_NOSIZE) || raise || lower) {
    impl_->Modify([&](State&) -> WidgetOp {
      return [x, y, cx, cy, flags, raise, lower](QWidget* w) {
        if (!(flags & SWP_NOMOVE)) w->move(x, y);
        if (!(flags & SWP_NOSIZE)) w->resize(std::max(0, cx), std::max(0, cy));
        if (raise) RaiseWindow(w);
        if (lower) w->lower();
      };
    });
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow((flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(SW_HIDE);
  return TRUE;
}

void CWnd::GetWindowRect(RECT* rect) const {
  if (!rect) return;
  *rect = RECT{0, 0, 0, 0};
  // Widget geometry may be read only on the GUI thread; other threads get the empty rectangle.
  if (!IsGuiThread()) return;
  QWidget* w = impl_->widget;
  if (!w) return;
  if (w->isWindow()) {
    *rect = ToRect(w->frameGeometry());
  } else {
    *rect = ToRect(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
  }
}

void CWnd::GetClientRect(RECT* rect) const {
  if (!rect) return;
  if (IsGuiThread() && impl_->widget) {
    const int inset = impl_->client_inset;
    *rect = RECT{0, 0, std::max(0, impl_->widget->width() - 2 * inset), std::max(0, impl_->widget->height() - 2 * inset)};
    return;
  }
  // Other threads get the size last stored by ResizeBackBuffer, which is 0 by 0 once the window is
  // destroyed.
  std::lock_guard<std::recursive_mutex> lock(impl_->bb_mutex);
  *rect = RECT{0, 0, impl_->client_w, impl_->client_h};
}

void CWnd::ClientToScreen(POINT* p) const {
  QWidget* w = IsGuiThread() ? impl_->widget.data() : nullptr;
  if (!p || !w) return;
  // Client point (0,0) of a bordered window is widget point (1,1). ScreenToClient takes the same
  // inset off again.
  QPoint g = w->mapToGlobal(QPoint(p->x + impl_->client_inset, p->y + impl_->client_inset));
  p->x = g.x();
  p->y = g.y();
}

void CWnd::ScreenToClient(POINT* p) const {
  QWidget* w = IsGuiThread() ? impl_->widget.data() : nullptr;
  if (!p || !w) return;
  QPoint c = w->mapFromGlobal(QPoint(p->x, p->y));
  p->x = c.x() - impl_->client_inset;
  p->y = c.y() - impl_->client_inset;
}

void CWnd::Invalidate(BOOL) { impl_->RequestRepaint(); }

void CWnd::UpdateWindow() {
  QWidget* w = IsGuiThread() ? impl_->widget.data() : nullptr;
  if (w) {
    // Paints before returning, unlike Invalidate; other threads can only ask for a repaint.
    w->repaint();
  } else {
    impl_->RequestRepaint();
  }
}

// The caller owns the context and must hand it to ReleaseDC, which deletes it.
CDC* CWnd::GetDC() { return new CClientDC(this); }

int CWnd::ReleaseDC(CDC* dc) {
  delete dc;
  return 1;
}

uintptr_t CWnd::SetTimer(uintptr_t id, UINT elapse_ms, void* must_be_null) {
  return ::SetTimer(impl_->hwnd, id, elapse_ms, must_be_null);
}

BOOL CWnd::KillTimer(uintptr_t id) { return ::KillTimer(impl_->hwnd, id); }

LRESULT CWnd::SendMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  return ::SendMessage(impl_->hwnd, msg, wparam, lparam);
}

BOOL CWnd::PostMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  return ::PostMessage(impl_->hwnd, msg, wparam, lparam);
}

void CWnd::SetDlgItemText(int id, LPCSTR text) {
  if (CWnd* c = GetDlgItem(id)) c->SetWindowText(text);
}

int CWnd::GetDlgItemText(int id, LPSTR buffer, int max_count) const {
  if (CWnd* c = GetDlgItem(id)) return c->GetWindowText(buffer, max_count);
  // A missing control leaves an empty string, not the buffer's old contents.
  if (buffer && max_count > 0) buffer[0] = '\0';
  return 0;
}

std::string CWnd::GetDlgItemText(int id) const {
  CWnd* c = GetDlgItem(id);
  return c ? c->GetWindowText() : std::string();
}

void CWnd::SetDlgItemInt(int id, UINT value, BOOL is_signed) {
  char buf[16];
  if (is_signed) {
    std::snprintf(buf, sizeof(buf), "%d", static_cast<int>(value));
  } else {
    std::snprintf(buf, sizeof(buf), "%u", value);
  }
  SetDlgItemText(id, buf);
}

// Reads blanks, an optional sign and digits, and ignores what follows, so "12ab" gives 12. A
// failure returns 0, which only translated tells apart from a real 0.
UINT CWnd::GetDlgItemInt(int id, BOOL* translated, BOOL is_signed) const {
  if (translated) *translated = FALSE;
  CWnd* c = GetDlgItem(id);
  if (!c) return 0;
  std::string t = c->GetWindowText();
  const char* p = t.c_str();
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') {
    if (*p == '-') {
      if (!is_signed) return 0;
      negative = true;
    }
    ++p;
  }
  if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
  uint64_t v = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
    v = v * 10 + static_cast<uint64_t>(*p - '0');
    // Tested after each digit, so v cannot overflow its 64 bits. Signed text may go down to
    // -2147483648 but only up to 2147483647.
    if (v > (is_signed ? (negative ? uint64_t{1} << 31 : uint64_t{INT_MAX}) : uint64_t{UINT_MAX})) return 0;
  }
  if (translated) *translated = TRUE;
  // A negative result comes back as its bit pattern: "-5" gives 0xFFFFFFFB, which the caller casts
  // to int.
  if (negative) return static_cast<UINT>(-static_cast<int64_t>(v));
  return static_cast<UINT>(v);
}

void CWnd::CheckDlgButton(int id, UINT check) {
  CWnd* c = GetDlgItem(id);
  if (c && IsButtonKind(c->impl_->kind)) static_cast<CButton*>(c)->SetCheck(static_cast<int>(check));
}

UINT CWnd::IsDlgButtonChecked(int id) const {
  CWnd* c = GetDlgItem(id);
  if (c && IsButtonKind(c->impl_->kind)) return static_cast<UINT>(static_cast<CButton*>(c)->GetCheck());
  return 0;
}

// check_id is checked even if it lies outside the range; every other button in the range is
// cleared.
void CWnd::CheckRadioButton(int first_id, int last_id, int check_id) {
  if (CWnd* c = GetDlgItem(check_id)) {
    if (IsButtonKind(c->impl_->kind)) static_cast<CButton*>(c)->SetCheck(BST_CHECKED);
  }
  for (int id = first_id; id <= last_id; ++id) {
    if (id != check_id) CheckDlgButton(id, BST_UNCHECKED);
  }
}

// Returns the lowest checked id, or 0 when there is none.
int CWnd::GetCheckedRadioButton(int first_id, int last_id) const {
  for (int id = first_id; id <= last_id; ++id) {
    if (IsDlgButtonChecked(id) == BST_CHECKED) return id;
  }
  return 0;
}

void CWnd::MapMessage(UINT msg, MessageFn fn) { message_map_[msg] = std::move(fn); }

void CWnd::MapCommand(int id, UINT code, CommandFn fn) { command_map_[{id, code}] = std::move(fn); }

// The kind of control is not looked at, so the handler is stored under the code of each kind; the
// control's own notification picks the one that fires.
void CWnd::MapSelChange(int id, CommandFn fn) {
  MapCommand(id, CBN_SELCHANGE, fn);
  MapCommand(id, LVN_ITEMCHANGED, fn);
  MapCommand(id, TCN_SELCHANGE, std::move(fn));
}

LRESULT CWnd::DispatchCommand(int id, UINT code, bool* handled) {
  auto it = command_map_.find({id, code});
  if (it == command_map_.end()) {
    *handled = false;
    return 0;
  }
  *handled = true;
  CommandFn fn = it->second;  // the handler may replace or destroy the table
  fn();
  return 0;
}

// A mapped message replaces the built-in handling altogether: with WM_COMMAND mapped, the command
// table and OnCommand are not reached from here.
LRESULT CWnd::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
  auto it = message_map_.find(msg);
  if (it != message_map_.end()) {
    // Copied, because the handler may map this message anew while it runs.
    MessageFn fn = it->second;
    return fn(wparam, lparam);
  }
  bool handled = false;
  switch (msg) {
    case WM_CREATE:
      return OnCreate();
    case WM_DESTROY:
      OnDestroy();
      return 0;
    case WM_TIMER:
      OnTimer(static_cast<uintptr_t>(wparam));
      return 0;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_COPYDATA:
      return OnCopyData(reinterpret_cast<COPYDATASTRUCT*>(lparam));
    case WM_COMMAND:
      // Both parts are 16 bits wide, so a command id above 65535 cannot match. OnCommand sees only
      // what the table did not handle.
      DispatchCommand(LOWORD(wparam), HIWORD(wparam), &handled);
      if (!handled) OnCommand(wparam, lparam);
      return 0;
    case WM_NOTIFY:
      if (auto* nm = reinterpret_cast<NMHDR*>(lparam)) {
        // The code is compared in full here, and a notification without a handler is dropped
        // rather than passed to OnCommand.
        DispatchCommand(static_cast<int>(nm->idFrom), nm->code, &handled);
      }
      return 0;
    default:
      break;
  }
  return DefWindowProc(msg, wparam, lparam);
}

LRESULT CWnd::DefWindowProc(UINT, WPARAM, LPARAM) { return 0; }

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

int CWnd::OnCreate() { return 0; }

void CWnd::OnTimer(uintptr_t) {}

// Closing destroys the window by default; an override that does not call this keeps it open.
void CWnd::OnClose() { DestroyWindow(); }

BOOL CWnd::OnCopyData(COPYDATASTRUCT*) { return FALSE; }

BOOL CWnd::OnCommand(WPARAM, LPARAM) { return FALSE; }

QWidget* WidgetOf(const CWnd* wnd) { return wnd && wnd->impl() ? wnd->impl()->widget.data() : nullptr; }

QImage BackBufferCopy(const CWnd* wnd) {
  if (!wnd || !wnd->impl()) return QImage();
  std::lock_guard<std::recursive_mutex> lock(wnd->impl()->bb_mutex);
  // A deep copy made under the lock, so the caller can use it while other threads go on drawing.
  return wnd->impl()->back_buffer.copy();
}

// Gives null for an unknown handle, a state that has gone, or one without a handler object.
CWnd* FromHandle(HWND hwnd) {
  std::lock_guard<std::mutex> lock(detail::g_maps_mutex);
  auto it = detail::HandleMap().find(hwnd);
  if (it == detail::HandleMap().end()) return nullptr;
  auto impl = it->second.lock();
  return impl ? impl->handler_wnd : nullptr;
}

}  // namespace ui
