// Test stations for the DTU object: a station root with a fixture Data folder and loaded
// settings, the shared blocks the main dialog makes, a log-only file manager, fake
// windows that record what they receive, and recording doubles of the parts built on
// top of the DTU object.
#pragma once

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "links/dtu/dtu_control.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/window.h"
#include "services/file_manage.h"
#include "services/link_frame.h"
#include "services/shared_memory_blocks.h"
#include "settings/local_info_set.h"
#include "support/recording_window.h"
#include "support/test_support.h"

namespace dtutest {

using Bytes = std::vector<BYTE>;

inline Bytes Frame(BYTE opcode, const Bytes& data) { return SerialLinkFrame::Make(opcode, data); }

using FakeWindow = tvtest::RecordingWindow;

// The trigger loops as a recorder: which loop got which frame.
class RecordingTriggerLoops : public CDtuTriggerLoops {
 public:
  struct Call {
    std::string loop;
    BYTE opcode;
    Bytes data;
  };
  void ReceivedViolationVehicleData(BYTE op, BYTE n, const BYTE* d) override { Add("plain", op, n, d); }
  void ReceivedViolationVehicleData_Loop(BYTE op, BYTE n, const BYTE* d) override { Add("loop", op, n, d); }
  void ReceivedViolationVehicleData_3M(BYTE op, BYTE n, const BYTE* d) override { Add("3m", op, n, d); }
  void ReceivedViolationVehicleData_Image(BYTE op, BYTE n, const BYTE* d) override { Add("image", op, n, d); }
  void ReceivedViolationVehicleData3(BYTE op, BYTE n, const BYTE* d) override { Add("plain3", op, n, d); }
  void ReceivedViolationVehicleData_3M2(BYTE op, BYTE n, const BYTE* d) override { Add("3m2", op, n, d); }
  std::vector<Call> Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

 private:
  void Add(const char* loop, BYTE op, BYTE n, const BYTE* d) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(Call{loop, op, Bytes(d, d + n)});
  }
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
};

// The main view and the in/out lists as a recorder; the DTU's threads add, the test
// reads copies.
class RecordingView : public CDtuMainView, public CDtuInOutList {
 public:
  void DisplayLampAdValue(int camera, const BYTE* data) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lamp_.push_back({camera, Bytes(data, data + 5)});
  }
  void DisplayDtuPassCarInfo(int camera, time_t, const BYTE* data) override {
    std::lock_guard<std::mutex> lock(mutex_);
    pass_car_.push_back({camera, Bytes(data, data + 16)});
  }
  void DisplayDtuValueRight(int trigger_index, int speed) override {
    std::lock_guard<std::mutex> lock(mutex_);
    dtu_values_.push_back({'R', trigger_index, speed});
  }
  void DisplayDtuValueLeft(int trigger_index, int speed) override {
    std::lock_guard<std::mutex> lock(mutex_);
    dtu_values_.push_back({'L', trigger_index, speed});
  }
  void InsertDtuDataListOne(int camera, const DtuInfo* record, const char* text) override { Row(1, camera, record, text); }
  void InsertDtuDataListTwo(int camera, const DtuInfo* record, const char* text) override { Row(2, camera, record, text); }

  struct Shown {
    int camera;
    Bytes data;
  };
  struct ListRow {
    int list;
    int camera;
    DtuInfo record;
    std::string text;
  };
  struct DtuValue {
    char half;  // 'R' right, 'L' left
    int trigger_index;
    int speed;
  };
  std::vector<Shown> lamp() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lamp_;
  }
  std::vector<Shown> pass_car() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pass_car_;
  }
  std::vector<ListRow> rows() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return rows_;
  }
  std::vector<DtuValue> dtu_values() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dtu_values_;
  }

 private:
  void Row(int list, int camera, const DtuInfo* record, const char* text) {
    std::lock_guard<std::mutex> lock(mutex_);
    rows_.push_back({list, camera, *record, text});
  }
  mutable std::mutex mutex_;
  std::vector<Shown> lamp_, pass_car_;
  std::vector<ListRow> rows_;
  std::vector<DtuValue> dtu_values_;
};

// The WM_COPYDATA texts of a window that contain `part`.
inline size_t TextCount(const FakeWindow& window, std::string_view part) {
  size_t n = 0;
  for (const auto& m : window.Messages()) n += m.msg == WM_COPYDATA && m.text.find(part) != std::string::npos ? 1 : 0;
  return n;
}

// A station from a settings fixture, with its shared blocks and a log-only file manager.
class DtuStation {
 public:
  explicit DtuStation(const std::string& variant = "redlight") {
    namespace fs = std::filesystem;
    fs::create_directories(root.Path("d/M3QT2"));
    fs::copy(tvtest::TestDataDir() + "/settings/" + variant + "/Data", root.Path("d/M3QT2/Data"),
             fs::copy_options::recursive);
    char cwd[4096];
    old_cwd_ = getcwd(cwd, sizeof(cwd)) ? cwd : "/";
    if (chdir(root.Path("d").c_str()) != 0) old_cwd_.clear();
    set = std::make_unique<CLocalInfoSet>(platform::Edition2());
    set->Load();
    const int cameras = set->ENF_CAMERA_CNT;
    const int queues = QueueCountForCameras(cameras);
    blocks.CreateProcessQueueInfo(queues);
    blocks.CreateVehicleQueueInfo(queues);
    blocks.CreateCameraDtuInfo(cameras);
    blocks.CreateDtuStatusInfo(cameras);
    blocks.CreateDtuEventInfo();
    blocks.CreateLocalStatusInfo();
    blocks.CreateLocalTrafficInfo();
    blocks.CreateTrackShareInfo(cameras);
    files = std::make_unique<CFileManage>(set.get(), 0, 0);
  }
  ~DtuStation() {
    if (!old_cwd_.empty() && chdir(old_cwd_.c_str()) != 0) {
      // Nothing sensible to do in a destructor.
    }
  }
  DtuStation(const DtuStation&) = delete;
  DtuStation& operator=(const DtuStation&) = delete;

  // Today's system log (CP949 bytes).
  std::string SystemLog() const {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char path[128];
    std::snprintf(path, sizeof(path), "d:/System_Log/%d/%d%02d%02d.%s", t.wYear, t.wYear, t.wMonth, t.wDay,
                  set->LOCAL_ADDRESS);
    return tvtest::ReadFileBytes(platform::MapPath(path));
  }

  tvtest::TempStationRoot root;
  std::unique_ptr<CLocalInfoSet> set;
  CCreateMMF blocks;
  std::unique_ptr<CFileManage> files;

 private:
  std::string old_cwd_;
};

}  // namespace dtutest
