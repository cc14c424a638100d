/*
 * Tries one candidate name after another and goes by what WriteNewFile reports: a taken name leads
 * to the next one, while a failed write ends the search at once.
 */
#include "evidence/free_name.h"

#include <cerrno>

#include "platform/durable_file.h"
#include "platform/paths.h"

FreeNameResult WriteUnderFreeName(const std::string& folder, const std::string& prefix, char first, char second,
                                  const std::string& suffix, const std::string& bytes,
                                  const std::string& also_free_in) {
  FreeNameResult out;
  const bool digit = second >= '0' && second <= '9';
  const int start = digit ? second - '0' : 0;
  // The given name first, then the same first character with the next digits.
  const int candidates = digit ? 10 : 11;
  for (int k = 0; k < candidates; ++k) {
    // With second '7' the tries run 7, 8, 9, 0 up to 6; with 'A' they run A, then 0 to 9, hence
    // eleven.
    const char c2 = k == 0 ? second : static_cast<char>('0' + (start + (digit ? k : k - 1)) % 10);
    const std::string name = prefix + first + c2 + suffix;
    if (!also_free_in.empty() && platform::FileExists(also_free_in + name)) continue;
    const platform::NewFileResult r = platform::WriteNewFile(folder + name, bytes.data(), bytes.size());
    if (r == platform::NewFileResult::kExists) continue;
    if (r == platform::NewFileResult::kFailed) {
      // Saved first, because the string assignment below may change errno.
      out.error = errno;
      out.name = name;
      return out;
    }
    out.name = name;
    out.path = folder + name;
    return out;
  }
  out.all_taken = true;
  return out;
}
