// A temporary station for the settings tests: a station root, an optional fixture Data
// folder copied onto a drive, the current directory on that drive, and the settings
// warning boxes captured.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paths.h"
#include "settings/profile_load.h"
#include "support/test_support.h"

namespace settingstest {

// Collects the texts of the missing-key boxes while alive.
class BoxCapture {
 public:
  BoxCapture() {
    old_ = SetIniWarningSink([this](std::string_view text) { texts.emplace_back(text); });
  }
  ~BoxCapture() { SetIniWarningSink(std::move(old_)); }
  BoxCapture(const BoxCapture&) = delete;
  BoxCapture& operator=(const BoxCapture&) = delete;
  bool Saw(std::string_view text) const {
    for (const auto& t : texts) {
      if (t == text) return true;
    }
    return false;
  }
  std::vector<std::string> texts;

 private:
  IniWarningSink old_;
};

class Station {
 public:
  // variant: a folder under tests/data/settings ("redlight", "speed"), or "" for none.
  explicit Station(const std::string& variant, char drive = 'd') {
    namespace fs = std::filesystem;
    fs::create_directories(root.Path(std::string(1, drive) + "/M3QT2"));
    fs::create_directories(root.Path("d/M3QT2"));
    if (!variant.empty()) {
      fs::copy(tvtest::TestDataDir() + "/settings/" + variant + "/Data",
               root.Path(std::string(1, drive) + "/M3QT2/Data"), fs::copy_options::recursive);
    } else {
      fs::create_directories(root.Path(std::string(1, drive) + "/M3QT2/Data"));
    }
    char cwd[4096];
    old_cwd_ = getcwd(cwd, sizeof(cwd)) ? cwd : "/";
    if (chdir(root.Path(std::string(1, drive)).c_str()) != 0) old_cwd_.clear();
  }
  ~Station() {
    if (!old_cwd_.empty() && chdir(old_cwd_.c_str()) != 0) {
      // Nothing sensible to do in a destructor.
    }
  }
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  // Bytes of a station file ("D:/M3QT2/Data/CcuConfig.ini").
  std::string Read(std::string_view station_path) const {
    return tvtest::ReadFileBytes(platform::MapPath(station_path));
  }
  void Write(std::string_view station_path, std::string_view bytes) const {
    tvtest::WriteFileBytes(platform::MapPath(station_path), bytes);
  }
  bool Exists(std::string_view station_path) const { return platform::FileExists(station_path); }

  tvtest::TempStationRoot root;
  BoxCapture boxes;

 private:
  std::string old_cwd_;
};

// Replaces the first line "key=..." of a file's text with `line` (or removes it when
// line is empty); the rest stays as it is.
inline std::string ReplaceLine(std::string text, std::string_view key, std::string_view line) {
  std::string needle = "\n" + std::string(key) + "=";
  size_t at = text.find(needle);
  if (at == std::string::npos) return text;
  size_t start = at + 1;
  size_t end = text.find('\n', start);
  end = (end == std::string::npos) ? text.size() : end + 1;
  std::string replacement = line.empty() ? std::string() : std::string(line) + "\r\n";
  text.replace(start, end - start, replacement);
  return text;
}

}  // namespace settingstest
