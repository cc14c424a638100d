/*
 * Tests the ping code at two levels. The packet tests need no network: they build echo requests in
 * memory, verify the checksum, and feed altered copies to MatchEchoReply. The others call PingHost
 * against loopback and skip or relax their checks when CanPing finds no usable ICMP socket. The
 * case of a silent host runs on a separate thread inside its own network namespace, so that echo
 * replies can be switched off without touching the rest of the process.
 */
#include "services/icmp_ping.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/trace.h"

namespace {

using Bytes = std::vector<BYTE>;
constexpr DWORD kHost = 0x0A010203;  // 10.1.2.3

// Folds the 16-bit sum of a packet (machine-order words, odd byte zero-padded).
WORD FoldedSum(const BYTE* data, int length) {
  uint32_t sum = 0;
  for (int i = 0; i + 1 < length; i += 2) {
    WORD w;
    std::memcpy(&w, data + i, 2);
    sum += w;
  }
  // Adding the odd byte as it is makes it the low half of a word, which on a little-endian machine
  // equals the byte followed by a zero.
  if (length % 2) sum += data[length - 1];
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<WORD>(sum);
}

TEST(IcmpPing, EchoRequestLayoutAndChecksum) {
  BYTE request[icmp::kEchoRequestSize];
  icmp::BuildEchoRequest(request, 1, 2, 0x11223344);
  EXPECT_EQ(request[0], 8);
  EXPECT_EQ(request[1], 0);
  WORD id, seq;
  DWORD tick;
  std::memcpy(&id, request + 4, 2);
  std::memcpy(&seq, request + 6, 2);
  // The tick starts at odd offset 9, so it is copied out rather than read through a misaligned
  // DWORD pointer.
  std::memcpy(&tick, request + 9, 4);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(seq, 2);
  EXPECT_EQ(request[8], 0);
  EXPECT_EQ(tick, 0x11223344u);
  EXPECT_EQ(request[13], 0x20);
  // Filler runs from offset 13 to 44, which is 32 bytes; rising by one per byte from 0x20 it ends
  // at 0x20 + 31 = 0x3F.
  EXPECT_EQ(request[44], 0x3F);
  // Summed again with its checksum, a packet folds to 0xFFFF (45 bytes: odd length).
  EXPECT_EQ(FoldedSum(request, icmp::kEchoRequestSize), 0xFFFF);
  // Extreme identifiers and ticks force carries out of 16 bits, which the checksum must fold back
  // in.
  for (DWORD t : {0u, 0xFFFFFFFFu, 12345u}) {
    icmp::BuildEchoRequest(request, 0xFFFF, 0x8000, t);
    EXPECT_EQ(FoldedSum(request, icmp::kEchoRequestSize), 0xFFFF) << t;
  }
}

// An ICMP message of `type` with identifier `id`, optionally behind an IP header.
Bytes Packet(BYTE type, WORD id, bool ip_header, int ihl_words = 5, BYTE ttl = 64) {
  Bytes icmp_part(icmp::kEchoRequestSize);
  icmp::BuildEchoRequest(icmp_part.data(), id, 1, 5000);
  // The type is changed after the checksum was computed for type 8, so the checksum is stale for
  // other types. The cases that count therefore rely on a matcher that does not verify it.
  icmp_part[0] = type;
  if (!ip_header) return icmp_part;
  Bytes p(static_cast<size_t>(ihl_words * 4), 0);
  p[0] = static_cast<BYTE>(0x40 | ihl_words);
  p[8] = ttl;
  p.insert(p.end(), icmp_part.begin(), icmp_part.end());
  return p;
}

TEST(IcmpPing, OnlyOurEchoRepliesFromThePingedAddressCount) {
  const std::vector<WORD> ours = {7, 8};
  struct Case {
    const char* what;
    Bytes packet;
    bool ip_header;
    DWORD sender;
    bool counts;
  };
  Bytes truncated = Packet(0, 7, true);
  // Of the 20 + 45 = 65 bytes, 27 remain: the IP header and 7 bytes of ICMP, one short of the
  // 8-byte ICMP header.
  truncated.resize(27);
  const Case cases[] = {
      {"echo reply (raw socket)", Packet(0, 7, true), true, kHost, true},
      {"echo reply to our earlier try", Packet(0, 8, true), true, kHost, true},
      {"echo reply (datagram socket)", Packet(0, 7, false), false, kHost, true},
      {"IP header with options", Packet(0, 7, true, 6), true, kHost, true},
      {"our own request looped back", Packet(8, 7, true), true, kHost, false},
      {"from another address", Packet(0, 7, true), true, kHost + 1, false},
      {"another program's identifier", Packet(0, 9, true), true, kHost, false},
      {"destination unreachable", Packet(3, 7, true), true, kHost, false},
      {"truncated", truncated, true, kHost, false},
      {"bad header length", Packet(0, 7, true, 4), true, kHost, false},
  };
  for (const Case& c : cases) {
    icmp::EchoReply reply;
    EXPECT_EQ(icmp::MatchEchoReply(c.packet.data(), static_cast<int>(c.packet.size()), c.ip_header, c.sender, kHost,
                                   ours, &reply),
              c.counts)
        << c.what;
  }
  icmp::EchoReply reply;
  // A TTL other than the default 64 shows that the value is taken from the IP header; the tick
  // 5000 comes from the payload.
  Bytes p = Packet(0, 7, true, 5, 117);
  ASSERT_TRUE(icmp::MatchEchoReply(p.data(), static_cast<int>(p.size()), true, kHost, kHost, ours, &reply));
  EXPECT_EQ(reply.ttl, 117);
  EXPECT_EQ(reply.send_tick, 5000u);
}

bool CanPing() {
  for (int type : {SOCK_DGRAM, SOCK_RAW}) {
    int s = ::socket(AF_INET, type, IPPROTO_ICMP);
    if (s >= 0) {
      ::close(s);
      return true;
    }
  }
  return false;
}

TEST(IcmpPing, LoopbackAnswers) {
  if (!CanPing()) GTEST_SKIP() << "no ICMP socket: ping_group_range excludes us and raw sockets need privilege";
  platform::TraceCapture trace;
  // The result is 1 although the first argument is 3, so it is not a count of replies.
  EXPECT_EQ(CIcmpPing::PingHost(3, "127.0.0.1"), 1);
  EXPECT_TRUE(trace.Contains("Pinging 127.0.0.1 [127.0.0.1] with 32 bytes of data:"));
  EXPECT_TRUE(trace.Contains("Reply[1] from: 127.0.0.1: bytes=32"));
}

TEST(IcmpPing, HostTextThatIsNotAnAddress) {
  platform::TraceCapture trace;
  EXPECT_EQ(CIcmpPing::PingHost(1, "camera-one"), 0);
  // The result must be 0 with or without an ICMP socket; the message is expected only where one
  // can be opened.
  if (CanPing()) {
    EXPECT_TRUE(trace.Contains("Host not found: camera-one"));
  }
}

// Runs on a thread of its own in a new network namespace, whose loopback it brings up
// and then tells to ignore echo requests: our request still loops back to a raw socket,
// but no reply comes. Returns a text on failure, "skip: ..." when it cannot be set up.
std::string PingInSilentNamespace() {
  if (::unshare(CLONE_NEWNET) != 0) return std::string("skip: unshare: ") + std::strerror(errno);
  int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = s >= 0 && ::ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
  // The current flags were read first, so setting IFF_UP leaves the others as they were.
  ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
  up = up && ::ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
  if (s >= 0) ::close(s);
  if (!up) return "skip: cannot bring up the namespace's loopback";
  // The right to open ICMP datagram sockets is a per-namespace setting, so the answer from the
  // original namespace does not carry over.
  if (!CanPing()) return "skip: no ICMP socket in the namespace";
  // This control run shows that loopback answers before it is silenced; without it, a broken setup
  // would look like silence.
  if (CIcmpPing::PingHost(1, "127.0.0.1") != 1) return "the namespace's loopback does not answer";
  int fd = ::open("/proc/sys/net/ipv4/icmp_echo_ignore_all", O_WRONLY);
  bool silenced = fd >= 0 && ::write(fd, "1", 1) == 1;
  if (fd >= 0) ::close(fd);
  if (!silenced) return "skip: cannot silence the namespace's loopback";
  if (CIcmpPing::PingHost(2, "127.0.0.1") != 0) return "a silent address counted as answering";
  return {};
}

TEST(IcmpPing, AnAddressThatDoesNotAnswerFailsAfterItsTries) {
  std::string outcome;
  // The namespace belongs to that thread only; the test process keeps its own.
  std::thread([&] { outcome = PingInSilentNamespace(); }).join();
  // rfind with position 0 tests for a prefix. The skip is issued here because GTEST_SKIP returns
  // only from the function it stands in.
  if (outcome.rfind("skip:", 0) == 0) GTEST_SKIP() << outcome;
  EXPECT_EQ(outcome, "");
}

}  // namespace
