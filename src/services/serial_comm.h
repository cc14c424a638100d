// Serial ports of the device links, over termios.
//
// A port object holds only the lock of its link; the link keeps the handle that
// OpenPort returns and passes it to every later call. A link waits for input with
// WaitCommEvent (poll on the port) and then reads what is there with ReadPort, which
// never waits in the driver.
#pragma once

#include <string>
#include <string_view>

#include "platform/sync.h"
#include "platform/win_types.h"
#include "services/link_frame.h"

// An open serial port as a link keeps it: the file descriptor, or none (the null handle).
struct HCOMM {
  int fd = -1;
  constexpr bool IsNull() const { return fd < 0; }
  constexpr explicit operator bool() const { return fd >= 0; }
  friend constexpr bool operator==(HCOMM, HCOMM) = default;
};
inline constexpr HCOMM NULL_HCOMM{};

// Stop bits and parity values of the original platform's port settings.
inline constexpr BYTE ONESTOPBIT = 0;
inline constexpr BYTE ONE5STOPBITS = 1;  // taken as two stop bits here
inline constexpr BYTE TWOSTOPBITS = 2;
inline constexpr BYTE NOPARITY = 0;
inline constexpr BYTE ODDPARITY = 1;
inline constexpr BYTE EVENPARITY = 2;
inline constexpr BYTE MARKPARITY = 3;
inline constexpr BYTE SPACEPARITY = 4;
inline constexpr DWORD MAXDWORD = 0xFFFFFFFFu;

// The device file of a port name: "COMn" (any case, also "\\.\COMn") is
// <root>/dev/COMn when that exists (a link to the device or to a simulator's
// pseudo-terminal), else /dev/ttyS<n-1>; "LPTn" likewise <root>/dev/LPTn or
// /dev/lp<n-1>; a name that starts with "/" is used as it is; any other name is taken
// from /dev.
std::string ResolveSerialDevice(std::string_view name);

// The termios speed of a baud rate; false for a rate the system does not offer.
bool BaudToSpeed(DWORD baud, unsigned* speed);

class CSerialComm {
 public:
  CSerialComm() = default;
  virtual ~CSerialComm() = default;
  CSerialComm(const CSerialComm&) = delete;
  CSerialComm& operator=(const CSerialComm&) = delete;

  // Opens the port for a link: raw 8-bit mode with the given speed, byte size (5..8),
  // stop bits (ONESTOPBIT...) and parity (NOPARITY...), no flow control, DTR and RTS
  // off, input and output purged. Returns the handle, or NULL_HCOMM after reporting
  // the failing step.
  HCOMM OpenPort(const char* name, DWORD baud, BYTE byte_size, BYTE stop_bits, BYTE parity);
  // Lets what was written leave the driver (at most kCloseDrainBoundMs), drops DTR,
  // purges what is left and closes the port; returns 1. Output that went out is not
  // purged: on a pseudo-terminal that would take unread bytes from the peer, and on a
  // line it would cut the last frame of a closing link.
  BOOL ClosePort(HCOMM port);
  // Read interval MAXDWORD with all else 0 (the only setting the links use) makes every
  // read return at once with what the driver holds; reads here always do. Returns 1, or
  // 0 after reporting "SetCommTimeouts error!" for a handle that is not a port.
  BOOL SetTimeouts(HCOMM port, DWORD read_interval, DWORD read_multiplier, DWORD read_constant,
                   DWORD write_multiplier, DWORD write_constant);
  // Waits up to timeout_ms for input (the comm event): 1 when bytes are waiting, 0 on
  // time-out, -1 when the port failed or its far end hung up (after waiting out the
  // time-out, so that a loop around it does not spin).
  int WaitCommEvent(HCOMM port, DWORD timeout_ms);
  // The same, also ending (0) when wake_fd polls readable (a thread's stop descriptor), so
  // an idle link can wait long without missing a stop; a failed port is waited out for at
  // most 100 ms here (the caller reopens it).
  int WaitCommEvent(HCOMM port, DWORD timeout_ms, int wake_fd);
  // Under the lock, reads what the driver holds, up to `maximum` bytes, without waiting.
  // Returns 1 and stores the count (0 when nothing was there); on failure reports
  // "ReadFile error!" and returns 0 leaving *count unwritten.
  BOOL ReadPort(HCOMM port, BYTE* buffer, DWORD maximum, DWORD* count);
  // Under the lock: sleeps 5 ms, hands the whole run to the driver, sleeps 5 ms (real
  // time: the line's spacing, not the station clock's). Returns
  // 1 with *count = length; on failure (or when the driver takes no more within its
  // bound) reports "WriteFile error!", stores what was written and returns 0.
  BOOL WritePort(HCOMM port, const BYTE* buffer, DWORD length, DWORD* count);

  static WORD CalcCrc16(const BYTE* data, int length) { return SerialLinkFrame::CalcCrc16(data, length); }
  static int CheckFrame(int length, const BYTE* frame) { return SerialLinkFrame::CheckFrame(length, frame); }

  // Writes "[%d]%s" (the last system error number, the text) to the debugger output.
  static void ReportError(const char* text);

  // How long WritePort waits for room in the driver's output queue.
  static constexpr DWORD kWriteBoundMs = 2000;
  // How long ClosePort waits for the driver's output queue to empty.
  static constexpr DWORD kCloseDrainBoundMs = 500;

 protected:
  // Opens and sets up the port; rts_mode 1 = RTS off, 2 = RTS on, other = left alone.
  HCOMM OpenPortWithRts(const char* name, DWORD baud, BYTE byte_size, BYTE stop_bits, BYTE parity, int rts_mode);

  platform::CriticalSection m_csPort;
};

// The serial radar's port: RTS mode 2 holds RTS on; frames carry an XOR sum.
class CSerialComm2 : public CSerialComm {
 public:
  HCOMM OpenPort(const char* name, DWORD baud, BYTE byte_size, BYTE stop_bits, BYTE parity, int rts_mode);
  // XOR of bytes 4 to length-6 against byte length-5: 0 on a match, else writes
  // "CRC %02x , CheckSumData %02x" and returns 5 (also for a frame shorter than 5 bytes).
  static int CheckXorSum(int length, const BYTE* frame);
};
