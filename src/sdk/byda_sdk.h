// The layer in place of the Byda radar SDK: it builds the station's requests to a Byda
// tracking radar and reads the radar's packets. It does no input or output of its own:
// the radar dialogs send the requests on their TCP socket and hand every received run of
// bytes to getRadarData. The packet format is ours (docs/byda-radar-packets.md); the TCP
// radar simulator in tools/sim/radar speaks it from its own code.
//
// Station to radar, a command: an 8-byte head and the command's data,
//   0  BD DC           sync
//   2  u16 kind        0x0001 connection request, 0x0002 connection end, 0x0003 state
//                      check, 0x0010/0x0011/0x0012 install/lane/detection load, 0x0020 reset
//   4  u16 length      bytes of the whole command (8 to 48)
//   6  u16 check       16-bit sum of every other byte of the command
// Radar to station, a packet: the 16-byte header commSendDataHeader and L payload bytes,
//   0  BD DA 5A A5     sync
//   4  u16 kind        0x8001 connection reply, 0x8003 state reply, 0x8100 scan,
//                      0x8110/0x8111/0x8112 install/lane/detection answer
//   6  u16 L           payload bytes (at most 1444, so a packet fits the 1460-byte buffer)
//   8  u32 sequence    the radar's packet number
//   12 u16 0
//   14 u16 check       16-bit sum of the payload bytes
// A payload is a u32 item count and that many 14-byte items: five head items (item 0 the
// radar's scan number), then the tracks of a scan, or the parameter record of an answer in
// the items' bytes. Numbers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win_types.h"

namespace byda {

inline constexpr BYTE kPacketSync[4] = {0xBD, 0xDA, 0x5A, 0xA5};
inline constexpr BYTE kCommandSync[2] = {0xBD, 0xDC};

enum CommandKind : WORD {
  kCmdConnRequest = 0x0001,
  kCmdConnEnd = 0x0002,
  kCmdStateCheck = 0x0003,
  kCmdLoadInstall = 0x0010,
  kCmdLoadLane = 0x0011,
  kCmdLoadDetect = 0x0012,
  kCmdSysReset = 0x0020,
};

enum PacketKind : WORD {
  kPktConnReply = 0x8001,
  kPktStateReply = 0x8003,
  kPktScan = 0x8100,
  kPktInstall = 0x8110,
  kPktLane = 0x8111,
  kPktDetect = 0x8112,
};

inline constexpr int kCommandHeadSize = 8;
inline constexpr int kHeaderSize = 16;
inline constexpr int kItemSize = 14;
inline constexpr int kHeadItems = 5;
inline constexpr int kMaxTracks = 258;
inline constexpr int kReceiveBufferSize = 1460;
inline constexpr int kMaxPayload = kReceiveBufferSize - kHeaderSize;
inline constexpr WORD kResetCode = 0x5A5A;

// 16-bit sum of bytes, the check of commands and packets.
WORD Sum16(const BYTE* data, size_t size);

}  // namespace byda

#pragma pack(push, 1)

struct commSendDataHeader {
  BYTE bySync[4];
  WORD wKind;
  WORD wLength;
  DWORD dwSequence;
  WORD wReserved;
  WORD wCheckSum;
};
static_assert(sizeof(commSendDataHeader) == 16);

// A track entry as the dialogs read it.
struct trackEntry {
  WORD wTrackID;
  SHORT sXPos;  // 1/8 m across the road
  SHORT sYPos;  // 1/8 m from the radar
  SHORT sXVel;  // 1/8 m/s
  SHORT sYVel;  // 1/8 m/s, negative while the vehicle approaches
  WORD wType;
  WORD wStatus;
};
static_assert(sizeof(trackEntry) == byda::kItemSize);

// A decoded packet: the item count first, then the items as they came.
struct trackOutSt {
  DWORD nItemCount;  // as the packet announces it
  WORD wKind;        // the packet's kind
  WORD wItemBytes;   // item bytes the packet carried
  BYTE byItem[(byda::kMaxTracks + byda::kHeadItems) * byda::kItemSize];
};

struct trackBuffer {
  DWORD nTrackCount;  // entries filled by getTrackDataAll
  trackEntry entry[byda::kMaxTracks];
};
static_assert(sizeof(trackBuffer) == 4 + 14 * 258);

struct install_Info {
  BYTE byHead[6];
  SHORT sHeight;    // 0.1 m
  SHORT sDistance;  // 0.1 m
  SHORT sPitch;     // 0.1 degree
  SHORT sAzimuth;   // 0.1 degree
  SHORT sRoll;      // 0.1 degree
  BYTE byReserved[6];
  BYTE byDirection;
  BYTE byReserved2;
};
static_assert(sizeof(install_Info) == 24);
static_assert(offsetof(install_Info, sHeight) == 6);
static_assert(offsetof(install_Info, byDirection) == 22);

struct laneEntry {
  BYTE byFlags;  // bit 0 enabled, bits 1-3 type, bit 4 direction
  BYTE byReserved;
  SHORT sStart;  // 0.01 m
  WORD wWidth;   // 0.01 m
};

struct lane_Info {
  BYTE byHead[6];
  laneEntry lane[6];  // lane k (1..6) at byte 6k
  BYTE byReserved[6];
};
static_assert(sizeof(lane_Info) == 48);
static_assert(offsetof(lane_Info, lane) == 6);

struct commDetectParamSt {
  BYTE byHead[8];
  WORD wDetectLine;  // 0.1 m
  BYTE byReserved[6];
};
static_assert(sizeof(commDetectParamSt) == 16);
static_assert(offsetof(commDetectParamSt, wDetectLine) == 8);

struct commSysResetSt {
  BYTE byHead[8];
  WORD wCode;
};
static_assert(sizeof(commSysResetSt) == 10);

struct commConnStateCheck {
  BYTE byHead[8];
};
static_assert(sizeof(commConnStateCheck) == 8);

#pragma pack(pop)

class CByda_SDK {
 public:
  CByda_SDK();

  // The receive side is empty: no bytes gathered, no packet complete.
  void initBydaSDK_Flag();
  // After a handled packet: the bytes that followed it in the buffer move to its start,
  // the append offset follows them and the complete flag clears. Call getRadarData with
  // n = 0 to learn whether they already hold the next packet.
  void updateBydaSDK_Flag();

  // Request builders; each fills the given area with a whole command.
  void makeConnReqPacket(BYTE* area16);
  void makeConnEndPacket(BYTE* area16);
  void makeConnStateCheckPacket(commConnStateCheck* out);
  void makeLoadInstallMessage(install_Info* out);
  void makeLoadLaneMessage(lane_Info* out);
  void makeLoadDetectMessage(commDetectParamSt* out);
  void makeSysResetPacket(commSysResetSt* out);

  // Takes the n bytes just read into buffer at the append offset (buffer holds
  // kReceiveBufferSize bytes). Bytes before a packet sync are dropped, a header whose
  // length does not fit the buffer is skipped; when a whole packet is in, its header is
  // copied to *header and the complete flag is set.
  void getRadarData(char* buffer, WORD n, commSendDataHeader* header);
  // Decodes the complete packet of the buffer into *out.
  void getTrackOut(commSendDataHeader* header, char* buffer, trackOutSt* out);
  // Nonzero when the packet's check matches its payload.
  int checkTrackCheckSum(trackOutSt* packet, commSendDataHeader header);
  // Nonzero when the packet answers a parameter request.
  int checkParamDataIn(trackOutSt* packet);
  void readInstallData(trackOutSt* packet, install_Info* out);
  void readLaneData(trackOutSt* packet, lane_Info* out, BYTE* after);
  void readDetectData(trackOutSt* packet, commDetectParamSt* out);
  // Fills the track entries of a scan packet, at most kMaxTracks and at most what the
  // packet carried; returns their number (also in out->nTrackCount).
  int getTrackDataAll(trackBuffer* out, trackOutSt* packet);

  // State the dialogs read and set.
  int m_nConnectState = 0;   // 1 after a connection request, 2 once the reply came
  int m_nParamRequest = 0;   // 0 none, 1 install, 2 lane, 3 detection
  int m_nAppendOffset = 0;   // where the next received bytes go
  BYTE m_byPacketComplete = 0;

  // Packets skipped because their header could not be a packet of ours.
  uint32_t BadHeaders() const { return m_nBadHeaders; }

 private:
  void MakeCommand(BYTE* area, WORD kind, int length);
  void Resync();

  char* m_pBuffer = nullptr;
  int m_nPacketLength = 0;
  uint32_t m_nSequence = 0;
  uint32_t m_nBadHeaders = 0;
};
