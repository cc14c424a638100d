// Tracking, plate and lamp messages (0x41A, 0x420): each becomes one call on the
// signal-violation object of the camera the message names, on the main dialog's thread.
#include <cstdio>
#include <cstring>

#include "app/tarvelo_dlg.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "services/file_manage.h"
#include "settings/local_info_set.h"
#include "settings/shared_word.h"

namespace {

// The decimal digits of a packed lParam, zero-filled to `width` digits; false when the
// value does not fit (negative, or more digits than the message carries).
bool PackedDigits(LPARAM value, int width, char* out) {
  // A minus sign would end up among the characters that Digits reads as numbers, so negative
  // values are refused first.
  if (value < 0) return false;
  long long limit = 1;
  // Gives 10 to the power of width: for width 5 the largest value accepted is 99999.
  for (int i = 0; i < width; ++i) limit *= 10;
  if (value >= limit) return false;
  // The zeros keep each field in its place: 503 at width 5 becomes "00503". The buffer must hold
  // at least 8 bytes, which leaves room for at most seven digits and the terminator.
  std::snprintf(out, 8, "%0*lld", width, static_cast<long long>(value));
  return true;
}

// Reads one field of the text made by PackedDigits: from "10503", start 1 and count 2 give 5. The
// characters are not checked, so the range must lie within the digits.
int Digits(const char* text, int from, int count) {
  int v = 0;
  for (int i = 0; i < count; ++i) v = v * 10 + (text[from + i] - '0');
  return v;
}

}  // namespace

// wParam chooses the event and lParam carries its packed data. The layout and the camera numbering
// differ by event, so each case unpacks and checks its own; a value out of range is logged and
// dropped, and the result is 0 either way.
LRESULT CTarveloDlg::OnTrackProcessingData(WPARAM wparam, LPARAM lparam) {
  CLocalInfoSet& s = *m_pEnforceSet;
  char text[8] = {};
  switch (wparam) {
    case 260: {
      if (!PackedDigits(lparam, 5, text)) {
        WriteMainLogF(1, "Main-TRACKING_START 값 범위 밖 [%ld], 무시", static_cast<long>(lparam));
        break;
      }
      // Here the camera digit counts from 1: 10503 means camera 0, trigger 5, lane 3. A digit of 0
      // gives -1, which the BYTE cast turns into 255, so the single test for at most 3 refuses it
      // as well.
      const int camera = static_cast<BYTE>(Digits(text, 0, 1) - 1);
      const int trigger = Digits(text, 1, 2);
      const int lane = Digits(text, 3, 2);
      platform::DebugTraceF("Main-TRACKING_START camNo[%d], triggerIdx[%d], loopLane[%d]", camera, trigger, lane);
      if (camera <= 3 && m_pSignalViolation[camera]) m_pSignalViolation[camera]->TrackingStartIndex(camera, trigger, lane);
      break;
    }
    case 261: {
      // This event carries the camera from 0 in the low byte; higher bytes are ignored.
      const int camera = LOBYTE(static_cast<uintptr_t>(lparam));
      if (camera <= 3 && m_pSignalViolation[camera]) m_pSignalViolation[camera]->TrackingResultRecv(camera);
      break;
    }
    case 263: {
      // A track the tracking view did not hand over: lParam camera x 1000 + trigger index.
      if (lparam < 0 || lparam >= 4000) {
        WriteMainLogF(1, "Main-TRACKING_DROPPED 값 범위 밖 [%ld], 무시", static_cast<long>(lparam));
        break;
      }
      // The range check above limits the camera to 0 to 3, so it can index the array directly:
      // 2017 gives camera 2 and trigger 17.
      const int camera = static_cast<int>(lparam / 1000);
      const int trigger = static_cast<int>(lparam % 1000);
      platform::DebugTraceF("Main-TRACKING_DROPPED camNo[%d], triggerIdx[%d]", camera, trigger);
      if (m_pSignalViolation[camera]) m_pSignalViolation[camera]->TrackingDropped(camera, trigger);
      break;
    }
    case 264:
    case 265: {
      // One digit for the camera, counted from 0, and two for the slot: 107 is camera 1, slot 7.
      if (!PackedDigits(lparam, 3, text)) {
        WriteMainLogF(1, "OnTrackProcessingData [%lu] 값 범위 밖 [%ld], 무시", static_cast<unsigned long>(wparam),
                      static_cast<long>(lparam));
        break;
      }
      const int camera = Digits(text, 0, 1);
      const int slot = Digits(text, 1, 2);
      // Camera 1 counts only on a station set up with two cameras; otherwise the message is
      // dropped without a log line.
      if (camera > 1 || (camera == 1 && s.ENF_CAMERA_CNT != 2)) break;
      CSignalViolationPort* object = m_pSignalViolation[camera];
      if (wparam == 264) {
        if (slot >= 10) {
          // The violation queue has ten slots.
          WriteMainLogF(1, "OnTrackProcessingData --> Anpr Result slot 범위 밖 [%d][%d], 무시", camera, slot);
          break;
        }
        platform::DebugTraceF(camera == 0 ? "OnTrackProcessingData One --> CALL Anpr Result Thread..[%d], Idx:%d"
                                          : "OnTrackProcessingData Two --> CALL Anpr Result Thread..[%d], Idx:%d",
                              camera, slot);
        if (object) object->MakeSignalViolationResult(camera, slot);
      } else {
        // For 265 the slot appears only in the trace. The lamp state comes from the shared status
        // block at this moment, or is 0 when there is no block.
        const BYTE lamp = c_LocalStatusMMF ? c_LocalStatusMMF->bySignalLamp[0] : 0;
        platform::DebugTraceF(camera == 0 ? "OnTrackProcessingData One --> cSignalStatus..[%d], %d, %x"
                                          : "OnTrackProcessingData Two --> cSignalStatus..[%d], %d, %x",
                              camera, slot, lamp);
        if (object) object->CheckSignalLampKind(camera, lamp);
      }
      break;
    }
    case 267: {
      // A red-lamp vehicle's record the decision failed: lParam camera x 1000 + trigger index,
      // 100 more when the decision logged the vehicle's refusal line.
      if (lparam < 0 || lparam >= 2000 || lparam % 1000 >= 200) {
        WriteMainLogF(1, "Main-RED_LAMP_RECORD_FAILED 값 범위 밖 [%ld], 무시", static_cast<long>(lparam));
        break;
      }
      // For 1107 this gives camera 1, trigger 7 and logged true; 1007 is the same vehicle without
      // the refusal line. The check above admits only cameras 0 and 1 and a hundreds digit of 0 or
      // 1.
      const int camera = static_cast<int>(lparam / 1000);
      const int trigger = static_cast<int>(lparam % 100);
      const bool logged = lparam % 1000 >= 100;
      platform::DebugTraceF("Main-RED_LAMP_RECORD_FAILED camNo[%d], triggerIdx[%d] logged[%d]", camera, trigger,
                            logged ? 1 : 0);
      if (m_pSignalViolation[camera]) m_pSignalViolation[camera]->RedLampRecordFailed(camera, trigger, logged);
      break;
    }
    case 266: {
      // Both start at 0 so that the trace below has defined values when there is no m_pClsLattice.
      int counter = 0;
      int flag = 0;
      if (m_pClsLattice) m_pClsLattice->StartVirtualTracking(&counter, &flag);
      platform::DebugTraceF("OnTrackProcessingData --> TRACKING_VIRTUAL..[%d], %d", counter, flag);
      break;
    }
    default: break;
  }
  return 0;
}

// The message says only what happened; lamp, reason and red time are read from the tracking share.
// They are copied once at the start, so both cameras are given the same values, and all are 0
// without the share.
LRESULT CTarveloDlg::OnSignalLampEvent(WPARAM wparam, LPARAM) {
  CLocalInfoSet& s = *m_pEnforceSet;
  const TrackShareInfo* track = c_TrackShareMMF;
  const BYTE lamp = track ? track->cSignalLampStatus : 0;
  const char reason = track ? static_cast<char>(track->cSignalReason & 0xFF) : 0;
  const int32_t red_time = track ? static_cast<int32_t>(track->nRedTime) : 0;
  const BYTE data0 = track ? track->byVehicleData[0] : 0;
  // True when the camera's lane is in enforcement mode 3 or 5. Lanes count from 1, so the range
  // check must come before lane - 1 is used as an index.
  auto signal_mode = [&](int camera) {
    const int lane = s.nCamLoopChasun[camera];
    if (lane < 1 || lane > 4) return false;
    const int mode = settings::LoadShared(s.ENFORCE_MODE[lane - 1]);
    return mode == 3 || mode == 5;
  };
  const CLocalMemorySet* m = s.m_pLocalMemorySet;
  switch (wparam) {
    case 147: {
      // With check_save 0 the change goes to each camera whose lane is in a signal mode. With 1,
      // and OPERATION_MODE 0, recover decides: 1 passes it to camera 0 without asking for the
      // lane's mode, and 0 only writes it to the lamp log. Other combinations do nothing.
      const int check_save = m ? m->SIGNALLAMP_CHECK_SAVE : 0;
      const int recover = m ? m->SIGNALLAMP_RECOVER_MODE_USE : 0;
      if (check_save == 0) {
        if (signal_mode(0) && m_pSignalViolation[0])
          m_pSignalViolation[0]->SignalLampCycleCheck(0, lamp, reason, red_time, data0);
        if (s.ENF_CAMERA_CNT == 2 && signal_mode(1) && m_pSignalViolation[1])
          m_pSignalViolation[1]->SignalLampCycleCheck(1, lamp, reason, red_time, data0);
      } else if (s.OPERATION_MODE == 0 && check_save == 1 && (recover == 0 || recover == 1)) {
        platform::DebugTraceF("[MainCCU] 신호등 cSignalLampStatus %x, cSignalReason %c 입력 nSignalLampRecoverModeUse[%d]",
                              lamp, reason, recover);
        if (recover == 1) {
          if (m_pSignalViolation[0]) m_pSignalViolation[0]->SignalLampCycleCheck(0, lamp, reason, red_time, data0);
        } else if (m_pFileManage) {
          // Byte 0 of bySignalLamp is the lamp state used elsewhere; the log takes the four bytes
          // after it, or zeros without the status block.
          const BYTE* level = c_LocalStatusMMF ? c_LocalStatusMMF->bySignalLamp + 1 : nullptr;
          m_pFileManage->WriteLampLog(0, lamp, reason, level ? level[0] : 0, level ? level[1] : 0, level ? level[2] : 0,
                                      level ? level[3] : 0, red_time);
        }
      }
      break;
    }
    case 148:
      if (m_pEnforceStsDlg) m_pEnforceStsDlg->SendTrafficRecord();
      break;
    case 150:
      // With the night setting at 1 the capture is armed at any time; with 0 only while
      // nNightMode[0] is 0.
      if (s.SIGNAL_TRAFFIC_USED == 1 && s.OPERATION_MODE == 0) {
        if (s.SIGNAL_TRAFFIC_NIGHT_USED == 1 ||
            (s.SIGNAL_TRAFFIC_NIGHT_USED == 0 && settings::LoadShared(s.nNightMode[0]) == 0))
          ArmStopLineCapture(lamp);
      }
      break;
    default: break;
  }
  return 0;
}

// Starts the delayed captures for a new red phase. Only lamp state 0x01 counts, and only when at
// least SIGNALLAMP_CYCLE seconds have passed since the last red that was accepted.
void CTarveloDlg::ArmStopLineCapture(BYTE lamp_state) {
  const CLocalInfoSet& s = *m_pEnforceSet;
  // A negative setting counts as 0, since the cast to UINT would turn it into a huge delay. A
  // setting of 3 gives 3000 ms for the first timer and 4000 ms for the second.
  const int seconds = s.REDSIGNAL_TRIGGER_TIME < 0 ? 0 : s.REDSIGNAL_TRIGGER_TIME;
  const UINT delay_one = static_cast<UINT>(seconds) * 1000u;
  const UINT delay_two = static_cast<UINT>(seconds + 1) * 1000u;
  if (lamp_state != 0x01) {
    platform::DebugTraceF("[MainCCU] SignalLampStatus 교통준수 측정 [%02x]", lamp_state);
    return;
  }
  const time_t now = StationTime();
  const long elapsed = static_cast<long>(now - m_tLastRedOnset);
  // With a cycle of 120, a red accepted at second 1000 makes one at 1060 return here, while one at
  // 1120 passes. A refused red leaves m_tLastRedOnset alone, so repeated messages do not push the
  // next accepted red further away.
  if (elapsed < s.SIGNALLAMP_CYCLE) {
    platform::DebugTraceF("[MainCCU] SignalLampStatus 교통준수 측정 RED [%02x] 경과시간:[%ld]-[%ld]=[%ld] return",
                          lamp_state, static_cast<long>(now), static_cast<long>(m_tLastRedOnset), elapsed);
    return;
  }
  platform::DebugTraceF("[MainCCU] SignalLampStatus 교통준수 측정 RED [%02x] 경과시간:[%ld]sec", lamp_state, elapsed);
  m_tLastRedOnset = now;
  SetTimer(200, delay_one);
  // The second camera's timer runs one second behind the first and is set only when there are two
  // or more cameras.
  if (s.ENF_CAMERA_CNT >= 2) SetTimer(201, delay_two);
}
