// The evidence side of the tracker: snapshots along the track, the eight result images
// and the motion check of a finished record.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/clock.h"
#include "signal/track_analysis.h"
#include "signal/track_object.h"

namespace {

// Copies a working-size frame into a capture-size one; the sizes of this system are
// equal, which makes the resize a plain copy.
void CopyToCaptureSize(const BYTE* src, BYTE* dst) { std::memcpy(dst, src, kTrackFrameBytes); }

}  // namespace

// Adds one step of movement to the distance since the last snapshot and takes a new one when that
// sum reaches 1/80 of the working width, 4 pixels at width 320. A standing vehicle therefore adds
// no snapshots.
void CTrackAnalysis::StoreTrackSnapshot(int slot, float dx, float dy) {
  if (slot < 0 || slot >= kMaxTracks) return;
  TrackObject& t = *m_pTracks[slot];
  t.since_snapshot += std::hypot(dx, dy);
  if (t.since_snapshot < s_nWorkWidth / 80.0f) return;
  // At the limit, index kSnapshotLimit is written over and over, so the snapshot buffers and the
  // snap_ arrays need one entry beyond the limit. MakeTrackResultImages reads no further than
  // snap_count - 1.
  const int k = std::min(t.snap_count, kSnapshotLimit);
  CopyToCaptureSize(m_Input.rows[0], t.Snapshot(k));
  t.travelled += t.since_snapshot;
  t.snap_dist[k] = t.travelled;
  t.snap_time[k] = t.result->nTrackFrames;
  const double sx = static_cast<double>(s_nCaptureWidth) / s_nWorkWidth;
  const double sy = static_cast<double>(s_nCaptureHeight) / s_nWorkHeight;
  t.snap_pos[k] = {static_cast<int>((t.left + m_nRefW / 2) * sx), static_cast<int>((t.top + m_nRefH) * sy)};
  t.since_snapshot = 0;
  if (t.snap_count < kSnapshotLimit) ++t.snap_count;
}

void CTrackAnalysis::MakeTrackResultImages(int slot) {
  if (slot < 0 || slot >= kMaxTracks) return;
  TrackObject& t = *m_pTracks[slot];
  TRACKRESULTINFO& rec = *t.result;
  int pick[kTrackImages] = {};
  // Below four snapshots there is nothing to spread, so all eight images repeat snapshot 0.
  if (t.snap_count < 4) {
    std::fill(pick, pick + kTrackImages, 0);
  } else {
    int start = 1;
    if (BLK_PROJECTION < 0) {
      if (SAVE_START_POS <= 0) SAVE_START_POS = 0;
      start = std::min(SAVE_START_POS, t.snap_count - 2);
    }
    pick[0] = start;
    pick[7] = t.snap_count - 1;
    const float total = t.travelled;
    int previous = start;
    // Images 1 to 6 aim at sevenths of the distance and search forward from the previous pick,
    // which keeps them in time order. With ten snapshots 4 pixels apart (distances 4 to 40) and
    // start 1, the picks are 1, 2, 3, 4, 5, 6, 8, 9. When no later snapshot is left, the previous
    // pick is repeated.
    for (int j = 1; j <= 6; ++j) {
      const float target = total * j / 7.0f;
      float best = 76800.0f;
      int chosen = -1;
      for (int k = previous + 1; k <= t.snap_count - 2; ++k) {
        const float diff = std::fabs(t.snap_dist[k] - target);
        if (diff < best) {
          best = diff;
          chosen = k;
        }
      }
      if (chosen < 0) chosen = previous;
      pick[j] = chosen;
      previous = chosen;
    }
  }
  for (int j = 0; j < kTrackImages; ++j) {
    const int k = pick[j];
    std::memcpy(rec.byImage[j], t.Snapshot(k), kTrackFrameBytes);
    rec.anImageTime[j] = t.snap_time[k];
    rec.aptImagePos[j] = POINT{t.snap_pos[k].x, t.snap_pos[k].y};
    rec.anImageSize[j] = static_cast<INT>(kTrackFrameBytes);
  }
  rec.nImageCount = kTrackImages;
  rec.bStopState = t.stop_flag;
  rec.dwEndTime = GetTickCount();
}

// Compares each image with the one before it and returns 1 when at most max_still of the mean
// differences lie below limit. diffs needs room for eight values. Both images are read at the
// later one's reference point: at y 200 the band is rows 160 to 199 and 40 columns wide. A stop
// record passes without comparison.
int CTrackAnalysis::CheckTrackImagesMotion(const TRACKRESULTINFO& record, int limit, int max_still, int* diffs) {
  const int count = std::clamp(record.nImageCount, 0, kTrackImages);
  if (record.bStopState) {
    for (int k = 0; k < count; ++k) diffs[k] = 20;
    return 1;
  }
  if (count > 0) diffs[0] = 0;
  int still = 0;
  for (int k = 1; k < count; ++k) {
    const int x = record.aptImagePos[k].x;
    const int y = record.aptImagePos[k].y;
    const int b = static_cast<int>(0.2 * y);
    // A band just above the reference point, cut to the picture; an empty band counts
    // as no change.
    const int r0 = std::max(0, y - b);
    const int r1 = std::min(kTrackHeight, y);
    const int c0 = std::max(0, x - b / 2);
    const int c1 = std::min(kTrackWidth, x + b / 2);
    long sum = 0;
    long pixels = 0;
    for (int r = r0; r < r1; ++r) {
      const BYTE* a = record.byImage[k] + static_cast<size_t>(r) * kTrackWidth;
      const BYTE* p = record.byImage[k - 1] + static_cast<size_t>(r) * kTrackWidth;
      for (int c = c0; c < c1; ++c) sum += std::abs(a[c] - p[c]);
      pixels += c1 > c0 ? c1 - c0 : 0;
    }
    diffs[k] = pixels > 0 ? static_cast<int>(sum / pixels) : 0;
    if (diffs[k] < limit) ++still;
  }
  return still <= max_still ? 1 : 0;
}
