/*
 * Moves simulated vehicles toward the radar one time step at a time, drops those that pass range
 * zero and, when an interval is set, adds new ones at the start range. One mutex guards the list
 * and the spawn state, and callers get a copy of the list.
 */
#include <algorithm>

#include "radar_sims.h"

namespace sim {

VehicleScript::VehicleScript(double every_s, double start_range_m, double min_kmh, double max_kmh, int max_id)
    : every_s_(every_s), start_range_m_(start_range_m), min_kmh_(min_kmh), max_kmh_(max_kmh), max_id_(max_id) {}

void VehicleScript::Add(const RadarVehicle& v) {
  std::lock_guard<std::mutex> lock(mutex_);
  vehicles_.push_back(v);
}

std::vector<RadarVehicle> VehicleScript::Step(double dt_s) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (RadarVehicle& v : vehicles_) v.range_m -= v.speed_kmh / 3.6 * dt_s;
  vehicles_.erase(std::remove_if(vehicles_.begin(), vehicles_.end(), [](const RadarVehicle& v) { return v.range_m < 0; }),
                  vehicles_.end());
  // Zero or less turns spawning off, so only vehicles from Add appear.
  if (every_s_ > 0) {
    since_last_s_ += dt_s;
    if (since_last_s_ >= every_s_) {
      since_last_s_ = 0;
      seed_ = seed_ * 1103515245u + 12345u;
      // One of 1000 steps from 0 to 0.999: with 40 to 80 km/h, 0.5 gives 60.
      const double fraction = static_cast<double>((seed_ >> 8) % 1000) / 1000.0;
      RadarVehicle v;
      v.id = next_id_;
      v.lane = next_lane_;
      v.speed_kmh = min_kmh_ + fraction * (max_kmh_ - min_kmh_);
      v.range_m = start_range_m_;
      vehicles_.push_back(v);
      next_id_ = next_id_ >= max_id_ ? 1 : next_id_ + 1;
      next_lane_ = next_lane_ == 1 ? 2 : 1;
    }
  }
  return vehicles_;
}

std::vector<RadarVehicle> VehicleScript::Vehicles() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return vehicles_;
}

}  // namespace sim
