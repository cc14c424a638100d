// New files under names that keep their form: a name's last counting character steps on
// when the name is taken, so that no file ever replaces another.
#pragma once

#include <string>

struct FreeNameResult {
  std::string path;  // station path of the file written; empty when none was
  std::string name;  // the file name in the folder
  bool all_taken = false;  // every name of the form exists already
  int error = 0;     // errno of a failed write
};

// Writes `bytes` as a new file (whole or not at all, see platform/durable_file.h) named
// folder + prefix + first + second + suffix. When that name exists, `second` steps through
// the ten digits (from its own when it is one, from '0' otherwise) until a name is free in
// `folder` and, when `also_free_in` is not empty, in that folder too (where a copy of the
// same name will follow). The evidence names use it with the lane and counter characters;
// other dated names (the stop-line record files "...00L.<code>", for instance) can use it
// with their own fixed characters.
FreeNameResult WriteUnderFreeName(const std::string& folder, const std::string& prefix, char first, char second,
                                  const std::string& suffix, const std::string& bytes,
                                  const std::string& also_free_in = std::string());
