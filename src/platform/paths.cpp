/*
 * Turns the station's CP949 drive paths into real file-system paths and does the folder, file and
 * disk-space work on them. A station path goes through MapPath, which converts it to UTF-8 and
 * asks DriveRoot, and through it StationRoot, where the drive's folder lies; the helpers then hand
 * the result to POSIX calls or std::filesystem. Nothing is cached, so a changed environment or
 * current directory shows at the next call. Failures come back as return values: the
 * std::filesystem calls that touch the disk get an error_code instead of throwing.
 */
#include "platform/paths.h"

#include <errno.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/text.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

bool HasDriveLetter(std::string_view p) {
  if (p.size() < 2 || p[1] != ':') return false;
  char c = p[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char LowerLetter(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StatPath(std::string_view station_path, struct stat* st) {
  return ::stat(MapPath(station_path).c_str(), st) == 0;
}

}  // namespace

void SetStationFileMask() { ::umask(kStationFileMask); }

namespace {

// Makes every missing folder of a file-system path with the station's folder mode.
bool MakeFolders(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  std::error_code ec;
  if (fs::is_directory(path, ec)) return true;
  // Each pass that stops at a slash or at the end makes one prefix, parents first, because mkdir
  // adds a single level: "/a/b" gives "/a" at pos 2 and "/a/b" at pos 4. Doubled slashes give a
  // prefix ending in '/', which is skipped.
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos < path.size() && path[pos] != '/') continue;
    std::string part = path.substr(0, pos);
    if (part.empty() || part.back() == '/') continue;
    // EEXIST is no failure, since most prefixes usually exist and another process may make one
    // meanwhile. It also covers a plain file of that name, so the final is_directory check
    // decides.
    if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  return fs::is_directory(path, ec);
}

}  // namespace

std::string RunDirectory() {
  std::string run = StationRoot() + "/run";
  // The root must exist first, as the mkdir below makes only the last level.
  MakeFolders(StationRoot(), kStationDirMode);
  if (::mkdir(run.c_str(), 0700) != 0 && errno == EEXIST) {
    struct stat st;
    // Another program of this user may have made it first with a wider mode.
    if (::lstat(run.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 077) != 0) {
      ::chmod(run.c_str(), 0700);
    }
  }
  return run;
}

std::string StationRoot() {
  const char* env = std::getenv("TARVELO_ROOT");
  // An empty variable counts as unset.
  std::string root = (env && *env) ? env : "/var/lib/tarvelo";
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

std::string MapPath(std::string_view station_path) {
  // CP949 trail bytes never take the value of '\\', so replacing it is safe either side of
  // the conversion.
  std::string p = Cp949ToUtf8(station_path);
  std::replace(p.begin(), p.end(), '\\', '/');
  if (!HasDriveLetter(p)) return p;
  size_t rest = 2;
  while (rest < p.size() && p[rest] == '/') ++rest;
  return DriveRoot(p[0]) + "/" + p.substr(rest);
}

std::string DriveRoot(char letter) {
  return StationRoot() + "/" + std::string(1, LowerLetter(letter));
}

char CurrentDriveLetter() {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) return 'd';
  std::string cur = cwd.string();
  std::string root = StationRoot();
  // The current directory is a resolved path; compare it with the resolved root too.
  std::string roots[2] = {root, fs::weakly_canonical(root, ec).string()};
  for (const std::string& r : roots) {
    if (r.empty()) continue;
    // The closing slash keeps a root "/srv/st" from matching a current directory "/srv/station/d".
    std::string prefix = (r == "/") ? r : r + "/";
    if (cur.compare(0, prefix.size(), prefix) != 0) continue;
    std::string_view tail = std::string_view(cur).substr(prefix.size());
    if (tail.empty()) continue;
    char c = tail[0];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // The first component must be exactly one letter: "d" and "d/M3QT2" match, "data" does not.
    if (letter && (tail.size() == 1 || tail[1] == '/')) return LowerLetter(c);
  }
  return 'd';
}

std::string WithDrive(std::string_view station_path, char letter) {
  std::string out(station_path);
  if (HasDriveLetter(out)) out[0] = letter;
  return out;
}

bool CreateDirectoryTree(std::string_view station_path) {
  return MakeFolders(MapPath(station_path), kStationDirMode);
}

bool CreateParentDirectories(std::string_view station_file_path) {
  fs::path parent = fs::path(MapPath(station_file_path)).parent_path();
  if (parent.empty()) return true;
  return MakeFolders(parent.string(), kStationDirMode);
}

bool DriveSpace(char letter, uint64_t* free_bytes, uint64_t* total_bytes) {
  struct statvfs vfs;
  std::string drive = DriveRoot(letter);
  // The root is asked only when the drive's folder fails, and vfs then describes the root's file
  // system.
  if (::statvfs(drive.c_str(), &vfs) != 0 && ::statvfs(StationRoot().c_str(), &vfs) != 0) {
    return false;
  }
  // Free space as an ordinary user may use it, as the original platform reports it.
  if (free_bytes) *free_bytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  if (total_bytes) *total_bytes = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  return true;
}

// Works on the text alone, without touching the disk, by counting depth below the start.
// "d:/a/../../x" goes 1, 0, -1 and is refused; "d:/a/../x" ends at 1 and passes.
bool IsConfinedStationPath(std::string_view station_path) {
  std::string p(station_path);
  std::replace(p.begin(), p.end(), '\\', '/');
  size_t start = 0;
  if (HasDriveLetter(p)) {
    start = 2;
  } else if (!p.empty() && p[0] == '/') {
    return false;
  }
  int depth = 0;
  size_t pos = start;
  while (pos <= p.size()) {
    size_t slash = p.find('/', pos);
    if (slash == std::string::npos) slash = p.size();
    std::string_view part = std::string_view(p).substr(pos, slash - pos);
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    pos = slash + 1;
  }
  return true;
}

bool IsSymbolicLink(std::string_view station_path) {
  struct stat st;
  return ::lstat(MapPath(station_path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Links are followed, and whatever is not a folder counts as a file.
bool FileExists(std::string_view station_path) {
  struct stat st;
  return StatPath(station_path, &st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(std::string_view station_path) {
  struct stat st;
  return StatPath(station_path, &st) && S_ISDIR(st.st_mode);
}

bool CopyFileTo(std::string_view from, std::string_view to, bool fail_if_exists) {
  std::error_code ec;
  auto opts = fail_if_exists ? fs::copy_options::none : fs::copy_options::overwrite_existing;
  return fs::copy_file(MapPath(from), MapPath(to), opts, ec) && !ec;
}

bool DeleteFileAt(std::string_view station_path) {
  return ::unlink(MapPath(station_path).c_str()) == 0;
}

bool RemoveDirectoryTree(std::string_view station_path) {
  std::string p = MapPath(station_path);
  std::error_code ec;
  // symlink_status does not follow a link, so a link to a folder is refused and its target stays
  // untouched.
  if (!fs::is_directory(fs::symlink_status(p, ec))) return false;
  fs::remove_all(p, ec);
  return !ec;
}

std::vector<std::string> ListDirectory(std::string_view station_path, ListKind kind) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(MapPath(station_path), ec);
  if (ec) return names;
  // A failed increment makes the iterator equal to the end, so the names read so far are still
  // returned.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& e = *it;
    if (kind != ListKind::kAll) {
      std::error_code sec;
      // Follows links, so a link to a folder lists as a folder; an entry whose type cannot be read
      // counts as a file.
      bool dir = e.is_directory(sec);
      if (dir != (kind == ListKind::kFolders)) continue;
    }
    names.push_back(Utf8ToCp949(e.path().filename().string()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace platform
