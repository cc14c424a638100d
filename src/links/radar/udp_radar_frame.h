// The frame of the UDP radars (both protocols) and what travels in it:
//
//   7B | unit id | command | n | n data bytes | checksum | 7D
//
// n + 6 bytes, one frame per datagram; the checksum is the low 8 bits of the sum of the
// unit id, the command, n and the data. Numbers are big-endian. Commands from the
// station are 0xA0..0xAE, answers carry the command plus 0x10, and 0xBF is the object
// report the radar sends on its own.
#pragma once

#include <string>

#include "platform/win_types.h"

class CLocalInfoSet;
struct RadarUtNewInfo;

namespace udpradar {

inline constexpr int kPort = 50002;
inline constexpr int kMaxDatagram = 128;  // a longer datagram is not a frame of ours
inline constexpr int kMinFrame = 6;
inline constexpr int kFrameBuffer = 32;
inline constexpr BYTE kStartByte = 0x7B;
inline constexpr BYTE kEndByte = 0x7D;

enum Command : BYTE {
  kConnect = 0xA0,
  kConfig = 0xA2,
  kStatus = 0xA3,
  kStart = 0xA4,
  kStop = 0xA5,
  kIpSet = 0xA8,
  kDegreeRequest = 0xAB,
  kShiftRight = 0xAC,
  kShiftLeft = 0xAD,
  kDegreeDefault = 0xAE,
};

enum Answer : BYTE {
  kConnectAnswer = 0xB0,
  kConfigAnswer = 0xB2,
  kStatusAnswer = 0xB3,
  kStartAnswer = 0xB4,
  kStopAnswer = 0xB5,
  kDegreeAnswer = 0xBB,
  kShiftRightAnswer = 0xBC,
  kShiftLeftAnswer = 0xBD,
  kDegreeDefaultAnswer = 0xBE,
  kObjectReport = 0xBF,
};

// Writes the frame into out (kFrameBuffer bytes, cleared first) and returns its length
// n + 6; 0 when n does not fit.
int BuildFrame(BYTE* out, BYTE unit, BYTE command, const BYTE* data, int n);
// The low 8 bits of the sum of bytes from..to (inclusive).
BYTE SumBytes(const BYTE* frame, int from, int to);

// A received datagram: long enough for a frame, no longer than kMaxDatagram, and with
// the checksum at byte len - 2 over bytes 1 to len - 3.
enum class DatagramCheck { kOk, kShort, kLong, kChecksum };
DatagramCheck CheckDatagram(const BYTE* datagram, int len, BYTE* computed = nullptr);

// A setting times ten as the radars take it: the single-precision product formatted with
// six decimals, read back and truncated toward zero (7.6 gives 76, 1.5 gives 15).
int TimesTen(float value);

// Configuration pages. Page 0 (n = 18) of a first-protocol radar (0 [Radar_UT] or 1
// [Radar_UT_2]); its 16-byte form (byte 15 = 0xFF); page 2 (n = 16), the trigger mode;
// pages 3 and 4 (n = 20) of the second protocol.
void BuildPage0(const CLocalInfoSet& settings, int radar, BYTE data[18]);
void BuildPage0Short(const CLocalInfoSet& settings, int radar, BYTE data[16]);
void BuildPage2(int line1, int line2, int velocity, int report_number, BYTE data[16]);
void BuildPage34(const RadarUtNewInfo& setup, BYTE data[20]);

// One object of an object report: 10-byte entries (first protocol, second protocol with
// RADAR_KIND 2) or 14-byte entries (second protocol with RADAR_KIND 3).
struct UdpRadarObject {
  int nObjectId;
  int nLane;
  float fRangeX;     // m
  float fRangeY;     // m along the road
  float fVelocityY;  // raw km/h before the lane's ratio
  int nRange;
  int nCL;
  int nCR;
};
// Decodes an entry of `size` (10 or 14) bytes.
UdpRadarObject DecodeObject(const BYTE* entry, int size);

// An angle field of a setup report in degrees: up to 1800 the tenths as they stand,
// above it the low byte as a signed number of tenths.
double AngleOfField(int field);

// The 37 angle texts of a degree report ("-9.0" .. "9.0"); "Fail" for 37 or more.
const char* DegreeText(int index);

// The setup report of the second protocol (24 data bytes).
struct SetupReport {
  int nCfar, nTxLevel, nHeight, nLanes;
  int nWidth[4];
  int nUseLanes;
  double dPitch, dAzimuth;  // degrees
  double dOffset1, dOffset2;
  int nDirection, nDetectMax, nDetectMin, nVelocity, nPosition;
  DWORD dwVersion;
};
// False when fewer than 24 data bytes are there.
bool DecodeSetupReport(const BYTE* data, int available, SetupReport* out);

}  // namespace udpradar

// Where a UDP radar link's socket and its radar are. The station uses port 50002 on both
// sides; tests and the demo give other ports.
struct UdpRadarEndpoint {
  int local_port = udpradar::kPort;
  int radar_port = udpradar::kPort;
  DWORD local_address = 0;  // the address the socket binds to; 0: every local address
};
