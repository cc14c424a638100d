// CEmuControl2: the link to a second kind of environment monitoring unit, which also
// reports and resets a UPS. EMU_SPORT at 57600 baud 8N1, in frames of its own:
//
//   1B 02 | L as "%04d" | 'S' '1' | "001" | data length as "%03d" | 11 | opcode params | 1B 03 | chk-hi chk-lo
//
// L is the whole frame's length, the data length counts the opcode and the parameter
// bytes as sent (a 1B among them is sent twice), and the check value is the CRC-16 of
// the link's table over bytes 6 to L - 5 as sent (the table holds the CRC-16/MODBUS
// values, so the check is CRC-16/MODBUS). A received frame is checked the same way,
// before its doubled 1B are made single again. What the unit reports goes to
// DARNOEMUSTATUSINFO; every command and answer is shown in the window
// "환경 모니터링 상태" (WM_COPYDATA 1003). The station's start-up does not make it.
#pragma once

#include <memory>
#include <vector>

#include "links/field/field_link.h"
#include "services/shared_memory_blocks.h"

class CFileManage;
class CLocalInfoSet;

namespace emu2 {

// The check value over `count` bytes.
WORD CheckValue(const BYTE* bytes, int count);
// Builds a frame of the opcode and its parameters (a 1B doubled); empty when it would be
// longer than `max_length`.
std::vector<BYTE> BuildFrame(BYTE opcode, const BYTE* params, int count, int max_length = 64);

// The 1B 02 ... 1B 03 chk chk receiver: a 1B is kept with the byte after it when that is
// 1B (a doubled 1B) or 03 (the end); any other byte after a 1B is dropped. A frame that
// starts 1B 02 and has 1B 03 before its check goes to the handler.
class CFrameReceiver {
 public:
  using FrameHandler = std::function<void(const BYTE* frame, int length)>;
  static constexpr int kBufferSize = 512;
  explicit CFrameReceiver(FrameHandler handler = {}) : m_handler(std::move(handler)) {}
  void SetHandler(FrameHandler handler) { m_handler = std::move(handler); }
  void Feed(const BYTE* bytes, int count);
  void Reset();
  int State() const { return m_nState; }

 private:
  void Store(BYTE b) { m_byBuffer[m_nCount++] = b; }
  FrameHandler m_handler;
  BYTE m_byBuffer[kBufferSize] = {};
  int m_nCount = 0;
  int m_nState = 1;
};

}  // namespace emu2

class CEmuControl2 : public CCreateMMF {
 public:
  static constexpr int kTxFrameSize = 48;  // the temperature frame with nine doubled 1B is 38 bytes
  static constexpr int kTxDelayMs = 100;
  static constexpr int kTemperatureBytes = 9;

  explicit CEmuControl2(CLocalInfoSet* settings);
  ~CEmuControl2() override;
  CEmuControl2(const CEmuControl2&) = delete;
  CEmuControl2& operator=(const CEmuControl2&) = delete;

  // Opens EMU_SPORT at 57600 baud and starts the threads (not with SINULATION_MODE 1);
  // sends nothing. True when the port opened.
  bool Start();
  // Sends what the ring still holds at the link's pace within drain_ms of real time
  // (CFieldSerialLink::DrainAndClose), then stops the threads and closes the port.
  void Stop(int drain_ms = 1000);

  // --- Commands (nothing while the port is not open).
  void RequestEmu2Init();                    // 1
  void RequestEmu2Status();                  // 2
  void ControlEmu2SoftwareReset();           // 3 [01]
  void RequestEmu2UpsStatus();               // 4
  void ControlEmu2UpsSoftwareReset();        // 5 [01]
  void RequestEmu2Environment();             // 6
  void ControlEmu2Temperature(const BYTE params[kTemperatureBytes]);  // 9
  void ControlEmu2WdtDisable();              // 10 [01]

  void ReceivedEmu2ControlValue(const BYTE* frame, int length);
  void FeedReceivedBytes(const BYTE* bytes, int count);
  void SendDisplayTextMessage(BYTE opcode, const char* text);

  bool PortOpen() const { return m_link.IsOpen(); }
  bool LinkThreadRunning() const { return m_link.ReceiveRunning(); }
  int TxWaiting() const { return m_link.ring().Count(); }
  uint64_t TxRefusedCount() const { return m_link.ring().RefusedCount(); }

  CLocalInfoSet* m_pEnforceSet;

 private:
  void Command(BYTE opcode, const BYTE* params, int count, const char* format);
  void Dispatch(BYTE opcode, const BYTE* data, int n);

  std::unique_ptr<CFileManage> m_pFileManage;
  field::CFieldSerialLink m_link;
  emu2::CFrameReceiver m_rx;
};
