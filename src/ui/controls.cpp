/*
 * Implements the control classes over Qt widgets, keeping each control's contents twice: in a
 * State guarded by the WndImpl's mutex, and in the widget itself. Setters change State inside
 * Modify, whose callback returns the matching widget operation, or nullptr when the widget needs
 * no change; getters read State and leave the widget alone. In the other direction
 * MakeControlWidget connects Qt signals whose handlers copy what the user did into State and raise
 * the notification code through Notify. ApplyAll brings a widget to a complete State in one go.
 * Item and row indices must mean the same thing in State and widget, so both sides are changed in
 * the same way and the selection is set again afterwards.
 */
#include "ui/controls.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QTabBar>
#include <QTreeWidget>
#include <algorithm>
#include <cstring>

#include "ui/dialog.h"
#include "ui/gui.h"
#include "ui/wnd_internal.h"

namespace ui {

using detail::Kind;
using detail::State;
using detail::WidgetOp;
using detail::WndImpl;

namespace {

// Folds the ASCII letters only and ignores the locale, so bytes above 0x7F, such as parts of
// multi-byte characters, pass through unchanged.
unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c; }

// Byte order with ASCII letters case-blind, as the lists sort their items.
int CompareNoCase(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // The casts to unsigned matter where char is signed: without them bytes above 0x7F would be
    // negative and sort before the ASCII letters.
    unsigned char x = Lower(static_cast<unsigned char>(a[i]));
    unsigned char y = Lower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // With an equal common part the shorter text comes first: "ab" against "ABC" gives -1.
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// An empty prefix matches every item.
bool StartsWithNoCase(const std::string& item, const std::string& prefix) {
  if (prefix.size() > item.size()) return false;
  return CompareNoCase(item.substr(0, prefix.size()), prefix) == 0;
}

QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// State keeps line ends as CR LF while a QPlainTextEdit works with LF alone; EditModelText is the
// way back. "a\r\nb" is shown as "a\nb" and returns as "a\r\nb".
QString EditDisplayText(const std::string& t) {
  QString q = ToQString(t);
  q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return q;
}

std::string EditModelText(const QString& q) {
  QString t = q;
  t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return FromQString(t);
}

// The widget must be a QAbstractButton, as the cast is unchecked. BST_INDETERMINATE is meant for
// check boxes; on a radio button it falls through and counts as unchecked.
void SetButtonCheck(QWidget* w, int check) {
  auto* b = static_cast<QAbstractButton*>(w);
  if (auto* cb = qobject_cast<QCheckBox*>(w)) {
    if (check == BST_INDETERMINATE) {
      cb->setTristate(true);
      cb->setCheckState(Qt::PartiallyChecked);
      return;
    }
  }
  bool on = check == BST_CHECKED;
  QButtonGroup* g = b->group();
  // Qt refuses to uncheck the checked button of an exclusive group, so exclusivity is lifted for
  // the moment of the change. Without this the button would stay on while State says off.
  if (!on && b->isChecked() && g && g->exclusive()) {
    g->setExclusive(false);
    b->setChecked(false);
    g->setExclusive(true);
    return;
  }
  b->setChecked(on);
}

// Item operations of the list-like widgets, each ending with the model's selection.
void ListInsert(Kind kind, QWidget* w, int index, const std::string& text) {
  // Qt moves the current index by itself on some inserts, for example when an empty combo box gets
  // its first item. Callers therefore follow up with ListSelect, which puts the selection of State
  // back.
  QString q = ToQString(text);
  switch (kind) {
    case Kind::DropList:
    case Kind::DropDown:
      static_cast<QComboBox*>(w)->insertItem(index, q);
      break;
    case Kind::ListBox:
      static_cast<QListWidget*>(w)->insertItem(index, q);
      break;
    case Kind::Tab:
      static_cast<QTabBar*>(w)->insertTab(index, q);
      break;
    default:
      break;
  }
}

void ListRemove(Kind kind, QWidget* w, int index) {
  switch (kind) {
    case Kind::DropList:
    case Kind::DropDown:
      static_cast<QComboBox*>(w)->removeItem(index);
      break;
    case Kind::ListBox:
      // takeItem only detaches the item and passes ownership to the caller, so it has to be
      // deleted here.
      delete static_cast<QListWidget*>(w)->takeItem(index);
      break;
    case Kind::Tab:
      static_cast<QTabBar*>(w)->removeTab(index);
      break;
    default:
      break;
  }
}

void ListClear(Kind kind, QWidget* w) {
  switch (kind) {
    case Kind::DropList:
    case Kind::DropDown:
      static_cast<QComboBox*>(w)->clear();
      break;
    case Kind::ListBox:
      static_cast<QListWidget*>(w)->clear();
      break;
    case Kind::Tab: {
      // QTabBar has no call that clears it; removing from the end leaves the indices of the
      // remaining tabs unchanged.
      auto* t = static_cast<QTabBar*>(w);
      while (t->count() > 0) t->removeTab(t->count() - 1);
      break;
    }
    default:
      break;
  }
}

// Makes the widget show selection `sel`, where -1 means none. `edit_text` is used by the editable
// combo box only.
void ListSelect(Kind kind, QWidget* w, int sel, const std::string& edit_text) {
  switch (kind) {
    case Kind::DropList:
      static_cast<QComboBox*>(w)->setCurrentIndex(sel);
      break;
    case Kind::DropDown: {
      auto* c = static_cast<QComboBox*>(w);
      c->setCurrentIndex(sel);
      // Must come after setCurrentIndex, which overwrites the edit line with the item's text. A
      // text the user typed that matches no item would be lost in the other order.
      c->setEditText(ToQString(edit_text));
      break;
    }
    case Kind::ListBox: {
      auto* l = static_cast<QListWidget*>(w);
      if (sel < 0) {
        l->setCurrentRow(-1);
        // Qt keeps the current row and the selection apart, so both are reset.
        l->clearSelection();
      } else {
        l->setCurrentRow(sel);
      }
      break;
    }
    case Kind::Tab:
      static_cast<QTabBar*>(w)->setCurrentIndex(sel);
      break;
    case Kind::ListCtrl: {
      auto* t = static_cast<QTreeWidget*>(w);
      // An index beyond the last row yields a null item and is handled like no selection.
      QTreeWidgetItem* item = sel >= 0 ? t->topLevelItem(sel) : nullptr;
      if (item) {
        t->setCurrentItem(item);
      } else {
        t->setCurrentItem(nullptr);
        t->clearSelection();
      }
      break;
    }
    default:
      break;
  }
}

// Returns an item without a parent; the caller hands it to a tree, which then owns it. Cells
// beyond the known columns get their text but no alignment.
QTreeWidgetItem* MakeRowItem(const std::vector<std::string>& cells, const std::vector<detail::Column>& columns) {
  auto* item = new QTreeWidgetItem();
  for (size_t c = 0; c < cells.size(); ++c) {
    item->setText(static_cast<int>(c), ToQString(cells[c]));
    if (c < columns.size()) {
      int f = columns[c].format;
      Qt::Alignment a = f == LVCFMT_RIGHT ? Qt::AlignRight : f == LVCFMT_CENTER ? Qt::AlignHCenter : Qt::AlignLeft;
      item->setTextAlignment(static_cast<int>(c), a | Qt::AlignVCenter);
    }
  }
  return item;
}

void RebuildListCtrl(QTreeWidget* t, const std::vector<detail::Column>& columns,
                     const std::vector<std::vector<std::string>>& rows, int sel) {
  t->clear();
  // The tree keeps at least one column even when none is defined, in line with CellCount, which
  // gives each new row at least one cell.
  t->setColumnCount(std::max<int>(1, static_cast<int>(columns.size())));
  QStringList headings;
  for (auto& c : columns) headings << ToQString(c.heading);
  t->setHeaderLabels(headings);
  // Widths can be set only now, since the columns have to exist first.
  for (size_t c = 0; c < columns.size(); ++c) t->setColumnWidth(static_cast<int>(c), columns[c].width);
  QList<QTreeWidgetItem*> items;
  for (auto& r : rows) items << MakeRowItem(r, columns);
  // The rows are collected and handed over in one call, so the tree handles one insertion rather
  // than one per row.
  t->addTopLevelItems(items);
  ListSelect(Kind::ListCtrl, t, sel, {});
}

// The bounds may be given in reverse, but std::clamp needs them in order, hence min and max. With
// lo 100 and hi 0, position 120 becomes 100.
int ClampPos(const State& s, int pos) { return std::clamp(pos, std::min(s.lo, s.hi), std::max(s.lo, s.hi)); }

}  // namespace

namespace detail {

// Casts by `impl.kind`, so the widget must be the one MakeControlWidget builds for that kind. An
// edit control has two forms, which the qobject_cast tells apart.
void ApplyText(const WndImpl& impl, QWidget* w, const std::string& text) {
  switch (impl.kind) {
    case Kind::Static:
      static_cast<QLabel*>(w)->setText(ToQString(text));
      break;
    case Kind::Edit:
      if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        p->setPlainText(EditDisplayText(text));
      } else {
        static_cast<QLineEdit*>(w)->setText(ToQString(text));
      }
      break;
    case Kind::Button:
    case Kind::DefButton:
    case Kind::Check:
    case Kind::Radio:
      static_cast<QAbstractButton*>(w)->setText(ToQString(text));
      break;
    case Kind::Group:
      static_cast<QGroupBox*>(w)->setTitle(ToQString(text));
      break;
    case Kind::DropDown:
      static_cast<QComboBox*>(w)->setEditText(ToQString(text));
      break;
    case Kind::Window:
    case Kind::Dialog:
      w->setWindowTitle(ToQString(text));
      break;
    // Kinds without a case have no text of their own. For an icon this also matters because
    // setText on a QLabel would remove its pixmap.
    default:
      break;
  }
}

void ApplyColoursOf(QWidget* w, const std::optional<COLORREF>& fg, const std::optional<COLORREF>& bg) {
  // With neither colour set the widget keeps its palette untouched, and so the look of its style
  // or parent.
  if (!fg && !bg) return;
  QPalette pal = w->palette();
  if (fg) {
    // A colour goes to several palette roles because labels, edit fields and buttons each paint
    // with a different one.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) pal.setColor(role, ToQColor(*fg));
  }
  if (bg) {
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) pal.setColor(role, ToQColor(*bg));
    // Qt does not fill the background of a child widget by default, so a label would not show the
    // colour without this.
    w->setAutoFillBackground(true);
  }
  w->setPalette(pal);
}

void ApplyColours(WndImpl& impl, QWidget* w) {
  std::optional<COLORREF> fg, bg;
  {
    // The colours are copied under the lock and applied after it is released, so that no Qt code
    // runs while the mutex is held.
    std::lock_guard<std::mutex> lock(impl.mutex);
    fg = impl.state.text_colour;
    bg = impl.state.back_colour;
  }
  ApplyColoursOf(w, fg, bg);
}

// Works on the State passed in and takes no lock itself. The order counts in several places: range
// before position, items before selection, and visibility last, so that the widget appears only
// when it is complete.
void ApplyAll(WndImpl& impl, QWidget* w, const State& s) {
  w->setEnabled(s.enabled);
  if (s.font) w->setFont(*s.font);
  ApplyColoursOf(w, s.text_colour, s.back_colour);
  switch (impl.kind) {
    case Kind::Icon:
      if (const QImage* img = IconImage(s.icon)) static_cast<QLabel*>(w)->setPixmap(QPixmap::fromImage(*img));
      break;
    case Kind::Edit:
      ApplyText(impl, w, s.text);
      if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        p->setReadOnly(s.read_only);
      } else {
        static_cast<QLineEdit*>(w)->setReadOnly(s.read_only);
      }
      break;
    case Kind::Check:
    case Kind::Radio:
      ApplyText(impl, w, s.text);
      SetButtonCheck(w, s.check);
      break;
    case Kind::DropList:
    case Kind::DropDown:
    case Kind::ListBox:
    case Kind::Tab:
      // Emptying the widget first lets this run on one that already has items without doubling
      // them.
      ListClear(impl.kind, w);
      for (size_t i = 0; i < s.items.size(); ++i) ListInsert(impl.kind, w, static_cast<int>(i), s.items[i]);
      // Passing s.text restores the edit line of a drop-down, which the clearing and the selection
      // have changed.
      ListSelect(impl.kind, w, s.sel, s.text);
      break;
    case Kind::ListCtrl:
      RebuildListCtrl(static_cast<QTreeWidget*>(w), s.columns, s.rows, s.sel);
      break;
    case Kind::Progress: {
      auto* p = static_cast<QProgressBar*>(w);
      // The range goes first because a QProgressBar ignores a value outside its range. Position
      // 150 of 0 to 200 would be dropped while the default maximum of 100 still held.
      p->setRange(std::min(s.lo, s.hi), std::max(s.lo, s.hi));
      p->setValue(s.pos);
      break;
    }
    case Kind::Slider: {
      auto* sl = static_cast<QSlider*>(w);
      sl->setRange(std::min(s.lo, s.hi), std::max(s.lo, s.hi));
      sl->setValue(s.pos);
      break;
    }
    default:
      ApplyText(impl, w, s.text);
      break;
  }
  w->setVisible(s.visible);
}

std::unique_ptr<CWnd> MakeControlObject(Kind kind) {
  switch (kind) {
    case Kind::Static:
    case Kind::Icon:
      return std::make_unique<CStatic>();
    case Kind::Edit:
      return std::make_unique<CEdit>();
    case Kind::DropList:
    case Kind::DropDown:
      return std::make_unique<CComboBox>();
    case Kind::ListBox:
      return std::make_unique<CListBox>();
    case Kind::ListCtrl:
      return std::make_unique<CListCtrl>();
    case Kind::Progress:
      return std::make_unique<CProgressCtrl>();
    case Kind::Slider:
      return std::make_unique<CSliderCtrl>();
    case Kind::Tab:
      return std::make_unique<CTabCtrl>();
    // The push, check, radio and group kinds have no case of their own and share CButton.
    default:
      return std::make_unique<CButton>();
  }
}

// Builds the Qt widget for the kind and connects its signals. The new widget belongs to `parent`.
// Each connection uses the widget as its context object, so it ends with the widget and the raw
// widget pointers held by the handlers stay valid.
QWidget* MakeControlWidget(const std::shared_ptr<WndImpl>& impl_ptr, QWidget* parent) {
  WndImpl& impl = *impl_ptr;
  // Handlers hold a weak reference, so a widget neither keeps its control alive nor reaches one
  // that is gone: lock() then returns null and the handler does nothing.
  std::weak_ptr<WndImpl> weak = impl_ptr;
  const uint32_t st = impl.item_style;
  // Centre wins when both alignment bits are set.
  Qt::Alignment align = (st & kCenter) ? Qt::AlignHCenter : (st & kRight) ? Qt::AlignRight : Qt::AlignLeft;
  switch (impl.kind) {
    case Kind::Static:
    case Kind::Icon: {
      auto* l = new QLabel(parent);
      // Without this Qt guesses the format, and a text that looks like markup would be rendered
      // instead of shown as written.
      l->setTextFormat(Qt::PlainText);
      l->setAlignment(align | Qt::AlignTop);
      // Only left-aligned text wraps; centred and right-aligned labels stay on their own lines.
      l->setWordWrap(impl.kind == Kind::Static && !(st & (kCenter | kRight)));
      if (st & kBorder) l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      return l;
    }
    case Kind::Edit: {
      if (st & kMultiline) {
        auto* p = new QPlainTextEdit(parent);
        // Tab moves on to the next control instead of entering a tab character.
        p->setTabChangesFocus(true);
        QObject::connect(p, &QPlainTextEdit::textChanged, p, [weak, p] {
          auto self = weak.lock();
          if (!self) return;
          // While `applying` is set the text is not written back to State, but EN_CHANGE is raised
          // below in both cases.
          if (!self->applying) {
            self->Drain();
            // The text is read after Drain, so State receives what the widget holds at that point.
            std::string t = EditModelText(p->toPlainText());
            self->Update([&](State& s) { s.text = t; });
          }
          self->Notify(EN_CHANGE);
        });
        return p;
      }
      auto* e = new QLineEdit(parent);
      e->setAlignment(align | Qt::AlignVCenter);
      if (st & kPassword) e->setEchoMode(QLineEdit::Password);
      // An empty field passes as well. The validator governs typing; setText is not checked by it.
      if (st & kNumber) e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
      // textEdited fires for the user's input and not for setText, so texts set by the program are
      // not cut here and the setText below does not call this handler again.
      QObject::connect(e, &QLineEdit::textEdited, e, [weak, e](const QString& typed) {
        auto self = weak.lock();
        if (!self) return;
        // The limit counts bytes of the converted text, not characters, which is why QLineEdit's
        // own maximum length is not used. Characters are taken off the end until the bytes fit:
        // with limit 3, "abcd" becomes "abc". Zero means no limit.
        UINT limit = self->Read<UINT>([](const State& s) { return s.limit; });
        if (limit == 0) return;
        QString t = typed;
        while (!t.isEmpty() && FromQString(t).size() > limit) t.chop(1);
        if (t.size() != typed.size()) e->setText(t);
      });
      QObject::connect(e, &QLineEdit::textChanged, e, [weak, e](const QString&) {
        auto self = weak.lock();
        if (!self) return;
        if (!self->applying) {
          self->Drain();
          // Reads the widget instead of the signal's argument, because the textEdited handler runs
          // first and may already have cut the text.
          std::string t = FromQString(e->text());
          self->Update([&](State& s) { s.text = t; });
        }
        self->Notify(EN_CHANGE);
      });
      return e;
    }
    case Kind::Button:
    case Kind::DefButton: {
      auto* b = new QPushButton(parent);
      // Inside a dialog Qt makes push buttons auto-default, and the focused one would then take
      // the Enter key from the real default button.
      b->setAutoDefault(false);
      b->setDefault(impl.kind == Kind::DefButton);
      QObject::connect(b, &QPushButton::clicked, b, [weak] {
        if (auto self = weak.lock()) self->Notify(BN_CLICKED);
      });
      QObject::connect(b, &QPushButton::pressed, b, [weak] {
        if (auto self = weak.lock()) self->Notify(BN_PUSHED);
      });
      // Qt emits released before clicked, so a normal click arrives as BN_PUSHED, BN_UNPUSHED,
      // BN_CLICKED.
      QObject::connect(b, &QPushButton::released, b, [weak] {
        if (auto self = weak.lock()) self->Notify(BN_UNPUSHED);
      });
      return b;
    }
    case Kind::Check:
    case Kind::Radio: {
      QAbstractButton* b;
      if (impl.kind == Kind::Check) {
        b = new QCheckBox(parent);
      } else {
        b = new QRadioButton(parent);
      }
      // toggled also fires on a radio button that goes off because another one was chosen, so its
      // State is corrected without a BN_CLICKED. On a click it comes before clicked, so GetCheck
      // already returns the new value when BN_CLICKED is handled.
      QObject::connect(b, &QAbstractButton::toggled, b, [weak, b](bool) {
        auto self = weak.lock();
        if (!self || self->applying) return;
        int check = BST_UNCHECKED;
        if (auto* cb = qobject_cast<QCheckBox*>(b)) {
          check = cb->checkState() == Qt::Checked            ? BST_CHECKED
                  : cb->checkState() == Qt::PartiallyChecked ? BST_INDETERMINATE
                                                             : BST_UNCHECKED;
        } else {
          check = b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
        }
        self->Update([&](State& s) { s.check = check; });
      });
      QObject::connect(b, &QAbstractButton::clicked, b, [weak] {
        if (auto self = weak.lock()) self->Notify(BN_CLICKED);
      });
      return b;
    }
    case Kind::Group: {
      auto* g = new QGroupBox(parent);
      // Mouse events pass through the frame to whatever lies beneath it in the same parent.
      g->setAttribute(Qt::WA_TransparentForMouseEvents);
      return g;
    }
    case Kind::DropList:
    case Kind::DropDown: {
      auto* c = new QComboBox(parent);
      c->setEditable(impl.kind == Kind::DropDown);
      // Stops Qt from adding the typed text as an item on Enter, which would leave the widget with
      // an item that State does not have.
      c->setInsertPolicy(QComboBox::NoInsert);
      c->setMaxVisibleItems(20);
      // Records the new index without a notification; CBN_SELCHANGE comes from the activated
      // handler below.
      QObject::connect(c, &QComboBox::currentIndexChanged, c, [weak, c](int) {
        auto self = weak.lock();
        if (!self || self->applying) return;
        self->Drain();
        int sel = c->currentIndex();
        self->Update([&](State& s) { s.sel = sel; });
      });
      // activated fires only when the user makes a choice, and also when the same item is chosen
      // again, a case in which currentIndexChanged stays silent.
      QObject::connect(c, &QComboBox::activated, c, [weak, c](int) {
        auto self = weak.lock();
        if (!self) return;
        int sel = c->currentIndex();
        self->Update([&](State& s) { s.sel = sel; });
        self->Notify(CBN_SELCHANGE);
      });
      if (impl.kind == Kind::DropDown) {
        // Choosing an item changes the edit line as well, so this handler keeps State's text in
        // step for typing and choosing alike.
        QObject::connect(c, &QComboBox::editTextChanged, c, [weak](const QString& text) {
          auto self = weak.lock();
          if (!self || self->applying) return;
          std::string t = FromQString(text);
          self->Update([&](State& s) { s.text = t; });
          self->Notify(CBN_EDITCHANGE);
        });
      }
      return c;
    }
    case Kind::ListBox: {
      auto* l = new QListWidget(parent);
      l->setSelectionMode(QAbstractItemView::SingleSelection);
      // Follows the current row, so moving with the arrow keys raises LBN_SELCHANGE just as a
      // click does.
      QObject::connect(l, &QListWidget::currentRowChanged, l, [weak, l](int) {
        auto self = weak.lock();
        if (!self || self->applying) return;
        self->Drain();
        int sel = l->currentRow();
        self->Update([&](State& s) { s.sel = sel; });
        self->Notify(LBN_SELCHANGE);
      });
      QObject::connect(l, &QListWidget::itemDoubleClicked, l, [weak](QListWidgetItem*) {
        if (auto self = weak.lock()) self->Notify(LBN_DBLCLK);
      });
      return l;
    }
    case Kind::ListCtrl: {
      auto* t = new QTreeWidget(parent);
      // The tree serves as a flat table, so the space for expand marks is removed.
      t->setRootIsDecorated(false);
      // Lets Qt measure one row instead of all of them, which relies on every row having the same
      // height.
      t->setUniformRowHeights(true);
      t->setAllColumnsShowFocus(true);
      t->setSelectionMode(QAbstractItemView::SingleSelection);
      t->setSelectionBehavior(QAbstractItemView::SelectRows);
      // Otherwise the last column would fill the remaining space and not keep the width it was
      // given.
      t->header()->setStretchLastSection(false);
      QObject::connect(t, &QTreeWidget::currentItemChanged, t, [weak, t](QTreeWidgetItem*, QTreeWidgetItem*) {
        auto self = weak.lock();
        if (!self || self->applying) return;
        self->Drain();
        int sel = t->currentItem() ? t->indexOfTopLevelItem(t->currentItem()) : -1;
        self->Update([&](State& s) { s.sel = sel; });
        self->Notify(LVN_ITEMCHANGED);
      });
      QObject::connect(t, &QTreeWidget::itemClicked, t, [weak](QTreeWidgetItem*, int) {
        if (auto self = weak.lock()) self->Notify(NM_CLICK);
      });
      QObject::connect(t, &QTreeWidget::itemDoubleClicked, t, [weak](QTreeWidgetItem*, int) {
        if (auto self = weak.lock()) self->Notify(NM_DBLCLK);
      });
      return t;
    }
    case Kind::Progress: {
      auto* p = new QProgressBar(parent);
      p->setTextVisible(false);
      if (st & kVertical) p->setOrientation(Qt::Vertical);
      return p;
    }
    case Kind::Slider: {
      auto* s = new QSlider((st & kVertical) ? Qt::Vertical : Qt::Horizontal, parent);
      bool vertical = st & kVertical;
      QObject::connect(s, &QSlider::valueChanged, s, [weak, vertical](int value) {
        auto self = weak.lock();
        if (!self || self->applying) return;
        self->Drain();
        // State is updated before the parent is called, so GetPos inside its scroll handler
        // already returns the new position.
        self->Update([&](State& st2) { st2.pos = value; });
        if (CWnd* to = self->parent_wnd) {
          // Calls the parent's WindowProc directly, with SB_THUMBTRACK for every kind of user
          // movement. The position in the high word has 16 bits, so 70000 would arrive as 4464;
          // GetPos returns it whole.
          to->WindowProc(vertical ? WM_VSCROLL : WM_HSCROLL,
                         MAKEWPARAM(static_cast<WORD>(SB_THUMBTRACK), static_cast<WORD>(value)),
                         reinterpret_cast<LPARAM>(self->hwnd.load()));
        }
      });
      return s;
    }
    case Kind::Tab: {
      auto* t = new QTabBar(parent);
      t->setDrawBase(true);
      QObject::connect(t, &QTabBar::currentChanged, t, [weak](int index) {
        auto self = weak.lock();
        if (!self || self->applying) return;
        self->Drain();
        self->Update([&](State& s) { s.sel = index; });
        self->Notify(TCN_SELCHANGE);
      });
      return t;
    }
    default:
      return new QWidget(parent);
  }
}

}  // namespace detail

// ---------------------------------------------------------------------------
// CStatic, CEdit, CButton

HICON CStatic::SetIcon(HICON icon) {
  HICON before = nullptr;
  // The callback captures by reference because its results are read as soon as Modify returns. The
  // widget operation it returns captures by value, so it does not depend on this call's locals.
  // The other setters follow the same pattern.
  impl_->Modify([&](State& s) -> WidgetOp {
    before = s.icon;
    s.icon = icon;
    return [icon](QWidget* w) {
      if (const QImage* img = IconImage(icon)) {
        if (auto* l = qobject_cast<QLabel*>(w)) l->setPixmap(QPixmap::fromImage(*img));
      }
    };
  });
  return before;
}

HICON CStatic::GetIcon() const {
  return impl_->Read<HICON>([](const State& s) { return s.icon; });
}

void CEdit::SetLimitText(UINT max) {
  // Only the textEdited handler uses the limit, so there is nothing to change in the widget, and a
  // text already present is not cut here.
  impl_->Modify([&](State& s) -> WidgetOp {
    s.limit = max;
    return nullptr;
  });
}

UINT CEdit::GetLimitText() const {
  return impl_->Read<UINT>([](const State& s) { return s.limit; });
}

BOOL CEdit::SetReadOnly(BOOL read_only) {
  bool on = read_only != FALSE;
  impl_->Modify([&](State& s) -> WidgetOp {
    s.read_only = on;
    return [on](QWidget* w) {
      if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        p->setReadOnly(on);
      } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setReadOnly(on);
      }
    };
  });
  return TRUE;
}

void CButton::SetCheck(int check) {
  impl_->Modify([&](State& s) -> WidgetOp {
    s.check = check;
    return [check](QWidget* w) {
      // The value is stored for any button, but only check boxes and radio buttons have a mark to
      // change; the tests keep a push button out of SetButtonCheck.
      if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) SetButtonCheck(w, check);
    };
  });
}

int CButton::GetCheck() const {
  return impl_->Read<int>([](const State& s) { return s.check; });
}

// ---------------------------------------------------------------------------
// Lists of texts: combo box, list box, tab control

namespace {

// Inserts into the item list of a combo or list box; index -1 appends, `sorted` finds
// the place. Returns the index or -1.
int InsertItem(WndImpl& impl, int index, const std::string& text, bool sorted) {
  int result = -1;
  Kind kind = impl.kind;
  impl.Modify([&](State& s) -> WidgetOp {
    int n = static_cast<int>(s.items.size());
    // A sorted insert ignores the given index and stops at the first greater item, so equal texts
    // keep their order of arrival: "ALPHA" added to "Alpha", "beta" gets index 1.
    if (sorted) {
      index = n;
      for (int i = 0; i < n; ++i) {
        if (CompareNoCase(s.items[i], text) > 0) {
          index = i;
          break;
        }
      }
    } else if (index < 0) {
      index = n;
    } else if (index > n) {
      return nullptr;
    }
    s.items.insert(s.items.begin() + index, text);
    // item_data runs parallel to items and must grow and shrink at the same index.
    s.item_data.insert(s.item_data.begin() + index, 0);
    // Keeps the same item selected as it moves down: with item 2 selected, an insert at 1 or at 2
    // makes it 3.
    if (s.sel >= index) ++s.sel;
    // QTabBar makes its first tab current by itself, and State follows that rule.
    if (kind == Kind::Tab && s.sel < 0) s.sel = 0;
    result = index;
    int sel = s.sel;
    std::string edit = s.text;
    return [kind, index, text, sel, edit](QWidget* w) {
      ListInsert(kind, w, index, text);
      ListSelect(kind, w, sel, edit);
    };
  });
  return result;
}

// Returns the number of items left, so 0 is a success (the last item went) and -1 means that the
// index did not exist.
int DeleteItemAt(WndImpl& impl, int index) {
  int result = -1;
  Kind kind = impl.kind;
  impl.Modify([&](State& s) -> WidgetOp {
    int n = static_cast<int>(s.items.size());
    if (index < 0 || index >= n) return nullptr;
    s.items.erase(s.items.begin() + index);
    s.item_data.erase(s.item_data.begin() + index);
    if (s.sel == index) {
      // A tab control passes the selection to the tab that moves into the gap, or to the new last
      // one. Of 4 tabs, deleting selected tab 1 selects 1 again, and deleting selected tab 3 gives
      // min(3, 2) = 2. The other kinds lose their selection.
      s.sel = (kind == Kind::Tab && !s.items.empty()) ? std::min(index, n - 2) : -1;
    } else if (s.sel > index) {
      --s.sel;
    }
    result = n - 1;
    int sel = s.sel;
    std::string edit = s.text;
    return [kind, index, sel, edit](QWidget* w) {
      ListRemove(kind, w, index);
      ListSelect(kind, w, sel, edit);
    };
  });
  return result;
}

void ClearItems(WndImpl& impl) {
  Kind kind = impl.kind;
  impl.Modify([&](State& s) -> WidgetOp {
    s.items.clear();
    s.item_data.clear();
    s.sel = -1;
    // The edit text outlives the items: clearing the widget empties the edit line, and ListSelect
    // writes this copy back.
    std::string edit = s.text;
    return [kind, edit](QWidget* w) {
      ListClear(kind, w);
      ListSelect(kind, w, -1, edit);
    };
  });
}

// Selects index (-1 clears). Returns the index, or -1 when out of range (the selection
// is then cleared, as the original controls do).
int SelectItem(WndImpl& impl, int index, int* previous = nullptr) {
  int result = -1;
  Kind kind = impl.kind;
  impl.Modify([&](State& s) -> WidgetOp {
    // Filled in even when the index turns out to be invalid.
    if (previous) *previous = s.sel;
    int n = static_cast<int>(s.items.size());
    s.sel = (index >= 0 && index < n) ? index : -1;
    // Choosing an item of an editable combo box replaces its text; clearing the selection leaves
    // the text as it was.
    if (kind == Kind::DropDown && s.sel >= 0) s.text = s.items[s.sel];
    result = index >= 0 && index < n ? index : -1;
    int sel = s.sel;
    std::string edit = s.text;
    return [kind, sel, edit](QWidget* w) { ListSelect(kind, w, sel, edit); };
  });
  return result;
}

// Returns a copy made under the lock. `ok` tells an item with empty text from one that does not
// exist.
std::string ItemText(const WndImpl& impl, int index, bool* ok) {
  std::lock_guard<std::mutex> lock(impl.mutex);
  const State& s = impl.state;
  *ok = index >= 0 && index < static_cast<int>(s.items.size());
  return *ok ? s.items[index] : std::string();
}

int FindItem(const WndImpl& impl, int start, const char* text, bool exact) {
  std::string t = text ? text : "";
  std::lock_guard<std::mutex> lock(impl.mutex);
  const auto& items = impl.state.items;
  int n = static_cast<int>(items.size());
  if (n == 0) return -1;
  // The search begins after `start` and wraps round, testing `start` itself last: with 4 items and
  // start 1 the order is 2, 3, 0, 1. A start outside the list begins at item 0.
  int first = (start < 0 || start >= n) ? 0 : start + 1;
  for (int k = 0; k < n; ++k) {
    int i = (first + k) % n;
    if (exact ? CompareNoCase(items[i], t) == 0 : StartsWithNoCase(items[i], t)) return i;
  }
  return -1;
}

int SetData(WndImpl& impl, int index, uintptr_t data) {
  int result = -1;
  impl.Modify([&](State& s) -> WidgetOp {
    if (index >= 0 && index < static_cast<int>(s.item_data.size())) {
      s.item_data[index] = data;
      result = 0;
    }
    return nullptr;
  });
  return result;
}

// A missing item yields all bits set, which cannot be told apart from a stored value of -1.
uintptr_t GetData(const WndImpl& impl, int index) {
  std::lock_guard<std::mutex> lock(impl.mutex);
  const auto& d = impl.state.item_data;
  return index >= 0 && index < static_cast<int>(d.size()) ? d[index] : static_cast<uintptr_t>(-1);
}

// Copies the item text into a buffer of `capacity` bytes, cut to capacity - 1 bytes and
// a NUL; returns the bytes copied, -1 for an item that does not exist.
int CopyOut(const std::string& t, bool ok, LPSTR buffer, int capacity) {
  if (!ok) return -1;
  if (!buffer || capacity <= 0) return 0;
  // One byte is reserved for the NUL: "lane" into 4 bytes gives "lan" and returns 3.
  size_t n = std::min(t.size(), static_cast<size_t>(capacity) - 1);
  std::memcpy(buffer, t.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

}  // namespace

int CComboBox::AddString(LPCSTR text) { return InsertItem(*impl_, -1, text ? text : "", impl_->item_style & kSort); }
// Takes the index as given even when the control has the sort style; a negative one appends and
// one past the end is refused with -1.
int CComboBox::InsertString(int index, LPCSTR text) { return InsertItem(*impl_, index, text ? text : "", false); }
int CComboBox::DeleteString(UINT index) { return DeleteItemAt(*impl_, static_cast<int>(index)); }
void CComboBox::ResetContent() { ClearItems(*impl_); }
int CComboBox::GetCount() const {
  return impl_->Read<int>([](const State& s) { return static_cast<int>(s.items.size()); });
}
int CComboBox::SetCurSel(int index) { return SelectItem(*impl_, index); }
int CComboBox::GetCurSel() const {
  return impl_->Read<int>([](const State& s) { return s.sel; });
}
int CComboBox::GetLBText(int index, LPSTR buffer, int capacity) const {
  bool ok;
  std::string t = ItemText(*impl_, index, &ok);
  return CopyOut(t, ok, buffer, capacity);
}
std::string CComboBox::GetLBText(int index) const {
  bool ok;
  return ItemText(*impl_, index, &ok);
}
// Length in bytes without the NUL, so a buffer for GetLBText needs one byte more.
int CComboBox::GetLBTextLen(int index) const {
  bool ok;
  std::string t = ItemText(*impl_, index, &ok);
  return ok ? static_cast<int>(t.size()) : CB_ERR;
}
int CComboBox::FindStringExact(int start, LPCSTR text) const { return FindItem(*impl_, start, text, true); }
int CComboBox::FindString(int start, LPCSTR text) const { return FindItem(*impl_, start, text, false); }
// Matches by prefix and leaves the selection alone when nothing is found.
int CComboBox::SelectString(int start, LPCSTR text) {
  int i = FindString(start, text);
  if (i >= 0) SetCurSel(i);
  return i;
}
int CComboBox::SetItemData(int index, uintptr_t data) { return SetData(*impl_, index, data); }
uintptr_t CComboBox::GetItemData(int index) const { return GetData(*impl_, index); }

int CListBox::AddString(LPCSTR text) { return InsertItem(*impl_, -1, text ? text : "", impl_->item_style & kSort); }
int CListBox::InsertString(int index, LPCSTR text) { return InsertItem(*impl_, index, text ? text : "", false); }
int CListBox::DeleteString(UINT index) { return DeleteItemAt(*impl_, static_cast<int>(index)); }
void CListBox::ResetContent() { ClearItems(*impl_); }
int CListBox::GetCount() const {
  return impl_->Read<int>([](const State& s) { return static_cast<int>(s.items.size()); });
}
int CListBox::SetCurSel(int index) { return SelectItem(*impl_, index); }
int CListBox::GetCurSel() const {
  return impl_->Read<int>([](const State& s) { return s.sel; });
}
int CListBox::GetText(int index, LPSTR buffer, int capacity) const {
  bool ok;
  std::string t = ItemText(*impl_, index, &ok);
  return CopyOut(t, ok, buffer, capacity);
}
std::string CListBox::GetText(int index) const {
  bool ok;
  return ItemText(*impl_, index, &ok);
}
int CListBox::GetTextLen(int index) const {
  bool ok;
  std::string t = ItemText(*impl_, index, &ok);
  return ok ? static_cast<int>(t.size()) : LB_ERR;
}
int CListBox::FindStringExact(int start, LPCSTR text) const { return FindItem(*impl_, start, text, true); }
int CListBox::SetItemData(int index, uintptr_t data) { return SetData(*impl_, index, data); }
uintptr_t CListBox::GetItemData(int index) const { return GetData(*impl_, index); }
int CListBox::SetTopIndex(int index) {
  int result = LB_ERR;
  // Scrolling is a matter of the widget alone: State is used to check the index and is not
  // changed.
  impl_->Modify([&](State& s) -> WidgetOp {
    if (index < 0 || index >= static_cast<int>(s.items.size())) return nullptr;
    result = 0;
    return [index](QWidget* w) {
      auto* l = static_cast<QListWidget*>(w);
      if (QListWidgetItem* item = l->item(index)) l->scrollToItem(item, QAbstractItemView::PositionAtTop);
    };
  });
  return result;
}

int CTabCtrl::InsertItem(int index, LPCSTR text) {
  int n = GetItemCount();
  // Clamping means that an index out of range is not refused, and a negative one inserts at the
  // front instead of appending. The ui:: prefix is needed because this member hides the helper of
  // the same name.
  return ui::InsertItem(*impl_, std::clamp(index, 0, n), text ? text : "", false);
}
BOOL CTabCtrl::DeleteItem(int index) { return DeleteItemAt(*impl_, index) >= 0 ? TRUE : FALSE; }
BOOL CTabCtrl::DeleteAllItems() {
  ClearItems(*impl_);
  return TRUE;
}
int CTabCtrl::GetItemCount() const {
  return impl_->Read<int>([](const State& s) { return static_cast<int>(s.items.size()); });
}
// Returns the previous selection. The result is -1 both for a bad index, which also clears the
// selection, and when no tab was selected before.
int CTabCtrl::SetCurSel(int index) {
  int previous = -1;
  if (SelectItem(*impl_, index, &previous) < 0) return -1;
  return previous;
}
int CTabCtrl::GetCurSel() const {
  return impl_->Read<int>([](const State& s) { return s.sel; });
}

// ---------------------------------------------------------------------------
// CListCtrl

namespace {

// Copies columns, rows and selection for a full rebuild. Column changes use it because they shift
// the cells of every row.
WidgetOp RebuildOp(const State& s) {
  auto columns = s.columns;
  auto rows = s.rows;
  int sel = s.sel;
  return [columns, rows, sel](QWidget* w) { RebuildListCtrl(static_cast<QTreeWidget*>(w), columns, rows, sel); };
}

// A row has at least one cell even before any column exists, which lets InsertItem write cells[0]
// without a check.
size_t CellCount(const State& s) { return std::max<size_t>(1, s.columns.size()); }

}  // namespace

int CListCtrl::InsertColumn(int column, LPCSTR heading, int format, int width) {
  int result = -1;
  impl_->Modify([&](State& s) -> WidgetOp {
    int n = static_cast<int>(s.columns.size());
    int at = std::clamp(column, 0, n);
    s.columns.insert(s.columns.begin() + at, detail::Column{heading ? heading : "", format, width < 0 ? 80 : width});
    // Rows added before the first column already hold one cell, which becomes that column's text;
    // another cell would push it out of place. Later columns insert an empty cell: {"1", "2"} with
    // a column added at 1 becomes {"1", "", "2"}.
    if (n > 0) {
      for (auto& r : s.rows) r.insert(r.begin() + std::min<size_t>(at, r.size()), std::string());
    }
    result = at;
    return RebuildOp(s);
  });
  return result;
}

BOOL CListCtrl::DeleteColumn(int column) {
  BOOL ok = FALSE;
  impl_->Modify([&](State& s) -> WidgetOp {
    if (column < 0 || column >= static_cast<int>(s.columns.size())) return nullptr;
    s.columns.erase(s.columns.begin() + column);
    for (auto& r : s.rows) {
      // The last cell of a row is kept even when the last column goes, so no row becomes empty.
      if (column < static_cast<int>(r.size()) && r.size() > 1) r.erase(r.begin() + column);
    }
    ok = TRUE;
    return RebuildOp(s);
  });
  return ok;
}

int CListCtrl::GetColumnCount() const {
  return impl_->Read<int>([](const State& s) { return static_cast<int>(s.columns.size()); });
}

int CListCtrl::InsertItem(int row, LPCSTR text) {
  int result = -1;
  impl_->Modify([&](State& s) -> WidgetOp {
    int n = static_cast<int>(s.rows.size());
    // A row index out of range appends instead of failing.
    int at = (row < 0 || row > n) ? n : row;
    std::vector<std::string> cells(CellCount(s));
    cells[0] = text ? text : "";
    s.rows.insert(s.rows.begin() + at, cells);
    s.row_data.insert(s.row_data.begin() + at, 0);
    if (s.sel >= at) ++s.sel;
    result = at;
    int sel = s.sel;
    auto columns = s.columns;
    // Only the new row goes to the widget, which spares the full rebuild that column changes need.
    return [at, cells, columns, sel](QWidget* w) {
      auto* t = static_cast<QTreeWidget*>(w);
      t->insertTopLevelItem(at, MakeRowItem(cells, columns));
      ListSelect(Kind::ListCtrl, w, sel, {});
    };
  });
  return result;
}

BOOL CListCtrl::SetItemText(int row, int column, LPCSTR text) {
  BOOL ok = FALSE;
  std::string t = text ? text : "";
  impl_->Modify([&](State& s) -> WidgetOp {
    if (row < 0 || row >= static_cast<int>(s.rows.size())) return nullptr;
    // Without columns, column 0 is still allowed, as CellCount is then 1.
    if (column < 0 || column >= static_cast<int>(CellCount(s))) return nullptr;
    auto& cells = s.rows[row];
    if (cells.size() <= static_cast<size_t>(column)) cells.resize(column + 1);
    cells[column] = t;
    ok = TRUE;
    return [row, column, t](QWidget* w) {
      if (QTreeWidgetItem* item = static_cast<QTreeWidget*>(w)->topLevelItem(row)) item->setText(column, ToQString(t));
    };
  });
  return ok;
}

std::string CListCtrl::GetItemText(int row, int column) const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  const State& s = impl_->state;
  if (row < 0 || row >= static_cast<int>(s.rows.size())) return {};
  if (column < 0 || column >= static_cast<int>(s.rows[row].size())) return {};
  return s.rows[row][column];
}

BOOL CListCtrl::DeleteItem(int row) {
  BOOL ok = FALSE;
  impl_->Modify([&](State& s) -> WidgetOp {
    if (row < 0 || row >= static_cast<int>(s.rows.size())) return nullptr;
    s.rows.erase(s.rows.begin() + row);
    s.row_data.erase(s.row_data.begin() + row);
    if (s.sel == row) {
      s.sel = -1;
    } else if (s.sel > row) {
      --s.sel;
    }
    ok = TRUE;
    int sel = s.sel;
    return [row, sel](QWidget* w) {
      delete static_cast<QTreeWidget*>(w)->takeTopLevelItem(row);
      // Qt moves the current item to a neighbour when the current row is removed; this puts back
      // the selection of State, which is -1 if the deleted row was selected.
      ListSelect(Kind::ListCtrl, w, sel, {});
    };
  });
  return ok;
}

BOOL CListCtrl::DeleteAllItems() {
  impl_->Modify([&](State& s) -> WidgetOp {
    s.rows.clear();
    s.row_data.clear();
    s.sel = -1;
    // QTreeWidget::clear removes the rows and keeps the header, as State keeps its columns.
    return [](QWidget* w) { static_cast<QTreeWidget*>(w)->clear(); };
  });
  return TRUE;
}

int CListCtrl::GetItemCount() const {
  return impl_->Read<int>([](const State& s) { return static_cast<int>(s.rows.size()); });
}

BOOL CListCtrl::SetItemData(int row, uintptr_t data) {
  BOOL ok = FALSE;
  impl_->Modify([&](State& s) -> WidgetOp {
    if (row >= 0 && row < static_cast<int>(s.row_data.size())) {
      s.row_data[row] = data;
      ok = TRUE;
    }
    return nullptr;
  });
  return ok;
}

uintptr_t CListCtrl::GetItemData(int row) const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  const auto& d = impl_->state.row_data;
  // A missing row yields 0 here, whereas the combo and list boxes return -1.
  return row >= 0 && row < static_cast<int>(d.size()) ? d[row] : 0;
}

int CListCtrl::GetSelectionMark() const {
  return impl_->Read<int>([](const State& s) { return s.sel; });
}

// Meant for a loop that starts at -1 and passes in the last result. As at most one row is
// selected, LVNI_SELECTED yields that row once and then -1; without the flag each row follows in
// turn.
int CListCtrl::GetNextItem(int start, UINT flags) const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  const State& s = impl_->state;
  if (flags & LVNI_SELECTED) return s.sel > start ? s.sel : -1;
  return start + 1 < static_cast<int>(s.rows.size()) ? start + 1 : -1;
}

BOOL CListCtrl::SetItemState(int row, UINT state, UINT mask) {
  BOOL ok = FALSE;
  impl_->Modify([&](State& s) -> WidgetOp {
    // Selected and focused are treated as one, since State has a single `sel`. A mask with neither
    // bit is refused.
    if (row < 0 || row >= static_cast<int>(s.rows.size()) || !(mask & (LVIS_SELECTED | LVIS_FOCUSED))) return nullptr;
    if (state & (LVIS_SELECTED | LVIS_FOCUSED)) {
      s.sel = row;
    } else if (s.sel == row) {
      s.sel = -1;
    }
    ok = TRUE;
    int sel = s.sel;
    return [sel](QWidget* w) { ListSelect(Kind::ListCtrl, w, sel, {}); };
  });
  return ok;
}

BOOL CListCtrl::EnsureVisible(int row, BOOL) {
  BOOL ok = FALSE;
  impl_->Modify([&](State& s) -> WidgetOp {
    if (row < 0 || row >= static_cast<int>(s.rows.size())) return nullptr;
    ok = TRUE;
    return [row](QWidget* w) {
      auto* t = static_cast<QTreeWidget*>(w);
      if (QTreeWidgetItem* item = t->topLevelItem(row)) t->scrollToItem(item);
    };
  });
  return ok;
}

DWORD CListCtrl::SetExtendedStyle(DWORD styles) {
  DWORD before = 0;
  // Replaces all the styles at once and issues no widget operation.
  impl_->Modify([&](State& s) -> WidgetOp {
    before = s.ex_style;
    s.ex_style = styles;
    return nullptr;
  });
  return before;
}

DWORD CListCtrl::GetExtendedStyle() const {
  return impl_->Read<DWORD>([](const State& s) { return s.ex_style; });
}

// ---------------------------------------------------------------------------
// CProgressCtrl, CSliderCtrl

namespace {

// Sets the range before the value, because the widget judges the value by the range in force at
// that moment.
WidgetOp RangeOp(Kind kind, int lo, int hi, int pos) {
  return [kind, lo, hi, pos](QWidget* w) {
    if (kind == Kind::Progress) {
      auto* p = static_cast<QProgressBar*>(w);
      p->setRange(std::min(lo, hi), std::max(lo, hi));
      p->setValue(pos);
    } else {
      auto* s = static_cast<QSlider*>(w);
      s->setRange(std::min(lo, hi), std::max(lo, hi));
      s->setValue(pos);
    }
  };
}

// Shared by the range and position setters: runs `change`, then pulls the position into the range,
// and returns the position from before. With position 80, a new range of 0 to 50 stores 50 and
// returns 80.
int SetRangePos(WndImpl& impl, const std::function<void(State&)>& change) {
  int previous = 0;
  Kind kind = impl.kind;
  impl.Modify([&](State& s) -> WidgetOp {
    previous = s.pos;
    change(s);
    s.pos = ClampPos(s, s.pos);
    return RangeOp(kind, s.lo, s.hi, s.pos);
  });
  return previous;
}

}  // namespace

void CProgressCtrl::SetRange32(int lower, int upper) {
  SetRangePos(*impl_, [&](State& s) {
    s.lo = lower;
    s.hi = upper;
  });
}

void CProgressCtrl::GetRange(int& lower, int& upper) const {
  // One lock covers both reads, so the two bounds belong together. They come back as they were
  // given, even in reverse order.
  std::lock_guard<std::mutex> lock(impl_->mutex);
  lower = impl_->state.lo;
  upper = impl_->state.hi;
}

int CProgressCtrl::SetPos(int pos) {
  return SetRangePos(*impl_, [&](State& s) { s.pos = pos; });
}

int CProgressCtrl::GetPos() const {
  return impl_->Read<int>([](const State& s) { return s.pos; });
}

int CProgressCtrl::OffsetPos(int delta) {
  // Stops at the end of the range, unlike StepIt: 95 plus 10 in a range of 0 to 100 gives 100.
  return SetRangePos(*impl_, [&](State& s) { s.pos += delta; });
}

int CProgressCtrl::SetStep(int step) {
  int before = 0;
  impl_->Modify([&](State& s) -> WidgetOp {
    before = s.step;
    s.step = step;
    return nullptr;
  });
  return before;
}

int CProgressCtrl::StepIt() {
  return SetRangePos(*impl_, [](State& s) {
    int next = s.pos + s.step;
    int lo = std::min(s.lo, s.hi), hi = std::max(s.lo, s.hi);
    // Wraps by the overshoot: in 0 to 100, position 95 with step 10 gives 105 and so 5, while
    // reaching exactly 100 stays there. If the overshoot is larger than the range, SetRangePos
    // clamps to the upper bound. A negative step does not wrap but stops at the lower bound.
    if (next > hi) next = lo + (next - hi);
    s.pos = next;
  });
}

void CSliderCtrl::SetRange(int min, int max, BOOL) {
  SetRangePos(*impl_, [&](State& s) {
    s.lo = min;
    s.hi = max;
  });
}

int CSliderCtrl::GetRangeMin() const {
  return impl_->Read<int>([](const State& s) { return s.lo; });
}

int CSliderCtrl::GetRangeMax() const {
  return impl_->Read<int>([](const State& s) { return s.hi; });
}

void CSliderCtrl::SetPos(int pos) {
  SetRangePos(*impl_, [&](State& s) { s.pos = pos; });
}

int CSliderCtrl::GetPos() const {
  return impl_->Read<int>([](const State& s) { return s.pos; });
}

void CSliderCtrl::SetTicFreq(int freq) {
  impl_->Modify([&](State&) -> WidgetOp {
    return [freq](QWidget* w) {
      auto* s = static_cast<QSlider*>(w);
      s->setTickInterval(freq);
      // A QSlider draws no tick marks by default, so the interval alone would show nothing.
      s->setTickPosition(QSlider::TicksBelow);
    };
  });
}

}  // namespace ui
