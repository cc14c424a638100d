// MJPG recording of the tracking camera, its index files and the replay.
//
// A recording is a sequence of frame records: 256 reserved bytes (zeros), the JPEG's
// length L (u32, little-endian) and the JPEG. Its index (".midx" beside ".mjpg") holds
// the number of frames N and the N record offsets, each u32 little-endian.
#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "services/jpeg_codec.h"
#include "settings/local_info_set.h"
#include "settings/shared_word.h"
#include "signal/cls_lattice.h"
#include "signal/picture_file.h"

namespace {

constexpr size_t kReserved = 256;
constexpr size_t kHead = kReserved + 4;

// Each byte is widened to unsigned before its shift; a plain BYTE would become a signed int, and a
// top byte of 0x80 or more shifted by 24 would overflow it. Bytes 04 01 00 00 give 260.
uint32_t ReadLe32(const BYTE* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

void PutLe32(BYTE* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>((v >> (8 * i)) & 0xFF);
}

// Returns -1 if the seek to the end fails. The position goes back to the start, which LoadIndex
// needs as it reads the count right after this call.
long FileSize(FILE* f) {
  if (std::fseek(f, 0, SEEK_END) != 0) return -1;
  const long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  return size;
}

}  // namespace

// Swaps the last three characters without looking at them: "a.mjpg" keeps "a.m" and becomes
// "a.midx". A path shorter than three characters just gets "idx" added.
std::string CClsLattice::IndexPathOf(const std::string& path) {
  if (path.size() < 3) return path + "idx";
  return path.substr(0, path.size() - 3) + "idx";
}

// ---- Recording ----

void CClsLattice::StartMjpgRecording() {
  std::lock_guard<std::mutex> lock(m_csRecord);
  if (m_pRecordFile) std::fclose(m_pRecordFile);
  m_pRecordFile = nullptr;
  platform::CreateDirectoryTree("d:/Track");
  const SYSTEMTIME t = platform::CurrentClock().LocalTime();
  char name[96];
  std::snprintf(name, sizeof(name), "%s/%04d%02d%02d-%02d%02d%02d.mjpg", "d:/Track", t.wYear, t.wMonth, t.wDay, t.wHour,
                t.wMinute, t.wSecond);
  m_strRecordPath = name;
  m_pRecordFile = std::fopen(platform::MapPath(name).c_str(), "wb");
  m_nRecordFrames = 0;
  m_nRecordBytes = 0;
  if (m_RecordJpeg.empty()) m_RecordJpeg.assign(kGreyBytes, 0);
  m_bRecording.store(true);
  if (!m_pRecordFile) {
    char text[160];
    std::snprintf(text, sizeof(text), "[m_pClsLattice] MJPG recording cannot open %s", name);
    Log(text);
  }
}

void CClsLattice::StopMjpgRecording() {
  std::lock_guard<std::mutex> lock(m_csRecord);
  m_bRecording.store(false);
  m_nRecordBytes = 0;
  if (m_pRecordFile) {
    std::fclose(m_pRecordFile);
    m_pRecordFile = nullptr;
    m_nRecordFrames = 0;
  }
}

// Starts a new file when a limit has been reached, then appends one record. The limits are tested
// before the write, so the last record may carry a file past kBytesPerFile.
void CClsLattice::RecordMjpgFrame(const BYTE* reversed_bgr) {
  bool roll = false;
  {
    // The lock ends with this block because StopMjpgRecording and StartMjpgRecording take
    // m_csRecord themselves, and one thread must not lock a std::mutex twice.
    std::lock_guard<std::mutex> lock(m_csRecord);
    roll = m_nRecordFrames > kFramesPerFile || m_nRecordBytes >= kBytesPerFile;
  }
  if (roll) {
    StopMjpgRecording();
    StartMjpgRecording();
  }
  std::lock_guard<std::mutex> lock(m_csRecord);
  if (!m_pRecordFile || !reversed_bgr) return;
  // Goes in as the buffer's capacity and comes back as the JPEG's length, which is what the record
  // head and the second write use.
  DWORD size = static_cast<DWORD>(m_RecordJpeg.size());
  if (EncodeJpegBuffer(kWidth, kHeight, reversed_bgr, 3, 90, &size, m_RecordJpeg.data())) {
    BYTE head[kHead] = {};
    PutLe32(head + kReserved, size);
    const bool ok = std::fwrite(head, 1, kHead, m_pRecordFile) == kHead &&
                    std::fwrite(m_RecordJpeg.data(), 1, size, m_pRecordFile) == size;
    if (ok) m_nRecordBytes += kReserved + size;
  }
  ++m_nRecordFrames;
}

// ---- Replay ----

bool CClsLattice::LoadIndex(const std::string& index_path, long file_size) {
  FILE* f = std::fopen(platform::MapPath(index_path).c_str(), "rb");
  if (!f) return false;
  bool ok = false;
  BYTE word[4];
  const long index_size = FileSize(f);
  if (std::fread(word, 1, 4, f) == 4) {
    const uint32_t n = ReadLe32(word);
    // The count must fit the table and the index file; every offset must name a record
    // head inside the recording, in order.
    if (n <= kMaxIndexFrames && index_size >= 0 && static_cast<uint64_t>(index_size) >= 4 + 4ull * n) {
      ok = true;
      uint32_t previous = 0;
      for (uint32_t k = 0; k < n && ok; ++k) {
        ok = std::fread(word, 1, 4, f) == 4;
        const uint32_t off = ReadLe32(word);
        // With a 1000-byte recording the last allowed offset is 740, which leaves room for the
        // 260-byte head; whether the JPEG behind it is whole is found out in ReplayStep.
        ok = ok && static_cast<uint64_t>(off) + kHead <= static_cast<uint64_t>(file_size) && (k == 0 || off > previous);
        // A rejected index may leave part of the table overwritten, but m_nReplayFrames is set
        // only after all offsets passed, and OpenMjpgFile then has BuildIndex refill the table.
        m_Offsets[k] = off;
        previous = off;
      }
      if (ok) m_nReplayFrames = n;
    }
  }
  std::fclose(f);
  return ok;
}

// Finds the records by hopping from head to head without reading the JPEGs: a first JPEG of 1000
// bytes puts the second record at 1260. The caller holds m_csReplay and has m_pReplayFile open.
void CClsLattice::BuildIndex(long file_size) {
  m_nReplayFrames = 0;
  uint64_t offset = 0;
  BYTE word[4];
  std::fseek(m_pReplayFile, 0, SEEK_SET);
  while (m_nReplayFrames < kMaxIndexFrames) {
    if (std::fseek(m_pReplayFile, static_cast<long>(offset + kReserved), SEEK_SET) != 0) break;
    if (std::fread(word, 1, 4, m_pReplayFile) != 4) break;
    const uint32_t length = ReadLe32(word);
    if (length > kMaxRecordBytes) {
      char text[160];
      std::snprintf(text, sizeof(text), "[m_pClsLattice] MJPG record %u: length %u too long, index ends there",
                    m_nReplayFrames, length);
      Log(text);
      break;
    }
    // Entered before the end is checked, so a last record with a cut JPEG is still in the table;
    // ReplayStep skips it when it comes to it.
    m_Offsets[m_nReplayFrames++] = static_cast<uint32_t>(offset);
    offset += kHead + length;
    if (offset >= static_cast<uint64_t>(file_size) || offset > 0xFFFFFFFFull) break;
  }
  std::vector<BYTE> index(4 + 4ull * m_nReplayFrames);
  PutLe32(index.data(), m_nReplayFrames);
  for (uint32_t k = 0; k < m_nReplayFrames; ++k) PutLe32(index.data() + 4 + 4ull * k, m_Offsets[k]);
  const std::string index_path = IndexPathOf(m_strReplayPath);
  // A failed write only costs the saved index: the table in memory is filled and the replay goes
  // on with it.
  if (!WritePictureFile(index_path, index.data(), index.size())) {
    char text[300];
    std::snprintf(text, sizeof(text), "[m_pClsLattice] MJPG index cannot be written: %s", index_path.c_str());
    Log(text);
  }
}

bool CClsLattice::OpenMjpgFile(const char* path) {
  if (!path) return false;
  std::lock_guard<std::mutex> lock(m_csReplay);
  if (!m_bReplayReady) {
    Log("[m_pClsLattice] MJPG replay is off (SUBCAM_REC)");
    return false;
  }
  if (m_pReplayFile) std::fclose(m_pReplayFile);
  m_pReplayFile = nullptr;
  m_nReplayFrames = 0;
  m_strReplayPath = path;
  m_pReplayFile = std::fopen(platform::MapPath(path).c_str(), "rb");
  if (!m_pReplayFile) return false;
  const long size = FileSize(m_pReplayFile);
  const std::string index_path = IndexPathOf(m_strReplayPath);
  if (!LoadIndex(index_path, size)) {
    if (platform::FileExists(index_path)) {
      char text[300];
      std::snprintf(text, sizeof(text), "[m_pClsLattice] MJPG index %s does not fit its recording: built again",
                    index_path.c_str());
      Log(text);
    }
    BuildIndex(size);
  }
  // One past the last record, so that the first step lands on an end: with 5 frames, forward wraps
  // to 0 and backward goes to 4.
  m_nReplayIndex = static_cast<int>(m_nReplayFrames);
  return true;
}

uint32_t CClsLattice::ReplayFrames() const {
  std::lock_guard<std::mutex> lock(m_csReplay);
  return m_nReplayFrames;
}

int CClsLattice::ReplayIndex() const {
  std::lock_guard<std::mutex> lock(m_csReplay);
  return m_nReplayIndex;
}

// Returns 0 for a frame out of range, which is also the usual offset of the first record; compare
// with ReplayFrames to tell them apart.
uint32_t CClsLattice::ReplayOffset(uint32_t frame) const {
  std::lock_guard<std::mutex> lock(m_csReplay);
  return frame < m_nReplayFrames ? m_Offsets[frame] : 0;
}

void CClsLattice::ReplayStep() {
  std::lock_guard<std::mutex> lock(m_csReplay);
  if (!m_pReplayFile || m_nReplayFrames == 0) return;
  const int n = static_cast<int>(m_nReplayFrames);
  if (m_nDirection.load() == 0) {
    m_nReplayIndex = m_nReplayIndex + 1 >= n ? 0 : m_nReplayIndex + 1;
  } else {
    m_nReplayIndex = m_nReplayIndex - 1 <= 0 ? n - 1 : m_nReplayIndex - 1;
  }
  BYTE head[kHead];
  std::fseek(m_pReplayFile, static_cast<long>(m_Offsets[m_nReplayIndex]), SEEK_SET);
  if (std::fread(head, 1, kReserved, m_pReplayFile) != kReserved) {
    // A stale offset past the end: back to the first record.
    std::fseek(m_pReplayFile, 0, SEEK_SET);
    if (std::fread(head, 1, kReserved, m_pReplayFile) != kReserved) return;
  }
  if (std::fread(head + kReserved, 1, 4, m_pReplayFile) != 4) return;
  const uint32_t length = ReadLe32(head + kReserved);
  // Reports a bad record, as often as m_ReplayErrorRate allows, and ends the step. The index has
  // already moved, so the next step tries the neighbouring record.
  auto skip = [&](const char* why) {
    uint32_t count = 0;
    if (m_ReplayErrorRate.Due(&count)) {
      char text[200];
      std::snprintf(text, sizeof(text), "[m_pClsLattice] MJPG frame %d skipped: %s [%u]", m_nReplayIndex, why, count);
      Log(text);
    }
  };
  if (length == 0 || length > kMaxRecordBytes) return skip("record length outside the read buffer");
  if (std::fread(m_ReplayRead.data(), 1, length, m_pReplayFile) != length) return skip("record cut short");
  int width = 0;
  int height = 0;
  int channels = 0;
  if (!DecodeJpegBuffer(length, m_ReplayRead.data(), &width, &height, m_ReplayFrame.data(), &channels,
                        static_cast<DWORD>(m_ReplayFrame.size())) ||
      width != kWidth || height != kHeight || channels != 3) {
    return skip("not a 320 x 240 colour JPEG");
  }
  // Taken only after reading and decoding, so those don't hold up other users of the frame. The
  // order here is m_csReplay, then m_csFrame; code taking both the other way round could deadlock.
  std::lock_guard<std::mutex> frame_lock(m_csFrame);
  if (!m_bBuffersReady) return;
  std::memcpy(m_ColourFrame.data(), m_ReplayFrame.data(), kColourBytes);
  std::memcpy(m_ReversedFrame.data(), m_ReplayFrame.data(), kColourBytes);
  ProcessFrameFrom(false);
}

void CClsLattice::PlayMjpg(int direction) {
  // Stored before the event is set, so the woken thread already steps the chosen way; any non-zero
  // value means backward.
  m_nDirection.store(direction ? 1 : 0);
  m_PlayEvent.Set();
}

void CClsLattice::PauseMjpg(int direction) {
  m_nDirection.store(direction ? 1 : 0);
  m_PlayEvent.Reset();
}

void CClsLattice::ReplayThread(platform::StopToken& token) {
  while (!token.stop_requested()) {
    if (m_pEnforceSet->SINULATION_MODE == 1) {
      // A pause holds the replay; the wait is bounded so that a stop is seen.
      if (!m_PlayEvent.Wait(100)) continue;
      if (token.stop_requested()) break;
    }
    ReplayStep();
    if (!token.SleepOrStop(m_nReplayPeriod.load())) break;
  }
}

bool CClsLattice::OpenRecordingForReplay(const char* path) {
  if (!OpenMjpgFile(path)) return false;
  SetProcessing(1);
  ReplayStep();
  const CLocalInfoSet& s = *m_pEnforceSet;
  HWND view = s.m_hTrackView;
  for (int cam = 0; cam < std::min(2, s.ENF_CAMERA_CNT); ++cam) {
    const int lane = s.nCamLoopChasun[cam];
    // Lanes 1 to 4 map to entries 0 to 3; any other lane counts as mode 0, and the first camera
    // not in mode 3 or 5 ends the loop.
    const int mode = lane >= 1 && lane <= 4 ? settings::LoadShared(s.ENFORCE_MODE[lane - 1]) : 0;
    if (mode != 3 && mode != 5) break;
    const int target = std::clamp(s.nCamTargetLane[cam], 0, 9);
    uintptr_t result = 0;
    // Camera 0 on lane 2 with target 3 sends 123. The call waits at most 2000 ms, so a hung view
    // can't block the opening for good.
    if (view) SendMessageTimeout(view, 0x41A, 262, (cam + 1) * 100 + lane * 10 + target, SMTO_NORMAL, 2000, &result);
  }
  return true;
}
