// The device-link frame of the DTU, EMU, numeric-display and pan-tilt-lens links:
//
//   10 02 opcode n data[n] 10 03 crc-high crc-low      (n + 8 bytes, no byte stuffing)
//
// The CRC is CRC-16/MODBUS (initial 0xFFFF, reflected polynomial 0xA001, no final XOR)
// over opcode, n and data, stored high byte first.
#pragma once

#include <vector>

#include "platform/win_types.h"

class SerialLinkFrame {
 public:
  static constexpr BYTE kDle = 0x10;
  static constexpr BYTE kStx = 0x02;
  static constexpr BYTE kEtx = 0x03;
  static constexpr BYTE kAck = 0x06;
  static constexpr BYTE kNak = 0x15;
  static constexpr int kOverhead = 8;   // DLE STX opcode n ... DLE ETX hi lo
  static constexpr int kMinLength = 8;  // a frame without data
  static constexpr int kMaxData = 255;
  static constexpr int kMaxLength = kOverhead + kMaxData;

  // The checker works on a copy of opcode, n and data in a buffer of this size, so it
  // takes frames of at most kCheckMaxLength bytes.
  static constexpr int kCheckBufferSize = 128;
  static constexpr int kCheckMaxLength = kCheckBufferSize + 6;

  // Results of CheckFrame, first failing test first.
  static constexpr int kFrameOk = 0;
  static constexpr int kFrameBadDle = 1;     // byte 0 is not 10
  static constexpr int kFrameBadStx = 2;     // byte 1 is not 02
  static constexpr int kFrameBadEndDle = 3;  // byte length-4 is not 10
  static constexpr int kFrameBadEtx = 4;     // byte length-3 is not 03
  static constexpr int kFrameBadCrc = 5;     // CRC over the real length differs
  static constexpr int kFrameBadLength = 6;  // shorter than 8 bytes or longer than the checker takes

  // NAK codes the receivers send.
  static constexpr BYTE kNakTooShort = 0x86;  // fewer than 9 bytes
  static constexpr BYTE kNakFrame = 0x02;     // CheckFrame failed, or a frame the handler refuses
  static constexpr BYTE kNakCrc = 0x83;       // CRC over the length byte's count differs
  static constexpr BYTE kNakMarks = 0xFF;     // stored copy lacks 10 02 / 10 03
  static constexpr BYTE kNakOpcode = 0x81;    // unknown opcode (EMU, PTLC)

  // CRC-16/MODBUS of `length` bytes, bit by bit.
  static WORD CalcCrc16(const BYTE* data, int length);

  // Checks a received frame of `length` bytes (see the results above). A CRC mismatch
  // writes "hiByte %02x:%02x, LoByte %02x:%02x" (computed, received) to the debugger output.
  static int CheckFrame(int length, const BYTE* frame);

  // The check of the receivers that NAK with 0x83: the CRC over opcode, the frame's own
  // length byte n and n data bytes equals the last two bytes. A length byte that points
  // past the frame fails the check; nothing is read beyond `length` bytes.
  static bool CrcMatchesLengthByte(int length, const BYTE* frame);

  // Builds a frame into `out` (room for `out_size` bytes); returns its length, or 0 when
  // n is outside 0..255 or the frame does not fit.
  static int Build(BYTE opcode, const BYTE* data, int n, BYTE* out, int out_size);
  static std::vector<BYTE> Make(BYTE opcode, const std::vector<BYTE>& data);

  // Answer frames: the answered opcode, n = 2, data {06 00} or {15 code}.
  static std::vector<BYTE> Ack(BYTE opcode);
  static std::vector<BYTE> Nak(BYTE opcode, BYTE code);
};
