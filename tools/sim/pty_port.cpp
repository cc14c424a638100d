/*
 * Creates a pseudo-terminal pair, publishes its slave end as a symlink and moves bytes and frames
 * through the master end. Open must succeed before LinkAs, because the link points at the slave
 * path that Open stores. Both descriptors are non-blocking, so the timeouts come from poll and a
 * steady-clock deadline. Incoming bytes go from ReadSome into the frame reader, which ReadFrame
 * asks for whole frames. Close undoes everything, and Open and the destructor both go through it.
 */
#include "pty_port.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace sim {

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Appends the text of the current errno, so callers report before any cleanup that could change
// it, and set errno themselves where no system call failed.
bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + std::strerror(errno);
  return false;
}

// An unset or empty variable gives the default. Trailing slashes go, so "/srv/x//" becomes
// "/srv/x", but a lone "/" stays.
std::string DefaultRoot() {
  const char* env = std::getenv("TARVELO_ROOT");
  std::string root = (env && *env) ? env : "/var/lib/tarvelo";
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

}  // namespace

PtyPort::~PtyPort() { Close(); }

bool PtyPort::Open(std::string* error) {
  Close();
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ < 0) return Fail(error, "posix_openpt");
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    bool r = Fail(error, "grantpt/unlockpt");
    Close();
    return r;
  }
  char name[128];
  if (::ptsname_r(master_, name, sizeof(name)) != 0) {
    bool r = Fail(error, "ptsname");
    Close();
    return r;
  }
  slave_path_ = name;
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave_ < 0) {
    bool r = Fail(error, "open " + slave_path_);
    Close();
    return r;
  }
  // Raw both ways until the station sets the line up itself: no echo, no translation.
  termios tio{};
  if (::tcgetattr(slave_, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::tcsetattr(slave_, TCSANOW, &tio);
  }
  return true;
}

bool PtyPort::LinkAs(const std::string& port_name, std::string* error, const std::string& root) {
  namespace fs = std::filesystem;
  if (master_ < 0) {
    errno = EBADF;
    return Fail(error, "link before open");
  }
  if (port_name.empty() || port_name.find('/') != std::string::npos) {
    errno = EINVAL;
    return Fail(error, "port name '" + port_name + "'");
  }
  const std::string dir = (root.empty() ? DefaultRoot() : root) + "/dev";
  std::error_code ec;
  fs::create_directories(dir, ec);
  const std::string link = dir + "/" + port_name;
  struct stat st {};
  // lstat looks at the link itself, so a dangling link from an earlier run is found and replaced
  // too; anything that is not a link is refused.
  if (::lstat(link.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      errno = EEXIST;
      return Fail(error, link + " is not a link");
    }
    ::unlink(link.c_str());
  }
  if (::symlink(slave_path_.c_str(), link.c_str()) != 0) return Fail(error, "symlink " + link);
  // Drops the link under a former name only once the new one exists; the comparison keeps a
  // repeated call from deleting the link just made.
  if (!link_path_.empty() && link_path_ != link) ::unlink(link_path_.c_str());
  link_path_ = link;
  return true;
}

void PtyPort::Close() {
  if (!link_path_.empty()) {
    // Remove the link only while it still points at this pair.
    char target[256] = {};
    ssize_t n = ::readlink(link_path_.c_str(), target, sizeof(target) - 1);
    if (n > 0 && slave_path_ == std::string(target, static_cast<size_t>(n))) ::unlink(link_path_.c_str());
    link_path_.clear();
  }
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
  slave_ = master_ = -1;
  slave_path_.clear();
  reader_.Clear();
}

// On false, part of the bytes may already have been sent.
bool PtyPort::Write(const Bytes& bytes, int timeout_ms) {
  if (master_ < 0) return false;
  const int64_t deadline = NowMs() + timeout_ms;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    // The line is full: wait for room, but only for what is left of the whole timeout.
    const int64_t left = deadline - NowMs();
    pollfd p{master_, POLLOUT, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
  }
  return true;
}

bool PtyPort::WaitReadable(int timeout_ms) {
  if (master_ < 0) return false;
  pollfd p{master_, POLLIN, 0};
  // poll also returns a positive count for a hang-up or error alone, hence the POLLIN test.
  return ::poll(&p, 1, timeout_ms) > 0 && (p.revents & POLLIN);
}

Bytes PtyPort::ReadSome(int timeout_ms) {
  Bytes out;
  if (!WaitReadable(timeout_ms)) return out;
  uint8_t buf[4096];
  for (;;) {
    ssize_t n = ::read(master_, buf, sizeof(buf));
    // The non-blocking read fails once the input is drained, which ends the loop.
    if (n <= 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  return out;
}

std::optional<Frame> PtyPort::ReadFrame(int timeout_ms) {
  const int64_t deadline = NowMs() + timeout_ms;
  for (;;) {
    // Buffered frames come first, so even a timeout of 0 can return one.
    if (auto f = reader_.Next()) return f;
    const int64_t left = deadline - NowMs();
    if (left <= 0) return std::nullopt;
    Bytes got = ReadSome(static_cast<int>(left));
    reader_.Push(got);
  }
}

}  // namespace sim
