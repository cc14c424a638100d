// Signal violation files and the unread-plate signal files of test operation.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "maker_station.h"
#include "platform/trace.h"

namespace {

using makertest::MakerStation;
using makertest::RecordSpec;

// Read from the left, one digit for each item. GetHundredsDigit takes the 5 for red, GetTensDigit
// the 3 for straight and GetUnitsDigit the 1 for the violation.
constexpr DWORD kCode = 13531;  // lane 1, straight lane, red, straight, signal violation

// A red-light station in ANPR mode with camera one's lane in signal mode.
void SignalStation(MakerStation& st) {
  st.set->THIS_PROGRAM_KIND = 1;
  st.set->ENFORCE_MODE[0] = 5;
}

// The default time belongs to the file name 2024030510150010.12345. Speed, lamp and red time agree
// with TrackBlock, so a test can break one agreement at a time.
RecordSpec SignalRecord(const char* time = "101500") {
  RecordSpec r;
  r.reason = 'V';
  r.over = 'X';
  r.time = time;
  // ANPR DTU bytes: speed 95 (byte 4), lamp red (byte 10), red time 123 x 10 ms (13-14);
  // seven bytes before the first zero byte.
  r.dtu = std::vector<BYTE>(20, 0);
  // The signal tail ends with the raw DTU bytes up to the first zero byte, so these seven nonzero
  // values fix its length: 45 digits, eight zeros and seven bytes make 60.
  const BYTE head[] = {1, 2, 3, 4, 95, 6, 7};
  std::memcpy(r.dtu.data(), head, sizeof(head));
  r.dtu[10] = 1;
  r.dtu[13] = 0;
  r.dtu[14] = 123;
  return r;
}

// Builds a block that passes the checks of the signal job. It lives on the heap because its image
// slots are large. The arguments must stay within the slots, as the loop writes that many images
// and bytes without a check.
std::unique_ptr<TrackJpegBlock> TrackBlock(int images = 8, int bytes = 5000) {
  auto b = std::make_unique<TrackJpegBlock>();
  std::memset(b.get(), 0, sizeof(TrackJpegBlock));
  b->nViolationCode = static_cast<INT>(kCode);
  b->byTrackLamp = 1;
  // Must equal the red time in the record's DTU bytes, or the job is dropped. 123 units of 10 ms
  // are the 1230 ms of nRedTimeStart.
  b->nDtuRedTime = 123;
  b->nTrackImageCount = images;
  // The total has to match the sum of the sizes: 8 x 5000 = 40000.
  b->nTrackJpegTotal = images * bytes;
  b->nRedTimeStart = 1230;
  // From 1230 to 2345 ms the track lasts about 1 s, which agrees with the one second that
  // TrackTimes puts between its two times.
  b->nRedTimeEnd = 2345;
  for (int i = 0; i < images; ++i) {
    b->nTrackJpegSize[i] = bytes;
    // A different letter for each image lets a test see that the images are filed whole and in
    // order.
    std::memset(b->TrackJpeg[i], 'a' + i, static_cast<size_t>(bytes));
  }
  return b;
}

// The track and camera times of the vehicle's trigger: the track ended 1 s after the frame.
void TrackTimes(MakerStation& st, int trigger, const char* time14) {
  // Indexed by the full trigger number, not by the record slot, so a test has to pass the same
  // trigger as its record.
  TrackVolTime& t = st.blocks.c_TrackVolTimeMMF[0].record[trigger];
  t.tmVehicle.time = static_cast<int32_t>(CMakeViolationFile::ParseRecordTime(time14));
  t.tmHandOver.time = t.tmVehicle.time + 1;
}

TEST(SignalFiles, AnAnprSignalJobWritesRecordTrackImagesAndTail) {
  MakerStation st(1, 2);
  SignalStation(st);
  tvtest::RecordingWindow quorrel(kMakerWatchdogTitle);
  RecordSpec r = SignalRecord();
  // The time record must be there before the job runs, because the job compares it with the record
  // and the track.
  TrackTimes(st, r.trigger, "20240305101500");
  auto track = TrackBlock();
  st.File(1, st.Fill(r), 'V', kCode, 2, track.get(), sizeof(TrackJpegBlock));

  const std::string file = st.Read("d/enforce_img/2024030510150010.12345");
  ASSERT_EQ(file.size(), 63243u);  // 127 + 20000 + 3000 + 56 + 40000 + 60
  EXPECT_EQ(file.substr(7, 5), "12345");
  // Code digit 3 marks a signal file, where a speed file has 1.
  EXPECT_EQ(file[60], '3');
  EXPECT_EQ(file[61], '1');
  // 1230 ms is written as "1.230", padded to eight characters and followed by 15 zeros to fill the
  // 23-byte field. The end time goes into the next field in the same way.
  EXPECT_EQ(file.substr(62, 23), "0001.230" + std::string(15, '0'));
  EXPECT_EQ(file.substr(85, 23), "0002.345" + std::string(15, '0'));
  EXPECT_EQ(file.substr(108, 2), "08");
  EXPECT_EQ(file[110], '5');  // red
  EXPECT_EQ(file[111], '1');  // straight course
  EXPECT_EQ(file[112], '3');  // lamp head type
  // The images start after the plate JPEG at 23127. Each takes seven length digits and its 5000
  // bytes, so eight steps of 5007 lead to 63183, with the 60-byte tail left.
  size_t at = 127 + 20000 + 3000;
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(file.substr(at, 7), "0005000");
    EXPECT_EQ(file.substr(at + 7, 5000), std::string(5000, static_cast<char>('a' + i)));
    at += 5007;
  }
  EXPECT_EQ(file.substr(at), "001002003004095006007000000000001000000000123" "00000000" "\x01\x02\x03\x04\x5f\x06\x07");
  EXPECT_TRUE(quorrel.WaitFor(kMakerWatchdogMessage, kMakerFileWritten, 1));
  EXPECT_EQ(DWORD{st.Counts(0).nSignalFileCount[0]}, 1u);
  EXPECT_EQ(DWORD{st.Counts(0).nOtherLaneLastKind}, 2u);
  // A filed signal violation raises this count by one; CheckSignalFaultStop reads it at the end of
  // a period.
  EXPECT_EQ(st.Maker().m_nSignalFaultCnt, 1);
  EXPECT_TRUE(st.status.Showed("message", "[적색]신호시 [직진] 추적시작 : 1.23초 추적종료 : 2.345초 "));
  EXPECT_TRUE(st.status.Showed("signal", "신호위반 (적색신호시 1차로[직진 차로]에서 직진)"));
  EXPECT_EQ(std::string(st.blocks.c_LocalStatusMMF->szLastEvidence), "2024/03/05 10:15:00[V]");
}

TEST(SignalFiles, TheRepeatRuleDropsTheThirdOfARunWithinFiveSeconds) {
  MakerStation st(1, 2);
  SignalStation(st);
  // The vehicle at 120006 is dropped although it comes six seconds after the first, so the window
  // does not run from the start of the run. The six-second gap before 120012 ends the run and
  // filing starts again.
  const char* times[] = {"120000", "120002", "120004", "120006", "120012"};
  int trigger = 0;
  std::vector<std::string> filed;
  for (const char* t : times) {
    SCOPED_TRACE(t);
    const std::string time14 = std::string("20240305") + t;
    // The clock has to move with the records, or the age check would interfere with the repeat
    // rule. t + 4 skips hour and minute, leaving the seconds.
    st.clock.SetLocalTime(platform::MakeSystemTime(2024, 3, 5, 12, 0, std::atoi(t + 4)));
    RecordSpec r = SignalRecord(t);
    r.trigger = trigger++;
    TrackTimes(st, r.trigger, time14.c_str());
    auto track = TrackBlock();
    // Comparing the number of files before and after the job tells whether this vehicle was filed.
    const size_t before = st.FilesIn("d/enforce_img").size();
    st.File(1, st.Fill(r), 'V', kCode, 2, track.get(), sizeof(TrackJpegBlock));
    if (st.FilesIn("d/enforce_img").size() > before) filed.push_back(t);
  }
  EXPECT_EQ(filed, (std::vector<std::string>{"120000", "120002", "120012"}));
  EXPECT_TRUE(st.status.Showed("message", "연속위반차량 버림! [5초단위 3대 단속]"));
}

TEST(SignalFiles, ChecksTieTheRecordToItsTrackAndLamp) {
  struct Case {
    const char* what;
    void (*change)(MakerStation&, RecordSpec&, TrackJpegBlock&);
    const char* shown;
  };
  // Each row starts from a job that would be filed and breaks one thing. For the track length,
  // 5100 - 1230 = 3870 ms counts as 4 s against the 1 s between the two track times, which is 3 s
  // off.
  const Case cases[] = {
      {"track 11 s after the frame",
       [](MakerStation& s, RecordSpec& r, TrackJpegBlock&) {
         // Added to the second already there, this makes 11 s.
         s.blocks.c_TrackVolTimeMMF[0].record[r.trigger].tmHandOver.time += 10;
       },
       "Track-Vol 단속 시간 체크 ????"},
      {"track length 3 s off",
       [](MakerStation&, RecordSpec&, TrackJpegBlock& t) { t.nRedTimeEnd = 5100; },  // L 4, D 1
       "Track 시간 비교 체크"},
      {"DTU red time differs", [](MakerStation&, RecordSpec& r, TrackJpegBlock&) { r.dtu[14] = 124; },
       "Signal 단속 시간 에러 ????"},
      {"lamp state not the code's", [](MakerStation&, RecordSpec&, TrackJpegBlock& t) { t.byTrackLamp = 8; },
       "Difference SignLamp[Grabber:VolFile]"},
      {"DTU speed 3 km/h off", [](MakerStation&, RecordSpec& r, TrackJpegBlock&) { r.dtu[4] = 98; }, nullptr},
      {"record not a signal case", [](MakerStation&, RecordSpec& r, TrackJpegBlock&) { r.reason = 's'; }, nullptr},
      {"record 11 s old", [](MakerStation& s, RecordSpec&, TrackJpegBlock&) { s.clock.Advance(11000); },
       "단속 시간 에러 ????"},
      {"year 2231", [](MakerStation&, RecordSpec& r, TrackJpegBlock&) { r.date = "22310305"; },
       "현재 년도를 확인하세요 ???? [2231], idx:3"},
      {"catch rule 3: red with left arrow",
       [](MakerStation& s, RecordSpec&, TrackJpegBlock& t) {
         // Lamp state 5 fails under catch rule 3, which accepts no left arrow beside the red
         // light.
         s.set->m_pLocalMemorySet->VOL_CATCH_SIGNAL = 3;
         t.byTrackLamp = 5;
       },
       "적색신호에 직진이 아님  !!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakerStation st(1, 2);
    SignalStation(st);
    RecordSpec r = SignalRecord();
    TrackTimes(st, r.trigger, "20240305101500");
    auto track = TrackBlock();
    // Comes after TrackTimes and TrackBlock, so that a row can alter the finished time record and
    // block, and before Fill stores r.
    c.change(st, r, *track);
    st.File(1, st.Fill(r), 'V', kCode, 2, track.get(), sizeof(TrackJpegBlock));
    EXPECT_TRUE(st.FilesIn("d/enforce_img").empty());
    EXPECT_EQ(DWORD{st.Counts(0).nAllFileCount}, 0u);
    if (c.shown) {
      EXPECT_TRUE(st.status.Showed("message", c.shown));
    }
  }
}

TEST(SignalFiles, TrackBlocksAndTriggerIndexesOutsideTheirLimitsAreRefused) {
  struct Case {
    const char* what;
    int images;
    int bytes;
    int total_delta;
    int trigger;
  };
  // The first two rows keep the total consistent, so the count or the size alone is wrong: 9 x
  // 5000 = 45000. In the third the total is 40001 for sizes adding up to 40000. Trigger 203 still
  // falls into record slot 3, so all rows expect the same log line.
  const Case cases[] = {
      {"nine images", 9, 5000, 0, 3},
      {"an image larger than its slot", 8, 76801, 0, 3},
      {"sizes that do not add up", 8, 5000, 1, 3},
      {"trigger index past the 200 time records", 8, 5000, 0, 203},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakerStation st(1, 2);
    SignalStation(st);
    platform::TraceCapture trace;
    RecordSpec r = SignalRecord();
    r.trigger = c.trigger;
    // Built with valid sizes first and changed afterwards; asking TrackBlock for nine images or
    // 76801 bytes would write outside its slots.
    auto track = TrackBlock(8, 5000);
    track->nTrackImageCount = c.images;
    for (int i = 0; i < kTrackJpegSlots; ++i) track->nTrackJpegSize[i] = c.bytes;
    track->nTrackJpegTotal = c.images * c.bytes + c.total_delta;
    const VolRecordTicket t = st.Fill(r);
    st.File(1, t, 'V', kCode, 2, track.get(), sizeof(TrackJpegBlock));
    EXPECT_TRUE(st.FilesIn("d/enforce_img").empty());
    EXPECT_TRUE(trace.Contains("[Signal] job of record 0/3 refused"));
    // A refused job must still release its record, or the slot would stay taken.
    EXPECT_EQ(st.Record(0, 3).cReason, 'X');  // freed all the same
  }
}

TEST(SignalFiles, TheLoopFormReadsTheVehiclesOwnTimeRecordAndLoopBytes) {
  MakerStation st(1, 1);
  SignalStation(st);
  RecordSpec r = SignalRecord();
  r.trigger = 57;  // slot 7, time record 57
  r.length = 45;
  // Loop DTU bytes: lamp in byte 15, red time in 18-19.
  r.dtu = std::vector<BYTE>(20, 0);
  // Loop mode keeps lamp and red time five bytes further on than ANPR mode, which has them at 10
  // and 13-14.
  r.dtu[15] = 1;
  r.dtu[18] = 0;
  r.dtu[19] = 123;
  TrackTimes(st, 57, "20240305101500");
  auto track = TrackBlock();
  st.File(1, st.Fill(r), 'V', kCode, 2, track.get(), sizeof(TrackJpegBlock));
  const auto files = st.FilesIn("d/enforce_img");
  ASSERT_EQ(files.size(), 1u);
  const std::string file = st.Read("d/enforce_img/" + files[0]);
  EXPECT_EQ(file.size(), 127u + 20000 + 3000 + 56 + 40000 + 60);  // the loop tail: twenty numbers
  // Bytes 0 to 14 are zero and give 45 digits; bytes 15 to 19 are 1, 0, 0, 0 and 123. The loop
  // tail has no raw bytes after the numbers.
  EXPECT_EQ(file.substr(file.size() - 60), std::string(45, '0') + "001000000000123");

  // A time record of another vehicle (11 s apart) drops the next job of that trigger.
  st.blocks.c_TrackVolTimeMMF[0].record[57].tmHandOver.time += 10;
  r.speed = "096";
  st.File(1, st.Fill(r), 'V', kCode, 2, track.get(), sizeof(TrackJpegBlock));
  EXPECT_TRUE(st.status.Showed("message", "Track-Vol 단속 시간 에러 ????"));
}

TEST(SignalFiles, AnUnreadPlateSignalJobIsFiledApartWithoutCopiesCountsOrNotices) {
  MakerStation st(1, 2);
  SignalStation(st);
  tvtest::RecordingWindow quorrel(kMakerWatchdogTitle);
  // Backup is switched on below as well, so the empty backup folder comes from this kind of job
  // and not from the setting.
  st.set->OPERATION_MODE = 1;
  st.set->QMWB_TEST_MODE = 1;
  st.set->m_pLocalMemorySet->AUTO_SEND_NOTPLATE = 0;
  st.set->m_pLocalMemorySet->USED_VOL_FILE_BACKUP = 1;
  platform::TraceCapture trace;
  RecordSpec r = SignalRecord();
  r.plate_state = '0';
  TrackTimes(st, r.trigger, "20240305101500");
  auto track = TrackBlock();
  st.File(7, st.Fill(r), 'V', kCode, 2, track.get(), sizeof(TrackJpegBlock));
  // This job does write its file in ANPR test operation, where the ordinary speed job writes none.
  EXPECT_EQ(st.FilesIn("d/not_plate"), std::vector<std::string>{"2024030510150010.12345"});
  EXPECT_EQ(st.Read("d/not_plate/2024030510150010.12345").size(), 63243u);
  EXPECT_TRUE(st.FilesIn("d/backup_vol").empty());
  EXPECT_TRUE(trace.Contains("신호 단속[Not Plate]: d:/not_plate/2024030510150010.12345"));
  EXPECT_EQ(DWORD{st.Counts(0).nAllFileCount}, 0u);
  EXPECT_EQ(st.Maker().m_nSignalFaultCnt, 0);
  EXPECT_EQ(quorrel.Messages().size(), 0u);
}

TEST(SignalFiles, SignalFaultStopNeedsElevenFilesInAPeriod) {
  MakerStation st(1, 2);
  SignalStation(st);
  // The second lane is not in signal mode, which shows that the stop also reaches lanes in other
  // modes.
  st.set->ENFORCE_MODE[1] = 3;
  CMakeViolationFile& maker = st.Maker();
  // Ten is still allowed: the modes stay and the count starts again at 0 for the next period.
  maker.m_nSignalFaultCnt = 10;
  maker.CheckSignalFaultStop();
  EXPECT_EQ(st.set->ENFORCE_MODE[0], 5);
  EXPECT_EQ(maker.m_nSignalFaultCnt, 0);
  maker.m_nSignalFaultCnt = 11;
  maker.CheckSignalFaultStop();
  EXPECT_EQ(st.set->ENFORCE_MODE[0], 0);
  EXPECT_EQ(st.set->ENFORCE_MODE[1], 0);
  // In test operation the count only grows.
  st.set->ENFORCE_MODE[0] = 5;
  st.set->OPERATION_MODE = 1;
  maker.m_nSignalFaultCnt = 20;
  maker.CheckSignalFaultStop();
  EXPECT_EQ(maker.m_nSignalFaultCnt, 20);
  EXPECT_EQ(st.set->ENFORCE_MODE[0], 5);
}

}  // namespace
