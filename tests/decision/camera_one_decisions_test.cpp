// Camera one's decisions: the measurements of the record, the radar speed, the one- and
// two-image decisions with the jobs they queue, and the refusals of values that cannot be
// measured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "decision/decision_measures.h"
#include "decision/decision_station.h"
#include "evidence/make_file_queue.h"
#include "links/dtu/dtu_interfaces.h"
#include "platform/paths.h"
#include "platform/trace.h"
#include "services/jpeg_codec.h"
#include "settings/local_memory_set.h"

using decisiontest::DecisionStation;
using decisiontest::ScriptedRecognizer;

namespace {

TEST(DecisionMeasures, LoopLengthTruncatesWrapsAndStartsAt35) {
  struct Case {
    int speed;
    uint32_t o1, o2;
    int discount;
    int length;
  } cases[] = {
      {34, 5000, 5000, 15, 0},    // below 35 km/h: no length whatever the occupancy
      {35, 300, 300, 0, 29},      // 1,050,000 / 36 = 29,166; / 1000 = 29
      {100, 300, 0, 15, 26},      // average 150: 41 - 15
      {35, 0, 0, 2, 254},         // -2 wraps to 254
      {100, 250, 250, 3, 66},     // 69 - 3 = 66: a truck
      {255, 65535, 65535, 0, static_cast<int>((255LL * 65535 * 100 / 36 / 1000) & 0xFF)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    EXPECT_EQ(decision::LoopVehicleLength(c.speed, c.o1, c.o2, c.discount), c.length);
  }
  EXPECT_EQ(decision::LoopLengthDiscount(0, 1), 15);
  EXPECT_EQ(decision::LoopLengthDiscount(0, 2), 9);
  EXPECT_EQ(decision::LoopLengthDiscount(1, 1), 18);
  EXPECT_EQ(decision::LoopLengthDiscount(1, 2), 12);
  EXPECT_EQ(decision::LoopLengthDiscount(2, 1), 0);
}

TEST(DecisionMeasures, LoopSpeedDeviationAndTheToleranceBands) {
  const double a = decision::LoopSpeedValue(100, 0);
  const double b = decision::LoopSpeedValue(80, 0);
  EXPECT_EQ(decision::LoopSpeedDeviation(a, b), 11);
  EXPECT_EQ(decision::LoopSpeedDeviation(b, a), 11);
  EXPECT_EQ(decision::LoopSpeedDeviation(a, a), 0);
  EXPECT_EQ(decision::LoopSpeedDeviation(0, 0), 0);
  EXPECT_EQ(decision::LoopSpeedDeviation(1000, 900), 5);

  const int diff[5] = {10, 20, 30, 40, 50};
  EXPECT_EQ(decision::RadarToleranceBand(19.9f, diff), 1000);
  EXPECT_EQ(decision::RadarToleranceBand(19.95f, diff), 0);  // between two bands
  EXPECT_EQ(decision::RadarToleranceBand(20.0f, diff), 20);
  EXPECT_EQ(decision::RadarToleranceBand(29.9f, diff), 30);
  EXPECT_EQ(decision::RadarToleranceBand(39.9f, diff), 50);
  EXPECT_EQ(decision::RadarToleranceBand(40.0f, diff), 10);

  const int file[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(decision::ImageToleranceBand(9, 99, file), 99);
  EXPECT_EQ(decision::ImageToleranceBand(10, 99, file), 2);
  EXPECT_EQ(decision::ImageToleranceBand(44, 99, file), 8);
  EXPECT_EQ(decision::ImageToleranceBand(45, 99, file), 1);
  // A deviation beyond one byte stays at its top instead of wrapping to a small one.
  EXPECT_EQ(decision::DeviationByte(-12.7), 12);
  EXPECT_EQ(decision::DeviationByte(260.0), 255);
  EXPECT_EQ(decision::DeviationByte(NAN), 255);
}

// A station deciding camera one's vehicles directly (no queue thread).
class Decisions : public ::testing::Test {
 protected:
  void Build(int detector, const std::function<void(DecisionStation&)>& prepare = {}) {
    st.UseSizes(640, 480, 640, 480);
    CLocalInfoSet& s = st.set;
    CLocalMemorySet& lm = *s.m_pLocalMemorySet;
    s.DETECTOR_KIND = detector;
    s.OPERATION_MODE = 0;
    s.QMWB_TEST_MODE = 0;
    s.SINULATION_MODE = 0;
    s.AUTO_TIME_CHECK = 0;
    s.CAR_SPEED_LIMIT = 80;
    s.TRUCK_SPEED_LIMIT = 70;
    s.SPEED_DIVIATION = 10;
    for (int& v : s.SPEED_DIVIATION_IMAGE) v = 10;
    for (int& v : s.SPEED_DIVATION_DIFF) v = 10;
    s.SPEED_AVG_CHECK = 0;
    s.RADAR_OBJECT_CNT = 0;
    s.TEST_CAR_INFO_USED = 0;
    s.ENFORCE_MODE[0] = s.ENFORCE_MODE[1] = 1;
    lm.USED_VALIDITY_PLATE = 0;
    lm.VEHICLE_CAPTURE[0] = lm.VEHICLE_CAPTURE[1] = 0;
    lm.PLUS_LANE1_1 = lm.PLUS_LANE1_2 = 0;
    lm.BMP_SAVE = 0;
    lm.IRIS_CONTROL_NUM = 0;
    lm.DTU_JPG_SAVE = 0;
    lm.SPD_RATIO_1 = 1.0f;
    lm.RADAR_INFO_SAVE = 0;
    lm.RADAR_DETECT_LOG = 0;
    if (prepare) prepare(st);
    e = &st.Make();
    s.m_bAnprStarted[0] = 1;  // the first radar vehicle after start is behind us
  }

  // Detector data of a vehicle: kind 1, trigger index, lane 1, speed, enforcement kind 1.
  std::vector<BYTE> LoopData(int speed, int trigger = 13) {
    std::vector<BYTE> p(20, 0);
    p[0] = 1;
    p[2] = static_cast<BYTE>(trigger);
    p[3] = 1;
    p[4] = static_cast<BYTE>(speed);
    p[5] = static_cast<BYTE>(speed);  // both loop speeds equal: no deviation
    p[7] = static_cast<BYTE>(speed);
    p[9] = 1;  // occupancy 300 ms
    p[10] = 44;
    p[16] = 1;
    return p;
  }
  std::vector<BYTE> PlainData(int speed, int object, int trigger = 13) {
    std::vector<BYTE> p(20, 0);
    p[0] = 1;
    p[2] = static_cast<BYTE>(trigger);
    p[3] = 1;
    p[4] = static_cast<BYTE>(speed);
    p[7] = 1;  // interval 300 ms
    p[8] = 44;
    p[11] = 1;
    p[15] = static_cast<BYTE>(object);
    return p;
  }
  // Queues a vehicle of kind `letter` in slot `slot` of camera one's queue.
  void Queue(int slot, char letter, const std::vector<BYTE>& p, BYTE trigger = 13) {
    // The entries decided before are freed as the queue thread frees them.
    VehicleQueueEntry taken;
    while (VehicleQueueTake(st.Queue(0), &taken)) VehicleQueueFreeSlot(st.Queue(0), taken);
    ASSERT_TRUE(VehicleQueueInsert(st.Queue(0), 0, slot, trigger, nullptr, [&](VehicleImageSlot& s) {
      s.cameraNo = 0;
      s.byTriggerIndex = trigger;
      s.byImageKind = letter;
      s.nWidth = static_cast<DWORD>(e->m_nImageWidth[0]);
      s.nHeight = static_cast<DWORD>(e->m_nImageHeight[0]);
      s.nImageSize = s.nWidth * s.nHeight;
      s.tmImage.time = static_cast<int32_t>(std::time(nullptr));
      std::memcpy(s.szDtuTime, "20261214101112345", 17);
      std::memset(s.pImageOne, 0x50, s.nImageSize);
      if (s.pImageTwo != nullptr) std::memset(s.pImageTwo, 0x60, s.nImageSize);
      std::memcpy(s.bySecondDtuData, p.data(), std::min<size_t>(p.size(), 32));
    }));
  }
  // A radar track of `n` samples at `speed` km/h for object `object`.
  void Radar(int object, int n, float speed, float first_speed = -1) {
    RadarObjectRecord& r = st.blocks.c_RadarProcessMMF[0].record[object];
    r.nObjectNo = static_cast<DWORD>(object);
    r.nLane = 1;
    r.nSampleCount = static_cast<DWORD>(n);
    for (int i = 0; i < 100; ++i) {
      r.fSpeed[i] = speed;
      r.fPosition[i] = 10.0f + i;
    }
    if (first_speed >= 0) r.fSpeed[0] = first_speed;
  }
  static ScriptedRecognizer::Result Plate(const char* text, int kind, plate::PixelRect box, int found = 1) {
    ScriptedRecognizer::Result r;
    r.text = text;
    r.kind = kind;
    r.plate = box;
    r.chars = {10, 10, 110, 40};
    r.found = found;
    r.gray = 100;
    r.plate_w = 160;
    r.plate_h = 40;
    r.plate_fill = 150;
    return r;
  }
  std::vector<DecisionJob> Jobs() { return st.jobs.Jobs(); }

  DecisionStation st;
  CViolationVehicle* e = nullptr;
};

// A plate outside the lane's valid area: the vehicle is refused by its trigger.
TEST_F(Decisions, APlateOutsideItsValidAreaIsRefusedByItsTrigger) {
  Build(1);
  CLocalMemorySet& lm = *st.set.m_pLocalMemorySet;
  lm.USED_VALIDITY_PLATE = 1;
  lm.VALIDITY_PLATE_LEFT = 400;  // the plate starts at 300
  lm.VALIDITY_PLATE_RIGHT = 1500;
  lm.VALIDITY_PLATE_BTN = 1100;
  st.recognizer.script = {Plate("서울12가3456", 5, {300, 200, 420, 230}), Plate("서울12가3456", 5, {300, 200, 420, 230})};
  Queue(3, 'C', LoopData(100, 13), 13);
  e->EnforcementByPassingVehicleOne_1Cut_Loop(3, 0);
  EXPECT_TRUE(Jobs().empty());
  EXPECT_NE(st.SystemLog().find("좌표[DEL]_1Cut = 서울12가3456[400/1500/1100] idx:3: vehicle of trigger 13 not filed"),
            std::string::npos);
}

TEST_F(Decisions, AnUnreadPlateOneOverTheLimitIsFiledAsKindThreeAndAtTheLimitIsNot) {
  Build(1);
  ScriptedRecognizer::Result none = Plate("", -1, {}, 0);
  st.recognizer.script = {none, none};
  Queue(3, 'C', LoopData(81));
  e->EnforcementByPassingVehicleOne_1Cut_Loop(3, 0);
  ASSERT_EQ(Jobs().size(), 1u);
  EXPECT_EQ(Jobs()[0].byMakeKind, 3);
  EXPECT_EQ(Jobs()[0].cReason, 's');
  EXPECT_EQ(Jobs()[0].record.nVolIndex, 3);
  const plate::PixelRect box = e->m_pFirstPlateInfo->rcPlate;
  EXPECT_EQ(box.x0, 500);
  EXPECT_EQ(box.y0, 300);
  EXPECT_EQ(box.x1, 800);
  EXPECT_EQ(box.y1, 370);
  EXPECT_NE(st.SystemLog().find("Not Plate_1Cut_Loop[번호판]... not_plate[spd:81]"), std::string::npos);
  // The vehicle's time goes to its camera's line of the status window.
  ASSERT_FALSE(st.status.Times().empty());
  EXPECT_EQ(st.status.Times().back().rfind("0 20", 0), 0u) << st.status.Times().back();
  // The evidence file maker takes the job with the reservation of its filled record.
  MakeFileJob job = {};
  DWORD generation = 0;
  ASSERT_TRUE(TakeMakeFileJob(st.blocks.c_pMakeFileQue, &job, &generation));
  // The job lies packed: its fields are read by value.
  const int kind = job.byMakeKind;
  const char reason = job.cReason;
  const int queue = job.nVolQueue;
  const int index = job.nVolIndex;
  EXPECT_EQ(kind, 3);
  EXPECT_EQ(reason, 's');
  EXPECT_EQ(index, 3);
  EXPECT_EQ(generation, Jobs()[0].record.nGeneration);
  VolRecordTicket ticket{queue, index, generation};
  const VolInfo* filed = VolRecordOf(st.blocks.c_pVolQueInfo, 1, ticket);
  ASSERT_NE(filed, nullptr);
  EXPECT_EQ(std::string(filed->szSpeed, 3), "081");

  // At the limit the unread plate is not filed as such: the vehicle goes on to the common
  // tail, where the lane's class rule files the car at its limit as a speed case (kind 2
  // 's', without a plate), and the filing trace shows the make-file queue's positions.
  platform::TraceCapture trace;
  Queue(4, 'C', LoopData(80, 14), 14);
  e->EnforcementByPassingVehicleOne_1Cut_Loop(4, 0);
  ASSERT_EQ(Jobs().size(), 2u);
  EXPECT_EQ(Jobs()[1].byMakeKind, 2);
  EXPECT_EQ(Jobs()[1].cReason, 's');
  EXPECT_EQ(st.SystemLog().find("not_plate[spd:80]"), std::string::npos);
  EXPECT_TRUE(trace.Contains(" [save mode 0]_1Cut reason:s/, q:2/1 "));
}

TEST_F(Decisions, TheLoopRecordCarriesLengthDeviationAndTruckFlag) {
  Build(1, [](DecisionStation& s) {
    s.set.m_pLocalMemorySet->LOOP_INSTALL_RECT = 0;
    s.set.m_pLocalMemorySet->LOOP_DET_VERSION = 1;
  });
  st.recognizer.script = {Plate("", -1, {}, 0)};
  std::vector<BYTE> p = LoopData(100);
  p[5] = 100;  // loop speeds 100.00 and 80.00
  p[7] = 80;
  p[9] = 0x03;  // occupancies 1000 and 1000 ms: 100 x 1000 x 100 / 36 / 1000 = 277 - 15
  p[10] = 0xE8;
  p[11] = 0x03;
  p[12] = 0xE8;
  Queue(2, 'C', p);
  e->EnforcementByPassingVehicleOne_1Cut_Loop(2, 0);
  ASSERT_FALSE(st.view.loop_records.empty());
  const DtuInfoLoop& r = st.view.loop_records.back();
  EXPECT_EQ(r.cSpeedDeviation[0], 11);
  EXPECT_EQ(r.cLength, static_cast<BYTE>(262));
  EXPECT_EQ(r.cTruckFlag, 0);  // 262 wraps to 6: a car
  EXPECT_EQ(static_cast<DWORD>(r.nOccupancy1), 1000u);  // packed: read by value
}

TEST_F(Decisions, APassingTestCarIsFiledAsKindNineWithY) {
  Build(2, [](DecisionStation& s) {
    s.set.SINULATION_MODE = 1;  // no radar track needed
    s.set.TEST_CAR_INFO_USED = 1;
    s.set.CAR_LIST = 1;
    std::memcpy(s.set.CAR_NUMBER[0], "12가3456", 8);
  });
  st.recognizer.script = {Plate("전국12가3456", 5, {300, 300, 420, 330})};
  Queue(5, 'C', PlainData(50, 7), 15);
  e->EnforcementByPassingVehicleOne_1Cut(5, 0);
  ASSERT_EQ(Jobs().size(), 1u);
  EXPECT_EQ(Jobs()[0].byMakeKind, 9);
  EXPECT_EQ(Jobs()[0].cReason, 'Y');
  EXPECT_TRUE(st.view.Saw("title", " [ 정밀점검 차량 ]"));
}

TEST_F(Decisions, TheFirstRadarVehicleAfterStartIsDropped) {
  Build(2);
  st.set.m_bAnprStarted[0] = 0;
  Queue(5, 'C', PlainData(120, 7), 15);
  e->EnforcementByPassingVehicleOne_1Cut(5, 0);
  EXPECT_EQ(st.set.m_bAnprStarted[0], 1);
  EXPECT_TRUE(st.recognizer.seen.empty());
  EXPECT_NE(st.SystemLog().find("[ANPR]EnforcementByPassingVehicleOne_1Cut Init!! [0] [Trig: 15] nPass_3M[1]"),
            std::string::npos);
}

// Radar records that cannot stand for a track are refused with a log line, never read
// past their arrays or filed on a speed made from a division by zero.
TEST_F(Decisions, RadarRecordsThatCannotBeMeasuredAreRefused) {
  Build(2);
  struct Case {
    int n;
    float speed;
    float first;
    const char* log;
  } cases[] = {
      {0, 100, -1, "nRadar_Object_count[0] out of range: check"},
      {101, 100, -1, "nRadar_Object_count[101] out of range: check"},
      {5, 100, 0.0f, "first radar speed   0.00: no ratio can be made: check"},
      {5, NAN, -1, "not a number: check"},
      {5, 400, 400, "Avg speed [400.00/400.00/400.00/  0.00] check"},  // no speed byte holds it
      {5, 30, 19.95f, "lies between the tolerance bands"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    Radar(7, c.n, c.speed, c.first);
    DtuInfo r = {};
    r.Object_ID = 7;
    r.cSpeed = 90;
    bool over = true;
    EXPECT_FALSE(e->RadarSpeedDetermination(0, &r, &over, "[ANPR]_1Cut", 0));
    EXPECT_EQ(r.cSpeed, 90);
    EXPECT_NE(st.SystemLog().find(c.log), std::string::npos);
  }
  // A good track sets the radar speed and its record fields.
  Radar(7, 5, 101.4f);
  DtuInfo r = {};
  r.Object_ID = 7;
  r.cSpeed = 90;
  bool over = false;
  ASSERT_TRUE(e->RadarSpeedDetermination(0, &r, &over, "[ANPR]_1Cut", 0));
  EXPECT_EQ(r.cSpeed, 101);
  EXPECT_TRUE(over);
  EXPECT_EQ(static_cast<DWORD>(r.nRadarCount), 5u);
  EXPECT_FLOAT_EQ(static_cast<float>(r.fRadarSpeed0), 101.4f);
  EXPECT_EQ(st.set.m_nRadarCheckCount[0], 2);  // the zero first speed and the band gap
}

TEST_F(Decisions, TwoAgreeingReadsGiveTheImageSpeedOfTheirTravel) {
  Build(1);
  st.set.m_pLocalMemorySet->SPD_RATIO_1 = 0.97f;
  st.recognizer.script = {Plate("서울12가3456", 5, {300, 200, 420, 230}),
                          Plate("서울12가3456", 5, {310, 330, 440, 365})};
  Queue(6, 'V', LoopData(90));
  e->EnforcementByPassingVehicleOne_2Cut_Loop(6, 0);
  ASSERT_EQ(st.view.speed_infos.size(), 1u);
  TwoCutTravel travel;
  ASSERT_TRUE(CalcTwoCutTravel(*e->Geometry(0), 0.62f, 1.0f, 5.1f, 6.3f, PlateKindGeometry[5], *e->m_pFirstPlateInfo,
                               *e->m_pSecondPlateInfo, &travel));
  const double v = 0.97 * travel.travelCorrected * 3.6 / (300 * 0.001);
  EXPECT_NEAR(st.view.speed_infos[0].fImageSpeed, v, 0.01);
  EXPECT_NEAR(st.view.speed_infos[0].fImageSpeedRate, (v - 90) / 90 * 100, 0.01);
}

TEST_F(Decisions, DisagreeingReadsTakePlateTwosTextWithinTheField) {
  Build(1);
  st.recognizer.script = {Plate("서울12가3456", 5, {300, 200, 420, 230}),
                          Plate("서울12가9999", 5, {310, 330, 440, 365})};
  Queue(6, 'V', LoopData(90));
  e->EnforcementByPassingVehicleOne_2Cut_Loop(6, 0);
  EXPECT_EQ(std::string(e->m_pFirstPlateInfo->szPlateText), "서울12가9999");
  EXPECT_EQ(e->m_pFirstPlateInfo->rcPlate.x0, 300);  // the field after the text is untouched
  ASSERT_EQ(st.view.speed_infos.size(), 1u);
  EXPECT_EQ(st.view.speed_infos[0].fImageSpeed, 0.0f);
  EXPECT_TRUE(Jobs().empty());
}

TEST_F(Decisions, AMeasuredSpeedOrAnOccupancyOfZeroIsNotDividedBy) {
  Build(1);
  std::vector<BYTE> no_occupancy = LoopData(120, 7);
  no_occupancy[9] = no_occupancy[10] = 0;
  struct Case {
    std::vector<BYTE> data;
    const char* log;
  } cases[] = {
      {LoopData(0, 6), "idx:6 measured speed 0: image speed rate cannot be made, vehicle of trigger 6 not filed"},
      {no_occupancy, "image speed cannot be measured (0.000 s): vehicle of trigger 7 not filed"},
  };
  int slot = 6;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    st.recognizer.script = {Plate("서울12가3456", 5, {300, 200, 420, 230}),
                            Plate("서울12가3456", 5, {310, 330, 440, 365})};
    st.recognizer.next = 0;
    Queue(slot, 'V', c.data, static_cast<BYTE>(slot));
    e->EnforcementByPassingVehicleOne_2Cut_Loop(slot, 0);
    ++slot;
    EXPECT_NE(st.SystemLog().find(c.log), std::string::npos);
  }
  EXPECT_TRUE(st.view.speed_infos.empty());
  EXPECT_TRUE(Jobs().empty());
}

// The plain forms leave a plate-region picture 'H' of a long (kind 19) plate with
// BMP_SAVE 10; a vehicle over the limit copies its image-speed lines to the image-send log.
TEST_F(Decisions, ALongPlateLeavesItsRegionPictureAndTheImageSpeedGoesToTheImageSendLog) {
  Build(2, [](DecisionStation& s) {
    s.set.SINULATION_MODE = 1;  // no radar track needed
    s.set.m_pLocalMemorySet->BMP_SAVE = 10;
    std::strcpy(s.set.m_pLocalMemorySet->BMP_DIRECTORY, "d:/plate_bmp");
  });
  ASSERT_TRUE(platform::CreateDirectoryTree("d:/plate_bmp"));  // made by the station at start
  auto pictures = [] {
    std::vector<std::string> paths;
    for (const auto& day : platform::ListDirectory("d:/plate_bmp", platform::ListKind::kFolders)) {
      for (const auto& f : platform::ListDirectory("d:/plate_bmp/" + day, platform::ListKind::kFiles)) {
        paths.push_back("d:/plate_bmp/" + day + "/" + f);
      }
    }
    return paths;
  };
  auto expect_long_plate_picture = [&](size_t count) {
    const std::vector<std::string> paths = pictures();
    ASSERT_EQ(paths.size(), count);
    const std::string& path = paths.back();
    const std::string name = path.substr(path.rfind('/') + 1);
    EXPECT_EQ(name.rfind("H-", 0), 0u) << name;
    EXPECT_NE(name.find("[19]-1.bmp"), std::string::npos) << name;
    const std::string bytes = tvtest::ReadFileBytes(platform::MapPath(path));
    ASSERT_GT(bytes.size(), 54u + 640u * 480u);  // the grey cut behind its header and palette
    EXPECT_EQ(bytes.substr(0, 2), "BM");
  };
  int slot = 3;
  auto one_image = [&](const char* text, int kind) {
    st.recognizer.script = {Plate(text, kind, {300, 300, 420, 330})};
    st.recognizer.next = 0;
    Queue(slot, 'C', PlainData(50, 7, slot), static_cast<BYTE>(slot));
    e->EnforcementByPassingVehicleOne_1Cut(slot, 0);
    ++slot;
  };
  one_image("서울12가3456", 5);
  EXPECT_TRUE(pictures().empty());
  one_image("서울123가4567", 19);
  expect_long_plate_picture(1);
  st.set.m_pLocalMemorySet->BMP_SAVE = 4;  // the every-vehicle picture 'E' instead
  one_image("서울123가4567", 19);
  int every_vehicle = 0;
  for (const std::string& path : pictures()) every_vehicle += path.find("/E-") != std::string::npos ? 1 : 0;
  EXPECT_EQ(pictures().size(), 2u);
  EXPECT_EQ(every_vehicle, 1);

  // Two images: plate one of kind 19; the vehicle is over the limit.
  st.set.m_pLocalMemorySet->BMP_SAVE = 10;
  st.recognizer.script = {Plate("부산456나7890", 19, {300, 200, 420, 230}),
                          Plate("부산456나7890", 19, {310, 330, 440, 365})};
  st.recognizer.next = 0;
  Queue(slot, 'V', PlainData(120, 7, slot), static_cast<BYTE>(slot));
  e->EnforcementByPassingVehicleOne_2Cut(slot, 0);
  expect_long_plate_picture(3);
  const std::string logs = st.SystemLog();
  EXPECT_NE(logs.find("foccupy:0.300"), std::string::npos);
  EXPECT_NE(logs.find("Dp:"), std::string::npos);
  EXPECT_NE(logs.find("ori_image"), std::string::npos);
}

TEST_F(Decisions, APlateThatDoesNotMoveDownIsDroppedInThePlainForm) {
  Build(2);
  Radar(7, 5, 120.0f);
  st.recognizer.script = {Plate("서울12가3456", 5, {300, 300, 420, 330}),
                          Plate("서울12가3456", 5, {300, 300, 420, 330})};
  Queue(6, 'V', PlainData(120, 7, 16), 16);
  e->EnforcementByPassingVehicleOne_2Cut(6, 0);
  EXPECT_NE(st.SystemLog().find("Cam[0] X1[300] X2[300] Direct[0] check: vehicle of trigger 16 not filed"),
            std::string::npos);
  EXPECT_TRUE(Jobs().empty());
}

TEST_F(Decisions, APlateWithANegativeKindIsRefusedAndItsRestartRequestIsRateLimited) {
  Build(1);
  tvtest::RecordingWindow watchdog{"Quorrel"};
  st.recognizer.script = {Plate("서울12가3456", -2, {300, 200, 420, 230}),
                          Plate("서울12가3456", -2, {300, 200, 420, 230})};
  Queue(3, 'C', LoopData(120));
  e->EnforcementByPassingVehicleOne_1Cut_Loop(3, 0);
  Queue(4, 'C', LoopData(120, 14), 14);
  e->EnforcementByPassingVehicleOne_1Cut_Loop(4, 0);
  EXPECT_TRUE(Jobs().empty());
  EXPECT_EQ(watchdog.Count(0x413, 165, 1), 1u);
  EXPECT_EQ(e->RecogniserRestartsHeld(), 1);
  EXPECT_NE(st.SystemLog().find("Cam[0] idx:3 plate kind -2: vehicle of trigger 13 not filed"), std::string::npos);
}

// A red-lamp vehicle ('V') whose record a rule fails is never built: at the decision's end
// the record is published failed and the vehicle reported to the main window by its trigger
// (0x41A 267, camera x 1000 + trigger, 100 more when the decision logged a line refusing
// it), so that its red-light case ends; also when the rule
// fails it before the classification (two cuts) and when the radar check stops the decision
// after the reservation. A red-lamp vehicle whose record is built and sent with its plate
// message is not reported.
TEST_F(Decisions, ARedLampVehicleWhoseRecordFailedIsReportedByItsTrigger) {
  Build(1);
  tvtest::RecordingWindow main{"decision main window"};
  e->SetMainWindow(main.hwnd());
  auto red_lamp = [&](int speed, int trigger) {
    std::vector<BYTE> p = LoopData(speed, trigger);
    p[16] = 4;  // a red-lamp lane
    return p;
  };
  auto decision_end = [&] {
    e->PublishFailedRecord(0);
    e->ReportFailedRedLampRecord(0);
  };
  // One read a vehicle: a plate without a kind, then two read plates.
  st.recognizer.script = {Plate("서울12가3456", -2, {300, 200, 420, 230}), Plate("서울12가3456", 5, {300, 200, 420, 230}),
                          Plate("서울12가3456", 5, {300, 200, 420, 230})};
  Queue(3, 'C', red_lamp(50, 13));
  e->EnforcementByPassingVehicleOne_1Cut_Loop(3, 0);
  decision_end();
  EXPECT_EQ(st.Record(0, 3).cPlateState, 'X');
  EXPECT_TRUE(main.WaitFor(0x41A, 267, 100 + 13));  // its refusal line logged by the decision

  Queue(4, 'C', red_lamp(50, 14), 14);
  e->EnforcementByPassingVehicleOne_1Cut_Loop(4, 0);
  decision_end();
  EXPECT_TRUE(main.WaitFor(0x41A, 264, 4));
  EXPECT_EQ(main.Count(0x41A, 267, 14), 0u);
  EXPECT_EQ(main.Count(0x41A, 267, 100 + 13), 1u);

  // Loop speeds that deviate: the record is never built, and is failed and reported too
  // (it stayed in 'Z' with only its reason marked); the deviation line refuses it by its trigger.
  std::vector<BYTE> deviating = red_lamp(50, 15);
  deviating[5] = 80;
  Queue(5, 'C', deviating, 15);
  e->EnforcementByPassingVehicleOne_1Cut_Loop(5, 0);
  decision_end();
  EXPECT_NE(st.SystemLog().find("통과정보(dv)"), std::string::npos);
  EXPECT_NE(st.SystemLog().find("idx:5 [서울12가3456]: vehicle of trigger 15 not filed"), std::string::npos);
  EXPECT_EQ(st.Record(0, 5).cPlateState, 'X');
  EXPECT_TRUE(main.WaitFor(0x41A, 267, 100 + 15));

  // Two cuts whose second plate has no kind: failed before the classification runs.
  st.recognizer.script = {Plate("서울12가3456", 5, {300, 200, 420, 230}), Plate("서울12가3456", -1, {300, 260, 420, 290})};
  st.recognizer.next = 0;
  Queue(6, 'V', red_lamp(50, 16), 16);
  e->EnforcementByPassingVehicleOne_2Cut_Loop(6, 0);
  decision_end();
  EXPECT_NE(st.SystemLog().find("idx:6 plate kind -1 has no geometry: vehicle of trigger 16 not filed"),
            std::string::npos);
  EXPECT_EQ(st.Record(0, 6).cPlateState, 'X');
  EXPECT_TRUE(main.WaitFor(0x41A, 267, 100 + 16));

  // A radar station's vehicle whose radar track cannot give a speed: the decision stops at
  // the radar check, after the reservation (its record stayed in 'Z', unreported).
  st.set.DETECTOR_KIND = 2;
  std::vector<BYTE> radar_red_lamp = PlainData(50, 9, 17);
  radar_red_lamp[11] = 4;  // a red-lamp lane
  Queue(7, 'C', radar_red_lamp, 17);
  e->EnforcementByPassingVehicleOne_1Cut(7, 0);
  decision_end();
  EXPECT_NE(st.SystemLog().find("[ANPR]_1Cut DtuInfo.Object_ID[9] nRadar_Object_count[0] out of range: check: "
                                 "vehicle of trigger 17 not filed"),
            std::string::npos);
  EXPECT_EQ(st.Record(0, 7).cPlateState, 'X');
  EXPECT_TRUE(main.WaitFor(0x41A, 267, 100 + 17));
}

// Every way a decision ends after the vehicle's record was reserved leaves the record built
// or failed: a vehicle the class rule finds no target, a passing vehicle and a red-lamp
// vehicle whose two reads disagree returned with the record in 'Z' (it held its slot, and
// the red-light case waited on it with no line for the vehicle).
TEST_F(Decisions, EveryVehicleAfterItsReservationEndsWithItsRecordBuiltOrFailed) {
  Build(1, [](DecisionStation& s) { s.set.THIS_PROGRAM_KIND = 2; });  // the speed station's class rules
  tvtest::RecordingWindow main{"decision main window"};
  e->SetMainWindow(main.hwnd());
  struct Case {
    const char* what;
    int slot;
    int trigger;
    bool two;
    int speed;
    bool truck;
    bool red_lamp;
    const char* second_plate;  // the second cut's read
    const char* line;          // the vehicle's one line, or none
  } cases[] = {
      {"a truck under the truck limit's class rule: no target", 3, 23, false, 75, true, false, nullptr,
       "idx:3 [S/75] not a target of the lane's rules: vehicle of trigger 23 not filed"},
      {"a passing vehicle", 4, 24, false, 50, false, false, nullptr, nullptr},
      {"a red-lamp vehicle whose two reads disagree", 5, 25, true, 50, false, true, "서울34나7890",
       "idx:5 the two plate reads disagree: vehicle of trigger 25 not filed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    st.recognizer.script = {Plate("서울12가3456", 5, {300, 200, 420, 230})};
    if (c.second_plate != nullptr) st.recognizer.script.push_back(Plate(c.second_plate, 5, {300, 260, 420, 290}));
    st.recognizer.next = 0;
    std::vector<BYTE> p = LoopData(c.speed, c.trigger);
    if (c.truck) p[13] = 1;
    if (c.red_lamp) p[16] = 4;
    Queue(c.slot, c.two ? 'V' : 'C', p, static_cast<BYTE>(c.trigger));
    const size_t jobs = Jobs().size();
    if (c.two) {
      e->EnforcementByPassingVehicleOne_2Cut_Loop(c.slot, 0);
    } else {
      e->EnforcementByPassingVehicleOne_1Cut_Loop(c.slot, 0);
    }
    EXPECT_EQ(Jobs().size(), jobs);
    // The decision's end publishes the record it neither built nor failed.
    EXPECT_EQ(st.Record(0, c.slot).cPlateState, 'Z');
    e->PublishFailedRecord(0);
    e->ReportFailedRedLampRecord(0);
    EXPECT_EQ(st.Record(0, c.slot).cPlateState, 'X');
    EXPECT_EQ(st.Record(0, c.slot).cReason, 'X');
    const std::string log = st.SystemLog();
    const std::string idx = "idx:" + std::to_string(c.slot) + " ";
    size_t refusals = 0;
    for (size_t at = log.find(" not filed"); at != std::string::npos; at = log.find(" not filed", at + 1)) {
      const size_t begin = log.rfind('\n', at);
      if (log.substr(begin == std::string::npos ? 0 : begin, at - begin).find(idx) != std::string::npos) ++refusals;
    }
    EXPECT_EQ(refusals, c.line != nullptr ? 1u : 0u);
    if (c.line != nullptr) {
      EXPECT_NE(log.find(c.line), std::string::npos) << log;
    }
    if (c.red_lamp) {
      // 100 more: the decision logged the vehicle's refusal, the signal side traces its own.
      EXPECT_TRUE(main.WaitFor(0x41A, 267, 100 + c.trigger));
    } else {
      EXPECT_EQ(main.Count(0x41A, 267, c.trigger), 0u);
    }
    // A second decision end publishes nothing more.
    e->PublishFailedRecord(0);
    EXPECT_EQ(st.Record(0, c.slot).cPlateState, 'X');
  }
}

// A vehicle two rules refuse in one decision (in the station: the test mode's record that
// cannot be built for want of picture buffers, then the disagreeing reads) has one refusal
// line in the system log, the first rule's; the later one is traced. The next vehicle's
// line is logged.
TEST_F(Decisions, AVehicleTwoRulesRefuseHasTheFirstRefusalLineOnly) {
  Build(1);
  auto lines = [&](const std::string& vehicle) {
    const std::string log = st.SystemLog();
    size_t n = 0;
    for (size_t at = log.find(vehicle); at != std::string::npos; at = log.find(vehicle, at + 1)) ++n;
    return n;
  };
  ASSERT_TRUE(e->OpenViolationRecord(0, 23));
  float kmh = 0;
  EXPECT_FALSE(e->ImageSpeedOf(0, 23, 1.0f, 0.3f, 0.0, &kmh));
  e->DisagreeingReadsLine(0, 3, 23, 0);
  EXPECT_EQ(lines("vehicle of trigger 23 "), 1u);
  EXPECT_NE(st.SystemLog().find("Cam[0] image speed cannot be measured (0.000 s): vehicle of trigger 23 not filed"),
            std::string::npos);
  e->PublishFailedRecord(0);
  ASSERT_TRUE(e->OpenViolationRecord(0, 24));
  e->DisagreeingReadsLine(0, 4, 24, 0);
  EXPECT_NE(st.SystemLog().find("Cam[0] idx:4 the two plate reads disagree: vehicle of trigger 24 not filed"),
            std::string::npos);
  e->PublishFailedRecord(0);
}

// The test mode files a vehicle whose two reads disagree on the reads it has. Without its
// first plate, the no-plate rule that comes after it leaves the record it published as it
// is: a record the file maker may have taken is never published a second time.
TEST_F(Decisions, InTheTestModeAFiledVehicleWithoutItsFirstPlateKeepsItsPublishedRecord) {
  Build(1, [](DecisionStation& s) {
    s.set.QMWB_TEST_MODE = 1;
    s.set.SINULATION_MODE = 1;  // no radar track needed
  });
  platform::TraceCapture trace;
  st.recognizer.script = {Plate("", -1, {}, 0), Plate("서울12가9999", 0, {310, 330, 440, 365})};
  Queue(8, 'V', PlainData(90, 7, 18), 18);
  e->EnforcementByPassingVehicleOne_2Cut(8, 0);
  ASSERT_EQ(Jobs().size(), 1u);
  const VolInfo& r = st.Record(0, 8);
  const char state = r.cPlateState;
  EXPECT_NE(state, 'Z');
  EXPECT_NE(state, 'X');
  EXPECT_NE(r.cReason, 'X');
  // The no-plate rule's own line stands; its refusal of the published record is traced.
  EXPECT_NE(st.SystemLog().find("번호판이 없네요[0]"), std::string::npos) << st.SystemLog();
  EXPECT_TRUE(trace.Contains("record 8 already published as '1', not marked failed"));
  e->PublishFailedRecord(0);
  EXPECT_EQ(r.cPlateState, state);
  EXPECT_NE(r.cReason, 'X');
}

TEST_F(Decisions, DisagreeingReadsLeaveThePlatePicturesOfBothReads) {
  Build(1, [](DecisionStation& s) {
    s.set.m_pLocalMemorySet->BMP_SAVE = 4;
    s.set.m_pLocalMemorySet->IRIS_CONTROL_NUM = 1;
    s.set.m_pLocalMemorySet->CAMERA_SN = 1;
    std::strcpy(s.set.m_pLocalMemorySet->BMP_DIRECTORY, "d:/plate_bmp");
  });
  ASSERT_TRUE(platform::CreateDirectoryTree("d:/plate_bmp"));
  // The pictures by letter and index ("A-1"), in the order of their names.
  auto pictures = [] {
    std::vector<std::string> kinds;
    for (const auto& day : platform::ListDirectory("d:/plate_bmp", platform::ListKind::kFolders)) {
      for (const auto& f : platform::ListDirectory("d:/plate_bmp/" + day, platform::ListKind::kFiles)) {
        kinds.push_back(f.substr(0, 1) + f.substr(f.size() - 6, 2));
      }
    }
    std::sort(kinds.begin(), kinds.end());
    return kinds;
  };
  platform::TraceCapture trace;
  // Loop form: plate one read and then given plate two's text, plate two read.
  st.recognizer.script = {Plate("서울12가3456", 0, {300, 200, 420, 230}),
                          Plate("서울12가9999", 0, {310, 330, 440, 365})};
  Queue(6, 'V', LoopData(90));
  e->EnforcementByPassingVehicleOne_2Cut_Loop(6, 0);
  EXPECT_EQ(pictures(), (std::vector<std::string>{"A-1", "A-2"}));
  EXPECT_TRUE(trace.Contains("IRIS_CTRL_PLATE One - 5"));
  EXPECT_FALSE(trace.Contains("bPartRecog"));

  // Plain form with BMP_SAVE 1: plate two read in part (its text replaces plate one's, so
  // both are part reads and the plate counts as missed); no plate one at all leaves 'P'.
  platform::RemoveDirectoryTree("d:/plate_bmp");
  ASSERT_TRUE(platform::CreateDirectoryTree("d:/plate_bmp"));
  st.set.m_pLocalMemorySet->BMP_SAVE = 1;
  st.set.SINULATION_MODE = 1;  // no radar track needed
  st.recognizer.script = {Plate("서울12가3456", 0, {300, 200, 420, 230}),
                          Plate("서울12가99?9", 0, {310, 330, 440, 365})};
  st.recognizer.next = 0;
  Queue(7, 'V', PlainData(90, 7, 17), 17);
  e->EnforcementByPassingVehicleOne_2Cut(7, 0);
  EXPECT_EQ(pictures(), (std::vector<std::string>{"N-1", "N-2"}));
  EXPECT_EQ(e->m_bPlateMiss[0], 1);
  EXPECT_TRUE(trace.Contains("IRIS_CTRL_PLATE One - 8"));
  EXPECT_TRUE(trace.Contains("====== bPartRecog [1]"));
  platform::RemoveDirectoryTree("d:/plate_bmp");
  ASSERT_TRUE(platform::CreateDirectoryTree("d:/plate_bmp"));
  st.recognizer.script = {Plate("", -1, {}, 0), Plate("서울12가9999", 0, {310, 330, 440, 365})};
  st.recognizer.next = 0;
  Queue(8, 'V', PlainData(90, 7, 18), 18);
  e->EnforcementByPassingVehicleOne_2Cut(8, 0);
  EXPECT_EQ(pictures(), (std::vector<std::string>{"A-2", "P-1"}));
  EXPECT_TRUE(Jobs().empty());
}

TEST_F(Decisions, WithCameraSnTwoTheIrisRequestComparesWithTheCamerasOwnGrey) {
  Build(1, [](DecisionStation& s) {
    s.set.m_pLocalMemorySet->IRIS_CONTROL_NUM = 1;
    s.set.m_pLocalMemorySet->CAMERA_SN = 2;
  });
  tvtest::RecordingWindow main{"decision main window"};
  e->SetMainWindow(main.hwnd());
  st.set.m_nPlateGray[0] = 150;
  st.set.m_nPlateGray[1] = 250;  // camera two's grey plays no part
  ScriptedRecognizer::Result dark = Plate("서울12가3456", 0, {300, 200, 420, 230});
  dark.gray = 100;
  ScriptedRecognizer::Result bright = dark;
  bright.gray = 200;
  st.recognizer.script = {dark, bright};
  Queue(3, 'C', LoopData(50));  // a passing vehicle
  e->EnforcementByPassingVehicleOne_1Cut_Loop(3, 0);
  EXPECT_EQ(st.set.m_nPlateGray[0], 100);  // darker than before: stored, not sent
  Queue(4, 'C', LoopData(50, 14), 14);
  e->EnforcementByPassingVehicleOne_1Cut_Loop(4, 0);
  EXPECT_TRUE(main.WaitFor(0x416, 251, 0 + 200 * 65536));
  EXPECT_EQ(main.Count(0x416, 251, 0 + 100 * 65536), 0u);
}

// A test capture leaves the camera's no-plate flag set; the next vehicle's read plate is
// still filed as read (its record's plate state '1').
TEST_F(Decisions, AReadPlateAfterATestCaptureIsFiledAsRead) {
  Build(1, [](DecisionStation& s) { s.set.bConnectMaintTcp = 1; });
  // The capture of an empty road (the background frame after start) reads no plate.
  st.recognizer.script = {Plate("", -1, {}, 0), Plate("서울34나5678", 0, {300, 300, 420, 330})};
  Queue(1, 'F', LoopData(100));
  e->TestCaptureImage2IrisControl(1, 0);
  EXPECT_EQ(e->m_bNoPlate[0], 1);
  MakeFileJob job = {};
  DWORD generation = 0;
  while (TakeMakeFileJob(st.blocks.c_pMakeFileQue, &job, &generation)) {
  }
  const size_t before = Jobs().size();
  Queue(2, 'C', LoopData(100, 12), 12);
  e->EnforcementByPassingVehicleOne_1Cut_Loop(2, 0);
  ASSERT_EQ(Jobs().size(), before + 1);
  ASSERT_TRUE(TakeMakeFileJob(st.blocks.c_pMakeFileQue, &job, &generation));
  const int queue = job.nVolQueue;
  const int index = job.nVolIndex;
  const VolInfo* filed = VolRecordOf(st.blocks.c_pVolQueInfo, 1, VolRecordTicket{queue, index, generation});
  ASSERT_NE(filed, nullptr);
  EXPECT_EQ(std::string(filed->szPlateNumber, 12), "서울34나5678");
  EXPECT_EQ(filed->cPlateState, '1');
}

TEST_F(Decisions, TheTestCaptureOfTheLoopFormMeasuresTheLength) {
  Build(1, [](DecisionStation& s) {
    s.set.m_pLocalMemorySet->LOOP_INSTALL_RECT = 0;
    s.set.m_pLocalMemorySet->LOOP_DET_VERSION = 1;
    s.set.bConnectMaintTcp = 1;
  });
  st.recognizer.script = {Plate("서울12가3456", 0, {300, 200, 420, 230})};
  Queue(1, 'F', LoopData(100));
  e->TestCaptureImage2IrisControl(1, 0);
  ASSERT_FALSE(st.view.loop_records.empty());
  EXPECT_EQ(st.view.loop_records.back().cLength, 26);
  EXPECT_TRUE(st.view.Saw("title", "SOFT Trigger"));
  ASSERT_EQ(Jobs().size(), 1u);
  EXPECT_EQ(Jobs()[0].byMakeKind, 5);
  EXPECT_EQ(Jobs()[0].cReason, 'F');
}

TEST_F(Decisions, TheStopLineVerdictAndThePairingOfTheCameras) {
  Build(2, [](DecisionStation& s) {
    s.set.ENF_CAMERA_CNT = 1;
    s.set.PLATE_LINE_Y[0] = 300;
  });
  struct Case {
    const char* text;
    int top;
    int result;
  } cases[] = {
      {"서울12가3456", 300, 1},  // on the line: a violation
      {"서울12가3456", 299, 2},
      {"서울?2가3456", 320, 1},  // blanks, but four readable serial digits
      {"서울12가34?6", 320, 3},  // unreadable serial: no verdict
  };
  int pairs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    st.recognizer.script = {Plate(c.text, 0, {300, c.top, 420, c.top + 30})};
    st.recognizer.next = 0;
    Queue(0, 'T', LoopData(0));
    e->StopLineCaptureImageOne(0, 0);
    EXPECT_EQ(e->m_nStopLineResult[0], c.result);
    EXPECT_EQ(e->m_bStopLineViolation[0], c.result == 1 ? 1 : 0);
    EXPECT_EQ(e->StopLineRecordsWritten(), ++pairs);  // one camera: every capture writes the record
  }
}

TEST_F(Decisions, TwoCamerasWriteTheStopLineRecordOncePerPair) {
  Build(2, [](DecisionStation& s) { s.set.ENF_CAMERA_CNT = 2; });
  e->m_bStopLineDoneOne = 0;
  e->m_bStopLineDoneTwo = 0;
  e->CompleteStopLinePair(0);
  EXPECT_EQ(e->StopLineRecordsWritten(), 0);
  e->CompleteStopLinePair(1);
  EXPECT_EQ(e->StopLineRecordsWritten(), 1);
  e->CompleteStopLinePair(1);
  EXPECT_EQ(e->StopLineRecordsWritten(), 1);
}

TEST_F(Decisions, ANightImageUnderOneThousandBytesIsNotWritten) {
  Build(1);
  CLocalMemorySet& lm = *st.set.m_pLocalMemorySet;
  std::memcpy(st.set.LOCAL_ADDRESS, "ab*c", 5);
  lm.VEHICLE_CAPTURE[0] = 22;
  lm.VEHICLE_CAPTURE[1] = 2;
  const int when[6] = {2026, 12, 14, 22, 5, 9};
  std::vector<BYTE> jpeg(1000, 0x11);
  EXPECT_FALSE(e->WriteNightImage(0, 0, "[NIGHT Vehicle]", when, jpeg.data(), 999, true));
  EXPECT_FALSE(platform::FileExists("d:/enforce_img/20261214220509" "99.abXc"));
  EXPECT_NE(st.SystemLog().find("[NIGHT Vehicle] 야간에 차량 영상 압축 오류[0] : size= 999"), std::string::npos);
  EXPECT_TRUE(e->WriteNightImage(0, 0, "[NIGHT Vehicle]", when, jpeg.data(), 1000, true));
  EXPECT_EQ(tvtest::ReadFileBytes(platform::MapPath("d:/enforce_img/20261214220509" "99.abXc")).size(), 1000u);
  EXPECT_EQ(lm.VEHICLE_CAPTURE[1], 2);
  EXPECT_TRUE(e->WriteNightImage(0, 0, "[NIGHT Vehicle]", when, jpeg.data(), 1000, true));
  EXPECT_EQ(lm.VEHICLE_CAPTURE[1], 0);  // the second of two ends the request
}

// A night capture request for the vehicles' hour while night volume counting is on ends the
// request and drops the vehicle that found it, with a line; the next vehicle is decided.
TEST_F(Decisions, ANightCaptureCancelledByNightCountingDropsOneVehicleWithALine) {
  Build(1);
  CLocalMemorySet& lm = *st.set.m_pLocalMemorySet;
  const time_t now = std::time(nullptr);  // the queued vehicles' time
  struct tm local = {};
  localtime_r(&now, &local);
  lm.VEHICLE_CAPTURE[0] = local.tm_hour;
  lm.VEHICLE_CAPTURE[1] = 3;
  lm.NIGHT_VOL_VEHICLE = 5;
  ScriptedRecognizer::Result none = Plate("", -1, {}, 0);
  st.recognizer.script = {none, none, none, none};
  Queue(3, 'C', LoopData(95));
  e->EnforcementByPassingVehicleOne_1Cut_Loop(3, 0);
  EXPECT_TRUE(Jobs().empty());
  EXPECT_EQ(lm.VEHICLE_CAPTURE[1], 0);
  EXPECT_NE(st.SystemLog().find("[NIGHT Vehicle] capture of hour " + std::to_string(local.tm_hour) +
                                " cancelled (night files 0, NIGHT_VOL_VEHICLE 5): vehicle [13] dropped"),
            std::string::npos)
      << st.SystemLog();
  Queue(4, 'C', LoopData(95, 14), 14);
  e->EnforcementByPassingVehicleOne_1Cut_Loop(4, 0);
  EXPECT_EQ(Jobs().size(), 1u);
}

TEST(EvidencePictureNames, TheSignOfTheRateLeadsTheTenfoldValue) {
  DtuInfo r = {};
  r.cMonth = 3;
  r.cDay = 4;
  r.cHour = 5;
  r.cMinute = 6;
  r.cSecond = 7;
  r.nMilliSec = 89;
  r.cSpeed = 97;
  r.fImageSpeed = 98.5f;
  r.fImageSpeedRate = -1.25f;
  EXPECT_EQ(CViolationVehicle::EvidencePictureName("d:/Evidence", r, 2, "12가/456"),
            "d:/Evidence/0304-050607089-2-097- 98.5--012-12가X456-E.jpg");
  r.fImageSpeedRate = 0.0f;
  EXPECT_NE(CViolationVehicle::EvidencePictureName("f", r, 2, "x").find("- 000"), std::string::npos);
}

// Random detector data, radar tracks and reads through all four decisions: nothing is read
// out of bounds and no filed vehicle has a speed outside its byte.
TEST_F(Decisions, RandomVehiclesNeverFaultAndNeverFileAnImpossibleSpeed) {
  Build(2, [](DecisionStation& s) { s.set.USED_CHILDREN_SAFE = 0; });
  std::mt19937 rng(1234);
  auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const char* texts[] = {"서울12가3456", "전국12가3456", "??12가3456", "", "서울12가34", "1234567890123456"};
  const float odd[] = {0.0f, -5.0f, NAN, INFINITY, 1e30f, 19.95f, 300.0f};
  for (int round = 0; round < 120; ++round) {
    std::vector<BYTE> p(20);
    for (BYTE& b : p) b = static_cast<BYTE>(any(0, 255));
    const int object = p[15];
    RadarObjectRecord& rr = st.blocks.c_RadarProcessMMF[0].record[object];
    rr.nObjectNo = any(0, 3) == 0 ? object + 1 : object;
    rr.nSampleCount = static_cast<DWORD>(any(0, 3) == 0 ? any(0, 1000) : any(1, 100));
    for (int i = 0; i < 100; ++i) {
      rr.fSpeed[i] = any(0, 9) == 0 ? odd[any(0, 6)] : static_cast<float>(any(0, 3000)) / 10.0f;
      rr.fPosition[i] = any(0, 9) == 0 ? odd[any(0, 6)] : static_cast<float>(any(-100, 1000)) / 10.0f;
    }
    std::vector<ScriptedRecognizer::Result> script;
    for (int k = 0; k < 2; ++k) {
      const int x0 = any(-50, 700);
      const int y0 = any(-50, 520);
      ScriptedRecognizer::Result r = Plate(texts[any(0, 5)], any(-3, 22), {x0, y0, x0 + any(-10, 300), y0 + any(-10, 80)},
                                           any(0, 2));
      r.chars = {any(0, 50), any(0, 20), any(0, 300), any(0, 60)};
      r.gray = any(0, 255);
      script.push_back(r);
    }
    st.recognizer.script = script;
    st.recognizer.next = 0;
    st.set.OPERATION_MODE = any(0, 1);
    st.set.QMWB_TEST_MODE = 0;
    st.set.SINULATION_MODE = any(0, 3) == 0 ? 1 : 0;
    st.set.SPEED_AVG_CHECK = any(0, 5);
    st.set.m_bAnprStarted[0] = 1;
    const int slot = round % 10;
    const char letter = any(0, 1) == 0 ? 'C' : 'V';
    Queue(slot, letter, p, static_cast<BYTE>(any(0, 255)));
    switch (any(0, 3)) {
      case 0: e->EnforcementByPassingVehicleOne_1Cut_Loop(slot, 0); break;
      case 1: e->EnforcementByPassingVehicleOne_1Cut(slot, 0); break;
      case 2: e->EnforcementByPassingVehicleOne_2Cut_Loop(slot, 0); break;
      default: e->EnforcementByPassingVehicleOne_2Cut(slot, 0); break;
    }
  }
  for (const DecisionJob& j : Jobs()) {
    const VolInfo& rec = st.Record(0, j.record.nVolIndex);
    const int speed = std::atoi(std::string(rec.szSpeed, 3).c_str());
    EXPECT_GE(speed, 0);
    EXPECT_LE(speed, 255);
  }
  for (const DtuInfo& r : st.view.plain_records) {
    EXPECT_TRUE(std::isfinite(r.fRadarSpeed0));
    EXPECT_TRUE(std::isfinite(r.fImageSpeedRate));
  }
  EXPECT_EQ(e->DecisionFailures(0), 0u);
}

}  // namespace

namespace {

std::string HourlyPath(const char* sub, const char* tail) {
  const time_t now = std::time(nullptr);
  struct tm lt = {};
  localtime_r(&now, &lt);
  char path[256];
  std::snprintf(path, sizeof(path), "d:/System_Log/%d/%s/%02d%02d/%04d%02d%02d%02d%s", lt.tm_year + 1900, sub,
                lt.tm_mon + 1, lt.tm_mday, lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, tail);
  return platform::MapPath(path);
}

TEST_F(Decisions, AnalysisLinesGoToTheHourlyFileInCallOrder) {
  Build(2);
  std::string path;
  std::string before;
  do {  // the two lines of one hour (taken again when the hour turned between them)
    before = HourlyPath("Vol", "_Aanlysis_Info_Radar_1.csv");
    e->AppendAanlysisInfoRadar1Csv(1, "first");
    e->AppendAanlysisInfoRadar1Csv(0, "never");
    e->AppendAanlysisInfoRadar1Csv(1, "second");
    path = HourlyPath("Vol", "_Aanlysis_Info_Radar_1.csv");
  } while (path != before);
  const std::string text = tvtest::ReadFileBytes(path);
  EXPECT_NE(text.find("first \nsecond \n"), std::string::npos);
  EXPECT_EQ(text.find("never"), std::string::npos);

  DtuInfo r = {};
  r.Year = 2026;
  r.cMonth = 12;
  r.cDay = 14;
  r.cHour = 9;
  r.nMilliSec = 5;
  r.cSpeed = 88;
  r.fImageSpeed = 90.25f;
  r.fImageSpeedRate = -2.5f;
  do {
    before = HourlyPath("Enf", "_Aanlysis_Enf_1.csv");
    e->AppendAanlysisEnf1Csv(0, &r, 2, "12가3456");
    path = HourlyPath("Enf", "_Aanlysis_Enf_1.csv");
  } while (path != before);
  EXPECT_NE(tvtest::ReadFileBytes(path).find("2026/12/14/ 09:00:00:005, 2, 88,  90.2, -2.5, 12가3456 \n"),
            std::string::npos);
}

TEST_F(Decisions, ATestCaptureWithoutTheMaintenanceProgramQueuesNoJob) {
  Build(1, [](DecisionStation& s) { s.set.bConnectMaintTcp = 0; });
  st.recognizer.script = {Plate("서울12가3456", 0, {300, 200, 420, 230}), Plate("서울12가3456", 0, {300, 200, 420, 230})};
  Queue(1, 'O', LoopData(60));
  e->TestCaptureImage2IrisControl(1, 0);
  Queue(2, 'F', LoopData(60));
  e->TestCaptureImage2IrisControl(2, 0);
  EXPECT_TRUE(st.view.Saw("title", "ONE Trigger"));
  EXPECT_TRUE(st.view.Saw("title", "SOFT Trigger"));
  EXPECT_TRUE(Jobs().empty());
}

}  // namespace

namespace {

TEST_F(Decisions, TheNightDumpHoldsTheCutOfTheVehicleItIsNamedAfter) {
  Build(1, [](DecisionStation& s) {
    s.set.m_pLocalMemorySet->NIGHT_QVALUE = 90;
    s.set.m_pLocalMemorySet->nNightVolCount = 0;
    s.set.m_pLocalMemorySet->NIGHT_VOL_VEHICLE = 0;
  });
  // The plate record still holds the cut of a vehicle before (white).
  for (int y = 0; y < e->m_nImageHeight[0]; ++y) std::memset(e->m_pFirstPlateInfo->ppSource[y], 0xFF, e->m_nImageWidth[0]);
  const time_t now = std::time(nullptr);
  struct tm lt = {};
  localtime_r(&now, &lt);
  CLocalMemorySet& lm = *st.set.m_pLocalMemorySet;
  lm.VEHICLE_CAPTURE[0] = lt.tm_hour;
  lm.VEHICLE_CAPTURE[1] = 9;  // every vehicle of the hour, still decided
  st.recognizer.script = {Plate("서울12가3456", 0, {300, 200, 420, 230})};
  Queue(3, 'C', LoopData(50));  // its cut is 0x50 grey
  e->EnforcementByPassingVehicleOne_1Cut_Loop(3, 0);
  const auto files = platform::ListDirectory("d:/enforce_img", platform::ListKind::kFiles);
  ASSERT_EQ(files.size(), 1u);
  const std::string jpeg = tvtest::ReadFileBytes(platform::MapPath("d:/enforce_img/" + files[0]));
  std::vector<BYTE> pixels(640 * 480);
  int w = 0, h = 0, channels = 0;
  ASSERT_EQ(DecodeJpegBuffer(static_cast<DWORD>(jpeg.size()), jpeg.data(), &w, &h, pixels.data(), &channels,
                             static_cast<DWORD>(pixels.size())),
            1);
  EXPECT_NEAR(pixels[w * (h / 2) + w / 2], 0x50, 3);
  EXPECT_EQ(st.recognizer.seen.size(), 1u);  // and the vehicle was decided
}

}  // namespace

namespace {

TEST_F(Decisions, ASingleTriggerOfTheRadarFormBecomesANightTestVehicle) {
  Build(2, [](DecisionStation& s) {
    s.set.bConnectMaintTcp = 0;
    s.set.m_pLocalMemorySet->NIGHT_PASS_CAR_SAVE = 1;
  });
  st.recognizer.script = {Plate("서울12가3456", 0, {300, 200, 420, 230})};
  Queue(4, 'O', PlainData(60, 3), 24);
  e->TestCaptureImage2IrisControlOne(4, 0);
  ASSERT_EQ(Jobs().size(), 1u);
  EXPECT_EQ(Jobs()[0].byMakeKind, 9);
  EXPECT_EQ(Jobs()[0].cReason, 'N');
  EXPECT_EQ(Jobs()[0].record.nVolIndex, 4);
  EXPECT_TRUE(st.view.Saw("title", " [ 야간 테스트 차량 ]"));
}

}  // namespace

namespace {

// The filed record of a make-file job: its car and plate JPEGs and its texts.
struct Filed {
  std::vector<BYTE> car, plate;
  std::string plate_number, plate_box;
};

}  // namespace

// The decision buffers and plate records given back while the thread is idle read as zero
// again; every decision writes what it reads of them first, so the same vehicle decided
// after the release gives the same record as before it.
TEST_F(Decisions, BuffersGivenBackWhenIdleGiveTheSameRecordForTheSameVehicle) {
  Build(1);
  ScriptedRecognizer::Result read = Plate("서울12가3456", 0, {200, 300, 360, 340});
  ScriptedRecognizer::Result none = Plate("", -1, {}, 0);
  st.recognizer.script = {read, read, read, read, none, none, none, none};
  auto decide = [&](int slot, int trigger) {
    Filed f;
    Queue(slot, 'C', LoopData(95, trigger), static_cast<BYTE>(trigger));
    const size_t jobs = Jobs().size();
    e->EnforcementByPassingVehicleOne_1Cut_Loop(slot, 0);
    EXPECT_EQ(Jobs().size(), jobs + 1);
    MakeFileJob job = {};
    DWORD generation = 0;
    EXPECT_TRUE(TakeMakeFileJob(st.blocks.c_pMakeFileQue, &job, &generation));
    VolRecordTicket ticket{job.nVolQueue, job.nVolIndex, generation};
    const VolInfo* rec = VolRecordOf(st.blocks.c_pVolQueInfo, 1, ticket);
    if (rec == nullptr) {
      ADD_FAILURE() << "no filed record";
      return f;
    }
    const DWORD car = rec->nCarJpegSize, plate = rec->nPlateJpegSize;
    f.car.assign(VolCarJpeg(*rec), VolCarJpeg(*rec) + car);
    f.plate.assign(VolPlateJpeg(*rec), VolPlateJpeg(*rec) + plate);
    f.plate_number.assign(rec->szPlateNumber, sizeof(rec->szPlateNumber));
    f.plate_box.assign(rec->szPlateBox, sizeof(rec->szPlateBox));
    return f;
  };
  auto all_zero = [](const BYTE* p, size_t n) { return std::all_of(p, p + n, [](BYTE b) { return b == 0; }); };
  const size_t cut = static_cast<size_t>(e->m_nImageWidth[0]) * e->m_nImageHeight[0];

  // Read plates: the second vehicle's record, then the third's after a release.
  decide(3, 13);
  const Filed before = decide(4, 14);
  ASSERT_FALSE(before.car.empty());
  ASSERT_FALSE(before.plate.empty());
  ASSERT_FALSE(all_zero(e->m_pWorkImage1[0], cut));
  e->ReleaseDecisionBuffers(0);
  EXPECT_TRUE(all_zero(e->m_pWorkImage1[0], cut));
  EXPECT_TRUE(all_zero(e->m_pCarRows[0][0], 1024u * 960u));
  EXPECT_TRUE(all_zero(e->m_pFirstPlateInfo->ppPlateImage[0], cut));
  EXPECT_TRUE(all_zero(e->m_pFirstPlateInfo->ppSource[0], cut));
  const Filed after = decide(5, 15);
  EXPECT_EQ(after.car, before.car);
  EXPECT_EQ(after.plate, before.plate);
  EXPECT_EQ(after.plate_number, before.plate_number);
  EXPECT_EQ(after.plate_box, before.plate_box);

  // Unread plates the same way.
  decide(6, 16);
  const Filed unread = decide(7, 17);
  e->ReleaseDecisionBuffers(0);
  const Filed unread_after = decide(8, 18);
  EXPECT_EQ(unread_after.car, unread.car);
  EXPECT_EQ(unread_after.plate, unread.plate);
  EXPECT_EQ(unread_after.plate_box, unread.plate_box);
}
