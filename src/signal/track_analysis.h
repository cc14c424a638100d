// CTrackAnalysis: the vehicle tracker of one tracked lane.
//
// A loop-detector trigger during red starts a track (AddStartRequest); from then on the
// tracker finds the vehicle in the start box of its lane, follows it from frame to frame
// with feature points, block matching and a changed-region mask, keeps a snapshot every
// few pixels of travel and a path, and applies its end rules. When a track ends, its
// finished-track record (TRACKRESULTINFO) with eight evidence images becomes the
// tracker's output together with the finish reason (1: the vehicle left the end region;
// the other codes name the rule that gave up on it).
//
// The tracker owns no thread. Per video frame the capture input calls InputFrame,
// ProcessTracks (1) and ListActiveTracks; AddStartRequest comes from the tracking view's
// window thread and hands its entry over through an atomic delay counter. InitTracker
// must not run while the frame side is inside the tracker: the view stops feeding the
// tracker around it. The output is handed to the view's track thread under a lock of its
// own (TakeOutput), so a track that ends while the thread copies the last one waits.
//
// Everything is allocated once, by the constructor: planes, snapshots and records.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win_types.h"
#include "signal/track_records.h"

struct TrackPoint {
  int x;
  int y;
};

// A polygon region (winding fill) of the tracking picture.
class TrackRegion {
 public:
  void Set(const TrackPoint* points, int count);
  void Clear();
  bool empty() const { return points_.size() < 3; }
  // The pixel (x, y) lies in the region.
  bool Contains(int x, int y) const;
  // Some pixel of [left, right) x [top, bottom) lies in the region.
  bool TouchesRect(int left, int top, int right, int bottom) const;
  const std::vector<POINT>& points() const { return points_; }

 private:
  std::vector<POINT> points_;
  std::vector<int> integral_;  // (w + 1) x (h + 1) sums of the region mask of the picture
};

class CTrackAnalysis {
 public:
  static constexpr int kMaxTracks = 5;
  static constexpr int kMaxRequests = 20;
  static constexpr int kMaxPoints = 80;
  static constexpr int kMaxPath = 100;
  static constexpr int kSnapshots = 45;
  static constexpr int kSnapshotLimit = 44;
  static constexpr int kMargin = 120;  // zero rows above and below the matching planes
  static constexpr int kBoxPlaneW = 100;
  static constexpr int kBoxPlaneH = 80;

  CTrackAnalysis();
  virtual ~CTrackAnalysis();
  CTrackAnalysis(const CTrackAnalysis&) = delete;
  CTrackAnalysis& operator=(const CTrackAnalysis&) = delete;

  void InitTracker(int width, int height, int capture_width, int capture_height, int lane, int debug_draw,
                   double display_scale);
  void AddStartRequest(int lane, int trigger_index, int lamp_state, int red_time_high, int red_time_low);
  void InputFrame(const BYTE* frame, int colour);
  void ProcessTracks(int frame_step);
  void ListActiveTracks();
  // Frees the five track slots (a lane change drops the running tracks).
  void FreeTracks();

  // Evidence images (snapshots, result images, the motion check of a finished record).
  void StoreTrackSnapshot(int slot, float dx, float dy);
  void MakeTrackResultImages(int slot);
  static int CheckTrackImagesMotion(const TRACKRESULTINFO& record, int limit, int max_still, int* diffs);

  // --- The output: finished tracks waiting for the owner, oldest first (at most
  // kOutputSlots; a track that a later rule of the same frame ends again replaces its own
  // entry, the last reason winning). The finish reason of the oldest waiting track, 0 when
  // none waits.
  static constexpr int kOutputSlots = 4;
  int FinishReason() const { return m_nFinishReason.load(std::memory_order_acquire); }
  // Calls take(record, reason) under the output lock for the oldest waiting track, then
  // removes it. Returns the reason taken (0: nothing was waiting).
  int TakeOutput(const std::function<void(const TRACKRESULTINFO&, int)>& take);
  // The oldest waiting record (zeros when none waits); for tests, from the frame side.
  const TRACKRESULTINFO& Output() const;
  int FinishedSlot() const { return m_nFinishedSlot; }
  int FinishFrame() const { return m_nFinishFrame; }

  // Requests dropped because the table was full or five tracks were running, and
  // finished tracks refused because kOutputSlots waited unread.
  uint32_t DroppedRequests() const { return m_nDroppedRequests.load(); }
  uint32_t DroppedStarts() const { return m_nDroppedStarts.load(); }
  uint32_t DroppedOutputs() const { return m_nDroppedOutputs.load(); }

  // --- State for the view, the tests and inspection.
  bool IsActive(int slot) const { return slot >= 0 && slot < kMaxTracks && m_bActive[slot]; }
  int ActiveCount() const;
  // Tracks that have not reached the owner yet: start requests still waiting for their
  // frame, running tracks and finished tracks not taken. From the frame side, or while
  // no frame is inside the tracker.
  int OpenTracks() const;
  // The trigger indexes of the start requests still waiting and of the running tracks:
  // what InitTracker and FreeTracks drop. Same callers as OpenTracks.
  std::vector<int> RunningTriggers() const;
  int m_nActiveList[1 + kMaxTracks] = {};  // count, then the trigger index of each active track
  int m_nFrameCount = 0;
  int m_nLowLevel = 20;  // low-level threshold (the view sets it by day and night)
  int m_nLane = 0;
  int m_nStartX = 0;
  int m_nStartY = 0;
  int m_rcLaneSearch[4] = {};  // left, top, right, bottom

  // Box, points and snapshots of a running slot (tests and drawing).
  struct TrackView {
    float left, top;
    int width, height;
    int points;
    int snapshots;
    int path;
    float vx, vy;
    int stop_frames;
    int stop_flag;
    int track_frames;
  };
  TrackView ViewOf(int slot) const;
  // The record a slot's track is building (complete once MakeTrackResultImages ran).
  const TRACKRESULTINFO& Record(int slot) const;

  // --- Configuration (TrackSetup.ini; the tracking view loads it).
  int SBW = 40;
  int SBH = 30;
  int TH_DEG = 60;
  float TH_DIST = 0.6f;
  float TH_STOPMOVE = 1.0f;
  int TH_IMGDIFF = 40;
  int TH_STOP_IMG_DIFF = 25;
  int TH_STOP_STATE = 10;
  int DELETE_CORNER = 0;
  int STOP_TIME_DELETE = 150;
  float BLK_PROJECTION = 0.0f;
  float SEARCH_PROJECTION = 0.0f;
  int TH_ABNORMAL_SPEED = 12;
  int TH_OVER_SPEED = 30;
  int SEARCH_SX = -6;
  int SEARCH_EX = 6;
  int SEARCH_SY = -4;
  int SEARCH_EY = 12;
  int TH_FRAME_DIFF = 10;
  int NTR_MODE = 0;
  int NORMAL_DX = 5;
  float LEFT_DIR_PLUS = 0.08f;
  float RIGHT_DIR_PLUS = 0.1f;
  float UP_DIR_MINUS = 0.02f;
  int SAVE_START_POS = 1;
  int START_DELAY = 1;
  int m_bPrintTime = 0;
  // Lane start lines (lanes 1 to 4): left point, right point; direction character.
  struct LaneRecord {
    int32_t left_x, left_y, right_x, right_y;
    char direction;
  };
  LaneRecord m_Lanes[4] = {};
  TrackPoint m_ptStartA[20] = {};
  TrackPoint m_ptStartB[20] = {};
  TrackPoint m_ptEnd[10] = {};
  // Line equations of the view's set-up (slope, intercept): left-turn and straight lines.
  float m_fMdLine[2] = {};
  float m_fStLine[2] = {};

  // Where the finish texts are appended (when the file exists); "del.txt" by default.
  static void SetDelTextPath(const char* path);

 private:
  friend class TrackAnalysisProbe;  // the tests' access to the image measurements
  struct TrackObject;
  struct StartRequest {
    std::atomic<int> delay{0};
    int lane = 0;
    int trigger = 0;
    int lamp = 0;
    int red_high = 0;
    int red_low = 0;
  };

  // Set-up and track life.
  void GetLaneSearchBox(int lane);
  void CreateTrackObject(int lane, int trigger, int lamp, int red_high, int red_low);
  void InitTrackObject(TrackObject& t, int slot);
  void TrackFrameProcess(TrackObject& t, int frame_step);
  void PredictedFrame(TrackObject& t, int frame_step);
  bool CheckObjectLeaveRegion(TrackObject& t);
  bool IsObjectInRegion(const TrackObject& t) const;
  void SetReferenceSize(const TrackObject& t);
  void FinishTrack(TrackObject& t, int reason, const char* text, int outline_right, int dy, int font);

  // Rules.
  bool CheckTrackMotionRules(TrackObject& t, float dx, float dy, bool* redetect);
  void CheckSpeedRules(TrackObject& t, float dx, float dy);
  void DeleteByDegree(TrackObject& t);
  void CheckStopRules(TrackObject& t, float dx, float dy, int s);
  void DeleteByFrameDiff(TrackObject& t, int frame_step);
  void DeleteByTooLowLevel(TrackObject& t);
  void CheckSamePositionImage(TrackObject& t);
  void AddTrackPathPoint(TrackObject& t);
  void UpdateBoxSize(TrackObject& t);

  // Feature points and motion.
  void MakeEdgeImage(const TrackObject& t, const BYTE* const* rows);
  void AccumulateEdgeImage(int threshold);
  int FindObjectCandidate(const TrackObject& t, TrackPoint* out);
  static int MergeNearPoints(TrackPoint* points, int count);
  void DetectAtCreation(TrackObject& t);
  void DetectVehicleObject(TrackObject& t, bool strict);
  bool TrackFeaturePoints(TrackObject& t, int frame_step, float* dx, float* dy);
  int MatchBoxAtPrediction(const TrackObject& t, float dx, float dy);
  void UpdateTrackObject(TrackObject& t, int frame_step, int s1, float* dx, float* dy);
  void CheckObjectBrightPatch(TrackObject& t, int s2, float* dx, float* dy);
  void UpdateTrackVelocity(TrackObject& t, float dx, float dy);
  void MakeFrameDiffImage(TrackObject& t);
  float CheckStopState(TrackObject& t);
  int MatchBodyBand(TrackObject& t, int frame_step, float h, int* bx, int* by);
  int MatchChangedRegion(TrackObject& t, int frame_step, int* rx, int* ry);
  void KeepConsistentPoints(TrackObject& t, float dx, float dy);
  struct Window {
    int xs, xe, ys, ye;
  };
  Window SearchWindow(const TrackObject& t, int frame_step) const;
  static void CutWindow(Window* w, int x0, int y0);
  bool IsFast(const TrackObject& t) const;
  int BlockCost(const BYTE* const* ref, int rx, int ry, int sx, int sy, int w, int h) const;

  // Drawing.
  void DrawTrack(const TrackObject& t, int colour);
  void DrawFrameOverlays();

  // Planes: rows are addressed through tables with kMargin zero rows above and below.
  struct Plane {
    std::vector<BYTE> bytes;
    std::vector<BYTE*> row_table;
    BYTE** rows = nullptr;  // rows[-kMargin .. height + kMargin - 1]
    void Make(int width, int height, int margin);
  };

  int m_nWidth = kTrackWidth;
  int m_nHeight = kTrackHeight;
  static int s_nCaptureWidth;
  static int s_nCaptureHeight;
  static int s_nWorkWidth;
  static int s_nWorkHeight;

  Plane m_Input;
  Plane m_Current;
  Plane m_Search;
  BYTE m_byEdgeV[kBoxPlaneH][kBoxPlaneW];
  BYTE m_byEdgeH[kBoxPlaneH][kBoxPlaneW];
  BYTE m_byCorner[kBoxPlaneH][kBoxPlaneW];
  BYTE m_byDiffD[kBoxPlaneH][kBoxPlaneW];
  BYTE m_byDiffM[kBoxPlaneH][kBoxPlaneW];
  int m_nAbsTable[1024];
  const int* m_pAbs = m_nAbsTable + 512;  // m_pAbs[d] = |d| for d in -512..511

  int m_nSearchW = 0;
  int m_nSearchH = 0;
  int m_nRefW = 40;
  int m_nRefH = 30;
  TrackPoint m_ptPredictEntry = {};
  TrackRegion m_rgnStartA;
  TrackRegion m_rgnStartB;
  TrackRegion m_rgnEnd;
  int m_bDebugDraw = 0;
  double m_dScale = 1.0;

  StartRequest m_Requests[kMaxRequests];
  std::unique_ptr<TrackObject> m_pTracks[kMaxTracks];
  bool m_bActive[kMaxTracks] = {};
  int m_nLastDx = 0;
  int m_nLastDy = 0;
  float m_fPredictX = 0;
  float m_fPredictY = 0;

  mutable std::mutex m_csOutput;
  std::unique_ptr<TRACKRESULTINFO> m_pOutput[kOutputSlots];
  std::unique_ptr<TRACKRESULTINFO> m_pEmpty;
  int m_nOutReason[kOutputSlots] = {};
  uint64_t m_nOutTrack[kOutputSlots] = {};
  int m_nOutHead = 0;
  int m_nOutCount = 0;
  uint64_t m_nTrackSerial = 0;
  std::atomic<int> m_nFinishReason{0};
  int m_nFinishedSlot = -1;
  int m_nFinishFrame = 0;
  std::atomic<uint32_t> m_nDroppedRequests{0};
  std::atomic<uint32_t> m_nDroppedStarts{0};
  std::atomic<uint32_t> m_nDroppedOutputs{0};
  char m_szText[256] = {};
};
