/*
 * Passes vehicle records, and the jobs that file them, between threads through queue blocks.
 * Reserving a slot steps its generation, and the ticket of camera, slot and generation lets later
 * calls tell whether the slot still belongs to the same vehicle. PushMakeFileJob accepts only a
 * ticket that matches and keeps its generation in a side table; TakeMakeFileJob gives it back, so
 * that the taker can form the ticket again to copy and release the record. AttachVolRecordBuffers
 * has to run first, since a slot without both JPEG buffers cannot be reserved.
 */
#include "evidence/make_file_queue.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/shared_memory.h"
#include "platform/trace.h"
#include "services/file_manage.h"
#include "services/matrix.h"
#include "services/queue_head.h"
#include "settings/shared_word.h"

namespace {

// Counted from the start of VolInfo. The buffer handles and nGeneration must lie beyond these
// bytes, because they are still read after the clear.
constexpr size_t kHeadClearBytes = 106;
constexpr size_t kPlateClearBytes = 350;

// The JPEG buffers of the records: made once, kept for the life of the process (the
// records hand out their numbers to every thread of the station).
struct BufferPool {
  std::mutex mutex;
  std::vector<ZeroedBytes> buffers;  // pages come on first write
};
BufferPool& Pool() {
  static BufferPool* pool = new BufferPool;  // never destroyed: threads may use it up to exit
  return *pool;
}

// The generation each queued job carries, per make-file queue (by its mutex number) and
// position. The queue block has no room for it; every job goes through PushMakeFileJob,
// which writes it under the queue's mutex.
struct JobGenerations {
  // Taken inside the QueuePush and QueuePop callbacks, so code that holds it must not call either
  // of them.
  std::mutex mutex;
  // The first push for a queue creates its array filled with zeros, so a position never written
  // reads as generation 0, which no reserved record has.
  std::map<DWORD, std::array<DWORD, kQueueSlots>> table;
};
JobGenerations& Generations() {
  static JobGenerations* g = new JobGenerations;
  return *g;
}

// Counts only requests turned down before they reach the queue; MakeFileJobsRefused adds the
// queue's own refusals.
std::atomic<uint32_t> g_invalid_requests{0};

// Checks the block and the camera only; callers that are given a slot number check its range
// themselves.
bool ValidQueue(VolQueueInfo* vol, int queues, int camera) {
  return vol != nullptr && queues > 0 && camera >= 0 && camera < queues;
}

// A new zeroed buffer and its handle.
DWORD NewBuffer(size_t bytes) {
  ZeroedBytes buffer(AllocZeroedBytes(bytes));
  if (!buffer) throw std::bad_alloc();
  // Read before the move below hands ownership to the pool. The pool drops no entry, so the
  // registered address stays good.
  BYTE* raw = buffer.get();
  BufferPool& pool = Pool();
  std::lock_guard lock(pool.mutex);
  pool.buffers.push_back(std::move(buffer));
  return platform::LocalHandles::Register(raw);
}

void Report(CFileManage* log, const char* text) {
  platform::DebugTrace(text);
  if (log) log->WriteSystemLog(0, text);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Records

void AttachVolRecordBuffers(VolQueueInfo* vol, int queues) {
  // Can be called again: handles that still resolve are kept and only the others get a new buffer.
  // Generation 0 means the slot was never reserved, so only such slots are set to the idle 'X'; a
  // slot in use keeps its state.
  if (!vol) return;
  for (int q = 0; q < queues; ++q) {
    platform::LocalMutexLock lock(vol[q].head.hQueueMutex);
    for (VolInfo& rec : vol[q].pVolInfo) {
      if (!rec.pCarJpeg || !platform::LocalHandles::Lookup(rec.pCarJpeg)) rec.pCarJpeg = NewBuffer(kCarJpegBytes);
      if (!rec.pPlateJpeg || !platform::LocalHandles::Lookup(rec.pPlateJpeg)) rec.pPlateJpeg = NewBuffer(kPlateJpegBytes);
      if (rec.nGeneration == 0) {
        rec.cPlateState = 'X';
        rec.cReason = 'X';
      }
    }
  }
}

BYTE* VolCarJpeg(const VolInfo& record) {
  return static_cast<BYTE*>(platform::LocalHandles::Lookup(record.pCarJpeg));
}

BYTE* VolPlateJpeg(const VolInfo& record) {
  return static_cast<BYTE*>(platform::LocalHandles::Lookup(record.pPlateJpeg));
}

// The slot is the trigger index modulo kQueueSlots, and it is taken over whatever its last
// vehicle's state. Tickets of that vehicle stop matching because the generation changes here.
bool ReserveVolRecord(VolQueueInfo* vol, int queues, int camera, int trigger_index, VolRecordTicket* ticket) {
  if (!ticket || !ValidQueue(vol, queues, camera) || trigger_index < 0) return false;
  const int slot = trigger_index % kQueueSlots;
  VolQueueInfo& q = vol[camera];
  platform::LocalMutexLock lock(q.head.hQueueMutex);
  VolInfo& rec = q.pVolInfo[slot];
  if (!VolCarJpeg(rec) || !VolPlateJpeg(rec)) return false;
  std::memset(&rec, 0, kHeadClearBytes);
  // No pictures yet: the sizes of the slot's last vehicle must not pass for this one's.
  rec.nCarJpegSize = 0;
  rec.nPlateJpegSize = 0;
  rec.cReason = 'Z';
  // While the state is 'Z', ReadVolRecord and MarkVolRecord turn the record away.
  settings::StoreShared(rec.cPlateState, 'Z');
  // The highest value steps to 1, not 0, because 0 stands for a slot never reserved.
  rec.nGeneration = rec.nGeneration + 1 == 0 ? 1 : rec.nGeneration + 1;
  *ticket = VolRecordTicket{camera, slot, rec.nGeneration};
  return true;
}

// The lock ends with the return, so the match is proven for that moment only. CopyVolRecord is the
// way to get contents that belong together.
VolInfo* VolRecordOf(VolQueueInfo* vol, int queues, const VolRecordTicket& ticket) {
  if (!ValidQueue(vol, queues, ticket.nVolQueue) || ticket.nVolIndex < 0 || ticket.nVolIndex >= kQueueSlots) {
    return nullptr;
  }
  VolQueueInfo& q = vol[ticket.nVolQueue];
  platform::LocalMutexLock lock(q.head.hQueueMutex);
  VolInfo& rec = q.pVolInfo[ticket.nVolIndex];
  return ticket.nGeneration != 0 && rec.nGeneration == ticket.nGeneration ? &rec : nullptr;
}

bool CurrentVolRecordTicket(VolQueueInfo* vol, int queues, int camera, int slot, VolRecordTicket* ticket) {
  if (!ticket || !ValidQueue(vol, queues, camera) || slot < 0 || slot >= kQueueSlots) return false;
  VolQueueInfo& q = vol[camera];
  platform::LocalMutexLock lock(q.head.hQueueMutex);
  const DWORD generation = q.pVolInfo[slot].nGeneration;
  if (generation == 0) return false;
  *ticket = VolRecordTicket{camera, slot, generation};
  return true;
}

// The generation is left alone, so the ticket goes on matching after the release until the slot is
// reserved again.
bool ReleaseVolRecord(VolQueueInfo* vol, int queues, const VolRecordTicket& ticket, size_t car_clear_bytes) {
  if (!ValidQueue(vol, queues, ticket.nVolQueue) || ticket.nVolIndex < 0 || ticket.nVolIndex >= kQueueSlots) {
    return false;
  }
  VolQueueInfo& q = vol[ticket.nVolQueue];
  platform::LocalMutexLock lock(q.head.hQueueMutex);
  VolInfo& rec = q.pVolInfo[ticket.nVolIndex];
  if (ticket.nGeneration == 0 || rec.nGeneration != ticket.nGeneration) return false;
  std::memset(&rec, 0, kHeadClearBytes);
  // The car buffer (a zeroed block of NewBuffer) also gives the pages of the cleared
  // part back: a slot holds its JPEG's memory only while it holds a vehicle.
  if (BYTE* car = VolCarJpeg(rec)) ReleaseZeroedBytes(car, std::min(car_clear_bytes, kCarJpegBytes));
  if (BYTE* plate = VolPlateJpeg(rec)) std::memset(plate, 0, kPlateClearBytes);
  rec.nCarJpegSize = 0;
  rec.nPlateJpegSize = 0;
  rec.cReason = 'X';
  settings::StoreShared(rec.cPlateState, 'X');
  return true;
}

// Copies the record with its buffer handles, not the pictures. For a slot never reserved the
// ticket carries generation 0, which CopyVolRecord and ReleaseVolRecord refuse.
bool ReadVolRecord(VolQueueInfo* vol, int queues, int camera, int slot, VolInfo* record, VolRecordTicket* ticket) {
  if (!record || !ValidQueue(vol, queues, camera) || slot < 0 || slot >= kQueueSlots) return false;
  VolQueueInfo& q = vol[camera];
  platform::LocalMutexLock lock(q.head.hQueueMutex);
  const VolInfo& rec = q.pVolInfo[slot];
  if (settings::LoadShared(rec.cPlateState) == 'Z') return false;
  std::memcpy(record, &rec, sizeof(VolInfo));
  if (ticket) *ticket = VolRecordTicket{camera, slot, rec.nGeneration};
  return true;
}

// A zero for reason or speed_over leaves that field as it is.
bool MarkVolRecord(VolQueueInfo* vol, int queues, const VolRecordTicket& ticket, char reason, char speed_over) {
  if (!ValidQueue(vol, queues, ticket.nVolQueue) || ticket.nVolIndex < 0 || ticket.nVolIndex >= kQueueSlots) {
    return false;
  }
  VolQueueInfo& q = vol[ticket.nVolQueue];
  platform::LocalMutexLock lock(q.head.hQueueMutex);
  VolInfo& rec = q.pVolInfo[ticket.nVolIndex];
  if (rec.nGeneration != ticket.nGeneration || settings::LoadShared(rec.cPlateState) == 'Z') return false;
  if (reason != 0) rec.cReason = reason;
  if (speed_over != 0) rec.cSpeedOver = speed_over;
  return true;
}

// The caller's car and plate buffers must hold kCarJpegBytes and kPlateJpegBytes, the largest
// sizes let through. The queue's mutex is held throughout, so no reservation or release can come
// between the record and its pictures. `why` is written only on failure.
bool CopyVolRecord(VolQueueInfo* vol, int queues, const VolRecordTicket& ticket, VolInfo* record, BYTE* car,
                   BYTE* plate, const char** why) {
  const char* dummy = nullptr;
  if (!why) why = &dummy;
  if (!record || !car || !plate) {
    *why = "no copy buffers";
    return false;
  }
  if (!ValidQueue(vol, queues, ticket.nVolQueue) || ticket.nVolIndex < 0 || ticket.nVolIndex >= kQueueSlots) {
    *why = "queue or slot outside the block";
    return false;
  }
  VolQueueInfo& q = vol[ticket.nVolQueue];
  platform::LocalMutexLock lock(q.head.hQueueMutex);
  const VolInfo& rec = q.pVolInfo[ticket.nVolIndex];
  if (ticket.nGeneration == 0 || rec.nGeneration != ticket.nGeneration) {
    *why = "the slot was reserved for another vehicle";
    return false;
  }
  if (rec.nCarJpegSize > kCarJpegBytes || rec.nPlateJpegSize > kPlateJpegBytes) {
    *why = "JPEG size beyond its buffer";
    return false;
  }
  const BYTE* car_src = VolCarJpeg(rec);
  const BYTE* plate_src = VolPlateJpeg(rec);
  if (!car_src || !plate_src) {
    *why = "record without JPEG buffers";
    return false;
  }
  std::memcpy(record, &rec, sizeof(VolInfo));
  std::memcpy(car, car_src, rec.nCarJpegSize);
  std::memcpy(plate, plate_src, rec.nPlateJpegSize);
  return true;
}

// ---------------------------------------------------------------------------------------
// Jobs

uint32_t MakeFileJobsRefused() {
  return QueueRefusedCount(QueueKind::kMakeFile, 0) + g_invalid_requests.load();
}

// One event serves all make-file queues: it tells that a job was queued, not in which queue.
platform::Event& MakeFileQueueEvent() {
  static platform::Event* event = new platform::Event(false, false);
  return *event;
}

// The two ways to fail treat the record differently: an invalid request leaves it untouched, while
// a valid one that the queue does not take releases it. After false the caller cannot count on the
// ticket's record still being filled.
bool PushMakeFileJob(PrepareQueueInfo* queue, VolQueueInfo* vol, int queues, const MakeFileRequest& request,
                     CFileManage* log) {
  const VolRecordTicket& t = request.record;
  const char* invalid = nullptr;
  if (!queue) {
    invalid = "no make-file queue";
  } else if (request.byMakeKind < 1 || request.byMakeKind > 9) {
    invalid = "kind outside 1-9";
  } else if (request.nJobImageBytes > kJobImageBytes || (request.nJobImageBytes > 0 && !request.pJobImage)) {
    invalid = "job image larger than the job's image area";
  } else if (!VolRecordOf(vol, queues, t)) {
    invalid = "record ticket not valid (slot reserved again, or outside the block)";
  }
  if (invalid) {
    // fetch_add returns the count before this refusal, hence the + 1.
    const uint32_t n = g_invalid_requests.fetch_add(1) + 1;
    char text[256];
    std::snprintf(text, sizeof(text), "[MakeFile] job kind %d for record %d/%d refused: %s, refused[%u]",
                  request.byMakeKind, t.nVolQueue, t.nVolIndex, invalid, n);
    Report(log, text);
    return false;
  }

  const bool queued = QueuePush(queue->head, QueueKind::kMakeFile, 0, log, [&](int pos) {
    MakeFileJob& job = queue->job[pos];
    job.byMakeKind = request.byMakeKind;
    job.nVolQueue = t.nVolQueue;
    job.nVolIndex = t.nVolIndex;
    job.cReason = request.cReason;
    job.dwJobParam1 = request.dwJobParam1;
    job.dwJobParam2 = request.dwJobParam2;
    if (request.nJobImageBytes > 0) std::memcpy(job.byJobImage, request.pJobImage, request.nJobImageBytes);
    // Job positions are used again, so the rest of the area is cleared of an earlier job's image;
    // with no image that is the whole area.
    std::memset(job.byJobImage + request.nJobImageBytes, 0, kJobImageBytes - request.nJobImageBytes);
    JobGenerations& g = Generations();
    std::lock_guard lock(g.mutex);
    // The record was checked before the push and may be reserved again while the job waits. The
    // stored generation lets the taker notice that.
    g.table[queue->head.hQueueMutex][pos] = t.nGeneration;
  });
  if (!queued) {
    // The vehicle will not be filed: its record goes back to the decision at once.
    char text[160];
    std::snprintf(text, sizeof(text), "[MakeFile] job kind %d for record %d/%d not queued; record freed",
                  request.byMakeKind, t.nVolQueue, t.nVolIndex);
    Report(log, text);
    ReleaseVolRecord(vol, queues, t, kCarJpegBytes);
    return false;
  }
  // Set only after the push, so that a thread woken by it can find the job.
  MakeFileQueueEvent().Set();
  return true;
}

bool TakeMakeFileJob(PrepareQueueInfo* queue, MakeFileJob* job, DWORD* generation) {
  if (!queue || !job) return false;
  return QueuePop(queue->head, [&](int pos) {
    std::memcpy(job, &queue->job[pos], sizeof(MakeFileJob));
    // Stays 0 when no push was noted for this queue; a ticket made with it is refused by
    // CopyVolRecord.
    DWORD gen = 0;
    JobGenerations& g = Generations();
    std::lock_guard lock(g.mutex);
    auto it = g.table.find(queue->head.hQueueMutex);
    if (it != g.table.end()) {
      gen = it->second[pos];
      // Cleared so that this generation cannot be handed out a second time for the position.
      it->second[pos] = 0;
    }
    if (generation) *generation = gen;
  });
}
