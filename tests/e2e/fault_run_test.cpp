// The loop station as a process of its own under faults: its main DTU's serial line goes
// away and comes back, a camera fails its retrievals, the watchdog is missing. The
// station logs each fault, tells the watchdog, recovers, and still ends through its exit
// command.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "station_process.h"
#include "support/test_support.h"
#include "traffic_scene.h"

namespace {

constexpr unsigned kWatchdogMessage = 0x413;

e2e::StationOptions LoopStation(const tvtest::TempStationRoot& root) {
  e2e::StationOptions o;
  o.station = "loop";
  o.source_dir = TARVELO_SOURCE_DIR;
  o.program = TARVELO_STATION_PROGRAM;
  o.root = root.path();
  return o;
}

bool HasWatchdog(const e2e::StationProcess& st, uint64_t w, int64_t l) {
  for (const auto& m : st.WatchdogMessages())
    if (m.msg == kWatchdogMessage && m.wparam == w && m.lparam == l) return true;
  return false;
}

TEST(FaultRun, TheStationSurvivesALostDtuLineAndFailingCameraRetrievals) {
  tvtest::TempStationRoot root;
  e2e::StationProcess st(LoopStation(root));
  std::string error;
  ASSERT_TRUE(st.Start(&error)) << error;
  ASSERT_TRUE(tvtest::WaitFor([&] { return HasWatchdog(st, 165, 7); }, 30000));
  // The station talks to its main DTU, and its counters start at nought.
  ASSERT_TRUE(tvtest::WaitFor([&] { return st.MainDtuFrames() > 0; }, 30000));
  e2e::StationProcess::FileCounts counts;
  ASSERT_TRUE(tvtest::WaitFor([&] { return st.Counts(&counts); }, 10000));
  EXPECT_EQ(counts.all, 0u);

  // The DTU's line goes away: a log line and the watchdog's lost-DTU notice.
  ASSERT_TRUE(st.UnplugMainDtu());
  EXPECT_TRUE(st.WaitForLog("ERROR DTU comm port1 lost", 20000));
  EXPECT_TRUE(tvtest::WaitFor([&] { return HasWatchdog(st, 165, 6); }, 20000));
  // It comes back: the station opens it again.
  ASSERT_TRUE(st.ReplugMainDtu(&error)) << error;
  EXPECT_TRUE(st.WaitForLog("DTU comm port1 reopened", 30000));

  // Camera one fails three retrievals: one log line (at a bounded rate) and the
  // watchdog's camera restart request; its grab loop goes on.
  ASSERT_TRUE(tvtest::WaitFor([&] { return st.CameraFault("192.168.100.101", "retrieve", 3); }, 10000));
  EXPECT_TRUE(st.WaitForLog("** Camera Connect Check [0] **", 30000));
  EXPECT_TRUE(tvtest::WaitFor([&] { return HasWatchdog(st, 165, 1); }, 20000));

  EXPECT_EQ(st.Stop(30000), 1);
  // The exit told the watchdog its run ends.
  EXPECT_TRUE(HasWatchdog(st, 165, 8));
}

// The main DTU's line goes away in the middle of the traffic and comes back: the vehicle
// frames sent meanwhile are lost while the cameras go on being pulsed, so frames come
// that no vehicle the station knows of waits for. None of them may become another
// vehicle's picture: every file is a speeder's of its lane and speed with that speeder's
// plate, no two files show one plate, and the speeders that come once the line is back
// are each filed again.
TEST(FaultRun, ADtuLineLostInTrafficGivesNoVehicleAnotherVehiclesPicture) {
  tvtest::TempStationRoot root;
  e2e::StationOptions o = LoopStation(root);
  o.traffic = std::string(TARVELO_SOURCE_DIR) + "/demo/traffic/loop.txt";
  e2e::StationProcess st(o);
  std::string error;
  ASSERT_TRUE(st.Start(&error)) << error;
  ASSERT_TRUE(st.WaitReady(2, 120000)) << "the station did not reach detection";
  ASSERT_TRUE(st.WaitForLog("PROGRAM START READY[1]", 30000));
  sim::TrafficScript all, script;
  ASSERT_TRUE(sim::LoadTrafficScript(o.traffic, &all, &error)) << error;
  for (const sim::TrafficVehicle& v : all.vehicles)
    if (v.at_ms < 40000) script.vehicles.push_back(v);
  const auto expected = plategen::ExpectedOutcomeOf(script, sim::TrafficLimits{70, 60});

  st.PlayTraffic(script);
  ASSERT_TRUE(tvtest::WaitFor([&] { return st.VehiclesPlayed() >= 5; }, 60000));
  ASSERT_TRUE(st.UnplugMainDtu());
  ASSERT_TRUE(st.WaitForLog("ERROR DTU comm port1 lost", 20000));
  ASSERT_TRUE(tvtest::WaitFor([&] { return st.VehiclesPlayed() >= 9; }, 60000));
  ASSERT_TRUE(st.ReplugMainDtu(&error)) << error;
  ASSERT_TRUE(st.WaitForLog("DTU comm port1 reopened", 30000));
  const int64_t reopened_ms = e2e::StationProcess::NowMs();
  ASSERT_TRUE(st.WaitPlayed(90000));

  // The speeders that entered the loops well after the line came back.
  const auto entries = st.EntryTimes();
  std::set<int> after;
  for (const auto& e : expected) {
    const auto at = entries.find(e.number);
    if (e.evidence && at != entries.end() && at->second > reopened_ms + 3000) after.insert(e.number);
  }
  ASSERT_FALSE(after.empty());
  auto has_file = [&](const sim::ExpectedOutcome& e, const std::vector<e2e::EvidenceFile>& files) {
    for (const auto& f : files)
      if (f.speed == e.speed && f.lane == e.lane) return true;
    return false;
  };
  EXPECT_TRUE(tvtest::WaitFor(
      [&] {
        const auto files = st.EvidenceFiles();
        for (const auto& e : expected)
          if (after.count(e.number) && !has_file(e, files)) return false;
        return true;
      },
      30000));

  const std::string nationwide = "\xEC\xA0\x84\xEA\xB5\xAD";  // "전국" in UTF-8
  std::map<std::string, std::string> plate_of_file;
  for (const auto& f : st.EvidenceFiles()) {
    bool fits = false, plate_fits = false;
    for (const auto& e : expected) {
      if (!e.evidence || e.speed != f.speed || e.lane != f.lane) continue;
      fits = true;
      std::string plate = e.plate_utf8;
      if (plate.rfind(nationwide, 0) == 0) plate.erase(0, nationwide.size());
      plate_fits = plate_fits || plate == f.plate_utf8;
    }
    EXPECT_TRUE(fits) << f.name << " (" << f.speed << " km/h, lane " << f.lane << ") fits no speeder";
    if (!f.plate_read) continue;
    EXPECT_TRUE(plate_fits) << f.name << " shows " << f.plate_utf8 << ", no speeder's plate of its lane and speed";
    const auto [at, fresh] = plate_of_file.emplace(f.plate_utf8, f.name);
    EXPECT_TRUE(fresh) << f.name << " and " << at->second << " both show " << f.plate_utf8;
  }
  EXPECT_EQ(st.Stop(30000), 1);
}

// The camera of a decision's refusal line (the text before its "vehicle of trigger I not
// filed"), read as the demo's count reads it: camera one's radar and position lines
// ("[ANPR]_…", "좌표[DEL]…") and camera two's radar lines ("[ANPR2]_…") carry no camera
// number, and only that camera's decisions write them; any other line's first bracketed
// number is its camera. -1 when the line names none.
int RefusalCameraOf(const std::string& line) {
  const size_t open = line.find('[');
  if (open == std::string::npos) return -1;
  for (const auto& [start, camera] : {std::pair<std::string, int>{"[ANPR]_", 0}, {"[ANPR2]_", 1}, {"[DEL]", 0}})
    if (line.compare(open, start.size(), start) == 0) return camera;
  std::smatch number;
  const std::string rest = line.substr(open);
  return std::regex_search(rest, number, std::regex(R"(\[([0-9]+)\])")) ? std::stoi(number[1]) : -1;
}

TEST(FaultRun, ARefusalLineIsTakenAsItsCamerasLine) {
  const std::pair<const char*, int> cases[] = {
      {"07:08:09:010 : [ANPR]_1Cut DtuInfo.Object_ID[9] nRadar_Object_count[0] out of range: check: ", 0},
      {"07:08:09:010 : [ANPR]_2Cut tidx[7] first radar speed   0.00: no ratio can be made: check: ", 0},
      {"07:08:09:010 : [ANPR2]_2Cut DtuInfo.Object_ID[7] nRadar_Object_ID[8] check: ", 1},
      {"07:08:09:010 : [ANPR2]_1Cut tidx[16] Avg speed [300.00/300.00/300.00/300.00] check: ", 1},
      {"07:08:09:010 : 좌표[DEL]_1Cut = 서울12가3456[400/1500/1100] idx:3: ", 0},
      {"07:08:09:010 : 좌표[DEL] = 서울12가3456[400/1500/1100] idx:3: ", 0},
      {"07:08:09:010 : camNo[1] 좌표[DEL] = 서울12가3456[100/1500/1100] idx:3: ", 1},
      {"07:08:09:010 : Cam[1] X1[95] X2[95] Direct[0] check: ", 1},
      {"07:08:09:010 : 통과정보(dv) [0] !![80.0/30] idx:5 [서울12가3456]: ", 0},
      {"07:08:09:010 : no camera here: ", -1},
  };
  for (const auto& [line, camera] : cases) EXPECT_EQ(RefusalCameraOf(line), camera) << line;
}

// A POSIX TZ text whose local time reaches hh:00:00 `seconds` from now.
std::string ZoneReachingHourIn(int hour, int seconds) {
  const long now = static_cast<long>(std::time(nullptr) % 86400);
  long offset = ((hour * 3600L - now - seconds) % 86400 + 86400) % 86400;  // local = UTC + offset
  if (offset > 43200) offset -= 86400;
  const char sign = offset >= 0 ? '-' : '+';  // POSIX counts west of Greenwich as positive
  const long a = offset >= 0 ? offset : -offset;
  char text[32];
  std::snprintf(text, sizeof(text), "DAY%c%02ld:%02ld:%02ld", sign, a / 3600, a / 60 % 60, a % 60);
  return text;
}

// Night falls at 21 o'clock while the traffic runs: each camera's set-up runs again with
// detection stopped, and vehicles leave the loops meanwhile. Each speeder has its file
// or a line of the system log that gives it up by its camera and trigger index.
TEST(FaultRun, NightFallingInTrafficGivesEachSpeederItsFileOrALine) {
  tvtest::TempStationRoot root;
  e2e::StationOptions o = LoopStation(root);
  o.traffic = std::string(TARVELO_SOURCE_DIR) + "/demo/traffic/loop.txt";
  constexpr int kNightInS = 70;
  o.time_zone = ZoneReachingHourIn(21, kNightInS);
  const int64_t night_ms = e2e::StationProcess::NowMs() + kNightInS * 1000;
  e2e::StationProcess st(o);
  std::string error;
  ASSERT_TRUE(st.Start(&error)) << error;
  ASSERT_TRUE(st.WaitReady(2, 120000)) << "the station did not reach detection";
  ASSERT_TRUE(st.WaitForLog("PROGRAM START READY[1]", 30000));
  if (e2e::StationProcess::NowMs() > night_ms - 15000) {
    st.Stop(30000);
    GTEST_SKIP() << "the station was ready too late to meet the night switch in traffic";
  }
  // The mix from now until well after the switch.
  sim::TrafficScript all, script;
  ASSERT_TRUE(sim::LoadTrafficScript(o.traffic, &all, &error)) << error;
  const int64_t until_ms = night_ms - e2e::StationProcess::NowMs() + 20000;
  for (const sim::TrafficVehicle& v : all.vehicles)
    if (v.at_ms < until_ms) script.vehicles.push_back(v);
  const auto expected = plategen::ExpectedOutcomeOf(script, sim::TrafficLimits{70, 60});
  st.PlayTraffic(script);
  ASSERT_TRUE(st.WaitPlayed(until_ms + 60000));
  ASSERT_TRUE(st.WaitForLog("IRIS_Compulsion[Night]", 10000)) << "no night switch";

  // The harness numbers each lane's vehicles 1, 2, ... as their trigger indexes; camera
  // one takes DTU lane 2, camera two lane 3.
  std::map<int, int> index_of, count_of_lane;
  for (const auto& v : script.vehicles) index_of[v.number] = ++count_of_lane[v.lane];
  auto given_up = [&](const std::string& log, const sim::ExpectedOutcome& e) {
    const std::string cam = "camNo[" + std::to_string(e.lane - 2) + "] ";
    const std::string index = std::to_string(index_of[e.number]);
    for (const std::string& line : {cam + "vehicle of trigger " + index + " (speed", cam + "vehicle of trigger " + index +
                                        " left without its camera image",
                                    cam + "vehicle [" + index + "] before the capture was in step"})
      if (log.find(line) != std::string::npos) return true;
    // The decision's refusals end "vehicle of trigger I not filed".
    const std::string refused = "vehicle of trigger " + index + " not filed";
    for (size_t at = log.find(refused); at != std::string::npos; at = log.find(refused, at + 1)) {
      const size_t newline = log.rfind('\n', at);
      const size_t begin = newline == std::string::npos ? 0 : newline + 1;
      if (RefusalCameraOf(log.substr(begin, at - begin)) == e.lane - 2) return true;
    }
    return false;
  };
  // The speeders not given up, by lane and speed: as many files of each.
  auto short_of_files = [&] {
    const std::string log = st.SystemLog();
    std::map<std::pair<int, int>, int> wanted;
    for (const auto& e : expected)
      if (e.evidence && !given_up(log, e)) ++wanted[{e.lane, e.speed}];
    for (const auto& f : st.EvidenceFiles()) --wanted[{f.lane, f.speed}];
    std::string missing;
    for (const auto& [key, n] : wanted)
      if (n > 0) missing += " " + std::to_string(n) + " of lane " + std::to_string(key.first) + " at " +
                            std::to_string(key.second) + " km/h";
    return missing;
  };
  EXPECT_TRUE(tvtest::WaitFor([&] { return short_of_files().empty(); }, 30000))
      << "speeders with neither a file nor a line:" << short_of_files();
  EXPECT_EQ(st.Stop(30000), 1);
}

TEST(FaultRun, WithoutAWatchdogTheStationStartsAndEndsAsUsual) {
  tvtest::TempStationRoot root;
  e2e::StationOptions o = LoopStation(root);
  o.watchdog = false;
  e2e::StationProcess st(o);
  std::string error;
  ASSERT_TRUE(st.Start(&error)) << error;
  ASSERT_TRUE(st.WaitForLog("Speed System START", 60000));
  // The lost DTU line would tell a watchdog; without one the station goes on.
  ASSERT_TRUE(tvtest::WaitFor([&] { return st.MainDtuFrames() > 0; }, 30000));
  ASSERT_TRUE(st.UnplugMainDtu());
  EXPECT_TRUE(st.WaitForLog("ERROR DTU comm port1 lost", 20000));
  ASSERT_TRUE(st.ReplugMainDtu(&error)) << error;
  EXPECT_TRUE(st.WaitForLog("DTU comm port1 reopened", 30000));
  EXPECT_EQ(st.Stop(30000), 1);
}

// Every file of the evidence folders is whole; none is cut short or left as a temporary
// file. Returns the count of files checked.
size_t CheckEvidenceFolders(const tvtest::TempStationRoot& root) {
  size_t checked = 0;
  for (const char* folder : e2e::kEvidenceFolders) {
    size_t n = 0;
    const auto problems = e2e::CheckEvidenceFolder(root.Path(std::string("d/") + folder), &n);
    checked += n;
    for (const auto& p : problems) ADD_FAILURE() << folder << "/" << p;
  }
  return checked;
}

// Finished evidence files in the evidence folders, once no file is being written there
// (0 while a temporary file is there).
size_t FinishedFiles(const tvtest::TempStationRoot& root) {
  size_t n = 0;
  std::error_code ec;
  for (const char* folder : e2e::kEvidenceFolders)
    for (const auto& entry : std::filesystem::directory_iterator(root.Path(std::string("d/") + folder), ec)) {
      const std::string name = entry.path().filename().string();
      if (name[0] == '.' || name[0] == '#' || name.find(".tmp") != std::string::npos) return 0;
      if (entry.is_regular_file()) ++n;
    }
  return n;
}

TEST(FaultRun, AFullEvidenceDiskWritesNoPartialFileAndWritesAgainOnceSpaceFrees) {
  // Small file systems of their own over the evidence folders, mounted once the station
  // runs (its root is made afresh at the start).
  tvtest::TempStationRoot root;
  e2e::StationProcess st(LoopStation(root));
  std::string error;
  ASSERT_TRUE(st.Start(&error)) << error;
  std::vector<std::unique_ptr<e2e::SmallFileSystem>> small;
  for (const char* folder : e2e::kEvidenceFolders) {
    small.push_back(std::make_unique<e2e::SmallFileSystem>(root.Path(std::string("d/") + folder), 256));
    if (!small.back()->ok())
      GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(small.back()->error());
  }
  ASSERT_TRUE(st.WaitReady(2, 120000)) << "the station did not reach detection";
  // Speeders on both camera lanes, a vehicle a second for 20 s: more evidence than 256 KB
  // hold (a file is 35 to 80 KB).
  st.PlayTraffic(sim::SteadyTraffic(1, 20, 2, 2, 70, 1));
  ASSERT_TRUE(st.WaitPlayed(60000));
  const size_t checked = CheckEvidenceFolders(root);
  RecordProperty("evidence_files_checked", static_cast<int>(checked));
  // A few files fill a folder: the ones that did not fit were logged, not left cut.
  EXPECT_GE(checked, 1u);
  EXPECT_TRUE(st.WaitForLog("not written: No space left on device", 10000));

  // The files are taken away (as the sender does once it has sent them): the station
  // writes its next speeders' files again, whole.
  std::error_code ec;
  for (const char* folder : e2e::kEvidenceFolders)
    for (const auto& entry : std::filesystem::directory_iterator(root.Path(std::string("d/") + folder), ec))
      if (entry.is_regular_file()) std::filesystem::remove(entry.path(), ec);
  ASSERT_EQ(CheckEvidenceFolders(root), 0u);
  st.PlayTraffic(sim::SteadyTraffic(1, 2, 2, 2, 70, 1));  // a speeder on each camera lane
  ASSERT_TRUE(st.WaitPlayed(60000));
  EXPECT_TRUE(tvtest::WaitFor([&] { return FinishedFiles(root) >= 1; }, 30000)) << "no file after the space was freed";
  const size_t again = CheckEvidenceFolders(root);
  RecordProperty("evidence_files_after_freeing", static_cast<int>(again));
  EXPECT_GE(again, 1u);
  EXPECT_EQ(st.Stop(30000), 1);
}

}  // namespace
