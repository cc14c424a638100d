// Checks over frames of the whole-plate benchmark, read as the benchmark reads them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "frame_render.h"
#include "platform/text.h"
#include "support/bench_frame.h"
#include "support/plate_call.h"

namespace tvtest {

// A frame of the benchmark and what it was once read as.
struct BenchFrameCase {
  uint64_t seed;
  int kind;
  bool night;
  const char* fault = "";
};

// Each frame is read exactly.
inline void ExpectBenchFramesReadExactly(PlateCall& caller, std::initializer_list<BenchFrameCase> frames) {
  for (const BenchFrameCase& f : frames) {
    plategen::Frame frame = HeldOutBenchFrame(f.seed, f.kind, f.night);
    caller.ReadImage(frame.pixels.data(), plategen::kFrameWidth, plategen::kFrameHeight, 156, 0);
    EXPECT_EQ(platform::Cp949ToUtf8(caller.text()), platform::Cp949ToUtf8(frame.truth.text_cp949))
        << "seed " << f.seed << ": " << f.fault;
  }
}

// Each frame is read exactly or left unread, as the benchmark counts them: never wrongly.
inline void ExpectBenchFramesRightOrUnread(PlateCall& caller, std::initializer_list<BenchFrameCase> frames) {
  for (const BenchFrameCase& f : frames) {
    plategen::Frame frame = HeldOutBenchFrame(f.seed, f.kind, f.night);
    caller.ReadImage(frame.pixels.data(), plategen::kFrameWidth, plategen::kFrameHeight, 156, 0);
    const std::string text = caller.text();
    EXPECT_TRUE(RightOrUnreadAsBenched(text, frame.truth.text_cp949))
        << "seed " << f.seed << ": " << f.fault << ", read " << platform::Cp949ToUtf8(text);
  }
}

}  // namespace tvtest
