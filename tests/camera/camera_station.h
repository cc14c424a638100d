// A station for the camera driver's tests: the settings fixture loaded in a temporary
// station root, the shared blocks the main dialog would have made, simulated cameras on
// a bus of the test's own, a fake watchdog window and a capture process that records
// every frame it is handed.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camera/capture_process.h"
#include "camera/point_grey_class.h"
#include "platform/window.h"
#include "sdk/sim_camera.h"
#include "services/file_manage.h"
#include "settings/local_info_set.h"
#include "settings/station_fixture.h"
#include "support/recording_window.h"
#include "support/test_support.h"

namespace cameratest {

// One frame handed to the capture interface.
struct CapturedFrame {
  std::string method;
  int camera = -1;
  std::string thread;  // name of the thread that handed it over
  std::vector<BYTE> pixels;
};

// Records every call; copies the whole nFrameSize bytes of each frame, so that a frame
// shorter than nFrameSize shows under the address sanitizer.
class RecordingCapture : public ICaptureProcess {
 public:
  explicit RecordingCapture(size_t frame_bytes) : frame_bytes_(frame_bytes) {}
  void CaptureImagePocess1(BYTE c, BYTE* p) override { Record("CaptureImagePocess1", c, p); }
  void CaptureImagePocess2(BYTE c, BYTE* p) override { Record("CaptureImagePocess2", c, p); }
  void CaptureImagePocess1_Loop(BYTE c, BYTE* p) override { Record("CaptureImagePocess1_Loop", c, p); }
  void CaptureImagePocess2_Loop(BYTE c, BYTE* p) override { Record("CaptureImagePocess2_Loop", c, p); }
  void CaptureImagePocess1_3M(BYTE c, BYTE* p) override { Record("CaptureImagePocess1_3M", c, p); }
  void CaptureImagePocess2_3M(BYTE c, BYTE* p) override { Record("CaptureImagePocess2_3M", c, p); }

  std::vector<CapturedFrame> Frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_.size();
  }
  bool WaitForCount(size_t n, int timeout_ms = 5000) {
    return tvtest::WaitFor([&] { return Count() >= n; }, timeout_ms);
  }

 private:
  void Record(const char* method, BYTE camera, BYTE* pixels) {
    CapturedFrame f;
    f.method = method;
    f.camera = camera;
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    f.thread = name;
    f.pixels.assign(pixels, pixels + frame_bytes_);
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.push_back(std::move(f));
  }

  size_t frame_bytes_;
  std::mutex mutex_;
  std::vector<CapturedFrame> frames_;
};

// The watchdog "Quorrel": records the messages it is sent and answers 1.
class FakeWatchdog : public tvtest::RecordingWindow {
 public:
  FakeWatchdog() : tvtest::RecordingWindow(kWatchdogWindowTitle, 1) {}
};

// The loaded fixture station with its blocks and a simulated camera bus.
class CameraStation {
 public:
  // variant: "redlight" (two cameras, loop detectors) or "speed" (one camera, radar).
  // camera_ips: CAMERA1_IP, CAMERA2_IP, ... written into CcuConfig.ini before loading.
  explicit CameraStation(const std::string& variant = "redlight",
                         const std::vector<std::string>& camera_ips = {"192.168.100.101", "192.168.100.102"})
      : station(variant) {
    std::string ccu = station.Read(kCcu);
    for (size_t k = 0; k < camera_ips.size(); ++k) {
      const std::string key = "CAMERA" + std::to_string(k + 1) + "_IP";
      ccu = settingstest::ReplaceLine(ccu, key, key + "=" + camera_ips[k]);
    }
    station.Write(kCcu, ccu);
    set.Load();
    camsdk::SetBackend(bus);
  }
  ~CameraStation() { camsdk::SetBackend(nullptr); }
  CameraStation(const CameraStation&) = delete;
  CameraStation& operator=(const CameraStation&) = delete;

  // Frames of width x height and image regions of the whole frame (smaller than the
  // fixture's, for quick tests).
  void UseFrameSize(int width, int height) {
    set.m_pLocalMemorySet->IMAGE_WIDTH = width;
    set.m_pLocalMemorySet->IMAGE_HEIGHT = height;
    for (int i = 0; i < 4; ++i) {
      set.RECT_IMAGE_LEFT[i] = set.RECT_IMAGE_TOP[i] = 0;
      set.RECT_IMAGE_RIGHT[i] = width;
      set.RECT_IMAGE_BOTTOM[i] = height;
    }
  }

  // The blocks the main dialog makes before the driver.
  void CreateBlocks() {
    const int n = set.ENF_CAMERA_CNT;
    const int q = QueueCountForCameras(n);
    blocks.CreateProcessQueueInfo(q);
    blocks.CreateVehicleQueueInfo(q);
    blocks.CreateCameraDtuInfo(n);
    blocks.CreateLocalStatusInfo();
    blocks.CreateTrackShareInfo(n);
  }

  // A simulated camera at `address` with the frame size of the settings.
  std::shared_ptr<camsdk::SimCamera> AddCamera(const char* address) {
    camsdk::SimCameraConfig c;
    EXPECT_TRUE(c.address.Parse(address)) << address;
    c.width = static_cast<unsigned>(set.m_pLocalMemorySet->IMAGE_WIDTH);
    c.height = static_cast<unsigned>(set.m_pLocalMemorySet->IMAGE_HEIGHT);
    return bus->AddCamera(c);
  }

  // Builds the driver over the blocks, with the recording capture process.
  CPointGreyClass& MakeDriver() {
    CreateBlocks();
    log = std::make_unique<CFileManage>(&set, 0, 0);
    driver = std::make_unique<CPointGreyClass>(&set, log.get(), nullptr);
    capture = std::make_unique<RecordingCapture>(static_cast<size_t>(driver->nFrameSize));
    driver->SetCaptureProcess(capture.get());
    return *driver;
  }

  // Every system log line written so far (all day files).
  std::string SystemLog() const {
    std::string all;
    const std::string folder = station.root.Path("d/System_Log");
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) return all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
      if (entry.is_regular_file()) all += tvtest::ReadFileBytes(entry.path().string());
    }
    return all;
  }

  static constexpr const char* kCcu = "D:/M3QT2/Data/CcuConfig.ini";

  settingstest::Station station;
  CLocalInfoSet set;
  std::shared_ptr<camsdk::SimBackend> bus = std::make_shared<camsdk::SimBackend>();
  CCreateMMF blocks;
  std::unique_ptr<CFileManage> log;
  std::unique_ptr<RecordingCapture> capture;
  std::unique_ptr<CPointGreyClass> driver;  // destroyed first: it stops the grab threads
};

}  // namespace cameratest
