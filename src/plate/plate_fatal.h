// The recognisers' end of the program on a set-up failure (a missing parameter key or
// block, a base size out of range, a learn file that cannot be read).
#pragma once

#include <string_view>

namespace plate {

// Writes the text as a trace line and ends the process with exit code 1.
// Moves to FatalMessageExit (stop box, then exit) when the window framework is there.
[[noreturn]] void FatalStop(std::string_view cp949_text);

}  // namespace plate
