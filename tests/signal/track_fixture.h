// A tracker set up for the simulated junction (sdk/junction_scene.h), and helpers that
// drive it frame by frame.
#pragma once

#include <vector>

#include "sdk/junction_scene.h"
#include "signal/track_analysis.h"

namespace tracktest {

// TrackSetup values for the junction: lane 1 starts at the stop line of the left lane,
// the end region is the junction below the approach.
inline void ConfigureForJunction(CTrackAnalysis& t, int lane = 0) {
  t.SBW = 40;
  t.SBH = 30;
  t.TH_DEG = 60;
  t.TH_DIST = 0.5f;
  t.TH_STOPMOVE = 1.0f;
  t.TH_IMGDIFF = 60;
  t.TH_STOP_IMG_DIFF = 40;
  t.TH_STOP_STATE = 10;
  t.DELETE_CORNER = 0;
  t.STOP_TIME_DELETE = 90;
  t.BLK_PROJECTION = 0.005f;
  t.SEARCH_PROJECTION = 0.005f;
  t.TH_ABNORMAL_SPEED = 15;
  t.TH_OVER_SPEED = 30;
  t.SEARCH_SX = -6;
  t.SEARCH_EX = 6;
  t.SEARCH_SY = -3;
  t.SEARCH_EY = 10;
  t.TH_FRAME_DIFF = 10;
  t.NTR_MODE = 0;
  t.SAVE_START_POS = 1;
  t.START_DELAY = 0;
  for (int l = 0; l < 3; ++l) {
    const double left = clsboard::JunctionScene::RoadLeft(100);
    const double width = (clsboard::JunctionScene::RoadRight(100) - left) / 3;
    t.m_Lanes[l] = {static_cast<int32_t>(left + l * width), 100, static_cast<int32_t>(left + (l + 1) * width), 100,
                    0};
  }
  const TrackPoint end[10] = {{4, 70},   {80, 70},  {160, 70},  {240, 70}, {316, 70},
                              {316, 236}, {240, 236}, {160, 236}, {80, 236}, {4, 236}};
  for (int i = 0; i < 10; ++i) t.m_ptEnd[i] = end[i];
  t.InitTracker(320, 240, 320, 240, lane, 0, 1.0);
}

// Renders frames of a scene into a tracker: one InputFrame/ProcessTracks/ListActiveTracks
// per frame, as the capture input does.
class Feeder {
 public:
  Feeder(clsboard::JunctionScene& scene, CTrackAnalysis& tracker) : scene_(scene), tracker_(tracker) {
    frame_.resize(320 * 240);
  }
  void Step() {
    scene_.RenderGrey(next_, frame_.data(), 320);
    tracker_.InputFrame(frame_.data(), 0);
    tracker_.ProcessTracks(1);
    tracker_.ListActiveTracks();
    ++next_;
  }
  // Steps until pred holds or `limit` frames passed; true when it held.
  template <typename Pred>
  bool StepUntil(Pred pred, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (pred()) return true;
      Step();
    }
    return pred();
  }
  int64_t frame() const { return next_; }
  const std::vector<BYTE>& last_frame() const { return frame_; }

 private:
  clsboard::JunctionScene& scene_;
  CTrackAnalysis& tracker_;
  std::vector<BYTE> frame_;
  int64_t next_ = 0;
};

}  // namespace tracktest
