/*
 * Passes messages between windows, inside the process and to other processes of the same user, and
 * runs the loops that hand them to handlers. The registry maps a handle to a local loop's queue or
 * to a remote socket, where a WindowServer thread queues what arrives. A sender waits on a
 * SendCompletion, completed by Dispatch, a dropped window or a full queue. The registry's mutex is
 * taken before a loop's mutex, and a completion's mutex before that of the waiter's loop; Dispatch
 * calls handlers with none of them held.
 */
#include "platform/window.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <unordered_map>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "platform/trace.h"

namespace platform {

// ---------------------------------------------------------------------------
// Queue items and send completions

struct SendCompletion {
  // Complete holds this while it wakes the waiter, and the sender takes it once more before it
  // returns, so the waiter's loop cannot go away in the middle of the wake-up.
  std::mutex mutex;
  std::condition_variable cv;  // for a waiter without a loop of its own
  // Atomic because WaitServingSends tests it with the loop's mutex held; taking the completion's
  // mutex there would reverse the lock order of Complete.
  std::atomic<bool> done{false};
  LRESULT result = 0;
  MessageLoop* waiter_loop = nullptr;  // a waiter that serves its loop while it waits
  bool abandoned = false;              // the waiter gave up (time-out)
  std::function<void(LRESULT)> on_done;  // answer of a message from another process

  void Complete(LRESULT r) {
    std::unique_lock<std::mutex> lock(mutex);
    // The first answer counts and later ones are ignored, so each path that ends a message may
    // call this without knowing about the others.
    if (done.load()) return;
    result = r;
    done.store(true);
    if (on_done) {
      // Moved out and called with the mutex free, since it does socket work.
      auto fn = std::move(on_done);
      lock.unlock();
      fn(r);
      return;
    }
    // After a time-out the waiter has returned and its loop may be gone, so waiter_loop must not
    // be touched.
    if (abandoned) return;
    if (waiter_loop) {
      waiter_loop->NotifyLoop();
    } else {
      cv.notify_all();
    }
  }
};

struct MessageItem {
  bool sent = false;
  HWND hwnd = nullptr;
  UINT msg = 0;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
  bool has_copydata = false;
  uintptr_t copydata_tag = 0;
  // Owned by the item; Dispatch builds a new COPYDATASTRUCT over these bytes, and their size
  // counts towards the loop's queued_bytes_.
  std::vector<uint8_t> copydata;
  std::shared_ptr<SendCompletion> completion;
};

// ---------------------------------------------------------------------------
// The window registry

namespace {

struct WindowEntry {
  bool remote = false;
  MessageLoop* loop = nullptr;      // local windows
  MessageHandler* handler = nullptr;
  std::string title;
  std::string socket_path;          // remote windows: where they listen
  // Also -1 while SetWindowTitle swaps sockets, so that an unregister at that moment does not take
  // the old socket down a second time.
  int socket_fd = -1;               // local exported windows: where we listen
  bool reachable = false;           // listens for other processes while it has a title
  std::vector<UINT> pointer_messages;  // its own messages that carry pointers
};

class Registry {
 public:
  static Registry& Get() {
    static Registry* r = new Registry();  // lives until the process ends
    return *r;
  }
  std::mutex mutex;
  std::unordered_map<uintptr_t, WindowEntry> windows;
  // Gives a path the same handle at each FindWindow. Remote entries stay for the life of the
  // process, so a handle reaches the other program again after it restarts under the same title.
  std::map<std::string, uintptr_t> remote_by_path;
  uintptr_t next_id = 0x100;
  // Threads that work inside a loop found through one of its windows (LoopRef), by loop;
  // the loop's destructor waits until none is left.
  std::unordered_map<const MessageLoop*, int> users;
  std::condition_variable users_cv;

  HWND Add(WindowEntry e) {
    // The step comes first, so the first handle is 0x104. The counter only grows: a handle of a
    // window that is gone finds nothing instead of a newer window.
    uintptr_t id = (next_id += 4);
    windows.emplace(id, std::move(e));
    return reinterpret_cast<HWND>(id);
  }
};

uintptr_t Id(HWND h) { return reinterpret_cast<uintptr_t>(h); }

// The loop bound to this thread, if there is one. A sender looks here to learn whether it has
// windows to serve while it waits.
thread_local MessageLoop* t_current_loop = nullptr;

// ---------------------------------------------------------------------------
// Wire format of messages between processes (docs/window-messages.md).

constexpr char kMagic[4] = {'T', 'V', 'W', 'M'};
constexpr uint16_t kWireVersion = 1;
constexpr uint16_t kKindPost = 1;
constexpr uint16_t kKindSend = 2;
constexpr uint16_t kKindReply = 3;
constexpr uint32_t kFlagCopyData = 1;
constexpr size_t kMaxWireData = 60000;

#pragma pack(push, 1)
// The fixed header of each datagram, followed by the WM_COPYDATA bytes. It is packed and copied
// with memcpy at both ends, so padding and the alignment of the buffer play no part. A reply
// carries the handler's result in lparam.
struct WireMessage {
  char magic[4];
  uint16_t version;
  uint16_t kind;
  uint32_t msg;
  uint32_t flags;
  uint64_t seq;
  uint64_t wparam;
  int64_t lparam;
  uint64_t copydata_tag;
  uint32_t data_len;
  uint32_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(WireMessage) == 56);

// Puts header and bytes into one buffer: 5 bytes of data give 56 + 5 = 61. A nonzero cbData with a
// null lpData sends that many zeros. The size limit is left to the caller, as in RemoteSend.
std::vector<uint8_t> EncodeWire(uint16_t kind, uint64_t seq, UINT msg, WPARAM wparam, LPARAM lparam,
                                const COPYDATASTRUCT* cds) {
  WireMessage w{};
  std::memcpy(w.magic, kMagic, 4);
  w.version = kWireVersion;
  w.kind = kind;
  w.msg = msg;
  w.seq = seq;
  w.wparam = wparam;
  w.lparam = lparam;
  const uint8_t* data = nullptr;
  if (cds) {
    w.flags = kFlagCopyData;
    w.copydata_tag = cds->dwData;
    w.data_len = cds->cbData;
    data = static_cast<const uint8_t*>(cds->lpData);
  }
  std::vector<uint8_t> out(sizeof(w) + w.data_len);
  std::memcpy(out.data(), &w, sizeof(w));
  if (w.data_len && data) std::memcpy(out.data() + sizeof(w), data, w.data_len);
  return out;
}

bool DecodeWire(const uint8_t* buf, size_t len, WireMessage* w, const uint8_t** data) {
  // Has to come first: the subtraction in the length check below would wrap for a shorter
  // datagram.
  if (len < sizeof(WireMessage)) return false;
  std::memcpy(w, buf, sizeof(WireMessage));
  if (std::memcmp(w->magic, kMagic, 4) != 0 || w->version != kWireVersion) return false;
  // The stated length must match what arrived exactly: 61 bytes pass only with data_len 5. The
  // data pointer then covers data_len bytes inside buf and is valid as long as buf is. The kind is
  // left to the caller.
  if (w->data_len > kMaxWireData || w->data_len != len - sizeof(WireMessage)) return false;
  *data = buf + sizeof(WireMessage);
  return true;
}

// A socket address for a path; a path too long for sun_path is reached through the
// folder's descriptor (/proc/self/fd/N/name), which the kernel resolves like the path.
class SocketAddress {
 public:
  explicit SocketAddress(const std::string& path) {
    addr_.sun_family = AF_UNIX;
    std::string use = path;
    // The ending zero needs room too, so a path that just fills sun_path already goes through the
    // folder. The file name itself must still fit after the /proc prefix, or ok() stays false.
    if (path.size() >= sizeof(addr_.sun_path)) {
      size_t slash = path.rfind('/');
      std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
      dir_fd_ = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (dir_fd_ >= 0) use = "/proc/self/fd/" + std::to_string(dir_fd_) + "/" + path.substr(slash + 1);
    }
    if (use.size() < sizeof(addr_.sun_path)) {
      std::memcpy(addr_.sun_path, use.c_str(), use.size() + 1);
      ok_ = true;
    }
    len_ = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + use.size() + 1);
  }
  ~SocketAddress() {
    // Open for the life of the object, because the address names this descriptor by number. An
    // address from addr() is of use only that long.
    if (dir_fd_ >= 0) ::close(dir_fd_);
  }
  bool ok() const { return ok_; }
  const sockaddr* addr() const { return reinterpret_cast<const sockaddr*>(&addr_); }
  socklen_t len() const { return len_; }

 private:
  sockaddr_un addr_{};
  socklen_t len_ = 0;
  int dir_fd_ = -1;
  bool ok_ = false;
};

// True when some socket listens at path (a leftover file of a dead process does not).
bool SocketIsLive(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  SocketAddress a(path);
  if (!a.ok()) return false;
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Connecting a datagram socket sends nothing. It fails when no open socket is bound to the file,
  // which tells a leftover from a live one.
  bool live = ::connect(fd, a.addr(), a.len()) == 0;
  ::close(fd);
  return live;
}

// Receives one datagram with the sender's credentials; returns its length or -1.
ssize_t ReceiveWithCredentials(int fd, uint8_t* buf, size_t cap, ucred* cred, bool* have_cred,
                               sockaddr_un* from, socklen_t* from_len) {
  iovec iov{buf, cap};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
  msghdr mh{};
  mh.msg_iov = &iov;
  mh.msg_iovlen = 1;
  mh.msg_control = control;
  mh.msg_controllen = sizeof(control);
  if (from) {
    mh.msg_name = from;
    mh.msg_namelen = sizeof(*from);
  }
  // Does not block: with nothing queued the result is -1, which ends the loop in ReadAll.
  ssize_t n = ::recvmsg(fd, &mh, MSG_DONTWAIT);
  if (n < 0) return -1;
  if (from_len) *from_len = mh.msg_namelen;
  *have_cred = false;
  for (cmsghdr* c = CMSG_FIRSTHDR(&mh); c; c = CMSG_NXTHDR(&mh, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
      std::memcpy(cred, CMSG_DATA(c), sizeof(ucred));
      *have_cred = true;
    }
  }
  // A datagram cut to the buffer's size is used up and reported as a failure, so no part of it
  // gets decoded.
  if (mh.msg_flags & MSG_TRUNC) return -1;
  return n;
}

// The kernel attaches the credentials on a socket with SO_PASSCRED set. A datagram that comes
// without them counts as foreign.
bool FromOwnUser(const ucred& cred, bool have_cred) { return have_cred && cred.uid == ::geteuid(); }

// Listens on the sockets of this process's exported windows and hands what arrives to
// the windows' loops. One thread for all windows, running while a window is exported and
// stopped and joined when the last one goes (or at exit).
class WindowServer {
 public:
  static WindowServer& Get() {
    static WindowServer* s = new WindowServer();  // lives until the process ends
    return *s;
  }

  // Binds a socket named after the title and returns its descriptor, or -1; the window then still
  // works inside this process. The descriptor belongs to the server from here on and is given back
  // through Unexport, not closed by the caller.
  int Export(HWND hwnd, const std::string& title) {
    RunDirectory();
    std::string dir = WindowSocketDir();
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
      DebugTraceF("[Window] cannot make %s", dir.c_str());
      return -1;
    }
    ::chmod(dir.c_str(), 0700);
    std::string path = dir + "/" + WindowSocketName(title);
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &one, sizeof(one));
    SocketAddress addr(path);
    if (!addr.ok()) {
      ::close(fd);
      return -1;
    }
    if (::bind(fd, addr.addr(), addr.len()) != 0) {
      // The file of a process that died still occupies the name. It is removed only when nothing
      // listens on it; otherwise the name stays with the live process.
      if (errno == EADDRINUSE && !SocketIsLive(path)) {
        ::unlink(path.c_str());  // left by a process that died
        if (::bind(fd, addr.addr(), addr.len()) == 0) goto bound;
      }
      DebugTraceF("[Window] %s is taken by another process: not reachable from outside",
                  WindowSocketName(title).c_str());
      ::close(fd);
      return -1;
    }
  bound:
    ::chmod(path.c_str(), 0600);
    {
      // Held from the insert to the start, so that an Unexport of another window cannot stop the
      // thread in between and leave this socket without a reader.
      std::lock_guard<std::mutex> run(run_mutex_);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        sockets_[fd] = Listener{hwnd, path};
      }
      StartLocked();
    }
    // A running thread may sit in poll with the old set of sockets; the wake makes it build a new
    // one.
    Wake();
    return fd;
  }

  void Unexport(int fd) {
    std::string path;
    std::lock_guard<std::mutex> run(run_mutex_);
    bool last = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = sockets_.find(fd);
      if (it == sockets_.end()) return;
      path = it->second.path;
      sockets_.erase(it);
      closing_.push_back(fd);  // closed by the server thread, which may be polling it
      last = sockets_.empty();
    }
    ::unlink(path.c_str());
    // With no window left to serve the thread ends; the next export starts it again.
    if (last) {
      // mutex_ has to be free here, since the thread takes it on its way out and is joined inside.
      StopLocked();
    } else {
      Wake();
    }
  }

  // Stops and joins the server thread (at exit; the last unexport does it as well).
  void Stop() {
    std::lock_guard<std::mutex> run(run_mutex_);
    StopLocked();
  }

  bool running() {
    std::lock_guard<std::mutex> run(run_mutex_);
    return thread_.joinable();
  }

  // A socket for posts and answers to other processes.
  int ClientSocket() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Made on first use and not closed afterwards, so the answer function of a message still in a
    // queue can keep its number.
    if (client_fd_ < 0) client_fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return client_fd_;
  }

 private:
  struct Listener {
    HWND hwnd;
    std::string path;
  };

  WindowServer() {
    // Non-blocking at both ends: a full pipe wakes the thread anyway, so a byte that does not fit
    // loses nothing, and the drain in Run ends once the pipe is empty.
    if (::pipe2(wake_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe_[0] = wake_pipe_[1] = -1;
  }

  // Under run_mutex_.
  void StartLocked() {
    if (thread_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!stop_) return;
      }
      thread_.join();  // stopped by its own thread earlier
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = false;
    }
    thread_ = std::thread([this] { Run(); });
    // One registration covers the later restarts of the thread as well.
    if (!at_exit_) {
      at_exit_ = true;
      std::atexit([] { WindowServer::Get().Stop(); });
    }
  }

  // Under run_mutex_. The thread closes the sockets left to it, then ends.
  void StopLocked() {
    if (!thread_.joinable()) {
      std::lock_guard<std::mutex> lock(mutex_);
      // With no thread there is no poll to disturb, so the descriptors are closed right here.
      for (int fd : closing_) ::close(fd);
      closing_.clear();
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    // Written after the flag is set, so the thread that it wakes finds stop_ true.
    Wake();
    if (thread_.get_id() == std::this_thread::get_id()) return;  // a later start or stop joins it
    thread_.join();
  }

  void Wake() {
    if (wake_pipe_[1] >= 0) {
      char c = 1;
      [[maybe_unused]] ssize_t n = ::write(wake_pipe_[1], &c, 1);
    }
  }

  void Run() {
    pthread_setname_np(pthread_self(), "WindowServer");
    std::vector<uint8_t> buf(sizeof(WireMessage) + kMaxWireData + 1);
    for (;;) {
      std::vector<pollfd> fds;
      fds.push_back({wake_pipe_[0], POLLIN, 0});
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Closing between two polls keeps a descriptor number from being reused while poll still
        // watches it. It stands before the stop check so that a stop leaves nothing in closing_
        // open.
        for (int fd : closing_) ::close(fd);
        closing_.clear();
        if (stop_) return;
        for (auto& [fd, l] : sockets_) fds.push_back({fd, POLLIN, 0});
      }
      if (::poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Emptied before the sockets are read; a byte left in the pipe would make the next poll
      // return at once.
      if (fds[0].revents & POLLIN) {
        char drain[64];
        while (::read(wake_pipe_[0], drain, sizeof(drain)) > 0) {
        }
      }
      for (size_t i = 1; i < fds.size(); ++i) {
        if (fds[i].revents & POLLIN) ReadAll(fds[i].fd, buf);
      }
    }
  }

  void ReadAll(int fd, std::vector<uint8_t>& buf) {
    for (;;) {
      HWND hwnd;
      {
        // Looked up again for each datagram, as the window may be unexported meanwhile. The number
        // itself stays valid during the pass, because while this thread runs nothing else closes
        // it.
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = sockets_.find(fd);
        if (it == sockets_.end()) return;
        hwnd = it->second.hwnd;
      }
      ucred cred{};
      bool have_cred = false;
      sockaddr_un from{};
      socklen_t from_len = 0;
      ssize_t n = ReceiveWithCredentials(fd, buf.data(), buf.size(), &cred, &have_cred, &from, &from_len);
      if (n < 0) return;
      if (!FromOwnUser(cred, have_cred)) {
        DebugTraceF("[Window] message from user %d dropped (not the station's user)",
                    have_cred ? static_cast<int>(cred.uid) : -1);
        continue;
      }
      WireMessage w{};
      const uint8_t* data = nullptr;
      if (!DecodeWire(buf.data(), static_cast<size_t>(n), &w, &data)) {
        DebugTrace("[Window] malformed message dropped");
        continue;
      }
      Deliver(hwnd, w, data, from, from_len);
    }
  }

  void Deliver(HWND hwnd, const WireMessage& w, const uint8_t* data, const sockaddr_un& from, socklen_t from_len);

  std::mutex run_mutex_;  // starts and stops of the thread; taken before mutex_
  std::mutex mutex_;
  std::map<int, Listener> sockets_;
  // Unexported sockets that the thread may still be polling.
  std::vector<int> closing_;
  int wake_pipe_[2] = {-1, -1};
  int client_fd_ = -1;
  bool stop_ = false;
  bool at_exit_ = false;
  std::thread thread_;
};

// The loop of a local window, held so that it is not destroyed while this thread queues a
// message or changes a timer in it. Empty when the window is not a local one.
class LoopRef {
 public:
  explicit LoopRef(HWND hwnd) {
    Registry& r = Registry::Get();
    // Lookup and hold share one lock: either the loop's destructor has already removed the window,
    // or it will wait for this hold.
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.windows.find(Id(hwnd));
    if (it != r.windows.end() && !it->second.remote) HoldLocked(r, it->second.loop);
  }
  // With the registry's mutex held by the caller.
  LoopRef(Registry& r, MessageLoop* loop) { HoldLocked(r, loop); }
  ~LoopRef() { Release(); }
  LoopRef(const LoopRef&) = delete;
  LoopRef& operator=(const LoopRef&) = delete;

  MessageLoop* get() const { return loop_; }
  MessageLoop* operator->() const { return loop_; }
  explicit operator bool() const { return loop_ != nullptr; }

  // Ends the hold early; a second call does nothing. It locks the registry, whose mutex is not
  // recursive, so neither this nor the destructor may run while the caller has that mutex.
  void Release() {
    if (!loop_) return;
    Registry& r = Registry::Get();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.users.find(loop_);
    if (it != r.users.end() && --it->second == 0) {
      r.users.erase(it);
      r.users_cv.notify_all();
    }
    loop_ = nullptr;
  }

 private:
  void HoldLocked(Registry& r, MessageLoop* loop) {
    loop_ = loop;
    if (loop_) ++r.users[loop_];
  }
  MessageLoop* loop_ = nullptr;
};

// The loop of a local window, or nullptr.
MessageLoop* LoopOf(HWND hwnd, MessageHandler** handler = nullptr) {
  Registry& r = Registry::Get();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.windows.find(Id(hwnd));
  if (it == r.windows.end() || it->second.remote) return nullptr;
  if (handler) *handler = it->second.handler;
  // Not held, so the loop may end at any moment after the return. Callers use the result only to
  // tell a local window from others; work in the loop goes through LoopRef.
  return it->second.loop;
}

bool RemotePathOf(HWND hwnd, std::string* path) {
  Registry& r = Registry::Get();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.windows.find(Id(hwnd));
  if (it == r.windows.end() || !it->second.remote) return false;
  *path = it->second.socket_path;
  return true;
}

std::unique_ptr<MessageItem> MakeItem(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto item = std::make_unique<MessageItem>();
  item->hwnd = hwnd;
  item->msg = msg;
  item->wparam = wparam;
  item->lparam = lparam;
  // WM_COPYDATA with lparam 0 is queued without has_copydata, and the handler gets lparam 0.
  if (msg == WM_COPYDATA && lparam) {
    // The bytes travel with the message, so a sender that stops waiting frees nothing the
    // handler still reads.
    auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    item->has_copydata = true;
    item->copydata_tag = cds->dwData;
    if (cds->cbData && cds->lpData) {
      auto* p = static_cast<const uint8_t*>(cds->lpData);
      item->copydata.assign(p, p + cds->cbData);
    }
  }
  return item;
}

// True when a message from another process may reach the window: it carries no pointer,
// and WM_COPYDATA comes with its bytes (and only WM_COPYDATA does).
bool AcceptFromOutside(HWND hwnd, const WireMessage& w) {
  bool copydata = (w.flags & kFlagCopyData) != 0;
  if (w.msg == WM_COPYDATA || copydata) {
    if (w.msg == WM_COPYDATA && copydata) return true;
    DebugTraceF("[Window] message 0x%X from another process dropped (%s)", w.msg,
                copydata ? "bytes on another message" : "WM_COPYDATA without its bytes");
    return false;
  }
  bool pointer = IsPointerMessage(w.msg);
  if (!pointer) {
    Registry& r = Registry::Get();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.windows.find(Id(hwnd));
    if (it != r.windows.end()) {
      // IsPointerMessage knows only numbers below WM_USER. What a window's own messages mean is
      // known to the window alone, so it names those with pointers when it registers.
      for (UINT m : it->second.pointer_messages) pointer = pointer || m == w.msg;
    }
  }
  if (pointer) {
    DebugTraceF("[Window] message 0x%X from another process dropped (it carries a pointer)", w.msg);
    return false;
  }
  return true;
}

void WindowServer::Deliver(HWND hwnd, const WireMessage& w, const uint8_t* data, const sockaddr_un& from,
                           socklen_t from_len) {
  if (!AcceptFromOutside(hwnd, w)) return;  // a send of it gets no answer: the sender times out
  // Keeps the loop alive until the item is queued. The window may have gone since the datagram was
  // read, and then the message is dropped.
  LoopRef loop(hwnd);
  if (!loop) return;
  auto item = std::make_unique<MessageItem>();
  item->hwnd = hwnd;
  item->msg = w.msg;
  item->wparam = static_cast<WPARAM>(w.wparam);
  item->lparam = static_cast<LPARAM>(w.lparam);
  if (w.flags & kFlagCopyData) {
    item->has_copydata = true;
    item->copydata_tag = static_cast<uintptr_t>(w.copydata_tag);
    item->copydata.assign(data, data + w.data_len);
  }
  if (w.kind == kKindPost) {
    if (item->has_copydata) return;  // WM_COPYDATA is only ever sent
    loop->Enqueue(std::move(item));
    return;
  }
  if (w.kind != kKindSend) return;
  auto completion = std::make_shared<SendCompletion>();
  uint64_t seq = w.seq;
  UINT msg = w.msg;
  sockaddr_un reply_to = from;
  int client = ClientSocket();
  // Captures by value, because the answer is sent by whichever thread completes the message, after
  // this call and the server's buffers have moved on.
  completion->on_done = [client, reply_to, from_len, seq, msg](LRESULT result) {
    if (from_len <= offsetof(sockaddr_un, sun_path)) return;  // an unnamed sender expects no answer
    auto bytes = EncodeWire(kKindReply, seq, msg, 0, result, nullptr);
    ::sendto(client, bytes.data(), bytes.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&reply_to),
             from_len);
  };
  item->sent = true;
  item->completion = completion;
  // If the queue is full, Enqueue completes the item with 0, and the other process gets that as
  // its answer instead of waiting out its time.
  loop->Enqueue(std::move(item));
}

// True means that the datagram was put into the other program's socket, not that a handler saw it.
// MSG_DONTWAIT turns a full socket into a failure instead of a wait.
bool RemotePost(const std::string& path, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_COPYDATA) return false;
  SocketAddress addr(path);
  if (!addr.ok()) return false;
  auto bytes = EncodeWire(kKindPost, 0, msg, wparam, lparam, nullptr);
  int fd = WindowServer::Get().ClientSocket();
  return ::sendto(fd, bytes.data(), bytes.size(), MSG_DONTWAIT, addr.addr(), addr.len()) ==
         static_cast<ssize_t>(bytes.size());
}

bool RemoteSend(const std::string& path, UINT msg, WPARAM wparam, LPARAM lparam, UINT timeout_ms,
                LRESULT* result) {
  const COPYDATASTRUCT* cds =
      (msg == WM_COPYDATA && lparam) ? reinterpret_cast<const COPYDATASTRUCT*>(lparam) : nullptr;
  if (cds && cds->cbData > kMaxWireData) return false;
  SocketAddress addr(path);
  if (!addr.ok()) return false;
  static std::atomic<uint64_t> next_seq{1};
  uint64_t seq = next_seq++;
  // An address of this process means nothing in the other one, so lparam travels as 0 and the
  // receiving Dispatch points it at its own copy of the bytes.
  auto bytes = EncodeWire(kKindSend, seq, msg, wparam, cds ? 0 : lparam, cds);
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  sockaddr_un self{};
  self.sun_family = AF_UNIX;
  int one = 1;
  // Binding with the family alone makes the kernel choose an address, which the reply needs as its
  // target. SO_PASSCRED is set before the send, so that the reply arrives with the credentials
  // checked below.
  bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&self), sizeof(sa_family_t)) == 0 &&  // autobind
            ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &one, sizeof(one)) == 0 &&
            ::sendto(fd, bytes.data(), bytes.size(), 0, addr.addr(), addr.len()) ==
                static_cast<ssize_t>(bytes.size());
  bool answered = false;
  if (ok) {
    uint64_t deadline = SteadyNowMs() + timeout_ms;
    MessageLoop* own = MessageLoop::Current();
    std::vector<uint8_t> buf(sizeof(WireMessage) + 16);
    while (!answered) {
      uint64_t now = SteadyNowMs();
      if (now >= deadline) break;
      // A thread with windows of its own keeps serving messages sent to them while it
      // waits, so two programs sending to each other do not lock up.
      int slice = own ? 2 : static_cast<int>(deadline - now);
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, slice) > 0) {
        ucred cred{};
        bool have_cred = false;
        ssize_t n = ReceiveWithCredentials(fd, buf.data(), buf.size(), &cred, &have_cred, nullptr, nullptr);
        WireMessage w{};
        const uint8_t* data = nullptr;
        // Anything else that arrives is ignored, and the wait goes on to the same deadline.
        if (n > 0 && FromOwnUser(cred, have_cred) && DecodeWire(buf.data(), static_cast<size_t>(n), &w, &data) &&
            w.kind == kKindReply && w.seq == seq) {
          *result = static_cast<LRESULT>(w.lparam);
          answered = true;
        }
      } else if (own) {
        own->ServePendingSends();
      }
    }
  }
  ::close(fd);
  return answered;
}

}  // namespace

// ---------------------------------------------------------------------------
// MessageLoop

MessageLoop::MessageLoop() = default;

// Works in a fixed order: unregister the windows so that no thread finds the loop, wait for the
// threads that hold it, then complete what is left with 0. Emptying the queue before the wait
// would miss a message that a holder still adds, and its sender would go without an answer.
MessageLoop::~MessageLoop() {
  std::vector<uintptr_t> mine;
  {
    Registry& r = Registry::Get();
    std::lock_guard<std::mutex> lock(r.mutex);
    // The ids are collected first, because UnregisterWindow locks the registry itself and erases
    // from the map walked here.
    for (auto& [id, e] : r.windows)
      if (!e.remote && e.loop == this) mine.push_back(id);
  }
  for (uintptr_t id : mine) UnregisterWindow(reinterpret_cast<HWND>(id));
  {
    // No thread finds this loop any more; wait for those that found it before.
    Registry& r = Registry::Get();
    std::unique_lock<std::mutex> lock(r.mutex);
    r.users_cv.wait(lock, [&] { return r.users.find(this) == r.users.end(); });
  }
  std::deque<std::unique_ptr<MessageItem>> left;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    left.swap(queue_);
    queued_bytes_ = 0;
  }
  for (auto& item : left)
    if (item->completion) item->completion->Complete(0);
  if (t_current_loop == this) t_current_loop = nullptr;
}

// Has to run on the thread that will serve the loop. IsLoopThread compares with the id stored
// here, and Current returns the loop only on this thread.
void MessageLoop::BindToCurrentThread() {
  std::lock_guard<std::mutex> lock(mutex_);
  thread_id_ = std::this_thread::get_id();
  bound_ = true;
  t_current_loop = this;
}

MessageLoop* MessageLoop::Current() { return t_current_loop; }

bool MessageLoop::IsLoopThread() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // False on every thread until the loop is bound.
  return bound_ && thread_id_ == std::this_thread::get_id();
}

void MessageLoop::SetWakeHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  wake_hook_ = std::move(hook);
}

// Wakes the loop's own waits through cv_, then calls the hook. The hook runs without the mutex, so
// it may call back into the loop; a copy taken just before SetWakeHook replaces it can still run
// afterwards.
void MessageLoop::NotifyLoop() {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cv_.notify_all();
    hook = wake_hook_;
  }
  if (hook) hook();
}

// Queues the item and wakes the loop, or drops it when either the number of messages or their
// bytes would pass the limit. False means dropped; a send has then already been completed with 0.
bool MessageLoop::Enqueue(std::unique_ptr<MessageItem> item) {
  bool trace = false;
  uint64_t dropped = 0;
  size_t queued = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t bytes = item->copydata.size();
    if (queue_.size() < kMaxQueuedMessages && queued_bytes_ + bytes <= kMaxQueuedBytes) {
      queued_bytes_ += bytes;
      queue_.push_back(std::move(item));
      item = nullptr;
    } else {
      dropped = ++dropped_;
      queued = queue_.size();
      uint64_t now = SteadyNowMs();
      // One line a second at most: a flood must not become a flood of trace lines.
      if (dropped == 1 || now - last_drop_trace_ms_ >= 1000) {
        last_drop_trace_ms_ = now;
        trace = true;
      }
    }
  }
  // The item is null only when the queue took it. Tracing and completing wait until here because
  // the mutex is free; Complete may lock a loop's mutex itself.
  if (!item) {
    NotifyLoop();
    return true;
  }
  if (trace) {
    DebugTraceF("[Window] message queue full (%zu messages): message 0x%X dropped, %llu dropped in all", queued,
                item->msg, static_cast<unsigned long long>(dropped));
  }
  if (item->completion) item->completion->Complete(0);
  return false;
}

uint64_t MessageLoop::dropped_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dropped_;
}

// Calls the handler for one message and completes a waiting sender. The window is looked up only
// now, so a message whose window went away while it was queued ends with 0 and no call.
LRESULT MessageLoop::Dispatch(MessageItem& item) {
  MessageHandler* handler = nullptr;
  {
    Registry& r = Registry::Get();
    std::lock_guard<std::mutex> rl(r.mutex);
    auto it = r.windows.find(Id(item.hwnd));
    if (it != r.windows.end() && !it->second.remote && it->second.loop == this) handler = it->second.handler;
    if (handler) {
      // Marked while the registry's mutex is still held. An unregister thus either came before the
      // lookup, and no handler is called, or it finds the mark in DropWindow and waits for the
      // call to end.
      std::lock_guard<std::mutex> lock(mutex_);
      dispatching_.push_back(item.hwnd);
    }
  }
  LRESULT result = 0;
  if (handler) {
    COPYDATASTRUCT cds{};
    LPARAM lparam = item.lparam;
    if (item.has_copydata) {
      cds.dwData = item.copydata_tag;
      cds.cbData = static_cast<DWORD>(item.copydata.size());
      cds.lpData = item.copydata.empty() ? nullptr : item.copydata.data();
      // Points at the item's own bytes, which live until the handler returns; a handler that needs
      // them longer must copy them.
      lparam = reinterpret_cast<LPARAM>(&cds);
    }
    try {
      // An exception leaves the result at 0, so the loop carries on and the sender still gets an
      // answer.
      result = handler->OnMessage(item.hwnd, item.msg, item.wparam, lparam);
    } catch (...) {
      DebugTraceF("Try catch window message 0x%X", item.msg);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Searched from the back: a handler that sends to its own window is listed twice, and the
    // inner call ends first. The base() of the next reverse iterator is the forward iterator to
    // this same element.
    for (auto it = dispatching_.rbegin(); it != dispatching_.rend(); ++it) {
      if (*it == item.hwnd) {
        dispatching_.erase(std::next(it).base());
        break;
      }
    }
    cv_.notify_all();
  }
  if (item.completion) item.completion->Complete(result);
  return result;
}

LRESULT MessageLoop::DispatchNow(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  MessageItem item;  // the caller's COPYDATASTRUCT is passed as it is: it waits meanwhile
  item.hwnd = hwnd;
  item.msg = msg;
  item.wparam = wparam;
  item.lparam = lparam;
  return Dispatch(item);
}

// Takes the first item or, with sent_only, the first sent one, passing over posted messages, which
// keep their order. The item leaves the queue before its handler runs, so the handler may itself
// queue or serve messages.
bool MessageLoop::ServeOne(bool sent_only) {
  std::unique_ptr<MessageItem> item;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      if (!sent_only || (*it)->sent) {
        item = std::move(*it);
        queued_bytes_ -= item->copydata.size();
        queue_.erase(it);
        break;
      }
    }
  }
  if (!item) return false;
  Dispatch(*item);
  return true;
}

bool MessageLoop::FireDueTimer() {
  HWND hwnd = nullptr;
  uintptr_t id = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (timers_.empty()) return false;
    uint64_t now = CurrentClock().NowMs();
    Timer* best = nullptr;
    for (auto& t : timers_) {
      if (t.due_ms > now) continue;
      // The earliest due time goes first; at equal times the smaller seq wins, which is the timer
      // set or fired longer ago.
      if (!best || t.due_ms < best->due_ms || (t.due_ms == best->due_ms && t.seq < best->seq)) best = &t;
    }
    if (!best) return false;
    hwnd = best->hwnd;
    id = best->id;
    // Counted from now, so missed periods are not made up: a 100 ms timer due at 1000 and served
    // at 1350 fires next at 1450. Moved on before the dispatch, so that the handler can kill or
    // reset its own timer.
    best->due_ms = now + std::max<UINT>(best->elapse_ms, 1);
    best->seq = ++timer_seq_;
  }
  MessageItem item;
  item.hwnd = hwnd;
  item.msg = WM_TIMER;
  item.wparam = id;
  Dispatch(item);
  return true;
}

void MessageLoop::ProcessPending() {
  size_t count;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    count = queue_.size();
  }
  // Only what was queued when the pass began: a handler that posts to itself does not
  // keep the timers waiting.
  for (size_t i = 0; i < count; ++i)
    if (!ServeOne(false)) break;
  size_t due;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    due = timers_.size();
  }
  // Bounded by the number of timers. A handler slower than its timer's period would find the timer
  // due again each time, and the queue would not get its turn.
  for (size_t i = 0; i < due; ++i)
    if (!FireDueTimer()) break;
}

// The earliest due time on the current clock, or nothing when no timer is set.
std::optional<uint64_t> MessageLoop::NextTimerDueMs() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::optional<uint64_t> next;
  for (auto& t : timers_)
    if (!next || t.due_ms < *next) next = t.due_ms;
  return next;
}

int MessageLoop::Run() {
  BindToCurrentThread();
  for (;;) {
    ProcessPending();
    std::unique_lock<std::mutex> lock(mutex_);
    // Tested after the pass, so what was queued when the pass began is still handled; a later
    // message may stay in the queue. Clearing the flag lets Run be called again.
    if (quit_) {
      quit_ = false;
      return quit_code_;
    }
    // timers_changed_ ends the wait when a timer is set or killed from another thread, so that the
    // next due time is worked out afresh. That time is read under this same lock, which is why the
    // flag can be cleared before the wait.
    auto ready = [&] { return quit_ || !queue_.empty() || timers_changed_; };
    std::optional<uint64_t> next;
    for (auto& t : timers_)
      if (!next || t.due_ms < *next) next = t.due_ms;
    timers_changed_ = false;
    if (next) {
      CurrentClock().WaitUntil(lock, cv_, *next, ready);
    } else {
      cv_.wait(lock, ready);
    }
    timers_changed_ = false;
  }
}

// Reports a quit and clears it, for a caller that drives the loop without Run. With no quit
// pending, *code is left as it was.
bool MessageLoop::TakeQuit(int* code) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!quit_) return false;
  quit_ = false;
  if (code) *code = quit_code_;
  return true;
}

void MessageLoop::Quit(int code) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    quit_code_ = code;
  }
  NotifyLoop();
}

// Waits until done() holds and meanwhile runs the messages sent to this loop; posted ones and
// timers stay for later. Handlers run inside the wait, so it belongs on the loop's own thread.
// done() is also called with the mutex held and must not call into the loop.
bool MessageLoop::WaitServingSends(const std::function<bool()>& done, std::optional<uint64_t> deadline_real_ms) {
  for (;;) {
    if (done()) return true;
    if (ServeOne(true)) continue;
    std::unique_lock<std::mutex> lock(mutex_);
    auto ready = [&] {
      if (done()) return true;
      for (auto& item : queue_)
        if (item->sent) return true;
      return false;
    };
    // Tested under the mutex before sleeping. NotifyLoop takes the same mutex after the state has
    // changed, so a wake-up cannot fall between the test and the wait.
    if (ready()) continue;
    if (deadline_real_ms) {
      uint64_t now = SteadyNowMs();
      // The deadline is in real time, whatever clock the timers follow. An answer that came at the
      // last moment still counts.
      if (now >= *deadline_real_ms) return done();
      cv_.wait_for(lock, std::chrono::milliseconds(*deadline_real_ms - now), ready);
    } else {
      cv_.wait(lock, ready);
    }
  }
}

void MessageLoop::ServePendingSends() {
  while (ServeOne(true)) {
  }
}

void MessageLoop::SetTimerFor(HWND hwnd, uintptr_t id, UINT elapse_ms) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // An interval of 0 counts as 1 ms.
    uint64_t due = CurrentClock().NowMs() + std::max<UINT>(elapse_ms, 1);
    bool found = false;
    for (auto& t : timers_) {
      // Window and id together name a timer: setting it again restarts it with the new interval
      // instead of adding a second one.
      if (t.hwnd == hwnd && t.id == id) {
        t.elapse_ms = elapse_ms;
        t.due_ms = due;
        t.seq = ++timer_seq_;
        found = true;
      }
    }
    if (!found) timers_.push_back(Timer{hwnd, id, elapse_ms, due, ++timer_seq_});
    timers_changed_ = true;
  }
  NotifyLoop();
}

// Ticks do not pass through the queue, FireDueTimer dispatches them directly, so after the removal
// there is at most a call already under way and no stale WM_TIMER behind it.
bool MessageLoop::KillTimerFor(HWND hwnd, uintptr_t id) {
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = timers_.begin(); it != timers_.end();) {
      if (it->hwnd == hwnd && it->id == id) {
        it = timers_.erase(it);
        found = true;
      } else {
        ++it;
      }
    }
    timers_changed_ = true;
  }
  NotifyLoop();
  return found;
}

// Removes the window's timers and messages and, on any thread but the loop's, waits for a handler
// call in progress. UnregisterWindow erases the registry entry first, so no new call can begin
// during the wait.
void MessageLoop::DropWindow(HWND hwnd) {
  std::vector<std::unique_ptr<MessageItem>> dropped;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    for (auto it = timers_.begin(); it != timers_.end();)
      it = it->hwnd == hwnd ? timers_.erase(it) : std::next(it);
    for (auto it = queue_.begin(); it != queue_.end();) {
      if ((*it)->hwnd == hwnd) {
        queued_bytes_ -= (*it)->copydata.size();
        dropped.push_back(std::move(*it));
        it = queue_.erase(it);
      } else {
        ++it;
      }
    }
    // On the loop's own thread this may be called from that very handler, and waiting for it to
    // return would not end.
    if (!(bound_ && thread_id_ == std::this_thread::get_id())) {
      // A handler call in progress on the loop thread ends before the caller may free it.
      cv_.wait(lock, [&] {
        for (HWND h : dispatching_)
          if (h == hwnd) return false;
        return true;
      });
    }
  }
  // The mutex is free by now, as Complete may wake a waiter whose loop is this one.
  for (auto& item : dropped)
    if (item->completion) item->completion->Complete(0);
}

// ---------------------------------------------------------------------------
// MessageThread

MessageThread::MessageThread() : loop_(std::make_unique<MessageLoop>()) {
  Event bound(true, false);
  thread_ = std::thread([this, &bound] {
    loop_->BindToCurrentThread();
    bound.Set();
    loop_->Run();
  });
  // Returns only once the loop is bound, so IsLoopThread is right from the first use of the
  // object.
  bound.Wait();
}

MessageThread::~MessageThread() {
  // Quit ends Run, the join waits for a handler still at work, and only then is the loop
  // destroyed, with no thread left inside it.
  loop_->Quit();
  if (thread_.joinable()) thread_.join();
  loop_.reset();
}

// ---------------------------------------------------------------------------
// Windows

bool IsPointerMessage(UINT msg) {
  // Messages whose parameters can hold an address. From another process such a number would be
  // read as an address of this one, so AcceptFromOutside drops them.
  switch (msg) {
    case 0x0001:  // WM_CREATE
    case 0x000C:  // WM_SETTEXT
    case 0x000D:  // WM_GETTEXT
    case 0x001A:  // WM_SETTINGCHANGE
    case 0x0024:  // WM_GETMINMAXINFO
    case 0x002B:  // WM_DRAWITEM
    case 0x002C:  // WM_MEASUREITEM
    case 0x002D:  // WM_DELETEITEM
    case 0x0039:  // WM_COMPAREITEM
    case 0x0046:  // WM_WINDOWPOSCHANGING
    case 0x0047:  // WM_WINDOWPOSCHANGED
    case WM_COPYDATA:
    case 0x004E:  // WM_NOTIFY
    case 0x0053:  // WM_HELP
    case 0x007C:  // WM_STYLECHANGING
    case 0x007D:  // WM_STYLECHANGED
    case 0x0081:  // WM_NCCREATE
    case 0x0083:  // WM_NCCALCSIZE
    case 0x0087:  // WM_GETDLGCODE
    case 0x00B0:  // EM_GETSEL
    case 0x00B2:  // EM_GETRECT
    case 0x00B3:  // EM_SETRECT
    case 0x00B4:  // EM_SETRECTNP
    case 0x00C2:  // EM_REPLACESEL
    case 0x00C4:  // EM_GETLINE
    case 0x00CB:  // EM_SETTABSTOPS
    case 0x0140:  // CB_GETEDITSEL
    case 0x0143:  // CB_ADDSTRING
    case 0x0145:  // CB_DIR
    case 0x0148:  // CB_GETLBTEXT
    case 0x014A:  // CB_INSERTSTRING
    case 0x014C:  // CB_FINDSTRING
    case 0x014D:  // CB_SELECTSTRING
    case 0x0152:  // CB_GETDROPPEDCONTROLRECT
    case 0x0158:  // CB_FINDSTRINGEXACT
    case 0x0180:  // LB_ADDSTRING
    case 0x0181:  // LB_INSERTSTRING
    case 0x0189:  // LB_GETTEXT
    case 0x018C:  // LB_SELECTSTRING
    case 0x018D:  // LB_DIR
    case 0x018F:  // LB_FINDSTRING
    case 0x0191:  // LB_GETSELITEMS
    case 0x0192:  // LB_SETTABSTOPS
    case 0x0196:  // LB_ADDFILE
    case 0x0198:  // LB_GETITEMRECT
    case 0x01A2:  // LB_FINDSTRINGEXACT
    case 0x0214:  // WM_SIZING
    case 0x0216:  // WM_MOVING
    case 0x0219:  // WM_DEVICECHANGE
    case 0x0220:  // WM_MDICREATE
      return true;
    default:
      return false;
  }
}

std::string WindowSocketDir() { return StationRoot() + "/run/windows"; }

// Turns a title into a file name: "Main Window" becomes main%20window, and ".x" becomes %.x. A
// percent sign in the title is written as %25, so the added one cannot be mistaken for it. Titles
// that differ only in ASCII case share one name.
std::string WindowSocketName(std::string_view title) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : title) {
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  if (out.empty() || out[0] == '.') out.insert(0, "%");  // never a hidden or empty name
  return out;
}

HWND RegisterWindow(MessageLoop& loop, MessageHandler* handler, std::string_view title, WindowOptions options) {
  Registry& r = Registry::Get();
  HWND hwnd;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    WindowEntry e;
    e.loop = &loop;
    e.handler = handler;
    e.title = std::string(title);
    e.reachable = options.reachable_from_other_processes;
    e.pointer_messages = std::move(options.pointer_messages);
    hwnd = r.Add(std::move(e));
  }
  // The entry is in the registry before the socket exists, so the first message from outside
  // already finds its window. A failed export leaves socket_fd at -1 and the window usable inside
  // the process.
  if (!title.empty() && options.reachable_from_other_processes) {
    int fd = WindowServer::Get().Export(hwnd, std::string(title));
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.windows.find(Id(hwnd));
    if (it != r.windows.end()) it->second.socket_fd = fd;
  }
  return hwnd;
}

// Called from another thread, it returns only when no handler call for the window is running, so
// the handler may then be destroyed. Called inside the handler, that call is still under way.
// Remote handles are left as they are.
void UnregisterWindow(HWND hwnd) {
  Registry& r = Registry::Get();
  std::optional<LoopRef> loop;
  int fd = -1;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.windows.find(Id(hwnd));
    if (it == r.windows.end() || it->second.remote) return;
    // Held under the lock that removes the entry; otherwise the loop's destructor could finish
    // before DropWindow is called.
    loop.emplace(r, it->second.loop);
    fd = it->second.socket_fd;
    r.windows.erase(it);
  }
  // Runs with the registry's mutex free, because it may join the server thread, and that thread
  // takes the mutex to deliver a message.
  if (fd >= 0) WindowServer::Get().Unexport(fd);
  (*loop)->DropWindow(hwnd);
}

void SetWindowTitle(HWND hwnd, std::string_view title) {
  Registry& r = Registry::Get();
  int old_fd = -1;
  bool reachable = false;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.windows.find(Id(hwnd));
    // An unchanged title keeps its socket, so other processes lose no message to a needless swap.
    if (it == r.windows.end() || it->second.remote || it->second.title == title) return;
    it->second.title = std::string(title);
    old_fd = it->second.socket_fd;
    it->second.socket_fd = -1;
    reachable = it->second.reachable;
  }
  // Other processes find the window under its new title only.
  if (old_fd >= 0) WindowServer::Get().Unexport(old_fd);
  if (!reachable || title.empty()) return;
  int fd = WindowServer::Get().Export(hwnd, std::string(title));
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.windows.find(Id(hwnd));
  if (it != r.windows.end()) {
    it->second.socket_fd = fd;
  } else if (fd >= 0) {
    WindowServer::Get().Unexport(fd);  // unregistered meanwhile
  }
}

std::string GetWindowTitle(HWND hwnd) {
  Registry& r = Registry::Get();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.windows.find(Id(hwnd));
  // For a remote window this is the title that FindWindow was first given, not one asked from the
  // other process.
  return it == r.windows.end() ? std::string() : it->second.title;
}

bool IsWindowHandle(HWND hwnd) {
  std::string path;
  // A remote handle stays in the registry after its program ends, so whether something still
  // listens decides.
  if (RemotePathOf(hwnd, &path)) return SocketIsLive(path);
  return LoopOf(hwnd) != nullptr;
}

}  // namespace platform

using platform::MessageItem;
using platform::MessageLoop;

// Looks among this process's windows first, then for a live socket named after the title. A remote
// window gets a registry entry on first sight, and the same handle again later.
HWND FindWindow(LPCSTR /*class_name*/, LPCSTR title) {
  if (!title) return nullptr;
  auto& r = platform::Registry::Get();
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    HWND best = nullptr;
    for (auto& [id, e] : r.windows) {
      if (e.remote || !platform::EqualsNoCase(e.title, title)) continue;
      HWND h = reinterpret_cast<HWND>(id);
      // The map has no order, but ids only grow, so the smallest belongs to the oldest window.
      if (!best || id < platform::Id(best)) best = h;  // the first registered wins
    }
    if (best) return best;
  }
  std::string path = platform::WindowSocketDir() + "/" + platform::WindowSocketName(title);
  if (!platform::SocketIsLive(path)) return nullptr;
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.remote_by_path.find(path);
  if (it != r.remote_by_path.end()) return reinterpret_cast<HWND>(it->second);
  platform::WindowEntry e;
  e.remote = true;
  e.title = title;
  e.socket_path = path;
  HWND h = r.Add(std::move(e));
  r.remote_by_path[path] = platform::Id(h);
  return h;
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (!hwnd) return FALSE;
  // The hold lasts through Enqueue, so the loop cannot be destroyed while the item goes into its
  // queue.
  if (platform::LoopRef loop(hwnd); loop) {
    if (msg == WM_COPYDATA) return FALSE;  // its data must not outlive the sender's call
    return loop->Enqueue(platform::MakeItem(hwnd, msg, wparam, lparam)) ? TRUE : FALSE;
  }
  std::string path;
  if (platform::RemotePathOf(hwnd, &path)) return platform::RemotePost(path, msg, wparam, lparam) ? TRUE : FALSE;
  return FALSE;
}

namespace {

// Sends to a window of this process and waits; false when the deadline passed first.
bool LocalSend(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, std::optional<UINT> timeout_ms,
               LRESULT* result) {
  platform::LoopRef loop(hwnd);
  if (!loop) return false;
  // On the loop's own thread the handler is called directly, ahead of anything queued and without
  // regard to the time-out; queueing would leave the thread waiting for itself.
  if (loop->IsLoopThread()) {
    MessageLoop* own = loop.get();  // the calling thread's loop: it lives while we run on it
    loop.Release();
    *result = own->DispatchNow(hwnd, msg, wparam, lparam);
    return true;
  }
  auto completion = std::make_shared<platform::SendCompletion>();
  MessageLoop* own = MessageLoop::Current();
  // With a loop of its own the sender serves messages sent to it while it waits, so two threads
  // sending to each other both get on.
  completion->waiter_loop = own;
  auto item = platform::MakeItem(hwnd, msg, wparam, lparam);
  item->sent = true;
  item->completion = completion;
  if (!loop->Enqueue(std::move(item))) return false;  // queue full: no answer
  // A hold kept through the wait could block both sides: the loop's destructor waits for holds
  // before it completes the last queued messages, and this thread would be waiting for such a
  // completion.
  loop.Release();  // the completion carries the answer
  std::optional<uint64_t> deadline;
  if (timeout_ms) deadline = platform::SteadyNowMs() + *timeout_ms;
  bool done;
  if (own) {
    done = own->WaitServingSends([&] { return completion->done.load(); }, deadline);
  } else {
    std::unique_lock<std::mutex> lock(completion->mutex);
    auto pred = [&] { return completion->done.load(); };
    if (deadline) {
      done = completion->cv.wait_for(lock, std::chrono::milliseconds(*timeout_ms), pred);
    } else {
      completion->cv.wait(lock, pred);
      done = true;
    }
  }
  std::lock_guard<std::mutex> lock(completion->mutex);
  // Decided under the completion's mutex, so an answer that came just after the time ran out is
  // still taken. Otherwise abandoned tells a later Complete to leave this thread's loop alone.
  if (!completion->done.load()) {
    completion->abandoned = true;
    return false;
  }
  (void)done;
  *result = completion->result;
  return true;
}

}  // namespace

// Waits without a bound for a local window and up to kRemoteSendTimeoutMs for a remote one. A
// return of 0 may be the handler's answer or a failed send; SendMessageTimeout tells them apart.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (!hwnd) return 0;
  LRESULT result = 0;
  if (platform::LoopOf(hwnd)) {
    LocalSend(hwnd, msg, wparam, lparam, std::nullopt, &result);
    return result;
  }
  std::string path;
  if (platform::RemotePathOf(hwnd, &path))
    platform::RemoteSend(path, msg, wparam, lparam, platform::kRemoteSendTimeoutMs, &result);
  return result;
}

// Nonzero when an answer came, whatever its value. On failure *result is left untouched.
LRESULT SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT /*flags*/, UINT timeout_ms,
                           uintptr_t* result) {
  if (!hwnd) return 0;
  LRESULT r = 0;
  bool ok = false;
  if (platform::LoopOf(hwnd)) {
    ok = LocalSend(hwnd, msg, wparam, lparam, timeout_ms, &r);
  } else {
    std::string path;
    if (platform::RemotePathOf(hwnd, &path)) ok = platform::RemoteSend(path, msg, wparam, lparam, timeout_ms, &r);
  }
  if (ok && result) *result = static_cast<uintptr_t>(r);
  return ok ? 1 : 0;
}

// A send for worker threads: the bound is shorter than the default join of a stop, so a worker
// caught in it can still end in time. No answer reads as 0.
LRESULT SendNotice(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  uintptr_t result = 0;
  if (!SendMessageTimeout(hwnd, msg, wparam, lparam, SMTO_ABORTIFHUNG, platform::kNoticeSendTimeoutMs, &result))
    return 0;
  return static_cast<LRESULT>(result);
}

uintptr_t SetTimer(HWND hwnd, uintptr_t id, UINT elapse_ms, void* must_be_null) {
  // Timers reach a window only as WM_TIMER messages; a call that passes something else here is
  // refused with 0.
  if (must_be_null) return 0;
  platform::LoopRef loop(hwnd);
  if (!loop) return 0;
  loop->SetTimerFor(hwnd, id, elapse_ms);
  // The stored id stays 0 in that case, so KillTimer must be given 0 and not the 1 returned here.
  return id ? id : 1;  // nonzero on success, also for timer id 0
}

BOOL KillTimer(HWND hwnd, uintptr_t id) {
  platform::LoopRef loop(hwnd);
  if (!loop) return FALSE;
  return loop->KillTimerFor(hwnd, id) ? TRUE : FALSE;
}
