// The PTLC link: construction, ports and threads, the command builders and the receiver.
// The answer handlers are in ptlc_answers.cpp.
#include "links/field/ptlc_control.h"

#include <cstring>
#include <ctime>

#include "links/dtu/dtu_text.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "services/file_manage.h"
#include "services/link_frame.h"
#include "settings/local_info_set.h"

using dtu::Fmt;

namespace {

// Row i serves port i, while the thread names count from 1, so port 0 runs PtlcRecv1 and
// PtlcSend1. If kPortCount grows, add a row: a short initialiser list still compiles and leaves
// the missing entries empty.
constexpr field::FieldLinkTexts kPortTexts[CPtlcControl::kPortCount] = {
    {"[MainPtlc]", "CPtlcControl", "PtlcRecv1", "PtlcSend1", "[MainPtlc] Try catch PTLCControlThread \n"},
    {"[MainPtlc]", "CPtlcControl", "PtlcRecv2", "PtlcSend2", "[MainPtlc] Try catch PTLCControlThread \n"},
    {"[MainPtlc]", "CPtlcControl", "PtlcRecv3", "PtlcSend3", "[MainPtlc] Try catch PTLCControlThread \n"},
    {"[MainPtlc]", "CPtlcControl", "PtlcRecv4", "PtlcSend4", "[MainPtlc] Try catch PTLCControlThread \n"},
};

// The opcodes a unit takes from the station; other entries are dropped unsent.
bool PtlcWrites(int opcode) {
  // The NAKs of the receiver pass through this filter too, since they are queued like commands. A
  // new command builder needs its opcode here as well as its call to BuildAndQueue.
  switch (opcode) {
    case 0x81: case 0x82: case 0x83: case 0x91: case 0x92: case 0x93: case 0x94: case 0xA1: case 0xA2:
      return true;
    default:
      return false;
  }
}

// Keeps the loop in Start inside the per-port arrays: a camera count of -1 gives 0 ports, 3 gives
// 3 and 6 gives 4.
int ClampCount(int cameras) { return cameras < 0 ? 0 : (cameras > CPtlcControl::kPortCount ? CPtlcControl::kPortCount : cameras); }

}  // namespace

// Wires each port's receive path: the link hands raw bytes to FeedReceivedBytes, m_rx cuts them
// into frames, and each frame goes to ReceivedPtlcControlValue. The callbacks hold `this`, so the
// object has to stay at its address while the links exist. Everything is in place before Start
// opens a port.
CPtlcControl::CPtlcControl(CLocalInfoSet* settings) : m_pEnforceSet(settings) {
  m_pFileManage = std::make_unique<CFileManage>(settings, 0, 0);
  for (int port = 0; port < kPortCount; ++port) {
    m_link[port] = std::make_unique<field::CFieldSerialLink>(kPortTexts[port], kTxFrameSize);
    m_link[port]->SetLog(m_pFileManage.get());
    m_link[port]->SetWriteFilter([](const field::FieldTxEntry& e) { return PtlcWrites(static_cast<int>(e.nOpCode)); });
    m_link[port]->SetWriteTrace([this, port](const BYTE* f, int n) {
      if (m_writeTap) m_writeTap(port, f, n);
      // The trace line prints eleven bytes whatever the frame size. A frame with one data byte is
      // only 9 long, so the last two come from the zero fill; of a longer frame only the first
      // eleven show.
      BYTE b[11] = {};
      std::memcpy(b, f, static_cast<size_t>(n < 11 ? n : 11));
      platform::DebugTraceF("[MainPtlc] Write Serial PTLC[%d]= Size:%d[%x][%x][%x][%x][%x][%x][%x][%x][%x][%x][%x] \n",
                            port, n, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10]);
    });
    m_link[port]->SetByteSink([this, port](const BYTE* bytes, int count) { FeedReceivedBytes(port, bytes, count); });
    m_rx[port].SetHandler([this, port](const BYTE* frame, int length) { ReceivedPtlcControlValue(port, frame, length); });
  }
  m_worker.SetLog(m_pFileManage.get());
  OpenPtlcStatusInfo();
  OpenLocalStatusInfo();
  // Whole records only, as the division drops a remainder: a block of 144 bytes holds four 36-byte
  // records. Without the mapping the count is 0 and Record returns null for every unit.
  m_nRecords = (e_PtlcStatusMMF && m_hPtlcStatusInfo) ? GetShareMemSize(m_hPtlcStatusInfo) / sizeof(PtlcStatusInfo) : 0;
}

CPtlcControl::~CPtlcControl() {
  try {
    // No time is granted for draining here; an owner that wants waiting frames sent calls Stop
    // with a drain time first. The catch keeps an exception from leaving the destructor, which
    // would end the process.
    Stop(0);
  } catch (...) {
    OutputDebugString("[MainPtlc] Try catch ~CPtlcControl() \n");
  }
}

int CPtlcControl::Start() {
  // The worker starts before the simulation check, so sequences given to PostAction have their
  // thread even when no port is opened.
  m_worker.Start();
  if (m_pEnforceSet == nullptr || m_pEnforceSet->SINULATION_MODE == 1) return 0;
  const CCcuConfigSet* ccu = m_pEnforceSet->m_pCcuConfigSet;
  const char* names[kPortCount] = {ccu ? ccu->PTLC_SPORT1 : "", ccu ? ccu->PTLC_SPORT2 : "",
                                   ccu ? ccu->PTLC_SPORT3 : "", ccu ? ccu->PTLC_SPORT4 : ""};
  int opened = 0;
  const int ports = ClampCount(m_pEnforceSet->ENF_CAMERA_CNT);
  for (int port = 0; port < ports; ++port) {
    // The receiver is reset before Open, because bytes may arrive as soon as the port's threads
    // run.
    m_rx[port].Reset();
    const bool ok = m_link[port]->Open(names[port], 9600);
    // A port that fails to open is logged and skipped and the loop goes on, so the result can be
    // lower than the camera count and the open units need not be consecutive.
    opened += ok ? 1 : 0;
    char text[128];
    LogBoth(Fmt(text, ok ? "[MainPtlc] >>> PTLC comm port open : %s >>> \n" : "[MainPtlc] >>> ERROR PTLC comm port open : %s >>> \n",
                names[port]));
    Sleep(50);
  }
  return opened;
}

void CPtlcControl::Stop(int drain_ms) {
  // The worker's sequences end first, so what the rings hold is all that goes out.
  m_worker.Stop();
  // Borrowed pointers; m_link keeps ownership. All four links are passed, including those that
  // Start never opened.
  field::CFieldSerialLink* links[kPortCount];
  for (int port = 0; port < kPortCount; ++port) links[port] = m_link[port].get();
  field::CFieldSerialLink::DrainAndClose(links, drain_ms);
}

void CPtlcControl::SendStartBurst() {
  const CLocalInfoSet& s = *m_pEnforceSet;
  // Blocks the caller for four pauses of 50 ms, about 200 ms a unit or 400 ms for two. There is no
  // pause between the units, as they sit on different ports.
  auto burst = [&](int unit, int left, int right, int control) {
    ControlPtlcSettingData(unit, 0);
    Sleep(50);
    RequestPtlcSettingData(unit);
    Sleep(50);
    ControlPtlcLightOnTime(unit, 1, left);
    Sleep(50);
    ControlPtlcLightOnTime(unit, 2, right);
    Sleep(50);
    ControlPtlcCtrlData(unit, control);
  };
  burst(0, s.LIGHT_ON_TIME_LEFT1, s.LIGHT_ON_TIME_RIGHT1, s.LIGHT_CTRL1);
  if (s.ENF_THREAD_CNT == 2) burst(1, s.LIGHT_ON_TIME_LEFT2, s.LIGHT_ON_TIME_RIGHT2, s.LIGHT_CTRL2);
}

void CPtlcControl::SendShutdownBurst() {
  // This only queues the frames; the send threads write them. Stop has to follow with enough drain
  // time for them to leave.
  ControlPtlcSettingData(0, 0);
  if (m_pEnforceSet->ENF_THREAD_CNT == 2) {
    Sleep(100);
    ControlPtlcSettingData(1, 0);
  }
}

// ---------------------------------------------------------------------------------------
// Commands.

bool CPtlcControl::BuildAndQueue(int port, BYTE opcode, const BYTE* data, int n) {
  // Every command passes this check, so builders that touch nothing else indexed by port can leave
  // it out.
  if (!ValidPort(port) || !m_link[port]->IsOpen()) return false;
  BYTE frame[kTxFrameSize];
  const int length = SerialLinkFrame::Build(opcode, data, n, frame, sizeof(frame));
  // Anything but the full length means the frame was not built. The 0x92 command with 10 data
  // bytes must give 18, and the longest one here, with 12, gives 20, well inside kTxFrameSize. A
  // true result means queued, not yet sent.
  if (length != kFrameOverhead + n) return false;
  return m_link[port]->Queue(port, opcode, length, kTxDelayMs, frame);
}

void CPtlcControl::RequestPtlcSettingData(int port) {
  const BYTE data[1] = {0};
  BuildAndQueue(port, 0x81, data, 1);
}

void CPtlcControl::RequestPtlcStatusData(int port) {
  if (!ValidPort(port)) return;
  // The flag is set before the request is queued; set afterwards, it could overwrite the 1 that a
  // quick answer had stored. A closed port keeps its old flag, as no answer will come.
  if (m_link[port]->IsOpen()) m_state[port].nStatusFlag = 2;
  char text[96];
  OutputDebugString(Fmt(text, "[MainPtlc] 상태정보 요청 : %d / OPCODE[%x] \n ", port, 0x82));
  const BYTE data[1] = {0};
  BuildAndQueue(port, 0x82, data, 1);
}

void CPtlcControl::RequestPtlcLightStatus(int port) {
  char text[96];
  OutputDebugString(Fmt(text, "[MainPtlc] Light Status : %d / OPCODE[%x] \n ", port, 0x83));
  const BYTE data[1] = {0};
  BuildAndQueue(port, 0x83, data, 1);
}

void CPtlcControl::ControlPtlcSettingData(int port, BYTE flash) {
  // Checked here as well as in BuildAndQueue, because the port indexes the settings arrays and the
  // record is changed before the frame is queued.
  if (!ValidPort(port) || !m_link[port]->IsOpen()) return;
  const CLocalInfoSet& s = *m_pEnforceSet;
  const BYTE types[5] = {static_cast<BYTE>(s.PAN_TYPE[port]), static_cast<BYTE>(s.TILT_TYPE[port]),
                         static_cast<BYTE>(s.FOCUS_TYPE[port]), static_cast<BYTE>(s.IRIS_TYPE[port]),
                         static_cast<BYTE>(s.CDS_TYPE[port])};
  {
    // The lock covers the record update only and is released before queuing and logging. The
    // stored flash byte is what RemotePtlcCommand reads back for a later 0x91. A unit without a
    // record still gets its command.
    std::lock_guard<std::mutex> lock(m_csRecord);
    if (PtlcStatusInfo* r = Record(port)) {
      std::memcpy(r->byDeviceType, types, sizeof(types));
      r->byOther27 = flash;
    }
  }
  const BYTE data[6] = {flash, types[0], types[1], types[2], types[3], types[4]};
  BuildAndQueue(port, 0x91, data, 6);
  char text[160];
  LogBoth(Fmt(text, "[MainPtlc] 설정데이타 전송 : ID[%d]/[ %x] Flash[%d],%d,%d,%d,%d,%d \n", port, 0x91, flash, types[0],
              types[1], types[2], types[3], types[4]));
}

void CPtlcControl::ControlPtlcPresetData(int port, int pan, int tilt, int zoom, int focus, int iris) {
  if (!ValidPort(port) || !m_link[port]->IsOpen()) return;
  // Set before the frame is queued, so the flag already stands when the unit answers.
  m_state[port].bPresetMove = 1;
  const int values[5] = {pan, tilt, zoom, focus, iris};
  BYTE data[10];
  for (int i = 0; i < 5; ++i) {
    // High byte first, in the order pan, tilt, zoom, focus, iris. A pan of 1000 (0x03E8) becomes
    // 03 E8 in bytes 0 and 1. Higher bits are lost: 65541 goes out as 5, and -1 as FF FF.
    data[2 * i] = static_cast<BYTE>((values[i] >> 8) & 0xFF);
    data[2 * i + 1] = static_cast<BYTE>(values[i] & 0xFF);
  }
  BuildAndQueue(port, 0x92, data, 10);
  char text[128];
  LogBoth(Fmt(text, "[MainPtlc] Preset 전송 : %d[%d][%d][%d] \n", port, pan, tilt, focus));
}

void CPtlcControl::ControlPtlcTimeData(int port, BYTE item, BYTE direction, BYTE time) {
  // The values go out as given; the range checks for a companion program's timed move are in
  // RemotePtlcCommand, so other callers must pass valid ones.
  const BYTE data[3] = {item, direction, time};
  BuildAndQueue(port, 0x93, data, 3);
  char text[96];
  OutputDebugString(Fmt(text, "[MainPtlc] Time 전송 : %d[%d][%d][%d] \n", port, item, direction, time));
}

void CPtlcControl::ControlPtlcSoftwareReset(int port) {
  const BYTE data[1] = {0};
  BuildAndQueue(port, 0x94, data, 1);
}

void CPtlcControl::ControlPtlcLightOnTime(int port, int light, int on_time) {
  // The light number, then the time with its high byte first: 300 (0x012C) for light 1 gives 01 01
  // 2C.
  const BYTE data[3] = {static_cast<BYTE>(light), static_cast<BYTE>((on_time >> 8) & 0xFF),
                        static_cast<BYTE>(on_time & 0xFF)};
  // Unlike the preset and timed moves, this logs only what was really queued.
  if (!BuildAndQueue(port, 0xA1, data, 3)) return;
  char text[96];
  LogBoth(Fmt(text, "[MainPtlc] Light On Time : %d[%d][%d] \n", port, light, on_time));
}

void CPtlcControl::ControlPtlcCtrlData(int port, int value) {
  // Only the low 8 bits are sent, so 256 would go out as 0.
  const BYTE data[1] = {static_cast<BYTE>(value)};
  if (!BuildAndQueue(port, 0xA2, data, 1)) return;
  char text[96];
  LogBoth(Fmt(text, "[MainPtlc] Ctrl : %d[%d] \n", port, value));
}

void CPtlcControl::ControlPtlcPresetStep(int port, int axis, int value) {
  if (axis < 0 || axis > 4) return;
  BYTE data[12] = {};
  // Each axis owns two bytes: axis 3 with value 500 (0x01F4) puts 01 in byte 6 and F4 in byte 7.
  // The other axes stay 0, and so do bytes 10 and 11, which no axis reaches. Unlike
  // ControlPtlcPresetData, this does not set bPresetMove.
  data[2 * axis] = static_cast<BYTE>((value >> 8) & 0xFF);
  data[2 * axis + 1] = static_cast<BYTE>(value & 0xFF);
  // The single-axis preset goes out under the preset opcode: the unit answers 0x92.
  BuildAndQueue(port, 0x92, data, 12);
  char text[96];
  OutputDebugString(Fmt(text, "[MainPtlc] Setp 전송 : %d[%d][%d][%d] \n", port, axis, value, 0));
}

void CPtlcControl::SendPtlcReply(int port, BYTE opcode, BYTE code, BYTE reason) {
  const BYTE data[2] = {code, reason};
  BuildAndQueue(port, opcode, data, 2);
}

void CPtlcControl::WritePtlcEventLog(int code, int value) {
  char text[32];
  // The code is padded to four hex digits: code 0x92 with value 2 is written as "0092, 2".
  m_pFileManage->WriteEventLog(dtu::TimeOf(dtu::LocalNow()), kEventKindPtlc, Fmt(text, "%04x, %d", code, value));
}

bool CPtlcControl::RemotePtlcCommand(int opcode, int unit) {
  char text[160];
  if (!ValidPort(unit) || !m_link[unit]->IsOpen()) {
    LogBoth(Fmt(text, "[MainPtlc] Remote command [%x] for PTLC[%d] refused: no such open unit \n", opcode, unit));
    return false;
  }
  PtlcStatusInfo r{};
  // One copy serves both the checks and the command, so the bytes tested are the bytes sent even
  // if the shared record changes meanwhile. The requests and the reset need no record and go out
  // without one.
  const bool have_record = StatusRecord(unit, &r);
  // Written before the opcode and parameters are judged, so a command refused further down leaves
  // an event too; one for a closed unit does not.
  WritePtlcEventLog(opcode, 2);
  switch (opcode) {
    case 0x81:
      // In each case the mark is set before the command is queued, so that a quick answer finds
      // it, and after the checks, so that a refused command leaves none behind.
      MarkPending(unit, 0x81);
      RequestPtlcSettingData(unit);
      return true;
    case 0x82:
      MarkPending(unit, 0x82);
      RequestPtlcStatusData(unit);
      return true;
    case 0x83:
      MarkPending(unit, 0x83);
      RequestPtlcLightStatus(unit);
      return true;
    case 0x94:
      MarkPending(unit, 0x94);
      ControlPtlcSoftwareReset(unit);
      return true;
    case 0x91:
      // Only the flash byte comes from the record, and 2 or more is refused. The five types are
      // taken from the settings.
      if (have_record && r.byOther27 <= 1) {
        MarkPending(unit, 0x91);
        ControlPtlcSettingData(unit, r.byOther27);
        return true;
      }
      break;
    case 0x92:
      // No range test is needed, since the record's values are 16 bits wide and the command
      // carries 16 bits each.
      if (have_record) {
        MarkPending(unit, 0x92);
        ControlPtlcPresetData(unit, r.wValue[0], r.wValue[1], r.wValue[2], r.wValue[3], r.wValue[4]);
        return true;
      }
      break;
    case 0x93:
      // Item 0 to 4, direction 0 or 1, and a time of at least 1. The bytes 3, 1, 20 pass as a
      // focus move; 5, 0, 10 fail on the item, and an all-zero record fails on the time.
      if (have_record && r.byHandler[0] <= 4 && r.byHandler[1] <= 1 && r.byHandler[2] >= 1) {
        MarkPending(unit, 0x93);
        ControlPtlcTimeData(unit, r.byHandler[0], r.byHandler[1], r.byHandler[2]);
        return true;
      }
      break;
    default:
      break;
  }
  // Unknown opcodes and a missing record end here too, not only bad parameters.
  LogBoth(Fmt(text, "[MainPtlc] Remote command [%x] for PTLC[%d] refused: parameters out of range \n", opcode, unit));
  return false;
}

// ---------------------------------------------------------------------------------------
// Receiving.

void CPtlcControl::FeedReceivedBytes(int port, const BYTE* bytes, int count) {
  if (!ValidPort(port) || bytes == nullptr || count <= 0) return;
  // Bytes beyond one read's size are dropped, not kept for a later call.
  if (count > field::CFieldSerialLink::kReadSize) count = field::CFieldSerialLink::kReadSize;
  m_rx[port].Feed(bytes, count);
}

void CPtlcControl::Nak(int port, BYTE reason) {
  // The NAK names the opcode last sent on the port, not the one received, because a damaged
  // frame's own opcode says nothing reliable. The port is not checked here, so callers must have
  // done it.
  SendPtlcReply(port, static_cast<BYTE>(m_link[port]->LastSentOpcode() & 0xFF), SerialLinkFrame::kNak, reason);
}

void CPtlcControl::ReceivedPtlcControlValue(int port, const BYTE* frame, int length) {
  if (!ValidPort(port)) return;
  char text[160];
  try {
    // Nine bytes are the 8 of framing plus one data byte, the least an answer can have. A null
    // frame counts as too short.
    if (frame == nullptr || length < 9) {
      Nak(port, SerialLinkFrame::kNakTooShort);
      OutputDebugString(Fmt(text, "[MainPtlc] >>> ERROR Read Serial PTLC = Size:%d \n", frame ? length : 0));
      return;
    }
    if (length > SerialLinkFrame::kCheckMaxLength) {
      // Longer than any answer and than the frame checker takes: refused unchecked.
      Nak(port, SerialLinkFrame::kNakFrame);
      LogBoth(Fmt(text, "[MainPtlc] ERROR PTLC Frame status = status :%d (%d bytes refused) \n",
                  SerialLinkFrame::kFrameBadLength, length));
      return;
    }
    const int status = CSerialComm::CheckFrame(length, frame);
    if (status != 0) {
      Nak(port, SerialLinkFrame::kNakFrame);
      OutputDebugString(Fmt(text, "[MainPtlc] ERROR PTLC Frame status = status :%d \n", status));
      return;
    }
    // The frame's own copy; the data are the bytes the length byte names, at most those
    // the frame holds.
    BYTE copy[SerialLinkFrame::kCheckMaxLength] = {};
    // The length test above also bounds this copy, so it must stay ahead of it.
    std::memcpy(copy, frame, static_cast<size_t>(length));
    const BYTE opcode = copy[2];
    const int held = length - kFrameOverhead;
    // The smaller of the two counts wins. A 20-byte frame holds 12 data bytes: a length byte of 40
    // is cut to 12, while one of 3 gives 3. The handlers can therefore read n bytes without
    // leaving the frame.
    const BYTE n = static_cast<BYTE>(copy[3] < held ? copy[3] : held);
    // Points into the local copy, so a handler must not keep it after returning.
    const BYTE* data = copy + 4;
    switch (opcode) {
      case 0x81: ResponsePtlcSettingData(port, opcode, n, data); break;
      case 0x82: ResponsePtlcStatusData(port, opcode, n, data); break;
      case 0x83: ResponsePtlcLightStatus(port, opcode, n, data); break;
      case 0x91: case 0x92: case 0x93: case 0x94: case 0xA1: case 0xA2: ResponsePtlcAck(port, opcode, n, data); break;
      default: Nak(port, SerialLinkFrame::kNakOpcode); break;
    }
    OutputDebugString(Fmt(text, "[MainPtlc] Read Serial PTLC = Size:%d \n", length));
  } catch (...) {
    // An exception from a handler ends here, so it does not travel back through the receiver into
    // the thread that fed the bytes.
    OutputDebugString("[MainPtlc] Try catch ReceivedPtlcControlValue \n");
  }
}

// ---------------------------------------------------------------------------------------
// State.

void CPtlcControl::SetLaneChange(int port, int value) {
  if (ValidPort(port)) m_state[port].bPtlcLaneChg = value;
}

bool CPtlcControl::StatusRecord(int port, PtlcStatusInfo* out) {
  // When the result is false, `out` is left unchanged.
  if (!ValidPort(port) || out == nullptr) return false;
  std::lock_guard<std::mutex> lock(m_csRecord);
  const PtlcStatusInfo* r = Record(port);
  if (r == nullptr) return false;
  std::memcpy(out, r, sizeof(*out));
  return true;
}

bool CPtlcControl::PostAction(const char* name, field::CFieldActionThread::Job job, const void* owner) {
  return m_worker.Post(name, std::move(job), owner);
}

void CPtlcControl::CancelActions(const void* owner) { m_worker.Cancel(owner); }

bool CPtlcControl::PortOpen(int port) const { return ValidPort(port) && m_link[port]->IsOpen(); }
bool CPtlcControl::PortHandleSet(int port) const { return ValidPort(port) && m_link[port]->PortHandleSet(); }
// A bad port reads as 0, which differs from both the 2 of a waiting request and the 1 of an
// answered one.
int CPtlcControl::StatusFlag(int port) const { return ValidPort(port) ? m_state[port].nStatusFlag.load() : 0; }
int CPtlcControl::FirstStatus(int port) const { return ValidPort(port) ? m_state[port].bFirstStatus.load() : 0; }
bool CPtlcControl::TakeFirstStatus(int port) {
  int expected = 1;
  // Test and clear are one atomic step, so of several threads asking at once only one gets true
  // for the same answer.
  return ValidPort(port) && m_state[port].bFirstStatus.compare_exchange_strong(expected, 0);
}
int CPtlcControl::PresetMove(int port) const { return ValidPort(port) ? m_state[port].bPresetMove.load() : 0; }
int CPtlcControl::LaneChange(int port) const { return ValidPort(port) ? m_state[port].bPtlcLaneChg.load() : 0; }

void CPtlcControl::MarkPending(int port, BYTE opcode) {
  // 0 marks a free slot in byPending, so it cannot be stored as an opcode.
  if (!ValidPort(port) || opcode == 0) return;
  std::lock_guard<std::mutex> lock(m_csPending);
  // The first free slot is taken, pair by pair. The same opcode marked twice takes two slots.
  for (auto& pair : m_state[port].byPending) {
    for (BYTE& b : pair) {
      if (b == 0) {
        b = opcode;
        return;
      }
    }
  }
  // Six marks wait already: the oldest gives way.
  m_state[port].byPending[0][0] = opcode;
}

bool CPtlcControl::IsPending(int port, BYTE opcode) const {
  if (!ValidPort(port)) return false;
  std::lock_guard<std::mutex> lock(m_csPending);
  for (const auto& pair : m_state[port].byPending) {
    // Free slots hold 0, so the question has meaning only for a nonzero opcode.
    if (pair[0] == opcode || pair[1] == opcode) return true;
  }
  return false;
}

std::atomic<int>& CPtlcControl::LinkCheck(int port, int word) {
  // A reference must refer to something, so bad indexes fall back instead of failing: port 7, word
  // 2 gives word 2 of port 0, and port 1, word 9 gives word 0 of port 1. Writing through such a
  // result changes that real word.
  if (!ValidPort(port)) port = 0;
  if (word < 0 || word >= kLinkCheckWords) word = 0;
  return m_state[port].nLinkCheck[word];
}

int CPtlcControl::LastSentOpcode(int port) const { return ValidPort(port) ? m_link[port]->LastSentOpcode() : 0; }
uint64_t CPtlcControl::TxRefusedCount(int port) const { return ValidPort(port) ? m_link[port]->ring().RefusedCount() : 0; }
int CPtlcControl::TxWaiting(int port) const { return ValidPort(port) ? m_link[port]->ring().Count() : 0; }
uint64_t CPtlcControl::FramesSent(int port) const { return ValidPort(port) ? m_link[port]->SentCount() : 0; }

PtlcStatusInfo* CPtlcControl::Record(int port) {
  // A block with two records gives null for port 2 even when that port is open. The result points
  // into the shared block; the callers here hold m_csRecord while they use it.
  if (e_PtlcStatusMMF == nullptr || port < 0 || static_cast<size_t>(port) >= m_nRecords) return nullptr;
  return &e_PtlcStatusMMF[port];
}

void CPtlcControl::Log(const char* text) { m_pFileManage->WriteSystemLog(std::time(nullptr), text); }

void CPtlcControl::LogBoth(const char* text) {
  OutputDebugString(text);
  Log(text);
}

const char* CPtlcControl::MainTitle() const { return m_pEnforceSet->edition().window_title; }
