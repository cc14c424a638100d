#include "services/fatal_exit.h"

#include <cstdio>
#include <cstdlib>

#include "platform/text.h"
#include "platform/trace.h"

void FatalAllocExit(const char* text) {
  const char* t = text ? text : "";
  platform::DebugTrace(t);
  platform::FlushTrace();
  // Also on standard error: the trace may be off, and this is the last word of the process.
  std::fprintf(stderr, "%s\n", platform::Cp949ToUtf8(t).c_str());
  std::fflush(stderr);
  std::exit(1);
}
