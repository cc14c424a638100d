// The serial radar link: its frame assembler and per-object step with frames built by
// the simulated radar's own encoder, and the whole road from a radar on a pseudo-terminal
// to the 0x23 frame on the simulated DTU's link.
#include "links/radar/radar_control.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "dtu_sim.h"
#include "links/dtu/dtu_control.h"
#include "pty_port.h"
#include "radar_fixture.h"
#include "radar_sims.h"
#include "support/recording_window.h"
#include "support/test_support.h"

namespace {

using radartest::RadarStation;
using radartest::RecordingSink;
using radartest::RecordingView;
using Object = sim::SerialRadarSimulator::Object;

// An object in lane 1 (-1.728 m across) at a distance field, at 100.08 km/h.
Object At(int id, int x_field, int v_field = 746) {
  Object o;
  o.id = id;
  o.id0 = id + 100;
  o.v1_field = v_field;
  o.v2_field = v_field;
  o.y_field = 8192 - 27;
  o.x_field = x_field;
  return o;
}

std::vector<BYTE> Frame(const std::vector<Object>& objects, bool bad_xor = false) {
  return sim::SerialRadarSimulator::EncodeFrame(objects, bad_xor);
}

class SerialRadarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CLocalInfoSet& s = *station_.set;
    s.RADAR_LANE_1_S = -3.5f;
    s.RADAR_LANE_1_E = 0.0f;
    s.RADAR_LANE_2_S = 0.0f;
    s.RADAR_LANE_2_E = 3.5f;
    s.RADAR_DETECT_LENGTH_SET = s.RADAR_DETECT_LENGTH_SET2 = 25;
    s.ENF_THREAD_CNT = 1;
    link_ = std::make_unique<CRadarControl>(station_.set.get(), &sink_, &view_, station_.files.get());
    link_->Prepare();
  }
  void Feed(const std::vector<BYTE>& bytes) { link_->FeedRadarBytes(bytes.data(), static_cast<int>(bytes.size())); }

  RadarStation station_{1};
  RecordingSink sink_;
  RecordingView view_;
  std::unique_ptr<CRadarControl> link_;
};

TEST_F(SerialRadarTest, FrameOfTwoObjectsDecodesBoth) {
  const std::vector<BYTE> frame = Frame({At(1, 380), At(2, 390)});
  ASSERT_EQ(frame.size(), 53u);
  EXPECT_EQ((std::vector<BYTE>(frame.begin(), frame.begin() + 4)), (std::vector<BYTE>{0xCA, 0xCB, 0xCC, 0xCD}));
  Feed(frame);
  const auto sent = sink_.All();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].link, 1);
  EXPECT_EQ(sent[0].trigger.byLane, 1);
  EXPECT_EQ(sent[0].trigger.bySpeed, 100);  // (1024 - 746) x 0.36 = 100.08 km/h
  EXPECT_EQ(sent[0].trigger.byTrackId, 1);
  EXPECT_EQ(sent[1].trigger.byTrackId, 2);
}

TEST_F(SerialRadarTest, FieldsDecodeAsTheRadarPacksThem) {
  const std::vector<BYTE> bytes = sim::SerialRadarSimulator::EncodeObject(At(63, 8191, 746));
  CRadarControl::Object o = CRadarControl::DecodeObject(bytes.data());
  EXPECT_EQ(o.id, 63);
  EXPECT_EQ(o.id0, 163);
  EXPECT_NEAR(o.v2, 100.08, 1e-9);
  EXPECT_NEAR(o.range_x, 8191 * 0.064, 1e-9);
  Object edge = At(1, 0);
  edge.y_field = 8192;
  o = CRadarControl::DecodeObject(sim::SerialRadarSimulator::EncodeObject(edge).data());
  EXPECT_EQ(o.range_y, 0.0);
  edge.y_field = 0;
  o = CRadarControl::DecodeObject(sim::SerialRadarSimulator::EncodeObject(edge).data());
  EXPECT_NEAR(o.range_y, -524.288, 1e-9);
}

TEST_F(SerialRadarTest, OnlyObjectsInsideTheTriggerWindowAreSent) {
  struct Case {
    int x_field;
    bool sent;
  } cases[] = {{374, false}, {375, true}, {406, true}, {407, false}};  // 23.936, 24.0, 25.984, 26.048 m
  int id = 1;
  for (const Case& c : cases) {
    sink_.Clear();
    Feed(Frame({At(id++, c.x_field)}));
    EXPECT_EQ(sink_.Count(), c.sent ? 1u : 0u) << c.x_field;
  }
}

TEST_F(SerialRadarTest, FramesAreGatheredAcrossReadsAfterNoise) {
  const std::vector<BYTE> frame = Frame({At(5, 380)});
  Feed({0x00, 0xCA, 0xCB, 0x00});  // a broken start returns to the first state
  EXPECT_EQ(link_->AssemblerState(), 1);
  Feed(std::vector<BYTE>(frame.begin(), frame.begin() + 20));
  EXPECT_EQ(sink_.Count(), 0u);
  Feed(std::vector<BYTE>(frame.begin() + 20, frame.end()));
  EXPECT_EQ(sink_.Count(), 1u);
}

TEST_F(SerialRadarTest, ShortFramesBadChecksAndExtraBytes) {
  Feed(Frame({}));  // 31 bytes: no object
  EXPECT_EQ(sink_.Count(), 0u);
  EXPECT_EQ(link_->FramesRefused(), 0u);
  Feed(Frame({At(6, 380)}, true));
  EXPECT_EQ(sink_.Count(), 0u);
  EXPECT_EQ(link_->FramesRefused(), 1u);
  // 52 bytes: one object and ten bytes the station does not read, inside the XOR.
  std::vector<BYTE> frame = Frame({At(7, 380)});
  frame.insert(frame.end() - 5, 10, 0x11);
  BYTE x = 0;
  for (size_t i = 4; i < frame.size() - 5; ++i) x ^= frame[i];
  frame[frame.size() - 5] = x;
  ASSERT_EQ(frame.size(), 52u);
  Feed(frame);
  EXPECT_EQ(sink_.Count(), 1u);
}

TEST_F(SerialRadarTest, SlowVehiclesTriggerWithoutSamplesAndFastOnesAreRecorded) {
  // 20 km/h: field 1024 - 56 (20.16 km/h).
  Feed(Frame({At(8, 380, 1024 - 56)}));
  EXPECT_EQ(sink_.Count(), 1u);
  EXPECT_EQ(station_.Record(0, 8).nSampleCount, 0u);
  // 100 km/h: sent once, and its later frames in the window add samples.
  for (int x = 390; x > 380; --x) Feed(Frame({At(9, x)}));
  EXPECT_EQ(sink_.Count(), 2u);
  EXPECT_EQ(station_.Record(0, 9).nSampleCount, 10u);
  EXPECT_NEAR(station_.Record(0, 9).fSpeed[0], 100.08f, 1e-3);
}

TEST_F(SerialRadarTest, StoppedDetectionRetriesAndLaneTwoNeedsNoBlock) {
  station_.set->m_nDetectStart[0] = 0;
  Feed(Frame({At(10, 380)}));
  Feed(Frame({At(10, 379)}));
  EXPECT_EQ(sink_.Count(), 0u);
  // The vehicle is named once in the system log while its camera does not detect.
  const std::string line = "[MainRadar] lane 1 object 10 (speed 100) crossed the trigger line while its camera does not detect";
  const std::string log = station_.SystemLog();
  ASSERT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << log;
  station_.set->m_nDetectStart[0] = 1;
  Feed(Frame({At(10, 379)}));
  EXPECT_EQ(sink_.Count(), 1u);
  // A lane-2 object on a one-camera station is sent, and nothing is written past the block.
  Object two = At(11, 380);
  two.y_field = 8192 + 27;
  Feed(Frame({two}));
  ASSERT_EQ(sink_.Count(), 2u);
  EXPECT_EQ(sink_.All()[1].trigger.byLane, 2);
  EXPECT_EQ(view_.All().back().place, 2);
  EXPECT_NE(station_.SystemLog().find("[MainRadar] no RADARPROCESSINFO block 1 for lane 2"), std::string::npos);
}

TEST_F(SerialRadarTest, TheViewerHearsOfTriggersAndObjectsWithoutALane) {
  tvtest::RecordingWindow viewer(kRadarViewerTitle);
  Feed(Frame({At(12, 380)}));
  Object away = At(13, 380);
  away.y_field = 8192 + 2000;  // 128 m across: no lane
  Feed(Frame({away}));
  ASSERT_TRUE(tvtest::WaitFor([&] { return viewer.Messages().size() >= 2; }));
  const auto messages = viewer.Messages();
  EXPECT_EQ(messages[0].copy_id, kRadarNoticeLane1);
  EXPECT_NE(messages[0].text.find("Object_ID : 12"), std::string::npos);
  EXPECT_EQ(messages[1].copy_id, kRadarNoticeNoLane);
  EXPECT_NE(messages[1].text.find("nData_RadarLane[-1] == -1 return"), std::string::npos);
}

TEST_F(SerialRadarTest, ASendQueueRefusesWhenFull) {
  const BYTE data[4] = {1, 2, 3, 4};
  // The port is not open, so nothing leaves the queue.
  for (int i = 0; i < CRadarControl::kTxSlots; ++i) EXPECT_TRUE(link_->PushRadarSendQueue(1, 4, data));
  EXPECT_FALSE(link_->PushRadarSendQueue(1, 4, data));
  EXPECT_FALSE(link_->PushRadarSendQueue(1, 49, data));
  EXPECT_EQ(link_->SendRefused(), 2u);
  EXPECT_NE(station_.SystemLog().find("[MainRadar] Radar send queue full, refused"), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// From a radar on a pseudo-terminal to the DTU simulator's link.

// A one-camera radar road: two lanes either side of the radar, its line on COM6, and the
// shared blocks the DTU link and the radar write to.
void SetUpRadarRoad(CLocalInfoSet& s, CCreateMMF& blocks) {
  s.RADAR_LANE_1_S = -3.5f;
  s.RADAR_LANE_1_E = 0.0f;
  s.RADAR_LANE_2_S = 0.0f;
  s.RADAR_LANE_2_E = 3.5f;
  s.RADAR_DETECT_LENGTH_SET = 25;
  std::snprintf(s.m_pCcuConfigSet->RADAR_PORT, sizeof(s.m_pCcuConfigSet->RADAR_PORT), "COM6");
  blocks.CreateProcessQueueInfo(QueueCountForCameras(1));
  blocks.CreateVehicleQueueInfo(QueueCountForCameras(1));
  blocks.CreateCameraDtuInfo(1);
  blocks.CreateDtuStatusInfo(1);
  blocks.CreateDtuEventInfo();
  blocks.CreateLocalStatusInfo();
  blocks.CreateLocalTrafficInfo();
  blocks.CreateTrackShareInfo(1);
}

TEST(SerialRadarRoad, ATriggerReachesTheSpeedDtuAsOpcode23) {
  RadarStation station(1);
  CLocalInfoSet& s = *station.set;
  CCreateMMF blocks;
  SetUpRadarRoad(s, blocks);

  std::string error;
  sim::PtyPort main_port, speed_port, radar_port;
  ASSERT_TRUE(main_port.Open(&error) && main_port.LinkAs("COM3", &error)) << error;
  ASSERT_TRUE(speed_port.Open(&error) && speed_port.LinkAs("COM4", &error)) << error;
  ASSERT_TRUE(radar_port.Open(&error) && radar_port.LinkAs("COM6", &error)) << error;
  sim::DtuSimulator main_dtu(main_port, sim::DtuSimulator::Role::kMain);
  sim::DtuSimulator speed_dtu(speed_port, sim::DtuSimulator::Role::kSpeed);
  main_dtu.Start();
  speed_dtu.Start();
  {
    CDtuControl dtu(&s, nullptr, nullptr, nullptr, station.files.get(), nullptr, nullptr);
    CDtuRadarTriggerSink sink(&dtu);
    CRadarControl radar(&s, &sink, nullptr, station.files.get());
    ASSERT_EQ(radar.Start(), 1);
    sim::SerialRadarSimulator device(radar_port);
    ASSERT_TRUE(device.SendFrame({At(21, 383), At(22, 600)}));
    ASSERT_TRUE(speed_dtu.WaitForCommand(0x23, 1, 5000));
    const auto frames = speed_dtu.Commands(0x23);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].data, (sim::Bytes{1, 100, 24, 51, 21}));  // 383 x 0.064 = 24.512 m
    radar.Stop();
    EXPECT_FALSE(radar.PortOpen());
  }
  main_dtu.Stop();
  speed_dtu.Stop();
  EXPECT_TRUE(speed_dtu.Problems().empty());
}


// A radar whose line goes away (its pty closed) and comes back as a new line under the
// same name: the loss and the reopening are logged, and the next vehicle still reaches
// the speed DTU.
TEST(SerialRadarRoad, ALostRadarLineIsReopenedAndItsNextVehicleTriggers) {
  RadarStation station(1);
  CLocalInfoSet& s = *station.set;
  CCreateMMF blocks;
  SetUpRadarRoad(s, blocks);

  std::string error;
  sim::PtyPort main_port, speed_port;
  auto radar_port = std::make_unique<sim::PtyPort>();
  ASSERT_TRUE(main_port.Open(&error) && main_port.LinkAs("COM3", &error)) << error;
  ASSERT_TRUE(speed_port.Open(&error) && speed_port.LinkAs("COM4", &error)) << error;
  ASSERT_TRUE(radar_port->Open(&error) && radar_port->LinkAs("COM6", &error)) << error;
  sim::DtuSimulator main_dtu(main_port, sim::DtuSimulator::Role::kMain);
  sim::DtuSimulator speed_dtu(speed_port, sim::DtuSimulator::Role::kSpeed);
  main_dtu.Start();
  speed_dtu.Start();
  {
    CDtuControl dtu(&s, nullptr, nullptr, nullptr, station.files.get(), nullptr, nullptr);
    CDtuRadarTriggerSink sink(&dtu);
    CRadarControl radar(&s, &sink, nullptr, station.files.get());
    ASSERT_EQ(radar.Start(), 1);
    radar_port.reset();
    EXPECT_TRUE(tvtest::WaitFor(
        [&] { return station.SystemLog().find("ERROR Radar comm port lost : COM6") != std::string::npos; }, 10000));
    radar_port = std::make_unique<sim::PtyPort>();
    ASSERT_TRUE(radar_port->Open(&error) && radar_port->LinkAs("COM6", &error)) << error;
    EXPECT_TRUE(tvtest::WaitFor(
        [&] { return station.SystemLog().find("Radar comm port reopened : COM6") != std::string::npos; }, 20000));
    sim::SerialRadarSimulator device(*radar_port);
    ASSERT_TRUE(device.SendFrame({At(21, 383)}));
    ASSERT_TRUE(speed_dtu.WaitForCommand(0x23, 1, 5000));
    radar.Stop();
  }
  main_dtu.Stop();
  speed_dtu.Stop();
}

}  // namespace
