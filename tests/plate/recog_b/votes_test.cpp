// Recogniser B's votes and decisions over the readings of several levels: the label vote,
// the region-name vote, the region of two syllables, the candidate choice of the syllable
// reading, the whole-syllable vote and the 루 correction.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "plate/image_helpers.h"
#include "plate/plate_recog_b.h"
#include "plate/recog_b_rules.h"

namespace {

using namespace plate;

TEST(VoteCharacterLabelsB, MostVotesThenSmallestScoreBelowTheCutoff) {
  struct Row {
    const char* labels;
    float scores[7];
    uint8_t winner;
  };
  const Row rows[] = {
      // Two labels with three votes each: the one whose best entry is surer wins.
      {"1117772", {0.5f, 0.4f, 0.6f, 0.3f, 0.5f, 0.6f, 0.2f}, '7'},
      // Equal best scores: the entry met first wins.
      {"1117772", {0.3f, 0.4f, 0.6f, 0.3f, 0.5f, 0.6f, 0.2f}, '1'},
      // A score at the cutoff is no vote.
      {"3333333", {0.7f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f}, 0},
      {"3333338", {0.7f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f, 0.69f}, '8'},
      // Entries without a label do not vote.
      {"\0\0\0\0\0\0\0", {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f}, 0},
  };
  for (const Row& r : rows) {
    uint8_t labels[7];
    std::memcpy(labels, r.labels, 7);
    EXPECT_EQ(VoteCharacterLabelsB(0, 0, 7, labels, r.scores, 0.70f), r.winner) << r.labels;
  }
}

TEST(ComposeRegionSyllables, SpellsTheRegionsOfTwoSyllables) {
  struct Row {
    uint8_t upper, lower;
    const char* name;
  };
  const Row rows[] = {
      {'a', 'b', "서울"}, {'e', 'j', "인천"}, {'e', 'f', "인천"}, {'c', 'h', "강원"}, {'g', 'h', "강원"},
      {'k', 'r', "충남"}, {'b', 'o', "울산"}, {'t', 'u', "    "}, {'d', 'c', "    "}, {0, 'b', "    "},
  };
  for (const Row& r : rows) {
    char out[4];
    ComposeRegionSyllables(r.upper, r.lower, out);
    EXPECT_EQ(std::string(out, 4), std::string(r.name)) << r.upper << r.lower;
  }
}

TEST(MinRunCentre, TakesTheMiddleOfTheFirstRunOfTheSmallest) {
  const float three[] = {0.9f, 0.8f, 0.9f, 0.3f, 0.3f, 0.3f, 0.7f, 0.3f};
  int centre = -1;
  EXPECT_FLOAT_EQ(MinRunCentre(8, three, nullptr, &centre), 0.3f);
  EXPECT_EQ(centre, 4);
  const float two[] = {0.9f, 0.8f, 0.9f, 0.3f, 0.3f, 0.5f, 0.7f, 0.3f};
  MinRunCentre(8, two, nullptr, &centre);
  EXPECT_EQ(centre, 3);
}

class RecogBInstance : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    instance_ = new CPlateRecogB();
    instance_->InitClassifiers();
  }
  static void TearDownTestSuite() {
    delete instance_;
    instance_ = nullptr;
  }
  void SetUp() override {
    b = instance_;
    b->candidateCount = 8;
    for (int i = 0; i < 8; ++i) {
      b->candLabel[i] = '?';
      b->candDecided[i] = 0;
      b->decidedLabel[i] = 0;
      b->decidedConf[i] = 1.0f;
    }
  }
  static CPlateRecogB* instance_;
  CPlateRecogB* b = nullptr;
};

CPlateRecogB* RecogBInstance::instance_ = nullptr;

TEST_F(RecogBInstance, RegionNameVoteTable) {
  struct Row {
    char code;
    const char* name;
    int layout;
  };
  const Row rows[] = {
      {'0', "a   ", 2}, {'1', "a   ", 2}, {'a', "a   ", 1}, {'c', "a   ", 1}, {'p', "a   ", 2}, {'2', "인천", 2},
      {'D', "인천", 3},  {'d', "인천", 1},  {'3', "강원", 2},  {'e', "강원", 1},  {'9', "전북", 2},  {'k', "전북", 1},
      {'B', "서울", 3},  {'C', "경기", 3},  {'l', "부산", 1},  {'s', "부산", 2},  {'o', "경북", 1},  {'v', "경북", 2},
      {'q', "울산", 2},  {'r', "제주", 2},  {'z', "    ", 2},
  };
  for (const Row& r : rows) {
    for (int i = 0; i < 7; ++i) {
      b->regionCode[i] = i < 3 ? static_cast<uint8_t>(r.code) : '?';
      b->regionDist[i] = 10.0f;
    }
    char name[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(b->VoteRegionName(name), r.layout) << r.code;
    EXPECT_EQ(std::string(name, 4), std::string(r.name)) << r.code;
  }
  // Seven unread levels: no vote, the name untouched.
  for (int i = 0; i < 7; ++i) b->regionCode[i] = '?';
  char name[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(b->VoteRegionName(name), 0);
  EXPECT_EQ(std::string(name, 4), "xxxx");
  // Two codes with three votes each: the level of the smaller distance; equal distances
  // keep the level met first.
  const char codes[] = "22BBB2?";
  const float dist[] = {9, 8, 10, 7, 12, 11, 1};
  for (int i = 0; i < 7; ++i) {
    b->regionCode[i] = static_cast<uint8_t>(codes[i]);
    b->regionDist[i] = dist[i];
  }
  EXPECT_EQ(b->VoteRegionName(name), 3);
  EXPECT_EQ(b->activeNumberReader->m_chosenLevel, 3);
  b->regionDist[3] = 8;
  EXPECT_EQ(b->VoteRegionName(name), 2);
  EXPECT_EQ(b->activeNumberReader->m_chosenLevel, 1);
}

TEST_F(RecogBInstance, WholeSyllableLabelsDecideAtOnce) {
  int histogram[256] = {};
  histogram['k'] = 2;
  char result[3] = {'x', 'x', 0};
  EXPECT_EQ(b->ReadWholeSyllable(histogram, 2, result), 1);
  EXPECT_EQ(b->ReadWholeSyllable(histogram, 3, result), 0);
  histogram['p'] = 5;  // the most frequent, but p spells no syllable
  EXPECT_EQ(b->ReadWholeSyllable(histogram, 1, result), 0);
}

TEST_F(RecogBInstance, PickBestOfLabelVotesTheDecidedLabelsThenTheSurest) {
  const char layouts[] = "hhhhvhh?";
  const char decided[] = "gkkgdkg\0";
  const float conf[] = {0.3f, 0.5f, 0.4f, 0.2f, 0.1f, 0.45f, 0.6f, 1.0f};
  for (int i = 0; i < 8; ++i) {
    b->candLabel[i] = static_cast<uint8_t>(layouts[i]);
    b->decidedLabel[i] = static_cast<uint8_t>(decided[i]);
    b->decidedConf[i] = conf[i];
  }
  float score = 0;
  // 'h': g three times (0, 3, 6), k three times (1, 2, 5): the surest of both, candidate 3.
  EXPECT_EQ(b->PickBestOfLabel('h', 0, &score), 3);
  EXPECT_FLOAT_EQ(score, 0.2f);
  // Leaving out the last 6/2 + 1 = 4 of the six: candidates 0 and 1 remain.
  EXPECT_EQ(b->PickBestOfLabel('h', 1, &score), 0);
  EXPECT_EQ(b->PickBestOfLabel('z', 0, &score), -1);
  EXPECT_EQ(b->HasDecidedInFirstHalf('h', 'g'), 1);
  EXPECT_EQ(b->HasDecidedInFirstHalf('h', 'd'), 0);
}

TEST_F(RecogBInstance, WholeSyllableVoteWithoutAReadCandidateSelectsNothing) {
  for (int i = 0; i < 8; ++i) {
    b->candLabel[i] = 'r';
    b->decidedLabel[i] = i < 4 ? 'm' : 'U';
    b->decidedConf[i] = 1.0f;
  }
  EXPECT_EQ(b->VoteWholeSyllable(0), 0);
  b->decidedConf[6] = 0.5f;
  EXPECT_EQ(b->VoteWholeSyllable(0), 'U');
}

TEST_F(RecogBInstance, RuIsReadAsMuOrDuByTheConsonantReadings) {
  struct Row {
    const char* decided;
    const char* result;
  };
  const Row rows[] = {{"mmd", "무"}, {"ddm", "두"}, {"mdz", "루"}};
  for (const Row& r : rows) {
    for (int i = 0; i < 8; ++i) {
      b->candLabel[i] = i < 3 ? (i == 1 ? 'a' : 'h') : 'r';
      b->candDecided[i] = i < 3 ? static_cast<uint8_t>(r.decided[i]) : 'm';
    }
    char syllable[3] = {};
    std::memcpy(syllable, "루", 2);
    b->FixRuSyllable(syllable);
    EXPECT_EQ(std::string(syllable, 2), std::string(r.result)) << r.decided;
  }
  char other[3] = {};
  std::memcpy(other, "가", 2);
  b->FixRuSyllable(other);
  EXPECT_EQ(std::string(other, 2), "가");
}

}  // namespace
