// The simulators' listener on a local datagram socket: simulators of other processes (the
// DTU and radar simulators, the end-to-end harness) send one short text per event to a
// socket in the station root's run folder, and a simulated device of the station process
// acts on it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace camsdk {

class SimDatagramListener {
 public:
  // Receives each datagram as text (at most kMaxText bytes, NUL-terminated) on the
  // listener's thread.
  using Handler = std::function<void(const char* text)>;
  static constexpr int kMaxText = 63;

  // Binds `path` (a file left there by an earlier run is replaced) and starts the thread
  // that hands each datagram to `handler`. Null, with a trace under `tag`, when the
  // socket cannot be made or bound.
  static std::unique_ptr<SimDatagramListener> Start(const std::string& path, const char* tag, Handler handler);
  // Stops and joins the thread, closes the socket and removes its file.
  ~SimDatagramListener();
  SimDatagramListener(const SimDatagramListener&) = delete;
  SimDatagramListener& operator=(const SimDatagramListener&) = delete;

  const std::string& path() const { return path_; }

 private:
  SimDatagramListener() = default;
  void Run();

  int fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  std::string path_;
  Handler handler_;
  std::thread thread_;
};

}  // namespace camsdk
