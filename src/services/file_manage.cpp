/*
 * Writes the station's daily log lines and the BMP and JPEG pictures of vehicles and plates. A log
 * call formats one line on the stack and appends it to the day's file, with no buffer or lock. A
 * JPEG call reduces its record to ImageRecordFields, makes its folders one level at a time, then
 * encodes into the buffer of its camera slot and writes the file while holding that slot's lock.
 * Those buffers exist only if the constructor ran with settings, their shared memory set, mode 1
 * and plate folder flag 1; without them the JPEG writers return 0. InitTextOverlayDC has to run
 * before stop-line pictures can use a surface.
 */
#include "services/file_manage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/trace.h"
#include "services/fatal_exit.h"
#include "services/gray_bmp.h"
#include "services/jpeg_codec.h"
#include "services/matrix.h"
#include "services/stop_line_surface.h"
#include "settings/local_info_set.h"
#include "settings/local_memory_set.h"
#include "settings/profile_load.h"

// The fields of a vehicle record that the image writers read; the loop and the plain
// form keep them at different offsets.
struct ImageRecordFields {
  char reason = 0;       // byte 1
  int lane = 0;          // byte 5
  uint32_t value32 = 0;  // plain form: the 32-bit value at 8
  float speed = 0;
  // Keeps its sign here. SaveSpeedJpgImage shows the sign in the file name through its choice of
  // format, while the evidence name carries the magnitude alone.
  float signed_value = 0;
  int camera = 0;
  int proof_p = 0;
  int proof_q = 0;
  int result_number = 0;  // printed in plate result names
  int closing = 0;        // proof names end with it; 0 = no proof
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
};

namespace {

// The targets do not follow the record's member names: lane takes cSpeed, proof_q takes cRoadLane,
// proof_p takes cVehicleKind and closing takes cFileMade. value32 stays 0 in this form; its one
// reader, SaveEvidenceJpgImage, accepts the plain record only.
ImageRecordFields FieldsOf(const DtuInfoLoop& r) {
  ImageRecordFields f;
  f.reason = r.cCode;
  f.lane = r.cSpeed;
  f.speed = r.fImageSpeed;
  f.signed_value = r.fImageSpeedRate;
  f.camera = r.cCamera;
  f.proof_p = r.cVehicleKind;
  f.proof_q = r.cRoadLane;
  f.result_number = r.cLength;
  f.closing = r.cFileMade;
  f.year = r.Year;
  f.month = r.cMonth;
  f.day = r.cDay;
  f.hour = r.cHour;
  f.minute = r.cMinute;
  f.second = r.cSecond;
  f.ms = r.nMilliSec;
  return f;
}

// Differs from the loop form in two fields: value32 is filled, from nOccupancy1, and result_number
// comes from cReserved36 instead of cLength. A field added to one overload has to be added to the
// other, or the shared writers see its default.
ImageRecordFields FieldsOf(const DtuInfo& r) {
  ImageRecordFields f;
  f.reason = r.cCode;
  f.lane = r.cSpeed;
  f.value32 = r.nOccupancy1;
  f.speed = r.fImageSpeed;
  f.signed_value = r.fImageSpeedRate;
  f.camera = r.cCamera;
  f.proof_p = r.cVehicleKind;
  f.proof_q = r.cRoadLane;
  f.result_number = r.cReserved36;
  f.closing = r.cFileMade;
  f.year = r.Year;
  f.month = r.cMonth;
  f.day = r.cDay;
  f.hour = r.cHour;
  f.minute = r.cMinute;
  f.second = r.cSecond;
  f.ms = r.nMilliSec;
  return f;
}

// A time broken into the fields that names and lines print.
struct Stamp {
  // Plain ints, so that they can go straight to the %d fields of the variadic formatters. The year
  // is the full one and the month counts from 1, whichever function filled them.
  int year, month, day, hour, minute, second, ms;
};

Stamp StampNow() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return Stamp{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

// localtime_r fills a local struct, so threads do not share a result buffer. The C library counts
// years from 1900 and months from 0: tm_year 124 and tm_mon 2 become 2024 and 3. A time_t holds
// whole seconds, hence ms is 0.
Stamp StampOf(time_t t) {
  struct tm lt {};
  localtime_r(&t, &lt);
  return Stamp{lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec, 0};
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into 512 stack bytes first and uses the heap buffer only for longer results. vsnprintf
// returns the length it wanted without the NUL: for 600 it allocates 601 bytes, formats again and
// trims to 600. The argument list has to be started afresh for the second pass, because the first
// one consumed it. A formatting error gives an empty string.
std::string Format(const char* format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buf, sizeof(buf), format, args);
  va_end(args);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof(buf)) return std::string(buf, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n) + 1, '\0');
  va_start(args, format);
  std::vsnprintf(out.data(), out.size(), format, args);
  va_end(args);
  out.resize(static_cast<size_t>(n));
  return out;
}

// Length of the longest prefix of `text` (len bytes) that does not end inside a two-byte
// CP949 character.
size_t WholeCharacters(const char* text, size_t len) {
  // Walks from the start, because a byte of 0x81 or more may be the first or the second half of a
  // character and cannot be told apart from the end. For 'A' B0 A1, a length of 3 gives 3, while a
  // length of 2 stops at 1, since B0 would lose its partner.
  size_t i = 0;
  while (i < len) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x81) {
      if (i + 1 >= len) break;
      i += 2;
    } else {
      ++i;
    }
  }
  return std::min(i, len);
}

// Formats a log line into buf (size bytes with the NUL) and appends `ending`. A line that
// does not fit is cut at a whole character and still gets its ending. Returns the length.
size_t FormatLine(char* buf, size_t size, const char* ending, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
size_t FormatLine(char* buf, size_t size, const char* ending, const char* format, ...) {
  const size_t end_len = std::strlen(ending);
  // The ending's space is set aside before formatting, so a cut line still closes with its
  // newline. With 512 bytes and a two-byte ending the room is 509. The buffer must be larger than
  // the ending, as the subtraction is unsigned.
  const size_t room = size - 1 - end_len;  // bytes for the line without its ending
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buf, room + 1, format, args);
  va_end(args);
  // n is the length the whole line wanted, which can exceed what was stored. Above the room, just
  // room bytes are in buf, and the cut may move back one more byte to keep a character whole. On a
  // formatting error the line is its ending alone.
  size_t len = n < 0 ? 0 : static_cast<size_t>(n);
  if (len > room) len = WholeCharacters(buf, room);
  // Copies one byte more than the ending's length to bring its NUL along.
  std::memcpy(buf + len, ending, end_len + 1);
  return len + end_len;
}

// Appends the bytes to a log file with one write. A missing folder is created rather
// than the line lost; any other failure drops the line.
void AppendToLog(const std::string& station_path, const char* data, size_t len) {
  const std::string path = platform::MapPath(station_path);
  // O_APPEND puts each write at the current end of the file, so lines from several threads do not
  // overwrite one another. O_CREAT starts the new day's file with its first line.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, platform::kStationFileMode);
  if (fd < 0 && errno == ENOENT) {
    platform::CreateParentDirectories(station_path);
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, platform::kStationFileMode);
  }
  if (fd < 0) return;
  size_t done = 0;
  // A short write goes on from the bytes already done, and a call interrupted by a signal is
  // repeated. With a length of 0 the loop is skipped and the file is merely created, which
  // WriteLampLog relies on.
  while (done < len) {
    const ssize_t w = ::write(fd, data + done, len - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  ::close(fd);
}

// Creates one folder level; its parent must exist, except that a folder at the top of a
// drive also makes the drive's own folder (on the station the drives always exist).
bool MakeFolder(const std::string& station_path) {
  const std::string path = platform::MapPath(station_path);
  // A folder that is already there counts as success, so the picture writers can call this for
  // each picture without testing first.
  if (::mkdir(path.c_str(), platform::kStationDirMode) == 0 || errno == EEXIST) return true;
  // ENOENT means that the parent is missing. For "D:/ImageSpd" the parent is the drive's own
  // folder, which is made before the second try. For "D:/a/b" with no "a" the parent is not the
  // drive root and the result is false, so callers make deeper paths level by level, outermost
  // first.
  if (errno == ENOENT && station_path.size() > 2 && station_path[1] == ':') {
    const std::string parent = std::filesystem::path(path).parent_path().string();
    if (parent == platform::DriveRoot(station_path[0])) {
      platform::CreateDirectoryTree(std::string(1, station_path[0]) + ":/");
      return ::mkdir(path.c_str(), platform::kStationDirMode) == 0 || errno == EEXIST;
    }
  }
  return false;
}

// Replaces any file of the same name; the folder must exist already. The file is closed whether or
// not the write was complete, and the close counts towards the result because buffered bytes may
// reach the disk, and fail, only then.
bool WriteWholeFile(const std::string& station_path, const void* bytes, size_t size) {
  FILE* f = std::fopen(platform::MapPath(station_path).c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes, 1, size, f) == size;
  return (std::fclose(f) == 0) && ok;
}

// Rounds up to a multiple of 4, the row alignment BMP requires: 1021 becomes 1024 and 1024 stays.
// Meant for values that are not negative.
int RoundUp4(int v) { return (v + 3) & ~3; }

// The range of the per-camera settings such as nProofSeqIndex. It is wider than that of the image
// buffers, which have two slots, so a record's camera number and a writer's cam argument are not
// interchangeable.
bool ValidCamera(int camera) { return camera >= 0 && camera < 4; }

// The 14-byte file header, the 40-byte information header and the grey palette of an
// 8-bit BMP of width x height (rows of exactly `width` bytes).
size_t PutBmpHead(BYTE* out, int width, int height) {
  // The caller provides at least 1078 bytes: 14 + 40 + 256 palette entries of 4. Numbers are
  // stored byte by byte, low byte first as BMP wants them, which works at any alignment and on any
  // host byte order. The width has to be a multiple of 4 already, since the sizes are computed
  // without padding. The return value is the offset of the first pixel.
  auto put16 = [&](size_t at, uint16_t v) {
    out[at] = static_cast<BYTE>(v & 0xFF);
    out[at + 1] = static_cast<BYTE>(v >> 8);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<BYTE>((v >> (8 * i)) & 0xFF);
  };
  const uint32_t image = static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
  std::memset(out, 0, 1078);
  out[0] = 'B';
  out[1] = 'M';
  put32(2, 1078 + image);
  put32(10, 1078);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  // A positive height declares the rows bottom-up, so the caller has to append the last picture
  // row first.
  put32(22, static_cast<uint32_t>(height));
  put16(26, 1);
  put16(28, 8);
  put32(30, 0);
  put32(34, image);
  // The resolution fields count pixels per metre; 11811 is about 300 per inch.
  put32(38, 11811);
  put32(42, 11811);
  put32(46, 256);
  put32(50, 256);
  // Entry i is the grey i, so pixel bytes serve directly as brightness. Entry 200 fills offsets
  // 854 to 856, and its fourth byte stays 0 from the memset.
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<BYTE>(i);
    out[54 + 4 * i] = v;
    out[55 + 4 * i] = v;
    out[56 + 4 * i] = v;
  }
  return 1078;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Construction

CFileManage::CFileManage(CLocalInfoSet* settings, int mode, int flag)
    : m_pEnforceSet(settings), m_nMode(mode), m_byPlateFolderFlag(static_cast<BYTE>(flag)) {
  // Crop sizes and folder names are worked out in every mode, as far as the settings allow;
  // buffers, folders and stored counters come after the mode test below. An object of another mode
  // can therefore still write logs and the BMPs that need no buffer.
  CLocalMemorySet* mem = settings ? settings->m_pLocalMemorySet : nullptr;
  if (settings) {
    // The clamp keeps a camera count from the settings inside the four-entry arrays.
    const int cameras = std::clamp(settings->ENF_CAMERA_CNT, 0, 4);
    for (int k = 0; k < cameras; ++k) {
      const int w = settings->RECT_IMAGE_RIGHT[k] - settings->RECT_IMAGE_LEFT[k];
      const int h = settings->RECT_IMAGE_BOTTOM[k] - settings->RECT_IMAGE_TOP[k];
      // The width is rounded up so that rows suit BMP: edges 100 and 1121 give 1021, kept as 1024.
      // Callers must supply rows of the rounded width. An inverted or empty rectangle gives 0,
      // which EncodeRows refuses.
      m_nCropWidth[k] = w > 0 ? RoundUp4(w) : 0;
      m_nCropHeight[k] = h > 0 ? h : 0;
    }
  }
  if (mem && mem->BMP_DIRECTORY[0]) {
    std::snprintf(m_szMistakePlateDir, sizeof(m_szMistakePlateDir), "%s/mistake_plate", mem->BMP_DIRECTORY);
    std::snprintf(m_szOkPlateCarDir, sizeof(m_szOkPlateCarDir), "%s/ok_plate_car", mem->BMP_DIRECTORY);
    std::snprintf(m_szNotPlateCarDir, sizeof(m_szNotPlateCarDir), "%s/not_plate_car", mem->BMP_DIRECTORY);
    std::snprintf(m_szOkPlateTruckDir, sizeof(m_szOkPlateTruckDir), "%s/ok_plate_truck", mem->BMP_DIRECTORY);
    std::snprintf(m_szNotPlateTruckDir, sizeof(m_szNotPlateTruckDir), "%s/not_plate_truck", mem->BMP_DIRECTORY);
  }
  if (m_nMode != 1 || !settings) return;

  if (m_byPlateFolderFlag == 1 && mem) {
    AllocateBuffers();
    // mistake_plate is tried before BMP_DIRECTORY itself: on a disk without it, it
    // appears only at the next start.
    if (m_szMistakePlateDir[0]) MakeFolder(m_szMistakePlateDir);
    // BMP_DIRECTORY comes before the folders in it, because MakeFolder does not create missing
    // parents below the top of a drive.
    if (mem->BMP_SAVE == 5 && mem->BMP_DIRECTORY[0]) {
      MakeFolder(mem->BMP_DIRECTORY);
      MakeFolder(m_szOkPlateCarDir);
      MakeFolder(m_szNotPlateCarDir);
      MakeFolder(m_szOkPlateTruckDir);
      MakeFolder(m_szNotPlateTruckDir);
    }
  }
  // Restores the proof counters so that numbering goes on after a restart. Keys count from 1:
  // camera index 0 is PROOF_SEQNO_1. In other modes m_pProofSeqIndex is not made here, and
  // SaveProofSeqIndex leaves without writing when it is null.
  if (settings->QMWB_TEST_MODE == 1) {
    const std::string path = settings->DataFilePath("ProofSeqIndex.dat");
    m_pProofSeqIndex = new CProfileLoad(path.c_str());
    const int cameras = std::clamp(settings->ENF_CAMERA_CNT, 0, 4);
    for (int k = 0; k < cameras; ++k) {
      char key[32];
      std::snprintf(key, sizeof(key), "PROOF_SEQNO_%d", k + 1);
      m_pProofSeqIndex->GetProfileInt("SeqIndex", key, &settings->nProofSeqIndex[k]);
    }
  }
  m_nFontHeight = 20;
  m_nFontWidth = 18;
}

// Needs settings and their shared memory set, which the constructor tests before the call. Two
// slots are made for a camera count of exactly 2 and one for any other count; writers for a slot
// without buffers stop at their null test.
void CFileManage::AllocateBuffers() {
  const CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
  const int cameras = m_pEnforceSet->ENF_CAMERA_CNT == 2 ? 2 : 1;
  // Every picture a writer packs must fit: twice a camera's crop (the stacked speed and
  // evidence pictures), the 1024 x 960 proof crop and the whole-frame BMP of the test
  // image writer.
  size_t size = 1024u * 960u;
  for (int k = 0; k < cameras; ++k) {
    // Each buffer gets the largest size over all cameras, so the single m_nBufferSize is valid for
    // whichever slot is used. A crop of 1280 x 600 needs 2 x 1280 x 600 = 1,536,000 bytes, more
    // than the 983,040 of the proof crop.
    size = std::max(size, 2u * static_cast<size_t>(m_nCropWidth[k]) * static_cast<size_t>(m_nCropHeight[k]));
  }
  if (mem->IMAGE_WIDTH > 0 && mem->IMAGE_HEIGHT > 0) {
    // The 1078 bytes are the BMP head that WriteTestImageFullBmpImage puts before the pixels: a
    // 1920 x 1080 frame needs 1078 + 2,073,600 = 2,074,678 bytes.
    size = std::max(size, 1078u + static_cast<size_t>(RoundUp4(mem->IMAGE_WIDTH)) *
                                      static_cast<size_t>(mem->IMAGE_HEIGHT));
  }
  m_nBufferSize = size;
  // Zeroed blocks whose pages come on first write: each buffer is sized for the largest
  // picture, and a station uses a part of them (the proof buffer only in proof mode).
  for (int k = 0; k < cameras; ++k) {
    m_pPackImage[k] = AllocZeroedBytes(size);
    m_pProofPackImage[k] = AllocZeroedBytes(size);
    m_pJpegImage[k] = AllocZeroedBytes(size);
    // FatalAllocExit does not return, so past this point a slot has all three of its buffers. The
    // writers count on this when they test just one of them.
    if (!m_pPackImage[k] || !m_pProofPackImage[k] || !m_pJpegImage[k]) {
      FatalAllocExit("memory alloc failure in CFileManage");
    }
    // Sized from the configured frame, not from the picture passed in later; this is why
    // SaveProofJpgImage compares its crop with IMAGE_WIDTH and IMAGE_HEIGHT as well as with the
    // given frame.
    m_pFullFrame[k] = cmatrix(std::max(mem->IMAGE_WIDTH, 0), std::max(mem->IMAGE_HEIGHT, 0));
  }
}

CFileManage::~CFileManage() {
  for (int k = 0; k < 2; ++k) {
    FreeZeroedBytes(m_pPackImage[k]);
    FreeZeroedBytes(m_pProofPackImage[k]);
    FreeZeroedBytes(m_pJpegImage[k]);
    if (m_pFullFrame[k]) free_cmatrix(m_pFullFrame[k]);
  }
  delete m_pProofSeqIndex;  // the file stays
}

// Serves as the extension of log and capture files. Without settings it is empty, and the names
// then end in a bare dot.
const char* CFileManage::Address() const { return m_pEnforceSet ? m_pEnforceSet->LOCAL_ADDRESS : ""; }

int CFileManage::DayQuality() const {
  const CLocalMemorySet* mem = m_pEnforceSet ? m_pEnforceSet->m_pLocalMemorySet : nullptr;
  return mem ? mem->DAY_QVALUE : 80;
}

// ---------------------------------------------------------------------------------------
// Logs

void CFileManage::WriteSystemLog(time_t /*unused*/, const char* text) {
  // The caller's time is ignored. One clock reading gives both the line's time and the file's
  // date, so a line written around midnight lands in the file of the day it shows. AppendToLog
  // makes the year folder when the first line of a year needs it.
  const Stamp s = StampNow();
  char line[1028];
  const size_t len = FormatLine(line, sizeof(line), " \n", "%02d:%02d:%02d:%03d : %s", s.hour, s.minute, s.second,
                                s.ms, text ? text : "");
  AppendToLog(Format("%s/%d/%d%02d%02d.%s", kSystemLogFolder, s.year, s.year, s.month, s.day, Address()), line,
              len);
}

// Unlike the system log this uses the caller's time, for the line and for the day file. Fields are
// split by semicolons, with the code in hex and the text's length in bytes, so a two-byte CP949
// character counts as two. Code 26 with text ABC ends the line with ";1a;0003;ABC".
void CFileManage::WriteEventLog(time_t t, int code, const char* text) {
  const Stamp s = StampOf(t);
  const char* body = text ? text : "";
  char line[512];
  const size_t len =
      FormatLine(line, sizeof(line), "\n", "%04d%02d%02d%02d%02d%02d;%02x;%04d;%s", s.year, s.month, s.day, s.hour,
                 s.minute, s.second, code, static_cast<int>(std::strlen(body)), body);
  AppendToLog(Format("%s/%d%02d%02d.%s", kEventLogFolder, s.year, s.month, s.day, Address()), line, len);
}

void CFileManage::WriteLampLog(int camera, BYTE lamp_bits, char direction, int level_red, int level_yellow,
                               int level_left, int level_green, int /*red_time*/) {
  const Stamp s = StampNow();
  const std::string path =
      Format("%s/%d/Lamp%02d%02d.%s", kSystemLogFolder, s.year, s.month, s.day, Address());
  if (direction != 'u' && direction != 'v') {
    // The file is opened all the same, and nothing is written.
    AppendToLog(path, "", 0);
    return;
  }
  // Lit lamps are joined in a fixed order: bits 0x05 give "Red-Left-". All four make 21
  // characters, which fits the array; a new name must keep within its 32 bytes.
  char names[32] = "";
  if (lamp_bits & 0x01) std::strcat(names, "Red-");
  if (lamp_bits & 0x02) std::strcat(names, "Yellow-");
  if (lamp_bits & 0x04) std::strcat(names, "Left-");
  if (lamp_bits & 0x08) std::strcat(names, "Green");
  char line[256];
  const size_t len = FormatLine(line, sizeof(line), " \n",
                                "%d/%02d/%02d %02d:%02d:%02d:%03d Cam[%d][%c-0x%x(%d)]-%s [%d,%d,%d,%d]", s.year,
                                s.month, s.day, s.hour, s.minute, s.second, s.ms, camera, direction, lamp_bits,
                                lamp_bits, names, level_red, level_yellow, level_left, level_green);
  AppendToLog(path, line, len);
}

// Dated by the caller's time, so an event handled after midnight still goes to the file of the day
// it happened.
void CFileManage::WriteStopLineLog(time_t t, const char* text) {
  const Stamp s = StampOf(t);
  char line[512];
  const size_t len = FormatLine(line, sizeof(line), " \n", "%04d%02d%02d%02d%02d%02d: %s", s.year, s.month, s.day,
                                s.hour, s.minute, s.second, text ? text : "");
  AppendToLog(Format("%s/%d/%04d%02d%02d_stopline.%s", kSystemLogFolder, s.year, s.year, s.month, s.day, Address()),
              line, len);
}

// Same line form and clock as the system log, kept in a separate day file marked "_is".
void CFileManage::WriteIsLog(time_t /*unused*/, const char* text) {
  const Stamp s = StampNow();
  char line[1028];
  const size_t len = FormatLine(line, sizeof(line), " \n", "%02d:%02d:%02d:%03d : %s", s.hour, s.minute, s.second,
                                s.ms, text ? text : "");
  AppendToLog(Format("%s/%d/%d%02d%02d_is.%s", kSystemLogFolder, s.year, s.year, s.month, s.day, Address()), line,
              len);
}

void CFileManage::WriteIpCsvLog(int code, int /*unused*/, const char* text) {
  // Only the low byte of the code counts. Values below 10 write nothing, 10 to 44 fall into bands
  // of five and 45 upwards share band 8. A low byte of 27 gives (27 - 10) / 5 + 1 = 4, so the line
  // goes to the "_ip4" file.
  const int low = code & 0xFF;
  if (low < 10) return;
  const int band = low >= 45 ? 8 : (low - 10) / 5 + 1;
  const Stamp s = StampNow();
  char line[1028];
  const size_t len = FormatLine(line, sizeof(line), " \n", "%02d:%02d:%02d:%03d, %s", s.hour, s.minute, s.second,
                                s.ms, text ? text : "");
  AppendToLog(Format("%s/%d/%d%02d%02d_ip%d.csv", kSystemLogFolder, s.year, s.year, s.month, s.day, band), line,
              len);
}

void CFileManage::SaveProofSeqIndex(int camera) {
  // Uses the same section and one-based key as the constructor reads; a change to one side alone
  // would restart the numbering.
  if (!m_pProofSeqIndex || !ValidCamera(camera)) return;
  char key[32];
  std::snprintf(key, sizeof(key), "PROOF_SEQNO_%d", camera + 1);
  m_pProofSeqIndex->WriteProfileInt("SeqIndex", key, m_pEnforceSet->nProofSeqIndex[camera]);
}

// ---------------------------------------------------------------------------------------
// Image files

bool CFileManage::EncodeRows(int cam, BYTE** rows, int width, int height, int quality, DWORD* jpeg_size) {
  // The caller must hold m_csImage[cam] and keep it until the file is written: the JPEG is left in
  // m_pJpegImage[cam], which the next picture of the slot overwrites. False means nothing usable
  // was produced, and jpeg_size is then untouched.
  if (!m_pPackImage[cam] || !rows || width <= 0 || height <= 0) return false;
  const size_t w = static_cast<size_t>(width);
  // Checked before any row is copied, in size_t so that large dimensions do not overflow an int
  // product.
  if (w * static_cast<size_t>(height) > m_nBufferSize) {
    WriteSystemLog(0, Format("[FileManage] picture %dx%d does not fit the image buffer (%zu bytes)", width, height,
                             m_nBufferSize)
                          .c_str());
    return false;
  }
  // The rows are reached through separate pointers, while the encoder takes one block, so they are
  // packed without gaps.
  for (int y = 0; y < height; ++y) std::memcpy(m_pPackImage[cam] + static_cast<size_t>(y) * w, rows[y], w);
  // Goes in as the capacity of the output buffer and is read back as the length of the JPEG.
  DWORD size = static_cast<DWORD>(m_nBufferSize);
  if (!EncodeJpegBuffer(width, height, m_pPackImage[cam], 1, quality, &size, m_pJpegImage[cam])) return false;
  *jpeg_size = size;
  return true;
}

// Makes a plate text fit for a file name, where Windows does not allow '?'. A '?' in either half
// of a two-byte position masks both bytes, so that no half character is left over: "ab?d12ef3456"
// becomes "abXX12ef3456". The third such position starts at byte 6, or at 7 for kind 19. Any other
// '?' is replaced singly. At most 16 bytes are taken, and a null text gives an empty one.
void CFileManage::MaskPlateText(const char* plate_text16, int plate_kind, char out[17]) {
  std::memset(out, 0, 17);
  if (plate_text16) std::strncpy(out, plate_text16, 16);
  const int pairs[3][2] = {{0, 1}, {2, 3}, {plate_kind == 19 ? 7 : 6, plate_kind == 19 ? 8 : 7}};
  for (const auto& p : pairs) {
    if (out[p[0]] == '?' || out[p[1]] == '?') {
      out[p[0]] = 'X';
      out[p[1]] = 'X';
    }
  }
  for (int i = 0; i < 16; ++i) {
    if (out[i] == '?') out[i] = 'X';
  }
}

// Kind 'X' goes to the data folder and works without BMP_DIRECTORY; kind 'B' replaces a single
// background file under the current drive's letter. Other kinds get a file in the day folder of t.
// No shared buffer is used, hence no lock.
void CFileManage::SavePlateRegionBmpImage(char kind, BYTE** rows, time_t t, const char* plate_text, int number,
                                          int width, int height, int last) {
  const CLocalMemorySet* mem = m_pEnforceSet ? m_pEnforceSet->m_pLocalMemorySet : nullptr;
  if (!mem) return;
  std::string path;
  if (kind != 'X' && !mem->BMP_DIRECTORY[0]) return;  // no folder configured
  if (kind == 'X') {
    path = m_pEnforceSet->DataFilePath(Format("PlateRegion_%d.bmp", number + 1).c_str());
  } else if (kind == 'B') {
    path = platform::WithDrive(mem->BMP_DIRECTORY, platform::CurrentDriveLetter()) + "/BkgImage.bmp";
  } else {
    const Stamp s = StampOf(t);
    const std::string folder = Format("%s/%02d%02d", mem->BMP_DIRECTORY, s.month, s.day);
    MakeFolder(folder);
    // A negative number turns 'A' into 'N': kind 'A' with number -1 gives a name starting "N-" and
    // containing "[-1]".
    const char letter = (kind == 'A' && number < 0) ? 'N' : kind;
    path = Format("%s/%c-%02d-%02d%02d%02d-%s[%02d]-%d.bmp", folder.c_str(), letter, s.day, s.hour, s.minute,
                  s.second, plate_text ? plate_text : "", number, last);
  }
  SaveGrayBmp(path, width, height, rows);
}

// This and the Two form do exactly the same; the camera does not show in the file name.
void CFileManage::SavePlateRegionBmpImageOne(char kind, BYTE** rows, time_t t, const char* plate_text, int number,
                                             int width, int height, int last) {
  SavePlateRegionBmpImage(kind, rows, t, plate_text, number, width, height, last);
}

void CFileManage::SavePlateRegionBmpImageTwo(char kind, BYTE** rows, time_t t, const char* plate_text, int number,
                                             int width, int height, int last) {
  SavePlateRegionBmpImage(kind, rows, t, plate_text, number, width, height, last);
}

// The pixels are already one block, so they go to the encoder without packing. The name is fixed,
// so each picture replaces the last. A non-null JPEG buffer implies that settings exist, since the
// constructor allocates only with them; this is why m_pEnforceSet is used without a test.
int CFileManage::SaveCamFullJpgImage(int cam, const char* file_name, int width, int height, BYTE* pixels) {
  if (!m_pJpegImage[cam] || !pixels || width <= 0 || height <= 0) return 0;
  const platform::Edition& ed = m_pEnforceSet->edition();
  const std::string path =
      Format("%s/%s", m_pEnforceSet->TestDataMode() ? ed.test_data_folder : ed.data_folder, file_name);
  std::lock_guard lock(m_csImage[cam]);
  DWORD size = static_cast<DWORD>(m_nBufferSize);
  if (!EncodeJpegBuffer(width, height, pixels, 1, DayQuality(), &size, m_pJpegImage[cam])) return 0;
  return WriteWholeFile(path, m_pJpegImage[cam], size) ? 1 : 0;
}

int CFileManage::SaveCamFullJpgImageOne(time_t, char, int width, int height, BYTE* pixels) {
  return SaveCamFullJpgImage(0, "CamFullImage.jpg", width, height, pixels);
}

int CFileManage::SaveCamFullJpgImageTwo(time_t, char, int width, int height, BYTE* pixels) {
  return SaveCamFullJpgImage(1, "CamFullImage2.jpg", width, height, pixels);
}

// The day folder comes from the clock but the file name from the record: a record of 23:59 saved
// after midnight lies in the new day's folder under its old date. An index of 0 leaves out the
// bracketed number, and index 2 adds "[2]".
int CFileManage::SaveJpgImage(int cam, const ImageRecordFields& rec, BYTE** rows, int index, int width,
                              int height) {
  const CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
  if (!mem || !mem->BMP_DIRECTORY[0] || !m_pPackImage[cam]) return 0;
  const Stamp today = StampNow();
  std::string folder = Format("%s/JPG", mem->BMP_DIRECTORY);
  MakeFolder(folder);
  folder = Format("%s/%02d%02d", folder.c_str(), today.month, today.day);
  MakeFolder(folder);
  folder = Format("%s/%d", folder.c_str(), cam + 1);
  MakeFolder(folder);
  const std::string path =
      index != 0 ? Format("%s/%02d%02d-%02d%02d%02d%03d[%d].jpg", folder.c_str(), rec.month, rec.day, rec.hour,
                          rec.minute, rec.second, rec.ms, index)
                 : Format("%s/%02d%02d-%02d%02d%02d%03d.jpg", folder.c_str(), rec.month, rec.day, rec.hour,
                          rec.minute, rec.second, rec.ms);
  std::lock_guard lock(m_csImage[cam]);
  DWORD size = 0;
  if (!EncodeRows(cam, rows, width, height, DayQuality(), &size)) return 0;
  return WriteWholeFile(path, m_pJpegImage[cam], size) ? 1 : 0;
}

// The wrappers fix the buffer slot, 0 for One and 1 for Two, and the record type selects the
// FieldsOf overload. The null test has to come first, because FieldsOf takes a reference.
int CFileManage::SaveJpgImageOne_Loop(DtuInfoLoop* record, BYTE** rows, int index, int width, int height) {
  return record ? SaveJpgImage(0, FieldsOf(*record), rows, index, width, height) : 0;
}
int CFileManage::SaveJpgImageOne(DtuInfo* record, BYTE** rows, int index, int width, int height) {
  return record ? SaveJpgImage(0, FieldsOf(*record), rows, index, width, height) : 0;
}
int CFileManage::SaveJpgImageTwo_Loop(DtuInfoLoop* record, BYTE** rows, int index, int width, int height) {
  return record ? SaveJpgImage(1, FieldsOf(*record), rows, index, width, height) : 0;
}
int CFileManage::SaveJpgImageTwo(DtuInfo* record, BYTE** rows, int index, int width, int height) {
  return record ? SaveJpgImage(1, FieldsOf(*record), rows, index, width, height) : 0;
}

// The picture is two crops stacked, so rows must hold twice m_nCropHeight row pointers, each to
// m_nCropWidth bytes. lane is printed twice in the name. The BMP is written straight from the rows
// without the slot's buffers, so no lock is taken.
void CFileManage::SaveImageSpdBmp(int cam, BYTE** rows, time_t t, const char* plate_text, int kind, int lane,
                                  int value_a, int value_b, float speed) {
  const Stamp s = StampOf(t);
  std::string folder = "D:/ImageSpd";
  MakeFolder(folder);
  folder = Format("%s/%02d%02d", folder.c_str(), s.month, s.day);
  MakeFolder(folder);
  folder = Format("%s/%d", folder.c_str(), cam + 1);
  MakeFolder(folder);
  const std::string path = Format("%s/%02d%02d-%02d%02d%02d-%s[%02d]-%03d-%05d-%04d-%03d-%4.1f-%d.bmp",
                                  folder.c_str(), s.month, s.day, s.hour, s.minute, s.second,
                                  plate_text ? plate_text : "", kind, lane, value_a, value_b, lane,
                                  static_cast<double>(speed), cam);
  SaveGrayBmp(path, m_nCropWidth[cam], 2 * m_nCropHeight[cam], rows);
}

void CFileManage::SaveImageSpdBmpOne(BYTE** rows, time_t t, const char* plate_text, int kind, int lane,
                                     int value_a, int value_b, float speed) {
  SaveImageSpdBmp(0, rows, t, plate_text, kind, lane, value_a, value_b, speed);
}

void CFileManage::SaveImageSpdBmpTwo(BYTE** rows, time_t t, const char* plate_text, int kind, int lane,
                                     int value_a, int value_b, float speed) {
  SaveImageSpdBmp(1, rows, t, plate_text, kind, lane, value_a, value_b, speed);
}

// Folder and time come from t; the record adds lane, value32 and speed to the name. As with the
// speed BMP, rows are two stacked crops of the configured size.
int CFileManage::SaveEvidenceJpgImage(int cam, BYTE** rows, time_t t, const char* plate_text16, int kind,
                                      DtuInfo* record) {
  if (!record || !m_pPackImage[cam]) return 0;
  const ImageRecordFields rec = FieldsOf(*record);
  const Stamp s = StampOf(t);
  std::string folder = "d:/Evidence";
  MakeFolder(folder);
  folder = Format("%s/%d", folder.c_str(), s.year);
  MakeFolder(folder);
  folder = Format("%s/%d%02d%02d", folder.c_str(), s.year, s.month, s.day);
  MakeFolder(folder);
  folder = Format("%s/%d", folder.c_str(), cam + 1);
  MakeFolder(folder);
  char plate[17];
  MaskPlateText(plate_text16, kind, plate);
  // The four-digit field carries the record's signed value x 10, the value the name
  // otherwise leaves out.
  const int signed10 = static_cast<int>(std::fabs(rec.signed_value) * 10.0f);
  const std::string path =
      Format("%s/%02d%02d-%02d%02d%02d-%s[%02d]-%03d-%05u-%04d-%5.1f.jpg", folder.c_str(), s.month, s.day, s.hour,
             s.minute, s.second, plate, kind, rec.lane, rec.value32, signed10, static_cast<double>(rec.speed));
  std::lock_guard lock(m_csImage[cam]);
  DWORD size = 0;
  if (!EncodeRows(cam, rows, m_nCropWidth[cam], 2 * m_nCropHeight[cam], DayQuality(), &size)) return 0;
  return WriteWholeFile(path, m_pJpegImage[cam], size) ? 1 : 0;
}

int CFileManage::SaveEvidenceJpgImageOne(BYTE** rows, time_t t, const char* plate_text16, int kind,
                                         DtuInfo* record) {
  return SaveEvidenceJpgImage(0, rows, t, plate_text16, kind, record);
}

int CFileManage::SaveEvidenceJpgImageTwo(BYTE** rows, time_t t, const char* plate_text16, int kind,
                                         DtuInfo* record) {
  return SaveEvidenceJpgImage(1, rows, t, plate_text16, kind, record);
}

// Folder and name both follow the record's date, so a late save still joins the pictures of its
// own day. BMP_DIRECTORY must exist, as MakeFolder adds just the levels below it.
int CFileManage::SaveSpeedJpgImage(int cam, const ImageRecordFields& rec, BYTE** rows, int folder_no,
                                   const char* text, int width, int height) {
  const CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
  if (!mem || !mem->BMP_DIRECTORY[0] || !m_pPackImage[cam]) return 0;
  std::string folder = Format("%s/%02d%02d", mem->BMP_DIRECTORY, rec.month, rec.day);
  MakeFolder(folder);
  folder = Format("%s/%d", folder.c_str(), folder_no);
  MakeFolder(folder);
  const int signed10 = static_cast<int>(std::fabs(rec.signed_value) * 10.0f);
  // The sign is part of the format text: 3.27 prints "- 032-" and -3.27 prints "--032-". Both
  // formats take the same arguments in the same order and have to be changed together, since the
  // compiler's check is switched off for the call.
  const char* format = rec.signed_value >= 0 ? "%s/%02d%02d-%02d%02d%02d%03d-%d-%03d-%5.1f- %03d-%s.jpg"
                                              : "%s/%02d%02d-%02d%02d%02d%03d-%d-%03d-%5.1f--%03d-%s.jpg";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const std::string path = Format(format, folder.c_str(), rec.month, rec.day, rec.hour, rec.minute, rec.second,
                                  rec.ms, folder_no, rec.lane, static_cast<double>(rec.speed), signed10,
                                  text ? text : "");
#pragma GCC diagnostic pop
  std::lock_guard lock(m_csImage[cam]);
  DWORD size = 0;
  if (!EncodeRows(cam, rows, width, height, DayQuality(), &size)) return 0;
  return WriteWholeFile(path, m_pJpegImage[cam], size) ? 1 : 0;
}

int CFileManage::SaveSpeedJpgImageOne_Loop(DtuInfoLoop* record, BYTE** rows, int folder_no, const char* text,
                                           int width, int height) {
  return record ? SaveSpeedJpgImage(0, FieldsOf(*record), rows, folder_no, text, width, height) : 0;
}
int CFileManage::SaveSpeedJpgImageOne(DtuInfo* record, BYTE** rows, int folder_no, const char* text, int width,
                                      int height) {
  return record ? SaveSpeedJpgImage(0, FieldsOf(*record), rows, folder_no, text, width, height) : 0;
}
int CFileManage::SaveSpeedJpgImageTwo_Loop(DtuInfoLoop* record, BYTE** rows, int folder_no, const char* text,
                                           int width, int height) {
  return record ? SaveSpeedJpgImage(1, FieldsOf(*record), rows, folder_no, text, width, height) : 0;
}
int CFileManage::SaveSpeedJpgImageTwo(DtuInfo* record, BYTE** rows, int folder_no, const char* text, int width,
                                      int height) {
  return record ? SaveSpeedJpgImage(1, FieldsOf(*record), rows, folder_no, text, width, height) : 0;
}

void CFileManage::SavePlateRecogBmp(const ImageRecordFields& rec, int plate_state, const char* plate_text,
                                    BYTE** rows, int width, int height) {
  const char* base = nullptr;
  // The case of the reason letter separates the two groups of folders. State 2 with 'V' selects
  // not_plate_truck. With states 1 to 3 any other letter leaves base null and nothing is written;
  // other states go to mistake_plate whatever the letter.
  const bool car = rec.reason == 's' || rec.reason == 'v';
  const bool truck = rec.reason == 'S' || rec.reason == 'V';
  if (plate_state == 1) {
    base = car ? m_szOkPlateCarDir : truck ? m_szOkPlateTruckDir : nullptr;
  } else if (plate_state == 2 || plate_state == 3) {
    base = car ? m_szNotPlateCarDir : truck ? m_szNotPlateTruckDir : nullptr;
  } else {
    base = m_szMistakePlateDir;
  }
  if (!base || !base[0]) return;
  // The result folders exist only when the constructor made them (BMP_SAVE 5): without
  // them no day folder can be made and nothing is written.
  const std::string folder = Format("%s/%02d%02d", base, rec.month, rec.day);
  MakeFolder(folder);
  const std::string path = Format("%s/%02d%02d%02d%02d-%s-%d-%d-%c.bmp", folder.c_str(), rec.day, rec.hour,
                                  rec.minute, rec.second, plate_text ? plate_text : "", rec.lane, rec.result_number,
                                  rec.reason);
  SaveGrayBmp(path, width, height, rows);
}

void CFileManage::SavePlateRecogBmpImage_Loop(DtuInfoLoop* record, int plate_state, const char* plate_text,
                                              BYTE** rows, int width, int height) {
  if (record) SavePlateRecogBmp(FieldsOf(*record), plate_state, plate_text, rows, width, height);
}

void CFileManage::SavePlateRecogBmpImage(DtuInfo* record, int plate_state, const char* plate_text, BYTE** rows,
                                         int width, int height) {
  if (record) SavePlateRecogBmp(FieldsOf(*record), plate_state, plate_text, rows, width, height);
}

// Cuts a fixed-size picture around the plate, names it by program kind and advances the camera's
// proof counter. cam selects buffers and lock, while rec.camera selects the counter. Returns 1
// only once the file is written; each earlier exit leaves the counter as it was.
int CFileManage::SaveProofJpgImage(int cam, const char* folder, char reason, const ImageRecordFields& rec,
                                   int left_x, int bottom_y, BYTE** rows, const char* plate_text, int plate_kind,
                                   int width, int height) {
  if (m_pEnforceSet->nFileSaveFlag == 0) return 0;
  const CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
  if (!mem || !m_pProofPackImage[cam] || !rows || !folder) return 0;

  // Name text: twelve 'x' unless the reason is 'O'.
  char name[13];
  std::memset(name, 'x', 12);
  name[12] = '\0';
  if (reason == 'O') {
    // A plate of kind 19 has 13 characters: its characters 4 to 12 follow the blanks.
    char plate[17] = {};
    if (plate_text) std::strncpy(plate, plate_text, 16);
    // Both branches fill twelve bytes: three blanks and nine characters for kind 19, the first
    // twelve otherwise. plate is zeroed, so a shorter text ends the name early, and "1234" gives
    // just "1234".
    if (plate_kind == 19) {
      std::memset(name, ' ', 3);
      std::memcpy(name + 3, plate + 4, 9);
    } else {
      std::memcpy(name, plate, 12);
    }
    name[12] = '\0';
  }
  const int quality = m_pEnforceSet->nNightMode[0] != 0 ? mem->NIGHT_QVALUE : mem->DAY_QVALUE;

  const int cw = mem->nCarImageWidth > 0 ? mem->nCarImageWidth : 1024;
  const int ch = mem->nCarImageHeight > 0 ? mem->nCarImageHeight : 960;
  // Holds the crop inside the given frame, the m_pFullFrame matrix and the packing buffer. The
  // position limits below depend on it: with a crop larger than the frame, height - ch or width -
  // cw would be negative.
  if (width < cw || height < ch || mem->IMAGE_WIDTH < cw || mem->IMAGE_HEIGHT < ch ||
      static_cast<size_t>(cw) * static_cast<size_t>(ch) > m_nBufferSize) {
    WriteSystemLog(0, Format("[FileManage] proof crop %dx%d does not fit the frame %dx%d", cw, ch, width, height)
                          .c_str());
    return 0;
  }
  // The crop ends 50 rows below the plate's bottom, shifted by PLATECAR_STARTCUT, then is pushed
  // back into the frame. With shift 0, ch 960 and height 1080, a bottom of 1000 gives top 90; 1060
  // gives 150, moved to 120; 300 gives -610, moved to 0.
  int top = mem->PLATECAR_STARTCUT + bottom_y + 50 - ch;
  top = std::max(top, 0);
  if (top + ch > height) top = height - ch;
  // Places the plate near the middle of the crop. For cw 1024 the offset is (1024 - 170) / 2 + 50
  // = 477, so left_x 900 gives left 423. In a frame 1920 wide, left_x 1500 gives 1023, which is
  // moved back to 896.
  int left = left_x - (cw - 170) / 2 - 50;
  left = std::max(left, 0);
  if (left + cw > width) left = width - cw;

  std::lock_guard lock(m_csImage[cam]);
  BYTE** full = m_pFullFrame[cam];
  const size_t w = static_cast<size_t>(cw);
  for (int y = 0; y < ch; ++y) {
    std::memcpy(full[y], rows[top + y] + left, w);
    std::memcpy(m_pProofPackImage[cam] + static_cast<size_t>(y) * w, full[y], w);
  }
  DWORD size = static_cast<DWORD>(m_nBufferSize);
  if (!EncodeJpegBuffer(cw, ch, m_pProofPackImage[cam], 1, quality, &size, m_pJpegImage[cam])) return 0;

  const int camera = rec.camera;
  // The camera number comes from the record and is tested before it indexes the counters and the
  // last-path array.
  if (!ValidCamera(camera)) return 0;
  std::string path;
  if (m_pEnforceSet->THIS_PROGRAM_KIND == 1) {
    path = Format("%s/%04d%02d%02d%02d%02d%02d%03d_%d%03d%d.jpg", folder, rec.year, rec.month, rec.day, rec.hour,
                  rec.minute, rec.second, rec.ms, rec.proof_q, rec.lane, rec.proof_p);
  } else {
    // Outside program kind 1 the name starts with the counter and ends with closing, so a closing
    // of 0 gets no file. Counter 12, day 5, 14:25:30.123, proof_q 1, lane 87, proof_p 2 and
    // closing 3 give "001205142530123108720xxxxxxxxxxxx3.jpg".
    if (rec.closing == 0) return 0;
    path = Format("%s/%04d%02d%02d%02d%02d%03d%d%03d%d0%s%d.jpg", folder, m_pEnforceSet->nProofSeqIndex[camera],
                  rec.day, rec.hour, rec.minute, rec.second, rec.ms, rec.proof_q, rec.lane, rec.proof_p, name,
                  rec.closing);
  }
  if (rec.year <= 2000) {
    platform::DebugTrace(cam == 0 ? "one pDtuInfo->Year <= 2000 return \n" : "two pDtuInfo->Year <= 2000 return \n");
    return 0;
  }
  if (!WriteWholeFile(path, m_pJpegImage[cam], size)) return 0;
  // Only pictures of reason 'O' update the last path; for others it keeps pointing at the previous
  // one.
  if (reason == 'O') {
    std::snprintf(m_pEnforceSet->m_szLastProofPath[camera], sizeof(m_pEnforceSet->m_szLastProofPath[camera]), "%s",
                  path.c_str());
  }
  // Advanced after the write succeeded, so a failed picture leaves no gap in the numbers. It is
  // stored at once so that a restart goes on from it, and it also advances for program kind 1,
  // whose names do not show it.
  m_pEnforceSet->nProofSeqIndex[camera] += 1;
  SaveProofSeqIndex(camera);
  return 1;
}

// The loop form has no plate kind and passes 0, so its names use the first twelve characters of
// the plate. The two unnamed ints between left and bottom are not used.
int CFileManage::SaveProofJpgImageOne_Loop(const char* folder, char reason, DtuInfoLoop* record, int left, int,
                                           int, int bottom, BYTE** rows, const char* plate_text, int width,
                                           int height) {
  return record ? SaveProofJpgImage(0, folder, reason, FieldsOf(*record), left, bottom, rows, plate_text, 0, width,
                                    height)
                : 0;
}
int CFileManage::SaveProofJpgImageOne(const char* folder, char reason, DtuInfo* record, int left, int, int,
                                      int bottom, BYTE** rows, const char* plate_text, int plate_kind, int width,
                                      int height) {
  return record ? SaveProofJpgImage(0, folder, reason, FieldsOf(*record), left, bottom, rows, plate_text,
                                    plate_kind, width, height)
                : 0;
}
int CFileManage::SaveProofJpgImageTwo_Loop(const char* folder, char reason, DtuInfoLoop* record, int left, int,
                                           int, int bottom, BYTE** rows, const char* plate_text, int width,
                                           int height) {
  return record ? SaveProofJpgImage(1, folder, reason, FieldsOf(*record), left, bottom, rows, plate_text, 0, width,
                                    height)
                : 0;
}
int CFileManage::SaveProofJpgImageTwo(const char* folder, char reason, DtuInfo* record, int left, int, int,
                                      int bottom, BYTE** rows, const char* plate_text, int plate_kind, int width,
                                      int height) {
  return record ? SaveProofJpgImage(1, folder, reason, FieldsOf(*record), left, bottom, rows, plate_text,
                                    plate_kind, width, height)
                : 0;
}

// Builds the BMP in the JPEG buffer of slot 0, whichever camera is given, and so takes that slot's
// lock. t dates the folders, while the clock with its milliseconds names the file, so that frames
// of the same second stay apart.
void CFileManage::WriteTestImageFullBmpImage(int, BYTE* pixels, time_t t) {
  const CLocalMemorySet* mem = m_pEnforceSet ? m_pEnforceSet->m_pLocalMemorySet : nullptr;
  if (!mem || !mem->BMP_DIRECTORY[0] || !m_pJpegImage[0] || !pixels) return;
  // Declared outside the try block so that the handler can still name the file.
  std::string path;
  try {
    const Stamp day = StampOf(t);
    std::string folder = Format("%s/%02d%02d", mem->BMP_DIRECTORY, day.month, day.day);
    MakeFolder(folder);
    folder += "/Full";
    MakeFolder(folder);
    const Stamp now = StampNow();
    path = Format("%s/%02d-%02d%02d%02d%03d-Full.bmp", folder.c_str(), now.day, now.hour, now.minute, now.second,
                  now.ms);
    platform::DebugTraceF("WriteTestImageFullBmpImage %s", path.c_str());

    const int src_w = mem->IMAGE_WIDTH;
    const int w = RoundUp4(src_w);
    const int h = mem->IMAGE_HEIGHT;
    if (src_w <= 0 || h <= 0) return;
    const size_t total = 1078 + static_cast<size_t>(w) * static_cast<size_t>(h);
    std::lock_guard lock(m_csImage[0]);
    if (total > m_nBufferSize) {
      WriteSystemLog(0, Format("[FileManage] frame %dx%d does not fit the image buffer", w, h).c_str());
      return;
    }
    BYTE* out = m_pJpegImage[0];
    size_t at = PutBmpHead(out, w, h);
    // Copies from the last row upwards, as the head declares bottom-up rows. Source rows are src_w
    // bytes apart and output rows w; the difference is zeroed, 3 bytes for a width of 1021.
    for (int y = h - 1; y >= 0; --y) {
      std::memcpy(out + at, pixels + static_cast<size_t>(y) * static_cast<size_t>(src_w), static_cast<size_t>(src_w));
      std::memset(out + at + src_w, 0, static_cast<size_t>(w - src_w));
      at += static_cast<size_t>(w);
    }
    WriteWholeFile(path, out, total);
  } catch (const std::exception&) {
    WriteSystemLog(0, Format("try catch WriteTestImageFullBmpImage %s !!!", path.c_str()).c_str());
  }
}

// Accepts kinds 102 and 103 and returns 0 for others. Each kind has one fixed file, with the
// station address as extension, so a new capture replaces the old. The camera is ignored: slot 0
// provides buffer and lock, and the quality is the caller's.
int CFileManage::SaveCaptureImage(int, int kind, BYTE* pixels, int quality, int width, int height) {
  if (kind != 102 && kind != 103) return 0;
  if (!m_pJpegImage[0] || !pixels || width <= 0 || height <= 0) return 0;
  const char* folder = "d:/Capture_img";
  MakeFolder(folder);
  const std::string path =
      Format(kind == 102 ? "%s/RoadImage.%s" : "%s/CarImage.%s", folder, Address());
  std::lock_guard lock(m_csImage[0]);
  DWORD size = static_cast<DWORD>(m_nBufferSize);
  if (!EncodeJpegBuffer(width, height, pixels, 1, quality, &size, m_pJpegImage[0])) return 0;
  return WriteWholeFile(path, m_pJpegImage[0], size) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------
// Stop-line images

void CFileManage::InitTextOverlayDC(int width, int height, const void* /*reference_dc*/) {
  // Makes a surface for each slot and replaces any made earlier. The fallbacks equal the sizes the
  // constructor sets in mode 1 and serve when a font size is not positive.
  const int fh = m_nFontHeight > 0 ? m_nFontHeight : 20;
  const int fw = m_nFontWidth > 0 ? m_nFontWidth : 18;
  for (auto& overlay : m_pOverlay) overlay = std::make_unique<StopLineSurface>(width, height, fh, fw);
}

// Paints the band into the caller's pixels before encoding, so the caller's frame is changed even
// when encoding or saving fails afterwards. The painting, the encoding and the file write run
// under the slot's lock.
int CFileManage::SaveStopLineImage(int cam, DtuInfo* record, BYTE* pixels, int folder_no, const char* plate_text16,
                                   int plate_kind, int width, int height, int result) {
  const CLocalMemorySet* mem = m_pEnforceSet ? m_pEnforceSet->m_pLocalMemorySet : nullptr;
  if (!mem || !mem->BMP_DIRECTORY[0] || !record || !pixels || !m_pJpegImage[cam] || width <= 0 || height <= 0) {
    return 0;
  }
  const ImageRecordFields rec = FieldsOf(*record);
  const int x = m_pEnforceSet->PLATE_LINE_X[cam];
  const int y = m_pEnforceSet->PLATE_LINE_Y[cam];
  std::lock_guard lock(m_csImage[cam]);
  if (m_pOverlay[cam]) {
    m_pOverlay[cam]->PaintBand(pixels, width, height, x, y, kBandWidth, kBandHeight);
  } else {
    // Without a surface the band is the white inside of the frame all the same.
    for (int r = std::max(y, 0); r < std::min(y + kBandHeight, height); ++r) {
      for (int c = std::max(x, 0); c < std::min(x + kBandWidth, width); ++c) {
        pixels[static_cast<size_t>(r) * static_cast<size_t>(width) + static_cast<size_t>(c)] = 150;
      }
    }
  }

  char plate[17];
  MaskPlateText(plate_text16, plate_kind, plate);
  DWORD size = static_cast<DWORD>(m_nBufferSize);
  if (!EncodeJpegBuffer(width, height, pixels, 1, DayQuality(), &size, m_pJpegImage[cam])) return 0;

  const std::string day = Format("%02d%02d", rec.month, rec.day);
  std::string folder = Format("%s/%s", mem->BMP_DIRECTORY, day.c_str());
  MakeFolder(folder);
  folder = Format("%s/%s/%d", mem->BMP_DIRECTORY, day.c_str(), folder_no);
  MakeFolder(folder);
  // Results 1 to 3 add a folder below the numbered one; any other result saves directly in the
  // numbered folder.
  const char* result_folder = result == 1 ? "정지선 위반" : result == 2 ? "정지선 준수" : result == 3 ? "차량없음" : nullptr;
  if (result_folder) {
    folder = Format("%s/%s/%d/%s", mem->BMP_DIRECTORY, day.c_str(), folder_no, result_folder);
    MakeFolder(folder);
  }
  const std::string path = Format("%s/%02d%02d-%02d%02d%02d%03d-%d-%s.jpg", folder.c_str(), rec.month, rec.day,
                                  rec.hour, rec.minute, rec.second, rec.ms, folder_no, plate);
  return WriteWholeFile(path, m_pJpegImage[cam], size) ? 1 : 0;
}

// Works on slot 0's lock, buffer, overlay and line position. It does not wait for the Two form,
// but it does wait for SaveCaptureImage and WriteTestImageFullBmpImage, which share slot 0.
int CFileManage::SaveStopLineImageOne(DtuInfo* record, BYTE* pixels, int folder_no, const char* plate_text16,
                                      int plate_kind, int width, int height, int result) {
  return SaveStopLineImage(0, record, pixels, folder_no, plate_text16, plate_kind, width, height, result);
}

int CFileManage::SaveStopLineImageTwo(DtuInfo* record, BYTE* pixels, int folder_no, const char* plate_text16,
                                      int plate_kind, int width, int height, int result) {
  return SaveStopLineImage(1, record, pixels, folder_no, plate_text16, plate_kind, width, height, result);
}
