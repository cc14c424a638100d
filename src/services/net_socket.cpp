/*
 * Wraps the IPv4 UDP socket calls and turns addresses and ports between host and network byte
 * order at that boundary. Both creators go through CreateBoundUdpSocket and differ only in the
 * local address they pass. The caller owns the returned descriptor until CloseSocket takes it
 * back.
 */
#include "services/net_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

int CNetSocket::Startup() { return 1; }

int CNetSocket::Cleanup() { return 1; }

SOCKET CNetSocket::CreateBoundUdpSocket(DWORD local_address, int port) {
  SOCKET s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (s < 0) return INVALID_SOCKET;
  if (port == 0) return s;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(local_address);
  local.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
    // Closing here keeps the descriptor from leaking, and a successful close yields the
    // INVALID_SOCKET that reports the failed bind.
    return CloseSocket(s);
  }
  return s;
}

SOCKET CNetSocket::CreateUdpSocket(int port) { return CreateBoundUdpSocket(INADDR_ANY, port); }

SOCKET CNetSocket2::CreateUdpSocket(int port) const { return CreateBoundUdpSocket(m_localAddress, port); }

SOCKET CNetSocket::CloseSocket(SOCKET s) {
  if (s == INVALID_SOCKET) return INVALID_SOCKET;
  return ::close(s) == 0 ? INVALID_SOCKET : s;
}

int CNetSocket::SendPacket(SOCKET s, DWORD address, int port, const void* data, int length) {
  if (length < 0) return -1;
  const DWORD destination = address == 0 ? INADDR_LOOPBACK : address;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(destination);
  to.sin_port = htons(static_cast<uint16_t>(port));

  // Looks at the low byte of the host-order number: 0x0A0000FF gives 0xFF, a broadcast, while
  // 0x0A000001 gives 1.
  const bool broadcast = (destination & 0xFF) == 0xFF;
  int on = 1;
  int off = 0;
  // Without this option the system refuses a send to a broadcast address.
  if (broadcast && ::setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0) return -1;
  if (::setsockopt(s, SOL_SOCKET, SO_DONTROUTE, &off, sizeof(off)) != 0) return -1;
  ssize_t sent = ::sendto(s, data, static_cast<size_t>(length), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
  int result = sent < 0 ? -1 : static_cast<int>(sent);
  // Runs after a failed send too, so the option does not stay on; if it cannot be cleared, the
  // result is -1 even when the datagram went out.
  if (broadcast && ::setsockopt(s, SOL_SOCKET, SO_BROADCAST, &off, sizeof(off)) != 0) result = -1;
  return result;
}

int CNetSocket::ReceiveFrom(SOCKET s, void* buffer, int size, DWORD* from_address, int* from_port) {
  if (size < 0) return -1;
  sockaddr_in from{};
  socklen_t from_length = sizeof(from);
  // A datagram longer than size is cut, and its remaining bytes are lost.
  ssize_t n = ::recvfrom(s, buffer, static_cast<size_t>(size), 0, reinterpret_cast<sockaddr*>(&from), &from_length);
  // An empty datagram also gives 0, but it fills in the sender, which this return leaves
  // untouched.
  if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
  if (from_address) *from_address = ntohl(from.sin_addr.s_addr);
  if (from_port) *from_port = ntohs(from.sin_port);
  return static_cast<int>(n);
}
