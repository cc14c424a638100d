// Test stations for the field-equipment links: a fixture station with its settings
// loaded and the shared blocks the main dialog makes, fake windows served on a message
// thread of their own, simulated devices on pseudo-terminals, and a recording stand-in of
// the PTLC link for the preset and iris controls.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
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
#include "services/shared_memory_blocks.h"
#include "settings/local_info_set.h"
#include "settings/station_fixture.h"
#include "support/recording_window.h"
#include "support/test_support.h"

namespace fieldtest {

using Bytes = std::vector<BYTE>;
using FakeWindow = tvtest::RecordingWindow;
constexpr int kWait = 5000;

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
  bool PostAction(const char* name, field::CFieldActionThread::Job job) override {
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

}  // namespace fieldtest
