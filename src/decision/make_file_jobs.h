// How the decisions file a vehicle with the evidence file maker: they reserve the
// vehicle's violation record (slot = trigger index mod 10 of the camera's queue in
// VOLQUEUEINFO), fill it, and queue a make-file job (kind 2 speed or lane violation,
// 3 no or unread plate, 9 test car) in PREPAREQUEUEINFO for the maker's thread.
//
// The decision object goes through a CDecisionJobPort; the default one works on the
// shared blocks as the evidence file maker reads them. Tests put in a port that records
// the jobs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win_types.h"
#include "services/shared_records.h"

class CFileManage;

// Capacities of a violation record's JPEG buffers (a 1024 x 960 grey car window, and the
// plate JPEG).
inline constexpr size_t kVolCarJpegBytes = 1024 * 960;
inline constexpr size_t kVolPlateJpegBytes = 112500;

// A reserved violation record.
struct VolRecordRef {
  int nVolQueue = -1;  // the camera's queue
  int nVolIndex = -1;  // the slot, 0 to 9
  DWORD nGeneration = 0;
};

// One make-file job as the decisions queue it.
struct DecisionJob {
  BYTE byMakeKind = 0;  // 2 speed or lane violation, 3 no or unread plate, 9 test car
  VolRecordRef record;
  char cReason = 0;
  DWORD dwJobParam2 = 0;  // the word at job byte 14 (0 for kinds 2 and 9)
};

class CDecisionJobPort {
 public:
  virtual ~CDecisionJobPort() = default;
  // Gives every record of the first `queues` queues its two JPEG buffers (once; they live
  // as long as the process) and marks the records that never held a vehicle free ('X').
  virtual void AttachRecordBuffers(VolQueueInfo* vol, int queues) = 0;
  // Reserves the record of a vehicle: clears its first 106 bytes and marks it pending
  // ('Z' in the plate state and the reason). False when the camera or index is outside the
  // block or the record has no buffers.
  virtual bool ReserveRecord(VolQueueInfo* vol, int queues, int camera, int trigger_index, VolRecordRef* ref) = 0;
  // The record of a reservation, or null when it no longer holds it.
  virtual VolInfo* RecordOf(VolQueueInfo* vol, int queues, const VolRecordRef& ref) = 0;
  virtual BYTE* CarJpeg(const VolInfo& record) = 0;
  virtual BYTE* PlateJpeg(const VolInfo& record) = 0;
  // Queues the job; false (logged and counted) when the queue is full or the job is not
  // valid for the blocks.
  virtual bool PushJob(PrepareQueueInfo* queue, VolQueueInfo* vol, int queues, const DecisionJob& job,
                       CFileManage* log) = 0;
};

// The records and the make-file queue of the shared blocks.
class CBlockJobPort : public CDecisionJobPort {
 public:
  void AttachRecordBuffers(VolQueueInfo* vol, int queues) override;
  bool ReserveRecord(VolQueueInfo* vol, int queues, int camera, int trigger_index, VolRecordRef* ref) override;
  VolInfo* RecordOf(VolQueueInfo* vol, int queues, const VolRecordRef& ref) override;
  BYTE* CarJpeg(const VolInfo& record) override;
  BYTE* PlateJpeg(const VolInfo& record) override;
  bool PushJob(PrepareQueueInfo* queue, VolQueueInfo* vol, int queues, const DecisionJob& job,
               CFileManage* log) override;
};

// The port the decision object uses when it is given none.
CDecisionJobPort& DefaultDecisionJobs();
