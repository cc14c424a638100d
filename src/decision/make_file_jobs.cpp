#include "decision/make_file_jobs.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/shared_memory.h"
#include "platform/trace.h"
#include "services/file_manage.h"
#include "services/queue_head.h"

namespace {

constexpr size_t kHeadClearBytes = 106;

// The JPEG buffers of the records: made once, kept for the life of the process (the
// records hand their numbers to the evidence maker's thread).
struct BufferPool {
  std::mutex mutex;
  std::vector<std::unique_ptr<BYTE[]>> buffers;
};

BufferPool& Pool() {
  static BufferPool* pool = new BufferPool;  // never destroyed: other threads use it up to exit
  return *pool;
}

DWORD NewBuffer(size_t bytes) {
  auto buffer = std::make_unique<BYTE[]>(bytes);
  BYTE* raw = buffer.get();
  BufferPool& pool = Pool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  pool.buffers.push_back(std::move(buffer));
  return platform::LocalHandles::Register(raw);
}

bool ValidQueue(VolQueueInfo* vol, int queues, int camera) {
  return vol != nullptr && queues > 0 && camera >= 0 && camera < queues;
}

}  // namespace

void CBlockJobPort::AttachRecordBuffers(VolQueueInfo* vol, int queues) {
  if (vol == nullptr) return;
  for (int q = 0; q < queues; ++q) {
    platform::LocalMutexLock lock(vol[q].head.hQueueMutex);
    for (VolInfo& rec : vol[q].pVolInfo) {
      const bool fresh = rec.pCarJpeg == 0 && rec.pPlateJpeg == 0;
      if (rec.pCarJpeg == 0 || platform::LocalHandles::Lookup(rec.pCarJpeg) == nullptr)
        rec.pCarJpeg = NewBuffer(kVolCarJpegBytes);
      if (rec.pPlateJpeg == 0 || platform::LocalHandles::Lookup(rec.pPlateJpeg) == nullptr)
        rec.pPlateJpeg = NewBuffer(kVolPlateJpegBytes);
      if (fresh) {
        rec.cPlateState = 'X';
        rec.cReason = 'X';
      }
    }
  }
}

bool CBlockJobPort::ReserveRecord(VolQueueInfo* vol, int queues, int camera, int trigger_index, VolRecordRef* ref) {
  if (ref == nullptr || !ValidQueue(vol, queues, camera) || trigger_index < 0) return false;
  const int slot = trigger_index % kQueueSlots;
  VolQueueInfo& q = vol[camera];
  platform::LocalMutexLock lock(q.head.hQueueMutex);
  VolInfo& rec = q.pVolInfo[slot];
  if (CarJpeg(rec) == nullptr || PlateJpeg(rec) == nullptr) return false;
  std::memset(&rec, 0, kHeadClearBytes);
  rec.cPlateState = 'Z';
  rec.cReason = 'Z';
  *ref = VolRecordRef{camera, slot, 1};
  return true;
}

VolInfo* CBlockJobPort::RecordOf(VolQueueInfo* vol, int queues, const VolRecordRef& ref) {
  if (!ValidQueue(vol, queues, ref.nVolQueue) || ref.nVolIndex < 0 || ref.nVolIndex >= kQueueSlots ||
      ref.nGeneration == 0) {
    return nullptr;
  }
  return &vol[ref.nVolQueue].pVolInfo[ref.nVolIndex];
}

BYTE* CBlockJobPort::CarJpeg(const VolInfo& record) {
  return static_cast<BYTE*>(platform::LocalHandles::Lookup(record.pCarJpeg));
}

BYTE* CBlockJobPort::PlateJpeg(const VolInfo& record) {
  return static_cast<BYTE*>(platform::LocalHandles::Lookup(record.pPlateJpeg));
}

bool CBlockJobPort::PushJob(PrepareQueueInfo* queue, VolQueueInfo* vol, int queues, const DecisionJob& job,
                            CFileManage* log) {
  const bool kind_ok = job.byMakeKind == 2 || job.byMakeKind == 3 || job.byMakeKind == 9;
  if (queue == nullptr || !kind_ok || RecordOf(vol, queues, job.record) == nullptr) {
    char text[160];
    std::snprintf(text, sizeof(text), "[MakeFile] job refused: kind %d, queue %d, record %d", job.byMakeKind,
                  job.record.nVolQueue, job.record.nVolIndex);
    platform::DebugTrace(text);
    if (log != nullptr) log->WriteSystemLog(0, text);
    return false;
  }
  return QueuePush(queue->head, QueueKind::kMakeFile, 0, log, [&](int pos) {
    MakeFileJob& j = queue->job[pos];
    j.byMakeKind = job.byMakeKind;
    j.nVolQueue = job.record.nVolQueue;
    j.nVolIndex = job.record.nVolIndex;
    j.cReason = job.cReason;
    if (job.byMakeKind == 2 || job.byMakeKind == 9) j.dwJobParam2 = job.dwJobParam2;
  });
}

CDecisionJobPort& DefaultDecisionJobs() {
  static CBlockJobPort* port = new CBlockJobPort;
  return *port;
}
