#include "services/net_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

constexpr DWORD kLoopback = 0x7F000001;

int LocalPort(SOCKET s) {
  sockaddr_in a{};
  socklen_t n = sizeof(a);
  if (::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) != 0) return -1;
  return ntohs(a.sin_port);
}

// A UDP port that is free now: the system's pick for a socket bound to port 0.
int FreeUdpPort() {
  int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(kLoopback);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  int port = LocalPort(s);
  ::close(s);
  return port;
}

bool Readable(SOCKET s, int timeout_ms) {
  pollfd p{s, POLLIN, 0};
  return ::poll(&p, 1, timeout_ms) == 1;
}

bool BroadcastOn(SOCKET s) {
  int v = -1;
  socklen_t n = sizeof(v);
  ::getsockopt(s, SOL_SOCKET, SO_BROADCAST, &v, &n);
  return v != 0;
}

TEST(NetSocket, UdpRoundTripOnLoopback) {
  ASSERT_EQ(CNetSocket::Startup(), 1);
  const int port = FreeUdpPort();
  SOCKET receiver = CNetSocket::CreateUdpSocket(port);
  ASSERT_NE(receiver, INVALID_SOCKET);
  SOCKET sender = CNetSocket::CreateUdpSocket(0);
  ASSERT_NE(sender, INVALID_SOCKET);
  EXPECT_EQ(LocalPort(sender), 0);  // unbound until its first send

  const std::string ping = "radar command";
  EXPECT_EQ(CNetSocket::SendPacket(sender, kLoopback, port, ping.data(), static_cast<int>(ping.size())),
            static_cast<int>(ping.size()));
  ASSERT_TRUE(Readable(receiver, 2000));
  char buf[64];
  DWORD from = 0;
  int from_port = 0;
  int n = CNetSocket::ReceiveFrom(receiver, buf, sizeof(buf), &from, &from_port);
  ASSERT_EQ(n, static_cast<int>(ping.size()));
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), ping);
  EXPECT_EQ(from, kLoopback);
  EXPECT_EQ(from_port, LocalPort(sender));
  EXPECT_NE(from_port, 0);

  // The answer goes back to the sender's port; address 0 means 127.0.0.1.
  EXPECT_EQ(CNetSocket::SendPacket(receiver, 0, from_port, "ok", 2), 2);
  ASSERT_TRUE(Readable(sender, 2000));
  EXPECT_EQ(CNetSocket::ReceiveFrom(sender, buf, sizeof(buf), nullptr, nullptr), 2);

  EXPECT_EQ(CNetSocket::CloseSocket(sender), INVALID_SOCKET);
  EXPECT_EQ(CNetSocket::CloseSocket(receiver), INVALID_SOCKET);
  EXPECT_EQ(CNetSocket::Cleanup(), 1);
}

TEST(NetSocket, BroadcastIsOnlyForTheSend) {
  SOCKET s = CNetSocket::CreateUdpSocket(0);
  ASSERT_NE(s, INVALID_SOCKET);
  // The loopback broadcast address needs the option: the send succeeds only with it on.
  EXPECT_EQ(CNetSocket::SendPacket(s, 0x7FFFFFFF, FreeUdpPort(), "b", 1), 1);
  EXPECT_FALSE(BroadcastOn(s));
  // Without it the system refuses such a send.
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(0x7FFFFFFF);
  to.sin_port = htons(static_cast<uint16_t>(FreeUdpPort()));
  EXPECT_LT(::sendto(s, "b", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)), 0);

  // A destination not ending in 255 leaves the option as it was.
  int on = 1;
  ASSERT_EQ(::setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)), 0);
  EXPECT_EQ(CNetSocket::SendPacket(s, 0x7F0000FE, FreeUdpPort(), "u", 1), 1);
  EXPECT_TRUE(BroadcastOn(s));
  CNetSocket::CloseSocket(s);
}

TEST(NetSocket, FailuresAndClosedSockets) {
  const int port = FreeUdpPort();
  SOCKET first = CNetSocket::CreateUdpSocket(port);
  ASSERT_NE(first, INVALID_SOCKET);
  EXPECT_EQ(CNetSocket::CreateUdpSocket(port), INVALID_SOCKET);  // the port is taken

  // Nothing waiting on a non-blocking socket: 0.
  ::fcntl(first, F_SETFL, ::fcntl(first, F_GETFL) | O_NONBLOCK);
  char buf[8];
  EXPECT_EQ(CNetSocket::ReceiveFrom(first, buf, sizeof(buf), nullptr, nullptr), 0);

  EXPECT_EQ(CNetSocket::CloseSocket(first), INVALID_SOCKET);
  EXPECT_EQ(CNetSocket::CloseSocket(first), first);  // already closed: handed back
  EXPECT_EQ(CNetSocket::ReceiveFrom(first, buf, sizeof(buf), nullptr, nullptr), -1);
  EXPECT_EQ(CNetSocket::SendPacket(first, kLoopback, port, "x", 1), -1);
}

TEST(NetSocket, SecondHelperBindsToItsLocalAddress) {
  CNetSocket2 net(kLoopback);
  const int port = FreeUdpPort();
  SOCKET s = net.CreateUdpSocket(port);
  ASSERT_NE(s, INVALID_SOCKET);
  sockaddr_in a{};
  socklen_t n = sizeof(a);
  ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n), 0);
  EXPECT_EQ(ntohl(a.sin_addr.s_addr), kLoopback);
  EXPECT_EQ(ntohs(a.sin_port), port);
  CNetSocket::CloseSocket(s);

  // An address this machine does not have cannot be bound.
  CNetSocket2 foreign(0xC0000201);  // 192.0.2.1, a documentation address
  EXPECT_EQ(foreign.CreateUdpSocket(FreeUdpPort()), INVALID_SOCKET);
}

}  // namespace
