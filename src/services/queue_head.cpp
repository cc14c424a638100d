/*
 * Counts and reports the entries that queues turned away. ReportQueueRefused raises the counter of
 * the kind and index, then writes one line to the trace and, when given, the system log. The
 * counters are atomic, so they can be read and cleared without the queue mutex that QueuePush
 * holds while reporting.
 */
#include "services/queue_head.h"

#include <atomic>
#include <cstdio>

#include "platform/trace.h"
#include "services/file_manage.h"

namespace {

constexpr int kKinds = 4;
constexpr int kQueues = 4;
std::atomic<uint32_t> g_refused[kKinds][kQueues];

const char* KindName(QueueKind kind) {
  switch (kind) {
    case QueueKind::kProcess: return "PROCESSQUEUEINFO";
    case QueueKind::kVehicleImage: return "VEHICLEQUEUEINFO";
    case QueueKind::kVolume: return "VOLQUEUEINFO";
    case QueueKind::kMakeFile: return "PREPAREQUEUEINFO";
  }
  return "QUEUE";
}

// Guards the indexing of g_refused; a refusal that fails this test is still traced, with
// refused[0].
bool Valid(QueueKind kind, int queue) {
  const int k = static_cast<int>(kind);
  return k >= 0 && k < kKinds && queue >= 0 && queue < kQueues;
}

}  // namespace

uint32_t QueueRefusedCount(QueueKind kind, int queue) {
  return Valid(kind, queue) ? g_refused[static_cast<int>(kind)][queue].load() : 0;
}

void ResetQueueRefusedCounts() {
  for (auto& row : g_refused) {
    for (auto& count : row) count.store(0);
  }
}

void ReportQueueRefused(QueueKind kind, int queue, const QueueHead& head, CFileManage* log) {
  uint32_t count = 0;
  // fetch_add returns the old value, so the first refusal prints refused[1].
  if (Valid(kind, queue)) count = g_refused[static_cast<int>(kind)][queue].fetch_add(1) + 1;
  char text[160];
  std::snprintf(text, sizeof(text), "[Queue] %s[%d] full, entry refused: start_Q[%d] end_Q[%d] refused[%u]",
                KindName(kind), queue, head.start_Q, head.end_Q, count);
  platform::DebugTrace(text);
  if (log) log->WriteSystemLog(0, text);
}
