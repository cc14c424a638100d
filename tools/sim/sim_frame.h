// The device-link frame as the simulated field devices speak it, written on its own so
// that a simulator never shares a mistake with the station:
//
//   DLE(10) STX(02) opcode n data[n] DLE(10) ETX(03) crc-high crc-low
//
// with CRC-16/MODBUS over opcode, n and data, high byte first, and no byte stuffing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

using Bytes = std::vector<uint8_t>;

// CRC-16/MODBUS (poly 0x8005 reflected, init 0xFFFF, no final XOR), table-driven.
uint16_t Crc16Modbus(const uint8_t* data, size_t size);
inline uint16_t Crc16Modbus(const Bytes& b) { return Crc16Modbus(b.data(), b.size()); }

// A frame; data longer than 255 bytes is cut to 255.
Bytes EncodeFrame(uint8_t opcode, const Bytes& data);
Bytes AckFrame(uint8_t opcode);
Bytes NakFrame(uint8_t opcode, uint8_t code);

struct Frame {
  uint8_t opcode = 0;
  Bytes data;
  bool crc_ok = false;
  Bytes raw;  // the frame's bytes as received
};

// Cuts frames out of a byte stream. A frame starts at DLE STX, is as long as its length
// byte says, and must end DLE ETX before its CRC; a start that does not hold up is
// skipped by one byte; a start still waiting for its bytes gives way to a whole frame
// with a good CRC further on. Bytes outside frames are counted as noise.
class FrameReader {
 public:
  void Push(const uint8_t* data, size_t size);
  void Push(const Bytes& b) { Push(b.data(), b.size()); }
  std::optional<Frame> Next();
  size_t noise() const { return noise_; }
  size_t pending() const { return buffer_.size(); }
  void Clear();

 private:
  enum class Probe { kNoFrame, kNeedMore, kFrame };
  Probe ProbeAt(size_t pos, Frame* frame) const;

  Bytes buffer_;
  size_t noise_ = 0;
};

// "10 02 21" or "100221" -> bytes; false on anything that is not pairs of hex digits.
bool ParseHex(std::string_view text, Bytes* out);
// Bytes as "10 02 21".
std::string Hex(const Bytes& b);
std::string Hex(const uint8_t* data, size_t size);

}  // namespace sim
