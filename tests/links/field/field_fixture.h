// Test stations for the field-equipment links: a fixture station with its settings
// loaded and the shared blocks the main dialog makes, fake windows served on a message
// thread of their own, simulated devices on pseudo-terminals, and a recording stand-in of
// the PTLC link for the preset and iris controls.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "field_sim.h"
#include "links/field/field_link.h"
#include "links/field/ptlc_commands.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/window.h"
#include "pty_port.h"
#include "sdk/sim_camera.h"
#include "links/field/iris_ctrl.h"
#include "services/shared_memory_blocks.h"
#include "settings/local_info_set.h"
#include "settings/station_fixture.h"
#include "support/recording_window.h"
#include "support/test_support.h"

namespace fieldtest {

using Bytes = std::vector<BYTE>;
using FakeWindow = tvtest::RecordingWindow;
constexpr int kWait = 20000;  // generous: the suite runs beside other builds

// A station from a settings fixture with the field blocks.
class FieldStation {
 public:
  explicit FieldStation(const std::string& variant = "redlight") : station(variant) {
    set = std::make_unique<CLocalInfoSet>(platform::Edition2());
    set->Load();
    const int cameras = set->ENF_CAMERA_CNT;
    const int units = set->ENF_THREAD_CNT > cameras ? set->ENF_THREAD_CNT : cameras;
    blocks.CreatePtlcStatusInfo(units);
    blocks.CreateEmuStatusInfo();
    blocks.CreateFndStatusInfo();
    blocks.CreateDarnoEmuStatusInfo();
    blocks.CreateLocalStatusInfo();
    blocks.CreateIrisControlInfo(cameras);
    blocks.CreateDtuStatusInfo(cameras);
  }

  // Every system log line written so far.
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
  std::string EventLog() const {
    std::string all;
    const std::string folder = station.root.Path("d/M3QT2_Log");
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) return all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
      if (entry.is_regular_file()) all += tvtest::ReadFileBytes(entry.path().string());
    }
    return all;
  }
  const char* MainTitle() const { return set->edition().window_title; }

  settingstest::Station station;
  std::unique_ptr<CLocalInfoSet> set;
  CCreateMMF blocks;
};

// A simulated device linked as a port of the station.
template <class Device>
struct SimulatedDevice {
  explicit SimulatedDevice(const char* port_name) : device(port) {
    std::string error;
    EXPECT_TRUE(port.Open(&error)) << error;
    EXPECT_TRUE(port.LinkAs(port_name, &error)) << error;
    device.Start();
  }
  ~SimulatedDevice() { device.Stop(); }
  sim::PtyPort port;
  Device device;
};

// The PTLC link as a recorder: every command, the status records a test sets, and the
// long sequences run at once or kept for the test to run.
class RecordingPtlc : public IPtlcCommands {
 public:
  struct Command {
    std::string op;  // "status", "setting", "preset", "time", "light", "ctrl"
    int port;
    std::vector<int> values;
  };
  void RequestPtlcStatusData(int port) override { Add("status", port, {}); }
  void ControlPtlcSettingData(int port, BYTE flash) override { Add("setting", port, {flash}); }
  void ControlPtlcPresetData(int port, int pan, int tilt, int zoom, int focus, int iris) override {
    Add("preset", port, {pan, tilt, zoom, focus, iris});
  }
  void ControlPtlcTimeData(int port, BYTE item, BYTE direction, BYTE time) override {
    Add("time", port, {item, direction, time});
  }
  void ControlPtlcLightOnTime(int port, int light, int on_time) override { Add("light", port, {light, on_time}); }
  void ControlPtlcCtrlData(int port, int value) override { Add("ctrl", port, {value}); }
  void SetLaneChange(int port, int value) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lane_change_[port & 3] = value;
  }
  bool StatusRecord(int port, PtlcStatusInfo* out) override {
    std::lock_guard<std::mutex> lock(mutex_);
    *out = records_[port & 3];
    return true;
  }
  void CancelActions(const void*) override {}
  bool PostAction(const char* name, field::CFieldActionThread::Job job, const void*) override {
    std::lock_guard<std::mutex> lock(mutex_);
    actions_.push_back(name ? name : "");
    jobs_.push_back(std::move(job));
    return true;
  }

  // --- Test side.
  void SetRecord(int port, int status_info, int pan = 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    records_[port & 3].byStatusInfo = static_cast<BYTE>(status_info);
    records_[port & 3].wValue[0] = static_cast<WORD>(pan);
  }
  // Runs the kept sequences (their pauses on the current clock).
  void RunActions() {
    std::vector<field::CFieldActionThread::Job> jobs;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs.swap(jobs_);
    }
    platform::StopToken token;
    for (auto& job : jobs) job(token);
  }
  std::vector<Command> Commands() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
  }
  std::vector<Command> Of(const std::string& op) const {
    std::vector<Command> out;
    for (const auto& c : Commands()) {
      if (c.op == op) out.push_back(c);
    }
    return out;
  }
  std::vector<std::string> Actions() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return actions_;
  }
  int LaneChange(int port) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lane_change_[port & 3];
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    commands_.clear();
    actions_.clear();
    jobs_.clear();
  }

 private:
  void Add(const char* op, int port, std::vector<int> values) {
    std::lock_guard<std::mutex> lock(mutex_);
    commands_.push_back(Command{op, port, std::move(values)});
  }
  mutable std::mutex mutex_;
  std::vector<Command> commands_;
  std::vector<std::string> actions_;
  std::vector<field::CFieldActionThread::Job> jobs_;
  PtlcStatusInfo records_[4] = {};
  int lane_change_[4] = {};
};

inline std::vector<int> V(std::initializer_list<int> v) { return std::vector<int>(v); }

// A fake clock that runs on its own, 50 times faster than real time, so that the pauses
// of the controls pass at once while the time of day stays where a test puts it (a
// minute of station time takes 1.2 s).
class RunningFakeClock {
 public:
  explicit RunningFakeClock(const SYSTEMTIME& start) : clock_(start) {
    platform::SetCurrentClock(&clock_);
    thread_ = std::thread([this] {
      while (!stop_) {
        clock_.Advance(5);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
    });
  }
  ~RunningFakeClock() {
    stop_ = true;
    thread_.join();
    platform::SetCurrentClock(nullptr);
  }
  void SetTime(int hour, int minute = 0) { clock_.SetLocalTime(platform::MakeSystemTime(2025, 6, 2, hour, minute)); }
  platform::FakeClock& clock() { return clock_; }

 private:
  platform::FakeClock clock_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A scene of one grey level.
class FlatScene : public camsdk::SceneSource {
 public:
  explicit FlatScene(int grey) : grey_(grey) {}
  void Render(uint64_t, unsigned width, unsigned height, uint8_t* pixels) override {
    std::memset(pixels, grey_.load(), static_cast<size_t>(width) * height);
  }
  void SetGrey(int grey) { grey_ = grey; }

 private:
  std::atomic<int> grey_;
};

// A simulated camera in free run, read directly.
class SimulatedCamera {
 public:
  SimulatedCamera(int grey, unsigned width = 64, unsigned height = 48) : scene(std::make_shared<FlatScene>(grey)) {
    camsdk::SimCameraConfig c;
    EXPECT_TRUE(c.address.Parse("192.168.100.101"));
    c.width = width;
    c.height = height;
    c.scene = scene;
    c.trigger_on = false;
    camera = std::make_shared<camsdk::SimCamera>(c);
    EXPECT_EQ(camera->Connect(), camsdk::ErrorType::kOk);
    EXPECT_EQ(camera->StartCapture(), camsdk::ErrorType::kOk);
  }
  ~SimulatedCamera() {
    camera->StopCapture();
    camera->Disconnect();
  }
  // The next frame's pixels.
  std::vector<BYTE> Frame() {
    camsdk::Image image;
    EXPECT_EQ(camera->Retrieve(&image, 1000), camsdk::ErrorType::kOk);
    const BYTE* p = image.GetData();
    return std::vector<BYTE>(p, p + static_cast<size_t>(image.GetCols()) * image.GetRows());
  }
  int Width() const { return static_cast<int>(camera->width()); }
  int Height() const { return static_cast<int>(camera->height()); }

  std::shared_ptr<FlatScene> scene;
  std::shared_ptr<camsdk::SimCamera> camera;
};

// The camera operations of the iris control over simulated cameras (shutter levels as
// the camera driver sets them), recording every call.
class RecordingIrisCamera : public IIrisCamera {
 public:
  void SetCamera(int index, camsdk::SimCamera* camera) { cameras_[index & 3] = camera; }
  void CameraShutterControl(int camera, int level) override {
    static const unsigned kValues[6] = {87, 44, 29, 22, 17, 14};
    Add("shutter", camera, level);
    if (cameras_[camera & 3] != nullptr && level >= 1 && level <= 6) {
      camsdk::Property p(camsdk::PropertyType::kShutter);
      p.valueA = kValues[level - 1];
      cameras_[camera & 3]->SetProperty(p);
    }
  }
  void CameraGetShutter(int camera) override { Add("getshutter", camera, 0); }
  void CameraGainControl(int camera, int gain) override { Add("gain", camera, gain); }
  void CameraGetGain(int camera) override { Add("getgain", camera, 0); }
  void CameraSWTrigger(int camera) override { Add("trigger", camera, 0); }
  void CameraSetEvent(int camera) override { Add("event", camera, 0); }
  std::vector<std::string> Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

 private:
  void Add(const char* what, int camera, int value) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::string(what) + " " + std::to_string(camera) + " " + std::to_string(value));
  }
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  camsdk::SimCamera* cameras_[4] = {};
};

class RecordingDtu : public IIrisDtu {
 public:
  void ControlDtuSettingData(int unit) override { sent.push_back(unit); }
  void ControlDtuSettingData3(int unit) override { sent.push_back(unit); }
  std::vector<int> sent;
};

}  // namespace fieldtest
