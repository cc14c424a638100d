/*
 * Maps named shared-memory objects and station files into the process, and hands out 32-bit
 * numbers that stand for process-local mutexes and pointers. Each way of opening a block follows
 * one path: drop the old block, get a descriptor, check the owner of an object that already
 * existed, settle the size, then map through a table of views. The descriptor is closed right
 * after mapping, because a mapping outlives it. Closing gives the view back and, in the object
 * that created a named block, removes the name.
 */
#include "platform/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

#include "platform/paths.h"
#include "platform/trace.h"

namespace platform {

namespace {

// FNV-1a: each byte is XORed in before the multiplication, which wraps modulo 2^64. SystemName
// builds object names from the result, so processes that share a block must all compute the same
// value.
uint64_t Fnv1a64(std::string_view s) {
  uint64_t h = 14695981039346656037ull;
  // Taken as unsigned char so that bytes from 0x80 up are not sign-extended into the high bits of
  // the hash.
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

bool SizeOf(int fd, size_t* size) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  *size = static_cast<size_t>(st.st_size);
  return true;
}

// An existing object may be adopted only when the station's user owns it and no one else
// may touch it: a block named first by another local user (the names are predictable)
// would let that user read and write the station's queues. `others` are the mode bits
// that must be clear. A file owned by this user whose mode is merely too open (an older
// run's umask) is tightened instead when `tighten` is set.
bool CheckOwner(int fd, const std::string& what, unsigned others, bool tighten) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  if (st.st_uid == ::geteuid() && (st.st_mode & others) == 0) return true;
  // 07777 strips the file type bits, and ~others can only remove permissions: mode 0666 with
  // others 027 becomes 0640.
  if (st.st_uid == ::geteuid() && tighten && ::fchmod(fd, st.st_mode & 07777 & ~others) == 0) {
    DebugTraceF("[SharedMemory] %s had mode %03o: access of others removed", what.c_str(),
                static_cast<unsigned>(st.st_mode & 0777));
    return true;
  }
  DebugTraceF("[SharedMemory] %s belongs to user %u with mode %03o: refused, it must be the station user's "
              "without access for others",
              what.c_str(), static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_mode & 0777));
  // Set after the trace, which may itself change errno.
  errno = EACCES;
  return false;
}

// The process's views: one mapping per object (device, inode) and size, shared by every
// SharedMemory of the process that opens it, so a block that several parts of the station
// open is mapped, and counted resident, once.
struct ViewTable {
  std::mutex mutex;
  struct View {
    dev_t dev;
    ino_t ino;
    size_t size;
    // MapShared calls not yet matched by UnmapShared.
    int users;
  };
  std::unordered_map<void*, View> by_address;
};

ViewTable& Views() {
  static ViewTable* table = new ViewTable;  // outlives every static SharedMemory
  return *table;
}

// Returns the view this process already has, or maps a new one; null on failure. The lock covers
// both the search and mmap, so two threads opening one block cannot map it twice.
void* MapShared(int fd, size_t size) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return nullptr;
  ViewTable& t = Views();
  std::lock_guard<std::mutex> lock(t.mutex);
  for (auto& [address, view] : t.by_address) {
    // The size is part of the key: one object opened with 4096 and with 8192 bytes gets two views.
    // A mapping keeps its inode alive even after the name is removed, so no new object can carry
    // this pair while the entry stands.
    if (view.dev == st.st_dev && view.ino == st.st_ino && view.size == size) {
      ++view.users;
      return address;
    }
  }
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return nullptr;
  t.by_address[p] = ViewTable::View{st.st_dev, st.st_ino, size, 1};
  return p;
}

void UnmapShared(void* data, size_t size) {
  ViewTable& t = Views();
  std::lock_guard<std::mutex> lock(t.mutex);
  const auto it = t.by_address.find(data);
  if (it != t.by_address.end()) {
    // With two users the first release only lowers the count to 1; the second removes the entry
    // and unmaps.
    if (--it->second.users > 0) return;
    t.by_address.erase(it);
  }
  ::munmap(data, size);
}

}  // namespace

SharedMemory::~SharedMemory() { Close(); }

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      existed_(std::exchange(other.existed_, false)),
      unlink_name_(std::move(other.unlink_name_)) {
  // A moved-from string has unspecified content. Left over, it would make the source's Close
  // remove a name that now belongs to this object.
  other.unlink_name_.clear();
}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
  if (this != &other) {
    Close();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    existed_ = std::exchange(other.existed_, false);
    unlink_name_ = std::move(other.unlink_name_);
    other.unlink_name_.clear();
  }
  return *this;
}

// The hash becomes 16 hex digits, highest first (shift 60, 56, down to 0). A slash is allowed only
// at the start of the name, so "a/b" ends up as "-a_b" after the digits.
std::string SharedMemory::SystemName(std::string_view name) {
  static const char kHex[] = "0123456789abcdef";
  uint64_t h = Fnv1a64(StationRoot());
  std::string out = "/tarvelo-";
  for (int shift = 60; shift >= 0; shift -= 4) out += kHex[(h >> shift) & 0xF];
  out += '-';
  for (char c : name) out += (c == '/') ? '_' : c;
  return out;
}

bool SharedMemory::Create(std::string_view name, size_t size) {
  Close();
  if (size == 0) return false;
  std::string sys = SystemName(name);
  // Another process may remove the name between the two opens; try again then.
  for (int attempt = 0; attempt < 10; ++attempt) {
    // O_EXCL lets exactly one process become the creator; the others get EEXIST and adopt the
    // block below.
    int fd = ::shm_open(sys.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      // ftruncate extends the new object with zero bytes. If sizing or mapping fails, the name is
      // removed again so that no unusable block stays behind.
      if (::ftruncate(fd, static_cast<off_t>(size)) != 0 || !(data_ = MapShared(fd, size))) {
        ::close(fd);
        ::shm_unlink(sys.c_str());
        return false;
      }
      ::close(fd);
      size_ = size;
      existed_ = false;
      unlink_name_ = sys;
      return true;
    }
    if (errno != EEXIST) return false;
    fd = ::shm_open(sys.c_str(), O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == ENOENT) continue;
      return false;
    }
    if (!CheckOwner(fd, sys, 077, false)) {
      ::close(fd);
      return false;
    }
    size_t have = 0;
    // Only grows. Shrinking would take pages away from processes that have them mapped. With 8192
    // bytes present and 4096 asked, the length stays and the first 4096 are mapped.
    bool ok = SizeOf(fd, &have) && (have >= size || ::ftruncate(fd, static_cast<off_t>(size)) == 0);
    if (ok) data_ = MapShared(fd, size);
    ::close(fd);
    // Close left data_ null, so this catches a failed size step as well as a failed mapping.
    if (!data_) return false;
    size_ = size;
    existed_ = true;
    return true;
  }
  return false;
}

bool SharedMemory::Open(std::string_view name, size_t size) {
  Close();
  if (size == 0) return false;
  std::string sys = SystemName(name);
  int fd = ::shm_open(sys.c_str(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) return false;
  if (!CheckOwner(fd, sys, 077, false)) {
    ::close(fd);
    return false;
  }
  size_t have = 0;
  // Never grows the block: touching whole pages past an object's end raises SIGBUS, so a short one
  // is refused.
  if (SizeOf(fd, &have) && have >= size) data_ = MapShared(fd, size);
  ::close(fd);
  if (!data_) return false;
  size_ = size;
  existed_ = true;
  return true;
}

bool SharedMemory::CreateFileBacked(std::string_view station_path, size_t size) {
  Close();
  if (size == 0) return false;
  std::string path = MapPath(station_path);
  bool created = true;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kStationFileMode);
  if (fd < 0 && errno == EEXIST) {
    created = false;
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  }
  if (fd < 0) return false;
  // Only a file found in place is checked; a new one was just made by this process.
  if (!created && !CheckOwner(fd, path, kStationFileMask, true)) {
    ::close(fd);
    return false;
  }
  size_t have = 0;
  bool ok = SizeOf(fd, &have) && (have >= size || ::ftruncate(fd, static_cast<off_t>(size)) == 0);
  if (ok) data_ = MapShared(fd, size);
  ::close(fd);
  if (!data_) {
    // Removes only a file made by this call; an existing one may hold data.
    if (created) ::unlink(path.c_str());
    return false;
  }
  size_ = size;
  existed_ = !created;
  return true;
}

bool SharedMemory::OpenFileBacked(std::string_view station_path, size_t size) {
  Close();
  if (size == 0) return false;
  std::string path = MapPath(station_path);
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  if (!CheckOwner(fd, path, kStationFileMask, true)) {
    ::close(fd);
    return false;
  }
  size_t have = 0;
  if (SizeOf(fd, &have) && have >= size) data_ = MapShared(fd, size);
  ::close(fd);
  if (!data_) return false;
  size_ = size;
  existed_ = true;
  return true;
}

// Removing the name leaves the mappings of other processes intact. The reset at the end makes a
// second call do nothing.
void SharedMemory::Close() {
  if (data_) UnmapShared(data_, size_);
  if (!unlink_name_.empty()) ::shm_unlink(unlink_name_.c_str());
  data_ = nullptr;
  size_ = 0;
  existed_ = false;
  unlink_name_.clear();
}

// ---------------------------------------------------------------------------------------

namespace {

// An entry holds either a mutex or an object, so Mutex gives null for an object's number and
// Lookup gives null for a mutex's.
struct HandleTable {
  std::shared_mutex mutex;
  // Next number to try. After 4294967295 it wraps to 0, which Add skips because 0 means no object;
  // numbers still in use are skipped too.
  uint32_t next = 1;
  struct Entry {
    std::recursive_mutex* mutex = nullptr;  // owned, never freed
    void* object = nullptr;
  };
  std::unordered_map<uint32_t, Entry> entries;

  // Called with the mutex held for writing.
  uint32_t Add(Entry e) {
    while (next == 0 || entries.count(next)) ++next;
    uint32_t h = next++;
    entries.emplace(h, e);
    return h;
  }
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable;  // lives for the whole process
  return *table;
}

}  // namespace

uint32_t LocalHandles::CreateMutex() {
  HandleTable& t = Table();
  auto* m = new std::recursive_mutex;
  std::unique_lock lock(t.mutex);
  return t.Add(HandleTable::Entry{m, nullptr});
}

// The pointer is used after the table lock is dropped, which works because mutexes are neither
// freed nor removed from the table.
std::recursive_mutex* LocalHandles::Mutex(uint32_t handle) {
  HandleTable& t = Table();
  std::shared_lock lock(t.mutex);
  auto it = t.entries.find(handle);
  return it == t.entries.end() ? nullptr : it->second.mutex;
}

uint32_t LocalHandles::Register(void* object) {
  if (!object) return 0;
  HandleTable& t = Table();
  std::unique_lock lock(t.mutex);
  return t.Add(HandleTable::Entry{nullptr, object});
}

// The lock covers only the search. The table does not own the object, so the caller must see to
// its lifetime.
void* LocalHandles::Lookup(uint32_t handle) {
  HandleTable& t = Table();
  std::shared_lock lock(t.mutex);
  auto it = t.entries.find(handle);
  return it == t.entries.end() ? nullptr : it->second.object;
}

// An unknown number is ignored.
void LocalHandles::Release(uint32_t handle) {
  HandleTable& t = Table();
  std::unique_lock lock(t.mutex);
  auto it = t.entries.find(handle);
  // Mutex handles stay valid for the whole process.
  if (it != t.entries.end() && !it->second.mutex) t.entries.erase(it);
}

}  // namespace platform
