#include "services/serial_comm.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/trace.h"

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// "COM12" with prefix "COM" gives 12; 0 when the name is not the prefix and a number.
int NumberAfter(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || !EqualsNoCase(name.substr(0, prefix.size()), prefix)) return 0;
  int n = 0;
  for (char c : name.substr(prefix.size())) {
    if (c < '0' || c > '9' || n > 100000) return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// The spacing of a write on the line: the device's time, so real time whatever the
// station clock does (a writer that stops must not wait for a test's clock to move).
void LinePause() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }

int64_t NowMs() {
  return static_cast<int64_t>(platform::SteadyNowMs());
}

void SetModemLine(int fd, int line, bool on) {
  // A pseudo-terminal has no modem lines; the call then fails and is of no consequence.
  ::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line);
}

}  // namespace

std::string ResolveSerialDevice(std::string_view name) {
  std::string_view n = name;
  if (n.size() >= 4 && (n.substr(0, 4) == "\\\\.\\" || n.substr(0, 4) == "//./")) n.remove_prefix(4);
  if (!n.empty() && n[0] == '/') return std::string(n);
  const std::string dev_dir = platform::StationRoot() + "/dev/";
  if (int com = NumberAfter(n, "COM"); com > 0) {
    std::string linked = dev_dir + "COM" + std::to_string(com);
    return Exists(linked) ? linked : "/dev/ttyS" + std::to_string(com - 1);
  }
  if (int lpt = NumberAfter(n, "LPT"); lpt > 0) {
    std::string linked = dev_dir + "LPT" + std::to_string(lpt);
    return Exists(linked) ? linked : "/dev/lp" + std::to_string(lpt - 1);
  }
  return "/dev/" + std::string(n);
}

bool BaudToSpeed(DWORD baud, unsigned* speed) {
  static const struct {
    DWORD baud;
    speed_t speed;
  } kTable[] = {{110, B110},       {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
                {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
                {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};
  for (const auto& e : kTable) {
    if (e.baud == baud) {
      *speed = e.speed;
      return true;
    }
  }
  return false;
}

void CSerialComm::ReportError(const char* text) {
  const int error = errno;
  platform::DebugTraceF("[%d]%s", error, text ? text : "");
}

HCOMM CSerialComm::OpenPort(const char* name, DWORD baud, BYTE byte_size, BYTE stop_bits, BYTE parity) {
  return OpenPortWithRts(name, baud, byte_size, stop_bits, parity, 1);
}

HCOMM CSerialComm::OpenPortWithRts(const char* name, DWORD baud, BYTE byte_size, BYTE stop_bits, BYTE parity,
                                   int rts_mode) {
  const std::string path = ResolveSerialDevice(name ? name : "");
  HCOMM port;
  {
    platform::CriticalSectionLock lock(m_csPort);
    port.fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  }
  if (!port) {
    ReportError(("Create CommPort error! - " + path).c_str());
    return NULL_HCOMM;
  }
  // Each failing step closes the port again, so that a later open of the link finds it free.
  auto fail = [&](const std::string& text) {
    ReportError(text.c_str());
    ::close(port.fd);
    return NULL_HCOMM;
  };

  if (!SetTimeouts(port, MAXDWORD, 0, 0, 0, 0)) return fail("SetTimeOutsComm error! - " + path);

  termios tio{};
  if (::tcgetattr(port.fd, &tio) != 0) return fail("GetCommState error! - " + path);

  // Binary mode: no translation, no echo, no signals, no software or hardware flow control.
  ::cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cflag &= ~(CRTSCTS | HUPCL);
  tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK);
  tio.c_cflag &= ~CSIZE;
  switch (byte_size) {
    case 5: tio.c_cflag |= CS5; break;
    case 6: tio.c_cflag |= CS6; break;
    case 7: tio.c_cflag |= CS7; break;
    default: tio.c_cflag |= CS8; break;
  }
  tio.c_cflag &= ~(PARENB | PARODD | CMSPAR);
  switch (parity) {
    case ODDPARITY: tio.c_cflag |= PARENB | PARODD; break;
    case EVENPARITY: tio.c_cflag |= PARENB; break;
    case MARKPARITY: tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case SPACEPARITY: tio.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  if (parity != NOPARITY) tio.c_iflag |= INPCK;
  if (stop_bits == ONESTOPBIT) {
    tio.c_cflag &= ~CSTOPB;
  } else {
    tio.c_cflag |= CSTOPB;
  }
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  unsigned speed = 0;
  if (!BaudToSpeed(baud, &speed)) return fail("SetCommState error!");
  if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0 || ::tcsetattr(port.fd, TCSANOW, &tio) != 0) {
    return fail("SetCommState error!");
  }

  SetModemLine(port.fd, TIOCM_DTR, false);
  if (rts_mode == 1) SetModemLine(port.fd, TIOCM_RTS, false);
  if (rts_mode == 2) SetModemLine(port.fd, TIOCM_RTS, true);

  ::tcflush(port.fd, TCIOFLUSH);
  return port;
}

BOOL CSerialComm::ClosePort(HCOMM port) {
  if (!port) return 1;
  // The bytes still in the driver's output queue go out first, within the bound; only
  // what is left after it is purged with the input.
  auto output_left = [&] {
    int queued = 0;
    return ::ioctl(port.fd, TIOCOUTQ, &queued) == 0 && queued > 0;
  };
  const int64_t deadline = NowMs() + kCloseDrainBoundMs;
  while (output_left() && NowMs() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  SetModemLine(port.fd, TIOCM_DTR, false);
  ::tcflush(port.fd, output_left() ? TCIOFLUSH : TCIFLUSH);
  ::close(port.fd);
  return 1;
}

BOOL CSerialComm::SetTimeouts(HCOMM port, DWORD, DWORD, DWORD, DWORD, DWORD) {
  // The port is non-blocking and VMIN = VTIME = 0: a read returns at once with what the
  // driver holds. Waiting is the caller's, through WaitCommEvent.
  termios tio{};
  if (!port || ::tcgetattr(port.fd, &tio) != 0) {
    ReportError("SetCommTimeouts error!");
    return 0;
  }
  return 1;
}

int CSerialComm::WaitCommEvent(HCOMM port, DWORD timeout_ms) {
  const int wait = timeout_ms == INFINITE ? -1 : static_cast<int>(timeout_ms > 0x7FFFFFFF ? 0x7FFFFFFF : timeout_ms);
  if (port) {
    pollfd pfd{port.fd, POLLIN, 0};
    int r = ::poll(&pfd, 1, wait);
    if (r == 0) return 0;
    if (r < 0 && errno == EINTR) return 0;
    // After a hang-up the port polls readable for ever; only bytes still held count.
    int waiting = 0;
    if (r > 0 && (pfd.revents & POLLIN) &&
        (!(pfd.revents & (POLLHUP | POLLERR)) || (::ioctl(port.fd, FIONREAD, &waiting) == 0 && waiting > 0))) {
      return 1;
    }
  }
  // Failed, closed or hung up: wait the time-out out so that a caller's loop does not spin.
  Sleep(timeout_ms == INFINITE ? 1000 : timeout_ms);
  return -1;
}

int CSerialComm::WaitCommEvent(HCOMM port, DWORD timeout_ms, int wake_fd) {
  if (wake_fd < 0) return WaitCommEvent(port, timeout_ms);
  const int wait = timeout_ms == INFINITE ? -1 : static_cast<int>(timeout_ms > 0x7FFFFFFF ? 0x7FFFFFFF : timeout_ms);
  if (port) {
    pollfd pfd[2] = {{port.fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    int r = ::poll(pfd, 2, wait);
    if (r == 0) return 0;
    if (r < 0 && errno == EINTR) return 0;
    if (r > 0 && (pfd[1].revents & POLLIN)) return 0;  // woken: the caller looks at its stop
    int waiting = 0;
    if (r > 0 && (pfd[0].revents & POLLIN) &&
        (!(pfd[0].revents & (POLLHUP | POLLERR)) || (::ioctl(port.fd, FIONREAD, &waiting) == 0 && waiting > 0))) {
      return 1;
    }
  }
  pollfd wake{wake_fd, POLLIN, 0};
  ::poll(&wake, 1, static_cast<int>(std::min<DWORD>(timeout_ms, 100)));
  return -1;
}

BOOL CSerialComm::ReadPort(HCOMM port, BYTE* buffer, DWORD maximum, DWORD* count) {
  platform::CriticalSectionLock lock(m_csPort);
  if (!port || buffer == nullptr) {
    errno = EBADF;
    ReportError("ReadFile error!");
    return 0;
  }
  ssize_t n = ::read(port.fd, buffer, maximum);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) n = 0;
  if (n < 0) {
    ReportError("ReadFile error!");
    return 0;
  }
  if (count) *count = static_cast<DWORD>(n);
  return 1;
}

BOOL CSerialComm::WritePort(HCOMM port, const BYTE* buffer, DWORD length, DWORD* count) {
  platform::CriticalSectionLock lock(m_csPort);
  LinePause();
  DWORD written = 0;
  bool ok = port && (buffer != nullptr || length == 0);
  if (!ok) errno = EBADF;
  const int64_t deadline = NowMs() + kWriteBoundMs;
  while (ok && written < length) {
    ssize_t n = ::write(port.fd, buffer + written, length - written);
    if (n > 0) {
      written += static_cast<DWORD>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      ok = false;
      break;
    }
    // The driver's output queue is full: wait for room, within the bound.
    const int64_t left = deadline - NowMs();
    pollfd pfd{port.fd, POLLOUT, 0};
    if (left <= 0 || ::poll(&pfd, 1, static_cast<int>(left)) <= 0 || (pfd.revents & (POLLERR | POLLHUP | POLLNVAL))) {
      errno = EAGAIN;
      ok = false;
    }
  }
  if (count) *count = written;
  if (!ok) {
    ReportError("WriteFile error!");
    return 0;
  }
  LinePause();
  return 1;
}

HCOMM CSerialComm2::OpenPort(const char* name, DWORD baud, BYTE byte_size, BYTE stop_bits, BYTE parity, int rts_mode) {
  return OpenPortWithRts(name, baud, byte_size, stop_bits, parity, rts_mode);
}

int CSerialComm2::CheckXorSum(int length, const BYTE* frame) {
  if (frame == nullptr || length < 5) return 5;
  BYTE sum = 0;
  for (int i = 4; i <= length - 6; ++i) sum ^= frame[i];
  if (sum == frame[length - 5]) return 0;
  platform::DebugTraceF("CRC %02x , CheckSumData %02x", sum, frame[length - 5]);
  return 5;
}
