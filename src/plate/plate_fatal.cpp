/*
 * Passes the fatal text on as a NUL-terminated copy, which a string_view does not guarantee.
 */
#include "plate/plate_fatal.h"

#include <string>

#include "services/display.h"

namespace plate {

void FatalStop(std::string_view cp949_text) { FatalMessageExit(std::string(cp949_text).c_str()); }

}  // namespace plate
