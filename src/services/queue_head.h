// Writing and reading the ten-slot queues of the shared blocks.
//
// A queue is empty when start_Q equals end_Q, so it can hold nine waiting entries: a
// tenth write would make the two indexes equal and the queue would read empty, losing
// every waiting entry. QueuePush therefore refuses an entry while nine wait; the refusal
// is traced, written to the system log when a file manager is given, and counted per
// queue so that the status can show it.
#pragma once

#include <cstdint>

#include "platform/shared_memory.h"
#include "services/shared_records.h"

class CFileManage;

enum class QueueKind { kProcess = 0, kVehicleImage = 1, kVolume = 2, kMakeFile = 3 };

constexpr int QueueNext(int index) { return (index + 1) % kQueueSlots; }

inline bool QueueIndexValid(int index) { return index >= 0 && index < kQueueSlots; }
inline bool QueueEmpty(const QueueHead& head) { return head.start_Q == head.end_Q; }
// Nine entries wait: one more would make the queue read empty.
inline bool QueueFull(const QueueHead& head) { return QueueNext(head.start_Q) == head.end_Q; }
inline int QueueWaiting(const QueueHead& head) {
  return ((head.start_Q - head.end_Q) % kQueueSlots + kQueueSlots) % kQueueSlots;
}

// Entries refused by QueuePush since the start of the process, per queue kind and index
// (queue index 0 to 3).
uint32_t QueueRefusedCount(QueueKind kind, int queue);
// Test aid: clears the counts.
void ResetQueueRefusedCounts();

// Writes the refusal's trace and log lines and counts it. Used by QueuePush.
void ReportQueueRefused(QueueKind kind, int queue, const QueueHead& head, CFileManage* log);

// Inserts one entry: under the head's mutex, when the queue has room, calls fill(pos)
// with the position start_Q and advances start_Q. A full queue, or a head whose indexes
// are out of range, refuses the entry (ReportQueueRefused) and returns false.
template <typename Fill>
bool QueuePush(QueueHead& head, QueueKind kind, int queue, CFileManage* log, Fill&& fill) {
  platform::LocalMutexLock lock(head.hQueueMutex);
  if (!QueueIndexValid(head.start_Q) || !QueueIndexValid(head.end_Q) || QueueFull(head)) {
    ReportQueueRefused(kind, queue, head, log);
    return false;
  }
  fill(head.start_Q);
  head.start_Q = QueueNext(head.start_Q);
  return true;
}

// Takes one entry: under the head's mutex, when the queue is not empty, calls take(pos)
// with the position end_Q and advances end_Q. Returns false for an empty queue or a head
// whose indexes are out of range.
template <typename Take>
bool QueuePop(QueueHead& head, Take&& take) {
  platform::LocalMutexLock lock(head.hQueueMutex);
  if (!QueueIndexValid(head.start_Q) || !QueueIndexValid(head.end_Q) || QueueEmpty(head)) return false;
  take(head.end_Q);
  head.end_Q = QueueNext(head.end_Q);
  return true;
}
