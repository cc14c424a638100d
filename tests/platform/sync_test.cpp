#include "platform/sync.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "platform/trace.h"
#include "platform/window.h"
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

// An idle worker sleeps until it is handed work or stopped: a wake ends its wait at once,
// a wake that comes while it works ends the next wait, and a stop ends any wait.
TEST(StoppableThread, AWakeEndsTheWaitAndIsNotLostWhileTheBodyWorks) {
  platform::StoppableThread thread;
  std::atomic<int> rounds{0};
  std::atomic<bool> hold{false};
  ASSERT_TRUE(thread.Start(
      [&](platform::StopToken& token) {
        while (token.WaitWakeOrStop(60000)) {
          ++rounds;
          while (hold) std::this_thread::yield();  // "working"
        }
      },
      "waker"));
  thread.Wake();
  ASSERT_TRUE(tvtest::WaitFor([&] { return rounds == 1; }));
  hold = true;
  thread.Wake();
  ASSERT_TRUE(tvtest::WaitFor([&] { return rounds == 2; }));
  thread.Wake();  // while the body works
  hold = false;
  ASSERT_TRUE(tvtest::WaitFor([&] { return rounds == 3; }));
  EXPECT_TRUE(thread.Stop(5000));
  EXPECT_EQ(rounds, 3);
}

// A body waiting in poll() on a device ends at once on a stop through the stop
// descriptor, made before or after the stop was asked for.
TEST(StoppableThread, TheStopDescriptorPollsReadableOnAStop) {
  platform::StoppableThread thread;
  std::atomic<int> fd_seen{-2};
  ASSERT_TRUE(thread.Start(
      [&](platform::StopToken& token) {
        const int fd = token.StopFd();
        fd_seen = fd;
        pollfd p{fd, POLLIN, 0};
        while (!token.stop_requested()) ::poll(&p, 1, 60000);
      },
      "poller"));
  ASSERT_TRUE(tvtest::WaitFor([&] { return fd_seen != -2; }));
  ASSERT_GE(fd_seen.load(), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(thread.Stop(5000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  platform::StoppableThread late;
  ASSERT_TRUE(late.Start([&](platform::StopToken& t) {
    while (!t.stop_requested()) t.SleepOrStop(60000);
    pollfd p{t.StopFd(), POLLIN, 0};
    fd_seen = ::poll(&p, 1, 0);
  }));
  EXPECT_TRUE(late.Stop(5000));
  EXPECT_EQ(fd_seen, 1);
}

// A stop that times out leaves the thread joinable: its owner still waits for the end
// before it frees what the body reaches, and the body never runs on unowned.
TEST(StoppableThread, ABodyThatDoesNotStopInTimeIsStillJoined) {
  platform::TraceCapture trace;
  platform::Event release(true, false);
  std::atomic<bool> body_ended{false};
  // Lets the body end once its owner waits for it in the destructor.
  std::thread releaser([&] {
    trace.WaitFor("did not stop within 3000 ms: waiting for it", 20000);
    release.Set();
  });
  bool ended_when_owner_gone = false;
  {
    platform::StoppableThread thread;
    thread.Start(
        [&](platform::StopToken&) {
          release.Wait(30000);
          body_ended = true;
        },
        "stuck");
    EXPECT_FALSE(thread.Stop(20));
    EXPECT_TRUE(thread.running());
  }
  ended_when_owner_gone = body_ended.load();
  release.Set();
  releaser.join();
  EXPECT_TRUE(ended_when_owner_gone);
}

// A stop on a thread with a message loop serves what the stopping body sends to that
// loop's windows, so the body ends and the stop joins it at once.
TEST(StoppableThread, AStopServesTheSendsOfTheBodyItWaitsFor) {
  platform::MessageThread ui;
  std::atomic<int> handled{0};
  platform::FunctionHandler handler([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
    ++handled;
    return 5;
  });
  HWND h = platform::RegisterWindow(ui.loop(), &handler, {});
  platform::StoppableThread worker;
  std::atomic<LRESULT> answer{0};
  platform::Event sleeping(true, false);
  worker.Start(
      [&](platform::StopToken& token) {
        sleeping.Set();
        while (token.SleepOrStop(60000)) {
        }
        answer = SendMessage(h, WM_USER, 0, 0);  // "stopped" notice to the dialog
      },
      "notifier");
  ASSERT_TRUE(sleeping.Wait(5000));
  // The dialog's thread stops the worker, as a dialog's close does.
  std::atomic<bool> stopped{false};
  std::atomic<uint64_t> took_ms{0};
  platform::FunctionHandler closer([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
    auto t0 = std::chrono::steady_clock::now();
    stopped = worker.Stop(20000);
    took_ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    return 0;
  });
  HWND c = platform::RegisterWindow(ui.loop(), &closer, {});
  PostMessage(c, WM_CLOSE, 0, 0);
  ASSERT_TRUE(tvtest::WaitFor([&] { return took_ms.load() != 0 || stopped.load(); }, 30000));
  EXPECT_TRUE(stopped.load());
  EXPECT_EQ(answer.load(), 5);
  EXPECT_EQ(handled.load(), 1);
  EXPECT_LT(took_ms.load(), 10000u);
}

// A notice waits less than a stop's join for an answer.
TEST(StoppableThread, ANoticeToAHungWindowEndsBeforeTheJoin) {
  platform::MessageThread hung_thread;
  platform::Event release(true, false);
  platform::FunctionHandler hung([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
    release.Wait(30000);
    return 1;
  });
  HWND h = platform::RegisterWindow(hung_thread.loop(), &hung, {});
  platform::StoppableThread worker;
  worker.Start([&](platform::StopToken&) { SendNotice(h, WM_USER, 0, 0); }, "notice");
  EXPECT_TRUE(worker.Stop(platform::kStopJoinTimeoutMs));
  release.Set();
}

TEST(StoppableThread, AnExceptionInTheBodyIsTraced) {
  platform::TraceCapture trace;
  platform::StoppableThread thread;
  thread.Start([](platform::StopToken&) { throw 1; }, "thrower");
  EXPECT_TRUE(thread.Stop(5000));
  EXPECT_TRUE(trace.Contains("Try catch thrower"));
}

// A body cannot wait for itself: its Join is refused with a trace line and the thread
// stays joinable, so its owner joins it.
TEST(StoppableThread, AJoinByTheBodyItselfIsRefusedAndTheOwnerJoins) {
  platform::TraceCapture trace;
  platform::StoppableThread thread;
  platform::Event started(true, false);
  platform::Event release(true, false);
  std::atomic<bool> joined_itself{false};
  thread.Start(
      [&](platform::StopToken&) {
        started.Wait(5000);
        thread.Join();
        joined_itself = true;
        release.Wait(5000);
      },
      "self joiner");
  started.Set();
  ASSERT_TRUE(tvtest::WaitFor([&] { return joined_itself.load(); }));
  EXPECT_TRUE(trace.Contains("thread self joiner: Join called by its own body refused"));
  EXPECT_TRUE(thread.running());
  release.Set();
  EXPECT_TRUE(thread.Stop(5000));
  EXPECT_FALSE(thread.running());
}

// A body that destroys its own thread object leaves the thread to the keeper, which joins
// it once the body has returned.
TEST(StoppableThread, ABodyThatDestroysItsOwnThreadIsKeptAndJoined) {
  platform::TraceCapture trace;
  auto* thread = new platform::StoppableThread();
  platform::Event started(true, false);
  platform::Event release(true, false);
  std::atomic<bool> deleted{false};
  thread->Start(
      [&, thread](platform::StopToken& token) {
        started.Wait(5000);
        delete thread;
        deleted = true;
        EXPECT_TRUE(token.stop_requested());
        release.Wait(5000);
      },
      "self deleter");
  started.Set();
  ASSERT_TRUE(tvtest::WaitFor([&] { return deleted.load(); }));
  EXPECT_TRUE(trace.Contains("thread self deleter destroyed by its own body: kept until it ends"));
  EXPECT_EQ(platform::JoinKeptThreads(0), 1u);  // still running
  release.Set();
  EXPECT_EQ(platform::JoinKeptThreads(5000), 0u);
}

}  // namespace
