// The plate calls: the search area, the enlargement, the recogniser's view of the cut,
// the result mapped back, failures of the recogniser, and the bilinear enlargement.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "decision/decision_station.h"
#include "services/matrix.h"

using decisiontest::DecisionStation;
using decisiontest::ScriptedRecognizer;

namespace {

class PlateCalls : public ::testing::Test {
 protected:
  // Camera one with a 400 x 200 cut at (100, 50) of a 640 x 480 frame.
  void Build(int plus = 0) {
    st.UseSizes(640, 480, 400, 200, 100, 50);
    st.set.m_pLocalMemorySet->PLUS_LANE1_1 = plus;
    st.set.SEEK_PLATE_LEFT[0][0] = 150;
    st.set.SEEK_PLATE_TOP[0][0] = 100;
    st.set.SEEK_PLATE_RIGHT[0][0] = 450;
    st.set.SEEK_PLATE_BOTTOM[0][0] = 230;
    e = &st.Make();
    ASSERT_TRUE(st.Insert(0, 2, 'C', 0, 12));
    for (int i = 0; i < 400 * 200; ++i) e->m_pWorkImage1[0][i] = static_cast<BYTE>(i % 251);
  }
  ScriptedRecognizer::Result Box131() {
    ScriptedRecognizer::Result r;
    r.text = "서울12가3456";
    r.kind = 0;
    r.plate = {131, 40, 262, 80};
    r.chars = {131, 10, 200, 20};
    return r;
  }
  DecisionStation st;
  CViolationVehicle* e = nullptr;
};

TEST_F(PlateCalls, AnEnlargedCutReachesTheRecogniserAndItsBoxesComeBackAtCutSize) {
  Build(3);
  st.recognizer.script = {Box131()};
  e->FirstPlateEnfAnprProc(2, 0, 1);
  ASSERT_EQ(st.recognizer.seen.size(), 1u);
  // 3 gives the float factor 1.2999999523: 519 x 259, not 520 x 260.
  EXPECT_EQ(st.recognizer.seen[0].width, 519);
  EXPECT_EQ(st.recognizer.seen[0].height, 259);
  EXPECT_EQ(st.recognizer.seen[0].search.x0, 64);  // 50 x 1.3, truncated
  EXPECT_EQ(st.recognizer.seen[0].search.x1, 454);
  EXPECT_EQ(st.recognizer.seen[0].instance, 0);
  PlateWorkRecord* r = e->m_pFirstPlateInfo;
  EXPECT_EQ(r->rcPlate.x0, 100);  // 131 / 1.2999999523
  EXPECT_EQ(r->rcPlate.x1, 201);
  EXPECT_EQ(r->rcChars.x0, 100);
  EXPECT_EQ(r->rcSearch.x0, 50);  // the unenlarged search area again
  EXPECT_EQ(r->rcSearch.y0, 50);
  EXPECT_EQ(r->rcSearch.x1, 350);
  EXPECT_EQ(r->rcSearch.y1, 180);
  EXPECT_STREQ(r->szPlateText, "서울12가3456");
  // Afterwards the source rows hold the unenlarged cut, each pixel at its own place.
  EXPECT_EQ(r->ppSource[0][0], e->m_pWorkImage1[0][0]);
  EXPECT_EQ(r->ppSource[0][1], e->m_pWorkImage1[0][1]);
  EXPECT_EQ(r->ppSource[5][399], e->m_pWorkImage1[0][5 * 400 + 399]);
  EXPECT_EQ(r->ppSource[199][399], e->m_pWorkImage1[0][199 * 400 + 399]);
  // The search area and the plate box are drawn.
  EXPECT_EQ(st.view.Count("first area"), 1);
  EXPECT_EQ(st.view.Count("first box"), 1);
}

TEST(PlateCallsAtCutSize, ModeZeroAndAZeroSettingReadTheCutAtItsSize) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    DecisionStation fresh;
    fresh.UseSizes(640, 480, 400, 200, 100, 50);
    fresh.set.m_pLocalMemorySet->PLUS_LANE1_1 = mode == 0 ? 3 : 0;
    CViolationVehicle& eng = fresh.Make();
    ASSERT_TRUE(fresh.Insert(0, 2, 'C', 0, 12));
    ScriptedRecognizer::Result box;
    box.plate = {131, 40, 262, 80};
    fresh.recognizer.script = {box};
    eng.FirstPlateEnfAnprProc(2, 0, mode);
    EXPECT_EQ(fresh.recognizer.seen[0].width, 400);
    EXPECT_EQ(fresh.recognizer.seen[0].height, 200);
    EXPECT_EQ(eng.m_pFirstPlateInfo->rcPlate.x0, 131);
  }
}

TEST_F(PlateCalls, AnEnlargementAboveWhatTheRecordHoldsIsTakenAsThreeTenths) {
  Build(5);  // factor 1.5: more than the 1.3 x cut the source rows hold
  st.recognizer.script = {Box131()};
  e->FirstPlateEnfAnprProc(2, 0, 1);
  EXPECT_EQ(st.recognizer.seen[0].width, 519);  // 1.3 x 400
  EXPECT_EQ(e->m_pFirstPlateInfo->rcPlate.x0, 100);
  EXPECT_NE(st.SystemLog().find("enlargement 5 taken as 3"), std::string::npos);
}

TEST_F(PlateCalls, ARecogniserFailureIsCountedAndLoggedAndTheCallGoesOn) {
  Build();
  ScriptedRecognizer::Result fail;
  fail.fail = true;
  st.recognizer.script = {fail};
  const int before = st.set.nAnprCheckCnt;
  e->FirstPlateEnfAnprProc(2, 0, 0);
  EXPECT_EQ(st.set.nAnprCheckCnt, before + 1);
  EXPECT_NE(st.SystemLog().find("ERROR: First Plate ENF ANPR proc.[tesk prof.] [0]"), std::string::npos);
  EXPECT_EQ(e->m_pFirstPlateInfo->pl_attr, -1);
  EXPECT_EQ(st.view.Count("first area"), 1);
}

// A read that finds no plate leaves the reader's default plate size (156 x 78) and no
// picture: the record's plate image is then blank, not the plate of the vehicle before.
TEST_F(PlateCalls, AReadWithoutAPlateLeavesABlankPlateImageNotTheLastVehiclesPlate) {
  Build();
  ScriptedRecognizer::Result read = Box131();
  read.plate_w = 156;
  read.plate_h = 78;
  read.plate_fill = 200;
  ScriptedRecognizer::Result none;
  none.found = 0;
  none.plate_w = 156;
  none.plate_h = 78;
  st.recognizer.script = {read, none, read};
  PlateWorkRecord* r = e->m_pFirstPlateInfo;
  e->FirstPlateEnfAnprProc(2, 0, 0);
  EXPECT_EQ(r->ppPlateImage[77][155], 200);
  e->FirstPlateEnfAnprProc(2, 0, 0);
  int lit = 0;
  for (int y = 0; y < 78; ++y)
    for (int x = 0; x < 156; ++x) lit += r->ppPlateImage[y][x] != 0;
  EXPECT_EQ(lit, 0);
  // A plate read again fills it again.
  e->FirstPlateEnfAnprProc(2, 0, 0);
  EXPECT_EQ(r->ppPlateImage[0][0], 200);
  EXPECT_EQ(r->ppPlateImage[77][155], 200);
}

TEST_F(PlateCalls, TheSecondSearchAreaIsDrawnOnlyForTheAnalysisView) {
  Build();
  ASSERT_TRUE(st.Insert(0, 3, 'V', 0, 13));
  e->SecondPlateEnfAnprProc(3, 0, 1);
  EXPECT_EQ(st.view.Count("second area"), 0);
  st.set.m_pLocalMemorySet->ANAYSIS_VIEW = 1;
  e->SecondPlateEnfAnprProc(3, 0, 1);
  EXPECT_EQ(st.view.Count("second area"), 1);
  e->FirstPlateEnfAnprProcAlt(2, 0, 1);
  EXPECT_EQ(st.view.Count("first area"), 1);
  EXPECT_EQ(st.view.Count("first box"), 0);
}

TEST_F(PlateCalls, TheRegionSetUpResetsTheRecordAndKeepsANegativeEdge) {
  Build();
  st.set.SEEK_PLATE_LEFT[2][0] = 40;  // left of the cut
  PlateWorkRecord* r = e->m_pFirstPlateInfo;
  r->nFound = 2;
  r->pl_attr = 4;
  std::strcpy(r->szPlateText, "x");
  e->SetRecogRegionFirstPlateAltOne(0, 400, 200);
  EXPECT_EQ(r->nFound, 0);
  EXPECT_EQ(r->pl_attr, -1);
  EXPECT_EQ(r->szPlateText[0], '\0');
  EXPECT_EQ(r->rcSearch.x0, -60);
  EXPECT_EQ(r->nRefPlateWidth, st.set.m_pLocalMemorySet->PLATE_AVERAGE_WIDTH);
  EXPECT_EQ(e->m_RecogParams[0].nMaxCand, 5);
}

TEST(ResizePlateImageBilinear, InterpolatesAndReadsBlackBeyondTheRectangle) {
  BYTE** src = cmatrix(8, 8);
  BYTE** out = cmatrix(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) src[y][x] = static_cast<BYTE>(x * 10 + 100);
  // Doubling two pixels: the half-way pixel mixes them, the last one mixes with the black
  // column just right of the rectangle.
  CViolationVehicle::ResizePlateImageBilinear(0, 0, 2, 1, src, 4, 2, out);
  EXPECT_EQ(out[0][0], 100);
  EXPECT_EQ(out[0][1], 105);
  EXPECT_EQ(out[0][2], 110);
  EXPECT_EQ(out[0][3], 55);
  EXPECT_EQ(out[1][0], 50);  // the row below is black too
  EXPECT_EQ(src[0][2], 0);
  EXPECT_EQ(src[1][0], 0);
  // The same size copies.
  for (int x = 0; x < 8; ++x) src[3][x] = static_cast<BYTE>(x);
  CViolationVehicle::ResizePlateImageBilinear(0, 3, 6, 4, src, 6, 1, out);
  for (int x = 0; x < 6; ++x) EXPECT_EQ(out[0][x], x);
  free_cmatrix(src);
  free_cmatrix(out);
}

}  // namespace
