/*
 * Polls a UPS over a serial link and turns its fixed-length ASCII answer into bytes of a shared
 * status block. RequestUpsStatus queues the question; the link hands incoming bytes to
 * FeedReceivedBytes, which assembles a frame across calls. ReceivedUpsControlValue checks the
 * frame's head, and ResponseUpsStatus reads the values, stores them and sends a text line to the
 * window titled kPowerEquipTitle. The assembly state lives in m_nState, m_nCount and m_byBuffer,
 * which OpenUpsPort resets before the link opens.
 */
#include "links/field/ups_control.h"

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

namespace {

constexpr field::FieldLinkTexts kUpsTexts = {"[MainUps]", "CUpsControl", "UpsRecv", "UpsSend",
                                             "Try catch UpsControlThread \n"};

// "012" gives 12, and a character that is not a digit gives -1, which no valid value from 0 to 999
// can equal. The caller must guarantee three readable bytes.
int Digits3(const BYTE* p) {
  int v = 0;
  for (int i = 0; i < 3; ++i) {
    if (p[i] < '0' || p[i] > '9') return -1;
    v = v * 10 + (p[i] - '0');
  }
  return v;
}

}  // namespace

CUpsControl::CUpsControl(CLocalInfoSet* settings)
    : m_pEnforceSet(settings),
      m_pFileManage(std::make_unique<CFileManage>(settings, 0, 0)),
      m_link(kUpsTexts, kTxFrameSize) {
  // The link gets a bare pointer. m_pFileManage is declared before m_link, so it is destroyed
  // after it and outlives the link's use of it.
  m_link.SetLog(m_pFileManage.get());
  // Matches only entries queued under kRequestTag, so a new command with another tag would need
  // this condition widened.
  m_link.SetWriteFilter([](const field::FieldTxEntry& e) { return e.nOpCode == static_cast<DWORD>(kRequestTag); });
  m_link.SetWriteTrace(
      [](const BYTE* f, int n) { OutputDebugString(field::HexLine("[MainUps] Write UPS", f, n).c_str()); });
  m_link.SetByteSink([this](const BYTE* bytes, int count) { FeedReceivedBytes(bytes, count); });
  OpenDarnoEmuStatusInfo();
}

CUpsControl::~CUpsControl() {
  // An exception leaving a destructor would end the program, so it is caught and traced here.
  try {
    m_link.Close();
  } catch (...) {
    OutputDebugString("[MainUps] Try catch Ups ~CDarnoUps() \n");
  }
}

int CUpsControl::OpenUpsPort(const char* port_name) {
  if (m_pEnforceSet == nullptr || m_pEnforceSet->SINULATION_MODE == 1) return 0;
  // Reset before opening, because bytes may arrive as soon as the link runs.
  m_nCount = 0;
  m_nState = 1;
  return m_link.Open(port_name, 9600) ? 1 : 0;
}

void CUpsControl::Stop(int drain_ms) {
  m_link.DrainAndClose(drain_ms);
}

void CUpsControl::RequestUpsStatus() {
  if (!m_link.IsOpen()) return;
  static const BYTE kRequest[8] = {'^', 'P', '0', '0', '3', 'S', 'D', 'D'};
  m_link.Queue(0, kRequestTag, sizeof(kRequest), kTxDelayMs, kRequest);
  char text[96];
  Fmt(text, "[MainEmu] Ups상태 : [OP:%x][size:%d] ", kRequestTag, 8);
  OutputDebugString(text);
  SendDisplayTextMessage(kRequestTag, text);
}

void CUpsControl::FeedReceivedBytes(const BYTE* bytes, int count) {
  if (bytes == nullptr || count <= 0) return;
  if (count > field::CFieldSerialLink::kReadSize) count = field::CFieldSerialLink::kReadSize;
  OutputDebugString(field::HexLine("[MainUps] Receive UPS", bytes, count).c_str());
  for (int i = 0; i < count; ++i) {
    const BYTE b = bytes[i];
    // State 1 waits for '^', state 2 requires 'D', state 3 collects up to the eleventh byte and
    // state 4 takes the twelfth and passes the frame on. An answer may therefore be split over
    // several reads.
    switch (m_nState) {
      case 1:
        if (b == '^') m_nState = 2;
        break;
      case 2:
        if (b == 'D') {
          m_nCount = 0;
          m_byBuffer[m_nCount++] = '^';
          m_byBuffer[m_nCount++] = 'D';
          m_nState = 3;
        } else {
          m_nState = 1;
        }
        break;
      case 3:
        m_byBuffer[m_nCount++] = b;
        if (m_nCount >= kAnswerLength - 1) m_nState = 4;
        break;
      case 4:
        m_byBuffer[m_nCount++] = b;
        ReceivedUpsControlValue(m_byBuffer, kAnswerLength);
        m_nCount = 0;
        m_nState = 1;
        break;
      default:
        m_nCount = 0;
        m_nState = 1;
        break;
    }
    if (m_nCount >= static_cast<int>(sizeof(m_byBuffer))) {
      m_nCount = 0;
      m_nState = 1;
    }
  }
}

void CUpsControl::ReceivedUpsControlValue(const BYTE* frame, int length) {
  char text[160];
  if (frame == nullptr || length < 9) {
    OutputDebugString(Fmt(text, "[MainUps] >>> ERROR Read Serial UPS= Size:%d[%s] \n", frame ? length : 0,
                          dtu::HexText(frame, frame ? (length < 64 ? length : 64) : 0).c_str()));
    return;
  }
  BYTE answer[kAnswerLength] = {};
  const int held = length < kAnswerLength ? length : kAnswerLength;
  // A frame shorter than twelve bytes leaves zeros behind it, and held carries the true length on
  // so that those zeros are not read as values.
  std::memcpy(answer, frame, static_cast<size_t>(held));
  if (answer[0] != '^' || answer[1] != 'D') {
    OutputDebugString(Fmt(text, "[MainUps] ERROR UPS CRC status = %x %x \n", answer[0], answer[1]));
    return;
  }
  const int n = Digits3(answer + 2);
  platform::DebugTraceF("[MainUps]  UPS nDataLength = %d ", n);
  // Five bytes are skipped: '^', 'D' and the three length digits. A full frame leaves seven.
  ResponseUpsStatus('D', n, answer + 5, held - 5);
  OutputDebugString(Fmt(text, "[MainUps] Read Serial UPS = Size:%d[%s] \n", length, dtu::HexText(answer, held).c_str()));
}

void CUpsControl::ResponseUpsStatus(BYTE opcode, int n, const BYTE* data, int held) {
  char text[160];
  // In "^D007220,219" the length is 7, a is 220 and b is 219. The separator at data[3] is skipped
  // unchecked, and n is only required to be a number.
  const int a = held >= 3 ? Digits3(data) : -1;
  const int b = held >= 7 ? Digits3(data + 4) : -1;
  if (n < 0 || a < 0 || b < 0) {
    OutputDebugString(Fmt(text, "[MainUps] ERROR UPS answer refused: length %d, values %d, %d \n", n, a, b));
    return;
  }
  if (DarnoEmuStatusInfo* block = e_DarnoEmuStatusMMF) {
    // Shared-word stores: the power monitor window and the main window's timer read the
    // block on their own threads.
    BYTE* bytes = reinterpret_cast<BYTE*>(block);
    // Values up to 999 need two bytes, high first: 300 is stored as 1 and 44. The last two bytes
    // are constants, not part of the answer.
    const BYTE values[7] = {1, static_cast<BYTE>(a >> 8), static_cast<BYTE>(a & 0xFF), static_cast<BYTE>(b >> 8),
                            static_cast<BYTE>(b & 0xFF), 0, 60};
    // Starts at byte 1, so byte 0 of the block is left alone.
    for (int i = 0; i < 7; ++i) settings::StoreShared(bytes[1 + i], values[i]);
  }
  Fmt(text, "[MainUps] Ups상태응답 : [OP:%x][size:%d] %d-%d 정상", opcode, n, a, b);
  OutputDebugString(text);
  SendDisplayTextMessage(4, text);
}

void CUpsControl::SendDisplayTextMessage(int tag, const char* text) {
  (void)tag;
  // A failure to show the text ends here and does not reach the receiving code that called it.
  try {
    field::SendCopyText(kPowerEquipTitle, kEmuTextCopyId, text);
  } catch (...) {
    OutputDebugString("[MainUps] Try catch Ups SendDisplayTextMessage()");
  }
}
