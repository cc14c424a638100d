// The names that set the two programs apart. Each program's main chooses its edition and
// hands it to the objects that need it; nothing else selects an edition.
#pragma once

namespace platform {

struct Edition {
  int number;                    // 2 or 3
  const char* program_name;      // "M3QT2"
  const char* window_title;      // main window title (CP949)
  const char* data_folder;       // station path of the data folder
  const char* test_data_folder;  // station path of the test-operation data folder
  const char* bin_folder;        // station path of the programs' folder
  const char* mutex_name;        // single-instance name
  const char* version_text;      // program version text of the settings object
  const char* default_login_id;  // default of the local login ID ([LocalInfo] ID)
};

const Edition& Edition2();
const Edition& Edition3();

}  // namespace platform
