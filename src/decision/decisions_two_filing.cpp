// The filing of a camera-two vehicle whose code letter is a violation: the same steps
// for the one- and two-image decisions in both record forms, from the plate checks to the
// job. The decision hands over what differs between them (which reading is filed and
// shown, the proof box, the speeding and deviation verdicts, its log lines).
#include <cstdio>
#include <cstring>
#include <string>

#include "decision/decisions_two_steps.h"
#include "decision/violation_vehicle.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "settings/local_info_set.h"

using namespace camera_two;

// Carries a vehicle that already has a violation letter from its plate reading to a queued file
// job, through a chain of early exits. The order is plate checks, speed deviation, plate position,
// signal case, class rules and last the ordinary job, and later steps rely on the earlier ones
// having let the vehicle through. The calling decision supplies its readings and verdict callbacks
// in TwoFiling, while D, the plate record, the violation record and the view counters are shared
// and change along the way. R picks the loop or radar calls at compile time.
template <typename R>
void CViolationVehicle::FileVehicleTwo(R& D, const TwoFiling& f) {
  constexpr bool loop = kLoopForm<R>;
  CLocalInfoSet& set = *m_pEnforceSet;
  const CLocalMemorySet& lm = *set.m_pLocalMemorySet;
  const int cam = f.cam;
  const BYTE camera = static_cast<BYTE>(cam);
  const time_t t = f.t;
  PlateWorkRecord* P = f.plate;
  DecisionViewCounters& v = m_pVehicleView->Counters(cam);
  const char* tag = f.one_image ? "_1Cut" : "";
  char text[512];

  // The choice is made at compile time, so the other form's call, which takes a different record
  // type, is not instantiated for this R. The steps below take a result of 1 as a built record.
  auto fill = [&]() {
    if constexpr (loop) {
      return FillViolationInfoDataTwo_Loop(camera, &D, f.w, f.h, t);
    } else {
      return FillViolationInfoDataTwo(camera, &D, f.w, f.h, t);
    }
  };
  auto not_found = [&](int away) {
    if constexpr (loop) {
      NotFoundPlateImage_Loop(t, camera, away, &D, P, f.w, f.h, 2);
    } else {
      NotFoundPlateImage(t, camera, away, &D, P, f.w, f.h, 2);
    }
  };
  // The proof lambda holds this box by reference, so assigning it further down changes the box
  // handed to later proof pictures.
  plate::PixelRect proof_box = f.found_box;
  auto proof = [&](char letter, const std::string& shown) {
    ProofPictureTwo(cam, letter, &D, proof_box, f.proof_plate, shown.c_str(), f.w, f.h);
  };
  auto plate_images = [&](char letter) { PlatePicturesTwo(cam, letter, &D, P, t, f.w, f.h); };
  auto rate = [&](int w, int h) { m_pVehicleView->DisplayCaptureRateStatus(cam, w, h, 1); };

  // A plate that cannot be used: a speeding vehicle is filed without one.
  m_rcPlateBox[cam] = f.plate_box;
  // cFileMade and cVehicleKind are set before fill() because the builder receives D. The && keeps
  // a job from being queued for a record that was not built, yet the vehicle is listed either way.
  // The job kind is 3 here, against 2 for the ordinary filing at the end.
  auto file_without_plate = [&](const char* what, const std::string& shown) {
    D.cFileMade = 1;
    D.cVehicleKind = 1;
    if (fill() == 1 && QueueMakeFileJob(cam, 3, D.cCode)) {
      if (f.one_image && !loop) {
        std::snprintf(text, sizeof(text), "camNo[%d]_1Cut Not Plate[%s]... %s[spd:%d] T-index[%d]", cam, what,
                      shown.c_str(), D.cSpeed, D.cTriggerIndex);
      } else {
        std::snprintf(text, sizeof(text), "camNo[%d]%s Not Plate[%s]... %s[spd:%d]", cam, tag, what, shown.c_str(),
                      D.cSpeed);
      }
      WriteEnforceLog(1, t, text);
    }
    ListVehicleTwo(cam, D, P->szPlateText);
  };
  // Both signs of a plate must be missing: nFound 0 with pl_attr 5 takes the else branch and is
  // counted as a plate.
  if (P->nFound == 0 && P->pl_attr < 0) {
    not_found(0);
    proof_box = kNoPlateBox;
    proof('P', "xxxxxxxxxxxx");
    // For a speeding vehicle both boxes are cleared before the record is built, and the filing
    // ends here. Other cases go on to the common checks with m_bNoPlate set.
    if (f.speeding()) {
      P->rcPlate = kNoPlateBox;
      m_rcPlateBox[cam] = kNoPlateBox;
      file_without_plate("번호판", "not_plate");
      return;
    }
    m_bNoPlate[cam] = 1;
    if (!f.one_image) proof_box = f.found_box;  // the two-image proofs keep the reading's box
  } else {
    settings::AddShared(v.nPlateCount, 1);
    D.cFindPlate = 1;
    if (P->nFound != 0 && P->pl_attr < 0) {
      std::snprintf(text, sizeof(text), "Plate ENF ANPR proc.[tesk prof.]%s camNo[%d]_%c/%d find_plate[%d] pl_attr[%d]",
                    tag, cam, D.cCode, D.cIndex, P->nFound, P->pl_attr);
      WriteEnforceLog(1, t, text);
      if (set.OPERATION_MODE == 0) RequestRecogniserRestart();  // the watchdog restarts the recogniser
    }
    BlankNation(P->szPlateText);
    // An incomplete reading gets the partial re-read and other readings get the misread check, so
    // a vehicle passes through one of the two, not both. In both, a result of 0 ends the filing
    // early when the vehicle is speeding.
    if (f.part_check && f.part_read == 0) {
      int kept = 0;
      if constexpr (loop) {
        kept = PlateNumberPartRecognize_Loop(t, camera, &D, P, f.w, f.h, 0);
      } else {
        kept = PlateNumberPartRecognize(t, camera, &D, P, f.w, f.h, 0);
      }
      if (kept == 0) {
        rate(f.pw, f.ph);
        proof('N', TextOf(P));
        if (f.speeding()) {
          file_without_plate("부분인식", TextOf(P));
          return;
        }
      }
      m_bNoPlate[cam] = 1;
    } else {
      int read = 0;
      if constexpr (loop) {
        read = CheckBusPlateMisread_Loop(t, camera, &D, P, f.w, f.h);
      } else {
        read = CheckBusPlateMisread(t, camera, &D, P, f.w, f.h);
      }
      if (read == 0) {
        plate_images(0);
        rate(f.pw, f.ph);
        proof('E', TextOf(P));
        if (f.speeding()) {
          file_without_plate("오인식", TextOf(P));
          return;
        }
        m_bNoPlate[cam] = 1;
      }
      platform::DebugTraceF("번호인식%s camNo[%d] : %c/%s, idx:%d", tag, cam, D.cCode, TextOf(P).c_str(), D.cIndex);
    }
  }

  // Common checks.
  PlateIrisNotice(cam, P, f.iris_label);
  VolInfo* rec = CurrentViolationRecord(cam);
  // Pending counts a vehicle whose record exists, still has state 'Z', has not failed and has a
  // usable plate. The result is kept so that the two refusals below take back exactly what was
  // added: 3 becomes 4 here and 3 again there.
  const bool counted = rec != nullptr && settings::LoadShared(rec->cPlateState) == 'Z' && m_bRecordFailed[cam] == 0 &&
                       m_bNoPlate[cam] == 0;
  if (counted) settings::AddShared(v.nPendingCount, 1);
  ListVehicleTwo(cam, D, P->szPlateText);
  if (D.cFindPlate == 1) {
    // The two-image decisions show the number whatever the reading, the one-image decisions only
    // when it is complete.
    if (!f.one_image || f.part_read == 1) {
      m_pVehicleView->DisplayPlateNumberTwo(cam, P, f.size_class, D.cCode, 0);
    } else {
      if (set.SINULATION_MODE == 0) m_pVehicleView->DisplayPlateState(cam, "part Plate");
      platform::DebugTraceF("DtuInfo.cFindPlate two part Plate");
    }
  }
  const std::string plate = TextOf(P);
  // The total and the run both rise here, but only the run is cleared once a vehicle passes: two
  // deviating vehicles and then a good one leave the total 2 higher and the run at 0.
  if (f.deviates()) {
    settings::AddShared(set.m_nSpeedDevCount[cam], 1);
    settings::AddShared(set.m_nSpeedDevRun[cam], 1);
    D.cFileMade = 1;
    if (f.log_deviation) f.log_deviation(plate);
    plate_images(0);
    if (f.second != nullptr && lm.BMP_SAVE == 9) {
      SpeedBitmapTwo(cam, t, f.second, D.cSpeed, D.nOccupancy1, D.fImageSpeed, f.w, f.h);
    }
    proof('D', "xxxxxxxxxxxx");
    settings::AddShared(v.nDeviationCount, 1);
    // Never built: the record is published failed at the decision's end.
    if (rec != nullptr) MarkRecordFailed(cam, D.cIndex);
    if (counted) settings::AddShared(v.nPendingCount, -1);
    rate(0, 0);
    return;
  }
  if (f.log_passed) f.log_passed(plate);
  // Limits are inclusive and the top edge is not tested. With VALIDITY_PLATE_LEFT at 100, a plate
  // starting at 100 passes and one starting at 99 is refused. This exit comes before the run is
  // cleared, so a refused plate leaves the deviation run as it was.
  if (lm.USED_VALIDITY_PLATE == 1 && (P->rcPlate.x0 < lm.VALIDITY_PLATE_LEFT || P->rcPlate.x1 > lm.VALIDITY_PLATE_RIGHT ||
                                      P->rcPlate.y1 > lm.VALIDITY_PLATE_BTN)) {
    settings::AddShared(v.nPositionDeleteCount, 1);
    not_found(1);
    plate_images(0);
    proof('R', plate);
    std::snprintf(text, sizeof(text), "camNo[%d]%s 좌표[DEL] = %s[%d/%d/%d] idx:%d: vehicle of trigger %d not filed",
                  cam, f.one_image ? (loop ? "_1Cut_Loop" : "_1Cut") : "", plate.c_str(), lm.VALIDITY_PLATE_LEFT,
                  lm.VALIDITY_PLATE_RIGHT, lm.VALIDITY_PLATE_BTN, D.cIndex, D.cTriggerIndex);
    WriteRefusalLine(cam, t, text);
    if (counted) settings::AddShared(v.nPendingCount, -1);
    rate(0, 0);
    return;
  }
  settings::StoreShared(set.m_nSpeedDevRun[cam], 0);

  // A signal violation: the main window hands the plate result to the signal side.
  if (D.cCode == 'V') {
    D.cFileMade = 1;
    // Without a built record the signal case stops here, with no log line and no message to the
    // main window.
    if (fill() != 1) return;
    rec = CurrentViolationRecord(cam);
    rate(f.pw, f.ph);
    proof('O', plate);
    // The record may be missing even now, so the log values fall back to cam and D.
    const int record_camera = rec != nullptr ? rec->LocalAddress[1] : cam;
    const int record_slot = rec != nullptr ? rec->LocalAddress[4] : D.cIndex;
    const char record_code = rec != nullptr ? rec->cReason : D.cCode;
    std::snprintf(text, sizeof(text), "신호위반 대상 차량[%s/%d]_idx:%d_%c, Signal[%x]", plate.c_str(), record_camera,
                  record_slot, record_code, D.cLampState);
    const bool log = loop ? settings::LoadShared(set.nNightMode[cam]) == 1
                          : D.cLampState == 1 || D.cLampState == 4 || D.cLampState == 5;
    WriteEnforceLog(log ? 1 : 0, t, text);
    m_nRedLampTrigger[cam] = -1;  // its case ends on the plate message
    // Camera and index share one number: camera 1 with index 7 gives 107. The two can be told
    // apart only while the index stays below 100.
    SendMain(WM_DECISION_TRACK_41A, kSignalResult, cam * 100 + D.cIndex);
    if (f.one_image) {
      plate_images(m_bNoPlate[cam] == 0 ? 'A' : 'N');
    } else if (!(P->nFound == 0 && P->pl_attr < 0)) {
      plate_images('A');
    }
    return;
  }

  // The class rules: drop, or file as a speed (or lane) case.
  char code = D.cCode;
  // The class check gets a pointer to the copy in code and may change it; on the filing path
  // D.cCode keeps the old letter until the debug line has shown both.
  int verdict = 0;
  if constexpr (loop) {
    verdict = CheckVehicleLengthClassTwo_Loop(camera, t, &D, &code, P);
  } else {
    verdict = CheckVehicleClassTargetTwo(camera, t, &D, &code, P);
  }
  // A verdict of 0 drops the vehicle: D still takes the letter the check left, but no record is
  // built and no job queued.
  if (verdict == 0) {
    D.cCode = code;
    DecrementIfPositive(v.nCaptureCount);
    DecrementIfPositive(v.nPlateCount);
    DecrementIfPositive(v.nPendingCount);
    rate(f.pw, f.ph);
    plate_images('A');
    return;
  }
  // With equal car and truck limits, say both 80, the 'S' case is filed as 's'.
  if (code == 'S' && settings::LoadShared(set.CAR_SPEED_LIMIT) == settings::LoadShared(set.TRUCK_SPEED_LIMIT)) code = 's';
  if (lm.bDebugView == 1) {
    std::snprintf(text, sizeof(text), "Reason : %c -> %c, idx:%d[%s]", D.cCode, code, D.cIndex, plate.c_str());
    WriteEnforceLog(0, t, text);
  }
  D.cCode = code;
  D.cFileMade = 1;
  // The title appears only when the record was built and its job queued; the pictures below are
  // requested in either case.
  if (fill() == 1 && QueueMakeFileJob(cam, 2, code)) m_pVehicleView->DisplayCaptureTitle(cam, 3, FilingTitle(code));
  proof('O', plate);
  plate_images('A');
  if (loop || f.one_image || lm.bDebugView == 1) {
    int write = 0;
    int read = 0;
    MakeFileQueuePositions(&write, &read);
    platform::DebugTraceF(" camNo[%d] [save mode %d] reason:%c/%s, q:%d/%d ", cam, set.nFileSaveFlag, D.cCode,
                          plate.c_str(), write, read);
  }
  rate(f.pw, f.ph);
}

// The template body lives in this source file, so both forms are instantiated here for the
// decisions in other files to link against.
template void CViolationVehicle::FileVehicleTwo<DtuInfoLoop>(DtuInfoLoop&, const TwoFiling&);
template void CViolationVehicle::FileVehicleTwo<DtuInfo>(DtuInfo&, const TwoFiling&);
