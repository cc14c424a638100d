// The UDP radar links: what both protocols share (CUdpRadarLink) and each protocol's
// command layer and object step (CUtelRadarLink, first protocol, radar 1 or 2;
// CUtelRadarNewLink, second protocol).
//
// A link sends its commands from a UDP socket bound to port 50002 to the radar's address
// and port 50002. Its receive thread takes only datagrams from that address and port
// whose checksum is right (others are dropped and counted), and runs the answers and the
// object step: lane placement, samples in RADARPROCESSINFO, the window's lists, the CSV
// line, and one speed trigger per vehicle on DTU link 2 (radar 1 and the second protocol)
// or 4 (radar 2). Two timers of the link's window, served by the loop given to Start,
// run the connect sequence (every 3 s until the radar runs) and the alive check (every
// 30 minutes: three silent checks ask the watchdog for a restart).
//
// A socket that cannot be made, or a receive that fails, is logged and reported to the
// watchdog at a bounded rate and tried again after a back-off. Stop kills the timers,
// joins the receive thread and closes the socket.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "links/radar/radar_common.h"
#include "links/radar/radar_interfaces.h"
#include "links/radar/udp_radar_frame.h"
#include "platform/sync.h"
#include "platform/window.h"
#include "services/net_socket.h"
#include "services/shared_memory_blocks.h"

class CFileManage;
class CLocalInfoSet;

// Control numbers of the UDP radar windows that the links fill.
enum UdpRadarControl : int {
  IDC_UT_LANE1_ROWS = 1477,   // list control, objects of lane 1
  IDC_UT_LANE2_ROWS = 1478,   // list control, objects of lane 2
  IDC_UT_TRACK_TEXT1 = 1479,  // list box, track texts (both lanes under the first protocol)
  IDC_UT_TRACK_TEXT2 = 1526,  // list box, lane-2 track texts (second protocol)
  IDC_UT_MESSAGES = 1500,     // list box, messages
  IDC_UT_VERSION = 1522,      // static "Ver."
  IDC_UT_SERIAL = 1527,       // static "S/N"
  IDC_UT_PITCH = 1486,
  IDC_UT_AZIMUTH = 1493,
  IDC_UT_OFFSET1 = 1494,
  IDC_UT_OFFSET2 = 1495,
  IDC_UT_DIRECTION = 1496,
  IDC_UT_POSITION = 1492,
};
// The eight angle edits of a degree report, in order.
inline constexpr int kUtDegreeEdits[8] = {1516, 1517, 1518, 1519, 1520, 1521, 1523, 1524};

class CUdpRadarLink : public CCreateMMF, private platform::MessageHandler {
 public:
  static constexpr UINT kConnectTimer = 3001;
  static constexpr UINT kConnectMs = 3000;
  static constexpr UINT kAliveTimer = 3002;
  static constexpr UINT kAliveMs = 1800000;
  static constexpr int kAliveLimit = 3;
  static constexpr DWORD kRetryFirstMs = 500;
  static constexpr DWORD kRetryLastMs = 16000;

  ~CUdpRadarLink() override;
  CUdpRadarLink(const CUdpRadarLink&) = delete;
  CUdpRadarLink& operator=(const CUdpRadarLink&) = delete;

  // Opens RADARPROCESSINFO, clears the per-lane state and takes the radar address (Start
  // begins with it; datagrams can be handed to ReceivedRadarData after it).
  void Prepare();
  // Prepares, makes the socket, starts the receive thread and the two timers on a window
  // served by `loop`. False when it runs.
  bool Start(platform::MessageLoop& loop);
  // Kills the timers, joins the receive thread and closes the socket. Sends nothing.
  void Stop();
  // The radar's stop command (RadarStop or UT_Stop), sent at program exit.
  virtual void SendStop() = 0;
  HWND hwnd() const { return m_hWnd; }

  // A received datagram: refused unless it comes from the radar's address and port, is
  // at least a frame long and carries a right checksum; otherwise dispatched.
  void ReceivedRadarData(const BYTE* data, int len, DWORD from_address, int from_port);

  // The radar's address (host order) and the port the socket is bound to.
  DWORD RadarAddress() const { return m_dwRadarAddress.load(); }
  int LocalPort() const { return m_nLocalPort.load(); }
  int ConnectStep() const { return nConnectStep.load(); }
  int Alive() const { return nRadar_Alive.load(); }
  int AliveCount() const { return nRadar_Alive_Cnt.load(); }
  // Datagrams dropped: from another sender, too short or long, with a wrong checksum.
  uint64_t ForeignDropped() const { return m_nForeign.load(); }
  uint64_t BadDropped() const { return m_nBad.load(); }
  uint64_t Dispatched() const { return m_nDispatched.load(); }
  // Ticks of the connect (3001) and alive (3002) timers handled so far.
  uint64_t TimerTicks(UINT id) const {
    return id == kConnectTimer ? m_nTicks[0].load() : id == kAliveTimer ? m_nTicks[1].load() : 0;
  }
  const radar::CRadarRecords& Records() const { return m_records; }
  int RadarIndex() const { return m_nRadarIndex; }

 protected:
  CUdpRadarLink(int radar, CLocalInfoSet* settings, CRadarTriggerSink* sink, CFileManage* files, CRadarLists* lists,
                UdpRadarEndpoint endpoint);

  // Protocol parts.
  virtual void Dispatch(const BYTE* frame, int len) = 0;
  virtual void ConnectSequenceTick() = 0;  // timer 3001 while the detection flag is 1
  virtual void SendStatusRequest() = 0;    // the alive check's request
  virtual int DetectionCamera() const = 0;
  virtual const char* NotStartedText() const = 0;
  virtual const char* AliveOkText() const = 0;
  virtual const char* AliveCheckText() const = 0;
  virtual const char* AliveLogFormat() const = 0;
  virtual const char* DatagramTraceFormat() const = 0;
  // CSV folder name and the day folder's suffix ("-1", "-2" or none).
  virtual void CsvFolder(char* folder, size_t size, char* day_suffix, size_t suffix_size) const = 0;

  // Frames and texts.
  void SendFrame(BYTE unit, BYTE command, const BYTE* data, int n, const char* trace_format);
  void SendRadarPacket(const BYTE* frame, int length);
  void AddMessageText(const char* text);
  void AddTrackText1(const char* text);
  void AddTrackText2(const char* text);
  void OnDisplayUtelResult(int list, const udpradar::UdpRadarObject& o, int count, int kmh, float ratio,
                           bool cl_cr);
  void WriteRadarCsv(int flag, const char* text);
  void SetRadarAddress(DWORD address) { m_dwRadarAddress = address; }
  void KillConnectTimer();
  // Entries of an object report that lie wholly inside the datagram: calls fn for each
  // (time text, index from 1, entry, announced count).
  template <typename Fn>
  void ForEachObject(const BYTE* frame, int len, int entry_size, Fn fn);
  // Sends the speed trigger (DTU link index 1 or 3), logging a clamped value.
  void SendTrigger(int dtu_link, const RadarSpeedTrigger& trigger, bool clamped, int id, int kmh, double distance);
  // The record step of a lane (window test done by the caller).
  void RecordSample(int block, int id, int lane, bool same_object, float speed, float distance, int old_id,
                    float raw_speed);
  void Log(const char* text);
  // The log line of a vehicle at the trigger line while its camera does not detect.
  void NoteUndetected(int block, int lane, int id, int kmh);

  const int m_nRadarIndex;
  CLocalInfoSet* m_pEnforceSet;
  CRadarTriggerSink* m_pSink;
  CFileManage* m_pFileManage;
  CRadarLists* m_pLists;
  const UdpRadarEndpoint m_endpoint;

  std::atomic<int> nConnectStep{0};
  std::atomic<int> nRadar_Alive{0};
  std::atomic<int> nRadar_Alive_Cnt{0};
  // Per lane (index b): see the object steps.
  int old_m_nTrackID[2] = {};
  int nObject_count[2] = {};
  int nRecv_RadarCount[2] = {};
  radar::CRadarSentMemory m_sent;
  radar::CRadarUndetectedLog m_undetected;
  radar::CRadarRecords m_records;

 private:
  LRESULT OnMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) override;
  void OnAliveTimer();
  void ReceiveThreadBody(platform::StopToken& token);
  bool MakeSocket();
  void Trouble(const char* what);

  HWND m_hWnd = nullptr;
  std::atomic<SOCKET> m_socket{INVALID_SOCKET};
  std::atomic<DWORD> m_dwRadarAddress{0};
  std::atomic<int> m_nLocalPort{0};
  platform::StoppableThread m_rxThread;
  std::atomic<uint64_t> m_nForeign{0};
  std::atomic<uint64_t> m_nBad{0};
  std::atomic<uint64_t> m_nDispatched{0};
  std::atomic<uint64_t> m_nTicks[2] = {};
  CReportRate m_foreignReport{60000};
  CReportRate m_troubleReport{60000};
  CReportRate m_missingBlockReport{60000};
  CReportRate m_clampReport{60000};
};

// The first protocol: radar 1 (CUtelRadarDlg, index 0) or radar 2 (CUtelRadar2Dlg,
// index 1). Unit id 1.
class CUtelRadarLink : public CUdpRadarLink {
 public:
  CUtelRadarLink(int radar, CLocalInfoSet* settings, CRadarTriggerSink* sink, CFileManage* files,
                 CRadarLists* lists, UdpRadarEndpoint endpoint = {});
  ~CUtelRadarLink() override { Stop(); }

  void SendStop() override { RadarStop(); }

  // Commands.
  void RadarConnect();
  void UT_ConfigSend2(int radar);
  void ConfigSend();  // the 16-byte form of page 0; nothing calls it
  void RadarTriggerMode(int line1, int line2, int velocity, int report_number);
  void RadarStatus();
  void RadarStart();
  void RadarStop();
  // Sends 0xA8 with the octets to the radar's present address, then follows the radar to
  // its new address. False (nothing sent) when the octets are not a unicast address.
  bool RadarIpSet(const int octets[4]);

  void DisplayStatusInfo(const BYTE* frame, int len);
  void ReceiveObjectList(const BYTE* frame, int len);
  void ProcessObject(const char* time_text, int index, int size, const BYTE* entry, int count);

  int LastConfigPage() const { return nLastConfigPage.load(); }

 protected:
  void Dispatch(const BYTE* frame, int len) override;
  void ConnectSequenceTick() override;
  void SendStatusRequest() override { RadarStatus(); }
  int DetectionCamera() const override { return m_nRadarIndex; }
  const char* NotStartedText() const override;
  const char* AliveOkText() const override;
  const char* AliveCheckText() const override;
  const char* AliveLogFormat() const override;
  const char* DatagramTraceFormat() const override;
  void CsvFolder(char* folder, size_t size, char* day_suffix, size_t suffix_size) const override;

 private:
  void TraceAnswer(const BYTE* frame, int len);
  std::atomic<int> nLastConfigPage{0};
};

// The second protocol (CUtelRadarNewDlg). Unit id 1, or 0x56 with RADAR_KIND 3 (whose
// object entries are 14 bytes long).
class CUtelRadarNewLink : public CUdpRadarLink {
 public:
  CUtelRadarNewLink(CLocalInfoSet* settings, CRadarTriggerSink* sink, CFileManage* files, CRadarLists* lists,
                    UdpRadarEndpoint endpoint = {});
  ~CUtelRadarNewLink() override { Stop(); }

  void SendStop() override { UT_Stop(); }

  void UT_Connect();
  void New_ConfigSend();
  void UT_Status();
  void UT_Start();
  void UT_Stop();
  void UT_GET_Degree();
  void UT_Right_Shift(int side);
  void UT_LEFT_Shift(int side);
  void UT_Default_Degree();

  int DisplayConnectInfo(const BYTE* frame, int len);
  void DisplaySetupInfo(const BYTE* frame, int len);
  void DisplayDegreeInfo(const BYTE* frame, int len);
  void ReceiveObjectList(const BYTE* frame, int len);
  void ProcessObject(const char* time_text, int index, int size, const BYTE* entry, int count);

  BYTE UnitId() const { return m_nUnitId; }

 protected:
  void Dispatch(const BYTE* frame, int len) override;
  void ConnectSequenceTick() override;
  void SendStatusRequest() override { UT_Status(); }
  int DetectionCamera() const override { return 0; }
  const char* NotStartedText() const override { return "<<< DETECTOR_END Xq Radar not Start return >>> "; }
  const char* AliveOkText() const override { return "<<< Xq Radar Alive OK   >>> "; }
  const char* AliveCheckText() const override { return "<<< Xq Radar Alive check   >>> "; }
  const char* AliveLogFormat() const override { return "** Xq Radar Alive Check [Alive%d/Cnt%d] **"; }
  const char* DatagramTraceFormat() const override;
  void CsvFolder(char* folder, size_t size, char* day_suffix, size_t suffix_size) const override;

 private:
  void TraceAnswer(const BYTE* frame, int len, bool with_size);
  BYTE m_nUnitId;
};

// ---------------------------------------------------------------------------------------

template <typename Fn>
void CUdpRadarLink::ForEachObject(const BYTE* frame, int len, int entry_size, Fn fn) {
  if (len < 7 + 2) return;  // no count byte
  const int count = frame[6];
  const std::string time_text = radar::TimeText();
  // Entries end before the checksum and end bytes of the datagram.
  const int end = len - 2;
  for (int i = 1; i <= count; ++i) {
    const int at = 7 + (i - 1) * entry_size;
    if (at + entry_size > end) break;
    BYTE entry[128] = {};
    for (int k = 0; k < entry_size; ++k) entry[k] = frame[at + k];
    fn(time_text.c_str(), i, entry, count);
  }
}
