/*
 * Formats text of any length and turns fixed-width record fields, which may have no closing NUL,
 * into strings and numbers for the file maker.
 */
#include "evidence/maker_format.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace maker {

std::string Fmt(const char* format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buf, sizeof(buf), format, args);
  va_end(args);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof(buf)) return std::string(buf, static_cast<size_t>(n));
  // A result of 512 or more characters did not fit the stack buffer with its NUL, so it is
  // formatted again at the length just measured. The first pass used up args, hence the second
  // va_start.
  std::string out(static_cast<size_t>(n) + 1, '\0');
  va_start(args, format);
  std::vsnprintf(out.data(), out.size(), format, args);
  va_end(args);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string Field(const char* p, size_t n) { return std::string(p, strnlen(p, n)); }

int Digits(const char* p, int n) {
  int v = 0;
  for (int i = 0; i < n; ++i) v = v * 10 + ((p[i] >= '0' && p[i] <= '9') ? p[i] - '0' : 0);
  return v;
}

int StrictNumber(const char* p, int n) {
  int v = 0;
  for (int i = 0; i < n; ++i) {
    if (p[i] < '0' || p[i] > '9') return -1;
    v = v * 10 + (p[i] - '0');
  }
  return v;
}

std::string Printable(std::string text) {
  for (char& c : text) {
    if (c == '\0' || c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

}  // namespace maker
