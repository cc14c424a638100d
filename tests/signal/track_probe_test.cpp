/*
 * Prints how a tracker follows one simulated vehicle, next to the vehicle's true position, so that
 * box, points and speed can be compared by eye; nothing here is asserted. A scene and a configured
 * tracker are joined by a Feeder, frames run until the vehicle reaches row 112, and then a start
 * request is added. From there one frame is stepped and printed at a time until the tracker
 * reports a finish reason or the frame budget runs out.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include "track_fixture.h"

TEST(TrackProbe, Straight) {
  clsboard::JunctionScene scene;
  clsboard::SimVehicleSpec v;
  v.lane = 1; v.start_frame = 0; v.start_y = 60; v.speed = 3;
  int id = scene.AddVehicle(v);
  auto t = std::make_unique<CTrackAnalysis>();
  tracktest::ConfigureForJunction(*t, 0);
  tracktest::Feeder feed(scene, *t);
  printf("start %d %d search %d %d %d %d\n", t->m_nStartX, t->m_nStartY, t->m_rcLaneSearch[0], t->m_rcLaneSearch[1], t->m_rcLaneSearch[2], t->m_rcLaneSearch[3]);
  feed.StepUntil([&]{ return scene.VehicleAt(id, feed.frame()).y >= 112; }, 100);
  t->AddStartRequest(0, 7, 1, 0, 100);
  for (int i = 0; i < 80 && t->FinishReason() == 0; ++i) {
    feed.Step();
    // Step has already advanced the frame counter, so the frame just tracked is frame() - 1; using
    // frame() would compare the box with a position one frame ahead.
    auto s = scene.VehicleAt(id, feed.frame() - 1);
    auto tv = t->ViewOf(0);
    printf("f%lld truth %.1f %.1f-%.1f %.1f | box %.1f %.1f %dx%d pts %d snaps %d v %.2f %.2f active %d\n", (long long)feed.frame()-1, s.left, s.top, s.right, s.bottom, tv.left, tv.top, tv.width, tv.height, tv.points, tv.snapshots, tv.vx, tv.vy, t->IsActive(0));
  }
  printf("reason %d\n", t->FinishReason());
}
static void RunProbe(clsboard::SimVehicleSpec v, int frames) {
  clsboard::JunctionScene scene;
  int id = scene.AddVehicle(v);
  auto t = std::make_unique<CTrackAnalysis>();
  // Vehicle lanes count from 1 and tracker lanes from 0, so lane 3 uses tracker lane 2; the
  // fixture sets lane lines for these three lanes.
  tracktest::ConfigureForJunction(*t, v.lane - 1);
  tracktest::Feeder feed(scene, *t);
  feed.StepUntil([&]{ return scene.VehicleAt(id, feed.frame()).y >= 112; }, 100);
  t->AddStartRequest(0, 7, 1, 0, 100);
  for (int i = 0; i < frames && t->FinishReason() == 0; ++i) {
    feed.Step();
    auto s = scene.VehicleAt(id, feed.frame() - 1);
    auto tv = t->ViewOf(0);
    if (i % 5 == 0) printf("f%lld truth %.1f %.1f-%.1f %.1f | box %.1f %.1f %dx%d pts %d snaps %d stop %d\n", (long long)feed.frame()-1, s.left, s.top, s.right, s.bottom, tv.left, tv.top, tv.width, tv.height, tv.points, tv.snapshots, tv.stop_frames);
  }
  // The frame number printed here is the next one to render, one past the last tracked frame. A
  // reason of 0 means the frame budget ended first.
  printf("reason %d at frame %lld stopframes %d\n", t->FinishReason(), (long long)feed.frame(), t->Output().nStopFrames);
  for (int k=0;k<8;++k) printf(" img%d t=%d (%d,%d)", k, t->Output().anImageTime[k], t->Output().aptImagePos[k].x, t->Output().aptImagePos[k].y);
  printf("\n");
}
TEST(TrackProbe, Stop) {
  clsboard::SimVehicleSpec v; v.lane = 2; v.start_y = 60; v.speed = 3; v.move = clsboard::VehicleMove::kStop; v.stop_y = 150;
  RunProbe(v, 200);
}
TEST(TrackProbe, Left) {
  clsboard::SimVehicleSpec v; v.lane = 3; v.start_y = 60; v.speed = 3; v.move = clsboard::VehicleMove::kLeftTurn; v.turn_y = 125; v.turn_frames=25;
  RunProbe(v, 200);
}
