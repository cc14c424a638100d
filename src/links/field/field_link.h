// What the serial field-equipment links (pan-tilt-lens controllers, environment unit,
// numeric display, second environment unit, UPS) share: the paced send ring, the port
// with its receive and send threads, the device-frame receiver of the 10 02 ... 10 03
// links, the worker that runs the long device sequences, and the window notices.
//
// One link is one serial port:
//   - a send ring of ten entries, filled by command operations on any thread under the
//     ring's lock; a full ring refuses the new frame with a log line (at most one a
//     minute, with the count refused) and counts it;
//   - a send thread below the other threads that writes one frame and then waits the
//     entry's pause, so the device is never sent more than one frame per pause;
//   - a receive thread that waits for input, lets a burst arrive, reads what came and
//     hands the bytes to the link's receiver. A port that fails or hangs up (a restarted
//     device, a re-plugged adapter) raises the alarm (log line, and the watchdog's
//     "device link stopped answering" notice at a bounded rate) and is opened again with
//     a back-off; the recovery is logged. A handler that throws is logged and the thread
//     goes on. Threads are stopped and joined, never killed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <string>

#include "platform/sync.h"
#include "platform/win_types.h"
#include "services/report_rate.h"
#include "services/serial_comm.h"

class CFileManage;
struct LocalStatusInfo;

namespace field {

// Window titles and messages of the field links.
inline constexpr const char* kQuorrelTitle = "Quorrel";
inline constexpr const char* kPellundTitle = "Pellund";
inline constexpr UINT WM_WATCHDOG_413 = 0x413;  // wParam 165, lParam 6: a device link stopped answering
inline constexpr WPARAM kWatchdogDeviceCommand = 165;
inline constexpr LPARAM kWatchdogLinkStopped = 6;
inline constexpr UINT WM_PELLUND_426 = 0x426;   // wParam 194: a maintenance record was written
inline constexpr WPARAM kPellundLogRecord = 194;

// How long a link thread waits for a window it sends to: shorter than the joins of the
// threads, so that a stopping link never hangs on a window that does not answer.
inline constexpr UINT kNoticeTimeoutMs = 1000;

// Sends WM_COPYDATA (dwData `id`, the text with its NUL) to the window titled `title`;
// false when there is no such window or it did not answer in time.
bool SendCopyText(const char* title, uintptr_t id, const char* text);
// Sends or posts a message to the window titled `title`; false when it is missing.
bool SendToTitle(const char* title, UINT msg, WPARAM wparam, LPARAM lparam);
bool PostToTitle(const char* title, UINT msg, WPARAM wparam, LPARAM lparam);

// The maintenance record of LOCALSTATUSINFO: the local time as 14 digits at 990, "%02x"
// of the device kind at 1006 and the text at 1010 (cut to its field).
void WriteMaintRecord(LocalStatusInfo* status, int device_kind, const char* text);

// "%s[%d]-" of the label and the count, followed by "[%02x]" for every byte.
std::string HexLine(const char* label, const BYTE* bytes, int count);

// ---------------------------------------------------------------------------------------
// The send ring.

struct FieldTxEntry {
  BYTE byPort;     // unit the frame is for
  DWORD nOpCode;   // opcode, or the tag of a frame without one
  DWORD nLength;   // bytes of the frame
  DWORD nDelay;    // ms the send thread waits after writing it
  BYTE byFrame[64];
};

class CFieldTxRing {
 public:
  static constexpr int kSlots = 10;
  static constexpr int kFrameCapacity = 64;
  // A full ring writes its log line at most once in this time, with the count refused.
  static constexpr uint64_t kFullLogIntervalMs = 60000;

  // `frame_capacity`: the longest frame an entry takes (48 for the PTLC, 32 for the
  // others), at most kFrameCapacity.
  CFieldTxRing(const char* tag, int frame_capacity);

  // Puts a frame at the write end. False (with a log line through `log` at a bounded
  // rate) when ten frames wait unsent, or the frame is empty or longer than the
  // capacity; nothing waiting is overwritten.
  bool Insert(int port, int opcode, int length, int delay, const BYTE* frame,
              const std::function<void(const char*)>& log = {});
  // Takes the oldest entry; false when the ring is empty.
  bool Take(FieldTxEntry* out);
  int Count() const;
  // Empties the ring; returns the number of frames it held.
  int Clear();
  // Frames refused since the ring was made.
  uint64_t RefusedCount() const { return m_fullReport.total(); }

 private:
  const char* m_tag;
  const int m_capacity;
  mutable std::mutex m_cs;
  int m_nWrite = 0;
  int m_nRead = 0;
  int m_nCount = 0;
  FieldTxEntry m_entry[kSlots] = {};
  CReportRate m_fullReport{kFullLogIntervalMs};
};

// ---------------------------------------------------------------------------------------
// One serial port with its two threads.

struct FieldLinkTexts {
  const char* tag;          // "[MainPtlc]": log lines of the link's own
  const char* device;       // "PTLC": log lines of the link's own
  const char* rx_thread;    // thread names (at most 15 characters)
  const char* tx_thread;
  const char* thread_fault; // "Try catch ..." of a handler that threw on the receive thread
};

class CFieldSerialLink {
 public:
  // Bytes read from the port, on the receive thread.
  using ByteSink = std::function<void(const BYTE* bytes, int count)>;
  // Decides whether the send thread writes an entry (the opcodes a device takes); an
  // entry it refuses is dropped with a 100 ms pause.
  using WriteFilter = std::function<bool(const FieldTxEntry& entry)>;
  // Called after a frame was handed to the port, on the send thread (the write trace).
  using WriteTrace = std::function<void(const BYTE* frame, int length)>;

  static constexpr int kReadSize = 512;
  static constexpr int kMaxWriteLength = 60;  // longer entries are dropped
  static constexpr DWORD kBurstWaitMs = 20;   // the pause after input arrives, before reading
  static constexpr DWORD kPollMs = 1000;      // the comm-event wait (a stop ends it at once)
  static constexpr DWORD kSendIdleWaitMs = 1000;  // an empty ring's wait (Queue ends it)
  static constexpr int kSendThreadNiceSteps = 2;
  static constexpr DWORD kReopenFirstWaitMs = 500;
  static constexpr DWORD kReopenLastWaitMs = 16000;
  static constexpr uint64_t kLinkLostNoticeIntervalMs = 60000;

  CFieldSerialLink(const FieldLinkTexts& texts, int frame_capacity);
  ~CFieldSerialLink();  // stops the threads and closes the port
  CFieldSerialLink(const CFieldSerialLink&) = delete;
  CFieldSerialLink& operator=(const CFieldSerialLink&) = delete;

  // The system-log writer of alarm and recovery lines (may be null).
  void SetLog(CFileManage* log) { m_pLog = log; }
  void SetByteSink(ByteSink sink) { m_sink = std::move(sink); }
  void SetWriteFilter(WriteFilter filter) { m_filter = std::move(filter); }
  void SetWriteTrace(WriteTrace trace) { m_trace = std::move(trace); }

  // Opens "\\.\" + name at the speed given, 8 data bits, no parity, one stop bit, and
  // starts the receive and the send thread. False when the port does not open or the
  // receive thread does not start (the port is then closed again).
  bool Open(const char* port_name, DWORD baud);
  // Stops and joins both threads and closes the port. The ring keeps what it holds.
  void Close();
  // The close of a stopping link: the send thread stops, the frames the ring still holds
  // are written on the calling thread, oldest first, each after the pause of the frame
  // before it (the send thread's last one included), and then the link closes as Close.
  // The pauses and the bound are real time on the steady clock, whatever the station
  // clock does: the devices still get their last frames (lights off, watchdog off) at the
  // pace they take. A frame goes when its turn on the link's schedule of pauses from the
  // drain's start falls within bound_ms (a late-running thread delays it, never drops
  // it); frames after that, or left when the port is gone or refuses a write, are dropped
  // with one log line. Returns the number dropped.
  int DrainAndClose(int bound_ms);
  // The same for several links (one device each) at once, sharing one bound: each link
  // keeps its own pauses, so one link's pauses do not delay another's frames.
  static int DrainAndClose(std::span<CFieldSerialLink* const> links, int bound_ms);

  // Queues a frame (see CFieldTxRing::Insert).
  bool Queue(int port, int opcode, int length, int delay, const BYTE* frame);

  bool IsOpen() const { return m_bOpen.load(); }       // opened and threads started
  bool PortHandleSet() const { return static_cast<bool>(m_hComPort.load()); }
  bool ReceiveRunning() const { return m_rxThread.running(); }
  int LastSentOpcode() const { return m_nLastOpCode.load(); }
  CFieldTxRing& ring() { return m_ring; }
  const CFieldTxRing& ring() const { return m_ring; }
  // Times the port failed and was opened again.
  uint64_t ReopenCount() const { return m_nReopens.load(); }
  // Frames the send thread has written.
  uint64_t SentCount() const { return m_nSent.load(); }

  // Writes a frame to the port now, under the port lock (the send thread's write);
  // false without a port.
  bool WriteNow(const BYTE* frame, int length);

 private:
  void ReceiveBody(platform::StopToken& token);
  void SendBody(platform::StopToken& token);
  bool Reopen(platform::StopToken& token);
  void Log(const char* text);
  // Writes one entry as the send thread does (filter, trace, counters); false when the
  // entry is not for the device (nothing written, no pause owed).
  bool WriteEntry(const FieldTxEntry& entry, bool* written);

  FieldLinkTexts m_texts;
  CFileManage* m_pLog = nullptr;
  ByteSink m_sink;
  WriteFilter m_filter;
  WriteTrace m_trace;
  CSerialComm m_SerialComm;
  std::mutex m_csPort;  // the port's life against writes to it
  std::atomic<HCOMM> m_hComPort{NULL_HCOMM};
  std::string m_device;
  DWORD m_nBaud = 9600;
  std::atomic<bool> m_bOpen{false};
  std::atomic<int> m_nLastOpCode{0};
  std::atomic<uint64_t> m_nReopens{0};
  std::atomic<uint64_t> m_nSent{0};
  // Steady-clock ms of the last write and the pause owed after it (the exit drain's pace).
  std::atomic<uint64_t> m_nLastWriteMs{0};
  std::atomic<DWORD> m_nLastPauseMs{0};
  CFieldTxRing m_ring;
  CReportRate m_lostReport{kLinkLostNoticeIntervalMs};
  platform::StoppableThread m_rxThread;
  platform::StoppableThread m_txThread;
};

// ---------------------------------------------------------------------------------------
// The receiver of the 10 02 op n data 10 03 crc-hi crc-lo links (PTLC, EMU, numeric
// display): a byte state machine over a 512-byte buffer. The data part ends only at the
// 10 that stands where the length byte says; a complete frame that starts 10 02 and has
// 10 03 before its CRC goes to the frame handler. Bytes that never make a frame are
// dropped when the buffer is full.
class CLinkFrameReceiver {
 public:
  using FrameHandler = std::function<void(const BYTE* frame, int length)>;
  static constexpr int kBufferSize = 512;

  explicit CLinkFrameReceiver(FrameHandler handler = {}) : m_handler(std::move(handler)) {}
  void SetHandler(FrameHandler handler) { m_handler = std::move(handler); }
  void Feed(const BYTE* bytes, int count);
  void Reset();
  int State() const { return m_nState; }
  int Count() const { return m_nCount; }

 private:
  void Store(BYTE b) { m_byBuffer[m_nCount++] = b; }
  FrameHandler m_handler;
  BYTE m_byBuffer[kBufferSize] = {};
  int m_nCount = 0;
  int m_nState = 1;
  int m_nDataLength = 0;
};

// ---------------------------------------------------------------------------------------
// The worker of the long device sequences (day and night switches, iris runs, focus
// presets): jobs run one after another on a thread of their own, so that the threads
// that decide them (decisions, the main dialog) never wait for their pauses. The queue
// is bounded: a job that finds it full is refused with a log line.
class CFieldActionThread {
 public:
  using Job = std::function<void(platform::StopToken& token)>;
  static constexpr size_t kMaxJobs = 16;

  explicit CFieldActionThread(const char* thread_name);
  ~CFieldActionThread();  // stops and joins; queued jobs are dropped
  void SetLog(CFileManage* log) { m_pLog = log; }

  bool Start();
  void Stop();
  bool running() const { return m_thread.running(); }
  // Queues a job; false (logged) when the worker does not run or the queue is full.
  // `owner` names the object whose members the job uses (see Cancel).
  bool Post(const char* name, Job job, const void* owner = nullptr);
  // Drops the waiting jobs of `owner` (every waiting job for a null owner) and waits,
  // at most timeout_ms, until a running one of them has ended: an owner calls it before
  // it goes.
  void Cancel(const void* owner, int timeout_ms = 10000);
  // Jobs waiting or running.
  size_t Pending() const;
  // Waits (real time, bounded) until no job waits or runs.
  bool WaitIdle(int timeout_ms) const;
  uint64_t RefusedCount() const { return m_nRefused.load(); }

 private:
  void Body(platform::StopToken& token);
  struct Item {
    std::string name;
    Job job;
    const void* owner = nullptr;
  };
  std::string m_name;
  CFileManage* m_pLog = nullptr;
  mutable std::mutex m_cs;
  mutable std::condition_variable m_cv;
  std::deque<Item> m_jobs;
  bool m_bBusy = false;
  const void* m_pRunningOwner = nullptr;
  std::atomic<uint64_t> m_nRefused{0};
  platform::Event m_wake{false, false};
  platform::StoppableThread m_thread;
};

}  // namespace field
