// A socket that tells its user when data arrives and when the far end closes.
//
// CSocket runs a small watcher thread. When the socket is made on a thread that serves
// a message loop (a dialog's thread), OnReceive and OnClose run on that thread, as the
// original platform's socket window delivered them; on a thread without a loop they run
// on the watcher thread. After an OnReceive the next one comes only once Receive has
// been called, so an owner that reads later is not flooded.
#pragma once

#include <sys/socket.h>

#include <memory>
#include <thread>

#include "platform/win_types.h"
#include "platform/window.h"
#include "services/net_socket.h"

class CSocket {
 public:
  CSocket();
  virtual ~CSocket();
  CSocket(const CSocket&) = delete;
  CSocket& operator=(const CSocket&) = delete;

  // Makes the socket (SOCK_STREAM or SOCK_DGRAM), bound to `address` (dotted IPv4, or
  // any) and `port` when either is given. A datagram socket is watched from here on.
  BOOL Create(UINT port = 0, int type = SOCK_STREAM, const char* address = nullptr);
  // Connects a stream socket to a dotted IPv4 address (blocking); watched from here on.
  BOOL Connect(const char* host, UINT port);
  // The same, giving up after timeout_ms when the far end neither accepts nor refuses
  // (a device that is away), so that the caller's thread is not held for minutes.
  BOOL Connect(const char* host, UINT port, int timeout_ms);
  int Send(const void* buffer, int length, int flags = 0);
  // Receives what is there (blocking when nothing is) and re-arms OnReceive.
  int Receive(void* buffer, int length, int flags = 0);
  // Stops the watcher and closes the socket; pending notifications are dropped.
  virtual void Close();

  virtual void OnReceive(int error_code);
  virtual void OnClose(int error_code);

  SOCKET m_hSocket = INVALID_SOCKET;

 private:
  class Notifier;
  struct WatchState;
  void StartWatching();
  void StopWatching();
  static void Watch(CSocket* self, std::shared_ptr<WatchState> state, SOCKET fd, int type);
  void Deliver(int kind, int error_code);
  void Rearm();

  int m_type = 0;
  // Shared with the watcher thread, which may outlive this object when a handler on
  // that thread deletes it (the thread keeper of platform/sync.h then joins it).
  std::shared_ptr<WatchState> m_watch;
  std::thread m_watcher;
  std::unique_ptr<platform::MessageHandler> m_notifier;
  HWND m_notifyWindow = nullptr;
};

// Owner notices of CDataSocket: WM_COMMAND with these command numbers.
inline constexpr UINT kDataSocketCommandMsg = 0x0111;  // WM_COMMAND
inline constexpr WPARAM kDataSocketClosed = 1280;
inline constexpr WPARAM kDataSocketReceived = 1281;

class CDataSocket : public CSocket {
 public:
  CDataSocket() = default;
  ~CDataSocket() override;
  void SetOwner(HWND owner) { m_pOwner = owner; }

  // With an owner: sends command 1280 and waits for it to be handled.
  void OnClose(int error_code) override;
  // With an owner: posts command 1281; the owner reads the data when it handles it.
  void OnReceive(int error_code) override;

  HWND m_pOwner = nullptr;
};
