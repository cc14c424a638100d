// The simulated UDP radar of either protocol.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include "radar_sims.h"

namespace sim {

namespace {

// High byte first: 720, or 0x02D0, goes out as 02 D0.
void PutBe16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v & 0xFF));
}

void PutBe32(std::vector<uint8_t>& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
}

}  // namespace

UdpRadarSimulator::UdpRadarSimulator(int protocol, bool wide) : protocol_(protocol), wide_(wide) {
  setup_report = {15, 57, 76, 4, 0, 32, 32, 0, 0x3C, 0xFF, 0xE7, 0x00, 0x19, 0, 0, 0, 42, 38, 1, 0};
  // Copies version once, after the 20 bytes above; a later change to version shows in the protocol
  // 2 answer to 0xA0 but not in this report.
  PutBe32(setup_report, version);
}

UdpRadarSimulator::~UdpRadarSimulator() { Stop(); }

bool UdpRadarSimulator::Start(const std::string& address, int port, std::string* error) {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1 ||
      ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    if (error) *error = std::strerror(errno);
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  // Port 0 lets the system choose, so the bound port is read back.
  socklen_t len = sizeof(a);
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  stop_ = false;
  thread_ = std::thread(&UdpRadarSimulator::ReceiveLoop, this);
  return true;
}

// The threads use fd_, so both are joined before it closes. ReceiveLoop wakes at least every 50 ms
// to see stop_.
void UdpRadarSimulator::Stop() {
  stop_ = true;
  if (script_thread_.joinable()) script_thread_.join();
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

// Lets reports go out before the station has sent anything; the next datagram received replaces
// this address.
void UdpRadarSimulator::SetStation(const std::string& address, int port) {
  in_addr a{};
  ::inet_pton(AF_INET, address.c_str(), &a);
  std::lock_guard<std::mutex> lock(mutex_);
  station_address_ = a.s_addr;
  station_port_ = port;
}

// A frame is 0x7B, unit, command, data length, data, sum and 0x7D, so 6 bytes more than the data.
// The sum runs from unit to the last data byte: unit 1, command 0xB4 and one zero byte give 1 +
// 0xB4 + 1 + 0 = 0xB6. The length is one byte, so data must not pass 255.
std::vector<uint8_t> UdpRadarSimulator::Frame(uint8_t command, const std::vector<uint8_t>& data, bool bad_sum) const {
  const uint8_t unit = protocol_ == 2 && wide_ ? 0x56 : 1;
  std::vector<uint8_t> f = {0x7B, unit, command, static_cast<uint8_t>(data.size())};
  f.insert(f.end(), data.begin(), data.end());
  unsigned sum = 0;
  for (size_t i = 1; i < f.size(); ++i) sum += f[i];
  f.push_back(static_cast<uint8_t>((sum + (bad_sum ? 1 : 0)) & 0xFF));
  f.push_back(0x7D);
  return f;
}

// Makes 10 bytes per object, or 14 when wide adds cl and cr.
std::vector<uint8_t> UdpRadarSimulator::EncodeObject(const Object& o, bool wide) {
  std::vector<uint8_t> e = {o.id, o.lane};
  PutBe16(e, static_cast<uint16_t>(o.x10));
  PutBe16(e, static_cast<uint16_t>(o.y10));
  PutBe16(e, static_cast<uint16_t>(o.v10));
  PutBe16(e, o.range);
  if (wide) {
    PutBe16(e, o.cl);
    PutBe16(e, o.cr);
  }
  return e;
}

bool UdpRadarSimulator::SendDatagram(const std::vector<uint8_t>& bytes) {
  uint32_t address;
  int port;
  {
    // Copied under the lock because ReceiveLoop changes both; the send itself runs without it.
    // Port 0 means the station is not known yet.
    std::lock_guard<std::mutex> lock(mutex_);
    address = station_address_;
    port = station_port_;
  }
  if (port == 0 || fd_ < 0) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = address;
  to.sin_port = htons(static_cast<uint16_t>(port));
  return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) ==
         static_cast<ssize_t>(bytes.size());
}

bool UdpRadarSimulator::SendObjects(const std::vector<Object>& objects, bool bad_sum) {
  std::vector<uint8_t> data = {0, 0, static_cast<uint8_t>(objects.size())};
  const bool wide = protocol_ == 2 && wide_;
  for (const Object& o : objects) {
    const std::vector<uint8_t> e = EncodeObject(o, wide);
    data.insert(data.end(), e.begin(), e.end());
  }
  return SendDatagram(Frame(0xBF, data, bad_sum));
}

UdpRadarSimulator::Object UdpRadarSimulator::ObjectOf(const RadarVehicle& v, const LaneGeometry& lanes) {
  Object o;
  o.id = static_cast<uint8_t>(v.id);
  o.lane = static_cast<uint8_t>(v.lane);
  o.x10 = static_cast<int16_t>(std::lround(lanes.Across(v) * 10));
  o.y10 = static_cast<int16_t>(std::lround(v.range_m * 10));
  o.v10 = static_cast<int16_t>(std::lround(v.speed_kmh * 10));
  // The straight-line distance, not range_m alone: 12 m of range and 5 m across give 130, next to
  // a y10 of 120 and an x10 of 50.
  o.range = static_cast<uint16_t>(std::lround(std::hypot(v.range_m, lanes.Across(v)) * 10));
  o.cl = 100;
  o.cr = 120;
  return o;
}

// Each datagram is taken as one whole frame, so nothing is kept between reads. Good frames are
// logged, announced to waiters and answered on this thread; faulty ones go only to problems_.
void UdpRadarSimulator::ReceiveLoop() {
  uint8_t buffer[512];
  while (!stop_) {
    pollfd pfd{fd_, POLLIN, 0};
    if (::poll(&pfd, 1, 50) <= 0) continue;
    sockaddr_in from{};
    socklen_t from_len = sizeof(from);
    const ssize_t n = ::recvfrom(fd_, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &from_len);
    if (n <= 0) continue;
    Command c{};
    c.raw.assign(buffer, buffer + n);
    std::string problem;
    // The size test comes first, so the later indexes are in range. 7B 01 A4 00 A5 7D passes:
    // length 0 plus 6 is the 6 bytes received, and 01 + A4 + 00 is A5. A frame is at most 261
    // bytes, so one cut off at 512 fails here.
    if (n < 6 || buffer[0] != 0x7B || buffer[n - 1] != 0x7D || buffer[3] + 6 != n) {
      problem = "not a frame";
    } else {
      unsigned sum = 0;
      for (ssize_t i = 1; i < n - 2; ++i) sum += buffer[i];
      if ((sum & 0xFF) != buffer[n - 2]) problem = "checksum";
      const uint8_t unit = protocol_ == 2 && wide_ ? 0x56 : 1;
      // A wrong unit replaces a checksum problem, so a datagram makes one entry at most.
      if (buffer[1] != unit) problem = "unit id";
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Even a faulty datagram sets where replies and reports go.
      station_address_ = from.sin_addr.s_addr;
      station_port_ = ntohs(from.sin_port);
      if (!problem.empty()) {
        problems_.push_back(problem);
        continue;
      }
      c.unit = buffer[1];
      c.command = buffer[2];
      c.data.assign(buffer + 4, buffer + 4 + buffer[3]);
      commands_.push_back(c);
    }
    cv_.notify_all();
    // mutex_ is free again here, which Answer needs because SendDatagram locks it.
    if (!silent_) Answer(c);
  }
}

void UdpRadarSimulator::Answer(const Command& c) {
  switch (c.command) {
    case 0xA0: {
      std::vector<uint8_t> data;
      if (protocol_ == 2) {
        // A connect_n_ above zero sets the answer's length: 3 cuts it short and 12 pads it with
        // zeros. Otherwise it is 5 bytes, or 9 with the serial.
        const int n = connect_n_.load() > 0 ? connect_n_.load() : (wide_ ? 9 : 5);
        data.push_back(0);
        PutBe32(data, version);
        if (n >= 9) PutBe32(data, serial);
        data.resize(static_cast<size_t>(n), 0);
      } else {
        data = {0, 0, 0, 0};
      }
      SendDatagram(Frame(0xB0, data));
      break;
    }
    case 0xA2: SendDatagram(Frame(0xB2, {0})); break;
    case 0xA3:
      if (protocol_ == 2) {
        SendDatagram(Frame(0xB3, setup_report));
      } else {
        std::vector<uint8_t> status = {1, 2, 0, 3, 0, 4, 0, 5, 6, 7, 0, 8, 0, 9, 0, 10, 0, 11};
        PutBe32(status, version);
        status.insert(status.end(), {12, 13, 14});
        SendDatagram(Frame(0xB3, status));
      }
      break;
    case 0xA4:
      // running_ gates the reports of RunScript; SendObjects does not look at it.
      running_ = true;
      SendDatagram(Frame(0xB4, {0}));
      break;
    case 0xA5:
      running_ = false;
      SendDatagram(Frame(0xB5, {0}));
      break;
    case 0xAB:
      if (protocol_ == 2) SendDatagram(Frame(0xBB, degrees));
      break;
    case 0xAC:
    case 0xAD:
    case 0xAE:
      // The answer code is the command plus 0x10: 0xAC gets 0xBC.
      if (protocol_ == 2) SendDatagram(Frame(static_cast<uint8_t>(c.command + 0x10), {0}));
      break;
    default:
      break;
  }
}

void UdpRadarSimulator::RunScript(VehicleScript* script, LaneGeometry lanes, int period_ms) {
  if (period_ms <= 0 || script == nullptr) return;
  script_thread_ = std::thread([this, script, lanes, period_ms] {
    // Both limits keep a report within the one-byte length: 3 + 8 * 14 = 115 and 3 + 11 * 10 = 113
    // data bytes.
    const size_t per_report = protocol_ == 2 && wide_ ? 8 : 11;
    while (!stop_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(period_ms));
      const auto vehicles = script->Step(period_ms / 1000.0);
      // Vehicles keep moving while reports are off, so a later start shows them further along.
      if (!running_ || silent_) continue;
      std::vector<Object> objects;
      for (const RadarVehicle& v : vehicles) {
        objects.push_back(ObjectOf(v, lanes));
        if (objects.size() == per_report) {
          SendObjects(objects);
          objects.clear();
        }
      }
      // Sends the rest: 25 vehicles at 11 per report go as 11, 11 and 3. An empty road sends
      // nothing.
      if (!objects.empty()) SendObjects(objects);
    }
  });
}

std::vector<UdpRadarSimulator::Command> UdpRadarSimulator::Commands() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}

size_t UdpRadarSimulator::CountCommand(uint8_t command) const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  for (const Command& c : commands_) n += c.command == command ? 1 : 0;
  return n;
}

bool UdpRadarSimulator::WaitForCommand(uint8_t command, size_t count, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Counts here, since CountCommand would lock mutex_ again while this call holds it.
  return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    size_t n = 0;
    for (const Command& c : commands_) n += c.command == command ? 1 : 0;
    return n >= count;
  });
}

std::vector<std::string> UdpRadarSimulator::Problems() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return problems_;
}

}  // namespace sim
