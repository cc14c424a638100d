/*
 * Formats frames as hex and converts between the station's local time, its digit text and time_t;
 * nothing is kept between calls.
 */
#include "links/dtu/dtu_text.h"

#include "platform/clock.h"

namespace dtu {

// The format must take a string and then an int. A null frame yields the head alone, which is cut
// at 95 characters.
std::string HexLine(const char* prefix_format, const char* label, const BYTE* frame, int length) {
  char head[96];
  std::snprintf(head, sizeof(head), prefix_format, label, length);
  std::string line = head;
  char cell[8];
  for (int i = 0; frame != nullptr && i < length; ++i) {
    std::snprintf(cell, sizeof(cell), "[%02x]", frame[i]);
    line += cell;
  }
  return line;
}

std::string HexText(const BYTE* frame, int length) {
  std::string text;
  char cell[4];
  for (int i = 0; frame != nullptr && i < length; ++i) {
    std::snprintf(cell, sizeof(cell), "%02x", frame[i]);
    if (i > 0) text += ' ';
    text += cell;
  }
  return text;
}

void TimeDigits14(const SYSTEMTIME& t, char (&out)[15]) {
  char text[48];
  // The remainders hold every field to its width, so exactly 14 digits are there to copy.
  std::snprintf(text, sizeof(text), "%04d%02d%02d%02d%02d%02d", t.wYear % 10000, t.wMonth % 100, t.wDay % 100,
                t.wHour % 100, t.wMinute % 100, t.wSecond % 100);
  std::memcpy(out, text, 14);
  out[14] = 0;
}

SYSTEMTIME LocalNow() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return t;
}

time_t TimeOf(const SYSTEMTIME& t) {
  std::tm tm{};
  tm.tm_year = t.wYear - 1900;
  tm.tm_mon = t.wMonth - 1;
  tm.tm_mday = t.wDay;
  tm.tm_hour = t.wHour;
  tm.tm_min = t.wMinute;
  tm.tm_sec = t.wSecond;
  // -1 lets mktime work out whether daylight saving applies.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

}  // namespace dtu
