// The exit drain of the field links: frames still queued when a link stops (lights off,
// watchdog off) reach the device in their order and at the link's pace, whatever the
// station clock does: a fake clock that never moves, or one that the stopping thread's
// own pauses move at once (the station's exit on its dialog thread in the app tests).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "field_fixture.h"
#include "links/field/emu_control.h"
#include "links/field/emu_control2.h"
#include "links/field/fnd_control.h"
#include "links/field/ptlc_control.h"
#include "links/field/ups_control.h"
#include "platform/trace.h"
#include "services/link_frame.h"

namespace {

using fieldtest::Bytes;
using fieldtest::kWait;

enum class ClockMode { kFrozen, kRacing };

// The station clock of these tests. It never moves by itself; the test thread's own sleeps
// pass without moving it (kFrozen) or move it at once (kRacing). Every other thread's
// pause (the send threads' pauses between frames) lasts until the clock moves.
class ExitClock : public platform::FakeClock {
 public:
  explicit ExitClock(ClockMode mode)
      : platform::FakeClock(platform::MakeSystemTime(2025, 6, 2, 10)), mode_(mode), owner_(std::this_thread::get_id()) {
    platform::SetCurrentClock(this);
  }
  ~ExitClock() override { platform::SetCurrentClock(nullptr); }
  void SleepMs(DWORD ms) override {
    if (std::this_thread::get_id() != owner_) return platform::FakeClock::SleepMs(ms);
    if (mode_ == ClockMode::kRacing) Advance(ms);
  }

 private:
  const ClockMode mode_;
  const std::thread::id owner_;
};

const char* ModeName(ClockMode mode) { return mode == ClockMode::kFrozen ? "frozen" : "racing"; }

// The commands a device received (not the station's answers), in order.
std::vector<sim::Frame> CommandsOf(const sim::FieldDeviceSim& device) {
  std::vector<sim::Frame> out;
  for (const auto& r : device.All())
    if (!r.answer) out.push_back(r.frame);
  return out;
}

bool WaitForCommands(const sim::FieldDeviceSim& device, size_t count) {
  return device.WaitFor(
      [&](const std::vector<sim::FieldDeviceSim::Received>& all) {
        size_t n = 0;
        for (const auto& r : all) n += r.answer ? 0 : 1;
        return n >= count;
      },
      kWait);
}

// What a failed case shows: the device's commands and the links' lines of trouble.
std::string Seen(const sim::FieldDeviceSim& device, const platform::TraceCapture& trace) {
  std::string out = "commands:";
  for (const auto& f : CommandsOf(device)) out += " " + std::to_string(f.opcode);
  for (const std::string& line : trace.Lines()) {
    for (const char* word : {"unsent", "lost", "did not stop", "ERROR", "error"})
      if (line.find(word) != std::string::npos) {
        out += "\n" + line;
        break;
      }
  }
  return out;
}

std::vector<int> Opcodes(const std::vector<sim::Frame>& frames) {
  std::vector<int> out;
  for (const auto& f : frames) out.push_back(f.opcode);
  return out;
}

// ---------------------------------------------------------------------------------------
// The link itself: frames left in the ring go out in order, each after the pause of the
// one before, within the bound; what the bound leaves is dropped with a line.

struct DrainCase {
  const char* name;
  ClockMode mode;
  int frames;
  int pause_ms;
  int bound_ms;
  bool all_sent;  // else: some are left to the bound
};

void PrintTo(const DrainCase& c, std::ostream* os) { *os << c.name; }

class FieldLinkDrain : public ::testing::TestWithParam<DrainCase> {};

TEST_P(FieldLinkDrain, QueuedFramesGoOutInOrderAtTheLinksPaceWithinTheBound) {
  const DrainCase c = GetParam();
  fieldtest::FieldStation station;
  fieldtest::SimulatedDevice<sim::EmuSimulator> unit("COM5");
  ExitClock clock(c.mode);
  platform::TraceCapture trace;
  std::mutex mutex;
  std::vector<std::chrono::steady_clock::time_point> written;
  {
    const field::FieldLinkTexts texts{"[Drain]", "DRAIN", "DrainRx", "DrainTx", "Try catch drain"};
    field::CFieldSerialLink link(texts, 32);
    link.SetWriteTrace([&](const BYTE*, int) {
      std::lock_guard<std::mutex> lock(mutex);
      written.push_back(std::chrono::steady_clock::now());
    });
    ASSERT_TRUE(link.Open("COM5", 9600));
    for (int k = 0; k < c.frames; ++k) {
      const BYTE data[1] = {static_cast<BYTE>(k)};
      BYTE frame[16];
      const int length = SerialLinkFrame::Build('A', data, 1, frame, sizeof(frame));
      ASSERT_TRUE(link.Queue(0, 'A', length, c.pause_ms, frame));
    }
    const int dropped = link.DrainAndClose(c.bound_ms);
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(link.ring().Count(), 0);
    std::lock_guard<std::mutex> lock(mutex);
    const int sent = static_cast<int>(written.size());
    EXPECT_EQ(sent + dropped, c.frames);
    EXPECT_EQ(dropped == 0, c.all_sent) << dropped;
    EXPECT_EQ(trace.Contains("[Drain] DRAIN link closed with"), !c.all_sent);
    // Never faster than the device's pause (the steady clock's whole milliseconds allow
    // one less).
    for (int k = 1; k < sent; ++k) {
      const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(written[k] - written[k - 1]).count();
      EXPECT_GE(gap, c.pause_ms - 1) << k;
    }
    // The device got the first `sent` frames, in their order.
    ASSERT_TRUE(WaitForCommands(unit.device, static_cast<size_t>(sent))) << Seen(unit.device, trace);
    const auto got = CommandsOf(unit.device);
    ASSERT_EQ(static_cast<int>(got.size()), sent);
    for (int k = 0; k < sent; ++k) EXPECT_EQ(got[k].data, (Bytes{static_cast<BYTE>(k)})) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FieldLinkDrain,
    ::testing::Values(DrainCase{"FrozenClock", ClockMode::kFrozen, 4, 60, 5000, true},
                      DrainCase{"RacingClock", ClockMode::kRacing, 4, 60, 5000, true},
                      // 100-ms pauses: at most four of six fit in 250 ms (one by the send thread).
                      DrainCase{"BoundLeavesTheRest", ClockMode::kFrozen, 6, 100, 250, false},
                      DrainCase{"NoBoundSendsNothing", ClockMode::kFrozen, 3, 50, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Each link's Stop: the last frame of the exit reaches its device after the frames before
// it, with the station clock never moved or moved by the stopping thread alone.

enum class Link { kPtlc, kEmu, kEmu2, kFnd, kUps };

struct StopCase {
  const char* name;
  Link link;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(ClockMode mode, std::ostream* os) { *os << ModeName(mode); }

class LinkStopDrain : public ::testing::TestWithParam<std::tuple<StopCase, ClockMode>> {};

TEST_P(LinkStopDrain, StopSendsTheQueuedLastFrame) {
  const auto [c, mode] = GetParam();
  fieldtest::FieldStation station;  // red-light fixture: two PTLC units, EMU, FND
  platform::TraceCapture trace;
  switch (c.link) {
    case Link::kPtlc: {
      fieldtest::SimulatedDevice<sim::PtlcSimulator> unit0("COM7");
      fieldtest::SimulatedDevice<sim::PtlcSimulator> unit1("COM8");
      ExitClock clock(mode);
      CPtlcControl link(station.set.get());
      ASSERT_EQ(link.Start(), 2);
      link.RequestPtlcStatusData(0);
      link.RequestPtlcStatusData(1);
      link.SendShutdownBurst();  // lights off: settings with flash 0 to both units
      link.Stop();
      for (auto* unit : {&unit0, &unit1}) {
        ASSERT_TRUE(WaitForCommands(unit->device, 2)) << Seen(unit->device, trace);
        const auto got = CommandsOf(unit->device);
        EXPECT_EQ(Opcodes(got), (std::vector<int>{0x82, 0x91}));
        EXPECT_EQ(got.back().data.at(0), 0);
      }
      break;
    }
    case Link::kEmu: {
      fieldtest::SimulatedDevice<sim::EmuSimulator> unit("COM5");
      ExitClock clock(mode);
      CEmuControl emu(station.set.get());
      ASSERT_TRUE(emu.Start());  // watchdog settings, status request
      emu.Stop();                // watchdog off
      ASSERT_TRUE(WaitForCommands(unit.device, 3)) << Seen(unit.device, trace);
      const auto got = CommandsOf(unit.device);
      EXPECT_EQ(Opcodes(got), (std::vector<int>{'C', 'A', 'C'}));
      EXPECT_EQ(got.back().data.at(0), 0);
      break;
    }
    case Link::kEmu2: {
      station.set->m_pCcuConfigSet->EMU_SPORT[3] = '6';
      fieldtest::SimulatedDevice<sim::Emu2Simulator> unit("COM6");
      ExitClock clock(mode);
      CEmuControl2 emu(station.set.get());
      ASSERT_TRUE(emu.Start());
      emu.RequestEmu2Status();
      emu.ControlEmu2WdtDisable();
      emu.Stop();
      ASSERT_TRUE(WaitForCommands(unit.device, 2)) << Seen(unit.device, trace);
      EXPECT_EQ(Opcodes(CommandsOf(unit.device)), (std::vector<int>{2, 10}));
      break;
    }
    case Link::kFnd: {
      fieldtest::SimulatedDevice<sim::FndSimulator> unit("COM11");
      ExitClock clock(mode);
      CFndControl fnd(station.set.get());
      ASSERT_TRUE(fnd.Start());  // the blank display
      fnd.ControlFndDisplayData(3, '-', '-');
      fnd.Stop();
      ASSERT_TRUE(WaitForCommands(unit.device, 2)) << Seen(unit.device, trace);
      const auto got = CommandsOf(unit.device);
      EXPECT_EQ(Opcodes(got), (std::vector<int>{0xB1, 0xB1}));
      EXPECT_EQ(got.back().data, (Bytes{3, '-', '-'}));
      break;
    }
    case Link::kUps: {
      fieldtest::SimulatedDevice<sim::UpsSimulator> unit("COM12");
      ExitClock clock(mode);
      CUpsControl ups(station.set.get());
      ASSERT_EQ(ups.OpenUpsPort("COM12"), 1);
      ups.RequestUpsStatus();
      ups.RequestUpsStatus();
      ups.Stop();
      ASSERT_TRUE(WaitForCommands(unit.device, 2)) << Seen(unit.device, trace);
      EXPECT_EQ(CommandsOf(unit.device).size(), 2u);
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Links, LinkStopDrain,
                         ::testing::Combine(::testing::Values(StopCase{"Ptlc", Link::kPtlc}, StopCase{"Emu", Link::kEmu},
                                                              StopCase{"Emu2", Link::kEmu2}, StopCase{"Fnd", Link::kFnd},
                                                              StopCase{"Ups", Link::kUps}),
                                            ::testing::Values(ClockMode::kFrozen, ClockMode::kRacing)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + ModeName(std::get<1>(info.param));
                         });

}  // namespace
