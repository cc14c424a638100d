// A station for the main dialog's tests: a fixture station root, a fake clock whose sleeps
// on the dialog's thread move it at once, fake companion and watchdog windows, recording
// doubles of the parts that the main dialog reaches through its interfaces, and the main
// dialog itself on a message loop of the test.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/tarvelo_dlg.h"
#include "links/dtu/dtu_control.h"
#include "platform/clock.h"
#include "platform/edition.h"
#include "platform/window.h"
#include "settings/local_info_set.h"
#include "settings/station_fixture.h"
#include "support/recording_window.h"
#include "support/test_support.h"

namespace apptest {

// The station clock of the tests. Sleeps of the thread that runs the main dialog advance
// the clock at once (its pauses pass in no real time); other threads sleep until the test
// advances it.
class StationClock : public platform::FakeClock {
 public:
  explicit StationClock(const SYSTEMTIME& start) : platform::FakeClock(start) {}
  void AutoAdvanceOn(std::thread::id id) { auto_thread_ = id; }
  void SleepMs(DWORD ms) override {
    if (std::this_thread::get_id() == auto_thread_.load()) {
      Advance(ms);
    } else {
      platform::FakeClock::SleepMs(ms);
    }
  }

 private:
  std::atomic<std::thread::id> auto_thread_{};
};

// The calls the doubles received, as texts such as "TrackingStartIndex(0,3,5)".
class CallLog {
 public:
  void Add(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
  }
  std::vector<std::string> Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  bool Has(const std::string& call) const {
    for (const std::string& c : Calls())
      if (c == call) return true;
    return false;
  }
  size_t Count(const std::string& prefix) const {
    size_t n = 0;
    for (const std::string& c : Calls()) n += c.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

template <typename... Args>
std::string Call(const char* name, Args... args) {
  std::ostringstream out;
  out << name << "(";
  int i = 0;
  ((out << (i++ ? "," : "") << args), ...);
  out << ")";
  return out.str();
}

class FakeSignalViolation : public CSignalViolationPort {
 public:
  explicit FakeSignalViolation(CallLog& log) : log_(log) {}
  void TrackingStartIndex(int c, int t, int l) override { log_.Add(Call("TrackingStartIndex", c, t, l)); }
  void TrackingResultRecv(int c) override { log_.Add(Call("TrackingResultRecv", c)); }
  void TrackingDropped(int c, int t) override { log_.Add(Call("TrackingDropped", c, t)); }
  void RedLampRecordFailed(int c, int t, bool logged) override {
    log_.Add(Call("RedLampRecordFailed", c, t, logged ? 1 : 0));
  }
  void MakeSignalViolationResult(int c, int s) override { log_.Add(Call("MakeSignalViolationResult", c, s)); }
  void CheckSignalLampKind(int c, BYTE l) override { log_.Add(Call("CheckSignalLampKind", c, int(l))); }
  void SignalLampCycleCheck(int c, BYTE l, char r, int32_t t, BYTE b) override {
    log_.Add(Call("SignalLampCycleCheck", c, int(l), r, t, int(b)));
  }
  void CheckFourLampError(int t) override { log_.Add(Call("CheckFourLampError", t)); }
  void SetLampModelState(int n, int b) override { log_.Add(Call("SetLampModelState", n, b)); }

 private:
  CallLog& log_;
};

class FakeStatusWindow : public CStatusWindowPort {
 public:
  explicit FakeStatusWindow(CallLog& log) : log_(log) {}
  void SendTrafficRecord() override { log_.Add("SendTrafficRecord()"); }
  void ResetTrafficStatistics() override { log_.Add("ResetTrafficStatistics()"); }
  void ClearTrackCounters() override { log_.Add("ClearTrackCounters()"); }
  void CheckChildrenSafeTime() override { log_.Add("CheckChildrenSafeTime()"); }

 private:
  CallLog& log_;
};

class FakeEvidence : public CEvidencePort {
 public:
  explicit FakeEvidence(CallLog& log) : log_(log) {}
  void InitLaneVehicleInfo() override { log_.Add("InitLaneVehicleInfo()"); }
  void CheckSignalFaultStop() override { log_.Add("CheckSignalFaultStop()"); }
  void MovePassVehicleFileToDelete(int c) override { log_.Add(Call("MovePassVehicleFileToDelete", c)); }
  void LoadFileDiviationImage() override { log_.Add("LoadFileDiviationImage()"); }
  int FileDiviationImage(int i) const override { return 10 + i; }

 private:
  CallLog& log_;
};

// The field side of the start-up steps: the camera control dialog with its preset
// control, and the iris control. A preset move ends at the first look; the day or night
// focus preset is sent and ends at once.
class FakeFieldSide : public CCameraControlPort, public CPresetPort, public CIrisPort {
 public:
  FakeFieldSide(CallLog& log, CLocalInfoSet** settings) : log_(log), settings_(settings) {}
  // Camera control.
  void SetCurrentCamera(BYTE c) override { log_.Add(Call("SetCurrentCamera", int(c))); }
  void TargetLaneChange(int e, char l) override { log_.Add(Call("TargetLaneChange", e, l)); }
  void ShowDtuControlSetting(int c) override { log_.Add(Call("ShowDtuControlSetting", c)); }
  void ChangeEnforceSpeed(int k) override { log_.Add(Call("ChangeEnforceSpeed", k)); }
  CPresetPort* PresetControl() override { return this; }
  // Preset control.
  int PresetDone(int camera) override {
    CLocalInfoSet* s = *settings_;
    if (s && LoadState(s->nInitStep[camera]) == 0) StoreState(s->nPresetState[camera], 113);
    return 1;
  }
  int FocusState(int camera) override { return focus_[camera].load(); }
  void Preset_Change(int c, int p, int t, int f) override { log_.Add(Call("Preset_Change", c, p, t, f)); }
  void SetDayFocus(int camera) override { Focus(camera, "SetDayFocus"); }
  void SetNightFocus(int camera) override { Focus(camera, "SetNightFocus"); }
  void ClearLightState(int camera) override {
    focus_[camera] = 0;
    log_.Add(Call("ClearLightState", camera));
  }
  void ChangeDayMode(int c) override { log_.Add(Call("ChangeDayMode", c)); }
  void ChangeNightMode(int c) override { log_.Add(Call("ChangeNightMode", c)); }
  // Iris control.
  void IrisControlByPlate(int c, int b) override { log_.Add(Call("IrisControlByPlate", c, b)); }
  void CtrlForIrisClose4NotPlate(int c) override { log_.Add(Call("CtrlForIrisClose4NotPlate", c)); }
  void SetUserControl(int c, int v) override { log_.Add(Call("SetUserControl", c, v)); }
  void SetLightState(int c, int v) override { log_.Add(Call("SetLightState", c, v)); }
  int IrisState(int) override { return 3; }

 private:
  static int LoadState(int& w) { return std::atomic_ref<int>(w).load(); }
  static void StoreState(int& w, int v) { std::atomic_ref<int>(w).store(v); }
  void Focus(int camera, const char* name) {
    log_.Add(Call(name, camera));
    if (CLocalInfoSet* s = *settings_) StoreState(s->nPresetState[camera], 0);
    focus_[camera] = 2;
  }
  CallLog& log_;
  CLocalInfoSet** settings_;
  std::atomic<int> focus_[4] = {};
};

// A fixture station with the main dialog on a loop of the test's thread.
class AppStation {
 public:
  // variant: "redlight" or "speed". The DTU, EMU and PTLC ports point at nothing, so that
  // no test meets a real serial port; `edit` may change the fixture files before anything loads.
  // With `make_dialog` false the test runs the dialog itself (on a thread of its own) and
  // the DTU ports stay as the fixture names them.
  explicit AppStation(const std::string& variant, const std::function<void(settingstest::Station&)>& edit = {},
                      const SYSTEMTIME& start = platform::MakeSystemTime(2025, 4, 12, 10, 0, 0),
                      bool make_dialog = true)
      : station(variant), clock(start) {
    if (make_dialog) {
      std::string ccu = station.Read(kCcu);
      for (const char* key : {"DTU_SPORT", "DTU_SPORT2", "DTU_SPORT3", "DTU_SPORT4", "EMU_SPORT", "PTLC_SPORT1",
                              "PTLC_SPORT2", "PTLC_SPORT3", "PTLC_SPORT4"}) {
        ccu = settingstest::ReplaceLine(ccu, key, std::string(key) + "=/nonexistent/" + key);
      }
      station.Write(kCcu, ccu);
    }
    // The camera calibrations the decision engine loads at its start.
    for (const char* file : {"D:/M3QT2/Data/PanTilt_1.set", "D:/M3QT2/Data/PanTilt_2.set"})
      station.Write(file, kCalibration);
    if (edit) edit(station);
    platform::SetCurrentClock(&clock);
    if (!make_dialog) return;
    clock.AutoAdvanceOn(std::this_thread::get_id());
    loop.BindToCurrentThread();
    dlg = std::make_unique<CTarveloDlg>(platform::Edition2(), loop);
  }
  ~AppStation() {
    dlg.reset();
    companions.clear();
    platform::SetCurrentClock(nullptr);
  }
  AppStation(const AppStation&) = delete;
  AppStation& operator=(const AppStation&) = delete;

  // The start-up steps the handlers need: settings, logs, blocks, cameras, DTU links and
  // the folder tree.
  void PrepareHandlers() {
    CTarveloDlg& d = *dlg;
    d.SetBinPath();
    d.CreateSettings();
    d.CreateFileManage();
    d.CreateLocalStatusBlock();
    d.CreateSharedBlocks();
    d.CreateCameras();
    d.CreateSerialPoller();
    d.CreateDtuLinks();
    d.CreateViolationDecision();
    d.CreateDirectoryTree();
    d.m_pDtuControl->InitDtuTxQueues();
  }

  // Fake companion windows and the watchdog, found by their titles.
  tvtest::RecordingWindow& Window(const char* title) {
    for (auto& w : companions)
      if (platform::GetWindowTitle(w->hwnd()) == title) return *w;
    companions.push_back(std::make_unique<tvtest::RecordingWindow>(title, 1));
    return *companions.back();
  }

  // The frames waiting on a DTU link, each as its opcode and data.
  std::vector<std::vector<BYTE>> DtuFrames(int link) {
    std::vector<std::vector<BYTE>> out;
    for (const DtuTxEntry& e : dlg->m_pDtuControl->TxQueueFrames(link))
      out.emplace_back(e.byFrame + 2, e.byFrame + e.nLength - 4);
    return out;
  }

  std::string SystemLog() const {
    std::string all;
    const std::string folder = station.root.Path("d/System_Log");
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) return all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec))
      if (entry.is_regular_file()) all += tvtest::ReadFileBytes(entry.path().string());
    return all;
  }
  std::string ConfigIni() const { return station.Read(kConfig); }
  CLocalInfoSet& Settings() { return *dlg->m_pEnforceSet; }

  // A camera on a 6.3 m pole, tilted down and panned a little.
  static constexpr const char* kCalibration =
      "Ccdxlen = 6.400000\nCcdylen = 4.800000\nXc = 1.200000\nYc = -2.000000\nZc = 6.300000\n"
      "PAN = 0.050000\nTILT = 0.350000\nFOCUS = 16.000000\n\nREAL_X = 0\nREAL_Y = 0\n\n"
      "LEFT_X = 40\nLEFT_Y = 200\n\n\n";
  static constexpr const char* kCcu = "D:/M3QT2/Data/CcuConfig.ini";
  static constexpr const char* kConfig = "D:/M3QT2/Data/ConfigInfoSetup.ini";
  static constexpr const char* kMemory = "D:/M3QT2/Data/LocalMemorySet.ini";

  settingstest::Station station;
  StationClock clock;
  platform::MessageLoop loop;
  std::vector<std::unique_ptr<tvtest::RecordingWindow>> companions;
  std::unique_ptr<CTarveloDlg> dlg;
};

// Sets "key=value" in a fixture file.
inline void SetKey(settingstest::Station& station, const char* file, const char* key, const std::string& value) {
  station.Write(file, settingstest::ReplaceLine(station.Read(file), key, std::string(key) + "=" + value));
}

}  // namespace apptest
