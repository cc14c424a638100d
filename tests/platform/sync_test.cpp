#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "platform/trace.h"
#include "support/test_support.h"

namespace {

TEST(Event, AutoResetIsTakenByOneWaitManualResetStays) {
  platform::Event automatic(false, true);
  EXPECT_TRUE(automatic.Wait(0));
  EXPECT_FALSE(automatic.IsSet());
  platform::Event manual(true, true);
  EXPECT_TRUE(manual.Wait(0));
  EXPECT_TRUE(manual.Wait(0));
  manual.Reset();
  EXPECT_FALSE(manual.Wait(0));
}

TEST(Event, WaitWithTimeOutFollowsTheFakeClock) {
  platform::FakeClock clock(platform::MakeSystemTime(2025, 1, 1));
  platform::SetCurrentClock(&clock);
  platform::Event event;
  std::atomic<int> result{-1};
  std::thread waiter([&] { result = event.Wait(100) ? 1 : 0; });
  ASSERT_TRUE(clock.WaitForSleepers(1, 5000));
  clock.Advance(100);
  waiter.join();
  EXPECT_EQ(result, 0);
  std::thread setter_waiter([&] { result = event.Wait(100) ? 1 : 0; });
  ASSERT_TRUE(clock.WaitForSleepers(1, 5000));
  event.Set();
  setter_waiter.join();
  EXPECT_EQ(result, 1);
  platform::SetCurrentClock(nullptr);
}

TEST(StoppableThread, StopWakesASleepingBodyAndJoins) {
  platform::StoppableThread thread;
  std::atomic<int> passes{0};
  ASSERT_TRUE(thread.Start(
      [&](platform::StopToken& token) {
        while (!token.stop_requested()) {
          ++passes;
          token.SleepOrStop(60000);
        }
      },
      "sleeper"));
  EXPECT_FALSE(thread.Start([](platform::StopToken&) {}));  // one body at a time
  ASSERT_TRUE(tvtest::WaitFor([&] { return passes == 1; }));
  EXPECT_TRUE(thread.Stop(5000));
  EXPECT_FALSE(thread.running());
  EXPECT_EQ(passes, 1);
}

TEST(StoppableThread, ABodyThatDoesNotStopIsLeftAfterTheBound) {
  auto release = std::make_shared<platform::Event>(true, false);
  platform::StoppableThread thread;
  thread.Start([release](platform::StopToken&) { release->Wait(30000); }, "stuck");
  EXPECT_FALSE(thread.Stop(20));
  release->Set();  // let it end before the process does
}

TEST(StoppableThread, AnExceptionInTheBodyIsTraced) {
  platform::TraceCapture trace;
  platform::StoppableThread thread;
  thread.Start([](platform::StopToken&) { throw 1; }, "thrower");
  EXPECT_TRUE(thread.Stop(5000));
  EXPECT_TRUE(trace.Contains("Try catch thrower"));
}

}  // namespace
