// The simulated serial radar on a pseudo-terminal.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "radar_sims.h"

namespace sim {

// Destroying a joinable std::thread terminates the program, so the script thread is joined first.
SerialRadarSimulator::~SerialRadarSimulator() { Stop(); }

void SerialRadarSimulator::Stop() {
  stop_ = true;
  if (script_thread_.joinable()) script_thread_.join();
}

std::vector<uint8_t> SerialRadarSimulator::EncodeObject(const Object& o) {
  // The fields fill 64 bits from the top: 6, 8, 11, 11 and 14 bits, then x in the low 13, with bit
  // 13 left zero. The masks keep an oversized value out of its neighbour.
  const uint64_t w = (static_cast<uint64_t>(o.id & 0x3F) << 58) | (static_cast<uint64_t>(o.id0 & 0xFF) << 50) |
                     (static_cast<uint64_t>(o.v1_field & 0x7FF) << 39) |
                     (static_cast<uint64_t>(o.v2_field & 0x7FF) << 28) |
                     (static_cast<uint64_t>(o.y_field & 0x3FFF) << 14) | static_cast<uint64_t>(o.x_field & 0x1FFF);
  std::vector<uint8_t> b = {0x01, 0x02, 0x03};
  // Most significant byte first, which makes 11 bytes per object with the three-byte prefix.
  for (int shift = 56; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(w >> shift));
  return b;
}

std::vector<uint8_t> SerialRadarSimulator::EncodeFrame(const std::vector<Object>& objects, bool bad_xor) {
  std::vector<uint8_t> f = {0xCA, 0xCB, 0xCC, 0xCD};
  // The header: a frame counter and fixed bytes the station does not read.
  static uint8_t counter = 0;
  ++counter;
  for (int i = 0; i < 22; ++i) f.push_back(static_cast<uint8_t>(i == 0 ? counter & 0x7F : 0x10 + i));
  for (const Object& o : objects) {
    const std::vector<uint8_t> e = EncodeObject(o);
    f.insert(f.end(), e.begin(), e.end());
  }
  uint8_t x = 0;
  // The check starts after the four sync bytes and covers header and objects. A frame of n objects
  // is 31 + 11n bytes, so the script's limit of 40 gives 471.
  for (size_t i = 4; i < f.size(); ++i) x ^= f[i];
  f.push_back(bad_xor ? static_cast<uint8_t>(x ^ 0x5A) : x);
  f.insert(f.end(), {0xEA, 0xEB, 0xEC, 0xED});
  return f;
}

SerialRadarSimulator::Object SerialRadarSimulator::ObjectOf(const RadarVehicle& v, const LaneGeometry& lanes) {
  Object o;
  // An id of 64 has zero low bits and goes out as 1, while id0 keeps 64.
  o.id = std::clamp(v.id & 0x3F, 1, 63);
  o.id0 = v.id & 0xFF;
  // 1024 stands for standstill and an approaching vehicle counts down: 72 km/h is 200 steps of
  // 0.36, so 824.
  const int field = std::clamp(1024 - static_cast<int>(std::lround(v.speed_kmh / 0.36)), 0, 2047);
  o.v1_field = field;
  o.v2_field = field;
  o.y_field = std::clamp(8192 + static_cast<int>(std::lround(lanes.Across(v) / 0.064)), 0, 0x3FFF);
  o.x_field = std::clamp(static_cast<int>(std::lround(v.range_m / 0.064)), 0, 0x1FFF);
  return o;
}

bool SerialRadarSimulator::SendFrame(const std::vector<Object>& objects, bool bad_xor) {
  return port_.Write(EncodeFrame(objects, bad_xor));
}

void SerialRadarSimulator::RunScript(VehicleScript* script, LaneGeometry lanes, int period_ms) {
  if (period_ms <= 0 || script == nullptr) return;
  stop_ = false;
  // The thread uses script until Stop joins it, so script must live that long. Stop an earlier run
  // first, since assigning to a joinable std::thread terminates the program.
  script_thread_ = std::thread([this, script, lanes, period_ms] {
    while (!stop_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(period_ms));
      std::vector<Object> objects;
      for (const RadarVehicle& v : script->Step(period_ms / 1000.0)) {
        // A frame holds at most 43 objects within the station's 512-byte buffer.
        if (objects.size() < 40) objects.push_back(ObjectOf(v, lanes));
      }
      SendFrame(objects);
      // The line is read by the station; what it wrote is nothing, drop any echo.
      port_.ReadSome(0);
    }
  });
}

}  // namespace sim
