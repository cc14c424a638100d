// ICMP echo ("ping") of a station device, over an unprivileged ICMP datagram socket
// where the system allows one, else over a raw ICMP socket.
#pragma once

#include <vector>

#include "platform/win_types.h"

class CIcmpPing {
 public:
  // Sends up to `tries` echo requests to `host` (a dotted IPv4 address), one a try: each
  // try sleeps 1 s after its request and then waits up to 1 s for the answer. Returns 1
  // when an echo reply from that address carrying one of our identifiers arrived, else 0.
  static int PingHost(int tries, const char* host);
};

namespace icmp {

inline constexpr int kEchoDataSize = 32;
inline constexpr int kEchoRequestSize = 13 + kEchoDataSize;  // 45 bytes
inline constexpr int kReplyBufferSize = 321;
inline constexpr BYTE kEchoReply = 0;
inline constexpr BYTE kEchoRequest = 8;

// The Internet checksum (RFC 1071): 16-bit words in machine order, an odd last byte as a
// word with a zero high byte, carries folded twice, inverted.
WORD InternetChecksum(const BYTE* data, int length);

// Fills the 45-byte echo request: type 8, code 0, checksum, identifier, sequence, a zero
// byte, the send tick and the data bytes 20..3F. Identifier, sequence and tick are in
// machine order.
void BuildEchoRequest(BYTE* out, WORD identifier, WORD sequence, DWORD send_tick);

struct EchoReply {
  WORD identifier = 0;  // as it lies in the packet (machine-order read of the two bytes)
  int ttl = 0;
  DWORD send_tick = 0;  // the echoed tick of the request
};

// Accepts a received ICMP packet (starting with its IP header when with_ip_header) only
// when it is an echo reply, came from `host` (`sender` and `host` in host byte order)
// and carries one of `identifiers`; fills *out then. Anything else (our own request
// looped back, another host's reply, another program's echo, other ICMP messages,
// truncated packets) is refused.
bool MatchEchoReply(const BYTE* packet, int length, bool with_ip_header, DWORD sender, DWORD host,
                    const std::vector<WORD>& identifiers, EchoReply* out);

}  // namespace icmp
