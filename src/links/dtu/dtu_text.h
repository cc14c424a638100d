// Small text helpers shared by the DTU object's sources.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/win_types.h"

namespace dtu {

// snprintf into a fixed buffer; the text is always terminated and cut to the buffer.
template <size_t N>
inline const char* Fmt(char (&buffer)[N], const char* format, ...) __attribute__((format(printf, 2, 3)));

template <size_t N>
inline const char* Fmt(char (&buffer)[N], const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, N, format, args);
  va_end(args);
  return buffer;
}

// "<prefix><label>[<length>]-" followed by "[%02x]" for every byte: the hex line of a
// frame written or received.
std::string HexLine(const char* prefix_format, const char* label, const BYTE* frame, int length);

// The frame as hex digits, for error lines that print a frame.
std::string HexText(const BYTE* frame, int length);

// The local time of the station clock, and the same as a time_t.
// "%04d%02d%02d%02d%02d%02d" of a time into a 15-byte field (14 digits and a NUL).
void TimeDigits14(const SYSTEMTIME& t, char (&out)[15]);
SYSTEMTIME LocalNow();
time_t TimeOf(const SYSTEMTIME& t);

// A zero-filled copy of the first bytes of a payload: handlers read fixed positions of
// it without looking at n again.
template <size_t N>
struct Payload {
  BYTE b[N] = {};
  Payload(BYTE n, const BYTE* data) {
    if (data != nullptr) std::memcpy(b, data, n < N ? n : N);
  }
  BYTE operator[](size_t i) const { return i < N ? b[i] : 0; }
};

}  // namespace dtu
