// The tracker's image measurements on constructed frames: feature-point matching and its
// filter, merging of near points, the changed-region mask, the stop state's horizontal
// correction and the velocity history.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "signal/track_analysis.h"
#include "signal/track_object.h"

// Reaches the tracker's measurements the way its frame processing calls them.
class TrackAnalysisProbe {
 public:
  using Track = CTrackAnalysis::TrackObject;

  explicit TrackAnalysisProbe(CTrackAnalysis& a) : a_(a) {}

  std::unique_ptr<Track> NewTrack(float left, float top, int width, int height) {
    auto t = std::make_unique<Track>();
    t->left = left;
    t->top = top;
    t->width = width;
    t->height = height;
    t->search_xs = a_.SEARCH_SX;
    t->search_xe = a_.SEARCH_EX;
    t->search_ys = a_.SEARCH_SY;
    t->search_ye = a_.SEARCH_EY;
    return t;
  }
  static void SetReference(Track& t, const std::vector<BYTE>& frame) {
    for (int r = 0; r < kTrackHeight; ++r) std::memcpy(t.ref[r], frame.data() + r * kTrackWidth, kTrackWidth);
  }
  void SetSearch(const std::vector<BYTE>& frame) {
    for (int r = 0; r < kTrackHeight; ++r) std::memcpy(a_.m_Search.rows[r], frame.data() + r * kTrackWidth, kTrackWidth);
  }
  static void SetPoints(Track& t, const std::vector<TrackPoint>& points) {
    t.points = 0;
    for (const TrackPoint& p : points) t.pt[t.points++] = p;
  }
  static int Merge(TrackPoint* points, int count) { return CTrackAnalysis::MergeNearPoints(points, count); }
  bool TrackPoints(Track& t, float* dx, float* dy) { return a_.TrackFeaturePoints(t, 1, dx, dy); }
  void DiffMask(Track& t) { a_.MakeFrameDiffImage(t); }
  float StopState(Track& t) { return a_.CheckStopState(t); }
  void ClearMask() { std::memset(a_.m_byDiffM, 0, sizeof(a_.m_byDiffM)); }
  void MarkMask(int x, int y) { a_.m_byDiffM[y][x] = 63; }
  void Velocity(Track& t, float dx, float dy) { a_.UpdateTrackVelocity(t, dx, dy); }
  bool Fast(const Track& t) const { return a_.IsFast(t); }

 private:
  CTrackAnalysis& a_;
};

namespace {

using Track = TrackAnalysisProbe::Track;

std::vector<BYTE> Noise(unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> grey(0, 255);
  std::vector<BYTE> f(kTrackFrameBytes);
  for (BYTE& b : f) b = static_cast<BYTE>(grey(gen));
  return f;
}

// `ref` moved by (mx, my): the pixel at (x, y) of the result is ref's (x - mx, y - my).
void Shift(const std::vector<BYTE>& ref, std::vector<BYTE>& out, int mx, int my, int left = 0, int top = 0,
           int right = kTrackWidth, int bottom = kTrackHeight) {
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const int sx = std::clamp(x - mx, 0, kTrackWidth - 1);
      const int sy = std::clamp(y - my, 0, kTrackHeight - 1);
      out[static_cast<size_t>(y) * kTrackWidth + x] = ref[static_cast<size_t>(sy) * kTrackWidth + sx];
    }
  }
}

class TrackFeatureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    a_.SEARCH_SX = -6;
    a_.SEARCH_EX = 6;
    a_.SEARCH_SY = -3;
    a_.SEARCH_EY = 10;
    a_.BLK_PROJECTION = 0.005f;
    a_.TH_DIST = 0.5f;
    a_.InitTracker(320, 240, 320, 240, 0, 0, 1.0);
  }
  CTrackAnalysis a_;
  TrackAnalysisProbe probe_{a_};
};

TEST_F(TrackFeatureTest, PointMatchesAgreeingWithTheMajorityStayAndTheOutlierIsDropped) {
  const std::vector<BYTE> ref = Noise(7);
  std::vector<BYTE> search(kTrackFrameBytes);
  Shift(ref, search, 2, 3);
  Shift(ref, search, -5, 8, 180, 130, 240, 190);  // one patch moves elsewhere
  probe_.SetSearch(search);

  struct Case {
    const char* what;
    std::vector<TrackPoint> points;
    int kept;
    float dx, dy, spread;
    bool redetect;
  } cases[] = {
      {"one point always survives", {{100, 100}}, 1, 2, 3, 10, false},
      {"two points both survive",
       {{100, 100}, {210, 160}},
       2,
       -1.5f,
       5.5f,
       std::fabs(std::hypot(2.f, 3.f) - std::hypot(-5.f, 8.f)) / 2,
       false},
      {"eight agree, one is dropped",
       {{60, 60}, {100, 60}, {140, 60}, {100, 100}, {210, 160}, {60, 100}, {140, 100}, {60, 140}, {100, 140}},
       8,
       2,
       3,
       -1,
       false},
      {"no point gives the last motion", {}, 0, 0, 0, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto t = probe_.NewTrack(40, 40, 120, 120);
    TrackAnalysisProbe::SetReference(*t, ref);
    TrackAnalysisProbe::SetPoints(*t, c.points);
    float dx = -99;
    float dy = -99;
    EXPECT_EQ(probe_.TrackPoints(*t, &dx, &dy), c.redetect);
    EXPECT_EQ(t->points, c.kept);
    EXPECT_FLOAT_EQ(dx, c.dx);
    EXPECT_FLOAT_EQ(dy, c.dy);
    if (c.spread >= 0) {
      EXPECT_NEAR(t->spread, c.spread, 1e-4);
    }
    for (int i = 0; i < t->points; ++i) {
      EXPECT_EQ(t->offset[i].x, 2);
      EXPECT_EQ(t->offset[i].y, 3);
      if (c.kept == 2) break;  // the pair keeps its own offsets
    }
    if (c.kept == 8) {
      for (int i = 0; i < t->points; ++i) EXPECT_FALSE(t->pt[i].x == 210 && t->pt[i].y == 160);
    }
  }
}

TEST(TrackPointMerge, APointCloserThanFourToAnEarlierOneIsDropped) {
  TrackPoint p[] = {{10, 10}, {12, 11}, {14, 10}, {13, 12}, {30, 30}, {30, 33}};
  const int n = TrackAnalysisProbe::Merge(p, 6);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(p[0].x, 10);
  EXPECT_EQ(p[1].x, 14);  // exactly 4 away: kept
  EXPECT_EQ(p[2].x, 30);
  EXPECT_EQ(p[2].y, 30);
}

TEST_F(TrackFeatureTest, TheChangedRegionMaskKeepsOnlyPointsOnChangedPixels) {
  // A 40 x 30 box at (100, 100) on a flat reference.
  std::vector<BYTE> ref(kTrackFrameBytes, 100);
  std::vector<BYTE> search = ref;
  auto at = [&](int bx, int by) -> BYTE& { return search[static_cast<size_t>(100 + by) * kTrackWidth + 100 + bx]; };
  // A wide changed block (box columns 5-25, rows 5-20).
  for (int y = 5; y <= 20; ++y) {
    for (int x = 5; x <= 25; ++x) at(x, y) = 150;
  }
  // A change whose mask is one pixel wide: only column 33's neighbourhood means exceed 5.
  for (int y = 2; y <= 27; ++y) {
    at(32, y) = 104;
    at(33, y) = 110;
    at(34, y) = 104;
  }
  probe_.SetSearch(search);

  auto t = probe_.NewTrack(100, 100, 40, 30);
  TrackAnalysisProbe::SetReference(*t, ref);
  TrackAnalysisProbe::SetPoints(*t, {{115, 112}, {133, 115}, {129, 125}, {106, 106}});
  probe_.DiffMask(*t);
  ASSERT_EQ(t->points, 2);
  EXPECT_EQ(t->pt[0].x, 115);  // inside the block
  EXPECT_EQ(t->pt[1].x, 106);  // the block's corner stays after both erosions
  // The one-pixel line is gone, and so is a point on unchanged pixels.

  // Nothing changed against the reference: every point goes.
  probe_.SetSearch(ref);
  TrackAnalysisProbe::SetPoints(*t, {{115, 112}, {133, 115}});
  probe_.DiffMask(*t);
  EXPECT_EQ(t->points, 0);
}

TEST_F(TrackFeatureTest, HorizontalCorrectionNeedsEnoughChangeOffCentre) {
  struct Case {
    const char* what;
    int first_col, last_col, rows;  // changed columns of the 40 x 30 box over `rows` rows
    float h;
    int ring;
  } cases[] = {
      {"no change", 0, -1, 0, 0, 0},
      {"2 % or less: no correction and no spread", 30, 39, 2, 0, 0},
      {"change on the right, limited to 3", 30, 39, 30, 3, 1},
      {"change on the left", 0, 9, 30, -3, 1},
      {"under 10 %: spread kept, no correction", 38, 39, 30, 0, 1},
      {"centred change", 15, 24, 30, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto t = probe_.NewTrack(100, 100, 40, 30);
    probe_.ClearMask();
    for (int y = 0; y < c.rows; ++y) {
      for (int x = c.first_col; x <= c.last_col; ++x) probe_.MarkMask(x, y);
    }
    EXPECT_FLOAT_EQ(probe_.StopState(*t), c.h);
    EXPECT_EQ(t->ring_fill, c.ring);
    EXPECT_EQ(t->stop_flag, 0);  // never set while BLK_PROJECTION is not negative
  }
}

TEST_F(TrackFeatureTest, TheFirstMotionFillsTheVelocityHistory) {
  auto t = probe_.NewTrack(100, 100, 40, 30);
  t->frames_since_velocity = 2;
  probe_.Velocity(*t, 4, 2);  // two frames since the last update
  EXPECT_FLOAT_EQ(t->vx, 2);
  EXPECT_FLOAT_EQ(t->vy, 1);
  EXPECT_EQ(t->frames_since_velocity, 0);
  t->frames_since_velocity = 1;
  probe_.Velocity(*t, 6, 1);
  EXPECT_FLOAT_EQ(t->vx, 3);     // (2 + 2 + 2 + 6) / 4
  EXPECT_FLOAT_EQ(t->vy, 1);     // (1 + 1 + 1 + 1) / 4
  EXPECT_TRUE(probe_.Fast(*t));  // both above TH_DIST
  a_.BLK_PROJECTION = -0.1f;     // a negative projection never weights the matching
  EXPECT_FALSE(probe_.Fast(*t));
}

}  // namespace
