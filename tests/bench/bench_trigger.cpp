// Vehicles through a loop-detector station: the DTU simulator on a pseudo-terminal sends
// the entry and exit frames of 10 vehicles a second (by default), taking turns between
// camera 0 (DTU lane 1) and camera 1 (lane 3); each vehicle's camera is triggered once its
// entry frame is stored, as the DTU's loop triggers the camera. The real DTU object, camera
// driver, trigger loops and capture processes queue the vehicles; a reader drains both
// vehicle-image queues as the decision threads do.
//
// Reported: vehicles sent, queued, refused (the queues' refusal counts), lost (sent, not
// queued and not refused: must be 0), mixed (queued with the data of another vehicle:
// must be 0), and the latency from the camera trigger to the reader seeing the vehicle
// (median and 99th percentile, ms).
//
// TARVELO_BENCH_SECONDS (default 60) and TARVELO_BENCH_RATE (vehicles a second, default
// 10) change the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "camera/point_grey_class.h"
#include "dtu_sim.h"
#include "links/dtu/dtu_control.h"
#include "pty_port.h"
#include "sdk/sim_camera.h"
#include "services/file_manage.h"
#include "services/queue_head.h"
#include "services/trigger_records.h"
#include "services/vehicle_image_queue.h"
#include "settings/local_info_set.h"
#include "settings/station_fixture.h"
#include "support/test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  const int n = v != nullptr ? std::atoi(v) : 0;
  return n > 0 ? n : fallback;
}

std::string ReplaceKey(const std::string& text, const std::string& key, const std::string& value) {
  const size_t at = text.find(key + "=");
  if (at == std::string::npos) return text;
  const size_t end = text.find('\n', at);
  return text.substr(0, at) + key + "=" + value + (end == std::string::npos ? "" : text.substr(end));
}

struct Station {
  Station() : files("redlight") {
    const char* ccu = "D:/M3QT2/Data/CcuConfig.ini";
    std::string text = files.Read(ccu);
    text = ReplaceKey(text, "CAMERA1_IP", "192.168.100.101");
    text = ReplaceKey(text, "CAMERA2_IP", "192.168.100.102");
    files.Write(ccu, text);
    set.Load();
    set.nCamLoopChasun[0] = 1;
    set.nCamLoopChasun[1] = 3;
    for (const char* address : {"192.168.100.101", "192.168.100.102"}) {
      camsdk::SimCameraConfig c;
      c.address.Parse(address);
      c.width = static_cast<unsigned>(set.m_pLocalMemorySet->IMAGE_WIDTH);
      c.height = static_cast<unsigned>(set.m_pLocalMemorySet->IMAGE_HEIGHT);
      cameras.push_back(bus->AddCamera(c));
    }
    camsdk::SetBackend(bus);
    const int n = set.ENF_CAMERA_CNT;
    blocks.CreateProcessQueueInfo(QueueCountForCameras(n));
    blocks.CreateVehicleQueueInfo(QueueCountForCameras(n));
    blocks.CreateCameraDtuInfo(n);
    blocks.CreateDtuStatusInfo(n);
    blocks.CreateDtuEventInfo();
    blocks.CreateLocalStatusInfo();
    blocks.CreateLocalTrafficInfo();
    blocks.CreateTrackShareInfo(n);
    log = std::make_unique<CFileManage>(&set, 0, 0);
    driver = std::make_unique<CPointGreyClass>(&set, log.get(), nullptr);
    driver->ConnectCamerasAndStartGrab();
    std::string error;
    port.Open(&error);
    port.LinkAs("COM3", &error);
    dtu.Start();
    control = std::make_unique<CDtuControl>(&set, driver.get(), nullptr, nullptr, log.get(), nullptr, nullptr);
    set.m_nDetectStart[0] = set.m_nDetectStart[1] = 1;
  }
  ~Station() {
    control.reset();
    dtu.Stop();
    driver.reset();
    camsdk::SetBackend(nullptr);
  }

  settingstest::Station files;
  CLocalInfoSet set;
  std::shared_ptr<camsdk::SimBackend> bus = std::make_shared<camsdk::SimBackend>();
  std::vector<std::shared_ptr<camsdk::SimCamera>> cameras;
  CCreateMMF blocks;
  std::unique_ptr<CFileManage> log;
  std::unique_ptr<CPointGreyClass> driver;
  sim::PtyPort port;
  sim::DtuSimulator dtu{port};
  std::unique_ptr<CDtuControl> control;
};

// What the reader saw.
struct Seen {
  int cam;
  int index;
  char kind;
  int lane;  // from the vehicle's data
  Clock::time_point at;
};

void BM_LoopStationVehicles(benchmark::State& state) {
  const int seconds = EnvInt("TARVELO_BENCH_SECONDS", 60);
  const int rate = EnvInt("TARVELO_BENCH_RATE", 10);
  ResetQueueRefusedCounts();
  Station st;
  const int lanes[2] = {1, 3};

  std::mutex mutex;
  std::vector<Seen> seen;
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop.load()) {
      bool took = false;
      for (int cam = 0; cam < 2; ++cam) {
        VehicleQueueInfo& q = st.blocks.c_pVehicleImageQ[cam];
        VehicleQueueEntry e;
        if (!VehicleQueueTake(q, &e)) continue;
        if (e.slot != nullptr) {
          std::lock_guard<std::mutex> lock(mutex);
          seen.push_back({e.slot->cameraNo, e.slot->byTriggerIndex, e.slot->byImageKind, e.slot->byFirstDtuData[3] |
                                                                                              e.slot->bySecondDtuData[3],
                          Clock::now()});
        }
        VehicleQueueFreeSlot(q, e);
        took = true;
      }
      if (!took) std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });

  auto send = [&](int lane, int index, int inout) {
    sim::DtuVehicle v;
    v.kind = 1;
    v.inout = static_cast<uint8_t>(inout);
    v.index = static_cast<uint8_t>(index);
    v.lane = static_cast<uint8_t>(lane);
    v.speed = 80;
    st.dtu.SendVehicle(0x31, v);
  };
  auto stored = [&](int cam, int index) {
    const DtuTriggerInfo& r = st.blocks.c_CameraDtuMMF[cam].DtuDataInfo[index % 10];
    return tvtest::WaitFor([&] { return r.b2ndRecvFlag == 1 && r.byTriggerIndex == index; }, 2000);
  };

  // One priming vehicle per camera puts the capture processes in step.
  int index = 190;
  for (int cam = 0; cam < 2; ++cam) {
    send(lanes[cam], ++index, 1);
    send(lanes[cam], index, 2);
    const int primed = index;
    tvtest::WaitFor([&] { return st.driver->nOldTriggerIndex[cam] == primed; }, 5000);
  }

  // The trigger times of the vehicles not yet seen, by (camera, index); an index comes back
  // every 199 vehicles.
  std::map<std::pair<int, int>, std::deque<Clock::time_point>> shot;
  int sent = 0;
  int entries_late = 0;  // entry frames not stored within 2 s
  const auto period = std::chrono::microseconds(1000000 / rate);
  for (auto _ : state) {
    const auto start = Clock::now();
    auto next = start;
    while (Clock::now() - start < std::chrono::seconds(seconds)) {
      const int cam = sent % 2;
      index = index >= 199 ? 1 : index + 1;
      send(lanes[cam], index, 1);
      if (!stored(cam, index)) ++entries_late;
      {
        std::lock_guard<std::mutex> lock(mutex);
        shot[{cam, index}].push_back(Clock::now());
      }
      st.driver->CameraSWTrigger(cam);
      send(lanes[cam], index, 2);
      ++sent;
      next += period;
      std::this_thread::sleep_until(next);
    }
  }
  // The last vehicles settle.
  const int refused_before_settle = static_cast<int>(QueueRefusedCount(QueueKind::kVehicleImage, 0) +
                                                     QueueRefusedCount(QueueKind::kVehicleImage, 1));
  tvtest::WaitFor([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(seen.size()) + refused_before_settle >= sent;
  }, 5000);
  stop = true;
  reader.join();

  std::vector<double> latency;
  int queued = 0, mixed = 0;
  {
    std::lock_guard<std::mutex> lock(mutex);
    for (const Seen& s : seen) {
      const auto it = shot.find({s.cam, s.index});
      if (it == shot.end() || it->second.empty() || s.kind != 'F' || s.lane != lanes[s.cam]) {
        ++mixed;
        continue;
      }
      ++queued;
      latency.push_back(std::chrono::duration<double, std::milli>(s.at - it->second.front()).count());
      it->second.pop_front();
    }
  }
  const int refused = static_cast<int>(QueueRefusedCount(QueueKind::kVehicleImage, 0) +
                                       QueueRefusedCount(QueueKind::kVehicleImage, 1));
  std::sort(latency.begin(), latency.end());
  auto percentile = [&](double p) {
    if (latency.empty()) return 0.0;
    const size_t at = std::min(latency.size() - 1, static_cast<size_t>(p * static_cast<double>(latency.size() - 1)));
    return latency[at];
  };
  state.counters["sent"] = sent;
  state.counters["queued"] = queued;
  state.counters["refused"] = refused;
  state.counters["lost"] = sent - queued - refused;
  state.counters["mixed"] = mixed;
  state.counters["entries_late"] = entries_late;
  state.counters["latency_median_ms"] = percentile(0.5);
  state.counters["latency_p99_ms"] = percentile(0.99);
  // The vehicles that did not come, for the report.
  for (const auto& [key, times] : shot) {
    for (size_t i = 0; i < times.size(); ++i) {
      std::fprintf(stderr, "not queued: camera %d trigger index %d\n", key.first, key.second);
    }
  }
}
BENCHMARK(BM_LoopStationVehicles)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
