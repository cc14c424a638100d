// A station for the decision engine's tests: a fixture station loaded in a temporary
// station root with the calibration files, the shared blocks the main dialog makes, and
// windows, an iris, a plate recogniser and a make-file job port that record what the
// engine asks of them.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "decision/violation_vehicle.h"
#include "platform/paths.h"
#include "services/file_manage.h"
#include "services/vehicle_image_queue.h"
#include "settings/local_info_set.h"
#include "settings/station_fixture.h"
#include "support/recording_window.h"
#include "support/test_support.h"

namespace decisiontest {

// A calibration of a camera looking straight down from 1 m with a focal length of 1000:
// one image pixel is one millimetre on the road, x along X and y against Y.
inline std::string TopDownCalibration(int left_x = 160, int left_y = 120) {
  return "Ccdxlen = 320.000000\nCcdylen = 240.000000\nXc = 0.000000\nYc = 0.000000\nZc = 1.000000\n"
         "PAN = 0.000000\nTILT = 1.570796326794897\nFOCUS = 1000.000000\n\nREAL_X = 0\nREAL_Y = 0\n\nLEFT_X = " +
         std::to_string(left_x) + "\nLEFT_Y = " + std::to_string(left_y) + "\n\n\n";
}

// A camera on a 6.3 m pole, tilted down and panned a little, as a site calibration.
inline std::string SiteCalibration() {
  return "Ccdxlen = 6.400000\nCcdylen = 4.800000\nXc = 1.200000\nYc = -2.000000\nZc = 6.300000\n"
         "PAN = 0.050000\nTILT = 0.350000\nFOCUS = 16.000000\n\nREAL_X = 0\nREAL_Y = 0\n\n"
         "LEFT_X = 40\nLEFT_Y = 200\n\n\n";
}

// Every call of the view that the tests look at.
class RecordingView : public CDecisionView {
 public:
  struct Call {
    std::string what;
    int camera;
    std::string text;
    int a = 0, b = 0;
  };
  void DisplayCaptureTitle(int camera, int place, const char* text) override { Add({"title", camera, text, place}); }
  void DisplayText(int x, int y, const char* text, int colour, int size) override {
    Add({"text", -1, text, x, y});
    (void)colour, (void)size;
  }
  void DisplayRequestImage(int camera, const BYTE*, int width, int height) override {
    Add({"request", camera, "", width, height});
  }
  void DisplayRequestImageSmall(int camera, const BYTE*, int width, int height) override {
    Add({"request small", camera, "", width, height});
  }
  void DisplayPlateState(int camera, const char* text) override { Add({"plate state", camera, text}); }
  void Lane2Clear() override { Add({"pane two cleared", -1, ""}); }
  void CaptureImageShowTwo(int camera, const BYTE*, int width, int height) override {
    Add({"pane two", camera, "", width, height});
  }
  void DisplayQueueIndex(int camera, int, int start, int end, int, int) override {
    Add({"queue", camera, "", start, end});
  }
  void DrawFirstPlateRectOne(int camera, const plate::PixelRect& r) override { Add({"first area", camera, "", r.x0, r.x1}); }
  void DrawFirstPlateRectOneGreen(int camera, const plate::PixelRect& r) override {
    Add({"first box", camera, "", r.x0, r.x1});
  }
  void DrawSecondPlateRectOne(int camera, const plate::PixelRect& r) override {
    Add({"second area", camera, "", r.x0, r.x1});
  }
  void DisplayPassVehicleInfo_Loop(int, const DtuInfoLoop* r) override {
    std::lock_guard<std::mutex> lock(mutex_);
    loop_records.push_back(*r);
  }
  void DisplayPassVehicleInfo(int, const DtuInfo* r) override {
    std::lock_guard<std::mutex> lock(mutex_);
    plain_records.push_back(*r);
  }
  void Display2CutSpeedInfoOne(int, const TwoCutSpeedInfo& info, const PlateWorkRecord*,
                               const PlateWorkRecord*) override {
    std::lock_guard<std::mutex> lock(mutex_);
    speed_infos.push_back(info);
  }
  std::vector<Call> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  // The records and two-image speeds the decisions showed, in order.
  std::vector<DtuInfoLoop> loop_records;
  std::vector<DtuInfo> plain_records;
  std::vector<TwoCutSpeedInfo> speed_infos;
  int Count(const std::string& what) {
    int n = 0;
    for (const Call& c : Calls()) n += c.what == what ? 1 : 0;
    return n;
  }
  bool Saw(const std::string& what, const std::string& text) {
    for (const Call& c : Calls())
      if (c.what == what && c.text == text) return true;
    return false;
  }

 private:
  void Add(Call c) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(c));
  }
  std::mutex mutex_;
  std::vector<Call> calls_;
};

class RecordingStatus : public CDecisionStatusWindow {
 public:
  void SetMessageText(int, const char* text) override { Add(text); }
  void SetLaneText(int, const char* text) override { Add(text); }
  void SetTimeText(int camera, const char* text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    times_.push_back(std::to_string(camera) + " " + text);
  }
  void SetDecisionFailures(int, uint32_t count) override { failures = count; }
  // The time lines shown: "<camera> <text>".
  std::vector<std::string> Times() {
    std::lock_guard<std::mutex> lock(mutex_);
    return times_;
  }
  std::vector<std::string> Texts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
  }
  std::atomic<uint32_t> failures{0};

 private:
  void Add(const char* t) {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_.emplace_back(t);
  }
  std::mutex mutex_;
  std::vector<std::string> texts_;
  std::vector<std::string> times_;
};

class RecordingIris : public CDecisionIris {
 public:
  int ControlForBackgroundBright(int, BYTE*, int, int, char kind, int) override {
    kinds.push_back(kind);
    return answer;
  }
  void CheckLightOnOffStatus(int, BYTE state, int) override { light_states.push_back(state); }
  std::vector<char> kinds;
  std::vector<int> light_states;
  int answer = 0;
};

// A plate recogniser that answers from a script: each call records the image it was
// handed and fills the record with the next result (or throws).
class ScriptedRecognizer : public CPlateRecognizer {
 public:
  struct Result {
    std::string text;
    int kind = 0;
    plate::PixelRect plate{};
    plate::PixelRect chars{};
    int found = 1;
    int plate_w = 0;
    int plate_h = 0;
    int gray = 0;
    bool fail = false;
    BYTE plate_fill = 0;  // non-zero: the plate image (plate_w x plate_h) is painted with it
  };
  struct Seen {
    int width;
    int height;
    plate::PixelRect search;
    int instance;
  };
  void CreatePlateRecognizers(int count, int, int) override { created = count; }
  void ReleaseWorkMemory() override { ++released; }
  void RecognizePlate(PlateWorkRecord* r, int, int, int, float, int, int, int instance) override {
    seen.push_back({r->nWidth, r->nHeight, r->rcSearch, instance});
    if (next >= script.size()) return;
    const Result& res = script[next++];
    if (res.fail) throw std::runtime_error("recogniser failure");
    std::memset(r->szPlateText, 0, sizeof(r->szPlateText));
    std::memcpy(r->szPlateText, res.text.data(), std::min<size_t>(res.text.size(), 15));
    r->pl_attr = res.kind;
    r->rcPlate = res.plate;
    r->rcChars = res.chars;
    r->nFound = res.found;
    r->nPlateW = res.plate_w;
    r->nPlateH = res.plate_h;
    r->nPlateGray = res.gray;
    if (res.plate_fill != 0 && r->ppPlateImage != nullptr) {
      for (int y = 0; y < res.plate_h; ++y) std::memset(r->ppPlateImage[y], res.plate_fill, res.plate_w);
    }
  }
  std::vector<Result> script;
  size_t next = 0;
  std::vector<Seen> seen;
  int created = -1;
  std::atomic<int> released{0};  // calls of ReleaseWorkMemory
};

// The shared blocks' job port, recording every job it is asked to queue.
class RecordingJobs : public CBlockJobPort {
 public:
  bool PushJob(PrepareQueueInfo* queue, VolQueueInfo* vol, int queues, const DecisionJob& job,
               CFileManage* log) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs.push_back(job);
    }
    return CBlockJobPort::PushJob(queue, vol, queues, job, log);
  }
  std::vector<DecisionJob> Jobs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return jobs;
  }

 private:
  std::mutex mutex_;
  std::vector<DecisionJob> jobs;
};

// The fixture station with its blocks. `prepare` changes the loaded settings before the
// engine is made.
class DecisionStation {
 public:
  explicit DecisionStation(const std::string& variant = "redlight") : station(variant) {
    station.Write("D:/M3QT2/Data/PanTilt_1.set", SiteCalibration());
    station.Write("D:/M3QT2/Data/PanTilt_2.set", TopDownCalibration());
    set.Load();
  }
  ~DecisionStation() {
    if (engine) engine->Stop();
  }
  DecisionStation(const DecisionStation&) = delete;
  DecisionStation& operator=(const DecisionStation&) = delete;

  // Frames of width x height whose image regions are region_w x region_h at (left, top).
  void UseSizes(int width, int height, int region_w, int region_h, int left = 0, int top = 0) {
    set.m_pLocalMemorySet->IMAGE_WIDTH = set.m_pLocalMemorySet->IMAGE_WIDTH_TWO = width;
    set.m_pLocalMemorySet->IMAGE_HEIGHT = set.m_pLocalMemorySet->IMAGE_HEIGHT_TWO = height;
    for (int i = 0; i < 4; ++i) {
      set.RECT_IMAGE_LEFT[i] = left;
      set.RECT_IMAGE_TOP[i] = top;
      set.RECT_IMAGE_RIGHT[i] = left + region_w;
      set.RECT_IMAGE_BOTTOM[i] = top + region_h;
    }
  }

  void CreateBlocks() {
    const int n = set.ENF_CAMERA_CNT;
    const int q = QueueCountForCameras(n);
    blocks.CreateLocalStatusInfo();
    blocks.CreateProcessQueueInfo(q);
    blocks.CreateVehicleQueueInfo(q);
    blocks.CreateVolQueueInfo(q);
    blocks.CreateTrackShareInfo(n);
    blocks.CreateIrisControlInfo(n);
    blocks.CreateCameraDtuInfo(n);
    blocks.CreatePtlcStatusInfo(n);
    blocks.CreateLocalTrafficInfo();
    blocks.CreatePrepareQueueInfo();
    blocks.CreateTrackVolTimeInfo(n);
    blocks.CreateRadarProcessInfo(n);
  }

  // Makes the blocks and the engine (no thread yet).
  template <typename Engine = CViolationVehicle>
  Engine& Make() {
    CreateBlocks();
    log = std::make_unique<CFileManage>(&set, 1, 1);
    CViolationVehicle::Parts parts;
    parts.recognizer = &recognizer;
    parts.jobs = &jobs;
    auto made = std::make_unique<Engine>(&set, &status, &view, nullptr, &iris, &iris, nullptr, nullptr, log.get(),
                                         nullptr, parts);
    Engine& e = *made;
    engine = std::move(made);
    return e;
  }

  VehicleQueueInfo& Queue(int cam) { return blocks.c_pVehicleImageQ[cam]; }
  VolInfo& Record(int cam, int slot) { return blocks.c_pVolQueInfo[cam].pVolInfo[slot]; }

  // Queues an entry of kind `letter` for camera `camera_no` into camera `queue`'s queue.
  bool Insert(int queue, int slot, char letter, int camera_no, BYTE trigger, BYTE fill = 0x40) {
    VehicleQueueInfo& q = Queue(queue);
    return VehicleQueueInsert(q, queue, slot, trigger, nullptr, [&](VehicleImageSlot& s) {
      s.cameraNo = camera_no;
      s.byTriggerIndex = trigger;
      s.byImageKind = letter;
      s.nWidth = static_cast<DWORD>(engine->m_nImageWidth[queue]);
      s.nHeight = static_cast<DWORD>(engine->m_nImageHeight[queue]);
      s.nImageSize = s.nWidth * s.nHeight;
      std::memset(s.pImageOne, fill, s.nImageSize);
      for (int i = 0; i < 20; ++i) s.bySecondDtuData[i] = static_cast<BYTE>(i + 1);
    });
  }
  int EndQ(int cam) {
    int end = 0;
    VehicleQueueIndexes(Queue(cam), nullptr, &end);
    return end;
  }

  // Every system log line written so far.
  std::string SystemLog() const {
    std::string all;
    const std::string dir = platform::MapPath("d:/System_Log");
    for (const auto& year : platform::ListDirectory("d:/System_Log", platform::ListKind::kFolders)) {
      for (const auto& f : platform::ListDirectory("d:/System_Log/" + year, platform::ListKind::kFiles)) {
        all += tvtest::ReadFileBytes(dir + "/" + year + "/" + f);
      }
    }
    return all;
  }

  settingstest::Station station;
  CLocalInfoSet set;
  CCreateMMF blocks;
  std::unique_ptr<CFileManage> log;
  RecordingView view;
  RecordingStatus status;
  RecordingIris iris;
  ScriptedRecognizer recognizer;
  RecordingJobs jobs;
  std::unique_ptr<CViolationVehicle> engine;
};

}  // namespace decisiontest
