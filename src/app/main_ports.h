// What the main dialog calls in the station parts that it creates but that are built by
// their own classes: the violation decision, the evidence file maker, the signal-violation
// objects, the capture board, the tracking view, the status window, the main view, the
// pan-tilt-lens, environment, iris and preset controls, the camera control dialog, the
// radar dialogs and the login dialogs.
//
// The main dialog holds each part through one of these interfaces, with exactly the
// operations that its start-up, timers, handlers and exit call. A part's start-up step
// (CTarveloDlg::Create...) makes the part's object and hands the main dialog the
// interface, usually through a small adapter class next to the step; until then the
// pointer is null and every call site skips the part. The operations keep the names of
// the parts' own member functions.
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/win_types.h"
#include "services/shared_records.h"

class CFileManage;
namespace ui {
class CWnd;
}
using ui::CWnd;

// The violation decision (both cameras' queue threads).
class CDecisionPort {
 public:
  virtual ~CDecisionPort() = default;
  // The window the decision reports to (the main window).
  virtual void SetMainWindow(HWND hwnd) = 0;
  // Starts the queue threads with the main window; false when they already run or the
  // window is missing.
  virtual bool Start(HWND hwnd) {
    SetMainWindow(hwnd);
    return hwnd != nullptr;
  }
  // Stops and joins the queue threads.
  virtual void Stop() {}
  // Whether the camera's queue thread runs.
  virtual bool Running(int camera) const {
    (void)camera;
    return false;
  }
  // The text to the debugger output and, with flag not 0, to the daily system log.
  virtual void WriteEnforceLog(int flag, time_t t, const char* text) = 0;
  virtual void DisplayLaneTypeStatus(int variant) = 0;
  virtual void LogHourlyVehicleCount() = 0;
  virtual void DisplayLaneModeInit(int camera, int loop_lane, int target_lane) = 0;
  // Sets the night-capture counters of cameras one and two to 0.
  virtual void ResetNightCaptureCounters() = 0;
  // Loads the cameras' calibration files again; false when one was not reloaded.
  virtual bool ReloadPanTiltCalibration() { return false; }
};

// The evidence file maker.
class CEvidencePort {
 public:
  virtual ~CEvidencePort() = default;
  virtual void InitLaneVehicleInfo() = 0;
  virtual void CheckSignalFaultStop() = 0;
  virtual void MovePassVehicleFileToDelete(int camera) = 0;
  virtual void LoadFileDiviationImage() = 0;
  // The maker's copy of FILE_DIVIATION_IMAGE<index + 1> (index 0 to 7).
  virtual int FileDiviationImage(int index) const = 0;
};

// One signal-violation object (red-light systems, one per configured camera).
class CSignalViolationPort {
 public:
  virtual ~CSignalViolationPort() = default;
  virtual void TrackingStartIndex(int camera, int trigger_index, int loop_lane) = 0;
  virtual void TrackingResultRecv(int camera) = 0;
  // A finished track that the tracking view did not hand over: the plate record waiting
  // for it is freed.
  virtual void TrackingDropped(int camera, int trigger_index) {
    (void)camera;
    (void)trigger_index;
  }
  // Joins the plate result in slot 0 to 9 of the camera's violation queue with its track.
  virtual void MakeSignalViolationResult(int camera, int slot) = 0;
  // The decision failed the record of the red-lamp vehicle of this trigger: its case ends
  // with a refusal line (to the trace only when the decision logged one: `logged`).
  virtual void RedLampRecordFailed(int camera, int trigger_index, bool logged) {
    (void)camera;
    (void)trigger_index;
    (void)logged;
  }
  // The station's end: every vehicle whose track has not come back is given up, logged.
  virtual void GiveUpOpenTracks() {}
  virtual void CheckSignalLampKind(int camera, BYTE lamp_state) = 0;
  virtual void SignalLampCycleCheck(int camera, BYTE lamp_state, char reason, int32_t red_time, BYTE data0) = 0;
  virtual void CheckFourLampError(int by_timer) = 0;
  // m_bSignalNormal and m_bSignalLampBroken of the lamp model.
  virtual void SetLampModelState(int normal, int broken) = 0;
};

// The analog capture board and replay object with its dialog (red-light systems).
class CCaptureBoardPort {
 public:
  virtual ~CCaptureBoardPort() = default;
  virtual void InitCaptureBuffers() = 0;
  virtual int DeviceInit() = 0;  // 0 on failure
  virtual void GetVideoSync() = 0;
  virtual void InitVideoChannels() = 0;
  virtual void StartCaptureThread() = 0;
  virtual void StopCaptureThread() = 0;
  virtual void ApplyDecoderSettings() = 0;
  virtual void SetDayNightDecoder(int night) = 0;
  virtual void OnClsExit() = 0;
  virtual void SendTrackingImageNotice() = 0;
  // Sets both tracking-image request flags.
  virtual void RequestTrackingImage() = 0;
  // bFeedTrackers: hand each captured frame to the video trackers.
  virtual void SetFeedTrackers(int on) = 0;
  // Virtual tracking frame counter to 0 and flag to 1; the values after the change.
  virtual void StartVirtualTracking(int* counter, int* flag) = 0;
  virtual int FrameCount() = 0;
  virtual int FrameCheckCount() = 0;
  virtual void ClearFrameCheckCount() = 0;
  virtual int AliveCount() = 0;
  virtual void SetCaptureRunning(int on) = 0;
  // An evidence picture of the tracking camera for the decision of `camera` (0 or 1),
  // written to `path` from the next frame: the speed picture or the dated evidence
  // picture. False when not taken.
  virtual bool RequestEvidencePicture(int camera, const char* path, bool speed) {
    (void)camera, (void)path, (void)speed;
    return false;
  }
  // The board's control window, made hidden as a child of `parent` on its first call
  // (null: no window, e.g. a station without a screen).
  virtual CWnd* ControlWindow(CWnd* parent) = 0;
};

// The tracking view (red-light systems).
class CTrackViewPort {
 public:
  virtual ~CTrackViewPort() = default;
  virtual HWND Window() = 0;
  virtual void SetMainWindow(HWND hwnd) = 0;
  // Reloads TrackSetup.ini into the trackers (every tracker is off afterwards).
  virtual void LoadTrackSetup() = 0;
  // Switches tracking on for the camera's lane.
  virtual void SetTrackingLane(int camera, int loop_lane, int target_lane) = 0;
  // Tracks started and not yet handed to the main window (the exit lets them finish).
  virtual int OpenTracks() { return 0; }
};

// The status window.
class CStatusWindowPort {
 public:
  virtual ~CStatusWindowPort() = default;
  virtual void SendTrafficRecord() = 0;
  virtual void ResetTrafficStatistics() = 0;
  virtual void ClearTrackCounters() = 0;
  virtual void CheckChildrenSafeTime() = 0;
};

// The main image view.
class CMainViewPort {
 public:
  virtual ~CMainViewPort() = default;
  virtual void ShowDeviceMessage(WPARAM wparam, LPARAM lparam) = 0;
  virtual void SetViewLayout() = 0;
  virtual void ResetCounters() = 0;
  virtual void DisplayWatchDog(int kind, int count) = 0;
  virtual void DisplayFrameCount(int count) = 0;
  virtual void DisplayTopText(const char* text) = 0;
  // Text at (x, y) in palette colour `colour` (0 to 15) and size index `size` (0 to 2).
  virtual void DisplayColorText(int x, int y, int colour, int size, const char* text) = 0;
  virtual void DisplaySignalCycleTextOne(const char* text) = 0;
  virtual void DisplaySignalCycleTextTwo(const char* text) = 0;
};

// The pan-tilt-lens controller links (units 0 to 3).
class CPtlcPort {
 public:
  virtual ~CPtlcPort() = default;
  // The link's log writer, which the camera driver and the radar dialogs also use.
  virtual CFileManage* LogWriter() = 0;
  // Settings, settings request, light-on times and light control of unit 0 (and unit 1
  // with two threads), 50 ms apart.
  virtual void SendStartBurst() = 0;
  // Lights off: settings with flash 0 to unit 0 (and unit 1, 100 ms later).
  virtual void SendShutdownBurst() = 0;
  virtual void ControlPtlcSettingData(int unit, BYTE flash) = 0;
  virtual void RequestPtlcStatusData(int unit) = 0;
  // A companion program's PTLC command (message 0x422): true when it was queued.
  virtual bool RemotePtlcCommand(int opcode, int unit) = 0;
  // The unit's record of PTLCSTATUSINFO; false when there is none.
  virtual bool StatusRecord(int unit, PtlcStatusInfo* out) = 0;
  // Link state word: 2 after a status request, 1 after its answer.
  virtual int LinkState(int unit) = 0;
  virtual bool PortOpen(int unit) = 0;
  virtual bool PortHandleSet(int unit) = 0;
  virtual bool PresetPending(int unit) = 0;
  // The first-status flag of a unit: true (and cleared) when a status request is due.
  virtual bool TakeSendMessage(int unit) = 0;
  // Stops the link's threads (the rings drain first, bounded).
  virtual void StopThreads() = 0;
};

// The environment monitoring unit link.
class CEmuPort {
 public:
  virtual ~CEmuPort() = default;
  virtual void RequestEmuStatusData() = 0;
  // Counts a status request of the main timer; returns the count (0 to 9998).
  virtual int CountStatusRequest() = 0;
  // The standing outputs with camera output 1 to 4 set to state.
  virtual void ControlEmuEquipData(int output, int state) = 0;
  virtual void ControlEmuAcamEquipData(int state) = 0;
  virtual void ControlEmuInitSetting(int first) = 0;
  // A companion program's EMU command (message 0x423): true when it was queued.
  virtual bool RemoteEmuCommand(int opcode) = 0;
  virtual bool PortOpen() = 0;
  virtual bool LinkThreadRunning() = 0;
  virtual void StopThreads() = 0;
};

// The power equipment dialog (window "환경 모니터링 상태").
class CPowerEquipPort {
 public:
  virtual ~CPowerEquipPort() = default;
  virtual void ControlEmuCommPower(int state) = 0;
  // The remote power reset that the window does on message 0x41E.
  virtual void RemoteRtuPowerReset() = 0;
};

// The iris and lighting control of one camera.
class CIrisPort {
 public:
  virtual ~CIrisPort() = default;
  virtual void IrisControlByPlate(int camera, int brightness) = 0;
  virtual void CtrlForIrisClose4NotPlate(int camera) = 0;
  virtual void SetUserControl(int camera, int value) = 0;
  virtual void SetLightState(int camera, int value) = 0;
  // 3 once the day or night light has been set.
  virtual int IrisState(int camera) = 0;
};

// The preset control of the camera control dialog.
class CPresetPort {
 public:
  virtual ~CPresetPort() = default;
  // 1 when a preset or day/night move has ended.
  virtual int PresetDone(int camera) = 0;
  // 2 after the focus preset was sent, 3 when it ended, 0 after ClearLightState.
  virtual int FocusState(int camera) = 0;
  virtual void Preset_Change(int camera, int pan, int tilt, int focus) = 0;
  virtual void SetDayFocus(int camera) = 0;
  virtual void SetNightFocus(int camera) = 0;
  virtual void ClearLightState(int camera) = 0;
  virtual void ChangeDayMode(int camera) = 0;
  virtual void ChangeNightMode(int camera) = 0;
};

// The camera control dialog (window "DCamControl").
class CCameraControlPort {
 public:
  virtual ~CCameraControlPort() = default;
  // The byte that selects the camera the dialog's commands act on.
  virtual void SetCurrentCamera(BYTE camera) = 0;
  virtual void TargetLaneChange(int entry, char letter) = 0;
  virtual void ShowDtuControlSetting(int camera) = 0;
  virtual void ChangeEnforceSpeed(int kind) = 0;
  // The preset control the dialog made, or null.
  virtual CPresetPort* PresetControl() = 0;
};

// One radar dialog.
class CRadarPort {
 public:
  virtual ~CRadarPort() = default;
  // The radar's stop command (RadarStop, or UT_Stop of the new-configuration radar).
  virtual void Stop() {}
  // The radar viewer's two counters.
  virtual void ClearCounters() {}
};

// The login dialogs.
class CLoginPort {
 public:
  virtual ~CLoginPort() = default;
  // Runs the operator login modally: IDOK, IDCANCEL or another result.
  virtual int RunLogin() = 0;
  // Runs the local login modally: false when it was closed without a login (the start
  // then ends with exit code 1).
  virtual bool RunLocalLogin() = 0;
  // Empties the login-change window's fields and shows it.
  virtual void ShowLoginChange() = 0;
};
