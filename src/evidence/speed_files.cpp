// Speed violation files (speed, bus lane, shoulder and tail-gating codes of the speed
// jobs) and the speed-limit and repeat checks that the writers share.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "evidence/make_violation_file.h"
#include "evidence/maker_format.h"
#include "platform/clock.h"
#include "platform/durable_file.h"
#include "settings/local_info_set.h"
#include "settings/shared_word.h"
#include "settings/local_memory_set.h"

using maker::Field;
using maker::Fmt;

namespace {

// Turns a queued vehicle record into a numbered evidence file, or refuses it with a log line. Two
// writers, one for ANPR jobs and one for loop jobs, run the gates in a fixed order: record checks,
// then a copy of the record, then the rewriting of its head, then speed limits, then the repeat
// check, then delivery. The copy is needed because rewriting destroys the address bytes and
// detector bytes that later steps read. The repeat check comes after the other gates because it
// also remembers the vehicle it passes, per camera, in m_LastVehicle.
int Speed(const VolInfo& r) { return maker::Digits(r.szSpeed, 3); }
std::string Plate(const VolInfo& r) { return Field(r.szPlateNumber, sizeof(r.szPlateNumber)); }
// Fixed lengths are used, so neither field needs a terminating zero; the result is 14 characters,
// date first, as ParseRecordTime and the file names expect.
std::string RecordText14(const VolInfo& r) { return std::string(r.szDate, 8) + std::string(r.szTime, 6); }

// The image speed error as a whole positive number; a value that is not a number counts
// as the largest error.
int ImageError(float e) {
  // The range test must come before the cast, since converting a float that does not fit an int is
  // undefined. The cast drops the fraction: -3.9 becomes 3.
  if (!std::isfinite(e) || std::fabs(e) >= 1.0e6f) return 1000000;
  return std::abs(static_cast<int>(e));
}

// Plate width and height: the third and fourth "%04d" numbers of szPlateBox.
int PlateW(const VolInfo& r) { return maker::Digits(r.szPlateBox + 8, 4); }
int PlateH(const VolInfo& r) { return maker::Digits(r.szPlateBox + 12, 4); }

// The plate type number: characters 4 and 5 of the plate, 3 to 5 for plate kind 19;
// -1 when they are not digits.
int PlateType(const VolInfo& r, bool anpr) {
  // Kind 19 reads three characters from index 3, so its number can reach 999; the other branch
  // reads two from index 4 and stops at 99. The ranges tested in CheckSpeedLimitError depend on
  // this.
  if (anpr && r.byPlateAttr == 19) return maker::StrictNumber(r.szPlateNumber + 3, 3);
  return maker::StrictNumber(r.szPlateNumber + 4, 2);
}

// A reason without a label, such as 'c', gives an empty string, so the log line in
// DeliverSpeedFile then starts directly with the record head.
const char* SpeedLabel(char reason) {
  switch (reason) {
    case 's': return "승용속도[과속]: ";
    case 'S': return "화물차속도[과속]: ";
    case 'e': return "전용차로[위반]: ";
    case 'd': return "갓길[위반]: ";
    case 'Y': return "정밀점검차량[과속]: ";
    case 'N': return "야간테스트차량[과속]: ";
    default: return "";
  }
}


}  // namespace

// ---------------------------------------------------------------------------------------
// Shared steps

bool CMakeViolationFile::SpeedRecordCheck(const VolInfo& rec, int slot, int queue) {
  // Byte 4 of LocalAddress carries the slot index until PrepareSpeedHead overwrites it, so this
  // check has to run before the head is rewritten.
  if (rec.LocalAddress[4] != slot) {
    LogShow(queue, Fmt("Difference Grabber and VolFile Index[Speed] : %d != %d ", rec.LocalAddress[4], slot));
    return false;
  }
  const int year = RecordYear(rec);
  // Both ends are accepted: 2008 and 2100 pass. The dialog is optional, while the log lines are
  // written either way.
  if (year < 2008 || year > 2100) {
    if (m_pEnforceStsDlg) {
      m_pEnforceStsDlg->SetTimeTextOne("현재시간 확인 !!!");
      m_pEnforceStsDlg->SetLaneText(queue, " ");
    }
    LogShow(queue, Fmt("현재 년도를 확인하세요 ???? [%d] idx:%d", year, slot));
    LogYearBounds(year, 2008, 2100);
    return false;
  }
  // The age test applies only when SINULATION_MODE is 0, so old records can be replayed in the
  // other modes. An age of 30 still passes and 31 is refused.
  if (m_pEnforceSet->SINULATION_MODE == 0) {
    const long age = static_cast<long>(Now() - ParseRecordTime(RecordText14(rec).c_str()));
    if (age > 30) {
      Show(queue, "단속 시간 에러 ????");
      LogShow(queue, Fmt("[Speed] 단속 시간 에러 ???? [%ld] idx:%d", age, slot));
      return false;
    }
  }
  return true;
}

// Replaces the five address bytes with the station's own and sets the reason digit. Callers must
// save the old bytes first, because they hold the mark, camera, class, length and slot. The
// address and cSpeedOver are already changed when an unknown reason returns false.
bool CMakeViolationFile::PrepareSpeedHead(VolInfo& rec, char reason, int queue, int camera) {
  std::memcpy(rec.LocalAddress, m_pEnforceSet->LOCAL_ADDRESS, 5);
  rec.cSpeedOver = '1';
  switch (reason) {
    case 's':
    case 'S':
      rec.cReason = '1';
      return true;
    case 'd':
      rec.cReason = '4';
      return true;
    case 'c':
      rec.cReason = '5';
      return true;
    case 'e':
      // A bus-lane record is accepted only if the program kind is 2 and the camera's lane mode is
      // also 2; otherwise the job ends here without a file.
      if (m_pEnforceSet->THIS_PROGRAM_KIND == 2 && LaneModeOfCamera(camera) == 2) {
        rec.cReason = '2';
        return true;
      }
      LogShow(queue, "Invalid Violation Code [버스 전용차로]");
      return false;
    default:
      LogShow(queue, "Invalid Violation Code [s, S]");
      return false;
  }
}

// Fills with the character '0', not zero bytes. After this call the detector bytes exist only in
// the caller's copy of the record. The vehicle text survives when OPERATION_MODE is not 0.
void CMakeViolationFile::CleanSpeedHead(VolInfo& rec) {
  if (m_pEnforceSet->OPERATION_MODE == 0) std::memset(rec.szVehicleText, '0', sizeof(rec.szVehicleText));
  std::memset(rec.szDtuData, '0', sizeof(rec.szDtuData));
  rec.cLampByte = '0';
  rec.szReserved111[0] = '0';
  rec.szReserved111[1] = '0';
}

bool CMakeViolationFile::LeftTurnSpeedCheck(const VolInfo& rec, int queue, DWORD left_turn) {
  const CLocalInfoSet& set = *m_pEnforceSet;
  // The check works only in normal operation, outside the QMWB test and with left_turn equal to 1;
  // all other cases pass.
  if (set.OPERATION_MODE != 0 || set.QMWB_TEST_MODE != 0 || left_turn != 1) return true;
  // Without a local memory set the limit is 0, so a left-turning record with any positive speed is
  // refused. A speed equal to the limit passes.
  const int limit = set.m_pLocalMemorySet ? set.m_pLocalMemorySet->LEFT_EXCEPT_SPEED : 0;
  const int speed = Speed(rec);
  if (speed <= limit) return true;
  Show(queue, "죄회전시 속도 오류로 판단...");
  Log(Fmt("[Speed] 죄회전시 속도 오류로 판단...[Curr: %d > Set: %d]", speed, limit));
  return false;
}

// Picks the allowed image error for a speed band. Below 10 the result is 0, and since an error is
// never negative, MakeSpeedFile's "error < threshold" cannot hold for such speeds. From 45 up
// entry 0 applies.
int CMakeViolationFile::ImageSpeedThreshold(int speed) {
  std::lock_guard lock(m_csShared);
  if (speed < 10) return 0;
  if (speed >= 45) return m_nFileDiviationImage[0];
  // Bands are 5 wide: speed 23 gives 1 + 13 / 5 = 3, and 44 gives 1 + 34 / 5 = 7, the highest
  // index used here.
  return m_nFileDiviationImage[1 + (speed - 10) / 5];  // 10-14 IMAGE2 ... 40-44 IMAGE8
}

std::string CMakeViolationFile::ImageSpeedThresholdLine() {
  std::lock_guard lock(m_csShared);
  const int* f = m_nFileDiviationImage;
  // Entry 0 is printed last because it belongs to the highest band, so the line reads from slow to
  // fast.
  return Fmt("%d %d %d %d %d %d %d %d", f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[0]);
}

std::string CMakeViolationFile::AnprDtuDetails(const VolInfo& rec, const std::string& text) {
  // The cast through BYTE keeps values of 128 and above positive where char is signed.
  auto b = [&](int i) { return static_cast<int>(static_cast<BYTE>(rec.szDtuData[i])); };
  return Fmt("%03d %03d %03d %03d %03d %03d %03d %03d %03d %03d 0x%02x 0x%02x %03d %03d %03d %s", b(0), b(1), b(2),
             b(3), b(4), b(5), b(6), b(7), b(8), b(9), b(10), b(11), b(12), b(13), b(14), text.c_str());
}

// Gives the amount that LoopDtuDetails subtracts from the computed length, chosen by loop
// rectangle and detector version. An unlisted pair or a missing memory set corrects nothing.
int CMakeViolationFile::LoopCorrection() {
  const CLocalMemorySet* mem = m_pEnforceSet->m_pLocalMemorySet;
  if (!mem) return 0;
  const int rect = mem->LOOP_INSTALL_RECT;
  const int version = mem->LOOP_DET_VERSION;
  if (rect == 0 && version == 1) return 15;
  if (rect == 0 && version == 2) return 9;
  if (rect == 1 && version == 1) return 18;
  if (rect == 1 && version == 2) return 12;
  return 0;
}

std::string CMakeViolationFile::LoopDtuDetails(const VolInfo& rec) {
  auto b = [&](int i) { return static_cast<int>(static_cast<BYTE>(rec.szDtuData[i])); };
  // Each time is two bytes, high byte first: 1 and 244 give 1 * 256 + 244 = 500.
  const int t1 = b(9) * 256 + b(10);
  const int t2 = b(11) * 256 + b(12);
  int length = 0;
  int deviation = 0;
  // Below 35 in byte 4 no length or deviation is worked out, and both are logged as 0.
  if (b(4) >= 35) {
    const long m = (t1 + t2) / 2;
    // Speed times mean time, scaled by 100 / 36 / 1000; with km/h and milliseconds that yields
    // tenths of a metre. Speed 72 with times 500 and 600 gives 72 * 550 * 100 / 36 / 1000 = 110,
    // less a correction of 15 makes 95. Multiplying first keeps the precision, and the largest
    // product of these bytes still fits a 32-bit long.
    length = static_cast<int>(static_cast<long>(b(4)) * m * 100 / 36 / 1000) - LoopCorrection();
    // The second byte of each pair is the decimal part, padded to two digits, so 80 and 5 become
    // 80.05.
    const double sa = std::atof(Fmt("%03d.%02d", b(5), b(6)).c_str());
    const double sb = std::atof(Fmt("%03d.%02d", b(7), b(8)).c_str());
    // Percentage of the difference against the sum, with the fraction dropped: 80 and 84 give 100
    // * 4 / 164, logged as 2. The test on the sum avoids dividing by zero.
    if (sa + sb > 0) deviation = static_cast<int>(100.0 * std::fabs(sa - sb) / (sa + sb));
  }
  return Fmt("%03d %03d %03d %03d %03d %03d.%03d %03d.%03d %03d %03d %03d %03d %03d 0x%02x 0x%02x %03d %03d %s", b(0),
             b(1), b(2), b(3), b(4), b(5), b(6), b(7), b(8), t1, t2, b(13), b(14), b(15), b(16), b(17), length,
             deviation, Field(rec.szVehicleText, sizeof(rec.szVehicleText)).c_str());
}

// The bracket ends with the limit and the load speed of the class: the truck pair for 'S', the car
// pair for 's', 'Y' and 'N'. Reasons 'e' and 'd' show no limits because SpeedLimitBounds does not
// apply any to them.
std::string CMakeViolationFile::SpeedResultText(char reason, const VolInfo& rec) {
  const CLocalInfoSet& set = *m_pEnforceSet;
  const std::string plate = Plate(rec);
  const int speed = Speed(rec);
  switch (reason) {
    case 's':
      return Fmt("속도위반: 승용차[%s] : %dKm/h [%d/%d]", plate.c_str(), speed, settings::LoadShared(set.CAR_SPEED_LIMIT), settings::LoadShared(set.CAR_LOAD_SPEED));
    case 'S':
      return Fmt("속도위반: 화물차[%s] : %dKm/h [%d/%d]", plate.c_str(), speed, settings::LoadShared(set.TRUCK_SPEED_LIMIT),
                 settings::LoadShared(set.TRUCK_LOAD_SPEED));
    case 'Y':
      return Fmt("정밀점검차량 속도위반: 승용차[%s] : %dKm/h [%d/%d]", plate.c_str(), speed, settings::LoadShared(set.CAR_SPEED_LIMIT),
                 settings::LoadShared(set.CAR_LOAD_SPEED));
    case 'N':
      return Fmt("야간테스트차량 속도위반: 승용차[%s] : %dKm/h [%d/%d]", plate.c_str(), speed, settings::LoadShared(set.CAR_SPEED_LIMIT),
                 settings::LoadShared(set.CAR_LOAD_SPEED));
    case 'e':
      return Fmt("버스전용차로 위반[%s]: %dKm/h", plate.c_str(), speed);
    case 'd':
      return Fmt("갓길단속 위반[%s]: %dKm/h", plate.c_str(), speed);
    default:
      return Fmt("[%s]: %dKm/h", plate.c_str(), speed);
  }
}

// Expects rec with its head already rewritten, original as it was before that, and kept as the
// saved address bytes: mark in 0, camera in 1, slot in 4. A return of 1 means the file was written
// and announced; 0 does not prove that no file exists, as the part-plate exit shows.
int CMakeViolationFile::DeliverSpeedFile(VolInfo& rec, const VolInfo& original, bool anpr, char reason, int queue,
                                         const BYTE kept[5], const std::string& tail) {
  CLocalInfoSet& set = *m_pEnforceSet;
  const int cam = kept[1];
  const bool marked = kept[0] != 0;
  // An image smaller than 100 bytes counts as a failed capture, and either one is enough to drop
  // the record.
  if (rec.nCarJpegSize < 100 || rec.nPlateJpegSize < 100) {
    LogShow(queue, Fmt("위반화일 단속[영상 에러] Car:%u, Plate:%u, idx:%d", rec.nCarJpegSize, rec.nPlateJpegSize, kept[4]));
    return 0;
  }
  // Done before the save flag is read, so the vehicle is noted even while file saving is switched
  // off.
  NoteFirstLastVehicle(cam, rec, marked);
  if (settings::LoadShared(set.nFileSaveFlag) != 1) {
    Show(cam, "FILE 저장안함 [M]");
    Trace("FILE 저장안함-속도위반 [M]");
    return 0;
  }
  // Assembled once and reused for the evidence file, the backup and the QMWB copy, so the three
  // have the same content.
  const std::string bytes = AssembleEvidence(rec, nullptr, 0, tail);

  // Later choices override earlier ones: the default folder, then the no-plate folder, then the
  // maintenance folder, which wins over both.
  std::string folder = anpr ? VolTruckFolder("Speed") : kEnforceImgFolder;
  const CLocalMemorySet* mem = set.m_pLocalMemorySet;
  if (mem && mem->AUTO_SEND_NOTPLATE == 0 && rec.cPlateState == '0') folder = kNotPlateFolder;
  if (set.QMWB_TEST_MODE == 1 && marked) folder = kNotPlateFolder;
  const bool maint = MaintRequestPending(cam);
  if (maint) folder = kMaintImgFolder;

  // The fields are checked before they become part of a path, and the counter is moved before
  // LaneCounterChars reads the record.
  if (!NameFieldsValid(rec, queue)) return 0;
  MoveSameSecondCounter(rec);
  const std::string two = LaneCounterChars(rec, false);
  // Serves the log and trace lines only. The copies further down use the name that PublishEvidence
  // hands back.
  const std::string intended = folder + RecordText14(rec) + two + "." + StationCode();
  if (anpr && set.OPERATION_MODE != 0) {
    // Test operation files nothing from the ANPR writer: no evidence file, so no copies,
    // counts or notices either.
    Log(Fmt("[Speed] test operation: %s not written", intended.c_str()));
    return 0;
  }
  const bool backup = mem && mem->USED_VOL_FILE_BACKUP == 1;
  const std::string backup_dir = backup ? std::string(kBackupVolFolder) + std::string(rec.szDate, 8) + "/" : "";
  Trace(intended);
  std::string name;
  // An empty path means that nothing was published. Counting, copies and notices all come after
  // this test, so they happen only for a file that exists.
  const std::string path = PublishEvidence(folder, rec, two, bytes, backup_dir, &name);
  if (path.empty()) {
    LogShow(queue, Fmt("위반화일 저장 못함 [SPEED] = %s", intended.c_str()));
    return 0;
  }
  CountSpeedFile(cam, marked, reason);

  if (backup) {
    platform::CreateOneDirectory(backup_dir);
    // The evidence file exists: a failed backup is reported and the file still announced.
    if (!WriteCopy(backup_dir + name, bytes)) LogShow(queue, Fmt("BACKUP 화일 저장 ERROR[Speed] = %s", path.c_str()));
  }
  // The request is cleared only after the file is written, so a failed save leaves it pending for
  // a later vehicle. This exit skips the QMWB copy and the normal result lines.
  if (maint) {
    Trace("유지보수 프로그램 - 무조건 위반차량 만들어서 전송");
    SendMaintNotice();
    ClearMaintRequest(cam);
    return 1;
  }
  // The camera bound protects the per-camera settings entries; cam comes from a byte and cannot be
  // negative.
  const bool qmwb = set.QMWB_TEST_MODE == 1 && rec.cPlateState == '1' && cam <= 3;
  if (qmwb) {
    // The path and the name are set under one lock, so another thread that takes it sees a
    // matching pair. Each is cut to 63 characters plus the terminator.
    std::lock_guard lock(m_csShared);
    std::snprintf(set.PassFilePath(cam), 64, "%s", path.c_str());
    std::snprintf(set.PassFileName(cam), 64, "%s", name.c_str());
  }
  // Reads 36 bytes starting at LocalAddress, which runs on into the fields behind it. Changing the
  // order or size of those members in VolInfo changes this log line.
  const std::string head36(reinterpret_cast<const char*>(rec.LocalAddress), 36);
  // Takes the untouched copy, because CleanSpeedHead has filled the detector bytes of rec with '0'
  // characters.
  const std::string details = anpr ? AnprDtuDetails(original, Field(original.szVehicleText, 23)) : LoopDtuDetails(original);
  Log(std::string(SpeedLabel(reason)) + maker::Printable(head36) + "[" + details);
  if (qmwb) {
    const std::string qmwb_folder = Field(set.QmwbVolFolder(cam), 128);
    if (!qmwb_folder.empty()) {
      const std::string copy = qmwb_folder + "/" + name;
      // The lock is not held during the disk write, and the copy's path is stored only if the
      // write succeeded, so the setting does not point to a failed copy.
      if (WriteCopy(copy, bytes)) {
        std::lock_guard lock(m_csShared);
        std::snprintf(set.QmwbVolFile(cam), 128, "%s", copy.c_str());
      }
    }
  }
  // A marked vehicle in part-plate mode ends with 0 although its file is on disk: the caller gets
  // no success and no written notice is posted.
  if (mem && mem->USED_PART_PLATE == 1 && marked) {
    if (!anpr && m_pVehicleView) {
      m_pVehicleView->DisplayViolationCount(m_nTestSignalCnt, m_nTestSignalSubCnt, m_nTestSpeedCnt, m_nTestSpeedSubCnt);
    }
    return 0;
  }
  ShowLastEvidenceTime("[S]");
  LogShow(queue, SpeedResultText(reason, rec));
  PostFileWrittenNotice();
  if (cam <= 3 && settings::LoadShared(set.nNightMode[cam]) == 1 && set.m_pLocalMemorySet) {
    // Added through the shared helper rather than with a plain increment, like the other settings
    // words that are read here with LoadShared.
    settings::AddShared(set.m_pLocalMemorySet->nNightVolCount, 1);
  }
  return 1;
}

// ---------------------------------------------------------------------------------------
// The speed writers

int CMakeViolationFile::MakeSpeedFile(char reason, int slot, int queue, DWORD left_turn) {
  // Nothing in the record is changed until PrepareSpeedHead, so a refusal by the checks above it
  // leaves the job record as it came.
  VolInfo* r = JobRecord(queue, slot);
  if (!r) return 0;
  VolInfo& rec = *r;
  const int speed = Speed(rec);
  const int threshold = ImageSpeedThreshold(speed);
  const int error = ImageError(rec.fSecondMeasure);
  IsLog(ImageSpeedThresholdLine());
  // An error equal to the threshold is refused: with a threshold of 5, 4 passes and 5 does not.
  if (error < threshold) {
    IsLog(Fmt("속도확인 [%d/%6.2f]%s, %d<%d OK", speed, static_cast<double>(rec.fFirstMeasure), Plate(rec).c_str(),
              error, threshold));
  } else {
    IsLog(Fmt("속도확인 [%d/%6.2f]%s, %d>=%d", speed, static_cast<double>(rec.fFirstMeasure), Plate(rec).c_str(), error,
              threshold));
    return 0;
  }
  if (!SpeedRecordCheck(rec, slot, queue)) return 0;
  if (!LeftTurnSpeedCheck(rec, queue, left_turn)) return 0;

  // Copy and saved bytes must be taken here, after the slot check has used byte 4 and before the
  // head is rewritten.
  const VolInfo original = rec;
  BYTE kept[5];
  std::memcpy(kept, rec.LocalAddress, 5);
  if (!PrepareSpeedHead(rec, reason, queue, kept[1])) return 0;
  // Built between the two rewriting steps: the record already has its station address and reason
  // digit, but its detector bytes are not yet blanked.
  const std::string tail = StandardTail(rec, false);
  CleanSpeedHead(rec);

  // Must come from the copy; in rec this byte is now the character '0' and would read as speed 48.
  const int dtu_speed = static_cast<BYTE>(original.szDtuData[4]);
  const int diff = std::abs(speed - dtu_speed);
  const int limit = m_pEnforceSet->DTU_RADAR_KM;
  // The radar and detector speeds must differ by less than DTU_RADAR_KM. With a limit of 5, speeds
  // 90 and 86 pass and 90 and 85 do not; a limit of 0 refuses every record.
  if (diff < limit) {
    IsLog(Fmt("속도확인 %d-%d = %d < %d OK", speed, dtu_speed, diff, limit));
  } else {
    IsLog(Fmt("속도확인 %d-%d = %d >= %d check", speed, dtu_speed, diff, limit));
    return 0;
  }
  const time_t record_time = ParseRecordTime(RecordText14(rec).c_str());
  // Runs before the repeat checks so that a vehicle refused for its speed does not become the one
  // that later records are compared with.
  if (!CheckSpeedLimitError(kept[1], reason, slot, queue, kept[2], kept[3], record_time)) return 0;
  // Cameras 0 and 1 are compared with their own last vehicle; for other cameras no repeat check is
  // made.
  if (kept[1] == 0 && CheckVehicleFileDuplicate1(0, reason, slot, queue, record_time)) return 0;
  if (kept[1] == 1 && CheckVehicleFileDuplicate2(1, reason, slot, queue, record_time)) return 0;
  return DeliverSpeedFile(rec, original, true, reason, queue, kept, tail);
}

// The loop counterpart of MakeSpeedFile. It compares neither the image error nor the detector
// speed, but its limit check also looks at vehicle length and plate size, and its repeat check has
// no time window.
int CMakeViolationFile::MakeSpeedFile_Loop(char reason, int slot, int queue, DWORD left_turn) {
  VolInfo* r = JobRecord(queue, slot);
  if (!r) return 0;
  VolInfo& rec = *r;
  if (!SpeedRecordCheck(rec, slot, queue)) return 0;
  if (!LeftTurnSpeedCheck(rec, queue, left_turn)) return 0;

  const VolInfo original = rec;
  BYTE kept[5];
  std::memcpy(kept, rec.LocalAddress, 5);
  if (!PrepareSpeedHead(rec, reason, queue, kept[1])) return 0;
  const std::string tail = StandardTail(rec, false);
  CleanSpeedHead(rec);

  const time_t record_time = ParseRecordTime(RecordText14(rec).c_str());
  if (!CheckSpeedLimitErrorLength(kept[1], reason, slot, queue, kept[2], kept[3], record_time)) return 0;
  if (CheckVehicleFileDuplicate1Set1(kept[1], reason, slot, queue, record_time)) return 0;
  return DeliverSpeedFile(rec, original, false, reason, queue, kept, tail);
}

// ---------------------------------------------------------------------------------------
// Speed-limit checks

int CMakeViolationFile::SpeedLimitBounds(int camera, char reason, int slot, int queue, int class_byte, bool loop) {
  const CLocalInfoSet& set = *m_pEnforceSet;
  // Returns 1 to accept at once, 0 to refuse and -1 to let the caller go on with its own class
  // tests. Lane and shoulder violations do not depend on speed, so they are accepted here.
  if (settings::LoadShared(set.bConnectMaintTcp) || reason == 'e' || reason == 'd') return 1;
  VolInfo* r = JobRecord(queue, slot);
  if (!r || !set.m_pLocalMemorySet) return 0;
  const CLocalMemorySet& mem = *set.m_pLocalMemorySet;
  const int speed = Speed(*r);
  // The maximum is inclusive and the minimum exclusive: with 20 and 180, 180 passes and 20 does
  // not. The vehicle still goes to the length writer that fits the job type before the speed file
  // is refused.
  if (speed > mem.MAX_SPEED || speed <= mem.MIN_SPEED) {
    if (loop) {
      MakeTruckLengthFile_Loop(slot, queue);
    } else {
      MakeTruckLengthFile(slot, queue);
    }
    LogShow(queue, Fmt("SpeedLimitError[%d/%d] Current Speed [%d]", mem.MIN_SPEED, mem.MAX_SPEED, speed));
    return 0;
  }
  // The class limits apply in lane mode 1 only, with class 0 for cars and 1 for trucks. Driving
  // exactly at the limit is not refused, and other class values are not tested.
  if (LaneModeOfCamera(camera) == 1) {
    if (class_byte == 0 && speed < settings::LoadShared(set.CAR_SPEED_LIMIT)) {
      LogShow(queue, Fmt("승용차 : 현재속도 [%d] < 제한속도 [%d]", speed, settings::LoadShared(set.CAR_SPEED_LIMIT)));
      return 0;
    }
    if (class_byte == 1 && speed < settings::LoadShared(set.TRUCK_SPEED_LIMIT)) {
      LogShow(queue, Fmt("화물차 : 현재속도 [%d] < 제한속도 [%d]", speed, settings::LoadShared(set.TRUCK_SPEED_LIMIT)));
      return 0;
    }
  }
  return -1;
}

int CMakeViolationFile::CheckSpeedLimitError(int camera, char reason, int slot, int queue, int class_byte,
                                             int length_byte, time_t) {
  const int bounds = SpeedLimitBounds(camera, reason, slot, queue, class_byte, false);
  // Only -1 continues. It also guarantees that the record and the memory set were found, which is
  // why both are used below without a null test.
  if (bounds >= 0) return bounds;
  VolInfo* r = JobRecord(queue, slot);
  const CLocalMemorySet& mem = *m_pEnforceSet->m_pLocalMemorySet;
  const int speed = Speed(*r);
  const std::string plate = Plate(*r);
  const int n = PlateType(*r, true);
  const int w = PlateW(*r);
  // A plate number from 80 to 99 or 800 to 997 marks a truck. An unreadable number is -1 and falls
  // in neither range. Above the truck maximum, a length file is made in place of the speed file.
  if (((n >= 80 && n <= 99) || (n >= 800 && n <= 997)) && speed > mem.TRUCK_MAX_SPEED) {
    MakeTruckLengthFile(slot, queue);
    LogShow(queue, Fmt("화물차 SPEED LIMIT 초과 : 속도 [%d > %d], %s_%d_%d", speed, mem.TRUCK_MAX_SPEED, plate.c_str(),
                       class_byte, w));
    return 0;
  }
  // The second group is found by kind digit '5' together with the truck class, or by plate kind 19
  // with numbers 1 to 27.
  if (((r->cKindDigit == '5' && class_byte == 1) || (r->byPlateAttr == 19 && n >= 1 && n <= 27)) &&
      speed > mem.TRUCK_MAX_SPEED) {
    MakeTruckLengthFile(slot, queue);
    LogShow(queue, Fmt("특장차 SPEED LIMIT 초과 : 속도 [%d > %d], %s_%d_%d", speed, mem.TRUCK_MAX_SPEED, plate.c_str(),
                       length_byte, w));
    return 0;
  }
  return 1;
}

int CMakeViolationFile::CheckSpeedLimitErrorLength(int camera, char reason, int slot, int queue, int class_byte,
                                                   int length_byte, time_t) {
  const int bounds = SpeedLimitBounds(camera, reason, slot, queue, class_byte, true);
  if (bounds >= 0) return bounds;
  const CLocalInfoSet& set = *m_pEnforceSet;
  VolInfo* r = JobRecord(queue, slot);
  const CLocalMemorySet& mem = *set.m_pLocalMemorySet;
  const int speed = Speed(*r);
  const std::string plate = Plate(*r);
  const int n = PlateType(*r, false);
  const int w = PlateW(*r);
  const int h = PlateH(*r);
  const int lb = length_byte;
  // A truck-type plate alone is not enough: the length byte must be at least 60 and the plate at
  // least 191 by 86. The type number has two digits here, so 80 and above means 80 to 99.
  if (n >= 80 && lb >= 60 && w >= 191 && h >= 86 && speed > mem.TRUCK_MAX_SPEED) {
    MakeTruckLengthFile_Loop(slot, queue);
    LogShow(queue, Fmt("화물차 SPEED LIMIT 초과 : 속도 [%d > %d], %s_%d_%d", speed, mem.TRUCK_MAX_SPEED, plate.c_str(),
                       lb, w));
    return 0;
  }
  if (r->cKindDigit == '5' && w >= 191 && h >= 86 && speed > mem.TRUCK_MAX_SPEED) {
    MakeTruckLengthFile_Loop(slot, queue);
    LogShow(queue, Fmt("특장차 SPEED LIMIT 초과 : 속도 [%d > %d], %s_%d_%d", speed, mem.TRUCK_MAX_SPEED, plate.c_str(),
                       lb, w));
    return 0;
  }
  // The plate says truck but the measured length is under 50, so the two disagree and a speed
  // above the truck maximum is not filed.
  if (n >= 80 && lb < 50 && speed > mem.TRUCK_MAX_SPEED) {
    MakeTruckLengthFile_Loop(slot, queue);
    LogShow(queue, Fmt("화물차 차량길이 이상[SPEED] : 속도[%d > %d], %s_%d_%d", speed, mem.TRUCK_MAX_SPEED,
                       plate.c_str(), lb, w));
    return 0;
  }
  // Everything below concerns length only and is skipped unless OPERATION_MODE is 0 and
  // CAR_LENGTH_CHECK is 1.
  if (set.OPERATION_MODE != 0 || set.CAR_LENGTH_CHECK != 1) return 1;
  const bool speed_letter = reason == 's' || reason == 'S';
  // Has to precede the general range test: a truck-class vehicle of length 40 is refused here
  // although 40 lies within 26 to 139, while a car of length 40 is accepted.
  if (speed_letter && class_byte == 1 && lb < 51) {
    MakeTruckLengthFile_Loop(slot, queue);
    LogShow(queue, Fmt("Truck Length check[SPEED] : 속도[%d], %c,%s_%d_PlateW[%d] truck_flag[%d]", speed, reason,
                       plate.c_str(), lb, w, class_byte));
    return 0;
  }
  if (!speed_letter) return 1;
  // A speed below both limits skips the length range; reaching either limit makes the range count.
  if (speed < settings::LoadShared(set.TRUCK_SPEED_LIMIT) && speed < settings::LoadShared(set.CAR_SPEED_LIMIT)) return 1;
  if (lb >= 26 && lb <= 139) return 1;
  MakeTruckLengthFile_Loop(slot, queue);
  LogShow(queue, Fmt("Car Length check[SPEED] : 속도[%d], %c,%s_%d_PlateW[%d]", speed, reason, plate.c_str(), lb, w));
  return 0;
}

// ---------------------------------------------------------------------------------------
// Repeat checks

namespace {

// TextsOf fills this by position, so the order of the members must match its initializer list.
struct RecordTexts {
  std::string time, lane, speed, plate, date;
};

RecordTexts TextsOf(const VolInfo& r) {
  return RecordTexts{Field(r.szTime, 6), Field(&r.cLaneDigit, 1), Field(r.szSpeed, 3), Plate(r), Field(r.szDate, 8)};
}

// Zero means equal; the sign of other results only shows up in the log brackets.
int Compare(const std::string& a, const char* b) { return std::strcmp(a.c_str(), b); }

// The record's texts beside the camera's last filed vehicle.
struct RepeatCompare {
  RepeatCompare(const VolInfo& r, const CMakeViolationFile::LastVehicle& last)
      : t(TextsOf(r)),
        c_time(Compare(t.time, last.szTime)),
        c_lane(Compare(t.lane, last.cLane)),
        c_speed(Compare(t.speed, last.szSpeed)),
        c_plate(Compare(t.plate, last.szPlate)) {}
  // The date is logged but takes no part in the comparison.
  bool Same() const { return c_time == 0 && c_lane == 0 && c_speed == 0 && c_plate == 0; }
  // "차량파일 <word> : 날짜[...], ... <verdict>[c/c/c/c]"
  std::string Line(const char* word, const char* verdict) const {
    return Fmt("차량파일 %s : 날짜[%s], 시간[%s], 차선[%s], 속도[%s], 차량번호[%s] %s[%d/%d/%d/%d]", word, t.date.c_str(),
               t.time.c_str(), t.lane.c_str(), t.speed.c_str(), t.plate.c_str(), verdict, c_time, c_lane, c_speed,
               c_plate);
  }
  // Must stay declared before the integers: members are initialized in declaration order, and each
  // comparison reads t.
  RecordTexts t;
  int c_time, c_lane, c_speed, c_plate;
};

// Each text is cut to its buffer and terminated, as Compare needs. The stored time is not set
// here; RepeatCheck does that itself.
void Remember(CMakeViolationFile::LastVehicle& last, const RecordTexts& t) {
  std::snprintf(last.szTime, sizeof(last.szTime), "%s", t.time.c_str());
  std::snprintf(last.cLane, sizeof(last.cLane), "%s", t.lane.c_str());
  std::snprintf(last.szSpeed, sizeof(last.szSpeed), "%s", t.speed.c_str());
  std::snprintf(last.szPlate, sizeof(last.szPlate), "%s", t.plate.c_str());
}

TIMEB32 ClockTimeb() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  struct tm t {};
  t.tm_year = st.wYear - 1900;
  t.tm_mon = st.wMonth - 1;
  t.tm_mday = st.wDay;
  t.tm_hour = st.wHour;
  t.tm_min = st.wMinute;
  t.tm_sec = st.wSecond;
  // A negative value lets mktime decide whether daylight saving time applies to this local time.
  t.tm_isdst = -1;
  TIMEB32 out{};
  out.time = static_cast<int32_t>(mktime(&t));
  out.millitm = st.wMilliseconds;
  return out;
}

}  // namespace

int CMakeViolationFile::RepeatCheck(const char* word, int camera, int slot, int queue) {
  // A maintenance connection or a camera other than 0 or 1 is reported as no repeat, and nothing
  // is remembered.
  if (settings::LoadShared(m_pEnforceSet->bConnectMaintTcp) || camera < 0 || camera > 1) return 0;
  VolInfo* r = JobRecord(queue, slot);
  // A missing record counts as a repeat, so the caller stops without filing it.
  if (!r) return 1;
  LastVehicle& last = m_LastVehicle[camera];
  const RepeatCompare c(*r, last);
  const RecordTexts& t = c.t;
  // Distance between this record's build time and the clock time stored when the last vehicle
  // passed; the absolute value makes the order of the two irrelevant.
  const int compare_time = std::abs(r->tmBuild.time - last.tmStored.time);
  Log(Fmt("시간[%s], 차선[%s], 속도[%s], 차량번호[%s]", last.szTime, last.cLane, last.szSpeed, last.szPlate));
  Log(Fmt("시간[%s], 차선[%s], 속도[%s], 차량번호[%s]", t.time.c_str(), t.lane.c_str(), t.speed.c_str(), t.plate.c_str()));
  Log(Fmt("Check[%d/%d/%d/%d] nCompareTime[%d]", c.c_time, c.c_lane, c.c_speed, c.c_plate, compare_time));
  // Either all four texts match, or lane and plate match within 10 seconds. The same plate in the
  // same lane after 10 is a repeat even at another speed; after 11 it is new unless the time and
  // speed texts match too.
  const bool repeat = c.Same() || (c.c_lane == 0 && c.c_plate == 0 && compare_time <= 10);
  if (repeat) {
    Log(c.Line(word, "Check") + Fmt(" nCompareTime[%d] check", compare_time));
    return 1;
  }
  // Reached only for a new vehicle. A repeat leaves the stored time alone, so a row of repeats
  // does not extend the 10-second window.
  Remember(last, t);
  last.tmStored = ClockTimeb();
  Log(c.Line(word, "Pass") + Fmt(" nCompareTime[%d] ok", compare_time));
  return 0;
}

// Differs from CheckVehicleFileDuplicate2 only in the log word; the camera argument selects the
// stored vehicle.
int CMakeViolationFile::CheckVehicleFileDuplicate1(int camera, char, int slot, int queue, time_t) {
  return RepeatCheck("체크1", camera, slot, queue);
}

int CMakeViolationFile::CheckVehicleFileDuplicate2(int camera, char, int slot, int queue, time_t) {
  return RepeatCheck("체크2", camera, slot, queue);
}

int CMakeViolationFile::RepeatCheckSet1(const char* word, int camera, int slot, int queue) {
  if (settings::LoadShared(m_pEnforceSet->bConnectMaintTcp) || camera < 0 || camera > 1) return 0;
  VolInfo* r = JobRecord(queue, slot);
  if (!r) return 1;
  LastVehicle& last = m_LastVehicle[camera];
  const RepeatCompare c(*r, last);
  // Only a full match of time, lane, speed and plate is a repeat here. The same plate one second
  // later passes and replaces the stored vehicle.
  if (c.Same()) {
    Log(c.Line(word, "Check"));
    return 1;
  }
  // Writes to the same m_LastVehicle entry that RepeatCheck uses, but leaves its tmStored
  // unchanged.
  Remember(last, c.t);
  Trace(c.Line(word, "Pass"));
  return 0;
}

int CMakeViolationFile::CheckVehicleFileDuplicate1Set1(int camera, char, int slot, int queue, time_t) {
  return RepeatCheckSet1("체크1", camera, slot, queue);
}

int CMakeViolationFile::CheckVehicleFileDuplicate2Set1(int camera, char, int slot, int queue, time_t) {
  return RepeatCheckSet1("체크2", camera, slot, queue);
}
