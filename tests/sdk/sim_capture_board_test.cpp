// The simulated capture board and its junction scene.
#include "sdk/sim_capture_board.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <cstring>
#include <memory>
#include <vector>

#include "support/test_support.h"

namespace {

using namespace clsboard;

// A source whose field of frame n has every luma byte n + 16.
class CountingSource : public FieldSource {
 public:
  void RenderField(uint64_t frame, BYTE* yuyv) override {
    for (size_t i = 0; i < kFieldBytes; i += 2) {
      yuyv[i] = static_cast<BYTE>(16 + frame);
      yuyv[i + 1] = 128;
    }
  }
};

struct OpenBoard {
  explicit OpenBoard(bool free_run = false) {
    SimCaptureBoardConfig c;
    c.free_run = free_run;
    c.fps = 100;
    c.source[0] = std::make_shared<CountingSource>();
    board = std::make_shared<SimCaptureBoard>(c);
    BYTE count = 0;
    EXPECT_EQ(board->Open(&count), 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(board->GetDeviceInfo(&events), 1);
    board->GetSDVCapBuffer(bases);
    board->SetSDVCapDMAControl(0, 1);
    board->StartCapture(4);
  }
  CaptureStatus* Status(int k) { return StatusOf(bases[0], k); }
  std::shared_ptr<SimCaptureBoard> board;
  std::shared_ptr<CaptureEvents> events;
  BYTE* bases[kChannels] = {};
};

TEST(SimCaptureBoard, AFieldFillsTheNextBufferSetsItsStatusAndSignalsTheEvent) {
  OpenBoard b;
  ASSERT_NE(b.bases[0], nullptr);
  EXPECT_EQ(b.events->WaitAny(0), kWaitTimeout);
  ASSERT_TRUE(b.board->DeliverField(0));
  EXPECT_EQ(b.events->WaitAny(0), kWaitObject0);
  EXPECT_EQ(b.Status(0)->byFilled, 1);
  EXPECT_EQ(b.Status(0)->byError, 0);
  EXPECT_EQ(b.Status(0)->dwPixelOffset, 0u);
  EXPECT_EQ(b.bases[0][0], 16);
  EXPECT_EQ(b.bases[0][1], 128);
  ASSERT_TRUE(b.board->DeliverField(0));
  EXPECT_EQ(b.bases[0][kBufferBytes], 17);  // buffer 1, frame 1
  // Channels without DMA or without a source capture nothing.
  EXPECT_FALSE(b.board->DeliverField(1));
}

TEST(SimCaptureBoard, ABufferNotHandedBackIsNeverOverwritten) {
  OpenBoard b;
  for (int k = 0; k < kBuffersPerChannel; ++k) ASSERT_TRUE(b.board->DeliverField(0));
  EXPECT_FALSE(b.board->DeliverField(0));
  EXPECT_EQ(b.board->stats().overruns, 1u);
  EXPECT_EQ(b.bases[0][0], 16);  // the first field is still there
  b.Status(0)->byFilled = 0;     // handed back
  EXPECT_TRUE(b.board->DeliverField(0));
  EXPECT_EQ(b.bases[0][0], 16 + 17);
}

TEST(SimCaptureBoard, InjectedFaultsRegistersAndTheDecoder) {
  OpenBoard b;
  b.board->InjectCaptureError(0);
  ASSERT_TRUE(b.board->DeliverField(0));
  EXPECT_EQ(b.Status(0)->byError, 1);
  b.board->WriteDecoderRegister(0, SimCaptureBoard::kDecoderBus, 1, 0xEC);  // brightness -20
  EXPECT_EQ(b.board->DecoderRegister(SimCaptureBoard::kDecoderBus, 1), 0xEC);
  ASSERT_TRUE(b.board->DeliverField(0));
  EXPECT_EQ(b.bases[0][kBufferBytes], 17 - 20 < 0 ? 0 : 17 - 20);
  b.board->SetVideoSync(2, 0);
  BYTE sync[kChannels];
  b.board->GetAllSDVideoSync(sync);
  EXPECT_EQ(sync[0], 1);
  EXPECT_EQ(sync[2], 0);
  b.board->DecoderReset(704);
  EXPECT_EQ(b.board->DecoderRegister(SimCaptureBoard::kDecoderBus, 1), 0);

  SimCaptureBoard failing;
  failing.FailOpen(true);
  BYTE count = 7;
  EXPECT_EQ(failing.Open(&count), 0);
  std::shared_ptr<CaptureEvents> events;
  EXPECT_EQ(failing.GetDeviceInfo(&events), 0);
}

TEST(SimCaptureBoard, InFreeRunFieldsComeOnTheBoardsOwnThreadUntilCaptureStops) {
  OpenBoard b(true);
  EXPECT_TRUE(tvtest::WaitFor([&] { return b.board->stats().fields_delivered >= 3; }));
  b.board->StopCapture(12);
  const uint64_t after = b.board->stats().fields_delivered;
  EXPECT_FALSE(b.board->capturing());
  b.board->Close();
  EXPECT_EQ(b.events->WaitAny(0), kWaitAbandoned);
  EXPECT_EQ(b.board->stats().fields_delivered, after);
}

TEST(JunctionScene, VehiclesDriveStopAndTurn) {
  JunctionScene scene;
  SimVehicleSpec straight;
  straight.lane = 2;
  straight.start_y = 50;
  const int a = scene.AddVehicle(straight);
  SimVehicleSpec stop = straight;
  stop.lane = 1;
  stop.move = VehicleMove::kStop;
  stop.stop_y = 90;
  stop.stop_frames = 20;
  const int b = scene.AddVehicle(stop);
  SimVehicleSpec left = straight;
  left.lane = 3;
  left.move = VehicleMove::kLeftTurn;
  left.turn_y = 120;
  const int c = scene.AddVehicle(left);
  EXPECT_FALSE(scene.VehicleAt(a, -1).visible);
  EXPECT_LT(scene.VehicleAt(a, 5).y, scene.VehicleAt(a, 10).y);
  EXPECT_NEAR(scene.VehicleAt(a, 10).x, JunctionScene::LaneCentre(2, scene.VehicleAt(a, 10).y), 1e-6);
  // The stopping one holds its row, then drives on.
  const double held = scene.VehicleAt(b, 20).y;
  EXPECT_DOUBLE_EQ(held, 90);
  EXPECT_DOUBLE_EQ(scene.VehicleAt(b, 30).y, 90);
  EXPECT_GT(scene.VehicleAt(b, 60).y, 90);
  // A left turn goes to the right of the picture; frames can be asked again in any order.
  EXPECT_GT(scene.VehicleAt(c, 60).x, scene.VehicleAt(c, 20).x + 30);
  EXPECT_LT(scene.VehicleAt(c, 20).x, scene.VehicleAt(c, 60).x);
  // The grey picture shows a vehicle where the scene puts it.
  std::vector<BYTE> grey(JunctionScene::kWidth * JunctionScene::kHeight);
  scene.RenderGrey(10, grey.data());
  const SimVehicleState s = scene.VehicleAt(a, 10);
  const int cx = static_cast<int>(s.x);
  const int cy = static_cast<int>(s.top + 0.05 * (s.bottom - s.top));
  EXPECT_NE(grey[static_cast<size_t>(cy) * JunctionScene::kWidth + cx], grey[static_cast<size_t>(cy) * JunctionScene::kWidth + 5]);
  // The lamp follows its schedule.
  scene.SetLampAt(100, 1);
  EXPECT_EQ(scene.LampAt(99), 8);
  EXPECT_EQ(scene.LampAt(100), 1);
}

TEST(SimCaptureBoardConfig, AFileScriptsTheVehiclesAndTheLamp) {
  tvtest::TempStationRoot root;
  EXPECT_EQ(LoadSimCaptureBoard(SimCaptureBoardConfigPath()), nullptr);
  ASSERT_TRUE(tvtest::WriteFileBytes(root.Path("sim/capture_board.ini"),
                                     "[BOARD]\r\nFPS=25\r\n[VEHICLE1]\r\nLANE=2\r\nSTART_FRAME=5\r\nMOVE=STOP\r\n"
                                     "STOP_Y=80\r\n[LAMP]\r\nFRAME1=0,1\r\n"));
  auto board = LoadSimCaptureBoard(SimCaptureBoardConfigPath());
  ASSERT_NE(board, nullptr);
  SetCaptureBoard(nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<SimCaptureBoard>(CurrentCaptureBoard()), nullptr);
  SetCaptureBoard(board);
  EXPECT_EQ(CurrentCaptureBoard(), board);
  SetCaptureBoard(nullptr);
}

// One datagram to the board's traffic socket of the station root; false when none listens.
bool SendToBoard(const std::string& root, const std::string& text) {
  const std::string path = root + "/run/sim-capture-board";
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const bool sent = ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&addr),
                             sizeof(addr)) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return sent;
}

TEST(SimCaptureBoardTraffic, ReportedVehiclesAndLampsAppearInTheSceneWhileTheBoardIsOpen) {
  tvtest::TempStationRoot root;
  auto scene = std::make_shared<JunctionScene>();
  SimCaptureBoardConfig c;
  c.free_run = false;
  c.source[0] = scene;
  c.traffic.scene_lane[2] = 3;  // DTU lane 2 is the scene's lane 3
  c.traffic.loop_y = 110;
  auto board = std::make_shared<SimCaptureBoard>(c);
  EXPECT_FALSE(SendToBoard(root.path(), "vehicle 2 40"));  // nothing listens before the open
  BYTE count = 0;
  ASSERT_EQ(board->Open(&count), 1);
  std::vector<BYTE> grey(JunctionScene::kWidth * JunctionScene::kHeight);
  scene->RenderGrey(9, grey.data());  // frame 9 shown: the next is 10

  // A lane without a scene lane, a speed out of range and a bad lamp are ignored.
  ASSERT_TRUE(SendToBoard(root.path(), "vehicle 1 40"));
  ASSERT_TRUE(SendToBoard(root.path(), "vehicle 2 0"));
  ASSERT_TRUE(SendToBoard(root.path(), "lamp 300"));
  ASSERT_TRUE(SendToBoard(root.path(), "vehicle 2 40"));
  ASSERT_TRUE(SendToBoard(root.path(), "lamp 1"));
  ASSERT_TRUE(tvtest::WaitFor([&] { return scene->LampAt(10) == 1; }));
  EXPECT_NE(scene->LampAt(9), 1);
  // The reported vehicle came down its lane and has its front at the loop row in the next frame.
  const SimVehicleState at = scene->VehicleAt(0, 10);
  ASSERT_TRUE(at.visible);
  EXPECT_GE(at.y, 110);
  EXPECT_LT(at.y, 115);
  EXPECT_NEAR(at.x, JunctionScene::LaneCentre(3, at.y), 1.0);
  EXPECT_LT(scene->VehicleAt(0, 5).y, at.y);
  EXPECT_FALSE(scene->VehicleAt(1, 10).visible);  // the ignored ones added nothing

  board->Close();
  EXPECT_FALSE(SendToBoard(root.path(), "vehicle 2 40"));
}

}  // namespace
