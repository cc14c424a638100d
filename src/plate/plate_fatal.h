// The recognisers' end of the program on a set-up failure (a missing parameter key or
// block, a base size out of range, a learn file that cannot be read).
#pragma once

#include <string_view>

namespace plate {

// The stop box with the text, then the end of the process with exit code 1.
[[noreturn]] void FatalStop(std::string_view cp949_text);

}  // namespace plate
