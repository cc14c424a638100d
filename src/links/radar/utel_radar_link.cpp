// The first UDP radar protocol: commands, answers and the object step of radar 1 and
// radar 2.
#include <cmath>
#include <cstring>

#include "links/radar/udp_radar_link.h"
#include "platform/trace.h"
#include "settings/local_info_set.h"

using radar::Fmt;

namespace {

// Sends the first protocol's commands and turns the radar's answers into connect progress, status
// texts and speed triggers. The connect sequence is a handshake over nConnectStep:
// ConnectSequenceTick sends the command of the current step, and Dispatch moves the step on when
// the matching answer arrives. Object reports run from Dispatch through ReceiveObjectList to
// ProcessObject, which filters by lane and distance and uses m_sent to trigger a vehicle once.
// Radar 1 and radar 2 share all of this; m_nRadarIndex (0 or 1) picks their texts and settings
// entries.
constexpr BYTE kUnit = 1;

}  // namespace

CUtelRadarLink::CUtelRadarLink(int radar, CLocalInfoSet* settings, CRadarTriggerSink* sink, CFileManage* files,
                               CRadarLists* lists, UdpRadarEndpoint endpoint)
    : CUdpRadarLink(radar, settings, sink, files, lists, endpoint) {}

const char* CUtelRadarLink::NotStartedText() const {
  return m_nRadarIndex == 0 ? "<<< DETECTOR_END XQ1 Radar not Start return >>> "
                            : "<<< DETECTOR_END XQ2 Radar2 not Start return >>> ";
}
const char* CUtelRadarLink::AliveOkText() const {
  return m_nRadarIndex == 0 ? "<<< Xq1 Radar Alive OK 0  >>> " : "<<< Xq2 Radar Alive OK 1  >>> ";
}
const char* CUtelRadarLink::AliveCheckText() const {
  return m_nRadarIndex == 0 ? "<<< Xq1 Radar Alive check 0  >>> " : "<<< Xq2 Radar Alive check 1  >>> ";
}
const char* CUtelRadarLink::AliveLogFormat() const {
  return m_nRadarIndex == 0 ? "** Xq1 Radar Alive Check [Alive%d/Cnt%d] **" : "** Xq2 Radar Alive Check [Alive%d/Cnt%d] **";
}
const char* CUtelRadarLink::DatagramTraceFormat() const {
  return m_nRadarIndex == 0 ? "XQ1 Receive %x %x %x %x %x %x %x %x %x %x %x %x %x %x %x %x %x --"
                            : "UT Receive %x %x %x %x %x %x %x %x %x %x %x %x %x %x %x %x %x --";
}
// Index 0 gives folder "Radar1" and suffix "-1", index 1 gives "Radar2" and "-2", so the two
// radars' files stay apart. Text longer than the caller's buffers is cut, not overrun.
void CUtelRadarLink::CsvFolder(char* folder, size_t size, char* suffix, size_t suffix_size) const {
  std::snprintf(folder, size, "Radar%d", m_nRadarIndex + 1);
  std::snprintf(suffix, suffix_size, "-%d", m_nRadarIndex + 1);
}

// ---------------------------------------------------------------------------------------
// Commands.

void CUtelRadarLink::RadarConnect() {
  const BYTE data[4] = {0, 0, 0, 0};
  SendFrame(kUnit, udpradar::kConnect, data, 4, m_nRadarIndex == 0 ? "Radar1 Connect %x %x %x %x" : "Connect2 %x %x %x %x");
}

void CUtelRadarLink::UT_ConfigSend2(int radar) {
  BYTE data[18];
  // The parameter picks whose settings fill the page; the frame still leaves over this link. It
  // goes out under kConfig, as the pages of ConfigSend and RadarTriggerMode do, so Dispatch sees
  // the same answer code for each and needs nLastConfigPage to tell where the sequence stands.
  udpradar::BuildPage0(*m_pEnforceSet, radar, data);
  SendFrame(kUnit, udpradar::kConfig, data, 18, "UT_ConfigSend2 %x %x %x %x");
}

void CUtelRadarLink::ConfigSend() {
  BYTE data[16];
  udpradar::BuildPage0Short(*m_pEnforceSet, m_nRadarIndex, data);
  SendFrame(kUnit, udpradar::kConfig, data, 16, "ConfigSend %x %x %x %x");
}

void CUtelRadarLink::RadarTriggerMode(int line1, int line2, int velocity, int report_number) {
  BYTE data[16];
  udpradar::BuildPage2(line1, line2, velocity, report_number, data);
  SendFrame(kUnit, udpradar::kConfig, data, 16, "TriggerMode %x %x %x %x");
}

void CUtelRadarLink::RadarStatus() {
  const BYTE data[1] = {0};
  SendFrame(kUnit, udpradar::kStatus, data, 1, "status %x %x %x %x");
}

void CUtelRadarLink::RadarStart() {
  const BYTE data[1] = {0};
  SendFrame(kUnit, udpradar::kStart, data, 1, "Start %x %x %x %x");
}

void CUtelRadarLink::RadarStop() {
  const BYTE data[1] = {0};
  SendFrame(kUnit, udpradar::kStop, data, 1, "Stop %x %x %x %x");
}

bool CUtelRadarLink::RadarIpSet(const int octets[4]) {
  // All four octets are checked before anything is sent, so a false return means that neither the
  // radar nor the link's address has changed.
  for (int i = 0; i < 4; ++i) {
    if (octets[i] < 0 || octets[i] > 255) return false;
  }
  // A radar is one host: no "this network", multicast or reserved address, and no last
  // octet 255, which the socket helper sends as a broadcast.
  if (octets[0] == 0 || octets[0] >= 224 || octets[3] == 255) return false;
  const BYTE data[4] = {static_cast<BYTE>(octets[0]), static_cast<BYTE>(octets[1]), static_cast<BYTE>(octets[2]),
                        static_cast<BYTE>(octets[3])};
  BYTE frame[udpradar::kFrameBuffer];
  const int length = udpradar::BuildFrame(frame, kUnit, udpradar::kIpSet, data, 4);
  // The command must go out before SetRadarAddress: until the radar has taken the new address, it
  // can be reached only at the old one.
  SendRadarPacket(frame, length);
  char text[64];
  Fmt(text, "Radar1 IP %d. %d. %d. %d", octets[0], octets[1], octets[2], octets[3]);
  OutputDebugString(text);
  AddMessageText(text);
  // The first octet lands in the top byte: 1, 2, 3, 4 give 0x01020304. The casts come before the
  // shifts because an octet of 128 or more shifted by 24 would not fit a signed int.
  SetRadarAddress((static_cast<DWORD>(octets[0]) << 24) | (static_cast<DWORD>(octets[1]) << 16) |
                  (static_cast<DWORD>(octets[2]) << 8) | static_cast<DWORD>(octets[3]));
  return true;
}

// ---------------------------------------------------------------------------------------
// Connect sequence and answers.

void CUtelRadarLink::ConnectSequenceTick() {
  const CLocalInfoSet& s = *m_pEnforceSet;
  const int r = m_nRadarIndex;
  // A tick sends but does not advance the step. The answers take it from 0 to 4 in Dispatch, so a
  // command whose answer is lost is simply sent again at the next tick.
  switch (nConnectStep.load()) {
    case 0:
      RadarConnect();
      break;
    case 1:
      UT_ConfigSend2(r);
      // Remembers which page went out for the answer to come: after page 0 a config answer leads
      // to step 2, after page 2 to step 3.
      nLastConfigPage = 0;
      break;
    case 2:
      RadarTriggerMode(s.RADAR_DETECT_LENGTH_UT1[r], s.RADAR_DETECT_LENGTH_UT2[r], s.RADAR_DETECT_SPEED_UT[r],
                       s.RADAR_DETECT_REPORT_NUM_UT[r]);
      nLastConfigPage = 2;
      break;
    case 3:
      RadarStart();
      break;
    default:
      // Step 4, set by the start answer, ends up here: the sequence is complete and the timer has
      // nothing left to send.
      KillConnectTimer();
      OutputDebugString(r == 0 ? "<<< DETECTOR_START XQ1 Radar OK Start  >>> "
                               : "<<< DETECTOR_START XQ2 Radar2 OK Start  >>> ");
      break;
  }
}

void CUtelRadarLink::TraceAnswer(const BYTE* f, int len) {
  // At most seven bytes are copied into a zeroed array, so a shorter frame prints zeros instead of
  // reading past its end. Dispatch sets nConnectStep before it calls this, so the step shown is
  // the new one.
  BYTE b[7] = {};
  std::memcpy(b, f, static_cast<size_t>(len < 7 ? len : 7));
  char text[160];
  Fmt(text, m_nRadarIndex == 0 ? "XQ1 Receive %x %x %x %x %x %x %x nConnectStep %d" : "XQ2 Receive %x %x %x %x %x %x %x nConnectStep %d",
      b[0], b[1], b[2], b[3], b[4], b[5], b[6], nConnectStep.load());
  OutputDebugString(text);
  AddMessageText(text);
}

void CUtelRadarLink::Dispatch(const BYTE* f, int len) {
  char text[160];
  // The third byte holds the answer code, so the caller must pass at least three bytes. Codes not
  // listed are ignored.
  switch (f[2]) {
    case udpradar::kConnectAnswer:
      nConnectStep = 1;
      TraceAnswer(f, len);
      break;
    case udpradar::kConfigAnswer:
      nConnectStep = nLastConfigPage.load() == 2 ? 3 : 2;
      TraceAnswer(f, len);
      break;
    case udpradar::kStatusAnswer: {
      // Status answers and object reports are what set nRadar_Alive here; the answers to connect,
      // config, start and stop leave it alone.
      nRadar_Alive = 1;
      DisplayStatusInfo(f, len);
      // The version is the big-endian number in f[22] to f[25], and f[25] must lie before the
      // frame's last two bytes, so the shortest frame accepted has 28 bytes. Bytes 0, 1, 2, 3 show
      // as 66051.
      if (4 + 21 <= len - 3) {
        const DWORD version = (static_cast<DWORD>(f[22]) << 24) | (static_cast<DWORD>(f[23]) << 16) |
                              (static_cast<DWORD>(f[24]) << 8) | f[25];
        if (m_pLists) m_pLists->SetControlText(IDC_UT_VERSION, Fmt(text, "%d", static_cast<int>(version)));
      }
      break;
    }
    case udpradar::kStartAnswer:
      nConnectStep = 4;
      TraceAnswer(f, len);
      break;
    case udpradar::kStopAnswer: {
      // Traced without the step, since a stop answer does not move the connect sequence.
      BYTE b[7] = {};
      std::memcpy(b, f, static_cast<size_t>(len < 7 ? len : 7));
      Fmt(text, m_nRadarIndex == 0 ? "XQ1 Receive %x %x %x %x %x %x %x" : "XQ2 Receive %x %x %x %x %x %x %x", b[0], b[1],
          b[2], b[3], b[4], b[5], b[6]);
      OutputDebugString(text);
      AddMessageText(text);
      break;
    }
    case udpradar::kObjectReport:
      nRadar_Alive = 1;
      ReceiveObjectList(f, len);
      break;
    default:
      break;
  }
}

void CUtelRadarLink::DisplayStatusInfo(const BYTE* f, int len) {
  BYTE d[25] = {};
  // The payload starts at f[4], and two more bytes follow it, hence len - 6. Whatever a short
  // frame lacks stays zero in d, and anything beyond 25 bytes is dropped.
  const int available = len - 6;
  if (available > 0) std::memcpy(d, f + 4, static_cast<size_t>(available < 25 ? available : 25));
  // Joins two bytes, high one first: 0x01 and 0x2C give 300.
  auto w = [&](int at) { return (d[at] << 8) | d[at + 1]; };
  const unsigned version = (static_cast<unsigned>(d[18]) << 24) | (static_cast<unsigned>(d[19]) << 16) |
                           (static_cast<unsigned>(d[20]) << 8) | d[21];
  char text[200];
  OutputDebugString(Fmt(text, "Status %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d ", d[0], d[1], w(2), w(4), w(6), d[8],
                        d[9], w(10), w(12), w(14), w(16), static_cast<int>(version), d[22], d[23], d[24]));
}

void CUtelRadarLink::ReceiveObjectList(const BYTE* f, int len) {
  // The entry size of 10 goes both to the walk over the frame and to the decoder; the two must
  // stay equal, or entries would be decoded from the wrong offsets.
  ForEachObject(f, len, 10, [this](const char* time_text, int i, const BYTE* entry, int count) {
    ProcessObject(time_text, i, 10, entry, count);
  });
}

// ---------------------------------------------------------------------------------------
// The object step of the first protocol.

void CUtelRadarLink::ProcessObject(const char* time_text, int index, int size, const BYTE* entry, int count) {
  (void)index;
  CLocalInfoSet& s = *m_pEnforceSet;
  const CLocalMemorySet* mem = s.m_pLocalMemorySet;
  const bool two = m_nRadarIndex == 1;
  char text[512];
  const udpradar::UdpRadarObject o = udpradar::DecodeObject(entry, size);
  const float ratio1 = mem ? settings::LoadShared(mem->RADAR_SPD_RATIO_1) : 1.0f;
  const float ratio2 = mem ? settings::LoadShared(mem->RADAR_SPD_RATIO_2) : 1.0f;
  // Radar 2 on a station with two enforcement threads serves camera two: its window sets
  // only the lane-2 ratio, and that ratio is its speed factor.
  const bool second_camera = two && s.ENF_THREAD_CNT == 2;
  // Stays 0 for a lane other than 1 or 2, but such an object returns below before its speed is
  // used.
  float ratio = 0.0f;
  if (o.nLane == 1) ratio = second_camera ? ratio2 : ratio1;
  if (o.nLane == 2) ratio = ratio2;
  const float f = o.fVelocityY * ratio;

  if (o.nObjectId == 0) {
    AddMessageText("Object_ID == 0 return");
    return;
  }
  if (o.nLane != 1 && o.nLane != 2) {
    Fmt(text, "nUsedDCamCnt 1 - m_nLane %d return", o.nLane);
    OutputDebugString(text);
    AddMessageText(text);
    return;
  }
  if (o.nLane == 2 && s.ENF_CAMERA_CNT == 1) {
    OutputDebugString("nUsedDCamCnt 1 - m_nLane 2 return");
    return;
  }
  // With two enforcement threads each radar serves lane 1 only, so from here on second_camera
  // always goes with lane 1.
  if (o.nLane == 2 && s.ENF_THREAD_CNT == 2) {
    OutputDebugString("nUsedThreadCnt 2 - m_nLane 2 return");
    return;
  }
  // Index of the lane memory: lane 1 uses 0 and lane 2 uses 1, but radar 2 serving camera two uses
  // 1 for its lane 1.
  const int b = second_camera ? 1 : o.nLane - 1;
  const int kmh = radar::WholeKmh(f);
  const int d = settings::LoadShared(s.RADAR_DETECT_LENGTH_UT[m_nRadarIndex]);
  // The trigger window reaches one metre to either side of the set distance: with d = 30 it is 29
  // <= y < 31.
  const double lo = d - 1;
  const double hi = d + 1;
  const double y = o.fRangeY;

  // An id seen this far out counts as a new vehicle. Without forgetting it, m_sent would keep
  // blocking every later vehicle that gets the same id.
  if (y >= hi + radar::kNewVehicleMargin) {
    m_sent.Forget(o.nObjectId);
    m_undetected.Forget(o.nObjectId);
  }

  // Recording starts four metres before the trigger window, so samples exist by the time the
  // object is sent: with d = 30 it covers 25 <= y < 31.
  if (lo - 4 <= y && y < hi) {
    // The lane's memory holds the object last sent: the record of an object starts anew
    // at every report until it has been sent.
    RecordSample(b, o.nObjectId, o.nLane, o.nObjectId == old_m_nTrackID[b], f, o.fRangeY, old_m_nTrackID[b],
                 o.fVelocityY);
  }

  AddTrackText1(Fmt(text,
                    "T:%d, Object_ID: %02d, Range_X: %6.2f, Range_Y: %6.2f, Velocity_Y: %6.2f/%6.2f/%d Lane: %d, "
                    "Range: %d",
                    count, o.nObjectId, o.fRangeX, o.fRangeY, o.fVelocityY, f, kmh, o.nLane, o.nRange));
  if (mem && settings::LoadShared(mem->RADAR_INFO_SAVE) == 1) {
    WriteRadarCsv(1, Fmt(text, "%s,%d, %03d,%03d,0,%06.2f,%06.2f,%06.2f,%06.2f, %d, %d, %d", time_text, 1,
                         o.nObjectId, o.nObjectId, o.fVelocityY, f, o.fRangeX, o.fRangeY, o.nLane, o.nRange, count));
  }

  // An object in the window triggers only from 10 km/h up and only while its id is not in m_sent,
  // so several reports inside the window give one trigger.
  if (lo <= y && y < hi && kmh >= 10 && !m_sent.Contains(b, o.nObjectId)) {
    bool clamped = false;
    const RadarSpeedTrigger trigger = radar::MakeSpeedTrigger(o.nLane, kmh, y, o.nObjectId, &clamped);
    OutputDebugString(Fmt(text, "Object_ID : %02d, Range_X : %6.2f, Range_Y : %6.2f, Velocity_Y : %6.2f/%6.2f/%d Lane : %d",
                          o.nObjectId, o.fRangeX, o.fRangeY, o.fVelocityY, f, kmh, o.nLane));
    // A single thread runs everything through camera 0, whichever the lane; otherwise the camera
    // matches the lane memory index.
    const int camera = s.ENF_THREAD_CNT == 1 ? 0 : (second_camera ? 1 : o.nLane - 1);
    if (settings::LoadShared(s.m_nDetectStart[camera]) == 1 && settings::LoadShared(s.m_bContImage[camera]) == 0) {
      SendTrigger(two ? 3 : 1, trigger, clamped, o.nObjectId, kmh, y);
      old_m_nTrackID[b] = o.nObjectId;
      // Remembered only after a send. While detection is stopped or continuous imaging is on, the
      // id stays unmarked, and the next report inside the window tries again.
      m_sent.Remember(b, o.nObjectId);
      const float list_ratio = two ? ratio2 : (o.nLane == 1 ? ratio1 : ratio2);
      OnDisplayUtelResult(o.nLane == 1 ? IDC_UT_LANE1_ROWS : IDC_UT_LANE2_ROWS, o, count, kmh, list_ratio, false);
    } else {
      OutputDebugString(Fmt(text,
                            two ? "<< m_pEnforceSet->m_nDetectStart[%d] == DETECTOR_END Darno Radar2 Send Return >>"
                                : "<< m_pEnforceSet->m_nDetectStart[%d] == DETECTOR_END Darno Radar Send Return >>",
                            settings::LoadShared(s.m_nDetectStart[camera])));
      NoteUndetected(b, o.nLane, o.nObjectId, kmh);
    }
  }
}
