// Signal violation files: the record joined with its track images and red-phase times,
// checked against the track, the lamp and the repeat rule; and the unread-plate signal
// files of test operation.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "evidence/make_violation_file.h"
#include "evidence/maker_format.h"
#include "platform/durable_file.h"
#include "services/shared_block_lock.h"
#include "settings/local_info_set.h"
#include "settings/shared_word.h"
#include "settings/local_memory_set.h"

using maker::Field;
using maker::Fmt;

namespace {

int Speed(const VolInfo& r) { return maker::Digits(r.szSpeed, 3); }
std::string Plate(const VolInfo& r) { return Field(r.szPlateNumber, sizeof(r.szPlateNumber)); }
std::string RecordText14(const VolInfo& r) { return std::string(r.szDate, 8) + std::string(r.szTime, 6); }
// The cast keeps bytes of 128 and more positive where char is signed: 0xC8 must read as 200, not
// -56, or the 16-bit values joined from two bytes would be wrong.
BYTE Dtu(const VolInfo& r, int i) { return static_cast<BYTE>(r.szDtuData[i]); }

// Indexed by the lamp kind from GetLaneFileKind; the empty first entry stands for kind 0, which is
// refused before any lookup.
const char* const kSignalLampNames[] = {"", "직진", "황색", "좌회전", "우회전", "적색", "동시(직/좌)"};
const char* const kCarCourseNames[] = {"", "좌회전", "직진", "우회전"};

// Red-phase times above this many milliseconds do not fit the head's "0000.000" texts.
constexpr int kMaxRedTimeMs = 9999999;

std::string TimeText(const char* what, int queue, int slot, int32_t seconds) {
  const time_t t = seconds;
  struct tm lt {};
  // Writes into a local struct instead of the shared buffer of localtime, so two threads can
  // format times at once.
  localtime_r(&t, &lt);
  return Fmt("[SignalVOL] %s %d-[%d] [%04d/%02d/%02d/%02d/%02d/%02d/] >> \n", what, queue, slot, lt.tm_year + 1900,
             lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
}

// The red-phase time as the head's eight characters "0000.000".
void PutRedTime(char* field, int ms) {
  // 12340 ms prints as "12.340" and is padded to "0012.340". The upper limit, 9999999 ms, gives
  // "9999.999", exactly eight characters; anything larger would lose its last digits. Eight bytes
  // are copied without a terminator.
  char text[32];
  std::snprintf(text, sizeof(text), "%4.3f", ms / 1000.0);
  CMakeViolationFile::ZeroPadTimeText(text, 8);
  std::memcpy(field, text, 8);
}

}  // namespace

int CMakeViolationFile::MakeSignalViolationFile(DWORD code, int slot, int queue, DWORD course, const BYTE* image) {
  return SignalViolationFile(kSignalAnpr, code, slot, queue, course, image);
}

int CMakeViolationFile::MakeSignalViolationFile_Loop(DWORD code, int slot, int queue, DWORD course,
                                                     const BYTE* image) {
  return SignalViolationFile(kSignalLoop, code, slot, queue, course, image);
}

// Drops the result, because SignalViolationFile returns 0 for this form even when the file was
// written; success shows only in the log.
void CMakeViolationFile::MakeSignalNotPlateFile(DWORD code, int slot, int queue, DWORD course, const BYTE* image) {
  SignalViolationFile(kSignalNotPlate, code, slot, queue, course, image);
}

// Must be given the copy made before the head was filled in: by the time of logging, the DTU field
// of the live record holds the red-phase end time.
std::string CMakeViolationFile::LoopSignalDetails(const VolInfo& rec, int red_time) {
  auto b = [&](int i) { return static_cast<int>(Dtu(rec, i)); };
  // Two 16-bit values, high byte first: bytes 1 and 44 give 300.
  const int o1 = (b(9) << 8) | b(10);
  const int o2 = (b(11) << 8) | b(12);
  int length = 0;
  int deviation = 0;
  // Below 35 in byte 4 nothing is computed, and length and deviation are logged as 0.
  if (b(4) >= 35) {
    // Integer arithmetic, cut at each division. With 60 in byte 4 and values 300 and 500: 60 * 400
    // * 100 / 36 is 66666, / 1000 is 66, less LoopCorrection(). Reordering the divisions changes
    // the result.
    length = static_cast<int>(static_cast<long>(b(4)) * ((o1 + o2) / 2) * 100 / 36 / 1000) - LoopCorrection();
    // Joins two bytes as whole part and hundredths: 3 and 7 become "003.07", so 3.07.
    const double a = std::atof(Fmt("%03d.%02d", b(5), b(6)).c_str());
    const double c = std::atof(Fmt("%03d.%02d", b(7), b(8)).c_str());
    // Avoids dividing by zero when both values are 0. The result is the size of the imbalance
    // without its side: 3 and 1 give 200 * 3 / 4 - 100 = 50, and so do 1 and 3.
    if (a + c > 0) {
      deviation = a >= c ? static_cast<int>(200.0 * a / (a + c) - 100.0) : static_cast<int>(100.0 - 200.0 * a / (a + c));
    }
  }
  return Fmt("%03d %03d %03d %03d %03d %03d.%03d %03d.%03d %03d %03d %03d %03d 0x%02x 0x%02x %03d %03d %03d %03d", b(0),
             b(1), b(2), b(3), b(4), b(5), b(6), b(7), b(8), o1, o2, b(13), b(14), b(15), b(16), b(17), red_time,
             length, deviation);
}

// Marked records touch only the test counters of this object; others go to the shared block, if
// there is one for the camera. The lock order is m_csShared first, then the block lock; another
// order elsewhere could deadlock.
void CMakeViolationFile::CountSignalFile(int camera, bool marked, int d5, bool with_speed) {
  std::lock_guard lock(m_csShared);
  if (marked) {
    if (d5 == 1) {
      ++m_nTestSignalCnt;
    } else {
      ++m_nTestSignalCnt2;
    }
  } else if (TrackShareInfo* c = Counts(camera)) {
    CShareBlockLock block(kTrackShareInfoName);  // the status views read the counters under it
    ++c->nAllFileCount;
    if (d5 == 1) {
      ++c->nSignalFileCount[0];
      c->nOtherLaneLastKind = 2;
    } else {
      ++c->nSignalFileCount[2];
      c->nOtherLaneLastKind = 4;
    }
    // Comes last on purpose: a file that also carries a speed violation counts in slot 1 besides 0
    // or 2, and its kind 3 replaces the 2 or 4 just stored. The total still rises by one.
    if (with_speed) {
      ++c->nSignalFileCount[1];
      c->nOtherLaneLastKind = 3;
    }
  }
  // Runs with m_csShared still held, while the block lock has already been released at the end of
  // its branch.
  ShowCounts(camera);
}

// A chain of refusals followed by the write and its follow-up work. From step 10 on the record is
// rewritten in place, so values needed later are copied out first. Returning 0 does not prove that
// no file exists: unread-plate jobs and marked part-plate records return 0 after writing.
int CMakeViolationFile::SignalViolationFile(int form, DWORD code_word, int slot, int queue, DWORD course,
                                            const BYTE* image) {
  CLocalInfoSet& set = *m_pEnforceSet;
  const CLocalMemorySet* mem = set.m_pLocalMemorySet;
  // The memory settings and the track block are used without further tests below, so both are
  // required here.
  if (!mem || !image) return 0;
  const bool loop = form == kSignalLoop;
  const bool not_plate = form == kSignalNotPlate;
  // Where the DTU bytes of the record lie: a loop-triggered record keeps them in the loop
  // places, also for an unread-plate job of a loop station.
  const bool loop_bytes = loop || (not_plate && set.DETECTOR_KIND == 1);
  VolInfo* r = JobRecord(queue, slot);
  if (!r) return 0;
  VolInfo& rec = *r;
  // A view of the caller's buffer, not a copy: it must hold a whole TrackJpegBlock and stay
  // unchanged until the file has been assembled.
  const TrackJpegBlock& track = *reinterpret_cast<const TrackJpegBlock*>(image);
  const int code = static_cast<int>(code_word);
  // The code carries three facts in its digits: 231 gives 1 for the kind of violation, 3 for the
  // movement and 2 for the lamp kind.
  const int d5 = GetUnitsDigit(code);
  const int d4 = GetTensDigit(code);
  const int d3 = GetHundredsDigit(code);
  const time_t now = Now();
  // Keeps the address bytes and DTU data that the head overwrites; the speed-limit checks and the
  // log details read them from here.
  const VolInfo original = rec;
  // Camera and mark have to be read now, since the station address later replaces these bytes.
  const BYTE camera = rec.LocalAddress[1];
  const bool marked = rec.LocalAddress[0] != 0;
  const BYTE trigger = rec.byTriggerIndex;

  // The track block comes from another thread's job: its counts and sizes must hold
  // before they size a file.
  {
    const int n = track.nTrackImageCount;
    const char* why = nullptr;
    long sum = 0;
    // The count is tested before the loop uses it as an index bound. The first reason found stays,
    // because each later test runs only while why is null.
    if (n < 0 || n > kTrackJpegSlots) {
      why = "image count outside 0-8";
    } else {
      for (int i = 0; i < n && !why; ++i) {
        if (track.nTrackJpegSize[i] < 0 || track.nTrackJpegSize[i] > static_cast<int>(kTrackJpegSlotBytes)) {
          why = "image size outside 0-76800";
        }
        sum += track.nTrackJpegSize[i];
      }
    }
    if (!why && sum != track.nTrackJpegTotal) why = "sizes do not add up to the total";
    if (!why && (track.nRedTimeStart < 0 || track.nRedTimeStart > kMaxRedTimeMs || track.nRedTimeEnd < 0 ||
                 track.nRedTimeEnd > kMaxRedTimeMs)) {
      why = "red time outside 0-9999999 ms";
    }
    // trigger and queue index the shared track-time table right after this block, so both bounds
    // must hold before that access.
    if (!why && (trigger >= kTrackVolTimeRecords || queue >= m_nTrackVolTimeCams)) {
      why = "no track time record for the trigger index";
    }
    if (why) {
      ++m_nJobsRefused;
      LogShow(queue, Fmt("[Signal] job of record %d/%d refused: %s (count %d, total %d)", queue, slot, why,
                         track.nTrackImageCount, track.nTrackJpegTotal));
      return 0;
    }
  }
  const int n_images = track.nTrackImageCount;

  // 1-2. Track time against camera time.
  const TrackVolTime& times = e_TrackVolTimeMMF[queue].record[trigger];
  const int32_t track_time = times.tmHandOver.time;
  const int32_t cam_time = times.tmVehicle.time;
  const std::string t1 = TimeText("TrackTime", queue, slot, track_time);
  const std::string t2 = TimeText("CamTime", queue, slot, cam_time);
  const int d = track_time - cam_time;
  // Only a hand-over more than 10 seconds after the vehicle time is refused; a negative difference
  // passes this step. Outside mode 0 the difference is merely traced, and not at all for loop
  // jobs.
  if (set.SINULATION_MODE == 0) {
    if (d > 10) {
      if (loop) {
        Show(queue, "Track-Vol 단속 시간 에러 ????");
        Log(Fmt("[Signal] Track-Vol 단속 시간 에러 ???? [%d], %d/%d, [%s/%s] idx:%d", d, track_time, cam_time, t1.c_str(),
                t2.c_str(), slot));
      } else {
        Show(queue, "Track-Vol 단속 시간 체크 ????");
        Log(Fmt("[Signal] Track-Vol[%d] 단속 시간 체크 ???? [%d], %d/%d, [%s/%s] idx:%d", trigger, d, track_time, cam_time,
                t1.c_str(), t2.c_str(), slot));
      }
      return 0;
    }
    if (loop) {
      Log(Fmt("[Signal] Track-Vol 단속 시간 [%d], %d/%d, [%s/%s] idx:%d", d, track_time, cam_time, t1.c_str(), t2.c_str(),
              slot));
    } else {
      Log(Fmt("[Signal] Track-Vol[%d] 단속 시간 [%d], %d/%d, [%s/%s] idx:%d", trigger, d, track_time, cam_time,
              t1.c_str(), t2.c_str(), slot));
    }
  } else if (!loop) {
    Trace(Fmt("[Signal] Track-Vol[%d] 단속 시간 [%d], %d/%d, [%s/%s] idx:%d", trigger, d, track_time, cam_time,
              t1.c_str(), t2.c_str(), slot));
  }

  // 3. Track length against the track times.
  if (!loop) {
    // Each time is cut to whole seconds before subtracting: 12900 and 15100 ms give 15 - 12 = 3,
    // though they lie 2.2 seconds apart. With d = 5 the deviation e is 2 and passes; 3 is refused.
    const int length = track.nRedTimeEnd / 1000 - track.nRedTimeStart / 1000;
    const int e = std::abs(d - length);
    if (set.OPERATION_MODE == 0 && set.CAR_TRACK_TIME == 1) {
      if (e >= 3) {
        Show(queue, "Track 시간 비교 체크");
        Log(Fmt("[Signal] Track[%d] 비교 체크 %d/%d => [%d] idx:%d !!!", trigger, d, length, e, slot));
        return 0;
      }
      Trace(Fmt("[Signal] Track[%d] 비교 체크 %d/%d => [%d] idx:%d OK", trigger, d, length, e, slot));
    } else {
      Log(Fmt("[Signal] Track[%d] %d/%d => [%d] idx:%d OK", trigger, d, length, e, slot));
    }
  }

  // 4-6. Slot, year, age.
  if (rec.LocalAddress[4] != slot) {
    // Has to come before step 10, which overwrites byte 4 with the station address.
    LogShow(queue, Fmt("Difference Grabber and VolFile Index[Signal] : %d != %d ", rec.LocalAddress[4], slot));
    return 0;
  }
  const int year = RecordYear(rec);
  const int year_hi = loop ? 2030 : 2230;
  if (year < 2008 || year > year_hi) {
    if (m_pEnforceStsDlg) {
      m_pEnforceStsDlg->SetTimeTextOne("현재시간 확인 !!!");
      m_pEnforceStsDlg->SetLaneText(queue, " ");
    }
    LogShow(queue, Fmt("현재 년도를 확인하세요 ???? [%d], idx:%d", year, slot));
    LogYearBounds(year, 2008, year_hi);
    return 0;
  }
  const time_t record_time = ParseRecordTime(RecordText14(rec).c_str());
  // The limit is 10 seconds, and only in mode 0.
  if (set.SINULATION_MODE == 0 && now - record_time > 10) {
    Show(queue, "단속 시간 에러 ????");
    Log(Fmt("[Signal] 단속 시간 에러 ???? [%ld], %ld/%ld, idx:%d", static_cast<long>(now - record_time),
            static_cast<long>(record_time), static_cast<long>(now), slot));
    return 0;
  }

  // 7-8. Lamp and movement rules.
  const BYTE lamp = track.byTrackLamp;
  const int speed = Speed(rec);
  // Stands apart from the switch below because it also holds in test operation. Loop jobs meet the
  // same rule only through the switch, in normal operation.
  if (!loop && mem->VOL_CATCH_SIGNAL == 2 && lamp == 8 && d4 == 2) {
    Show(queue, "직진신호에 좌회전 무시 !!");
    Log("직진신호에 좌회전 차량은 단속 안함 !!");
    return 0;
  }
  const bool strict = set.OPERATION_MODE == 0 && set.QMWB_TEST_MODE == 0;
  if (strict) {
    const char* shown = nullptr;
    const char* logged = nullptr;
    // Each mode names the one combination it refuses (2) or the ones it accepts (3 to 6), using
    // the raw lamp byte. Movement 2 is a left turn and 3 straight on. A mode without a case
    // restricts nothing.
    switch (mem->VOL_CATCH_SIGNAL) {
      case 2:
        if (lamp == 8 && d4 == 2) {
          shown = "직진신호에 좌회전 무시 !!";
          logged = "직진신호에 좌회전 차량은 단속 안함 !!";
        }
        break;
      case 3:
        if (!(lamp == 1 && d4 == 3)) {
          shown = "적색신호에 직진이 아님  !!";
          logged = "적색신호에 직진차량이 아닌경우 단속 안함 !!";
        }
        break;
      case 4:
        if (!(lamp == 1 && (d4 == 2 || d4 == 3))) {
          shown = "적색신호에 직좌 아님  !!";
          logged = "적색신호에 직좌차량이 아닌경우 단속 안함 !!";
        }
        break;
      case 5:
        if (!(lamp == 5 && d4 == 3)) {
          shown = "적좌신호에 직진 아님  !!";
          logged = "적좌신호에 직진차량이 아닌경우 단속 안함 !!";
        }
        break;
      case 6:
        if (!((lamp == 1 || lamp == 5) && d4 == 3)) {
          shown = "적색+적좌신호에 직진 아님  !!";
          logged = "적색+적좌신호에 직진차량이 아닌경우 단속 안함 !!";
        }
        break;
      default:
        break;
    }
    if (shown) {
      Show(queue, shown);
      Log(logged);
      return 0;
    }
    // A left turn faster than the set limit is taken as a wrong reading, not as a violation.
    if (d4 == 2 && speed > mem->LEFT_EXCEPT_SPEED) {
      Show(queue, "좌회전시 속도 오류로 판단...");
      Log(Fmt("[Signal] 좌회전시 속도 오류로 판단...[Curr: %d > Set: %d]", speed, mem->LEFT_EXCEPT_SPEED));
      return 0;
    }

    // 9. Repeat rule: a third record that follows its predecessor within 5 (hhmmss) is
    // not filed; dropped records keep the run going.
    const int t = maker::Digits(rec.szTime, 6);
    // A time equal to or before the last one only moves the reference and leaves the run count
    // alone, so no negative gap arises.
    if (static_cast<unsigned>(m_nLastSignalTime) >= static_cast<unsigned>(t)) {
      m_nLastSignalTime = t;
    } else {
      const int gap = t - m_nLastSignalTime;
      // Times 120000, 120003 and 120006 after a long pause give counts 0, 1 and 2, so the third
      // record is dropped. A gap of exactly 5 starts a new run.
      if (gap >= 5) {
        m_nSignalRunCount = 0;
      } else {
        ++m_nSignalRunCount;
      }
      // Stored before the drop test, so a dropped record still becomes the reference for the next
      // one.
      m_nLastSignalTime = t;
      if (m_nSignalRunCount >= 2) {
        Show(queue, "연속위반차량 버림! [5초단위 3대 단속]");
        Log("5초단위 3대 연속 위반차량 버림 !!");
        return 0;
      }
    }
  }

  // 10-11. Head and tail.
  std::memcpy(rec.LocalAddress, set.LOCAL_ADDRESS, 5);
  // Only the raw letter passes. It is replaced by '3' just below, so the same record content would
  // be refused here if it were processed again.
  if (rec.cReason != 'v' && rec.cReason != 'V') {
    Log("Invalid Violation Code [s, S]");
    return 0;
  }
  rec.cReason = '3';
  // Must be read before the next statement puts the violation digit into cSpeedOver; the counters
  // need it much later.
  const bool with_speed = rec.cSpeedOver == 'S';
  rec.cSpeedOver = static_cast<char>('0' + d5);
  // Built before the DTU field is cleared in step 16, because both tail methods work from the
  // record.
  const std::string tail = loop ? LoopSignalTail(rec) : StandardTail(rec, true);

  // 12-13. DTU speed and image speed.
  if (!loop) {
    const int dtu_speed = Dtu(rec, 4);
    const int diff = std::abs(speed - dtu_speed);
    // The limit itself is refused: with DTU_RADAR_KM at 3, speeds 63 and 60 fail while 62 and 60
    // pass.
    if (diff >= set.DTU_RADAR_KM) {
      IsLog(Fmt("속도확인 %d-%d = %d >= %d check", speed, dtu_speed, diff, set.DTU_RADAR_KM));
      return 0;
    }
    IsLog(Fmt("속도확인 %d-%d = %d < %d OK", speed, dtu_speed, diff, set.DTU_RADAR_KM));
  }
  if (form == kSignalAnpr && speed >= settings::LoadShared(set.CAR_SPEED_LIMIT)) {
    const int threshold = ImageSpeedThreshold(speed);
    const float err = rec.fSecondMeasure;
    // Converting a float that is not finite or is too large for int is undefined, so such errors
    // become 1000000. Others lose sign and fraction: -4.9 counts as 4.
    const int e = (!std::isfinite(err) || std::fabs(err) >= 1.0e6f) ? 1000000 : std::abs(static_cast<int>(err));
    IsLog(ImageSpeedThresholdLine());
    const std::string line = Fmt("속도확인 [%d/%6.2f]%s, %d%s%d", speed, static_cast<double>(rec.fFirstMeasure),
                                 Plate(rec).c_str(), e, e >= threshold ? ">=" : "<", threshold);
    if (e >= threshold) {
      IsLog(line);
      return 0;
    }
    IsLog(line + " OK");
  }

  // 14. Red time of the DTU against the track's.
  const int dtu_red = loop_bytes ? (Dtu(rec, 18) << 8 | Dtu(rec, 19)) : (Dtu(rec, 13) << 8 | Dtu(rec, 14));
  // The red time and the lamp must come from the same layout, so both choices hang on loop_bytes.
  // They are read here because step 16 clears the DTU field.
  const int dtu_lamp = loop_bytes ? Dtu(rec, 15) : Dtu(rec, 10);
  // A queue outside the four flags falls back to camera 0, which keeps the index valid here and
  // when the flag is cleared.
  const int cam_index = queue >= 0 && queue <= 3 ? queue : 0;
  const bool virtual_test = settings::LoadShared(set.m_bVirtualSignalTest[cam_index]) == 1;
  if (!virtual_test) {
    // The track counts milliseconds and the DTU hundredths of a second: 12345 ms is compared as
    // 1234. The match must be exact, which ties the record to the same red phase as the track.
    if (dtu_red != track.nRedTimeStart / 10) {
      Show(queue, "Signal 단속 시간 에러 ????");
      Log(Fmt("[Signal] 정상 Signal 시간 에러 ???? [%d], %d/%d, idx:%d", queue, dtu_red, track.nRedTimeStart / 10, slot));
      return 0;
    }
    Log(Fmt("[Signal] 정상 Signal 시간 [%d], %d/%d, idx:%d", queue, dtu_red, track.nRedTimeStart / 10, slot));
  } else {
    Log(Fmt("[Signal] 가상 Signal 시간 [%d], %d/%d, idx:%d", queue, dtu_red, track.nRedTimeStart / 10, slot));
  }

  // 15. Time from the start of red to the track.
  if (!loop && mem->SIGNALLAMP_PASS_TIME_USE == 1 && set.OPERATION_MODE == 0) {
    // The setting is in seconds: 3 gives 3000 ms, and a vehicle at exactly 3000 still passes.
    const long limit = static_cast<long>(mem->SIGNALLAMP_PASS_TIME) * 1000;
    if (track.nRedTimeStart > limit) {
      Log(Fmt("[Signal] Signal Lamp Time %d > %ld, cam:%d, idx:%d [%s]", track.nRedTimeStart, limit, queue, slot,
              Plate(rec).c_str()));
      return 0;
    }
    Trace(Fmt("[Signal] Signal Lamp Time car-%d < s-%ld, cam:%d, idx:%d [%s] OK ", track.nRedTimeStart, limit, queue,
              slot, Plate(rec).c_str()));
  }

  // 16. Red-phase times and image count into the head.
  std::memset(rec.szVehicleText, '0', sizeof(rec.szVehicleText));
  // From here on the live record has no DTU readings; later steps use dtu_red, dtu_lamp or the
  // original copy. The start and end of the track take the two cleared fields.
  std::memset(rec.szDtuData, '0', sizeof(rec.szDtuData));
  PutRedTime(rec.szVehicleText, track.nRedTimeStart);
  PutRedTime(rec.szDtuData, track.nRedTimeEnd);
  char count_text[8];
  // The earlier count check keeps this to two digits, "00" to "08", and only those two bytes are
  // copied.
  std::snprintf(count_text, sizeof(count_text), "%02d", n_images);
  std::memcpy(rec.szReserved108, count_text, 2);

  // 17-20. Lamp checks.
  const int s = GetLaneFileKind(lamp);
  // The lamp kind in the job code must agree with the one derived from the track block, or the two
  // describe different moments.
  if (d3 != s) {
    LogShow(queue, "Difference SignLamp[Grabber:VolFile]");
    return 0;
  }
  if (!loop) {
    // Compares kinds and not raw bytes, so two lamp bytes of the same kind agree. A mismatch
    // refuses the job only in normal operation with the check switched on; otherwise it is logged.
    const BYTE now_lamp = settings::LoadShared(set.bySignalLampNow);
    const int now_kind = GetLaneFileKind(now_lamp);
    if (set.OPERATION_MODE == 0 && mem->ENF_SIGNALLAMP_STATUS_CHECK == 1) {
      if (now_kind != s) {
        LogShow(queue, Fmt("SignalLamp check now[%x/%d] mem[%x/%d]", now_lamp, now_kind, lamp, s));
        return 0;
      }
    } else {
      Log(Fmt("SignalLamp now[%x/%d] mem[%x/%d]", now_lamp, now_kind, lamp, s));
    }
  }
  const int cc = static_cast<int>(course);
  if (s == 0) {
    LogShow(queue, Fmt("Signal No[%d] - carCourse[%d] Check", s, cc));
    return 0;
  }
  // Driving straight on while the lamp shows straight on is no violation.
  if (s == 1 && cc == 2) {
    LogShow(queue, Fmt("Signal Green[%d] - carCourse[%d] Check", s, cc));
    return 0;
  }
  Log(Fmt("Signal Status[%d] - carCourse[%d] Check", s, cc));
  if (virtual_test) {
    Log(Fmt("위반화일 단속[가상신호등 매칭 상태: %d_%d] tr_lamp[5]:%d != vdu_lamp[1]:%d", camera, slot, s, dtu_lamp));
    // The virtual test works once: clearing the flag makes the next record of this camera go
    // through the normal checks. A job refused earlier leaves it set.
    settings::StoreShared(set.m_bVirtualSignalTest[cam_index], 0);
  } else if (camera <= 3 && settings::LoadShared(set.nNightMode[camera]) == 1 && dtu_lamp != 1 && dtu_lamp != 5) {
    // In night mode the lamp reported by the DTU must be 1 or 5.
    Log(Fmt("위반화일 단속[신호등 매칭 에러: %d_%d] tr_lamp[5]:%d != vdu_lamp[1]:%d", camera, slot, s, dtu_lamp));
    return 0;
  }
  // Holds for every form, by day and night, and in a virtual test as well.
  if (dtu_lamp == 2) {
    Log(Fmt("위반화일 단속[신호등 매칭 에러: %d_%d] vdu_lamp[1]:%d", camera, slot, dtu_lamp));
    return 0;
  }

  // 21. Head digits.
  rec.cLampByte = static_cast<char>('0' + s);
  // The head swaps the course numbers: course 1 becomes '2' and course 2 becomes '1'. Other
  // courses end here, so the course name looked up at the end is one of these two.
  if (cc == 1) {
    rec.szReserved111[0] = '2';
  } else if (cc == 2) {
    rec.szReserved111[0] = '1';
  } else {
    LogShow(queue, "Not Found Car Running Status [V]");
    return 0;
  }
  rec.szReserved111[1] = static_cast<char>('0' + mem->SIGNLAMP_TYPE);
  // Overrides the lamp type just stored, for jobs of the ANPR and unread-plate forms only.
  if (!loop && mem->SIGNLAMP5_USE == 1) rec.szReserved111[1] = '4';

  // 22. Speed-limit and repeat checks.
  if (loop) {
    // The address bytes come from the original copy, as the live record now carries the station
    // address. Zero refuses here, whereas the duplicate check below refuses on nonzero.
    if (!CheckSpeedLimitErrorLength(camera, 'v', slot, queue, original.LocalAddress[2], original.LocalAddress[3],
                                    record_time)) {
      return 0;
    }
    if (CheckVehicleFileDuplicate2Set1(camera, 'v', slot, queue, record_time)) return 0;
  } else {
    if (!CheckSpeedLimitError(camera, 'v', slot, queue, original.LocalAddress[2], original.LocalAddress[3],
                              record_time)) {
      return 0;
    }
    if (camera == 0 && CheckVehicleFileDuplicate1(0, 'v', slot, queue, record_time)) return 0;
    if (camera == 1 && CheckVehicleFileDuplicate2(1, 'v', slot, queue, record_time)) return 0;
  }

  // 24. Images.
  if (rec.nCarJpegSize < 100 || rec.nPlateJpegSize < 100) {
    LogShow(queue, Fmt("위반화일 단속[영상 에러] Car:%u, Plate:%u", rec.nCarJpegSize, rec.nPlateJpegSize));
    return 0;
  }
  // Done before the save switch is tested, so the vehicle is noted even when no file is written.
  if (!not_plate) NoteFirstLastVehicle(camera, rec, marked);
  if (settings::LoadShared(set.nFileSaveFlag) != 1) {
    Show(camera, "FILE 저장안함 [M]");
    Trace("FILE 저장안함-신호위반 [M]");
    return 0;
  }
  const std::string bytes = AssembleEvidence(rec, &track, n_images, tail);

  // 28. Folder.
  std::string folder = loop ? kEnforceImgFolder : VolTruckFolder("Signal");
  // Later assignments win: an unread or marked test record goes to the not-plate folder, and a
  // pending maintenance request overrides both.
  if (mem->AUTO_SEND_NOTPLATE == 0 && rec.cPlateState == '0') folder = kNotPlateFolder;
  if (set.QMWB_TEST_MODE == 1 && marked) folder = kNotPlateFolder;
  const bool maint = !not_plate && MaintRequestPending(camera);
  if (maint) folder = kMaintImgFolder;

  // 29-30. Name and write.
  if (!NameFieldsValid(rec, queue)) return 0;
  MoveSameSecondCounter(rec);
  const std::string two = LaneCounterChars(rec, false);
  const std::string intended = folder + RecordText14(rec) + two + "." + StationCode();
  if (form == kSignalAnpr && set.OPERATION_MODE != 0) {
    // Test operation files nothing from the ANPR writer: no evidence file, so no copies,
    // counts or notices either.
    Log(Fmt("[Signal] test operation: %s not written", intended.c_str()));
    return 0;
  }
  const bool backup = !not_plate && mem->USED_VOL_FILE_BACKUP == 1;
  // The date forms a subfolder for each day, such as "20240131/". The text stays empty without
  // backup.
  const std::string backup_dir = backup ? std::string(kBackupVolFolder) + std::string(rec.szDate, 8) + "/" : "";
  std::string name;
  const std::string path = PublishEvidence(folder, rec, two, bytes, backup_dir, &name);
  if (path.empty()) {
    if (not_plate) {
      Log(Fmt("위반화일 저장 ERROR[SIGNAL] = %s", intended.c_str()));
    } else {
      LogShow(queue, Fmt("위반화일 저장 ERROR[SIGNAL] = %s", intended.c_str()));
    }
    return 0;
  }
  if (not_plate) {
    Log(Fmt("신호 단속[Not Plate]: %s", path.c_str()));
    return 0;
  }
  {
    // The braces end this lock before CountSignalFile, which takes m_csShared itself.
    std::lock_guard lock(m_csShared);
    ++m_nSignalFaultCnt;
  }
  CountSignalFile(camera, marked, d5, with_speed);

  // 31-33. Backup, maintenance hand-off, QMWB pass file.
  if (backup) {
    platform::CreateOneDirectory(backup_dir);
    // A failed backup is only logged; the evidence file is already in place and the job goes on.
    if (!WriteCopy(backup_dir + name, bytes)) LogShow(queue, Fmt("BACKUP 화일 저장 ERROR[Signal] = %s", path.c_str()));
  }
  // A file made for a maintenance request ends here: it has been counted and backed up, but gets
  // no violation log line, QMWB copy or violation notice. The request is cleared only now that the
  // file exists.
  if (maint) {
    SendMaintNotice();
    ClearMaintRequest(camera);
    return 1;
  }
  const bool qmwb = set.QMWB_TEST_MODE == 1 && rec.cPlateState == '1' && camera <= 3;
  if (qmwb) {
    std::lock_guard lock(m_csShared);
    // Path and name are changed together under the lock, so a reader holding it sees a matching
    // pair. snprintf keeps at most 63 characters and always terminates them.
    std::snprintf(set.PassFilePath(camera), 64, "%s", path.c_str());
    std::snprintf(set.PassFileName(camera), 64, "%s", name.c_str());
  }

  // 34-35. Log line, QMWB copy.
  const std::string head36(reinterpret_cast<const char*>(rec.LocalAddress), 36);
  // Both formats need the readings from before the head was filled in, so the original copy is
  // passed.
  const std::string details = loop ? LoopSignalDetails(original, dtu_red)
                                   : AnprDtuDetails(original, Field(original.szDtuData, sizeof(original.szDtuData)));
  Log(std::string(d5 == 2 ? "차로위반: " : "신호위반: ") + maker::Printable(head36) + "[" + maker::Printable(details));
  if (qmwb) {
    const std::string qmwb_folder = Field(set.QmwbVolFolder(camera), 128);
    if (!qmwb_folder.empty()) {
      const std::string copy = qmwb_folder + "/" + name;
      // The name of the copy is published only after the copy succeeded, so a failed one leaves
      // the previous name standing.
      if (WriteCopy(copy, bytes)) {
        std::lock_guard lock(m_csShared);
        std::snprintf(set.QmwbVolFile(camera), 128, "%s", copy.c_str());
      }
    }
  }

  // 36. Marked records with part plates end here.
  if (mem->USED_PART_PLATE == 1 && marked) {
    // The file is written and counted by now; only the operator texts, the notice and the night
    // count are left out.
    if (loop && m_pVehicleView) {
      m_pVehicleView->DisplayViolationCount(m_nTestSignalCnt, m_nTestSignalSubCnt, m_nTestSpeedCnt, m_nTestSpeedSubCnt);
    }
    return 0;
  }

  // 37-39. Texts, notice, night count.
  ShowLastEvidenceTime("[V]");
  LogShow(queue, Fmt("[%s]신호시 [%s] 추적시작 : %4.2f초 추적종료 : %4.3f초 ", kSignalLampNames[s], kCarCourseNames[cc],
                     track.nRedTimeStart / 1000.0, track.nRedTimeEnd / 1000.0));
  ShowSignalViolationText(queue, code);
  PostFileWrittenNotice();
  // The bound protects nNightMode, since the camera number comes straight from the record.
  if (camera <= 3 && settings::LoadShared(set.nNightMode[camera]) == 1) {
    settings::AddShared(set.m_pLocalMemorySet->nNightVolCount, 1);
  }
  return 1;
}
