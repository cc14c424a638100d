#include "platform/trace.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "support/test_support.h"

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

// The writer's stop writes every queued line and joins its thread; a line pushed after it
// is written by its caller.
TEST(Trace, TheWriterStopsAfterWritingEveryQueuedLine) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string written;
  std::thread reader([&] {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof(buf))) > 0) written.append(buf, static_cast<size_t>(n));
  });
  std::string expected;
  {
    platform::TraceLineWriter writer(fds[1], 10000);
    EXPECT_FALSE(writer.running());  // started by the first line
    for (int i = 0; i < 2000; ++i) {
      writer.Push("line " + std::to_string(i));
      expected += "line " + std::to_string(i) + "\n";
    }
    EXPECT_TRUE(writer.running());
    writer.Stop();
    EXPECT_FALSE(writer.running());
    writer.Push("전국 after the stop");
    expected += "\xEC\xA0\x84\xEA\xB5\xAD after the stop\n";
  }
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(written, expected);
}

// Lines traced just before the program ends all reach standard error.
TEST(Trace, NoLineIsLostAtExit) {
  const std::string cmd = std::string("TARVELO_TRACE=1 ") + TARVELO_WINDOW_PEER + " trace-lines 3000 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof(buf), p)) out.append(buf, n);
  EXPECT_EQ(pclose(p), 0);
  std::string expected;
  for (int i = 0; i < 3000; ++i) expected += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(out, expected);
}

}  // namespace
