// The queue threads: taking entries, the stopped lane, the dispatch table, entries of
// another camera, decisions that throw, and the queue display messages.
#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "decision/decision_station.h"
#include "platform/clock.h"

using decisiontest::DecisionStation;

namespace {

// The engine with its decisions replaced by recorders (one may be told to throw).
class HookedEngine : public CViolationVehicle {
 public:
  using CViolationVehicle::CViolationVehicle;
  void EnforcementByPassingVehicleOne_1Cut_Loop(int s, BYTE c) override { Add("One_1Cut_Loop", s, c); }
  void EnforcementByPassingVehicleOne_1Cut(int s, BYTE c) override { Add("One_1Cut", s, c); }
  void EnforcementByPassingVehicleOne_2Cut_Loop(int s, BYTE c) override { Add("One_2Cut_Loop", s, c); }
  void EnforcementByPassingVehicleOne_2Cut(int s, BYTE c) override { Add("One_2Cut", s, c); }
  void StopLineCaptureImageOne(int s, BYTE c) override { Add("StopLineOne", s, c); }
  void TestCaptureImage2IrisControl(int s, BYTE c) override { Add("Test_Loop", s, c); }
  void TestCaptureImage2IrisControlOne(int s, BYTE c) override { Add("TestOne", s, c); }
  void EnforcementByPassingVehicleTwo_1Cut_Loop(int s, BYTE c) override { Add("Two_1Cut_Loop", s, c); }
  void EnforcementByPassingVehicleTwo_2Cut_Loop(int s, BYTE c) override { Add("Two_2Cut_Loop", s, c); }

  struct Call {
    std::string hook;
    int slot;
    int camera;
  };
  std::vector<Call> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  size_t Count() { return Calls().size(); }
  std::string throw_on;  // a hook that throws (once)

 private:
  void Add(const char* hook, int slot, BYTE camera) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      calls_.push_back({hook, slot, camera});
    }
    if (throw_on == hook) {
      throw_on.clear();
      throw std::runtime_error("decision failed");
    }
  }
  std::mutex mutex_;
  std::vector<Call> calls_;
};

class QueueThread : public ::testing::Test {
 protected:
  void Build(int detector_kind = 1) {
    st.UseSizes(64, 48, 32, 16);
    st.set.DETECTOR_KIND = detector_kind;
    engine = &st.Make<HookedEngine>();
  }
  void Start() { ASSERT_TRUE(engine->Start(main.hwnd())); }
  // The DTU lane of camera `cam` (nCamLoopChasun) set to enforcement mode `mode`.
  void LaneMode(int cam, int mode) { st.set.ENFORCE_MODE[st.set.nCamLoopChasun[cam] - 1] = mode; }
  bool Drained(int cam, int end) {
    return tvtest::WaitFor([&] { return st.EndQ(cam) == end; });
  }

  tvtest::RecordingWindow main{"decision main window"};
  DecisionStation st;
  HookedEngine* engine = nullptr;
};

TEST_F(QueueThread, AnEmptyQueuePostsTheQueueDisplayAndTouchesNothing) {
  Build();
  Start();
  EXPECT_TRUE(main.WaitFor(0x411, 451, 0, 2));
  EXPECT_EQ(st.EndQ(0), 0);
  EXPECT_EQ(engine->Count(), 0u);
  EXPECT_TRUE(engine->Running(0));
  EXPECT_TRUE(engine->Running(1));  // two cameras on the fixture
}

// A vehicle inserted while the thread waits out its empty-queue pause is taken at once:
// the clock stands still, so only the insert's wake can end the pause.
TEST_F(QueueThread, AnInsertedVehicleEndsTheEmptyQueuePause) {
  platform::FakeClock clock(platform::MakeSystemTime(2025, 6, 2, 12, 0));
  platform::SetCurrentClock(&clock);
  Build();
  Start();
  ASSERT_TRUE(clock.WaitForSleepers(2, 5000));  // both threads in their pause
  ASSERT_TRUE(main.WaitFor(0x411, 451, 0, 2));
  ASSERT_TRUE(st.Insert(0, 2, 'C', 0, 12));
  EXPECT_TRUE(tvtest::WaitFor([&] { return engine->Count() == 1; }));
  EXPECT_TRUE(Drained(0, 1));
  engine->Stop();
  platform::SetCurrentClock(nullptr);
}

// A thread whose queue has stayed empty for two seconds after vehicles lets the
// recognisers give their work memory back, once per busy spell; a thread that keeps
// finding vehicles, or has had none, does not.
TEST_F(QueueThread, AThreadIdleForTwoSecondsAfterVehiclesGivesTheRecognisersWorkMemoryBackOnce) {
  platform::FakeClock clock(platform::MakeSystemTime(2025, 6, 2, 12, 0));
  platform::SetCurrentClock(&clock);
  Build();
  ASSERT_TRUE(st.Insert(0, 2, 'C', 0, 12));
  Start();
  EXPECT_TRUE(tvtest::WaitFor([&] { return engine->Count() == 1; }));
  ASSERT_TRUE(clock.WaitForSleepers(2, 5000));  // both threads in their empty-queue pause
  ASSERT_TRUE(clock.AdvanceStepwise(1000, 200, 2));
  ASSERT_TRUE(st.Insert(0, 3, 'C', 0, 13));  // the next vehicle within the two seconds
  EXPECT_TRUE(tvtest::WaitFor([&] { return engine->Count() == 2; }));
  ASSERT_TRUE(clock.WaitForSleepers(2, 5000));
  ASSERT_TRUE(clock.AdvanceStepwise(1800, 200, 2));
  EXPECT_EQ(st.recognizer.released.load(), 0);
  ASSERT_TRUE(clock.AdvanceStepwise(400, 200, 2));
  EXPECT_EQ(st.recognizer.released.load(), 1);
  ASSERT_TRUE(clock.AdvanceStepwise(5000, 200, 2));
  EXPECT_EQ(st.recognizer.released.load(), 1);
  engine->Stop();
  platform::SetCurrentClock(nullptr);
}

// The camera's background pictures come also when no vehicle passes: they do not make the
// thread give its memory back (it would be faulted in again for each).
TEST_F(QueueThread, BackgroundPicturesAloneDoNotGiveTheWorkMemoryBack) {
  platform::FakeClock clock(platform::MakeSystemTime(2025, 6, 2, 12, 0));
  platform::SetCurrentClock(&clock);
  Build();
  ASSERT_TRUE(st.Insert(0, 2, 'b', 0, 12));
  Start();
  ASSERT_TRUE(Drained(0, 1));
  ASSERT_TRUE(clock.WaitForSleepers(2, 5000));
  ASSERT_TRUE(clock.AdvanceStepwise(5000, 200, 2));
  EXPECT_EQ(st.recognizer.released.load(), 0);
  // A vehicle then starts a busy spell as before.
  ASSERT_TRUE(st.Insert(0, 3, 'C', 0, 13));
  EXPECT_TRUE(tvtest::WaitFor([&] { return engine->Count() == 1; }));
  ASSERT_TRUE(clock.WaitForSleepers(2, 5000));
  ASSERT_TRUE(clock.AdvanceStepwise(2400, 200, 2));
  EXPECT_EQ(st.recognizer.released.load(), 1);
  engine->Stop();
  platform::SetCurrentClock(nullptr);
}

TEST_F(QueueThread, StartNeedsTheMainWindowAndStopJoins) {
  Build();
  EXPECT_FALSE(engine->Start(nullptr));
  EXPECT_FALSE(engine->Running(0));
  Start();
  EXPECT_FALSE(engine->Start(main.hwnd()));  // already running
  engine->Stop();
  EXPECT_FALSE(engine->Running(0));
  EXPECT_FALSE(engine->Running(1));
}

TEST_F(QueueThread, AVehicleOnAStoppedLaneIsFreedWithTheStopTitleAndNoDecision) {
  Build();
  LaneMode(0, 0);
  ASSERT_TRUE(st.Insert(0, 3, 'C', 0, 13));
  Start();
  ASSERT_TRUE(Drained(0, 1));
  EXPECT_TRUE(st.view.Saw("title", "단속 중지 모드[사용자] ???"));
  EXPECT_EQ(engine->Count(), 0u);
  const VehicleImageSlot* s = VehicleQueueSlot(st.Queue(0), 3);
  EXPECT_EQ(s->cameraNo, -1);
  EXPECT_EQ(s->byTriggerIndex, 255);
  EXPECT_TRUE(main.WaitFor(0x411, 451, 0));
  // No queue display of a decided vehicle.
  EXPECT_EQ(st.view.Count("queue"), 0);
}

TEST_F(QueueThread, OnAStoppedLaneTheChildrenZoneShowsItsOwnTitle) {
  Build();
  LaneMode(0, 0);
  st.set.USED_CHILDREN_SAFE = 1;
  st.set.nChildrenSafeActive = 1;
  st.set.nSafeGotoStart = 8;
  st.set.nSafeGotoEnd = 9;
  ASSERT_TRUE(st.Insert(0, 4, 'V', 0, 14));
  Start();
  ASSERT_TRUE(Drained(0, 1));
  EXPECT_TRUE(st.view.Saw("title", "어린이 보호구역 단속 중지[Auto] !"));
  EXPECT_TRUE(st.view.Saw("text", "[ Time: 000800 - 000900 ]"));
  EXPECT_EQ(engine->Count(), 0u);
}

TEST_F(QueueThread, ABackgroundImageOnAStoppedLaneIsStillProcessed) {
  Build();
  LaneMode(0, 0);
  st.set.m_nReqImageKind[0] = 0;
  ASSERT_TRUE(st.Insert(0, -1, 'R', 0, 0));
  Start();
  ASSERT_TRUE(Drained(0, 1));
  ASSERT_TRUE(tvtest::WaitFor([&] { return st.view.Count("request small") == 1; }));
  EXPECT_FALSE(st.view.Saw("title", "단속 중지 모드[사용자] ???"));
  EXPECT_EQ(engine->Count(), 0u);
}

TEST_F(QueueThread, TheDispatchTableChoosesTheDecisionByLetterAndTriggerMode) {
  struct Case {
    int detector;
    std::vector<std::string> hooks;  // for C, V, T, O, F, x
  };
  const Case cases[] = {
      {1, {"One_1Cut_Loop", "One_2Cut_Loop", "Test_Loop", "Test_Loop", "Test_Loop"}},
      {2, {"One_1Cut", "One_2Cut", "TestOne", "TestOne", "TestOne"}},
      {3, {}},  // another trigger mode decides nothing, but frees every entry
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.detector);
    DecisionStation st2;
    st2.UseSizes(64, 48, 32, 16);
    st2.set.DETECTOR_KIND = k.detector;
    st2.set.ENFORCE_MODE[st2.set.nCamLoopChasun[0] - 1] = 1;
    HookedEngine& e = st2.Make<HookedEngine>();
    const char letters[] = {'C', 'V', 'T', 'O', 'F', 'x'};
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(st2.Insert(0, i, letters[i], 0, static_cast<BYTE>(10 + i)));
    tvtest::RecordingWindow w{"decision main window"};
    ASSERT_TRUE(e.Start(w.hwnd()));
    ASSERT_TRUE(tvtest::WaitFor([&] { return st2.EndQ(0) == 6; }));
    const auto calls = e.Calls();
    ASSERT_EQ(calls.size(), k.hooks.size());
    for (size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].hook, k.hooks[i]);
      EXPECT_EQ(calls[i].slot, static_cast<int>(i));
      EXPECT_EQ(calls[i].camera, 0);
    }
    // The iris steps of the one- and two-image vehicles (IRIS_CONTROL_NUM 3).
    e.Stop();
    EXPECT_EQ(st2.iris.kinds, (std::vector<char>{'v', 'v'}));
    EXPECT_EQ(st2.set.bVehicleImageSeen[0], 1);
    EXPECT_EQ(st2.view.Count("queue"), 6);
  }
}

TEST_F(QueueThread, ATestEntryAnswersAStopLineRequestOnce) {
  Build();
  LaneMode(0, 1);
  st.set.bStopLineRequest[0] = 1;
  ASSERT_TRUE(st.Insert(0, 1, 'T', 0, 11));
  ASSERT_TRUE(st.Insert(0, 2, 'T', 0, 12));
  Start();
  ASSERT_TRUE(Drained(0, 2));
  const auto calls = engine->Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].hook, "StopLineOne");
  EXPECT_EQ(calls[1].hook, "Test_Loop");
  EXPECT_EQ(st.set.bStopLineRequest[0], 0);
}

TEST_F(QueueThread, ADecisionThatThrowsIsLoggedCountedAndFreedAndTheThreadGoesOn) {
  Build();
  LaneMode(0, 1);
  engine->throw_on = "One_1Cut_Loop";
  ASSERT_TRUE(st.Insert(0, 5, 'C', 0, 15));
  ASSERT_TRUE(st.Insert(0, 6, 'C', 0, 16));
  Start();
  ASSERT_TRUE(Drained(0, 2));
  ASSERT_TRUE(tvtest::WaitFor([&] { return engine->Count() == 2; }));
  EXPECT_EQ(engine->DecisionFailures(0), 1u);
  EXPECT_EQ(st.status.failures.load(), 1u);
  EXPECT_TRUE(engine->Running(0));
  EXPECT_EQ(VehicleQueueSlot(st.Queue(0), 5)->cameraNo, -1);
  EXPECT_NE(st.SystemLog().find("Try catch VolCheckQueueThreadOne"), std::string::npos);
  // The queue lock was released: a third vehicle is decided too.
  ASSERT_TRUE(st.Insert(0, 7, 'C', 0, 17));
  ASSERT_TRUE(Drained(0, 3));
  ASSERT_TRUE(tvtest::WaitFor([&] { return engine->Count() == 3; }));
}

TEST_F(QueueThread, AnEntryOfAnotherCameraGoesToItsOwnQueueOrIsFreed) {
  Build();
  LaneMode(0, 1);
  LaneMode(1, 1);
  // Camera two's vehicle in camera one's queue: handed over and decided by camera two.
  ASSERT_TRUE(st.Insert(0, 2, 'C', 1, 22));
  // A camera without a queue: logged and freed.
  ASSERT_TRUE(st.Insert(0, 3, 'C', 3, 23));
  Start();
  ASSERT_TRUE(Drained(0, 2));
  ASSERT_TRUE(tvtest::WaitFor([&] { return engine->Count() == 1; }));
  const auto calls = engine->Calls();
  EXPECT_EQ(calls[0].hook, "Two_1Cut_Loop");
  EXPECT_EQ(calls[0].slot, 2);
  EXPECT_EQ(calls[0].camera, 1);
  EXPECT_EQ(VehicleQueueSlot(st.Queue(0), 2)->cameraNo, -1);
  EXPECT_EQ(VehicleQueueSlot(st.Queue(0), 3)->cameraNo, -1);
  const std::string log = st.SystemLog();
  EXPECT_NE(log.find("cameraNo 1 != 0"), std::string::npos);
  EXPECT_NE(log.find("handed to its own queue"), std::string::npos);
  EXPECT_NE(log.find("cannot go to its own queue: freed"), std::string::npos);
}

TEST_F(QueueThread, TheSaveRequestsAreServedWhenTheSlotIsFreed) {
  Build();
  LaneMode(0, 1);
  st.set.m_bFullImageSaveReq[0] = 1;
  st.set.m_bPlateRegionSaveReq[0] = 1;
  ASSERT_TRUE(st.Insert(0, 1, 'C', 0, 11));
  Start();
  ASSERT_TRUE(Drained(0, 1));
  ASSERT_TRUE(tvtest::WaitFor([&] { return st.set.m_bPlateRegionSaveReq[0] == 0; }));
  EXPECT_EQ(st.set.m_bFullImageSaveReq[0], 0);
  EXPECT_TRUE(platform::FileExists("D:/M3QT2/Data/CamFullImage.jpg"));
  EXPECT_TRUE(platform::FileExists("D:/M3QT2/Data/PlateRegion_1.bmp"));
}

}  // namespace
