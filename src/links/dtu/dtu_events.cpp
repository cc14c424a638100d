// The events a DTU reports on its own: lamp changes, its resets, the loop state, and the
// day check with the passing-car report. The handlers of both DTUs answer through
// SendResponseStatusMessage, on the link the answer belongs to.
#include <cstring>

#include "links/dtu/dtu_control.h"
#include "links/dtu/dtu_text.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "services/shared_block_lock.h"
#include "services/link_frame.h"
#include "settings/local_info_set.h"

using dtu::Fmt;

namespace {

// The handlers test this before they use the link as an index into byForwardOp.
bool ValidLink(int link) { return link >= 0 && link < CDtuControl::kLinkCount; }

// The pass-car row of the DTU in/out monitor, in the first 45 bytes of the plain DtuInfo.
DtuInfo PassCarRecord(const dtu::Payload<16>& p, const SYSTEMTIME& t) {
  // The record is zeroed first, so fields the frame does not carry, such as cSpeedDeviation, read
  // as 0 in the list and the CSV.
  DtuInfo r;
  std::memset(&r, 0, sizeof(r));
  r.cKind = p[0];
  r.cTriggerIndex = p[2];
  r.cLane = p[3];
  r.cSpeed = p[4];
  r.cPayload5 = p[5];
  r.cPayload6 = p[6];
  // Two payload bytes, high byte first: p[7] = 1 and p[8] = 44 give 1 * 256 + 44 = 300. The red
  // time below is built the same way.
  r.nOccupancy1 = static_cast<DWORD>(p[7] * 256 + p[8]);
  r.cPayload9 = p[9];
  r.cLampState = p[10];
  r.cEnforceKind = p[11];
  r.cDayNight = p[12];
  r.nRedTime = static_cast<DWORD>(p[13] * 256 + p[14]);
  r.cInOut = p[1];
  r.Object_ID = p[15];
  r.Year = t.wYear;
  r.cMonth = static_cast<BYTE>(t.wMonth);
  r.cDay = static_cast<BYTE>(t.wDay);
  r.cHour = static_cast<BYTE>(t.wHour);
  r.cMinute = static_cast<BYTE>(t.wMinute);
  r.cSecond = static_cast<BYTE>(t.wSecond);
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Signal-lamp status (0x32).

void CDtuControl::LampEvent(Dtu dtu, int link, BYTE opcode, BYTE n, const BYTE* data) {
  // Shared path of both DTUs for a lamp frame: check the length, store the lamp state locally and
  // in shared memory, then tell the windows. The link is checked first because it later indexes
  // byForwardOp.
  if (!ValidLink(link)) return;
  const bool one = dtu == Dtu::kOne;
  // The first DTU is answered on link index 0 whatever link was passed in; the second on the link
  // the frame came from.
  const int answer_link = one ? 0 : link;
  CLocalInfoSet& s = *m_pEnforceSet;
  char text[160];
  // A short frame is refused before anything is stored, so the previous lamp state stays in force.
  if (n < 4) {
    LogAll(Fmt(text, one ? "[MainDtu] >>> ReceivedSignalLampStatusData : _NAK %x >>> "
                         : "[MainDtu3] >>> ReceivedSignalLampStatusData3 : _NAK %x >>> ",
               SerialLinkFrame::kNak));
    SendResponseStatusMessage(answer_link, opcode, SerialLinkFrame::kNak, SerialLinkFrame::kNakFrame);
    return;
  }
  const dtu::Payload<5> p(n, data);
  if (!one) {
    // Red after yellow: a red lamp that follows a yellow one.
    if (CLocalMemorySet* m = s.m_pLocalMemorySet) {
      // The old status has to be compared before it is overwritten below. With status 2 stored,
      // p[0] = 1 sets the flag and stores 1; a repeated 1 leaves the flag set, and another value
      // clears it. A 1 that follows 0 leaves the flag at 0.
      if (p[0] != 1) {
        m->bySignalLampFlag = 0;
      } else if (m->bySignalLampStatus == 2) {
        m->bySignalLampFlag = 1;
      }
      m->bySignalLampStatus = p[0];
    }
  }
  s.bySignalLampNow = p[0];
  // Each shared block is written under its own named lock, and both locks are released before the
  // windows are told. The synchronous message below therefore never waits while this code holds
  // one of them.
  if (e_TrackShareMMF != nullptr) {
    CShareBlockLock lock(kTrackShareInfoName);
    e_TrackShareMMF[0].cSignalReason = 'u';
    e_TrackShareMMF[0].cSignalLampStatus = p[0];
  }
  if (e_LocalStatusMMF != nullptr) {
    CShareBlockLock lock(kLocalStatusInfoName);
    std::memcpy(e_LocalStatusMMF->bySignalLamp, p.b, sizeof(p.b));
  }
  if (m_pVehicleView != nullptr) m_pVehicleView->DisplayLampAdValue(0, p.b);
  // The stored lamp state is complete by now, so a main window that reads it while handling this
  // message sees the new values.
  SendToMainWindow(WM_DTU_MAIN_420, 147, 0);
  if (one && s.SIGNAL_TRAFFIC_USED == 1) PostMessage(m_hMainWnd.load(), WM_DTU_MAIN_420, 150, 0);
  Fmt(text, "%s Dtu 신호등상태정보 : [%x][%x][%x][%x][%x] ", one ? "[MainDtu]" : "[MainDtu3]", p[0], p[1], p[2], p[3],
      p[4]);
  OutputDebugString(text);
  // The slot must be filled before SendDisplayTextMessage, which looks for the opcode there to
  // decide whether Pellund gets it.
  byForwardOp[link][13] = opcode;
  SendDisplayTextMessage(link, opcode, text, 0);
  // An accepted lamp frame gets no answer: the DTU reports every change, it does not wait.
}

void CDtuControl::ReceivedSignalLampStatusData(int link, BYTE opcode, BYTE n, const BYTE* data) {
  LampEvent(Dtu::kOne, link, opcode, n, data);
}
void CDtuControl::ReceivedSignalLampStatusData3(int link, BYTE opcode, BYTE n, const BYTE* data) {
  LampEvent(Dtu::kThree, link, opcode, n, data);
}

// ---------------------------------------------------------------------------------------
// DTU reset (0x33): a reset DTU has lost its settings, so they are sent again.

void CDtuControl::ResetEvent(Dtu dtu, int link, BYTE opcode, BYTE n, const BYTE* data) {
  // Shared path of both DTUs for a reset report: record the flags, acknowledge, show and log the
  // text, then start the settings download again.
  if (!ValidLink(link)) return;
  const bool one = dtu == Dtu::kOne;
  const int answer_link = one ? 0 : link;
  char text[160];
  // One byte is enough for the frame to be accepted, though three flags are copied and shown.
  if (n < 1) {
    LogAll(Fmt(text, one ? "[MainDtu] >>> ReceivedDTUResetData : _NAK %x >>> " : "[MainDtu3] >>> ReceivedDTUResetData3 : _NAK %x >>> ",
               SerialLinkFrame::kNak));
    SendResponseStatusMessage(answer_link, opcode, SerialLinkFrame::kNak, SerialLinkFrame::kNakFrame);
    return;
  }
  const dtu::Payload<3> p(n, data);
  if (e_DtuEventMMF != nullptr) {
    CShareBlockLock lock(kDtuEventInfoName);
    std::memcpy(e_DtuEventMMF->byResetFlag, p.b, sizeof(p.b));
  }
  Fmt(text, one ? "[MainDtu] Dtu 리셋여부 : [%d][%d][%d] " : "[MainDtu3] Dtu3 리셋여부 : [%d][%d][%d] ", p[0], p[1], p[2]);
  OutputDebugString(text);
  // The acknowledgement goes out before the download starts, so the DTU has its answer to this
  // frame ahead of the new settings.
  SendResponseStatusMessage(answer_link, opcode, SerialLinkFrame::kAck, 0);
  byForwardOp[link][13] = opcode;
  SendDisplayTextMessage(link, opcode, text, 0);
  Log(text);
  // The counter is cleared before the download call, so resends counted for an earlier download
  // are not carried into this one.
  nStatusResendCnt[answer_link] = 0;  // a new download
  if (one) {
    ControlDtuSettingData(0);
  } else {
    ControlDtuSettingData3(link);
  }
}

void CDtuControl::ReceivedDTUResetData(int link, BYTE opcode, BYTE n, const BYTE* data) {
  ResetEvent(Dtu::kOne, link, opcode, n, data);
}
void CDtuControl::ReceivedDTUResetData3(int link, BYTE opcode, BYTE n, const BYTE* data) {
  ResetEvent(Dtu::kThree, link, opcode, n, data);
}

// ---------------------------------------------------------------------------------------
// Loop status (0x34).

void CDtuControl::LoopEvent(Dtu dtu, int link, BYTE opcode, BYTE n, const BYTE* data) {
  // Shared path of both DTUs for the loop state. The accepted byte goes to shared memory before
  // the acknowledgement, the event log and the windows.
  if (!ValidLink(link)) return;
  const bool one = dtu == Dtu::kOne;
  // The payload is built before the length check because the refusal text prints p[0] as well.
  const dtu::Payload<1> p(n, data);
  char text[128];
  if (n < 1) {
    SendResponseStatusMessage(one ? 0 : link, opcode, SerialLinkFrame::kNak, SerialLinkFrame::kNakFrame);
    LogAll(Fmt(text, one ? "[MainDtu] Dtu 루프상태 Nak : [%x] " : "[MainDtu3] Dtu 루프상태 Nak : [%x] ", p[0]));
    return;
  }
  if (e_DtuEventMMF != nullptr) {
    CShareBlockLock lock(kDtuEventInfoName);
    e_DtuEventMMF->byLoopState = p[0];
  }
  SendResponseStatusMessage(link, opcode, SerialLinkFrame::kAck, 0);
  Fmt(text, one ? "[MainDtu] Dtu 루프상태 : [%x] " : "[MainDtu3] Dtu 루프상태 : [%x] ", p[0]);
  OutputDebugString(text);
  // Loop reports use slot 12, while lamp and reset reports use 13, so a loop report does not
  // overwrite a waiting lamp or reset opcode. For 0x34, SendDisplayTextMessage also writes the
  // maintenance record.
  byForwardOp[link][12] = opcode;
  WriteDtuEventLog(opcode, 1);
  SendDisplayTextMessage(link, opcode, text, 0);
}

void CDtuControl::ReceivedLoopStatusData(int link, BYTE opcode, BYTE n, const BYTE* data) {
  LoopEvent(Dtu::kOne, link, opcode, n, data);
}
void CDtuControl::ReceivedLoopStatusData3(int link, BYTE opcode, BYTE n, const BYTE* data) {
  LoopEvent(Dtu::kThree, link, opcode, n, data);
}

// ---------------------------------------------------------------------------------------
// Day check and passing car (0x35).

void CDtuControl::DaySwitch(Dtu dtu, int hour) {
  // Moves one DTU to day triggering, once. The first DTU uses settings record 0, the second record
  // 1, and the trigger type in the settings is shared by both.
  const bool one = dtu == Dtu::kOne;
  DtuSetData& record = DtuRecord(one ? 0 : 1);
  char text[160];
  // A nonzero byTriggerOccur means the record is already on day triggering. Without this return
  // each frame in the day hours would send the settings again and pause the caller.
  if (record.byTriggerOccur != 0) {
    PutLogText(Fmt(text, one ? "Trigger Day/Night Day %d  byTriggerOccur[%d] \n"
                             : "[MainDtu3] Trigger Day/Night Day %d  byTriggerOccur[%d] \n",
                   hour, record.byTriggerOccur));
    return;
  }
  // The main window has handled message 250 before the pause begins, and message 240 follows once
  // the settings call has returned. The trigger type changes between the two.
  SendToMainByTitle(WM_DTU_MAIN_410, 250, 0);
  Sleep(50);
  settings::StoreShared(m_pEnforceSet->m_nTriggerType, 1);
  // Both fields are set before the settings call below, so the record already holds the day values
  // when the download starts.
  record.byTriggerOccur = 1;
  record.byDayNightMode = 0;
  if (one) {
    ControlDtuSettingData(0);
  } else {
    ControlDtuSettingData3(2);
  }
  PutLogText(Fmt(text, one ? "Trigger Day/Night Change -> Day  ~~ %d \n" : "[MainDtu3] Trigger Day/Night Change -> Day  ~~ %d \n",
                 hour));
  SendToMainByTitle(WM_DTU_MAIN_410, 240, 0);
}

// Handles a 0x35 frame in steps: day switch, camera choice, gates, passing-car report, count. A
// return in an early step skips all the later ones.
void CDtuControl::DayNightEvent(Dtu dtu, BYTE opcode, BYTE n, const BYTE* data) {
  const bool one = dtu == Dtu::kOne;
  CLocalInfoSet& s = *m_pEnforceSet;
  const dtu::Payload<16> p(n, data);  // a longer payload is cut
  const SYSTEMTIME now = dtu::LocalNow();
  char text[160];

  // 1. Day triggering from 08:00 to 16:59.
  if (now.wHour >= 8 && now.wHour <= 16) DaySwitch(dtu, now.wHour);
  PutLogText(Fmt(text, one ? "Trigger Day/Night Time [%d시] \n" : "[MainDtu3] Trigger Day/Night Time [%d시] \n", now.wHour));

  // 2. The camera of the frame's lane; the second DTU always serves camera two.
  int cam = one ? -1 : 1;
  if (one) {
    // At most four cameras are searched, and the first whose lane equals p[3] wins. With lanes {1,
    // 2} in nCamLoopChasun and p[3] = 2, cam becomes 1.
    const int cameras = s.ENF_CAMERA_CNT > 4 ? 4 : s.ENF_CAMERA_CNT;
    for (int c = 0; c < cameras; ++c) {
      if (s.nCamLoopChasun[c] == p[3]) {
        cam = c;
        break;
      }
    }
    if (cam < 0) {
      // No camera serves the lane: there is no camera whose flags or list could take it.
      OutputDebugString(Fmt(text, "[MainDtu] >> m_pEnforceSet->nCamLoopChasun[%d] != nLane[%d] return \n",
                            s.nCamLoopChasun[0], p[3]));
      return;
    }
  }
  // With a single enforcement thread all cameras share the flags at index 0; otherwise each camera
  // has its own. The index is used for the two gates alone, while the display and the lists go by
  // cam.
  const int gate = s.ENF_THREAD_CNT == 1 ? 0 : cam;

  // 3. Gates.
  if (settings::LoadShared(s.m_bContImage[gate]) == 1) {
    OutputDebugString(Fmt(text, one ? "[MainDtu] >> m_pEnforceSet->m_bContImage[%d] == TRUE return : [%x] \n"
                                    : "[MainDtu3] >> m_pEnforceSet->m_bContImage[%d] == TRUE return : [%x] \n",
                          opcode, cam));
    return;
  }
  const int detect = settings::LoadShared(s.m_nDetectStart[gate]);
  if (detect == DETECTOR_END) {
    OutputDebugString(Fmt(text, one ? "[MainDtu] >> m_pEnforceSet->m_nDetectStart[%d] == DETECTOR_END[%d] return \n"
                                    : "[MainDtu3] >> m_pEnforceSet->m_nDetectStart[%d] == DETECTOR_END[%d] return \n",
                          cam, detect));
    return;
  }

  // 4. Passing-car report.
  if (p[0] == 3 && p[2] == 100) {
    if (m_pVehicleView != nullptr) m_pVehicleView->DisplayDtuPassCarInfo(cam, dtu::TimeOf(now), p.b);
    OutputDebugString(Fmt(text, one ? "[MainDtu] >> bdsbx PassCar Display [%d,%d,%d] return \n"
                                    : "[MainDtu3] >> darno PassCar Display [%d,%d,%d] return \n",
                          cam, p[2], p[0]));
    const DtuInfo record = PassCarRecord(p, now);
    // Camera index 0 goes to the first list and 1 to the second; a higher index gets no row but is
    // still displayed and acknowledged. "Night Mode" takes the place of the plate text in the row.
    if (m_pDtuInOutDlg != nullptr) {
      if (cam == 0) m_pDtuInOutDlg->InsertDtuDataListOne(cam, &record, "Night Mode");
      if (cam == 1) m_pDtuInOutDlg->InsertDtuDataListTwo(cam, &record, "Night Mode");
    }
    // The answer goes out on link index 0 for the first DTU and 2 for the second, since no link is
    // passed to this handler.
    SendResponseStatusMessage(one ? 0 : 2, opcode, SerialLinkFrame::kAck, 0);
  }

  // 5. The second DTU counts its vehicles for camera two.
  if (!one) {
    ++m_n10MinVehicleCnt[1];
    ++m_nHourVehicleCnt[1];
  }
}

void CDtuControl::ReceivedDayNightChangeData(BYTE opcode, BYTE n, const BYTE* data) {
  DayNightEvent(Dtu::kOne, opcode, n, data);
}
void CDtuControl::ReceivedDayNightChangeData3(BYTE opcode, BYTE n, const BYTE* data) {
  DayNightEvent(Dtu::kThree, opcode, n, data);
}
