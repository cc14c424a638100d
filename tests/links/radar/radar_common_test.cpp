// What the radar links share: speed rounding, the trigger payload, the records of
// RADARPROCESSINFO and the memory of triggered vehicles.
#include "links/radar/radar_common.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/clock.h"

namespace {

TEST(RadarCommon, SpeedsRoundHalvesUpwardThenTruncate) {
  struct Case {
    double kmh;
    int whole;
  } cases[] = {{9.5, 10}, {9.49, 9}, {100.08, 100}, {2.5, 3}, {-2.5, -2}, {-2.6, -3}, {0.0, 0}};
  for (const Case& c : cases) EXPECT_EQ(radar::WholeKmh(c.kmh), c.whole) << c.kmh;
}

TEST(RadarCommon, TriggerPayloadCarriesMetresAndHundredths) {
  bool clamped = true;
  RadarSpeedTrigger t = radar::MakeSpeedTrigger(1, 87, 24.625, 0x1A5, &clamped);
  EXPECT_EQ(t.byLane, 1);
  EXPECT_EQ(t.bySpeed, 87);
  EXPECT_EQ(t.byDistance, 24);
  EXPECT_EQ(t.byDistanceCm, 62);
  EXPECT_EQ(t.byTrackId, 0xA5);
  EXPECT_FALSE(clamped);
  // 24.3 held in single precision lies just below 24.3.
  t = radar::MakeSpeedTrigger(2, 50, 24.3f, 7, &clamped);
  EXPECT_EQ(t.byDistance, 24);
  EXPECT_EQ(t.byDistanceCm, 29);
}

TEST(RadarCommon, SpeedsAndDistancesBeyondAByteAreClampedNotWrapped) {
  bool clamped = false;
  RadarSpeedTrigger t = radar::MakeSpeedTrigger(1, 260, 24.0, 3, &clamped);
  EXPECT_EQ(t.bySpeed, 255);  // 260 would wrap to 4 km/h
  EXPECT_TRUE(clamped);
  t = radar::MakeSpeedTrigger(1, 255, 24.0, 3, &clamped);
  EXPECT_EQ(t.bySpeed, 255);
  EXPECT_FALSE(clamped);
  t = radar::MakeSpeedTrigger(1, 90, 300.5, 3, &clamped);
  EXPECT_EQ(t.byDistance, 255);
  EXPECT_TRUE(clamped);
}

class RadarRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    blocks_ = std::make_unique<RadarProcessInfo[]>(2);
    records_.Attach(blocks_.get(), 2 * sizeof(RadarProcessInfo));
  }
  std::unique_ptr<RadarProcessInfo[]> blocks_;
  radar::CRadarRecords records_;
};

TEST_F(RadarRecordsTest, SixteenBitIdsLandOnTheirLowByteAndATakeoverIsReported) {
  ASSERT_EQ(records_.Blocks(), 2);
  int previous = -1;
  ASSERT_TRUE(records_.Reset(0, 44, &previous));
  EXPECT_EQ(previous, 0);
  ASSERT_TRUE(records_.Write(0, 44, 1, 1, 80.f, 24.f, 1));
  // Track 300 comes back from the DTU as byte 44: it takes record 44 and says whose it was.
  ASSERT_TRUE(records_.Reset(0, 300, &previous));
  EXPECT_EQ(previous, 44);
  ASSERT_TRUE(records_.Write(0, 300, 1, 1, 70.f, 25.f, 1));
  const RadarObjectRecord r44 = blocks_[0].record[44];  // an aligned copy of the packed record
  EXPECT_EQ(r44.nObjectNo, 300u);
  EXPECT_EQ(r44.fSpeed[0], 70.f);
  // Track 65535 stays inside the block.
  ASSERT_TRUE(records_.Reset(1, 65535, &previous));
  ASSERT_TRUE(records_.Write(1, 65535, 2, 1, 1.f, 1.f, 1));
  const RadarObjectRecord r255 = blocks_[1].record[255];
  EXPECT_EQ(r255.nObjectNo, 65535u);
}

TEST_F(RadarRecordsTest, SamplesStopAtTheHundredthAndMissingBlocksAreRefused) {
  records_.Reset(0, 9);
  for (int i = 1; i <= 130; ++i) records_.Write(0, 9, 1, i, static_cast<float>(i), 20.f, i);
  const RadarObjectRecord r = blocks_[0].record[9];
  EXPECT_EQ(r.nSampleCount, 100u);
  EXPECT_EQ(r.fSpeed[99], 100.f);
  EXPECT_EQ(r.fPosition[99], 20.f);
  // The block of camera three does not exist here.
  EXPECT_FALSE(records_.Reset(2, 9));
  EXPECT_FALSE(records_.Write(2, 9, 1, 1, 1.f, 1.f, 1));
  EXPECT_FALSE(records_.Write(-1, 9, 1, 1, 1.f, 1.f, 1));
}

TEST(RadarSentMemory, HoldsSeveralVehiclesPerLaneAndForgetsWithTime) {
  platform::FakeClock clock(platform::MakeSystemTime(2025, 3, 4, 10, 0, 0));
  platform::SetCurrentClock(&clock);
  {
    radar::CRadarSentMemory memory;
    memory.Remember(0, 5);
    memory.Remember(0, 6);  // another vehicle passes between two reports of 5
    EXPECT_TRUE(memory.Contains(0, 5));
    EXPECT_TRUE(memory.Contains(0, 6));
    EXPECT_FALSE(memory.Contains(1, 5));
    EXPECT_EQ(memory.Last(0), 6);
    for (int id = 10; id < 10 + radar::CRadarSentMemory::kPerLane; ++id) memory.Remember(0, id);
    EXPECT_FALSE(memory.Contains(0, 5));  // pushed out by eight later vehicles
    memory.Remember(1, 7);
    memory.Forget(7);
    EXPECT_FALSE(memory.Contains(1, 7));
    memory.Remember(1, 8);
    clock.Advance(radar::CRadarSentMemory::kForgetMs);
    EXPECT_FALSE(memory.Contains(1, 8));
  }
  platform::SetCurrentClock(nullptr);
}

}  // namespace
