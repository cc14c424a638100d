// Lane checks (the ten-minute traffic watch and the hourly pass-information check) and
// the loop and day/night controls of the main dialog.
#include "app/tarvelo_dlg.h"
#include "links/dtu/dtu_control.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "settings/local_info_set.h"
#include "settings/shared_word.h"

// Reads the vehicle count gathered for this camera and clears it when traffic was seen. With no
// settings block, pass mode 0, simulation mode 1, no DTU control or a camera above 3, it returns
// before any count is touched.
void CTarveloDlg::CheckedSelectLaneByTimer(BYTE camera) {
  CLocalInfoSet& s = *m_pEnforceSet;
  const CLocalMemorySet* m = s.m_pLocalMemorySet;
  if (m == nullptr || m->VEHICLE_PASS_MODE == 0 || s.SINULATION_MODE == 1 || camera > 3) return;
  if (m_pDtuControl == nullptr) return;
  std::atomic<INT>& ten_minutes = m_pDtuControl->m_n10MinVehicleCnt[camera];
  // A non-zero operation mode counts as traffic: the forced 10 passes the next test, which clears
  // both counts.
  if (s.OPERATION_MODE != 0) ten_minutes = 10;
  if (ten_minutes >= 1) {
    ten_minutes = 0;
    m_nNoTrafficCnt[camera] = 0;
    return;
  }
  // nCamLoopChasun counts lanes from 1 and ENFORCE_MODE from 0, so 1 gives index 0 and 0 gives -1,
  // which returns. A lane with mode 0 also returns, leaving its idle count as it was.
  const int lane = s.nCamLoopChasun[camera] - 1;
  if (lane < 0 || lane > 3 || settings::LoadShared(s.ENFORCE_MODE[lane]) == 0) {
    platform::DebugTraceF("[MainCCU] 10분 통과차량 점검 단속중지 [%d]", camera);
    return;
  }
  WriteMainLogF(1, "10분간 통과차량이 없어서[Reset %d] - BD_%d", camera, m_nNoTrafficCnt[camera]);
  ++m_nNoTrafficCnt[camera];
  Sleep(100);
  // The count was just raised, so the seventh idle check since the last traffic makes it 7 and is
  // the first to send. It is not cleared here: further idle checks send again.
  if (m_nNoTrafficCnt[camera] > 6) {
    WriteMainLogF(1, "1시간 통과차량이 없어서[Reset] - BD_%d[%d]", camera, m_nNoTrafficCnt[camera]);
    SendWatchdog(123, 0);
  }
}

void CTarveloDlg::CheckedPassInfoByHour(BYTE camera) {
  CLocalInfoSet& s = *m_pEnforceSet;
  if (camera > 3 || s.OPERATION_MODE != 0 || m_pDtuControl == nullptr) return;
  const int lane = s.nCamLoopChasun[camera] - 1;
  if (lane < 0 || lane > 3 || settings::LoadShared(s.ENFORCE_MODE[lane]) == 0) return;
  std::atomic<INT>& hour_count = m_pDtuControl->m_nHourVehicleCnt[camera];
  const int pass = settings::LoadShared(s.nPassInfoCnt[camera]);
  WriteMainLogF(1, "시간당 통과정보(dv) 횟수[%d] : %d/%d [%d]", camera, pass, hour_count.load(),
                settings::LoadShared(s.nDecisionCount1[camera]));
  if (s.nStopVehicleUse != 0 && hour_count > s.nStopVehicleValue1) {
    // The product is cut to a whole number and must be exceeded: 201 vehicles with
    // nStopVehicleValue2 at 50 give 100.5, so the limit is 100 and the 101st pass stops
    // enforcement.
    const int limit = static_cast<int>(hour_count * (s.nStopVehicleValue2 * 0.01));
    if (pass > limit) {
      // Only this lane's mode goes to 0 and is saved, but LoopDetectorAllOff then stops detection
      // for both cameras of a two-camera station.
      settings::StoreShared(s.ENFORCE_MODE[lane], 0);
      s.SaveEnforceModeOfLane(camera);
      LoopDetectorAllOff();
      if (m_pPtlcControl) {
        m_pPtlcControl->ControlPtlcSettingData(0, 0);
        if (s.ENF_CAMERA_CNT == 2) {
          Sleep(100);
          m_pPtlcControl->ControlPtlcSettingData(1, 0);
        }
      }
      WriteMainLogF(1, "*** 통과정보(dv)가 많이 발생하여 단속 중지[%d]_%d/%d(1시간 발생) ***", camera, pass,
                    hour_count.load());
    }
    // Both counts restart together, so that the next comparison covers the same span for each. At
    // or below nStopVehicleValue1 neither is cleared here.
    hour_count = 0;
    settings::StoreShared(s.nPassInfoCnt[camera], 0);
  }
}

void CTarveloDlg::LoopDetectorAllOff() {
  CLocalInfoSet& s = *m_pEnforceSet;
  if (s.SINULATION_MODE != 0) {
    SetTimer(99, 300);
    return;
  }
  settings::StoreShared(s.m_nDetectStart[0], DETECTOR_END);
  Sleep(100);
  m_controls.SetText(IDC_LOOP_OFF, "OFF");
  settings::StoreShared(s.bPresetBusy[0], 0);
  settings::StoreShared(s.bEnforceOff[0], 1);
  Sleep(100);
  if (s.ENF_CAMERA_CNT == 2) {
    settings::StoreShared(s.m_nDetectStart[1], DETECTOR_END);
    Sleep(100);
    settings::StoreShared(s.bPresetBusy[1], 0);
    Sleep(100);
    settings::StoreShared(s.bEnforceOff[1], 1);
  }
  WriteMainLog(1, "LOOP Detector All OFF ~~~");
}

namespace {

// The preset control of the camera control dialog, or null.
CPresetPort* PresetOf(CTarveloDlg& dlg) { return dlg.m_pPresetCtrl; }

}  // namespace

void CTarveloDlg::PassDayModeUserControl() {
  CLocalInfoSet& s = *m_pEnforceSet;
  if (s.SINULATION_MODE == 1) return;
  auto day = [&](int camera) {
    if (m_pIrisCtrl[camera]) {
      m_pIrisCtrl[camera]->SetUserControl(camera, 1);
      m_pIrisCtrl[camera]->SetLightState(camera, 3);
    }
    // Step 2 puts the camera back into InitSystemStep, which waits for iris state 3 and preset
    // state 112, sets the focus, starts detection again and ends at step 5.
    settings::StoreShared(s.nInitStep[camera], 2);
    if (camera == 1) Sleep(100);
    if (CPresetPort* preset = PresetOf(*this)) preset->ChangeDayMode(camera);
  };
  day(0);
  if (s.ENF_CAMERA_CNT == 2) {
    Sleep(1000);
    day(1);
  }
  WriteMainLog(1, "Pass Day Mode (user control)");
}

void CTarveloDlg::PassNightModeUserControl() {
  CLocalInfoSet& s = *m_pEnforceSet;
  if (s.SINULATION_MODE == 1) return;
  const CLocalMemorySet* m = s.m_pLocalMemorySet;
  auto night = [&](int camera) {
    if (m_pIrisCtrl[camera]) {
      m_pIrisCtrl[camera]->SetUserControl(camera, 1);
      m_pIrisCtrl[camera]->SetLightState(camera, 3);
    }
    settings::StoreShared(s.nInitStep[camera], 2);
    if (camera == 1) Sleep(100);
    // The camera index is checked against the camera count before the array is written. With
    // MOTOR_MAX_CNT at 100, nValue[2] becomes 80.
    if (c_IrisControlMMF && m && camera < s.ENF_CAMERA_CNT) {
      c_IrisControlMMF[camera].nValue[2] = m->MOTOR_MAX_CNT - 20;  // offset 8
      c_IrisControlMMF[camera].nValue[3] = m->LIGHT_ONOFF_TH - 5;  // offset 12
    }
    if (CPresetPort* preset = PresetOf(*this)) preset->ChangeNightMode(camera);
  };
  night(0);
  if (s.ENF_CAMERA_CNT == 2) {
    Sleep(1000);
    night(1);
  }
  WriteMainLog(1, "Pass Night Mode (user control)");
}
