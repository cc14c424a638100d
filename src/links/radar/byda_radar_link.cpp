/*
 * Runs the conversation with one radar as a state machine driven by window messages: timers,
 * socket notices and button commands all arrive in OnMessage. Start prepares the state and sets
 * the alive and start timers; once the detector flag is set, timed steps connect and ask for a
 * connection. OnReceive takes the first read after that as the reply and feeds later bytes to
 * m_sdk, HandlePacket unpacks each finished packet, and ProcessTrack turns tracks into shared
 * records, speed triggers and list rows. Finished packets keep m_nRadarAlive set, and every second
 * missed alive check restarts the connection.
 */
#include "links/radar/byda_radar_link.h"

#include <sys/socket.h>

#include <cmath>
#include <cstring>

#include "platform/clock.h"
#include "platform/trace.h"
#include "settings/local_info_set.h"

using radar::Fmt;

namespace {

constexpr UINT kCommandMsg = 0x0111;  // WM_COMMAND

}  // namespace

// Only stores pointers and allocates the track buffers; no socket or timer exists before Start. A
// radar value other than 1 is treated as 0, so m_nRadar can index the two-element arrays.
CBydaRadarLink::CBydaRadarLink(int radar, CLocalInfoSet* settings, CRadarTriggerSink* sink, CFileManage* files,
                               CRadarMainView* view, CRadarLists* lists, int port)
    : m_nRadar(radar == 1 ? 1 : 0),
      m_pEnforceSet(settings),
      m_pSink(sink),
      m_pFileManage(files),
      m_pVehicleView(view),
      m_pLists(lists),
      m_nPort(port),
      m_pTrackOut(std::make_unique<trackOutSt>()),
      m_pTrackBuffer(std::make_unique<trackBuffer>()) {
  m_sdk.initBydaSDK_Flag();
}

CBydaRadarLink::~CBydaRadarLink() { Stop(); }

// Returns false if the link already runs or no window could be registered. Prepare comes before
// the window exists, so no message can meet half-reset state. After Stop it may be called again.
bool CBydaRadarLink::Start(platform::MessageLoop& loop) {
  if (m_hWnd != nullptr) return false;
  Prepare();
  m_pLoop = &loop;
  m_hWnd = platform::RegisterWindow(loop, this, {}, {.reachable_from_other_processes = false});
  if (m_hWnd == nullptr) return false;
  SetTimer(m_hWnd, kAliveTimer, kAliveMs, nullptr);
  SetTimer(m_hWnd, kStartTimer, kStartMs, nullptr);
  return true;
}

void CBydaRadarLink::Prepare() {
  // The mapping is opened only if it is not there yet, so a second Start reuses it. Without a size
  // the records are attached with length 0.
  if (e_RadarProcessMMF == nullptr) OpenRadarProcessInfo();
  m_records.Attach(e_RadarProcessMMF, m_hRadarProcessInfo ? m_hRadarProcessInfo->nSize : 0);
  for (int j = 0; j < 2; ++j) {
    old_m_nTrackID[j] = 0;
    nObject_count[j] = 0;
    nRecv_RadarCount[j] = 0;
  }
  m_sent.Clear();
  m_undetected.Clear();
  const CCcuConfigSet* ccu = m_pEnforceSet->m_pCcuConfigSet;
  m_strAddress = ccu ? ccu->RADAR_IP[m_nRadar] : "";
  m_nScanNumber = 0;
  m_sdk.initBydaSDK_Flag();
  m_nScanMod31 = 0;
  m_bConnected = false;
  // Starting at 1 lets the first alive check pass before any packet has arrived.
  m_nRadarAlive = 1;
  m_nRadarAliveCnt = 0;
}

// Safe to repeat: the null window handle marks a stopped link.
void CBydaRadarLink::Stop() {
  if (m_hWnd == nullptr) return;
  KillTimer(m_hWnd, kAliveTimer);
  KillTimer(m_hWnd, kStartTimer);
  KillTimer(m_hWnd, kStepTimer);
  // The window goes first, so that no handler runs while the socket closes.
  platform::UnregisterWindow(m_hWnd);
  m_hWnd = nullptr;
  if (m_pSocket) m_pSocket->Close();
  m_pSocket.reset();
  m_bConnected = false;
}

// Socket notices come as commands, through the same switch as the buttons. An exception from a
// handler is written to the debug output and goes no further, so the message loop keeps running,
// and the result is 0 in all cases.
LRESULT CBydaRadarLink::OnMessage(HWND, UINT msg, WPARAM wparam, LPARAM) {
  try {
    if (msg == WM_TIMER) {
      OnTimer(static_cast<UINT>(wparam));
      // The timer numbers from kAliveTimer to kStepTimer must stay consecutive, since the
      // difference is used as an index. The tick is counted after the handler returns, so a
      // handler that throws is not counted.
      if (wparam >= kAliveTimer && wparam <= kStepTimer) ++m_nTicks[wparam - kAliveTimer];
    } else if (msg == kStateCheckMsg) {
      OnStateCheck();
    } else if (msg == kCommandMsg) {
      switch (LOWORD(wparam)) {
        case kDataSocketReceived: OnReceive(); break;
        case kDataSocketClosed: OnPeerClosed(); break;
        case IDC_BYDA_CONNECT: OnConnect(); break;
        case IDC_BYDA_DISCONNECT: OnDisconnect(); break;
        case IDC_BYDA_CONN_CLOSE: OnConnectionClose(); break;
        case IDC_BYDA_CONN_REQUEST: OnConnectionRequest(); break;
        case IDC_BYDA_INSTALL_LOAD: OnInstallLoad(); break;
        case IDC_BYDA_LANE_LOAD: OnLaneLoad(); break;
        case IDC_BYDA_DETECT_LOAD: OnDetectionLoad(); break;
        case IDC_BYDA_RESET: OnReset(); break;
        default: break;
      }
    }
  } catch (...) {
    char text[96];
    OutputDebugString(Fmt(text, "%s Try catch CBydaRadarLink message %x", Tag(), msg));
  }
  return 0;
}

// ---------------------------------------------------------------------------------------
// Commands.

void CBydaRadarLink::SendBytes(const void* data, int length) {
  // The result is not examined: a send on a closed socket is lost, the alive check heals.
  if (m_pSocket) m_pSocket->Send(data, length, 0);
}

// Replaces whatever socket there was. On failure the pointer stays null and m_bConnected false,
// which turns a following OnConnectionRequest into a no-op; the alive checks lead to the next
// attempt.
void CBydaRadarLink::OnConnect() {
  if (m_pSocket) m_pSocket->Close();
  m_pSocket = std::make_unique<CDataSocket>();
  // The owner is set before the socket is created and connected, so its notices have this link's
  // window as their target from the start.
  m_pSocket->SetOwner(m_hWnd);
  if (m_pSocket->Create(0, SOCK_STREAM) &&
      m_pSocket->Connect(m_strAddress.c_str(), static_cast<UINT>(m_nPort), kConnectTimeoutMs)) {
    m_bConnected = true;
    OutputDebugString(m_nRadar == 0 ? "Socekt connected.\n" : "[Radar2] Socekt2 connected.\n");
  } else {
    m_pSocket.reset();
    m_bConnected = false;
    OutputDebugString(m_nRadar == 0 ? "Socekt connection failed.\n" : "[Radar2] Socekt2 connection failed.\n");
  }
}

// Closes the socket but keeps the object, and resets the scan counters. The next OnConnect puts a
// new object in its place.
void CBydaRadarLink::OnDisconnect() {
  if (m_pSocket) m_pSocket->Close();
  m_bConnected = false;
  m_nScanNumber = 0;
  m_nScanMod31 = 0;
}

void CBydaRadarLink::OnConnectionClose() {
  BYTE packet[16];
  m_sdk.makeConnEndPacket(packet);
  SendBytes(packet, sizeof(packet));
  m_nScanNumber = 0;
}

void CBydaRadarLink::OnConnectionRequest() {
  if (!m_bConnected) return;
  BYTE packet[16];
  m_sdk.makeConnReqPacket(packet);
  SendBytes(packet, sizeof(packet));
  // State 1 means that the reply is awaited; OnReceive moves it to 2. The SDK object and the link
  // each hold a copy, and both are changed together.
  m_sdk.m_nConnectState = 1;
  m_nConnectState = 1;
  // A new connection gathers its packets from the start.
  m_sdk.initBydaSDK_Flag();
  OutputDebugString(m_nRadar == 0 ? "OnConnectRequestButton" : "[Radar2] OnConnectRequestButton2");
}

// The three load commands work alike: build the request in a member, note its kind in
// m_nParamRequest, send it. The kind is noted before sending because HandleParameters decides by
// it how to read the answer. A second load before the first is answered replaces the kind. The
// member used for the request later receives the answer.
void CBydaRadarLink::OnInstallLoad() {
  m_sdk.makeLoadInstallMessage(&m_install);
  m_sdk.m_nParamRequest = 1;
  SendBytes(&m_install, sizeof(m_install));
}

void CBydaRadarLink::OnLaneLoad() {
  m_sdk.makeLoadLaneMessage(&m_lane);
  m_sdk.m_nParamRequest = 2;
  SendBytes(&m_lane, sizeof(m_lane));
}

void CBydaRadarLink::OnDetectionLoad() {
  m_sdk.makeLoadDetectMessage(&m_detect);
  m_sdk.m_nParamRequest = 3;
  SendBytes(&m_detect, sizeof(m_detect));
}

void CBydaRadarLink::OnReset() {
  m_sdk.makeSysResetPacket(&m_reset);
  SendBytes(&m_reset, sizeof(m_reset));
}

// Reached by a posted message that HandlePacket raises on every 31st scan number.
void CBydaRadarLink::OnStateCheck() {
  m_sdk.makeConnStateCheckPacket(&m_stateCheck);
  SendBytes(&m_stateCheck, sizeof(m_stateCheck));
}

// ---------------------------------------------------------------------------------------
// Sequences: start = connect, 1 s, connection request; stop = connection end, 1 s,
// disconnect. The waits are the step timer.

void CBydaRadarLink::StartSequence() {
  // Clearing first drops the rest of a sequence still under way, as both sequences share one step
  // list and one timer.
  m_steps.clear();
  OnConnect();
  m_steps.push_back(Step::kConnectionRequest);
  SetTimer(m_hWnd, kStepTimer, kStepMs, nullptr);
}

// Sends the end packet now and leaves the rest to the timer. With then_start the ticks run like
// this: the first disconnects, the second connects, the third writes the log line and asks for the
// connection. The wait before the disconnect gives the end packet time to leave.
void CBydaRadarLink::StopSequence(bool then_start) {
  m_steps.clear();
  OnConnectionClose();
  m_steps.push_back(Step::kDisconnect);
  if (then_start) {
    m_steps.push_back(Step::kConnect);
    m_steps.push_back(Step::kLogReconnect);
    m_steps.push_back(Step::kConnectionRequest);
  }
  SetTimer(m_hWnd, kStepTimer, kStepMs, nullptr);
}

void CBydaRadarLink::RunNextStep() {
  if (m_steps.empty()) {
    KillTimer(m_hWnd, kStepTimer);
    return;
  }
  const Step step = m_steps.front();
  // The step is taken off the list before it runs; the log step calls this function again and
  // would otherwise find itself at the front without end.
  m_steps.erase(m_steps.begin());
  switch (step) {
    case Step::kConnectionRequest: OnConnectionRequest(); break;
    case Step::kDisconnect: OnDisconnect(); break;
    case Step::kConnect: OnConnect(); break;
    case Step::kLogReconnect: {
      char text[64];
      Fmt(text, "%s Alive new Connection !!", Tag());
      OutputDebugString(text);
      Log(text);
      ++m_nReconnects;
      // The log line and the connection request follow at once; the next wait is after
      // the connection request only.
      RunNextStep();
      return;
    }
  }
  if (m_steps.empty()) KillTimer(m_hWnd, kStepTimer);
}

void CBydaRadarLink::OnTimer(UINT id) {
  char text[160];
  if (id == kStepTimer) {
    RunNextStep();
  } else if (id == kAliveTimer) {
    // Each check uses up the flag that a packet sets. With a silent radar the first check clears
    // it, the second counts miss 1, the third counts miss 2 and reconnects; after that each second
    // check reconnects again until packets arrive.
    if (m_nRadarAlive == 1) {
      m_nRadarAlive = 0;
    } else {
      // Misses are not reset by good periods: two missed checks in any order reconnect.
      if (++m_nRadarAliveCnt >= 2) {
        m_nRadarAliveCnt = 0;
        StopSequence(true);
      }
    }
    OutputDebugString(Fmt(text,
                          m_nRadar == 0 ? "[Radar1] nRadar_Alive_Cnt %d nRadar_Alive %d "
                                        : "nRadar_Alive_Cnt2 %d nRadar_Alive2 %d ",
                          m_nRadarAliveCnt.load(), m_nRadarAlive.load()));
  } else if (id == kStartTimer) {
    const int camera = m_nRadar;
    // Polled on every start tick until the detector of this radar's index reports 1. The timer is
    // then ended, so the start sequence runs once per Start; later reconnects come from the alive
    // check.
    if (settings::LoadShared(m_pEnforceSet->m_nDetectStart[camera]) == 1) {
      StartSequence();
      KillTimer(m_hWnd, kStartTimer);
      OutputDebugString(Fmt(text, "<<< %s DETECTOR_END Radar OK Start  >>> ", Tag()));
    } else {
      OutputDebugString(Fmt(text, "<<< %s DETECTOR_END Radar not Start return >>> ", Tag()));
    }
  }
}

// ---------------------------------------------------------------------------------------
// Receive.

void CBydaRadarLink::AddTrackData(const char* text) {
  if (m_pLists) m_pLists->AppendText(IDC_BYDA_TRACK_DATA, text);
}

void CBydaRadarLink::AddParameter(const char* text) {
  if (m_pLists) m_pLists->AppendText(IDC_BYDA_PARAM_DATA, text);
}

void CBydaRadarLink::Log(const char* text) { radar::SystemLog(m_pFileManage, text); }

void CBydaRadarLink::OnPeerClosed() {
  // This runs inside the socket's own close notice: the socket is closed, not deleted
  // (the next connect step replaces it).
  if (m_pSocket) m_pSocket->Close();
  // No reconnect begins here. Packets stop coming, the alive checks miss, and StopSequence(true)
  // brings the connection back.
  m_bConnected = false;
}

void CBydaRadarLink::OnReceive() {
  if (!m_pSocket) return;
  const int state = m_sdk.m_nConnectState;
  // The first read after the request is taken as the reply; its content is not examined. Packet
  // data is handled only from the following read on.
  if (state == 1) {
    char reply[kConnectReplySize];
    m_pSocket->Receive(reply, sizeof(reply), 0);
    AddTrackData("Connection reply received.\n");
    m_sdk.m_nConnectState = 2;
    m_nConnectState = 2;
    return;
  }
  if (state != 2) {
    // Bytes before a connection was asked for are read and dropped, so that the socket
    // goes on telling of later bytes.
    char drop[256];
    m_pSocket->Receive(drop, sizeof(drop), 0);
    AddTrackData("Unknown message!! \n");
    return;
  }
  // New bytes go behind those of a packet still being gathered, so the space left shrinks by the
  // offset.
  int room = byda::kReceiveBufferSize - m_sdk.m_nAppendOffset;
  if (room <= 0) {
    // Cannot happen with a sound SDK; start over rather than stop reading.
    m_sdk.initBydaSDK_Flag();
    room = byda::kReceiveBufferSize;
  }
  const int n = m_pSocket->Receive(m_byRecvBuffer + m_sdk.m_nAppendOffset, room, 0);
  AddTrackData("");
  if (n <= 0) return;
  m_sdk.getRadarData(m_byRecvBuffer, static_cast<WORD>(n), &m_header);
  // A read may bring the end of one packet and the start, or the whole, of the next.
  while (m_sdk.m_byPacketComplete) {
    HandlePacket(m_header);
    m_sdk.updateBydaSDK_Flag();
    // Length 0 adds no bytes: it asks the SDK object to look again at what the buffer already
    // holds. updateBydaSDK_Flag must come first, to finish with the packet just handled.
    m_sdk.getRadarData(m_byRecvBuffer, 0, &m_header);
  }
}

// Handles one finished packet: shows it, passes its tracks on if the checksum holds, and advances
// the scan number. The track list is cleared first, so it shows the current scan only.
void CBydaRadarLink::HandlePacket(const commSendDataHeader& header) {
  char text[256];
  if (m_pLists) m_pLists->ClearList(IDC_BYDA_TRACK_DATA);
  // getTrackOut takes a pointer to a header it may change, so it works on a copy of the const
  // parameter.
  commSendDataHeader h = header;
  m_sdk.getTrackOut(&h, m_byRecvBuffer, m_pTrackOut.get());
  AddTrackData(Fmt(text, "[Scan %d] No of tracks: %d", m_nScanNumber.load(),
                   static_cast<int>(m_pTrackOut->nItemCount) - byda::kHeadItems));
  if (m_sdk.checkTrackCheckSum(m_pTrackOut.get(), h)) {
    // Parameter answers arrive inside track packets, so they are looked for before the tracks are
    // unpacked.
    if (m_sdk.checkParamDataIn(m_pTrackOut.get())) HandleParameters();
    const int tracks = m_sdk.getTrackDataAll(m_pTrackBuffer.get(), m_pTrackOut.get());
    for (int i = 0; i < tracks; ++i) {
      const trackEntry& t = m_pTrackBuffer->entry[i];
      ProcessTrack(i, t);
      AddTrackData(Fmt(text,
                       "  - Track(%d): ID: %d, xPos: %3.3f, yPos: %3.3f\n, xVel: %3.3f, yVel: %3.3f, type: %d, "
                       "Status: %d",
                       i, t.wTrackID, t.sXPos / 8.0, t.sYPos / 8.0, t.sXVel / 8.0, t.sYVel / 8.0, t.wType,
                       t.wStatus));
    }
  }
  // The scan number runs from 1 to 9998 and then starts at 1 again. It advances, and the alive
  // flag is set, for a packet with a failed checksum too: the radar is there even if its tracks
  // are not used.
  int scan = m_nScanNumber + 1;
  if (scan >= 9999) scan = 1;
  m_nScanNumber = scan;
  m_nRadarAlive = 1;
  m_nScanMod31 = scan % 31;
  // True at scan 31, 62, 93 and so on. Posting lets the rest of this read be handled before the
  // state check is sent.
  if (m_nScanMod31 == 0) PostMessage(m_hWnd, kStateCheckMsg, 0, 0);
}

// Reads the answer as the kind last asked for. The kind goes back to 0 afterwards, so parameter
// data that nobody asked for ends in the default case and is ignored.
void CBydaRadarLink::HandleParameters() {
  char text[256];
  switch (m_sdk.m_nParamRequest) {
    case 1:
      m_sdk.readInstallData(m_pTrackOut.get(), &m_install);
      // Lengths and angles arrive in tenths: a height of 65 is shown as 6.5 m.
      AddParameter(Fmt(text,
                       "[Load - Install] H: %3.1f m, D: %3.1f m, A(Pit): %3.1f deg, A(Azi): %3.1f deg, A(Roll): "
                       "%3.1f deg, Dir: %d",
                       m_install.sHeight / 10.0, m_install.sDistance / 10.0, m_install.sPitch / 10.0,
                       m_install.sAzimuth / 10.0, m_install.sRoll / 10.0, m_install.byDirection));
      break;
    case 2:
      m_sdk.readLaneData(m_pTrackOut.get(), &m_lane, &m_byLaneAfter);
      for (int k = 0; k < 6; ++k) {
        // The flag byte is packed: bit 0 enabled, bits 1 to 3 type, bit 4 direction. 0x15 gives
        // enabled 1, type 2, direction 1. Start and width are in hundredths, so 350 is shown as
        // 3.50 m.
        const laneEntry& l = m_lane.lane[k];
        AddParameter(Fmt(text, "[Load - Lane%d] En: %d, Type: %d, Dir: %d, StPos: %3.2f m, W: %3.2f m", k + 1,
                         l.byFlags & 1, (l.byFlags >> 1) & 7, (l.byFlags >> 4) & 1, l.sStart / 100.0,
                         l.wWidth / 100.0));
      }
      break;
    case 3:
      m_sdk.readDetectData(m_pTrackOut.get(), &m_detect);
      AddParameter(Fmt(text, "[Load - Detection] Detection Line: %3.1f m", m_detect.wDetectLine / 10.0));
      break;
    default:
      return;
  }
  m_sdk.m_nParamRequest = 0;
}

// ---------------------------------------------------------------------------------------
// The per-track step.

void CBydaRadarLink::ProcessTrack(int i, const trackEntry& track) {
  // The steps for one track run in a fixed order: lane and speed, optional file row, lane filters,
  // detection window, shared record, trigger. A return on the way skips all the later steps.
  CLocalInfoSet& s = *m_pEnforceSet;
  const CLocalMemorySet* mem = s.m_pLocalMemorySet;
  const bool two = m_nRadar == 1;
  const char* tag = Tag();
  char text[512];

  const std::string time_text = radar::TimeText();
  const int id = track.wTrackID;
  // Raw positions and velocities are in eighths: 240 is 30.0. The velocity also changes sign, so a
  // raw -400 becomes a speed of 50.0, and a target with falling y has a positive speed.
  const double x = track.sXPos / 8.0;
  const double y = track.sYPos / 8.0;
  const double speed = track.sYVel * -0.125;
  const int status = track.wStatus;
  const float* lines = two ? s.RADAR2_LINE : s.RADAR_LINE;
  int lane = 0;
  // The three lines must rise for both lanes to exist. With -3.5, 0 and 3.5, x = -2 is lane 2 and
  // x = 1.2 is lane 1. Both comparisons are strict, so an x exactly on a line is in no lane.
  if (lines[0] < x && x < lines[1]) {
    lane = 2;
  } else if (lines[1] < x && x < lines[2]) {
    lane = 1;
  }
  const float ratio1 = mem ? mem->RADAR_SPD_RATIO_1 : 1.0f;
  const float ratio2 = mem ? mem->RADAR_SPD_RATIO_2 : 1.0f;
  const double f = lane == 1 ? speed * ratio1 : lane == 2 ? speed * ratio2 : 0.0;

  Fmt(text, "%s,%d, %03d,%03d,0,%06.2f,%06.2f,%06.2f,%06.2f, %d, %d", time_text.c_str(), 1, i, id, speed, f, x, y,
      status, lane);
  // Kept as a separate string because text is reused below, also for a message that contains this
  // line.
  const std::string csv_line = text;
  // Comes before the lane filters, so tracks outside both lanes are saved too, with lane 0 and a
  // corrected speed of 0. The hour is part of the file name, which starts a new file each hour
  // inside a folder for the month and day.
  if (mem && mem->RADAR_INFO_SAVE == 1) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char folder[96], day[128], path[224];
    Fmt(folder, "d:/System_Log/%d/Radar", t.wYear);
    Fmt(day, "%s/%02d%02d", folder, t.wMonth, t.wDay);
    Fmt(path, "%s/%04d%02d%02d%02d_Aanlysis_spd_Bydar_Radar%s.csv", day, t.wYear, t.wMonth, t.wDay, t.wHour,
        two ? "2" : "");
    radar::AppendCsvLine(path, csv_line.c_str(), folder, day);
  }

  if (lane == 0) return;
  if (lane == 2 && s.ENF_CAMERA_CNT == 1) return;
  if (lane == 2 && s.ENF_THREAD_CNT == 2) {
    OutputDebugString(two ? "[Radar2] nUsedThreadCnt 2 !!!!!!!!!" : "[Radar1] nUsedDCamCnt 2 !!!!!!!!!");
    return;
  }
  // j selects the record block and the counters. Lane 1 uses 0 and lane 2 uses 1, except with a
  // thread count of 2: lane 2 has returned above, and radar 2's lane 1 takes block 1 beside radar
  // 1's block 0.
  const int j = two && s.ENF_THREAD_CNT == 2 ? 1 : lane - 1;

  const int d = two ? (lane == 1 ? s.RADAR_DETECT_LENGTH_B1 : s.RADAR_DETECT_LENGTH_B2)
                    : (lane == 1 ? s.RADAR_DETECT_LENGTH_SET : s.RADAR_DETECT_LENGTH_SET2);
  // With a detection length of 30, lo is 29 and w and top are 31. Samples are then recorded for y
  // from 25 to below 31, and a trigger may go out from 29 to below 31.
  const int lo = d - 1;
  int w = d + 1;
  int top = d + 1;
  // In this mode the recording window ends at a distance set per lane, apart from the trigger's
  // upper limit.
  if (s.SPEED_AVG_CHECK == 4) {
    w = lane == 1 ? s.SPEED_DATA_METER1 : s.SPEED_DATA_METER2;
    top = two ? (j == 0 ? s.RADAR_DETECT_LENGTH_SET : s.RADAR_DETECT_LENGTH_SET2) : d;
  }
  const int k = radar::WholeKmh(f);

  // A number seen again far behind the trigger window belongs to a new vehicle.
  if (y >= top + radar::kNewVehicleMargin) {
    // Forgetting the number lets it trigger again. Without this a reused track number would stay
    // blocked by the vehicle that had it before.
    m_sent.Forget(id);
    m_undetected.Forget(id);
  }

  if (lo - 4 <= y && y < w) {
    // A track with a non-zero status inside the recording window is logged and dropped: no sample,
    // no trigger. The trigger condition tests the status again because its window need not lie
    // within this one.
    if (status != 0) {
      Fmt(text, "%s %s", tag, csv_line.c_str());
      Log(text);
      if (s.RADAR_STATUS == 0) Log(Fmt(text, "%s Object_Status %d -> 0 ", tag, status));
      return;
    }
    const int old_id = old_m_nTrackID[j];
    // The counters cover consecutive samples of one track in block j. Another number starts them
    // at 1 again and clears the record first, so that samples of two vehicles do not mix.
    if (id == old_id) {
      ++nObject_count[j];
      ++nRecv_RadarCount[j];
    } else {
      int previous = 0;
      // A non-zero previous number means that the record held another track. Each such case is
      // counted, but logged only when the report object says it is due.
      if (m_records.Reset(j, id, &previous) && previous != 0) {
        ++m_nTakeovers;
        uint32_t count = 0;
        if (m_takeoverReport.Due(&count)) {
          Log(Fmt(text, "%s record %d of track %d taken by track %d [%u]", tag, radar::CRadarRecords::RecordNumber(id),
                  previous, id, count));
        }
      }
      nObject_count[j] = 1;
      nRecv_RadarCount[j] = 1;
    }
    // A failed write is reported and nothing more: the trigger below does not depend on the
    // record.
    if (!m_records.Write(j, id, lane, nObject_count[j], static_cast<float>(f), static_cast<float>(y),
                         nRecv_RadarCount[j])) {
      uint32_t count = 0;
      if (m_missingBlockReport.Due(&count)) {
        Log(Fmt(text, "%s no RADARPROCESSINFO block %d for lane %d [%u]", tag, j, lane, count));
      }
    }
    RadarObjectRecord copy;
    // Read back only for the debug line; if the copy fails, the lane found above and a count of 0
    // are shown.
    const RadarObjectRecord* r = m_records.Copy(j, id, &copy) ? &copy : nullptr;
    OutputDebugString(Fmt(text,
                          "nRadarIndex %d m_nTrackID %d old_m_nTrackID %d - %d %d %5.1f %d %5.1f nObject_count %d "
                          "nRecv_RadarCount %d %5.1f",
                          j, id, old_id, r ? static_cast<int>(r->nLane) : lane, id, f,
                          r ? static_cast<int>(r->nSampleCount) : 0, y, nObject_count[j], nRecv_RadarCount[j],
                          speed));
    old_m_nTrackID[j] = id;
  }

  // A track triggers once: within the window, at 10 km/h or more, with status 0, and not yet
  // remembered as sent for this j. For y = 30.9 and top = 31 the truncated 30 still passes; 31.0
  // does not.
  if (static_cast<int>(std::trunc(y)) < top && y >= lo && k > 9 && !m_sent.Contains(j, id) && status == 0) {
    bool clamped = false;
    // The trigger carries speed and distance in its own fields, and clamped tells that a value did
    // not fit and was changed. The log then shows the measured values beside those sent.
    const RadarSpeedTrigger trigger = radar::MakeSpeedTrigger(lane, k, y, id, &clamped);
    if (clamped) {
      uint32_t count = 0;
      if (m_clampReport.Due(&count)) {
        Log(Fmt(text, "%s track %d speed %d km/h distance %.2f m sent as %d km/h %d m [%u]", tag, id, k, y,
                trigger.bySpeed, trigger.byDistance, count));
      }
    }
    // Read before Remember below, so the debug line names the track sent before this one.
    const int last_sent = m_sent.Last(j);
    Fmt(text,
        two ? "[Radar2] %s,%d, %03d,%03d,%d,%06.2f,%06.2f,%06.2f,%06.2f, %d, %06.2f < %02d.%02d > %06.2f, [%d]"
            : "[Radar1] %s,%d, %03d,%03d, %d, %06.2f, %06.2f, %06.2f, %06.2f, %d, %06.2f < %02d.%02d > %06.2f, [%d]",
        time_text.c_str(), 1, i, id, 0, speed, f, x, y, lane, static_cast<double>(top), trigger.byDistance,
        trigger.byDistanceCm, static_cast<double>(lo), last_sent);
    if (!two || (mem && mem->bDebugView)) OutputDebugString(text);

    // With one thread the index is 0 for both radars. Otherwise radar 2 uses 1 and radar 1 uses
    // lane - 1, so lane 2 gives 1.
    const int camera = s.ENF_THREAD_CNT == 1 ? 0 : (two ? 1 : lane - 1);
    if (camera >= 0 && camera < 4 && settings::LoadShared(s.m_nDetectStart[camera]) == 1 &&
        settings::LoadShared(s.m_bContImage[camera]) == 0) {
      if (m_pSink) m_pSink->SendSpeedTrigger(two ? 3 : 1, trigger);
      // Remembered only on this path. While the detector is not started or continuous image is on,
      // the track stays unsent and is tried again with each further sample inside the window.
      m_sent.Remember(j, id);
      OutputDebugString(Fmt(text,
                            two ? "[Radar2] Xpos : %6.3f , Ypos : %6.3f, Spd : %d/%3.1f/%3.1f, TrackID : %d, Lane : "
                                  "%d TrackID : %d / old_m_nTrackID: %d , Alive %d Send "
                                : "[Radar1] Xpos : %6.3f , Ypos : %6.3f, Spd : %d/%3.1f/%3.1f, TrackID : %d, Lane : "
                                  "%d TrackID : %d / send_m_nTrackID: %d , Alive %d Send ",
                            x, y, k, speed, f, id, lane, id, id, m_nRadarAlive.load()));
      if (m_pVehicleView) {
        if (lane == 1) {
          m_pVehicleView->DisplayRadarTargetText(id, x, y);
        } else {
          m_pVehicleView->DisplayRadarTargetTextTwo(id, x, y);
        }
      }
      // The cells follow kTrackColumns of the dialog, and the lane chooses the list. The link also
      // works without lists or a view; both pointers are checked before use.
      if (m_pLists) {
        const float list_ratio = two ? ratio2 : (lane == 1 ? ratio1 : ratio2);
        char c1[16], c2[16], c3[16], c4[16], c5[48], c6[16];
        Fmt(c1, "%d", i);
        Fmt(c2, "%d", id);
        Fmt(c3, "%5.2f", x);
        Fmt(c4, "%5.2f", y);
        Fmt(c5, "%6.2f/%6.2f/%d", speed, speed * list_ratio, k);
        Fmt(c6, "%d", lane);
        m_pLists->InsertRow(lane == 1 ? IDC_BYDA_LANE1_LIST : IDC_BYDA_LANE2_LIST,
                            {radar::RowTimeText(), c1, c2, c3, c4, c5, c6});
      }
    } else {
      OutputDebugString(Fmt(text, "<< %s m_pEnforceSet->m_nDetectStart[%d] == DETECTOR_END Radar Send Return >>", tag,
                            camera >= 0 && camera < 4 ? settings::LoadShared(s.m_nDetectStart[camera]) : 0));
      // Records that a track which met the trigger conditions was not sent. Forget, above, clears
      // the note once the number shows up far away again.
      m_undetected.Note(m_pFileManage, tag, j, lane, id, k);
    }
  }
}
