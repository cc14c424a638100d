// A red-light station for the signal tests: the fixture settings loaded in a temporary
// station root, the shared blocks the main dialog makes, a stand-in main window and
// watchdog, and helpers that play the DTU link and the camera decision.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "evidence/make_file_queue.h"
#include "platform/shared_memory.h"
#include "services/shared_block_lock.h"
#include "services/shared_memory_blocks.h"
#include "settings/local_info_set.h"
#include "settings/shared_word.h"
#include "settings/station_fixture.h"
#include "signal/signal_interfaces.h"
#include "signal/track_records.h"
#include "support/recording_window.h"
#include "support/test_support.h"

namespace signaltest {

// Records the status lines and main view texts.
class RecordingDisplay : public CSignalStatusLines, public CSignalMainView {
 public:
  void SetMessageText(int, const char* text) override { Add("msg", text); }
  void SetSignalText(int, const char* text) override { Add("sig", text); }
  void SetLaneText(int, const char* text) override { Add("lane", text); }
  void DisplayText(int, int, const char* text, int, int) override { Add("text", text); }
  void DisplaySignalText(const char* text) override { Add("signal", text); }
  void DisplaySignalLampState(int, int, int) override {}
  void DisplaySignalCycleTextOne(const char* text) override { Add("cycle1", text); }
  void DisplaySignalCycleTextTwo(const char* text) override { Add("cycle2", text); }
  void DisplayCaptureTitle(int, int, const char* text) override { Add("title", text); }
  void DisplayTrackQueue(int, int) override {}
  bool Saw(const std::string& part) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& t : texts_)
      if (t.find(part) != std::string::npos) return true;
    return false;
  }

 private:
  void Add(const char* where, const char* text) {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_.push_back(std::string(where) + ":" + (text ? text : ""));
  }
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
};

class SignalStation {
 public:
  explicit SignalStation(const std::string& variant = "redlight") : station(variant) {
    set.Load();
    const int n = set.ENF_CAMERA_CNT;
    blocks.CreatePrepareQueueInfo();
    blocks.CreateLocalStatusInfo();
    blocks.CreateTrackShareInfo(n);
    blocks.CreateTrackQueueInfo(n);
    blocks.CreateVolQueueInfo(QueueCountForCameras(n));
    blocks.CreateDtuStatusInfo(2);
    blocks.CreateTrackVolTimeInfo(n);
    // The records' JPEG buffers, as the decision object gives them (zeroed blocks, which
    // a released record gives its pages back from).
    AttachVolRecordBuffers(blocks.c_pVolQueInfo, QueueCountForCameras(n));
  }
  SignalStation(const SignalStation&) = delete;
  SignalStation& operator=(const SignalStation&) = delete;

  TrackShareInfo& Share(int camera) { return blocks.c_TrackShareMMF[camera]; }
  PrepareQueueInfo& Jobs() { return *blocks.c_pMakeFileQue; }
  VolInfo& Record(int camera, int slot) { return blocks.c_pVolQueInfo[camera].pVolInfo[slot]; }

  // What the DTU link stores for a red-lamp tracking start.
  void DtuTrackingStart(int camera, int trigger, BYTE lamp, DWORD red_time) {
    TrackShareInfo& s = Share(camera);
    CShareBlockLock lock(kTrackShareInfoName);  // as the DTU link writes the start
    s.startQue = static_cast<DWORD>(trigger % 10);
    s.nTriggerIndex = static_cast<DWORD>(trigger);
    s.byTriggerLamp = lamp;
    s.nRedTime = red_time;
  }

  // A plate record of a signal-trigger vehicle as the decision reserves and fills it.
  VolInfo& DecidedRecord(int camera, int trigger, const char* plate, int speed, char state = '1', BYTE lamp = 1) {
    VolRecordTicket ticket;
    EXPECT_TRUE(ReserveVolRecord(blocks.c_pVolQueInfo, QueueCountForCameras(set.ENF_CAMERA_CNT), camera, trigger,
                                 &ticket));
    VolInfo& r = Record(camera, trigger % 10);
    std::memcpy(r.szHeadSize, "0000106", 7);
    r.LocalAddress[1] = static_cast<BYTE>(camera);
    r.LocalAddress[4] = static_cast<BYTE>(trigger % 10);
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%03d", speed);
    std::memcpy(r.szSpeed, digits, 3);
    r.cKindDigit = '1';
    std::memset(r.szPlateNumber, ' ', sizeof(r.szPlateNumber));
    std::memcpy(r.szPlateNumber, plate, std::min(std::strlen(plate), sizeof(r.szPlateNumber)));
    r.cReason = 'V';
    r.cSpeedOver = speed >= set.CAR_SPEED_LIMIT ? 'S' : 'X';
    r.cLampByte = static_cast<char>(lamp);
    r.byDtuByte0 = 0;
    r.nPlateJpegSize = 2000;
    r.byTriggerIndex = static_cast<BYTE>(trigger);
    // The state leaves 'Z' last, as the decision does: a track ending meanwhile joins the
    // record only once it is whole.
    settings::StoreShared(r.cPlateState, state);
    return r;
  }

  // The queue head, read under its mutex as the signal object pushes under it.
  int WaitingJobs() {
    platform::LocalMutexLock lock(Jobs().head.hQueueMutex);
    return ((Jobs().head.start_Q - Jobs().head.end_Q) % 10 + 10) % 10;
  }
  const MakeFileJob& Job(int k) {
    platform::LocalMutexLock lock(Jobs().head.hQueueMutex);
    return Jobs().job[(Jobs().head.end_Q + k) % 10];
  }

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

  settingstest::Station station;
  CLocalInfoSet set;
  CCreateMMF blocks;
  RecordingDisplay display;

 private:
};

// A finished track record as the tracking view hands it over.
inline void FillTrack(TrackQueueSlot& slot, int trigger, BYTE lamp, const POINT (&points)[8]) {
  std::memset(&slot, 0, sizeof(slot));
  slot.nImageCount = 8;
  slot.nTriggerIndex = trigger;
  slot.nLampState = lamp;
  for (int k = 0; k < 8; ++k) {
    slot.anImageTime[k] = 3 * k;
    slot.aptImagePos[k] = points[k];
    slot.anImageSize[k] = 76800;
    for (size_t i = 0; i < kTrackQueueImageBytes; i += 97) slot.byImage[k][i] = static_cast<BYTE>(i * (k + 1));
  }
  slot.dwStartTime = 1000;
  slot.dwEndTime = 2000;
}

}  // namespace signaltest
