#include "services/comm_thread.h"

#include <gtest/gtest.h>
#include <termios.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "platform/trace.h"
#include "services/link_frame.h"
#include "pty_port.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<BYTE>;

class BatchRecorder : public CCommThreadOwner {
 public:
  void ReceivedDtuSerialData(int link_index, const BYTE* data, int count) override {
    std::lock_guard<std::mutex> lock(mutex_);
    links_.push_back(link_index);
    batches_.emplace_back(data, data + count);
  }
  std::vector<Bytes> batches() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return batches_;
  }
  std::vector<int> links() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return links_;
  }
  size_t total() const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const Bytes& b : batches_) n += b.size();
    return n;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Bytes> batches_;
  std::vector<int> links_;
};

class CommThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(peer_.Open(&error)) << error;
    ASSERT_TRUE(peer_.LinkAs("COM3", &error)) << error;
  }
  static CommPortSettings Com3() {
    CommPortSettings s;
    s.port_index = 2;
    return s;
  }

  tvtest::TempStationRoot root_;
  sim::PtyPort peer_;
  BatchRecorder owner_;
};

TEST(CommPort, PortNames) {
  EXPECT_EQ(CCommPort::PortName(0), "\\\\.\\COM1");
  EXPECT_EQ(CCommPort::PortName(2), "\\\\.\\COM3");
  EXPECT_EQ(CCommPort::PortName(31), "\\\\.\\COM32");
  EXPECT_EQ(CCommPort::PortName(32), "LPT001");
  EXPECT_EQ(CCommPort::PortName(35), "LPT004");
  EXPECT_EQ(CCommPort::PortName(-1), "");
}

TEST_F(CommThreadTest, OpensAt38400WithRtsOn) {
  CCommThread thread;
  ASSERT_EQ(thread.SetupPort(&owner_, Com3()), 1);
  termios tio{};
  ASSERT_EQ(::tcgetattr(thread.m_port.fd(), &tio), 0);
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B38400));
  EXPECT_EQ(tio.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_FALSE(thread.m_port.m_bPurgeAll);
}

TEST_F(CommThreadTest, WaitingBytesArePassedIn512ByteBatches) {
  CCommThread thread;
  ASSERT_EQ(thread.SetupPort(&owner_, Com3()), 1);
  Bytes burst(600);
  for (size_t i = 0; i < burst.size(); ++i) burst[i] = static_cast<BYTE>(i * 7);
  ASSERT_TRUE(peer_.Write(burst));
  ASSERT_TRUE(tvtest::WaitFor([&] { return thread.m_port.InputQueueCount() == 600; }));

  thread.Resume();
  ASSERT_TRUE(tvtest::WaitFor([&] { return owner_.total() == 600; }));
  const std::vector<Bytes> batches = owner_.batches();
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0].size(), 512u);
  EXPECT_EQ(batches[1].size(), 88u);
  Bytes joined = batches[0];
  joined.insert(joined.end(), batches[1].begin(), batches[1].end());
  EXPECT_EQ(joined, burst);
  EXPECT_EQ(owner_.links(), (std::vector<int>{0, 0}));
}

TEST_F(CommThreadTest, ALoneByteIsABatchOfOne) {
  CCommThreadLink link(&owner_);
  ASSERT_EQ(link.StartCommThread(2), 1);
  ASSERT_TRUE(peer_.Write({0x10}));
  ASSERT_TRUE(tvtest::WaitFor([&] { return owner_.total() == 1; }));
  EXPECT_EQ(owner_.batches(), (std::vector<Bytes>{{0x10}}));
}

TEST_F(CommThreadTest, SendDataReachesTheDeviceAndKeepsUnreadInput) {
  CCommThread thread;
  ASSERT_EQ(thread.SetupPort(&owner_, Com3()), 1);
  // Input that the read loop has not taken yet survives a send.
  ASSERT_TRUE(peer_.Write({0x41, 0x42, 0x43}));
  ASSERT_TRUE(tvtest::WaitFor([&] { return thread.m_port.InputQueueCount() == 3; }));

  const Bytes frame = {0x10, 0x02, 0x21, 0x02, 0x06, 0x00, 0x10, 0x03, 0x78, 0xA8};
  EXPECT_EQ(thread.SendData(frame.data(), static_cast<int>(frame.size())), 10);
  auto got = peer_.ReadFrame(2000);
  ASSERT_TRUE(got);
  EXPECT_EQ(Bytes(got->raw.begin(), got->raw.end()), frame);

  thread.Resume();
  ASSERT_TRUE(tvtest::WaitFor([&] { return owner_.total() == 3; }));
  EXPECT_EQ(owner_.batches().front(), (Bytes{0x41, 0x42, 0x43}));
}

// A frame written just before the close reaches the device: the close lets the output
// leave and purges only input (a purge of both took the bytes back from the peer's side of a
// pseudo-terminal before it read them).
TEST_F(CommThreadTest, AFrameWrittenJustBeforeTheCloseReachesTheDevice) {
  for (int round = 0; round < 50; ++round) {
    CCommThread thread;
    ASSERT_EQ(thread.SetupPort(&owner_, Com3()), 1);
    thread.m_port.m_bPurgeAll = TRUE;  // the close purges whatever the send's setting
    Bytes frame(24);
    for (size_t k = 0; k < frame.size(); ++k) frame[k] = static_cast<BYTE>(round * 3 + k);
    // Written straight to the driver so that the close follows at once.
    ASSERT_EQ(::write(thread.m_port.fd(), frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    thread.m_port.ClosePort();
    EXPECT_FALSE(thread.m_port.IsOpen());
    Bytes got;
    tvtest::WaitFor([&] {
      const Bytes part = peer_.ReadSome(50);
      got.insert(got.end(), part.begin(), part.end());
      return got.size() >= frame.size();
    });
    ASSERT_EQ(got, frame) << "round " << round;
  }
}

TEST_F(CommThreadTest, BackToBackSendsAllReachTheDevice) {
  CCommThread thread;
  ASSERT_EQ(thread.SetupPort(&owner_, Com3()), 1);
  // A send returns once the port reports its output gone; the next send's purge must
  // not take bytes the device has not read yet.
  // The loss depends on timing, so the run is repeated.
  for (int round = 0; round < 5; ++round) {
    std::vector<Bytes> sent;
    for (int i = 0; i < 60; ++i) {
      sent.push_back(SerialLinkFrame::Ack(static_cast<BYTE>(i)));
      ASSERT_EQ(thread.SendData(sent.back().data(), 10), 10);
    }
    for (const Bytes& frame : sent) {
      auto got = peer_.ReadFrame(2000);
      ASSERT_TRUE(got) << "round " << round;
      ASSERT_EQ(Bytes(got->raw.begin(), got->raw.end()), frame) << "round " << round;
    }
  }
}

TEST_F(CommThreadTest, SendDataOnAStoppedLineGivesUpWithinItsBound) {
  CCommThreadLink link(&owner_);
  ASSERT_EQ(link.StartCommThread(2), 1);
  // Output held (as by a device that never takes its bytes): nothing leaves the port.
  int line = ::open(peer_.slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(line, 0);
  ASSERT_EQ(::tcflow(line, TCOOFF), 0);

  const Bytes frame(64, 0x55);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(link.m_pThread->SendData(frame.data(), static_cast<int>(frame.size())), 0);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LE(took, std::chrono::milliseconds(CCommThread::kSendBoundMs + 1000));
  ::tcflow(line, TCOON);
  ::close(line);
}

TEST_F(CommThreadTest, APortThatDoesNotOpenLeavesAThreadWithoutInput) {
  platform::TraceCapture trace;
  CCommThreadLink link(&owner_);
  EXPECT_EQ(link.StartCommThread(20), 0);  // COM21: nothing there
  EXPECT_TRUE(trace.Contains("PTLC 포트를 설정해주세요!"));
  ASSERT_TRUE(link.m_pThread);
  const BYTE b = 0x10;
  EXPECT_EQ(link.m_pThread->SendData(&b, 1), 0);
  link.StopCommThread();
}

TEST_F(CommThreadTest, ASecondPollerOnTheSamePortIsRefused) {
  CCommThread first;
  ASSERT_EQ(first.SetupPort(&owner_, Com3()), 1);
  CCommThread second;
  EXPECT_EQ(second.SetupPort(&owner_, Com3()), 0);
}

// A device that goes away and comes back (a restarted simulator: a new pty behind the
// same name) is opened again, and its bytes reach the owner.
TEST_F(CommThreadTest, APortThatHangsUpIsReopened) {
  platform::TraceCapture trace;
  CCommThreadLink link(&owner_);
  ASSERT_EQ(link.StartCommThread(2), 1);
  ASSERT_TRUE(peer_.Write({0x01}));
  ASSERT_TRUE(tvtest::WaitFor([&] { return owner_.total() == 1; }));

  peer_.Close();
  ASSERT_TRUE(trace.WaitFor("[CommThread] \\\\.\\COM3 hung up: reopening", 5000));
  sim::PtyPort again;
  std::string error;
  ASSERT_TRUE(again.Open(&error)) << error;
  ASSERT_TRUE(again.LinkAs("COM3", &error)) << error;
  ASSERT_TRUE(trace.WaitFor("reopened", 10000));
  ASSERT_TRUE(again.Write({0x02, 0x03}));
  ASSERT_TRUE(tvtest::WaitFor([&] { return owner_.total() == 3; }));
  const BYTE b = 0x44;
  EXPECT_EQ(link.m_pThread->SendData(&b, 1), 1);
  EXPECT_EQ(again.ReadSome(2000), Bytes{0x44});
  link.StopCommThread();
}

TEST_F(CommThreadTest, StopWakesAnIdlePoller) {
  auto thread = std::make_unique<CCommThread>();
  ASSERT_EQ(thread->SetupPort(&owner_, Com3()), 1);
  thread->Resume();
  thread->Stop();
  // The destructor joins: it returns because the stop woke the wait on the port.
  thread.reset();
  SUCCEED();
}

}  // namespace
