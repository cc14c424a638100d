// CTrackView: the tracking view "VehicleTracking" of a red-light station.
//
// The view owns the four trackers, loads their tuning from TrackSetup.ini, switches
// tracking on for the lane each camera serves, starts a track for every loop-detector
// trigger during red (message 0x41A, wParam 260, from the DTU link), and runs its
// threads: a status thread that keeps the tracking status lines up to date, and one track
// thread per enforcement camera (cameras 0 and 1) that takes each finished track, checks
// that the vehicle really moved, and hands it to the camera's signal-violation object
// through TRACKQUEUEINFO and 0x41A wParam 261 to the main window.
//
// The window is a platform window titled "VehicleTracking" served on the loop given to
// Create (the main dialog's); other parts find it by title. The picture the trackers and
// the capture input draw on is a separate surface window (SetSurface), present when the
// program shows its windows.
//
// Frames reach the trackers through FeedFrame (the capture input's thread): each tracker
// whose tracking switch is on gets the frame under the tracker's own lock, which a lane
// change and the view's end also take, so a tracker is never re-initialised or freed
// while a frame is inside it.
//
// A finished track the view does not hand over (it ended by another rule than leaving the
// end region, it did not move, or the camera's queue was full), and a running track that a
// lane change drops (a change of the lane or target lane; the same lane sent again keeps
// the tracks), is logged, and the main window hears of it (0x41A, wParam
// kTrackDroppedNotice, lParam camera x 1000 + trigger index) so that the plate record
// waiting for it is freed.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sync.h"
#include "platform/window.h"
#include "services/report_rate.h"
#include "services/shared_memory_blocks.h"
#include "signal/track_analysis.h"
#include "ui/wnd.h"

class CFileManage;
class CProfileLoad;
class CLocalInfoSet;

// User messages of the red-light side.
inline constexpr UINT WM_TRACK_PROCESSING = 0x41A;
inline constexpr UINT WM_QUEUE_REFRESH = 0x411;
inline constexpr UINT WM_COMPANION_NOTICE = 0x40F;
inline constexpr WPARAM kTrackingStart = 260;
inline constexpr WPARAM kTrackResult = 261;
inline constexpr WPARAM kTrackLaneChange = 262;
// A finished track that is not handed over: lParam camera x 1000 + trigger index.
inline constexpr WPARAM kTrackDroppedNotice = 263;
inline constexpr WPARAM kTrackQueueRefresh = 452;
inline constexpr const char* kTrackViewTitle = "VehicleTracking";

class CTrackView : public CCreateMMF, public platform::MessageHandler {
 public:
  static constexpr int kTrackers = 4;
  static constexpr uintptr_t kTimerId = 101;

  explicit CTrackView(CLocalInfoSet* settings);
  ~CTrackView() override;
  CTrackView(const CTrackView&) = delete;
  CTrackView& operator=(const CTrackView&) = delete;

  // Registers the window on `loop` and runs the view's start (OnInitDialog). The blocks
  // TRACKSHAREINFO and TRACKVOLTIMEINFO must exist; TRACKQUEUEINFO is created here.
  BOOL Create(platform::MessageLoop& loop);
  // Stops the threads (joined), releases the trackers and unregisters the window.
  void OnClose();
  HWND GetSafeHwnd() const { return m_hWnd; }
  void SetMainWindow(HWND hwnd) { m_hMainWnd.store(hwnd); }
  // The picture window the trackers draw on (null: none); placed and sized by the view.
  void SetSurface(CWnd* surface);

  // (Re)loads TrackSetup.ini into the trackers and the common values.
  void LoadTrackSetup();
  void SetTrackingLane(int camera, int loop_lane, int target_lane) { TrackingLaneChange(camera, loop_lane, target_lane); }
  void TrackingStart(int camera, int trigger_index, int loop_lane, int target_lane);
  // Switches tracking on for the camera's lane: the tracker is re-initialised and its running
  // tracks are dropped (logged and noticed), unless it already tracks that lane and target
  // lane for the camera, in which case nothing changes.
  void TrackingLaneChange(int camera, int loop_lane, int target_lane);
  void SetLowLevelMode(int mode);

  // One grey 320 x 240 frame for every tracker whose switch is on (capture thread).
  void FeedFrame(const BYTE* grey);
  // Encodes the last fed frame and writes the tracking image of the request flags.
  void SaveTrackingImage(int camera);

  LRESULT OnMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) override;

  // --- State (tests, the capture input, the status texts).
  CTrackAnalysis* Tracker(int index) { return index >= 0 && index < kTrackers ? m_pTrackers[index].get() : nullptr; }
  int TrackingSwitch(int tracker) const;
  int CameraTracker(int camera) const;
  int CameraTargetLane(int camera) const;
  int TrackedLaneCount() const { return m_nTrackedLanes; }
  int TrStart(int camera) const;
  int TrEnd(int camera) const;
  // Finished tracks refused because the camera's queue held nine unread.
  uint32_t QueueRefused(int camera) const;
  // Tracks finished by another rule or without motion, not handed over.
  uint32_t TracksDropped(int camera) const;
  // Tracks of the trackers that frames reach which have not been handed over yet
  // (started, running, or finished and waiting for the track thread).
  int OpenTracks();
  bool running() const { return m_bRun.load(); }

  // Common set-up values and the road-line equations (slope, intercept) of RdLine1..3.
  float BRIGHT_SCALE = 0;
  int TH_LEVEL = 20;
  int m_nRdLine[3][4] = {};
  float m_fRdLine[3][2] = {};

 private:
  void OnInitDialog();
  void CreateTrackAnalysis();
  void DestroyTrackAnalysis();
  void LoadTracker(CProfileLoad& profile, CTrackAnalysis& t, bool log_missing);
  void TrackThread(platform::StopToken& token, int camera);
  // Copies a finished track into the camera's queue; false when refused (queue full).
  bool HandOver(int camera, const TRACKRESULTINFO& record);
  void NoticeDropped(int camera, int trigger_index);
  void StatusThread(platform::StopToken& token);
  void DrawStatusTexts();
  void Log(const char* text);
  std::string TrackSetupPath() const;
  TrackShareInfo* Share(int camera) const;
  int CameraCount() const;

  CLocalInfoSet* m_pEnforceSet;
  std::unique_ptr<CFileManage> m_pFileManage;
  HWND m_hWnd = nullptr;
  std::atomic<HWND> m_hMainWnd{nullptr};
  CWnd* m_pSurface = nullptr;
  int m_nCameras = 0;  // cameras of the blocks this view made and opened

  std::array<std::unique_ptr<CTrackAnalysis>, kTrackers> m_pTrackers;
  std::array<std::mutex, kTrackers> m_csFeed;  // held while a frame is inside the tracker
  std::array<std::atomic<int>, kTrackers> m_nTrackSwitch;
  std::array<int, kTrackers> m_nLaneList{};
  int m_nTrackedLanes = 0;
  std::array<std::atomic<int>, 4> m_nCamTracker;
  // The camera whose tracks tracker t runs now (-1: none): two cameras may name the same
  // tracker (a camera's own at load, a loop lane's at a start), and only the camera that
  // started the tracker's tracks takes them.
  std::array<std::atomic<int>, 4> m_nTrackerCamera;
  std::array<std::atomic<int>, 4> m_nCamTargetLane;
  std::array<std::atomic<int>, 4> m_nTrStart;
  std::array<std::atomic<int>, 4> m_nTrEnd;
  std::array<std::atomic<uint32_t>, 4> m_nQueueRefused;
  std::array<std::atomic<uint32_t>, 4> m_nDropped;
  platform::CriticalSection m_csStart;

  std::mutex m_csFrame;
  std::vector<BYTE> m_LastFrame;  // the last frame fed, for the tracking image

  std::atomic<bool> m_bRun{false};
  platform::StoppableThread m_StatusThread;
  platform::StoppableThread m_TrackThread[2];
  CReportRate m_ErrorRate{60000};
  CReportRate m_DropRate{10000};
  std::string m_LastStatus;
};
