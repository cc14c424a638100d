/*
 * Pings a dotted IPv4 address with ICMP echo requests and returns 1 at the first matching reply,
 * otherwise 0. PingHost tries a datagram ICMP socket first and a raw one second; that choice
 * decides whether replies start with an IP header, which identifiers are accepted and where the
 * TTL is read. Each try sends one request, sleeps, then polls until its deadline, passing what
 * arrives through MatchEchoReply. The atomic identifier and sequence counters are shared by
 * concurrent calls.
 */
#include "services/icmp_ping.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/trace.h"

namespace icmp {

WORD InternetChecksum(const BYTE* data, int length) {
  uint32_t sum = 0;
  int i = 0;
  for (; i + 1 < length; i += 2) {
    WORD word;
    std::memcpy(&word, data + i, 2);
    sum += word;
  }
  if (i < length) sum += data[i];  // the odd last byte, zero-padded (little-endian word)
  // Two folds are needed because the first can carry again: 0x1FFFF becomes 0x10000, the second
  // makes it 0x10001, and the cast keeps 0x0001 before inversion, giving 0xFFFE.
  sum = (sum >> 16) + (sum & 0xFFFF);
  sum += sum >> 16;
  return static_cast<WORD>(~sum);
}

void BuildEchoRequest(BYTE* out, WORD identifier, WORD sequence, DWORD send_tick) {
  std::memset(out, 0, kEchoRequestSize);
  out[0] = kEchoRequest;
  out[1] = 0;
  std::memcpy(out + 4, &identifier, 2);
  std::memcpy(out + 6, &sequence, 2);
  out[8] = 0;
  // Offset 9 is unaligned, hence memcpy. MatchEchoReply reads the tick back from the same offset,
  // so the two must change together.
  std::memcpy(out + 9, &send_tick, 4);
  for (int i = 0; i < kEchoDataSize; ++i) out[13 + i] = static_cast<BYTE>(0x20 + i);
  // The checksum field is still zero from the memset here, as the sum requires; any byte changed
  // after this point would invalidate it.
  const WORD checksum = InternetChecksum(out, kEchoRequestSize);
  std::memcpy(out + 2, &checksum, 2);
}

// Both addresses must be in the same byte order. The sequence number is not compared, so a late
// reply to an earlier try also matches if its identifier is still listed.
bool MatchEchoReply(const BYTE* packet, int length, bool with_ip_header, DWORD sender, DWORD host,
                    const std::vector<WORD>& identifiers, EchoReply* out) {
  if (packet == nullptr || length <= 0 || sender != host) return false;
  int icmp_at = 0;
  int ttl = 0;
  if (with_ip_header) {
    if (length < 20) return false;
    // The low four bits give the header length in 32-bit words: 0x45 means 20 bytes, 0x46 means 24
    // with options.
    icmp_at = (packet[0] & 0x0F) * 4;
    if (icmp_at < 20) return false;
    ttl = packet[8];
  }
  if (length < icmp_at + 8) return false;
  const BYTE* msg = packet + icmp_at;
  if (msg[0] != kEchoReply || msg[1] != 0) return false;
  WORD identifier;
  std::memcpy(&identifier, msg + 4, 2);
  if (std::find(identifiers.begin(), identifiers.end(), identifier) == identifiers.end()) return false;
  if (out) {
    out->identifier = identifier;
    out->ttl = ttl;
    out->send_tick = 0;
    // A reply too short to hold the tick still matches, with send_tick left at 0.
    if (length >= icmp_at + 13) std::memcpy(&out->send_tick, msg + 9, 4);
  }
  return true;
}

}  // namespace icmp

namespace {

// Shared by every ping of the process; both start at 1.
std::atomic<uint32_t> g_identifier{1};
std::atomic<uint32_t> g_sequence{1};

int64_t RealNowMs() {
  return static_cast<int64_t>(platform::SteadyNowMs());
}

std::string Dotted(DWORD address) {
  // Addresses are kept in host order throughout and swapped only at the socket calls.
  in_addr a{htonl(address)};
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &a, text, sizeof(text));
  return text;
}

// Only dotted addresses are taken: a device is pinged by its address, and a name lookup
// could leave the station network.
bool Resolve(const char* host, DWORD* address) {
  in_addr a{};
  if (::inet_pton(AF_INET, host, &a) != 1) return false;
  *address = ntohl(a.s_addr);
  return true;
}

}  // namespace

int CIcmpPing::PingHost(int tries, const char* host) {
  // The datagram socket needs no privilege where ping_group_range admits our group; the
  // kernel then sets the identifier and hands us only our own echo replies, without the
  // IP header.
  bool raw = false;
  int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (s < 0) {
    raw = true;
    s = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  }
  if (s < 0) {
    platform::DebugTrace("WSAError(socket())");
    return 0;
  }
  DWORD address = 0;
  if (host == nullptr || !Resolve(host, &address)) {
    platform::DebugTraceF("Host not found: %s", host ? host : "");
    ::close(s);
    return 0;
  }
  // Without an IP header in the data, the TTL can only arrive as a control message, which has to
  // be requested.
  if (!raw) {
    int on = 1;
    ::setsockopt(s, IPPROTO_IP, IP_RECVTTL, &on, sizeof(on));
  }
  const std::string dotted = Dotted(address);
  platform::DebugTraceF("Pinging %s [%s] with %d bytes of data:", host, dotted.c_str(), icmp::kEchoDataSize);

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(address);

  std::vector<WORD> identifiers;  // the identifiers of this call's requests
  int result = 0;
  bool done = false;
  // With tries at 0 or below nothing is sent and the result stays 0.
  for (int attempt = 1; attempt <= tries && !done; ++attempt) {
    BYTE request[icmp::kEchoRequestSize];
    const WORD identifier = static_cast<WORD>(g_identifier.fetch_add(1));
    const WORD sequence = static_cast<WORD>(g_sequence.fetch_add(1));
    icmp::BuildEchoRequest(request, identifier, sequence, GetTickCount());
    ::sendto(s, request, sizeof(request), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    // A raw socket also receives replies meant for other pings, so the identifiers sent in this
    // call are collected to tell them apart.
    if (raw) {
      identifiers.push_back(identifier);
    } else {
      // The kernel puts the socket's port (network order) in the identifier field.
      sockaddr_in local{};
      socklen_t local_length = sizeof(local);
      if (::getsockname(s, reinterpret_cast<sockaddr*>(&local), &local_length) == 0) {
        // The port stays in network order because the matcher compares the packet's bytes
        // unswapped.
        identifiers.assign(1, local.sin_port);
      }
    }
    // A reply arriving during the sleep waits in the socket's queue. Each try therefore lasts at
    // least a second, and about two without an answer, so three unanswered tries take about six
    // seconds.
    Sleep(1000);

    // One deadline covers the whole try, so unrelated packets cannot keep extending the wait.
    const int64_t deadline = RealNowMs() + 1000;
    for (;;) {
      const int64_t left = deadline - RealNowMs();
      pollfd pfd{s, POLLIN, 0};
      // Clamped because a negative timeout would make poll block indefinitely; at 0 it still picks
      // up packets already queued.
      int ready = ::poll(&pfd, 1, static_cast<int>(std::max<int64_t>(left, 0)));
      if (ready < 0 && errno == EINTR) continue;
      // A poll failure other than an interruption ends the whole call, not just this try.
      if (ready < 0) {
        platform::DebugTrace("WSAError(select())");
        result = 0;
        done = true;
        break;
      }
      if (ready == 0) break;  // timed out: the next try follows

      BYTE reply[icmp::kReplyBufferSize];
      sockaddr_in from{};
      char control[64];
      iovec iov{reply, sizeof(reply)};
      msghdr msg{};
      msg.msg_name = &from;
      msg.msg_namelen = sizeof(from);
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof(control);
      // Does not block even if poll reported data that is no longer there; the loop then polls
      // again with the time left.
      ssize_t n = ::recvmsg(s, &msg, MSG_DONTWAIT);
      if (n <= 0) continue;

      icmp::EchoReply echo;
      const DWORD sender = ntohl(from.sin_addr.s_addr);
      if (!icmp::MatchEchoReply(reply, static_cast<int>(n), raw, sender, address, identifiers, &echo)) continue;
      // In raw mode the matcher has already taken the TTL from the IP header.
      if (!raw) {
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
          if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL) std::memcpy(&echo.ttl, CMSG_DATA(c), sizeof(int));
        }
      }
      const long elapsed = static_cast<long>(GetTickCount() - echo.send_tick);
      platform::DebugTraceF("Reply[%d] from: %s: bytes=%d time=%ldms TTL=%d", attempt, Dotted(sender).c_str(),
                            icmp::kEchoDataSize, elapsed / 100, echo.ttl);
      result = 1;
      done = true;
      break;
    }
  }
  ::close(s);
  return result;
}
