// The open-file dialog of the original platform, for the GUI thread. In tests and
// unattended runs (see MessageBoxesUnattended) no dialog is shown and nothing is chosen.
#pragma once

#include <string>
#include <string_view>

namespace ui {

// Lets the operator choose an existing file. `description` and `pattern` form the filter
// ("Mjpg Files", "*.mjpg"); `folder` is the station path of the first folder shown.
// True with the chosen file's path in *path (a file-system path, CP949) when one was chosen.
bool ChooseOpenFile(std::string_view description, std::string_view pattern, std::string_view folder,
                    std::string* path);

}  // namespace ui
