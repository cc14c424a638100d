/*
 * Gathers a radar's byte stream into whole packets, decodes them and builds the commands for the
 * radar. The caller reads bytes into its own buffer at m_nAppendOffset and calls getRadarData,
 * which aligns the buffer on a packet and sets m_byPacketComplete. The caller then decodes with
 * getTrackOut, verifies with checkTrackCheckSum and picks a reader by the packet's kind. The flag
 * must be cleared, normally through updateBydaSDK_Flag, before another packet can complete. The
 * buffer stays the caller's; the object keeps a pointer to it between calls.
 */
#include "sdk/byda_sdk.h"

#include <algorithm>
#include <cstring>

namespace byda {

// Carries beyond 16 bits are discarded: 300 bytes of 0xFF add up to 76500 and give 10964.
WORD Sum16(const BYTE* data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i < size; ++i) sum += data[i];
  return static_cast<WORD>(sum & 0xFFFF);
}

}  // namespace byda

namespace {

using namespace byda;

void PutWord(BYTE* at, WORD value) {
  at[0] = static_cast<BYTE>(value & 0xFF);
  at[1] = static_cast<BYTE>(value >> 8);
}

WORD GetWord(const BYTE* at) { return static_cast<WORD>(at[0] | (at[1] << 8)); }

DWORD GetDword(const BYTE* at) {
  return static_cast<DWORD>(at[0]) | (static_cast<DWORD>(at[1]) << 8) | (static_cast<DWORD>(at[2]) << 16) |
         (static_cast<DWORD>(at[3]) << 24);
}

bool IsParamKind(WORD kind) { return kind == kPktInstall || kind == kPktLane || kind == kPktDetect; }

bool IsKnownKind(WORD kind) {
  return kind == kPktConnReply || kind == kPktStateReply || kind == kPktScan || IsParamKind(kind);
}

}  // namespace

CByda_SDK::CByda_SDK() { initBydaSDK_Flag(); }

void CByda_SDK::initBydaSDK_Flag() {
  m_nAppendOffset = 0;
  m_byPacketComplete = 0;
  m_nPacketLength = 0;
}

// Call this once a packet is complete: without one, the else branch throws away whatever has been
// gathered, a half-received packet included. With 100 bytes in and a packet of 62, the last 38
// move down and 38 becomes the new offset.
void CByda_SDK::updateBydaSDK_Flag() {
  if (m_pBuffer != nullptr && m_byPacketComplete && m_nPacketLength > 0 && m_nAppendOffset > m_nPacketLength) {
    const int left = m_nAppendOffset - m_nPacketLength;
    std::memmove(m_pBuffer, m_pBuffer + m_nPacketLength, static_cast<size_t>(left));
    m_nAppendOffset = left;
  } else {
    m_nAppendOffset = 0;
  }
  m_byPacketComplete = 0;
  m_nPacketLength = 0;
}

// Zeroes the area first, so values the caller left in the record are not sent. length must cover
// the 8-byte head plus the fields written below: 12 bytes for the connection commands, 10 for the
// reset.
void CByda_SDK::MakeCommand(BYTE* area, WORD kind, int length) {
  std::memset(area, 0, static_cast<size_t>(length));
  area[0] = kCommandSync[0];
  area[1] = kCommandSync[1];
  PutWord(area + 2, kind);
  PutWord(area + 4, static_cast<WORD>(length));
  if (kind == kCmdConnRequest || kind == kCmdConnEnd) {
    // The station's tag and the command's sequence number.
    std::memcpy(area + 8, "TV", 2);
    PutWord(area + 10, static_cast<WORD>(++m_nSequence));
  }
  if (kind == kCmdSysReset) PutWord(area + 8, kResetCode);
  // Sums around the check field at bytes 6 and 7, so it must come after the other fields are in. A
  // state check gives BD + DC + 03 + 08 = 0x1A4 and has no data to add.
  const WORD check = static_cast<WORD>(Sum16(area, 6) + Sum16(area + 8, static_cast<size_t>(length - 8)));
  PutWord(area + 6, check);
}

void CByda_SDK::makeConnReqPacket(BYTE* area16) { MakeCommand(area16, kCmdConnRequest, 16); }
void CByda_SDK::makeConnEndPacket(BYTE* area16) { MakeCommand(area16, kCmdConnEnd, 16); }
void CByda_SDK::makeConnStateCheckPacket(commConnStateCheck* out) {
  MakeCommand(reinterpret_cast<BYTE*>(out), kCmdStateCheck, sizeof(*out));
}
void CByda_SDK::makeLoadInstallMessage(install_Info* out) {
  MakeCommand(reinterpret_cast<BYTE*>(out), kCmdLoadInstall, sizeof(*out));
}
void CByda_SDK::makeLoadLaneMessage(lane_Info* out) {
  MakeCommand(reinterpret_cast<BYTE*>(out), kCmdLoadLane, sizeof(*out));
}
void CByda_SDK::makeLoadDetectMessage(commDetectParamSt* out) {
  MakeCommand(reinterpret_cast<BYTE*>(out), kCmdLoadDetect, sizeof(*out));
}
void CByda_SDK::makeSysResetPacket(commSysResetSt* out) {
  MakeCommand(reinterpret_cast<BYTE*>(out), kCmdSysReset, sizeof(*out));
}

// Drops bytes until the buffer starts with a packet sync (or a beginning of one at the
// end of what is there) whose header, once whole, could be ours.
void CByda_SDK::Resync() {
  BYTE* b = reinterpret_cast<BYTE*>(m_pBuffer);
  for (;;) {
    int start = 0;
    while (start < m_nAppendOffset) {
      // Near the end fewer than four bytes are compared, so a sync split between two reads, such
      // as a trailing BD DA, stays for the next call.
      const int have = std::min(4, m_nAppendOffset - start);
      if (std::memcmp(b + start, kPacketSync, static_cast<size_t>(have)) == 0) break;
      ++start;
    }
    if (start > 0) {
      std::memmove(b, b + start, static_cast<size_t>(m_nAppendOffset - start));
      m_nAppendOffset -= start;
    }
    if (m_nAppendOffset < kHeaderSize) return;
    const WORD kind = GetWord(b + 4);
    const WORD length = GetWord(b + 6);
    // The lower bound leaves room for the item count; the upper one keeps a packet within the
    // buffer, as a longer one could not become whole and reception would stall.
    if (IsKnownKind(kind) && length <= kMaxPayload && length >= 4) return;
    // Not a header of ours: skip its first byte and look again.
    ++m_nBadHeaders;
    // Just one byte goes, because a real sync may begin inside the rejected header.
    std::memmove(b, b + 1, static_cast<size_t>(m_nAppendOffset - 1));
    --m_nAppendOffset;
  }
}

void CByda_SDK::getRadarData(char* buffer, WORD n, commSendDataHeader* header) {
  if (buffer == nullptr) return;
  m_pBuffer = buffer;
  // The bytes are already in the buffer; this accounts for them. With a packet still in hand they
  // wait behind it, unexamined, until the flag clears.
  m_nAppendOffset = std::min(kReceiveBufferSize, m_nAppendOffset + static_cast<int>(n));
  if (m_byPacketComplete) return;  // the packet in hand is handled first
  Resync();
  if (m_nAppendOffset < kHeaderSize) return;
  const BYTE* b = reinterpret_cast<const BYTE*>(buffer);
  const int total = kHeaderSize + GetWord(b + 6);
  if (m_nAppendOffset < total) return;
  if (header != nullptr) std::memcpy(header, b, sizeof(*header));
  m_nPacketLength = total;
  m_byPacketComplete = 1;
}

void CByda_SDK::getTrackOut(commSendDataHeader* header, char* buffer, trackOutSt* out) {
  if (out == nullptr) return;
  // Cleared before the other checks, so a refused decode leaves kind 0, which checkTrackCheckSum
  // rejects.
  out->nItemCount = 0;
  out->wKind = 0;
  out->wItemBytes = 0;
  if (header == nullptr || buffer == nullptr) return;
  const WORD length = std::min<WORD>(header->wLength, kMaxPayload);
  const BYTE* payload = reinterpret_cast<const BYTE*>(buffer) + kHeaderSize;
  out->wKind = header->wKind;
  if (length < 4) return;
  out->nItemCount = GetDword(payload);
  const size_t items = std::min<size_t>(length - 4u, sizeof(out->byItem));
  std::memcpy(out->byItem, payload + 4, items);
  out->wItemBytes = static_cast<WORD>(items);
}

int CByda_SDK::checkTrackCheckSum(trackOutSt* packet, commSendDataHeader header) {
  if (packet == nullptr || !IsKnownKind(packet->wKind)) return 0;
  if (static_cast<int>(packet->wItemBytes) + 4 != header.wLength) return 0;
  BYTE count[4];
  // The count was decoded to a number, so it is laid out little-endian again to sum the bytes that
  // stood in the payload.
  for (int i = 0; i < 4; ++i) count[i] = static_cast<BYTE>(packet->nItemCount >> (8 * i));
  const WORD sum = static_cast<WORD>(byda::Sum16(count, 4) + byda::Sum16(packet->byItem, packet->wItemBytes));
  return sum == header.wCheckSum ? 1 : 0;
}

int CByda_SDK::checkParamDataIn(trackOutSt* packet) {
  return packet != nullptr && IsParamKind(packet->wKind) ? 1 : 0;
}

// A packet of another kind leaves *out untouched; a short answer leaves the missing tail zero.
void CByda_SDK::readInstallData(trackOutSt* packet, install_Info* out) {
  if (packet == nullptr || out == nullptr || packet->wKind != kPktInstall) return;
  std::memset(out, 0, sizeof(*out));
  std::memcpy(out, packet->byItem, std::min<size_t>(sizeof(*out), packet->wItemBytes));
}

void CByda_SDK::readLaneData(trackOutSt* packet, lane_Info* out, BYTE* after) {
  if (packet == nullptr || out == nullptr || packet->wKind != kPktLane) return;
  std::memset(out, 0, sizeof(*out));
  std::memcpy(out, packet->byItem, std::min<size_t>(sizeof(*out), packet->wItemBytes));
  // Byte 48 of the items, just past the lane record, or 0 when the packet ended before it.
  if (after != nullptr) *after = packet->wItemBytes > sizeof(*out) ? packet->byItem[sizeof(*out)] : 0;
}

void CByda_SDK::readDetectData(trackOutSt* packet, commDetectParamSt* out) {
  if (packet == nullptr || out == nullptr || packet->wKind != kPktDetect) return;
  std::memset(out, 0, sizeof(*out));
  std::memcpy(out, packet->byItem, std::min<size_t>(sizeof(*out), packet->wItemBytes));
}

int CByda_SDK::getTrackDataAll(trackBuffer* out, trackOutSt* packet) {
  if (out == nullptr) return 0;
  out->nTrackCount = 0;
  if (packet == nullptr || packet->wKind != kPktScan || packet->nItemCount <= static_cast<DWORD>(kHeadItems)) return 0;
  const size_t announced = packet->nItemCount - kHeadItems;
  const size_t carried_items = packet->wItemBytes / kItemSize;
  const size_t carried = carried_items > static_cast<size_t>(kHeadItems) ? carried_items - kHeadItems : 0;
  // The announced count alone is not enough: 12 announced items with 140 bytes carried give min(7,
  // 5, 258) = 5 tracks. Entries past that keep their old contents.
  const size_t n = std::min({announced, carried, static_cast<size_t>(kMaxTracks)});
  std::memcpy(out->entry, packet->byItem + kHeadItems * kItemSize, n * kItemSize);
  out->nTrackCount = static_cast<DWORD>(n);
  return static_cast<int>(n);
}
