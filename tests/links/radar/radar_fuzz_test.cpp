// Every radar frame parser under random bytes and random valid frames (fixed seeds, so
// that a failure reproduces): the Byda SDK layer and the per-track step, the serial
// radar's assembler and object step, and both UDP protocols' receive paths. Run under
// the sanitizer build, a read or write outside a buffer fails the test.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "links/radar/byda_radar_link.h"
#include "links/radar/radar_control.h"
#include "links/radar/udp_radar_link.h"
#include "radar_fixture.h"
#include "radar_sims.h"
#include "sdk/byda_sdk.h"

namespace {

using radartest::RadarStation;
using radartest::RecordingSink;
using radartest::RecordingView;
using Bytes = std::vector<uint8_t>;

// Draws the length first and then one value per byte, both from the caller's generator, so the
// bytes depend only on the seed and on the draws made before. Both limits are included: empty
// buffers do occur. The byte is drawn as an int because the standard distribution does not accept
// 8-bit types.
Bytes RandomBytes(std::mt19937& rng, size_t max_length) {
  std::uniform_int_distribution<size_t> length(0, max_length);
  std::uniform_int_distribution<int> byte(0, 255);
  Bytes b(length(rng));
  for (uint8_t& x : b) x = static_cast<uint8_t>(byte(rng));
  return b;
}

// Lists that take every text and keep only a count.
class CountingLists : public CRadarLists {
 public:
  void InsertText(int, const char* text) override { n += text != nullptr ? 1 : 0; }
  void AppendText(int, const char* text) override { n += text != nullptr ? 1 : 0; }
  void ClearList(int) override {}
  void InsertRow(int, const std::vector<std::string>& cells) override { n += cells.size(); }
  void SetControlText(int, const char* text) override { n += text != nullptr ? 1 : 0; }
  // A plain count without a mutex, unlike the recording doubles, and nothing is stored, so
  // thousands of rounds do not grow memory.
  size_t n = 0;
};

// Both ends can be drawn and lo must not exceed hi, so a caller that passes size() - 1 needs a
// non-empty buffer.
int Pick(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

TEST(RadarFuzz, BydaPacketsAndTracks) {
  RadarStation station(1);
  CLocalInfoSet& s = *station.set;
  s.RADAR_LINE[0] = -3.5f;
  s.RADAR_LINE[1] = 0.0f;
  s.RADAR_LINE[2] = 3.5f;
  RecordingSink sink;
  RecordingView view;
  CountingLists lists;
  CBydaRadarLink link(0, &s, &sink, nullptr, &view, &lists);
  link.Prepare();
  sim::TcpRadarSimulator encoder;
  std::mt19937 rng(2701);
  // One SDK object and one buffer serve all rounds, so a packet left unfinished by one round is
  // continued by the bytes of the next.
  CByda_SDK sdk;
  std::vector<char> buffer(byda::kReceiveBufferSize);
  auto out = std::make_unique<trackOutSt>();
  auto tracks = std::make_unique<trackBuffer>();
  install_Info install;
  lane_Info lane;
  BYTE after;
  commDetectParamSt detect;
  for (int round = 0; round < 4000; ++round) {
    Bytes bytes;
    if (round % 3 == 0) {
      bytes = RandomBytes(rng, 3000);
    } else {
      std::vector<sim::TcpRadarSimulator::Track> t(static_cast<size_t>(Pick(rng, 0, 100)));
      for (auto& x : t) {
        x.id = static_cast<uint16_t>(Pick(rng, 0, 65535));
        x.x8 = static_cast<int16_t>(Pick(rng, -40, 40));
        x.y8 = static_cast<int16_t>(Pick(rng, -32768, 32767));
        x.vy8 = static_cast<int16_t>(Pick(rng, -32768, 32767));
        x.status = static_cast<uint16_t>(Pick(rng, 0, 1));
      }
      bytes = encoder.EncodeScan(t, Pick(rng, 0, 3) == 0 ? Pick(rng, 0, 100000) : -1, Pick(rng, 0, 9) == 0);
      // One scan in five gets a single flipped bit: its length stays the same while its content no
      // longer matches what was encoded.
      if (Pick(rng, 0, 4) == 0) bytes[static_cast<size_t>(Pick(rng, 0, static_cast<int>(bytes.size()) - 1))] ^= 0x40;
    }
    size_t at = 0;
    while (at < bytes.size()) {
      // The test itself copies new bytes behind those the SDK still holds. Without free room n
      // would be 0 and this loop would never end, hence the assertion.
      const size_t room = byda::kReceiveBufferSize - static_cast<size_t>(sdk.m_nAppendOffset);
      ASSERT_GT(room, 0u);
      // Pieces of 1 to 1460 bytes split packets at arbitrary places; 3000 bytes need at least
      // three pieces.
      const size_t n = std::min({room, bytes.size() - at, static_cast<size_t>(Pick(rng, 1, 1460))});
      std::memcpy(buffer.data() + sdk.m_nAppendOffset, bytes.data() + at, n);
      at += n;
      commSendDataHeader h{};
      sdk.getRadarData(buffer.data(), static_cast<WORD>(n), &h);
      // One piece can complete more than one packet. After each packet the flags are updated and
      // getRadarData runs with 0 new bytes, which looks for a further packet in what is already
      // buffered.
      while (sdk.m_byPacketComplete) {
        sdk.getTrackOut(&h, buffer.data(), out.get());
        if (sdk.checkTrackCheckSum(out.get(), h)) {
          sdk.readInstallData(out.get(), &install);
          sdk.readLaneData(out.get(), &lane, &after);
          sdk.readDetectData(out.get(), &detect);
          const int count = sdk.getTrackDataAll(tracks.get(), out.get());
          // The count is checked before it is used to index the track entries below.
          ASSERT_LE(count, byda::kMaxTracks);
          for (int i = 0; i < count; ++i) link.ProcessTrack(i, tracks->entry[i]);
        }
        sdk.updateBydaSDK_Flag();
        sdk.getRadarData(buffer.data(), 0, &h);
      }
    }
  }
}

TEST(RadarFuzz, SerialRadarFrames) {
  RadarStation station(1);
  CLocalInfoSet& s = *station.set;
  s.RADAR_LANE_1_S = -3.5f;
  s.RADAR_LANE_1_E = 0.0f;
  s.RADAR_LANE_2_S = 0.0f;
  s.RADAR_LANE_2_E = 3.5f;
  RecordingSink sink;
  CRadarControl link(&s, &sink, nullptr, nullptr);
  link.Prepare();
  std::mt19937 rng(1234);
  for (int round = 0; round < 6000; ++round) {
    Bytes bytes;
    if (round % 2 == 0) {
      bytes = RandomBytes(rng, 700);
    } else {
      std::vector<sim::SerialRadarSimulator::Object> objects(static_cast<size_t>(Pick(rng, 0, 50)));
      for (auto& o : objects) {
        o.id = Pick(rng, 0, 63);
        o.id0 = Pick(rng, 0, 255);
        // A speed field decodes as (1024 - field) x 0.36, so 0 to 2047 covers about 368 km/h in
        // both directions.
        o.v1_field = Pick(rng, 0, 2047);
        o.v2_field = Pick(rng, 0, 2047);
        // One step is 0.064 m around the centre 8192, so 80 steps reach 5.12 m to either side:
        // both 3.5 m lanes and a strip beyond them that belongs to no lane.
        o.y_field = Pick(rng, 8192 - 80, 8192 + 80);
        o.x_field = Pick(rng, 0, 8191);
      }
      bytes = sim::SerialRadarSimulator::EncodeFrame(objects, Pick(rng, 0, 9) == 0);
    }
    link.FeedRadarBytes(bytes.data(), static_cast<int>(bytes.size()));
    // The same link takes every round, so the assembler may be left in the middle of a frame, but
    // its state must stay within 1 to 8.
    ASSERT_GE(link.AssemblerState(), 1);
    ASSERT_LE(link.AssemblerState(), 8);
  }
}

void FuzzUdp(CUdpRadarLink& link, int protocol, bool wide, uint32_t seed) {
  sim::UdpRadarSimulator encoder(protocol, wide);
  std::mt19937 rng(seed);
  const uint8_t answers[] = {0xB0, 0xB2, 0xB3, 0xB4, 0xB5, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xB1, 0x00};
  for (int round = 0; round < 20000; ++round) {
    Bytes d;
    if (round % 2 == 0) {
      d = RandomBytes(rng, 200);
    } else {
      Bytes data = RandomBytes(rng, 130);
      // Byte 2 of an object report is its object count. After it, 130 bytes leave room for 12
      // entries of 10 bytes, so counts up to 20 give both reports that fit and reports that claim
      // too much. The min keeps the index valid for data of one or two bytes.
      if (!data.empty() && Pick(rng, 0, 1)) data[std::min<size_t>(2, data.size() - 1)] = static_cast<uint8_t>(Pick(rng, 0, 20));
      d = encoder.Frame(answers[Pick(rng, 0, sizeof(answers) - 1)], data);
      if (Pick(rng, 0, 3) == 0 && d.size() > 2) d.resize(static_cast<size_t>(Pick(rng, 0, static_cast<int>(d.size()))));
    }
    // Exactly as long as the datagram: nothing past it may be read.
    std::unique_ptr<BYTE[]> exact(new BYTE[d.empty() ? 1 : d.size()]);
    if (!d.empty()) std::memcpy(exact.get(), d.data(), d.size());
    link.ReceivedRadarData(exact.get(), static_cast<int>(d.size()), 0x7F000001, udpradar::kPort);
  }
}

TEST(RadarFuzz, UdpRadarDatagrams) {
  RadarStation station(1);
  CLocalInfoSet& s = *station.set;
  std::snprintf(s.m_pCcuConfigSet->RADAR_IP[0], 32, "127.0.0.1");
  std::snprintf(s.m_pCcuConfigSet->RADAR_IP[1], 32, "127.0.0.1");
  s.m_RadarUtNew.UT_DETECT_LENGTH = s.m_RadarUtNew.UT_DETECT_LENGTH2 = 25;
  RecordingSink sink;
  CountingLists lists;
  {
    CUtelRadarLink first(0, &s, &sink, nullptr, &lists);
    first.Prepare();
    FuzzUdp(first, 1, false, 77);
    CUtelRadarLink second(1, &s, &sink, nullptr, &lists);
    second.Prepare();
    FuzzUdp(second, 1, false, 78);
  }
  // The kind is set before the link is built because kind 3 uses the wide entries, and the encoder
  // has to match. The seeds become 81 and 82, apart from the 77 and 78 above.
  for (int kind : {2, 3}) {
    s.RADAR_KIND = kind;
    CUtelRadarNewLink link(&s, &sink, nullptr, &lists);
    link.Prepare();
    FuzzUdp(link, 2, kind == 3, 79 + static_cast<uint32_t>(kind));
  }
  // No number of triggers is required; the test passes when no frame makes a link crash or trips
  // the sanitizer.
  SUCCEED() << sink.Count() << " triggers";
}

}  // namespace
