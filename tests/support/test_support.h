// Helpers shared by the tests: a temporary station root, bounded waits, file bytes.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tvtest {

// Makes a fresh station root under the system's temporary folder, points TARVELO_ROOT
// at it for the test's life and removes it afterwards.
class TempStationRoot {
 public:
  TempStationRoot();
  ~TempStationRoot();
  TempStationRoot(const TempStationRoot&) = delete;
  TempStationRoot& operator=(const TempStationRoot&) = delete;
  const std::string& path() const { return path_; }
  // <root>/<relative>, UTF-8.
  std::string Path(std::string_view relative) const;

 private:
  std::string path_;
  std::string old_root_;
  bool had_old_root_ = false;
};

// Polls pred until it holds or timeout_ms (real time) passed; returns its last value.
bool WaitFor(const std::function<bool()>& pred, int timeout_ms = 5000);

std::string ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, std::string_view bytes);

// The folder of the test fixtures (tests/data in the source tree).
std::string TestDataDir();

}  // namespace tvtest
