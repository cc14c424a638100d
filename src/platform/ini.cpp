#include "platform/ini.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/paths.h"
#include "platform/text.h"

namespace platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// ---------------------------------------------------------------------------------------
// The parsed file. Offsets point into `bytes`, so that a write can splice the new text
// between untouched bytes.

struct Span {
  size_t off = 0;
  size_t len = 0;
};

struct Line {
  enum Kind : uint8_t { kBlank, kComment, kSection, kKey };
  size_t start = 0;   // first byte of the line
  size_t length = 0;  // content bytes, without the line end
  size_t eol = 0;     // bytes of the line end: 0 (last line), 1 (LF) or 2 (CR-LF)
  Kind kind = kBlank;
  Span name;   // section or key name, trimmed
  Span value;  // key value, trimmed, quotes kept
  bool has_value = false;
};

struct Section {
  Span name;
  size_t header = 0;         // line of "[name]"
  size_t end = 0;            // first line after the section
  size_t last_key = 0;       // last key line (the header when the section has none)
  std::vector<size_t> keys;  // key lines in file order
  std::unordered_map<std::string, size_t> by_name;  // lower-case name -> first key line
};

struct IniFile {
  std::string bytes;
  std::vector<Line> lines;
  std::vector<Section> sections;
  std::unordered_map<std::string, size_t> by_name;  // lower-case name -> first section
  const char* eol = "\r\n";

  std::string_view Text(Span s) const { return std::string_view(bytes).substr(s.off, s.len); }
  size_t LineBegin(size_t i) const { return i < lines.size() ? lines[i].start : bytes.size(); }
  size_t LineAfter(size_t i) const { return lines[i].start + lines[i].length + lines[i].eol; }

  const Section* FindSection(std::string_view name) const {
    auto it = by_name.find(AsciiLower(name));
    return it == by_name.end() ? nullptr : &sections[it->second];
  }
  const Line* FindKey(const Section& s, std::string_view key) const {
    auto it = s.by_name.find(AsciiLower(key));
    return it == s.by_name.end() ? nullptr : &lines[it->second];
  }
};

Span SpanOf(const std::string& bytes, std::string_view part) {
  return Span{static_cast<size_t>(part.data() - bytes.data()), part.size()};
}

std::shared_ptr<IniFile> Parse(std::string bytes) {
  auto f = std::make_shared<IniFile>();
  f->bytes = std::move(bytes);
  const std::string& b = f->bytes;
  bool eol_known = false;
  size_t pos = 0;
  while (pos < b.size()) {
    size_t nl = b.find('\n', pos);
    Line line;
    line.start = pos;
    size_t end = (nl == std::string::npos) ? b.size() : nl;
    line.eol = (nl == std::string::npos) ? 0 : 1;
    if (line.eol && end > pos && b[end - 1] == '\r') {
      --end;
      line.eol = 2;
    }
    line.length = end - pos;
    if (line.eol && !eol_known) {
      f->eol = line.eol == 2 ? "\r\n" : "\n";
      eol_known = true;
    }

    std::string_view t = Trim(std::string_view(b).substr(line.start, line.length));
    size_t close = t.rfind(']');
    if (t.empty()) {
      line.kind = Line::kBlank;
    } else if (t[0] == ';') {
      line.kind = Line::kComment;
    } else if (t[0] == '[' && close != std::string_view::npos) {
      line.kind = Line::kSection;
      line.name = SpanOf(b, Trim(t.substr(1, close - 1)));
    } else {
      line.kind = Line::kKey;
      size_t eq = t.find('=');
      if (eq == std::string_view::npos) {
        line.name = SpanOf(b, t);
      } else {
        line.name = SpanOf(b, Trim(t.substr(0, eq)));
        line.value = SpanOf(b, Trim(t.substr(eq + 1)));
        line.has_value = true;
      }
    }
    f->lines.push_back(line);
    pos = (nl == std::string::npos) ? b.size() : nl + 1;
  }

  // Sections and their keys. Lines before the first section belong to none.
  for (size_t i = 0; i < f->lines.size(); ++i) {
    const Line& line = f->lines[i];
    if (line.kind == Line::kSection) {
      if (!f->sections.empty()) f->sections.back().end = i;
      Section s;
      s.name = line.name;
      s.header = i;
      s.last_key = i;
      f->sections.push_back(std::move(s));
      f->by_name.emplace(AsciiLower(f->Text(line.name)), f->sections.size() - 1);
    } else if (line.kind == Line::kKey && !f->sections.empty()) {
      Section& s = f->sections.back();
      s.last_key = i;
      if (line.name.len == 0) continue;
      s.keys.push_back(i);
      s.by_name.emplace(AsciiLower(f->Text(line.name)), i);
    }
  }
  if (!f->sections.empty()) f->sections.back().end = f->lines.size();
  return f;
}

// ---------------------------------------------------------------------------------------
// The cache of parsed files. An entry is used again while the file keeps its identity
// (device, inode, size, modification and change times). A change made within the time
// stamps' granularity could keep all of these, so a file whose change time is younger
// than kRacyWindowNs at the time it was read is read again on each use until it settles
// (2 s covers the coarsest stamps the station's file systems keep).

constexpr int64_t kRacyWindowNs = 2'000'000'000;
constexpr size_t kMaxCachedFiles = 64;

struct Stamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtime_ns = 0;
  int64_t ctime_ns = 0;
  bool operator==(const Stamp&) const = default;
};

int64_t Ns(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

Stamp StampOf(const struct stat& st) {
  return Stamp{st.st_dev, st.st_ino, st.st_size, Ns(st.st_mtim), Ns(st.st_ctim)};
}

int64_t NowNs() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return Ns(ts);
}

struct CacheEntry {
  Stamp stamp;
  bool trusted = false;
  std::shared_ptr<const IniFile> file;
};

struct Cache {
  std::mutex mutex;  // guards the entries only: no file I/O is done while it is held
  std::unordered_map<std::string, CacheEntry> entries;
};

Cache& TheCache() {
  static Cache* cache = new Cache;  // never destroyed: threads may read settings at exit
  return *cache;
}

void Forget(const std::string& path) {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  cache.entries.erase(path);
}

enum class LoadResult { kOk, kMissing, kError };

bool ReadAll(int fd, std::string* out) {
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof(buf));
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out->append(buf, static_cast<size_t>(n));
  }
}

// The parsed file at `path`, from the cache when it is still valid. Only regular files
// are read, and the open never blocks (a FIFO or a device in place of a settings file
// reads as an error).
LoadResult Load(const std::string& path, std::shared_ptr<const IniFile>* out, struct stat* st_out) {
  Cache& cache = TheCache();
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    int err = errno;
    Forget(path);
    return (err == ENOENT || err == ENOTDIR) ? LoadResult::kMissing : LoadResult::kError;
  }
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto it = cache.entries.find(path);
    if (it != cache.entries.end() && it->second.trusted && it->second.stamp == StampOf(st)) {
      *out = it->second.file;
      if (st_out) *st_out = st;
      return LoadResult::kOk;
    }
  }

  int64_t now = NowNs();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    int err = errno;
    Forget(path);
    return err == ENOENT ? LoadResult::kMissing : LoadResult::kError;
  }
  std::string bytes;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadAll(fd, &bytes);
  ::close(fd);
  if (!ok) {
    Forget(path);
    return LoadResult::kError;
  }
  CacheEntry entry;
  entry.stamp = StampOf(st);
  entry.trusted = entry.stamp.ctime_ns + kRacyWindowNs <= now;
  entry.file = Parse(std::move(bytes));
  *out = entry.file;
  if (st_out) *st_out = st;
  std::lock_guard<std::mutex> lock(cache.mutex);
  if (cache.entries.find(path) == cache.entries.end() && cache.entries.size() >= kMaxCachedFiles) {
    cache.entries.erase(cache.entries.begin());
  }
  cache.entries[path] = std::move(entry);
  return LoadResult::kOk;
}

// The file that a write of `path` replaces: the file a symbolic link points to, so that
// the link stays in place.
std::string WriteTarget(const std::string& path) {
  struct stat lst;
  if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      std::string target = real;
      std::free(real);
      return target;
    }
  }
  return path;
}

void SplitPath(const std::string& path, std::string* dir, std::string* base) {
  size_t slash = path.rfind('/');
  *dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  *base = slash == std::string::npos ? path : path.substr(slash + 1);
}

// The exclusive lock of one file's read-modify-write, held by every thread and process
// of the station that writes the file through these functions: an flock on a lock file
// named by the file's resolved path, in <root>/run/ini (kept out of the settings folders;
// the lock files stay, as removing one would race with a waiting writer).
class WriteLock {
 public:
  explicit WriteLock(const std::string& target) {
    std::string dir, base;
    SplitPath(target, &dir, &base);
    char* real_dir = ::realpath(dir.empty() ? "." : dir.c_str(), nullptr);
    if (!real_dir) return;  // no folder: nothing can be written there
    std::string key = std::string(real_dir) + "/" + base;
    std::free(real_dir);
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : key) {
      h ^= c;
      h *= 1099511628211ull;
    }
    char name[32];
    std::snprintf(name, sizeof(name), "%016llx.lock", static_cast<unsigned long long>(h));
    std::string lock_dir = RunDirectory() + "/ini";
    if (::mkdir(lock_dir.c_str(), 0700) != 0 && errno != EEXIST) return;
    std::string lock_path = lock_dir + "/" + name;
    fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd_ < 0) return;
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
      Close();
      return;
    }
    int rc;
    do {
      rc = ::flock(fd_, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) Close();
  }
  ~WriteLock() { Close(); }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);  // closing the only descriptor drops the lock
    fd_ = -1;
  }
  int fd_ = -1;
};

// Removes the temporary files that writers of this file left when they were killed
// between making and renaming them. Called with the file's WriteLock held, when no live
// writer has one.
void RemoveStaleTemporaries(const std::string& dir, const std::string& base) {
  std::string prefix = "." + base + ".tmp";
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return;
  std::vector<std::string> stale;
  while (dirent* e = ::readdir(d)) {
    if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) stale.emplace_back(e->d_name);
  }
  ::closedir(d);
  for (const std::string& name : stale) ::unlink((dir + name).c_str());
}

// Replaces `target` with `bytes` through a temporary file in the same folder and a
// rename, so that the file is either the old one or the new one, never a part. Called
// with the file's WriteLock held. The file keeps its mode, less what the station's file
// mask takes away; a new file gets the station's file mode.
bool ReplaceFile(const std::string& target, const std::string& bytes, const struct stat* old_st) {
  std::string dir, base;
  SplitPath(target, &dir, &base);
  RemoveStaleTemporaries(dir, base);
  std::string tmp = dir + "." + base + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kStationFileMode);
  if (fd < 0) return false;

  bool ok = true;
  if (old_st) ok = ::fchmod(fd, old_st->st_mode & 07777 & ~kStationFileMask) == 0;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // The data must be on disk before the name points at it, or a power cut could leave an
  // empty settings file.
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(tmp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

// ---------------------------------------------------------------------------------------
// Edits. Each returns the new bytes of the file.

std::string Splice(const std::string& bytes, size_t from, size_t to, std::string_view with) {
  std::string out;
  out.reserve(bytes.size() - (to - from) + with.size());
  out.append(bytes, 0, from);
  out.append(with);
  out.append(bytes, to, std::string::npos);
  return out;
}

std::string SetKey(const IniFile& f, std::string_view section, std::string_view key,
                   std::string_view value) {
  const Section* s = f.FindSection(section);
  if (!s) {
    std::string out = f.bytes;
    if (!out.empty() && out.back() != '\n') out += f.eol;
    out.append("[").append(section).append("]").append(f.eol);
    out.append(key).append("=").append(value).append(f.eol);
    return out;
  }
  if (const Line* k = f.FindKey(*s, key)) {
    // The key keeps its spelling in the file; only the line's content changes.
    std::string line = std::string(f.Text(k->name)) + "=" + std::string(value);
    return Splice(f.bytes, k->start, k->start + k->length, line);
  }
  const Line& after = f.lines[s->last_key];
  std::string insert;
  if (after.eol == 0) insert += f.eol;
  insert.append(key).append("=").append(value).append(f.eol);
  size_t pos = f.LineAfter(s->last_key);
  return Splice(f.bytes, pos, pos, insert);
}

std::string DeleteKey(const IniFile& f, std::string_view section, std::string_view key) {
  const Section* s = f.FindSection(section);
  const Line* k = s ? f.FindKey(*s, key) : nullptr;
  if (!k) return f.bytes;
  size_t index = static_cast<size_t>(k - f.lines.data());
  return Splice(f.bytes, k->start, f.LineAfter(index), "");
}

std::string DeleteSection(const IniFile& f, std::string_view section) {
  std::string out;
  size_t copied = 0;
  for (const Section& s : f.sections) {
    if (!EqualsNoCase(f.Text(s.name), section)) continue;
    size_t from = f.LineBegin(s.header);
    out.append(f.bytes, copied, from - copied);
    copied = f.LineBegin(s.end);
  }
  out.append(f.bytes, copied, std::string::npos);
  return out;
}

// ---------------------------------------------------------------------------------------
// Results into the caller's buffer.

DWORD CopyString(std::string_view s, LPSTR buf, DWORD size) {
  size_t n = std::min<size_t>(s.size(), size - 1);
  std::memcpy(buf, s.data(), n);
  buf[n] = '\0';
  return static_cast<DWORD>(n);
}

// A list of names, each followed by a NUL, and a final NUL. When the list does not fit,
// the last name that fits in part is cut and followed by two NULs, and the result is
// size - 2, as the original platform does.
DWORD CopyList(const std::vector<std::string_view>& names, LPSTR buf, DWORD size) {
  if (size < 2) {
    buf[0] = '\0';
    return 0;
  }
  size_t used = 0;
  for (std::string_view name : names) {
    if (used + name.size() + 2 > size) {
      // A name that ended one byte short of the end leaves no room for a part of the next.
      size_t room = used + 2 <= size ? size - 2 - used : 0;
      std::memcpy(buf + used, name.data(), room);
      buf[size - 2] = '\0';
      buf[size - 1] = '\0';
      return size - 2;
    }
    std::memcpy(buf + used, name.data(), name.size());
    used += name.size();
    buf[used++] = '\0';
  }
  buf[used] = '\0';
  if (used == 0) buf[1] = '\0';
  return static_cast<DWORD>(used);
}

std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace
}  // namespace platform

using platform::IniFile;

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR default_value, LPSTR buf,
                               DWORD size, LPCSTR file) {
  if (!buf || size == 0) return 0;
  std::string_view dflt = default_value ? default_value : "";
  while (!dflt.empty() && (dflt.back() == ' ' || dflt.back() == '\t')) dflt.remove_suffix(1);

  std::shared_ptr<const IniFile> f;
  if (file) platform::Load(platform::MapPath(file), &f, nullptr);

  if (!section) {
    std::vector<std::string_view> names;
    if (f) {
      for (const platform::Section& s : f->sections) {
        if (s.name.len > 0) names.push_back(f->Text(s.name));  // "[]" would end the list
      }
    }
    return platform::CopyList(names, buf, size);
  }
  std::string_view sec = platform::Trim(section);
  const platform::Section* s = f ? f->FindSection(sec) : nullptr;
  if (!key) {
    std::vector<std::string_view> names;
    if (s) {
      for (size_t i : s->keys) names.push_back(f->Text(f->lines[i].name));
    }
    if (names.empty()) return platform::CopyString(dflt, buf, size);
    return platform::CopyList(names, buf, size);
  }
  std::string_view k = platform::Trim(key);
  const platform::Line* line = (s && !k.empty()) ? f->FindKey(*s, k) : nullptr;
  if (!line || !line->has_value) return platform::CopyString(dflt, buf, size);
  return platform::CopyString(platform::Unquote(f->Text(line->value)), buf, size);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT default_value, LPCSTR file) {
  // The value is read as the original platform does: into a small buffer, then parsed.
  char text[30];
  if (GetPrivateProfileStringA(section, key, "", text, sizeof(text), file) == 0) {
    return static_cast<UINT>(default_value);
  }
  const char* p = text;
  while (*p && static_cast<unsigned char>(*p) <= ' ') ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = (*p++ == '-');
  UINT result = 0;
  for (; *p >= '0' && *p <= '9'; ++p) result = result * 10u + static_cast<UINT>(*p - '0');
  return negative ? 0u - result : result;
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
  if (!file) return FALSE;
  // Without a section there is nothing to write; the original platform flushes its cache.
  if (!section) return (!key && !value) ? TRUE : FALSE;
  std::string_view sec = platform::Trim(section);
  std::string_view k = key ? platform::Trim(key) : std::string_view();
  if (platform::HasLineBreak(sec) || platform::HasLineBreak(k)) return FALSE;
  if (key && k.empty()) return FALSE;
  // A key that would read back as a comment, a section or another key's value.
  if (!k.empty() && (k.front() == ';' || k.front() == '[' || k.find('=') != std::string_view::npos)) return FALSE;
  // A value ends at a line break: the rest would become lines (keys, sections) of its own.
  std::string_view v = value ? value : "";
  v = v.substr(0, v.find_first_of("\r\n"));

  std::string path = platform::WriteTarget(platform::MapPath(file));
  // Threads and processes that write the file take turns: each reads what the one
  // before wrote.
  platform::WriteLock write_lock(path);
  if (!write_lock.held()) return FALSE;
  std::shared_ptr<const IniFile> f;
  struct stat st;
  platform::LoadResult r = platform::Load(path, &f, &st);
  if (r == platform::LoadResult::kError) return FALSE;
  bool exists = r == platform::LoadResult::kOk;
  if (!exists) f = platform::Parse(std::string());

  std::string bytes;
  if (!key) {
    bytes = platform::DeleteSection(*f, sec);
  } else if (!value) {
    bytes = platform::DeleteKey(*f, sec, k);
  } else {
    bytes = platform::SetKey(*f, sec, k, v);
  }
  if (bytes == f->bytes && (exists || !key || !value)) return TRUE;
  // A read-only file is not written (the rename below would replace it regardless of its
  // mode); no write bit at all is the read-only mark, which binds the superuser too.
  if (exists && ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0)) return FALSE;
  bool ok = platform::ReplaceFile(path, bytes, exists ? &st : nullptr);
  platform::Forget(path);
  return ok ? TRUE : FALSE;
}
