/*
 * Two scans over dotted text: one copies the parts out of a bounded work copy, the other folds
 * four decimal numbers into one DWORD and rejects any other form.
 */
#include "services/utilities.h"

#include <algorithm>
#include <cstring>

int SplitDottedParts(const char* text, const DottedPart* parts, size_t count) {
  char work[1024];
  std::strncpy(work, text ? text : "", sizeof(work) - 1);
  work[sizeof(work) - 1] = '\0';

  int copied = 0;
  char* p = work;
  for (size_t i = 0; i < count && parts; ++i) {
    while (*p == '.') ++p;
    if (!*p) break;
    char* start = p;
    while (*p && *p != '.') ++p;
    const DottedPart& out = parts[i];
    // A null buffer takes nothing, yet its part is used up and counted, so a caller can skip a
    // part.
    if (out.buffer && out.capacity > 0) {
      const size_t len = std::min(static_cast<size_t>(p - start), out.capacity - 1);
      std::memcpy(out.buffer, start, len);
      out.buffer[len] = '\0';
    }
    ++copied;
  }
  return copied;
}

int IpStringToNumber(const char* text, DWORD* result) {
  DWORD value = 0xFFFFFFFFu;
  if (text) {
    DWORD number = 0;
    int parts = 0;
    const char* p = text;
    bool ok = true;
    while (ok && parts < 4) {
      int digits = 0;
      unsigned part = 0;
      // Reads up to four digits so that an overlong part such as 0192 is seen and rejected below.
      while (*p >= '0' && *p <= '9' && digits < 4) {
        part = part * 10 + static_cast<unsigned>(*p - '0');
        ++p;
        ++digits;
      }
      if (digits == 0 || digits > 3 || part > 255) {
        ok = false;
        break;
      }
      number = (number << 8) | part;
      ++parts;
      if (parts < 4) {
        if (*p != '.') ok = false;
        ++p;
      }
    }
    if (ok && parts == 4 && *p == '\0') value = number;
  }
  if (result) *result = value;
  return 1;
}
