// TEMPORARY: stands in for the window framework's message-box service until that lands
// on main, so that the settings library and its tests link. Remove at merge.
#include "platform/trace.h"
#include "ui/message_box.h"

namespace ui {

__attribute__((weak)) int ShowMessageBox(HWND, std::string_view text, std::string_view caption,
                                         UINT) {
  platform::DebugTraceF("[%.*s] %.*s", static_cast<int>(caption.size()), caption.data(),
                        static_cast<int>(text.size()), text.data());
  return IDOK;
}

}  // namespace ui
