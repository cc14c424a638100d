// Small helpers: splitting a dotted text and reading a dotted IPv4 address.
#pragma once

#include <cstddef>

#include "platform/win_types.h"

// One output buffer of SplitDottedParts and the bytes it holds.
struct DottedPart {
  char* buffer;
  size_t capacity;
};

// Splits `text` (at most 1023 characters are used) at every '.', consecutive dots
// counting as one and leading or trailing dots giving no empty part, and copies the
// parts into the buffers, in order, until the parts or the buffers run out. Parts beyond
// the last buffer are dropped; buffers beyond the last part are left as they were. A
// part longer than its buffer holds is cut to capacity - 1 bytes; every copied part ends
// with a NUL (a buffer of capacity 0 takes nothing and counts as copied). Returns the
// number of parts copied.
int SplitDottedParts(const char* text, const DottedPart* parts, size_t count);

// The same into character arrays, whose sizes are their capacities:
//     char day[16], ext[8];
//     SplitDottedString("day1.bak", day, ext);  // "day1", "bak"
template <size_t N0, size_t... N>
int SplitDottedString(const char* text, char (&first)[N0], char (&... rest)[N]) {
  const DottedPart parts[] = {{first, N0}, {rest, N}...};
  return SplitDottedParts(text, parts, 1 + sizeof...(N));
}

// Converts a dotted IPv4 text of four decimal numbers (0 to 255) to a number in host
// order, the first number in the most significant byte, and stores it in *result; a text
// that is not such an address stores 0xFFFFFFFF. Returns 1 in every case.
int IpStringToNumber(const char* text, DWORD* result);
