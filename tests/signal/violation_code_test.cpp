// The five-digit signal violation code and the rules that decide it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "signal/signal_violation.h"
#include "signal_station.h"

namespace {

using signaltest::SignalStation;

// Slope and intercept of a segment as the tracking view computes them, copied into a
// coefficient pair of the packed shared block.
void Line(void* out, int x0, int y0, int x1, int y1) {
  const double X0 = x0 + 0.5, Y0 = -(y0 + 0.5), X1 = x1 + 0.5, Y1 = -(y1 + 0.5);
  const double slope = (Y1 - Y0) / (X1 - X0);
  const float pair[2] = {static_cast<float>(slope), static_cast<float>(Y0 - X0 * slope)};
  std::memcpy(out, pair, sizeof(pair));
}

class ViolationCodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    st_ = std::make_unique<SignalStation>();
    CLocalInfoSet& s = st_->set;
    s.m_LaneLoopRecord[0] = {1, 1, 1};
    s.m_LaneLoopRecord[1] = {2, 2, 2};
    s.m_LaneLoopRecord[2] = {3, 3, 3};
    s.m_LaneLoopRecord[3] = {0, 1, 0};
    s.m_pLocalMemorySet->SIGNLAMP_TYPE = 3;
    s.m_pLocalMemorySet->SIGNAL_DELAY_TIME = 500;
    s.m_pLocalMemorySet->SIGNAL_DELETE = 150;
    // Straight line at row 150; left-turn line from (200, 100) to (210, 240).
    Line(st_->Share(0).fStLine, 0, 150, 320, 150);
    Line(st_->Share(0).fMdLine, 200, 100, 210, 240);
    Line(st_->Share(1).fStLine, 0, 150, 320, 150);
    Line(st_->Share(1).fMdLine, 200, 100, 210, 240);
    sv_ = std::make_unique<CSignalViolation>(0, &s, &st_->display, &st_->display);
    track_ = std::make_unique<TrackQueueSlot>();
  }
  // A track that ends at (x, y); the camera's loop lane in the request picks the lane.
  int Code(BYTE lamp, int cam_loop_lane, int x, int y, DWORD red_10ms = 100, CSignalViolation* sv = nullptr) {
    const POINT pts[8] = {{100, 100}, {100, 110}, {100, 120}, {100, 130}, {100, 140}, {100, 145}, {x - 1, y - 1}, {x, y}};
    signaltest::FillTrack(*track_, 7, lamp, pts);
    TRACKREQUESTINFO e{};
    e.nCamera = 0;
    e.nSlot = 7;
    e.nLoopLane = static_cast<DWORD>(cam_loop_lane);
    e.nCamLoopLane = static_cast<DWORD>(cam_loop_lane);
    e.byLampState = lamp;
    e.nRedTime = red_10ms;
    e.triggerIndex = 7;
    return (sv ? sv : sv_.get())->MakeSignalViolationCode(0, *track_, e, 50);
  }
  std::unique_ptr<SignalStation> st_;
  std::unique_ptr<CSignalViolation> sv_;
  std::unique_ptr<TrackQueueSlot> track_;
};

TEST_F(ViolationCodeTest, CodesOfTheTable) {
  struct Case {
    BYTE lamp;
    int loop_lane;  // lane 1 kind 1, lane 2 kind 2, lane 3 kind 3
    int x, y;       // end point: (100, 200) straight, (250, 200) left turn
    int code;
  };
  const Case cases[] = {
      {1, 3, 100, 200, 33531},  // red, kind 3, straight, lane 3
      {8, 1, 250, 200, 11121},  // green, kind 1, left turn, lane 1
      {4, 1, 250, 200, 99},     // left arrow, kind 1, left turn
      {4, 1, 100, 200, 11331},  // left arrow, kind 1, straight
      {5, 3, 250, 200, 33322},  // red and left arrow, kind 3, left turn
      {8, 1, 100, 200, 11132},  // green, kind 1, straight
      {8, 2, 100, 200, 0},      // green, kind 2, straight: legal
      {12, 1, 250, 200, 99},    // green and left arrow, kind 1, left turn
      {12, 2, 250, 200, 0},     // green and left arrow, kind 2
      {12, 3, 250, 200, 33622}, // green and left arrow, kind 3, left turn
      {1, 4, 100, 200, 0},      // no lane-table entry for loop lane 4
      {1, 0, 100, 200, 13},     // the entry of loop lane 0: a composed value below 11111
      {1, 3, 100, 140, 26},     // ends before both lines: no movement
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Code(c.lamp, c.loop_lane, c.x, c.y), c.code)
        << "lamp " << int(c.lamp) << " lane " << c.loop_lane << " end " << c.x << "," << c.y;
  }
  // Beyond both lines counts as a left turn.
  EXPECT_EQ(Code(1, 3, 250, 200), 33521);
  EXPECT_EQ(sv_->m_nMovement, 1);
}

TEST_F(ViolationCodeTest, LampStatesOutsideTheHeadAndOutsideTheTable) {
  st_->set.m_pLocalMemorySet->SIGNLAMP_TYPE = 1;
  EXPECT_EQ(Code(8, 1, 100, 200), 21);
  st_->set.m_pLocalMemorySet->SIGNLAMP_TYPE = 2;
  EXPECT_EQ(Code(5, 1, 100, 200), 22);
  st_->set.m_pLocalMemorySet->SIGNLAMP_TYPE = 1;
  EXPECT_EQ(Code(1, 1, 100, 200), 27);  // a head without a straight lamp, going straight
  st_->set.m_pLocalMemorySet->SIGNLAMP_TYPE = 3;
  st_->set.m_LaneLoopRecord[0].nLaneKind = 4;
  EXPECT_EQ(Code(1, 1, 100, 200), 9);
  EXPECT_EQ(sv_->BuildViolationCode(2, 2, 1, 7), 9);  // yellow is not in the table
}

TEST_F(ViolationCodeTest, RedTimeAtTheDelayIsNoCaseAndIsCounted) {
  EXPECT_EQ(Code(1, 3, 100, 200, 50), 0);  // 500 ms = SIGNAL_DELAY_TIME
  EXPECT_EQ(+st_->Share(0).nRedBelowDelay, 1u);
  EXPECT_EQ(Code(1, 3, 100, 200, 51), 33531);  // 10 ms more
  EXPECT_EQ(+st_->Share(0).nRedBelowDelay, 1u);
  EXPECT_EQ(sv_->m_nRedTimeMs, 510);
  EXPECT_EQ(sv_->m_nRedTrackMs, 510 + 1000);
}

TEST_F(ViolationCodeTest, ALongRedPhaseStopsTheLampVerdictsAndTheEleventhSwitchesTheCasesLane) {
  // Camera 1's object: its lane, not camera 0's, goes over to speed enforcement.
  CLocalInfoSet& s = st_->set;
  CSignalViolation one(1, &s, nullptr, nullptr);
  s.nCamLoopChasun[0] = 1;
  s.nCamLoopChasun[1] = 2;
  s.ENFORCE_MODE[0] = 3;
  s.ENFORCE_MODE[1] = 5;
  one.SetLampModelState(1, 1);
  EXPECT_EQ(Code(1, 3, 100, 200, 15000, &one), 33531);  // exactly SIGNAL_DELETE seconds
  for (int k = 1; k <= 10; ++k) {
    EXPECT_EQ(Code(1, 3, 100, 200, 15100, &one), 23) << k;
    EXPECT_EQ(one.m_bSignalNormal, 0);
    EXPECT_EQ(one.m_bSignalLampBroken, 0);
  }
  EXPECT_EQ(s.ENFORCE_MODE[1], 5);
  EXPECT_EQ(Code(1, 3, 100, 200, 15100, &one), 23);
  EXPECT_EQ(s.ENFORCE_MODE[1], 1);
  EXPECT_EQ(s.ENFORCE_MODE[0], 3);
  EXPECT_NE(st_->SystemLog().find("신호위반 단속 중지!![10건 연속 단속]"), std::string::npos);
}

TEST_F(ViolationCodeTest, LinesThatWereNeverSetOrAreVerticalDivideNothing) {
  st_->Share(0).fMdLine[0] = 0.0f;
  st_->Share(0).fMdLine[1] = 0.0f;
  int x = -1;
  EXPECT_EQ(Code(1, 3, 250, 200), 33531);  // no left-turn line: straight
  EXPECT_EQ(sv_->CheckLeftTurnLine(0, 8, &x), 0);
  EXPECT_EQ(x, 0);
  st_->Share(0).fMdLine[0] = std::numeric_limits<float>::infinity();
  st_->Share(0).fMdLine[1] = -std::numeric_limits<float>::infinity();
  EXPECT_EQ(sv_->CheckLeftTurnLine(0, 8, &x), 0);
  // Right boundary lines: a lane whose line was never set never counts; a set one does.
  EXPECT_EQ(sv_->CheckRightBoundary(0, 2), 0);
  Line(st_->Share(0).fRdLine[1], 150, 100, 170, 240);
  EXPECT_EQ(sv_->CheckRightBoundary(0, 2), 3);
  EXPECT_EQ(sv_->CheckRightBoundary(0, 9), 0);
  st_->set.m_pLocalMemorySet->USED_RIGHT_TURN = 1;
  EXPECT_EQ(Code(1, 2, 100, 200), 29);
}

}  // namespace
