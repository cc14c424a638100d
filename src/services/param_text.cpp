/*
 * Loads a parameter text into memory and picks single numbers out of it by key. LoadParamFile
 * wraps TryLoadParamFile for callers that cannot go on without the file. The two number readers
 * share FindValueWord, which cuts out the value word, and then convert and range-check it. Each
 * read searches the text again from its start.
 */
#include "services/param_text.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/paths.h"
#include "platform/trace.h"
#include "services/display.h"

namespace {

// Copies the value word of the key into word (at most 79 characters, as the readers
// always took it); false when the key or its "=" is missing.
bool FindValueWord(const char* text, const char* key, char (&word)[80]) {
  if (!text || !key) return false;
  const char* at = std::strstr(text, key);
  if (!at) return false;
  const char* eq = std::strchr(at, '=');
  if (!eq) return false;
  // The casts keep bytes above 0x7F, negative where char is signed, in the range isspace accepts.
  const char* p = eq + 1;
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  size_t n = 0;
  while (p[n] && !std::isspace(static_cast<unsigned char>(p[n])) && n < sizeof(word) - 1) {
    word[n] = p[n];
    ++n;
  }
  word[n] = '\0';
  return true;
}

}  // namespace

std::unique_ptr<char[]> TryLoadParamFile(std::string_view path) {
  const std::string fs_path = platform::MapPath(path);
  FILE* f = std::fopen(fs_path.c_str(), "rb");
  if (!f) return nullptr;
  std::string content;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) content.append(buf, n);
  std::fclose(f);
  // The extra byte holds the NUL that ends the readers' string searches.
  auto buffer = std::make_unique<char[]>(content.size() + 1);
  std::memcpy(buffer.get(), content.data(), content.size());
  buffer[content.size()] = '\0';
  return buffer;
}

std::unique_ptr<char[]> LoadParamFile(std::string_view path) {
  auto buffer = TryLoadParamFile(path);
  if (!buffer) FatalMessageExit((std::string(path) + " file not exist").c_str());
  return buffer;
}

int ReadParamInt(const char* text, const char* key) {
  char word[80];
  if (!FindValueWord(text, key, word)) return kParamMissingInt;
  // strtol sets errno on overflow but does not clear it, so an older ERANGE would make a good
  // value look refused.
  errno = 0;
  const long v = std::strtol(word, nullptr, 10);
  // The int limits matter where long is wider: 3000000000 then converts without ERANGE and is
  // refused here.
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX) {
    platform::DebugTraceF("%s value %s out of range: refused", key, word);
    return kParamMissingInt;
  }
  return static_cast<int>(v);
}

double ReadParamFloat(const char* text, const char* key) {
  char word[80];
  if (!FindValueWord(text, key, word)) return kParamMissingFloat;
  errno = 0;
  const double v = std::strtod(word, nullptr);
  // ERANGE alone does not decide: 1e-400 may set it too but converts to 0 and is kept, while 1e400
  // becomes infinite and is refused.
  if (!std::isfinite(v) || (errno == ERANGE && v != 0.0)) {
    platform::DebugTraceF("%s value %s out of range: refused", key, word);
    return kParamMissingFloat;
  }
  return v;
}
