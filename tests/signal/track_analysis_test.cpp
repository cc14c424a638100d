// The vehicle tracker on the simulated junction (320 x 240) and on constructed frames.
#include "signal/track_analysis.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "support/test_support.h"
#include "track_fixture.h"

namespace {

using clsboard::JunctionScene;
using clsboard::SimVehicleSpec;
using clsboard::VehicleMove;

// The fixture's settings go in first, so a value a test assigns afterwards, such as START_DELAY or
// TH_DEG, overrides them.
std::unique_ptr<CTrackAnalysis> JunctionTracker(int lane = 0) {
  auto t = std::make_unique<CTrackAnalysis>();
  tracktest::ConfigureForJunction(*t, lane);
  return t;
}

// Drives the scene until the vehicle's front passes the loop at the stop line, then
// starts its track as the DTU trigger would (trigger 7, red, 1.00 s of red).
void StartAtTheLoop(tracktest::Feeder& feed, JunctionScene& scene, CTrackAnalysis& t, int vehicle) {
  // ASSERT_TRUE returns only from this helper: if the vehicle does not reach row 112 within the
  // limit, no request is made and the calling test goes on with a failure recorded.
  ASSERT_TRUE(feed.StepUntil([&] { return scene.VehicleAt(vehicle, feed.frame()).y >= 112; }, 200));
  t.AddStartRequest(t.m_nLane, 7, 1, 0, 100);
}

TEST(TrackStart, StartDelayCountsTheFramesAfterTheRequest) {
  struct Case {
    int delay;
    int active_after;
  };
  // Delays 0 and 1 both expect the track after one frame, since a request is served by a frame at
  // the earliest; from there the delay is the frame count, 3 giving 3.
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{3, 3}}) {
    JunctionScene scene;
    auto t = JunctionTracker();
    t->START_DELAY = c.delay;
    tracktest::Feeder feed(scene, *t);
    t->AddStartRequest(0, 3, 1, 0, 50);
    int frames = 0;
    // The cap of 10 ends the loop when no track starts; frames is then 10 and matches no case.
    while (!t->IsActive(0) && frames < 10) {
      feed.Step();
      ++frames;
    }
    EXPECT_EQ(frames, c.active_after) << "START_DELAY " << c.delay;
    EXPECT_EQ(t->m_nActiveList[0], 1);
    // This 3 is the trigger number passed to AddStartRequest, not the delay.
    EXPECT_EQ(t->m_nActiveList[1], 3);
  }
}

TEST(TrackStart, AFullRequestTableAndASixthTrackDropTheRequest) {
  JunctionScene scene;
  auto t = JunctionTracker();
  t->START_DELAY = 1000;  // requests stay pending
  // No frame is fed, so nothing leaves the table: 20 requests fit and the 21st is dropped at once.
  for (int i = 0; i < 21; ++i) t->AddStartRequest(0, i, 1, 0, 50);
  EXPECT_EQ(t->DroppedRequests(), 1u);

  auto u = JunctionTracker();
  u->START_DELAY = 0;
  tracktest::Feeder feed(scene, *u);
  // Six requests fit the table, so the limit met here is the one on running tracks: a single step
  // starts five, and the sixth counts in DroppedStarts, not in DroppedRequests.
  for (int i = 0; i < 6; ++i) u->AddStartRequest(0, 10 + i, 1, 0, 50);
  feed.Step();
  EXPECT_EQ(u->ActiveCount(), 5);
  EXPECT_EQ(u->DroppedStarts(), 1u);
}

TEST(TrackJunction, AVehicleDrivingThroughOnRedGivesOneRecordWithReasonOneAndEightImagesInOrder) {
  JunctionScene scene;
  SimVehicleSpec v;
  v.lane = 1;
  v.start_y = 60;
  v.speed = 3;
  const int id = scene.AddVehicle(v);
  auto t = JunctionTracker(0);
  tracktest::Feeder feed(scene, *t);
  StartAtTheLoop(feed, scene, *t, id);
  ASSERT_TRUE(feed.StepUntil([&] { return t->FinishReason() != 0; }, 120));
  EXPECT_EQ(t->FinishReason(), 1);
  TRACKRESULTINFO rec;
  // The callback copies the record out, so the checks below work on rec alone; once it is taken,
  // FinishReason reads 0 again.
  ASSERT_EQ(t->TakeOutput([&](const TRACKRESULTINFO& r, int) { std::memcpy(&rec, &r, sizeof(rec)); }), 1);
  EXPECT_EQ(+rec.nImageCount, 8);
  EXPECT_EQ(+rec.nTriggerIndex, 7);
  EXPECT_EQ(+rec.nLampState, 1);
  EXPECT_EQ(+rec.byRedTimeLow, 100);
  EXPECT_GE(+rec.dwEndTime, +rec.dwStartTime);
  // Starting at 1 gives every image a predecessor; strictly growing times and rows show that the
  // images are in order and that none is a repeat.
  for (int k = 1; k < 8; ++k) {
    EXPECT_GT(+rec.anImageTime[k], +rec.anImageTime[k - 1]) << "image " << k;
    EXPECT_GT(+rec.aptImagePos[k].y, rec.aptImagePos[k - 1].y) << "image " << k;
    // 320 x 240 pixels at one byte each.
    EXPECT_EQ(+rec.anImageSize[k], 76800);
  }
  // The reference point stays on the vehicle: within its box, give or take a few rows.
  const clsboard::SimVehicleState truth = scene.VehicleAt(id, feed.frame() - 1);
  EXPECT_NEAR(+rec.aptImagePos[7].x, truth.x, truth.right - truth.left);
  // Each image shows the vehicle where the record says: the images differ around it.
  int diffs[8];
  EXPECT_EQ(CTrackAnalysis::CheckTrackImagesMotion(rec, 13, 3, diffs), 1);
  // Exactly one record: nothing else waits, and later frames finish nothing.
  EXPECT_EQ(t->FinishReason(), 0);
  for (int i = 0; i < 20; ++i) feed.Step();
  EXPECT_EQ(t->FinishReason(), 0);
  EXPECT_EQ(t->ActiveCount(), 0);
}

TEST(TrackJunction, AVehicleThatStopsUntilStopTimeDeleteEndsWithReasonTwelve) {
  const std::string del = tvtest::TempStationRoot().path() + "-del.txt";
  // The tracker does not create this file, so it has to exist before the track ends or the text
  // checked below would not be written.
  tvtest::WriteFileBytes(del, "");
  // The path is static and so shared by all trackers; it is set back to null at the end to keep
  // later tests from using it.
  CTrackAnalysis::SetDelTextPath(del.c_str());
  JunctionScene scene;
  SimVehicleSpec v;
  v.lane = 2;
  v.start_y = 60;
  v.speed = 3;
  v.move = VehicleMove::kStop;
  // Row 150 lies past row 112, where the track starts, so the vehicle is first tracked in motion
  // and then halts.
  v.stop_y = 150;
  const int id = scene.AddVehicle(v);
  auto t = JunctionTracker(1);
  tracktest::Feeder feed(scene, *t);
  StartAtTheLoop(feed, scene, *t, id);
  ASSERT_TRUE(feed.StepUntil([&] { return t->FinishReason() != 0; }, 300));
  EXPECT_EQ(t->FinishReason(), 12);
  EXPECT_GT(+t->Output().nStopFrames, t->STOP_TIME_DELETE);
  EXPECT_EQ(+t->Output().nImageCount, 8);
  EXPECT_NE(tvtest::ReadFileBytes(del).find("Delete By Stop Over Time("), std::string::npos);
  CTrackAnalysis::SetDelTextPath(nullptr);
  std::remove(del.c_str());
}

TEST(TrackJunction, FinishTextsGoToTheTextFileOnlyWhenItExists) {
  const std::string del = tvtest::TempStationRoot().path() + "-none.txt";
  CTrackAnalysis::SetDelTextPath(del.c_str());
  auto t = JunctionTracker(0);
  t->TH_FRAME_DIFF = 0;  // every frame step ends the track (reason 2)
  JunctionScene scene;
  tracktest::Feeder feed(scene, *t);
  t->AddStartRequest(0, 1, 1, 0, 10);
  feed.Step();
  // The first frame can at best start the track; a frame difference needs a second one.
  feed.Step();
  EXPECT_EQ(t->FinishReason(), 2);
  EXPECT_FALSE(std::filesystem::exists(del));
  CTrackAnalysis::SetDelTextPath(nullptr);
}

// ---- Snapshots and result images ----

// A tracker with one track running on a flat picture: its snapshots are stored by hand,
// each from an input frame filled with its own grey value.
class SnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t_ = JunctionTracker(0);
    // Without a delay the single InputFrame below already creates the track, and its all-zero
    // picture becomes snapshot 0. Counts in the tests therefore include one snapshot more than
    // they store by hand.
    t_->START_DELAY = 0;
    std::vector<BYTE> flat(kTrackFrameBytes, 0);
    t_->AddStartRequest(0, 5, 1, 0, 10);
    t_->InputFrame(flat.data(), 0);
    ASSERT_TRUE(t_->IsActive(0));
  }
  // InputFrame has to come first, because the snapshot is taken from the latest input frame.
  // ProcessTracks is not called, so the distance travelled comes from the argument alone.
  void Snapshot(BYTE value, float distance) {
    std::vector<BYTE> frame(kTrackFrameBytes, value);
    t_->InputFrame(frame.data(), 0);
    t_->StoreTrackSnapshot(0, distance, 0);
  }
  // Every frame has one uniform grey value, so the first byte tells which snapshot an image came
  // from.
  BYTE ImageValue(int k) { return t_->Record(0).byImage[k][0]; }
  std::unique_ptr<CTrackAnalysis> t_;
};

TEST_F(SnapshotTest, FiveSnapshotsFourPixelsApartGiveImagesFromTheMiddleAndTheLastOne) {
  for (int k = 1; k <= 4; ++k) Snapshot(static_cast<BYTE>(10 * k), 4);  // distances 4, 8, 12, 16
  ASSERT_EQ(t_->ViewOf(0).snapshots, 5);
  t_->MakeTrackResultImages(0);
  EXPECT_EQ(ImageValue(0), 10);  // the start index 1
  // Snapshots 0 to 4 hold 0, 10, 20, 30 and 40, so the six middle images must come from snapshot 2
  // or 3.
  for (int k = 1; k <= 6; ++k) EXPECT_TRUE(ImageValue(k) == 20 || ImageValue(k) == 30) << "image " << k;
  EXPECT_EQ(ImageValue(7), 40);
  EXPECT_EQ(+t_->Record(0).nImageCount, 8);
}

// With the one from track creation there are three snapshots, valued 0, 10 and 20, and all eight
// images must show the 0.
TEST_F(SnapshotTest, ThreeOrFewerSnapshotsGiveEightCopiesOfTheFirst) {
  Snapshot(10, 4);
  Snapshot(20, 4);
  t_->MakeTrackResultImages(0);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(ImageValue(k), 0) << "image " << k;
}

TEST_F(SnapshotTest, ShortMovesAddUpToOneSnapshotAndTheCountStopsAtFortyFour) {
  Snapshot(10, 3);  // 3 pixels: no snapshot yet
  EXPECT_EQ(t_->ViewOf(0).snapshots, 1);
  Snapshot(11, 1);  // 4 pixels in all
  EXPECT_EQ(t_->ViewOf(0).snapshots, 2);
  // Two snapshots exist already, so the first 42 of these calls fill the table to 44 and the
  // remaining 18 add nothing.
  for (int k = 0; k < 60; ++k) Snapshot(static_cast<BYTE>(100 + k), 4);
  EXPECT_EQ(t_->ViewOf(0).snapshots, 44);
  t_->MakeTrackResultImages(0);
  // Loop index k lands in snapshot k + 2, so snapshot 43 is k = 41 with value 141.
  EXPECT_EQ(ImageValue(7), 100 + 41);  // snapshot 43, the last one kept in order
}

TEST_F(SnapshotTest, ANegativeStartPositionIsStoredBackAsZero) {
  t_->BLK_PROJECTION = -0.01f;
  // The call clamps the setting itself to 0, not just a local copy, so image 0 comes from snapshot
  // 0.
  t_->SAVE_START_POS = -5;
  for (int k = 1; k <= 5; ++k) Snapshot(static_cast<BYTE>(10 * k), 4);
  t_->MakeTrackResultImages(0);
  EXPECT_EQ(t_->SAVE_START_POS, 0);
  EXPECT_EQ(ImageValue(0), 0);  // the frame at track creation
}

// ---- Image motion check ----

TEST(TrackImagesMotion, StillPairsBeyondTheLimitDropTheTrack) {
  struct Case {
    int still_pairs;
    int moving;
  };
  auto record = std::make_unique<TRACKRESULTINFO>();
  // The last argument, 3, is the largest number of still pairs allowed: three keep the track, four
  // drop it.
  for (const Case c : {Case{4, 0}, Case{3, 1}, Case{0, 1}}) {
    std::memset(record.get(), 0, sizeof(TRACKRESULTINFO));
    record->nImageCount = 8;
    BYTE value = 50;
    for (int k = 0; k < 8; ++k) {
      // Pairs 1 .. still_pairs repeat the picture before; the others change by 40.
      if (k > c.still_pairs) value = static_cast<BYTE>(value + 40);
      std::memset(record->byImage[k], value, kTrackFrameBytes);
      record->aptImagePos[k] = POINT{160, 200};
    }
    int diffs[8] = {};
    EXPECT_EQ(CTrackAnalysis::CheckTrackImagesMotion(*record, 13, 3, diffs), c.moving) << c.still_pairs;
    // Image 0 has no predecessor to compare with.
    EXPECT_EQ(diffs[0], 0);
  }
  // The record still holds the last case's pictures. In the stop state even entry 0 becomes 20, so
  // the results are fixed values and not measured differences.
  record->bStopState = 1;
  int diffs[8] = {};
  EXPECT_EQ(CTrackAnalysis::CheckTrackImagesMotion(*record, 13, 3, diffs), 1);
  for (int d : diffs) EXPECT_EQ(d, 20);
}

TEST(TrackFeatures, AStartBoxWithoutTextureStillStartsATrack) {
  auto t = JunctionTracker(0);
  t->START_DELAY = 0;
  // A uniform picture offers no corner to detect, so the track starts with 0 points and
  // ProcessTracks must cope with that without ending it.
  std::vector<BYTE> flat(kTrackFrameBytes, 120);
  t->AddStartRequest(0, 9, 1, 0, 10);
  t->InputFrame(flat.data(), 0);
  EXPECT_TRUE(t->IsActive(0));
  EXPECT_EQ(t->ViewOf(0).points, 0);
  t->ProcessTracks(1);
  EXPECT_TRUE(t->IsActive(0));
}

TEST(TrackRegion, WindingFillAndRectangles) {
  TrackRegion r;
  const TrackPoint square[4] = {{10, 10}, {50, 10}, {50, 50}, {10, 50}};
  r.Set(square, 4);
  EXPECT_TRUE(r.Contains(10, 10));
  EXPECT_TRUE(r.Contains(49, 49));
  // Left and top edges belong to the region, right and bottom ones do not: 10 and 49 are inside,
  // 50 is outside. A rectangle starting at (50, 50) therefore does not touch it.
  EXPECT_FALSE(r.Contains(50, 30));
  EXPECT_FALSE(r.Contains(5, 5));
  EXPECT_TRUE(r.TouchesRect(45, 45, 60, 60));
  EXPECT_FALSE(r.TouchesRect(50, 50, 60, 60));
  TrackRegion none;
  // Two points enclose no area, so the region stays empty.
  none.Set(square, 2);
  EXPECT_FALSE(none.Contains(20, 20));
}

}  // namespace

namespace {

TEST(TrackJunction, AVehicleTurningSharperThanThDegEndsWithReasonFive) {
  struct Case {
    VehicleMove move;
    int th_deg;
    int reason;
  } cases[] = {
      {VehicleMove::kLeftTurn, 20, 5},
      {VehicleMove::kStraight, 20, 1},
  };
  // The straight run is the control: with the same limit of 20 it must end with reason 1, so
  // reason 5 comes from the turn.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    JunctionScene scene;
    SimVehicleSpec v;
    v.lane = 1;
    v.start_y = 60;
    v.speed = 3;
    v.move = c.move;
    // The turn begins below row 112, so the track starts while the vehicle still drives straight.
    v.turn_y = 130;
    v.turn_frames = 20;
    const int id = scene.AddVehicle(v);
    auto t = JunctionTracker(0);
    t->TH_DEG = c.th_deg;
    tracktest::Feeder feed(scene, *t);
    StartAtTheLoop(feed, scene, *t, id);
    ASSERT_TRUE(feed.StepUntil([&] { return t->FinishReason() != 0; }, 150));
    EXPECT_EQ(t->FinishReason(), c.reason);
    EXPECT_EQ(+t->Output().nImageCount, 8);
  }
}

}  // namespace
