/*
 * Carries frames between the station and serial field devices, and sends notices to windows found
 * by title. A queued frame waits in the link's ring until the send thread takes it, writes it and
 * keeps the pause stored with it. The receive thread hands each burst to the sink and reopens a
 * port that is lost. The port handle is changed and written to under m_csPort, while the ring has
 * its own lock. The 10 02 frame receiver and the job worker are classes of their own that the link
 * does not call.
 */
#include "links/field/field_link.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "links/dtu/dtu_text.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "services/file_manage.h"
#include "services/shared_records.h"

namespace field {

using dtu::Fmt;
using platform::SteadyNowMs;

// The record points at the caller's text, which works because the send waits for the receiver. The
// size includes the terminating zero. False means no such window, or a send that failed or ran out
// of time.
bool SendCopyText(const char* title, uintptr_t id, const char* text) {
  HWND window = FindWindow(nullptr, title);
  if (window == nullptr) return false;
  const char* shown = text ? text : "";
  COPYDATASTRUCT record{id, static_cast<DWORD>(std::strlen(shown) + 1), shown};
  uintptr_t result = 0;
  return SendMessageTimeout(window, WM_COPYDATA, reinterpret_cast<WPARAM>(window), reinterpret_cast<LPARAM>(&record),
                            SMTO_ABORTIFHUNG, kNoticeTimeoutMs, &result) != 0;
}

// True says only that the window was found: unlike SendCopyText, it ignores whether the message
// was handled in time.
bool SendToTitle(const char* title, UINT msg, WPARAM wparam, LPARAM lparam) {
  HWND window = FindWindow(nullptr, title);
  if (window == nullptr) return false;
  uintptr_t result = 0;
  SendMessageTimeout(window, msg, wparam, lparam, SMTO_ABORTIFHUNG, kNoticeTimeoutMs, &result);
  return true;
}

// Returns before the window handles the message, so the parameters must not point to data that
// ends with the caller.
bool PostToTitle(const char* title, UINT msg, WPARAM wparam, LPARAM lparam) {
  HWND window = FindWindow(nullptr, title);
  if (window == nullptr) return false;
  PostMessage(window, msg, wparam, lparam);
  return true;
}

void WriteMaintRecord(LocalStatusInfo* status, int device_kind, const char* text) {
  if (status == nullptr) return;
  char digits[15];
  dtu::TimeDigits14(dtu::LocalNow(), digits);
  // Copies 15 bytes, the 14 digits and their terminating zero, so szMaintTime must have room for
  // them.
  std::memcpy(status->szMaintTime, digits, sizeof(digits));
  // The mask keeps the code to two hex digits: 26 becomes "1a".
  std::snprintf(status->szMaintCode, sizeof(status->szMaintCode), "%02x", device_kind & 0xFF);
  std::snprintf(status->szMaintText, sizeof(status->szMaintText), "%s", text ? text : "");
}

std::string HexLine(const char* label, const BYTE* bytes, int count) {
  return dtu::HexLine("%s[%d]-", label, bytes, count);
}

// ---------------------------------------------------------------------------------------
// CFieldTxRing

CFieldTxRing::CFieldTxRing(const char* tag, int frame_capacity)
    : m_tag(tag ? tag : ""),
      m_capacity(frame_capacity < 1 ? 1 : (frame_capacity > kFrameCapacity ? kFrameCapacity : frame_capacity)) {}

// Copies the frame into the ring, so the caller's buffer is free on return. The log function is
// called outside the lock, so slow logging does not hold up the send thread's Take.
bool CFieldTxRing::Insert(int port, int opcode, int length, int delay, const BYTE* frame,
                          const std::function<void(const char*)>& log) {
  char text[200];
  // A length above m_capacity must stop here: the constructor keeps that limit within
  // kFrameCapacity, and the copy below relies on it.
  if (frame == nullptr || length <= 0 || length > m_capacity) {
    Fmt(text, "%s frame of %d bytes not queued, opCode:%x", m_tag, length, opcode);
    OutputDebugString(text);
    if (log) log(text);
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(m_cs);
    if (m_nCount < kSlots) {
      FieldTxEntry& e = m_entry[m_nWrite];
      std::memset(&e, 0, sizeof(e));
      e.byPort = static_cast<BYTE>(port);
      e.nOpCode = static_cast<DWORD>(opcode);
      e.nLength = static_cast<DWORD>(length);
      e.nDelay = static_cast<DWORD>(delay < 0 ? 0 : delay);
      std::memcpy(e.byFrame, frame, static_cast<size_t>(length));
      // The index wraps, so with ten slots 9 is followed by 0. m_nCount, not the two indexes,
      // tells a full ring from an empty one, since they are equal in both cases.
      m_nWrite = (m_nWrite + 1) % kSlots;
      ++m_nCount;
      return true;
    }
  }
  // Ten frames wait unsent (the device's port is closed, lost or slow): they are kept,
  // the new one is refused, and the log says so once a minute with the count.
  uint32_t refused = 0;
  if (m_fullReport.Due(&refused)) {
    Fmt(text, "%s Tx queue full, %d frames unsent: opCode:%x dropped, %u refused", m_tag, kSlots, opcode, refused);
    OutputDebugString(text);
    if (log) log(text);
  }
  return false;
}

// The entry is copied out under the lock because its slot may be overwritten as soon as the count
// drops. On an empty ring the output is left as it was.
bool CFieldTxRing::Take(FieldTxEntry* out) {
  std::lock_guard<std::mutex> lock(m_cs);
  if (m_nCount == 0) return false;
  *out = m_entry[m_nRead];
  m_nRead = (m_nRead + 1) % kSlots;
  --m_nCount;
  return true;
}

int CFieldTxRing::Count() const {
  std::lock_guard<std::mutex> lock(m_cs);
  return m_nCount;
}

// Returns how many frames were thrown away, which DrainAndClose reports as unsent.
int CFieldTxRing::Clear() {
  std::lock_guard<std::mutex> lock(m_cs);
  const int held = m_nCount;
  m_nWrite = m_nRead = m_nCount = 0;
  std::memset(m_entry, 0, sizeof(m_entry));
  return held;
}

// ---------------------------------------------------------------------------------------
// CFieldSerialLink

CFieldSerialLink::CFieldSerialLink(const FieldLinkTexts& texts, int frame_capacity)
    : m_texts(texts), m_ring(texts.tag, frame_capacity) {}

CFieldSerialLink::~CFieldSerialLink() { Close(); }

void CFieldSerialLink::Log(const char* text) {
  OutputDebugString(text);
  if (m_pLog != nullptr) m_pLog->WriteSystemLog(std::time(nullptr), text);
}

// Returns false when the link is open already or the port cannot be opened. In the second case no
// thread is started, so nothing retries; reopening is only for a port that was open once.
bool CFieldSerialLink::Open(const char* port_name, DWORD baud) {
  if (m_txThread.running() || m_rxThread.running()) return false;  // open already
  char device[64];
  Fmt(device, "\\\\.\\%s", port_name ? port_name : "");
  HCOMM port = m_SerialComm.OpenPort(device, baud, 8, ONESTOPBIT, NOPARITY);
  if (!port) {
    char text[96];
    CSerialComm::ReportError(Fmt(text, "COM: GetLastError : %d[%d]", errno, -1));
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(m_csPort);
    m_hComPort = port;
  }
  // The name and speed must be set before the receive thread starts, since Reopen uses them to
  // open the same port again.
  m_device = device;
  m_nBaud = baud;
  const bool started = m_rxThread.Start([this](platform::StopToken& token) { ReceiveBody(token); }, m_texts.rx_thread);
  if (!started) {
    std::lock_guard<std::mutex> lock(m_csPort);
    // Without a receive thread the port is given back, so a failed Open leaves the link closed and
    // it can be tried again.
    m_SerialComm.ClosePort(port);
    m_hComPort = NULL_HCOMM;
    char text[96];
    CSerialComm::ReportError(Fmt(text, "THD: GetLastError : %d[%d]", 0, port.fd));
    return false;
  }
  m_txThread.Start([this](platform::StopToken& token) { SendBody(token); }, m_texts.tx_thread);
  m_bOpen = true;
  return true;
}

// The threads are stopped before the port is closed under them. Frames left in the ring stay
// there; DrainAndClose clears them afterwards.
void CFieldSerialLink::Close() {
  m_rxThread.Stop();
  m_txThread.Stop();
  std::lock_guard<std::mutex> lock(m_csPort);
  if (const HCOMM port = m_hComPort.load()) m_SerialComm.ClosePort(port);
  m_hComPort = NULL_HCOMM;
  m_bOpen = false;
}

// Works with the port closed too: the frame then waits in the ring. The result tells whether it
// was queued, not whether it was sent.
bool CFieldSerialLink::Queue(int port, int opcode, int length, int delay, const BYTE* frame) {
  const bool queued = m_ring.Insert(port, opcode, length, delay, frame, [this](const char* text) {
    // Insert has already written the text to the debug output, so only the system log is added
    // here; Log would trace it twice.
    if (m_pLog != nullptr) m_pLog->WriteSystemLog(std::time(nullptr), text);
  });
  m_txThread.Wake();
  return queued;
}

bool CFieldSerialLink::WriteNow(const BYTE* frame, int length) {
  // The lock is held over the whole write, so Close and Reopen cannot close the handle while it is
  // in use.
  std::lock_guard<std::mutex> lock(m_csPort);
  const HCOMM port = m_hComPort.load();
  if (!port || frame == nullptr || length <= 0) return false;
  DWORD written = 0;
  return m_SerialComm.WritePort(port, frame, static_cast<DWORD>(length), &written) != 0;
}

// Gives two answers: the return value says whether the entry was meant for the device, so that its
// pause is owed, and written says whether the port took it. A refused write therefore returns true
// with written false.
bool CFieldSerialLink::WriteEntry(const FieldTxEntry& entry, bool* written) {
  *written = false;
  if (entry.nLength > static_cast<DWORD>(kMaxWriteLength)) return false;
  m_nLastOpCode = static_cast<int>(entry.nOpCode);
  // A frame the filter refuses sets no pause or write time, so the next one need not wait for it.
  if (m_filter && !m_filter(entry)) return false;
  if (WriteNow(entry.byFrame, static_cast<int>(entry.nLength))) {
    *written = true;
    ++m_nSent;
    if (m_trace) m_trace(entry.byFrame, static_cast<int>(entry.nLength));
  }
  // Kept for DrainAndClose, which works out from these two how much of the last pause is still
  // owed.
  m_nLastPauseMs = entry.nDelay;
  m_nLastWriteMs = SteadyNowMs();
  return true;
}

void CFieldSerialLink::SendBody(platform::StopToken& token) {
  // The send thread runs below the process's other threads.
  const id_t self = static_cast<id_t>(::gettid());
  // getpriority may rightly return -1, so only errno tells an error from a value, and it must be
  // cleared first.
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, self);
  if (errno == 0) ::setpriority(PRIO_PROCESS, self, current + kSendThreadNiceSteps);
  while (!token.stop_requested()) {
    FieldTxEntry entry;
    // The port is tested before a frame is taken, so frames queued while the port is lost stay in
    // the ring until it is open again.
    if (!m_hComPort.load()) {
      token.SleepOrStop(100);
      continue;
    }
    if (!m_ring.Take(&entry)) {
      // Nothing to send: Queue wakes the thread, so an idle link does not poll.
      token.WaitWakeOrStop(kSendIdleWaitMs);
      continue;
    }
    bool written = false;
    if (!WriteEntry(entry, &written)) {
      token.SleepOrStop(100);  // too long, or an opcode the device does not take
      continue;
    }
    // The pause is kept after a failed write as well. The frame is already off the ring, so it is
    // not sent a second time.
    token.SleepOrStop(entry.nDelay);
  }
}

int CFieldSerialLink::DrainAndClose(int bound_ms) {
  CFieldSerialLink* const self[] = {this};
  return DrainAndClose(self, bound_ms);
}

// Drains several links together on the calling thread within one shared bound, then closes them
// all and returns the number of frames dropped. Null links are skipped; a bound of 0 or less sends
// nothing more.
int CFieldSerialLink::DrainAndClose(std::span<CFieldSerialLink* const> links, int bound_ms) {
  struct Draining {
    CFieldSerialLink* link;
    uint64_t ready;  // steady ms when the pause after the last write has passed
    uint64_t slot;   // the next frame's time on the link's own schedule
    bool sending;
  };
  std::vector<Draining> draining;
  for (CFieldSerialLink* link : links) {
    if (link == nullptr) continue;
    // The send thread ends first (a pause it was in is cut short and owed below): from
    // here on only this thread takes from the ring. One that does not end in time (a
    // write that hangs) is left to Close, and its ring is not drained.
    const bool stopped = link->m_txThread.Stop();
    // A last write at 1000 with a pause of 100 makes the link ready at 1100. If draining starts at
    // 1040, its first slot is 1100 too, so the device still gets its full pause.
    draining.push_back({link, link->m_nLastWriteMs.load() + link->m_nLastPauseMs.load(), 0, stopped && bound_ms > 0});
  }
  // Which frames go is decided on each link's schedule of pauses from now on, not on
  // when this thread gets to run: a loaded machine delays the last frames but does not
  // drop them. The bound is what keeps a stopping station from waiting on its devices.
  const uint64_t start = SteadyNowMs();
  const uint64_t deadline = start + static_cast<uint64_t>(bound_ms > 0 ? bound_ms : 0);
  for (Draining& d : draining) d.slot = std::max(start, d.ready);
  for (;;) {
    Draining* next = nullptr;
    for (Draining& d : draining) {
      if (!d.sending) continue;
      // With a bound of 1000 and pauses of 300, an idle link has slots at 0, 300, 600 and 900
      // after the start; the next, at 1200, is past the deadline and its frame is dropped.
      if (!d.link->m_hComPort.load() || d.link->m_ring.Count() == 0 || d.slot > deadline) {
        d.sending = false;  // drained, the port is lost (the receive thread reopens it), or out of time
        continue;
      }
      // The earliest slot goes first, so links with short pauses are served between the frames of
      // slower ones. On a tie the link listed first wins.
      if (next == nullptr || d.slot < next->slot) next = &d;
    }
    if (next == nullptr) break;
    const uint64_t now = SteadyNowMs();
    // The wait goes by ready, the real end of the last pause, not by slot: a late loop may catch
    // up on its schedule but does not shorten a device's pause.
    if (next->ready > now) std::this_thread::sleep_for(std::chrono::milliseconds(next->ready - now));
    FieldTxEntry entry;
    if (!next->link->m_ring.Take(&entry)) continue;
    bool written = false;
    if (!next->link->WriteEntry(entry, &written)) continue;  // not for the device: no pause owed
    if (!written) {
      next->sending = false;  // the port refused the write: the rest is dropped below
      continue;
    }
    // The two times part here: ready counts from when the write really ended, slot moves by the
    // pause alone. A slow write thus delays later frames without using up their slots.
    next->ready = SteadyNowMs() + entry.nDelay;
    next->slot += entry.nDelay;
  }
  int dropped = 0;
  for (Draining& d : draining) {
    d.link->Close();
    // Cleared only after Close has stopped the threads, so the number left is what was not sent.
    const int left = d.link->m_ring.Clear();
    if (left <= 0) continue;
    dropped += left;
    char text[200];
    d.link->Log(Fmt(text, "%s %s link closed with %d frames unsent: dropped", d.link->m_texts.tag,
                    d.link->m_texts.device, left));
  }
  return dropped;
}

// Runs until a stop is asked for. Reopen returns false only on a stop, so that result ends the
// loop and a lost port does not.
void CFieldSerialLink::ReceiveBody(platform::StopToken& token) {
  while (!token.stop_requested()) {
    const HCOMM port = m_hComPort.load();
    if (!port) {
      if (!Reopen(token)) break;
      continue;
    }
    // The wait also watches the token's stop descriptor. A result of 0 goes back to the loop test,
    // which sees a stop; a negative one is treated as a lost port.
    const int event = m_SerialComm.WaitCommEvent(port, kPollMs, token.StopFd());
    if (event == 0) continue;
    if (event < 0) {
      char text[96];
      CSerialComm::ReportError(Fmt(text, "ClearCommError Error!  [%s]", m_texts.device));
      if (!Reopen(token)) break;
      continue;
    }
    if (!token.SleepOrStop(kBurstWaitMs)) break;  // let a burst arrive whole
    BYTE buffer[kReadSize];
    DWORD count = 0;
    if (!m_SerialComm.ReadPort(port, buffer, kReadSize, &count)) continue;
    if (count == 0 || count > static_cast<DWORD>(kReadSize)) continue;
    try {
      // The sink runs on this thread, so no more bytes are read until it returns, and the buffer
      // is reused for the next burst.
      if (m_sink) m_sink(buffer, static_cast<int>(count));
    } catch (...) {
      // A handler that threw: logged, and the link goes on with the next bytes.
      Log(m_texts.thread_fault);
    }
  }
}

// Closes the lost port and tries until it opens again or a stop is asked for. Sending holds still
// meanwhile, because the handle is null.
bool CFieldSerialLink::Reopen(platform::StopToken& token) {
  char text[200];
  {
    std::lock_guard<std::mutex> lock(m_csPort);
    if (const HCOMM port = m_hComPort.load()) m_SerialComm.ClosePort(port);
    m_hComPort = NULL_HCOMM;
  }
  // The device behind the link is lost: logged, and the watchdog hears of it as of a
  // device link that stopped answering, at a bounded rate.
  auto alarm = [&] {
    uint32_t count = 0;
    if (!m_lostReport.Due(&count)) return;
    Log(Fmt(text, "%s >>> ERROR %s comm port lost : %s, reopening [%u] >>> \n", m_texts.tag, m_texts.device,
            m_device.c_str(), count));
    // Posted, not sent, so the receive thread does not wait for the watchdog's window.
    PostToTitle(kQuorrelTitle, WM_WATCHDOG_413, kWatchdogDeviceCommand, kWatchdogLinkStopped);
  };
  alarm();
  DWORD wait = kReopenFirstWaitMs;
  for (int attempt = 1;; ++attempt) {
    // The wait comes before the first try as well and ends early on a stop.
    if (!token.SleepOrStop(wait)) return false;
    HCOMM port = m_SerialComm.OpenPort(m_device.c_str(), m_nBaud, 8, ONESTOPBIT, NOPARITY);
    if (port) {
      {
        std::lock_guard<std::mutex> lock(m_csPort);
        m_hComPort = port;
      }
      ++m_nReopens;
      m_lostReport.Reset();
      Log(Fmt(text, "%s >>> %s comm port reopened : %s (try %d) >>> \n", m_texts.tag, m_texts.device, m_device.c_str(),
              attempt));
      return true;
    }
    // The wait doubles after each failed try, so the second is twice the first and the third four
    // times, until kReopenLastWaitMs caps it.
    wait = wait * 2 > kReopenLastWaitMs ? kReopenLastWaitMs : wait * 2;
    OutputDebugString(Fmt(text, "%s >>> ERROR %s comm port reopen : %s (try %d, next in %u ms) >>> \n", m_texts.tag,
                          m_texts.device, m_device.c_str(), attempt, static_cast<unsigned>(wait)));
    alarm();
  }
}

// ---------------------------------------------------------------------------------------
// CLinkFrameReceiver

void CLinkFrameReceiver::Reset() {
  std::memset(m_byBuffer, 0, sizeof(m_byBuffer));
  m_nCount = 0;
  m_nState = 1;
  m_nDataLength = 0;
}

// Cuts frames out of the byte stream: 10 02, one byte, the data length, the data, 10 03 and two
// closing bytes. The state is kept between calls, so a frame may arrive in pieces or several in
// one call. The two closing bytes are passed on and not checked here.
void CLinkFrameReceiver::Feed(const BYTE* bytes, int count) {
  if (bytes == nullptr) return;
  for (int i = 0; i < count; ++i) {
    const BYTE b = bytes[i];
    switch (m_nState) {
      case 1:
        if (b == 0x10) {
          // Starting from a cleared buffer makes this 10 byte 0, which the final test and the
          // length test in state 5 count on.
          Reset();
          Store(b);
          m_nState = 2;
        }
        break;
      case 2:
        Store(b);
        if (b == 0x02) m_nState = 3;
        break;
      case 3:
        Store(b);
        m_nState = 4;
        break;
      case 4:
        Store(b);
        m_nDataLength = b;
        m_nState = 5;
        break;
      case 5: {
        // Four bytes come before the data, so with a data length of 3 the end is looked for when
        // seven bytes are stored. A 10 among the data comes earlier and is kept as data.
        const bool end = b == 0x10 && m_nCount - 4 == m_nDataLength;
        Store(b);
        if (end) m_nState = 6;
        break;
      }
      case 6:
        Store(b);
        if (b == 0x03) m_nState = 7;
        break;
      case 7:
        Store(b);
        m_nState = 8;
        break;
      case 8: {
        Store(b);
        const int length = m_nCount;
        if (length >= 4 && m_byBuffer[0] == 0x10 && m_byBuffer[1] == 0x02 && m_byBuffer[length - 4] == 0x10 &&
            m_byBuffer[length - 3] == 0x03 && m_handler) {
          // The handler gets the receiver's own buffer, which is cleared right afterwards, so it
          // must copy what it wants to keep.
          m_handler(m_byBuffer, length);
        }
        Reset();
        break;
      }
      default:
        Reset();
        break;
    }
    // Tested after each byte, so Store has room for the next one. It also gives up on a frame
    // whose end never matches and starts looking for a new 10.
    if (m_nCount >= kBufferSize) Reset();
  }
}

// ---------------------------------------------------------------------------------------
// CFieldActionThread

CFieldActionThread::CFieldActionThread(const char* thread_name) : m_name(thread_name ? thread_name : "FieldAction") {}

CFieldActionThread::~CFieldActionThread() { Stop(); }

bool CFieldActionThread::Start() {
  if (m_thread.running()) return true;
  return m_thread.Start([this](platform::StopToken& token) { Body(token); }, m_name);
}

// The stop is requested before the wake is set: a worker waiting without a time limit then wakes,
// sees the request and ends. Jobs still queued are dropped without being run.
void CFieldActionThread::Stop() {
  m_thread.RequestStop();
  m_wake.Set();
  m_thread.Stop();
  std::lock_guard<std::mutex> lock(m_cs);
  m_jobs.clear();
  m_bBusy = false;
  m_cv.notify_all();
}

// Removes the owner's waiting jobs, then waits until none of its jobs is running; a null owner
// means everyone's. The wait can time out without telling the caller. A job that cancels its own
// owner waits the whole time, since it counts as running until it returns.
void CFieldActionThread::Cancel(const void* owner, int timeout_ms) {
  std::unique_lock<std::mutex> lock(m_cs);
  for (auto it = m_jobs.begin(); it != m_jobs.end();) {
    it = (owner == nullptr || it->owner == owner) ? m_jobs.erase(it) : it + 1;
  }
  m_cv.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                [&] { return !m_bBusy || (owner != nullptr && m_pRunningOwner != owner); });
}

// Jobs run one at a time in the order posted. False means the job will not run: the worker is not
// started, is stopping, or kMaxJobs are waiting.
bool CFieldActionThread::Post(const char* name, Job job, const void* owner) {
  char text[160];
  bool refused = false;
  {
    std::lock_guard<std::mutex> lock(m_cs);
    if (!m_thread.running() || m_thread.stop_requested() || m_jobs.size() >= kMaxJobs) {
      refused = true;
    } else {
      m_jobs.push_back(Item{name ? name : "", std::move(job), owner});
    }
  }
  if (refused) {
    ++m_nRefused;
    Fmt(text, "[%s] %s not run: the worker is stopped or %zu jobs wait", m_name.c_str(), name ? name : "",
        static_cast<size_t>(kMaxJobs));
    OutputDebugString(text);
    if (m_pLog != nullptr) m_pLog->WriteSystemLog(std::time(nullptr), text);
    return false;
  }
  m_wake.Set();
  return true;
}

size_t CFieldActionThread::Pending() const {
  std::lock_guard<std::mutex> lock(m_cs);
  return m_jobs.size() + (m_bBusy ? 1 : 0);
}

// True once nothing is queued or running, false when the time runs out first.
bool CFieldActionThread::WaitIdle(int timeout_ms) const {
  std::unique_lock<std::mutex> lock(m_cs);
  return m_cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return m_jobs.empty() && !m_bBusy; });
}

void CFieldActionThread::Body(platform::StopToken& token) {
  while (!token.stop_requested()) {
    Item item;
    {
      std::lock_guard<std::mutex> lock(m_cs);
      if (!m_jobs.empty()) {
        item = std::move(m_jobs.front());
        m_jobs.pop_front();
        // Marked busy under the same lock that takes the job off the queue, so WaitIdle and Cancel
        // cannot find it neither waiting nor running.
        m_bBusy = true;
        m_pRunningOwner = item.owner;
      }
    }
    // An empty queue leaves the item without a job, and the worker sleeps until Post or Stop sets
    // the wake.
    if (!item.job) {
      m_wake.Wait(INFINITE);
      continue;
    }
    try {
      // Run without m_cs, so a job may itself call Post. Its token lets a long job notice a stop.
      item.job(token);
    } catch (...) {
      char text[128];
      Fmt(text, "Try catch %s [%s]", m_name.c_str(), item.name.c_str());
      OutputDebugString(text);
      if (m_pLog != nullptr) m_pLog->WriteSystemLog(std::time(nullptr), text);
    }
    // Reached after a job that threw as well, so a failed job does not leave the worker marked
    // busy.
    std::lock_guard<std::mutex> lock(m_cs);
    m_bBusy = false;
    m_pRunningOwner = nullptr;
    m_cv.notify_all();
  }
}

}  // namespace field
