// Fuzz tests of every field-equipment receiver: random byte streams, frames with good
// CRCs and random opcodes, lengths and data, frames whose length fields lie, and frames
// of any length handed to the parsers directly. They must neither fault nor write past
// a record (the sanitizer build checks both). Fixed seeds, so a failure reproduces.
#include <gtest/gtest.h>

#include <random>

#include "field_fixture.h"
#include "links/field/emu_control.h"
#include "links/field/emu_control2.h"
#include "links/field/fnd_control.h"
#include "links/field/ptlc_control.h"
#include "links/field/ups_control.h"

namespace {

using fieldtest::Bytes;

class Fuzzer {
 public:
  explicit Fuzzer(uint32_t seed) : rng_(seed) {}
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  uint8_t Byte() { return static_cast<uint8_t>(Int(0, 255)); }
  Bytes Random(int max_length) {
    Bytes b(static_cast<size_t>(Int(0, max_length)));
    for (auto& x : b) x = Byte();
    return b;
  }
  // A 10 02 frame with a good CRC: an opcode from `opcodes` or any, any data, and now and
  // then a length byte that does not match or 10s inside the data.
  Bytes LinkFrame(const std::vector<uint8_t>& opcodes) {
    const uint8_t op = Int(0, 3) == 0 ? Byte() : opcodes[static_cast<size_t>(Int(0, static_cast<int>(opcodes.size()) - 1))];
    Bytes data = Random(Int(0, 3) == 0 ? 255 : 40);
    if (Int(0, 2) == 0) {
      for (auto& x : data) {
        if (Int(0, 3) == 0) x = 0x10;
      }
    }
    Bytes f = sim::EncodeFrame(op, data);
    if (Int(0, 5) == 0 && f.size() > 3) f[3] = Byte();  // a length byte that lies
    if (Int(0, 5) == 0 && !f.empty()) f.back() ^= 0x5A;   // a CRC that fails
    return f;
  }
  // Chunks of a stream fed as a port delivers them.
  template <class Feed>
  void FeedInChunks(const Bytes& stream, Feed feed) {
    size_t at = 0;
    while (at < stream.size()) {
      const size_t n = std::min(stream.size() - at, static_cast<size_t>(Int(1, 600)));
      feed(stream.data() + at, static_cast<int>(n));
      at += n;
    }
  }

 private:
  std::mt19937 rng_;
};

class ReceiverFuzzTest : public ::testing::Test {
 protected:
  fieldtest::FieldStation station_;
};

TEST_F(ReceiverFuzzTest, PtlcReceiverAndParser) {
  CPtlcControl ptlc(station_.set.get());
  Fuzzer fz(28101);
  const std::vector<uint8_t> ops = {0x81, 0x82, 0x83, 0x91, 0x92, 0x93, 0x94, 0xA1, 0xA2};
  for (int i = 0; i < 1500; ++i) {
    Bytes stream;
    for (int k = fz.Int(0, 4); k > 0; --k) {
      const Bytes part = fz.Int(0, 2) == 0 ? fz.Random(100) : fz.LinkFrame(ops);
      stream.insert(stream.end(), part.begin(), part.end());
    }
    const int port = fz.Int(-1, 4);
    fz.FeedInChunks(stream, [&](const BYTE* b, int n) { ptlc.FeedReceivedBytes(port, b, n); });
    const Bytes direct = fz.Int(0, 1) ? fz.LinkFrame(ops) : fz.Random(600);
    ptlc.ReceivedPtlcControlValue(fz.Int(-1, 4), direct.data(), static_cast<int>(direct.size()));
  }
  ptlc.ReceivedPtlcControlValue(0, nullptr, 100);
  SUCCEED();
}

TEST_F(ReceiverFuzzTest, EmuAndNumericDisplayReceiversAndParsers) {
  CEmuControl emu(station_.set.get());
  CFndControl fnd(station_.set.get());
  Fuzzer fz(28121);
  const std::vector<uint8_t> emu_ops = {'A', 'B', 'C', 'D', 'J'};
  const std::vector<uint8_t> fnd_ops = {0xB1, 0xB2};
  for (int i = 0; i < 1500; ++i) {
    Bytes stream;
    for (int k = fz.Int(0, 4); k > 0; --k) {
      const Bytes part = fz.Int(0, 2) == 0 ? fz.Random(100) : fz.LinkFrame(i % 2 ? emu_ops : fnd_ops);
      stream.insert(stream.end(), part.begin(), part.end());
    }
    fz.FeedInChunks(stream, [&](const BYTE* b, int n) {
      emu.FeedReceivedBytes(b, n);
      fnd.FeedReceivedBytes(b, n);
    });
    const Bytes direct = fz.Int(0, 1) ? fz.LinkFrame(emu_ops) : fz.Random(600);
    emu.ReceivedEmuControlValue(direct.data(), static_cast<int>(direct.size()));
    fnd.ReceivedFndControlValue(direct.data(), static_cast<int>(direct.size()));
  }
  // What reached the blocks is at most their size: the bytes after them in the station
  // status block are untouched by the EMU's status answers.
  EXPECT_EQ(station_.blocks.c_LocalStatusMMF->byEmuState[0], 0);
}

TEST_F(ReceiverFuzzTest, SecondEmuReceiverAndParser) {
  CEmuControl2 emu(station_.set.get());
  Fuzzer fz(28124);
  for (int i = 0; i < 1500; ++i) {
    Bytes stream;
    for (int k = fz.Int(0, 4); k > 0; --k) {
      Bytes part;
      if (fz.Int(0, 2) == 0) {
        part = fz.Random(100);
      } else {
        part = sim::Emu2Simulator::Encode(static_cast<uint8_t>(fz.Int(0, 12)), fz.Random(fz.Int(0, 3) == 0 ? 300 : 12));
        // Lengths that lie, digits that are not digits, a broken check.
        if (fz.Int(0, 4) == 0) part[static_cast<size_t>(fz.Int(2, 13))] = fz.Byte();
        if (fz.Int(0, 4) == 0) part.back() ^= 0x33;
        if (fz.Int(0, 6) == 0) part.resize(static_cast<size_t>(fz.Int(0, static_cast<int>(part.size()))));
      }
      stream.insert(stream.end(), part.begin(), part.end());
    }
    fz.FeedInChunks(stream, [&](const BYTE* b, int n) { emu.FeedReceivedBytes(b, n); });
    Bytes direct = fz.Random(700);
    if (fz.Int(0, 1) && direct.size() >= 4) {
      direct[0] = 0x1B;
      direct[1] = 0x02;
      direct[direct.size() - 4] = 0x1B;
      direct[direct.size() - 3] = 0x03;
    }
    emu.ReceivedEmu2ControlValue(direct.data(), static_cast<int>(direct.size()));
  }
  emu.ReceivedEmu2ControlValue(nullptr, 30);
  SUCCEED();
}

TEST_F(ReceiverFuzzTest, UpsReceiverAndParser) {
  CUpsControl ups(station_.set.get());
  Fuzzer fz(28125);
  for (int i = 0; i < 3000; ++i) {
    Bytes stream = fz.Random(60);
    if (fz.Int(0, 1)) {
      const char* good = "^D007230,220";
      stream.insert(stream.begin() + fz.Int(0, static_cast<int>(stream.size())), good, good + 12);
    }
    for (auto& b : stream) {
      if (fz.Int(0, 9) == 0) b = fz.Int(0, 1) ? '^' : 'D';
    }
    fz.FeedInChunks(stream, [&](const BYTE* b, int n) { ups.FeedReceivedBytes(b, n); });
    const Bytes direct = fz.Random(40);
    ups.ReceivedUpsControlValue(direct.data(), static_cast<int>(direct.size()));
  }
  ups.ReceivedUpsControlValue(nullptr, 12);
  SUCCEED();
}

TEST(LinkFrameReceiverTest, TensInsideTheDataDoNotEndItAndNoiseNeverOverruns) {
  std::vector<Bytes> frames;
  field::CLinkFrameReceiver rx([&](const BYTE* f, int n) { frames.emplace_back(f, f + n); });
  const Bytes frame = sim::EncodeFrame(0x82, {0x10, 0x10, 0x03, 0x10, 0x02, 0x10});
  rx.Feed(frame.data(), static_cast<int>(frame.size()));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], frame);
  // A frame cut into single bytes arrives whole; 600 bytes of 10 and 02 never pass 512.
  frames.clear();
  for (BYTE b : frame) rx.Feed(&b, 1);
  ASSERT_EQ(frames.size(), 1u);
  Bytes noise(600, 0x10);
  for (size_t i = 1; i < noise.size(); i += 2) noise[i] = 0x02;
  rx.Feed(noise.data(), static_cast<int>(noise.size()));
  EXPECT_LT(rx.Count(), field::CLinkFrameReceiver::kBufferSize);
}

}  // namespace
