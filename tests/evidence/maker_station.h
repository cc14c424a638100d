// A station for the file maker's tests: a temporary station root with the shared blocks
// the file maker opens, a settings object set up in code, a fake clock at the record
// time, stand-ins for the watchdog, the maintenance program and the main window, and
// recording status window and main view. Records are filled the way a decision does,
// through the record tickets, and jobs go through PushMakeFileJob.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "evidence/make_file_queue.h"
#include "evidence/make_violation_file.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/shared_memory.h"
#include "services/shared_memory_blocks.h"
#include "settings/local_info_set.h"
#include "settings/local_memory_set.h"
#include "support/recording_window.h"
#include "support/test_support.h"

namespace makertest {

namespace fs = std::filesystem;

// Keeps what the file maker shows as one list of entries in the order of the calls. Adding and
// reading both take the mutex, so a test may look while the maker's thread is still writing.
class RecordingStatus : public CMakerStatusWindow {
 public:
  void SetTimeTextOne(const char* text) override { Add("time", 0, text); }
  void SetLaneText(int camera, const char* text) override { Add("lane", camera, text); }
  void SetMessageText(int camera, const char* text) override { Add("message", camera, text); }
  // Both counts become one text, so a test looks for "3 / 1" on the "count" line.
  void SetViolationCount(int one, int two) override {
    Add("count", 0, (std::to_string(one) + " / " + std::to_string(two)).c_str());
  }
  void SetSignalText(int camera, const char* text) override { Add("signal", camera, text); }
  // The texts shown on one kind of line, in order.
  std::vector<std::string> Texts(const std::string& line) const {
    // The texts are copied out under the lock, so the caller's list does not change when more
    // entries come in.
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& e : entries_) {
      if (e.line == line) out.push_back(e.text);
    }
    return out;
  }
  // Matches a part of a text, on the named line of any camera.
  bool Showed(const std::string& line, const std::string& part) const {
    for (const auto& t : Texts(line)) {
      if (t.find(part) != std::string::npos) return true;
    }
    return false;
  }

 private:
  struct Entry {
    std::string line;
    int camera;
    std::string text;
  };
  void Add(const char* line, int camera, const char* text) {
    std::lock_guard lock(mutex_);
    // A null text is kept as an empty one, since a std::string must not be built from a null
    // pointer.
    entries_.push_back(Entry{line, camera, text ? text : ""});
  }
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

// Has no lock, unlike RecordingStatus: read it when no maker thread can be calling it.
class RecordingView : public CMakerMainView {
 public:
  void DisplayCaptureRateStatus(int, int, int, int) override { ++rate_calls; }
  void DisplayFirstLastTime(int, const char* first, const char* last) override {
    this->first = first;
    this->last = last;
  }
  // Holds the latest four counts, whereas decreased below gathers the camera of every call.
  void DisplayViolationCount(int v, int vb, int s, int sb) override { counts = {v, vb, s, sb}; }
  void DecreaseViolationCount(int camera) override { decreased.push_back(camera); }
  int rate_calls = 0;
  std::string first, last;
  std::vector<int> counts;
  std::vector<int> decreased;
};

// What a decision writes into a record.
struct RecordSpec {
  int camera = 0;
  // The slot is this number modulo 10, so the default lands in slot 3.
  int trigger = 3;
  BYTE marked = 0;
  BYTE truck = 0;
  BYTE length = 0;
  // Over both limits that MakerStation sets, 80 for cars and 70 for trucks.
  const char* speed = "095";
  char kind_digit = '1';
  char lane = '1';
  const char* date = "20240305";
  const char* time = "101500";
  const char* plate = "12가3456    ";  // 12 bytes in CP949
  const char* box = "0412030001560078";
  char plate_state = '1';
  char reason = 's';
  char over = 'S';
  const char* vehicle_text = "s,95,1,2,3,4";  // 12 characters
  // Twenty bytes of value zero; Fill leaves the last three of the field's 23 bytes as '0'
  // characters.
  std::vector<BYTE> dtu = std::vector<BYTE>(20, 0);
  float image_speed = 95.0f;
  float image_error = 2.0f;
  BYTE plate_attr = 0;
  size_t car_bytes = 20000;
  size_t plate_bytes = 3000;
  int32_t build_time = 0;
};

// Picture bytes that start as a JPEG does (FF D8), as the file maker checks, then a pattern.
inline std::string Pattern(size_t n, int seed) {
  // Byte i is (i * 7 + seed) modulo 256, so seed 1 gives 15 at i = 2. Different seeds keep the car
  // and plate pictures apart when a test compares bytes. A length of 0 gives an empty picture, and
  // a length of 1 has no room for the JPEG start.
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed)) & 0xFF);
  if (n >= 2) {
    s[0] = static_cast<char>(0xFF);
    s[1] = static_cast<char>(0xD8);
  }
  return s;
}

// Owns all that a file maker needs, so one object on the test's stack is a complete station. The
// usual path is Fill, which returns a ticket, then Push with that ticket, then HandleNextJob on a
// maker; File does the last two in one call. Settings can be changed through set after
// construction.
class MakerStation {
 public:
  explicit MakerStation(int cameras = 1, int detector_kind = 1)
      : clock(platform::MakeSystemTime(2024, 3, 5, 10, 15, 0)), set(std::make_unique<CLocalInfoSet>()) {
    // The clock is set for the whole process and points at a member, so two stations must not be
    // alive at once.
    platform::SetCurrentClock(&clock);
    fs::create_directories(root.Path("d/M3QT2/Data"));
    for (const char* folder : {"d/enforce_img", "d/enf_Temp_img", "d/not_plate", "d/maint_img", "d/TestCar_img",
                               "d/backup_vol", "d/System_Log"}) {
      fs::create_directories(root.Path(folder));
    }
    // Records are kept per queue, and the number of queues follows from the number of cameras. The
    // same number has to go to every call that checks a ticket, hence the queues member.
    const int q = QueueCountForCameras(cameras);
    queues = q;
    blocks.CreateVolQueueInfo(q);
    blocks.CreateLocalStatusInfo();
    blocks.CreateTrackShareInfo(cameras);
    blocks.CreatePrepareQueueInfo();
    blocks.CreatePtlcStatusInfo(2);
    blocks.CreateTrackVolTimeInfo(cameras);
    // Has to follow CreateVolQueueInfo, which makes the queues the buffers are attached to.
    AttachVolRecordBuffers(blocks.c_pVolQueInfo, q);

    CLocalInfoSet& s = *set;
    s.m_pLocalMemorySet = new CLocalMemorySet("D:/M3QT2/Data/LocalMemorySet.ini");
    std::strcpy(s.LOCAL_ADDRESS, "12345");
    std::strcpy(s.m_szDataDrive, "D:\\");
    s.ENF_CAMERA_CNT = cameras;
    s.THIS_PROGRAM_KIND = 2;
    s.DETECTOR_KIND = detector_kind;
    s.nFileSaveFlag = 1;
    s.CAR_SPEED_LIMIT = 80;
    s.TRUCK_SPEED_LIMIT = 70;
    s.CAR_LOAD_SPEED = 80;
    s.TRUCK_LOAD_SPEED = 70;
    s.CAR_LENGTH_CHECK = 1;
    s.DTU_RADAR_KM = 3;
    s.CAR_TRACK_TIME = 1;
    for (int i = 0; i < 8; ++i) s.FILE_DIVIATION_IMAGE[i] = 10;
    for (int cam = 0; cam < 2; ++cam) s.nCamLoopChasun[cam] = cam + 1;
    s.ENFORCE_MODE[0] = 1;
    s.ENFORCE_MODE[1] = 1;
    CLocalMemorySet& m = *s.m_pLocalMemorySet;
    m.MAX_SPEED = 250;
    m.MIN_SPEED = 10;
    m.TRUCK_MAX_SPEED = 150;
    m.LEFT_EXCEPT_SPEED = 60;
    m.AUTO_SEND_NOTPLATE = 1;
    m.SIGNLAMP_TYPE = 3;
    m.nCarImageWidth = 1024;
    m.nCarImageHeight = 960;
    m.LOOP_INSTALL_RECT = 0;
    m.LOOP_DET_VERSION = 2;
  }

  ~MakerStation() {
    // The maker goes first because it holds pointers to the settings, status window and view, and
    // while the fake clock is still in place. The clock pointer is cleared next, before the clock
    // member itself is destroyed.
    maker.reset();
    platform::SetCurrentClock(nullptr);
  }

  // The file maker, made on first use without its thread (tests take jobs by hand).
  CMakeViolationFile& Maker() {
    // Made on the first call, so a test can still adjust the settings before the maker exists.
    if (!maker) maker = std::make_unique<CMakeViolationFile>(set.get(), &status, &view, false);
    return *maker;
  }

  // Reserves the slot, then writes the record as the spec says and returns the ticket to push
  // with. The maker learns of the record through a later Push, so the record is complete before a
  // job names it.
  VolRecordTicket Fill(const RecordSpec& r) {
    VolRecordTicket t;
    EXPECT_TRUE(ReserveVolRecord(blocks.c_pVolQueInfo, queues, r.camera, r.trigger, &t));
    VolInfo* rec = VolRecordOf(blocks.c_pVolQueInfo, queues, t);
    // A failed reservation has already failed the test through EXPECT_TRUE; returning here avoids
    // writing through a null record.
    if (!rec) return t;
    std::memcpy(rec->szHeadSize, "0000106", 7);
    rec->LocalAddress[0] = r.marked;
    rec->LocalAddress[1] = static_cast<BYTE>(r.camera);
    rec->LocalAddress[2] = r.truck;
    rec->LocalAddress[3] = r.length;
    rec->LocalAddress[4] = static_cast<BYTE>(t.nVolIndex);
    std::memcpy(rec->szSpeed, r.speed, 3);
    rec->cKindDigit = r.kind_digit;
    rec->cLaneDigit = r.lane;
    std::memcpy(rec->szDate, r.date, 8);
    std::memcpy(rec->szTime, r.time, 6);
    std::memcpy(rec->szPlateNumber, r.plate, 12);
    std::memcpy(rec->szPlateBox, r.box, 16);
    rec->cPlateState = r.plate_state;
    rec->cReason = r.reason;
    rec->cSpeedOver = r.over;
    // The field is filled with '0' first, then the text goes in with its closing zero byte. The
    // default text takes bytes 0 to 11, the zero is byte 12, and bytes 13 to 22 stay '0'.
    std::memset(rec->szVehicleText, '0', 23);
    std::memcpy(rec->szVehicleText, r.vehicle_text, std::strlen(r.vehicle_text) + 1);
    std::memset(rec->szDtuData, '0', 23);
    // DTU data beyond 23 bytes is cut off; shorter data leaves '0' characters behind it.
    for (size_t i = 0; i < r.dtu.size() && i < 23; ++i) rec->szDtuData[i] = static_cast<char>(r.dtu[i]);
    std::memcpy(rec->szReserved108, "00", 2);
    rec->cLampByte = '0';
    std::memcpy(rec->szReserved111, "00", 2);
    // Keeps the full trigger number: trigger 13 is stored as 13, while LocalAddress[4] above holds
    // its slot, 3.
    rec->byTriggerIndex = static_cast<BYTE>(r.trigger);
    rec->fFirstMeasure = r.image_speed;
    rec->fSecondMeasure = r.image_error;
    rec->tmBuild.time = r.build_time;
    rec->byPlateAttr = r.plate_attr;
    rec->nCarJpegSize = static_cast<DWORD>(r.car_bytes);
    rec->nPlateJpegSize = static_cast<DWORD>(r.plate_bytes);
    // The pictures stay in the car and plate members for comparison with a written file, until the
    // next Fill replaces them.
    car = Pattern(r.car_bytes, 1);
    plate = Pattern(r.plate_bytes, 2);
    // Copies as many bytes as the spec asks for, so car_bytes and plate_bytes must fit the slot's
    // buffers.
    std::memcpy(VolCarJpeg(*rec), car.data(), car.size());
    std::memcpy(VolPlateJpeg(*rec), plate.data(), plate.size());
    return t;
  }

  bool Push(BYTE kind, const VolRecordTicket& t, char reason, DWORD p1 = 0, DWORD p2 = 0, const void* image = nullptr,
            size_t image_bytes = 0) {
    // Returns the queue's answer instead of asserting it, because several tests expect a refusal.
    MakeFileRequest job;
    job.byMakeKind = kind;
    job.record = t;
    job.cReason = reason;
    job.dwJobParam1 = p1;
    job.dwJobParam2 = p2;
    job.pJobImage = image;
    job.nJobImageBytes = image_bytes;
    return PushMakeFileJob(blocks.c_pMakeFileQue, blocks.c_pVolQueInfo, queues, job, nullptr);
  }

  // Pushes a job and lets the file maker handle it.
  void File(BYTE kind, const VolRecordTicket& t, char reason, DWORD p1 = 0, DWORD p2 = 0, const void* image = nullptr,
            size_t image_bytes = 0) {
    // The maker is made before the job is queued. HandleNextJob takes the oldest waiting job, so
    // the queue should be empty on entry or another job is filed instead. A failed ASSERT leaves
    // this function alone; the calling test goes on.
    Maker();
    ASSERT_TRUE(Push(kind, t, reason, p1, p2, image, image_bytes));
    ASSERT_TRUE(Maker().HandleNextJob());
  }

  // Names in a station folder ("d/enforce_img"), sorted.
  std::vector<std::string> FilesIn(const std::string& folder) const {
    std::vector<std::string> out;
    std::error_code ec;
    // A folder that does not exist reads as one without files.
    if (!fs::is_directory(root.Path(folder), ec)) return out;
    for (const auto& e : fs::directory_iterator(root.Path(folder))) out.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so sorting makes the list comparable.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string Read(const std::string& relative) const { return tvtest::ReadFileBytes(root.Path(relative)); }
  // Gives the live record without a lock, which suits tests that handle jobs on their own thread.
  VolInfo& Record(int camera, int slot) { return blocks.c_pVolQueInfo[camera].pVolInfo[slot]; }
  // A record's reason letter read under its queue's lock, while the maker's thread runs.
  char LockedReason(int camera, int slot) {
    VolQueueInfo& q = blocks.c_pVolQueInfo[camera];
    // The lock is held until the letter has been copied into the return value.
    platform::LocalMutexLock lock(q.head.hQueueMutex);
    return q.pVolInfo[slot].cReason;
  }
  TrackShareInfo& Counts(int camera) { return blocks.c_TrackShareMMF[camera]; }

  // Members are destroyed in reverse order, so the temporary root, declared first, outlasts the
  // blocks, settings and maker that work inside it.
  tvtest::TempStationRoot root;
  platform::FakeClock clock;
  CCreateMMF blocks;
  int queues = 1;
  std::unique_ptr<CLocalInfoSet> set;
  RecordingStatus status;
  RecordingView view;
  std::unique_ptr<CMakeViolationFile> maker;
  std::string car, plate;
};

}  // namespace makertest
