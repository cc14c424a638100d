/*
 * Polls a serial port on a worker thread, hands the bytes to an owner's callback in batches, and
 * lets other threads send on the same port. SetupPort opens the port on the caller's thread, and
 * Resume then starts the loop that reads, waits and delivers. When the device hangs up, the loop
 * closes the port and retries with growing waits. A mutex guards changes of the descriptor against
 * sends, and an eventfd wakes the loop from its waits when it has to stop.
 */
#include "services/comm_thread.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "platform/clock.h"
#include "platform/trace.h"
#include "services/serial_comm.h"

namespace {

int64_t NowMs() {
  return static_cast<int64_t>(platform::SteadyNowMs());
}

}  // namespace

// ---- CCommPort ----

CCommPort::~CCommPort() { ClosePort(); }

std::string CCommPort::PortName(int port_index) {
  if (port_index < 0) return {};
  char name[32];
  // Index 31 is the last serial name, COM32; index 32 gives LPT001.
  if (port_index < 32) {
    std::snprintf(name, sizeof(name), "\\\\.\\COM%d", port_index + 1);
  } else {
    std::snprintf(name, sizeof(name), "LPT%03d", port_index - 31);
  }
  return name;
}

std::string CCommPort::PortName(const CommPortSettings& settings) {
  return settings.device.empty() ? PortName(settings.port_index) : settings.device;
}

namespace {

// A name of a parallel port ("LPT004"): no line settings to make.
bool IsParallelPort(const CommPortSettings& settings) {
  if (settings.device.empty()) return settings.port_index >= 32;
  const std::string& d = settings.device;
  return d.size() > 3 && (d[0] == 'L' || d[0] == 'l') && (d[1] == 'P' || d[1] == 'p') && (d[2] == 'T' || d[2] == 't');
}

}  // namespace

BOOL CCommPort::OpenPort(const CommPortSettings& settings) {
  ClosePort();
  const std::string name = PortName(settings);
  // O_NONBLOCK keeps the open and later reads from waiting, and O_NOCTTY keeps the line from
  // becoming the process's controlling terminal.
  int fd = name.empty() ? -1 : ::open(ResolveSerialDevice(name).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  // Not shared: a second poller port on the same device is refused.
  if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) {
    if (m_bReportOpenError) platform::DebugTrace("PTLC 포트를 설정해주세요!");
    return 0;
  }
  std::printf("%s create Comm OK\n", name.c_str());
  std::fflush(stdout);

  if (!IsParallelPort(settings)) {
    termios tio{};
    bool ok = ::tcgetattr(fd, &tio) == 0;
    const int baud_index = settings.baud_index;
    unsigned speed = 0;
    // A speed index outside the table names no speed: the port is not left half set up.
    ok = ok && baud_index >= 0 && baud_index < kCommSpeedCount && BaudToSpeed(kCommSpeedTable[baud_index], &speed);
    if (ok) {
      ::cfmakeraw(&tio);
      tio.c_cflag |= CLOCAL | CREAD;
      // tcgetattr returned whatever settings the port had before, so the framing bits are cleared
      // first; the default settings then add only CS8, which gives 8N1.
      tio.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
      tio.c_cflag |= settings.byte_size_index == 1 ? CS7 : CS8;
      if (settings.stop_bits_index == 1) tio.c_cflag |= CSTOPB;
      switch (settings.parity) {
        case ODDPARITY: tio.c_cflag |= PARENB | PARODD; break;
        case EVENPARITY: tio.c_cflag |= PARENB; break;
        // With CMSPAR the parity bit is constant: PARODD makes it 1 (mark), and leaving PARODD out
        // makes it 0 (space).
        case MARKPARITY: tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
        case SPACEPARITY: tio.c_cflag |= PARENB | CMSPAR; break;
        default: break;
      }
      tio.c_cc[VMIN] = 0;
      tio.c_cc[VTIME] = 0;
      ok = ::cfsetispeed(&tio, speed) == 0 && ::cfsetospeed(&tio, speed) == 0 && ::tcsetattr(fd, TCSANOW, &tio) == 0;
    }
    if (!ok) {
      ::close(fd);
      if (m_bReportOpenError) platform::DebugTrace("PTLC 포트를 설정해주세요!");
      return 0;
    }
    int rts = TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &rts);  // no modem lines on a pseudo-terminal: harmless failure
  }
  ::tcflush(fd, TCIOFLUSH);
  // The descriptor is published only after the setup succeeded, so a sender sees either a closed
  // port or a ready one. The lock is not taken earlier because ClosePort, called at the top, takes
  // the same non-recursive mutex.
  std::lock_guard<std::mutex> lock(m_handleMutex);
  m_fd = fd;
  return 1;
}

// The mutex is held through the drain, so a send from another thread waits here, then finds the
// descriptor at -1 and returns 0. In turn, the close waits for a send already under way.
void CCommPort::ClosePort() {
  std::lock_guard<std::mutex> lock(m_handleMutex);
  if (m_fd < 0) return;
  // A last frame written just before the close still goes out: the output queue drains
  // first (a pseudo-terminal reports it empty at once), and only what did not leave within
  // the bound is purged with the input.
  auto output_left = [this] {
    int queued = 0;
    return ::ioctl(m_fd, TIOCOUTQ, &queued) == 0 && queued > 0;
  };
  const int64_t deadline = NowMs() + kCloseDrainBoundMs;
  while (output_left() && NowMs() < deadline) ::usleep(2000);
  int dtr = TIOCM_DTR;
  ::ioctl(m_fd, TIOCMBIC, &dtr);
  ::tcflush(m_fd, output_left() ? TCIOFLUSH : TCIFLUSH);
  ::close(m_fd);
  m_fd = -1;
}

int CCommPort::ReadByte(BYTE* byte) { return ReadAvailable(byte, 1); }

// An empty queue, a hang-up and a read error all give 0; the poller tells a hang-up apart
// afterwards in WaitForInput.
int CCommPort::ReadAvailable(BYTE* buffer, int maximum) {
  if (m_fd < 0 || buffer == nullptr || maximum <= 0) return 0;
  ssize_t n = ::read(m_fd, buffer, static_cast<size_t>(maximum));
  return n > 0 ? static_cast<int>(n) : 0;
}

int CCommPort::InputQueueCount() {
  int waiting = 0;
  if (m_fd < 0 || ::ioctl(m_fd, FIONREAD, &waiting) != 0) return 0;
  return waiting;
}

// ---- CCommThread ----

CCommThread::CCommThread() { m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

CCommThread::~CCommThread() {
  Stop();
  if (m_thread.joinable()) m_thread.join();
  m_port.ClosePort();
  // Closed after the join, because the thread polls this descriptor until it ends.
  if (m_wakeFd >= 0) ::close(m_wakeFd);
}

BOOL CCommThread::SetupPort(CCommThreadOwner* owner, const CommPortSettings& settings) {
  m_pOwner = owner;
  // Kept even when the open fails.
  m_settings = settings;
  m_port.m_bPurgeAll = FALSE;
  m_port.m_bReportOpenError = TRUE;
  return m_port.OpenPort(settings);
}

void CCommThread::Resume() {
  // A thread that has ended stays joinable until it is joined, so a stopped poller is not started
  // again; StartCommThread makes a new object instead.
  if (m_thread.joinable()) return;
  m_thread = std::thread([this] {
    pthread_setname_np(pthread_self(), "CommThread");
    Run();
  });
}

void CCommThread::Stop() {
  // The flag is set before the wake-up, so the woken loop sees it. Nothing reads the eventfd back,
  // so later polls on it return at once too.
  m_bStop = 1;
  if (m_wakeFd >= 0) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(m_wakeFd, &one, sizeof(one));
  }
}

// Collects bytes until the batch is full or a read finds nothing more, then delivers them. With
// 700 bytes waiting, the owner gets 512 and then 188. Batches follow the timing of the input, not
// frame borders, so a frame can be split between two calls.
void CCommThread::Run() {
  BYTE batch[kBatchSize];
  int count = 0;
  while (!m_bStop) {
    int n = m_port.ReadAvailable(batch + count, kBatchSize - count);
    if (n > 0) {
      count += n;
      if (count < kBatchSize) continue;
    } else if (count == 0) {
      if (!WaitForInput()) Reopen();
      continue;
    }
    // A full batch, or the input ran dry with bytes in hand.
    if (m_pOwner) m_pOwner->ReceivedDtuSerialData(0, batch, count);
    count = 0;
  }
  m_port.ClosePort();
}

bool CCommThread::WaitForInput() {
  pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {m_port.m_fd, POLLIN, 0}};
  // With the port closed only the eventfd is polled, so the thread sleeps until Stop.
  const nfds_t nfds = m_port.m_fd >= 0 ? 2 : 1;
  int r = ::poll(fds, nfds, -1);
  // A hang-up with no bytes left: the device went away (restarted, unplugged).
  return !(r > 0 && nfds == 2 && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) && m_port.InputQueueCount() == 0);
}

void CCommThread::Reopen() {
  const std::string name = CCommPort::PortName(m_settings);
  platform::DebugTraceF("[CommThread] %s hung up: reopening", name.c_str());
  m_port.ClosePort();
  const BOOL report = m_port.m_bReportOpenError;
  m_port.m_bReportOpenError = FALSE;  // each try is traced here
  int wait_ms = kReopenFirstWaitMs;
  for (int attempt = 1; !m_bStop; ++attempt) {
    // This poll serves as a sleep that Stop can cut short.
    pollfd wake{m_wakeFd, POLLIN, 0};
    ::poll(&wake, 1, wait_ms);
    if (m_bStop) break;
    if (m_port.OpenPort(m_settings)) {
      platform::DebugTraceF("[CommThread] %s reopened after %d tries", name.c_str(), attempt);
      break;
    }
    platform::DebugTraceF("[CommThread] %s reopen try %d failed, next in %d ms", name.c_str(), attempt,
                          std::min(wait_ms * 2, kReopenLastWaitMs));
    // The waits run 500, 1000, 2000, 4000 and 8000 ms, then stay at 8000.
    wait_ms = std::min(wait_ms * 2, kReopenLastWaitMs);
  }
  m_port.m_bReportOpenError = report;
}

int CCommThread::SendData(const BYTE* bytes, int count) {
  // Held for the whole send, so the descriptor cannot be closed or replaced midway and two sends
  // cannot mix their bytes. Reading does not take this lock and goes on meanwhile.
  std::lock_guard<std::mutex> lock(m_port.m_handleMutex);
  const int fd = m_port.m_fd;
  if (fd < 0 || bytes == nullptr || count < 0) return 0;
  // Purge what an earlier send left queued. An empty queue is left alone: a
  // pseudo-terminal always reports it empty, and purging it would drop a frame the
  // device has not taken yet.
  int queued = 0;
  const bool output_left = ::ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0;
  if (m_port.m_bPurgeAll) ::tcflush(fd, output_left ? TCIOFLUSH : TCIFLUSH);
  else if (output_left) ::tcflush(fd, TCOFLUSH);

  // One deadline covers both writing and draining: if the writes take 2000 ms, 1000 ms remain for
  // the drain. A result of 0 can therefore follow a run that was partly or wholly written.
  const int64_t deadline = NowMs() + kSendBoundMs;
  int written = 0;
  while (written < count) {
    ssize_t n = ::write(fd, bytes + written, static_cast<size_t>(count - written));
    if (n > 0) {
      written += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A full output queue gives EAGAIN and leads to the poll below; any other error ends the send.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return 0;
    const int64_t left = deadline - NowMs();
    pollfd pfd{fd, POLLOUT, 0};
    if (left <= 0 || ::poll(&pfd, 1, static_cast<int>(left)) <= 0 || (pfd.revents & (POLLERR | POLLHUP | POLLNVAL))) {
      return 0;
    }
  }
  // Wait for the driver's output queue to drain, looking every 2 ms.
  for (;;) {
    int queued = 0;
    // A device that cannot report its queue counts as drained once all bytes are written.
    if (::ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0) return count;
    if (NowMs() >= deadline) return 0;
    ::usleep(2000);
  }
}

// ---- CCommThreadLink ----

CCommThreadLink::CCommThreadLink(CCommThreadOwner* owner) : m_pOwner(owner) {}

CCommThreadLink::~CCommThreadLink() = default;

BOOL CCommThreadLink::StartCommThread(int port_index, const char* device) {
  m_settings.port_index = port_index;
  m_settings.device = device ? device : "";
  // Destroying the old poller joins its thread and closes its port, which frees the exclusive lock
  // that would make OpenPort refuse the same device.
  m_pThread.reset();
  m_pThread = std::make_unique<CCommThread>();
  m_pThread->InitInstance();
  BOOL opened = m_pThread->SetupPort(m_pOwner, m_settings);
  m_pThread->Resume();
  return opened;
}

void CCommThreadLink::StopCommThread() {
  // Returns without waiting: the thread closes the port itself as its loop ends, and the join
  // comes when the poller is destroyed.
  if (m_pThread) m_pThread->Stop();
}
