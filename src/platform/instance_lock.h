// A named lock that only one process holds at a time; the kernel drops it when the
// holder dies. It stands in for the single-instance named mutex of the original platform.
#pragma once

#include <string>
#include <string_view>

namespace platform {

class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Takes the lock `name` (CP949 text) under <root>/run/. Returns false at once when
  // another holder (this process or another) has it.
  bool TryAcquire(std::string_view name);
  void Release();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform
