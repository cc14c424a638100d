#include "services/shared_block_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>

#include "platform/paths.h"
#include "platform/trace.h"

struct CShareBlockLock::Entry {
  std::mutex mutex;  // the threads of this process, one at a time
  int fd = -1;       // the lock file, opened once and kept for the process
};

namespace {

struct Table {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<CShareBlockLock::Entry>> entries;  // by lock file path
};

Table& Locks() {
  static Table* table = new Table;  // kept to the end: worker threads may lock up to exit
  return *table;
}

}  // namespace

std::string CShareBlockLock::LockFilePath(const char* block_name) {
  return platform::StationRoot() + "/run/blocks/" + (block_name ? block_name : "") + ".lock";
}

CShareBlockLock::CShareBlockLock(const char* block_name) {
  const std::string path = LockFilePath(block_name);
  Table& t = Locks();
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    auto& slot = t.entries[path];
    if (!slot) slot = std::make_unique<Entry>();
    m_entry = slot.get();
  }
  m_entry->mutex.lock();
  if (m_entry->fd < 0) {
    const std::string run = platform::StationRoot() + "/run";
    ::mkdir(run.c_str(), 0700);
    ::mkdir((run + "/blocks").c_str(), 0700);
    m_entry->fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_entry->fd < 0) platform::DebugTraceF("[Block] lock file %s cannot be opened (%d)", path.c_str(), errno);
  }
  if (m_entry->fd >= 0) {
    while (::flock(m_entry->fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
}

CShareBlockLock::~CShareBlockLock() {
  if (m_entry->fd >= 0) ::flock(m_entry->fd, LOCK_UN);
  m_entry->mutex.unlock();
}
