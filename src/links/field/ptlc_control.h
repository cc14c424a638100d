// CPtlcControl: the station's link to its pan-tilt-lens controllers (PTLC), one serial
// port per unit (up to four; units 0 to ENF_CAMERA_CNT - 1), 9600 baud 8N1.
//
// Commands move pan, tilt, zoom, focus and iris to presets, run timed moves of one
// axis, set the light-on time and light control of the unit's two light devices, reset
// the unit and ask for its settings, status and light status. Every frame is the
// device-link frame 10 02 op n data 10 03 crc-hi crc-lo; the unit answers under the same
// opcode. Answers are logged, shown in the window "PTLC Control" (WM_COPYDATA 1002) and,
// where they carry data, written to PTLCSTATUSINFO (one 36-byte record per unit) and
// LOCALSTATUSINFO. A bad frame gets the station's NAK (15, reason) under the opcode last
// sent on that port: 0x86 too short, 0x02 a failed frame check, 0x81 an unknown opcode.
//
// Use (the main dialog, after the shared blocks):
//     m_pPtlcControl = new CPtlcControl(settings);
//     m_pPtlcControl->Start();            // opens the ports, starts the threads
//     m_pPtlcControl->SendStartBurst();   // settings, lights, light control per unit
//     ...
//     m_pPtlcControl->SendShutdownBurst(); // lights off
//     m_pPtlcControl->Stop();              // lets the rings drain (bounded), stops
//     delete m_pPtlcControl;
// The shared block PTLCSTATUSINFO must hold a record for every port opened (create it
// with the larger of ENF_THREAD_CNT and ENF_CAMERA_CNT records); a record beyond the
// block is not written.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "links/field/field_link.h"
#include "links/field/ptlc_commands.h"
#include "services/shared_memory_blocks.h"

class CFileManage;
class CLocalInfoSet;

// Window messages and titles of the PTLC link.
inline constexpr const char* kPtlcControlTitle = "PTLC Control";
inline constexpr uintptr_t kPtlcTextCopyId = 1002;   // WM_COPYDATA of an answer text
inline constexpr UINT WM_PTLC_REFRESH_422 = 0x422;   // to "PTLC Control": wParam 0x81/0x82, lParam unit
inline constexpr UINT WM_PTLC_MAIN_421 = 0x421;      // to the main window: wParam 273, lParam unit
inline constexpr WPARAM kPtlcFirstStatusNotice = 273;

class CPtlcControl : public CCreateMMF, public IPtlcCommands {
 public:
  static constexpr int kPortCount = 4;
  static constexpr int kFrameOverhead = 8;
  static constexpr int kTxFrameSize = 48;
  static constexpr int kTxDelayMs = 50;
  static constexpr int kStatusBytes = 27;
  static constexpr int kPendingPairs = 3;
  static constexpr int kLinkCheckWords = 6;
  static constexpr int kMaintKindPtlc = 3;
  static constexpr int kEventKindPtlc = 3;

  // Opens PTLCSTATUSINFO and LOCALSTATUSINFO and makes the log writer; opens no port.
  explicit CPtlcControl(CLocalInfoSet* settings);
  // Stops the threads and closes the ports.
  ~CPtlcControl() override;
  CPtlcControl(const CPtlcControl&) = delete;
  CPtlcControl& operator=(const CPtlcControl&) = delete;

  // Opens the ports of the units below ENF_CAMERA_CNT (PTLC_SPORT1 to PTLC_SPORT4 of
  // CcuConfig.ini) and starts their threads and the worker of long sequences; nothing
  // with SINULATION_MODE 1. Returns the number of ports opened.
  int Start();
  // Stops the worker, sends what the rings still hold (each unit at its own pace, within
  // drain_ms of real time; see CFieldSerialLink::DrainAndClose), then stops every thread
  // and closes the ports.
  void Stop(int drain_ms = 1000);
  // Unit 0, and unit 1 with ENF_THREAD_CNT 2: settings (flash 0), settings request,
  // light-on times of lights 1 and 2, light control; 50 ms between them.
  void SendStartBurst();
  // Lights off: settings with flash 0 to unit 0 and, with ENF_THREAD_CNT 2, after 100 ms
  // to unit 1.
  void SendShutdownBurst();

  // --- Commands. A command for a port that is not open does nothing.
  void RequestPtlcSettingData(int port);                                  // 0x81
  void RequestPtlcStatusData(int port) override;                          // 0x82
  void RequestPtlcLightStatus(int port);                                  // 0x83
  void ControlPtlcSettingData(int port, BYTE flash) override;             // 0x91
  void ControlPtlcPresetData(int port, int pan, int tilt, int zoom, int focus, int iris) override;  // 0x92
  void ControlPtlcTimeData(int port, BYTE item, BYTE direction, BYTE time) override;  // 0x93
  void ControlPtlcSoftwareReset(int port);                                // 0x94
  void ControlPtlcLightOnTime(int port, int light, int on_time) override; // 0xA1
  void ControlPtlcCtrlData(int port, int value) override;                 // 0xA2
  // The single-axis form of 0x92 (n = 12): six 16-bit values, only `axis` (0 to 4) set.
  void ControlPtlcPresetStep(int port, int axis, int value);
  // The station's NAK (or any two-byte answer) under an opcode.
  void SendPtlcReply(int port, BYTE opcode, BYTE code, BYTE reason);
  // "%04x, %d" as a device event of kind 3.
  void WritePtlcEventLog(int code, int value);

  // The main dialog's handler of a companion program's PTLC command (message 0x422,
  // wParam opcode, lParam unit): the event record, the pending mark, and the command
  // with its parameters from the unit's PTLCSTATUSINFO record (bytes 2 to 11 the
  // preset, 27 the flash byte, 33 to 35 a timed move). Parameters outside what the
  // commands take, unknown opcodes and closed or unknown units are refused with a log
  // line; returns true when the command was queued.
  bool RemotePtlcCommand(int opcode, int unit);

  // Checks one received frame and dispatches it (NAKs as above). Frames longer than the
  // frame checker takes are refused with NAK 0x02.
  void ReceivedPtlcControlValue(int port, const BYTE* frame, int length);
  // The bytes of a port's receive thread (for tests and the fuzz test: the same path).
  void FeedReceivedBytes(int port, const BYTE* bytes, int count);

  // --- IPtlcCommands.
  void SetLaneChange(int port, int value) override;
  bool StatusRecord(int port, PtlcStatusInfo* out) override;
  bool PostAction(const char* name, field::CFieldActionThread::Job job, const void* owner) override;
  void CancelActions(const void* owner) override;

  // --- State read by the main dialog, the start-up threads and the dialogs.
  bool PortOpen(int port) const;
  bool PortHandleSet(int port) const;
  // 2 after a status request, 1 after the status answer.
  int StatusFlag(int port) const;
  // The first-status flag: 0 until a status answer came, then 1. TakeFirstStatus clears
  // a 1 and says whether it was set (the start-up threads' status request).
  int FirstStatus(int port) const;
  bool TakeFirstStatus(int port);
  int PresetMove(int port) const;
  int LaneChange(int port) const;
  // Marks an opcode a companion program asked for; the answer with it clears the mark.
  void MarkPending(int port, BYTE opcode);
  bool IsPending(int port, BYTE opcode) const;
  // The main dialog's six link-check words of a port (its periodic check uses them).
  std::atomic<int>& LinkCheck(int port, int word);
  int LastSentOpcode(int port) const;
  uint64_t TxRefusedCount(int port) const;
  int TxWaiting(int port) const;
  uint64_t FramesSent(int port) const;
  CFileManage* LogWriter() { return m_pFileManage.get(); }
  field::CFieldActionThread& Worker() { return m_worker; }
  // Sees every frame as the send thread hands it to the port (diagnostics; set it before
  // Start).
  using WriteTap = std::function<void(int port, const BYTE* frame, int length)>;
  void SetWriteTap(WriteTap tap) { m_writeTap = std::move(tap); }

  // The answer handlers (port, opcode, n, data of n bytes).
  void ResponsePtlcSettingData(int port, BYTE opcode, BYTE n, const BYTE* data);
  void ResponsePtlcStatusData(int port, BYTE opcode, BYTE n, const BYTE* data);
  void ResponsePtlcLightStatus(int port, BYTE opcode, BYTE n, const BYTE* data);
  void ResponsePtlcAck(int port, BYTE opcode, BYTE n, const BYTE* data);
  // The answer text to "PTLC Control", the refresh of its panels and the pending marks.
  void SendDisplayTextMessage(int port, BYTE opcode, const char* text);
  // The maintenance record and its notice to Pellund (device kind 3).
  void PLWX3LogMessage(int code, int value);

  CLocalInfoSet* m_pEnforceSet;

 private:
  struct PortState {
    std::atomic<int> nStatusFlag{2};
    std::atomic<int> bFirstStatus{0};
    std::atomic<int> bPresetMove{0};
    std::atomic<int> bPtlcLaneChg{0};
    std::atomic<int> nLinkCheck[kLinkCheckWords] = {};
    BYTE byPending[kPendingPairs][2] = {};
  };

  bool ValidPort(int port) const { return port >= 0 && port < kPortCount; }
  // Builds 10 02 op n data 10 03 crc in a local buffer and queues it on the port.
  bool BuildAndQueue(int port, BYTE opcode, const BYTE* data, int n);
  // The unit's record in PTLCSTATUSINFO, or null when the block lacks it.
  PtlcStatusInfo* Record(int port);
  void Nak(int port, BYTE reason);
  void Log(const char* text);       // the system log
  void LogBoth(const char* text);   // the debugger and the system log
  const char* MainTitle() const;

  std::unique_ptr<CFileManage> m_pFileManage;
  std::unique_ptr<field::CFieldSerialLink> m_link[kPortCount];
  field::CLinkFrameReceiver m_rx[kPortCount];
  PortState m_state[kPortCount];
  mutable std::mutex m_csPending;
  std::mutex m_csRecord;  // the status records against the remote handler's reads
  size_t m_nRecords = 0;  // records PTLCSTATUSINFO holds
  field::CFieldActionThread m_worker{"PtlcAction"};
  WriteTap m_writeTap;
};
