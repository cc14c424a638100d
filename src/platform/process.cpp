#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "platform/text.h"

extern char** environ;

namespace platform {
namespace {

std::string ReadSmallFile(const std::string& path) {
  std::string out;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

std::string_view BaseName(std::string_view p) {
  size_t slash = p.find_last_of("/\\");
  return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

// The comparable form of a program name: lower case, without a trailing ".exe".
std::string NameKey(std::string_view name) {
  std::string s = AsciiLower(BaseName(name));
  if (s.size() > 4 && s.compare(s.size() - 4, 4, ".exe") == 0) s.resize(s.size() - 4);
  return s;
}

struct ProcInfo {
  bool ok = false;
  char state = '?';
  uid_t real_uid = 0;
};

ProcInfo ReadStatus(const std::string& dir) {
  ProcInfo info;
  std::string status = ReadSmallFile(dir + "/status");
  size_t state = status.find("\nState:");
  size_t uid = status.find("\nUid:");
  if (state == std::string::npos || uid == std::string::npos) return info;
  size_t s = status.find_first_not_of(" \t", state + 7);
  if (s == std::string::npos) return info;
  info.state = status[s];
  info.real_uid = static_cast<uid_t>(std::strtoul(status.c_str() + uid + 5, nullptr, 10));
  info.ok = true;
  return info;
}

bool Matches(const std::string& dir, const std::string& want) {
  std::string comm = ReadSmallFile(dir + "/comm");
  if (!comm.empty() && comm.back() == '\n') comm.pop_back();
  if (NameKey(comm) == want) return true;

  // comm is cut at 15 bytes; the executable's path and argv[0] carry the whole name.
  char exe[4096];
  ssize_t n = ::readlink((dir + "/exe").c_str(), exe, sizeof(exe) - 1);
  if (n > 0) {
    std::string_view path(exe, static_cast<size_t>(n));
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.size() > kDeleted.size() && path.substr(path.size() - kDeleted.size()) == kDeleted) {
      path.remove_suffix(kDeleted.size());
    }
    if (NameKey(path) == want) return true;
  }
  std::string cmdline = ReadSmallFile(dir + "/cmdline");
  std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
  return !argv0.empty() && NameKey(argv0) == want;
}

// Direct calls: glibc 2.36's <sys/pidfd.h> lacks C linkage for C++.
int PidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
int PidfdSendSignal(int pidfd, int sig) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

bool Exited(int pidfd, pid_t pid) {
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  ProcInfo info = ReadStatus("/proc/" + std::to_string(pid));
  return !info.ok || info.state == 'Z' || info.state == 'X';
}

struct Target {
  pid_t pid;
  int pidfd;
  bool gone = false;
};

void Signal(const Target& t, int sig) {
  if (t.pidfd >= 0) {
    PidfdSendSignal(t.pidfd, sig);
  } else {
    ::kill(t.pid, sig);
  }
}

// Waits until every target has exited or the time is up; true when all have.
bool WaitForExit(std::vector<Target>& targets, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    bool all = true;
    for (Target& t : targets) {
      if (!t.gone) t.gone = Exited(t.pidfd, t.pid);
      all = all && t.gone;
    }
    if (all) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

namespace {

std::string Canonical(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : p.string();
}

std::string ParentOf(std::string_view path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? std::string() : Canonical(std::string(path.substr(0, slash)));
}

// The process runs a program of `folder` (canonical): its executable, or the first or
// second word of its command line (a script that an interpreter runs), lies there.
bool RunsFromFolder(const std::string& dir, const std::string& folder) {
  char exe[4096];
  ssize_t n = ::readlink((dir + "/exe").c_str(), exe, sizeof(exe) - 1);
  if (n > 0) {
    std::string_view path(exe, static_cast<size_t>(n));
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.size() > kDeleted.size() && path.substr(path.size() - kDeleted.size()) == kDeleted) {
      path.remove_suffix(kDeleted.size());
    }
    if (ParentOf(path) == folder) return true;
  }
  std::string cmdline = ReadSmallFile(dir + "/cmdline");
  size_t start = 0;
  for (int word = 0; word < 2 && start < cmdline.size(); ++word) {
    size_t end = cmdline.find('\0', start);
    if (end == std::string::npos) end = cmdline.size();
    std::string arg = cmdline.substr(start, end - start);
    if (!arg.empty() && arg[0] == '/' && ParentOf(arg) == folder) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::vector<pid_t> FindProcessesByNameIn(std::string_view exe_name, std::string_view station_folder) {
  std::vector<pid_t> found;
  const std::string folder = Canonical(MapPath(station_folder));
  for (pid_t pid : FindProcessesByName(exe_name)) {
    if (RunsFromFolder("/proc/" + std::to_string(pid), folder)) found.push_back(pid);
  }
  return found;
}

bool TerminateProcessById(pid_t pid, int grace_ms) {
  if (pid <= 0 || pid == ::getpid()) return false;
  ProcInfo info = ReadStatus("/proc/" + std::to_string(pid));
  if (!info.ok || info.real_uid != ::getuid()) return false;
  if (info.state == 'Z' || info.state == 'X') return true;
  int fd = PidfdOpen(pid);
  if (fd < 0 && errno == ESRCH) return true;
  std::vector<Target> targets{Target{pid, fd}};
  Signal(targets[0], SIGTERM);
  if (!WaitForExit(targets, grace_ms)) {
    Signal(targets[0], SIGKILL);
    WaitForExit(targets, 1000);
  }
  if (fd >= 0) ::close(fd);
  return targets[0].gone;
}

std::vector<pid_t> FindProcessesByName(std::string_view exe_name) {
  std::vector<pid_t> found;
  std::string want = NameKey(exe_name);
  if (want.empty()) return found;
  DIR* proc = ::opendir("/proc");
  if (!proc) return found;
  const pid_t self = ::getpid();
  const uid_t uid = ::getuid();
  while (dirent* e = ::readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end != '\0' || pid == self) continue;
    std::string dir = std::string("/proc/") + e->d_name;
    ProcInfo info = ReadStatus(dir);
    // A zombie has ended already: only its parent's wait is missing.
    if (!info.ok || info.real_uid != uid || info.state == 'Z' || info.state == 'X') continue;
    if (Matches(dir, want)) found.push_back(static_cast<pid_t>(pid));
  }
  ::closedir(proc);
  return found;
}

int TerminateProcessesByName(std::string_view exe_name, int grace_ms) {
  std::vector<Target> targets;
  for (pid_t pid : FindProcessesByName(exe_name)) {
    // A pidfd keeps naming this process even when its number is used again later.
    int fd = PidfdOpen(pid);
    if (fd < 0 && errno == ESRCH) continue;
    targets.push_back(Target{pid, fd});
  }
  for (const Target& t : targets) Signal(t, SIGTERM);
  if (!WaitForExit(targets, grace_ms)) {
    for (const Target& t : targets) {
      if (!t.gone) Signal(t, SIGKILL);
    }
    WaitForExit(targets, 1000);
  }
  int ended = 0;
  for (const Target& t : targets) {
    if (t.gone) ++ended;
    if (t.pidfd >= 0) ::close(t.pidfd);
  }
  return ended;
}

namespace {

// Collects the exit status of the programs this process started. One thread for all of
// them: it runs while one of them is left, and at exit it is stopped and joined (a
// program still running then is left to the system).
class ChildReaper {
 public:
  static ChildReaper& Get() {
    static ChildReaper* reaper = new ChildReaper();  // lives until the process ends
    return *reaper;
  }

  void Add(pid_t pid) {
    std::lock_guard<std::mutex> lock(mutex_);
    children_.push_back(Child{pid, PidfdOpen(pid)});
    if (running_) {
      Wake();
      return;
    }
    // A thread that ended with its last child is joined before the next one starts.
    if (thread_.joinable()) thread_.join();
    if (stopped_) return;  // at exit: left to the system
    running_ = true;
    thread_ = std::thread([this] { Run(); });
    if (!at_exit_) {
      at_exit_ = true;
      std::atexit([] { ChildReaper::Get().Stop(); });
    }
  }

  void Stop() {
    std::thread thread;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
      Wake();
      thread = std::move(thread_);
    }
    if (thread.joinable()) thread.join();
  }

 private:
  struct Child {
    pid_t pid;
    int pidfd;  // -1 where the kernel has no process descriptors: polled once a second
  };

  ChildReaper() : wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

  void Wake() {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof(one));
  }

  void Run() {
    pthread_setname_np(pthread_self(), "ChildReaper");
    for (;;) {
      std::vector<pollfd> fds{{wake_fd_, POLLIN, 0}};
      bool unwatched = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Collects the children that ended; the thread ends with the last of them.
        for (auto it = children_.begin(); it != children_.end();) {
          int status;
          pid_t r;
          do {
            r = ::waitpid(it->pid, &status, WNOHANG);
          } while (r < 0 && errno == EINTR);
          if (r == it->pid || (r < 0 && errno == ECHILD)) {
            if (it->pidfd >= 0) ::close(it->pidfd);
            it = children_.erase(it);
          } else {
            if (it->pidfd >= 0) {
              fds.push_back({it->pidfd, POLLIN, 0});
            } else {
              unwatched = true;
            }
            ++it;
          }
        }
        if (stopped_ || children_.empty()) {
          running_ = false;
          return;
        }
      }
      if (::poll(fds.data(), fds.size(), unwatched ? 1000 : -1) > 0 && (fds[0].revents & POLLIN)) {
        uint64_t count;
        [[maybe_unused]] ssize_t n = ::read(wake_fd_, &count, sizeof(count));
      }
    }
  }

  std::mutex mutex_;
  std::vector<Child> children_;
  const int wake_fd_;
  bool running_ = false;
  bool stopped_ = false;
  bool at_exit_ = false;
  std::thread thread_;
};

}  // namespace

pid_t StartProgram(std::string_view station_path, const std::vector<std::string>& args) {
  std::string path = MapPath(station_path);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 && path.size() > 4 &&
      AsciiLower(path.substr(path.size() - 4)) == ".exe") {
    path.resize(path.size() - 4);
  }
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;

  std::vector<std::string> arg_utf8;
  arg_utf8.push_back(path);
  for (const std::string& a : args) arg_utf8.push_back(Cp949ToUtf8(a));
  std::vector<char*> argv;
  for (std::string& a : arg_utf8) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);  // no lock or socket leaks over
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return -1;

  // The program runs on its own; the reaper only collects its exit status so that no
  // zombie stays behind.
  ChildReaper::Get().Add(pid);
  return pid;
}

}  // namespace platform
