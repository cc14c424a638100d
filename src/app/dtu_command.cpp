// DTU commands through the main window (user message 0x425): one DTU command on link 1
// (and link 3 with two DTUs), its answer forwarded to the maintenance program, and the
// settings kept in step with what the command changes.
#include <cstdio>
#include <cstring>

#include "app/tarvelo_dlg.h"
#include "links/dtu/dtu_control.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "settings/local_info_set.h"

// Carries out one DTU command per message. OnDtuCommand picks the branch by opcode and takes the
// new values mostly from the DTU records, which must be filled before the message arrives; the
// trigger, level and 0x37 commands use lparam instead. It sends them through m_pDtuControl and
// then copies them into the settings. Target lanes are handed to TargetLaneCommand, which sets
// nProgramInit to 0, and triggers are held back until that is 1. Enforcement modes pass through
// SetLaneModesFromCodes.
void CTarveloDlg::SetLaneModesFromCodes(const BYTE codes[4]) {
  for (int lane = 0; lane < 4; ++lane) {
    const int mode = CDtuControl::EnforceModeOfCode(codes[lane]);
    // A negative result means the code has no mode, and the lane keeps its present setting.
    if (mode >= 0) settings::StoreShared(m_pEnforceSet->ENFORCE_MODE[lane], mode);
  }
}

// Serves 0x11 and 0x13, which differ in the extra StandSWDtuSettingData call, the forward slot and
// the trace texts. It uses m_pDtuControl unchecked, so the null test in OnDtuCommand must come
// first.
void CTarveloDlg::TargetLaneCommand(BYTE opcode) {
  CLocalInfoSet& s = *m_pEnforceSet;
  const bool settings = opcode == 0x11;
  if (settings) m_pDtuControl->StandSWDtuSettingData(0);
  // From here on, 0x21 and 0x22 are kept as pending instead of being sent, until nProgramInit is 1
  // again.
  nProgramInit = 0;
  m_pDtuControl->byForwardOp[0][settings ? 2 : 4] = opcode;
  const DtuSetData& r0 = m_pDtuControl->DtuRecord(0);
  const BYTE mask = r0.byEnforceLaneMask;
  const bool flag[4] = {(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0};
  platform::DebugTraceF("[MainCCU] Recv - SET_DTU_TARGET_LANE opCode[%d][%d][%d][%d]", flag[0], flag[1], flag[2],
                        flag[3]);
  int code_one = 0;
  // The first camera takes lane 1 or, only if lane 1 is not in the mask, lane 2. A chosen lane
  // that CAMERA_LANE does not give to camera 1 yields code 0, and the command still goes on.
  if (flag[0]) {
    code_one = s.CAMERA_LANE[0] == 1 ? 1 : 0;
  } else if (flag[1]) {
    code_one = s.CAMERA_LANE[1] == 1 ? 2 : 0;
  } else {
    platform::DebugTraceF(settings ? "[MainCCU] Recv - Dtu 설정정보 단속 1차로 오류 설정 opCode[%x][%x][%x]"
                                   : "[MainCCU] Recv - Dtu 단속 1차로 오류 설정 opCode[%x][%x][%x]",
                          opcode, mask, code_one);
    return;
  }
  if (settings) {
    platform::DebugTraceF("[MainCCU] Dtu 설정정보 단속 1차로 설정 [%x][%x]", opcode, code_one);
  } else {
    platform::DebugTraceF("[MainCCU] Recv - Dtu 단속 1차로 설정 opCode[%x][%x][%x]", opcode, mask, code_one);
  }
  int code_two = 0;
  int lane_two = 0;
  // Codes are lane bits, and the last match wins: with lanes 3 and 4 both on camera 2, code_two
  // ends as 8.
  if (s.ENF_CAMERA_CNT == 2) {
    if (flag[1] && s.CAMERA_LANE[1] == 2) code_two = 2, lane_two = 2;
    if (flag[2] && s.CAMERA_LANE[2] == 2) code_two = 4, lane_two = 3;
    if (flag[3] && s.CAMERA_LANE[3] == 2) code_two = 8, lane_two = 4;
    if (settings) {
      platform::DebugTraceF("[MainCCU] Dtu 설정정보 단속 2차로 설정  [%x][%x]", opcode, code_two);
    } else {
      platform::DebugTraceF("[MainCCU] Recv - Dtu 단속 2차로 설정 opCode[%x][%x][%x]", opcode, mask, code_two);
    }
  }
  // The two codes cannot share a bit, because lane 2 belongs to either camera 1 or camera 2, so
  // adding equals combining bits. Mask 0x05 with lane 1 on camera 1 and lane 3 on camera 2 gives 1
  // + 4 = 5.
  const int sum = code_one + code_two;
  m_pDtuControl->ControlTargetLaneSetData(0, static_cast<BYTE>(sum));
  Sleep(100);
  if (m_pDcamControlDlg) m_pDcamControlDlg->TargetLaneChange(code_one, 'o');
  Sleep(500);
  if (s.ENF_CAMERA_CNT == 2) {
    int k = 0;
    for (int j = 0; j < 3; ++j) {
      // The second camera is given the lane's position in its own list, not the lane code: with
      // nChasunLane[1] = {2, 3, 4} and lane_two 3, k is 2. Without a match k stays 0.
      if (s.nChasunLane[1][j] == lane_two) k = j + 1;
    }
    if (m_pDcamControlDlg) {
      m_pDcamControlDlg->SetCurrentCamera(1);
      m_pDcamControlDlg->TargetLaneChange(k, 'o');
    }
    Sleep(500);
    // The first camera's TargetLaneChange makes no selection of its own, so index 0 has to be put
    // back here.
    if (m_pDcamControlDlg) m_pDcamControlDlg->SetCurrentCamera(0);
  }
  platform::DebugTraceF(settings ? "[MainCCU] Recv - Dtu 단속 차로 설정 opCode[%x][%x]nProgramInit[%d]"
                                 : "[MainCCU] Recv - Dtu 단속 차로 설정 opCode[%x][%x] nProgramInit[%d]",
                        opcode, sum, nProgramInit.load());
}

LRESULT CTarveloDlg::OnDtuCommand(WPARAM wparam, LPARAM lparam) {
  CLocalInfoSet& s = *m_pEnforceSet;
  const BYTE opcode = static_cast<BYTE>(wparam);
  if (m_pDtuControl == nullptr) {
    platform::DebugTraceF("[MainCCU] Recv - Dtu opCode[%x]: no DTU object", opcode);
    return 0;
  }
  CDtuControl& dtu = *m_pDtuControl;
  dtu.WriteDtuEventLog(opcode, 2);
  DtuSetData& r0 = dtu.DtuRecord(0);
  DtuSetData& r1 = dtu.DtuRecord(1);
  // The second DTU has record index 1, but the calls ending in 3 address it as 2.
  const bool two_dtus = s.RADAR_NUMBER == 2;
  switch (opcode) {
    case 0x01:
      dtu.byForwardOp[0][0] = opcode;
      dtu.RequestDtuCurrentStatusData(0);
      break;
    case 0x02: {
      dtu.byForwardOp[0][1] = opcode;
      const BYTE on = r0.byTrafficCollect;
      if (on == 1) {
        dtu.SetTrafficTimeNow();
        const SYSTEMTIME t = platform::CurrentClock().LocalTime();
        char now[32];
        std::snprintf(now, sizeof(now), "%04d%02d%02d%02d%02d%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                      t.wSecond);
        platform::DebugTraceF("[MainCCU] Recv - Dtu 교통정보 요청 [%x][%x][%s]", opcode, on, now);
      } else if (on == 0) {
        platform::DebugTraceF("[MainCCU] Recv - Dtu 교통정보 중지 [%x]", opcode);
      } else {
        // A value other than 0 or 1 ends the command before any acknowledgement, timer change or
        // setting is sent.
        break;
      }
      dtu.ReceivedTrafficInfoAck(0, opcode, on);
      // This acknowledgement carries the second record's old value; the new one is written to it
      // further down.
      if (two_dtus) dtu.ReceivedTrafficInfoAck3(2, opcode, r1.byTrafficCollect);
      // The old timer goes first, so a stop, or a period of 0 minutes, leaves none running. A
      // setting of 5 minutes gives 300000 ms.
      KillTimer(41);
      UINT period = 0;
      if (on == 1) {
        Sleep(100);
        const int minutes = s.m_pLocalMemorySet ? s.m_pLocalMemorySet->GET_TRAFFIC_INFO : 0;
        period = minutes > 0 ? static_cast<UINT>(minutes) * 60000u : 0;
        if (period > 0) SetTimer(41, period);
      }
      // The setting calls take no value argument, so the records must be up to date before them.
      r0.byTrafficCollect = on;
      dtu.ControlDtuSettingData(0);
      if (two_dtus) {
        r1.byTrafficCollect = on;
        dtu.ControlDtuSettingData3(2);
      }
      if (on == 1) {
        platform::DebugTraceF("[MainCCU] Recv - Dtu 교통정보 시작 [%u]", period);
      } else {
        platform::DebugTrace("교통정보 중지 ");
      }
      break;
    }
    case 0x11:
    case 0x13: TargetLaneCommand(opcode); break;
    case 0x12: {
      dtu.byForwardOp[0][3] = opcode;
      const BYTE mask = r0.byLoopConnectMask;
      dtu.ControlLoopConnetData(0, mask);
      // Bit 0 is lane 1: mask 0x05 stores 1, 0, 1, 0. All four lanes are set before the first
      // save.
      for (int lane = 0; lane < 4; ++lane) s.LOOP_CONNECT[lane] = (mask >> lane) & 1;
      for (int lane = 0; lane < 4; ++lane) s.SaveLaneConnect(lane);
      break;
    }
    case 0x14: {
      dtu.byForwardOp[0][5] = opcode;
      BYTE kinds[4];
      std::memcpy(kinds, r0.bySignalSystem, 4);
      dtu.ControlSignalInfoSetData(0, kinds);
      for (int lane = 0; lane < 4; ++lane) s.LANE_KIND[lane] = kinds[lane];
      for (int lane = 0; lane < 4; ++lane) s.SaveLaneConnect(lane);
      break;
    }
    case 0x15: {
      dtu.byForwardOp[0][6] = opcode;
      BYTE codes[4];
      std::memcpy(codes, r0.byEnforceMode, 4);
      dtu.ControlEnforceModeSetData(0, codes);
      // The stored modes come from the first record alone; codes3 is only sent.
      SetLaneModesFromCodes(codes);
      if (two_dtus) {
        BYTE codes3[4];
        std::memcpy(codes3, r1.byEnforceMode, 4);
        dtu.ControlEnforceModeSetData3(2, codes3);
      }
      s.SaveEnforceModeAll();
      break;
    }
    case 0x16: {
      dtu.byForwardOp[0][7] = opcode;
      const BYTE mode = r0.byLampDetect;
      dtu.ControlSignalModeSetData(0, mode);
      platform::DebugTraceF("[MainCCU] Recv - Dtu 신호등 모드설정 opCode[%x][%x]", opcode, mode);
      if (s.m_pLocalMemorySet) {
        s.m_pLocalMemorySet->INTUT_LAMP_TYPE = mode;
        s.m_pLocalMemorySet->SaveInputLampType();
      }
      break;
    }
    case 0x17: {
      dtu.byForwardOp[0][8] = opcode;
      // Only the low byte of lparam counts, so 0x102 gives level 2.
      const BYTE level = LOBYTE(static_cast<uintptr_t>(lparam));
      dtu.byLevelReportOn = level;
      platform::DebugTraceF("[MainCCU] Recv - Dtu 신호등 레벨 요청 opCode[%x][%x]", opcode, level);
      dtu.RequestSignalLevelSetData(0, level);
      break;
    }
    case 0x18:
      dtu.byForwardOp[0][9] = opcode;
      dtu.ControlSoftwareResetData(0);
      break;
    case 0x21:
    case 0x22: {
      // The range is tested before the cast to BYTE, which would turn 257 into lane 1.
      if (lparam < 1 || lparam > 4) {
        WriteMainLogF(1, "[MainCCU] Recv - Dtu Trigger opCode[%x]: 차로 범위 밖 [%ld], 명령 거부", opcode,
                      static_cast<long>(lparam));
        break;
      }
      const BYTE lane = static_cast<BYTE>(lparam);
      // There is one pending place, so a later trigger replaces a waiting one. It is cleared again
      // below if the trigger can go out at once.
      s.byPendingTriggerOp = opcode;
      s.byPendingTriggerLane = lane;
      const char* name = opcode == 0x21 ? "REQ_DTU_SOFT_TRIGGER" : "REQ_DTU_ONE_TRIGGER";
      if (nProgramInit == 1) {
        s.byPendingTriggerOp = 0;
        s.byPendingTriggerLane = 0;
        dtu.byForwardOp[0][opcode == 0x21 ? 10 : 11] = opcode;
        if (opcode == 0x21) {
          // With two DTUs, lane 1 goes to the first and lanes 2 to 4 to the second. The one-shot
          // trigger 0x22 goes to the first in either case.
          if (!two_dtus || lane == 1) {
            dtu.ControlSoftwareTriggerData(0, lane);
          } else {
            dtu.ControlSoftwareTriggerData3(2, lane);
          }
        } else {
          dtu.ControlOneTriggerData(0, lane);
        }
        platform::DebugTraceF("[MainCCU] Recv - Dtu %s opCode[%x][%x]nProgramInit[%d] ok", name, opcode, lane,
                              nProgramInit.load());
      } else {
        // A new request starts with a fresh count of tries, and timer 102 is set to 5 seconds
        // while the opcode and lane wait in the settings.
        m_nPendingTriggerTries = 0;
        SetTimer(102, 5000);
        WriteMainLogF(1, "[MainCCU] Recv - Dtu %s opCode[%x][%x]nProgramInit[%d] start", name, opcode, lane,
                      nProgramInit.load());
      }
      break;
    }
    case 0x37:
      // Here lparam selects the DTU, not a lane. The status request follows the initialisation
      // after half a second.
      if (lparam == 1) {
        dtu.DtuInitSend(0);
        Sleep(500);
        dtu.RequestDtuCurrentStatusData(0);
      } else if (lparam == 2) {
        dtu.Dtu3InitSend(2);
        Sleep(500);
        dtu.RequestDtuCurrentStatusData3(2);
      } else {
        break;
      }
      WriteMainLogF(1, "[MainCCU] Recv - Dtu SET_DTU_DETECT_LENGTH lane[%ld]", static_cast<long>(lparam));
      break;
    default:
      WriteMainLogF(1, "[MainCCU] Recv - Dtu ControlOPCode break opCode[%x] [%d]", opcode,
                    LOBYTE(static_cast<uintptr_t>(lparam)));
      break;
  }
  return 0;
}
