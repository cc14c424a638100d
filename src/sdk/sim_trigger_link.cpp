// Hardware trigger pulses between processes: a simulator of another process sends one
// datagram per pulse; the simulated bus of the station process raises the trigger.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/paths.h"
#include "platform/trace.h"
#include "sdk/sim_camera.h"

namespace camsdk {

namespace {

bool MakeAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof(*addr));
  addr->sun_family = AF_UNIX;
  if (path.size() >= sizeof(addr->sun_path)) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

struct SimBackend::TriggerListener {
  int fd = -1;
  int stop_pipe[2] = {-1, -1};
  std::string path;
  std::thread thread;
};

std::string SimTriggerSocketPath() { return platform::StationRoot() + "/run/sim-camera-triggers"; }

bool SendSimHardwareTrigger(const IPAddress& address, unsigned line, uint64_t tag) {
  sockaddr_un addr;
  if (!MakeAddress(SimTriggerSocketPath(), &addr)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  std::string text = address.ToString() + " " + std::to_string(line);
  if (tag != 0) text += " " + std::to_string(tag);
  const bool sent = ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&addr),
                             sizeof(addr)) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return sent;
}

SimBackend::SimBackend() = default;

SimBackend::~SimBackend() { StopListening(); }

bool SimBackend::ListenForTriggers(const std::string& socket_path) {
  StopListening();
  sockaddr_un addr;
  if (!MakeAddress(socket_path, &addr)) {
    platform::DebugTraceF("[SimCamera] trigger socket path too long: %s", socket_path.c_str());
    return false;
  }
  if (socket_path == SimTriggerSocketPath()) platform::RunDirectory();
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(socket_path).parent_path(), ec);
  auto listener = std::make_unique<TriggerListener>();
  listener->path = socket_path;
  listener->fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (listener->fd < 0 || ::pipe2(listener->stop_pipe, O_CLOEXEC) != 0) {
    if (listener->fd >= 0) ::close(listener->fd);
    return false;
  }
  ::unlink(socket_path.c_str());  // a file left by an earlier run
  if (::bind(listener->fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
    platform::DebugTraceF("[SimCamera] cannot listen on %s: %s", socket_path.c_str(), std::strerror(errno));
    ::close(listener->fd);
    ::close(listener->stop_pipe[0]);
    ::close(listener->stop_pipe[1]);
    return false;
  }
  TriggerListener* l = listener.get();
  l->thread = std::thread([this, l] {
    pollfd fds[2] = {{l->fd, POLLIN, 0}, {l->stop_pipe[0], POLLIN, 0}};
    for (;;) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      char buf[64];
      const ssize_t n = ::recv(l->fd, buf, sizeof(buf) - 1, 0);
      if (n <= 0) continue;
      buf[n] = '\0';
      char address_text[32] = {};
      unsigned line = 0;
      unsigned long long tag = 0;
      IPAddress address;
      // "<address> fault retrieve|consistency|disconnect|reconnect <count>": a test's fault.
      char fault[16] = {};
      int count = 0;
      if (std::sscanf(buf, "%31s fault %15s %d", address_text, fault, &count) == 3 && address.Parse(address_text) &&
          count >= 0 && count <= 1000) {
        if (auto camera = Find(address)) {
          const std::string kind = fault;
          if (kind == "retrieve") camera->InjectFault(SimFault::kRetrieveError, count);
          if (kind == "consistency") camera->InjectFault(SimFault::kImageConsistency, count);
          if (kind == "disconnect") camera->InjectFault(SimFault::kDisconnect);
          if (kind == "reconnect") camera->Reconnect();
        }
        continue;
      }
      const int fields = std::sscanf(buf, "%31s %u %llu", address_text, &line, &tag);
      if (fields < 2 || !address.Parse(address_text)) continue;
      if (auto camera = Find(address)) camera->RaiseHardwareTrigger(line, fields == 3 ? tag : 0);
    }
  });
  listener_ = std::move(listener);
  return true;
}

void SimBackend::StopListening() {
  if (!listener_) return;
  const char stop = 1;
  if (::write(listener_->stop_pipe[1], &stop, 1) != 1) {
    // The pipe is empty and open: a failed write leaves nothing else to try.
  }
  if (listener_->thread.joinable()) listener_->thread.join();
  ::close(listener_->fd);
  ::close(listener_->stop_pipe[0]);
  ::close(listener_->stop_pipe[1]);
  ::unlink(listener_->path.c_str());
  listener_.reset();
}

}  // namespace camsdk
