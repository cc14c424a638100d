// Small helpers: splitting a dotted text and reading a dotted IPv4 address.
#pragma once

#include "platform/win_types.h"

// Splits `text` (at most 1023 characters are used) at every '.', consecutive dots
// counting as one and leading or trailing dots giving no empty part, and copies the
// parts into the buffers that follow, in order, until the parts or the buffers run out.
// The buffer list ends with a null pointer. Parts beyond the last buffer are dropped;
// buffers beyond the last part are left as they were. Each buffer must hold its part and
// a NUL. Returns the number of parts copied.
int SplitDottedString(const char* text, char* first, ...);

// Converts a dotted IPv4 text of four decimal numbers (0 to 255) to a number in host
// order, the first number in the most significant byte, and stores it in *result; a text
// that is not such an address stores 0xFFFFFFFF. Returns 1 in every case.
int IpStringToNumber(const char* text, DWORD* result);
