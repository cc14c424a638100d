// Camera two's two-image decisions (loop and ANPR trigger modes) and its stop-line
// capture.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "decision/decision_measures.h"
#include "decision/violation_vehicle.h"
#include "services/file_manage.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "plate/plate_text.h"
#include "sdk/tx_image.h"
#include "settings/local_info_set.h"

namespace {

constexpr UINT kSignalResult = 264;
constexpr UINT kRedLightVehicle = 265;
constexpr plate::PixelRect kNoPlateBox{500, 300, 800, 370};

void BlankNation(char* text) {
  if (std::memcmp(text, "전국", 4) == 0) std::memset(text, ' ', 4);
}

std::string TextOf(const PlateWorkRecord* r) {
  return std::string(r->szPlateText, strnlen(r->szPlateText, sizeof(r->szPlateText)));
}

int Width(const plate::PixelRect& r) { return r.x1 - r.x0; }
int Height(const plate::PixelRect& r) { return r.y1 - r.y0; }

void DecrementIfPositive(int& word) {
  if (settings::LoadShared(word) > 0) settings::AddShared(word, -1);
}

}  // namespace

// Everything the two-image decisions take from the entry before they read plates.
struct CViolationVehicle::TwoImageVehicle {
  const VehicleImageSlot* entry = nullptr;
  int width = 0;
  int height = 0;
  time_t t = 0;
  const BYTE* dtu = nullptr;
};

void CViolationVehicle::EnforcementByPassingVehicleTwo_2Cut_Loop(int slot, BYTE camera) {
  try {
    DecideTwoImageLoop(slot, camera);
  } catch (...) {
    char text[96];
    std::snprintf(text, sizeof(text), "Try catch EnforcementByPassingVehicleTwo_2Cut_Loop [%d]", camera);
    WriteEnforceLog(1, 0, text);
    throw;  // the queue thread counts it, frees the entry and goes on
  }
}

void CViolationVehicle::EnforcementByPassingVehicleTwo_2Cut(int slot, BYTE camera) {
  try {
    DecideTwoImageAnpr(slot, camera);
  } catch (...) {
    char text[96];
    std::snprintf(text, sizeof(text), "Try catch EnforcementByPassingVehicleTwo_2Cut [%d]", camera);
    WriteEnforceLog(1, 0, text);
    throw;
  }
}

void CViolationVehicle::StopLineCaptureImageTwo(int slot, BYTE camera) { DecideStopLine(slot, camera); }

// ---------------------------------------------------------------------------------------
// The vehicle record of an entry, from its DTU bytes

DtuInfoLoop CViolationVehicle::LoopRecordOf(int cam, const VehicleImageSlot& e, bool lamp_if_signal_dtu) const {
  const CLocalMemorySet& lm = *m_pEnforceSet->m_pLocalMemorySet;
  const BYTE* d = e.bySecondDtuData;
  DtuInfoLoop D{};
  D.cIndex = static_cast<BYTE>(e.byTriggerIndex % 10);
  D.cKind = d[0];
  D.cTriggerIndex = d[2];
  D.cLane = d[3];
  D.cSpeed = d[4];
  D.cSpeed1 = d[5];
  D.cSpeed1Dec = d[6];
  D.cSpeed2 = d[7];
  D.cSpeed2Dec = d[8];
  D.nOccupancy1 = (static_cast<DWORD>(d[9]) << 8) | d[10];
  D.nOccupancy2 = (static_cast<DWORD>(d[11]) << 8) | d[12];
  D.cTruckFlag = d[13];
  D.cPayload14 = d[14];
  D.cEnforceKind = d[16] == 3 ? 1 : d[16];
  D.cDayNight = d[17];
  D.cInOut = d[1];
  const int lane_mode = LaneModeOf(cam);
  if (lane_mode == 3 || lane_mode == 5 || (lamp_if_signal_dtu && d[0] == 2)) {
    D.cLampState = d[15];
    D.nRedTime = (static_cast<DWORD>(d[18]) << 8) | d[19];
  }
  D.cCamera = static_cast<BYTE>(cam);
  D.cRoadLane = static_cast<BYTE>(RoadLaneOf(cam, D.cLane, true));
  const LoopMeasures m = MeasureLoopVehicle(D.cSpeed, D.cSpeed1, D.cSpeed1Dec, D.cSpeed2, D.cSpeed2Dec, D.nOccupancy1,
                                            D.nOccupancy2, lm.LOOP_INSTALL_RECT, lm.LOOP_DET_VERSION);
  D.cSpeedDeviation[0] = static_cast<BYTE>(m.deviation);
  D.cLength = static_cast<BYTE>(m.length);
  if (m.truck) D.cTruckFlag = 1;
  return D;
}

DtuInfo CViolationVehicle::AnprRecordOf(int cam, const VehicleImageSlot& e, bool lamp_if_signal_dtu,
                                        bool lane_of_all_cameras) const {
  const BYTE* d = e.bySecondDtuData;
  DtuInfo D{};
  D.cIndex = static_cast<BYTE>(e.byTriggerIndex % 10);
  D.cKind = d[0];
  D.cTriggerIndex = d[2];
  D.cLane = d[3];
  D.cSpeed = d[4];
  D.cPayload5 = d[5];
  D.cPayload6 = d[6];
  D.nOccupancy1 = (static_cast<DWORD>(d[7]) << 8) | d[8];
  D.cPayload9 = d[9];
  const int lane_mode = LaneModeOf(cam);
  if (lane_mode == 3 || lane_mode == 5 || (lamp_if_signal_dtu && d[0] == 2)) {
    D.cLampState = d[10];
    D.nRedTime = (static_cast<DWORD>(d[13]) << 8) | d[14];
  }
  D.cEnforceKind = d[11] == 3 ? 1 : d[11];
  D.cDayNight = d[12];
  D.cInOut = d[1];
  D.Object_ID = d[15];
  D.cCamera = static_cast<BYTE>(cam);
  D.cRoadLane = static_cast<BYTE>(RoadLaneOf(cam, D.cLane, lane_of_all_cameras));
  return D;
}

// ---------------------------------------------------------------------------------------
// Two images, loop trigger mode

void CViolationVehicle::DecideTwoImageLoop(int slot, int cam) {
  CLocalInfoSet& set = *m_pEnforceSet;
  const CLocalMemorySet& lm = *set.m_pLocalMemorySet;
  const VehicleImageSlot* e = QueueSlot(cam, slot);
  if (e == nullptr || cam < 0 || cam >= kDecisionCameras) return;
  char text[512];
  const int w = static_cast<int>(e->nWidth);
  const int h = static_cast<int>(e->nHeight);
  if (w < 1 || h < 1 || w > m_nPlateRecordWidth[cam] || h > m_nPlateRecordHeight[cam] ||
      static_cast<size_t>(w) * h > m_nFrameBytes || e->pImageOne == nullptr || e->pImageTwo == nullptr) {
    std::snprintf(text, sizeof(text), "Cam[%d] entry %d of %d x %d cannot be decided", cam, slot, w, h);
    WriteEnforceLog(1, 0, text);
    return;
  }
  const time_t t = e->tmImage.time;
  DecisionViewCounters& v = m_pVehicleView->Counters(cam);

  DtuInfoLoop D = LoopRecordOf(cam, *e, false);
  const int lane_mode = LaneModeOf(cam);
  struct tm tmv = {};
  const time_t tt = t;
  localtime_r(&tt, &tmv);
  D.Year = static_cast<WORD>(tmv.tm_year + 1900);
  D.cMonth = static_cast<BYTE>(tmv.tm_mon + 1);
  D.cDay = static_cast<BYTE>(tmv.tm_mday);
  D.cHour = static_cast<BYTE>(tmv.tm_hour);
  D.cMinute = static_cast<BYTE>(tmv.tm_min);
  D.cSecond = static_cast<BYTE>(tmv.tm_sec);
  D.nMilliSec = e->tmImage.millitm;

  m_pEnforceStsDlg->AddSpeedStatistics(cam, D.cSpeed);
  RotateByLaneOf(cam, D.cLane, e->pImageOne, e->pImageTwo, w, h);

  // Night test capture, day/night notice and the clock check.
  if (!NightAndClockGates(cam, D.cHour, D.cDayNight, t)) return;

  StoreTrackVolTime(cam, D.cTriggerIndex, *e);
  if (!OpenViolationRecord(cam, e->byTriggerIndex)) return;
  m_bNoPlate[cam] = 0;
  ShowVehicleStart(cam, D.cRoadLane, D.cLampState, lane_mode, D.Year, D.cMonth, D.cDay, D.cHour, D.cMinute, D.cSecond,
                   D.cIndex);
  settings::AddShared(v.nCaptureCount, 1);

  FirstPlateEnfAnprProcTwo(slot, static_cast<BYTE>(cam), 1);
  SecondPlateEnfAnprProcTwo(slot, static_cast<BYTE>(cam), 1);
  PlateWorkRecord* P3 = PlateRecord(cam, 0);
  PlateWorkRecord* P4 = PlateRecord(cam, 1);
  const int part_read = PlateTextRead(P4->szPlateText, 12) ? 1 : 0;
  platform::DebugTraceF("pRecogImage4 nPart_recog %d", part_read);
  const int ch = Height(P4->rcChars);
  const double ratio = ch != 0 ? static_cast<double>(Width(P4->rcChars)) / ch : 0.0;
  if (!PlateReadingsAgree(P3->szPlateText, P4->szPlateText, P4->pl_attr, ratio, false, false)) {
    std::memcpy(P3->szPlateText, P4->szPlateText, sizeof(P3->szPlateText));
    platform::DebugTraceF("Cam[%d] 인식 fail pRecogImage3 %s - pRecogImage4 %s", cam, TextOf(P3).c_str(),
                          TextOf(P4).c_str());
    if (lm.BMP_SAVE == 7 && m_pFileManage != nullptr) m_pFileManage->SaveJpgImageTwo_Loop(&D, P3->ppSource, 0, w, h);
    const std::string shown = P3->nFound == 0 ? std::string("xxxxxxxxxxxx") : TextOf(P3);
    ProofPictureTwo(cam, P3->nFound == 0 ? 'P' : 'O', &D, P3->rcPlate, P3, shown.c_str(), w, h);
    PlateIrisNotice(cam, P3, "IRIS_CTRL_PLATE Two - 5");
    if (P3->nFound == 0) NotFoundPlateImage_Loop(t, static_cast<BYTE>(cam), 0, &D, P3, w, h, 2);
    return;
  }

  // Image speed of the agreeing readings.
  int kind = P4->pl_attr;
  ReclassifyPlateKindByWidthTwo(P4, &kind);
  P4->pl_attr = kind;
  P3->pl_attr = kind;
  platform::DebugTraceF("Cam[%d] 최종 번호판 Type : %d", cam, kind);
  float image_speed = 0, error = 0;
  if (!TwoImageSpeed(cam, kind, *P3, *P4, D.nOccupancy1, D.cSpeed, lm.SPD_RATIO_2, &image_speed, &error)) return;
  D.fImageSpeed = image_speed;
  D.fImageSpeedRate = error;
  D.cSpeedDeviation[1] = static_cast<BYTE>(std::min(std::fabs(error), 255.0f));
  std::memcpy(P3->szPlateText, P4->szPlateText, sizeof(P3->szPlateText));
  P3->pl_attr = P4->pl_attr;

  int pw = Width(P4->rcPlate);
  const int ph = Height(P4->rcPlate);
  if (pw < 50) pw = 158;
  D.cVehicleKind = static_cast<BYTE>(P4->nFound != 0 ? ZoomLensControlTwo_Loop(static_cast<BYTE>(cam), P4->szPlateText,
                                                                                 kind, pw, ph, 2, D.cTruckFlag)
                                                     : 1);
  DecideViolationReasonTwo_Loop(static_cast<BYTE>(cam), &D);
  platform::DebugTraceF("camNo[%d] Code: %c/%d(%d), Spd: %d idx:%d cVehicleKind[%d] truck_flag[%d] find_plate[%d]",
                        cam, D.cCode, D.cEnforceKind, D.cLampState, D.cSpeed, D.cIndex, D.cVehicleKind, D.cTruckFlag,
                        P3->nFound);

  if (D.cCode == 'I') {
    settings::AddShared(v.nCaptureCount, -1);
    settings::AddShared(v.nPassCount, 1);
    settings::AddShared(v.nPassPlateCount, 1);
    settings::AddShared(v.nPassCompletePlateCount, 1);
    BlankNation(P3->szPlateText);
    m_pVehicleView->DisplayPlateNumberTwo(cam, P3, D.cVehicleKind, D.cCode, 0);
    m_pVehicleView->DisplayCaptureRateStatus(cam, pw, ph, 1);
    ProofPictureTwo(cam, 'O', &D, P3->rcPlate, P3, TextOf(P3).c_str(), w, h);
    PlateIrisNotice(cam, P3, "IRIS_CTRL_PLATE Two - 6");
    return;
  }

  m_rcPlateBox[cam] = P3->rcPlate;
  const int dev_limit = set.SPEED_DIVIATION;
  const int image_limit = set.SPEED_DIVIATION_IMAGE[0];
  auto speeding = [&]() {
    return set.OPERATION_MODE == 0 && (D.cCode == 's' || D.cCode == 'S') && D.cSpeed > set.CAR_SPEED_LIMIT &&
           D.cSpeedDeviation[0] < dev_limit && D.cSpeedDeviation[1] < image_limit;
  };
  auto file_without_plate = [&](const char* what, const char* shown) {
    D.cFileMade = 1;
    D.cVehicleKind = 1;
    if (FillViolationInfoDataTwo_Loop(static_cast<BYTE>(cam), &D, w, h, t) == 1 &&
        QueueMakeFileJob(cam, 3, D.cCode)) {
      std::snprintf(text, sizeof(text), "camNo[%d] Not Plate[%s]... %s[spd:%d]", cam, what, shown, D.cSpeed);
      WriteEnforceLog(1, t, text);
    }
  };
  if (P3->nFound == 0 && P3->pl_attr < 0) {
    NotFoundPlateImage_Loop(t, static_cast<BYTE>(cam), 0, &D, P3, w, h, 2);
    ProofPictureTwo(cam, 'P', &D, kNoPlateBox, P3, "xxxxxxxxxxxx", w, h);
    if (speeding()) {
      P3->rcPlate = kNoPlateBox;
      m_rcPlateBox[cam] = kNoPlateBox;
      file_without_plate("번호판", "not_plate");
      return;
    }
    m_bNoPlate[cam] = 1;
  } else {
    settings::AddShared(v.nPlateCount, 1);
    D.cFindPlate = 1;
    if (P3->nFound != 0 && P3->pl_attr < 0) {
      std::snprintf(text, sizeof(text), "Plate ENF ANPR proc.[tesk prof.] camNo[%d]_%c/%d find_plate[%d] pl_attr[%d]",
                    cam, D.cCode, D.cIndex, P3->nFound, P3->pl_attr);
      WriteEnforceLog(1, t, text);
    }
    BlankNation(P3->szPlateText);
    if (CheckBusPlateMisread_Loop(t, static_cast<BYTE>(cam), &D, P3, w, h) == 0) {
      PlatePicturesTwo(cam, 0, &D, P3, t, w, h);
      ProofPictureTwo(cam, 'E', &D, P3->rcPlate, P3, TextOf(P3).c_str(), w, h);
      m_pVehicleView->DisplayCaptureRateStatus(cam, pw, ph, 1);
      if (speeding()) {
        file_without_plate("오인식", TextOf(P3).c_str());
        return;
      }
      m_bNoPlate[cam] = 1;
    }
    platform::DebugTraceF("번호인식 camNo[%d] : %c/%s, idx:%d", cam, D.cCode, TextOf(P3).c_str(), D.cIndex);
  }
  FileAgreedVehicleLoop(cam, &D, w, h, t, pw, ph);
}

// The common checks and the filing of a two-image loop vehicle (its plates agree).
void CViolationVehicle::FileAgreedVehicleLoop(int cam, DtuInfoLoop* Dp, int w, int h, time_t t, int pw, int ph) {
  CLocalInfoSet& set = *m_pEnforceSet;
  const CLocalMemorySet& lm = *set.m_pLocalMemorySet;
  DtuInfoLoop& D = *Dp;
  DecisionViewCounters& v = m_pVehicleView->Counters(cam);
  PlateWorkRecord* P3 = PlateRecord(cam, 0);
  VolInfo* rec = CurrentViolationRecord(cam);
  char text[512];
  PlateIrisNotice(cam, P3, "IRIS_CTRL_PLATE Two - 7");
  const bool counted = rec != nullptr && rec->cPlateState == 'Z' && m_bNoPlate[cam] == 0;
  if (counted) settings::AddShared(v.nPendingCount, 1);
  if (D.cFindPlate == 1) m_pVehicleView->DisplayPlateNumberTwo(cam, P3, D.cVehicleKind, D.cCode, 0);
  const std::string plate = TextOf(P3);
  if (D.cSpeedDeviation[0] >= set.SPEED_DIVIATION || D.cSpeedDeviation[1] >= set.SPEED_DIVIATION_IMAGE[0]) {
    settings::AddShared(set.m_nSpeedDevCount[cam], 1);
    settings::AddShared(set.m_nSpeedDevRun[cam], 1);
    D.cFileMade = 1;
    std::snprintf(text, sizeof(text),
                  "통과정보(dv) [1] !! %03d %03d %03d %03d %03d %03d.%03d %03d.%03d %03d %03d %03d %03d 0x%02x 0x%02x "
                  "%03d %03d %03d %03d %s",
                  D.cKind, D.cInOut, D.cTriggerIndex, D.cLane, D.cSpeed, D.cSpeed1, D.cSpeed1Dec, D.cSpeed2,
                  D.cSpeed2Dec, static_cast<int>(D.nOccupancy1), static_cast<int>(D.nOccupancy2), D.cTruckFlag,
                  D.cPayload14, D.cLampState, D.cEnforceKind, D.cDayNight, static_cast<int>(D.nRedTime), D.cLength,
                  D.cSpeedDeviation[0], plate.c_str());
    WriteEnforceLog(1, t, text);
    std::snprintf(text, sizeof(text), "통과정보(dv) [1] !![%c/%d]_%d/%d = %d -> [%d/%d] idx:%d [%s]", D.cCode, D.cSpeed,
                  settings::LoadShared(set.m_nSpeedDevCount[cam]), settings::LoadShared(set.m_nSpeedDevRun[cam]),
                  D.cSpeed2, D.cSpeedDeviation[0], set.SPEED_DIVIATION, D.cIndex, plate.c_str());
    WriteEnforceLog(1, t, text);
    std::snprintf(text, sizeof(text), "통과정보(dv) [1] !![%5.1f/%d] idx:%d [%s]", static_cast<double>(D.fImageSpeed),
                  D.cSpeedDeviation[1], D.cIndex, plate.c_str());
    WriteEnforceLog(1, t, text);
    PlatePicturesTwo(cam, 0, &D, P3, t, w, h);
    ProofPictureTwo(cam, 'D', &D, P3->rcPlate, P3, "xxxxxxxxxxxx", w, h);
    settings::AddShared(v.nDeviationCount, 1);
    if (rec != nullptr) {
      rec->cReason = 'X';
      rec->cSpeedOver = 'X';
    }
    if (counted) settings::AddShared(v.nPendingCount, -1);
    m_pVehicleView->DisplayCaptureRateStatus(cam, 0, 0, 1);
    return;
  }
  if (lm.USED_VALIDITY_PLATE == 1 && (P3->rcPlate.x0 < lm.VALIDITY_PLATE_LEFT || P3->rcPlate.x1 > lm.VALIDITY_PLATE_RIGHT ||
                                      P3->rcPlate.y1 > lm.VALIDITY_PLATE_BTN)) {
    settings::AddShared(v.nPositionDeleteCount, 1);
    NotFoundPlateImage_Loop(t, static_cast<BYTE>(cam), 1, &D, P3, w, h, 2);
    PlatePicturesTwo(cam, 0, &D, P3, t, w, h);
    ProofPictureTwo(cam, 'R', &D, P3->rcPlate, P3, plate.c_str(), w, h);
    std::snprintf(text, sizeof(text), "camNo[%d] 좌표[DEL] = %s[%d/%d/%d] idx:%d", cam, plate.c_str(),
                  lm.VALIDITY_PLATE_LEFT, lm.VALIDITY_PLATE_RIGHT, lm.VALIDITY_PLATE_BTN, D.cIndex);
    WriteEnforceLog(1, t, text);
    if (counted) settings::AddShared(v.nPendingCount, -1);
    m_pVehicleView->DisplayCaptureRateStatus(cam, 0, 0, 1);
    return;
  }
  settings::StoreShared(set.m_nSpeedDevRun[cam], 0);
  if (D.cCode == 'V') {
    D.cFileMade = 1;
    if (FillViolationInfoDataTwo_Loop(static_cast<BYTE>(cam), &D, w, h, t) != 1) return;
    m_pVehicleView->DisplayCaptureRateStatus(cam, pw, ph, 1);
    std::snprintf(text, sizeof(text), "신호위반 대상 차량[%s/%d]_idx:%d_%c, Signal[%x]", plate.c_str(),
                  rec->LocalAddress[1], rec->LocalAddress[4], rec->cReason, D.cLampState);
    WriteEnforceLog(settings::LoadShared(set.nNightMode[cam]) == 1 ? 1 : 0, t, text);
    SendMain(WM_DECISION_TRACK_41A, kSignalResult, cam * 100 + D.cIndex);
    ProofPictureTwo(cam, 'O', &D, P3->rcPlate, P3, plate.c_str(), w, h);
    if (!(P3->nFound == 0 && P3->pl_attr < 0)) PlatePicturesTwo(cam, 'A', &D, P3, t, w, h);
    return;
  }
  char code = D.cCode;
  const int verdict = CheckVehicleLengthClassTwo_Loop(static_cast<BYTE>(cam), t, &D, &code, P3);
  if (verdict == 0) {
    D.cCode = code;
    DecrementIfPositive(v.nCaptureCount);
    DecrementIfPositive(v.nPlateCount);
    DecrementIfPositive(v.nPendingCount);
    m_pVehicleView->DisplayCaptureRateStatus(cam, pw, ph, 1);
    PlatePicturesTwo(cam, 'A', &D, P3, t, w, h);
    return;
  }
  if (code == 'S' && set.CAR_SPEED_LIMIT == set.TRUCK_SPEED_LIMIT) code = 's';
  if (lm.bDebugView == 1) {
    std::snprintf(text, sizeof(text), "Reason : %c -> %c, idx:%d[%s]", D.cCode, code, D.cIndex, plate.c_str());
    WriteEnforceLog(0, t, text);
  }
  D.cCode = code;
  D.cFileMade = 1;
  if (FillViolationInfoDataTwo_Loop(static_cast<BYTE>(cam), &D, w, h, t) == 1 && QueueMakeFileJob(cam, 2, code)) {
    m_pVehicleView->DisplayCaptureTitle(cam, 3, FilingTitle(code));
  }
  ProofPictureTwo(cam, 'O', &D, P3->rcPlate, P3, plate.c_str(), w, h);
  PlatePicturesTwo(cam, 'A', &D, P3, t, w, h);
  m_pVehicleView->DisplayCaptureRateStatus(cam, pw, ph, 1);
}

// ---------------------------------------------------------------------------------------
// Steps shared by the two-image forms

void CViolationVehicle::RotateByLaneOf(int cam, int dtu_lane, const BYTE* first, const BYTE* second, int w, int h) {
  const size_t bytes = static_cast<size_t>(w) * h;
  std::memset(m_pWorkImage1[cam], 0, bytes);
  std::memset(m_pWorkImage2[cam], 0, bytes);
  const float angle = LaneRotationAngleFor(cam, dtu_lane);
  if (angle != 0.0f) {
    TxRotate(first, w, h, 8, m_pWorkImage1[cam], angle);
    if (second != nullptr) TxRotate(second, w, h, 8, m_pWorkImage2[cam], angle);
  } else {
    std::memcpy(m_pWorkImage1[cam], first, bytes);
    if (second != nullptr) std::memcpy(m_pWorkImage2[cam], second, bytes);
  }
}

bool CViolationVehicle::NightAndClockGates(int cam, int hour, int day_night, time_t t) {
  CLocalInfoSet& set = *m_pEnforceSet;
  CLocalMemorySet& lm = *set.m_pLocalMemorySet;
  char text[160];
  if (lm.VEHICLE_CAPTURE[1] > 0 && hour == lm.VEHICLE_CAPTURE[0]) {
    if (lm.VEHICLE_CAPTURE[1] != 9 && (lm.nNightVolCount > 0 || lm.NIGHT_VOL_VEHICLE > 0)) {
      lm.VEHICLE_CAPTURE[1] = 0;
      lm.SaveVehicleCapture();
      return false;
    }
    PostMain(WM_DECISION_MAIN_410, 207, cam);
  }
  if (set.OPERATION_MODE == 0 && settings::LoadShared(set.nNightMode[cam]) == 1 && day_night == 0) {
    std::snprintf(text, sizeof(text), "통과차량 [%d] 주야간 모드[%d]", cam, day_night);
    WriteEnforceLog(1, t, text);
    PostMain(WM_DECISION_MAIN_410, 248, day_night);
  }
  if (set.OPERATION_MODE == 0 && set.QMWB_TEST_MODE == 0 && set.SINULATION_MODE == 0 && set.AUTO_TIME_CHECK == 1 &&
      settings::LoadShared(set.nOperationAllowed) == 0) {
    m_pVehicleView->DisplayText(5, 100, " 현재시간 수신상태 확인[단속 안함?] !!! ", 12, 2);
    return false;
  }
  return true;
}

void CViolationVehicle::ShowVehicleStart(int cam, int road_lane, int lamp, int lane_mode, int year, int month, int day,
                                         int hour, int minute, int second, int slot) {
  char text[128];
  m_pEnforceStsDlg->SetMessageText(cam, "");
  std::snprintf(text, sizeof(text), "%d/%02d/%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
  m_pEnforceStsDlg->SetTimeTextOne(text);
  std::snprintf(text, sizeof(text), "L%d", road_lane);
  m_pEnforceStsDlg->SetLaneText(cam, text);
  if (lane_mode == 3 || lane_mode == 5) {
    static const char* const kLamps[] = {"직진신호", "황색신호", "좌회전신호", "우회전신호", "적색신호", "동시신호(직/좌)"};
    const int k = m_pMakeViolationFile != nullptr ? m_pMakeViolationFile->GetLaneFileKind(static_cast<BYTE>(lamp)) : 0;
    std::snprintf(text, sizeof(text), "L%d [%s] ", road_lane, k >= 1 && k <= 6 ? kLamps[k - 1] : "Lamp Error");
    m_pEnforceStsDlg->SetLaneText(cam, text);
  }
  if (m_pEnforceSet->THIS_PROGRAM_KIND == 1 && MainWindow() != nullptr) {
    SendNotice(MainWindow(), WM_DECISION_TRACK_41A, kRedLightVehicle, cam * 100 + slot);
  }
}

bool CViolationVehicle::TwoImageSpeed(int cam, int kind, const PlateWorkRecord& first, const PlateWorkRecord& second,
                                      DWORD occupancy_ms, int speed, float spd_ratio, float* image_speed,
                                      float* error) {
  char text[160];
  if (kind < 0 || kind >= 20) {
    std::snprintf(text, sizeof(text), "Cam[%d] plate kind %d has no geometry: vehicle not filed", cam, kind);
    WriteEnforceLog(1, 0, text);
    return false;
  }
  TwoCutTravel tr;
  if (!CalcTwoCutTravelOf(cam, 0.62f, 1.0f, 5.1f, 6.3f, PlateKindGeometry[kind], first, second, &tr)) return false;
  float v = 0;
  if (!ImageSpeedOf(cam, spd_ratio, tr.travelCorrected, occupancy_ms * 0.001, &v)) return false;
  if (speed <= 0) {
    std::snprintf(text, sizeof(text), "Cam[%d] speed 0: image speed error cannot be measured, vehicle not filed", cam);
    WriteEnforceLog(1, 0, text);
    return false;
  }
  *image_speed = v;
  *error = (v - static_cast<float>(speed)) / static_cast<float>(speed) * 100.0f;
  if (!std::isfinite(*error)) return false;
  platform::DebugTraceF("Second Dp:%4.1fm -> Dc:%4.1fm", static_cast<double>(tr.travel),
                        static_cast<double>(tr.travelCorrected));
  platform::DebugTraceF("Second 실제속도:%5.1f K 측정속도:%5.1f K 속도오차:%3.1f", static_cast<double>(speed),
                        static_cast<double>(v), static_cast<double>(*error));
  return true;
}

// ---------------------------------------------------------------------------------------
// Two images, ANPR trigger mode

bool CViolationVehicle::ApplyRadarSpeed(int cam, DtuInfo* D, bool* over_limit, bool truncate, const char* form) {
  CLocalInfoSet& set = *m_pEnforceSet;
  char text[256];
  const RadarProcessInfo* block = nullptr;
  if (e_RadarProcessMMF != nullptr && m_hRadarProcessInfo != nullptr &&
      static_cast<size_t>(cam + 1) * sizeof(RadarProcessInfo) <= m_hRadarProcessInfo->nSize) {
    block = &e_RadarProcessMMF[cam];
  }
  const RadarSpeed r = DetermineRadarSpeed(block, D->Object_ID, cam, set, truncate);
  switch (r.verdict) {
    case RadarVerdict::kAccepted:
      break;
    case RadarVerdict::kBadSampleCount:
      std::snprintf(text, sizeof(text), "[ANPR2]%s DtuInfo.Object_ID[%d] nRadar_Object_count[%d] out of 1-100 check",
                    form, D->Object_ID, r.count);
      WriteEnforceLog(1, 0, text);
      return false;
    case RadarVerdict::kSingleSample:
      std::snprintf(text, sizeof(text), "[ANPR2]%s DtuInfo.Object_ID[%d] nRadar_Object_ID[%d] nRadar_Object_count[%d] tidx[%d] check",
                    form, D->Object_ID, r.record_id, r.count, D->cTriggerIndex);
      WriteEnforceLog(1, 0, text);
      return false;
    case RadarVerdict::kObjectMismatch:
      std::snprintf(text, sizeof(text), "[ANPR2]%s DtuInfo.Object_ID[%d] nRadar_Object_ID[%d] check", form,
                    D->Object_ID, r.record_id);
      WriteEnforceLog(1, 0, text);
      return false;
    case RadarVerdict::kNoFirstSpeed:  // no ratio: any change is too large
    case RadarVerdict::kChangeTooLarge:
      std::snprintf(text, sizeof(text),
                    "[ANPR2]%s tdix[%d] speed [%d/%d/%6.2f/%6.2f] div[%6.2fkm][%d%%] diff[%6.2fkm][%6.2f%%] check", form,
                    D->cTriggerIndex, D->cSpeed, D->cSpeed, static_cast<double>(r.start_speed),
                    static_cast<double>(r.end_speed), static_cast<double>(r.allowed), r.allowed_percent,
                    static_cast<double>(r.change), static_cast<double>(r.change_percent));
      WriteEnforceLog(1, 0, text);
      settings::AddShared(set.m_nRadarCheckCount[cam], 1);
      std::snprintf(text, sizeof(text), "[ANPR2]%s tidx[%d] enf_speed[%d/%d] check", form, D->cTriggerIndex,
                    D->cSpeed, set.CAR_SPEED_LIMIT);
      WriteEnforceLog(1, 0, text);
      return false;
    default:
      std::snprintf(text, sizeof(text), "[ANPR2]%s tidx[%d] Avg speed [%6.2f/%6.2f/%6.2f/%6.2f] check", form,
                    D->cTriggerIndex, static_cast<double>(r.avg_ends), static_cast<double>(r.avg_all),
                    static_cast<double>(r.start_speed), static_cast<double>(r.avg_section));
      WriteEnforceLog(1, 0, text);
      return false;
  }
  D->cSpeed = static_cast<BYTE>(r.speed);
  const int limit = set.THIS_PROGRAM_KIND == 2 ? set.TRUCK_SPEED_LIMIT : set.CAR_SPEED_LIMIT;
  if ((set.THIS_PROGRAM_KIND == 1 || set.THIS_PROGRAM_KIND == 2) && r.speed + 1 >= limit) *over_limit = true;
  D->fRadarPos0 = r.start_dist;
  D->fRadarPosLast = r.count == 1 ? 0.0f : r.end_dist;
  D->fRadarSpeed0 = r.start_speed;
  D->fRadarSpeedLast = r.count == 1 ? 0.0f : r.end_speed;
  D->nRadarCount = static_cast<DWORD>(r.count);
  D->fRadarSpeedRatio = r.change_percent;
  if (set.m_pLocalMemorySet->RADAR_INFO_SAVE == 1) {
    std::snprintf(text, sizeof(text), "%04d/%02d/%02d,%02d:%02d:%02d:%03d, %d, %6.2f, %6.2f, %6.2f, %6.2f, %03d, %d",
                  D->Year, D->cMonth, D->cDay, D->cHour, D->cMinute, D->cSecond, D->nMilliSec, D->cRoadLane,
                  static_cast<double>(r.start_dist), static_cast<double>(r.end_dist),
                  static_cast<double>(r.start_speed), static_cast<double>(r.end_speed), r.speed, r.count);
    AppendAanlysisInfoRadar2Csv(1, text);
  }
  return true;
}

void CViolationVehicle::DecideTwoImageAnpr(int slot, int cam) {
  CLocalInfoSet& set = *m_pEnforceSet;
  const CLocalMemorySet& lm = *set.m_pLocalMemorySet;
  const VehicleImageSlot* e = QueueSlot(cam, slot);
  if (e == nullptr || cam < 0 || cam >= kDecisionCameras) return;
  char text[512];
  const time_t t = e->tmImage.time;
  if (settings::LoadShared(set.m_bAnprStarted[cam]) == 0) {
    settings::StoreShared(set.m_bAnprStarted[cam], 1);
    std::snprintf(text, sizeof(text), "[ANPR]EnforcementByPassingVehicleTwo_2Cut Init!! [%d] [Trig: %d] nPass_3M[%d]",
                  cam, e->byTriggerIndex, 1);
    WriteEnforceLog(1, t, text);
    return;
  }
  const int w = static_cast<int>(e->nWidth);
  const int h = static_cast<int>(e->nHeight);
  if (w < 1 || h < 1 || w > m_nPlateRecordWidth[cam] || h > m_nPlateRecordHeight[cam] ||
      static_cast<size_t>(w) * h > m_nFrameBytes || e->pImageOne == nullptr || e->pImageTwo == nullptr) {
    std::snprintf(text, sizeof(text), "Cam[%d] entry %d of %d x %d cannot be decided", cam, slot, w, h);
    WriteEnforceLog(1, t, text);
    return;
  }
  DecisionViewCounters& v = m_pVehicleView->Counters(cam);
  DtuInfo D = AnprRecordOf(cam, *e, false, false);
  const int lane_mode = LaneModeOf(cam);
  {
    const RecordTime rt = RecordTimeFromText(e->szDtuTime);
    D.Year = static_cast<WORD>(rt.year);
    D.cMonth = static_cast<BYTE>(rt.month);
    D.cDay = static_cast<BYTE>(rt.day);
    D.cHour = static_cast<BYTE>(rt.hour);
    D.cMinute = static_cast<BYTE>(rt.minute);
    D.cSecond = static_cast<BYTE>(rt.second);
    D.nMilliSec = static_cast<WORD>(rt.millis);
  }
  bool over = false;
  const int limit = set.THIS_PROGRAM_KIND == 2 ? set.TRUCK_SPEED_LIMIT : set.CAR_SPEED_LIMIT;
  if ((set.THIS_PROGRAM_KIND == 1 || set.THIS_PROGRAM_KIND == 2) && D.cSpeed + 1 >= limit) over = true;

  m_pEnforceStsDlg->AddSpeedStatistics(cam, D.cSpeed);
  RotateByLaneOf(cam, D.cLane, e->pImageOne, e->pImageTwo, w, h);
  if (!NightAndClockGates(cam, D.cHour, D.cDayNight, t)) return;
  StoreTrackVolTime(cam, D.cTriggerIndex, *e);
  if (!OpenViolationRecord(cam, e->byTriggerIndex)) return;
  m_bNoPlate[cam] = 0;
  ShowVehicleStart(cam, D.cRoadLane, D.cLampState, lane_mode, D.Year, D.cMonth, D.cDay, D.cHour, D.cMinute, D.cSecond,
                   D.cIndex);
  settings::AddShared(v.nCaptureCount, 1);
  if (set.SINULATION_MODE == 0 &&
      !ApplyRadarSpeed(cam, &D, &over, set.OPERATION_MODE == 0 && lm.DEBUG_LOG_CHECK == 1, "_2Cut")) {
    return;
  }

  // Plates, agreement and direction.
  FirstPlateEnfAnprProcTwo(slot, static_cast<BYTE>(cam), 1);
  SecondPlateEnfAnprProcTwo(slot, static_cast<BYTE>(cam), 1);
  PlateWorkRecord* P3 = PlateRecord(cam, 0);
  PlateWorkRecord* P4 = PlateRecord(cam, 1);
  const int part_read = PlateTextRead(P4->szPlateText, P4->pl_attr == 19 ? 13 : 12) ? 1 : 0;
  const int ch = Height(P4->rcChars);
  const double ratio = ch != 0 ? static_cast<double>(Width(P4->rcChars)) / ch : 0.0;
  const bool same =
      PlateReadingsAgree(P3->szPlateText, P4->szPlateText, P4->pl_attr, ratio, set.OPERATION_MODE == 0, true);
  const int direction = P3->rcPlate.y0 - P4->rcPlate.y0;
  std::snprintf(text, sizeof(text), "Cam[%d] X1[%d] X2[%d] Direct[%d]%s", cam, P3->rcPlate.y0, P4->rcPlate.y0, direction,
                direction < 0 ? "" : " check");
  WriteEnforceLog(1, t, text);
  if (direction >= 0) return;
  int find_test_car = 0;
  if (set.OPERATION_MODE == 0 && set.TEST_CAR_INFO_USED == 1) find_test_car = FindRegisteredTestCar(P3->szPlateText);
  if (!same) {
    platform::DebugTraceF("Cam[%d] 인식 fail pRecogImage3 %s - pRecogImage4 %s", cam, TextOf(P3).c_str(),
                          TextOf(P4).c_str());
    if (set.QMWB_TEST_MODE == 1 && !FileDisagreeingReadings(cam, &D, find_test_car, w, h, t)) return;
    if (lm.BMP_SAVE == 7 && m_pFileManage != nullptr) m_pFileManage->SaveJpgImageTwo(&D, P3->ppSource, 0, w, h);
    PlateIrisNotice(cam, P3, "IRIS_CTRL_PLATE Two - 8");
    if (P3->nFound == 0) NotFoundPlateImage(t, static_cast<BYTE>(cam), 0, &D, P3, w, h, 2);
    return;
  }
  int kind = P4->pl_attr;
  ReclassifyPlateKindByWidthTwo(P4, &kind);
  P4->pl_attr = kind;
  P3->pl_attr = kind;
  float image_speed = 0, error = 0;
  if (!TwoImageSpeed(cam, kind, *P3, *P4, D.nOccupancy1, D.cSpeed, lm.SPD_RATIO_2, &image_speed, &error)) return;
  D.fImageSpeed = image_speed;
  D.fImageSpeedRate = error;
  AppendAanlysisEnf2Csv(cam, D, D.cRoadLane, TextOf(P3).c_str());
  std::memcpy(P3->szPlateText, P4->szPlateText, sizeof(P3->szPlateText));
  P3->pl_attr = P4->pl_attr;

  // Filing.
  const int div = decision::ImageToleranceBand(D.cSpeed, set.SPEED_DIVIATION_IMAGE[0], set.FILE_DIVIATION_IMAGE);
  D.cSpeedDeviation = static_cast<BYTE>(std::min(std::fabs(D.fImageSpeedRate), 255.0f));
  platform::DebugTraceF("cam[1] 평균속도[%d] 영상속도[%5.3f] ( div[%d] - [%d] )", D.cSpeed,
                        static_cast<double>(D.fImageSpeed), D.cSpeedDeviation, div);
  int pw = Width(P4->rcPlate);
  const int ph = Height(P4->rcPlate);
  if (pw < 50) pw = 158;
  int zr = 1;
  if (P4->nFound != 0) {
    zr = ZoomLensControlTwo(static_cast<BYTE>(cam), P4->szPlateText, P4->pl_attr, pw, ph, 2);
    D.cVehicleKind = static_cast<BYTE>(zr);
    D.cTruckFlag = zr >= 3 && zr <= 5 ? 1 : 0;
  }
  DecideViolationReasonTwo(static_cast<BYTE>(cam), &D, find_test_car);
  const plate::PixelRect chosen = set.ENFORCE_IMAGE == 2 ? P4->rcPlate : P3->rcPlate;
  if (D.cCode == 'I') {
    settings::AddShared(v.nCaptureCount, -1);
    settings::AddShared(v.nPassCount, 1);
    BlankNation(P3->szPlateText);
    settings::AddShared(v.nPassPlateCount, 1);
    if (part_read == 1) {
      settings::AddShared(v.nPassCompletePlateCount, 1);
      m_pVehicleView->DisplayPlateNumberTwo(cam, P3, zr, D.cCode, 0);
    }
    m_pVehicleView->DisplayCaptureRateStatus(cam, pw, ph, 1);
    ProofPictureTwo(cam, 'O', &D, chosen, set.ENFORCE_IMAGE == 2 ? P4 : P3, TextOf(P3).c_str(), w, h);
    PlateIrisNotice(cam, P3, "IRIS_CTRL_PLATE Two - 9");
    if (set.OPERATION_MODE == 0 && set.TEST_CAR_INFO_USED == 1 && find_test_car == 1) {
      D.cCode = 'Y';
      D.cFileMade = 1;
      D.cFindPlate = static_cast<BYTE>(part_read);
      m_bNoPlate[cam] = part_read == 1 ? 0 : 1;
      m_rcPlateBox[cam] = chosen;
      if (FillViolationInfoDataTwo(static_cast<BYTE>(cam), &D, w, h, t) == 1 && QueueMakeFileJob(cam, 9, 'Y')) {
        m_pVehicleView->DisplayCaptureTitle(cam, 3, " [ 정밀점검 차량 ]");
      }
      m_pVehicleView->DisplayPlateNumberTwo(cam, P3, zr, 'Y', 0);
    }
    return;
  }
  m_rcPlateBox[cam] = chosen;
  auto filing = [&]() {
    return set.OPERATION_MODE == 0 && (D.cCode == 's' || D.cCode == 'S') && D.cSpeed > set.CAR_SPEED_LIMIT &&
           D.cSpeedDeviation < div;
  };
  auto file_without_plate = [&](const char* what, const std::string& shown) {
    D.cFileMade = 1;
    D.cVehicleKind = 1;
    if (FillViolationInfoDataTwo(static_cast<BYTE>(cam), &D, w, h, t) == 1 && QueueMakeFileJob(cam, 3, D.cCode)) {
      std::snprintf(text, sizeof(text), "camNo[%d] Not Plate[%s]... %s[spd:%d]", cam, what, shown.c_str(), D.cSpeed);
      WriteEnforceLog(1, t, text);
    }
  };
  if (P3->nFound == 0 && P3->pl_attr < 0) {
    NotFoundPlateImage(t, static_cast<BYTE>(cam), 0, &D, P3, w, h, 2);
    ProofPictureTwo(cam, 'P', &D, kNoPlateBox, set.ENFORCE_IMAGE == 2 ? P4 : P3, "xxxxxxxxxxxx", w, h);
    if (filing()) {
      P3->rcPlate = kNoPlateBox;
      m_rcPlateBox[cam] = kNoPlateBox;
      file_without_plate("번호판", "not_plate");
      return;
    }
    m_bNoPlate[cam] = 1;
  } else {
    settings::AddShared(v.nPlateCount, 1);
    D.cFindPlate = 1;
    if (P3->nFound != 0 && P3->pl_attr < 0) {
      std::snprintf(text, sizeof(text), "Plate ENF ANPR proc.[tesk prof.] camNo[%d]_%c/%d find_plate[%d] pl_attr[%d]",
                    cam, D.cCode, D.cIndex, P3->nFound, P3->pl_attr);
      WriteEnforceLog(1, t, text);
    }
    BlankNation(P3->szPlateText);
    if (part_read == 0) {
      if (PlateNumberPartRecognize(t, static_cast<BYTE>(cam), &D, P3, w, h, 0) == 0) {
        ProofPictureTwo(cam, 'N', &D, chosen, set.ENFORCE_IMAGE == 2 ? P4 : P3, TextOf(P3).c_str(), w, h);
        m_pVehicleView->DisplayCaptureRateStatus(cam, pw, ph, 1);
        if (filing()) {
          file_without_plate("부분인식", TextOf(P3));
          return;
        }
      }
      m_bNoPlate[cam] = 1;
    } else if (CheckBusPlateMisread(t, static_cast<BYTE>(cam), &D, P3, w, h) == 0) {
      PlatePicturesTwo(cam, 0, &D, P3, t, w, h);
      ProofPictureTwo(cam, 'E', &D, chosen, set.ENFORCE_IMAGE == 2 ? P4 : P3, TextOf(P3).c_str(), w, h);
      m_pVehicleView->DisplayCaptureRateStatus(cam, pw, ph, 1);
      if (filing()) {
        file_without_plate("오인식", TextOf(P3));
        return;
      }
      m_bNoPlate[cam] = 1;
    }
  }

  // Common checks.
  PlateIrisNotice(cam, P3, "IRIS_CTRL_PLATE Two - 10");
  VolInfo* rec = CurrentViolationRecord(cam);
  const bool counted = rec != nullptr && rec->cPlateState == 'Z' && m_bNoPlate[cam] == 0;
  if (counted) settings::AddShared(v.nPendingCount, 1);
  if (D.cFindPlate == 1) m_pVehicleView->DisplayPlateNumberTwo(cam, P3, zr, D.cCode, 0);
  const std::string plate = TextOf(P3);
  if (D.cSpeedDeviation >= div) {
    if (D.cSpeed >= 10 && D.cSpeed < 40) settings::AddShared(m_nDeviationBandCount[cam][(D.cSpeed - 10) / 10], 1);
    settings::AddShared(set.m_nSpeedDevCount[cam], 1);
    settings::AddShared(set.m_nSpeedDevRun[cam], 1);
    D.cFileMade = 1;
    std::snprintf(text, sizeof(text), "통과정보(dv) [1] !![%c/%d/%5.1f/%3.1f/%d]_%d/%d idx:%d cCarKind[%d] truck[%d][%s]",
                  D.cCode, D.cSpeed, static_cast<double>(D.fImageSpeed), static_cast<double>(D.fImageSpeedRate),
                  D.cSpeedDeviation, settings::LoadShared(set.m_nSpeedDevCount[cam]),
                  settings::LoadShared(set.m_nSpeedDevRun[cam]), D.cIndex, zr, D.cTruckFlag, plate.c_str());
    WriteEnforceLog(1, t, text);
    PlatePicturesTwo(cam, 0, &D, P3, t, w, h);
    ProofPictureTwo(cam, 'D', &D, chosen, set.ENFORCE_IMAGE == 2 ? P4 : P3, "xxxxxxxxxxxx", w, h);
    settings::AddShared(v.nDeviationCount, 1);
    if (rec != nullptr) {
      rec->cReason = 'X';
      rec->cSpeedOver = 'X';
    }
    if (counted) settings::AddShared(v.nPendingCount, -1);
    m_pVehicleView->DisplayCaptureRateStatus(cam, 0, 0, 1);
    return;
  }
  if (lm.USED_VALIDITY_PLATE == 1 && (P3->rcPlate.x0 < lm.VALIDITY_PLATE_LEFT || P3->rcPlate.x1 > lm.VALIDITY_PLATE_RIGHT ||
                                      P3->rcPlate.y1 > lm.VALIDITY_PLATE_BTN)) {
    settings::AddShared(v.nPositionDeleteCount, 1);
    NotFoundPlateImage(t, static_cast<BYTE>(cam), 1, &D, P3, w, h, 2);
    PlatePicturesTwo(cam, 0, &D, P3, t, w, h);
    ProofPictureTwo(cam, 'R', &D, chosen, set.ENFORCE_IMAGE == 2 ? P4 : P3, plate.c_str(), w, h);
    std::snprintf(text, sizeof(text), "camNo[%d] 좌표[DEL] = %s[%d/%d/%d] idx:%d", cam, plate.c_str(),
                  lm.VALIDITY_PLATE_LEFT, lm.VALIDITY_PLATE_RIGHT, lm.VALIDITY_PLATE_BTN, D.cIndex);
    WriteEnforceLog(1, t, text);
    if (counted) settings::AddShared(v.nPendingCount, -1);
    m_pVehicleView->DisplayCaptureRateStatus(cam, 0, 0, 1);
    return;
  }
  settings::StoreShared(set.m_nSpeedDevRun[cam], 0);
  if (D.cCode == 'V') {
    D.cFileMade = 1;
    if (FillViolationInfoDataTwo(static_cast<BYTE>(cam), &D, w, h, t) != 1) return;
    m_pVehicleView->DisplayCaptureRateStatus(cam, pw, ph, 1);
    std::snprintf(text, sizeof(text), "신호위반 대상 차량[%s/%d]_idx:%d_%c, Signal[%x]", plate.c_str(),
                  rec->LocalAddress[1], rec->LocalAddress[4], rec->cReason, D.cLampState);
    WriteEnforceLog(D.cLampState == 1 || D.cLampState == 4 || D.cLampState == 5 ? 1 : 0, t, text);
    SendMain(WM_DECISION_TRACK_41A, kSignalResult, cam * 100 + D.cIndex);
    ProofPictureTwo(cam, 'O', &D, chosen, set.ENFORCE_IMAGE == 2 ? P4 : P3, plate.c_str(), w, h);
    if (!(P3->nFound == 0 && P3->pl_attr < 0)) PlatePicturesTwo(cam, 'A', &D, P3, t, w, h);
    return;
  }
  char code = D.cCode;
  if (CheckVehicleClassTargetTwo(static_cast<BYTE>(cam), t, &D, &code, P3) == 0) {
    D.cCode = code;
    DecrementIfPositive(v.nCaptureCount);
    DecrementIfPositive(v.nPlateCount);
    DecrementIfPositive(v.nPendingCount);
    m_pVehicleView->DisplayCaptureRateStatus(cam, pw, ph, 1);
    PlatePicturesTwo(cam, 'A', &D, P3, t, w, h);
    return;
  }
  if (code == 'S' && set.CAR_SPEED_LIMIT == set.TRUCK_SPEED_LIMIT) code = 's';
  D.cCode = code;
  D.cFileMade = 1;
  if (FillViolationInfoDataTwo(static_cast<BYTE>(cam), &D, w, h, t) == 1 && QueueMakeFileJob(cam, 2, code)) {
    m_pVehicleView->DisplayCaptureTitle(cam, 3, FilingTitle(code));
  }
  ProofPictureTwo(cam, 'O', &D, chosen, set.ENFORCE_IMAGE == 2 ? P4 : P3, plate.c_str(), w, h);
  PlatePicturesTwo(cam, 'A', &D, P3, t, w, h);
  m_pVehicleView->DisplayCaptureRateStatus(cam, pw, ph, 1);
}

// In the test mode a vehicle whose two readings disagree is still filed: a speeding car
// as one without a plate (kind 3), a signal violation through the main window. False when
// the vehicle ends here (signal violations).
bool CViolationVehicle::FileDisagreeingReadings(int cam, DtuInfo* Dp, int find_test_car, int w, int h, time_t t) {
  CLocalInfoSet& set = *m_pEnforceSet;
  DtuInfo& D = *Dp;
  PlateWorkRecord* P3 = PlateRecord(cam, 0);
  PlateWorkRecord* P4 = PlateRecord(cam, 1);
  DecideViolationReasonTwo(static_cast<BYTE>(cam), &D, find_test_car);
  D.cFileMade = 1;
  m_bNoPlate[cam] = 1;
  int k = 1;
  const PlateWorkRecord* used = P3->nFound != 0 ? P3 : (P4->nFound != 0 ? P4 : nullptr);
  if (used != nullptr) {
    D.cFindPlate = 1;
    int uw = Width(used->rcPlate);
    if (uw < 50) uw = 158;
    k = ZoomLensControlTwo(static_cast<BYTE>(cam), used->szPlateText, used->pl_attr, uw, Height(used->rcPlate), 2);
  }
  D.cVehicleKind = static_cast<BYTE>(k);
  if (k == 1 || k == 2) D.cTruckFlag = 0;
  if (k >= 3 && k <= 5) D.cTruckFlag = 1;
  const PlateWorkRecord* chosen = set.ENFORCE_IMAGE == 2 ? P4 : P3;
  m_rcPlateBox[cam] = chosen->rcPlate;
  BlankNation(P3->szPlateText);
  if (m_pFileManage != nullptr) {
    m_pFileManage->SaveProofJpgImageTwo(m_szProofPath[cam], 'P', &D, chosen->rcPlate.x0, chosen->rcPlate.y0,
                                        chosen->rcPlate.x1, chosen->rcPlate.y1, chosen->ppSource, "xxxxxxxxxxxx",
                                        chosen->pl_attr, w, h);
  }
  if (D.cSpeed >= set.CAR_SPEED_LIMIT && (D.cCode == 's' || D.cCode == 'S')) {
    if (FillViolationInfoDataTwo(static_cast<BYTE>(cam), &D, w, h, t) == 1 && QueueMakeFileJob(cam, 3, D.cCode) &&
        set.m_pLocalMemorySet->bDebugView == 1) {
      char text[96];
      std::snprintf(text, sizeof(text), "Not Plate[번호판]... %s[spd:%d]", "not_plate", D.cSpeed);
      WriteEnforceLog(1, t, text);
    }
    return true;
  }
  if (D.cCode == 'V' || D.cCode == 'v') {
    if (FillViolationInfoDataTwo(static_cast<BYTE>(cam), &D, w, h, t) == 1) {
      SendMain(WM_DECISION_TRACK_41A, kSignalResult, cam * 100 + D.cIndex);
    }
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Stop-line capture

void CViolationVehicle::DecideStopLine(int slot, int cam) {
  CLocalInfoSet& set = *m_pEnforceSet;
  const VehicleImageSlot* e = QueueSlot(cam, slot);
  if (e == nullptr || cam < 0 || cam >= kDecisionCameras) return;
  char text[256];
  const time_t t = e->tmImage.time;
  if (settings::LoadShared(set.m_bAnprStarted[cam]) == 0) {
    settings::StoreShared(set.m_bAnprStarted[cam], 1);
    std::snprintf(text, sizeof(text), "[ANPR]StopLineCaptureImageTwo Init!! [%d] [Trig: %d] nPass_3M[%d]", cam,
                  e->byTriggerIndex, 1);
    WriteEnforceLog(1, t, text);
    return;
  }
  const int w = static_cast<int>(e->nWidth);
  const int h = static_cast<int>(e->nHeight);
  if (w < 1 || h < 1 || static_cast<size_t>(w) * h > m_nFrameBytes || e->pImageOne == nullptr) return;
  const float angle = LaneRotationAngle(cam);
  std::memset(m_pWorkImage1[cam], 0, static_cast<size_t>(w) * h);
  if (angle != 0.0f) {
    TxRotate(e->pImageOne, w, h, 8, m_pWorkImage1[cam], angle);
  } else {
    std::memcpy(m_pWorkImage1[cam], e->pImageOne, static_cast<size_t>(w) * h);
  }
  FirstPlateEnfAnprProcAltTwo(slot, static_cast<BYTE>(cam), 1);
  PlateWorkRecord* P3 = PlateRecord(cam, 0);
  const int n = P3->pl_attr == 19 ? 13 : 12;
  const int part_read = PlateTextRead(P3->szPlateText, n) ? 1 : 0;
  int recog = 0;
  if (P3->nFound != 0) {
    BlankNation(P3->szPlateText);
    if (part_read == 1) {
      recog = 2;
    } else {
      const int from = P3->pl_attr == 19 ? 9 : 8;
      recog = 1;
      for (int i = from; i < from + 4; ++i) {
        if (P3->szPlateText[i] < '0' || P3->szPlateText[i] > '9') recog = 0;
      }
    }
  }
  std::snprintf(text, sizeof(text), "Two Plate %s nStopLine_recog[%d] nPart_recog[%d] find_plate[%d]",
                TextOf(P3).c_str(), recog, part_read, P3->nFound);
  WriteEnforceLog(1, t, text);
  if (P3->nFound != 0) {
    const int k = ZoomLensControlTwo(static_cast<BYTE>(cam), P3->szPlateText, P3->pl_attr, Width(P3->rcPlate),
                                     Height(P3->rcPlate), 1);
    m_pVehicleView->DisplayPlateNumberTwo(cam, P3, k, 'L', 0);
    m_bNoPlate[cam] = 0;
  }
  {
    std::lock_guard<std::mutex> lock(m_csStopLine);
    m_bStopLineViolation[cam] = 0;
    m_bStopLineVehicle[cam] = 0;
    if (recog == 1 || recog == 2) {
      const int line = set.PLATE_LINE_Y[cam];
      m_bStopLineViolation[cam] = P3->rcPlate.y0 >= line ? 1 : 0;
      m_bStopLineVehicle[cam] = 1;
      std::snprintf(text, sizeof(text), "Two Plate %s 위반/대기 [%d]/[%d]", TextOf(P3).c_str(),
                    m_bStopLineViolation[cam], m_bStopLineVehicle[cam]);
    }
  }
  if (recog == 1 || recog == 2) WriteEnforceLog(1, t, text);
  // The joint record follows when both cameras have their verdict (one camera: at once).
  CompleteStopLinePair(cam);
  m_pVehicleView->DisplayCaptureTitle(cam, 3, "StopLine Test");
}
