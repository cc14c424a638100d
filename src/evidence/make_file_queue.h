// The make-file queue and the violation records, as the producers of evidence use them.
//
// Producers are the decisions of both cameras (speed, no-plate, test-car, soft-trigger
// and maintenance-capture jobs) and the signal-violation objects (signal cases). A
// vehicle is filed in three steps:
//
//   1. Reserve its record. The record of a vehicle is slot (trigger index mod 10) of the
//      camera's queue in VOLQUEUEINFO:
//          VolRecordTicket ticket;
//          if (!ReserveVolRecord(e_pVolQueInfo, queues, camera, trigger_index, &ticket)) ...
//      The reservation clears the record's first 106 bytes and its JPEG sizes, sets
//      cPlateState and cReason to 'Z' and gives the slot a new generation, which the
//      ticket carries. Reserving again (a decision that starts the record over) simply
//      gives a newer ticket.
//   2. Fill it through the ticket:
//          VolInfo* rec = VolRecordOf(e_pVolQueInfo, queues, ticket);  // null: slot taken
//          ... head, byDetector, nCarJpegSize, nPlateJpegSize ...
//          memcpy(VolCarJpeg(*rec), car, size);   // at most kCarJpegBytes
//          memcpy(VolPlateJpeg(*rec), plate, size);  // at most kPlateJpegBytes
//   3. Queue the job:
//          MakeFileRequest job;
//          job.byMakeKind = 2; job.record = ticket; job.cReason = rec->cReason;
//          PushMakeFileJob(e_pMakeFileQue, e_pVolQueInfo, queues, job, log);
//      A signal job also hands its TrackJpegBlock as job.pJobImage.
//
// The queue holds nine waiting jobs (one slot always stays free, or a full queue would
// read empty). A push into a full queue is refused: the refusal is logged and counted
// (MakeFileJobsRefused), the producer learns it from the result, and the job's record is
// freed for the next vehicle. Nothing waiting is ever overwritten.
//
// The file maker copies the record (and its JPEGs) at the start of a job and frees the
// slot afterwards, both only while the generation still matches the job's: a job whose
// record was reserved again for a newer vehicle is refused, and the free never wipes a
// slot reserved for a new vehicle. A signal-violation object that learns of a filled
// record from the main window (0x41A wParam 264, camera x 100 + slot) takes its ticket
// with CurrentVolRecordTicket when it handles that message.
//
// `queues` is the number of queues of the VOLQUEUEINFO block the producer opened
// (QueueCountForCameras(ENF_CAMERA_CNT)). Every function checks camera, slot and
// sizes against it and refuses what lies outside.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sync.h"
#include "platform/win_types.h"
#include "services/shared_records.h"

class CFileManage;

// Capacities of a record's JPEG buffers (the car window of 1024 x 960 grey bytes, and
// the plate JPEG buffer).
inline constexpr size_t kCarJpegBytes = 1024 * 960;
inline constexpr size_t kPlateJpegBytes = 112500;

// The track images of a signal case: the image area (byJobImage) of a signal job.
inline constexpr int kTrackJpegSlots = 8;
inline constexpr size_t kTrackJpegSlotBytes = 320 * 240;

#pragma pack(push, 1)
struct TrackJpegBlock {
  BYTE reserved0[4];
  INT nViolationCode;                  // 4: the five-digit signal code (= dwJobParam1)
  BYTE byTrackLamp;                    // 8: lamp bits at the trigger: 1 red, 2 yellow, 4 left, 8 green
  BYTE reserved9[3];
  INT nDtuRedTime;                     // 12: the DTU's red time of the trigger, 10 ms units
  INT nTrackJpegTotal;                 // 16: sum of the N JPEG byte counts
  BYTE reserved20[4];
  INT nTrackImageCount;                // 24: N, 8 (2 with STREET_TYPE 1)
  INT nRedTimeStart;                   // 28: ms of red when the track started
  INT nRedTimeEnd;                     // 32: ms of red when the track ended
  BYTE reserved36[153664 - 36];
  INT nTrackJpegSize[kTrackJpegSlots];                 // 153664
  BYTE TrackJpeg[kTrackJpegSlots][kTrackJpegSlotBytes];  // 153696
};
#pragma pack(pop)
static_assert(sizeof(TrackJpegBlock) == kJobImageBytes);
static_assert(offsetof(TrackJpegBlock, nViolationCode) == 4);
static_assert(offsetof(TrackJpegBlock, byTrackLamp) == 8);
static_assert(offsetof(TrackJpegBlock, nDtuRedTime) == 12);
static_assert(offsetof(TrackJpegBlock, nTrackJpegTotal) == 16);
static_assert(offsetof(TrackJpegBlock, nTrackImageCount) == 24);
static_assert(offsetof(TrackJpegBlock, nRedTimeStart) == 28);
static_assert(offsetof(TrackJpegBlock, nRedTimeEnd) == 32);
static_assert(offsetof(TrackJpegBlock, nTrackJpegSize) == 153664);
static_assert(offsetof(TrackJpegBlock, TrackJpeg) == 153696);

// ---------------------------------------------------------------------------------------
// Violation records.

struct VolRecordTicket {
  int nVolQueue = -1;     // the camera (0 camera one, 1 camera two)
  int nVolIndex = -1;     // the slot, 0 to 9
  DWORD nGeneration = 0;  // 0 is no reservation
};

// Gives every record of the block its car and plate JPEG buffers (once per record; they
// live as long as the process) and marks each record free ('X' in cPlateState and
// cReason). The file maker calls it when it starts; calling it again changes nothing.
// The records' buffers come from here only: every user relies on their capacities.
void AttachVolRecordBuffers(VolQueueInfo* vol, int queues);

// Reserves the record of a vehicle (see above); false when the camera is outside the
// block or the record has no buffers.
bool ReserveVolRecord(VolQueueInfo* vol, int queues, int camera, int trigger_index, VolRecordTicket* ticket);
// The record of the ticket, or null when its slot was reserved again since (or the ticket
// is not valid for the block).
VolInfo* VolRecordOf(VolQueueInfo* vol, int queues, const VolRecordTicket& ticket);
// The ticket of the reservation the slot holds now; false outside the block or when the
// slot was never reserved.
bool CurrentVolRecordTicket(VolQueueInfo* vol, int queues, int camera, int slot, VolRecordTicket* ticket);
// The record's JPEG buffers (null when it has none).
BYTE* VolCarJpeg(const VolInfo& record);
BYTE* VolPlateJpeg(const VolInfo& record);

// Frees the record of the ticket for the next vehicle, when the slot still holds that
// reservation: the first 106 bytes and the JPEG sizes become 0, the first
// `car_clear_bytes` of the car buffer (at most its capacity) and the first 350 bytes of
// the plate buffer become 0, cPlateState and cReason become 'X'. True when it was freed.
bool ReleaseVolRecord(VolQueueInfo* vol, int queues, const VolRecordTicket& ticket, size_t car_clear_bytes);

// A record that the decision has published, as a thread other than the decision reads it:
// under the queue's mutex (which a reservation of the slot holds while it clears the
// record), and only once the decision has stored a state other than 'Z' (it stores the
// state last, with the shared-word store). Copies the record (not its JPEG bytes) and the
// ticket of the slot's reservation (generation 0 for a slot never reserved); false outside
// the block or while the record is being built.
bool ReadVolRecord(VolQueueInfo* vol, int queues, int camera, int slot, VolInfo* record, VolRecordTicket* ticket);
// Changes a published record's reason and speed mark (0 leaves one as it is), under the
// queue's mutex and while the slot still holds the ticket's reservation. True when it did.
bool MarkVolRecord(VolQueueInfo* vol, int queues, const VolRecordTicket& ticket, char reason, char speed_over);

// Copies the record of the ticket and its JPEG bytes out, while the slot still holds
// that reservation. False (with *why set) when it does not, or when a JPEG size in the
// record exceeds its buffer.
bool CopyVolRecord(VolQueueInfo* vol, int queues, const VolRecordTicket& ticket, VolInfo* record, BYTE* car,
                   BYTE* plate, const char** why);

// ---------------------------------------------------------------------------------------
// Make-file jobs.

struct MakeFileRequest {
  BYTE byMakeKind = 0;  // 1 signal, 2 speed, 3 no plate, 4 truck length, 5 soft trigger,
                        // 6 maintenance capture, 7 signal without a read plate, 9 test car
  VolRecordTicket record;
  char cReason = 0;
  DWORD dwJobParam1 = 0;
  DWORD dwJobParam2 = 0;
  const void* pJobImage = nullptr;  // the job's image (TrackJpegBlock of a signal case)
  size_t nJobImageBytes = 0;        // at most kJobImageBytes; the rest of the area is 0
};

// Queues a job. Refuses (false, with a log line through `log` when given) a full queue,
// a request whose kind, ticket or image size is out of range, and a ticket whose slot
// was reserved again; a refused job's record is freed when it still holds the ticket's
// reservation.
bool PushMakeFileJob(PrepareQueueInfo* queue, VolQueueInfo* vol, int queues, const MakeFileRequest& request,
                     CFileManage* log);

// Takes the next job into *job with the generation of its record's reservation; false
// when the queue is empty. (The file maker's thread.)
bool TakeMakeFileJob(PrepareQueueInfo* queue, MakeFileJob* job, DWORD* generation);

// Jobs refused since the start of the process (full queue or invalid request).
uint32_t MakeFileJobsRefused();

// Set by every accepted push; the file maker's thread waits on it while the queue is empty.
platform::Event& MakeFileQueueEvent();
