// CUpsControl: a serial link to an uninterruptible power supply (UPS), 9600 baud 8N1, in
// ASCII: the station asks "^P003SDD"; the UPS answers 12 bytes "^D", the data length as
// three digits, then value A (three digits), a separator and value B (three digits).
// The answer fills DARNOEMUSTATUSINFO: byte 1 = 1 (a UPS answered), value A in bytes 2
// (high) and 3 (low), value B in bytes 4 and 5, and 60 in bytes 6 and 7. The station's
// start-up does not make it; an owner makes it and opens its port.
//
//     CUpsControl* ups = new CUpsControl(settings);
//     ups->OpenUpsPort("COM12");
//     ups->RequestUpsStatus();
#pragma once

#include <memory>

#include "links/field/field_link.h"
#include "services/shared_memory_blocks.h"

class CFileManage;
class CLocalInfoSet;

class CUpsControl : public CCreateMMF {
 public:
  static constexpr int kTxFrameSize = 32;
  static constexpr int kTxDelayMs = 100;
  static constexpr int kAnswerLength = 12;
  static constexpr int kRequestTag = 4;

  explicit CUpsControl(CLocalInfoSet* settings);
  ~CUpsControl() override;
  CUpsControl(const CUpsControl&) = delete;
  CUpsControl& operator=(const CUpsControl&) = delete;

  // Opens the port and starts the threads; 1 or 0 (always 0 with SINULATION_MODE 1).
  int OpenUpsPort(const char* port_name);
  // Sends what the ring still holds at the link's pace within drain_ms of real time
  // (CFieldSerialLink::DrainAndClose), then stops the threads and closes the port.
  void Stop(int drain_ms = 1000);

  // Queues the status request while the port is open.
  void RequestUpsStatus();

  // The receiver: '^' 'D' starts an answer of 12 bytes.
  void FeedReceivedBytes(const BYTE* bytes, int count);
  void ReceivedUpsControlValue(const BYTE* frame, int length);
  void ResponseUpsStatus(BYTE opcode, int n, const BYTE* data, int held);
  void SendDisplayTextMessage(int tag, const char* text);

  bool PortOpen() const { return m_link.IsOpen(); }
  bool LinkThreadRunning() const { return m_link.ReceiveRunning(); }

  CLocalInfoSet* m_pEnforceSet;

 private:
  std::unique_ptr<CFileManage> m_pFileManage;
  field::CFieldSerialLink m_link;
  BYTE m_byBuffer[512] = {};
  int m_nCount = 0;
  int m_nState = 1;
};
