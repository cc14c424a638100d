/*
 * Builds dialogs as Qt windows from a DlgTemplate, runs them modally or modeless, and moves values
 * between their controls and program variables. DoModal and Create both go through
 * CreateDialogWindow, which makes an object and a widget per template item and files them in the
 * shared impl, and then call OnInitDialog, which loads the controls through UpdateData and
 * DoDataExchange. KeyFilter and OnClose turn Escape, Enter and closing into WM_COMMAND messages
 * for WindowProc; OnCommand maps IDOK and IDCANCEL to OnOK and OnCancel, which finish in
 * EndDialog. Windows are created on the GUI thread only, and the maps of controls are filled under
 * the impl's mutex.
 */
#include "ui/dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QEventLoop>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <climits>
#include <cmath>
#include <sstream>

#include "platform/trace.h"
#include "ui/gui.h"
#include "ui/wnd_internal.h"

namespace ui {

using detail::Kind;
using detail::State;
using detail::WndImpl;

namespace {

Kind KindOf(Ctl c) {
  switch (c) {
    case Ctl::Static:
      return Kind::Static;
    case Ctl::Icon:
      return Kind::Icon;
    case Ctl::Edit:
      return Kind::Edit;
    case Ctl::Button:
      return Kind::Button;
    case Ctl::DefButton:
      return Kind::DefButton;
    case Ctl::Check:
      return Kind::Check;
    case Ctl::Radio:
      return Kind::Radio;
    case Ctl::Group:
      return Kind::Group;
    case Ctl::DropList:
      return Kind::DropList;
    case Ctl::DropDown:
      return Kind::DropDown;
    case Ctl::ListBox:
      return Kind::ListBox;
    case Ctl::ListCtrl:
      return Kind::ListCtrl;
    case Ctl::Progress:
      return Kind::Progress;
    case Ctl::Slider:
      return Kind::Slider;
    case Ctl::Tab:
      return Kind::Tab;
  }
  return Kind::Static;
}

// One entry per line: "A\nB\n" gives two entries, since a final newline adds none, while "A\n\nB"
// gives three with an empty one in the middle. Null or empty text gives no entries.
std::vector<std::string> SplitLines(const char* text) {
  std::vector<std::string> out;
  if (!text || !*text) return out;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// CreatePointFont takes tenths of a point, so 9 points is passed as 90. A size of zero or less
// falls back to 9 points, and a font that cannot be made falls back to the application's default.
QFont DialogFont(const DlgTemplate& tpl) {
  CFont f;
  f.CreatePointFont((tpl.font_points > 0 ? tpl.font_points : 9) * 10, tpl.font_face ? tpl.font_face : "");
  return f.IsValid() ? f.qfont() : QFont();
}

// The initial model of a control from its template line.
void InitialState(WndImpl& ci, const DlgItem& item, int width_px) {
  State& s = ci.state;
  s.enabled = !(item.style & kDisabled);
  s.visible = !(item.style & kHidden);
  s.read_only = (item.style & kReadOnly) != 0;
  switch (ci.kind) {
    case Kind::DropList:
    case Kind::DropDown:
    case Kind::ListBox:
    case Kind::Tab:
      s.items = SplitLines(item.text);
      // item_data runs parallel to items, so both must keep the same length.
      s.item_data.assign(s.items.size(), 0);
      // A tab strip starts on its first page; the lists start with the selection their state
      // already has.
      if (ci.kind == Kind::Tab && !s.items.empty()) s.sel = 0;
      break;
    case Kind::ListCtrl: {
      auto headings = SplitLines(item.text);
      // The columns share the control's width evenly but get at least 20 pixels: 300 pixels and 4
      // headings give 75 each, while 100 pixels and 8 headings give 20 rather than 12, wider in
      // total than the control. The test for no headings avoids a division by zero.
      int w = headings.empty() ? 80 : std::max(20, width_px / static_cast<int>(headings.size()));
      for (auto& h : headings) s.columns.push_back(detail::Column{h, 0, w});
      break;
    }
    default:
      s.text = item.text ? item.text : "";
      break;
  }
}

// Gives null for a null impl as well as for a window that is no dialog, so callers can pass the
// result of a weak pointer's lock() directly.
CDialog* DialogOf(const std::shared_ptr<WndImpl>& impl) {
  return impl && impl->kind == Kind::Dialog ? dynamic_cast<CDialog*>(impl->handler_wnd) : nullptr;
}

// Returns 0 for a key without a mapping here; KeyFilter then lets Qt handle that key untouched.
UINT VirtualKeyOf(int key) {
  switch (key) {
    case Qt::Key_Escape:
      return VK_ESCAPE;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return VK_RETURN;
    case Qt::Key_Tab:
      return VK_TAB;
    case Qt::Key_Space:
      return VK_SPACE;
    case Qt::Key_Backspace:
      return VK_BACK;
    case Qt::Key_Delete:
      return VK_DELETE;
    case Qt::Key_Left:
      return VK_LEFT;
    case Qt::Key_Up:
      return VK_UP;
    case Qt::Key_Right:
      return VK_RIGHT;
    case Qt::Key_Down:
      return VK_DOWN;
    default:
      break;
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
  // Qt and the virtual key codes both use the ASCII codes for digits and capital letters, so the
  // value passes through unchanged.
  if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) return static_cast<UINT>(key);
  return 0;
}

// Gives each key press to PreTranslateMessage of its window first, then gives Escape
// and Enter their dialog meanings: Escape is Cancel, Enter presses the focused push
// button or the default one.
class KeyFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* obj, QEvent* e) override {
    detail::NoteEventTaken();  // the filter sees every event first, posted ones too
    if (e->type() != QEvent::KeyPress || !obj->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(obj);
    QWidget* focus = QApplication::focusWidget();
    if (focus ? w != focus : !w->isWindow()) return false;  // once per key, at its first receiver
    UINT vk = VirtualKeyOf(static_cast<QKeyEvent*>(e)->key());
    if (vk == 0) return false;
    // The framework windows from the key's control out to its window: each sees the key
    // first (innermost first); a popup of another kind (a combo's open list) is left alone.
    std::vector<std::shared_ptr<WndImpl>> chain;
    std::shared_ptr<WndImpl> control, top;
    for (QWidget* p = w; p; p = p->parentWidget()) {
      if (auto impl = detail::ImplOfWidget(p)) {
        chain.push_back(impl);
        bool window = impl->kind == Kind::Dialog || impl->kind == Kind::Window;
        // The innermost dialog or window becomes top, so in a child dialog Enter and Escape act on
        // the child, not on the dialog around it. The chain still goes on to the enclosing window.
        // A control counts only if it is met before top.
        if (window && !top) top = impl;
        if (!window && !control && !top) control = impl;
      }
      if (p->isWindow()) break;
    }
    if (!top) return false;
    MSG msg{control ? control->hwnd.load() : top->hwnd.load(), WM_KEYDOWN, vk, 0};
    // The chain holds shared pointers, so the impls outlive a handler that closes the window;
    // handler_wnd is therefore tested again at each step. The first TRUE swallows the key.
    for (auto& impl : chain) {
      if (impl->handler_wnd && impl->handler_wnd->PreTranslateMessage(&msg)) return true;
    }
    CDialog* dlg = DialogOf(top);
    if (!dlg) return false;
    if (vk == VK_ESCAPE) {
      dlg->WindowProc(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      return true;
    }
    if (vk != VK_RETURN) return false;
    if (control && control->kind == Kind::Edit && (control->item_style & kMultiline) &&
        (control->item_style & kWantReturn)) {
      return false;
    }
    if (control && (control->kind == Kind::Button || control->kind == Kind::DefButton)) {
      if (auto* b = qobject_cast<QPushButton*>(w)) b->click();
      return true;
    }
    int id = dlg->GetDefID();
    CWnd* button = dlg->GetDlgItem(id);
    // A disabled default button swallows Enter. If no control has the default id, the command is
    // still sent, with a null control handle.
    if (button && !button->IsWindowEnabled()) return true;
    dlg->WindowProc(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                    reinterpret_cast<LPARAM>(button ? button->m_hWnd : nullptr));
    return true;
  }
};

}  // namespace

namespace detail {

// Needs an existing QApplication and does nothing without one. The application owns the filter as
// its parent; each further call would install another one.
void InstallGuiServices() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) return;
  app->installEventFilter(new KeyFilter(app));
  // Korean texts everywhere (message boxes included) in the packaged Korean face.
  if (QFontDatabase::hasFamily(QStringLiteral("NanumGothic"))) {
    QFont f(QStringLiteral("NanumGothic"));
    f.setPixelSize(12);
    QApplication::setFont(f);
  }
}

}  // namespace detail

// The width is the average over 52 letters, rounded to the nearest pixel: an advance of 338 gives
// 338 / 26 = 13, then (13 + 1) / 2 = 7. Fixed units are returned without an application, because
// font metrics need one.
DialogBaseUnits BaseUnitsOf(const DlgTemplate& tpl) {
  if (!QCoreApplication::instance()) return DialogBaseUnits{6, 13};
  QFontMetrics fm(DialogFont(tpl));
  int width = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return DialogBaseUnits{std::max(1, (width / 26 + 1) / 2), std::max(1, fm.height())};
}

// A horizontal unit is a quarter of base_x, a vertical one an eighth of base_y. Edges are rounded,
// not sizes, so neighbours meet exactly: with base_x 6, x = 7 and cx = 50 span pixels 11 to 86,
// and a control at x = 57 also starts at 86. The width of equal controls may thus differ by a
// pixel.
RECT DialogUnitsToPixels(const DialogBaseUnits& base, int x, int y, int cx, int cy) {
  auto mx = [&](int v) { return static_cast<LONG>(std::lround(v * base.base_x / 4.0)); };
  auto my = [&](int v) { return static_cast<LONG>(std::lround(v * base.base_y / 8.0)); };
  return RECT{mx(x), my(y), mx(x + cx), my(y + cy)};
}

// State of one DoModal run. loop is set only while the local event loop exists; running already
// covers OnInitDialog, so an early EndDialog is recorded in ended. The result stays IDCANCEL if
// the loop stops without EndDialog.
struct CDialog::ModalState {
  QEventLoop* loop = nullptr;
  bool running = false;
  bool ended = false;
  int result = IDCANCEL;
};

CDialog::CDialog(const DlgTemplate& tpl, CWnd* parent) : tpl_(tpl), parent_(parent) { impl_->kind = Kind::Dialog; }

CDialog::~CDialog() {
  // An impl can be shared between CWnd objects, so the window is destroyed here only while this
  // object is still its handler.
  if (IsGuiThread() && impl_ && impl_->handler_wnd == this && impl_->widget) DestroyWindow();
}

// Leaves the window hidden and does not call OnInitDialog; both are up to the caller. Fails if the
// window already exists. A null parent keeps the one given to the constructor.
BOOL CDialog::CreateDialogWindow(CWnd* parent) {
  if (!InitGui()) {
    platform::DebugTrace("[Dialog] a dialog needs the GUI thread and its application");
    return FALSE;
  }
  if (impl_->widget) return FALSE;
  if (parent) parent_ = parent;
  WndImpl& impl = *impl_;
  impl.kind = Kind::Dialog;
  QWidget* parent_widget = WidgetOf(parent_);
  // The child style counts only if the parent has a widget; otherwise the dialog becomes a window
  // of its own.
  bool child = (tpl_.style & kDlgChild) && parent_widget;
  Qt::WindowFlags flags = child ? Qt::Widget : Qt::Dialog;
  // CustomizeWindowHint drops the default title bar buttons, so only the title is left and there
  // is no close button.
  if (!child && (tpl_.style & kDlgNoClose)) flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (!child && (tpl_.style & kDlgTopMost)) flags |= Qt::WindowStaysOnTopHint;
  auto* w = new detail::WindowWidget(impl_, parent_widget, flags);
  w->setFont(DialogFont(tpl_));
  const DialogBaseUnits base = BaseUnitsOf(tpl_);
  RECT size = DialogUnitsToPixels(base, 0, 0, tpl_.cx, tpl_.cy);
  w->resize(size.right, size.bottom);
  {
    std::lock_guard<std::mutex> lock(impl.mutex);
    impl.state.text = tpl_.caption ? tpl_.caption : "";
    impl.state.visible = false;
    // A dialog object can be opened again after its window is gone. This destroys the control
    // objects of the former run, so pointers to them must not be kept across runs.
    impl.controls.clear();
    impl.control_order.clear();
  }
  impl.parent = parent_ ? parent_->shared_impl() : nullptr;
  impl.AttachWidget(w);
  impl.ResizeBackBuffer(w->width(), w->height());

  def_id_ = IDOK;
  bool def_found = false;
  QButtonGroup* radios = nullptr;
  Kind previous = Kind::Static;
  std::vector<QWidget*> group_boxes;
  int anonymous = INT_MIN;
  for (const DlgItem& item : tpl_.items) {
    Kind kind = KindOf(item.kind);
    std::unique_ptr<CWnd> object = detail::MakeControlObject(kind);
    std::shared_ptr<WndImpl> ci = object->shared_impl();
    ci->kind = kind;
    ci->id = item.id;
    ci->item_style = item.style;
    ci->parent_wnd = this;
    ci->parent = impl_;
    RECT r = DialogUnitsToPixels(base, item.x, item.y, item.cx, item.cy);
    InitialState(*ci, item, r.right - r.left);
    QWidget* cw = detail::MakeControlWidget(ci, w);
    int height = r.bottom - r.top;
    if (kind == Kind::DropList || kind == Kind::DropDown) height = cw->sizeHint().height();  // cy holds the list
    cw->setGeometry(r.left, r.top, r.right - r.left, height);
    if (kind == Kind::Radio) {
      // A radio button starts a new group when it follows another kind of control or carries
      // kGroup: A, B, C with kGroup, D gives the groups A, B and C, D. DDX_Radio finds the end of
      // a group by the same marks, so keep the two in step.
      if (!radios || previous != Kind::Radio || (item.style & kGroup)) radios = new QButtonGroup(w);
      radios->addButton(static_cast<QAbstractButton*>(cw));
      ci->radio_group = radios;
    }
    previous = kind;
    ci->AttachWidget(cw);
    detail::RegisterHandle(*ci, {}, false);
    if (kind == Kind::DefButton && !def_found) {
      def_id_ = item.id;
      def_found = true;
    }
    if (kind == Kind::Group) group_boxes.push_back(cw);
    std::lock_guard<std::mutex> lock(impl.mutex);
    // Items with id -1 or an id already taken get keys counting up from INT_MIN: ids 5, -1, 5 are
    // filed as 5, INT_MIN and INT_MIN + 1. The first item keeps the real id as key, and
    // control_order keeps the template order.
    int key = (item.id == -1 || impl.controls.count(item.id)) ? anonymous++ : item.id;
    impl.controls[key] = std::move(object);
    impl.control_order.push_back(key);
  }
  for (QWidget* g : group_boxes) g->lower();  // frames stay behind the controls they hold
  detail::RegisterHandle(impl, tpl_.caption ? tpl_.caption : "", !child);
  return TRUE;
}

// Returns the value given to EndDialog, or -1 when the dialog cannot be opened or already has a
// window. Blocks the caller in a nested event loop while the rest of the GUI goes on receiving
// events.
INT_PTR CDialog::DoModal() {
  if (!IsGuiThread() || !InitGui()) {
    platform::DebugTrace("[Dialog] DoModal needs the GUI thread");
    return -1;
  }
  if (impl_->widget) return -1;
  modal_state_ = std::make_unique<ModalState>();
  modal_ = true;
  if (!CreateDialogWindow(parent_)) {
    modal_ = false;
    return -1;
  }
  if (QWidget* w = impl_->widget) w->setWindowModality(Qt::ApplicationModal);
  // Must be set before OnInitDialog, or an EndDialog called there would be lost; with it, the
  // dialog closes without being shown.
  modal_state_->running = true;
  OnInitDialog();
  if (!modal_state_->ended) {
    ShowWindow(SW_SHOW);
    QEventLoop loop;
    modal_state_->loop = &loop;
    // Tested again because showing the window can run code that ends the dialog, and a quit()
    // before exec() has no effect: the loop would then wait on a hidden dialog.
    if (!modal_state_->ended) loop.exec(QEventLoop::DialogExec);
    modal_state_->loop = nullptr;
  }
  int result = modal_state_->result;
  modal_state_->running = false;
  DestroyWindow();
  modal_ = false;
  return result;
}

// Returns at once with the window alive. It stays hidden unless the template has kDlgVisible, so
// other callers must show it themselves.
BOOL CDialog::Create(CWnd* parent) {
  if (!IsGuiThread()) {
    platform::DebugTrace("[Dialog] Create needs the GUI thread");
    return FALSE;
  }
  modal_ = false;
  if (!CreateDialogWindow(parent)) return FALSE;
  OnInitDialog();
  if (tpl_.style & kDlgVisible) ShowWindow(SW_SHOW);
  return TRUE;
}

void CDialog::EndDialog(int result) {
  if (!IsGuiThread()) {
    // The weak pointer makes the call do nothing if the dialog is gone by the time it runs on the
    // GUI thread.
    std::weak_ptr<WndImpl> weak = impl_;
    RunOnGui([weak, result] {
      if (CDialog* d = DialogOf(weak.lock())) d->EndDialog(result);
    });
    return;
  }
  if (modal_ && modal_state_ && modal_state_->running) {
    modal_state_->result = result;
    modal_state_->ended = true;
    if (modal_state_->loop) modal_state_->loop->quit();
  }
  // Only hides the window. In a modal run DoModal destroys it after its loop returns; a modeless
  // dialog keeps its window until it is destroyed separately.
  ShowWindow(SW_HIDE);
}

// An override that does not call this has to call UpdateData(FALSE) itself to fill the controls
// from the variables.
BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // The values are read before EndDialog, while the controls still exist; DoModal destroys the
  // window before it returns.
  UpdateData(TRUE);
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// Overrides list their DDX_ calls here; one list serves both directions, chosen by
// m_bSaveAndValidate.
void CDialog::DoDataExchange(CDataExchange*) {}

// TRUE copies controls to variables, FALSE variables to controls. The result is TRUE in both
// cases, so it tells nothing about whether a text was a proper number.
BOOL CDialog::UpdateData(BOOL save_and_validate) {
  CDataExchange dx{save_and_validate, this};
  DoDataExchange(&dx);
  return TRUE;
}

void CDialog::MapDialogRect(RECT* rect) const {
  if (!rect) return;
  *rect =
      DialogUnitsToPixels(BaseUnitsOf(tpl_), rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
}

// Takes the same way as Escape, so an override of OnCancel sees both.
void CDialog::OnClose() { WindowProc(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }

BOOL CDialog::OnCommand(WPARAM wparam, LPARAM) {
  if (HIWORD(wparam) != BN_CLICKED) return FALSE;
  switch (LOWORD(wparam)) {
    case IDOK:
      OnOK();
      return TRUE;
    case IDCANCEL:
      OnCancel();
      return TRUE;
    default:
      return FALSE;
  }
}

// ---------------------------------------------------------------------------
// Data exchange

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  if (!dx || !dx->m_pDlgWnd) return;
  CWnd* item = dx->m_pDlgWnd->GetDlgItem(id);
  // Afterwards the member shares the impl of the dialog's own control object. The comparison makes
  // repeated UpdateData calls harmless, and a dialog opened anew, with new control objects, gets
  // bound again.
  if (item && control.impl() != item->impl()) control.AttachTo(item->shared_impl());
}

void DDX_Text(CDataExchange* dx, int id, std::string& value) {
  if (dx->m_bSaveAndValidate) {
    value = dx->m_pDlgWnd->GetDlgItemText(id);
  } else {
    dx->m_pDlgWnd->SetDlgItemText(id, value.c_str());
  }
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
  if (dx->m_bSaveAndValidate) {
    BOOL ok = FALSE;
    UINT v = dx->m_pDlgWnd->GetDlgItemInt(id, &ok, TRUE);
    // When the text cannot be read as a number the variable becomes 0 and does not keep its old
    // value. Negative numbers survive the trip through UINT: 4294967291 becomes -5 again.
    value = ok ? static_cast<int>(v) : 0;
  } else {
    dx->m_pDlgWnd->SetDlgItemInt(id, static_cast<UINT>(value), TRUE);
  }
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
  if (dx->m_bSaveAndValidate) {
    value = static_cast<int>(dx->m_pDlgWnd->IsDlgButtonChecked(id));
  } else {
    dx->m_pDlgWnd->CheckDlgButton(id, static_cast<UINT>(value));
  }
}

namespace {

template <class Control>
void ExchangeIndex(CDataExchange* dx, int id, int& index) {
  CWnd* c = dx->m_pDlgWnd->GetDlgItem(id);
  auto* box = dynamic_cast<Control*>(c);
  // A missing control or one of another class leaves both the variable and the control as they
  // are.
  if (!box) return;
  if (dx->m_bSaveAndValidate) {
    index = box->GetCurSel();
  } else {
    box->SetCurSel(index);
  }
}

}  // namespace

void DDX_CBIndex(CDataExchange* dx, int id, int& index) { ExchangeIndex<CComboBox>(dx, id, index); }

void DDX_LBIndex(CDataExchange* dx, int id, int& index) { ExchangeIndex<CListBox>(dx, id, index); }

// The value is the zero-based position within the group that starts at id, or -1 when no button is
// checked. An unknown id gives an empty group: saving stores -1 and loading does nothing.
void DDX_Radio(CDataExchange* dx, int id, int& value) {
  CDialog* dlg = dx->m_pDlgWnd;
  std::vector<CButton*> group;
  {
    WndImpl* impl = dlg->impl();
    // The lock covers only the collecting of the buttons and is released before GetCheck and
    // SetCheck are called on them.
    std::lock_guard<std::mutex> lock(impl->mutex);
    auto& order = impl->control_order;
    auto it = std::find(order.begin(), order.end(), id);
    for (; it != order.end(); ++it) {
      CWnd* c = impl->controls[*it].get();
      if (c->impl()->kind != Kind::Radio) break;
      // kGroup on the first button marks the start of this group; on a later one it marks the next
      // group.
      if (!group.empty() && (c->impl()->item_style & kGroup)) break;
      group.push_back(static_cast<CButton*>(c));
    }
  }
  if (dx->m_bSaveAndValidate) {
    value = -1;
    for (size_t i = 0; i < group.size(); ++i) {
      if (group[i]->GetCheck() == BST_CHECKED) {
        value = static_cast<int>(i);
        break;
      }
    }
  } else {
    // The chosen button is checked before the others are cleared, because an exclusive
    // QButtonGroup does not let its checked button be unchecked until another one takes over.
    for (size_t i = 0; i < group.size(); ++i) {
      if (static_cast<int>(i) == value) group[i]->SetCheck(BST_CHECKED);
    }
    for (size_t i = 0; i < group.size(); ++i) {
      if (static_cast<int>(i) != value) group[i]->SetCheck(BST_UNCHECKED);
    }
  }
}

}  // namespace ui
