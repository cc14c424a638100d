// Thread CPU time of RecognizePlate (the plate finder and both recognisers) per frame, on
// two fixed sets of generated frames rendered once before timing:
//   BM_StationCut  - the demo station's traffic (demo/traffic/loop.txt, first 24 vehicles)
//                    cut to the camera's image region and searched in its first search
//                    region, as bench_traffic_plates reads them;
//   BM_WholeFrame  - whole 1280 x 960 frames, one of every kind the generator draws by day
//                    and one by night, as bench_plate_read reads them.
// Each iteration reads every frame of the set once; ms_per_frame is the thread CPU time
// per frame. The per-frame readings (text, kind, pass, plate box) go to the file named by
// --results FILE, to compare two builds.
//
//   bench_plate_frame [--results FILE] [benchmark options]
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fonts.h"
#include "frame_render.h"
#include "plate/plate_front.h"
#include "plate_kinds.h"
#include "support/plate_call.h"
#include "platform/ini.h"
#include "platform/text.h"
#include "traffic_scene.h"
#include "traffic_script.h"

namespace {

constexpr int kW = plategen::kFrameWidth;
constexpr int kH = plategen::kFrameHeight;

struct Case {
  std::vector<uint8_t> frame;  // kW x kH
  plate::PixelRect cut;        // frame region handed to the recogniser
  plate::PixelRect search;     // search region in cut coordinates
  int ref_width;
};

std::vector<Case> StationCases() {
  const std::string root = TARVELO_SOURCE_DIR;
  sim::TrafficScript script;
  std::string error;
  std::vector<Case> out;
  if (!sim::LoadTrafficScript(root + "/demo/traffic/loop.txt", &script, &error)) return out;
  const std::string data = root + "/demo/d/M3QT2/Data";
  auto get = [](const std::string& file, const char* section, const char* key, int def) {
    return static_cast<int>(GetPrivateProfileIntA(section, key, def, file.c_str()));
  };
  int ref_width = get(data + "/LocalMemorySet.ini", "PlateRecogInfo", "PLATE_AVERAGE_WIDTH", 160);
  if (ref_width < 100) ref_width = 160;
  for (size_t i = 0; i < script.vehicles.size() && out.size() < 24; ++i) {
    const sim::TrafficVehicle& v = script.vehicles[i];
    const std::string file = data + (v.lane == 3 ? "/PlateSet_L2.dat" : "/PlateSet_L1.dat");
    Case c;
    c.frame.resize(static_cast<size_t>(kW) * kH);
    plategen::RenderFrameInto(v.plate_seed, plategen::TrafficFrameOptions(v, kW, kH), c.frame.data(), kW);
    c.cut = {get(file, "ImageRegion", "RECT_IMAGE_LEFT", 0), get(file, "ImageRegion", "RECT_IMAGE_TOP", 0),
             get(file, "ImageRegion", "RECT_IMAGE_RIGHT", kW), get(file, "ImageRegion", "RECT_IMAGE_BOTTOM", kH)};
    const plate::PixelRect s = {get(file, "SeekRegion1", "SEEK_PLATE_LEFT", 0), get(file, "SeekRegion1", "SEEK_PLATE_TOP", 0),
                                get(file, "SeekRegion1", "SEEK_PLATE_RIGHT", kW),
                                get(file, "SeekRegion1", "SEEK_PLATE_BOTTOM", kH)};
    c.search = {s.x0 - c.cut.x0, s.y0 - c.cut.y0, s.x1 - c.cut.x0, s.y1 - c.cut.y0};
    c.ref_width = ref_width;
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<Case> WholeFrameCases() {
  std::vector<Case> out;
  for (int night = 0; night < 2; ++night)
    for (const auto& k : plategen::PlateKinds()) {
      plategen::FrameOptions options;
      options.kind = k.kind;
      options.night_chance = night ? 1.0 : 0.0;
      options.faces = plategen::FaceSet::HeldOut;
      plategen::Frame frame = plategen::RenderFrame(7000u + static_cast<uint64_t>(night) * 1000u + k.kind, options);
      Case c;
      c.frame = std::move(frame.pixels);
      c.cut = c.search = {0, 0, kW, kH};
      c.ref_width = 156;
      out.push_back(std::move(c));
    }
  return out;
}

std::vector<Case>& Station() {
  static std::vector<Case> cases = StationCases();
  return cases;
}
std::vector<Case>& Whole() {
  static std::vector<Case> cases = WholeFrameCases();
  return cases;
}

double ThreadMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// One iteration reads every frame of the set once; ms_per_frame is the thread CPU time
// per frame over all iterations.
void Run(benchmark::State& state, const std::vector<Case>& cases) {
  if (cases.empty()) {
    state.SkipWithError("no frames");
    return;
  }
  static tvtest::PlateCall caller(kW, kH);
  double ms = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    const double t0 = ThreadMs();
    for (const Case& c : cases) {
      caller.ReadCut(c.frame.data(), kW, c.cut, c.search, c.ref_width, 0);
      benchmark::DoNotOptimize(caller.info().szPlateText);
    }
    ms += ThreadMs() - t0;
    frames += static_cast<int64_t>(cases.size());
  }
  state.counters["frames"] = static_cast<double>(cases.size());
  state.counters["ms_per_frame"] = frames > 0 ? ms / static_cast<double>(frames) : 0.0;
}

void BM_StationCut(benchmark::State& state) { Run(state, Station()); }
void BM_WholeFrame(benchmark::State& state) { Run(state, Whole()); }
BENCHMARK(BM_StationCut)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WholeFrame)->Unit(benchmark::kMillisecond)->MinTime(4.0);

void WriteResults(const char* path) {
  FILE* f = std::fopen(path, "w");
  if (!f) return;
  tvtest::PlateCall caller(kW, kH);
  const std::vector<Case>* sets[2] = {&Station(), &Whole()};
  for (int s = 0; s < 2; ++s)
    for (size_t i = 0; i < sets[s]->size(); ++i) {
      const Case& c = (*sets[s])[i];
      caller.ReadCut(c.frame.data(), kW, c.cut, c.search, c.ref_width, 0);
      const auto& r = caller.info();
      const std::string text(r.szPlateText, strnlen(r.szPlateText, 14));
      std::fprintf(f, "%d %zu found %d kind %d text '%s' tall %d plate %d %d %d %d chars %d %d %d %d grey %d %d\n", s, i,
                   r.nFound, r.pl_attr, platform::Cp949ToUtf8(text).c_str(), r.szPlateText[14], r.rcPlate.x0,
                   r.rcPlate.y0, r.rcPlate.x1, r.rcPlate.y1, r.rcChars.x0, r.rcChars.y0, r.rcChars.x1, r.rcChars.y1,
                   r.nFinderGray, r.nPlateGray);
    }
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  const char* results = nullptr;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--results") == 0 && i + 1 < argc) {
      results = argv[++i];
      continue;
    }
    rest.push_back(argv[i]);
  }
  int n = static_cast<int>(rest.size());
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  plate::CreatePlateRecognizers(1, kW, kH);
  if (results) WriteResults(results);
  benchmark::Initialize(&n, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
