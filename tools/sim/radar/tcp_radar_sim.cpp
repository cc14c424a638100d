// The simulated Byda tracking radar on TCP.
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

constexpr uint8_t kPacketSync[4] = {0xBD, 0xDA, 0x5A, 0xA5};

enum : uint16_t {
  kConnRequest = 0x0001,
  kConnEnd = 0x0002,
  kStateCheck = 0x0003,
  kLoadInstall = 0x0010,
  kLoadLane = 0x0011,
  kLoadDetect = 0x0012,
  kSysReset = 0x0020,
  kConnReply = 0x8001,
  kStateReply = 0x8003,
  kScan = 0x8100,
  kInstall = 0x8110,
  kLane = 0x8111,
  kDetect = 0x8112,
};

// Low byte first: 0x8001 goes out as 01 80. Get16 reads commands in the same order.
void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint16_t Sum(const uint8_t* p, size_t n) {
  uint32_t s = 0;
  for (size_t i = 0; i < n; ++i) s += p[i];
  return static_cast<uint16_t>(s);
}

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

TcpRadarSimulator::TcpRadarSimulator() = default;

TcpRadarSimulator::~TcpRadarSimulator() { Stop(); }

bool TcpRadarSimulator::Start(int port, std::string* error) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  int on = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(listen_fd_, 4) != 0) {
    if (error) *error = std::strerror(errno);
    ::close(listen_fd_);
    listen_fd_ = -1;
    return false;
  }
  // With port 0 the system picks a free port, so the real one is read back from the socket.
  socklen_t len = sizeof(a);
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  stop_ = false;
  accept_thread_ = std::thread(&TcpRadarSimulator::AcceptLoop, this);
  return true;
}

// Both threads are joined before the descriptors close, because they still use them. AcceptLoop
// notices stop_ after its 50 ms poll, the script thread after its current sleep. A second call
// finds nothing left to join or close.
void TcpRadarSimulator::Stop() {
  stop_ = true;
  if (script_thread_.joinable()) script_thread_.join();
  if (accept_thread_.joinable()) accept_thread_.join();
  const int c = client_.exchange(-1);
  if (c >= 0) ::close(c);
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    listen_fd_ = -1;
  }
}

void TcpRadarSimulator::CloseConnection() {
  std::lock_guard<std::mutex> lock(write_mutex_);
  const int c = client_.exchange(-1);
  if (c >= 0) {
    ::shutdown(c, SHUT_RDWR);
    ::close(c);
  }
}

// One thread accepts connections, reads commands and answers them through TakeCommand. A single
// client is served at a time: a newer connection replaces the older.
void TcpRadarSimulator::AcceptLoop() {
  std::vector<uint8_t> buffer;
  while (!stop_) {
    const int client = client_.load();
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {client, POLLIN, 0}};
    // The timeout lets the loop see stop_ or a changed client_ within 50 ms. Without a client only
    // the listening socket is polled.
    const int n = ::poll(fds, client >= 0 ? 2 : 1, 50);
    if (n <= 0) continue;
    if (fds[0].revents & POLLIN) {
      const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        // The lock order is write_mutex_, then mutex_. TakeCommand releases mutex_ before it
        // writes, so the two are not taken the other way round.
        std::lock_guard<std::mutex> lock(write_mutex_);
        const int old = client_.exchange(fd);
        if (old >= 0) ::close(old);
        // Half a command from the old client must not be joined to bytes from the new one.
        buffer.clear();
        {
          // Counted under mutex_ so that WaitForConnections cannot miss the notify between its
          // test and its sleep.
          std::lock_guard<std::mutex> count_lock(mutex_);
          ++connections_;
        }
        cv_.notify_all();
      }
      // fds[1] may belong to the client just closed, so poll again with the new one.
      continue;
    }
    if (client >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      uint8_t chunk[512];
      const ssize_t got = ::recv(client, chunk, sizeof(chunk), 0);
      if (got <= 0) {
        std::lock_guard<std::mutex> lock(write_mutex_);
        // CloseConnection may already have taken and closed this descriptor, so it is closed here
        // only while client_ still holds it.
        if (client_.load() == client) {
          client_ = -1;
          ::close(client);
        }
        continue;
      }
      // TCP has no message borders, so bytes collect here until a whole command is present. One
      // read may bring several commands or part of one.
      buffer.insert(buffer.end(), chunk, chunk + got);
      // Cut commands: BD DC kind length check data.
      for (;;) {
        // The search stops at the last byte, which stays in the buffer because it may be the 0xBD
        // of a command whose 0xDC has yet to arrive.
        size_t start = 0;
        while (start + 1 < buffer.size() && !(buffer[start] == 0xBD && buffer[start + 1] == 0xDC)) ++start;
        if (start > 0) {
          std::lock_guard<std::mutex> lock(mutex_);
          problems_.push_back("bytes outside a command");
          buffer.erase(buffer.begin(), buffer.begin() + static_cast<long>(start));
        }
        if (buffer.size() < 8) break;
        const uint16_t length = Get16(&buffer[4]);
        // The header alone is 8 bytes, so a smaller length would make length - 8 wrap below. The
        // upper limit keeps a garbled length from holding up the stream; the longest command in
        // kSizes is 48.
        if (length < 8 || length > 64) {
          std::lock_guard<std::mutex> lock(mutex_);
          problems_.push_back("command length " + std::to_string(length));
          // Dropping one byte breaks the false start, and the search can still find a command that
          // begins inside the rejected bytes.
          buffer.erase(buffer.begin());
          continue;
        }
        if (buffer.size() < length) break;
        std::vector<uint8_t> command(buffer.begin(), buffer.begin() + length);
        buffer.erase(buffer.begin(), buffer.begin() + length);
        // The check covers the six bytes before it and the data after it, but not its own two
        // bytes at 6 and 7.
        const uint16_t check = static_cast<uint16_t>(Sum(command.data(), 6) + Sum(command.data() + 8, length - 8));
        if (check != Get16(&command[6])) {
          std::lock_guard<std::mutex> lock(mutex_);
          problems_.push_back("command check");
          continue;
        }
        TakeCommand(Get16(&command[2]), command);
      }
    }
  }
}

// A known kind of the wrong size is noted as a problem but still logged and answered. Logging
// comes before the silent_ test, so waiters also see commands that get no reply.
void TcpRadarSimulator::TakeCommand(uint16_t kind, const std::vector<uint8_t>& command) {
  static const size_t kSizes[][2] = {{kConnRequest, 16}, {kConnEnd, 16},   {kStateCheck, 8}, {kLoadInstall, 24},
                                     {kLoadLane, 48},    {kLoadDetect, 16}, {kSysReset, 10}};
  bool known = false;
  for (const auto& k : kSizes) {
    if (k[0] == kind) {
      known = true;
      if (command.size() != k[1]) {
        std::lock_guard<std::mutex> lock(mutex_);
        problems_.push_back("command size");
      }
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!known) problems_.push_back("unknown command " + std::to_string(kind));
    commands_.push_back(kind);
  }
  cv_.notify_all();
  if (silent_) return;
  switch (kind) {
    case kConnRequest: {
      std::vector<uint8_t> payload(32, 0);
      Write(Packet(kConnReply, payload));
      break;
    }
    case kStateCheck: {
      std::vector<uint8_t> payload;
      Put32(payload, 5);
      payload.resize(4 + 5 * 14, 0);
      Write(Packet(kStateReply, payload));
      break;
    }
    case kLoadInstall: Write(ParamAnswer(kInstall)); break;
    case kLoadLane: Write(ParamAnswer(kLane)); break;
    case kLoadDetect: Write(ParamAnswer(kDetect)); break;
    default: break;
  }
}

// Builds the same shape for each kind: a count of 5 and 70 bytes, in which put stores signed
// values low byte first at fixed offsets, so -350 becomes A2 FE. Bytes not set stay zero.
std::vector<uint8_t> TcpRadarSimulator::ParamAnswer(uint16_t kind) {
  std::vector<uint8_t> items(5 * 14, 0);
  auto put = [&](size_t at, int16_t v) {
    items[at] = static_cast<uint8_t>(v & 0xFF);
    items[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
  };
  if (kind == kInstall) {
    put(6, height10);
    put(8, distance10);
    put(10, pitch10);
    put(12, azimuth10);
    put(14, roll10);
    items[22] = direction;
  } else if (kind == kLane) {
    for (int k = 1; k <= 6; ++k) {
      const size_t at = static_cast<size_t>(6 * k);
      // Entry 1 gets flags 3, entry 2 gets 0x13 and the rest zero. Six entries of 6 bytes from
      // offset 6 end at 41, inside the 70.
      items[at] = static_cast<uint8_t>(k <= 2 ? (1 | (1 << 1) | (k == 2 ? 1 << 4 : 0)) : 0);
      put(at + 2, static_cast<int16_t>(k == 1 ? 0 : k == 2 ? -350 : 0));
      put(at + 4, static_cast<int16_t>(k <= 2 ? 350 : 0));
    }
  } else if (kind == kDetect) {
    put(8, static_cast<int16_t>(detect_line10));
  }
  std::vector<uint8_t> payload;
  Put32(payload, 5);
  payload.insert(payload.end(), items.begin(), items.end());
  return Packet(kind, payload);
}

// The header is 16 bytes: sync, kind, payload size, sequence, a zero and the check. Unlike in
// commands, the check covers the payload alone. bad_check adds one, so the sum cannot match.
std::vector<uint8_t> TcpRadarSimulator::Packet(uint16_t kind, const std::vector<uint8_t>& payload, bool bad_check) {
  std::vector<uint8_t> b(kPacketSync, kPacketSync + 4);
  Put16(b, kind);
  Put16(b, static_cast<uint16_t>(payload.size()));
  Put32(b, ++sequence_);
  Put16(b, 0);
  uint16_t check = Sum(payload.data(), payload.size());
  if (bad_check) check = static_cast<uint16_t>(check + 1);
  Put16(b, check);
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

std::vector<uint8_t> TcpRadarSimulator::EncodeScan(const std::vector<Track>& tracks, int announced, bool bad_check) {
  std::vector<uint8_t> payload;
  // The count includes the five 14-byte items of the head: 3 tracks announce 8 and make 4 + 70 +
  // 42 = 116 payload bytes. A non-negative announced replaces only this number, so it can disagree
  // with the data.
  Put32(payload, static_cast<uint32_t>(announced >= 0 ? announced : 5 + static_cast<int>(tracks.size())));
  std::vector<uint8_t> head(5 * 14, 0);
  const uint32_t scan = sequence_.load() + 1;
  for (int i = 0; i < 4; ++i) head[static_cast<size_t>(i)] = static_cast<uint8_t>(scan >> (8 * i));
  payload.insert(payload.end(), head.begin(), head.end());
  for (const Track& t : tracks) {
    Put16(payload, t.id);
    Put16(payload, static_cast<uint16_t>(t.x8));
    Put16(payload, static_cast<uint16_t>(t.y8));
    Put16(payload, static_cast<uint16_t>(t.vx8));
    Put16(payload, static_cast<uint16_t>(t.vy8));
    Put16(payload, t.type);
    Put16(payload, t.status);
  }
  return Packet(kScan, payload, bad_check);
}

// The mutex is held for the whole buffer, so a scan from the script thread and a reply from
// AcceptLoop do not mix. send may take just part of the bytes, hence the loop, and MSG_NOSIGNAL
// turns a closed peer into an error instead of SIGPIPE.
bool TcpRadarSimulator::Write(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(write_mutex_);
  const int c = client_.load();
  if (c < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(c, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool TcpRadarSimulator::SendScan(const std::vector<Track>& tracks, int announced_items) {
  // Returning before the exchange leaves break_check_ armed; otherwise it spoils one scan and
  // clears itself.
  if (silent_) return false;
  return Write(EncodeScan(tracks, announced_items, break_check_.exchange(false)));
}

// Pauses 20 ms after each write so that the reader is likely to get the packet in parts. piece
// must be above zero, or the loop does not advance.
bool TcpRadarSimulator::SendScanInPieces(const std::vector<Track>& tracks, size_t piece) {
  const std::vector<uint8_t> bytes = EncodeScan(tracks, -1, break_check_.exchange(false));
  for (size_t at = 0; at < bytes.size(); at += piece) {
    const size_t n = std::min(piece, bytes.size() - at);
    if (!Write(std::vector<uint8_t>(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n)))) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool TcpRadarSimulator::SendRaw(const std::vector<uint8_t>& bytes) { return Write(bytes); }

TcpRadarSimulator::Track TcpRadarSimulator::TrackOf(const RadarVehicle& v, const LaneGeometry& lanes) {
  Track t{};
  t.id = static_cast<uint16_t>(v.id);
  t.x8 = static_cast<int16_t>(std::lround(lanes.Across(v) * 8));
  t.y8 = static_cast<int16_t>(std::lround(v.range_m * 8));
  t.vx8 = 0;
  // Eighths of a metre per second, negative because the range shrinks: 72 km/h is 20 m/s, so -160.
  t.vy8 = static_cast<int16_t>(-std::lround(v.speed_kmh / 3.6 * 8));
  t.status = static_cast<uint16_t>(v.status);
  return t;
}

void TcpRadarSimulator::RunScript(VehicleScript* script, LaneGeometry lanes, int period_ms) {
  if (period_ms <= 0 || script == nullptr) return;
  script_thread_ = std::thread([this, script, lanes, period_ms] {
    while (!stop_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(period_ms));
      const auto vehicles = script->Step(period_ms / 1000.0);
      // The vehicles have already moved, so traffic goes on while no station is connected.
      if (!Connected() || CountCommand(kConnRequest) == 0) continue;
      std::vector<Track> tracks;
      for (const RadarVehicle& v : vehicles) {
        if (tracks.size() < 90) tracks.push_back(TrackOf(v, lanes));
      }
      SendScan(tracks);
    }
  });
}

std::vector<uint16_t> TcpRadarSimulator::Commands() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}

size_t TcpRadarSimulator::CountCommand(uint16_t kind) const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  for (uint16_t k : commands_) n += k == kind ? 1 : 0;
  return n;
}

bool TcpRadarSimulator::WaitForCommand(uint16_t kind, size_t count, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Counts inside the lambda because CountCommand would lock mutex_ a second time. Commands logged
  // before the call count too, so it may return at once.
  return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    size_t n = 0;
    for (uint16_t k : commands_) n += k == kind ? 1 : 0;
    return n >= count;
  });
}

bool TcpRadarSimulator::WaitForConnections(int count, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return connections_.load() >= count; });
}

std::vector<std::string> TcpRadarSimulator::Problems() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return problems_;
}

}  // namespace sim
