// The Byda radar SDK layer: its requests, and the gathering and reading of the radar's
// packets as the simulated radar writes them.
#include "sdk/byda_sdk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "radar_sims.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Track = sim::TcpRadarSimulator::Track;

uint16_t Word(const BYTE* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Feeds bytes as the dialogs do: into the buffer at the append offset, then gathers.
class Gatherer {
 public:
  // Returns the headers of the packets completed by this run of bytes.
  std::vector<commSendDataHeader> Feed(const Bytes& bytes) {
    std::vector<commSendDataHeader> done;
    size_t at = 0;
    while (at < bytes.size()) {
      const size_t room = byda::kReceiveBufferSize - static_cast<size_t>(sdk.m_nAppendOffset);
      const size_t n = std::min(room, bytes.size() - at);
      std::memcpy(buffer + sdk.m_nAppendOffset, bytes.data() + at, n);
      at += n;
      commSendDataHeader h{};
      sdk.getRadarData(buffer, static_cast<WORD>(n), &h);
      while (sdk.m_byPacketComplete) {
        done.push_back(h);
        sdk.getTrackOut(&h, buffer, out.get());
        last_check = sdk.checkTrackCheckSum(out.get(), h);
        last_tracks = sdk.getTrackDataAll(tracks.get(), out.get());
        sdk.updateBydaSDK_Flag();
        sdk.getRadarData(buffer, 0, &h);
      }
    }
    return done;
  }
  CByda_SDK sdk;
  char buffer[byda::kReceiveBufferSize] = {};
  std::unique_ptr<trackOutSt> out = std::make_unique<trackOutSt>();
  std::unique_ptr<trackBuffer> tracks = std::make_unique<trackBuffer>();
  int last_check = -1;
  int last_tracks = -1;
};

Track T(int id, int y8) {
  Track t{};
  t.id = static_cast<uint16_t>(id);
  t.x8 = 10;
  t.y8 = static_cast<int16_t>(y8);
  t.vy8 = -100;
  return t;
}

TEST(BydaSdk, RequestsHaveTheSizesTheDialogsSendAndACheck) {
  CByda_SDK sdk;
  BYTE request[16];
  sdk.makeConnReqPacket(request);
  EXPECT_EQ(request[0], 0xBD);
  EXPECT_EQ(request[1], 0xDC);
  EXPECT_EQ(Word(request + 2), byda::kCmdConnRequest);
  EXPECT_EQ(Word(request + 4), 16);
  EXPECT_EQ(Word(request + 6), static_cast<uint16_t>(byda::Sum16(request, 6) + byda::Sum16(request + 8, 8)));
  install_Info install;
  sdk.makeLoadInstallMessage(&install);
  EXPECT_EQ(Word(reinterpret_cast<BYTE*>(&install) + 4), 24);
  lane_Info lane;
  sdk.makeLoadLaneMessage(&lane);
  EXPECT_EQ(Word(reinterpret_cast<BYTE*>(&lane) + 4), 48);
  commSysResetSt reset;
  sdk.makeSysResetPacket(&reset);
  EXPECT_EQ(Word(reinterpret_cast<BYTE*>(&reset) + 4), 10);
  EXPECT_EQ(reset.wCode, byda::kResetCode);
  commConnStateCheck check;
  sdk.makeConnStateCheckPacket(&check);
  EXPECT_EQ(Word(check.byHead + 2), byda::kCmdStateCheck);
}

TEST(BydaSdk, PacketsAreGatheredAcrossReadsAndAfterNoise) {
  sim::TcpRadarSimulator encoder;
  Gatherer g;
  const Bytes scan = encoder.EncodeScan({T(1, 200), T(2, 190)});
  Bytes noisy = {0x00, 0xBD, 0xDA, 0x01};  // a false start before the packet
  noisy.insert(noisy.end(), scan.begin(), scan.begin() + 10);
  EXPECT_TRUE(g.Feed(noisy).empty());
  EXPECT_EQ(g.Feed(Bytes(scan.begin() + 10, scan.end())).size(), 1u);
  EXPECT_EQ(g.last_check, 1);
  ASSERT_EQ(g.last_tracks, 2);
  EXPECT_EQ(g.tracks->entry[1].wTrackID, 2);
  EXPECT_EQ(g.tracks->entry[1].sYPos, 190);
  EXPECT_EQ(g.tracks->entry[0].sYVel, -100);
}

TEST(BydaSdk, TwoPacketsInOneReadAreBothTaken) {
  sim::TcpRadarSimulator encoder;
  Gatherer g;
  Bytes both = encoder.EncodeScan({T(1, 200)});
  const Bytes second = encoder.EncodeScan({T(3, 100), T(4, 101), T(5, 102)});
  both.insert(both.end(), second.begin(), second.end());
  EXPECT_EQ(g.Feed(both).size(), 2u);
  EXPECT_EQ(g.last_tracks, 3);
  EXPECT_EQ(g.sdk.m_nAppendOffset, 0);
}

TEST(BydaSdk, AWrongCheckAndAnOversizedCountAreCaught) {
  sim::TcpRadarSimulator encoder;
  Gatherer g;
  g.Feed(encoder.EncodeScan({T(1, 200)}, -1, true));
  EXPECT_EQ(g.last_check, 0);
  g.Feed(encoder.EncodeScan({T(1, 200)}, 5 + 258));
  EXPECT_EQ(g.last_check, 1);
  EXPECT_EQ(g.out->nItemCount, 263u);
  EXPECT_EQ(g.last_tracks, 1);  // what the packet carries, not what it announces
  // A header whose length could not fit the buffer is skipped, not waited for.
  Bytes bad = {0xBD, 0xDA, 0x5A, 0xA5, 0x00, 0x81, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes good = encoder.EncodeScan({T(7, 50)});
  bad.insert(bad.end(), good.begin(), good.end());
  EXPECT_EQ(g.Feed(bad).size(), 1u);
  EXPECT_EQ(g.tracks->entry[0].wTrackID, 7);
  EXPECT_GE(g.sdk.BadHeaders(), 1u);
}

}  // namespace
