/*
 * Turns the station's speed triggers into vehicle frames and ties them to scripted vehicles. A
 * trigger read by ParseSpeedTrigger can go to Take for its vehicle and to RadarVehicleFrameData
 * for its frame, with the index from NextIndex. Take remembers what it has handed out, so its
 * answer depends on the triggers before.
 */
#include "radar_road.h"

#include <algorithm>
#include <cstdlib>

namespace sim {

// Numbers 1 to 63 map to themselves and 64 starts again at 1; a number below 1 counts as 1.
int RadarTrackOf(int vehicle_number) { return (std::max(vehicle_number, 1) - 1) % 63 + 1; }

int RadarLaneOfDtuLane(int dtu_lane) { return dtu_lane == 2 ? 1 : dtu_lane == 3 ? 2 : 0; }

int DtuLaneOfRadarLane(int radar_lane) { return radar_lane == 1 ? 2 : radar_lane == 2 ? 3 : 0; }

bool ParseSpeedTrigger(const Bytes& data, SpeedTrigger* out) {
  if (data.size() != 5) return false;
  out->radar_lane = data[0];
  out->speed = data[1];
  out->metres = data[2];
  out->hundredths = data[3];
  out->track = data[4];
  return true;
}

Bytes RadarVehicleFrameData(const SpeedTrigger& t, uint8_t trigger_index, uint8_t day_night) {
  Bytes d(20, 0);
  d[0] = 4;  // one image
  d[1] = 1;  // entry: the radar's trigger is the vehicle's only report
  d[2] = trigger_index;
  d[3] = static_cast<uint8_t>(DtuLaneOfRadarLane(t.radar_lane));
  d[4] = static_cast<uint8_t>(t.speed);
  d[5] = static_cast<uint8_t>(t.metres);
  d[6] = static_cast<uint8_t>(t.hundredths);
  d[11] = 1;  // enforcement kind: speed
  d[12] = day_night;
  d[15] = static_cast<uint8_t>(t.track);
  return d;
}

const TrafficVehicle* RadarTriggerMatch::Take(const SpeedTrigger& t) {
  for (const TrafficVehicle& v : script_.vehicles) {
    // Track numbers recur every 63 vehicles. With vehicle 63 taken last, numbers below 63 - 31 =
    // 32 are out, so a trigger on track 1 goes to vehicle 64 and not to a missed vehicle 1.
    if (triggered_[v.number] || RadarTrackOf(v.number) != t.track || RadarLaneOfDtuLane(v.lane) != t.radar_lane ||
        std::abs(v.speed - t.speed) > 3 || v.number < last_number_ - 31)
      continue;
    triggered_[v.number] = true;
    last_number_ = std::max(last_number_, v.number);
    return &v;
  }
  return nullptr;
}

uint8_t RadarTriggerMatch::NextIndex(int dtu_lane) {
  int& n = next_index_[std::clamp(dtu_lane, 0, 4)];
  // 99 is followed by 1; 0 is only the state before the first call.
  n = n % 99 + 1;
  return static_cast<uint8_t>(n);
}

}  // namespace sim
