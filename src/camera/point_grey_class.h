// CPointGreyClass: the station's driver of its GigE enforcement cameras.
//
// One object per process, made by the main dialog at start-up. It finds the physical
// cameras by the addresses of CAMERA1_IP to CAMERA4_IP, connects them, runs one grab
// thread per connected camera, converts every frame to 8-bit grey and hands the frames
// that are wanted to the capture processes (ICaptureProcess) on the grab thread. The
// property operations (shutter, gain, gamma, strobe, trigger mode, software triggers,
// registers) run on their callers' threads.
//
// Two numberings: a list number p (0 to 3) is a physical camera, in the order of the
// address keys; a camera index i (0 to 3) is an enforcement camera, indexing the
// settings' per-camera arrays. nListNo[i] is the list number of camera index i and
// camNo[p] the camera index of list number p.
//
// The members are public: the capture processes, the trigger loops, the main dialog and
// the iris control read and write them, as the shared run-time words of the settings
// object. Words shared between threads are written whole; the trigger side sets a
// camera's trigger state to 1 before it sets the camera's 3-megapixel event, and the
// grab loop sets the state to 2 before it resets the event and runs a capture process.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "camera/capture_process.h"
#include "platform/sync.h"
#include "platform/win_types.h"
#include "sdk/camera_sdk.h"
#include "services/matrix.h"
#include "services/report_rate.h"
#include "services/shared_memory_blocks.h"

class CLocalInfoSet;
class CFileManage;

// The frame a capture process is handling for one camera index.
struct GrabFrameRecord {
  BYTE byTriggerIndex;  // trigger index of the frame
  DWORD nImageSize;
  WORD nWidth;
  WORD nHeight;
  BYTE* pImage;         // nFrameSize bytes
};

// Message to the watchdog "Quorrel": wParam 165 with lParam 1 asks for a restart.
inline constexpr UINT kWatchdogMessage = 0x413;
inline constexpr WPARAM kWatchdogRestartCommand = 165;
inline constexpr LPARAM kWatchdogRestartCamera = 1;
inline constexpr const char* kWatchdogWindowTitle = "Quorrel";

// Registers the property operations write.
inline constexpr uint32_t kTriggerMode13Register = 0x1104;
inline constexpr uint32_t kTriggerMode13Value = 0x40000000;
inline constexpr uint32_t kCameraPowerRegister = 0x610;
inline constexpr uint32_t kCameraPowerOn = 0x80000000;

// The station's formatted trace of the capture-board input and the main dialog: its body
// does nothing (the station's real traces go through platform::DebugTraceF).
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// How long stopping waits for each grab thread to end.
inline constexpr DWORD kGrabThreadStopTimeoutMs = 3000;
// A grab loop waits this long after a failed retrieval (other than a damaged frame)
// before it retrieves again, so that a camera that dropped off is not asked in a spin.
inline constexpr DWORD kRetrieveErrorBackoffMs = 1000;
// The "Camera Connect Check" line and the watchdog's restart request of a camera come at
// most once in this time, the line with the count of errors since the one before.
inline constexpr uint64_t kCameraErrorReportIntervalMs = 60000;

class CPointGreyClass : public CCreateMMF {
 public:
  // Builds the object, its buffers and the process-local buffers of CAMERADTUINFO
  // (which the main dialog created), sleeping 100 ms on the station clock on the way;
  // connects nothing. The settings object must be
  // loaded, and outlives the driver; so does the file manager.
  CPointGreyClass(CLocalInfoSet* settings, CFileManage* file_manage, void* lane_log_window);
  ~CPointGreyClass() override;
  CPointGreyClass(const CPointGreyClass&) = delete;
  CPointGreyClass& operator=(const CPointGreyClass&) = delete;

  // The capture processes the grab threads hand frames to: the station's own
  // (CCaptureProcesses) unless a caller sets others before the grab threads start; null
  // drops the wanted frames after their conversion.
  void SetCaptureProcess(ICaptureProcess* process) { m_pCaptureProcess = process; }
  ICaptureProcess* CaptureProcess() const { return m_pCaptureProcess; }

  // --- Connection and grabbing.
  // Connects the physical cameras and starts their grab threads; always 1. Called once.
  int ConnectCamerasAndStartGrab();
  // ipAddress[i] from the address key of camera index i as dotted text (with or without
  // leading zeros); a key that is no address leaves 0.0.0.0.
  void ParseCameraAddresses();
  // Gives list number p the camera index whose address key is the camera's address.
  void MatchCameraAddress(int list_no, const camsdk::CameraInfo& info);
  static int ThreadGrabImageOne(CPointGreyClass* self);
  static int ThreadGrabImageTwo(CPointGreyClass* self);
  static int ThreadGrabImageThree(CPointGreyClass* self);
  static int ThreadGrabImageFour(CPointGreyClass* self);
  int DoGrabLoopOne();
  int DoGrabLoopTwo();
  int DoGrabLoopThree();
  int DoGrabLoopFour();
  // Stops every grab thread (each joined within kGrabThreadStopTimeoutMs), stops
  // capture, disconnects and releases every camera.
  void StopAllCameras();
  // Clears the run flag of one grab loop; the loop ends after its next frame.
  void StopGrabLoop(int list_no);
  // 1 when the camera of the list number answers as connected, else 0 (and bCamAlive
  // of that number is cleared).
  int CameraAlive(int list_no);
  // The 3-megapixel gate of camera index 0 or 1: set, the next frame is wanted.
  void CameraSetEvent(int camera);
  void CameraResetEvent(int camera);

  // --- Capture processes: forwarded to the ICaptureProcess.
  void CaptureImagePocess1(BYTE camera, BYTE* pixels);
  void CaptureImagePocess2(BYTE camera, BYTE* pixels);
  void CaptureImagePocess1_Loop(BYTE camera, BYTE* pixels);
  void CaptureImagePocess2_Loop(BYTE camera, BYTE* pixels);
  void CaptureImagePocess1_3M(BYTE camera, BYTE* pixels);
  void CaptureImagePocess2_3M(BYTE camera, BYTE* pixels);
  // The camera's image region of the frame being handled (pGrabFrameRecord) into its crop
  // buffer, row by row (capture_processes.cpp); the caller has checked the region against
  // the frame and the buffer. CopyCropImageColor copies three bytes a pixel only when the
  // buffers hold three; the grey frames of this driver are cut as grey.
  void CopyCropImage(BYTE camera);
  void CopyCropImageColor(BYTE camera);

  // --- Property control. Each takes a camera index and addresses the camera
  // ppCameras[nListNo[index]]; a missing camera makes it do nothing.
  void CameraShutterControl(int camera, int level);
  void CameraGetShutter(int camera);
  void CameraGainControl(int camera, int value);
  void CameraGetGain(int camera);
  void CameraGammaControl(int camera);
  void ApplyDaySettings();
  void CameraSWTrigger(int camera);
  void CameraSWTrigger2(int camera);
  void CameraSWTrigger3(int camera);
  void CameraSWTrigger4(int camera);
  void CameraStrobeControl(int camera, int nOnOff);
  void CameraTriggerModeControl(int camera, int mode);
  void CameraWriteRegister(int camera);
  void CameraShutterAuto(int camera, int on);
  void CameraGainAuto(int camera, int on);
  void CameraIrisAuto(int camera, int on);
  void CameraIrisControl(int camera, int value);
  void CameraGetIris(int camera);
  void CameraWhiteBalanceAuto(int camera, int on);
  void CameraWhiteBalanceControl(int camera, int value);
  void CameraGetWhiteBalance(int camera);
  void CameraDelayControl(int camera, int nSetDelay);
  void CameraSaveMemoryChannel(int camera);
  void CameraPowerControl(int list_no, int on);

  // --- Operations nothing in the station calls (kept with the driver for bench work).
  // The camera layer's version, "major.minor.type.build".
  std::string GetLibraryVersionText();
  // Finds up to ten cameras and runs RunSingleCamera on every GigE camera of the bus;
  // -1 when the bus cannot be read, else 0.
  int RunGigECameras();
  // Connects a spare camera object to `id`, reads its information, starts capture and
  // reads its shutter; -1 on any failure, else 0. The spare is released on return.
  int RunSingleCamera(const camsdk::Guid& id);
  static void PrintStreamChannelInfo(const camsdk::GigEStreamChannel& channel);
  // Connects the camera table entry of a list number to the first camera of the bus.
  void CameraConnect(int list_no);
  // A 24-bit display header with a 256-entry grey palette and a frame buffer of
  // nFrameSize bytes.
  void CreateDisplayBitmap();
  void CaptureImageDisplayOne() {}
  // Saves list number 0's last grey frame as "<folder>/<kind>-DD-hhmmss_mmm.bmp"
  // (station clock); false when there is no frame or the file cannot be written.
  bool SaveCaptureBitmap(const char* folder, char kind);
  std::unique_ptr<BYTE[]> m_pDisplayBitmapInfo;  // header and palette (1064 bytes)
  std::unique_ptr<BYTE[]> m_pDisplayFrame;       // nFrameSize bytes

  // Shutter levels 1 to 6 and the shutter values the camera receives for them; any
  // other level sends 1, and a value outside the table reads back as itself.
  static unsigned ShutterValueOfLevel(int level);
  static int ShutterLevelOfValue(unsigned value);
  // The gap in ms between a 3-megapixel frame (Tc) and the DTU event (Td), with the
  // seconds and milliseconds differences the log lines show.
  static int FrameEventGapMs(const TIMEB32& tc, const TIMEB32& td, int* seconds, int* millis);

  // Loop stations pair a frame with the vehicle whose entry frame came last. Under load a
  // frame can come after the next vehicle's entry frame; its exposure time tells it apart.
  // A camera exposes at the DTU's pulse, which the entry frame reports: a vehicle's frame
  // is exposed before its entry frame comes in (kLoopFrameAfterEntryMs of slack, at most
  // half the gap to the camera's previous entry), after the previous vehicle's entry
  // frame came in, and at most `tolerance_ms` (DTU_IMAGE_MATCHING_TIME) before its own.
  // A time of 0 (not known) is not checked.
  static constexpr uint64_t kLoopFrameAfterEntryMs = 50;
  static bool LoopFrameFits(uint64_t exposed_ms, uint64_t entry_ms, uint64_t previous_entry_ms, int tolerance_ms);
  // A two-image vehicle's second frame (its first cut taken) follows a later pulse: it is
  // exposed no more than `tolerance_ms` before the vehicle's entry frame came in and after
  // no more than `tolerance_ms` after its last frame (exit or image check; the entry when
  // none came yet).
  static bool LoopSecondFrameFits(uint64_t exposed_ms, uint64_t entry_ms, uint64_t last_event_ms, int tolerance_ms);
  // The check for camera index `camera` (under its trigger lock).
  bool LoopFrameFitsVehicle(int camera, uint64_t exposed_ms) const;
  // A new vehicle's entry frame that came in at received_ms (under the trigger lock).
  void NoteLoopEntry(int camera, uint64_t received_ms);
  // The DTU numbers its pulses of a lane's camera one by one: each entry frame of the
  // camera's lane tells its trigger index here (before the trigger loop's gates), so that
  // indexes skipped since the last entry frame count as pulses whose entry frames were lost
  // on the line. A trigger index that does not follow on (0, or lower: counting afresh) is
  // no count. An entry frame refused for its index 0 still pulsed the camera: it is noted
  // with NoteLoopPulseWithoutEntry. The next entry that the trigger loop accepts
  // (NoteLoopEntry) then drops these pulses' frames: the ones held before it, and as many
  // as are still to come before its own. Both under the trigger lock.
  void NoteLoopTriggerIndex(int camera, int index);
  void NoteLoopPulseWithoutEntry(int camera);
  // Its exit or image-check frame.
  void NoteLoopEvent(int camera, uint64_t received_ms);
  // A camera exposes at the DTU's pulse while the entry frame is still on its way: under
  // load the frame can come before the trigger loop has read that entry, when no vehicle
  // waits for it yet. The grab loop holds such a frame (the last one of the camera, with
  // its exposure time; only a frame that can be no other camera index's) and the entry's
  // trigger loop offers it to the new vehicle: it goes to the capture process as the grab
  // loop would have handed it if its exposure fits that vehicle. True when it went. Both
  // under the camera's trigger lock; a held frame is offered once.
  void HoldEarlyLoopFrame(int camera, const BYTE* pixels, uint64_t exposed_ms);
  bool TakeEarlyLoopFrame(int camera);
  // A camera's vehicle frames and its lane's entry frames come in the same order (one pulse
  // a vehicle), so the n-th vehicle frame is the n-th entry's. Under load the two sides run
  // apart (entries read late, frames held), and exposure times alone then fit a later
  // vehicle's frame too: a frame goes to a vehicle only when the order and the times agree.
  // A frame that cannot be surely paired is dropped with a line and its vehicle refused,
  // never handed to another. The grab loop calls this for each frame of a camera index
  // that the physical camera serves alone (under its trigger lock); true when the frame
  // went to the capture process. `counter` is the camera's frame counter (0: not known):
  // a gap is frames lost in the camera, each counted as a frame that came and was dropped.
  bool LoopFrameArrived(int camera, BYTE* pixels, uint64_t exposed_ms, uint64_t counter);

  // --- State (see the file comment).
  CLocalInfoSet* m_pEnforceSet;
  CFileManage* m_pFileManage;
  void* m_pLaneLogWindow;  // kept; the driver calls nothing on it
  int nFrameSize = 0;
  GrabFrameRecord* pGrabFrameRecord[4] = {};
  BYTE* pMirrorImage[4] = {};
  int nImageTriggerIndex[4] = {};
  int nOldTriggerIndex[4] = {-1, -1, -1, -1};
  // Loop stations: when the entry frames of each camera's current and previous vehicle
  // came in (station clock ms, 0: none yet). Written by the trigger loops and read by the
  // grab loops, both under the camera's trigger lock.
  uint64_t nLoopTriggerMs[4] = {};
  uint64_t nLoopPrevTriggerMs[4] = {};
  uint64_t nLoopLastEventMs[4] = {};  // the current vehicle's last exit or image-check frame
  // The frame held for the next entry (exposure time 0: none).
  BYTE* pEarlyLoopFrame[4] = {};
  uint64_t nEarlyLoopFrameMs[4] = {};
  // The order of frames and entries (see LoopFrameArrived), under the trigger lock:
  // vehicle frames that came while no vehicle waited and no entry claimed yet (the held
  // frame, when there is one, is the oldest of them), frames still to come of vehicles
  // that stopped waiting without theirs, whether the current entry's frame came (or was
  // claimed, or is known lost), the camera's last frame counter, and the latest exposure
  // or entry time seen (after kLoopQuietResetMs without either, the counts start afresh).
  static constexpr int kLoopOrderLimit = 1000;  // counts, not frames kept: only against overflow
  static constexpr uint64_t kLoopQuietResetMs = 2000;
  int nLoopEarlyFrames[4] = {};
  int nLoopOwedFrames[4] = {};
  // Pulses without a counted entry: the last entry frame's trigger index (0: none to count
  // on), pulses noted since the last accepted entry (skipped indexes of the entry frame now
  // in hand, index-0 entries), and frames still to come of such pulses before the current
  // vehicle's own.
  int nLoopLastTriggerIndex[4] = {};
  int nLoopIndexGap[4] = {};
  int nLoopUncountedPulses[4] = {};
  int nLoopSkippedFrames[4] = {};
  bool bLoopEntryServed[4] = {true, true, true, true};
  uint64_t nLoopFrameCounter[4] = {};
  uint64_t nLoopLastActivityMs[4] = {};
  TIMEB32 TriggerImageTime[4] = {};
  int nShutterLevel[4] = {};
  int nGainValue[4] = {};
  int nIrisValue[4] = {};
  int nWhiteBalanceValue[4] = {};
  int bShutterAuto[4] = {};
  int bGainAuto[4] = {};
  int bIrisAuto[4] = {};
  int bWhiteBalanceAuto[4] = {};
  camsdk::Camera** ppCameras = nullptr;  // m_nCameraTableSize entries, by list number
  int m_nCameraTableSize = 0;
  camsdk::Guid guid[4];
  camsdk::Image image[4];               // the last frame of each list number, 8-bit grey
  camsdk::IPAddress ipAddress[4];
  std::atomic<BYTE> bGrabRunning[4] = {};
  std::unique_ptr<platform::StoppableThread> pGrabThread[4];
  int nListNo[4] = {};
  // A connected camera whose address matches no key keeps the camera index of the key
  // it was found by (its list number), so that its grab loop still serves that index.
  int camNo[4] = {0, 1, 2, 3};
  int bCamMatched[4] = {};
  int nRecvImageCnt[4] = {};
  int nCropSize[4] = {};
  int nCropWidth[4] = {};
  int nCropHeight[4] = {};
  int nBytePerPixel = 1;
  BYTE* pCropImage[2] = {};
  int bCamAlive[4] = {};
  int ThreeCut_InOutInfo[4] = {};
  BYTE* TempVehicleImage = nullptr;
  platform::Event* hCamMutex1 = nullptr;
  platform::Event* hCamMutex2 = nullptr;

 private:
  int ThreadCount() const;
  int CameraCount() const;
  camsdk::Camera* CameraOfIndex(int camera) const;
  int ListNoOfIndex(int camera) const;
  platform::Event* CamEvent(int camera) const;
  // Retrieves list number p's next frame into `raw` (with the debug-view trace when
  // debug_traces is set). Returns 1 with a frame, 0 after an error (handled), -1 when
  // the loop is to end.
  int RetrieveFrame(int p, camsdk::Image& raw, const char* loop_name, bool debug_traces);
  void ReportRetrieveError(int p, int camera, const camsdk::Error& error, const char* loop_name);
  // Counts a retrieval of list number p; the first frame after logged failures logs the
  // recovery.
  void NoteRetrieval(int p, int camera, bool ok);
  // False (the frame to be dropped) when a frame's size is not IMAGE_WIDTH x
  // IMAGE_HEIGHT; each change of a list number's frame size is logged once.
  bool FrameSizeMatches(int p, const camsdk::Image& raw);
  // The 3-megapixel gate and time check of loops one and two; false drops the frame.
  bool WaitThreeMegaGate(int p, int camera);
  bool FrameWanted(int camera) const;
  bool LoopVehicleFrame(int camera) const;
  // Whether a grab loop other than loop one serves camera index `camera`.
  bool HasOwnGrabLoop(int camera) const;
  // Drops a frame that fits no waiting vehicle of a loop station, with a system-log line.
  void DropLoopFrame(int camera, uint64_t exposed_ms);
  // The order's helpers (under the trigger lock): the waiting vehicle stops waiting (it is
  // refused with its line at its exit or the next entry); a frame dropped by the order,
  // with its reason; one vehicle frame of the order that came and was dropped (lost).
  void StopLoopWait(int camera);
  void DropOrderFrame(int camera, uint64_t exposed_ms, const char* reason);
  void CountLostLoopFrame(int camera);
  bool CanServe(int camera) const;
  void SendWatchdogRestart();
  void WriteSystemLog(const char* text);
  void SoftwareTrigger(int camera, const char* name);
  void SetPropertyValue(int camera, camsdk::PropertyType type, unsigned value, bool on_off);
  void SetPropertyAuto(int camera, camsdk::PropertyType type, int on, bool pause);
  void ReadProperty(int camera, camsdk::PropertyType type, int* value, int* is_auto);

  ICaptureProcess* m_pCaptureProcess = nullptr;
  std::unique_ptr<ICaptureProcess> m_pOwnCapture;
  platform::StopToken* m_pGrabToken[4] = {};  // each grab thread's own, set by that thread
  CReportRate m_retrieveErrorReport[4] = {
      CReportRate(kCameraErrorReportIntervalMs), CReportRate(kCameraErrorReportIntervalMs),
      CReportRate(kCameraErrorReportIntervalMs), CReportRate(kCameraErrorReportIntervalMs)};
  // Per list number (grab thread only): failed retrievals since the last frame, and
  // whether a "Camera Connect Check" line stands for them (its camera's next frame then
  // logs the recovery).
  uint32_t m_failedRetrievals[4] = {};
  bool m_bRetrieveErrorLogged[4] = {};
  // Per list number (grab thread only): whether frames come in a wrong size, and which.
  bool m_bBadFrameSize[4] = {};
  unsigned m_badFrameCols[4] = {};
  unsigned m_badFrameRows[4] = {};
  std::atomic<bool> m_bShuttingDown{false};
  // Owned frame-size and crop buffers: zeroed blocks whose pages come on first write, so
  // a buffer the station's form never uses (a mirror or spare frame) costs no memory.
  std::vector<ZeroedBytes> m_buffers;
  BYTE* NewOwnedBuffer(int bytes);
  std::unique_ptr<GrabFrameRecord> m_grabRecords[4];
  int m_nMirrorMode = 0;
};
