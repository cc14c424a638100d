/*
 * Drives a cabinet unit that speaks an escape-framed protocol at 57600 baud with small numeric
 * opcodes. The request methods go through Command, which builds a frame, queues it on m_link and
 * shows a text. Incoming bytes pass through CFrameReceiver, which only finds where a frame starts
 * and ends; ReceivedEmu2ControlValue then checks lengths and CRC and removes the escapes. Dispatch
 * stores status values in the shared block and shows the outcome. Start must have opened the port
 * first, since Command does nothing while it is closed.
 */
#include "links/field/emu_control2.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "links/dtu/dtu_text.h"
#include "links/field/emu_control.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "services/file_manage.h"
#include "settings/local_info_set.h"
#include "settings/shared_word.h"

using dtu::Fmt;

namespace emu2 {

namespace {

// The link's table: entry i is the CRC-16/MODBUS register after one byte i.
struct CheckTable {
  WORD entry[256];
  constexpr CheckTable() : entry() {
    for (int i = 0; i < 256; ++i) {
      WORD crc = static_cast<WORD>(i);
      // 0xA001 is the bit-reversed form of polynomial 0x8005, which suits shifting to the right.
      // For i = 1 the eight steps end at 0xC0C1.
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<WORD>((crc >> 1) ^ 0xA001) : static_cast<WORD>(crc >> 1);
      entry[i] = crc;
    }
  }
};
constexpr CheckTable kTable;

constexpr BYTE kEsc = 0x1B;
constexpr BYTE kStx = 0x02;
constexpr BYTE kEtx = 0x03;
constexpr BYTE kStart = 0x11;

// The number of `digits` ASCII digits at `p`; -1 when one is not a digit.
int Digits(const BYTE* p, int digits) {
  // "007" gives 7 and "0 7" gives -1, which the caller's test for values below 1 also rejects.
  int v = 0;
  for (int i = 0; i < digits; ++i) {
    if (p[i] < '0' || p[i] > '9') return -1;
    v = v * 10 + (p[i] - '0');
  }
  return v;
}

}  // namespace

WORD CheckValue(const BYTE* bytes, int count) {
  // The register starts at all ones, so zero bytes of input give 0xFFFF. The ASCII text
  // "123456789" gives 0x4B37, the published check value of this CRC.
  WORD crc = 0xFFFF;
  for (int i = 0; i < count; ++i) crc = static_cast<WORD>((crc >> 8) ^ kTable.entry[(crc ^ bytes[i]) & 0xFF]);
  return crc;
}

// Returns the complete frame, or an empty vector when it would be too long. A frame without
// parameters has 14 header bytes, the start byte, the opcode and 4 closing bytes, 20 in all, and
// its header text is "0020S1001001".
std::vector<BYTE> BuildFrame(BYTE opcode, const BYTE* params, int count, int max_length) {
  std::vector<BYTE> data;
  data.push_back(opcode);
  for (int i = 0; params != nullptr && i < count; ++i) {
    data.push_back(params[i]);
    // Doubling keeps a data byte 1B from being read as the start of the closing 1B 03. The extra
    // byte counts in both header lengths: one parameter 1B gives "0022S1001003".
    if (params[i] == kEsc) data.push_back(kEsc);
  }
  const int length = 14 + 1 + static_cast<int>(data.size()) + 4;
  // The total is written in four digits, so 9999 is the ceiling whatever the caller allows.
  if (length > max_length || length > 9999) return {};
  std::vector<BYTE> f;
  f.reserve(static_cast<size_t>(length));
  char head[16];
  std::snprintf(head, sizeof(head), "%04dS1001%03d", length, static_cast<int>(data.size()));
  f.push_back(kEsc);
  f.push_back(kStx);
  f.insert(f.end(), head, head + 12);
  f.push_back(kStart);
  f.insert(f.end(), data.begin(), data.end());
  f.push_back(kEsc);
  f.push_back(kEtx);
  // The check starts at byte 6, the 'S' after the total length, and stops before the closing 1B
  // 03. That leaves out 6 bytes in front and 4 behind, hence length - 10.
  const WORD check = CheckValue(f.data() + 6, length - 10);
  f.push_back(static_cast<BYTE>(check >> 8));
  f.push_back(static_cast<BYTE>(check & 0xFF));
  return f;
}

void CFrameReceiver::Reset() {
  m_nCount = 0;
  m_nState = 1;
}

void CFrameReceiver::Feed(const BYTE* bytes, int count) {
  if (bytes == nullptr) return;
  for (int i = 0; i < count; ++i) {
    const BYTE b = bytes[i];
    // State 1 waits for 1B and 2 for 02; 3 collects the body and 4 has just seen a 1B in it; 5 and
    // 6 take the two check bytes. The state lasts between calls, so a frame may arrive in pieces.
    switch (m_nState) {
      case 1:
        if (b == kEsc) m_nState = 2;
        break;
      case 2:
        if (b == kStx) {
          m_nCount = 0;
          Store(kEsc);
          Store(kStx);
          m_nState = 3;
        } else {
          m_nState = 1;
        }
        break;
      case 3:
        Store(b);
        if (b == kEsc) m_nState = 4;
        break;
      case 4:
        if (b == kEtx) {
          Store(b);
          m_nState = 5;
        } else if (b == kEsc) {
          // Both bytes of a doubled 1B stay in the buffer, because the header's data length and
          // the check count the data as sent. ReceivedEmu2ControlValue makes them single.
          Store(b);
          m_nState = 3;
        }
        break;
      case 5:
        // After 1B 03 the next two bytes are taken whatever their values, so a check byte equal to
        // 1B is not mistaken for an escape.
        Store(b);
        m_nState = 6;
        break;
      case 6: {
        Store(b);
        const int length = m_nCount;
        if (length >= 4 && m_byBuffer[0] == kEsc && m_byBuffer[1] == kStx && m_byBuffer[length - 4] == kEsc &&
            m_byBuffer[length - 3] == kEtx && m_handler) {
          // The handler gets a pointer into the receive buffer, which the Reset below frees for
          // the next frame, so it must finish with the bytes before it returns.
          m_handler(m_byBuffer, length);
        }
        Reset();
        break;
      }
      default:
        Reset();
        break;
    }
    // A frame that fills the buffer without ending is dropped and the search for 1B 02 starts
    // again. One whose last check byte takes the final place has already been delivered above.
    if (m_nCount >= kBufferSize) Reset();
  }
}

}  // namespace emu2

namespace {

constexpr field::FieldLinkTexts kEmu2Texts = {"[MainEmu]", "CEmuControl", "Emu2Recv", "Emu2Send",
                                              "Try catch EmuControlThread \n"};

// The three formats serve the answer codes 0x06, 0x15 and 0xFF. Each must take the opcode, the
// size and the code, in that order.
struct AckTexts {
  const char* ack;
  const char* nack;
  const char* fail;
};

}  // namespace

CEmuControl2::CEmuControl2(CLocalInfoSet* settings)
    : m_pEnforceSet(settings),
      m_pFileManage(std::make_unique<CFileManage>(settings, 0, 0)),
      m_link(kEmu2Texts, kTxFrameSize) {
  m_link.SetLog(m_pFileManage.get());
  m_link.SetWriteFilter([](const field::FieldTxEntry& e) { return e.nOpCode >= 1 && e.nOpCode <= 10; });
  m_link.SetWriteTrace(
      [](const BYTE* f, int n) { OutputDebugString(field::HexLine("[MainEmu] Write EMU", f, n).c_str()); });
  m_link.SetByteSink([this](const BYTE* bytes, int count) { FeedReceivedBytes(bytes, count); });
  m_rx.SetHandler([this](const BYTE* frame, int length) { ReceivedEmu2ControlValue(frame, length); });
  OpenDarnoEmuStatusInfo();
}

CEmuControl2::~CEmuControl2() {
  try {
    // The link's callbacks use this object and m_rx, so the link is closed while both still exist.
    m_link.Close();
  } catch (...) {
    OutputDebugString("[MainEmu] Try catch Emu ~CEmuControl() \n");
  }
}

bool CEmuControl2::Start() {
  if (m_pEnforceSet == nullptr || m_pEnforceSet->SINULATION_MODE == 1) return false;
  const CCcuConfigSet* ccu = m_pEnforceSet->m_pCcuConfigSet;
  const char* name = ccu ? ccu->EMU_SPORT : "";
  // Drops a half-received frame of an earlier session before new bytes can follow it.
  m_rx.Reset();
  const bool ok = m_link.Open(name, 57600);
  char text[128];
  Fmt(text, ok ? "[MainEmu] >>> EMU comm port open : %s >>> \n" : "[MainEmu] >>> ERROR EMU comm port open : %s >>> \n", name);
  OutputDebugString(text);
  m_pFileManage->WriteSystemLog(std::time(nullptr), text);
  return ok;
}

void CEmuControl2::Stop(int drain_ms) {
  // Nothing is queued here. A last command, such as ControlEmu2WdtDisable, has to be given before
  // this call, because Command ignores it once the port is closed.
  m_link.DrainAndClose(drain_ms);
}

// The format must take the opcode and then the frame size. A frame that BuildFrame refuses is
// neither queued nor shown.
void CEmuControl2::Command(BYTE opcode, const BYTE* params, int count, const char* format) {
  if (!m_link.IsOpen()) return;
  const std::vector<BYTE> frame = emu2::BuildFrame(opcode, params, count, kTxFrameSize);
  if (frame.empty()) return;
  m_link.Queue(0, opcode, static_cast<int>(frame.size()), kTxDelayMs, frame.data());
  char text[160];
  Fmt(text, format, opcode, static_cast<int>(frame.size()));
  OutputDebugString(text);
  SendDisplayTextMessage(opcode, text);
}

void CEmuControl2::RequestEmu2Init() { Command(1, nullptr, 0, "[MainEmu] Emu 초기화 : [ %x][size:%d] "); }
void CEmuControl2::RequestEmu2Status() { Command(2, nullptr, 0, "[MainEmu] Emu 상태정보 : [OP:%x][size:%d] "); }
// The unit's answer can lead to a second command: when its first data byte is 2, Dispatch sends
// RequestEmu2Init.
void CEmuControl2::ControlEmu2SoftwareReset() {
  const BYTE p[1] = {0x01};
  Command(3, p, 1, "[MainEmu] Emu S/W Reset : [OP:%x][size:%d]");
}
void CEmuControl2::RequestEmu2UpsStatus() { Command(4, nullptr, 0, "[MainEmu] Ups상태 : [OP:%x][size:%d] "); }
void CEmuControl2::ControlEmu2UpsSoftwareReset() {
  const BYTE p[1] = {0x01};
  Command(5, p, 1, "[MainEmu] Ups S/W Reset : [OP:%x][size:%d] ");
}
void CEmuControl2::RequestEmu2Environment() { Command(6, nullptr, 0, "[MainEmu] EMU 환경 : [OP:%x][size:%d]"); }
void CEmuControl2::ControlEmu2Temperature(const BYTE params[kTemperatureBytes]) {
  // BuildFrame treats null as no parameters, so without this test a temperature command with no
  // values would go out.
  if (params == nullptr) return;
  Command(9, params, kTemperatureBytes, "[MainEmu] Emu 온도 설정 : [OP:%x][size:%d]");
}
void CEmuControl2::ControlEmu2WdtDisable() {
  const BYTE p[1] = {0x01};
  // The texts print the opcode in hexadecimal, so this one shows as "OP:a".
  Command(10, p, 1, "[MainEmu] Emu WDT Disable : [OP:%x][size:%d]");
}

void CEmuControl2::FeedReceivedBytes(const BYTE* bytes, int count) {
  if (bytes == nullptr || count <= 0) return;
  if (count > field::CFieldSerialLink::kReadSize) count = field::CFieldSerialLink::kReadSize;
  OutputDebugString(field::HexLine("[MainEmu] Receive EMU", bytes, count).c_str());
  m_rx.Feed(bytes, count);
}

// The tests build on each other: the minimum length makes the marker positions valid, the markers
// and header lengths fix where the parts lie, and only then is the check computed. A frame that
// fails is traced and dropped, with no reply sent.
void CEmuControl2::ReceivedEmu2ControlValue(const BYTE* frame, int length) {
  char text[200];
  const int shown = frame ? (length < 64 ? length : 64) : 0;
  if (frame == nullptr || length < 9) {
    OutputDebugString(Fmt(text, "[MainEmu] >>> ERROR Read Serial EMU= Size:%d[%s] \n", frame ? length : 0,
                          dtu::HexText(frame, shown).c_str()));
    return;
  }
  if (frame[0] != 0x1B || frame[1] != 0x02 || frame[length - 4] != 0x1B || frame[length - 3] != 0x03) {
    OutputDebugString(Fmt(text, "[MainEmu] ERROR EMU CRC status = %x %x %x %x \n", frame[0], frame[1], frame[length - 4],
                          frame[length - 3]));
    return;
  }
  // The header's lengths must describe this frame: 14 header bytes, the start part, the
  // data as sent, 1B 03 and the check.
  const int s = length >= 14 ? emu2::Digits(frame + 8, 3) : -1;
  const int d = length >= 14 ? emu2::Digits(frame + 11, 3) : -1;
  // For the shortest answer both fields read "001", and 14 + 1 + 1 + 4 gives 20. A non-digit or a
  // frame under 14 bytes has made a length -1 and is refused here as well.
  if (s < 1 || d < 1 || 14 + s + d + 4 != length) {
    OutputDebugString(Fmt(text, "[MainEmu] ERROR EMU Frame status = status :%d (lengths %d/%d of %d bytes) \n", 6, s, d,
                          length));
    return;
  }
  platform::DebugTraceF("crcSize[%d] nRStartSize[%d] nRDataSize[%d]", s + d + 8, s, d);
  // The same span as in BuildFrame: s + d + 8 equals length - 10, so a 20-byte frame is checked
  // over 10 bytes.
  const WORD check = emu2::CheckValue(frame + 6, s + d + 8);
  const BYTE hi = static_cast<BYTE>(check >> 8), lo = static_cast<BYTE>(check & 0xFF);
  // The high byte travels first, the reverse of the usual Modbus order.
  if (hi != frame[length - 2] || lo != frame[length - 1]) {
    platform::DebugTraceF("hiByte %02x:%02x, LoByte %02x:%02x", hi, frame[length - 2], lo, frame[length - 1]);
    OutputDebugString(Fmt(text, "[MainEmu] ERROR EMU Frame status = status :%d \n", 5));
    return;
  }
  const BYTE opcode = frame[14 + s];
  // The parameters after the opcode, a doubled 1B made single.
  BYTE data[emu2::CFrameReceiver::kBufferSize];
  int n = 0;
  // The data length d includes the opcode, so d - 1 bytes follow it. With s = 1 and d = 4, the
  // bytes 05 1B 1B become 05 1B and n is 2.
  for (int i = 15 + s; i < 14 + s + d; ++i) {
    data[n++] = frame[i];
    if (frame[i] == 0x1B && i + 1 < 14 + s + d && frame[i + 1] == 0x1B) ++i;
  }
  platform::DebugTraceF("nDataStart%d nDataLength[%d]-", s, d);
  OutputDebugString(field::HexLine("[MainEmu] byRecvData ", data, n).c_str());
  Dispatch(opcode, data, n);
  OutputDebugString(Fmt(text, "[MainEmu] Read Serial EMU = Size:%d[%s] \n", length, dtu::HexText(frame, shown).c_str()));
}

void CEmuControl2::Dispatch(BYTE opcode, const BYTE* data, int n) {
  DarnoEmuStatusInfo* block = e_DarnoEmuStatusMMF;
  BYTE* bytes = block ? reinterpret_cast<BYTE*>(block) : nullptr;
  // Payload takes its count as a byte, so a longer answer is capped at 255 for p; without the cap
  // 256 would turn into 0. The store lambda works with the full n.
  const dtu::Payload<8> p(static_cast<BYTE>(n < 255 ? n : 255), data);
  char text[200] = "";
  auto ack = [&](const AckTexts& t) {
    // Any other code leaves the text empty, and the empty text is still passed to the window.
    if (p[0] == 0x06) {
      Fmt(text, t.ack, opcode, n, p[0]);
    } else if (p[0] == 0x15) {
      Fmt(text, t.nack, opcode, n, p[0]);
    } else if (p[0] == 0xFF) {
      Fmt(text, t.fail, opcode, n, p[0]);
    }
  };
  // Copies data bytes [from, from + count) to block bytes [to, ...), as far as the data go.
  // Each byte is a shared-word store: the power monitor window and the main window's timer
  // read the block on their own threads.
  auto store = [&](int to, int from, int count) {
    // A short answer ends the copy early and the remaining block bytes keep their old values. With
    // 5 data bytes, opcode 4 updates block bytes 2 to 6 only. A null block makes this do nothing.
    for (int i = 0; i < count && from + i < n; ++i) {
      if (bytes != nullptr && to + i < static_cast<int>(kDarnoEmuStatusSize)) {
        settings::StoreShared(bytes[to + i], data[from + i]);
      }
    }
  };
  switch (opcode) {
    case 1:
      ack({"[MainEmu] Emu 초기화 응답 : [OP:%x][size:%d] Ack %02x ", "[MainEmu] Emu 초기화 응답 : [OP:%x][size:%d] Nack %02x ",
           "[MainEmu] Emu 초기화 실패: [OP:%x][size:%d] Fail %02x "});
      break;
    case 2:
      // Only the first byte is kept in the block; the second appears in the text alone.
      store(0, 0, 1);
      Fmt(text, "[MainEmu] Emu 상태정보응답:[OP:%x][size:%d] 정상 E%x,U%x ", opcode, n, p[0], p[1]);
      break;
    case 3:
      // Code 2 is met with an initialisation request instead of a text. Command shows its own
      // line, so this path returns without one.
      if (n > 0 && p[0] == 2) {
        RequestEmu2Init();
        return;
      }
      ack({"[MainEmu] Emu S/W Reset응답 : [OP:%x][size:%d] Ack %x", "[MainEmu] Emu S/W Reset응답 : [OP:%x][size:%d] Nack %x",
           "[MainEmu] Emu S/W Reset실패 : [OP:%x][size:%d] Fail %x"});
      break;
    case 4:
      store(2, 0, 2);
      store(4, 2, 2);
      store(6, 4, 2);
      // The last two of the eight bytes go to block bytes 19 and 20, apart from the first six at 2
      // to 7, because opcode 6 fills bytes 10 to 15.
      store(19, 6, 2);
      Fmt(text, "[MainEmu] Ups상태응답 : [OP:%x][size:%d] 정상", opcode, n);
      break;
    case 5:
      ack({"[MainEmu] Ups S/W Reset응답 : [OP:%x][size:%d] Ack %x ", "[MainEmu] Ups S/W Reset응답 : [OP:%x][size:%d] Nack %x ",
           "[MainEmu] Ups S/W Reset응답 : [OP:%x][size:%d] Fail %x "});
      break;
    case 6:
      store(10, 0, 6);
      Fmt(text, "[MainEmu] Emu 환경 응답 : [OP:%x][size:%d] 정상", opcode, n);
      break;
    case 9:
      ack({"[MainEmu] Emu 온도설정 응답 : [OP:%x][size:%d] Ack %x", "[MainEmu] Emu 온도설정 응답 : [OP:%x][size:%d] Nack %x",
           "[MainEmu] Emu 온도설정 응답 : [OP:%x][size:%d] Fail %x"});
      break;
    case 10:
      ack({"[MainEmu] Emu WDT Disable 응답 : [OP:%x][size:%d] Ack %x",
           "[MainEmu] Emu WDT Disable 응답 : [OP:%x][size:%d] Nack %x",
           "[MainEmu] Emu WDT Disable 응답 : [OP:%x][size:%d] Fail %x"});
      // Among the answers handled here, this is the one also written to the system log.
      m_pFileManage->WriteSystemLog(std::time(nullptr), text);
      break;
    default:
      // Other opcodes, 7 and 8 among them, change nothing in the block and show no text.
      return;
  }
  OutputDebugString(text);
  SendDisplayTextMessage(opcode, text);
}

void CEmuControl2::SendDisplayTextMessage(BYTE opcode, const char* text) {
  (void)opcode;
  // Both Command and Dispatch call this, so a failure to show a text must not disturb either
  // sending or receiving.
  try {
    field::SendCopyText(kPowerEquipTitle, kEmuTextCopyId, text);
  } catch (...) {
    OutputDebugString("[MainEmu] Try catch EMU SendDisplayTextMessage()");
  }
}
