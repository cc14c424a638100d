// CFndControl: the link to the cabinet's numeric display (FND), FND_SPORT at 9600 baud
// 8N1, in device-link frames: 0xB1 sends the display its content (mode, character 1,
// character 2), 0xB2 asks what it shows; the answer to 0xB2 fills FNDSTATUSINFO (3 bytes;
// a longer answer is cut and logged). The station's start-up does not make it; an owner
// that switches it on makes it, starts it and gives it to CFndInfoDlg.
//
//     CFndControl* fnd = new CFndControl(settings);
//     fnd->Start();   // port, threads, the blank display [0, 0, 0]
//     ...
//     fnd->Stop();
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "links/field/field_link.h"
#include "services/shared_memory_blocks.h"

class CFileManage;
class CLocalInfoSet;

inline constexpr const char* kNetCamControlTitle = "NetCamControl";
inline constexpr uintptr_t kFndTextCopyId = 1004;
inline constexpr UINT WM_FND_424 = 0x424;  // wParam 0xB2: the display content arrived

// The display modes and the 40 display characters of the dialog's lists.
struct FndCharEntry {
  const char* text;
  BYTE value;
};
extern const char* const kFndModeTexts[4];
extern const FndCharEntry kFndChars[40];

class CFndControl : public CCreateMMF {
 public:
  static constexpr int kTxFrameSize = 32;
  static constexpr int kTxDelayMs = 100;

  explicit CFndControl(CLocalInfoSet* settings);
  ~CFndControl() override;
  CFndControl(const CFndControl&) = delete;
  CFndControl& operator=(const CFndControl&) = delete;

  // Opens FND_SPORT and starts the threads (not with SINULATION_MODE 1), then after
  // 100 ms queues the blank display. True when the port opened.
  bool Start();
  // Sends what the ring still holds at the link's pace within drain_ms of real time
  // (CFieldSerialLink::DrainAndClose), then stops the threads and closes the port.
  void Stop(int drain_ms = 1000);

  // The window that gets the answer texts (WM_COPYDATA 1004) and the 0x424 notice;
  // "NetCamControl" unless an owner names its own (the FND dialog names itself).
  void SetDisplayWindow(const char* title);
  std::string DisplayWindow() const;

  // --- Frame builders (queued whether or not the port is open: a frame waits in the
  // ring until the port is there). n is a unit number 1 to 4, sent as its digit.
  void ControlFndDisplayData(BYTE mode, BYTE char1, BYTE char2);
  void ControlFndNormal() { ControlFndDisplayData(0, 0, 0); }
  void ControlFndInspection() { ControlFndDisplayData(1, 0, 0); }
  void ControlFndErrorC(int n) { ControlFndDisplayData(2, 'c', UnitDigit(n)); }
  void ControlFndErrorP(int n) { ControlFndDisplayData(2, 'P', UnitDigit(n)); }
  void ControlFndErrorS(int n) { ControlFndDisplayData(2, 'S', UnitDigit(n)); }
  void ControlFndErrorL(int n) { ControlFndDisplayData(2, 'L', UnitDigit(n)); }
  void ControlFndErrorDt() { ControlFndDisplayData(2, 'd', 't'); }
  void ControlFndErrorEU() { ControlFndDisplayData(2, 'E', 'U'); }
  void ControlFndErrorDS() { ControlFndDisplayData(2, 'd', 'S'); }
  void ControlFndErrorPU() { ControlFndDisplayData(2, 'P', 'U'); }
  void ControlFndPowerOn() { ControlFndDisplayData(3, '-', '-'); }
  void RequestFndDisplayData();
  static BYTE UnitDigit(int n) { return (n >= 1 && n <= 4) ? static_cast<BYTE>('0' + n) : 0; }

  void ReceivedFndControlValue(const BYTE* frame, int length);
  void FeedReceivedBytes(const BYTE* bytes, int count);
  void ResponseFndDisplayData(BYTE opcode, BYTE n, const BYTE* data);
  void ResponseFndDisplayRequest(BYTE opcode, BYTE n, const BYTE* data);
  void SendDisplayTextMessage(BYTE opcode, const char* text);

  bool PortOpen() const { return m_link.IsOpen(); }
  bool LinkThreadRunning() const { return m_link.ReceiveRunning(); }
  uint64_t TxRefusedCount() const { return m_link.ring().RefusedCount(); }
  int TxWaiting() const { return m_link.ring().Count(); }

  CLocalInfoSet* m_pEnforceSet;

 private:
  void Queue(BYTE opcode, const BYTE* data, int n);

  std::unique_ptr<CFileManage> m_pFileManage;
  field::CFieldSerialLink m_link;
  field::CLinkFrameReceiver m_rx;
  mutable std::mutex m_csWindow;
  std::string m_strWindow = kNetCamControlTitle;
};
