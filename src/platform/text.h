// Code page 949 <-> UTF-8. Texts inside the station are CP949 bytes; they are converted
// only at the edges that show them to a person (GUI, terminal trace) and for file names.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Converts CP949 bytes to UTF-8. A byte sequence that is not valid CP949 becomes U+FFFD
// for that sequence; the rest is converted.
std::string Cp949ToUtf8(std::string_view cp949);

// Converts UTF-8 to CP949. A character without a CP949 form becomes '?'.
std::string Utf8ToCp949(std::string_view utf8);

// ASCII-only case folding, as the original platform compares names (Korean bytes kept).
std::string AsciiLower(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace platform
