/*
 * Runs a station program as a child process for end-to-end tests, among simulated serial devices,
 * and collects what it produces. Start builds a private root folder from the demo tree, brings up
 * the devices, begins watching the evidence folders and spawns the station last. PlayTraffic then
 * feeds vehicles from a player thread, while a watcher thread notes when evidence files appear;
 * tests poll the log and copy out the recorded times, counts and files. One mutex guards those
 * records, and a second one in Devices guards the main DTU during play, because a test may unplug
 * it then. Stop ends the traffic before the station, and the destructor joins the watcher before
 * closing its descriptors. Free functions at namespace level check evidence files byte by byte,
 * and a small tmpfs gives tests a folder that fills up.
 */
#include "station_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "dtu_sim.h"
#include "field_sim.h"
#include "platform/text.h"
#include "platform/window.h"
#include "pty_port.h"
#include "radar_road.h"
#include "radar_sims.h"
#include "services/jpeg_codec.h"
#include "services/shared_memory_blocks.h"
#include "services/shared_records.h"

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

namespace {

// Copies the stream to its end instead of asking for the size first, which matters for /proc
// files, as they report a size of zero. A file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Replaces KEY=... of an ini file (CP949 bytes left as they are).
bool SetIniKey(const std::string& path, const std::string& key, const std::string& value) {
  std::string text = ReadAll(path);
  const std::string at = key + "=";
  // The key counts only at the start of the text or right after a newline, so a longer key that
  // ends in the same letters is not matched.
  size_t pos = text.rfind(at, 0) == 0 ? 0 : text.find("\n" + at);
  if (pos == std::string::npos) return false;
  if (pos != 0) ++pos;
  // Stopping at either line-end character keeps CRLF endings. In "A=1\r\nB=2\r\n" the key B is
  // found at 4, moved to 5, and bytes 5 to 7 are replaced. A last line without a newline runs to
  // the end of the text.
  const size_t end = text.find_first_of("\r\n", pos);
  text.replace(pos, (end == std::string::npos ? text.size() : end) - pos, at + value);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

// Tests pred before the clock, so it runs at least once even with a timeout of 0. A slow pred can
// overrun the timeout, as the clock is read between calls.
bool Bounded(const std::function<bool()>& pred, int timeout_ms) {
  const int64_t end = StationProcess::NowMs() + timeout_ms;
  for (;;) {
    if (pred()) return true;
    if (StationProcess::NowMs() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

// The simulated devices of the harness's process.
class StationProcess::Devices {
 public:
  struct Serial {
    sim::PtyPort port;
  };
  // The ports are declared before the simulators built on them. Members are destroyed in reverse
  // order, so the simulators go first.
  sim::PtyPort dtu_main_port, dtu_speed_port, emu_port, ptlc_ports[2];
  std::unique_ptr<sim::DtuSimulator> dtu_main, dtu_speed;
  std::unique_ptr<sim::EmuSimulator> emu;
  std::unique_ptr<sim::PtlcSimulator> ptlc[2];
  // The radar station's serial radar on COM6, driving the vehicles of the mix.
  sim::PtyPort radar_port;
  // The radar gets this as a raw pointer, so it has to stay declared before the radar to outlive
  // it.
  std::unique_ptr<sim::VehicleScript> radar_road;
  std::unique_ptr<sim::SerialRadarSimulator> radar;
  std::unique_ptr<platform::MessageThread> watchdog_thread;
  std::unique_ptr<platform::FunctionHandler> watchdog_handler;
  HWND watchdog = nullptr;
  // Guards messages, and dtu_main while traffic plays: the traffic callbacks send through a
  // pointer that UnplugMainDtu may reset from the test's thread.
  mutable std::mutex mutex;
  std::vector<WatchdogMessage> messages;

  // Opens and links the ports before the first simulator starts. A failure returns at once and
  // leaves the earlier ports to the destructor.
  bool Start(bool with_radar, std::string* error) {
    auto link = [&](sim::PtyPort& port, const char* name) {
      return port.Open(error) && port.LinkAs(name, error);
    };
    if (!link(dtu_main_port, "COM3") || !link(dtu_speed_port, "COM4") || !link(emu_port, "COM5") ||
        !link(ptlc_ports[0], "COM7") || !link(ptlc_ports[1], "COM8"))
      return false;
    if (with_radar) {
      if (!link(radar_port, "COM6")) return false;
      // The road is empty until the mix plays; lane 1 lies left of the radar's axis, as
      // the radar station's lane bounds say. 40 ms between reports keeps every vehicle up
      // to 180 km/h inside the 2-m trigger window for at least one report.
      radar_road = std::make_unique<sim::VehicleScript>(0, kRadarStartM);
      radar = std::make_unique<sim::SerialRadarSimulator>(radar_port);
      sim::LaneGeometry lanes;
      lanes.lane1_across = -1.75;
      lanes.lane2_across = 1.75;
      radar->RunScript(radar_road.get(), lanes, 40);
    }
    dtu_main = std::make_unique<sim::DtuSimulator>(dtu_main_port, sim::DtuSimulator::Role::kMain);
    dtu_speed = std::make_unique<sim::DtuSimulator>(dtu_speed_port, sim::DtuSimulator::Role::kSpeed);
    emu = std::make_unique<sim::EmuSimulator>(emu_port);
    for (int k = 0; k < 2; ++k) ptlc[k] = std::make_unique<sim::PtlcSimulator>(ptlc_ports[k]);
    dtu_main->Start();
    dtu_speed->Start();
    emu->Start();
    for (auto& p : ptlc) p->Start();
    return true;
  }

  // The handler appends each message under the mutex, because WatchdogMessages copies the list
  // from the test's thread, and it answers 1 whatever the message.
  bool StartWatchdog(std::string* error) {
    watchdog_thread = std::make_unique<platform::MessageThread>();
    watchdog_handler = std::make_unique<platform::FunctionHandler>([this](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
      std::lock_guard<std::mutex> lock(mutex);
      messages.push_back({msg, static_cast<uint64_t>(w), static_cast<int64_t>(l)});
      return 1;
    });
    watchdog = platform::RegisterWindow(watchdog_thread->loop(), watchdog_handler.get(), "Quorrel");
    if (watchdog == nullptr) {
      if (error) *error = "cannot register the fake watchdog window";
      return false;
    }
    return true;
  }

  // Runs twice in a normal teardown, from StationProcess's destructor and from ~Devices, and also
  // after a Start that failed halfway, hence the null checks. The window is unregistered while its
  // message thread still exists, and the speed observer is removed before the main DTU it sends
  // through is stopped.
  void Stop() {
    if (watchdog) platform::UnregisterWindow(watchdog);
    watchdog = nullptr;
    watchdog_thread.reset();
    if (radar) radar->Stop();
    if (dtu_speed) dtu_speed->SetObserver(nullptr);
    for (auto& p : ptlc)
      if (p) p->Stop();
    if (emu) emu->Stop();
    if (dtu_speed) dtu_speed->Stop();
    if (dtu_main) dtu_main->Stop();
  }

  ~Devices() { Stop(); }

  static constexpr double kRadarStartM = 60;  // where the radar first sees a vehicle
};

// A steady clock, so setting the system time cannot disturb timeouts or recorded times. Its values
// mean something only relative to each other, not as dates.
int64_t StationProcess::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

StationProcess::StationProcess(StationOptions options)
    : options_(std::move(options)), devices_(std::make_unique<Devices>()) {}

// The order matters: traffic and station end first so that the kept logs are complete, then the
// watcher is joined, and the devices stop last.
StationProcess::~StationProcess() {
  StopTraffic();
  if (pid_ > 0) Stop(20000);
  // TARVELO_E2E_KEEP=<folder> keeps the station's output there for a look after the run.
  if (const char* keep = std::getenv("TARVELO_E2E_KEEP"); keep != nullptr && *keep != '\0') {
    // Errors of this copying are ignored, so a missing log folder does not disturb the teardown.
    std::error_code ec;
    fs::create_directories(keep, ec);
    fs::copy_file(options_.root + "/station-output.log",
                  fs::path(keep) / (options_.station + "-station-output.log"), fs::copy_options::overwrite_existing, ec);
    fs::copy(options_.root + "/d/System_Log", fs::path(keep) / (options_.station + "-System_Log"),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  }
  if (watcher_.joinable()) {
    // WatchEvidence polls without a timeout, so this byte is what wakes it. The descriptors may be
    // closed only after the join, as the thread still uses them until then.
    const char b = 1;
    if (::write(stop_pipe_[1], &b, 1) != 1) {
      // The pipe is open and empty: nothing else to try.
    }
    watcher_.join();
  }
  for (int fd : {watch_fd_, stop_pipe_[0], stop_pipe_[1]})
    if (fd >= 0) ::close(fd);
  devices_->Stop();
}

// Deletes whatever options_.root holds and rebuilds it, so the root must be a folder that may be
// lost. The station's overlay is then written into the copied ini files.
bool StationProcess::MakeRoot(std::string* error) {
  const fs::path root = options_.root;
  const fs::path demo = fs::path(options_.source_dir) / "demo";
  std::error_code ec;
  fs::remove_all(root, ec);
  fs::create_directories(root, ec);
  fs::copy(demo, root, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  // Each filesystem call resets ec, so this test speaks for the copy alone.
  if (ec) {
    if (error) *error = "cannot copy " + demo.string() + ": " + ec.message();
    return false;
  }
  const fs::path data = root / "d" / ("M3QT" + std::to_string(options_.edition)) / "Data";
  std::ifstream overlay(demo / "stations" / (options_.station + ".ini"));
  if (!overlay) {
    if (error) *error = "no station " + options_.station;
    return false;
  }
  if (!options_.traffic.empty()) {
    fs::create_directories(root / "sim", ec);
    fs::copy_file(options_.traffic, root / "sim" / "traffic.txt", fs::copy_options::overwrite_existing, ec);
    if (ec) {
      if (error) *error = "cannot copy " + options_.traffic + ": " + ec.message();
      return false;
    }
  }
  std::vector<std::string> lines;
  for (std::string line; std::getline(overlay, line);) lines.push_back(line);
  // The caller's settings come after the overlay's lines, so for the same key in the same file the
  // caller's value is the one that stays.
  lines.insert(lines.end(), options_.settings.begin(), options_.settings.end());
  for (const std::string& line : lines) {
    std::istringstream words(line);
    std::string file, pair;
    // A line reads as a file name, then KEY=value. Extraction stops at whitespace, so a value
    // cannot hold a space; blank lines and lines starting with # are skipped.
    if (!(words >> file >> pair) || file[0] == '#') continue;
    const size_t eq = pair.find('=');
    // The split is at the first equals sign, so "K=b=c" sets K to "b=c". The key must already be
    // in the file, because SetIniKey replaces and does not append.
    if (eq == std::string::npos || !SetIniKey((data / file).string(), pair.substr(0, eq), pair.substr(eq + 1))) {
      if (error) *error = "cannot set " + pair + " in " + file;
      return false;
    }
  }
  // Without a mix of the caller's, the station's for the simulated cameras, which draw each
  // tagged vehicle's plate.
  if (options_.traffic.empty()) {
    // The result is not checked, so a station without a mix of its own does not fail MakeRoot.
    fs::copy_file(demo / "traffic" / (options_.station + ".txt"), root / "sim" / "traffic.txt",
                  fs::copy_options::overwrite_existing, ec);
  }
  return true;
}

// Sets up output, working folder and environment through spawn actions that take effect in the
// child, leaving the harness's own unchanged.
bool StationProcess::SpawnStation(std::string* error) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string log = options_.root + "/station-output.log";
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Must follow the open of descriptor 1. Sharing one open file lets both streams append in order
  // instead of overwriting each other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const std::string cwd = options_.root + "/d";
  // The actions run in order, so the log is opened before the folder changes. The program is
  // started after the change, so a relative options_.program would be looked up from root/d.
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<std::string> env_text;
  // Inherited copies of the variables set below are left out so that no name appears twice.
  // TARVELO_EXIT_AFTER_MS is dropped without a replacement, and TZ is dropped only when the
  // options give a time zone.
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("TARVELO_ROOT=", 0) == 0 || v.rfind("TARVELO_EXIT_AFTER_MS=", 0) == 0 ||
        v.rfind("QT_QPA_PLATFORM=", 0) == 0 || (!options_.time_zone.empty() && v.rfind("TZ=", 0) == 0))
      continue;
    env_text.push_back(v);
  }
  if (!options_.time_zone.empty()) env_text.push_back("TZ=" + options_.time_zone);
  env_text.push_back("TARVELO_ROOT=" + options_.root);
  env_text.push_back("QT_QPA_PLATFORM=offscreen");
  if (!std::getenv("TARVELO_TRACE")) env_text.push_back("TARVELO_TRACE=1");
  std::vector<char*> env;
  // These pointers lead into env_text's strings, so they are taken after its last push_back; a
  // later one could move the strings and leave the pointers dangling.
  for (auto& v : env_text) env.push_back(v.data());
  env.push_back(nullptr);
  std::string program = options_.program;
  char* argv[] = {program.data(), nullptr};
  const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error code, so the message comes from rc and not from errno. The rest
  // of the class reads a pid_ of 0 or less as no running station.
  if (rc != 0) {
    pid_ = -1;
    if (error) *error = "cannot start " + program + ": " + std::strerror(rc);
    return false;
  }
  return true;
}

// The station is spawned last, so the serial links exist when it looks for them and no evidence
// file can appear before the watch is set. After a failure, what was already opened is left to the
// destructor.
bool StationProcess::Start(std::string* error) {
  if (!MakeRoot(error)) return false;
  if (!devices_->Start(options_.station == "radar", error)) return false;
  if (options_.watchdog && !devices_->StartWatchdog(error)) return false;
  // Evidence files appear in their folders whole, by a link of a finished unnamed file
  // (IN_CREATE) or by a rename; the watcher keeps when each came.
  watch_fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch_fd_ < 0 || ::pipe2(stop_pipe_, O_CLOEXEC) != 0) {
    if (error) *error = "cannot watch the evidence folders";
    return false;
  }
  // inotify can watch only an existing folder, so each is created before its watch is added.
  for (const char* folder : kEvidenceFolders) {
    std::error_code ec;
    fs::create_directories(options_.root + "/d/" + folder, ec);
    const int wd = inotify_add_watch(watch_fd_, (options_.root + "/d/" + folder).c_str(),
                                     IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE);
    if (wd < 0) {
      if (error) *error = std::string("cannot watch the evidence folder ") + folder;
      return false;
    }
    // An event carries just the name inside its folder, and this map gives the folder back. It is
    // filled before the watcher thread starts, which is why that thread reads it without a lock.
    folder_of_watch_[wd] = folder;
  }
  watcher_ = std::thread([this] { WatchEvidence(); });
  return SpawnStation(error);
}

void StationProcess::WatchEvidence() {
  // Aligned so that the records can be read in place as inotify_event.
  alignas(inotify_event) char buf[8192];
  pollfd fds[2] = {{watch_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Tested before the read, so events still queued at the stop are not recorded.
    if (fds[1].revents != 0) return;
    const ssize_t n = ::read(watch_fd_, buf, sizeof(buf));
    // The descriptor is non-blocking: a read that finds nothing returns -1, and the loop goes back
    // to poll.
    if (n <= 0) continue;
    const int64_t now = NowMs();
    for (ssize_t at = 0; at < n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
      // Temporary names ('#', '.') are not evidence files yet.
      if (ev->len > 0 && ev->name[0] != '.' && ev->name[0] != '#') {
        std::lock_guard<std::mutex> lock(mutex_);
        // emplace keeps the first time of a name. If a file is created at 1000 and its close event
        // comes at 1005, the entry stays 1000.
        seen_.emplace(folder_of_watch_[ev->wd] + "/" + ev->name, now);
      }
      // Records vary in length: len counts the name with its padding, so a record with len 32 is
      // 48 bytes long. Events without a name, such as a queue overflow, have len 0 and are just
      // stepped over.
      at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
    }
  }
}

// Needs a ready line for each index from 0 to cameras - 1, in whatever order they were logged.
// With 0 cameras it succeeds at once.
bool StationProcess::WaitReady(int cameras, int timeout_ms) {
  return Bounded(
      [&] {
        const std::string log = SystemLog();
        for (int k = 0; k < cameras; ++k)
          if (log.find("PROGRAM START READY[" + std::to_string(k) + "]") == std::string::npos) return false;
        return true;
      },
      timeout_ms);
}

// Joins the files in directory order, which is unspecified, so the result does not show which of
// two files' lines came first. A missing folder gives an empty text, which lets the waiting
// methods simply keep polling.
std::string StationProcess::SystemLog() const {
  std::string text;
  std::error_code ec;
  const fs::path folder = options_.root + "/d/System_Log";
  if (!fs::exists(folder, ec)) return text;
  for (const auto& e : fs::recursive_directory_iterator(folder, ec))
    if (e.is_regular_file()) text += platform::Cp949ToUtf8(ReadAll(e.path().string()));
  return text;
}

// Searches the whole log each time, so a line written before the call satisfies it too.
bool StationProcess::WaitForLog(const std::string& text, int timeout_ms) const {
  return Bounded([&] { return SystemLog().find(text) != std::string::npos; }, timeout_ms);
}

// Starts a play in the background after ending the previous one. Times recorded by earlier plays
// stay in the maps until the same vehicle number comes again. A radar station ignores the exit
// delay and the lost entries.
void StationProcess::PlayTraffic(const sim::TrafficScript& script, int64_t max_exit_delay_ms,
                                 const std::set<int>& lost_entries) {
  StopTraffic();
  // StopTraffic has just set this flag, so it must be cleared here or the new play would stop at
  // once.
  stop_play_ = false;
  play_done_ = false;
  played_ = 0;
  if (devices_->radar) {
    PlayRadarTraffic(script);
    return;
  }
  // The script and the lost entries are captured by value, because the thread runs on after this
  // call has returned.
  player_ = std::thread([this, script, max_exit_delay_ms, lost_entries] {
    // A vehicle frame on the main DTU's line (lost while the line is unplugged).
    auto SendMain = [this](const sim::Bytes& data) {
      std::lock_guard<std::mutex> lock(devices_->mutex);
      if (devices_->dtu_main) devices_->dtu_main->SendFrame(0x31, data);
    };
    // Indexed by lane, so a lane must be 0 to 4. Only lanes 2 and 3 have a camera to pulse.
    static const char* kCameraOfLane[5] = {nullptr, nullptr, "192.168.100.101", "192.168.100.102", nullptr};
    int next_index[5] = {0, 0, 0, 0, 0};
    std::map<int, uint8_t> index_of;
    sim::TrafficEvents events;
    events.on_entry = [&](const sim::TrafficVehicle& v) {
      int& n = next_index[v.lane];
      // Runs from 1 to 199 in each lane and then starts again: 0 gives 1, 198 gives 199, 199 gives
      // 1. Index 0 is never sent.
      n = n % 199 + 1;
      index_of[v.number] = static_cast<uint8_t>(n);
      const int64_t pulse = sim::PulseClockMs();  // the camera is pulsed as the vehicle is seen
      // A lost entry omits just this frame. The index has still moved on, and the camera pulse and
      // the exit frame are still sent.
      if (!lost_entries.count(v.number)) SendMain(sim::LoopFrameData(v, 1, static_cast<uint8_t>(n)));
      if (kCameraOfLane[v.lane]) sim::SendCameraPulse(options_.root, kCameraOfLane[v.lane], 0, v.number, pulse);
      sim::SendBoardVehicle(options_.root, v);  // the tracking camera of a red-light station
      const int64_t wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
      std::lock_guard<std::mutex> lock(mutex_);
      entry_times_[v.number] = pulse;
      entry_wall_times_[v.number] = wall;
    };
    // A site with a signal head: the main DTU reports each lamp change.
    events.on_lamp = [&](uint8_t lamp) {
      // A lit lamp's bit gives level 200 and a dark one 0, so lamp 5 is sent with the levels 200,
      // 0, 200, 0.
      auto level = [lamp](uint8_t bit) { return static_cast<uint8_t>(lamp & bit ? 200 : 0); };
      std::lock_guard<std::mutex> lock(devices_->mutex);
      if (devices_->dtu_main) devices_->dtu_main->SendLamp(lamp, level(1), level(2), level(4), level(8));
      sim::SendBoardLamp(options_.root, lamp);
    };
    events.on_exit = [&](const sim::TrafficVehicle& v) {
      // The exit carries the index given at the entry, which ties the two frames together.
      const uint8_t index = index_of[v.number];
      index_of.erase(v.number);
      sim::Bytes exit = sim::LoopFrameData(v, 2, index);
      {
        std::lock_guard<std::mutex> lock(devices_->mutex);
        if (devices_->dtu_main) sim::ApplyDtuLaneSettings(&exit, v.lane, devices_->dtu_main->Settings());
      }
      // The block above has released the devices' mutex, which SendMain takes itself; one thread
      // cannot lock a std::mutex twice. If the line is unplugged in between, the frame is dropped.
      SendMain(exit);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        exit_times_[v.number] = NowMs();
      }
      ++played_;
    };
    sim::PlayTraffic(script, events, &stop_play_, 5.0, max_exit_delay_ms);
    // Set after a stopped play as well, so WaitPlayed tells that the player has ended, not that
    // the whole script was played.
    play_done_ = true;
  });
}

// Works as a loop through the station: the player puts vehicles on the radar's road, the station
// answers the radar's reports with speed triggers, and the observer turns each trigger into a main
// DTU frame and a camera pulse. The observer stays installed after StopTraffic, until the next
// play replaces it or the devices stop.
void StationProcess::PlayRadarTraffic(const sim::TrafficScript& script) {
  // Each speed trigger of the station: the DTU reports the vehicle on its main link and
  // fires the camera of the lane, tagged with the mix's vehicle of the trigger's track.
  auto match = std::make_shared<sim::RadarTriggerMatch>(script);
  // The captured shared_ptr keeps the matcher alive for as long as the observer is installed, well
  // after this function returns.
  devices_->dtu_speed->SetObserver([this, match](const sim::DtuSimulator::Received& r) {
    sim::SpeedTrigger t;
    if (r.answer || r.frame.opcode != 0x23 || !sim::ParseSpeedTrigger(r.frame.data, &t)) return;
    static const char* kCameraOfLane[5] = {nullptr, nullptr, "192.168.100.101", "192.168.100.102", nullptr};
    // Null when the trigger fits no vehicle of the mix. The frame and the pulse still go out, the
    // pulse with number 0, but no exit time is recorded.
    const sim::TrafficVehicle* v = match->Take(t);
    const int lane = sim::DtuLaneOfRadarLane(t.radar_lane);
    {
      std::lock_guard<std::mutex> lock(devices_->mutex);
      if (devices_->dtu_main) {
        const sim::Bytes settings = devices_->dtu_main->Settings();  // the day or night mode the station set
        // Settings of 27 bytes or fewer have no byte 27, and 0 is sent in its place.
        devices_->dtu_main->SendFrame(
            0x23, sim::RadarVehicleFrameData(t, match->NextIndex(lane), settings.size() > 27 ? settings[27] : 0));
      }
    }
    if (kCameraOfLane[lane]) sim::SendCameraPulse(options_.root, kCameraOfLane[lane], 0, v ? v->number : 0);
    if (v) {
      std::lock_guard<std::mutex> lock(mutex_);
      exit_times_[v->number] = NowMs();
    }
  });
  // The radar sees each vehicle from its entry time on; a vehicle counts as played once
  // it is well past the trigger distance.
  player_ = std::thread([this, script] {
    sim::TrafficEvents events;
    events.on_entry = [&](const sim::TrafficVehicle& v) {
      sim::RadarVehicle r;
      // The track id is derived from the vehicle's number, which lets the matcher find the vehicle
      // again from a trigger.
      r.id = sim::RadarTrackOf(v.number);
      r.lane = sim::RadarLaneOfDtuLane(v.lane);
      r.speed_kmh = v.speed;
      r.range_m = Devices::kRadarStartM;
      devices_->radar_road->Add(r);
    };
    events.on_exit = [&](const sim::TrafficVehicle&) { ++played_; };
    sim::PlayTraffic(script, events, &stop_play_, Devices::kRadarStartM);
    play_done_ = true;
  });
}

bool StationProcess::WaitPlayed(int timeout_ms) { return Bounded([&] { return play_done_.load(); }, timeout_ms); }

// The flag is set before the join, or the join would last for the rest of the script. Repeated
// calls are harmless, but the player thread must not call this, as it would join itself.
void StationProcess::StopTraffic() {
  stop_play_ = true;
  if (player_.joinable()) player_.join();
}

// NowMs times: of the exit frame at a loop station, of the speed trigger at a radar station.
std::map<int, int64_t> StationProcess::ExitTimes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return exit_times_;
}

// Readings of sim::PulseClockMs taken as the camera is pulsed. A radar play adds none.
std::map<int, int64_t> StationProcess::EntryTimes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entry_times_;
}

std::map<int, int64_t> StationProcess::EntryWallTimes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entry_wall_times_;
}

// Reads fields at fixed offsets of the first 60 bytes. A shorter file, or one that does not begin
// with seven digits, is refused with out left untouched.
bool ReadEvidenceHead(const std::string& path, EvidenceFile* out) {
  std::ifstream in(path, std::ios::binary);
  char head[60] = {};
  if (!in.read(head, sizeof(head))) return false;
  for (int i = 0; i < 7; ++i)
    if (head[i] < '0' || head[i] > '9') return false;
  // A single non-digit makes the whole field -1, so "087" gives 87 and "0 7" gives -1.
  auto number = [&](int at, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
      if (head[at + i] < '0' || head[at + i] > '9') return -1;
      v = v * 10 + head[at + i] - '0';
    }
    return v;
  };
  out->speed = number(12, 3);
  // The lane: a digit, or (trigger-made records) the DTU's lane byte as it stands.
  const unsigned char lane = static_cast<unsigned char>(head[16]);
  // The digit '3' and the raw byte 3 both give lane 3, while a raw byte 7 gives -1. The two forms
  // cannot be confused, as the digits start at 48.
  out->lane = lane >= '0' && lane <= '9' ? lane - '0' : (lane >= 1 && lane <= 4 ? lane : -1);
  out->date_time.assign(head + 17, 14);
  out->plate_read = head[59] == '1';
  out->plate_utf8.clear();
  // Padding is removed after the conversion, since in UTF-8 a space or NUL byte is never part of a
  // longer character.
  for (char c : platform::Cp949ToUtf8(std::string(head + 31, 12)))
    if (c != ' ' && c != '\0') out->plate_utf8 += c;
  std::error_code ec;
  out->size = static_cast<size_t>(fs::file_size(path, ec));
  return true;
}

// Returns an empty string for a good file and otherwise the first reason found. After a 113-byte
// head come two parts, each a seven-digit size and its picture. With a car picture of 1000 bytes,
// the picture starts at 120, the plate's size at 1120 and the plate at 1127. Bytes after the plate
// are not looked at.
std::string CheckEvidenceFile(const std::string& path) {
  EvidenceFile head;
  if (!ReadEvidenceHead(path, &head)) return "no evidence head";
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t at = 113;
  for (const char* part : {"car", "plate"}) {
    if (bytes.size() < at + 7) return std::string("cut before the ") + part + " picture's size";
    size_t n = 0;
    for (size_t i = 0; i < 7; ++i) {
      const char c = bytes[at + i];
      if (c < '0' || c > '9') return std::string("the ") + part + " picture's size is not digits";
      n = n * 10 + static_cast<size_t>(c - '0');
    }
    at += 7;
    // Only the plate may be empty. A car size of 0 goes on to the JPEG test below and fails there.
    if (n == 0 && std::string(part) == "plate") continue;  // no plate found: no plate picture
    if (bytes.size() < at + n) {
      return std::string("the ") + part + " picture is cut: " + std::to_string(bytes.size() - at) + " of " +
             std::to_string(n) + " bytes";
    }
    // The length is tested first, so that the markers at both ends lie inside the picture and do
    // not overlap. A JPEG starts with FF D8 and ends with FF D9.
    if (n < 4 || static_cast<unsigned char>(bytes[at]) != 0xFF || static_cast<unsigned char>(bytes[at + 1]) != 0xD8 ||
        static_cast<unsigned char>(bytes[at + n - 2]) != 0xFF || static_cast<unsigned char>(bytes[at + n - 1]) != 0xD9)
      return std::string("the ") + part + " picture is not a whole JPEG picture";
    at += n;
  }
  return {};
}

bool ReadEvidenceCarPicture(const std::string& path, std::vector<uint8_t>* pixels, int* width, int* height,
                            int* channels) {
  // This check is what lets the lines below parse the size at 113 and read the picture from 120
  // without tests of their own.
  if (!CheckEvidenceFile(path).empty()) return false;
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t n = static_cast<size_t>(std::stoul(bytes.substr(113, 7)));
  constexpr DWORD kCapacity = 2048u * 2048u * 3u;
  // The picture's dimensions are known only after decoding, so the buffer starts at the full
  // 12,582,912 bytes. It is cut down on success; a failed decode leaves it at that size.
  pixels->assign(kCapacity, 0);
  if (DecodeJpegBuffer(static_cast<DWORD>(n), bytes.data() + 120, width, height, pixels->data(), channels,
                       kCapacity) != 1)
    return false;
  pixels->resize(static_cast<size_t>(*width) * static_cast<size_t>(*height) * static_cast<size_t>(*channels));
  return true;
}

// Looks at the folder itself and not at its subfolders. Temporary files are reported as problems
// but not counted in files, and a folder that cannot be opened becomes a problem too.
std::vector<std::string> CheckEvidenceFolder(const std::string& folder, size_t* files) {
  std::vector<std::string> problems;
  size_t count = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file()) continue;
    if (name[0] == '.' || name[0] == '#' || name.find(".tmp") != std::string::npos) {
      problems.push_back(name + ": a temporary file left behind");
      continue;
    }
    ++count;
    const std::string why = CheckEvidenceFile(entry.path().string());
    if (!why.empty()) problems.push_back(name + ": " + why);
  }
  if (ec) problems.push_back(folder + ": " + ec.message());
  if (files) *files = count;
  return problems;
}

// Mounts a tmpfs of size_kb over the folder, so writes there fail once it is full. Mounting needs
// privileges; a refusal does not throw but leaves mounted_ false and the errno in error_.
SmallFileSystem::SmallFileSystem(std::string folder, int size_kb) : folder_(std::move(folder)) {
  std::error_code ec;
  fs::create_directories(folder_, ec);
  const std::string options = "size=" + std::to_string(size_kb) + "k,mode=0755";
  mounted_ = ::mount("tarvelo-small", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, options.c_str()) == 0;
  if (!mounted_) error_ = errno;
}

SmallFileSystem::~SmallFileSystem() {
  // A detached unmount succeeds even while files in the folder are still open.
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

// Works on a copy of seen_, so the watcher is not held up while files are read. Files that are
// gone or have no readable head are skipped, so the list can be shorter than EvidenceCount. The
// order is by name, not by time.
std::vector<EvidenceFile> StationProcess::EvidenceFiles() const {
  std::map<std::string, int64_t> seen;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    seen = seen_;
  }
  std::vector<EvidenceFile> files;
  for (const auto& [name, at] : seen) {
    EvidenceFile f;
    const std::string path = options_.root + "/d/" + name;
    if (!fs::exists(path) || !ReadEvidenceHead(path, &f)) continue;
    f.name = name;
    f.seen_ms = at;
    files.push_back(f);
  }
  return files;
}

size_t StationProcess::EvidenceCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return seen_.size();
}

// The simulator is stopped and destroyed before its port closes. From then on the traffic
// callbacks find a null dtu_main and drop their frames; a second call returns false.
bool StationProcess::UnplugMainDtu() {
  std::lock_guard<std::mutex> lock(devices_->mutex);
  if (!devices_->dtu_main) return false;
  devices_->dtu_main->Stop();
  devices_->dtu_main.reset();
  devices_->dtu_main_port.Close();
  return true;
}

// Succeeds without doing anything if the line is plugged in. Otherwise the port is opened and
// linked again before a new simulator starts on it.
bool StationProcess::ReplugMainDtu(std::string* error) {
  std::lock_guard<std::mutex> lock(devices_->mutex);
  if (devices_->dtu_main) return true;
  if (!devices_->dtu_main_port.Open(error) || !devices_->dtu_main_port.LinkAs("COM3", error, options_.root)) return false;
  devices_->dtu_main = std::make_unique<sim::DtuSimulator>(devices_->dtu_main_port, sim::DtuSimulator::Role::kMain);
  devices_->dtu_main->Start();
  return true;
}

size_t StationProcess::MainDtuFrames() const {
  std::lock_guard<std::mutex> lock(devices_->mutex);
  return devices_->dtu_main ? devices_->dtu_main->Count() : 0;
}

bool StationProcess::CameraFault(const std::string& address, const std::string& kind, int count) {
  return sim::SendCameraFault(options_.root, address, kind, count);
}

// Adds up the records the station keeps in shared memory. It returns false, with out untouched,
// when that memory cannot be opened; when it opens but gives no view, the counts are 0 and the
// result is true.
bool StationProcess::Counts(FileCounts* out) const {
  CShareMem mem;
  ShareMemHandle* h = mem.OpenShareMem(kTrackShareInfoName);
  if (h == nullptr) return false;
  const auto* view = static_cast<const unsigned char*>(mem.GetShareMemView(h));
  // Whole records only: a remainder smaller than one record is left out by the division.
  const size_t units = view ? mem.GetShareMemSize(h) / sizeof(TrackShareInfo) : 0;
  *out = FileCounts{};
  for (size_t k = 0; k < units; ++k) {
    TrackShareInfo t;
    std::memcpy(&t, view + k * sizeof(TrackShareInfo), sizeof(t));  // packed: read by copy
    out->all += t.nAllFileCount;
    out->speed += t.nCarSpeedCount + t.nTruckSpeedCount;
    for (DWORD n : t.nSignalFileCount) out->signal += n;
  }
  mem.CloseShareMem(h, FALSE);
  return true;
}

std::vector<WatchdogMessage> StationProcess::WatchdogMessages() const {
  std::lock_guard<std::mutex> lock(devices_->mutex);
  return devices_->messages;
}

// Samples /proc while the station runs and keeps the sample, so that after Stop the last one taken
// is still returned.
ProcessFigures StationProcess::Figures() const {
  ProcessFigures f;
  if (pid_ <= 0) return peak_;
  const std::string stat = ReadAll("/proc/" + std::to_string(pid_) + "/stat");
  // The program's name stands in parentheses and may itself hold spaces or parentheses, so fields
  // are counted from the last one. In "42 (a b) S 1" the text two characters on starts at S, which
  // is field 3.
  const size_t close = stat.rfind(')');
  if (close != std::string::npos) {
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::stoul(field);
      if (i == 15) stime = std::stoul(field);
    }
    // Both times are in clock ticks: at 100 ticks a second, 250 and 50 make 3.0 seconds.
    f.cpu_seconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  std::istringstream status(ReadAll("/proc/" + std::to_string(pid_) + "/status"));
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) f.rss_kb = std::atol(line.c_str() + 6);
    if (line.rfind("VmHWM:", 0) == 0) f.peak_rss_kb = std::atol(line.c_str() + 6);
  }
  peak_ = f;
  return f;
}

// Adds the memory breakdown to a fresh sample. Once the station has ended there is no /proc entry,
// so just the stored sample is returned.
ProcessFigures StationProcess::MemoryFigures() const {
  ProcessFigures f = Figures();
  if (pid_ <= 0) return f;
  auto read_kb = [](const std::string& text, const char* key, long* out) {
    const size_t at = text.find(key);
    if (at != std::string::npos) *out = std::atol(text.c_str() + at + std::strlen(key));
  };
  const std::string status = ReadAll("/proc/" + std::to_string(pid_) + "/status");
  read_kb(status, "\nRssAnon:", &f.anon_kb);
  read_kb(status, "\nRssFile:", &f.file_kb);
  read_kb(status, "\nRssShmem:", &f.shmem_kb);
  // The newline in the key ties it to the start of a line, so "SwapPss:" is not taken for it. A
  // key that is not found leaves its field unchanged.
  read_kb(ReadAll("/proc/" + std::to_string(pid_) + "/smaps_rollup"), "\nPss:", &f.pss_kb);
  return f;
}

// Asks with SIGTERM and, after the timeout, forces the end with SIGKILL and a blocking wait, so no
// zombie remains. A forced end or a death by signal gives -1. A later call returns the stored
// code.
int StationProcess::Stop(int timeout_ms) {
  StopTraffic();
  if (pid_ <= 0) return exit_code_;
  ::kill(pid_, SIGTERM);
  int status = 0;
  const bool ended = Bounded([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, timeout_ms);
  if (!ended) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    exit_code_ = -1;
  } else {
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Once the child is reaped the system may reuse its pid, so it is forgotten here and no later
  // call can signal another process.
  pid_ = -1;
  return exit_code_;
}

}  // namespace e2e
