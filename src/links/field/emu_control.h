// CEmuControl: the station's link to the environment monitoring unit (EMU) of the
// roadside cabinet, EMU_SPORT at 9600 baud 8N1, in device-link frames whose opcodes are
// ASCII capital letters.
//
// The EMU switches the power of the station PC (the CCU), the loop-detector unit, the
// main control unit, the communication device, the auxiliary camera and cameras 1 to 4,
// runs a watchdog over the CCU and reports its temperature, door, fan, heater and
// outputs. Commands: 'A' status request, 'B' the nine outputs, 'C' the watchdog
// settings, 'D' software reset of the EMU or the hub. The EMU's own event reset 'J' is
// acknowledged and passed on to the maintenance program Pellund. Status answers fill
// EMUSTATUSINFO (23 bytes; a longer answer is cut and logged) and bytes 968 to 971 of
// LOCALSTATUSINFO; every answer is shown in the window "환경 모니터링 상태".
//
// Use (the main dialog, after the signal-violation objects):
//     m_pEmuControl = new CEmuControl(settings);
//     m_pEmuControl->Start();   // port, threads, watchdog settings, status request
//     ...
//     m_pEmuControl->Stop();    // watchdog off ('C' with byte 0), then the port closes
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "links/field/field_link.h"
#include "services/shared_memory_blocks.h"

class CFileManage;
class CLocalInfoSet;

inline constexpr const char* kPowerEquipTitle = "환경 모니터링 상태";
inline constexpr uintptr_t kEmuTextCopyId = 1003;
inline constexpr UINT WM_EMU_423 = 0x423;  // to the EMU window: wParam 'A'; to Pellund: wParam 'J'

class CEmuControl : public CCreateMMF {
 public:
  static constexpr int kOutputs = 9;
  static constexpr int kTxFrameSize = 32;
  static constexpr int kTxDelayMs = 100;
  static constexpr int kMaintKindEmu = 4;
  static constexpr int kEventKindEmu = 4;
  static constexpr int kWatchdogMinMinutes = 2;
  static constexpr int kWatchdogMaxMinutes = 60;

  explicit CEmuControl(CLocalInfoSet* settings);
  ~CEmuControl() override;
  CEmuControl(const CEmuControl&) = delete;
  CEmuControl& operator=(const CEmuControl&) = delete;

  // Opens EMU_SPORT and starts the threads, then sends the watchdog settings
  // (ControlEmuInitSetting with nCcuWdtSet) and, 100 ms later, a status request. Nothing
  // with SINULATION_MODE 1. True when the port opened.
  bool Start();
  // With send_watchdog_off, the settings frame with watchdog byte 0 first (the shutdown's
  // own, skipped by the reset paths); then what the ring holds is sent at the link's pace
  // within drain_ms of real time (CFieldSerialLink::DrainAndClose) and the port closes.
  void Stop(bool send_watchdog_off = true, int drain_ms = 1000);

  // --- Commands ('B' to 'D' and 'A' do nothing while the port is not open).
  void RequestEmuStatusData();                                    // 'A'
  void ControlEmuEquipDataSend(const BYTE outputs[kOutputs]);     // 'B'
  // The standing outputs with camera 1 to 4's output replaced by state (another camera
  // number sends them unchanged).
  void ControlEmuEquipData(int camera, int state);
  void ControlEmuAcamEquipData(int state);
  void ControlEmuInitEquipData();
  void ControlEmuInitSetting(int watchdog);
  void ControlEmuSettingData(BYTE watchdog_use, BYTE action, BYTE watchdog_minutes);  // 'C'
  void ControlEmuSoftwareReset(BYTE emu_reset, BYTE hub_reset);                        // 'D'
  // A two-byte answer under the opcode; queued whether or not the port is open.
  void SendEmuReply(BYTE opcode, BYTE code, BYTE reason);
  void WriteEmuEventLog(int code, int value);

  // The main dialog's handler of a companion program's EMU command (message 0x423,
  // wParam opcode): the event record, the request mark, and the command built from the
  // parameters the companion wrote into EMUSTATUSINFO. Values outside what the EMU takes
  // (an output or reset other than 0 or 1, an error method above 2, a watchdog time
  // outside 2 to 60 minutes) refuse the command with a log line. True when queued.
  bool RemoteEmuCommand(int opcode);

  // Checks one received frame and dispatches it; short, failing and over-long frames are
  // logged and dropped, an unknown opcode gets NAK 0x81 under it.
  void ReceivedEmuControlValue(const BYTE* frame, int length);
  void FeedReceivedBytes(const BYTE* bytes, int count);

  void ResponseEmuStatusData(BYTE opcode, BYTE n, const BYTE* data);
  void ResponseEmuAck(BYTE opcode, BYTE n, const BYTE* data);   // 'B', 'C', 'D'
  void ResponseEventReset(BYTE opcode, BYTE n, const BYTE* data);
  void SendDisplayTextMessage(BYTE opcode, const char* text);
  void PLWX3LogMessage(int code, int value);

  // --- State.
  bool PortOpen() const { return m_link.IsOpen(); }
  bool LinkThreadRunning() const { return m_link.ReceiveRunning(); }
  // The main dialog's status-request count (0 to 9998).
  int StatusRequestCount() const { return m_nStatusCount.load(); }
  void CountStatusRequest();
  void SetRequestMark(BYTE opcode);
  bool RequestMarked(BYTE opcode) const;
  int LastSentOpcode() const { return m_link.LastSentOpcode(); }
  uint64_t TxRefusedCount() const { return m_link.ring().RefusedCount(); }
  int TxWaiting() const { return m_link.ring().Count(); }
  // The nine standing outputs of the settings, each as a byte.
  void StandingOutputs(BYTE out[kOutputs]) const;
  CFileManage* LogWriter() { return m_pFileManage.get(); }

  CLocalInfoSet* m_pEnforceSet;

 private:
  bool Queue(BYTE opcode, const BYTE* data, int n, bool check_open);
  void Log(const char* text);

  std::unique_ptr<CFileManage> m_pFileManage;
  field::CFieldSerialLink m_link;
  field::CLinkFrameReceiver m_rx;
  std::atomic<int> m_nStatusCount{0};
  mutable std::mutex m_csMarks;
  BYTE m_byMarks[5] = {};  // 'A', 'B', 'C', 'D', 'J'
};
