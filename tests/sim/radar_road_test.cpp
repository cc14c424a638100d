// The radar station's road: the vehicle frame the DTU reports for a speed trigger, and
// which vehicle of the mix a trigger belongs to.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "radar_road.h"

namespace {

sim::TrafficScript Mix(const std::string& text) {
  std::istringstream in(text);
  sim::TrafficScript s;
  std::string error;
  EXPECT_TRUE(sim::ParseTrafficScript(in, &s, &error)) << error;
  return s;
}

sim::SpeedTrigger Trigger(int radar_lane, int speed, int track) {
  sim::SpeedTrigger t;
  EXPECT_TRUE(sim::ParseSpeedTrigger({static_cast<uint8_t>(radar_lane), static_cast<uint8_t>(speed), 25, 40,
                                      static_cast<uint8_t>(track)},
                                     &t));
  return t;
}

TEST(RadarRoad, TheVehicleFrameNamesTheDtuLaneSpeedAndTrack) {
  const sim::Bytes d = sim::RadarVehicleFrameData(Trigger(1, 94, 7), 12);
  ASSERT_EQ(d.size(), 20u);
  EXPECT_EQ(d[0], 4);   // one image
  EXPECT_EQ(d[1], 1);   // entry
  EXPECT_EQ(d[2], 12);  // trigger index
  EXPECT_EQ(d[3], 2);   // radar lane 1 is DTU lane 2
  EXPECT_EQ(d[4], 94);
  EXPECT_EQ(d[5], 25);
  EXPECT_EQ(d[6], 40);
  EXPECT_EQ(d[11], 1);  // enforcement kind: speed
  EXPECT_EQ(d[12], 0);  // day
  EXPECT_EQ(d[15], 7);  // the radar's track
  EXPECT_EQ(sim::RadarVehicleFrameData(Trigger(1, 94, 7), 12, 1)[12], 1);  // the DTU set to night
  EXPECT_EQ(sim::RadarVehicleFrameData(Trigger(2, 50, 1), 1)[3], 3);
  sim::SpeedTrigger t;
  EXPECT_FALSE(sim::ParseSpeedTrigger({1, 2, 3, 4}, &t));
  EXPECT_EQ(sim::RadarTrackOf(63), 63);
  EXPECT_EQ(sim::RadarTrackOf(64), 1);
}

TEST(RadarRoad, TriggersFindTheirVehiclesByTrackLaneAndSpeed) {
  // 70 vehicles: vehicle 64 shares track 1 with vehicle 1.
  std::string text = "vehicle 0 2 80 car 1\nvehicle 100 3 94 car 2\nvehicle 200 2 110 car 3\n";
  for (int i = 4; i <= 70; ++i) text += "vehicle " + std::to_string(i * 100) + " 2 80 car " + std::to_string(i) + "\n";
  sim::RadarTriggerMatch match(Mix(text));
  // Lane and speed must fit: vehicle 2 is in radar lane 2 at 94 km/h.
  EXPECT_EQ(match.Take(Trigger(1, 94, 2)), nullptr);
  EXPECT_EQ(match.Take(Trigger(2, 80, 2)), nullptr);
  const sim::TrafficVehicle* v = match.Take(Trigger(2, 93, 2));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->number, 2);
  EXPECT_EQ(match.Take(Trigger(2, 94, 2)), nullptr);  // each vehicle once
  // Vehicle 1 was never reported; once the road is far beyond it, track 1 is vehicle 64.
  for (int n = 4; n <= 63; ++n) ASSERT_NE(match.Take(Trigger(1, 80, sim::RadarTrackOf(n))), nullptr) << n;
  v = match.Take(Trigger(1, 80, 1));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->number, 64);
  // Trigger indexes per DTU lane, 1 to 99.
  EXPECT_EQ(match.NextIndex(2), 1);
  EXPECT_EQ(match.NextIndex(3), 1);
  for (int i = 0; i < 98; ++i) match.NextIndex(2);
  EXPECT_EQ(match.NextIndex(2), 1);
}

}  // namespace
