#include "services/dtu_serial_assembler.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "services/link_frame.h"

CDtuSerialAssembler::CDtuSerialAssembler(FrameParser parser) : m_parser(std::move(parser)) {}

BOOL CDtuSerialAssembler::StartDtuCommThread(CCommThreadLink& link, int camera_count, const char* dtu_port) {
  const int links = camera_count < 0 ? 0 : (camera_count > kLinkCount ? kLinkCount : camera_count);
  for (int i = 0; i < links; ++i) ResetLink(i);
  // "COM3" -> "3", "COM12" -> "12": the fourth and fifth characters.
  const std::string name = dtu_port ? dtu_port : "";
  const std::string digits = name.size() > 3 ? name.substr(3, 2) : std::string();
  const int port_index = std::atoi(digits.c_str()) - 1;
  // The port itself is opened by its name, through the same device lookup as every
  // serial port: "COM3", and names such as "/dev/ttyUSB0" alike.
  return link.StartCommThread(port_index, name.empty() ? nullptr : name.c_str());
}

void CDtuSerialAssembler::ResetLink(int link_index) {
  if (link_index < 0 || link_index >= kLinkCount) return;
  ClearFrame(m_links[link_index]);
}

void CDtuSerialAssembler::ReceivedDtuSerialData(int link_index, const BYTE* data, int count) {
  if (link_index < 0 || link_index >= kLinkCount || data == nullptr || count <= 0) return;
  LinkSet& set = m_links[link_index];
  for (int i = 0; i < count; ++i) Feed(link_index, set, data[i]);
}

void CDtuSerialAssembler::Feed(int link_index, LinkSet& set, BYTE b) {
  // Bytes still to be fed: the new byte, and after a frame that cannot be valid the bytes
  // it had taken. The frame buffer and these never hold more than 512 bytes together.
  BYTE pending[kFrameBufferSize];
  int count = 0;
  int at = 0;
  pending[count++] = b;
  while (at < count) {
    const StepResult result = Step(link_index, set, pending[at]);
    if (result != StepResult::kRestart) ++at;
    if (result == StepResult::kTaken) continue;
    if (m_noise) m_noise(link_index);
    // Restart at the next 10 02 among the frame's bytes after its first DLE, followed by
    // the bytes not fed yet; a DLE as the last byte may still start a frame.
    BYTE rest[kFrameBufferSize];
    int length = 0;
    for (DWORD i = 1; i < set.byte_count; ++i) rest[length++] = set.frame[i];
    for (int i = at; i < count; ++i) rest[length++] = pending[i];
    ClearFrame(set);
    int start = length;
    for (int i = 0; i < length; ++i) {
      if (rest[i] == SerialLinkFrame::kDle && (i + 1 == length || rest[i + 1] == SerialLinkFrame::kStx)) {
        start = i;
        break;
      }
    }
    count = 0;
    at = 0;
    for (int i = start; i < length; ++i) pending[count++] = rest[i];
  }
}

void CDtuSerialAssembler::ClearFrame(LinkSet& set) {
  std::memset(set.frame, 0, sizeof(set.frame));
  set.byte_count = 0;
  set.frame_length = 0;
  set.declared_length = 0;
  set.state = kWaitDle;
}

CDtuSerialAssembler::StepResult CDtuSerialAssembler::Step(int link_index, LinkSet& set, BYTE b) {
  constexpr BYTE kDle = SerialLinkFrame::kDle;
  constexpr BYTE kStx = SerialLinkFrame::kStx;
  constexpr BYTE kEtx = SerialLinkFrame::kEtx;

  switch (set.state) {
    case kWaitDle:
      if (b == kDle) {
        ClearFrame(set);
        Store(set, b);
        set.state = kAfterDle;
      } else if (m_noise) {
        m_noise(link_index);  // a byte outside any frame
      }
      break;
    case kAfterDle:
      if (b == kEtx) {
        set.state = kWaitDle;  // DLE ETX where a frame should start: drop it
      } else {
        Store(set, b);
        if (b == kStx) set.state = kOpcode;
      }
      break;
    case kOpcode:
      Store(set, b);
      set.state = kLength;
      break;
    case kLength:
      Store(set, b);
      set.declared_length = b;
      set.state = kData;
      break;
    case kData: {
      // Only a DLE that comes when all declared data bytes are in closes the data; any
      // other byte there means the frame ran past its length.
      const INT data_count = static_cast<INT>(set.byte_count) - 4;
      if (data_count >= set.declared_length && b != kDle) return StepResult::kRestart;
      Store(set, b);
      if (b == kDle && data_count == set.declared_length) set.state = kAfterEndDle;
      break;
    }
    case kAfterEndDle:
      if (b != kEtx) return StepResult::kRestart;  // the closing DLE is not followed by ETX
      Store(set, b);
      set.state = kCrcHigh;
      break;
    case kCrcHigh:
      Store(set, b);
      set.state = kCrcLow;
      break;
    case kCrcLow: {
      // The end check: 10 02 at the start and 03 three bytes before the end (this byte
      // is the last).
      const BYTE* f = set.frame;
      const int length = static_cast<int>(set.byte_count) + 1;
      if (length < 3 || f[0] != kDle || f[1] != kStx || f[length - 3] != kEtx) return StepResult::kRestart;
      Store(set, b);
      set.frame_length = length;
      if (m_parser) m_parser(link_index, f, length);
      // A frame whose CRC fails was damaged on the line (its parser answers it): a lost
      // byte can make it end on the end of the frame behind it, so assembly restarts
      // inside it.
      const WORD crc = SerialLinkFrame::CalcCrc16(f + 2, length - 6);
      if (f[length - 2] != (crc >> 8) || f[length - 1] != (crc & 0xFF)) return StepResult::kTakenRestart;
      ClearFrame(set);
      break;
    }
    default:
      set.state = kWaitDle;
      break;
  }
  // The frame buffer never runs over: noise that reaches its size is dropped.
  if (set.byte_count >= kFrameBufferSize) ClearFrame(set);
  return StepResult::kTaken;
}

INT CDtuSerialAssembler::State(int link_index) const {
  return (link_index >= 0 && link_index < kLinkCount) ? m_links[link_index].state : 0;
}

DWORD CDtuSerialAssembler::ByteCount(int link_index) const {
  return (link_index >= 0 && link_index < kLinkCount) ? m_links[link_index].byte_count : 0;
}
