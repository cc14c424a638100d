// A loop-detector station end to end: the DTU simulator on a pseudo-terminal, a simulated
// camera on the camera bus, the real DTU object with its trigger loops and the real camera
// driver with its capture processes, with the red-light fixture's settings (camera 0 on
// DTU lane 1).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "camera/camera_station.h"
#include "dtu_fixture.h"
#include "dtu_sim.h"
#include "links/dtu/dtu_control.h"
#include "pty_port.h"
#include "services/trigger_records.h"
#include "services/vehicle_image_queue.h"
#include "settings/shared_word.h"

namespace {

using Bytes = std::vector<BYTE>;
using cameratest::CameraStation;
using dtutest::FakeWindow;
using sim::DtuSimulator;

constexpr int kWait = 20000;  // generous: the suite runs beside other builds

class TriggerLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(port_.Open(&error)) << error;
    ASSERT_TRUE(port_.LinkAs("COM3", &error)) << error;
    dtu_.Start();
    camera_ = st_.AddCamera("192.168.100.101");
    CLocalInfoSet& s = st_.set;
    s.nCamLoopChasun[0] = 1;
    s.nCamTargetLane[0] = 1;
    // The driver with the station's own capture processes.
    st_.CreateBlocks();
    st_.log = std::make_unique<CFileManage>(&s, 0, 0);
    st_.driver = std::make_unique<CPointGreyClass>(&s, st_.log.get(), nullptr);
    driver_ = st_.driver.get();
    const int n = s.ENF_CAMERA_CNT;
    st_.blocks.CreateDtuStatusInfo(n);
    st_.blocks.CreateDtuEventInfo();
    st_.blocks.CreateLocalTrafficInfo();
    ASSERT_EQ(driver_->ConnectCamerasAndStartGrab(), 1);
    main_window_ = std::make_unique<FakeWindow>(windows_.loop(), s.edition().window_title);
    control_window_ = std::make_unique<FakeWindow>(windows_.loop(), kDtuControlTitle);
    control_ = std::make_unique<CDtuControl>(&s, driver_, nullptr, nullptr, st_.log.get(), nullptr, nullptr,
                                             main_window_->hwnd());
    // The image-capture command is the last start-up frame; its answer comes last.
    ASSERT_TRUE(tvtest::WaitFor([&] { return control_window_->SawText("DtuImageCap : [ 19] 정상"); }, kWait));
    settings::StoreShared(s.m_nDetectStart[0], 1);  // the link's thread reads it
  }
  void TearDown() override {
    control_.reset();
    const auto problems = dtu_.Problems();
    EXPECT_TRUE(problems.empty()) << problems.front();
  }

  // A look at camera 0's trigger and frame records under its trigger lock, as the trigger
  // loop and the capture process write them.
  bool Locked(const std::function<bool()>& look) {
    std::lock_guard<std::recursive_mutex> lock(CameraTriggerLock(0));
    return look();
  }
  DtuTriggerInfo& Record(int slot) { return st_.blocks.c_CameraDtuMMF[0].DtuDataInfo[slot]; }
  CameraFrameInfo& Frame(int slot) { return *FrameRecordOf(st_.blocks.c_CameraDtuMMF[0], slot); }
  VehicleQueueInfo& Queue() { return st_.blocks.c_pVehicleImageQ[0]; }
  int StartQ() {
    int start = 0;
    VehicleQueueIndexes(Queue(), &start, nullptr);
    return start;
  }
  // When the trigger loop noted camera 0's current entry and its last exit or image check
  // (station clock ms, 0: none yet), read under the camera's trigger lock.
  uint64_t EntryMs() {
    std::lock_guard<std::recursive_mutex> lock(CameraTriggerLock(0));
    return driver_->nLoopTriggerMs[0];
  }
  uint64_t LastEventMs() {
    std::lock_guard<std::recursive_mutex> lock(CameraTriggerLock(0));
    return driver_->nLoopLastEventMs[0];
  }
  // One camera frame pulsed on the trigger line at pulse_ms, as the DTU pulses the camera
  // when it sends the frame: the grab loop judges a frame by that time, so a test that
  // shoots late on a loaded machine must not pass for a later pulse's frame. `taken` tells
  // when the capture process has handled it.
  void Shoot(uint64_t pulse_ms, const std::function<bool()>& taken) {
    ASSERT_NE(pulse_ms, 0u);
    const uint64_t before = camera_->stats().frames_delivered;
    camsdk::TriggerMode mode;
    ASSERT_TRUE(camera_->GetTriggerMode(&mode) == camsdk::ErrorType::kOk);
    ASSERT_TRUE(camera_->RaiseHardwareTrigger(mode.source, 0, pulse_ms));
    ASSERT_TRUE(tvtest::WaitFor([&] { return camera_->stats().frames_delivered == before + 1; }, kWait));
    ASSERT_TRUE(tvtest::WaitFor(taken, kWait));
  }
  // The priming vehicle: its exit finds no image before the capture process is in step.
  void Prime() {
    sim::DtuVehicle v;
    v.kind = 1;
    v.index = 12;
    v.lane = 1;
    dtu_.SendVehicle(0x31, v);
    v.inout = 2;
    dtu_.SendVehicle(0x31, v);
    ASSERT_TRUE(tvtest::WaitFor([&] { return Locked([&] { return driver_->nOldTriggerIndex[0] == 12; }); }, kWait));
    ASSERT_EQ(StartQ(), 0);
  }

  CameraStation st_{"redlight"};
  sim::PtyPort port_;
  DtuSimulator dtu_{port_, DtuSimulator::Role::kMain};
  std::shared_ptr<camsdk::SimCamera> camera_;
  CPointGreyClass* driver_ = nullptr;
  platform::MessageThread windows_;
  std::unique_ptr<FakeWindow> main_window_, control_window_;
  std::unique_ptr<CDtuControl> control_;
};

TEST_F(TriggerLinkTest, AOneImageVehicleOfTheLoopFormIsQueuedInTheSlotOfItsIndex) {
  Prime();
  const Bytes entry_frame = {0x10, 0x02, 0x31, 0x14, 0x01, 0x01, 0x0D, 0x01, 0x3C, 0x3C, 0x00, 0x3B, 0x32, 0x01,
                             0x2C, 0x01, 0x54, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x03, 0x21, 0x2E};
  const uint64_t primed = EntryMs();
  ASSERT_TRUE(dtu_.SendRaw(entry_frame));
  ASSERT_TRUE(tvtest::WaitFor(
      [&] { return Locked([&] { return Record(3).b2ndRecvFlag == 1 && EntryMs() != primed; }); }, kWait));
  Shoot(EntryMs(), [&] { return Locked([&] { return Frame(3).bImageRecvFlag == 1; }); });
  const Bytes entry(entry_frame.begin() + 4, entry_frame.begin() + 24);
  Bytes exit = entry;
  exit[1] = 2;
  ASSERT_TRUE(dtu_.SendFrame(0x31, exit));
  ASSERT_TRUE(tvtest::WaitFor([&] { return StartQ() == 1; }, kWait));

  EXPECT_EQ(+Queue().qIndex[0], 3);
  const VehicleImageSlot& v = *VehicleQueueSlot(Queue(), 3);
  EXPECT_EQ(+v.cameraNo, 0);
  EXPECT_EQ(v.byTriggerIndex, 13);
  EXPECT_EQ(v.byImageKind, 'F');
  EXPECT_EQ(Bytes(v.byFirstDtuData, v.byFirstDtuData + 20), entry);
  EXPECT_EQ(Bytes(v.bySecondDtuData, v.bySecondDtuData + 20), exit);
  EXPECT_EQ(+v.nLoopData, 1u);
  EXPECT_EQ(+v.nWidth, 1024u);
  EXPECT_EQ(+v.nHeight, 960u);
  // The loop clears its pending mark after it queued the vehicle.
  EXPECT_TRUE(tvtest::WaitFor([&] { return settings::LoadShared(st_.set.bDtuTriggerPending[0]) == 0; }, kWait));
  // A good vehicle frame gets no answer.
  EXPECT_TRUE(dtu_.Answers(0x31).empty());
}

TEST_F(TriggerLinkTest, ATwoImageVehicleWithItsImageCheckIsQueuedWithBothCuts) {
  Prime();
  sim::DtuVehicle v;
  v.kind = 3;
  v.index = 14;
  v.lane = 1;
  v.speed = 95;
  const uint64_t primed = EntryMs();
  dtu_.SendVehicle(0x31, v);
  ASSERT_TRUE(tvtest::WaitFor(
      [&] { return Locked([&] { return Record(4).b2ndRecvFlag == 1 && EntryMs() != primed; }); }, kWait));
  Shoot(EntryMs(), [&] { return Locked([&] { return Frame(4).bImageRecvFlag == 1; }); });
  v.inout = 2;
  dtu_.SendVehicle(0x31, v);
  ASSERT_TRUE(tvtest::WaitFor([&] { return Locked([&] { return Record(4).b3rdRecvFlag == 1; }); }, kWait));
  dtu_.SendVehicle(0x36, v);
  ASSERT_TRUE(tvtest::WaitFor(
      [&] { return Locked([&] { return Record(4).b4thRecvFlag == 1 && LastEventMs() != 0; }); }, kWait));
  Shoot(LastEventMs(), [&] { return StartQ() == 1; });

  const VehicleImageSlot& q = *VehicleQueueSlot(Queue(), 4);
  EXPECT_EQ(q.byImageKind, 'V');
  EXPECT_EQ(q.byTriggerIndex, 14);
  EXPECT_EQ(q.byFirstDtuData[4], 95);
  EXPECT_EQ(q.bySecondDtuData[1], 2);
  // Two frames of the moving test pattern: two different cuts.
  EXPECT_NE(std::memcmp(q.pImageOne, q.pImageTwo, q.nImageSize), 0);
  EXPECT_NE(std::memcmp(q.pImageOne, std::vector<BYTE>(q.nImageSize, 0).data(), q.nImageSize), 0);
}

TEST_F(TriggerLinkTest, TriggerIndexZeroAndAMismatchedExitAreAnsweredAndLogged) {
  sim::DtuVehicle v;
  v.kind = 1;
  v.index = 0;
  v.lane = 1;
  dtu_.SendVehicle(0x31, v);
  ASSERT_TRUE(dtu_.WaitForAnswer(0x31, 1, kWait));
  EXPECT_EQ(dtu_.Answers(0x31)[0].raw, (Bytes{0x10, 0x02, 0x31, 0x02, 0x15, 0x02, 0x10, 0x03, 0x49, 0x20}));

  v.index = 13;
  dtu_.SendVehicle(0x31, v);
  v.inout = 2;
  v.index = 14;
  dtu_.SendVehicle(0x31, v);
  ASSERT_TRUE(dtu_.WaitForAnswer(0x31, 2, kWait));
  const std::string line = "[MainDtu_Loop] >> ERROR Mismatch Trigger [0] Index : 13 != 14 \n";
  ASSERT_TRUE(tvtest::WaitFor([&] { return st_.SystemLog().find(line) != std::string::npos; }, kWait));
  EXPECT_TRUE(Locked([&] { return Record(3).b2ndRecvFlag == 1; }));  // the entry of 13 stays
}

}  // namespace
