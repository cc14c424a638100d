// The three ways a loader treats a missing key, for the loaders of this folder:
// written back (the default is set first and written into the file when the key is
// missing), box (the warning box with a fixed text; the field keeps its value) and
// silent (the field keeps its value).
#pragma once

#include <cstring>

#include "settings/profile_load.h"

namespace settings {

// --- Written back.
inline void IntOrWrite(CProfileLoad& p, const char* section, const char* key, int* field, int def) {
  *field = def;
  if (!p.GetProfileInt(section, key, field)) p.WriteProfileInt(section, key, def);
}

inline void FloatOrWrite(CProfileLoad& p, const char* section, const char* key, float* field,
                         float def) {
  *field = def;
  if (!p.GetProfileFloat(section, key, field)) p.WriteProfileFloat1(section, key, def);
}

template <size_t N>
void TextOrWrite(CProfileLoad& p, const char* section, const char* key, char (&field)[N],
                 const char* def) {
  CopyToField(field, def);
  if (!p.GetProfileString(section, key, field)) p.WriteProfileString(section, key, field);
}

// --- Box.
inline void IntOrBox(CProfileLoad& p, const char* section, const char* key, int* field,
                     const char* box) {
  if (!p.GetProfileInt(section, key, field)) p.ShowIniError(box);
}

template <size_t N>
void TextOrBox(CProfileLoad& p, const char* section, const char* key, char (&field)[N],
               const char* box) {
  std::memset(field, 0, N);
  if (!p.GetProfileString(section, key, field)) p.ShowIniError(box);
}

// --- Silent.
inline void IntSilent(CProfileLoad& p, const char* section, const char* key, int* field) {
  p.GetProfileInt(section, key, field);
}

inline void FloatSilent(CProfileLoad& p, const char* section, const char* key, float* field) {
  p.GetProfileFloat(section, key, field);
}

template <size_t N>
void TextSilent(CProfileLoad& p, const char* section, const char* key, char (&field)[N]) {
  std::memset(field, 0, N);
  p.GetProfileString(section, key, field);
}

// The value of a decimal digit character, or -1 for anything else.
inline int DigitValue(char c) { return (c >= '0' && c <= '9') ? c - '0' : -1; }

// Parses the two-digit pair "nn?nn" (third character not looked at) into two numbers.
// False (numbers untouched) when one of the four digit positions holds no digit.
inline bool ParseTwoNumbers(const char* text, int* first, int* second) {
  int d[4] = {DigitValue(text[0]), -1, -1, -1};
  if (d[0] < 0) return false;
  d[1] = DigitValue(text[1]);
  if (d[1] < 0 || text[2] == '\0') return false;
  d[2] = DigitValue(text[3]);
  if (d[2] < 0) return false;
  d[3] = DigitValue(text[4]);
  if (d[3] < 0) return false;
  *first = d[0] * 10 + d[1];
  *second = d[2] * 10 + d[3];
  return true;
}

}  // namespace settings
