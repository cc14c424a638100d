// What the UDP radar links share: socket, receive thread, sender and checksum checks,
// timers, lists, CSV and the record step.
#include <arpa/inet.h>
#include <poll.h>

#include <cstring>

#include "links/radar/udp_radar_link.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "settings/local_info_set.h"

using radar::Fmt;

// Only stores what it is given; nothing is opened before Start. Any radar value other than 1
// selects index 0. The settings must not be null, since Prepare reads them unchecked, while the
// sink and the lists may be.
CUdpRadarLink::CUdpRadarLink(int radar, CLocalInfoSet* settings, CRadarTriggerSink* sink, CFileManage* files,
                             CRadarLists* lists, UdpRadarEndpoint endpoint)
    : m_nRadarIndex(radar == 1 ? 1 : 0),
      m_pEnforceSet(settings),
      m_pSink(sink),
      m_pFileManage(files),
      m_pLists(lists),
      m_endpoint(endpoint) {}

CUdpRadarLink::~CUdpRadarLink() {
  // A derived object is gone by now: the thread and the window must have been stopped by
  // it (its destructor calls Stop); this is the last guard.
  Stop();
}

// Prepare comes first because the receive thread compares senders with the address it sets. The
// result of MakeSocket is not tested: the receive thread tries again until a socket exists. The
// window must be registered before the timers, which are bound to its handle. A second call while
// the window exists returns false and changes nothing.
bool CUdpRadarLink::Start(platform::MessageLoop& loop) {
  if (m_hWnd != nullptr) return false;
  Prepare();
  MakeSocket();
  nConnectStep = 0;
  m_hWnd = platform::RegisterWindow(loop, this, {}, {.reachable_from_other_processes = false});
  if (m_hWnd == nullptr) return false;
  m_rxThread.Start([this](platform::StopToken& token) { ReceiveThreadBody(token); },
                   m_nRadarIndex == 0 ? "RadarReceive" : "RadarReceive2");
  SetTimer(m_hWnd, kConnectTimer, kConnectMs, nullptr);
  SetTimer(m_hWnd, kAliveTimer, kAliveMs, nullptr);
  return true;
}

void CUdpRadarLink::Prepare() {
  if (e_RadarProcessMMF == nullptr) OpenRadarProcessInfo();
  // Without a mapping handle the size is passed as 0, so the record writer is told that there is
  // no room.
  m_records.Attach(e_RadarProcessMMF, m_hRadarProcessInfo ? m_hRadarProcessInfo->nSize : 0);
  for (int b = 0; b < 2; ++b) {
    old_m_nTrackID[b] = 0;
    nObject_count[b] = 0;
    nRecv_RadarCount[b] = 0;
  }
  m_sent.Clear();
  m_undetected.Clear();
  nRadar_Alive = 0;
  nRadar_Alive_Cnt = 0;
  const CCcuConfigSet* ccu = m_pEnforceSet->m_pCcuConfigSet;
  char address[40];
  Fmt(address, "%s", ccu ? ccu->RADAR_IP[m_nRadarIndex] : "");
  in_addr parsed{};
  // The address is kept in host byte order, the form the sender check and the log use. 0xFFFFFFFF
  // marks an unusable one, for which SendRadarPacket sends nothing.
  m_dwRadarAddress = inet_pton(AF_INET, address, &parsed) == 1 ? ntohl(parsed.s_addr) : 0xFFFFFFFFu;
  if (m_dwRadarAddress == 0xFFFFFFFFu) {
    char text[96];
    Log(Fmt(text, "[UT Radar] radar address \"%s\" is not an IPv4 address", address));
  }
}

// Timers and window go first so that no further tick is delivered to this object, then the thread,
// and the socket last because the thread polls it. Each step leaves a cleared state behind, so
// calling Stop again, as the destructor does, is harmless.
void CUdpRadarLink::Stop() {
  if (m_hWnd != nullptr) {
    KillTimer(m_hWnd, kConnectTimer);
    KillTimer(m_hWnd, kAliveTimer);
    platform::UnregisterWindow(m_hWnd);
    m_hWnd = nullptr;
  }
  m_rxThread.Stop();
  const SOCKET s = m_socket.exchange(INVALID_SOCKET);
  if (s != INVALID_SOCKET) CNetSocket::CloseSocket(s);
}

bool CUdpRadarLink::MakeSocket() {
  // Lets Start and each pass of the receive loop call this freely: an existing socket is kept.
  if (m_socket.load() != INVALID_SOCKET) return true;
  CNetSocket::Startup();
  CNetSocket2 net(m_endpoint.local_address);
  SOCKET s = net.CreateUdpSocket(m_endpoint.local_port);
  if (s == INVALID_SOCKET) s = net.CreateUdpSocket(m_endpoint.local_port);
  if (s == INVALID_SOCKET) return false;
  if (m_endpoint.local_port == 0) {
    // A free port, bound now so that the radar can answer before the first send.
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(m_endpoint.local_address);
    if (::bind(s, reinterpret_cast<const sockaddr*>(&any), sizeof(any)) != 0) {
      CNetSocket::CloseSocket(s);
      return false;
    }
  }
  sockaddr_in bound{};
  socklen_t length = sizeof(bound);
  // With local port 0 the system chooses the number, so the real one is read back from the socket.
  if (::getsockname(s, reinterpret_cast<sockaddr*>(&bound), &length) == 0) m_nLocalPort = ntohs(bound.sin_port);
  // Published only once it is fully set up, because other threads take the handle straight from
  // this member.
  m_socket = s;
  return true;
}

void CUdpRadarLink::Trouble(const char* what) {
  uint32_t count = 0;
  // The limiter gates everything below, the watchdog notice included, so repeated failures do not
  // raise one alarm each.
  if (!m_troubleReport.Due(&count)) return;
  char text[160];
  Fmt(text, "[UT Radar%d] %s (port %d) [%u]", m_nRadarIndex + 1, what, m_endpoint.local_port, count);
  OutputDebugString(text);
  Log(text);
  radar::NotifyWatchdog(radar::kWatchdogLinkStopped);
}

void CUdpRadarLink::ReceiveThreadBody(platform::StopToken& token) {
  // The pause between attempts doubles after each failure up to kRetryLastMs and returns to
  // kRetryFirstMs after a successful receive.
  DWORD wait = kRetryFirstMs;
  // Larger than kMaxDatagram on purpose: an overlong datagram then still shows a length above 128
  // and is refused, instead of being cut to an acceptable size.
  BYTE buffer[256];
  while (!token.stop_requested()) {
    try {
      if (!MakeSocket()) {
        // Without a socket the link would be deaf: raise the alarm and try again.
        Trouble("UDP radar socket cannot be made, trying again");
        if (!token.SleepOrStop(wait)) break;
        wait = wait * 2 > kRetryLastMs ? kRetryLastMs : wait * 2;
        continue;
      }
      pollfd pfd{m_socket.load(), POLLIN, 0};
      // The 200 ms limit bounds how long a stop request can go unnoticed while the radar is
      // silent.
      const int ready = ::poll(&pfd, 1, 200);
      if (ready <= 0) continue;
      DWORD from = 0;
      int port = 0;
      const int n = CNetSocket::ReceiveFrom(m_socket.load(), buffer, sizeof(buffer), &from, &port);
      if (n < 0) {
        Trouble("UDP radar receive failed, the socket is made again");
        // The exchange hands the handle to exactly one owner, so it cannot be closed twice. The
        // INVALID_SOCKET left behind makes the next MakeSocket build a new one.
        const SOCKET s = m_socket.exchange(INVALID_SOCKET);
        if (s != INVALID_SOCKET) CNetSocket::CloseSocket(s);
        if (!token.SleepOrStop(wait)) break;
        wait = wait * 2 > kRetryLastMs ? kRetryLastMs : wait * 2;
        continue;
      }
      wait = kRetryFirstMs;
      // An empty datagram is legal in UDP and gives 0: it counts as a working socket but carries
      // nothing to handle.
      if (n > 0) ReceivedRadarData(buffer, n, from, port);
    } catch (...) {
      // An exception from handling one datagram ends here, so the thread lives on and takes the
      // next one.
      OutputDebugString("Try catch RadarReceiveThread");
    }
  }
}

// Filters in order: sender address and port, then length and checksum, and only then Dispatch.
// Datagrams from elsewhere are counted and logged at a limited rate, without reaching the trace or
// the message list, so they cannot crowd out the radar's own entries.
void CUdpRadarLink::ReceivedRadarData(const BYTE* d, int len, DWORD from_address, int from_port) {
  char text[256];
  if (from_address != m_dwRadarAddress.load() || from_port != m_endpoint.radar_port) {
    ++m_nForeign;
    uint32_t count = 0;
    if (m_foreignReport.Due(&count)) {
      Log(Fmt(text, "[UT Radar%d] datagram from %u.%u.%u.%u:%d dropped, not the radar [%u]", m_nRadarIndex + 1,
              (from_address >> 24) & 0xFF, (from_address >> 16) & 0xFF, (from_address >> 8) & 0xFF,
              from_address & 0xFF, from_port, count));
    }
    return;
  }
  BYTE b[17] = {};
  // The trace format takes 17 values, so a shorter datagram is padded with zeros rather than read
  // past its end.
  std::memcpy(b, d, static_cast<size_t>(len < 17 ? (len > 0 ? len : 0) : 17));
  OutputDebugString(Fmt(text, DatagramTraceFormat(), b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9],
                        b[10], b[11], b[12], b[13], b[14], b[15], b[16]));
  BYTE computed = 0;
  switch (udpradar::CheckDatagram(d, len, &computed)) {
    case udpradar::DatagramCheck::kOk:
      break;
    case udpradar::DatagramCheck::kChecksum:
      ++m_nBad;
      // Index len - 2 is valid here because a checksum result is given only for at least kMinFrame
      // bytes.
      AddMessageText(Fmt(text, "UdpCheckSum %x != recvCheckSum %x", computed, d[len - 2]));
      return;
    default:
      ++m_nBad;
      AddMessageText(Fmt(text, "UDP radar datagram of %d bytes dropped", len));
      return;
  }
  ++m_nDispatched;
  Dispatch(d, len);
}

LRESULT CUdpRadarLink::OnMessage(HWND, UINT msg, WPARAM wparam, LPARAM) {
  if (msg != WM_TIMER) return 0;
  try {
    if (wparam == kConnectTimer) {
      // Until detection has started for this radar's camera the tick only traces; the timer keeps
      // running, so the connect sequence begins on the first tick after the start.
      if (settings::LoadShared(m_pEnforceSet->m_nDetectStart[DetectionCamera()]) != 1) {
        OutputDebugString(NotStartedText());
      } else {
        ConnectSequenceTick();
      }
    } else if (wparam == kAliveTimer) {
      OnAliveTimer();
    }
  } catch (...) {
    OutputDebugString("Try catch UDP radar timer");
  }
  // Counted after the work and outside the try block, so a tick that threw is counted as well.
  if (wparam == kConnectTimer) ++m_nTicks[0];
  if (wparam == kAliveTimer) ++m_nTicks[1];
  return 0;
}

void CUdpRadarLink::KillConnectTimer() {
  // After Stop the handle is null and this does nothing.
  if (m_hWnd) KillTimer(m_hWnd, kConnectTimer);
}

// Each tick consumes the alive flag: if it is 1, flag and silence count go back to 0; if not, the
// radar is asked for its status and the count rises. The restart request comes on the silent tick
// that reaches kAliveLimit and again on each silent one after it, since the count is not cleared
// here.
void CUdpRadarLink::OnAliveTimer() {
  if (m_pEnforceSet->OPERATION_MODE != 0) return;
  if (nRadar_Alive == 1) {
    OutputDebugString(AliveOkText());
    nRadar_Alive = 0;
    nRadar_Alive_Cnt = 0;
    return;
  }
  OutputDebugString(AliveCheckText());
  SendStatusRequest();
  const int count = ++nRadar_Alive_Cnt;
  // The flag is read again because it may have been set since the test above, in which case no
  // restart is wanted.
  if (count >= kAliveLimit && nRadar_Alive == 0) {
    char text[96];
    Log(Fmt(text, AliveLogFormat(), nRadar_Alive.load(), count));
    radar::NotifyWatchdog(radar::kWatchdogRestartRequest);
  }
}

// ---------------------------------------------------------------------------------------

void CUdpRadarLink::SendRadarPacket(const BYTE* frame, int length) {
  // Taken once, so that the test and the send use the same handle even if the receive thread
  // replaces the socket meanwhile.
  const SOCKET s = m_socket.load();
  if (s == INVALID_SOCKET) return;
  const DWORD address = m_dwRadarAddress.load();
  if (address == 0xFFFFFFFFu) return;
  CNetSocket::SendPacket(s, address, m_endpoint.radar_port, frame, length);
}

void CUdpRadarLink::SendFrame(BYTE unit, BYTE command, const BYTE* data, int n, const char* trace_format) {
  BYTE frame[udpradar::kFrameBuffer];
  const int length = udpradar::BuildFrame(frame, unit, command, data, n);
  // Data that does not fit the frame buffer is dropped here without a trace.
  if (length == 0) return;
  SendRadarPacket(frame, length);
  char text[96];
  // The format must accept exactly the four header bytes. The line is written even when
  // SendRadarPacket had no socket or address, so it does not prove that anything was sent.
  OutputDebugString(Fmt(text, trace_format, frame[0], frame[1], frame[2], frame[3]));
}

void CUdpRadarLink::AddMessageText(const char* text) {
  if (m_pLists) m_pLists->InsertText(IDC_UT_MESSAGES, text);
}

void CUdpRadarLink::AddTrackText1(const char* text) {
  if (m_pLists) m_pLists->InsertText(IDC_UT_TRACK_TEXT1, text);
}

void CUdpRadarLink::AddTrackText2(const char* text) {
  if (m_pLists) m_pLists->InsertText(IDC_UT_TRACK_TEXT2, text);
}

void CUdpRadarLink::OnDisplayUtelResult(int list, const udpradar::UdpRadarObject& o, int count, int kmh, float ratio,
                                        bool cl_cr) {
  if (!m_pLists) return;
  try {
    char c[10][48];
    Fmt(c[0], "%d", count);
    Fmt(c[1], "%d", o.nObjectId);
    Fmt(c[2], "%d", 0);
    Fmt(c[3], "%5.2f", o.fRangeX);
    Fmt(c[4], "%5.2f", o.fRangeY);
    Fmt(c[5], "%6.2f/%6.2f/%d", o.fVelocityY, o.fVelocityY * ratio, kmh);
    Fmt(c[6], "%d", o.nLane);
    Fmt(c[7], "%d", o.nRange);
    Fmt(c[8], "%d", o.nCL);
    Fmt(c[9], "%d", o.nCR);
    // Nine cells, the time first; with cl_cr two more follow, so the list needs eleven columns.
    // For 10-byte entries those two values would be 0.
    std::vector<std::string> cells = {radar::RowTimeText(), c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]};
    if (cl_cr) {
      cells.push_back(c[8]);
      cells.push_back(c[9]);
    }
    m_pLists->InsertRow(list, cells);
  } catch (...) {
    OutputDebugString(list == IDC_UT_LANE1_ROWS ? "OnDisplayUtelResult1 Error \n" : "OnDisplayUtelResult2 Error \n");
  }
}

// The folder and suffix come from CsvFolder, and the hour in the name starts a new file every
// hour: month 3, day 5, hour 14 gives a day folder beginning 0305 and a file name with 030514
// after the year. Flag 0 returns before any clock or disk work.
void CUdpRadarLink::WriteRadarCsv(int flag, const char* text) {
  if (flag == 0) return;
  SYSTEMTIME t;
  GetLocalTime(&t);
  char name[32], suffix[8];
  CsvFolder(name, sizeof(name), suffix, sizeof(suffix));
  char folder[96], day[128], path[224];
  Fmt(folder, "d:/System_Log/%d/%s", t.wYear, name);
  Fmt(day, "%s/%02d%02d%s", folder, t.wMonth, t.wDay, suffix);
  Fmt(path, "%s/%04d%02d%02d%02d_Aanlysis_spd_UT_Radar.csv", day, t.wYear, t.wMonth, t.wDay, t.wHour);
  radar::AppendCsvLine(path, text, folder, day);
}

void CUdpRadarLink::SendTrigger(int dtu_link, const RadarSpeedTrigger& trigger, bool clamped, int id, int kmh,
                                double distance) {
  // The trigger already holds the limited values, so this branch only records what was changed;
  // the trigger is sent either way.
  if (clamped) {
    uint32_t count = 0;
    if (m_clampReport.Due(&count)) {
      char text[160];
      Log(Fmt(text, "[UT Radar%d] object %d speed %d km/h distance %.2f m sent as %d km/h %d m [%u]",
              m_nRadarIndex + 1, id, kmh, distance, trigger.bySpeed, trigger.byDistance, count));
    }
  }
  if (m_pSink) m_pSink->SendSpeedTrigger(dtu_link, trigger);
}

// Keeps the sample counts of one record block, b being 0 or 1. A new object resets the block
// before its first write and starts both counts at 1, so ids 7, 7, 9 with matching same_object
// flags give 1, 2, 1.
void CUdpRadarLink::RecordSample(int b, int id, int lane, bool same_object, float speed, float distance, int old_id,
                                 float raw_speed) {
  char text[256];
  if (same_object) {
    ++nObject_count[b];
    ++nRecv_RadarCount[b];
  } else {
    m_records.Reset(b, id);
    nObject_count[b] = 1;
    nRecv_RadarCount[b] = 1;
  }
  // A failed write is only reported; the counts above have already moved and the trace below still
  // appears.
  if (!m_records.Write(b, id, lane, nObject_count[b], speed, distance, nRecv_RadarCount[b])) {
    uint32_t count = 0;
    if (m_missingBlockReport.Due(&count)) {
      Log(Fmt(text, "[UT Radar%d] no RADARPROCESSINFO block %d for lane %d [%u]", m_nRadarIndex + 1, b, lane, count));
    }
  }
  RadarObjectRecord copy;
  // The trace works on a private copy, and when none can be had it falls back to the lane passed
  // in and a sample count of 0.
  const RadarObjectRecord* r = m_records.Copy(b, id, &copy) ? &copy : nullptr;
  OutputDebugString(Fmt(text,
                        "nRadarIndex %d m_nTrackID %d old_m_nTrackID %d - %d %d %5.1f %d %5.1f nObject_count %d "
                        "nRecv_RadarCount %d %5.1f",
                        b, id, old_id, r ? static_cast<int>(r->nLane) : lane, id, speed,
                        r ? static_cast<int>(r->nSampleCount) : 0, distance, nObject_count[b], nRecv_RadarCount[b],
                        raw_speed));
}

void CUdpRadarLink::Log(const char* text) { radar::SystemLog(m_pFileManage, text); }

void CUdpRadarLink::NoteUndetected(int block, int lane, int id, int kmh) {
  char tag[24];
  // The tag numbers radars from 1, so index 0 appears as Radar1, as in the other log lines.
  m_undetected.Note(m_pFileManage, Fmt(tag, "[UT Radar%d]", m_nRadarIndex + 1), block, lane, id, kmh);
}
