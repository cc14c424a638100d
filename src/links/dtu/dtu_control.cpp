// The DTU object and its transport: construction, the four links with their ports,
// receive and send threads and send queues, the frame checks and the opcode dispatch.
#include "links/dtu/dtu_control.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "links/dtu/dtu_text.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "services/comm_thread.h"
#include "services/file_manage.h"
#include "services/link_frame.h"
#include "settings/local_info_set.h"

using dtu::Fmt;

namespace {

// Log tags and texts of the four links.
struct LinkTexts {
  // Also names the link in the noise, vehicle-frame and reopen messages, which are shared by all
  // links and take the tag as their first argument.
  const char* tag;
  const char* short_frame;   // length, frame
  const char* frame_status;  // CheckFrame result
  const char* good_frame;    // length, opcode (links 1 and 3 only)
  // Used together with receive_label, and only where good_frame is set; the table leaves all three
  // null for the links whose good frames are not traced.
  const char* hex_prefix;
  const char* receive_label;
  const char* opcode_error;
  const char* parser_fault;
  const char* port_null;
  const char* thread_fault;
  const char* open_ok;
  const char* open_error;
};

// Indexed from 0, while the texts and port numbers count from 1, so entry 2 speaks of DTU3. The
// entries are format strings: their placeholders must keep the number, order and types of the
// arguments passed where each is used, such as an int and then a string for short_frame.
constexpr LinkTexts kLinkTexts[CDtuControl::kLinkCount] = {
    {"[MainDtu]", "[MainDtu] >>> ERROR Read Serial DTU= Size:%d[%s] \n", "[MainDtu] ERROR DTU Frame status = status :%d",
     "[MainDtu] Read Serial DTU = Size:%d[OpCode %x] \n", "[MainDtu] %s[%d]-", "Receive DTU ",
     "[MainDtu] Read Serial DTU OPCode Error = %x \n", "Try catch DTU ReceivedDtuControlValue \n",
     "[MainDtu] Dtu pCtrlDtu->m_hComPort == NULL \n", "[MainDtu] Try catch Dtu DtuControlThread \n",
     "[MainDtu] >>> DTU comm port1 open : %s >>> \n", "[MainDtu] >>> ERROR DTU comm port1 open : %s >>> \n"},
    {"[MainDtu2]", "[MainDtu2] >>> ERROR Read Serial DTU2= Size:%d[%s] \n",
     "[MainDtu2] ERROR DTU2 Frame status = status :%d", nullptr, nullptr, nullptr,
     "[MainDtu2] Read Serial DTU2 OPCode Error = %x \n", "Try catch DTU2 ReceivedDtuControlValue2 \n",
     "[MainDtu2] Dtu pCtrlDtu->m_hComPort2 == NULL \n", "[MainDtu2] Try catch Dtu DtuControlThread2 \n",
     "[MainDtu2] >>> DTU comm port2 open : %s >>> \n", "[MainDtu2] >>> ERROR DTU comm port2 open : %s >>> \n"},
    {"[MainDtu3]", "[MainDtu3] >>> ERROR Read Serial DTU3= Size:%d[%s] \n",
     "[MainDtu3] ERROR DTU3 Frame status = status :%d", "[MainDtu3] Read Serial DTU3 = Size:%d[OpCode %x] \n",
     "[MainDtu3] %s[%d]-", "Receive DTU3 ", "[MainDtu3] Read Serial DTU3 OPCode Error = %x \n",
     "Try catch DTU3 ReceivedDtuControlValue3 \n", "[MainDtu3] Dtu pCtrlDtu->m_hComPort3 == NULL \n",
     "[MainDtu3] Try catch Dtu DtuControlThread3 \n", "[MainDtu3] >>> DTU comm port3 open : %s >>> \n",
     "[MainDtu3] >>> ERROR DTU comm port3 open : %s >>> \n"},
    {"[MainDtu4]", "[MainDtu4] >>> ERROR Read Serial DTU4= Size:%d[%s] \n",
     "[MainDtu4] ERROR DTU4 Frame status = status :%d", nullptr, nullptr, nullptr,
     "[MainDtu4] Read Serial DTU4 OPCode Error = %x \n", "Try catch DTU4 ReceivedDtuControlValue4 \n",
     "[MainDtu4] Dtu pCtrlDtu->m_hComPort4 == NULL \n", "[MainDtu4] Try catch Dtu DtuControlThread4 \n",
     "[MainDtu4] >>> DTU comm port4 open : %s >>> \n", "[MainDtu4] >>> ERROR DTU comm port4 open : %s >>> \n"},
};

// Guards the per-link arrays; callers that accept a link number from outside test it before
// indexing.
bool ValidLink(int link) { return link >= 0 && link < CDtuControl::kLinkCount; }

// Opcodes that a link's send thread writes; the others are taken from the queue and
// dropped (among them the answers to 0x35 and 0x36).
bool LinkWrites(int link, int opcode) {
  // The links with index 1 and 3 carry nothing but 0x23 outward, which matches ParseFrame, where
  // 0x23 is also the one opcode they accept inward.
  if (link == 1 || link == 3) return opcode == 0x23;
  switch (opcode) {
    case 0x01: case 0x02:
    case 0x11: case 0x12: case 0x13: case 0x14: case 0x15: case 0x16: case 0x17: case 0x18: case 0x19:
    case 0x21: case 0x22: case 0x23:
    case 0x31: case 0x32: case 0x33: case 0x34:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Shared memory, queues and the noise reporter are set up before Start may run, because Start
// launches threads that use them. With any start mode other than kNow no port is opened here, and
// the owner has to call Start itself.
CDtuControl::CDtuControl(CLocalInfoSet* settings, CPointGreyClass* camera_driver, CDtuInOutList* inout_list,
                         CDtuMainView* main_view, CFileManage* file_manage, CLaneLogDlg* lane_log,
                         CCommThreadLink* poller_link, HWND main_window, HWND tracking_window, StartMode start)
    : m_pEnforceSet(settings),
      m_pPointGrey(camera_driver),
      m_pDtuInOutDlg(inout_list),
      m_pVehicleView(main_view),
      m_pFileManage(file_manage),
      m_pLaneLogDlg(lane_log),
      m_pCommThreadLink(poller_link),
      m_hMainWnd(main_window),
      m_hTrackingWnd(tracking_window),
      m_rxAssembler([this](int link, const BYTE* frame, int length) {
        // Each completed frame goes to the parser with the number of its link, so form and link
        // are equal on this path.
        switch (link) {
          case 0: ReceivedDtuControlValue(0, frame, length); break;
          case 1: ReceivedDtuControlValue2(1, frame, length); break;
          case 2: ReceivedDtuControlValue3(2, frame, length); break;
          case 3: ReceivedDtuControlValue4(3, frame, length); break;
        }
      }) {
  OpenProcessQueueInfo();
  OpenLocalTrafficInfo();
  OpenVehicleQueueInfo();
  OpenCameraDtuInfo();
  OpenLocalStatusInfo();
  OpenTrackShareInfo();
  OpenDtuEventInfo();
  OpenDtuStatusInfo();
  // Whole records that fit into the mapping, rounded down: a mapping of two and a half records
  // counts as 2. Without a mapping the count is 0 and DtuRecord hands out its spare records.
  m_nDtuRecords = (e_DtuStatusMMF && m_hDtuStatusInfo) ? GetShareMemSize(m_hDtuStatusInfo) / sizeof(DtuSetData) : 0;

  InitDtuTxQueues();
  m_rxAssembler.SetNoiseReporter([this](int link) {
    if (!ValidLink(link)) return;
    uint32_t count = 0;
    // Due decides whether a line is written now and supplies the count for it, so a noisy line
    // does not flood the log.
    if (!m_noiseReport[link].Due(&count)) return;
    char text[160];
    LogAll(Fmt(text, "%s >>> DTU comm port%d line noise : %u broken frames or stray bytes dropped >>> \n",
               kLinkTexts[link].tag, link + 1, count));
  });
  // No handle exists yet; a null handle is what the send thread, the writers and the readers take
  // as a closed port.
  for (int link = 0; link < kLinkCount; ++link) {
    m_bRunFlag[link] = 1;
    m_rxAssembler.ResetLink(link);
    m_hComPort[link] = NULL_HCOMM;
  }

  if (start == StartMode::kNow) Start();
}

// Works once per object. The started mark is set before the settings are looked at, so a call made
// without settings or in simulation mode uses up the one start: no ports, no startup frames and no
// image regions follow from a later call.
void CDtuControl::Start() {
  if (m_bStarted) return;
  m_bStarted = true;
  if (m_pEnforceSet == nullptr || m_pEnforceSet->SINULATION_MODE == 1) return;
  OpenLinks();
  SendStartupFrames();
  ComputeImageRegions();
}

// Threads must have ended before the members they use are destroyed, hence StopLinks here. The
// catch keeps an exception from leaving the destructor, which would terminate the process.
CDtuControl::~CDtuControl() {
  try {
    StopLinks();
  } catch (...) {
    OutputDebugString("[MainDtu] Try catch Dtu ~CDtuControl() \n");
  }
}

// Zeroing a queue sets start, end and count to 0, which is the empty ring; frames still waiting
// are discarded. The retry and resend counters of the link start again with it.
void CDtuControl::InitDtuTxQueues() {
  for (int link = 0; link < kLinkCount; ++link) {
    std::lock_guard<std::mutex> lock(m_csTxQueue[link]);
    std::memset(&m_TxQueue[link], 0, sizeof(m_TxQueue[link]));
    nSetRetryCnt[link] = 0;
    nStatusResendCnt[link] = 0;
  }
}

// Selector 0 takes nDtuNum1, any other value nDtuNum2. The result is a usable reference in every
// case: when the mapping is absent or the number lies outside it, a spare record of this object is
// returned, and what is written there does not reach shared memory.
DtuSetData& CDtuControl::DtuRecord(int which) {
  const int index = which == 0 ? nDtuNum1 : nDtuNum2;
  if (e_DtuStatusMMF != nullptr && index >= 0 && static_cast<size_t>(index) < m_nDtuRecords) return e_DtuStatusMMF[index];
  return m_spareDtuSet[which == 0 ? 0 : 1];
}

// The time is formatted into a local buffer first, so the lock is held for the copy alone and a
// reader that takes the same lock never sees half of an old and half of a new time.
void CDtuControl::SetTrafficTimeNow() {
  char now[15];
  dtu::TimeDigits14(dtu::LocalNow(), now);
  std::lock_guard<std::mutex> lock(m_csTrafficTime);
  std::memcpy(szTrafficTime, now, sizeof(szTrafficTime));
}

// Returns a copy, oldest frame first, and leaves the queue as it is. With ten slots, end 8 and
// count 3, the frames come from slots 8, 9 and 0. A link out of range gives an empty list.
std::vector<DtuTxEntry> CDtuControl::TxQueueFrames(int link) {
  std::vector<DtuTxEntry> frames;
  if (!ValidLink(link)) return frames;
  std::lock_guard<std::mutex> lock(m_csTxQueue[link]);
  const DtuTxQueue& q = m_TxQueue[link];
  for (int i = 0; i < q.count; ++i) frames.push_back(q.entry[(q.end + i) % kTxSlots]);
  return frames;
}

uint64_t CDtuControl::TxRefusedCount(int link) const { return ValidLink(link) ? m_txFullReport[link].total() : 0; }

// ---------------------------------------------------------------------------------------
// Construction steps.

void CDtuControl::OpenLinks() {
  // Dereferenced without a test: Start has already returned if the settings pointer is null.
  CLocalInfoSet& s = *m_pEnforceSet;
  const CCcuConfigSet* ccu = s.m_pCcuConfigSet;
  const char* port1 = ccu ? ccu->DTU_SPORT : "";
  const char* port2 = ccu ? ccu->DTU_SPORT2 : "";
  const char* port3 = ccu ? ccu->DTU_SPORT3 : "";
  const char* port4 = ccu ? ccu->DTU_SPORT4 : "";
  const int analysis = s.m_pLocalMemorySet ? s.m_pLocalMemorySet->ANAYSIS_SPD_SAVE : 0;

  // The opener is passed as a member pointer so that every link gets the same trace and log line
  // for success or failure. A failed link does not stop the others from being tried.
  auto open = [this](int link, const char* name, BOOL (CDtuControl::*opener)(const char*)) {
    const BOOL ok = (this->*opener)(name);
    char text[160];
    Fmt(text, ok ? kLinkTexts[link].open_ok : kLinkTexts[link].open_error, name);
    OutputDebugString(text);
    Log(text);
  };
  open(0, port1, &CDtuControl::OpenDtuCommPort);
  open(1, port2, &CDtuControl::OpenDtuCommPort2);
  // Index 2 is opened for one radar only with the analysis setting at 1, and for two radars
  // regardless of it. The two conditions exclude each other, so it is tried at most once.
  if (s.RADAR_NUMBER == 1 && analysis == 1) open(2, port3, &CDtuControl::OpenDtuCommPort3);
  if (s.RADAR_NUMBER == 2) {
    open(2, port3, &CDtuControl::OpenDtuCommPort3);
    open(3, port4, &CDtuControl::OpenDtuCommPort4);
  }
}

// The pauses block the caller of Start: 500 ms with one radar, 1000 ms with two, and another 100
// ms when DETECTOR_KIND is 1, so 1100 ms at the longest.
void CDtuControl::SendStartupFrames() {
  DtuInitSend(0);
  Sleep(500);
  RequestDtuCurrentStatusData(0);
  if (m_pEnforceSet->RADAR_NUMBER == 2) {
    Dtu3InitSend(2);
    Sleep(500);
    RequestDtuCurrentStatusData3(2);
  }
  if (m_pEnforceSet->DETECTOR_KIND == 1) {
    Sleep(100);
    ControlDtuImageCap(0, 1);
  }
}

// Derives the size of each camera's image region from its rectangle in the settings. Entries of
// cameras beyond the count are not touched.
void CDtuControl::ComputeImageRegions() {
  const CLocalInfoSet& s = *m_pEnforceSet;
  // Clamps the count to 0 to 4, so a wrong setting cannot drive the loop past the four camera
  // entries.
  const int cameras = s.ENF_CAMERA_CNT < 0 ? 0 : (s.ENF_CAMERA_CNT > 4 ? 4 : s.ENF_CAMERA_CNT);
  m_nChannels = 1;
  for (int cam = 0; cam < cameras; ++cam) {
    int width = s.RECT_IMAGE_RIGHT[cam] - s.RECT_IMAGE_LEFT[cam];
    int height = s.RECT_IMAGE_BOTTOM[cam] - s.RECT_IMAGE_TOP[cam];
    // A rectangle whose right edge lies left of its left edge, or whose bottom lies above its top,
    // becomes an empty region instead of giving negative sizes.
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    // Rounds the width up to a multiple of 4: 641 becomes 644, while 640 stays 640. The region can
    // thus be up to 3 pixels wider than the configured rectangle.
    width = (width + 3) / 4 * 4;
    m_nRegionWidth[cam] = width;
    m_nRegionHeight[cam] = height;
    // With one channel the bytes equal the pixels; 644 by 100 gives 64400 for both.
    m_nRegionBytes[cam] = width * height * m_nChannels;
    m_nRegionPixels[cam] = m_nRegionBytes[cam] / m_nChannels;
  }
}

// The order per link is run flag, receive thread, send thread, port. A second call finds null
// handles and closes nothing twice.
void CDtuControl::StopLinks() {
  for (int link = 0; link < kLinkCount; ++link) {
    // Cleared first because ReopenLink looks at it after each wait and gives up its retries when
    // it is 0.
    m_bRunFlag[link] = 0;
    // A thread that did not end in time still reads the port and the link's buffers:
    // it is waited for before any of them goes.
    if (!m_rxThread[link].Stop()) m_rxThread[link].Join();
    if (!m_txThread[link].Stop()) m_txThread[link].Join();
    // The same lock as in WriteOwnPort, so a write called from some other thread finishes before
    // the handle is closed or finds it null afterwards.
    std::lock_guard<std::mutex> lock(m_csPortHandle[link]);
    if (const HCOMM port = m_hComPort[link].load()) {
      m_SerialComm[link].ClosePort(port);
      m_hComPort[link] = NULL_HCOMM;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Opening a link.

BOOL CDtuControl::OpenDtuCommPort(const char* port_name) { return m_bPortOpen[0] = OpenLink(0, port_name); }
// The stored result is 1 once the link's send thread has been launched, and 0 also when the link
// was open already, since OpenLink refuses a second opening.
BOOL CDtuControl::OpenDtuCommPort2(const char* port_name) { return m_bPortOpen[1] = OpenLink(1, port_name); }
BOOL CDtuControl::OpenDtuCommPort3(const char* port_name) { return m_bPortOpen[2] = OpenLink(2, port_name); }
BOOL CDtuControl::OpenDtuCommPort4(const char* port_name) { return m_bPortOpen[3] = OpenLink(3, port_name); }

BOOL CDtuControl::OpenLink(int link, const char* port_name) {
  if (m_txThread[link].running()) return 0;  // the link is open already
  char device[64];
  // Builds the Windows device form of the name: COM3 becomes \\.\COM3. ReopenLink uses the same
  // string through m_portDevice.
  Fmt(device, "\\\\.\\%s", port_name ? port_name : "");
  // Link 1 in serial-poller mode has neither port nor receive thread.
  const bool poller = link == 0 && m_pEnforceSet->DTU_SERIAL_KIND != 0;
  if (!poller) {
    // 38400 baud, 8 data bits, one stop bit, no parity. ReopenLink repeats these values and has to
    // be changed together with them.
    HCOMM port = m_SerialComm[link].OpenPort(device, 38400, 8, ONESTOPBIT, NOPARITY);
    if (!port) return 0;
    m_portDevice[link] = device;
    // Handle and run flag must be in place before the receive thread starts, since its loop ends
    // at once on a null handle or a cleared flag.
    m_hComPort[link] = port;
    m_bRunFlag[link] = 1;
    // The digit counts from 1, so index 0 runs as DtuControlThread1.
    const bool started = m_rxThread[link].Start([this, link](platform::StopToken& token) { ReceiveThreadBody(link, token); },
                                                std::string("DtuControlThread") + char('1' + link));
    if (!started) {
      // Without a receive thread the port is of no use: it is closed again and the handle cleared,
      // and the link counts as not opened.
      m_SerialComm[link].ClosePort(port);
      m_hComPort[link] = NULL_HCOMM;
      char text[64];
      CSerialComm::ReportError(Fmt(text, "THD: GetLastError : %d[%d]", 0, port.fd));
      return 0;
    }
  }
  // Launched last, and in poller mode too, because frames for the poller also pass through this
  // queue. That is why its running state serves as the mark of an open link at the top.
  m_txThread[link].Start([this, link](platform::StopToken& token) { SendThreadBody(link, token); },
                         std::string("DtuSendThread") + char('1' + link));
  return 1;
}

// ---------------------------------------------------------------------------------------
// Send queue and send thread.

bool CDtuControl::InsertDtuTxQueue(int link, int opcode, int length, const BYTE* frame) {
  // False means that the frame was not queued, either for bad arguments or for a full ring. The
  // variant for the third link differs in its trace text alone; the link argument picks the queue
  // in both.
  return PushTx(link, opcode, length, frame, "DtuId[%d] S: %d, e: %d, opCode:%x");
}

bool CDtuControl::InsertDtuTxQueue3(int link, int opcode, int length, const BYTE* frame) {
  return PushTx(link, opcode, length, frame, "DtuId3[%d] S: %d, e: %d, opCode:%x");
}

// Copies the frame into the link's ring, so the caller may reuse its buffer on return. The port
// need not be open: frames pushed earlier wait until the send thread can write them.
bool CDtuControl::PushTx(int link, int opcode, int length, const BYTE* frame, const char* trace_format) {
  char text[160];
  // The upper limit keeps the copy below within the slot, and a length of 0 or less never reaches
  // the cast to size_t.
  if (!ValidLink(link) || frame == nullptr || length <= 0 || length > kTxFrameSize) {
    OutputDebugString(Fmt(text, "DtuId[%d] frame of %d bytes not queued, opCode:%x", link, length, opcode));
    return false;
  }
  INT start = 0, end = 0;
  bool full = false;
  {
    std::lock_guard<std::mutex> lock(m_csTxQueue[link]);
    DtuTxQueue& q = m_TxQueue[link];
    // The count decides, since start and end are equal both in an empty and in a full ring. A full
    // ring refuses the new frame and does not overwrite the oldest.
    if (q.count >= kTxSlots) {
      full = true;
    } else {
      // start is the slot to write next and end the slot to read next. With ten slots, a push into
      // slot 9 moves start to 0.
      DtuTxEntry& e = q.entry[q.start];
      // Clears what a longer earlier frame left behind in the slot.
      std::memset(&e, 0, sizeof(e));
      e.nOpCode = opcode;
      e.nLength = length;
      e.nDelay = kTxDelayMs;
      std::memcpy(e.byFrame, frame, static_cast<size_t>(length));
      q.start = (q.start + 1) % kTxSlots;
      ++q.count;
    }
    // Taken under the lock so that the trace line shows one consistent state; start is already the
    // position after this push.
    start = q.start;
    end = q.end;
  }
  // Wakes the sender after the lock is released, so that it does not run straight into a lock
  // still held here.
  if (!full) m_txThread[link].Wake();
  if (full) {
    // Ten frames wait unsent (the DTU's port is closed or stuck): keep them and say so,
    // once a minute with the count of frames refused.
    uint32_t refused = 0;
    if (m_txFullReport[link].Due(&refused)) {
      Fmt(text, "DtuId[%d] Tx queue full, %d frames unsent: opCode:%x dropped, %u refused", link, kTxSlots, opcode,
          refused);
      OutputDebugString(text);
      Log(text);
    }
    return false;
  }
  if (trace_format != nullptr) OutputDebugString(Fmt(text, trace_format, link, start, end, opcode));
  return true;
}

void CDtuControl::SendThreadBody(int link, platform::StopToken& token) {
  // The send thread runs below the process's other threads (two steps of nice).
  const id_t self = static_cast<id_t>(::gettid());
  // getpriority may return -1 as a valid nice value, so only errno tells an error, and it has to
  // be cleared beforehand. On Linux the call with a thread id acts on that thread alone.
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, self);
  if (errno == 0) ::setpriority(PRIO_PROCESS, self, current + kSendThreadNiceSteps);
  const bool link1 = link == 0;
  const int long_wait = link1 ? 100 : 20;
  const int skip_wait = link1 ? 100 : 10;
  while (!token.stop_requested()) {
    // In poller mode the first link has no port of its own, so a null handle must not hold its
    // frames back.
    const bool port_checked = !link1 || m_pEnforceSet->DTU_SERIAL_KIND == 0;
    // While the port is closed, frames stay in the queue; those that fit survive a reopening and
    // are sent afterwards.
    if (port_checked && !m_hComPort[link].load()) {
      token.SleepOrStop(100);
      continue;
    }
    DtuTxEntry entry;
    bool taken = false;
    {
      // The entry is copied out under the lock and written without it, so a push does not have to
      // wait for a slow serial write.
      std::lock_guard<std::mutex> lock(m_csTxQueue[link]);
      DtuTxQueue& q = m_TxQueue[link];
      if (q.count > 0) {
        entry = q.entry[q.end];
        q.end = (q.end + 1) % kTxSlots;
        --q.count;
        taken = true;
      }
    }
    if (!taken) {
      // Nothing to send: a push wakes the thread, so an idle link does not poll.
      token.WaitWakeOrStop(kSendIdleWaitMs);
      continue;
    }
    // The frame has left the queue by now, so one of 61 bytes is dropped here even though the push
    // accepted it; one of 60 is written.
    if (entry.nLength > 60) {
      token.SleepOrStop(long_wait);
      continue;
    }
    // Recorded before the write because the DTU may answer at once. CheckFrameOfLink names this
    // opcode when it refuses a damaged frame. Opcodes that are dropped just below are recorded as
    // well.
    m_nLastOpCode[link] = entry.nOpCode;
    if (!LinkWrites(link, entry.nOpCode)) {
      token.SleepOrStop(skip_wait);
      continue;
    }
    WriteLink(link, entry.byFrame, entry.nLength);
    // The pause that PushTx stored in the entry keeps a gap between two frames; a stop request
    // cuts it short.
    token.SleepOrStop(static_cast<DWORD>(entry.nDelay));
  }
}

BOOL CDtuControl::WriteLink(int link, const BYTE* frame, int length) {
  switch (link) {
    case 0: return WriteDtuSerialData(0, frame, length);
    case 1: return WriteDtuSerialData2(1, frame, length);
    case 2: return WriteDtuSerialData3(2, frame, length);
    case 3: return WriteDtuSerialData4(3, frame, length);
  }
  return 0;
}

// Writes to the own port when DTU_SERIAL_KIND is 0 and through the poller's thread when it is 1;
// with other values the frame is traced only. The result is 1 in every case and therefore does not
// tell whether anything was sent.
BOOL CDtuControl::WriteDtuSerialData(int link, const BYTE* frame, int length) {
  if (frame == nullptr || length <= 0) return 1;
  const std::string hex = dtu::HexLine("[MainDtu] %s[%d]-", "Write DTU ", frame, length);
  OutputDebugString(hex.c_str());
  const int kind = m_pEnforceSet->DTU_SERIAL_KIND;
  if (kind == 0) {
    WriteOwnPort(0, frame, length);
  } else if (kind == 1) {
    BYTE copy[256] = {};
    // The copy handed to the poller is limited to 256 bytes; the send thread stays well below that
    // with its limit of 60.
    const int n = length < 256 ? length : 256;
    std::memcpy(copy, frame, static_cast<size_t>(n));
    if (m_pCommThreadLink != nullptr && m_pCommThreadLink->m_pThread) m_pCommThreadLink->m_pThread->SendData(copy, n);
  }
  (void)link;
  // Frames with opcode 0x11 go to the log as well as to the trace. The length test comes first
  // because the opcode is the third byte.
  if (length > 2 && frame[2] == 0x11) Log(hex.c_str());
  return 1;
}

// The lock is held during the write so that ReopenLink and StopLinks cannot close the handle in
// the middle of it. True means that the port was open when the write was tried.
bool CDtuControl::WriteOwnPort(int link, const BYTE* frame, int length) {
  std::lock_guard<std::mutex> lock(m_csPortHandle[link]);
  const HCOMM port = m_hComPort[link].load();
  if (!port) return false;
  DWORD written = 0;
  m_SerialComm[link].WritePort(port, frame, static_cast<DWORD>(length), &written);
  return true;
}

BOOL CDtuControl::WriteDtuSerialData2(int link, const BYTE* frame, int length) {
  (void)link;
  return WriteOwnPort(1, frame, length) ? 1 : 0;
}

// Unlike on the first link, the trace comes after the write and is left out when the port is
// closed, in which case the result is 0.
BOOL CDtuControl::WriteDtuSerialData3(int link, const BYTE* frame, int length) {
  (void)link;
  if (!WriteOwnPort(2, frame, length)) return 0;
  const std::string hex = dtu::HexLine("[MainDtu3] %s[%d]-", "Write DTU3 ", frame, length);
  OutputDebugString(hex.c_str());
  if (length > 2 && frame[2] == 0x11) Log(hex.c_str());
  return 1;
}

BOOL CDtuControl::WriteDtuSerialData4(int link, const BYTE* frame, int length) {
  (void)link;
  return WriteOwnPort(3, frame, length) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------
// Receive thread and frame assembly.

void CDtuControl::ReceiveThreadBody(int link, platform::StopToken& token) {
  // An exception that left the thread function would terminate the process; here it ends only this
  // link's receiving.
  try {
    while (m_bRunFlag[link] && !token.stop_requested()) {
      // Read anew in each round, since ReopenLink may have replaced the handle.
      const HCOMM port = m_hComPort[link].load();
      if (!port) {
        OutputDebugString(kLinkTexts[link].port_null);
        break;
      }
      // The comm event: a stop ends the wait at once; the bound keeps the run flag looked at.
      const int event = m_SerialComm[link].WaitCommEvent(port, kReceiveIdleWaitMs, token.StopFd());
      // Zero means that nothing arrived within the bound, a negative value that the port failed,
      // and anything above that there are bytes to read.
      if (event == 0) continue;
      if (event < 0) {
        // The port failed or hung up (a restarted DTU, a re-plugged adapter).
        CSerialComm::ReportError("ClearCommError Error!  [CDtuControl]");
        // Blocks until the port is back; false means that a stop was asked for, so the thread
        // ends.
        if (!ReopenLink(link, token)) break;
        continue;
      }
      if (!token.SleepOrStop(5)) break;  // let a burst arrive whole
      ReadLink(link);
    }
  } catch (...) {
    OutputDebugString(kLinkTexts[link].thread_fault);
  }
  m_bRunFlag[link] = 0;
}

// Runs on the link's receive thread: closes the port, reports the loss and tries to open it again
// without a limit on attempts. Returns true with a new handle in place, false only when the link
// is being stopped.
bool CDtuControl::ReopenLink(int link, platform::StopToken& token) {
  const char* tag = kLinkTexts[link].tag;
  const std::string& device = m_portDevice[link];
  char text[200];
  {
    // Waits for a write in progress to end before closing. The null handle then makes the send
    // thread keep its frames in the queue.
    std::lock_guard<std::mutex> lock(m_csPortHandle[link]);
    if (const HCOMM port = m_hComPort[link].load()) m_SerialComm[link].ClosePort(port);
    m_hComPort[link] = NULL_HCOMM;
  }
  // The DTU behind the link is lost: the watchdog hears of it as of a DTU that stopped
  // answering, at a bounded rate.
  auto notice = [&] {
    uint32_t count = 0;
    // One gate for both the log line and the message to the watchdog, so repeated calls from the
    // retry loop stay at the bounded rate.
    if (!m_linkLostReport[link].Due(&count)) return;
    LogAll(Fmt(text, "%s >>> ERROR DTU comm port%d lost : %s, reopening [%u] >>> \n", tag, link + 1, device.c_str(),
               count));
    // Posted, not sent, so this thread does not wait for the other window to handle it. Without
    // such a window the notice is just the log line.
    if (HWND watchdog = FindWindow(nullptr, kQuorrelTitle)) PostMessage(watchdog, WM_DTU_WATCHDOG_413, 165, 6);
  };
  notice();
  DWORD wait = kReopenFirstWaitMs;
  for (int attempt = 1;; ++attempt) {
    // The wait comes before each attempt, the first included, and both the stop request and the
    // run flag can end the retries here.
    if (!token.SleepOrStop(wait) || !m_bRunFlag[link]) return false;
    HCOMM port = m_SerialComm[link].OpenPort(device.c_str(), 38400, 8, ONESTOPBIT, NOPARITY);
    if (port) {
      {
        // Only the publishing of the handle is locked; the opening above, which may take long,
        // holds up no writer.
        std::lock_guard<std::mutex> lock(m_csPortHandle[link]);
        m_hComPort[link] = port;
      }
      // Starts the loss report afresh, so the next loss is not counted with this one.
      m_linkLostReport[link].Reset();
      LogAll(Fmt(text, "%s >>> DTU comm port%d reopened : %s (try %d) >>> \n", tag, link + 1, device.c_str(), attempt));
      // A DTU that was restarted meanwhile may have lost its settings and would judge the
      // next vehicles by none: its status is asked at once (as at the start), and the
      // status check sends the station's settings again where they differ.
      nStatusResendCnt[link] = 0;
      if (link == 0) RequestDtuCurrentStatusData(0);
      // The third link is asked only with two radars, the same condition as in SendStartupFrames.
      if (link == 2 && m_pEnforceSet->RADAR_NUMBER == 2) RequestDtuCurrentStatusData3(2);
      return true;
    }
    // Doubles the wait after each failed attempt up to kReopenLastWaitMs and stays there.
    wait = wait * 2 > kReopenLastWaitMs ? kReopenLastWaitMs : wait * 2;
    Fmt(text, "%s >>> ERROR DTU comm port%d reopen : %s (try %d, next in %u ms) >>> \n", tag, link + 1, device.c_str(),
        attempt, static_cast<unsigned>(wait));
    OutputDebugString(text);
    Log(text);
    notice();
  }
}

void CDtuControl::ReadLink(int link) {
  switch (link) {
    case 0: ReadDtuSerialData(0, 0); break;
    case 1: ReadDtuSerialData2(1, 0); break;
    case 2: ReadDtuSerialData3(2, 0); break;
    case 3: ReadDtuSerialData4(3, 0); break;
  }
}

// Serves all four links; the numbered variants only pass on to it. What is read may be a part of a
// frame or several frames, so it goes to the assembler with its link number, which calls the
// parser for complete ones.
void CDtuControl::ReadDtuSerialData(int link, int /*waiting*/) {
  if (!ValidLink(link)) return;
  const HCOMM port = m_hComPort[link].load();
  if (!port) return;
  BYTE buffer[kReadSize];
  DWORD count = 0;
  if (!m_SerialComm[link].ReadPort(port, buffer, kReadSize, &count)) return;
  // Refuses a count larger than the buffer, which would make the assembler read past its end.
  if (count > static_cast<DWORD>(kReadSize)) return;
  m_rxAssembler.ReceivedDtuSerialData(link, buffer, static_cast<int>(count));
}

void CDtuControl::ReadDtuSerialData2(int link, int waiting) { ReadDtuSerialData(link, waiting); }
void CDtuControl::ReadDtuSerialData3(int link, int waiting) { ReadDtuSerialData(link, waiting); }
void CDtuControl::ReadDtuSerialData4(int link, int waiting) { ReadDtuSerialData(link, waiting); }

// ---------------------------------------------------------------------------------------
// Frame checks and dispatch.

bool CDtuControl::CheckFrameOfLink(int form, int link, const BYTE* frame, int length, BYTE* n, const BYTE** data) {
  // form selects the texts and whether refusals are answered, link selects the buffer and the last
  // opcode. The checks run from length to frame to CRC, and n and data are set only when the
  // result is true.
  const LinkTexts& t = kLinkTexts[form];
  // Only the first and third links answer a bad frame with a NAK; the other two drop it without an
  // answer.
  const bool answers = form == 0 || form == 2;
  const Dtu dtu = form == 2 ? Dtu::kThree : Dtu::kOne;
  // The opcode inside a damaged frame cannot be relied on, so the NAK carries the one last taken
  // from this link's send queue.
  const BYTE last_op = static_cast<BYTE>(m_nLastOpCode[link].load());
  char text[256];
  // Nine bytes at least guarantee that the opcode at 2, the data length at 3 and the start of the
  // data at 4 exist.
  if (frame == nullptr || length < 9) {
    const std::string hex = dtu::HexText(frame, frame ? length : 0);
    OutputDebugString(Fmt(text, t.short_frame, length, hex.c_str()));
    if (answers) SendResponse(dtu, link, last_op, SerialLinkFrame::kNak, SerialLinkFrame::kNakTooShort);
    return false;
  }
  const int status = CSerialComm::CheckFrame(length, frame);
  if (status != 0) {
    OutputDebugString(Fmt(text, t.frame_status, status));
    if (answers) SendResponse(dtu, link, last_op, SerialLinkFrame::kNak, SerialLinkFrame::kNakFrame);
    return false;
  }
  if (!SerialLinkFrame::CrcMatchesLengthByte(length, frame)) {
    if (answers) SendResponse(dtu, link, last_op, SerialLinkFrame::kNak, SerialLinkFrame::kNakCrc);
    return false;
  }
  // Handlers work on this copy, and data points into it, so it holds only until the next good
  // frame on the same link. Clearing it first leaves zeros, not bytes of an earlier frame, behind
  // a short one.
  BYTE* copy = m_byRecvFrame[link];
  std::memset(copy, 0, kFrameCopySize);
  std::memcpy(copy, frame, static_cast<size_t>(length < kFrameCopySize ? length : kFrameCopySize));
  *n = copy[3];
  *data = copy + 4;
  if (t.good_frame != nullptr) {
    OutputDebugString(Fmt(text, t.good_frame, length, copy[2]));
    OutputDebugString(dtu::HexLine(t.hex_prefix, t.receive_label, copy, length).c_str());
  }
  return true;
}

// Checks the fields of a vehicle frame before any trigger loop gets them. Lane is the fourth data
// byte, index the third and inout the second.
bool CDtuControl::VehicleFrameRefused(int link, BYTE opcode, BYTE n, const BYTE* data) {
  const dtu::Payload<4> p(n, data);
  const int inout = p[1], index = p[2], lane = p[3];
  // Lane 0 or 5 is refused, while lane 4 with inout 3 passes if the index is below its limit and
  // the data is not too long.
  if (n <= kMaxVehicleData && lane >= 1 && lane <= 4 && inout <= 3 && index < kTriggerIndexLimit) return false;
  char text[200];
  Fmt(text, "%s >> ERROR DTU Vehicle Frame [%x] lane[%d] inout[%d] index[%d] size[%d] refused \n",
      kLinkTexts[link].tag, opcode, lane, inout, index, n);
  OutputDebugString(text);
  Log(text);
  // As with the frame checks, only the first and third links get an answer. Here the NAK can name
  // the frame's own opcode, because the frame itself was intact.
  if (link == 0 || link == 2) {
    SendResponse(link == 2 ? Dtu::kThree : Dtu::kOne, link, opcode, SerialLinkFrame::kNak, SerialLinkFrame::kNakFrame);
  }
  return true;
}

// Common way of all vehicle frames to the trigger loops: refuse bad fields first, then call the
// handler that the dispatcher chose by member pointer.
void CDtuControl::HandOnVehicleFrame(int link, BYTE opcode, BYTE n, const BYTE* data, TriggerLoop loop) {
  if (VehicleFrameRefused(link, opcode, n, data)) return;
  // Loaded once, so the null test and the call below use the same pointer even if another thread
  // changes it in between.
  CDtuTriggerLoops* loops = m_pTriggerLoops.load();
  if (loops == nullptr) {
    char text[96];
    OutputDebugString(Fmt(text, "%s >> Vehicle Frame [%x] without trigger loops \n", kLinkTexts[link].tag, opcode));
    return;
  }
  (loops->*loop)(opcode, n, data);
}

// The number in the name fixes the form; the link argument says which buffers, texts and answers
// belong to the frame.
void CDtuControl::ReceivedDtuControlValue(int link, const BYTE* frame, int length) { ParseFrame(0, link, frame, length); }
void CDtuControl::ReceivedDtuControlValue2(int link, const BYTE* frame, int length) { ParseFrame(1, link, frame, length); }
void CDtuControl::ReceivedDtuControlValue3(int link, const BYTE* frame, int length) { ParseFrame(2, link, frame, length); }
void CDtuControl::ReceivedDtuControlValue4(int link, const BYTE* frame, int length) { ParseFrame(3, link, frame, length); }

// The parser of link form `form` (0 to 3) for a frame that came on `link`.
void CDtuControl::ParseFrame(int form, int link, const BYTE* frame, int length) {
  if (!ValidLink(link)) return;
  // A fault in one handler costs that frame only; the receive thread goes on with the next one.
  try {
    BYTE n = 0;
    const BYTE* data = nullptr;
    if (CheckFrameOfLink(form, link, frame, length, &n, &data)) {
      // Read from the copy that the check has just filled, so it must not be moved before the
      // check.
      const BYTE opcode = m_byRecvFrame[link][2];
      if (form == 0) {
        DispatchLink1(link, opcode, n, data);
      } else if (form == 2) {
        DispatchLink3(link, opcode, n, data);
      } else if (opcode == 0x23) {
        if (form == 1) {
          ReceivedSpeedTriggerAck2(link, opcode, n, data);
        } else {
          ReceivedSpeedTriggerAck4(link, opcode, n, data);
        }
      } else {
        char text[96];
        OutputDebugString(Fmt(text, kLinkTexts[form].opcode_error, opcode));
      }
    }
  } catch (...) {
    OutputDebugString(kLinkTexts[form].parser_fault);
  }
  // Set for any frame that arrived on these forms, also one that failed its checks or whose
  // handler threw; it shows that something was received, not that it was good.
  if (form == 0 || form == 2) m_nLinkState[link] = 2;
}

void CDtuControl::DispatchLink1(int link, BYTE opcode, BYTE n, const BYTE* data) {
  const CLocalInfoSet& s = *m_pEnforceSet;
  // Without the memory settings the number is 0, which matches none of the 0x31 cases for
  // DETECTOR_KIND 2.
  const int camera_sn = s.m_pLocalMemorySet ? s.m_pLocalMemorySet->CAMERA_SN : 0;
  switch (opcode) {
    case 0x01: ResponseCurrentStatusData(link, opcode, n, data); break;
    case 0x02: ReceivedTrafficInfoData(link, opcode, n, data); break;
    case 0x11: ReceivedDtuSettingResult(link, opcode, n, data); break;
    case 0x12: ReceivedLoopConnectResult(link, opcode, n, data); break;
    case 0x13: ReceivedTargetLaneResult(link, opcode, n, data); break;
    case 0x14: ReceivedSignalInfoResult(link, opcode, n, data); break;
    case 0x15: ReceivedEnforceModeResult(link, opcode, n, data); break;
    case 0x16: ReceivedSignalModeResult(link, opcode, n, data); break;
    case 0x17: ReceivedSignalLevelData(link, opcode, n, data); break;
    case 0x18: ResponseSoftwareResetData(link, opcode, n, data); break;
    case 0x19: ReceivedDtuImageCapResult(link, opcode, n, data); break;
    case 0x21: ReceivedSoftwareTriggerResult(link, opcode, n, data); break;
    case 0x22: ReceivedOneTriggerResult(link, opcode, n, data); break;
    // Vehicle frames go through HandOnVehicleFrame and its range check; the other opcodes go
    // straight to their handlers with the length and data as received.
    case 0x23: HandOnVehicleFrame(link, opcode, n, data, &CDtuTriggerLoops::ReceivedViolationVehicleData); break;
    // The handler depends on the detector: kind 1 takes the loop variant, kind 2 with camera 1 the
    // 3M variant, and kind 2 with camera 2 the same handler as 0x23. Any other combination drops
    // the frame without a message.
    case 0x31:
      if (s.DETECTOR_KIND == 1) {
        HandOnVehicleFrame(link, opcode, n, data, &CDtuTriggerLoops::ReceivedViolationVehicleData_Loop);
      } else if (s.DETECTOR_KIND == 2 && camera_sn == 1) {
        HandOnVehicleFrame(link, opcode, n, data, &CDtuTriggerLoops::ReceivedViolationVehicleData_3M);
      } else if (s.DETECTOR_KIND == 2 && camera_sn == 2) {
        HandOnVehicleFrame(link, opcode, n, data, &CDtuTriggerLoops::ReceivedViolationVehicleData);
      }
      break;
    case 0x32: ReceivedSignalLampStatusData(link, opcode, n, data); break;
    case 0x33: ReceivedDTUResetData(link, opcode, n, data); break;
    case 0x34: ReceivedLoopStatusData(link, opcode, n, data); break;
    case 0x35: ReceivedDayNightChangeData(opcode, n, data); break;
    case 0x36: HandOnVehicleFrame(link, opcode, n, data, &CDtuTriggerLoops::ReceivedViolationVehicleData_Image); break;
    default: {
      char text[96];
      OutputDebugString(Fmt(text, kLinkTexts[0].opcode_error, opcode));
      break;
    }
  }
}

// Counterpart of DispatchLink1 with the handlers of the third link. It differs for 0x31, where
// DETECTOR_KIND 1 has no handler, and for 0x36, which is not handed on.
void CDtuControl::DispatchLink3(int link, BYTE opcode, BYTE n, const BYTE* data) {
  const CLocalInfoSet& s = *m_pEnforceSet;
  const int camera_sn = s.m_pLocalMemorySet ? s.m_pLocalMemorySet->CAMERA_SN : 0;
  switch (opcode) {
    case 0x01: ResponseCurrentStatusData3(link, opcode, n, data); break;
    case 0x02: ReceivedTrafficInfoData3(link, opcode, n, data); break;
    case 0x11: ReceivedDtuSettingResult3(link, opcode, n, data); break;
    case 0x12: ReceivedLoopConnectResult3(link, opcode, n, data); break;
    case 0x13: ReceivedTargetLaneResult3(link, opcode, n, data); break;
    case 0x14: ReceivedSignalInfoResult3(link, opcode, n, data); break;
    case 0x15: ReceivedEnforceModeResult3(link, opcode, n, data); break;
    case 0x16: ReceivedSignalModeResult3(link, opcode, n, data); break;
    case 0x17: ReceivedSignalLevelData3(link, opcode, n, data); break;
    case 0x18: ResponseSoftwareResetData3(link, opcode, n, data); break;
    case 0x19: ReceivedDtuImageCapResult3(link, opcode, n, data); break;
    case 0x21: ReceivedSoftwareTriggerResult3(link, opcode, n, data); break;
    case 0x22: ReceivedOneTriggerResult3(link, opcode, n, data); break;
    case 0x23: HandOnVehicleFrame(link, opcode, n, data, &CDtuTriggerLoops::ReceivedViolationVehicleData3); break;
    case 0x31:
      if (s.DETECTOR_KIND == 2 && camera_sn == 1) {
        HandOnVehicleFrame(link, opcode, n, data, &CDtuTriggerLoops::ReceivedViolationVehicleData_3M2);
      } else if (s.DETECTOR_KIND == 2 && camera_sn == 2) {
        HandOnVehicleFrame(link, opcode, n, data, &CDtuTriggerLoops::ReceivedViolationVehicleData3);
      }
      break;
    case 0x32: ReceivedSignalLampStatusData3(link, opcode, n, data); break;
    case 0x33: ReceivedDTUResetData3(link, opcode, n, data); break;
    case 0x34: ReceivedLoopStatusData3(link, opcode, n, data); break;
    // The day and night change is handled without the link number, as on the first link.
    case 0x35: ReceivedDayNightChangeData3(opcode, n, data); break;
    case 0x36: break;  // accepted, no handler on this link
    default: {
      char text[96];
      OutputDebugString(Fmt(text, kLinkTexts[2].opcode_error, opcode));
      break;
    }
  }
}
