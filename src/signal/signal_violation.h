// CSignalViolation: one enforcement camera's red-light cases, its violation code and the
// signal-lamp model.
//
// Three arrivals belong to one vehicle of a signal trigger: the start of its track (0x41A
// wParam 260, TrackingStartIndex), its finished track (261, TrackingResultRecv) and its
// plate result from the camera's decision (264, MakeSignalViolationResult). Whichever of
// track and plate comes second completes the case: a valid five-digit violation code
// makes a signal job (kind 1, 6 or 7) with the eight track images as JPEGs; any other
// case goes down the speed road (a speed, maintenance-capture or test-car job, or
// nothing). A track that the tracking view did not hand over (TrackingDropped) completes
// its case with no violation code, so the plate record waiting for it is not left behind.
// A red-lamp vehicle whose record the decision failed and never built is reported by its
// trigger (267, RedLampRecordFailed): its case ends with a refusal line, at once or at its
// track's end.
//
// The same object holds the lamp model: every lamp report of the DTU link
// (SignalLampCycleCheck) updates the lamp verdicts, the configured cycle is learnt and
// followed, a broken cycle or a too-long yellow switches every lane to speed enforcement,
// and three clean cycles switch them back.
//
// All operations run on the main dialog's thread. The object's mutex guards the match
// table while a finished track is stored and the join it starts runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "evidence/make_file_queue.h"
#include "platform/win_types.h"
#include "services/shared_memory_blocks.h"
#include "signal/signal_interfaces.h"
#include "signal/track_records.h"

class CFileManage;
class CLocalInfoSet;

class CSignalViolation : public CCreateMMF {
 public:
  CSignalViolation(int camera, CLocalInfoSet* settings, CSignalMainView* view, CSignalStatusLines* status);
  ~CSignalViolation() override;
  CSignalViolation(const CSignalViolation&) = delete;
  CSignalViolation& operator=(const CSignalViolation&) = delete;

  // The evidence file maker's file kind of a lamp code (CMakeViolationFile::GetLaneFileKind).
  void SetLaneFileKind(std::function<int(BYTE)> fn) { m_LaneFileKind = std::move(fn); }
  // The main window that hears 0x425 (found by the edition's title when not set).
  void SetMainWindow(HWND hwnd) { m_hMainWnd = hwnd; }

  // --- Cases.
  void TrackingStartIndex(int camera, int trigger_index, int loop_lane);
  void TrackingResultRecv(int camera);
  void TrackingDropped(int camera, int trigger_index);
  // The station's end: each vehicle whose track was started and has not come back is
  // given up with a log line, and the plate record waiting for it is freed. Returns the
  // number given up.
  int GiveUpOpenTracks();
  void MakeSignalViolationResult(int camera, int index);
  // The decision failed the record of the red-lamp vehicle of this trigger and never built
  // it: its case ends with a refusal line, now when its track has ended, else when it ends.
  // `logged`: the decision logged the vehicle's refusal, and this line goes to the trace.
  void RedLampRecordFailed(int camera, int trigger_index, bool logged = false);
  void makeSpeedViolationInfo(int camera, int index);
  int CheckTestCarPlate(const char* plate);
  int CheckOverSpeed40(int index, int camera_byte);
  void ClearVolRecord(int camera, int index, const VolRecordTicket* read = nullptr);
  void BuildTrackImageBlock(int code, TRACKIMAGEINFO* block, const TrackQueueSlot& track, const TRACKREQUESTINFO& request);
  void WriteSignalLog(int to_file, time_t t, const char* text);

  // --- Violation code.
  int MakeSignalViolationCode(time_t t, const TrackQueueSlot& track, const TRACKREQUESTINFO& request, int speed);
  int CheckStraightLine(int camera, int points, int* position);
  int CheckLeftTurnLine(int camera, int points, int* position);
  int CheckRightBoundary(int camera, int loop_lane);
  int BuildViolationCode(BYTE lamp, int lane_index, int movement, int slot);

  // --- Lamp model.
  void SignalLampCycleCheck(int camera, BYTE lamp, char direction, int32_t red_time, BYTE kind);
  void CheckSignalLampCycle(int camera, BYTE lamp);
  void CheckFourLampError(int clear);
  void CheckRedLampCycle(BYTE lamp, char direction);
  void CheckSignalLampKind(int camera, BYTE code);
  void ShowLampSpeedOnly();
  void ResetLampState();
  void ShowLampHeadText();
  void SetLampModelState(int normal, int broken) {
    m_bSignalNormal = normal;
    m_bSignalLampBroken = broken;
  }

  // --- State (tests and the status).
  int m_nCamera;
  int m_bSignalNormal = 0;
  int m_bSignalLampBroken = 1;
  int m_bSignalLampCycleBroken = 1;
  int m_bStraightArrow = 0;      // the last code was 99
  int m_nMovement = 0;           // 0 none, 1 left turn, 2 straight
  int m_nLongRedCount = 0;
  int m_nRedTimeMs = 0;
  int m_nRedTrackMs = 0;
  POINT m_ptTrack[8] = {};
  int m_nLampOn[4] = {};         // red, yellow, left, green reports since the last check
  int m_bLampMiss[4] = {};
  int m_nLampOffCount = 0;
  int m_nLampInvalidCount = 0;
  int64_t m_nLastRedOnset = 0;   // seconds of the station's monotonic clock; 0 none
  int m_nRedPlusCount = 0;
  int m_nRedOnsetRun = 0;
  int m_nCleanCycles = 0;
  int m_nYellowProved = 0;
  const TRACKREQUESTINFO& Request(int q) const { return m_pDtuVehicleTable[q % 10]; }
  const TRACKMATCHINFO& Match(int slot) const { return m_pTrackMatchTable[slot % 10]; }
  const TRACKIMAGEINFO& ImageBlock(int slot) const { return m_pImageQue[slot % 10]; }
  // Make-file jobs refused because nine waited.
  uint32_t JobsRefused() const { return m_nJobsRefused; }
  // The trigger index of the track started for a slot and not come back (-1: none).
  int OpenTrack(int slot) const {
    std::lock_guard<std::recursive_mutex> lock(m_csMatch);
    return slot >= 0 && slot < 10 ? m_nOpenTrack[slot] : -1;
  }
  // Vehicles given up at the station's end with their track still open.
  uint32_t TracksGivenUp() const { return m_nTracksGivenUp; }

 private:
  struct JobRequest {
    BYTE kind = 0;
    int camera = 0;
    int index = 0;
    bool set_reason = false;
    char reason = 0;
    bool set_code = false;
    DWORD code = 0;
    DWORD param2 = 0;
    const TRACKIMAGEINFO* image = nullptr;
    VolRecordTicket record;   // the reservation of the record the case read
    char record_reason = 0;   // its reason, for a job that sets none
  };
  bool QueueJob(const JobRequest& job);
  void FreeSlot(int slot);
  // `read`: the reservation of the record the case read (the slot is freed only while it
  // still holds it).
  void DropCase(int camera, int index, const VolRecordTicket* read = nullptr);
  VolInfo* Record(int camera, int index) const;
  // A copy of the record once the decision has finished building it (its state has left
  // 'Z'), with its reservation's ticket; false when there is none or it is being built.
  bool WholeRecord(int camera, int index, VolInfo* copy, VolRecordTicket* ticket) const;
  // The speed road and the 40 km/h check on a case's record copy; changes of its reason
  // and speed mark go to the record too, while the slot holds the reservation read.
  void SpeedCase(int camera, int index, VolInfo& R, const VolRecordTicket& ticket);
  int OverSpeed40(int camera_byte, VolInfo& R, const VolRecordTicket& ticket);
  int VolQueues() const;
  // The make-file queue's write and read positions (left as they are without the queue).
  void MakeFileQueuePositions(int* write, int* read) const;
  bool RecordWaiting(const VolInfo& r, int slot) const;
  // A published record of this vehicle (trigger) that has no plate picture.
  bool WithoutPlatePicture(const VolInfo& r, int slot, int trigger) const;
  // A violation record of this slot published in a state other than read or not read.
  bool RecordNotPublishedAsRead(const VolInfo& r, int slot) const;
  void StoreMatch(int slot, int car_slot, int code, const TRACKREQUESTINFO& request, int image_count,
                  int trigger, bool log_flag, int camera);
  // Ends the case of the slot's vehicle (trigger) whose record the decision failed.
  void RefuseFailedRecord(int camera, int slot, int trigger);
  void SpeedFallback(bool remember, const char* format, int flag_value);
  void RestoreSignalModes();
  void PostMain(UINT msg, WPARAM wparam, LPARAM lparam);
  int LaneMode(int camera) const;
  void Message(const char* text);
  void Signal(const char* text);
  void Lane(const char* text);
  int PrevStep() const;
  bool LampIsState(BYTE s) const;
  bool HeadSeen() const;
  int LampType() const;

  CLocalInfoSet* m_pEnforceSet;
  CSignalMainView* m_pView;
  CSignalStatusLines* m_pStatus;
  std::unique_ptr<CFileManage> m_pFileManage;
  std::function<int(BYTE)> m_LaneFileKind;
  HWND m_hMainWnd = nullptr;
  int m_nVolQueues = 0;
  int m_nShareCameras = 0;
  int m_nQueueCameras = 0;

  std::vector<TRACKREQUESTINFO> m_pDtuVehicleTable;
  std::vector<TRACKIMAGEINFO> m_pImageQue;
  std::vector<TRACKMATCHINFO> m_pTrackMatchTable;
  mutable std::recursive_mutex m_csMatch;
  uint32_t m_nJobsRefused = 0;
  int m_nOpenTrack[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  // Per slot, the trigger index of a vehicle whose record failed before its track ended.
  int m_nFailedRecord[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  // Per slot, whether the decision logged that vehicle's refusal line itself.
  bool m_bFailedLogged[10] = {};
  uint32_t m_nTracksGivenUp = 0;
  char m_szText[512] = {};
};

// The lock of a camera's track queue indexes (queHead, m_QueTail) in this process: the
// tracking view's track thread and the signal-violation object take it to read and move
// them.
std::mutex& TrackQueueLock(int camera);
