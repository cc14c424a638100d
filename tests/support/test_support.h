// Helpers shared by the tests: a temporary station root, bounded waits, file bytes.
#pragma once

#include <cstdint>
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

// Sends one raw datagram of the window-message wire format (docs/window-messages.md) to
// the window titled `title` of the current station root, as another program of the
// station's user would: kind 1 post, 2 send; flags bit 0 marks WM_COPYDATA bytes;
// data_len is data's size unless given. The sender is unnamed (a send gets no reply).
bool SendWireDatagram(std::string_view title, uint16_t kind, uint32_t msg, uint32_t flags, uint64_t wparam,
                      int64_t lparam, std::string_view data = {}, int64_t data_len = -1);

// How many threads of this process carry the name (as pthread_setname_np set it).
int ThreadsNamed(std::string_view name);

// The folder of the test fixtures (tests/data in the source tree).
std::string TestDataDir();

}  // namespace tvtest
