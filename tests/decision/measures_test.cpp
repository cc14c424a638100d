// The measurements and rules both cameras' decisions share.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

#include "decision/decision_measures.h"
#include "decision/pan_tilt_calibration.h"
#include "links/radar/radar_common.h"
#include "settings/local_info_set.h"
#include "support/test_support.h"

namespace {

TEST(LoopMeasures, LengthAndDeviationFollowTheLoopTable) {
  struct Case {
    int speed, s1, s1d, s2, s2d, occ1, occ2, rect, version;
    int length, deviation;
    bool truck;
  } cases[] = {
      {100, 100, 0, 80, 0, 180, 200, 0, 1, 37, 11, false},  // mean 190: 52 dm - 15
      {100, 100, 0, 100, 0, 180, 200, 0, 1, 37, 0, false},
      {100, 80, 0, 100, 0, 180, 200, 0, 1, 37, 11, false},   // 100 - 200a/(a+b)
      {34, 34, 0, 34, 0, 9000, 9000, 0, 1, 0, 0, false},     // below 35 km/h: no length
      {35, 35, 0, 35, 0, 900, 900, 1, 2, 75, 0, true},     // 87 dm - 12
      {100, 100, 0, 90, 0, 300, 300, 7, 7, 83, 5, true},     // an unknown loop pair corrects nothing
      {100, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, false},            // no loop speeds, no deviation; length kept >= 0
  };
  for (const Case& c : cases) {
    const LoopMeasures m = MeasureLoopVehicle(c.speed, c.s1, c.s1d, c.s2, c.s2d, c.occ1, c.occ2, c.rect, c.version);
    EXPECT_EQ(m.length, c.length) << c.speed << " " << c.occ1;
    EXPECT_EQ(m.deviation, c.deviation) << c.s1 << "/" << c.s2;
    EXPECT_EQ(m.truck, c.truck);
  }
  // 66 dm sets the truck flag, 65 does not.
  EXPECT_TRUE(MeasureLoopVehicle(100, 0, 0, 0, 0, 293, 293, 7, 7).truck);   // 81
  EXPECT_EQ(MeasureLoopVehicle(36, 0, 0, 0, 0, 660, 660, 7, 7).length, 66);
  EXPECT_TRUE(MeasureLoopVehicle(36, 0, 0, 0, 0, 660, 660, 7, 7).truck);
  EXPECT_EQ(MeasureLoopVehicle(36, 0, 0, 0, 0, 651, 651, 7, 7).length, 65);
  EXPECT_FALSE(MeasureLoopVehicle(36, 0, 0, 0, 0, 651, 651, 7, 7).truck);
}

struct RadarFixture : ::testing::Test {
  RadarFixture() : block(std::make_unique<RadarProcessInfo>()) {
    std::memset(block.get(), 0, sizeof(RadarProcessInfo));
    set.SPEED_DIVATION_DIFF[0] = 10;
    for (int i = 1; i < 5; ++i) set.SPEED_DIVATION_DIFF[i] = 20 + i;
    set.SPEED_DATA_METER2 = 40;
    set.SPEED_AVG_METER = 10;
  }
  void Object(int id, std::initializer_list<float> speeds, float first_dist = 50.0f) {
    RadarObjectRecord& r = block->record[id];
    r.nObjectNo = static_cast<DWORD>(id);
    r.nSampleCount = static_cast<DWORD>(speeds.size());
    int i = 0;
    for (float s : speeds) {
      r.fSpeed[i] = s;
      r.fPosition[i] = first_dist - 2.0f * i;
      ++i;
    }
  }
  CLocalInfoSet set;
  std::unique_ptr<RadarProcessInfo> block;
};

TEST_F(RadarFixture, FiveSamplesGiveTheMeanOfTheEndsAndAnEndTooFarOffIsRefused) {
  Object(7, {45.0f, 44.0f, 43.0f, 42.0f, 41.0f});
  RadarSpeed r = DetermineRadarSpeed(block.get(), 7, 1, set, false);
  ASSERT_EQ(r.verdict, RadarVerdict::kAccepted);
  EXPECT_EQ(r.speed, 43);
  EXPECT_FLOAT_EQ(r.allowed, 4.5f);
  EXPECT_EQ(r.count, 5);
  Object(7, {45.0f, 44.0f, 43.0f, 42.0f, 40.0f});
  r = DetermineRadarSpeed(block.get(), 7, 1, set, false);
  EXPECT_EQ(r.verdict, RadarVerdict::kChangeTooLarge);  // 5.0 >= 4.5
}

TEST_F(RadarFixture, AllowedChangeBandsAndAverages) {
  EXPECT_EQ(RadarAllowedPercent(19.95f, set), 1000);
  EXPECT_EQ(RadarAllowedPercent(24.95f, set), 21);
  EXPECT_EQ(RadarAllowedPercent(25.0f, set), 22);
  EXPECT_EQ(RadarAllowedPercent(40.0f, set), 10);
  Object(3, {50.0f, 46.0f});
  RadarSpeed r = DetermineRadarSpeed(block.get(), 3, 1, set, false);
  ASSERT_EQ(r.verdict, RadarVerdict::kAccepted);
  EXPECT_FLOAT_EQ(r.change_percent, 8.0f);
  // SPEED_AVG_CHECK 2: the first speed, rounded or truncated.
  set.SPEED_AVG_CHECK = 2;
  Object(3, {61.7f, 61.0f});
  EXPECT_EQ(DetermineRadarSpeed(block.get(), 3, 1, set, false).speed, 62);
  EXPECT_EQ(DetermineRadarSpeed(block.get(), 3, 1, set, true).speed, 61);
  // SPEED_AVG_CHECK 3 with every sample nearer than the section: the first sample alone.
  set.SPEED_AVG_CHECK = 3;
  Object(3, {60.0f, 59.0f, 58.0f}, 20.0f);
  r = DetermineRadarSpeed(block.get(), 3, 1, set, false);
  ASSERT_EQ(r.verdict, RadarVerdict::kAccepted);
  EXPECT_EQ(r.speed, 60);
  EXPECT_FLOAT_EQ(r.end_dist, 20.0f);
  // Camera one's section comes from SPEED_DATA_METER1 (0 here: every sample counts).
  r = DetermineRadarSpeed(block.get(), 3, 0, set, false);
  EXPECT_EQ(r.speed, 59);
}

TEST_F(RadarFixture, RecordsThatCannotBeUsedAreRefused) {
  Object(5, {45.0f});
  set.RADAR_OBJECT_CNT = 1;
  EXPECT_EQ(DetermineRadarSpeed(block.get(), 5, 1, set, false).verdict, RadarVerdict::kSingleSample);
  set.RADAR_KIND = 1;
  RadarSpeed one = DetermineRadarSpeed(block.get(), 5, 1, set, false);
  EXPECT_EQ(one.verdict, RadarVerdict::kAccepted);
  block->record[5].nObjectNo = 6;
  EXPECT_EQ(DetermineRadarSpeed(block.get(), 5, 1, set, false).verdict, RadarVerdict::kObjectMismatch);
  block->record[5].nObjectNo = 5;
  for (DWORD n : {0u, 101u, 0xFFFFFFFFu}) {
    block->record[5].nSampleCount = n;
    EXPECT_EQ(DetermineRadarSpeed(block.get(), 5, 1, set, false).verdict, RadarVerdict::kBadSampleCount) << n;
  }
  Object(5, {45.0f, std::nanf("")});
  EXPECT_EQ(DetermineRadarSpeed(block.get(), 5, 1, set, false).verdict, RadarVerdict::kNotFinite);
  Object(5, {0.2f, 0.2f});
  EXPECT_EQ(DetermineRadarSpeed(block.get(), 5, 1, set, false).verdict, RadarVerdict::kNoSpeed);
  Object(5, {300.0f, 300.0f});
  EXPECT_EQ(DetermineRadarSpeed(block.get(), 5, 1, set, false).verdict, RadarVerdict::kOutOfRange);
  EXPECT_EQ(DetermineRadarSpeed(nullptr, 5, 1, set, false).verdict, RadarVerdict::kBadSampleCount);
}

// A radar link starts and fills one object's record over and over from its own thread
// while the decision reads it: every read sees a whole record, either just started (no
// samples) or with its samples, lane and count from one pass. A pass writes speed
// 40 + g % 50 in lane g % 2 + 1, so a lane that does not match the speeds, or speeds
// from two passes, show a record read half written.
TEST_F(RadarFixture, TheDecisionNeverReadsARecordHalfWritten) {
  tvtest::TempStationRoot root;  // the block's lock file
  set.SPEED_AVG_CHECK = 1;
  set.RADAR_OBJECT_CNT = 2;
  radar::CRadarRecords records;
  records.Attach(block.get(), sizeof(RadarProcessInfo));
  constexpr int kId = 7;
  constexpr int kPasses = 1500;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int g = 1; g <= kPasses; ++g) {
      records.Reset(0, kId);
      const float speed = 40.0f + static_cast<float>(g % 50);
      for (int i = 1; i <= 20; ++i) records.Write(0, kId, g % 2 + 1, i, speed, 50.0f - 0.5f * i, i);
    }
    done = true;
  });
  int reads = 0, whole = 0, torn = 0;
  while (!done) {
    const RadarSpeed r = DetermineRadarSpeed(block.get(), kId, 1, set, false);
    ++reads;
    if (r.verdict == RadarVerdict::kBadSampleCount && r.count == 0) continue;  // just started
    bool ok = r.verdict == RadarVerdict::kAccepted && r.record_id == kId && r.count >= 1 && r.count <= 20;
    for (int i = 0; ok && i < r.count; ++i) ok = r.samples[i] == r.samples[0];
    ok = ok && r.lane == static_cast<int>(r.samples[0] - 40.0f) % 2 + 1 && r.speed == static_cast<int>(r.samples[0]);
    if (ok) {
      ++whole;
    } else if (++torn <= 3) {
      ADD_FAILURE() << "half-written record: verdict " << static_cast<int>(r.verdict) << " count " << r.count
                    << " lane " << r.lane << " first " << r.samples[0] << " last " << r.samples[r.count > 0 ? r.count - 1 : 0];
    }
  }
  writer.join();
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  EXPECT_GT(whole, 0);
}

TEST(DeviationLimit, BandsBySpeed) {
  CLocalInfoSet set;
  auto ImageLimit = [&set](int speed) {
    return decision::ImageToleranceBand(speed, set.SPEED_DIVIATION_IMAGE[0], set.FILE_DIVIATION_IMAGE);
  };
  set.SPEED_DIVIATION_IMAGE[0] = 90;
  for (int i = 0; i < 8; ++i) set.FILE_DIVIATION_IMAGE[i] = i + 1;
  EXPECT_EQ(ImageLimit(9), 90);
  EXPECT_EQ(ImageLimit(10), 2);
  EXPECT_EQ(ImageLimit(14), 2);
  EXPECT_EQ(ImageLimit(39), 7);
  EXPECT_EQ(ImageLimit(44), 8);
  EXPECT_EQ(ImageLimit(45), 1);
  EXPECT_EQ(ImageLimit(255), 1);
}

TEST(DeviationLimit, TheImageSpeedAgainstTheMeasuredSpeed) {
  // 2.5 m in 150 ms is 60.0 km/h: 3.2 % below a measured 62.
  float kmh = 0;
  ASSERT_TRUE(CalcImageSpeed(1.0f, 2.5f, 0.150, &kmh));
  EXPECT_NEAR(kmh, 60.0f, 1e-4);
  const float rate = (kmh - 62.0f) / 62.0f * 100.0f;
  EXPECT_NEAR(rate, -3.2f, 0.05);
  // A deviation of -12.7 % counts as 12 (refused at a tolerance of 12, passed at 13).
  EXPECT_EQ(decision::DeviationByte(-12.7), 12);
}

TEST(PlateAgreement, ByTheShapeOfTheSecondBox) {
  const char a[] = "서울12가3456";  // 4 + 2 + 2 + 4 bytes
  char b[16];
  std::memcpy(b, a, 13);
  EXPECT_TRUE(PlateReadingsAgree(a, b, 0, 5.0, false, false));
  b[11] = '7';
  EXPECT_FALSE(PlateReadingsAgree(a, b, 0, 5.0, false, false));
  std::memcpy(b, a, 13);
  b[4] = '9';  // class number differs: only the wide form compares it
  EXPECT_FALSE(PlateReadingsAgree(a, b, 0, 5.0, false, false));
  EXPECT_TRUE(PlateReadingsAgree(a, b, 0, 4.75, false, false));
  EXPECT_FALSE(PlateReadingsAgree(a, b, 0, 4.75, true, false));  // strict: all 12 equal
  std::memcpy(b, a, 13);
  b[0] = '?';  // an unread region character of the second reading
  EXPECT_FALSE(PlateReadingsAgree(a, b, 0, 4.75, false, false));
  char c[16];
  std::memcpy(c, a, 13);
  c[1] = 'x';  // the first reading's region is not compared
  EXPECT_TRUE(PlateReadingsAgree(c, a, 0, 5.0, false, false));
}

TEST(EvidenceNames, DeviationSignForms) {
  EXPECT_EQ(EvidenceImageName("d:/x", 3, 4, 5, 6, 7, 8, 2, 62, 60.0f, -2.5f, "12가3456"),
            "d:/x/0304-050607008-2-062- 60.0--025-12가3456-E.jpg");
  EXPECT_EQ(EvidenceImageName("d:/x", 3, 4, 5, 6, 7, 8, 2, 62, 60.0f, 2.5f, "P"),
            "d:/x/0304-050607008-2-062- 60.0- 025-P-E.jpg");
  EXPECT_EQ(EvidenceImageName("d:/x", 3, 4, 5, 6, 7, 8, 2, 62, 60.0f, 0.0f, "P"),
            "d:/x/0304-050607008-2-062- 60.0- 000-P-E.jpg");
}

TEST(StopLineRecord, TwentySixBytesWithBigEndianNumbers) {
  StopLineFields f;
  f.year = 2024;
  f.month = 5;
  f.day = 6;
  f.hour = 7;
  f.minute = 8;
  f.second = 9;
  f.millisecond = 10;
  f.cameras = 2;
  f.violations = 1;
  f.waits = 2;
  f.lamp_cycle = 300;
  f.red_trigger_time = 5;
  f.cross_length = 2000;
  const auto r = BuildStopLineRecord(f);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data()), 17), "20240506070809010");
  EXPECT_EQ(r[17], 2);
  EXPECT_EQ(r[18], 1);
  EXPECT_EQ(r[19], 2);
  const BYTE tail[6] = {0x01, 0x2C, 0x00, 0x05, 0x07, 0xD0};
  EXPECT_EQ(std::memcmp(r.data() + 20, tail, 6), 0);
}

}  // namespace
