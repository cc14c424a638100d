// Ending the process on a failure the station cannot run without (memory for its image
// buffers, a shared block that cannot be made).
#pragma once

// Writes the text (CP949) as a trace line and to standard error, then ends the process
// with exit code 1.
[[noreturn]] void FatalAllocExit(const char* text);
