// The environment units, the numeric display and the UPS.
#include <cstdio>
#include <cstring>

#include "field_sim.h"

namespace sim {

// ---------------------------------------------------------------------------------------
// EmuSimulator

EmuSimulator::EmuSimulator(PtyPort& port) : FieldDeviceSim(port) {}

// Kept within 0 to 255 because StatusBytes turns the value into a size: -1 becomes 0 and 300
// becomes 255.
void EmuSimulator::SetStatusLength(int bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_length_ = bytes < 0 ? 0 : (bytes > 255 ? 255 : bytes);
}
void EmuSimulator::SetTemperature(int celsius) {
  std::lock_guard<std::mutex> lock(mutex_);
  temperature_ = celsius;
}
void EmuSimulator::SetDoorOpen(bool open) {
  std::lock_guard<std::mutex> lock(mutex_);
  door_open_ = open;
}
void EmuSimulator::SetFanHeater(bool fan, bool heater) {
  std::lock_guard<std::mutex> lock(mutex_);
  fan_ = fan;
  heater_ = heater;
}
bool EmuSimulator::SendEventReset(uint8_t value) { return SendRaw(EncodeFrame('J', {value})); }
Bytes EmuSimulator::Outputs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return outputs_;
}
Bytes EmuSimulator::Settings() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return settings_;
}

// Builds at least 23 bytes so that the fixed indexes below exist, then resizes to the set length:
// 10 returns the first ten bytes, 30 the record and seven fillers. Locks mutex_ itself, so a
// caller must not hold it.
Bytes EmuSimulator::StatusBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  Bytes s(static_cast<size_t>(status_length_ > 23 ? status_length_ : 23), 0);
  s[0] = 0;             // relay driven by the CCU's signal
  s[1] = settings_[0];  // watchdog
  s[2] = settings_[0];
  s[3] = settings_[1];  // error method
  s[4] = temperature_ < 0 ? 1 : 0;
  s[5] = static_cast<uint8_t>(temperature_ < 0 ? -temperature_ : temperature_);
  s[6] = outputs_[0];
  s[7] = outputs_[1];
  s[8] = resets_[0];
  s[9] = resets_[1];
  s[10] = 0;  // PCU normal
  s[11] = door_open_ ? 1 : 0;
  s[12] = outputs_[2] ? 0 : 1;  // main control unit power: on unless being reset
  s[13] = 1;                    // sub control unit power
  s[14] = outputs_[3];
  s[15] = heater_ ? 1 : 0;
  s[16] = fan_ ? 1 : 0;
  for (int i = 0; i < 5; ++i) s[17 + i] = outputs_[4 + i];
  s[22] = settings_[2];
  for (size_t i = 23; i < s.size(); ++i) s[i] = 0x10;  // the bytes past the record
  s.resize(static_cast<size_t>(status_length_));
  return s;
}

// Query 'A' is answered with data; accepted settings break out to the shared acknowledgement at
// the end. A wrong size, a flag above 1 or an unknown opcode leaves a problem entry and no answer.
// mutex_ is held only around the model writes, since Problem and StatusBytes lock it themselves.
void EmuSimulator::OnFrame(const Frame& f, bool answer) {
  if (answer) return;
  auto expect = [&](size_t n) {
    if (f.data.size() == n) return true;
    Problem(std::string("opcode ") + static_cast<char>(f.opcode) + " with " + std::to_string(f.data.size()) + " data bytes");
    return false;
  };
  // Indexes the data without a size test, so it has to come after expect in the condition. Stops
  // at the first byte above max.
  auto bits = [&](size_t from, size_t count, uint8_t max) {
    for (size_t i = from; i < from + count; ++i) {
      if (f.data[i] > max) {
        Problem(std::string("opcode ") + static_cast<char>(f.opcode) + " byte " + std::to_string(i) + " = " +
                std::to_string(f.data[i]));
        return false;
      }
    }
    return true;
  };
  switch (f.opcode) {
    case 'A':
      if (!expect(1)) return;
      SendRaw(EncodeFrame('A', StatusBytes()));
      return;
    case 'B':
      if (!expect(9) || !bits(0, 9, 1)) return;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        outputs_ = f.data;
      }
      break;
    case 'C':
      if (!expect(3)) return;
      // Accepted are 0 to 1, 0 to 2 and 2 to 60: {1, 2, 5} is stored, {1, 2, 61} gets a NAK with
      // code 2 and the old settings stay.
      if (f.data[0] > 1 || f.data[1] > 2 || f.data[2] < 2 || f.data[2] > 60) {
        Problem("settings " + Hex(f.data));
        SendRaw(NakFrame('C', 0x02));
        return;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        settings_ = f.data;
      }
      break;
    case 'D':
      if (!expect(2) || !bits(0, 2, 1)) return;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        resets_ = f.data;
      }
      break;
    default:
      Problem(std::string("unknown opcode ") + Hex(&f.opcode, 1));
      return;
  }
  SendRaw(AckFrame(f.opcode));
}

// ---------------------------------------------------------------------------------------
// FndSimulator

FndSimulator::FndSimulator(PtyPort& port) : FieldDeviceSim(port) {}

Bytes FndSimulator::Display() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return display_;
}

void FndSimulator::SetAnswerLength(int bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  answer_length_ = bytes < 0 ? 0 : (bytes > 255 ? 255 : bytes);
}

// The size is part of the choice: a known opcode with another data size also ends in the problem
// branch and gets no answer. A first byte above 3 is refused before the display is touched.
void FndSimulator::OnFrame(const Frame& f, bool answer) {
  if (answer) return;
  if (f.opcode == 0xB1 && f.data.size() == 3) {
    if (f.data[0] > 3) {
      SendRaw(NakFrame(0xB1, 0x01));
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      display_ = f.data;
    }
    SendRaw(AckFrame(0xB1));
  } else if (f.opcode == 0xB2 && f.data.size() == 1) {
    Bytes d;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      d = display_;
      // Cuts or pads a copy, so display_ itself is unchanged: a length of 5 sends the three bytes
      // followed by 10 10, a length of 1 sends only the first.
      d.resize(static_cast<size_t>(answer_length_), 0x10);
    }
    SendRaw(EncodeFrame(0xB2, d));
  } else {
    Problem("frame " + Hex(f.raw));
  }
}

// ---------------------------------------------------------------------------------------
// Emu2Simulator

Emu2Simulator::Emu2Simulator(PtyPort& port) : FieldDeviceSim(port) {}

// CRC-16 with start value FFFF and the reflected polynomial A001, lowest bit first; a count of 0
// returns FFFF.
uint16_t Emu2Simulator::Check(const uint8_t* bytes, size_t count) {
  // Bit by bit, so that a shared table mistake cannot hide.
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

// Layout: 1B 02, four length digits, S1001, three digits for the part's size, 11, the part (opcode
// and data), 1B 03 and the check value. One data byte 06 gives a part of 2 and a length of 14 + 1
// + 2 + 4 = 21, so the head reads 0021S1001002.
Bytes Emu2Simulator::Encode(uint8_t opcode, const Bytes& data) {
  Bytes part = {opcode};
  for (uint8_t b : data) {
    part.push_back(b);
    // Doubling comes before the sizes are taken, so both size fields count the extra bytes: data
    // of one 1B makes a part of 3.
    if (b == 0x1B) part.push_back(0x1B);
  }
  const size_t length = 14 + 1 + part.size() + 4;
  char head[16];
  std::snprintf(head, sizeof(head), "%04zuS1001%03zu", length, part.size());
  Bytes f;
  f.reserve(length);
  f.push_back(0x1B);
  f.push_back(0x02);
  for (int i = 0; i < 12; ++i) f.push_back(static_cast<uint8_t>(head[i]));
  f.push_back(0x11);
  for (uint8_t b : part) f.push_back(b);
  f.push_back(0x1B);
  f.push_back(0x03);
  // The frame still lacks its two check bytes here, so size - 8 equals length - 10: the check
  // starts at S1001 and stops before the closing 1B 03. For a length of 21 that is bytes 6 to 16,
  // the same span Take checks.
  const uint16_t c = Check(f.data() + 6, f.size() - 8);
  f.push_back(static_cast<uint8_t>(c >> 8));
  f.push_back(static_cast<uint8_t>(c & 0xFF));
  return f;
}

void Emu2Simulator::SetUpsValues(const Bytes& eight_bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  ups_ = eight_bytes;
}
void Emu2Simulator::SetEnvironment(const Bytes& six_bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  environment_ = six_bytes;
}
void Emu2Simulator::SetResetWantsInit(bool value) {
  std::lock_guard<std::mutex> lock(mutex_);
  reset_wants_init_ = value;
}

// Takes out as many whole frames as have come and leaves a partial one in buffer_ for the next
// turn. Only the reading thread touches buffer_, so it needs no lock.
void Emu2Simulator::ReadStep() {
  const Bytes got = port_.ReadSome(10);
  buffer_.insert(buffer_.end(), got.begin(), got.end());
  for (;;) {
    // A frame: 1B 02 and a length field; wait for all its bytes.
    size_t start = 0;
    while (start + 1 < buffer_.size() && !(buffer_[start] == 0x1B && buffer_[start + 1] == 0x02)) ++start;
    // Without a marker the search stops at the last byte and keeps it, since it may be the 1B of a
    // marker whose 02 is still to come.
    if (start > 0) buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start));
    if (buffer_.size() < 6) return;
    int length = 0;
    for (int i = 2; i < 6; ++i) {
      if (buffer_[i] < '0' || buffer_[i] > '9') {
        Problem("length field " + Hex(buffer_.data(), 6));
        buffer_.erase(buffer_.begin(), buffer_.begin() + 2);
        length = -1;
        break;
      }
      length = length * 10 + (buffer_[i] - '0');
    }
    if (length < 0) continue;
    // 19 is a frame with an empty part (14 + 1 + 0 + 4) and keeps the fixed indexes in Take within
    // the frame; 600 limits how many bytes a damaged length field can make the loop wait for.
    if (length < 19 || length > 600) {
      Problem("frame length " + std::to_string(length));
      buffer_.erase(buffer_.begin(), buffer_.begin() + 2);
      continue;
    }
    if (buffer_.size() < static_cast<size_t>(length)) return;
    const Bytes raw(buffer_.begin(), buffer_.begin() + length);
    buffer_.erase(buffer_.begin(), buffer_.begin() + length);
    Take(raw);
    CountHandled();
  }
}

// Needs the 19 bytes or more that ReadStep ensures. Damaged frames are recorded too, but only a
// right check value and intact marks can earn an answer.
void Emu2Simulator::Take(const Bytes& raw) {
  Frame f;
  f.raw = raw;
  const size_t L = raw.size();
  const uint16_t c = Check(raw.data() + 6, L - 10);
  f.crc_ok = raw[L - 2] == (c >> 8) && raw[L - 1] == (c & 0xFF);
  const bool marks = raw[L - 4] == 0x1B && raw[L - 3] == 0x03 && std::memcmp(raw.data() + 6, "S1001", 5) == 0 &&
                     raw[14] == 0x11;
  const int d = (raw[11] - '0') * 100 + (raw[12] - '0') * 10 + (raw[13] - '0');
  if (!marks || 14 + 1 + static_cast<size_t>(d) + 4 != L) Problem("frame layout " + Hex(raw));
  if (!f.crc_ok) Problem("bad check value " + Hex(raw));
  f.opcode = raw[15];
  for (size_t i = 16; i < L - 4; ++i) {
    f.data.push_back(raw[i]);
    if (raw[i] == 0x1B) {
      // A pair becomes one byte: 05 1B 1B 07 is stored as 05 1B 07. The bound keeps the closing 1B
      // 03 from being read as the second half.
      if (i + 1 < L - 4 && raw[i + 1] == 0x1B) {
        ++i;
      } else {
        Problem("a single 1B in the data " + Hex(raw));
      }
    }
  }
  Record(f, false);
  if (silent() || !f.crc_ok || !marks) return;
  Bytes ups, environment;
  bool wants_init;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ups = ups_;
    environment = environment_;
    wants_init = reset_wants_init_;
    // Used up by the first reset that gets this far; a damaged frame, or one that came while
    // silent, leaves it set.
    if (f.opcode == 3) reset_wants_init_ = false;
  }
  switch (f.opcode) {
    case 1: case 5: case 9: case 10: SendAnswer(f.opcode, {0x06}); break;
    case 2: SendAnswer(2, {1, 1}); break;
    case 3: SendAnswer(3, {static_cast<uint8_t>(wants_init ? 2 : 0x06)}); break;
    case 4: SendAnswer(4, ups); break;
    case 6: SendAnswer(6, environment); break;
    default: Problem("unknown opcode " + std::to_string(f.opcode)); break;
  }
}

// ---------------------------------------------------------------------------------------
// UpsSimulator

UpsSimulator::UpsSimulator(PtyPort& port) : FieldDeviceSim(port) {}

void UpsSimulator::SetVoltages(int input, int output) {
  std::lock_guard<std::mutex> lock(mutex_);
  input_ = input;
  output_ = output;
}

void UpsSimulator::ReadStep() {
  const Bytes got = port_.ReadSome(10);
  buffer_.insert(buffer_.end(), got.begin(), got.end());
  static const char kRequest[] = "^P003SDD";
  for (;;) {
    size_t start = 0;
    while (start < buffer_.size() && buffer_[start] != '^') ++start;
    if (start > 0) {
      Problem("bytes outside requests " + Hex(buffer_.data(), start));
      buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start));
    }
    if (buffer_.size() < 8) return;
    Frame f;
    f.raw.assign(buffer_.begin(), buffer_.begin() + 8);
    buffer_.erase(buffer_.begin(), buffer_.begin() + 8);
    // The request is compared as a whole, so crc_ok here means an exact match; the terminating
    // zero of kRequest is left out.
    f.crc_ok = std::memcmp(f.raw.data(), kRequest, 8) == 0;
    f.opcode = 'P';
    Record(f, false);
    CountHandled();
    if (!f.crc_ok) {
      Problem("request " + Hex(f.raw));
      continue;
    }
    if (silent()) continue;
    int in, out;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      in = input_;
      out = output_;
    }
    char answer[16];
    // For values from 0 up the remainder keeps each field at three digits and the answer at 12
    // characters: 230 and 220 give ^D007230,220, and 1230 is sent as 230.
    std::snprintf(answer, sizeof(answer), "^D007%03d,%03d", in % 1000, out % 1000);
    SendRaw(Bytes(answer, answer + 12));
  }
}

}  // namespace sim
