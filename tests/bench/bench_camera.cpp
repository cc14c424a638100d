// Frames per second through the camera driver: a simulated camera in free run (a new
// frame for every retrieval) feeds grab loop one, which converts each frame to 8-bit
// grey and hands it to a capture process that only counts it; the figure is the frames
// the capture process receives per second, at 1280 x 960 and at the 3-megapixel size
// 2048 x 1536. For comparison, the simulated camera alone (retrieval and conversion
// without the driver) and the round trip of one software trigger to the capture process.
// A real camera gives 30 frames a second; the simulation must stay far above that.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

#include "camera/capture_process.h"
#include "camera/point_grey_class.h"
#include "platform/paths.h"
#include "sdk/sim_camera.h"
#include "services/file_manage.h"
#include "settings/local_info_set.h"
#include "support/test_support.h"

namespace {

// Counts the frames it is handed.
class CountingCapture : public ICaptureProcess {
 public:
  void CaptureImagePocess1(BYTE, BYTE* p) override { Count(p); }
  void CaptureImagePocess2(BYTE, BYTE* p) override { Count(p); }
  void CaptureImagePocess1_Loop(BYTE, BYTE* p) override { Count(p); }
  void CaptureImagePocess2_Loop(BYTE, BYTE* p) override { Count(p); }
  void CaptureImagePocess1_3M(BYTE, BYTE* p) override { Count(p); }
  void CaptureImagePocess2_3M(BYTE, BYTE* p) override { Count(p); }

  // Waits until `n` frames have arrived in all.
  void WaitFor(uint64_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [&] { return count_ >= n; });
  }
  uint64_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }

 private:
  void Count(BYTE* pixels) {
    benchmark::DoNotOptimize(pixels[0]);
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  uint64_t count_ = 0;
};

// One physical camera at 192.168.100.101 on a simulated bus, a settings object filled
// by hand, the shared blocks and the driver with its grab thread running.
struct Rig {
  Rig(unsigned width, unsigned height, bool free_run) {
    platform::CreateDirectoryTree("D:/M3QT2/Data");
    set.m_pLocalMemorySet = new CLocalMemorySet("D:/M3QT2/Data/LocalMemorySet.ini");
    set.m_pCcuConfigSet = new CCcuConfigSet("D:/M3QT2/Data/CcuConfig.ini");
    std::snprintf(set.m_pCcuConfigSet->CAMERA_IP[0], 32, "192.168.100.101");
    std::snprintf(set.LOCAL_ADDRESS, sizeof(set.LOCAL_ADDRESS), "B0001");
    set.ENF_THREAD_CNT = 1;
    set.ENF_CAMERA_CNT = 1;
    set.DETECTOR_KIND = 2;
    set.OPERATION_MODE = 1;
    set.m_pLocalMemorySet->CAMERA_SN = 2;
    set.m_pLocalMemorySet->IMAGE_WIDTH = static_cast<int>(width);
    set.m_pLocalMemorySet->IMAGE_HEIGHT = static_cast<int>(height);
    set.RECT_IMAGE_RIGHT[0] = 1024;
    set.RECT_IMAGE_BOTTOM[0] = 960;
    set.m_bContImage[0] = 1;  // continuous imaging: every frame is wanted

    camsdk::SimCameraConfig config;
    config.address.Parse("192.168.100.101");
    config.width = width;
    config.height = height;
    config.trigger_on = !free_run;
    sim = bus->AddCamera(config);
    camsdk::SetBackend(bus);

    blocks.CreateProcessQueueInfo(1);
    blocks.CreateVehicleQueueInfo(1);
    blocks.CreateCameraDtuInfo(1);
    blocks.CreateLocalStatusInfo();
    blocks.CreateTrackShareInfo(1);
    log = std::make_unique<CFileManage>(&set, 0, 0);
    driver = std::make_unique<CPointGreyClass>(&set, log.get(), nullptr);
    driver->SetCaptureProcess(&capture);
    driver->ConnectCamerasAndStartGrab();
  }
  ~Rig() {
    driver.reset();
    camsdk::SetBackend(nullptr);
  }

  tvtest::TempStationRoot root;
  CLocalInfoSet set;
  std::shared_ptr<camsdk::SimBackend> bus = std::make_shared<camsdk::SimBackend>();
  std::shared_ptr<camsdk::SimCamera> sim;
  CCreateMMF blocks;
  std::unique_ptr<CFileManage> log;
  CountingCapture capture;
  std::unique_ptr<CPointGreyClass> driver;
};

constexpr uint64_t kFramesPerIteration = 30;

void BM_DriverFreeRunToCapture(benchmark::State& state) {
  Rig rig(static_cast<unsigned>(state.range(0)), static_cast<unsigned>(state.range(1)), true);
  uint64_t target = rig.capture.count();
  for (auto _ : state) {
    target += kFramesPerIteration;
    rig.capture.WaitFor(target);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kFramesPerIteration));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFramesPerIteration * state.range(0) *
                                               state.range(1)));
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations() * kFramesPerIteration),
                                             benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DriverFreeRunToCapture)->Args({1280, 960})->Args({2048, 1536})->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DriverSoftwareTriggerRoundTrip(benchmark::State& state) {
  Rig rig(static_cast<unsigned>(state.range(0)), static_cast<unsigned>(state.range(1)), false);
  uint64_t target = rig.capture.count();
  for (auto _ : state) {
    rig.driver->CameraSWTrigger(0);
    rig.capture.WaitFor(++target);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DriverSoftwareTriggerRoundTrip)
    ->Args({1280, 960})
    ->Args({2048, 1536})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

void BM_SimCameraRetrieveAndConvert(benchmark::State& state) {
  tvtest::TempStationRoot root;
  auto bus = std::make_shared<camsdk::SimBackend>();
  camsdk::SimCameraConfig config;
  config.address.Parse("192.168.100.101");
  config.width = static_cast<unsigned>(state.range(0));
  config.height = static_cast<unsigned>(state.range(1));
  config.trigger_on = false;
  auto sim = bus->AddCamera(config);
  camsdk::SetBackend(bus);
  camsdk::Camera camera;
  camsdk::Guid guid = sim->guid();
  camera.Connect(&guid);
  camera.StartCapture();
  camsdk::Image grey;
  for (auto _ : state) {
    camsdk::Image raw;
    camera.RetrieveBuffer(&raw);
    raw.Convert(camsdk::PixelFormat::kMono8, &grey);
    benchmark::DoNotOptimize(grey.GetData()[0]);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  camera.Disconnect();
  camsdk::SetBackend(nullptr);
}
BENCHMARK(BM_SimCameraRetrieveAndConvert)->Args({1280, 960})->Args({2048, 1536})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
