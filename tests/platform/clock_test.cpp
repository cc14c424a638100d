/*
 * Checks calendar conversion and a clock that tests move by hand. Where a thread sleeps on that
 * clock, the test waits for it to be asleep, advances the time and finally joins it. One test
 * installs its clock as the current one, which Sleep and GetLocalTime then follow on both threads.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "support/test_support.h"

namespace {

using platform::FakeClock;
using platform::MakeSystemTime;

TEST(Clock, CalendarArithmetic) {
  struct Case {
    int y, m, d;
    int day_of_week;
  } cases[] = {{2025, 1, 3, 5}, {2024, 2, 29, 4}, {2000, 3, 1, 3}, {1601, 1, 1, 1}, {2099, 12, 31, 4}};
  for (const auto& c : cases) {
    SYSTEMTIME t = MakeSystemTime(c.y, c.m, c.d, 23, 59, 59, 999);
    EXPECT_EQ(t.wDayOfWeek, c.day_of_week) << c.y << "-" << c.m << "-" << c.d;
    SYSTEMTIME back = platform::MsToSystemTime(platform::SystemTimeToMs(t));
    // SYSTEMTIME is eight 16-bit members without padding, so memcmp compares just the field
    // values, wDayOfWeek included.
    EXPECT_EQ(std::memcmp(&back, &t, sizeof(t)), 0);
  }
  // Normalisation: 24:00 is the next day's midnight.
  SYSTEMTIME next = MakeSystemTime(2024, 12, 31, 24, 0, 0);
  EXPECT_EQ(next.wYear, 2025);
  EXPECT_EQ(next.wMonth, 1);
  EXPECT_EQ(next.wDay, 1);
}

TEST(Clock, FakeClockLocalTimeAndWrappingTickCount) {
  FakeClock clock(MakeSystemTime(2025, 1, 3, 9, 5, 7, 500), 0xFFFFFF00u);
  clock.Advance(0x200);
  EXPECT_EQ(clock.TickCount(), 0x100u);  // wrapped like the original 32-bit count
  SYSTEMTIME t = clock.LocalTime();
  EXPECT_EQ(t.wSecond, 8);  // 07.500 + 0.512 s
  EXPECT_EQ(t.wMilliseconds, 12);
}

TEST(Clock, GlobalFunctionsFollowTheCurrentClock) {
  FakeClock clock(MakeSystemTime(2024, 5, 1, 6, 59, 59));
  platform::SetCurrentClock(&clock);
  std::atomic<bool> woke{false};
  std::thread sleeper([&] {
    Sleep(1000);
    woke = true;
  });
  // Advancing before the thread sleeps would start its 1000 ms from the later time, and join could
  // hang.
  ASSERT_TRUE(clock.WaitForSleepers(1, 5000));
  clock.Advance(999);
  EXPECT_FALSE(woke);
  clock.Advance(1);
  sleeper.join();
  EXPECT_TRUE(woke);
  SYSTEMTIME now;
  GetLocalTime(&now);
  EXPECT_EQ(now.wHour, 7);
  EXPECT_EQ(now.wMinute, 0);
  // The clock is a local object, so the global pointer must be cleared before it goes out of
  // scope.
  platform::SetCurrentClock(nullptr);
}

TEST(Clock, AdvanceStepwiseLetsAWorkerRunOnePassPerStep) {
  FakeClock clock(MakeSystemTime(2024, 5, 1));
  std::atomic<int> passes{0};
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    while (!stop) {
      ++passes;
      clock.SleepMs(1000);
    }
  });
  ASSERT_TRUE(clock.AdvanceStepwise(5000, 1000, 1));
  EXPECT_EQ(passes, 6);  // the first pass and one after each second
  // Set before the last advance, so the woken worker sees it; otherwise it could sleep again with
  // nobody advancing.
  stop = true;
  clock.Advance(1000);
  worker.join();
}

}  // namespace
