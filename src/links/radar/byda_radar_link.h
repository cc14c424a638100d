// CBydaRadarLink: the link of one Byda tracking radar over TCP (radar 1 or radar 2).
//
// The link connects to the radar (port 7 of RADAR1_IP or RADAR2_IP) once detection of
// its camera has started, asks for the connection, gathers the radar's packets through
// the radar SDK layer, shows the parameter answers and the tracks of each scan, keeps
// the connection alive (a state check every 31 scans, a reconnect after two silent
// minutes) and turns every track of a complete scan into samples in RADARPROCESSINFO and,
// at the lane's detection distance, into one speed trigger on DTU link 2 (radar 1) or 4
// (radar 2).
//
// Everything runs on the thread of the message loop given to Start (the main window's
// thread in the station): socket notices, the timers and the operator's commands arrive
// as messages to the link's window. The waits of the connect and reconnect sequences are
// timers of that window, so the thread is never held.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "links/radar/radar_common.h"
#include "links/radar/radar_interfaces.h"
#include "platform/window.h"
#include "sdk/byda_sdk.h"
#include "services/data_socket.h"
#include "services/shared_memory_blocks.h"

class CFileManage;
class CLocalInfoSet;

// Control numbers of the Byda radar dialogs that the link fills.
enum BydaRadarControl : int {
  IDC_BYDA_TRACK_DATA = 1450,  // list box "Track Data"
  IDC_BYDA_PARAM_DATA = 1451,  // list box "Parameter Data"
  IDC_BYDA_LANE1_LIST = 1452,  // list control, lane-1 triggers
  IDC_BYDA_LANE2_LIST = 1470,  // list control, lane-2 triggers
  IDC_BYDA_CONNECT = 1442,
  IDC_BYDA_DISCONNECT = 1443,
  IDC_BYDA_CONN_CLOSE = 1444,
  IDC_BYDA_CONN_REQUEST = 1445,
  IDC_BYDA_INSTALL_LOAD = 1446,
  IDC_BYDA_LANE_LOAD = 1447,
  IDC_BYDA_DETECT_LOAD = 1448,
  IDC_BYDA_RESET = 1449,
};

class CBydaRadarLink : public CCreateMMF, private platform::MessageHandler {
 public:
  static constexpr int kRadarPort = 7;
  static constexpr UINT kAliveTimer = 2000;
  static constexpr UINT kAliveMs = 60000;
  static constexpr UINT kStartTimer = 2001;
  static constexpr UINT kStartMs = 5000;
  static constexpr UINT kStepTimer = 2002;  // the one-second waits of the sequences
  static constexpr UINT kStepMs = 1000;
  static constexpr UINT kStateCheckMsg = 1001;
  static constexpr int kConnectReplySize = 48;
  // A connect that does not succeed within this time fails (the radar is away).
  static constexpr int kConnectTimeoutMs = 3000;

  // radar: 0 (radar 1) or 1 (radar 2). The pointers may be null where a test has no such
  // part; port is the radar's TCP port (7; tests give the simulator's).
  CBydaRadarLink(int radar, CLocalInfoSet* settings, CRadarTriggerSink* sink, CFileManage* files,
                 CRadarMainView* view, CRadarLists* lists, int port = kRadarPort);
  ~CBydaRadarLink() override;
  CBydaRadarLink(const CBydaRadarLink&) = delete;
  CBydaRadarLink& operator=(const CBydaRadarLink&) = delete;

  // Opens RADARPROCESSINFO and clears the link's state (Start begins with it; the
  // per-track step can run after it without a window).
  void Prepare();
  // Prepares and starts the alive timer (60 s) and the start timer (5 s) on a window
  // served by `loop`. False when it runs already.
  bool Start(platform::MessageLoop& loop);
  // Kills the timers, closes the socket and removes the window (any thread but the
  // loop's own, or the loop's thread itself).
  void Stop();
  HWND hwnd() const { return m_hWnd; }
  // Messages of the link's window may also be sent by the window that shows the link:
  // WM_COMMAND with a button number (1442 to 1449) runs that command.

  // --- Commands (the loop's thread).
  void OnConnect();            // 1442: connect step
  void OnDisconnect();         // 1443
  void OnConnectionClose();    // 1444
  void OnConnectionRequest();  // 1445, only while connected
  void OnInstallLoad();        // 1446
  void OnLaneLoad();           // 1447
  void OnDetectionLoad();      // 1448
  void OnReset();              // 1449

  // --- The per-track step: one track of a complete scan at index i.
  void ProcessTrack(int index, const trackEntry& track);

  // --- State for the window and the tests.
  int RadarIndex() const { return m_nRadar; }
  bool Connected() const { return m_bConnected.load(); }
  int ScanNumber() const { return m_nScanNumber.load(); }
  int AliveMisses() const { return m_nRadarAliveCnt.load(); }
  int ConnectState() const { return m_nConnectState.load(); }
  uint64_t Reconnects() const { return m_nReconnects.load(); }
  // Ticks of the alive (2000), start (2001) and step (2002) timers handled so far.
  uint64_t TimerTicks(UINT id) const { return id >= kAliveTimer && id <= kStepTimer ? m_nTicks[id - kAliveTimer].load() : 0; }
  const radar::CRadarRecords& Records() const { return m_records; }
  // Track ids whose record number another id took over (seen in the log), in total.
  uint64_t RecordTakeovers() const { return m_nTakeovers.load(); }

 private:
  LRESULT OnMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) override;
  void OnReceive();
  void OnPeerClosed();
  void OnTimer(UINT id);
  void OnStateCheck();
  void HandlePacket(const commSendDataHeader& header);
  void HandleParameters();
  void SendBytes(const void* data, int length);
  void StartSequence();
  void StopSequence(bool then_start);
  void RunNextStep();
  void AddTrackData(const char* text);
  void AddParameter(const char* text);
  void Log(const char* text);
  const char* Tag() const { return m_nRadar == 0 ? "[Radar1]" : "[Radar2]"; }

  enum class Step { kConnectionRequest, kDisconnect, kConnect, kLogReconnect };

  const int m_nRadar;
  CLocalInfoSet* m_pEnforceSet;
  CRadarTriggerSink* m_pSink;
  CFileManage* m_pFileManage;
  CRadarMainView* m_pVehicleView;
  CRadarLists* m_pLists;
  const int m_nPort;
  std::string m_strAddress;

  platform::MessageLoop* m_pLoop = nullptr;
  HWND m_hWnd = nullptr;
  std::unique_ptr<CDataSocket> m_pSocket;
  std::atomic<bool> m_bConnected{false};
  std::vector<Step> m_steps;  // the steps of the running sequence, next first

  CByda_SDK m_sdk;
  std::atomic<int> m_nConnectState{0};  // a copy of the SDK's, for other threads
  std::atomic<int> m_nScanNumber{0};
  int m_nScanMod31 = 0;
  std::atomic<int> m_nRadarAlive{1};
  std::atomic<int> m_nRadarAliveCnt{0};
  std::atomic<uint64_t> m_nReconnects{0};
  std::atomic<uint64_t> m_nTicks[3] = {};
  char m_byRecvBuffer[byda::kReceiveBufferSize] = {};
  commSendDataHeader m_header = {};
  std::unique_ptr<trackOutSt> m_pTrackOut;
  std::unique_ptr<trackBuffer> m_pTrackBuffer;
  install_Info m_install = {};
  lane_Info m_lane = {};
  BYTE m_byLaneAfter = 0;
  commDetectParamSt m_detect = {};
  commSysResetSt m_reset = {};
  commConnStateCheck m_stateCheck = {};

  // Per lane (index j): the track last recorded, the sample index and count of its record.
  int old_m_nTrackID[2] = {};
  int nObject_count[2] = {};
  int nRecv_RadarCount[2] = {};
  radar::CRadarSentMemory m_sent;
  radar::CRadarUndetectedLog m_undetected;
  radar::CRadarRecords m_records;
  std::atomic<uint64_t> m_nTakeovers{0};
  CReportRate m_takeoverReport{60000};
  CReportRate m_missingBlockReport{60000};
  CReportRate m_clampReport{60000};
};
