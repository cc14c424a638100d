// The second UDP radar protocol: commands, answers and the object step.
#include <cmath>
#include <cstring>

#include "links/radar/udp_radar_link.h"
#include "platform/trace.h"
#include "settings/local_info_set.h"

using radar::Fmt;

// The unit number is chosen once here from RADAR_KIND and goes into each command below.
// DisplayConnectInfo and ReceiveObjectList read RADAR_KIND again for each datagram, so changing
// the setting on a live object alters what they expect but does not choose the unit number anew.
// settings is dereferenced here and must not be null.
CUtelRadarNewLink::CUtelRadarNewLink(CLocalInfoSet* settings, CRadarTriggerSink* sink, CFileManage* files,
                                     CRadarLists* lists, UdpRadarEndpoint endpoint)
    : CUdpRadarLink(0, settings, sink, files, lists, endpoint),
      m_nUnitId(settings->RADAR_KIND == 3 ? 0x56 : 1) {}

const char* CUtelRadarNewLink::DatagramTraceFormat() const {
  return "UT Receive %x %x %x %x %x %x %x %x %x %x %x %x %x %x %x %x %x --";
}

void CUtelRadarNewLink::CsvFolder(char* folder, size_t size, char* suffix, size_t suffix_size) const {
  std::snprintf(folder, size, "%s", "Radar");
  // The suffix becomes an empty string; the size test keeps a zero-length buffer from being
  // written.
  if (suffix_size > 0) suffix[0] = 0;
}

// ---------------------------------------------------------------------------------------
// Commands.

void CUtelRadarNewLink::UT_Connect() {
  const BYTE data[4] = {0, 0, 0, 0};
  SendFrame(m_nUnitId, udpradar::kConnect, data, 4, "UT_Connect %x %x %x %x");
}

void CUtelRadarNewLink::New_ConfigSend() {
  // The page is built from m_RadarUtNew on each send, so a repeated send carries the settings as
  // they are then.
  BYTE data[20];
  udpradar::BuildPage34(m_pEnforceSet->m_RadarUtNew, data);
  SendFrame(m_nUnitId, udpradar::kConfig, data, 20, "New_ConfigSend %x %x %x %x");
}

void CUtelRadarNewLink::UT_Status() {
  const BYTE data[1] = {0};
  SendFrame(m_nUnitId, udpradar::kStatus, data, 1, "UT_Status %x %x %x %x");
}

void CUtelRadarNewLink::UT_Start() {
  const BYTE data[1] = {0};
  SendFrame(m_nUnitId, udpradar::kStart, data, 1, "UT_Start %x %x %x %x");
}

void CUtelRadarNewLink::UT_Stop() {
  const BYTE data[1] = {0};
  SendFrame(m_nUnitId, udpradar::kStop, data, 1, "UT_Stop %x %x %x %x");
}

void CUtelRadarNewLink::UT_GET_Degree() { SendFrame(m_nUnitId, udpradar::kDegreeRequest, nullptr, 0, "UT_GET_Degree %x %x %x %x"); }

void CUtelRadarNewLink::UT_Right_Shift(int side) {
  // Only the low byte of side travels: 0x102 is sent as 0x02.
  const BYTE data[1] = {static_cast<BYTE>(side & 0xFF)};
  SendFrame(m_nUnitId, udpradar::kShiftRight, data, 1, "UT_Right_Shift %x %x %x %x");
}

void CUtelRadarNewLink::UT_LEFT_Shift(int side) {
  const BYTE data[1] = {static_cast<BYTE>(side & 0xFF)};
  SendFrame(m_nUnitId, udpradar::kShiftLeft, data, 1, "UT_LEFT_Shift %x %x %x %x");
}

void CUtelRadarNewLink::UT_Default_Degree() {
  const BYTE data[8] = {0xFF, 0, 0, 0, 0, 0, 0, 0};
  SendFrame(m_nUnitId, udpradar::kDegreeDefault, data, 8, "UT_GET_Degree %x %x %x %x");
}

// ---------------------------------------------------------------------------------------
// Connect sequence and answers.

void CUtelRadarNewLink::ConnectSequenceTick() {
  // A tick sends the command of the current step but does not advance it; Dispatch does that when
  // the matching answer arrives. An unanswered command is therefore sent again on the next tick.
  // Step 4, set by the start answer, falls to the default case and ends the timer.
  switch (nConnectStep.load()) {
    case 0: UT_Connect(); break;
    case 1: New_ConfigSend(); break;
    case 2: UT_Status(); break;
    case 3: UT_Start(); break;
    default:
      KillConnectTimer();
      OutputDebugString("<<< DETECTOR_START Xq Radar OK Start  >>> ");
      break;
  }
}

void CUtelRadarNewLink::TraceAnswer(const BYTE* f, int len, bool with_size) {
  // Zero-filled, so an answer shorter than seven bytes is traced with zeros instead of reading
  // past its end.
  BYTE b[7] = {};
  std::memcpy(b, f, static_cast<size_t>(len < 7 ? len : 7));
  char text[160];
  if (with_size) {
    Fmt(text, "Recv %x %x %x %x %x %x %x nConnectStep %d recvdataSize %d", b[0], b[1], b[2], b[3], b[4], b[5], b[6],
        nConnectStep.load(), len);
  } else {
    Fmt(text, "Recv %x %x %x %x %x %x %x nConnectStep %d", b[0], b[1], b[2], b[3], b[4], b[5], b[6],
        nConnectStep.load());
  }
  OutputDebugString(text);
  AddMessageText(text);
}

void CUtelRadarNewLink::Dispatch(const BYTE* f, int len) {
  char text[160];
  BYTE b[12] = {};
  // This padded copy serves the traces only; the handlers get the original f and len and do their
  // own length checks. The datagram must hold at least the command byte f[2].
  std::memcpy(b, f, static_cast<size_t>(len < 12 ? len : 12));
  switch (f[2]) {
    case udpradar::kConnectAnswer:
      TraceAnswer(f, len, true);
      // A connect answer with the wrong data count leaves the step alone and sends a stop, so at
      // step 0 the next tick tries to connect again.
      if (DisplayConnectInfo(f, len) == 1) {
        nConnectStep = 1;
      } else {
        UT_Stop();
      }
      break;
    case udpradar::kConfigAnswer:
      nConnectStep = 2;
      TraceAnswer(f, len, false);
      break;
    case udpradar::kStatusAnswer:
      nRadar_Alive = 1;
      DisplaySetupInfo(f, len);
      // Only step 2 may move to 3. Without the test, a status answer arriving after the start
      // answer would pull step 4 back to 3.
      if (nConnectStep.load() == 2) nConnectStep = 3;
      break;
    case udpradar::kStartAnswer:
      nConnectStep = 4;
      TraceAnswer(f, len, false);
      break;
    case udpradar::kDegreeAnswer:
      nRadar_Alive = 1;
      OutputDebugString(Fmt(text, "Recv %x %x %x %x %x %x %x %x %x %x %x %x", b[0], b[1], b[2], b[3], b[4], b[5], b[6],
                            b[7], b[8], b[9], b[10], b[11]));
      DisplayDegreeInfo(f, len);
      break;
    case udpradar::kStopAnswer:
    case udpradar::kShiftRightAnswer:
    case udpradar::kShiftLeftAnswer:
    case udpradar::kDegreeDefaultAnswer:
      Fmt(text, "Recv %x %x %x %x %x %x %x", b[0], b[1], b[2], b[3], b[4], b[5], b[6]);
      OutputDebugString(text);
      AddMessageText(text);
      break;
    case udpradar::kObjectReport:
      nRadar_Alive = 1;
      ReceiveObjectList(f, len);
      break;
    default:
      break;
  }
}

int CUtelRadarNewLink::DisplayConnectInfo(const BYTE* f, int len) {
  char text[96];
  // n is the data count the frame declares, while available is what the datagram really holds. A
  // field is read only if both cover it: with n = 9 and len = 11, available is 5, so the version
  // is read but the serial number is not.
  const int n = f[3];
  // Data bytes that lie inside the datagram (before its checksum and end bytes).
  const int available = len - 6;
  auto has = [&](int data_bytes) { return n >= data_bytes && available >= data_bytes; };
  // 0xFE stands in for a missing state byte. It matches neither state below, so the text stays
  // empty.
  const BYTE state = available >= 1 ? f[4] : 0xFE;
  if (state == 0) {
    Fmt(text, "연결상태 정상[%02x]", state);
  } else if (state == 0xFF) {
    Fmt(text, "연결상태 비정상[%02x]", state);
  } else {
    text[0] = 0;
  }
  OutputDebugString(text);
  AddMessageText(text);
  if (has(5)) {
    // The four bytes are joined highest first: 00 00 01 02 gives 258.
    const DWORD version = (static_cast<DWORD>(f[5]) << 24) | (static_cast<DWORD>(f[6]) << 16) |
                          (static_cast<DWORD>(f[7]) << 8) | f[8];
    if (m_pLists) m_pLists->SetControlText(IDC_UT_VERSION, Fmt(text, "%d", static_cast<int>(version)));
    AddMessageText(Fmt(text, "버젼 : %d", static_cast<int>(version)));
  }
  if (has(9)) {
    const DWORD serial = (static_cast<DWORD>(f[9]) << 24) | (static_cast<DWORD>(f[10]) << 16) |
                         (static_cast<DWORD>(f[11]) << 8) | f[12];
    if (m_pLists) m_pLists->SetControlText(IDC_UT_SERIAL, Fmt(text, "%d", static_cast<int>(serial)));
    AddMessageText(Fmt(text, "S/N : %d", static_cast<int>(serial)));
  }
  // The result rests on the declared count alone: exactly 9 for kind 3, otherwise exactly 5.
  // Neither the state byte nor the number of bytes received changes it. Dispatch advances the
  // connect sequence only on 1.
  const int expected = m_pEnforceSet->RADAR_KIND == 3 ? 9 : 5;
  return n == expected ? 1 : 0;
}

void CUtelRadarNewLink::DisplaySetupInfo(const BYTE* f, int len) {
  udpradar::SetupReport r{};
  // The data starts after four header bytes, and the six bytes taken off len are those four plus
  // the checksum and end bytes. If decoding fails, no value is shown and the controls keep their
  // old text.
  if (!udpradar::DecodeSetupReport(f + 4, len - 6, &r)) {
    AddMessageText("Setup report too short");
    return;
  }
  char text[128];
  AddMessageText(Fmt(text, "CFAR Threshold : %d", r.nCfar));
  AddMessageText(Fmt(text, "Tx Level control : %d", r.nTxLevel));
  AddMessageText(Fmt(text, "Height : %d", r.nHeight));
  AddMessageText(Fmt(text, "Number of lane : %d", r.nLanes));
  AddMessageText(Fmt(text, "WidthLane4[%d] WidthLane3[%d] WidthLane2[%d] WidthLane1[%d]", r.nWidth[3], r.nWidth[2],
                     r.nWidth[1], r.nWidth[0]));
  AddMessageText(Fmt(text, "Use Lane : %d", r.nUseLanes));
  AddMessageText(Fmt(text, "Angle Pitch : %5.1f", r.dPitch));
  AddMessageText(Fmt(text, "Angle Azimuth : %5.1f", r.dAzimuth));
  AddMessageText(Fmt(text, "1Lane offset : %4.1f", r.dOffset1));
  AddMessageText(Fmt(text, "2Lane offset : %4.1f", r.dOffset2));
  AddMessageText(Fmt(text, "Direction : %d", r.nDirection));
  AddMessageText(Fmt(text, "Detection Max : %d", r.nDetectMax));
  AddMessageText(Fmt(text, "Detection Min : %d", r.nDetectMin));
  AddMessageText(Fmt(text, "Detection Velocity : %d", r.nVelocity));
  AddMessageText(Fmt(text, "Radar Position : %d", r.nPosition));
  AddMessageText(Fmt(text, "Version : %d", static_cast<int>(r.dwVersion)));
  // The message lines above need no lists object; only the controls below do.
  if (!m_pLists) return;
  m_pLists->SetControlText(IDC_UT_PITCH, Fmt(text, "%5.1f", r.dPitch));
  m_pLists->SetControlText(IDC_UT_AZIMUTH, Fmt(text, "%5.1f", r.dAzimuth));
  m_pLists->SetControlText(IDC_UT_OFFSET1, Fmt(text, "%4.1f", r.dOffset1));
  m_pLists->SetControlText(IDC_UT_OFFSET2, Fmt(text, "%4.1f", r.dOffset2));
  m_pLists->SetControlText(IDC_UT_DIRECTION, Fmt(text, "%d", r.nDirection));
  m_pLists->SetControlText(IDC_UT_POSITION, Fmt(text, "%d", r.nPosition));
  m_pLists->SetControlText(IDC_UT_VERSION, Fmt(text, "%d", static_cast<int>(r.dwVersion)));
}

void CUtelRadarNewLink::DisplayDegreeInfo(const BYTE* f, int len) {
  if (!m_pLists) return;
  const int available = len - 6;
  for (int i = 0; i < 8; ++i) {
    // All eight fields are written whatever the length, with 255 for each missing byte. With len =
    // 10, available is 4, so fields 0 to 3 come from the frame and 4 to 7 get 255.
    const int index = i < available ? f[4 + i] : 255;
    m_pLists->SetControlText(kUtDegreeEdits[i], udpradar::DegreeText(index));
  }
}

void CUtelRadarNewLink::ReceiveObjectList(const BYTE* f, int len) {
  // The entry size is both the stride for walking the list and the layout choice passed to
  // DecodeObject, so the two must stay the same value.
  const int size = m_pEnforceSet->RADAR_KIND == 3 ? 14 : 10;
  ForEachObject(f, len, size, [this, size](const char* time_text, int i, const BYTE* entry, int count) {
    ProcessObject(time_text, i, size, entry, count);
  });
}

// ---------------------------------------------------------------------------------------
// The object step of the second protocol.

void CUtelRadarNewLink::ProcessObject(const char* time_text, int index, int size, const BYTE* entry, int count) {
  (void)index;
  CLocalInfoSet& s = *m_pEnforceSet;
  const CLocalMemorySet* mem = s.m_pLocalMemorySet;
  char text[512];
  const udpradar::UdpRadarObject o = udpradar::DecodeObject(entry, size);
  // Without shared memory both ratios are 1, so the speed passes unchanged, and no CSV row is
  // saved.
  const float ratio1 = mem ? settings::LoadShared(mem->RADAR_SPD_RATIO_1) : 1.0f;
  const float ratio2 = mem ? settings::LoadShared(mem->RADAR_SPD_RATIO_2) : 1.0f;
  // The lane's ratio corrects the speed: 50 with a ratio of 1.1 gives 55. Other lanes get 0 and
  // are dropped further down.
  const float f = o.nLane == 1 ? o.fVelocityY * ratio1 : o.nLane == 2 ? o.fVelocityY * ratio2 : 0.0f;
  const bool save = mem && settings::LoadShared(mem->RADAR_INFO_SAVE) == 1;
  char csv[320];
  // The row is built before the checks so that dropped objects can be saved with the same columns
  // as accepted ones.
  Fmt(csv, "%s,%d, %03d,%03d,0,%06.2f,%06.2f,%06.2f,%06.2f, %d, %d, %d, %d, %d", time_text, 1, o.nObjectId,
      o.nObjectId, o.fVelocityY, f, o.fRangeX, o.fRangeY, o.nLane, o.nRange, count, o.nCL, o.nCR);
  auto drop = [&](const char* message) {
    AddMessageText(message);
    if (save) WriteRadarCsv(1, csv);
  };

  if (o.nObjectId == 0) return drop("Object_ID == 0 return");
  if (o.nObjectId >= 100) return drop("Object_ID >= 100 return");
  // Past this point the lane is 1 or 2, which the index b = lane - 1 relies on.
  if (o.nLane != 1 && o.nLane != 2) {
    Fmt(text, "nUsedDCamCnt 1 - m_nLane %d return", o.nLane);
    OutputDebugString(text);
    return drop(text);
  }
  // With one camera, lane 2 is left out without a CSV row or message line, unlike the drops above.
  if (o.nLane == 2 && s.ENF_CAMERA_CNT == 1) {
    OutputDebugString("nUsedDCamCnt 1 - m_nLane 2 return");
    return;
  }
  const int b = o.nLane - 1;
  const int kmh = radar::WholeKmh(f);
  const RadarUtNewInfo& u = s.m_RadarUtNew;
  const int d = settings::LoadShared(o.nLane == 1 ? u.UT_DETECT_LENGTH : u.UT_DETECT_LENGTH2);
  const double lo = d - 1;
  const double hi = d + 1;
  // w is the upper limit for recording samples and top the one for triggering. Both default to hi;
  // mode 4 replaces them with the lane's own settings, while lo still follows the detect length.
  double w = hi;
  double top = hi;
  if (s.SPEED_AVG_CHECK == 4) {
    w = o.nLane == 1 ? s.SPEED_DATA_METER1 : s.SPEED_DATA_METER2;
    top = o.nLane == 1 ? s.RADAR_DETECT_LENGTH_SET : s.RADAR_DETECT_LENGTH_SET2;
  }
  const double y = o.fRangeY;

  // An object this far out counts as a new vehicle, so its id is cleared and may trigger again.
  // This must come before the m_sent lookup below, which would otherwise still see the earlier
  // vehicle's entry.
  if (y >= top + radar::kNewVehicleMargin) {
    m_sent.Forget(o.nObjectId);
    m_undetected.Forget(o.nObjectId);
  }

  // Sampling starts four below the trigger window. With d = 20 and the default limits, samples are
  // taken for 15 <= y < 21 and triggers for 19 <= y < 21.
  if (lo - 4 <= y && y < w) {
    // The lane's previous id is read before it is overwritten, because RecordSample is told
    // whether this is still the same object.
    const int old_id = old_m_nTrackID[b];
    RecordSample(b, o.nObjectId, o.nLane, o.nObjectId == old_id, f, o.fRangeY, old_id, o.fVelocityY);
    old_m_nTrackID[b] = o.nObjectId;
  }

  Fmt(text, "T:%d, O_ID: %02d, R_X: %6.2f, R_Y: %6.2f, V_Y: %6.2f/%6.2f/%d L: %d, R: %d, CL: %d, CR: %d", count,
      o.nObjectId, o.fRangeX, o.fRangeY, o.fVelocityY, f, kmh, o.nLane, o.nRange, o.nCL, o.nCR);
  if (o.nLane == 1) {
    AddTrackText1(text);
  } else {
    AddTrackText2(text);
  }
  if (save) WriteRadarCsv(1, csv);

  const bool sent_before = m_sent.Contains(b, o.nObjectId);
  const int list = o.nLane == 1 ? IDC_UT_LANE1_ROWS : IDC_UT_LANE2_ROWS;
  const float list_ratio = o.nLane == 1 ? ratio1 : ratio2;
  const bool cl_cr = true;
  // One trigger per id: the object must be inside the window, at 10 or more, and not yet sent.
  if (lo <= y && y < top && kmh >= 10 && !sent_before) {
    bool clamped = false;
    const RadarSpeedTrigger trigger = radar::MakeSpeedTrigger(o.nLane, kmh, y, o.nObjectId, &clamped);
    OutputDebugString(Fmt(text,
                          "Object_ID : %02d, Range_X : %6.2f, Range_Y : %6.2f, Velocity_Y : %6.2f/%6.2f/%d Lane : %d "
                          "CL : %d, CR : %d",
                          o.nObjectId, o.fRangeX, o.fRangeY, o.fVelocityY, f, kmh, o.nLane, o.nCL, o.nCR));
    if (settings::LoadShared(s.m_nDetectStart[0]) == 1 && settings::LoadShared(s.m_bContImage[0]) == 0) {
      SendTrigger(1, trigger, clamped, o.nObjectId, kmh, y);
      // The id is remembered only once a trigger has been sent. When detection is off or
      // continuous imaging is on, it stays unsent, so a later report inside the window can still
      // trigger.
      m_sent.Remember(b, o.nObjectId);
      OnDisplayUtelResult(list, o, count, kmh, list_ratio, cl_cr);
    } else {
      OutputDebugString("<< m_pEnforceSet->m_nDetectStart == DETECTOR_END UT Radar Send Return >> ");
      NoteUndetected(b, o.nLane, o.nObjectId, kmh);
    }
  } else if (lo <= y && y < hi && kmh < 10 && !sent_before) {
    // Slower objects are displayed but neither sent nor remembered, so they can still trigger if
    // they reach 10 within the window. The upper limit here is hi, even in mode 4.
    OnDisplayUtelResult(list, o, count, kmh, list_ratio, cl_cr);
  }
}
