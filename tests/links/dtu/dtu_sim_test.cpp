// The DTU simulator on its own: a test plays the station on the pty's other end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "dtu_sim.h"
#include "support/test_support.h"

namespace {

using sim::Bytes;
using sim::DtuSimulator;

// The station's end of the line.
class StationEnd {
 public:
  // O_NONBLOCK makes an empty line return from read at once, so Read can keep to its own timeout;
  // O_NOCTTY keeps the pty from becoming the test process's controlling terminal.
  explicit StationEnd(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
  ~StationEnd() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  // A short write counts as a failure. The ASSERT leaves only this method, so the calling test
  // runs on after it.
  void Write(const Bytes& bytes) { ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  // Polls until a whole frame is in or the time is up, and gives nullopt on timeout. Bytes past
  // the first frame stay in reader_ for the next call.
  std::optional<sim::Frame> Read(int timeout_ms = 3000) {
    bool got = tvtest::WaitFor(
        [&] {
          uint8_t buf[512];
          const ssize_t n = ::read(fd_, buf, sizeof(buf));
          if (n > 0) reader_.Push(buf, static_cast<size_t>(n));
          // Asked even when read brought nothing, since an earlier read may have left a complete
          // frame behind.
          frame_ = reader_.Next();
          return frame_.has_value();
        },
        timeout_ms);
    return got ? frame_ : std::nullopt;
  }

 private:
  int fd_;
  sim::FrameReader reader_;
  std::optional<sim::Frame> frame_;
};

class DtuSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(port_.Open(&error)) << error;
    // The slave path is taken only after Open has succeeded.
    station_ = std::make_unique<StationEnd>(port_.slave_path());
    ASSERT_TRUE(station_->ok());
  }
  tvtest::TempStationRoot root_;
  sim::PtyPort port_;
  std::unique_ptr<StationEnd> station_;
};

TEST_F(DtuSimTest, AnswersFromItsSettingsAndFlagsFramesThatBreakTheProtocol) {
  DtuSimulator dtu(port_);
  dtu.Start();
  Bytes settings(40);
  // Bytes 1 to 40, all different, so a shifted or swapped byte shows in the comparison.
  for (int i = 0; i < 40; ++i) settings[i] = static_cast<uint8_t>(i + 1);
  station_->Write(sim::EncodeFrame(0x11, settings));
  auto answer = station_->Read();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->raw, sim::AckFrame(0x11));

  dtu.SetLoopState(0x55);
  dtu.SetStatusOverride(0, 99, 1);
  station_->Write(sim::EncodeFrame(0x01, {0}));
  answer = station_->Read();
  ASSERT_TRUE(answer);
  Bytes expected = settings;
  // A status answer is the 40 settings bytes plus the loop state, 41 in all; the override then
  // replaces byte 0, turning 1 into 99.
  expected.push_back(0x55);
  expected[0] = 99;
  EXPECT_EQ(answer->data, expected);
  station_->Write(sim::EncodeFrame(0x01, {0}));
  answer = station_->Read();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->data[0], 1);  // the override was for one answer

  dtu.SetSettingsNak(0x07, 1);
  station_->Write(sim::EncodeFrame(0x11, settings));
  answer = station_->Read();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->raw, sim::NakFrame(0x11, 0x07));
  EXPECT_TRUE(dtu.Problems().empty());

  Bytes bad = sim::EncodeFrame(0x02, {0});
  bad.back() ^= 1;
  station_->Write(bad);
  station_->Write(sim::EncodeFrame(0x13, {1, 2}));
  station_->Write(sim::AckFrame(0x34));
  // Four frames were sent above and three here, so the count of 7 includes the one with the bad
  // CRC. Waiting for it keeps the checks below from running early.
  ASSERT_TRUE(dtu.WaitForFrames(7, 3000));
  const auto problems = dtu.Problems();
  ASSERT_EQ(problems.size(), 2u);
  // rfind with position 0 matches only at the start, so the rest of the message is free to change.
  EXPECT_EQ(problems[0].rfind("bad CRC", 0), 0u);
  EXPECT_EQ(problems[1].rfind("command of 2 data bytes, 1 expected", 0), 0u);
  EXPECT_EQ(dtu.Answers(0x34).size(), 1u);
  EXPECT_EQ(dtu.Commands(0x01).size(), 2u);
}

TEST_F(DtuSimTest, SpeedRoleTakesSpeedTriggersOnly) {
  DtuSimulator dtu(port_, DtuSimulator::Role::kSpeed);
  dtu.Start();
  station_->Write(sim::EncodeFrame(0x23, {1, 50, 0, 25, 1}));
  auto answer = station_->Read();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->raw, sim::AckFrame(0x23));
  // A first data byte of 3 and the 0x01 command each add one problem in this role.
  station_->Write(sim::EncodeFrame(0x23, {3, 50, 0, 25, 1}));
  station_->Write(sim::EncodeFrame(0x01, {0}));
  ASSERT_TRUE(dtu.WaitForFrames(3, 3000));
  EXPECT_EQ(dtu.Problems().size(), 2u);
}

TEST_F(DtuSimTest, ScriptSendsEventsAndWaitsForTheStation) {
  DtuSimulator dtu(port_);
  dtu.Start();
  std::istringstream script(
      "# a vehicle, a lamp change and a passing car\n"
      "vehicle 0x31 0 1 5 2 80 7\n"
      "lamp 1 10 20 30 40\n"
      "passcar 2 64\n"
      "wait 0x19 1 3000\n"
      "expectclean\n");
  std::string error;
  // The script blocks at its wait line until 0x19 arrives, so the station must run on another
  // thread. It reads the three events first, then sends 0x19.
  std::thread station([&] {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(station_->Read());
    station_->Write(sim::EncodeFrame(0x19, {1}));
  });
  ASSERT_TRUE(sim::RunDtuScript(dtu, script, &error)) << error;
  station.join();

  std::istringstream bad("lamp 1 2\n");
  EXPECT_FALSE(sim::RunDtuScript(dtu, bad, &error));
  EXPECT_EQ(error, "line 1: lamp takes 5 bytes");
  // No 0x11 is sent in this test, so the wait runs out after 50 ms and the script fails.
  std::istringstream late("wait 0x11 1 50\n");
  EXPECT_FALSE(sim::RunDtuScript(dtu, late, &error));
}

TEST(DtuVehicle, EncodesTwentyBytes) {
  sim::DtuVehicle v;
  v.kind = 3;
  v.inout = 2;
  v.index = 13;
  v.lane = 4;
  v.speed = 99;
  v.rest = {5, 6};
  const Bytes data = v.Encode();
  ASSERT_EQ(data.size(), 20u);
  // rest follows the speed at byte 4: 5 and 6 land in bytes 5 and 6, and the unfilled byte 7 is 0.
  EXPECT_EQ(Bytes(data.begin(), data.begin() + 8), (Bytes{3, 2, 13, 4, 99, 5, 6, 0}));
}

}  // namespace
