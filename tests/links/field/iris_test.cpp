// The iris and lighting control on a running fake clock, with frames of a simulated
// camera, a recording PTLC link and recording camera and DTU operations.
#include "links/field/iris_ctrl.h"

#include <gtest/gtest.h>

#include "field_fixture.h"

namespace {

using fieldtest::FakeWindow;
using fieldtest::RecordingPtlc;
using fieldtest::V;

constexpr LPARAM Notice(int camera, int value) { return static_cast<LPARAM>(camera | (value << 16)); }

class IrisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main_ = std::make_unique<FakeWindow>(windows_.loop(), station_.MainTitle());
    CLocalMemorySet& m = *s().m_pLocalMemorySet;
    m.NIGHT_START = 19;
    m.NIGHT_STOP = 6;
    ptlc_.SetRecord(0, 2);
    ptlc_.SetRecord(1, 2);
    Make();
  }
  void Make() {
    iris_ = std::make_unique<CIrisCtrl>(0, station_.set.get(), &preset_, &camera_ops_, &dtu_);
    iris1_ = std::make_unique<CIrisCtrl>(1, station_.set.get(), &preset_, &camera_ops_, &dtu_);
  }
  CLocalInfoSet& s() { return *station_.set; }
  // A background-loop frame of the simulated camera at grey level `grey`.
  int Frame(int grey, char letter = 'I', int camera = 0) {
    sim_.scene->SetGrey(grey);
    const auto pixels = sim_.Frame();
    return iris_->ControlForBackgroundBright(camera, pixels.data(), sim_.Width(), sim_.Height(), letter, 0);
  }
  std::vector<std::vector<int>> IrisSteps() {
    std::vector<std::vector<int>> out;
    for (const auto& c : ptlc_.Of("time")) out.push_back(c.values);
    return out;
  }
  size_t Count(const std::vector<std::vector<int>>& steps, const std::vector<int>& step) {
    size_t n = 0;
    for (const auto& s : steps) n += s == step ? 1 : 0;
    return n;
  }

  fieldtest::FieldStation station_;
  fieldtest::RunningFakeClock clock_{platform::MakeSystemTime(2025, 6, 2, 12, 0)};
  platform::MessageThread windows_;
  std::unique_ptr<FakeWindow> main_;
  RecordingPtlc ptlc_;
  CPresetCtrl preset_{station_.set.get(), &ptlc_};
  fieldtest::RecordingIrisCamera camera_ops_;
  fieldtest::RecordingDtu dtu_;
  fieldtest::SimulatedCamera sim_{100};
  std::unique_ptr<CIrisCtrl> iris_, iris1_;
};

// The road band is 60 to 200: a mean equal to the lower bound opens one step, one equal
// to the upper bound closes one, and one inside finds the ground level and ends the loop.
TEST_F(IrisTest, RoadMeanAtTheBoundsStepsTheIrisAndInsideEndsTheLoop) {
  EXPECT_EQ(iris_->Word(0, kIrisLowRoad), 60);
  EXPECT_EQ(iris_->Word(0, kIrisHighRoad), 200);
  struct Case {
    int grey;
    std::vector<std::vector<int>> steps;
    int result;
  };
  const Case cases[] = {{60, {{4, 0, 5}}, 0}, {200, {{4, 1, 5}}, 0}, {100, {}, 1}};
  for (const Case& c : cases) {
    Make();
    ptlc_.Clear();
    EXPECT_EQ(Frame(c.grey), c.result) << c.grey;
    EXPECT_EQ(IrisSteps(), c.steps) << c.grey;
    EXPECT_EQ(iris_->Word(0, kIrisRoadMean), c.grey);
  }
  ASSERT_TRUE(main_->WaitFor(field::WM_MAIN_410, kIrisRoadStep, Notice(0, 1)));
  ASSERT_TRUE(main_->WaitFor(field::WM_MAIN_410, kIrisRoadStep, Notice(0, 2)));
  ASSERT_TRUE(main_->WaitFor(field::WM_MAIN_410, kIrisLoopEnd, Notice(0, 1)));
  EXPECT_EQ(iris_->BgLoopState(0), 3);
  // The loop asked for its next background image after each step.
  EXPECT_EQ(s().m_bBackImage[0], 1);
  const auto calls = camera_ops_.Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "trigger 0 0"), calls.end());
}

TEST_F(IrisTest, BackgroundFrameAtMiddayOnlyUpdatesTheBrightness) {
  EXPECT_EQ(Frame(30, 'b'), 0);
  EXPECT_TRUE(IrisSteps().empty());
  ASSERT_TRUE(main_->WaitFor(field::WM_MAIN_410, kIrisRoadStep, Notice(0, 4)));
  clock_.SetTime(16);
  EXPECT_EQ(Frame(30, 'b'), 0);
  EXPECT_EQ(IrisSteps(), (std::vector<std::vector<int>>{{4, 0, 5}}));
  // A vehicle frame sets the brightness from the whole frame and nothing else.
  EXPECT_EQ(Frame(77, 'v'), 0);
  EXPECT_EQ(iris_->Word(0, kIrisRoadMean), 77);
  EXPECT_EQ(IrisSteps().size(), 1u);
}

// The plate rule moves the road band: a plate at the upper plate bound closes the iris
// and lowers the band by 5 (42-72 becomes 40-70, its floor); one at the lower bound
// opens it and raises the band (upper bound 252 becomes 225-255); a good plate centres
// the band on the road brightness.
TEST_F(IrisTest, PlateLevelsStepTheIrisAndMoveTheRoadBand) {
  struct Case {
    int low, high, plate;
    std::vector<int> step;
    int new_low, new_high;
  };
  const Case cases[] = {
      {42, 72, 180, {4, 1, 5}, 40, 70},
      {100, 130, 200, {4, 1, 5}, 95, 125},
      {200, 252, 50, {4, 0, 5}, 225, 255},
      {100, 130, 49, {4, 0, 5}, 105, 135},
  };
  for (const Case& c : cases) {
    ptlc_.Clear();
    iris_->SetWord(0, kIrisLowRoad, c.low);
    iris_->SetWord(0, kIrisHighRoad, c.high);
    iris_->IrisControlByPlate(0, c.plate);
    EXPECT_EQ(IrisSteps(), (std::vector<std::vector<int>>{c.step})) << c.plate;
    EXPECT_EQ(iris_->Word(0, kIrisLowRoad), c.new_low) << c.plate;
    EXPECT_EQ(iris_->Word(0, kIrisHighRoad), c.new_high) << c.plate;
    EXPECT_EQ(iris_->Word(0, kIrisPlateMean), c.plate);
  }
  ptlc_.Clear();
  iris_->SetWord(0, kIrisRoadMean, 90);
  iris_->IrisControlByPlate(0, 100);
  EXPECT_TRUE(IrisSteps().empty());
  EXPECT_EQ(iris_->Word(0, kIrisLowRoad), 75);
  EXPECT_EQ(iris_->Word(0, kIrisHighRoad), 105);
  EXPECT_EQ(iris_->Word(0, kIrisBalance), 0);
  ASSERT_TRUE(main_->WaitFor(field::WM_MAIN_410, kIrisPlateStep, Notice(0, 3)));
}

// A vehicle without a plate: the road brightness against the region bounds (60 to
// 200) gives up to three steps, 60 ms apart on the worker.
TEST_F(IrisTest, NoPlateStepsGrowWithTheDistanceFromTheBounds) {
  struct Case {
    int road;
    size_t closes, opens;
  };
  const Case cases[] = {{219, 0, 0}, {220, 1, 0}, {259, 2, 0}, {260, 3, 0}, {41, 0, 0}, {20, 0, 2 + 1}};
  for (const Case& c : cases) {
    ptlc_.Clear();
    iris_->SetWord(0, kIrisRoadMean, c.road);
    iris_->CtrlForIrisClose4NotPlate(0);
    ptlc_.RunActions();
    const auto steps = IrisSteps();
    EXPECT_EQ(Count(steps, {4, 1, 5}), c.closes) << c.road;
    // Below the light threshold (40) one more opening step follows.
    EXPECT_EQ(Count(steps, {4, 0, 5}), c.opens) << c.road;
  }
}

TEST_F(IrisTest, NightIsFromNightStartToNightStop) {
  struct Case {
    int hour, minute, night;
  };
  const Case cases[] = {{5, 59, 1}, {6, 0, 0}, {18, 59, 0}, {19, 0, 1}, {23, 59, 1}, {0, 0, 1}};
  for (const Case& c : cases) {
    clock_.SetTime(c.hour, c.minute);
    s().nNightMode[0] = s().nNightMode[1] = c.night;  // already in that mode: no switch
    int hour = -1;
    EXPECT_EQ(iris_->CompulsionNightMode(0, &hour), c.night) << c.hour << ":" << c.minute;
    EXPECT_EQ(hour, c.hour);
  }
  // Entering the night switches every camera, with the notices and the device sequence.
  clock_.SetTime(19, 0);
  s().nNightMode[0] = s().nNightMode[1] = 0;
  s().m_nDetectStart[0] = s().m_nDetectStart[1] = 1;
  ptlc_.Clear();
  EXPECT_EQ(iris_->CompulsionNightMode(0, nullptr), 1);
  EXPECT_EQ(s().nNightMode[0], 1);
  EXPECT_EQ(s().nNightMode[1], 1);
  EXPECT_EQ(s().m_nDetectStart[1], DETECTOR_END);
  EXPECT_EQ(ptlc_.Actions(), std::vector<std::string>{"IrisCompulsionNight"});
  ASSERT_TRUE(main_->WaitFor(field::WM_MAIN_410, 1, Notice(1, 0)));
  ASSERT_TRUE(main_->WaitFor(field::WM_MAIN_421, field::kDtuInitSend, 1));
  ptlc_.RunActions();
  EXPECT_EQ(Count(IrisSteps(), {4, 0, 5}), 30u);  // fifteen per unit
  // A camera in night mode at 12:00 is brought back to day.
  clock_.SetTime(12, 0);
  EXPECT_EQ(iris_->CompulsionNightMode(0, nullptr), 0);
  EXPECT_EQ(s().nNightMode[0], 0);
  EXPECT_EQ(s().nNightMode[1], 0);
  // A lane that is not enforced takes no day correction.
  s().nCamLoopChasun[0] = 2;
  s().ENFORCE_MODE[1] = 0;
  s().nNightMode[0] = 1;
  EXPECT_EQ(iris_->CompulsionNightMode(0, nullptr), 1);
  EXPECT_EQ(s().nNightMode[0], 1);
}

// The count starts at 1, so the 200th image of the first loop ends it; later loops
// start at 0 and end at their 201st.
TEST_F(IrisTest, BackgroundLoopEndsAfterTwoHundredImages) {
  int frames = 0;
  while (Frame(250) == 0 && frames < 500) ++frames;
  EXPECT_EQ(frames + 1, 200);
  ASSERT_TRUE(main_->WaitFor(field::WM_MAIN_410, kIrisLoopEnd, Notice(0, 0)));
  EXPECT_EQ(iris_->Word(0, kIrisHighRoad), 200);
  frames = 0;
  while (Frame(250) == 0 && frames < 500) ++frames;
  EXPECT_EQ(frames + 1, 201);
}

// At night, on a day hour, with the road bright: eleven frames only count, the twelfth
// switches every camera to day.
TEST_F(IrisTest, BrightRoadAtNightSwitchesToDayOnTheTwelfthFrame) {
  clock_.SetTime(16, 0);
  s().nNightMode[0] = s().nNightMode[1] = 1;
  for (int i = 1; i <= 11; ++i) {
    Frame(100, 'b');
    EXPECT_EQ(iris_->NightBrightCount(0), i);
    EXPECT_EQ(s().nNightMode[0], 1);
  }
  Frame(100, 'b');
  EXPECT_EQ(s().nNightMode[0], 0);
  EXPECT_EQ(s().nNightMode[1], 0);
  EXPECT_EQ(iris_->NightBrightCount(0), 0);
  EXPECT_EQ(iris_->CamParamState(1), 1);
  ASSERT_TRUE(main_->WaitFor(field::WM_MAIN_410, 0, Notice(1, 0)));
  ptlc_.RunActions();
  EXPECT_EQ(Count(IrisSteps(), {4, 1, 5}), 10u);  // five closes per unit
  const auto calls = camera_ops_.Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "shutter 1 5"), calls.end());  // DAY_SHUTTER of camera 2
  EXPECT_EQ(ptlc_.Of("setting").back().values, V({0}));                        // lights off with the day focus
}

// The iris open as far as the motor count goes: first the night shutter and gain (the
// balance goes back by 20); when that is not enough either, night with lights.
TEST_F(IrisTest, IrisOpenToTheMotorCountTurnsToNightParametersThenToNight) {
  iris_->SetWord(0, kIrisBalance, 79);
  ptlc_.Clear();
  Frame(30);
  EXPECT_TRUE(IrisSteps().empty());
  EXPECT_EQ(iris_->CamParamState(0), 1);
  EXPECT_EQ(iris_->Word(0, kIrisBalance), 60);
  EXPECT_EQ(ptlc_.Actions(), std::vector<std::string>{"IrisNightParams"});
  ASSERT_TRUE(main_->WaitFor(field::WM_MAIN_410, kIrisNightParams, Notice(0, 0)));
  ptlc_.RunActions();
  EXPECT_EQ(Count(IrisSteps(), {4, 1, 5}), 6u);  // three closes per unit
  const auto calls = camera_ops_.Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "shutter 0 2"), calls.end());  // NIGHT_SHUTTER
  EXPECT_NE(std::find(calls.begin(), calls.end(), "gain 0 20"), calls.end());

  iris_->SetWord(0, kIrisBalance, 80);
  ptlc_.Clear();
  Frame(30);
  EXPECT_EQ(s().nNightMode[0], 1);
  EXPECT_EQ(s().nNightMode[1], 1);
  EXPECT_EQ(iris_->CamParamState(0), 2);
  ptlc_.RunActions();
  EXPECT_EQ(Count(IrisSteps(), {4, 0, 5}), 40u);  // twenty opens per unit
  EXPECT_EQ(ptlc_.Of("setting").back().values, V({1}));
}

TEST_F(IrisTest, LightAndDtuDayNightFollowTheHour) {
  DtuSetData* r = &station_.blocks.c_DtuStatusMMF[0];
  struct Case {
    int hour;
    BYTE trigger, daynight;      // before
    BYTE new_trigger, new_daynight;
    size_t resends;
  };
  const Case cases[] = {
      {12, 0, 1, 1, 0, 1}, {12, 1, 0, 1, 0, 0}, {20, 1, 0, 0, 1, 1}, {20, 0, 0, 0, 1, 1},
      {3, 0, 0, 0, 1, 1},  {6, 1, 0, 1, 0, 0},  {17, 0, 1, 0, 1, 0},
  };
  for (const Case& c : cases) {
    clock_.SetTime(c.hour);
    r->byTriggerOccur = c.trigger;
    r->byDayNightMode = c.daynight;
    dtu_.sent.clear();
    iris_->CheckLightOnOffStatus(0, 0);
    EXPECT_EQ(r->byTriggerOccur, c.new_trigger) << c.hour;
    EXPECT_EQ(r->byDayNightMode, c.new_daynight) << c.hour;
    EXPECT_EQ(dtu_.sent.size(), c.resends) << c.hour;
  }
  clock_.SetTime(12);
  s().nNightMode[0] = 0;
  ptlc_.Clear();
  iris_->CheckLightOnOffStatus(0, 1);  // the light is on in the day: off
  clock_.SetTime(20);
  s().nNightMode[0] = 1;
  iris_->CheckLightOnOffStatus(0, 0);  // off at night: on
  const auto settings = ptlc_.Of("setting");
  ASSERT_EQ(settings.size(), 2u);
  EXPECT_EQ(settings[0].values, V({0}));
  EXPECT_EQ(settings[1].values, V({1}));
  // Nothing of this in test operation.
  s().OPERATION_MODE = 1;
  ptlc_.Clear();
  iris_->CheckLightOnOffStatus(0, 0);
  EXPECT_TRUE(ptlc_.Commands().empty());
}

}  // namespace
