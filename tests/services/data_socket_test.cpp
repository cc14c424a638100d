/*
 * Runs CDataSocket over real loopback TCP connections and checks the notices it gives when data
 * arrives and when the far end closes. With an owner window the socket reports through
 * kDataSocketCommandMsg, handled on that window's message thread; without one, the tests override
 * OnReceive and OnClose to see the notices. LoopbackServer plays the far end: a connect completes
 * against its listen backlog, so a test connects first and calls Accept afterwards on the same
 * thread. Notices run on other threads, so results sit behind a mutex or in atomics and are
 * awaited with WaitFor.
 */
#include "services/data_socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sync.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "support/test_support.h"

namespace {

// Both are sent with SendMessage, so the socket is made and destroyed inside the owner's handler;
// for the create message lparam carries the port and the result is 1 once connected.
constexpr UINT kCreateMsg = WM_USER + 1;
constexpr UINT kDestroyMsg = WM_USER + 2;

// A listening TCP socket on 127.0.0.1 and the one connection it accepts.
class LoopbackServer {
 public:
  LoopbackServer() {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so bind lets the kernel pick a free one and getsockname reads it back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    ::listen(listen_, 1);
    socklen_t n = sizeof(a);
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
  }
  ~LoopbackServer() {
    CloseConnection();
    ::close(listen_);
  }
  int port() const { return port_; }
  // Blocks until a connection is pending, so call it only after a connect has succeeded.
  bool Accept() {
    conn_ = ::accept(listen_, nullptr, nullptr);
    return conn_ >= 0;
  }
  bool Send(const std::string& s) { return ::send(conn_, s.data(), s.size(), 0) == static_cast<ssize_t>(s.size()); }
  void CloseConnection() {
    if (conn_ >= 0) ::close(conn_);
    // Cleared so that the destructor, which calls this again, does not close a descriptor number
    // that may have been reused.
    conn_ = -1;
  }

 private:
  int listen_ = -1;
  int conn_ = -1;
  int port_ = 0;
};

// The owner: a dialog's window on its own thread, which owns and reads the socket.
class OwnerDialog {
 public:
  OwnerDialog()
      : handler_([this](HWND, UINT msg, WPARAM wparam, LPARAM lparam) -> LRESULT {
          if (msg == kCreateMsg) {
            socket_ = std::make_unique<CDataSocket>();
            socket_->SetOwner(hwnd_);
            return socket_->Create() && socket_->Connect("127.0.0.1", static_cast<UINT>(lparam));
          }
          if (msg == kDestroyMsg) {
            socket_.reset();
            return 1;
          }
          if (msg == kDataSocketCommandMsg) {
            // Guards commands_ and received_, which the test thread reads; socket_ needs no lock
            // because only this handler touches it while the window is registered.
            std::lock_guard<std::mutex> lock(mutex_);
            commands_.push_back(wparam);
            if (wparam == kDataSocketReceived) {
              char buf[64];
              int n = socket_->Receive(buf, sizeof(buf));
              if (n > 0) received_.append(buf, static_cast<size_t>(n));
            }
            // A dialog closes its socket when told the far end has gone.
            if (wparam == kDataSocketClosed) socket_->Close();
          }
          return 0;
        }) {
    hwnd_ = platform::RegisterWindow(thread_.loop(), &handler_, {}, {.reachable_from_other_processes = false});
  }
  ~OwnerDialog() {
    // SendMessage returns after the handler has run, so the socket is gone before the window is
    // unregistered. Unregistering must come before the members are destroyed, since handler_ goes
    // while thread_, declared first, still exists.
    SendMessage(hwnd_, kDestroyMsg, 0, 0);
    platform::UnregisterWindow(hwnd_);
  }
  HWND hwnd() const { return hwnd_; }
  std::vector<WPARAM> commands() {
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
  }
  std::string received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }

 private:
  platform::MessageThread thread_;
  platform::FunctionHandler handler_;
  HWND hwnd_ = nullptr;
  std::unique_ptr<CDataSocket> socket_;
  std::mutex mutex_;
  std::vector<WPARAM> commands_;
  std::string received_;
};

TEST(DataSocket, TellsItsOwnerOfDataAndOfTheClose) {
  LoopbackServer server;
  OwnerDialog owner;
  ASSERT_EQ(SendMessage(owner.hwnd(), kCreateMsg, 0, server.port()), 1);
  ASSERT_TRUE(server.Accept());

  ASSERT_TRUE(server.Send("first"));
  // Waiting here keeps the two sends from merging into one read, which the count of at least two
  // received commands below relies on.
  ASSERT_TRUE(tvtest::WaitFor([&] { return owner.received() == "first"; }));
  ASSERT_TRUE(server.Send("second"));
  ASSERT_TRUE(tvtest::WaitFor([&] { return owner.received() == "firstsecond"; }));

  server.CloseConnection();
  ASSERT_TRUE(tvtest::WaitFor([&] {
    auto c = owner.commands();
    return !c.empty() && c.back() == kDataSocketClosed;
  }));
  const std::vector<WPARAM> commands = owner.commands();
  // The owner calls Close from inside the close notice, and that must not raise a second one.
  EXPECT_EQ(std::count(commands.begin(), commands.end(), kDataSocketClosed), 1);
  EXPECT_GE(std::count(commands.begin(), commands.end(), kDataSocketReceived), 2);
}

class CountingSocket : public CDataSocket {
 public:
  void OnReceive(int error) override {
    CDataSocket::OnReceive(error);
    char buf[64];
    Receive(buf, sizeof(buf));
    // Counted after the base handler has returned, so once the test sees the count, any message to
    // an owner would already have been sent.
    ++receives;
  }
  void OnClose(int error) override {
    CDataSocket::OnClose(error);
    ++closes;
  }
  std::atomic<int> receives{0};
  std::atomic<int> closes{0};
};

TEST(DataSocket, WithoutAnOwnerNothingIsSent) {
  LoopbackServer server;
  std::atomic<int> messages{0};
  platform::MessageThread bystander_thread;
  // This window is never given to the socket as its owner, so its count must still be 0 after both
  // notices have run.
  platform::FunctionHandler bystander([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
    ++messages;
    return 0;
  });
  HWND window = platform::RegisterWindow(bystander_thread.loop(), &bystander, {}, {.reachable_from_other_processes = false});

  CountingSocket socket;  // made on a thread without a loop: notices run on its watcher
  ASSERT_TRUE(socket.Create());
  ASSERT_TRUE(socket.Connect("127.0.0.1", static_cast<UINT>(server.port())));
  ASSERT_TRUE(server.Accept());
  ASSERT_TRUE(server.Send("data"));
  ASSERT_TRUE(tvtest::WaitFor([&] { return socket.receives >= 1; }));
  server.CloseConnection();
  ASSERT_TRUE(tvtest::WaitFor([&] { return socket.closes == 1; }));
  socket.Close();
  EXPECT_EQ(messages, 0);
  platform::UnregisterWindow(window);
}

// A socket without a loop whose handler closes, or deletes, it on the watcher thread:
// the watcher ends after the handler and is joined, never left running unowned.
class SelfClosingSocket : public CDataSocket {
 public:
  explicit SelfClosingSocket(bool delete_itself) : delete_itself_(delete_itself) {}
  void OnClose(int error) override {
    CDataSocket::OnClose(error);
    std::shared_ptr<std::atomic<int>> count = closes;  // this object may be gone below
    if (delete_itself_) {
      delete this;
    } else {
      Close();
    }
    // Counted last, so a value of 1 tells the test that the Close or the delete has already
    // returned.
    ++(*count);
  }
  std::shared_ptr<std::atomic<int>> closes = std::make_shared<std::atomic<int>>(0);

 private:
  bool delete_itself_;
};

TEST(DataSocket, AHandlerThatClosesOrDeletesItsSocketLeavesItsWatcherToBeJoined) {
  for (bool delete_itself : {false, true}) {
    SCOPED_TRACE(delete_itself ? "deletes" : "closes");
    // Made anew in each round, so the second round needs its own trace line and cannot pass on the
    // first one's.
    platform::TraceCapture trace;
    LoopbackServer server;
    auto* socket = new SelfClosingSocket(delete_itself);
    // Copied before the connect, because in the deleting round the socket may be gone as soon as
    // the server closes.
    std::shared_ptr<std::atomic<int>> closes = socket->closes;
    ASSERT_TRUE(socket->Create());
    ASSERT_TRUE(socket->Connect("127.0.0.1", static_cast<UINT>(server.port())));
    ASSERT_TRUE(server.Accept());
    server.CloseConnection();
    ASSERT_TRUE(tvtest::WaitFor([&] { return *closes == 1; }));
    EXPECT_TRUE(trace.Contains("[Socket] closed by its own handler: watcher kept until it ends"));
    EXPECT_EQ(platform::JoinKeptThreads(5000), 0u);
    // In the deleting round the handler has already freed the object, so a delete here would be a
    // second one.
    if (!delete_itself) delete socket;
  }
}

TEST(DataSocket, ConnectFailures) {
  int port = 0;
  {
    // Destroyed at the end of this scope, which leaves a port number that was just free and has no
    // listener.
    LoopbackServer gone;
    port = gone.port();
  }
  CDataSocket socket;
  ASSERT_TRUE(socket.Create());
  EXPECT_FALSE(socket.Connect("127.0.0.1", static_cast<UINT>(port)));  // nobody listens
  EXPECT_FALSE(socket.Connect("not an address", 80));
  // The bounded connect fails the same way, and succeeds where someone listens.
  CDataSocket bounded;
  ASSERT_TRUE(bounded.Create());
  EXPECT_FALSE(bounded.Connect("127.0.0.1", static_cast<UINT>(port), 1000));
  LoopbackServer server;
  CDataSocket again;
  ASSERT_TRUE(again.Create());
  // No Accept is needed: the connection completes in the server's backlog.
  EXPECT_TRUE(again.Connect("127.0.0.1", static_cast<UINT>(server.port()), 1000));
}

}  // namespace
