#include "platform/text.h"

#include <iconv.h>

#include <cerrno>

namespace platform {

namespace {

// One conversion descriptor per thread and direction: iconv_t keeps shift state and
// must not be shared between threads.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts all of `in` and appends it to out; on a sequence iconv rejects, out is left
  // as it was and the result is false.
  bool Whole(std::string_view in, std::string* out) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    size_t before = out->size();
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    char buf[1024];
    while (left > 0) {
      char* dst = buf;
      size_t dst_left = sizeof(buf);
      size_t r = iconv(cd_, &src, &left, &dst, &dst_left);
      out->append(buf, static_cast<size_t>(dst - buf));
      if (r == static_cast<size_t>(-1) && errno != E2BIG) {
        out->resize(before);
        return false;
      }
    }
    return true;
  }

 private:
  iconv_t cd_;
};

bool IsAscii(std::string_view s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

bool IsCp949Lead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

bool IsCp949Trail(unsigned char c) {
  return (c >= 0x41 && c <= 0x5A) || (c >= 0x61 && c <= 0x7A) || (c >= 0x81 && c <= 0xFE);
}

// Converts `in`; when iconv rejects part of it, converts it again one character at a time
// (as `char_length` splits it) and puts `replacement` for each character it rejects. The
// slow path is needed because glibc does not say reliably where a rejected sequence
// starts.
std::string Convert(Converter& conv, std::string_view in, size_t (*char_length)(std::string_view),
                    std::string_view replacement) {
  std::string out;
  if (!conv.ok()) return out;
  out.reserve(in.size() * 3 / 2 + 4);
  if (conv.Whole(in, &out)) return out;
  size_t i = 0;
  while (i < in.size()) {
    if (static_cast<unsigned char>(in[i]) < 0x80) {
      out += in[i++];
      continue;
    }
    size_t n = char_length(in.substr(i));
    if (!conv.Whole(in.substr(i, n), &out)) out += replacement;
    i += n;
  }
  return out;
}

size_t Cp949CharLength(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  return (s.size() >= 2 && IsCp949Lead(p[0]) && IsCp949Trail(p[1])) ? 2 : 1;
}

// The bytes of the UTF-8 sequence that starts at s[0]: a lead byte with the continuation
// bytes that follow it (fewer when the sequence is cut short), or one stray byte.
size_t Utf8CharLength(std::string_view s) {
  unsigned char c = static_cast<unsigned char>(s[0]);
  size_t n = (c >= 0xC2 && c <= 0xDF)   ? 2
             : (c >= 0xE0 && c <= 0xEF) ? 3
             : (c >= 0xF0 && c <= 0xF4) ? 4
                                        : 1;
  size_t i = 1;
  while (i < n && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  return i;
}

}  // namespace

std::string Cp949ToUtf8(std::string_view cp949) {
  if (IsAscii(cp949)) return std::string(cp949);
  thread_local Converter conv("UTF-8", "CP949");
  return Convert(conv, cp949, Cp949CharLength, "\xEF\xBF\xBD");  // U+FFFD
}

std::string Utf8ToCp949(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  thread_local Converter conv("CP949", "UTF-8");
  return Convert(conv, utf8, Utf8CharLength, "?");
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (IsCp949Lead(c) && i + 1 < out.size()) {
      ++i;  // the trail byte of a double-byte character may look like a letter
    } else if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (IsCp949Lead(x)) {
      // Double-byte characters compare byte for byte.
      if (x != y) return false;
      if (i + 1 < a.size()) {
        ++i;
        if (a[i] != b[i]) return false;
      }
      continue;
    }
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace platform
