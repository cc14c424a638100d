// The start-up steps of a camera (InitSystemStep) on the fake field side: the steps from the
// processed background image to ready, and the same steps run again after a day or night
// change while the camera detects.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app_station.h"
#include "platform/sync.h"
#include "settings/shared_word.h"

namespace {

using apptest::AppStation;
using apptest::CallLog;

// A station started at night runs a camera's set-up once more after its first ready (the
// night switch sends the night focus again), with traffic on the loops. The first ready
// marks each camera free for its first vehicle; the second leaves the image state of a
// camera that already detects to the vehicle waiting at its loops, which would otherwise
// lose its frame.
TEST(StartUpSteps, TheReadyStepRunAgainLeavesAVehicleWaitingForItsFrameAlone) {
  AppStation st("redlight");
  st.PrepareHandlers();
  CTarveloDlg& d = *st.dlg;
  CLocalInfoSet& s = st.Settings();
  ASSERT_EQ(s.ENF_CAMERA_CNT, 2);
  ASSERT_EQ(s.m_pLocalMemorySet->CAMERA_SN, 2);  // thread one readies camera two's state too
  CallLog log;
  apptest::FakeFieldSide field(log, &d.m_pEnforceSet);
  d.m_pDcamControlDlg = &field;
  d.m_pPresetCtrl = &field;
  d.m_pIrisCtrl[0] = &field;
  platform::StopToken token;
  // The background image processed, at night: one pass goes through the night focus, the
  // lens focus and ready.
  auto set_up = [&] {
    settings::StoreShared(s.nNightMode[0], 1);
    settings::StoreShared(s.nPresetState[0], 112);
    settings::StoreShared(s.nInitStep[0], 2);
    // The step's pause runs on the station clock: the step runs on a thread of its own while
    // the test moves the clock.
    std::atomic<bool> done{false};
    std::thread step([&] {
      d.InitSystemStep(0, token);
      done = true;
    });
    EXPECT_TRUE(tvtest::WaitFor([&] {
      st.clock.Advance(50);
      return done.load();
    }));
    step.join();
    EXPECT_EQ(settings::LoadShared(s.nInitStep[0]), 5);
    EXPECT_EQ(settings::LoadShared(s.m_nDetectStart[0]), 1);
  };
  // Before the first ready a trigger's state counts for nothing: both cameras are marked free.
  settings::StoreShared(s.bRadarImageRecv[0], 1);
  settings::StoreShared(s.bRadarImageRecv[1], 1);
  set_up();
  EXPECT_EQ(settings::LoadShared(s.bRadarImageRecv[0]), 3);
  EXPECT_EQ(settings::LoadShared(s.bRadarImageRecv[1]), 3);

  // Camera one detects and a vehicle waits for its frame; camera two does not detect yet.
  settings::StoreShared(s.bRadarImageRecv[0], 1);
  settings::StoreShared(s.bRadarImageRecv[1], 1);
  set_up();
  EXPECT_EQ(settings::LoadShared(s.bRadarImageRecv[0]), 1);
  EXPECT_EQ(settings::LoadShared(s.bRadarImageRecv[1]), 3);
  EXPECT_EQ(log.Count("SetNightFocus(0)"), 2u);
}

}  // namespace
