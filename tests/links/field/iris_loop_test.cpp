// The iris loop closed on the simulated camera: the background loop's iris steps go over
// the PTLC link to the simulated unit, whose iris sets the camera's lens aperture, so the
// frames the loop reads next are brighter or darker, until the road lies in its band.
#include <gtest/gtest.h>

#include <numeric>

#include "field_fixture.h"
#include "links/field/iris_ctrl.h"
#include "links/field/ptlc_control.h"

namespace {

using fieldtest::kWait;
using Ptlc = fieldtest::SimulatedDevice<sim::PtlcSimulator>;

int Mean(const std::vector<BYTE>& frame) {
  return static_cast<int>(std::accumulate(frame.begin(), frame.end(), 0LL) / static_cast<long long>(frame.size()));
}

class IrisLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No correction by the hour: the loop's lane is not enforced, so the test does not
    // depend on the time of day.
    s().nCamLoopChasun[0] = 2;
    s().ENFORCE_MODE[1] = 0;
    unit0_.device.SetIrisModel(500, 70);
    unit0_.device.SetApertureObserver([this](double a) { camera_.camera->SetLensAperture(a); });
    ASSERT_EQ(link_.Start(), 2);
    ops_.SetCamera(0, camera_.camera.get());
  }
  void TearDown() override {
    link_.Stop();
    const auto problems = unit0_.device.Problems();
    EXPECT_TRUE(problems.empty()) << problems.front();
  }
  CLocalInfoSet& s() { return *station_.set; }

  // Runs the background loop until it ends; each round waits until the unit has taken
  // what the round sent. Returns the rounds, or -1 when the loop did not end.
  int RunLoop(int max_rounds) {
    for (int round = 1; round <= max_rounds; ++round) {
      const auto frame = camera_.Frame();
      if (iris_.ControlForBackgroundBright(0, frame.data(), camera_.Width(), camera_.Height(), 'I', 0) == 1) return round;
      EXPECT_TRUE(tvtest::WaitFor(
          [&] { return link_.TxWaiting(0) == 0 && unit0_.device.Handled() >= link_.FramesSent(0); }, kWait));
    }
    return -1;
  }

  fieldtest::FieldStation station_;
  Ptlc unit0_{"COM7"};
  Ptlc unit1_{"COM8"};
  fieldtest::SimulatedCamera camera_{100};
  CPtlcControl link_{station_.set.get()};
  CPresetCtrl preset_{station_.set.get(), &link_};
  fieldtest::RecordingIrisCamera ops_;
  fieldtest::RecordingDtu dtu_;
  CIrisCtrl iris_{0, station_.set.get(), &preset_, &ops_, &dtu_};
};

TEST_F(IrisLoopTest, DarkRoadOpensTheIrisUntilTheRoadIsInItsBand) {
  iris_.SetWord(0, kIrisLowRoad, 130);
  iris_.SetWord(0, kIrisHighRoad, 170);
  EXPECT_EQ(Mean(camera_.Frame()), 100);
  const int rounds = RunLoop(60);
  ASSERT_GT(rounds, 1);
  const int mean = Mean(camera_.Frame());
  EXPECT_GT(mean, 130);
  EXPECT_LT(mean, 170);
  EXPECT_GT(unit0_.device.Position(sim::PtlcSimulator::kIris), 500);  // opened
  EXPECT_EQ(iris_.BgLoopState(0), 3);
  for (const auto& f : unit0_.device.Commands(0x93)) EXPECT_EQ(f.data, (fieldtest::Bytes{4, 0, 5}));
}

TEST_F(IrisLoopTest, BrightRoadClosesTheIrisUntilTheRoadIsInItsBand) {
  camera_.scene->SetGrey(240);
  iris_.SetWord(0, kIrisLowRoad, 60);
  iris_.SetWord(0, kIrisHighRoad, 170);
  const int rounds = RunLoop(60);
  ASSERT_GT(rounds, 1);
  const int mean = Mean(camera_.Frame());
  EXPECT_GT(mean, 60);
  EXPECT_LT(mean, 170);
  EXPECT_LT(unit0_.device.Position(sim::PtlcSimulator::kIris), 500);  // closed
  EXPECT_LT(camera_.camera->lens_aperture(), 1.0);
}

}  // namespace
