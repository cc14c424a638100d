// The serial poller: a worker thread that owns one port, reads it and hands the bytes in
// batches of at most 512 to its owner (the main dialog's DTU frame assembler). While the
// port is quiet the thread blocks on it; it never spins.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/win_types.h"

// Where the poller's batches go; called on the poller thread.
class CCommThreadOwner {
 public:
  virtual ~CCommThreadOwner() = default;
  virtual void ReceivedDtuSerialData(int link_index, const BYTE* data, int count) = 0;
};

struct CommPortSettings {
  INT port_index = 19;       // 0..31: COM(index+1); 32 and above: LPT(index-31)
  // A port name ("COM3", "/dev/ttyUSB0", "ttyUSB0"); when set it is opened in place of
  // the index's port, through the same device lookup as every serial port.
  std::string device;
  INT stop_bits_index = 0;   // 0 one stop bit, 1 two
  INT parity = 0;            // NOPARITY, ODDPARITY, ...
  INT baud_index = 7;        // into kCommSpeedTable (7: 38400)
  INT byte_size_index = 0;   // 0 eight data bits, 1 seven
};

inline constexpr DWORD kCommSpeedTable[] = {110,   300,   1200,   2400,   4800,   9600,  19200,
                                            38400, 57600, 115200, 230400, 460800, 921600};
inline constexpr int kCommSpeedCount = sizeof(kCommSpeedTable) / sizeof(kCommSpeedTable[0]);

class CCommPort {
 public:
  CCommPort() = default;
  ~CCommPort();
  CCommPort(const CCommPort&) = delete;
  CCommPort& operator=(const CCommPort&) = delete;

  // The port name of an index: "\\.\COM3" for 2, "LPT004" for 35; empty for a negative index.
  static std::string PortName(int port_index);
  // The port name the settings open: their device name when set, else the index's.
  static std::string PortName(const CommPortSettings& settings);

  // Opens and sets up the port (closing it first when open): 38400 8N1 and RTS on as the
  // main dialog starts it. A failed open with m_bReportOpenError set writes
  // "PTLC 포트를 설정해주세요!" to the debugger output. Returns 1 or 0.
  // A port that hangs up later (a restarted device, a re-plugged adapter) is opened again
  // by the poller thread with a back-off, each try and the recovery traced.
  BOOL OpenPort(const CommPortSettings& settings);
  // Lets what was written leave the driver (at most kCloseDrainBoundMs), drops DTR, purges
  // the input (and the output only if some is still left after the bound) and closes the
  // port (when open).
  void ClosePort();
  // Reads one byte when one is waiting: 1, else 0 (also when the port is closed).
  int ReadByte(BYTE* byte);
  // Reads up to `maximum` waiting bytes without waiting: the count, 0 when none or closed.
  int ReadAvailable(BYTE* buffer, int maximum);
  // Bytes waiting in the driver's input queue.
  int InputQueueCount();
  bool IsOpen() const { return m_fd >= 0; }
  int fd() const { return m_fd; }

  BOOL m_bReportOpenError = FALSE;
  BOOL m_bPurgeAll = TRUE;

  static constexpr int kCloseDrainBoundMs = 500;

 private:
  friend class CCommThread;
  int m_fd = -1;
  // Guards the descriptor's life against a send from another thread.
  std::mutex m_handleMutex;
};

class CCommThread {
 public:
  CCommThread();
  ~CCommThread();  // stops the thread, joins it and closes the port
  CCommThread(const CCommThread&) = delete;
  CCommThread& operator=(const CCommThread&) = delete;

  // Stores the owner and opens the port; the thread is not running yet (see Resume).
  BOOL SetupPort(CCommThreadOwner* owner, const CommPortSettings& settings);
  BOOL InitInstance() { return TRUE; }
  // Starts the read loop on its thread (once).
  void Resume();
  // Asks the read loop to end; it wakes at once. Resume-d threads are joined by the destructor.
  void Stop();
  // Sends a run on the port and waits for it to leave: the count once the output queue
  // drained, 0 when the port is closed or the output did not drain within kSendBoundMs.
  // Purges only the output side (unless m_bPurgeAll), so unread input is kept.
  int SendData(const BYTE* bytes, int count);

  CCommPort m_port;
  std::atomic<INT> m_bStop{0};
  CCommThreadOwner* m_pOwner = nullptr;

  static constexpr int kBatchSize = 512;
  static constexpr int kSendBoundMs = 3000;
  // Waits between tries to reopen a port that hung up: the first, doubling to the last.
  static constexpr int kReopenFirstWaitMs = 500;
  static constexpr int kReopenLastWaitMs = 8000;

 private:
  void Run();
  // Waits for input; false when the port hung up (no bytes left to read).
  bool WaitForInput();
  // Closes a port that hung up and opens it again, waiting longer after each failed try,
  // until it opens or the thread is stopped.
  void Reopen();

  std::thread m_thread;
  int m_wakeFd = -1;  // an eventfd that Stop signals to end a wait on the port
  CommPortSettings m_settings;  // those of the last SetupPort, for reopening
};

// The main dialog's holder of the poller.
class CCommThreadLink {
 public:
  explicit CCommThreadLink(CCommThreadOwner* owner);
  ~CCommThreadLink();

  // Stores the port index (and the port name, when given: it is opened in place of the
  // index's port), makes the thread, opens its port and starts it whatever the result;
  // returns 1 when the port opened, else 0. A thread started before is stopped first.
  BOOL StartCommThread(int port_index, const char* device = nullptr);
  // Asks the thread to stop.
  void StopCommThread();

  std::unique_ptr<CCommThread> m_pThread;
  CommPortSettings m_settings;
  CCommThreadOwner* m_pOwner;
};
