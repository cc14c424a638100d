// Loading a complete station's settings (the red-light fixture: ConfigInfoSetup.ini,
// LocalMemorySet.ini, CcuConfig.ini, two plate region files and the test-car list).
// Argument 0: files just copied, which the INI reader reads again at every key while their
// change time is younger than its 2 s window; 1: files that have settled, as on a station.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "settings/local_info_set.h"
#include "support/test_support.h"

namespace {

void BM_LoadCompleteStation(benchmark::State& state) {
  tvtest::TempStationRoot root;
  std::filesystem::create_directories(root.Path("d/M3QT2"));
  std::filesystem::copy(tvtest::TestDataDir() + "/settings/redlight/Data", root.Path("d/M3QT2/Data"),
                        std::filesystem::copy_options::recursive);
  char cwd[4096];
  const std::string old_cwd = getcwd(cwd, sizeof(cwd)) ? cwd : "/";
  if (chdir(root.Path("d").c_str()) != 0) {
    state.SkipWithError("cannot enter the station drive");
    return;
  }
  IniWarningSink old = SetIniWarningSink([](std::string_view) {});
  if (state.range(0) == 1) {
    // One load writes the keys the fixture lacks; then the files are left to settle.
    CLocalInfoSet first(platform::Edition2());
    first.Load();
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  }
  for (auto _ : state) {
    auto* set = new CLocalInfoSet(platform::Edition2());
    set->Load();
    benchmark::DoNotOptimize(set->CAR_SPEED_LIMIT);
    delete set;
  }
  SetIniWarningSink(std::move(old));
  if (chdir(old_cwd.c_str()) != 0) state.SkipWithError("cannot restore the directory");
}
BENCHMARK(BM_LoadCompleteStation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
