// A fake station clock for one test: the current clock from Install() on, taken away when
// the test's scope ends, also when an assertion ends the test early.
#pragma once

#include "platform/clock.h"

struct HeldClock {
  explicit HeldClock(int hour = 10, int minute = 0) : clock(platform::MakeSystemTime(2025, 4, 12, hour, minute, 0)) {}
  ~HeldClock() { platform::SetCurrentClock(nullptr); }
  HeldClock(const HeldClock&) = delete;
  HeldClock& operator=(const HeldClock&) = delete;
  void Install() { platform::SetCurrentClock(&clock); }
  platform::FakeClock clock;
};
