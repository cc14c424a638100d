// The locks of the named blocks that companion programs read while the station writes
// them (LOCALSTATUSINFO, DTUEVENTINFO, TRACKSHAREINFO).
//
// A writer that must leave a group of fields whole holds the block's lock while it writes
// the group; a reader that needs the group whole holds it while it reads. The lock is an
// flock(2) on <root>/run/blocks/<block name>.lock, which companion programs of the
// station's user can take as well (docs/shared-block-locks.md), together with a mutex of
// this process, because flock does not keep apart the threads of one process.
#pragma once

#include <mutex>
#include <string>

class CShareBlockLock {
 public:
  // Waits for the lock of the block `block_name` ("LOCALSTATUSINFO").
  explicit CShareBlockLock(const char* block_name);
  ~CShareBlockLock();
  CShareBlockLock(const CShareBlockLock&) = delete;
  CShareBlockLock& operator=(const CShareBlockLock&) = delete;

  // The lock file of a block under the current station root.
  static std::string LockFilePath(const char* block_name);

 // One lock of this process (its mutex and lock file).
  struct Entry;

 private:
  Entry* m_entry;
};
