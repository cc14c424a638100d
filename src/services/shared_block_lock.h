// The locks of the named blocks that companion programs read while the station writes
// them (LOCALSTATUSINFO, DTUEVENTINFO, TRACKSHAREINFO, RADARPROCESSINFO).
//
// A writer that must leave a group of fields whole holds the block's lock while it writes
// the group; a reader that needs the group whole holds it while it reads. The lock is an
// flock(2) on <root>/run/blocks/<block name>.lock, which companion programs of the
// station's user can take as well (docs/shared-block-locks.md), together with a mutex of
// this process, because flock does not keep apart the threads of one process.
#pragma once

#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>

#include "services/shared_records.h"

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

// Copies the counters of a TRACKSHAREINFO record (bytes 4 to 87), which their writers
// change under the block's lock; the rest of the record has other owners (the lamp mailbox
// and the tracking start, under the same lock; the track queue's head and tail).
inline void CopyTrackShareCounters(TrackShareInfo* to, const TrackShareInfo& from) {
  constexpr size_t first = offsetof(TrackShareInfo, nTrackTaken);
  constexpr size_t end = offsetof(TrackShareInfo, cSignalReason);
  std::memcpy(reinterpret_cast<BYTE*>(to) + first, reinterpret_cast<const BYTE*>(&from) + first, end - first);
}
