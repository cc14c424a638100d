// The violation records of the decisions: reserving a vehicle's record, the five record
// builders (violation and trigger records, loop and ANPR layouts, the night capture),
// the make-file job, the date conversion and the plate brightness check.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

#include "decision/violation_vehicle.h"
#include "platform/clock.h"
#include "platform/shared_memory.h"
#include "platform/trace.h"
#include "services/jpeg_codec.h"
#include "settings/local_info_set.h"
#include "settings/shared_word.h"

// Reserves a vehicle's record, fills it with text fields, DTU bytes and two JPEGs, and queues the
// job that makes its file. OpenViolationRecord must come first: it leaves the reservation in
// m_VolRecord, which BuildRecord checks against the vehicle's index and QueueMakeFileJob hands on.
// The Fill methods merely choose a form of this type, whose flags steer the shared BuildRecord.
// That method cuts the car and plate windows into per-camera work buffers, encodes them and stores
// cPlateState last, since that store publishes the record. Camera, frame buffers and flags are
// shared per camera, so the steps for one vehicle belong together.
struct CViolationVehicle::BuildForm {
  bool loop;     // loop layout of DtuInfo
  bool trigger;  // a trigger record of a test capture
  bool night;    // the night capture (ANPR layout)
  const char* name;
};

namespace {

// Written into the head size field as seven digits, 0000106, whatever the form of the record.
constexpr int kHeadTextLength = 106;

// A float of a record as a whole number for a text field (0 when it is not finite).
int WholeNumber(float v) {
  // Must come before the cast, because converting NaN or an infinity to int is undefined.
  if (!std::isfinite(v)) return 0;
  // As a float the largest int rounds up to 2147483648, so >= also stops the values that would no
  // longer fit.
  if (v >= static_cast<float>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= static_cast<float>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// Writes `n` characters of a formatted number into a text field (no terminator).
void PutDigits(char* field, size_t n, const char* format, int value) {
  // Text longer than the field loses its right end: 12345 in a field of four becomes 1234. Shorter
  // text leaves the rest of the field as it was. A negative value keeps its sign within the width,
  // so -5 under %04d gives -005.
  char tmp[32];
  std::snprintf(tmp, sizeof(tmp), format, value);
  std::memcpy(field, tmp, std::min(n, std::strlen(tmp)));
}

// High byte first: 0x1234 is stored as 0x12, 0x34. Bits above the low sixteen are dropped.
void PutBigEndian16(BYTE* field, DWORD value) {
  field[0] = static_cast<BYTE>((value >> 8) & 0xFF);
  field[1] = static_cast<BYTE>(value & 0xFF);
}

// The local time now as the original platform's time-stamp record.
TIMEB32 BuildTime() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  struct tm tmv = {};
  tmv.tm_year = st.wYear - 1900;
  tmv.tm_mon = st.wMonth - 1;
  tmv.tm_mday = st.wDay;
  tmv.tm_hour = st.wHour;
  tmv.tm_min = st.wMinute;
  tmv.tm_sec = st.wSecond;
  // Lets mktime find out whether summer time applies; it also fills tm_gmtoff, so the zone and
  // summer time members below can be read only after the call.
  tmv.tm_isdst = -1;
  const time_t t = mktime(&tmv);
  TIMEB32 out = {};
  out.time = static_cast<int32_t>(t);
  out.millitm = st.wMilliseconds;
  // tm_gmtoff counts seconds east of UTC, while this member holds minutes west of it: nine hours
  // ahead is 32400 and becomes -540.
  out.timezone = static_cast<int16_t>(-tmv.tm_gmtoff / 60);
  out.dstflag = static_cast<int16_t>(tmv.tm_isdst > 0 ? 1 : 0);
  return out;
}

}  // namespace

// Expects fourteen digits in the order year, month, day, hour, minute, second and reads them as
// local time. Ranges are not checked, as mktime carries excess over: month 13 becomes January of
// the next year.
time_t CViolationVehicle::ConvertDateTimeToTime(const char* digits) {
  if (digits == nullptr) return -1;
  int v[6] = {};
  const int widths[6] = {4, 2, 2, 2, 2, 2};
  const char* p = digits;
  for (int i = 0; i < 6; ++i) {
    int n = 0;
    for (int k = 0; k < widths[i]; ++k, ++p) {
      // A terminator counts as a non-digit, so a text that is too short ends here with -1 before
      // anything behind it is read. A year padded with blanks ends the same way.
      if (*p < '0' || *p > '9') return -1;
      n = n * 10 + (*p - '0');
    }
    v[i] = n;
  }
  struct tm tmv = {};
  // struct tm counts years from 1900 and months from 0, so 202403 becomes 124 and 2.
  tmv.tm_year = v[0] - 1900;
  tmv.tm_mon = v[1] - 1;
  tmv.tm_mday = v[2];
  tmv.tm_hour = v[3];
  tmv.tm_min = v[4];
  tmv.tm_sec = v[5];
  tmv.tm_isdst = -1;
  return mktime(&tmv);
}

// ---------------------------------------------------------------------------------------
// Reservation and job

bool CViolationVehicle::OpenViolationRecord(int camera, int trigger_index) {
  if (camera < 0 || camera >= kDecisionCameras) return false;
  VolRecordRef ref;
  if (!Jobs().ReserveRecord(e_pVolQueInfo, VolQueues(), camera, trigger_index, &ref)) {
    // Clears the reference so that the previous vehicle's record is not left standing as this
    // one's.
    m_VolRecord[camera] = VolRecordRef{};
    char text[96];
    std::snprintf(text, sizeof(text), "[Decision] camera %d: record of trigger %d cannot be reserved", camera,
                  trigger_index);
    WriteEnforceLog(1, 0, text);
    return false;
  }
  // The reference and the flags change together and only after a successful reservation. The
  // failed flag has to start at 0 here, because a plate rule may set it before the build reads it.
  m_VolRecord[camera] = ref;
  m_bRecordFailed[camera] = 0;
  m_bRecordOpen[camera] = 1;
  m_bRefusalLogged[camera] = 0;
  return true;
}

// The job takes the camera's reservation as it stands now, so it must be queued before the next
// vehicle's reservation replaces m_VolRecord.
bool CViolationVehicle::QueueMakeFileJob(int camera, BYTE make_kind, char reason) {
  if (camera < 0 || camera >= kDecisionCameras) return false;
  DecisionJob job;
  job.byMakeKind = make_kind;
  job.record = m_VolRecord[camera];
  job.cReason = reason;
  job.dwJobParam2 = 0;
  return Jobs().PushJob(e_pMakeFileQue, e_pVolQueInfo, VolQueues(), job, m_pFileManage);
}

// Reads both positions under one lock so that they belong to the same moment. Without a queue both
// are -1, and a caller may pass null for a position it does not need.
void CViolationVehicle::MakeFileQueuePositions(int* write, int* read) const {
  int w = -1;
  int r = -1;
  if (e_pMakeFileQue != nullptr) {
    platform::LocalMutexLock lock(e_pMakeFileQue->head.hQueueMutex);
    w = e_pMakeFileQue->head.start_Q;
    r = e_pMakeFileQue->head.end_Q;
  }
  if (write != nullptr) *write = w;
  if (read != nullptr) *read = r;
}

// ---------------------------------------------------------------------------------------
// Builders

int CViolationVehicle::FillViolationInfoDataOne_Loop(BYTE camera, DtuInfoLoop* record, int width, int height,
                                                     time_t t) {
  // The flags stand in the order loop, trigger, night. The loop flag must match the pointer's
  // type, because BuildRecord receives a void pointer and casts by this flag alone.
  static const BuildForm form{true, false, false, "FillViolationInfoDataOne_Loop"};
  return BuildRecord(form, camera, record, width, height, t);
}

int CViolationVehicle::FillViolationInfoDataOne(BYTE camera, DtuInfo* record, int width, int height, time_t t) {
  static const BuildForm form{false, false, false, "FillViolationInfoDataOne"};
  return BuildRecord(form, camera, record, width, height, t);
}

int CViolationVehicle::FillTriggerInfoDataOne_Night(BYTE camera, DtuInfo* record, int width, int height, time_t t) {
  // The night form differs from the ANPR violation form in two ways: it stays with the first cut
  // whatever ENFORCE_IMAGE says, and it skips the brightness check.
  static const BuildForm form{false, false, true, "FillTriggerInfoDataOne_Night"};
  return BuildRecord(form, camera, record, width, height, t);
}

int CViolationVehicle::FillTriggerInfoData_Loop(BYTE camera, DtuInfoLoop* record, int width, int height, time_t t) {
  // The trigger flag takes the plate picture from the recogniser's crop instead of the frame, and
  // leaves out the vehicle's log line and the brightness check.
  static const BuildForm form{true, true, false, "FillTriggerInfoData_Loop"};
  return BuildRecord(form, camera, record, width, height, t);
}

int CViolationVehicle::FillTriggerInfoData(BYTE camera, DtuInfo* record, int width, int height, time_t t) {
  static const BuildForm form{false, true, false, "FillTriggerInfoData"};
  return BuildRecord(form, camera, record, width, height, t);
}

// Returns 1 when the record is published as read or not read. It returns 0 for bad arguments, a
// record that is not reserved, missing buffers, a car picture that failed, a plate too dark or an
// exception.
int CViolationVehicle::BuildRecord(const BuildForm& form, int camera, void* record, int width, int height, time_t t) {
  char text[256];
  auto exception_text = [&]() {
    if (form.trigger) {
      std::snprintf(text, sizeof(text), "[MainCCU] Try catch %s \n", form.name);
    } else {
      std::snprintf(text, sizeof(text), "<<<< Try catch %s >>>> [%d]", form.name, camera);
    }
    WriteEnforceLog(1, t, text);
  };
  if (record == nullptr || camera < 0 || camera >= kDecisionCameras) return 0;
  try {
    CLocalInfoSet& set = *m_pEnforceSet;
    const CLocalMemorySet& lm = *set.m_pLocalMemorySet;
    // One of L and A is null by the form, so a field must be read through the pointer that
    // form.loop selects.
    DtuInfoLoop* L = form.loop ? static_cast<DtuInfoLoop*>(record) : nullptr;
    DtuInfo* A = form.loop ? nullptr : static_cast<DtuInfo*>(record);
    const int slot = form.loop ? L->cIndex : A->cIndex;
    const char reason = form.loop ? L->cCode : A->cCode;
    const int speed = form.loop ? L->cSpeed : A->cSpeed;
    const int vehicle_kind = form.loop ? L->cVehicleKind : A->cVehicleKind;
    const int road_lane = form.loop ? L->cRoadLane : A->cRoadLane;
    const BYTE dtu_lane = form.loop ? L->cLane : A->cLane;
    const BYTE lamp = form.loop ? L->cLampState : A->cLampState;
    const int find_plate = form.loop ? L->cFindPlate : A->cFindPlate;
    const int truck = form.loop ? L->cTruckFlag : A->cTruckFlag;

    VolInfo* rec = CurrentViolationRecord(camera);
    // The vehicle's index must equal the reserved one; otherwise the fields and pictures would
    // land in a record that belongs to another vehicle.
    if (rec == nullptr || m_VolRecord[camera].nVolIndex != slot) {
      std::snprintf(text, sizeof(text), "Cam[%d] %s: record %d is not reserved", camera, form.name, slot);
      WriteEnforceLog(1, t, text);
      return 0;
    }
    BYTE* car_jpeg = Jobs().CarJpeg(*rec);
    BYTE* plate_jpeg = Jobs().PlateJpeg(*rec);
    PlateWorkRecord* first = PlateRecord(camera, 0);
    PlateWorkRecord* second = PlateRecord(camera, 1);
    if (car_jpeg == nullptr || plate_jpeg == nullptr || first == nullptr || second == nullptr) {
      // Not built: the record is published failed at the decision's end.
      std::snprintf(text, sizeof(text), "Cam[%d] %s: record %d has no picture buffers: vehicle of trigger %d not filed",
                    camera, form.name, slot, form.loop ? L->cTriggerIndex : A->cTriggerIndex);
      WriteRefusalLine(camera, t, text);
      return 0;
    }

    // The cut as the records hold it: never more than their row tables were made for.
    const int w = std::clamp(width, 0, m_nPlateRecordWidth[camera]);
    const int h = std::clamp(height, 0, m_nPlateRecordHeight[camera]);

    // 1. The car window around the plate.
    const int W = std::clamp(lm.nCarImageWidth > 0 ? lm.nCarImageWidth : 1024, 1, 1024);
    // A setting of zero or less stands for the full size and a larger one is cut to it: 0 gives
    // 960 rows, 1200 gives 960 as well.
    const int H = std::clamp(lm.nCarImageHeight > 0 ? lm.nCarImageHeight : 960, 1, 960);
    // The second cut serves ANPR violation records alone. The window's anchor must then come from
    // the camera's plate box, as the first record's box belongs to the other picture.
    const bool second_image = !form.loop && !form.trigger && !form.night && set.ENFORCE_IMAGE == 2;
    const PlateWorkRecord* source = second_image ? second : first;
    const int anchor_left = second_image ? m_rcPlateBox[camera].x0 : first->rcPlate.x0;
    const int anchor_bottom = second_image ? m_rcPlateBox[camera].y1 : first->rcPlate.y1;
    // With the plate's left edge at 800 and W 1024 this is 800 - 427 - 50 = 323, so the plate
    // starts 477 columns into the window.
    int x0 = anchor_left - (W - 170) / 2 - 50;
    // Camera two's trigger records start their car window 300 rows down.
    const int start_cut = form.trigger && camera == 1 ? 300 : lm.PLATECAR_STARTCUT;
    // Puts the window's lower edge 100 rows below the plate, or 20 for kind 3. With a start cut of
    // 0, a plate bottom of 900 and H 960 the window starts at row 40 and ends at 1000.
    int y0 = start_cut + anchor_bottom + (vehicle_kind == 3 ? 20 : 100) - H;
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    // The far edge is corrected after the near one, so a frame smaller than the window makes the
    // origin negative again. With w 800 and W 1024, x0 is -224 and the copy below fills the first
    // 224 columns with black.
    if (x0 + W > w) x0 = w - W;
    if (y0 + H > h) y0 = h - H;
    BYTE** car = m_pCarRows[camera];
    for (int r = 0; r < H; ++r) {
      BYTE* out = car[0] + static_cast<size_t>(r) * W;  // the rows lie one after another
      const int sy = y0 + r;
      // Rows outside the cut become black rather than being read, and without source rows the
      // whole window does.
      if (sy < 0 || sy >= h || source->ppSource == nullptr) {
        std::memset(out, 0, static_cast<size_t>(W));
        continue;
      }
      const BYTE* in = source->ppSource[sy];
      for (int x = 0; x < W; ++x) {
        const int sx = x0 + x;
        out[x] = sx >= 0 && sx < w ? in[sx] : 0;
      }
    }

    // 2. The plate window: the camera's plate box cut from the frame (violation records),
    // or the recogniser's plate crop (trigger records).
    const plate::PixelRect box = form.trigger ? first->rcPlate : m_rcPlateBox[camera];
    BYTE* plate_pixels = m_pWorkArea[camera];
    int pw = 0, ph = 0;
    if (form.trigger) {
      pw = std::clamp(first->nPlateW, 0, m_nPlateRecordWidth[camera]);
      ph = std::clamp(first->nPlateH, 0, m_nPlateRecordHeight[camera]);
      // A crop that is too large is dropped as a whole instead of being cut. The zero sizes make
      // the copy loop do nothing and later skip the plate JPEG.
      if (static_cast<size_t>(pw) * ph > 490000 || first->ppPlateImage == nullptr) pw = ph = 0;
      for (int r = 0; r < ph; ++r) std::memcpy(plate_pixels + static_cast<size_t>(r) * pw, first->ppPlateImage[r], pw);
    } else {
      // Must be the same cut that the car window was taken from, or the two pictures would show
      // different moments.
      const BYTE* frame = second_image ? m_pWorkImage2[camera] : m_pWorkImage1[camera];
      // Clips the box to the cut; right and bottom are exclusive, so a box from -5 to 120 gives
      // left 0 and a width of 120.
      const int left = std::max(box.x0, 0);
      const int top = std::max(box.y0, 0);
      const int right = std::min(box.x1, w);
      const int bottom = std::min(box.y1, h);
      pw = right - left;
      ph = bottom - top;
      // The signs are tested before the casts to size_t, where a negative size would turn into a
      // huge one. The last test keeps the lowest row read within the frame buffer, whose rows lie
      // w bytes apart.
      if (frame == nullptr || pw <= 0 || ph <= 0 || static_cast<size_t>(pw) * ph > 490000 ||
          static_cast<size_t>(bottom) * w > m_nFrameBytes) {
        pw = ph = 0;
      }
      for (int r = 0; r < ph; ++r) {
        std::memcpy(plate_pixels + static_cast<size_t>(r) * pw, frame + static_cast<size_t>(top + r) * w + left, pw);
      }
    }

    // 3. The text head.
    PutDigits(rec->szHeadSize, sizeof(rec->szHeadSize), "%07d", kHeadTextLength);
    rec->LocalAddress[0] = static_cast<BYTE>(m_bNoPlate[camera]);
    rec->LocalAddress[1] = static_cast<BYTE>(camera);
    // ANPR trigger records leave bytes 2 and 3 of LocalAddress as they are; loop records put the
    // length in byte 3 and the other ANPR records a 0.
    if (!(form.trigger && !form.loop)) {
      rec->LocalAddress[2] = static_cast<BYTE>(truck);
      if (form.loop) {
        rec->LocalAddress[3] = L->cLength;
      } else if (!form.trigger) {
        rec->LocalAddress[3] = 0;
      }
    }
    rec->LocalAddress[4] = static_cast<BYTE>(slot);
    if (lm.bDebugView == 1) {
      platform::DebugTraceF("FillViolationInfoDataOne e_pVolQueInfo[%d].pVolInfo[%d].LocalAddress[4]= %d , %d, %d \n",
                            camera, slot, rec->LocalAddress[4], rec->byInOut, rec->byDtu137);
      if (!form.loop && !form.trigger) {
        platform::DebugTraceF("1 %d %d %d %d", box.x0, box.y0, box.x1, box.y1);
      }
    }
    PutDigits(rec->szSpeed, sizeof(rec->szSpeed), "%03d", speed);
    // Kind 4 is filed under the digit 3. The digit is made by adding to '0', which works for kinds
    // 0 to 9.
    rec->cKindDigit = static_cast<char>('0' + (vehicle_kind == 4 ? 3 : vehicle_kind));
    // Trigger records carry the DTU's lane byte unchanged, the others the road lane as a
    // character, so lane 2 becomes '2'.
    rec->cLaneDigit = form.trigger ? static_cast<char>(dtu_lane) : static_cast<char>('0' + road_lane);
    const int year = form.loop ? L->Year : A->Year;
    const int month = form.loop ? L->cMonth : A->cMonth;
    const int day = form.loop ? L->cDay : A->cDay;
    const int hour = form.loop ? L->cHour : A->cHour;
    const int minute = form.loop ? L->cMinute : A->cMinute;
    const int second_v = form.loop ? L->cSecond : A->cSecond;
    char date[32];
    // Text is built in a local buffer and copied without its terminator, because the fields lie
    // side by side. 5 March 2024 gives 20240305.
    std::snprintf(date, sizeof(date), "%4d%02d%02d", year, month, day);
    std::memcpy(rec->szDate, date, std::min(sizeof(rec->szDate), std::strlen(date)));
    std::snprintf(date, sizeof(date), "%02d%02d%02d", hour, minute, second_v);
    std::memcpy(rec->szTime, date, std::min(sizeof(rec->szTime), std::strlen(date)));
    // For plate attribute 19 the first four bytes of the plate text are left out: three blanks are
    // followed by the nine bytes from offset 4, twelve in all.
    if (!form.loop && !form.trigger && first->pl_attr == 19) {
      std::memset(rec->szPlateNumber, ' ', 3);
      std::memcpy(rec->szPlateNumber + 3, first->szPlateText + 4, 9);
    } else {
      // Copies the field's full length, including whatever stands behind the end of a shorter
      // text.
      std::memcpy(rec->szPlateNumber, first->szPlateText, sizeof(rec->szPlateNumber));
    }

    // 4. The plate box in the car window.
    const int box_w = box.x1 - box.x0;
    const int box_h = box.y1 - box.y0;
    // MOVE_PLATE_XY is a percentage of the box width: 10 on a box 200 wide moves the left edge by
    // 20. Only the horizontal position is shifted.
    const int shift = static_cast<int>(box_w * lm.MOVE_PLATE_XY * 0.01);
    // Turns frame coordinates into window coordinates: a box at 800 in a window that starts at 323
    // is written as 0477. The box is the unclipped one, so a position outside the window can come
    // out negative.
    PutDigits(rec->szPlateBox, 4, "%04d", static_cast<int16_t>(box.x0 - x0 + shift));
    PutDigits(rec->szPlateBox + 4, 4, "%04d", static_cast<int16_t>(box.y0 - y0));
    PutDigits(rec->szPlateBox + 8, 4, "%04d", static_cast<int16_t>(box_w));
    PutDigits(rec->szPlateBox + 12, 4, "%04d", static_cast<int16_t>(box_h));

    // 5. Reason, speed mark, working texts and the DTU's binary bytes.
    rec->cReason = reason;
    // Compares with the car limit whatever the truck flag says; a speed equal to the limit gives
    // 'S'.
    rec->cSpeedOver = speed < settings::LoadShared(set.CAR_SPEED_LIMIT) ? 'X' : 'S';
    // The '0' fill comes first, so that the bytes behind the text and its terminator, and DTU data
    // that no entry supplies, hold a defined value.
    std::memset(rec->szVehicleText, '0', sizeof(rec->szVehicleText));
    std::memset(rec->szDtuData, '0', sizeof(rec->szDtuData));
    std::memcpy(rec->szReserved108, "00", 2);
    rec->cLampByte = form.trigger || set.THIS_PROGRAM_KIND == 1 ? static_cast<char>(lamp) : '0';
    std::memcpy(rec->szReserved111, "00", 2);
    if (form.loop) {
      std::snprintf(rec->szVehicleText, sizeof(rec->szVehicleText), "%c,%d,%d,%d,%d,%d", reason, slot, speed,
                    L->cSpeedDeviation[0], L->cSpeed2, L->cLength);
    } else if (form.trigger) {
      std::snprintf(rec->szVehicleText, sizeof(rec->szVehicleText), "%c,%d,%d", reason, slot, speed);
    } else {
      // The two measures go through WholeNumber, so a speed that could not be measured as a finite
      // value is written as 0.
      std::snprintf(rec->szVehicleText, sizeof(rec->szVehicleText), "%c,%d,%d,%d,%d,%d", reason, slot, speed,
                    WholeNumber(A->fImageSpeedRate), WholeNumber(A->fImageSpeed), truck);
    }
    // The DTU bytes of the entry being decided (its slot need not be the record's).
    if (m_bEntryOpen[camera] && m_CurrentEntry[camera].slot != nullptr) {
      std::memcpy(rec->szDtuData, m_CurrentEntry[camera].slot->bySecondDtuData, 20);
    } else if (const VehicleImageSlot* entry = QueueSlot(camera, slot)) {
      // Without an open entry the queue slot with the record's own index supplies the bytes; if
      // that is missing too, the '0' fill stays.
      std::memcpy(rec->szDtuData, entry->bySecondDtuData, 20);
    }
    if (form.loop) {
      rec->byDtuByte0 = L->cKind;
      rec->byInOut = L->cInOut;
      rec->byTriggerIndex = L->cTriggerIndex;
      rec->fFirstMeasure = L->fImageSpeed;
      rec->fSecondMeasure = L->fImageSpeedRate;
      rec->byDtuBytes5to8[0] = L->cSpeed1;
      rec->byDtuBytes5to8[1] = L->cSpeed1Dec;
      rec->byDtuBytes5to8[2] = L->cSpeed2;
      rec->byDtuBytes5to8[3] = L->cSpeed2Dec;
      // The occupancies are stored high byte first whatever the byte order of the machine.
      PutBigEndian16(rec->byOccupancy1, L->nOccupancy1);
      PutBigEndian16(rec->byOccupancy2, L->nOccupancy2);
      rec->byTruckFlag = L->cTruckFlag;
      rec->byDtu135 = L->cPayload14;
      rec->byDtu136 = L->cDayNight;
      // Keeps the low byte alone: a red time of 300 is stored as 44.
      rec->byDtu137 = static_cast<BYTE>(L->nRedTime & 0xFF);
    } else {
      rec->byDtuByte0 = A->cKind;
      rec->byInOut = A->cInOut;
      rec->byTriggerIndex = A->cTriggerIndex;
      rec->byAnprBytes[0] = A->cPayload5;
      rec->byAnprBytes[1] = A->cPayload6;
      rec->fFirstMeasure = A->fImageSpeed;
      rec->fSecondMeasure = A->fImageSpeedRate;
      PutBigEndian16(rec->byOccupancy1, A->nOccupancy1);
      rec->byDtu135 = A->cPayload9;
      rec->byDtu136 = A->cDayNight;
      rec->byDtu137 = static_cast<BYTE>(A->nRedTime & 0xFF);
      if (!form.trigger) {
        const TIMEB32 now = BuildTime();
        // Ten bytes cover the 32-bit time and the three 16-bit members behind it; the structure's
        // padding stays out of the record.
        std::memcpy(&rec->tmBuild, &now, 10);
        rec->byPlateAttr = static_cast<BYTE>(first->pl_attr);
      }
    }
    if (lm.bDebugView == 1 && form.trigger) {
      if (form.loop) {
        platform::DebugTraceF("4- [%d]%d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d", slot, rec->byDtuByte0,
                              rec->byInOut, rec->byTriggerIndex, rec->byDtuBytes5to8[0], rec->byDtuBytes5to8[1],
                              rec->byDtuBytes5to8[2], rec->byDtuBytes5to8[3], rec->byOccupancy1[0],
                              rec->byOccupancy1[1], rec->byOccupancy2[0], rec->byOccupancy2[1], rec->byTruckFlag,
                              rec->byDtu135, rec->byDtu136);
      } else {
        platform::DebugTraceF("4- [%d]%d, %d, %d, %d, %d, %d, %d", slot, rec->byDtuByte0, rec->byInOut,
                              rec->byTriggerIndex, rec->byAnprBytes[0], rec->byAnprBytes[1], rec->byDtu135,
                              rec->byDtu136);
      }
    }

    // 6. The vehicle's log line, stamped with its own time.
    if (!form.trigger) {
      // The array starts as zeros, so the fourteen copied digits are followed by a terminator.
      // They come from the record's own fields, which must therefore be filled by now.
      char digits[15] = {};
      std::memcpy(digits, rec->szDate, 8);
      std::memcpy(digits + 8, rec->szTime, 6);
      const time_t vt = ConvertDateTimeToTime(digits);
      char plate_text[17] = {};
      // The plate text need not be terminated within its first 16 bytes; the limit and the zeroed
      // seventeenth byte make it printable either way.
      std::memcpy(plate_text, first->szPlateText, strnlen(first->szPlateText, 16));
      if (form.loop) {
        std::snprintf(text, sizeof(text), "Cam[%d] 차량 정보 = %s,%c,%d,%d,%d,%3.1f,%5.1f,%d,%d", camera, plate_text,
                      reason, slot, speed, L->cSpeedDeviation[0], static_cast<double>(L->fImageSpeedRate),
                      static_cast<double>(L->fImageSpeed), L->cLength, truck);
      } else {
        char extra[192];
        std::snprintf(extra, sizeof(extra), "Cam[%d] Length [%6.2f/%6.2f], Speed [%6.2f/%6.2f]/%03d], count[%d] attr[%d]",
                      camera, static_cast<double>(A->fRadarPos0), static_cast<double>(A->fRadarPosLast),
                      static_cast<double>(A->fRadarSpeed0), static_cast<double>(A->fRadarSpeedLast), speed,
                      static_cast<int>(A->nRadarCount), first->pl_attr);
        WriteEnforceLog(1, vt, extra);
        std::snprintf(text, sizeof(text), "Cam[%d] 차량 정보 = %s,%c,%d,%d,%3.1f,%5.1f,%d", camera, plate_text, reason,
                      slot, speed, static_cast<double>(A->fImageSpeedRate), static_cast<double>(A->fImageSpeed),
                      truck);
      }
      WriteEnforceLog(1, vt, text);
    }

    // 7 - 9. The two JPEGs.
    const int quality = std::clamp(ImageQuality(camera), 1, 100);
    // The size stays 0 until the encoder succeeds, so a failed picture is not taken for one with
    // data.
    rec->nCarJpegSize = 0;
    std::memset(car_jpeg, 0, static_cast<size_t>(W) * H);
    // Goes in as the room for the JPEG and comes back as its length, which is why it is set anew
    // before the call and stored only after it.
    DWORD car_size = static_cast<DWORD>(W) * static_cast<DWORD>(H);
    if (EncodeJpegBuffer(W, H, car[0], 1, quality, &car_size, car_jpeg) == 1) {
      rec->nCarJpegSize = car_size;
    } else {
      // A failed encoding is made to look like an empty picture, so the size check below handles
      // both.
      car_size = 0;
    }
    rec->nPlateJpegSize = 0;
    DWORD plate_size = 0;
    // A plate picture is optional: without a plate found, or with an empty window, its size stays
    // 0 and the record is still published.
    if (find_plate == 1 && pw > 0 && ph > 0) {
      // The room for the JPEG follows the recogniser's crop and not the window being encoded: a
      // crop of 300 by 80 allows 24000 bytes, up to kVolPlateJpegBytes. An empty crop gives no
      // plate picture.
      const long long crop = static_cast<long long>(std::max(first->nPlateW, 0)) * std::max(first->nPlateH, 0);
      plate_size = static_cast<DWORD>(std::min<long long>(crop, static_cast<long long>(kVolPlateJpegBytes)));
      if (plate_size > 0 && EncodeJpegBuffer(pw, ph, plate_pixels, 1, quality, &plate_size, plate_jpeg) == 1) {
        rec->nPlateJpegSize = plate_size;
      } else {
        plate_size = 0;
      }
    }

    // 10. Outcome.
    if (car_size < 100) {
      std::memset(rec->LocalAddress, 0, sizeof(rec->LocalAddress));
      rec->cReason = 'X';
      rec->cSpeedOver = 'X';
      m_bRecordFailed[camera] = 0;
      settings::StoreShared(rec->cPlateState, 'X');
      if (form.trigger) {
        std::snprintf(text, sizeof(text), "차량 영상 압축 에러 = Car:%u, Plate:%u", car_size, plate_size);
      } else {
        std::snprintf(text, sizeof(text), "Cam[%d] 차량 영상 압축 에러 = Car:%u, Plate:%u", camera, car_size,
                      plate_size);
      }
      WriteEnforceLog(1, t, text);
      return 0;
    }
    // A plate too dark fails the record. The check comes before the state leaves 'Z': a
    // record is never changed after its publication, and a reader that sees it published
    // sees it whole.
    const bool dark = !form.trigger && !form.night && find_plate == 1 && set.OPERATION_MODE == 0 &&
                      CheckPlateBrightnessOne(static_cast<BYTE>(camera), first->nPlateW, first->nPlateH, slot) == 0;
    // The pictures and texts stay in the record; clearing the address bytes and setting the two
    // marks is what tells it apart, along with state 'X' below.
    if (dark) {
      std::memset(rec->LocalAddress, 0, sizeof(rec->LocalAddress));
      rec->cReason = 'X';
      rec->cSpeedOver = 'X';
    }
    // The state leaves 'Z' last: a track that ends meanwhile joins the record only once its
    // pictures are in (the signal-violation object waits for a record in 'Z'). A record a
    // plate rule failed before the build is published as not read.
    const bool failed = m_bRecordFailed[camera] != 0;
    // Cleared once it has been read into the local, so that one vehicle's failure does not carry
    // over to the next.
    m_bRecordFailed[camera] = 0;
    // State '1' needs three things: the record still in 'Z', no plate rule against it and a plate
    // present. If one is missing the state is '0', while a dark plate gives 'X' before any of them
    // is looked at.
    const char state =
        dark ? 'X' : rec->cPlateState == 'Z' && !failed && m_bNoPlate[camera] == 0 ? '1' : '0';
    settings::StoreShared(rec->cPlateState, state);
    if (e_pVolQueInfo != nullptr) {
      // The build count (a dark plate's record counts too); the head lies packed in the
      // block, so it is changed under the queue's mutex rather than as an atomic word.
      QueueHead& head = e_pVolQueInfo[camera].head;
      platform::LocalMutexLock lock(head.hQueueMutex);
      const INT s = head.start_Q;
      // Wraps from the last slot to 0, and a position outside the ring also restarts at 0.
      head.start_Q = s >= 0 && s < kQueueSlots ? (s + 1) % kQueueSlots : 0;
    }
    return dark ? 0 : 1;
  } catch (...) {
    // An exception ends as a log line and a 0. If it came before the state was stored, cPlateState
    // keeps its earlier value and the record stays unpublished by this method.
    exception_text();
    return 0;
  }
}

// ---------------------------------------------------------------------------------------
// Camera two's builders

int CViolationVehicle::FillViolationInfoDataTwo_Loop(BYTE camera, DtuInfoLoop* record, int width, int height,
                                                     time_t t) {
  // Camera two uses the same flags as camera one; the name differs for the log. What is special to
  // the camera follows from the camera argument inside BuildRecord.
  static const BuildForm form{true, false, false, "FillViolationInfoDataTwo_Loop"};
  return BuildRecord(form, camera, record, width, height, t);
}

int CViolationVehicle::FillViolationInfoDataTwo(BYTE camera, DtuInfo* record, int width, int height, time_t t) {
  static const BuildForm form{false, false, false, "FillViolationInfoDataTwo"};
  return BuildRecord(form, camera, record, width, height, t);
}

int CViolationVehicle::FillTriggerInfoDataTwo_Night(BYTE camera, DtuInfo* record, int width, int height, time_t t) {
  static const BuildForm form{false, false, true, "FillTriggerInfoDataTwo_Night"};
  return BuildRecord(form, camera, record, width, height, t);
}

int CViolationVehicle::FillTriggerInfoDataTwo_Loop(BYTE camera, DtuInfoLoop* record, int width, int height) {
  static const BuildForm form{true, true, false, "FillTriggerInfoDataTwo_Loop"};
  // These two trigger builders receive no time, so the log lines written on their failure carry 0
  // as their time.
  return BuildRecord(form, camera, record, width, height, 0);
}

int CViolationVehicle::FillTriggerInfoDataTwo(BYTE camera, DtuInfo* record, int width, int height) {
  static const BuildForm form{false, true, false, "FillTriggerInfoDataTwo"};
  return BuildRecord(form, camera, record, width, height, 0);
}

// Returns 0 for a plate that is too dark, which is the one value its caller acts on. Whatever
// prevents the check returns 1, so a plate that cannot be checked is not failed.
int CViolationVehicle::CheckPlateBrightnessOne(BYTE camera, int width, int height, int slot) {
  if (camera >= kDecisionCameras) return 1;
  PlateWorkRecord* first = PlateRecord(camera, 0);
  BYTE* work = m_pWorkBuffer[camera];
  // The sizes are limited to what the record's row table was made for before its rows are read,
  // and then compared with the size of the work buffer.
  const int w = std::clamp(width, 0, m_nPlateRecordWidth[camera]);
  const int h = std::clamp(height, 0, m_nPlateRecordHeight[camera]);
  if (first == nullptr || first->ppPlateImage == nullptr || work == nullptr ||
      static_cast<size_t>(w) * h > m_nFrameBytes) {
    return 1;
  }
  // Packs the separate rows one after another, w bytes apart, since the check is handed just the
  // width and height.
  for (int r = 0; r < h; ++r) std::memcpy(work + static_cast<size_t>(r) * w, first->ppPlateImage[r], w);
  // Only the verdict: the record, not yet published, is failed by its builder.
  return DeleteLowPlateGray(camera, w, h, slot, false);
}
