// The preset controller against a recording PTLC link, on a running fake clock.
#include "links/field/preset_ctrl.h"

#include <gtest/gtest.h>

#include "field_fixture.h"

namespace {

using fieldtest::FakeWindow;
using fieldtest::RecordingPtlc;
using fieldtest::V;

class PresetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main_ = std::make_unique<FakeWindow>(windows_.loop(), station_.MainTitle());
    quorrel_ = std::make_unique<FakeWindow>(windows_.loop(), field::kQuorrelTitle);
    ptlc_.SetRecord(0, 2);
    ptlc_.SetRecord(1, 2);
  }
  CLocalInfoSet& s() { return *station_.set; }
  std::vector<RecordingPtlc::Command> Steps() { return ptlc_.Of("time"); }

  fieldtest::FieldStation station_;
  fieldtest::RunningFakeClock clock_{platform::MakeSystemTime(2025, 6, 2, 12, 0)};
  platform::MessageThread windows_;
  std::unique_ptr<FakeWindow> main_, quorrel_;
  RecordingPtlc ptlc_;
  CPresetCtrl preset_{station_.set.get(), &ptlc_};
};

TEST_F(PresetTest, InitialPresetSendsThePresetOfTheTargetLane) {
  preset_.SetInitialPreset(0);  // target lane 2: preset 2 of unit 1's section
  const auto presets = ptlc_.Of("preset");
  ASSERT_EQ(presets.size(), 1u);
  EXPECT_EQ(presets[0].values, V({1020, 2020, 0, 3020, 0}));
  EXPECT_EQ(s().nPresetState[0], PANTILT_CONTROL);

  // Without pan and tilt presets only the status is asked, and pan and tilt count as done.
  s().m_pCcuConfigSet->PAN_PRESET[1][1] = 0;
  s().TARGET_LANE[1] = 4;
  preset_.SetInitialPreset(1);
  EXPECT_EQ(ptlc_.Of("status").size(), 1u);
  EXPECT_EQ(preset_.PanTiltEnd(1), 1);
}

// One adjustment step per status answer: the table of the axes' tolerances.
TEST_F(PresetTest, AxisStepsMoveTowardTheTargetUntilWithinTolerance) {
  preset_.SetInitialPreset(0);  // pan 1020, tilt 2020, focus 3020
  ptlc_.Clear();
  struct Case {
    int pan, tilt;
    std::vector<int> step;  // empty: no step
    bool pan_done, tilt_done;
  };
  const Case cases[] = {
      {1023, 2020, {0, 0, 20}, false, false},  // 3 above: left
      {1017, 2020, {0, 1, 20}, false, false},  // 3 below: right
      {1022, 2023, {}, true, false},           // 2 above: pan done, tilt not tried in the same step
      {1022, 2023, {1, 1, 20}, true, false},   // tilt 3 above: down
      {1022, 2022, {}, true, true},            // both done: the pan-tilt cycle ends
  };
  for (const Case& c : cases) {
    const size_t before = Steps().size();
    preset_.Preset_Change(0, c.pan, c.tilt, 3020);
    const auto steps = Steps();
    if (c.step.empty()) {
      EXPECT_EQ(steps.size(), before) << c.pan << "/" << c.tilt;
    } else {
      ASSERT_EQ(steps.size(), before + 1) << c.pan << "/" << c.tilt;
      EXPECT_EQ(steps.back().values, c.step);
    }
    EXPECT_EQ(preset_.PanDone(0), c.pan_done);
    EXPECT_EQ(preset_.TiltDone(0), c.tilt_done);
  }
  EXPECT_EQ(s().nPresetState[0], PANTILT_END);
  EXPECT_EQ(preset_.PanTiltEnd(0), 1);
  EXPECT_EQ(s().bPresetBusy[0], 0);
  ASSERT_TRUE(main_->WaitFor(field::WM_MAIN_410, kPresetPanTiltEnd, 0));

  // The focus cycle: 2 below the focus preset moves far (direction 1) for time 3.
  preset_.SetDayFocus(0);
  ptlc_.RunActions();
  EXPECT_EQ(ptlc_.Of("preset").back().values, V({0, 0, 0, 3020, 0}));
  EXPECT_EQ(s().bPresetBusy[0], 1);
  preset_.Preset_Change(0, 1020, 2020, 3018);
  EXPECT_EQ(Steps().back().values, V({3, 1, 3}));
  preset_.Preset_Change(0, 1020, 2020, 3019);
  EXPECT_EQ(s().nPresetState[0], 0);
  EXPECT_EQ(preset_.FocusState(0), 2);
  EXPECT_EQ(s().nInitStep[0], 3);
  ASSERT_TRUE(main_->WaitFor(field::WM_MAIN_410, kPresetFocusEnd, 0));
}

TEST_F(PresetTest, TheFiveHundredAndFirstStepIsAPresetError) {
  preset_.SetInitialPreset(0);
  for (int i = 0; i < CPresetCtrl::kMaxSteps; ++i) preset_.Preset_Change(0, 0, 0, 0);
  EXPECT_EQ(s().nPresetState[0], PANTILT_CONTROL);
  EXPECT_EQ(main_->Count(field::WM_MAIN_410, kPresetError, 0), 0u);
  preset_.Preset_Change(0, 0, 0, 0);
  EXPECT_EQ(s().nPresetState[0], 0);
  EXPECT_FALSE(preset_.PanDone(0));
  ASSERT_TRUE(main_->WaitFor(field::WM_MAIN_410, kPresetError, 0));
  EXPECT_EQ(s().bPresetBusy[0], 0);
}

TEST_F(PresetTest, StatusOneWaitsAndStatusThreeEndsTheCycle) {
  preset_.SetInitialPreset(0);
  ptlc_.Clear();
  ptlc_.SetRecord(0, 1);
  preset_.Preset_Change(0, 0, 0, 0);
  EXPECT_TRUE(Steps().empty());
  EXPECT_EQ(s().nPresetState[0], PANTILT_CONTROL);
  EXPECT_EQ(s().bPresetBusy[0], 1);
  ptlc_.SetRecord(0, 3);
  preset_.Preset_Change(0, 0, 0, 0);
  EXPECT_TRUE(Steps().empty());
  EXPECT_EQ(s().nPresetState[0], 0);
  ASSERT_TRUE(main_->WaitFor(field::WM_MAIN_410, kPresetError, 0));
}

// Target lane 2 with presets serving lanes 1, 2 and 2: the lane change takes the first
// match, the focus operations the last; a compensated pan of 1024 or more, or below 1,
// falls back to the plain preset.
TEST_F(PresetTest, PresetChoiceAndPanPlayCompensation) {
  s().nChasunLane[0][0] = 1;
  s().nChasunLane[0][1] = 2;
  s().nChasunLane[0][2] = 2;
  s().nChasunLoop[0][2] = 3;
  s().TARGET_LANE[0] = 2;
  EXPECT_EQ(preset_.ChoosePreset(0, false), 1);
  EXPECT_EQ(preset_.ChoosePreset(0, true), 2);

  ptlc_.SetRecord(0, 2, 0);  // the unit stands at pan 0: targets are raised by 3
  preset_.PANTILT_Pan(0, LANE_CHANGE);
  EXPECT_EQ(ptlc_.Of("preset").back().values, V({1023, 2020, 0, 0, 0}));
  EXPECT_EQ(s().nPresetState[0], LANE_CHANGE);
  EXPECT_EQ(s().nCamTargetLane[0], 2);
  EXPECT_EQ(ptlc_.LaneChange(0), 1);
  EXPECT_EQ(s().m_nDetectStart[0], DETECTOR_END);
  preset_.SetDayFocus(0);
  EXPECT_EQ(preset_.TargetPan(0), 1030);  // 1033 is past 1023: the plain preset
  EXPECT_EQ(preset_.TargetFocus(0), 3030);

  struct Case {
    int preset, current, expected;
  };
  const Case cases[] = {{500, 600, 498}, {500, 400, 503}, {500, 500, 500}, {2, 600, 2}, {1021, 0, 1021}, {1020, 0, 1023}};
  for (const Case& c : cases) {
    s().m_pCcuConfigSet->PAN_PRESET[0][0] = c.preset;
    ptlc_.SetRecord(0, 2, c.current);
    EXPECT_EQ(preset_.CompensatedPan(0, 0), c.expected) << c.preset << " from " << c.current;
  }
}

// With one decision thread the night switch of camera 1 drives unit 0: detection of
// camera 0 stops, camera 1 is recorded as night, and the fifteen iris-open steps and the
// night focus go to unit 0 from the worker.
TEST_F(PresetTest, NightSwitchOfCameraOneDrivesUnitZeroWithOneThread) {
  s().ENF_THREAD_CNT = 1;
  s().m_nDetectStart[0] = 1;
  s().m_nDetectStart[1] = 1;
  preset_.ChangeNightMode(1);
  EXPECT_EQ(s().m_nDetectStart[0], DETECTOR_END);
  EXPECT_EQ(s().m_nDetectStart[1], 1);
  EXPECT_EQ(s().nNightMode[1], 1);
  EXPECT_EQ(s().nPresetState[0], FOCUS_CONTROL);
  ASSERT_TRUE(main_->WaitFor(field::WM_MAIN_410, kPresetNightMode, 1));
  EXPECT_EQ(ptlc_.Actions(), std::vector<std::string>{"ChangeNightMode"});
  ptlc_.RunActions();
  const auto steps = Steps();
  ASSERT_EQ(steps.size(), 15u);
  for (const auto& step : steps) {
    EXPECT_EQ(step.port, 0);
    EXPECT_EQ(step.values, V({4, 0, 30}));
  }
  EXPECT_EQ(ptlc_.Of("setting").back().values, V({1}));  // lights on
  EXPECT_EQ(ptlc_.Of("light").size(), 2u);
  EXPECT_EQ(ptlc_.Of("preset").back().port, 0);
  EXPECT_EQ(s().bPresetBusy[0], 1);
}

// Two focus runs of one unit overlap (the start-up's night focus and the iris control's
// night switch, prepared before it): the later run starts its own cycle as its preset goes
// out, so the status answer that follows ends it and the status requests stop.
TEST_F(PresetTest, ALaterFocusRunStartsItsOwnCycleAndItsAnswerEndsIt) {
  field::CMainNotices n(station_.set.get());
  preset_.PrepareNightFocus(0, n);  // the iris control's switch, its device run still to come
  n.Flush();
  preset_.SetNightFocus(0);
  ptlc_.RunActions();
  const int focus = ptlc_.Of("preset").back().values[3];
  preset_.Preset_Change(0, 1020, 2020, focus);
  ASSERT_EQ(s().bPresetBusy[0], 0);
  ASSERT_EQ(s().nPresetState[0], 0);

  platform::StopToken token;
  preset_.RunNightFocusDevice(0, token);
  EXPECT_EQ(s().nPresetState[0], FOCUS_CONTROL);
  EXPECT_EQ(s().bPresetBusy[0], 1);
  preset_.Preset_Change(0, 1020, 2020, focus);
  EXPECT_EQ(s().bPresetBusy[0], 0);
  EXPECT_EQ(s().nPresetState[0], 0);
  EXPECT_EQ(preset_.FocusState(0), 2);
}

// A unit that never reports its stop: the cycle ends after the bounded wait as if the
// unit had stopped, with the error to the main window, the watchdog's notice and a log
// line.
TEST_F(PresetTest, UnitThatNeverStopsDoesNotHoldTheStartUp) {
  preset_.SetInitialPreset(0);
  s().bPresetBusy[0] = 1;
  clock_.clock().Advance(CPresetCtrl::kStopWaitMs - 5000);
  preset_.CheckStopWait();
  EXPECT_EQ(s().nPresetState[0], PANTILT_CONTROL);
  clock_.clock().Advance(10000);
  preset_.CheckStopWait();
  EXPECT_EQ(s().nPresetState[0], PANTILT_END);
  EXPECT_EQ(s().nInitStep[0], 0);
  EXPECT_EQ(s().bPresetBusy[0], 0);
  EXPECT_EQ(preset_.PanTiltEnd(0), 1);
  ASSERT_TRUE(main_->WaitFor(field::WM_MAIN_410, kPresetError, 0));
  ASSERT_TRUE(quorrel_->WaitFor(field::WM_WATCHDOG_413, field::kWatchdogDeviceCommand, field::kWatchdogLinkStopped));
  EXPECT_NE(station_.SystemLog().find("Preset_Stop_Timeout"), std::string::npos);

  // A lane change that never ends, the same way.
  preset_.PANTILT_Pan(0, LANE_CHANGE);
  clock_.clock().Advance(CPresetCtrl::kStopWaitMs + 1000);
  preset_.CheckStopWait();
  EXPECT_EQ(s().nPresetState[0], 0);
  EXPECT_EQ(s().nInitStep[0], 3);
  EXPECT_EQ(ptlc_.LaneChange(0), 0);
  EXPECT_EQ(preset_.FocusState(0), 2);
  ASSERT_TRUE(quorrel_->WaitFor(field::WM_WATCHDOG_413, field::kWatchdogDeviceCommand, field::kWatchdogLinkStopped, 2));

  // A cycle that makes progress is not cut short.
  preset_.SetInitialPreset(0);
  for (int i = 0; i < 3; ++i) {
    clock_.clock().Advance(CPresetCtrl::kStopWaitMs / 2);
    preset_.Preset_Change(0, 0, 0, 0);
    preset_.CheckStopWait();
  }
  EXPECT_EQ(s().nPresetState[0], PANTILT_CONTROL);
}

}  // namespace
