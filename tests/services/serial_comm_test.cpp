#include "services/serial_comm.h"

#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/trace.h"
#include "pty_port.h"
#include "sim_frame.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<BYTE>;

class SerialCommTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(peer_.Open(&error)) << error;
    ASSERT_TRUE(peer_.LinkAs("COM3", &error)) << error;
  }
  // Waits for input and reads until `want` bytes have come (bounded).
  Bytes ReadFromPort(CSerialComm& comm, HCOMM port, size_t want) {
    Bytes got;
    tvtest::WaitFor([&] {
      if (comm.WaitCommEvent(port, 100) != 1) return got.size() >= want;
      BYTE buf[512];
      DWORD n = 0;
      if (comm.ReadPort(port, buf, sizeof(buf), &n)) got.insert(got.end(), buf, buf + n);
      return got.size() >= want;
    });
    return got;
  }

  tvtest::TempStationRoot root_;
  sim::PtyPort peer_;
};

TEST(SerialDevice, PortNamesResolve) {
  tvtest::TempStationRoot root;
  EXPECT_EQ(ResolveSerialDevice("COM3"), "/dev/ttyS2");
  EXPECT_EQ(ResolveSerialDevice("\\\\.\\COM12"), "/dev/ttyS11");
  EXPECT_EQ(ResolveSerialDevice("/dev/ttyUSB0"), "/dev/ttyUSB0");
  EXPECT_EQ(ResolveSerialDevice("LPT004"), "/dev/lp3");
  ASSERT_TRUE(tvtest::WriteFileBytes(root.Path("dev/.keep"), ""));
  ASSERT_EQ(::symlink("/dev/null", root.Path("dev/COM3").c_str()), 0);
  EXPECT_EQ(ResolveSerialDevice("com3"), root.Path("dev/COM3"));
  EXPECT_EQ(ResolveSerialDevice("COM4"), "/dev/ttyS3");
}

TEST_F(SerialCommTest, OpensRawAtTheGivenSettings) {
  CSerialComm comm;
  HCOMM port = comm.OpenPort("COM3", 38400, 8, ONESTOPBIT, NOPARITY);
  ASSERT_TRUE(port);
  termios tio{};
  ASSERT_EQ(::tcgetattr(port.fd, &tio), 0);
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B38400));
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | INPCK), 0u);
  EXPECT_EQ(comm.ClosePort(port), 1);

  CSerialComm2 radar;
  port = radar.OpenPort("COM3", 115200, 8, TWOSTOPBITS, EVENPARITY, 2);
  ASSERT_TRUE(port);
  ASSERT_EQ(::tcgetattr(port.fd, &tio), 0);
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B115200));
  // A pseudo-terminal keeps no parity bits in its line settings; the parity check does stay.
  EXPECT_NE(tio.c_cflag & CSTOPB, 0u);
  EXPECT_NE(tio.c_iflag & INPCK, 0u);
  radar.ClosePort(port);
}

// A close right after a write: the bytes the driver took still reach the peer (the purge
// of the close once took them from the peer's side of a pseudo-terminal before it read
// them, and on a line it would cut a frame still going out).
TEST_F(SerialCommTest, WhatWasWrittenBeforeTheCloseReachesThePeer) {
  CSerialComm comm;
  for (int round = 0; round < 50; ++round) {
    HCOMM port = comm.OpenPort("COM3", 9600, 8, ONESTOPBIT, NOPARITY);
    ASSERT_TRUE(port);
    Bytes frame(24);
    for (size_t k = 0; k < frame.size(); ++k) frame[k] = static_cast<BYTE>(round + k);
    ASSERT_EQ(::write(port.fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    EXPECT_EQ(comm.ClosePort(port), 1);
    Bytes got;
    tvtest::WaitFor([&] {
      const Bytes part = peer_.ReadSome(50);
      got.insert(got.end(), part.begin(), part.end());
      return got.size() >= frame.size();
    });
    ASSERT_EQ(got, frame) << "round " << round;
  }
}

TEST_F(SerialCommTest, FramesCrossTheLineUnchanged) {
  CSerialComm comm;
  HCOMM port = comm.OpenPort("COM3", 38400, 8, ONESTOPBIT, NOPARITY);
  ASSERT_TRUE(port);

  // Station to device: a frame with 0x10 data bytes arrives byte for byte.
  Bytes out = SerialLinkFrame::Make(0x30, {0x10, 0x10, 0x41});
  DWORD sent = 0;
  ASSERT_EQ(comm.WritePort(port, out.data(), static_cast<DWORD>(out.size()), &sent), 1);
  EXPECT_EQ(sent, out.size());
  auto frame = peer_.ReadFrame(2000);
  ASSERT_TRUE(frame);
  EXPECT_TRUE(frame->crc_ok);
  EXPECT_EQ(frame->raw, out);

  // Device to station: what the device's own encoder makes passes the station's check.
  sim::Bytes in = sim::EncodeFrame(0x21, {0x10, 0x03, 0x10, 0x0D, 0x0A});
  ASSERT_TRUE(peer_.Write(in));
  Bytes got = ReadFromPort(comm, port, in.size());
  ASSERT_EQ(got, Bytes(in.begin(), in.end()));
  EXPECT_EQ(CSerialComm::CheckFrame(static_cast<int>(got.size()), got.data()), 0);
  comm.ClosePort(port);
}

TEST_F(SerialCommTest, WaitCommEventTimesOutOnAQuietLine) {
  CSerialComm comm;
  HCOMM port = comm.OpenPort("COM3", 9600, 8, ONESTOPBIT, NOPARITY);
  ASSERT_TRUE(port);
  EXPECT_EQ(comm.WaitCommEvent(port, 20), 0);
  BYTE buf[16];
  DWORD n = 99;
  EXPECT_EQ(comm.ReadPort(port, buf, sizeof(buf), &n), 1);
  EXPECT_EQ(n, 0u);
  comm.ClosePort(port);
}

// With a wake descriptor the wait also ends (0) when the descriptor polls readable, and
// still reports bytes that come.
TEST_F(SerialCommTest, AWakeDescriptorEndsALongWait) {
  CSerialComm comm;
  HCOMM port = comm.OpenPort("COM3", 9600, 8, ONESTOPBIT, NOPARITY);
  ASSERT_TRUE(port);
  int wake[2];
  ASSERT_EQ(::pipe(wake), 0);
  EXPECT_EQ(comm.WaitCommEvent(port, 20, wake[0]), 0);
  ASSERT_EQ(::write(wake[1], "x", 1), 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(comm.WaitCommEvent(port, 60000, wake[0]), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  char c;
  ASSERT_EQ(::read(wake[0], &c, 1), 1);
  ASSERT_TRUE(peer_.Write(Bytes{0x55}));
  EXPECT_TRUE(tvtest::WaitFor([&] { return comm.WaitCommEvent(port, 100, wake[0]) == 1; }));
  ::close(wake[0]);
  ::close(wake[1]);
  comm.ClosePort(port);
}

TEST_F(SerialCommTest, WritesArePacedUnderTheLock) {
  CSerialComm comm;
  HCOMM port = comm.OpenPort("COM3", 38400, 8, ONESTOPBIT, NOPARITY);
  ASSERT_TRUE(port);
  Bytes ack = SerialLinkFrame::Ack(0x21);
  const auto start = std::chrono::steady_clock::now();
  DWORD sent = 0;
  ASSERT_EQ(comm.WritePort(port, ack.data(), 10, &sent), 1);
  ASSERT_EQ(comm.WritePort(port, ack.data(), 10, &sent), 1);
  // 5 ms before and after each write: two frames are at least 20 ms apart end to end.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
  comm.ClosePort(port);
}

TEST_F(SerialCommTest, AFailedReadLeavesTheLock) {
  CSerialComm comm;
  HCOMM port = comm.OpenPort("COM3", 38400, 8, ONESTOPBIT, NOPARITY);
  ASSERT_TRUE(port);
  platform::TraceCapture trace;
  BYTE buf[8];
  DWORD n = 77;
  EXPECT_EQ(comm.ReadPort(NULL_HCOMM, buf, sizeof(buf), &n), 0);
  EXPECT_EQ(n, 77u);  // not written on failure
  EXPECT_TRUE(trace.Contains("ReadFile error!"));

  // The link's next write goes out, from another thread.
  Bytes ack = SerialLinkFrame::Ack(0x21);
  BOOL wrote = 0;
  std::thread writer([&] {
    DWORD sent = 0;
    wrote = comm.WritePort(port, ack.data(), 10, &sent);
  });
  writer.join();
  EXPECT_EQ(wrote, 1);
  auto frame = peer_.ReadFrame(2000);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->raw, ack);
  comm.ClosePort(port);
}

TEST_F(SerialCommTest, OpenFailuresReportAndReturnTheNullHandle) {
  platform::TraceCapture trace;
  CSerialComm comm;
  EXPECT_FALSE(comm.OpenPort("COM99", 38400, 8, ONESTOPBIT, NOPARITY));
  EXPECT_TRUE(trace.Contains("[2]Create CommPort error! - /dev/ttyS98"));

  // Not a terminal: the port settings cannot be read or written.
  const std::string plain = root_.Path("plain-file");
  ASSERT_TRUE(tvtest::WriteFileBytes(plain, "x"));
  EXPECT_FALSE(comm.OpenPort(plain.c_str(), 38400, 8, ONESTOPBIT, NOPARITY));
  EXPECT_TRUE(trace.Contains("SetCommTimeouts error!"));
  EXPECT_TRUE(trace.Contains("SetTimeOutsComm error! - " + plain));

  // A speed the system does not offer.
  EXPECT_FALSE(comm.OpenPort("COM3", 14400, 8, ONESTOPBIT, NOPARITY));
  EXPECT_TRUE(trace.Contains("SetCommState error!"));
  // The failed opens left the device free: the link can open it again.
  HCOMM port = comm.OpenPort("COM3", 38400, 8, ONESTOPBIT, NOPARITY);
  EXPECT_TRUE(port);
  comm.ClosePort(port);
}

TEST_F(SerialCommTest, AHungUpLineDoesNotSpin) {
  CSerialComm comm;
  HCOMM port = comm.OpenPort("COM3", 38400, 8, ONESTOPBIT, NOPARITY);
  ASSERT_TRUE(port);
  peer_.Close();  // the device goes away
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(comm.WaitCommEvent(port, 50), -1);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  comm.ClosePort(port);
}

}  // namespace
