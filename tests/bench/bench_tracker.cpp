// The vehicle tracker's time per frame with five active tracks at 320 x 240, against
// the capture board's rate (30 fields a second per channel: 33.3 ms a field).
// One benchmark iteration is one frame, so the reported time is the time per frame.
//
// A vehicle drives through the junction's left lane; five tracks start on it at the
// loop and follow it, each doing the whole work of a track. A frame's work is InputFrame,
// ProcessTracks and ListActiveTracks; active_tracks is the mean number running (5).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "sdk/junction_scene.h"
#include "signal/track_analysis.h"

namespace {

constexpr double kFieldMs = 1000.0 / 30.0;

void Configure(CTrackAnalysis& t) {
  t.SBW = 40;
  t.SBH = 30;
  t.TH_DIST = 0.5f;
  t.TH_STOP_STATE = 10;
  t.STOP_TIME_DELETE = 90;
  t.BLK_PROJECTION = 0.005f;
  t.SEARCH_PROJECTION = 0.005f;
  t.TH_ABNORMAL_SPEED = 15;
  t.TH_OVER_SPEED = 30;
  t.TH_IMGDIFF = 60;
  t.TH_STOP_IMG_DIFF = 40;
  t.SEARCH_SX = -6;
  t.SEARCH_EX = 6;
  t.SEARCH_SY = -3;
  t.SEARCH_EY = 10;
  t.START_DELAY = 0;
  const double left = clsboard::JunctionScene::RoadLeft(100);
  const double width = (clsboard::JunctionScene::RoadRight(100) - left) / 3;
  t.m_Lanes[0] = {static_cast<int32_t>(left), 100, static_cast<int32_t>(left + width), 100, 0};
  const TrackPoint end[10] = {{4, 70},   {80, 70},  {160, 70},  {240, 70}, {316, 70},
                              {316, 236}, {240, 236}, {160, 236}, {80, 236}, {4, 236}};
  for (int i = 0; i < 10; ++i) t.m_ptEnd[i] = end[i];
  t.InitTracker(320, 240, 320, 240, 0, 0, 1.0);
}

// One pass of the junction: the frames from the one in which the vehicle reaches the loop.
std::vector<std::vector<BYTE>> MakePass() {
  clsboard::JunctionScene scene;
  clsboard::SimVehicleSpec v;
  v.lane = 1;
  v.start_y = 60;
  v.speed = 2.0;
  const int id = scene.AddVehicle(v);
  int64_t f = 0;
  while (scene.VehicleAt(id, f).y < 112) ++f;
  std::vector<std::vector<BYTE>> frames;
  for (int k = 0; k < 120; ++k, ++f) {
    std::vector<BYTE> frame(kTrackFrameBytes);
    scene.RenderGrey(f, frame.data(), 320);
    frames.push_back(std::move(frame));
  }
  return frames;
}

void BM_TrackerFrameFiveTracks(benchmark::State& state) {
  static const std::vector<std::vector<BYTE>> pass = MakePass();
  auto tracker = std::make_unique<CTrackAnalysis>();
  Configure(*tracker);
  size_t f = pass.size();
  double active = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    // Five tracks start on the vehicle at the loop; the pass starts again as soon as one
    // of them has ended, so that every timed frame runs five tracks.
    if (f == pass.size() || tracker->ActiveCount() < 5) {
      state.PauseTiming();
      tracker->FreeTracks();
      while (tracker->TakeOutput(nullptr) != 0) {
      }
      for (int k = 0; k < 5; ++k) tracker->AddStartRequest(0, k, 1, 0, 100);
      tracker->InputFrame(pass[0].data(), 0);
      f = 1;
      state.ResumeTiming();
    }
    tracker->InputFrame(pass[f].data(), 0);
    tracker->ProcessTracks(1);
    tracker->ListActiveTracks();
    active += tracker->ActiveCount();
    ++frames;
    ++f;
  }
  state.counters["active_tracks"] = active / std::max<int64_t>(1, frames);
  // One iteration is one frame: the Time column is the time per frame, to set against
  // the board's field period.
  state.counters["board_field_ms"] = kFieldMs;
}
BENCHMARK(BM_TrackerFrameFiveTracks)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
