// Parameter texts: lines of key "=" value, such as the camera calibration files and the
// plate recognisers' built-in parameter text.
//
// A key is found at the first place where its characters occur anywhere in the text (so
// with "A=5 AB=7" the key "B" finds the "B" of "AB"); its value is the first
// blank-delimited word after the first "=" that follows that place.
#pragma once

#include <memory>
#include <string_view>

// What the key readers return for a missing key or a key without "=".
inline constexpr int kParamMissingInt = 1000000;
inline constexpr double kParamMissingFloat = 1000000.0;

// Reads the whole file (a station path, CP949) byte for byte into a new NUL-terminated
// buffer of its length + 1. A file that cannot be opened ends the process after the
// trace line "<path> file not exist".
std::unique_ptr<char[]> LoadParamFile(std::string_view path);
// The same, for a caller that goes on without the file: null when it cannot be opened.
std::unique_ptr<char[]> TryLoadParamFile(std::string_view path);

// The value word converted as a decimal integer (leading digits; 0 when the word does
// not start with a number), or kParamMissingInt. A number outside the range of int is
// refused (traced) and read as missing.
int ReadParamInt(const char* text, const char* key);

// The value word converted as a floating-point number, or kParamMissingFloat. A value
// that is not finite (nan, inf, or beyond the range of double) is refused (traced) and
// read as missing.
double ReadParamFloat(const char* text, const char* key);
