// The main dialog's timer handler: the health checks, the time-of-day schedules, the
// deferred actions and the tail that runs on every tick. All of it runs on the main
// dialog's thread and reads the clock through the station clock.
#include <cstdio>
#include <cstdlib>

#include "app/tarvelo_dlg.h"
#include "camera/point_grey_class.h"
#include "links/dtu/dtu_control.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/trace.h"
#include "settings/bus_lane_schedule.h"
#include "settings/local_info_set.h"
#include "settings/shared_word.h"

namespace {

// The handlers use this as the bound for their per-camera arrays, so the setting is forced into 0
// to 4: -1 gives 0 and 7 gives 4.
int Cameras(const CLocalInfoSet& s) { return s.ENF_THREAD_CNT < 0 ? 0 : (s.ENF_THREAD_CNT > 4 ? 4 : s.ENF_THREAD_CNT); }

}  // namespace

void CTarveloDlg::OnTimer(uintptr_t id) {
  // The handlers below use m_pEnforceSet without a check of their own and rely on this return.
  if (m_pEnforceSet == nullptr) return;
  switch (id) {
    // Timer 3 has no duty of its own; like an unknown id, it serves only to run the tail.
    case 3: break;
    case 6: TimerBackgroundImage(); break;
    case 4: TimerPtlcStatus(); break;
    case 5: TimerEmuStatus(); break;
    case 7: TimerDtuStatus(); break;
    case 8: TimerQueueWatchdog(); break;
    case 1: TimerHousekeeping(); break;
    case 11: TimerStartDuties(); break;
    case 31: TimerTrafficCheck(); break;
    case 51: TimerHourly(); break;
    case 61: TimerFourLamp(); break;
    case 71: TimerMinute(); break;
    case 81: TimerSignalFaultAndAnpr(); break;
    case 91: TimerStartupCheck(); break;
    case 92: TimerDiskSpace(); break;
    case 99: TimerReplay(); break;
    case 101: TimerTrackingImage(); break;
    case 102: TimerPendingTrigger(); break;
    case 41: TimerTrafficRequest(); break;
    case 93: TimerMaintServer(); break;
    case 95: TimerCaptureBoardCheck(); break;
    case 96: TimerDelayedBoardStart(); break;
    case 200: StopLineCapture(); break;
    case 201: StopLineCaptureTwo(); break;
    default: break;
  }
  // The tail follows every handler, also one that has just stopped its own timer.
  TimerTail();
}

// ---------------------------------------------------------------------------------------
// Health checks.

void CTarveloDlg::TimerBackgroundImage() {
  CLocalInfoSet& s = *m_pEnforceSet;
  for (int k = 0; k < Cameras(s); ++k) {
    // Lane numbers are 1 to 4 in the settings and 0 to 3 as an index. An unset lane number 0
    // becomes -1 and is skipped, as is a lane whose mode is 0.
    const int lane = s.nCamLoopChasun[k] - 1;
    if (lane < 0 || lane > 3 || settings::LoadShared(s.ENFORCE_MODE[lane]) == 0) {
      platform::DebugTraceF("[MainCCU] Camera 단속중지...camNo[%d]\n", k);
      continue;
    }
    const int pending = settings::LoadShared(s.bDtuTriggerPending[k]);
    const int continuous = settings::LoadShared(s.m_bContImage[k]);
    const int connected = settings::LoadShared(s.bCameraConnected[k]);
    // A background picture must not get between a pending vehicle trigger or a continuous image,
    // and a camera that is not connected cannot deliver one.
    if (pending != 0 || continuous != 0 || connected != 1) {
      platform::DebugTraceF("[MainCCU] Camera BG Image Request ...camNo[%d] [%d][%d][%d]\n", k, pending, continuous,
                            connected);
      continue;
    }
    const int detect = settings::LoadShared(s.m_nDetectStart[k]);
    const int recent = settings::LoadShared(s.nRecentVehicle[k]);
    if (detect == 1 && recent == 0 && settings::LoadShared(s.bRadarImageRecv[k]) != 1) {
      platform::DebugTraceF("[MainCCU] Camera BG Image Request ...camNo[%d]\n", k);
      settings::StoreShared(s.m_nReqImageKind[k], 0);
      // Without a camera object the last picture counts as taken at time 0, so it appears very old
      // and passes the ten-second test.
      const time_t last = m_pPointGrey ? m_pPointGrey->TriggerImageTime[k].time : 0;
      const long seconds = static_cast<long>(StationTime() - last);
      if (seconds > 10) {
        platform::DebugTraceF("[MainCCU] Back Image Request Time OK [%d][%ld]", k, seconds);
        // At night the strobe is switched off first, so that it does not fire for a background
        // picture.
        if (settings::LoadShared(s.nNightMode[k]) == 1 && m_pPointGrey) m_pPointGrey->CameraStrobeControl(k, 0);
        // The flags are raised before the trigger, so they are already set when the picture it
        // causes arrives.
        settings::StoreShared(s.m_bBackImage[k], 1);
        if (k < 2) settings::StoreShared(s.bBackImageGrab[k], 1);
        if (m_pPointGrey) m_pPointGrey->CameraSWTrigger(k);
        if (s.m_pLocalMemorySet && s.m_pLocalMemorySet->CAMERA_SN == 1 && k < 2 && m_pPointGrey) {
          m_pPointGrey->CameraSetEvent(k);
          platform::DebugTrace("m_bBackImage CameraSetEvent");
        }
      } else {
        platform::DebugTraceF("[MainCCU] Back Image Request Time NO [%d][%ld]", k, seconds);
      }
    } else {
      platform::DebugTraceF("[MainCCU] Camera BG Image Not Request ...camNo[%d][%d][%d][%d]\n", k, detect, recent, 0);
    }
    if (settings::LoadShared(s.nRecentVehicle[k]) == 1) {
      // A recent vehicle holds background requests back for a while. From a count of 0, six runs
      // raise it to 6 and the seventh clears the flag. The increment below then leaves 1, so the
      // next hold ends on its sixth run. Runs that were skipped above do not count.
      if (nBGRequesCnt[k] >= 6) {
        settings::StoreShared(s.nRecentVehicle[k], 0);
        nBGRequesCnt[k] = 0;
        platform::DebugTraceF("[MainCCU] Camera BG Image Request nBGRequesCnt[%d][%d][%d][%d] \n", k, nBGRequesCnt[k],
                              settings::LoadShared(s.nRecentVehicle[k]), 0);
      }
      ++nBGRequesCnt[k];
      platform::DebugTraceF("[MainCCU] Camera BG Image Request nBGRequesCnt[%d][%d][%d] \n", k, nBGRequesCnt[k],
                            settings::LoadShared(s.nRecentVehicle[k]));
    }
  }
}

// Judges the state left by earlier requests, then asks for new data, so an answer is seen on a
// later tick. Link state 1 clears a fault and state 2 raises it; other values leave counters and
// faults as they are.
void CTarveloDlg::TimerPtlcStatus() {
  if (m_pPtlcControl == nullptr) return;
  CLocalInfoSet& s = *m_pEnforceSet;
  const int maint = s.bConnectMaintTcp;
  const char* normal = maint == 0 ? "정상1" : "정상2";
  for (int u = 0; u < Cameras(s); ++u) {
    const int state = m_pPtlcControl->LinkState(u);
    if (state == 1) {
      m_nPtlcMissCnt[u] = 0;
      if (m_bPtlcFault[u] == 1) {
        m_bPtlcFault[u] = 0;
        platform::DebugTraceF("[MainCCU] PTLC [%d] connect[%d] -> Fnd Ptlc[%d] %s \n", u + 1, m_bPtlcFault[u], u + 1,
                              normal);
      }
      const PtlcStatusInfo* rec = c_PtlcStatusMMF ? &c_PtlcStatusMMF[u] : nullptr;
      const int flash = rec ? rec->byAnswer14[21 - 14] : 0;
      // A missing record reads as 0 and so counts as a flash fault, and as a lens fault below. The
      // miss limit is 1: a single bad reading raises the fault and sets the counter back to 0.
      // Only the value 1 clears it; other values change nothing.
      if (flash == 0) {
        if (++m_nFlashMissCnt[u] >= 1) {
          m_nFlashMissCnt[u] = 0;
          m_bFlashFault[u] = 1;
        }
      } else if (flash == 1) {
        m_nFlashMissCnt[u] = 0;
        if (m_bFlashFault[u] == 1) {
          m_bFlashFault[u] = 0;
          platform::DebugTraceF("[MainCCU] Flash [%d] connect[%d] -> Fnd Flash[%d] %s \n", u + 1, m_bFlashFault[u],
                                u + 1, normal);
        }
      }
      const int lens = rec ? rec->wValue[3] : 0;
      if (lens == 0) {
        if (++m_nLensMissCnt[u] >= 1) {
          m_nLensMissCnt[u] = 0;
          m_bLensFault[u] = 1;
        }
      } else {
        // Unlike the flash, any value other than 0 clears the lens fault.
        m_nLensMissCnt[u] = 0;
        if (m_bLensFault[u] == 1) {
          m_bLensFault[u] = 0;
          platform::DebugTraceF("[MainCCU] Lens [%d] connect[%d] -> Fnd Lens[%d] %s \n", u + 1, m_bLensFault[u], u + 1,
                                normal);
        }
      }
    } else if (state == 2) {
      if (++m_nPtlcMissCnt[u] >= 1) {
        platform::DebugTraceF("[MainCCU] PTLC [%d] Disconnect[%d] -> Fnd Ptlc[%d] Error \n", u + 1, m_nPtlcMissCnt[u],
                              u + 1);
        m_nPtlcMissCnt[u] = 0;
        m_bPtlcFault[u] = 1;
      }
    }
  }
  for (int u = 0; u < Cameras(s); ++u) {
    // A unit with a preset still pending is left out, so the status request does not get in its
    // way.
    if (!m_pPtlcControl->PortHandleSet(u) || !m_pPtlcControl->PortOpen(u) || m_pPtlcControl->PresetPending(u))
      continue;
    // In operation mode 0 only units whose detection is running are asked; in other modes
    // detection does not matter.
    if (s.OPERATION_MODE == 0 && settings::LoadShared(s.m_nDetectStart[u]) != 1) continue;
    m_pPtlcControl->RequestPtlcStatusData(u);
  }
}

void CTarveloDlg::TimerEmuStatus() {
  const DarnoEmuStatusInfo* darno = c_DarnoEmuStatusMMF;
  platform::DebugTraceF("[MainCCU] EMU-[%d], UPS-[%d] Alive Status !!", darno ? settings::LoadShared(darno->byEmuAlive) : 0,
                        darno ? settings::LoadShared(darno->byUpsAlive) : 0);
  // The alive count moves only together with a request. When the port is closed or the link thread
  // has stopped, the number on the view stands still.
  if (m_pEmuControl == nullptr || !m_pEmuControl->PortOpen() || !m_pEmuControl->LinkThreadRunning()) return;
  m_pEmuControl->RequestEmuStatusData();
  m_nEmuAliveCnt = m_pEmuControl->CountStatusRequest();
  if (m_pVehicleView) m_pVehicleView->DisplayWatchDog(1, m_nEmuAliveCnt);
}

void CTarveloDlg::TimerDtuStatus() {
  if (m_pDtuControl == nullptr) return;
  const int state = m_pDtuControl->bStatusWait[0];
  // As with the PTLC units, 1 is a working link and 2 a lost one, and one miss is enough for a
  // fault.
  if (state == 1) {
    m_nDtuMissCnt = 0;
    if (m_bDtuFault == 1) {
      m_bDtuFault = 0;
      platform::DebugTraceF(m_pEnforceSet->bConnectMaintTcp == 0 ? "[MainCCU] DTU connect[%d] -> Fnd Dtu 정상1 \n"
                                                                  : "[MainCCU] DTU connect[%d] -> Fnd Dtu 정상2 \n",
                            m_bDtuFault);
    }
  } else if (state == 2) {
    if (++m_nDtuMissCnt >= 1) {
      m_bDtuFault = 1;
      platform::DebugTraceF("[MainCCU] DTU Disconnect[%d] -> Fnd Dtu[%d] Error \n", m_bDtuFault, m_nDtuMissCnt);
      m_nDtuMissCnt = 0;
    }
  }
  // The request goes out whatever the state was, so a link that comes back can be noticed and its
  // fault cleared.
  if (m_pDtuControl->m_bPortOpen[0]) m_pDtuControl->RequestDtuCurrentStatusData(0);
}

// The alive counters must have moved since the last good run. When all the checked ones are above
// 0 they are set back to 0 for the next interval; otherwise the watchdog gets a request and the
// counters stay as they are. The COM counter is logged and reset but does not take part in the
// decision.
void CTarveloDlg::TimerQueueWatchdog() {
  CLocalInfoSet& s = *m_pEnforceSet;
  if (s.SINULATION_MODE != 0) return;
  if (settings::LoadShared(s.ENFORCE_MODE[0]) == 1 || settings::LoadShared(s.ENFORCE_MODE[1]) == 1) {
    // With mode 1 on one of the first two lanes the track counters are filled in, so that only the
    // VOL and MF counters decide.
    for (int& c : nTrackAliveCnt) c = 1;
  }
  if (nVolAliveCnt > 0 && nTrackAliveCnt[0] > 0 && nTrackAliveCnt[1] > 0 && nTrackAliveCnt[2] > 0 &&
      nFileAliveCnt > 0) {
    nVolAliveCnt = nFileAliveCnt = nComAliveCnt = 0;
    for (int& c : nTrackAliveCnt) c = 0;
    return;
  }
  WriteMainLogF(1, "Not Watchdog = VOL:%d,TK:%d/%d/%d,MF:%d, COM:%d", nVolAliveCnt, nTrackAliveCnt[0],
                nTrackAliveCnt[1], nTrackAliveCnt[2], nFileAliveCnt, nComAliveCnt);
  SendWatchdog(165, 1);
}

void CTarveloDlg::TimerSignalFaultAndAnpr() {
  CLocalInfoSet& s = *m_pEnforceSet;
  if (s.THIS_PROGRAM_KIND == 1 && m_pMakeViolationFile) m_pMakeViolationFile->CheckSignalFaultStop();
  const int count = settings::LoadShared(s.nAnprCheckCnt);
  // The limit applies to one interval, because the count is set to 0 on each run: 15 passes, 16
  // sends the watchdog request.
  if (count > 15) {
    WriteMainLogF(1, "** nAnprCheckCnt [%d] **", count);
    SendWatchdog(165, 1);
  }
  settings::StoreShared(s.nAnprCheckCnt, 0);
}

void CTarveloDlg::TimerStartupCheck() {
  // Each unit that has not finished its start brings a log line and a watchdog request of its own.
  // The check runs once, since the timer is stopped at the end whatever the result.
  const int threads = Cameras(*m_pEnforceSet);
  for (int i = 0; i < threads; ++i) {
    // Done flags exist for the two start-up threads; a further unit has none and counts
    // as not started.
    const int done = i == 0 ? nProgramInit.load() : (i == 1 ? nProgramInitTwo.load() : 0);
    if (done == 0) {
      WriteMainLogF(1, "** 프로그램 초기화 이상 [%d] **", done);
      Sleep(100);
      SendWatchdog(165, 6);
    } else {
      WriteMainLogF(1, "** 프로그램 초기화 3분 후 체크 완료 %d[%d] **", i + 1, done);
    }
  }
  KillTimer(91);
}

void CTarveloDlg::TimerMaintServer() {
  CLocalInfoSet& s = *m_pEnforceSet;
  const int test = settings::LoadShared(s.bMaintTestStart);
  if (s.SINULATION_MODE != 0 || test != 1) return;
  const int alive = settings::LoadShared(s.nMaintSeverCnt);
  if (alive > 0) {
    // The count is cleared after each good check, so it has to rise again before the next one.
    platform::DebugTraceF("[MainCCU] bMaintTestStart[%d] nMaintSeverCnt [%d] Alive ! \n", test, alive);
    settings::StoreShared(s.nMaintSeverCnt, 0);
    return;
  }
  // Ending the process is enough to restart it: the next OnCreateTcpComm finds no Pellund window
  // and starts the program again. The lookup accepts only a process from the Bin folder.
  const int pid = FindProcessIdByName("Pellund.exe");
  if (pid != 0) TerminateProcessById(pid);
  WriteMainLogF(1, "[MainCCU] bMaintTestStart[%d] nMaintSeverCnt [%d] Kill ! \n", test, alive);
}

void CTarveloDlg::TimerCaptureBoardCheck() {
  CLocalInfoSet& s = *m_pEnforceSet;
  if (s.THIS_PROGRAM_KIND == 1 && m_bLatticeCheck == 1 && m_pClsLattice) {
    const int frames = m_pClsLattice->FrameCount();
    if (m_pVehicleView) m_pVehicleView->DisplayFrameCount(frames);
    // In other operation modes the frame count is still shown, but it never leads to a watchdog
    // request.
    if (s.OPERATION_MODE == 0) {
      if (frames == 0) {
        WriteMainLogF(1, "[MainCCU] ClsLattice Count check !!! [%d] ", frames);
        Sleep(100);
        SendWatchdog(165, 1);
      }
      const int checks = m_pClsLattice->FrameCheckCount();
      if (checks == 0) {
        WriteMainLogF(1, "[MainCCU] ClsLattice nFrameCheck check !!! [%d] Quorrel", checks);
        Sleep(100);
        SendWatchdog(165, 1);
      } else if (checks > 0) {
        // Clearing the count makes the next run prove that new frames were checked. A negative
        // count is left alone and raises no request.
        platform::DebugTraceF("[MainCCU] ClsLattice nFrameCheck check !!! [%d] OK ", checks);
        m_pClsLattice->ClearFrameCheckCount();
      }
    }
  }
  const CLocalMemorySet* m = s.m_pLocalMemorySet;
  if (s.OPERATION_MODE == 0 && m && m->NIGHT_PASS_CAR_SAVE == 1) {
    const SYSTEMTIME t = platform::CurrentClock().LocalTime();
    const int h = t.wHour;
    const int mi = t.wMinute;
    // The test trigger comes once an hour at a set minute, in two ranges split at midnight. With
    // hours 20 and 5 and minutes 0 and 30 it fires at 20:00, 21:00, 22:00 and 23:00, then at 00:30
    // and so on to 05:30. Every tick that falls within such a minute sends it.
    const bool evening = m->NIGHT_PASS_TIME[0] <= h && h <= 23 && mi == m->NIGHT_PASS_TIME_MIN[0];
    const bool morning = 0 <= h && h <= m->NIGHT_PASS_TIME[1] && mi == m->NIGHT_PASS_TIME_MIN[1];
    if (evening || morning) {
      WriteMainLogF(1, "[MainCCU] ControlOneTriggerData Test[%d:%d time] %dLane", h, mi, m->NIGHT_PASS_CAR_LANE);
      if (m_pDtuControl) m_pDtuControl->ControlOneTriggerData(0, static_cast<BYTE>(m->NIGHT_PASS_CAR_LANE));
    }
  }
}

// ---------------------------------------------------------------------------------------
// Schedules.

void CTarveloDlg::TimerHousekeeping() {
  CLocalInfoSet& s = *m_pEnforceSet;
  const SYSTEMTIME t = platform::CurrentClock().LocalTime();
  // The folders of the new day are made only if a tick falls within the minute 00:00. The evidence
  // path gets a year folder and below it one named by year, month and day with padded digits.
  if (t.wHour == 0 && t.wMinute == 0) {
    char path[96];
    std::snprintf(path, sizeof(path), "%s/%d", "d:/System_Log", t.wYear);
    platform::CreateDirectoryTree(path);
    platform::DebugTraceF("create %d %d ", t.wHour, t.wMinute);
    std::snprintf(path, sizeof(path), "%s/%d", "d:/Evidence", t.wYear);
    platform::CreateDirectoryTree(path);
    std::snprintf(path, sizeof(path), "%s/%d/%d%02d%02d", "d:/Evidence", t.wYear, t.wYear, t.wMonth, t.wDay);
    platform::CreateDirectoryTree(path);
  }
  // This regular call is what brings back a companion that has ended or was stopped by
  // TimerMaintServer.
  OnCreateTcpComm();
  if (s.ENF_CAMERA_CNT > 1) {
    std::string text = "SEL";
    for (int k = 0; k < Cameras(s); ++k) {
      // The first camera with detection off decides the text and ends the search: with cameras two
      // and three off it is "OFF_2".
      if (settings::LoadShared(s.m_nDetectStart[k]) == 0) {
        char off[16];
        std::snprintf(off, sizeof(off), "OFF_%d", k + 1);
        platform::DebugTrace(off);
        text = off;
        break;
      }
    }
    m_controls.SetText(IDC_LOOP_OFF, text);
  } else {
    m_controls.SetText(IDC_LOOP_OFF, settings::LoadShared(s.m_nDetectStart[0]) == 0 ? "OFF" : "SEL");
  }
  // The flag limits the power command to one; without it every tick would send it again.
  if (s.COMM_POWER_USED == 1 && m_bCommPowerOn == 0) {
    if (m_pPowerEquip) m_pPowerEquip->ControlEmuCommPower(1);
    WriteMainLogF(1, "[MainCCU] Emu Comm Power On [%d]", s.m_pLocalMemorySet ? s.m_pLocalMemorySet->COMM_SYSTEM_RESET : 0);
    m_bCommPowerOn = 1;
  }
}

void CTarveloDlg::TimerStartDuties() {
  CLocalInfoSet& s = *m_pEnforceSet;
  OnCreateTcpComm();
  auto mode_of = [&](int camera) {
    const int lane = s.nCamLoopChasun[camera];
    // A lane number outside 1 to 4 gives -1, which matches no mode, so the comparisons below need
    // no range check of their own.
    return lane >= 1 && lane <= 4 ? settings::LoadShared(s.ENFORCE_MODE[lane - 1]) : -1;
  };
  if (m_pBusLaneSchedule) {
    if (mode_of(0) == 2 && s.TARGET_LANE[0] == 1) m_pBusLaneSchedule->LoadBusLaneCalendar(0);
    if (s.ENF_CAMERA_CNT >= 2 && mode_of(1) == 2 && s.TARGET_LANE[1] == 1) m_pBusLaneSchedule->LoadBusLaneCalendar(1);
  }
  if (s.SINULATION_MODE == 1 && m_pVehicleView) m_pVehicleView->DisplayColorText(50, 100, 12, 2, "Notebook 모드로 설정...");
  // The duties run once each time the timer is set; OnTerminateTcpComm may set it again.
  KillTimer(11);
}

void CTarveloDlg::TimerTrafficCheck() {
  CLocalInfoSet& s = *m_pEnforceSet;
  // A camera whose enforcement has been switched off is left out, so the timer cannot select a
  // lane for it. The lane display is refreshed in either case.
  if (settings::LoadShared(s.bEnforceOff[0]) == 0) CheckedSelectLaneByTimer(0);
  if (s.ENF_CAMERA_CNT == 2 && settings::LoadShared(s.bEnforceOff[1]) == 0) {
    Sleep(100);
    CheckedSelectLaneByTimer(1);
  }
  if (m_pViolationVehicle) m_pViolationVehicle->DisplayLaneTypeStatus(0);
}

void CTarveloDlg::TimerTrafficRequest() {
  if (m_pEnforceSet->SINULATION_MODE != 0) return;
  platform::DebugTrace("[MainCCU] 교통 정보 요청 5분마다!! \n");
  if (m_pDtuControl) m_pDtuControl->RequestTrafficInfoData(0);
}

void CTarveloDlg::TimerHourly() {
  CLocalInfoSet& s = *m_pEnforceSet;
  if (m_pViolationVehicle) m_pViolationVehicle->LogHourlyVehicleCount();
  CheckedPassInfoByHour(0);
  if (s.ENF_CAMERA_CNT == 2) {
    Sleep(100);
    CheckedPassInfoByHour(1);
  }
  // Only raises the lens check flags, for both cameras and whatever the camera count; no check is
  // made here.
  settings::StoreShared(s.bZoomLensCheck[0], 1);
  settings::StoreShared(s.bZoomLensCheck[1], 1);
  if (s.USED_CHILDREN_SAFE > 0 && m_pEnforceStsDlg) m_pEnforceStsDlg->CheckChildrenSafeTime();
}

void CTarveloDlg::TimerFourLamp() {
  CLocalInfoSet& s = *m_pEnforceSet;
  const int lane = s.nCamLoopChasun[0];
  // The lane number is used as an index just below, so values outside 1 to 4 must leave here.
  if (lane < 1 || lane > 4) return;
  const int mode = settings::LoadShared(s.ENFORCE_MODE[lane - 1]);
  if ((mode == 3 || mode == 5) && m_pSignalViolation[0]) m_pSignalViolation[0]->CheckFourLampError(1);
}

// Three steps in a fixed order: the centre link, the clock jump with its recovery, then the timed
// speed limits. The jump test measures against the time of the previous run, so m_tLastMinuteTick
// may be renewed only after both the stop and the recovery have used it.
void CTarveloDlg::TimerMinute() {
  CLocalInfoSet& s = *m_pEnforceSet;
  const time_t now = StationTime();
  // 1. The centre link.
  if (s.OPERATION_MODE == 0 && s.COMM_FAIL_STOP == 1) {
    if (settings::LoadShared(s.bCenterLinkUp) == 0) {
      ++s.nCenterLinkDownMin;
      // Counts runs with the link down in a row. With COMM_FAIL_TIME 5 the fifth one stops
      // operation and the count starts again from 0; a single run with the link up clears it and
      // allows operation.
      if (s.nCenterLinkDownMin >= s.COMM_FAIL_TIME) {
        settings::StoreShared(s.nOperationAllowed, 0);
        WriteMainLogF(1, "** 동작중지 통신 연결 상태 [%d/%d] **", s.nOperationAllowed, s.nCenterLinkDownMin);
        s.nCenterLinkDownMin = 0;
      } else {
        platform::DebugTraceF("** 동작체크 통신 연결 상태 [%d/%d] **", s.nOperationAllowed, s.nCenterLinkDownMin);
      }
    } else {
      s.nCenterLinkDownMin = 0;
      settings::StoreShared(s.nOperationAllowed, 1);
      platform::DebugTraceF("** 통신 연결 상태 [%d/%d]**", s.nOperationAllowed, s.nCenterLinkDownMin);
    }
  }
  // 2. A jump of the clock stops enforcement until the clock is sane again.
  if (s.OPERATION_MODE == 0 && settings::LoadShared(s.m_nDetectStart[0]) == 1 && m_tLastMinuteTick > 1000) {
    // The gap is the distance from the expected 60 seconds, in either direction. A run on time
    // gives 60 - 60 = 0. After 300 seconds it is 240, above the limit of 120, and a clock set back
    // by an hour gives 3540 - 60 = 3480. The test on m_tLastMinuteTick above keeps out the first
    // run, which has no earlier time to compare with.
    const long gap = std::labs(static_cast<long>(now - m_tLastMinuteTick)) - 60;
    if (gap > 120) {
      // The modes are saved at the first jump only. A second jump during the stop would otherwise
      // save the zeros written below, and the station's own modes would be lost.
      if (m_bTimeJumpStop == 0) {
        for (int lane = 0; lane < 4; ++lane) {
          m_nJumpSavedMode[lane] = settings::LoadShared(s.ENFORCE_MODE[lane]);
          m_byJumpSavedCode[lane] = settings::LoadShared(s.byLaneEnforceCode[lane]);
        }
        m_nJumpSavedOperation = settings::LoadShared(s.nOperationAllowed);
        m_bTimeJumpStop = 1;
      }
      settings::StoreShared(s.nOperationAllowed, 0);
      WriteMainLogF(1, "** TIME Compare ERROR : old:%ld / curr:%ld [gep:%ld] **", static_cast<long>(m_tLastMinuteTick),
                    static_cast<long>(now), gap);
      const BYTE zero[4] = {0, 0, 0, 0};
      for (int lane = 0; lane < 4; ++lane) {
        // The zeros go to the shared status, the settings and the DTU, so that all three agree on
        // the stop.
        if (c_DtuStatusMMF) c_DtuStatusMMF[0].byEnforceMode[lane] = 0;
        settings::StoreShared(s.byLaneEnforceCode[lane], BYTE{0});
        settings::StoreShared(s.ENFORCE_MODE[lane], 0);
      }
      if (m_pDtuControl) {
        m_pDtuControl->ControlEnforceModeSetData(0, zero);
        if (s.ENF_THREAD_CNT > 2) {
          Sleep(50);
          m_pDtuControl->ControlEnforceModeSetData3(2, zero);
        }
      }
      // The zero modes are not saved: a restart comes back with the station's modes.
      WriteMainLogF(1, "** 단속중지 mode1[%d], mode2[%d]**", settings::LoadShared(s.ENFORCE_MODE[0]), settings::LoadShared(s.ENFORCE_MODE[1]));
    } else {
      platform::DebugTraceF("** TIME Compare old:%ld / curr:%ld [gep:%ld] OK **", static_cast<long>(m_tLastMinuteTick),
                            static_cast<long>(now), gap);
    }
  }
  if (m_bTimeJumpStop == 1) {
    // In the run that found the jump this gap is still too large, so nothing is restored yet. The
    // next run measures from the new time; if it comes 60 seconds later the gap is 0 and the modes
    // return, about a minute after the jump.
    const long gap = std::labs(static_cast<long>(now - m_tLastMinuteTick)) - 60;
    if (gap <= 120) {
      // The clock is sane again: the lane modes come back, unless a command has set
      // modes of its own meanwhile.
      m_bTimeJumpStop = 0;
      bool untouched = true;
      // The stop left all four modes at 0, so any other value means that someone has set a mode
      // since. The saved modes are then dropped rather than written over the newer choice.
      for (int lane = 0; lane < 4; ++lane) untouched = untouched && settings::LoadShared(s.ENFORCE_MODE[lane]) == 0;
      if (untouched) {
        for (int lane = 0; lane < 4; ++lane) {
          settings::StoreShared(s.ENFORCE_MODE[lane], m_nJumpSavedMode[lane]);
          settings::StoreShared(s.byLaneEnforceCode[lane], m_byJumpSavedCode[lane]);
        }
        SendLaneCodes();
        settings::StoreShared(s.nOperationAllowed, m_nJumpSavedOperation);
        WriteMainLogF(1, "** 시간 정상: 단속모드 복구 (%d,%d,%d,%d) **", settings::LoadShared(s.ENFORCE_MODE[0]), settings::LoadShared(s.ENFORCE_MODE[1]),
                      settings::LoadShared(s.ENFORCE_MODE[2]), settings::LoadShared(s.ENFORCE_MODE[3]));
      } else {
        WriteMainLog(1, "** 시간 정상: 단속모드가 이미 변경되어 복구하지 않음 **");
      }
    }
  }
  m_tLastMinuteTick = now;
  // 3. Time-of-day speed limits.
  if (s.OPERATION_MODE == 0 && s.TIMESPEED_USED == 1) {
    // A start later than the end means that the range runs over midnight: 22 to 6 gives 16 and
    // takes the overnight routine, 6 to 22 gives -16 and takes the plain one. Equal values also
    // take the plain one. The second range is judged in the same way, independently of the first.
    if (s.TIMESPEED_START1 - s.TIMESPEED_END1 > 0) {
      ApplyTimeSpeed1Overnight();
    } else {
      ApplyTimeSpeed1();
    }
    if (s.TIMESPEED_START2 - s.TIMESPEED_END2 > 0) {
      ApplyTimeSpeed2Overnight();
    } else {
      ApplyTimeSpeed2();
    }
  }
}

void CTarveloDlg::TimerDiskSpace() {
  if (m_pEnforceSet->OPERATION_MODE == 0) CheckDiskFreeSpace();
}

void CTarveloDlg::TimerDelayedBoardStart() {
  StartCaptureBoard();
  // Starts the board once; stopping the timer here keeps later ticks from starting it again.
  KillTimer(96);
}

void CTarveloDlg::TimerReplay() { ReplayTestImage(1); }

void CTarveloDlg::TimerTrackingImage() {
  if (m_pClsLattice) {
    m_pClsLattice->SendTrackingImageNotice();
    platform::DebugTraceF("[MainCCU] Recv - REQ_ACAM_IMG Alive[%d] Send ! \n", m_pClsLattice->AliveCount());
  }
  // The notice is a single one, and the timer stops even when there is no board object to send it.
  KillTimer(101);
}

void CTarveloDlg::TimerPendingTrigger() {
  CLocalInfoSet& s = *m_pEnforceSet;
  const BYTE op = s.byPendingTriggerOp;
  const BYTE lane = s.byPendingTriggerLane;
  // A trigger request that came too early is parked in the settings and sent when the first
  // start-up flag reads 1. Codes other than 0x21 and 0x22 are only logged. The timer then stops,
  // and the try counter goes back to 0 for the next request.
  if (nProgramInit == 1) {
    if (op == 0x21) SendDtuSoftTrigger(op, lane);
    if (op == 0x22) OnDtuOneTriggerRequest(op, lane);
    WriteMainLogF(1, "[MainCCU] Recv - Dtu Trigger [%x/%d]nProgramInit[%d] Send ! \n", op, lane, nProgramInit.load());
    m_nPendingTriggerTries = 0;
    KillTimer(102);
    return;
  }
  WriteMainLogF(1, "[MainCCU] Recv - Dtu Trigger [%x/%d]nProgramInit[%d] wait ! \n", op, lane, nProgramInit.load());
  // A request parked while the start-up steps do not finish is not kept for ever.
  if (++m_nPendingTriggerTries >= kPendingTriggerMaxTries) {
    WriteMainLogF(1, "[MainCCU] Recv - Dtu Trigger [%x/%d] 대기 %d회 초과: 요청 취소", op, lane,
                  m_nPendingTriggerTries);
    s.byPendingTriggerOp = 0;
    s.byPendingTriggerLane = 0;
    m_nPendingTriggerTries = 0;
    KillTimer(102);
  }
}

// Runs after the handler of whichever timer fired, so its work depends on some tick falling within
// the short time windows below. Two ticks within one window do the work twice, so anything added
// here must bear being repeated.
void CTarveloDlg::TimerTail() {
  CLocalInfoSet& s = *m_pEnforceSet;
  const SYSTEMTIME t = platform::CurrentClock().LocalTime();
  const int lane1 = s.nCamLoopChasun[0];
  const int lane2 = s.nCamLoopChasun[1];
  // This reads nUsedBusMode, not the current lane mode, so the calendar is still loaded while
  // enforcement is stopped and the lane mode is 0. A lane number outside 1 to 4 gives -1 and
  // matches nothing.
  auto bus_mode = [&](int lane) { return lane >= 1 && lane <= 4 ? s.nUsedBusMode[lane - 1] : -1; };
  const int created = m_pBusLaneSchedule ? m_pBusLaneSchedule->m_bCreateBusThread.load() : 0;
  if (t.wHour == 0 && t.wMinute == 0 && t.wSecond >= 5 && t.wSecond <= 10) {
    platform::DebugTraceF(
        "[MainCCU] exist 0 time table (0 time) m_bCreateBusThread[%d] nEnforceMode[%d]/nUsedBusMode[%d] nTargetLane[%d]",
        created, lane1 >= 1 && lane1 <= 4 ? settings::LoadShared(s.ENFORCE_MODE[lane1 - 1]) : -1, bus_mode(lane1), s.TARGET_LANE[0]);
    if (m_pBusLaneSchedule && created == 0 && bus_mode(lane1) == 2 && s.TARGET_LANE[0] == 1) {
      platform::DebugTrace("exist 0 time table (0 time)-1");
      m_pBusLaneSchedule->LoadBusLaneCalendar(0);
    }
    // The flag is read again instead of using the value taken at the top, because the load for the
    // first camera may have changed it meanwhile.
    if (m_pBusLaneSchedule && s.ENF_CAMERA_CNT == 2 && m_pBusLaneSchedule->m_bCreateBusThread == 0 &&
        bus_mode(lane2) == 2 && s.TARGET_LANE[1] == 1) {
      platform::DebugTrace("exist 0 time table (0 time)-2");
      m_pBusLaneSchedule->LoadBusLaneCalendar(1);
    }
    // The daily counts start afresh here, whether or not the station has a bus lane.
    if (m_pMakeViolationFile) m_pMakeViolationFile->InitLaneVehicleInfo();
    if (m_pVehicleView) m_pVehicleView->ResetCounters();
    if (m_pEnforceStsDlg) {
      m_pEnforceStsDlg->ResetTrafficStatistics();
      m_pEnforceStsDlg->ClearTrackCounters();
    }
  }
  if (t.wMinute == 0 && t.wSecond <= 5) {
    platform::DebugTraceF(
        "[MainCCU] exist start time table (every time) m_bCreateBusThread[%d]m_pEnforceSet->nBusLaneStartKind[%d]",
        created, s.nBusLaneStartKind);
    // On the hour the calendar is loaded again only with start kind 1. At midnight this window
    // ends at second 5, where the daily one begins.
    if (m_pBusLaneSchedule && s.nBusLaneStartKind == 1) {
      if (bus_mode(lane1) == 2 && s.TARGET_LANE[0] == 1) {
        platform::DebugTrace("exist start time table (every time)-1");
        m_pBusLaneSchedule->LoadBusLaneCalendar(0);
      }
      if (s.ENF_CAMERA_CNT > 1 && bus_mode(lane2) == 2 && s.TARGET_LANE[1] == 1) {
        platform::DebugTrace("exist start time table (every time)-2");
        m_pBusLaneSchedule->LoadBusLaneCalendar(1);
      }
    }
  }
  // The night count is kept until the morning and set to 0 by every tick within the minute 09:01.
  if (t.wHour == 9 && t.wMinute == 1 && s.m_pLocalMemorySet) settings::StoreShared(s.m_pLocalMemorySet->nNightVolCount, 0);
}
