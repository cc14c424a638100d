// The file maker's object, its queue thread and job dispatch, and what every writer
// shares: the evidence layout, names and delivery, counters and notices.
#include "evidence/make_violation_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "evidence/free_name.h"
#include "evidence/maker_format.h"
#include "platform/clock.h"
#include "platform/durable_file.h"
#include "platform/paths.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "services/file_manage.h"
#include "services/shared_block_lock.h"
#include "settings/local_info_set.h"
#include "settings/shared_word.h"
#include "settings/local_memory_set.h"

using maker::Field;
using maker::Fmt;

namespace {


// Number of whole records in a mapped block, capped at `most`. A block that is not open counts as
// 0, so the index checks built on these counts refuse every camera instead of reaching through a
// null view. Division drops a partial record at the end: a block of 2.5 units gives 2.
int CountOf(ShareMemHandle* handle, const void* view, size_t unit, int most) {
  if (!handle || !view || unit == 0) return 0;
  const size_t n = handle->nSize / unit;
  return n > static_cast<size_t>(most) ? most : static_cast<int>(n);
}

}  // namespace

// The order matters: the blocks are opened first because the counts come from their handles, the
// record buffers are attached next, and the thread starts last because it uses all of these
// members.
CMakeViolationFile::CMakeViolationFile(CLocalInfoSet* settings, CMakerStatusWindow* status_window,
                                       CMakerMainView* main_view, bool start_thread)
    : m_pEnforceSet(settings), m_pEnforceStsDlg(status_window), m_pVehicleView(main_view) {
  OpenVolQueueInfo();
  OpenLocalStatusInfo();
  OpenTrackShareInfo();
  OpenPrepareQueueInfo();
  OpenPtlcStatusInfo();
  OpenTrackVolTimeInfo();
  // The limits come from the size of each mapped block, not from a camera setting. HandleJob,
  // Counts and the record functions check against them before they index shared memory.
  m_nVolQueues = CountOf(m_hVolQueueInfo, e_pVolQueInfo, kVolQueueUnit, 4);
  m_nTrackShareCams = CountOf(m_hTrackShareInfo, e_TrackShareMMF, kTrackShareUnit, 4);
  m_nTrackVolTimeCams = CountOf(m_hTrackVolTimeInfo, e_TrackVolTimeMMF, kTrackVolTimeUnit, 4);

  m_pFileManage = std::make_unique<CFileManage>(settings, 1, 2);
  m_pJob = std::make_unique<MakeFileJob>();
  // Sized to the full capacity of a record's buffers, so any picture that CopyVolRecord accepts
  // fits. One pair is enough, since jobs are handled one at a time.
  m_pJobCar = std::make_unique<BYTE[]>(kCarJpegBytes);
  m_pJobPlate = std::make_unique<BYTE[]>(kPlateJpegBytes);
  // Must come before the first vehicle is reserved: ReserveVolRecord refuses a record that has no
  // buffers.
  AttachVolRecordBuffers(e_pVolQueInfo, m_nVolQueues);
  // Only logged; construction goes on. With no violation queues, HandleJob refuses every job as
  // outside the range.
  if (!e_pMakeFileQue || m_nVolQueues == 0) {
    Log(Fmt("[MakeFile] shared blocks missing: make-file queue %s, violation queues %d",
            e_pMakeFileQue ? "open" : "missing", m_nVolQueues));
  }

  LoadFileDiviationImage();
  InitLaneVehicleInfo();
  if (start_thread) StartThread();
}

// The thread runs on `this`, so it must have ended before the members are destroyed.
CMakeViolationFile::~CMakeViolationFile() { StopThread(); }

void CMakeViolationFile::StartThread() {
  m_MakeFileThread.Start([this](platform::StopToken& token) { MakeFileQueueThread(token); }, "MakeFileQueue");
}

// Stops after the job in hand, if there is one. Jobs still waiting stay in the queue, because the
// thread tests the stop request before it takes the next one.
void CMakeViolationFile::StopThread() {
  if (!m_MakeFileThread.running()) {
    m_MakeFileThread.Join();
    return;
  }
  m_MakeFileThread.RequestStop();
  // Set after the stop request, so that an idle thread wakes at once and already sees the request.
  // The other way round it could wake, find nothing to do and wait again.
  MakeFileQueueEvent().Set();
  // A job ends within a file write and one bounded notice; the wait allows for a slow disk.
  // The thread uses the whole object, so it is waited for even beyond that.
  if (!m_MakeFileThread.Stop(30000)) {
    Log("[MakeFile] queue thread did not stop within 30 s: waiting for it");
    m_MakeFileThread.Join();
  }
}

// ---------------------------------------------------------------------------------------
// The queue thread

void CMakeViolationFile::MakeFileQueueThread(platform::StopToken& token) {
  const char* title = m_pEnforceSet ? m_pEnforceSet->edition().window_title : "";
  // The main window may not exist yet when the thread starts. The handle may therefore be null
  // here, and the search is repeated on each idle pass until it succeeds.
  m_hMainWnd = FindWindow(nullptr, title);
  while (!token.stop_requested()) {
    // A backlog is worked off without waiting. The notice and the wait below are reached only when
    // the queue is empty.
    if (HandleNextJob()) continue;
    if (!m_hMainWnd) m_hMainWnd = FindWindow(nullptr, title);
    // Goes out on every idle pass, so about ten times a second while nothing is queued, not just
    // once when the queue runs empty. It is posted, so a busy main window does not hold up this
    // thread.
    if (m_hMainWnd) PostMessage(m_hMainWnd, kMakerQueueMessage, kMakerQueueEmpty, 0);
    // An accepted push ends the wait early. The 100 ms limit keeps the window search and the empty
    // notice going when no job comes.
    MakeFileQueueEvent().Wait(100);
  }
}

// False means only that the queue was empty. A refused or failed job also returns true, so the
// thread moves straight on to the next one. The job is copied into m_pJob first, so its queue slot
// can be reused while the files are written.
bool CMakeViolationFile::HandleNextJob() {
  DWORD generation = 0;
  if (!TakeMakeFileJob(e_pMakeFileQue, m_pJob.get(), &generation)) return false;
  Trace(Fmt("pQueue->e_pMakeFileQue->start_Q[%d]-end_Q[%d]", e_pMakeFileQue->head.start_Q,
            e_pMakeFileQue->head.end_Q));
  HandleJob(*m_pJob, generation);
  return true;
}

// Takes one job from check to release: range check, copy of the record and its pictures, picture
// check, writer chosen by kind and detector mode, then release of the slot. A job refused after
// the range check still reaches the release, so its slot does not stay occupied.
void CMakeViolationFile::HandleJob(const MakeFileJob& job, DWORD generation) {
  const int queue = job.nVolQueue;
  const int slot = job.nVolIndex;
  const int kind = job.byMakeKind;
  const VolRecordTicket ticket{queue, slot, generation};
  const char* why = nullptr;
  // The indexes come out of shared memory and are checked before use. This path returns without a
  // release because the job names no slot that could be freed.
  if (queue < 0 || queue >= m_nVolQueues || slot < 0 || slot >= kQueueSlots) {
    ++m_nJobsRefused;
    Log(Fmt("[MakeFile] job kind %d refused: record %d/%d outside the violation queues", kind, queue, slot));
    return;
  }
  // From here on the job works on this private copy. A producer that reserves the slot again
  // cannot change the evidence halfway through a file.
  if (!CopyVolRecord(e_pVolQueInfo, m_nVolQueues, ticket, &m_JobRecord, m_pJobCar.get(), m_pJobPlate.get(),
                     &why)) {
    ++m_nJobsRefused;
    Log(Fmt("[MakeFile] job kind %d for record %d/%d refused: %s", kind, queue, slot, why));
  } else if (const char* picture = NotJpegPicture(m_JobRecord)) {
    // A picture that is not a JPEG would make a broken evidence file. A plate picture of
    // size 0 (no plate found) is no picture and passes.
    ++m_nJobsRefused;
    const VolInfo& r = m_JobRecord;
    Log(Fmt("[MakeFile] job kind %d for record %d/%d refused: %s picture not a JPEG (Car:%u, Plate:%u), "
            "vehicle %.8s%.6s L%c %.3skm",
            kind, queue, slot, picture, r.nCarJpegSize, r.nPlateJpegSize, r.szDate, r.szTime,
            r.cLaneDigit > ' ' && r.cLaneDigit < 0x7F ? r.cLaneDigit : '?', r.szSpeed));
  } else {
    // Opens JobRecord for exactly this record while the writer runs.
    m_nJobQueue = queue;
    m_nJobSlot = slot;
    // Mode 1 selects the _Loop writers and mode 2 the others. With any other value kinds 1 to 6
    // write nothing, while kinds 7 and 9 do not depend on the mode. The record is released in each
    // case.
    const int mode = m_pEnforceSet->DETECTOR_KIND;
    const BYTE* image = job.byJobImage;
    const char reason = job.cReason;
    // An exception that left the thread function would end the process. Caught here, it costs only
    // this job, and the cleanup and release below still run.
    try {
      switch (kind) {
        case 1:
          // The writers take slot before queue, the reverse of the order in a ticket. Both are
          // int, so a swap would compile without complaint.
          if (mode == 1) MakeSignalViolationFile_Loop(job.dwJobParam1, slot, queue, job.dwJobParam2, image);
          if (mode == 2) MakeSignalViolationFile(job.dwJobParam1, slot, queue, job.dwJobParam2, image);
          break;
        case 2:
          if (mode == 1) MakeSpeedFile_Loop(reason, slot, queue, job.dwJobParam2);
          if (mode == 2) MakeSpeedFile(reason, slot, queue, job.dwJobParam2);
          break;
        case 3:
          if (mode == 1) NotRecogPlate_Loop(reason, slot, queue);
          if (mode == 2) NotRecogPlate(reason, slot, queue);
          break;
        case 4:
          if (mode == 1) MakeTruckLengthFile_Loop(slot, queue);
          if (mode == 2) MakeTruckLengthFile(slot, queue);
          break;
        case 5:
          if (mode == 1) MakeSoftTriggerFile_Loop(reason, slot, queue);
          if (mode == 2) MakeSoftTriggerFile(reason, slot, queue);
          break;
        case 6:
          if (mode == 1) MakeMaintCaptureFile_Loop(job.dwJobParam1, slot, queue, job.dwJobParam2, image);
          if (mode == 2) MakeMaintCaptureFile(job.dwJobParam1, slot, queue, job.dwJobParam2, image);
          break;
        case 7:
          MakeSignalNotPlateFile(job.dwJobParam1, slot, queue, job.dwJobParam2, image);
          break;
        case 9:
          MakeTestCarFile(reason, slot, queue, job.dwJobParam2);
          break;
        // A kind without a writer, such as 8, makes no file; its record is still released.
        default:
          break;
      }
    } catch (...) {
      Log(Fmt("Try catch MakeFileQueueThread kind[%d] camNo[%d] idx[%d]", kind, queue, slot));
    }
    // Placed after the catch so that a writer that threw also closes JobRecord again.
    m_nJobQueue = -1;
    m_nJobSlot = -1;
  }
  // The record goes back to the decision, unless a newer vehicle holds the slot already.
  size_t car_clear = kCarJpegBytes;
  // Clears only the configured picture area when it is known, otherwise the whole buffer. An image
  // of 640 x 480 clears 307200 of the 983040 bytes; ReleaseVolRecord limits a larger product to
  // the capacity.
  if (m_pEnforceSet->m_pLocalMemorySet) {
    const CLocalMemorySet& mem = *m_pEnforceSet->m_pLocalMemorySet;
    if (mem.nCarImageWidth > 0 && mem.nCarImageHeight > 0) {
      car_clear = static_cast<size_t>(mem.nCarImageWidth) * static_cast<size_t>(mem.nCarImageHeight);
    }
  }
  ReleaseVolRecord(e_pVolQueInfo, m_nVolQueues, ticket, car_clear);
}

// Names the first picture that does not start with the JPEG marker FF D8, or returns null when
// both pass. It reads the job's copies, so CopyVolRecord must have succeeded before. A car picture
// of size 0 or 1 fails; the size is tested first because bytes beyond it do not belong to the
// picture.
const char* CMakeViolationFile::NotJpegPicture(const VolInfo& rec) const {
  auto jpeg = [](const BYTE* bytes, size_t size) { return size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8; };
  if (!jpeg(m_pJobCar.get(), rec.nCarJpegSize)) return "car";
  if (rec.nPlateJpegSize > 0 && !jpeg(m_pJobPlate.get(), rec.nPlateJpegSize)) return "plate";
  return nullptr;
}

// Hands out the job's private copy, never the shared record, and only for the queue and slot of
// the job in hand. Between jobs both members are -1; the test for a negative queue keeps a call
// with -1/-1 from matching them.
VolInfo* CMakeViolationFile::JobRecord(int queue, int slot) {
  if (queue != m_nJobQueue || slot != m_nJobSlot || queue < 0) {
    Log(Fmt("[MakeFile] record %d/%d is not the record of the job in hand", queue, slot));
    return nullptr;
  }
  return &m_JobRecord;
}

// ---------------------------------------------------------------------------------------
// Texts and time

void CMakeViolationFile::Show(int camera, const std::string& text) {
  if (m_pEnforceStsDlg) m_pEnforceStsDlg->SetMessageText(camera, maker::Printable(text).c_str());
}

// Station time as time_t, taken from the local clock.
time_t CMakeViolationFile::Now() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  struct tm t {};
  t.tm_year = st.wYear - 1900;
  t.tm_mon = st.wMonth - 1;
  t.tm_mday = st.wDay;
  t.tm_hour = st.wHour;
  t.tm_min = st.wMinute;
  t.tm_sec = st.wSecond;
  // Lets mktime work out whether daylight saving applies; a fixed 0 would be an hour off in summer
  // where it is used.
  t.tm_isdst = -1;
  return mktime(&t);
}

int CMakeViolationFile::RecordYear(const VolInfo& rec) const { return maker::Digits(rec.szDate, 4); }

void CMakeViolationFile::LogYearBounds(int year, int lo, int hi) {
  Log(Fmt("[MakeFile] record year %d outside %d-%d: the station clock or the record is wrong", year, lo, hi));
}

// ---------------------------------------------------------------------------------------
// Layout

std::string CMakeViolationFile::StandardTail(const VolInfo& rec, bool dtu_text) {
  std::string tail;
  // Three decimal digits per byte, 45 characters in all: byte 7 becomes "007". Without the cast a
  // byte of 200 could print as "-56" where char is signed.
  for (int i = 0; i < 15; ++i) tail += Fmt("%03d", static_cast<BYTE>(rec.szDtuData[i]));
  // With these eight zeros the text that follows starts at offset 53 of the tail.
  tail += "00000000";
  tail += dtu_text ? Field(rec.szDtuData, sizeof(rec.szDtuData)) : Field(rec.szVehicleText, sizeof(rec.szVehicleText));
  return tail;
}

// Twenty bytes as three digits each, always 60 characters, with neither the zeros nor the text of
// StandardTail.
std::string CMakeViolationFile::LoopSignalTail(const VolInfo& rec) {
  std::string tail;
  for (int i = 0; i < 20; ++i) tail += Fmt("%03d", static_cast<BYTE>(rec.szDtuData[i]));
  return tail;
}

// Each picture follows its own seven-digit length, so a reader can step through the file. With a
// car of 50000 bytes, a plate of 3000 and no track, the car starts at 120, the plate length at
// 50120, the plate at 50127 and the tail at 53127. The pictures come from the job's buffers, so
// `rec` must be the record of the job in hand.
std::string CMakeViolationFile::AssembleEvidence(const VolInfo& rec, const TrackJpegBlock* track, int track_count,
                                                 const std::string& tail) const {
  const size_t car = rec.nCarJpegSize;
  const size_t plate = rec.nPlateJpegSize;
  std::string out;
  // 127 is the 113 record bytes plus two length fields of 7; each track image adds another 7.
  out.reserve(127 + car + plate + tail.size() + (track ? 7 * track_count + track->nTrackJpegTotal : 0));
  // The bytes go out exactly as they lie in memory, so the order and size of the first fields of
  // VolInfo are part of the file format.
  out.append(reinterpret_cast<const char*>(&rec), 113);
  out += Fmt("%07d", static_cast<int>(car));
  out.append(reinterpret_cast<const char*>(m_pJobCar.get()), car);
  out += Fmt("%07d", static_cast<int>(plate));
  out.append(reinterpret_cast<const char*>(m_pJobPlate.get()), plate);
  // The caller vouches for the track: track_count at most kTrackJpegSlots and each size between 0
  // and kTrackJpegSlotBytes. A null track adds nothing.
  for (int i = 0; track && i < track_count; ++i) {
    out += Fmt("%07d", track->nTrackJpegSize[i]);
    out.append(reinterpret_cast<const char*>(track->TrackJpeg[i]), static_cast<size_t>(track->nTrackJpegSize[i]));
  }
  out += tail;
  return out;
}

// ---------------------------------------------------------------------------------------
// Names

std::string CMakeViolationFile::StationCode() const {
  return m_pEnforceSet ? Field(m_pEnforceSet->LOCAL_ADDRESS, 5) : std::string();
}

// Checks the parts PublishEvidence builds a name from: date and time form the stem, the station
// code the extension. PublishEvidence does not repeat these checks, so this has to pass first.
bool CMakeViolationFile::NameFieldsValid(const VolInfo& rec, int camera) {
  if (maker::StrictNumber(rec.szDate, 8) < 0 || maker::StrictNumber(rec.szTime, 6) < 0) {
    LogShow(camera, Fmt("[MakeFile] record date or time not digits: [%s][%s], no file",
                        maker::Printable(std::string(rec.szDate, 8)).c_str(),
                        maker::Printable(std::string(rec.szTime, 6)).c_str()));
    return false;
  }
  for (char c : StationCode()) {
    // A slash would turn part of the name into a folder. The cast keeps bytes from 0x80 up from
    // looking negative, and so below 0x20, where char is signed.
    if (static_cast<unsigned char>(c) < 0x20 || c == '/' || c == '\\') {
      LogShow(camera, "[MakeFile] LOCAL_ADDRESS holds a character that no file name may hold, no file");
      return false;
    }
  }
  return true;
}

// Counts vehicles filed with the same second, starting at 0. Only the previous vehicle is
// compared: seconds 10, 10, 11, 10 give 0, 1, 0, 0. Call it once per vehicle and before
// LaneCounterChars, which puts the count into the name.
void CMakeViolationFile::MoveSameSecondCounter(const VolInfo& rec) {
  char text[16];
  std::memcpy(text, rec.szDate, 8);
  std::memcpy(text + 8, rec.szTime, 6);
  const time_t t = ParseRecordTime(text);
  if (t == m_nLastFileTime) {
    ++m_nSameTimeCount;
  } else {
    m_nSameTimeCount = 0;
  }
  m_nLastFileTime = t;
}

// The two characters after the time in a file name: lane, then same-second count. With
// numeric_lane the lane byte is printed as a number, so byte 2 with count 0 gives "20".
std::string CMakeViolationFile::LaneCounterChars(const VolInfo& rec, bool numeric_lane) {
  std::string text;
  if (numeric_lane) {
    text = Fmt("%d%d", static_cast<int>(rec.cLaneDigit), m_nSameTimeCount);
  } else {
    char lane = rec.cLaneDigit;
    // A lane byte written as a number (the trigger builders) names its digit; any other
    // byte that no file name may hold is shown as '0'.
    if (lane >= 0 && lane <= 9) {
      lane = static_cast<char>('0' + lane);
    } else if (!((lane >= '0' && lane <= '9') || (lane >= 'A' && lane <= 'Z') || (lane >= 'a' && lane <= 'z'))) {
      lane = '0';
    }
    text = Fmt("%c%d", lane, m_nSameTimeCount);
  }
  // Keeps the name at a fixed length. Lane 3 with count 12 gives "312" and is cut to "31", the
  // same as count 1; PublishEvidence then looks for a free name.
  return text.substr(0, 2);
}

// Writes the evidence under date, time, two characters and station code, and returns the path, or
// an empty string when no file was made. *name is set only on success. Use it rather than the name
// asked for, as the two differ when that one was taken.
std::string CMakeViolationFile::PublishEvidence(const std::string& folder, const VolInfo& rec, const std::string& two,
                                                const std::string& bytes, const std::string& also_free_in,
                                                std::string* name) {
  const std::string stem = std::string(rec.szDate, 8) + std::string(rec.szTime, 6);
  const std::string ext = "." + StationCode();
  // Missing characters become '0', so the name keeps its length.
  const char first = two.size() > 0 ? two[0] : '0';
  const char second = two.size() > 1 ? two[1] : '0';
  const FreeNameResult r = WriteUnderFreeName(folder, stem, first, second, ext, bytes, also_free_in);
  // A refused file's line names the vehicle's speed beside its lane and time (the name),
  // so that the vehicle it refuses can be told.
  const std::string speed(rec.szSpeed, sizeof(rec.szSpeed));
  if (r.all_taken) {
    Log(Fmt("[MakeFile] no free name for %s%s%c?%s: every name of that second exists, file refused (speed %s)",
            folder.c_str(), stem.c_str(), first, ext.c_str(), speed.c_str()));
    return std::string();
  }
  if (r.path.empty()) {
    Log(Fmt("[MakeFile] %s%s not written: %s (speed %s)", folder.c_str(), r.name.c_str(), std::strerror(r.error),
            speed.c_str()));
    return std::string();
  }
  const std::string asked = stem + first + second + ext;
  if (r.name != asked) Log(Fmt("[MakeFile] %s%s exists: filed as %s", folder.c_str(), asked.c_str(), r.name.c_str()));
  *name = r.name;
  return r.path;
}

// Unlike PublishEvidence this tries no other name: an existing file is left as it is and the copy
// fails with a log line.
bool CMakeViolationFile::WriteCopy(const std::string& path, const std::string& bytes) {
  const platform::NewFileResult r = platform::WriteNewFile(path, bytes.data(), bytes.size());
  if (r == platform::NewFileResult::kWritten) return true;
  Log(Fmt("[MakeFile] copy %s not written: %s", path.c_str(),
          r == platform::NewFileResult::kExists ? "a file of that name exists" : std::strerror(errno)));
  return false;
}

// A setting other than 0 or 1 is logged but still gets the normal folder, so the evidence is filed
// all the same.
std::string CMakeViolationFile::VolTruckFolder(const char* writer) {
  const int com = m_pEnforceSet->VOL_TRUCK_COM;
  if (com == 1) return kEnfTempImgFolder;
  if (com != 0) Log(Fmt("[%s] VOL_TRUCK_COM %d is neither 0 nor 1: filed in %s", writer, com, kEnforceImgFolder));
  return kEnforceImgFolder;
}

// ---------------------------------------------------------------------------------------
// Counters, texts and notices

TrackShareInfo* CMakeViolationFile::Counts(int camera) {
  // Points straight into the shared block and takes no lock; callers hold CShareBlockLock while
  // they read or change the counters. Null for a camera the block does not cover.
  return camera >= 0 && camera < m_nTrackShareCams ? &e_TrackShareMMF[camera] : nullptr;
}

int CMakeViolationFile::AllFileCount(int camera) {
  TrackShareInfo* c = Counts(camera);
  if (!c) return 0;
  CShareBlockLock lock(kTrackShareInfoName);
  return static_cast<int>(c->nAllFileCount);
}

// The totals are always those of the first two cameras; `camera` only selects the capture-rate
// display.
void CMakeViolationFile::ShowCounts(int camera) {
  if (m_pEnforceStsDlg) m_pEnforceStsDlg->SetViolationCount(AllFileCount(0), AllFileCount(1));
  if (m_pVehicleView) m_pVehicleView->DisplayCaptureRateStatus(camera, 0, 0, 0);
}

// The camera's setting holds a lane number counted from 1, while ENFORCE_MODE is indexed from 0:
// lane 3 reads entry 2. An unset lane (0) or one above 4 gives -1.
int CMakeViolationFile::LaneModeOfCamera(int camera) {
  if (camera < 0 || camera > 3) return -1;
  const int lane = settings::LoadShared(m_pEnforceSet->nCamLoopChasun[camera]) - 1;
  if (lane < 0 || lane > 3) return -1;
  return settings::LoadShared(m_pEnforceSet->ENFORCE_MODE[lane]);
}

void CMakeViolationFile::CountSpeedFile(int camera, bool marked, char reason) {
  // Taken before the block lock, here and through ShowCounts; keep that order wherever both are
  // needed.
  std::lock_guard lock(m_csShared);
  const int mode = LaneModeOfCamera(camera);
  if (marked) {
    ++m_nTestSpeedCnt;
  } else if (TrackShareInfo* c = Counts(camera)) {
    CShareBlockLock block(kTrackShareInfoName);  // the status views read the counters under it
    ++c->nAllFileCount;
    // The total has already gone up at this point. In these modes a reason not listed changes
    // nothing else; any other mode, including -1 for an unknown lane, counts as other-lane speed.
    if (mode == 1 || mode == 2 || mode == 4) {
      switch (reason) {
        case 's': ++c->nCarSpeedCount; c->nLastFileKind = 1; break;
        case 'S': ++c->nTruckSpeedCount; c->nLastFileKind = 2; break;
        case 'e': ++c->nBusLaneCount; c->nLastFileKind = 3; break;
        case 'd': ++c->nShoulderCount; c->nLastFileKind = 4; break;
        case 'c': ++c->nTailGateCount; c->nLastFileKind = 5; break;
        default: break;
      }
    } else {
      ++c->nOtherLaneSpeedCount;
      c->nOtherLaneLastKind = 1;
    }
  }
  // Called after the block lock has been released, because AllFileCount takes the same lock again.
  ShowCounts(camera);
}

// The first unmarked vehicle fixes the "first" text. A marked one is shown there too but leaves
// the flag unset, so the next vehicle replaces it. Once the flag is set, every vehicle overwrites
// the "last" text, though a marked one does not refresh the display.
void CMakeViolationFile::NoteFirstLastVehicle(int camera, const VolInfo& rec, bool marked) {
  if (m_pEnforceSet->OPERATION_MODE == 0 || camera < 0 || camera > 3) return;
  std::lock_guard lock(m_csShared);
  const std::string text =
      Field(rec.szPlateNumber, sizeof(rec.szPlateNumber)) + " / " + std::string(rec.szTime, sizeof(rec.szTime));
  char* first = m_pEnforceSet->FirstVehicleText(camera);
  char* last = m_pEnforceSet->LastVehicleText(camera);
  if (m_pEnforceSet->m_bFirstVehicleSet[camera]) {
    // snprintf writes only up to its terminator; clearing first removes the rest of a longer
    // earlier text from the 32-byte field.
    std::memset(last, 0, 32);
    std::snprintf(last, 32, "%s", text.c_str());
    if (!marked && m_pVehicleView) m_pVehicleView->DisplayFirstLastTime(camera, first, last);
  } else {
    std::memset(first, 0, 32);
    std::snprintf(first, 32, "%s", text.c_str());
    if (m_pVehicleView) m_pVehicleView->DisplayFirstLastTime(camera, first, last);
    if (!marked) m_pEnforceSet->m_bFirstVehicleSet[camera] = 1;
  }
}

// Shows the clock time of this call, not the time in the vehicle's record. `kind` is appended only
// to the text in the shared status block, directly after the seconds.
void CMakeViolationFile::ShowLastEvidenceTime(const char* kind) {
  SYSTEMTIME st;
  GetLocalTime(&st);
  const std::string text =
      Fmt("%d/%02d/%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
  if (m_pEnforceStsDlg) m_pEnforceStsDlg->SetTimeTextOne(text.c_str());
  if (e_LocalStatusMMF) {
    char* field = e_LocalStatusMMF->szLastEvidence;
    std::snprintf(field, sizeof(e_LocalStatusMMF->szLastEvidence), "%s%s", text.c_str(), kind);
  }
}

// Carries the total of both cameras, so it must follow the counting of the new file for that file
// to be included.
void CMakeViolationFile::PostFileWrittenNotice() {
  if (HWND watchdog = FindWindow(nullptr, kMakerWatchdogTitle)) {
    PostMessage(watchdog, kMakerWatchdogMessage, kMakerFileWritten, AllFileCount(0) + AllFileCount(1));
  }
}

void CMakeViolationFile::SendMaintNotice() {
  if (HWND maint = FindWindow(nullptr, kMakerMaintTitle)) {
    // Bounded: the thread must be able to stop while the maintenance program hangs.
    uintptr_t result = 0;
    // These 2 seconds are the bounded notice that the wait in StopThread allows for. The result is
    // not used, so a notice that times out is not repeated.
    SendMessageTimeout(maint, kMakerMaintMessage, kMakerMaintFile, 0, SMTO_ABORTIFHUNG, 2000, &result);
  }
}

// A request counts only while the maintenance connection is up as well; both words must be exactly
// 1.
bool CMakeViolationFile::MaintRequestPending(int camera) {
  if (camera < 0 || camera > 3) return false;
  return settings::LoadShared(m_pEnforceSet->bMaintCapture[camera]) == 1 &&
         settings::LoadShared(m_pEnforceSet->bConnectMaintTcp) == 1;
}

void CMakeViolationFile::ClearMaintRequest(int camera) {
  if (camera >= 0 && camera <= 3) settings::StoreShared(m_pEnforceSet->bMaintCapture[camera], 0);
}
