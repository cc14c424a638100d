// The radar station's road for the simulators. The radar simulator drives the vehicles of
// a traffic mix: DTU lane 2 is radar lane 1, DTU lane 3 radar lane 2, and vehicle n has
// the track number ((n - 1) mod 63) + 1. When a vehicle reaches the radar's trigger
// distance the station sends a speed trigger to the DTU's speed link (opcode 0x23: radar
// lane, speed, metres, hundredths, track number); the DTU then fires the camera of that
// lane and reports the vehicle on its main link as a one-image vehicle frame (opcode
// 0x23) whose byte 15 names the radar track, where the station's decision finds the
// radar's samples of the vehicle.
#pragma once

#include <cstdint>
#include <map>

#include "sim_frame.h"
#include "traffic_script.h"

namespace sim {

int RadarTrackOf(int vehicle_number);
int RadarLaneOfDtuLane(int dtu_lane);    // 2 -> 1, 3 -> 2, other lanes 0 (not seen)
int DtuLaneOfRadarLane(int radar_lane);  // 1 -> 2, 2 -> 3, others 0

// The five data bytes of the station's speed trigger.
struct SpeedTrigger {
  int radar_lane = 0;
  int speed = 0;  // km/h
  int metres = 0;
  int hundredths = 0;
  int track = 0;
};
bool ParseSpeedTrigger(const Bytes& data, SpeedTrigger* out);

// The 20 data bytes of the main link's vehicle frame for a speed trigger: kind 4 (one
// image), entry, the trigger index, the DTU lane of the radar lane, the trigger's speed,
// distance in bytes 5 and 6, enforcement kind 1 (speed) in byte 11 and the track number
// in byte 15; byte 12 is the day or night mode the station set the DTU to (byte 27 of its
// settings frame: 0 day, 1 night).
Bytes RadarVehicleFrameData(const SpeedTrigger& t, uint8_t trigger_index, uint8_t day_night = 0);

// Finds the mix's vehicle of each speed trigger and numbers the vehicle frames per lane.
class RadarTriggerMatch {
 public:
  explicit RadarTriggerMatch(TrafficScript script) : script_(std::move(script)) {}
  // The vehicle of this trigger: the first one not yet triggered with its track number and
  // lane, at its speed (within 3 km/h), not far behind the vehicles triggered so far (a
  // vehicle the radar never reported does not take the trigger of a later vehicle of the
  // same track number). Nullptr when none fits.
  const TrafficVehicle* Take(const SpeedTrigger& t);
  // The next trigger index of a DTU lane, 1 to 99 (the range the camera side counts in).
  uint8_t NextIndex(int dtu_lane);

 private:
  TrafficScript script_;
  std::map<int, bool> triggered_;
  int last_number_ = 0;
  int next_index_[5] = {0, 0, 0, 0, 0};
};

}  // namespace sim
