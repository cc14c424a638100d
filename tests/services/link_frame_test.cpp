/*
 * Pins down the serial link's frame format and the results of its builders and checkers. Make,
 * Build, Ack and Nak produce frames; CheckFrame tests markers and CRC by the received length,
 * while CrcMatchesLengthByte tests them against the frame's own length byte, so receivers need
 * both. Most cases start from a copy of kAck21 and damage chosen bytes. The radar's XOR checksum,
 * which belongs to a different frame layout, is tested last.
 */
#include "services/link_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/trace.h"
#include "services/serial_comm.h"

namespace {

using Bytes = std::vector<BYTE>;

// Layout: 10 02, opcode, data length, data, 10 03, then the CRC with its high byte first. The CRC
// covers opcode, length and data, so a frame is 8 bytes longer than its data.
const Bytes kAck21 = {0x10, 0x02, 0x21, 0x02, 0x06, 0x00, 0x10, 0x03, 0x78, 0xA8};

TEST(LinkFrame, Crc16ModbusValues) {
  const std::string check = "123456789";
  EXPECT_EQ(SerialLinkFrame::CalcCrc16(reinterpret_cast<const BYTE*>(check.data()), 9), 0x4B37);
  const BYTE ack_body[] = {0x21, 0x02, 0x06, 0x00};
  EXPECT_EQ(CSerialComm::CalcCrc16(ack_body, 4), 0x78A8);
  // With no bytes to process, the CRC stays at its starting value and the null pointer is not
  // read.
  EXPECT_EQ(SerialLinkFrame::CalcCrc16(nullptr, 0), 0xFFFF);
}

TEST(LinkFrame, AckAndNakFrames) {
  EXPECT_EQ(SerialLinkFrame::Ack(0x21), kAck21);
  Bytes nak = SerialLinkFrame::Nak(0x21, 0x83);
  ASSERT_EQ(nak.size(), 10u);
  EXPECT_EQ(Bytes(nak.begin(), nak.begin() + 8), (Bytes{0x10, 0x02, 0x21, 0x02, 0x15, 0x83, 0x10, 0x03}));
  EXPECT_EQ(SerialLinkFrame::CheckFrame(10, nak.data()), 0);
}

TEST(LinkFrame, DataByte10IsNeitherDoubledNorDropped) {
  // Data bytes equal to the 0x10 marker go out unescaped, so the length byte and not a search for
  // 10 03 tells where the data ends.
  Bytes frame = SerialLinkFrame::Make(0x30, {0x10, 0x10, 0x41});
  EXPECT_EQ(frame, (Bytes{0x10, 0x02, 0x30, 0x03, 0x10, 0x10, 0x41, 0x10, 0x03, 0x75, 0xA8}));
  EXPECT_EQ(SerialLinkFrame::CheckFrame(static_cast<int>(frame.size()), frame.data()), 0);
}

TEST(LinkFrame, CheckFrameResultsInOrder) {
  struct Case {
    const char* what;
    int index;  // byte changed (negative: from the end), or 99 for none
    BYTE value;
    int result;
  };
  const Case cases[] = {
      {"good", 99, 0, 0},
      {"first byte", 0, 0x11, 1},
      {"second byte", 1, 0x03, 2},
      {"closing DLE", -4, 0x11, 3},
      {"ETX", -3, 0x04, 4},
      {"CRC low", -1, 0xA9, 5},
      {"CRC high", -2, 0x00, 5},
      {"data byte", 4, 0x07, 5},
  };
  for (const Case& c : cases) {
    Bytes f = kAck21;
    // A negative index wraps in unsigned arithmetic to the intended place: 10 + (-4) gives 6, the
    // closing 0x10. The value 99 lies outside the ten-byte frame and means no change.
    if (c.index != 99) f[c.index < 0 ? f.size() + c.index : c.index] = c.value;
    EXPECT_EQ(SerialLinkFrame::CheckFrame(static_cast<int>(f.size()), f.data()), c.result) << c.what;
  }
  // The first failing test decides: a bad first byte wins over a bad CRC.
  Bytes f = kAck21;
  f[0] = 0x00;
  f[9] = 0x00;
  EXPECT_EQ(SerialLinkFrame::CheckFrame(10, f.data()), 1);
}

TEST(LinkFrame, CrcMismatchWritesBothBytes) {
  platform::TraceCapture trace;
  Bytes f = kAck21;
  f[9] = 0xA9;
  EXPECT_EQ(SerialLinkFrame::CheckFrame(10, f.data()), 5);
  // In each pair the computed byte comes first and the received one second.
  EXPECT_TRUE(trace.Contains("hiByte 78:78, LoByte a8:a9"));
}

TEST(LinkFrame, LengthByteIsNotTrustedByCheckFrame) {
  // Length byte 5 but two data bytes: the CRC over the real length still passes
  // CheckFrame; the receivers' second check catches it.
  Bytes f = kAck21;
  f[3] = 0x05;
  // The four bytes are opcode, length and the two real data bytes, so the CRC is right for the
  // frame as received.
  const WORD crc = SerialLinkFrame::CalcCrc16(f.data() + 2, 4);
  f[8] = HIBYTE(crc);
  f[9] = LOBYTE(crc);
  EXPECT_EQ(SerialLinkFrame::CheckFrame(10, f.data()), 0);
  // A length byte of 5 calls for 5 + 8 = 13 bytes, but only 10 arrived.
  EXPECT_FALSE(SerialLinkFrame::CrcMatchesLengthByte(10, f.data()));
  EXPECT_TRUE(SerialLinkFrame::CrcMatchesLengthByte(10, kAck21.data()));
  // A length byte pointing far past the frame is refused without reading past it.
  Bytes g = kAck21;
  g[3] = 0xFF;
  EXPECT_FALSE(SerialLinkFrame::CrcMatchesLengthByte(10, g.data()));
}

TEST(LinkFrame, FramesOutsideTheCheckersBufferAreRefused) {
  // The longest frame the checker takes: 126 data bytes.
  Bytes data(126, 0x10);
  Bytes longest = SerialLinkFrame::Make(0x40, data);
  ASSERT_EQ(longest.size(), 134u);
  EXPECT_EQ(SerialLinkFrame::CheckFrame(134, longest.data()), 0);

  data.push_back(0x10);
  Bytes too_long = SerialLinkFrame::Make(0x40, data);
  ASSERT_EQ(too_long.size(), 135u);
  EXPECT_EQ(SerialLinkFrame::CheckFrame(135, too_long.data()), SerialLinkFrame::kFrameBadLength);
  // The builder goes up to 255 data bytes, as far as the length byte reaches, so it can make
  // frames that the checker refuses.
  Bytes biggest = SerialLinkFrame::Make(0x40, Bytes(255, 0x55));
  EXPECT_EQ(SerialLinkFrame::CheckFrame(static_cast<int>(biggest.size()), biggest.data()),
            SerialLinkFrame::kFrameBadLength);

  // Eight bytes is a frame without data, so anything shorter cannot be complete.
  for (int length = 0; length < 8; ++length) {
    Bytes shorter(kAck21.begin(), kAck21.begin() + length);
    EXPECT_EQ(SerialLinkFrame::CheckFrame(length, shorter.data()), SerialLinkFrame::kFrameBadLength) << length;
  }
  EXPECT_EQ(SerialLinkFrame::CheckFrame(10, nullptr), SerialLinkFrame::kFrameBadLength);
}

TEST(LinkFrame, BuildRefusesWhatDoesNotFit) {
  BYTE out[10];
  const BYTE data[2] = {0x06, 0x00};
  EXPECT_EQ(SerialLinkFrame::Build(0x21, data, 2, out, 10), 10);
  EXPECT_EQ(Bytes(out, out + 10), kAck21);
  EXPECT_EQ(SerialLinkFrame::Build(0x21, data, 2, out, 9), 0);
  // A count of 256 does not fit the length byte. It has to be refused before any copying, as data
  // holds just two bytes.
  EXPECT_EQ(SerialLinkFrame::Build(0x21, data, 256, out, 10), 0);
  EXPECT_EQ(SerialLinkFrame::Build(0x21, data, -1, out, 10), 0);
}

TEST(LinkFrame, RadarXorSum) {
  // XOR of bytes 4..length-6 against byte length-5.
  Bytes f = {0xAA, 0xBB, 0xCC, 0xDD, 0x01, 0x02, 0x04, 0x07, 0x00, 0x00, 0x00, 0x00};
  // With 12 bytes the sum runs over indexes 4 to 6, 01 ^ 02 ^ 04 = 07, and is compared with index
  // 7.
  EXPECT_EQ(CSerialComm2::CheckXorSum(static_cast<int>(f.size()), f.data()), 0);
  platform::TraceCapture trace;
  f[7] = 0x08;
  EXPECT_EQ(CSerialComm2::CheckXorSum(static_cast<int>(f.size()), f.data()), 5);
  EXPECT_TRUE(trace.Contains("CRC 07 , CheckSumData 08"));
  // Four bytes leave no room for the summed range or its check byte, and the result is the same 5
  // as for a mismatch.
  EXPECT_EQ(CSerialComm2::CheckXorSum(4, f.data()), 5);
}

}  // namespace
