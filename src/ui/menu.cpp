/*
 * Builds a window's menu bar out of Qt widgets and turns each chosen command into a WM_COMMAND
 * message posted to that window. No table of menus is kept: the bar is looked up among the
 * widget's children, and commands are found by the id stored on their actions.
 */
#include "ui/menu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <string>
#include <vector>

#include "ui/gui.h"

namespace ui {

namespace {

const char* const kCommandProperty = "tarveloCommand";

QMenuBar* BarOf(const CWnd* wnd) {
  QWidget* w = WidgetOf(wnd);
  return w ? w->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// The id travels in the low word of WPARAM, so it must fit in 16 bits. The owner deletes the
// action along with itself.
QAction* AddCommand(CWnd* wnd, QWidget* owner, int id, const char* text) {
  auto* action = new QAction(ToQString(text ? text : ""), owner);
  action->setProperty(kCommandProperty, id);
  QObject::connect(action, &QAction::triggered, action, [wnd, id] { wnd->PostMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); });
  return action;
}

std::vector<QAction*> ActionsOf(const CWnd* wnd, int id) {
  std::vector<QAction*> out;
  QMenuBar* bar = BarOf(wnd);
  if (bar == nullptr) return out;
  // The search is recursive, so it reaches actions inside the popups too. Separators carry no id
  // property; without the isValid test they would read as id 0.
  for (QAction* a : bar->findChildren<QAction*>())
    if (a->property(kCommandProperty).isValid() && a->property(kCommandProperty).toInt() == id) out.push_back(a);
  return out;
}

}  // namespace

int SetMenuBar(CWnd* wnd, std::span<const MenuPopup> popups) {
  QWidget* w = WidgetOf(wnd);
  if (w == nullptr) return 0;
  // The old bar goes first, taking its menus and actions along, so that BarOf can find only the
  // new one.
  delete BarOf(wnd);
  auto* bar = new QMenuBar(w);
  for (const MenuPopup& popup : popups) {
    QMenu* menu = bar->addMenu(ToQString(popup.text));
    for (const MenuCommand& c : popup.commands) {
      if (c.id == 0) {
        menu->addSeparator();
      } else {
        menu->addAction(AddCommand(wnd, menu, c.id, c.text));
      }
    }
  }
  bar->setGeometry(0, 0, w->width(), bar->sizeHint().height());
  bar->show();
  return bar->height();
}

void AppendMenuBarItem(CWnd* wnd, int id, const char* text) {
  QMenuBar* bar = BarOf(wnd);
  if (bar == nullptr) return;
  if (id != 0) {
    bar->addAction(AddCommand(wnd, bar, id, text));
  } else {
    // Id 0 gives a plain caption: it posts nothing and ActionsOf never finds it.
    bar->addAction(new QAction(ToQString(text ? text : ""), bar));
  }
}

void EnableMenuCommand(CWnd* wnd, int id, bool enable) {
  for (QAction* a : ActionsOf(wnd, id)) a->setEnabled(enable);
}

// Returns -1 for an unknown id, otherwise 1 or 0 from the first match.
int MenuCommandState(const CWnd* wnd, int id) {
  std::vector<QAction*> actions = ActionsOf(wnd, id);
  if (actions.empty()) return -1;
  return actions.front()->isEnabled() ? 1 : 0;
}

std::vector<std::string> MenuBarTexts(const CWnd* wnd) {
  std::vector<std::string> out;
  QMenuBar* bar = BarOf(wnd);
  if (bar == nullptr) return out;
  for (QAction* a : bar->actions()) out.push_back(FromQString(a->text()));
  return out;
}

bool TriggerMenuCommand(CWnd* wnd, int id) {
  std::vector<QAction*> actions = ActionsOf(wnd, id);
  if (actions.empty() || !actions.front()->isEnabled()) return false;
  actions.front()->trigger();
  return true;
}

}  // namespace ui
