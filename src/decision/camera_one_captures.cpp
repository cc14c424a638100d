// Camera one's captures besides the vehicles: the test captures (soft trigger 'F', single
// trigger 'O', camera test 'T'), the stop-line capture and its pairing with camera two,
// and the night image dumps.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "decision/decision_measures.h"
#include "decision/decision_texts.h"
#include "decision/violation_vehicle.h"
#include "links/dtu/dtu_interfaces.h"
#include "platform/paths.h"
#include "platform/trace.h"
#include "services/file_manage.h"
#include "services/jpeg_codec.h"
#include "settings/local_info_set.h"
#include "settings/local_memory_set.h"
#include "settings/shared_word.h"

namespace {

using decision::BlankNationwide;
using decision::TextComplete;

// Both record types name their time fields alike, so one template serves DtuInfo and DtuInfoLoop.
// localtime_r breaks the time down in the station's time zone into a struct of the caller, which
// keeps threads from sharing a result. tm counts years from 1900 and months from 0: tm_year 124
// with tm_mon 2 becomes Year 2024 and cMonth 3.
template <typename R>
void SetTimeFields(R* r, time_t tt, int millis) {
  struct tm lt = {};
  localtime_r(&tt, &lt);
  r->Year = static_cast<WORD>(lt.tm_year + 1900);
  r->cMonth = static_cast<BYTE>(lt.tm_mon + 1);
  r->cDay = static_cast<BYTE>(lt.tm_mday);
  r->cHour = static_cast<BYTE>(lt.tm_hour);
  r->cMinute = static_cast<BYTE>(lt.tm_min);
  r->cSecond = static_cast<BYTE>(lt.tm_sec);
  r->nMilliSec = static_cast<WORD>(millis);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Test captures

void CViolationVehicle::TestCaptureImage2IrisControl(int slot, BYTE camera) { TestCapture(slot, camera, true); }
void CViolationVehicle::TestCaptureImage2IrisControlOne(int slot, BYTE camera) { TestCapture(slot, camera, false); }

// Runs a whole capture without a violation code: it decodes the detector bytes into L or A
// according to loop, straightens the image, copies it into plate record 0, lets the recogniser
// read it, then displays, lists and saves the result. The letter in the slot decides at the end
// whether a make-file job follows. The record of the other form stays zeroed, so later uses must
// pick by loop.
void CViolationVehicle::TestCapture(int slot, int camera, bool loop) {
  CLocalInfoSet& set = *m_pEnforceSet;
  const CLocalMemorySet& lm = *set.m_pLocalMemorySet;
  CDecisionView& view = *m_pVehicleView;
  VehicleImageSlot* s = QueueSlot(camera, slot);
  PlateWorkRecord* plate = PlateRecord(camera, 0);
  if (s == nullptr || plate == nullptr) return;
  char text[256];
  // The first plain capture after the flag was 0 raises the flag, logs and ends, so that image is
  // not read. The loop form goes straight on and leaves the flag as it is.
  if (!loop && settings::LoadShared(set.m_bAnprStarted[camera]) == 0) {
    settings::StoreShared(set.m_bAnprStarted[camera], 1);
    std::snprintf(text, sizeof(text), "[ANPR]TestCaptureImage2IrisControlOne Init!! [%d] [Trig: %d] nPass_3M[%d]",
                  camera, s->byTriggerIndex, 1);
    WriteEnforceLog(1, 0, text);
    return;
  }
  const int w = m_nImageWidth[camera];
  const int h = m_nImageHeight[camera];
  const size_t frame = static_cast<size_t>(w) * h;
  // The slot's image must have exactly the camera's cut size, and the cut must fit both
  // m_nFrameBytes and the plate record's rows. The copy loops below write w bytes into h rows of
  // ppSource without clamping, so a larger cut let through here would write past the rows.
  if (s->pImageOne == nullptr || s->nWidth != static_cast<DWORD>(w) || s->nHeight != static_cast<DWORD>(h) ||
      frame == 0 || frame > m_nFrameBytes || w > m_nPlateRecordWidth[camera] || h > m_nPlateRecordHeight[camera]) {
    std::snprintf(text, sizeof(text), "Test capture [%d]: image %u x %u does not fit the camera's cut %d x %d", camera,
                  s->nWidth, s->nHeight, w, h);
    WriteEnforceLog(1, 0, text);
    return;
  }
  const char letter = s->byImageKind;
  // The meaning of a byte depends on the form. P[0] to P[4] are read alike by both, but the lamp
  // state is P[15] in the loop layout and P[10] in the plain one, and the red time is P[18..19]
  // against P[13..14]. An index changed for one form must not be copied to the other.
  const BYTE* P = s->bySecondDtuData;
  const int lane_mode = LaneModeOf(camera);
  const bool lamp = lane_mode == 3 || lane_mode == 5 || P[0] == 2;
  DtuInfoLoop L{};
  DtuInfo A{};
  time_t t = s->tmImage.time;
  int millis = s->tmImage.millitm;
  if (letter == 'T') {
    t = std::time(nullptr);
    millis = 0;
  }
  int road_lane = 0;
  for (int i = 0; i < std::clamp(set.ENF_CAMERA_CNT, 0, 4); ++i) {
    for (int k = 0; k < 3; ++k) {
      if (set.nChasunLoop[i][k] == P[3] && set.nChasunLane[i][k] == set.TARGET_LANE[i]) road_lane = P[3];
    }
  }
  try {
    view.DisplayTriggerId(camera, s->byTriggerIndex, P[2]);
    int rotation_index = 0;
    if (loop) {
      L.cIndex = 0;
      L.cCode = letter;
      L.cKind = P[0];
      L.cTriggerIndex = P[2];
      L.cLane = P[3];
      L.cSpeed = P[4];
      L.cSpeed1 = P[5];
      L.cSpeed1Dec = P[6];
      L.cSpeed2 = P[7];
      L.cSpeed2Dec = P[8];
      L.nOccupancy1 = P[9] * 256u + P[10];
      L.nOccupancy2 = 0;
      L.cTruckFlag = P[13];
      L.cPayload14 = P[14];
      L.cEnforceKind = P[16] == 3 ? 1 : P[16];
      L.cDayNight = P[17];
      if (lamp) {
        L.cLampState = P[15];
        L.nRedTime = P[18] * 256u + P[19];
      }
      L.cInOut = P[1];
      L.cCamera = static_cast<BYTE>(camera);
      L.cRoadLane = static_cast<BYTE>(road_lane);
      platform::DebugTraceF("1- %d, %d, %d, %d, %d, %d, %d, %d, %d", L.cIndex, L.cKind, L.cTriggerIndex, L.cLane,
                            L.cSpeed, L.cSpeed1, L.cSpeed1Dec, L.cSpeed2, L.cSpeed2Dec);
      platform::DebugTraceF("2- %d, %d, %d, %d, %d, %d, %d, %d, %d, %d", static_cast<int>(L.nOccupancy1),
                            static_cast<int>(L.nOccupancy2), L.cTriggerIndex, L.cTruckFlag, L.cPayload14,
                            L.cEnforceKind, L.cDayNight, L.cCamera, L.cTruckFlag, static_cast<int>(L.nRedTime));
      view.DisplayAlterRom(camera, P[11], P[12]);
      L.cLength = decision::LoopVehicleLength(L.cSpeed, L.nOccupancy1, L.nOccupancy2,
                                              decision::LoopLengthDiscount(lm.LOOP_INSTALL_RECT, lm.LOOP_DET_VERSION));
      // Below 35 the loop deviation keeps the 0 from the initialisation. From 35 up it compares
      // the two loop speeds, both scaled by ten; the mask fits the result to the byte.
      if (L.cSpeed >= 35) {
        L.cSpeedDeviation[0] = static_cast<BYTE>(
            decision::LoopSpeedDeviation(decision::LoopSpeedValue(P[5], P[6]) * 100 / 10,
                                         decision::LoopSpeedValue(P[7], P[8]) * 100 / 10) &
            0xFF);
      }
      // A length of 66 or more overrides the detector's truck byte; at 65 or less P[13] stands.
      // The length has to be worked out before this test.
      if (L.cLength > 65) L.cTruckFlag = 1;
      SetTimeFields(&L, t, millis);
      rotation_index = P[3] >= 1 && P[3] <= 3 ? P[3] - 1 : 0;
    } else {
      A.cIndex = static_cast<BYTE>(s->byTriggerIndex % 10);
      A.cCode = letter;
      A.cKind = P[0];
      A.cTriggerIndex = P[2];
      A.cLane = P[3];
      A.cSpeed = P[4];
      A.cPayload5 = P[5];
      A.cPayload6 = P[6];
      A.cPayload9 = P[9];
      if (lamp) {
        A.cLampState = P[10];
        A.nRedTime = P[13] * 256u + P[14];
      }
      A.cEnforceKind = P[11] == 3 ? 1 : P[11];
      A.cDayNight = P[12];
      A.cInOut = P[1];
      A.cCamera = static_cast<BYTE>(camera);
      A.cRoadLane = static_cast<BYTE>(road_lane);
      platform::DebugTraceF("1- %d, %d, %d, %d, %d", A.cIndex, A.cKind, A.cTriggerIndex, A.cLane, A.cSpeed);
      platform::DebugTraceF("2- %d, %d, %d, %d, %d, %d, %d", static_cast<int>(A.nOccupancy1), A.cTriggerIndex,
                            A.cPayload9, A.cEnforceKind, A.cDayNight, A.cCamera, static_cast<int>(A.nRedTime));
      view.DisplayAlterRom(camera, P[7], P[8]);
      SetTimeFields(&A, t, millis);
      // The plain form finds its angle by the position of lane P[3] in the camera's nChasunLoop
      // row; the first match counts, and a lane that is not listed keeps index 0.
      for (int k = 0; k < 3; ++k) {
        if (set.nChasunLoop[camera][k] == P[3]) {
          rotation_index = k;
          break;
        }
      }
    }
    // The image, straightened by the lane's angle.
    StraightenCut(RotationAngleAt(camera, rotation_index), s->pImageOne, w, h, m_pWorkImage1[camera]);
    for (int y = 0; y < h; ++y) std::memset(plate->ppSource[y], 0, static_cast<size_t>(w));
    SetRecogRegionFirstPlateOne(static_cast<BYTE>(camera), w, h);
    const BYTE* work = m_pWorkImage1[camera];
    for (int y = 0; y < h; ++y) {
      BYTE* out = plate->ppSource[y];
      for (int x = 0; x < w; ++x) {
        // The source is read one pixel ahead of the target, so the last pixel of the frame would
        // come from just past its end and is written as 0. With w = 4 and h = 2, pixel x = 3, y =
        // 1 asks for index 8 of a frame of 8 bytes.
        const size_t i = static_cast<size_t>(y) * w + x + 1;
        out[x] = i < frame ? work[i] : 0;
      }
    }
    view.CaptureImageDisplayOne(camera, m_pWorkImage1[camera], w, h);
    if (loop) {
      view.DisplayPassVehicleInfo_Loop(camera, &L);
    } else {
      view.DisplayPassVehicleInfo(camera, &A);
    }
    const int year = loop ? L.Year : A.Year;
    std::snprintf(text, sizeof(text), "%d/%02d/%02d %02d:%02d:%02d", year, loop ? L.cMonth : A.cMonth,
                  loop ? L.cDay : A.cDay, loop ? L.cHour : A.cHour, loop ? L.cMinute : A.cMinute,
                  loop ? L.cSecond : A.cSecond);
    if (m_pEnforceStsDlg != nullptr) m_pEnforceStsDlg->SetTimeText(camera, text);
    const int record_index = loop ? 0 : A.cIndex;
    if (!OpenViolationRecord(camera, loop ? 0 : s->byTriggerIndex)) return;
    // Set before the read and cleared further down when a plate is found, so a failed or throwing
    // recogniser leaves the capture marked as having no plate.
    m_bNoPlate[camera] = 1;
    view.DrawFirstPlateRectOne(camera, plate->rcSearch);
    // The plate record is reused from capture to capture. Clearing the found flag, the kind and
    // the text keeps the previous vehicle's plate from being reported when the recogniser throws
    // before writing a result.
    plate->nFound = 0;
    plate->pl_attr = -1;
    std::memset(plate->szPlateText, 0, sizeof(plate->szPlateText));
    try {
      const RecogParams& rp = m_RecogParams[camera];
      m_pRecognizer->RecognizePlate(plate, rp.nSecondPass, rp.nMaxCand, rp.nTiltMode, rp.fShear, rp.nSlantEstimate,
                                    rp.nReserved, camera);
    } catch (const std::exception&) {
      settings::AddShared(set.nAnprCheckCnt, 1);
      std::snprintf(text, sizeof(text), "ERROR: Plate ENF ANPR proc.[tesk prof.] [%d]_%c/%d", camera, letter,
                    record_index);
      WriteEnforceLog(1, t, text);
    }
    const int pw = plate->rcPlate.x1 - plate->rcPlate.x0;
    const int ph = plate->rcPlate.y1 - plate->rcPlate.y0;
    if ((lm.IRIS_CONTROL_NUM == 1 || lm.IRIS_CONTROL_NUM == 3) && settings::LoadShared(set.m_bIrisLock[camera]) == 0 &&
        plate->nFound != 0 && plate->nFinderGray > 0) {
      // The message carries two values in one: the grey in the bits from 16 up and the camera
      // below. Grey 120 on camera 1 gives 120 * 65536 + 1 = 7864321. A held iris lock, no plate or
      // a grey of 0 sends nothing.
      PostMain(WM_DECISION_LENS_416, 251, static_cast<LPARAM>(plate->nFinderGray) * 65536 + camera);
    }
    char* ptext = plate->szPlateText;
    if (plate->nFound != 0) {
      if (loop) {
        L.cFindPlate = 1;
      } else {
        A.cFindPlate = 1;
      }
      BlankNationwide(ptext);
      platform::DebugTraceF("One Plate gray [%d]", plate->nFinderGray);
    }
    if (m_pDtuInOutDlg != nullptr) {
      if (loop) {
        m_pDtuInOutDlg->InsertVehicleListOne(camera, &L, ptext);
      } else {
        m_pDtuInOutDlg->InsertDtuDataListOne(camera, &A, ptext);
      }
    }
    if (plate->nFound != 0) {
      int size_class = 0;
      if (loop) {
        size_class = ZoomLensControlOne_Loop(static_cast<BYTE>(camera), ptext, plate->pl_attr, pw, ph, 1, L.cTruckFlag);
        L.cVehicleKind = static_cast<BYTE>(size_class);
      } else {
        size_class = ZoomLensControlOne(static_cast<BYTE>(camera), ptext, plate->pl_attr, pw, ph, 1);
        A.cVehicleKind = static_cast<BYTE>(size_class);
      }
      view.DisplayPlateNumberOne(camera, plate, size_class, letter, 0);
      view.DisplayCaptureRateStatus(camera, pw, ph, 1);
      m_bNoPlate[camera] = 0;
    }
    if (set.nFileSaveFlag == 1) {
      if (lm.BMP_SAVE == 4) {
        m_pFileManage->SavePlateRegionBmpImageOne(m_bNoPlate[camera] == 0 ? 'A' : 'N', plate->ppSource, t, ptext,
                                                  plate->pl_attr, w, h, 1);
      } else if (lm.BMP_SAVE == 5) {
        if (loop) {
          m_pFileManage->SavePlateRecogBmpImage_Loop(&L, 1, ptext, plate->ppSource, w, h);
        } else {
          m_pFileManage->SavePlateRecogBmpImage(&A, 1, ptext, plate->ppSource, w, h);
        }
      } else if (lm.BMP_SAVE == 7) {
        if (loop) {
          m_pFileManage->SaveJpgImageOne_Loop(&L, plate->ppSource, 0, w, h);
        } else {
          m_pFileManage->SaveJpgImageOne(&A, plate->ppSource, 0, w, h);
        }
      }
    }
    const bool maint = settings::LoadShared(set.bConnectMaintTcp) == 1;
    auto trigger_record = [&]() {
      return loop ? FillTriggerInfoData_Loop(static_cast<BYTE>(camera), &L, w, h, t)
                  : FillTriggerInfoData(static_cast<BYTE>(camera), &A, w, h, t);
    };
    if (letter == 'F') {
      view.DisplayCaptureTitle(camera, 3, "SOFT Trigger");
      if (maint && trigger_record() != 0) QueueMakeFileJob(camera, 5, letter);
    } else if (letter == 'O') {
      view.DisplayCaptureTitle(camera, 3, "ONE Trigger");
      if (maint) {
        if (trigger_record() != 0) {
          view.DisplayCaptureRateStatus(camera, pw, ph, 1);
          QueueMakeFileJob(camera, 6, letter);
        }
      } else if (!loop && set.OPERATION_MODE == 0 && lm.NIGHT_PASS_CAR_SAVE == 1) {
        m_rcPlateBox[camera] = plate->rcPlate;
        A.cCode = 'N';
        A.cReserved36 = 1;
        A.cFindPlate = 1;
        m_bNoPlate[camera] = 0;
        if (FillTriggerInfoDataOne_Night(static_cast<BYTE>(camera), &A, w, h, t) != 0) {
          QueueMakeFileJob(camera, 9, 'N');
          view.DisplayCaptureTitle(camera, 3, " [ 야간 테스트 차량 ]");
        }
        int write = 0;
        int read = 0;
        MakeFileQueuePositions(&write, &read);
        platform::DebugTraceF(" [save mode %d]_1Cut reason:%c/%s, q:%d/%d ", set.nFileSaveFlag, A.cCode, ptext, write,
                              read);
        view.DisplayCaptureRateStatus(camera, pw, ph, 1);
      }
    } else if (letter == 'T') {
      view.DisplayCaptureTitle(camera, 3, "CAMERA Test");
    }
  } catch (const std::exception&) {
    platform::DebugTraceF(loop ? "try catch TestCaptureImage2IrisControlOne_Loop !!! "
                               : "try catch TestCaptureImage2IrisControlOne !!! ");
  }
}

// ---------------------------------------------------------------------------------------
// Stop-line capture

void CViolationVehicle::StopLineCaptureImageOne(int slot, BYTE camera) {
  // Reads the plate of one image and turns its position into a result for the pair: 1 when the
  // plate's top edge is at or past the stop line, 2 when it is still before it, 3 when no plate
  // number could be read. The result goes into the shared members before CompleteStopLinePair may
  // write the record.
  CLocalInfoSet& set = *m_pEnforceSet;
  const CLocalMemorySet& lm = *set.m_pLocalMemorySet;
  CDecisionView& view = *m_pVehicleView;
  VehicleImageSlot* s = QueueSlot(camera, slot);
  PlateWorkRecord* plate = PlateRecord(camera, 0);
  if (s == nullptr || plate == nullptr || camera >= kDecisionCameras) return;
  char text[256];
  // The first capture raises the flag and returns before CompleteStopLinePair, so it does not
  // count as this camera's half of a pair.
  if (settings::LoadShared(set.m_bAnprStarted[camera]) == 0) {
    settings::StoreShared(set.m_bAnprStarted[camera], 1);
    std::snprintf(text, sizeof(text), "[ANPR]StopLineCaptureImageOne Init!! [%d] [Trig: %d] nPass_3M[%d]", camera,
                  s->byTriggerIndex, 1);
    WriteEnforceLog(1, 0, text);
    return;
  }
  const int w = m_nImageWidth[camera];
  const int h = m_nImageHeight[camera];
  const size_t frame = static_cast<size_t>(w) * h;
  if (s->pImageOne == nullptr || s->nWidth != static_cast<DWORD>(w) || s->nHeight != static_cast<DWORD>(h) ||
      frame == 0 || frame > m_nFrameBytes) {
    std::snprintf(text, sizeof(text), "StopLine [%d]: image %u x %u does not fit the camera's cut %d x %d", camera,
                  s->nWidth, s->nHeight, w, h);
    WriteEnforceLog(1, 0, text);
    return;
  }
  DtuInfo A{};
  const time_t t = s->tmImage.time;
  SetTimeFields(&A, t, s->tmImage.millitm);
  int k = 0;
  for (int i = 0; i < 3; ++i) {
    if (set.nChasunLoop[camera][i] == set.TARGET_LANE[camera]) {
      k = i;
      break;
    }
  }
  StraightenCut(RotationAngleAt(camera, k), s->pImageOne, w, h, m_pWorkImage1[camera]);
  const int rows = std::min(h, m_nPlateRecordHeight[camera]);
  const int cols = std::min(w, m_nPlateRecordWidth[camera]);
  for (int y = 0; y < rows; ++y) std::memset(plate->ppSource[y], 0, static_cast<size_t>(cols));
  A.cCode = 'L';
  view.CaptureImageDisplayOne(camera, m_pWorkImage1[camera], w, h);
  view.DisplayPassVehicleInfo(camera, &A);
  std::snprintf(text, sizeof(text), "%d/%02d/%02d %02d:%02d:%02d", A.Year, A.cMonth, A.cDay, A.cHour, A.cMinute,
                A.cSecond);
  if (m_pEnforceStsDlg != nullptr) m_pEnforceStsDlg->SetTimeText(camera, text);
  OpenViolationRecord(camera, 0);
  view.Lane1Clear();
  view.CaptureImageShowOne(camera, m_pWorkImage1[camera], w, h);
  plate->nFound = 0;
  plate->pl_attr = -1;
  std::memset(plate->szPlateText, 0, sizeof(plate->szPlateText));
  FirstPlateEnfAnprProcAlt(slot, camera, 1);

  char* ptext = plate->szPlateText;
  const int kind = plate->pl_attr;
  // Taken before BlankNationwide edits the text. A kind 19 text is one character longer, 13 in
  // place of 12, which also moves the last four digits from positions 8 to 11 to positions 9 to
  // 12.
  const int part = TextComplete(ptext, kind == 19 ? 13 : 12) ? 1 : 0;
  const int pw = plate->rcPlate.x1 - plate->rcPlate.x0;
  const int ph = plate->rcPlate.y1 - plate->rcPlate.y0;
  if ((lm.IRIS_CONTROL_NUM == 1 || lm.IRIS_CONTROL_NUM == 3) && settings::LoadShared(set.m_bIrisLock[camera]) == 0 &&
      plate->nFound != 0 && plate->nFinderGray > 0) {
    PostMain(WM_DECISION_LENS_416, 251, static_cast<LPARAM>(plate->nFinderGray) * 65536 + camera);
  }
  int recog = 0;
  if (plate->nFound != 0) {
    A.cFindPlate = 1;
    BlankNationwide(ptext);
    if (part == 1) {
      recog = 2;
    } else {
      // recog is 2 for a complete text, 1 when at least the last four characters are digits and 0
      // otherwise. Starting from 1, one character outside '0' to '9' takes it back to 0: for a
      // kind other than 19, "12?4" at positions 8 to 11 gives 0 and "1234" gives 1.
      const int at = kind == 19 ? 9 : 8;
      recog = 1;
      for (int i = at; i < at + 4; ++i) {
        if (ptext[i] < '0' || ptext[i] > '9') recog = 0;
      }
    }
  }
  std::snprintf(text, sizeof(text), "One Plate %s nStopLine_recog[%d] nPart_recog[%d] find_plate[%d]", ptext, recog,
                part, plate->nFound);
  WriteEnforceLog(1, t, text);
  if (plate->nFound != 0) {
    const int size_class = ZoomLensControlOne(camera, ptext, kind, pw, ph, 1);
    A.cVehicleKind = static_cast<BYTE>(size_class);
    A.cTruckFlag = size_class >= 3 && size_class <= 5 ? 1 : 0;
    view.DisplayPlateNumberOne(camera, plate, size_class, 'L', 0);
    view.DisplayCaptureRateStatus(camera, pw, ph, 1);
  }
  int result = 3;
  {
    // The block ends the lock before CompleteStopLinePair, which takes the same mutex; one thread
    // must not lock a std::mutex twice. Both flags are cleared first, so an unread plate leaves
    // neither a vehicle nor a violation from the capture before.
    std::lock_guard<std::mutex> lock(m_csStopLine);
    m_bStopLineViolation[camera] = 0;
    m_bStopLineVehicle[camera] = 0;
    if (recog == 1 || recog == 2) {
      m_bStopLineVehicle[camera] = 1;
      // Image rows count downwards, so a larger y0 is further past the line, and the line itself
      // counts as past. With a line of 600, y0 = 600 gives result 1 and y0 = 599 gives 2.
      if (plate->rcPlate.y0 >= set.PLATE_LINE_Y[camera]) {
        m_bStopLineViolation[camera] = 1;
        result = 1;
      } else {
        result = 2;
      }
    }
    m_nStopLineResult[camera] = result;
  }
  if (recog == 1 || recog == 2) {
    std::snprintf(text, sizeof(text), "One Plate %s nStopLine_recog[%d] [%d]/[%d]", ptext, recog, plate->rcPlate.y0,
                  set.PLATE_LINE_Y[camera]);
    WriteEnforceLog(1, t, text);
    std::snprintf(text, sizeof(text), "One Plate %s 위반/대기 [%d]/[%d]", ptext, m_bStopLineViolation[camera],
                  m_bStopLineVehicle[camera]);
    WriteEnforceLog(1, t, text);
  }
  if (set.STOPLINE_IMAGE_SAVE == 1) {
    m_pFileManage->SaveStopLineImageOne(&A, m_pWorkImage1[camera], 1, ptext, kind, w, h, result);
  }
  CompleteStopLinePair(camera);
  view.DisplayCaptureTitle(camera, 3, "StopLine Test");
}

// Call it after the camera's results are stored. The first camera of a pair sets its flag and
// leaves; the second finds both flags set and writes the record. If one camera captures twice
// before the other, its flag stays 1 and its later results stand in the shared members.
void CViolationVehicle::CompleteStopLinePair(int camera) {
  // The test of both done flags, the record and the clearing form one step, so that each
  // pair of results is written once whichever camera's thread completes it.
  std::lock_guard<std::mutex> lock(m_csStopLine);
  // With one enforcement camera the pair is camera one alone.
  if (m_pEnforceSet->ENF_CAMERA_CNT < 2) m_bStopLineDoneTwo = 1;
  if (camera == 0) {
    m_bStopLineDoneOne = 1;
  } else {
    m_bStopLineDoneTwo = 1;
  }
  if (m_bStopLineDoneOne == 1 && m_bStopLineDoneTwo == 1) {
    // Runs while the lock is held, so StopLineCaptureImageOne cannot change a result in the middle
    // of the record.
    SaveStopLineImage(static_cast<BYTE>(camera));
    ++m_nStopLineRecords;
    m_bStopLineDoneOne = 0;
    if (m_pEnforceSet->ENF_CAMERA_CNT >= 2) m_bStopLineDoneTwo = 0;
  }
}

// ---------------------------------------------------------------------------------------
// Night image dumps

namespace {

// Writes the bytes under a temporary name beside the target and renames it into place.
bool WriteWhole(const std::string& station_path, const BYTE* bytes, size_t size) {
  const std::string path = platform::MapPath(station_path);
  const std::string temp = path + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, platform::kStationFileMode);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < size) {
    // write may take fewer bytes than asked, so the loop advances by what was taken. An
    // interrupting signal is retried; another error or a count of 0 leaves the loop with done
    // short of size, which fails the test below.
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // The data is forced to the disk before the rename. Renaming first could leave the final name on
  // an incomplete file after a power loss.
  const bool ok = done == size && ::fsync(fd) == 0;
  ::close(fd);
  // rename replaces an existing target in one step, so a reader sees the old file or the whole new
  // one. On failure the temporary file goes and the target is as it was.
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

// Writes one encoded image into the night folder and, with count true, books it against the
// requested number of captures. Returns false when the image is too small or the file cannot be
// written; neither case raises the counter.
bool CViolationVehicle::WriteNightImage(int camera, time_t t, const char* label, const int ymdhms[6], const BYTE* jpeg,
                                        DWORD size, bool count) {
  CLocalInfoSet& set = *m_pEnforceSet;
  CLocalMemorySet& lm = *set.m_pLocalMemorySet;
  char text[512];
  // EncodeNight reports a failure as size 0, which this limit catches along with an output too
  // short to be accepted as a picture.
  if (size < 1000 || jpeg == nullptr) {
    std::snprintf(text, sizeof(text), "%s 야간에 차량 영상 압축 오류[%d] : size= %u", label, camera, size);
    WriteEnforceLog(1, t, text);
    return false;
  }
  char raw[17] = {};
  std::memcpy(raw, set.LOCAL_ADDRESS, strnlen(set.LOCAL_ADDRESS, sizeof(set.LOCAL_ADDRESS)));
  char address[17] = {};
  PlateNameText(raw, address);
  char path[256];
  // The name is the 14 digits of the time, a fixed 99 and the station's address as extension:
  // 2024-03-05 07:08:09 gives 2024030507080999 before the dot. Two images of one second share a
  // name, and the later one replaces the earlier.
  std::snprintf(path, sizeof(path), "%s/%4d%02d%02d%02d%02d%02d99.%s", "d:/enforce_img/", ymdhms[0], ymdhms[1],
                ymdhms[2], ymdhms[3], ymdhms[4], ymdhms[5], address);
  platform::CreateDirectoryTree("d:/enforce_img");
  if (!WriteWhole(path, jpeg, size)) {
    std::snprintf(text, sizeof(text), "위반화일 저장 못함 %s = %s", label, path);
    WriteEnforceLog(1, t, text);
    if (m_pEnforceStsDlg != nullptr) m_pEnforceStsDlg->SetMessageText(camera, text);
    return false;
  }
  if (!count) return true;
  // The low bit of the camera selects the counter, so the index stays 0 or 1. VEHICLE_CAPTURE[1]
  // holds the requested number: with 3, the third image reaches it, and the 0 stored and saved
  // then ends the night capture in Decision::Prepare.
  const int counter = ++m_nNightCaptureCnt[camera & 1];
  std::snprintf(text, sizeof(text), "야간단속 건수 테스트 [ %d / %d ]", counter, lm.VEHICLE_CAPTURE[1]);
  WriteEnforceLog(1, t, text);
  if (counter >= lm.VEHICLE_CAPTURE[1]) {
    lm.VEHICLE_CAPTURE[1] = 0;
    lm.SaveVehicleCapture();
  }
  // The value 9 ends after two images and does not wait for nine. If the block above has already
  // stored 0, this test fails and nothing is saved twice.
  if (lm.VEHICLE_CAPTURE[1] == 9 && counter >= 2) {
    lm.VEHICLE_CAPTURE[1] = 0;
    lm.SaveVehicleCapture();
  }
  return true;
}

// *size stays 0 on every failing path, so callers need no other error sign. cap goes in as the
// buffer's capacity and comes back as the encoded length.
static void EncodeNight(const BYTE* image, int width, int height, int quality, BYTE* out, size_t capacity,
                        DWORD* size) {
  *size = 0;
  DWORD cap = static_cast<DWORD>(capacity);
  if (image == nullptr || out == nullptr || width < 1 || height < 1) return;
  if (EncodeJpegBuffer(width, height, image, 1, quality, &cap, out) == 1) *size = cap;
}

// Joins the plate record's separate rows into one contiguous grey image for the encoder and writes
// it as a counted night capture. The caller must have put this vehicle's cut into ppSource first.
// A size clamped to 0 encodes to nothing and ends in WriteNightImage's error line.
void CViolationVehicle::SaveNightVehicleImage_Loop(BYTE camera, time_t t, DtuInfoLoop* r, PlateWorkRecord* plate,
                                                   int width, int height) {
  if (r == nullptr || plate == nullptr || camera >= kDecisionCameras) return;
  const int ymdhms[6] = {r->Year, r->cMonth, r->cDay, r->cHour, r->cMinute, r->cSecond};
  const int w = std::clamp(width, 0, m_nPlateRecordWidth[camera]);
  const int h = std::clamp(height, 0, m_nPlateRecordHeight[camera]);
  // m_NightImage and m_NightJpeg are shared between the night methods, so the lock is held from
  // the first resize until the file is written.
  std::lock_guard<std::mutex> lock(m_csNightImage);
  m_NightImage.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) std::memcpy(m_NightImage.data() + static_cast<size_t>(y) * w, plate->ppSource[y], w);
  m_NightJpeg.resize(kVolCarJpegBytes);
  DWORD size = 0;
  EncodeNight(m_NightImage.data(), w, h, m_pEnforceSet->m_pLocalMemorySet->NIGHT_QVALUE, m_NightJpeg.data(),
              m_NightJpeg.size(), &size);
  WriteNightImage(camera, t, "[NIGHT Vehicle]", ymdhms, m_NightJpeg.data(), size, true);
}

void CViolationVehicle::SaveNightVehicleImage(BYTE camera, time_t t, DtuInfo* r, PlateWorkRecord* plate, int width,
                                              int height) {
  if (r == nullptr || plate == nullptr || camera >= kDecisionCameras) return;
  const int ymdhms[6] = {r->Year, r->cMonth, r->cDay, r->cHour, r->cMinute, r->cSecond};
  const int w = std::clamp(width, 0, m_nPlateRecordWidth[camera]);
  const int h = std::clamp(height, 0, m_nPlateRecordHeight[camera]);
  std::lock_guard<std::mutex> lock(m_csNightImage);
  m_NightImage.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) std::memcpy(m_NightImage.data() + static_cast<size_t>(y) * w, plate->ppSource[y], w);
  m_NightJpeg.resize(kVolCarJpegBytes);
  DWORD size = 0;
  EncodeNight(m_NightImage.data(), w, h, m_pEnforceSet->m_pLocalMemorySet->NIGHT_QVALUE, m_NightJpeg.data(),
              m_NightJpeg.size(), &size);
  WriteNightImage(camera, t, "[NIGHT Vehicle]", ymdhms, m_NightJpeg.data(), size, true);
}

// Encodes the caller's image directly, without the row copy, so image must hold width * height
// contiguous bytes. It passes count false: these pictures do not use up the requested night
// captures.
void CViolationVehicle::SaveNightPassCarImage(BYTE camera, time_t t, DtuInfo* r, const BYTE* image, int width,
                                              int height) {
  if (r == nullptr || image == nullptr || camera >= kDecisionCameras) return;
  const int ymdhms[6] = {r->Year, r->cMonth, r->cDay, r->cHour, r->cMinute, r->cSecond};
  std::lock_guard<std::mutex> lock(m_csNightImage);
  m_NightJpeg.resize(kVolCarJpegBytes);
  DWORD size = 0;
  EncodeNight(image, width, height, m_pEnforceSet->m_pLocalMemorySet->NIGHT_QVALUE, m_NightJpeg.data(),
              m_NightJpeg.size(), &size);
  WriteNightImage(camera, t, "[NIGHT PassCar]", ymdhms, m_NightJpeg.data(), size, false);
}
