// The start of a station program, shared by both editions' main functions.
#pragma once

#include "platform/edition.h"

namespace app {

// Runs the station program of `edition` and returns the process exit code.
int RunStation(const platform::Edition& edition);

}  // namespace app
