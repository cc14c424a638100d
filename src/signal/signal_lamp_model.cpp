// The signal-lamp model: lamp verdicts, the lamp-head check, red-phase and blinking
// checks, the configured cycle with its speed fallback and recovery, the yellow time.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "services/file_manage.h"
#include "services/shared_block_lock.h"
#include "settings/local_info_set.h"
#include "settings/shared_word.h"
#include "signal/signal_violation.h"

namespace {

constexpr UINT WM_LANE_MODE_CHANGE = 0x425;
constexpr UINT WM_WATCHDOG = 0x413;
constexpr UINT WM_COMPANION = 0x40F;
// Bit k goes with slot k of the lamp arrays below: red, yellow, left, green. A lamp byte of 5 is
// red with left.
constexpr BYTE kLampBits[4] = {1, 2, 4, 8};

// The DTU mode byte of a remembered lane mode; -1 leaves the byte as it is.
int DtuModeByte(int mode, int bus_state) {
  switch (mode) {
    case 0: return 0;
    case 1: return 1;
    // Lane mode 2 has a byte only in bus states 2 and 3; in any other state the caller keeps the
    // lane's present byte.
    case 2: return bus_state == 2 ? 2 : (bus_state == 3 ? 3 : -1);
    case 3: return 5;
    case 4: return 8;
    case 5: return 4;
    case 6: return 16;
    default: return -1;
  }
}

uint64_t NowMs() { return platform::CurrentClock().NowMs(); }
int64_t NowSec() { return static_cast<int64_t>(platform::CurrentClock().NowMs() / 1000); }

// One more lamp verdict of a kind; the status views read the counts under the block's lock.
void CountLampKind(TrackShareInfo* share, int kind) {
  if (!share) return;
  CShareBlockLock lock(kTrackShareInfoName);
  ++share->nLampKindCount[kind];
}

}  // namespace

// ---- Set-up ----

int CSignalViolation::LampType() const {
  return m_pEnforceSet->m_pLocalMemorySet ? m_pEnforceSet->m_pLocalMemorySet->SIGNLAMP_TYPE : 0;
}

// Puts the lamp verdicts and the cycle model back to the start. Despite their names,
// m_bSignalLampBroken and m_bSignalLampCycleBroken are 1 while things are in order and 0 on a
// fault; m_bSignalNormal stays 0 until a complete lamp head has been seen.
void CSignalViolation::ResetLampState() {
  CLocalInfoSet& s = *m_pEnforceSet;
  m_bSignalNormal = 0;
  m_bSignalLampBroken = 1;
  m_bSignalLampCycleBroken = 1;
  for (int i = 0; i < 4; ++i) {
    m_bLampMiss[i] = 0;
    m_nLampOn[i] = 0;
  }
  s.bVirtualRedSignal[0] = 0;
  s.bVirtualRedSignal[1] = 0;
  m_nLampOffCount = 0;
  m_nLampInvalidCount = 0;
  m_nLongRedCount = 0;
  const CLocalMemorySet* mem = s.m_pLocalMemorySet;
  // In these settings the signal counts as normal from the start, without waiting for the head to
  // be seen.
  if (s.OPERATION_MODE != 0 || (mem && mem->SIGNAL_ALARM_TIME >= 255)) {
    m_bSignalNormal = 1;
    m_bSignalLampBroken = 1;
    m_bSignalLampCycleBroken = 1;
  }
  ShowLampHeadText();
  // The cycle state, shared with the other camera's object.
  SignalLampCycleState& c = s.m_LampCycle;
  c.RecvInitLamp = 0;
  c.nSignalLampIndex = 0;
  c.nSignalLampIndexCurr = 0;
  c.nCycleErrorCount = 0;
  c.bYellowPending = 0;
  if (!mem) return;
  // A cycle length outside 1 to 10 is held to the arrays' ten steps; the loader takes
  // any number from the file.
  const int count = std::clamp(mem->SIGNALLAMP_CYCLE_CNT, 1, 10);
  if (count != mem->SIGNALLAMP_CYCLE_CNT) {
    std::snprintf(m_szText, sizeof(m_szText), "[SignalVOL] SIGNALLAMP_CYCLE_CNT %d 범위 밖: %d로 사용",
                  mem->SIGNALLAMP_CYCLE_CNT, count);
    WriteSignalLog(1, 0, m_szText);
  }
  for (int i = 0; i < count; ++i) {
    // Two arrays run side by side: the configured steps, and in bySignalLampCycleOld the lamps as
    // observed, where 0 means none yet.
    c.bySignalLampCycle[i] = LampByteOfState(mem->SIGNALLAMP_CYCLE[i]);
    c.bySignalLampCycleOld[i] = 0;
  }
}

void CSignalViolation::ShowLampHeadText() {
  const CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
  const int street = mem ? mem->STREET_TYPE : 0;
  const int type = mem ? mem->SIGNLAMP_TYPE : 0;
  const char* text = "";
  if (street == 1 && type == 1) text = "[단일로 3등신호 [적:황:좌] 설정]";
  if (street == 1 && type == 2) text = "[단일로 3등신호 [적:황:직] 설정]";
  if (street == 3 && type == 1) text = "[3차로 3등신호 [적:황:좌] 설정]";
  if (street == 3 && type == 2) text = "[3차로 3등신호 [적:황:직] 설정]";
  if (street == 4 && type == 3) text = "[4차로 4등신호 [적:황:좌:직] 설정]";
  if (m_pView) m_pView->DisplayCaptureTitle(0, 1, text);
}

// Index of the step observed last, as nSignalLampIndexCurr is the slot to fill next. It wraps: of
// 4 steps, slot 2 gives 1 and slot 0 gives 3.
int CSignalViolation::PrevStep() const {
  const CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
  const int count = mem ? std::clamp(mem->SIGNALLAMP_CYCLE_CNT, 1, 10) : 1;
  const int curr = std::clamp(m_pEnforceSet->m_LampCycle.nSignalLampIndexCurr, 0, count - 1);
  return curr == 0 ? count - 1 : curr - 1;
}

bool CSignalViolation::LampIsState(BYTE s) const {
  const CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
  if (!mem || s == 0) return false;
  for (int v : mem->SIGNALLAMP_SET) {
    if (v != 0 && v == s) return true;
  }
  return false;
}

// True once each lamp this head type has was lit at least once since the counts were last cleared.
// Type 1 has no green and type 2 no left.
bool CSignalViolation::HeadSeen() const {
  switch (LampType()) {
    case 1: return m_nLampOn[0] > 0 && m_nLampOn[1] > 0 && m_nLampOn[2] > 0;
    case 2: return m_nLampOn[0] > 0 && m_nLampOn[1] > 0 && m_nLampOn[3] > 0;
    case 3: return m_nLampOn[0] > 0 && m_nLampOn[1] > 0 && m_nLampOn[2] > 0 && m_nLampOn[3] > 0;
    default: return false;
  }
}

void CSignalViolation::PostMain(UINT msg, WPARAM wparam, LPARAM lparam) {
  HWND main = m_hMainWnd;
  if (!main) main = FindWindow(nullptr, m_pEnforceSet->edition().window_title);
  if (main) PostMessage(main, msg, wparam, lparam);
}

// ---- Lamp report ----

void CSignalViolation::SignalLampCycleCheck(int camera, BYTE lamp, char direction, int32_t red_time, BYTE kind) {
  // Takes one lamp report through three stages: the levels and the cycle model, the red-phase
  // check, then the counts behind the lamp verdict. The cycle stage runs first and may change
  // m_bSignalLampBroken, which the verdict texts then show.
  CLocalInfoSet& s = *m_pEnforceSet;
  const CLocalMemorySet* mem = s.m_pLocalMemorySet;
  LocalStatusInfo* status = e_LocalStatusMMF;
  // Entry 0 of bySignalLamp is the lamp byte; entries 1 to 4 are the measured levels in the order
  // of kLampBits. Without the status block they count as 0.
  const int level[4] = {status ? status->bySignalLamp[1] : 0, status ? status->bySignalLamp[2] : 0,
                        status ? status->bySignalLamp[3] : 0, status ? status->bySignalLamp[4] : 0};
  if (m_pFileManage) m_pFileManage->WriteLampLog(camera, lamp, direction, level[0], level[1], level[2], level[3], red_time);
  if (status) status->bySignalLamp[0] = lamp;

  if (mem && mem->SIGNALLAMP_CYCLE_CHECK == 1) {
    const int conf[4] = {mem->LAMP_LEVEL_RED, mem->LAMP_LEVEL_YELLOW, mem->LAMP_LEVEL_LEFT, mem->LAMP_LEVEL_GREEN};
    int lit[4] = {};
    int sum = 0;
    for (int k = 0; k < 4; ++k) {
      // Rebuilds the lamp byte from the lamps that are both reported and at their configured
      // level. Report 5 with a strong red but a weak left gives sum 1, and as 1 is not 5 the
      // report stays out of the cycle model.
      lit[k] = (lamp & kLampBits[k]) && level[k] >= conf[k] ? 1 : 0;
      if (lit[k]) sum += kLampBits[k];
    }
    const int prev = PrevStep();
    const SignalLampCycleState& c = s.m_LampCycle;
    if (direction == 'u' && (camera == 0 || camera == 1)) {
      std::snprintf(m_szText, sizeof(m_szText),
                    "nSignalLampIndexCurr[%d][%d] nCounterCheck4[%d] cam[%d] nSignalLampIndex[%d]", camera,
                    c.nSignalLampIndexCurr, prev, camera, c.nSignalLampIndex);
      WriteSignalLog(1, 0, m_szText);
      if (sum != lamp) {
        std::snprintf(m_szText, sizeof(m_szText), "SignalLampCycleCheck %c, [0x%x][0x%x]  AD[%d %d %d %d] break",
                      direction, lamp, sum, level[0], level[1], level[2], level[3]);
        WriteSignalLog(0, 0, m_szText);
        std::snprintf(m_szText, sizeof(m_szText), "SignalLampCycleCheck AD[%d %d %d %d] on[[%d %d %d %d]] break", conf[0],
                      conf[1], conf[2], conf[3], lit[0], lit[1], lit[2], lit[3]);
        WriteSignalLog(0, 0, m_szText);
      } else {
        std::snprintf(m_szText, sizeof(m_szText), "SignalLampCycleCheck %c, [0x%x][0x%x]  AD[%d %d %d %d]", direction,
                      lamp, sum, level[0], level[1], level[2], level[3]);
        WriteSignalLog(1, 0, m_szText);
        // A lamp equal to the last observed step is a repeat, for instance the same change
        // reported by the second camera; passing it on could move the shared cycle twice.
        if (c.bySignalLampCycleOld[prev] != lamp) {
          std::snprintf(m_szText, sizeof(m_szText), "SignalLampCycleCheck In [0x%x] cam[%d] bySignalLampCycleOld[%d]",
                        lamp, camera, prev);
          WriteSignalLog(1, 0, m_szText);
          CheckSignalLampCycle(camera, lamp);
        }
      }
    } else if (direction == 'v' && camera == 0 && (kind == 0 || kind == 3 || kind == 4)) {
      // This direction counts for camera 0 only, and a report whose levels don't bear it out is
      // dropped without a log line.
      if (sum == lamp) {
        std::snprintf(m_szText, sizeof(m_szText), "SignalLampCycleCheck2 %c, [0x%x]/[0x%x]  AD[%d %d %d %d]", direction,
                      lamp, sum, level[0], level[1], level[2], level[3]);
        WriteSignalLog(1, 0, m_szText);
        if (c.bySignalLampCycleOld[prev] != lamp) {
          std::snprintf(m_szText, sizeof(m_szText), "SignalLampCycleCheck2 [0x%x]", lamp);
          WriteSignalLog(1, 0, m_szText);
          CheckSignalLampCycle(camera, lamp);
        }
      }
    }
  }

  if (s.OPERATION_MODE == 0 && mem && mem->RED_LAMP_CYCLE > 0) CheckRedLampCycle(lamp, direction);

  if (lamp >= 1 && lamp <= 254) {
    for (int k = 0; k < 4; ++k) {
      if (lamp & kLampBits[k]) ++m_nLampOn[k];
    }
    // The three high bits are not lamps. One of them voids the head check: with 0x21 the red
    // counted just above is cleared again, and each lamp must be seen anew before
    // CheckFourLampError sets m_bSignalNormal back to 1.
    for (BYTE mark : {BYTE{32}, BYTE{64}, BYTE{128}}) {
      if (!(lamp & mark)) continue;
      for (int& c : m_nLampOn) c = 0;
      m_bSignalNormal = 0;
      std::snprintf(m_szText, sizeof(m_szText), "Lamp = 신호등 Check~~ [0x%x] m_bSignalNormal[%d]", lamp, 0);
      WriteSignalLog(1, 0, m_szText);
    }
    if (status) status->byLampState = 0;
    m_nLampOffCount = 0;
    m_nLampInvalidCount = 0;
    switch (LampType()) {
      case 1:
        std::snprintf(m_szText, sizeof(m_szText), "Lamp On[R:Y:<-] = %d %d %d", m_nLampOn[0], m_nLampOn[1], m_nLampOn[2]);
        break;
      case 2:
        std::snprintf(m_szText, sizeof(m_szText), "Lamp On[R:Y:G] = %d %d %d", m_nLampOn[0], m_nLampOn[1], m_nLampOn[3]);
        break;
      default:
        std::snprintf(m_szText, sizeof(m_szText), "Lamp On[R:Y:<-:G] = %d %d %d %d", m_nLampOn[0], m_nLampOn[1],
                      m_nLampOn[2], m_nLampOn[3]);
        break;
    }
    // m_szText is the one buffer for all these texts, so the lamp counts must go out before the
    // verdict is formatted into it.
    if (m_pView) m_pView->DisplaySignalText(m_szText);
    WriteSignalLog(0, 0, m_szText);
    if (s.OPERATION_MODE != 0) m_bSignalLampBroken = 1;
    if (m_pView) m_pView->DisplaySignalLampState(0, m_bSignalLampBroken, lamp);
    std::snprintf(m_szText, sizeof(m_szText),
                  m_bSignalNormal == 1 && m_bSignalLampBroken == 1 ? "Lamp:Init=%d, Sts=%d [Signal]"
                                                                   : "Lamp:Init=%d, Sts=%d [Speed!]",
                  m_bSignalNormal, m_bSignalLampBroken);
    WriteSignalLog(0, 0, m_szText);
    if (s.OPERATION_MODE == 0) {
      if (m_pView) {
        if (s.ENF_CAMERA_CNT == 1) {
          m_pView->DisplayText(280, 600, m_szText, 14, 0);
        } else {
          m_pView->DisplayText(353, 500, m_szText, 14, 0);
        }
      }
      // HeadSeen holds here, so this call takes the good branch and sets the verdicts back to 1.
      // This is how a lamp fault ends: when the whole head has been lit since the counts were
      // cleared.
      if (HeadSeen()) CheckFourLampError(0);
      HWND morvik = FindWindow(nullptr, "Morvik");
      if (morvik) PostMessage(morvik, WM_COMPANION, 107, 0);
    }
    return;
  }
  // All lamps off (0) or an invalid report (255).
  int& count = lamp == 0 ? m_nLampOffCount : m_nLampInvalidCount;
  (lamp == 0 ? m_nLampInvalidCount : m_nLampOffCount) = 0;
  // The other kind's count was just cleared, so only four equal reports in a row make a fault: 0,
  // 0, 255, 0 does not. The count goes on from there, so further such reports repeat the verdict.
  if (++count < 4) return;
  if (lamp == 0) {
    std::snprintf(m_szText, sizeof(m_szText), "Lamp = 신호등 OFF [0x%x]", lamp);
    if (status) status->byLampState = 0;
  } else {
    std::snprintf(m_szText, sizeof(m_szText), "Lamp = 신호등 이상~~ [0x%x]", lamp);
    if (status) status->byLampState = 255;
  }
  m_bSignalLampBroken = 0;
  for (int& c : m_nLampOn) c = 0;
  WriteSignalLog(1, 0, m_szText);
  if (m_pView) m_pView->DisplaySignalText(m_szText);
}

// ---- Cycle model ----

void CSignalViolation::SpeedFallback(bool remember, const char* format, int flag_value) {
  // Announces speed mode for all four lanes. With remember set, the present modes are saved for
  // RestoreSignalModes; without it the earlier saved ones are loaded, so that a second fault
  // during a fallback doesn't overwrite them. The format must take five integers: the four modes
  // and the flag.
  CLocalInfoSet& s = *m_pEnforceSet;
  if (remember) {
    for (int i = 0; i < 4; ++i) s.LAMP_ENFORCE_MODE[i] = settings::LoadShared(s.ENFORCE_MODE[i]);
    s.SaveLampEnforceMode();
  } else {
    s.LoadLampEnforceMode();
  }
  std::snprintf(m_szText, sizeof(m_szText), format, s.LAMP_ENFORCE_MODE[0], s.LAMP_ENFORCE_MODE[1],
                s.LAMP_ENFORCE_MODE[2], s.LAMP_ENFORCE_MODE[3], flag_value);
  WriteSignalLog(1, 0, m_szText);
  if (e_DtuStatusMMF) {
    for (int i = 0; i < 4; ++i) e_DtuStatusMMF[0].byEnforceMode[i] = 1;
    // The second unit is written only if the mapping is large enough for two; with a smaller one
    // the write would run past its end.
    if (s.RADAR_NUMBER == 2 && m_hDtuStatusInfo && GetShareMemSize(m_hDtuStatusInfo) >= 2 * kDtuStatusUnit) {
      for (int i = 0; i < 4; ++i) e_DtuStatusMMF[1].byEnforceMode[i] = 1;
    }
  }
  PostMain(WM_LANE_MODE_CHANGE, 21, 0);
}

// Undoes SpeedFallback: the saved lane modes are turned into mode bytes, copied to the DTU blocks
// and announced to the main window, then the fallback flag is cleared and saved.
void CSignalViolation::RestoreSignalModes() {
  CLocalInfoSet& s = *m_pEnforceSet;
  CLocalMemorySet* mem = s.m_pLocalMemorySet;
  s.LoadLampEnforceMode();
  for (int i = 0; i < 4; ++i) {
    const int byte = DtuModeByte(s.LAMP_ENFORCE_MODE[i], settings::LoadShared(s.nBusLaneState));
    if (byte >= 0) settings::StoreShared(s.byLaneEnforceCode[i], static_cast<BYTE>(byte));
  }
  if (e_DtuStatusMMF) {
    for (int i = 0; i < 4; ++i) e_DtuStatusMMF[0].byEnforceMode[i] = settings::LoadShared(s.byLaneEnforceCode[i]);
    if (s.RADAR_NUMBER == 2 && m_hDtuStatusInfo && GetShareMemSize(m_hDtuStatusInfo) >= 2 * kDtuStatusUnit) {
      for (int i = 0; i < 4; ++i) e_DtuStatusMMF[1].byEnforceMode[i] = settings::LoadShared(s.byLaneEnforceCode[i]);
    }
  }
  PostMain(WM_LANE_MODE_CHANGE, 21, 0);
  std::snprintf(m_szText, sizeof(m_szText), "신호모드 변경 %d %d %d %d", s.LAMP_ENFORCE_MODE[0], s.LAMP_ENFORCE_MODE[1],
                s.LAMP_ENFORCE_MODE[2], s.LAMP_ENFORCE_MODE[3]);
  WriteSignalLog(1, 0, m_szText);
  // Recovery starts from zero at the next fallback, and with SIGNALLAMP_CHECK_SAVE at 0 no clean
  // cycles are counted.
  m_nCleanCycles = 0;
  if (mem) {
    mem->SIGNALLAMP_CHECK_SAVE = 0;
    mem->SaveSignalLampCheckSave();
  }
  if (s.OPERATION_MODE == 0) {
    HWND watchdog = FindWindow(nullptr, "Quorrel");
    uintptr_t result = 0;
    if (watchdog) SendMessageTimeout(watchdog, WM_WATCHDOG, 165, 4, SMTO_NORMAL, 2000, &result);
  }
}

// Follows the signal through its cycle using two positions: nSignalLampIndex is the configured
// step expected next, nSignalLampIndexCurr the slot for the next observed lamp. The expected step
// is checked first, then the yellow time, and the observation is recorded last, because both
// checks compare with the lamp recorded before this one.
void CSignalViolation::CheckSignalLampCycle(int camera, BYTE lamp) {
  CLocalInfoSet& s = *m_pEnforceSet;
  CLocalMemorySet* mem = s.m_pLocalMemorySet;
  if (!mem) return;
  SignalLampCycleState& c = s.m_LampCycle;
  const BYTE S = lamp & 0x0F;
  const int count = std::clamp(mem->SIGNALLAMP_CYCLE_CNT, 1, 10);
  if (s.OPERATION_MODE != 0) {
    WriteSignalLog(0, 0, " 검수모드중 SignalLampCycleCheck return");
    return;
  }
  // Only camera 0 may set the starting position; the other camera's reports are dropped until it
  // is known.
  if (c.RecvInitLamp == 0 && camera != 0) {
    WriteSignalLog(0, 0, " 신호등 초기화 Check return");
    return;
  }
  c.nSignalLampIndex = std::clamp(c.nSignalLampIndex, 0, count - 1);
  c.nSignalLampIndexCurr = std::clamp(c.nSignalLampIndexCurr, 0, count - 1);
  auto advance = [&](int& index) { index = index + 1 >= count ? 0 : index + 1; };

  if (c.RecvInitLamp == 0) {
    for (int i = 0; i < count; ++i) {
      if (c.bySignalLampCycle[i] != S) continue;
      std::snprintf(m_szText, sizeof(m_szText), "최초 신호등 index[%d]-%x %s", i, S, LampStateName(S));
      WriteSignalLog(1, 0, m_szText);
      // The expected step goes one ahead while the recording slot stays at i, as the recording
      // part below is what fills slot i and moves on. Found at step 3 of 4, the next expected step
      // is 0.
      c.nSignalLampIndex = i + 1 >= count ? 0 : i + 1;
      c.nSignalLampIndexCurr = i;
      c.bySignalLampCycleOld[i] = S;
      c.RecvInitLamp = 1;
      const BYTE before = c.bySignalLampCycle[i == 0 ? count - 1 : i - 1];
      std::snprintf(m_szText, sizeof(m_szText), "최초 신호등 RecvInitLamp[%d] bySignalLampCycle[%x] %s", 1, before,
                    LampStateName(before));
      WriteSignalLog(0, 0, m_szText);
      break;
    }
  } else {
    const BYTE E = c.bySignalLampCycle[c.nSignalLampIndex];
    if (S == E) {
      std::snprintf(m_szText, sizeof(m_szText), "신호등주기 체크 Index[%d] SignalLampCycle[%x]-CurrStatus[%x] %s",
                    c.nSignalLampIndex, E, S, LampStateName(S));
      WriteSignalLog(1, 0, m_szText);
      const bool wide = S == 0x08 || S == 0x0C;
      std::snprintf(m_szText, sizeof(m_szText),
                    wide ? "신호등주기 체크 Index[%d]  SignalLampCycle[%x]-byCurrStatus[%x] %s 정상"
                         : "신호등주기 체크 Index[%d] SignalLampCycle[%x]-byCurrStatus[%x] %s 정상",
                    c.nSignalLampIndex, E, S, LampStateName(S));
      WriteSignalLog(1, 0, m_szText);
      advance(c.nSignalLampIndex);
      m_bSignalLampCycleBroken = 1;
      // A match wipes earlier errors, so only errors without a match between them add up to the
      // limit.
      c.nCycleErrorCount = 0;
    } else {
      const bool found = LampIsState(S);
      std::snprintf(m_szText, sizeof(m_szText), "신호등주기 체크 bFindSignal [%d]", found ? 1 : 0);
      WriteSignalLog(0, 0, m_szText);
      // A lamp outside SIGNALLAMP_SET is passed over and not counted as a cycle error; the return
      // also skips the yellow and recording parts.
      if (!found) {
        std::snprintf(m_szText, sizeof(m_szText), "신호등주기 체크 Index[%d] SignalLampCycle[%x]-CurrStatus[%x] return",
                      c.nSignalLampIndex, E, S);
        WriteSignalLog(0, 0, m_szText);
        return;
      }
      // The last observed lamp seen again isn't an error either: the cycle simply has not moved.
      if (c.bySignalLampCycleOld[PrevStep()] == S) {
        std::snprintf(m_szText, sizeof(m_szText), "신호등주기 체크 Index[%d] SignalLampCycle[%x]-CurrStatus[%x] return2",
                      c.nSignalLampIndex, E, S);
        WriteSignalLog(0, 0, m_szText);
        return;
      }
      ++c.nCycleErrorCount;
      // Below the limit the expected step moves on all the same, so one wrong lamp isn't held
      // against the next. With SIGNALLAMP_ERROR_CNT at 3, two errors are logged and the third goes
      // to the fallback.
      if (c.nCycleErrorCount < mem->SIGNALLAMP_ERROR_CNT) {
        std::snprintf(m_szText, sizeof(m_szText), "신호등주기 체크 Index[%d] 설정신호등[%s]-현재신호등[%s] E[%d/%d] 체크",
                      c.nSignalLampIndex, LampStateName(E), LampStateName(S), c.nCycleErrorCount,
                      mem->SIGNALLAMP_ERROR_CNT);
        WriteSignalLog(1, 0, m_szText);
        advance(c.nSignalLampIndex);
        m_bSignalLampCycleBroken = 1;
      } else {
        m_bSignalLampCycleBroken = 0;
        std::snprintf(m_szText, sizeof(m_szText),
                      "신호등주기 체크 m_bSignalLampCycleBroken[%d] Index[%d] 설정신호등[%s]-현재신호등[%s] 체크", 0,
                      c.nSignalLampIndex, LampStateName(E), LampStateName(S));
        WriteSignalLog(1, 0, m_szText);
        // If a yellow-time fault is still open, the modes were saved then and are only loaded
        // here.
        SpeedFallback(mem->YELLOWLAMP_CHECK_SAVE == 0, "현재모드 %d %d %d %d YellowCheck[%d]",
                      mem->YELLOWLAMP_CHECK_SAVE);
        WriteSignalLog(1, 0, "속도모드 변경");
        m_nCleanCycles = 0;
        mem->SIGNALLAMP_CHECK_SAVE = 1;
        mem->SaveSignalLampCheckSave();
        // The fault now lives on in SIGNALLAMP_CHECK_SAVE and the model starts anew: the cycle
        // flag goes back to 1, and the next report of camera 0 that matches a step gives the
        // position.
        c.RecvInitLamp = 0;
        c.nCycleErrorCount = 0;
        m_bSignalLampCycleBroken = 1;
        std::snprintf(m_szText, sizeof(m_szText), "신호등주기 초기화 m_bSignalLampCycleBroken[%d],RecvInitLamp[%d]", 1, 0);
        WriteSignalLog(1, 0, m_szText);
      }
    }
  }

  // Yellow time.
  if (mem->SIGNALLAMP_YELLOW_TIME_CHECK == 1) {
    const int prev = PrevStep();
    // Yellow alone starts the clock; red with yellow (3) doesn't. The comparison works because
    // this lamp has not been recorded yet, and once it has, a repeated yellow doesn't restart the
    // time.
    if (S == 2 && c.bySignalLampCycleOld[prev] != 2) {
      c.nYellowStart = NowMs();
      c.bYellowPending = 1;
      std::snprintf(m_szText, sizeof(m_szText), "황색 시작[%d] %x", 1, S);
      WriteSignalLog(1, 0, m_szText);
      if (m_pView) m_pView->DisplaySignalCycleTextTwo(m_szText);
    } else if (S != 2 && c.bYellowPending == 1) {
      // The first lamp other than yellow alone that gets this far ends the time; the pending flag
      // is cleared so later lamps don't measure again.
      c.nYellowEnd = NowMs();
      const double seconds = static_cast<double>(c.nYellowEnd - c.nYellowStart) / 1000.0;
      std::snprintf(m_szText, sizeof(m_szText), "황색 시간 : %.3f %x", seconds, S);
      WriteSignalLog(1, 0, m_szText);
      if (m_pView) m_pView->DisplaySignalCycleTextTwo(m_szText);
      c.bYellowPending = 0;
      // A yellow must be shorter than the configured seconds: with a limit of 5, 3.250 passes and
      // 5.000 is a fault.
      if (seconds < mem->SIGNALLAMP_YELLOW_TIME) {
        if (mem->YELLOWLAMP_CHECK_SAVE == 1) {
          ++m_nYellowProved;
          // After a yellow fault three short yellows have to follow before it is lifted; a long
          // one in between sets the count back to 0.
          if (m_nYellowProved < 3) {
            std::snprintf(m_szText, sizeof(m_szText), "황색 %.3f 황색체크[%d/3] no", seconds, m_nYellowProved);
            WriteSignalLog(1, 0, m_szText);
          } else {
            mem->YELLOWLAMP_CHECK_SAVE = 0;
            mem->SaveYellowLampCheckSave();
            std::snprintf(m_szText, sizeof(m_szText), "황색 %.3f 황색체크[%d/3] ok", seconds, m_nYellowProved);
            WriteSignalLog(1, 0, m_szText);
            std::snprintf(m_szText, sizeof(m_szText), "황색 체크 완료[%d]", 0);
            WriteSignalLog(1, 0, m_szText);
            m_nCleanCycles = 0;
            // Set to 1 so that the second stage can begin: proven yellows alone don't end speed
            // mode, as three clean cycles must still be counted before RestoreSignalModes runs.
            mem->SIGNALLAMP_CHECK_SAVE = 1;
            mem->SaveSignalLampCheckSave();
            c.RecvInitLamp = 0;
            m_bSignalLampCycleBroken = 1;
          }
        }
      } else {
        m_bSignalLampBroken = 0;
        std::snprintf(m_szText, sizeof(m_szText), "[황색 %.3f > %d] m_bSignalLampBroken [%d] check", seconds,
                      mem->SIGNALLAMP_YELLOW_TIME, 0);
        WriteSignalLog(1, 0, m_szText);
        SpeedFallback(mem->SIGNALLAMP_CHECK_SAVE == 0, "현재모드2 %d %d %d %d nSignalCheckSave[%d]",
                      mem->SIGNALLAMP_CHECK_SAVE);
        m_nYellowProved = 0;
        mem->YELLOWLAMP_CHECK_SAVE = 1;
        mem->SaveYellowLampCheckSave();
        m_nCleanCycles = 0;
        mem->SIGNALLAMP_CHECK_SAVE = 1;
        mem->SaveSignalLampCheckSave();
        c.RecvInitLamp = 0;
        m_bSignalLampCycleBroken = 1;
        std::snprintf(m_szText, sizeof(m_szText), "황색 %.3f -> 속도모드 변경 황색체크[%d] 신호등체크[%d]", seconds,
                      mem->YELLOWLAMP_CHECK_SAVE, mem->SIGNALLAMP_CHECK_SAVE);
        if (m_pView) m_pView->DisplaySignalCycleTextOne(m_szText);
        WriteSignalLog(1, 0, m_szText);
      }
    }
  }

  // Recording of the observed cycle and the return to signal mode.
  char prepared[160] = {};
  // Skipped when a step above cleared RecvInitLamp, so the lamp that led to a fallback isn't
  // recorded.
  if (c.RecvInitLamp == 1) {
    if (m_bSignalLampCycleBroken == 0) {
      std::snprintf(prepared, sizeof(prepared), "Lamp:Cycle=%d [Speed!]", 0);
    } else if (LampIsState(S)) {
      WriteSignalLog(0, 0, "신호등주기 체크 bFindSignal2 [1]");
      if (c.bySignalLampCycleOld[PrevStep()] != S) {
        std::snprintf(prepared, sizeof(prepared), "Cycle=%d [Signal] %s", 1, LampStateName(S));
        std::snprintf(m_szText, sizeof(m_szText), "Cycle = nSignalLampIndexCurr[%d] -- %d ", camera,
                      c.nSignalLampIndexCurr);
        WriteSignalLog(0, 0, m_szText);
        c.bySignalLampCycleOld[c.nSignalLampIndexCurr] = S;
        ++c.nSignalLampIndexCurr;
        std::snprintf(m_szText, sizeof(m_szText), "Cycle = nSignalLampIndexCurr[%d] ++ %d ", camera,
                      c.nSignalLampIndexCurr);
        WriteSignalLog(0, 0, m_szText);
        // A filled last slot is one full round: of 4 steps, 3 becomes 4 and then 0. Rounds count
        // towards recovery only while the cycle fault is stored and no yellow fault is open.
        if (c.nSignalLampIndexCurr >= count) {
          c.nSignalLampIndexCurr = 0;
          if (mem->SIGNALLAMP_RECOVER_MODE_USE == 1 && mem->SIGNALLAMP_CHECK_SAVE == 1 &&
              mem->YELLOWLAMP_CHECK_SAVE == 0) {
            ++m_nCleanCycles;
            std::snprintf(m_szText, sizeof(m_szText), "신호등주기 정상체크 %d cnt", m_nCleanCycles);
            WriteSignalLog(1, 0, m_szText);
            if (m_nCleanCycles >= 3) RestoreSignalModes();
          }
        }
      }
    }
  }
  if (prepared[0]) {
    WriteSignalLog(0, 0, prepared);
    if (m_pView) m_pView->DisplaySignalCycleTextOne(prepared);
  }
  std::snprintf(m_szText, sizeof(m_szText), "Lamp:Cycle = m_bSignalLampCycleBroken %d ", m_bSignalLampCycleBroken);
  WriteSignalLog(0, 0, m_szText);
  std::snprintf(m_szText, sizeof(m_szText), "Lamp:Cycle = nSignalLampIndexCurr[%d] %d ", camera, c.nSignalLampIndexCurr);
  WriteSignalLog(0, 0, m_szText);
}

// ---- Lamp head, red phase, lamp kind ----

void CSignalViolation::CheckFourLampError(int clear) {
  // Judges the lamp head from the counts since they were last cleared; with OPERATION_MODE other
  // than 0 it just clears them.
  CLocalInfoSet& s = *m_pEnforceSet;
  if (s.OPERATION_MODE != 0) {
    for (int k = 0; k < 4; ++k) {
      m_bLampMiss[k] = 0;
      m_nLampOn[k] = 0;
    }
    return;
  }
  const int type = LampType();
  bool head[4] = {false, false, false, false};
  switch (type) {
    case 1: head[0] = head[1] = head[2] = true; break;
    case 2: head[0] = head[1] = head[3] = true; break;
    case 3: head[0] = head[1] = head[2] = head[3] = true; break;
    default: return;
  }
  LocalStatusInfo* status = e_LocalStatusMMF;
  bool all_seen = true;
  // A lamp the head type lacks counts as seen, so with type 1 a missing green is no fault.
  for (int k = 0; k < 4; ++k) all_seen = all_seen && (!head[k] || m_nLampOn[k] >= 1);
  if (all_seen) {
    m_bSignalNormal = 1;
    m_bSignalLampBroken = 1;
    for (int& m : m_bLampMiss) m = 0;
    if (type == 3) {
      std::snprintf(m_szText, sizeof(m_szText), "4등[%d]/[%d]/[%d] R[%d], Y[%d], L[%d], G[%d] \n", type, m_bSignalNormal,
                    m_bSignalLampBroken, m_nLampOn[0], m_nLampOn[1], m_nLampOn[2], m_nLampOn[3]);
      WriteSignalLog(0, 0, m_szText);
    }
    if (clear == 1) {
      for (int& c : m_nLampOn) c = 0;
    }
  } else {
    static const BYTE kFault[4] = {0x21, 0x41, 0x66, 0x88};
    for (int& m : m_bLampMiss) m = 0;
    int missing = 0;
    int in_head = 0;
    for (int k = 0; k < 4; ++k) {
      if (!head[k]) continue;
      ++in_head;
      if (m_nLampOn[k] != 0) continue;
      ++missing;
      m_bLampMiss[k] = 1;
      m_bSignalLampBroken = 0;
      // Each missing lamp overwrites the byte, so the last one decides: yellow and left missing
      // leave 0x66. If the whole head is missing, the byte is 0 instead.
      if (status) status->bySignalLamp[0] = kFault[k];
    }
    if (missing == in_head && status) status->bySignalLamp[0] = 0;
    if (type == 3) {
      std::snprintf(m_szText, sizeof(m_szText), "4등[%d] R[%d], Y[%d], L[%d], G[%d] \n", type, m_nLampOn[0],
                    m_nLampOn[1], m_nLampOn[2], m_nLampOn[3]);
      WriteSignalLog(0, 0, m_szText);
    }
    for (int& c : m_nLampOn) c = 0;
  }
  const BYTE shown = status ? status->bySignalLamp[0] : 0;
  const bool any_miss = m_bLampMiss[0] || m_bLampMiss[1] || m_bLampMiss[2] || m_bLampMiss[3];
  if (any_miss) {
    std::snprintf(m_szText, sizeof(m_szText), "Lamp Error [%d] R[%d], Y[%d], L[%d], G[%d] \n", type, m_bLampMiss[0],
                  m_bLampMiss[1], m_bLampMiss[2], m_bLampMiss[3]);
    WriteSignalLog(0, 0, m_szText);
    ShowLampSpeedOnly();
  }
  if (m_pView) m_pView->DisplaySignalLampState(0, m_bSignalLampBroken, shown);
}

void CSignalViolation::ShowLampSpeedOnly() {
  std::snprintf(m_szText, sizeof(m_szText), "Lamp:Init=%d,Sts=%d  ", m_bSignalNormal, m_bSignalLampBroken);
  std::string text = m_szText;
  static const char* const kNames[4] = {"E_Red[Speed!]", "E_Yellow[Speed!]", "E_Left[Speed!]", "E_Direct[Speed!]"};
  for (int k = 0; k < 4; ++k) {
    if (m_bLampMiss[k]) {
      text += kNames[k];
      break;
    }
  }
  WriteSignalLog(0, 0, text.c_str());
}

// Looks for reds that follow each other too quickly with no other lamp reported in this direction
// between them.
void CSignalViolation::CheckRedLampCycle(BYTE lamp, char direction) {
  if (direction != 'u') return;
  const CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
  const int cycle = mem ? mem->RED_LAMP_CYCLE : 0;
  const int needed = mem ? mem->RED_LAMP_CYCLE_CNT : 5;
  if (lamp == 1) {
    const int64_t now = NowSec();
    if (m_nLastRedOnset != 0) {
      const int64_t gap = now - m_nLastRedOnset;
      // Both conditions are needed. With a cycle of 30 s and a count of 5, counting from the very
      // first red, the run is 5 when the sixth red arrives, and a gap of 20 s then raises the
      // alarm. The head has to be seen again afterwards.
      if (cycle > gap && m_nRedOnsetRun >= needed) {
        m_bSignalNormal = 0;
        for (int& c : m_nLampOn) c = 0;
        std::snprintf(m_szText, sizeof(m_szText), "RED Lamp Cycle ERROR...[Set:%d > R_Time:%d]", cycle,
                      static_cast<int>(gap));
        WriteSignalLog(1, 0, m_szText);
        if (m_pStatus) m_pStatus->SetSignalText(0, m_szText);
        if (m_pView) m_pView->DisplayText(10, 100, m_szText, 12, 1);
      }
      m_nLastRedOnset = now;
      ++m_nRedOnsetRun;
      m_nRedPlusCount = 0;
    } else {
      m_nLastRedOnset = now;
      m_nRedPlusCount = 0;
      m_nRedOnsetRun = 1;
    }
    return;
  }
  // Red with yellow (3) or red with green (9). The sixth such report since the last red alone, or
  // since the last alarm, is taken as flicker and sets the verdict to 0.
  if (lamp == 3 || lamp == 9) {
    ++m_nRedPlusCount;
    std::snprintf(m_szText, sizeof(m_szText), "RED + Lamp 깜빡임 nSameLampCnt...[Lamp:%d]", m_nRedPlusCount);
    WriteSignalLog(0, 0, m_szText);
    if (m_nRedPlusCount > 5) {
      m_bSignalLampBroken = 0;
      for (int& c : m_nLampOn) c = 0;
      m_nRedPlusCount = 0;
      std::snprintf(m_szText, sizeof(m_szText), "RED + Lamp 깜빡임 현상 발생...[Lamp:%d]", lamp);
      WriteSignalLog(1, 0, m_szText);
      if (m_pStatus) m_pStatus->SetSignalText(0, m_szText);
      if (m_pView) m_pView->DisplayText(10, 100, m_szText, 12, 1);
    }
  }
  // Another lamp breaks the run of reds, while m_nLastRedOnset stays for the next gap.
  m_nRedOnsetRun = 1;
}

void CSignalViolation::CheckSignalLampKind(int camera, BYTE code) {
  const CLocalInfoSet& s = *m_pEnforceSet;
  if (s.THIS_PROGRAM_KIND == 2) return;
  // A camera outside the mapped block gives null, and CountLampKind then counts nothing while the
  // messages still go out.
  TrackShareInfo* share = e_TrackShareMMF && camera >= 0 && camera < m_nShareCameras ? &e_TrackShareMMF[camera] : nullptr;
  const char* text = nullptr;
  if (code != 0) {
    // Kinds 5, 1, 3 and 6 go to counts 0 to 3; kind 0, like code 0, ends in count 4 with a
    // message, and other kinds are ignored. Without a lookup function each code is treated as kind
    // 0.
    const int kind = m_LaneFileKind ? m_LaneFileKind(code) : 0;
    switch (kind) {
      case 5:
        CountLampKind(share, 0);
        return;
      case 1:
        CountLampKind(share, 1);
        return;
      case 3:
        CountLampKind(share, 2);
        return;
      case 6:
        CountLampKind(share, 3);
        return;
      case 0: {
        std::snprintf(m_szText, sizeof(m_szText), "SL = 알수 없구나 ! [0x%x]", code);
        WriteSignalLog(0, 0, m_szText);
        switch (LampType()) {
          case 1: text = "3등 신호 [적 황 좌]"; break;
          case 2: text = "3등 신호 [적 황 직]"; break;
          case 3: text = "4등 신호 [적 황 좌 직]"; break;
          default: text = ""; break;
        }
        break;
      }
      default: return;
    }
  } else {
    text = "신호 제어기 이상 !!";
  }
  CountLampKind(share, 4);
  if (m_pStatus) m_pStatus->SetMessageText(camera, text);
}
