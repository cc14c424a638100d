// The decision engine's reports: the local status block, the notices to the companion
// programs, the bus-lane and lane texts and the hourly counts.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "decision/decision_station.h"

using decisiontest::DecisionStation;

namespace {

class Status : public ::testing::Test {
 protected:
  // The speed fixture: one camera, its lane 1 in mode 3 unless changed.
  void Build(const std::string& variant = "speed") {
    st = std::make_unique<DecisionStation>(variant);
    st->UseSizes(64, 48, 32, 16);
    e = &st->Make();
  }
  LocalStatusInfo& Block() { return *st->blocks.c_LocalStatusMMF; }
  void LaneMode(int cam, int mode) { st->set.ENFORCE_MODE[st->set.nCamLoopChasun[cam] - 1] = mode; }

  std::unique_ptr<DecisionStation> st;
  CViolationVehicle* e = nullptr;
};

TEST_F(Status, TheLocalStatusBlockCarriesTheCamerasOfTheStationOnly) {
  Build();
  LaneMode(0, 1);
  std::memset(&Block(), 0xEE, sizeof(LocalStatusInfo));
  TrackShareInfo& track = st->blocks.c_TrackShareMMF[0];
  track.nCarSpeedCount = 7;
  track.nTailGateCount = 9;
  st->view.Counters(0).nCountC[1] = 11;  // the second set on a speed station
  st->view.Counters(0).nCountC[0] = 99;
  st->view.Counters(0).nDarkPlateCount = 3;
  e->DisplayLaneTypeStatus(0);
  const LocalStatusInfo& b = Block();
  EXPECT_EQ(std::string(b.szLocalAddress, 5), "S5678");
  EXPECT_EQ(b.byEnfCameraCnt, 1);
  EXPECT_EQ(b.byCarSpeedLimit, st->set.CAR_SPEED_LIMIT);
  EXPECT_EQ(b.byLaneMode[0], 1);
  EXPECT_EQ(b.byLaneMode[1], 0xEE);  // no second camera
  EXPECT_EQ(b.byTargetLane[0], st->set.TARGET_LANE[0]);
  EXPECT_EQ(b.byLoopLane[0][0], 1);
  EXPECT_EQ(b.byRoadLane[0][2], 3);
  EXPECT_EQ(+b.nPanPreset[0][0], st->set.m_pCcuConfigSet->PAN_PRESET[0][0]);
  EXPECT_EQ(+b.nPanPreset[1][0], static_cast<INT>(0xEEEEEEEE));
  EXPECT_EQ(+b.nCountC[0], 11);
  EXPECT_EQ(+b.nDarkPlateCount[0], 3);
  EXPECT_EQ(+b.nTrackCountC[0], 7);
  EXPECT_EQ(+b.nTrackCountNext[0], 9);
  EXPECT_EQ(+b.nCountC[1], static_cast<INT>(0xEEEEEEEE));
  EXPECT_EQ(b.bySignLampType, 0xEE);  // a speed lane leaves the signal fields
  EXPECT_EQ(+b.nLampCountR, static_cast<INT>(0xEEEEEEEE));
}

TEST_F(Status, ASignalLaneFillsTheSignalFieldsAndTheLaneTextsFollowTheLaneKinds) {
  Build("redlight");
  LaneMode(0, 5);
  std::memset(&Block(), 0xEE, sizeof(LocalStatusInfo));
  std::memcpy(Block().szLaneText[1], "old text", 9);
  st->set.LANE_KIND[0] = 2;
  st->set.LANE_KIND[1] = 0;
  st->blocks.c_TrackShareMMF[0].nSignalFileCount[0] = 5;  // V
  st->blocks.c_TrackShareMMF[0].nLampKindCount[0] = 6;    // R
  e->DisplayLaneTypeStatus(0);
  const LocalStatusInfo& b = Block();
  EXPECT_EQ(b.byEnfCameraCnt, 2);
  EXPECT_EQ(b.bySignLampType, st->set.m_pLocalMemorySet->SIGNLAMP_TYPE);
  EXPECT_EQ(+b.nSignalCountV[0], 5);
  EXPECT_EQ(+b.nLampCountR, 6);
  EXPECT_STREQ(b.szLaneText[0], "직/좌회전차로");
  EXPECT_STREQ(b.szLaneText[1], "old text");  // a lane kind of 0 leaves the text
  EXPECT_EQ(+b.nTrackCountC[0], static_cast<INT>(0xEEEEEEEE));  // not a speed, bus or shoulder lane
}

TEST_F(Status, TheCompanionsHearTheNoticesUnlessTheMaintenanceProgramIsConnected) {
  Build();
  tvtest::RecordingWindow morvik{"Morvik"}, kestrav{"Kestrav"}, pellund{"Pellund"};
  e->DisplayLaneTypeStatus(1);
  EXPECT_EQ(morvik.Count(0x40F, 106, 0), 1u);
  EXPECT_EQ(kestrav.Count(0x40F, 106, 0), 1u);
  EXPECT_EQ(pellund.Count(0x40F, 106, 0), 0u);
  st->set.bConnectMaintTcp = 1;
  e->SendUserMessage(103);
  EXPECT_EQ(pellund.Count(0x40F, 103, 0), 1u);
  EXPECT_EQ(morvik.Count(0x40F, 103, 0), 0u);
}

TEST_F(Status, TheBusLaneTextAndTheDayTriggering) {
  Build();
  struct Case {
    int state, kind, night;
    const char* text;
    int trigger;
  };
  const Case cases[] = {
      {2, 2, 0, "  [버스전용 단속 중[종일] !] ", 1},
      {2, 1, 1, "  [버스전용 단속 중[주말] !] ", 0},  // at night the DTU's day triggering stays off
      {2, 7, 0, "  [버스전용 단속 중[검수] !] ", 1},
      {10, 0, 0, "  [달력 없음 -버스전용 해제-] ", 0},
  };
  for (const Case& k : cases) {
    st->set.nBusLaneState = k.state;
    st->set.nBusLaneStartKind = k.kind;
    st->set.nNightMode[0] = k.night;
    st->set.m_nTriggerType = 0;
    e->DisplayBusLaneStatus(0, 1);
    EXPECT_TRUE(st->view.Saw("title", k.text)) << k.text;
    EXPECT_EQ(st->set.m_nTriggerType, k.trigger) << k.text;
  }
  EXPECT_NE(st->SystemLog().find("[달력 없음 -버스전용 해제-]"), std::string::npos);
  const size_t titles = st->view.Count("title");
  st->set.nBusLaneState = 7;
  e->DisplayBusLaneStatus(0, 1);
  EXPECT_EQ(st->view.Count("title"), static_cast<int>(titles));
}

TEST_F(Status, TheLaneBannerAndTheHourlyCounts) {
  Build();
  LaneMode(0, 4);
  e->DisplayLaneModeInit(0, 1, 2);
  const auto texts = st->status.Texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0], "Lane: 2 [Loop: 1]");
  LaneMode(0, 1);
  st->view.Counters(0).nPassCount = 4;
  st->blocks.c_TrackShareMMF[0].nAllFileCount = 12;
  e->LogHourlyVehicleCount();
  const std::string log = st->SystemLog();
  EXPECT_NE(log.find("갓길단속 초기화 !! (Lane:2 [1])"), std::string::npos);
  EXPECT_NE(log.find("[ 정상 운영 모드 ]"), std::string::npos);
  EXPECT_NE(log.find("시간당 차량[BD_0] = C[0], F[0], R[0], Vol[12]_ C:0/T:0/B:0/K:0 [통과: 4]"), std::string::npos);
}

// The status reads the tracking block's counters under the block's lock; the track queue's
// head and tail in the same record belong to the track threads, which move them under a
// lock of their own while the status runs. The status copies the counters only (under
// ThreadSanitizer a copy of the whole record is reported as a race).
TEST_F(Status, TheStatusLeavesTheTrackQueuesHeadAndTailToTheirOwnLock) {
  Build();
  LaneMode(0, 3);
  TrackShareInfo& track = st->blocks.c_TrackShareMMF[0];
  track.nSignalFileCount[0] = 5;
  track.nLampKindCount[4] = 2;
  std::mutex queue_lock;  // stands for the track threads' own lock
  std::thread tracks([&] {
    for (int k = 0; k < 2000; ++k) {
      std::lock_guard<std::mutex> lock(queue_lock);
      track.queHead = static_cast<DWORD>(k % kQueueSlots);
      track.m_QueTail = static_cast<DWORD>((k + 5) % kQueueSlots);
    }
  });
  for (int k = 0; k < 20; ++k) {
    e->DisplayLaneTypeStatus(0);
    e->LogHourlyVehicleCount();
  }
  tracks.join();
  EXPECT_EQ(+Block().nSignalCountV[0], 5);
  EXPECT_EQ(+Block().nLampCountSE, 2);
}

}  // namespace
