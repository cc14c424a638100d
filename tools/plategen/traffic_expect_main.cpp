// tarvelo-traffic-expect: prints the expected outcome of a traffic script (one line per
// vehicle: number, evidence yes|no, lane, speed, plate) under the station's car and truck
// limits, for the outcome files in demo/traffic.
//
//   tarvelo-traffic-expect SCRIPT [--car-limit KMH] [--truck-limit KMH]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "traffic_scene.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tarvelo-traffic-expect SCRIPT [--car-limit KMH] [--truck-limit KMH]\n");
    return 2;
  }
  sim::TrafficLimits limits;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    const int value = std::atoi(argv[i + 1]);
    if (a == "--car-limit") {
      limits.car = value;
    } else if (a == "--truck-limit") {
      limits.truck = value;
    } else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }
  sim::TrafficScript script;
  std::string error;
  if (!sim::LoadTrafficScript(argv[1], &script, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::fputs(sim::FormatExpectedOutcome(plategen::ExpectedOutcomeOf(script, limits)).c_str(), stdout);
  return 0;
}
