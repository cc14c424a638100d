// The Byda radar link: its per-track step on a fixture station, and the whole link over
// TCP against the simulated tracking radar, with the clock in the test's hand.
#include "links/radar/byda_radar_link.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/window.h"
#include "radar_fixture.h"
#include "radar_sims.h"
#include "support/recording_window.h"
#include "ui/wnd.h"

namespace {

using radartest::RadarStation;
using radartest::RecordingLists;
using radartest::RecordingSink;
using radartest::RecordingView;

// A track in lane 1 (x 1.75 m) or lane 2 (x -1.75 m) at y/8 m, approaching at kmh with
// the fixture's ratio 3.6 (m/s to km/h).
trackEntry Track(int id, int lane, int y8, double kmh, int status = 0) {
  trackEntry t{};
  t.wTrackID = static_cast<WORD>(id);
  t.sXPos = static_cast<SHORT>(lane == 1 ? 14 : lane == 2 ? -14 : 80);
  t.sYPos = static_cast<SHORT>(y8);
  // The cast drops the fraction: 80 km/h gives -177.8, stored as -177. That is 22.125 m/s or 79.65
  // km/h, which the link's rounding brings back to 80.
  t.sYVel = static_cast<SHORT>(-kmh / 3.6 * 8);
  t.wStatus = static_cast<WORD>(status);
  return t;
}

// Lane 1 lies between 0 and 3.5 m and lane 2 between -3.5 and 0 m, for both radars. A detection
// length of 25 m gives a trigger window from 24 m inclusive to 26 m exclusive, and the positions
// in the tests are chosen around it.
void SetUpByda(CLocalInfoSet& s) {
  s.RADAR_KIND = 0;
  s.ENF_THREAD_CNT = 1;
  s.RADAR_LINE[0] = s.RADAR2_LINE[0] = -3.5f;
  s.RADAR_LINE[1] = s.RADAR2_LINE[1] = 0.0f;
  s.RADAR_LINE[2] = s.RADAR2_LINE[2] = 3.5f;
  s.RADAR_DETECT_LENGTH_SET = s.RADAR_DETECT_LENGTH_SET2 = 25;
  s.RADAR_DETECT_LENGTH_B1 = s.RADAR_DETECT_LENGTH_B2 = 25;
  s.SPEED_AVG_CHECK = 0;
  s.RADAR_STATUS = 1;
  s.m_pLocalMemorySet->RADAR_SPD_RATIO_1 = 3.6f;
  s.m_pLocalMemorySet->RADAR_SPD_RATIO_2 = 3.6f;
  s.m_bContImage[0] = s.m_bContImage[1] = 0;
}

// Calls ProcessTrack directly after Prepare, without Start, so results can be checked as soon as
// the call returns. The link is given plain pointers to the members above it; being declared last,
// it is destroyed first.
class BydaStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUpByda(*station_.set);
    link_ = std::make_unique<CBydaRadarLink>(0, station_.set.get(), &sink_, station_.files.get(), &view_, &lists_);
    link_->Prepare();
  }
  RadarStation station_{2};
  RecordingSink sink_;
  RecordingView view_;
  RecordingLists lists_;
  std::unique_ptr<CBydaRadarLink> link_;
};

TEST_F(BydaStepTest, OnlyTracksInsideTheTriggerWindowAreSent) {
  struct Case {
    int y8;
    bool sent;
  } cases[] = {{191, false}, {192, true}, {207, true}, {208, false}};  // 23.875, 24.0, 25.875, 26.0 m
  // Each case takes a new track number, because a vehicle once sent is remembered: with one shared
  // number, 207 would not be sent after 192.
  int id = 1;
  for (const Case& c : cases) {
    sink_.Clear();
    link_->ProcessTrack(0, Track(id++, 1, c.y8, 90));
    EXPECT_EQ(sink_.Count(), c.sent ? 1u : 0u) << c.y8;
  }
}

TEST_F(BydaStepTest, TenScansOfOneTrackGiveOneTriggerAndTenSamples) {
  // The distance falls from 24.5 m to 23.375 m. Scans 0 to 4 (196 to 192) are inside the trigger
  // window and only the first of them sends; scans 5 to 9 are past it but still add samples to the
  // record.
  for (int scan = 0; scan < 10; ++scan) link_->ProcessTrack(0, Track(7, 1, 196 - scan, 90));
  const auto sent = sink_.All();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].link, 1);
  EXPECT_EQ(sent[0].trigger.byLane, 1);
  EXPECT_EQ(sent[0].trigger.bySpeed, 90);
  EXPECT_EQ(sent[0].trigger.byTrackId, 7);
  const RadarObjectRecord& r = station_.Record(0, 7);
  EXPECT_EQ(r.nLane, 1u);
  EXPECT_EQ(r.nObjectNo, 7u);
  EXPECT_EQ(r.nSampleCount, 10u);
  EXPECT_FLOAT_EQ(r.fSpeed[9], 90.f);
  EXPECT_FLOAT_EQ(r.fPosition[0], 24.5f);
  EXPECT_FLOAT_EQ(r.fPosition[9], 23.375f);
  // The trigger is shown in the main view and in the lane's list.
  ASSERT_EQ(view_.All().size(), 1u);
  EXPECT_EQ(view_.All()[0].place, 1);
  ASSERT_EQ(lists_.Rows(IDC_BYDA_LANE1_LIST).size(), 1u);
  EXPECT_EQ(lists_.Rows(IDC_BYDA_LANE1_LIST)[0][2], "7");
}

// The hundredths are cut off, not rounded: 0.625 gives 62 and 0.875 gives 87, where rounding would
// give 63 and 88.
TEST_F(BydaStepTest, PayloadCarriesWholeMetresAndHundredths) {
  link_->ProcessTrack(0, Track(3, 1, 197, 60));  // 24.625 m
  link_->ProcessTrack(0, Track(4, 1, 199, 60));  // 24.875 m
  const auto sent = sink_.All();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].trigger.byDistance, 24);
  EXPECT_EQ(sent[0].trigger.byDistanceCm, 62);
  EXPECT_EQ(sent[1].trigger.byDistanceCm, 87);
}

TEST_F(BydaStepTest, SpeedBoundaryAtTenKilometresAnHour) {
  link_->ProcessTrack(0, Track(1, 1, 196, 0));
  trackEntry slow = Track(2, 1, 196, 0);
  // Written straight into the field, because -21 and -22 are neighbouring steps of an eighth of a
  // metre per second. The limit applies to the rounded speed: 9.45 becomes 9 and is held back,
  // while 9.9 becomes 10 and is sent.
  slow.sYVel = -21;  // 2.625 m/s x 3.6 = 9.45 km/h
  link_->ProcessTrack(0, slow);
  EXPECT_EQ(sink_.Count(), 0u);
  trackEntry ten = Track(3, 1, 196, 0);
  ten.sYVel = -22;  // 9.9 km/h rounds to 10
  link_->ProcessTrack(0, ten);
  EXPECT_EQ(sink_.Count(), 1u);
}

// With a memory of only the last vehicle sent, 5 and 6 would push each other out and be sent on
// every scan, eight triggers in all. The positions, 205 down to 197, are all inside the window, so
// only the memory holds the repeats back.
TEST_F(BydaStepTest, TwoVehiclesPassingInTurnsAreEachSentOnce) {
  // Vehicles 5 and 6 share lane 1 and are reported in turns inside the window.
  for (int scan = 0; scan < 4; ++scan) {
    link_->ProcessTrack(0, Track(5, 1, 205 - scan, 80));
    link_->ProcessTrack(1, Track(6, 1, 200 - scan, 80));
  }
  const auto sent = sink_.All();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].trigger.byTrackId, 5);
  EXPECT_EQ(sent[1].trigger.byTrackId, 6);
}

// At 24.5 m and 80 km/h this track would be sent with status 0, so the status alone decides. It
// keeps the track out of the records as well: no sample is written.
TEST_F(BydaStepTest, StatusNotZeroIsLoggedAndNeverSent) {
  for (int scan = 0; scan < 3; ++scan) link_->ProcessTrack(0, Track(8, 1, 196, 80, 1));
  EXPECT_EQ(sink_.Count(), 0u);
  EXPECT_EQ(station_.Record(0, 8).nSampleCount, 0u);
  EXPECT_NE(station_.SystemLog().find("[Radar1] "), std::string::npos);
}

// A vehicle refused because its camera does not detect must not be remembered as sent, or it would
// be lost when detection starts. The log has to remember more than one vehicle too, since 9 and 10
// alternate and each may be named only once.
TEST_F(BydaStepTest, StoppedDetectionRetriesTheTrackOnItsNextScan) {
  station_.set->m_nDetectStart[0] = 0;
  for (int scan = 0; scan < 3; ++scan) {
    link_->ProcessTrack(0, Track(9, 1, 205 - scan, 80));
    link_->ProcessTrack(1, Track(10, 1, 200 - scan, 80));
  }
  EXPECT_EQ(sink_.Count(), 0u);
  // Each vehicle is named once in the system log while its camera does not detect.
  const std::string tail = " (speed 80) crossed the trigger line while its camera does not detect";
  EXPECT_EQ(station_.LogCount("[Radar1] lane 1 object 9" + tail), 1u) << station_.SystemLog();
  EXPECT_EQ(station_.LogCount("[Radar1] lane 1 object 10" + tail), 1u) << station_.SystemLog();
  station_.set->m_nDetectStart[0] = 1;
  link_->ProcessTrack(0, Track(9, 1, 202, 80));
  ASSERT_EQ(sink_.Count(), 1u);
  EXPECT_EQ(sink_.All()[0].trigger.byTrackId, 9);
}

// One camera refuses lane 2, two cameras with two threads refuse it as well, and two cameras with
// one thread let it through. The track number changes each time, so that an earlier attempt cannot
// influence the next.
TEST_F(BydaStepTest, LaneTwoNeedsASecondCameraAndOneThread) {
  station_.set->ENF_CAMERA_CNT = 1;
  link_->ProcessTrack(0, Track(11, 2, 196, 80));
  EXPECT_EQ(sink_.Count(), 0u);
  station_.set->ENF_CAMERA_CNT = 2;
  station_.set->ENF_THREAD_CNT = 2;
  link_->ProcessTrack(0, Track(12, 2, 196, 80));
  EXPECT_EQ(sink_.Count(), 0u);
  station_.set->ENF_THREAD_CNT = 1;
  link_->ProcessTrack(0, Track(13, 2, 196, 80));
  ASSERT_EQ(sink_.Count(), 1u);
  EXPECT_EQ(sink_.All()[0].trigger.byLane, 2);
  EXPECT_EQ(station_.Record(1, 13).nSampleCount, 1u);
  EXPECT_EQ(view_.All()[0].place, 2);
}

TEST_F(BydaStepTest, WideTrackNumbersKeepToTheBlockAndComeBackByTheirLowByte) {
  link_->ProcessTrack(0, Track(44, 1, 180, 80));   // recorded, not yet in the trigger window
  // 300 is 256 + 44, so both tracks share record 44. The trigger carries only the low byte, 44,
  // but the record keeps the full 300, which tells the two apart.
  link_->ProcessTrack(1, Track(300, 1, 196, 80));  // takes record 44 over
  ASSERT_EQ(sink_.Count(), 1u);
  EXPECT_EQ(sink_.All()[0].trigger.byTrackId, 300 & 0xFF);
  EXPECT_EQ(station_.Record(0, 44).nObjectNo, 300u);
  EXPECT_EQ(link_->RecordTakeovers(), 1u);
  EXPECT_NE(station_.SystemLog().find("record 44 of track 44 taken by track 300"), std::string::npos);
}

TEST_F(BydaStepTest, RadarTwoSendsOnTheFourthLinkWithItsOwnLengths) {
  CBydaRadarLink two(1, station_.set.get(), &sink_, station_.files.get(), &view_, &lists_);
  two.Prepare();
  // Changed after Prepare and still obeyed, so the length is read when a track is processed. At 30
  // m the window starts at 29 m: 24.5 m would suit the 25 m of radar 1 but is refused here, and
  // 29.5 m is sent.
  station_.set->RADAR_DETECT_LENGTH_B1 = 30;
  two.ProcessTrack(0, Track(21, 1, 196, 80));  // 24.5 m: outside radar 2's window
  EXPECT_EQ(sink_.Count(), 0u);
  two.ProcessTrack(0, Track(22, 1, 236, 80));  // 29.5 m
  ASSERT_EQ(sink_.Count(), 1u);
  EXPECT_EQ(sink_.All()[0].link, 3);
}

// ---------------------------------------------------------------------------------------
// The link over TCP, against the simulated radar, with the fake clock.

class BydaLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake clock is made current before the loop and the link exist, so the link's timers run
    // on it and move only when a test advances it.
    platform::SetCurrentClock(&clock_);
    SetUpByda(*station_.set);
    std::snprintf(station_.set->m_pCcuConfigSet->RADAR_IP[0], 32, "127.0.0.1");
    std::string error;
    ASSERT_TRUE(radar_.Start(0, &error)) << error;
    loop_ = std::make_unique<platform::MessageThread>();
    link_ = std::make_unique<CBydaRadarLink>(0, station_.set.get(), &sink_, station_.files.get(), &view_, &lists_,
                                             radar_.port());
    ASSERT_TRUE(link_->Start(loop_->loop()));
  }
  void TearDown() override {
    // The link is stopped and destroyed while the loop it runs on still exists. The clock is taken
    // out last, because the global pointer refers to a member of this fixture.
    link_->Stop();
    link_.reset();
    loop_.reset();
    radar_.Stop();
    EXPECT_TRUE(radar_.Problems().empty()) << radar_.Problems().front();
    platform::SetCurrentClock(nullptr);
  }
  // Moves the clock on and waits until the link has handled the timer's tick.
  void Tick(UINT timer, UINT ms) {
    // The count is read before the clock moves; read afterwards it could already include the tick,
    // and the wait would never see it grow.
    const uint64_t before = link_->TimerTicks(timer);
    clock_.Advance(ms);
    ASSERT_TRUE(tvtest::WaitFor([&] { return link_->TimerTicks(timer) > before; }));
  }
  // Runs the start timer and the one-second wait: connected, asked, answered.
  void Connect() {
    Tick(CBydaRadarLink::kStartTimer, CBydaRadarLink::kStartMs);
    ASSERT_TRUE(radar_.WaitForConnections(1, 5000));
    ASSERT_TRUE(link_->Connected());
    Tick(CBydaRadarLink::kStepTimer, CBydaRadarLink::kStepMs);
    ASSERT_TRUE(radar_.WaitForCommand(byda::kCmdConnRequest, 1, 5000));
    ASSERT_TRUE(tvtest::WaitFor([&] { return link_->ConnectState() == 2; }));
  }
  std::vector<sim::TcpRadarSimulator::Track> Tracks(int id, int y8) {
    sim::TcpRadarSimulator::Track t{};
    t.id = static_cast<uint16_t>(id);
    t.x8 = 14;
    t.y8 = static_cast<int16_t>(y8);
    t.vy8 = -200;  // 25 m/s, 90 km/h
    return {t};
  }

  platform::FakeClock clock_{platform::MakeSystemTime(2025, 5, 6, 14, 30, 0)};
  RadarStation station_{1};
  RecordingSink sink_;
  RecordingView view_;
  RecordingLists lists_;
  sim::TcpRadarSimulator radar_;
  std::unique_ptr<platform::MessageThread> loop_;
  std::unique_ptr<CBydaRadarLink> link_;
};

TEST_F(BydaLinkTest, ConnectsOnceDetectionRunsAndTurnsScansIntoTriggers) {
  station_.set->m_nDetectStart[0] = 0;
  Tick(CBydaRadarLink::kStartTimer, CBydaRadarLink::kStartMs);
  // The start timer has been handled, yet nothing is connected while detection is off. The timer
  // keeps ticking, which is why Connect can wait for it again.
  EXPECT_EQ(radar_.Connections(), 0);
  station_.set->m_nDetectStart[0] = 1;
  Connect();
  // From 200 down to 191, or 25.0 m to 23.875 m: nine scans inside the window and one past it give
  // one trigger but ten samples.
  for (int y8 = 200; y8 > 190; --y8) ASSERT_TRUE(radar_.SendScan(Tracks(17, y8)));
  ASSERT_TRUE(tvtest::WaitFor([&] { return link_->ScanNumber() == 10; }));
  ASSERT_EQ(sink_.Count(), 1u);
  EXPECT_EQ(sink_.All()[0].trigger.byTrackId, 17);
  EXPECT_EQ(station_.Record(0, 17).nSampleCount, 10u);
}

TEST_F(BydaLinkTest, AScanSplitOverManyReadsIsGatheredFirst) {
  Connect();
  ASSERT_TRUE(radar_.SendScanInPieces(Tracks(4, 196), 5));
  ASSERT_TRUE(tvtest::WaitFor([&] { return link_->ScanNumber() == 1; }));
  EXPECT_EQ(sink_.Count(), 1u);
  EXPECT_TRUE(lists_.HasText(IDC_BYDA_TRACK_DATA, "[Scan 0] No of tracks: 1"));
}

TEST_F(BydaLinkTest, EveryThirtyFirstPacketAsksForTheConnectionState) {
  Connect();
  // Empty scans count as packets too. The answer to the connection request has already arrived, so
  // thirty scans without a state check show that this answer is not one of the thirty-one.
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(radar_.SendScan({}));
  ASSERT_TRUE(tvtest::WaitFor([&] { return link_->ScanNumber() == 30; }));
  EXPECT_EQ(radar_.CountCommand(byda::kCmdStateCheck), 0u);
  ASSERT_TRUE(radar_.SendScan({}));
  EXPECT_TRUE(radar_.WaitForCommand(byda::kCmdStateCheck, 1, 5000));
}

TEST_F(BydaLinkTest, APacketWithAWrongCheckCountsAsLifeButIsNotExamined) {
  Connect();
  // Only the next packet is broken. Both packets raise ScanNumber, so the track numbers 6 and 7
  // show which one was examined.
  radar_.BreakNextCheck();
  ASSERT_TRUE(radar_.SendScan(Tracks(6, 196)));
  ASSERT_TRUE(radar_.SendScan(Tracks(7, 196)));
  ASSERT_TRUE(tvtest::WaitFor([&] { return link_->ScanNumber() == 2; }));
  ASSERT_EQ(sink_.Count(), 1u);
  EXPECT_EQ(sink_.All()[0].trigger.byTrackId, 7);
}

TEST_F(BydaLinkTest, AnnouncedTracksBeyondThePacketAreNotRead) {
  Connect();
  ASSERT_TRUE(radar_.SendScan(Tracks(8, 196), 5 + 258));  // announces 258, carries 1
  ASSERT_TRUE(tvtest::WaitFor([&] { return link_->ScanNumber() == 1; }));
  EXPECT_EQ(sink_.Count(), 1u);
  EXPECT_TRUE(lists_.HasText(IDC_BYDA_TRACK_DATA, "No of tracks: 258"));
}

TEST_F(BydaLinkTest, ParameterLoadsAreShown) {
  Connect();
  SendMessage(link_->hwnd(), WM_COMMAND, IDC_BYDA_INSTALL_LOAD, 0);
  ASSERT_TRUE(tvtest::WaitFor([&] { return lists_.HasText(IDC_BYDA_PARAM_DATA, "[Load - Install]"); }));
  EXPECT_TRUE(lists_.HasText(IDC_BYDA_PARAM_DATA,
                             "[Load - Install] H: 6.5 m, D: 3.0 m, A(Pit): 12.0 deg, A(Azi): -1.5 deg, A(Roll): 0.5 "
                             "deg, Dir: 1"));
  SendMessage(link_->hwnd(), WM_COMMAND, IDC_BYDA_LANE_LOAD, 0);
  // Waiting for lane 6 makes sure that the lanes before it are listed. Lane 2 starts at -3.50 m
  // and is 3.50 m wide, the same strip that SetUpByda gives it.
  ASSERT_TRUE(tvtest::WaitFor([&] { return lists_.HasText(IDC_BYDA_PARAM_DATA, "[Load - Lane6]"); }));
  EXPECT_TRUE(lists_.HasText(IDC_BYDA_PARAM_DATA, "[Load - Lane2] En: 1, Type: 1, Dir: 1, StPos: -3.50 m, W: 3.50 m"));
  SendMessage(link_->hwnd(), WM_COMMAND, IDC_BYDA_DETECT_LOAD, 0);
  ASSERT_TRUE(tvtest::WaitFor(
      [&] { return lists_.HasText(IDC_BYDA_PARAM_DATA, "[Load - Detection] Detection Line: 25.0 m"); }));
}

TEST_F(BydaLinkTest, ASilentRadarIsReconnectedOnTheThirdAliveTick) {
  Connect();
  // Silence begins after Connect, so the packets of the start still count as life. The first alive
  // tick uses that up, and the next two are misses.
  radar_.SetSilent(true);
  // The start's own connect and request took 6 s of the first minute.
  Tick(CBydaRadarLink::kAliveTimer, CBydaRadarLink::kAliveMs - 6000);  // clears the flag of the start
  Tick(CBydaRadarLink::kAliveTimer, CBydaRadarLink::kAliveMs);         // first miss
  EXPECT_EQ(link_->AliveMisses(), 1);
  EXPECT_EQ(radar_.CountCommand(byda::kCmdConnEnd), 0u);
  Tick(CBydaRadarLink::kAliveTimer, CBydaRadarLink::kAliveMs);  // second miss: connection end
  ASSERT_TRUE(radar_.WaitForCommand(byda::kCmdConnEnd, 1, 5000));
  Tick(CBydaRadarLink::kStepTimer, CBydaRadarLink::kStepMs);  // disconnect
  Tick(CBydaRadarLink::kStepTimer, CBydaRadarLink::kStepMs);  // connect again
  ASSERT_TRUE(radar_.WaitForConnections(2, 5000));
  // Reconnecting takes three step ticks: disconnect, connect, request. The simulator's counts run
  // on from the first connection, hence 2.
  Tick(CBydaRadarLink::kStepTimer, CBydaRadarLink::kStepMs);  // connection request
  ASSERT_TRUE(radar_.WaitForCommand(byda::kCmdConnRequest, 2, 5000));
  EXPECT_EQ(link_->Reconnects(), 1u);
  EXPECT_NE(station_.SystemLog().find("[Radar1] Alive new Connection !!"), std::string::npos);
}

TEST_F(BydaLinkTest, AClosingRadarLeavesTheLinkDisconnected) {
  Connect();
  radar_.CloseConnection();
  // No clock advance is needed, because the link learns of the closing from the socket and not
  // from a missed alive tick.
  EXPECT_TRUE(tvtest::WaitFor([&] { return !link_->Connected(); }));
}

}  // namespace
