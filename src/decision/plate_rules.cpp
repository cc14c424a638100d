// The plate-result rules of the decisions: no plate, part plate, misread plates, the
// syllable checks, the class and target rules, the plate size class with its zoom step,
// the dark-plate rule and the test-car list.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "decision/decision_texts.h"
#include "decision/violation_vehicle.h"
#include "platform/trace.h"
#include "services/file_manage.h"
#include "settings/local_info_set.h"

// The fields of either vehicle-record layout that the rules read.
struct CViolationVehicle::VehicleFields {
  // Copied from cIndex. MarkRecordFailed compares it with the index of the camera's reserved
  // record and leaves the record alone when the two differ.
  int index = 0;
  int trigger = 0;  // the DTU's trigger index, by which the refusal lines name the vehicle
  // The violation letter as the DTU gave it. ClassTarget branches on 's', 'S', 'e', 'd' and 'c'
  // and may hand back another letter; this copy keeps the incoming one.
  char code = 0;
  int speed = 0;
  int truck = 0;
  int size_class = 0;
  // Filled from the loop layout only. For a DtuInfo vehicle deviation and length stay 0, so a rule
  // that compares the length must not run on that layout.
  int deviation = 0;
  int length = 0;

  // Flattens the loop layout, so that the shared rule bodies need no second version. Of the speed
  // deviations just the first element is taken.
  static VehicleFields Of(const DtuInfoLoop& r) {
    VehicleFields f;
    f.index = r.cIndex;
    f.trigger = r.cTriggerIndex;
    f.code = r.cCode;
    f.speed = r.cSpeed;
    f.truck = r.cTruckFlag;
    f.size_class = r.cVehicleKind;
    f.deviation = r.cSpeedDeviation[0];
    f.length = r.cLength;
    return f;
  }
  // The same for the other layout. Deviation and length keep their 0 here, and ClassTarget reads
  // them in its loop branch only.
  static VehicleFields Of(const DtuInfo& r) {
    VehicleFields f;
    f.index = r.cIndex;
    f.trigger = r.cTriggerIndex;
    f.code = r.cCode;
    f.speed = r.cSpeed;
    f.truck = r.cTruckFlag;
    f.size_class = r.cVehicleKind;
    return f;
  }
};

namespace {

// Each syllable has to occupy exactly two bytes, because InTable steps through the tables in
// pairs. An execution character set with three-byte syllables, such as UTF-8, would break that and
// is stopped by the assertions below.
const char kPrivate[] = "가나다라마거너더러머고노도로모구누두루무허";
// The order matters: CheckPlateSyllable uses the first 32 entries alone for kinds 4 and 6. That
// prefix ends with 주, so 허, 차카하호 and the five of kMilitary must stay behind it.
const char kGeneral[] = "가나다라마거너더러머고노도로모구누두루무버서어저보소오조부수우주허차카하호육해공국합";
const char kCommercial[] = "바사아자배";
const char kMilitary[] = "육해공국합";

// Takes off the terminating zero and halves the rest: kCommercial has 11 bytes, (11 - 1) / 2 = 5
// syllables.
constexpr int Syllables(size_t bytes) { return static_cast<int>((bytes - 1) / 2); }
// These pin both the two-byte encoding and the counts that CheckPlateSyllable passes as literals.
// A syllable added to a table needs the count changed here and in those calls.
static_assert(Syllables(sizeof(kPrivate)) == 21);
static_assert(Syllables(sizeof(kGeneral)) == 42);
static_assert(Syllables(sizeof(kCommercial)) == 5);
static_assert(Syllables(sizeof(kMilitary)) == 5);

// Whether the two bytes at `s` are one of the first `count` syllables of the table.
bool InTable(const char* s, const char* table, int count) {
  // Compares whole pairs, so the second byte of one syllable and the first of the next are never
  // taken for a match.
  for (int i = 0; i < count; ++i) {
    // A zero byte ends the table early. This serves DELETE_PLATE_CHAR, whose configured count can
    // be larger than the text it really holds.
    if (table[2 * i] == '\0') return false;
    if (s[0] == table[2 * i] && s[1] == table[2 * i + 1]) return true;
  }
  return false;
}

// The decimal number of `n` characters of the text from `from` (atoi of that piece).
int ClassNumber(const char* text, int from, int n) {
  // Four zeroed bytes with at most three copied in keep the piece terminated for atoi. Leading
  // zeros drop out ("07" gives 7), and a piece that starts with a letter gives 0, which lies
  // outside the class ranges tested by the callers.
  char piece[4] = {};
  std::memcpy(piece, text + from, static_cast<size_t>(std::min(n, 3)));
  return std::atoi(piece);
}

// Tests the positions from `from` up to, not including, from + n. A terminating zero is not a
// digit, so a text that is too short fails at its end and is not read past it.
bool AllDigits(const char* text, int from, int n) {
  for (int i = from; i < from + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// Decides the log flag of the no-plate and part-plate lines: in night mode 1 every code counts,
// otherwise only the four listed. A 'c' vehicle by day is therefore written with flag 0.
bool Logged(char code, int night) { return night == 1 || code == 's' || code == 'S' || code == 'e' || code == 'd'; }

}  // namespace

// The status dialog gets the text whatever `log` says; the flag only selects the first argument of
// WriteEnforceLog, 1 or 0.
void CViolationVehicle::ShowAndLog(int camera, time_t t, const char* text, bool log) {
  m_pEnforceStsDlg->SetMessageText(camera, text);
  WriteEnforceLog(log ? 1 : 0, t, text);
}

// Resolves the camera's reservation in m_VolRecord to its queue record. The result can be null,
// for one when the camera is out of range, and each rule here tests it before use.
VolInfo* CViolationVehicle::CurrentViolationRecord(int camera) {
  if (camera < 0 || camera >= kDecisionCameras) return nullptr;
  return Jobs().RecordOf(e_pVolQueInfo, VolQueues(), m_VolRecord[camera]);
}

// Notes a refusal without publishing it. The index must be that of the camera's present
// reservation; otherwise the failure would land on the record of another vehicle.
void CViolationVehicle::MarkRecordFailed(int camera, int record_index) {
  VolInfo* r = CurrentViolationRecord(camera);
  if (r == nullptr || m_VolRecord[camera].nVolIndex != record_index) {
    platform::DebugTraceF("[Decision] camera %d: record %d is not reserved, not marked", camera, record_index);
    return;
  }
  // A record already built and published (the file maker may have taken it) keeps its
  // verdict: a later rule of the same decision does not publish it a second time.
  const char state = settings::LoadShared(r->cPlateState);
  if (state != 'Z') {
    platform::DebugTraceF("[Decision] camera %d: record %d already published as '%c', not marked failed", camera,
                          record_index, state);
    return;
  }
  // A record still being built is not published here: the decision may go on to build it
  // (a part-read or unread plate is filed as not read), and another thread reads a record
  // whole once its state has left 'Z'. Its builder or the decision's end publishes it.
  r->cReason = 'X';
  r->cSpeedOver = 'X';
  // PublishFailedRecord picks this note up at the decision's end and turns the state from 'Z' to
  // 'X', provided the record has not been built by then.
  m_bRecordFailed[camera] = 1;
}

// Ends a decision for the camera: a record that is still in 'Z', and was either noted as failed or
// opened, is published as failed. A record already out of 'Z' keeps its state.
void CViolationVehicle::PublishFailedRecord(int camera) {
  if (camera < 0 || camera >= kDecisionCameras) return;
  const bool noted = m_bRecordFailed[camera] != 0;
  const bool opened = m_bRecordOpen[camera] != 0;
  // Both marks are cleared before any of the returns below. If they survived one, the next vehicle
  // of this camera would start with the failure of the previous one.
  m_bRecordFailed[camera] = 0;
  m_bRecordOpen[camera] = 0;
  if (!noted && !opened) return;
  VolInfo* r = CurrentViolationRecord(camera);
  if (r == nullptr || settings::LoadShared(r->cPlateState) != 'Z') return;
  // A vehicle the decision let pass or refused without building its record: left in 'Z',
  // the record would hold its slot and keep the threads that wait on it waiting. The
  // vehicle's own line (its code, or why it was refused) was written by the decision.
  if (!noted) {
    platform::DebugTraceF("[Decision] camera %d: record %d not built: published failed", camera,
                          m_VolRecord[camera].nVolIndex);
  }
  r->cReason = 'X';
  r->cSpeedOver = 'X';
  // Must stay the last write. Other threads read the record once its state has left 'Z', so
  // cReason and cSpeedOver have to be in place before it.
  settings::StoreShared(r->cPlateState, 'X');
}

// Sends the signal side one message for a red-lamp vehicle whose record ended as failed.
// PublishFailedRecord has to run first, because a record still in 'Z' is not reported.
void CViolationVehicle::ReportFailedRedLampRecord(int camera) {
  if (camera < 0 || camera >= kDecisionCameras) return;
  const int trigger = m_nRedLampTrigger[camera];
  // Taken and reset in one go, so a second call for the same vehicle finds -1 and sends nothing.
  m_nRedLampTrigger[camera] = -1;
  // The message packs the trigger into the two lowest decimal digits, so it has to be within 0 to
  // 99; a larger one would run into the digit that carries the logged mark.
  if (trigger < 0 || trigger > 99) return;
  // Only the vehicle's own reservation, failed: a record built and sent is the signal side's.
  const VolInfo* r = CurrentViolationRecord(camera);
  if (r == nullptr || settings::LoadShared(r->cPlateState) != 'X') return;
  // 100 more when the decision logged a line that refuses the vehicle: the signal side's
  // refusal of its case then goes to the trace, so the vehicle has one refusal line.
  const int logged = m_bRefusalLogged[camera] != 0 ? 100 : 0;
  // Example: camera 1, refusal line logged, trigger 7 gives 1 * 1000 + 100 + 7 = 1107. Without the
  // line it is 1007.
  SendMain(WM_DECISION_TRACK_41A, kRedLampRecordFailed, camera * 1000 + logged + trigger);
}

// ---------------------------------------------------------------------------------------
// No plate

void CViolationVehicle::NotFoundPlateImage_Loop(time_t t, BYTE camera, int away, DtuInfoLoop* record,
                                                PlateWorkRecord* plate, int width, int height, int image_mode) {
  if (record == nullptr) return;
  // The record goes along untyped beside the copied fields. The flag before it tells the shared
  // body which layout to cast it back to, so the two must agree.
  NotFoundPlate(t, camera, away, VehicleFields::Of(*record), plate, width, height, image_mode, true, record);
}

void CViolationVehicle::NotFoundPlateImage(time_t t, BYTE camera, int away, DtuInfo* record, PlateWorkRecord* plate,
                                           int width, int height, int image_mode) {
  if (record == nullptr) return;
  NotFoundPlate(t, camera, away, VehicleFields::Of(*record), plate, width, height, image_mode, false, record);
}

// The shared body for both layouts: shows the state, writes the line, asks for a lens step, marks
// the record and saves the image if the settings want it. `plate` may be null, in which case no
// image is saved. An exception is logged here and does not reach the caller.
void CViolationVehicle::NotFoundPlate(time_t t, int camera, int away, const VehicleFields& f, PlateWorkRecord* plate,
                                      int width, int height, int image_mode, bool loop, void* record) {
  try {
    CLocalInfoSet& set = *m_pEnforceSet;
    const CLocalMemorySet& lm = *set.m_pLocalMemorySet;
    char text[160];
    if (away) {
      m_pVehicleView->DisplayPlateState(camera, "away Plate");
      std::snprintf(text, sizeof(text), "번호판을 버렸어요 ??? [%c/%d]_idx:%d", f.code, f.speed, f.index);
    } else {
      m_pVehicleView->DisplayPlateState(camera, "No Plate");
      std::snprintf(text, sizeof(text), "번호판이 없네요[%d] ??? [%c/%d]_idx:%d", camera, f.code, f.speed, f.index);
    }
    ShowAndLog(camera, t, text, Logged(f.code, settings::LoadShared(set.nNightMode[camera & 3])));
    // The setting selects cameras: 1 stands for camera 0, 2 for camera 1 and 3 for both. With any
    // other value no lens message is posted.
    const int iris = lm.IRIS_CONTROL_NUM;
    if ((camera == 0 && (iris == 1 || iris == 3)) || (camera == 1 && (iris == 2 || iris == 3))) {
      PostMain(WM_DECISION_LENS_416, 255, camera);
      const char* form = loop ? (camera == 0 ? "NotFoundPlateImage_Loop [%d] \n" : "NotFoundPlateImage_Loop two [%d] \n")
                              : (camera == 0 ? "NotFoundPlateImage [%d] \n" : "NotFoundPlateImage two [%d] \n");
      platform::DebugTraceF(form, camera);
    }
    MarkRecordFailed(camera, f.index);
    if (settings::LoadShared(set.nFileSaveFlag) != 0 && m_pFileManage != nullptr && plate != nullptr) {
      // Setting 2 is absent here, while part plates and misreads do save under it. Under setting 5
      // the number passed to the save call tells the cases apart: 3 for no plate, 2 for a part
      // plate, 4 for a misread.
      if (lm.BMP_SAVE == 1 || lm.BMP_SAVE == 4) {
        if (camera == 0) {
          m_pFileManage->SavePlateRegionBmpImageOne('P', plate->ppSource, t, "not found", 0, width, height, image_mode);
        } else {
          m_pFileManage->SavePlateRegionBmpImageTwo('P', plate->ppSource, t, "not found", 0, width, height, image_mode);
        }
      } else if (lm.BMP_SAVE == 5) {
        if (loop) {
          m_pFileManage->SavePlateRecogBmpImage_Loop(static_cast<DtuInfoLoop*>(record), 3, "not found",
                                                     plate->ppSource, width, height);
        } else {
          m_pFileManage->SavePlateRecogBmpImage(static_cast<DtuInfo*>(record), 3, "not found", plate->ppSource, width,
                                                height);
        }
      }
    }
    m_pVehicleView->DisplayCaptureRateStatus(camera, 0, 0, 1);
  } catch (...) {
    char text[96];
    std::snprintf(text, sizeof(text), loop ? "ERROR: NotFoundPlateImage_Loop [%d]" : "ERROR: NotFoundPlateImage [%d]",
                  camera);
    WriteEnforceLog(1, t, text);
  }
}

// ---------------------------------------------------------------------------------------
// Part plate

int CViolationVehicle::PlateNumberPartRecognize_Loop(time_t t, BYTE camera, DtuInfoLoop* record,
                                                     PlateWorkRecord* plate, int width, int height, int display_flag) {
  // With no vehicle or no plate record there is nothing to judge, and 0 is the same answer as for
  // a part plate that cannot be used.
  if (record == nullptr || plate == nullptr) return 0;
  return PartPlate(t, camera, VehicleFields::Of(*record), plate, width, height, display_flag, true, record);
}

int CViolationVehicle::PlateNumberPartRecognize(time_t t, BYTE camera, DtuInfo* record, PlateWorkRecord* plate,
                                                int width, int height, int display_flag) {
  if (record == nullptr || plate == nullptr) return 0;
  return PartPlate(t, camera, VehicleFields::Of(*record), plate, width, height, display_flag, false, record);
}

// Handles a plate that was read in part. It returns 1 when enough digits were read for the
// decision to go on with the plate, else 0. The record is marked failed in both cases; the mark
// does not publish it, so the decision can still build it.
int CViolationVehicle::PartPlate(time_t t, int camera, const VehicleFields& f, PlateWorkRecord* plate, int width,
                                 int height, int display_flag, bool loop, void* record) {
  try {
    CLocalInfoSet& set = *m_pEnforceSet;
    const CLocalMemorySet& lm = *set.m_pLocalMemorySet;
    const char* text16 = plate->szPlateText;
    const int kind = plate->pl_attr;
    if (set.SINULATION_MODE != 0) {
      if (camera == 0) {
        m_pVehicleView->DisplayPlateNumberOne(camera, plate, 1, f.code, display_flag);
      } else {
        m_pVehicleView->DisplayPlateNumberTwo(camera, plate, 1, f.code, display_flag);
      }
    } else {
      m_pVehicleView->DisplayPlateState(camera, "part Plate");
    }
    platform::DebugTraceF(loop ? "PlateNumberPartRecognize_Loop.[%d]" : "PlateNumberPartRecognize.[%d]",
                          set.SINULATION_MODE);
    char text[160];
    std::snprintf(text, sizeof(text), "번호판은 어디로.[%d].. [%c/%d]_%.16s, idx:%d", camera, f.code, f.speed, text16,
                  f.index);
    ShowAndLog(camera, t, text, Logged(f.code, settings::LoadShared(set.nNightMode[camera & 3])));
    if (settings::LoadShared(set.nFileSaveFlag) != 0 && m_pFileManage != nullptr) {
      char name[17];
      PlateNameText(text16, name);
      if (lm.BMP_SAVE == 1 || lm.BMP_SAVE == 2 || lm.BMP_SAVE == 4) {
        if (camera == 0) {
          m_pFileManage->SavePlateRegionBmpImageOne('N', plate->ppSource, t, name, kind, width, height, 1);
        } else {
          m_pFileManage->SavePlateRegionBmpImageTwo('N', plate->ppSource, t, name, kind, width, height, 1);
        }
      } else if (lm.BMP_SAVE == 5) {
        if (loop) {
          m_pFileManage->SavePlateRecogBmpImage_Loop(static_cast<DtuInfoLoop*>(record), 2, name, plate->ppSource,
                                                     width, height);
        } else {
          m_pFileManage->SavePlateRecogBmpImage(static_cast<DtuInfo*>(record), 2, name, plate->ppSource, width,
                                                height);
        }
      }
    }
    MarkRecordFailed(camera, f.index);

    // Kind 19 has a three-digit class number at positions 4 to 6, which moves what follows by one
    // byte: the syllable to 7 and the last four digits to 9 to 12. The other kinds have two digits
    // at 4, the syllable at 6 and the last digits at 8 to 11.
    const bool long_form = kind == 19;
    int brightness = 0;
    // While the iris lock is set, brightness stays 0 and report_grey below posts nothing.
    if (settings::LoadShared(set.m_bIrisLock[camera & 3]) == 0) {
      bool report = kind == 0 || kind == 4 || kind == 8 || kind == 9;
      // Kind 19 is reported for the non-loop layout alone, and there for class numbers 100 to 699.
      if (!loop && long_form) {
        const int n = ClassNumber(text16, 4, 3);
        report = report || (n >= 100 && n <= 699);
      }
      if (report) brightness = plate->nPlateGray;
    }
    auto report_grey = [&] {
      if (brightness >= 1) {
        // The camera sits in the low 16 bits and the brightness above them: camera 1 with
        // brightness 90 gives 1 + 90 * 65536 = 5898241.
        PostMain(WM_DECISION_LENS_416, 251, static_cast<LPARAM>(camera) + static_cast<LPARAM>(brightness) * 65536);
      }
    };
    if (lm.USED_PART_PLATE == 1) {
      const bool digits = long_form ? AllDigits(text16, 9, 4) : AllDigits(text16, 8, 4);
      const bool class_digits = long_form ? AllDigits(text16, 4, 3) : AllDigits(text16, 4, 2);
      // The last four digits suffice for most codes. 'e' and 'S' need the class digits too,
      // because later rules read the class number for them: CheckBusPlateSyllable for 'e', the
      // length rule of ClassTarget for 'S'. With only the class digits unread, an 's' vehicle
      // gives 1 and an 'e' vehicle 0.
      if (digits && ((f.code != 'e' && f.code != 'S') || class_digits)) return 1;
    }
    // Reached only when the part plate is not accepted, so an accepted one sends no brightness.
    report_grey();
    return 0;
  } catch (...) {
    char text[96];
    std::snprintf(text, sizeof(text),
                  loop ? "ERROR: PlateNumberPartRecognize_Loop [%d]" : "ERROR: PlateNumberPartRecognize [%d]", camera);
    WriteEnforceLog(1, t, text);
    return 1;
  }
}

// ---------------------------------------------------------------------------------------
// Syllables and misreads

int CViolationVehicle::CheckPlateSyllable(const char* plate_text, int plate_kind) const {
  // The answers are 0 for a syllable the kind cannot carry, 1 for a valid one and 2 for a valid
  // one on the configured delete list. BusPlateMisread treats each of them differently.
  if (plate_text == nullptr) return 0;
  const CLocalInfoSet& set = *m_pEnforceSet;
  const char* s = plate_text + (plate_kind == 19 ? 7 : 6);
  // This exit comes before every table, so such a plate is judged neither by its syllable nor by
  // the delete list.
  if (plate_kind == 0 && plate_text[4] == '0') return 1;
  // Has to precede the switch: kinds 5, 7 and 12 are accepted there without a table, and the whole
  // general table contains these syllables. With SOLDIER_MODE set, the kinds of the default case
  // accept them.
  if (set.SOLDIER_MODE == 0 && InTable(s, kMilitary, 5)) return 0;
  int valid = 0;
  switch (plate_kind) {
    case 5:
    case 7:
    case 12:
      return 1;
    case 0:
    case 2:
      valid = InTable(s, kPrivate, 21);
      break;
    case 1:
    case 3:
    case 10:
      valid = InTable(s, kCommercial, 5);
      break;
    case 4:
    case 6:
      // The count of 32 cuts the table off before 허, so kinds 4 and 6 refuse 허, 차, 카, 하, 호 and the
      // military syllables that the default case accepts.
      valid = InTable(s, kGeneral, 32);
      break;
    default:
      // Kinds 8, 9, 11 and 19, and the kinds no table is kept for, take the whole general
      // table.
      valid = InTable(s, kGeneral, 42);
      break;
  }
  if (!valid) return 0;
  // The configured count is limited to the pairs the array can hold, so a setting that is too
  // large does not carry the search past its end.
  const int listed = std::min(set.PLATE_CHAR_CNT, static_cast<int>(sizeof(set.DELETE_PLATE_CHAR) / 2));
  if (listed > 0 && InTable(s, set.DELETE_PLATE_CHAR, listed)) return 2;
  return 1;
}

int CViolationVehicle::CheckBusPlateSyllable(const char* plate_text, int plate_kind) {
  if (plate_text == nullptr) return 1;
  // The same three kinds that CheckPlateSyllable tests against the commercial table. As kind 19
  // has returned here, the fixed positions 4 and 6 below are right for the rest.
  if (plate_kind != 1 && plate_kind != 3 && plate_kind != 10) return 1;
  if (InTable(plate_text + 6, kCommercial, 5) && ClassNumber(plate_text, 4, 2) == 7) return 3;
  return 1;
}

int CViolationVehicle::CheckBusPlateMisread_Loop(time_t t, BYTE camera, DtuInfoLoop* record, PlateWorkRecord* plate,
                                                 int width, int height) {
  // Missing input gives 1, the answer for a plate that is not a misread, and leaves the record
  // unmarked.
  if (record == nullptr || plate == nullptr) return 1;
  return BusPlateMisread(t, camera, VehicleFields::Of(*record), plate, width, height, true, record);
}

int CViolationVehicle::CheckBusPlateMisread(time_t t, BYTE camera, DtuInfo* record, PlateWorkRecord* plate, int width,
                                            int height) {
  if (record == nullptr || plate == nullptr) return 1;
  return BusPlateMisread(t, camera, VehicleFields::Of(*record), plate, width, height, false, record);
}

// Returns 1 to keep the plate and 0 to refuse it. A refusal can come from the bus test, from an
// invalid syllable or from the delete list; all three meet in the block at the end, which saves
// the image and marks the record.
int CViolationVehicle::BusPlateMisread(time_t t, int camera, const VehicleFields& f, PlateWorkRecord* plate,
                                       int width, int height, bool loop, void* record) {
  CLocalInfoSet& set = *m_pEnforceSet;
  const CLocalMemorySet& lm = *set.m_pLocalMemorySet;
  // A plate flagged in m_bPlateMiss passes without a syllable check while part plates are in use.
  if (lm.USED_PART_PLATE == 1 && m_bPlateMiss[camera & 3] != 0) return 1;
  const char* text16 = plate->szPlateText;
  const int kind = plate->pl_attr;
  int ok = 1;
  char text[160];
  const int r = CheckPlateSyllable(text16, kind);
  if (r == 1 && f.code == 'e' && CheckBusPlateSyllable(text16, kind) == 3) {
    std::snprintf(text, sizeof(text), "버스인데 오인식 [%.16s]...", text16);
    ShowAndLog(camera, t, text, true);
    ok = 0;
  }
  if (r == 0) {
    std::snprintf(text, sizeof(text), "plate check [%.16s]... idx:%d", text16, f.index);
    ShowAndLog(camera, t, text, false);
    ok = 0;
  }
  // Listed syllables are refused until the shared count reaches DELETE_PLATE_NUM. With a limit of
  // 3 and three deletions counted, 3 < 3 is false and the next listed plate is kept. A limit of 0
  // turns the rule off.
  if (set.DELETE_PLATE_NUM >= 1 && ok == 1 && r == 2 && settings::LoadShared(m_nBusPlateDeleteCount) < set.DELETE_PLATE_NUM) {
    ok = 0;
    // The range test guards the index into bDeleteAttribute: kind can be -1, the value the record
    // is set up with before each reading, or 19 for the long form.
    if (kind >= 0 && kind < 13 && set.bDeleteAttribute[kind] == 1) {
      std::snprintf(text, sizeof(text), "삭제: [%.16s] Attr-%d, idx:%d", text16, kind, f.index);
      ShowAndLog(camera, t, text, false);
      settings::AddShared(m_nBusPlateDeleteCount, 1);
    }
  }
  if (ok == 0) {
    if (settings::LoadShared(set.nFileSaveFlag) != 0 && m_pFileManage != nullptr) {
      char name[17];
      PlateNameText(text16, name);
      if (lm.BMP_SAVE == 1 || lm.BMP_SAVE == 2 || lm.BMP_SAVE == 4) {
        if (camera == 0) {
          m_pFileManage->SavePlateRegionBmpImageOne('E', plate->ppSource, t, name, kind, width, height, 1);
        } else {
          m_pFileManage->SavePlateRegionBmpImageTwo('E', plate->ppSource, t, name, kind, width, height, 1);
        }
      } else if (lm.BMP_SAVE == 5) {
        if (loop) {
          m_pFileManage->SavePlateRecogBmpImage_Loop(static_cast<DtuInfoLoop*>(record), 4, name, plate->ppSource,
                                                     width, height);
        } else {
          m_pFileManage->SavePlateRecogBmpImage(static_cast<DtuInfo*>(record), 4, name, plate->ppSource, width,
                                                height);
        }
      }
    }
    MarkRecordFailed(camera, f.index);
  }
  return ok;
}

// ---------------------------------------------------------------------------------------
// Class and target rules

int CViolationVehicle::CheckVehicleLengthClassOne_Loop(BYTE camera, time_t t, DtuInfoLoop* record, char* code,
                                                       PlateWorkRecord* plate) {
  // The four entry points differ in the record layout they take; the camera reaches ClassTarget as
  // an argument, not through the One or Two of the name. Missing input gives 0 and leaves *code
  // untouched.
  if (record == nullptr || code == nullptr) return 0;
  VehicleFields f = VehicleFields::Of(*record);
  return ClassTarget(camera, t, f, code, plate, true);
}

int CViolationVehicle::CheckVehicleLengthClassTwo_Loop(BYTE camera, time_t t, DtuInfoLoop* record, char* code,
                                                       PlateWorkRecord* plate) {
  if (record == nullptr || code == nullptr) return 0;
  VehicleFields f = VehicleFields::Of(*record);
  return ClassTarget(camera, t, f, code, plate, true);
}

int CViolationVehicle::CheckVehicleClassTargetOne(BYTE camera, time_t t, DtuInfo* record, char* code,
                                                  PlateWorkRecord* plate) {
  if (record == nullptr || code == nullptr) return 0;
  VehicleFields f = VehicleFields::Of(*record);
  return ClassTarget(camera, t, f, code, plate, false);
}

int CViolationVehicle::CheckVehicleClassTargetTwo(BYTE camera, time_t t, DtuInfo* record, char* code,
                                                  PlateWorkRecord* plate) {
  if (record == nullptr || code == nullptr) return 0;
  VehicleFields f = VehicleFields::Of(*record);
  return ClassTarget(camera, t, f, code, plate, false);
}

// Decides whether the vehicle is a target under the lane's rules. Every way out goes through
// `give`, so the result and *code agree: 1 comes with the letter to enforce, 0 with 'v'. Rules
// that do not return fall through to the closing part, which refuses the vehicle unless the 'e'
// speed rule applies.
int CViolationVehicle::ClassTarget(int camera, time_t t, VehicleFields& f, char* code, PlateWorkRecord* plate,
                                   bool loop) {
  CLocalInfoSet& set = *m_pEnforceSet;
  const CLocalMemorySet& lm = *set.m_pLocalMemorySet;
  const int cam = camera & 3;
  // The limits are read once, so all comparisons for this vehicle use the same pair even if the
  // shared settings change meanwhile.
  const int car = settings::LoadShared(set.CAR_SPEED_LIMIT);
  const int truck = settings::LoadShared(set.TRUCK_SPEED_LIMIT);
  const int mode = LaneModeOf(camera);
  const char* text16 = plate ? plate->szPlateText : "";
  auto give = [&](char letter, int result) {
    *code = letter;
    return result;
  };
  char text[192];
  // This exit and the next come before every speed and class test, so under these settings any
  // vehicle is a target with code 's'.
  if (settings::LoadShared(set.bMaintCarImage[cam]) == 1 && settings::LoadShared(set.bConnectMaintTcp) == 1) return give('s', 1);
  if (set.THIS_PROGRAM_KIND == 1) return give('s', 1);

  if (loop) {
    if (f.code == 's') {
      // Example with limits of 80 for trucks and 100 for cars: a class 3 vehicle with the truck
      // flag at 85 becomes 'S'. Without the flag it drops to the car limit, 85 >= 100 fails, and
      // it is refused.
      if (f.size_class == 3 && f.speed >= truck && f.truck == 1) return give('S', 1);
      if (set.QMWB_TEST_MODE == 1 && f.size_class == 4 && car != truck) {
        // In this mode a class 4 vehicle of this length or more is refused whatever its speed; a
        // shorter one goes on to the car limit.
        if (f.length >= lm.TRUCK_DIV_METER) {
          settings::AddShared(m_pVehicleView->Counters(cam).nLengthRuleCount, 1);
          std::snprintf(text, sizeof(text), "4.9M 이상이면[%d]...(%c)%d,%d,%d", camera, f.code, f.speed, f.deviation,
                        f.length);
          // With two cameras, the text of camera 0 is drawn at x = 355; otherwise it is at x = 5.
          const int x = 5 + (camera == 0 && set.ENF_CAMERA_CNT == 2 ? 350 : 0);
          m_pVehicleView->DisplayText(x, 100, text, 12, 1);
          // The log line: the screen's text, naming the vehicle refused.
          std::snprintf(text + std::strlen(text), sizeof(text) - std::strlen(text), ": vehicle of trigger %d not filed",
                        f.trigger);
          WriteRefusalLine(camera, t, text);
          return give('v', 0);
        }
        if (f.speed >= car) return give('s', 1);
      } else if (f.speed >= car) {
        return give('s', 1);
      }
    } else if (f.code == 'S' && f.truck == 1) {
      const int n = ClassNumber(text16, 4, 2);
      // Applies when QMWB_TEST_MODE is 0, and refuses the short vehicle rather than the long one:
      // the class number says 80 to 99, but the measured length is below TRUCK_DIV_METER. It runs
      // before the speed tests.
      if (set.QMWB_TEST_MODE == 0 && n >= 80 && n <= 99 && f.length < lm.TRUCK_DIV_METER) {
        settings::AddShared(m_pVehicleView->Counters(cam).nLengthRuleCount, 1);
        std::snprintf(text, sizeof(text), "차량 길이 이상_삭제(S) !!![%d]_%.16s[%d < %d]: vehicle of trigger %d not filed",
                      camera, text16, f.length, lm.TRUCK_DIV_METER, f.trigger);
        WriteRefusalLine(camera, t, text);
        return give('v', 0);
      }
      // Size classes 3 and 5 are held to the truck limit. Any other class is held to the car
      // limit, and its letter changes from 'S' to 's'.
      if (f.size_class == 3 || f.size_class == 5) {
        if (f.speed >= truck) return give('S', 1);
      } else if (f.speed >= car) {
        return give('s', 1);
      }
    } else if (f.code == 'e' && mode == 2 &&
               (f.size_class == 1 || f.size_class == 3 || f.size_class == 4 || f.size_class == 5)) {
      // A length of 75 or more is taken for a bus and refused, which the text below says. The
      // non-loop branch has no such test, because its layout carries no length.
      if (f.length < 75) return give('e', 1);
      std::snprintf(text, sizeof(text), "오인식으로 버스차량인 것 같다.삭제 [%d]...%d", camera, f.length);
      m_pEnforceStsDlg->SetMessageText(camera, text);
      // The vehicle's one line: the screen's text, naming the vehicle refused.
      std::snprintf(text + std::strlen(text), sizeof(text) - std::strlen(text), ": vehicle of trigger %d not filed",
                    f.trigger);
      WriteRefusalLine(camera, t, text);
      return give('v', 0);
    } else if ((f.code == 'd' && mode == 4) || (f.code == 'c' && mode == 6)) {
      // These two codes depend on the lane mode alone; neither speed nor size is looked at.
      return give(f.code, 1);
    }
  } else {
    // Size class 4 counts as a truck for an 's' vehicle on every camera but camera 1.
    const bool truck_class =
        camera == 1 ? f.size_class == 3 : (f.size_class == 3 || f.size_class == 4);
    if (f.code == 's') {
      if (truck_class) {
        // A truck class is not tried against the car limit here: without the truck flag it is
        // refused at any speed, whereas the loop branch goes on to the car limit.
        if (f.speed >= truck && f.truck == 1) return give('S', 1);
      } else if (f.speed >= car) {
        return give('s', 1);
      }
    } else if (f.code == 'S' && f.truck == 1) {
      if (f.size_class == 3 || f.size_class == 4 || f.size_class == 5) {
        if (f.speed >= truck) return give('S', 1);
      } else if (f.speed >= car) {
        return give('s', 1);
      }
    } else if (f.code == 'e' && mode == 2 &&
               (f.size_class == 1 || f.size_class == 3 || f.size_class == 4 || f.size_class == 5)) {
      return give('e', 1);
    } else if ((f.code == 'd' && mode == 4) || (f.code == 'c' && mode == 6)) {
      return give(f.code, 1);
    }
  }

  // Fall-through.
  if (f.code == 'S' && f.truck == 0) {
    ShowAndLog(camera, t, "화물차 단속 대상이 아니다 [승용차/버스]...", false);
  } else if (f.code == 'e') {
    // An 'e' vehicle gets here when the lane mode is not 2 or its size class is not listed above.
    // In OPERATION_MODE 0 it can still be enforced as a speeding vehicle, with code 's'.
    if (set.OPERATION_MODE == 0 && f.speed >= car) {
      ShowAndLog(camera, t, "버스전용시 속도위반 단속 [버스]...", true);
      return give('s', 1);
    }
    ShowAndLog(camera, t, "버스전용 위반 대상이 아니다 [버스]...", false);
  }
  // The vehicle's one line: its record is published failed at the decision's end.
  std::snprintf(text, sizeof(text),
                "Cam[%d] idx:%d [%c/%d] not a target of the lane's rules: vehicle of trigger %d not filed", camera,
                f.index, f.code != 0 ? f.code : ' ', f.speed, f.trigger);
  WriteRefusalLine(camera, t, text);
  return give('v', 0);
}

// ---------------------------------------------------------------------------------------
// Plate size class and zoom step

int CViolationVehicle::ZoomLensControlOne_Loop(BYTE camera, const char* plate_text, int plate_kind, int plate_width,
                                               int plate_height, int mode, int truck_flag) {
  // The loop entry points pass on the truck flag, which can raise the size class to 3. The other
  // two pass 0, so there the plate's size alone decides between 3 and 4.
  return ZoomLensControl(camera, plate_text, plate_kind, plate_width, plate_height, mode, truck_flag, true);
}
int CViolationVehicle::ZoomLensControlTwo_Loop(BYTE camera, const char* plate_text, int plate_kind, int plate_width,
                                               int plate_height, int mode, int truck_flag) {
  return ZoomLensControl(camera, plate_text, plate_kind, plate_width, plate_height, mode, truck_flag, true);
}
int CViolationVehicle::ZoomLensControlOne(BYTE camera, const char* plate_text, int plate_kind, int plate_width,
                                          int plate_height, int mode) {
  return ZoomLensControl(camera, plate_text, plate_kind, plate_width, plate_height, mode, 0, false);
}
int CViolationVehicle::ZoomLensControlTwo(BYTE camera, const char* plate_text, int plate_kind, int plate_width,
                                          int plate_height, int mode) {
  return ZoomLensControl(camera, plate_text, plate_kind, plate_width, plate_height, mode, 0, false);
}

// Does two things: carries out a pending zoom request by comparing the plate's width with the
// configured average, and returns a size class of 1 to 5 from the plate's kind, class number and
// size.
int CViolationVehicle::ZoomLensControl(int camera, const char* plate_text, int plate_kind, int plate_width,
                                       int plate_height, int mode, int truck_flag, bool loop) {
  CLocalInfoSet& set = *m_pEnforceSet;
  const CLocalMemorySet& lm = *set.m_pLocalMemorySet;
  // Returns before the zoom part, so a plate of this kind leaves a pending request for a later
  // one.
  if (plate_kind == 12) return 5;
  const char* text = plate_text ? plate_text : "";
  int w0 = loop ? 190 : 170;
  int h0 = loop ? 85 : 80;
  if (mode == 1) {
    w0 = loop ? 180 : 150;
    h0 = loop ? 75 : 70;
  }
  // Three digits are read for kind 19 in the non-loop layout only. The loop path reads two for
  // every kind, and its ranges below end at 99.
  const bool long_form = !loop && plate_kind == 19;
  const int n = ClassNumber(text, 4, long_form ? 3 : 2);

  const int cam = camera & 3;
  if (settings::LoadShared(set.bZoomLensCheck[cam]) == 1) {
    // Stays -1 for a kind with no reference width. The request is then not cleared and waits for a
    // plate that can be measured.
    int target = -1;
    if (plate_kind == 0 || plate_kind == 4 || plate_kind == 8) target = lm.PLATE_AVERAGE_WIDTH;
    if (plate_kind == 9) target = lm.PLATE_AVERAGE_WIDTH + 100;
    if (target >= 0) {
      // Within 10 of the target nothing is sent. With an average of 150 and kind 0, a width of 161
      // posts 156, 139 sends 157, and 140 to 160 leave the lens as it is.
      if (plate_width > target + 10) {
        PostMain(WM_DECISION_LENS_416, 156, camera);
      } else if (plate_width < target - 10) {
        SendMain(WM_DECISION_LENS_416, 157, camera);
      }
      // Cleared even when the width was within the band, so one request leads to at most one lens
      // step.
      settings::StoreShared(set.bZoomLensCheck[cam], 0);
      char line[96];
      std::snprintf(line, sizeof(line), "ZOOM Lens Control[%d]_attr:%d, W: %d", camera, plate_kind, plate_width);
      WriteEnforceLog(1, 0, line);
    }
  }

  const bool wide_kind = plate_kind == 2 || plate_kind == 3 || plate_kind == 6 || plate_kind == 11;
  // Both sizes must exceed their thresholds. A loop plate of 191 x 85 in mode 0 is not large,
  // because 85 > 85 is false.
  const bool large = wide_kind && plate_width > w0 && plate_height > h0;
  if (n >= 70 && n <= 79) return 2;
  if (loop) {
    if (n < 80 || n > 99) return 1;
    // Class numbers 80 to 99: the truck flag or a large plate gives 3, anything else 4.
    return truck_flag == 1 || large ? 3 : 4;
  }
  if (n >= 80 && n <= 99) return large ? 3 : 4;
  // Three-digit class numbers: 985 gives 3, 850 gives 4 and 012, read as 12, gives 5. Values
  // outside these ranges, such as 100 to 699 or 998, end at 1.
  if (plate_kind == 19) {
    if (n >= 700 && n <= 799) return 2;
    if (n >= 800 && n <= 979) return 4;
    if (n >= 980 && n <= 997) return 3;
    if (n >= 1 && n <= 27) return 5;
  }
  return 1;
}

// ---------------------------------------------------------------------------------------
// Dark plates

int CViolationVehicle::DeleteLowPlateGrayOne(BYTE camera, int width, int height, int record_index) {
  return DeleteLowPlateGray(camera, width, height, record_index);
}
int CViolationVehicle::DeleteLowPlateGrayTwo(BYTE camera, int width, int height, int record_index) {
  return DeleteLowPlateGray(camera, width, height, record_index);
}

// Judges the plate crop by its mean grey. It returns 1 for a plate bright enough to keep, and 0
// for a dark one or when the crop cannot be measured. The caller must have left the crop in the
// camera's work buffer as width x height bytes without padding between rows.
int CViolationVehicle::DeleteLowPlateGray(int camera, int width, int height, int record_index, bool mark_record) {
  int mean = 0;
  // Widened before multiplying, so that large sizes do not overflow an int before the checks
  // below.
  const long long count = static_cast<long long>(width) * height;
  try {
    if (width < 1 || height < 1 || count < 1) return 0;
    const BYTE* crop = camera >= 0 && camera < kDecisionCameras ? m_pWorkBuffer[camera] : nullptr;
    if (crop == nullptr || static_cast<size_t>(count) > m_nFrameBytes) {
      platform::DebugTraceF("[Decision] camera %d: plate crop %d x %d does not fit the work buffer", camera, width,
                            height);
      return 0;
    }
    long long sum = 0;
    for (long long i = 0; i < count; ++i) sum += crop[i];
    // The division truncates: a sum of 4999 over 100 pixels gives 49, which is dark for a
    // DELETE_LOW_PLATE of 50. A mean equal to the limit is kept.
    mean = static_cast<int>(sum / count);
    char plate_text[13] = {};
    VolInfo* rec = CurrentViolationRecord(camera);
    // Another vehicle may hold the reservation by now. The plate is then still measured, counted
    // and logged, but no record is changed and the line shows no number.
    const bool own = rec != nullptr && m_VolRecord[camera].nVolIndex == record_index;
    if (own) std::memcpy(plate_text, rec->szPlateNumber, sizeof(rec->szPlateNumber));
    char text[160];
    if (mean >= m_pEnforceSet->m_pLocalMemorySet->DELETE_LOW_PLATE) {
      platform::DebugTraceF("번호판 Bright camNo[%d]/grayValue[%d][%s]...", camera, mean, plate_text);
      return 1;
    }
    settings::AddShared(m_pVehicleView->Counters(camera).nDarkPlateCount, 1);
    if (own && mark_record) {
      rec->cSpeedOver = 'X';
      // Unlike MarkRecordFailed, this also turns a record that has left 'Z' to 'X'. One still in
      // 'Z' just gets the note, so that it is not read half built.
      if (settings::LoadShared(rec->cPlateState) == 'Z') {
        m_bRecordFailed[camera] = 1;  // published by its builder or the decision's end
      } else {
        settings::StoreShared(rec->cPlateState, 'X');
      }
    }
    std::snprintf(text, sizeof(text), "번호판이 너무 어둡다 ?? camNo[%d]/grayValue[%d][%s]...", camera, mean,
                  plate_text);
    WriteEnforceLog(1, 0, text);
    return 0;
  } catch (...) {
    char text[160];
    std::snprintf(text, sizeof(text), "Try catch DeleteLowPlateGray%s camNo[%d]/[%d/%lld],[%d,%d]...",
                  camera == 0 ? "One" : "Two", camera, mean, count, camera, record_index);
    WriteEnforceLog(1, 0, text);
    return 0;
  }
}

// ---------------------------------------------------------------------------------------
// Test cars

int CViolationVehicle::FindRegisteredTestCar(const char* plate_text, int camera) const {
  if (plate_text == nullptr) return 0;
  const CLocalInfoSet& set = *m_pEnforceSet;
  // The plate text has 12 characters (13 for the long form) in a 16-byte buffer.
  char text[17] = {};
  // At most 16 bytes go into the 17-byte zeroed buffer, so the copy is terminated even when the
  // source has no zero within its 16 bytes.
  std::memcpy(text, plate_text, strnlen(plate_text, 16));
  const char* p = text;
  static const char kNation[] = "전국";
  // The four bytes of the two-syllable prefix are skipped, so 전국12가3456 is compared as 12가3456,
  // which has 8 bytes. List entries have to be written without the prefix to match.
  if (std::strncmp(p, kNation, 4) == 0) p += 4;
  const size_t len = std::strlen(p);
  platform::DebugTraceF("cam%d platecheck1[%d] [%s]", camera + 1, static_cast<int>(len), text);
  if (len == 0) return 0;
  // Limits the configured count to 20 entries; a negative count leaves the list empty.
  const int cars = std::clamp(set.CAR_LIST, 0, 20);
  for (int i = 0; i < cars; ++i) {
    const char* entry = set.CAR_NUMBER[i];
    // An entry may fill its field without a terminating zero, hence the bounded length here and
    // the %.*s in the trace below.
    const size_t n = strnlen(entry, sizeof(set.CAR_NUMBER[i]));
    if (n == 0) continue;
    // The lengths must be equal as well as the bytes, so an entry that is just the beginning of
    // the plate is not a match.
    const int found = n == len && std::memcmp(entry, p, len) == 0 ? 1 : 0;
    platform::DebugTraceF("cam%d %s[%d] - file[%.*s][%d] = nfindTestCar[%d]", camera + 1, p, static_cast<int>(len),
                          static_cast<int>(n), entry, static_cast<int>(n), found);
    if (found != 0) return 1;
  }
  return 0;
}
