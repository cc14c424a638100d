// Random input against the frame checker and the assembler (run under the sanitizers to
// catch a read or write out of bounds), and the station's framing against the
// simulators' own codec. A fixed seed keeps every run the same.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "services/dtu_serial_assembler.h"
#include "services/link_frame.h"
#include "sim_frame.h"

namespace {

using Bytes = std::vector<BYTE>;

TEST(LinkFrameFuzz, RandomBytesNeverFaultTheChecker) {
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 20000; ++round) {
    const int length = static_cast<int>(rng() % 300);
    // Exactly as long as the frame, so that any read past it is caught.
    std::unique_ptr<BYTE[]> frame(new BYTE[static_cast<size_t>(length ? length : 1)]);
    for (int i = 0; i < length; ++i) frame[static_cast<size_t>(i)] = static_cast<BYTE>(byte(rng));
    if (length >= 2 && rng() % 2) {
      frame[0] = 0x10;
      frame[1] = 0x02;
    }
    if (length >= 8 && rng() % 2) {
      frame[static_cast<size_t>(length - 4)] = 0x10;
      frame[static_cast<size_t>(length - 3)] = 0x03;
    }
    const int r = SerialLinkFrame::CheckFrame(length, frame.get());
    ASSERT_GE(r, 0);
    ASSERT_LE(r, SerialLinkFrame::kFrameBadLength);
    SerialLinkFrame::CrcMatchesLengthByte(length, frame.get());
  }
}

TEST(LinkFrameFuzz, StationAndSimulatorAgreeOnFrames) {
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    const size_t n = rng() % 127;  // what the checker takes
    sim::Bytes data(n);
    for (auto& b : data) b = static_cast<uint8_t>(rng() % 4 == 0 ? 0x10 : rng());
    const uint8_t opcode = static_cast<uint8_t>(rng());
    const sim::Bytes theirs = sim::EncodeFrame(opcode, data);
    const Bytes ours = SerialLinkFrame::Make(opcode, Bytes(data.begin(), data.end()));
    ASSERT_EQ(ours, Bytes(theirs.begin(), theirs.end()));
    ASSERT_EQ(SerialLinkFrame::CheckFrame(static_cast<int>(ours.size()), ours.data()), 0);
  }
}

TEST(LinkFrameFuzz, AssemblerTakesRandomBatchesAndFindsEveryFrame) {
  std::mt19937 rng(99);
  std::vector<Bytes> got;
  CDtuSerialAssembler assembler([&](int, const BYTE* f, int n) {
    // The frame buffer is the assembler's: read every byte now, as a parser would.
    got.emplace_back(f, f + n);
  });
  CCommThreadLink link(nullptr);
  assembler.StartDtuCommThread(link, 4, "COM99");

  // Random noise in random batches (some longer than the work buffer) on all links.
  for (int round = 0; round < 3000; ++round) {
    const size_t size = rng() % 1100;
    std::unique_ptr<BYTE[]> batch(new BYTE[size ? size : 1]);
    for (size_t i = 0; i < size; ++i) batch[i] = static_cast<BYTE>(rng() % 3 == 0 ? 0x10 : rng());
    assembler.ReceivedDtuSerialData(static_cast<int>(rng() % 4), batch.get(), static_cast<int>(size));
    for (int l = 0; l < 4; ++l) ASSERT_LT(assembler.ByteCount(l), 512u);
  }

  // Frames between noise that holds no 0x10 come out whole, whatever the cuts.
  for (int l = 0; l < 4; ++l) assembler.ReceivedDtuSerialData(l, Bytes(600, 0x00).data(), 600);
  got.clear();
  std::vector<Bytes> sent;
  Bytes stream;
  for (int i = 0; i < 300; ++i) {
    sim::Bytes data(rng() % 40);
    for (auto& b : data) b = static_cast<uint8_t>(rng() % 3 == 0 ? 0x10 : rng());
    sim::Bytes f = sim::EncodeFrame(static_cast<uint8_t>(rng()), data);
    sent.emplace_back(f.begin(), f.end());
    stream.insert(stream.end(), f.begin(), f.end());
    for (size_t k = rng() % 5; k > 0; --k) stream.push_back(static_cast<BYTE>(0x20 + rng() % 0x60));
  }
  for (size_t at = 0; at < stream.size();) {
    const size_t take = std::min<size_t>(1 + rng() % 600, stream.size() - at);
    assembler.ReceivedDtuSerialData(0, stream.data() + at, static_cast<int>(take));
    at += take;
  }
  EXPECT_EQ(got, sent);
}

}  // namespace
