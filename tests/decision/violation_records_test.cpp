// The violation records: the five builders, the head text, the car and plate JPEGs, the
// failure marks, the make-file job and the date conversion.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "decision/decision_station.h"
#include "evidence/make_file_queue.h"
#include "services/jpeg_codec.h"
#include "settings/shared_word.h"

using decisiontest::DecisionStation;

namespace {

std::string Bytes(const VolInfo& r, size_t from, size_t to) {
  return std::string(reinterpret_cast<const char*>(&r) + from, to - from + 1);
}

// Waits (at most 30 s) for the record's state to leave the working 'Z', as a thread that
// reads published records does, and returns the state it then holds.
char WaitLeavesWorkingState(const VolInfo& r) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  char state = 'Z';
  while ((state = settings::LoadShared(r.cPlateState)) == 'Z' && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  return state;
}

class Records : public ::testing::Test {
 protected:
  // The fixture's camera one (a 1024 x 960 cut of a 1600 x 1200 frame) unless changed.
  void Build(const std::function<void(DecisionStation&)>& prepare = {}) {
    st.set.CAR_SPEED_LIMIT = 100;
    if (prepare) prepare(st);
    e = &st.Make();
    w = e->m_nImageWidth[0];
    h = e->m_nImageHeight[0];
    // The cut: a horizontal gradient, in the work image and the plate record's rows.
    PlateWorkRecord* first = e->m_pFirstPlateInfo;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const BYTE v = static_cast<BYTE>((x * 7 + y * 3) & 0xFF);
        e->m_pWorkImage1[0][static_cast<size_t>(y) * w + x] = v;
        first->ppSource[y][x] = v;
      }
    }
    first->rcPlate = {400, 500, 560, 540};
    e->m_rcPlateBox[0] = first->rcPlate;
    first->nPlateW = 160;
    first->nPlateH = 40;
    for (int y = 0; y < 40; ++y) std::memset(first->ppPlateImage[y], 128, 160);
    std::memcpy(first->szPlateText, "서울12가3456", 12);
    first->pl_attr = 0;
    e->m_bNoPlate[0] = 0;
    ASSERT_TRUE(st.Insert(0, 3, 'C', 0, 13));
  }
  DtuInfoLoop Vehicle() {
    DtuInfoLoop r = {};
    r.cIndex = 3;
    r.cCode = 's';
    r.cKind = 1;
    r.cTriggerIndex = 13;
    r.cLane = 2;
    r.cSpeed = 100;
    r.cSpeed1 = 99;
    r.cSpeed2 = 101;
    r.nOccupancy1 = 0x01020304;
    r.nOccupancy2 = 0x0A0B0C0D;
    r.cLampState = 1;
    r.nRedTime = 0x1234;
    r.cInOut = 2;
    r.cVehicleKind = 1;
    r.cRoadLane = 2;
    r.cFindPlate = 1;
    r.cLength = 45;
    r.Year = 2024;
    r.cMonth = 1;
    r.cDay = 31;
    r.cHour = 23;
    r.cMinute = 59;
    r.cSecond = 59;
    return r;
  }
  DtuInfo Anpr() {
    DtuInfo r = {};
    r.cIndex = 3;
    r.cCode = 's';
    r.cLane = 2;
    r.cSpeed = 100;
    r.cVehicleKind = 1;
    r.cRoadLane = 2;
    r.cFindPlate = 1;
    r.cLampState = 4;
    r.fImageSpeed = 101.6f;
    r.fImageSpeedRate = INFINITY;
    r.Year = 2024;
    r.cMonth = 1;
    r.cDay = 31;
    r.cHour = 23;
    r.cMinute = 59;
    r.cSecond = 59;
    return r;
  }
  int StartQ() { return st.blocks.c_pVolQueInfo[0].head.start_Q; }

  DecisionStation st;
  CViolationVehicle* e = nullptr;
  int w = 0, h = 0;
};

TEST_F(Records, ALoopViolationRecordHasItsHeadCarJpegAndJob) {
  Build();
  DtuInfoLoop v = Vehicle();
  ASSERT_TRUE(e->OpenViolationRecord(0, 13));
  const int start = StartQ();
  ASSERT_EQ(e->FillViolationInfoDataOne_Loop(0, &v, w, h, 0), 1);
  const VolInfo& r = st.Record(0, 3);
  EXPECT_EQ(Bytes(r, 0, 6), "0000106");
  EXPECT_EQ(r.LocalAddress[0], 0);   // a plate was read
  EXPECT_EQ(r.LocalAddress[1], 0);   // camera
  EXPECT_EQ(r.LocalAddress[3], 45);  // length
  EXPECT_EQ(r.LocalAddress[4], 3);   // slot
  EXPECT_EQ(Bytes(r, 12, 14), "100");
  EXPECT_EQ(r.cKindDigit, '1');
  EXPECT_EQ(r.cLaneDigit, '2');
  EXPECT_EQ(Bytes(r, 17, 30), "20240131235959");
  EXPECT_EQ(Bytes(r, 31, 42), "서울12가3456");
  EXPECT_EQ(r.cPlateState, '1');
  EXPECT_EQ(r.cReason, 's');
  EXPECT_EQ(r.cSpeedOver, 'S');
  EXPECT_STREQ(r.szVehicleText, "s,3,100,0,101,45");
  EXPECT_EQ(r.szDtuData[0], 1);  // the DTU bytes of the queue entry
  EXPECT_EQ(r.szDtuData[19], 20);
  EXPECT_EQ(Bytes(r, 105, 109), "00000");
  EXPECT_EQ(r.cLampByte, 1);  // a red-light station carries the lamp byte
  EXPECT_EQ(r.byOccupancy1[0], 0x03);
  EXPECT_EQ(r.byOccupancy1[1], 0x04);
  EXPECT_EQ(r.byDtu137, 0x34);
  EXPECT_EQ(StartQ(), (start + 1) % 10);

  // The car JPEG decodes to the car window, the camera's cut of 1024 x 960.
  ASSERT_GT(+r.nCarJpegSize, 100u);
  std::vector<BYTE> pixels(1024 * 960);
  int dw = 0, dh = 0, ch = 0;
  ASSERT_EQ(DecodeJpegBuffer(r.nCarJpegSize, st.jobs.CarJpeg(r), &dw, &dh, pixels.data(), &ch,
                             static_cast<DWORD>(pixels.size())),
            1);
  EXPECT_EQ(dw, 1024);
  EXPECT_EQ(dh, 960);
  EXPECT_EQ(ch, 1);
  EXPECT_GT(+r.nPlateJpegSize, 0u);
  EXPECT_LE(+r.nPlateJpegSize, 160u * 40u);

  ASSERT_TRUE(e->QueueMakeFileJob(0, 2, 's'));
  const auto jobs = st.jobs.Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].byMakeKind, 2);
  EXPECT_EQ(jobs[0].record.nVolIndex, 3);
  const MakeFileJob& job = st.blocks.c_pMakeFileQue->job[0];
  EXPECT_EQ(job.byMakeKind, 2);
  EXPECT_EQ(+job.nVolQueue, 0);
  EXPECT_EQ(+job.nVolIndex, 3);
  EXPECT_EQ(job.cReason, 's');
  EXPECT_EQ(+job.dwJobParam2, 0u);
  EXPECT_EQ(+st.blocks.c_pMakeFileQue->head.start_Q, 1);
  EXPECT_NE(st.SystemLog().find("Cam[0] 차량 정보 = 서울12가3456,s,3,100"), std::string::npos);
}

TEST_F(Records, TheMarksFollowTheSpeedTheKindTheLampAndThePlate) {
  struct Case {
    const char* name;
    int speed;
    int kind;
    int program_kind;
    int find_plate;
    int no_plate;
    char speed_mark;
    char kind_digit;
    char lamp;
    char plate_state;
  };
  const Case cases[] = {
      {"at the limit", 100, 1, 1, 1, 0, 'S', '1', 1, '1'},
      {"one below", 99, 1, 1, 1, 0, 'X', '1', 1, '1'},
      {"kind 4 as 3", 100, 4, 1, 1, 0, 'S', '3', 1, '1'},
      {"speed system", 100, 2, 2, 1, 0, 'S', '2', '0', '1'},
      {"no plate image", 100, 1, 1, 0, 1, 'S', '1', 1, '0'},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    st.set.THIS_PROGRAM_KIND = k.program_kind;
    if (e == nullptr) Build();
    DtuInfoLoop v = Vehicle();
    v.cSpeed = static_cast<BYTE>(k.speed);
    v.cVehicleKind = static_cast<BYTE>(k.kind);
    v.cFindPlate = static_cast<BYTE>(k.find_plate);
    e->m_bNoPlate[0] = k.no_plate;
    ASSERT_TRUE(e->OpenViolationRecord(0, 13));
    ASSERT_EQ(e->FillViolationInfoDataOne_Loop(0, &v, w, h, 0), 1);
    const VolInfo& r = st.Record(0, 3);
    EXPECT_EQ(r.cSpeedOver, k.speed_mark);
    EXPECT_EQ(r.cKindDigit, k.kind_digit);
    EXPECT_EQ(r.cLampByte, k.lamp);
    EXPECT_EQ(r.cPlateState, k.plate_state);
    if (k.find_plate == 0) {
      EXPECT_EQ(+r.nPlateJpegSize, 0u);
    }
  }
}

TEST_F(Records, ADarkPlateFailsTheRecordInNormalOperationOnly) {
  Build();
  for (int y = 0; y < 40; ++y) std::memset(e->m_pFirstPlateInfo->ppPlateImage[y], 0, 160);
  DtuInfoLoop v = Vehicle();
  ASSERT_TRUE(e->OpenViolationRecord(0, 13));
  const int start = StartQ();
  EXPECT_EQ(e->FillViolationInfoDataOne_Loop(0, &v, w, h, 0), 0);
  const VolInfo& r = st.Record(0, 3);
  EXPECT_EQ(r.cPlateState, 'X');
  EXPECT_EQ(r.cReason, 'X');
  EXPECT_EQ(r.cSpeedOver, 'X');
  EXPECT_EQ(r.LocalAddress[4], 0);
  EXPECT_EQ(StartQ(), (start + 1) % 10);  // a dark plate's record is counted too
  EXPECT_EQ(st.view.Counters(0).nDarkPlateCount, 1);
  EXPECT_NE(st.SystemLog().find("번호판이 너무 어둡다 ?? camNo[0]/grayValue[0][서울12가3456]"), std::string::npos);

  st.set.OPERATION_MODE = 1;
  ASSERT_TRUE(e->OpenViolationRecord(0, 13));
  EXPECT_EQ(e->FillViolationInfoDataOne_Loop(0, &v, w, h, 0), 1);
}

// Another thread (the signal-violation object at a track's end) reads a record once it
// sees its state leave 'Z'. A dark plate's record is failed before that: the reader sees it
// failed and whole, never read first and changed after (under ThreadSanitizer a change
// after the publication is reported as a race).
TEST_F(Records, ADarkPlatesRecordIsPublishedFailed) {
  Build();
  for (int y = 0; y < 40; ++y) std::memset(e->m_pFirstPlateInfo->ppPlateImage[y], 0, 160);
  DtuInfoLoop v = Vehicle();
  ASSERT_TRUE(e->OpenViolationRecord(0, 13));
  VolInfo& r = st.Record(0, 3);
  struct Seen {
    char state = 0, reason = 0, speed_over = 0;
    BYTE slot = 0xFF;
  } seen;
  std::thread reader([&] {
    const char state = WaitLeavesWorkingState(r);
    seen = Seen{state, r.cReason, r.cSpeedOver, r.LocalAddress[4]};
  });
  EXPECT_EQ(e->FillViolationInfoDataOne_Loop(0, &v, w, h, 0), 0);
  reader.join();
  EXPECT_EQ(seen.state, 'X');
  EXPECT_EQ(seen.reason, 'X');
  EXPECT_EQ(seen.speed_over, 'X');
  EXPECT_EQ(seen.slot, 0);
}

// A plate rule (here the part-read rule) fails the vehicle's record before the decision
// goes on to build it as a not-read record. Another thread (the signal-violation object at
// a track's end) that waits for the state to leave 'Z' sees the record once, built and
// not read, with its pictures in; never failed first and built after its publication.
TEST_F(Records, ARecordAPlateRuleFailedIsPublishedOnlyOnceBuiltAndAsNotRead) {
  Build();
  DtuInfoLoop v = Vehicle();
  v.cCode = 'V';
  std::memcpy(e->m_pFirstPlateInfo->szPlateText, "    5750    ", 12);
  ASSERT_TRUE(e->OpenViolationRecord(0, 13));
  VolInfo& r = st.Record(0, 3);
  struct Seen {
    char state = 0, reason = 0;
    DWORD car = 0, plate = 0;
    BYTE car0 = 0, car1 = 0, plate0 = 0, plate1 = 0;
  } seen;
  std::thread reader([&] {
    const char state = WaitLeavesWorkingState(r);
    const BYTE* car = VolCarJpeg(r);
    const BYTE* plate = VolPlateJpeg(r);
    seen = Seen{state, r.cReason, r.nCarJpegSize, r.nPlateJpegSize, car[0], car[1], plate[0], plate[1]};
  });
  e->PlateNumberPartRecognize_Loop(0, 0, &v, e->m_pFirstPlateInfo, w, h, 0);
  EXPECT_EQ(e->FillViolationInfoDataOne_Loop(0, &v, w, h, 0), 1);
  e->PublishFailedRecord(0);  // the decision's end: the built record stays as published
  reader.join();
  EXPECT_EQ(seen.state, '0');
  EXPECT_EQ(seen.reason, 'V');
  EXPECT_GT(seen.car, 100u);
  EXPECT_GT(seen.plate, 100u);
  EXPECT_EQ(seen.car0, 0xFF);
  EXPECT_EQ(seen.car1, 0xD8);
  EXPECT_EQ(seen.plate0, 0xFF);
  EXPECT_EQ(seen.plate1, 0xD8);
  EXPECT_EQ(r.cPlateState, '0');

  // A record a plate rule failed and no builder took is published failed at the end.
  ASSERT_TRUE(e->OpenViolationRecord(0, 13));
  EXPECT_EQ(+r.nCarJpegSize, 0u);  // the last vehicle's sizes are not this one's
  EXPECT_EQ(+r.nPlateJpegSize, 0u);
  e->NotFoundPlateImage_Loop(0, 0, 0, &v, e->m_pFirstPlateInfo, w, h, 1);
  EXPECT_EQ(r.cPlateState, 'Z');
  e->PublishFailedRecord(0);
  EXPECT_EQ(r.cPlateState, 'X');
  EXPECT_EQ(r.cReason, 'X');
  EXPECT_EQ(r.cSpeedOver, 'X');
}

TEST_F(Records, TheCarWindowStaysInsideTheCut) {
  // A 1280-wide cut: a plate near the right edge moves the window to width - 1024, a
  // plate near the top keeps it at row 0.
  Build([](DecisionStation& s) { s.UseSizes(1600, 1200, 1280, 960); });
  e->m_pFirstPlateInfo->rcPlate = {1200, 20, 1260, 40};
  e->m_rcPlateBox[0] = e->m_pFirstPlateInfo->rcPlate;
  DtuInfoLoop v = Vehicle();
  ASSERT_TRUE(e->OpenViolationRecord(0, 13));
  ASSERT_EQ(e->FillViolationInfoDataOne_Loop(0, &v, w, h, 0), 1);
  const VolInfo& r = st.Record(0, 3);
  EXPECT_EQ(Bytes(r, 43, 46), "0944");  // 1200 - 256
  EXPECT_EQ(Bytes(r, 47, 50), "0020");
  EXPECT_EQ(Bytes(r, 51, 58), "00600020");
}

TEST_F(Records, ACutSmallerThanTheCarWindowAndAHugePlateBoxStayInTheirBuffers) {
  Build([](DecisionStation& s) { s.UseSizes(800, 600, 640, 480); });
  PlateWorkRecord* first = e->m_pFirstPlateInfo;
  first->rcPlate = {10, 10, 630, 470};
  e->m_rcPlateBox[0] = {-50, -50, 900, 700};  // reaches outside the cut
  first->nPlateW = 600;
  first->nPlateH = 400;  // a crop larger than the plate JPEG buffer
  DtuInfoLoop v = Vehicle();
  ASSERT_TRUE(e->OpenViolationRecord(0, 13));
  e->FillViolationInfoDataOne_Loop(0, &v, w, h, 0);
  const VolInfo& r = st.Record(0, 3);
  EXPECT_GT(+r.nCarJpegSize, 100u);
  EXPECT_LE(+r.nPlateJpegSize, kVolPlateJpegBytes);
  std::vector<BYTE> pixels(1024 * 960);
  int dw = 0, dh = 0, ch = 0;
  ASSERT_EQ(DecodeJpegBuffer(r.nCarJpegSize, st.jobs.CarJpeg(r), &dw, &dh, pixels.data(), &ch,
                             static_cast<DWORD>(pixels.size())),
            1);
  EXPECT_EQ(dw, 1024);
  EXPECT_EQ(dh, 960);
}

TEST_F(Records, AnAnprRecordOfAThirteenCharacterPlateAndItsBuildTime) {
  Build();
  PlateWorkRecord* first = e->m_pFirstPlateInfo;
  std::memset(first->szPlateText, 0, 16);
  std::memcpy(first->szPlateText, "서울123가4567", 13);
  first->pl_attr = 19;
  DtuInfo v = Anpr();
  ASSERT_TRUE(e->OpenViolationRecord(0, 13));
  ASSERT_EQ(e->FillViolationInfoDataOne(0, &v, w, h, 0), 1);
  const VolInfo& r = st.Record(0, 3);
  EXPECT_EQ(Bytes(r, 31, 42), "   123가4567");
  EXPECT_EQ(r.LocalAddress[3], 0);
  EXPECT_STREQ(r.szVehicleText, "s,3,100,0,101,0");  // an infinite float is written as 0
  EXPECT_EQ(r.byPlateAttr, 19);
  EXPECT_GT(+r.tmBuild.time, 0);
  EXPECT_EQ(r.cLampByte, 4);
}

TEST_F(Records, TriggerRecordsTakeThePlateFromTheRecogniserAndTheRawLane) {
  Build();
  DtuInfo v = Anpr();
  v.cLane = 3;
  ASSERT_TRUE(e->OpenViolationRecord(0, 13));
  VolInfo& r = st.Record(0, 3);
  r.LocalAddress[2] = 0x77;
  r.LocalAddress[3] = 0x66;
  st.set.THIS_PROGRAM_KIND = 2;
  ASSERT_EQ(e->FillTriggerInfoData(0, &v, w, h, 0), 1);
  EXPECT_EQ(r.cLaneDigit, 3);  // the lane byte itself
  EXPECT_EQ(r.LocalAddress[2], 0x77);  // left as it was
  EXPECT_EQ(r.LocalAddress[3], 0x66);
  EXPECT_STREQ(r.szVehicleText, "s,3,100");
  EXPECT_EQ(r.cLampByte, 4);  // always, whatever the station
  EXPECT_EQ(Bytes(r, 51, 58), "01600040");
  EXPECT_GT(+r.nPlateJpegSize, 0u);

  DtuInfoLoop lv = Vehicle();
  ASSERT_TRUE(e->OpenViolationRecord(0, 13));
  ASSERT_EQ(e->FillTriggerInfoData_Loop(0, &lv, w, h, 0), 1);
  EXPECT_EQ(st.Record(0, 3).cLaneDigit, 2);
  EXPECT_EQ(st.Record(0, 3).LocalAddress[3], 45);
}

TEST_F(Records, ARecordThatWasNotReservedIsNotFilled) {
  Build();
  DtuInfoLoop v = Vehicle();
  EXPECT_EQ(e->FillViolationInfoDataOne_Loop(0, &v, w, h, 0), 0);
  ASSERT_TRUE(e->OpenViolationRecord(0, 14));  // another slot
  EXPECT_EQ(e->FillViolationInfoDataOne_Loop(0, &v, w, h, 0), 0);
  EXPECT_NE(st.SystemLog().find("record 3 is not reserved"), std::string::npos);
}

TEST(ConvertDateTimeToTime, GivesTheLocalTimeOfFourteenDigits) {
  struct tm t = {};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 31;
  t.tm_hour = 23;
  t.tm_min = 59;
  t.tm_sec = 59;
  t.tm_isdst = -1;
  EXPECT_EQ(CViolationVehicle::ConvertDateTimeToTime("20240131235959"), mktime(&t));
  EXPECT_EQ(CViolationVehicle::ConvertDateTimeToTime("2024013123595"), -1);
  EXPECT_EQ(CViolationVehicle::ConvertDateTimeToTime("2024O131235959"), -1);
}

}  // namespace
