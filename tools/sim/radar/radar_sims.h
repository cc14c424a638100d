// Simulated radars for the radar links of the station: a Byda tracking radar on TCP, a
// serial radar on a pseudo-terminal and a UDP radar of either protocol, each on
// 127.0.0.1. They speak the radar's side from their own code (nothing of the station is
// shared, so that a mistake of the station cannot hide behind a shared one), drive
// scripted vehicles (lane, speed, range) and can inject the faults the station must
// survive.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pty_port.h"

namespace sim {

// A vehicle on the road as a radar sees it.
struct RadarVehicle {
  int id = 1;
  int lane = 1;             // 1 or 2 (0: off the lanes)
  double speed_kmh = 80;    // approaching speed
  double range_m = 60;      // distance from the radar along the road
  double across_m = 0;      // position across the road; 0: the lane's centre
  int status = 0;           // the Byda radars' track status
};

// Moves vehicles toward the radar and makes new ones: every `every_s` seconds a vehicle
// in lane 1 and lane 2 by turns, at a speed between the bounds (a fixed sequence), from
// `start_range_m`. Vehicles that passed the radar are dropped.
class VehicleScript {
 public:
  VehicleScript(double every_s = 0, double start_range_m = 60, double min_kmh = 50, double max_kmh = 120,
                int max_id = 99);
  void Add(const RadarVehicle& v);
  // Advances by dt seconds; returns the vehicles now on the road.
  std::vector<RadarVehicle> Step(double dt_s);
  std::vector<RadarVehicle> Vehicles() const;

 private:
  mutable std::mutex mutex_;
  std::vector<RadarVehicle> vehicles_;
  double every_s_, start_range_m_, min_kmh_, max_kmh_;
  int max_id_;
  double since_last_s_ = 0;
  int next_id_ = 1;
  int next_lane_ = 1;
  uint32_t seed_ = 12345;
};

// Lane centres across the road, in metres, as a radar reports them.
struct LaneGeometry {
  double lane1_across = 1.75;
  double lane2_across = -1.75;
  double Across(const RadarVehicle& v) const {
    if (v.across_m != 0) return v.across_m;
    return v.lane == 1 ? lane1_across : v.lane == 2 ? lane2_across : 20.0;
  }
};

// ---------------------------------------------------------------------------------------
// The Byda tracking radar on TCP.
//
// Commands: BD DC, u16 kind, u16 length, u16 check (sum of the other bytes), data.
// Packets: BD DA 5A A5, u16 kind, u16 payload length, u32 sequence, u16 0, u16 payload
// sum, payload = u32 item count + 14-byte items (five head items, then tracks).
class TcpRadarSimulator {
 public:
  struct Track {
    uint16_t id;
    int16_t x8, y8, vx8, vy8;  // 1/8 m and 1/8 m/s
    uint16_t type = 1;
    uint16_t status = 0;
  };

  TcpRadarSimulator();
  ~TcpRadarSimulator();
  // Listens on 127.0.0.1:port (0: a free port).
  bool Start(int port = 0, std::string* error = nullptr);
  void Stop();
  int port() const { return port_; }

  // A scan packet with these tracks (and an announced item count, -1: 5 + tracks).
  bool SendScan(const std::vector<Track>& tracks, int announced_items = -1);
  // The same, written in pieces of `piece` bytes with a short pause between.
  bool SendScanInPieces(const std::vector<Track>& tracks, size_t piece);
  bool SendRaw(const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> EncodeScan(const std::vector<Track>& tracks, int announced_items = -1, bool bad_check = false);
  static Track TrackOf(const RadarVehicle& v, const LaneGeometry& lanes);
  // Sends a scan of the script's vehicles every period_ms while running (0: off).
  void RunScript(VehicleScript* script, LaneGeometry lanes, int period_ms);

  // Faults: no answers and no scans while silent; the next scan with a wrong check;
  // closing the station's connection.
  void SetSilent(bool silent) { silent_ = silent; }
  void BreakNextCheck() { break_check_ = true; }
  void CloseConnection();

  // What came.
  int Connections() const { return connections_.load(); }
  bool Connected() const { return client_.load() >= 0; }
  std::vector<uint16_t> Commands() const;
  size_t CountCommand(uint16_t kind) const;
  bool WaitForCommand(uint16_t kind, size_t count, int timeout_ms) const;
  bool WaitForConnections(int count, int timeout_ms) const;
  std::vector<std::string> Problems() const;

  // Parameters it answers with.
  int16_t height10 = 65, distance10 = 30, pitch10 = 120, azimuth10 = -15, roll10 = 5;
  uint8_t direction = 1;
  uint16_t detect_line10 = 250;

 private:
  void AcceptLoop();
  void ClientLoop(int fd);
  void TakeCommand(uint16_t kind, const std::vector<uint8_t>& command);
  bool Write(const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> Packet(uint16_t kind, const std::vector<uint8_t>& payload, bool bad_check = false);
  std::vector<uint8_t> ParamAnswer(uint16_t kind);

  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<int> client_{-1};
  std::atomic<bool> stop_{false};
  std::atomic<bool> silent_{false};
  std::atomic<bool> break_check_{false};
  std::atomic<int> connections_{0};
  std::thread accept_thread_;
  std::thread script_thread_;
  std::mutex write_mutex_;
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::vector<uint16_t> commands_;
  std::vector<std::string> problems_;
  std::atomic<uint32_t> sequence_{0};
};

// ---------------------------------------------------------------------------------------
// The serial radar: frames CA CB CC CD, 22 header bytes, 11-byte objects, XOR of bytes
// 4 to n - 6, EA EB EC ED, on a pseudo-terminal.
class SerialRadarSimulator {
 public:
  // One object's fields as the radar packs them into its 64-bit word.
  struct Object {
    int id = 1;          // 6 bits
    int id0 = 0;         // 8 bits
    int v1_field = 1024; // 11 bits: (1024 - field) x 0.36 km/h
    int v2_field = 1024;
    int y_field = 8192;  // 14 bits: (field - 8192) x 0.064 m across
    int x_field = 0;     // 13 bits: field x 0.064 m along
  };

  explicit SerialRadarSimulator(PtyPort& port) : port_(port) {}
  ~SerialRadarSimulator();

  static std::vector<uint8_t> EncodeObject(const Object& o);
  // A whole frame; with bad_xor the check byte is wrong.
  static std::vector<uint8_t> EncodeFrame(const std::vector<Object>& objects, bool bad_xor = false);
  static Object ObjectOf(const RadarVehicle& v, const LaneGeometry& lanes);
  bool SendFrame(const std::vector<Object>& objects, bool bad_xor = false);
  bool SendRaw(const std::vector<uint8_t>& bytes) { return port_.Write(bytes); }
  void RunScript(VehicleScript* script, LaneGeometry lanes, int period_ms);
  void Stop();

 private:
  PtyPort& port_;
  std::atomic<bool> stop_{false};
  std::thread script_thread_;
};

// ---------------------------------------------------------------------------------------
// A UDP radar of the first (1) or second (2) protocol on 127.0.0.1: 7B unit cmd n data
// sum 7D, answers carry the command plus 0x10, object reports 0xBF.
class UdpRadarSimulator {
 public:
  struct Object {
    uint8_t id = 1;
    uint8_t lane = 1;
    int16_t x10 = 0;   // across, tenths of a metre
    int16_t y10 = 0;   // along the road, tenths of a metre
    int16_t v10 = 0;   // tenths of km/h
    uint16_t range = 0;
    uint16_t cl = 0, cr = 0;
  };

  // protocol 1 or 2; wide (14-byte) objects for the second protocol's RADAR_KIND 3,
  // which also sends unit 0x56 and a 9-byte connect report.
  UdpRadarSimulator(int protocol, bool wide = false);
  ~UdpRadarSimulator();
  // Binds to address:port (port 0: a free one).
  bool Start(const std::string& address = "127.0.0.1", int port = 0, std::string* error = nullptr);
  void Stop();
  int port() const { return port_; }
  // The station's socket; learnt from its first datagram unless set.
  void SetStation(const std::string& address, int port);

  std::vector<uint8_t> Frame(uint8_t command, const std::vector<uint8_t>& data, bool bad_sum = false) const;
  static std::vector<uint8_t> EncodeObject(const Object& o, bool wide);
  bool SendObjects(const std::vector<Object>& objects, bool bad_sum = false);
  bool SendDatagram(const std::vector<uint8_t>& bytes);
  static Object ObjectOf(const RadarVehicle& v, const LaneGeometry& lanes);
  // While the radar runs (after a start command), sends the script's vehicles every
  // period_ms.
  void RunScript(VehicleScript* script, LaneGeometry lanes, int period_ms);

  // Faults.
  void SetSilent(bool silent) { silent_ = silent; }
  void SetConnectReportLength(int n) { connect_n_ = n; }

  // What came: commands in order, with their data.
  struct Command {
    uint8_t unit;
    uint8_t command;
    std::vector<uint8_t> data;
    std::vector<uint8_t> raw;
  };
  std::vector<Command> Commands() const;
  size_t CountCommand(uint8_t command) const;
  bool WaitForCommand(uint8_t command, size_t count, int timeout_ms) const;
  std::vector<std::string> Problems() const;
  bool Running() const { return running_.load(); }

  // What it reports: the setup (24 bytes) of the second protocol, the degree indexes.
  std::vector<uint8_t> setup_report;
  std::vector<uint8_t> degrees = {18, 19, 17, 20, 16, 36, 0, 37};
  uint32_t version = 20251, serial = 777;

 private:
  void ReceiveLoop();
  void Answer(const Command& c);

  const int protocol_;
  const bool wide_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> silent_{false};
  std::atomic<bool> running_{false};
  std::atomic<int> connect_n_{-1};
  std::thread thread_;
  std::thread script_thread_;
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::vector<Command> commands_;
  std::vector<std::string> problems_;
  uint32_t station_address_ = 0;  // network order
  int station_port_ = 0;
};

}  // namespace sim
