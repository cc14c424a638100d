/*
 * Checks the simulator's serial link from the byte codec up to a peer that answers on a
 * pseudo-terminal. Raw bytes go into a reader that cuts them into frames, each marked with whether
 * its CRC held; a script turns a frame into answer steps, and the peer sends those answers back
 * through the port. The port tests play the station: they open the linked slave side without
 * blocking and poll it for the answer. The rules are added before the peer is made and started.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "answer_script.h"
#include "pty_port.h"
#include "sim_frame.h"
#include "support/test_support.h"

namespace {

using sim::Bytes;

// Start 10 02, opcode 21, length 02, data 06 00, end 10 03, then the CRC with its high byte first.
// The CRC covers only opcode, length and data (21 02 06 00 gives 78A8), not the start and end
// marks.
const Bytes kAck21 = {0x10, 0x02, 0x21, 0x02, 0x06, 0x00, 0x10, 0x03, 0x78, 0xA8};

TEST(SimFrame, CodecFromTheProtocolDescription) {
  const std::string check = "123456789";
  // 0x4B37 is the published check value of CRC-16/MODBUS for the digits 1 to 9.
  EXPECT_EQ(sim::Crc16Modbus(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0x4B37);
  EXPECT_EQ(sim::Crc16Modbus(Bytes{0x21, 0x02, 0x06, 0x00}), 0x78A8);
  EXPECT_EQ(sim::AckFrame(0x21), kAck21);
  EXPECT_EQ(sim::NakFrame(0x21, 0x02)[5], 0x02);
  // Data bytes of 0x10 are not doubled: three bytes go out as three with length 03, so 10 03
  // inside the data cannot be taken for the end.
  EXPECT_EQ(sim::EncodeFrame(0x30, {0x10, 0x10, 0x41}),
            (Bytes{0x10, 0x02, 0x30, 0x03, 0x10, 0x10, 0x41, 0x10, 0x03, 0x75, 0xA8}));
  // The length byte holds at most 255, so 300 data bytes are cut to 255; the other 8 are start,
  // opcode, length, end and CRC.
  EXPECT_EQ(sim::EncodeFrame(0x01, Bytes(300, 0)).size(), 255u + 8u);
}

TEST(SimFrame, HexText) {
  Bytes b;
  ASSERT_TRUE(sim::ParseHex("10 02 a0,FF:00", &b));
  EXPECT_EQ(b, (Bytes{0x10, 0x02, 0xA0, 0xFF, 0x00}));
  ASSERT_TRUE(sim::ParseHex("100221", &b));
  // Parsing replaces the old content: five bytes were in b, three remain.
  EXPECT_EQ(b, (Bytes{0x10, 0x02, 0x21}));
  EXPECT_FALSE(sim::ParseHex("1 02", &b));
  EXPECT_FALSE(sim::ParseHex("0g", &b));
  EXPECT_EQ(sim::Hex(kAck21), "10 02 21 02 06 00 10 03 78 A8");
}

TEST(SimFrameReader, CutsFramesOutOfAStream) {
  struct Case {
    const char* what;
    Bytes stream;
    std::vector<Bytes> frames;
    std::vector<bool> crc_ok;
  };
  Bytes bad = kAck21;
  // Byte 9 is the CRC's low byte (A8 becomes A9), so the framing stays whole and only the checksum
  // fails.
  bad[9] ^= 1;
  // The 10 here is followed by 03, not 02, so it starts no frame.
  Bytes noisy = {0x00, 0x10, 0x03, 0x02};
  noisy.insert(noisy.end(), kAck21.begin(), kAck21.end());
  noisy.push_back(0x55);
  // A false start whose length byte promises more than comes gives way to a good frame.
  Bytes false_start = {0x10, 0x02, 0x30, 0xFF};
  // Length FF asks for 263 bytes in all, but only 14 are in the stream.
  false_start.insert(false_start.end(), kAck21.begin(), kAck21.end());
  Bytes two = kAck21;
  two.insert(two.end(), bad.begin(), bad.end());
  const Case cases[] = {
      {"one frame", kAck21, {kAck21}, {true}},
      {"noise around", noisy, {kAck21}, {true}},
      {"bad CRC is reported", bad, {bad}, {false}},
      {"two in a row", two, {kAck21, bad}, {true, false}},
      {"false start", false_start, {kAck21}, {true}},
  };
  for (const Case& c : cases) {
    // Cuts each stream at every position, both ends included, so a frame begun in one push must be
    // finished by the next; the 10-byte acknowledgement gives 11 runs.
    for (size_t split = 0; split <= c.stream.size(); ++split) {
      sim::FrameReader reader;
      std::vector<sim::Frame> got;
      reader.Push(c.stream.data(), split);
      while (auto f = reader.Next()) got.push_back(*f);
      reader.Push(c.stream.data() + split, c.stream.size() - split);
      while (auto f = reader.Next()) got.push_back(*f);
      ASSERT_EQ(got.size(), c.frames.size()) << c.what << " split " << split;
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].raw, c.frames[i]) << c.what;
        EXPECT_EQ(got[i].crc_ok, c.crc_ok[i]) << c.what;
      }
    }
  }
}

// Goes through the encoder and the reader, so raw and crc_ok are set as for received bytes. It
// relies on the encoded bytes coming back as a complete frame.
sim::Frame GoodFrame(uint8_t opcode, Bytes data) {
  sim::FrameReader r;
  r.Push(sim::EncodeFrame(opcode, data));
  return *r.Next();
}

TEST(SimScript, RulesAndAnswers) {
  sim::AnswerScript script;
  std::string error;
  // A line with only a comment is accepted but adds no rule, hence five rules after six calls.
  ASSERT_TRUE(script.AddRule("# comment only", &error));
  ASSERT_TRUE(script.AddRule("40 01 => frame 41 aa bb; delay 5; raw 10 02", &error)) << error;
  ASSERT_TRUE(script.AddRule("40 => nak 81", &error)) << error;
  ASSERT_TRUE(script.AddRule("bad => nak 02", &error)) << error;
  ASSERT_TRUE(script.AddRule("21 => none", &error)) << error;
  ASSERT_TRUE(script.AddRule("* => ack   # everything else", &error)) << error;
  EXPECT_EQ(script.size(), 5u);

  // Data 01 07 fits the rule for 40 01, which compares only the leading bytes, and that rule
  // answers ahead of the plain 40. The delay is no step of its own: it is carried by the raw bytes
  // after it, leaving two steps.
  auto steps = script.AnswersFor(GoodFrame(0x40, {0x01, 0x07}));
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].bytes, sim::EncodeFrame(0x41, {0xAA, 0xBB}));
  EXPECT_EQ(steps[1].delay_ms, 5);
  EXPECT_EQ(steps[1].bytes, (Bytes{0x10, 0x02}));

  steps = script.AnswersFor(GoodFrame(0x40, {0x02}));
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].bytes, sim::NakFrame(0x40, 0x81));

  // "none" gives no steps at all, although the catch-all rule would acknowledge.
  EXPECT_TRUE(script.AnswersFor(GoodFrame(0x21, {})).empty());
  steps = script.AnswersFor(GoodFrame(0x33, {}));
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].bytes, sim::AckFrame(0x33));

  // With a good CRC, opcode 33 was just acknowledged; clearing the flag alone moves it to the
  // "bad" rule, whose NAK still names opcode 33.
  sim::Frame broken = GoodFrame(0x33, {});
  broken.crc_ok = false;
  steps = script.AnswersFor(broken);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].bytes, sim::NakFrame(0x33, 0x02));

  for (const char* wrong : {"40 ack", "zz => ack", "40 => nak", "40 => frame", "40 => jump", "=> ack", "40 => delay x"}) {
    EXPECT_FALSE(script.AddRule(wrong, &error)) << wrong;
    EXPECT_FALSE(error.empty());
  }
}

TEST(SimScript, LoadsAFileAndNamesTheBadLine) {
  tvtest::TempStationRoot root;
  ASSERT_TRUE(tvtest::WriteFileBytes(root.Path("peer.txt"), "21 => ack\n\n30 => nak\n"));
  sim::AnswerScript script;
  std::string error;
  EXPECT_FALSE(script.LoadFile(root.Path("peer.txt"), &error));
  EXPECT_NE(error.find("peer.txt:3:"), std::string::npos) << error;
  EXPECT_FALSE(script.LoadFile(root.Path("missing.txt"), &error));
}

TEST(SimPty, LinkedPortCarriesBytesBothWays) {
  tvtest::TempStationRoot root;
  sim::PtyPort port;
  std::string error;
  ASSERT_TRUE(port.Open(&error)) << error;
  ASSERT_TRUE(port.LinkAs("COM5", &error)) << error;
  EXPECT_EQ(port.link_path(), root.Path("dev/COM5"));
  // readlink adds no NUL; the zeroed buffer and the size less one keep the target terminated.
  char target[128] = {};
  ASSERT_GT(::readlink(port.link_path().c_str(), target, sizeof(target) - 1), 0);
  EXPECT_EQ(std::string(target), port.slave_path());

  // The far end, as the station opens it.
  int station = ::open(port.link_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(station, 0);
  ASSERT_EQ(::write(station, kAck21.data(), kAck21.size()), static_cast<ssize_t>(kAck21.size()));
  auto frame = port.ReadFrame(2000);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->raw, kAck21);
  EXPECT_FALSE(port.ReadFrame(10));  // nothing more: times out

  // Bytes that a cooked line would change (CR, LF, ^C, DLE) cross unchanged.
  const Bytes tricky = {0x0D, 0x0A, 0x03, 0x10, 0x11, 0x13, 0x7F};
  // 0x11 and 0x13 are XON and XOFF, which software flow control would swallow, and 0x7F is the
  // usual erase character.
  ASSERT_TRUE(port.Write(tricky));
  Bytes got;
  ASSERT_TRUE(tvtest::WaitFor([&] {
    uint8_t buf[32];
    ssize_t n = ::read(station, buf, sizeof(buf));
    // The descriptor does not block, so a read with nothing waiting returns -1 and is tried again;
    // the bytes may also come in pieces.
    if (n > 0) got.insert(got.end(), buf, buf + n);
    return got.size() >= tricky.size();
  }));
  EXPECT_EQ(got, tricky);

  // The line stays up while the station closes and reopens its port.
  ::close(station);
  station = ::open(port.link_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(station, 0);
  ASSERT_EQ(::write(station, kAck21.data(), kAck21.size()), static_cast<ssize_t>(kAck21.size()));
  EXPECT_TRUE(port.ReadFrame(2000));
  ::close(station);

  port.Close();
  EXPECT_NE(::access(root.Path("dev/COM5").c_str(), F_OK), 0);  // the link went with it
}

TEST(SimPty, LinkRefusesToReplaceAFile) {
  tvtest::TempStationRoot root;
  ASSERT_TRUE(tvtest::WriteFileBytes(root.Path("dev/COM6"), "not a link"));
  sim::PtyPort port;
  ASSERT_TRUE(port.Open());
  std::string error;
  EXPECT_FALSE(port.LinkAs("COM6", &error));
  // A name with a path in it is refused too, as it would put the link outside the dev folder.
  EXPECT_FALSE(port.LinkAs("../COM6", &error));
  EXPECT_EQ(tvtest::ReadFileBytes(root.Path("dev/COM6")), "not a link");
}

TEST(SimPeer, AnswersByScript) {
  tvtest::TempStationRoot root;
  sim::PtyPort port;
  ASSERT_TRUE(port.Open());
  ASSERT_TRUE(port.LinkAs("COM7"));
  sim::AnswerScript script;
  ASSERT_TRUE(script.AddRule("21 => ack"));
  ASSERT_TRUE(script.AddRule("bad => nak 02"));
  sim::ScriptedPeer peer(port, script);
  peer.Start();

  int station = ::open(port.link_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(station, 0);
  Bytes request = sim::EncodeFrame(0x21, {0x01});
  Bytes broken = sim::EncodeFrame(0x22, {0x01});
  // Spoils only the CRC; opcode 22 stays readable and is expected in the NAK.
  broken.back() ^= 0xFF;
  Bytes both = request;
  both.insert(both.end(), broken.begin(), broken.end());
  // Both frames go in one write, so the peer has to separate them itself.
  ASSERT_EQ(::write(station, both.data(), both.size()), static_cast<ssize_t>(both.size()));
  ASSERT_TRUE(peer.WaitForFrames(2, 5000));

  Bytes expected = sim::AckFrame(0x21);
  Bytes nak = sim::NakFrame(0x22, 0x02);
  expected.insert(expected.end(), nak.begin(), nak.end());
  Bytes got;
  // Two received frames do not mean that both answers have arrived, so the 20 expected bytes are
  // awaited separately, the ACK before the NAK.
  ASSERT_TRUE(tvtest::WaitFor([&] {
    uint8_t buf[64];
    ssize_t n = ::read(station, buf, sizeof(buf));
    if (n > 0) got.insert(got.end(), buf, buf + n);
    return got.size() >= expected.size();
  }));
  EXPECT_EQ(got, expected);
  auto received = peer.Received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_TRUE(received[0].crc_ok);
  EXPECT_FALSE(received[1].crc_ok);
  peer.Stop();
  ::close(station);
}

}  // namespace
