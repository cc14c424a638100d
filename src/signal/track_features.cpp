// The tracker's image measurements: feature points, block matching, the changed-region
// mask, the stop state and the velocity.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "signal/track_analysis.h"
#include "signal/track_object.h"

namespace {

// Estimates how a tracked box moves from its reference frame t.ref to the frame in m_Search.
// Corner points are picked from the reference box, matched block by block, and reduced to those
// whose offsets agree. UpdateTrackObject then refines that estimate with a mask of changed pixels,
// a match of the body's middle band and a match of the changed pixels alone. The steps share the
// member planes for edges, corners and differences, so each plane must be filled for the same box
// before it is read. Positions are frame coordinates, while the planes are indexed from the box's
// truncated left and top.
constexpr int kFarCost = INT_MAX / 4;

// A block of w x h at (x, y) lies inside a plane of kTrackWidth columns with kMargin
// rows above and below the picture and one spare row beyond each margin (a block may run
// past the last column of a row into the next one).
bool BlockInPlane(int x, int y, int w, int h) {
  return y >= -CTrackAnalysis::kMargin && y + h <= kTrackHeight + CTrackAnalysis::kMargin && x >= -kTrackWidth &&
         x + w <= 2 * kTrackWidth;
}

}  // namespace

// ---- Matching helpers ----

int CTrackAnalysis::BlockCost(const BYTE* const* ref, int rx, int ry, int sx, int sy, int w, int h) const {
  if (!BlockInPlane(rx, ry, w, h) || !BlockInPlane(sx, sy, w, h)) return kFarCost;
  int sum = 0;
  for (int y = 0; y < h; ++y) {
    const BYTE* a = ref[ry + y] + rx;
    const BYTE* b = m_Search.rows[sy + y] + sx;
    // The index runs from -255 to 255, so m_pAbs must point at the middle of its table.
    for (int x = 0; x < w; ++x) sum += m_pAbs[a[x] - b[x]];
  }
  return sum;
}

// Widens the track's window by a fifth for each frame beyond the first and moves it along the
// velocity. With frame_step 6, vx 1 and a range of -4 to 4, the factor is 2 and the shift 5,
// giving -3 to 13. With frame_step 1 the window is unchanged.
CTrackAnalysis::Window CTrackAnalysis::SearchWindow(const TrackObject& t, int frame_step) const {
  const float g = (frame_step - 1) * 0.2f + 1;
  const float shift_x = (frame_step - 1) * t.vx;
  const float shift_y = (frame_step - 1) * t.vy;
  return Window{static_cast<int>(t.search_xs * g + shift_x), static_cast<int>(t.search_xe * g + shift_x),
                static_cast<int>(t.search_ys * g + shift_y), static_cast<int>(t.search_ye * g + shift_y)};
}

// Limits the far ends so that a block starts at most at column kTrackWidth or row kTrackHeight.
// The near ends are left alone; BlockCost rejects what leaves the plane there. A cut window can
// end before it starts, and then the search loops do not run.
void CTrackAnalysis::CutWindow(Window* w, int x0, int y0) {
  if (x0 + w->xe >= kTrackWidth) w->xe = kTrackWidth - x0;
  if (y0 + w->ye >= kTrackHeight) w->ye = kTrackHeight - y0;
}

// Both components must exceed TH_DIST; a track that is quick along one axis alone does not count
// as fast.
bool CTrackAnalysis::IsFast(const TrackObject& t) const {
  return std::fabs(t.vx) > TH_DIST && std::fabs(t.vy) > TH_DIST && BLK_PROJECTION >= 0;
}

// ---- Feature points ----

void CTrackAnalysis::MakeEdgeImage(const TrackObject& t, const BYTE* const* rows) {
  std::memset(m_byEdgeV, 0, sizeof(m_byEdgeV));
  std::memset(m_byEdgeH, 0, sizeof(m_byEdgeH));
  const int l = static_cast<int>(t.left);
  const int tp = static_cast<int>(t.top);
  const int w = std::min(t.width, kBoxPlaneW);
  const int h = std::min(t.height, kBoxPlaneH);
  for (int r = 1; r <= h - 2; ++r) {
    const int y = tp + r;
    if (y - 1 < -kMargin || y >= kTrackHeight + kMargin) continue;
    for (int c = 1; c <= w - 2; ++c) {
      const int x = l + c;
      if (x - 1 < 0 || x >= kTrackWidth) continue;
      const int p = rows[y][x];
      m_byEdgeV[r][c] = static_cast<BYTE>(m_pAbs[p - rows[y - 1][x]]);
      m_byEdgeH[r][c] = static_cast<BYTE>(m_pAbs[rows[y][x - 1] - p]);
    }
  }
}

void CTrackAnalysis::AccumulateEdgeImage(int threshold) {
  std::memset(m_byCorner, 0, sizeof(m_byCorner));
  const int rw = std::min(m_nRefW, kBoxPlaneW);
  const int rh = std::min(m_nRefH, kBoxPlaneH);
  for (int r = 1; r <= rh - 2; ++r) {
    int first = 1;
    int end = rw - 1;  // exclusive
    // Leaves out a triangle at the upper left: row 1 starts at column 6, row 2 at 5, and from row
    // 6 on nothing is cut.
    if (DELETE_CORNER == 1) first = std::max(1, 7 - r);
    // The same at the upper right: row 1 ends before column rw - 7, and from row 7 on the full
    // width is used.
    if (DELETE_CORNER == 2) end = std::min(rw - 1, rw + r - 8);
    for (int c = first; c < end; ++c) {
      const int v = m_byEdgeV[r][c];
      const int hz = m_byEdgeH[r][c];
      m_byCorner[r][c] = (v > threshold && hz > threshold) ? static_cast<BYTE>((v + hz) & 0xFF) : 0;
    }
  }
}

// Takes the strongest corner of each 4 x 4 cell and converts it to frame coordinates. The
// truncated left and top must match those used by MakeEdgeImage, or the points would be displaced.
// `out` needs room for 20 points.
int CTrackAnalysis::FindObjectCandidate(const TrackObject& t, TrackPoint* out) {
  // With a negative BLK_PROJECTION, cells starting in roughly the lower third of the box are
  // ignored.
  const int rows_end = BLK_PROJECTION < 0 ? static_cast<int>(0.66f * m_nRefH) : m_nRefH - 4;
  const int l = static_cast<int>(t.left);
  const int tp = static_cast<int>(t.top);
  int n = 0;
  for (int r = 4; r < rows_end && r + 3 < kBoxPlaneH; r += 4) {
    for (int c = 4; c < m_nRefW - 4 && c + 3 < kBoxPlaneW; c += 4) {
      int best = 0;
      int br = 0;
      int bc = 0;
      for (int rr = r; rr < r + 4; ++rr) {
        for (int cc = c; cc < c + 4; ++cc) {
          // Strictly greater, so among equal corners the first one in row order wins.
          if (m_byCorner[rr][cc] > best) {
            best = m_byCorner[rr][cc];
            br = rr;
            bc = cc;
          }
        }
      }
      if (best > 0) {
        out[n++] = {bc + l, br + tp};
        // Cells are visited from the top down, so when the limit is reached the lower ones go
        // unseen.
        if (n == 20) return n;
      }
    }
  }
  return n;
}

// Compacts the array in place and keeps the earlier of two close points. Distance is |dx| + |dy|:
// (10, 10) and (12, 11) are 3 apart and merge, (10, 10) and (12, 12) are 4 apart and both stay.
int CTrackAnalysis::MergeNearPoints(TrackPoint* points, int count) {
  int n = 0;
  for (int i = 0; i < count; ++i) {
    bool near = false;
    for (int j = 0; j < n; ++j) {
      if (std::abs(points[i].x - points[j].x) + std::abs(points[i].y - points[j].y) < 4) {
        near = true;
        break;
      }
    }
    if (!near) points[n++] = points[i];
  }
  return n;
}

// Lowers the corner threshold from 55 in steps of 4 until at least six separate points are found.
// The last pass runs at 15. Each pass replaces the point list, so the final one stands even with
// fewer points.
void CTrackAnalysis::DetectAtCreation(TrackObject& t) {
  MakeEdgeImage(t, t.ref);
  int threshold = 55;
  for (;;) {
    AccumulateEdgeImage(threshold);
    TrackPoint found[20];
    int n = FindObjectCandidate(t, found);
    n = MergeNearPoints(found, n);
    for (int i = 0; i < n; ++i) {
      t.pt[i] = found[i];
      t.offset[i] = {0, 0};
    }
    t.points = n;
    if (n > 5) break;
    threshold -= 4;
    if (threshold <= 14) break;
  }
}

// Adds points to those the track already has, lowering the threshold until a pass yields two.
// Strict mode runs from 30 down to 18 and takes the candidates as found; the other mode runs from
// 55 down to 19 and first drops those close to each other or to an existing point.
void CTrackAnalysis::DetectVehicleObject(TrackObject& t, bool strict) {
  MakeEdgeImage(t, t.ref);
  int threshold = strict ? 30 : 55;
  const int step = strict ? 3 : 4;
  TrackPoint found[20];
  int n = 0;
  for (;;) {
    AccumulateEdgeImage(threshold);
    n = FindObjectCandidate(t, found);
    if (!strict) {
      n = MergeNearPoints(found, n);
      int kept = 0;
      for (int i = 0; i < n; ++i) {
        bool near = false;
        for (int j = 0; j < t.points; ++j) {
          if (std::abs(found[i].x - t.pt[j].x) + std::abs(found[i].y - t.pt[j].y) < 4) {
            near = true;
            break;
          }
        }
        if (!near) found[kept++] = found[i];
      }
      n = kept;
    }
    if (n >= 2) break;
    threshold -= step;
    if (threshold <= 15) break;
  }
  // Existing points keep their places; new ones fill up to kMaxPoints and the rest are dropped.
  for (int i = 0; i < n && t.points < kMaxPoints; ++i) {
    t.pt[t.points] = found[i];
    t.offset[t.points] = {0, 0};
    ++t.points;
  }
}

// ---- Motion estimate ----

bool CTrackAnalysis::TrackFeaturePoints(TrackObject& t, int frame_step, float* dx, float* dy) {
  const Window base = SearchWindow(t, frame_step);
  const bool fast = IsFast(t);
  const int n = t.points;
  for (int i = 0; i < n; ++i) {
    const int x0 = t.pt[i].x - t.block / 2;
    const int y0 = t.pt[i].y - t.block / 2;
    Window w = base;
    CutWindow(&w, x0, y0);
    // Lower than kFarCost, so a block outside the plane cannot win. If nothing beats this value
    // the offset stays (0, 0).
    int best = 1000000;
    TrackPoint best_offset = {0, 0};
    for (int oy = w.ys; oy <= w.ye; ++oy) {
      for (int ox = w.xs; ox <= w.xe; ++ox) {
        int cost = BlockCost(t.ref, x0, y0, x0 + ox, y0 + oy, t.block, t.block);
        // For fast tracks the cost grows with distance from the expected motion: up to 1 pixel
        // away it is multiplied by 1.15, at 5 pixels by 1.75. The kFarCost test keeps the no-match
        // mark from being scaled.
        if (fast && cost < kFarCost) {
          const float away = std::max(1.0f, std::hypot(ox - t.vx, oy - t.vy));
          cost = static_cast<int>(cost * (1 + 0.15f * away));
        }
        if (cost < best) {
          best = cost;
          best_offset = {ox, oy};
        }
      }
    }
    t.offset[i] = best_offset;
  }

  // Keep the points whose offsets agree.
  bool keep[kMaxPoints];
  std::fill(keep, keep + kMaxPoints, true);
  if (n <= 1) {
    // No agreement can be measured with fewer than two points, so a large spread is stored.
    t.spread = 10;
  } else if (n == 2) {
    const float l0 = std::hypot(static_cast<float>(t.offset[0].x), static_cast<float>(t.offset[0].y));
    const float l1 = std::hypot(static_cast<float>(t.offset[1].x), static_cast<float>(t.offset[1].y));
    t.spread = std::fabs(l0 - l1) / 2;
  } else {
    float mx = 0;
    float my = 0;
    for (int i = 0; i < n; ++i) {
      mx += t.offset[i].x;
      my += t.offset[i].y;
    }
    mx /= n;
    my /= n;
    float dist[kMaxPoints];
    float mean = 0;
    for (int i = 0; i < n; ++i) {
      dist[i] = std::hypot(t.offset[i].x - mx, t.offset[i].y - my);
      mean += dist[i];
    }
    mean /= n;
    float var = 0;
    for (int i = 0; i < n; ++i) var += (dist[i] - mean) * (dist[i] - mean);
    // The floor of 0.4 matters when all offsets agree: every deviation is then 0, and a spread of
    // 0 would fail the strict test below and drop all points.
    t.spread = std::max(0.4f, std::sqrt(var / n));
    // Five offsets of (0, 0) and one of (12, 0) lie 2 and 10 from their mean offset. The mean
    // distance is 3.33 and the spread 2.98, so the last point, 6.67 off, is removed.
    for (int i = 0; i < n; ++i) keep[i] = std::fabs(dist[i] - mean) < 2 * t.spread;
  }
  int kept = 0;
  float sx = 0;
  float sy = 0;
  for (int i = 0; i < n; ++i) {
    if (!keep[i]) continue;
    t.pt[kept] = t.pt[i];
    t.offset[kept] = t.offset[i];
    sx += t.offset[kept].x;
    sy += t.offset[kept].y;
    ++kept;
  }
  t.points = kept;
  // Without points the estimate falls back to the last known motion.
  if (kept == 0) {
    *dx = static_cast<float>(m_nLastDx);
    *dy = static_cast<float>(m_nLastDy);
    t.spread = 10;
    return false;
  }
  *dx = sx / kept;
  *dy = sy / kept;
  return kept < n && kept <= 2;
}

// Compares the whole box at the predicted place and its eight neighbours, and returns the lowest
// mean difference per pixel. If none of the nine fits the plane, the result is kFarCost divided by
// the area.
int CTrackAnalysis::MatchBoxAtPrediction(const TrackObject& t, float dx, float dy) {
  const int bx = static_cast<int>(t.left);
  const int by = static_cast<int>(t.top);
  const int sx = static_cast<int>(t.left + dx);
  const int sy = static_cast<int>(t.top + dy);
  int best = kFarCost;
  for (int j = -1; j <= 1; ++j) {
    for (int i = -1; i <= 1; ++i) {
      best = std::min(best, BlockCost(t.ref, bx, by, sx + i, sy + j, t.width, t.height));
    }
  }
  const int area = std::max(1, t.width * t.height);
  return best / area;
}

// dx and dy carry the caller's motion estimate in and the refined one out. The body band match
// alone decides for a stopped track; otherwise it is blended with the estimate, or the
// changed-region match is tried.
void CTrackAnalysis::UpdateTrackObject(TrackObject& t, int frame_step, int s1, float* dx, float* dy) {
  // Must come first: it builds the mask that CheckStopState and MatchChangedRegion read, and
  // removes points lying on unchanged pixels. CheckStopState in turn supplies the shift h that
  // places the body band.
  MakeFrameDiffImage(t);
  const float h = CheckStopState(t);
  int bx = 0;
  int by = 0;
  MatchBodyBand(t, frame_step, h, &bx, &by);
  if (t.stop_frames >= TH_STOP_STATE && t.stop_flag) {
    *dx = static_cast<float>(bx);
    *dy = static_cast<float>(by);
    return;
  }
  if (t.points > 0) {
    // A doubtful estimate, or a long frame step, is averaged with the band match. With dx 14 and
    // bx 4 the result is 9, plus h.
    const bool doubtful = (s1 < 20 && t.spread < 0.45f) || *dx > 12 || *dy > 12;
    if (frame_step > 12 || doubtful) {
      *dx = (bx + *dx) / 2;
      *dy = (by + *dy) / 2;
      *dx += h;
      return;
    }
  }
  int rx = 0;
  int ry = 0;
  const int cost = MatchChangedRegion(t, frame_step, &rx, &ry);
  // At 50 or more the match is ignored, and the incoming estimate goes out with just h added.
  if (cost < 50) {
    if (BLK_PROJECTION < 0) {
      *dx = (rx + bx + *dx) / 3;
      *dy = (ry + by + *dy) / 3;
    } else {
      *dx = static_cast<float>(rx);
      *dy = static_cast<float>(ry);
    }
    // Removes points that disagree with the motion just chosen, before h is added, as their
    // offsets were measured without it.
    KeepConsistentPoints(t, *dx, *dy);
  }
  *dx += h;
}

// Matches a central strip of the box, which holds less background than the full width. At width 50
// the strip is 20 wide and starts 15 in, moved by h; with the stop flag set it takes 0.8 of the
// width.
int CTrackAnalysis::MatchBodyBand(TrackObject& t, int frame_step, float h, int* bx, int* by) {
  const float f = t.stop_flag ? 0.8f : 0.4f;
  const int band_w = std::max(1, static_cast<int>(f * t.width));
  const float hc = std::clamp(h, static_cast<float>(-band_w), static_cast<float>(band_w));
  const int band_l = static_cast<int>(t.left + (1 - f) * 0.5f * t.width + hc);
  const bool stop_state = t.stop_frames >= TH_STOP_STATE && t.stop_flag;
  // Normally the strip covers the height from 0.15 to 0.85; for a stopped track it covers the
  // lower part, from 0.3 to the bottom.
  const int band_t = static_cast<int>(t.top + (stop_state ? 0.3f : 0.15f) * t.height);
  const int band_h = std::max(1, static_cast<int>(0.7f * t.height));
  // A stopped track is searched just around its place, whatever velocity it still carries.
  Window w = stop_state ? Window{-1, 1, -3, 3} : SearchWindow(t, frame_step);
  CutWindow(&w, band_l, band_t);
  int best = kFarCost;
  *bx = 0;
  *by = 0;
  for (int oy = w.ys; oy <= w.ye; ++oy) {
    for (int ox = w.xs; ox <= w.xe; ++ox) {
      const int cost = BlockCost(t.ref, band_l, band_t, band_l + ox, band_t + oy, band_w, band_h);
      if (cost < best) {
        best = cost;
        *bx = ox;
        *by = oy;
      }
    }
  }
  // Divided by the area of the whole box, not of the strip; the 0.1 prevents division by zero.
  return static_cast<int>(best / (t.width * t.height + 0.1));
}

// Matches just the pixels marked in m_byDiffM, so still background does not pull the result toward
// zero motion. Returns the lowest cost divided by the box area, and the offset in rx and ry.
int CTrackAnalysis::MatchChangedRegion(TrackObject& t, int frame_step, int* rx, int* ry) {
  const int w = std::min(t.width, kBoxPlaneW);
  const int h = std::min(t.height, kBoxPlaneH);
  const int area = std::max(1, w * h);
  const int l = static_cast<int>(t.left);
  const int tp = static_cast<int>(t.top);
  *rx = 0;
  *ry = 0;
  // The changed pixels of the box.
  static thread_local std::vector<TrackPoint> set;
  set.clear();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (m_byDiffM[y][x] != 0) set.push_back({x, y});
    }
  }
  // At most a tenth of the box changed is too little to match. The returned value is meant to fail
  // the caller's limit of 50: a 50 x 40 box gives 50000.
  if (static_cast<int>(set.size()) * 10 <= area) return 100000000 / area;
  // The loops below read t.ref and m_Search without further checks, so both the box here and each
  // shifted box must lie in the plane.
  if (!BlockInPlane(l, tp, w, h)) return 100000000 / area;
  Window win = SearchWindow(t, frame_step);
  CutWindow(&win, l, tp);
  const bool fast = IsFast(t);
  int best = 1000000000;
  for (int oy = win.ys; oy <= win.ye; ++oy) {
    for (int ox = win.xs; ox <= win.xe; ++ox) {
      if (!BlockInPlane(l + ox, tp + oy, w, h)) continue;
      int cost = 0;
      for (const TrackPoint& p : set) {
        cost += m_pAbs[t.ref[tp + p.y][l + p.x] - m_Search.rows[tp + p.y + oy][l + p.x + ox]];
      }
      if (fast) {
        const float away = std::max(1.0f, std::hypot(ox - t.vx, oy - t.vy));
        cost = static_cast<int>(cost * (1 + 0.15f * away));
      }
      if (cost < best) {
        best = cost;
        *rx = ox;
        *ry = oy;
      }
    }
  }
  return best / area;
}

void CTrackAnalysis::KeepConsistentPoints(TrackObject& t, float dx, float dy) {
  if (t.points <= 1) return;
  const float radius = 1.5f * std::max(1.0f, std::hypot(dx, dy));
  int n = 0;
  for (int i = 0; i < t.points; ++i) {
    if (std::hypot(t.offset[i].x - dx, t.offset[i].y - dy) <= radius) {
      t.pt[n] = t.pt[i];
      t.offset[n] = t.offset[i];
      ++n;
    }
  }
  t.points = n;
}

// Acts on a poor match (s2 of 66 or more) while the box is still near the start position. It
// compares the brightness of a 20 x 20 patch at the box corner in both frames, and holds the track
// still by zeroing the motion.
void CTrackAnalysis::CheckObjectBrightPatch(TrackObject& t, int s2, float* dx, float* dy) {
  if (s2 < 66 || !(t.left < m_nStartX + 5) || !(t.top < m_nStartY + 5)) return;
  const int l = static_cast<int>(t.left);
  const int tp = static_cast<int>(t.top);
  long ref_sum = 0;
  long cur_sum = 0;
  for (int y = 0; y < 20; ++y) {
    const int row = tp + y;
    // Pixels outside the picture are left out of both sums, so the two stay comparable.
    if (row < 0 || row >= kTrackHeight) continue;
    for (int x = 0; x < 20; ++x) {
      const int col = l + x;
      if (col < 0 || col >= kTrackWidth) continue;
      ref_sum += t.ref[row][col];
      cur_sum += m_Search.rows[row][col];
    }
  }
  // The reference was brighter there, so the whole reference frame, margins included, is replaced
  // by the current one.
  if (ref_sum > cur_sum) {
    for (int r = -kMargin; r < kTrackHeight + kMargin; ++r) std::memcpy(t.ref[r], m_Current.rows[r], kTrackWidth);
  }
  *dx = 0;
  *dy = 0;
}

void CTrackAnalysis::UpdateTrackVelocity(TrackObject& t, float dx, float dy) {
  const int n = t.frames_since_velocity;
  // dx covers n frames, so it is divided down to motion per frame. With no frames counted, the
  // newest entry is repeated.
  const float newest_x = n > 0 ? dx / n : t.hist_x[3];
  const float newest_y = n > 0 ? dy / n : t.hist_y[3];
  for (int i = 0; i < 3; ++i) {
    t.hist_x[i] = t.hist_x[i + 1];
    t.hist_y[i] = t.hist_y[i + 1];
  }
  t.hist_x[3] = newest_x;
  t.hist_y[3] = newest_y;
  // An empty (zero) older entry, and every one older than it, takes the value of the
  // entry after it: a new track starts its history from its first motion.
  for (int i = 2; i >= 0; --i) {
    if (t.hist_x[i] == 0 && t.hist_y[i] == 0) {
      for (int k = i; k >= 0; --k) {
        t.hist_x[k] = t.hist_x[i + 1];
        t.hist_y[k] = t.hist_y[i + 1];
      }
      break;
    }
  }
  // Mean of the last four entries. A first motion of 6 over 2 frames fills all four with 3, so the
  // velocity is 3 at once instead of rising slowly.
  t.vx = (t.hist_x[0] + t.hist_x[1] + t.hist_x[2] + t.hist_x[3]) / 4;
  t.vy = (t.hist_y[0] + t.hist_y[1] + t.hist_y[2] + t.hist_y[3]) / 4;
  t.frames_since_velocity = 0;
}

// ---- Changed-region mask and stop state ----

void CTrackAnalysis::MakeFrameDiffImage(TrackObject& t) {
  const int w = std::min(t.width, kBoxPlaneW);
  const int h = std::min(t.height, kBoxPlaneH);
  const int l = static_cast<int>(t.left);
  const int tp = static_cast<int>(t.top);
  auto& D = m_byDiffD;
  auto& M = m_byDiffM;
  for (int y = 0; y < h; ++y) {
    const int row = tp + y;
    for (int x = 0; x < w; ++x) {
      const int col = l + x;
      BYTE v = 0;
      // Pixels outside the picture count as unchanged.
      if (row >= -kMargin && row < kTrackHeight + kMargin && col >= 0 && col < kTrackWidth) {
        v = static_cast<BYTE>(m_pAbs[m_Search.rows[row][col] - t.ref[row][col]]);
      }
      D[y][x] = v;
      M[y][x] = v;
    }
  }
  for (int y = 1; y <= h - 2; ++y) {
    for (int x = 1; x <= w - 2; ++x) {
      int sum = 0;
      for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) sum += D[y + j][x + i];
      }
      M[y][x] = static_cast<BYTE>(sum / 9);
    }
  }
  // The mean is a whole number, so a 3 x 3 sum of 54 is needed. A lone difference of 60 passes and
  // marks all nine pixels around it. Border pixels are tested unsmoothed.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) M[y][x] = M[y][x] > 5 ? 255 : 0;
  }
  for (int y = 0; y < h; ++y) {
    // Changed pixels become 63, which keeps them distinct from the ring's 128; later steps test
    // just for zero.
    for (int x = 0; x < w; ++x) D[y][x] = static_cast<BYTE>(M[y][x] / 4);
  }
  // Reads all eight neighbours, so callers must stay one pixel inside the box.
  auto any_neighbour = [&](auto& plane, int y, int x, bool want_zero) {
    for (int j = -1; j <= 1; ++j) {
      for (int i = -1; i <= 1; ++i) {
        if (i == 0 && j == 0) continue;
        if ((plane[y + j][x + i] == 0) == want_zero) return true;
      }
    }
    return false;
  };
  // A ring of one pixel around the changed pixels.
  for (int y = 1; y <= h - 2; ++y) {
    for (int x = 1; x <= w - 2; ++x) {
      // Reads M and writes D, so pixels just added cannot make the ring grow further in the same
      // pass. The erosions alternate planes for the same reason.
      if (M[y][x] == 0 && any_neighbour(M, y, x, false)) D[y][x] = 128;
    }
  }
  for (int y = 0; y < h; ++y) std::memcpy(M[y], D[y], static_cast<size_t>(w));
  // Two erosions.
  for (int y = 1; y <= h - 2; ++y) {
    for (int x = 1; x <= w - 2; ++x) {
      if (D[y][x] != 0 && any_neighbour(D, y, x, true)) M[y][x] = 0;
    }
  }
  for (int y = 0; y < h; ++y) std::memcpy(D[y], M[y], static_cast<size_t>(w));
  for (int y = 1; y <= h - 2; ++y) {
    for (int x = 1; x <= w - 2; ++x) {
      if (M[y][x] != 0 && any_neighbour(M, y, x, true)) D[y][x] = 0;
    }
  }
  // The points that lie on changed pixels stay.
  int n = 0;
  for (int i = 0; i < t.points; ++i) {
    const int x = t.pt[i].x - l;
    const int y = t.pt[i].y - tp;
    if (x >= 0 && x < w && y >= 0 && y < h && D[y][x] != 0) {
      t.pt[n] = t.pt[i];
      t.offset[n] = t.offset[i];
      ++n;
    }
  }
  t.points = n;
}

// Measures how much of the mask is set and how it is spread over the columns. From this it may set
// the stop flag, and it returns a sideways correction that moves the box toward the changed
// pixels.
float CTrackAnalysis::CheckStopState(TrackObject& t) {
  const int w = std::min(t.width, kBoxPlaneW);
  const int h = std::min(t.height, kBoxPlaneH);
  auto& M = m_byDiffM;
  long changed = 0;
  double col_sum = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      M[y][x] = M[y][x] != 0 ? 255 : 0;
      if (M[y][x]) {
        ++changed;
        col_sum += x;
      }
    }
  }
  const double area = static_cast<double>(w) * h;
  const double ratio = changed / (area + 0.1);
  double mean_col = w / 2;
  double spread = 0;
  // With too few changed pixels the centre stays at mid-box and nothing enters the spread history.
  if (ratio > 0.02) {
    mean_col = col_sum / (changed + 0.01);
    double sq = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (!M[y][x]) continue;
        const int d = static_cast<int>(x - mean_col);
        sq += static_cast<double>(d) * d;
      }
    }
    spread = std::sqrt(sq / (changed + 0.01));
    const float dist = std::hypot(t.left - m_nStartX, t.top - m_nStartY);
    // Expected width at this distance from the start: SBW there, changing linearly with
    // BLK_PROJECTION.
    const int expected = static_cast<int>(SBW + SBW * BLK_PROJECTION * dist + 0.5f);
    t.spread_ring[t.ring_next] = static_cast<float>(spread);
    t.ring_next = (t.ring_next + 1) % 200;
    if (t.ring_fill < 200) ++t.ring_fill;
    double m = 0;
    // The ring fills from index 0, so its first ring_fill entries are the valid ones, also after
    // it wraps at 200.
    for (int i = 0; i < t.ring_fill; ++i) m += t.spread_ring[i];
    m /= t.ring_fill;
    // Sets the flag once at least seven spreads average under 0.19 of the expected width; for a
    // width of 40 that is about 7.6. It is not cleared here, and the box moves right by a quarter
    // of its width just this once.
    if (!t.stop_flag && BLK_PROJECTION < 0 && t.ring_fill > 6 && static_cast<int>(dist) > 3 &&
        m / (expected + 0.1) < 0.19) {
      t.stop_flag = 1;
      t.left += 0.25f * t.width;
    }
  }
  float hc = static_cast<float>(mean_col - t.width / 2);
  // Small offsets are ignored and large ones limited. At width 40, a mean column of 27 is 7 off
  // centre, over 13 percent, and gives 3; a mean column of 24 gives 0.
  if (std::fabs(hc / (t.width + 0.01f)) > 0.13f) {
    hc = std::clamp(hc, -3.0f, 3.0f);
  } else {
    hc = 0;
  }
  // Under a tenth of the box changed, the centre is not used, though the spread above was still
  // recorded.
  if (ratio < 0.1) hc = 0;
  if (t.stop_frames >= TH_STOP_STATE && t.stop_flag) hc = 0;
  t.h_correction = hc;
  return hc;
}
