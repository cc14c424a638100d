/*
 * Builds link frames and cuts them back out of a byte stream, with hex text helpers beside them.
 * EncodeFrame and ProbeAt share one layout and one CRC range, so a change to either has to be made
 * in both. Received bytes gather in buffer_ through Push; Next probes it from the front, removes
 * what it has settled and returns one frame per call, so a caller repeats Next until it gives
 * nullopt.
 */
#include "sim_frame.h"

#include <array>
#include <cstdio>

namespace sim {

namespace {

constexpr uint8_t kDle = 0x10;
constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;

// Each entry is the remainder of one byte value after eight shifts, low bit first, which lets
// Crc16Modbus take a whole byte per step.
constexpr std::array<uint16_t, 256> MakeCrcTable() {
  std::array<uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    uint16_t v = static_cast<uint16_t>(i);
    for (int k = 0; k < 8; ++k) v = (v & 1) ? static_cast<uint16_t>((v >> 1) ^ 0xA001) : static_cast<uint16_t>(v >> 1);
    table[i] = v;
  }
  return table;
}

constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

uint16_t Crc16Modbus(const uint8_t* data, size_t size) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < size; ++i) crc = static_cast<uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ data[i]) & 0xFF]);
  return crc;
}

Bytes EncodeFrame(uint8_t opcode, const Bytes& data) {
  const size_t n = data.size() > 255 ? 255 : data.size();
  // Four bytes stand before the data (DLE, STX, opcode, n) and four after it (DLE, ETX, two of
  // CRC). An ACK with its 2 data bytes is thus 10 bytes long.
  Bytes out(n + 8);
  out[0] = kDle;
  out[1] = kStx;
  out[2] = opcode;
  out[3] = static_cast<uint8_t>(n);
  for (size_t i = 0; i < n; ++i) out[4 + i] = data[i];
  const uint16_t crc = Crc16Modbus(out.data() + 2, n + 2);
  out[4 + n] = kDle;
  out[5 + n] = kEtx;
  out[6 + n] = static_cast<uint8_t>(crc >> 8);
  out[7 + n] = static_cast<uint8_t>(crc & 0xFF);
  return out;
}

Bytes AckFrame(uint8_t opcode) { return EncodeFrame(opcode, {0x06, 0x00}); }

Bytes NakFrame(uint8_t opcode, uint8_t code) { return EncodeFrame(opcode, {0x15, code}); }

void FrameReader::Push(const uint8_t* data, size_t size) { buffer_.insert(buffer_.end(), data, data + size); }

void FrameReader::Clear() { buffer_.clear(); }

// What lies at `pos` of the buffer: a whole frame, the start of one, or no frame.
FrameReader::Probe FrameReader::ProbeAt(size_t pos, Frame* frame) const {
  const size_t have = buffer_.size() - pos;
  if (have < 1 || buffer_[pos] != kDle) return Probe::kNoFrame;
  if (have < 2) return Probe::kNeedMore;
  if (buffer_[pos + 1] != kStx) return Probe::kNoFrame;
  if (have < 4) return Probe::kNeedMore;
  const size_t n = buffer_[pos + 3];
  // With n = 2 the frame needs 10 bytes; the end marks and CRC are read only once all of them are
  // there.
  if (have < n + 8) return Probe::kNeedMore;
  const uint8_t* f = buffer_.data() + pos;
  if (f[4 + n] != kDle || f[5 + n] != kEtx) return Probe::kNoFrame;
  frame->opcode = f[2];
  frame->data.assign(f + 4, f + 4 + n);
  frame->raw.assign(f, f + n + 8);
  // A bad CRC still gives kFrame; the caller learns of it from crc_ok alone.
  const uint16_t crc = Crc16Modbus(f + 2, n + 2);
  frame->crc_ok = f[6 + n] == (crc >> 8) && f[7 + n] == (crc & 0xFF);
  return Probe::kFrame;
}

std::optional<Frame> FrameReader::Next() {
  size_t pos = 0;
  Frame frame;
  for (; pos < buffer_.size(); ++pos) {
    Probe p = ProbeAt(pos, &frame);
    if (p == Probe::kNoFrame) continue;
    if (p == Probe::kNeedMore) {
      // A start whose length byte promises more than has come may be noise: a whole,
      // good frame further on wins over it.
      Frame later;
      for (size_t next = pos + 1; next < buffer_.size(); ++next) {
        if (ProbeAt(next, &later) == Probe::kFrame && later.crc_ok) {
          pos = next;
          frame = std::move(later);
          p = Probe::kFrame;
          break;
        }
      }
      if (p != Probe::kFrame) break;
    }
    noise_ += pos;
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(pos + frame.raw.size()));
    return frame;
  }
  // Drop what can no longer start a frame, keep a possible start.
  noise_ += pos;
  // pos is either the waiting start or the buffer's end, so an unfinished frame, even a lone DLE,
  // stays for the next Push.
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(pos));
  return std::nullopt;
}

// Separators may stand only between pairs: "10 02" passes, "1 0" does not. Empty text gives true
// and no bytes; on false, *out keeps its old value.
bool ParseHex(std::string_view text, Bytes* out) {
  Bytes bytes;
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == ',' || c == ':') {
      if (high >= 0) return false;  // a lone digit
      continue;
    }
    int d = HexDigit(c);
    if (d < 0) return false;
    if (high < 0) {
      high = d;
    } else {
      bytes.push_back(static_cast<uint8_t>(high * 16 + d));
      high = -1;
    }
  }
  if (high >= 0) return false;
  *out = std::move(bytes);
  return true;
}

std::string Hex(const uint8_t* data, size_t size) {
  std::string s;
  s.reserve(size * 3);
  // Room for a space, two digits and the closing zero.
  char part[4];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(part, sizeof(part), i ? " %02X" : "%02X", data[i]);
    s += part;
  }
  return s;
}

std::string Hex(const Bytes& b) { return Hex(b.data(), b.size()); }

}  // namespace sim
