// The DTU host commands, the answer frame, the radar speed triggers and the settings
// download and apply.
#include <cstring>

#include "links/dtu/dtu_control.h"
#include "links/dtu/dtu_text.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "services/link_frame.h"
#include "settings/local_info_set.h"

using dtu::Fmt;

namespace {

// Handed through BuildAndQueue to PushTx. Both formats must keep the same four conversions in the
// same order, because either may be used with the same arguments.
constexpr const char* kQueueTrace1 = "DtuId[%d] S: %d, e: %d, opCode:%x";
constexpr const char* kQueueTrace3 = "DtuId3[%d] S: %d, e: %d, opCode:%x";

// Cuts to one byte by wrapping, so 260 is sent as 4. StatusAnswer applies the same cut before it
// compares, and the two must stay alike.
BYTE Low(int value) { return static_cast<BYTE>(value & 0xFF); }

bool ValidLink(int link) { return link >= 0 && link < CDtuControl::kLinkCount; }

}  // namespace

// Texts of the four senders of the settings record.
struct DtuSettingTexts {
  // This text and the next are null in the two dialog sets, so those sets may be used only with
  // refresh false.
  const char* trigger;   // m_nTriggerType, byTriggerOccur, byDayNightMode of the record (refresh only)
  const char* copy;      // byTriggerOccur, byDayNightMode of the copy (refresh only)
  const char* mode;      // lane code, lane mode
  const char* download;
  const char* sent;      // opcode
};

namespace {

constexpr DtuSettingTexts kSettingData1 = {
    "[Dtu] ControlDtuSettingData m_nTriggerType[%d]/byTriggerOccur[%d], e_DtuStatusMMF[nDtuNum1].byDayNightMode[%d]",
    "[Dtu] ControlDtuSettingData DtuSetData.byTriggerOccur[%d]/DtuSetData.byDayNightMode[%d]",
    "[Dtu] ControlDtuSettingData nEnforceMode[%d/%d]", "Download DET SETTING Data... \n",
    "[MainDtu] >>> ControlDtuSettingData : %x >>> "};
constexpr DtuSettingTexts kSettingData3 = {
    "[Dtu3] ControlDtuSettingData3 m_nTriggerType[%d]/byTriggerOccur[%d], e_DtuStatusMMF[nDtuNum2]byDayNightMode[%d]",
    "[Dtu3] ControlDtuSettingData3 DtuSetData.byTriggerOccur[%d]/DtuSetData.byDayNightMode[%d]",
    "[Dtu3] ControlDtuSettingData3 nEnforceMode[%d/%d]", "Download DTU3 SETTING Data... \n",
    "[MainDtu3] >>> ControlDtuSettingData3 : %x >>> "};
// The dialog senders skip the refresh step, so its two texts are left null.
constexpr DtuSettingTexts kSettingSend1 = {nullptr, nullptr, "[Dtu] ControlDtuSettingDataSend nEnforceMode[%d/%d]",
                                        "Dtu Dialog SETTING Data... \n",
                                        "[MainDtu] >>> ControlDtuSettingDataSend : %x >>> "};
constexpr DtuSettingTexts kSettingSend3 = {nullptr, nullptr, "[Dtu3] ControlDtuSettingDataSend3 nEnforceMode[%d/%d]",
                                        "Dtu3 Dialog SETTING Data... \n",
                                        "[MainDtu3] >>> ControlDtuSettingDataSend3 : %x >>> "};

// The DTU lane code of a configured lane mode, as the bus-lane rebuild sets it; 0 for
// modes that keep their code.
BYTE BusLaneCode(int mode) {
  // The reverse of EnforceModeOfCode for the listed modes: mode 3 gives code 5, which reads back
  // as mode 3. Mode 2 yields 0, because codes 2 and 3 both map to it and the stored code has to
  // decide.
  switch (mode) {
    case 1: return 1;
    case 3: return 5;
    case 4: return 8;
    case 5: return 4;
    case 6: return 16;
    default: return 0;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Frames.

bool CDtuControl::BuildAndQueue(int link, BYTE opcode, const BYTE* data, int n, const char* trace_format) {
  BYTE frame[kTxFrameSize];
  const int length = SerialLinkFrame::Build(opcode, data, n, frame, sizeof(frame));
  // A length of 0 means that no frame was built; nothing is queued and the caller gets false.
  if (length == 0) return false;
  return PushTx(link, opcode, length, frame, trace_format);
}

// The log line tells that the command was handed over, not that the DTU took it; acceptance
// arrives later as an answer with the same opcode.
void CDtuControl::QueueCommand(Dtu dtu, int link, BYTE opcode, const BYTE* data, int n, const char* text_format) {
  BuildAndQueue(link, opcode, data, n, dtu == Dtu::kOne ? kQueueTrace1 : kQueueTrace3);
  char text[160];
  Fmt(text, text_format, opcode);
  OutputDebugString(text);
  ShowDtuControlLog(text);
  Log(text);
}

void CDtuControl::SendResponse(Dtu dtu, int link, BYTE opcode, BYTE status, BYTE code) {
  // Same layout as the acknowledgements the station receives: status first, then code.
  const BYTE data[2] = {status, code};
  BuildAndQueue(link, opcode, data, 2, dtu == Dtu::kOne ? kQueueTrace1 : kQueueTrace3);
  char text[96];
  Fmt(text, dtu == Dtu::kOne ? "[MainDtu] SendResponseStatusMessage : %x >>> " : "[MainDtu3] SendResponseStatusMessage3 : %x >>> ",
      opcode);
  OutputDebugString(text);
  // Unlike a command, a response is not written through Log.
  ShowDtuControlLog(text);
}

void CDtuControl::SendResponseStatusMessage(int link, BYTE opcode, BYTE status, BYTE code) {
  SendResponse(Dtu::kOne, link, opcode, status, code);
}

void CDtuControl::SendResponseStatusMessage3(int link, BYTE opcode, BYTE status, BYTE code) {
  SendResponse(Dtu::kThree, link, opcode, status, code);
}

// ---------------------------------------------------------------------------------------
// Host commands.

void CDtuControl::RequestDtuCurrentStatusData(int link) {
  if (!ValidLink(link)) return;
  // Set before the frame is queued, so that a quick answer, which writes 1, cannot be overwritten
  // by this 2.
  bStatusWait[link] = 2;
  const BYTE zero = 0;
  QueueCommand(Dtu::kOne, link, 0x01, &zero, 1, "[MainDtu] >>> RequestDtuCurrentStatusData : %x >>> ");
}

void CDtuControl::RequestDtuCurrentStatusData3(int link) {
  if (!ValidLink(link)) return;
  bStatusWait[link] = 2;
  const BYTE zero = 0;
  QueueCommand(Dtu::kThree, link, 0x01, &zero, 1, "[MainDtu3] >>> RequestDtuCurrentStatusData3 : %x >>> ");
}

void CDtuControl::RequestTrafficInfoData(int link) {
  if (!ValidLink(link)) return;
  char text[128];
  // The flag works as a handshake: an answer sets it and a request clears it. Finding 0 here means
  // that the previous request is still open.
  const INT answered = bTrafficAnswered[link].load();
  if (answered != 0) {
    // Cleared before queueing; cleared afterwards, it could wipe out an answer that had already
    // come in.
    bTrafficAnswered[link] = 0;
    const BYTE zero = 0;
    BuildAndQueue(link, 0x02, &zero, 1, kQueueTrace1);
    Fmt(text, "[MainDtu] >>> RequestTrafficInfoData : %x , Dtu Status[%d] >>> ", 0x02, bTrafficAnswered[link].load());
    OutputDebugString(text);
    ShowDtuControlLog(text);
    // The watchdog part below is for the unanswered case alone.
    return;
  }
  // No status or traffic answer since the last request: the DTU stopped answering.
  Log(Fmt(text, "** DTU 상태 점검 Dtu[%d] **", answered));
  // Holds up the calling thread, as does SendMessage, which returns only after the window has
  // processed the message.
  Sleep(100);
  // Nothing happens when no window has that title. No request is queued on this path and the flag
  // stays 0, so later calls come here too until a status or traffic answer sets it.
  if (HWND watchdog = FindWindow(nullptr, kQuorrelTitle)) SendMessage(watchdog, WM_DTU_WATCHDOG_413, 165, 6);
}

// Taking the address of the parameter is enough, since QueueCommand builds the frame before it
// returns. The same holds for the other one-byte commands.
void CDtuControl::ControlLoopConnetData(int link, BYTE value) {
  QueueCommand(Dtu::kOne, link, 0x12, &value, 1, "[MainDtu] >>> ControlLoopConnetData : %x >>> ");
}
void CDtuControl::ControlTargetLaneSetData(int link, BYTE value) {
  QueueCommand(Dtu::kOne, link, 0x13, &value, 1, "[MainDtu] >>> ControlTargetLaneSetData : %x >>> ");
}
// One byte per lane in lane order; the caller's pointer must cover four bytes.
void CDtuControl::ControlSignalInfoSetData(int link, const BYTE* lanes4) {
  const dtu::Payload<4> p(4, lanes4);
  QueueCommand(Dtu::kOne, link, 0x14, p.b, 4, "[MainDtu] >>> ControlSignalInfoSetData : %x >>> ");
}
void CDtuControl::ControlEnforceModeSetData(int link, const BYTE* lanes4) {
  const dtu::Payload<4> p(4, lanes4);
  QueueCommand(Dtu::kOne, link, 0x15, p.b, 4, "[MainDtu] >>> ControlEnforceModeSetData : %x >>> ");
}
void CDtuControl::ControlSignalModeSetData(int link, BYTE value) {
  QueueCommand(Dtu::kOne, link, 0x16, &value, 1, "[MainDtu] >>> ControlSignalModeSetData : %x >>> ");
}
// LevelAnswer receives the reply and stores the levels only while byLevelReportOn is non-zero;
// this command does not change that flag.
void CDtuControl::RequestSignalLevelSetData(int link, BYTE value) {
  QueueCommand(Dtu::kOne, link, 0x17, &value, 1, "[MainDtu] >>> RequestSignalLevelSetData : %x >>> ");
}
// The command has no argument, so a single zero byte fills the payload, as in the status and
// traffic requests.
void CDtuControl::ControlSoftwareResetData(int link) {
  const BYTE zero = 0;
  QueueCommand(Dtu::kOne, link, 0x18, &zero, 1, "[MainDtu] >>> ControlSoftwareResetData : %x >>> \n");
}
void CDtuControl::ControlDtuImageCap(int link, BYTE value) {
  QueueCommand(Dtu::kOne, link, 0x19, &value, 1, "[MainDtu] >>> ControlDtuImageCap : %x >>> ");
}
void CDtuControl::ControlSoftwareTriggerData(int link, BYTE value) {
  QueueCommand(Dtu::kOne, link, 0x21, &value, 1, "[MainDtu] >>> ControlSoftwareTriggerData : %x >>> ");
}
void CDtuControl::ControlOneTriggerData(int link, BYTE value) {
  QueueCommand(Dtu::kOne, link, 0x22, &value, 1, "[MainDtu] >>> ControlOneTriggerData : %x >>> ");
}

// The commands for the other DTU use the same opcodes and payloads; the Dtu value changes the
// queue trace, and the text names the sender.
void CDtuControl::ControlLoopConnetData3(int link, BYTE value) {
  QueueCommand(Dtu::kThree, link, 0x12, &value, 1, "[MainDtu3] >>> ControlLoopConnetData3 : %x >>> ");
}
void CDtuControl::ControlTargetLaneSetData3(int link, BYTE value) {
  QueueCommand(Dtu::kThree, link, 0x13, &value, 1, "[MainDtu3] >>> ControlTargetLaneSetData3 : %x >>> ");
}
void CDtuControl::ControlSignalInfoSetData3(int link, const BYTE* lanes4) {
  const dtu::Payload<4> p(4, lanes4);
  QueueCommand(Dtu::kThree, link, 0x14, p.b, 4, "[MainDtu3] >>> ControlSignalInfoSetData3 : %x >>> ");
}
void CDtuControl::ControlEnforceModeSetData3(int link, const BYTE* lanes4) {
  const dtu::Payload<4> p(4, lanes4);
  QueueCommand(Dtu::kThree, link, 0x15, p.b, 4, "[MainDtu3] >>> ControlEnforceModeSetData3 : %x >>> ");
}
void CDtuControl::ControlSignalModeSetData3(int link, BYTE value) {
  QueueCommand(Dtu::kThree, link, 0x16, &value, 1, "[MainDtu3] >>> ControlSignalModeSetData3 : %x >>> ");
}
void CDtuControl::RequestSignalLevelSetData3(int link, BYTE value) {
  QueueCommand(Dtu::kThree, link, 0x17, &value, 1, "[MainDtu3] >>> RequestSignalLevelSetData3 : %x >>> ");
}
void CDtuControl::ControlSoftwareResetData3(int link) {
  const BYTE zero = 0;
  QueueCommand(Dtu::kThree, link, 0x18, &zero, 1, "[MainDtu3] >>> ControlSoftwareResetData3 : %x >>> \n");
}
void CDtuControl::ControlSoftwareTriggerData3(int link, BYTE value) {
  QueueCommand(Dtu::kThree, link, 0x21, &value, 1, "[MainDtu3] >>> ControlSoftwareTriggerData : %x >>> ");
}
void CDtuControl::ControlOneTriggerData3(int link, BYTE value) {
  QueueCommand(Dtu::kThree, link, 0x22, &value, 1, "[MainDtu3] >>> ControlOneTriggerData3 : %x >>> ");
}

// ---------------------------------------------------------------------------------------
// Radar speed triggers of links 2 and 4.

void CDtuControl::SpeedTrigger(int link, const RadarSpeedTrigger* trigger, const char* text_format) {
  if (trigger == nullptr) return;
  // The structure goes out byte for byte, so its layout is the wire format: a new field or padding
  // would change the frame. The null format takes the place of the queue trace text.
  BuildAndQueue(link, 0x23, reinterpret_cast<const BYTE*>(trigger), sizeof(RadarSpeedTrigger), nullptr);
  char text[128];
  Fmt(text, text_format, 0x23, trigger->byLane, trigger->bySpeed, trigger->byDistance, trigger->byDistanceCm,
      trigger->byTrackId);
  // Without a local memory set, or with debug view off, the trace is skipped; the control log gets
  // the line either way.
  if (m_pEnforceSet->m_pLocalMemorySet && m_pEnforceSet->m_pLocalMemorySet->bDebugView) OutputDebugString(text);
  ShowDtuControlLog(text);
}

void CDtuControl::ControlSpeedTriggerData2(int link, const RadarSpeedTrigger* trigger) {
  SpeedTrigger(link, trigger, "[MainDtu2] >>> ControlSpeedTriggerData2 : %x %d %d %d, %d, %d >>> ");
}

void CDtuControl::ControlSpeedTriggerData4(int link, const RadarSpeedTrigger* trigger) {
  SpeedTrigger(link, trigger, "[MainDtu4] >>> ControlSpeedTriggerData4 : %x %d %d %d, %d, %d >>> ");
}

// ---------------------------------------------------------------------------------------
// Settings download.

int CDtuControl::EnforceModeOfCode(int code) {
  switch (code) {
    // Mode 0 marks a lane that is not enforced, and SendSettingsRecord no longer copies record
    // codes to such a lane.
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 3: return 2;  // speed and bus together count as bus lane
    case 4: return 5;
    case 5: return 3;
    case 8: return 4;
    case 16: return 6;
    // No mode belongs to this code. Callers test for a result of at least 0 and otherwise keep the
    // mode they have.
    default: return -1;
  }
}

void CDtuControl::BuildSettingsRecord(Dtu dtu, int link, DtuSetData* r) {
  const CLocalInfoSet& s = *m_pEnforceSet;
  const CLocalMemorySet* m = s.m_pLocalMemorySet;
  // The masks below are built by setting bits, so they must start at 0. Fields taken from the
  // local memory set also stay 0 when there is none.
  std::memset(r, 0, sizeof(*r));
  r->byCarSpeedLimit = Low(settings::LoadShared(s.CAR_SPEED_LIMIT));
  r->byCarLoadSpeed = Low(settings::LoadShared(s.CAR_LOAD_SPEED));
  r->byTruckSpeedLimit = Low(settings::LoadShared(s.TRUCK_SPEED_LIMIT));
  r->byTruckLoadSpeed = Low(settings::LoadShared(s.TRUCK_LOAD_SPEED));
  r->byLoopDistance = Low(m ? m->LOOP_DISTANCE : 0);
  r->byTriggerOccur = Low(settings::LoadShared(s.m_nTriggerType));
  r->byTrafficCollect = Low(m ? m->GET_TRAFFIC_INFO_USE : 0);
  for (int lane = 0; lane < 4; ++lane) {
    // Bit 0 stands for the first lane: lanes 1 and 3 enforced give 1 + 4 = 5. Only the value 1
    // sets a bit.
    if (s.ENFORCE_LANE[lane] == 1) r->byEnforceLaneMask |= static_cast<BYTE>(1 << lane);
    if (s.LOOP_CONNECT[lane] == 1) r->byLoopConnectMask |= static_cast<BYTE>(1 << lane);
  }
  // Loop installation size: the radar detection length of the link's radar.
  const bool one = dtu == Dtu::kOne;
  // Stays 0 for a radar kind or protocol that is not handled below.
  int rect = 0;
  if (s.RADAR_KIND == 0) {
    rect = one ? s.RADAR_DETECT_LENGTH_SET : s.RADAR_DETECT_LENGTH_B1;
  } else if (s.RADAR_KIND == 2 || s.RADAR_KIND == 3) {
    // For kinds 2 and 3 the protocol decides which setting holds the length, and the DTU picks the
    // first or second radar.
    if (s.XQ_RADAR_PROTOCAL == 1) rect = s.RADAR_DETECT_LENGTH_UT[one ? 0 : 1];
    if (s.XQ_RADAR_PROTOCAL == 2) rect = one ? s.m_RadarUtNew.UT_DETECT_LENGTH : s.m_RadarUtNew2.UT_DETECT_LENGTH;
  }
  r->byLoopRectSize = Low(rect);
  for (int lane = 0; lane < 4; ++lane) {
    r->byEnforceMode[lane] = settings::LoadShared(s.byLaneEnforceCode[lane]);
    r->byEnforceCamera[lane] = Low(s.CAMERA_LANE[lane]);
    // Sensitivities lie in pairs, in before out: lane index 1 fills entries 2 and 3.
    // StandSWDtuSettingData reads them back in the same order.
    r->byLoopSensitivity[2 * lane] = Low(s.DT_LANE_IN[lane]);
    r->byLoopSensitivity[2 * lane + 1] = Low(s.DT_LANE_OT[lane]);
    r->bySignalSystem[lane] = Low(s.LANE_KIND[lane]);
  }
  r->byOperation = Low(s.OPERATION_MODE);
  // The mask keeps the index between 0 and 3.
  r->byDayNightMode = Low(s.nNightMode[link & 3]);
  if (m != nullptr) {
    r->byNightEnforce = Low(m->LAMP_ENF_SELECT);
    // One byte carries the delay in tenths of the station's value. The division drops the
    // remainder: 35 is sent as 3, and applying it later gives 30.
    r->bySignalTime = Low(m->SIGNAL_DELAY_TIME / 10);
    r->byLampDetect = Low(m->INTUT_LAMP_TYPE);
    r->byLampLevel[0] = Low(m->LAMP_LEVEL_RED);
    r->byLampLevel[1] = Low(m->LAMP_LEVEL_YELLOW);
    r->byLampLevel[2] = Low(m->LAMP_LEVEL_LEFT);
    r->byLampLevel[3] = Low(m->LAMP_LEVEL_GREEN);
  }
  // Lamp-type mask: a speed system watches every lamp.
  int lamp_type = m ? m->nSignLampValue : 15;
  if (s.THIS_PROGRAM_KIND == 2) {
    lamp_type = 15;
  } else if (m != nullptr) {
    // Types 1, 2 and 3 give the masks 7, 11 and 15; another type keeps the value already stored.
    // StandSWDtuSettingData holds the reverse of this mapping.
    if (m->SIGNLAMP_TYPE == 1) lamp_type = 7;
    if (m->SIGNLAMP_TYPE == 2) lamp_type = 11;
    if (m->SIGNLAMP_TYPE == 3) lamp_type = 15;
  }
  // Building the record thus also changes the station's settings. StatusAnswer compares the DTU's
  // lamp byte with this value, so it has to equal what is sent; otherwise a correct DTU would be
  // reported as different.
  if (m_pEnforceSet->m_pLocalMemorySet) m_pEnforceSet->m_pLocalMemorySet->nSignLampValue = lamp_type;
  r->byLampForm = Low(lamp_type);
  r->byLoopState = 0;
}

void CDtuControl::InitSend(Dtu dtu, int link) {
  // Without an open port nothing is built, and the shared record stays as it was.
  if (!ValidLink(link) || !m_bPortOpen[link]) return;
  const bool one = dtu == Dtu::kOne;
  DtuSetData record;
  BuildSettingsRecord(dtu, link, &record);
  // StatusAnswer compares the reported mask with this stored one, so it must follow the record
  // just built.
  settings::StoreShared(m_pEnforceSet->byEnforceLaneMask, record.byEnforceLaneMask);
  // Has to come before the calls below, which send the shared record and not the local one.
  DtuRecord(one ? 0 : 1) = record;
  char text[128];
  const CCcuConfigSet* ccu = m_pEnforceSet->m_pCcuConfigSet;
  if (one) {
    // Restores the full number of re-sends, even after an earlier series had reached its limit.
    nStatusResendCnt[link] = 0;  // a new download
    ControlDtuSettingData(link);
    OutputDebugString(Fmt(text, "[MainDtu] >>> DtuSetData.byLoopRectSize : %d >>> ", record.byLoopRectSize));
    LogAll(Fmt(text, "[MainDtu] >>> DTU Init Send : %s >>> ", ccu ? ccu->DTU_SPORT : ""));
  } else {
    // The second DTU's download and its counter use link 2, whichever link was passed in.
    nStatusResendCnt[2] = 0;
    ControlDtuSettingData3(2);
    LogAll(Fmt(text, "[MainDtu3] >>> DTU3 Init Send : %s >>> ", ccu ? ccu->DTU_SPORT3 : ""));
  }
}

void CDtuControl::DtuInitSend(int link) { InitSend(Dtu::kOne, link); }
void CDtuControl::Dtu3InitSend(int link) { InitSend(Dtu::kThree, link); }

void CDtuControl::SendSettingsRecord(Dtu dtu, int link, const DtuSettingTexts& t, bool refresh,
                                     const DtuSetData* source) {
  CLocalInfoSet& s = *m_pEnforceSet;
  // The record sent: the shared one, or the caller's (which leaves the shared one as it is).
  DtuSetData own = source != nullptr ? *source : DtuSetData{};
  // A reference on purpose: without a source, the refreshed lamp levels below go into the shared
  // record itself; with one, they stay in the local copy.
  DtuSetData& record = source != nullptr ? own : DtuRecord(dtu == Dtu::kOne ? 0 : 1);
  char text[200];
  if (refresh) {
    // The levels are renewed at each refreshing send, because LevelAnswer writes reported levels
    // into the same four bytes of the shared record.
    if (const CLocalMemorySet* m = s.m_pLocalMemorySet) {
      record.byLampLevel[0] = Low(m->LAMP_LEVEL_RED);
      record.byLampLevel[1] = Low(m->LAMP_LEVEL_YELLOW);
      record.byLampLevel[2] = Low(m->LAMP_LEVEL_LEFT);
      record.byLampLevel[3] = Low(m->LAMP_LEVEL_GREEN);
    }
    Fmt(text, t.trigger, settings::LoadShared(s.m_nTriggerType), record.byTriggerOccur, record.byDayNightMode);
    OutputDebugString(text);
    Log(text);
  }
  // Taken after the refresh, so that the values adopted by the station, remembered and sent are
  // the same even if the shared record changes meanwhile.
  const DtuSetData copy = record;
  if (refresh) {
    Fmt(text, t.copy, copy.byTriggerOccur, copy.byDayNightMode);
    OutputDebugString(text);
    Log(text);
  }
  // The station follows the lane codes of the record for every lane it enforces. The
  // second DTU's record is built only when that DTU is in use (two radars) and its port
  // opened, so that the start-up download ran; otherwise the record is empty, and its zero
  // codes would stop enforcement on every lane. Link 3 also opens for the speed-analysis
  // files of a one-radar station, with no DTU record behind it.
  const bool follow = dtu == Dtu::kOne || (s.RADAR_NUMBER == 2 && ValidLink(link) && m_bPortOpen[link]);
  if (follow) settings::StoreShared(s.byEnforceLaneMask, copy.byEnforceLaneMask);
  for (int lane = 0; lane < 4; ++lane) {
    // A lane with mode 0 is not enforced and keeps its code, whatever the record holds for it.
    if (follow && settings::LoadShared(s.ENFORCE_MODE[lane]) != 0) {
      settings::StoreShared(s.byLaneEnforceCode[lane], copy.byEnforceMode[lane]);
      // Code 3, for example, is stored as it is, while the mode becomes 2. A code without a mode
      // is stored too but leaves the mode unchanged.
      const int mode = EnforceModeOfCode(copy.byEnforceMode[lane]);
      if (mode >= 0) settings::StoreShared(s.ENFORCE_MODE[lane], mode);
    }
    OutputDebugString(Fmt(text, t.mode, settings::LoadShared(s.byLaneEnforceCode[lane]),
                          settings::LoadShared(s.ENFORCE_MODE[lane])));
  }
  OutputDebugString(t.download);
  // Remembered before the frame is queued, so that a re-send caused by a quick answer already
  // finds this record.
  RememberSentSettings(dtu, copy);
  // The first kSettingBytes bytes of the structure are the payload, so the field order of
  // DtuSetData is the wire format.
  BuildAndQueue(link, 0x11, reinterpret_cast<const BYTE*>(&copy), kSettingBytes,
                dtu == Dtu::kOne ? kQueueTrace1 : kQueueTrace3);
  LogAll(Fmt(text, t.sent, 0x11));
}

void CDtuControl::RememberSentSettings(Dtu dtu, const DtuSetData& sent) {
  const int w = dtu == Dtu::kOne ? 0 : 1;
  // Record and flag change under one lock, so ResendStationSettings cannot see the flag set with a
  // half-written record.
  std::lock_guard<std::mutex> lock(m_csSentSettings);
  m_sentDtuSet[w] = sent;
  m_bSentDtuSet[w] = true;
}

void CDtuControl::ResendStationSettings(Dtu dtu, int link, const DtuSetData& reported) {
  const CLocalInfoSet& s = *m_pEnforceSet;
  const CLocalMemorySet* m = s.m_pLocalMemorySet;
  const int w = dtu == Dtu::kOne ? 0 : 1;
  DtuSetData record;
  bool sent = false;
  {
    // The lock covers just the copying. It must be released before SendSettingsRecord runs,
    // because that calls RememberSentSettings, which takes the same non-recursive mutex and would
    // deadlock.
    std::lock_guard<std::mutex> lock(m_csSentSettings);
    sent = m_bSentDtuSet[w];
    record = m_sentDtuSet[w];
  }
  // The fields the status answer is compared on carry the station's settings; the others
  // are as the station last sent them.
  if (!sent) BuildSettingsRecord(dtu, link, &record);
  // These values are read anew, since the station's settings may have changed after the last
  // download.
  record.byCarSpeedLimit = Low(settings::LoadShared(s.CAR_SPEED_LIMIT));
  record.byTruckSpeedLimit = Low(settings::LoadShared(s.TRUCK_SPEED_LIMIT));
  record.byLoopDistance = Low(m ? m->LOOP_DISTANCE : 0);
  record.byEnforceLaneMask = s.byEnforceLaneMask;
  // A DTU that reports no speed limits at all has lost its settings (restarted, or
  // replaced): its lane codes are blank, not its own choice, and taking them would end
  // enforcement on every lane.
  const bool blank = reported.byCarSpeedLimit == 0 && reported.byTruckSpeedLimit == 0;
  for (int lane = 0; lane < 4; ++lane) {
    // The DTU may own the lane codes: an enforced lane takes the code it reported, when
    // that code names a lane mode.
    const BYTE code = reported.byEnforceMode[lane];
    // Three conditions must hold: the DTU still has its settings, the lane is enforced, and the
    // code maps to a mode. Code 8 maps to mode 4 and is taken; code 7 maps to none, so the
    // station's code goes out.
    const bool adopt = !blank && settings::LoadShared(s.ENFORCE_MODE[lane]) != 0 && EnforceModeOfCode(code) >= 0;
    // An adopted code also becomes the station's own when SendSettingsRecord follows the record,
    // so the next status answer no longer differs on it.
    record.byEnforceMode[lane] = adopt ? code : settings::LoadShared(s.byLaneEnforceCode[lane]);
    record.byEnforceCamera[lane] = Low(s.CAMERA_LANE[lane]);
  }
  // The same program kind for which StatusAnswer compares these two fields.
  if (s.THIS_PROGRAM_KIND == 1) {
    record.bySignalTime = Low(m ? m->SIGNAL_DELAY_TIME / 10 : 0);
    record.byLampForm = Low(m ? m->nSignLampValue : 0);
  }
  // Passing the record as source leaves the shared one showing what the DTU reported.
  SendSettingsRecord(dtu, link, dtu == Dtu::kOne ? kSettingData1 : kSettingData3, true, &record);
}

// Sends the shared record after renewing its lamp levels; the record must have been filled first,
// as InitSend does.
void CDtuControl::ControlDtuSettingData(int link) { SendSettingsRecord(Dtu::kOne, link, kSettingData1, true); }
void CDtuControl::ControlDtuSettingData3(int link) { SendSettingsRecord(Dtu::kThree, link, kSettingData3, true); }
// Sends the shared record as it stands, lamp levels included.
void CDtuControl::ControlDtuSettingDataSend(int link) { SendSettingsRecord(Dtu::kOne, link, kSettingSend1, false); }
void CDtuControl::ControlDtuSettingDataSend3(int link) {
  SendSettingsRecord(Dtu::kThree, link, kSettingSend3, false);
}

void CDtuControl::SendBusSettingData(Dtu dtu, int link) {
  CLocalInfoSet& s = *m_pEnforceSet;
  const bool one = dtu == Dtu::kOne;
  DtuSetData record;
  BuildSettingsRecord(dtu, link, &record);
  // BuildSettingsRecord knows one detection length per DTU for this radar kind; here link 0 and
  // the other links have separate ones.
  if (one && s.RADAR_KIND == 0) {
    record.byLoopRectSize = Low(link == 0 ? s.RADAR_DETECT_LENGTH_SET : s.RADAR_DETECT_LENGTH_SET2);
  }
  // Replaces the entry chosen by link: the bus-lane download uses the first night mode on either
  // DTU.
  record.byDayNightMode = Low(s.nNightMode[0]);
  char text[128];
  // Read once, so that all four lanes are decided by the same state even if it changes during the
  // loop.
  const int bus_state = settings::LoadShared(s.nBusLaneState);
  for (int lane = 0; lane < 4; ++lane) {
    int mode = settings::LoadShared(s.ENFORCE_MODE[lane]);
    BYTE code = settings::LoadShared(s.byLaneEnforceCode[lane]);
    // A mode with its own code overrides the stored one; for modes 0 and 2 the stored code stays.
    if (const BYTE bus_code = BusLaneCode(mode)) code = bus_code;
    // Only a lane set up as a bus lane (its mode when the lanes loaded) enforces the bus
    // lane in its hours; a speed lane stays a speed lane, or its speeders would go unfiled.
    if (mode == 1 && bus_state == 2 && s.nUsedBusMode[lane] == 2) {
      // Code and mode change together. In state 2 a lane now in mode 1 and loaded as mode 2 is
      // sent as code 2.
      code = 2;
      mode = 2;
    } else if (mode == 2 && (bus_state == 3 || bus_state == 1 || bus_state == 5 || bus_state == 10)) {
      // The way back to speed enforcement: in state 3, for example, a lane in mode 2 becomes mode
      // 1 with code 1. In states not named in either test the lane keeps its mode.
      code = 1;
      mode = 1;
    }
    // Station and record get the same code, so the DTU's next status answer matches on this lane.
    settings::StoreShared(s.byLaneEnforceCode[lane], code);
    settings::StoreShared(s.ENFORCE_MODE[lane], mode);
    record.byEnforceMode[lane] = code;
    OutputDebugString(Fmt(text, one ? "Bus 단속모드 %d,%d,%x" : "Bus3 단속모드 %d,%d,%x", bus_state, mode, code));
  }
  settings::StoreShared(s.byEnforceLaneMask, record.byEnforceLaneMask);
  DtuRecord(one ? 0 : 1) = record;
  // Without this, a later re-send would start from the record sent before the bus-lane change.
  RememberSentSettings(dtu, record);
  OutputDebugString(one ? "Download DTU Bus SETTING Data... \n" : "Download DTU3 Bus SETTING Data... \n");
  BuildAndQueue(link, 0x11, reinterpret_cast<const BYTE*>(&record), kSettingBytes, one ? kQueueTrace1 : kQueueTrace3);
  LogAll(Fmt(text, one ? "[MainDtu] >>> ControlDtuBusSettingData : %x >>> " : "[MainDtu3] >>> ControlDtuBusSettingData3 : %x >>> ",
             0x11));
}

void CDtuControl::ControlDtuBusSettingData(int link) { SendBusSettingData(Dtu::kOne, link); }
void CDtuControl::ControlDtuBusSettingData3(int link) { SendBusSettingData(Dtu::kThree, link); }

// ---------------------------------------------------------------------------------------
// Settings apply: the record as the DTU reported it becomes the station's settings.

void CDtuControl::WriteConfigInt(const char* section, const char* key, int value) {
  // Without a profile the value is not saved, and the setting lives in memory alone.
  if (m_pEnforceSet->m_pConfigProfile) m_pEnforceSet->m_pConfigProfile->WriteProfileInt(section, key, value);
}

void CDtuControl::WriteLaneMap(int camera, int key_number, const char* value) {
  // A camera has three map entries; a number outside 1 to 3 is ignored.
  if (key_number < 1 || key_number > 3) return;
  char section[32], key[32], text[96];
  Fmt(section, "CAM_CHASUN_%d", camera);
  Fmt(key, "LOOP_CHASUN_%d", key_number);
  if (m_pEnforceSet->m_pConfigProfile) m_pEnforceSet->m_pConfigProfile->WriteProfileString(section, key, value);
  OutputDebugString(Fmt(text, "%s-%s-%s", section, key, value));
}

// Takes over the first DTU's record step by step: each group of values goes into memory first and
// is then saved, and at the end the same bytes are sent back as a download.
void CDtuControl::StandSWDtuSettingData(int link) {
  CLocalInfoSet& s = *m_pEnforceSet;
  CLocalMemorySet* m = s.m_pLocalMemorySet;
  // A copy, so that a status answer arriving during these steps cannot mix two reports.
  const DtuSetData record = DtuRecord(0);
  // The offsets below count bytes from the start of the structure; inserting a field into
  // DtuSetData would shift those after it.
  const BYTE* b = reinterpret_cast<const BYTE*>(&record);
  char key[32], text[128];

  // 1. Speeds.
  settings::StoreShared(s.CAR_SPEED_LIMIT, b[0]);
  settings::StoreShared(s.CAR_LOAD_SPEED, b[1]);
  settings::StoreShared(s.TRUCK_SPEED_LIMIT, b[2]);
  settings::StoreShared(s.TRUCK_LOAD_SPEED, b[3]);
  WriteConfigInt("OperationInfo", "CAR_LOAD_SPEED", settings::LoadShared(s.CAR_LOAD_SPEED));
  WriteConfigInt("OperationInfo", "CAR_SPEED_LIMIT", settings::LoadShared(s.CAR_SPEED_LIMIT));
  WriteConfigInt("OperationInfo", "TRUCK_LOAD_SPEED", settings::LoadShared(s.TRUCK_LOAD_SPEED));
  WriteConfigInt("OperationInfo", "TRUCK_SPEED_LIMIT", settings::LoadShared(s.TRUCK_SPEED_LIMIT));

  // 2. Loop distance, traffic collection, enforced lanes, loop connections.
  if (m != nullptr) {
    m->LOOP_DISTANCE = b[4];
    m->GET_TRAFFIC_INFO_USE = b[6];
  }
  for (int lane = 0; lane < 4; ++lane) {
    // One bit per lane: a mask of 5 turns lanes 1 and 3 on and lanes 2 and 4 off.
    s.ENFORCE_LANE[lane] = (b[7] >> lane) & 1;
    WriteConfigInt("TarveloMode", Fmt(key, "ENFORCE_LANE_%d", lane + 1), s.ENFORCE_LANE[lane]);
    // Kept in memory here; step 7 writes it to the profile.
    s.LOOP_CONNECT[lane] = (b[8] >> lane) & 1;
  }
  if (m != nullptr) m->SaveAdditionItem();

  // 3. Lane modes.
  for (int lane = 0; lane < 4; ++lane) {
    const int mode = EnforceModeOfCode(b[10 + lane]);
    // A code without a mode changes neither value, so mode and code keep matching.
    if (mode >= 0) {
      settings::StoreShared(s.ENFORCE_MODE[lane], mode);
      settings::StoreShared(s.byLaneEnforceCode[lane], b[10 + lane]);
    }
  }
  for (int lane = 0; lane < 4; ++lane) {
    // Writes the mode in force, which for a lane with an unknown code is the earlier one.
    WriteConfigInt("TarveloMode", Fmt(key, "ENFORCE_MODE_%d", lane + 1), settings::LoadShared(s.ENFORCE_MODE[lane]));
  }

  // 4. The camera of each lane.
  bool two_cameras = false;
  for (int lane = 0; lane < 4; ++lane) {
    s.CAMERA_LANE[lane] = b[14 + lane];
    // One lane on camera 2 is enough to switch step 6 to a pair of target lanes.
    if (s.CAMERA_LANE[lane] == 2) two_cameras = true;
  }
  OutputDebugString(Fmt(text, "nCameraLaneNum %d, %d, %d, %d", s.CAMERA_LANE[0], s.CAMERA_LANE[1], s.CAMERA_LANE[2],
                        s.CAMERA_LANE[3]));

  // 5. The lane map: camera one's lanes first, camera two's numbered after them.
  int m1 = 0;
  // The order of these blocks matters: an earlier lane fills the following entries with "0_0" and
  // a later lane writes over them. With cameras 1, 1, 2, 2, camera one ends as 1_1, 2_2, 0_0.
  if (s.CAMERA_LANE[0] == 1) {
    WriteLaneMap(1, 1, "1_1");
    WriteLaneMap(1, 2, "0_0");
    WriteLaneMap(1, 3, "0_0");
    ++m1;
  }
  if (s.CAMERA_LANE[1] == 1) {
    WriteLaneMap(1, 2, "2_2");
    WriteLaneMap(1, 3, "0_0");
    ++m1;
  }
  if (s.CAMERA_LANE[2] == 1) {
    WriteLaneMap(1, 3, "3_3");
    ++m1;
  }
  if (s.CAMERA_LANE[1] == 2) {
    // Lane 2 can only follow lane 1 on camera one: it is camera two's first entry.
    WriteLaneMap(2, 1, "2_2");
    WriteLaneMap(2, 2, "0_0");
    WriteLaneMap(2, 3, "0_0");
  }
  if (s.CAMERA_LANE[2] == 2) {
    // With two lanes on camera one, lane 3 opens camera two's map; otherwise it takes entry 2,
    // after lane 2.
    const int k = m1 == 2 ? 1 : 2;
    WriteLaneMap(2, k, "3_3");
    WriteLaneMap(2, k + 1, "0_0");
  }
  if (s.CAMERA_LANE[3] == 2) {
    // Lane 4 follows those already on camera two. With cameras 1, 1, 2, 2 the count is 2, so it
    // takes entry 2 and the map reads 3_3, 4_4, 0_0; with 1, 1, 1, 2 it takes entry 1.
    const int k = m1 == 3 ? 1 : (m1 == 2 ? 2 : 3);
    WriteLaneMap(2, k, "4_4");
    for (int next = k + 1; next <= 3; ++next) WriteLaneMap(2, next, "0_0");
  }

  // 6. Target lanes from the enforced-lane mask.
  const BYTE mask = b[7];
  if (!two_cameras) {
    // With one camera the highest enforced lane becomes the target: mask 7 gives lane 3. An empty
    // mask keeps the old target.
    for (int lane = 4; lane >= 1; --lane) {
      if (mask & (1 << (lane - 1))) {
        s.TARGET_LANE[0] = lane;
        break;
      }
    }
  } else {
    static constexpr int kPairs[6][2] = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
    // There is no break, so the last matching pair wins, which is the two highest enforced lanes:
    // mask 7 matches 1-2, 1-3 and 2-3 and ends with 2 and 3. With fewer than two lanes the old
    // targets stay.
    for (const auto& pair : kPairs) {
      if ((mask & (1 << (pair[0] - 1))) && (mask & (1 << (pair[1] - 1)))) {
        s.TARGET_LANE[0] = pair[0];
        s.TARGET_LANE[1] = pair[1];
      }
    }
  }
  WriteConfigInt("TarveloMode", "TARGET_LANE_1", s.TARGET_LANE[0]);
  WriteConfigInt("TarveloMode", "TARGET_LANE_2", s.TARGET_LANE[1]);
  // Called after the map and the target lanes have been written to the profile.
  if (s.m_pConfigProfile) s.LoadLaneChasun();

  // 7. Lane kinds, loop sensitivities, operation mode.
  auto save_lane_connect = [&](int lane) {
    // Profile keys number the lanes from 1, the arrays from 0.
    const int n = lane + 1;
    WriteConfigInt("TarveloMode", Fmt(key, "LOOP_CONNECT_%d", n), s.LOOP_CONNECT[lane]);
    WriteConfigInt("TarveloMode", Fmt(key, "CAMERA_LANE_%d", n), s.CAMERA_LANE[lane]);
    WriteConfigInt("TarveloMode", Fmt(key, "DT_LANE_IN_%d", n), s.DT_LANE_IN[lane]);
    WriteConfigInt("TarveloMode", Fmt(key, "DT_LANE_OT_%d", n), s.DT_LANE_OT[lane]);
    WriteConfigInt("TarveloMode", Fmt(key, "LANE_KIND_%d", n), s.LANE_KIND[lane]);
  };
  for (int lane = 0; lane < 4; ++lane) {
    s.LANE_KIND[lane] = b[36 + lane];
    // In and out values alternate from offset 18: lane index 1 reads 20 and 21.
    s.DT_LANE_IN[lane] = b[18 + 2 * lane];
    s.DT_LANE_OT[lane] = b[19 + 2 * lane];
  }
  for (int lane = 0; lane < 4; ++lane) save_lane_connect(lane);
  s.OPERATION_MODE = b[26];
  WriteConfigInt("OperationInfo", "OPERATION_MODE", s.OPERATION_MODE);

  // 8. Signal lamps.
  if (m != nullptr) {
    m->LAMP_DAYNIGHT_MODE = b[27];
    m->LAMP_ENF_SELECT = b[28];
    m->SaveLampEnfSelect();
    // Reverses the division made for the record: 3 becomes 30.
    m->SIGNAL_DELAY_TIME = b[29] * 10;
    m->SaveSignalDelayTime();
    m->INTUT_LAMP_TYPE = b[30];
    // Only the three masks that BuildSettingsRecord can derive from a lamp type are taken; another
    // value leaves mask and type as they were.
    if (b[31] == 7 || b[31] == 11 || b[31] == 15) {
      m->nSignLampValue = b[31];
      // The type must move with the mask, because the next BuildSettingsRecord derives the mask
      // from the type again.
      m->SIGNLAMP_TYPE = b[31] == 7 ? 1 : (b[31] == 11 ? 2 : 3);
    }
    m->SaveSignalEnforceInfo();
    m->LAMP_LEVEL_RED = b[32];
    m->LAMP_LEVEL_YELLOW = b[33];
    m->LAMP_LEVEL_LEFT = b[34];
    m->LAMP_LEVEL_GREEN = b[35];
    m->SaveLampLevel();
  }
  for (int lane = 0; lane < 4; ++lane) s.LANE_KIND[lane] = b[36 + lane];
  for (int lane = 0; lane < 4; ++lane) save_lane_connect(lane);

  // 9. Send the record back.
  OutputDebugString("StandSWDtuSettingData Download DET SETTING Data... \n");
  // Makes this record the base for later re-sends to the first DTU.
  RememberSentSettings(Dtu::kOne, record);
  // The bytes go back unchanged from the copy taken at the start, including fields that no step
  // above applied.
  BuildAndQueue(link, 0x11, b, kSettingBytes, kQueueTrace1);
  Fmt(text, "[MainDtu] >>> StandSWDtuSettingData : %x >>> ", 0x11);
  ShowDtuControlLog(text);
  Log(text);
}
