// Messages of the worker threads, the device relays, the watchdog and the companion
// programs (0x410, 0x411, 0x412, 0x416, 0x41D, 0x41F, 0x421, 0x422, 0x423), the reset
// rules after a lost centre link, the deferred DTU triggers, the stop-line captures and
// the main dialog's buttons that these reach.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/tarvelo_dlg.h"
#include "camera/point_grey_class.h"
#include "links/dtu/dtu_control.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "settings/bus_lane_schedule.h"
#include "settings/local_info_set.h"
#include "settings/shared_word.h"

namespace {

// Counts 1 to 9999 and then starts again at 1: 0 gives 1, 9998 gives 9999, 9999 gives 1. A counter
// that has beaten once therefore never shows 0 again through this step.
int NextAlive(int value) { return value >= 9999 ? 1 : value + 1; }

}  // namespace

// ---------------------------------------------------------------------------------------
// 0x410

LRESULT CTarveloDlg::OnModeNotice(WPARAM wparam, LPARAM lparam) {
  CLocalInfoSet& s = *m_pEnforceSet;
  // Shared by the range check and the default case below, so a code without a case of its own
  // still reaches the view with both parameters unchanged.
  auto device_message = [&] {
    if (m_pVehicleView) m_pVehicleView->ShowDeviceMessage(wparam, lparam);
  };
  // wparam is unsigned, so a negative code arrives as a huge value and also takes this branch.
  if (wparam < 125 || wparam > 250) {
    device_message();
    return 0;
  }
  switch (wparam) {
    // lparam is a camera, not a lane. The mode is read by lane, while the off flag is kept by
    // camera; mixing up the two indexes would switch the wrong one. A negative lane means the
    // camera was refused and nothing is changed.
    case 125: {
      const int camera = static_cast<int>(lparam);
      const int lane = LaneOfCamera(camera, "MODE NOTICE 125");
      if (lane < 0) break;
      const int mode = settings::LoadShared(s.ENFORCE_MODE[lane]);
      ShowLaneModePicture(mode);
      settings::StoreShared(s.bEnforceOff[camera], 0);
      if (mode != 0) {
        // Setting timer 21 again while it runs restarts its second, so several mode notices in a
        // row lead to one late tick rather than several.
        SetTimer(21, 1000);
      } else {
        // Mode 0 sets the off flag back to 1 and resets the trigger type and the bus lane state.
        // All three are stored before the pan-tilt-lens unit is sent its settings.
        settings::StoreShared(s.bEnforceOff[camera], 1);
        settings::StoreShared(s.m_nTriggerType, 0);
        settings::StoreShared(s.nBusLaneState, 3);
        if (m_pPtlcControl) m_pPtlcControl->ControlPtlcSettingData(camera, 0);
        WriteMainLogF(1, "[Main] VOL_MODE_SET[%d]-차선[%d]단속모드[%d]트리거종류[%d] \n", camera, lane, mode,
                      s.m_nTriggerType);
      }
      // The calendar is loaded here only for mode 2 on target lane 1, and only while the schedule
      // has not marked its thread as created.
      if (m_pBusLaneSchedule && m_pBusLaneSchedule->m_bCreateBusThread == 0 && mode == 2 &&
          s.TARGET_LANE[camera] == 1)
        m_pBusLaneSchedule->LoadBusLaneCalendar(camera);
      break;
    }
    case 163:
    case 164: {
      const int lane = static_cast<int>(lparam);
      if (lane < 0 || lane > 3) {
        WriteMainLogF(1, "[MainCCU] BUS LANE notice: 범위 밖 [%d], 무시", lane);
        break;
      }
      if (m_pBusLaneSchedule) {
        // 163 and 164 differ only in the pair handed on with the lane: 1 and 2 for the first, 0
        // and 3 for the second.
        if (wparam == 163) {
          m_pBusLaneSchedule->NotifyBusLaneState(lane, 1, 2);
        } else {
          m_pBusLaneSchedule->NotifyBusLaneState(lane, 0, 3);
        }
      }
      break;
    }
    case 206:
      if (m_pVehicleView) m_pVehicleView->SetViewLayout();
      break;
    // Accepted and ignored. Without these two labels the default case would show the codes on the
    // view as device messages.
    case 207:
    case 249: break;
    case 209:
      // The status window's answer to a refresh of the main window: nothing more is asked
      // of it, so the two never call each other without end.
      platform::DebugTrace("[MainCCU] main refresh");
      break;
    case 211:
      if (m_pDtuControl) {
        m_pDtuControl->ControlDtuBusSettingData(0);
        // The second radar's DTU is addressed as link 2, not 1; the same number is used for it in
        // the other cases and in RequestTestCapture.
        if (s.RADAR_NUMBER == 2) m_pDtuControl->ControlDtuBusSettingData3(2);
      }
      break;
    case 238:
      if (m_pMakeViolationFile) m_pMakeViolationFile->InitLaneVehicleInfo();
      if (m_pVehicleView) m_pVehicleView->ResetCounters();
      if (m_pEnforceStsDlg) {
        m_pEnforceStsDlg->ResetTrafficStatistics();
        m_pEnforceStsDlg->ClearTrackCounters();
      }
      break;
    case 240: {
      // The shared text is copied under its lock and logged after the lock is released, so threads
      // that write it do not wait for the log. The last byte is then forced to zero because the
      // source may fill the whole array.
      char text[sizeof(s.m_szLogText)];
      {
        std::lock_guard<std::mutex> lock(s.m_csLogText);
        std::memcpy(text, s.m_szLogText, sizeof(text));
      }
      text[sizeof(text) - 1] = '\0';
      WriteMainLog(1, text);
      break;
    }
    case 244:
    case 248: {
      // Limits the record index to the configured cameras and to four at most. With one camera and
      // two radars, record 1 is refused (1 < 1 is false) and r is null, yet link 2 is still sent
      // its settings.
      const int records = s.ENF_CAMERA_CNT < 4 ? s.ENF_CAMERA_CNT : 4;
      auto apply = [&](int record, int link) {
        DtuSetData* r = c_DtuStatusMMF && record < records ? &c_DtuStatusMMF[record] : nullptr;
        // 244 writes the current trigger type and the day/night value from lparam into the record.
        // 248 ignores lparam except in the log and forces trigger 0 and mode 1.
        if (wparam == 244) {
          if (r) {
            r->byTriggerOccur = static_cast<BYTE>(s.m_nTriggerType);
            r->byDayNightMode = static_cast<BYTE>(lparam);
          }
        } else {
          // Logged before the record is overwritten, so the first number is the old trigger type,
          // or -1 when there is no record.
          WriteMainLogF(1, record == 0 ? "Trigger Day/Night Status1 [%d][%d] -> 1" : "Trigger Day/Night Status2 [%d][%d] -> 1",
                        r ? r->byTriggerOccur : -1, static_cast<int>(lparam));
          if (r) {
            r->byTriggerOccur = 0;
            r->byDayNightMode = 1;
          }
          settings::StoreShared(s.m_nTriggerType, 0);
        }
        // Sent last, after the record and the trigger type have their new values.
        if (m_pDtuControl) {
          if (link == 0) {
            m_pDtuControl->ControlDtuSettingData(0);
          } else {
            m_pDtuControl->ControlDtuSettingData3(2);
          }
        }
      };
      apply(0, 0);
      if (s.RADAR_NUMBER == 2) apply(1, 2);
      if (wparam == 244)
        WriteMainLogF(1, "Trigger Day/Night Change 트리거 발생조건[%d]/주야모드[%d] ", s.m_nTriggerType,
                      static_cast<int>(lparam));
      break;
    }
    case 247:
      if (s.m_pLocalMemorySet && s.m_pLocalMemorySet->DAY_NIGHT_CHANGE == 1) {
        WriteMainLogF(1, "NVP Day/Night Change [%d] \n", static_cast<int>(lparam));
        // The decoder is left alone in simulation mode 1, although the change is still logged.
        if (s.SINULATION_MODE != 1 && m_pClsLattice) m_pClsLattice->SetDayNightDecoder(static_cast<int>(lparam));
      }
      break;
    case 250:
      settings::StoreShared(s.nNightMode[0], 0);
      if (m_pPtlcControl) m_pPtlcControl->ControlPtlcSettingData(0, 0);
      if (s.ENF_CAMERA_CNT == 2) {
        // Leaves 100 ms between the commands for the two cameras.
        Sleep(100);
        settings::StoreShared(s.nNightMode[1], 0);
        if (m_pPtlcControl) m_pPtlcControl->ControlPtlcSettingData(1, 0);
      }
      WriteMainLogF(1, "FLASH_ONOFF [%d], 0:off, 1:on", static_cast<int>(lparam));
      break;
    default: device_message(); break;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------
// 0x411

LRESULT CTarveloDlg::OnQueueAlive(WPARAM wparam, LPARAM lparam) {
  CLocalInfoSet& s = *m_pEnforceSet;
  switch (wparam) {
    case 451:
      nVolAliveCnt = NextAlive(nVolAliveCnt);
      // Program kind 2 gives the three track counters the value of this one, so they keep moving
      // without 452 beats of their own.
      if (s.THIS_PROGRAM_KIND == 2) {
        for (int& c : nTrackAliveCnt) c = nVolAliveCnt;
      }
      break;
    case 452:
      // lparam indexes nTrackAliveCnt directly, so anything outside 0 to 2 has to stop here.
      if (lparam < 0 || lparam > 2) {
        platform::DebugTraceF("[MainCCU] queue alive 452: 범위 밖 [%ld]", static_cast<long>(lparam));
        break;
      }
      nTrackAliveCnt[lparam] = NextAlive(nTrackAliveCnt[lparam]);
      // With one camera, a beat for counter 0 moves counter 2 as well, so the third counter does
      // not stand still.
      if (s.ENF_CAMERA_CNT == 1) nTrackAliveCnt[2] = NextAlive(nTrackAliveCnt[2]);
      break;
    case 453: nComAliveCnt = NextAlive(nComAliveCnt); break;
    case 457: nFileAliveCnt = NextAlive(nFileAliveCnt); break;
    case 256: {
      CLocalMemorySet* m = s.m_pLocalMemorySet;
      // A stored state of 300 switches off all link handling here: neither losses nor recoveries
      // are counted.
      if (m == nullptr || m->COMM_SYSTEM_RESET == 300) break;
      if (lparam == 0) {
        // Each link-down notice adds one; the reset rules work on this count of notices, not on
        // elapsed time.
        ++nDisconnectCnt;
        CommResetAfterLinkDown();
        settings::StoreShared(s.bCenterLinkUp, 0);
      } else if (lparam == 1) {
        settings::StoreShared(s.bCenterLinkUp, 1);
        // One link-up notice clears both counts, so only losses without a recovery between them
        // add up. A reset state above 0 also goes back to 0 and is saved, which makes the next
        // loss start from the first stage.
        nDisconnectCnt = 0;
        nCommResetCnt = 0;
        if (m->COMM_SYSTEM_RESET > 0) {
          m->COMM_SYSTEM_RESET = 0;
          m->SaveCommSystemReset();
          WriteMainLog(1, "Connect TCP/IP form Center Server...");
        }
      }
      platform::DebugTraceF("TCP_NOT_CONNECT = %ld / nDisconnectCnt[%d]", static_cast<long>(lparam), nDisconnectCnt);
      break;
    }
    default: break;
  }
  return 0;
}

// Escalates by stages, one call per link-down notice. Every 60 notices end the TCP link and raise
// nCommResetCnt, and COMM_SYSTEM_RESET follows it: 1 after 60, 2 after 120, 3 after 180. State 3
// becomes 100 and leads to the first system reset. From 100 with the count at 0, eleven more
// rounds (660 notices) give 200 and the second reset; at 200 no further reset is started. The
// caller must have checked m_pLocalMemorySet, which is used here unchecked.
void CTarveloDlg::CommResetAfterLinkDown() {
  CLocalInfoSet& s = *m_pEnforceSet;
  CLocalMemorySet& m = *s.m_pLocalMemorySet;
  if (m_bExiting || s.OPERATION_MODE != 0) return;
  // From state 200 on, the count is forced to 60 so that every notice enters the block below and
  // returns from it, without waiting for 60 more.
  if (m.COMM_SYSTEM_RESET >= 200) nDisconnectCnt = 60;
  if (nDisconnectCnt >= 60) {
    ++nCommResetCnt;
    if (m.COMM_SYSTEM_RESET >= 200) {
      nCommResetCnt = 0;
      // Centre kind 1 starts the stages again from 0, in memory only, as nothing is saved here.
      // Other kinds stay at 200 until a link-up notice clears it.
      if (s.CENTER_COMM_KIND == 1) {
        m.COMM_SYSTEM_RESET = 0;
        nDisconnectCnt = 0;
      }
      platform::DebugTrace("** nComSystemResetFlag 200 Return ** \n ");
      return;
    }
    if (s.COMM_POWER_USED == 1) {
      WriteMainLogF(1, "Emu Comm Power Reset by Tcp Disconnect [%d]", m.COMM_SYSTEM_RESET);
      // The flag keeps later rounds from sending the power-off command again while the power is
      // still noted as off.
      if (m_bCommPowerOn) {
        if (m_pPowerEquip) m_pPowerEquip->ControlEmuCommPower(0);
        WriteMainLogF(1, "Emu Comm Power Off [%d]", m.COMM_SYSTEM_RESET);
        m_bCommPowerOn = 0;
      }
    }
    OnTerminateTcpComm();
    nDisconnectCnt = 0;
    WriteMainLog(1, "Comm Reset by Tcp Disconnect");
    // Only the states up to 3 follow the round count. Without this test a state of 100 would be
    // overwritten by a small number and the first system reset would be repeated.
    if (m.COMM_SYSTEM_RESET <= 3) m.COMM_SYSTEM_RESET = nCommResetCnt;
  }
  const char* text = nullptr;
  // State 3 is replaced by 100 in the same call that reaches it, so this branch is taken once per
  // climb. The second branch needs an eleventh round.
  if (m.COMM_SYSTEM_RESET == 3) {
    m.COMM_SYSTEM_RESET = 100;
    text = "System Reset[1 time] by TCP Disconnect";
  } else if (nCommResetCnt > 10) {
    m.COMM_SYSTEM_RESET = 200;
    text = "System Reset[2 time] by TCP Disconnect";
  }
  if (text == nullptr) return;
  // The new state is saved before the exit, so the stage already reached is on record when the
  // program ends.
  m.SaveCommSystemReset();
  WriteMainLog(1, text);
  Sleep(1000);
  // OnProgramExit takes no arguments, so these flags have to be set before it is called.
  nAutoShutdown = 1;
  nLoginAutoRest = 1;
  m_bSkipEmuExit = 1;
  OnProgramExit();
}

// ---------------------------------------------------------------------------------------
// 0x412

LRESULT CTarveloDlg::OnWatchdogOrder(WPARAM wparam, LPARAM lparam) {
  CLocalInfoSet& s = *m_pEnforceSet;
  // Handled before the flags below are cleared, so this order neither ends the program nor
  // disturbs a shutdown already prepared.
  if (wparam == 135) {
    WriteMainLog(1, "- Loop Reset by No Violation[quorrel: IO Reset] -");
    // The camera only selects whose night flag is read; 0 applies the day mode and any other value
    // the night mode.
    auto reapply = [&](int camera) {
      if (settings::LoadShared(s.nNightMode[camera]) == 0) {
        PassDayModeUserControl();
      } else {
        PassNightModeUserControl();
      }
    };
    reapply(0);
    if (s.ENF_CAMERA_CNT == 2) reapply(1);
    return 0;
  }
  // Each order starts with both flags at 0 and sets what it needs. A 138 with lparam other than 1
  // and a reset state other than 0 leaves them at 0 and simply exits.
  nAutoShutdown = 0;
  nLoginAutoRest = 0;
  switch (wparam) {
    case 138:
      if (lparam == 1) {
        WriteMainLog(1, "- Local Timer for System Reset[Quorrel] -");
        nAutoShutdown = 1;
        nLoginAutoRest = 1;
        WriteMainLogF(1, "nLoginAutoRest %d nAutoShutdown %d", nLoginAutoRest, nAutoShutdown);
      } else if (s.m_pLocalMemorySet && s.m_pLocalMemorySet->COMM_SYSTEM_RESET == 0) {
        // The next exit shuts the system down; the program goes on.
        nAutoShutdown = 1;
        nLoginAutoRest = 1;
        // Returns without OnProgramExit. The two flags stay set until an exit uses them or a later
        // order other than 135 clears them.
        return 0;
      } else {
        WriteMainLog(1, "- Local Timer for Processor init[Quorrel] -");
      }
      // Switches the ACAM supply off and on again with two seconds between, before the exit. Both
      // paths of 138 that did not return above come through here.
      if (s.ACAM_POWER_USED == 1 && m_pEmuControl) {
        m_pEmuControl->ControlEmuAcamEquipData(0);
        Sleep(2000);
        m_pEmuControl->ControlEmuAcamEquipData(1);
      }
      break;
    case 136:
      WriteMainLog(1, " Process Terminate for System Reset [Center Control] -");
      nAutoShutdown = 1;
      nLoginAutoRest = 1;
      break;
    case 137:
      WriteMainLog(1, "- Process Terminate for Restart [Center Control] -");
      // A restart sets only nLoginAutoRest; nAutoShutdown stays 0, which sets it apart from the
      // system reset of 136.
      nLoginAutoRest = 1;
      m_nRestartKind = 1;
      break;
    // A code without a case waits half a second and then also ends the program, with both flags at
    // 0.
    default: Sleep(500); break;
  }
  m_bSkipEmuExit = 1;
  OnProgramExit();
  return 0;
}

// ---------------------------------------------------------------------------------------
// 0x416, 0x41D, 0x41F, 0x421

LRESULT CTarveloDlg::OnLensControlData(WPARAM wparam, LPARAM lparam) {
  const uintptr_t value = static_cast<uintptr_t>(lparam);
  if (wparam == 251) {
    // 251 packs two values into lparam: the camera in the lowest byte and the brightness in bits
    // 16 to 23. For example 0x00800001 means camera 1, brightness 128. The low byte cannot be
    // negative, so only the upper limit is tested.
    const int camera = LOBYTE(value);
    const int brightness = static_cast<int>((value >> 16) & 0xFF);
    if (camera <= 3 && m_pIrisCtrl[camera]) m_pIrisCtrl[camera]->IrisControlByPlate(camera, brightness);
    platform::DebugTraceF("OnLensControlData  IRIS_CTRL_PLATE [%d][%d] \n", camera, brightness);
  } else if (wparam == 255) {
    // 255 carries the camera as the whole of lparam, so here a negative number is possible and
    // both limits are tested.
    const int camera = static_cast<int>(lparam);
    if (camera >= 0 && camera <= 3 && m_pIrisCtrl[camera]) m_pIrisCtrl[camera]->CtrlForIrisClose4NotPlate(camera);
    platform::DebugTraceF("OnLensControlData  NOT_FOUND_PLATE [%d] \n", camera);
  }
  return 0;
}

LRESULT CTarveloDlg::OnCameraSelect(WPARAM wparam, LPARAM lparam) {
  CLocalInfoSet& s = *m_pEnforceSet;
  if (wparam == 0) {
    // Only the low byte counts as the camera. It is stored after the range check, and a later
    // message with wparam 1 opens the settings for the stored camera.
    const int camera = LOBYTE(static_cast<uintptr_t>(lparam));
    if (CameraInRange(camera, "CAMERA SELECT")) settings::StoreShared(s.nCenterControlCam, camera);
  } else if (wparam == 1) {
    if (m_pDcamControlDlg) m_pDcamControlDlg->ShowDtuControlSetting(settings::LoadShared(s.nCenterControlCam));
  } else if (wparam == 4) {
    Sleep(110);
  }
  // Every call holds its thread for 100 ms, whatever wparam is; with wparam 4 the total is 210 ms.
  Sleep(100);
  return 0;
}

LRESULT CTarveloDlg::OnControlCameraData(WPARAM wparam, LPARAM lparam) {
  CLocalInfoSet& s = *m_pEnforceSet;
  const int camera = static_cast<int>(lparam);
  platform::DebugTraceF("[MainCCU] OnControlCameraData nCamNo[%d]", camera);
  switch (wparam) {
    case 97: platform::DebugTraceF("[MainCCU] OnControlCameraData nCamNo[%d]", camera); break;
    case 99: settings::StoreShared(s.nMaintSeverCnt, NextAlive(settings::LoadShared(s.nMaintSeverCnt))); break;
    case 100: {
      // Only cameras 0 and 1 pass, because the packet size and matching time exist as one pair of
      // fields. The null test comes before the shared status block is read below.
      if (!CameraInRange(camera, "CAMERA DATA 100") || camera > 1 || c_LocalStatusMMF == nullptr) break;
      CLocalMemorySet& m = *s.m_pLocalMemorySet;
      const LocalStatusInfo& st = *c_LocalStatusMMF;
      (camera == 0 ? m.CAM_PACKET_SIZE : m.CAM_PACKET_SIZE2) = static_cast<int>(st.nCamPacket[camera]);
      m.DAY_SHUTTER[camera] = static_cast<int>(st.nCamShutter[camera]);
      m.DAY_GAIN[camera] = static_cast<int>(st.nCamGain[camera]);
      m.LIGHT_DELAY_TIME[camera] = static_cast<int>(st.nCamStrobeDelay[camera]);
      (camera == 0 ? m.IMAGE_MATCHING_TIME : m.IMAGE_MATCHING_TIME2) = static_cast<int>(st.nCamMatchingTime[camera]);
      // All five values are set in memory before the saves, each of which covers its own group. A
      // value added above needs a save that includes it.
      m.SaveCameraShutterGain(camera);
      m.SaveCamPacketSize(camera);
      m.SaveImageMatchingTime(camera);
      m.SaveCameraLight(camera);
      break;
    }
    case 101: {
      if (camera < 0 || camera > 3 || c_LocalStatusMMF == nullptr || s.m_pCcuConfigSet == nullptr) {
        WriteMainLogF(1, "[MainCCU] CAMERA DATA 101: 카메라 번호 범위 밖 [%d], 명령 거부", camera);
        break;
      }
      // The buffer starts zeroed, so the three-byte copy below also brings terminators for short
      // numbers. Replacing 120 by 7 writes '7' and two zeros, and no old digits remain.
      char number[16] = {};
      std::snprintf(number, sizeof(number), "%d", static_cast<int>(c_LocalStatusMMF->nCamAddress[camera]));
      char* ip = s.m_pCcuConfigSet->CAMERA_IP[camera];
      std::memcpy(ip + 10, number, 3);  // the last number of an address ddd.ddd.d.ddd
      ip[sizeof(s.m_pCcuConfigSet->CAMERA_IP[camera]) - 1] = '\0';
      s.m_pCcuConfigSet->SaveCameraIp(camera);
      break;
    }
    case 104:
      if (camera < 0 || camera > 3) {
        WriteMainLogF(1, "[MainCCU] CAMERA DATA 104: 카메라 번호 범위 밖 [%d], 명령 거부", camera);
        break;
      }
      s.bRecvCamOpCode[camera] = 104;
      settings::StoreShared(s.m_nReqImageKind[camera], 1);
      break;
    case 212: {
      // The program kind in the local memory settings takes precedence; THIS_PROGRAM_KIND serves
      // only when those settings are absent.
      const int kind = s.m_pLocalMemorySet ? s.m_pLocalMemorySet->m_nProgramKind : s.THIS_PROGRAM_KIND;
      if (kind == 1) {
        if (m_pClsLattice) m_pClsLattice->RequestTrackingImage();
        SetTimer(101, 2000);
      } else if (kind == 2 && settings::LoadShared(s.bConnectMaintTcp) == 1) {
        // Kind 2 passes the request to the companion's window, found by its title. SendMessage
        // returns only when that window has handled it, so this thread waits for the companion.
        HWND pellund = FindWindow(nullptr, kPellundWindowTitle);
        if (pellund) SendMessage(pellund, WM_CONTROL_CAMERA, 212, lparam);
      }
      break;
    }
    default: break;
  }
  return 0;
}

LRESULT CTarveloDlg::OnDeviceNotice(WPARAM wparam, LPARAM lparam) {
  switch (wparam) {
    case 271:
    case 272:
    case 274:
      if (m_pVehicleView) m_pVehicleView->ShowDeviceMessage(wparam, lparam);
      break;
    case 273: {
      const int camera = static_cast<int>(lparam);
      PtlcStatusInfo r{};
      // The tests run from left to right: the camera range and the link are checked before
      // StatusRecord is asked to fill r. If it fails, the zeroed r is not used and no move is
      // started.
      if (camera < 0 || camera > 3 || m_pPtlcControl == nullptr || !m_pPtlcControl->StatusRecord(camera, &r)) {
        WriteMainLogF(1, "[MainCCU] PTLC 정밀 이동: 카메라 번호 범위 밖 [%d], 무시", camera);
        break;
      }
      const int pan = r.wValue[0];
      const int tilt = r.wValue[1];
      // Focus is taken from entry 3, not 2; the entries used are not consecutive.
      const int focus = r.wValue[3];
      platform::DebugTraceF("[MainCCU] PTLC 초기화 정밀 이동 : nCamID[%d] [%d][%d][%d] \n ", camera, pan, tilt, focus);
      if (m_pPresetCtrl) m_pPresetCtrl->Preset_Change(camera, pan, tilt, focus);
      char text[64];
      std::snprintf(text, sizeof(text), "Cam[%d]-P:%d,T:%d,F:%d", camera, pan, tilt, focus);
      if (m_pVehicleView) m_pVehicleView->DisplayTopText(text);
      break;
    }
    case 275:
      if (lparam < 0 || lparam > 3) {
        WriteMainLogF(1, "[MainCCU] DTU 설정 전송: 링크 범위 밖 [%ld], 무시", static_cast<long>(lparam));
        break;
      }
      if (m_pDtuControl) m_pDtuControl->DtuInitSend(static_cast<int>(lparam));
      break;
    default: break;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------
// 0x422, 0x423

LRESULT CTarveloDlg::OnPtlcCommandRelay(WPARAM wparam, LPARAM lparam) {
  CLocalInfoSet& s = *m_pEnforceSet;
  // Only the low byte is the opcode, so 0x191 is handled as 0x91.
  const int opcode = static_cast<int>(wparam & 0xFF);
  const int unit = static_cast<int>(lparam);
  // The larger of the two counts sets the limit: three threads and two cameras allow units 0 to 2.
  // Unit 3 is the highest in any case.
  const int units = s.ENF_THREAD_CNT > s.ENF_CAMERA_CNT ? s.ENF_THREAD_CNT : s.ENF_CAMERA_CNT;
  if (unit < 0 || unit >= units || unit > 3) {
    WriteMainLogF(1, "[MainCCU] PTLC relay %02x: 제어기 번호 범위 밖 [%d], 명령 거부", opcode, unit);
    return 0;
  }
  if (m_pPtlcControl == nullptr) {
    platform::DebugTraceF("[MainCCU] PTLC relay %02x: no pan-tilt-lens link", opcode);
    return 0;
  }
  // The link checks the values the companion wrote into the unit's record and queues the
  // command (a 0x91 also writes the unit's device types back).
  if (opcode == 0x91) {
    // Works on a copy of the record. If it cannot be read, the stored types stay as they are, but
    // the command is still relayed below.
    PtlcStatusInfo r{};
    if (m_pPtlcControl->StatusRecord(unit, &r)) {
      s.PAN_TYPE[unit] = r.byDeviceType[0];
      s.TILT_TYPE[unit] = r.byDeviceType[1];
      s.FOCUS_TYPE[unit] = r.byDeviceType[2];
      s.IRIS_TYPE[unit] = r.byDeviceType[3];
      s.CDS_TYPE[unit] = r.byDeviceType[4];
      s.SavePtlcType(unit);
    }
  }
  // Holds opcode 0x82 back for half a second before it is relayed; the others go at once.
  if (opcode == 0x82) Sleep(500);
  m_pPtlcControl->RemotePtlcCommand(opcode, unit);
  return 0;
}

LRESULT CTarveloDlg::OnEmuCommandRelay(WPARAM wparam, LPARAM) {
  const int opcode = static_cast<int>(wparam & 0xFF);
  if (m_pEmuControl == nullptr) {
    platform::DebugTraceF("[MainCCU] EMU relay %c: no environment unit link", opcode);
    return 0;
  }
  // The link checks the outputs and settings the companion wrote into EMUSTATUSINFO,
  // queues the command and writes the settings it changes.
  m_pEmuControl->RemoteEmuCommand(opcode);
  return 0;
}

// ---------------------------------------------------------------------------------------
// Deferred DTU triggers, stop-line captures and the buttons.

void CTarveloDlg::SendPendingTrigger(BYTE opcode, BYTE lane, const char* text_format) {
  CLocalInfoSet& s = *m_pEnforceSet;
  // Cleared before sending, and also when there is no DTU link, so a deferred trigger is dropped
  // rather than kept for another try.
  s.byPendingTriggerOp = 0;
  s.byPendingTriggerLane = 0;
  if (m_pDtuControl) {
    // The opcode is noted in slot 10 for 0x21 and slot 11 for any other, before the matching
    // command is sent on link 0.
    m_pDtuControl->byForwardOp[0][opcode == 0x21 ? 10 : 11] = opcode;
    if (opcode == 0x21) {
      m_pDtuControl->ControlSoftwareTriggerData(0, lane);
    } else {
      m_pDtuControl->ControlOneTriggerData(0, lane);
    }
  }
  char text[160];
  // The format must take exactly three integers in this order: opcode, lane and nProgramInit. The
  // compiler cannot check it against the arguments here, so a new caller has to keep to this.
  std::snprintf(text, sizeof(text), text_format, opcode, lane, nProgramInit.load());
  if (opcode == 0x21) {
    platform::DebugTrace(text);
  } else {
    WriteMainLog(1, text);
  }
}

// The opcode, not the name of this method, selects the command: only 0x21 sends the software
// trigger.
void CTarveloDlg::SendDtuSoftTrigger(BYTE opcode, BYTE lane) {
  SendPendingTrigger(opcode, lane, "[MainCCU] Recv - Dtu REQ_DTU_SOFT_TRIGGER opCode[%x][%x]nProgramInit[%d]");
}

// Takes the one-trigger path for any opcode except 0x21, and its text goes to the main log instead
// of the debug trace.
void CTarveloDlg::OnDtuOneTriggerRequest(BYTE opcode, BYTE lane) {
  SendPendingTrigger(opcode, lane, "[MainCCU] Recv - Dtu REQ_DTU_ONE_TRIGGER opCode[%x][%x]nProgramInit[%d]");
}

void CTarveloDlg::RequestTestCapture(int camera) {
  CLocalInfoSet& s = *m_pEnforceSet;
  if (camera < 0 || camera > 3) return;
  // In simulation mode a test image is replayed instead of triggering the DTU, and timer 99 is
  // stopped.
  if (s.SINULATION_MODE == 1) {
    ReplayTestImage(camera);
    KillTimer(99);
    return;
  }
  const int k = TargetLaneEntry(camera);
  // The loop table starts at 0 while a found entry counts from 1: k = 2 reads index 1, and both k
  // = 1 and k = 0 read index 0.
  const BYTE loop = static_cast<BYTE>(s.nChasunLoop[camera][k == 0 ? 0 : k - 1]);
  if (m_pDtuControl) {
    // With one radar every camera is triggered over link 0. With two, camera 0 uses link 0 and the
    // others link 2. Any other radar number sends nothing, but the wait below still applies.
    if (s.RADAR_NUMBER == 1 || (s.RADAR_NUMBER == 2 && camera == 0)) {
      m_pDtuControl->ControlSoftwareTriggerData(0, loop);
    } else if (s.RADAR_NUMBER == 2) {
      m_pDtuControl->ControlSoftwareTriggerData3(2, loop);
    }
  }
  Sleep(100);
}

// Captures once for camera 0: timer 200 is stopped on both paths, so a refused capture is not
// tried again. The lane comes from a number that counts from 1, so a stored 0 becomes -1 and is
// refused before it can index ENFORCE_MODE.
void CTarveloDlg::StopLineCapture() {
  CLocalInfoSet& s = *m_pEnforceSet;
  const int lane = s.nCamLoopChasun[0] - 1;
  if (lane < 0 || lane > 3 || settings::LoadShared(s.ENFORCE_MODE[lane]) == 0) {
    platform::DebugTraceF("[MainCCU] StopLineCapture() Camera 단속중지...camNo[%d]\n", 0);
  } else {
    RequestTestCapture(0);
    // Set only after RequestTestCapture has returned, which outside simulation is at least 100 ms
    // after the trigger was sent.
    settings::StoreShared(s.bStopLineRequest[0], 1);
    platform::DebugTraceF("[MainCCU] StopLineCapture[camNo%d] m_bBackImage[%d]", 0, settings::LoadShared(s.m_bBackImage[0]));
  }
  KillTimer(200);
}

// The same steps for camera 1 with timer 201. With two radars its trigger goes out over link 2. A
// change to the rules of one method usually belongs in both.
void CTarveloDlg::StopLineCaptureTwo() {
  CLocalInfoSet& s = *m_pEnforceSet;
  const int lane = s.nCamLoopChasun[1] - 1;
  if (lane < 0 || lane > 3 || settings::LoadShared(s.ENFORCE_MODE[lane]) == 0) {
    platform::DebugTraceF("[MainCCU] StopLineCaptureTwo() Camera 단속중지...camNo[%d]\n", 1);
  } else {
    RequestTestCapture(1);
    settings::StoreShared(s.bStopLineRequest[1], 1);
    platform::DebugTraceF("[MainCCU] StopLineCaptureTwo[camNo%d] m_bBackImage[%d]", 1, settings::LoadShared(s.m_bBackImage[1]));
  }
  KillTimer(201);
}

// Switches between "A" (1, saving) and "M" (0), and clears the vehicle data and statistics in both
// directions, so counts from before and after a switch are not mixed. Only switching off sets
// nOperationAllowed to 1; switching on leaves it alone.
void CTarveloDlg::ToggleFileSave() {
  CLocalInfoSet& s = *m_pEnforceSet;
  if (m_bFileSave == 1) {
    m_controls.SetText(IDC_FILE_SAVE, "M");
    m_bFileSave = 0;
    settings::StoreShared(s.nOperationAllowed, 1);
  } else {
    m_controls.SetText(IDC_FILE_SAVE, "A");
    m_bFileSave = 1;
  }
  if (s.RADAR_KIND == 1 && m_pRadarViewerDlg) m_pRadarViewerDlg->ClearCounters();
  // Passes the new state on through the shared settings, after m_bFileSave has its final value and
  // before the counters are cleared.
  settings::StoreShared(s.nFileSaveFlag, m_bFileSave);
  if (m_pMakeViolationFile) m_pMakeViolationFile->InitLaneVehicleInfo();
  if (m_pVehicleView) m_pVehicleView->ResetCounters();
  if (m_pEnforceStsDlg) {
    m_pEnforceStsDlg->ResetTrafficStatistics();
    m_pEnforceStsDlg->ClearTrackCounters();
  }
  platform::DebugTrace("화일 저장 [시작/중지] 선택");
}

// Any value other than 0 is stored as 1.
void CTarveloDlg::SetLatticeCheck(int on) { m_bLatticeCheck = on ? 1 : 0; }

void CTarveloDlg::SetPlateRegionRequest(int camera, int on) {
  // Only cameras 0 and 1 have a request flag; other numbers are ignored without a log line.
  if (camera < 0 || camera > 1) return;
  settings::StoreShared(m_pEnforceSet->m_bPlateRegionSaveReq[camera], on ? 1 : 0);
}
