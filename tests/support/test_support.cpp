/*
 * Gives tests a throwaway station root, polling, whole-file access, a thread count and raw
 * datagrams to window sockets. The root travels through the process-wide TARVELO_ROOT variable, so
 * a TempStationRoot has to exist before code that looks the variable up, and nested ones must end
 * in reverse order. Failures come back as return values, such as false or an empty string.
 */
#include "support/test_support.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/window.h"

namespace tvtest {

namespace fs = std::filesystem;

TempStationRoot::TempStationRoot() {
  std::string templ = (fs::temp_directory_path() / "tarvelo-test-XXXXXX").string();
  char* made = mkdtemp(templ.data());
  path_ = made ? made : templ;
  // The old value is copied into a string first, because setenv may invalidate the pointer getenv
  // returned.
  if (const char* old = std::getenv("TARVELO_ROOT")) {
    had_old_root_ = true;
    old_root_ = old;
  }
  setenv("TARVELO_ROOT", path_.c_str(), 1);
}

TempStationRoot::~TempStationRoot() {
  // The flag tells a variable that was unset from one that was set but empty.
  if (had_old_root_) {
    setenv("TARVELO_ROOT", old_root_.c_str(), 1);
  } else {
    unsetenv("TARVELO_ROOT");
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string TempStationRoot::Path(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

bool WaitFor(const std::function<bool()>& pred, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!pred()) {
    // One last check after the deadline, so a zero timeout still evaluates pred and a late success
    // counts.
    if (std::chrono::steady_clock::now() >= deadline) return pred();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

int ThreadsNamed(std::string_view name) {
  int n = 0;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    // A thread that exits during the walk reads as an empty name. Linux keeps at most 15 bytes of
    // a name, so a longer one never matches.
    std::string comm = ReadFileBytes(task.path().string() + "/comm");
    while (!comm.empty() && comm.back() == '\n') comm.pop_back();
    if (comm == name) ++n;
  }
  return n;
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

bool SendWireDatagram(std::string_view title, uint16_t kind, uint32_t msg, uint32_t flags, uint64_t wparam,
                      int64_t lparam, std::string_view data, int64_t data_len) {
  // Header bytes not written below, 40 to 47 and 52 to 55, stay zero.
  std::vector<uint8_t> b(56 + data.size(), 0);
  uint16_t version = 1;
  // An explicit length is sent unchecked: "abc" with data_len 10 makes a 59-byte datagram that
  // claims 10 data bytes.
  uint32_t len = data_len < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(data_len);
  uint64_t seq = 1;
  std::memcpy(b.data(), "TVWM", 4);
  std::memcpy(b.data() + 4, &version, 2);
  std::memcpy(b.data() + 6, &kind, 2);
  std::memcpy(b.data() + 8, &msg, 4);
  std::memcpy(b.data() + 12, &flags, 4);
  std::memcpy(b.data() + 16, &seq, 8);
  std::memcpy(b.data() + 24, &wparam, 8);
  std::memcpy(b.data() + 32, &lparam, 8);
  std::memcpy(b.data() + 48, &len, 4);
  if (!data.empty()) std::memcpy(b.data() + 56, data.data(), data.size());
  std::string path = platform::WindowSocketDir() + "/" + platform::WindowSocketName(title);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Equality is refused too, since the copy below includes the terminating NUL.
  if (path.size() >= sizeof(addr.sun_path)) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Blocking: a flood waits for the receiver rather than failing on a full socket.
  ssize_t n = ::sendto(fd, b.data(), b.size(), 0, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
  ::close(fd);
  return n == static_cast<ssize_t>(b.size());
}

std::string TestDataDir() { return std::string(TARVELO_TEST_DATA_DIR); }

}  // namespace tvtest
