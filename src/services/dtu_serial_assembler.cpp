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
  return link.StartCommThread(port_index);
}

void CDtuSerialAssembler::ResetLink(int link_index) {
  if (link_index < 0 || link_index >= kLinkCount) return;
  LinkSet& set = m_links[link_index];
  std::memset(set.frame, 0, sizeof(set.frame));
  set.byte_count = 0;
  set.frame_length = 0;
  set.state = kWaitDle;
  set.declared_length = 0;
}

void CDtuSerialAssembler::ReceivedDtuSerialData(int link_index, const BYTE* data, int count) {
  if (link_index < 0 || link_index >= kLinkCount || data == nullptr || count <= 0) return;
  LinkSet& set = m_links[link_index];
  for (int i = 0; i < count; ++i) Feed(link_index, set, data[i]);
}

void CDtuSerialAssembler::Feed(int link_index, LinkSet& set, BYTE b) {
  constexpr BYTE kDle = SerialLinkFrame::kDle;
  constexpr BYTE kStx = SerialLinkFrame::kStx;
  constexpr BYTE kEtx = SerialLinkFrame::kEtx;

  switch (set.state) {
    case kWaitDle:
      if (b == kDle) {
        std::memset(set.frame, 0, sizeof(set.frame));
        set.byte_count = 0;
        Store(set, b);
        set.state = kAfterDle;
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
    case kData:
      if (b == kDle) {
        // Only a DLE that comes when all declared data bytes are in closes the data.
        const INT data_count = static_cast<INT>(set.byte_count) - 4;
        Store(set, b);
        if (data_count == set.declared_length) set.state = kAfterEndDle;
      } else {
        Store(set, b);
      }
      break;
    case kAfterEndDle:
      Store(set, b);
      if (b == kEtx) set.state = kCrcHigh;
      break;
    case kCrcHigh:
      Store(set, b);
      set.state = kCrcLow;
      break;
    case kCrcLow: {
      Store(set, b);
      set.frame_length = static_cast<INT>(set.byte_count);
      const BYTE* f = set.frame;
      const int length = set.frame_length;
      if (length >= 3 && f[0] == kDle && f[1] == kStx && f[length - 3] == kEtx && m_parser) {
        m_parser(link_index, f, length);
      }
      std::memset(set.frame, 0, sizeof(set.frame));
      set.frame_length = 0;
      set.byte_count = 0;
      set.declared_length = 0;
      set.state = kWaitDle;
      break;
    }
    default:
      set.state = kWaitDle;
      break;
  }
  // The frame buffer never runs over: a frame that reaches its size is abandoned.
  if (set.byte_count >= kFrameBufferSize) {
    std::memset(set.frame, 0, sizeof(set.frame));
    set.byte_count = 0;
    set.state = kWaitDle;
  }
}

INT CDtuSerialAssembler::State(int link_index) const {
  return (link_index >= 0 && link_index < kLinkCount) ? m_links[link_index].state : 0;
}

DWORD CDtuSerialAssembler::ByteCount(int link_index) const {
  return (link_index >= 0 && link_index < kLinkCount) ? m_links[link_index].byte_count : 0;
}
