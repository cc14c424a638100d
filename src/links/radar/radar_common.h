// What every radar link shares: speed rounding, time texts, the speed-trigger payload,
// the records of RADARPROCESSINFO, the memory of the vehicles already triggered, the
// analysis CSV files and the window notices.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "links/dtu/dtu_control.h"
#include "platform/win_types.h"
#include "services/report_rate.h"
#include "services/shared_records.h"

class CLocalInfoSet;
class CFileManage;

namespace radar {

// snprintf into a fixed buffer; always terminated, cut to the buffer.
template <size_t N>
inline const char* Fmt(char (&buffer)[N], const char* format, ...) __attribute__((format(printf, 2, 3)));
template <size_t N>
inline const char* Fmt(char (&buffer)[N], const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, N, format, args);
  va_end(args);
  return buffer;
}

// The decision's rounding of a speed: a non-negative value gains 1 when its fraction is
// 0.5 or more, a negative value loses 1 when its fraction is below -0.5; callers truncate.
double CalibRoundValue(double value);
// Whole km/h of a speed: CalibRoundValue, truncated toward zero.
int WholeKmh(double kmh);

// Local time texts: "%04d/%02d/%02d,%02d:%02d:%02d:%03d" (CSV lines and traces) and
// "%04d/%02d/%02d %02d:%02d:%02d:%03d" (list rows).
std::string TimeText();
std::string RowTimeText();

// The five trigger bytes: lane, speed (whole km/h), whole metres and hundredths of the
// distance ((distance x 100, truncated) mod 100), the id's low 8 bits. A speed of 256
// km/h or more is sent as 255 and a distance of 256 m or more as 255 m, with *clamped set
// (the caller logs it); below 0 both are 0.
RadarSpeedTrigger MakeSpeedTrigger(int lane, int kmh, double distance, int id, bool* clamped);

// The records of RADARPROCESSINFO: per camera block 300 records of up to 100 speed and
// distance samples. The record number of an id is its low 8 bits, the byte that comes
// back with the trigger and by which the decision finds the record; the record keeps the
// whole id. Every record is written and read under the block's lock (CShareBlockLock of
// RADARPROCESSINFO), so that the decisions and other readers never see half a record.
class CRadarRecords {
 public:
  void Attach(RadarProcessInfo* blocks, size_t bytes);
  int Blocks() const { return m_nBlocks; }
  static int RecordNumber(int id) { return id & 0xFF; }

  // Starts the record of `id` in `block` anew: lane, id, count and every sample 0. False
  // when the block does not exist. When the record held the samples of another id,
  // *previous_id receives that id (else 0).
  bool Reset(int block, int id, int* previous_id = nullptr);
  // Writes lane, id, sample `index` (1 to 100) of speed and distance and the count (at
  // most 100). Samples past the hundredth are not written. False when the block does not
  // exist.
  bool Write(int block, int id, int lane, int index, float speed, float distance, int count);
  // Copies the record of `id` in `block` whole; false when the block does not exist.
  bool Copy(int block, int id, RadarObjectRecord* out) const;

  static constexpr int kSamples = 100;

 private:
  RadarProcessInfo* m_pBlocks = nullptr;
  int m_nBlocks = 0;
};

// The vehicles each lane triggered lately, so that one vehicle is triggered once even
// when others pass between its reports. An id is forgotten after kForgetMs, when
// kPerLane later ids of its lane pushed it out, or when Forget is called (the id came
// back far from the trigger window: a new vehicle under an old number).
class CRadarSentMemory {
 public:
  static constexpr int kLanes = 2;
  static constexpr int kPerLane = 8;
  static constexpr uint64_t kForgetMs = 60000;

  bool Contains(int lane_index, int id);
  void Remember(int lane_index, int id);
  void Forget(int id);  // in every lane
  // The id last remembered for the lane (0 when none): the old single-id memory, for
  // traces.
  int Last(int lane_index);
  void Clear();

 private:
  struct Entry {
    int id;
    uint64_t at_ms;
  };
  void Expire(int lane);
  std::mutex m_mutex;
  Entry m_entry[kLanes][kPerLane] = {};
  int m_count[kLanes] = {};
  int m_last[kLanes] = {};
};

// The vehicles that crossed the trigger line while their camera did not detect (its
// set-up runs again at the day or night switch with detection stopped). Such a vehicle is
// not triggered; Note gives it one line in the system log, "<tag> lane L object N (speed
// S) crossed the trigger line while its camera does not detect", once per object, so that
// it is not lost unseen. Ids are kept and forgotten as in CRadarSentMemory.
class CRadarUndetectedLog {
 public:
  void Note(CFileManage* files, const char* tag, int lane_index, int lane, int id, int kmh);
  void Forget(int id) { m_logged.Forget(id); }
  void Clear() { m_logged.Clear(); }

 private:
  CRadarSentMemory m_logged;
};

// A vehicle seen this far beyond the trigger window is a new one.
inline constexpr double kNewVehicleMargin = 10.0;

// Appends "<text> \n" to the file (a station path), first making the folders that
// `folders` names (station paths, may be empty) when `make_folders` is set. Errors are
// ignored.
void AppendCsvLine(const std::string& file, const char* text, const std::string& folder1 = {},
                   const std::string& folder2 = {});

// The main window of the running edition, or null.
HWND MainWindow(const CLocalInfoSet& settings);
// WM_COPYDATA with the text (and its NUL) and the code to the window of that title,
// waiting at most timeout_ms; false when no such window or no answer in time.
bool SendTextToWindow(const char* title, uintptr_t code, const char* text, UINT timeout_ms = 1000);
// The watchdog's restart request of a radar link (0x413, 165, lparam), posted.
void NotifyWatchdog(LPARAM lparam);

// Writes the line to the daily system log when the writer exists.
void SystemLog(CFileManage* files, const char* text);

inline constexpr UINT kWatchdogMsg = 0x413;
inline constexpr WPARAM kWatchdogRestart = 165;
inline constexpr LPARAM kWatchdogRestartRequest = 1;  // the alive checks' request
inline constexpr LPARAM kWatchdogLinkStopped = 6;     // a device link stopped answering
inline constexpr const char* kWatchdogTitle = "Quorrel";

}  // namespace radar
