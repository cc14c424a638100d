// CTarveloDlg: the station's main dialog, the owner of everything the station runs.
//
// Its start-up (OnInitDialog) creates the settings object, the log writer, the watchdog
// contact, the named shared-memory blocks, every device link, engine and window in the
// station's order, the timers and the two start-up threads. Its window, titled with the
// edition's title, receives the user messages of the worker threads, the device relays,
// the companion programs and the watchdog, and the timers; every handler runs on the
// thread of the message loop the dialog was given. Every end of the station goes through
// OnProgramExit, which ends the loop with the exit code 1; DoModal then stops and joins
// every thread of the station in order and returns the code.
//
// Parts whose classes are built elsewhere are reached through the interfaces of
// main_ports.h; each is created by its own start-up step function. A part that has not
// been built is absent: its pointer stays null and every caller skips it.
//
// Members are public, as the other parts and the tests read and write them.
#pragma once

#include <atomic>
#include <cstdarg>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/dialog_controls.h"
#include "app/main_ports.h"
#include "platform/edition.h"
#include "platform/sync.h"
#include "platform/window.h"
#include "services/dtu_serial_assembler.h"
#include "services/shared_memory_blocks.h"

class CBusLaneSchedule;
class CCommThreadLink;
class CDtuControl;
class CIrisCtrl;
class CMakeViolationFile;
class CDtuInOutList;
class CDtuMainView;
class CFileManage;
class CLaneLogDlg;
class CLocalInfoSet;
class CPointGreyClass;
class CPresetCtrl;
class CPtlcControl;
class CRadarWindows;
struct CStationWindows;

// User messages of the main window and of the programs it talks to.
inline constexpr UINT WM_REMOTE_CONTROL = 0x40E;     // commands of the companion programs
inline constexpr UINT WM_COMPANION_NOTICE = 0x40F;   // notices to the companion programs
inline constexpr UINT WM_MODE_NOTICE = 0x410;
inline constexpr UINT WM_QUEUE_ALIVE = 0x411;
inline constexpr UINT WM_WATCHDOG_ORDER = 0x412;
inline constexpr UINT WM_WATCHDOG_REQUEST = 0x413;  // to the watchdog "Quorrel"
inline constexpr UINT WM_LENS_CONTROL = 0x416;
inline constexpr UINT WM_TRACK_PROCESSING = 0x41A;
inline constexpr UINT WM_CAMERA_SELECT = 0x41D;
inline constexpr UINT WM_POWER_RESET = 0x41E;       // to the power equipment window
inline constexpr UINT WM_CONTROL_CAMERA = 0x41F;
inline constexpr UINT WM_SIGNAL_LAMP = 0x420;
inline constexpr UINT WM_DEVICE_NOTICE = 0x421;
inline constexpr UINT WM_PTLC_RELAY = 0x422;
inline constexpr UINT WM_EMU_RELAY = 0x423;
inline constexpr UINT WM_DTU_COMMAND = 0x425;
inline constexpr UINT WM_MAINT_LOG = 0x426;          // to the maintenance program "Pellund"
inline constexpr UINT WM_COMMAND_MSG = 0x0111;       // menu commands and buttons

// Menu commands served by the main dialog itself.
inline constexpr int ID_MENU_EXIT = 32771;
inline constexpr int ID_MENU_PROGRAM_CREATE = 32783;
inline constexpr int ID_MENU_DEBUG_PROGRAM = 32784;
inline constexpr int ID_MENU_PROGRAM_TERMINATE = 32786;
inline constexpr int ID_MENU_LOGIN_SETTING = 32802;
inline constexpr int ID_MENU_LANE_SETTING = 32803;
inline constexpr int ID_MENU_LOCAL_ADDRESS = 20001;

// Titles of the windows the main dialog finds.
inline constexpr const char* kWatchdogTitle = "Quorrel";
inline constexpr const char* kKestravTitle = "Kestrav";
inline constexpr const char* kPellundWindowTitle = "Pellund";
inline constexpr const char* kMorvikTitle = "Morvik";
inline constexpr const char* kNalbethTitle = "Nalbeth";
inline constexpr const char* kPowerEquipWindowTitle = "환경 모니터링 상태";

// The start progress dialog's work: it holds the start until the first camera answers a
// ping or 20 tries failed. Its window (a progress bar and the text "프로그램 실행
// 대기중...") follows m_nProgress.
class CMainStartProgressDlg {
 public:
  explicit CMainStartProgressDlg(CLocalInfoSet* settings, platform::MessageLoop* loop);
  // Pings CAMERA1_IP up to 20 times, one try a second while messages are served; sets
  // the finish event and returns 1.
  int RunPingLoop();
  // "종료" or closing the window: the loop ends and the start is abandoned.
  void Abort() { m_bAborted = true; }
  bool Aborted() const { return m_bAborted; }
  // The station ends while the start waits: the loop ends without abandoning the start's
  // exit code.
  void EndWait() { m_bEndWait = true; }
  // Waits ms on the station clock while the loop's messages are served.
  static void WaitPumping(platform::MessageLoop* loop, DWORD ms);

  std::atomic<int> m_nProgress{0};
  platform::Event m_hFinish{true, false};
  // The ping of one try (replaced by tests); true when the address answered.
  std::function<bool(const char* address)> m_ping;

 private:
  CLocalInfoSet* m_pEnforceSet;
  platform::MessageLoop* m_pLoop;
  std::atomic<bool> m_bAborted{false};
  std::atomic<bool> m_bEndWait{false};
};

// The exit progress dialog's work: four steps of one second, "종료 %d %%".
class CProgramExitDlg {
 public:
  explicit CProgramExitDlg(platform::MessageLoop* loop) : m_pLoop(loop) {}
  int RunExitProgress();
  std::atomic<int> m_nProgress{0};
  std::string m_szText;  // the static text
  platform::Event m_hFinish{true, false};

 private:
  platform::MessageLoop* m_pLoop;
};

class CTarveloDlg : public CCreateMMF {
 public:
  // Registers the main window with the edition's title on `loop`; the handlers run on the
  // thread that serves the loop.
  CTarveloDlg(const platform::Edition& edition, platform::MessageLoop& loop);
  ~CTarveloDlg() override;
  CTarveloDlg(const CTarveloDlg&) = delete;
  CTarveloDlg& operator=(const CTarveloDlg&) = delete;

  // Runs the station on the calling thread: the start-up, then the message loop until an
  // exit; then stops every part in order. Returns the exit code.
  int DoModal();
  // The start-up, both halves. FALSE when the start ended early (m_nExitCode says how).
  BOOL OnInitDialog();
  // Stops the start-up threads and every part in the reverse order of their creation;
  // called by DoModal after the loop ended, and by the destructor.
  void ShutdownStation();

  // --- The window.
  LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam);
  // Arms or kills a timer of the main window (and keeps the list of armed timers).
  void SetTimer(uintptr_t id, UINT elapse_ms);
  void KillTimer(uintptr_t id);
  bool TimerArmed(uintptr_t id) const;
  UINT TimerPeriod(uintptr_t id) const;

  // --- Start-up, first half, one step each in the station's order.
  void TerminateLeftoverCompanions();
  void SetBinPath();
  void CreateSettings();
  void CreateFileManage();
  void CreateLoginDialog();
  bool RunStartLogin();
  void PrepareStopLineSurfaces();
  void RunStartProgress();
  void ContactWatchdog();
  void AppendAddressMenuItem();
  void CreateLoginChangeWindow();
  bool RunLocalLogin();
  void CreateLocalStatusBlock();
  void CreateTrackingInput();
  void FormatStartBanner();
  void ShowLaneModeButton();
  void CreateTimeDisplay();
  void CreateSharedBlocks();
  void CreateModelessWindows();
  // Destroys the windows of the steps above (the shutdown's last step).
  void DestroyStationWindows();
  // --- Start-up, second half.
  void CreatePtlcLinks();
  void CreateCaptureProcesses();
  void CreateCameras();
  void CreateSerialPoller();
  void CreateDtuLinks();
  void CreateTriggerLoops();
  void CreateCameraControlDialog();
  // The camera control window, hidden, with the main window as parent; false without it.
  bool CreateCameraControlWindow();
  // Destroys the windows that act on the devices, before the devices go.
  void DestroyDeviceWindows();
  void CreateRadarDialogs();
  void CreateIrisControls();
  void CreateDirectoryTree();
  void CreateEvidenceMaker();
  // The plate readers' settings and logs, before any decision thread reads a plate.
  void SetUpPlateReaders();
  void CreateViolationDecision();
  void CreateRedLightObjects();
  void CreateEnvironmentLink();
  void ArmStartTimers();
  void StartInitThreads();
  void FinishStartup();

  // --- Logs and records (start-up steps and the maintenance log record).
  void WriteMainLog(int flag, const char* text);
  void WriteMainLogF(int flag, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void PLWX3LogMessage(BYTE code, const char* text);
  void CLSBoardCreate();
  void StartCaptureBoard();

  // --- Companion programs and the watchdog.
  void OnCreateTcpComm();
  void OnTerminateTcpComm();
  // Sends (or posts) 0x413 to "Quorrel"; nothing when it is not found.
  void SendWatchdog(WPARAM wparam, LPARAM lparam);
  void PostWatchdog(WPARAM wparam, LPARAM lparam);
  // The first running process of the station's user with that executable name whose
  // program lies in the station's Bin folder, or 0.
  int FindProcessIdByName(const char* exe_name);
  // 1 when the process ended.
  int TerminateProcessById(int pid);

  // --- Shutdown.
  void OnClose();
  void OnProgramExit();

  // --- Timers.
  void OnTimer(uintptr_t id);
  void TimerBackgroundImage();    // 6
  void TimerPtlcStatus();         // 4
  void TimerEmuStatus();          // 5
  void TimerDtuStatus();          // 7
  void TimerQueueWatchdog();      // 8
  void TimerHousekeeping();       // 1
  void TimerStartDuties();        // 11
  void TimerTrafficCheck();       // 31
  void TimerHourly();             // 51
  void TimerFourLamp();           // 61
  void TimerMinute();             // 71
  void TimerSignalFaultAndAnpr(); // 81
  void TimerStartupCheck();       // 91
  void TimerDiskSpace();          // 92
  void TimerReplay();             // 99
  void TimerTrackingImage();      // 101
  void TimerPendingTrigger();     // 102
  void TimerTrafficRequest();     // 41
  void TimerMaintServer();        // 93
  void TimerCaptureBoardCheck();  // 95
  void TimerDelayedBoardStart();  // 96
  void TimerTail();

  // --- Time-of-day speed limits.
  void ApplyTimeSpeed1Overnight();
  void ApplyTimeSpeed1();
  void ApplyTimeSpeed2Overnight();
  void ApplyTimeSpeed2();

  // --- Lane checks and loop control.
  void CheckedSelectLaneByTimer(BYTE camera);
  void CheckedPassInfoByHour(BYTE camera);
  void LoopDetectorAllOff();
  void PassDayModeUserControl();
  void PassNightModeUserControl();

  // --- Message handlers (each returns 0).
  LRESULT OnRemoteControl(WPARAM wparam, LPARAM lparam);        // 0x40E
  LRESULT OnModeNotice(WPARAM wparam, LPARAM lparam);           // 0x410
  LRESULT OnQueueAlive(WPARAM wparam, LPARAM lparam);           // 0x411
  LRESULT OnWatchdogOrder(WPARAM wparam, LPARAM lparam);        // 0x412
  LRESULT OnLensControlData(WPARAM wparam, LPARAM lparam);      // 0x416
  LRESULT OnTrackProcessingData(WPARAM wparam, LPARAM lparam);  // 0x41A
  LRESULT OnCameraSelect(WPARAM wparam, LPARAM lparam);         // 0x41D
  LRESULT OnControlCameraData(WPARAM wparam, LPARAM lparam);    // 0x41F
  LRESULT OnSignalLampEvent(WPARAM wparam, LPARAM lparam);      // 0x420
  LRESULT OnDeviceNotice(WPARAM wparam, LPARAM lparam);         // 0x421
  LRESULT OnPtlcCommandRelay(WPARAM wparam, LPARAM lparam);     // 0x422
  LRESULT OnEmuCommandRelay(WPARAM wparam, LPARAM lparam);      // 0x423
  LRESULT OnDtuCommand(WPARAM wparam, LPARAM lparam);           // 0x425
  void OnCommand(int id, int code);

  // --- Operations of the handlers.
  void SystemReset(int reason);
  void SendDtuSoftTrigger(BYTE opcode, BYTE lane);
  void OnDtuOneTriggerRequest(BYTE opcode, BYTE lane);
  void StopLineCapture();
  void StopLineCaptureTwo();
  void ArmStopLineCapture(BYTE lamp_state);
  void RequestTestCapture(int camera);
  void ToggleFileSave();
  void ShowLaneModePicture(int mode);
  void SetLatticeCheck(int on);
  void SetPlateRegionRequest(int camera, int on);

  // --- Test image replay.
  void LoadTestImageList();
  void ReplayTestImage(int camera);

  // --- Disk space and backup clean-up.
  void CheckDiskFreeSpace();
  int CleanBackupFolder();
  void DeleteFolderFiles(const std::string& folder);
  void FindOldestBackupFolder(std::string* out, int count);
  // Free and total MB of drive D (replaced by tests); false when unknown.
  std::function<bool(int64_t* free_mb, int64_t* total_mb)> m_diskSpace;

  // ===================================================================================
  // State.
  const platform::Edition& m_edition;
  platform::MessageLoop& m_loop;
  HWND m_hWnd = nullptr;
  CMainControls m_controls;

  // Owned objects, made by the start-up.
  CLocalInfoSet* m_pEnforceSet = nullptr;
  CFileManage* m_pFileManage = nullptr;
  CDtuControl* m_pDtuControl = nullptr;
  CPointGreyClass* m_pPointGrey = nullptr;
  CCommThreadLink* m_pCommThreadLink = nullptr;
  CBusLaneSchedule* m_pBusLaneSchedule = nullptr;
  CDtuSerialAssembler m_DtuAssembler;

  // Parts reached through their interfaces (null while absent).
  CCameraControlPort* m_pDcamControlDlg = nullptr;
  // The camera control dialog's preset control (made by the start-up while that dialog is
  // not part of the station).
  CPresetPort* m_pPresetCtrl = nullptr;
  // The field equipment objects behind m_pPtlcControl and m_pPresetCtrl (null when a part
  // was handed in from outside).
  CPtlcControl* m_pPtlcLink = nullptr;
  CPresetCtrl* m_pPresetObject = nullptr;
  CStatusWindowPort* m_pEnforceStsDlg = nullptr;
  CMainViewPort* m_pVehicleView = nullptr;
  CDtuMainView* m_pDtuMainView = nullptr;  // the main view's DTU displays
  CEvidencePort* m_pMakeViolationFile = nullptr;
  CDecisionPort* m_pViolationVehicle = nullptr;
  CIrisPort* m_pIrisCtrl[4] = {};
  // The objects behind the iris ports and the evidence port, as the start-up made them
  // (null when they were handed in from outside): the decision engine is given them.
  CIrisCtrl* m_pIrisObject[4] = {};
  CMakeViolationFile* m_pMakerObject = nullptr;
  CTrackViewPort* m_pTrackView = nullptr;
  CSignalViolationPort* m_pSignalViolation[4] = {};
  CEmuPort* m_pEmuControl = nullptr;
  CPowerEquipPort* m_pPowerEquip = nullptr;
  CPtlcPort* m_pPtlcControl = nullptr;
  CCaptureBoardPort* m_pClsLattice = nullptr;
  CDtuInOutList* m_pDtuInOutDlg = nullptr;
  CLaneLogDlg* m_pLaneLogDlg = nullptr;
  CRadarPort* m_pBydaCtrlDlg = nullptr;
  CRadarPort* m_pBydaCtrlDlg2 = nullptr;
  CRadarPort* m_pRadarViewerDlg = nullptr;
  CRadarPort* m_pUtelRadarDlg = nullptr;
  CRadarPort* m_pUtelRadar2Dlg = nullptr;
  CRadarPort* m_pUtelRadarNewDlg = nullptr;
  CLoginPort* m_pLogInDlg = nullptr;
  // The station's windows (main window, logins, status window, main view, lists), made on
  // the GUI thread by their start-up steps; null in a station without a screen.
  std::unique_ptr<CStationWindows> m_windows;
  // The radar windows (null unless DETECTOR_KIND is 2), for the radar menu commands.
  CRadarWindows* RadarWindows() { return m_radarWindows.get(); }
  // Keeps an object of a part alive until the shutdown, which destroys the kept objects in
  // the reverse order of keeping. Returns the pointer.
  template <typename T>
  T* Keep(T* object) {
    m_kept.emplace_back(std::shared_ptr<T>(object));
    return object;
  }

  // The start-up threads.
  platform::StoppableThread m_hInitThreadOne;
  platform::StoppableThread m_hInitThreadTwo;
  std::atomic<int> m_bInitThreadOneRun{1};
  std::atomic<int> m_bInitThreadTwoRun{1};
  std::atomic<int> nProgramInit{0};
  std::atomic<int> nProgramInitTwo{0};
  void InitSystemThreadOne(platform::StopToken& token);
  void InitSystemThreadTwo(platform::StopToken& token);
  // The pass of one start-up thread for camera 0 or 1.
  void InitSystemStep(int camera, platform::StopToken& token);
  // A blocking notice of a start-up thread: bounded, shorter than the join at exit.
  static constexpr UINT kInitThreadSendTimeoutMs = 1000;
  static constexpr DWORD kThreadJoinTimeoutMs = 3000;

  // Companion windows as last found, and the station's Bin folder.
  HWND m_hMorvikWnd = nullptr;
  HWND m_hPellundWnd = nullptr;
  HWND m_hKestravWnd = nullptr;
  HWND m_hNalbethWnd = nullptr;
  std::string m_szBinPath;
  // Companion starts that failed in a row, per program, and the tick of the last log line.
  int m_nStartFailures[3] = {};
  DWORD m_dwStartFailLogTick[3] = {};

  // Exit options and state.
  int nAutoShutdown = 0;
  int m_bSkipEmuExit = 0;
  int nLoginAutoRest = 0;
  int m_nRestartKind = 0;
  bool m_bExiting = false;
  int m_nExitCode = 0;
  std::unique_ptr<CProgramExitDlg> m_pProgramExitDlg;
  std::unique_ptr<CMainStartProgressDlg> m_pStartProgressDlg;

  // Timers and their health checks.
  int nBGRequesCnt[4] = {};
  int nVolAliveCnt = 0;
  int nTrackAliveCnt[3] = {};
  int nFileAliveCnt = 0;
  int nComAliveCnt = 0;
  int m_bLatticeCheck = 1;
  int m_nPtlcMissCnt[4] = {};
  int m_bPtlcFault[4] = {};
  int m_nFlashMissCnt[4] = {};
  int m_bFlashFault[4] = {};
  int m_nLensMissCnt[4] = {};
  int m_bLensFault[4] = {};
  int m_nDtuMissCnt = 0;
  int m_bDtuFault = 0;
  int m_nEmuAliveCnt = 0;
  int m_bCommPowerOn = 0;
  time_t m_tLastMinuteTick = 0;
  // A clock jump stopped enforcement: the lane modes and the operation word before it.
  int m_bTimeJumpStop = 0;
  int m_nJumpSavedMode[4] = {};
  BYTE m_byJumpSavedCode[4] = {};
  int m_nJumpSavedOperation = 0;
  int m_nNoTrafficCnt[4] = {};
  int m_nCaptureBoard = 0;
  std::string m_szStartBanner;
  int m_bFileSave = 0;
  int nDisconnectCnt = 0;
  int nCommResetCnt = 0;
  // Tries of timer 102 for the parked DTU trigger request.
  int m_nPendingTriggerTries = 0;
  static constexpr int kPendingTriggerMaxTries = 12;
  time_t m_tLastRedOnset = 0;
  int m_bTimeSpeed1Applied = 0;
  int m_bTimeSpeed2Applied = 0;

  // Test image replay.
  static constexpr int kTestImageListMax = 2000;
  static constexpr size_t kTestImageLineMax = 63;
  std::vector<std::string> m_szTestImageList;
  int m_nTestImagePos = 0;
  int m_nTestImageSize = 0;
  // The stored test image (station path).
  std::string m_szTestImagePath;

  // Backup clean-up.
  static constexpr int kBackupFolderMax = 365;
  static constexpr int64_t kDiskLowMb = 2000;
  std::vector<std::string> m_szBackupFolders;

 private:
  void RegisterMainWindow();
  void LogStartFailure(int which, const char* path);
  void StopInitThreads();
  // The lane (0 to 3) of a camera's loop lane, or -1 with a log line when the camera or
  // its lane is outside the tables.
  int LaneOfCamera(int camera, const char* what);
  bool CameraInRange(int camera, const char* what);
  // Recomputes byLaneEnforceCode of lanes 1 to 4 from their modes (commands 125, 1255).
  void RecomputeLaneCodes(bool zero_for_stop);
  void SendLaneCodes();
  void StopCameraEnforcement(int camera);
  // k = 1 to 3 of the last lane-map entry of the camera whose road lane is its target
  // lane, else 0.
  int TargetLaneEntry(int camera);
  void CommResetAfterLinkDown();
  void SetLaneModesFromCodes(const BYTE codes[4]);
  void TargetLaneCommand(BYTE opcode);
  void SendPendingTrigger(BYTE opcode, BYTE lane, const char* text_format);

  std::unique_ptr<platform::FunctionHandler> m_handler;
  std::map<uintptr_t, UINT> m_timers;
  std::vector<std::shared_ptr<void>> m_kept;
  std::unique_ptr<CLocalInfoSet> m_settingsOwned;
  std::unique_ptr<CFileManage> m_fileManageOwned;
  std::unique_ptr<CFileManage> m_deviceLogOwned;
  std::unique_ptr<CBusLaneSchedule> m_busLaneOwned;
  std::unique_ptr<CCommThreadLink> m_commLinkOwned;
  std::unique_ptr<CPointGreyClass> m_pointGreyOwned;
  std::unique_ptr<CDtuControl> m_dtuOwned;
  // The pan-tilt-lens link outlives the cameras: the camera driver writes with its log writer.
  std::unique_ptr<CPtlcControl> m_ptlcOwned;
  // The radar windows and their links (radar-triggered stations).
  std::unique_ptr<CRadarWindows> m_radarWindows;
  std::atomic<CDtuControl*> m_pDtuForPoller{nullptr};
  bool m_bShutDown = false;
  bool m_bSecondInitThread = false;
};

// Seconds since 1970 of the station clock's local time (the time() of the station).
time_t StationTime();
