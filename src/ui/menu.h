// The menu bar of a window: popups of commands, built from tables like dialog templates.
// Choosing a command posts WM_COMMAND (the command id, code 0) to the window, as the menu
// of the original platform does. GUI thread.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "ui/wnd.h"

namespace ui {

struct MenuCommand {
  int id;            // WM_COMMAND id; 0 for a separator
  const char* text;  // CP949
};

struct MenuPopup {
  const char* text;  // CP949
  std::span<const MenuCommand> commands;
};

// Puts a menu bar with the popups at the top of the window (its height in pixels is
// returned; the window's other children are not moved). Replaces an earlier bar.
int SetMenuBar(CWnd* wnd, std::span<const MenuPopup> popups);
// Appends a top-level entry: a command (id not 0) or a plain text (id 0).
void AppendMenuBarItem(CWnd* wnd, int id, const char* text);
// Greys (enable false) or enables every entry of the command.
void EnableMenuCommand(CWnd* wnd, int id, bool enable);
// -1 when the window has no entry of that command, else 1 enabled or 0 greyed.
int MenuCommandState(const CWnd* wnd, int id);
// The texts of the menu bar's top-level entries (CP949), in order.
std::vector<std::string> MenuBarTexts(const CWnd* wnd);
// Chooses the command as the person would (nothing when it is greyed); for tests and tools.
bool TriggerMenuCommand(CWnd* wnd, int id);

}  // namespace ui
