// Camera two's two-image decisions (loop and ANPR trigger modes) and its stop-line
// capture.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <type_traits>
#include <vector>

#include "decision/decision_measures.h"
#include "decision/decision_texts.h"
#include "decision/decisions_two_steps.h"
#include "decision/violation_vehicle.h"
#include "links/dtu/dtu_interfaces.h"
#include "services/file_manage.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "plate/plate_text.h"
#include "settings/local_info_set.h"

using namespace camera_two;

namespace {

// Sent as the kind of the WM_DECISION_TRACK_41A notice in ShowVehicleStart, while kSignalResult
// goes with the same message once a signal violation's record is filled.
constexpr UINT kRedLightVehicle = 265;

}  // namespace

void CViolationVehicle::EnforcementByPassingVehicleTwo_2Cut_Loop(int slot, BYTE camera) {
  // The lambda captures slot and camera by reference, which holds because LoggedDecision runs it
  // before returning. A version that stores the function or runs it later would have to capture by
  // value.
  LoggedDecision("EnforcementByPassingVehicleTwo_2Cut_Loop", camera, [&] { DecideTwoImageLoop(slot, camera); });
}

void CViolationVehicle::EnforcementByPassingVehicleTwo_2Cut(int slot, BYTE camera) {
  LoggedDecision("EnforcementByPassingVehicleTwo_2Cut", camera, [&] { DecideTwoImageAnpr(slot, camera); });
}

// A decision that throws is logged by name; the queue thread counts it, frees the entry
// and goes on.
void CViolationVehicle::LoggedDecision(const char* name, int camera, const std::function<void()>& decide) {
  try {
    decide();
  } catch (...) {
    char text[128];
    std::snprintf(text, sizeof(text), "Try catch %s [%d]", name, camera);
    WriteEnforceLog(1, 0, text);
    throw;
  }
}

// Goes straight to DecideStopLine without LoggedDecision, so an exception passes on with no line
// written here.
void CViolationVehicle::StopLineCaptureImageTwo(int slot, BYTE camera) { DecideStopLine(slot, camera); }

// ---------------------------------------------------------------------------------------
// The vehicle record of an entry, from its DTU bytes

DtuInfoLoop CViolationVehicle::LoopRecordOf(int cam, const VehicleImageSlot& e, bool lamp_if_signal_dtu) const {
  const CLocalMemorySet& lm = *m_pEnforceSet->m_pLocalMemorySet;
  const BYTE* d = e.bySecondDtuData;
  // Value-initialised, so a field that is not filled below stays zero. The lamp state and red time
  // depend on this when the lane mode does not carry them.
  DtuInfoLoop D{};
  // Keeps the last digit of the trigger index, so 127 gives 7. The range 0 to 9 matters because
  // the window messages pack camera and index as cam * 100 + cIndex.
  D.cIndex = static_cast<BYTE>(e.byTriggerIndex % 10);
  D.cKind = d[0];
  D.cTriggerIndex = d[2];
  D.cLane = d[3];
  D.cSpeed = d[4];
  D.cSpeed1 = d[5];
  D.cSpeed1Dec = d[6];
  D.cSpeed2 = d[7];
  D.cSpeed2Dec = d[8];
  // Two-byte values arrive high byte first: d[9] = 1 and d[10] = 44 give 1 * 256 + 44 = 300.
  // TwoImageSpeed later takes this occupancy as milliseconds.
  D.nOccupancy1 = (static_cast<DWORD>(d[9]) << 8) | d[10];
  D.nOccupancy2 = (static_cast<DWORD>(d[11]) << 8) | d[12];
  D.cTruckFlag = d[13];
  D.cPayload14 = d[14];
  // Enforce kind 3 is folded into 1 here, so later steps that read the record meet 1 for both.
  D.cEnforceKind = d[16] == 3 ? 1 : d[16];
  D.cDayNight = d[17];
  D.cInOut = d[1];
  const int lane_mode = LaneModeOf(cam);
  // Lamp bytes are taken in lane modes 3 and 5, or for a first byte of 2 when the caller asks for
  // it. The two-image decisions pass false, so with them the lane mode alone decides.
  if (lane_mode == 3 || lane_mode == 5 || (lamp_if_signal_dtu && d[0] == 2)) {
    D.cLampState = d[15];
    D.nRedTime = (static_cast<DWORD>(d[18]) << 8) | d[19];
  }
  D.cCamera = static_cast<BYTE>(cam);
  D.cRoadLane = static_cast<BYTE>(RoadLaneOf(cam, D.cLane, true));
  const LoopMeasures m = MeasureLoopVehicle(D.cSpeed, D.cSpeed1, D.cSpeed1Dec, D.cSpeed2, D.cSpeed2Dec, D.nOccupancy1,
                                            D.nOccupancy2, lm.LOOP_INSTALL_RECT, lm.LOOP_DET_VERSION);
  // Element 0 holds the deviation measured from the loops. Element 1 is filled later by
  // DecideTwoImageLoop from the image speed, and the filing conditions test both.
  D.cSpeedDeviation[0] = static_cast<BYTE>(m.deviation);
  D.cLength = static_cast<BYTE>(m.length);
  // The measurement can raise the truck flag but not clear it: a flag already sent in d[13] stands
  // even if the measured vehicle is no truck.
  if (m.truck) D.cTruckFlag = 1;
  return D;
}

// Builds the ANPR form of the record from the same byte array as LoopRecordOf, but with another
// layout: occupancy sits in bytes 7 and 8 instead of 9 and 10, the lamp in 10 instead of 15, and
// the red time in 13 and 14. Offsets must not be copied between the two methods.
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
  // The object number that ApplyRadarSpeed hands to DetermineRadarSpeed together with the camera's
  // radar block; a mismatch there ends the vehicle.
  D.Object_ID = d[15];
  D.cCamera = static_cast<BYTE>(cam);
  D.cRoadLane = static_cast<BYTE>(RoadLaneOf(cam, D.cLane, lane_of_all_cameras));
  return D;
}

// ---------------------------------------------------------------------------------------
// Two images, loop trigger mode

void CViolationVehicle::DecideTwoImageLoop(int slot, int cam) {
  // Runs in a fixed order: check the entry, build the record, open the violation record, read both
  // plates, compare them, measure the image speed, choose the code, then count the vehicle as
  // passed or file it. Each early return ends the vehicle, so a new step must go after the check
  // that guarantees its data.
  CLocalInfoSet& set = *m_pEnforceSet;
  const CLocalMemorySet& lm = *set.m_pLocalMemorySet;
  const VehicleImageSlot* e = QueueSlot(cam, slot);
  if (e == nullptr || cam < 0 || cam >= kDecisionCameras) return;
  if (!TakeEntryTwo(cam, slot, *e, true)) return;
  char text[512];
  const int w = static_cast<int>(e->nWidth);
  const int h = static_cast<int>(e->nHeight);
  const time_t t = e->tmImage.time;
  DecisionViewCounters& v = m_pVehicleView->Counters(cam);
  DtuInfoLoop D = LoopRecordOf(cam, *e, false);
  // The time must be in the record before BeginVehicleTwo, which compares its hour with the night
  // capture hour and shows the date and time in the status dialog.
  SetClockTime(&D, t, e->tmImage.millitm);
  if (!BeginVehicleTwo(cam, *e, D, true, t)) return;
  PlateWorkRecord* P3 = PlateRecord(cam, 0);
  PlateWorkRecord* P4 = PlateRecord(cam, 1);
  // Staging is asked for because the plates have not been read yet; without it the picture would
  // show the previous vehicle's cut. The ANPR form makes this call after the reads and passes
  // false.
  FirstCutBitmapTwo(cam, P3, t, w, h, true);
  // Counted as captured from here on. The 'I' branch below takes the count back and moves the
  // vehicle to the pass counters.
  settings::AddShared(v.nCaptureCount, 1);

  FirstPlateEnfAnprProcTwo(slot, static_cast<BYTE>(cam), 1);
  SecondPlateEnfAnprProcTwo(slot, static_cast<BYTE>(cam), 1);
  if (lm.BMP_SAVE == 8) SpeedBitmapTwo(cam, t, P4, D.cSpeed, D.nOccupancy1, 0.0f, w, h);
  const int part_read = PlateTextRead(P4->szPlateText, 12) ? 1 : 0;
  platform::DebugTraceF("pRecogImage4 nPart_recog %d", part_read);
  const int ch = Height(P4->rcChars);
  // Width to height ratio of the character area on the second cut, for example 120 / 40 = 3.0. An
  // empty area of height 0 gives 0.0 rather than a division by zero.
  const double ratio = ch != 0 ? static_cast<double>(Width(P4->rcChars)) / ch : 0.0;
  if (!PlateReadingsAgree(P3->szPlateText, P4->szPlateText, P4->pl_attr, ratio, false, false)) {
    std::memcpy(P3->szPlateText, P4->szPlateText, sizeof(P3->szPlateText));
    platform::DebugTraceF("Cam[%d] 인식 fail pRecogImage3 %s - pRecogImage4 %s", cam, TextOf(P3).c_str(),
                          TextOf(P4).c_str());
    if (lm.BMP_SAVE == 7 && m_pFileManage != nullptr) m_pFileManage->SaveJpgImageTwo_Loop(&D, P3->ppSource, 0, w, h);
    ListVehicleTwo(cam, D, P3->szPlateText);
    m_pVehicleView->Display2CutSpeedInfoTwo(cam, TwoCutSpeedInfo{}, P3, P4);
    // With no plate found on the first cut, twelve x characters stand in for the text and the
    // picture gets the letter 'P' instead of 'O'.
    const std::string shown = P3->nFound == 0 ? std::string("xxxxxxxxxxxx") : TextOf(P3);
    ProofPictureTwo(cam, P3->nFound == 0 ? 'P' : 'O', &D, P3->rcPlate, P3, shown.c_str(), w, h);
    DisagreeingReadsLine(cam, D.cIndex, D.cTriggerIndex, t);
    PlateIrisNotice(cam, P3, "IRIS_CTRL_PLATE Two - 5");
    DisagreeingPlateBitmapsTwo(cam, P3, P4, t, w, h);
    if (P3->nFound == 0) NotFoundPlateImage_Loop(t, static_cast<BYTE>(cam), 0, &D, P3, w, h, 2);
    SpeedPictureTwo(cam, &D, P3, w, h);
    return;
  }

  // Image speed of the agreeing readings.
  int kind = P4->pl_attr;
  // The kind may change here, so it is written back to both plate records before the speed step.
  // TwoImageSpeed uses it to choose the plate geometry, and the pictures and displays read it from
  // the records.
  ReclassifyPlateKindByWidthTwo(P4, &kind);
  P4->pl_attr = kind;
  P3->pl_attr = kind;
  platform::DebugTraceF("Cam[%d] 최종 번호판 Type : %d", cam, kind);
  float image_speed = 0, error = 0;
  // A false result ends the vehicle before any violation code is chosen, because without an image
  // speed there is nothing to hold the detector speed against. image_speed and error must not be
  // used after it.
  if (!TwoImageSpeed(cam, kind, *P3, *P4, D.nOccupancy1, D.cSpeed, D.cTriggerIndex, lm.SPD_RATIO_2, &image_speed,
                     &error, false, false, t)) {
    return;
  }
  D.fImageSpeed = image_speed;
  D.fImageSpeedRate = error;
  D.cSpeedDeviation[1] = decision::DeviationByte(error);
  // From here the second cut's reading stands for the vehicle in both records, so the later
  // displays, lists and pictures that take P3 show that text.
  std::memcpy(P3->szPlateText, P4->szPlateText, sizeof(P3->szPlateText));
  P3->pl_attr = P4->pl_attr;
  SpeedPictureTwo(cam, &D, P3, w, h);

  int pw = Width(P4->rcPlate);
  const int ph = Height(P4->rcPlate);
  // A plate box under 50 pixels wide is treated as 158 wide for the lens control and the rate
  // display: 49 becomes 158, 50 stays 50. The height is left as measured.
  if (pw < 50) pw = 158;
  // The vehicle class comes from the lens control step, which is given the loop truck flag too.
  // Without a plate on the second cut that step is skipped and the class is 1.
  D.cVehicleKind = static_cast<BYTE>(P4->nFound != 0 ? ZoomLensControlTwo_Loop(static_cast<BYTE>(cam), P4->szPlateText,
                                                                                 kind, pw, ph, 2, D.cTruckFlag)
                                                     : 1);
  // Receives the whole record, so lamp, speed, deviations, truck flag and class have to be filled
  // in before this call. The branches below depend on the code held in D.cCode afterwards.
  DecideViolationReasonTwo_Loop(static_cast<BYTE>(cam), &D);
  platform::DebugTraceF("camNo[%d] Code: %c/%d(%d), Spd: %d idx:%d cVehicleKind[%d] truck_flag[%d] find_plate[%d]",
                        cam, D.cCode, D.cEnforceKind, D.cLampState, D.cSpeed, D.cIndex, D.cVehicleKind, D.cTruckFlag,
                        P3->nFound);

  auto verdict_trace = [&](const char* end) {
    platform::DebugTraceF("camNo[%d] Code: %c/%d(%d), Spd: %d %5.1f %3.1f idx:%d cVehicleKind[%d] truck_flag[%d] %s",
                          cam, D.cCode, D.cEnforceKind, D.cLampState, D.cSpeed, static_cast<double>(image_speed),
                          static_cast<double>(error), D.cIndex, D.cVehicleKind, D.cTruckFlag, end);
  };
  // Code 'I' ends as a passing vehicle: the capture count goes back by one, the three pass
  // counters go up, and the vehicle is shown and listed but not filed.
  if (D.cCode == 'I') {
    verdict_trace("return ");
    settings::AddShared(v.nCaptureCount, -1);
    settings::AddShared(v.nPassCount, 1);
    settings::AddShared(v.nPassPlateCount, 1);
    settings::AddShared(v.nPassCompletePlateCount, 1);
    BlankNation(P3->szPlateText);
    m_pVehicleView->DisplayPlateNumberTwo(cam, P3, D.cVehicleKind, D.cCode, 0);
    m_pVehicleView->DisplayCaptureRateStatus(cam, pw, ph, 1);
    ListVehicleTwo(cam, D, P3->szPlateText);
    ProofPictureTwo(cam, 'O', &D, P3->rcPlate, P3, TextOf(P3).c_str(), w, h);
    PlateIrisNotice(cam, P3, "IRIS_CTRL_PLATE Two - 6");
    return;
  }

  verdict_trace("OK ");
  // Collects what FileVehicleTwo needs. The functions set below capture locals by reference and
  // read D when they are called, so they see its values at that moment, and f must not be kept
  // beyond this method.
  TwoFiling f(cam, w, h, t, pw, ph, P3);
  f.second = P4;
  f.plate_box = P3->rcPlate;
  f.found_box = P3->rcPlate;
  f.size_class = D.cVehicleKind;
  // Speeding needs both deviations strictly below their limits, while the deviates test is true as
  // soon as one reaches its limit. With both limits at 10, deviations 9 and 9 can be speeding, 9
  // and 10 deviate. Change the two tests together or a vehicle could match both or neither.
  f.speeding = [&]() {
    return set.OPERATION_MODE == 0 && (D.cCode == 's' || D.cCode == 'S') && D.cSpeed > settings::LoadShared(set.CAR_SPEED_LIMIT) &&
           D.cSpeedDeviation[0] < set.SPEED_DIVIATION && D.cSpeedDeviation[1] < set.SPEED_DIVIATION_IMAGE[0];
  };
  f.deviates = [&]() {
    return D.cSpeedDeviation[0] >= set.SPEED_DIVIATION || D.cSpeedDeviation[1] >= set.SPEED_DIVIATION_IMAGE[0];
  };
  // Writes three lines for a vehicle held back by its deviation: the detector values, the code
  // with the camera's deviation counters, and the refusal line with its trigger. They share one
  // buffer, so each line is written out before the next is built.
  f.log_deviation = [&](const std::string& plate) {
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
    std::snprintf(text, sizeof(text), "통과정보(dv) [1] !![%5.1f/%d] idx:%d [%s]: vehicle of trigger %d not filed",
                  static_cast<double>(D.fImageSpeed), D.cSpeedDeviation[1], D.cIndex, plate.c_str(), D.cTriggerIndex);
    WriteRefusalLine(cam, t, text);
  };
  f.iris_label = "IRIS_CTRL_PLATE Two - 7";
  FileVehicleTwo(D, f);
}

// ---------------------------------------------------------------------------------------
// Steps shared by the two-image forms

void CViolationVehicle::RotateByLaneOf(int cam, int dtu_lane, const BYTE* first, const BYTE* second, int w, int h) {
  // The angle depends on the camera and the detector's lane. For a one-image vehicle
  // BeginVehicleTwo passes null as the second cut.
  StraightenCutsIntoWork(cam, LaneRotationAngleFor(cam, dtu_lane), first, second, w, h);
}

// Decides whether the vehicle may go on; false ends it before a violation record is opened. It
// also serves the night capture request, which saves a picture and lets the vehicle continue. The
// cuts must already be straightened, because the night picture is staged from them.
template <typename R>
bool CViolationVehicle::NightAndClockGates(int cam, R* D, time_t t, int w, int h) {
  CLocalInfoSet& set = *m_pEnforceSet;
  CLocalMemorySet& lm = *set.m_pLocalMemorySet;
  char text[160];
  // Element 0 is the hour of the request and element 1 its state, where 0 or less means no
  // request. With {2, 1}, a vehicle at 02:15 matches and one at 03:00 does not.
  if (lm.VEHICLE_CAPTURE[1] > 0 && D->cHour == lm.VEHICLE_CAPTURE[0]) {
    // State 9 is exempt from cancelling, so such a request still saves its picture while night
    // volume counting is on.
    if (lm.VEHICLE_CAPTURE[1] != 9 && (lm.nNightVolCount > 0 || lm.NIGHT_VOL_VEHICLE > 0)) {
      // Night volume counting is on: the capture request ends and takes this vehicle.
      std::snprintf(text, sizeof(text),
                    "[NIGHT Vehicle] capture of hour %d cancelled (night files %d, NIGHT_VOL_VEHICLE %d): vehicle [%d] dropped",
                    lm.VEHICLE_CAPTURE[0], lm.nNightVolCount, lm.NIGHT_VOL_VEHICLE, static_cast<int>(D->cTriggerIndex));
      WriteEnforceLog(1, t, text);
      // The cleared request is saved at once with SaveVehicleCapture. The vehicle that triggered
      // the cancelling is dropped as well, and later ones no longer match the hour test.
      lm.VEHICLE_CAPTURE[1] = 0;
      lm.SaveVehicleCapture();
      return false;
    }
    PostMain(WM_DECISION_MAIN_410, 207, cam);
    Sleep(50);  // the main window takes the night capture notice first
    PlateWorkRecord* P3 = PlateRecord(cam, 0);
    if (P3 != nullptr) {
      // Puts this vehicle's cut into the plate record first, since the save call takes its picture
      // from that record and the plate has not been read yet.
      StageCutRows(cam, P3);
      if constexpr (std::is_same_v<R, DtuInfoLoop>) {
        SaveNightVehicleImage_Loop(static_cast<BYTE>(cam), t, D, P3, w, h);
      } else {
        SaveNightVehicleImage(static_cast<BYTE>(cam), t, D, P3, w, h);
      }
    }
  }
  // Reports a difference between the camera's night mode and the record's day/night value, but
  // does not stop the vehicle: execution goes on to the clock test.
  if (set.OPERATION_MODE == 0 && settings::LoadShared(set.nNightMode[cam]) == 1 && D->cDayNight == 0) {
    std::snprintf(text, sizeof(text), "통과차량 [%d] 주야간 모드[%d]", cam, D->cDayNight);
    WriteEnforceLog(1, t, text);
    PostMain(WM_DECISION_MAIN_410, 248, D->cDayNight);
  }
  // Vehicles are dropped while operation is not allowed, but only with the automatic time check
  // on, in operation mode 0 and outside the test and simulation modes. Changing one of these
  // settings lets vehicles through whatever the flag says.
  if (set.OPERATION_MODE == 0 && set.QMWB_TEST_MODE == 0 && set.SINULATION_MODE == 0 && set.AUTO_TIME_CHECK == 1 &&
      settings::LoadShared(set.nOperationAllowed) == 0) {
    m_pVehicleView->DisplayText(5, 100, " 현재시간 수신상태 확인[단속 안함?] !!! ", 12, 2);
    return false;
  }
  return true;
}

// Fills the status dialog and camera two's pane when a vehicle starts. It relies on the record's
// time and road lane being set and on the work images already holding the straightened cuts.
template <typename R>
void CViolationVehicle::ShowVehicleStart(int cam, const R& D, int lane_mode, int width, int height, bool two_images) {
  char text[128];
  m_pEnforceStsDlg->SetMessageText(cam, "");
  if constexpr (std::is_same_v<R, DtuInfoLoop>) {
    m_pVehicleView->DisplayPassVehicleInfo_Loop(cam, &D);
  } else {
    m_pVehicleView->DisplayPassVehicleInfo(cam, &D);
  }
  std::snprintf(text, sizeof(text), "%d/%02d/%02d %02d:%02d:%02d", D.Year, D.cMonth, D.cDay, D.cHour, D.cMinute,
                D.cSecond);
  m_pEnforceStsDlg->SetTimeText(cam, text);
  std::snprintf(text, sizeof(text), "L%d", D.cRoadLane);
  m_pEnforceStsDlg->SetLaneText(cam, text);
  // The vehicle's straightened frame in camera two's pane (its texts cleared first).
  m_pVehicleView->Lane2Clear();
  m_pVehicleView->CaptureImageShowTwo(cam, m_pWorkImage1[cam], width, height);
  // The second work image is shown only for a two-image vehicle with the analysis view on; a
  // one-image vehicle has put no second cut there.
  if (two_images && m_pEnforceSet->m_pLocalMemorySet->ANAYSIS_VIEW == 1) {
    m_pVehicleView->CaptureImageSmallDisplayTwo(cam, m_pWorkImage2[cam], width, height);
  }
  if (lane_mode == 3 || lane_mode == 5) {
    static const char* const kLamps[] = {"직진신호", "황색신호", "좌회전신호", "우회전신호", "적색신호", "동시신호(직/좌)"};
    m_pVehicleView->DisplaySignalLampState(cam, 1, D.cLampState);
    const int k = m_pMakeViolationFile != nullptr ? m_pMakeViolationFile->GetLaneFileKind(D.cLampState) : 0;
    // The file kind runs from 1 to 6 and the table from 0 to 5, so kind 5 shows entry 4. Kind 0,
    // also used when there is no file maker, and anything above 6 show "Lamp Error". This text
    // replaces the plain lane text set above.
    std::snprintf(text, sizeof(text), "L%d [%s] ", D.cRoadLane, k >= 1 && k <= 6 ? kLamps[k - 1] : "Lamp Error");
    m_pEnforceStsDlg->SetLaneText(cam, text);
  }
  if (m_pEnforceSet->THIS_PROGRAM_KIND == 1 && MainWindow() != nullptr) {
    // Camera and index share one number: camera 1 with index 7 gives 107. The receiver can split
    // it again because cIndex is a single digit.
    SendNotice(MainWindow(), WM_DECISION_TRACK_41A, kRedLightVehicle, cam * 100 + D.cIndex);
  }
}

// Calls the list method that fits the record form, chosen at compile time. Without the dialog the
// vehicle is simply not listed, so callers need no check.
template <typename R>
void CViolationVehicle::ListVehicleTwo(int cam, const R& D, const char* plate_text) {
  if (m_pDtuInOutDlg == nullptr) return;
  if constexpr (std::is_same_v<R, DtuInfoLoop>) {
    m_pDtuInOutDlg->InsertVehicleListTwo(cam, &D, plate_text);
  } else {
    m_pDtuInOutDlg->InsertDtuDataListTwo(cam, &D, plate_text);
  }
}

void CViolationVehicle::ClearQmwbFileTexts(int cam) {
  CLocalInfoSet& set = *m_pEnforceSet;
  // Outside test mode 1 the texts are left alone. In it they are emptied for each entry taken, so
  // names from the previous vehicle do not carry over.
  if (set.QMWB_TEST_MODE != 1) return;
  std::memset(set.PassFilePath(cam), 0, sizeof(set.szLaneCarText[0][0]));
  std::memset(set.PassFileName(cam), 0, sizeof(set.szLaneCarText[1][0]));
  std::memset(set.QmwbVolFile(cam), 0, sizeof(set.szLanePassFile[0][0]));
  std::memset(set.QmwbImgFile(cam), 0, sizeof(set.szLanePassFile[1][0]));
}

// True means the entry was used up: a camera's first ANPR entry only marks the camera as started
// and writes a line, and the caller returns without deciding it. Two-image and stop-line handling
// share the flag, so whichever comes first uses it up.
bool CViolationVehicle::FirstAnprEntryTwo(int cam, const VehicleImageSlot& e, const char* handler) {
  CLocalInfoSet& set = *m_pEnforceSet;
  if (settings::LoadShared(set.m_bAnprStarted[cam]) != 0) return false;
  settings::StoreShared(set.m_bAnprStarted[cam], 1);
  char text[160];
  std::snprintf(text, sizeof(text), "[ANPR]%s Init!! [%d] [Trig: %d] nPass_3M[%d]", handler, cam, e.byTriggerIndex, 1);
  WriteEnforceLog(1, e.tmImage.time, text);
  return true;
}

// Gate before any pixel is touched. The picture must fit the camera's plate record in width and
// height and the frame buffer in bytes, and the cuts that will be used must exist. A refused entry
// is logged and changes no display or file text.
bool CViolationVehicle::TakeEntryTwo(int cam, int slot, const VehicleImageSlot& e, bool two_images) {
  const int w = static_cast<int>(e.nWidth);
  const int h = static_cast<int>(e.nHeight);
  if (w < 1 || h < 1 || w > m_nPlateRecordWidth[cam] || h > m_nPlateRecordHeight[cam] ||
      static_cast<size_t>(w) * h > m_nFrameBytes || e.pImageOne == nullptr || (two_images && e.pImageTwo == nullptr)) {
    char text[128];
    std::snprintf(text, sizeof(text), "Cam[%d] entry %d of %d x %d cannot be decided", cam, slot, w, h);
    WriteEnforceLog(1, e.tmImage.time, text);
    return false;
  }
  ClearQmwbFileTexts(cam);
  m_pVehicleView->DisplayTriggerId(cam, e.byTriggerIndex, e.bySecondDtuData[2]);
  return true;
}

// Common start of a vehicle in both record forms; false means the caller must stop. The steps
// depend on each other: the cuts are straightened first because the night picture and the pane use
// them, and the gates come before OpenViolationRecord so that a dropped vehicle opens no record.
template <typename R>
bool CViolationVehicle::BeginVehicleTwo(int cam, const VehicleImageSlot& e, R& D, bool two_images, time_t t) {
  const int w = static_cast<int>(e.nWidth);
  const int h = static_cast<int>(e.nHeight);
  // Speed statistics are taken before the gates, so a vehicle dropped by them is still counted,
  // with the detector's speed and not the radar's.
  m_pEnforceStsDlg->AddSpeedStatistics(cam, D.cSpeed);
  RotateByLaneOf(cam, D.cLane, e.pImageOne, two_images ? e.pImageTwo : nullptr, w, h);
  if (!NightAndClockGates(cam, &D, t, w, h)) return false;
  StoreTrackVolTime(cam, D.cTriggerIndex, e);
  if (!OpenViolationRecord(cam, e.byTriggerIndex)) return false;
  NoteRedLampLane(static_cast<BYTE>(cam), D);
  // Starts the vehicle as having a plate. Later steps set the flag to 1 when the plate turns out
  // unreadable or is filed as missing, so without this reset the previous vehicle's result would
  // remain.
  m_bNoPlate[cam] = 0;
  ShowVehicleStart(cam, D, LaneModeOf(cam), w, h, two_images);
  return true;
}

void CViolationVehicle::DisagreeingReadsLine(int cam, int record_index, int trigger, time_t t) {
  // Not filed (unless the test mode filed it): its record is published failed at the
  // decision's end.
  const VolInfo* rec = CurrentViolationRecord(cam);
  // State 'Z' marks a record that has not been filed. With no current record or another state no
  // refusal line is written, so a vehicle filed by the test mode is not also reported as refused.
  if (rec == nullptr || settings::LoadShared(rec->cPlateState) != 'Z') return;
  char text[128];
  std::snprintf(text, sizeof(text), "Cam[%d] idx:%d the two plate reads disagree: vehicle of trigger %d not filed",
                cam, record_index, trigger);
  WriteRefusalLine(cam, t, text);
}

// Files a registered test car under code 'Y' with job kind 9, though its own code was 'I'. D is
// changed in place, so the caller must be finished with the original code; DecideTwoImageAnpr
// returns right after this call.
void CViolationVehicle::FileTestCarTwo(int cam, DtuInfo& D, int part_read, const plate::PixelRect& box,
                                       PlateWorkRecord* P, int size_class, int w, int h, time_t t, const char* form,
                                       int shown_w, int shown_h) {
  D.cCode = 'Y';
  D.cFileMade = 1;
  D.cFindPlate = static_cast<BYTE>(part_read);
  m_bNoPlate[cam] = part_read == 1 ? 0 : 1;
  m_rcPlateBox[cam] = box;
  // The job is queued only if the violation data was filled, and the title appears only if both
  // steps succeed. The plate display further down happens either way.
  if (FillViolationInfoDataTwo(static_cast<BYTE>(cam), &D, w, h, t) == 1 && QueueMakeFileJob(cam, 9, 'Y')) {
    m_pVehicleView->DisplayCaptureTitle(cam, 3, " [ 정밀점검 차량 ]");
  }
  int write = 0;
  int read = 0;
  MakeFileQueuePositions(&write, &read);
  platform::DebugTraceF(" [save mode %d]%s reason:%c/%s, q:%d/%d ", m_pEnforceSet->nFileSaveFlag, form, D.cCode,
                        TextOf(P).c_str(), write, read);
  m_pVehicleView->DisplayCaptureRateStatus(cam, shown_w, shown_h, 1);
  BlankNation(P->szPlateText);
  m_pVehicleView->DisplayPlateNumberTwo(cam, P, size_class, 'Y', 0);
}

// The bodies of these member templates live in this source file, so code in other source files can
// link only to the forms instantiated here. A new record type needs its own line for each
// template.
template bool CViolationVehicle::BeginVehicleTwo<DtuInfoLoop>(int, const VehicleImageSlot&, DtuInfoLoop&, bool,
                                                              time_t);
template bool CViolationVehicle::BeginVehicleTwo<DtuInfo>(int, const VehicleImageSlot&, DtuInfo&, bool, time_t);
template bool CViolationVehicle::NightAndClockGates<DtuInfoLoop>(int, DtuInfoLoop*, time_t, int, int);
template bool CViolationVehicle::NightAndClockGates<DtuInfo>(int, DtuInfo*, time_t, int, int);
template void CViolationVehicle::ShowVehicleStart<DtuInfoLoop>(int, const DtuInfoLoop&, int, int, int, bool);
template void CViolationVehicle::ShowVehicleStart<DtuInfo>(int, const DtuInfo&, int, int, int, bool);
template void CViolationVehicle::ListVehicleTwo<DtuInfoLoop>(int, const DtuInfoLoop&, const char*);
template void CViolationVehicle::ListVehicleTwo<DtuInfo>(int, const DtuInfo&, const char*);

// Measures the speed between the two cuts: plate geometry gives the distance travelled, occupancy
// gives the time, and ImageSpeedOf turns them into a speed that is compared with the given one.
// Callers may use the outputs only after true; the last failing check comes when they are already
// written.
bool CViolationVehicle::TwoImageSpeed(int cam, int kind, const PlateWorkRecord& first, const PlateWorkRecord& second,
                                      DWORD occupancy_ms, int speed, int trigger, float spd_ratio, float* image_speed,
                                      float* error, bool anpr, bool image_logged, time_t t) {
  char text[256];
  const bool debug_view = m_pEnforceSet->m_pLocalMemorySet->bDebugView == 1;
  // A line of the image speed: traced (the ANPR form's first lines only in the debug
  // view), and in the ANPR form copied to the image-send log when asked.
  auto speed_line = [&](bool always_traced) {
    // In the ANPR form, image_logged sends the lines to the image-send log instead of the trace.
    // Otherwise the ANPR form traces its first lines only in the debug view, while the loop form
    // traces them all.
    if (anpr && image_logged) {
      WriteImageSendLog(1, t, text);
    } else if (!anpr || always_traced || debug_view) {
      platform::DebugTrace(text);
    }
  };
  // The kind indexes PlateKindGeometry below, so this check has to stay ahead of it. Kinds 0 to 19
  // pass.
  if (kind < 0 || kind >= 20) {
    std::snprintf(text, sizeof(text), "Cam[%d] plate kind %d has no geometry: vehicle of trigger %d not filed", cam,
                  kind, trigger);
    WriteRefusalLine(cam, 0, text);
    return false;
  }
  TwoCutTravel tr;
  if (!CalcTwoCutTravelOf(cam, trigger, 0.62f, 1.0f, 5.1f, 6.3f, PlateKindGeometry[kind], first, second, &tr)) {
    return false;
  }
  const int w1 = tr.boxFirst[2] - tr.boxFirst[0];
  // Box width on the second cut over that on the first: 150 and then 180 pixels give 1.2. A first
  // box of width 0 gives 0 instead of a division by zero. The value is for the log and display and
  // does not enter the speed.
  const float size_ratio =
      w1 != 0 ? static_cast<float>(tr.boxSecond[2] - tr.boxSecond[0]) / static_cast<float>(w1) : 0.0f;
  // Milliseconds to seconds: an occupancy of 200 becomes 0.2. At that time a corrected travel of 5
  // m is 5 * 3.6 / 0.2 = 90 km/h in the trace line below, which is skipped for a time of 0.
  const double seconds = occupancy_ms * 0.001;
  if (anpr) {
    std::snprintf(text, sizeof(text), "Second Type:%d PWC: %5.3f P_height: %5.3f ratio : %5.3f", kind,
                  static_cast<double>(tr.plateWidth), static_cast<double>(tr.plateHeight),
                  static_cast<double>(size_ratio));
    speed_line(false);
    std::snprintf(text, sizeof(text), "Second Dp:%4.1fm -> Dc:%4.1fm", static_cast<double>(tr.travel),
                  static_cast<double>(tr.travelCorrected));
    speed_line(false);
    std::snprintf(text, sizeof(text), "Second foccupy:%4.3f", seconds);
    speed_line(false);
    if (seconds > 0) platform::DebugTraceF("Second ori_image %5.1f K", tr.travelCorrected * 3.6 / seconds);
  } else {
    std::snprintf(text, sizeof(text), "Second Type:%d 번호판폭: %5.3f 번호판높이: %5.3f 배율 : %5.3f", kind,
                  static_cast<double>(tr.plateWidth), static_cast<double>(tr.plateHeight),
                  static_cast<double>(size_ratio));
    speed_line(true);
    std::snprintf(text, sizeof(text), "Second 이동거리:%4.1fm -> 보정거리:%4.1fm", static_cast<double>(tr.travel),
                  static_cast<double>(tr.travelCorrected));
    speed_line(true);
    std::snprintf(text, sizeof(text), "Second 점유시간:%4.3f", seconds);
    speed_line(true);
  }
  float v = 0;
  if (!ImageSpeedOf(cam, trigger, spd_ratio, tr.travelCorrected, seconds, &v)) return false;
  // The given speed is the divisor of the error, so 0 ends the vehicle here. Above that the error
  // is a signed percentage: 95 measured from the images against 100 gives -5, and 105 gives +5.
  if (speed <= 0) {
    std::snprintf(text, sizeof(text),
                  "Cam[%d] speed 0: image speed error cannot be measured, vehicle of trigger %d not filed", cam,
                  trigger);
    WriteRefusalLine(cam, 0, text);
    return false;
  }
  *image_speed = v;
  *error = (v - static_cast<float>(speed)) / static_cast<float>(speed) * 100.0f;
  // Last guard against an infinite or undefined image speed, which would otherwise reach the
  // deviation byte and the filing tests.
  if (!std::isfinite(*error)) {
    std::snprintf(text, sizeof(text), "Cam[%d] image speed error cannot be measured: vehicle of trigger %d not filed",
                  cam, trigger);
    WriteRefusalLine(cam, 0, text);
    return false;
  }
  if (anpr) {
    std::snprintf(text, sizeof(text), "Second 실제속도:%5.1f K 측정속도:%5.1f K 속도오차:%3.1f [%s]",
                  static_cast<double>(speed), static_cast<double>(v), static_cast<double>(*error),
                  TextOf(&first).c_str());
    speed_line(true);
  } else {
    std::snprintf(text, sizeof(text), "Second 실제속도:%5.1f K 측정속도:%5.1f K 속도오차:%3.1f",
                  static_cast<double>(speed), static_cast<double>(v), static_cast<double>(*error));
    speed_line(true);
  }
  // The display gets real values only on success. When the two readings disagree, the callers send
  // an empty TwoCutSpeedInfo instead.
  TwoCutSpeedInfo info;
  info.nPlateKind = kind;
  info.fPlateWidth = tr.plateWidth;
  info.fPlateHeight = tr.plateHeight;
  info.fSizeRatio = size_ratio;
  info.fTravel = tr.travel;
  info.fTravelCorrected = tr.travelCorrected;
  info.fSeconds = static_cast<float>(seconds);
  info.fMeasuredSpeed = static_cast<float>(speed);
  info.fImageSpeed = v;
  info.fImageSpeedRate = *error;
  m_pVehicleView->Display2CutSpeedInfoTwo(cam, info, &first, &second);
  return true;
}

// ---------------------------------------------------------------------------------------
// Pictures of the two-image forms

void CViolationVehicle::SpeedBitmapTwo(int cam, time_t t, const PlateWorkRecord* second, int speed, DWORD occupancy,
                                       float image_speed, int w, int h) {
  if (m_pFileManage == nullptr || second == nullptr) return;
  // The row pointers live in this local vector, so they are valid only until the method returns;
  // the save call must not keep them.
  std::vector<BYTE*> rows = StackedCutRows(cam, w, h);
  const std::string text = TextOf(second);
  m_pFileManage->SaveImageSpdBmpTwo(rows.data(), t, text.c_str(), second->pl_attr, speed, static_cast<int>(occupancy),
                                    static_cast<int>(occupancy), image_speed);
}

template <typename R>
void CViolationVehicle::SpeedPictureTwo(int cam, R* D, PlateWorkRecord* P, int w, int h) {
  if (m_pEnforceSet->m_pLocalMemorySet->DTU_JPG_SAVE != 1 || m_pFileManage == nullptr) return;
  // Blanks the text inside the plate record itself, not in a copy, so later users of the same
  // record see the blanks. This happens only when picture saving is on, because the check above
  // returns first.
  BlankNation(P->szPlateText);
  const std::string text = TextOf(P);
  if constexpr (std::is_same_v<R, DtuInfoLoop>) {
    m_pFileManage->SaveSpeedJpgImageTwo_Loop(D, P->ppSource, D->cRoadLane, text.c_str(), w, h);
  } else {
    MakeEvidenceFileNameTwo(cam, D, P->ppSource, D->cRoadLane, text.c_str(), w, h);
  }
}

template void CViolationVehicle::SpeedPictureTwo<DtuInfoLoop>(int, DtuInfoLoop*, PlateWorkRecord*, int, int);
template void CViolationVehicle::SpeedPictureTwo<DtuInfo>(int, DtuInfo*, PlateWorkRecord*, int, int);

// The first cut as the plate record holds it ('E'); `stage` first puts this vehicle's
// rotated cut into the record (before the plate is read it still holds the last one).
void CViolationVehicle::FirstCutBitmapTwo(int cam, PlateWorkRecord* P, time_t t, int w, int h, bool stage) {
  // Works only in bitmap mode 4. The null test on the record lets callers pass the result of
  // PlateRecord unchecked.
  if (m_pEnforceSet->m_pLocalMemorySet->BMP_SAVE != 4 || m_pFileManage == nullptr || P == nullptr) return;
  if (stage) StageCutRows(cam, P);
  m_pFileManage->SavePlateRegionBmpImageTwo('E', P->ppSource, t, TextOf(P).c_str(), P->pl_attr, w, h, 2);
}

void CViolationVehicle::DisagreeingPlateBitmapsTwo(int cam, PlateWorkRecord* P3, PlateWorkRecord* P4, time_t t, int w,
                                                   int h) {
  // Saves in bitmap modes 1 and 4. Each cut is judged separately: 'N' marks an incomplete reading
  // with the nationwide prefix blanked. A first cut without a plate is saved as 'P', whereas a
  // second cut without one is not saved.
  const int mode = m_pEnforceSet->m_pLocalMemorySet->BMP_SAVE;
  if ((mode != 1 && mode != 4) || m_pFileManage == nullptr) return;
  if (P3->nFound != 0) {
    if (!PlateTextRead(P3->szPlateText, 12)) {
      BlankNation(P3->szPlateText);
      // The first cut's incomplete reading also marks the vehicle as having no usable plate. The
      // second cut's result stays in a local variable and leaves this flag alone.
      m_bNoPlate[cam] = 1;
    }
    platform::DebugTraceF("====== bPartRecog [%d] [%.4s] =======", m_bNoPlate[cam], P3->szPlateText);
    m_pFileManage->SavePlateRegionBmpImageTwo(m_bNoPlate[cam] == 0 ? 'A' : 'N', P3->ppSource, t,
                                              TextOf(P3).c_str(), P3->pl_attr, w, h, 1);
  } else {
    m_pFileManage->SavePlateRegionBmpImageTwo('P', P3->ppSource, t, "not found", 0, w, h, 1);
  }
  if (P4->nFound != 0) {
    const bool complete = PlateTextRead(P4->szPlateText, 12);
    if (!complete) BlankNation(P4->szPlateText);
    m_pFileManage->SavePlateRegionBmpImageTwo(complete ? 'A' : 'N', P4->ppSource, t, TextOf(P4).c_str(),
                                              P4->pl_attr, w, h, 2);
  }
}

// ---------------------------------------------------------------------------------------
// Two images, ANPR trigger mode

bool CViolationVehicle::ApplyRadarSpeed(int cam, DtuInfo* D, bool* over_limit, bool truncate, const char* form) {
  // Replaces the detector speed in the record by the radar speed when the radar samples of this
  // object are accepted. On every refusal it writes a line with the trigger, returns false and
  // leaves the record unchanged, and the caller ends the vehicle.
  CLocalInfoSet& set = *m_pEnforceSet;
  char text[256];
  const RadarProcessInfo* block = nullptr;
  // The shared block must be mapped and long enough for this camera: camera 1 needs room for two
  // RadarProcessInfo entries. Otherwise block stays null and DetermineRadarSpeed is called without
  // one.
  if (e_RadarProcessMMF != nullptr && m_hRadarProcessInfo != nullptr &&
      static_cast<size_t>(cam + 1) * sizeof(RadarProcessInfo) <= m_hRadarProcessInfo->nSize) {
    block = &e_RadarProcessMMF[cam];
  }
  const RadarSpeed r = DetermineRadarSpeed(block, D->Object_ID, cam, set, truncate);
  // The line that gives the vehicle up names it by its trigger.
  auto refuse = [&]() {
    // Appends to the message already in text, so each case must build its line before calling
    // refuse. snprintf terminates the string and cuts it at the buffer's end, so a long message
    // loses its tail but does not overrun.
    const size_t used = std::strlen(text);
    std::snprintf(text + used, sizeof(text) - used, ": %s", NotFiledText(D->cTriggerIndex).c_str());
    WriteRefusalLine(cam, 0, text);
  };
  switch (r.verdict) {
    case RadarVerdict::kAccepted:
      break;
    case RadarVerdict::kBadSampleCount:
      std::snprintf(text, sizeof(text), "[ANPR2]%s DtuInfo.Object_ID[%d] nRadar_Object_count[%d] out of 1-100 check",
                    form, D->Object_ID, r.count);
      refuse();
      return false;
    case RadarVerdict::kSingleSample:
      std::snprintf(text, sizeof(text), "[ANPR2]%s DtuInfo.Object_ID[%d] nRadar_Object_ID[%d] nRadar_Object_count[%d] tidx[%d] check",
                    form, D->Object_ID, r.record_id, r.count, D->cTriggerIndex);
      refuse();
      return false;
    case RadarVerdict::kObjectMismatch:
      std::snprintf(text, sizeof(text), "[ANPR2]%s DtuInfo.Object_ID[%d] nRadar_Object_ID[%d] check", form,
                    D->Object_ID, r.record_id);
      refuse();
      return false;
    case RadarVerdict::kNoFirstSpeed:  // no ratio: any change is too large
    case RadarVerdict::kChangeTooLarge:
      std::snprintf(text, sizeof(text),
                    "[ANPR2]%s tdix[%d] speed [%d/%d/%6.2f/%6.2f] div[%6.2fkm][%d%%] diff[%6.2fkm][%6.2f%%] check", form,
                    D->cTriggerIndex, D->cSpeed, D->cSpeed, static_cast<double>(r.start_speed),
                    static_cast<double>(r.end_speed), static_cast<double>(r.allowed), r.allowed_percent,
                    static_cast<double>(r.change), static_cast<double>(r.change_percent));
      refuse();
      // Only a speed change that is too large, or one with no first speed to compare with, adds to
      // the camera's radar check count. The other refusals write their line without counting.
      settings::AddShared(set.m_nRadarCheckCount[cam], 1);
      std::snprintf(text, sizeof(text), "[ANPR2]%s tidx[%d] enf_speed[%d/%d] check", form, D->cTriggerIndex,
                    D->cSpeed, settings::LoadShared(set.CAR_SPEED_LIMIT));
      WriteEnforceLog(1, 0, text);
      return false;
    default:
      std::snprintf(text, sizeof(text), "[ANPR2]%s tidx[%d] Avg speed [%6.2f/%6.2f/%6.2f/%6.2f] check", form,
                    D->cTriggerIndex, static_cast<double>(r.avg_ends), static_cast<double>(r.avg_all),
                    static_cast<double>(r.start_speed), static_cast<double>(r.avg_section));
      refuse();
      return false;
  }
  // From here the record carries the radar speed, and the image speed error, tolerance band,
  // violation code and logs that follow are based on it. Moving a step ahead of this call would
  // give it the detector speed.
  D->cSpeed = static_cast<BYTE>(r.speed);
  m_pVehicleView->DisplayMeasureValuesTwo(cam, r.start_dist, r.end_dist, r.start_speed, r.end_speed, r.speed, r.count,
                                          1);
  const int limit = set.THIS_PROGRAM_KIND == 2 ? settings::LoadShared(set.TRUCK_SPEED_LIMIT) : settings::LoadShared(set.CAR_SPEED_LIMIT);
  // Raises the flag but does not clear it, so a limit already reached by the detector speed still
  // counts. One km/h below is enough: with a limit of 80, a speed of 79 gives 80 >= 80.
  if ((set.THIS_PROGRAM_KIND == 1 || set.THIS_PROGRAM_KIND == 2) && r.speed + 1 >= limit) *over_limit = true;
  D->fRadarPos0 = r.start_dist;
  // With a single sample there is no separate last one, so last position and last speed are stored
  // as 0 instead of repeating the first.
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

// Follows the same course as the loop form, with added steps: the radar speed replaces the
// detector's, the plate must move down the picture, and a registered test car can be filed
// although it would otherwise pass.
void CViolationVehicle::DecideTwoImageAnpr(int slot, int cam) {
  CLocalInfoSet& set = *m_pEnforceSet;
  const CLocalMemorySet& lm = *set.m_pLocalMemorySet;
  const VehicleImageSlot* e = QueueSlot(cam, slot);
  if (e == nullptr || cam < 0 || cam >= kDecisionCameras) return;
  // Comes before TakeEntryTwo, so the camera's first entry is used up even if its picture could
  // not have been decided.
  if (FirstAnprEntryTwo(cam, *e, "EnforcementByPassingVehicleTwo_2Cut")) return;
  if (!TakeEntryTwo(cam, slot, *e, true)) return;
  char text[512];
  const time_t t = e->tmImage.time;
  const int w = static_cast<int>(e->nWidth);
  const int h = static_cast<int>(e->nHeight);
  DecisionViewCounters& v = m_pVehicleView->Counters(cam);
  DtuInfo D = AnprRecordOf(cam, *e, false, false);
  SetDtuTime(&D, e->szDtuTime);
  // Judged on the detector speed, before the radar replaces it. ApplyRadarSpeed can add to the
  // result, and it later helps choose where the image speed lines go.
  bool over = OverLimit(set, D.cSpeed);
  if (!BeginVehicleTwo(cam, *e, D, true, t)) return;
  settings::AddShared(v.nCaptureCount, 1);
  // Simulation mode skips the radar, so the detector speed then stays in the record and the radar
  // fields stay 0.
  if (set.SINULATION_MODE == 0 &&
      !ApplyRadarSpeed(cam, &D, &over, set.OPERATION_MODE == 0 && lm.DEBUG_LOG_CHECK == 1, "_2Cut")) {
    return;
  }

  // Plates, agreement and direction.
  m_pVehicleView->DisplayPassVehicleInfo(cam, &D);
  FirstPlateEnfAnprProcTwo(slot, static_cast<BYTE>(cam), 1);
  SecondPlateEnfAnprProcTwo(slot, static_cast<BYTE>(cam), 1);
  PlateWorkRecord* P3 = PlateRecord(cam, 0);
  PlateWorkRecord* P4 = PlateRecord(cam, 1);
  FirstCutBitmapTwo(cam, P3, t, w, h, false);
  SaveEvidencePair(cam, &D, P3->szPlateText, TextOf(P4).c_str(), P4->pl_attr, t, w, h);
  if (lm.BMP_SAVE == 8) SpeedBitmapTwo(cam, t, P4, D.cSpeed, D.nOccupancy1, 0.0f, w, h);
  const bool debug_view = lm.bDebugView == 1;
  // Plate kind 19 is tested over 13 characters, other kinds over 12.
  const int part_read = PlateTextRead(P4->szPlateText, P4->pl_attr == 19 ? 13 : 12) ? 1 : 0;
  if (debug_view) platform::DebugTraceF("pRecogImage4 nPart_recog %d", part_read);
  const int ch = Height(P4->rcChars);
  const double ratio = ch != 0 ? static_cast<double>(Width(P4->rcChars)) / ch : 0.0;
  const bool same =
      PlateReadingsAgree(P3->szPlateText, P4->szPlateText, P4->pl_attr, ratio, set.OPERATION_MODE == 0, true);
  // Diagnostic pictures of the reads, before the direction check.
  if (m_pFileManage != nullptr) {
    if (!same && lm.BMP_SAVE == 7) m_pFileManage->SaveJpgImageTwo(&D, P3->ppSource, 0, w, h);
    if (P3->pl_attr == 19 && lm.BMP_SAVE == 10) {
      char name[17];
      PlateNameText(P3->szPlateText, name);
      m_pFileManage->SavePlateRegionBmpImageTwo('H', P3->ppSource, t, name, 19, w, h, 2);
    }
  }
  // Rows grow downwards, so a vehicle moving down the picture has the larger y0 on the second cut:
  // 300 and then 420 gives -120 and passes. 0, or a positive value such as 300 - 250 = 50, is
  // refused.
  const int direction = P3->rcPlate.y0 - P4->rcPlate.y0;
  std::snprintf(text, sizeof(text), "Cam[%d] X1[%d] X2[%d] Direct[%d]%s", cam, P3->rcPlate.y0, P4->rcPlate.y0, direction,
                direction < 0 ? "" : " check");
  if (direction >= 0) {
    // A plate that does not move down the picture: the vehicle is refused by its trigger.
    const size_t used = std::strlen(text);
    std::snprintf(text + used, sizeof(text) - used, ": %s", NotFiledText(D.cTriggerIndex).c_str());
    WriteRefusalLine(cam, t, text);
    return;
  }
  WriteEnforceLog(1, t, text);
  int find_test_car = 0;
  // The lookup uses the first cut's reading and runs before the agreement test, so its result is
  // available both to the test mode filing of disagreeing reads and to the normal decision.
  if (set.OPERATION_MODE == 0 && set.TEST_CAR_INFO_USED == 1)
    find_test_car = FindRegisteredTestCar(P3->szPlateText, cam);
  if (!same) {
    if (debug_view) {
      platform::DebugTraceF("Cam[%d] 인식 fail pRecogImage3 %s - pRecogImage4 %s", cam, TextOf(P3).c_str(),
                            TextOf(P4).c_str());
    }
    ListVehicleTwo(cam, D, P3->szPlateText);
    m_pVehicleView->Display2CutSpeedInfoTwo(cam, TwoCutSpeedInfo{}, P3, P4);
    // In test mode a signal violation ends here and skips the refusal line and pictures below.
    // Outside test mode the short circuit means nothing is filed and those steps run.
    if (set.QMWB_TEST_MODE == 1 && !FileDisagreeingReadings(cam, &D, find_test_car, w, h, t)) return;
    DisagreeingReadsLine(cam, D.cIndex, D.cTriggerIndex, t);
    PlateIrisNotice(cam, P3, "IRIS_CTRL_PLATE Two - 8");
    DisagreeingPlateBitmapsTwo(cam, P3, P4, t, w, h);
    if (P3->nFound == 0) NotFoundPlateImage(t, static_cast<BYTE>(cam), 0, &D, P3, w, h, 2);
    SpeedPictureTwo(cam, &D, P3, w, h);
    return;
  }
  int kind = P4->pl_attr;
  ReclassifyPlateKindByWidthTwo(P4, &kind);
  P4->pl_attr = kind;
  P3->pl_attr = kind;
  if (debug_view) platform::DebugTraceF("Cam[%d] 최종 번호판 Type : %d", cam, kind);
  float image_speed = 0, error = 0;
  // True for a vehicle at the speed limit or with lamp state 1 or 4. It sends the image speed
  // lines to the image-send log, and later decides whether log_passed writes anything.
  const bool image_logged = over || D.cLampState == 1 || D.cLampState == 4;
  if (!TwoImageSpeed(cam, kind, *P3, *P4, D.nOccupancy1, D.cSpeed, D.cTriggerIndex, lm.SPD_RATIO_2, &image_speed,
                     &error, true, image_logged, t)) {
    return;
  }
  D.fImageSpeed = image_speed;
  D.fImageSpeedRate = error;
  AppendAanlysisEnf2Csv(cam, D, D.cRoadLane, TextOf(P3).c_str());
  std::snprintf(text, sizeof(text), "%d, %5.1f, %5.1f, %3.1f, %s", cam + 1, static_cast<double>(D.cSpeed),
                static_cast<double>(image_speed), static_cast<double>(error), TextOf(P3).c_str());
  WriteIpCsvLog(1, D.cSpeed, static_cast<int>(t), text);
  // The two CSV lines above still carry the first cut's own reading; from here P3 holds the second
  // cut's. Moving the copy changes what those lines record.
  std::memcpy(P3->szPlateText, P4->szPlateText, sizeof(P3->szPlateText));
  P3->pl_attr = P4->pl_attr;
  SpeedPictureTwo(cam, &D, P3, w, h);
  std::snprintf(text, sizeof(text),
                "%04d/%02d/%02d,%02d:%02d:%02d:%03d, %d, %6.2f, %6.2f, %6.2f, %6.2f, %03d, %6.2f, %6.2f, %6.2f, %d, %s",
                D.Year, D.cMonth, D.cDay, D.cHour, D.cMinute, D.cSecond, D.nMilliSec, D.Object_ID,
                static_cast<double>(D.fRadarSpeed0), static_cast<double>(D.fRadarPos0),
                static_cast<double>(D.fRadarSpeedLast), static_cast<double>(D.fRadarPosLast), D.cSpeed,
                static_cast<double>(D.fRadarSpeedRatio), static_cast<double>(image_speed), static_cast<double>(error),
                D.cRoadLane, TextOf(P3).c_str());
  AppendAanlysisSpd2Csv(1, text);
  if (lm.BMP_SAVE == 11) SpeedBitmapTwo(cam, t, P4, D.cSpeed, D.nOccupancy1, image_speed, w, h);

  // Filing.
  const int div = decision::ImageToleranceBand(D.cSpeed, set.SPEED_DIVIATION_IMAGE[0], set.FILE_DIVIATION_IMAGE);
  D.cSpeedDeviation = decision::DeviationByte(D.fImageSpeedRate);
  platform::DebugTraceF("cam[1] 평균속도[%d] 영상속도[%5.3f] ( div[%d] - [%d] )", D.cSpeed,
                        static_cast<double>(D.fImageSpeed), D.cSpeedDeviation, div);
  int pw = Width(P4->rcPlate);
  const int ph = Height(P4->rcPlate);
  if (pw < 50) pw = 158;
  int zr = 1;
  if (P4->nFound != 0) {
    zr = ZoomLensControlTwo(static_cast<BYTE>(cam), P4->szPlateText, P4->pl_attr, pw, ph, 2);
    D.cVehicleKind = static_cast<BYTE>(zr);
    // Classes 3 to 5 set the truck flag and the others clear it. Unlike the loop form, which hands
    // its measured flag to the lens control step, the flag here follows from that step's result.
    D.cTruckFlag = zr >= 3 && zr <= 5 ? 1 : 0;
  }
  DecideViolationReasonTwo(static_cast<BYTE>(cam), &D, find_test_car);
  if (debug_view) {
    platform::DebugTraceF(
        "camNo[%d] Code: %c/%d(%d), Spd: %d idx:%d cVehicleKind[%d] truck_flag[%d] find_plate[%d] nfindTestCar[%d]",
        cam, D.cCode, D.cEnforceKind, D.cLampState, D.cSpeed, D.cIndex, D.cVehicleKind, D.cTruckFlag, P3->nFound,
        find_test_car);
  }
  auto verdict_trace = [&](const char* end) {
    if (!debug_view) return;
    platform::DebugTraceF("camNo[%d] Code: %c/%d(%d), Spd: %d %5.1f %3.1f idx:%d cVehicleKind[%d] truck_flag[%d] %s",
                          cam, D.cCode, D.cEnforceKind, D.cLampState, D.cSpeed, static_cast<double>(D.fImageSpeed),
                          static_cast<double>(D.fImageSpeedRate), D.cIndex, D.cVehicleKind, D.cTruckFlag, end);
  };
  // ENFORCE_IMAGE 2 takes the second cut's box and other values the first. The proof picture uses
  // the same choice of record, so box and picture belong together.
  const plate::PixelRect chosen = set.ENFORCE_IMAGE == 2 ? P4->rcPlate : P3->rcPlate;
  if (D.cCode == 'I') {
    verdict_trace("return ");
    settings::AddShared(v.nCaptureCount, -1);
    settings::AddShared(v.nPassCount, 1);
    BlankNation(P3->szPlateText);
    settings::AddShared(v.nPassPlateCount, 1);
    // Every passing vehicle here adds to the plate count, but only a complete reading adds to the
    // complete count and shows its number.
    if (part_read == 1) {
      settings::AddShared(v.nPassCompletePlateCount, 1);
      m_pVehicleView->DisplayPlateNumberTwo(cam, P3, zr, D.cCode, 0);
    }
    m_pVehicleView->DisplayCaptureRateStatus(cam, pw, ph, 1);
    ListVehicleTwo(cam, D, P3->szPlateText);
    ProofPictureTwo(cam, 'O', &D, chosen, set.ENFORCE_IMAGE == 2 ? P4 : P3, TextOf(P3).c_str(), w, h);
    PlateIrisNotice(cam, P3, "IRIS_CTRL_PLATE Two - 9");
    // A registered test car is filed even though its code is 'I'. It has already been counted and
    // listed as passing above, and the filing does not undo that.
    if (set.OPERATION_MODE == 0 && set.TEST_CAR_INFO_USED == 1 && find_test_car == 1) {
      FileTestCarTwo(cam, D, part_read, chosen, P3, zr, w, h, t, "_2Cut", Width(P4->rcPlate), ph);
    }
    return;
  }
  verdict_trace("OK ");
  TwoFiling f(cam, w, h, t, pw, ph, P3);
  f.second = P4;
  f.proof_plate = set.ENFORCE_IMAGE == 2 ? P4 : P3;
  f.plate_box = chosen;
  f.found_box = chosen;
  f.size_class = zr;
  f.part_read = part_read;
  f.part_check = true;
  f.speeding = [&]() {
    return set.OPERATION_MODE == 0 && (D.cCode == 's' || D.cCode == 'S') && D.cSpeed > settings::LoadShared(set.CAR_SPEED_LIMIT) &&
           D.cSpeedDeviation < div;
  };
  f.deviates = [&]() { return D.cSpeedDeviation >= div; };
  // The vehicle's detector line of the deviation and of the position check.
  auto vehicle_line = [&](const char* head, const std::string& plate, const char* tail) {
    std::snprintf(text, sizeof(text),
                  "%s %03d %03d %03d %03d %03d/%5.1f %03d %03d %03d 0x%02x 0x%02x %03d %03d %03d %s%s", head, D.cKind,
                  D.cInOut, D.cTriggerIndex, D.cLane, D.cSpeed, static_cast<double>(D.fImageSpeed),
                  static_cast<int>(D.nOccupancy1), D.cTruckFlag, D.cPayload9, D.cLampState, D.cEnforceKind, D.cDayNight,
                  static_cast<int>(D.nRedTime), D.cSpeedDeviation, plate.c_str(), tail);
    WriteEnforceLog(1, t, text);
  };
  f.log_passed = [&](const std::string& plate) {
    if (!image_logged) return;
    char tail[16];
    std::snprintf(tail, sizeof(tail), " i:%d", div);
    vehicle_line("[1] !!", plate, tail);
  };
  f.log_deviation = [&](const std::string& plate) {
    // Counts deviations at low speeds in three bands: 10 to 19 is band 0, 20 to 29 band 1 and 30
    // to 39 band 2, so 27 gives (27 - 10) / 10 = 1. The range test keeps the index within 0 to 2.
    if (D.cSpeed >= 10 && D.cSpeed < 40) settings::AddShared(m_nDeviationBandCount[cam][(D.cSpeed - 10) / 10], 1);
    vehicle_line("통과정보(dv) [1] !!", plate, "");
    std::snprintf(text, sizeof(text), "통과정보(dv) [1] !![%c/%d/%5.1f/%3.1f/%d]_%d/%d idx:%d cCarKind[%d] truck[%d][%s]",
                  D.cCode, D.cSpeed, static_cast<double>(D.fImageSpeed), static_cast<double>(D.fImageSpeedRate),
                  D.cSpeedDeviation, settings::LoadShared(set.m_nSpeedDevCount[cam]),
                  settings::LoadShared(set.m_nSpeedDevRun[cam]), D.cIndex, zr, D.cTruckFlag, plate.c_str());
    WriteEnforceLog(1, t, text);
  };
  f.iris_label = "IRIS_CTRL_PLATE Two - 10";
  FileVehicleTwo(D, f);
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
  // The vehicle is filed as one without a usable plate even if a plate was found; in that case
  // D.cFindPlate is still set to 1 below.
  m_bNoPlate[cam] = 1;
  int k = 1;
  // The first cut is preferred for the vehicle class and the second is used if the first has no
  // plate. With neither, the class stays 1 and the lens control step is not run.
  const PlateWorkRecord* used = P3->nFound != 0 ? P3 : (P4->nFound != 0 ? P4 : nullptr);
  if (used != nullptr) {
    D.cFindPlate = 1;
    int uw = Width(used->rcPlate);
    if (uw < 50) uw = 158;
    k = ZoomLensControlTwo(static_cast<BYTE>(cam), used->szPlateText, used->pl_attr, uw, Height(used->rcPlate), 2);
  }
  D.cVehicleKind = static_cast<BYTE>(k);
  // Classes 1 and 2 clear the truck flag and 3 to 5 set it. A class outside 1 to 5 leaves the flag
  // as it was.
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
  if (D.cSpeed >= settings::LoadShared(set.CAR_SPEED_LIMIT) && (D.cCode == 's' || D.cCode == 'S')) {
    // The order of the conditions matters: filling and queueing must run whatever the debug view
    // is, which only controls the log line. Testing the debug view first would stop the filing
    // when it is off.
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
      // A filled signal violation resets the camera's red lamp trigger to -1 before the main
      // window is told. The notice packs camera and index as 100 * cam + index, so camera 1 with
      // index 3 sends 103.
      m_nRedLampTrigger[cam] = -1;
      SendMain(WM_DECISION_TRACK_41A, kSignalResult, cam * 100 + D.cIndex);
    }
    return false;
  }
  // Codes that fit neither case above file nothing here, yet still return true, so the caller
  // writes its refusal line and pictures.
  return true;
}

// ---------------------------------------------------------------------------------------
// Stop-line capture

void CViolationVehicle::DecideStopLine(int slot, int cam) {
  // Reads one cut's plate and compares its position with the stop line, leaving two flags per
  // camera for CompleteStopLinePair. It opens no violation record and measures no speed.
  CLocalInfoSet& set = *m_pEnforceSet;
  const VehicleImageSlot* e = QueueSlot(cam, slot);
  if (e == nullptr || cam < 0 || cam >= kDecisionCameras) return;
  char text[256];
  const time_t t = e->tmImage.time;
  if (FirstAnprEntryTwo(cam, *e, "StopLineCaptureImageTwo")) return;
  const int w = static_cast<int>(e->nWidth);
  const int h = static_cast<int>(e->nHeight);
  if (w < 1 || h < 1 || static_cast<size_t>(w) * h > m_nFrameBytes || e->pImageOne == nullptr) return;
  // Straightens the cut into the first work image before the plate step, which is given only the
  // slot and camera and not this picture.
  RotateByLane(cam, e->pImageOne, w, h, m_pWorkImage1[cam]);
  FirstPlateEnfAnprProcAltTwo(slot, static_cast<BYTE>(cam), 1);
  PlateWorkRecord* P3 = PlateRecord(cam, 0);
  const int n = P3->pl_attr == 19 ? 13 : 12;
  const int part_read = PlateTextRead(P3->szPlateText, n) ? 1 : 0;
  // Quality of the reading: 2 is complete, 1 means that only the final four characters are sure to
  // be digits, 0 is unusable. Both 1 and 2 are good enough for a stop-line verdict.
  int recog = 0;
  if (P3->nFound != 0) {
    BlankNation(P3->szPlateText);
    if (part_read == 1) {
      recog = 2;
    } else {
      // The digits tested are the last four characters: positions 9 to 12 of the 13 for kind 19,
      // and 8 to 11 of the 12 otherwise. One character outside '0' to '9' sets recog back to 0.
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
    // Both flags change under one lock, so a reader that takes the same lock does not see the
    // reset without the new verdict. CompleteStopLinePair is called after the lock is released.
    std::lock_guard<std::mutex> lock(m_csStopLine);
    // Cleared first, so a vehicle whose plate is missing or unusable leaves 0 in both flags
    // instead of the previous vehicle's verdict.
    m_bStopLineViolation[cam] = 0;
    m_bStopLineVehicle[cam] = 0;
    if (recog == 1 || recog == 2) {
      const int line = set.PLATE_LINE_Y[cam];
      // The plate's top row on or below the line counts as a violation: with the line at 400, a y0
      // of 400 gives 1 and 399 gives 0. The second flag tells "vehicle seen, no violation" from
      // "no usable vehicle".
      m_bStopLineViolation[cam] = P3->rcPlate.y0 >= line ? 1 : 0;
      m_bStopLineVehicle[cam] = 1;
      std::snprintf(text, sizeof(text), "Two Plate %s 위반/대기 [%d]/[%d]", TextOf(P3).c_str(),
                    m_bStopLineViolation[cam], m_bStopLineVehicle[cam]);
    }
  }
  // Written after the lock is released, so logging does not hold up others waiting for it. The
  // condition must match the one inside the lock; otherwise text would still hold the earlier
  // plate line and log it twice.
  if (recog == 1 || recog == 2) WriteEnforceLog(1, t, text);
  // The joint record follows when both cameras have their verdict (one camera: at once).
  CompleteStopLinePair(cam);
  m_pVehicleView->DisplayCaptureTitle(cam, 3, "StopLine Test");
}
