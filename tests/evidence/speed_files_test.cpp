// Speed violation files, their delivery, and the speed-limit and repeat checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "maker_station.h"
#include "platform/trace.h"

namespace {

using makertest::MakerStation;
using makertest::RecordSpec;

// The same form as in the other files: time, lane digit 1, counter digit 0 and the suffix 12345.
constexpr const char* kFirstName = "2024030510150010.12345";

RecordSpec LoopSpeedRecord() {
  RecordSpec r;
  r.length = 45;  // 4.5 m
  // Byte 4 is the speed. Bytes 5-6 and 7-8 hold two speeds as whole and fraction, 95.10 and 94.90.
  // Bytes 9-10 and 11-12 are times with the high byte first: 1 x 256 + 44 = 300 and 1 x 256 + 54 =
  // 310.
  r.dtu = {1, 0, 3, 1, 95, 95, 10, 94, 90, 1, 44, 1, 54, 0, 0, 0, 0, 0, 0, 0};
  return r;
}

TEST(SpeedFiles, ALoopSpeedJobWritesTheEvidenceFileAndTellsTheWatchdog) {
  MakerStation st(1, 1);
  tvtest::RecordingWindow quorrel(kMakerWatchdogTitle);
  // Backup has to be on before the job, for the copy under the dated folder that is compared
  // further down.
  st.set->m_pLocalMemorySet->USED_VOL_FILE_BACKUP = 1;
  RecordSpec r = LoopSpeedRecord();
  st.File(2, st.Fill(r), 's');

  const std::string file = st.Read(std::string("d/enforce_img/") + kFirstName);
  ASSERT_EQ(file.size(), 23192u);  // 127 + 20000 + 3000 + 53 + 12
  EXPECT_EQ(file.substr(0, 7), "0000106");
  EXPECT_EQ(file.substr(7, 5), "12345");
  EXPECT_EQ(file.substr(12, 3), "095");
  EXPECT_EQ(file.substr(17, 14), "20240305101500");
  // Plate state: 1 for a read plate; the truck-length files below have 0 here.
  EXPECT_EQ(file[59], '1');
  EXPECT_EQ(file[60], '1');  // 's'
  EXPECT_EQ(file[61], '1');
  EXPECT_EQ(file.substr(62, 46), std::string(46, '0'));
  EXPECT_EQ(file.substr(110, 3), "000");
  // Lengths are seven decimal digits just before their JPEG, so the car starts at 120, and the
  // plate length at 20120 follows the car directly.
  EXPECT_EQ(file.substr(113, 7), "0020000");
  EXPECT_EQ(file.substr(120, 20000), st.car);
  EXPECT_EQ(file.substr(20120, 7), "0003000");
  EXPECT_EQ(file.substr(20127, 3000), st.plate);
  // The first fifteen DTU bytes in three digits each, eight zeros, then the record's text. The
  // last five of the twenty DTU bytes are left out, while a loop signal file writes all twenty.
  EXPECT_EQ(file.substr(23127),
            "001000003001095095010094090001044001054000000" "00000000" "s,95,1,2,3,4");
  EXPECT_EQ(st.Read(std::string("d/backup_vol/20240305/") + kFirstName), file);
  EXPECT_TRUE(quorrel.WaitFor(kMakerWatchdogMessage, kMakerFileWritten, 1));
  EXPECT_EQ(DWORD{st.Counts(0).nAllFileCount}, 1u);
  EXPECT_EQ(DWORD{st.Counts(0).nCarSpeedCount}, 1u);
  EXPECT_EQ(DWORD{st.Counts(0).nLastFileKind}, 1u);
  EXPECT_TRUE(st.status.Showed("message", "속도위반: 승용차[12가3456    ] : 95Km/h [80/80]"));
  EXPECT_EQ(std::string(st.blocks.c_LocalStatusMMF->szLastEvidence), "2024/03/05 10:15:00[S]");

  // A second vehicle of the same second: the counter digit of the name moves.
  r.speed = "096";
  // The speed in the DTU bytes has to follow the record's speed, and the new trigger gives the
  // vehicle a slot of its own.
  r.dtu[4] = 96;
  r.trigger = 4;
  st.File(2, st.Fill(r), 's');
  EXPECT_TRUE(tvtest::ReadFileBytes(st.root.Path("d/enforce_img/2024030510150011.12345")).size() == 23192u);
  EXPECT_TRUE(quorrel.WaitFor(kMakerWatchdogMessage, kMakerFileWritten, 2));
  // The notice number has moved on to 2 and notice 1 was sent once, so the second file did not
  // announce the first again.
  EXPECT_EQ(quorrel.Count(kMakerWatchdogMessage, kMakerFileWritten, 1), 1u);
}

TEST(SpeedFiles, NoFileEverReplacesAnotherAndTheNameKeepsItsForm) {
  MakerStation st(1, 1);
  // Files left by an earlier run with the names this second would take.
  tvtest::WriteFileBytes(st.root.Path("d/enforce_img/2024030510150010.12345"), "old");
  tvtest::WriteFileBytes(st.root.Path("d/enforce_img/2024030510150011.12345"), "old");
  platform::TraceCapture trace;
  st.File(2, st.Fill(LoopSpeedRecord()), 's');
  EXPECT_EQ(st.Read("d/enforce_img/2024030510150010.12345"), "old");
  EXPECT_EQ(st.Read("d/enforce_img/2024030510150011.12345"), "old");
  EXPECT_EQ(st.Read("d/enforce_img/2024030510150012.12345").size(), 23192u);
  EXPECT_TRUE(trace.Contains("filed as 2024030510150012.12345"));

  // With every digit of that lane and second taken, the file is refused and logged.
  for (char d = '0'; d <= '9'; ++d) {
    tvtest::WriteFileBytes(st.root.Path(std::string("d/enforce_img/202403051015001") + d + ".12345"), "old");
  }
  RecordSpec r = LoopSpeedRecord();
  r.speed = "097";
  r.dtu[4] = 97;
  r.trigger = 5;
  // Clears the lines of the first job, so that the refusal found next belongs to this one.
  trace.Clear();
  st.File(2, st.Fill(r), 's');
  EXPECT_TRUE(trace.Contains("every name of that second exists"));
  EXPECT_TRUE(st.status.Showed("message", "위반화일 저장 못함 [SPEED] = d:/enforce_img/"));
  EXPECT_EQ(DWORD{st.Counts(0).nAllFileCount}, 1u);  // only the file on disk was counted
}

// A folder the file cannot be written to (here a plain file stands in its place, as a
// read-only or failed disk refuses it): the refusal is logged with the vehicle's speed
// beside its name (its lane and time) and shown, nothing is counted, and the next
// vehicle is filed once the folder is back.
TEST(SpeedFiles, AFileThatCannotBeWrittenIsRefusedWithItsVehicleNamed) {
  MakerStation st(1, 1);
  tvtest::RecordingWindow quorrel(kMakerWatchdogTitle);
  std::filesystem::remove_all(st.root.Path("d/enforce_img"));
  // A plain file under the folder's name keeps the folder from being used or created, so the write
  // must fail.
  tvtest::WriteFileBytes(st.root.Path("d/enforce_img"), "not a folder");
  platform::TraceCapture trace;
  st.File(2, st.Fill(LoopSpeedRecord()), 's');
  EXPECT_TRUE(trace.Contains("[MakeFile] d:/enforce_img/2024030510150010.12345 not written: "));
  EXPECT_TRUE(trace.Contains(" (speed 095)"));
  EXPECT_TRUE(st.status.Showed("message", "위반화일 저장 못함 [SPEED] = d:/enforce_img/"));
  EXPECT_EQ(DWORD{st.Counts(0).nAllFileCount}, 0u);
  // A refused file must not be announced, since the receiver would look for a file that is not
  // there.
  EXPECT_EQ(quorrel.Count(kMakerWatchdogMessage, kMakerFileWritten, 1), 0u);

  std::filesystem::remove(st.root.Path("d/enforce_img"));
  std::filesystem::create_directories(st.root.Path("d/enforce_img"));
  RecordSpec r = LoopSpeedRecord();
  r.speed = "096";
  r.dtu[4] = 96;
  r.trigger = 4;
  st.File(2, st.Fill(r), 's');
  // The refused vehicle had already used counter digit 0, so this one gets 1 although the folder
  // is empty.
  EXPECT_EQ(st.Read("d/enforce_img/2024030510150011.12345").size(), 23192u);  // the second of that second
  EXPECT_EQ(DWORD{st.Counts(0).nAllFileCount}, 1u);
}

TEST(SpeedFiles, ABackupThatFailsStillAnnouncesTheEvidenceFile) {
  MakerStation st(1, 1);
  tvtest::RecordingWindow quorrel(kMakerWatchdogTitle);
  st.set->m_pLocalMemorySet->USED_VOL_FILE_BACKUP = 1;
  // The evidence folder stays in place, so only the copy fails. The job reports that and still
  // sends its notice, because the evidence file itself is complete.
  std::filesystem::remove_all(st.root.Path("d/backup_vol"));
  st.File(2, st.Fill(LoopSpeedRecord()), 's');
  EXPECT_EQ(st.Read(std::string("d/enforce_img/") + kFirstName).size(), 23192u);
  EXPECT_TRUE(st.status.Showed("message", "BACKUP 화일 저장 ERROR[Speed] = d:/enforce_img/2024030510150010.12345"));
  EXPECT_TRUE(quorrel.WaitFor(kMakerWatchdogMessage, kMakerFileWritten, 1));
}

TEST(SpeedFiles, ChecksThatEndTheJobBeforeAnyFileOrCount) {
  struct Case {
    const char* what;
    void (*change)(MakerStation&, RecordSpec&);
    const char* text;
  };
  // The checks on image size, age, year, slot, letter and limit all end the job before a file is
  // written or counted. The speed job has a wider age limit than no-plate and signal jobs, so its
  // row uses 31 s instead of 11 s. An empty text marks the slot row, whose message is put in
  // below.
  const Case cases[] = {
      {"plate JPEG under 100 bytes", [](MakerStation&, RecordSpec& r) { r.plate_bytes = 99; },
       "위반화일 단속[영상 에러] Car:20000, Plate:99, idx:3"},
      {"file saving off", [](MakerStation& s, RecordSpec&) { s.set->nFileSaveFlag = 0; }, "FILE 저장안함 [M]"},
      {"record 31 s old", [](MakerStation& s, RecordSpec&) { s.clock.Advance(31000); }, "[Speed] 단속 시간 에러 ???? [31] idx:3"},
      {"year 2101", [](MakerStation&, RecordSpec& r) { r.date = "21010305"; }, "현재 년도를 확인하세요 ???? [2101] idx:3"},
      {"slot byte of another vehicle", [](MakerStation&, RecordSpec& r) { r.trigger = 3; },
       ""},  // filled below with a wrong slot byte
      {"bus lane off a bus lane", [](MakerStation&, RecordSpec& r) { r.reason = 'e'; },
       "Invalid Violation Code [버스 전용차로]"},
      {"unknown letter", [](MakerStation&, RecordSpec& r) { r.reason = 'q'; }, "Invalid Violation Code [s, S]"},
      {"car below the limit in a speed lane", [](MakerStation&, RecordSpec& r) { r.speed = "079"; },
       "승용차 : 현재속도 [79] < 제한속도 [80]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakerStation st(1, 1);
    RecordSpec r = LoopSpeedRecord();
    c.change(st, r);
    const VolRecordTicket t = st.Fill(r);
    // Fill stores the byte that belongs to the slot, so the wrong one has to be written
    // afterwards. The job then finds 7 where it expects 3.
    if (std::string(c.what) == "slot byte of another vehicle") st.Record(0, 3).LocalAddress[4] = 7;
    st.File(2, t, r.reason);
    EXPECT_TRUE(st.FilesIn("d/enforce_img").empty());
    EXPECT_EQ(DWORD{st.Counts(0).nAllFileCount}, 0u);
    const std::string expected = *c.text ? c.text : "Difference Grabber and VolFile Index[Speed] : 7 != 3 ";
    EXPECT_TRUE(st.status.Showed("message", expected)) << expected;
  }
}

TEST(SpeedFiles, AnprTestOperationWritesNoFileCopyOrNotice) {
  MakerStation st(1, 2);
  tvtest::RecordingWindow quorrel(kMakerWatchdogTitle);
  st.set->OPERATION_MODE = 1;
  st.set->QMWB_TEST_MODE = 1;
  st.set->m_pLocalMemorySet->USED_VOL_FILE_BACKUP = 1;
  // The target folder and its setting are prepared, and backup is on, so empty folders prove that
  // the job held back and did not merely lack a place to write.
  std::filesystem::create_directories(st.root.Path("d/qmwb_12345/Vol_L1"));
  std::strcpy(st.set->QmwbVolFolder(0), "d:/qmwb_12345/Vol_L1");
  RecordSpec r = LoopSpeedRecord();
  st.File(2, st.Fill(r), 's');
  EXPECT_TRUE(st.FilesIn("d/enforce_img").empty());
  EXPECT_TRUE(st.FilesIn("d/backup_vol").empty());
  EXPECT_TRUE(st.FilesIn("d/qmwb_12345/Vol_L1").empty());
  EXPECT_EQ(DWORD{st.Counts(0).nAllFileCount}, 0u);
  // No pass file is remembered either, so a later withdrawal has nothing to move.
  EXPECT_EQ(st.set->PassFilePath(0)[0], 0);
  EXPECT_EQ(quorrel.Count(kMakerWatchdogMessage, kMakerFileWritten, 0) +
                quorrel.Count(kMakerWatchdogMessage, kMakerFileWritten, 1),
            0u);
}

TEST(SpeedFiles, LoopTestOperationInQmwbModeKeepsThePassFileAndItsCopy) {
  MakerStation st(1, 1);
  st.set->OPERATION_MODE = 1;
  st.set->QMWB_TEST_MODE = 1;
  std::filesystem::create_directories(st.root.Path("d/qmwb_12345/Vol_L1"));
  std::strcpy(st.set->QmwbVolFolder(0), "d:/qmwb_12345/Vol_L1");
  st.File(2, st.Fill(LoopSpeedRecord()), 's');
  const std::string file = st.Read(std::string("d/enforce_img/") + kFirstName);
  ASSERT_EQ(file.size(), 23192u);
  // The length 13 keeps the null after the twelve characters, which a plain literal would drop.
  // Ten '0' characters from the prepared head fill the rest of the 23 bytes.
  EXPECT_EQ(file.substr(62, 23), std::string("s,95,1,2,3,4\0", 13) + std::string(10, '0'));  // kept in test operation
  EXPECT_EQ(st.Read(std::string("d/qmwb_12345/Vol_L1/") + kFirstName), file);
  // The path, the name and the path of the copy are what the withdrawal below needs to find both
  // files again.
  EXPECT_STREQ(st.set->PassFilePath(0), "d:/enforce_img/2024030510150010.12345");
  EXPECT_STREQ(st.set->PassFileName(0), kFirstName);
  EXPECT_STREQ(st.set->QmwbVolFile(0), "d:/qmwb_12345/Vol_L1/2024030510150010.12345");
  EXPECT_STREQ(st.set->FirstVehicleText(0), "12가3456     / 101500");

  // The operator withdraws it: the file moves to d:/delete_img and the counts go down.
  st.Maker().MovePassVehicleFileToDelete(0);
  EXPECT_TRUE(st.FilesIn("d/enforce_img").empty());
  EXPECT_EQ(st.Read(std::string("d/delete_img/") + kFirstName), file);
  EXPECT_TRUE(st.FilesIn("d/qmwb_12345/Vol_L1").empty());
  EXPECT_EQ(st.set->PassFilePath(0)[0], 0);
  EXPECT_EQ(DWORD{st.Counts(0).nAllFileCount}, 0u);
  EXPECT_EQ(DWORD{st.Counts(0).nCarSpeedCount}, 0u);
  EXPECT_EQ(st.view.decreased, std::vector<int>{0});
  EXPECT_TRUE(st.status.Showed("message", std::string("PassVehicle[0]: ") + kFirstName));
  // A second withdrawal finds nothing and changes nothing.
  st.Maker().MovePassVehicleFileToDelete(0);
  EXPECT_EQ(st.view.decreased.size(), 1u);
}

TEST(SpeedFiles, AnprSpeedChecksImageSpeedAndDtuSpeed) {
  struct Case {
    const char* speed;
    float error;
    BYTE dtu_speed;
    bool filed;
  };
  // The image error loses its fraction before the comparison: 9.9 counts as 9 and passes, -10.5
  // counts as 10 and fails. The DTU speed may differ from the record by 2 km/h but not by 3.
  const Case cases[] = {
      {"095", 9.9f, 95, true},    // error 9 < 10
      {"095", -10.5f, 95, false},  // |-10| >= 10
      {"095", 2.0f, 98, false},    // DTU differs by 3
      {"095", 2.0f, 93, true},     // by 2
      {"009", 0.0f, 9, false},     // below 10 km/h never
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.speed << " " << c.error << " " << int{c.dtu_speed});
    MakerStation st(1, 2);
    // Set below 9, so that the last row is dropped by the fixed 10 km/h floor and not by the
    // minimum speed setting.
    st.set->m_pLocalMemorySet->MIN_SPEED = 5;
    st.set->ENFORCE_MODE[0] = 2;  // a bus lane: the speed-limit rule of speed lanes does not apply
    RecordSpec r;
    r.speed = c.speed;
    r.image_error = c.error;
    r.dtu[4] = c.dtu_speed;
    st.File(2, st.Fill(r), 's');
    EXPECT_EQ(st.FilesIn("d/enforce_img").size(), c.filed ? 1u : 0u);
  }
}

TEST(SpeedFiles, SpeedLimitRulesSendOddVehiclesToTheTruckLengthFolder) {
  struct Case {
    const char* what;
    int mode;
    const char* speed;
    BYTE truck;
    BYTE length;
    char reason;
    const char* plate;
    const char* box;
    bool truck_file;
    bool evidence;
  };
  // Lengths are in tenths of a metre, so a loop car passes at 139 and is set aside at 140. The two
  // ANPR rows share the speed 160 and differ in the plate: 85 after the syllable is judged as a
  // truck and is too fast, 79 is not.
  const Case cases[] = {
      {"speed at MAX_SPEED", 1, "250", 0, 45, 's', "12가3456    ", "0412030001560078", false, true},
      {"speed at MIN_SPEED", 1, "010", 0, 45, 's', "12가3456    ", "0412030001560078", true, false},
      {"loop truck of 5.0 m", 1, "095", 1, 50, 'S', "12가3456    ", "0412030001560078", true, false},
      {"loop car of 14.0 m", 1, "095", 0, 140, 's', "12가3456    ", "0412030001560078", true, false},
      {"loop car of 13.9 m", 1, "095", 0, 139, 's', "12가3456    ", "0412030001560078", false, true},
      {"anpr truck plate 85 too fast", 2, "160", 0, 0, 's', "12가8556    ", "0412030001560078", true, false},
      {"anpr plate 79 fast", 2, "160", 0, 0, 's', "12가7956    ", "0412030001560078", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakerStation st(1, c.mode);
    RecordSpec r = LoopSpeedRecord();
    r.speed = c.speed;
    // Keeps the DTU speed equal to the record's, so that the speed-limit rules decide the row and
    // not the speed comparison.
    r.dtu[4] = static_cast<BYTE>(std::atoi(c.speed));
    r.truck = c.truck;
    r.length = c.length;
    r.reason = c.reason;
    r.plate = c.plate;
    r.box = c.box;
    r.image_error = 0.0f;
    st.File(2, st.Fill(r), c.reason);
    // In this table a vehicle ends in exactly one of the two folders, so both are checked for
    // every row.
    EXPECT_EQ(st.FilesIn("d/Truck_Length").size(), c.truck_file ? 1u : 0u);
    EXPECT_EQ(st.FilesIn("d/enforce_img").size(), c.evidence ? 1u : 0u);
    if (c.truck_file) {
      const std::string t = st.Read("d/Truck_Length/" + st.FilesIn("d/Truck_Length")[0]);
      EXPECT_EQ(st.FilesIn("d/Truck_Length")[0], "2024030510150044.12345");
      EXPECT_EQ(t.substr(7, 5), "12345");       // prepared by the speed writer
      EXPECT_EQ(t.substr(59, 3), "011");        // plate state '0', code '1', '1'
      EXPECT_EQ(t.substr(85, 23), std::string(23, '0'));
      const std::string tail = t.substr(127 + 20000 + 3000);
      // 048 is the character '0', code 48, printed as a number. The truck-length tail holds
      // fifteen of these in place of the vehicle's own DTU bytes.
      EXPECT_EQ(tail.substr(0, 53), std::string("048048048048048048048048048048048048048048048") + "00000000");
    }
  }
}

TEST(SpeedFiles, TruckLengthNamesStepTheirSecondDigitWhenTaken) {
  MakerStation st(1, 1);
  RecordSpec r = LoopSpeedRecord();
  r.speed = "010";  // at MIN_SPEED: a truck-length file
  r.dtu[4] = 10;
  st.File(2, st.Fill(r), 's');
  r.trigger = 4;
  // Another plate and another trigger make this a second vehicle, while lane and second, and so
  // the wanted name, stay the same.
  r.plate = "34나5678    ";
  st.File(2, st.Fill(r), 's');
  const auto files = st.FilesIn("d/Truck_Length");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0], "2024030510150044.12345");
  // The name starts at 44 and steps to 45; speed evidence names start their counter digit at 0.
  EXPECT_EQ(files[1], "2024030510150045.12345");
}

TEST(SpeedFiles, AnprRepeatCheckUsesTheTimeWindow) {
  MakerStation st(1, 2);
  st.set->ENFORCE_MODE[0] = 2;
  const int32_t t0 = static_cast<int32_t>(CMakeViolationFile::ParseRecordTime("20240305101500"));
  RecordSpec r;
  r.build_time = t0;
  r.dtu[4] = 95;
  st.File(2, st.Fill(r), 's');
  ASSERT_EQ(st.FilesIn("d/enforce_img").size(), 1u);
  // The same plate and lane 10 s later with another speed is a repeat; 11 s later it is not.
  r.speed = "097";
  r.dtu[4] = 97;
  r.trigger = 4;
  // The window is inclusive: ten seconds after the filed vehicle still counts as a repeat, even
  // though the speed differs.
  r.build_time = t0 + 10;
  st.File(2, st.Fill(r), 's');
  EXPECT_EQ(st.FilesIn("d/enforce_img").size(), 1u);
  r.trigger = 5;
  // Only one second after the dropped repeat, yet it is filed. The window is measured from the
  // last filed vehicle, and a dropped one does not extend it.
  r.build_time = t0 + 11;
  st.File(2, st.Fill(r), 's');
  EXPECT_EQ(st.FilesIn("d/enforce_img").size(), 2u);
  // While the maintenance program is connected nothing is a repeat.
  st.set->bConnectMaintTcp = 1;
  r.trigger = 6;
  st.File(2, st.Fill(r), 's');
  EXPECT_EQ(st.FilesIn("d/enforce_img").size(), 3u);
}

TEST(SpeedFiles, AMaintenanceRequestFilesIntoMaintImgAndTellsPellund) {
  MakerStation st(1, 1);
  tvtest::RecordingWindow pellund(kMakerMaintTitle);
  tvtest::RecordingWindow quorrel(kMakerWatchdogTitle);
  st.set->bConnectMaintTcp = 1;
  // With the connection and the request both set, an ordinary speed job is diverted: the file goes
  // to d/maint_img, the maintenance window gets the notice and the watchdog gets none. The request
  // is cleared, so it covers one file.
  st.set->bMaintCapture[0] = 1;
  st.File(2, st.Fill(LoopSpeedRecord()), 's');
  EXPECT_EQ(st.FilesIn("d/maint_img"), std::vector<std::string>{kFirstName});
  EXPECT_TRUE(pellund.WaitFor(kMakerMaintMessage, kMakerMaintFile, 0));
  EXPECT_EQ(st.set->bMaintCapture[0], 0);
  EXPECT_EQ(quorrel.Messages().size(), 0u);
}

TEST(SpeedFiles, LoopLogLineCarriesLengthAndSpeedDifference) {
  MakerStation st(1, 1);
  platform::TraceCapture trace;
  RecordSpec r = LoopSpeedRecord();
  // b4 = 60, T1 = 300, T2 = 320 (rect 0, version 2): L = 60 x 310 x 100 / 36 / 1000 - 9 = 42;
  // 060.00 and 040.00 give Q = 20.
  r.speed = "060";
  // The pairs 60, 0 and 40, 0 are logged as 060.000 and 040.000; 1, 44 and 1, 64 become 300 and
  // 320, whose mean is the 310 in the length formula.
  r.dtu = {1, 0, 3, 1, 60, 60, 0, 40, 0, 1, 44, 1, 64, 0, 0, 0, 0, 0, 0, 0};
  // The limit is lowered so that 60 km/h is a violation; below the limit the job would end before
  // the log line.
  st.set->CAR_SPEED_LIMIT = 50;
  st.File(2, st.Fill(r), 's');
  EXPECT_TRUE(trace.Contains("승용속도[과속]: 12345060112024030510150012가3456    [001 000 003 001 060 060.000 "
                             "040.000 300 320 000 000 000 0x00 0x00 042 020 s,95,1,2,3,4"));
}

}  // namespace
