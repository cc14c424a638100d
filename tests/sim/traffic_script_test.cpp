// The scripted traffic mix: the script's entries and errors, the vehicle frames the DTU
// simulator sends for a vehicle, and the order in which a play sends them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "traffic_script.h"

namespace {

sim::TrafficScript Parse(const std::string& text, std::string* error = nullptr) {
  std::istringstream in(text);
  sim::TrafficScript s;
  std::string e;
  const bool ok = sim::ParseTrafficScript(in, &s, &e);
  if (error) *error = ok ? "" : e;
  return s;
}

TEST(TrafficScript, VehiclesAndRepeatsAreNumberedInOrder) {
  const sim::TrafficScript s = Parse(
      "# a mix\n"
      "vehicle 0 2 95 car 11   # a speeder\n"
      "vehicle 400 3 50 truck 12 red\n"
      "repeat 2 1000\n"
      "vehicle 5000 1 60 car 99\n");
  ASSERT_EQ(s.vehicles.size(), 7u);
  for (size_t i = 0; i < s.vehicles.size(); ++i) EXPECT_EQ(s.vehicles[i].number, static_cast<int>(i) + 1);
  EXPECT_TRUE(s.vehicles[1].truck);
  EXPECT_TRUE(s.vehicles[1].red);
  // The copies: later by 1000 ms each, other plates.
  EXPECT_EQ(s.vehicles[4].at_ms, 2000);
  EXPECT_EQ(s.vehicles[5].at_ms, 2400);
  EXPECT_EQ(s.vehicles[5].plate_seed, 2012u);
  EXPECT_TRUE(s.vehicles[5].red);
  EXPECT_EQ(s.vehicles[6].lane, 1);
  for (bool every : s.every_vehicle_lane) EXPECT_FALSE(every);
  const sim::TrafficScript side = Parse("lane 2 shoulder\nlane 3 tail-gating\nvehicle 0 2 30 car 1\n");
  EXPECT_TRUE(side.every_vehicle_lane[2]);
  EXPECT_TRUE(side.every_vehicle_lane[3]);
  EXPECT_FALSE(side.every_vehicle_lane[1]);
  for (bool bus : side.bus_lane) EXPECT_FALSE(bus);
  // A bus lane is no every-vehicle lane: its buses are legal.
  const sim::TrafficScript bus = Parse("lane 1 bus\nvehicle 0 1 30 bus 1\nvehicle 10 1 30 car 2\n");
  EXPECT_TRUE(bus.bus_lane[1]);
  EXPECT_FALSE(bus.every_vehicle_lane[1]);
  EXPECT_TRUE(bus.vehicles[0].bus);
  EXPECT_FALSE(bus.vehicles[0].truck);
  EXPECT_FALSE(bus.vehicles[1].bus);
  EXPECT_EQ(sim::VehicleLengthDm(bus.vehicles[0]), 110);
}

TEST(TrafficScript, WrongLinesAreRefusedWithTheirLineNumber) {
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"vehicle 0 5 90 car 1\n", "line 1: lane"},
      {"vehicle 0 2 0 car 1\n", "line 1: speed"},
      {"vehicle 0 2 90 van 1\n", "line 1: size"},
      {"vehicle 100 2 90 car 1\nvehicle 50 2 90 car 2\n", "line 2: times"},
      {"repeat 3 100\n", "line 1: nothing"},
      {"vehicle 0 2 90 car 1\nvehicle 200 2 90 car 2\nrepeat 1 100\n", "line 3: copies"},
      {"vehicle 0 2 90 car 1 blue\n", "line 1: unknown flag"},
      {"truck 0 2 90\n", "line 1: unknown entry"},
      {"lane 5 shoulder\n", "line 1: lane is"},
      {"lane 2 express\n", "line 1: lane LANE"},
  };
  for (const auto& c : cases) {
    std::string error;
    Parse(c.text, &error);
    EXPECT_EQ(error.rfind(c.why, 0), 0u) << c.text << " -> " << error;
  }
}

TEST(TrafficScript, FramesCarryTheVehicleAsTheStationMeasuresIt) {
  sim::TrafficVehicle car{1, 0, 3, 95, false, 7, false};
  const sim::Bytes entry = sim::LoopFrameData(car, 1, 42);
  ASSERT_EQ(entry.size(), 20u);
  EXPECT_EQ(entry[1], 1);
  EXPECT_EQ(entry[2], 42);
  EXPECT_EQ(entry[3], 3);
  EXPECT_EQ(entry[4], 0);  // the speed comes with the exit
  const sim::Bytes exit = sim::LoopFrameData(car, 2, 42);
  EXPECT_EQ(exit[1], 2);
  EXPECT_EQ(exit[4], 95);
  EXPECT_EQ(exit[5], 95);
  EXPECT_EQ(exit[7], 95);
  // The station's length: speed x occupancy / 2 x 100 / 36 / 1000 less the 15 dm discount.
  for (bool truck : {false, true}) {
    sim::TrafficVehicle v = car;
    v.truck = truck;
    const sim::Bytes d = sim::LoopFrameData(v, 2, 1);
    const long occupancy = d[9] * 256 + d[10];
    EXPECT_EQ(d[11] * 256 + d[12], occupancy);
    const long length = v.speed * occupancy * 100 / 36 / 1000 - 15;
    EXPECT_NEAR(length, sim::VehicleLengthDm(v), 2) << truck;
    EXPECT_EQ(d[13], truck ? 1 : 0);
    EXPECT_EQ(d[16], 1);
  }
  sim::TrafficVehicle red = car;
  red.red = true;
  EXPECT_EQ(sim::LoopFrameData(red, 1, 1)[15], 1);
  // The station enforces from the limit on: a vehicle at the limit is a speeder.
  for (const auto& [speed, truck, speeder] : std::vector<std::tuple<int, bool, bool>>{
           {69, false, false}, {70, false, true}, {65, false, false}, {59, true, false}, {60, true, true},
           {65, true, true}}) {
    car.speed = speed;
    car.truck = truck;
    EXPECT_EQ(sim::IsSpeeder(car, {70, 60}), speeder) << speed << (truck ? " truck" : " car");
  }
}

TEST(TrafficScript, APlaySendsEachExitAfterItsEntryInTimeOrder) {
  // A slow vehicle enters first and leaves after a fast one that entered later.
  const sim::TrafficScript s = Parse("vehicle 0 2 20 car 1\nvehicle 10 3 200 car 2\n");
  ASSERT_GT(sim::ExitDelayMs(s.vehicles[0]), sim::ExitDelayMs(s.vehicles[1]) + 10);
  std::vector<std::string> events;
  sim::TrafficEvents e;
  e.on_entry = [&](const sim::TrafficVehicle& v) { events.push_back("in " + std::to_string(v.number)); };
  e.on_exit = [&](const sim::TrafficVehicle& v) { events.push_back("out " + std::to_string(v.number)); };
  EXPECT_EQ(sim::PlayTraffic(s, e), 2u);
  EXPECT_EQ(events, (std::vector<std::string>{"in 1", "in 2", "out 2", "out 1"}));
  // A capped exit delay keeps each vehicle's entry and exit together.
  events.clear();
  EXPECT_EQ(sim::PlayTraffic(s, e, nullptr, 5.0, 5), 2u);
  EXPECT_EQ(events, (std::vector<std::string>{"in 1", "out 1", "in 2", "out 2"}));
  // A stop ends the play before its first event.
  std::atomic<bool> stop{true};
  events.clear();
  EXPECT_EQ(sim::PlayTraffic(s, e, &stop), 0u);
  EXPECT_TRUE(events.empty());
}

TEST(TrafficScript, ASiteWithRedLampVehiclesHasASignalHeadThatTurnsRedBeforeEach) {
  // No red vehicle: no head, frames without lamp bits.
  const sim::TrafficScript plain = Parse("vehicle 0 2 50 car 1\n");
  EXPECT_EQ(plain.vehicles[0].lamp, 0);
  EXPECT_TRUE(sim::SignalLampChanges(plain).empty());
  // Green, then yellow and red before each red vehicle, green after it has left; a red
  // vehicle close behind another keeps the head red.
  const sim::TrafficScript s = Parse("vehicle 0 2 50 car 1\nvehicle 3000 2 40 car 2 red\n"
                                     "vehicle 9000 2 40 car 3 red\nvehicle 9500 3 40 car 4 red\n");
  EXPECT_EQ(s.vehicles[0].lamp, sim::kLampGreen);
  EXPECT_EQ(s.vehicles[1].lamp, sim::kLampRed);
  const sim::Bytes green = sim::LoopFrameData(s.vehicles[0], 1, 1);
  EXPECT_EQ(green[15], sim::kLampGreen);
  EXPECT_EQ(green[18] * 256 + green[19], 0);
  const sim::Bytes red = sim::LoopFrameData(s.vehicles[1], 1, 2);
  EXPECT_EQ(red[15], sim::kLampRed);
  EXPECT_EQ(red[18] * 256 + red[19], sim::kRedTimeMs / 10);  // 10-ms units
  const int64_t exit1 = 3000 + sim::ExitDelayMs(s.vehicles[1]) + sim::kGreenAfterExitMs;
  const int64_t exit3 = 9500 + sim::ExitDelayMs(s.vehicles[3]) + sim::kGreenAfterExitMs;
  std::vector<std::pair<int64_t, int>> got;
  for (const auto& c : sim::SignalLampChanges(s)) got.emplace_back(c.at_ms, c.lamp);
  EXPECT_EQ(got, (std::vector<std::pair<int64_t, int>>{{0, 8}, {1000, 2}, {2000, 1}, {exit1, 8}, {7000, 2},
                                                          {8000, 1}, {exit3, 8}}));
  // A play reports them before the vehicle events of their time (a red vehicle at once:
  // yellow and red at the start).
  std::vector<std::string> events;
  sim::TrafficEvents e;
  e.on_entry = [&](const sim::TrafficVehicle& v) { events.push_back("in " + std::to_string(v.number)); };
  e.on_lamp = [&](uint8_t lamp) { events.push_back("lamp " + std::to_string(lamp)); };
  const sim::TrafficScript first = Parse("vehicle 0 2 50 car 1\nvehicle 1000 2 40 car 2 red\n");
  EXPECT_EQ(sim::PlayTraffic(first, e), 2u);
  EXPECT_EQ(events, (std::vector<std::string>{"lamp 2", "lamp 1", "in 1", "in 2", "lamp 8"}));
}

TEST(TrafficScript, AnExitCarriesTheEnforcementKindAndTheDayOrNightTheStationSet) {
  const sim::TrafficScript s = Parse("vehicle 0 2 50 car 1\n");
  sim::Bytes exit = sim::LoopFrameData(s.vehicles[0], 2, 1);
  sim::ApplyDtuLaneSettings(&exit, 2, sim::Bytes(8, 0));  // no settings yet: speed
  EXPECT_EQ(exit[16], 1);
  sim::Bytes settings(40, 0);
  settings[10] = 5;
  settings[11] = 4;  // lane 2: signal
  sim::ApplyDtuLaneSettings(&exit, 2, settings);
  EXPECT_EQ(exit[16], 4);
  EXPECT_EQ(exit[17], 0);  // day
  settings[27] = 1;        // the station set the DTU to night
  sim::ApplyDtuLaneSettings(&exit, 2, settings);
  EXPECT_EQ(exit[17], 1);
  sim::Bytes entry = sim::LoopFrameData(s.vehicles[0], 1, 1);
  sim::ApplyDtuLaneSettings(&entry, 2, settings);
  EXPECT_EQ(entry[16], 0);  // entries carry no kind
}

TEST(TrafficScript, OutcomeFilesReadBackAsWritten) {
  std::vector<sim::ExpectedOutcome> out{{1, true, 2, 95, "12가3456"}, {2, false, 3, 50, "34나5678"}};
  const std::string text = sim::FormatExpectedOutcome(out);
  const std::string path = ::testing::TempDir() + "/outcome-" + std::to_string(::getpid()) + ".txt";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(text.c_str(), f);
  std::fclose(f);
  std::vector<sim::ExpectedOutcome> back;
  std::string error;
  ASSERT_TRUE(sim::LoadExpectedOutcome(path, &back, &error)) << error;
  std::remove(path.c_str());
  ASSERT_EQ(back.size(), 2u);
  EXPECT_TRUE(back[0].evidence);
  EXPECT_EQ(back[1].plate_utf8, "34나5678");
  EXPECT_EQ(back[1].speed, 50);
}

}  // namespace

namespace {

TEST(TrafficScript, ASteadyStreamKeepsItsRateLanesAndShareOfSpeeders) {
  const sim::TrafficScript s = sim::SteadyTraffic(10, 3, 2, 2, 70, 5);
  ASSERT_EQ(s.vehicles.size(), 30u);
  int speeders = 0;
  for (const auto& v : s.vehicles) {
    EXPECT_TRUE(v.lane == 2 || v.lane == 3);
    EXPECT_EQ(v.at_ms, (v.number - 1) * 100);
    const bool speeder = sim::IsSpeeder(v, {70, 60});
    speeders += speeder;
    // Clear of the limits either way, so the station's tolerances do not matter.
    EXPECT_TRUE(speeder ? v.speed >= 95 : v.speed <= (v.truck ? 45 : 59)) << v.number;
  }
  EXPECT_EQ(speeders, 6);
  EXPECT_FALSE(sim::IsSpeeder(s.vehicles[0], {70, 60}));
  EXPECT_TRUE(sim::SteadyTraffic(0, 3, 2, 2, 70, 5).vehicles.empty());
}

}  // namespace
