// CPresetCtrl: keeps each enforcement camera's pan-tilt-lens unit pointed at the
// camera's target lane and focused for day or night.
//
// A move starts with a preset command (0x92) from the station's preset table (per camera
// three presets, each tied to a loop lane and an enforcement lane). When the unit reports
// that it has stopped, the remaining error of pan, tilt or focus is corrected with short
// timed moves (0x93), one per status answer (Preset_Change, called by the main dialog on
// the link's first-status notice), until the read position lies within the tolerance;
// 500 steps end the cycle with a preset error. The day and night switches (light off or
// on, day or night focus, iris opening at night) are carried out here too.
//
// The long sequences (the focus presets with their pauses of up to 2.5 s, the night
// switch with its fifteen iris steps) run on the PTLC link's worker thread: the caller
// sets the state that the start-up threads read at once and returns. A unit that never
// reports its stop does not hold a camera's start-up for ever: a cycle without progress
// for kStopWaitMs ends as if the unit had stopped, with a log line, the preset error to
// the main window and the watchdog's "device link stopped answering" notice.
//
// Use (the camera control dialog):
//     m_pPresetCtrl = new CPresetCtrl(settings, ptlc_link, this);
//     m_pPresetCtrl->Start();   // detection off, start-up presets, the stop watch
//     ...
//     m_pPresetCtrl->Stop();    // lights off
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "links/field/field_notices.h"
#include "links/field/ptlc_commands.h"
#include "platform/sync.h"
#include "services/report_rate.h"

class CFileManage;
class CLocalInfoSet;

// Preset state codes (nPresetState of the settings object).
inline constexpr int PANTILT_CONTROL = 111;
inline constexpr int FOCUS_CONTROL = 112;
inline constexpr int PANTILT_END = 113;
inline constexpr int GET_PRESET_VALUE = 114;
inline constexpr int LANE_CHANGE = 115;

// Notice codes to the main window (message 0x410, lParam camera).
inline constexpr WPARAM kPresetDayMode = 0;
inline constexpr WPARAM kPresetNightMode = 1;
inline constexpr WPARAM kPresetFocusEnd = 116;
inline constexpr WPARAM kPresetPanTiltEnd = 117;
inline constexpr WPARAM kPresetError = 118;
inline constexpr WPARAM kPresetFocusStart = 244;

class CPresetCtrl {
 public:
  static constexpr int kCameras = 4;
  static constexpr int kMaxSteps = 500;
  static constexpr int kPanTolerance = 2;
  static constexpr int kTiltTolerance = 2;
  static constexpr int kFocusTolerance = 1;
  static constexpr int kPanTiltStepTime = 20;
  static constexpr int kFocusStepTime = 3;
  // A cycle that makes no progress this long ends (the unit never reported its stop).
  static constexpr uint64_t kStopWaitMs = 60000;
  static constexpr DWORD kWatchPeriodMs = 1000;
  static constexpr uint64_t kWatchdogNoticeIntervalMs = 60000;

  CPresetCtrl(CLocalInfoSet* settings, IPtlcCommands* ptlc, void* owner = nullptr);
  ~CPresetCtrl();
  CPresetCtrl(const CPresetCtrl&) = delete;
  CPresetCtrl& operator=(const CPresetCtrl&) = delete;

  // Detection of camera 0 off and its start-up preset; with ENF_THREAD_CNT 2, after
  // 500 ms the same for camera 1. Starts the stop watch.
  void Start();
  // Clears the precise-adjustment requests and switches the lights off (unit 0, and unit
  // 1 with two cameras); stops the stop watch.
  void Stop();

  void SetInitialPreset(int camera);
  // One step of the adjustment cycle, with the position the unit reported.
  void Preset_Change(int camera, int read_pan, int read_tilt, int read_focus);
  // Lane change of a camera to the preset of its target lane (state 111 or 115).
  void PANTILT_Pan(int camera, int state);
  // Lane change of camera 0 to preset 1 to 3.
  void PANTILT_PanPreset(int preset, int state);
  // Light off (on) and the day (night) focus preset; the sequence runs on the worker.
  void SetDayFocus(int camera);
  void SetNightFocus(int camera);
  // Day or night switch of a camera; the sequence runs on the worker.
  void ChangeDayMode(int camera);
  void ChangeNightMode(int camera);
  void ClearLightState(int camera);
  void RequestPresetValue(int camera);
  void NotifyMainWindow(int code, int camera);

  // The parts of the focus operations, for the iris control's own switch sequences: the
  // state (set at once by the caller) and the device sequence (run on the worker).
  void PrepareDayFocus(int camera, field::CMainNotices& notices);
  void PrepareNightFocus(int camera, field::CMainNotices& notices);
  void RunDayFocusDevice(int camera, platform::StopToken& token);
  void RunNightFocusDevice(int camera, platform::StopToken& token);

  // Ends the cycles that made no progress for kStopWaitMs (the stop watch calls it).
  void CheckStopWait();

  // --- State read by the main dialog's start-up threads and the tests.
  int PanTiltEnd(int camera) const;
  int FocusState(int camera) const;
  int WaitCount(int camera) const;
  bool PanDone(int camera) const;
  bool TiltDone(int camera) const;
  bool FocusDone(int camera) const;
  int TargetPan(int camera) const;
  int TargetTilt(int camera) const;
  int TargetFocus(int camera) const;
  // The preset index (0 to 2) a camera's target lane chooses: the first match, or with
  // last_match the last; 0 without a match.
  int ChoosePreset(int camera, bool last_match) const;
  // The pan target of preset k with the play compensation against the unit's pan.
  int CompensatedPan(int camera, int k) const;

  CLocalInfoSet* m_pEnforceSet;
  IPtlcCommands* m_pPtlcControl;
  void* m_pOwner;

 private:
  struct CameraState {
    int nTargetPan = 0, nTargetTilt = 0, nTargetFocus = 0;
    int nReadPan = 0, nReadTilt = 0, nReadFocus = 0;
    bool bPanDone = false, bTiltDone = false, bFocusDone = false;
    int nPanTiltEnd = 0;
    int nFocusState = 0;
    unsigned nWaitCount = 0;
    uint64_t nProgressMs = 0;  // start of the cycle or its last step
    bool bWatched = false;     // a cycle is under way and watched for its stop
  };
  static bool Valid(int camera) { return camera >= 0 && camera < kCameras; }
  int DeviceIndex(int camera) const;  // 0 with one thread, else the camera
  int PresetPan(int unit, int k) const;
  int PresetTilt(int unit, int k) const;
  int PresetFocus(int unit, int k, bool night) const;
  int PresetLane(int camera, int k) const;
  int PresetLoop(int camera, int k) const;
  void SetBusy(int camera, int value);
  void StartCycle(CameraState& st);
  // The focus cycle starts as the focus preset goes out: a cycle that ended since the
  // Prepare (another focus run of the same unit) must not leave the status requests on
  // with no cycle to end them.
  void BeginFocusCycle(int camera);
  // The axis steps (lock held); each may send one timed move.
  struct Axis;
  static const Axis kPan, kTilt, kFocus;
  // Ends an axis that is within its tolerance (or not moved), else sends it one step.
  void AdjustAxis(const Axis& axis, int camera, field::CMainNotices& n);
  // The day or night focus target of the camera's preset, and the focus cycle armed.
  void PrepareFocus(int camera, bool night);
  // Runs a device sequence on the link's worker, or here when the worker refuses it.
  void RunOnWorker(const char* name, field::CFieldActionThread::Job job);

  std::unique_ptr<CFileManage> m_pFileManage;  // the system log of the stop watch
  mutable std::recursive_mutex m_cs;
  CameraState m_cam[kCameras];
  CReportRate m_stopReport[kCameras] = {CReportRate(kWatchdogNoticeIntervalMs), CReportRate(kWatchdogNoticeIntervalMs),
                                        CReportRate(kWatchdogNoticeIntervalMs), CReportRate(kWatchdogNoticeIntervalMs)};
  platform::StoppableThread m_watch;
};
