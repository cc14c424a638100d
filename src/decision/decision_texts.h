// Texts of the decisions that become parts of file names.
#pragma once

#include <cstring>

// The plate text (at most 16 bytes of CP949) as it may stand in a file name: every '?'
// (an unread character), separator, control byte and character that no file name may
// hold becomes 'X', so the name never leaves its folder. CP949 trail bytes are never
// ASCII separators, so the two-byte characters stay whole.
inline void PlateNameText(const char* text16, char out[17]) {
  std::memset(out, 0, 17);
  if (text16 == nullptr) return;
  std::memcpy(out, text16, strnlen(text16, 16));
  for (int i = 0; out[i] != '\0'; ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    if (c < 0x20 || c == 0x7F || std::strchr("?/\\:*\"<>|", c) != nullptr) out[i] = 'X';
  }
}

namespace decision {

// The first n characters of a plate text are all read (no blank, '?' or end).
inline bool TextComplete(const char* text, int n) {
  for (int i = 0; i < n; ++i) {
    if (text[i] == ' ' || text[i] == '?' || text[i] == '\0') return false;
  }
  return true;
}

// A leading "전국" (nationwide) of a plate text becomes four blanks.
inline void BlankNationwide(char* text) {
  static const char kNation[] = "전국";
  if (std::memcmp(text, kNation, 4) == 0) std::memset(text, ' ', 4);
}

}  // namespace decision
