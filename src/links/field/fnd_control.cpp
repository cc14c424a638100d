/*
 * Drives the numeric display over one serial link. Commands become 0xB1 (display data) or 0xB2
 * (read back) frames in the link's ring, and its send thread writes them. Replies come in on the
 * receive thread: FeedReceivedBytes passes bytes to m_rx, which hands complete frames to
 * ReceivedFndControlValue for checking and dispatch by opcode. The outcome goes as text to the
 * window named by SetDisplayWindow, and 0xB2 data also goes into the shared status block.
 */
#include "links/field/fnd_control.h"

#include <cstring>

#include "links/dtu/dtu_text.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "services/file_manage.h"
#include "services/link_frame.h"
#include "settings/local_info_set.h"

using dtu::Fmt;

const char* const kFndModeTexts[4] = {"0:정상", "1:점검", "2:에러", "3:전원On/OS부팅"};

// A digit with its dot is the ASCII digit with the top bit set: '5' is 0x35, so dot'5' is 0x35 |
// 0x80 = 0xB5.
const FndCharEntry kFndChars[40] = {
    {"'0'", '0'},      {"'1'", '1'},      {"'2'", '2'},      {"'3'", '3'},      {"'4'", '4'},
    {"'5'", '5'},      {"'6'", '6'},      {"'7'", '7'},      {"'8'", '8'},      {"'9'", '9'},
    {"dot'0'", 0xB0},  {"dot'1'", 0xB1},  {"dot'2'", 0xB2},  {"dot'3'", 0xB3},  {"dot'4'", 0xB4},
    {"dot'5'", 0xB5},  {"dot'6'", 0xB6},  {"dot'7'", 0xB7},  {"dot'8'", 0xB8},  {"dot'9'", 0xB9},
    {"'A'", 'A'},      {"'E'", 'E'},      {"'F'", 'F'},      {"'H'", 'H'},      {"'I'", 'I'},
    {"'L'", 'L'},      {"'P'", 'P'},      {"'S'", 'S'},      {"'T'", 'T'},      {"'U'", 'U'},
    {"'b'", 'b'},      {"'c'", 'c'},      {"'d'", 'd'},      {"'h'", 'h'},      {"'o'", 'o'},
    {"'t'", 't'},      {"'u'", 'u'},      {"' '", ' '},      {"'-'", '-'},      {"'.'", '.'},
};

namespace {

constexpr field::FieldLinkTexts kFndTexts = {"[Fnd]", "CFndControl", "FndRecv", "FndSend",
                                             "Try catch Fnd FndControlThread \n"};

}  // namespace

// The callbacks capture this and are set before Start launches the link's threads, so they need no
// lock.
CFndControl::CFndControl(CLocalInfoSet* settings)
    : m_pEnforceSet(settings),
      m_pFileManage(std::make_unique<CFileManage>(settings, 0, 0)),
      m_link(kFndTexts, kTxFrameSize) {
  m_link.SetLog(m_pFileManage.get());
  m_link.SetWriteFilter([](const field::FieldTxEntry& e) { return e.nOpCode == 0xB1 || e.nOpCode == 0xB2; });
  m_link.SetWriteTrace([](const BYTE* f, int n) {
    // The trace prints eleven bytes whatever the length; the zero fill covers shorter frames, such
    // as the 9-byte 0xB2 request.
    BYTE b[11] = {};
    std::memcpy(b, f, static_cast<size_t>(n < 11 ? n : 11));
    platform::DebugTraceF("Write Serial FND = Size:%d[%x][%x][%x][%x][%x][%x][%x][%x][%x][%x][%x] \n", n, b[0], b[1],
                          b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10]);
  });
  m_link.SetByteSink([this](const BYTE* bytes, int count) { FeedReceivedBytes(bytes, count); });
  m_rx.SetHandler([this](const BYTE* frame, int length) { ReceivedFndControlValue(frame, length); });
  OpenFndStatusInfo();
}

// Close joins the receive thread, whose sink uses this object, before the members go. Frames still
// in the ring are not written here; Stop is the call that drains them.
CFndControl::~CFndControl() {
  try {
    m_link.Close();
  } catch (...) {
    OutputDebugString("Try catch ~CFndControl()");
  }
}

bool CFndControl::Start() {
  if (m_pEnforceSet == nullptr || m_pEnforceSet->SINULATION_MODE == 1) return false;
  const CCcuConfigSet* ccu = m_pEnforceSet->m_pCcuConfigSet;
  const char* name = ccu ? ccu->FND_SPORT : "";
  // Must precede Open, which starts the thread that feeds m_rx; it also discards a partial frame
  // from an earlier run.
  m_rx.Reset();
  const bool ok = m_link.Open(name, 9600);
  char text[128];
  OutputDebugString(Fmt(text, ok ? ">>> FND comm port open : %s >>> \n" : ">>> ERROR FND comm port open : %s >>> \n", name));
  Sleep(100);
  // Queued whether or not the port opened; the return value reports only the opening.
  ControlFndDisplayData(0, 0, 0);
  return ok;
}

void CFndControl::Stop(int drain_ms) {
  m_link.DrainAndClose(drain_ms);
}

void CFndControl::SetDisplayWindow(const char* title) {
  std::lock_guard<std::mutex> lock(m_csWindow);
  m_strWindow = title ? title : "";
}

// Returns a copy, so the receive thread does not hold m_csWindow while it waits for the window to
// answer.
std::string CFndControl::DisplayWindow() const {
  std::lock_guard<std::mutex> lock(m_csWindow);
  return m_strWindow;
}

void CFndControl::Queue(BYTE opcode, const BYTE* data, int n) {
  if (m_pEnforceSet->SINULATION_MODE == 1) return;
  BYTE frame[kTxFrameSize];
  const int length = SerialLinkFrame::Build(opcode, data, n, frame, sizeof(frame));
  // Any other length means the frame was not built whole, and it is dropped without a log line.
  // Three data bytes give 8 + 3 = 11.
  if (length != SerialLinkFrame::kOverhead + n) return;
  m_link.Queue(0, opcode, length, kTxDelayMs, frame);
}

void CFndControl::ControlFndDisplayData(BYTE mode, BYTE char1, BYTE char2) {
  const BYTE data[3] = {mode, char1, char2};
  Queue(0xB1, data, 3);
}

void CFndControl::RequestFndDisplayData() {
  const BYTE data[1] = {0};
  Queue(0xB2, data, 1);
}

void CFndControl::FeedReceivedBytes(const BYTE* bytes, int count) {
  if (bytes == nullptr || count <= 0) return;
  if (count > field::CFieldSerialLink::kReadSize) count = field::CFieldSerialLink::kReadSize;
  OutputDebugString(field::HexLine("Receive FND ", bytes, count).c_str());
  // Feed calls the frame handler directly, so an exception from the reply handling below also ends
  // here and the receive thread goes on.
  try {
    m_rx.Feed(bytes, count);
  } catch (...) {
    OutputDebugString("Fnd Try catch OnReadCommPort \n");
  }
}

void CFndControl::ReceivedFndControlValue(const BYTE* frame, int length) {
  char text[200];
  const int shown = frame ? (length < 64 ? length : 64) : 0;
  // Nine is the 8 bytes of framing plus one data byte.
  if (frame == nullptr || length < 9) {
    OutputDebugString(Fmt(text, ">>> ERROR Read Serial Fnd= Size:%d[%s] \n", frame ? length : 0,
                          dtu::HexText(frame, shown).c_str()));
    return;
  }
  // The length test comes first and also bounds the memcpy into copy below.
  const int status = length > SerialLinkFrame::kCheckMaxLength ? SerialLinkFrame::kFrameBadLength
                                                                : CSerialComm::CheckFrame(length, frame);
  if (status != 0) {
    OutputDebugString(Fmt(text, "ERROR FND Frame status = status :%d \n", status));
    return;
  }
  BYTE copy[SerialLinkFrame::kCheckMaxLength] = {};
  std::memcpy(copy, frame, static_cast<size_t>(length));
  const BYTE opcode = copy[2];
  // The data size is the smaller of the length byte and what the frame really holds, so the
  // handlers never read past it: an 11-byte frame holds 3, and a length byte of 5 is cut to 3.
  const int held = length - SerialLinkFrame::kOverhead;
  const BYTE n = static_cast<BYTE>(copy[3] < held ? copy[3] : held);
  if (opcode == 0xB1) {
    ResponseFndDisplayData(opcode, n, copy + 4);
  } else if (opcode == 0xB2) {
    ResponseFndDisplayRequest(opcode, n, copy + 4);
  }
  OutputDebugString(Fmt(text, "Read Serial FND = Size:%d[%s] \n", length, dtu::HexText(frame, shown).c_str()));
}

// The first data byte is ASCII ACK (0x06) or NAK (0x15). Any other value leaves the text empty,
// and the empty text is still sent to the window.
void CFndControl::ResponseFndDisplayData(BYTE opcode, BYTE n, const BYTE* data) {
  const dtu::Payload<2> p(n, data);
  char text[128] = "";
  if (p[0] == 0x06) {
    Fmt(text, "표출데이타 전송 : [ %d] 정상 %d \n", opcode, p[1]);
  } else if (p[0] == 0x15) {
    Fmt(text, "표출데이타 전송 : [ %d] 에러 %d \n", opcode, p[1]);
  }
  OutputDebugString(text);
  SendDisplayTextMessage(opcode, text);
}

void CFndControl::ResponseFndDisplayRequest(BYTE opcode, BYTE n, const BYTE* data) {
  char text[128];
  const int kept = n < static_cast<int>(kFndStatusSize) ? n : static_cast<int>(kFndStatusSize);
  if (n > kFndStatusSize) {
    Fmt(text, "표출데이타 요청 : %d bytes, the first %d kept \n", n, static_cast<int>(kFndStatusSize));
    OutputDebugString(text);
    m_pFileManage->WriteSystemLog(std::time(nullptr), text);
  }
  // Only the first kept bytes are overwritten, so a short reply leaves the rest of the block as it
  // was. Without a mapped block the data is skipped but the window still gets its text.
  if (FndStatusInfo* block = e_FndStatusMMF) std::memcpy(block->byData, data, static_cast<size_t>(kept));
  const dtu::Payload<2> p(n, data);
  Fmt(text, "표출데이타 요청 : [ %d] 정상 %d \n", opcode, p[1]);
  OutputDebugString(text);
  SendDisplayTextMessage(opcode, text);
}

void CFndControl::SendDisplayTextMessage(BYTE opcode, const char* text) {
  const std::string title = DisplayWindow();
  // The second message goes only after the window took the text, and only for 0xB2, whose handler
  // has already filled the block.
  if (field::SendCopyText(title.c_str(), kFndTextCopyId, text) && opcode == 0xB2) {
    field::SendToTitle(title.c_str(), WM_FND_424, 0xB2, 0);
  }
}
