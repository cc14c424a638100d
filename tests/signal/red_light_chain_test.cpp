// The red-light chain on the simulated capture board: fields of the junction go through
// the capture thread and the capture input to the tracking view, a red-lamp trigger
// starts a track, the finished track reaches the signal-violation object through the
// main window, and with the vehicle's plate record the object queues its signal job.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "evidence/make_file_queue.h"
#include "evidence/make_violation_file.h"
#include "links/dtu/dtu_control.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "sdk/sim_capture_board.h"
#include "signal/cls_lattice.h"
#include "signal/signal_violation.h"
#include "signal/track_view.h"
#include "signal_station.h"
#include "track_fixture.h"

namespace {

using signaltest::SignalStation;

// The main window as the main dialog routes 0x41A to the signal-violation object.
class MainWindow : public platform::MessageHandler {
 public:
  MainWindow(platform::MessageLoop& loop, const char* title) { hwnd_ = platform::RegisterWindow(loop, this, title); }
  ~MainWindow() override { platform::UnregisterWindow(hwnd_); }
  LRESULT OnMessage(HWND, UINT msg, WPARAM w, LPARAM l) override {
    CSignalViolation* const sv = this->sv.load();  // the test ends the chain from its own thread
    if (msg != WM_TRACK_PROCESSING || !sv) return 0;
    // The counts rise once the object has handled the message: a test waiting on them may
    // then write what the handler read.
    if (w == kTrackingStart) {
      sv->TrackingStartIndex(static_cast<int>(l / 10000) - 1, static_cast<int>(l / 100 % 100),
                             static_cast<int>(l % 100));
      ++starts;
    }
    if (w == kTrackResult) {
      sv->TrackingResultRecv(static_cast<int>(l));
      ++results;
    }
    if (w == kTrackDroppedNotice) sv->TrackingDropped(static_cast<int>(l / 1000), static_cast<int>(l % 1000));
    if (w == 264) sv->MakeSignalViolationResult(static_cast<int>(l / 100), static_cast<int>(l % 100));
    return 0;
  }
  HWND hwnd() const { return hwnd_; }
  std::atomic<CSignalViolation*> sv{nullptr};
  std::atomic<int> results{0};
  std::atomic<int> starts{0};

 private:
  HWND hwnd_ = nullptr;
};

class RedLightChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    st_ = std::make_unique<SignalStation>();
    CLocalInfoSet& s = st_->set;
    s.nCamLoopChasun[0] = 1;
    s.nCamTargetLane[0] = 1;
    s.ENFORCE_MODE[0] = 3;
    s.m_LaneLoopRecord[0] = {1, 2, 1};
    s.m_pLocalMemorySet->STREET_TYPE = 3;
    s.m_pLocalMemorySet->SIGNAL_DELAY_TIME = 500;
    s.m_pLocalMemorySet->TRACK_DELAY = 5;
    s.m_pLocalMemorySet->SIGNAL_ALARM_TIME = 255;  // lamp verdicts good
    st_->station.Write("D:/M3QT2/Data/TrackSetup.ini", TrackSetupText());
    clsboard::SimCaptureBoardConfig c;
    c.free_run = false;
    c.source[0] = scene_;
    board_ = std::make_shared<clsboard::SimCaptureBoard>(c);
    clsboard::SetCaptureBoard(board_);

    main_ = std::make_unique<MainWindow>(main_loop_.loop(), s.edition().window_title);
    view_ = std::make_unique<CTrackView>(&s);
    ASSERT_TRUE(view_->Create(main_loop_.loop()));
    view_->SetMainWindow(main_->hwnd());
    sv_ = std::make_unique<CSignalViolation>(0, &s, &st_->display, &st_->display);
    main_->sv = sv_.get();
    view_->SetTrackingLane(0, 1, 1);

    lattice_ = std::make_unique<CClsLattice>(&s);
    dlg_ = std::make_unique<CNClsLatticeDlg>(&s, lattice_.get());
    lattice_->SetFrameSink([this](const BYTE* grey) { view_->FeedFrame(grey); });
    lattice_->InitCaptureBuffers();
    ASSERT_EQ(lattice_->DeviceInit(), 1);
    lattice_->GetVideoSync();
    lattice_->InitVideoChannels();
    dlg_->StartCaptureThread();
    lattice_->SetProcessing(1);
  }
  void TearDown() override {
    dtu_.reset();
    dlg_->StopCaptureThread();
    view_->OnClose();
    // A message of the chain may be in the main window's hands: the signal-violation object
    // it calls is destroyed only once the window has answered a message sent after it.
    main_->sv = nullptr;
    SendMessage(main_->hwnd(), WM_USER, 0, 0);
    dlg_.reset();
    lattice_.reset();
    clsboard::SetCaptureBoard(nullptr);
  }
  // TrackSetup.ini with the junction's values; the straight-on line at row 150.
  static std::string TrackSetupText() {
    CTrackAnalysis t;
    tracktest::ConfigureForJunction(t, 0);
    char text[4096];
    std::snprintf(text, sizeof(text),
                  "[TrackingArea]\r\nSBW=40\r\nSBH=30\r\nTH_DEG=60\r\nTH_DIST=0.5\r\nTH_STOPMOVE=1.0\r\nTH_IMGDIFF=60\r\n"
                  "TH_STOP_IMG_DIFF=40\r\nTH_STOP_STATE=10\r\nDELETE_CORNER=0\r\nSTOP_TIME_DELETE=90\r\n"
                  "BLK_PROJECTION=0.005\r\nSEARCH_PROJECTION=0.005\r\nTH_ABNORMAL_SPEED=15\r\nTH_OVER_SPEED=30\r\n"
                  "SEARCH_SX=-6\r\nSEARCH_EX=6\r\nSEARCH_SY=-3\r\nSEARCH_EY=10\r\nTH_FRAME_DIFF=10\r\nNTR_MODE=0\r\n"
                  "START_DELAY=0\r\nL1_LEFT_X=%d\r\nL1_LEFT_Y=100\r\nL1_RIGHT_X=%d\r\nL1_RIGHT_Y=100\r\n"
                  "ptEND0_X=4\r\nptEND0_Y=70\r\nptEND1_X=316\r\nptEND1_Y=70\r\nptEND2_X=316\r\nptEND2_Y=236\r\n"
                  "ptEND3_X=4\r\nptEND3_Y=236\r\nptEND4_X=4\r\nptEND4_Y=236\r\nptEND5_X=4\r\nptEND5_Y=236\r\n"
                  "ptEND6_X=4\r\nptEND6_Y=236\r\nptEND7_X=4\r\nptEND7_Y=236\r\nptEND8_X=4\r\nptEND8_Y=236\r\n"
                  "ptEND9_X=4\r\nptEND9_Y=236\r\n[ViolationArea]\r\nStLine00_X=0\r\nStLine00_Y=150\r\n"
                  "StLine01_X=320\r\nStLine01_Y=150\r\nMdLine00_X=300\r\nMdLine00_Y=100\r\nMdLine01_X=310\r\n"
                  "MdLine01_Y=240\r\n",
                  t.m_Lanes[0].left_x, t.m_Lanes[0].right_x);
    return text;
  }
  // One field of the board, processed through to the trackers.
  void Field() {
    ASSERT_TRUE(board_->DeliverField(0));
    ASSERT_TRUE(board_->WaitHandedBack(0, 5000));
    ++frame_;
  }
  // A vehicle of lane 1 driven field by field up to the loop.
  void DriveToLoop() {
    clsboard::SimVehicleSpec v;
    v.lane = 1;
    v.start_frame = frame_;
    v.start_y = 60;
    const int id = scene_->AddVehicle(v);
    while (scene_->VehicleAt(id, frame_).y < 112) Field();
  }
  // A vehicle of lane 1 through the junction; the DTU trigger with `lamp` at the loop.
  void Vehicle(int trigger, BYTE lamp) {
    DriveToLoop();
    if (dtu_) {
      // The DTU object's red-lamp entry: it stores the trigger for the tracker and posts
      // the tracking start to the tracking view and to the main window.
      const int starts = main_->starts.load();
      const DWORD view_starts = st_->Share(0).nTrackStartCount;
      BYTE data[16] = {};
      data[1] = 1;
      data[2] = static_cast<BYTE>(trigger);
      data[3] = 1;  // loop lane
      data[10] = lamp;
      data[14] = 120;  // 1.20 s of red
      dtu_->CheckRedLampTrackingStart(0, trigger % 10, data);
      ASSERT_TRUE(tvtest::WaitFor([&] { return main_->starts.load() > starts; }));
      ASSERT_TRUE(tvtest::WaitFor([&] { return DWORD{st_->Share(0).nTrackStartCount} > view_starts; }));
    } else {
      // What the DTU link does for a trigger during red (and, here, for the green one too).
      st_->DtuTrackingStart(0, trigger, lamp, 120);
      SendMessage(view_->GetSafeHwnd(), WM_TRACK_PROCESSING, kTrackingStart, 10000 + trigger * 100 + 11);
      SendMessage(main_->hwnd(), WM_TRACK_PROCESSING, kTrackingStart, 10000 + trigger * 100 + 1);
    }
    const int before = main_->results.load();
    for (int k = 0; k < 150 && main_->results.load() == before; ++k) Field();
    ASSERT_TRUE(tvtest::WaitFor([&] { return main_->results.load() > before; }));
    // The camera decision's plate result of the vehicle.
    if (full_record_) {
      FullRecord(trigger, lamp, 55, 120);
    } else {
      st_->DecidedRecord(0, trigger, "34나5678", 55, '1', lamp);
    }
    SendMessage(main_->hwnd(), WM_TRACK_PROCESSING, 264, trigger % 10);
  }
  // The vehicle's plate record as the camera decision reserves and fills it: the time of
  // the camera's frame, the loop DTU bytes (speed, lamp, red time in 10 ms), the plate and
  // the car and plate JPEGs; and the camera's time of the vehicle for the track check.
  void FullRecord(int trigger, BYTE lamp, int speed, int red_time) {
    SignalStation& st = *st_;
    const int queues = QueueCountForCameras(st.set.ENF_CAMERA_CNT);
    VolRecordTicket ticket;
    ASSERT_TRUE(ReserveVolRecord(st.blocks.c_pVolQueInfo, queues, 0, trigger, &ticket));
    VolInfo* rec = VolRecordOf(st.blocks.c_pVolQueInfo, queues, ticket);
    ASSERT_NE(rec, nullptr);
    const SYSTEMTIME now = platform::CurrentClock().LocalTime();
    char date[16];
    char time[16];
    std::snprintf(date, sizeof(date), "%04d%02d%02d", now.wYear % 10000, now.wMonth % 100, now.wDay % 100);
    std::snprintf(time, sizeof(time), "%02d%02d%02d", now.wHour % 100, now.wMinute % 100, now.wSecond % 100);
    std::memcpy(rec->szHeadSize, "0000106", 7);
    rec->LocalAddress[0] = 0;
    rec->LocalAddress[1] = 0;
    rec->LocalAddress[2] = 0;
    rec->LocalAddress[3] = 0;
    rec->LocalAddress[4] = static_cast<BYTE>(ticket.nVolIndex);
    char digits[8];
    std::snprintf(digits, sizeof(digits), "%03d", speed);
    std::memcpy(rec->szSpeed, digits, 3);
    rec->cKindDigit = '1';
    rec->cLaneDigit = '1';
    std::memcpy(rec->szDate, date, 8);
    std::memcpy(rec->szTime, time, 6);
    std::memcpy(rec->szPlateNumber, "34나5678    ", 12);
    std::memcpy(rec->szPlateBox, "0412030001560078", 16);
    rec->cReason = 'V';
    rec->cSpeedOver = 'X';
    std::memset(rec->szVehicleText, '0', 23);
    std::memcpy(rec->szVehicleText, "V,55,1,2,3,4", 13);
    BYTE dtu[23] = {1, 2, 3, 4, static_cast<BYTE>(speed)};
    dtu[15] = lamp;
    dtu[18] = static_cast<BYTE>(red_time >> 8);
    dtu[19] = static_cast<BYTE>(red_time & 0xFF);
    for (int i = 0; i < 23; ++i) rec->szDtuData[i] = static_cast<char>(dtu[i]);
    std::memcpy(rec->szReserved108, "00", 2);
    rec->cLampByte = '0';
    std::memcpy(rec->szReserved111, "00", 2);
    rec->byTriggerIndex = static_cast<BYTE>(trigger);
    rec->fFirstMeasure = static_cast<float>(speed);
    rec->fSecondMeasure = 1.0f;
    // Pictures that start as JPEGs do (the file maker refuses others).
    car_ = "\xFF\xD8" + std::string(20000 - 2, 'c');
    plate_ = "\xFF\xD8" + std::string(3000 - 2, 'p');
    rec->nCarJpegSize = static_cast<DWORD>(car_.size());
    rec->nPlateJpegSize = static_cast<DWORD>(plate_.size());
    std::memcpy(VolCarJpeg(*rec), car_.data(), car_.size());
    std::memcpy(VolPlateJpeg(*rec), plate_.data(), plate_.size());
    TrackVolTime& times = st.blocks.c_TrackVolTimeMMF[0].record[trigger];
    times.tmVehicle.time = static_cast<int32_t>(CMakeViolationFile::ParseRecordTime((std::string(date) + time).c_str()));
    // The state leaves 'Z' last, as the decision does: the record is whole.
    settings::StoreShared(rec->cPlateState, '1');
  }

  // The DTU object of the station, opening no port, with the two windows of the chain.
  void UseDtu() {
    st_->set.SINULATION_MODE = 1;
    dtu_ = std::make_unique<CDtuControl>(&st_->set, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, main_->hwnd(),
                                         view_->GetSafeHwnd());
  }

  std::unique_ptr<SignalStation> st_;
  std::shared_ptr<clsboard::JunctionScene> scene_ = std::make_shared<clsboard::JunctionScene>();
  std::shared_ptr<clsboard::SimCaptureBoard> board_;
  platform::MessageThread main_loop_;
  std::unique_ptr<MainWindow> main_;
  std::unique_ptr<CTrackView> view_;
  std::unique_ptr<CSignalViolation> sv_;
  std::unique_ptr<CClsLattice> lattice_;
  std::unique_ptr<CNClsLatticeDlg> dlg_;
  std::unique_ptr<CDtuControl> dtu_;
  int64_t frame_ = 0;
  bool full_record_ = false;
  std::string car_, plate_;
};

TEST_F(RedLightChainTest, ARedLampVehicleBecomesOneSignalJobWithEightTrackImages) {
  Vehicle(7, 1);
  ASSERT_EQ(st_->WaitingJobs(), 1);
  const MakeFileJob& job = st_->Job(0);
  EXPECT_EQ(+job.byMakeKind, 1);
  EXPECT_EQ(+job.nVolIndex, 7);
  EXPECT_EQ(+job.dwJobParam1, 12531u);
  const auto& block = *reinterpret_cast<const TRACKIMAGEINFO*>(job.byJobImage);
  EXPECT_EQ(+block.nImageCount, 8u);
  for (int k = 0; k < 8; ++k) EXPECT_GT(+block.anJpegSize[k], 1000u) << k;
  EXPECT_EQ(+st_->Share(0).nTrackStartCount, 1u);
  EXPECT_EQ(+st_->Share(0).nTrackTaken, 1u);
}

// The station's end comes while a red-lamp vehicle is tracked and its plate waits: the
// view counts its track open until it ends. With frames it ends and is filed; when frames
// stop first, the signal-violation object gives it up with a log line.
TEST_F(RedLightChainTest, ATrackOpenAtTheEndIsFinishedWhileFramesComeElseGivenUpWithALogLine) {
  std::filesystem::create_directories(st_->station.root.Path("d/System_Log"));
  for (const int trigger : {7, 8}) {
    DriveToLoop();
    EXPECT_EQ(view_->OpenTracks(), 0);
    st_->DtuTrackingStart(0, trigger, 1, 120);
    SendMessage(view_->GetSafeHwnd(), WM_TRACK_PROCESSING, kTrackingStart, 10000 + trigger * 100 + 11);
    SendMessage(main_->hwnd(), WM_TRACK_PROCESSING, kTrackingStart, 10000 + trigger * 100 + 1);
    EXPECT_EQ(view_->OpenTracks(), 1);  // the start waits for its frame
    for (int k = 0; k < 3; ++k) Field();
    EXPECT_EQ(view_->OpenTracks(), 1);  // running
    st_->DecidedRecord(0, trigger, "34나5678", 55, '1', 1);
    SendMessage(main_->hwnd(), WM_TRACK_PROCESSING, 264, trigger % 10);
    EXPECT_EQ(st_->WaitingJobs(), trigger == 7 ? 0 : 1);
    if (trigger == 7) {
      // Frames go on (the exit keeps the capture while a track is open): the track ends
      // and the vehicle is filed; nothing is left to give up.
      for (int k = 0; k < 150 && view_->OpenTracks() > 0; ++k) Field();
      EXPECT_EQ(view_->OpenTracks(), 0);
      ASSERT_TRUE(tvtest::WaitFor([&] { return st_->WaitingJobs() == 1; }));
      EXPECT_EQ(sv_->GiveUpOpenTracks(), 0);
    }
  }
  // Vehicle 8: no frame comes any more; the end gives it up and frees its record.
  EXPECT_EQ(view_->OpenTracks(), 1);
  EXPECT_EQ(sv_->GiveUpOpenTracks(), 1);
  EXPECT_EQ(+st_->Record(0, 8).cReason, 'X');
  EXPECT_EQ(+st_->Record(0, 7).cReason, 'V');  // filed, for the file maker
  EXPECT_EQ(st_->WaitingJobs(), 1);
  EXPECT_NE(st_->SystemLog().find("[SignalVOL]NO Terminate TRACKING...give up at exit!![0] car_id:8, Index:8 [34"),
            std::string::npos);
}

// A lane notice comes while a red-lamp vehicle is tracked and its plate record waits. The
// same lane again (the start-up steps send it once more after a day or night change, as at
// a start at night) changes nothing: the track runs on and the vehicle is filed. A change
// of the target lane re-initialises the tracker and drops the running track: the waiting
// plate record hears of it and ends logged, instead of waiting for good.
TEST_F(RedLightChainTest, ALaneNoticeDuringATrackKeepsItForTheSameLaneAndDropsItLoggedForAnother) {
  std::filesystem::create_directories(st_->station.root.Path("d/System_Log"));
  struct Case {
    int trigger;
    LPARAM lane;  // camera 1, loop lane 1, target lane
    bool kept;
  };
  for (const Case c : {Case{7, 111, true}, Case{8, 112, false}}) {
    SCOPED_TRACE(c.lane);
    DriveToLoop();
    st_->DtuTrackingStart(0, c.trigger, 1, 120);
    SendMessage(view_->GetSafeHwnd(), WM_TRACK_PROCESSING, kTrackingStart, 10000 + c.trigger * 100 + 11);
    SendMessage(main_->hwnd(), WM_TRACK_PROCESSING, kTrackingStart, 10000 + c.trigger * 100 + 1);
    for (int k = 0; k < 3; ++k) Field();
    st_->DecidedRecord(0, c.trigger, "34나5678", 55, '1', 1);
    SendMessage(main_->hwnd(), WM_TRACK_PROCESSING, 264, c.trigger);
    ASSERT_EQ(view_->OpenTracks(), 1);

    SendMessage(view_->GetSafeHwnd(), WM_TRACK_PROCESSING, kTrackLaneChange, c.lane);
    EXPECT_EQ(view_->TrackingSwitch(0), 1);
    EXPECT_EQ(view_->CameraTargetLane(0), static_cast<int>(c.lane % 10));
    if (c.kept) {
      EXPECT_EQ(view_->OpenTracks(), 1);
      for (int k = 0; k < 150 && view_->OpenTracks() > 0; ++k) Field();
      EXPECT_EQ(view_->OpenTracks(), 0);
      ASSERT_TRUE(tvtest::WaitFor([&] { return st_->WaitingJobs() == 1; }));
      EXPECT_EQ(+st_->Record(0, c.trigger).cReason, 'V');
      EXPECT_EQ(view_->TracksDropped(0), 0u);
    } else {
      EXPECT_EQ(view_->OpenTracks(), 0);
      EXPECT_EQ(view_->TracksDropped(0), 1u);
      EXPECT_EQ(+st_->Record(0, c.trigger).cReason, 'X');
      EXPECT_EQ(st_->WaitingJobs(), 1);  // the first vehicle's job only
    }
    EXPECT_EQ(sv_->OpenTrack(c.trigger), -1);
    EXPECT_EQ(sv_->GiveUpOpenTracks(), 0);
  }
  const std::string log = st_->SystemLog();
  EXPECT_EQ(log.find("running track car_id[7] dropped"), std::string::npos);
  EXPECT_NE(log.find("[TrackView] Lane Change[0]: running track car_id[8] dropped"), std::string::npos);
  EXPECT_NE(log.find("[SignalVOL] 추적 결과 없음 car_id[8]"), std::string::npos);
}

TEST_F(RedLightChainTest, AGreenLampVehicleMakesNoJob) {
  Vehicle(8, 8);
  EXPECT_EQ(st_->WaitingJobs(), 0);
  EXPECT_EQ(+st_->Record(0, 8).cReason, 'X');
}

TEST_F(RedLightChainTest, TheDtuObjectsRedLampStartLeadsToOneSignalJob) {
  UseDtu();
  Vehicle(7, 1);
  ASSERT_EQ(st_->WaitingJobs(), 1);
  const MakeFileJob& job = st_->Job(0);
  EXPECT_EQ(+job.byMakeKind, 1);
  EXPECT_EQ(+job.nVolIndex, 7);
  EXPECT_EQ(+job.dwJobParam1, 12531u);
  const auto& block = *reinterpret_cast<const TRACKIMAGEINFO*>(job.byJobImage);
  EXPECT_EQ(+block.nImageCount, 8u);
  EXPECT_EQ(+block.nRedTime, 120u);
  EXPECT_EQ(+st_->Share(0).byTriggerLamp, 1);

  // A yellow-lamp vehicle is only counted by the DTU object: no track, no job.
  BYTE data[16] = {};
  data[2] = 8;
  data[3] = 1;
  data[10] = 2;
  dtu_->CheckRedLampTrackingStart(0, 8, data);
  EXPECT_EQ(st_->set.nYellowLampCnt[0], 1);
  EXPECT_EQ(+st_->Share(0).nTrackStartCount, 1u);
  EXPECT_EQ(st_->WaitingJobs(), 1);
}

// End to end: the signal job of a red-lamp vehicle becomes one signal evidence file,
// whose head carries the violation code's digits and whose body the eight track JPEGs.
TEST_F(RedLightChainTest, ARedLampVehicleBecomesOneSignalEvidenceFileWithEightTrackJpegs) {
  namespace fs = std::filesystem;
  for (const char* folder : {"d/enforce_img", "d/not_plate", "d/maint_img", "d/System_Log"})
    fs::create_directories(st_->station.root.Path(folder));
  st_->blocks.CreatePtlcStatusInfo(2);
  CMakeViolationFile maker(&st_->set, nullptr, nullptr, false);
  sv_->SetLaneFileKind([&maker](BYTE lamp) { return maker.GetLaneFileKind(lamp); });
  full_record_ = true;
  st_->set.nFileSaveFlag = 1;  // the station saves its evidence files
  platform::TraceCapture trace;

  Vehicle(7, 1);
  ASSERT_EQ(st_->WaitingJobs(), 1);
  const MakeFileJob& job = st_->Job(0);
  const DWORD code = job.dwJobParam1;
  EXPECT_EQ(code, 12531u);
  const auto& block = *reinterpret_cast<const TRACKIMAGEINFO*>(job.byJobImage);
  ASSERT_EQ(+block.nImageCount, 8u);
  std::vector<std::string> jpegs;
  for (int k = 0; k < 8; ++k)
    jpegs.emplace_back(reinterpret_cast<const char*>(block.byJpeg[k]), size_t{block.anJpegSize[k]});
  ASSERT_TRUE(maker.HandleNextJob());

  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(st_->station.root.Path("d/enforce_img")))
    files.push_back(e.path().filename().string());
  ASSERT_EQ(files.size(), 1u) << [&] {
    std::string all;
    for (const auto& line : trace.Lines()) all += line + "\n";
    return all;
  }();
  const std::string file = tvtest::ReadFileBytes(st_->station.root.Path("d/enforce_img/" + files[0]));
  ASSERT_GT(file.size(), 127u + car_.size() + plate_.size());
  const std::string station(st_->set.LOCAL_ADDRESS, strnlen(st_->set.LOCAL_ADDRESS, 5));
  EXPECT_EQ(files[0].substr(files[0].size() - station.size() - 1), "." + station);
  EXPECT_EQ(file.substr(7, 5), station);
  EXPECT_EQ(file[60], '3');                                  // a signal violation
  EXPECT_EQ(file[61], static_cast<char>('0' + code % 10));   // its kind
  EXPECT_EQ(file.substr(108, 2), "08");                      // eight track images
  EXPECT_EQ(file[110], static_cast<char>('0' + code / 100 % 10));  // the lamp's file kind
  EXPECT_EQ(file[111], '1');                                 // straight on
  // The car and plate JPEGs of the record, each after its length.
  EXPECT_EQ(file.substr(113, 7), "0020000");
  EXPECT_TRUE(file.compare(120, car_.size(), car_) == 0);
  EXPECT_EQ(file.substr(120 + car_.size(), 7), "0003000");
  EXPECT_TRUE(file.compare(127 + car_.size(), plate_.size(), plate_) == 0);
  size_t at = 127 + car_.size() + plate_.size();
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    ASSERT_LE(at + 7, file.size());
    char length[8];
    std::snprintf(length, sizeof(length), "%07zu", jpegs[k].size());
    EXPECT_EQ(file.substr(at, 7), length);
    EXPECT_TRUE(file.compare(at + 7, jpegs[k].size(), jpegs[k]) == 0);
    EXPECT_EQ(static_cast<BYTE>(file[at + 7]), 0xFF);
    EXPECT_EQ(static_cast<BYTE>(file[at + 8]), 0xD8);
    at += 7 + jpegs[k].size();
  }
  EXPECT_EQ(+st_->Record(0, 7).cReason, 'X');  // the record was freed once filed
}

}  // namespace
