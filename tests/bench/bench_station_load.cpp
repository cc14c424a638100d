// The loop station under load: the station program runs as a process of its own on
// simulated devices (tests/e2e/harness) and the main DTU simulator sends a steady stream
// of vehicles on the two camera lanes. A bench program, not a Google Benchmark: it
// reports the run's figures once.
//
//   bench_station_load [--seconds 60] [--rate 10] [--idle-seconds 10] [--speeder-every 5]
//                      [--tail-seconds 10] [--root DIR] [--station loop] [--program PATH] [--full-disk]
//                      [--plate-pool 70]
//
// --plate-pool N: the cameras draw each vehicle with its plate from a pool of N vehicles
// whose frames the bench renders ahead (in DIR.frames, before the station starts), so the
// station's process only reads a frame where a camera would deliver one: drawing a vehicle
// costs about 70 ms, which is the camera's work, not the station's. Vehicle n carries the
// plate of pool vehicle n mod N (70 keeps lane, speeder and truck alike for a plate, and a
// lane's consecutive files apart). 0: the empty road, no plate.
//
// --full-disk: a 64-KB file system is mounted over d/enforce_img and d/not_plate for the
// load (skipped with the reason where mounting is not allowed); afterwards every file
// there is checked whole (head, both pictures' sizes and JPEG markers, no temporary file).
//
// Report: vehicles sent; evidence files expected (speeders) and written; vehicles refused
// with a logged reason (system-log lines that refuse, drop or find a queue full); vehicles
// lost without a reason (expected - written - refused); latency from each speeder's DTU
// exit frame to its evidence file appearing in d/enforce_img or d/not_plate (median, 99th percentile,
// maximum); station CPU per vehicle above idle; resident memory (at the end of the load,
// peak, and after --tail-seconds without vehicles); idle CPU with no traffic, before the
// load and in the tail after it; with a plate pool, the plates read and exact among the files matched to
// a speeder (by lane, speed and exit time), and the files whose read plate is another
// vehicle's of the load (a wrong picture; must be 0); camera frames dropped because they
// fit no waiting vehicle; the machine's load average before and after the load.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fonts.h"
#include "station_process.h"
#include "traffic_scene.h"
#include "traffic_script.h"

namespace {

double Percentile(std::vector<int64_t> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return static_cast<double>(v[i]);
}

// System-log lines that refuse or drop a vehicle (frames false) or a camera frame (true);
// an evidence file the maker could not write (a full disk) is a vehicle refused too.
size_t CountRefusals(const std::string& log, bool frames = false) {
  size_t n = 0;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(start, end - start);
    for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A camera frame that fits no waiting vehicle is a frame, not a vehicle, dropped.
    const bool frame = line.find("fits no waiting vehicle") != std::string::npos ||
                       line.find("camera frame dropped") != std::string::npos;
    if (frames != frame) {
      start = end + 1;
      continue;
    }
    if (line.find("refus") != std::string::npos || line.find("dropped") != std::string::npos ||
        line.find("queue full") != std::string::npos || line.find("is full") != std::string::npos ||
        line.find("not written") != std::string::npos)
      ++n;
    start = end + 1;
  }
  return n;
}

// The machine's load averages (1, 5 and 15 minutes), as /proc/loadavg gives them.
std::string LoadAverage() {
  std::FILE* f = std::fopen("/proc/loadavg", "r");
  if (f == nullptr) return "?";
  char text[64] = {};
  double a = 0, b = 0, c = 0;
  const bool ok = std::fscanf(f, "%lf %lf %lf", &a, &b, &c) == 3;
  std::fclose(f);
  if (!ok) return "?";
  std::snprintf(text, sizeof(text), "%.2f %.2f %.2f", a, b, c);
  return text;
}

// The frame size of the cameras of demo/sim/cameras.ini.
constexpr int kFrameWidth = 1280;
constexpr int kFrameHeight = 960;

// Renders the pool's frames into `dir` (three threads); false when one fails.
bool RenderFramesAhead(const std::string& dir, const sim::TrafficScript& script) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::vector<sim::TrafficVehicle> todo;
  std::map<std::string, bool> seen;
  for (const auto& v : script.vehicles) {
    const std::string path = plategen::PrerenderedFramePath(dir, v, kFrameWidth, kFrameHeight);
    if (seen.count(path)) continue;  // rendered again each run: the generator may have changed
    seen[path] = true;
    todo.push_back(v);
  }
  if (todo.empty()) return true;
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  std::atomic<size_t> next{0};
  std::atomic<bool> ok{true};
  std::vector<std::thread> workers;
  for (int t = 0; t < 3; ++t) {
    workers.emplace_back([&] {
      for (size_t i = next++; i < todo.size(); i = next++)
        if (!plategen::PrerenderTrafficFrame(dir, todo[i], kFrameWidth, kFrameHeight)) ok = false;
    });
  }
  for (auto& w : workers) w.join();
  std::printf("plates: %zu frames rendered ahead in %s\n", todo.size(), dir.c_str());
  return ok;
}

bool WriteTrafficScript(const std::string& path, const sim::TrafficScript& script) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  for (const auto& v : script.vehicles)
    std::fprintf(f, "vehicle %lld %d %d %s %llu\n", static_cast<long long>(v.at_ms), v.lane, v.speed,
                 v.truck ? "truck" : "car", static_cast<unsigned long long>(v.plate_seed));
  return std::fclose(f) == 0;
}

// Wall-clock ms as the station writes a head's time: yyyymmddhhmmss, local time.
std::string LocalSecond(int64_t wall_ms) {
  const std::time_t t = static_cast<std::time_t>(wall_ms / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[16] = {};
  std::strftime(text, sizeof(text), "%Y%m%d%H%M%S", &tm);
  return text;
}

// The plate text a file head shows for a vehicle: a nationwide plate's "전국" is blank there.
std::string ShownPlate(const sim::TrafficVehicle& v) {
  const std::string nationwide = "\xEC\xA0\x84\xEA\xB5\xAD";  // "전국" in UTF-8
  std::string plate = plategen::PlateOfVehicle(v).text_utf8;
  if (plate.rfind(nationwide, 0) == 0) plate.erase(0, nationwide.size());
  return plate;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // lines as they come (the run takes minutes)
  int seconds = 60, rate = 10, idle_seconds = 10, speeder_every = 5, plate_pool = 70, tail_seconds = 10;
  bool full_disk = false;
  std::string root = std::filesystem::absolute("bench-station-root").string();
  std::string station = "loop";
  std::string program = TARVELO_STATION_PROGRAM;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--full-disk") {
      full_disk = true;  // a flag without a value
    } else {
      args.push_back(argv[i]);
    }
  }
  for (size_t i = 0; i + 1 < args.size(); i += 2) {
    const std::string a = args[i];
    const std::string v = args[i + 1];
    if (a == "--seconds") seconds = std::atoi(v.c_str());
    else if (a == "--rate") rate = std::atoi(v.c_str());
    else if (a == "--idle-seconds") idle_seconds = std::atoi(v.c_str());
    else if (a == "--tail-seconds") tail_seconds = std::max(0, std::atoi(v.c_str()));
    else if (a == "--speeder-every") speeder_every = std::atoi(v.c_str());
    else if (a == "--root") root = std::filesystem::absolute(v).string();
    else if (a == "--station") station = v;
    else if (a == "--program") program = v;  // another station program (a profiler's wrapper)
    else if (a == "--plate-pool") plate_pool = std::max(0, std::atoi(v.c_str()));
    else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }
  if (args.size() % 2 != 0) {
    std::fprintf(stderr, "usage: bench_station_load [--seconds N] [--rate N] [--idle-seconds N] [--speeder-every N] "
                         "[--tail-seconds N] [--root DIR] [--station loop] [--program PATH] [--full-disk] "
                         "[--plate-pool N]\n");
    return 2;
  }
  setenv("TARVELO_ROOT", root.c_str(), 1);
  // The station runs as in the field, without its debugger trace (TARVELO_TRACE=1 turns it on).
  setenv("TARVELO_TRACE", "0", 0);  // the simulators' ports and the fake watchdog live there

  // The load's vehicles, and with a plate pool their frames rendered ahead.
  sim::TrafficScript script = sim::SteadyTraffic(rate, seconds, 2, 2, 70, speeder_every);
  const std::string frames_dir = root + ".frames";
  const std::string traffic_file = root + ".traffic.txt";
  if (plate_pool > 0) {
    for (auto& v : script.vehicles) v.plate_seed = 500000 + static_cast<uint64_t>((v.number - 1) % plate_pool);
    if (!RenderFramesAhead(frames_dir, script) || !WriteTrafficScript(traffic_file, script)) {
      std::fprintf(stderr, "cannot render the plate pool's frames into %s\n", frames_dir.c_str());
      return 1;
    }
  }

  e2e::StationOptions o;
  o.station = station;
  o.source_dir = TARVELO_SOURCE_DIR;
  o.program = program;
  o.root = root;
  if (plate_pool > 0) o.traffic = traffic_file;
  e2e::StationProcess st(o);
  std::string error;
  if (!st.Start(&error)) {
    std::fprintf(stderr, "cannot start the station: %s\n", error.c_str());
    return 1;
  }
  if (plate_pool > 0) {
    // The cameras read the frames rendered ahead from <root>/sim/frames.
    std::error_code ec;
    std::filesystem::create_directory_symlink(frames_dir, std::filesystem::path(root) / "sim" / "frames", ec);
    if (ec) std::printf("plates: no link to the frames (%s): the cameras draw every vehicle\n", ec.message().c_str());
  }
  std::printf("station %s, root %s, pid %d\n", station.c_str(), root.c_str(), static_cast<int>(st.pid()));
  std::fflush(stdout);
  const int64_t t0 = e2e::StationProcess::NowMs();
  const bool ready = st.WaitReady(2, 240000);
  if (ready) std::printf("ready after %.1f s\n", (e2e::StationProcess::NowMs() - t0) / 1000.0);

  // Idle: no traffic (after the start-up, whether or not it reached detection).
  const auto idle_a = st.Figures();
  const int64_t idle_t = e2e::StationProcess::NowMs();
  std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
  const auto idle_b = st.Figures();
  const double idle_wall = (e2e::StationProcess::NowMs() - idle_t) / 1000.0;
  const double idle_share = (idle_b.cpu_seconds - idle_a.cpu_seconds) / idle_wall;
  if (!ready) {
    std::printf("the station did not reach detection in 240 s: no load run\n");
    std::printf("idle CPU:                      %.2f %% of a core\n", idle_share * 100.0);
    std::printf("resident memory:               %ld kB (high-water mark %ld kB)\n", idle_b.rss_kb, idle_b.peak_rss_kb);
    std::printf("exit code %d\n", st.Stop(30000));
    return 1;
  }

  // The full disk: small file systems over the evidence folders for the load.
  std::vector<std::unique_ptr<e2e::SmallFileSystem>> small;
  if (full_disk) {
    for (const char* folder : e2e::kEvidenceFolders) {
      small.push_back(std::make_unique<e2e::SmallFileSystem>(root + "/d/" + folder, 64));
      if (!small.back()->ok()) {
        std::printf("full disk: skipped, cannot mount a small file system on d/%s: %s\n", folder,
                    std::strerror(small.back()->error()));
        small.clear();
        full_disk = false;
        break;
      }
    }
    if (full_disk) std::printf("full disk: 64-KB file systems on d/enforce_img and d/not_plate\n");
  }

  // Load.
  std::map<int, const sim::TrafficVehicle*> by_number;
  size_t expected = 0;
  for (const auto& v : script.vehicles) {
    by_number[v.number] = &v;
    expected += sim::IsSpeeder(v, {70, 60}) ? 1 : 0;
  }
  const std::string log_at_start = st.SystemLog();
  const size_t log_before = CountRefusals(log_at_start);
  const size_t frames_before = CountRefusals(log_at_start, true);
  const std::string load_average_before = LoadAverage();
  const auto load_a = st.Figures();
  const int64_t load_t = e2e::StationProcess::NowMs();
  long peak_rss = load_a.rss_kb;
  // Each lane sees a vehicle every 200 ms: its exit comes at most 150 ms after its entry,
  // so that the loops' entry and exit frames stay in pairs.
  st.PlayTraffic(script, 150);
  while (!st.WaitPlayed(1000)) peak_rss = std::max(peak_rss, st.Figures().rss_kb);
  // Files still on their way: until the count is reached or nothing new came for 10 s.
  size_t last = st.EvidenceCount();
  int64_t last_change = e2e::StationProcess::NowMs();
  while (st.EvidenceCount() < expected && e2e::StationProcess::NowMs() - last_change < 10000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    peak_rss = std::max(peak_rss, st.Figures().rss_kb);
    if (st.EvidenceCount() != last) {
      last = st.EvidenceCount();
      last_change = e2e::StationProcess::NowMs();
    }
  }
  const auto load_b = st.Figures();
  const double load_wall = (e2e::StationProcess::NowMs() - load_t) / 1000.0;
  const std::string log_at_end = st.SystemLog();
  const size_t refused = CountRefusals(log_at_end) - log_before;
  const size_t frames_dropped = CountRefusals(log_at_end, true) - frames_before;
  const std::string load_average_after = LoadAverage();
  // The idle tail: the station without vehicles, as between two rush hours; its decision
  // threads give their work memory back after 2 s without a vehicle.
  const auto tail_a = st.Figures();
  const int64_t tail_t = e2e::StationProcess::NowMs();
  std::this_thread::sleep_for(std::chrono::seconds(tail_seconds));
  const auto tail_b = st.Figures();
  const double tail_wall = (e2e::StationProcess::NowMs() - tail_t) / 1000.0;
  const e2e::ProcessFigures memory = st.MemoryFigures();

  // Each file (in the order they appeared) to its vehicle: the latest speeder of that speed,
  // not yet matched, whose exit came before it. (The earliest would let a speeder that got
  // no file take the next one's file, and every later file of that speed would shift.)
  const auto exits = st.ExitTimes();
  const auto entry_walls = st.EntryWallTimes();
  auto files = st.EvidenceFiles();
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.seen_ms < b.seen_ms; });
  std::map<int, bool> taken;
  std::vector<int64_t> latency;
  size_t unmatched = 0, unread = 0, exact = 0, other_vehicle = 0, misread = 0;
  std::set<std::string> plates_of_load;
  struct WrongFile {
    const e2e::EvidenceFile* file;
    int vehicle;  // the speeder the file was matched to
    int owner;    // the vehicle whose plate it shows (the nearest in the load)
  };
  std::vector<WrongFile> wrong;
  if (plate_pool > 0) {
    for (const auto& v : script.vehicles) plates_of_load.insert(ShownPlate(v));
  }
  for (const auto& f : files) {
    int best = 0;
    for (const auto& [number, at] : exits) {
      const auto* v = by_number[number];
      if (taken.count(number) || v->speed != f.speed || v->lane != f.lane || at > f.seen_ms ||
          !sim::IsSpeeder(*v, {70, 60}))
        continue;
      // The head's time is when the station read the vehicle's entry, never before its
      // pulse: a later vehicle of the same speed cannot own a file from an earlier second
      // (a file more than one same-speed vehicle late would otherwise go to the next one).
      if (auto w = entry_walls.find(number); w != entry_walls.end() && f.date_time.size() == 14 &&
                                             LocalSecond(w->second) > f.date_time)
        continue;
      best = number;  // exits are in vehicle order: the last one that fits stays
    }
    if (best == 0) {
      ++unmatched;
      continue;
    }
    taken[best] = true;
    latency.push_back(f.seen_ms - exits.at(best));
    unread += f.plate_read ? 0 : 1;
    if (!f.plate_read) continue;
    if (f.plate_utf8 == ShownPlate(*by_number[best])) {
      ++exact;
    } else if (plates_of_load.count(f.plate_utf8) != 0) {
      // The plate of another vehicle of the load: the file carries another vehicle's picture.
      ++other_vehicle;
      int nearest = 0;  // the vehicle of that plate nearest in the load
      for (const auto& v : script.vehicles) {
        if (ShownPlate(v) == f.plate_utf8 && (nearest == 0 || std::abs(v.number - best) < std::abs(nearest - best)))
          nearest = v.number;
      }
      wrong.push_back({&f, best, nearest});
    } else {
      ++misread;
    }
  }
  // Each file with another vehicle's plate: both vehicles' lanes (a camera each), speeds and
  // times (entry frame sent with the camera's pulse, which is the frame's exposure; exit
  // frame sent), relative to the file's vehicle's entry, and whether the plate's owner got a
  // file of its own (if not, and it has the same lane and speed, the file may be the owner's).
  if (!wrong.empty()) {
    const auto entries = st.EntryTimes();
    auto at = [](const std::map<int, int64_t>& m, int n) { auto i = m.find(n); return i == m.end() ? int64_t{0} : i->second; };
    for (const auto& w : wrong) {
      const int64_t t0 = at(entries, w.vehicle);
      auto show = [&](const char* what, int n) {
        if (n == 0 || by_number.count(n) == 0) {
          std::printf("    %s: none\n", what);
          return;
        }
        const auto* v = by_number[n];
        std::printf("    %s %d: lane %d, %d km/h%s, plate %s, entry/pulse %+lld ms, exit %+lld ms%s\n", what,
                    n, v->lane, v->speed, sim::IsSpeeder(*v, {70, 60}) ? " (speeder)" : "",
                    ShownPlate(*v).c_str(), static_cast<long long>(at(entries, n) - t0),
                    static_cast<long long>(at(exits, n) - t0), taken.count(n) ? ", has a file matched" : "");
      };
      std::printf("file %s (head time %s, lane %d, %d km/h) appeared %+lld ms, shows plate %s\n", w.file->name.c_str(),
                  w.file->date_time.c_str(), w.file->lane, w.file->speed, static_cast<long long>(w.file->seen_ms - t0),
                  w.file->plate_utf8.c_str());
      show("matched to vehicle", w.vehicle);
      show("plate of vehicle", w.owner);
    }
  }
  // The small file systems hide the folders the evidence watch looks at: their files are
  // counted in the folders themselves.
  size_t checked = 0;
  std::vector<std::string> problems;
  if (full_disk) {
    for (const char* folder : e2e::kEvidenceFolders) {
      size_t n = 0;
      for (auto& p : e2e::CheckEvidenceFolder(root + "/d/" + folder, &n)) problems.push_back(std::string(folder) + "/" + p);
      checked += n;
    }
  }
  const size_t written = std::max(files.size(), checked);
  const long lost = static_cast<long>(expected) - static_cast<long>(written) - static_cast<long>(refused);
  const double cpu = (load_b.cpu_seconds - load_a.cpu_seconds) - idle_share * load_wall;
  const size_t sent = st.VehiclesPlayed();

  std::printf("\nload: %d vehicles/s on two camera lanes for %d s (one in %d a speeder)\n", rate, seconds,
              speeder_every);
  std::printf("vehicles sent:                 %zu\n", sent);
  std::printf("evidence files expected:       %zu\n", expected);
  std::printf("evidence files written:        %zu (matched to a speeder: %zu, plates not read: %zu)\n", written,
              latency.size(), unread);
  if (plate_pool > 0) {
    std::printf("plates of the matched files:   %zu read, %zu exact (a pool of %d vehicles' plates)\n",
                latency.size() - unread, exact, plate_pool);
    std::printf("plates of another vehicle:     %zu (files whose read plate is another vehicle's of the load; "
                "other misreads: %zu)\n",
                other_vehicle, misread);
  } else {
    std::printf("plates of the matched files:   not counted (--plate-pool 0)\n");
  }
  std::printf("refused with a logged reason:  %zu\n", refused);
  std::printf("frames of no waiting vehicle:  %zu (dropped with a logged reason)\n", frames_dropped);
  std::printf("lost without a reason:         %ld\n", std::max(0L, lost));
  std::printf("latency exit frame -> file:    median %.0f ms, p99 %.0f ms, max %.0f ms\n", Percentile(latency, 0.5),
              Percentile(latency, 0.99), latency.empty() ? 0.0 : static_cast<double>(*std::max_element(latency.begin(), latency.end())));
  std::printf("CPU per vehicle (above idle):  %.2f ms\n", sent ? cpu * 1000.0 / static_cast<double>(sent) : 0.0);
  std::printf("resident memory:               %ld kB at the end of the load, %ld kB peak sampled, %ld kB high-water "
              "mark\n",
              load_b.rss_kb, peak_rss, load_b.peak_rss_kb);
  std::printf("  %d s after the load:          %ld kB (%ld kB anonymous, %ld kB file pages, %ld kB shared memory; "
              "proportional set size %ld kB)\n",
              tail_seconds, tail_b.rss_kb, memory.anon_kb, memory.file_kb, memory.shmem_kb, memory.pss_kb);
  std::printf("idle CPU:                      %.2f %% of a core before the load, %.2f %% in the %d s after it\n",
              idle_share * 100.0,
              tail_wall > 0 ? (tail_b.cpu_seconds - tail_a.cpu_seconds) / tail_wall * 100.0 : 0.0, tail_seconds);
  std::printf("files not matched to a vehicle: %zu\n", unmatched);
  std::printf("machine load average:          %s before the load, %s after it\n", load_average_before.c_str(),
              load_average_after.c_str());
  if (full_disk) {
    size_t not_saved = 0;
    const std::string log = st.SystemLog();
    const std::string no_space = "not written: No space left on device";
    for (size_t at = log.find(no_space); at != std::string::npos; at = log.find(no_space, at + 1)) ++not_saved;
    std::printf("full disk: %zu files on the small file systems checked whole, %zu faulty; %zu files logged as "
                "\"not written: No space left on device\"\n",
                checked, problems.size(), not_saved);
    for (const auto& p : problems) std::printf("  faulty: %s\n", p.c_str());
  }
  std::printf("exit code %d\n", st.Stop(30000));
  return 0;
}
