/*
 * Shows Qt's open-file dialog with one filter, starting in the mapped station folder, and hands
 * back the chosen path.
 */
#include "ui/file_dialog.h"

#include <QFileDialog>

#include "platform/paths.h"
#include "ui/gui.h"
#include "ui/message_box.h"

namespace ui {

bool ChooseOpenFile(std::string_view description, std::string_view pattern, std::string_view folder,
                    std::string* path) {
  if (path == nullptr || MessageBoxesUnattended()) return false;
  // "Mjpg Files" and "*.mjpg" become "Mjpg Files (*.mjpg)", the form Qt parses.
  const QString filter = ToQString(description) + QStringLiteral(" (") + ToQString(pattern) + QStringLiteral(")");
  const QString start = QString::fromStdString(platform::MapPath(folder));
  const QString chosen = QFileDialog::getOpenFileName(nullptr, QString(), start, filter);
  // Cancelling gives an empty string; *path then keeps its old value.
  if (chosen.isEmpty()) return false;
  *path = FromQString(chosen);
  return true;
}

}  // namespace ui
