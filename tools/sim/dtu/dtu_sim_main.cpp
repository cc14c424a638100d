// tarvelo-dtu-sim: a simulated DTU on a pseudo-terminal for the demo and for trying the
// station by hand. It links <root>/dev/COMn to a new pty, answers the station as a DTU,
// prints every frame it receives, and runs a script of events when given one.
//
//   tarvelo-dtu-sim --port COMn [--root DIR] [--role main|speed] [--script FILE]
//                   [--status BYTE=VALUE]... [--settings-nak CODE] [--silent OP]...
//                   [--traffic "B0 B1 ..."] [--seconds N]
//                   [--vehicles FILE [--camera LANE=ADDRESS]... [--opcode OP] [--start-after OP]
//                    [--start-after-log TEXT]] [--speed-port COMn]
//
// --vehicles plays a traffic script (tools/sim/traffic/traffic_script.h): each vehicle's
// entry frame with a hardware trigger pulse, tagged with the vehicle's number, to the
// simulated camera of its lane, then its exit frame. Each exit prints
// "exit <vehicle> <lane> <speed> <trigger index> <unix time ms>" (the index the station
// names the vehicle by in its log). With --start-after the play waits
// until the station has sent that command (0x11, its settings; by default 0: at once);
// with --start-after-log until a file under <root>/d/System_Log holds TEXT (ASCII), such
// as the station's "PROGRAM START READY" of detection.
//
// --speed-port makes the main DTU serve its speed-trigger link too (a second pty, whose
// frames print as "speed command ..." and "speed answer ..."): the DTU of a radar
// station. With --vehicles the mix is then not played as loop frames: the radar
// simulator drives it (tools/sim/traffic/radar_road.h), and each speed trigger of the
// station (0x23) makes the DTU report the vehicle on the main link (a one-image vehicle
// frame 0x23 naming the radar track) and pulse the camera of its DTU lane, tagged with
// the mix's vehicle of that track; each prints "trigger <vehicle> <lane> <speed>
// <trigger index> <unix time ms>" (vehicle 0 when none of the mix fits).
//
// Without a script it runs until SIGINT/SIGTERM or --seconds. The exit code is 1 when a
// received frame broke the protocol or the script failed.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dtu_sim.h"
#include "radar_road.h"
#include "traffic_script.h"

namespace {

std::atomic<bool> g_stop{false};

void OnSignal(int) { g_stop = true; }

int Usage(const char* why) {
  if (why) std::fprintf(stderr, "tarvelo-dtu-sim: %s\n", why);
  std::fprintf(stderr,
               "usage: tarvelo-dtu-sim --port COMn [--root DIR] [--role main|speed] [--script FILE]\n"
               "                       [--status BYTE=VALUE]... [--settings-nak CODE] [--silent OP]...\n"
               "                       [--traffic \"B0 B1 ...\"] [--seconds N]\n"
               "                       [--vehicles FILE [--camera LANE=ADDRESS]... [--opcode OP] [--start-after OP]\n"
               "                        [--start-after-log TEXT]] [--speed-port COMn]\n"
               "  script commands: wait, waitanswer, sleep, frame, raw, vehicle, lamp, reset, loop,\n"
               "  passcar, status, traffic, levels, settingsnak, silent, answer, expectclean\n"
               "  (see tools/sim/dtu/dtu_sim.h); numbers are decimal or 0x hex\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string port_name, root, script_path, role = "main";
  std::vector<std::string> setup;  // script lines run before anything else
  long seconds = 0;
  std::string vehicles_path;
  std::string cameras[5];  // by DTU lane
  int vehicle_opcode = 0x31;
  int start_after = 0;
  std::string start_after_log;
  std::string speed_port_name;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char* what) -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "tarvelo-dtu-sim: %s needs a value\n", what);
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--port") {
      port_name = value("--port");
    } else if (a == "--root") {
      root = value("--root");
    } else if (a == "--role") {
      role = value("--role");
    } else if (a == "--script") {
      script_path = value("--script");
    } else if (a == "--status") {
      std::string v = value("--status");
      const size_t eq = v.find('=');
      if (eq == std::string::npos) return Usage("--status takes BYTE=VALUE");
      setup.push_back("status " + v.substr(0, eq) + " " + v.substr(eq + 1));
    } else if (a == "--settings-nak") {
      setup.push_back("settingsnak " + value("--settings-nak"));
    } else if (a == "--silent") {
      setup.push_back("silent " + value("--silent"));
    } else if (a == "--traffic") {
      setup.push_back("traffic " + value("--traffic"));
    } else if (a == "--seconds") {
      seconds = std::strtol(value("--seconds").c_str(), nullptr, 10);
    } else if (a == "--vehicles") {
      vehicles_path = value("--vehicles");
    } else if (a == "--camera") {
      const std::string v = value("--camera");
      const size_t eq = v.find('=');
      const int lane = eq == 1 ? v[0] - '0' : 0;
      if (lane < 1 || lane > 4) return Usage("--camera takes LANE=ADDRESS, lane 1 to 4");
      cameras[lane] = v.substr(eq + 1);
    } else if (a == "--opcode") {
      vehicle_opcode = static_cast<int>(std::strtol(value("--opcode").c_str(), nullptr, 0));
    } else if (a == "--start-after") {
      start_after = static_cast<int>(std::strtol(value("--start-after").c_str(), nullptr, 0));
    } else if (a == "--start-after-log") {
      start_after_log = value("--start-after-log");
    } else if (a == "--speed-port") {
      speed_port_name = value("--speed-port");
    } else if (a == "--help" || a == "-h") {
      return Usage(nullptr);
    } else {
      return Usage(("unknown option " + a).c_str());
    }
  }
  if (port_name.empty()) return Usage("--port is required");
  if (role != "main" && role != "speed") return Usage("--role is main or speed");
  if (!speed_port_name.empty() && role != "main") return Usage("--speed-port belongs to the main role");
  if (role == "speed" && !vehicles_path.empty())
    return Usage("the speed role plays no vehicles: a main DTU with --speed-port does");

  sim::PtyPort port;
  std::string error;
  if (!port.Open(&error) || !port.LinkAs(port_name, &error, root)) {
    std::fprintf(stderr, "tarvelo-dtu-sim: %s\n", error.c_str());
    return 1;
  }
  std::printf("DTU simulator (%s) on %s -> %s\n", role.c_str(), port.link_path().c_str(), port.slave_path().c_str());
  std::fflush(stdout);

  sim::DtuSimulator dtu(port, role == "speed" ? sim::DtuSimulator::Role::kSpeed : sim::DtuSimulator::Role::kMain);
  for (const std::string& line : setup) {
    if (!sim::RunDtuScriptLine(dtu, line, &error)) return Usage(error.c_str());
  }
  dtu.SetObserver([](const sim::DtuSimulator::Received& r) {
    std::printf("%s %s\n", r.answer ? "answer " : "command", sim::Hex(r.frame.raw).c_str());
    std::fflush(stdout);
  });
  const std::string env_root = std::getenv("TARVELO_ROOT") ? std::getenv("TARVELO_ROOT") : "";
  const std::string station_root = !root.empty() ? root : env_root;

  // The speed-trigger link of a radar station's DTU.
  sim::PtyPort speed_port;
  std::unique_ptr<sim::DtuSimulator> speed;
  std::unique_ptr<sim::RadarTriggerMatch> radar_match;
  const bool radar_road = !speed_port_name.empty() && !vehicles_path.empty();
  if (radar_road) {
    sim::TrafficScript traffic;
    if (!sim::LoadTrafficScript(vehicles_path, &traffic, &error)) return Usage(error.c_str());
    radar_match = std::make_unique<sim::RadarTriggerMatch>(std::move(traffic));
  }
  if (!speed_port_name.empty()) {
    if (!speed_port.Open(&error) || !speed_port.LinkAs(speed_port_name, &error, root)) {
      std::fprintf(stderr, "tarvelo-dtu-sim: %s\n", error.c_str());
      return 1;
    }
    std::printf("speed-trigger link on %s -> %s\n", speed_port.link_path().c_str(), speed_port.slave_path().c_str());
    std::fflush(stdout);
    speed = std::make_unique<sim::DtuSimulator>(speed_port, sim::DtuSimulator::Role::kSpeed);
    // Runs on the speed link's thread only, so the match needs no lock of its own.
    speed->SetObserver([&](const sim::DtuSimulator::Received& r) {
      std::printf("speed %s %s\n", r.answer ? "answer " : "command", sim::Hex(r.frame.raw).c_str());
      std::fflush(stdout);
      sim::SpeedTrigger t;
      if (!radar_match || r.answer || r.frame.opcode != 0x23 || !sim::ParseSpeedTrigger(r.frame.data, &t)) return;
      const sim::TrafficVehicle* v = radar_match->Take(t);
      const int lane = sim::DtuLaneOfRadarLane(t.radar_lane);
      const int index = radar_match->NextIndex(lane);
      const sim::Bytes settings = dtu.Settings();  // the day or night mode the station set
      dtu.SendFrame(0x23, sim::RadarVehicleFrameData(t, static_cast<uint8_t>(index), settings.size() > 27 ? settings[27] : 0));
      if (lane >= 1 && lane <= 4 && !cameras[lane].empty())
        sim::SendCameraPulse(station_root, cameras[lane], 0, v ? v->number : 0);
      const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
      std::printf("trigger %d %d %d %d %lld\n", v ? v->number : 0, lane, t.speed, index, static_cast<long long>(now));
      std::fflush(stdout);
    });
  }
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  dtu.Start();
  if (speed) speed->Start();

  bool ok = true;
  if (!script_path.empty()) {
    std::ifstream in(script_path);
    if (!in) {
      std::fprintf(stderr, "tarvelo-dtu-sim: cannot read %s\n", script_path.c_str());
      ok = false;
    } else if (!sim::RunDtuScript(dtu, in, &error, &g_stop)) {
      std::fprintf(stderr, "tarvelo-dtu-sim: %s\n", error.c_str());
      ok = false;
    }
  }
  if (ok && !vehicles_path.empty() && role == "main" && !radar_road) {
    sim::TrafficScript traffic;
    if (!sim::LoadTrafficScript(vehicles_path, &traffic, &error)) {
      std::fprintf(stderr, "tarvelo-dtu-sim: %s\n", error.c_str());
      ok = false;
    } else {
      // Waits for the station's command that says it is ready for vehicles.
      while (start_after != 0 && !g_stop &&
             !dtu.WaitForCommand(static_cast<uint8_t>(start_after), 1, 200)) {
      }
      while (!start_after_log.empty() && !g_stop && !sim::StationLogHolds(station_root, start_after_log)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
      int next_index[5] = {0, 0, 0, 0, 0};
      std::map<int, uint8_t> index_of;  // vehicle -> trigger index
      sim::TrafficEvents events;
      events.on_entry = [&](const sim::TrafficVehicle& v) {
        int& n = next_index[v.lane];
        n = n % 199 + 1;  // trigger indexes 1 to 199
        index_of[v.number] = static_cast<uint8_t>(n);
        const int64_t pulse = sim::PulseClockMs();  // the camera is pulsed as the vehicle is seen
        dtu.SendFrame(static_cast<uint8_t>(vehicle_opcode), sim::LoopFrameData(v, 1, static_cast<uint8_t>(n)));
        if (!cameras[v.lane].empty()) sim::SendCameraPulse(station_root, cameras[v.lane], 0, v.number, pulse);
        sim::SendBoardVehicle(station_root, v);  // the tracking camera sees it too
      };
      // A site with a signal head reports each lamp change (all levels lit or dark).
      events.on_lamp = [&](uint8_t lamp) {
        auto level = [lamp](uint8_t bit) { return static_cast<uint8_t>(lamp & bit ? 200 : 0); };
        dtu.SendLamp(lamp, level(1), level(2), level(4), level(8));
        sim::SendBoardLamp(station_root, lamp);
        std::printf("lamp %d\n", lamp);
        std::fflush(stdout);
      };
      events.on_exit = [&](const sim::TrafficVehicle& v) {
        const uint8_t index = index_of[v.number];
        index_of.erase(v.number);
        sim::Bytes exit = sim::LoopFrameData(v, 2, index);
        sim::ApplyDtuLaneSettings(&exit, v.lane, dtu.Settings());  // the lane's kind as the station set it
        dtu.SendFrame(static_cast<uint8_t>(vehicle_opcode), exit);
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        std::printf("exit %d %d %d %d %lld\n", v.number, v.lane, v.speed, index, static_cast<long long>(now));
        std::fflush(stdout);
      };
      const size_t played = sim::PlayTraffic(traffic, events, &g_stop);
      std::printf("vehicles played %zu of %zu\n", played, traffic.vehicles.size());
      std::fflush(stdout);
    }
  }
  if (script_path.empty() || seconds > 0 || radar_road) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!g_stop && (seconds <= 0 || std::chrono::steady_clock::now() < end)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  if (speed) {
    speed->Stop();
    for (const std::string& p : speed->Problems()) {
      std::printf("problem on the speed link: %s\n", p.c_str());
      ok = false;
    }
  }
  dtu.Stop();
  for (const std::string& p : dtu.Problems()) {
    std::printf("problem: %s\n", p.c_str());
    ok = false;
  }
  return ok ? 0 : 1;
}
