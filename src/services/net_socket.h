// UDP helpers of the radar links. They keep no state (CNetSocket2 keeps only the local
// address it binds to): every operation takes the socket. Addresses are IPv4 numbers in
// host byte order (first octet in the most significant byte), ports in host order.
#pragma once

#include "platform/win_types.h"

using SOCKET = int;
inline constexpr SOCKET INVALID_SOCKET = -1;
inline constexpr int SOCKET_ERROR = -1;

class CNetSocket {
 public:
  // The socket library needs no start or end here; both return 1.
  static int Startup();
  static int Cleanup();
  // A datagram socket; port 0 leaves it unbound (the system binds it on its first send),
  // another port binds it to any local address and that port. INVALID_SOCKET when it
  // cannot be made or bound (a socket whose close then fails too is returned as it is).
  static SOCKET CreateUdpSocket(int port);
  // INVALID_SOCKET when closed, the same socket when closing failed.
  static SOCKET CloseSocket(SOCKET s);
  // Sends one datagram to address:port (address 0 means 127.0.0.1). A destination whose
  // last octet is 255 is a broadcast: the broadcast option is on for the send only.
  // Returns the bytes sent, or -1.
  static int SendPacket(SOCKET s, DWORD address, int port, const void* data, int length);
  // Receives one datagram (up to `size` bytes) and the sender's address and port where
  // the pointers are not null. The byte count, 0 when the socket would block, -1 on error.
  static int ReceiveFrom(SOCKET s, void* buffer, int size, DWORD* from_address, int* from_port);

 protected:
  static SOCKET CreateBoundUdpSocket(DWORD local_address, int port);
};

// The same helper, with its datagram sockets bound to a configured local address.
class CNetSocket2 : public CNetSocket {
 public:
  explicit CNetSocket2(DWORD local_address = 0) : m_localAddress(local_address) {}
  void SetLocalAddress(DWORD local_address) { m_localAddress = local_address; }
  DWORD LocalAddress() const { return m_localAddress; }
  // As CNetSocket::CreateUdpSocket, bound to the local address instead of any address.
  SOCKET CreateUdpSocket(int port) const;

 private:
  DWORD m_localAddress;
};
