// CDtuControl: the station's controller of its loop-detector units (DTU).
//
// It owns up to four serial links, each with a receive thread that assembles frames
// and runs their handlers, and a send thread that writes the link's send queue with a
// pause of 10 ms after each frame:
//   link 1 (index 0)  the main DTU: every command, answer and event   "[MainDtu]"
//   link 2 (index 1)  speed triggers of radar 1 (opcode 0x23)          "[MainDtu2]"
//   link 3 (index 2)  a second DTU for camera two, link 1's protocol   "[MainDtu3]"
//   link 4 (index 3)  speed triggers of radar 2 (opcode 0x23)          "[MainDtu4]"
// With DTU_SERIAL_KIND 1 link 1 opens no port: its bytes come through the serial poller
// and the main dialog's frame assembler, which calls ReceivedDtuControlValue, and its
// frames leave through the poller.
//
// Every frame is the device-link frame 10 02 op n data 10 03 crc-hi crc-lo. The
// builders queue commands, the handlers take the DTU's answers and events and answer
// them under the received opcode ({06 00} accepted, {15 code} refused). Vehicle frames
// go to the trigger loops (CDtuTriggerLoops). Texts go to the debugger output, the
// system log and the window "DTU Control"; results reach the main window, the watchdog
// "Quorrel" and the maintenance program "Pellund" as window messages.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "links/dtu/dtu_interfaces.h"
#include "platform/sync.h"
#include "platform/win_types.h"
#include "services/dtu_serial_assembler.h"
#include "services/report_rate.h"
#include "services/serial_comm.h"
#include "services/shared_memory_blocks.h"

class CCommThreadLink;
class CFileManage;
class CLaneLogDlg;
class CLocalInfoSet;
class CPointGreyClass;
struct DtuSettingTexts;

#pragma pack(push, 1)
// The radar speed trigger that links 2 and 4 carry (the data of opcode 0x23).
struct RadarSpeedTrigger {
  BYTE byLane;        // 1 or 2
  BYTE bySpeed;       // km/h
  BYTE byDistance;    // whole metres
  BYTE byDistanceCm;  // hundredths of a metre
  BYTE byTrackId;     // the radar's track number
};
static_assert(sizeof(RadarSpeedTrigger) == 5);
#pragma pack(pop)

// One entry of a link's send queue.
struct DtuTxEntry {
  INT nOpCode;
  INT nLength;  // bytes of the frame
  INT nDelay;   // ms the send thread waits after writing it (always 10)
  BYTE byFrame[48];
};

// A link's send queue: ten entries taken in the order they were put in. Several threads
// push and the link's send thread takes, under the link's queue lock. A full queue
// keeps its ten frames and refuses the new one with a log line.
struct DtuTxQueue {
  INT start;  // entry the next push fills
  INT end;    // entry the send thread takes next
  INT count;  // frames waiting
  DtuTxEntry entry[10];
};

// Window messages and titles of the DTU routes.
inline constexpr UINT WM_DTU_MAIN_410 = 0x410;      // main window: 240 show the log text, 250 day switch
inline constexpr UINT WM_DTU_WATCHDOG_413 = 0x413;  // Quorrel: 165/6 a DTU stopped answering
inline constexpr UINT WM_DTU_MAIN_420 = 0x420;      // main window: 147 lamp, 148 traffic, 150 stop line
inline constexpr UINT WM_DTU_MAIN_421 = 0x421;      // main window: 272 DTU settings in force
inline constexpr UINT WM_DTU_NOTICE_425 = 0x425;    // DTU windows (1, link), Pellund (forward code, code)
inline constexpr UINT WM_DTU_PELLUND_426 = 0x426;   // Pellund: 194 maintenance record written
inline constexpr uintptr_t kDtuTextCopyId = 1005;   // WM_COPYDATA identifier of a "DTU Control" text
inline constexpr const char* kDtuControlTitle = "DTU Control";
inline constexpr const char* kDtuLaneSetTitle = "DTU 차로별 설정";
inline constexpr const char* kTrafficInfoTitle = "Traffic Information";
inline constexpr const char* kPellundTitle = "Pellund";
inline constexpr const char* kQuorrelTitle = "Quorrel";

class CDtuControl : public CCreateMMF, public CDtuTriggerLoops {
 public:
  static constexpr int kLinkCount = 4;
  static constexpr int kTxSlots = 10;
  static constexpr int kTxFrameSize = 48;
  static constexpr int kTxDelayMs = 10;
  static constexpr int kSendThreadNiceSteps = 2;  // the send threads' lower priority
  // Idle waits: a push wakes the send thread and a stop the receive thread, so these
  // only bound how long a missed wake or a cleared run flag can go unseen.
  static constexpr DWORD kSendIdleWaitMs = 1000;
  static constexpr DWORD kReceiveIdleWaitMs = 1000;
  static constexpr int kFrameCopySize = 516;
  static constexpr int kReadSize = 512;
  static constexpr int kForwardSlots = 14;
  static constexpr int kSettingBytes = 40;  // bytes of DtuSetData that the settings frame carries
  // Settings frames refused in a row before the settings answer stops re-sending.
  static constexpr int kMaxSettingRetries = 3;
  // Settings re-sends in a row after status answers that differ; the next difference
  // gives up (logged) until a status answer matches or a new download starts.
  static constexpr int kMaxStatusResends = 3;
  // Vehicle frames: lanes 1 to 4, in/out 0 to 3, trigger index below 200, 32 data bytes.
  static constexpr int kMaxVehicleData = 32;
  static constexpr int kTriggerIndexLimit = 200;
  // A full send queue's log line comes at most once in this time, with its count.
  static constexpr uint64_t kTxFullLogIntervalMs = 60000;
  // A port that hung up (a restarted DTU, a re-plugged adapter) is opened again after
  // these waits, the first doubling to the last; the watchdog hears of the lost link at
  // once and again at most once in the notice interval while it stays lost.
  static constexpr DWORD kReopenFirstWaitMs = 500;
  static constexpr DWORD kReopenLastWaitMs = 16000;
  static constexpr uint64_t kLinkLostNoticeIntervalMs = 60000;
  static constexpr uint64_t kNoiseLogIntervalMs = 60000;

  // Builds the object, opens the shared blocks, opens the links that the settings ask
  // for and starts their threads, and sends the start-up frames (settings, status
  // request, and the image-capture command with loop triggers). With SINULATION_MODE 1
  // nothing is opened or sent. The pointers may be null where a test has no such part.
  // The window handles (the main window, and in a red-light system the tracking view)
  // are taken before the links start, so that the answers to the start-up frames reach
  // them.
  //
  // With StartMode::kDeferred the constructor opens and sends nothing: Start() does, once
  // the owner can route frames to the object. An owner whose serial poller hands link 1's
  // answers to this object must make it reachable first, or the answers to the start-up
  // frames reach no parser.
  enum class StartMode { kNow, kDeferred };
  CDtuControl(CLocalInfoSet* settings, CPointGreyClass* camera_driver, CDtuInOutList* inout_list,
              CDtuMainView* main_view, CFileManage* file_manage, CLaneLogDlg* lane_log,
              CCommThreadLink* poller_link, HWND main_window = nullptr, HWND tracking_window = nullptr,
              StartMode start = StartMode::kNow);
  // Opens the links, starts their threads and sends the start-up frames (nothing with
  // SINULATION_MODE 1); a second call does nothing. Call on the thread that made the object.
  void Start();
  // Stops the threads of every link and closes the ports.
  ~CDtuControl() override;
  CDtuControl(const CDtuControl&) = delete;
  CDtuControl& operator=(const CDtuControl&) = delete;

  // The trigger loops that take the vehicle frames: this object's own unless a test
  // hands over others; null drops the vehicle frames with a trace.
  void SetTriggerLoops(CDtuTriggerLoops* loops) { m_pTriggerLoops.store(loops); }

  // --- Trigger loops (dtu_trigger_loops.cpp): a vehicle frame becomes the trigger record
  // of its camera, and a vehicle whose images are there goes into the camera's
  // vehicle-image queue. Each takes the received opcode, the data length and the data.
  void ReceivedViolationVehicleData(BYTE opcode, BYTE n, const BYTE* data) override;
  void ReceivedViolationVehicleData3(BYTE opcode, BYTE n, const BYTE* data) override;
  void ReceivedViolationVehicleData_3M(BYTE opcode, BYTE n, const BYTE* data) override;
  void ReceivedViolationVehicleData_3M2(BYTE opcode, BYTE n, const BYTE* data) override;
  void ReceivedViolationVehicleData_Loop(BYTE opcode, BYTE n, const BYTE* data) override;
  void ReceivedViolationVehicleData_Image(BYTE opcode, BYTE n, const BYTE* data) override;
  // Red-lamp tracking start of a vehicle that entered a signal lane: camera, slot (trigger
  // index mod 10), the vehicle-frame payload (16 bytes; 20 for the loop form, whose lamp
  // byte is 15). Records the vehicle in the camera's TRACKSHAREINFO record and tells the
  // tracking view and the main window (0x41A, 260); a yellow lamp is only counted.
  void CheckRedLampTrackingStart(int cam, int slot, const BYTE* data);
  void CheckRedLampTrackingStart3(int cam, int slot, const BYTE* data);
  void CheckRedLampTrackingStart_Loop(int cam, int slot, const BYTE* data);
  // A camera whose trigger has been busy for kTriggerBusyLimitMs without its image is
  // released (logged). The trigger loops check at every frame; the main dialog's timer
  // may call it too.
  void ReleaseStaleTriggerBusy();
  // The vehicle of m_nAwaitingImage[cam], if the capture has not queued it: logged as
  // refused and its slot cleared. Under the camera's trigger lock.
  void RefuseVehicleWithoutImage(const char* tag, int cam);
  static constexpr DWORD kTriggerBusyLimitMs = 10000;
  static constexpr DWORD kBusyWatchPeriodMs = 500;
  struct TriggerForm;

  // --- Transport.
  void InitDtuTxQueues();
  // Push of a frame (at most 48 bytes) on a link's queue, with its trace
  // "DtuId[%d] S: %d, e: %d, opCode:%x" ("DtuId3[...]" for InsertDtuTxQueue3). Returns
  // false when the frame was refused (too long, bad link, or ten frames unsent).
  bool InsertDtuTxQueue(int link, int opcode, int length, const BYTE* frame);
  bool InsertDtuTxQueue3(int link, int opcode, int length, const BYTE* frame);
  // Open one link on the named port and start its threads; 1 opened, else 0.
  BOOL OpenDtuCommPort(const char* port_name);
  BOOL OpenDtuCommPort2(const char* port_name);
  BOOL OpenDtuCommPort3(const char* port_name);
  BOOL OpenDtuCommPort4(const char* port_name);
  // Write a frame to the link's port (or, link 1 with DTU_SERIAL_KIND 1, the poller).
  // Result 1, or 0 when the port of links 2 to 4 is not open.
  BOOL WriteDtuSerialData(int link, const BYTE* frame, int length);
  BOOL WriteDtuSerialData2(int link, const BYTE* frame, int length);
  BOOL WriteDtuSerialData3(int link, const BYTE* frame, int length);
  BOOL WriteDtuSerialData4(int link, const BYTE* frame, int length);
  // Read what the link's port holds (up to 512 bytes) into the link's frame assembler.
  void ReadDtuSerialData(int link, int waiting);
  void ReadDtuSerialData2(int link, int waiting);
  void ReadDtuSerialData3(int link, int waiting);
  void ReadDtuSerialData4(int link, int waiting);
  // Frame parsers: check an assembled frame (NAK 0x86 below 9 bytes, 2 on a failed frame
  // check, 0x83 on a CRC over the length byte's count that differs; links 2 and 4 answer
  // nothing) and dispatch it by opcode.
  void ReceivedDtuControlValue(int link, const BYTE* frame, int length);
  void ReceivedDtuControlValue2(int link, const BYTE* frame, int length);
  void ReceivedDtuControlValue3(int link, const BYTE* frame, int length);
  void ReceivedDtuControlValue4(int link, const BYTE* frame, int length);

  // --- Host commands of links 1 and 3 (each builds its frame and queues it).
  void RequestDtuCurrentStatusData(int link);  // 0x01 {0}
  void RequestTrafficInfoData(int link);       // 0x02 {0}, or the alive-check report
  void ControlLoopConnetData(int link, BYTE value);
  void ControlTargetLaneSetData(int link, BYTE value);
  void ControlSignalInfoSetData(int link, const BYTE* lanes4);
  void ControlEnforceModeSetData(int link, const BYTE* lanes4);
  void ControlSignalModeSetData(int link, BYTE value);
  void RequestSignalLevelSetData(int link, BYTE value);
  void ControlSoftwareResetData(int link);
  void ControlDtuImageCap(int link, BYTE value);
  void ControlSoftwareTriggerData(int link, BYTE value);
  void ControlOneTriggerData(int link, BYTE value);
  void RequestDtuCurrentStatusData3(int link);
  void ControlLoopConnetData3(int link, BYTE value);
  void ControlTargetLaneSetData3(int link, BYTE value);
  void ControlSignalInfoSetData3(int link, const BYTE* lanes4);
  void ControlEnforceModeSetData3(int link, const BYTE* lanes4);
  void ControlSignalModeSetData3(int link, BYTE value);
  void RequestSignalLevelSetData3(int link, BYTE value);
  void ControlSoftwareResetData3(int link);
  void ControlSoftwareTriggerData3(int link, BYTE value);
  void ControlOneTriggerData3(int link, BYTE value);
  // Radar speed triggers: opcode 0x23 with the five bytes, on link 2 (index 1) and 4 (3).
  void ControlSpeedTriggerData2(int link, const RadarSpeedTrigger* trigger);
  void ControlSpeedTriggerData4(int link, const RadarSpeedTrigger* trigger);

  // --- Settings download and apply.
  void DtuInitSend(int link);    // build record 0 from the settings and send it
  void Dtu3InitSend(int link);   // the same for record 1 on link 3
  void ControlDtuSettingData(int link);   // send record 0 (lamp levels refreshed)
  void ControlDtuSettingData3(int link);  // send record 1
  void ControlDtuSettingDataSend(int link);   // send record 0 as the DTU window edited it
  void ControlDtuSettingDataSend3(int link);  // send record 1 as the DTU window edited it
  void ControlDtuBusSettingData(int link);    // rebuild record 0 for the bus-lane state, send it
  void ControlDtuBusSettingData3(int link);   // the same with record 1
  // Apply record 0 as the DTU reported it to the settings, then send it.
  void StandSWDtuSettingData(int link);
  // The lane mode of a DTU lane code (1 speed ... 16 tail-gating; 3 counts as bus lane);
  // -1 for a code without a mode.
  static int EnforceModeOfCode(int code);

  // --- Answers (link 1; the twins with the suffix 3 serve link 3).
  void ResponseCurrentStatusData(int link, BYTE opcode, BYTE n, const BYTE* data);
  void ReceivedTrafficInfoData(int link, BYTE opcode, BYTE n, const BYTE* data);
  void ReceivedDtuSettingResult(int link, BYTE opcode, BYTE n, const BYTE* data);
  void ReceivedLoopConnectResult(int link, BYTE opcode, BYTE n, const BYTE* data);
  void ReceivedTargetLaneResult(int link, BYTE opcode, BYTE n, const BYTE* data);
  void ReceivedSignalInfoResult(int link, BYTE opcode, BYTE n, const BYTE* data);
  void ReceivedEnforceModeResult(int link, BYTE opcode, BYTE n, const BYTE* data);
  void ReceivedSignalModeResult(int link, BYTE opcode, BYTE n, const BYTE* data);
  void ReceivedSignalLevelData(int link, BYTE opcode, BYTE n, const BYTE* data);
  void ResponseSoftwareResetData(int link, BYTE opcode, BYTE n, const BYTE* data);
  void ReceivedDtuImageCapResult(int link, BYTE opcode, BYTE n, const BYTE* data);
  void ReceivedSoftwareTriggerResult(int link, BYTE opcode, BYTE n, const BYTE* data);
  void ReceivedOneTriggerResult(int link, BYTE opcode, BYTE n, const BYTE* data);
  void ResponseCurrentStatusData3(int link, BYTE opcode, BYTE n, const BYTE* data);
  void ReceivedTrafficInfoData3(int link, BYTE opcode, BYTE n, const BYTE* data);
  void ReceivedDtuSettingResult3(int link, BYTE opcode, BYTE n, const BYTE* data);
  void ReceivedLoopConnectResult3(int link, BYTE opcode, BYTE n, const BYTE* data);
  void ReceivedTargetLaneResult3(int link, BYTE opcode, BYTE n, const BYTE* data);
  void ReceivedSignalInfoResult3(int link, BYTE opcode, BYTE n, const BYTE* data);
  void ReceivedEnforceModeResult3(int link, BYTE opcode, BYTE n, const BYTE* data);
  void ReceivedSignalModeResult3(int link, BYTE opcode, BYTE n, const BYTE* data);
  void ReceivedSignalLevelData3(int link, BYTE opcode, BYTE n, const BYTE* data);
  void ResponseSoftwareResetData3(int link, BYTE opcode, BYTE n, const BYTE* data);
  void ReceivedDtuImageCapResult3(int link, BYTE opcode, BYTE n, const BYTE* data);
  void ReceivedSoftwareTriggerResult3(int link, BYTE opcode, BYTE n, const BYTE* data);
  void ReceivedOneTriggerResult3(int link, BYTE opcode, BYTE n, const BYTE* data);
  // The traffic-report notice for Pellund, called by the main dialog.
  void ReceivedTrafficInfoAck(int link, BYTE opcode, BYTE code);
  void ReceivedTrafficInfoAck3(int link, BYTE opcode, BYTE code);
  // Answers of links 2 and 4 to a speed trigger.
  void ReceivedSpeedTriggerAck2(int link, BYTE opcode, BYTE n, const BYTE* data);
  void ReceivedSpeedTriggerAck4(int link, BYTE opcode, BYTE n, const BYTE* data);

  // --- Events of links 1 and 3.
  void ReceivedSignalLampStatusData(int link, BYTE opcode, BYTE n, const BYTE* data);  // 0x32
  void ReceivedDTUResetData(int link, BYTE opcode, BYTE n, const BYTE* data);          // 0x33
  void ReceivedLoopStatusData(int link, BYTE opcode, BYTE n, const BYTE* data);        // 0x34
  void ReceivedDayNightChangeData(BYTE opcode, BYTE n, const BYTE* data);              // 0x35
  void ReceivedSignalLampStatusData3(int link, BYTE opcode, BYTE n, const BYTE* data);
  void ReceivedDTUResetData3(int link, BYTE opcode, BYTE n, const BYTE* data);
  void ReceivedLoopStatusData3(int link, BYTE opcode, BYTE n, const BYTE* data);
  void ReceivedDayNightChangeData3(BYTE opcode, BYTE n, const BYTE* data);
  // The answer frame {status, code} under the opcode, queued on the link (link 3's twin
  // on link 3's queue).
  void SendResponseStatusMessage(int link, BYTE opcode, BYTE status, BYTE code);
  void SendResponseStatusMessage3(int link, BYTE opcode, BYTE status, BYTE code);

  // --- Display routing.
  // Routes a handler's text: "DTU Control", the DTU windows' refresh (opcode 1), the
  // traffic window (opcode 2), the Pellund forward and the maintenance record.
  void SendDisplayTextMessage(int link, BYTE opcode, const char* text, int code);
  // The text to the window "DTU Control" (WM_COPYDATA 1005); nothing when it is closed.
  void ShowDtuControlLog(const char* text);
  void SendDtuControlText(const char* text) { ShowDtuControlLog(text); }
  // "%04x, %d" (opcode, kind) into the event log with code 2.
  void WriteDtuEventLog(int opcode, int kind);
  // The maintenance log record in LOCALSTATUSINFO and the notice to Pellund.
  void SendDtuLogToPellund(int opcode, int kind);
  // With enable 1, append the line to the day's DTU speed-analysis file of DTU lane 1
  // (..._Aanlysis_spd_dtu1.csv) or lane 2 (..._dtu2.csv).
  void WriteDtuSpeedCsvOne(int enable, const char* text);
  void WriteDtuSpeedCsvTwo(int enable, const char* text);

  // --- State (read and written by the main dialog, the DTU windows and the trigger loops).
  CLocalInfoSet* m_pEnforceSet;
  CPointGreyClass* m_pPointGrey;
  CDtuInOutList* m_pDtuInOutDlg;
  CDtuMainView* m_pVehicleView;
  CFileManage* m_pFileManage;
  CLaneLogDlg* m_pLaneLogDlg;
  CCommThreadLink* m_pCommThreadLink;

  std::atomic<HWND> m_hMainWnd{nullptr};      // given at construction
  std::atomic<HWND> m_hTrackingWnd{nullptr};  // the tracking view (red-light systems), given at construction

  // Open port of each link, or null. A link's send thread writes and its receive thread
  // reopens a port that hung up; writing and reopening hold the link's port lock.
  std::atomic<HCOMM> m_hComPort[kLinkCount];
  BOOL m_bPortOpen[kLinkCount] = {};  // 1 when the link's open succeeded
  INT m_nLinkState[kLinkCount] = {};  // 2 once a frame came in

  std::atomic<INT> bTrafficAnswered[kLinkCount] = {};  // 1 after a status or traffic answer
  std::atomic<INT> bStatusWait[kLinkCount] = {};       // 2 after a status request, 1 after its answer
  std::atomic<INT> bSendMessage[kLinkCount] = {};      // 1 once the status matched and the main window knows
  std::atomic<INT> nSetRetryCnt[kLinkCount] = {};      // settings frames refused in a row
  std::atomic<INT> nStatusResendCnt[kLinkCount] = {};  // settings re-sent after differing status answers
  std::atomic<BYTE> byForwardOp[kLinkCount][kForwardSlots] = {};  // answers awaited for Pellund
  std::atomic<BYTE> byLevelReportOn{0};  // lamp-level reports requested by the DTU window

  INT nTriggerIndex[4][4] = {};                 // [DTU lane - 1][in/out]
  std::atomic<INT> m_n10MinVehicleCnt[4] = {};  // per camera, read and cleared by the main dialog
  std::atomic<INT> m_nHourVehicleCnt[4] = {};
  INT nDtuNum1 = 0;  // DTUSTATUSINFO record of link 1
  INT nDtuNum2 = 1;  // DTUSTATUSINFO record of link 3

  // Image region per camera (width rounded up to a multiple of 4).
  INT m_nRegionBytes[4] = {};
  INT m_nRegionWidth[4] = {};
  INT m_nRegionHeight[4] = {};
  INT m_nRegionPixels[4] = {};
  INT m_nChannels = 1;

  // The DTU settings record `which` (0 link 1, 1 link 3) in DTUSTATUSINFO, or a record
  // of this object when the block is missing or too small for it.
  DtuSetData& DtuRecord(int which);
  // Sets the time text of the previous traffic answer to now (the main dialog, when
  // Pellund starts the traffic reports).
  void SetTrafficTimeNow();
  // The entries waiting in a link's send queue, oldest first.
  std::vector<DtuTxEntry> TxQueueFrames(int link);
  // Frames a link's full send queue refused since the object was made.
  uint64_t TxRefusedCount(int link) const;

 private:
  // Which of the two main DTUs a routine serves: link 1 or link 3.
  enum class Dtu { kOne, kThree };

  void OpenLinks();
  BOOL OpenLink(int link, const char* port_name);
  void StopLinks();
  void ComputeImageRegions();
  void SendStartupFrames();

  bool PushTx(int link, int opcode, int length, const BYTE* frame, const char* trace_format);
  // Builds 10 02 op n data 10 03 crc and pushes it; trace_format is the queue's trace.
  bool BuildAndQueue(int link, BYTE opcode, const BYTE* data, int n, const char* trace_format);
  void QueueCommand(Dtu dtu, int link, BYTE opcode, const BYTE* data, int n, const char* text);
  void SendThreadBody(int link, platform::StopToken& token);
  void ReceiveThreadBody(int link, platform::StopToken& token);
  // Closes a link's port that hung up and opens it again with a back-off, logging each
  // try and the recovery and telling the watchdog; false when the thread was stopped
  // first.
  bool ReopenLink(int link, platform::StopToken& token);
  // Writes a frame to a link's own port under the link's port lock; false when it is closed.
  bool WriteOwnPort(int link, const BYTE* frame, int length);
  BOOL WriteLink(int link, const BYTE* frame, int length);
  void ReadLink(int link);
  // The parser of the link form (0 to 3: the links' own texts and dispatch) for a frame
  // that came on `link`.
  void ParseFrame(int form, int link, const BYTE* frame, int length);
  // The checks of links 1 and 3 (answering) and 2 and 4 (silent); on success the frame
  // is in the link's copy and *n / *data point at its data.
  bool CheckFrameOfLink(int form, int link, const BYTE* frame, int length, BYTE* n, const BYTE** data);
  // A vehicle frame whose fields would reach outside the trigger tables: refused.
  bool VehicleFrameRefused(int link, BYTE opcode, BYTE n, const BYTE* data);
  using TriggerLoop = void (CDtuTriggerLoops::*)(BYTE opcode, BYTE n, const BYTE* data);
  // Hands a checked vehicle frame to its trigger loop.
  void HandOnVehicleFrame(int link, BYTE opcode, BYTE n, const BYTE* data, TriggerLoop loop);
  void DispatchLink1(int link, BYTE opcode, BYTE n, const BYTE* data);
  void DispatchLink3(int link, BYTE opcode, BYTE n, const BYTE* data);

  void SendResponse(Dtu dtu, int link, BYTE opcode, BYTE status, BYTE code);
  void BuildSettingsRecord(Dtu dtu, int link, DtuSetData* record);
  void InitSend(Dtu dtu, int link);
  // Sends record 0 or 1 with the texts of its sender (or, given a source, that record,
  // leaving the shared one as it is); refresh takes the lamp levels from the settings
  // first.
  void SendSettingsRecord(Dtu dtu, int link, const DtuSettingTexts& texts, bool refresh,
                          const DtuSetData* source = nullptr);
  // Keeps the settings record last sent to DTU 1 or 3.
  void RememberSentSettings(Dtu dtu, const DtuSetData& sent);
  // The re-send after a status answer that differs: the station's own settings in every
  // compared field (the lane codes of the enforced lanes as the DTU reported them, when
  // they name a mode), the other fields as last sent. The shared record keeps what the
  // DTU reported.
  void ResendStationSettings(Dtu dtu, int link, const DtuSetData& reported);
  void SendBusSettingData(Dtu dtu, int link);
  void WriteConfigInt(const char* section, const char* key, int value);
  void WriteLaneMap(int camera, int key_number, const char* value);
  void StatusAnswer(Dtu dtu, int link, BYTE opcode, BYTE n, const BYTE* data);
  void SettingAnswer(Dtu dtu, int link, BYTE opcode, BYTE n, const BYTE* data);
  void TrafficAnswer(Dtu dtu, int link, BYTE opcode, BYTE n, const BYTE* data);
  void LevelAnswer(Dtu dtu, int link, BYTE opcode, BYTE n, const BYTE* data);
  void Acknowledgement(Dtu dtu, int link, BYTE opcode, BYTE n, const BYTE* data);
  void LampEvent(Dtu dtu, int link, BYTE opcode, BYTE n, const BYTE* data);
  void ResetEvent(Dtu dtu, int link, BYTE opcode, BYTE n, const BYTE* data);
  void LoopEvent(Dtu dtu, int link, BYTE opcode, BYTE n, const BYTE* data);
  void DayNightEvent(Dtu dtu, BYTE opcode, BYTE n, const BYTE* data);
  void DaySwitch(Dtu dtu, int hour);
  void SpeedTrigger(int link, const RadarSpeedTrigger* trigger, const char* text_format);
  void SpeedTriggerAck(int link, BYTE opcode, BYTE n, const BYTE* data, const char* ok_format,
                       const char* error_format);
  void WriteSpeedCsv(int enable, const char* text, int dtu_lane);

  // The trigger loops' body and steps (dtu_trigger_loops.cpp).
  void RunTriggerLoop(const TriggerForm& form, BYTE opcode, BYTE n, const BYTE* data);
  void TriggerFrame(const TriggerForm& form, BYTE opcode, BYTE n, const BYTE* data);
  // received_ms: when the frame came in (station clock NowMs).
  void EntryFrame(const TriggerForm& form, int cam, int row, int slot, const BYTE* work, const BYTE* payload, int size,
                  uint64_t received_ms);
  void ExitFrame(const TriggerForm& form, BYTE opcode, int cam, int row, int slot, const BYTE* work,
                 const BYTE* payload, int size, uint64_t received_ms);
  void MatchVehicle(const TriggerForm& form, int cam, int slot, int table_index, bool two_images, const BYTE* work);
  void ImageBeforeTrigger(const TriggerForm& form, int cam);
  void DropVehicleWithoutImage(const TriggerForm& form, int cam, int entry_index);
  void GiveUpSlot(const TriggerForm& form, int cam, int slot);
  void SendTriggerNak(const TriggerForm& form, BYTE opcode);
  void SetImageStates(const TriggerForm& form, int cam, int value);
  void SetTriggerBusy(int cam, int value);
  int LaneEnforceMode(int cam) const;
  int& ImageTriggerIndex(int cam);
  int& OldTriggerIndex(int cam);
  void SpeedAnalysisRecord(BYTE n, const BYTE* data);
  void RedLampStart(bool loop, int cam, int slot, const BYTE* data);
  void DeliverTrackStart(bool send, HWND window, LPARAM number);

  // Text outlets.
  void Log(const char* text);        // the daily system log
  void LogAll(const char* text);     // debugger, "DTU Control" and the system log
  void PutLogText(const char* text); // the settings object's shared text, and the debugger
  void SendToMainWindow(UINT msg, WPARAM wparam, LPARAM lparam);
  void SendToMainByTitle(UINT msg, WPARAM wparam, LPARAM lparam);

  std::atomic<CDtuTriggerLoops*> m_pTriggerLoops{this};
  // The cameras' trigger indexes when the object has no camera driver.
  int m_nSpareImageTriggerIndex[4] = {};
  int m_nSpareOldTriggerIndex[4] = {-1, -1, -1, -1};
  // Per camera, under its trigger lock: the trigger index of a vehicle that was complete on
  // the DTU side while its camera image had not been stored yet (-1: none). The capture
  // process queues it when the image comes; if the camera's next vehicle comes first (or
  // the busy bound passes), the image will not come and the vehicle is refused.
  int m_nAwaitingImage[4] = {-1, -1, -1, -1};
  CSerialComm m_SerialComm[kLinkCount];
  std::mutex m_csPortHandle[kLinkCount];  // a port's life against writes to it
  std::string m_portDevice[kLinkCount];   // the device name each link opened
  CReportRate m_linkLostReport[kLinkCount] = {
      CReportRate(kLinkLostNoticeIntervalMs), CReportRate(kLinkLostNoticeIntervalMs),
      CReportRate(kLinkLostNoticeIntervalMs), CReportRate(kLinkLostNoticeIntervalMs)};
  DtuTxQueue m_TxQueue[kLinkCount] = {};
  std::mutex m_csTxQueue[kLinkCount];
  std::atomic<INT> m_nLastOpCode[kLinkCount] = {};
  CReportRate m_txFullReport[kLinkCount] = {CReportRate(kTxFullLogIntervalMs), CReportRate(kTxFullLogIntervalMs),
                                            CReportRate(kTxFullLogIntervalMs), CReportRate(kTxFullLogIntervalMs)};
  BYTE m_byRecvFrame[kLinkCount][kFrameCopySize] = {};
  // Noise on a link's line (broken frames, stray bytes): one log line a minute at most,
  // with the count it stands for.
  CReportRate m_noiseReport[kLinkCount] = {CReportRate(kNoiseLogIntervalMs), CReportRate(kNoiseLogIntervalMs),
                                           CReportRate(kNoiseLogIntervalMs), CReportRate(kNoiseLogIntervalMs)};
  CDtuSerialAssembler m_rxAssembler;
  bool m_bStarted = false;  // Start() has run
  std::atomic<INT> m_bRunFlag[kLinkCount] = {};
  platform::StoppableThread m_rxThread[kLinkCount];
  platform::StoppableThread m_txThread[kLinkCount];
  std::mutex m_csTrafficTime;
  char szTrafficTime[15] = {};
  DtuSetData m_spareDtuSet[2] = {};
  std::mutex m_csSentSettings;
  DtuSetData m_sentDtuSet[2] = {};  // the settings record last sent to DTU 1 and DTU 3
  bool m_bSentDtuSet[2] = {};
  size_t m_nDtuRecords = 0;
  // Releases trigger-busy flags whose image never came while no frame arrives either;
  // started by the first vehicle frame of a station that is not simulated. Last member:
  // it stops before anything it reaches goes.
  std::once_flag m_busyWatchOnce;
  platform::StoppableThread m_busyWatch;
};
