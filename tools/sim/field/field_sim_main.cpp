// tarvelo-field-sim: a simulated field device on a pseudo-terminal for the demo and for
// trying the station by hand. It links <root>/dev/COMn to a new pty, answers the
// station as the device would and prints every frame it receives.
//
//   tarvelo-field-sim --device ptlc|emu|emu2|fnd|ups --port COMn [--root DIR] [--seconds N]
//
// It runs until SIGINT/SIGTERM or --seconds. The exit code is 1 when a received frame
// broke the protocol.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "field_sim.h"

namespace {

std::atomic<bool> g_stop{false};
void OnSignal(int) { g_stop = true; }

int Usage(const char* why) {
  if (why) std::fprintf(stderr, "tarvelo-field-sim: %s\n", why);
  std::fprintf(stderr, "usage: tarvelo-field-sim --device ptlc|emu|emu2|fnd|ups --port COMn [--root DIR] [--seconds N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string device, port_name, root;
  long seconds = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc && (a == "--device" || a == "--port" || a == "--root" || a == "--seconds")) {
      return Usage("an option needs a value");
    }
    if (a == "--device") {
      device = argv[++i];
    } else if (a == "--port") {
      port_name = argv[++i];
    } else if (a == "--root") {
      root = argv[++i];
    } else if (a == "--seconds") {
      seconds = std::strtol(argv[++i], nullptr, 10);
    } else if (a == "--help" || a == "-h") {
      return Usage(nullptr);
    } else {
      return Usage(("unknown option " + a).c_str());
    }
  }
  if (port_name.empty()) return Usage("--port is needed");
  sim::PtyPort port;
  std::string error;
  if (!port.Open(&error) || !port.LinkAs(port_name, &error, root)) {
    std::fprintf(stderr, "tarvelo-field-sim: %s\n", error.c_str());
    return 1;
  }
  std::unique_ptr<sim::FieldDeviceSim> dev;
  if (device == "ptlc") {
    dev = std::make_unique<sim::PtlcSimulator>(port);
  } else if (device == "emu") {
    dev = std::make_unique<sim::EmuSimulator>(port);
  } else if (device == "emu2") {
    dev = std::make_unique<sim::Emu2Simulator>(port);
  } else if (device == "fnd") {
    dev = std::make_unique<sim::FndSimulator>(port);
  } else if (device == "ups") {
    dev = std::make_unique<sim::UpsSimulator>(port);
  } else {
    return Usage("--device is ptlc, emu, emu2, fnd or ups");
  }
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  dev->Start();
  std::printf("tarvelo-field-sim: %s on %s (%s)\n", device.c_str(), port.link_path().c_str(), port.slave_path().c_str());
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  size_t shown = 0;
  while (!g_stop) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto all = dev->All();
    for (; shown < all.size(); ++shown) {
      std::printf("%s %s\n", all[shown].answer ? "answer " : "command", sim::Hex(all[shown].frame.raw).c_str());
    }
    std::fflush(stdout);
    if (seconds > 0 && std::chrono::steady_clock::now() - start >= std::chrono::seconds(seconds)) break;
  }
  dev->Stop();
  const auto problems = dev->Problems();
  for (const auto& p : problems) std::fprintf(stderr, "problem: %s\n", p.c_str());
  return problems.empty() ? 0 : 1;
}
