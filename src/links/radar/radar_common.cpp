/*
 * Gives the radar links their common working parts: rounding a speed and packing it into a
 * trigger, storing samples in RADARPROCESSINFO, remembering ids already handled, and passing text
 * to logs, CSV files and windows. The record methods pick a block and then a record by the id's
 * low 8 bits, and hold the block lock for the whole access. The id memory keeps a short list per
 * lane under a mutex and drops expired entries before it looks up or adds an id. The undetected
 * log reuses that memory to avoid repeating a line.
 */
#include "links/radar/radar_common.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/window.h"
#include "services/file_manage.h"
#include "services/shared_block_lock.h"
#include "settings/local_info_set.h"

namespace radar {

double CalibRoundValue(double value) {
  const double fraction = value - std::trunc(value);
  // The result still carries its fraction, so the caller has to truncate it: 49.5 becomes 50.5 and
  // then 50, while 49.4 stays and becomes 49. On the negative side exactly -0.5 is left alone and
  // truncates to 0.
  if (value >= 0) return fraction >= 0.5 ? value + 1.0 : value;
  return fraction < -0.5 ? value - 1.0 : value;
}

int WholeKmh(double kmh) {
  const double rounded = CalibRoundValue(kmh);
  // The bounds come before the cast because converting a double outside the range of int is
  // undefined.
  if (rounded >= 1e6) return 1000000;
  if (rounded <= -1e6) return -1000000;
  return static_cast<int>(std::trunc(rounded));
}

std::string TimeText() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  char text[40];
  Fmt(text, "%04d/%02d/%02d,%02d:%02d:%02d:%03d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
      t.wMilliseconds);
  return text;
}

std::string RowTimeText() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  char text[40];
  Fmt(text, "%04d/%02d/%02d %02d:%02d:%02d:%03d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
      t.wMilliseconds);
  return text;
}

RadarSpeedTrigger MakeSpeedTrigger(int lane, int kmh, double distance, int id, bool* clamped) {
  bool clamp = false;
  RadarSpeedTrigger t{};
  t.byLane = static_cast<BYTE>(lane & 0xFF);
  if (kmh > 255) {
    kmh = 255;
    clamp = true;
  }
  // A negative speed becomes 0 without setting the clamp flag, unlike a speed above 255.
  t.bySpeed = static_cast<BYTE>(std::max(kmh, 0));
  if (distance < 0 || !std::isfinite(distance)) distance = 0;
  int metres = static_cast<int>(std::trunc(distance));
  // The hundredths are cut, not rounded: 25.5 m gives 2550, so the two bytes are 25 and 50.
  int hundredths = static_cast<int>(std::fmod(std::trunc(distance * 100.0), 100.0));
  // Both distance bytes change together, so 300.2 m goes out as 255 and 99.
  if (metres > 255) {
    metres = 255;
    hundredths = 99;
    clamp = true;
  }
  t.byDistance = static_cast<BYTE>(metres);
  t.byDistanceCm = static_cast<BYTE>(hundredths);
  t.byTrackId = static_cast<BYTE>(id & 0xFF);
  if (clamped) *clamped = clamp;
  return t;
}

// ---------------------------------------------------------------------------------------

void CRadarRecords::Attach(RadarProcessInfo* blocks, size_t bytes) {
  m_pBlocks = blocks;
  // Only whole blocks count, and a null pointer gives 0 blocks, which makes Reset, Write and Copy
  // return false before they touch the memory.
  m_nBlocks = blocks == nullptr ? 0 : static_cast<int>(bytes / kRadarProcessUnit);
}

bool CRadarRecords::Reset(int block, int id, int* previous_id) {
  if (previous_id) *previous_id = 0;
  if (block < 0 || block >= m_nBlocks) return false;
  CShareBlockLock lock(kRadarProcessInfoName);
  RadarObjectRecord& r = m_pBlocks[block].record[RecordNumber(id)];
  // The old id has to be read before the fields are cleared. Ids 5 and 261 share record 5, so a
  // reset for 261 while 5 still has samples there reports 5.
  if (previous_id && r.nSampleCount != 0 && r.nObjectNo != 0 && static_cast<int>(r.nObjectNo) != id) {
    *previous_id = static_cast<int>(r.nObjectNo);
  }
  r.nLane = 0;
  r.nObjectNo = 0;
  r.nSampleCount = 0;
  std::memset(r.fSpeed, 0, sizeof(r.fSpeed));
  std::memset(r.fPosition, 0, sizeof(r.fPosition));
  return true;
}

bool CRadarRecords::Write(int block, int id, int lane, int index, float speed, float distance, int count) {
  if (block < 0 || block >= m_nBlocks) return false;
  CShareBlockLock lock(kRadarProcessInfoName);
  RadarObjectRecord& r = m_pBlocks[block].record[RecordNumber(id)];
  r.nLane = static_cast<DWORD>(lane);
  r.nObjectNo = static_cast<DWORD>(id);
  // Samples are numbered from 1 but stored from 0. An index outside 1 to 100 still updates lane,
  // id and count, so a 101st sample leaves the arrays alone and the count at 100.
  if (index >= 1 && index <= kSamples) {
    r.fSpeed[index - 1] = speed;
    r.fPosition[index - 1] = distance;
  }
  r.nSampleCount = static_cast<DWORD>(std::clamp(count, 0, kSamples));
  return true;
}

bool CRadarRecords::Copy(int block, int id, RadarObjectRecord* out) const {
  if (block < 0 || block >= m_nBlocks) return false;
  CShareBlockLock lock(kRadarProcessInfoName);
  *out = m_pBlocks[block].record[RecordNumber(id)];
  return true;
}

// ---------------------------------------------------------------------------------------

void CRadarSentMemory::Expire(int lane) {
  // The caller must hold m_mutex. Surviving entries move down in place, which works because kept
  // never passes i, and they keep their order. An entry exactly 60000 ms old is dropped.
  const uint64_t now = platform::CurrentClock().NowMs();
  int kept = 0;
  for (int i = 0; i < m_count[lane]; ++i) {
    if (now - m_entry[lane][i].at_ms < kForgetMs) m_entry[lane][kept++] = m_entry[lane][i];
  }
  m_count[lane] = kept;
}

bool CRadarSentMemory::Contains(int lane, int id) {
  if (lane < 0 || lane >= kLanes) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  Expire(lane);
  for (int i = 0; i < m_count[lane]; ++i) {
    if (m_entry[lane][i].id == id) return true;
  }
  return false;
}

void CRadarSentMemory::Remember(int lane, int id) {
  if (lane < 0 || lane >= kLanes) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  Expire(lane);
  const uint64_t now = platform::CurrentClock().NowMs();
  for (int i = 0; i < m_count[lane]; ++i) {
    // A known id gets a fresh time but keeps its place, so a full list pushes out the entry that
    // was added first.
    if (m_entry[lane][i].id == id) {
      m_entry[lane][i].at_ms = now;
      m_last[lane] = id;
      return;
    }
  }
  if (m_count[lane] == kPerLane) {
    // The oldest vehicle of the lane is long past the trigger window.
    std::memmove(&m_entry[lane][0], &m_entry[lane][1], sizeof(Entry) * (kPerLane - 1));
    --m_count[lane];
  }
  m_entry[lane][m_count[lane]++] = Entry{id, now};
  m_last[lane] = id;
}

// Closes the gaps in both lanes' lists but leaves m_last alone, so Last can still return an id
// that was forgotten.
void CRadarSentMemory::Forget(int id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (int lane = 0; lane < kLanes; ++lane) {
    int kept = 0;
    for (int i = 0; i < m_count[lane]; ++i) {
      if (m_entry[lane][i].id != id) m_entry[lane][kept++] = m_entry[lane][i];
    }
    m_count[lane] = kept;
  }
}

int CRadarSentMemory::Last(int lane) {
  if (lane < 0 || lane >= kLanes) return 0;
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_last[lane];
}

void CRadarSentMemory::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (int lane = 0; lane < kLanes; ++lane) {
    m_count[lane] = 0;
    m_last[lane] = 0;
  }
}

void CRadarUndetectedLog::Note(CFileManage* files, const char* tag, int lane_index, int lane, int id, int kmh) {
  if (m_logged.Contains(lane_index, id)) return;
  m_logged.Remember(lane_index, id);
  char text[192];
  SystemLog(files, Fmt(text, "%s lane %d object %d (speed %d) crossed the trigger line while its camera does not detect",
                       tag, lane, id, kmh));
}

// ---------------------------------------------------------------------------------------

void AppendCsvLine(const std::string& file, const char* text, const std::string& folder1,
                   const std::string& folder2) {
  if (text == nullptr) return;
  if (!folder1.empty()) platform::CreateDirectoryTree(folder1);
  if (!folder2.empty()) platform::CreateDirectoryTree(folder2);
  // Opening and closing the file for each line keeps no handle between calls.
  std::FILE* f = std::fopen(platform::MapPath(file).c_str(), "ab");
  if (f == nullptr) return;
  std::fprintf(f, "%s \n", text);
  std::fclose(f);
}

HWND MainWindow(const CLocalInfoSet& settings) { return FindWindow(nullptr, settings.edition().window_title); }

bool SendTextToWindow(const char* title, uintptr_t code, const char* text, UINT timeout_ms) {
  HWND window = FindWindow(nullptr, title);
  if (window == nullptr || text == nullptr) return false;
  // The size includes the NUL, so the receiver gets a terminated string.
  COPYDATASTRUCT data{code, static_cast<DWORD>(std::strlen(text) + 1), text};
  uintptr_t result = 0;
  // A non-zero return says only that the window answered in time; the answer itself is not looked
  // at.
  return SendMessageTimeout(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, timeout_ms,
                            &result) != 0;
}

void NotifyWatchdog(LPARAM lparam) {
  // Posting does not wait for the watchdog, and without its window the request is dropped.
  if (HWND watchdog = FindWindow(nullptr, kWatchdogTitle)) PostMessage(watchdog, kWatchdogMsg, kWatchdogRestart, lparam);
}

void SystemLog(CFileManage* files, const char* text) {
  if (files != nullptr && text != nullptr) files->WriteSystemLog(0, text);
}

}  // namespace radar
