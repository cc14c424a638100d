// The plate-result rules, the reason letters, the rounding helper and the test-car list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "decision/decision_station.h"
#include "plate_kinds.h"
#include "traffic_scene.h"

using decisiontest::DecisionStation;

namespace {

// Drives the engine's rule methods one at a time on hand-built records, without a whole decision
// around them. Settings, the plate record and the window's messages all live as long as the test,
// so a step that changes a setting leaves it changed for the steps after it.
class Rules : public ::testing::Test {
 protected:
  // The cut is 32 x 16, the size the misread, no-plate and part-plate calls below are given. The
  // engine gets the recording window's handle so that the notices the rules send can be counted
  // there.
  void SetUp() override {
    st.UseSizes(64, 48, 32, 16);
    e = &st.Make();
    e->SetMainWindow(main.hwnd());
  }
  // Fills the engine's own first-plate record, so a second call overwrites what the first
  // returned. The text field is cleared first: it supplies the terminator that memcpy leaves out
  // and removes the tail of a longer text before it. Fields other than text, kind and grey keep
  // their values.
  PlateWorkRecord* Plate(const char* text, int kind, int gray = 0) {
    PlateWorkRecord* p = e->m_pFirstPlateInfo;
    std::memset(p->szPlateText, 0, sizeof(p->szPlateText));
    std::memcpy(p->szPlateText, text, std::strlen(text));
    p->pl_attr = kind;
    p->nPlateGray = gray;
    return p;
  }
  // Builds a zeroed loop record, so whatever a test does not pass is 0. Index 3 is the one read
  // back with st.Record(0, 3), and trigger 23 is the number the refusal lines in the log must
  // name. Values are cut to a byte, so they must stay within 0 to 255.
  DtuInfoLoop Loop(char code, int speed, int truck, int size_class, int length = 0) {
    DtuInfoLoop r = {};
    r.cIndex = 3;
    r.cTriggerIndex = 23;
    r.cCode = code;
    r.cSpeed = static_cast<BYTE>(speed);
    r.cTruckFlag = static_cast<BYTE>(truck);
    r.cVehicleKind = static_cast<BYTE>(size_class);
    r.cLength = static_cast<BYTE>(length);
    return r;
  }
  // The same for the plain record. It takes no length, so the length column of a table has no
  // effect on rows that use it.
  DtuInfo Anpr(char code, int speed, int truck, int size_class) {
    DtuInfo r = {};
    r.cIndex = 3;
    r.cTriggerIndex = 23;
    r.cCode = code;
    r.cSpeed = static_cast<BYTE>(speed);
    r.cTruckFlag = static_cast<BYTE>(truck);
    r.cVehicleKind = static_cast<BYTE>(size_class);
    return r;
  }
  // ENFORCE_MODE is indexed from 0 but nCamLoopChasun counts from 1, so that setting must be at
  // least 1 here.
  void LaneMode(int mode) { st.set.ENFORCE_MODE[st.set.nCamLoopChasun[0] - 1] = mode; }

  // Declared before the station and so destroyed after it: the handle the engine holds outlives
  // the engine.
  tvtest::RecordingWindow main{"rules main window"};
  DecisionStation st;
  CViolationVehicle* e = nullptr;
};

// The texts are bytes: four for the region, two class digits, two for the syllable, four digits.
// Kind 19 has three class digits, which moves its syllable one byte on.
TEST_F(Rules, SyllablesArePlacedByPlateKind) {
  struct Case {
    const char* text;
    int kind;
    int soldier;
    int expected;
  };
  // The same syllable changes its result with the kind: 바 is refused for kind 0 and passed for
  // kind 1, and 가 the other way round. 하 is refused for kind 4 but passes for 5, 8, 15, 19 and -1.
  // Two plain letters in the syllable's place are refused.
  const Case cases[] = {
      {"서울02육3456", 0, 0, 1},   // kind 0 with character 4 '0' passes whatever its syllable
      {"서울12육3456", 8, 0, 0},   // military syllable refused before any kind table
      {"서울12육3456", 8, 1, 1},   // allowed in the soldier mode: last of the general table
      {"서울12가3456", 0, 0, 1},   {"서울12바3456", 0, 0, 0},  {"서울12바3456", 1, 0, 1},
      {"서울12가3456", 1, 0, 0},   {"서울12버3456", 4, 0, 1},  {"서울12하3456", 4, 0, 0},
      {"서울12하3456", 8, 0, 1},   {"서울12하3456", 5, 0, 1},  {"서울12하3456", 15, 0, 1},
      {"서울12하3456", -1, 0, 1},  {"서울123하4567", 19, 0, 1}, {"서울123바4567", 19, 0, 0},
      {"서울12xx3456", 2, 0, 0},
  };
  for (const Case& k : cases) {
    st.set.SOLDIER_MODE = k.soldier;
    EXPECT_EQ(e->CheckPlateSyllable(k.text, k.kind), k.expected) << k.text << " kind " << k.kind;
  }
  // A syllable of the deletion list gives 2 while the list's count covers it.
  std::memcpy(st.set.DELETE_PLATE_CHAR, "가허", 4);
  // The count is in syllables, not bytes. At 2 it reaches 허, the second entry; at 1 it covers 가
  // alone, so 허 falls through to the kind tables and passes; at 0 even 가 is not looked up.
  st.set.PLATE_CHAR_CNT = 2;
  EXPECT_EQ(e->CheckPlateSyllable("서울12허3456", 0), 2);
  st.set.PLATE_CHAR_CNT = 1;
  EXPECT_EQ(e->CheckPlateSyllable("서울12허3456", 0), 1);
  st.set.PLATE_CHAR_CNT = 0;
  EXPECT_EQ(e->CheckPlateSyllable("서울12가3456", 0), 1);

  // The result 3 needs both the class number 07 and a second argument of 1; changing either one
  // gives 1.
  EXPECT_EQ(CViolationVehicle::CheckBusPlateSyllable("서울07바1234", 1), 3);
  EXPECT_EQ(CViolationVehicle::CheckBusPlateSyllable("서울12바1234", 1), 1);
  EXPECT_EQ(CViolationVehicle::CheckBusPlateSyllable("서울07바1234", 0), 1);
}

// The plate generator draws only plates the rules accept: the usage letter of every kind
// is one its kind carries (the simulated stations' vehicles must not be refused as
// misreads), and no military letter outside the soldier mode. The scripted traffic of the
// simulated stations also keeps clear of the fixture's deletion list (배).
TEST_F(Rules, EveryGeneratedPlateTextPassesTheSyllableCheck) {
  st.set.SOLDIER_MODE = 0;
  // Without 배 on the list the loop below would prove nothing about keeping clear of it, so the
  // test stops here if the fixture changes.
  ASSERT_EQ(e->CheckPlateSyllable("서울12배3456", 1), 2) << "the fixture lists 배 for deletion";
  for (int i = 0; i < 400; ++i) {
    sim::TrafficVehicle v;
    v.truck = i % 3 == 0;
    v.plate_seed = static_cast<uint64_t>(1000 + i);
    const plategen::TrafficPlate p = plategen::PlateOfVehicle(v);
    const std::string text = plategen::PlateTextCp949(p.kind, p.content);
    EXPECT_EQ(e->CheckPlateSyllable(text.c_str(), p.kind), 1) << "vehicle plate seed " << v.plate_seed;
  }
  // The random contents below may well draw a listed syllable. With the list switched off, a
  // result other than 1 can come from the kind rules alone.
  st.set.PLATE_CHAR_CNT = 0;
  for (const plategen::PlateKind& k : plategen::PlateKinds()) {
    // A fixed seed for each kind repeats the same 400 texts on every run, so a refused example can
    // be reproduced.
    plategen::Rng rng(0x5EED00 + static_cast<uint64_t>(k.kind));
    int refused = 0;
    std::string example;
    for (int i = 0; i < 400; ++i) {
      const std::string text = plategen::PlateTextCp949(k.kind, plategen::RandomContent(k.kind, rng));
      if (e->CheckPlateSyllable(text.c_str(), k.kind) != 1) {
        // Refusals are counted and the last text kept, so a kind with a wrong letter gives one
        // failure instead of hundreds.
        ++refused;
        example = text;
      }
    }
    EXPECT_EQ(refused, 0) << "kind " << k.kind << ", e.g. " << example;
  }
}

// The scripted traffic's plates carry class numbers of their vehicle: the station sorts a
// car's plate as a car (size class 1) and a truck's as a truck (3 or 4), on loop and radar
// stations alike, whatever the plate seed.
TEST_F(Rules, ScriptedVehiclesPlatesCarryTheirVehiclesClassNumbers) {
  for (int i = 0; i < 2000; ++i) {
    sim::TrafficVehicle v;
    v.truck = i % 2 == 1;
    v.plate_seed = static_cast<uint64_t>(7 + 131 * i);
    const plategen::TrafficPlate p = plategen::PlateOfVehicle(v);
    const std::string text = plategen::PlateTextCp949(p.kind, p.content);
    // The loop call is also told whether the vehicle is a truck; the plain call below is not, and
    // must find the class from the plate alone.
    const int loop = e->ZoomLensControlOne_Loop(0, text.c_str(), p.kind, 150, 60, 0, v.truck ? 1 : 0);
    const int radar = e->ZoomLensControlOne(0, text.c_str(), p.kind, 150, 60, 0);
    if (v.truck) {
      EXPECT_TRUE(loop == 3 || loop == 4) << text << " seed " << v.plate_seed << ": " << loop;
      EXPECT_TRUE(radar == 3 || radar == 4) << text << " seed " << v.plate_seed << ": " << radar;
    } else {
      EXPECT_EQ(loop, 1) << text << " seed " << v.plate_seed;
      EXPECT_EQ(radar, 1) << text << " seed " << v.plate_seed;
    }
  }
}

// A result of 0 deletes the case and 1 lets it pass. bDeleteAttribute is indexed by plate kind and
// says whether that kind's deletions count towards DELETE_PLATE_NUM. The order matters: five
// uncounted deletions of kind 1 come first, and kind 0 must still get its full three, which shows
// that the uncounted ones use up nothing.
TEST_F(Rules, ListedSyllablesAreDeletedUpToTheCountOnlyWhenTheirKindCounts) {
  std::memcpy(st.set.DELETE_PLATE_CHAR, "허바", 4);
  st.set.PLATE_CHAR_CNT = 2;
  st.set.DELETE_PLATE_NUM = 3;
  st.set.bDeleteAttribute[0] = 1;
  st.set.bDeleteAttribute[1] = 0;
  DtuInfoLoop v = Loop('s', 90, 0, 1);
  // Kind 1 does not count: every such case is deleted.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(e->CheckBusPlateMisread_Loop(0, 0, &v, Plate("서울12바3456", 1), 32, 16), 0);
  // Kind 0 counts: the first three are deleted, then they pass.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(e->CheckBusPlateMisread_Loop(0, 0, &v, Plate("서울12허3456", 0), 32, 16), 0);
  EXPECT_EQ(e->CheckBusPlateMisread_Loop(0, 0, &v, Plate("서울12허3456", 0), 32, 16), 1);
  // A bus plate read on a bus-lane case is a misread; the record is marked.
  st.set.PLATE_CHAR_CNT = 0;
  // The list holds 바, so its count had to go to 0 first, or the list itself would delete this
  // plate. The record is opened so that the refusal has something to mark; the mark shows in the
  // station's record after PublishFailedRecord.
  ASSERT_TRUE(e->OpenViolationRecord(0, 13));
  DtuInfoLoop bus = Loop('e', 50, 0, 1);
  EXPECT_EQ(e->CheckBusPlateMisread_Loop(0, 0, &bus, Plate("서울07바1234", 1), 32, 16), 0);
  EXPECT_EQ(st.Record(0, 3).cPlateState, 'Z');  // published at the decision's end
  e->PublishFailedRecord(0);
  EXPECT_EQ(st.Record(0, 3).cPlateState, 'X');
  EXPECT_NE(st.SystemLog().find("버스인데 오인식 [서울07바1234]..."), std::string::npos);
}

TEST_F(Rules, TheClassAndTargetRules) {
  // The two limits differ so that the result tells which one was applied: 75 km/h is a violation
  // for a truck and none for a car.
  st.set.THIS_PROGRAM_KIND = 2;
  st.set.CAR_SPEED_LIMIT = 80;
  st.set.TRUCK_SPEED_LIMIT = 70;
  st.set.m_pLocalMemorySet->TRUCK_DIV_METER = 44;
  // Expected is the letter written through the code pointer and result is the return value; a
  // refusal is 'v' with 0. Lengths are in decimetres.
  struct Case {
    const char* name;
    bool loop;
    int lane_mode;
    char code;
    int speed, truck, size_class, length;
    const char* plate;
    char expected;
    int result;
    const char* line = nullptr;  // a length rule's refusal: its line names the vehicle
  };
  // Class 4 is held to the car limit: 85 is over 80, so 'S' becomes 's'. Class 3 is held to the
  // truck limit: 75 is over 70, so 's' becomes 'S'. Bus cases are refused from 75 dm on the loop
  // path, and the same 75 dm bus passes on the plain one.
  const Case cases[] = {
      {"bus 7.5 m, loop", true, 2, 'e', 50, 0, 1, 75, "서울12가3456", 'v', 0,
       "오인식으로 버스차량인 것 같다.삭제 [0]...75: vehicle of trigger 23 not filed"},
      {"bus 7.4 m, loop", true, 2, 'e', 50, 0, 1, 74, "서울12가3456", 'e', 1},
      {"bus 7.5 m, plain", false, 2, 'e', 50, 0, 1, 75, "서울12가3456", 'e', 1},
      {"truck class 4, loop: car limit", true, 1, 'S', 85, 1, 4, 60, "서울12가3456", 's', 1},
      {"short truck plate, loop", true, 1, 'S', 85, 1, 3, 40, "서울85가3456", 'v', 0,
       "차량 길이 이상_삭제(S) !!![0]_서울85가3456[40 < 44]: vehicle of trigger 23 not filed"},
      {"car read as truck", true, 1, 's', 75, 1, 3, 60, "서울85가3456", 'S', 1},
      {"slow car", true, 1, 's', 79, 0, 1, 40, "서울12가3456", 'v', 0},
      {"truck flag 0 on S", false, 1, 'S', 90, 0, 3, 0, "서울85가3456", 'v', 0},
      {"bus lane out of period, speeding", false, 1, 'e', 90, 0, 1, 0, "서울12가3456", 's', 1},
      {"shoulder", false, 4, 'd', 10, 0, 1, 0, "서울12가3456", 'd', 1},
      {"tail-gating on a speed lane", true, 1, 'c', 10, 0, 1, 0, "서울12가3456", 'v', 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LaneMode(k.lane_mode);
    // Both start at values no row expects, so a call that left either untouched would fail.
    char code = 0;
    int result = -1;
    if (k.loop) {
      DtuInfoLoop v = Loop(k.code, k.speed, k.truck, k.size_class, k.length);
      result = e->CheckVehicleLengthClassOne_Loop(0, 0, &v, &code, Plate(k.plate, 0));
    } else {
      DtuInfo v = Anpr(k.code, k.speed, k.truck, k.size_class);
      result = e->CheckVehicleClassTargetOne(0, 0, &v, &code, Plate(k.plate, 0));
    }
    EXPECT_EQ(code, k.expected);
    EXPECT_EQ(result, k.result);
    if (k.line != nullptr) EXPECT_NE(st.SystemLog().find(k.line), std::string::npos) << st.SystemLog();
  }
  // Two rows are refused for their length, yet the counter stands at 1, so it is not a total of
  // every refusal by length.
  EXPECT_EQ(st.view.Counters(0).nLengthRuleCount, 1);
  // The test mode's length rule: a class-4 car of 4.4 m or more is refused, by its trigger.
  st.set.QMWB_TEST_MODE = 1;
  // At 90 km/h on a speed lane this car passes the speed rule, which leaves its class 4 and its 50
  // dm as the grounds for refusal.
  LaneMode(1);
  char long_code = 0;
  DtuInfoLoop long_car = Loop('s', 90, 0, 4, 50);
  EXPECT_EQ(e->CheckVehicleLengthClassOne_Loop(0, 0, &long_car, &long_code, Plate("서울12가3456", 0)), 0);
  EXPECT_EQ(long_code, 'v');
  EXPECT_NE(st.SystemLog().find("4.9M 이상이면[0]...(s)90,0,50: vehicle of trigger 23 not filed"), std::string::npos)
      << st.SystemLog();
  st.set.QMWB_TEST_MODE = 0;
  // A red-light station takes every case as 's'.
  st.set.THIS_PROGRAM_KIND = 1;
  // The record below is the one the tail-gating row had refused on the same lane mode. The program
  // kind alone turns it into an accepted 's'.
  char code = 0;
  DtuInfoLoop v = Loop('c', 10, 0, 1);
  EXPECT_EQ(e->CheckVehicleLengthClassOne_Loop(0, 0, &v, &code, Plate("서울12가3456", 0)), 1);
  EXPECT_EQ(code, 's');
}

TEST_F(Rules, ThePlateSizeClassAndTheZoomStep) {
  struct Case {
    bool loop;
    const char* text;
    int kind, width, height, mode, truck;
    int expected;
  };
  // Neighbouring rows fix the width limits to the pixel: for kind 2 in mode 0, 191 wide gives
  // class 3 and 190 gives 4; for kind 3 the step lies between 170 and 171. A truck flag of 1 gives
  // class 3 even at 10 x 10. Three-digit class numbers have ranges of their own: 985 is class 3
  // but 998 is class 1.
  const Case cases[] = {
      {true, "서울12가3456", 12, 10, 10, 0, 0, 5},   {true, "서울75가3456", 0, 10, 10, 0, 0, 2},
      {true, "서울12가3456", 0, 10, 10, 0, 0, 1},    {true, "서울85가3456", 0, 10, 10, 0, 1, 3},
      {true, "서울85가3456", 2, 191, 86, 0, 0, 3},   {true, "서울85가3456", 2, 190, 86, 0, 0, 4},
      {true, "서울85가3456", 2, 181, 76, 1, 0, 3},   {false, "서울85가3456", 3, 171, 81, 0, 0, 3},
      {false, "서울85가3456", 3, 170, 81, 0, 0, 4},  {false, "서울750가4567", 19, 10, 10, 0, 0, 2},
      {false, "서울850가4567", 19, 10, 10, 0, 0, 4}, {false, "서울985가4567", 19, 10, 10, 0, 0, 3},
      {false, "서울012가4567", 19, 10, 10, 0, 0, 5}, {false, "서울075가4567", 19, 10, 10, 0, 0, 2},
      {false, "서울998가4567", 19, 10, 10, 0, 0, 1},
  };
  for (const Case& k : cases) {
    const int c = k.loop ? e->ZoomLensControlOne_Loop(0, k.text, k.kind, k.width, k.height, k.mode, k.truck)
                         : e->ZoomLensControlOne(0, k.text, k.kind, k.width, k.height, k.mode);
    EXPECT_EQ(c, k.expected) << k.text << " kind " << k.kind << " " << k.width << "x" << k.height;
  }

  // Zoom: the target is PLATE_AVERAGE_WIDTH (99 here); 10 pixels either way is no notice.
  st.set.m_pLocalMemorySet->PLATE_AVERAGE_WIDTH = 99;
  // Notice is the wParam expected with message 0x416, 0 standing for none. Cleared says whether
  // the call takes back the request in bZoomLensCheck.
  struct Zoom {
    int kind, width;
    WPARAM notice;
    bool cleared;
  };
  // Against the target of 99, 110 is 11 too wide and sends 156, while 109 is 10 too wide and sends
  // nothing. On the narrow side 88 sends 157 and 89 nothing. Kind 1 sends nothing even at 300 and
  // leaves the request standing for a later plate.
  const Zoom zooms[] = {{0, 110, 156, true}, {0, 109, 0, true}, {4, 88, 157, true},
                        {8, 89, 0, true},    {9, 210, 156, true}, {1, 300, 0, false}};
  for (const Zoom& z : zooms) {
    // The call clears the request for most of these kinds, so it is set again for every row.
    st.set.bZoomLensCheck[0] = 1;
    // The window keeps its messages from row to row. Comparing with the count before the call
    // stops an earlier notice from passing for this one.
    const size_t before156 = main.Matching(0x416, 156).size();
    const size_t before157 = main.Matching(0x416, 157).size();
    e->ZoomLensControlOne(0, "서울12가3456", z.kind, z.width, 40, 0);
    // The 156 notice is waited for, whereas 157 must already be there when the call returns.
    if (z.notice == 156) {
      EXPECT_TRUE(main.WaitFor(0x416, 156, 0, before156 + 1)) << z.width;
    }
    if (z.notice == 157) {
      EXPECT_EQ(main.Matching(0x416, 157).size(), before157 + 1) << z.width;
    }
    if (z.notice == 0) {
      EXPECT_EQ(main.Matching(0x416, 157).size(), before157) << z.width;
    }
    EXPECT_EQ(st.set.bZoomLensCheck[0], z.cleared ? 0 : 1) << z.kind;
  }
  // Two rows expect 156. The total catches a surplus one, which the rows without a notice do not
  // look for.
  EXPECT_EQ(main.Matching(0x416, 156).size(), 2u);
}

TEST_F(Rules, ADarkPlateIsOneBelowTheLimit) {
  st.set.m_pLocalMemorySet->DELETE_LOW_PLATE = 60;
  ASSERT_TRUE(e->OpenViolationRecord(0, 13));
  // A uniform fill makes the mean equal to the grey value itself, so 60 and 59 test the limit
  // exactly: 60 passes and 59 is refused.
  std::memset(e->m_pWorkBuffer[0], 60, 20 * 10);
  EXPECT_EQ(e->DeleteLowPlateGrayOne(0, 20, 10, 3), 1);
  std::memset(e->m_pWorkBuffer[0], 59, 20 * 10);
  EXPECT_EQ(e->DeleteLowPlateGrayOne(0, 20, 10, 3), 0);
  e->PublishFailedRecord(0);
  EXPECT_EQ(st.Record(0, 3).cPlateState, 'X');
  EXPECT_EQ(st.Record(0, 3).cSpeedOver, 'X');
  EXPECT_EQ(st.view.Counters(0).nDarkPlateCount, 1);
  // An empty plate area is refused as well, so there is no mean to take over zero pixels.
  EXPECT_EQ(e->DeleteLowPlateGrayOne(0, 0, 10, 3), 0);
  // The product of these sides, 10,000,000,000, does not fit a 32-bit int, so a size check that
  // multiplied plain ints could not be relied on.
  EXPECT_EQ(e->DeleteLowPlateGrayOne(0, 100000, 100000, 3), 0);  // larger than the buffer
}

TEST_F(Rules, NoPlateAndPartPlateReportToTheIrisAndMarkTheRecord) {
  ASSERT_TRUE(e->OpenViolationRecord(0, 13));
  DtuInfoLoop v = Loop('s', 90, 0, 1);
  // The third argument picks the state shown: 0 gives "No Plate" and 1, further down, "away
  // Plate".
  e->NotFoundPlateImage_Loop(0, 0, 0, &v, Plate("", -1), 32, 16, 1);
  EXPECT_TRUE(st.view.Saw("plate state", "No Plate"));
  EXPECT_TRUE(main.WaitFor(0x416, 255, 0));
  // Read without a call of PublishFailedRecord, which the misread test needs before its 'X' shows.
  EXPECT_EQ(st.Record(0, 3).cReason, 'X');
  EXPECT_NE(st.SystemLog().find("번호판이 없네요[0] ??? [s/90]_idx:3"), std::string::npos);
  e->NotFoundPlateImage_Loop(0, 0, 1, &v, Plate("", -1), 32, 16, 1);
  EXPECT_TRUE(st.view.Saw("plate state", "away Plate"));

  // Part plate: its grey goes to the iris as camera + grey x 65536.
  st.set.m_pLocalMemorySet->USED_PART_PLATE = 0;
  // Camera 0 leaves the low word empty, so the whole parameter is the grey value in the high word:
  // 77 x 65536 = 5046272.
  EXPECT_EQ(e->PlateNumberPartRecognize_Loop(0, 0, &v, Plate("서울12가34??", 0, 77), 32, 16, 0), 0);
  EXPECT_TRUE(main.WaitFor(0x416, 251, 77 * 65536));
  // The lock stays on to the end of the test. The three calls after it must add no message 251,
  // which the final count of one confirms.
  st.set.m_bIrisLock[0] = 1;
  EXPECT_EQ(e->PlateNumberPartRecognize_Loop(0, 0, &v, Plate("서울12가34??", 0, 78), 32, 16, 0), 0);
  // With part plates allowed, a plate whose four digits were read is accepted.
  st.set.m_pLocalMemorySet->USED_PART_PLATE = 1;
  EXPECT_EQ(e->PlateNumberPartRecognize_Loop(0, 0, &v, Plate("????12가3456", 0, 77), 32, 16, 0), 1);
  DtuInfoLoop truck = Loop('S', 90, 1, 3);
  // This differs from the accepted plate in two ways: the record is a truck's, and a class digit
  // is unread instead of the region. Its four last digits are read, but that does not save it.
  EXPECT_EQ(e->PlateNumberPartRecognize_Loop(0, 0, &truck, Plate("서울?2가3456", 0, 77), 32, 16, 0), 0);
  EXPECT_EQ(main.Matching(0x416, 251).size(), 1u);  // held while the iris is locked
}

// The text becomes part of a file name, so its separators must not act as a path. In "../../?/x"
// the three slashes and the question mark turn into X and the dots stay, giving "..X..XXXx".
TEST_F(Rules, PlateTextsInFileNamesStayInTheirFolder) {
  st.set.nFileSaveFlag = 1;
  st.set.m_pLocalMemorySet->BMP_SAVE = 2;
  std::strcpy(st.set.m_pLocalMemorySet->BMP_DIRECTORY, "d:/bmp");
  ASSERT_TRUE(platform::CreateDirectoryTree("d:/bmp"));
  DtuInfoLoop v = Loop('s', 90, 0, 1);
  e->PlateNumberPartRecognize_Loop(0, 0, &v, Plate("../../?/x", 0), 32, 16, 0);
  const auto days = platform::ListDirectory("d:/bmp", platform::ListKind::kFolders);
  // Asserted rather than expected, because the first element is used next and an empty list has
  // none.
  ASSERT_EQ(days.size(), 1u);
  const auto files = platform::ListDirectory("d:/bmp/" + days[0], platform::ListKind::kFiles);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(files[0].find("..X..XXXx"), std::string::npos) << files[0];
}

// CAR_LIST is the number of entries searched. 12가3456 takes 8 bytes, and the cleared array
// supplies its terminator.
TEST_F(Rules, TestCarsAreWholeTextsOfTheirRealSize) {
  st.set.CAR_LIST = 3;
  std::memset(st.set.CAR_NUMBER, 0, sizeof(st.set.CAR_NUMBER));
  std::memcpy(st.set.CAR_NUMBER[0], "12가3456", 8);
  std::memset(st.set.CAR_NUMBER[1], 'A', 20);  // a full entry without its terminator
  std::memcpy(st.set.CAR_NUMBER[2], "34나5678", 8);
  // The region 전국 in front of a listed number is ignored, but 서울 is not and makes the text a
  // different one. A number one digit short does not match either. Finding the third entry shows
  // that the search gets past the unterminated second one.
  EXPECT_EQ(e->FindRegisteredTestCar("전국12가3456"), 1);
  EXPECT_EQ(e->FindRegisteredTestCar("12가3456"), 1);
  EXPECT_EQ(e->FindRegisteredTestCar("12가345"), 0);
  EXPECT_EQ(e->FindRegisteredTestCar("서울34나5678"), 0);
  EXPECT_EQ(e->FindRegisteredTestCar("34나5678"), 1);
  EXPECT_EQ(e->FindRegisteredTestCar(""), 0);
  char full[16];
  std::memset(full, 'A', 16);  // a text without its terminator
  // All 16 characters equal the start of the second entry, which goes on to 20. Matching on the
  // common part would wrongly find it, and reading on for a terminator would leave the array.
  EXPECT_EQ(e->FindRegisteredTestCar(full), 0);
}

TEST(RoundValue, KeepsTheFractionForTheCallerToTruncate) {
  // One is added away from zero from a fraction of one half upwards, but below zero only beyond
  // one half. Truncated, 2.5 becomes 3 through 3.5, -2.5 becomes -2 unchanged, and -2.6 becomes -3
  // through -3.6.
  const double cases[][2] = {{2.5, 3.5}, {2.4, 2.4}, {-2.5, -2.5}, {-2.6, -3.6}, {0.0, 0.0}, {0.5, 1.5}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(CViolationVehicle::RoundValue(c[0]), c[1]) << c[0];
  EXPECT_EQ(static_cast<int>(CViolationVehicle::RoundValue(2.5)), 3);
  EXPECT_EQ(static_cast<int>(CViolationVehicle::RoundValue(-2.5)), -2);
  EXPECT_EQ(static_cast<int>(CViolationVehicle::RoundValue(-2.6)), -3);
}

// ---------------------------------------------------------------------------------------
// Reason letters

TEST_F(Rules, ReasonLettersByLaneKindSpeedTruckAndLamp) {
  // Here the truck limit is the higher one, so a truck at 80 must give 'I': judged by the car
  // limit it would be a violation.
  st.set.CAR_SPEED_LIMIT = 80;
  st.set.TRUCK_SPEED_LIMIT = 90;
  st.set.TEST_CAR_INFO_USED = 1;
  // K to lane go into the record, bus_state to virtual_test into the station's settings, and anpr
  // picks the record type and with it the method. An expected 'I' means that the case is no
  // violation.
  struct Case {
    const char* name;
    int K, v, T, L, lane;
    int bus_state, operation, night, lamp_select, green, virtual_test;
    bool anpr;
    int test_car;
    char expected;
  };
  const Case cases[] = {
      {"speed lane at the limit", 1, 80, 0, 0, 1, 0, 0, 0, 0, 0, 0, false, 0, 's'},
      {"speed lane one below", 1, 79, 0, 0, 1, 0, 0, 0, 0, 0, 0, false, 0, 'I'},
      {"truck at the car limit", 1, 80, 1, 0, 1, 0, 0, 0, 0, 0, 0, false, 0, 'I'},
      {"truck at its limit", 1, 90, 1, 0, 1, 0, 0, 0, 0, 0, 0, false, 0, 'S'},
      {"truck flag 2", 1, 200, 2, 0, 1, 0, 0, 0, 0, 0, 0, false, 0, 'I'},
      {"bus lane outside the period", 2, 90, 0, 0, 2, 3, 0, 0, 0, 0, 0, false, 0, 's'},
      {"bus lane in the period, lane 1", 2, 10, 0, 0, 1, 2, 0, 0, 0, 0, 0, false, 0, 'e'},
      {"bus lane in the period, lane 2", 2, 10, 0, 0, 2, 2, 0, 0, 0, 0, 0, false, 0, 'I'},
      {"bus lane, inspection", 2, 10, 0, 0, 2, 2, 1, 0, 0, 0, 0, false, 0, 'e'},
      {"kind 4", 4, 10, 0, 0, 1, 0, 0, 0, 0, 0, 0, false, 0, 'V'},
      {"signal at night, left arrow", 5, 90, 0, 4, 1, 0, 0, 1, 1, 0, 0, false, 0, 'V'},
      {"signal at night, yellow", 5, 90, 0, 2, 1, 0, 0, 1, 1, 0, 0, false, 0, 's'},
      {"signal at night, select 0, red", 5, 90, 0, 1, 1, 0, 0, 1, 0, 0, 0, false, 0, 'V'},
      {"signal by day, green lamp rule, lamps off", 5, 80, 0, 0, 1, 0, 0, 0, 0, 1, 0, false, 0, 's'},
      {"the same under a virtual test", 5, 80, 0, 0, 1, 0, 0, 0, 0, 1, 1, false, 0, 'V'},
      {"a test car under a virtual test", 5, 80, 0, 0, 1, 0, 0, 0, 0, 1, 1, true, 1, 'I'},
      {"shoulder", 8, 10, 0, 0, 1, 0, 0, 0, 0, 0, 0, false, 0, 'd'},
      {"tail-gating", 16, 10, 0, 0, 1, 0, 0, 0, 0, 0, 0, false, 0, 'c'},
      {"kind 6", 6, 200, 0, 0, 1, 0, 0, 0, 0, 0, 0, false, 0, 'I'},
      {"kind 3 is never asked", 3, 200, 0, 0, 1, 0, 0, 0, 0, 0, 0, false, 0, 'I'},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Every setting a row names is written again, so the rows do not depend on their order.
    st.set.nBusLaneState = k.bus_state;
    st.set.OPERATION_MODE = k.operation;
    st.set.nNightMode[0] = k.night;
    st.set.m_pLocalMemorySet->LAMP_ENF_SELECT = k.lamp_select;
    st.set.m_pLocalMemorySet->ENF_GREEN_LAMP = k.green;
    st.set.m_bVirtualSignalTest[0] = k.virtual_test;
    if (k.anpr) {
      DtuInfo r = {};
      r.cEnforceKind = static_cast<BYTE>(k.K);
      r.cSpeed = static_cast<BYTE>(k.v);
      r.cTruckFlag = static_cast<BYTE>(k.T);
      r.cLampState = static_cast<BYTE>(k.L);
      r.cLane = static_cast<BYTE>(k.lane);
      // The letter comes back in the record's cCode, which started at 0. This call takes the
      // test-car flag; the loop call has no such argument, so test_car counts in the anpr rows
      // alone.
      e->DecideViolationReasonOne(0, &r, k.test_car);
      EXPECT_EQ(r.cCode, k.expected);
    } else {
      DtuInfoLoop r = {};
      r.cEnforceKind = static_cast<BYTE>(k.K);
      r.cSpeed = static_cast<BYTE>(k.v);
      r.cTruckFlag = static_cast<BYTE>(k.T);
      r.cLampState = static_cast<BYTE>(k.L);
      r.cLane = static_cast<BYTE>(k.lane);
      e->DecideViolationReasonOne_Loop(0, &r);
      EXPECT_EQ(r.cCode, k.expected);
    }
  }
}

}  // namespace
