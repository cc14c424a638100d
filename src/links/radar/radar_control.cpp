/*
 * Reads a radar on a serial port and turns the objects it reports into stored samples and speed
 * triggers. The receive thread waits for bytes, cuts them into frames by their start and end
 * bytes, checks each frame and handles its objects one by one; when the port is lost it reopens
 * the port itself. A second thread writes queued frames to the same port. m_csPort guards opening,
 * closing, reading and writing, and m_csTx guards the send ring. Prepare has to run before bytes
 * are fed, because it attaches the records and resets the frame parser.
 */
#include "links/radar/radar_control.h"

#include <cmath>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/trace.h"
#include "settings/local_info_set.h"

using radar::Fmt;

namespace {

constexpr BYTE kStart[4] = {0xCA, 0xCB, 0xCC, 0xCD};

}  // namespace

CRadarControl::CRadarControl(CLocalInfoSet* settings, CRadarTriggerSink* sink, CRadarMainView* view,
                             CFileManage* files)
    : m_pEnforceSet(settings), m_pSink(sink), m_pVehicleView(view), m_pFileManage(files) {}

CRadarControl::~CRadarControl() {
  // An exception that left a destructor would end the program, so it is caught and only traced.
  try {
    Stop();
  } catch (...) {
    OutputDebugString("[MainRadar] Try catch Radar ~CRadarControl() \n");
  }
}

void CRadarControl::Prepare() {
  if (e_RadarProcessMMF == nullptr) OpenRadarProcessInfo();
  // Without an open mapping the size is 0, so no block exists and later record writes return false
  // instead of touching memory.
  m_records.Attach(e_RadarProcessMMF, m_hRadarProcessInfo ? m_hRadarProcessInfo->nSize : 0);
  for (int j = 0; j < 2; ++j) {
    old_m_nTrackID[j] = 0;
    m_nSampleCount[j] = 0;
  }
  m_sent.Clear();
  m_nCount = 0;
  m_nState = 1;
}

BOOL CRadarControl::Start() {
  Prepare();
  const CCcuConfigSet* ccu = m_pEnforceSet->m_pCcuConfigSet;
  // Without a configuration the port name is empty, which OpenRadarPort turns down, so Start
  // returns 0 and logs the error line.
  const std::string port = ccu ? ccu->RADAR_PORT : "";
  const BOOL ok = OpenRadarPort(port.c_str());
  char text[128];
  Fmt(text, ok ? "[MainRadar] >>> Radar comm port open : %s >>> \n" : "[MainRadar] >>> ERROR Radar comm port open : %s >>> \n",
      port.c_str());
  OutputDebugString(text);
  Log(text);
  return ok;
}

void CRadarControl::Stop() {
  // The event wakes the sender out of its wait so that it sees the stop request soon. The port is
  // closed after both threads were told to stop, because the receive thread could otherwise store
  // a newly opened handle in Reopen.
  m_txThread.RequestStop();
  m_txReady.Set();
  m_rxThread.Stop();
  m_txThread.Stop();
  std::lock_guard<std::mutex> lock(m_csPort);
  if (const HCOMM port = m_hComPort.load()) m_SerialComm.ClosePort(port);
  m_hComPort = NULL_HCOMM;
}

BOOL CRadarControl::OpenRadarPort(const char* port_name) {
  if (port_name == nullptr || *port_name == 0) return 0;
  if (m_rxThread.running()) return 0;
  const HCOMM port = m_SerialComm.OpenPort(port_name, kBaud, 8, ONESTOPBIT, NOPARITY, 2);
  if (!port) return 0;
  m_strDevice = port_name;
  // The handle is stored before the thread starts; the thread body would take an empty handle for
  // a lost port and go straight to Reopen, which also relies on m_strDevice.
  m_hComPort = port;
  if (!m_rxThread.Start([this](platform::StopToken& token) { ReceiveThreadBody(token); }, "RadarControl")) {
    std::lock_guard<std::mutex> lock(m_csPort);
    m_SerialComm.ClosePort(port);
    m_hComPort = NULL_HCOMM;
    char text[64];
    CSerialComm::ReportError(Fmt(text, "THD: GetLastError : %d[%d]", 0, port.fd));
    return 0;
  }
  m_txThread.Start([this](platform::StopToken& token) { SendThreadBody(token); }, "RadarSend");
  return 1;
}

// ---------------------------------------------------------------------------------------
// Receive thread.

void CRadarControl::ReceiveThreadBody(platform::StopToken& token) {
  try {
    // A negative event means the port failed and leads to Reopen, 0 means nothing arrived and only
    // lets the loop look at the stop token again, and a positive one leads to a read. Reopen
    // returns false only on a stop request, which ends the loop.
    while (!token.stop_requested()) {
      const HCOMM port = m_hComPort.load();
      if (!port) {
        OutputDebugString("[MainRadar] Radar pCtrlDtu->m_hComPort == NULL \n");
        if (!Reopen(token)) break;
        continue;
      }
      const int event = m_SerialComm.WaitCommEvent(port, 200);
      if (event < 0) {
        if (!Reopen(token)) break;
        continue;
      }
      if (event == 0) continue;
      if (!token.SleepOrStop(20)) break;  // let a burst arrive whole
      ReceivedRadarControlValue();
    }
  } catch (...) {
    OutputDebugString("[MainRadar] Try catch Radar RadarControlThread \n");
  }
}

bool CRadarControl::Reopen(platform::StopToken& token) {
  char text[200];
  {
    // The lock keeps a write on the send thread from using the handle while it is closed. Once the
    // handle is empty the sender leaves its entries in the queue.
    std::lock_guard<std::mutex> lock(m_csPort);
    if (const HCOMM port = m_hComPort.load()) m_SerialComm.ClosePort(port);
    m_hComPort = NULL_HCOMM;
  }
  auto notice = [&] {
    uint32_t count = 0;
    // The report limiter covers the trace, the log line and the watchdog message together, so a
    // long outage does not repeat them at every attempt.
    if (!m_lostReport.Due(&count)) return;
    Fmt(text, "[MainRadar] >>> ERROR Radar comm port lost : %s, reopening [%u] >>> \n", m_strDevice.c_str(), count);
    OutputDebugString(text);
    Log(text);
    radar::NotifyWatchdog(radar::kWatchdogLinkStopped);
  };
  notice();
  DWORD wait = kReopenFirstWaitMs;
  for (int attempt = 1;; ++attempt) {
    if (!token.SleepOrStop(wait)) return false;
    const HCOMM port = m_SerialComm.OpenPort(m_strDevice.c_str(), kBaud, 8, ONESTOPBIT, NOPARITY, 2);
    if (port) {
      {
        std::lock_guard<std::mutex> lock(m_csPort);
        m_hComPort = port;
      }
      m_lostReport.Reset();
      ++m_nReopens;
      // A frame cut by the loss starts over.
      m_nCount = 0;
      m_nState = 1;
      Fmt(text, "[MainRadar] >>> Radar comm port reopened : %s (try %d) >>> \n", m_strDevice.c_str(), attempt);
      OutputDebugString(text);
      Log(text);
      return true;
    }
    // The wait doubles after each failed attempt until it reaches kReopenLastWaitMs and then stays
    // there.
    wait = wait * 2 > kReopenLastWaitMs ? kReopenLastWaitMs : wait * 2;
    notice();
  }
}

void CRadarControl::ReceivedRadarControlValue() {
  BYTE data[kBufferSize];
  DWORD count = 0;
  {
    std::lock_guard<std::mutex> lock(m_csPort);
    const HCOMM port = m_hComPort.load();
    if (!port || !m_SerialComm.ReadPort(port, data, sizeof(data), &count)) return;
  }
  // Parsing runs after the port lock is released, since handling an object may write files and
  // wait for another window, and the send thread would be held up meanwhile.
  FeedRadarBytes(data, static_cast<int>(count));
}

// The state and the partial frame live in members, so a frame may be split over several reads and
// one read may hold several frames. States 1 to 4 match the start bytes, and states 5 to 8 store
// everything while they look for 0xEA, 0xEB, 0xEC and 0xED in that order.
void CRadarControl::FeedRadarBytes(const BYTE* data, int length) {
  for (int i = 0; i < length; ++i) {
    const BYTE b = data[i];
    switch (m_nState) {
      case 1:
        if (b == 0xCA) {
          m_nCount = 0;
          m_byBuffer[m_nCount++] = b;
          m_nState = 2;
        }
        break;
      case 2:
      case 3:
      case 4:
        // The state number selects the expected byte: state 2 wants kStart[1], 0xCB, and state 4
        // wants kStart[3], 0xCD, after which state 5 begins.
        if (b == kStart[m_nState - 1]) {
          m_byBuffer[m_nCount++] = b;
          ++m_nState;
        } else {
          m_nState = 1;
        }
        break;
      case 5:
        m_byBuffer[m_nCount++] = b;
        if (b == 0xEA) m_nState = 6;
        break;
      case 6:
        m_byBuffer[m_nCount++] = b;
        if (b == 0xEB) m_nState = 7;
        break;
      case 7:
        m_byBuffer[m_nCount++] = b;
        if (b == 0xEC) m_nState = 8;
        break;
      case 8:
        m_byBuffer[m_nCount++] = b;
        if (b == 0xED) {
          m_nFrameLength = m_nCount;
          if (std::memcmp(m_byBuffer, kStart, 4) == 0) {
            ReceivedRadarFrame(m_byBuffer, m_nFrameLength);
          } else {
            OutputDebugString("ReceivedRadarControlValue error");
          }
          m_nCount = 0;
          m_nState = 1;
        }
        break;
      default:
        m_nState = 1;
        break;
    }
    // Checked after each byte, so the next store stays inside the buffer. A frame that ends
    // exactly on the last byte has already been handled and has set the count to 0.
    if (m_nCount >= kBufferSize) {
      // A frame longer than the buffer is dropped.
      ++m_nFramesRefused;
      m_nCount = 0;
      m_nState = 1;
    }
  }
}

void CRadarControl::ReceivedRadarFrame(const BYTE* frame, int n) {
  char text[128];
  if (frame == nullptr || n < kMinFrame) {
    ++m_nFramesRefused;
    OutputDebugString(Fmt(text, "[MainRadar] >>> ERROR Read Serial Radar= Size:%d < 31 \n", n));
    return;
  }
  const int status = CSerialComm2::CheckXorSum(n, frame);
  if (status != 0) {
    ++m_nFramesRefused;
    OutputDebugString(Fmt(text, "[MainRadar] ERROR DTU Frame status = status :%d", status));
    return;
  }
  // A frame of the minimum size carries no objects; it is valid and is not counted as refused.
  if (n == kMinFrame) return;
  // The time is taken once, so all objects of a frame carry the same time text.
  const std::string time_text = radar::TimeText();
  // The division ignores a remainder too short for a whole object. The objects start at byte 26 of
  // the frame.
  const int m = (n - kMinFrame) / kObjectSize;
  for (int k = 1; k <= m; ++k) ProcessRadarObject(time_text.c_str(), k, frame + 26 + kObjectSize * (k - 1));
}

// ---------------------------------------------------------------------------------------
// The per-object step.

CRadarControl::Object CRadarControl::DecodeObject(const BYTE* o) {
  uint64_t w = 0;
  // Bytes 3 to 10 form one 64-bit word, first byte highest, and the fields are cut from it by
  // shift and mask, so the object must have at least 11 bytes. The id takes the top 6 bits and
  // ranges from 0 to 63.
  for (int i = 3; i <= 10; ++i) w = (w << 8) | o[i];
  Object r{};
  r.id = static_cast<int>(w >> 58);
  r.id0 = static_cast<int>((w >> 50) & 0xFF);
  r.v1 = (1024.0 - static_cast<double>((w >> 39) & 0x7FF)) * 0.1 * 3.6;
  // The raw value counts down from 1024 in steps of 0.1 m/s, and 3.6 converts to km/h: 774 gives
  // 250 steps, 25 m/s or 90 km/h. Values above 1024 come out negative.
  r.v2 = (1024.0 - static_cast<double>((w >> 28) & 0x7FF)) * 0.1 * 3.6;
  // The offset of 8192 lets this range go to both sides of 0: raw 8242 gives 3.2 and raw 8142
  // gives -3.2. The other range has no offset, so raw 625 gives 40 m.
  r.range_y = (static_cast<double>((w >> 14) & 0x3FFF) - 8192.0) * 0.064;
  r.range_x = static_cast<double>(w & 0x1FFF) * 0.064;
  return r;
}

void CRadarControl::Trace(const char* text, bool gated) {
  const CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
  // Gated text appears only while the shared debug switch is on, and is dropped when the settings
  // block is absent.
  if (!gated || (mem && settings::LoadShared(mem->bDebugView))) OutputDebugString(text);
}

void CRadarControl::Notice(uintptr_t code, const char* text) {
  // This waits on the calling thread for the viewer's answer, at most kNoticeTimeoutMs, and a
  // failure is ignored.
  radar::SendTextToWindow(kRadarViewerTitle, code, text, kNoticeTimeoutMs);
}

void CRadarControl::Log(const char* text) { radar::SystemLog(m_pFileManage, text); }

void CRadarControl::ProcessRadarObject(const char* time_text, int k, const BYTE* object) {
  if (object == nullptr) return;
  CLocalInfoSet& s = *m_pEnforceSet;
  const CLocalMemorySet* mem = s.m_pLocalMemorySet;
  char text[512];
  const Object o = DecodeObject(object);

  int lane = -1;
  // Each lane includes its start and excludes its end, so adjoining lanes do not both claim a
  // border value. If the ranges overlap, lane 1 wins.
  if (settings::LoadShared(s.RADAR_LANE_1_S) <= o.range_y && o.range_y < settings::LoadShared(s.RADAR_LANE_1_E)) {
    lane = 1;
  } else if (settings::LoadShared(s.RADAR_LANE_2_S) <= o.range_y && o.range_y < settings::LoadShared(s.RADAR_LANE_2_E)) {
    lane = 2;
  }

  // The line is written ahead of the id and lane checks, so the CSV also holds objects that are
  // skipped below, with lane -1 where none matched. The file name changes every hour.
  if (mem && settings::LoadShared(mem->RADAR_INFO_SAVE) == 1) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char path[160];
    Fmt(path, "d:/System_Log/%d/%04d%02d%02d%02d_Aanlysis_spd_MCRT_Radar.csv", t.wYear, t.wYear, t.wMonth, t.wDay,
        t.wHour);
    Fmt(text, "%s,%d, %03d,%03d,%06.2f,%06.2f,%06.2f,%06.2f, %d", time_text, k, o.id, o.id0, o.v1, o.v2, o.range_y,
        o.range_x, lane);
    radar::AppendCsvLine(path, text);
  }

  if (o.id == 0) {
    Trace(Fmt(text, "Object_ID[%02d] == 0  nData_RadarLane[%d] return ", o.id, lane), true);
    return;
  }
  if (lane == -1) {
    Fmt(text, "Object_ID[%02d]  Range_Y[%06.2f] nData_RadarLane[%d] == -1 return ", o.id, o.range_y, lane);
    Trace(text, true);
    Notice(kRadarNoticeNoLane, text);
    return;
  }

  const int j = lane - 1;
  const int d = settings::LoadShared(lane == 1 ? s.RADAR_DETECT_LENGTH_SET : s.RADAR_DETECT_LENGTH_SET2);
  // With a detection length of 30, top is 31 and lo is 29: triggers are sent from 29 m up to but
  // not including 31 m, and samples are stored from 25 m up to the same limit.
  const double top = d + 1;
  const double lo = d - 1;
  const int kmh = radar::WholeKmh(o.v2);

  // Ids have only 6 bits and come back for other vehicles. With a length of 30, an id seen at 41 m
  // or farther counts as new and may trigger again.
  if (o.range_x >= top + radar::kNewVehicleMargin) {
    m_sent.Forget(o.id);
    if (m_nUndetectedId[j] == o.id) m_nUndetectedId[j] = 0;
  }

  if (kmh >= 35 && lo - 4 <= o.range_x && o.range_x < top) {
    // old_m_nTrackID changes only when a trigger is sent. Reports before that restart the record
    // at sample 1, and later reports of the same id append samples 2, 3 and so on.
    if (o.id == old_m_nTrackID[j]) {
      ++m_nSampleCount[j];
    } else {
      int previous = 0;
      m_records.Reset(j, o.id, &previous);
      m_nSampleCount[j] = 1;
    }
    // The sample is stored before the trigger goes out, so a receiver that looks up the record
    // finds the current report in it. The call fails only when the block is missing, and that is
    // logged at a limited rate.
    if (!m_records.Write(j, o.id, lane, m_nSampleCount[j], static_cast<float>(o.v2), static_cast<float>(o.range_x),
                         m_nSampleCount[j])) {
      uint32_t count = 0;
      if (m_missingBlockReport.Due(&count)) {
        Log(Fmt(text, "[MainRadar] no RADARPROCESSINFO block %d for lane %d [%u]", j, lane, count));
      }
    }
  }

  // The trigger needs just 10 km/h, while samples need 35. The memory of sent ids keeps later
  // reports inside the window from triggering the same vehicle again.
  if (o.range_x < top && o.range_x >= lo && kmh > 9 && !m_sent.Contains(j, o.id)) {
    bool clamped = false;
    const RadarSpeedTrigger trigger = radar::MakeSpeedTrigger(lane, kmh, o.range_x, o.id, &clamped);
    // The decoded speed can reach 368.64 km/h, which rounds to 369 and is sent as 255; the log
    // line keeps the value before the cut.
    if (clamped) {
      uint32_t count = 0;
      if (m_clampReport.Due(&count)) {
        Log(Fmt(text, "[MainRadar] object %d speed %d km/h distance %.2f m sent as %d km/h %d m [%u]", o.id, kmh,
                o.range_x, trigger.bySpeed, trigger.byDistance, count));
      }
    }
    Trace(Fmt(text, "%s,%d, %03d,%03d,%06.2f,%06.2f,%06.2f,%06.2f, %d, %06.2f < %02d.%02d > %06.2f, old_m_nTrackID[%d]",
              time_text, k, o.id, o.id0, o.v1, o.v2, o.range_y, o.range_x, lane, top, trigger.byDistance,
              trigger.byDistanceCm, lo, old_m_nTrackID[j]),
          true);
    // With one enforcement thread both lanes follow the detection state of camera 0; otherwise
    // each lane follows its own.
    const int camera = s.ENF_THREAD_CNT == 1 ? 0 : lane - 1;
    if (settings::LoadShared(s.m_nDetectStart[camera]) == 1) {
      if (m_pSink) m_pSink->SendSpeedTrigger(1, trigger);
      if (m_pVehicleView) {
        if (lane == 1) {
          m_pVehicleView->DisplayRadarTargetText(o.id, o.range_y, o.range_x);
        } else {
          m_pVehicleView->DisplayRadarTargetTextTwo(o.id, o.range_y, o.range_x);
        }
      }
      // Set only after the trigger was handed over. From here on further reports extend the record
      // instead of restarting it, and m_sent blocks a second trigger.
      old_m_nTrackID[j] = o.id;
      m_sent.Remember(j, o.id);
      Fmt(text,
          "Object_ID : %02d, Object_0_ID : %02d, Range_Y : %6.3f , Range_X : %6.3f, Spd : %d/%3.1f, Lane : %d , "
          "old_m_nTrackID[%02d] Send ",
          o.id, o.id0, o.range_y, o.range_x, kmh, o.v2, lane, old_m_nTrackID[j]);
      Trace(text, true);
      Notice(lane == 1 ? kRadarNoticeLane1 : kRadarNoticeLane2, text);
    } else {
      // Neither old_m_nTrackID nor m_sent changes on this path, so the vehicle can still trigger
      // if detection starts while it is in the window.
      Trace("<< m_pEnforceSet->m_nDetectStart == DETECTOR_END Radar Send Return >> ", false);
      // A vehicle that crosses the trigger line while its camera does not detect (its
      // set-up runs again at the day or night switch) gets a line, once, not lost unseen.
      if (m_nUndetectedId[j] != o.id) {
        m_nUndetectedId[j] = o.id;
        Log(Fmt(text, "[MainRadar] lane %d object %d (speed %d) crossed the trigger line while its camera does not detect",
                lane, o.id, kmh));
      }
    }
  }
}

// ---------------------------------------------------------------------------------------
// Send path.

bool CRadarControl::PushRadarSendQueue(int kind, int length, const BYTE* data) {
  char text[96];
  // The length has to fit the fixed array of a ring entry. Zero is accepted, and the data is
  // copied, so the caller may reuse its buffer afterwards.
  if (data == nullptr || length < 0 || length > static_cast<int>(sizeof(RadarTxEntry::byData))) {
    ++m_nSendRefused;
    Log(Fmt(text, "[MainRadar] Radar send refused: %d bytes", length));
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(m_csTx);
    // A full ring refuses the new entry and keeps those already waiting.
    if (m_nTxCount == kTxSlots) {
      ++m_nSendRefused;
      uint32_t count = 0;
      if (m_txFullReport.Due(&count)) Log(Fmt(text, "[MainRadar] Radar send queue full, refused [%u]", count));
      return false;
    }
    RadarTxEntry& e = m_tx[m_nTxWrite];
    e.nKind = kind;
    e.nLength = length;
    e.nDelay = 10;
    std::memcpy(e.byData, data, static_cast<size_t>(length));
    m_nTxWrite = (m_nTxWrite + 1) % kTxSlots;
    ++m_nTxCount;
    OutputDebugString(Fmt(text, "Radar[%d] S: %d, e: %d", kind, m_nTxWrite, m_nTxRead));
  }
  m_txReady.Set();
  return true;
}

void CRadarControl::SendThreadBody(platform::StopToken& token) {
  while (!token.stop_requested()) {
    RadarTxEntry e{};
    bool have = false;
    {
      std::lock_guard<std::mutex> lock(m_csTx);
      // Entries are taken only while the port is open, so they wait out a reopen. The copy is made
      // under the lock and written after it is released, which lets other threads queue meanwhile.
      if (m_nTxCount > 0 && PortOpen()) {
        e = m_tx[m_nTxRead];
        m_nTxRead = (m_nTxRead + 1) % kTxSlots;
        --m_nTxCount;
        have = true;
      }
    }
    if (!have) {
      // The wait is limited because a reopened port does not set the event; the loop has to look
      // again by itself.
      m_txReady.Wait(100);
      continue;
    }
    // Only kinds 1 and 2 reach the port, followed by the entry's own delay. Any other kind is
    // taken off the ring unsent after a 20 ms pause.
    if (e.nKind == 1 || e.nKind == 2) {
      WriteRadarFrame(e.byData, e.nLength);
      if (!token.SleepOrStop(static_cast<DWORD>(e.nDelay))) break;
    } else if (!token.SleepOrStop(20)) {
      break;
    }
  }
}

BOOL CRadarControl::WriteRadarFrame(const BYTE* data, int length) {
  // The trace text is built before the port lock is taken, so the lock covers just the write.
  std::string line = "[MainRadar] Write Radar [" + std::to_string(length) + "]-";
  char hex[8];
  for (int i = 0; i < length; ++i) line += Fmt(hex, "[%02x]", data[i]);
  OutputDebugString(line.c_str());
  std::lock_guard<std::mutex> lock(m_csPort);
  const HCOMM port = m_hComPort.load();
  if (!port) return 0;
  DWORD written = 0;
  return m_SerialComm.WritePort(port, data, static_cast<DWORD>(length), &written);
}
