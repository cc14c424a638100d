// Commands of the companion programs (user message 0x40E): remote triggers and image
// requests, lane and station enforcement modes, the maintenance program's connection,
// night capture and file-sending settings, and a system reset.
//
// The values a command carries come from other programs: a camera, lane or mode that
// would index outside its table is refused with a log line.
#include <cstdio>
#include <cstring>

#include "app/tarvelo_dlg.h"
#include "camera/point_grey_class.h"
#include "links/dtu/dtu_control.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "settings/local_info_set.h"
#include "settings/shared_word.h"
#include "ui/message_box.h"

namespace {

// The lane code of a mode (commands 125 and 1255); -1 leaves the code as it is.
int LaneCodeOfMode(int mode, int bus_lane_state, bool zero_for_stop) {
  // The code is not the mode number: mode 3 gives 5 and mode 7 gives 16. Mode 2 follows the bus
  // lane state: state 2 gives 2, state 3 gives 3, and any other state gives -1, so the stored code
  // stays. Unlisted modes such as 6 also give -1.
  switch (mode) {
    case 0: return zero_for_stop ? 0 : -1;
    case 1: return 1;
    case 2: return bus_lane_state == 2 ? 2 : (bus_lane_state == 3 ? 3 : -1);
    case 3: return 5;
    case 4: return 8;
    case 5: return 4;
    case 7: return 16;
    default: return -1;
  }
}

}  // namespace

// Accepts 0 up to the camera count, capped at 4: with two cameras 0 and 1 pass and 2 is refused;
// with a count of 0 everything is refused. Callers index per-camera tables right after this check,
// so it has to come first.
bool CTarveloDlg::CameraInRange(int camera, const char* what) {
  const int cameras = m_pEnforceSet->ENF_CAMERA_CNT < 4 ? m_pEnforceSet->ENF_CAMERA_CNT : 4;
  if (camera >= 0 && camera < cameras) return true;
  WriteMainLogF(1, "[MainCCU] %s: 카메라 번호 범위 밖 [%d] (카메라 %d대), 명령 거부", what, camera, cameras);
  return false;
}

// nCamLoopChasun counts lanes from 1 and the result counts from 0: a stored 3 gives lane 2, a
// stored 0 is refused. The log prints lane + 1, which is the stored value again. Callers must stop
// on a negative result before indexing a lane table.
int CTarveloDlg::LaneOfCamera(int camera, const char* what) {
  if (!CameraInRange(camera, what)) return -1;
  const int lane = m_pEnforceSet->nCamLoopChasun[camera] - 1;
  if (lane >= 0 && lane <= 3) return lane;
  WriteMainLogF(1, "[MainCCU] %s: 카메라[%d] 차로 범위 밖 [%d], 명령 거부", what, camera, lane + 1);
  return -1;
}

// Returns the position, counted from 1, of the camera's target lane among its three nChasunLane
// entries, or 0 when none matches or the camera is out of range. The search runs to the end, so
// the last match wins: entries 2, 3, 3 with target 3 give 3.
int CTarveloDlg::TargetLaneEntry(int camera) {
  const CLocalInfoSet& s = *m_pEnforceSet;
  int k = 0;
  if (camera < 0 || camera > 3) return 0;
  for (int j = 0; j < 3; ++j) {
    if (s.nChasunLane[camera][j] == s.TARGET_LANE[camera]) k = j + 1;
  }
  return k;
}

// The mode comes from a command's lparam without an earlier range check, so this test keeps it
// from indexing past entry 5. For other modes the old picture stays.
void CTarveloDlg::ShowLaneModePicture(int mode) {
  if (mode >= 0 && mode <= 5) m_controls.SetBitmap(IDC_LANE_MODE, kLaneModeBitmaps[mode]);
}

// Derives the codes from ENFORCE_MODE and nBusLaneState, so callers store both before the call. A
// negative result leaves a lane's code untouched: with zero_for_stop false, a lane in mode 0 keeps
// the code it had.
void CTarveloDlg::RecomputeLaneCodes(bool zero_for_stop) {
  CLocalInfoSet& s = *m_pEnforceSet;
  for (int lane = 0; lane < 4; ++lane) {
    const int code = LaneCodeOfMode(settings::LoadShared(s.ENFORCE_MODE[lane]), settings::LoadShared(s.nBusLaneState), zero_for_stop);
    if (code >= 0) settings::StoreShared(s.byLaneEnforceCode[lane], static_cast<BYTE>(code));
  }
}

// Publishes the codes as they stand to the shared status records and the DTU link; it computes
// nothing, so RecomputeLaneCodes has to run first. The second record and the second link call are
// used only with RADAR_NUMBER 2.
void CTarveloDlg::SendLaneCodes() {
  CLocalInfoSet& s = *m_pEnforceSet;
  // The DTU link thread may store a lane code meanwhile: one copy is sent everywhere.
  BYTE codes[4];
  for (int lane = 0; lane < 4; ++lane) codes[lane] = settings::LoadShared(s.byLaneEnforceCode[lane]);
  // Limits the writes to records that belong to a configured camera. With one camera and
  // RADAR_NUMBER 2, record 1 is skipped but the second link call still goes out.
  const int records = s.ENF_CAMERA_CNT < 4 ? s.ENF_CAMERA_CNT : 4;
  if (c_DtuStatusMMF && records >= 1) std::memcpy(c_DtuStatusMMF[0].byEnforceMode, codes, 4);
  if (m_pDtuControl) m_pDtuControl->ControlEnforceModeSetData(0, codes);
  if (s.RADAR_NUMBER == 2) {
    if (c_DtuStatusMMF && records >= 2) std::memcpy(c_DtuStatusMMF[1].byEnforceMode, codes, 4);
    if (m_pDtuControl) m_pDtuControl->ControlEnforceModeSetData3(2, codes);
  }
}

// The camera must already be range-checked, as it indexes bEnforceOff at once. Only that flag is
// per camera: the trigger type and the bus lane state are shared, so a later RecomputeLaneCodes
// gives code 3 to each lane in mode 2.
void CTarveloDlg::StopCameraEnforcement(int camera) {
  CLocalInfoSet& s = *m_pEnforceSet;
  settings::StoreShared(s.bEnforceOff[camera], 1);
  settings::StoreShared(s.m_nTriggerType, 0);
  settings::StoreShared(s.nBusLaneState, 3);
  const int records = s.ENF_CAMERA_CNT < 4 ? s.ENF_CAMERA_CNT : 4;
  if (c_DtuStatusMMF && camera < records) c_DtuStatusMMF[camera].byTriggerOccur = static_cast<BYTE>(s.m_nTriggerType);
  if (m_pDtuControl) {
    // Camera 0 is set through the first DTU call, any other camera through the second.
    if (camera == 0) {
      m_pDtuControl->ControlDtuSettingData(0);
    } else {
      m_pDtuControl->ControlDtuSettingData3(2);
    }
  }
  // Leaves 100 ms between the DTU setting and the PTLC setting. The wait blocks the calling
  // thread.
  Sleep(100);
  if (m_pPtlcControl) m_pPtlcControl->ControlPtlcSettingData(camera, 0);
}

// The three flags are set before OnProgramExit, so they already hold when the exit steps run.
// CreateDirectoryTree puts nAutoShutdown and nLoginAutoRest back to 0 at the next start.
void CTarveloDlg::SystemReset(int reason) {
  (void)reason;
  WriteMainLog(1, "- System Reset for Center Server -");
  Sleep(1000);
  nAutoShutdown = 1;
  nLoginAutoRest = 1;
  m_bSkipEmuExit = 1;
  OnProgramExit();
}

// wparam selects the command and lparam carries its value. Most camera commands have no camera of
// their own: they act on the one that command 134 stored earlier. It is read once into rc, so a
// change during a command cannot split it over two cameras. The result is 0 for refused and
// unknown commands too.
LRESULT CTarveloDlg::OnRemoteControl(WPARAM wparam, LPARAM lparam) {
  CLocalInfoSet& s = *m_pEnforceSet;
  const int rc = settings::LoadShared(s.nCenterControlCam);
  switch (wparam) {
    case 102: {
      if (!CameraInRange(rc, "REMOTE 102")) break;
      settings::StoreShared(s.bRemoteSoftTrigger[rc], 1);
      settings::StoreShared(s.m_nReqImageKind[rc], 1);
      platform::DebugTraceF("Request Soft_Trigger [Remote][%d]", rc);
      // With the maintenance program connected the camera is triggered directly; otherwise the
      // trigger goes through the DTU with a loop number.
      if (settings::LoadShared(s.bConnectMaintTcp) == 1) {
        settings::StoreShared(s.m_bBackImage[rc], 1);
        if (m_pPointGrey) m_pPointGrey->CameraSWTrigger(rc);
        if (s.m_pLocalMemorySet && s.m_pLocalMemorySet->CAMERA_SN == 1 && rc < 2 && m_pPointGrey) {
          m_pPointGrey->CameraSetEvent(rc);
          platform::DebugTrace("MAKE_BG_IMAGE_CAPTURE CameraSetEvent");
        }
        platform::DebugTrace("[MainCCU] MAKE_BG_IMAGE_CAPTURE - RequestCameraSettingCurrentImage");
      } else {
        const int k = TargetLaneEntry(rc);
        // TargetLaneEntry counts from 1 and the loop table from 0, so 3 reads column 2. No match
        // (0) falls back to column 0, the same as entry 1.
        const BYTE loop = static_cast<BYTE>(s.nChasunLoop[rc][k == 0 ? 0 : k - 1]);
        if (m_pDtuControl) {
          // With RADAR_NUMBER 1 each camera uses the first call; with 2, only camera 0 does and
          // the others take the second. Other values send no trigger.
          if (s.RADAR_NUMBER == 1 || (s.RADAR_NUMBER == 2 && rc == 0)) {
            m_pDtuControl->ControlSoftwareTriggerData(0, loop);
          } else if (s.RADAR_NUMBER == 2) {
            m_pDtuControl->ControlSoftwareTriggerData3(2, loop);
          }
        }
        platform::DebugTraceF("[MainCCU] MAKE_BG_IMAGE_CAPTURE - ControlSoftwareTriggerData %d/%d", rc, loop);
        Sleep(100);
      }
      break;
    }
    case 103:
      if (!CameraInRange(rc, "REMOTE 103")) break;
      if (settings::LoadShared(s.bConnectMaintTcp) == 1) Sleep(100);
      settings::StoreShared(s.bMaintCapture[rc], 1);
      Sleep(110);
      platform::DebugTrace("Request One_Trigger [Remote]");
      break;
    case 104:
      if (m_pClsLattice) m_pClsLattice->RequestTrackingImage();
      SetTimer(101, 2000);
      platform::DebugTrace("Request Tracking_Image");
      break;
    case 106:
      if (m_pViolationVehicle) m_pViolationVehicle->DisplayLaneTypeStatus(static_cast<int>(lparam));
      break;
    case 123: SystemReset(136); break;
    case 124: settings::StoreShared(s.nOperationAllowed, 1); break;
    case 125: {
      const int lane = LaneOfCamera(rc, "VOL_MODE_SET 125");
      if (lane < 0) break;
      const int m = static_cast<int>(lparam);
      // Modes 4 and 7 are turned away before anything is stored, so the lane keeps its present
      // mode.
      if (m == 4 || m == 7) {
        platform::DebugTraceF("VOL_MODE_SET: %d[%d]%d_단속모드 %d", rc, lane, m, settings::LoadShared(s.ENFORCE_MODE[lane]));
        break;
      }
      // Cleared before the test for mode 0, because StopCameraEnforcement sets the same flag
      // again; in the reverse order the stop would be undone.
      settings::StoreShared(s.bEnforceOff[rc], 0);
      if (m == 0) StopCameraEnforcement(rc);
      settings::StoreShared(s.ENFORCE_MODE[lane], m);
      platform::DebugTraceF("VOL_MODE_SET: %d[%d]%d_단속모드 %d", rc, lane, m, settings::LoadShared(s.ENFORCE_MODE[lane]));
      ShowLaneModePicture(m);
      RecomputeLaneCodes(false);
      // RecomputeLaneCodes keeps the old code when the bus lane state is neither 2 nor 3. This
      // line settles it for the commanded lane: state 2 gives 2, any other state gives 3. It must
      // run before SendLaneCodes.
      if (settings::LoadShared(s.ENFORCE_MODE[lane]) == 2) settings::StoreShared(s.byLaneEnforceCode[lane], static_cast<BYTE>(settings::LoadShared(s.nBusLaneState) == 2 ? 2 : 3));
      SendLaneCodes();
      BYTE c[4];
      for (int i = 0; i < 4; ++i) c[i] = settings::LoadShared(s.byLaneEnforceCode[i]);
      WriteMainLogF(1, "VOL_MODE_SET: %d[%d]_(%x,%x,%x,%x)", lane, m, c[0], c[1], c[2], c[3]);
      // Saved only while the maintenance program is not connected, so a mode set during its
      // connection is not stored by this command.
      if (settings::LoadShared(s.bConnectMaintTcp) == 0) s.SaveEnforceModeOfLane(rc);
      if (settings::LoadShared(s.ENFORCE_MODE[lane]) != 0 && m_pDcamControlDlg) m_pDcamControlDlg->TargetLaneChange(TargetLaneEntry(rc), 's');
      break;
    }
    case 131:
      Sleep(100);
      WriteMainLogF(1, "LOOP 보드 Soft Reset [%d] from REMOTE Control", rc);
      break;
    case 134: {
      // Only the low byte names the camera: an lparam of 0x0101 selects camera 1. It is checked
      // before it is stored, since later commands use it as rc.
      const int camera = LOBYTE(static_cast<uintptr_t>(lparam));
      if (!CameraInRange(camera, "REMOTE 134")) break;
      settings::StoreShared(s.nCenterControlCam, camera);
      if (m_pDcamControlDlg) m_pDcamControlDlg->SetCurrentCamera(static_cast<BYTE>(camera));
      platform::DebugTraceF("Center Control Board: %d", camera);
      break;
    }
    case 140: {
      if (!CameraInRange(rc, "REMOTE 140")) break;
      settings::StoreShared(s.bVirtualRedSignal[rc], 1);
      char text[64];
      std::snprintf(text, sizeof(text), "가상신호 변경[%d]!!! - [적색]", rc);
      if (m_pVehicleView) m_pVehicleView->DisplayColorText(20, 150, 12, 1, text);
      break;
    }
    case 142:
      settings::StoreShared(s.VOL_FILE_SEND_SYSTEM, static_cast<int>(lparam));
      if (c_LocalStatusMMF) c_LocalStatusMMF->nCompanionValue = static_cast<INT>(lparam);
      break;
    case 143: {
      CLocalMemorySet* m = s.m_pLocalMemorySet;
      // One lparam carries both values, the time in the low word and the count in the high word:
      // 0x0003001E gives time 30 and count 3.
      const int time_value = LOWORD(static_cast<uintptr_t>(lparam));
      const int count = HIWORD(static_cast<uintptr_t>(lparam));
      if (m) {
        m->VEHICLE_CAPTURE[0] = time_value;
        m->VEHICLE_CAPTURE[1] = count;
        m->SaveVehicleCapture();
      }
      WriteMainLogF(1, "NIGHT_IMAGE_CAP : time_%d / cnt_%d", time_value, count);
      if (m_pViolationVehicle) m_pViolationVehicle->ResetNightCaptureCounters();
      break;
    }
    case 144:
    case 145: {
      const int connect = wparam == 144 ? 1 : 0;
      settings::StoreShared(s.bConnectMaintTcp, connect);
      settings::StoreShared(s.bMaintTestStart, connect);
      // Tested against the table size, not the camera count, so a connect or disconnect is carried
      // out whatever camera is selected.
      if (rc >= 0 && rc < 4) settings::StoreShared(s.bMaintCapture[rc], connect);
      if (connect == 0) settings::StoreShared(s.nCenterControlCam, 0);
      WriteMainLog(1, connect ? "MAINT Program Connect" : "MAINT Program DisConnect");
      const SYSTEMTIME t = platform::CurrentClock().LocalTime();
      char text[128];
      std::snprintf(text, sizeof(text), "%d, %04d%02d%02d%02d%02d%02d, %s", connect, t.wYear, t.wMonth, t.wDay,
                    t.wHour, t.wMinute, t.wSecond, s.m_pCcuConfigSet ? s.m_pCcuConfigSet->MAINTENANCE_IP : "");
      // bConnectMaintTcp is already stored here. On a disconnect PLWX3LogMessage therefore still
      // fills the status record but posts no message.
      PLWX3LogMessage(0x12, text);
      break;
    }
    case 146: {
      HWND power = FindWindow(nullptr, kPowerEquipWindowTitle);
      if (power) {
        SendMessage(power, WM_POWER_RESET, 0, 0);
      } else if (m_pPowerEquip) {
        // The dialog's window is made with the main window; without it the reset is done
        // here, as the window would.
        m_pPowerEquip->RemoteRtuPowerReset();
      }
      break;
    }
    case 212:
      if (!CameraInRange(rc, "REMOTE 212")) break;
      settings::StoreShared(s.bMaintTestStart, LOBYTE(static_cast<uintptr_t>(lparam)));
      settings::StoreShared(s.bMaintCapture[rc], 1);
      Sleep(110);
      platform::DebugTraceF("MAINT Enforce Test: %d", settings::LoadShared(s.bMaintTestStart));
      break;
    case 802: {
      platform::DebugTrace("IMAGESPEED_SET - DIV");
      if (m_pMakeViolationFile == nullptr) break;
      m_pMakeViolationFile->LoadFileDiviationImage();
      // Entries 1 to 7 are shown first and entry 0 last.
      auto v = [&](int i) { return m_pMakeViolationFile->FileDiviationImage(i); };
      char text[160];
      std::snprintf(text, sizeof(text), "%d / %d / %d / %d / %d / %d / %d / %d 확인바람", v(1), v(2), v(3), v(4), v(5),
                    v(6), v(7), v(0));
      MessageBox(m_hWnd, text, "M3QT2", MB_OK | MB_ICONINFORMATION);
      break;
    }
    // Works like command 125 but on all four lanes; the lane of rc is used for the check, the log
    // and the target lane change.
    case 1255: {
      const int lane = LaneOfCamera(rc, "VOL_MODE_SET 1255");
      if (lane < 0) break;
      const int m = static_cast<int>(lparam);
      if (m == 4 || m == 7) {
        platform::DebugTraceF("VOL_MODE_SET: %d[%d]%d_단속모드 %d", rc, lane, m, settings::LoadShared(s.ENFORCE_MODE[lane]));
        break;
      }
      for (int& off : s.bEnforceOff) settings::StoreShared(off, 0);
      if (m != 0) {
        // ENFORCE_MODE_LANE can reserve one lane, which gets ENFORCE_MODE_SAVE in place of the
        // commanded mode: with 2, a saved mode of 2 and m = 1, the lanes become 1, 2, 1, 1. Values
        // outside 0 to 2 leave the modes as they were.
        switch (s.ENFORCE_MODE_LANE) {
          case 0:
            for (int& mode : s.ENFORCE_MODE) settings::StoreShared(mode, m);
            break;
          case 1:
            settings::StoreShared(s.ENFORCE_MODE[0], s.ENFORCE_MODE_SAVE);
            for (int i = 1; i < 4; ++i) settings::StoreShared(s.ENFORCE_MODE[i], m);
            break;
          case 2:
            settings::StoreShared(s.ENFORCE_MODE[0], m);
            settings::StoreShared(s.ENFORCE_MODE[1], s.ENFORCE_MODE_SAVE);
            for (int i = 2; i < 4; ++i) settings::StoreShared(s.ENFORCE_MODE[i], m);
            break;
          default: break;
        }
        WriteMainLogF(1, "MODE: %d[%d]_(%d,%d)_(%d,%d,%d,%d)", lane, m, s.ENFORCE_MODE_LANE, s.ENFORCE_MODE_SAVE,
                      settings::LoadShared(s.ENFORCE_MODE[0]), settings::LoadShared(s.ENFORCE_MODE[1]), settings::LoadShared(s.ENFORCE_MODE[2]), settings::LoadShared(s.ENFORCE_MODE[3]));
      } else {
        // StopCameraEnforcement sets the flag of rc alone, so this loop covers the other cameras.
        for (int& off : s.bEnforceOff) settings::StoreShared(off, 1);
        StopCameraEnforcement(rc);
        for (int& mode : s.ENFORCE_MODE) settings::StoreShared(mode, 0);
      }
      if (c_LocalStatusMMF) c_LocalStatusMMF->byLaneMode[0] = static_cast<BYTE>(m);
      platform::DebugTraceF("VOL_MODE_SET: %d[%d]%d_단속모드 %d", rc, lane, m, settings::LoadShared(s.ENFORCE_MODE[lane]));
      ShowLaneModePicture(m);
      // Passing true gives stopped lanes code 0, where command 125 leaves their code alone.
      RecomputeLaneCodes(true);
      SendLaneCodes();
      BYTE c[4];
      for (int i = 0; i < 4; ++i) c[i] = settings::LoadShared(s.byLaneEnforceCode[i]);
      WriteMainLogF(1, "VOL_MODE_SET: %d[%d]_(%x,%x,%x,%x)", lane, m, c[0], c[1], c[2], c[3]);
      if (settings::LoadShared(s.bConnectMaintTcp) == 0) s.SaveEnforceModeAll();
      // Reads the stored mode and not m, because the reserved lane may hold ENFORCE_MODE_SAVE.
      if (settings::LoadShared(s.ENFORCE_MODE[lane]) != 0 && m_pDcamControlDlg) m_pDcamControlDlg->TargetLaneChange(TargetLaneEntry(rc), 's');
      break;
    }
    default: break;
  }
  return 0;
}
