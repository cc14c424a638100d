/*
 * Receives short datagrams on a Unix socket file and passes each one as text to a handler, on a
 * thread of its own. Start takes every step that can return null before it creates the thread, so
 * a failed start leaves none running. The thread sleeps in poll on both the socket and a pipe. The
 * destructor writes to that pipe, joins the thread and only then closes the descriptors the loop
 * uses.
 */
#include "sdk/sim_datagram_listener.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/trace.h"

namespace camsdk {

std::unique_ptr<SimDatagramListener> SimDatagramListener::Start(const std::string& path, const char* tag,
                                                                Handler handler) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path and its closing NUL must both fit in sun_path, so a path exactly as long as the array
  // is already refused.
  if (path.size() >= sizeof(addr.sun_path)) {
    platform::DebugTraceF("%s socket path too long: %s", tag, path.c_str());
    return nullptr;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  std::unique_ptr<SimDatagramListener> l(new SimDatagramListener());
  l->handler_ = std::move(handler);
  l->fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (l->fd_ < 0 || ::pipe2(l->stop_pipe_, O_CLOEXEC) != 0) {
    platform::DebugTraceF("%s cannot make a socket for %s: %s", tag, path.c_str(), std::strerror(errno));
    return nullptr;  // the destructor closes what was made
  }
  ::unlink(path.c_str());  // a file left by an earlier run
  if (::bind(l->fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
    platform::DebugTraceF("%s cannot listen on %s: %s", tag, path.c_str(), std::strerror(errno));
    return nullptr;
  }
  l->path_ = path;  // bound: removed when the listener goes
  l->thread_ = std::thread([raw = l.get()] { raw->Run(); });
  return l;
}

void SimDatagramListener::Run() {
  pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The stop pipe is checked before the socket, so datagrams still queued at shutdown are
    // dropped.
    if (fds[1].revents != 0) return;
    char buf[kMaxText + 1];
    // One byte is kept for the NUL; recv cuts a datagram longer than 63 bytes and the rest of it
    // is lost.
    const ssize_t n = ::recv(fd_, buf, sizeof(buf) - 1, 0);
    if (n <= 0) continue;
    buf[n] = '\0';
    handler_(buf);
  }
}

SimDatagramListener::~SimDatagramListener() {
  if (thread_.joinable()) {
    const char stop = 1;
    if (::write(stop_pipe_[1], &stop, 1) != 1) {
      // The pipe is empty and open: a failed write leaves nothing else to try.
    }
    thread_.join();
  }
  if (fd_ >= 0) ::close(fd_);
  if (stop_pipe_[0] >= 0) ::close(stop_pipe_[0]);
  if (stop_pipe_[1] >= 0) ::close(stop_pipe_[1]);
  if (!path_.empty()) ::unlink(path_.c_str());
}

}  // namespace camsdk
