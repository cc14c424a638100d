// The side files of the file maker: no-plate, truck-length, soft-trigger and
// maintenance-capture files, and test-car files.
#include <atomic>
#include <cstring>
#include <vector>

#include "evidence/make_violation_file.h"
#include "evidence/maker_format.h"
#include "platform/durable_file.h"
#include "platform/paths.h"
#include "services/jpeg_codec.h"
#include "settings/local_info_set.h"
#include "settings/shared_word.h"
#include "settings/local_memory_set.h"

using maker::Field;
using maker::Fmt;

namespace {

// Both lengths are given, so neither field needs a terminator. Date 20240131 and time 235959 give
// "20240131235959", the text ParseRecordTime reads and the start of each file name.
std::string RecordText14(const VolInfo& r) { return std::string(r.szDate, 8) + std::string(r.szTime, 6); }

// High byte first whatever the host's byte order: 0x1234 is appended as 0x12, 0x34. Bits above the
// sixteenth are dropped, so the field stays two bytes long and later offsets hold.
void PutBe16(std::string& out, unsigned v) {
  out += static_cast<char>((v >> 8) & 0xFF);
  out += static_cast<char>(v & 0xFF);
}

// Used for the length in front of each JPEG; a reader has to take these four bytes high byte first
// to find the next block.
void PutBe32(std::string& out, uint32_t v) {
  out += static_cast<char>((v >> 24) & 0xFF);
  out += static_cast<char>((v >> 16) & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
  out += static_cast<char>(v & 0xFF);
}

// Lane enforcement mode -> the lane code of the maintenance files.
int LaneModeCode(int mode) {
  static const int kCodes[] = {0, 1, 2, 5, 8, 4, 16};
  // The range test guards the table index. Mode 3 gives 5 and mode 6 gives 16; a mode outside 0 to
  // 6 gives 0, the same code as mode 0.
  return mode >= 0 && mode <= 6 ? kCodes[mode] : 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// No-plate files

void CMakeViolationFile::NotRecogPlate(char reason, int slot, int queue) { NoPlateFile(true, reason, slot, queue); }

// The false flag gives four differences in NoPlateFile: the job is skipped in test modes, the
// upper year bound is lower, the length variant of the speed-limit check is used, and an auto-sent
// file ignores VOL_TRUCK_COM.
void CMakeViolationFile::NotRecogPlate_Loop(char reason, int slot, int queue) {
  NoPlateFile(false, reason, slot, queue);
}

// Tests slot, year and age on the untouched record first, then rewrites the record in place for
// the file head. A return after that point leaves the record changed, so the checks that need the
// old address bytes must use the saved copy.
void CMakeViolationFile::NoPlateFile(bool anpr, char reason, int slot, int queue) {
  CLocalInfoSet& set = *m_pEnforceSet;
  if (!anpr && (set.QMWB_TEST_MODE == 1 || set.OPERATION_MODE != 0)) return;
  VolInfo* r = JobRecord(queue, slot);
  if (!r) return;
  VolInfo& rec = *r;
  // Until it is overwritten below, LocalAddress carries working values: the camera in byte 1 and
  // the record index in byte 4. Bytes 1 to 3 are still needed after the station address replaces
  // them.
  BYTE kept[5];
  std::memcpy(kept, rec.LocalAddress, 5);
  const time_t now = Now();
  // A record whose own index differs from the job's slot belongs to another job and is dropped.
  // The test must come before the station address is copied over byte 4.
  if (rec.LocalAddress[4] != slot) {
    LogShow(queue, Fmt("Difference Grabber and VolFile Index[Not Plate] : %d != %d ", rec.LocalAddress[4], slot));
    return;
  }
  const int year = RecordYear(rec);
  const int year_hi = anpr ? 2130 : 2030;
  if (year < 2008 || year > year_hi) {
    LogShow(queue, Fmt("현재 년도를 확인하세요 ???? [%d] idx:%d", year, slot));
    LogYearBounds(year, 2008, year_hi);
    return;
  }
  const time_t record_time = ParseRecordTime(RecordText14(rec).c_str());
  const long age = static_cast<long>(now - record_time);
  // Age is in seconds: 10 still passes, 11 is dropped. A record time ahead of the clock gives a
  // negative age and passes.
  if (age > 10) {
    LogShow(queue, Fmt("[Speed] 단속 시간 에러(Not Plate) ???? [%ld] idx:%d", age, slot));
    return;
  }
  std::memcpy(rec.LocalAddress, set.LOCAL_ADDRESS, 5);
  rec.cSpeedOver = '1';
  // Maps the job's reason letter to the digit of the file head. Both speed letters share '1'; an
  // unknown letter ends the job without a file.
  switch (reason) {
    case 's':
    case 'S': rec.cReason = '1'; break;
    case 'd': rec.cReason = '4'; break;
    case 'c': rec.cReason = '5'; break;
    case 'e':
      // The camera comes from the saved bytes, because LocalAddress already holds the station
      // address here. Reason 'e' is accepted only for program kind 2 with the camera's lane in
      // mode 2.
      if (set.THIS_PROGRAM_KIND == 2 && LaneModeOfCamera(kept[1]) == 2) {
        rec.cReason = '2';
        break;
      }
      LogShow(queue, "NotRecogPlate Invalid Violation Code [버스 전용차로]");
      return;
    default:
      LogShow(queue, "NotRecogPlate Invalid Violation Code [s, S]");
      return;
  }
  // The tail is built while the vehicle text and DTU fields still hold their readings; moved below
  // the fills, StandardTail would be handed a record with those fields blanked.
  const std::string tail = StandardTail(rec, false);
  // The fill is the character '0', not a zero byte, so the head stays readable text of fixed
  // width.
  std::memset(rec.szVehicleText, '0', sizeof(rec.szVehicleText));
  std::memset(rec.szDtuData, '0', sizeof(rec.szDtuData));
  rec.cLampByte = '0';
  rec.szReserved111[0] = '0';
  rec.szReserved111[1] = '0';

  const int ok = anpr ? CheckSpeedLimitError(kept[1], reason, slot, queue, kept[2], kept[3], record_time)
                      : CheckSpeedLimitErrorLength(kept[1], reason, slot, queue, kept[2], kept[3], record_time);
  // Zero from either speed-limit check means the record is refused, the opposite sense of the
  // duplicate checks, where nonzero refuses.
  if (!ok) return;
  // The null block and count 0 say that this kind of file has no track images.
  const std::string bytes = AssembleEvidence(rec, nullptr, 0, tail);

  const CLocalMemorySet* mem = set.m_pLocalMemorySet;
  const bool auto_send = mem && mem->AUTO_SEND_NOTPLATE == 1;
  // The not-plate folder is the default. It is left only with automatic sending: loop files go to
  // the enforcement folder, ANPR files go there for VOL_TRUCK_COM 0 and to the temporary folder
  // for 1, and with another value they stay here.
  std::string folder = kNotPlateFolder;
  if (auto_send) {
    if (!anpr) {
      folder = kEnforceImgFolder;
    } else if (set.VOL_TRUCK_COM == 0) {
      folder = kEnforceImgFolder;
    } else if (set.VOL_TRUCK_COM == 1) {
      folder = kEnfTempImgFolder;
    }
  }
  // Tested before the counter moves, so a record that cannot be named does not use up a counter
  // step. The two name characters are then taken after the move.
  if (!NameFieldsValid(rec, queue)) return;
  MoveSameSecondCounter(rec);
  const std::string two = LaneCounterChars(rec, false);
  std::string name;
  // An empty path is the only sign of failure. The empty string argument stands where the signal
  // files pass their backup folder, so no backup is asked for here.
  const std::string path = PublishEvidence(folder, rec, two, bytes, std::string(), &name);
  if (path.empty()) {
    Log(Fmt("[Not Plate] file not written: %s%s%s.%s", folder.c_str(), RecordText14(rec).c_str(), two.c_str(),
            StationCode().c_str()));
    return;
  }
  Log(Fmt("속도 단속[Not Plate]: %s", path.c_str()));
  // Counts only auto-sent files of a camera in night mode. The test for 3 or less keeps the camera
  // inside nNightMode and has to stay in front of the load.
  if (auto_send && kept[1] <= 3 && settings::LoadShared(set.nNightMode[kept[1]]) == 1 && set.m_pLocalMemorySet) {
    settings::AddShared(set.m_pLocalMemorySet->nNightVolCount, 1);
  }
}

// ---------------------------------------------------------------------------------------
// Truck-length files

void CMakeViolationFile::MakeTruckLengthFile(int slot, int queue) { TruckLengthFile(true, slot, queue); }

// Shares all steps with the ANPR form; only the tail length and the log text differ.
void CMakeViolationFile::MakeTruckLengthFile_Loop(int slot, int queue) { TruckLengthFile(false, slot, queue); }

// Makes no slot, year or age test; the job is dropped only for a test mode, a missing record,
// invalid name fields or a failed write. The record is changed in place.
void CMakeViolationFile::TruckLengthFile(bool anpr, int slot, int queue) {
  const CLocalInfoSet& set = *m_pEnforceSet;
  if (set.QMWB_TEST_MODE == 1 || set.OPERATION_MODE != 0) return;
  VolInfo* r = JobRecord(queue, slot);
  if (!r) return;
  VolInfo& rec = *r;
  // The plate is marked as unread and the reason set before the tail and the file are built, since
  // both are made from the record.
  rec.cPlateState = '0';
  rec.cReason = '1';
  rec.cSpeedOver = '1';
  std::string tail = StandardTail(rec, true);
  // A loop tail is exactly 53 bytes: resize cuts a longer one and fills a shorter one with zero
  // bytes. The ANPR tail keeps the length StandardTail gave it.
  if (!anpr) tail.resize(53);
  // Blanked only after the tail was taken from the record; the order matters for the same reason
  // as in the no-plate files.
  std::memset(rec.szDtuData, '0', sizeof(rec.szDtuData));
  const std::string bytes = AssembleEvidence(rec, nullptr, 0, tail);
  if (!NameFieldsValid(rec, queue)) return;
  // The name carries "44" where other files carry lane and counter; the second digit
  // moves only when that name is taken.
  std::string name;
  const std::string path = PublishEvidence(kTruckLengthFolder, rec, "44", bytes, std::string(), &name);
  if (path.empty()) {
    Log(Fmt("[Truck Length] file not written: %s%s44.%s[%s]", kTruckLengthFolder, RecordText14(rec).c_str(),
            StationCode().c_str(), tail.c_str()));
    return;
  }
  Log(Fmt(anpr ? "++>화물차 길이 오류: %s[%s]" : "++>화물차 길이 Check: %s[%s]", path.c_str(), tail.c_str()));
}

// ---------------------------------------------------------------------------------------
// Files for the maintenance program

std::string CMakeViolationFile::MaintProgramBytes(bool capture, bool anpr, const VolInfo& rec, int queue) {
  const CLocalInfoSet& set = *m_pEnforceSet;
  // The numbered reads below rely on the byte layout of VolInfo. Adding, moving or resizing a
  // field before one of these offsets changes the output without a compile error.
  const BYTE* raw = reinterpret_cast<const BYTE*>(&rec);
  const bool read = rec.cPlateState == '1';
  const bool red_light = set.THIS_PROGRAM_KIND != 2;
  const uint32_t lc = rec.nCarJpegSize;
  const uint32_t lp = rec.nPlateJpegSize;
  // TARGET_LANE counts lanes from 1, so lane 3 uses index 2 of the lane tables. A queue outside 0
  // to 3 gives lane 0, which fails target_ok, and the lane bytes are then written as 0.
  const int target = queue >= 0 && queue <= 3 ? set.TARGET_LANE[queue] : 0;
  const bool target_ok = target >= 1 && target <= 4;

  std::string out;
  // 222 is 214 bytes of fixed fields plus two 4-byte JPEG lengths. This only reserves room; the
  // real size depends on what is appended, and an unread plate makes it smaller.
  out.reserve(222 + lc + lp + (capture && red_light ? 8 * (4 + kTrackImageBytes) : 0));
  out += static_cast<char>(raw[113]);
  out += static_cast<char>(raw[114]);
  out += static_cast<char>(raw[115]);
  out += rec.cLaneDigit;
  if (!capture) {
    // These 16 zero bytes match the 16 the capture branch writes, so byte 20 and all after it sit
    // at the same offsets in both kinds of file.
    out.append(16, '\0');  // 4 to 19
  } else {
    out += static_cast<char>(maker::Digits(rec.szSpeed, 3) & 0xFF);  // 4
    if (!anpr) {
      // Record bytes 126 to 133 go to positions 5 to 12. Bytes 130 and 131 thus land on 9 and 10,
      // the same places the ANPR branch gives them between its zero fillers.
      out.append(reinterpret_cast<const char*>(raw + 126), 8);  // 5 to 12
    } else {
      out.append(4, '\0');
      out += static_cast<char>(raw[130]);
      out += static_cast<char>(raw[131]);
      out.append(2, '\0');
    }
    out += static_cast<char>(raw[134]);                                                     // 13
    out += static_cast<char>(queue >= 0 && queue <= 3 ? set.LANE_KIND[queue] & 0xFF : 0);  // 14
    out += static_cast<char>(raw[110]);                                                     // 15
    // The shared mode is read only for a lane of 1 to 4; target_ok guards the index target - 1.
    out += static_cast<char>(target_ok ? LaneModeCode(settings::LoadShared(set.ENFORCE_MODE[target - 1])) : 0);  // 16
    out += static_cast<char>(raw[136]);                                                     // 17
    out += '\0';                                                                            // 18
    out += static_cast<char>(raw[137]);                                                     // 19
  }
  out += static_cast<char>(target_ok ? set.CAMERA_LANE[target - 1] & 0xFF : 0);  // 20
  // Index 20 exists only because exactly 21 bytes have been appended by now.
  Trace(Fmt("19 writeSize nCameraLaneNum [%d][%d][%d]", queue, target, static_cast<BYTE>(out[20])));
  // These appends take a fixed count, zero bytes included. A copy that stopped at the terminator
  // would shift every later field.
  out.append(set.LOCAL_ADDRESS, 5);                 // 21
  out.append(set.LOCAL_NAME, 128);                  // 26
  out.append(rec.szDate, 8);                        // 154
  out.append(rec.szTime, 6);                        // 162
  if (read) {
    // 12 plate characters and 8 spaces fill the same 20 bytes as the blank field of an unread
    // plate, so the next field starts at 188 either way.
    out.append(rec.szPlateNumber, 12);              // 168
    out.append(8, ' ');
  } else {
    out.append(20, ' ');
  }
  out.append(2, '\0');                              // 188, 189: reason code and kind
  if (capture) {
    Trace(Fmt("17 ReasonCode [%d][%c]", 0, ' '));
    Trace(Fmt("17 ReasonKind [%d][%c]", 0, ' '));
  }
  // A negative shared value is written as 0, as is the field of a soft-trigger file.
  out += static_cast<char>(capture && settings::LoadShared(set.CAR_LOAD_SPEED) >= 0 ? settings::LoadShared(set.CAR_LOAD_SPEED) & 0xFF : 0);  // 190
  out.append(2, '\0');                              // 191
  const PtlcStatusInfo* ptlc = e_PtlcStatusMMF;     // 193: unit 0, offsets 8, 2, 4, 10, 12
  // An index becomes the offset 2 + 2 * index: 3 gives 8, 0 gives 2, 5 gives 12. Without the
  // status block five zero words are still written, which keeps byte 203 in place.
  for (int index : {3, 0, 1, 4, 5}) PutBe16(out, ptlc ? ptlc->wValue[index] : 0);
  out += static_cast<char>(read ? 1 : 0);           // 203
  out += static_cast<char>(read ? 1 : 0);           // 204
  Trace(Fmt("17 writeSize tempSize 번호인식 [%d][%c][%d]", rec.cPlateState, rec.cPlateState, read ? 1 : 0));
  Trace(Fmt("18 writeSize tempSize 번호판 검출 [%d]", read ? 1 : 0));
  // Each four-digit text of the plate box becomes two bytes, so 16 characters fill positions 205
  // to 212. An unread plate gives zeros there.
  for (int i = 0; i < 4; ++i) PutBe16(out, read ? static_cast<unsigned>(maker::Digits(rec.szPlateBox + 4 * i, 4)) : 0);
  if (capture) {
    out += static_cast<char>(read ? (red_light ? 10 : 2) : 1);  // 213
  } else {
    out += static_cast<char>(read ? 2 : 1);
  }
  PutBe32(out, lc);                                 // 214
  // The length comes from the record and the bytes from the job's buffer, so both must belong to
  // the same job and the buffer must hold at least lc bytes.
  out.append(reinterpret_cast<const char*>(JobCarJpeg()), lc);
  Trace(Fmt("15 writeSize tempSize [%d]/[%d]", static_cast<int>(out.capacity()), static_cast<int>(out.size())));
  if (read) {
    PutBe32(out, lp);
    out.append(reinterpret_cast<const char*>(JobPlateJpeg()), lp);
    Trace(Fmt("16 writeSize tempSize [%d]/[%d]", static_cast<int>(out.capacity()), static_cast<int>(out.size())));
  } else if (capture) {
    // A capture file keeps the plate's length field even when there is no plate image, so the
    // frame blocks start after it in both cases. A soft-trigger file with an unread plate simply
    // ends after the car image.
    PutBe32(out, 0);
  }
  if (capture && red_light) {
    // The eight tracking frames of the capture board, each a length and its JPEG; a frame
    // that cannot be encoded is a block of length 0.
    std::vector<BYTE> jpeg(kTrackImageBytes, 0);
    for (int f = 0; f < 8; ++f) {
      // Set anew for each frame: it goes in as the capacity of the buffer and is then used as the
      // length of the JPEG. The buffer is shared by all eight frames, and only the first size
      // bytes are copied out.
      DWORD size = kTrackImageBytes;
      if (!EncodeJpegBuffer(320, 240, m_pEnforceSet->byTrackImage[f], 1, 80, &size, jpeg.data())) {
        Log(Fmt("[Maint] tracking frame %d not encoded: written with length 0", f));
        size = 0;
      }
      PutBe32(out, size);
      out.append(reinterpret_cast<const char*>(jpeg.data()), size);
      Trace(Fmt("20 writeSize tempSize [%d]/[%d]", f, static_cast<int>(size)));
    }
  }
  return out;
}

void CMakeViolationFile::MakeSoftTriggerFile(char, int slot, int queue) { SoftTriggerFile(true, slot, queue); }

void CMakeViolationFile::MakeSoftTriggerFile_Loop(char, int slot, int queue) { SoftTriggerFile(false, slot, queue); }

// The record is only read, never rewritten, so the station address comes from the settings and no
// saved copy is needed. Failures are logged and end the job; the caller gets no result.
void CMakeViolationFile::SoftTriggerFile(bool anpr, int slot, int queue) {
  VolInfo* r = JobRecord(queue, slot);
  if (!r) return;
  const VolInfo& rec = *r;
  const time_t now = Now();
  if (rec.LocalAddress[4] != slot) {
    LogShow(queue,
            Fmt("SoftTrigger Difference Grabber and VolFile Index[Not Plate] : %d != %d ", rec.LocalAddress[4], slot));
    return;
  }
  const int year = RecordYear(rec);
  const int year_hi = anpr ? 2120 : 2100;
  if (year < 2008 || year > year_hi) {
    LogShow(queue, Fmt("현재 년도를 확인하세요 ???? [%d] idx:%d", year, slot));
    LogYearBounds(year, 2008, year_hi);
    return;
  }
  const long age = static_cast<long>(now - ParseRecordTime(RecordText14(rec).c_str()));
  // Three times the limit of the no-plate files: an age of 30 seconds still passes.
  if (age > 30) {
    LogShow(queue, Fmt("[Speed] 단속 시간 에러(Not Plate) ???? [%ld] idx:%d", age, slot));
    return;
  }
  // The same sum as the reservation without frames; for an unread plate the file comes out shorter
  // than this traced figure.
  Trace(Fmt("15 writeSize [%d]", static_cast<int>(222 + rec.nCarJpegSize + rec.nPlateJpegSize)));
  const std::string bytes = MaintProgramBytes(false, anpr, rec, queue);
  if (!NameFieldsValid(rec, queue)) return;
  MoveSameSecondCounter(rec);
  std::string name;
  const std::string two = LaneCounterChars(rec, true);
  const std::string path = PublishEvidence(kMaintImgFolder, rec, two, bytes, std::string(), &name);
  if (path.empty()) {
    Log(Fmt("[MainCCU] Soft Trigger File not written: %s%s%s.%s", kMaintImgFolder, RecordText14(rec).c_str(),
            two.c_str(), StationCode().c_str()));
    return;
  }
  Log(Fmt("[MainCCU] Soft Trigger File : %s \n", path.c_str()));
}

// The unnamed arguments are not used. They give the method the same parameter list as
// MakeSignalViolationFile.
int CMakeViolationFile::MakeMaintCaptureFile(DWORD, int slot, int queue, DWORD, const BYTE*) {
  return MaintCaptureFile(true, slot, queue);
}

int CMakeViolationFile::MakeMaintCaptureFile_Loop(DWORD, int slot, int queue, DWORD, const BYTE*) {
  return MaintCaptureFile(false, slot, queue);
}

// Returns 1 only once the file is written; each refused or failed step returns 0 and leaves a
// pending maintenance request as it was.
int CMakeViolationFile::MaintCaptureFile(bool anpr, int slot, int queue) {
  VolInfo* r = JobRecord(queue, slot);
  if (!r) return 0;
  const VolInfo& rec = *r;
  const BYTE camera = rec.LocalAddress[1];
  const time_t now = Now();
  if (rec.LocalAddress[4] != slot) {
    const std::string text = Fmt("Difference Grabber and VolFile Index[Signal] : %d != %d ", rec.LocalAddress[4], slot);
    LogShow(queue, text);
    Trace(text);
    return 0;
  }
  const int year = RecordYear(rec);
  const int year_hi = anpr ? 2120 : 2100;
  if (year < 2008 || year > year_hi) {
    // The status dialog may be absent, so it is tested before use; the log lines below are written
    // either way.
    if (m_pEnforceStsDlg) {
      m_pEnforceStsDlg->SetTimeTextOne("현재시간 확인 !!!");
      m_pEnforceStsDlg->SetLaneText(queue, " ");
    }
    LogShow(queue, Fmt("현재 년도를 확인하세요 ???? [%d], idx:%d", year, slot));
    LogYearBounds(year, 2008, year_hi);
    return 0;
  }
  // Only mode 0 applies the age limit; otherwise old records can be filed too. The year test above
  // holds in each mode.
  if (m_pEnforceSet->SINULATION_MODE == 0) {
    const time_t record_time = ParseRecordTime(RecordText14(rec).c_str());
    const long age = static_cast<long>(now - record_time);
    if (age > 30) {
      Show(queue, "단속 시간 에러 ????");
      Log(Fmt("[Signal] 단속 시간 에러 ???? [%ld], %ld/%ld, idx:%d", age, static_cast<long>(record_time),
              static_cast<long>(now), slot));
      return 0;
    }
  }
  const std::string bytes = MaintProgramBytes(true, anpr, rec, queue);
  Trace(Fmt("15 writeSize tempSize [%d]/[%d]", static_cast<int>(bytes.size()), static_cast<int>(bytes.size())));
  if (!NameFieldsValid(rec, queue)) return 0;
  MoveSameSecondCounter(rec);
  const std::string two = LaneCounterChars(rec, true);
  std::string name;
  const std::string path = PublishEvidence(kMaintImgFolder, rec, two, bytes, std::string(), &name);
  if (path.empty()) {
    LogShow(queue, Fmt("위반화일 저장 ERROR[SIGNAL] = %s%s%s.%s", kMaintImgFolder, RecordText14(rec).c_str(),
                       two.c_str(), StationCode().c_str()));
    return 0;
  }
  // The request is cleared only after a successful write, so a failed capture leaves it open for a
  // later one. The notice goes out before the clearing.
  if (MaintRequestPending(camera)) {
    SendMaintNotice();
    ClearMaintRequest(camera);
  }
  return 1;
}

// ---------------------------------------------------------------------------------------
// Test-car files

int CMakeViolationFile::MakeTestCarFile(char reason, int slot, int queue, DWORD left_turn) {
  CLocalInfoSet& set = *m_pEnforceSet;
  VolInfo* r = JobRecord(queue, slot);
  if (!r) return 0;
  VolInfo& rec = *r;
  // Both speed checks see the record as it arrived, before the address, reason and head digits are
  // replaced.
  if (!SpeedRecordCheck(rec, slot, queue)) return 0;
  if (!LeftTurnSpeedCheck(rec, queue, left_turn)) return 0;
  // A full copy taken before the first change; the log line at the end reads its vehicle text from
  // here, not from the altered record.
  const VolInfo original = rec;
  BYTE kept[5];
  std::memcpy(kept, rec.LocalAddress, 5);
  std::memcpy(rec.LocalAddress, set.LOCAL_ADDRESS, 5);
  rec.cSpeedOver = '1';
  rec.cReason = '1';
  // Comes before CleanSpeedHead, so the tail is made from the head as it was recorded.
  const std::string tail = StandardTail(rec, false);
  CleanSpeedHead(rec);
  const time_t record_time = ParseRecordTime(RecordText14(rec).c_str());
  // Nonzero means a repeat, and the record is dropped. Cameras 0 and 1 each have their own check;
  // a camera above 1 gets none here.
  if (kept[1] == 0 && CheckVehicleFileDuplicate1(0, reason, slot, queue, record_time)) return 0;
  if (kept[1] == 1 && CheckVehicleFileDuplicate2(1, reason, slot, queue, record_time)) return 0;
  if (m_pVehicleView) m_pVehicleView->DisplayCaptureRateStatus(kept[1], 0, 0, 0);
  // An image under 100 bytes counts as missing, and both images are required: a 99-byte plate
  // image ends the job.
  if (rec.nCarJpegSize < 100 || rec.nPlateJpegSize < 100) {
    LogShow(queue, Fmt("위반화일 단속[영상 에러] Car:%u, Plate:%u, idx:%d", rec.nCarJpegSize, rec.nPlateJpegSize, slot));
    return 0;
  }
  // Saving can be switched off while running. The duplicate checks and the view update have
  // already been made by then.
  if (settings::LoadShared(set.nFileSaveFlag) != 1) {
    Show(kept[1], "FILE 저장안함 [M]");
    Trace("FILE 저장안함-속도위반 [M]");
    return 0;
  }
  const std::string bytes = AssembleEvidence(rec, nullptr, 0, tail);
  if (!NameFieldsValid(rec, queue)) return 0;
  std::string folder = kTestCarFolder;
  if (reason == 'N') {
    // Date 20240131 gives the subfolder "2024/0131/". It is created before publishing; the other
    // reasons write straight into the test-car folder.
    folder += std::string(rec.szDate, 4) + "/" + std::string(rec.szDate + 4, 4) + "/";
    platform::CreateDirectoryTree(folder);
  }
  MoveSameSecondCounter(rec);
  const std::string two = LaneCounterChars(rec, false);
  // Only for the trace and the error text. The path returned by PublishEvidence can differ when
  // the name is already taken, so the success log uses that one.
  const std::string intended = folder + RecordText14(rec) + two + "." + StationCode();
  Trace(intended);
  std::string name;
  const std::string path = PublishEvidence(folder, rec, two, bytes, std::string(), &name);
  if (path.empty()) {
    LogShow(queue, Fmt("위반화일 저장 못함 [SPEED] = %s", intended.c_str()));
    return 0;
  }
  const char* label = "";
  switch (reason) {
    case 'Y': label = "정밀점검차량[과속]: "; break;
    case 'N': label = "야간테스트차량[과속]: "; break;
    case 's': label = "승용속도[과속]: "; break;
    case 'S': label = "화물차속도[과속]: "; break;
    case 'e': label = "전용차로[위반]: "; break;
    case 'd': label = "갓길[위반]: "; break;
    default: break;
  }
  // Takes 36 bytes from LocalAddress on as they stand after the changes. The explicit length keeps
  // a zero byte from ending the text early, and Printable then makes it fit for the log.
  const std::string head36(reinterpret_cast<const char*>(rec.LocalAddress), 36);
  Log(std::string(label) + maker::Printable(head36) + "[" +
      AnprDtuDetails(original, Field(original.szVehicleText, sizeof(original.szVehicleText))));
  ShowLastEvidenceTime("[S]");
  LogShow(queue, SpeedResultText(reason, rec));
  return 1;
}
