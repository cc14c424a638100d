// Recogniser A's character stages and the number-area localiser: votes, the region
// tables, the row layout cut-off, the number-box checks and the localiser's rows.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "plate/box_locators.h"
#include "plate/plate_params.h"
#include "plate/plate_recog_a.h"
#include "plate/recog_a_read.h"

namespace {

using namespace plate;

TEST(VoteCharacterLabels, MajorityBelowTheCutoffThenTheSurestEntry) {
  struct Case {
    const char* labels;
    float scores[7];
    uint8_t expected;
  } cases[] = {
      // A score exactly at the cut-off takes no part and fails the final test.
      {"1111111", {0.75f, 0.75f, 0.75f, 0.75f, 0.75f, 0.75f, 0.75f}, 0},
      {"1111111", {0.74f, 0.75f, 0.75f, 0.75f, 0.75f, 0.75f, 0.75f}, '1'},
      // Two labels with two entries each: the one with the surer entry wins.
      {"12\0\0\0" "12", {0.5f, 0.4f, 1.0f, 1.0f, 1.0f, 0.6f, 0.7f}, '2'},
      // Equal scores: the earlier entry.
      {"21\0\0\0" "12", {0.4f, 0.4f, 1.0f, 1.0f, 1.0f, 0.6f, 0.6f}, '2'},
      // No entry: nothing.
      {"\0\0\0\0\0\0\0", {1, 1, 1, 1, 1, 1, 1}, 0},
      // The majority decides before the scores do.
      {"3334444", {0.7f, 0.7f, 0.7f, 0.1f, 0.7f, 0.8f, 0.8f}, '3'},
  };
  for (const Case& c : cases) {
    uint8_t labels[7];
    std::memcpy(labels, c.labels, 7);
    EXPECT_EQ(VoteCharacterLabels(0, 0, 7, labels, c.scores, 0.75f), c.expected) << c.labels;
  }
}

TEST(TwoRowRegionName, AcceptedPairsAndTheCorrectionsOfEachKind) {
  struct Case {
    char first, second;
    int kind;
    const char* text;
  } cases[] = {
      {'a', 'b', 12, "서울"}, {'e', 'j', 10, "인천"}, {'e', 'j', 12, "인천"}, {'q', 'k', 10, "세종"},
      {'q', 'k', 12, "    "}, {'t', 'u', 10, "세종"}, {'t', 'u', 12, "    "}, {'c', 'h', 12, "강원"},
      {'n', 'j', 10, "부산"}, {'n', 'a', 10, "부산"}, {'n', 'j', 12, "    "}, {'i', 'p', 10, "대구"},
      {'b', 'o', 12, "울산"}, {'q', 'm', 12, "제주"}, {0, 'b', 10, "    "},  {'a', 'c', 12, "    "},
  };
  for (const Case& c : cases) {
    char text[5] = {};
    TwoRowRegionName(static_cast<uint8_t>(c.first), static_cast<uint8_t>(c.second), c.kind, text);
    EXPECT_EQ(std::string(text, 4), c.text) << c.first << c.second << " kind " << c.kind;
  }
}

TEST(RowLayoutRegion, TextAndClassOfTheLabels) {
  struct Case {
    char label;
    const char* text;
    int cls;
  } cases[] = {{'0', "a   ", 2}, {'a', "a   ", 1}, {'D', "인천", 3}, {'2', "인천", 2}, {'d', "인천", 1},
               {'B', "서울", 3}, {'l', "부산", 1}, {'t', "대구", 2}, {'s', "세종", 2}, {'?', "    ", 0},
               {'x', "    ", 2}};
  for (const Case& c : cases) {
    char text[5] = {};
    EXPECT_EQ(RowLayoutRegion(static_cast<uint8_t>(c.label), text), c.cls) << c.label;
    EXPECT_EQ(std::string(text, 4), c.text) << c.label;
  }
}

class Stages : public ::testing::Test {
 protected:
  void SetUp() override {
    recog = std::make_unique<CPlateRecogA>();
    recog->SetUp();
    recog->SelectNumberLocaliser(0);
  }
  // A model of one prototype with the label.
  static std::unique_ptr<CMeshModel> OnePrototype(const std::vector<uint8_t>& vector, char label) {
    auto m = std::make_unique<CMeshModel>();
    m->Build(0, 1, static_cast<int>(vector.size()), &label, vector.data());
    return m;
  }
  std::unique_ptr<CPlateRecogA> recog;
};

TEST_F(Stages, ARowLayoutAtDistance30StandsAndFartherIsUnread) {
  CCharBoxLocator* loc = recog->m_activeLocaliser;
  loc->m_workW = 100;
  for (auto& level : loc->m_levels) level.rowFound = 0;
  loc->m_levels[0].rowFound = 1;
  loc->m_levels[0].row = {10, 5, 90, 30};
  recog->m_currentKind = 0;
  recog->m_rowCounts[0] = 2;
  const std::vector<uint8_t> row(8, 10);
  std::memcpy(recog->m_rowVectors[0], row.data(), 8);
  struct Case {
    int d0, d1;
    uint8_t expected;
  } cases[] = {{30, 0, '0'}, {30, 1, '?'}, {21, 21, '0'}, {21, 22, '?'}};
  for (const Case& c : cases) {
    std::vector<uint8_t> proto = row;
    proto[0] = static_cast<uint8_t>(10 + c.d0);
    proto[5] = static_cast<uint8_t>(10 + c.d1);
    recog->m_rfModels[1] = OnePrototype(proto, '0');
    recog->ClassifyRowLayouts();
    EXPECT_EQ(recog->m_rowLabels[0], c.expected) << c.d0 << " " << c.d1;
  }
  // A row that starts too far right is no region row.
  loc->m_levels[0].row = {30, 5, 95, 30};
  std::vector<uint8_t> proto = row;
  recog->m_rfModels[1] = OnePrototype(proto, '0');
  recog->ClassifyRowLayouts();
  EXPECT_EQ(recog->m_rowLabels[0], '?');
}

TEST_F(Stages, CheckNumberRectAgainstModel) {
  CCharBoxLocator* loc = recog->m_activeLocaliser;
  const PixelRect row{0, 0, 40, 30};
  const PixelRect rects[3] = {{0, 0, 20, 30}, {37, 0, 40, 30}, {50, 0, 60, 30}};  // e3 = 17
  loc->m_kind = 4;
  EXPECT_EQ(loc->CheckNumberRectAgainstModel(0, row, 2, rects), 0);
  loc->m_kind = 6;
  EXPECT_EQ(loc->CheckNumberRectAgainstModel(0, row, 2, rects), 1);
  EXPECT_EQ(loc->CheckNumberRectAgainstModel(0, row, 3, rects), 0);
  const PixelRect fitting[2] = {{0, 0, 20, 30}, {20, 0, 40, 30}};
  loc->m_kind = 4;
  EXPECT_EQ(loc->CheckNumberRectAgainstModel(0, row, 2, fitting), 1);
}

TEST_F(Stages, EdgeRegionsAreClippedOnOddKindsAndTheLastFragmentIsDropped) {
  CCharBoxLocator* loc = recog->m_activeLocaliser;
  for (int parity : {1, 0}) {
    loc->m_workW = 100;
    loc->m_workH = 60;
    loc->m_kind = parity ? 1 : 0;
    loc->m_parity = parity;
    loc->m_rightMargin = 12;
    for (int i = 0; i < CCharBoxLocator::kLevels; ++i) {
      Rows img = loc->m_levelImages[static_cast<size_t>(i)].rows();
      for (int y = 0; y < 60; ++y) std::memset(img[y], 0, 100);
      for (int y = 22; y < 37; ++y)
        for (int x = 75; x < 100; ++x) img[y][x] = 255;  // 24 x 15 after the border is cleared
      for (int y = 40; y < 44; ++y)
        for (int x = 93; x < 97; ++x) img[y][x] = 255;  // a right-edge fragment
      for (int y = 48; y < 52; ++y)
        for (int x = 93; x < 97; ++x) img[y][x] = 255;  // and a later one
    }
    loc->CleanAndLabelLevels();
    const auto& level = loc->m_levels[0];
    ASSERT_EQ(level.regionCount, 2) << parity;
    EXPECT_EQ(level.regions[0].x1 - level.regions[0].x0, parity ? 20 : 24);
    EXPECT_EQ(level.regions[1].y0, 40);  // the later fragment is the one removed
  }
}

TEST_F(Stages, ARowIsCutAt97PixelsAndTheKind12RegionRowAt161) {
  // The kind-12 region row (large plate) keeps its two far-apart syllables; a row wider
  // than the cap loses the segments that reach beyond it. Other kinds' rows lose the
  // segments that start beyond the cap; one that starts inside it (a region row's second
  // class digit in a wide face) stays whole and the row reaches its end.
  struct Case {
    int kind;
    int last_left;
    int last_right;
    PixelRect row;
    int count;
  };
  const Case cases[] = {
      {0, 80, 100, {5, 5, 100, 30}, 3},    // inside the cap
      {0, 84, 106, {5, 5, 106, 30}, 3},    // starts inside, crosses it: kept whole
      {0, 103, 120, {5, 5, 102, 30}, 2},   // starts beyond it: dropped, cut to 97
      {12, 65, 103, {5, 5, 103, 30}, 3},   // kept whole
      {12, 112, 150, {5, 5, 150, 30}, 3},  // far-apart syllables: kept whole
      {12, 132, 170, {5, 5, 166, 30}, 2},  // 165 wide: cut to 161
  };
  CCharBoxLocator* loc = recog->m_activeLocaliser;
  for (const Case& c : cases) {
    loc->m_kind = c.kind;
    loc->m_rowList->SetBoundRect({2, 1, 200, 100});
    auto& level = loc->m_levels[0];
    level.segments[0] = {5, 5, 25, 30};
    level.segments[1] = {35, 5, 55, 30};
    level.segments[2] = {c.last_left, 5, c.last_right, 30};
    level.segmentCount = 3;
    loc->BuildRowBoxes(0);
    EXPECT_EQ(level.row, c.row) << c.kind << " " << c.last_right;
    EXPECT_EQ(level.segmentCount, c.count) << c.kind << " " << c.last_right;
    if (c.count == 2 && c.kind == 12) {
      EXPECT_EQ(level.segments[2].x1, 100);
    }
  }
}

TEST_F(Stages, AStackedRegionSplitsAtItsEmptiestMiddleRow) {
  CCharBoxLocator* loc = recog->m_activeLocaliser;
  loc->m_workW = 60;
  loc->m_workH = 60;
  for (int i = 0; i < CCharBoxLocator::kLevels; ++i) {
    auto& level = loc->m_levels[static_cast<size_t>(i)];
    level.row = i == 0 ? PixelRect{10, 5, 30, 45} : PixelRect{10, 5, 26, 45};  // 20 x 40, or 16 x 40
    Rows img = loc->m_levelImages[static_cast<size_t>(i)].rows();
    for (int y = 0; y < 60; ++y) std::memset(img[y], 0, 60);
    for (int y = 5; y < 45; ++y)
      for (int x = 10; x < 30; ++x) img[y][x] = (y == 26 && x % 4) ? 0 : 255;  // row 26 is the emptiest
  }
  PixelRect first[7], second[7];
  int first_flags[7], second_flags[7];
  EXPECT_EQ(loc->LocateRegionSyllables10(first, second, first_flags, second_flags), 1);
  EXPECT_EQ(first_flags[0], 1);
  EXPECT_EQ(first[0].y1, 26);
  EXPECT_EQ(second[0].y0, 28);
  EXPECT_EQ(first_flags[1], 0);
}

TEST_F(Stages, ARejectedRegionNameLeavesNoFirstSyllable) {
  CCharBoxLocator* loc = recog->m_activeLocaliser;
  loc->m_workW = 150;
  loc->m_workH = 40;
  for (auto& level : loc->m_levels) {
    level.rowFound = 1;
    level.row = {10, 5, 110, 30};
    level.segments[0] = {10, 5, 30, 30};  // the name would end here: narrower than 0.15 x 210
    level.segments[1] = {80, 5, 95, 30};
    level.segmentCount = 2;
  }
  uint8_t labels[7];
  std::memset(labels, 'a', 7);
  const int found = loc->LocateNumberBoxes(1, recog->m_digitBoxes[0], recog->m_digitBoxes[1], recog->m_digitFlags,
                                           labels, recog->m_nameBoxes, recog->m_firstSyllableBoxes,
                                           recog->m_secondSyllableBoxes, recog->m_nameFlags,
                                           recog->m_firstSyllableFlags);
  (void)found;
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(recog->m_nameFlags[i], 0);
    EXPECT_EQ(recog->m_firstSyllableFlags[i], 0);
  }
}

// The upper row of a plate with a one-digit region number: the name (two syllables) and
// a thin '1', ending at 61 % of the area's width. Level 0 saw one digit; level 1 saw
// two (its row reaches 80 %).
void OneDigitRow(CCharBoxLocator* loc, uint8_t* labels) {
  loc->m_workW = 127;
  loc->m_workH = 40;
  loc->m_winningLevel = 0;
  for (auto& level : loc->m_levels) level.rowFound = 0;
  auto& one = loc->m_levels[0];
  one.rowFound = 1;
  one.row = {8, 9, 79, 32};
  one.segments[0] = {8, 9, 30, 30};
  one.segments[1] = {34, 10, 56, 31};
  one.segments[2] = {69, 11, 79, 32};
  one.segmentCount = 3;
  auto& two = loc->m_levels[1];
  two.rowFound = 1;
  two.row = {8, 9, 101, 32};
  two.segments[0] = {8, 9, 30, 30};
  two.segments[1] = {34, 10, 56, 31};
  two.segments[2] = {62, 11, 79, 32};
  two.segments[3] = {83, 11, 101, 32};
  two.segmentCount = 4;
  std::memset(labels, '?', 7);
  labels[0] = 'a';
  labels[1] = '0';
}

TEST_F(Stages, AOneDigitRegionRowKeepsItsLabelAndItsThinDigit) {
  CCharBoxLocator* loc = recog->m_activeLocaliser;
  uint8_t labels[7];
  OneDigitRow(loc, labels);
  // The extent check: a one-digit row ends between 55 and 70 % of the width.
  loc->CheckRowExtent(labels);
  EXPECT_EQ(labels[0], 'a');
  EXPECT_EQ(labels[1], '0');
  uint8_t checked[7];
  std::memset(checked, '?', 7);
  checked[0] = '0';  // two digits cannot end at 61 %
  checked[1] = 'a';  // nor one digit at 80 %
  loc->CheckRowExtent(checked);
  EXPECT_EQ(checked[0], '?');
  EXPECT_EQ(checked[1], '?');

  // Mode 1 takes the name and the digit from the one-digit level only.
  labels[1] = '0';
  loc->LocateNumberBoxes(1, recog->m_digitBoxes[0], recog->m_digitBoxes[1], recog->m_digitFlags, labels,
                         recog->m_nameBoxes, recog->m_firstSyllableBoxes, recog->m_secondSyllableBoxes,
                         recog->m_nameFlags, recog->m_firstSyllableFlags);
  EXPECT_EQ(recog->m_nameFlags[0], 1);
  EXPECT_EQ(recog->m_nameBoxes[0].x1, 56);  // both syllables, not the first alone
  ASSERT_EQ(recog->m_digitFlags[0], 1);
  const PixelRect& d = recog->m_digitBoxes[0][0];
  EXPECT_LE(d.x0, 69);
  EXPECT_GE(d.x1, 79);
  EXPECT_NEAR((d.x0 + d.x1) / 2.0, 74.0, 2.0);  // widened about the '1', not pushed left of it
  EXPECT_EQ(recog->m_digitFlags[1], 0);  // the two-digit level would give its second digit
  EXPECT_EQ(recog->m_nameFlags[1], 0);
}

TEST_F(Stages, AOneDigitRowLayoutStandsOnEveryRegionNameKind) {
  // The wide commercial plates (kind 3) carry one-digit region numbers too.
  CCharBoxLocator* loc = recog->m_activeLocaliser;
  uint8_t unused[7];
  OneDigitRow(loc, unused);
  loc->m_levels[1].rowFound = 0;
  recog->m_rowCounts[0] = 3;
  const std::vector<uint8_t> row(12, 10);
  std::memcpy(recog->m_rowVectors[0], row.data(), 12);
  recog->m_rfModels[2] = OnePrototype(row, 'a');
  for (int kind : {0, 1, 2, 3}) {
    recog->m_currentKind = kind;
    recog->ClassifyRowLayouts();
    EXPECT_EQ(recog->m_rowLabels[0], 'a') << kind;
  }
}

TEST_F(Stages, AOneDigitRegionNumberIsWrittenWithItsLeadingZero) {
  CCharBoxLocator* loc = recog->m_activeLocaliser;
  OneDigitRow(loc, recog->m_rowLabels);
  recog->m_rnGrayModel.reset();
  recog->m_rnBinModel.reset();
  char out[2] = {'x', 'x'};
  recog->ReadRegionNumber(1, 0, out);
  EXPECT_EQ(std::string(out, 2), "??");  // no digit model: the digit stays unread
  ASSERT_TRUE(recog->m_featureValid[0]);  // the lone box was not dropped for want of a second
  // Models that know the extracted digit as '3' (the second prototype only gives a ratio).
  std::vector<uint8_t> protos(120, 255);
  std::memcpy(protos.data(), recog->m_digitFeatures[0][0][0], 60);
  recog->m_rnGrayModel = std::make_unique<CMeshModel>();
  recog->m_rnGrayModel->Build(0, 2, 60, "38", protos.data());
  std::memcpy(protos.data(), recog->m_digitFeatures[0][0][1], 60);
  recog->m_rnBinModel = std::make_unique<CMeshModel>();
  recog->m_rnBinModel->Build(0, 2, 60, "38", protos.data());
  recog->ReadRegionNumber(1, 0, out);
  EXPECT_EQ(std::string(out, 2), "03");
}

TEST_F(Stages, LevelTablesRefuseRegionsBeyondTheirSize) {
  // An area of 800 separate dots: every level finds more regions than its table holds.
  CCharBoxLocator* loc = recog->m_activeLocaliser;
  std::vector<PaddedImage> images;
  for (int k = 0; k < 3; ++k) images.emplace_back(360, 150);
  PLATEAREAINFO area;
  area.width = 360;
  area.height = 150;
  for (int k = 0; k < 3; ++k) area.images[k] = images[static_cast<size_t>(k)].rows();
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 360; ++x) {
      const bool dot = (x % 8) < 4 && (y % 8) < 4;
      area.images[0][y][x] = dot ? 200 : 40;
      area.images[1][y][x] = 60;
      area.images[2][y][x] = 60;
    }
  const int64_t refused_before = RecogARefusedEntries();
  loc->Prepare(&area, 0);
  loc->FindRowCandidates(0, 1);
  EXPECT_GT(loc->m_refused, 0);
  EXPECT_GT(RecogARefusedEntries(), refused_before);
  for (const auto& level : loc->m_levels) EXPECT_LE(level.regionCount, CCharBoxLocator::kMaxRegions);

  CLetterBoxLocator* letters = recog->m_activeLetterLocator;
  area.width = 120;
  area.height = 150;
  letters->MakeLevelImages(8, area);
  letters->FilterLevelRegions();
  int counts[8];
  uint8_t vectors[8][200];
  letters->BuildLayoutVectors(counts, vectors);
  EXPECT_GT(letters->m_refused, 0);
  for (const auto& level : letters->m_levels) EXPECT_LE(level.regionCount, CLetterBoxLocator::kMaxRegions);
}

// Region names a few levels read against the rest: a province part's vote against a level
// sure of another name, 부산 against levels reading 울산, a lone sure province syllable
// against more levels reading another.
TEST_F(Stages, RegionNamesFewLevelsReadAgainstTheRestAreRefused) {
  RecogAParams().Load("plate.prm");
  const float cutoff = RecogAParams().m_rhUncCutoff;
  CPlateRecogA& r = *recog;
  auto names = [&](const char* labels, const char* sure, const char* firsts) {
    for (int i = 0; i < 7; ++i) {
      r.m_nameLabels[i] = labels[i] == '_' ? 0 : static_cast<uint8_t>(labels[i]);
      r.m_nameSureAlone[i] = sure[i] == '1';
      r.m_firstSyllableLabels[i] = firsts[i] == '_' ? 0 : static_cast<uint8_t>(firsts[i]);
    }
  };
  // 경북 (o) voted by levels sure of 북 only, one level sure of 경기 (c) alone.
  names("_ooocc_", "0000100", "_______");
  EXPECT_TRUE(r.PartVotesAgainstSureName('o'));
  names("_ooocc_", "0100100", "_______");  // a level sure of 경북 itself
  EXPECT_FALSE(r.PartVotesAgainstSureName('o'));
  names("_oooo__", "0000000", "_______");  // no level sure of another name
  EXPECT_FALSE(r.PartVotesAgainstSureName('o'));
  EXPECT_FALSE(r.PartVotesAgainstSureName('c'));  // not a province part's name

  // 부산 (l) sure on two levels, 울산 (q) first on another; first syllables 산 (o), 울 (b).
  names("llqll__", "1100000", "o_b____");
  EXPECT_TRUE(r.TwinNameReadFirstElsewhere('l'));
  names("llqll__", "1100000", "o_n____");  // 부 read on a level
  EXPECT_FALSE(r.TwinNameReadFirstElsewhere('l'));
  names("lllll__", "1100000", "_______");  // no level reads 울산 first
  EXPECT_FALSE(r.TwinNameReadFirstElsewhere('l'));
  names("llqll__", "1110100", "_______");  // 부산 sure on three levels
  EXPECT_FALSE(r.TwinNameReadFirstElsewhere('l'));
  names("rri____", "110____", "d______");  // 제주 and 광주: not refused so
  EXPECT_FALSE(r.TwinNameReadFirstElsewhere('r'));

  // Upper syllables (경 c, 전 j, 충 k) of kinds 10 and 12 with their scores.
  auto upper = [&](const char* labels, const char* sure) {
    for (int i = 0; i < 7; ++i) {
      r.m_regionSyllableLabels[1][i] = labels[i] == '_' ? 0 : static_cast<uint8_t>(labels[i]);
      r.m_regionSyllableScores[1][i] = sure[i] == '1' ? cutoff - 0.05f : cutoff + 0.05f;
    }
  };
  upper("ecjjj__", "0100000");  // 경 sure on one level, 전 on three unsure
  EXPECT_TRUE(r.ProvinceSyllableOutnumbered('c'));
  upper("ccjjj__", "1100000");  // 경 sure on two levels
  EXPECT_FALSE(r.ProvinceSyllableOutnumbered('c'));
  upper("cccjj__", "0100000");  // 경 read on more levels
  EXPECT_FALSE(r.ProvinceSyllableOutnumbered('c'));
  upper("ecjjj__", "0100000");
  EXPECT_FALSE(r.ProvinceSyllableOutnumbered('e'));  // not a province's syllable
}

// Names the two models cannot tell apart: name levels torn evenly between 전북 (k) and 경북
// (o) whose first-syllable levels all hold 경 (c) beside 전 (j); and a kind-10 row whose
// levels are sure of 서 (a) under which the partner rule would read 세 (t) for an unsure 종, or
// where no level reads 세 first.
TEST_F(Stages, RegionNamesTheLevelsDoNotTellApartAreRefused) {
  RecogAParams().Load("plate.prm");
  const float cutoff = RecogAParams().m_rhUncCutoff;
  CPlateRecogA& r = *recog;
  auto names = [&](const char* labels, const char* firsts, const char* seconds) {
    for (int i = 0; i < 7; ++i) {
      r.m_nameLabels[i] = labels[i] == '_' ? 0 : static_cast<uint8_t>(labels[i]);
      r.m_firstSyllableLabels[i] = firsts[i] == '_' ? 0 : static_cast<uint8_t>(firsts[i]);
      r.m_firstSyllableSeconds[i] = seconds[i] == '_' ? 0 : static_cast<uint8_t>(seconds[i]);
    }
  };
  struct Case {
    const char* labels;
    const char* firsts;
    const char* seconds;
    char name;
    bool refused;
  };
  const Case cases[] = {
      {"kkoo___", "jjjj___", "cccc___", 'k', true},    // even split, 경 second everywhere
      {"kkoo___", "jjjj___", "ccck___", 'k', false},   // one level holds no 경
      {"kkko___", "jjjj___", "cccc___", 'k', false},   // more levels read 전북
      {"kkoo___", "_______", "_______", 'k', false},   // no first syllable read
      {"kkcc___", "jjjj___", "cccc___", 'k', false},   // 경기: another part
      {"kkoog__", "jjjj___", "cccc___", 'k', false},   // a third name
      {"ko_____", "jj_____", "cc_____", 'k', false},   // one level each
  };
  for (const Case& c : cases) {
    names(c.labels, c.firsts, c.seconds);
    EXPECT_EQ(r.NamesSplitAcrossProvinces(c.name), c.refused) << c.labels << " " << c.seconds;
  }

  // Kind 10: upper row 서 (a) sure or not, lower row 종 (u) unsure on every level.
  auto rows = [&](const char* upper, const char* upper_sure, const char* lower, const char* lower_seconds) {
    for (int i = 0; i < 7; ++i) {
      r.m_regionSyllableLabels[1][i] = upper[i] == '_' ? 0 : static_cast<uint8_t>(upper[i]);
      r.m_regionSyllableSeconds[1][i] = upper[i] == '_' ? 0 : 't';
      r.m_regionSyllableScores[1][i] = upper_sure[i] == '1' ? cutoff - 0.3f : cutoff + 0.05f;
      r.m_regionSyllableLabels[0][i] = lower[i] == '_' ? 0 : static_cast<uint8_t>(lower[i]);
      r.m_regionSyllableSeconds[0][i] = lower_seconds[i] == '_' ? 0 : static_cast<uint8_t>(lower_seconds[i]);
      r.m_regionSyllableScores[0][i] = cutoff + 0.1f;
    }
  };
  rows("aaaaa__", "11111__", "uuuuu__", "bkbks__");
  EXPECT_TRUE(r.RowSureOfOtherThan(1, 't'));
  uint8_t first = 'a', second = 'u';
  r.UnanimousRowNamesPartner(&first, &second, 10);
  EXPECT_EQ(first, 'a');  // 서 stays; 세종 is not read over the sure levels
  EXPECT_EQ(second, 'u');
  // The lower row sure on a level itself, the upper row sure on more: 서 stays (서 sure on six
  // levels over 종 sure on three was a 서울).
  rows("aaaaa__", "11111__", "uuuuu__", "bkbks__");
  r.m_regionSyllableScores[0][2] = cutoff - 0.1f;
  first = 'a';
  second = 'u';
  r.UnanimousRowNamesPartner(&first, &second, 10);
  EXPECT_EQ(first, 'a');
  // The lower row sure on more levels than the upper one: the partner is taken over the sure
  // 서 (광 sure on most levels over 구 sure on some, with 주 second, reads 광주), where a level
  // reads it first.
  rows("aaaat__", "10000__", "uuuuu__", "bkbks__");
  r.m_regionSyllableScores[0][2] = cutoff - 0.1f;
  r.m_regionSyllableScores[0][3] = cutoff - 0.1f;
  first = 'a';
  second = 'u';
  r.UnanimousRowNamesPartner(&first, &second, 10);
  EXPECT_EQ(first, 't');
  rows("aaaat__", "00000__", "uuuuu__", "bkbks__");  // 서 unsure everywhere: 세종
  EXPECT_FALSE(r.RowSureOfOtherThan(1, 't'));
  first = 'a';
  second = 'u';
  r.UnanimousRowNamesPartner(&first, &second, 10);
  EXPECT_EQ(first, 't');
  EXPECT_EQ(second, 'u');
  // No level reads the partner first, each holding it second: the rows stay as read, sure or
  // not (PartnerReadFirstOnNoLevel).
  for (const char* sure : {"10000__", "00000__"}) {
    rows("aaaaa__", sure, "uuuuu__", "bkbks__");
    r.m_regionSyllableScores[0][2] = cutoff - 0.1f;
    r.m_regionSyllableScores[0][3] = cutoff - 0.1f;
    EXPECT_TRUE(r.PartnerReadFirstOnNoLevel(0, 'u', 't'));
    first = 'a';
    second = 'u';
    r.UnanimousRowNamesPartner(&first, &second, 10);
    EXPECT_EQ(first, 'a') << sure;
  }
  rows("aaaat__", "00000__", "uuuuu__", "bkbks__");
  EXPECT_FALSE(r.PartnerReadFirstOnNoLevel(0, 'u', 't'));
}

}  // namespace
