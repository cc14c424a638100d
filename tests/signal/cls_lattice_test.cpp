// The capture-board input: field conversion, the capture thread on the simulated board,
// requested pictures, decoder values, and MJPG recording with its index and replay.
#include "signal/cls_lattice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "sdk/sim_capture_board.h"
#include "services/jpeg_codec.h"
#include "signal_station.h"
#include "ui/message_box.h"

// Sets the counts of the file being recorded, as if that many frames and bytes had been
// written to it, so that the roll-over limits are reached without an hour of frames.
class MjpgRecorderProbe {
 public:
  static void SetWritten(CClsLattice& lattice, int frames, uint64_t bytes) {
    std::lock_guard<std::mutex> lock(lattice.m_csRecord);
    lattice.m_nRecordFrames = frames;
    lattice.m_nRecordBytes = bytes;
  }
};

namespace {

using signaltest::SignalStation;

// A field whose every pixel pair is (y, u, y, v).
std::vector<BYTE> UniformField(BYTE y, BYTE u = 128, BYTE v = 128) {
  std::vector<BYTE> f(clsboard::kFieldBytes);
  for (size_t i = 0; i < f.size(); i += 4) {
    f[i] = y;
    f[i + 1] = u;
    f[i + 2] = y;
    f[i + 3] = v;
  }
  return f;
}

TEST(FieldConversion, VideoRangeLumaBecomesFullRangeGrey) {
  struct Case {
    BYTE y;
    BYTE out;
  };
  std::vector<BYTE> bgr(352 * 240 * 3);
  for (const Case c : {Case{16, 0}, Case{235, 254}, Case{236, 255}, Case{250, 255}, Case{10, 0}}) {
    const std::vector<BYTE> field = UniformField(c.y);
    CClsLattice::ConvertFieldToBgr(field.data(), bgr.data());
    EXPECT_EQ(bgr[0], c.out) << int(c.y);
    EXPECT_EQ(bgr[1], c.out) << int(c.y);
    EXPECT_EQ(bgr[2], c.out) << int(c.y);
    EXPECT_EQ(CClsLattice::GreyOfBgr(bgr.data()), c.out) << int(c.y);
  }
  // Colour: a strong V makes red, a strong U blue.
  const std::vector<BYTE> reddish = UniformField(128, 128, 240);
  CClsLattice::ConvertFieldToBgr(reddish.data(), bgr.data());
  EXPECT_GT(bgr[2], bgr[0]);
}

class LatticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    st_ = std::make_unique<SignalStation>();
    clsboard::SimCaptureBoardConfig c;
    c.free_run = false;
    c.source[0] = scene_;
    board_ = std::make_shared<clsboard::SimCaptureBoard>(c);
    clsboard::SetCaptureBoard(board_);
  }
  void TearDown() override {
    dlg_.reset();
    lattice_.reset();
    clsboard::SetCaptureBoard(nullptr);
  }
  void Make() {
    lattice_ = std::make_unique<CClsLattice>(&st_->set);
    dlg_ = std::make_unique<CNClsLatticeDlg>(&st_->set, lattice_.get());
    lattice_->SetFrameSink([this](const BYTE* grey) {
      std::lock_guard<std::mutex> lock(mutex_);
      frames_.emplace_back(grey, grey + kTrackFrameBytes);
    });
  }
  void StartBoard() {
    lattice_->InitCaptureBuffers();
    ASSERT_EQ(lattice_->DeviceInit(), 1);
    lattice_->GetVideoSync();
    lattice_->InitVideoChannels();
    dlg_->StartCaptureThread();
    lattice_->SetProcessing(1);
  }
  size_t FrameCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_.size();
  }
  std::vector<BYTE> Frame(size_t k) {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_.at(k);
  }

  std::unique_ptr<SignalStation> st_;
  std::shared_ptr<clsboard::JunctionScene> scene_ = std::make_shared<clsboard::JunctionScene>();
  std::shared_ptr<clsboard::SimCaptureBoard> board_;
  std::unique_ptr<CClsLattice> lattice_;
  std::unique_ptr<CNClsLatticeDlg> dlg_;
  std::mutex mutex_;
  std::vector<std::vector<BYTE>> frames_;
};

TEST_F(LatticeTest, FieldsOfTheBoardBecomeTrackingFramesAndTheirBuffersAreHandedBack) {
  Make();
  StartBoard();
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(board_->DeliverField(0));
  ASSERT_TRUE(tvtest::WaitFor([&] { return FrameCount() == 3; }));
  EXPECT_TRUE(board_->WaitHandedBack(0, 5000));
  // The frame is the scene's picture, give or take the rounding of the video range.
  std::vector<BYTE> expected(kTrackFrameBytes);
  scene_->RenderGrey(2, expected.data(), 320);
  const std::vector<BYTE> got = Frame(2);
  int worst = 0;
  for (size_t i = 0; i < expected.size(); ++i) worst = std::max(worst, std::abs(got[i] - expected[i]));
  EXPECT_LE(worst, 2);
  EXPECT_EQ(lattice_->FrameCount(), 3);
  EXPECT_EQ(lattice_->FrameNumber(), 3);
  EXPECT_EQ(lattice_->ChannelFrameCount(0), 3);
  // A failed field is handed back without processing or counting.
  board_->InjectCaptureError(0);
  ASSERT_TRUE(board_->DeliverField(0));
  ASSERT_TRUE(board_->DeliverField(0));
  ASSERT_TRUE(tvtest::WaitFor([&] { return FrameCount() == 4; }));
  EXPECT_TRUE(board_->WaitHandedBack(0, 5000));
  EXPECT_EQ(lattice_->ChannelFrameCount(0), 4);
  // Without the processing switch nothing reaches the trackers.
  lattice_->SetProcessing(0);
  ASSERT_TRUE(board_->DeliverField(0));
  EXPECT_TRUE(board_->WaitHandedBack(0, 5000));
  EXPECT_EQ(FrameCount(), 4u);
}

TEST_F(LatticeTest, ABoardThatFailsToOpenLeavesTheCaptureThreadWaitingNotSpinning) {
  ui::MessageBoxRecorder boxes;
  board_->FailOpen(true);
  platform::FakeClock clock(platform::MakeSystemTime(2024, 5, 1, 12));
  platform::SetCurrentClock(&clock);
  Make();
  lattice_->InitCaptureBuffers();
  EXPECT_EQ(lattice_->DeviceInit(), 0);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "pDeviceVideo->GetDeviceInfo() fail !!");
  dlg_->StartCaptureThread();
  // The thread sleeps on the clock: it makes no pass until the time has come.
  EXPECT_TRUE(clock.WaitForSleepers(1, 5000));
  EXPECT_TRUE(dlg_->CaptureThreadRunning());
  dlg_->StopCaptureThread();
  EXPECT_FALSE(dlg_->CaptureThreadRunning());
  platform::SetCurrentClock(nullptr);
}

TEST_F(LatticeTest, DecoderValuesGoToEveryChannelsRegisters) {
  CLocalMemorySet& m = *st_->set.m_pLocalMemorySet;
  m.NIGHT_CLS_COLOR_BRIGHTNESS = -20;
  m.NIGHT_CLS_COLOR_CONTRAST = 90;
  m.NIGHT_CLS_COLOR_SHARPNESS = 0x1F;
  Make();
  lattice_->InitCaptureBuffers();
  ASSERT_EQ(lattice_->DeviceInit(), 1);
  dlg_->SetDayNightDecoder(1);
  const BYTE bus = 'P';
  for (int ch = 0; ch < 4; ++ch) {
    EXPECT_EQ(board_->DecoderRegister(bus, static_cast<BYTE>(ch * 16 + 1)), 0xEC) << ch;
    EXPECT_EQ(board_->DecoderRegister(bus, static_cast<BYTE>(ch * 16 + 2)), 90);
    EXPECT_EQ(board_->DecoderRegister(bus, static_cast<BYTE>(ch * 16 + 3)), 0x0F);
  }
  const size_t writes = board_->decoder_writes().size();
  EXPECT_EQ(writes, 4u * 6u);
  dlg_->SetDayNightDecoder(2);  // the held values again
  EXPECT_EQ(board_->decoder_writes().size(), 2 * writes);
  EXPECT_EQ(dlg_->Values(3).brightness & 0xFF, 0xEC);
  dlg_->ProgramSharpness(0, 9);
  EXPECT_EQ(board_->decoder_writes().back().reg, 3);
}

TEST_F(LatticeTest, RequestedPicturesAndTheEightFrameBurst) {
  st_->set.EVIDENCE_IMAGE_SAVE = 0;
  clsboard::SimVehicleSpec v;
  v.start_y = 20;
  scene_->AddVehicle(v);  // every frame differs from the one before
  Make();
  StartBoard();
  lattice_->RequestTestPicture(1);
  lattice_->RequestEightFrames();
  ASSERT_TRUE(lattice_->RequestEvidencePicture(0, "d:/Evidence/one-E.jpg", true));
  ASSERT_TRUE(lattice_->RequestEvidencePicture(1, "d:/Evidence/two-E.jpg", false));
  EXPECT_FALSE(lattice_->RequestEvidencePicture(2, "d:/x.jpg", true));
  for (int k = 0; k < 10; ++k) {
    ASSERT_TRUE(board_->DeliverField(0));
    ASSERT_TRUE(board_->WaitHandedBack(0, 5000));
  }
  ASSERT_TRUE(tvtest::WaitFor([&] { return FrameCount() == 10; }));
  EXPECT_TRUE(st_->station.Exists(std::string("d:/Capture_img/TrackingImage.") + st_->set.LOCAL_ADDRESS));
  EXPECT_TRUE(st_->station.Exists("d:/Evidence/one-E.jpg"));
  EXPECT_FALSE(st_->station.Exists("d:/Evidence/two-E.jpg"));  // waits for EVIDENCE_IMAGE_SAVE
  // The eight grabbed frames are frames 0 to 7; the ninth is not copied.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(std::memcmp(st_->set.byTrackImage[k], Frame(k).data(), kTrackFrameBytes), 0) << k;
  EXPECT_NE(std::memcmp(st_->set.byTrackImage[7], Frame(8).data(), kTrackFrameBytes), 0);
  st_->set.EVIDENCE_IMAGE_SAVE = 1;
  ASSERT_TRUE(board_->DeliverField(0));
  ASSERT_TRUE(tvtest::WaitFor([&] { return st_->station.Exists("d:/Evidence/two-E.jpg"); }));
}

// ---- MJPG ----

void PutLe32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A recording whose records hold `lengths` bytes of JPEG each (not decodable).
std::string Recording(const std::vector<uint32_t>& lengths) {
  std::string s;
  for (uint32_t l : lengths) {
    s.append(256, '\0');
    PutLe32(s, l);
    s.append(l, '\x55');
  }
  return s;
}

class MjpgTest : public LatticeTest {
 protected:
  void SetUp() override {
    LatticeTest::SetUp();
    st_->set.m_pLocalMemorySet->SUBCAM_REC = 1;
    st_->set.SINULATION_MODE = 1;  // the replay waits for the play event
  }
  std::string Index(const char* path) { return st_->station.Read(CClsLattice::IndexPathOf(path)); }
};

TEST_F(MjpgTest, AMissingIndexIsBuiltFromTheRecordLengths) {
  st_->station.Write("d:/Track/a.mjpg", Recording({1000, 2000, 1500}));
  Make();
  ASSERT_TRUE(lattice_->OpenMjpgFile("d:/Track/a.mjpg"));
  EXPECT_EQ(lattice_->ReplayFrames(), 3u);
  EXPECT_EQ(lattice_->ReplayOffset(0), 0u);
  EXPECT_EQ(lattice_->ReplayOffset(1), 1260u);
  EXPECT_EQ(lattice_->ReplayOffset(2), 3520u);
  std::string expected;
  for (uint32_t v : {3u, 0u, 1260u, 3520u}) PutLe32(expected, v);
  EXPECT_EQ(Index("d:/Track/a.mjpg"), expected);
  EXPECT_EQ(CClsLattice::IndexPathOf("d:/Track/a.mjpg"), "d:/Track/a.midx");
}

TEST_F(MjpgTest, IndexesAndRecordsThatDoNotFitTheirTablesAreNotTrusted) {
  // An index that claims more frames than the table holds, and one whose offset lies
  // past the recording: both are built again from the recording.
  st_->station.Write("d:/Track/b.mjpg", Recording({100, 200}));
  std::string bad;
  PutLe32(bad, 300000);
  st_->station.Write("d:/Track/b.midx", bad);
  Make();
  ASSERT_TRUE(lattice_->OpenMjpgFile("d:/Track/b.mjpg"));
  EXPECT_EQ(lattice_->ReplayFrames(), 2u);
  std::string far;
  PutLe32(far, 2);
  PutLe32(far, 0);
  PutLe32(far, 99999);
  st_->station.Write("d:/Track/b.midx", far);
  ASSERT_TRUE(lattice_->OpenMjpgFile("d:/Track/b.mjpg"));
  EXPECT_EQ(lattice_->ReplayOffset(1), 360u);
  // A record whose length exceeds the read buffer ends the index there.
  st_->station.Write("d:/Track/c.mjpg", Recording({100, 300000, 100}));
  ASSERT_TRUE(lattice_->OpenMjpgFile("d:/Track/c.mjpg"));
  EXPECT_EQ(lattice_->ReplayFrames(), 1u);
  // A record cut short inside its JPEG still counts; stepping onto it shows nothing.
  std::string cut = Recording({100, 100});
  cut.resize(cut.size() - 50);
  st_->station.Write("d:/Track/d.mjpg", cut);
  ASSERT_TRUE(lattice_->OpenMjpgFile("d:/Track/d.mjpg"));
  EXPECT_EQ(lattice_->ReplayFrames(), 2u);
  lattice_->PauseMjpg(1);
  lattice_->ReplayStep();  // backward from the open position: frame 1 first
  EXPECT_NE(st_->SystemLog().find("MJPG frame 1 skipped: record cut short"), std::string::npos);
}

TEST_F(MjpgTest, ARecordingPlaysForwardFromItsFirstFrameAndBackwardPastFrameZero) {
  Make();
  lattice_->InitCaptureBuffers();
  lattice_->SetProcessing(1);
  lattice_->StartMjpgRecording();
  std::vector<BYTE> frame(CClsLattice::kColourBytes);
  for (int k = 0; k < 4; ++k) {
    std::memset(frame.data(), 40 + 40 * k, frame.size());
    lattice_->RecordMjpgFrame(frame.data());
  }
  EXPECT_EQ(lattice_->RecordedFrames(), 4);
  const std::string path = lattice_->RecordingPath();
  lattice_->StopMjpgRecording();
  ASSERT_TRUE(lattice_->OpenMjpgFile(path.c_str()));
  ASSERT_EQ(lattice_->ReplayFrames(), 4u);
  auto shown = [&] { return static_cast<int>(lattice_->GreyFrame()[1000] + 20) / 40 - 1; };
  std::vector<int> order;
  for (int k = 0; k < 5; ++k) {
    lattice_->ReplayStep();
    order.push_back(shown());
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 0}));
  lattice_->PauseMjpg(1);
  order.clear();
  for (int k = 0; k < 3; ++k) {
    lattice_->ReplayStep();
    order.push_back(shown());
  }
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));  // from 0 backward: 3, then down to 1
  lattice_->ReplayStep();
  EXPECT_EQ(shown(), 3);  // from 1 backward straight to the last frame
  // In simulation mode the replay feeds the trackers.
  EXPECT_EQ(FrameCount(), 9u);
}

// A file holds at most 108,000 frames and less than 2,000,000,001 bytes: the frame that
// finds it past either limit starts a new file (named by the time of its start).
TEST_F(MjpgTest, AFilePastItsFrameOrByteLimitRollsOverToANewFile) {
  struct Case {
    const char* what;
    int frames;
    uint64_t bytes;
    bool rolls;
  };
  const Case cases[] = {
      {"the 108,001st frame", 108000, 0, false},
      {"the 108,002nd frame", 108001, 0, true},
      {"after 2,000,000,000 bytes", 1, 2000000000ull, false},
      {"after 2,000,000,001 bytes", 1, 2000000001ull, true},
  };
  platform::FakeClock clock(platform::MakeSystemTime(2025, 6, 1, 9, 0, 0));
  platform::SetCurrentClock(&clock);
  Make();
  lattice_->InitCaptureBuffers();
  std::vector<BYTE> frame(CClsLattice::kColourBytes, 90);
  auto records = [&](const std::string& path) {
    EXPECT_TRUE(lattice_->OpenMjpgFile(path.c_str()));
    return lattice_->ReplayFrames();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lattice_->StartMjpgRecording();
    const std::string first = lattice_->RecordingPath();
    lattice_->RecordMjpgFrame(frame.data());
    MjpgRecorderProbe::SetWritten(*lattice_, c.frames, c.bytes);
    clock.Advance(1000);
    lattice_->RecordMjpgFrame(frame.data());
    const std::string now = lattice_->RecordingPath();
    EXPECT_EQ(now != first, c.rolls);
    EXPECT_TRUE(lattice_->Recording());
    EXPECT_EQ(lattice_->RecordedFrames(), c.rolls ? 1 : c.frames + 1);
    lattice_->StopMjpgRecording();
    EXPECT_EQ(records(first), c.rolls ? 1u : 2u);
    if (c.rolls) {
      EXPECT_EQ(records(now), 1u);
    }
    clock.Advance(1000);
  }
  // The replay thread waits on the station clock: it ends before the clock goes.
  dlg_.reset();
  lattice_.reset();
  platform::SetCurrentClock(nullptr);
}

TEST_F(MjpgTest, OutsideSimulationModeAReplayIsOnlyShown) {
  st_->set.SINULATION_MODE = 0;
  Make();
  lattice_->InitCaptureBuffers();
  lattice_->SetProcessing(1);
  lattice_->StartMjpgRecording();
  std::vector<BYTE> frame(CClsLattice::kColourBytes, 90);
  for (int k = 0; k < 3; ++k) lattice_->RecordMjpgFrame(frame.data());
  const std::string path = lattice_->RecordingPath();
  lattice_->StopMjpgRecording();
  lattice_->RequestEightFrames();
  ASSERT_TRUE(lattice_->OpenMjpgFile(path.c_str()));
  // The replay thread plays it continuously alongside any live input.
  EXPECT_TRUE(tvtest::WaitFor([&] { return lattice_->FrameCount() >= 5; }));
  EXPECT_EQ(FrameCount(), 0u);
  EXPECT_EQ(st_->set.byTrackImage[0][0], 0);
}

}  // namespace
