#include "support/test_support.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace tvtest {

namespace fs = std::filesystem;

TempStationRoot::TempStationRoot() {
  std::string templ = (fs::temp_directory_path() / "tarvelo-test-XXXXXX").string();
  char* made = mkdtemp(templ.data());
  path_ = made ? made : templ;
  if (const char* old = std::getenv("TARVELO_ROOT")) {
    had_old_root_ = true;
    old_root_ = old;
  }
  setenv("TARVELO_ROOT", path_.c_str(), 1);
}

TempStationRoot::~TempStationRoot() {
  if (had_old_root_) {
    setenv("TARVELO_ROOT", old_root_.c_str(), 1);
  } else {
    unsetenv("TARVELO_ROOT");
  }
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string TempStationRoot::Path(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

bool WaitFor(const std::function<bool()>& pred, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return pred();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string TestDataDir() { return std::string(TARVELO_TEST_DATA_DIR); }

}  // namespace tvtest
