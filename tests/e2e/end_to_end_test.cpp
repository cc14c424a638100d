// The station program on simulated devices, vehicle by vehicle: each station of the demo
// runs as a process of its own, the main DTU simulator (on the radar station the radar
// simulator) plays a scripted mix with camera pulses tagged by vehicle, and the evidence
// files, their heads and the fake watchdog's messages are checked against what the
// simulators sent.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <ostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "station_process.h"
#include "support/test_support.h"
#include "traffic_scene.h"

namespace {

constexpr unsigned kWatchdogMessage = 0x413;
constexpr uint64_t kRunStarts = 165;  // wParam 165, lParam 7: a new run
constexpr uint64_t kFileWritten = 101;

struct Case {
  const char* station;
  int cameras;
  int only_lane;          // only this DTU lane's vehicles of the mix (0: all)
  const char* known_gap;  // why the vehicle checks cannot pass yet (empty: they run)
  bool first_vehicle_given_up = false;  // each camera's first vehicle gets it in step
  // A legal vehicle whose entry frame the DTU's line loses (0: none): its camera was pulsed
  // all the same, and the vehicles after it still get their own frames.
  int lost_entry = 0;
  // Every hour is night: the station switches its cameras to night while they start, so
  // each camera runs its set-up once more after its first ready, with traffic already on.
  bool night = false;
};

// The first vehicles of the station's demo mix (before its repeats).
sim::TrafficScript FirstVehicles(const std::string& station, int64_t until_ms, int only_lane) {
  sim::TrafficScript all, first;
  std::string error;
  EXPECT_TRUE(sim::LoadTrafficScript(std::string(TARVELO_SOURCE_DIR) + "/demo/traffic/" + station + ".txt", &all, &error))
      << error;
  for (const sim::TrafficVehicle& v : all.vehicles)
    if (v.at_ms < until_ms && (only_lane == 0 || v.lane == only_lane)) first.vehicles.push_back(v);
  return first;
}

// Local time of a yyyymmddhhmmss text.
time_t LocalTime(const std::string& t) {
  std::tm tm{};
  if (t.size() != 14 || std::sscanf(t.c_str(), "%4d%2d%2d%2d%2d%2d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                                    &tm.tm_min, &tm.tm_sec) != 6)
    return 0;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

size_t CountOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.station << (c.night ? " at night" : ""); }

class EndToEnd : public ::testing::TestWithParam<Case> {};

TEST_P(EndToEnd, EachSpeederGivesOneMatchingEvidenceFileAndLegalVehiclesNone) {
  const Case c = GetParam();
  tvtest::TempStationRoot root;
  e2e::StationOptions o;
  o.station = c.station;
  o.source_dir = TARVELO_SOURCE_DIR;
  o.program = TARVELO_STATION_PROGRAM;
  o.root = root.path();
  o.traffic = std::string(TARVELO_SOURCE_DIR) + "/demo/traffic/" + c.station + ".txt";
  if (c.night) o.settings = {"LocalMemorySet.ini NIGHT_START=1", "LocalMemorySet.ini NIGHT_STOP=1"};
  e2e::StationProcess station(o);
  std::string error;
  ASSERT_TRUE(station.Start(&error)) << error;

  // The watchdog is told of the new run.
  ASSERT_TRUE(tvtest::WaitFor(
      [&] {
        for (const auto& m : station.WatchdogMessages())
          if (m.msg == kWatchdogMessage && m.wparam == kRunStarts && m.lparam == 7) return true;
        return false;
      },
      30000));
  // TARVELO_E2E_ALL=1 runs the vehicle checks of a station with a known gap too.
  const char* all = std::getenv("TARVELO_E2E_ALL");
  // The run's end as the watchdog hears it: ended (5), then stopped (8).
  auto ends_told = [&] {
    std::vector<int64_t> codes;
    for (const auto& m : station.WatchdogMessages())
      if (m.msg == kWatchdogMessage && m.wparam == kRunStarts && m.lparam != 1 && m.lparam != 6) codes.push_back(m.lparam);
    return codes;
  };
  if (*c.known_gap != '\0' && !(all && std::string(all) == "1")) {
    EXPECT_EQ(station.Stop(30000), 1);
    EXPECT_EQ(ends_told(), (std::vector<int64_t>{7, 5, 8}));
    GTEST_SKIP() << c.known_gap;
  }
  ASSERT_TRUE(station.WaitReady(c.cameras, 120000)) << "the station did not reach detection";

  // The station switches to normal operation just after it reports ready.
  ASSERT_TRUE(station.WaitForLog("PROGRAM START READY[" + std::to_string(c.cameras - 1) + "]", 30000));
  const sim::TrafficScript script = FirstVehicles(c.station, 20000, c.only_lane);
  auto expected = plategen::ExpectedOutcomeOf(script, sim::TrafficLimits{70, 60});
  // A camera gets in step with its trigger loop on its first vehicle after start-up: that
  // vehicle is given up (its image or its exit frame comes while the camera has no trigger
  // of its own yet), whatever its speed.
  std::map<int, int> first_of_lane;
  if (c.first_vehicle_given_up)
    for (auto& e : expected)
      if (first_of_lane.emplace(e.lane, e.number).second) e.evidence = false;
  size_t speeders = 0;
  for (const auto& e : expected) speeders += e.evidence ? 1 : 0;
  const time_t started = std::time(nullptr);
  for (const auto& e : expected) {
    if (e.number == c.lost_entry) {
      ASSERT_FALSE(e.evidence) << "the vehicle of the lost entry frame is legal";
    }
  }
  station.PlayTraffic(script, 0, c.lost_entry != 0 ? std::set<int>{c.lost_entry} : std::set<int>{});
  ASSERT_TRUE(station.WaitPlayed(60000));
  EXPECT_EQ(station.VehiclesPlayed(), script.vehicles.size());
  if (c.lost_entry != 0) {
    EXPECT_TRUE(station.WaitForLog("1 camera pulses without an entry frame before trigger", 10000));
  }
  EXPECT_TRUE(tvtest::WaitFor([&] { return station.EvidenceFiles().size() >= speeders; }, 30000));
  if (c.night) {
    // A camera's set-up ran once more (the traffic did not wait for it) and dropped no track.
    EXPECT_TRUE(tvtest::WaitFor(
        [&] { return CountOf(station.SystemLog(), "PROGRAM START READY[") > static_cast<size_t>(c.cameras); }, 30000));
    EXPECT_EQ(station.SystemLog().find("running track car_id["), std::string::npos);
  }
  const auto files = station.EvidenceFiles();
  std::string written;  // for the failure messages
  for (const auto& f : files)
    written += " " + f.name + " (" + std::to_string(f.speed) + " km/h, lane " + std::to_string(f.lane) + ")";

  // Vehicle by vehicle: a file of the vehicle's lane and speed for a speeder, none for a
  // legal vehicle. Plates are compared where the station read one.
  std::map<std::string, int> used;
  size_t unread = 0, misread = 0;
  for (const auto& e : expected) {
    std::vector<const e2e::EvidenceFile*> mine;
    for (const auto& f : files)
      if (f.speed == e.speed && !used.count(f.name)) mine.push_back(&f);
    if (!e.evidence) {
      EXPECT_TRUE(mine.empty()) << "vehicle " << e.number << " (legal or given up, " << e.speed
                                << " km/h) has a file " << mine.front()->name;
      continue;
    }
    ASSERT_EQ(mine.size(), 1u) << "vehicle " << e.number << " at " << e.speed << " km/h in lane " << e.lane
                               << "; files:" << written;
    const e2e::EvidenceFile& f = *mine.front();
    used[f.name] = e.number;
    EXPECT_EQ(f.lane, e.lane) << f.name;
    const time_t at = LocalTime(f.date_time);
    EXPECT_GE(at, started - 2) << f.name;
    EXPECT_LE(at, std::time(nullptr) + 2) << f.name;
    EXPECT_GT(f.size, 1000u) << f.name;
    // The car picture is the vehicle's frame all through: no rows left black above or
    // below the camera's cut (the road is never black).
    std::vector<uint8_t> car;
    int cw = 0, ch = 0, cc = 0;
    const bool decoded = e2e::ReadEvidenceCarPicture(station.root() + "/d/" + f.name, &car, &cw, &ch, &cc);
    EXPECT_TRUE(decoded) << f.name;
    if (decoded) {
      const size_t row = static_cast<size_t>(cw) * static_cast<size_t>(cc);
      auto row_black = [&](int y) {
        for (size_t i = 0; i < row; ++i)
          if (car[static_cast<size_t>(y) * row + i] > 8) return false;
        return true;
      };
      EXPECT_FALSE(row_black(0)) << f.name << ": the car picture's top row is black";
      EXPECT_FALSE(row_black(ch - 1)) << f.name << ": the car picture's bottom row is black";
    }
    if (f.plate_read) {
      // A nationwide plate's file leaves its "전국" blank.
      const std::string nationwide = "\xEC\xA0\x84\xEA\xB5\xAD";  // "전국" in UTF-8
      std::string plate = e.plate_utf8;
      if (plate.rfind(nationwide, 0) == 0) plate.erase(0, nationwide.size());
      if (f.plate_utf8 != plate) {
        // Plate reading on generated plates is not yet sure: misreads are counted apart
        // unless TARVELO_E2E_PLATES=1 asks for every read plate to match.
        ++misread;
        std::printf("vehicle %d: plate read as %s, shown %s (%s)\n", e.number, f.plate_utf8.c_str(), plate.c_str(),
                    f.name.c_str());
        const char* strict = std::getenv("TARVELO_E2E_PLATES");
        if (strict && std::string(strict) == "1") ADD_FAILURE() << "vehicle " << e.number << " misread";
      }
    } else {
      ++unread;
    }
  }
  EXPECT_EQ(files.size(), speeders) << "files:" << written;
  RecordProperty("unread_plates", static_cast<int>(unread));
  RecordProperty("misread_plates", static_cast<int>(misread));

  // The files with a read plate (enforce_img) are counted; a file of a plate not read or
  // read only in part (not_plate) is not.
  size_t sent = 0;
  for (const auto& f : files) sent += f.name.rfind("enforce_img/", 0) == 0 ? 1 : 0;
  // The station's own counters agree (they follow each file shortly).
  e2e::StationProcess::FileCounts counts;
  EXPECT_TRUE(tvtest::WaitFor([&] { return station.Counts(&counts) && counts.all == sent; }, 10000))
      << counts.all << " files counted, " << sent << " with a read plate";
  if (std::string(c.station) != "red-light") {
    EXPECT_EQ(counts.speed, sent);
  }

  // The watchdog hears of each file with a plate found (read or not, not of one without a
  // plate), with the station's count of files.
  std::vector<int64_t> told;
  EXPECT_TRUE(tvtest::WaitFor(
      [&] {
        told.clear();
        for (const auto& m : station.WatchdogMessages())
          if (m.msg == kWatchdogMessage && m.wparam == kFileWritten) told.push_back(m.lparam);
        return told.size() >= sent && (told.empty() ? sent == 0 : told.back() == static_cast<int64_t>(counts.all));
      },
      10000))
      << told.size() << " notices for " << sent << " files with a read plate";
  EXPECT_LE(told.size(), files.size());
  EXPECT_EQ(station.Stop(30000), 1);
  EXPECT_EQ(ends_told(), (std::vector<int64_t>{7, 5, 8}));
}

INSTANTIATE_TEST_SUITE_P(
    Stations, EndToEnd,
    ::testing::Values(
        // Both camera lanes (DTU lanes 2 and 3); the entry frame of vehicle 3 (a legal
        // truck on lane 2, before the speeder of vehicle 4) is lost on the line.
        Case{"loop", 2, 0, "", true, 3},
        // Camera one's signal lane: each red-lamp vehicle gives one signal file, the others
        // (on green) none. Camera two's speed lane is the loop station's case.
        Case{"red-light", 2, 2, "", true},
        // The same, started at night: the traffic starts on the first ready, and vehicles
        // cross the loops while the cameras' set-up runs once more.
        Case{"red-light", 2, 2, "", true, 0, true},
        Case{"radar", 1, 0, ""}),
    [](const auto& info) {
      std::string name = info.param.station;
      for (char& ch : name)
        if (ch == '-') ch = '_';
      return info.param.night ? name + "_night" : name;
    });

}  // namespace
