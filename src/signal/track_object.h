// The track object of one tracker slot (internal to the tracker's sources).
#pragma once

#include <memory>
#include <vector>

#include "signal/track_analysis.h"

struct CTrackAnalysis::TrackObject {
  int slot = 0;
  int alive = 0;
  uint64_t serial = 0;   // which track of the tracker this is
  int finished = 0;      // an end rule has ended it

  // Feature points (frame coordinates) and the offset each one matched with.
  int points = 0;
  TrackPoint pt[kMaxPoints] = {};
  TrackPoint offset[kMaxPoints] = {};

  // Object box, matching block and search window.
  float left = 0;
  float top = 0;
  int width = 0;
  int height = 0;
  int block = 12;
  int search_xs = 0, search_xe = 0, search_ys = 0, search_ye = 0;

  // Path.
  int path_count = 0;
  TrackPoint path[kMaxPath] = {};
  int path_dx = 0;
  int path_dy = 0;

  // Snapshots: frames of capture size with travelled distance, time and reference point.
  std::vector<BYTE> snapshot_frames;  // kSnapshots x kTrackFrameBytes
  float snap_dist[kSnapshots] = {};
  int snap_time[kSnapshots] = {};
  TrackPoint snap_pos[kSnapshots] = {};
  int snap_count = 0;
  float travelled = 0;
  float since_snapshot = 0;
  BYTE* Snapshot(int k) { return snapshot_frames.data() + static_cast<size_t>(k) * kTrackFrameBytes; }

  // Motion.
  float vx = 0, vy = 0;
  float hist_x[4] = {}, hist_y[4] = {};
  int frames_since_velocity = 0;
  float last_speed = 0;
  float last_speed_diff = 0;
  int speed_checks = 0;
  float h_correction = 0;
  float spread = 0;
  float point_motion_x = 0, point_motion_y = 0;

  // Stop handling.
  int stop_flag = 0;
  int stop_frames = 0;
  float spread_ring[200] = {};
  int ring_fill = 0;
  int ring_next = 0;

  // Predicted mode.
  int predicted = 0;
  int may_enter = 1;
  TrackPoint entry_offset = {};

  // The frame the next frame is matched against (kMargin zero rows above and below).
  std::vector<BYTE> ref_bytes;
  std::vector<BYTE*> ref_table;
  BYTE** ref = nullptr;

  std::unique_ptr<TRACKRESULTINFO> result;

  TrackObject() {
    snapshot_frames.assign(static_cast<size_t>(kSnapshots) * kTrackFrameBytes, 0);
    // One spare row before and after the margins keeps a block that runs past the last
    // column of a row (the rows lie one after another) inside the plane.
    const int rows = kTrackHeight + 2 * kMargin + 2;
    ref_bytes.assign(static_cast<size_t>(rows) * kTrackWidth, 0);
    ref_table.resize(static_cast<size_t>(kTrackHeight + 2 * kMargin));
    for (int r = 0; r < kTrackHeight + 2 * kMargin; ++r) {
      ref_table[static_cast<size_t>(r)] = ref_bytes.data() + static_cast<size_t>(r + 1) * kTrackWidth;
    }
    ref = ref_table.data() + kMargin;
    result = std::make_unique<TRACKRESULTINFO>();
  }
};

namespace trackdetail {

// (int)(v + 0.5) toward zero, the tracker's rounding of line and size values.
inline int RoundHalf(double v) { return static_cast<int>(v + 0.5); }

}  // namespace trackdetail
