/*
 * Builds and checks link frames, keeping no state between calls. Ack and Nak go through Make,
 * which sizes a vector and lets Build fill it. CheckFrame and CrcMatchesLengthByte both recompute
 * the CRC with CalcCrc16, but the first takes the data's extent from the received length and the
 * second from the frame's own length byte.
 */
#include "services/link_frame.h"

#include <cstring>

#include "platform/trace.h"

WORD SerialLinkFrame::CalcCrc16(const BYTE* data, int length) {
  WORD crc = 0xFFFF;
  for (int i = 0; i < length; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) {
      if (crc & 1) {
        crc = static_cast<WORD>((crc >> 1) ^ 0xA001);
      } else {
        crc = static_cast<WORD>(crc >> 1);
      }
    }
  }
  return crc;
}

int SerialLinkFrame::CheckFrame(int length, const BYTE* frame) {
  // The copy below holds at most kCheckBufferSize bytes; a longer frame is refused rather
  // than copied past it, and a frame too short to hold its marks is refused too.
  if (frame == nullptr || length < kMinLength || length > kCheckMaxLength) return kFrameBadLength;
  if (frame[0] != kDle) return kFrameBadDle;
  if (frame[1] != kStx) return kFrameBadStx;
  if (frame[length - 4] != kDle) return kFrameBadEndDle;
  if (frame[length - 3] != kEtx) return kFrameBadEtx;

  BYTE body[kCheckBufferSize];
  const int body_length = length - 6;
  std::memcpy(body, frame + 2, static_cast<size_t>(body_length));
  const WORD crc = CalcCrc16(body, body_length);
  const BYTE hi = HIBYTE(crc);
  const BYTE lo = LOBYTE(crc);
  if (hi != frame[length - 2] || lo != frame[length - 1]) {
    platform::DebugTraceF("hiByte %02x:%02x, LoByte %02x:%02x", hi, frame[length - 2], lo, frame[length - 1]);
    return kFrameBadCrc;
  }
  return kFrameOk;
}

bool SerialLinkFrame::CrcMatchesLengthByte(int length, const BYTE* frame) {
  if (frame == nullptr || length < kMinLength) return false;
  const int n = frame[3];
  // Keeps the CRC range, bytes 2 to 3 + n, clear of the two stored CRC bytes: with length 10, n =
  // 4 still passes and n = 5 is refused.
  if (4 + n > length - 2) return false;  // the length byte points past the frame
  const WORD crc = CalcCrc16(frame + 2, n + 2);
  return HIBYTE(crc) == frame[length - 2] && LOBYTE(crc) == frame[length - 1];
}

int SerialLinkFrame::Build(BYTE opcode, const BYTE* data, int n, BYTE* out, int out_size) {
  if (n < 0 || n > kMaxData || out == nullptr || out_size < n + kOverhead) return 0;
  if (n > 0 && data == nullptr) return 0;
  out[0] = kDle;
  out[1] = kStx;
  out[2] = opcode;
  out[3] = static_cast<BYTE>(n);
  if (n > 0) std::memcpy(out + 4, data, static_cast<size_t>(n));
  const WORD crc = CalcCrc16(out + 2, n + 2);
  out[4 + n] = kDle;
  out[5 + n] = kEtx;
  out[6 + n] = HIBYTE(crc);
  out[7 + n] = LOBYTE(crc);
  return n + kOverhead;
}

// More than 255 data bytes make Build return 0, so the result is then an empty vector.
std::vector<BYTE> SerialLinkFrame::Make(BYTE opcode, const std::vector<BYTE>& data) {
  std::vector<BYTE> out(data.size() + kOverhead);
  const int length = Build(opcode, data.data(), static_cast<int>(data.size()), out.data(), static_cast<int>(out.size()));
  out.resize(static_cast<size_t>(length));
  return out;
}

// Ack(0x20) gives 10 02 20 02 06 00 10 03 and the CRC, 10 bytes.
std::vector<BYTE> SerialLinkFrame::Ack(BYTE opcode) { return Make(opcode, {kAck, 0x00}); }

std::vector<BYTE> SerialLinkFrame::Nak(BYTE opcode, BYTE code) { return Make(opcode, {kNak, code}); }
