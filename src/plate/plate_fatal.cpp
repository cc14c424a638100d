#include "plate/plate_fatal.h"

#include <cstdlib>

#include "platform/trace.h"

namespace plate {

void FatalStop(std::string_view cp949_text) {
  platform::DebugTrace(cp949_text);
  platform::FlushTrace();
  std::exit(1);
}

}  // namespace plate
