// Camera one's analysis logs (comma-separated lines under d:/System_Log) and the names of
// the evidence pictures the capture board takes of a vehicle. The logs are best effort: a
// folder or file that cannot be made loses its line without a message.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "decision/decision_texts.h"
#include "decision/violation_vehicle.h"
#include "platform/paths.h"
#include "services/file_manage.h"
#include "settings/local_info_set.h"
#include "settings/local_memory_set.h"

namespace {

// Appends `line` to <d:/System_Log>/Y/<sub>/MMDD/<name made by `name_format`>.
void AppendAnalysisLine(const char* sub, const char* name_format, bool hourly, const char* line) {
  // The clock is read once, so the folder and the file name agree even when the call falls on
  // midnight.
  const time_t now = std::time(nullptr);
  struct tm lt = {};
  localtime_r(&now, &lt);
  const int Y = lt.tm_year + 1900;
  char folder[256];
  std::snprintf(folder, sizeof(folder), "d:/System_Log/%d/%s/%02d%02d", Y, sub, lt.tm_mon + 1, lt.tm_mday);
  // The folders must exist before the open below, because O_CREAT makes the file but not its
  // directories.
  platform::CreateDirectoryTree(folder);
  char path[256];
  // The format and the flag must match: an hourly format takes a fifth argument, the hour. On 7
  // March 2024 at 14:00, "Vol" gives 2024/Vol/0307/2024030714_Aanlysis_Info_Radar_1.csv; a daily
  // name stops after the day.
  if (hourly) {
    std::snprintf(path, sizeof(path), name_format, folder, Y, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour);
  } else {
    std::snprintf(path, sizeof(path), name_format, folder, Y, lt.tm_mon + 1, lt.tm_mday);
  }
  const std::string file = platform::MapPath(path);
  // O_APPEND places each write at the current end of the file, so several writers do not overwrite
  // one another. O_CLOEXEC keeps the descriptor out of programs started by exec.
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, platform::kStationFileMode);
  if (fd < 0) return;
  const size_t n = std::strlen(line);
  size_t done = 0;
  // A write may accept only part of the line, so the loop continues from the bytes already taken.
  // An error or a zero result gives up the rest.
  while (done < n) {
    const ssize_t w = ::write(fd, line + done, n - done);
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  ::close(fd);
}

// Adds the line ending and passes the text on; null text writes nothing. Up to 509 bytes of text
// fit whole beside the space, the newline and the terminator.
void AppendReady(const char* sub, const char* name_format, bool hourly, const char* text) {
  if (text == nullptr) return;
  char line[512];
  std::snprintf(line, sizeof(line), "%s \n", text);
  AppendAnalysisLine(sub, name_format, hourly, line);
}

// Replaces NaN and infinity by 0, so that the printed fields stay numeric and the later conversion
// to int is defined.
float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

// The four ready-text logs work alike: enable 0 writes nothing, and the true or false before the
// text must fit the hour field in the name format.
void CViolationVehicle::AppendAanlysisInfoRadar1Csv(int enable, const char* text) {
  if (enable != 0) AppendReady("Vol", "%s/%04d%02d%02d%02d_Aanlysis_Info_Radar_1.csv", true, text);
}

void CViolationVehicle::AppendAanlysisSpd1Csv(int enable, const char* text) {
  if (enable != 0) AppendReady("Darno", "%s/%04d%02d%02d_Aanlysis_spd1.csv", false, text);
}

void CViolationVehicle::AppendAanlysisDetectRadar1Csv(int enable, const char* text) {
  if (enable != 0) AppendReady("Vol", "%s/%04d%02d%02d_Aanlysis_Detect_Radar_1.csv", false, text);
}

void CViolationVehicle::AppendAanlysisAvgRadar1Csv(int enable, const char* text) {
  if (enable != 0) AppendReady("Avg", "%s/%04d%02d%02d%02d_Aanlysis_Avg_Radar_1.csv", true, text);
}

// Has no enable switch. The time in the line comes from the record but the file is chosen by the
// current clock, so a record of 13:59:59 written after 14:00 lands in the file of hour 14.
void CViolationVehicle::AppendAanlysisEnf1Csv(int camera, const DtuInfo* r, int lane, const char* plate_text) {
  (void)camera;
  if (r == nullptr) return;
  char plate[17];
  PlateNameText(plate_text, plate);
  char line[512];
  std::snprintf(line, sizeof(line), "%04d/%02d/%02d/ %02d:%02d:%02d:%03d, %d, %d, %5.1f, %3.1f, %s \n", r->Year,
                r->cMonth, r->cDay, r->cHour, r->cMinute, r->cSecond, r->nMilliSec, lane, r->cSpeed,
                Finite(r->fImageSpeed), Finite(r->fImageSpeedRate), plate);
  AppendAnalysisLine("Enf", "%s/%04d%02d%02d%02d_Aanlysis_Enf_1.csv", true, line);
}

std::string CViolationVehicle::EvidencePictureName(const char* folder, const DtuInfo& r, int lane,
                                                   const char* plate_text) {
  char plate[17];
  PlateNameText(plate_text, plate);
  const float f1 = Finite(r.fImageSpeed);
  const float f2 = Finite(r.fImageSpeedRate);
  char name[256];
  // The sign of the rate picks the format, and the digits are its size in tenths, cut off: 1.25
  // gives "- 012" and -1.25 gives "--012". A rate that is not finite has become 0 and takes the
  // first form.
  if (f2 >= 0.0f) {
    std::snprintf(name, sizeof(name), "%s/%02d%02d-%02d%02d%02d%03d-%d-%03d-%5.1f- %03d-%s-E.jpg", folder, r.cMonth,
                  r.cDay, r.cHour, r.cMinute, r.cSecond, r.nMilliSec, lane, r.cSpeed, f1,
                  static_cast<int>(f2 * 10.0f), plate);
  } else {
    std::snprintf(name, sizeof(name), "%s/%02d%02d-%02d%02d%02d%03d-%d-%03d-%5.1f--%03d-%s-E.jpg", folder, r.cMonth,
                  r.cDay, r.cHour, r.cMinute, r.cSecond, r.nMilliSec, lane, r.cSpeed, f1,
                  static_cast<int>(f2 * -10.0f), plate);
  }
  return name;
}

// Returns 0 without saving if the record or camera is refused, otherwise the result of the save.
// The picture size comes from the camera's stored dimensions, not from the arguments.
int CViolationVehicle::MakeEvidenceFileNameOne(int camera, DtuInfo* r, BYTE** rows, int lane, const char* plate_text,
                                               int width, int height) {
  (void)width, (void)height;
  // This must run first, since its range check also covers the two array accesses in the next
  // line.
  if (!SpeedEvidenceName(camera, r, lane, plate_text)) return 0;
  return m_pFileManage->SaveSpeedJpgImageOne(r, rows, lane, plate_text, m_nImageWidth[camera], m_nImageHeight[camera]);
}

// Takes the same path as the method above but ends in the second save routine. The caller makes
// that choice by method, not by camera number.
int CViolationVehicle::MakeEvidenceFileNameTwo(int camera, DtuInfo* r, BYTE** rows, int lane, const char* plate_text,
                                               int width, int height) {
  (void)width, (void)height;
  if (!SpeedEvidenceName(camera, r, lane, plate_text)) return 0;
  return m_pFileManage->SaveSpeedJpgImageTwo(r, rows, lane, plate_text, m_nImageWidth[camera], m_nImageHeight[camera]);
}

// On a red-light station the capture board takes the speed evidence picture of the vehicle
// from the tracking camera: its name goes into the camera's slot before the request word
// is raised. False for a record or camera that cannot be used.
bool CViolationVehicle::SpeedEvidenceName(int camera, const DtuInfo* r, int lane, const char* plate_text) {
  if (r == nullptr || camera < 0 || camera >= kDecisionCameras) return false;
  CLocalInfoSet& set = *m_pEnforceSet;
  // Other station kinds skip the request but still get true, so the callers go on to save their
  // JPEG.
  if (set.THIS_PROGRAM_KIND == 1) {
    char folder[64];
    std::snprintf(folder, sizeof(folder), "%s/%02d%02d/%d", set.m_pLocalMemorySet->BMP_DIRECTORY, r->cMonth, r->cDay, lane);
    platform::CreateDirectoryTree(folder);
    EvidencePictureRequest& q = m_EvidencePicture[camera];
    const std::string name = EvidencePictureName(folder, *r, lane, plate_text);
    // Clears the whole slot so that nothing of an earlier, longer name remains behind the new one.
    std::memset(q.szSpeedPath, 0, sizeof(q.szSpeedPath));
    std::snprintf(q.szSpeedPath, sizeof(q.szSpeedPath), "%s", name.c_str());
    // Raised only after the path is complete: with the default atomic ordering, a thread that
    // loads 1 here also sees the finished path.
    q.bSpeedRequest.store(1);
    // The word is lowered again if the callback is set and returns true; otherwise it stays at 1.
    // The last argument is true for speed pictures and false for dated ones.
    if (m_fnEvidencePicture && m_fnEvidencePicture(camera, q.szSpeedPath, true)) q.bSpeedRequest.store(0);
  }
  return true;
}

// Uses its own path and request word, so a speed request for the same camera can be pending at the
// same time. Lane 2 on 7 March 2024 goes to d:/Evidence/2024/20240307/2.
void CViolationVehicle::MakeEvidenceFileNameDate(int camera, DtuInfo* r, int lane, const char* plate_text) {
  if (r == nullptr || camera < 0 || camera >= kDecisionCameras) return;
  if (m_pEnforceSet->THIS_PROGRAM_KIND != 1) return;
  char folder[128];
  std::snprintf(folder, sizeof(folder), "%s/%d/%d%02d%02d/%d", "d:/Evidence", r->Year, r->Year, r->cMonth, r->cDay,
                lane);
  platform::CreateDirectoryTree(folder);
  EvidencePictureRequest& q = m_EvidencePicture[camera];
  const std::string name = EvidencePictureName(folder, *r, lane, plate_text);
  std::memset(q.szPath, 0, sizeof(q.szPath));
  std::snprintf(q.szPath, sizeof(q.szPath), "%s", name.c_str());
  q.bRequest.store(1);
  if (m_fnEvidencePicture && m_fnEvidencePicture(camera, q.szPath, false)) q.bRequest.store(0);
}

// The evidence pair of a vehicle at or over the limit (not in test operation): the dated
// evidence name for the capture board (red-light station) and the two cuts one above the
// other as one JPEG.
void CViolationVehicle::SaveEvidencePair(int camera, DtuInfo* r, const char* name_text, const char* plate_text,
                                         int kind, time_t t, int width, int height) {
  CLocalInfoSet& set = *m_pEnforceSet;
  // The null test has to precede the next line, which reads the record's speed.
  if (r == nullptr || camera < 0 || camera >= kDecisionCameras) return;
  if (set.EVIDENCE_IMAGE_SAVE != 1 || set.OPERATION_MODE != 0 || r->cSpeed < settings::LoadShared(set.CAR_SPEED_LIMIT)) return;
  // The two texts have separate uses: name_text goes into the capture board's file name,
  // plate_text to the JPEG save below.
  if (set.THIS_PROGRAM_KIND == 1) MakeEvidenceFileNameDate(camera, r, r->cRoadLane, name_text);
  // The vector holds only row pointers, and it must stay alive until the save call has returned.
  std::vector<BYTE*> rows = StackedCutRows(camera, width, height);
  // Camera 0 has its own save routine; every other valid camera goes to the second one.
  if (camera == 0) {
    m_pFileManage->SaveEvidenceJpgImageOne(rows.data(), t, plate_text, kind, r);
  } else {
    m_pFileManage->SaveEvidenceJpgImageTwo(rows.data(), t, plate_text, kind, r);
  }
}
