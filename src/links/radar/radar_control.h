// CRadarControl: the link of the serial radar ("[MainRadar]").
//
// The radar reports its objects at 115,200 baud on RADAR_PORT; the station sends it
// nothing. A receive thread assembles the radar's frames
//   CA CB CC CD | 22 header bytes | m objects of 11 bytes | XOR | EA EB EC ED
// (n = 31 + 11 m bytes, the XOR over bytes 4 to n - 6), checks them and runs the
// per-object step: lane placement, samples in RADARPROCESSINFO, the analysis CSV line,
// and one speed trigger per object on DTU link 2, shown in the main view and reported to
// the window "RadarViewer" (WM_COPYDATA 1015 lane 1, 1016 lane 2, 1017 no lane).
//
// A port that hangs up is closed and opened again with a back-off; the loss goes to the
// log and, at a bounded rate, to the watchdog. Stop (or the destructor) stops and joins
// both threads and closes the port.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "links/radar/radar_common.h"
#include "links/radar/radar_interfaces.h"
#include "platform/sync.h"
#include "services/serial_comm.h"
#include "services/shared_memory_blocks.h"

class CFileManage;
class CLocalInfoSet;

// WM_COPYDATA codes of the notices to the radar viewer.
inline constexpr uintptr_t kRadarNoticeLane1 = 1015;
inline constexpr uintptr_t kRadarNoticeLane2 = 1016;
inline constexpr uintptr_t kRadarNoticeNoLane = 1017;
inline constexpr const char* kRadarViewerTitle = "RadarViewer";

// One entry of the send queue.
struct RadarTxEntry {
  INT nKind;
  INT nLength;
  INT nDelay;  // ms after writing
  BYTE byData[48];
};

class CRadarControl : public CCreateMMF {
 public:
  static constexpr DWORD kBaud = 115200;
  static constexpr int kBufferSize = 512;
  static constexpr int kMinFrame = 31;
  static constexpr int kObjectSize = 11;
  static constexpr int kTxSlots = 10;
  static constexpr DWORD kReopenFirstWaitMs = 500;
  static constexpr DWORD kReopenLastWaitMs = 16000;
  static constexpr uint64_t kLostNoticeIntervalMs = 60000;
  static constexpr UINT kNoticeTimeoutMs = 1000;

  // The pointers may be null where a test has no such part. Nothing is opened yet.
  CRadarControl(CLocalInfoSet* settings, CRadarTriggerSink* sink, CRadarMainView* view, CFileManage* files = nullptr);
  ~CRadarControl() override;
  CRadarControl(const CRadarControl&) = delete;
  CRadarControl& operator=(const CRadarControl&) = delete;

  // Opens RADARPROCESSINFO and clears the per-lane state and the assembler (Start begins
  // with it; the assembler and the per-object step can run after it without a port).
  void Prepare();
  // Prepares, opens RADAR_PORT and starts the threads, with the trace
  // "[MainRadar] >>> Radar comm port open : %s >>> \n" or its ERROR form. 1 on success.
  BOOL Start();
  // Stops and joins the threads and closes the port.
  void Stop();

  // Opens the named port and starts the threads; 1 on success, 0 on failure.
  BOOL OpenRadarPort(const char* port_name);
  // Reads what the port holds (up to 512 bytes) into the frame assembler.
  void ReceivedRadarControlValue();
  // The frame assembler: takes bytes as they came; runs ReceivedRadarFrame for every
  // frame completed.
  void FeedRadarBytes(const BYTE* data, int length);
  // Checks a complete frame and hands its objects to the per-object step.
  void ReceivedRadarFrame(const BYTE* frame, int n);
  // The per-object step: the frame's time text, the object's position k (from 1) and its
  // 11 bytes.
  void ProcessRadarObject(const char* time_text, int k, const BYTE* object);

  // Send path. A push refuses (false, with a log line at a bounded rate and a count) when
  // ten entries wait or the data are longer than 48 bytes; kinds 1 and 2 are written,
  // others dropped.
  bool PushRadarSendQueue(int kind, int length, const BYTE* data);
  BOOL WriteRadarFrame(const BYTE* data, int length);

  // State for the window and the tests.
  bool PortOpen() const { return m_hComPort.load().fd >= 0; }
  int AssemblerState() const { return m_nState; }
  uint64_t FramesRefused() const { return m_nFramesRefused.load(); }
  uint64_t SendRefused() const { return m_nSendRefused.load(); }
  uint64_t Reopens() const { return m_nReopens.load(); }
  const radar::CRadarRecords& Records() const { return m_records; }

  // Decoded object (for the step and the tests).
  struct Object {
    int id;          // Object_ID, 0 = none
    int id0;         // Object_0_ID
    double v1;       // km/h
    double v2;       // km/h, the speed used
    double range_y;  // m across the road
    double range_x;  // m from the radar
  };
  static Object DecodeObject(const BYTE* object);

 private:
  void ReceiveThreadBody(platform::StopToken& token);
  void SendThreadBody(platform::StopToken& token);
  bool Reopen(platform::StopToken& token);
  void Notice(uintptr_t code, const char* text);
  void Log(const char* text);
  void Trace(const char* text, bool gated);

  CLocalInfoSet* m_pEnforceSet;
  CRadarTriggerSink* m_pSink;
  CRadarMainView* m_pVehicleView;
  CFileManage* m_pFileManage;

  CSerialComm2 m_SerialComm;
  std::mutex m_csPort;
  std::atomic<HCOMM> m_hComPort{NULL_HCOMM};
  std::string m_strDevice;
  platform::StoppableThread m_rxThread;
  platform::StoppableThread m_txThread;
  CReportRate m_lostReport{kLostNoticeIntervalMs};
  std::atomic<uint64_t> m_nReopens{0};

  // Frame assembler (receive thread).
  BYTE m_byBuffer[kBufferSize] = {};
  int m_nCount = 0;
  int m_nState = 1;
  int m_nFrameLength = 0;
  std::atomic<uint64_t> m_nFramesRefused{0};

  // Per lane: the object last sent, and the sample counter of its record.
  int old_m_nTrackID[2] = {};
  int m_nSampleCount[2] = {};
  // Per lane: the object last logged as crossing while its camera did not detect.
  int m_nUndetectedId[2] = {};
  radar::CRadarSentMemory m_sent;
  radar::CRadarRecords m_records;
  CReportRate m_missingBlockReport{60000};
  CReportRate m_clampReport{60000};
  CReportRate m_takeoverReport{60000};

  // Send queue.
  std::mutex m_csTx;
  platform::Event m_txReady{false, false};
  RadarTxEntry m_tx[kTxSlots] = {};
  int m_nTxWrite = 0;
  int m_nTxRead = 0;
  int m_nTxCount = 0;
  std::atomic<uint64_t> m_nSendRefused{0};
  CReportRate m_txFullReport{60000};
};
