// Small text helpers of the evidence file maker's sources.
#pragma once

#include <cstddef>
#include <string>

namespace maker {

// printf into a string of any length.
std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The bytes of a fixed field up to its first NUL, at most n.
std::string Field(const char* p, size_t n);

// The decimal number of n characters, a non-digit counting as 0 (record date and time).
int Digits(const char* p, int n);

// The decimal number of n characters, or -1 when one of them is not a digit.
int StrictNumber(const char* p, int n);

// A text for a log line: NUL and line-end bytes inside become blanks.
std::string Printable(std::string text);

}  // namespace maker
