/*
 * Carries out the cabinet unit's commands and answers over one serial link. A command fills a
 * small byte array, Queue wraps it in a frame and puts it on m_link's ring. Received bytes run the
 * other way: FeedReceivedBytes gives them to m_rx, which hands frames to ReceivedEmuControlValue,
 * and that calls the Response method for the opcode. Those methods end in SendDisplayTextMessage,
 * which shows the text and clears the request mark. Marks are set by both remote commands and the
 * receive path, so m_csMarks guards them. The shared memory blocks may be null and are tested
 * before use.
 */
#include "links/field/emu_control.h"

#include <cstring>
#include <ctime>

#include "links/dtu/dtu_text.h"
#include "links/field/field_notices.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "services/file_manage.h"
#include "services/link_frame.h"
#include "settings/local_info_set.h"

using dtu::Fmt;

namespace {

constexpr field::FieldLinkTexts kEmuTexts = {"[MainEmu]", "CEmuControl", "EmuRecv", "EmuSend",
                                             "Try catch EmuControlThread \n"};

// 'J' belongs here although the unit starts that exchange: ResponseEventReset acknowledges it with
// a frame under the same opcode.
bool EmuWrites(int opcode) { return opcode == 'A' || opcode == 'B' || opcode == 'C' || opcode == 'D' || opcode == 'J'; }

}  // namespace

// The callbacks capture this object, so all of them are set here, before Start can open the port
// and bytes can arrive.
CEmuControl::CEmuControl(CLocalInfoSet* settings)
    : m_pEnforceSet(settings),
      m_pFileManage(std::make_unique<CFileManage>(settings, 0, 0)),
      m_link(kEmuTexts, kTxFrameSize) {
  m_link.SetLog(m_pFileManage.get());
  m_link.SetWriteFilter([](const field::FieldTxEntry& e) { return EmuWrites(static_cast<int>(e.nOpCode)); });
  m_link.SetWriteTrace([](const BYTE* f, int n) {
    // The trace prints ten values whatever the frame size, so the copy is padded with zeros; a
    // 9-byte frame shows 0 in the last place.
    BYTE b[10] = {};
    std::memcpy(b, f, static_cast<size_t>(n < 10 ? n : 10));
    platform::DebugTraceF("[MainEmu] Write Serial EMU = Size:%d[%x][%x][%x][%x][%x][%x][%x][%x][%x][%x] \n", n, b[0],
                          b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9]);
  });
  m_link.SetByteSink([this](const BYTE* bytes, int count) { FeedReceivedBytes(bytes, count); });
  m_rx.SetHandler([this](const BYTE* frame, int length) { ReceivedEmuControlValue(frame, length); });
  OpenEmuStatusInfo();
  OpenLocalStatusInfo();
}

CEmuControl::~CEmuControl() {
  try {
    // m_rx is declared after m_link and is therefore destroyed before it, yet the link's byte sink
    // feeds m_rx. The link has to be closed while both still exist.
    m_link.Close();
  } catch (...) {
    OutputDebugString("[MainEmu] Try catch Emu ~CEmuControl() \n");
  }
}

bool CEmuControl::Start() {
  if (m_pEnforceSet == nullptr || m_pEnforceSet->SINULATION_MODE == 1) return false;
  const CCcuConfigSet* ccu = m_pEnforceSet->m_pCcuConfigSet;
  const char* name = ccu ? ccu->EMU_SPORT : "";
  // A partial frame from an earlier session must not be joined to the first bytes of this one, so
  // the receiver is cleared before the port opens.
  m_rx.Reset();
  const bool ok = m_link.Open(name, 9600);
  char text[128];
  OutputDebugString(Fmt(text, ok ? "[MainEmu] >>> EMU comm port open : %s >>> \n" : "[MainEmu] >>> ERROR EMU comm port open : %s >>> \n",
                        name));
  if (!ok) return false;
  // nPowerEquipMode is also stored by a remote 'C' command, so a restart sends the watchdog use
  // chosen last.
  ControlEmuInitSetting(field::LoadShared(m_pEnforceSet->nPowerEquipMode));
  Sleep(100);
  RequestEmuStatusData();
  return true;
}

void CEmuControl::Stop(bool send_watchdog_off, int drain_ms) {
  // The frame has to be queued before DrainAndClose, because Queue refuses it once the port is
  // closed.
  if (send_watchdog_off && m_link.IsOpen()) ControlEmuInitSetting(0);
  m_link.DrainAndClose(drain_ms);
}

// ---------------------------------------------------------------------------------------
// Commands.

bool CEmuControl::Queue(BYTE opcode, const BYTE* data, int n, bool check_open) {
  // Simulation mode stops every frame here, replies included, even those that skip the open check.
  if (m_pEnforceSet->SINULATION_MODE == 1) return false;
  if (check_open && !m_link.IsOpen()) return false;
  BYTE frame[kTxFrameSize];
  const int length = SerialLinkFrame::Build(opcode, data, n, frame, sizeof(frame));
  // The built length must be exactly the overhead plus the data. Any other result means the frame
  // was not built as asked, and nothing is queued.
  if (length != SerialLinkFrame::kOverhead + n) return false;
  return m_link.Queue(0, opcode, length, kTxDelayMs, frame);
}

void CEmuControl::RequestEmuStatusData() {
  if (!m_link.IsOpen()) return;
  const BYTE data[1] = {0};
  Queue('A', data, 1, true);
  platform::DebugTraceF("[MainEmu] Emu 상태정보 전송 : [ %x][size:%d] \n", 0x41, 9);
}

// Every output command ends here. One frame carries all nine outputs, so a caller that changes one
// must also supply the other eight.
void CEmuControl::ControlEmuEquipDataSend(const BYTE outputs[kOutputs]) {
  if (!m_link.IsOpen() || outputs == nullptr) return;
  Queue('B', outputs, kOutputs, true);
  char text[160];
  Fmt(text, "[MainEmu] Emu 초기 장비제어-2 : [%d][%d][%d][%d][%d][%d][%d][%d][%d]", outputs[0], outputs[1], outputs[2],
      outputs[3], outputs[4], outputs[5], outputs[6], outputs[7], outputs[8]);
  OutputDebugString(text);
  Log(text);
}

// The index is the position in the 'B' frame: 4 is the auxiliary camera and 5 to 8 are cameras 1
// to 4. The methods that replace one output, and RemoteEmuCommand, rely on this order.
void CEmuControl::StandingOutputs(BYTE out[kOutputs]) const {
  const CLocalInfoSet& s = *m_pEnforceSet;
  const int values[kOutputs] = {s.CCU_RESET,        s.DTU_RESET,        s.MAIN_POWER_RESET,
                                s.COMM_POWER_RESET, s.ACAM_POWER_RESET, s.CAM1_POWER_RESET,
                                s.CAM2_POWER_RESET, s.CAM3_POWER_RESET, s.CAM4_POWER_RESET};
  for (int i = 0; i < kOutputs; ++i) out[i] = static_cast<BYTE>(values[i]);
}

void CEmuControl::ControlEmuEquipData(int camera, int state) {
  if (!m_link.IsOpen()) return;
  BYTE out[kOutputs];
  StandingOutputs(out);
  // Camera 1 goes to out[5] and camera 4 to out[8]. Camera 0 would land on out[4], the auxiliary
  // camera, hence the lower bound. The state is not written to the settings, so the next frame
  // built from StandingOutputs returns to the stored value.
  if (camera >= 1 && camera <= 4) out[4 + camera] = static_cast<BYTE>(state);
  char text[160];
  Fmt(text, "[MainEmu] Emu 장비제어 : [%d][%d][%d][%d][%d][%d][%d][%d][%d] \n", out[0], out[1], out[2], out[3], out[4],
      out[5], out[6], out[7], out[8]);
  OutputDebugString(text);
  ControlEmuEquipDataSend(out);
  Log(text);
}

void CEmuControl::ControlEmuAcamEquipData(int state) {
  if (!m_link.IsOpen()) return;
  BYTE out[kOutputs];
  StandingOutputs(out);
  // As with the cameras, the state holds for this frame only and the setting stays as it was.
  out[4] = static_cast<BYTE>(state);
  char text[160];
  Fmt(text, "[MainEmu] Emu ACAM 장비제어 : [%d][%d][%d][%d][%d][%d][%d][%d][%d] \n", out[0], out[1], out[2], out[3],
      out[4], out[5], out[6], out[7], out[8]);
  OutputDebugString(text);
  ControlEmuEquipDataSend(out);
  Log(text);
}

void CEmuControl::ControlEmuInitEquipData() {
  if (!m_link.IsOpen()) return;
  BYTE out[kOutputs];
  StandingOutputs(out);
  platform::DebugTraceF("[MainEmu] Emu 초기 장비제어-1 : [%d][%d][%d][%d][%d][%d][%d][%d][%d] \n", out[0], out[1], out[2],
                        out[3], out[4], out[5], out[6], out[7], out[8]);
  ControlEmuEquipDataSend(out);
}

// Only the watchdog byte comes from the caller; the action and the time are taken from the
// settings, so Stop can switch the watchdog off without altering either.
void CEmuControl::ControlEmuInitSetting(int watchdog) {
  const CLocalInfoSet& s = *m_pEnforceSet;
  ControlEmuSettingData(static_cast<BYTE>(watchdog), static_cast<BYTE>(s.EMU_ACTION_ONOFF),
                        static_cast<BYTE>(s.CCU_WATCHDOG_TIME));
}

void CEmuControl::ControlEmuSettingData(BYTE watchdog_use, BYTE action, BYTE watchdog_minutes) {
  const BYTE data[3] = {watchdog_use, action, watchdog_minutes};
  Queue('C', data, 3, true);
}

void CEmuControl::ControlEmuSoftwareReset(BYTE emu_reset, BYTE hub_reset) {
  const BYTE data[2] = {emu_reset, hub_reset};
  Queue('D', data, 2, true);
}

// With check_open false, only simulation mode or a failed build keeps a reply from reaching the
// ring.
void CEmuControl::SendEmuReply(BYTE opcode, BYTE code, BYTE reason) {
  const BYTE data[2] = {code, reason};
  Queue(opcode, data, 2, false);
}

void CEmuControl::WriteEmuEventLog(int code, int value) {
  char text[32];
  // Opcode 'A' with value 2 is recorded as "0041, 2".
  m_pFileManage->WriteEventLog(dtu::TimeOf(dtu::LocalNow()), kEventKindEmu,
                               Fmt(text, "%04x, %d", code & 0xFF, value & 0xFF));
}

bool CEmuControl::RemoteEmuCommand(int opcode) {
  char text[200];
  // The record is written before anything is checked, so a refused command leaves one too.
  WriteEmuEventLog(opcode, 2);
  const EmuStatusInfo* block = e_EmuStatusMMF;
  if (block == nullptr) {
    Log(Fmt(text, "[MainEmu] Remote command [%x] refused: no EMUSTATUSINFO", opcode));
    return false;
  }
  // The checks and the frame must see the same values, but the companion can rewrite the mapping
  // at any moment. Everything below reads this local copy.
  EmuStatusInfo b;
  std::memcpy(&b, block, sizeof(b));  // one copy of what the companion wrote
  const BYTE* p = b.byData;
  // Returns false so that a case can leave with it. It is used ahead of the mark, the frame and
  // the settings, so a refused command changes none of them.
  auto refuse = [&](const char* why) {
    OutputDebugString(Fmt(text, "[MainEmu] Remote command [%c] refused: %s", opcode, why));
    Log(text);
    return false;
  };
  CLocalInfoSet& s = *m_pEnforceSet;
  switch (opcode) {
    case 'A':
      // The mark is set before the request goes out, because the answer comes in on the link's
      // receive side and could otherwise look for a mark that is not there yet.
      SetRequestMark('A');
      RequestEmuStatusData();
      return true;
    case 'B': {
      // In the status layout the outputs are scattered; this list puts them in 'B' order. Block
      // byte 6 becomes output 0, byte 12 output 2 and byte 14 output 3.
      const BYTE out[kOutputs] = {p[6], p[7], p[12], p[14], p[17], p[18], p[19], p[20], p[21]};
      for (BYTE v : out) {
        if (v > 1) return refuse("an output other than 0 or 1");
      }
      SetRequestMark('B');
      ControlEmuEquipDataSend(out);
      // Outputs 3 to 8 become the new standing values. Outputs 0 to 2 are sent but not stored, so
      // later frames from StandingOutputs still carry their earlier settings.
      s.COMM_POWER_RESET = out[3];
      s.ACAM_POWER_RESET = out[4];
      s.CAM1_POWER_RESET = out[5];
      s.CAM2_POWER_RESET = out[6];
      s.CAM3_POWER_RESET = out[7];
      s.CAM4_POWER_RESET = out[8];
      s.SaveEmuResetInfo();
      return true;
    }
    case 'C': {
      const BYTE use = p[2], action = p[3], minutes = p[22];
      // The time is checked even when the watchdog is being switched off: use 0 with 0 minutes is
      // refused, use 0 with 2 minutes is accepted.
      if (use > 1 || action > 2 || minutes < kWatchdogMinMinutes || minutes > kWatchdogMaxMinutes) {
        return refuse("watchdog use, error method or watchdog time out of range");
      }
      SetRequestMark('C');
      ControlEmuSettingData(use, action, minutes);
      field::StoreShared(s.nPowerEquipMode, use);
      s.EMU_ACTION_ONOFF = action;
      s.CCU_WATCHDOG_TIME = minutes;
      s.SaveEmuAction();
      return true;
    }
    case 'D':
      if (p[8] > 1 || p[9] > 1) return refuse("a reset other than 0 or 1");
      SetRequestMark('D');
      ControlEmuSoftwareReset(p[8], p[9]);
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------------------
// Receiving.

void CEmuControl::FeedReceivedBytes(const BYTE* bytes, int count) {
  if (bytes == nullptr || count <= 0) return;
  // Bytes beyond kReadSize are dropped, not kept for a later call.
  if (count > field::CFieldSerialLink::kReadSize) count = field::CFieldSerialLink::kReadSize;
  OutputDebugString(field::HexLine("[MainEmu] Receive EMU", bytes, count).c_str());
  // The frame handler runs inside Feed; catching here keeps its exceptions from unwinding into the
  // link's receive code.
  try {
    m_rx.Feed(bytes, count);
  } catch (...) {
    OutputDebugString("Try catch Emu OnReadCommPort \n");
  }
}

void CEmuControl::ReceivedEmuControlValue(const BYTE* frame, int length) {
  char text[200];
  const int shown = frame ? (length < 64 ? length : 64) : 0;
  if (frame == nullptr || length < 9) {
    OutputDebugString(Fmt(text, "[MainEmu] >>> ERROR Read Serial EMU= Size:%d[%s] \n", frame ? length : 0,
                          dtu::HexText(frame, shown).c_str()));
    return;
  }
  // This bound comes before CheckFrame and the memcpy, since copy holds no more than
  // kCheckMaxLength bytes.
  if (length > SerialLinkFrame::kCheckMaxLength) {
    Log(Fmt(text, "[MainEmu] ERROR EMU Frame status = status :%d (%d bytes refused) \n", SerialLinkFrame::kFrameBadLength,
            length));
    return;
  }
  const int status = CSerialComm::CheckFrame(length, frame);
  if (status != 0) {
    OutputDebugString(Fmt(text, "[MainEmu] ERROR EMU Frame status = status :%d \n", status));
    return;
  }
  BYTE copy[SerialLinkFrame::kCheckMaxLength] = {};
  std::memcpy(copy, frame, static_cast<size_t>(length));
  const BYTE opcode = copy[2];
  const int held = length - SerialLinkFrame::kOverhead;
  // The count byte is the sender's claim and held is what the frame has room for; the smaller one
  // is used. A claim of 20 with room for 9 gives 9, so the handlers do not read past the data.
  const BYTE n = static_cast<BYTE>(copy[3] < held ? copy[3] : held);
  const BYTE* data = copy + 4;
  switch (opcode) {
    case 'A': ResponseEmuStatusData(opcode, n, data); break;
    case 'B': case 'C': case 'D': ResponseEmuAck(opcode, n, data); break;
    case 'J': ResponseEventReset(opcode, n, data); break;
    default: SendEmuReply(opcode, SerialLinkFrame::kNak, SerialLinkFrame::kNakOpcode); break;
  }
  OutputDebugString(Fmt(text, "[MainEmu] Read Serial EMU = Size:%d[%s] \n", length, dtu::HexText(frame, shown).c_str()));
}

void CEmuControl::ResponseEmuStatusData(BYTE opcode, BYTE n, const BYTE* data) {
  char text[200];
  const int kept = n < static_cast<int>(kEmuStatusSize) ? n : static_cast<int>(kEmuStatusSize);
  if (n > kEmuStatusSize) {
    Log(Fmt(text, "[MainEmu] Emu 상태정보 응답 : %d bytes, the first %d kept \n", n, static_cast<int>(kEmuStatusSize)));
  }
  // A short answer replaces only the first bytes of the block, and the rest keep the values of an
  // earlier answer.
  if (EmuStatusInfo* block = e_EmuStatusMMF) std::memcpy(block->byData, data, static_cast<size_t>(kept));
  if (LocalStatusInfo* ls = e_LocalStatusMMF) {
    // 968 to 971: temperature sign, temperature, heater, fan.
    const int from[4] = {4, 5, 15, 16};
    for (int i = 0; i < 4; ++i) {
      // Each value is taken only if the answer reaches it: 16 bytes bring the heater at index 15
      // but leave the fan at index 16 unchanged.
      if (from[i] < kept) ls->byEmuState[1 + i] = data[from[i]];
    }
  }
  const dtu::Payload<2> p(n, data);
  Fmt(text, "[MainEmu] Emu 상태정보 응답 : [ %x][size:%d] 정상 %x \n", opcode, n, p[1]);
  OutputDebugString(text);
  SendDisplayTextMessage(opcode, text);
}

void CEmuControl::ResponseEmuAck(BYTE opcode, BYTE n, const BYTE* data) {
  const dtu::Payload<2> p(n, data);
  char text[200] = "";
  // 0x06 is acceptance and 0x15 refusal. Any other code leaves the text empty, but the display
  // call below still runs and clears the mark.
  const bool ok = p[0] == 0x06;
  if (ok || p[0] == 0x15) {
    switch (opcode) {
      case 'B':
        Fmt(text, ok ? "[MainEmu] ResponseEmuControlData : [ %x][size:%d] 정상 %x \n"
                     : "[MainEmu] ResponseEmuControlData : [ %x][size:%d] 에러 %x \n",
            opcode, n, p[1]);
        break;
      case 'C':
        Fmt(text, ok ? "[MainEmu] EMU 설정 : [ %x][size:%d] 정상 %x \n" : "[MainEmu] EMU 설정 : [ %x][size:%d] 에러 %x \n",
            opcode, n, p[1]);
        break;
      // The dispatcher passes only 'B', 'C' and 'D', so this branch is 'D'.
      default:
        Fmt(text, ok ? "[MainEmu] ResponseSoftwareReset : [ %x] 정상 %x \n" : "[MainEmu] ResponseSoftwareReset : [ %x] 에러 %x \n",
            opcode, p[1]);
        break;
    }
  }
  OutputDebugString(text);
  SendDisplayTextMessage(opcode, text);
}

void CEmuControl::ResponseEventReset(BYTE opcode, BYTE n, const BYTE* data) {
  const dtu::Payload<1> p(n, data);
  char text[160];
  Fmt(text, "[MainEmu] ResponseEventReset : [ %02x] 정상 %x \n", opcode, p[0]);
  OutputDebugString(text);
  SendEmuReply('J', SerialLinkFrame::kAck, 0);
  // SendDisplayTextMessage informs Pellund only when it finds and clears a 'J' mark, so the mark
  // must be set before that call.
  SetRequestMark('J');
  SendDisplayTextMessage(opcode, text);
}

void CEmuControl::SendDisplayTextMessage(BYTE opcode, const char* text) {
  try {
    // The status window gets the 'A' message only after the text was delivered.
    if (field::SendCopyText(kPowerEquipTitle, kEmuTextCopyId, text) && opcode == 'A') {
      field::SendToTitle(kPowerEquipTitle, WM_EMU_423, 'A', 0);
    }
    // The cleared mark is carried out of the locked block so that the window message is sent
    // without holding m_csMarks; a slow receiver then cannot block threads that set marks.
    BYTE cleared = 0;
    {
      std::lock_guard<std::mutex> lock(m_csMarks);
      for (BYTE& mark : m_byMarks) {
        if (mark != 0 && mark == opcode) {
          cleared = mark;
          mark = 0;
          break;
        }
      }
    }
    if (cleared == 'J') {
      platform::DebugTraceF("[MainEmu] Main[Emu]->Pellund [%x]", 'J');
      field::SendToTitle(field::kPellundTitle, WM_EMU_423, 'J', 0);
    }
    // Any 'C' answer leaves a maintenance record, whether it was accepted or refused.
    if (opcode == 'C') PLWX3LogMessage('C', 2);
  } catch (...) {
    OutputDebugString("[MainEmu] Try catch EMU SendDisplayTextMessage()");
  }
}

void CEmuControl::PLWX3LogMessage(int code, int value) {
  char text[32];
  Fmt(text, "%04x, %d", code & 0xFF, value & 0xFF);
  // The record is written before the connection test, so it exists even when Pellund is not
  // connected, and it is in place before the posted message announces it.
  field::WriteMaintRecord(e_LocalStatusMMF, kMaintKindEmu, text);
  if (field::LoadShared(m_pEnforceSet->bConnectMaintTcp) == 1) {
    platform::DebugTraceF("[MainEmu] Main[Log]->Pellund [%x]", kMaintKindEmu);
    field::PostToTitle(field::kPellundTitle, field::WM_PELLUND_426, field::kPellundLogRecord, 0);
  } else {
    platform::DebugTraceF("[MainEmu] Pellund Not connect [%x]", kMaintKindEmu);
  }
}

// ---------------------------------------------------------------------------------------
// State.

void CEmuControl::CountStatusRequest() {
  int expected = m_nStatusCount.load();
  // On failure compare_exchange_weak loads the current count into expected, so the next pass
  // computes from the fresh value. 9997 becomes 9998, and 9998 becomes 0.
  while (!m_nStatusCount.compare_exchange_weak(expected, expected + 1 >= 9999 ? 0 : expected + 1)) {
  }
}

void CEmuControl::SetRequestMark(BYTE opcode) {
  static constexpr BYTE kOrder[5] = {'A', 'B', 'C', 'D', 'J'};
  std::lock_guard<std::mutex> lock(m_csMarks);
  // Each opcode has its own slot, so repeated requests share one mark and one answer clears it.
  // Other opcodes are ignored.
  for (int i = 0; i < 5; ++i) {
    if (kOrder[i] == opcode) m_byMarks[i] = opcode;
  }
}

bool CEmuControl::RequestMarked(BYTE opcode) const {
  std::lock_guard<std::mutex> lock(m_csMarks);
  for (BYTE mark : m_byMarks) {
    // Zero means a free slot, so asking for opcode 0 gives false.
    if (mark != 0 && mark == opcode) return true;
  }
  return false;
}

void CEmuControl::Log(const char* text) { m_pFileManage->WriteSystemLog(std::time(nullptr), text); }
