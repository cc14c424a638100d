// A station program run as a process of its own on simulated devices, for the end-to-end
// test and the load benchmark: a station root made from demo/ with one station's
// settings (demo/stations), the DTU, environment and pan-tilt-lens simulators on
// pseudo-terminals and a fake watchdog window in this process, the simulated cameras of
// demo/sim/cameras.ini in the station's process, a traffic mix played into the main DTU
// with camera pulses tagged by vehicle, and the evidence files watched as they appear.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "traffic_script.h"

namespace e2e {

struct StationOptions {
  std::string station = "loop";  // loop, radar or red-light (demo/stations/<station>.ini)
  int edition = 2;
  std::string source_dir;        // the source tree (demo/ is read from it)
  std::string program;           // the station program
  std::string root;              // the station root to make (emptied first)
  bool watchdog = true;          // a fake watchdog window "Quorrel"
  std::string traffic;           // a mix the simulated cameras draw vehicles from (empty road: none)
  // More settings, "FILE KEY=VALUE" as in the station's file, applied after it.
  std::vector<std::string> settings;
  // The station's local time zone as a POSIX TZ text (empty: this process's): the way a
  // test moves the station's hour of the day, for example to 21 o'clock a minute away.
  std::string time_zone;
};

// The folders evidence files go to: with a read plate, and without one.
inline constexpr const char* kEvidenceFolders[] = {"enforce_img", "not_plate"};

// One evidence file, read back from its head.
struct EvidenceFile {
  std::string name;          // folder/name under <root>/d
  int64_t seen_ms = 0;       // steady clock, when it appeared in its folder
  int speed = -1;
  int lane = -1;             // the lane of the head (the DTU lane on the demo stations)
  std::string date_time;     // yyyymmddhhmmss
  std::string plate_utf8;    // without blanks; empty when the station read no plate
  bool plate_read = false;   // plate state '1'
  size_t size = 0;
};

struct ProcessFigures {
  double cpu_seconds = 0;  // user + system of the station process
  long rss_kb = 0;
  long peak_rss_kb = 0;
  // The resident memory by kind (anonymous, file pages, shared memory) and the
  // proportional set size (file pages mapped more than once, or shared with other
  // processes, counted once), read by MemoryFigures only.
  long anon_kb = 0;
  long file_kb = 0;
  long shmem_kb = 0;
  long pss_kb = 0;
};

// A message the fake watchdog received.
struct WatchdogMessage {
  unsigned msg;
  uint64_t wparam;
  int64_t lparam;
};

class StationProcess {
 public:
  explicit StationProcess(StationOptions options);
  ~StationProcess();  // stops the station (killed when it does not end) and the simulators
  StationProcess(const StationProcess&) = delete;
  StationProcess& operator=(const StationProcess&) = delete;

  // Makes the root, starts the simulators and the station. False with the reason.
  bool Start(std::string* error);
  // Waits until the station says each enforcement camera is ready to detect.
  bool WaitReady(int cameras, int timeout_ms);
  // The system log so far, UTF-8.
  std::string SystemLog() const;
  bool WaitForLog(const std::string& text, int timeout_ms) const;

  // Plays the mix in real time on a thread of its own (entry frame and tagged pulse to
  // the lane's camera, exit frame); the exit times are kept per vehicle. On the radar
  // station the serial radar drives the mix instead, and each speed trigger of the
  // station makes the DTU report the vehicle and fire the camera (the trigger's time is
  // the vehicle's exit time).
  // max_exit_delay_ms caps the time from a vehicle's entry to its exit (a dense load).
  // lost_entries: vehicles whose entry frame the main DTU's line loses (the camera is
  // pulsed all the same; the loop stations only).
  void PlayTraffic(const sim::TrafficScript& script, int64_t max_exit_delay_ms = 0,
                   const std::set<int>& lost_entries = {});
  bool WaitPlayed(int timeout_ms);
  void StopTraffic();
  // Steady-clock time of each vehicle's exit frame, by vehicle number.
  std::map<int, int64_t> ExitTimes() const;
  // Each played vehicle's entry: when its entry frame was sent and its camera pulsed (steady clock).
  std::map<int, int64_t> EntryTimes() const;
  // The same on the wall clock (ms since 1970), as the station's evidence heads tell time.
  std::map<int, int64_t> EntryWallTimes() const;
  size_t VehiclesPlayed() const { return played_.load(); }

  std::vector<EvidenceFile> EvidenceFiles() const;
  size_t EvidenceCount() const;
  std::vector<WatchdogMessage> WatchdogMessages() const;
  // The evidence counters of the station's shared tracking block, summed over cameras
  // (false while the block does not exist).
  struct FileCounts {
    uint32_t all = 0;          // evidence files counted
    uint32_t speed = 0;        // car and truck speed files
    uint32_t signal = 0;       // signal files of the three kinds
  };
  bool Counts(FileCounts* out) const;
  ProcessFigures Figures() const;
  // Figures() with the memory by kind and the proportional set size.
  ProcessFigures MemoryFigures() const;
  pid_t pid() const { return pid_; }
  const std::string& root() const { return options_.root; }

  // Asks the station to end (SIGTERM: its exit command) and waits; -1 when it did not end
  // in time (it is then killed).
  int Stop(int timeout_ms);

  // Faults: the main DTU's serial line goes away (its pty is closed and its link removed)
  // and comes back as a new line under the same name; a simulated camera fails
  // (sim::SendCameraFault kinds).
  bool UnplugMainDtu();
  bool ReplugMainDtu(std::string* error);
  bool CameraFault(const std::string& address, const std::string& kind, int count);
  // Commands the main DTU simulator received since it was (re)plugged.
  size_t MainDtuFrames() const;

  class Devices;

  static int64_t NowMs();  // steady clock

 private:
  bool MakeRoot(std::string* error);
  bool SpawnStation(std::string* error);
  void PlayRadarTraffic(const sim::TrafficScript& script);
  void WatchEvidence();
  void Track(std::vector<EvidenceFile>* files, const std::string& name) const;

  StationOptions options_;
  std::unique_ptr<Devices> devices_;
  pid_t pid_ = -1;
  int exit_code_ = -1;
  std::thread player_;
  std::atomic<bool> stop_play_{false};
  std::atomic<size_t> played_{0};
  std::atomic<bool> play_done_{false};
  mutable std::mutex mutex_;
  std::map<int, int64_t> exit_times_;
  std::map<int, int64_t> entry_times_;
  std::map<int, int64_t> entry_wall_times_;
  std::map<std::string, int64_t> seen_;  // evidence file (folder/name) -> time it appeared
  std::map<int, std::string> folder_of_watch_;
  std::thread watcher_;
  int watch_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  mutable ProcessFigures peak_;
};

// Reads one evidence file's head; false when it is not an evidence file.
bool ReadEvidenceHead(const std::string& path, EvidenceFile* out);

// Checks one evidence file whole: its head reads, and the car and plate pictures it
// announces (7-digit sizes after the 113-byte record) are there in full and are JPEG
// pictures. Empty when sound, else what is wrong.
std::string CheckEvidenceFile(const std::string& path);

// Decodes the car picture of one evidence file (grey or colour, as stored) into *pixels
// with its size; false when the file or its car picture cannot be read.
bool ReadEvidenceCarPicture(const std::string& path, std::vector<uint8_t>* pixels, int* width, int* height,
                            int* channels);

// Checks every file of an evidence folder: each is sound (CheckEvidenceFile) and no
// temporary file is left. Returns the problems, one a line; *files gets the count of
// evidence files checked.
std::vector<std::string> CheckEvidenceFolder(const std::string& folder, size_t* files);

// A small tmpfs mounted over a folder while the object lives (a full disk for the
// station's evidence): ok() false with the errno when this machine does not allow it.
class SmallFileSystem {
 public:
  SmallFileSystem(std::string folder, int size_kb);
  ~SmallFileSystem();  // unmounts (lazily, should the station still hold a file there)
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool ok() const { return mounted_; }
  int error() const { return error_; }

 private:
  std::string folder_;
  bool mounted_ = false;
  int error_ = 0;
};

}  // namespace e2e
