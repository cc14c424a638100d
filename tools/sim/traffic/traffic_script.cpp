/*
 * Reads, makes and plays traffic scripts, and tells the simulated cameras and capture board of
 * vehicles by datagram. A TrafficScript comes from ParseTrafficScript or SteadyTraffic;
 * PlayTraffic turns it into one sorted timeline of entries, exits and lamp changes and calls the
 * caller's functions as each falls due. ExitDelayMs serves both that timeline and
 * SignalLampChanges, so a change to it moves the exits and the return to green. The Send functions
 * are one-way: they pass one datagram to a socket under the station's root and report only whether
 * it was sent.
 */
#include "traffic_script.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace sim {

namespace {

// Returns false in every case, so that a parser can set the message and leave in one statement; a
// null error drops the message.
bool Fail(std::string* error, int line, const std::string& why) {
  if (error) *error = "line " + std::to_string(line) + ": " + why;
  return false;
}

}  // namespace

// Fills a local script and moves it to *script only after the last line has passed, so a failed
// parse leaves the caller's script as it was.
bool ParseTrafficScript(std::istream& in, TrafficScript* script, std::string* error) {
  TrafficScript out;
  std::string text;
  int line_no = 0;
  size_t block_start = 0;  // first vehicle a repeat copies
  while (std::getline(in, text)) {
    ++line_no;
    const size_t hash = text.find('#');
    if (hash != std::string::npos) text.resize(hash);
    std::istringstream words(text);
    std::string word;
    if (!(words >> word)) continue;
    if (word == "vehicle") {
      TrafficVehicle v;
      std::string size, flag;
      if (!(words >> v.at_ms >> v.lane >> v.speed >> size >> v.plate_seed))
        return Fail(error, line_no, "vehicle AT_MS LANE SPEED car|truck|bus PLATE_SEED [red]");
      if (size != "car" && size != "truck" && size != "bus") return Fail(error, line_no, "size is car, truck or bus");
      v.truck = size == "truck";
      v.bus = size == "bus";
      if (words >> flag) {
        if (flag != "red") return Fail(error, line_no, "unknown flag " + flag);
        v.red = true;
      }
      if (v.lane < 1 || v.lane > 4) return Fail(error, line_no, "lane is 1 to 4");
      if (v.speed < 1 || v.speed > 255) return Fail(error, line_no, "speed is 1 to 255 km/h");
      // Equal times are allowed, so that vehicles can enter side by side in different lanes.
      if (v.at_ms < 0 || (!out.vehicles.empty() && v.at_ms < out.vehicles.back().at_ms))
        return Fail(error, line_no, "times go forward");
      v.number = static_cast<int>(out.vehicles.size()) + 1;
      out.vehicles.push_back(v);
    } else if (word == "repeat") {
      int count = 0;
      int64_t every = 0;
      if (!(words >> count >> every) || count < 0 || every <= 0) return Fail(error, line_no, "repeat COUNT EVERY_MS");
      // A copy, because push_back below may reallocate out.vehicles while the block is being read.
      const std::vector<TrafficVehicle> block(out.vehicles.begin() + static_cast<long>(block_start), out.vehicles.end());
      if (block.empty()) return Fail(error, line_no, "nothing to repeat");
      // The block's span must be shorter than the step: vehicles at 0 and 4000 with a step of 5000
      // give copies at 5000 and 9000, while a step of 4000 is refused. This keeps the list in time
      // order without a sort.
      if (block.back().at_ms - block.front().at_ms >= every) return Fail(error, line_no, "copies would overlap");
      for (int c = 1; c <= count; ++c) {
        for (TrafficVehicle v : block) {
          v.at_ms += every * c;
          v.plate_seed += 1000ull * static_cast<uint64_t>(c);
          v.number = static_cast<int>(out.vehicles.size()) + 1;
          out.vehicles.push_back(v);
        }
      }
      // Closes the block, even for a COUNT of 0: a later repeat copies only vehicles listed after
      // this line, and fails if there are none.
      block_start = out.vehicles.size();
    } else if (word == "lane") {
      int lane = 0;
      std::string kind;
      if (!(words >> lane >> kind) || (kind != "shoulder" && kind != "tail-gating" && kind != "bus"))
        return Fail(error, line_no, "lane LANE shoulder|tail-gating|bus");
      if (lane < 1 || lane > 4) return Fail(error, line_no, "lane is 1 to 4");
      (kind == "bus" ? out.bus_lane : out.every_vehicle_lane)[lane] = true;
    } else {
      return Fail(error, line_no, "unknown entry " + word);
    }
  }
  // A site with red-lamp vehicles has a signal head: the others pass on green.
  const bool signal_site =
      std::any_of(out.vehicles.begin(), out.vehicles.end(), [](const TrafficVehicle& v) { return v.red; });
  // Lamps wait until here because a red vehicle on the last line also changes the lamp of the
  // first.
  for (TrafficVehicle& v : out.vehicles) v.lamp = v.red ? kLampRed : signal_site ? kLampGreen : 0;
  *script = std::move(out);
  return true;
}

bool LoadTrafficScript(const std::string& path, TrafficScript* script, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  if (!ParseTrafficScript(in, script, error)) {
    if (error) *error = path + ": " + *error;
    return false;
  }
  return true;
}

TrafficScript SteadyTraffic(int per_second, int seconds, int first_lane, int lanes, int limit, int speeder_every) {
  TrafficScript s;
  if (per_second <= 0 || seconds <= 0) return s;
  const int count = per_second * seconds;
  first_lane = std::clamp(first_lane, 1, 4);
  // Keeps the last lane at 4 or below: from lane 3, a request for five lanes becomes two.
  lanes = std::clamp(lanes, 1, 5 - first_lane);
  for (int i = 0; i < count; ++i) {
    TrafficVehicle v;
    v.number = i + 1;
    // Multiplying before the division keeps rounding from adding up: at 3 a second the times are
    // 0, 333, 666, 1000.
    v.at_ms = static_cast<int64_t>(i) * 1000 / per_second;
    v.lane = first_lane + i % lanes;
    // The first vehicle is legal: the station may give up the first vehicle after its start.
    const bool speeder = speeder_every > 0 && i % speeder_every == speeder_every - 1;
    // With a limit of 70, speeders drive 95 to 114 and the others 40 to 59. The limit has to be
    // above 30, or the slowest speeds are no longer positive.
    v.speed = speeder ? limit + 25 + i % 20 : limit - 30 + i % 20;
    v.truck = i % 7 == 3;
    if (v.truck && !speeder) v.speed = std::min(v.speed, limit - 25);  // trucks' limit is lower
    v.plate_seed = 500000 + static_cast<uint64_t>(i);
    s.vehicles.push_back(v);
  }
  return s;
}

int VehicleLengthDm(const TrafficVehicle& v) { return v.truck || v.bus ? 110 : 45; }

int64_t ExitDelayMs(const TrafficVehicle& v, double loop_distance_m) {
  const double metres = loop_distance_m + VehicleLengthDm(v) / 10.0;
  const double ms = metres / (v.speed / 3.6) * 1000.0;
  return std::max<int64_t>(20, static_cast<int64_t>(ms));
}

Bytes LoopFrameData(const TrafficVehicle& v, uint8_t inout, uint8_t trigger_index) {
  Bytes d(20, 0);
  d[0] = 4;  // one image
  d[1] = inout;
  d[2] = trigger_index;
  d[3] = static_cast<uint8_t>(v.lane);
  if (inout == 2) {
    d[4] = static_cast<uint8_t>(v.speed);
    d[5] = static_cast<uint8_t>(v.speed);  // first loop pair, whole km/h and hundredths
    d[7] = static_cast<uint8_t>(v.speed);  // second loop pair
    // Both loops' occupancy in ms: the station takes the length as speed x mean occupancy
    // / 3.6 / 100 less the 15-dm discount.
    const int occupancy = (VehicleLengthDm(v) + 15) * 360 / v.speed;
    for (int at : {9, 11}) {
      d[at] = static_cast<uint8_t>((occupancy >> 8) & 0xFF);
      d[at + 1] = static_cast<uint8_t>(occupancy & 0xFF);
    }
    d[13] = v.truck ? 1 : 0;
    d[16] = 1;  // enforcement kind: speed
  }
  d[15] = v.red ? kLampRed : v.lamp;
  if (v.red) {
    const int red = static_cast<int>(kRedTimeMs / 10);  // the DTU counts red time in 10 ms
    d[18] = static_cast<uint8_t>(red >> 8);
    d[19] = static_cast<uint8_t>(red & 0xFF);
  }
  return d;
}

void ApplyDtuLaneSettings(Bytes* frame, int lane, const Bytes& settings) {
  // Only exit frames (byte 1 is 2) are changed. Lane 1 reads settings byte 10 and lane 4 byte 13,
  // which is why 14 bytes are the least.
  if (frame == nullptr || frame->size() < 20 || (*frame)[1] != 2 || lane < 1 || lane > 4 || settings.size() < 14) return;
  (*frame)[16] = settings[static_cast<size_t>(9 + lane)];
  if (settings.size() > 27) (*frame)[17] = settings[27];
}

// After each red vehicle the list ends in a green, which the next one either postpones or follows
// with a new yellow. One red vehicle at 5000 with an exit delay of 475 ms gives green at 0, yellow
// at 3000, red at 4000 and green at 5775.
std::vector<LampChange> SignalLampChanges(const TrafficScript& script, double loop_distance_m) {
  std::vector<LampChange> out;
  for (const TrafficVehicle& v : script.vehicles) {
    if (!v.red) continue;
    if (out.empty()) out.push_back({0, kLampGreen});
    const int64_t red_at = std::max<int64_t>(0, v.at_ms - kRedTimeMs);
    const int64_t yellow_at = std::max<int64_t>(0, red_at - kYellowMs);
    const int64_t green_at = v.at_ms + ExitDelayMs(v, loop_distance_m) + kGreenAfterExitMs;
    // A green at 0 is the opening one and ends no red phase, hence the test for more than 0. If a
    // second red vehicle came at 7000 in the example, its yellow would fall at 5000, before 5775,
    // so the green is only moved later.
    if (out.back().lamp == kLampGreen && out.back().at_ms > 0 && yellow_at <= out.back().at_ms) {
      out.back().at_ms = std::max(out.back().at_ms, green_at);  // the head is still red: one phase
      continue;
    }
    // Only the opening green can get here: a first red vehicle at 2000 or earlier has its yellow
    // at 0, which leaves that green no time.
    if (yellow_at <= out.back().at_ms) out.pop_back();  // the first red at once
    out.push_back({yellow_at, kLampYellow});
    out.push_back({std::max(red_at, yellow_at), kLampRed});
    out.push_back({green_at, kLampGreen});
  }
  return out;
}

bool IsSpeeder(const TrafficVehicle& v, const TrafficLimits& limits) {
  // A bus read from a script has truck unset and is therefore held to the car limit.
  return v.speed >= (v.truck ? limits.truck : limits.car);
}

bool LoadExpectedOutcome(const std::string& path, std::vector<ExpectedOutcome>* out, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  out->clear();
  std::string text;
  int line_no = 0;
  while (std::getline(in, text)) {
    ++line_no;
    const size_t hash = text.find('#');
    if (hash != std::string::npos) text.resize(hash);
    std::istringstream words(text);
    ExpectedOutcome e;
    std::string evidence;
    // Passes over blank and comment lines, which are empty after the cut, and also any line that
    // does not begin with a number.
    if (!(words >> e.number)) continue;
    if (!(words >> evidence >> e.lane >> e.speed >> e.plate_utf8) || (evidence != "yes" && evidence != "no"))
      return Fail(error, line_no, path + ": NUMBER yes|no LANE SPEED PLATE");
    e.evidence = evidence == "yes";
    out->push_back(e);
  }
  return true;
}

// The title line starts with '#', so LoadExpectedOutcome skips it. A plate has to be one word
// without spaces to be read back whole.
std::string FormatExpectedOutcome(const std::vector<ExpectedOutcome>& outcome) {
  std::ostringstream out;
  out << "# vehicle evidence lane speed plate\n";
  for (const ExpectedOutcome& e : outcome)
    out << e.number << ' ' << (e.evidence ? "yes" : "no") << ' ' << e.lane << ' ' << e.speed << ' ' << e.plate_utf8
        << '\n';
  return out.str();
}

size_t PlayTraffic(const TrafficScript& script, const TrafficEvents& events, const std::atomic<bool>* stop,
                   double loop_distance_m, int64_t max_exit_delay_ms) {
  enum Kind { kLamp, kEntry, kExit };  // the order of events of one time
  struct Event {
    int64_t at_ms;
    Kind kind;
    const TrafficVehicle* v;
    uint8_t lamp;
  };
  std::vector<Event> timeline;
  timeline.reserve(script.vehicles.size() * 2);
  for (const TrafficVehicle& v : script.vehicles) {
    // Events point into script.vehicles, so the script must stay unchanged until the play ends.
    timeline.push_back({v.at_ms, kEntry, &v, 0});
    int64_t delay = ExitDelayMs(v, loop_distance_m);
    if (max_exit_delay_ms > 0) delay = std::min(delay, max_exit_delay_ms);
    timeline.push_back({v.at_ms + delay, kExit, &v, 0});
  }
  if (events.on_lamp) {
    for (const LampChange& c : SignalLampChanges(script, loop_distance_m)) timeline.push_back({c.at_ms, kLamp, nullptr, c.lamp});
  }
  // Stable, so that events equal in time and kind keep their order: vehicles as in the script, and
  // yellow before red when both fall at 0.
  std::stable_sort(timeline.begin(), timeline.end(), [](const Event& a, const Event& b) {
    return a.at_ms != b.at_ms ? a.at_ms < b.at_ms : a.kind < b.kind;
  });
  const auto start = std::chrono::steady_clock::now();
  size_t exits = 0;
  for (const Event& e : timeline) {
    // Waits in short steps so that a stop ends the play soon.
    for (;;) {
      if (stop && stop->load()) return exits;
      // Due times count from the start of the play, not from the event before, so the delay of a
      // slow callback does not add up; overdue events follow at once.
      const auto due = start + std::chrono::milliseconds(e.at_ms);
      const auto now = std::chrono::steady_clock::now();
      if (now >= due) break;
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(due - now, std::chrono::milliseconds(50)));
    }
    if (e.kind == kLamp) {
      events.on_lamp(e.lamp);
    } else if (e.kind == kExit) {
      if (events.on_exit) events.on_exit(*e.v);
      ++exits;
    } else if (events.on_entry) {
      events.on_entry(*e.v);
    }
  }
  return exits;
}

bool StationLogHolds(const std::string& root, const std::string& text) {
  const std::string folder = root + "/d/System_Log";
  std::error_code ec;
  if (!std::filesystem::exists(folder, ec)) return false;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ec)) {
    if (!e.is_regular_file(ec)) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream all;
    // The file is read whole, so that a match cannot be lost at the edge of a block.
    all << in.rdbuf();
    if (all.str().find(text) != std::string::npos) return true;
  }
  return false;
}

namespace {

bool SendDatagram(const std::string& path, const std::string& text) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path must also hold the closing zero, so a path as long as the array is refused, not cut.
  if (path.size() >= sizeof(addr.sun_path)) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // With no socket bound at the path sendto fails, which is how a caller learns that nobody
  // listens.
  const bool sent = ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) ==
                    static_cast<ssize_t>(text.size());
  ::close(fd);
  return sent;
}

bool SendCameraDatagram(const std::string& root, const std::string& text) {
  return SendDatagram(root + "/run/sim-camera-triggers", text);
}

}  // namespace

int64_t PulseClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The datagram holds address, line, vehicle and time, as in "ADDRESS 1 7 123456". A vehicle number
// below 0 is sent as 0, and a pulse_ms of 0 or less is replaced by the present time.
bool SendCameraPulse(const std::string& root, const std::string& address, unsigned line, int vehicle,
                     int64_t pulse_ms) {
  // The pulse's time (the steady clock the station's clock reads) goes with it: the camera
  // exposes at the pulse, however late the station reads the datagram.
  const int64_t at = pulse_ms > 0 ? pulse_ms : PulseClockMs();
  const std::string text = address + " " + std::to_string(line) + " " + std::to_string(vehicle > 0 ? vehicle : 0) +
                           " " + std::to_string(at);
  return SendCameraDatagram(root, text);
}

bool SendBoardVehicle(const std::string& root, const TrafficVehicle& v) {
  return SendDatagram(root + "/run/sim-capture-board",
                      "vehicle " + std::to_string(v.lane) + " " + std::to_string(v.speed));
}

bool SendBoardLamp(const std::string& root, uint8_t lamp) {
  // std::to_string takes the byte as a number, so red goes out as "lamp 1".
  return SendDatagram(root + "/run/sim-capture-board", "lamp " + std::to_string(lamp));
}

// Goes to the same socket as the pulses; the word "fault" stands where a pulse has its line
// number.
bool SendCameraFault(const std::string& root, const std::string& address, const std::string& kind, int count) {
  return SendCameraDatagram(root, address + " fault " + kind + " " + std::to_string(count));
}

}  // namespace sim
