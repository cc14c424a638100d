// Camera two's decisions: the two-image vehicle of the loop and ANPR trigger modes and
// the stop-line capture, with camera two's reason letters, record builders, evidence
// names, analysis logs and the joint stop-line record. They run on the engine's shared
// members with the camera index; what differs from camera one is a parameter here.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "decision/decision_measures.h"
#include "decision/violation_vehicle.h"
#include "platform/clock.h"
#include "platform/durable_file.h"
#include "platform/paths.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "services/file_manage.h"
#include "settings/local_info_set.h"

namespace {

// Builds the names and lines that camera two's decisions file, and answers small questions they
// share, such as which road lane a DTU lane means. The CSV wrappers differ only in folder, name
// and hourly or daily split; they all run through AppendAnalysisCsv, which opens and closes the
// file for each line. The stop-line record takes one clock reading for its content, file name and
// log line. Failures are quiet: a log line that cannot be written is dropped, and a stop-line
// record that cannot be saved returns an empty name.
struct tm LocalTm(time_t t) {
  struct tm out = {};
  localtime_r(&t, &out);
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Names, analysis logs and the stop-line record

std::string CViolationVehicle::EvidenceFileName(const char* folder, const DtuInfo& r, int number,
                                                const char* plate_text) const {
  return EvidenceImageName(folder, r.cMonth, r.cDay, r.cHour, r.cMinute, r.cSecond, r.nMilliSec, number, r.cSpeed,
                           r.fImageSpeed, r.fImageSpeedRate, plate_text);
}

// The name format must hold exactly two %s, the folder first and then the stamp. For kind "Vol" on
// 7 March at 14:05, the folder ends in Vol/0307 and the hourly stamp in 030714, so each hour has
// its own file.
void CViolationVehicle::AppendAnalysisCsv(int write, const char* kind, const char* name_format, bool hourly,
                                          const char* text) {
  if (write == 0 || text == nullptr) return;
  // Read once, so the folder and the file name cannot fall on different days around midnight.
  const struct tm now = LocalTm(time(nullptr));
  char folder[160];
  std::snprintf(folder, sizeof(folder), "d:/System_Log/%d", now.tm_year + 1900);
  // The folders are created from the parent down, one level a call, before the file is opened.
  platform::CreateOneDirectory(folder);
  std::snprintf(folder, sizeof(folder), "d:/System_Log/%d/%s", now.tm_year + 1900, kind);
  platform::CreateOneDirectory(folder);
  std::snprintf(folder, sizeof(folder), "d:/System_Log/%d/%s/%02d%02d", now.tm_year + 1900, kind, now.tm_mon + 1,
                now.tm_mday);
  platform::CreateOneDirectory(folder);
  char stamp[32];
  if (hourly) {
    std::snprintf(stamp, sizeof(stamp), "%04d%02d%02d%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
                  now.tm_hour);
  } else {
    std::snprintf(stamp, sizeof(stamp), "%04d%02d%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
  }
  char name[256];
  std::snprintf(name, sizeof(name), name_format, folder, stamp);
  char line[512];
  // The text may have at most 509 bytes: the blank, the newline and the terminating NUL take the
  // other three of the 512.
  std::snprintf(line, sizeof(line), "%s \n", text);
  // Append mode keeps the lines already there. If the file cannot be opened the line is lost and
  // the caller is not told.
  if (FILE* f = std::fopen(platform::MapPath(name).c_str(), "a")) {
    std::fputs(line, f);
    std::fclose(f);
  }
}

void CViolationVehicle::AppendAanlysisInfoRadar2Csv(int write, const char* text) {
  AppendAnalysisCsv(write, "Vol", "%s/%s_Aanlysis_Info_Radar_2.csv", true, text);
}

void CViolationVehicle::AppendAanlysisSpd2Csv(int write, const char* text) {
  // This log has one file a day; the other three wrappers start a new one every hour.
  AppendAnalysisCsv(write, "Darno", "%s/%s_Aanlysis_spd2.csv", false, text);
}

void CViolationVehicle::AppendAanlysisAvgRadar2Csv(int write, const char* text) {
  AppendAnalysisCsv(write, "Avg", "%s/%s_Aanlysis_Avg_Radar_2.csv", true, text);
}

void CViolationVehicle::AppendAanlysisEnf2Csv(int camera, const DtuInfo& r, int number, const char* plate_text) {
  (void)camera;
  char line[512];
  // The line carries the vehicle's own time, but the file is chosen by the clock at writing. A
  // vehicle of 13:59 logged at 14:00 is therefore found in the 14 o'clock file. The plate text
  // must not be null.
  std::snprintf(line, sizeof(line), "%04d/%02d/%02d/ %02d:%02d:%02d:%03d, %d, %d, %5.1f, %3.1f, %s", r.Year, r.cMonth,
                r.cDay, r.cHour, r.cMinute, r.cSecond, r.nMilliSec, number, r.cSpeed,
                static_cast<double>(r.fImageSpeed), static_cast<double>(r.fImageSpeedRate), plate_text);
  AppendAnalysisCsv(1, "Enf", "%s/%s_Aanlysis_Enf_2.csv", true, line);
}

std::string CViolationVehicle::SaveStopLineImage(BYTE camera) {
  (void)camera;
  const CLocalInfoSet& set = *m_pEnforceSet;
  SYSTEMTIME st;
  GetLocalTime(&st);
  StopLineFields f;
  f.year = st.wYear;
  f.month = st.wMonth;
  f.day = st.wDay;
  f.hour = st.wHour;
  f.minute = st.wMinute;
  f.second = st.wSecond;
  f.millisecond = st.wMilliseconds;
  f.cameras = set.ENF_CAMERA_CNT;
  // Both cameras' flags are added, so the record comes out the same whichever camera asks for it.
  f.violations = m_bStopLineViolation[0] + m_bStopLineViolation[1];
  f.waits = m_bStopLineVehicle[0] + m_bStopLineVehicle[1];
  f.lamp_cycle = set.SIGNALLAMP_CYCLE;
  f.red_trigger_time = set.REDSIGNAL_TRIGGER_TIME;
  f.cross_length = set.CROSS_LENGTH;
  const auto bytes = BuildStopLineRecord(f);
  // The station code is the extension: only a plain name.
  char code[sizeof(set.LOCAL_ADDRESS) + 1] = {};
  // The buffer is one byte longer than the setting and zeroed, so a code that fills its whole
  // field still ends in a NUL.
  std::memcpy(code, set.LOCAL_ADDRESS, sizeof(set.LOCAL_ADDRESS));
  for (char* p = code; *p; ++p) {
    if (*p == '/' || *p == '\\' || static_cast<unsigned char>(*p) < 0x20) *p = '0';
  }
  // Two records in one second keep both: the two digits before 'L' step to a free name.
  std::string written;
  // Tries 00 to 99 until a name is free. A write failure ends the search at once, since another
  // name would not help; if all hundred are taken the result is empty too.
  for (int n = 0; n < 100 && written.empty(); ++n) {
    char name[160];
    std::snprintf(name, sizeof(name), "d:/stopline_img/%04d%02d%02d%02d%02d%02d%02dL.%s", f.year, f.month, f.day,
                  f.hour, f.minute, f.second, n, code);
    const auto r = platform::WriteNewFile(name, bytes.data(), bytes.size());
    if (r == platform::NewFileResult::kWritten) written = name;
    if (r == platform::NewFileResult::kFailed) break;
  }
  char text[160];
  // This line is logged even when no file was written, and it holds the milliseconds, which the
  // file name does not.
  std::snprintf(text, sizeof(text), "%04d%02d%02d%02d%02d%02d%03d %02d %02d %02d %03d %02d %d", f.year, f.month, f.day,
                f.hour, f.minute, f.second, f.millisecond, f.cameras, f.violations, f.waits, f.lamp_cycle,
                f.red_trigger_time, f.cross_length);
  if (m_pFileManage != nullptr) m_pFileManage->WriteStopLineLog(time(nullptr), text);
  platform::DebugTraceF("%s", text);
  return written;
}

// ---------------------------------------------------------------------------------------
// Shared steps

int CViolationVehicle::RoadLaneOf(int camera, int dtu_lane, bool all_cameras) const {
  // Maps a DTU lane to a road lane, with 0 for no match. Without all_cameras only the given
  // camera's loop is compared. With it the first match wins: loops {3, 4} with target lanes {1, 2}
  // turn DTU lane 4 into 2.
  const CLocalInfoSet& set = *m_pEnforceSet;
  if (!all_cameras) {
    return settings::LoadShared(const_cast<int&>(set.nCamLoopChasun[camera])) == dtu_lane ? set.TARGET_LANE[camera]
                                                                                          : 0;
  }
  const int cameras = std::clamp(set.ENF_CAMERA_CNT, 0, 4);
  for (int i = 0; i < cameras; ++i) {
    if (settings::LoadShared(const_cast<int&>(set.nCamLoopChasun[i])) == dtu_lane) return set.TARGET_LANE[i];
  }
  return 0;
}

float CViolationVehicle::LaneRotationAngleFor(int camera, int dtu_lane) const {
  if (camera < 0 || camera > 3) return 0.0f;
  const CLocalInfoSet& set = *m_pEnforceSet;
  // A DTU lane not found in the camera's three loops keeps index 0 and so gets the first loop's
  // angle, while a camera out of range gets 0 degrees.
  int k = 0;
  for (int i = 0; i < 3; ++i) {
    if (set.nChasunLoop[camera][i] == dtu_lane) {
      k = i;
      break;
    }
  }
  return RotationAngleAt(camera, k);
}

void CViolationVehicle::PlateIrisNotice(int camera, const PlateWorkRecord* r, const char* trace) {
  CLocalInfoSet& set = *m_pEnforceSet;
  const CLocalMemorySet& lm = *set.m_pLocalMemorySet;
  if (lm.IRIS_CONTROL_NUM != 2 && lm.IRIS_CONTROL_NUM != 3) return;
  // The class digits start at byte 4 of the plate text, three of them for attribute 19 and
  // otherwise two. Reading stops at the first character that is not a digit, so "15?" gives 15.
  const int digits = r->pl_attr == 19 ? 3 : 2;
  int cls = 0;
  for (int i = 0; i < digits; ++i) {
    const char c = r->szPlateText[4 + i];
    if (c < '0' || c > '9') break;
    cls = cls * 10 + (c - '0');
  }
  // Two digits reach 99 at most, so this can only be true for attribute 19.
  const bool class_flag = cls >= 100 && cls <= 699;
  const int kind = r->pl_attr;
  // The camera's own iris lock holds its notices (the other camera's lock is its own).
  if (settings::LoadShared(set.m_bIrisLock[camera & 3]) != 0 || r->nFound == 0) return;
  // Kinds 0, 4, 8 and 9 pass whatever their digits; attribute 19 passes with 123 but not with 750.
  if (!(kind == 0 || kind == 4 || kind == 8 || kind == 9 || class_flag)) return;
  const int gray = std::clamp(r->nPlateGray, 0, 255);
  // Stored even when no notice follows, because camera 0's value is what the next line compares
  // against.
  settings::StoreShared(set.m_nPlateGray[camera], gray);
  const bool send = lm.CAMERA_SN == 1 || (lm.CAMERA_SN == 2 && gray > settings::LoadShared(set.m_nPlateGray[0]));
  HWND main = MainWindow();
  // The brightness sits above the low 16 bits and the 1 below them: 128 gives 8388609. The message
  // is posted, so the decision does not wait for the main window.
  if (send && main != nullptr) PostMessage(main, WM_DECISION_LENS_416, 251, static_cast<LPARAM>((gray << 16) | 1));
  platform::DebugTraceF("%s", trace);
}

void CViolationVehicle::StoreTrackVolTime(int camera, int trigger_index, const VehicleImageSlot& entry) {
  // The block holds 200 records a camera: a trigger index beyond them has no record.
  if (e_TrackVolTimeMMF == nullptr || trigger_index < 0 || trigger_index >= kTrackVolTimeRecords) return;
  // The camera's whole block must lie inside the mapping: camera 1 needs room for two of them.
  if (m_hTrackVolTimeInfo == nullptr ||
      static_cast<size_t>(camera + 1) * sizeof(TrackVolTimeInfo) > m_hTrackVolTimeInfo->nSize) {
    return;
  }
  e_TrackVolTimeMMF[camera].record[trigger_index].tmVehicle = entry.tmImage;
}

const char* CViolationVehicle::FilingTitle(char code) const {
  // Case matters: 's' and 'S' are different titles. An unlisted code still gets a text, so the
  // result is never null.
  switch (code) {
    case 's': return " [ 일반 단속 ]";
    case 'S': return " [ 화물차 단속 ]";
    case 'e': return " [ 버스전용 위반 ] ";
    case 'd': return " [ 갓길 위반 ] ";
    case 'c': return " [ 꼬리물기 위반 ] ";
    default: return " [ 알 수 없는 CODE ?? ] ";
  }
}
