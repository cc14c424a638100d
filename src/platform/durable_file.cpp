/*
 * Writes a new file completely before linking it to its final name, and creates single folders.
 * WriteNewFile maps the station path, fills and flushes a file that does not have the final name
 * yet, links it into place and then syncs the folder. The link decides between competing writers,
 * since it fails when the name exists.
 */
#include "platform/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/paths.h"

namespace platform {

namespace {

bool WriteAll(int fd, const void* bytes, size_t size) {
  const char* p = static_cast<const char*>(bytes);
  size_t done = 0;
  while (done < size) {
    // A write may take only part of the bytes, so the loop goes on from where it stopped. An
    // interrupted call is repeated, and a write of nothing is reported as EIO so that the caller
    // finds a cause in errno.
    ssize_t n = ::write(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// The new name must reach the disk too, or a power cut could lose a file that was
// reported written.
void SyncFolder(const std::string& dir) {
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  ::fsync(dfd);
  ::close(dfd);
}

bool ProcFdUsable() {
  // An unnamed file gets its name through its entry in /proc/self/fd, so without that folder the
  // temporary name is used instead. The answer is looked up once per process.
  static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
  return usable;
}

}  // namespace

NewFileResult WriteNewFile(std::string_view station_path, const void* bytes, size_t size,
                           const std::function<void()>& before_publish) {
  const std::string target = MapPath(station_path);
  if (target.empty() || target.back() == '/') {
    errno = EINVAL;
    return NewFileResult::kFailed;
  }
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

  struct stat st;
  // lstat does not follow links, so even a dangling symbolic link counts as an existing file. This
  // check only saves work: another writer may still take the name before the link below.
  if (::lstat(target.c_str(), &st) == 0) {
    errno = EEXIST;
    return NewFileResult::kExists;
  }

  // First choice: a file without a name until it is complete.
  int fd = -1;
  std::string tmp;
  if (ProcFdUsable()) {
    fd = ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kStationFileMode);
    // These three errors mean that unnamed files are not supported here and lead to the fallback;
    // another error, such as a missing folder, ends the write.
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return NewFileResult::kFailed;
  }
  if (fd < 0) {
    // A file system without unnamed files: a hidden temporary name beside the target.
    static std::atomic<unsigned> counter{0};
    // The process number and counter keep live writers apart. A name left over from an earlier
    // process gives EEXIST, and the next number is tried.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      tmp = (dir.empty() ? std::string() : dir + "/") + "." + base + ".tmp" + std::to_string(::getpid()) + "-" +
            std::to_string(counter.fetch_add(1));
      fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kStationFileMode);
      if (fd < 0 && errno != EEXIST) return NewFileResult::kFailed;
    }
    if (fd < 0) return NewFileResult::kFailed;
  }

  bool ok = WriteAll(fd, bytes, size) && ::fsync(fd) == 0;
  if (ok && before_publish) before_publish();
  int err = ok ? 0 : errno;
  NewFileResult result = NewFileResult::kFailed;
  if (ok) {
    int rc;
    if (tmp.empty()) {
      char proc[64];
      std::snprintf(proc, sizeof(proc), "/proc/self/fd/%d", fd);
      // AT_SYMLINK_FOLLOW makes the link point to the open file itself and not to the /proc entry.
      rc = ::linkat(AT_FDCWD, proc, AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW);
    } else {
      rc = ::link(tmp.c_str(), target.c_str());
    }
    if (rc == 0) {
      result = NewFileResult::kWritten;
    } else {
      err = errno;
      result = errno == EEXIST ? NewFileResult::kExists : NewFileResult::kFailed;
    }
  }
  // Needed after success too: the file then has two names, and only the temporary one goes.
  if (!tmp.empty()) ::unlink(tmp.c_str());
  ::close(fd);
  if (result == NewFileResult::kWritten) SyncFolder(dir);
  // The clean-up calls may change errno, so the saved cause is put back; it is 0 after success.
  errno = err;
  return result;
}

bool CreateOneDirectory(std::string_view station_path) {
  std::string path = MapPath(station_path);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty()) return false;
  if (::mkdir(path.c_str(), kStationDirMode) == 0) return true;
  struct stat st;
  // An existing name counts only when it is a folder or a link to one.
  return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace platform
