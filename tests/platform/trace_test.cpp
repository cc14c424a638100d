#include "platform/trace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/text.h"

namespace {

TEST(Trace, CaptureSeesEveryLineWithoutItsLineEnd) {
  platform::TraceCapture trace;
  platform::DebugTrace("[MainDtu] 상태 점검\r\n");
  platform::DebugTraceF("Dtu[%d]", 0);
  auto lines = trace.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[MainDtu] 상태 점검");
  EXPECT_EQ(lines[1], "Dtu[0]");
}

TEST(Trace, StandardErrorGetsUtf8OnlyWhenTracingIsOn) {
  auto run = [](const char* env) {
    std::string cmd = std::string(env) + " " + TARVELO_WINDOW_PEER + " trace 2>&1";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof(buf), p)) out.append(buf, n);
    pclose(p);
    return out;
  };
  EXPECT_EQ(run("TARVELO_TRACE=1"), "\xEC\xA0\x84\xEA\xB5\xAD trace\n");  // "전국" in UTF-8
  EXPECT_EQ(run("TARVELO_TRACE=0"), "");
}

}  // namespace
