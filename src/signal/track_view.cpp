// The tracking view: set-up, tracking starts and lane changes, the track threads and
// the status thread.
#include "signal/track_view.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <utility>

#include "camera/camera_time.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/trace.h"
#include "services/file_manage.h"
#include "services/jpeg_codec.h"
#include "services/shared_block_lock.h"
#include "settings/local_info_set.h"
#include "settings/shared_word.h"
#include "signal/picture_file.h"
#include "signal/signal_violation.h"
#include "signal/track_draw.h"

namespace {

// Turns a segment in picture coordinates into slope and intercept. Pixel centres are used and y is
// negated, so a positive slope rises to the right: (10,100)-(110,50) gives slope 0.5 and intercept
// -105.75. Whoever tests a point against the line must negate its y in the same way.
void LineEquation(const int seg[4], float out[2]) {
  const double x0 = seg[0] + 0.5;
  const double y0 = -(seg[1] + 0.5);
  const double x1 = seg[2] + 0.5;
  const double y1 = -(seg[3] + 0.5);
  const double slope = (y1 - y0) / (x1 - x0);  // a vertical segment gives an infinite slope
  out[0] = static_cast<float>(slope);
  out[1] = static_cast<float>(y0 - x0 * slope);
}

// Reads the keys of TrackSetup.ini. A missing key is written back with the value the
// field holds (its default) and its name is collected for one log line.
class SetupReader {
 public:
  // With collect false, missing keys are still written back but their names are not gathered. The
  // reader keeps a reference to the profile, which must outlive it.
  SetupReader(CProfileLoad& p, bool collect) : p_(p), collect_(collect) {}
  void Int(const char* section, const char* key, int* field) {
    // The lambda reads *field after the failed lookup, so the write-back depends on the lookup
    // leaving the field as it was.
    if (!p_.GetProfileInt(section, key, field)) Missing(section, key, [&] { p_.WriteProfileInt(section, key, *field); });
  }
  void Long(const char* section, const char* key, int32_t* field) {
    if (!p_.GetProfileLong(section, key, field)) Missing(section, key, [&] { p_.WriteProfileInt(section, key, *field); });
  }
  void Float(const char* section, const char* key, float* field) {
    if (!p_.GetProfileFloat(section, key, field)) {
      Missing(section, key, [&] { p_.WriteProfileFloat2(section, key, *field); });
    }
  }
  // A key with its own default: set first, written back when missing.
  void IntDefault(const char* section, const char* key, int* field, int def) {
    *field = def;
    // Because the default was set first, a reload after the key was removed returns to the
    // default. Plain Int would keep and write back the value of the earlier load.
    Int(section, key, field);
  }
  void FloatDefault(const char* section, const char* key, float* field, float def) {
    *field = def;
    Float(section, key, field);
  }
  const std::string& missing() const { return missing_; }

 private:
  template <typename Write>
  void Missing(const char*, const char* key, Write write) {
    write();
    if (!collect_) return;
    // The length is tested before the append, so the list can pass 400 by one key name. That still
    // leaves room for the message prefix in LoadTracker's 600-byte text.
    if (missing_.size() < 400) {
      if (!missing_.empty()) missing_ += ' ';
      missing_ += key;
    }
  }
  CProfileLoad& p_;
  bool collect_;
  std::string missing_;
};

constexpr const char* kArea = "TrackingArea";
constexpr const char* kViolation = "ViolationArea";

}  // namespace

CTrackView::CTrackView(CLocalInfoSet* settings) : m_pEnforceSet(settings) {
  // All trackers start switched off; a lane change turns one on.
  for (auto& s : m_nTrackSwitch) s.store(-1);
  for (int i = 0; i < 4; ++i) {
    m_nCamTracker[i].store(i);
    // No camera owns a tracker yet. The -1 makes TrackThread and the dropped-track collection pass
    // over it.
    m_nTrackerCamera[i].store(-1);
    m_nCamTargetLane[i].store(0);
    m_nTrStart[i].store(0);
    m_nTrEnd[i].store(0);
    m_nQueueRefused[i].store(0);
    m_nDropped[i].store(0);
  }
  m_nLaneList.fill(-1);
  // Sized here so that SaveTrackingImage can encode a black picture when it is asked before the
  // first frame has arrived.
  m_LastFrame.assign(kTrackFrameBytes, 0);
}

CTrackView::~CTrackView() { OnClose(); }

// A second call while the window exists returns TRUE and repeats none of the set-up.
BOOL CTrackView::Create(platform::MessageLoop& loop) {
  if (m_hWnd) return TRUE;
  m_hWnd = platform::RegisterWindow(loop, this, kTrackViewTitle);
  if (!m_hWnd) return FALSE;
  OnInitDialog();
  return TRUE;
}

int CTrackView::CameraCount() const { return std::clamp(m_pEnforceSet->ENF_CAMERA_CNT, 1, 4); }

// Opens the shared blocks, fits the camera count to them, builds the trackers and then starts the
// threads. The threads come last because they use the trackers, the shared blocks and m_nCameras
// without checking that set-up is complete.
void CTrackView::OnInitDialog() {
  m_pEnforceSet->m_hTrackView = m_hWnd;
  m_pFileManage = std::make_unique<CFileManage>(m_pEnforceSet, 0, 0);
  m_nCameras = CameraCount();
  CreateTrackQueueInfo(m_nCameras);
  OpenTrackShareInfo();
  OpenTrackVolTimeInfo();
  // The blocks this process opened may hold fewer cameras than the settings name.
  if (m_hTrackShareInfo && e_TrackShareMMF) {
    // With four cameras in the settings and a block of two units, the view works with two. Share()
    // tests against this count, so no access goes past the end of the mapping.
    m_nCameras = std::min<int>(m_nCameras, static_cast<int>(GetShareMemSize(m_hTrackShareInfo) / kTrackShareUnit));
  } else {
    m_nCameras = 0;
    Log("[TrackView] TRACKSHAREINFO 없음: 추적 결과를 넘기지 못함");
  }
  InitTrackDrawObjects();
  CreateTrackAnalysis();
  // A surface given before the window was created is placed again now that the drawing objects
  // exist.
  if (m_pSurface) SetSurface(m_pSurface);
  // Must be set before the threads start, since their loops end as soon as it reads false.
  m_bRun.store(true);
  for (int n = 0; n < m_nCameras; ++n) {
    // Equal indexes mean an empty queue, so records left in the block by an earlier run are not
    // taken for new ones.
    e_TrackShareMMF[n].queHead = 0;
    e_TrackShareMMF[n].m_QueTail = 0;
  }
  m_StatusThread.Start([this](platform::StopToken& token) { StatusThread(token); }, "TrackStatus");
  // A second thread runs only with exactly two cameras in the settings. For any other count one
  // thread serves camera 0, and with no usable shared block none is started.
  const int threads = std::min(m_nCameras, m_pEnforceSet->ENF_CAMERA_CNT == 2 ? 2 : 1);
  for (int n = 0; n < threads; ++n) {
    m_TrackThread[n].Start([this, n](platform::StopToken& token) { TrackThread(token, n); },
                           n == 0 ? "TrackingFinishOne" : "TrackingFinishTwo");
  }
  ::SetTimer(m_hWnd, kTimerId, 3000, nullptr);
}

void CTrackView::SetSurface(CWnd* surface) {
  m_pSurface = surface;
  // Also called with null: drawing is then detached and the placement below is skipped.
  SetTrackDrawWindow(surface);
  if (!surface) return;
  const int x = m_pEnforceSet->ENF_CAMERA_CNT == 2 ? 706 : 515;
  surface->MoveWindow(x, 52, 325, 320);
  // Its last rows (nothing is drawn there) reach into the status window of a red-light
  // station, placed from y 360: that window stays above it, its first group's title whole.
  surface->SetWindowPos(&CWnd::wndBottom, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  CClientDC dc(surface);
  if (dc.IsValid()) dc.FillSolidRect(0, 0, 325, 320, RGB(32, 32, 32));
}

// Safe to run twice, as by WM_CLOSE and then the destructor: the window part is guarded by m_hWnd
// and the surface part by m_pSurface.
void CTrackView::OnClose() {
  m_bRun.store(false);
  m_StatusThread.RequestStop();
  // Every thread is asked to stop before the first one is waited for, so that they wind down side
  // by side.
  for (auto& t : m_TrackThread) t.RequestStop();
  m_StatusThread.Stop();
  for (auto& t : m_TrackThread) t.Stop();
  if (m_hWnd) {
    ::KillTimer(m_hWnd, kTimerId);
    platform::UnregisterWindow(m_hWnd);
    // The handle in the settings is cleared only while it is still this window's, so that one
    // stored by another view survives.
    if (m_pEnforceSet->m_hTrackView == m_hWnd) m_pEnforceSet->m_hTrackView = nullptr;
    m_hWnd = nullptr;
  }
  // Comes after the threads have been stopped, because TrackThread works with a raw tracker
  // pointer that it takes without the feed lock.
  DestroyTrackAnalysis();
  if (m_pSurface) {
    SetTrackDrawWindow(nullptr);
    m_pSurface = nullptr;
  }
}

void CTrackView::CreateTrackAnalysis() {
  for (int i = 0; i < kTrackers; ++i) {
    std::lock_guard<std::mutex> lock(m_csFeed[i]);
    // All trackers are made whatever the camera count, since a tracker may be chosen by loop lane
    // instead of by camera.
    if (!m_pTrackers[i]) m_pTrackers[i] = std::make_unique<CTrackAnalysis>();
  }
  // LoadTrackSetup takes the same feed locks again. They are not recursive, so it has to run
  // outside the loop that holds them.
  LoadTrackSetup();
}

void CTrackView::DestroyTrackAnalysis() {
  // Each tracker is switched off and taken out under its feed lock: a frame inside it
  // finishes first, and no later frame reaches it.
  for (int i = 0; i < kTrackers; ++i) {
    std::lock_guard<std::mutex> lock(m_csFeed[i]);
    m_nTrackSwitch[i].store(-1);
    m_pTrackers[i].reset();
  }
}

std::string CTrackView::TrackSetupPath() const { return m_pEnforceSet->DataFilePath("TrackSetup.ini"); }

// Returns the camera's part of the shared block, or null when the block is not open or the camera
// is outside the usable count. Callers rely on the null to skip cameras without a block.
TrackShareInfo* CTrackView::Share(int camera) const {
  if (!e_TrackShareMMF || camera < 0 || camera >= m_nCameras) return nullptr;
  return &e_TrackShareMMF[camera];
}

void CTrackView::Log(const char* text) {
  platform::DebugTrace(text);
  if (m_pFileManage) m_pFileManage->WriteSystemLog(0, text);
}

// ---- Set-up ----

void CTrackView::LoadTracker(CProfileLoad& profile, CTrackAnalysis& t, bool log_missing) {
  // Fills one tracker from the file and then limits the values that size its work. Keys read into
  // unused have no effect on the tracker; reading them only makes sure they stand in the file.
  SetupReader r(profile, log_missing);
  int unused = 0;
  r.Int(kArea, "DEBUG", &unused);
  r.Int(kArea, "PRINT_TIME", &t.m_bPrintTime);
  r.Int(kArea, "SBW", &t.SBW);
  r.Int(kArea, "SBH", &t.SBH);
  // Reset before each such key, so that a missing one is written back as 0 and not with the value
  // the previous key left here.
  unused = 0;
  r.Int(kArea, "DIFF_BIN_TH", &unused);
  r.Int(kArea, "TH_DEG", &t.TH_DEG);
  r.Float(kArea, "TH_DIST", &t.TH_DIST);
  r.Float(kArea, "TH_STOPMOVE", &t.TH_STOPMOVE);
  r.Int(kArea, "TH_IMGDIFF", &t.TH_IMGDIFF);
  unused = 0;
  r.Int(kArea, "TH_OVER_DIFF", &unused);
  r.Int(kArea, "TH_STOP_IMG_DIFF", &t.TH_STOP_IMG_DIFF);
  unused = 0;
  r.Int(kArea, "TH_PAIR", &unused);
  r.Int(kArea, "TH_STOP_STATE", &t.TH_STOP_STATE);
  unused = 0;
  r.Int(kArea, "SHIFT_DT", &unused);
  r.Int(kArea, "DELETE_CORNER", &t.DELETE_CORNER);
  unused = 0;
  r.Int(kArea, "CORNER_W", &unused);
  r.Int(kArea, "STOP_TIME_DELETE", &t.STOP_TIME_DELETE);
  r.Float(kArea, "BLK_PROJECTION", &t.BLK_PROJECTION);
  r.Float(kArea, "SEARCH_PROJECTION", &t.SEARCH_PROJECTION);
  r.Int(kArea, "TH_ABNORMAL_SPEED", &t.TH_ABNORMAL_SPEED);
  r.Int(kArea, "TH_OVER_SPEED", &t.TH_OVER_SPEED);
  // One value for the whole view, read again with each tracker. SetLowLevelMode hands it to the
  // trackers in mode 1.
  r.Int(kArea, "TH_LEVEL", &TH_LEVEL);
  r.Int(kArea, "SEARCH_SX", &t.SEARCH_SX);
  r.Int(kArea, "SEARCH_EX", &t.SEARCH_EX);
  r.Int(kArea, "SEARCH_SY", &t.SEARCH_SY);
  r.Int(kArea, "SEARCH_EY", &t.SEARCH_EY);
  r.Int(kArea, "TH_FRAME_DIFF", &t.TH_FRAME_DIFF);
  r.Int(kArea, "NTR_MODE", &t.NTR_MODE);
  r.Float(kArea, "BRIGHT_SCALE", &BRIGHT_SCALE);
  r.IntDefault(kArea, "NORMAL_DX", &t.NORMAL_DX, 5);
  r.FloatDefault(kArea, "LEFT_DIR_PLUS", &t.LEFT_DIR_PLUS, 0.08f);
  r.FloatDefault(kArea, "RIGHT_DIR_PLUS", &t.RIGHT_DIR_PLUS, 0.12f);
  r.FloatDefault(kArea, "UP_DIR_MINUS", &t.UP_DIR_MINUS, 0.02f);
  r.IntDefault(kArea, "SAVE_START_POS", &t.SAVE_START_POS, 1);
  r.IntDefault(kArea, "START_DELAY", &t.START_DELAY, 0);
  char key[32];
  for (int lane = 1; lane <= 4; ++lane) {
    CTrackAnalysis::LaneRecord& rec = t.m_Lanes[lane - 1];
    std::snprintf(key, sizeof(key), "L%d_LEFT_X", lane);
    r.Long(kArea, key, &rec.left_x);
    std::snprintf(key, sizeof(key), "L%d_LEFT_Y", lane);
    r.Long(kArea, key, &rec.left_y);
    std::snprintf(key, sizeof(key), "L%d_RIGHT_X", lane);
    r.Long(kArea, key, &rec.right_x);
    std::snprintf(key, sizeof(key), "L%d_RIGHT_Y", lane);
    r.Long(kArea, key, &rec.right_y);
  }
  // Reads a point through int32_t copies that start with its present coordinates, so a missing key
  // writes those back. For n = 1 the first table's keys are ptNTR01_X and ptNTR01_Y.
  auto point = [&](const char* fx, const char* fy, int n, TrackPoint* p) {
    int32_t x = p->x;
    int32_t y = p->y;
    std::snprintf(key, sizeof(key), fx, n);
    r.Long(kArea, key, &x);
    std::snprintf(key, sizeof(key), fy, n);
    r.Long(kArea, key, &y);
    p->x = x;
    p->y = y;
  };
  // With NTR_MODE 0 the start points are neither read nor added to the file. Their keys count from
  // 1, while the ptEND keys below count from 0.
  if (t.NTR_MODE != 0) {
    for (int i = 0; i < 20; ++i) point("ptNTR%02d_X", "ptNTR%02d_Y", i + 1, &t.m_ptStartA[i]);
    for (int i = 0; i < 20; ++i) point("ptNTR2%02d_X", "ptNTR2%02d_Y", i + 1, &t.m_ptStartB[i]);
  }
  for (int i = 0; i < 10; ++i) point("ptEND%d_X", "ptEND%d_Y", i, &t.m_ptEnd[i]);
  int md[4] = {};
  int st[4] = {};
  static const char* const kMd[4] = {"MdLine00_X", "MdLine00_Y", "MdLine01_X", "MdLine01_Y"};
  static const char* const kSt[4] = {"StLine00_X", "StLine00_Y", "StLine01_X", "StLine01_Y"};
  for (int k = 0; k < 4; ++k) {
    // Starts at 0 for each key, so a missing line coordinate is written back as 0 whatever an
    // earlier load held.
    int32_t v = 0;
    r.Long(kViolation, kMd[k], &v);
    md[k] = v;
    v = 0;
    r.Long(kViolation, kSt[k], &v);
    st[k] = v;
  }
  LineEquation(md, t.m_fMdLine);
  LineEquation(st, t.m_fStLine);

  // Values from the file that size or index the tracker's work are held to its tables.
  t.SEARCH_SX = std::clamp(t.SEARCH_SX, -60, 60);
  // The upper end is held to the start that was just limited, which keeps the range from turning
  // round: SEARCH_SX 10 with SEARCH_EX 5 gives 10 to 10. The order of these lines matters.
  t.SEARCH_EX = std::clamp(t.SEARCH_EX, t.SEARCH_SX, 60);
  t.SEARCH_SY = std::clamp(t.SEARCH_SY, -60, 60);
  t.SEARCH_EY = std::clamp(t.SEARCH_EY, t.SEARCH_SY, 60);
  t.START_DELAY = std::clamp(t.START_DELAY, 0, 1000);
  for (auto& lane : t.m_Lanes) {
    // Lane points may lie outside the picture by one picture size on each side, so x stays within
    // -320 to 640 and y within -240 to 480.
    lane.left_x = std::clamp(lane.left_x, -kTrackWidth, 2 * kTrackWidth);
    lane.right_x = std::clamp(lane.right_x, -kTrackWidth, 2 * kTrackWidth);
    lane.left_y = std::clamp(lane.left_y, -kTrackHeight, 2 * kTrackHeight);
    lane.right_y = std::clamp(lane.right_y, -kTrackHeight, 2 * kTrackHeight);
  }
  if (log_missing && !r.missing().empty()) {
    char text[600];
    std::snprintf(text, sizeof(text), "[TrackView] TrackSetup.ini 키 없음, 기본값 기록: %s", r.missing().c_str());
    Log(text);
  }
}

// Reads TrackSetup.ini into the trackers, publishes the line equations and rebuilds the tables
// that connect cameras, lanes and trackers. It leaves every existing tracker switched off, so
// frames are ignored until TrackingLaneChange names a lane.
void CTrackView::LoadTrackSetup() {
  const std::string path = TrackSetupPath();
  CProfileLoad profile(path.c_str());
  for (int t = 0; t < kTrackers; ++t) {
    // Held over the whole reload of a tracker, so that FeedFrame cannot process a frame with half
    // of the new values.
    std::lock_guard<std::mutex> lock(m_csFeed[t]);
    CTrackAnalysis* tracker = m_pTrackers[t].get();
    if (!tracker) continue;
    m_nTrackSwitch[t].store(-1);
    // Only the first tracker's load collects missing keys; the others read the same file and would
    // repeat the log line.
    LoadTracker(profile, *tracker, t == 0);
    tracker->InitTracker(320, 240, 320, 240, t, 1, 1.0);
    m_nLaneList[t] = -1;
  }
  static const char* const kRd[3][4] = {{"RdLine10_X", "RdLine10_Y", "RdLine11_X", "RdLine11_Y"},
                                        {"RdLine20_X", "RdLine20_Y", "RdLine21_X", "RdLine21_Y"},
                                        {"RdLine30_X", "RdLine30_Y", "RdLine31_X", "RdLine31_Y"}};
  for (int l = 0; l < 3; ++l) {
    // Read directly and not through SetupReader, so missing keys of these lines are neither
    // written back nor logged.
    for (int k = 0; k < 4; ++k) profile.GetProfileInt(kViolation, kRd[l][k], &m_nRdLine[l][k]);
    LineEquation(m_nRdLine[l], m_fRdLine[l]);
  }
  int lanes = 0;
  for (int n = 0; n < std::min(m_nCameras, kTrackers); ++n) {
    TrackShareInfo* share = Share(n);
    CTrackAnalysis* tracker = m_pTrackers[n].get();
    if (share && tracker) {
      share->fMdLine[0] = tracker->m_fMdLine[0];
      share->fMdLine[1] = tracker->m_fMdLine[1];
      share->fStLine[0] = tracker->m_fStLine[0];
      share->fStLine[1] = tracker->m_fStLine[1];
      std::memset(share->reserved158, 0, sizeof(share->reserved158));
      for (int l = 0; l < 3; ++l) {
        share->fRdLine[l][0] = m_fRdLine[l][0];
        share->fRdLine[l][1] = m_fRdLine[l][1];
      }
    }
    m_nCamTargetLane[n].store(m_pEnforceSet->TARGET_LANE[n]);
    m_nCamTracker[n].store(n);
    m_nTrackerCamera[n].store(n);
    m_nTrStart[n].store(0);
    m_nTrEnd[n].store(0);
    for (int j = 0; j < 3; ++j) {
      // One entry for each loop in use, holding its camera. Loops {1,2,0} for camera 0 and {3,0,0}
      // for camera 1 give the list 0, 0, 1, -1 and three tracked lanes. Entries beyond kTrackers
      // are dropped.
      if (m_pEnforceSet->nChasunLoop[n][j] > 0 && lanes < kTrackers) m_nLaneList[lanes++] = n;
    }
  }
  // This count picks the tracker rule in TrackingStart and TrackingLaneChange: when it equals
  // ENF_CAMERA_CNT the tracker number is the camera number, otherwise it is the loop lane minus 1.
  m_nTrackedLanes = lanes;
  SetLowLevelMode(0);
}

// ---- Messages ----

LRESULT CTrackView::OnMessage(HWND, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_TIMER && wparam == kTimerId) {
    HWND main = m_hMainWnd.load();
    if (main) PostMessage(main, WM_QUEUE_REFRESH, kTrackQueueRefresh, 0);
    return 0;
  }
  if (msg == WM_CLOSE) {
    OnClose();
    return 0;
  }
  if (msg != WM_TRACK_PROCESSING) return 0;
  char text[160];
  switch (wparam) {
    case kTrackingStart: {
      // The value packs camera + 1, a two-digit trigger, the loop lane and the target lane. 21734
      // means camera 1, trigger 17, loop lane 3, target lane 4. The limits keep the camera within
      // 0 to 3.
      if (lparam < 10000 || lparam > 49999) {
        std::snprintf(text, sizeof(text), "[TrackView] TRACKING_START 값 범위 밖 [%ld], 무시", static_cast<long>(lparam));
        Log(text);
        break;
      }
      const int camera = static_cast<int>(lparam / 10000) - 1;
      const int trigger = static_cast<int>(lparam / 100 % 100);
      const int loop_lane = static_cast<int>(lparam / 10 % 10);
      const int target = static_cast<int>(lparam % 10);
      platform::DebugTraceF("Track-TRACKING_START camNo[%d], triggerIdx[%d], loopLane[%d]", camera, trigger, loop_lane);
      TrackingStart(camera, trigger, loop_lane, target);
      break;
    }
    case kTrackLaneChange: {
      // Packed like the start but without a trigger: 312 means camera 2, loop lane 1, target lane
      // 2.
      if (lparam < 100 || lparam > 499) {
        std::snprintf(text, sizeof(text), "[TrackView] Lane Change 값 범위 밖 [%ld], 무시", static_cast<long>(lparam));
        Log(text);
        break;
      }
      TrackingLaneChange(static_cast<int>(lparam / 100) - 1, static_cast<int>(lparam / 10 % 10),
                         static_cast<int>(lparam % 10));
      break;
    }
    case 0:
    case 1:
      SetLowLevelMode(static_cast<int>(wparam));
      break;
    default:
      break;
  }
  return 0;
}

// Queues a start request for the tracker that serves this camera or loop lane. The message carries
// only the numbers; the lamp byte and red time come from the shared block, where they must still
// belong to the same trigger.
void CTrackView::TrackingStart(int camera, int trigger_index, int loop_lane, int target_lane) {
  TrackShareInfo* share = Share(camera);
  if (!share) {
    char text[96];
    std::snprintf(text, sizeof(text), "[TrackView] Tracking start of camera %d refused: no such camera", camera);
    Log(text);
    return;
  }
  const int stored = static_cast<int>(share->nTriggerIndex);
  // A different index means the block describes another trigger, whose lamp and red time would end
  // up in this track. The start is given up without a count.
  if (trigger_index != stored) {
    platform::DebugTraceF("Tracking-Index ERROR : R:%d / Grab:%d", trigger_index, stored);
    return;
  }
  const int t = m_nTrackedLanes == m_pEnforceSet->ENF_CAMERA_CNT ? camera : loop_lane - 1;
  if (t < 0 || t >= kTrackers) {
    char text[96];
    std::snprintf(text, sizeof(text), "[TrackView] Tracking start refused: loop lane %d has no tracker", loop_lane);
    Log(text);
    return;
  }
  m_nCamTargetLane[camera].store(target_lane);
  m_nCamTracker[camera].store(t);
  // The ownership is stored before the request is added, because TrackThread takes finished tracks
  // only from a tracker whose stored camera is its own.
  m_nTrackerCamera[t].store(camera);
  m_nTrStart[camera].store(stored);
  platform::DebugTraceF("Tracking Thread[%d]= Index:%d/%d [Loop:%d/target:%d]-Tr_Start[%d], Tr_End[%d]", t,
                        trigger_index, stored, loop_lane, target_lane, stored, m_nTrEnd[camera].load());
  {
    platform::CriticalSectionLock lock(m_csStart);
    CTrackAnalysis* tracker = m_pTrackers[t].get();
    if (tracker) {
      // The red time, in 10 ms units, is passed as two bytes: 1234 becomes 4 and 210. Bits above
      // the low 16 are not passed on.
      tracker->AddStartRequest(t, stored, share->byTriggerLamp, (share->nRedTime >> 8) & 0xFF, share->nRedTime & 0xFF);
    }
  }
  // Other threads change counters in this block too, so the increment needs the block's lock or
  // counts could be lost.
  CShareBlockLock lock(kTrackShareInfoName);
  ++share->nTrackStartCount;
}

// Moves a camera to the tracker of a new lane. Running tracks of the trackers concerned are noted,
// the trackers are initialised again and emptied, and the chosen one is switched on. The dropped
// tracks are reported at the end.
void CTrackView::TrackingLaneChange(int camera, int loop_lane, int target_lane) {
  if (camera < 0 || camera >= 4) return;
  const int t = m_nTrackedLanes == m_pEnforceSet->ENF_CAMERA_CNT ? camera : loop_lane - 1;
  // The same lane again for a tracker that already tracks it for this camera (the start-up
  // steps send the lane once more after every day or night change): nothing changes, and a
  // vehicle tracked across the notice keeps its track.
  if (t >= 0 && t < kTrackers && m_nTrackSwitch[t].load() == 1 && m_nTrackerCamera[t].load() == camera &&
      m_nCamTracker[camera].load() == t && m_nCamTargetLane[camera].load() == target_lane) {
    platform::DebugTraceF("Tracking-Lane Change[%d]: Track_I:%d unchanged / TargetL:%d, running tracks kept", camera, t,
                          target_lane);
    return;
  }
  // The tracks that a tracker switched off or re-initialised drops, with their cameras
  // (a tracker may be both): each is logged and noticed like a track not handed over,
  // once no feed lock is held.
  std::vector<std::pair<int, int>> dropped;
  // Must be called with the tracker's feed lock held and before FreeTracks, which removes the
  // tracks it lists. An owner of -1 is passed over. The search keeps a track from being listed
  // twice when a tracker is handled in both steps below.
  auto take_running = [&](int tracker, int owner) {
    if (!m_pTrackers[tracker] || owner < 0 || owner >= 4) return;
    for (int trigger : m_pTrackers[tracker]->RunningTriggers()) {
      const std::pair<int, int> track{owner, trigger};
      if (std::find(dropped.begin(), dropped.end(), track) == dropped.end()) dropped.push_back(track);
    }
  };
  // When trackers go by loop lane, one camera can hold several. They are all switched off first,
  // so that only the lane now in view keeps tracking. This happens before the lane is checked: a
  // refused lane leaves the camera's trackers off.
  if (m_nTrackedLanes != m_pEnforceSet->ENF_CAMERA_CNT) {
    for (int i = 0; i < kTrackers; ++i) {
      if (m_nLaneList[i] != camera) continue;
      std::lock_guard<std::mutex> lock(m_csFeed[i]);
      m_nTrackSwitch[i].store(-1);
      if (m_pTrackers[i]) {
        // Switched off, its running tracks end here (and are noticed once).
        take_running(i, m_nTrackerCamera[i].load());
        m_pTrackers[i]->InitTracker(320, 240, 320, 240, i, 0, 1.0);
        m_pTrackers[i]->FreeTracks();
      }
    }
  }
  if (t < 0 || t >= kTrackers) {
    char text[96];
    std::snprintf(text, sizeof(text), "[TrackView] Lane change refused: loop lane %d has no tracker", loop_lane);
    Log(text);
    return;
  }
  m_nCamTracker[camera].store(t);
  // The exchange returns the previous camera, to which the tracks still running belong. Storing
  // first and reading afterwards would report them under the new camera.
  const int owner = m_nTrackerCamera[t].exchange(camera);
  m_nCamTargetLane[camera].store(target_lane);
  {
    std::lock_guard<std::mutex> lock(m_csFeed[t]);
    if (m_pTrackers[t]) {
      take_running(t, owner);
      m_pTrackers[t]->InitTracker(320, 240, 320, 240, t, 1, 1.0);
      m_pTrackers[t]->FreeTracks();
    }
    // Switched on last and under the same lock, so the first frame to get in meets a tracker that
    // is already initialised and empty.
    m_nTrackSwitch[t].store(1);
  }
  platform::DebugTraceF("Tracking-Lane Change[%d]: Track_I:%d/%d / TargetL:%d", camera, t, m_nCamTracker[camera].load(),
                        m_nCamTargetLane[camera].load());
  for (const auto& [cam, trigger] : dropped) {
    char text[128];
    std::snprintf(text, sizeof(text), "[TrackView] Lane Change[%d]: running track car_id[%d] dropped", cam, trigger);
    Log(text);
    NoticeDropped(cam, trigger);
  }
}

// Mode 1 gives the trackers the level from the setup file, any other mode the fixed 20. The level
// must be set again after a reload, which LoadTrackSetup does with mode 0.
void CTrackView::SetLowLevelMode(int mode) {
  for (int i = 0; i < kTrackers; ++i) {
    if (!m_pTrackers[i]) continue;
    m_pTrackers[i]->m_nLowLevel = mode == 1 ? TH_LEVEL : 20;
  }
}

// Keeps a copy of the frame and passes it to the trackers that are switched on. grey must hold a
// whole picture of 320 x 240 bytes, 76,800 in all; null is ignored.
void CTrackView::FeedFrame(const BYTE* grey) {
  if (!grey) return;
  {
    std::lock_guard<std::mutex> lock(m_csFrame);
    // Copied even when no tracker is on, since SaveTrackingImage takes its picture from here.
    std::memcpy(m_LastFrame.data(), grey, kTrackFrameBytes);
  }
  for (int t = 0; t < kTrackers; ++t) {
    if (m_nTrackSwitch[t].load() <= 0) continue;
    std::lock_guard<std::mutex> lock(m_csFeed[t]);
    CTrackAnalysis* tracker = m_pTrackers[t].get();
    // The switch is read again under the lock: a lane change or shutdown may have turned the
    // tracker off while this thread waited. The first test only spares the lock for trackers that
    // are off.
    if (!tracker || m_nTrackSwitch[t].load() <= 0) continue;
    tracker->InputFrame(grey, 0);
    tracker->ProcessTracks(1);
    tracker->ListActiveTracks();
  }
}

// An index out of range gives the same -1 as a tracker that is switched off. The accessors below
// also answer bad indexes with a neutral value.
int CTrackView::TrackingSwitch(int tracker) const {
  return tracker >= 0 && tracker < kTrackers ? m_nTrackSwitch[tracker].load() : -1;
}
int CTrackView::CameraTracker(int camera) const { return camera >= 0 && camera < 4 ? m_nCamTracker[camera].load() : -1; }
int CTrackView::CameraTargetLane(int camera) const {
  return camera >= 0 && camera < 4 ? m_nCamTargetLane[camera].load() : 0;
}
int CTrackView::TrStart(int camera) const { return camera >= 0 && camera < 4 ? m_nTrStart[camera].load() : 0; }
int CTrackView::TrEnd(int camera) const { return camera >= 0 && camera < 4 ? m_nTrEnd[camera].load() : 0; }
uint32_t CTrackView::QueueRefused(int camera) const {
  return camera >= 0 && camera < 4 ? m_nQueueRefused[camera].load() : 0;
}
uint32_t CTrackView::TracksDropped(int camera) const { return camera >= 0 && camera < 4 ? m_nDropped[camera].load() : 0; }

int CTrackView::OpenTracks() {
  int n = 0;
  for (int t = 0; t < kTrackers; ++t) {
    // A tracker that frames do not reach ends none of its tracks.
    if (m_nTrackSwitch[t].load() <= 0) continue;
    std::lock_guard<std::mutex> lock(m_csFeed[t]);
    if (m_pTrackers[t]) n += m_pTrackers[t]->OpenTracks();
  }
  return n;
}

// ---- Track threads ----

void CTrackView::TrackThread(platform::StopToken& token, int camera) {
  // These settings are read once when the thread starts; a later change takes effect when the view
  // is started again.
  const CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
  const int stop_level = mem ? mem->STOP_CAR_LEVEL : 13;
  const int operation = m_pEnforceSet->OPERATION_MODE;
  const char* name = camera == 0 ? "One" : "Two";
  unsigned pass = 0;
  while (!token.stop_requested() && m_bRun.load()) {
    try {
      const int t = m_nCamTracker[camera].load();
      CTrackAnalysis* tracker = nullptr;
      // Another camera's tracks on the same tracker are that camera's thread's.
      if (t >= 0 && t < kTrackers && m_nTrackerCamera[t].load() == camera) tracker = m_pTrackers[t].get();
      // The reason is polled first, so TakeOutput is called only when a track has ended.
      if (tracker && tracker->FinishReason() != 0) {
        bool handed = false;
        int trigger = -1;
        tracker->TakeOutput([&](const TRACKRESULTINFO& rec, int reason) {
          trigger = rec.nTriggerIndex;
          char text[200];
          // Only tracks that ended with reason 1 go on to the queue. The others are logged here
          // and noticed as dropped after the callback.
          if (reason != 1) {
            std::snprintf(text, sizeof(text), "[Track Thread %s]- Finish[%d] car_id[%d] 종료코드[%d]: 넘기지 않음", name,
                          camera, rec.nTriggerIndex, reason);
            Log(text);
            return;
          }
          int diffs[kTrackImages] = {};
          // Checked in operation mode 0 only. Eight images give seven comparisons, so with three
          // still ones allowed at least four must reach stop_level. A rejected record counts as
          // dropped.
          if (operation == 0 && !CTrackAnalysis::CheckTrackImagesMotion(rec, stop_level, 3, diffs)) {
            std::snprintf(text, sizeof(text), "[Track Thread %s]- Finish[%d], [%d][%d][%d][%d][%d][%d][%d][%d] End", name,
                          camera, diffs[0], diffs[1], diffs[2], diffs[3], diffs[4], diffs[5], diffs[6], diffs[7]);
            Log(text);
            return;
          }
          handed = HandOver(camera, rec);
        });
        if (handed) {
          HWND main = m_hMainWnd.load();
          if (main) SendNotice(main, WM_TRACK_PROCESSING, kTrackResult, camera);
        } else if (trigger >= 0) {
          NoticeDropped(camera, trigger);
        }
      }
      // With the 5 ms pause this comes about every 0.2 seconds. The refresh carries camera + 1,
      // since 0 is what the window timer sends.
      if (++pass % 36 == 0) {
        HWND main = m_hMainWnd.load();
        if (main) PostMessage(main, WM_QUEUE_REFRESH, kTrackQueueRefresh, camera + 1);
      }
      // The second flag is shared by the cameras, so whichever track thread sees it first may
      // serve it.
      if (settings::LoadShared(m_pEnforceSet->bTrackImageReq[camera]) == 1 ||
          settings::LoadShared(m_pEnforceSet->bTrackImageDataReq) == 1) {
        SaveTrackingImage(camera);
      }
    } catch (...) {
      uint32_t count = 0;
      if (m_ErrorRate.Due(&count)) {
        char text[96];
        std::snprintf(text, sizeof(text), "Try catch TrackingFinish%sThread [%u]", name, count);
        Log(text);
      }
    }
    if (!token.SleepOrStop(5)) break;
  }
}

// Puts a finished record into the camera's ring queue. It refuses when the blocks are missing, the
// indexes are out of range or the queue is full; the caller then reports the track as dropped. The
// head read here is used again at the end, so only one thread per camera may add records.
bool CTrackView::HandOver(int camera, const TRACKRESULTINFO& record) {
  TrackShareInfo* share = Share(camera);
  if (!share || !c_TrackQueueMMF) {
    Log("[TrackView] no track queue: finished track not handed over");
    return false;
  }
  DWORD head;
  DWORD tail;
  {
    std::lock_guard<std::mutex> lock(TrackQueueLock(camera));
    head = share->queHead;
    tail = share->m_QueTail;
  }
  char text[160];
  // The indexes come from shared memory and are used to address a slot, so they are checked first.
  // Resetting both to 0 empties the queue, and this record is not stored.
  if (head >= kQueueSlots || tail >= kQueueSlots) {
    std::snprintf(text, sizeof(text), "[TrackView] Track queue of camera %d: indexes %u/%u out of range, reset", camera,
                  head, tail);
    Log(text);
    std::lock_guard<std::mutex> lock(TrackQueueLock(camera));
    share->queHead = 0;
    share->m_QueTail = 0;
    m_nQueueRefused[camera].fetch_add(1);
    return false;
  }
  // One slot always stays free, because equal indexes already mean an empty queue. A head on the
  // last slot is followed by slot 0.
  if ((head + 1) % kQueueSlots == tail) {
    m_nQueueRefused[camera].fetch_add(1);
    std::snprintf(text, sizeof(text), "[TrackView] Track queue of camera %d full (H:%u T:%u): car_id[%d] refused [%u]",
                  camera, head, tail, record.nTriggerIndex, m_nQueueRefused[camera].load());
    Log(text);
    return false;
  }
  TrackQueueSlot& slot = c_TrackQueueMMF[camera].slot[head];
  // Copies the size of the slot, which is the record without its last field, bStopState. The copy
  // runs without the queue lock: the slot lies outside the filled part until the head moves.
  std::memcpy(&slot, &record, sizeof(TrackQueueSlot));
  const int trigger = record.nTriggerIndex;
  if (trigger >= 0 && trigger < kTrackVolTimeRecords && e_TrackVolTimeMMF &&
      GetShareMemSize(m_hTrackVolTimeInfo) >= static_cast<DWORD>((camera + 1) * kTrackVolTimeUnit)) {
    e_TrackVolTimeMMF[camera].record[trigger].tmHandOver = FtimeNow();
  }
  m_nTrEnd[camera].store(trigger);
  std::lock_guard<std::mutex> lock(TrackQueueLock(camera));
  // Moved last, because this makes the slot visible to the reader. Moving it before the copy would
  // expose a partly written record.
  share->queHead = (head + 1) % kQueueSlots;
  return true;
}

void CTrackView::NoticeDropped(int camera, int trigger_index) {
  m_nDropped[camera].fetch_add(1);
  HWND main = m_hMainWnd.load();
  // The count above includes tracks for which no notice can be sent. A trigger of 1000 or more
  // would run into the camera digits of the packed value: camera 1 with trigger 17 is sent as
  // 1017.
  if (!main || trigger_index < 0 || trigger_index >= 1000) return;
  SendNotice(main, WM_TRACK_PROCESSING, kTrackDroppedNotice, camera * 1000 + trigger_index);
}

// ---- Tracking image ----

void CTrackView::SaveTrackingImage(int camera) {
  CLocalInfoSet& s = *m_pEnforceSet;
  std::vector<BYTE> jpeg(kTrackFrameBytes);
  // Goes in as the room in the buffer and comes back as the length of the JPEG, which is what gets
  // written.
  DWORD size = static_cast<DWORD>(jpeg.size());
  int ok;
  {
    std::lock_guard<std::mutex> lock(m_csFrame);
    ok = EncodeJpegBuffer(320, 240, m_LastFrame.data(), 1, 90, &size, jpeg.data());
  }
  if (!ok) return;
  std::string path;
  char name[128];
  const bool data_folder = settings::LoadShared(s.bTrackImageDataReq) == 1;
  if (data_folder) {
    const char* folder = s.TestDataMode() ? s.edition().test_data_folder : s.edition().data_folder;
    std::snprintf(name, sizeof(name), "%s/TrackingImage.jpg", folder);
  } else {
    std::snprintf(name, sizeof(name), "%s/TrackingImage.%s", "d:/Capture_img", s.LOCAL_ADDRESS);
  }
  path = name;
  // Replaces only the drive letter: with E set, d:/Capture_img becomes E:/Capture_img. The path
  // must therefore begin with a drive letter.
  if (s.m_szDataDrive[0]) path[0] = s.m_szDataDrive[0];
  platform::CreateParentDirectories(path);
  if (!WritePictureFile(path, jpeg.data(), size)) return;
  const bool camera_request = camera >= 0 && camera < 4 && settings::LoadShared(s.bTrackImageReq[camera]) == 1;
  // Only a request for this camera is answered with a notice. If no window with that title is
  // open, the file is written all the same.
  if (camera_request) {
    HWND morvik = FindWindow(nullptr, "Morvik");
    if (morvik) SendNotice(morvik, WM_COMPANION_NOTICE, 104, 0);
  }
  if (camera >= 0 && camera < 4) settings::StoreShared(s.bTrackImageReq[camera], 0);
  settings::StoreShared(s.bTrackImageDataReq, 0);
}

// ---- Status thread ----

void CTrackView::StatusThread(platform::StopToken& token) {
  while (!token.stop_requested() && m_bRun.load()) {
    try {
      DrawStatusTexts();
    } catch (...) {
      uint32_t count = 0;
      if (m_ErrorRate.Due(&count)) Log("Try catch TrackStatusThread");
    }
    if (!token.SleepOrStop(5)) break;
  }
}

// Builds the mode warnings and counter lines for up to two cameras and draws them when something
// differs from the last pass. StatusThread calls it every few milliseconds, so the comparison near
// the end saves most of the drawing.
void CTrackView::DrawStatusTexts() {
  const CLocalInfoSet& s = *m_pEnforceSet;
  std::string all;
  char mode_text[2][64] = {};
  for (int cam = 0; cam < std::min(2, s.ENF_CAMERA_CNT); ++cam) {
    // The preset control moves a camera to another loop lane from the window thread.
    const int lane = settings::LoadShared(s.nCamLoopChasun[cam]) - 1;
    if (lane < 0 || lane > 3) continue;
    const int mode = settings::LoadShared(s.ENFORCE_MODE[lane]);
    if (mode == 0) std::snprintf(mode_text[cam], sizeof(mode_text[cam]), "[ 단속 중지 모드(CamNo #%d) !!! ]", cam + 1);
    // Modes 1, 2 and 4 show that only speeding is enforced, mode 0 that enforcement is stopped.
    // Other modes leave the text empty and nothing is drawn for them.
    if (mode == 1 || mode == 2 || mode == 4) {
      std::snprintf(mode_text[cam], sizeof(mode_text[cam]), "[ 속도위반만 단속(CamNo #%d) !!! ]", cam + 1);
    }
  }
  // The block's counters, copied under its lock (the tracking view, the signal object, the
  // lamp model and the file maker count them from their threads).
  TrackShareInfo shares[2] = {};
  bool have[2] = {};
  {
    CShareBlockLock lock(kTrackShareInfoName);
    for (int cam = 0; cam < 2; ++cam) {
      if (const TrackShareInfo* share = Share(cam)) {
        CopyTrackShareCounters(&shares[cam], *share);
        have[cam] = true;
      }
    }
  }
  // Gives null for a camera without a shared block. The readers below then return 0, so the lines
  // can be formatted in the same way for a missing camera.
  auto c = [&](int cam) -> const TrackShareInfo* { return cam >= 0 && cam < 2 && have[cam] ? &shares[cam] : nullptr; };
  // A counter of the packed shared block, by its offset.
  auto v = [&](int cam, size_t offset) -> unsigned {
    DWORD value = 0;
    // Copied by bytes because a field of the packed block need not lie on a DWORD boundary.
    if (c(cam)) std::memcpy(&value, reinterpret_cast<const BYTE*>(c(cam)) + offset, sizeof(value));
    return value;
  };
  auto kind = [&](int cam, int k) -> unsigned { return c(cam) ? c(cam)->nLampKindCount[k] : 0; };
  auto sig = [&](int cam, int k) -> unsigned { return c(cam) ? c(cam)->nSignalFileCount[k] : 0; };
  char lines[4][160] = {};
  int ys[4] = {};
  int count = 0;
  if (s.ENF_CAMERA_CNT == 2) {
    std::snprintf(lines[0], sizeof(lines[0]), "Tr_Start:%d/%d, Tr_End:%d/%d", TrStart(0), TrStart(1), TrEnd(0), TrEnd(1));
    std::snprintf(lines[1], sizeof(lines[1]), "(V:%u/%u)(L:%u/%u)(S:%u/%u) (SV:%u/%u)[Sd:%u/%u] L:%d/%d", sig(0, 0),
                  sig(1, 0), sig(0, 1), sig(1, 1), v(0, offsetof(TrackShareInfo, nOtherLaneSpeedCount)),
                  v(1, offsetof(TrackShareInfo, nOtherLaneSpeedCount)), sig(0, 2), sig(1, 2),
                  v(0, offsetof(TrackShareInfo, nRedBelowDelay)), v(1, offsetof(TrackShareInfo, nRedBelowDelay)),
                  CameraTargetLane(0), CameraTargetLane(1));
    std::snprintf(lines[2], sizeof(lines[2]), "(R:%u/%u)(G:%u/%u)(L:%u/%u)(D:%u/%u)(S.E:%u/%u)(Y:%d/%d)", kind(0, 0),
                  kind(1, 0), kind(0, 1), kind(1, 1), kind(0, 2), kind(1, 2), kind(0, 3), kind(1, 3), kind(0, 4),
                  kind(1, 4), settings::LoadShared(s.nYellowLampCnt[0]), settings::LoadShared(s.nYellowLampCnt[1]));
    std::snprintf(lines[3], sizeof(lines[3]), "[T%d:%u/%u], [T%d:%u/%u]", CameraTargetLane(0),
                  v(0, offsetof(TrackShareInfo, nTrackTaken)), v(0, offsetof(TrackShareInfo, nTrackStartCount)),
                  CameraTargetLane(1), v(1, offsetof(TrackShareInfo, nTrackTaken)),
                  v(1, offsetof(TrackShareInfo, nTrackStartCount)));
    ys[0] = 240;
    ys[1] = 252;
    ys[2] = 267;
    ys[3] = 280;
    count = 4;
  } else {
    std::snprintf(lines[0], sizeof(lines[0]), "Tr_Start:%d, Tr_End:%d", TrStart(0), TrEnd(0));
    std::snprintf(lines[1], sizeof(lines[1]), "(V:%u) (L:%u) (S:%u)   (SV:%u)  [Sd:%u]     Lane: %d", sig(0, 0),
                  sig(0, 1), v(0, offsetof(TrackShareInfo, nOtherLaneSpeedCount)), sig(0, 2),
                  v(0, offsetof(TrackShareInfo, nRedBelowDelay)), CameraTargetLane(0));
    std::snprintf(lines[2], sizeof(lines[2]), "(R:%u)(G:%u)(L:%u)(D:%u)(S.E:%u)  [T:%u/%u]", kind(0, 0), kind(0, 1),
                  kind(0, 2), kind(0, 3), kind(0, 4), v(0, offsetof(TrackShareInfo, nTrackTaken)),
                  v(0, offsetof(TrackShareInfo, nTrackStartCount)));
    ys[0] = 240;
    ys[1] = 255;
    ys[2] = 270;
    count = 3;
  }
  // Joins everything that can be shown, so a change in any one text is enough to cause a redraw.
  all = std::string(mode_text[0]) + mode_text[1];
  for (int i = 0; i < count; ++i) all += lines[i];
  // Drawn again only when a text changed.
  if (all == m_LastStatus) return;
  m_LastStatus = all;
  if (mode_text[0][0]) TrackDrawColorText(50, 120, 13, mode_text[0], 0);
  if (mode_text[1][0]) TrackDrawColorText(50, 140, 13, mode_text[1], 0);
  for (int i = 0; i < count; ++i) {
    // The row is cleared first; otherwise the end of a longer earlier text would remain beside a
    // shorter new one.
    TrackFillRect(0, ys[i], 318, ys[i] + 13, 0);
    TrackDrawColorText(2, ys[i], 14, lines[i], 0);
  }
}
