// No-plate, truck-length, maintenance-program and test-car files, and the small record
// routines of the file maker.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "maker_station.h"
#include "platform/trace.h"

namespace {

using makertest::MakerStation;
using makertest::RecordSpec;

// The name a record of 2024-03-05 10:15:00 takes: fourteen digits of time, lane digit 1, a counter
// digit starting at 0, then the suffix 12345. A second file of that lane and second has 11 before
// the dot.
constexpr const char* kName = "2024030510150010.12345";

// Puts four bytes together, highest first: 00 00 4E 20 gives 20000. Each char passes through BYTE
// before widening, because a signed char of 0x80 or more would otherwise spread its sign bit over
// the upper bytes. The string must reach at least to at + 3; there is no bounds check, so callers
// test the file size first.
unsigned Be32(const std::string& s, size_t at) {
  return (static_cast<unsigned>(static_cast<BYTE>(s[at])) << 24) | (static_cast<unsigned>(static_cast<BYTE>(s[at + 1])) << 16) |
         (static_cast<unsigned>(static_cast<BYTE>(s[at + 2])) << 8) | static_cast<BYTE>(s[at + 3]);
}

// ---------------------------------------------------------------------------------------
// No-plate files

TEST(NoPlateFiles, FolderFollowsAutoSendAndVolTruckCom) {
  struct Case {
    int mode;
    int auto_send;
    int vol_truck_com;
    const char* folder;
  };
  // In mode 2 with automatic sending on, VOL_TRUCK_COM picks the folder: 0 and 1 lead to different
  // ones, and 5 falls back to d/not_plate. In mode 1 the value 1 changes nothing. With sending
  // off, both modes use d/not_plate.
  const Case cases[] = {
      {2, 0, 0, "d/not_plate"}, {2, 1, 0, "d/enforce_img"}, {2, 1, 1, "d/enf_Temp_img"},
      {2, 1, 5, "d/not_plate"}, {1, 1, 1, "d/enforce_img"}, {1, 0, 0, "d/not_plate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.auto_send << " " << c.vol_truck_com);
    MakerStation st(1, c.mode);
    st.set->m_pLocalMemorySet->AUTO_SEND_NOTPLATE = c.auto_send;
    st.set->VOL_TRUCK_COM = c.vol_truck_com;
    // The night flag is needed for the nNightVolCount check at the end of the loop.
    st.set->nNightMode[0] = 1;
    RecordSpec r;
    r.plate_state = '0';
    r.length = 45;
    st.File(3, st.Fill(r), 's');
    EXPECT_EQ(st.FilesIn(c.folder), std::vector<std::string>{kName});
    const std::string file = st.Read(std::string(c.folder) + "/" + kName);
    // 127 is a 120-byte head, ending in the seven-digit car length, plus the seven-digit plate
    // length. 53 is fifteen three-digit DTU numbers and eight zeros, and 12 is the closing text,
    // such as "s,95,1,2,3,4".
    EXPECT_EQ(file.size(), 127u + 20000 + 3000 + 53 + 12);
    EXPECT_EQ(file[60], '1');
    // These 46 bytes are two fields of 23. Signal files put the red times of their track there; a
    // no-plate file leaves both at '0'.
    EXPECT_EQ(file.substr(62, 46), std::string(46, '0'));
    // The night count follows the auto-send flag, not the folder: the row 2, 1, 5 ends in
    // d/not_plate and is still counted.
    EXPECT_EQ(st.set->m_pLocalMemorySet->nNightVolCount, c.auto_send);
  }
}

TEST(NoPlateFiles, ChecksOfAgeYearCodeAndTestOperation) {
  struct Case {
    const char* what;
    int mode;
    // A plain function pointer, so the lambdas in the table must not capture anything; whatever
    // they change comes in through the two parameters.
    void (*change)(MakerStation&, RecordSpec&);
    bool filed;
    const char* shown;
  };
  // The age limit is inclusive: 10 s is filed and 11 s is dropped. The year check belongs to loop
  // mode, since the same 2031 date is filed in radar mode. A null text means that no message is
  // checked for that row.
  const Case cases[] = {
      {"10 s old", 2, [](MakerStation& s, RecordSpec&) { s.clock.Advance(10000); }, true, nullptr},
      {"11 s old", 2, [](MakerStation& s, RecordSpec&) { s.clock.Advance(11000); }, false,
       "[Speed] 단속 시간 에러(Not Plate) ???? [11] idx:3"},
      {"2031 in loop mode", 1, [](MakerStation&, RecordSpec& r) { r.date = "20310305"; }, false,
       "현재 년도를 확인하세요 ???? [2031] idx:3"},
      {"2031 in radar mode", 2, [](MakerStation&, RecordSpec& r) { r.date = "20310305"; }, true, nullptr},
      {"bus lane on a red-light system", 2,
       [](MakerStation& s, RecordSpec& r) {
         // This row and the next differ in this one setting: the same letter 'e' in the same lane
         // mode 2 is refused on a red-light system and filed otherwise.
         s.set->THIS_PROGRAM_KIND = 1;
         s.set->ENFORCE_MODE[0] = 2;
         r.reason = 'e';
       },
       false, "NotRecogPlate Invalid Violation Code [버스 전용차로]"},
      {"bus lane on a bus lane", 2,
       [](MakerStation& s, RecordSpec& r) {
         s.set->ENFORCE_MODE[0] = 2;
         r.reason = 'e';
       },
       true, nullptr},
      {"loop mode in test operation", 1, [](MakerStation& s, RecordSpec&) { s.set->OPERATION_MODE = 1; }, false,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakerStation st(1, c.mode);
    RecordSpec r;
    r.plate_state = '0';
    r.length = 45;
    // The change has to come before Fill, which turns r into the stored record that the job reads.
    c.change(st, r);
    st.File(3, st.Fill(r), r.reason);
    EXPECT_EQ(st.FilesIn("d/enforce_img").size(), c.filed ? 1u : 0u);
    if (c.shown) {
      EXPECT_TRUE(st.status.Showed("message", c.shown));
    }
  }
}

TEST(NoPlateFiles, RadarTestOperationCleansTheHeadAndAMissingPlateJpegIsEmpty) {
  MakerStation st(1, 2);
  st.set->OPERATION_MODE = 1;
  RecordSpec r;
  r.plate_state = '0';
  r.plate_bytes = 0;
  // A nonzero first DTU byte makes the tail begin with 001, so its start can be told from the
  // seven zeros of the empty plate length before it.
  r.dtu[0] = 1;
  st.File(3, st.Fill(r), 's');
  const std::string file = st.Read(std::string("d/enforce_img/") + kName);
  ASSERT_EQ(file.size(), 127u + 20000 + 53 + 12);
  // In radar test operation the first 23-byte field is zeros, whereas a loop speed file written in
  // test operation keeps the record's text there.
  EXPECT_EQ(file.substr(62, 23), std::string(23, '0'));
  EXPECT_EQ(file.substr(20120, 7), "0000000");
  EXPECT_EQ(file.substr(20127, 3), "001");  // the tail follows at once
}

TEST(NoPlateFiles, AFileThatCannotBeWrittenIsLoggedAsAFailure) {
  MakerStation st(1, 2);
  // The writer does not create the missing folder again, so the job must fail at the write. The
  // trace is opened before the job in order to catch its log lines.
  std::filesystem::remove_all(st.root.Path("d/enforce_img"));
  platform::TraceCapture trace;
  RecordSpec r;
  r.plate_state = '0';
  st.File(3, st.Fill(r), 's');
  EXPECT_TRUE(trace.Contains("[Not Plate] file not written: d:/enforce_img/"));
  // The line logged for a filed vehicle must not appear beside the failure.
  EXPECT_FALSE(trace.Contains("속도 단속[Not Plate]"));
}

// ---------------------------------------------------------------------------------------
// Files for the maintenance program

TEST(MaintFiles, ASoftTriggerFileWithAReadPlate) {
  MakerStation st(1, 2);
  std::strcpy(st.set->LOCAL_NAME, "미르벨 1");
  st.set->TARGET_LANE[0] = 1;
  st.set->CAMERA_LANE[0] = 2;
  // The file carries these words high byte first and wValue[3] before wValue[0], so 0x0102 and
  // 0x0304 become the bytes 01 02 03 04 at offset 193.
  st.blocks.c_PtlcStatusMMF[0].wValue[3] = 0x0102;  // offset 8
  st.blocks.c_PtlcStatusMMF[0].wValue[0] = 0x0304;  // offset 2
  RecordSpec r;
  r.lane = 1;  // test captures carry the lane number itself
  r.reason = 'F';
  const VolRecordTicket t = st.Fill(r);
  // Set in the stored record itself, after Fill has written it and before the job reads it; it
  // comes back as the first byte of the file.
  st.Record(0, 3).byDtuByte0 = 0x21;
  st.File(5, t, 'F');
  const std::string file = st.Read(std::string("d/maint_img/") + kName);
  // 222 is a 218-byte head, whose last four bytes are the car length, plus the four-byte plate
  // length that follows the car image at 20218.
  ASSERT_EQ(file.size(), 222u + 20000 + 3000);
  EXPECT_EQ(static_cast<BYTE>(file[0]), 0x21);
  EXPECT_EQ(static_cast<BYTE>(file[2]), 3);  // trigger index
  EXPECT_EQ(file[3], 1);
  EXPECT_EQ(file.substr(4, 16), std::string(16, '\0'));
  EXPECT_EQ(file[20], 2);
  EXPECT_EQ(file.substr(21, 5), "12345");
  // The name field runs from 26 to 154. Comparing eight bytes relies on a two-byte Korean
  // character set: three syllables of two bytes, a space and a digit.
  EXPECT_EQ(file.substr(26, 8), "미르벨 1");
  EXPECT_EQ(file.substr(154, 14), "20240305101500");
  EXPECT_EQ(file.substr(168, 20), "12가3456    " + std::string(8, ' '));
  EXPECT_EQ(file.substr(193, 4), std::string("\x01\x02\x03\x04", 4));
  EXPECT_EQ(file[203], 1);
  EXPECT_EQ(file[204], 1);
  // Four 16-bit numbers, high byte first: 0x019C is 412, 0x012C is 300, 0x009C is 156 and 0x004E
  // is 78.
  EXPECT_EQ(file.substr(205, 8), std::string("\x01\x9c\x01\x2c\x00\x9c\x00\x4e", 8));
  // The byte at 213 counts the car and plate images: 2 here, 1 when the plate is unread.
  EXPECT_EQ(file[213], 2);
  EXPECT_EQ(Be32(file, 214), 20000u);
  EXPECT_EQ(file.substr(218, 20000), st.car);
  EXPECT_EQ(Be32(file, 20218), 3000u);
  EXPECT_EQ(file.substr(20222), st.plate);
}

TEST(MaintFiles, ASoftTriggerFileWithoutAPlateEndsAfterTheCar) {
  MakerStation st(1, 1);
  RecordSpec r;
  r.lane = 1;
  r.plate_state = '0';
  st.File(5, st.Fill(r), 'F');
  const std::string file = st.Read(std::string("d/maint_img/") + kName);
  // Without a plate a soft-trigger file stops after the car image. It has no zero plate length,
  // unlike the maintenance capture below, so a reader has to look at the byte at 213 first.
  ASSERT_EQ(file.size(), 218u + 20000);
  EXPECT_EQ(file[213], 1);
  EXPECT_EQ(file.substr(203, 10), std::string(10, '\0'));
  EXPECT_EQ(file.substr(168, 20), std::string(20, ' '));
}

TEST(MaintFiles, AMaintenanceCaptureOnARedLightSystemCarriesEightTrackingFrames) {
  MakerStation st(1, 2);
  tvtest::RecordingWindow pellund(kMakerMaintTitle);
  st.set->THIS_PROGRAM_KIND = 1;
  st.set->TARGET_LANE[0] = 1;
  st.set->ENFORCE_MODE[0] = 3;
  st.set->LANE_KIND[0] = 3;
  st.set->bConnectMaintTcp = 1;
  // The request is good for one file: the job clears it after sending the notice, which the second
  // half of this test relies on.
  st.set->bMaintCapture[0] = 1;
  for (int f = 0; f < 8; ++f) {
    // Every row of 320 bytes has one grey value, and each frame starts 10 higher than the one
    // before. Such smooth bands compress well, so the JPEG stays below the raw size checked
    // further down.
    for (int i = 0; i < kTrackImageBytes; ++i) st.set->byTrackImage[f][i] = static_cast<BYTE>((i / 320 + f * 10) & 0xFF);
  }
  RecordSpec r;
  r.lane = 1;
  r.reason = 'O';
  r.plate_state = '0';
  st.File(6, st.Fill(r), 'O');
  const std::string file = st.Read(std::string("d/maint_img/") + kName);
  // Guards the fixed offsets read next; the exact size depends on the JPEG encoder and is settled
  // by the walk over the frames.
  ASSERT_GT(file.size(), 222u + 20000);
  EXPECT_EQ(file[4], 95);
  EXPECT_EQ(file[14], 3);
  EXPECT_EQ(file[16], 5);  // mode 3 is lane code 5
  // The tracking frames are not part of this count: one car image, no plate, and eight frames
  // after them.
  EXPECT_EQ(file[213], 1);
  EXPECT_EQ(Be32(file, 20218), 0u);  // no plate: its length is 0
  size_t at = 20222;
  for (int f = 0; f < 8; ++f) {
    // Makes sure that the four length bytes exist before Be32 reads them, since at moves by a
    // length taken from the file itself.
    ASSERT_LE(at + 4, file.size());
    const unsigned length = Be32(file, at);
    EXPECT_GT(length, 100u);
    EXPECT_LT(length, static_cast<unsigned>(kTrackImageBytes));
    EXPECT_EQ(file.substr(at + 4, 2), "\xff\xd8");  // a JPEG
    at += 4 + length;
  }
  // Ending exactly at the file size proves that there are eight frames and nothing after them.
  EXPECT_EQ(at, file.size());
  EXPECT_TRUE(pellund.WaitFor(kMakerMaintMessage, kMakerMaintFile, 0));
  EXPECT_EQ(st.set->bMaintCapture[0], 0);

  // The next file of the camera goes without a notice until the next request.
  r.trigger = 4;
  r.time = "101500";
  st.File(6, st.Fill(r), 'O');
  EXPECT_EQ(st.FilesIn("d/maint_img").size(), 2u);
  EXPECT_EQ(pellund.Count(kMakerMaintMessage, kMakerMaintFile, 0), 1u);
}

// ---------------------------------------------------------------------------------------
// Test-car files

TEST(TestCarFiles, FolderCodeDigitAndTextsByLetter) {
  MakerStation st(1, 2);
  tvtest::RecordingWindow quorrel(kMakerWatchdogTitle);
  RecordSpec r;
  r.reason = 'N';
  st.File(9, st.Fill(r), 'N');
  // Letter 'N' files into a year folder and a month-day folder, while 'S' files straight into
  // d/TestCar_img.
  EXPECT_EQ(st.FilesIn("d/TestCar_img/2024/0305"), std::vector<std::string>{kName});

  r.reason = 'S';
  r.trigger = 4;
  r.plate = "34나5678    ";
  st.File(9, st.Fill(r), 'S');
  EXPECT_EQ(st.FilesIn("d/TestCar_img").size(), 2u);  // the year folder and the 'S' file
  // The counter digit has moved to 1 although the first file lies in another folder.
  const std::string file = st.Read("d/TestCar_img/2024030510150011.12345");
  ASSERT_EQ(file.size(), 23192u);
  EXPECT_EQ(file[60], '1');
  EXPECT_TRUE(st.status.Showed("message", "속도위반: 화물차[34나5678    ] : 95Km/h [70/70]"));
  EXPECT_TRUE(st.status.Showed("message", "야간테스트차량 속도위반: 승용차[12가3456    ] : 95Km/h [80/80]"));
  // The braces make a copy, so EXPECT_EQ binds its reference to a temporary and not to the counter
  // field.
  EXPECT_EQ(DWORD{st.Counts(0).nAllFileCount}, 0u);
  EXPECT_EQ(quorrel.Messages().size(), 0u);
}

TEST(TestCarFiles, ALeftTurnAboveTheLimitIsNotFiled) {
  MakerStation st(1, 2);
  RecordSpec r;
  r.reason = 'Y';
  r.speed = "060";
  // The limit is inclusive: 060 is filed, 061 is taken for a speed error and dropped with a
  // message.
  st.File(9, st.Fill(r), 'Y', 0, 1);  // at LEFT_EXCEPT_SPEED
  r.trigger = 4;
  r.speed = "061";
  r.plate = "34나5678    ";
  st.File(9, st.Fill(r), 'Y', 0, 1);
  EXPECT_EQ(st.FilesIn("d/TestCar_img").size(), 1u);
  EXPECT_TRUE(st.status.Showed("message", "죄회전시 속도 오류로 판단..."));
}

// ---------------------------------------------------------------------------------------
// Record routines and services

TEST(MakerRoutines, LaneFileKindFollowsTheLampHead) {
  MakerStation st;
  struct Case {
    int type;
    BYTE lamp;
    int kind;
  };
  // The lamp value alone does not decide. Lamp 12 gives 6 on head type 3 but 0 on types 1 and 2,
  // while lamp 5 gives 3 on types 1 and 3. Lamp 1 on type 3 gives 5, the digit for red in a
  // violation code and at offset 110 of a signal file.
  const Case cases[] = {{1, 5, 3}, {3, 5, 3}, {2, 5, 0}, {3, 12, 6}, {1, 12, 0}, {2, 12, 0},
                        {3, 16, 0}, {1, 8, 0}, {3, 8, 1}, {2, 4, 0}, {3, 1, 5}, {3, 2, 2}};
  for (const Case& c : cases) {
    st.set->m_pLocalMemorySet->SIGNLAMP_TYPE = c.type;
    // int{} prints the lamp as a number; a BYTE would be streamed as a character.
    EXPECT_EQ(st.Maker().GetLaneFileKind(c.lamp), c.kind) << c.type << "/" << int{c.lamp};
  }
}

TEST(MakerRoutines, TextsOfTimesCodesAndDigits) {
  char text[16] = "3.050";
  // Pads on the left, in place, up to the given width: "3.050" has five characters and gets three
  // zeros. The buffer needs room for the width and the terminating null.
  CMakeViolationFile::ZeroPadTimeText(text, 8);
  EXPECT_STREQ(text, "0003.050");
  std::strcpy(text, "12.345");
  CMakeViolationFile::ZeroPadTimeText(text, 8);
  EXPECT_STREQ(text, "0012.345");
  EXPECT_EQ(CMakeViolationFile::GetHundredsDigit(13531), 5);
  EXPECT_EQ(CMakeViolationFile::GetTensDigit(13531), 3);
  EXPECT_EQ(CMakeViolationFile::GetUnitsDigit(13531), 1);

  struct tm t {};
  // struct tm counts years from 1900 and months from 0, so this is 29 February, a leap day.
  t.tm_year = 2024 - 1900;
  t.tm_mon = 1;
  t.tm_mday = 29;
  t.tm_hour = 23;
  t.tm_min = 59;
  t.tm_sec = 59;
  // -1 lets mktime work out daylight saving time itself.
  t.tm_isdst = -1;
  EXPECT_EQ(CMakeViolationFile::ParseRecordTime("20240229235959"), mktime(&t));

  MakerStation st;
  // The digits are 8, 3, 7, 9 and 0 for lane, lane kind, lamp, course and violation. Only the 3 is
  // known, so the other four places show a question mark.
  st.Maker().ShowSignalViolationText(1, 83790);  // only direction 3 has a text
  EXPECT_TRUE(st.status.Showed("signal", "? (?시 ?[직진 차로]에서 ?)"));
}

TEST(MakerServices, ACountingPeriodStartsFreshInTestOperation) {
  MakerStation st;
  st.set->OPERATION_MODE = 1;
  // The stale values must be in place before the maker is first asked for, because its start is
  // what clears them.
  std::strcpy(st.set->FirstVehicleText(0), "old");
  st.set->m_bFirstVehicleSet[0] = 1;
  st.set->nProofSeqIndex[0] = 9;
  CMakeViolationFile& maker = st.Maker();
  EXPECT_TRUE(std::filesystem::is_directory(st.root.Path("d/Truck_Length")));
  EXPECT_EQ(st.set->FirstVehicleText(0)[0], 0);
  EXPECT_EQ(st.set->m_bFirstVehicleSet[0], 0);
  // The sequence restarts at 1, not at 0.
  EXPECT_EQ(st.set->nProofSeqIndex[0], 1);
  maker.m_nTestSpeedCnt = 4;
  EXPECT_EQ(maker.InitLaneVehicleInfo(), 1);
  EXPECT_EQ(maker.m_nTestSpeedCnt, 0);
}

}  // namespace
