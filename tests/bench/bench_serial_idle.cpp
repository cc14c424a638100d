// CPU taken by an idle serial poller: the poller and its frame assembler run over an open
// pseudo-terminal on which nothing arrives, for 5 s, and the process's CPU time is
// compared with the wall time. The poller blocks on the port, so the figure should stay
// far below 1 % of a core.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <thread>

#include "pty_port.h"
#include "services/dtu_serial_assembler.h"
#include "support/test_support.h"

namespace {

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_IdlePollerCpu(benchmark::State& state) {
  tvtest::TempStationRoot root;
  sim::PtyPort device;
  std::string error;
  if (!device.Open(&error) || !device.LinkAs("COM3", &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  CDtuSerialAssembler assembler;
  CCommThreadLink link(&assembler);
  if (!assembler.StartDtuCommThread(link, 1, "COM3")) {
    state.SkipWithError("the poller's port did not open");
    return;
  }
  double percent = 0;
  for (auto _ : state) {
    const double cpu_before = CpuSeconds();
    const auto wall_before = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
    percent = 100.0 * (CpuSeconds() - cpu_before) / wall;
  }
  state.counters["cpu_percent_of_a_core"] = percent;
}
BENCHMARK(BM_IdlePollerCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
