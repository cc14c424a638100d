// Named shared memory in place of the original platform's named file mappings.
//
// A block is a POSIX shared-memory object whose name carries a prefix made from the
// station root, so that two station roots on one machine never share blocks; a
// file-backed block maps a file. Sizes are exactly those asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace platform {

class SharedMemory {
 public:
  SharedMemory() = default;
  ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;
  SharedMemory(SharedMemory&& other) noexcept;
  SharedMemory& operator=(SharedMemory&& other) noexcept;

  // Creates the named block of `size` bytes, zeroed, or opens it when it exists
  // (existed() then says so and its bytes are kept; a smaller existing block is grown).
  // The creator removes the name when it is destroyed. An existing block is adopted
  // (here and by Open) only when it belongs to the station's user and group and others
  // have no access; otherwise the call fails with a trace line and errno EACCES. A
  // file-backed block's file must belong to the station's user; its mode is narrowed to
  // the station's file mask when it is more open.
  bool Create(std::string_view name, size_t size);
  // Opens an existing named block; fails when it does not exist or is smaller than size.
  bool Open(std::string_view name, size_t size);
  // Maps the file at `station_path` (created with zeros when missing or shorter).
  bool CreateFileBacked(std::string_view station_path, size_t size);
  // Maps an existing file; fails when it is missing or shorter than size.
  bool OpenFileBacked(std::string_view station_path, size_t size);
  void Close();

  void* data() const { return data_; }
  size_t size() const { return size_; }
  bool existed() const { return existed_; }
  bool valid() const { return data_ != nullptr; }

  // The system-wide name of a block for this station root (what shm_open sees).
  static std::string SystemName(std::string_view name);

 private:
  void* data_ = nullptr;
  size_t size_ = 0;
  bool existed_ = false;
  std::string unlink_name_;  // set when this object created a named block
};

// Mutex handles and pointers inside shared blocks are 32-bit fields. The field keeps a
// number of this process that LocalHandles maps to the object (0 is no object).
class LocalHandles {
 public:
  // A new recursive mutex owned by the table; its number stays valid for the process.
  static uint32_t CreateMutex();
  static std::recursive_mutex* Mutex(uint32_t handle);
  // Any pointer of this process, kept until Release.
  static uint32_t Register(void* object);
  static void* Lookup(uint32_t handle);
  static void Release(uint32_t handle);
};

// Locks the process-local mutex whose handle lies in a shared block's field.
class LocalMutexLock {
 public:
  explicit LocalMutexLock(uint32_t handle) : mutex_(LocalHandles::Mutex(handle)) {
    if (mutex_) mutex_->lock();
  }
  ~LocalMutexLock() {
    if (mutex_) mutex_->unlock();
  }
  LocalMutexLock(const LocalMutexLock&) = delete;
  LocalMutexLock& operator=(const LocalMutexLock&) = delete;

 private:
  std::recursive_mutex* mutex_;
};

}  // namespace platform
