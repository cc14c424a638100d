#include "platform/window.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <future>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/trace.h"
#include "support/test_support.h"

namespace {

using platform::FunctionHandler;
using platform::MessageThread;
using platform::RegisterWindow;

struct Received {
  std::mutex mutex;
  std::vector<std::tuple<UINT, WPARAM, LPARAM>> messages;
  std::vector<std::string> copydata;
  std::thread::id thread;

  void Add(UINT m, WPARAM w, LPARAM l) {
    std::lock_guard<std::mutex> lock(mutex);
    messages.emplace_back(m, w, l);
    thread = std::this_thread::get_id();
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex);
    return messages.size();
  }
};

class WindowTest : public ::testing::Test {
 protected:
  tvtest::TempStationRoot root_;
};

TEST_F(WindowTest, PostedMessageRunsOnTheWindowsLoopThread) {
  MessageThread thread;
  Received got;
  FunctionHandler handler([&](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    got.Add(m, w, l);
    return 0;
  });
  HWND h = RegisterWindow(thread.loop(), &handler, "Quorrel");
  EXPECT_EQ(FindWindow(nullptr, "quorrel"), h);  // titles match case-blind
  ASSERT_TRUE(PostMessage(h, 0x413, 165, 7));
  ASSERT_TRUE(tvtest::WaitFor([&] { return got.count() == 1; }));
  EXPECT_EQ(got.messages[0], std::make_tuple(UINT{0x413}, WPARAM{165}, LPARAM{7}));
  EXPECT_NE(got.thread, std::this_thread::get_id());
  platform::UnregisterWindow(h);
  EXPECT_FALSE(PostMessage(h, 0x413, 1, 1));
  EXPECT_EQ(FindWindow(nullptr, "Quorrel"), nullptr);
}

TEST_F(WindowTest, SendMessageReturnsTheHandlersResultAndCopiesData) {
  MessageThread thread;
  std::string seen;
  FunctionHandler handler([&](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_COPYDATA) {
      auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
      seen.assign(static_cast<const char*>(cds->lpData), cds->cbData);
      return static_cast<LRESULT>(cds->dwData);
    }
    return static_cast<LRESULT>(w + 1);
  });
  HWND h = RegisterWindow(thread.loop(), &handler, "Kestrav");
  EXPECT_EQ(SendMessage(h, WM_USER + 1, 41, 0), 42);
  const char bytes[] = "전국";
  COPYDATASTRUCT cds{9, 4, bytes};
  EXPECT_EQ(SendMessage(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 9);
  EXPECT_EQ(seen, "전국");
  EXPECT_FALSE(PostMessage(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
  uintptr_t result = 0;
  EXPECT_TRUE(SendMessageTimeout(h, WM_USER, 1, 0, SMTO_NORMAL, 1000, &result));
  EXPECT_EQ(result, 2u);
}

TEST_F(WindowTest, SendMessageTimeoutGivesUpOnABusyWindow) {
  MessageThread thread;
  platform::Event release(true, false);
  FunctionHandler handler([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
    release.Wait(10000);
    return 5;
  });
  HWND h = RegisterWindow(thread.loop(), &handler, {});
  uintptr_t result = 0;
  EXPECT_FALSE(SendMessageTimeout(h, WM_USER, 0, 0, SMTO_NORMAL, 50, &result));
  release.Set();
}

// Two threads that send to each other while each waits in SendMessage: the waiting
// thread serves the message sent to its own window, so neither locks up.
TEST_F(WindowTest, SendAndSendBackBetweenTwoThreadsDoesNotDeadlock) {
  MessageThread ta, tb;
  HWND a = nullptr, b = nullptr;
  FunctionHandler ha([&](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
    if (m == WM_USER + 1) return SendMessage(b, WM_USER + 2, w, 0) + 1;  // to B, B sends back
    if (m == WM_USER + 3) return static_cast<LRESULT>(w * 10);
    return 0;
  });
  FunctionHandler hb([&](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
    if (m == WM_USER + 2) return SendMessage(a, WM_USER + 3, w, 0) + 100;
    return 0;
  });
  a = RegisterWindow(ta.loop(), &ha, {});
  b = RegisterWindow(tb.loop(), &hb, {});
  auto result = std::async(std::launch::async, [&] { return SendMessage(a, WM_USER + 1, 4, 0); });
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "deadlock";
  EXPECT_EQ(result.get(), 4 * 10 + 100 + 1);
}

TEST_F(WindowTest, TimersFireInTheOrderTheyFallDueOnTheFakeClock) {
  platform::FakeClock clock(platform::MakeSystemTime(2025, 1, 3, 9, 5, 7));
  platform::SetCurrentClock(&clock);
  {
    MessageThread thread;
    std::mutex mutex;
    std::vector<uintptr_t> fired;
    FunctionHandler handler([&](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
      if (m == WM_TIMER) {
        std::lock_guard<std::mutex> lock(mutex);
        fired.push_back(w);
      }
      return 0;
    });
    HWND h = RegisterWindow(thread.loop(), &handler, {});
    ASSERT_EQ(SetTimer(h, 1, 100, nullptr), 1u);
    ASSERT_EQ(SetTimer(h, 2, 50, nullptr), 2u);
    auto count = [&] {
      std::lock_guard<std::mutex> lock(mutex);
      return fired.size();
    };
    clock.Advance(49);
    clock.Advance(1);
    ASSERT_TRUE(tvtest::WaitFor([&] { return count() == 1; }));
    clock.Advance(50);  // both due at 100: timer 1 was set first
    ASSERT_TRUE(tvtest::WaitFor([&] { return count() == 3; }));
    EXPECT_TRUE(KillTimer(h, 2));
    clock.Advance(100);
    ASSERT_TRUE(tvtest::WaitFor([&] { return count() == 4; }));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(fired, (std::vector<uintptr_t>{2, 1, 2, 1}));
  }
  platform::SetCurrentClock(nullptr);
}

std::string RunCapture(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof(buf), p)) out.append(buf, n);
  pclose(p);
  return out;
}

TEST_F(WindowTest, AnotherProcessPostsAndSendsToATitledWindow) {
  MessageThread thread;
  Received got;
  // Written on the loop's thread; the other process's answer orders nothing for this one.
  std::mutex copied_mutex;
  std::string copied;
  FunctionHandler handler([&](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_COPYDATA) {
      auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
      std::lock_guard<std::mutex> lock(copied_mutex);
      copied.assign(static_cast<const char*>(cds->lpData), cds->cbData);
      return static_cast<LRESULT>(cds->dwData);
    }
    got.Add(m, w, l);
    return m == WM_USER + 5 ? static_cast<LRESULT>(w + l) : 0;
  });
  RegisterWindow(thread.loop(), &handler, "미르벨 시스템 [M3QT2]");
  std::string out = RunCapture(std::string(TARVELO_WINDOW_PEER) + " client '" +
                               platform::Cp949ToUtf8("미르벨 시스템 [M3QT2]") + "'");
  EXPECT_EQ(out, "posted=1 sent=42 copied=77\n");
  ASSERT_TRUE(tvtest::WaitFor([&] { return got.count() == 2; }));
  EXPECT_EQ(got.messages[0], std::make_tuple(UINT{0x413}, WPARAM{165}, LPARAM{7}));
  std::lock_guard<std::mutex> lock(copied_mutex);
  EXPECT_EQ(copied, "전국 data");
}

// The thread that serves other processes runs while a window is reachable from them; the
// last window's end stops and joins it, and the next window starts it again.
TEST_F(WindowTest, TheServerThreadRunsWhileAWindowIsReachable) {
  MessageThread thread;
  Received got;
  FunctionHandler handler([&](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    got.Add(m, w, l);
    return 0;
  });
  EXPECT_EQ(tvtest::ThreadsNamed("WindowServer"), 0);
  HWND hidden = RegisterWindow(thread.loop(), &handler, {});
  EXPECT_EQ(tvtest::ThreadsNamed("WindowServer"), 0);  // nothing to serve yet
  HWND first = RegisterWindow(thread.loop(), &handler, "Quorrel");
  HWND second = RegisterWindow(thread.loop(), &handler, "Kestrav");
  auto serving = [] { return tvtest::ThreadsNamed("WindowServer") == 1; };  // the thread names itself
  EXPECT_TRUE(tvtest::WaitFor(serving));
  platform::UnregisterWindow(first);
  EXPECT_TRUE(serving());
  platform::UnregisterWindow(second);
  EXPECT_TRUE(tvtest::WaitFor([] { return tvtest::ThreadsNamed("WindowServer") == 0; }));
  first = RegisterWindow(thread.loop(), &handler, "Quorrel");
  EXPECT_TRUE(tvtest::WaitFor(serving));
  ASSERT_TRUE(tvtest::SendWireDatagram("Quorrel", 1, 0x413, 0, 165, 1));
  ASSERT_TRUE(tvtest::WaitFor([&] { return got.count() == 1; }));
  platform::UnregisterWindow(first);
  platform::UnregisterWindow(hidden);
  EXPECT_TRUE(tvtest::WaitFor([] { return tvtest::ThreadsNamed("WindowServer") == 0; }));
}

TEST_F(WindowTest, StationSendsToAWindowOfAnotherProcess) {
  FILE* peer = popen((std::string(TARVELO_WINDOW_PEER) + " server Pellund").c_str(), "r");
  ASSERT_NE(peer, nullptr);
  char line[32] = {};
  ASSERT_NE(fgets(line, sizeof(line), peer), nullptr);
  ASSERT_STREQ(line, "ready\n");
  HWND h = FindWindow(nullptr, "PELLUND");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(SendMessage(h, WM_USER + 7, 21, 0), 42);
  EXPECT_TRUE(PostMessage(h, WM_CLOSE, 0, 0));
  EXPECT_EQ(pclose(peer), 0);
  EXPECT_EQ(FindWindow(nullptr, "Pellund"), nullptr);
  EXPECT_EQ(SendMessage(h, WM_USER + 7, 21, 0), 0);  // gone: no answer, no hang
}

TEST_F(WindowTest, ALeftoverSocketOfADeadProcessIsNotAWindow) {
  std::string dir = platform::WindowSocketDir();
  ASSERT_TRUE(platform::CreateDirectoryTree(dir));
  std::string path = dir + "/" + platform::WindowSocketName("Morvik");
  int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  close(fd);  // the file stays, nobody listens
  EXPECT_EQ(FindWindow(nullptr, "Morvik"), nullptr);
  // A new window of that title takes the name over.
  MessageThread thread;
  FunctionHandler handler([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  RegisterWindow(thread.loop(), &handler, "Morvik");
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0);
}

// The wire bytes of a post, as a companion program would build them.
std::vector<uint8_t> WirePost(UINT msg, uint64_t wparam, int64_t lparam) {
  std::vector<uint8_t> b(56, 0);
  std::memcpy(b.data(), "TVWM", 4);
  b[4] = 1;  // version
  b[6] = 1;  // post
  std::memcpy(b.data() + 8, &msg, 4);
  std::memcpy(b.data() + 24, &wparam, 8);
  std::memcpy(b.data() + 32, &lparam, 8);
  return b;
}

TEST_F(WindowTest, AMessageFromAnotherUserIsDropped) {
  if (geteuid() != 0) GTEST_SKIP() << "cannot switch to another user id without root: case not run";
  MessageThread thread;
  Received got;
  FunctionHandler handler([&](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    got.Add(m, w, l);
    return 0;
  });
  RegisterWindow(thread.loop(), &handler, "Quorrel");
  std::string path = platform::WindowSocketDir() + "/" + platform::WindowSocketName("Quorrel");
  // Open the folder and the socket to everybody, so that only the sender check stands.
  chmod(root_.path().c_str(), 0755);
  chmod(root_.Path("run").c_str(), 0755);
  chmod(platform::WindowSocketDir().c_str(), 0777);
  chmod(path.c_str(), 0666);
  platform::TraceCapture trace;
  auto foreign = WirePost(0x413, 165, 1);
  pid_t child = fork();
  if (child == 0) {
    if (setuid(65534) != 0) _exit(10);
    int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    ssize_t n = sendto(fd, foreign.data(), foreign.size(), 0, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    _exit(n == static_cast<ssize_t>(foreign.size()) ? 0 : 11);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(trace.WaitFor("from user 65534 dropped"));
  // A message of the station's own user still arrives, and it is the only one.
  ASSERT_TRUE(PostMessage(FindWindow(nullptr, "Quorrel"), WM_USER, 1, 2));
  ASSERT_TRUE(tvtest::WaitFor([&] { return got.count() >= 1; }));
  EXPECT_EQ(got.count(), 1u);
}

TEST_F(WindowTest, UnregisterWaitsForTheRunningHandler) {
  // The handler runs from the queue (a post), or is called at once by a send from a
  // handler of the same thread.
  for (bool sent_on_own_thread : {false, true}) {
    SCOPED_TRACE(sent_on_own_thread ? "sent on its own thread" : "posted");
    MessageThread thread;
    platform::Event entered(true, false), release(true, false);
    std::atomic<bool> finished{false};
    FunctionHandler handler([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
      entered.Set();
      release.Wait(10000);
      finished = true;
      return 0;
    });
    HWND h = RegisterWindow(thread.loop(), &handler, {});
    FunctionHandler sender([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return SendMessage(h, WM_USER, 0, 0); });
    HWND s = RegisterWindow(thread.loop(), &sender, {});
    PostMessage(sent_on_own_thread ? s : h, WM_USER, 0, 0);
    ASSERT_TRUE(entered.Wait(5000));
    auto done = std::async(std::launch::async, [&] { platform::UnregisterWindow(h); });
    EXPECT_EQ(done.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    release.Set();
    done.get();
    EXPECT_TRUE(finished);
  }
}

// A thread that found a window's loop and is queueing into it keeps the loop alive: the
// loop's destructor waits for it.
TEST_F(WindowTest, ALoopOutlivesAThreadQueueingIntoIt) {
  auto loop = std::make_unique<platform::MessageLoop>();
  platform::Event in_hook(true, false), release(true, false);
  std::atomic<bool> hold{false};
  loop->SetWakeHook([&] {
    if (hold.exchange(false)) {
      in_hook.Set();
      release.Wait(10000);
    }
  });
  FunctionHandler handler([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  HWND h = RegisterWindow(*loop, &handler, {});
  hold = true;
  auto poster = std::async(std::launch::async, [&] { return PostMessage(h, WM_USER, 0, 0); });
  ASSERT_TRUE(in_hook.Wait(5000));
  auto destroyer = std::async(std::launch::async, [&] { loop.reset(); });
  EXPECT_EQ(destroyer.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  release.Set();
  EXPECT_TRUE(poster.get());
  destroyer.get();
  EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0));
}

}  // namespace

namespace {

TEST_F(WindowTest, ARenamedWindowIsFoundByOtherProcessesUnderItsNewTitle) {
  MessageThread thread;
  FunctionHandler handler([](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT { return m == WM_USER + 5 ? w : 0; });
  HWND h = RegisterWindow(thread.loop(), &handler, "Dialog");
  platform::SetWindowTitle(h, "DTU Control");
  std::string dir = platform::WindowSocketDir() + "/";
  struct stat st {};
  EXPECT_NE(stat((dir + platform::WindowSocketName("Dialog")).c_str(), &st), 0);
  EXPECT_EQ(stat((dir + platform::WindowSocketName("DTU Control")).c_str(), &st), 0);
  FILE* p = popen((std::string(TARVELO_WINDOW_PEER) + " client 'DTU Control'").c_str(), "r");
  char line[64] = {};
  ASSERT_NE(fgets(line, sizeof(line), p), nullptr);
  pclose(p);
  EXPECT_STREQ(line, "posted=1 sent=20 copied=0\n");
}

}  // namespace

namespace {

// What arrives from another process never reaches a handler as a pointer: messages that
// carry one are dropped, and WM_COPYDATA arrives only with its bytes.
TEST_F(WindowTest, MessagesThatCarryPointersAreDroppedWhenTheyComeFromOutside) {
  MessageThread thread;
  Received got;
  std::vector<std::string> copies;
  FunctionHandler handler([&](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_COPYDATA) {
      auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
      std::lock_guard<std::mutex> lock(got.mutex);
      copies.emplace_back(static_cast<const char*>(cds->lpData), cds->cbData);
    }
    got.Add(m, w, l);
    return 0;
  });
  platform::WindowOptions options;
  options.pointer_messages = {WM_USER + 9};
  HWND window = RegisterWindow(thread.loop(), &handler, "Quorrel", options);
  platform::TraceCapture trace;
  struct Case {
    const char* what;
    uint16_t kind;
    UINT msg;
    uint32_t flags;
    std::string data;
  };
  const Case dropped[] = {
      {"WM_NOTIFY post", 1, 0x4E, 0, ""},
      {"WM_NOTIFY send", 2, 0x4E, 0, ""},
      {"WM_SETTEXT", 2, 0x0C, 0, ""},
      {"LB_ADDSTRING", 2, 0x180, 0, ""},
      {"WM_COPYDATA without its bytes", 2, WM_COPYDATA, 0, ""},
      {"bytes on another message", 2, WM_USER + 1, 1, "abc"},
      {"a pointer message of the window's own", 1, WM_USER + 9, 0, ""},
  };
  for (const Case& c : dropped) ASSERT_TRUE(tvtest::SendWireDatagram("Quorrel", c.kind, c.msg, c.flags, 5, 0x41414141, c.data)) << c.what;
  ASSERT_TRUE(tvtest::SendWireDatagram("Quorrel", 2, WM_COPYDATA, 1, 0, 0x41414141, "data"));
  ASSERT_TRUE(tvtest::SendWireDatagram("Quorrel", 1, WM_USER + 2, 0, 1, 2));
  ASSERT_TRUE(tvtest::WaitFor([&] { return got.count() >= 2; }));
  EXPECT_TRUE(trace.WaitFor("WM_COPYDATA without its bytes"));
  EXPECT_TRUE(trace.Contains("0x4E from another process dropped"));
  {
    std::lock_guard<std::mutex> lock(got.mutex);
    ASSERT_EQ(got.messages.size(), 2u);
    EXPECT_EQ(std::get<0>(got.messages[0]), UINT{WM_COPYDATA});
    EXPECT_EQ(copies, std::vector<std::string>{"data"});
    EXPECT_EQ(got.messages[1], std::make_tuple(UINT{WM_USER + 2}, WPARAM{1}, LPARAM{2}));
  }
  // The same messages from a thread of this process still arrive.
  EXPECT_TRUE(PostMessage(window, WM_USER + 9, 0, 7));
  EXPECT_TRUE(tvtest::WaitFor([&] { return got.count() == 3; }));
  platform::UnregisterWindow(window);  // before the handler goes
}

TEST_F(WindowTest, CopyDataFromOutsideIsLimitedTo60000Bytes) {
  MessageThread thread;
  std::atomic<size_t> longest{0};
  std::atomic<int> calls{0};
  FunctionHandler handler([&](HWND, UINT m, WPARAM, LPARAM l) -> LRESULT {
    if (m == WM_COPYDATA) longest = std::max<size_t>(longest, reinterpret_cast<const COPYDATASTRUCT*>(l)->cbData);
    ++calls;
    return 0;
  });
  HWND window = RegisterWindow(thread.loop(), &handler, "DTU Control");
  ASSERT_TRUE(tvtest::SendWireDatagram("DTU Control", 2, WM_COPYDATA, 1, 0, 0, std::string(60001, 'x')));
  ASSERT_TRUE(tvtest::SendWireDatagram("DTU Control", 2, WM_COPYDATA, 1, 0, 0, std::string(60000, 'y')));
  ASSERT_TRUE(tvtest::WaitFor([&] { return calls.load() >= 1; }));
  EXPECT_EQ(longest.load(), 60000u);
  ASSERT_TRUE(tvtest::SendWireDatagram("DTU Control", 1, WM_USER, 0, 0, 0));
  ASSERT_TRUE(tvtest::WaitFor([&] { return calls.load() >= 2; }));
  EXPECT_EQ(calls.load(), 2);
  platform::UnregisterWindow(window);  // before the handler goes
}

// A loop's queue has a bound in messages and in bytes: beyond it a message is dropped,
// counted and traced, and a dropped send answers 0.
TEST_F(WindowTest, AFullQueueDropsWhatComesBeyondItsBound) {
  using platform::MessageLoop;
  MessageThread thread;
  platform::Event entered(true, false), release(true, false);
  std::atomic<size_t> posts{0}, copies{0}, copied_bytes{0};
  FunctionHandler handler([&](HWND, UINT m, WPARAM, LPARAM l) -> LRESULT {
    if (m == WM_USER + 1) {
      entered.Set();
      release.Wait(20000);
    }
    if (m == WM_USER) ++posts;
    if (m == WM_COPYDATA) {
      ++copies;
      copied_bytes += reinterpret_cast<const COPYDATASTRUCT*>(l)->cbData;
    }
    return 1;
  });
  HWND h = RegisterWindow(thread.loop(), &handler, "Quorrel");
  ASSERT_TRUE(PostMessage(h, WM_USER + 1, 0, 0));
  ASSERT_TRUE(entered.Wait(5000));  // the loop is busy: what follows stays queued
  platform::TraceCapture trace;

  // A flood of 60,000-byte sends from outside stops at the byte bound.
  const size_t flood = MessageLoop::kMaxQueuedBytes / 60000 + 40;
  for (size_t i = 0; i < flood; ++i)
    ASSERT_TRUE(tvtest::SendWireDatagram("Quorrel", 2, WM_COPYDATA, 1, 0, 0, std::string(60000, 'z')));
  const size_t fit = MessageLoop::kMaxQueuedBytes / 60000;
  ASSERT_TRUE(tvtest::WaitFor([&] { return thread.loop().dropped_count() == flood - fit; }));
  EXPECT_TRUE(trace.WaitFor("message queue full"));
  // The lines are bounded in rate: not one line per dropped message.
  EXPECT_LT(trace.Lines().size(), 10u);

  // Posts of this process stop at the message bound; a send is answered 0 at once.
  size_t accepted = 0;
  while (PostMessage(h, WM_USER, 0, 0)) ++accepted;
  EXPECT_EQ(accepted, MessageLoop::kMaxQueuedMessages - fit);
  uintptr_t answer = 99;
  EXPECT_EQ(SendMessageTimeout(h, WM_USER, 0, 0, SMTO_NORMAL, 5000, &answer), 0);
  EXPECT_EQ(answer, 99u);

  release.Set();
  ASSERT_TRUE(tvtest::WaitFor([&] { return posts.load() == accepted; }));
  EXPECT_EQ(copies.load(), fit);
  EXPECT_LE(copied_bytes.load(), MessageLoop::kMaxQueuedBytes);
  EXPECT_EQ(thread.loop().dropped_count(), flood - fit + 2);
  EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 1);  // drained: served again
  platform::UnregisterWindow(h);  // before the handler goes
}

}  // namespace
