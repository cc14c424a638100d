// Files that appear whole or not at all, and never replace another file.
//
// The bytes go to an unnamed file in the target folder (O_TMPFILE; where the file system
// lacks it, a hidden temporary name in the same folder), are flushed to disk, and only
// then get their final name, which must not exist yet. A reader that finds the name
// therefore always finds the whole file, and a writer killed at any moment leaves either
// nothing under the name or the complete file. Files and folders take the station's modes.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace platform {

enum class NewFileResult {
  kWritten,  // the file exists under its name with all its bytes
  kExists,   // a file of that name exists already; nothing was written
  kFailed,   // the folder is missing, the disk is full, or another error
};

// Writes `size` bytes as a new file at the station path. `before_publish`, when given, is
// called after the bytes are on disk and before the name is made (tests use it to stop
// a writer at that point). errno tells the cause of a failure.
NewFileResult WriteNewFile(std::string_view station_path, const void* bytes, size_t size,
                           const std::function<void()>& before_publish = {});

// Creates one folder (its parent must exist); true when the folder exists afterwards.
bool CreateOneDirectory(std::string_view station_path);

}  // namespace platform
