/*
 * Runs the decision side of an enforcement program: one thread per camera takes entries from that
 * camera's vehicle queue and runs the handling their letter calls for. RunQueueThread locks the
 * camera's mutex, takes an entry and passes it to DecideEntry, which goes through DispatchEntry to
 * a vehicle, test or background handler. MoveNextQueuePoint then serves pending save requests,
 * frees the slot and lets the mutex go. These steps share m_CurrentEntry, m_bEntryOpen and
 * m_VolQueueHeld per camera, so an entry is freed even when its decision throws. The constructor
 * opens the shared blocks and loads the calibrations before Start launches the threads, and Stop
 * must join them before the buffers they use are freed.
 */
#include "decision/violation_vehicle.h"

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#include "links/dtu/dtu_interfaces.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "services/display.h"
#include "services/file_manage.h"
#include "services/matrix.h"
#include "services/queue_head.h"
#include "settings/local_info_set.h"

// Maps the letter in a slot's byImageKind to the handling it gets; three letters share the test
// handling. The match is exact, so case counts. Keep the array size equal to the number of rows: a
// larger size would add a row with letter 0, and an entry whose letter is zero would then match
// it.
const QueueDispatchRow kQueueDispatch[7] = {
    {'C', QueueEntryKind::kOneImage},          {'V', QueueEntryKind::kTwoImage},
    {'T', QueueEntryKind::kTest},              {'O', QueueEntryKind::kTest},
    {'F', QueueEntryKind::kTest},              {'R', QueueEntryKind::kBackgroundRequest},
    {'b', QueueEntryKind::kBackgroundCheck},
};

// Returns a pointer into the constant table, so it stays valid for the whole run. An unknown
// letter gives nullptr: DispatchEntry then does nothing and the entry is still freed.
const QueueDispatchRow* FindQueueDispatch(char letter) {
  for (const QueueDispatchRow& row : kQueueDispatch) {
    if (row.letter == letter) return &row;
  }
  return nullptr;
}

namespace {

// Camera 0 gives the first name; whatever else is passed gives the second.
const char* ThreadName(int camera) { return camera == 0 ? "VolCheckQueueThreadOne" : "VolCheckQueueThreadTwo"; }
const char* MoveName(int camera) { return camera == 0 ? "MoveNextQueuePointOne" : "MoveNextQueuePointTwo"; }

// The decision hooks of each camera, by the kind of entry and the trigger mode.
using Hook = void (CViolationVehicle::*)(int, BYTE);
struct CameraHooks {
  // RunDecisionHook picks the _loop member when DETECTOR_KIND is 1 and the _plain one when it is
  // 2. stop_line is used with either.
  Hook one_loop, one_plain, two_loop, two_plain, stop_line, test_loop, test_plain;
};
// Indexed by camera. The initialisers are positional and all of one type, so a hook put in the
// wrong place would still compile and run for the wrong kind of entry.
const CameraHooks kCameraHooks[kDecisionCameras] = {
    {&CViolationVehicle::EnforcementByPassingVehicleOne_1Cut_Loop, &CViolationVehicle::EnforcementByPassingVehicleOne_1Cut,
     &CViolationVehicle::EnforcementByPassingVehicleOne_2Cut_Loop, &CViolationVehicle::EnforcementByPassingVehicleOne_2Cut,
     &CViolationVehicle::StopLineCaptureImageOne, &CViolationVehicle::TestCaptureImage2IrisControl,
     &CViolationVehicle::TestCaptureImage2IrisControlOne},
    {&CViolationVehicle::EnforcementByPassingVehicleTwo_1Cut_Loop, &CViolationVehicle::EnforcementByPassingVehicleTwo_1Cut,
     &CViolationVehicle::EnforcementByPassingVehicleTwo_2Cut_Loop, &CViolationVehicle::EnforcementByPassingVehicleTwo_2Cut,
     &CViolationVehicle::StopLineCaptureImageTwo, &CViolationVehicle::TestCaptureImage2IrisControlTwo_Loop,
     &CViolationVehicle::TestCaptureImage2IrisControlTwo},
};

// Local wall-clock time as time_t, with the milliseconds dropped. struct tm counts years from 1900
// and months from 0, so March 2024 becomes tm_year 124 and tm_mon 2.
time_t NowSeconds() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  struct tm tmv = {};
  tmv.tm_year = st.wYear - 1900;
  tmv.tm_mon = st.wMonth - 1;
  tmv.tm_mday = st.wDay;
  tmv.tm_hour = st.wHour;
  tmv.tm_min = st.wMinute;
  tmv.tm_sec = st.wSecond;
  // A negative value makes mktime work out itself whether daylight saving applies; 0 would shift
  // the result by an hour in summer where it does.
  tmv.tm_isdst = -1;
  return mktime(&tmv);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Construction

CViolationVehicle::CViolationVehicle(CLocalInfoSet* settings, CDecisionStatusWindow* status, CDecisionView* view,
                                     CDecisionEvidence* evidence, CDecisionIris* iris_one, CDecisionIris* iris_two,
                                     void* vehicle_list, CDtuInOutList* in_out, CFileManage* file_manage,
                                     void* cls_lattice, Parts parts)
    : m_pEnforceSet(settings),
      m_pEnforceStsDlg(status),
      m_pVehicleListDlg(vehicle_list),
      m_pDtuInOutDlg(in_out),
      m_pMakeViolationFile(evidence),
      m_pIrisCtrl{iris_one, iris_two},
      m_pVehicleView(view),
      m_pFileManage(file_manage),
      m_pClsLattice(cls_lattice),
      m_pJobs(parts.jobs ? parts.jobs : &DefaultDecisionJobs()),
      m_pRecognizer(parts.recognizer) {
  // Missing windows get ones that do nothing, so no call site needs a test.
  static CDecisionStatusWindow no_status;
  // This object and no_status are function statics, one for the whole program, while a missing
  // view or recogniser is created per object and owned through m_ownView or m_ownRecognizer.
  static CDecisionEvidence no_evidence;
  if (m_pEnforceStsDlg == nullptr) m_pEnforceStsDlg = &no_status;
  if (m_pMakeViolationFile == nullptr) m_pMakeViolationFile = &no_evidence;
  if (m_pVehicleView == nullptr) {
    m_ownView = std::make_unique<CDecisionView>();
    m_pVehicleView = m_ownView.get();
  }
  if (m_pRecognizer == nullptr) {
    m_ownRecognizer = std::make_unique<CPlateRecognizer>();
    m_pRecognizer = m_ownRecognizer.get();
  }
  for (int c = 0; c < kDecisionCameras; ++c) {
    // A run flag of 0 makes Running report false until Start sets it.
    m_bVolCheckRun[c].store(0);
    m_nDecisionFailures[c].store(0);
  }
  // With one camera, camera two's half of the stop-line pair is always there.
  m_bStopLineDoneTwo = settings->ENF_CAMERA_CNT == 1 ? 1 : 0;

  // The shared blocks, in the engine's order (PTLCSTATUSINFO last: the light state of the
  // background check).
  OpenLocalTrafficInfo();
  OpenVolQueueInfo();
  OpenPrepareQueueInfo();
  OpenLocalStatusInfo();
  OpenTrackShareInfo();
  OpenIrisControlInfo();
  OpenVehicleQueueInfo();
  OpenProcessQueueInfo();
  OpenTrackVolTimeInfo();
  OpenRadarProcessInfo();
  OpenPtlcStatusInfo();

  InitCameraLaneParam();

  // The calibrations: without them image speeds cannot be measured, so a missing file or
  // key at start ends the program.
  for (int c = 0; c < kDecisionCameras; ++c) {
    // Stops at the first camera that fails, since FatalMessageExit ends the program.
    // ReloadPanTiltCalibration treats the same failure more mildly.
    std::string error;
    if (!m_PanTilt[c].Load(CalibrationPath(c), &error)) {
      WriteEnforceLog(1, NowSeconds(), error.c_str());
      FatalMessageExit(error.c_str());
    }
  }

  CLocalMemorySet& lm = *m_pEnforceSet->m_pLocalMemorySet;
  m_pRecognizer->CreatePlateRecognizers(m_pEnforceSet->ENF_CAMERA_CNT, lm.IMAGE_WIDTH, lm.IMAGE_HEIGHT);

  if (m_pEnforceSet->QMWB_TEST_MODE == 1) MakeTestModeFolders();
}

CViolationVehicle::~CViolationVehicle() {
  // Must come first: the queue threads work with the records and buffers released below.
  Stop();
  for (PlateWorkRecord*& r : m_pPlateImage) {
    if (r) {
      // Two steps: FreePlateRecord releases what the record holds, delete the record itself.
      FreePlateRecord(r);
      delete r;
      r = nullptr;
    }
  }
  for (BYTE** m : m_matrices) free_cmatrix(m);
  // Frees just the table of row pointers; the memory the rows point into is not released by this
  // line.
  for (BYTE** t : m_windowTables) delete[] t;
}

// File numbers count from 1: camera 0 reads PanTilt_1.set in the edition's data folder.
std::string CViolationVehicle::CalibrationPath(int camera) const {
  return std::string(m_pEnforceSet->edition().data_folder) + "/PanTilt_" + std::to_string(camera + 1) + ".set";
}

// The shared_ptr keeps the calibration a caller is working with alive, even if a reload puts
// another in its place meanwhile. A camera out of range gives nullptr, so callers need to test the
// result.
std::shared_ptr<const PanTiltCalibration> CViolationVehicle::Geometry(int camera) const {
  if (camera < 0 || camera >= kDecisionCameras) return nullptr;
  return m_PanTilt[camera].Snapshot();
}

// Tries both cameras even when the first fails, and returns false if either did. A failure is
// logged and the program goes on, unlike at construction.
bool CViolationVehicle::ReloadPanTiltCalibration() {
  bool ok = true;
  for (int c = 0; c < kDecisionCameras; ++c) {
    std::string error;
    if (!m_PanTilt[c].Load(CalibrationPath(c), &error)) {
      char text[256];
      std::snprintf(text, sizeof(text), "PT 설정영역 초기화 실패: %s (이전 설정 유지)", error.c_str());
      WriteEnforceLog(1, NowSeconds(), text);
      ok = false;
    }
  }
  return ok;
}

// ---------------------------------------------------------------------------------------
// Life

bool CViolationVehicle::Start(HWND main_window) {
  // The refusal comes before anything is changed, so Start can be called again later with a
  // window.
  if (main_window == nullptr) {
    WriteEnforceLog(1, NowSeconds(), "[Decision] no main window: the queue threads are not started");
    return false;
  }
  for (int c = 0; c < kDecisionCameras; ++c) {
    // One running thread is enough to refuse the whole start, so a second call cannot replace a
    // thread object that is still in use.
    if (m_hVolCheckThread[c] && m_hVolCheckThread[c]->running()) return false;
  }
  // Stored before the threads exist, because they post to this window from their first empty pass.
  m_hMainWnd.store(main_window);
  // A camera count other than 2 gives one thread, so camera two's queue is then not read here.
  const int threads = m_pEnforceSet->ENF_CAMERA_CNT == 2 ? 2 : 1;
  for (int c = 0; c < threads; ++c) {
    // Set before the thread starts: RunQueueThread tests the flag at the top of its loop and would
    // leave at once on 0.
    m_bVolCheckRun[c].store(1);
    m_hVolCheckThread[c] = std::make_unique<platform::StoppableThread>();
    if (c == 0) {
      m_hVolCheckThread[c]->Start([this](platform::StopToken& t) { VolCheckQueueThreadOne(t); }, ThreadName(0));
    } else {
      m_hVolCheckThread[c]->Start([this](platform::StopToken& t) { VolCheckQueueThreadTwo(t); }, ThreadName(1));
    }
    // An inserted vehicle wakes the thread from its empty-queue pause.
    platform::StoppableThread* thread = m_hVolCheckThread[c].get();
    // The lambda holds a bare pointer to the thread object. Stop therefore removes this hook
    // before it destroys that object.
    SetVehicleQueueReaderWake(Queue(c), [thread] { thread->Wake(); });
  }
  return true;
}

void CViolationVehicle::Stop() {
  // Both flags drop before either thread is waited for, so the two wind down side by side and not
  // one after the other.
  for (int c = 0; c < kDecisionCameras; ++c) m_bVolCheckRun[c].store(0);
  for (int c = 0; c < kDecisionCameras; ++c) {
    // A camera that was not started, or is already stopped, is skipped; a repeated Stop, as from
    // the destructor, does no harm.
    if (!m_hVolCheckThread[c]) continue;
    SetVehicleQueueReaderWake(Queue(c), nullptr);
    // A decision under way ends first; its sends are bounded, so the wait is too. A thread
    // that is late is still joined before anything it uses goes.
    if (!m_hVolCheckThread[c]->Stop()) {
      WriteEnforceLog(1, NowSeconds(), "[Decision] a queue thread is late to stop: waiting for it");
      m_hVolCheckThread[c]->Join();
    }
    // The empty pointer is what lets a later Start pass its check and create a new thread.
    m_hVolCheckThread[c].reset();
  }
}

// Checks the thread and the flag together: RunQueueThread clears the flag as it leaves, so a
// thread on its way out already counts as stopped.
bool CViolationVehicle::Running(int camera) const {
  return camera >= 0 && camera < kDecisionCameras && m_hVolCheckThread[camera] &&
         m_hVolCheckThread[camera]->running() && m_bVolCheckRun[camera].load() != 0;
}

uint32_t CViolationVehicle::DecisionFailures(int camera) const {
  return camera >= 0 && camera < kDecisionCameras ? m_nDecisionFailures[camera].load() : 0;
}

// ---------------------------------------------------------------------------------------
// Helpers

VehicleQueueInfo* CViolationVehicle::Queue(int camera) const {
  // Null when the block is not open or has no queue for this camera; callers take that as having
  // no queue to work on.
  if (e_pVehicleImageQ == nullptr || camera < 0 || camera >= VehicleQueues()) return nullptr;
  return &e_pVehicleImageQ[camera];
}

VehicleImageSlot* CViolationVehicle::QueueSlot(int camera, int slot) const {
  VehicleQueueInfo* q = Queue(camera);
  return q ? VehicleQueueSlot(*q, slot) : nullptr;
}

// Two records per camera in one flat array: camera 1 with which 0 is element 2, with which 1
// element 3. The element itself can still be null.
PlateWorkRecord* CViolationVehicle::PlateRecord(int camera, int which) const {
  if (camera < 0 || camera >= kDecisionCameras || which < 0 || which > 1) return nullptr;
  return m_pPlateImage[camera * 2 + which];
}

// The smaller of what the settings ask for and what the opened block holds, so a camera count
// raised in the settings cannot index past the block. The division drops a partial queue: a block
// of one and a half units counts as 1. Without a block the result is 0 and Queue returns null.
int CViolationVehicle::VehicleQueues() const {
  const int wanted = QueueCountForCameras(m_pEnforceSet->ENF_CAMERA_CNT);
  const int made = m_hVehicleQueueInfo ? static_cast<int>(m_hVehicleQueueInfo->nSize / kVehicleQueueUnit) : 0;
  return std::min(wanted, made);
}

// Same rule as VehicleQueues, with the data pointer tested as well.
int CViolationVehicle::VolQueues() const {
  const int wanted = QueueCountForCameras(m_pEnforceSet->ENF_CAMERA_CNT);
  const int made = m_hVolQueueInfo ? static_cast<int>(m_hVolQueueInfo->nSize / kVolQueueUnit) : 0;
  return e_pVolQueInfo ? std::min(wanted, made) : 0;
}

// nCamLoopChasun holds a lane number from 1, so 1 reads ENFORCE_MODE[0] and 4 reads
// ENFORCE_MODE[3]. A lane of 0 or 5 returns 0, which DecideEntry takes as enforcement stopped.
int CViolationVehicle::LaneModeOf(int camera) const {
  if (camera < 0 || camera > 3) return 0;
  const int lane = settings::LoadShared(m_pEnforceSet->nCamLoopChasun[camera]) - 1;
  if (lane < 0 || lane > 3) return 0;
  return settings::LoadShared(m_pEnforceSet->ENFORCE_MODE[lane]);
}

// A camera number outside 0 to 3 falls back to camera 0's night flag.
int CViolationVehicle::ImageQuality(int camera) const {
  const CLocalMemorySet& lm = *m_pEnforceSet->m_pLocalMemorySet;
  const int c = camera >= 0 && camera < 4 ? camera : 0;
  return settings::LoadShared(m_pEnforceSet->nNightMode[c]) != 0 ? lm.NIGHT_QVALUE : lm.DAY_QVALUE;
}

// Before Start has stored a window, the main window is looked up by its title; if there is none
// the message is dropped. PostMessage returns without waiting for the window to handle it.
void CViolationVehicle::PostMain(UINT msg, WPARAM wparam, LPARAM lparam) {
  HWND main = m_hMainWnd.load();
  if (main == nullptr) main = FindWindow(nullptr, m_pEnforceSet->edition().window_title);
  if (main != nullptr) PostMessage(main, msg, wparam, lparam);
}

// Same choice of window as PostMain, but the message goes through SendNotice.
void CViolationVehicle::SendMain(UINT msg, WPARAM wparam, LPARAM lparam) {
  HWND main = m_hMainWnd.load();
  if (main == nullptr) main = FindWindow(nullptr, m_pEnforceSet->edition().window_title);
  if (main != nullptr) SendNotice(main, msg, wparam, lparam);
}

void CViolationVehicle::CountFailure(int camera, const char* what) {
  // The atomic increment hands back the new total, so the log line and the status window show the
  // same number even if the counter moves again. The camera is not range-checked here: the queue
  // threads pass 0 or 1.
  const uint32_t n = ++m_nDecisionFailures[camera];
  char text[200];
  std::snprintf(text, sizeof(text), "<<<< Try catch %s >>>> [%d] %s (failed decisions %u)", ThreadName(camera),
                camera, what ? what : "", n);
  WriteEnforceLog(1, NowSeconds(), text);
  m_pEnforceStsDlg->SetDecisionFailures(camera, n);
}

// ---------------------------------------------------------------------------------------
// Queue threads

int CViolationVehicle::VolCheckQueueThreadOne(platform::StopToken& token) { return RunQueueThread(0, token); }
int CViolationVehicle::VolCheckQueueThreadTwo(platform::StopToken& token) { return RunQueueThread(1, token); }

// Body of both queue threads. The camera's mutex is taken at the top of each pass and is free
// again at its end, whichever way the pass goes.
int CViolationVehicle::RunQueueThread(int camera, platform::StopToken& token) {
  // Once the queue has stayed empty for kReleaseAfterIdleMs after a vehicle, the
  // recognisers this thread read with give their work pictures back (about 12 MB a
  // camera), and so do the camera's decision buffers and plate records, until the next
  // vehicle. Not sooner: between the vehicles of a stream the
  // pictures would be faulted in again for every vehicle, at several times the CPU of
  // the reading's own page use.
  constexpr uint64_t kReleaseAfterIdleMs = 2000;
  bool decided = false;  // a vehicle was decided since the work memory was last given back
  uint64_t last_decided_ms = 0;
  while (m_bVolCheckRun[camera].load() != 0 && !token.stop_requested()) {
    VehicleQueueInfo* q = Queue(camera);
    // The lock lives in a member, not a local, so that MoveNextQueuePoint can release it before
    // the pass ends. It must be free by now: std::mutex is not recursive, and a lock left over
    // from the last pass would hang the thread here.
    m_VolQueueHeld[camera] = std::unique_lock<std::mutex>(m_hVolQueueMutex[camera]);
    VehicleQueueEntry entry;
    if (q == nullptr || !VehicleQueueTake(*q, &entry)) {
      // Released before the clean-up and the pause, so the mutex is not held while the thread
      // idles.
      m_VolQueueHeld[camera].unlock();
      // For a vehicle decided at 10000 ms, the first empty pass at or after 12000 ms gives the
      // memory back. Clearing decided then keeps later empty passes from repeating it.
      if (decided && platform::CurrentClock().NowMs() - last_decided_ms >= kReleaseAfterIdleMs) {
        if (m_pRecognizer) m_pRecognizer->ReleaseWorkMemory();
        ReleaseDecisionBuffers(camera);
        // The reads' temporaries leave free pages in the malloc arenas of this thread
        // (about 1 MB each): they go back to the system too.
        ::malloc_trim(0);
        decided = false;
      }
      PostMain(WM_DECISION_QUEUE_411, 451, 0);
      token.WaitWakeOrStop(200);  // an inserted vehicle ends the pause at once
      continue;
    }
    // Kept so that MoveNextQueuePoint, which gets just a slot number, can free the entry exactly
    // as it was taken.
    m_CurrentEntry[camera] = entry;
    m_bEntryOpen[camera] = true;
    // The camera's background pictures come between vehicles, also when there are none:
    // they do not start a busy spell (giving the buffers back after each would fault
    // them in again every time).
    const QueueDispatchRow* row = entry.slot != nullptr ? FindQueueDispatch(entry.slot->byImageKind) : nullptr;
    // An unknown letter or an entry without a slot has no row and counts as a vehicle, so it
    // restarts the idle time.
    if (row == nullptr || (row->kind != QueueEntryKind::kBackgroundRequest &&
                           row->kind != QueueEntryKind::kBackgroundCheck)) {
      decided = true;
      last_decided_ms = platform::CurrentClock().NowMs();
    }
    // Nothing may escape from a decision: an exception leaving a thread's function would end the
    // program. The failure is counted and the loop goes on to the next entry.
    try {
      DecideEntry(camera, entry, token);
    } catch (const std::exception& e) {
      CountFailure(camera, e.what());
    } catch (...) {
      CountFailure(camera, "");
    }
    // A decision that failed half-way leaves its entry: it is freed like any other.
    if (m_bEntryOpen[camera]) {
      // m_bEntryOpen is still true only if no step below has freed the entry. Freeing without this
      // test would move the queue on twice and skip a vehicle.
      FreeEntry(camera, entry);
      m_bEntryOpen[camera] = false;
    }
    // unlock on a lock that is not held throws, hence the test; MoveNextQueuePoint has usually
    // released it already.
    if (m_VolQueueHeld[camera].owns_lock()) m_VolQueueHeld[camera].unlock();
  }
  // Makes Running report false also when the loop ended through the stop token and not through the
  // flag.
  m_bVolCheckRun[camera].store(0);
  return 0;
}

void CViolationVehicle::FreeEntry(int camera, const VehicleQueueEntry& entry) {
  VehicleQueueInfo* q = Queue(camera);
  if (q == nullptr) return;
  if (entry.slot != nullptr) {
    VehicleQueueFreeSlot(*q, entry);
  } else {
    // Without a slot there is nothing to clear, but end_Q still has to move on past the entry.
    VehicleQueueAdvance(*q);
  }
}

// Expects the camera's mutex to be held and its queue to exist, as they are when RunQueueThread
// has just taken an entry. On each normal way out the entry is freed and m_bEntryOpen is false;
// after an exception the caller sees to both.
void CViolationVehicle::DecideEntry(int camera, const VehicleQueueEntry& entry, platform::StopToken& token) {
  VehicleQueueInfo& q = *Queue(camera);
  const int slot = entry.slot_number;
  int start = 0, end = 0;
  VehicleQueueIndexes(q, &start, &end);
  char text[256];
  if (entry.slot == nullptr) {
    // A slot number outside the table: nothing to decide or clear.
    std::snprintf(text, sizeof(text), "%s qIndex %d out of range, start_Q[%d] end_Q[%d] \n", ThreadName(camera), slot,
                  start, end);
    WriteEnforceLog(1, NowSeconds(), text);
    VehicleQueueAdvance(q);
    m_bEntryOpen[camera] = false;
    return;
  }
  const VehicleImageSlot& s = *entry.slot;
  const char letter = s.byImageKind;
  const int camera_no = s.cameraNo;
  // A zero letter is printed as a blank: %c with 0 would put a terminator into the text and cut
  // off the rest.
  platform::DebugTraceF("%s qIndex[%d], Reason[%c], cameraNo[%d], S:%d/E:%d \n", ThreadName(camera), slot,
                        letter ? letter : ' ', camera_no, start, end);

  // The entry belongs to another camera, so none of this camera's hooks may see it. It is passed
  // on or dropped, and this thread's part ends there.
  if (camera_no != camera) {
    std::snprintf(text, sizeof(text), "%s qIndex %d, Reason %c, cameraNo %d != %d start_Q[%d] end_Q[%d] \n",
                  ThreadName(camera), slot, letter ? letter : ' ', camera_no, camera, start, end);
    WriteEnforceLog(1, NowSeconds(), text);
    HandOverForeignEntry(camera, entry);
    m_bEntryOpen[camera] = false;
    // Released before the pause below, so the mutex is not held for its 100 ms.
    m_VolQueueHeld[camera].unlock();
    VehicleQueueIndexes(q, &start, &end);
    platform::DebugTraceF("%s qIndex[%d], cameraNo[%d], S:%d/E:%d \n", ThreadName(camera), slot, camera, start, end);
    token.SleepOrStop(100);
    return;
  }

  CLocalInfoSet& set = *m_pEnforceSet;
  const int lane = settings::LoadShared(set.nCamLoopChasun[camera]) - 1;
  const int mode = LaneModeOf(camera);
  platform::DebugTraceF("현재 단속 차선 %d, %d, 단속모드 %d ", lane + 1, lane, mode);

  const bool children = settings::LoadShared(set.nChildrenSafeActive) != 0;
  // Letter 'R' goes through even with enforcement stopped, because the start-up waits for that
  // background image to move on (see ServeBackgroundEntry). Vehicles, tests and 'b' entries are
  // dropped here.
  if (letter != 'R' && mode == 0) {
    if (set.USED_CHILDREN_SAFE == 1 && children) {
      m_pVehicleView->DisplayCaptureTitle(camera, 1, "어린이 보호구역 단속 중지[Auto] !");
      Sleep(10);
      // Four digits followed by two fixed zeros: a setting of 830 is shown as 083000.
      std::snprintf(text, sizeof(text), "[ Time: %04d00 - %04d00 ]", set.nSafeGotoStart, set.nSafeGotoEnd);
      m_pVehicleView->DisplayText(20, 125, text, 1, 10);
    } else {
      m_pVehicleView->DisplayCaptureTitle(camera, 1, "단속 중지 모드[사용자] ???");
    }
    // The null record means no plate region can be saved for this entry; a request for one stays
    // pending.
    MoveNextQueuePoint(static_cast<BYTE>(camera), slot, nullptr);
    token.SleepOrStop(500);
    return;
  }
  if (set.USED_CHILDREN_SAFE == 2 && children) {
    m_pVehicleView->DisplayCaptureTitle(camera, 4, "어린이 보호구역 한증 단속 중[Auto] !");
  }

  // Set back before each dispatch, so a value left by the previous entry does not carry over into
  // this one.
  m_nRedLampTrigger[camera] = -1;
  DispatchEntry(camera, slot, letter, s.pImageOne, m_nImageWidth[camera], m_nImageHeight[camera]);
  PublishFailedRecord(camera);
  ReportFailedRedLampRecord(camera);

  m_pEnforceStsDlg->SetQueueIndex(slot, letter);
  // From here on the slot may be filled again, so s and its image must not be read below this
  // call.
  MoveNextQueuePoint(static_cast<BYTE>(camera), slot, PlateRecord(camera, 0));
  int make_start = 0, make_end = 0;
  if (e_pMakeFileQue != nullptr) {
    // Both indexes are read under the block's own mutex so that they belong together. Without the
    // block, 0 and 0 are shown.
    platform::LocalMutexLock lock(e_pMakeFileQue->head.hQueueMutex);
    make_start = e_pMakeFileQue->head.start_Q;
    make_end = e_pMakeFileQue->head.end_Q;
  }
  VehicleQueueIndexes(q, &start, &end);
  m_pVehicleView->DisplayQueueIndex(camera, 1, start, end, make_start, make_end);
}

// Runs the handling for one letter and then the extra sends that maintenance or a remote trigger
// has asked for. It does not free the entry; DecideEntry does that afterwards.
void CViolationVehicle::DispatchEntry(int camera, int slot, char letter, BYTE* image, int width, int height) {
  const QueueDispatchRow* row = FindQueueDispatch(letter);
  if (row == nullptr) return;
  CLocalInfoSet& set = *m_pEnforceSet;
  const int iris_num = set.m_pLocalMemorySet->IRIS_CONTROL_NUM;
  // 1 means camera one, 2 camera two and 3 both. With 2, camera 0 compares against 3 and 1 and
  // gets false, camera 1 gets true.
  const bool iris_in_use = iris_num == 3 || iris_num == (camera == 0 ? 1 : 2);
  CDecisionIris* iris = m_pIrisCtrl[camera];
  switch (row->kind) {
    case QueueEntryKind::kOneImage:
    case QueueEntryKind::kTwoImage:
      // The iris is controlled from this picture before the decision hook runs on the same slot.
      if (iris_in_use && iris != nullptr) iris->ControlForBackgroundBright(camera, image, width, height, 'v', 0);
      RunDecisionHook(camera, row->kind, slot);
      // The picture is sent when maintenance wants car images and bConnectMaintTcp is 0.
      if (settings::LoadShared(set.bMaintCarImage[camera]) == 1 && settings::LoadShared(set.bConnectMaintTcp) == 0) {
        ProcessCarImageSend(static_cast<BYTE>(camera), image, width, height);
      }
      // Set for vehicle and test entries, not for background ones.
      settings::StoreShared(set.bVehicleImageSeen[camera], 1);
      break;
    case QueueEntryKind::kTest:
      RunDecisionHook(camera, row->kind, slot);
      settings::StoreShared(set.bVehicleImageSeen[camera], 1);
      if (settings::LoadShared(set.bRemoteSoftTrigger[camera]) == 1) {
        ProcessSoftTriggerImageSend(static_cast<BYTE>(camera), image, width, height);
      }
      break;
    case QueueEntryKind::kBackgroundRequest:
    case QueueEntryKind::kBackgroundCheck:
      ServeBackgroundEntry(camera, slot, letter);
      break;
  }
}

// Chooses the hook from the camera, the kind of entry and DETECTOR_KIND. A detector other than 1
// or 2 leaves hook null, and nothing runs.
void CViolationVehicle::RunDecisionHook(int camera, QueueEntryKind kind, int slot) {
  const CameraHooks& h = kCameraHooks[camera];
  const int detector = m_pEnforceSet->DETECTOR_KIND;
  const BYTE cam = static_cast<BYTE>(camera);
  Hook hook = nullptr;
  switch (kind) {
    case QueueEntryKind::kOneImage:
      hook = detector == 1 ? h.one_loop : detector == 2 ? h.one_plain : nullptr;
      break;
    case QueueEntryKind::kTwoImage:
      hook = detector == 1 ? h.two_loop : detector == 2 ? h.two_plain : nullptr;
      break;
    case QueueEntryKind::kTest:
      // A pending stop-line request takes over the next test entry in place of the usual test
      // hook. It is cleared after the hook, so if the hook throws the request stays and the
      // following test entry serves it.
      if (settings::LoadShared(m_pEnforceSet->bStopLineRequest[camera]) == 1) {
        (this->*h.stop_line)(slot, cam);
        settings::StoreShared(m_pEnforceSet->bStopLineRequest[camera], 0);
        return;
      }
      hook = detector == 1 ? h.test_loop : detector == 2 ? h.test_plain : nullptr;
      break;
    default:
      break;
  }
  // The hooks take the slot first and the camera second, the reverse of MoveNextQueuePoint. Both
  // are integers, so swapped arguments would compile.
  if (hook != nullptr) (this->*hook)(slot, cam);
}

void CViolationVehicle::ServeBackgroundEntry(int camera, int slot, char letter) {
  CLocalInfoSet& set = *m_pEnforceSet;
  const BYTE cam = static_cast<BYTE>(camera);
  CDecisionIris* iris = m_pIrisCtrl[camera];
  if (letter == 'b') platform::DebugTraceF("[MainCCU] Reason == 'b' [%d]", camera);
  if (camera == 0) {
    ProcessBackgroundImageOne(cam);
  } else {
    ProcessBackgroundImageTwo(cam);
  }
  // Buffer and size are read after the processing above, so they are the ones it left behind.
  BYTE* background = m_pRotationBuffer[camera];
  const int w = m_nImageWidth[camera];
  const int h = m_nImageHeight[camera];
  if (letter == 'R') {
    // The start-up's background image has been processed: the start-up thread goes on
    // with the camera's light and focus.
    if (settings::LoadShared(set.nInitStep[camera]) == 1) {
      settings::StoreShared(set.nInitStep[camera], 2);
      settings::StoreShared(set.nPresetState[camera], 112);
    }
    if (settings::LoadShared(set.nInitIrisState[camera]) == 1 && settings::LoadShared(set.nInitIrisKind[camera]) == 'q' &&
        settings::LoadShared(set.m_bContImage[camera]) == 0 && iris != nullptr) {
      // A result of 0 leaves state and kind as they are, and the next 'R' entry tries again. Any
      // other result moves the state to 2.
      if (iris->ControlForBackgroundBright(camera, background, w, h, 'q', 0) != 0) {
        settings::StoreShared(set.nInitIrisState[camera], 2);
        settings::StoreShared(set.nInitIrisKind[camera], 'p');
      }
    }
  } else if (iris != nullptr) {
    iris->ControlForBackgroundBright(camera, background, w, h, 'b', 0);
    // The light state is byte 18 of the camera's pan-tilt-lens status record.
    BYTE light = 0;
    // The block must hold the whole record of this camera: camera 1 needs at least two units.
    // Otherwise light stays 0.
    if (e_PtlcStatusMMF != nullptr && m_hPtlcStatusInfo != nullptr &&
        static_cast<size_t>(camera + 1) * kPtlcStatusUnit <= m_hPtlcStatusInfo->nSize) {
      // byAnswer14 starts at byte 14 of the record, so byte 18 is its element 4.
      light = e_PtlcStatusMMF[camera].byAnswer14[18 - 14];
    }
    iris->CheckLightOnOffStatus(camera, light, 0);
  }
  const BYTE op = set.bRecvCamOpCode[camera];
  platform::DebugTraceF("[MainCCU] [%d]Reason[%x] bRecvCamOpCode[%x] bMaintTestStart[%d]", camera,
                        static_cast<unsigned char>(letter), op, settings::LoadShared(set.bMaintTestStart));
  // This and the soft-trigger send apply to both background letters.
  if (op == 'f' && settings::LoadShared(set.bMaintTestStart) == 1) ProcessRoadImageSend(cam, background, w, h);
  if (settings::LoadShared(set.bRemoteSoftTrigger[camera]) == 1) ProcessSoftTriggerImage(cam, slot);
}

// Copies an entry that reached the wrong thread into the queue of the camera named in it, then
// frees it here. Without a queue for that camera, or with a picture too large for it, the entry is
// dropped and the log says so.
void CViolationVehicle::HandOverForeignEntry(int camera, const VehicleQueueEntry& entry) {
  VehicleImageSlot& s = *entry.slot;
  const int other = s.cameraNo;
  VehicleQueueInfo* target = other != camera ? Queue(other) : nullptr;
  bool handed = false;
  if (target != nullptr) {
    // A vehicle goes into the slot of its trigger index, an un-triggered frame to start_Q.
    const int target_slot = s.byTriggerIndex == 0 ? -1 : s.byTriggerIndex % kQueueSlots;
    const DWORD from_bytes = VehicleSlotImageBytes(&s);
    // An un-triggered frame has no slot number yet, so slot 0 serves to measure the room in the
    // target queue.
    const VehicleImageSlot* probe = VehicleQueueSlot(*target, target_slot < 0 ? 0 : target_slot);
    const DWORD to_bytes = VehicleSlotImageBytes(probe);
    const DWORD copy = std::min(from_bytes, to_bytes);
    // A picture that does not fit is refused, not cut. With 200 bytes of room, one of 150 goes and
    // one of 250 is dropped. copy is the smaller of the two buffer sizes, so memcpy stays inside
    // both.
    if (probe != nullptr && s.nImageSize <= to_bytes) {
      handed = VehicleQueueInsert(*target, other, target_slot, s.byTriggerIndex, m_pFileManage,
                                  [&](VehicleImageSlot& d) {
                                    d.cameraNo = s.cameraNo;
                                    d.byTriggerIndex = s.byTriggerIndex;
                                    d.nImageSize = s.nImageSize;
                                    d.nWidth = s.nWidth;
                                    d.nHeight = s.nHeight;
                                    d.tmImage = s.tmImage;
                                    std::memcpy(d.szDtuTime, s.szDtuTime, sizeof(d.szDtuTime));
                                    d.byImageKind = s.byImageKind;
                                    d.nLoopData = s.nLoopData;
                                    std::memcpy(d.byFirstDtuData, s.byFirstDtuData, sizeof(d.byFirstDtuData));
                                    std::memcpy(d.bySecondDtuData, s.bySecondDtuData, sizeof(d.bySecondDtuData));
                                    // Pixels are copied and the pointers left alone: each slot
                                    // keeps its own image buffers, and sharing one would let this
                                    // queue overwrite a picture the other still needs.
                                    if (d.pImageOne && s.pImageOne) std::memcpy(d.pImageOne, s.pImageOne, copy);
                                    if (d.pImageTwo && s.pImageTwo) std::memcpy(d.pImageTwo, s.pImageTwo, copy);
                                  });
    }
  }
  char text[200];
  std::snprintf(text, sizeof(text), "%s qIndex %d of camera %d %s", ThreadName(camera), entry.slot_number, other,
                handed ? "handed to its own queue" : "cannot go to its own queue: freed");
  WriteEnforceLog(1, NowSeconds(), text);
  // Freed whether or not it was handed over, or this queue would stay on the entry.
  FreeEntry(camera, entry);
}

// The queue is chosen by the camera argument, not by the method; both forwarders do the same work.
void CViolationVehicle::MoveNextQueuePointOne(BYTE camera, int slot, PlateWorkRecord* record) {
  MoveNextQueuePoint(camera, slot, record);
}

void CViolationVehicle::MoveNextQueuePointTwo(BYTE camera, int slot, PlateWorkRecord* record) {
  MoveNextQueuePoint(camera, slot, record);
}

// Ends an entry. Save requests come first because they need the picture in the slot, then the slot
// is freed, the mutex released and the main window told. The order matters: once freed, the slot
// can be refilled.
void CViolationVehicle::MoveNextQueuePoint(BYTE camera_byte, int slot, PlateWorkRecord* record) {
  const int camera = camera_byte;
  if (camera >= kDecisionCameras) return;
  CLocalInfoSet& set = *m_pEnforceSet;
  CLocalMemorySet& lm = *set.m_pLocalMemorySet;
  VehicleQueueInfo* q = Queue(camera);
  VehicleImageSlot* s = QueueSlot(camera, slot);
  const int w = m_nImageWidth[camera];
  const int h = m_nImageHeight[camera];
  try {
    const time_t now = NowSeconds();
    // Without a record or a file manager the request stays set and waits for an entry that has
    // them.
    if (settings::LoadShared(set.m_bPlateRegionSaveReq[camera]) == 1 && record != nullptr && m_pFileManage != nullptr) {
      if (camera == 0) {
        m_pFileManage->SavePlateRegionBmpImageOne('X', record->ppSource, now, "", camera, w, h, 1);
      } else {
        m_pFileManage->SavePlateRegionBmpImageTwo('X', record->ppSource, now, "", camera, w, h, 1);
      }
      settings::StoreShared(set.m_bPlateRegionSaveReq[camera], 0);
    }
    // Unlike the plate region request, this one is cleared even when nothing could be saved. The
    // picture counts as one byte per pixel, and its width times height must fit the slot's buffer
    // before it is read.
    if (settings::LoadShared(set.m_bFullImageSaveReq[camera]) == 1) {
      // The slot's car image is a cut of the camera's region: it is saved at its own size.
      if (s != nullptr && s->pImageOne != nullptr && m_pFileManage != nullptr &&
          static_cast<size_t>(s->nWidth) * s->nHeight <= VehicleSlotImageBytes(s) && s->nWidth > 0 && s->nHeight > 0) {
        const int sw = static_cast<int>(s->nWidth), sh = static_cast<int>(s->nHeight);
        if (camera == 0) {
          m_pFileManage->SaveCamFullJpgImageOne(now, 'X', sw, sh, s->pImageOne);
        } else {
          m_pFileManage->SaveCamFullJpgImageTwo(now, 'X', sw, sh, s->pImageOne);
        }
      }
      settings::StoreShared(set.m_bFullImageSaveReq[camera], 0);
    }
    DWORD full_bytes = 0;
    BYTE* full = q ? VehicleQueueFullImage(*q, &full_bytes) : nullptr;
    // Negative settings become 0 here; converted straight to size_t they would turn into huge
    // numbers. A frame of 0 then fails full_ok.
    const size_t frame = static_cast<size_t>(std::max(lm.IMAGE_WIDTH, 0)) * std::max(lm.IMAGE_HEIGHT, 0);
    const bool full_ok = full != nullptr && frame > 0 && frame <= full_bytes && m_pFileManage != nullptr;
    // Saves the queue's full camera frame, not the slot's cut. The request is cleared even if no
    // usable frame was there.
    if (settings::LoadShared(set.m_bVideoSaveReq[camera]) == 1) {
      if (full_ok) {
        if (camera == 0) {
          m_pFileManage->SaveCamFullJpgImageOne(now, 'X', lm.IMAGE_WIDTH, lm.IMAGE_HEIGHT, full);
        } else {
          m_pFileManage->SaveCamFullJpgImageTwo(now, 'X', lm.IMAGE_WIDTH, lm.IMAGE_HEIGHT, full);
        }
      }
      settings::StoreShared(set.m_bVideoSaveReq[camera], 0);
    }
    // One request for all cameras; it is read here but not cleared.
    if (settings::LoadShared(set.m_bTestImageSaveReq) == 1 && full_ok) m_pFileManage->WriteTestImageFullBmpImage('F', full, now);
    if (set.THIS_PROGRAM_KIND == 2 && LaneModeOf(camera) == 2) DisplayBusLaneStatus(camera, 0);
  } catch (...) {
    platform::DebugTraceF("Try catch %s", MoveName(camera));
  }

  // Free the slot and advance end_Q in every case.
  if (q != nullptr) {
    // Normally the slot is the entry just taken, and that is freed as it was. For another slot
    // number, or an entry already closed, the slot is cleared by number and the queue moved on
    // separately.
    if (m_bEntryOpen[camera] && m_CurrentEntry[camera].slot_number == slot) {
      FreeEntry(camera, m_CurrentEntry[camera]);
    } else {
      ClearVehicleImageQueueEntry(camera_byte, slot);
      VehicleQueueAdvance(*q);
    }
  }
  // Tells RunQueueThread that the entry is gone, so it does not free it a second time.
  m_bEntryOpen[camera] = false;
  // Released before the message below, so this thread does not hold the mutex while it notifies
  // the main window.
  if (m_VolQueueHeld[camera].owns_lock()) m_VolQueueHeld[camera].unlock();
  int start = 0, end = 0;
  if (q != nullptr) VehicleQueueIndexes(*q, &start, &end);
  platform::DebugTraceF("%s qIndex[%d], cameraNo[%d], S:%d/E:%d \n", MoveName(camera), slot, camera, start, end);
  SendMain(WM_DECISION_QUEUE_411, 451, 0);
}
