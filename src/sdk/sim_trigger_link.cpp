// Hardware trigger pulses between processes: a simulator of another process sends one
// datagram per pulse; the simulated bus of the station process raises the trigger.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/trace.h"
#include "sdk/sim_camera.h"
#include "sdk/sim_datagram_listener.h"

namespace camsdk {

namespace {

bool MakeAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof(*addr));
  addr->sun_family = AF_UNIX;
  if (path.size() >= sizeof(addr->sun_path)) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

std::string SimTriggerSocketPath() { return platform::StationRoot() + "/run/sim-camera-triggers"; }

// Makes a socket for this one pulse and returns true only when the whole text was handed over.
// With no listener bound to the path, sendto fails and the pulse is lost. True does not mean that
// a camera with this address exists.
bool SendSimHardwareTrigger(const IPAddress& address, unsigned line, uint64_t tag) {
  sockaddr_un addr;
  if (!MakeAddress(SimTriggerSocketPath(), &addr)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // The pulse's time goes with it, as a camera stamps its frame when the pulse comes,
  // however late the station's process reads the datagram.
  std::string text = address.ToString() + " " + std::to_string(line) + " " + std::to_string(tag) + " " +
                     std::to_string(platform::CurrentClock().NowMs());
  const bool sent = ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&addr),
                             sizeof(addr)) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return sent;
}

SimBackend::SimBackend() = default;

// The listener's handler holds a plain pointer to this object, so its thread is joined before any
// member is destroyed.
SimBackend::~SimBackend() { StopListening(); }

bool SimBackend::ListenForTriggers(const std::string& socket_path) {
  // The earlier listener must go first: its destructor removes its socket file, which on the same
  // path would delete the file the new one had just bound.
  StopListening();
  if (socket_path == SimTriggerSocketPath()) platform::RunDirectory();
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(socket_path).parent_path(), ec);
  listener_ = SimDatagramListener::Start(socket_path, "[SimCamera]", [this](const char* text) { OnTriggerDatagram(text); });
  return listener_ != nullptr;
}

void SimBackend::OnTriggerDatagram(const char* text) {
  char address_text[32] = {};
  unsigned line = 0;
  unsigned long long tag = 0;
  IPAddress address;
  // "<address> fault retrieve|consistency|disconnect|reconnect <count>": a test's fault.
  char fault[16] = {};
  int count = 0;
  // The fault form is tried first. A pulse such as "<address> 1 7" stops at the word "fault" with
  // one field read and falls through to the pulse form. The count must be present even for
  // disconnect and reconnect, which do not use it. A fault with a count above 1000 also falls
  // through, and is dropped below because "fault" is not a line number.
  if (std::sscanf(text, "%31s fault %15s %d", address_text, fault, &count) == 3 && address.Parse(address_text) &&
      count >= 0 && count <= 1000) {
    if (auto camera = Find(address)) {
      const std::string kind = fault;
      if (kind == "retrieve") camera->InjectFault(SimFault::kRetrieveError, count);
      if (kind == "consistency") camera->InjectFault(SimFault::kImageConsistency, count);
      if (kind == "disconnect") camera->InjectFault(SimFault::kDisconnect);
      if (kind == "reconnect") camera->Reconnect();
    }
    return;
  }
  unsigned long long pulse_ms = 0;
  const int fields = std::sscanf(text, "%31s %u %llu %llu", address_text, &line, &tag, &pulse_ms);
  if (fields < 2 || !address.Parse(address_text)) return;
  if (auto camera = Find(address)) camera->RaiseHardwareTrigger(line, fields >= 3 ? tag : 0, fields == 4 ? pulse_ms : 0);
}

void SimBackend::StopListening() { listener_.reset(); }

}  // namespace camsdk
