// The signal-violation object: tracking starts, finished tracks, the join with the plate
// record, the make-file jobs and the speed road.
#include "signal/signal_violation.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "evidence/make_file_queue.h"
#include "platform/clock.h"
#include "platform/shared_memory.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "services/file_manage.h"
#include "services/jpeg_codec.h"
#include "services/shared_block_lock.h"
#include "settings/local_info_set.h"
#include "settings/shared_word.h"

namespace {

// One mutex per camera for the head and tail of its track queue. They are ordinary process
// mutexes, so they order the threads of this process only, although the queue itself lies in
// shared memory.
std::mutex g_track_queue_locks[4];

// The record's slot index (byte 11) and camera (byte 8).
int RecordSlot(const VolInfo& r) { return r.LocalAddress[4]; }
int RecordCamera(const VolInfo& r) { return r.LocalAddress[1]; }

// The plate text of a record as a NUL-terminated string.
std::string PlateOf(const VolInfo& r) {
  // The zeroed buffer supplies the terminator, which holds only while szPlateNumber is shorter
  // than these 16 bytes.
  char text[16] = {};
  std::memcpy(text, r.szPlateNumber, sizeof(r.szPlateNumber));
  return text;
}

// The speed is three characters without a terminator, so they are copied before atoi reads them:
// "087" gives 87. Blank or non-numeric text gives 0, which then counts as no speeding.
int SpeedOf(const VolInfo& r) {
  char text[4] = {};
  std::memcpy(text, r.szSpeed, 3);
  return std::atoi(text);
}

time_t NowSeconds() { return static_cast<time_t>(platform::CurrentClock().NowMs() / 1000); }

// The values of a slot with no track result. bFinished 0 and byLane 255 each make
// MakeSignalViolationResult wait, so a plate record that arrives first does not join an earlier
// vehicle's result.
void EmptyMatch(TRACKMATCHINFO& m) {
  std::memset(&m, 0, sizeof(m));
  m.nSlot = -1;
  m.nCarSlot = -1;
  m.nViolationCode = -1;
  m.byLane = 255;
  m.bFinished = 0;
  m.byImageCount = 255;
  m.triggerIndex = 0;
}

}  // namespace

// The mask keeps the index inside the four locks for whatever number comes in. Camera 4 would
// share the lock of camera 0, so range checks remain the caller's job.
std::mutex& TrackQueueLock(int camera) { return g_track_queue_locks[camera & 3]; }

// The settings pointer is used without a null check throughout, so it must be valid and outlive
// this object. The view and the status lines may be null: their uses here are guarded.
CSignalViolation::CSignalViolation(int camera, CLocalInfoSet* settings, CSignalMainView* view,
                                   CSignalStatusLines* status)
    : m_nCamera(std::clamp(camera, 0, 3)), m_pEnforceSet(settings), m_pView(view), m_pStatus(status) {
  m_pFileManage = std::make_unique<CFileManage>(settings, 0, 0);
  OpenPrepareQueueInfo();
  OpenLocalStatusInfo();
  OpenTrackShareInfo();
  OpenTrackQueueInfo();
  OpenVolQueueInfo();
  OpenDtuStatusInfo();
  // What the opened blocks hold: every index from outside is checked against these.
  if (m_hVolQueueInfo && e_pVolQueInfo) m_nVolQueues = static_cast<int>(GetShareMemSize(m_hVolQueueInfo) / kVolQueueUnit);
  if (m_hTrackShareInfo && e_TrackShareMMF) {
    // Integer division drops an incomplete trailing unit, so a block of two and a half units
    // counts as two cameras.
    m_nShareCameras = static_cast<int>(GetShareMemSize(m_hTrackShareInfo) / kTrackShareUnit);
  }
  if (m_hTrackQueueInfo && e_TrackQueueMMF) {
    m_nQueueCameras = static_cast<int>(GetShareMemSize(m_hTrackQueueInfo) / kTrackQueueUnit);
  }
  // The three tables have ten entries each. The match and image tables are indexed by the trigger
  // index modulo 10, while the request table is filled at the position given by startQue and
  // searched by nSlot.
  m_pDtuVehicleTable.assign(10, TRACKREQUESTINFO{});
  m_pImageQue.resize(10);
  m_pTrackMatchTable.assign(10, TRACKMATCHINFO{});
  for (int k = 0; k < 10; ++k) {
    // 255 marks a free entry. TrackingResultRecv searches for slots 0 to 9, so a free entry cannot
    // match.
    m_pDtuVehicleTable[k].nSlot = 255;
    std::memset(&m_pImageQue[k], 0, sizeof(TRACKIMAGEINFO));
    m_pImageQue[k].nSlot = 255;
    // The match entries start as zeros rather than through EmptyMatch. The join still waits on
    // them, because bFinished is 0 and it treats lane 0 like lane 255.
    std::memset(&m_pTrackMatchTable[k], 0, sizeof(TRACKMATCHINFO));
  }
  ResetLampState();
}

// Defined here, where file_manage.h is included, because destroying the unique_ptr needs the
// complete CFileManage type.
CSignalViolation::~CSignalViolation() = default;

// ---- Helpers ----

void CSignalViolation::WriteSignalLog(int to_file, time_t, const char* text) {
  // Every line goes to the debug trace; a nonzero to_file adds it to the system log as well. The
  // time argument is ignored.
  platform::DebugTrace(text);
  if (to_file && m_pFileManage) m_pFileManage->WriteSystemLog(0, text);
}

// Message, Signal and Lane do nothing without status lines, so callers need no check of their own.
void CSignalViolation::Message(const char* text) {
  if (m_pStatus) m_pStatus->SetMessageText(m_nCamera, text);
}
void CSignalViolation::Signal(const char* text) {
  if (m_pStatus) m_pStatus->SetSignalText(m_nCamera, text);
}
void CSignalViolation::Lane(const char* text) {
  if (m_pStatus) m_pStatus->SetLaneText(m_nCamera, text);
}

int CSignalViolation::VolQueues() const { return m_nVolQueues; }

// Returns a pointer into the live shared block, or null for a missing block or an index out of
// range. Other threads change what it points to, so the cases here decide on a copy from
// WholeRecord and use this mainly as a range check.
VolInfo* CSignalViolation::Record(int camera, int index) const {
  if (!e_pVolQueInfo || camera < 0 || camera >= m_nVolQueues || index < 0 || index >= kQueueSlots) return nullptr;
  return &e_pVolQueInfo[camera].pVolInfo[index];
}

// False covers both a position that does not exist and a record that cannot be read whole yet. The
// copy is only meaningful after true. The ticket names the reservation that was read and may be
// null when the caller will not free or mark the record.
bool CSignalViolation::WholeRecord(int camera, int index, VolInfo* copy, VolRecordTicket* ticket) const {
  // The decision fills a record in the state 'Z' from its own thread and changes the state
  // last, and reserves the slot again (clearing the record) for a later vehicle under the
  // queue's mutex: the record is copied under that mutex, once its state has left 'Z'.
  if (!Record(camera, index)) return false;
  return ReadVolRecord(e_pVolQueInfo, m_nVolQueues, camera, index, copy, ticket);
}

// Without an opened queue the outputs are left as they were, so callers set them beforehand.
// Either pointer may be null.
void CSignalViolation::MakeFileQueuePositions(int* write, int* read) const {
  if (!e_pMakeFileQue) return;
  // The file maker takes jobs from its own thread: the head is read under the queue's mutex.
  platform::LocalMutexLock lock(e_pMakeFileQue->head.hQueueMutex);
  if (write) *write = e_pMakeFileQue->head.start_Q;
  if (read) *read = e_pMakeFileQue->head.end_Q;
}

int CSignalViolation::LaneMode(int camera) const {
  if (camera < 0 || camera > 3) return -1;
  // The setting counts lanes from 1: a camera whose value is 2 reads ENFORCE_MODE[1], and 0 gives
  // lane -1 and so the result -1. The mode -1 passes neither the signal test (3 or 5) nor the
  // speed test (1 or 3), so no job is made for such a camera.
  const int lane = m_pEnforceSet->nCamLoopChasun[camera] - 1;
  if (lane < 0 || lane > 3) return -1;
  return settings::LoadShared(m_pEnforceSet->ENFORCE_MODE[lane]);
}

// Clears only this object's match and image entries, not the shared plate record. It is used alone
// after a queued job, when the file maker still needs the record; DropCase is the call that gives
// up both.
void CSignalViolation::FreeSlot(int slot) {
  if (slot < 0 || slot >= 10) return;
  EmptyMatch(m_pTrackMatchTable[slot]);
  std::memset(&m_pImageQue[slot], 0, sizeof(TRACKIMAGEINFO));
  m_pImageQue[slot].nSlot = 255;
}

// Frees a plate record by the most exact means available: the reservation the case read, else the
// one the slot holds now, else a plain wipe of an unreserved record. Passing the ticket matters
// whenever time has passed since the read, since only it tells this vehicle's record from a newer
// one in the same slot.
void CSignalViolation::ClearVolRecord(int camera, int index, const VolRecordTicket* read) {
  VolInfo* r = Record(camera, index);
  if (!r) return;
  const CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
  // The car picture is cleared over the configured width times height, with negative sizes taken
  // as 0 and the result capped at the picture buffer. Without the memory settings it is 0 and no
  // car picture bytes are cleared.
  size_t car_bytes = mem ? static_cast<size_t>(std::max(0, mem->nCarImageWidth)) * std::max(0, mem->nCarImageHeight) : 0;
  car_bytes = std::min<size_t>(car_bytes, kCarJpegBytes);
  // A reserved record is freed through its reservation (the one the case read, when it
  // read one), so that a newer vehicle's reservation of the slot is never wiped.
  if (read != nullptr && read->nGeneration != 0) {
    ReleaseVolRecord(e_pVolQueInfo, m_nVolQueues, *read, car_bytes);
    return;
  }
  VolRecordTicket ticket;
  if (CurrentVolRecordTicket(e_pVolQueInfo, m_nVolQueues, camera, index, &ticket)) {
    ReleaseVolRecord(e_pVolQueInfo, m_nVolQueues, ticket, car_bytes);
    return;
  }
  // No reservation exists here, so the header and both pictures are wiped by hand. The state 'X'
  // is stored last, so a thread that sees it finds the other fields already reset, and
  // RecordWaiting rejects the record from then on.
  std::memset(r, 0, 106);
  if (BYTE* car = VolCarJpeg(*r)) std::memset(car, 0, car_bytes);
  if (BYTE* plate = VolPlateJpeg(*r)) std::memset(plate, 0, 350);
  r->cReason = 'X';
  settings::StoreShared(r->cPlateState, 'X');
}

// Ends a case that yields no evidence file: the shared record and the slot's entries go together.
// The index serves as both record index and slot, which works because both are the trigger index
// modulo 10.
void CSignalViolation::DropCase(int camera, int index, const VolRecordTicket* read) {
  ClearVolRecord(camera, index, read);
  FreeSlot(index);
}

// Checks a job's reservation and pushes the job. On false nothing has been freed, so the caller
// must still end the case, which the callers here do with DropCase.
bool CSignalViolation::QueueJob(const JobRequest& job) {
  if (!e_pMakeFileQue) {
    WriteSignalLog(1, 0, "[SignalVOL] PREPAREQUEUEINFO 없음: 파일 작업을 넣지 못함");
    return false;
  }
  // The job names the reservation of the record the case read; the file maker files it
  // only while the slot still holds that reservation.
  MakeFileRequest request;
  request.record = job.record;
  // The ticket has to name the same camera and index as the job and still be held by the slot.
  // Without this test a slot reserved again in the meantime would put the newer vehicle's record
  // under the older vehicle's job.
  if (!Record(job.camera, job.index) || job.record.nVolQueue != job.camera || job.record.nVolIndex != job.index ||
      !VolRecordOf(e_pVolQueInfo, m_nVolQueues, job.record)) {
    ++m_nJobsRefused;
    std::snprintf(m_szText, sizeof(m_szText), "[SignalVOL] 예약되지 않은 기록: Index:%d, MakeVolKind:%d 거부 [%u]",
                  job.index, job.kind, m_nJobsRefused);
    WriteSignalLog(1, 0, m_szText);
    return false;
  }
  request.byMakeKind = job.kind;
  // Speed and test car jobs set their own reason because they may have changed it after the record
  // was read. Signal jobs pass on the reason found in the record.
  request.cReason = job.set_reason ? job.reason : job.record_reason;
  request.dwJobParam1 = job.set_code ? job.code : 0;
  request.dwJobParam2 = job.param2;
  // Only signal jobs carry the track pictures. The callers zero this block through FreeSlot right
  // after a successful push, so the push must be finished with it when it returns.
  if (job.image) {
    request.pJobImage = job.image;
    request.nJobImageBytes = sizeof(TRACKIMAGEINFO);
  }
  const bool ok = PushMakeFileJob(e_pMakeFileQue, e_pVolQueInfo, m_nVolQueues, request, m_pFileManage.get());
  if (!ok) {
    ++m_nJobsRefused;
    std::snprintf(m_szText, sizeof(m_szText), "[SignalVOL] MakeFile Queue 가득참: Index:%d, MakeVolKind:%d 거부 [%u]",
                  job.index, job.kind, m_nJobsRefused);
    WriteSignalLog(1, 0, m_szText);
  }
  return ok;
}

bool CSignalViolation::RecordWaiting(const VolInfo& r, int slot) const {
  // With USED_PART_RED at 0 only a plate that was read (state '1') joins; any other value lets '0'
  // join too. The plate picture must exceed 100 bytes; smaller ones are left to
  // WithoutPlatePicture.
  const int part = m_pEnforceSet->m_pLocalMemorySet ? m_pEnforceSet->m_pLocalMemorySet->USED_PART_RED : 0;
  // A record in the working state 'Z' is still being built by the decision (its pictures
  // may not be in it yet, and a plate size may be the slot's last vehicle's): the
  // decision's plate message joins it once it is whole.
  const char state = settings::LoadShared(r.cPlateState);
  return (state == '0' || state == '1') && RecordSlot(r) == slot && r.cKindDigit > '0' && r.nPlateJpegSize > 100 &&
         r.cReason == 'V' && (part != 0 || state == '1');
}

bool CSignalViolation::RecordNotPublishedAsRead(const VolInfo& r, int slot) const {
  // A violation record of this slot in a state other than read or not read (or the
  // working 'Z'): it never joins a track, and its case ends with a line.
  const char state = settings::LoadShared(r.cPlateState);
  return state != 'Z' && state != '0' && state != '1' && RecordSlot(r) == slot && r.cKindDigit > '0' &&
         r.cReason == 'V';
}

// ---- Tracking start ----

void CSignalViolation::TrackingStartIndex(int camera, int trigger_index, int loop_lane) {
  // Opens a slot for the vehicle and files its request, which TrackingResultRecv later looks up
  // when the track ends. The lamp state and red time are taken from the shared block now, because
  // the next trigger may replace them there.
  CLocalInfoSet& s = *m_pEnforceSet;
  if (!e_TrackShareMMF || camera < 0 || camera >= m_nShareCameras) {
    std::snprintf(m_szText, sizeof(m_szText), "[SignalVOL] Tracking start of camera %d refused: no such camera", camera);
    WriteSignalLog(1, 0, m_szText);
    return;
  }
  TrackShareInfo& share = e_TrackShareMMF[camera];
  const int stored = static_cast<int>(share.nTriggerIndex);
  // The shared lamp and red time belong to the trigger stored beside them. If the caller speaks of
  // another trigger, filing the request would give this vehicle the signal state of a different
  // one.
  if (trigger_index != stored) {
    std::snprintf(m_szText, sizeof(m_szText), "[SignalVOL]DIFF Index-Signal [%d] = %d != %d", camera, trigger_index,
                  stored);
    Message(m_szText);
    WriteSignalLog(1, 0, m_szText);
    return;
  }
  // A lane in mode 1 enforces speed only, so no track is opened; its records can be handled by
  // makeSpeedViolationInfo without one.
  if (LaneMode(camera) == 1) {
    Message("속도위반만 단속 중 !!");
    return;
  }
  // startQue comes from shared memory and indexes a table of ten, so it is copied once and checked
  // before use.
  const DWORD q = share.startQue;
  if (q >= 10) {
    std::snprintf(m_szText, sizeof(m_szText), "[SignalVOL] Tracking start refused: startQue %u outside the table", q);
    WriteSignalLog(1, 0, m_szText);
    return;
  }
  // Trigger 37 uses slot 7, as do 27 and 47. Vehicles ten triggers apart share a slot, which is
  // why later steps compare the whole trigger index as well.
  const int slot = stored % 10;
  {
    // The station's end gives up open tracks from its own thread (GiveUpOpenTracks).
    std::lock_guard<std::recursive_mutex> lock(m_csMatch);
    // The previous vehicle's result must go before the new track is marked open, or the next plate
    // record in this slot could join a finished track that is not its own.
    EmptyMatch(m_pTrackMatchTable[slot]);
    m_nOpenTrack[slot] = stored;
    // A failed record noted for this slot is this vehicle's only when it names its trigger.
    if (m_nFailedRecord[slot] != stored) m_nFailedRecord[slot] = -1;
  }
  // The entry position is startQue, not the slot. With startQue 4, trigger 37 is filed in entry 4
  // with nSlot 7 and triggerIndex 37.
  TRACKREQUESTINFO& e = m_pDtuVehicleTable[q];
  e.nCamera = static_cast<DWORD>(camera);
  e.nSlot = static_cast<DWORD>(slot);
  e.nLoopLane = static_cast<DWORD>(loop_lane);
  e.nCamLoopLane = static_cast<DWORD>(s.nCamLoopChasun[camera]);
  e.byLampState = share.byTriggerLamp;
  e.nRedTime = share.nRedTime;
  e.triggerIndex = static_cast<DWORD>(stored);
  std::snprintf(m_szText, sizeof(m_szText),
                "[SignalVOL]Index-Signal triggerIdx[%d] = m_pDtuVehicleTable[startQue].triggerIndex[%d] tBufferIndex[%d]",
                trigger_index, stored, slot);
  WriteSignalLog(0, 0, m_szText);
  if (s.bVirtualRedSignal[camera] == 1) {
    // The request is cleared before the mode is checked, so a refused test does not stay pending
    // and turn a later vehicle into a test case.
    s.bVirtualRedSignal[camera] = 0;
    if (s.OPERATION_MODE != 0) {
      e.byLampState = kLampRed;
      e.nRedTime = 51;
      // This flag makes MakeSignalViolationResult skip its lamp check, since the red lamp set here
      // does not come from the real signal.
      settings::StoreShared(s.m_bVirtualSignalTest[camera], 1);
      std::snprintf(m_szText, sizeof(m_szText), "가상 신호위반 테스트[RED Lamp]...camNo[%d]", camera);
      WriteSignalLog(1, 0, m_szText);
    } else {
      // A virtual red lamp would make a real vehicle a red-light case.
      std::snprintf(m_szText, sizeof(m_szText), "가상 신호위반 테스트 거부: 정상 운영 중 camNo[%d]", camera);
      WriteSignalLog(1, 0, m_szText);
    }
  }
  std::snprintf(m_szText, sizeof(m_szText), "Tracking startQue[%u] START Index[%d] = %d/%d[%d]_%u", q, camera, stored,
                slot, e.byLampState, e.nRedTime);
  WriteSignalLog(settings::LoadShared(s.bCameraLightOn[camera]) == 1, 0, m_szText);
}

// ---- Finished track ----

void CSignalViolation::TrackingResultRecv(int camera) {
  // Takes at most one finished track per call, finds the request filed at its start, works out the
  // violation code and hands the result to StoreMatch. A track that cannot be matched to its
  // request is removed from the queue without touching the match table.
  if (!e_TrackShareMMF || !e_TrackQueueMMF || camera < 0 || camera >= m_nShareCameras || camera >= m_nQueueCameras) {
    return;
  }
  const time_t t = NowSeconds();
  TrackShareInfo& share = e_TrackShareMMF[camera];
  DWORD head;
  DWORD tail;
  {
    // Both indexes are read under one lock so that they form a consistent pair. They are then
    // range-checked, because the tail is used as an array index.
    std::lock_guard<std::mutex> lock(TrackQueueLock(camera));
    head = share.queHead;
    tail = share.m_QueTail;
  }
  if (head >= kQueueSlots || tail >= kQueueSlots) {
    std::snprintf(m_szText, sizeof(m_szText), "[SignalVOL] track queue indexes %u/%u out of range", head, tail);
    WriteSignalLog(1, 0, m_szText);
    return;
  }
  // Equal indexes mean an empty queue.
  if (head == tail) return;
  std::snprintf(m_szText, sizeof(m_szText), "[SignalVOL]-track RECV[%d], queHead: %u", camera, head);
  WriteSignalLog(0, 0, m_szText);
  TrackQueueSlot& T = e_TrackQueueMMF[camera].slot[tail];
  // The modulo wraps the tail, so position kQueueSlots - 1 is followed by 0.
  auto advance = [&] {
    std::lock_guard<std::mutex> lock(TrackQueueLock(camera));
    share.m_QueTail = (tail + 1) % kQueueSlots;
  };
  // The slot read is emptied once its case has taken what it needs.
  auto empty_read_slot = [&] {
    // The values left behind fail the checks below: trigger 255 is outside 0 to 99, and the image
    // count 0 is not 8. An emptied slot that is read again is therefore refused and not taken for
    // vehicle 0.
    std::memset(&T, 0, sizeof(T));
    T.nImageCount = 0;
    T.nTriggerIndex = 255;
    T.nLampState = -1;
  };
  const int car_id = T.nTriggerIndex;
  std::snprintf(m_szText, sizeof(m_szText), "[SignalVOL]-track RECV[%d], car_id:%d, queHead: %u, m_QueTail: %u", camera,
                car_id, head, tail);
  WriteSignalLog(0, 0, m_szText);
  // A refused entry is still emptied and the tail moved on, as on the other error paths. Otherwise
  // each later call would stop at the same entry and the tracks behind it would never be reached.
  if (car_id < 0 || car_id > 99) {
    WriteSignalLog(1, 0, "[SignalVOL]Track car_id Error[1]");
    empty_read_slot();
    advance();
    return;
  }
  // Exactly eight pictures are required here, and the join later tests for the same number before
  // it makes a signal job.
  if (T.nImageCount != 8) {
    WriteSignalLog(1, 0, "[SignalVOL]Tracking 8-Image Error[2]");
    empty_read_slot();
    advance();
    return;
  }
  // The request table is not ordered by slot, so the entry is found by searching for the last
  // digit of the trigger index: car_id 37 looks for nSlot 7.
  const int m = car_id % 10;
  int q = -1;
  for (int i = 0; i < 10; ++i) {
    if (static_cast<int>(m_pDtuVehicleTable[i].nSlot) == m) {
      std::snprintf(m_szText, sizeof(m_szText), "[SignalVOL]Compare Index OK TRACK[%d], car_id:%d/%d, idx:%d/%u",
                    camera, car_id, m, i, m_pDtuVehicleTable[i].nSlot);
      WriteSignalLog(0, 0, m_szText);
      q = i;
      break;
    }
    std::snprintf(m_szText, sizeof(m_szText), "[SignalVOL]Compare Index Fail TRACK[%d], car_id:%d/%d, idx:%d", camera,
                  car_id, m, i);
    WriteSignalLog(0, 0, m_szText);
  }
  if (q < 0) {
    std::snprintf(m_szText, sizeof(m_szText),
                  "[SignalVOL]Not Exist Index at Tracking Queue - Index TRACK[%d], car_id:%d, idx:%d/%d", camera, car_id,
                  m, 255);
    WriteSignalLog(1, 0, m_szText);
    empty_read_slot();
    advance();
    return;
  }
  // A copy, so the rest of the case works with one set of values even if the table entry is filled
  // again meanwhile.
  const TRACKREQUESTINFO entry = m_pDtuVehicleTable[q];
  std::snprintf(m_szText, sizeof(m_szText),
                "[SignalVOL]Check Exist Index at Tracking Queue - Index TRACK Cam[%d], pDtuQueTemp_triggerIndex:%u", camera,
                entry.triggerIndex);
  WriteSignalLog(0, 0, m_szText);
  // The slot gives only the last digit. A request for trigger 47 is also found for car_id 37, and
  // this comparison keeps the two vehicles apart.
  if (static_cast<int>(entry.triggerIndex) != car_id) {
    std::snprintf(m_szText, sizeof(m_szText),
                  "[SignalVOL]Check Exist Index camNo[%d] pDtuQueTemp->triggerIndex[%u] , Tracking car_id[%d]", camera,
                  entry.triggerIndex, car_id);
    WriteSignalLog(1, 0, m_szText);
    empty_read_slot();
    advance();
    return;
  }
  std::snprintf(m_szText, sizeof(m_szText),
                "[SignalVOL]OK Exist Index camNo[%d] pDtuQueTemp->triggerIndex[%u] , Tracking car_id[%d]", camera,
                entry.triggerIndex, car_id);
  WriteSignalLog(0, 0, m_szText);
  const bool log_flag = settings::LoadShared(m_pEnforceSet->bCameraLightOn[camera]) == 1;
  if (static_cast<int>(entry.nCamera) != camera) {
    WriteSignalLog(1, 0, "[SignalVOL]ERROR_Mis match BOAED ID ???");
    empty_read_slot();
    advance();
    return;
  }
  advance();
  {
    // The block's counters: the status views read them under its lock.
    CShareBlockLock lock(kTrackShareInfoName);
    ++share.nTrackTaken;
  }
  Message("");
  Signal("");
  if (m_pView) m_pView->DisplayTrackQueue(static_cast<int>(head), static_cast<int>((tail + 1) % kQueueSlots));

  const int slot = static_cast<int>(entry.nSlot);
  VolInfo copy;
  // The plate record may still be missing or unfinished at this point. The code is then worked out
  // with speed 0, and the log line shows an empty plate.
  const bool whole = WholeRecord(camera, slot, &copy, nullptr);
  const std::string plate = whole ? PlateOf(copy) : std::string();
  const int speed = whole ? SpeedOf(copy) : 0;
  m_bStraightArrow = 0;
  int code = MakeSignalViolationCode(t, T, entry, speed);
  std::snprintf(m_szText, sizeof(m_szText),
                "[SignalVOL] 신호대상 위반 코드(분석) = 코드:%d, 신호등:%d, [%s] [%dkm] T-index[%u]", code,
                entry.byLampState, plate.c_str(), speed, entry.triggerIndex);
  WriteSignalLog(entry.byLampState == kLampRed, 0, m_szText);
  // Code 99 is kept as a flag before the next line turns every code below 11111 into 0. Swapping
  // the two lines would lose it; the flag travels to the file maker as param2 of speed jobs.
  if (code == 99) m_bStraightArrow = 1;
  if (code < 11111) code = 0;

  if (m_pEnforceSet->OPERATION_MODE == 0) {
    const int record_camera = whole ? RecordCamera(copy) : camera;
    const int mode = LaneMode(record_camera);
    // Zero in either flag cancels the signal code, so both read 1 when the signal can be used,
    // whatever the second name suggests. The case itself goes on, because the vehicle may still be
    // a speed violation.
    if (m_bSignalNormal == 0 || m_bSignalLampBroken == 0) {
      code = 0;
      if (mode == 3) {
        Signal("과속밖에 안됩니다 !!!");
        WriteSignalLog(0, 0, "과속밖에 안됩니다 !!!");
      } else {
        Signal("신호 단속 할 수 없다[신호등 이상] !!!");
        WriteSignalLog(log_flag, 0, "신호 단속 할 수 없다[신호등 이상] !!!");
      }
      std::snprintf(m_szText, sizeof(m_szText), "[SignalVOL] 신호등상태 m_bSignalNormal[%d], m_bSignalLampBroken[%d]",
                    m_bSignalNormal, m_bSignalLampBroken);
      WriteSignalLog(log_flag, 0, m_szText);
    }
    const CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
    // The lamp cycle flag counts only when its check is switched on in the memory settings. It
    // follows the same rule: 0 cancels the signal code.
    if (mem && mem->SIGNALLAMP_CYCLE_CHECK == 1 && m_bSignalLampCycleBroken == 0) {
      code = 0;
      if (mode == 3 || mode == 11) {
        WriteSignalLog(0, 0, "과속밖에 안됩니다 !!!");
      } else {
        Signal("신호 단속 할 수 없다[신호등 이상] !!!");
        WriteSignalLog(log_flag, 0, "신호 단속 할 수 없다[신호등 이상] !!!");
      }
      std::snprintf(m_szText, sizeof(m_szText), "[SignalVOL] 신호등상태 m_bSignalLampCycleBroken[%d]",
                    m_bSignalLampCycleBroken);
      WriteSignalLog(log_flag, 0, m_szText);
    }
  }
  // The pictures must be encoded before the slot is emptied, which erases them, and before
  // StoreMatch, which may queue a job with this block at once.
  if (code != 0) {
    BuildTrackImageBlock(code, &m_pImageQue[slot], T, entry);
    std::snprintf(m_szText, sizeof(m_szText), "추적영상[pDtuQueTable -> pImageQue], Idx:%d , T-index[%u]", slot,
                  entry.triggerIndex);
    WriteSignalLog(log_flag, 0, m_szText);
  }
  // Saved because emptying the slot sets the count to 0. With 0 in the match the join would skip
  // the signal job and treat the vehicle as a speed case.
  const int image_count = T.nImageCount;
  empty_read_slot();
  StoreMatch(slot, m, code, entry, image_count, car_id, log_flag, camera);
}

// Records the track's side of a case and joins the plate record if it is already there. If it is
// not, the finished entry stays in the table for a later call of MakeSignalViolationResult. The
// bool argument is unused.
void CSignalViolation::StoreMatch(int slot, int car_slot, int code, const TRACKREQUESTINFO& request, int image_count,
                                  int trigger, bool, int camera) {
  std::lock_guard<std::recursive_mutex> lock(m_csMatch);
  // The track has its result, so GiveUpOpenTracks must no longer count it as open.
  m_nOpenTrack[slot] = -1;
  TRACKMATCHINFO& M = m_pTrackMatchTable[slot];
  M.nSlot = slot;
  M.nCarSlot = car_slot;
  M.nViolationCode = code;
  // Only the low byte of the lane is kept. Lanes 0 and 255 make the join wait even though the
  // track is marked finished.
  M.byLane = static_cast<BYTE>(request.nCamLoopLane & 0xFF);
  M.bFinished = 1;
  M.byImageCount = static_cast<BYTE>(image_count);
  M.triggerIndex = static_cast<DWORD>(trigger);
  // The record's failure was reported before the track ended. The vehicle is refused here and no
  // join is tried, since no usable plate record belongs to it.
  if (m_nFailedRecord[slot] == trigger) {
    RefuseFailedRecord(camera, slot, trigger);
    return;
  }
  // None, or still being built: the decision's plate message joins it.
  VolInfo copy;
  if (!WholeRecord(camera, slot, &copy, nullptr)) return;
  const VolInfo* r = &copy;
  const std::string plate = PlateOf(*r);
  std::snprintf(m_szText, sizeof(m_szText),
                "--> CALL Tracking Result Thread..[%d], %d, Idx:%d, %x, %x, %u, %c, [%s][%d], T-index[%d]", camera,
                RecordSlot(*r), slot, static_cast<BYTE>(r->cPlateState), static_cast<BYTE>(r->cKindDigit),
                r->nPlateJpegSize, r->cReason, plate.c_str(), code, trigger);
  WriteSignalLog(0, 0, m_szText);
  const int part = m_pEnforceSet->m_pLocalMemorySet ? m_pEnforceSet->m_pLocalMemorySet->USED_PART_RED : 0;
  // The checks run on the local copy, so all conditions describe the same moment of the record. A
  // record that meets none of the branches is left alone, and the finished match stays for a later
  // call.
  if ((part == 0 || part == 1) && RecordWaiting(*r, slot)) {
    std::snprintf(m_szText, sizeof(m_szText),
                  part == 0 ? "--> CALL1 Tracking Result Thread..[%d], Idx:%d, ReasonCode[%c],[%s],[%d], T-index[%d]"
                            : "--> CALL2 Tracking Result Thread..[%d], Idx:%d, ReasonCode[%c],[%s],[%d], T-index[%d]",
                  camera, slot, r->cReason, plate.c_str(), code, trigger);
    WriteSignalLog(request.byLampState == kLampRed, 0, m_szText);
    MakeSignalViolationResult(camera, slot);
  } else if ((part == 0 || part == 1) && WithoutPlatePicture(*r, slot, trigger)) {
    // The decision delivered this vehicle's record without a plate picture (no plate
    // found) and sends no further message: the case ends now, with its line.
    MakeSignalViolationResult(camera, slot);
  } else if (RecordNotPublishedAsRead(*r, slot)) {
    MakeSignalViolationResult(camera, slot);
  }
}

// Handles a failed plate record in either order of arrival. If this vehicle's track has already
// finished, it is refused now; if not, the trigger is noted in m_nFailedRecord and StoreMatch
// refuses it when the track ends.
void CSignalViolation::RedLampRecordFailed(int camera, int trigger_index, bool logged) {
  if (camera != m_nCamera || trigger_index < 0 || trigger_index > 99) return;
  std::lock_guard<std::recursive_mutex> lock(m_csMatch);
  const int slot = trigger_index % 10;
  m_bFailedLogged[slot] = logged;
  const TRACKMATCHINFO& M = m_pTrackMatchTable[slot];
  // The finished flag alone is not enough, because the entry may belong to another vehicle of the
  // same slot: trigger 47 must not refuse the finished track of 37.
  if (M.bFinished == 1 && static_cast<int>(M.triggerIndex) == trigger_index) {
    RefuseFailedRecord(camera, slot, trigger_index);
    return;
  }
  // The track has not ended (or not started): its end refuses the vehicle. A failed record
  // cannot be told from the slot's previous vehicle's there, so the trigger is kept.
  m_nFailedRecord[slot] = trigger_index;
  std::snprintf(m_szText, sizeof(m_szText), "[SignalVOL] camNo[%d] record of trigger %d failed: waiting for its track",
                camera, trigger_index);
  WriteSignalLog(0, 0, m_szText);
}

// Both callers hold m_csMatch, which protects the failure notes and the match entry changed here.
// The note is cleared first, so it is used for one vehicle only.
void CSignalViolation::RefuseFailedRecord(int camera, int slot, int trigger) {
  m_nFailedRecord[slot] = -1;
  // The decision's own line already refused the vehicle in the system log: this one is
  // traced only, so that the vehicle has one refusal line.
  const bool logged = m_bFailedLogged[slot];
  m_bFailedLogged[slot] = false;
  VolInfo copy;
  VolRecordTicket ticket;
  const bool read = WholeRecord(camera, slot, &copy, &ticket);
  std::snprintf(m_szText, sizeof(m_szText),
                "[SignalVOL] camNo[%d] vehicle of trigger %d with its record in state 'X': refused, Index:%d", camera,
                trigger, slot);
  Message(m_szText);
  WriteSignalLog(logged ? 0 : 1, 0, m_szText);
  // The failed record is freed under the reservation read; a record published as read or
  // not read, or one being built, is a later vehicle's and stays.
  if (read && copy.cPlateState != '0' && copy.cPlateState != '1') {
    DropCase(camera, slot, &ticket);
  } else {
    FreeSlot(slot);
  }
}

// Finds a delivered violation record whose plate picture is 100 bytes or smaller. Unlike
// RecordWaiting it also compares the trigger index, so the record of another vehicle in the slot
// does not end this case.
bool CSignalViolation::WithoutPlatePicture(const VolInfo& r, int slot, int trigger) const {
  const int part = m_pEnforceSet->m_pLocalMemorySet ? m_pEnforceSet->m_pLocalMemorySet->USED_PART_RED : 0;
  const char state = settings::LoadShared(r.cPlateState);
  return (state == '0' || state == '1') && RecordSlot(r) == slot && r.cKindDigit > '0' && r.cReason == 'V' &&
         static_cast<int>(r.byTriggerIndex) == trigger && r.nPlateJpegSize <= 100 && (part != 0 || state == '1');
}

// Ends the track of a vehicle whose tracking gave no result. It is stored as finished with code 0
// and no pictures, so the join does not wait for it and the plate record can still go through the
// speed rules.
void CSignalViolation::TrackingDropped(int camera, int trigger_index) {
  if (camera != m_nCamera || trigger_index < 0 || trigger_index > 99) return;
  const int m = trigger_index % 10;
  for (int q = 0; q < 10; ++q) {
    const TRACKREQUESTINFO& e = m_pDtuVehicleTable[q];
    // Slot and full trigger index must both match. If the table entry already belongs to a newer
    // vehicle, nothing is found and nothing changes.
    if (static_cast<int>(e.nSlot) != m || static_cast<int>(e.triggerIndex) != trigger_index) continue;
    std::snprintf(m_szText, sizeof(m_szText), "[SignalVOL] 추적 결과 없음 car_id[%d]: 신호 위반 아님으로 처리",
                  trigger_index);
    WriteSignalLog(1, 0, m_szText);
    StoreMatch(m, m, 0, e, 0, trigger_index, false, camera);
    return;
  }
}

// Closes the slots that are still waiting for a track and returns how many there were. The lock is
// held over the whole loop, so no track can start or be stored halfway through it.
int CSignalViolation::GiveUpOpenTracks() {
  std::lock_guard<std::recursive_mutex> lock(m_csMatch);
  int given_up = 0;
  for (int slot = 0; slot < 10; ++slot) {
    const int trigger = m_nOpenTrack[slot];
    if (trigger < 0) continue;
    m_nOpenTrack[slot] = -1;
    ++given_up;
    ++m_nTracksGivenUp;
    // The plate record of this vehicle, when the decision delivered it: it waits for the
    // track and is freed with the case. A record of another state is the decision's.
    VolInfo copy;
    VolRecordTicket ticket;
    const VolInfo* r = WholeRecord(m_nCamera, slot, &copy, &ticket) ? &copy : nullptr;
    // The record is dropped only if reason, slot and trigger index all point to this vehicle and
    // the ticket names a real reservation. Otherwise just the slot's entries are freed and the
    // record stays.
    const bool waiting = r && r->cReason == 'V' && RecordSlot(*r) == slot && r->byTriggerIndex == trigger &&
                         ticket.nGeneration != 0;
    const std::string plate = waiting ? PlateOf(*r) : std::string("-");
    std::snprintf(m_szText, sizeof(m_szText),
                  "[SignalVOL]NO Terminate TRACKING...give up at exit!![%d] car_id:%d, Index:%d [%s] [%u]", m_nCamera,
                  trigger, slot, plate.c_str(), m_nTracksGivenUp);
    WriteSignalLog(1, 0, m_szText);
    if (waiting) {
      DropCase(m_nCamera, slot, &ticket);
    } else {
      FreeSlot(slot);
    }
  }
  return given_up;
}

// ---- Join ----

void CSignalViolation::MakeSignalViolationResult(int camera, int index) {
  // Joins the finished track and the plate record of one slot, then ends the case as a signal job,
  // a speed case or a logged refusal. The mutex is recursive because StoreMatch already holds it
  // when it calls here.
  std::lock_guard<std::recursive_mutex> lock(m_csMatch);
  if (!Record(camera, index)) {
    std::snprintf(m_szText, sizeof(m_szText), "[SignalVOL] 번호판 기록 없음 [%d] Index:%d", camera, index);
    WriteSignalLog(1, 0, m_szText);
    return;
  }
  // A copy, because DropCase and FreeSlot reset the table entry while its values are still needed.
  const TRACKMATCHINFO M = m_pTrackMatchTable[index];
  // The plate record came first. Nothing is freed, so StoreMatch can complete the join when the
  // track ends.
  if (M.bFinished == 0 || M.byLane == 0 || M.byLane == 255) {
    std::snprintf(m_szText, sizeof(m_szText), "[SignalVOL]NO Terminate TRACKING...waiting!![%d], Index:%d", camera,
                  index);
    WriteSignalLog(0, 0, m_szText);
    return;
  }
  VolInfo R;
  VolRecordTicket ticket;
  if (!WholeRecord(camera, index, &R, &ticket)) {
    // Reserved again and being built: the decision's plate message joins it.
    std::snprintf(m_szText, sizeof(m_szText), "[SignalVOL] 번호판 기록 작성 중 [%d] Index:%d", camera, index);
    WriteSignalLog(0, 0, m_szText);
    return;
  }
  const std::string plate = PlateOf(R);
  // Both marks 'X' mean that the track ended without a usable plate record, so there is nothing to
  // file.
  if (R.cSpeedOver == 'X' && R.cReason == 'X') {
    std::snprintf(m_szText, sizeof(m_szText), "[SignalVOL]Not Plate RECOG[%d] _Tracking O.K!!, Index:%d", camera, index);
    Message(m_szText);
    WriteSignalLog(1, 0, m_szText);
    DropCase(camera, index, &ticket);
    return;
  }
  // Both sides must name the same slot before their data is combined. If they differ, the code at
  // the end logs which kind of mismatch it was and drops the case.
  if (M.nCarSlot == RecordSlot(R) && M.nSlot == index) {
    CLocalInfoSet& s = *m_pEnforceSet;
    const char state = R.cPlateState;
    if (state != '0' && state != '1') {
      // Only a record published as read or not read joins a track.
      std::snprintf(m_szText, sizeof(m_szText),
                    "[SignalVOL] camNo[%d] vehicle of trigger %u with its record in state '%c': refused, Index:%d",
                    camera, M.triggerIndex, state > ' ' && state < 0x7F ? state : '?', index);
      Message(m_szText);
      WriteSignalLog(1, 0, m_szText);
      DropCase(camera, index, &ticket);
      return;
    }
    if (R.cReason == 'V' && R.nPlateJpegSize < 100) {
      // No evidence file is made without a plate picture: the vehicle is refused here, by
      // its trigger index, and its record freed.
      std::snprintf(m_szText, sizeof(m_szText),
                    "[SignalVOL] camNo[%d] vehicle of trigger %u without its plate picture: refused, Index:%d", camera,
                    M.triggerIndex, index);
      Message(m_szText);
      WriteSignalLog(1, 0, m_szText);
      DropCase(camera, index, &ticket);
      return;
    }
    const BYTE lamp = static_cast<BYTE>(R.cLampByte);
    const int virtual_test = settings::LoadShared(s.m_bVirtualSignalTest[camera & 3]);
    // A virtual test skips the lamp comparison, because its red lamp is not in the plate record.
    // Otherwise, while the camera's light flag is 1, a record whose lamp byte is neither 1 nor 5
    // ends the case.
    if (virtual_test != 0) {
      if (virtual_test == 1) {
        std::snprintf(m_szText, sizeof(m_szText), "[SignalVOL_virtul] MATCHING Signal Lamp[%d], Lamp:%d", camera, lamp);
        WriteSignalLog(1, 0, m_szText);
      }
    } else if (settings::LoadShared(s.bCameraLightOn[camera & 3]) == 1 && lamp != 1 && lamp != 5) {
      std::snprintf(m_szText, sizeof(m_szText), "[SignalVOL_ERR] MIS_MATCHING Signal Lamp[%d], Lamp:%d", camera, lamp);
      WriteSignalLog(1, 0, m_szText);
      DropCase(camera, index, &ticket);
      return;
    }
    int code = M.nViolationCode;
    std::snprintf(m_szText, sizeof(m_szText), "[SignalVOL]Track Index = Tk:%d, Anpr:%d, %s [%d] index:%d", M.nSlot,
                  RecordSlot(R), plate.c_str(), code, index);
    WriteSignalLog(1, 0, m_szText);
    // OverSpeed40 returns 0 for a vehicle more than 40 over the limit and rewrites R as a speed
    // violation. With the code set to 0 the signal branch is skipped, and SpeedCase then files the
    // vehicle for speeding.
    if (code > 11111 && OverSpeed40(RecordCamera(R), R, ticket) == 0) {
      code = 0;
      std::snprintf(m_szText, sizeof(m_szText), "[SignalVOL] 40Km 초과 관리 Track Index = Tk:%d, Anpr:%d, %s [%d]",
                    M.nSlot, RecordSlot(R), plate.c_str(), code);
      WriteSignalLog(1, 0, m_szText);
    }
    std::snprintf(m_szText, sizeof(m_szText), "L%d [V_code: %d : %c] index:%d [%s]", M.byLane, code, R.cPlateState,
                  index, plate.c_str());
    Lane(m_szText);
    WriteSignalLog(1, 0, m_szText);
    // A signal job needs both a code and all eight pictures. Everything else falls through to
    // SpeedCase, so a vehicle without a signal violation is still checked for speed.
    if (code != 0 && M.byImageCount == 8) {
      const TRACKIMAGEINFO& block = m_pImageQue[index];
      // Each time is cut to whole seconds before subtracting: 12900 ms and 10100 ms give 12 - 10 =
      // 2, not 2.8.
      const int gap = static_cast<int>(block.nRedTrackMs / 1000) - static_cast<int>(block.nRedTimeMs / 1000);
      const int mode = LaneMode(camera);
      const int delay = s.m_pLocalMemorySet ? s.m_pLocalMemorySet->TRACK_DELAY : 0;
      if (mode != 3 && mode != 5) {
        Message("신호위반 설정이 아님 ??");
        WriteSignalLog(1, 0, "[신호]신호위반 설정이 아님 ??");
        DropCase(camera, index, &ticket);
        return;
      }
      // The limit itself is allowed: with a delay of 3, a gap of 3 passes and a gap of 4 is
      // dropped. Without memory settings the limit is 0.
      if (gap > delay) {
        std::snprintf(m_szText, sizeof(m_szText), "Track Delay가 너무 크다[V]: passTimeGap:%d, nTrackDelay:%d", gap,
                      delay);
        WriteSignalLog(0, 0, m_szText);
        Message("Track Delay가 너무 크다");
        WriteSignalLog(1, 0, "[신호]Track Delay가 너무 크다");
        DropCase(camera, index, &ticket);
        return;
      }
      JobRequest job;
      job.kind = R.byDtuByte0 == 2 ? 6 : 1;
      // Comes after the choice of 6 or 1 and overrides both: outside operation mode 0, a plate
      // that was not read gives kind 7.
      if (s.OPERATION_MODE != 0 && R.cPlateState == '0') job.kind = 7;
      job.camera = camera;
      job.index = index;
      job.set_code = true;
      job.code = static_cast<DWORD>(code);
      job.param2 = static_cast<DWORD>(m_nMovement);
      job.image = &block;
      job.record = ticket;
      job.record_reason = R.cReason;
      int written = -1;
      // Read before the push so that the log line can name the write position the job was about to
      // take. It serves the log only; another push in between would make it differ.
      MakeFileQueuePositions(&written, nullptr);
      if (QueueJob(job)) {
        std::snprintf(m_szText, sizeof(m_szText), "Insert MakeFile Queue[V]: q:%d, Index:%d, MakeVolKind:%d", written,
                      index, job.kind);
        WriteSignalLog(1, 0, m_szText);
        // FreeSlot and not DropCase: the job refers to the plate record by its reservation, so
        // clearing the record now would leave the file maker nothing to file.
        FreeSlot(index);
      } else {
        DropCase(camera, index, &ticket);
      }
      return;
    }
    SpeedCase(camera, index, R, ticket);
    return;
  }
  // The three branches differ only in the log text. In each of them the case is dropped, because
  // the track and the record cannot be shown to be the same vehicle.
  if (RecordSlot(R) == 0) {
    std::snprintf(m_szText, sizeof(m_szText), "[SignalVOL]GreenLamp[%d] _Tracking O.K!! Not Plate...!!, Index:%d", camera,
                  index);
  } else if (R.cPlateState == '1') {
    std::snprintf(m_szText, sizeof(m_szText), "[SignalVOL]DIFF plate-track [%d] = %d/%d %d/%d", camera, M.nSlot, index,
                  M.nCarSlot, RecordSlot(R));
  } else {
    std::snprintf(m_szText, sizeof(m_szText), "** [SignalVOL]TRK_Grab[Not Plate][%d] Index:%d_%d **", camera, index,
                  RecordSlot(R));
  }
  Message(m_szText);
  WriteSignalLog(1, 0, m_szText);
  DropCase(camera, index, &ticket);
}

// ---- Speed road ----

void CSignalViolation::makeSpeedViolationInfo(int camera, int index) {
  // Entry to the speed rules without a track. A record that cannot be read whole is left untouched
  // for a later call.
  VolInfo R;
  VolRecordTicket ticket;
  if (!WholeRecord(camera, index, &R, &ticket)) return;
  SpeedCase(camera, index, R, ticket);
}

// Ends a case by the speed rules: it either queues one job and frees the slot, or drops the
// record. R is the caller's copy and may be rewritten, so changes needed by the file maker are
// also written to the shared record through the ticket.
void CSignalViolation::SpeedCase(int camera, int index, VolInfo& R, const VolRecordTicket& ticket) {
  CLocalInfoSet& s = *m_pEnforceSet;
  int start = 0;
  int end = 0;
  MakeFileQueuePositions(&start, &end);
  // The common end of both speed paths: mode check, job, log line, release of the slot. The format
  // has to take four integers in the order write position, read position, index and job kind.
  auto speed_job = [&](const char* format) {
    const int mode = LaneMode(camera);
    if (mode != 1 && mode != 3) {
      Message("속도위반 단속모드 아님 ??");
      WriteSignalLog(1, 0, "[속도]속도위반 단속모드 아님 ??");
      DropCase(camera, index, &ticket);
      return;
    }
    JobRequest job;
    job.kind = R.byDtuByte0 == 2 ? 6 : 2;
    job.camera = camera;
    job.index = index;
    job.param2 = static_cast<DWORD>(m_bStraightArrow);
    job.record = ticket;
    // R.cReason may have been changed to 's' just before this call, so the reason is set
    // explicitly.
    job.set_reason = true;
    job.reason = R.cReason;
    if (!QueueJob(job)) {
      DropCase(camera, index, &ticket);
      return;
    }
    int w = 0;
    int r = 0;
    MakeFileQueuePositions(&w, &r);
    std::snprintf(m_szText, sizeof(m_szText), format, w, r, index, job.kind);
    WriteSignalLog(1, 0, m_szText);
    FreeSlot(index);
  };
  // The record already carries a speed reason. It must also be marked 'S' in cSpeedOver, or the
  // two fields contradict each other and the case is dropped.
  if (R.cReason == 's' || R.cReason == 'S') {
    if (R.cSpeedOver != 'S') {
      Message("속도위반 대상이 아님 ??");
      WriteSignalLog(1, 0, "[속도]속도위반 대상이 아님 ??");
      DropCase(camera, index, &ticket);
      return;
    }
    speed_job("1_Insert MakeFile Queue[S]: q:%d/%d, Index:%d, MakeVolKind:%d");
    return;
  }
  // The reason is something else, such as 'V' for a signal case that produced no code, but the
  // vehicle was speeding. In operation mode 0 it is turned into a speed case; in other modes it is
  // dropped.
  if (R.cSpeedOver == 'S') {
    if (s.OPERATION_MODE != 0) {
      std::snprintf(m_szText, sizeof(m_szText),
                    "makeSpeedViolationInfo q:%d/%d, Index:%d, ReasonKind:%c Clear [Track Fail]!!! ", start, end, index,
                    R.cReason);
      WriteSignalLog(1, 0, m_szText);
      DropCase(camera, index, &ticket);
      return;
    }
    // speed_job tests the mode again, but the test is needed here first so that a record about to
    // be dropped is not marked as a speed violation.
    const int mode = LaneMode(camera);
    if (mode != 1 && mode != 3) {
      Message("속도위반 단속모드 아님 ??");
      WriteSignalLog(1, 0, "[속도]속도위반 단속모드 아님 ??");
      DropCase(camera, index, &ticket);
      return;
    }
    // The copy and the shared record are changed together: the job takes its reason from the copy,
    // while the shared record is marked under the ticket for this reservation.
    R.cReason = 's';
    MarkVolRecord(e_pVolQueInfo, m_nVolQueues, ticket, 's', 0);
    speed_job("2_Insert MakeFile Queue[S]: q:%d/%d, Index:%d, MakeVolKind:%d");
    return;
  }
  // Only vehicles that are not speeding reach this point. A plate on the test car list still gets
  // a file, with kind 9 and reason 'Y', but only in operation mode 0 and with the list switched
  // on.
  if (s.OPERATION_MODE == 0 && s.TEST_CAR_INFO_USED == 1) {
    const std::string plate = PlateOf(R);
    if (CheckTestCarPlate(plate.c_str())) {
      R.cReason = 'Y';
      MarkVolRecord(e_pVolQueInfo, m_nVolQueues, ticket, 'Y', 0);
      JobRequest job;
      job.kind = 9;
      job.camera = camera;
      job.index = index;
      job.param2 = static_cast<DWORD>(m_bStraightArrow);
      job.record = ticket;
      job.set_reason = true;
      job.reason = 'Y';
      if (!QueueJob(job)) {
        DropCase(camera, index, &ticket);
        return;
      }
      int w = 0;
      int r = 0;
      MakeFileQueuePositions(&w, &r);
      std::snprintf(m_szText, sizeof(m_szText),
                    "camNo[%d] 정밀점검차량 2_Insert MakeFile Queue[S]: q:%d/%d, Index:%d, MakeVolKind:%d", camera, w, r,
                    index, job.kind);
      WriteSignalLog(1, 0, m_szText);
      FreeSlot(index);
      return;
    }
    std::snprintf(m_szText, sizeof(m_szText), "camNo[%d] 정밀점검차량 아님 %s", camera, plate.c_str());
    WriteSignalLog(0, 0, m_szText);
  }
  std::snprintf(m_szText, sizeof(m_szText), "makeSpeedViolationInfo q:%d/%d, Index:%d, ReasonKind:%c Clear !!! ", start,
                end, index, R.cReason);
  WriteSignalLog(0, 0, m_szText);
  // Neither speeding nor a listed test car: the vehicle needs no file, so its record is freed for
  // the next one.
  DropCase(camera, index, &ticket);
}

// Returns 1 for an exact match with a listed plate. Leading spaces of the plate are skipped, but
// trailing ones are not, so "1234 " does not match "1234".
int CSignalViolation::CheckTestCarPlate(const char* plate) {
  if (!plate) return 0;
  std::snprintf(m_szText, sizeof(m_szText), "cam1 platecheck1[%zu] [%s]", std::strlen(plate), plate);
  WriteSignalLog(0, 0, m_szText);
  while (*plate == ' ') ++plate;
  // A blank plate ends here, so a vehicle without a readable plate does not count as a test car.
  if (*plate == '\0') return 0;
  const CLocalInfoSet& s = *m_pEnforceSet;
  for (const auto& entry : s.CAR_NUMBER) {
    // The zeroed 21 bytes terminate the copied entry as long as a list entry is at most 20 bytes
    // long.
    char car[21] = {};
    std::memcpy(car, entry, sizeof(entry));
    if (car[0] == '\0') continue;
    const int found = std::strcmp(plate, car) == 0 ? 1 : 0;
    std::snprintf(m_szText, sizeof(m_szText), "CarList %s[%zu] - file[%s][%zu] = nfindTestCar[%d]", plate,
                  std::strlen(plate), car, std::strlen(car), found);
    WriteSignalLog(0, 0, m_szText);
    if (found) return 1;
  }
  return 0;
}

// Returns 0 only for a vehicle more than 40 over the limit, and 1 otherwise, including when the
// record cannot be read. The record comes from this object's own camera, while camera_byte selects
// the lane mode.
int CSignalViolation::CheckOverSpeed40(int index, int camera_byte) {
  VolInfo R;
  VolRecordTicket ticket;
  if (LaneMode(camera_byte) == 5 || !WholeRecord(m_nCamera, index, &R, &ticket)) return 1;
  return OverSpeed40(camera_byte, R, ticket);
}

// Besides answering, this changes the case: on 0 both R and the shared record have become a speed
// violation. Lanes in mode 5 return 1 at once, so their signal cases are not converted.
int CSignalViolation::OverSpeed40(int camera_byte, VolInfo& R, const VolRecordTicket& ticket) {
  if (LaneMode(camera_byte) == 5) return 1;
  const int speed = SpeedOf(R);
  const int limit = settings::LoadShared(m_pEnforceSet->CAR_LOAD_SPEED);
  // Exactly 40 over is still allowed: with a limit of 60, speed 100 gives 40 and returns 1, while
  // 101 gives 41 and continues below.
  if (speed - limit < 41) return 1;
  R.cReason = 's';
  R.cSpeedOver = 'S';
  MarkVolRecord(e_pVolQueInfo, m_nVolQueues, ticket, 's', 'S');
  Signal("제한속도보다 40Km 초과 과속");
  const std::string plate = PlateOf(R);
  std::snprintf(m_szText, sizeof(m_szText), "제한속도보다 40Km 초과 과속[S:%d, L:%d][%s]", speed, limit, plate.c_str());
  WriteSignalLog(1, 0, m_szText);
  return 0;
}

// Turns the raw pictures of a finished track into the JPEG block that a signal job carries. The
// block is zeroed first, so no pictures or sizes of the slot's previous vehicle remain.
void CSignalViolation::BuildTrackImageBlock(int code, TRACKIMAGEINFO* block, const TrackQueueSlot& track,
                                            const TRACKREQUESTINFO& request) {
  if (!block) return;
  CLocalInfoSet& s = *m_pEnforceSet;
  std::memset(block, 0, sizeof(TRACKIMAGEINFO));
  block->nSlot = request.nSlot;
  block->nViolationCode = static_cast<DWORD>(code);
  block->nLampState = request.byLampState;
  block->nRedTime = request.nRedTime;
  const CLocalMemorySet* mem = s.m_pLocalMemorySet;
  int quality = mem ? (settings::LoadShared(s.bCameraLightOn[0]) == 0 ? mem->DAY_QVALUE : mem->NIGHT_QVALUE) : 80;
  if (s.OPERATION_MODE != 0) quality -= 10;
  // Clamped after the reduction by 10: a setting of 85 becomes 75 outside operation mode 0, and a
  // setting of 5 would become -5 and is raised to 1.
  quality = std::clamp(quality, 1, 100);
  const int count = std::clamp(track.nImageCount, 0, kTrackImages);
  DWORD total = 0;
  for (int k = 0; k < count; ++k) {
    DWORD size = static_cast<DWORD>(kTrackJpegBytes);
    // A picture that fails to encode gets size 0 but keeps its position, so the pictures after it
    // do not shift and nImageCount still includes it.
    if (!EncodeJpegBuffer(kTrackWidth, kTrackHeight, track.byImage[k], 1, quality, &size, block->byJpeg[k])) size = 0;
    block->anJpegSize[k] = size;
    total += size;
  }
  block->nJpegTotal = total;
  block->nImageCount = static_cast<DWORD>(count);
  // Negative times become 0 before the cast, since -1 as a DWORD would be 4294967295 and spoil the
  // gap computed in the join.
  block->nRedTimeMs = static_cast<DWORD>(std::max(0, m_nRedTimeMs));
  block->nRedTrackMs = static_cast<DWORD>(std::max(0, m_nRedTrackMs));
  // For this street type only the first and the seventh picture are kept, as numbers 0 and 1, so
  // at least seven must exist. Sizes of 30000 and 28000 bytes give a total of 58000. The join
  // still sees eight pictures, because it tests the count in the match entry and not the one in
  // this block.
  if (mem && mem->STREET_TYPE == 1 && count >= 7) {
    block->nImageCount = 2;
    std::memcpy(block->byJpeg[1], block->byJpeg[6], block->anJpegSize[6]);
    block->anJpegSize[1] = block->anJpegSize[6];
    block->nJpegTotal = block->anJpegSize[0] + block->anJpegSize[6];
  }
}
