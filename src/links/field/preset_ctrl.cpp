/*
 * Keeps each camera's move as a state code in the settings object (nPresetState) and its targets
 * and done flags in m_cam, guarded by m_cs. A move stores targets and code, restarts the progress
 * time and sends the preset; Preset_Change then takes the reported positions, corrects axis by
 * axis and, at the end, writes nInitStep. CheckStopWait works beside this on its own thread and
 * ends a cycle whose progress time stands still. The focus sequences pause for seconds without
 * m_cs, so they copy their targets out first and arm their cycle anew just before the focus
 * command.
 */
#include "links/field/preset_ctrl.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "links/dtu/dtu_text.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "services/file_manage.h"
#include "settings/local_info_set.h"

using dtu::Fmt;
using field::LoadShared;
using field::StoreShared;

namespace {

// Cycle starts, progress marks and the stop watch take their time from here. They are compared by
// subtraction, so they must stay on one clock.
uint64_t NowMs() { return platform::CurrentClock().NowMs(); }

}  // namespace

// settings and ptlc are kept as plain pointers and are not deleted here. Both must outlive this
// object: the watch thread reads the settings, and the destructor still calls ptlc.
CPresetCtrl::CPresetCtrl(CLocalInfoSet* settings, IPtlcCommands* ptlc, void* owner)
    : m_pEnforceSet(settings),
      m_pPtlcControl(ptlc),
      m_pOwner(owner),
      m_pFileManage(std::make_unique<CFileManage>(settings, 0, 0)) {}

// The watch thread is stopped first because it uses m_cam, m_cs and the log object, which are
// destroyed after this body. No light-off setting is sent here; that is left to Stop.
CPresetCtrl::~CPresetCtrl() {
  m_watch.Stop();
  // Every waiting sequence may use this object (the iris control's switches run its
  // focus sequences): none is left behind.
  if (m_pPtlcControl != nullptr) m_pPtlcControl->CancelActions(nullptr);
}

void CPresetCtrl::Start() {
  CLocalInfoSet& s = *m_pEnforceSet;
  StoreShared(s.m_nDetectStart[0], DETECTOR_END);
  SetInitialPreset(0);
  // These pauses run on the caller's thread, so with two threads the call takes at least 550 ms.
  if (s.ENF_THREAD_CNT == 2) {
    Sleep(500);
    StoreShared(s.m_nDetectStart[1], DETECTOR_END);
    Sleep(50);
    SetInitialPreset(1);
  }
  // Started after the start-up presets have armed their cycles. The first check comes one period
  // later, and the loop ends when SleepOrStop reports a stop.
  m_watch.Start(
      [this](platform::StopToken& token) {
        while (token.SleepOrStop(kWatchPeriodMs)) CheckStopWait();
      },
      "PresetWatch");
}

void CPresetCtrl::Stop() {
  m_watch.Stop();
  // An exception from a unit command ends here with a trace line, so closing down can go on; the
  // steps after the throw are skipped.
  try {
    SetBusy(0, 0);
    m_pPtlcControl->ControlPtlcSettingData(0, 0);
    if (m_pEnforceSet->ENF_CAMERA_CNT == 2) {
      Sleep(50);
      SetBusy(1, 0);
      m_pPtlcControl->ControlPtlcSettingData(1, 0);
    }
    Sleep(50);
  } catch (...) {
    OutputDebugString("Try catch CPresetCtrl");
  }
}

// ---------------------------------------------------------------------------------------
// Presets of the settings.

int CPresetCtrl::DeviceIndex(int camera) const { return m_pEnforceSet->ENF_THREAD_CNT == 1 ? 0 : camera; }

// Gives 0 without a configuration or for an index out of range. A target of 0 also means "do not
// move this axis" to AdjustAxis, so a missing preset leaves the axis where it is.
int CPresetCtrl::PresetPan(int unit, int k) const {
  const CCcuConfigSet* c = m_pEnforceSet->m_pCcuConfigSet;
  return (c && Valid(unit) && k >= 0 && k < 3) ? c->PAN_PRESET[unit][k] : 0;
}
int CPresetCtrl::PresetTilt(int unit, int k) const {
  const CCcuConfigSet* c = m_pEnforceSet->m_pCcuConfigSet;
  return (c && Valid(unit) && k >= 0 && k < 3) ? c->TILT_PRESET[unit][k] : 0;
}
int CPresetCtrl::PresetFocus(int unit, int k, bool night) const {
  const CCcuConfigSet* c = m_pEnforceSet->m_pCcuConfigSet;
  if (!c || !Valid(unit) || k < 0 || k >= 3) return 0;
  return night ? c->FOCUS_NIGHT_PRESET[unit][k] : c->FOCUS_DAY_PRESET[unit][k];
}
// Only the camera is checked here. The caller must keep k within 0 to 2, as the loop in
// ChoosePreset does.
int CPresetCtrl::PresetLane(int camera, int k) const { return Valid(camera) ? m_pEnforceSet->nChasunLane[camera][k] : 0; }
int CPresetCtrl::PresetLoop(int camera, int k) const { return Valid(camera) ? m_pEnforceSet->nChasunLoop[camera][k] : 0; }

// With lanes {1, 2, 2} and target lane 2, the first match gives index 1 and last_match gives 2.
// Target lane 5 matches nothing and gives 0, the same result as a match on the first preset, so
// the caller can't tell the two apart.
int CPresetCtrl::ChoosePreset(int camera, bool last_match) const {
  if (!Valid(camera)) return 0;
  const int target = m_pEnforceSet->TARGET_LANE[camera];
  int chosen = 0;
  for (int k = 0; k < 3; ++k) {
    if (PresetLane(camera, k) == target) {
      chosen = k;
      if (!last_match) break;
    }
  }
  return chosen;
}

// Overshoots the preset a little in the direction of travel. With preset 500 and no local memory
// set, a unit at 520 comes from above and gets 498, one at 480 gets 503, and one already at 500
// gets 500.
int CPresetCtrl::CompensatedPan(int camera, int k) const {
  const int preset = PresetPan(camera, k);
  PtlcStatusInfo r{};
  // Without a status record the preset stands in for the current pan, so neither branch below
  // applies and the preset is used unchanged.
  const int current = m_pPtlcControl->StatusRecord(camera, &r) ? r.wValue[0] : preset;
  const CLocalMemorySet* m = m_pEnforceSet->m_pLocalMemorySet;
  int target = preset;
  if (current > preset) {
    target = preset - (m ? m->MOVE_LEFT_PAN[camera] : 2);
  } else if (current < preset) {
    target = preset + (m ? m->MOVE_RIGHT_PAN[camera] : 3);
  }
  // The compensation must not leave 1 to 1023. Preset 1 approached from 5 would give -1, so the
  // bare preset 1 is taken.
  if (target < 1 || target >= 1024) target = preset;
  return target;
}

// Switches the request for precise adjustment on or off; a camera out of range is ignored.
// ResponsePtlcStatusData sets the same flag by itself when a lane change has ended.
void CPresetCtrl::SetBusy(int camera, int value) {
  if (Valid(camera)) StoreShared(m_pEnforceSet->bPresetBusy[camera], value);
}

// Call with m_cs held. A normal end does not clear bWatched; CheckStopWait passes such a camera by
// because its state code is no longer that of a move.
void CPresetCtrl::StartCycle(CameraState& st) {
  st.nProgressMs = NowMs();
  st.bWatched = true;
}

// Takes m_cs itself, because the device sequences call it between two pauses, when they don't hold
// the lock.
void CPresetCtrl::BeginFocusCycle(int camera) {
  std::lock_guard<std::recursive_mutex> lock(m_cs);
  CameraState& st = m_cam[camera];
  st.bFocusDone = false;
  st.nFocusState = 0;
  StoreShared(m_pEnforceSet->nPresetState[camera], FOCUS_CONTROL);
  StartCycle(st);
}

// ---------------------------------------------------------------------------------------
// Operations.

void CPresetCtrl::SetInitialPreset(int camera) {
  if (!Valid(camera)) return;
  CLocalInfoSet& s = *m_pEnforceSet;
  field::CMainNotices notices(m_pEnforceSet);
  int pan = 0, tilt = 0, focus = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(m_cs);
    CameraState& st = m_cam[camera];
    st.bPanDone = st.bTiltDone = st.bFocusDone = false;
    st.nPanTiltEnd = 0;
    st.nFocusState = 0;
    st.nWaitCount = 0;
    // Start-up takes the first matching preset and, below, its day focus, whatever nNightMode
    // holds.
    const int k = ChoosePreset(camera, false);
    pan = st.nTargetPan = PresetPan(camera, k);
    tilt = st.nTargetTilt = PresetTilt(camera, k);
    focus = st.nTargetFocus = PresetFocus(camera, k, false);
    StoreShared(s.nPresetState[camera], PANTILT_CONTROL);
    StartCycle(st);
    // Both axes need a preset. If one is 0, neither is moved and the focus isn't sent either.
    if (pan != 0 && tilt != 0) {
      m_pPtlcControl->ControlPtlcPresetData(camera, pan, tilt, 0, focus, 0);
    } else {
      // The state code stays PANTILT_CONTROL with both axes marked done, so the next Preset_Change
      // without a wait or fault status closes the cycle at once as PANTILT_END. The status request
      // is there to bring that answer.
      m_pPtlcControl->RequestPtlcStatusData(camera);
      st.bPanDone = st.bTiltDone = true;
      st.nPanTiltEnd = 1;
    }
  }
  notices.Pause(500);
  char text[128];
  notices.Put(Fmt(text, "PANTILT_CONTROL(Preset) : BD_%d [P:%d/T:%d/F:%d] \n", camera, pan, tilt, focus));
}

// One axis of a preset move: the unit's item number, the direction that lowers the reading,
// the step, the tolerance and the axis's own texts.
struct CPresetCtrl::Axis {
  // Pointers to members let AdjustAxis serve pan, tilt and focus with one body: it applies them to
  // the camera's own state.
  int CameraState::*target;
  int CameraState::*read;
  bool CameraState::*done;
  BYTE item;
  BYTE lower;  // direction that brings a reading above the target down
  BYTE step_time;
  int tolerance;
  // The texts are formats with fixed arguments: this one gets the camera only, the next two get
  // camera, target and reading in that order. A changed text must keep to that.
  const char* stop_text;    // target 0: the axis is not moved
  const char* adjust_text;  // within the tolerance
  const char* go_text;      // one step sent
};

const CPresetCtrl::Axis CPresetCtrl::kPan = {
    &CameraState::nTargetPan, &CameraState::nReadPan, &CameraState::bPanDone, 0, 0, kPanTiltStepTime,
    kPanTolerance, "PAN Stop = [%d] S:0 \n", "PAN Adjust = [%d] S:%d, R:%d \n", "PAN go = [%d] Set:%d, Read:%d"};
const CPresetCtrl::Axis CPresetCtrl::kTilt = {
    &CameraState::nTargetTilt, &CameraState::nReadTilt, &CameraState::bTiltDone, 1, 1, kPanTiltStepTime,
    kTiltTolerance, "TILT Stop = [%d] S:0 \n", "TILT Adjust = [%d] S:%d, R:%d", "TILT go = [%d] Set:%d, Read:%d \n"};
const CPresetCtrl::Axis CPresetCtrl::kFocus = {
    &CameraState::nTargetFocus, &CameraState::nReadFocus, &CameraState::bFocusDone, 3, 0, kFocusStepTime,
    kFocusTolerance, "FOCUS Stop = [%d] S:0 \n", "FOCUS Adjust = [%d] S:%d, R:%d \n",
    "FOCUS go = [%d] Set:%d, Read:%d \n"};

// Call with m_cs held and a valid camera. For tilt with target 300, a reading of 305 is 5 above
// and sends direction 1 for 20 units of time, 296 sends direction 0, and 302 lies within the
// tolerance of 2 and marks the axis done. After a step the flag stays false, so the next reported
// position decides again.
void CPresetCtrl::AdjustAxis(const Axis& axis, int camera, field::CMainNotices& n) {
  CameraState& st = m_cam[camera];
  const int target = st.*axis.target;
  const int read = st.*axis.read;
  char text[128];
  if (target == 0) {
    st.*axis.done = true;
    n.Show(Fmt(text, axis.stop_text, camera));
    return;
  }
  const int d = read - target;
  if (std::abs(d) <= axis.tolerance) {
    st.*axis.done = true;
    n.Show(Fmt(text, axis.adjust_text, camera, target, read));
    return;
  }
  m_pPtlcControl->ControlPtlcTimeData(camera, axis.item, d > 0 ? axis.lower : 1 - axis.lower, axis.step_time);
  n.Pause(50);
  n.Trace(Fmt(text, axis.go_text, camera, target, read));
}

void CPresetCtrl::Preset_Change(int camera, int read_pan, int read_tilt, int read_focus) {
  if (!Valid(camera)) return;
  CLocalInfoSet& s = *m_pEnforceSet;
  // Has to stay declared before the lock: locals are destroyed in reverse order, so the lock is
  // released first.
  field::CMainNotices n(m_pEnforceSet);
  char text[160];
  std::lock_guard<std::recursive_mutex> lock(m_cs);
  CameraState& st = m_cam[camera];
  // 1.
  st.nReadPan = read_pan;
  st.nReadTilt = read_tilt;
  st.nReadFocus = read_focus;
  SetBusy(camera, 1);
  // Counted before the wait check, so answers that ask to wait use up steps too, although the
  // limit is tested only in calls that get past that check.
  ++st.nWaitCount;

  PtlcStatusInfo r{};
  const int status_info = m_pPtlcControl->StatusRecord(camera, &r) ? r.byStatusInfo : 0;
  // 2. The unit asks to wait.
  if (status_info == 1) {
    n.Trace(Fmt(text, "Preset_Change(Preset) = [%d] Ptlc_Status[%d] return \n", camera, status_info));
    return;
  }
  // Progress is marked only past the wait check. A unit that does nothing but ask to wait
  // therefore runs into the stop watch after 60 s.
  st.nProgressMs = NowMs();
  // 3. A fault of the unit ends the cycle.
  auto preset_error = [&] {
    SetBusy(camera, 0);
    n.Pause(100);
    st.bPanDone = st.bTiltDone = false;
    StoreShared(s.nPresetState[camera], 0);
    n.Send(field::WM_MAIN_410, kPresetError, camera);
    n.Show(Fmt(text, "Preset_Error(Preset) 500 = [%d] E:%d \n", camera, st.nWaitCount));
  };
  if (status_info == 3) preset_error();

  // Read after the fault check on purpose: preset_error has then set the code to 0, and steps 4 to
  // 6 are skipped.
  const int state = LoadShared(s.nPresetState[camera]);
  // 4. Pan and tilt.
  if (state == PANTILT_CONTROL || state == LANE_CHANGE) {
    // Pan comes first and tilt waits until pan is done, so a call sends at most one timed move and
    // the next answer shows its effect.
    if (!st.bPanDone) {
      AdjustAxis(kPan, camera, n);
    } else if (!st.bTiltDone) {
      AdjustAxis(kTilt, camera, n);
    }
    // Tested after the adjustment, so the call that finds tilt within its tolerance also ends the
    // cycle.
    if (st.bPanDone && st.bTiltDone) {
      SetBusy(camera, 0);
      n.Pause(200);
      // The two moves end differently. PANTILT_CONTROL goes to PANTILT_END with nInitStep 0; a
      // lane change moves no focus, so it reports the focus as finished (state 2) and sets
      // nInitStep 3, as the end of a focus cycle does.
      if (state == PANTILT_CONTROL) {
        n.Send(field::WM_MAIN_410, kPresetPanTiltEnd, camera);
        st.nPanTiltEnd = 1;
        StoreShared(s.nPresetState[camera], PANTILT_END);
        StoreShared(s.nInitStep[camera], 0);
        Fmt(text, "PANTILT_END(Preset) = [%d] E:%d \n", camera, st.nWaitCount);
        st.nWaitCount = 0;
      } else {
        st.nFocusState = 2;
        StoreShared(s.nPresetState[camera], 0);
        StoreShared(s.nInitStep[camera], 3);
        Fmt(text, "FOCUS_END/Lane Change(Preset) = [%d] E:%d \n", camera, st.nWaitCount);
      }
      n.Show(text);
    }
  }
  // 5. Focus.
  if (state == FOCUS_CONTROL) {
    // A focus target of 0 is marked done in the first call, and the cycle ends there without a
    // move.
    if (!st.bFocusDone) AdjustAxis(kFocus, camera, n);
    if (st.bFocusDone) {
      SetBusy(camera, 0);
      n.Pause(200);
      Fmt(text, "FOCUS_END(Preset) = [%d] E:%d \n", camera, st.nWaitCount);
      st.nWaitCount = 0;
      st.nFocusState = 2;
      StoreShared(s.nPresetState[camera], 0);
      StoreShared(s.nInitStep[camera], 3);
      n.Send(field::WM_MAIN_410, kPresetFocusEnd, camera);
      n.Show(text);
    }
  }
  // 6. Only the position was wanted.
  if (state == GET_PRESET_VALUE) {
    st.nWaitCount = 0;
    SetBusy(camera, 0);
    n.Pause(100);
    n.Trace(Fmt(text, "GET_PRESET_VALUE(Preset) = [%d] P:%d/T:%d/F:%d \n", camera, read_pan, read_tilt, read_focus));
  }
  // 7. Too many steps.
  if (st.nWaitCount > static_cast<unsigned>(kMaxSteps)) preset_error();
  // The notices go out when n is destroyed, after the lock was let go.
}

void CPresetCtrl::PANTILT_Pan(int camera, int state) {
  if (!Valid(camera)) return;
  CLocalInfoSet& s = *m_pEnforceSet;
  StoreShared(s.m_nDetectStart[DeviceIndex(camera)], DETECTOR_END);
  Sleep(100);
  field::CMainNotices n(m_pEnforceSet);
  char text[160];
  int pan = 0, tilt = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(m_cs);
    CameraState& st = m_cam[camera];
    const int k = ChoosePreset(camera, false);
    // The loop and enforcement lane in use are taken from the same preset index as the targets
    // below, so they describe the position the unit is sent to.
    StoreShared(s.nCamLoopChasun[camera], PresetLoop(camera, k));
    StoreShared(s.nCamTargetLane[camera], PresetLane(camera, k));
    OutputDebugString(Fmt(text, "PANTILT_Pan[%d][%d][%d][%d][%d]", camera, s.TARGET_LANE[camera], PresetLane(camera, 0),
                          PresetLane(camera, 1), PresetLane(camera, 2)));
    PtlcStatusInfo r{};
    const int current = m_pPtlcControl->StatusRecord(camera, &r) ? r.wValue[0] : 0;
    pan = st.nTargetPan = CompensatedPan(camera, k);
    tilt = st.nTargetTilt = PresetTilt(camera, k);
    n.Show(Fmt(text, "PANTILT_Pan[%d]_Lane[%d] = [%d]->[%d]", camera, k, current, pan));
    st.nWaitCount = 0;
    st.bPanDone = st.bTiltDone = false;
    // The caller's state decides how Preset_Change ends this move: 111 leads to PANTILT_END, 115
    // straight to the finished focus state.
    StoreShared(s.nPresetState[camera], state);
    StartCycle(st);
    // Marked before the move goes out, so that no answer to the move can come ahead of the mark.
    // Focus is passed as 0 because only pan and tilt are to move.
    m_pPtlcControl->SetLaneChange(camera, 1);
    m_pPtlcControl->ControlPtlcPresetData(camera, pan, tilt, 0, 0, 0);
  }
  n.Pause(100);
  n.Show(Fmt(text, "Lane Change(Preset) = [%d]_%d P:%d, T:%d \n", camera, s.TARGET_LANE[camera], pan, tilt));
}

void CPresetCtrl::PANTILT_PanPreset(int preset, int state) {
  // Presets count from 1 here and from 0 in the tables: preset 2 is index 1. Other numbers are
  // ignored before detection is touched.
  if (preset < 1 || preset > 3) return;
  const int camera = 0;
  CLocalInfoSet& s = *m_pEnforceSet;
  StoreShared(s.m_nDetectStart[0], DETECTOR_END);
  Sleep(100);
  field::CMainNotices n(m_pEnforceSet);
  char text[160];
  int pan = 0, tilt = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(m_cs);
    CameraState& st = m_cam[camera];
    const int k = preset - 1;
    PtlcStatusInfo r{};
    const int current = m_pPtlcControl->StatusRecord(camera, &r) ? r.wValue[0] : 0;
    // The preset is given, so TARGET_LANE is not consulted; it only appears in the text at the
    // end. Unlike PANTILT_Pan, the loop and lane in use are left unchanged.
    pan = st.nTargetPan = CompensatedPan(camera, k);
    tilt = st.nTargetTilt = PresetTilt(camera, k);
    n.Show(Fmt(text, "PANTILT_Pan[%d]_Lane[%d] = [%d]->[%d]", camera, k, current, pan));
    st.nWaitCount = 0;
    st.bPanDone = st.bTiltDone = false;
    StoreShared(s.nPresetState[camera], state);
    StartCycle(st);
    m_pPtlcControl->SetLaneChange(camera, 1);
    m_pPtlcControl->ControlPtlcPresetData(camera, pan, tilt, 0, 0, 0);
  }
  n.Pause(100);
  n.Show(Fmt(text, "Lane Change(Preset) = [%d]_%d P:%d, T:%d \n", camera, s.TARGET_LANE[camera], pan, tilt));
}

// ---------------------------------------------------------------------------------------
// Day and night focus.

void CPresetCtrl::PrepareDayFocus(int camera, field::CMainNotices& n) {
  (void)n;
  PrepareFocus(camera, false);
}

void CPresetCtrl::PrepareNightFocus(int camera, field::CMainNotices& n) {
  (void)n;
  PrepareFocus(camera, true);
}

void CPresetCtrl::PrepareFocus(int camera, bool night) {
  if (!Valid(camera)) return;
  CLocalInfoSet& s = *m_pEnforceSet;
  std::lock_guard<std::recursive_mutex> lock(m_cs);
  CameraState& st = m_cam[camera];
  // The trigger type follows nNightMode and not the night argument, so a mode switch has to store
  // nNightMode before it gets here.
  StoreShared(s.m_nTriggerType, LoadShared(s.nNightMode[camera]) == 0 ? 1 : 0);
  // Focus takes the last matching preset, where the pan and tilt moves take the first. The two
  // differ only when several presets share the target lane.
  const int k = ChoosePreset(camera, true);
  st.nTargetPan = CompensatedPan(camera, k);
  st.nTargetTilt = PresetTilt(camera, k);
  st.nTargetFocus = PresetFocus(camera, k, night);
  st.bFocusDone = false;
  st.nFocusState = 0;
  StoreShared(s.nPresetState[camera], FOCUS_CONTROL);
  StartCycle(st);
}

void CPresetCtrl::RunDayFocusDevice(int camera, platform::StopToken& token) {
  if (!Valid(camera)) return;
  CLocalInfoSet& s = *m_pEnforceSet;
  char text[160];
  int pan, tilt, focus;
  {
    // The targets are copied under the lock, so that the pauses below don't hold it and block
    // Preset_Change or the stop watch.
    std::lock_guard<std::recursive_mutex> lock(m_cs);
    pan = m_cam[camera].nTargetPan;
    tilt = m_cam[camera].nTargetTilt;
    focus = m_cam[camera].nTargetFocus;
  }
  m_pPtlcControl->ControlPtlcSettingData(camera, 0);  // light off
  field::PutDisplayText(m_pEnforceSet, Fmt(text, "SetDayFocus Light Off[%d] F:%d \n", camera, focus));
  if (!token.SleepOrStop(500)) return;
  field::SendToTitle(s.edition().window_title, field::WM_MAIN_410, field::kShowDisplayText, 0);
  if (!token.SleepOrStop(500)) return;
  field::SendToTitle(s.edition().window_title, field::WM_MAIN_410, kPresetFocusStart, 0);
  if (!token.SleepOrStop(50)) return;
  BeginFocusCycle(camera);
  m_pPtlcControl->ControlPtlcPresetData(camera, 0, 0, 0, focus, 0);  // only the focus moves
  if (!token.SleepOrStop(2000)) return;
  {
    std::lock_guard<std::recursive_mutex> lock(m_cs);
    // The unit had two seconds for the coarse move. Progress counts from now, and only then does
    // this sequence turn the adjustment requests on.
    m_cam[camera].nProgressMs = NowMs();
  }
  SetBusy(camera, 1);
  // The result is not checked: the cycle is already under way, so its notices go out even when a
  // stop was asked for.
  token.SleepOrStop(50);
  field::CMainNotices n(m_pEnforceSet);
  n.Show(Fmt(text, "SetDayFocus(Preset) = [%d] P:%d,T:%d,F:%d \n", camera, pan, tilt, focus));
  n.SendTo(field::kVehicleTrackingTitle, field::WM_TRACKING_41A, 0, 0);
  n.Flush();
  SYSTEMTIME t;
  GetLocalTime(&t);
  // Both ends are included, so this holds from 03:00 to 08:59. A day focus run in those hours
  // saves the night's vehicle count; at other times the stored count stays.
  if (t.wHour >= 3 && t.wHour <= 8 && s.m_pLocalMemorySet != nullptr) {
    CLocalMemorySet& m = *s.m_pLocalMemorySet;
    m.NIGHT_VOL_VEHICLE = LoadShared(m.nNightVolCount);
    m.SaveNightVolVehicle();
  }
}

void CPresetCtrl::RunNightFocusDevice(int camera, platform::StopToken& token) {
  if (!Valid(camera)) return;
  CLocalInfoSet& s = *m_pEnforceSet;
  char text[160];
  int pan, tilt, focus;
  {
    std::lock_guard<std::recursive_mutex> lock(m_cs);
    pan = m_cam[camera].nTargetPan;
    tilt = m_cam[camera].nTargetTilt;
    focus = m_cam[camera].nTargetFocus;
  }
  // Camera 0 takes the first set of light settings, every other camera the second.
  const bool first = camera == 0;
  m_pPtlcControl->ControlPtlcSettingData(camera, 1);  // light on
  // A false return means that a stop was asked for, and the sequence ends where it is. Here the
  // light setting has gone out, but no focus cycle has been begun by this run.
  if (!token.SleepOrStop(100)) return;
  m_pPtlcControl->ControlPtlcLightOnTime(camera, 1, first ? s.LIGHT_ON_TIME_LEFT1 : s.LIGHT_ON_TIME_LEFT2);
  if (!token.SleepOrStop(50)) return;
  m_pPtlcControl->ControlPtlcLightOnTime(camera, 2, first ? s.LIGHT_ON_TIME_RIGHT1 : s.LIGHT_ON_TIME_RIGHT2);
  if (!token.SleepOrStop(50)) return;
  m_pPtlcControl->ControlPtlcCtrlData(camera, first ? s.LIGHT_CTRL1 : s.LIGHT_CTRL2);
  field::PutDisplayText(m_pEnforceSet, Fmt(text, "SetNightFocus Light On[%d] F:%d \n", camera, focus));
  if (!token.SleepOrStop(500)) return;
  field::PostToTitle(s.edition().window_title, field::WM_MAIN_410, kPresetFocusStart, 1);
  if (!token.SleepOrStop(50)) return;
  BeginFocusCycle(camera);
  m_pPtlcControl->ControlPtlcPresetData(camera, 0, 0, 0, focus, 0);
  if (!token.SleepOrStop(2000)) return;
  {
    std::lock_guard<std::recursive_mutex> lock(m_cs);
    m_cam[camera].nProgressMs = NowMs();
  }
  SetBusy(camera, 1);
  field::CMainNotices n(m_pEnforceSet);
  n.Show(Fmt(text, "SetNightFocus(Preset) = [%d] P:%d,T:%d,F:%d \n", camera, pan, tilt, focus));
  n.SendTo(field::kVehicleTrackingTitle, field::WM_TRACKING_41A, 1, 0);
}

void CPresetCtrl::RunOnWorker(const char* name, field::CFieldActionThread::Job job) {
  // Shared, because the job must survive a refused post: the posted lambda holds one reference,
  // and this one is left for the run below.
  auto shared = std::make_shared<field::CFieldActionThread::Job>(std::move(job));
  if (m_pPtlcControl->PostAction(name, [shared](platform::StopToken& token) { (*shared)(token); }, this)) return;
  // Without the worker the sequence runs here, as a synchronous call would.
  platform::StopToken token;
  (*shared)(token);
}

void CPresetCtrl::SetDayFocus(int camera) {
  if (!Valid(camera)) return;
  field::CMainNotices n(m_pEnforceSet);
  PrepareDayFocus(camera, n);
  // Flushed before the sequence is handed over. If the worker refuses it, the sequence runs inside
  // this call, and notices held in n would wait for its pauses.
  n.Flush();
  RunOnWorker("SetDayFocus", [this, camera](platform::StopToken& token) { RunDayFocusDevice(camera, token); });
}

void CPresetCtrl::SetNightFocus(int camera) {
  if (!Valid(camera)) return;
  field::CMainNotices n(m_pEnforceSet);
  PrepareNightFocus(camera, n);
  n.Flush();
  RunOnWorker("SetNightFocus", [this, camera](platform::StopToken& token) { RunNightFocusDevice(camera, token); });
}

void CPresetCtrl::ChangeDayMode(int camera) {
  if (!Valid(camera)) return;
  CLocalInfoSet& s = *m_pEnforceSet;
  const int d = DeviceIndex(camera);
  {
    std::lock_guard<std::recursive_mutex> lock(m_cs);
    // The mode switch moves only the focus, so pan and tilt are entered as finished.
    m_cam[camera].bPanDone = m_cam[camera].bTiltDone = true;
    m_cam[camera].nPanTiltEnd = 1;
  }
  StoreShared(s.m_nDetectStart[d], DETECTOR_END);
  // Stored before SetDayFocus, because PrepareFocus reads the mode to choose the trigger type.
  StoreShared(s.nNightMode[camera], 0);
  NotifyMainWindow(kPresetDayMode, camera);
  SetDayFocus(d);
}

void CPresetCtrl::ChangeNightMode(int camera) {
  if (!Valid(camera)) return;
  CLocalInfoSet& s = *m_pEnforceSet;
  // Mode and flags belong to the camera, but the focus runs on the device index: with
  // ENF_THREAD_CNT 1, a switch of camera 1 works unit 0.
  const int d = DeviceIndex(camera);
  {
    std::lock_guard<std::recursive_mutex> lock(m_cs);
    m_cam[camera].bPanDone = m_cam[camera].bTiltDone = true;
    m_cam[camera].nPanTiltEnd = 1;
  }
  StoreShared(s.m_nDetectStart[d], DETECTOR_END);
  StoreShared(s.nNightMode[camera], 1);
  NotifyMainWindow(kPresetNightMode, camera);
  field::CMainNotices n(m_pEnforceSet);
  PrepareNightFocus(d, n);
  n.Flush();
  // The parts of SetNightFocus are used singly here, so that the iris steps come before the light
  // and focus commands in the same job. Fifteen steps of 60 ms add about 0.9 s.
  RunOnWorker("ChangeNightMode", [this, d](platform::StopToken& token) {
    for (int i = 0; i < 15; ++i) {
      m_pPtlcControl->ControlPtlcTimeData(d, 4, 0, 30);  // iris open
      if (!token.SleepOrStop(60)) return;
    }
    RunNightFocusDevice(d, token);
  });
}

void CPresetCtrl::ClearLightState(int camera) {
  if (!Valid(camera)) return;
  {
    std::lock_guard<std::recursive_mutex> lock(m_cs);
    m_cam[camera].nPanTiltEnd = 0;
    m_cam[camera].nFocusState = 0;
  }
  // Code 0 ends the cycle for the others too: Preset_Change adjusts nothing more and the stop
  // watch passes the camera by.
  StoreShared(m_pEnforceSet->nPresetState[camera], 0);
  SetBusy(camera, 0);
  Sleep(50);
}

void CPresetCtrl::RequestPresetValue(int camera) {
  if (!Valid(camera)) return;
  // Replaces the code of a move under way, whose adjustment then stops. The next Preset_Change
  // that isn't told to wait shows the position and switches the request off.
  StoreShared(m_pEnforceSet->nPresetState[camera], GET_PRESET_VALUE);
  SetBusy(camera, 1);
  Sleep(50);
}

void CPresetCtrl::NotifyMainWindow(int code, int camera) {
  field::SendToTitle(m_pEnforceSet->edition().window_title, field::WM_MAIN_410, static_cast<WPARAM>(code), camera);
}

// ---------------------------------------------------------------------------------------
// The stop watch.

void CPresetCtrl::CheckStopWait() {
  CLocalInfoSet& s = *m_pEnforceSet;
  const uint64_t now = NowMs();
  for (int camera = 0; camera < kCameras; ++camera) {
    field::CMainNotices n(m_pEnforceSet);
    bool notify_watchdog = false;
    {
      std::lock_guard<std::recursive_mutex> lock(m_cs);
      CameraState& st = m_cam[camera];
      const int state = LoadShared(s.nPresetState[camera]);
      // Finished, idle and position-only codes are not watched. The continue also releases the
      // lock and destroys n for this camera.
      if (state != PANTILT_CONTROL && state != FOCUS_CONTROL && state != LANE_CHANGE) continue;
      // Progress at 10,000 ms is still in time at 69,999 and ends at 70,000.
      if (!st.bWatched || now - st.nProgressMs < kStopWaitMs) continue;
      char text[200];
      Fmt(text, "Preset_Stop_Timeout(Preset) = [%d] S:%d, no stop of the unit in %llu s \n", camera, state,
          static_cast<unsigned long long>((now - st.nProgressMs) / 1000));
      // The cycle ends as if the unit had stopped where it is, so that the camera's
      // start-up goes on; the error goes to the main window and the watchdog.
      SetBusy(camera, 0);
      m_pPtlcControl->SetLaneChange(camera, 0);
      st.nWaitCount = 0;
      // Cleared so that this cycle is not reported again; StartCycle sets it for the next one.
      st.bWatched = false;
      if (state == PANTILT_CONTROL) {
        st.bPanDone = st.bTiltDone = true;
        st.nPanTiltEnd = 1;
        StoreShared(s.nPresetState[camera], PANTILT_END);
        StoreShared(s.nInitStep[camera], 0);
      } else {
        // Focus cycles and lane changes both end here, with the values Preset_Change gives them on
        // a normal end.
        st.bFocusDone = true;
        st.nFocusState = 2;
        StoreShared(s.nPresetState[camera], 0);
        StoreShared(s.nInitStep[camera], 3);
      }
      n.Send(field::WM_MAIN_410, kPresetError, camera);
      n.Show(text);
      m_pFileManage->WriteSystemLog(std::time(nullptr), text);
      // Limits the watchdog notice for each camera separately; the log line and the main window's
      // error are not held back by it.
      notify_watchdog = m_stopReport[camera].Due();
    }
    if (notify_watchdog) {
      // Added to n outside the lock, behind the error and the text already given to it.
      n.Then([] {
        field::PostToTitle(field::kQuorrelTitle, field::WM_WATCHDOG_413, field::kWatchdogDeviceCommand,
                           field::kWatchdogLinkStopped);
      });
    }
  }
}

// ---------------------------------------------------------------------------------------
// State.

int CPresetCtrl::PanTiltEnd(int camera) const {
  std::lock_guard<std::recursive_mutex> lock(m_cs);
  return Valid(camera) ? m_cam[camera].nPanTiltEnd : 0;
}
int CPresetCtrl::FocusState(int camera) const {
  std::lock_guard<std::recursive_mutex> lock(m_cs);
  return Valid(camera) ? m_cam[camera].nFocusState : 0;
}
int CPresetCtrl::WaitCount(int camera) const {
  std::lock_guard<std::recursive_mutex> lock(m_cs);
  return Valid(camera) ? static_cast<int>(m_cam[camera].nWaitCount) : 0;
}
bool CPresetCtrl::PanDone(int camera) const {
  std::lock_guard<std::recursive_mutex> lock(m_cs);
  return Valid(camera) && m_cam[camera].bPanDone;
}
bool CPresetCtrl::TiltDone(int camera) const {
  std::lock_guard<std::recursive_mutex> lock(m_cs);
  return Valid(camera) && m_cam[camera].bTiltDone;
}
bool CPresetCtrl::FocusDone(int camera) const {
  std::lock_guard<std::recursive_mutex> lock(m_cs);
  return Valid(camera) && m_cam[camera].bFocusDone;
}
int CPresetCtrl::TargetPan(int camera) const {
  std::lock_guard<std::recursive_mutex> lock(m_cs);
  return Valid(camera) ? m_cam[camera].nTargetPan : 0;
}
int CPresetCtrl::TargetTilt(int camera) const {
  std::lock_guard<std::recursive_mutex> lock(m_cs);
  return Valid(camera) ? m_cam[camera].nTargetTilt : 0;
}
int CPresetCtrl::TargetFocus(int camera) const {
  std::lock_guard<std::recursive_mutex> lock(m_cs);
  return Valid(camera) ? m_cam[camera].nTargetFocus : 0;
}
