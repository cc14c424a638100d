// The vehicle tracker: set-up, start requests, per-frame processing, end rules, output.
#include "signal/track_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "services/display.h"
#include "signal/track_draw.h"
#include "signal/track_object.h"

using trackdetail::RoundHalf;

// These four sizes are static, so all trackers in the process share them and the last InitTracker
// call decides their values.
int CTrackAnalysis::s_nCaptureWidth = kTrackWidth;
int CTrackAnalysis::s_nCaptureHeight = kTrackHeight;
int CTrackAnalysis::s_nWorkWidth = kTrackWidth;
int CTrackAnalysis::s_nWorkHeight = kTrackHeight;

namespace {

// Guards both the path and the append, so SetDelTextPath cannot change the string while a line is
// being written with it.
std::mutex g_del_mutex;
std::string g_del_path = "del.txt";

// Appends a line to the tracker's text file, only when the file already exists.
void AppendDelText(const char* text) {
  std::lock_guard<std::mutex> lock(g_del_mutex);
  // Mode r+ fails on a missing file, where an append mode would create it. It starts at the
  // beginning of the file, so without the seek the new line would overwrite the first ones.
  FILE* f = std::fopen(g_del_path.c_str(), "r+");
  if (!f) return;
  std::fseek(f, 0, SEEK_END);
  std::fputs(text, f);
  std::fclose(f);
}

float Distance(float x0, float y0, float x1, float y1) { return std::hypot(x1 - x0, y1 - y0); }

}  // namespace

void CTrackAnalysis::SetDelTextPath(const char* path) {
  std::lock_guard<std::mutex> lock(g_del_mutex);
  g_del_path = path ? path : "del.txt";
}

// ---- TrackRegion ----

void TrackRegion::Clear() {
  points_.clear();
  integral_.clear();
}

// Tests every picture pixel against the polygon once, so that TouchesRect needs just four look-ups
// later. The table has an extra zero row and column: entry (x + 1, y + 1) counts the region's
// pixels in columns 0 to x and rows 0 to y. Fewer than three points leave it empty, and
// TouchesRect then answers false.
void TrackRegion::Set(const TrackPoint* points, int count) {
  Clear();
  for (int i = 0; i < count; ++i) points_.push_back(POINT{points[i].x, points[i].y});
  if (points_.size() < 3) return;
  // The region's pixels over the picture, as a summed-area table for TouchesRect.
  const int w = kTrackWidth;
  const int h = kTrackHeight;
  integral_.assign(static_cast<size_t>(w + 1) * (h + 1), 0);
  for (int y = 0; y < h; ++y) {
    int row = 0;
    for (int x = 0; x < w; ++x) {
      row += Contains(x, y) ? 1 : 0;
      integral_[static_cast<size_t>(y + 1) * (w + 1) + x + 1] = integral_[static_cast<size_t>(y) * (w + 1) + x + 1] + row;
    }
  }
}

// An edge counts when it crosses the pixel's row with the point on the matching side, up as +1 and
// down as -1. Any non-zero sum is inside, so the polygon may be drawn in either direction.
// Repeated neighbouring points form an edge with no height and add nothing.
bool TrackRegion::Contains(int x, int y) const {
  if (points_.size() < 3) return false;
  // Winding number of the pixel centre.
  const double px = x + 0.5;
  const double py = y + 0.5;
  int winding = 0;
  const size_t n = points_.size();
  for (size_t i = 0; i < n; ++i) {
    const POINT& a = points_[i];
    const POINT& b = points_[(i + 1) % n];
    const double cross = (b.x - a.x) * (py - a.y) - (px - a.x) * (b.y - a.y);
    if (a.y <= py) {
      if (b.y > py && cross > 0) ++winding;
    } else if (b.y <= py && cross < 0) {
      --winding;
    }
  }
  return winding != 0;
}

// Right and bottom are exclusive: left 10 and right 20 cover columns 10 to 19. The count in the
// rectangle is the big corner minus the two strips plus their overlap, for example 50 - 20 - 15 +
// 5 = 20. A rectangle wholly outside the picture is clamped to no width or height and gives false.
bool TrackRegion::TouchesRect(int left, int top, int right, int bottom) const {
  if (integral_.empty()) return false;
  const int w = kTrackWidth;
  const int l = std::clamp(left, 0, w);
  const int r = std::clamp(right, 0, w);
  const int t = std::clamp(top, 0, kTrackHeight);
  const int b = std::clamp(bottom, 0, kTrackHeight);
  if (r <= l || b <= t) return false;
  auto at = [&](int x, int y) { return integral_[static_cast<size_t>(y) * (w + 1) + x]; };
  return at(r, b) - at(l, b) - at(r, t) + at(l, t) > 0;
}

// ---- Planes ----

void CTrackAnalysis::Plane::Make(int width, int height, int margin) {
  // One spare row before and after the margins (see TrackObject).
  const int all_rows = height + 2 * margin + 2;
  // All rows lie in one block, which lets callers copy a whole picture from rows[0]. Shifting the
  // row table by the margin makes rows[-margin] to rows[height + margin - 1] valid. The table
  // points into this block, so resizing the block without rebuilding the table would leave
  // dangling pointers.
  bytes.assign(static_cast<size_t>(all_rows) * width, 0);
  row_table.resize(static_cast<size_t>(height + 2 * margin));
  for (int r = 0; r < height + 2 * margin; ++r) {
    row_table[static_cast<size_t>(r)] = bytes.data() + static_cast<size_t>(r + 1) * width;
  }
  rows = row_table.data() + margin;
}

// ---- Construction ----

CTrackAnalysis::CTrackAnalysis() {
  m_Input.Make(kTrackWidth, kTrackHeight, 0);
  m_Current.Make(kTrackWidth, kTrackHeight, kMargin);
  m_Search.Make(kTrackWidth, kTrackHeight, kMargin);
  // Entry i holds |i - 512|, so a pointer to entry 512 can be indexed with a signed pixel
  // difference: -30 reaches entry 482, which holds 30.
  for (int i = 0; i < 1024; ++i) m_nAbsTable[i] = std::abs(i - 512);
  for (auto& t : m_pTracks) t = std::make_unique<TrackObject>();
  for (auto& o : m_pOutput) o = std::make_unique<TRACKRESULTINFO>();
  m_pEmpty = std::make_unique<TRACKRESULTINFO>();
  std::memset(m_pEmpty.get(), 0, sizeof(TRACKRESULTINFO));
  std::memset(m_byEdgeV, 0, sizeof(m_byEdgeV));
  std::memset(m_byEdgeH, 0, sizeof(m_byEdgeH));
  std::memset(m_byCorner, 0, sizeof(m_byCorner));
  std::memset(m_byDiffD, 0, sizeof(m_byDiffD));
  std::memset(m_byDiffM, 0, sizeof(m_byDiffM));
}

CTrackAnalysis::~CTrackAnalysis() = default;

// ---- Set-up ----

void CTrackAnalysis::InitTracker(int width, int height, int capture_width, int capture_height, int lane,
                                 int debug_draw, double display_scale) {
  // Drops the start requests still waiting, but does not free running tracks; FreeTracks does
  // that. The lane and the clamped box size have to be set before the search box and start
  // position below are worked out from them.
  for (auto& r : m_Requests) r.delay.store(0, std::memory_order_release);
  m_nFrameCount = 0;
  m_nWidth = std::clamp(width, 1, kTrackWidth);
  m_nHeight = std::clamp(height, 1, kTrackHeight);
  s_nWorkWidth = m_nWidth;
  s_nWorkHeight = m_nHeight;
  s_nCaptureWidth = std::clamp(capture_width, 1, kTrackWidth);
  s_nCaptureHeight = std::clamp(capture_height, 1, kTrackHeight);
  m_nLane = std::clamp(lane, 0, 3);
  m_bDebugDraw = debug_draw != 0;
  m_dScale = display_scale;
  m_bPrintTime = 0;
  // The start and reference boxes must fit the box planes.
  SBW = std::clamp(SBW, 8, kBoxPlaneW - 1);
  SBH = std::clamp(SBH, 8, kBoxPlaneH - 1);

  std::fill(m_Search.bytes.begin(), m_Search.bytes.end(), 0);
  std::fill(m_Current.bytes.begin(), m_Current.bytes.end(), 0);

  GetLaneSearchBox(m_nLane);
  m_nSearchW = m_rcLaneSearch[2] - m_rcLaneSearch[0];
  m_nSearchH = m_rcLaneSearch[3] - m_rcLaneSearch[1];
  m_nRefW = SBW;
  m_nRefH = SBH;
  m_ptPredictEntry = {m_rcLaneSearch[0], m_rcLaneSearch[1]};
  // Centres the start box in the lane's search box, but no nearer to the picture's edge than 20
  // columns and 8 rows. A search box from column 200 with width 160 and a start box 60 wide give
  // 200 + 80 - 30 = 250.
  m_nStartX = std::max(20, m_rcLaneSearch[0] + m_nSearchW / 2 - SBW / 2);
  m_nStartY = std::max(8, m_rcLaneSearch[1] + m_nSearchH / 2 - SBH / 2);

  m_rgnStartA.Set(m_ptStartA, 20);
  m_rgnStartB.Set(m_ptStartB, 20);
  m_rgnEnd.Set(m_ptEnd, 10);
}

// Takes the bounding box of the lane's two end points and extends it right and down until both
// sides are multiples of 4. Columns 100 to 230 are 130 wide, so the right side moves to 232.
void CTrackAnalysis::GetLaneSearchBox(int lane) {
  const LaneRecord& r = m_Lanes[std::clamp(lane, 0, 3)];
  int left = r.left_x;
  int right = r.right_x;
  if (right < left) std::swap(left, right);  // a line drawn right to left
  int top = std::min(r.left_y, r.right_y);
  int bottom = std::max(r.left_y, r.right_y);
  while ((right - left) % 4 != 0) ++right;
  while ((bottom - top) % 4 != 0) ++bottom;
  m_rcLaneSearch[0] = left;
  m_rcLaneSearch[1] = top;
  m_rcLaneSearch[2] = right;
  m_rcLaneSearch[3] = bottom;
}

// ---- Start requests and track creation ----

void CTrackAnalysis::AddStartRequest(int lane, int trigger_index, int lamp_state, int red_time_high,
                                     int red_time_low) {
  // The delay field doubles as the slot's state: 0 is free, anything else is taken. A slot is not
  // reserved before its fields are written, so two threads must not call this at once. When all
  // slots are taken the request is lost and counted.
  for (auto& r : m_Requests) {
    if (r.delay.load(std::memory_order_acquire) != 0) continue;
    r.lane = lane;
    r.trigger = trigger_index;
    r.lamp = lamp_state;
    r.red_high = red_time_high;
    r.red_low = red_time_low;
    // Has to come last: the release store pairs with the acquire load in InputFrame, so a reader
    // that sees the delay also sees the fields written before it.
    r.delay.store(1, std::memory_order_release);
    return;
  }
  m_nDroppedRequests.fetch_add(1);
}

void CTrackAnalysis::CreateTrackObject(int lane, int trigger, int lamp, int red_high, int red_low) {
  int slot = -1;
  for (int i = 0; i < kMaxTracks; ++i) {
    if (!m_bActive[i]) {
      slot = i;
      break;
    }
  }
  // With every slot busy the vehicle gets no track at all; the start is counted and not tried
  // again.
  if (slot < 0) {
    m_nDroppedStarts.fetch_add(1);
    return;
  }
  TrackObject& t = *m_pTracks[slot];
  TRACKRESULTINFO& rec = *t.result;
  rec.nTriggerIndex = trigger;
  rec.nLampState = lamp;
  rec.byRedTimeHigh = static_cast<BYTE>(red_high);
  rec.byRedTimeLow = static_cast<BYTE>(red_low);
  rec.nLane = lane;
  rec.nStopX = 0;
  rec.nStopY = 0;
  rec.nStopFrames = 0;
  InitTrackObject(t, slot);
  m_bActive[slot] = true;
  DetectAtCreation(t);
}

void CTrackAnalysis::InitTrackObject(TrackObject& t, int slot) {
  t.slot = slot;
  t.alive = 1;
  // The slot number is reused by later vehicles, so FinishTrack uses this serial to tell whether
  // an entry waiting in the output ring belongs to this track.
  t.serial = ++m_nTrackSerial;
  t.finished = 0;
  t.block = 12;
  t.search_xs = SEARCH_SX;
  t.search_xe = SEARCH_EX;
  t.search_ys = SEARCH_SY;
  t.search_ye = SEARCH_EY;
  t.result->dwStartTime = GetTickCount();
  for (int r = -kMargin; r < kTrackHeight + kMargin; ++r) {
    std::memcpy(t.ref[r], m_Current.rows[r], kTrackWidth);
  }
  t.left = static_cast<float>(m_nStartX);
  t.top = static_cast<float>(m_nStartY);
  t.width = SBW;
  t.height = SBH;
  m_nRefW = SBW;
  m_nRefH = SBH;
  t.path_count = 0;
  t.path_dx = t.path_dy = 0;
  // Path and snapshot positions are the middle of the box's lower edge, not its top-left corner,
  // so they are not comparable with left and top directly.
  t.path[0] = {static_cast<int>(t.left + m_nRefW / 2), static_cast<int>(t.top + m_nRefH)};
  t.path_count = 1;
  t.vx = t.vy = 0;
  std::fill(std::begin(t.hist_x), std::end(t.hist_x), 0.0f);
  std::fill(std::begin(t.hist_y), std::end(t.hist_y), 0.0f);
  t.frames_since_velocity = 0;
  t.last_speed = t.last_speed_diff = 0;
  t.speed_checks = 0;
  t.stop_frames = 0;
  t.stop_flag = 0;
  t.spread = 0;
  t.h_correction = 0;
  t.point_motion_x = t.point_motion_y = 0;
  t.ring_fill = t.ring_next = 0;
  t.predicted = 0;
  t.may_enter = 1;
  t.entry_offset = {};
  t.points = 0;
  t.travelled = 0;
  t.since_snapshot = 0;
  std::memcpy(t.Snapshot(0), m_Input.rows[0], kTrackFrameBytes);
  t.snap_dist[0] = 0;
  t.snap_time[0] = t.result->nTrackFrames;
  t.snap_pos[0] = t.path[0];
  t.snap_count = 1;
}

// ---- Per frame ----

void CTrackAnalysis::InputFrame(const BYTE* frame, int) {
  // Requests are served before the new picture is copied in, so a new track takes the previous
  // picture as its reference and is first matched against the one copied below. A request starts
  // at 1 and, with START_DELAY 3, becomes a track on the third call. A null frame still advances
  // the requests but keeps the old picture.
  for (auto& r : m_Requests) {
    const int delay = r.delay.load(std::memory_order_acquire);
    if (delay == 0) continue;
    if (delay < START_DELAY) {
      r.delay.store(delay + 1, std::memory_order_release);
    } else {
      CreateTrackObject(r.lane, r.trigger, r.lamp, r.red_high, r.red_low);
      // The slot is released after its fields have been read; released earlier, AddStartRequest
      // could overwrite them from another thread.
      r.delay.store(0, std::memory_order_release);
    }
  }
  if (frame) {
    std::memcpy(m_Input.rows[0], frame, kTrackFrameBytes);
    std::memcpy(m_Current.rows[0], frame, kTrackFrameBytes);
  }
  if (m_bDebugDraw) DrawFrameOverlays();
}

// The reference size belongs to the tracker, not the track, so ProcessTracks sets it again before
// each track's step. With a projection of 0 or more it is the mean of start size and present size:
// 60 and 100 give 80.
void CTrackAnalysis::SetReferenceSize(const TrackObject& t) {
  if (BLK_PROJECTION >= 0) {
    m_nRefW = (SBW + t.width) / 2;
    m_nRefH = (SBH + t.height) / 2;
  } else {
    m_nRefW = t.width;
    m_nRefH = t.height;
  }
}

void CTrackAnalysis::ProcessTracks(int frame_step) {
  m_nFrameCount += frame_step;
  if (m_bDebugDraw) {
    const double s = m_dScale;
    if (DELETE_CORNER == 1 || DELETE_CORNER == 2) {
      const int x = DELETE_CORNER == 1 ? m_nStartX : m_nStartX + SBW;
      const int dir = DELETE_CORNER == 1 ? 1 : -1;
      TrackDrawLine(static_cast<int>(x * s), static_cast<int>((m_nStartY + 6) * s),
                    static_cast<int>((x + dir * 6) * s), static_cast<int>(m_nStartY * s), 11);
    }
    TrackDrawRect(static_cast<int>(m_nStartX * s), static_cast<int>(m_nStartY * s),
                  static_cast<int>((m_nStartX + SBW) * s), static_cast<int>((m_nStartY + SBH) * s), 12);
    char lane[16];
    std::snprintf(lane, sizeof(lane), "%d", m_nLane + 1);
    TrackDrawColorText(static_cast<int>(m_nStartX * s), static_cast<int>((m_nStartY - 18) * s), 12, lane, 0);
  }
  for (int i = 0; i < kMaxTracks; ++i) {
    if (!m_bActive[i]) continue;
    TrackObject& t = *m_pTracks[i];
    SetReferenceSize(t);
    // CheckObjectLeaveRegion only clears the alive mark. The track is ended here on the next call,
    // with reason 1 and no text line.
    if (!t.alive) {
      FinishTrack(t, 1, nullptr, 0, 0, 0);
      continue;
    }
    TrackFrameProcess(t, frame_step);
  }
}

// Element 0 holds the count and the trigger indexes follow, so active tracks of triggers 12 and 15
// give 2, 12, 15. Elements beyond the count keep old values.
void CTrackAnalysis::ListActiveTracks() {
  int n = 0;
  for (int i = 0; i < kMaxTracks; ++i) {
    if (m_bActive[i]) m_nActiveList[1 + n++] = m_pTracks[i]->result->nTriggerIndex;
  }
  m_nActiveList[0] = n;
}

const TRACKRESULTINFO& CTrackAnalysis::Record(int slot) const {
  return *m_pTracks[std::clamp(slot, 0, kMaxTracks - 1)]->result;
}

// Tracks dropped this way hand over no record. Waiting start requests and finished records in the
// output ring stay.
void CTrackAnalysis::FreeTracks() {
  for (bool& a : m_bActive) a = false;
}

int CTrackAnalysis::ActiveCount() const {
  int n = 0;
  for (bool a : m_bActive) n += a ? 1 : 0;
  return n;
}

// Covers requests still waiting and tracks in progress, but not finished records waiting to be
// taken. OpenTracks counts those as well.
std::vector<int> CTrackAnalysis::RunningTriggers() const {
  std::vector<int> triggers;
  for (const auto& r : m_Requests)
    if (r.delay.load(std::memory_order_acquire) != 0) triggers.push_back(r.trigger);
  for (int i = 0; i < kMaxTracks; ++i)
    if (m_bActive[i]) triggers.push_back(m_pTracks[i]->result->nTriggerIndex);
  return triggers;
}

int CTrackAnalysis::OpenTracks() const {
  int n = ActiveCount();
  for (const auto& r : m_Requests) n += r.delay.load(std::memory_order_acquire) != 0 ? 1 : 0;
  std::lock_guard<std::mutex> lock(m_csOutput);
  return n + m_nOutCount;
}

CTrackAnalysis::TrackView CTrackAnalysis::ViewOf(int slot) const {
  TrackView v{};
  if (slot < 0 || slot >= kMaxTracks) return v;
  const TrackObject& t = *m_pTracks[slot];
  v.left = t.left;
  v.top = t.top;
  v.width = t.width;
  v.height = t.height;
  v.points = t.points;
  v.snapshots = t.snap_count;
  v.path = t.path_count;
  v.vx = t.vx;
  v.vy = t.vy;
  v.stop_frames = t.stop_frames;
  v.stop_flag = t.stop_flag;
  v.track_frames = t.result->nTrackFrames;
  return v;
}

// A track goes on only while all four corners of its box are inside the end region. The end time
// is set here, not in FinishTrack, which runs for this track one call later.
bool CTrackAnalysis::CheckObjectLeaveRegion(TrackObject& t) {
  const int l = static_cast<int>(t.left);
  const int tp = static_cast<int>(t.top);
  const bool inside = m_rgnEnd.Contains(l, tp) && m_rgnEnd.Contains(l, tp + t.height) &&
                      m_rgnEnd.Contains(l + t.width, tp) && m_rgnEnd.Contains(l + t.width, tp + t.height);
  if (inside) return false;
  t.result->dwEndTime = GetTickCount();
  t.alive = 0;
  return true;
}

// With a positive projection only the inner part of the box counts, from 20% to 90% of each side:
// left 100 and width 50 test columns 110 to 145.
bool CTrackAnalysis::IsObjectInRegion(const TrackObject& t) const {
  int l, tp, r, b;
  if (BLK_PROJECTION > 0) {
    l = static_cast<int>(t.left + 0.2f * t.width);
    tp = static_cast<int>(t.top + 0.2f * t.height);
    r = static_cast<int>(t.left + 0.9f * t.width);
    b = static_cast<int>(t.top + 0.9f * t.height);
  } else {
    l = static_cast<int>(t.left);
    tp = static_cast<int>(t.top);
    r = l + t.width;
    b = tp + t.height;
  }
  return m_rgnStartA.TouchesRect(l, tp, r, b) || m_rgnStartB.TouchesRect(l, tp, r, b);
}

void CTrackAnalysis::TrackFrameProcess(TrackObject& t, int frame_step) {
  if (m_bDebugDraw) DrawTrack(t, 11);
  t.h_correction = 0;
  t.spread = 0;
  if (CheckObjectLeaveRegion(t)) return;
  for (int r = -kMargin; r < kTrackHeight + kMargin; ++r) std::memcpy(m_Search.rows[r], m_Current.rows[r], kTrackWidth);
  t.frames_since_velocity += frame_step;

  if (NTR_MODE != 0) {
    // A track enters prediction once; PredictedFrame clears may_enter on the way out. The entry
    // offset is the movement since the snapshot four before the newest, or the first one if there
    // are fewer: seven snapshots give index 2. PredictedFrame uses it to judge how far the vehicle
    // is turning.
    if (!t.predicted && t.may_enter && IsObjectInRegion(t)) {
      t.predicted = 1;
      const int past = std::max(0, t.snap_count - 1 - 4);
      t.entry_offset = {static_cast<int>(t.left + m_nRefW / 2) - t.snap_pos[past].x,
                        static_cast<int>(t.top + m_nRefH) - t.snap_pos[past].y};
      m_ptPredictEntry = {static_cast<int>(t.left), static_cast<int>(t.top)};
    }
    if (t.predicted) {
      PredictedFrame(t, frame_step);
      return;
    }
  }

  t.result->nTrackFrames += frame_step;
  DeleteByFrameDiff(t, frame_step);

  float dx = 0;
  float dy = 0;
  bool redetect = false;
  // The displacement is refined in stages: feature points give a first estimate, UpdateTrackObject
  // may change it after seeing the match score there, and CheckObjectBrightPatch may correct it
  // once more. The second score, s2, then goes to the stop rules.
  if (t.points > 0) redetect = TrackFeaturePoints(t, frame_step, &dx, &dy);
  const int s1 = MatchBoxAtPrediction(t, dx, dy);
  UpdateTrackObject(t, frame_step, s1, &dx, &dy);
  const int s2 = MatchBoxAtPrediction(t, dx, dy);
  CheckObjectBrightPatch(t, s2, &dx, &dy);
  m_nLastDx = static_cast<int>(dx);
  m_nLastDy = static_cast<int>(dy);

  // Counts the frames since the box last moved. It has to be raised before CheckTrackMotionRules,
  // whose speed test divides by it, and the stop rules have to run before that method sets it back
  // to 0.
  t.stop_frames += frame_step;
  if (m_bDebugDraw) {
    POINT pts[10];
    for (int i = 0; i < 10; ++i) {
      pts[i] = POINT{static_cast<LONG>(m_ptEnd[i].x * m_dScale), static_cast<LONG>(m_ptEnd[i].y * m_dScale)};
    }
    TrackDrawPolygon(pts, 10, 10);
  }
  CheckStopRules(t, dx, dy, s2);
  bool redetect_motion = false;
  const bool moved = CheckTrackMotionRules(t, dx, dy, &redetect_motion);
  UpdateBoxSize(t);
  DeleteByTooLowLevel(t);
  AddTrackPathPoint(t);
  // The reference is replaced only after a real move. Small shifts are therefore measured against
  // the same old picture and add up until they pass TH_DIST, instead of being lost one frame at a
  // time.
  if (moved) {
    for (int r = -kMargin; r < kTrackHeight + kMargin; ++r) std::memcpy(t.ref[r], m_Current.rows[r], kTrackWidth);
  }
  if (redetect || redetect_motion || t.points <= 1) DetectVehicleObject(t, false);
  if (m_bDebugDraw) DrawTrack(t, 11);
}

// Moves the box by its last known velocity instead of an image match while it is in a start
// region. Feature points, when there are some, only contribute their horizontal motion. On leaving
// the region the points are dropped and the vehicle is detected afresh.
void CTrackAnalysis::PredictedFrame(TrackObject& t, int frame_step) {
  MakeFrameDiffImage(t);
  if (t.points > 0) {
    float px = 0;
    float py = 0;
    TrackFeaturePoints(t, frame_step, &px, &py);
    t.point_motion_x = px;
    t.point_motion_y = py;
  }
  const float p = t.point_motion_x;
  const float d = Distance(static_cast<float>(m_ptPredictEntry.x), static_cast<float>(m_ptPredictEntry.y), t.left,
                           t.top);
  if (BLK_PROJECTION > 0) {
    // The step grows with the distance from where prediction began. At distance 100 with a
    // projection of 0.002, the factor is 5 * 100 * 0.002 + 1 = 2 across and 2.4 down.
    m_fPredictX += (5 * d * BLK_PROJECTION + 1) * t.vx;
    m_fPredictY += (7 * d * BLK_PROJECTION + 1) * t.vy;
  } else {
    // The lanes' turning correction: with no direction character set, both factors are 1.
    float kx = 1;
    float ky = 1;
    const char dir = m_Lanes[m_nLane].direction;
    // Offsets within 3 of the normal one get no correction. For direction L, an offset of -10 with
    // LEFT_DIR_PLUS 0.02 and UP_DIR_MINUS 0.01 speeds the sideways step up by 1.2 and slows the
    // vertical one to 0.9; R mirrors this.
    const int e = t.entry_offset.x - NORMAL_DX;
    if (dir == 'L' && e < -3) {
      kx = 1 - e * LEFT_DIR_PLUS;
      ky = 1 + e * UP_DIR_MINUS;
    } else if (dir == 'R' && e > 3) {
      kx = 1 + e * RIGHT_DIR_PLUS;
      ky = 1 - e * UP_DIR_MINUS;
    }
    m_fPredictX += (kx * t.vx + p) * 0.5f;
    m_fPredictY += ky * t.vy;
  }
  AddTrackPathPoint(t);
  StoreTrackSnapshot(t.slot, m_fPredictX, m_fPredictY);
  t.stop_frames += frame_step;
  // No image score exists here, so 0 is passed. With thresholds of 0 or more, only the
  // standing-time rule can then end the track.
  CheckStopRules(t, m_fPredictX, m_fPredictY, 0);
  // Steps too small to move the box stay in the sums and are added to the next frame's, so a slow
  // vehicle still advances.
  if (m_fPredictX < -TH_DIST || m_fPredictX > TH_DIST || m_fPredictY < -TH_DIST || m_fPredictY > TH_DIST) {
    t.stop_frames = 0;
    t.left += m_fPredictX;
    t.top += m_fPredictY;
    t.path_dx = static_cast<int>(t.path_dx + m_fPredictX);
    t.path_dy = static_cast<int>(t.path_dy + m_fPredictY);
    m_fPredictX = 0;
    m_fPredictY = 0;
  }
  CheckObjectLeaveRegion(t);
  if (!IsObjectInRegion(t)) {
    t.predicted = 0;
    t.may_enter = 0;
    t.points = 0;
    DetectVehicleObject(t, true);
  }
  for (int r = -kMargin; r < kTrackHeight + kMargin; ++r) std::memcpy(t.ref[r], m_Current.rows[r], kTrackWidth);
  if (m_bDebugDraw) DrawTrack(t, 12);
}

// ---- Rules ----

void CTrackAnalysis::FinishTrack(TrackObject& t, int reason, const char* text, int outline_right, int dy,
                                 int font) {
  // Ends the track but does not stop the caller: the rest of the frame's rules still run and may
  // call this again. While the record is still waiting, the later call replaces it and its reason.
  // The images are made before the lock is taken because the copy below includes them.
  m_bActive[t.slot] = false;
  MakeTrackResultImages(t.slot);
  {
    std::lock_guard<std::mutex> lock(m_csOutput);
    int entry = -1;
    // The waiting records form a ring that starts at the head: with four slots, head 2 and count 3
    // the loop visits 2, 3 and 0.
    for (int k = 0; k < m_nOutCount; ++k) {
      const int i = (m_nOutHead + k) % kOutputSlots;
      if (m_nOutTrack[i] == t.serial) entry = i;
    }
    if (entry < 0 && t.finished) {
      // Ended again after the owner took it: handed over once only.
    } else if (entry < 0 && m_nOutCount == kOutputSlots) {
      m_nDroppedOutputs.fetch_add(1);
    } else {
      if (entry < 0) {
        entry = (m_nOutHead + m_nOutCount) % kOutputSlots;
        ++m_nOutCount;
      }
      std::memcpy(m_pOutput[entry].get(), t.result.get(), sizeof(TRACKRESULTINFO));
      m_nOutReason[entry] = reason;
      m_nOutTrack[entry] = t.serial;
      m_nFinishedSlot = t.slot;
      m_nFinishFrame = m_nFrameCount;
      // Publishes the reason of the oldest waiting record, which TakeOutput will return next, and
      // not necessarily that of the track just ended.
      m_nFinishReason.store(m_nOutReason[m_nOutHead], std::memory_order_release);
    }
    // Also set when the ring was full, so a dropped record is not offered again by a later rule.
    t.finished = 1;
  }
  if (!text) return;
  if (m_bDebugDraw) {
    TrackDrawRect(100, 250 + dy, outline_right, 270 + dy, 0);
    if (font == 1) {
      TrackDrawText(0, 0, text, 1);
    } else {
      TrackDrawText(100, 250 + dy, text, 0);
    }
  }
  std::string line = std::string(text) + "\n";
  AppendDelText(line.c_str());
}

// The callback runs with m_csOutput held, so it must not call TakeOutput, Output or OpenTracks,
// which take the same non-recursive mutex. The record is cleared right after the callback, so
// anything needed later has to be copied. A null callback discards the record.
int CTrackAnalysis::TakeOutput(const std::function<void(const TRACKRESULTINFO&, int)>& take) {
  std::lock_guard<std::mutex> lock(m_csOutput);
  if (m_nOutCount == 0) return 0;
  const int head = m_nOutHead;
  const int reason = m_nOutReason[head];
  if (take) take(*m_pOutput[head], reason);
  std::memset(m_pOutput[head].get(), 0, sizeof(TRACKRESULTINFO));
  m_nOutReason[head] = 0;
  m_nOutTrack[head] = 0;
  m_nOutHead = (head + 1) % kOutputSlots;
  --m_nOutCount;
  m_nFinishReason.store(m_nOutCount > 0 ? m_nOutReason[m_nOutHead] : 0, std::memory_order_release);
  return reason;
}

// The lock covers only the choice of record. The reference shows the oldest one until TakeOutput
// clears that entry.
const TRACKRESULTINFO& CTrackAnalysis::Output() const {
  std::lock_guard<std::mutex> lock(m_csOutput);
  return m_nOutCount > 0 ? *m_pOutput[m_nOutHead] : *m_pEmpty;
}

bool CTrackAnalysis::CheckTrackMotionRules(TrackObject& t, float dx, float dy, bool* redetect) {
  // Both components have to stay within TH_DIST for the box to count as standing; then nothing is
  // changed and the movement is measured again next frame.
  if (dx >= -TH_DIST && dx <= TH_DIST && dy >= -TH_DIST && dy <= TH_DIST) return false;
  // Has to run before stop_frames is set to 0, because it divides the displacement by that count.
  CheckSpeedRules(t, dx, dy);
  t.stop_frames = 0;
  if (NTR_MODE != 0 && BLK_PROJECTION > 0) CheckSamePositionImage(t);
  t.left += dx;
  t.top += dy;
  for (int r = -kMargin; r < kTrackHeight + kMargin; ++r) std::memcpy(t.ref[r], m_Search.rows[r], kTrackWidth);
  t.path_dx = static_cast<int>(t.path_dx + dx);
  t.path_dy = static_cast<int>(t.path_dy + dy);
  StoreTrackSnapshot(t.slot, dx, dy);
  UpdateTrackVelocity(t, dx, dy);
  for (int i = 0; i < t.points; ++i) {
    t.pt[i].x += t.offset[i].x;
    t.pt[i].y += t.offset[i].y;
  }
  DeleteByDegree(t);

  const int before = t.points;
  const int cx = static_cast<int>(t.left) + m_nRefW / 2;
  const int cy = static_cast<int>(t.top) + m_nRefH / 2;
  int n = 0;
  for (int i = 0; i < t.points; ++i) {
    // Keeps the points within three quarters of the reference size of the box centre, so a
    // reference width of 80 allows less than 60 columns either way. Points and offsets are packed
    // together and must keep the same index. Two or fewer left ask for a new detection.
    if (std::abs(cx - t.pt[i].x) < 3 * m_nRefW / 4 && std::abs(cy - t.pt[i].y) < 3 * m_nRefH / 4) {
      t.pt[n] = t.pt[i];
      t.offset[n] = t.offset[i];
      ++n;
    }
  }
  t.points = n;
  (void)before;
  if (n <= 2) *redetect = true;
  return true;
}

void CTrackAnalysis::CheckSpeedRules(TrackObject& t, float dx, float dy) {
  float speed = std::hypot(dx, dy);
  // Turns the displacement into a speed per frame: 12 pixels after three frames count as 4.
  if (t.stop_frames != 0) speed /= static_cast<float>(t.stop_frames);
  const float d = Distance(static_cast<float>(m_nStartX), static_cast<float>(m_nStartY), t.left, t.top);
  // The limit rises with the distance from the start box: at distance 100 with a projection of
  // 0.001 it is 1.6 times TH_OVER_SPEED. The absolute value keeps a negative projection from
  // lowering it.
  const float over = (6 * std::fabs(BLK_PROJECTION) * d + 1) * TH_OVER_SPEED;
  if (speed >= over) {
    std::snprintf(m_szText, sizeof(m_szText), "Delete By Over Speed(%d:%d)", static_cast<int>(speed),
                  static_cast<int>((6 * BLK_PROJECTION * d + 1) * TH_OVER_SPEED));
    FinishTrack(t, 7, m_szText, 400, 0, 0);
  }
  // The last speed starts at 0, so the first two measurements are only stored; comparing with that
  // 0 would make a normally moving vehicle look abnormal.
  if (NTR_MODE == 0 && t.speed_checks >= 2 && std::fabs(t.last_speed - speed) >= TH_ABNORMAL_SPEED) {
    std::snprintf(m_szText, sizeof(m_szText), "Delete By Abnormal Speed(%d:%d)",
                  static_cast<int>(std::fabs(t.last_speed - speed)), TH_ABNORMAL_SPEED);
    FinishTrack(t, 8, m_szText, 400, 0, 0);
  }
  t.last_speed_diff = std::fabs(t.last_speed - speed);
  ++t.speed_checks;
  t.last_speed = speed;
}

// Checks the turn between each pair of successive path segments. The points (0,0), (0,-30) and
// (30,-30) make a turn of 90 degrees. Segments without length are skipped to avoid a division by
// zero, and the clamp keeps rounding from pushing the cosine outside the range of acos.
void CTrackAnalysis::DeleteByDegree(TrackObject& t) {
  if (t.path_count < 3) return;
  for (int i = 0; i + 2 < t.path_count; ++i) {
    const double ax = t.path[i + 1].x - t.path[i].x;
    const double ay = t.path[i + 1].y - t.path[i].y;
    const double bx = t.path[i + 2].x - t.path[i + 1].x;
    const double by = t.path[i + 2].y - t.path[i + 1].y;
    const double norm = std::hypot(ax, ay) * std::hypot(bx, by);
    if (norm <= 0) continue;
    const double c = std::clamp((ax * bx + ay * by) / norm, -1.0, 1.0);
    const int angle = std::abs(static_cast<int>(std::acos(c) * 57.29579143313326));
    if (angle > TH_DEG) {
      std::snprintf(m_szText, sizeof(m_szText), "Delete by Degree(%d)", angle);
      FinishTrack(t, 5, m_szText, 300, 20, 0);
      return;
    }
  }
}

void CTrackAnalysis::CheckStopRules(TrackObject& t, float dx, float dy, int s) {
  if (t.stop_frames <= TH_STOP_STATE) return;
  const float d = Distance(static_cast<float>(m_nStartX), static_cast<float>(m_nStartY), t.left, t.top);
  // A box with the stop mark that is less than 120 pixels from the start box is left alone until
  // it has stood for 300 frames.
  if (t.stop_flag && static_cast<int>(d) < 120 && t.stop_frames < 300) return;
  TRACKRESULTINFO& rec = *t.result;
  // The stop position and picture go into the record before any rule below can end the track, so
  // that they are part of what FinishTrack copies. They are renewed on each further standing
  // frame.
  rec.nStopX = static_cast<int>(t.left);
  rec.nStopY = static_cast<int>(t.top);
  rec.nStopFrames = t.stop_frames;
  std::memcpy(rec.byStopImage, m_Current.rows[0], kTrackFrameBytes);
  if (m_bDebugDraw) {
    std::snprintf(m_szText, sizeof(m_szText), "Stop DI(영상차이 %d,%d)", s, t.stop_frames);
    TrackDrawRect(0, m_nHeight + 10, 320, m_nHeight + 30, 0);
    TrackDrawText(0, m_nHeight + 10, m_szText, 0);
  }
  if (std::fabs(dx) < TH_STOPMOVE && std::fabs(dy) < TH_STOPMOVE && s > TH_STOP_IMG_DIFF) {
    std::snprintf(m_szText, sizeof(m_szText), "Delete By Stop DI(%d:%d)", s, TH_STOP_IMG_DIFF);
    FinishTrack(t, 3, m_szText, 300, 0, 0);
    // Zeroing the count keeps the standing-time rule below from ending the same track again with
    // reason 12.
    t.stop_frames = 0;
  }
  if (s > TH_IMGDIFF) {
    std::snprintf(m_szText, sizeof(m_szText), "Delete By DI(%d:%d)", s, TH_IMGDIFF);
    FinishTrack(t, 4, m_szText, 300, 0, 0);
    t.stop_frames = 0;
  }
  if (t.stop_frames > STOP_TIME_DELETE) {
    rec.nStopFrames = t.stop_frames;
    std::snprintf(m_szText, sizeof(m_szText), "Delete By Stop Over Time(%d)", t.stop_frames);
    FinishTrack(t, 12, m_szText, 300, 0, 0);
    t.stop_frames = 0;
  }
}

void CTrackAnalysis::DeleteByFrameDiff(TrackObject& t, int frame_step) {
  if (frame_step <= TH_FRAME_DIFF) return;
  std::snprintf(m_szText, sizeof(m_szText), "Delete By Frame Diff(%d:%d)", frame_step, TH_FRAME_DIFF);
  FinishTrack(t, 2, m_szText, 300, 0, 0);
}

// Judges brightness by the brightest grey level in the box and the four below it, averaged by
// pixel count. Ten pixels at 200 and thirty at 198 give 198. A box with no pixels in the picture
// has level 0.
void CTrackAnalysis::DeleteByTooLowLevel(TrackObject& t) {
  int hist[256] = {};
  const int l = std::max(0, static_cast<int>(t.left));
  const int tp = std::max(0, static_cast<int>(t.top));
  const int r = std::min(kTrackWidth, static_cast<int>(t.left) + t.width);
  const int b = std::min(kTrackHeight, static_cast<int>(t.top) + t.height);
  for (int y = tp; y < b; ++y) {
    const BYTE* row = m_Search.rows[y];
    for (int x = l; x < r; ++x) ++hist[row[x]];
  }
  int top_bin = 10;
  for (int i = 255; i >= 1; --i) {
    if (hist[i] > 0) {
      top_bin = i;
      break;
    }
  }
  long sum = 0;
  long count = 0;
  for (int i = std::max(0, top_bin - 4); i <= top_bin; ++i) {
    sum += static_cast<long>(i) * hist[i];
    count += hist[i];
  }
  const int level = count > 0 ? static_cast<int>(sum / count) : 0;
  if (level < m_nLowLevel) {
    std::snprintf(m_szText, sizeof(m_szText), "Delete By Too Low Level(%d:%d)", level, m_nLowLevel);
    FinishTrack(t, 9, m_szText, 400, 0, 1);
  }
}

void CTrackAnalysis::CheckSamePositionImage(TrackObject& t) {
  // Mean difference of the box against the slot's reference, logged only.
  const int l = static_cast<int>(t.left);
  const int tp = static_cast<int>(t.top);
  long sum = 0;
  for (int y = 0; y < t.height; ++y) {
    const int row = tp + y;
    if (row < -kMargin || row >= kTrackHeight + kMargin) continue;
    for (int x = 0; x < t.width; ++x) {
      const int col = l + x;
      if (col < 0 || col >= kTrackWidth) continue;
      sum += m_pAbs[t.ref[row][col] - m_Search.rows[row][col]];
    }
  }
  // Pixels outside the planes add nothing to the sum, but the divisor is still the whole box. The
  // 0.1 keeps an empty box from dividing by zero.
  const int mean = static_cast<int>(sum / (t.width * t.height + 0.1));
  char line[64];
  std::snprintf(line, sizeof(line), "%d, %d\n", 0, mean);
  AppendDelText(line);
}

void CTrackAnalysis::AddTrackPathPoint(TrackObject& t) {
  // The sums are signed, so movement back and forth cancels out. A sum of (15,-20) is exactly 25
  // and adds no point; (15,-21) does.
  if (std::hypot(static_cast<double>(t.path_dx), static_cast<double>(t.path_dy)) <= 25.0) return;
  t.path[t.path_count] = {static_cast<int>(t.left + m_nRefW / 2), static_cast<int>(t.top + m_nRefH)};
  if (t.path_count < kMaxPath - 1) ++t.path_count;
  t.path_dx = 0;
  t.path_dy = 0;
}

void CTrackAnalysis::UpdateBoxSize(TrackObject& t) {
  const float d = Distance(static_cast<float>(m_nStartX), static_cast<float>(m_nStartY), t.left, t.top);
  int width = static_cast<int>(SBW + SBW * d * BLK_PROJECTION + 0.5f);
  const float k = BLK_PROJECTION < 0 ? d * BLK_PROJECTION * SBH
                                     : (static_cast<float>(SBH) / static_cast<float>(SBW)) * BLK_PROJECTION * d * SBH;
  int height = static_cast<int>(SBH + k + 0.5f);
  char text[32];
  std::snprintf(text, sizeof(text), "to->bh = %d", height);
  DisplayFillRect(0, 640, 150, 660, 0);
  DisplayTextAt(0, 640, text, 12);
  // The upper limits keep the box within the box planes. The reduction for a stopped vehicle comes
  // after the clamp, so its width can fall below 7.
  width = std::clamp(width, 7, kBoxPlaneW - 1);
  height = std::clamp(height, 10, kBoxPlaneH - 1);
  if (t.stop_flag) width = static_cast<int>(0.6f * width);
  t.width = width;
  t.height = height;
  // The search margins grow by one common factor: at distance 100 with SEARCH_PROJECTION 0.005 it
  // is 1.5, so a margin of -20 becomes -30.
  const float grow = d * SEARCH_PROJECTION + 1;
  t.search_xs = static_cast<int>(SEARCH_SX * grow);
  t.search_xe = static_cast<int>(SEARCH_EX * grow);
  t.search_ys = static_cast<int>(SEARCH_SY * grow);
  t.search_ye = static_cast<int>(SEARCH_EY * grow);
}

// ---- Drawing ----

void CTrackAnalysis::DrawTrack(const TrackObject& t, int colour) {
  const double s = m_dScale;
  const int l = static_cast<int>(t.left * s);
  const int tp = static_cast<int>(t.top * s);
  TrackDrawRect(l, tp, static_cast<int>((t.left + t.width) * s), static_cast<int>((t.top + t.height) * s), colour);
  // The start offsets count from the box's top-left corner and the end offsets from its
  // bottom-right, so four zeros would make the search window equal to the box.
  const int sl = static_cast<int>((t.left + t.search_xs) * s);
  const int st = static_cast<int>((t.top + t.search_ys) * s);
  const int sr = static_cast<int>((t.left + t.width + t.search_xe) * s);
  const int sb = static_cast<int>((t.top + t.height + t.search_ye) * s);
  TrackDrawRect(sl, st, sr, sb, 10);
  TrackDrawRect(sl - 1, st - 1, sl + 2, st + 2, 14);
  TrackDrawRect(sr - 2, sb - 2, sr + 1, sb + 1, 14);
}

void CTrackAnalysis::DrawFrameOverlays() {
  const double s = m_dScale;
  TrackDrawRect(static_cast<int>(m_rcLaneSearch[0] * s), static_cast<int>(m_rcLaneSearch[1] * s),
                static_cast<int>(m_rcLaneSearch[2] * s), static_cast<int>(m_rcLaneSearch[3] * s), 11);
  if (NTR_MODE != 0) {
    for (const TrackRegion* rgn : {&m_rgnStartA, &m_rgnStartB}) {
      // Works on a copy, because scaling the region's own points would change what Contains tests.
      std::vector<POINT> pts = rgn->points();
      for (POINT& p : pts) {
        p.x = static_cast<LONG>(p.x * s);
        p.y = static_cast<LONG>(p.y * s);
      }
      if (!pts.empty()) TrackDrawPolygon(pts.data(), static_cast<int>(pts.size()), 10);
    }
  }
  for (int i = 0; i < kMaxTracks; ++i) {
    if (!m_bActive[i]) continue;
    const TrackObject& t = *m_pTracks[i];
    for (int k = 1; k < t.path_count; ++k) {
      TrackDrawLine(static_cast<int>(t.path[k - 1].x * s), static_cast<int>(t.path[k - 1].y * s),
                    static_cast<int>(t.path[k].x * s), static_cast<int>(t.path[k].y * s), 11);
    }
    const int x = static_cast<int>((t.left + m_nRefW / 2) * s);
    const int y = static_cast<int>((t.top + m_nRefH) * s);
    TrackDrawRect(x - 3, y - 3, x + 3, y + 3, 14);
    TrackDrawRect(x - 2, y - 2, x + 2, y + 2, 9);
  }
}
