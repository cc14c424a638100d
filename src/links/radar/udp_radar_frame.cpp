/*
 * Converts between the station's settings and the bytes of the UDP radar frames, without keeping
 * any state. Outgoing, a page builder scales and packs settings into a data block, and BuildFrame
 * wraps such a block with header, checksum and end byte. Incoming, CheckDatagram tests length and
 * checksum before the decoders turn the data bytes into numbers. The decoders trust their caller
 * for the buffer length, except DecodeSetupReport, which is told how many bytes there are.
 */
#include "links/radar/udp_radar_frame.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "settings/local_info_set.h"

namespace udpradar {

namespace {

// Negative values keep their two's complement bits: -15 gives Low 0xF1 and High 0xFF.
BYTE Low(int value) { return static_cast<BYTE>(value & 0xFF); }
BYTE High(int value) { return static_cast<BYTE>((value >> 8) & 0xFF); }
int Word(const BYTE* at) { return (at[0] << 8) | at[1]; }
// The step through 16 bits restores the sign: bytes FF 9C read as 65436 and become -100.
int SignedWord(const BYTE* at) { return static_cast<int16_t>(static_cast<uint16_t>(Word(at))); }

const char* const kDegreeTexts[37] = {
    "-9.0", "-8.5", "-8.0", "-7.5", "-7.0", "-6.5", "-6.0", "-5.5", "-5.0", "-4.5", "-4.0", "-3.5", "-3.0",
    "-2.5", "-2.0", "-1.5", "-1.0", "-0.5", "0",    "0.5",  "1.0",  "1.5",  "2.0",  "2.5",  "3.0",  "3.5",
    "4.0",  "4.5",  "5.0",  "5.5",  "6.0",  "6.5",  "7.0",  "7.5",  "8.0",  "8.5",  "9.0"};

}  // namespace

BYTE SumBytes(const BYTE* frame, int from, int to) {
  unsigned sum = 0;
  for (int i = from; i <= to; ++i) sum += frame[i];
  return static_cast<BYTE>(sum & 0xFF);
}

int BuildFrame(BYTE* out, BYTE unit, BYTE command, const BYTE* data, int n) {
  std::memset(out, 0, kFrameBuffer);
  // With 6 bytes of framing in a 32-byte buffer, n can be at most 26. The buffer is already
  // cleared here, so a refused frame leaves zeros in it.
  if (n < 0 || n + 6 > kFrameBuffer || (n > 0 && data == nullptr)) return 0;
  out[0] = kStartByte;
  out[1] = unit;
  out[2] = command;
  out[3] = static_cast<BYTE>(n);
  if (n > 0) std::memcpy(out + 4, data, static_cast<size_t>(n));
  out[4 + n] = SumBytes(out, 1, n + 3);
  out[5 + n] = kEndByte;
  return n + 6;
}

DatagramCheck CheckDatagram(const BYTE* d, int len, BYTE* computed) {
  if (d == nullptr || len < kMinFrame) return DatagramCheck::kShort;
  if (len > kMaxDatagram) return DatagramCheck::kLong;
  // For the shortest frame, 6 bytes, this sums bytes 1 to 3 and compares with byte 4. The computed
  // sum is handed out only when the length was accepted.
  const BYTE sum = SumBytes(d, 1, len - 3);
  if (computed) *computed = sum;
  return sum == d[len - 2] ? DatagramCheck::kOk : DatagramCheck::kChecksum;
}

int TimesTen(float value) {
  const float product = value * 10.0f;
  char text[64];
  std::snprintf(text, sizeof(text), "%f", static_cast<double>(product));
  const double back = std::strtod(text, nullptr);
  // Written as a negated range so that NaN, which fails both comparisons, also gives 0 instead of
  // an undefined conversion to int.
  if (!(back > -1e9 && back < 1e9)) return 0;
  return static_cast<int>(std::trunc(back));
}

void BuildPage0Short(const CLocalInfoSet& s, int r, BYTE data[16]) {
  // BuildPage0 writes 18 bytes, so it needs a full-size buffer even though only the first 15 are
  // kept.
  BYTE full[18];
  BuildPage0(s, r, full);
  std::memcpy(data, full, 15);
  data[15] = 0xFF;
}

void BuildPage0(const CLocalInfoSet& s, int r, BYTE data[18]) {
  r = r == 1 ? 1 : 0;
  // Bytes 4, 6, 8 and 12 are not assigned below and stay 0 from this clear.
  std::memset(data, 0, 18);
  data[0] = 0;
  data[1] = Low(TimesTen(s.UT_CFAR_LOW[r]));
  data[2] = Low(TimesTen(s.UT_CFAR_HIGH[r]));
  data[3] = Low(s.UT_DIRECTION[r]);
  data[5] = Low(TimesTen(s.UT_HEIGHT[r]));
  data[7] = Low(TimesTen(s.UT_PITCH[r]));
  data[9] = Low(TimesTen(s.UT_AZIMUTH[r]));
  data[10] = Low(TimesTen(s.UT_LANE_WIDTH[r]));
  data[11] = Low(s.UT_LANE_NUMBER[r]);
  data[13] = Low(TimesTen(s.UT_DISTANCE[r]));
  data[14] = Low(s.UT_TX_LEVEL[r]);
  data[15] = Low(s.UT_SET_DEGREE[r]);
  data[16] = Low(s.UT_1LANE_OFFSET[r]);
  data[17] = Low(s.UT_2LANE_OFFSET[r]);
}

void BuildPage2(int line1, int line2, int velocity, int report_number, BYTE data[16]) {
  // Two-byte values go high byte first: a line at 300 becomes 01 2C.
  data[0] = 2;
  data[1] = High(line1);
  data[2] = Low(line1);
  data[3] = High(line2);
  data[4] = Low(line2);
  data[5] = High(velocity);
  data[6] = Low(velocity);
  data[7] = Low(report_number);
  for (int i = 8; i < 16; ++i) data[i] = 0xFF;
}

void BuildPage34(const RadarUtNewInfo& u, BYTE data[20]) {
  std::memset(data, 0, 20);
  data[0] = u.UT_MODE == 1 ? 3 : u.UT_MODE == 2 ? 4 : 0;
  data[1] = Low(TimesTen(u.UT_CFAR_THRESHOLD));
  data[2] = Low(u.UT_TX_LEVEL_CONTROL);
  data[3] = Low(TimesTen(u.UT_HEIGHT));
  data[4] = Low(u.UT_LANE_NUMBER);
  for (int i = 0; i < 4; ++i) data[5 + i] = Low(TimesTen(u.UT_WIDTH_LANE[i]));
  // Each lane owns two bits of byte 9, and only the setting value 1 turns them on: lanes 1 and 3
  // in use give 0x03 | 0x30 = 0x33.
  static const BYTE kUseBits[4] = {0x03, 0x0C, 0x30, 0xC0};
  for (int i = 0; i < 4; ++i) {
    if (u.UT_USE_LANE[i] == 1) data[9] |= kUseBits[i];
  }
  // Only page 4 carries the angles, offsets and direction; on the other pages bytes 10 to 16 stay
  // 0.
  if (u.UT_MODE == 2) {
    const int pitch = TimesTen(u.UT_PITCH);
    const int azimuth = TimesTen(u.UT_AZIMUTH);
    data[10] = High(pitch);
    data[11] = Low(pitch);
    data[12] = High(azimuth);
    data[13] = Low(azimuth);
    data[14] = Low(TimesTen(u.UT_1LANE_OFFSET));
    data[15] = Low(TimesTen(u.UT_2LANE_OFFSET));
    data[16] = Low(u.UT_DIRECTION);
  }
  data[17] = Low(u.UT_DETECTION_MAX);
  data[18] = Low(u.UT_DETECTION_MIN);
  data[19] = Low(u.UT_VELOCITY);
}

UdpRadarObject DecodeObject(const BYTE* e, int size) {
  UdpRadarObject o{};
  o.nObjectId = e[0];
  o.nLane = e[1];
  o.fRangeX = static_cast<float>(SignedWord(e + 2) * 0.1);
  o.fRangeY = static_cast<float>(SignedWord(e + 4) * 0.1);
  o.fVelocityY = static_cast<float>(SignedWord(e + 6) * 0.1);
  o.nRange = Word(e + 8);
  // In a 10-byte entry the bytes from offset 10 on are not part of it, so nCL and nCR keep their
  // 0.
  if (size >= 14) {
    o.nCL = Word(e + 10);
    o.nCR = Word(e + 12);
  }
  return o;
}

double AngleOfField(int field) {
  // Example: 25 gives 2.5, while 0xFFF6 (65526) has the low byte 0xF6, which is -10 and gives
  // -1.0.
  if (field > 1800) return static_cast<int8_t>(static_cast<uint8_t>(field & 0xFF)) * 0.1;
  return field * 0.1;
}

const char* DegreeText(int index) { return index >= 0 && index < 37 ? kDegreeTexts[index] : "Fail"; }

bool DecodeSetupReport(const BYTE* d, int available, SetupReport* out) {
  // The last byte read is d[23], hence 24. On a false return the report is left untouched.
  if (d == nullptr || out == nullptr || available < 24) return false;
  out->nCfar = d[0];
  out->nTxLevel = d[1];
  out->nHeight = d[2];
  out->nLanes = d[3];
  for (int i = 0; i < 4; ++i) out->nWidth[i] = d[4 + i];
  out->nUseLanes = d[8];
  out->dPitch = AngleOfField(Word(d + 9));
  out->dAzimuth = AngleOfField(Word(d + 11));
  out->dOffset1 = static_cast<int8_t>(d[13]) * 0.1;
  out->dOffset2 = static_cast<int8_t>(d[14]) * 0.1;
  out->nDirection = d[15];
  out->nDetectMax = d[16];
  out->nDetectMin = d[17];
  out->nVelocity = d[18];
  out->nPosition = static_cast<int8_t>(d[19]);
  // The casts come before the shifts because a byte of 0x80 or more shifted by 24 would not fit a
  // signed int.
  out->dwVersion = (static_cast<DWORD>(d[20]) << 24) | (static_cast<DWORD>(d[21]) << 16) |
                   (static_cast<DWORD>(d[22]) << 8) | d[23];
  return true;
}

}  // namespace udpradar
