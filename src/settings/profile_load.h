// The INI accessor: one object per settings file, typed getters that say whether the key
// was found, typed writers with fixed number formats, and the missing-key warning box.
//
// A getter returns 1 when the file gave at least one character for the key and 0
// otherwise (missing file, section or key, or an empty value); on 0 the target is left
// as it was. Numbers are read from at most 7 characters, texts from at most 31, and a
// text is always cut to the field that receives it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/win_types.h"

// The warning box of a missing key: caption "INI_File Error", OK button, exclamation
// icon, no owner. Every box of the settings loaders goes through here.
inline constexpr const char* kIniErrorCaption = "INI_File Error";

// Where the missing-key texts go. The default sink shows the box through the
// message-box service (which records it in tests and unattended runs). A test or a
// tool may install its own sink; an empty function restores the default. Returns the
// sink that was installed before.
using IniWarningSink = std::function<void(std::string_view text)>;
IniWarningSink SetIniWarningSink(IniWarningSink sink);

class CProfileLoad {
 public:
  explicit CProfileLoad(const char* path);
  virtual ~CProfileLoad();
  CProfileLoad(const CProfileLoad&) = delete;
  CProfileLoad& operator=(const CProfileLoad&) = delete;

  // Getters: 1 when found (value stored), 0 when missing (target untouched).
  int GetProfileInt(const char* section, const char* key, int* value);
  int GetProfileLong(const char* section, const char* key, int32_t* value);
  int GetProfileFloat(const char* section, const char* key, float* value);
  // Copies at most 31 characters, and never more than size - 1, with the NUL.
  int GetProfileString(const char* section, const char* key, char* buffer, size_t size);
  template <size_t N>
  int GetProfileString(const char* section, const char* key, char (&buffer)[N]) {
    return GetProfileString(section, key, buffer, N);
  }

  // Writers: the outcome of the file write is not reported; they always return 1.
  int WriteProfileString(const char* section, const char* key, const char* text);
  int WriteProfileInt(const char* section, const char* key, int value);     // "%d"
  int WriteProfileFloat1(const char* section, const char* key, float value);  // "%3.1f"
  int WriteProfileFloat2(const char* section, const char* key, float value);  // "%4.2f"

  // The missing-key box with the given text; returns when it has been answered.
  void ShowIniError(const char* text);

  // Splits a text (at most 1023 characters) at back slashes and hands the parts, in
  // order, to the output buffers, one part each, until the parts or the buffers run
  // out; each part is cut to its buffer. Returns the number of buffers filled.
  template <size_t... N>
  static int SplitPath(const char* text, char (&... out)[N]) {
    OutPart parts[] = {OutPart{out, N}...};
    return SplitPathInto(text, parts, sizeof...(N));
  }

  // Full path of the file (CP949 station path), at most 127 characters.
  char m_szIniPath[128];

 private:
  struct OutPart {
    char* buffer;
    size_t size;
  };
  static int SplitPathInto(const char* text, OutPart* parts, size_t count);
};

namespace settings {

// Copies a NUL-terminated text into a field of `size` bytes, cut to size - 1 bytes and
// zero-filled behind. A cut in the middle of a two-byte CP949 character drops that
// character's first byte too. Returns true when the whole text fitted.
bool CopyToField(char* field, size_t size, const char* text);
template <size_t N>
bool CopyToField(char (&field)[N], const char* text) {
  return CopyToField(field, N, text);
}

// A folder-valued setting (BMP_DIRECTORY and the like) must stay inside the station
// root: a value that would leave it (".." above its drive's folder, an absolute path) is
// refused with a trace line naming `key`, and `fallback` is copied into the field in its
// place. Returns true when the value was kept.
bool ConfineFolderSetting(char* field, size_t size, const char* key, const char* fallback);
template <size_t N>
bool ConfineFolderSetting(char (&field)[N], const char* key, const char* fallback) {
  return ConfineFolderSetting(field, N, key, fallback);
}

}  // namespace settings
