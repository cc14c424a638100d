// Camera two's one-image decisions (loop and ANPR trigger modes) and its test captures for
// the iris control. Both come in the two record forms: DtuInfoLoop for loop detectors and
// DtuInfo for the radar trigger; the steps are one template with the form's differences.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <type_traits>

#include "decision/decision_measures.h"
#include "decision/decisions_two_steps.h"
#include "decision/violation_vehicle.h"
#include "services/file_manage.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "plate/plate_text.h"
#include "settings/local_info_set.h"

using namespace camera_two;


// Turns one queued camera-two frame into a decision, or into a test capture. The public entry
// points only choose the record form; the templates behind them check the slot, build D from it,
// have the plate recognised into the camera's plate record and settle a code letter. A passing
// vehicle ends here in counters, list and pictures, whereas a violation is packed into TwoFiling
// and handed to FileVehicleTwo, which calls back into the lambdas set up here and shares the
// picture helpers. Recognition has to come before the letter, since the size class and the test
// car lookup use the plate text.
void CViolationVehicle::EnforcementByPassingVehicleTwo_1Cut_Loop(int slot, BYTE camera) {
  LoggedDecision("EnforcementByPassingVehicleTwo_1Cut_Loop", camera,
                 [&] { DecideOneImageTwo<DtuInfoLoop>(slot, camera); });
}

void CViolationVehicle::EnforcementByPassingVehicleTwo_1Cut(int slot, BYTE camera) {
  LoggedDecision("EnforcementByPassingVehicleTwo_1Cut", camera, [&] { DecideOneImageTwo<DtuInfo>(slot, camera); });
}

// Unlike the two decisions above, the test captures do not run through LoggedDecision.
void CViolationVehicle::TestCaptureImage2IrisControlTwo_Loop(int slot, BYTE camera) {
  TestCaptureTwo<DtuInfoLoop>(slot, camera);
}

void CViolationVehicle::TestCaptureImage2IrisControlTwo(int slot, BYTE camera) { TestCaptureTwo<DtuInfo>(slot, camera); }

// ---------------------------------------------------------------------------------------
// One image

template <typename R>
void CViolationVehicle::DecideOneImageTwo(int slot, int cam) {
  constexpr bool loop = kLoopForm<R>;
  CLocalInfoSet& set = *m_pEnforceSet;
  const CLocalMemorySet& lm = *set.m_pLocalMemorySet;
  const VehicleImageSlot* e = QueueSlot(cam, slot);
  // Both checks come before the slot is read and before cam indexes the per-camera arrays, so a
  // bad slot or camera ends the decision with nothing changed here.
  if (e == nullptr || cam < 0 || cam >= kDecisionCameras) return;
  const BYTE camera = static_cast<BYTE>(cam);
  char text[512];
  const time_t t = e->tmImage.time;
  if (!loop && FirstAnprEntryTwo(cam, *e, "EnforcementByPassingVehicleTwo_1Cut")) return;
  if (!TakeEntryTwo(cam, slot, *e, false)) return;
  const int w = static_cast<int>(e->nWidth);
  const int h = static_cast<int>(e->nHeight);
  DecisionViewCounters& v = m_pVehicleView->Counters(cam);
  R D{};
  // Stays false in the loop form. The radar form sets it from the record's speed, and
  // ApplyRadarSpeed then gets its address and may revise it before the speed line below depends on
  // it.
  bool over = false;
  if constexpr (loop) {
    D = LoopRecordOf(cam, *e, false);
    SetClockTime(&D, t, e->tmImage.millitm);
  } else {
    D = AnprRecordOf(cam, *e, false, false);
    SetDtuTime(&D, e->szDtuTime);
    over = OverLimit(set, D.cSpeed);
  }
  if (!BeginVehicleTwo(cam, *e, D, false, t)) return;
  PlateWorkRecord* P = PlateRecord(cam, 0);
  if (loop && lm.BMP_SAVE == 4) StageCutRows(cam, P);
  // Counted before the letter is known; a vehicle that turns out to be passing is taken out again
  // under 'I'.
  settings::AddShared(v.nCaptureCount, 1);
  if constexpr (!loop) {
    // With SINULATION_MODE other than 0 the radar step is skipped and the record keeps its own
    // speed. Otherwise a false result ends the decision before recognition.
    if (set.SINULATION_MODE == 0 && !ApplyRadarSpeed(cam, &D, &over, false, "_1Cut")) return;
    m_pVehicleView->DisplayPassVehicleInfo(cam, &D);
  }
  // Other program kinds skip recognition, and the steps below then use P as it stands. Kind 1
  // passes 1 and kind 2 passes 0, the value with which the test capture reads at the frame's own
  // scale.
  if (set.THIS_PROGRAM_KIND == 1 || set.THIS_PROGRAM_KIND == 2) {
    FirstPlateEnfAnprProcTwo(slot, camera, set.THIS_PROGRAM_KIND == 1 ? 1 : 0);
  }
  if constexpr (!loop) {
    FirstCutBitmapTwo(cam, P, t, w, h, false);
    // Written after recognition because the last column is the plate text.
    if (over) {
      std::snprintf(text, sizeof(text),
                    "%04d/%02d/%02d,%02d:%02d:%02d:%03d, %d, %6.2f, %6.2f, %6.2f, %6.2f, %03d, %6.2f, %6.2f, %6.2f, %d, %s",
                    D.Year, D.cMonth, D.cDay, D.cHour, D.cMinute, D.cSecond, D.nMilliSec, D.Object_ID,
                    static_cast<double>(D.fRadarSpeed0), static_cast<double>(D.fRadarPos0),
                    static_cast<double>(D.fRadarSpeedLast), static_cast<double>(D.fRadarPosLast), D.cSpeed,
                    static_cast<double>(D.fRadarSpeedRatio), 0.0, 0.0, D.cRoadLane, TextOf(P).c_str());
      AppendAanlysisSpd2Csv(1, text);
    }
  }

  // Plate facts and the code letter.
  const int chars = !loop && P->pl_attr == 19 ? 13 : 12;
  const int part_read = PlateTextRead(P->szPlateText, chars) ? 1 : 0;
  platform::DebugTraceF("pRecogImage3 nPart_recog %d", part_read);
  int pw = P->rcPlate.x1 - P->rcPlate.x0;
  const int ph = P->rcPlate.y1 - P->rcPlate.y0;
  // Widths under 50, zero and negative ones included, are replaced by 158: edges 200 and 230 give
  // 158, not 30. The height is left alone, and P->rcPlate keeps its measured edges, so pw and that
  // box can disagree from here on.
  if (pw < 50) pw = 158;
  int size_class = 1;
  int find_test_car = 0;
  if constexpr (loop) {
    // Without a found plate the size class stays 1. It is stored in D before the reason is
    // decided, because that call gets its facts through D.
    if (P->nFound != 0) {
      size_class = ZoomLensControlTwo_Loop(camera, P->szPlateText, P->pl_attr, pw, ph, 1, D.cTruckFlag);
    }
    D.cVehicleKind = static_cast<BYTE>(size_class);
    DecideViolationReasonTwo_Loop(camera, &D);
  } else {
    platform::DebugTraceF("pRecogImage3_1Cut %s, %d-%d-%d-%d", TextOf(P).c_str(), P->rcPlate.x0, P->rcPlate.y0,
                          P->rcPlate.x1, P->rcPlate.y1);
    if (P->nFound != 0) size_class = ZoomLensControlTwo(camera, P->szPlateText, P->pl_attr, pw, ph, 1);
    D.cVehicleKind = static_cast<BYTE>(size_class);
    // The radar form derives the truck flag from the size class: 2 clears it, 4 sets it, and a
    // class outside 1 to 5 leaves it as it was. The loop form instead passes its existing flag
    // into the zoom call.
    if (size_class == 1 || size_class == 2) D.cTruckFlag = 0;
    if (size_class >= 3 && size_class <= 5) D.cTruckFlag = 1;
    // The lookup needs both settings. Without them, and in the loop form, find_test_car stays 0,
    // which is also what the log line then shows.
    if (set.OPERATION_MODE == 0 && set.TEST_CAR_INFO_USED == 1)
      find_test_car = FindRegisteredTestCar(P->szPlateText, cam);
    DecideViolationReasonTwo(camera, &D, find_test_car);
  }
  std::snprintf(text, sizeof(text),
                "camNo[%d]_1Cut Code: %c/%d(%d), Spd: %d idx:%d cVehicleKind[%d] truck_flag[%d] find_plate[%d] "
                "T-index[%d] nfindTestCar[%d]",
                cam, D.cCode, D.cEnforceKind, D.cLampState, D.cSpeed, D.cIndex, size_class, D.cTruckFlag, P->nFound,
                D.cTriggerIndex, find_test_car);
  WriteEnforceLog(1, t, text);

  // In this save mode only frames with an incomplete reading are written.
  if (part_read == 0 && lm.BMP_SAVE == 7 && m_pFileManage != nullptr) {
    if constexpr (loop) {
      m_pFileManage->SaveJpgImageTwo_Loop(&D, P->ppSource, 0, w, h);
    } else {
      m_pFileManage->SaveJpgImageTwo(&D, P->ppSource, 0, w, h);
    }
  }

  // A passing vehicle; a registered test car among them is filed as one (ANPR form).
  if (D.cCode == 'I') {
    // Moves the vehicle from the captured to the passing count: 11 captured and 4 passed become 10
    // and 5. The plate counters below are separate, so a partial reading raises nPassPlateCount
    // but not nPassCompletePlateCount.
    settings::AddShared(v.nCaptureCount, -1);
    settings::AddShared(v.nPassCount, 1);
    if (P->nFound != 0) {
      BlankNation(P->szPlateText);
      settings::AddShared(v.nPassPlateCount, 1);
      if (part_read == 1) {
        settings::AddShared(v.nPassCompletePlateCount, 1);
        m_pVehicleView->DisplayPlateNumberTwo(cam, P, size_class, D.cCode, 0);
      } else if (set.SINULATION_MODE == 0) {
        m_pVehicleView->DisplayPlateState(cam, "part Plate");
      }
    } else if (P->pl_attr < 0) {
      // Reached with nFound 0 and a negative pl_attr, the same pair that FileVehicleTwo treats as
      // no plate at all.
      if constexpr (loop) {
        NotFoundPlateImage_Loop(t, camera, 0, &D, P, w, h, 2);
      } else {
        NotFoundPlateImage(t, camera, 0, &D, P, w, h, 2);
      }
    }
    m_pVehicleView->DisplayCaptureRateStatus(cam, pw, ph, 1);
    ListVehicleTwo(cam, D, P->szPlateText);
    ProofPictureTwo(cam, 'O', &D, plate::PixelRect{}, P, TextOf(P).c_str(), w, h);
    PlateIrisNotice(cam, P, loop ? "1Cut IRIS_CTRL_PLATE Two - 1" : "1Cut IRIS_CTRL_PLATE Two - 3");
    if constexpr (!loop) {
      // Runs after the pass counters and the list entry, so a registered test car shows up as a
      // passing vehicle as well as going to the test car filing.
      if (set.OPERATION_MODE == 0 && set.TEST_CAR_INFO_USED == 1 && find_test_car == 1) {
        FileTestCarTwo(cam, D, part_read, P->rcPlate, P, size_class, w, h, t, "_1Cut", pw, ph);
      }
    }
    return;
  }

  // A violation code.
  TwoFiling f(cam, w, h, t, pw, ph, P);
  // Every letter other than 'I' arrives here. This box keeps the measured edges, while the next
  // one is rebuilt from pw, so the substitute width widens it: a left edge of 200 with pw 158 ends
  // at 358.
  f.plate_box = P->rcPlate;
  f.found_box = {P->rcPlate.x0, P->rcPlate.y0, P->rcPlate.x0 + pw, P->rcPlate.y0 + ph};
  f.size_class = size_class;
  f.part_read = part_read;
  f.one_image = true;
  // Makes FileVehicleTwo send an incomplete reading through the partial re-read instead of the
  // misread check.
  f.part_check = true;
  // The lambdas hold D, set and text by reference. They therefore see what FileVehicleTwo changes
  // in D, and they are valid only until this function returns, so f must not be kept beyond the
  // call.
  f.speeding = [&]() {
    // The limit itself is not speeding: with CAR_SPEED_LIMIT at 80, a speed of 80 fails and 81
    // goes on to the deviation test.
    if (set.OPERATION_MODE != 0 || (D.cCode != 's' && D.cCode != 'S') || D.cSpeed <= settings::LoadShared(set.CAR_SPEED_LIMIT)) return false;
    return (!loop || LoopDeviation(D) < set.SPEED_DIVIATION) && ImageDeviation(D) < set.SPEED_DIVIATION_IMAGE[0];
  };
  // The mirror image of the deviation test in speeding(), so one vehicle cannot satisfy both. A
  // value on the threshold deviates: with SPEED_DIVIATION_IMAGE[0] at 10, 9 is accepted and 10 is
  // refused. The loop deviation counts in the loop form only. A change to one of the two lambdas
  // has to be made in the other as well.
  f.deviates = [&]() {
    return (loop && LoopDeviation(D) >= set.SPEED_DIVIATION) || ImageDeviation(D) >= set.SPEED_DIVIATION_IMAGE[0];
  };
  // Called after FileVehicleTwo has raised both deviation counters, so the numbers logged already
  // include this vehicle. The detailed line goes to the enforcement log and the short one, which
  // names the trigger not filed, to the refusal log.
  f.log_deviation = [&](const std::string& plate) {
    if constexpr (loop) {
      std::snprintf(text, sizeof(text),
                    "통과정보(dv) [1] !! %03d %03d %03d %03d %03d %03d.%03d %03d.%03d %03d %03d %03d %03d 0x%02x "
                    "0x%02x %03d %03d %03d %03d %03d %s",
                    D.cKind, D.cInOut, D.cTriggerIndex, D.cLane, D.cSpeed, D.cSpeed1, D.cSpeed1Dec, D.cSpeed2,
                    D.cSpeed2Dec, static_cast<int>(D.nOccupancy1), static_cast<int>(D.nOccupancy2), D.cTruckFlag,
                    D.cPayload14, D.cLampState, D.cEnforceKind, D.cDayNight, static_cast<int>(D.nRedTime), D.cLength,
                    LoopDeviation(D), ImageDeviation(D), plate.c_str());
      WriteEnforceLog(1, t, text);
      std::snprintf(text, sizeof(text),
                    "통과정보(dv) [1] !![%c/%d]_%d/%d = %d -> [%d/%d-%d/%d] idx:%d [%s]: vehicle of trigger %d "
                    "not filed",
                    D.cCode, D.cSpeed, settings::LoadShared(set.m_nSpeedDevCount[cam]),
                    settings::LoadShared(set.m_nSpeedDevRun[cam]), D.cSpeed2, LoopDeviation(D), ImageDeviation(D),
                    set.SPEED_DIVIATION, set.SPEED_DIVIATION_IMAGE[0], D.cIndex, plate.c_str(), D.cTriggerIndex);
      WriteRefusalLine(cam, t, text);
    } else {
      std::snprintf(text, sizeof(text),
                    "통과정보(dv)_1Cut [1] !! %03d %03d %03d %03d %03d %03d %03d %03d 0x%02x 0x%02x %03d %03d %03d %s",
                    D.cKind, D.cInOut, D.cTriggerIndex, D.cLane, D.cSpeed, static_cast<int>(D.nOccupancy1),
                    D.cTruckFlag, D.cPayload9, D.cLampState, D.cEnforceKind, D.cDayNight,
                    static_cast<int>(D.nRedTime), ImageDeviation(D), plate.c_str());
      WriteEnforceLog(1, t, text);
      std::snprintf(text, sizeof(text),
                    "통과정보(dv)_1Cut [1] !![%c/%d/%d]_%d/%d idx:%d cCarKind[%d] truck[%d][%s]: vehicle of "
                    "trigger %d not filed",
                    D.cCode, D.cSpeed, ImageDeviation(D), settings::LoadShared(set.m_nSpeedDevCount[cam]),
                    settings::LoadShared(set.m_nSpeedDevRun[cam]), D.cIndex, size_class, D.cTruckFlag, plate.c_str(),
                    D.cTriggerIndex);
      WriteRefusalLine(cam, t, text);
    }
  };
  f.iris_label = loop ? "1Cut IRIS_CTRL_PLATE Two - 2" : "1Cut IRIS_CTRL_PLATE Two - 4";
  FileVehicleTwo(D, f);
}

// ---------------------------------------------------------------------------------------
// Proof and plate pictures

template <typename R>
void CViolationVehicle::ProofPictureTwo(int cam, char letter, R* D, const plate::PixelRect& box,
                                        const PlateWorkRecord* P, const char* text, int w, int h) {
  // Callers need not test anything first: outside test mode, or without a file manager or plate
  // record, the call does nothing.
  if (m_pEnforceSet->QMWB_TEST_MODE != 1 || m_pFileManage == nullptr || P == nullptr) return;
  if constexpr (kLoopForm<R>) {
    m_pFileManage->SaveProofJpgImageTwo_Loop(m_szProofPath[cam], letter, D, box.x0, box.y0, box.x1, box.y1,
                                             P->ppSource, text, w, h);
  } else {
    // The radar form also hands over pl_attr, which the loop form's call does not take.
    m_pFileManage->SaveProofJpgImageTwo(m_szProofPath[cam], letter, D, box.x0, box.y0, box.x1, box.y1, P->ppSource,
                                        text, P->pl_attr, w, h);
  }
}

// BMP_SAVE selects the picture: 4 writes the plate region, 5 the recognition picture, and other
// values write nothing. The letter matters for the region picture only.
template <typename R>
void CViolationVehicle::PlatePicturesTwo(int cam, char letter, R* D, const PlateWorkRecord* P, time_t t, int w,
                                         int h) {
  const CLocalMemorySet& lm = *m_pEnforceSet->m_pLocalMemorySet;
  if (m_pEnforceSet->nFileSaveFlag != 1 || m_pFileManage == nullptr || P == nullptr) return;
  const std::string text = TextOf(P);
  if (lm.BMP_SAVE == 4) {
    // Letter 0 asks for the letter to follow m_bNoPlate as it stands at the call: a flag of 1
    // gives 'N'. A letter passed in is used whatever the flag says.
    const char l = letter != 0 ? letter : (m_bNoPlate[cam] == 0 ? 'A' : 'N');
    m_pFileManage->SavePlateRegionBmpImageTwo(l, P->ppSource, t, text.c_str(), P->pl_attr, w, h, 2);
  } else if (lm.BMP_SAVE == 5) {
    if constexpr (kLoopForm<R>) {
      m_pFileManage->SavePlateRecogBmpImage_Loop(D, 1, text.c_str(), P->ppSource, w, h);
    } else {
      m_pFileManage->SavePlateRecogBmpImage(D, 1, text.c_str(), P->ppSource, w, h);
    }
  }
}

// FileVehicleTwo is compiled in another source file and calls these helpers, so both forms must be
// instantiated here or the link fails.
template void CViolationVehicle::ProofPictureTwo<DtuInfoLoop>(int, char, DtuInfoLoop*, const plate::PixelRect&,
                                                              const PlateWorkRecord*, const char*, int, int);
template void CViolationVehicle::ProofPictureTwo<DtuInfo>(int, char, DtuInfo*, const plate::PixelRect&,
                                                          const PlateWorkRecord*, const char*, int, int);
template void CViolationVehicle::PlatePicturesTwo<DtuInfoLoop>(int, char, DtuInfoLoop*, const PlateWorkRecord*, time_t,
                                                               int, int);
template void CViolationVehicle::PlatePicturesTwo<DtuInfo>(int, char, DtuInfo*, const PlateWorkRecord*, time_t, int,
                                                           int);

// ---------------------------------------------------------------------------------------
// Test captures ('F' soft trigger, 'O' one trigger, 'T' camera test)

template <typename R>
void CViolationVehicle::TestCaptureTwo(int slot, int cam) {
  // Reads a test frame without deciding a violation. The letter comes from the slot, the reading
  // feeds the iris, the display and the diagnostic pictures, and the switch at the end settles
  // whether a record is built and queued.
  constexpr bool loop = kLoopForm<R>;
  CLocalInfoSet& set = *m_pEnforceSet;
  const CLocalMemorySet& lm = *set.m_pLocalMemorySet;
  const VehicleImageSlot* e = QueueSlot(cam, slot);
  if (e == nullptr || cam < 0 || cam >= kDecisionCameras) return;
  const BYTE camera = static_cast<BYTE>(cam);
  char text[256];
  if (!loop && FirstAnprEntryTwo(cam, *e, "TestCaptureImage2IrisControlTwo")) return;
  const int w = static_cast<int>(e->nWidth);
  const int h = static_cast<int>(e->nHeight);
  // Sizes below 1 are refused first, so a negative value is not converted to a huge unsigned one.
  // The product is taken in size_t: 50000 x 50000 is 2500000000, more than a 32-bit int can hold.
  if (w < 1 || h < 1 || static_cast<size_t>(w) * h > m_nFrameBytes || e->pImageOne == nullptr) {
    std::snprintf(text, sizeof(text), "Cam[%d] test capture %d of %d x %d cannot be used", cam, slot, w, h);
    WriteEnforceLog(1, e->tmImage.time, text);
    return;
  }
  R D{};
  if constexpr (loop) {
    D = LoopRecordOf(cam, *e, true);
    // A speed of 34 clears the first deviation entry and 35 keeps it.
    if (D.cSpeed < 35) D.cSpeedDeviation[0] = 0;
    platform::DebugTraceF("1- %d, %d, %d, %d, %d, %d, %d, %d, %d", D.cIndex, D.cKind, D.cTriggerIndex, D.cLane,
                          D.cSpeed, D.cSpeed1, D.cSpeed1Dec, D.cSpeed2, D.cSpeed2Dec);
    platform::DebugTraceF("2- %d, %d, %d, %d, %d, %d, %d, %d, %d", static_cast<int>(D.nOccupancy1),
                          static_cast<int>(D.nOccupancy2), D.cTriggerIndex, D.cTruckFlag, D.cPayload14,
                          D.cEnforceKind, D.cDayNight, cam, D.cTruckFlag);
  } else {
    D = AnprRecordOf(cam, *e, true, true);
    D.Object_ID = 0;  // a test capture has no radar object
    platform::DebugTraceF("1- %d, %d, %d, %d, %d", D.cIndex, D.cKind, D.cTriggerIndex, D.cLane, D.cSpeed);
    platform::DebugTraceF("2- %d, %d, %d, %d, %d, %d", static_cast<int>(D.nOccupancy1), D.cTriggerIndex, D.cPayload9,
                          D.cEnforceKind, D.cDayNight, cam);
  }
  D.cCode = static_cast<char>(e->byImageKind);
  // The camera test is stamped with the current time, the other captures with the time of their
  // frame.
  const time_t t = D.cCode == 'T' ? std::time(nullptr) : e->tmImage.time;
  SetClockTime(&D, t, e->tmImage.millitm);

  // Has to precede the recognition below, and needs D.cLane, which was filled from the slot above.
  RotateByLaneOf(cam, D.cLane, e->pImageOne, nullptr, w, h);
  std::snprintf(text, sizeof(text), "%d/%02d/%02d %02d:%02d:%02d", D.Year, D.cMonth, D.cDay, D.cHour, D.cMinute,
                D.cSecond);
  m_pEnforceStsDlg->SetTimeText(cam, text);
  // The result is kept because the record builders further down may run only when a record was
  // opened.
  const bool reserved = OpenViolationRecord(cam, e->byTriggerIndex);
  // Assumes no plate until the reading proves otherwise; the flag is cleared once a plate is found
  // and then picks the letter of the region picture.
  m_bNoPlate[cam] = 1;
  // Read at the frame's own scale (no enlargement).
  FirstPlateEnfAnprProcTwo(slot, camera, 0);
  PlateWorkRecord* P = PlateRecord(cam, 0);
  platform::DebugTraceF("2- nCarImageSizeTwo %d, %d, %d, %d, %d", m_nImageSize[cam], P->rcSearch.x0, P->rcSearch.y0,
                        P->rcSearch.x1, P->rcSearch.y1);
  // Here the width is used as measured, without the minimum applied in the one-image decision.
  const int pw = P->rcPlate.x1 - P->rcPlate.x0;
  const int ph = P->rcPlate.y1 - P->rcPlate.y0;

  // The iris follows the plate's brightness also when nothing is filed.
  const int gray = P->nPlateGray;
  // Needs a found plate with a brightness above 0 and an unlocked iris, so an empty reading does
  // not move the lens.
  if ((lm.IRIS_CONTROL_NUM == 2 || lm.IRIS_CONTROL_NUM == 3) && settings::LoadShared(set.m_bIrisLock[cam]) == 0 &&
      P->nFound != 0 && gray > 0) {
    // Brightness goes into the upper half of the parameter and the camera into the lower:
    // brightness 120 on camera 1 gives 120 * 65536 + 1 = 7864321. It is capped at 255, so 300 is
    // sent as 255.
    PostMain(WM_DECISION_LENS_416, 251, static_cast<LPARAM>((std::min(gray, 255) << 16) | cam));
  }
  if (P->nFound != 0) {
    D.cFindPlate = 1;
    BlankNation(P->szPlateText);
  }
  if (D.cFindPlate == 1) {
    int k = 0;
    if constexpr (loop) {
      k = ZoomLensControlTwo_Loop(camera, P->szPlateText, P->pl_attr, pw, ph, 1, D.cTruckFlag);
    } else {
      k = ZoomLensControlTwo(camera, P->szPlateText, P->pl_attr, pw, ph, 1);
    }
    D.cVehicleKind = static_cast<BYTE>(k);
    m_pVehicleView->DisplayPlateNumberTwo(cam, P, k, D.cCode, 0);
    m_pVehicleView->DisplayCaptureRateStatus(cam, static_cast<int16_t>(pw), static_cast<int16_t>(ph), 1);
    m_bNoPlate[cam] = 0;
  }

  // Diagnostic pictures of the save mode (camera two's own folders).
  if (set.nFileSaveFlag == 1 && m_pFileManage != nullptr) {
    if (lm.BMP_SAVE == 4) {
      m_pFileManage->SavePlateRegionBmpImageTwo(m_bNoPlate[cam] == 0 ? 'A' : 'N', P->ppSource, t, TextOf(P).c_str(),
                                                P->pl_attr, w, h, 1);
    } else if (lm.BMP_SAVE == 5 || lm.BMP_SAVE == 7) {
      if constexpr (loop) {
        if (lm.BMP_SAVE == 5) m_pFileManage->SavePlateRecogBmpImage_Loop(&D, 1, TextOf(P).c_str(), P->ppSource, w, h);
        if (lm.BMP_SAVE == 7) m_pFileManage->SaveJpgImageTwo_Loop(&D, P->ppSource, 0, w, h);
      } else {
        if (lm.BMP_SAVE == 5) m_pFileManage->SavePlateRecogBmpImage(&D, 1, TextOf(P).c_str(), P->ppSource, w, h);
        if (lm.BMP_SAVE == 7) m_pFileManage->SaveJpgImageTwo(&D, P->ppSource, 0, w, h);
      }
    }
  }

  // Returns 0 when no record was opened, which the callers treat like a failed build, so no job is
  // queued.
  auto fill_trigger = [&]() {
    if (!reserved) return 0;
    if constexpr (loop) {
      return FillTriggerInfoDataTwo_Loop(camera, &D, w, h);
    } else {
      return FillTriggerInfoDataTwo(camera, &D, w, h);
    }
  };
  // Read once, so the whole switch works from one value even if the connection changes meanwhile.
  const bool maintenance = settings::LoadShared(set.bConnectMaintTcp) == 1;
  switch (D.cCode) {
    case 'F':
      m_pVehicleView->DisplayCaptureTitle(cam, 3, "SOFT Trigger");
      // The order in the condition matters: nothing is built without the maintenance connection,
      // and nothing is queued unless the build returned 1. An exception is traced and the capture
      // ends normally.
      try {
        // A record the builder could not make is not handed to the file maker.
        if (maintenance && fill_trigger() == 1) QueueMakeFileJob(cam, 5, D.cCode);
      } catch (...) {
        platform::DebugTraceF("[MainCCU] Try catch TestCaptureImage2IrisControl - SOFT Trigger \n");
      }
      break;
    case 'O':
      m_pVehicleView->DisplayCaptureTitle(cam, 3, "ONE Trigger");
      if (maintenance) {
        // The result is held so that the capture rate is shown whether or not the build succeeded;
        // the job depends on it afterwards.
        const int made = fill_trigger();
        m_pVehicleView->DisplayCaptureRateStatus(cam, pw, ph, 1);
        if (made == 1) QueueMakeFileJob(cam, 6, D.cCode);
      } else if constexpr (!loop) {
        // Night test vehicle.
        if (set.OPERATION_MODE == 0 && lm.NIGHT_PASS_CAR_SAVE == 1 && reserved) {
          m_rcPlateBox[cam] = P->rcPlate;
          // The switch has already chosen its case, so changing the letter here affects only the
          // record, the job and the trace. cFindPlate and m_bNoPlate are set as if a plate had
          // been read, whatever the recognition found.
          D.cCode = 'N';
          D.cFindPlate = 1;
          m_bNoPlate[cam] = 0;
          if (FillTriggerInfoDataTwo_Night(camera, &D, w, h, t) != 0 && QueueMakeFileJob(cam, 9, 'N')) {
            m_pVehicleView->DisplayCaptureTitle(cam, 3, " [ 야간 테스트 차량 ]");
          }
          int write = 0;
          int read = 0;
          MakeFileQueuePositions(&write, &read);
          platform::DebugTraceF(" [save mode %d]_1Cut reason:%c/%s, q:%d/%d ", set.nFileSaveFlag, D.cCode,
                                TextOf(P).c_str(), write, read);
          m_pVehicleView->DisplayCaptureRateStatus(cam, pw, ph, 1);
        }
      }
      break;
    // A camera test shows its title and builds no record; its reading, iris message and pictures
    // were already handled above.
    case 'T':
      m_pVehicleView->DisplayCaptureTitle(cam, 3, "CAMERA Test");
      break;
    default:
      break;
  }
}

template void CViolationVehicle::DecideOneImageTwo<DtuInfoLoop>(int, int);
template void CViolationVehicle::DecideOneImageTwo<DtuInfo>(int, int);
template void CViolationVehicle::TestCaptureTwo<DtuInfoLoop>(int, int);
template void CViolationVehicle::TestCaptureTwo<DtuInfo>(int, int);
