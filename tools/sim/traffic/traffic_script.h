// A scripted traffic mix for the simulators: vehicles that pass the station's loops, each
// with its passing time, lane, speed, size and the seed of its plate.
//
// Script file, one entry a line, '#' starts a comment:
//   vehicle AT_MS LANE SPEED car|truck|bus PLATE_SEED [red]
//       a vehicle whose front reaches the entry loop AT_MS after the start of the play
//       (times in order), in DTU lane LANE (1 to 4) at SPEED km/h; "red" passes the stop
//       line under a red lamp
//   repeat COUNT EVERY_MS
//       repeats the vehicles above COUNT more times, each copy EVERY_MS later, with plate
//       seeds moved on by 1000 per copy
//   lane LANE shoulder|tail-gating
//       the station enforces DTU lane LANE as a shoulder or tail-gating lane: every vehicle
//       in it is a violator, whatever its speed (the station's settings must say so too)
//   lane LANE bus
//       the station enforces DTU lane LANE as a bus lane in its hours: every car in it is a
//       violator, whatever its speed; a vehicle of a bus's length (a bus, a truck) never
// Vehicles are numbered 1, 2, ... in script order; the DTU simulator tags each camera
// trigger with the number, and the simulated cameras draw that vehicle's plate.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "sim_frame.h"

namespace sim {

struct TrafficVehicle {
  int number = 0;        // 1, 2, ... in script order
  int64_t at_ms = 0;     // the entry loop
  int lane = 1;          // DTU lane 1 to 4
  int speed = 0;         // km/h
  bool truck = false;
  uint64_t plate_seed = 0;
  bool red = false;      // passes under a red lamp
  // Lamp byte of its frames (1 red, 8 green; 0: no signal head at the site). Set by the
  // parser: a red vehicle 1; every other vehicle 8 when the script has a red vehicle.
  uint8_t lamp = 0;
  bool bus = false;      // a bus: the commercial plate of a bus, a bus's length
};

struct TrafficScript {
  std::vector<TrafficVehicle> vehicles;
  bool every_vehicle_lane[5] = {};  // by DTU lane: a shoulder or tail-gating lane
  bool bus_lane[5] = {};            // by DTU lane: a bus lane in its hours
};

bool ParseTrafficScript(std::istream& in, TrafficScript* script, std::string* error);
bool LoadTrafficScript(const std::string& path, TrafficScript* script, std::string* error);

// A steady stream for load runs: `per_second` vehicles a second for `seconds`, spread
// over `lanes` lanes from `first_lane` on (2, 3, 2, 3 ...), one in `speeder_every` well
// above the car `limit`, the others well below it; one in seven is a truck.
TrafficScript SteadyTraffic(int per_second, int seconds, int first_lane, int lanes, int limit, int speeder_every);

// The time from the entry loop to the exit frame: the vehicle covers the loop distance
// plus its own length at its speed (at least 20 ms).
int64_t ExitDelayMs(const TrafficVehicle& v, double loop_distance_m = 5.0);
// Vehicle length in decimetres as the DTU reports it through the loop occupancy.
int VehicleLengthDm(const TrafficVehicle& v);

// The 20 data bytes of the vehicle's loop frame (opcode 0x31): kind 4 (one image), in/out,
// trigger index, lane; on the exit the speed, both loop pairs' speeds, both loops'
// occupancy in ms for the vehicle's length (at the loop length discount of 15 dm), the
// truck flag and enforcement kind 1 (speed); the vehicle's lamp byte, and for a red-lamp
// vehicle the red time, kRedTimeMs in 10-ms units.
Bytes LoopFrameData(const TrafficVehicle& v, uint8_t inout, uint8_t trigger_index);

// A DTU reports on each exit the enforcement kind that the station set for the lane (the
// lane mode bytes 10 to 13 of its last settings frame, opcode 0x11): `frame`'s byte 16
// takes it. Without settings (fewer than 14 bytes) the frame keeps kind 1. The exit's
// byte 17 is the day or night mode the station set (the settings' byte 27; day without).
void ApplyDtuLaneSettings(Bytes* frame, int lane, const Bytes& settings);

// The signal head of a site with red-lamp vehicles: green, then for each red vehicle
// yellow kYellowMs before its red onset and red kRedTimeMs before it reaches the loop,
// green again kGreenAfterExitMs after its exit (red phases that would overlap are one).
// Empty for a script without red vehicles.
constexpr int64_t kRedTimeMs = 1000;
constexpr int64_t kYellowMs = 1000;
constexpr int64_t kGreenAfterExitMs = 300;
constexpr uint8_t kLampRed = 1, kLampYellow = 2, kLampGreen = 8;
struct LampChange {
  int64_t at_ms = 0;
  uint8_t lamp = 0;
};
std::vector<LampChange> SignalLampChanges(const TrafficScript& script, double loop_distance_m = 5.0);

// Whether the station should enforce the vehicle: at or above the car or truck limit (the
// speed from which the station enforces).
struct TrafficLimits {
  int car = 70;
  int truck = 60;
};
bool IsSpeeder(const TrafficVehicle& v, const TrafficLimits& limits);

// What a station run should give for each vehicle: an evidence file or none.
struct ExpectedOutcome {
  int number = 0;
  bool evidence = false;
  int lane = 0;
  int speed = 0;
  std::string plate_utf8;  // the plate that the camera shows
};
// Outcome file: "# number evidence lane speed plate" lines; '#' starts a comment.
bool LoadExpectedOutcome(const std::string& path, std::vector<ExpectedOutcome>* out, std::string* error);
std::string FormatExpectedOutcome(const std::vector<ExpectedOutcome>& outcome);

// Plays a script in real time: `on_entry` at each vehicle's entry time, `on_exit` when it
// leaves the exit loop (events in time order, from the calling thread). Ends early when
// `stop` turns true; returns the number of vehicles whose exit was played.
// With `on_lamp` the signal head's changes (SignalLampChanges) are played too, each
// before the vehicle events of its time.
struct TrafficEvents {
  std::function<void(const TrafficVehicle&)> on_entry;
  std::function<void(const TrafficVehicle&)> on_exit;
  std::function<void(uint8_t lamp)> on_lamp;
};
// A loop takes one vehicle at a time: `max_exit_delay_ms` (0: none) caps the time from
// entry to exit, so that a dense load stream (closer than real headways) keeps each
// lane's entry and exit in pairs.
size_t PlayTraffic(const TrafficScript& script, const TrafficEvents& events, const std::atomic<bool>* stop = nullptr,
                   double loop_distance_m = 5.0, int64_t max_exit_delay_ms = 0);

// Whether a file under <root>/d/System_Log holds `text` (ASCII): the simulators wait for
// the station's "PROGRAM START READY" of detection this way before their vehicles.
bool StationLogHolds(const std::string& root, const std::string& text);

// One hardware trigger pulse for a simulated camera of the station under `root`, tagged
// with a vehicle number (0: untagged). False when no station listens. pulse_ms: when the
// pulse came, on the steady clock (PulseClockMs; 0: now). A DTU pulses the camera as it
// detects the vehicle, before its entry frame is on the line: a simulator takes the time
// before it sends the frame, so that a sender held up between the two does not make the
// pulse look later than the frame.
bool SendCameraPulse(const std::string& root, const std::string& address, unsigned line, int vehicle,
                     int64_t pulse_ms = 0);
int64_t PulseClockMs();

// The simulated capture board of the station under `root` (its [TRAFFIC] section) is told
// of a vehicle at the loop and of a lamp change, so that the tracking camera sees them.
// False when no board listens.
bool SendBoardVehicle(const std::string& root, const TrafficVehicle& v);
bool SendBoardLamp(const std::string& root, uint8_t lamp);

// A fault of a simulated camera of the station under `root`: kind retrieve, consistency
// (`count` retrievals fail), disconnect or reconnect.
bool SendCameraFault(const std::string& root, const std::string& address, const std::string& kind, int count);

}  // namespace sim
