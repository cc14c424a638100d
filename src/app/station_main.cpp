#include "app/station_main.h"

#include <csignal>
#include <pthread.h>
#include <signal.h>
#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/instance_lock.h"
#include "platform/paths.h"
#include "platform/trace.h"

namespace app {

int RunStation(const platform::Edition& edition) {
  // Before any file is made: the station's files are not for other local users.
  platform::SetStationFileMask();
  platform::InstanceLock instance;
  if (!instance.TryAcquire(edition.mutex_name)) {
    platform::DebugTraceF("[Main] %s is running already: this start ends", edition.program_name);
    return 0;
  }
  platform::DebugTraceF("[Main] %s start, station root %s", edition.program_name,
                        platform::StationRoot().c_str());

  // SIGINT and SIGTERM end the program in order; they are taken synchronously here.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  long run_ms = 0;
  if (const char* after = std::getenv("TARVELO_EXIT_AFTER_MS")) run_ms = std::strtol(after, nullptr, 10);
  if (run_ms > 0) {
    timespec wait{run_ms / 1000, (run_ms % 1000) * 1000000L};
    sigtimedwait(&stop_signals, nullptr, &wait);
  } else {
    int sig = 0;
    sigwait(&stop_signals, &sig);
  }
  platform::DebugTraceF("[Main] %s exit", edition.program_name);
  return 0;
}

}  // namespace app
