#include "services/data_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/sync.h"
#include "platform/trace.h"

namespace {

constexpr UINT kSocketNotifyMsg = WM_USER + 0x373;
constexpr int kNotifyReceive = 1;
constexpr int kNotifyClose = 2;

}  // namespace

// The hidden window on the creating thread's loop that runs the notifications there.
class CSocket::Notifier : public platform::MessageHandler {
 public:
  explicit Notifier(CSocket* socket) : socket_(socket) {}
  LRESULT OnMessage(HWND, UINT msg, WPARAM wparam, LPARAM lparam) override {
    // The handlers may close the socket, which deletes this object: nothing of it is
    // touched after the call.
    if (msg != kSocketNotifyMsg) return 0;
    if (wparam == kNotifyReceive) {
      socket_->OnReceive(static_cast<int>(lparam));
    } else if (wparam == kNotifyClose) {
      socket_->OnClose(static_cast<int>(lparam));
    }
    return 0;
  }

 private:
  CSocket* socket_;
};

CSocket::CSocket() = default;

CSocket::~CSocket() { Close(); }

BOOL CSocket::Create(UINT port, int type, const char* address) {
  Close();
  m_type = type;
  m_hSocket = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (m_hSocket < 0) {
    m_hSocket = INVALID_SOCKET;
    return FALSE;
  }
  if (port != 0 || (address && *address)) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if ((address && *address && ::inet_pton(AF_INET, address, &local.sin_addr) != 1) ||
        ::bind(m_hSocket, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
      Close();
      return FALSE;
    }
  }
  if (type == SOCK_DGRAM) StartWatching();
  return TRUE;
}

BOOL CSocket::Connect(const char* host, UINT port) {
  if (m_hSocket == INVALID_SOCKET || host == nullptr) return FALSE;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  if (::inet_pton(AF_INET, host, &to.sin_addr) != 1) return FALSE;
  int r;
  do {
    r = ::connect(m_hSocket, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
  } while (r != 0 && errno == EINTR);
  if (r != 0) return FALSE;
  StartWatching();
  return TRUE;
}

BOOL CSocket::Connect(const char* host, UINT port, int timeout_ms) {
  if (m_hSocket == INVALID_SOCKET || host == nullptr) return FALSE;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  if (::inet_pton(AF_INET, host, &to.sin_addr) != 1) return FALSE;
  const int flags = ::fcntl(m_hSocket, F_GETFL, 0);
  if (flags < 0 || ::fcntl(m_hSocket, F_SETFL, flags | O_NONBLOCK) != 0) return FALSE;
  int r = ::connect(m_hSocket, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
  if (r != 0 && (errno == EINPROGRESS || errno == EINTR)) {
    pollfd pfd{m_hSocket, POLLOUT, 0};
    int ready;
    do {
      ready = ::poll(&pfd, 1, timeout_ms < 0 ? 0 : timeout_ms);
    } while (ready < 0 && errno == EINTR);
    int error = ETIMEDOUT;
    socklen_t len = sizeof(error);
    if (ready > 0 && ::getsockopt(m_hSocket, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
    r = ready > 0 && error == 0 ? 0 : -1;
  }
  if (::fcntl(m_hSocket, F_SETFL, flags) != 0) r = -1;
  if (r != 0) return FALSE;
  StartWatching();
  return TRUE;
}

int CSocket::Send(const void* buffer, int length, int flags) {
  if (m_hSocket == INVALID_SOCKET || length < 0) return SOCKET_ERROR;
  ssize_t n = ::send(m_hSocket, buffer, static_cast<size_t>(length), flags | MSG_NOSIGNAL);
  return n < 0 ? SOCKET_ERROR : static_cast<int>(n);
}

int CSocket::Receive(void* buffer, int length, int flags) {
  if (m_hSocket == INVALID_SOCKET || length < 0) return SOCKET_ERROR;
  ssize_t n = ::recv(m_hSocket, buffer, static_cast<size_t>(length), flags);
  Rearm();
  return n < 0 ? SOCKET_ERROR : static_cast<int>(n);
}

void CSocket::Close() {
  StopWatching();
  if (m_hSocket != INVALID_SOCKET) {
    ::close(m_hSocket);
    m_hSocket = INVALID_SOCKET;
  }
}

void CSocket::OnReceive(int) {}

void CSocket::OnClose(int) {}

struct CSocket::WatchState {
  WatchState() : wake_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~WatchState() {
    if (wake_fd >= 0) ::close(wake_fd);
  }
  void Wake() {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_fd, &one, sizeof(one));
  }
  std::atomic<bool> stop{false};
  std::atomic<bool> armed{true};
  std::atomic<bool> ended{false};  // the watcher has returned
  // The starter has stored the watcher's thread object: a handler on the watcher that
  // closes its socket reads that object, so the watcher waits for it before it watches.
  std::atomic<bool> published{false};
  int wake_fd;
};

void CSocket::StartWatching() {
  StopWatching();
  m_watch = std::make_shared<WatchState>();
  if (platform::MessageLoop* loop = platform::MessageLoop::Current()) {
    m_notifier = std::make_unique<Notifier>(this);
    m_notifyWindow = platform::RegisterWindow(*loop, m_notifier.get(), {}, {.reachable_from_other_processes = false});
  }
  const std::shared_ptr<WatchState> state = m_watch;
  m_watcher = std::thread([this, state, fd = m_hSocket, type = m_type] {
    state->published.wait(false);
    Watch(this, state, fd, type);
    state->ended = true;
  });
  // From here on the watcher may close the socket: no member is touched after this.
  state->published = true;
  state->published.notify_one();
}

void CSocket::StopWatching() {
  if (m_watch) {
    m_watch->stop = true;
    m_watch->Wake();
  }
  if (m_watcher.joinable()) {
    // A notification handler that closes (or deletes) its own socket runs on the watcher
    // thread when there is no loop: that thread ends once the handler returns, and the
    // thread keeper joins it then.
    if (m_watcher.get_id() == std::this_thread::get_id()) {
      platform::DebugTrace("[Socket] closed by its own handler: watcher kept until it ends");
      std::shared_ptr<WatchState> state = m_watch;
      platform::KeepUntilEnded(std::move(m_watcher), [state] { return state->ended.load(); });
    } else {
      m_watcher.join();
    }
  }
  if (m_notifyWindow) {
    platform::UnregisterWindow(m_notifyWindow);
    m_notifyWindow = nullptr;
  }
  m_notifier.reset();
  m_watch.reset();
}

void CSocket::Rearm() {
  if (m_watch && !m_watch->armed.exchange(true)) m_watch->Wake();
}

void CSocket::Deliver(int kind, int error_code) {
  if (m_notifyWindow) {
    PostMessage(m_notifyWindow, kSocketNotifyMsg, static_cast<WPARAM>(kind), error_code);
  } else if (kind == kNotifyReceive) {
    OnReceive(error_code);
  } else {
    OnClose(error_code);
  }
}

void CSocket::Watch(CSocket* self, std::shared_ptr<WatchState> state, SOCKET fd, int type) {
  pthread_setname_np(pthread_self(), "SocketWatch");
  // After each Deliver only `state` is touched until the stop flag has been read: a
  // handler may have closed or deleted the socket.
  while (!state->stop) {
    pollfd fds[2] = {{state->wake_fd, POLLIN, 0}, {fd, POLLIN | POLLRDHUP, 0}};
    // While a notice of received data is unanswered, watch only for the re-arm and stop.
    const nfds_t n = state->armed ? 2 : 1;
    if (::poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      if (!state->stop) self->Deliver(kNotifyClose, errno);
      return;
    }
    if (fds[0].revents & POLLIN) {
      uint64_t count;
      [[maybe_unused]] ssize_t r = ::read(state->wake_fd, &count, sizeof(count));
      continue;
    }
    if (n < 2 || fds[1].revents == 0) continue;
    if (fds[1].revents & POLLIN) {
      char probe;
      ssize_t peek = ::recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
      if (peek > 0 || (peek == 0 && type == SOCK_DGRAM)) {
        state->armed = false;
        if (!state->stop) self->Deliver(kNotifyReceive, 0);
        continue;
      }
      if (peek < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
      if (!state->stop) self->Deliver(kNotifyClose, peek == 0 ? 0 : errno);
      return;
    }
    // Error or hang-up without data left to read.
    int error = 0;
    socklen_t len = sizeof(error);
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
    if (!state->stop) self->Deliver(kNotifyClose, error);
    return;
  }
}

CDataSocket::~CDataSocket() {
  // Stop the watcher while this object's notifications can still run safely.
  Close();
}

void CDataSocket::OnClose(int error_code) {
  if (m_pOwner) SendMessage(m_pOwner, kDataSocketCommandMsg, kDataSocketClosed, 0);
  CSocket::OnClose(error_code);
}

void CDataSocket::OnReceive(int error_code) {
  if (m_pOwner) PostMessage(m_pOwner, kDataSocketCommandMsg, kDataSocketReceived, 0);
  CSocket::OnReceive(error_code);
}
