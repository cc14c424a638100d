/*
 * Reads and writes INI settings through the Windows profile functions and fits texts into
 * fixed-size char fields. Each getter fetches the raw text into a small local buffer through
 * ReadRaw, converts it and stores it only when something was read, so a default the caller set
 * first survives a missing key. Texts, split path parts and folder fallbacks pass through
 * CopyToField, which keeps fields terminated and two-byte characters whole. Missing-key warnings
 * go to one process-wide sink guarded by a mutex, or to the message box while no sink is
 * installed.
 */
#include "settings/profile_load.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/trace.h"
#include "ui/message_box.h"

namespace {

std::mutex g_sink_mutex;
IniWarningSink g_sink;  // empty: the message box

void ShowIniBox(std::string_view text) {
  ui::ShowMessageBox(nullptr, text, kIniErrorCaption, MB_OK | MB_ICONEXCLAMATION);
}

// Reads the raw value of a key into buf (size bytes); returns the characters read.
DWORD ReadRaw(const char* path, const char* section, const char* key, char* buf, DWORD size) {
  // Gives the caller a terminated, empty text even if the call below stores nothing.
  buf[0] = '\0';
  return GetPrivateProfileStringA(section, key, "", buf, size, path);
}

}  // namespace

IniWarningSink SetIniWarningSink(IniWarningSink sink) {
  std::lock_guard<std::mutex> lock(g_sink_mutex);
  IniWarningSink old = std::move(g_sink);
  g_sink = std::move(sink);
  return old;
}

namespace settings {

bool ConfineFolderSetting(char* field, size_t size, const char* key, const char* fallback) {
  // strnlen bounds the read, so a field filled to its last byte without a NUL can still be checked
  // and traced.
  if (size == 0 || platform::IsConfinedStationPath(std::string_view(field, strnlen(field, size)))) return true;
  platform::DebugTraceF("[Settings] %s \"%.*s\" leaves the station root: refused, \"%s\" used", key,
                        static_cast<int>(strnlen(field, size)), field, fallback ? fallback : "");
  // The fallback is copied out first because it may point into the field itself, and CopyToField
  // uses memcpy, which must not overlap.
  std::string kept = fallback ? fallback : "";
  CopyToField(field, size, kept.c_str());
  return false;
}

bool CopyToField(char* field, size_t size, const char* text) {
  if (size == 0) return false;
  if (text == nullptr) text = "";
  size_t len = std::strlen(text);
  size_t limit = size - 1;
  size_t n = len;
  if (len > limit) {
    // Cut at a character boundary: a CP949 lead byte (0x81..0xFE) starts two bytes.
    n = 0;
    // The walk starts at the beginning because a trail byte can look like a lead byte, so the cut
    // point alone does not tell. With limit 4 and a text of one single-byte and two two-byte
    // characters, n goes 1, 3 and stops, since 5 would pass the limit.
    while (n < limit) {
      auto c = static_cast<unsigned char>(text[n]);
      // A lead byte right before the NUL counts as one byte, so the walk does not step over the
      // terminator.
      size_t step = (c >= 0x81 && c <= 0xFE && text[n + 1] != '\0') ? 2 : 1;
      if (n + step > limit) break;
      n += step;
    }
  }
  std::memcpy(field, text, n);
  // n is at most size - 1, so at least one zero is written and ends the text.
  std::memset(field + n, 0, size - n);
  return n == len;
}

}  // namespace settings

CProfileLoad::CProfileLoad(const char* path) {
  std::memset(m_szIniPath, 0, sizeof(m_szIniPath));
  if (!settings::CopyToField(m_szIniPath, path)) {
    platform::DebugTraceF("[Settings] INI path cut to %zu characters: %s", sizeof(m_szIniPath) - 1,
                          m_szIniPath);
  }
}

CProfileLoad::~CProfileLoad() = default;

// Text that is not a number still counts as found: "abc" stores 0 and returns 1.
int CProfileLoad::GetProfileInt(const char* section, const char* key, int* value) {
  char buf[8];
  if (ReadRaw(m_szIniPath, section, key, buf, sizeof(buf)) == 0) return 0;
  *value = std::atoi(buf);
  return 1;
}

int CProfileLoad::GetProfileLong(const char* section, const char* key, int32_t* value) {
  char buf[8];
  if (ReadRaw(m_szIniPath, section, key, buf, sizeof(buf)) == 0) return 0;
  *value = static_cast<int32_t>(std::atol(buf));
  return 1;
}

int CProfileLoad::GetProfileFloat(const char* section, const char* key, float* value) {
  char buf[8];
  if (ReadRaw(m_szIniPath, section, key, buf, sizeof(buf)) == 0) return 0;
  *value = static_cast<float>(std::atof(buf));
  return 1;
}

int CProfileLoad::GetProfileString(const char* section, const char* key, char* buffer, size_t size) {
  char buf[32];
  if (ReadRaw(m_szIniPath, section, key, buf, sizeof(buf)) == 0) return 0;
  if (!settings::CopyToField(buffer, size, buf)) {
    // The value itself is not traced: it may be a password.
    platform::DebugTraceF("[Settings] %s [%s => %s] longer than its field: cut to %zu bytes",
                          m_szIniPath, section ? section : "", key ? key : "", size - 1);
  }
  return 1;
}

int CProfileLoad::WriteProfileString(const char* section, const char* key, const char* text) {
  WritePrivateProfileStringA(section, key, text, m_szIniPath);
  return 1;
}

int CProfileLoad::WriteProfileInt(const char* section, const char* key, int value) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "%d", value);
  WritePrivateProfileStringA(section, key, buf, m_szIniPath);
  return 1;
}

int CProfileLoad::WriteProfileFloat1(const char* section, const char* key, float value) {
  char buf[64];
  // One decimal is kept: 12.34 is written as "12.3", and that is what a later read gives.
  std::snprintf(buf, sizeof(buf), "%3.1f", static_cast<double>(value));
  WritePrivateProfileStringA(section, key, buf, m_szIniPath);
  return 1;
}

int CProfileLoad::WriteProfileFloat2(const char* section, const char* key, float value) {
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%4.2f", static_cast<double>(value));
  WritePrivateProfileStringA(section, key, buf, m_szIniPath);
  return 1;
}

void CProfileLoad::ShowIniError(const char* text) {
  IniWarningSink sink;
  {
    // The sink is copied under the lock and called outside it, so it may install another sink
    // without deadlock and a box waiting for its answer does not block other threads.
    std::lock_guard<std::mutex> lock(g_sink_mutex);
    sink = g_sink;
  }
  std::string_view t = text ? text : "";
  if (sink) {
    sink(t);
  } else {
    ShowIniBox(t);
  }
}

int CProfileLoad::SplitPathInto(const char* text, OutPart* parts, size_t count) {
  char copy[1024];
  settings::CopyToField(copy, text);
  // Parts are the non-empty runs between back slashes, as a tokenizer gives them.
  size_t filled = 0;
  // Runs of back slashes give no empty parts: "D:\\a\b" with two buffers fills "D:" and "a" and
  // returns 2. Buffers past the returned count are left as they were.
  std::string_view rest(copy);
  while (filled < count) {
    size_t start = rest.find_first_not_of('\\');
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    size_t end = rest.find('\\');
    std::string part(rest.substr(0, end));
    settings::CopyToField(parts[filled].buffer, parts[filled].size, part.c_str());
    ++filled;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end);
  }
  return static_cast<int>(filled);
}
