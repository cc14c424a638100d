/*
 * Turns the recognisers' one-character labels into tables of plate characters. Each label goes
 * through a conversion of plate/code_tables.h into CP949 bytes, and MakeChar derives the UTF-8
 * text and the code point from those. The tables are function-local statics built on the first
 * call and not changed afterwards, so the pointers the Find functions return stay valid while the
 * program runs. Building the region names reads the region syllables, which are therefore built on
 * demand before them.
 */
#include "alphabet.h"

#include <cstring>

#include "plate/code_tables.h"
#include "platform/text.h"

namespace plategen {

namespace {

PlateChar MakeChar(char code, const std::string& cp949) {
  PlateChar c;
  c.code = code;
  c.cp949 = cp949;
  c.utf8 = platform::Cp949ToUtf8(cp949);
  c.ch = FirstCodePoint(c.utf8);
  return c;
}

// The conversion works in place: the buffer goes in holding the code and comes back with the two
// CP949 bytes of the syllable at its start.
PlateChar SyllableOfRegionCode(char code) {
  char text[4] = {code, 0, 0, 0};
  plate::RegionCodeToSyllable(text);
  return MakeChar(code, std::string(text, 2));
}

}  // namespace

// Picks the shortest form by range. U+AD6D takes the three-byte branch: 0xE0 | 0xA, 0x80 | 0x35
// and 0x80 | 0x2D give EA B5 AD.
std::string Utf8Of(char32_t ch) {
  std::string s;
  if (ch < 0x80) {
    s += static_cast<char>(ch);
  } else if (ch < 0x800) {
    s += static_cast<char>(0xC0 | (ch >> 6));
    s += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    s += static_cast<char>(0xE0 | (ch >> 12));
    s += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (ch >> 18));
    s += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (ch & 0x3F));
  }
  return s;
}

// The lead byte tells how many bytes follow and which of its bits count. Malformed text is not
// refused: a stray continuation byte comes out as a code point of its own value.
std::u32string CodePoints(const std::string& utf8) {
  std::u32string out;
  size_t i = 0;
  while (i < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    int extra = 0;
    char32_t c = b;
    if (b >= 0xF0) {
      extra = 3;
      c = b & 0x07;
    } else if (b >= 0xE0) {
      extra = 2;
      c = b & 0x0F;
    } else if (b >= 0xC0) {
      extra = 1;
      c = b & 0x1F;
    }
    ++i;
    // The test of i ends a sequence that the end of the text cuts short; the bits read so far are
    // then kept as the code point.
    for (int k = 0; k < extra && i < utf8.size(); ++k, ++i) c = (c << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
    out += c;
  }
  return out;
}

char32_t FirstCodePoint(const std::string& utf8) {
  const std::u32string cps = CodePoints(utf8);
  return cps.empty() ? 0 : cps[0];
}

const std::vector<PlateChar>& UsageLetters() {
  static const std::vector<PlateChar> letters = [] {
    std::vector<PlateChar> v;
    for (const char* p = plate::kUsageLetterCodes; *p; ++p) {
      // Room for the two CP949 bytes and a terminator.
      char text[3];
      plate::CharCodeToHangul(*p, text);
      v.push_back(MakeChar(*p, std::string(text, 2)));
    }
    return v;
  }();
  return letters;
}

const PlateChar* FindUsageLetter(char code) {
  for (const auto& l : UsageLetters())
    if (l.code == code) return &l;
  return nullptr;
}

const std::vector<PlateChar>& RegionSyllables() {
  static const std::vector<PlateChar> syllables = [] {
    std::vector<PlateChar> v;
    for (const char* p = plate::kRegionSyllableLabels; *p; ++p) v.push_back(SyllableOfRegionCode(*p));
    return v;
  }();
  return syllables;
}

const PlateChar* FindRegionSyllable(char code) {
  for (const auto& s : RegionSyllables())
    if (s.code == code) return &s;
  return nullptr;
}

const std::vector<RegionName>& RegionNames() {
  static const std::vector<RegionName> names = [] {
    std::vector<RegionName> v;
    for (const char* p = plate::kRegionNameLabels; *p; ++p) {
      char text[6] = {*p, 0, 0, 0, 0, 0};
      plate::RegionCodeToName(text);
      RegionName n;
      n.code = *p;
      n.cp949 = std::string(text, 4);
      n.utf8 = platform::Cp949ToUtf8(n.cp949);
      // The syllable codes of the two syllables.
      for (int half = 0; half < 2; ++half) {
        // Bytes 0-1 are the first syllable and bytes 2-3 the second. Matching them by CP949
        // against the region syllables gives each half its syllable code.
        const std::string syllable = n.cp949.substr(static_cast<size_t>(2 * half), 2);
        PlateChar found;
        for (const auto& s : RegionSyllables())
          if (s.cp949 == syllable) found = s;
        (half == 0 ? n.first : n.second) = found;
      }
      v.push_back(n);
    }
    return v;
  }();
  return names;
}

const RegionName* FindRegionName(char code) {
  for (const auto& n : RegionNames())
    if (n.code == code) return &n;
  return nullptr;
}

const std::vector<PlateChar>& Digits() {
  static const std::vector<PlateChar> digits = [] {
    std::vector<PlateChar> v;
    // A digit is its own label, and its ASCII byte is the same in CP949.
    for (char d = '0'; d <= '9'; ++d) v.push_back(MakeChar(d, std::string(1, d)));
    return v;
  }();
  return digits;
}

}  // namespace plategen
