// tarvelo-radar-sim: a simulated radar for the demo and for trying the station by hand.
//
//   tarvelo-radar-sim --kind tcp    [--port N]                 a Byda tracking radar on 127.0.0.1
//   tarvelo-radar-sim --kind serial --com COMn [--root DIR]    a serial radar on a pseudo-terminal
//   tarvelo-radar-sim --kind udp1|udp2|udp2w [--address A] [--port N]
//                                                             a UDP radar (udp2w: 14-byte objects)
//   common: [--every S] [--period MS] [--start M] [--min KMH] [--max KMH]
//           [--lane1 ACROSS] [--lane2 ACROSS] [--seconds N] [--vehicles FILE [--start-after-log TEXT]]
//
// It drives scripted vehicles: every S seconds (default 4) a vehicle in lane 1 and lane 2
// by turns, from M metres (default 60) at a speed between the bounds, reported every MS
// milliseconds (default 100). With --vehicles it drives the vehicles of a traffic script
// instead (tools/sim/traffic/traffic_script.h): each from M metres at its entry time, DTU
// lane 2 as radar lane 1 and lane 3 as lane 2, track number ((vehicle - 1) mod 63) + 1
// (tools/sim/traffic/radar_road.h); with --start-after-log the mix starts once a file
// under <root>/d/System_Log holds TEXT (the station's "PROGRAM START READY" of
// detection; root from --root or $TARVELO_ROOT). Each vehicle of the script in a lane the
// radar covers prints
// "vehicle <number> <DTU lane> <speed> <unix time ms>" as it enters the radar's view, so
// one the station never triggers is counted too. It runs until SIGINT/SIGTERM or
// --seconds and prints what it received; the exit code is 1 when the station broke the
// protocol.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "radar_road.h"
#include "radar_sims.h"
#include "traffic_script.h"

namespace {

std::atomic<bool> g_stop{false};

void OnSignal(int) { g_stop = true; }

int Usage(const char* why) {
  if (why) std::fprintf(stderr, "tarvelo-radar-sim: %s\n", why);
  std::fprintf(stderr,
               "usage: tarvelo-radar-sim --kind tcp|serial|udp1|udp2|udp2w [--port N] [--com COMn] [--root DIR]\n"
               "                         [--address A] [--every S] [--period MS] [--start M] [--min KMH]\n"
               "                         [--max KMH] [--lane1 ACROSS] [--lane2 ACROSS] [--seconds N]\n"
               "                         [--vehicles FILE [--start-after-log TEXT]]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string kind, com, root, address = "127.0.0.1";
  int port = 0, period_ms = 100;
  double every = 4, start = 60, min_kmh = 60, max_kmh = 110, seconds = 0;
  std::string vehicles_path, start_after_log;
  sim::LaneGeometry lanes;
  bool lane1_set = false, lane2_set = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "tarvelo-radar-sim: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--kind") kind = value();
    else if (a == "--port") port = std::atoi(value().c_str());
    else if (a == "--com") com = value();
    else if (a == "--root") root = value();
    else if (a == "--address") address = value();
    else if (a == "--every") every = std::atof(value().c_str());
    else if (a == "--period") period_ms = std::atoi(value().c_str());
    else if (a == "--start") start = std::atof(value().c_str());
    else if (a == "--min") min_kmh = std::atof(value().c_str());
    else if (a == "--max") max_kmh = std::atof(value().c_str());
    else if (a == "--lane1") { lanes.lane1_across = std::atof(value().c_str()); lane1_set = true; }
    else if (a == "--lane2") { lanes.lane2_across = std::atof(value().c_str()); lane2_set = true; }
    else if (a == "--seconds") seconds = std::atof(value().c_str());
    else if (a == "--vehicles") vehicles_path = value();
    else if (a == "--start-after-log") start_after_log = value();
    else if (a == "--help" || a == "-h") return Usage(nullptr);
    else return Usage(("unknown argument " + a).c_str());
  }
  if (period_ms <= 0) return Usage("--period must be positive");
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  signal(SIGPIPE, SIG_IGN);

  // The serial radar reports lanes by their place across the road; the others by number.
  if (kind == "serial") {
    if (!lane1_set) lanes.lane1_across = -1.75;
    if (!lane2_set) lanes.lane2_across = 1.75;
  }
  std::string error;
  sim::TrafficScript traffic;
  if (!vehicles_path.empty() && !sim::LoadTrafficScript(vehicles_path, &traffic, &error)) {
    std::fprintf(stderr, "tarvelo-radar-sim: %s\n", error.c_str());
    return 2;
  }
  sim::VehicleScript script(vehicles_path.empty() ? every : 0, start, min_kmh, max_kmh, kind == "serial" ? 63 : 99);
  // The scripted vehicles enter the radar's view at their times.
  struct JoinOnExit {
    std::thread t;
    ~JoinOnExit() {
      g_stop = true;
      if (t.joinable()) t.join();
    }
  } player;
  if (!vehicles_path.empty()) {
    const char* env_root = std::getenv("TARVELO_ROOT");
    const std::string station_root = !root.empty() ? root : (env_root ? env_root : "");
    player.t = std::thread([&, station_root] {
      while (!start_after_log.empty() && !g_stop && !sim::StationLogHolds(station_root, start_after_log)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
      sim::TrafficEvents events;
      events.on_entry = [&](const sim::TrafficVehicle& v) {
        sim::RadarVehicle r;
        r.id = sim::RadarTrackOf(v.number);
        r.lane = sim::RadarLaneOfDtuLane(v.lane);
        r.speed_kmh = v.speed;
        r.range_m = start;
        script.Add(r);
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        // A lane the radar does not cover has no vehicle to count.
        if (r.lane != 0) std::printf("vehicle %d %d %d %lld\n", v.number, v.lane, v.speed, static_cast<long long>(now));
        std::fflush(stdout);
      };
      sim::PlayTraffic(traffic, events, &g_stop);
    });
  }
  int problems = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
  auto run_until_stopped = [&] {
    while (!g_stop && (seconds <= 0 || std::chrono::steady_clock::now() < deadline)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  };

  if (kind == "tcp") {
    sim::TcpRadarSimulator radar;
    if (!radar.Start(port, &error)) return std::fprintf(stderr, "tarvelo-radar-sim: %s\n", error.c_str()), 1;
    std::printf("tcp radar on 127.0.0.1:%d\n", radar.port());
    std::fflush(stdout);
    radar.RunScript(&script, lanes, period_ms);
    run_until_stopped();
    std::printf("connections %d, commands %zu\n", radar.Connections(), radar.Commands().size());
    problems = static_cast<int>(radar.Problems().size());
    radar.Stop();
  } else if (kind == "serial") {
    if (com.empty()) return Usage("--kind serial needs --com");
    sim::PtyPort pty;
    if (!pty.Open(&error) || !pty.LinkAs(com, &error, root)) {
      return std::fprintf(stderr, "tarvelo-radar-sim: %s\n", error.c_str()), 1;
    }
    std::printf("serial radar on %s (%s)\n", pty.link_path().c_str(), pty.slave_path().c_str());
    std::fflush(stdout);
    sim::SerialRadarSimulator radar(pty);
    radar.RunScript(&script, lanes, period_ms);
    run_until_stopped();
    radar.Stop();
  } else if (kind == "udp1" || kind == "udp2" || kind == "udp2w") {
    sim::UdpRadarSimulator radar(kind == "udp1" ? 1 : 2, kind == "udp2w");
    if (!radar.Start(address, port, &error)) return std::fprintf(stderr, "tarvelo-radar-sim: %s\n", error.c_str()), 1;
    std::printf("udp radar (protocol %d) on %s:%d\n", kind == "udp1" ? 1 : 2, address.c_str(), radar.port());
    std::fflush(stdout);
    radar.RunScript(&script, lanes, period_ms);
    run_until_stopped();
    for (const auto& c : radar.Commands()) std::printf("command %02X, %zu data bytes\n", c.command, c.data.size());
    problems = static_cast<int>(radar.Problems().size());
    radar.Stop();
  } else {
    return Usage("--kind is tcp, serial, udp1, udp2 or udp2w");
  }
  if (problems > 0) std::fprintf(stderr, "tarvelo-radar-sim: %d frames broke the protocol\n", problems);
  return problems > 0 ? 1 : 0;
}
