// Test stations for the radar links: a station root with the speed fixture's Data folder
// and loaded settings, RADARPROCESSINFO for the cameras, a log-only file manager, and
// recording doubles of what the links hand on (trigger sink, main view, window lists).
#pragma once

#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "links/radar/radar_interfaces.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "services/file_manage.h"
#include "services/shared_memory_blocks.h"
#include "settings/local_info_set.h"
#include "support/test_support.h"

namespace radartest {

struct Sent {
  int link;
  RadarSpeedTrigger trigger;
};

class RecordingSink : public CRadarTriggerSink {
 public:
  void SendSpeedTrigger(int dtu_link, const RadarSpeedTrigger& trigger) override {
    std::lock_guard<std::mutex> lock(mutex_);
    sent_.push_back({dtu_link, trigger});
  }
  std::vector<Sent> All() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }
  size_t Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_.size();
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    sent_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Sent> sent_;
};

class RecordingView : public CRadarMainView {
 public:
  struct Shown {
    int place;  // 1 or 2
    int id;
    double across, along;
  };
  void DisplayRadarTargetText(int id, double across, double along) override { Add(1, id, across, along); }
  void DisplayRadarTargetTextTwo(int id, double across, double along) override { Add(2, id, across, along); }
  std::vector<Shown> All() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_;
  }

 private:
  void Add(int place, int id, double a, double b) {
    std::lock_guard<std::mutex> lock(mutex_);
    shown_.push_back({place, id, a, b});
  }
  mutable std::mutex mutex_;
  std::vector<Shown> shown_;
};

class RecordingLists : public CRadarLists {
 public:
  void InsertText(int id, const char* text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_[id].insert(texts_[id].begin(), text);
  }
  void AppendText(int id, const char* text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_[id].push_back(text);
  }
  void ClearList(int id) override {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_[id].clear();
  }
  void InsertRow(int id, const std::vector<std::string>& cells) override {
    std::lock_guard<std::mutex> lock(mutex_);
    rows_[id].insert(rows_[id].begin(), cells);
  }
  void SetControlText(int id, const char* text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    controls_[id] = text;
  }
  std::vector<std::string> Texts(int id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = texts_.find(id);
    return it == texts_.end() ? std::vector<std::string>{} : it->second;
  }
  bool HasText(int id, const std::string& part) const {
    for (const std::string& t : Texts(id))
      if (t.find(part) != std::string::npos) return true;
    return false;
  }
  std::vector<std::vector<std::string>> Rows(int id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = rows_.find(id);
    return it == rows_.end() ? std::vector<std::vector<std::string>>{} : it->second;
  }
  std::string Control(int id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = controls_.find(id);
    return it == controls_.end() ? std::string{} : it->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<int, std::vector<std::string>> texts_;
  std::map<int, std::vector<std::vector<std::string>>> rows_;
  std::map<int, std::string> controls_;
};

// A station of the speed fixture (serial radar, one camera) with RADARPROCESSINFO for
// `blocks` cameras; detection runs on every camera.
class RadarStation {
 public:
  explicit RadarStation(int blocks = 1) {
    namespace fs = std::filesystem;
    fs::create_directories(root.Path("d/M3QT2"));
    fs::copy(tvtest::TestDataDir() + "/settings/speed/Data", root.Path("d/M3QT2/Data"), fs::copy_options::recursive);
    char cwd[4096];
    old_cwd_ = getcwd(cwd, sizeof(cwd)) ? cwd : "/";
    if (chdir(root.Path("d").c_str()) != 0) old_cwd_.clear();
    set = std::make_unique<CLocalInfoSet>(platform::Edition2());
    set->Load();
    set->ENF_CAMERA_CNT = blocks;
    for (int c = 0; c < 4; ++c) set->m_nDetectStart[c] = 1;
    blocks_.CreateRadarProcessInfo(blocks);
    files = std::make_unique<CFileManage>(set.get(), 0, 0);
  }
  ~RadarStation() {
    if (!old_cwd_.empty() && chdir(old_cwd_.c_str()) != 0) {
      // Nothing sensible to do in a destructor.
    }
  }
  RadarStation(const RadarStation&) = delete;
  RadarStation& operator=(const RadarStation&) = delete;

  // A copy of the record of a number in a camera block (the block as the decision maps
  // it); the copy is aligned, the packed record in the block is not.
  RadarObjectRecord Record(int block, int number) const {
    return blocks_.c_RadarProcessMMF[block].record[number & 0xFF];
  }

  // Today's system log (CP949 bytes).
  std::string SystemLog() const {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char path[128];
    std::snprintf(path, sizeof(path), "d:/System_Log/%d/%d%02d%02d.%s", t.wYear, t.wYear, t.wMonth, t.wDay,
                  set->LOCAL_ADDRESS);
    return tvtest::ReadFileBytes(platform::MapPath(path));
  }
  // How many times the system log holds the line.
  size_t LogCount(const std::string& line) const {
    const std::string log = SystemLog();
    size_t n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + line.size())) ++n;
    return n;
  }

  tvtest::TempStationRoot root;
  std::unique_ptr<CLocalInfoSet> set;
  std::unique_ptr<CFileManage> files;

 private:
  CCreateMMF blocks_;
  std::string old_cwd_;
};

}  // namespace radartest
