#include "services/dtu_serial_assembler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "pty_port.h"
#include "services/serial_comm.h"
#include "sim_frame.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<BYTE>;

// 10 02 30 03 [10 10 41] 10 03 75 A8: declared length 3, two 0x10 among the data.
const Bytes kFrameWith10s = {0x10, 0x02, 0x30, 0x03, 0x10, 0x10, 0x41, 0x10, 0x03, 0x75, 0xA8};
const Bytes kFrame9 = {0x10, 0x02, 0x21, 0x01, 0x05, 0x10, 0x03, 0x59, 0xE0};

class AssemblerTest : public ::testing::Test {
 protected:
  AssemblerTest()
      : assembler_([this](int link, const BYTE* f, int n) {
          std::lock_guard<std::mutex> lock(mutex_);
          links_.push_back(link);
          frames_.emplace_back(f, f + n);
        }) {}

  void Start() {
    // Starting needs a poller holder; a port that does not exist leaves it without input.
    CCommThreadLink link(nullptr);
    assembler_.StartDtuCommThread(link, 2, "COM99");
  }
  void Feed(const Bytes& b, int link = 0) { assembler_.ReceivedDtuSerialData(link, b.data(), static_cast<int>(b.size())); }
  std::vector<Bytes> frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }

  CDtuSerialAssembler assembler_;
  std::mutex mutex_;
  std::vector<Bytes> frames_;
  std::vector<int> links_;
};

TEST_F(AssemblerTest, OneFrameWhateverTheSplit) {
  Start();
  for (const Bytes& frame : {kFrame9, kFrameWith10s}) {
    for (size_t split = 0; split <= frame.size(); ++split) {
      frames_.clear();
      Feed(Bytes(frame.begin(), frame.begin() + static_cast<long>(split)));
      Feed(Bytes(frame.begin() + static_cast<long>(split), frame.end()));
      ASSERT_EQ(frames(), std::vector<Bytes>{frame}) << "split at " << split;
      EXPECT_EQ(assembler_.State(0), CDtuSerialAssembler::kWaitDle);
    }
    frames_.clear();
    for (BYTE b : frame) Feed({b});
    EXPECT_EQ(frames(), std::vector<Bytes>{frame}) << "byte by byte";
  }
}

TEST_F(AssemblerTest, NoiseAndFalseStarts) {
  Start();
  struct Case {
    const char* what;
    Bytes input;
    std::vector<Bytes> frames;
  };
  Bytes noise_then_frame = {0x00, 0xFF, 0x02, 0x03};
  noise_then_frame.insert(noise_then_frame.end(), kFrame9.begin(), kFrame9.end());
  Bytes dle_etx_then_frame = {0x10, 0x03};
  dle_etx_then_frame.insert(dle_etx_then_frame.end(), kFrame9.begin(), kFrame9.end());
  // A second DLE before STX is kept (the state stays 2) and counts among the bytes: with
  // a length byte that fits the shifted count the frame completes, and the end check
  // drops it.
  Bytes double_dle = {0x10, 0x10, 0x02, 0x21, 0x02, 0x05, 0x10, 0x03, 0x59, 0xE0};
  Bytes double_dle_then_frame = double_dle;
  double_dle_then_frame.insert(double_dle_then_frame.end(), kFrame9.begin(), kFrame9.end());
  const Case cases[] = {
      {"leading noise is dropped", noise_then_frame, {kFrame9}},
      {"10 03 abandons, the next 10 starts anew", dle_etx_then_frame, {kFrame9}},
      {"10 10 02 ... fails the end check", double_dle, {}},
      {"after the dropped frame the next one comes", double_dle_then_frame, {kFrame9}},
  };
  for (const Case& c : cases) {
    frames_.clear();
    Feed(c.input);
    EXPECT_EQ(frames(), c.frames) << c.what;
    EXPECT_EQ(assembler_.State(0), CDtuSerialAssembler::kWaitDle) << c.what;
  }
}

TEST_F(AssemblerTest, TheCrcIsLeftToTheParser) {
  Start();
  Bytes bad_crc = kFrame9;
  bad_crc[8] ^= 0xFF;
  Feed(bad_crc);
  EXPECT_EQ(frames(), std::vector<Bytes>{bad_crc});
}

TEST_F(AssemblerTest, AFrameThatRunsPastItsLengthIsDroppedAtOnce) {
  Start();
  // Declared length 1, but the data runs on: the byte after the first data byte is not
  // the closing 0x10, so the frame is dropped there and the next one comes whole.
  Bytes runaway = {0x10, 0x02, 0x21, 0x01, 0x05, 0x06, 0x10, 0x03, 0x00, 0x00};
  Feed(runaway);
  EXPECT_TRUE(frames().empty());
  EXPECT_EQ(assembler_.State(0), CDtuSerialAssembler::kWaitDle);
  Feed(kFrame9);
  EXPECT_EQ(frames(), std::vector<Bytes>{kFrame9});
}

// Forty vehicle frames (20 data bytes each, some of them 0x10) behind a disturbance.
std::vector<Bytes> VehicleFrames() {
  std::vector<Bytes> frames;
  for (int i = 0; i < 40; ++i) {
    Bytes data(20);
    for (int k = 0; k < 20; ++k) data[static_cast<size_t>(k)] = static_cast<BYTE>((i * 31 + k * 7) & 0xFF);
    if (i % 3 == 0) data[19] = 0x10;  // a DLE where the data end
    if (i % 4 == 1) data[2] = 0x10;
    frames.push_back(SerialLinkFrame::Make(0x31, data));
  }
  return frames;
}

TEST_F(AssemblerTest, AStrayByteOrACutFrameCostsAtMostTheFrameItBroke) {
  Start();
  const std::vector<Bytes> vehicles = VehicleFrames();
  const Bytes half = Bytes(vehicles[5].begin(), vehicles[5].begin() + 13);
  struct Case {
    const char* what;
    Bytes before;
  } cases[] = {
      {"a stray 10", {0x10}},
      {"a cut frame 10 02 12 02", {0x10, 0x02, 0x12, 0x02}},
      {"a lone 10 02", {0x10, 0x02}},
      {"two stray 10s", {0x10, 0x10}},
      {"10 and noise", {0x10, 0x55, 0x10}},
      {"half a vehicle frame", half},
  };
  for (const Case& c : cases) {
    for (bool byte_by_byte : {false, true}) {
      frames_.clear();
      Bytes stream = c.before;
      for (const Bytes& v : vehicles) stream.insert(stream.end(), v.begin(), v.end());
      if (byte_by_byte) {
        for (BYTE b : stream) Feed({b});
      } else {
        Feed(stream);
      }
      EXPECT_EQ(frames(), vehicles) << c.what << (byte_by_byte ? ", byte by byte" : "");
      EXPECT_EQ(assembler_.State(0), CDtuSerialAssembler::kWaitDle) << c.what;
    }
  }

  // A stray byte between two frames, at every place of the stream: no frame is lost.
  for (size_t at = 0; at < 5 * 28; ++at) {
    frames_.clear();
    Bytes stream;
    for (size_t i = 0; i < 5; ++i) stream.insert(stream.end(), vehicles[i].begin(), vehicles[i].end());
    stream.insert(stream.begin() + static_cast<long>(at), 0x10);
    for (size_t i = 5; i < vehicles.size(); ++i) stream.insert(stream.end(), vehicles[i].begin(), vehicles[i].end());
    Feed(stream);
    const std::vector<Bytes> got = frames();
    // The frame the byte fell into is lost or reaches the parser damaged (its CRC fails
    // there); every other frame comes whole.
    size_t whole = 0;
    for (const Bytes& v : vehicles) whole += std::count(got.begin(), got.end(), v) > 0 ? 1 : 0;
    EXPECT_GE(whole, vehicles.size() - (at % 28 == 0 ? 0 : 1)) << "stray byte at " << at;
  }
}

TEST_F(AssemblerTest, FiveHundredTwelveBytesOfNoiseReset) {
  Start();
  Bytes noise(512, 0x77);
  noise[0] = 0x10;  // starts a frame that never completes
  noise[1] = 0x02;
  noise[3] = 0xFF;
  Feed(noise);
  EXPECT_EQ(assembler_.State(0), CDtuSerialAssembler::kWaitDle);
  EXPECT_EQ(assembler_.ByteCount(0), 0u);
  EXPECT_TRUE(frames().empty());
  // A batch longer than the work buffer is taken whole and safely: each 512 bytes of
  // DLEs fill the buffer and reset it.
  Feed(Bytes(2048, 0x10));
  EXPECT_EQ(assembler_.State(0), CDtuSerialAssembler::kWaitDle);
  Feed(kFrame9);
  EXPECT_EQ(frames(), std::vector<Bytes>{kFrame9});
}

TEST_F(AssemblerTest, LinksAreSeparateAndUnstartedLinksDropTheirFirstByte) {
  Start();  // links 0 and 1
  Feed(Bytes(kFrame9.begin(), kFrame9.begin() + 4), 0);
  Feed(kFrame9, 1);
  Feed(Bytes(kFrame9.begin() + 4, kFrame9.end()), 0);
  EXPECT_EQ(frames(), (std::vector<Bytes>{kFrame9, kFrame9}));
  EXPECT_EQ(links_, (std::vector<int>{1, 0}));

  // Link 2 was not started: its first byte only puts it into the waiting state.
  frames_.clear();
  Feed(kFrame9, 2);
  EXPECT_TRUE(frames().empty());
  Feed(kFrame9, 2);
  EXPECT_EQ(frames().size(), 1u);

  // Link indexes outside 0..3 are ignored.
  frames_.clear();
  Feed(kFrame9, 4);
  Feed(kFrame9, -1);
  EXPECT_TRUE(frames().empty());
}

TEST(AssemblerStart, PortNumberFromTheFourthAndFifthCharacters) {
  tvtest::TempStationRoot root;
  // The named ports lead to something that is not a terminal, so no real port is opened.
  ASSERT_TRUE(tvtest::WriteFileBytes(root.Path("dev/.keep"), ""));
  for (const char* name : {"COM1", "COM3", "COM12"}) {
    ASSERT_EQ(::symlink("/dev/null", root.Path(std::string("dev/") + name).c_str()), 0);
  }
  CDtuSerialAssembler assembler;
  CCommThreadLink link(&assembler);
  struct Case {
    const char* name;
    int index;
  } cases[] = {{"COM3", 2}, {"COM12", 11}, {"COM1", 0}, {"COM", -1}, {nullptr, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(assembler.StartDtuCommThread(link, 1, c.name), 0);  // no such port here
    EXPECT_EQ(link.m_settings.port_index, c.index) << (c.name ? c.name : "null");
  }
}

// A port name that is not "COMnn" (a USB adapter's device) is opened through the same
// device lookup as every serial port.
TEST(AssemblerStart, APortNamedByItsDevice) {
  tvtest::TempStationRoot root;
  sim::PtyPort device;
  std::string error;
  ASSERT_TRUE(device.Open(&error)) << error;
  std::mutex mutex;
  std::vector<Bytes> frames;
  CDtuSerialAssembler assembler([&](int, const BYTE* f, int n) {
    std::lock_guard<std::mutex> lock(mutex);
    frames.emplace_back(f, f + n);
  });
  CCommThreadLink link(&assembler);
  ASSERT_EQ(assembler.StartDtuCommThread(link, 1, device.slave_path().c_str()), 1);
  ASSERT_TRUE(device.Write(sim::Bytes(kFrame9.begin(), kFrame9.end())));
  ASSERT_TRUE(tvtest::WaitFor([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return frames.size() == 1;
  }));
  link.StopCommThread();
}

TEST(AssemblerStart, PollerAndAssemblerOverAPty) {
  tvtest::TempStationRoot root;
  sim::PtyPort device;
  std::string error;
  ASSERT_TRUE(device.Open(&error)) << error;
  ASSERT_TRUE(device.LinkAs("COM4", &error)) << error;

  std::mutex mutex;
  std::vector<Bytes> frames;
  CDtuSerialAssembler assembler([&](int, const BYTE* f, int n) {
    std::lock_guard<std::mutex> lock(mutex);
    frames.emplace_back(f, f + n);
  });
  CCommThreadLink link(&assembler);
  ASSERT_EQ(assembler.StartDtuCommThread(link, 1, "COM4"), 1);

  // Frames made by the device's own encoder, with noise between them, in pieces.
  sim::Bytes stream = {0x00, 0x33};
  for (int i = 0; i < 20; ++i) {
    sim::Bytes f = sim::EncodeFrame(static_cast<uint8_t>(0x20 + i), sim::Bytes(static_cast<size_t>(i), 0x10));
    stream.insert(stream.end(), f.begin(), f.end());
    stream.push_back(0x55);
  }
  for (size_t at = 0; at < stream.size(); at += 7) {
    ASSERT_TRUE(device.Write(sim::Bytes(stream.begin() + static_cast<long>(at),
                                        stream.begin() + static_cast<long>(std::min(at + 7, stream.size())))));
  }
  ASSERT_TRUE(tvtest::WaitFor([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return frames.size() == 20;
  }));
  std::lock_guard<std::mutex> lock(mutex);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(frames[static_cast<size_t>(i)][2], 0x20 + i);
    EXPECT_EQ(CSerialComm::CheckFrame(static_cast<int>(frames[static_cast<size_t>(i)].size()),
                                      frames[static_cast<size_t>(i)].data()),
              0);
  }
}

}  // namespace
