// The start-up threads: each walks its camera through the start-up steps (preset reached,
// background image, day or night focus, lens focus) by polling the state that the
// field-equipment and camera parts leave, then starts the camera's detection.
#include <cstdio>
#include <cstdlib>

#include "app/tarvelo_dlg.h"
#include "camera/point_grey_class.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "services/file_manage.h"
#include "settings/local_info_set.h"
#include "settings/shared_word.h"

void CTarveloDlg::InitSystemThreadOne(platform::StopToken& token) {
  platform::DebugTrace("[MainCCU] Start InitSystemThreadOne \n");
  try {
    while (!token.stop_requested() && m_bInitThreadOneRun) {
      InitSystemStep(0, token);
      token.SleepOrStop(static_cast<DWORD>(settings::LoadShared(m_pEnforceSet->nInitLoopSleep)));
    }
  } catch (...) {
    platform::DebugTrace("Try catch InitSystemThreadOne \n");
  }
}

void CTarveloDlg::InitSystemThreadTwo(platform::StopToken& token) {
  platform::DebugTrace("[MainCCU] Start InitSystemThreadTwo \n");
  try {
    while (!token.stop_requested() && m_bInitThreadTwoRun) {
      InitSystemStep(1, token);
      token.SleepOrStop(static_cast<DWORD>(settings::LoadShared(m_pEnforceSet->nInitLoopSleep)));
    }
  } catch (...) {
    platform::DebugTrace("Try catch InitSystemThreadTwo \n");
  }
}

void CTarveloDlg::InitSystemStep(int camera, platform::StopToken& token) {
  CLocalInfoSet& s = *m_pEnforceSet;
  const bool one = camera == 0;
  CPresetPort* preset = m_pPresetCtrl;
  auto log = [&](const char* text) {
    platform::DebugTrace(text);
    if (m_pFileManage) m_pFileManage->WriteSystemLog(StationTime(), text);
  };
  char text[160];

  // 1. A status request of the pan-tilt-lens unit that the PTLC side asks for.
  if (settings::LoadShared(s.bPresetBusy[camera]) == 1) {
    const bool due = m_pPtlcControl && m_pPtlcControl->TakeSendMessage(camera);
    platform::DebugTraceF(one ? "[MainCCU] Init Ptlc One 요청 bSendMessage[%d][%d] \n"
                              : "[MainCCU] Init Ptlc Two 요청 bSendMessage[%d] \n",
                          due ? 1 : 0, camera);
    if (due) m_pPtlcControl->RequestPtlcStatusData(camera);
  }
  // 2. Preset reached: the background image is requested.
  if (preset && preset->PresetDone(camera) == 1 && settings::LoadShared(s.nPresetState[camera]) == 113 &&
      settings::LoadShared(s.nInitStep[camera]) == 0) {
    std::snprintf(text, sizeof(text), " --- PANTILT Changed[%d] O.K !!! -----", camera);
    log(text);
    std::snprintf(text, sizeof(text), " --- Request Image [%d] INIT !!! -----", camera);
    log(text);
    settings::StoreShared(s.nInitStep[camera], 1);
    // The start-up iris adjustment runs on the background images that follow.
    settings::StoreShared(s.nInitIrisKind[camera], 'q');
    settings::StoreShared(s.nInitIrisState[camera], 1);
    settings::StoreShared(s.m_nReqImageKind[camera], 1);
    settings::StoreShared(s.m_bBackImage[camera], 1);
    if (m_pPointGrey) {
      if (one) {
        m_pPointGrey->CameraSWTrigger(camera);
      } else {
        m_pPointGrey->CameraSWTrigger2(camera);
      }
      if (s.m_pLocalMemorySet && s.m_pLocalMemorySet->CAMERA_SN == 1) {
        m_pPointGrey->CameraSetEvent(camera);
        platform::DebugTrace(one ? "InitSystemThreadOne CameraSetEvent" : "InitSystemThreadTwo CameraSetEvent");
      }
    }
  }
  // 3. The light is set: the day or night focus preset.
  // The camera's background loop runs in the iris controller its decision thread uses:
  // its own, or the first one in a one-controller station.
  CIrisPort* iris = m_pIrisCtrl[camera] ? m_pIrisCtrl[camera] : m_pIrisCtrl[0];
  const int iris_state = iris ? iris->IrisState(camera) : 0;
  if (iris_state == 3 && settings::LoadShared(s.nPresetState[camera]) == 112 && settings::LoadShared(s.nInitStep[camera]) == 2) {
    if (preset) {
      if (settings::LoadShared(s.nNightMode[camera]) != 0) {
        preset->SetNightFocus(camera);
      } else {
        preset->SetDayFocus(camera);
      }
    }
    settings::StoreShared(s.nInitStep[camera], 3);
    std::snprintf(text, sizeof(text), one ? "--- BG_BRIGHT Changed[%d] O.K !!! ----- " : " --- BG_BRIGHT Changed[%d] O.K !!! -----",
                  camera);
    log(text);
  }
  // 4. The lens focus has been set.
  if (preset && preset->FocusState(camera) == 2 && settings::LoadShared(s.nPresetState[camera]) == 0 &&
      settings::LoadShared(s.nInitStep[camera]) == 3) {
    preset->ClearLightState(camera);
    std::snprintf(text, sizeof(text), " --- LENS_FOCUS Changed[%d] O.K !!! -----", camera);
    log(text);
    settings::StoreShared(s.nInitStep[camera], 4);
  }
  // 5. Ready: the lane is shown and detection starts.
  if (settings::LoadShared(s.nInitStep[camera]) != 4) return;
  // The steps run again after a day or night change, at a start at night once more after
  // the first ready, with the camera detecting: a camera that already detects keeps its
  // image state, which belongs to the vehicle at its loops (one waiting for its frame would
  // lose it to a camera marked free).
  auto detecting = [&](int cam) { return settings::LoadShared(s.m_nDetectStart[cam]) == 1; };
  const bool kept_state[2] = {detecting(0), detecting(1)};
  if (m_pViolationVehicle) m_pViolationVehicle->DisplayLaneModeInit(camera, s.nCamLoopChasun[camera], s.nCamTargetLane[camera]);
  std::snprintf(text, sizeof(text), " --- SeeingLaneChangeData[%d] !!! -----", camera);
  log(text);
  auto tracking_lane_notice = [&](int cam) {
    const int lane = s.nCamLoopChasun[cam] - 1;
    if (lane < 0 || lane > 3) return;
    const int mode = settings::LoadShared(s.ENFORCE_MODE[lane]);
    if (mode != 3 && mode != 5) return;
    char digits[32];
    std::snprintf(digits, sizeof(digits), "%d%d%d", cam + 1, s.nCamLoopChasun[cam], s.nCamTargetLane[cam]);
    platform::DebugTraceF(" --- Tracking Change Data[%d] [%s] !!! ----- \n", cam, digits);
    if (m_pTrackView && m_pTrackView->Window()) {
      uintptr_t result = 0;
      SendMessageTimeout(m_pTrackView->Window(), WM_TRACK_PROCESSING, 262, std::atol(digits), SMTO_ABORTIFHUNG,
                         kInitThreadSendTimeoutMs, &result);
    }
  };
  tracking_lane_notice(camera);
  const bool both = one && s.ENF_CAMERA_CNT == 2 && s.m_pLocalMemorySet && s.m_pLocalMemorySet->CAMERA_SN == 2;
  if (both) tracking_lane_notice(1);
  if (camera < 2) settings::StoreShared(s.nRecvImageCheck[camera], 0);
  if (!token.SleepOrStop(100)) return;
  // Detection starts only with both speed limits set (the settings object logs why not).
  s.StartDetection(camera);
  settings::StoreShared(s.nInitLoopSleep, 500);
  std::snprintf(text, sizeof(text), " --- PROGRAM START READY[%d] O.K !!! -----", camera);
  log(text);
  settings::StoreShared(s.nInitStep[camera], 5);
  if (one) {
    nProgramInit = 1;
  } else {
    nProgramInitTwo = 1;
  }
  if (!kept_state[camera]) settings::StoreShared(s.bRadarImageRecv[camera], 3);
  if (both && !kept_state[1]) settings::StoreShared(s.bRadarImageRecv[1], 3);
  if (s.m_pLocalMemorySet && s.m_pLocalMemorySet->CAMERA_SN == 1 && m_pPointGrey) {
    m_pPointGrey->CameraResetEvent(camera);
    platform::DebugTrace(one ? "Main CameraResetEvent1" : "Main CameraResetEvent2");
  }
}
