/*
 * Pins down what the two plate recognisers hold once set up and how models are read from learn
 * files. One inventory of names, counts, vector lengths and label alphabets is checked first
 * against the built-in tables and then against the models each recogniser builds from them.
 * Further tests compare the shared parameter objects before and after a second instance is set up.
 * The loader tests write small records byte by byte into a temporary directory, read them back,
 * and expect the process to exit with code 1 on files it must reject.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "plate/code_tables.h"
#include "plate/model_loaders.h"
#include "plate/models/model_table.h"
#include "plate/plate_params.h"
#include "plate/plate_recog_a.h"
#include "plate/plate_recog_b.h"
#include "plate/recog_b_params.h"
#include "support/test_support.h"

namespace {

using namespace plate;

// One expected model; alphabet is a C string because ExpectModel looks each label up in it with
// strchr.
struct Inventory {
  const char* name;
  int count;
  int length;
  const char* alphabet;
};

// Every single model of the two recognisers: size and label alphabet.
const Inventory kSingleModels[] = {
    {"pn_gray.lrn", 600, 80, kDigitLabels},           {"pn0.lrn", 600, 80, kDigitLabels},
    {"dn_gray.lrn", 282, 80, kDigitLabels},           {"dn0.lrn", 282, 80, kDigitLabels},
    {"rn_gray.lrn", 991, 60, kDigitLabels},           {"rn_bin.lrn", 988, 60, kDigitLabels},
    {"bh_gray.lrn", 56, 128, kDigitLabels},           {"ch_gray.lrn", 59, 128, kDigitLabels},
    {"rh_gray.lrn", 1099, 256, kRegionNameLabels},    {"gh_gray.lrn", 297, 160, kRegionSyllableLabels},
    {"dh_gray.lrn", 319, 192, kRegionSyllableLabels}, {"hs_gray.lrn", 741, 60, kConsonantLabels},
    {"hs_bin.lrn", 741, 60, kConsonantLabels},        {"hl_gray.lrn", 900, 192, kUsageLetterCodes},
};
// Indexed by slot as {count, vector length}. A filled slot j has length 4 * (j + 1), so slot 2 has
// 12; a zero count means no built-in table and an empty model.
const int kRfSizes[10][2] = {{0, 0}, {1, 8}, {27, 12}, {127, 16}, {204, 20}, {151, 24}, {84, 28}, {24, 32}, {4, 36}, {0, 0}};
const int kHanSizes[8][2] = {{13, 4}, {254, 8}, {294, 12}, {177, 16}, {82, 20}, {28, 24}, {1, 28}, {0, 0}};

// A failed ASSERT in this helper leaves the helper only, so the calling test goes on to its next
// model. Capacity must equal count: a model built from a table has no spare room, unlike one
// loaded from a learn file. An empty model returns before the length check, since the size tables
// give 0 for such slots.
void ExpectModel(const CMeshModel* m, int count, int length, const char* alphabet, const std::string& what) {
  ASSERT_NE(m, nullptr) << what;
  EXPECT_EQ(m->count(), count) << what;
  EXPECT_EQ(m->capacity(), count) << what;
  if (count == 0) return;
  EXPECT_EQ(m->length(), length) << what;
  for (int i = 0; i < count; ++i) ASSERT_NE(std::strchr(alphabet, m->label(i)), nullptr) << what << " label " << i;
}

// The limits come as the width pair, then the height pair. EXPECT rather than ASSERT lets one run
// report every limit that differs.
void ExpectList(const CRectList& list, int widen, int min_w, int max_w, int min_h, int max_h, const char* what) {
  const RectConstraint& c = list.constraint();
  EXPECT_EQ(c.standard_width, widen) << what;
  EXPECT_EQ(c.start_width, min_w) << what;
  EXPECT_EQ(c.end_width, max_w) << what;
  EXPECT_EQ(c.start_height, min_h) << what;
  EXPECT_EQ(c.end_height, max_h) << what;
}

// A table is its trained data and nothing else: nothing could stand in for a missing one.
TEST(ModelTables, ATableHoldsOnlyItsTrainedData) {
  const models::BuiltinModelTable& t = *models::FindBuiltinModelTable("pn0.lrn", 0);
  // A structured binding must name every data member, so adding a field to the table type stops
  // this test from compiling.
  const auto& [name, slot, value, count, length, labels, matrix] = t;
  EXPECT_STREQ(name, "pn0.lrn");
  EXPECT_EQ(slot, 0);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(count, 600);
  EXPECT_EQ(length, 80);
  EXPECT_NE(labels, nullptr);
  EXPECT_NE(matrix, nullptr);
}

TEST(ModelTables, EveryModelHasATableOfItsSize) {
  for (const auto& m : kSingleModels) {
    const auto* t = models::FindBuiltinModelTable(m.name, 0);
    ASSERT_NE(t, nullptr) << m.name;
    EXPECT_EQ(t->count, m.count) << m.name;
    EXPECT_EQ(t->length, m.length) << m.name;
    ASSERT_NE(t->labels, nullptr) << m.name;  // trained tables
    ASSERT_NE(t->matrix, nullptr) << m.name;
    // Compares addresses, not text: the model data must point at the table's own labels.
    EXPECT_EQ(models::GetModelData(*t).labels, t->labels);
  }
  // Presence must agree with the count both ways: slots 0 and 9 of this set have count 0 and must
  // have no table.
  for (int j = 0; j < 10; ++j) EXPECT_EQ(models::FindBuiltinModelTable("rf.lrn", j) != nullptr, kRfSizes[j][0] > 0);
  for (int j = 0; j < 8; ++j) EXPECT_EQ(models::FindBuiltinModelTable("han.lrn", j) != nullptr, kHanSizes[j][0] > 0);
  EXPECT_EQ(models::FindBuiltinModelTable("none.lrn", 0), nullptr);
}

TEST(RecogASetUp, BuildsEveryModelAndTheLocalisers) {
  auto a = std::make_unique<CPlateRecogA>();
  a->SetUp();
  for (const auto& m : kSingleModels) ExpectModel(a->ModelByName(m.name), m.count, m.length, m.alphabet, m.name);
  // Slots without a table still need a model object, because ExpectModel rejects null before it
  // looks at the count.
  for (int j = 0; j < 10; ++j)
    ExpectModel(a->m_rfModels[j].get(), kRfSizes[j][0], kRfSizes[j][1], kRowLayoutLabels, "rf " + std::to_string(j));
  for (int j = 0; j < 8; ++j)
    ExpectModel(a->m_hanModels[j].get(), kHanSizes[j][0], kHanSizes[j][1], kLayoutLabels, "han " + std::to_string(j));
  EXPECT_EQ(a->m_hanImages[0].width(), 175);
  EXPECT_EQ(a->m_largeWork.width(), 1400);
  ASSERT_NE(a->m_digitReader, nullptr);
  EXPECT_EQ(a->m_digitReader->m_labeller->min_size(), 30);
  // These two writes carry no expectation; they touch index -100 and then row 599, column 699, so
  // the image must have storage behind both ends.
  a->m_digitReader->m_largeImages[3].rows()[-100][-100] = 1;  // origin 100 pixels inside
  a->m_digitReader->m_largeImages[3].rows()[599][699] = 1;
  // After SetUp the active pointers refer to the ordinary localiser and letter locator themselves,
  // not to separate objects.
  EXPECT_EQ(a->m_activeLocaliser, a->m_ordinaryLocaliser.get());
  EXPECT_EQ(a->m_activeLetterLocator, a->m_letterLocator.get());

  const CCharBoxLocator& o = *a->m_ordinaryLocaliser;
  EXPECT_EQ(o.m_charW, 20);
  EXPECT_EQ(o.m_charH, 28);
  EXPECT_EQ(o.m_rightMargin, 12);
  EXPECT_EQ(o.m_labeller->min_size(), 15);
  ExpectList(*o.m_rowList, 21, 65, 132, 19, 41, "row");
  ExpectList(*o.m_vertList, 4, 3, 27, 9, 33, "Vert");
  ExpectList(*o.m_horList, 4, 13, 34, 4, 33, "Hor");
  ExpectList(*o.m_rectList, 8, 5, 32, 5, 35, "Rect");
  ExpectList(*o.m_newCandList, 8, 4, 36, 17, 44, "New Cand Rect");
  ExpectList(*o.m_regionNumberList, 17, 3, 37, 17, 51, "region number");
  ExpectList(*o.m_classNumberList, 19, 4, 42, 17, 44, "class number");

  const CCharBoxLocator& l = *a->m_largeLocaliser;
  ExpectList(*l.m_rowList, 35, 109, 221, 26, 55, "large row");
  ExpectList(*l.m_vertList, 7, 5, 35, 16, 52, "large Vert");
  ExpectList(*l.m_horList, 7, 20, 60, 8, 45, "large Hor");
  ExpectList(*l.m_rectList, 14, 12, 60, 10, 52, "large Rect");
  ExpectList(*l.m_newCandList, 14, 6, 60, 22, 60, "large New Cand Rect");
  // The large block is never computed: this list keeps no rectangle.
  ExpectList(*l.m_regionNumberList, 0, 0, 0, 0, 0, "large region number");
  ExpectList(*l.m_classNumberList, 25, 6, 55, 22, 58, "large class number");

  const CLetterBoxLocator& t = *a->m_letterLocator;
  EXPECT_EQ(t.m_levelCount, 8);
  EXPECT_EQ(t.m_labeller->min_size(), 5);
  ExpectList(*t.m_totalList, 21, 21, 48, 22, 61, "Total");
  ExpectList(*t.m_vertList, 4, 4, 42, 8, 61, "letter Vert");
  ExpectList(*t.m_horList, 6, 10, 42, 3, 30, "letter Hor");
  ExpectList(*t.m_hor22List, 6, 6, 42, 3, 30, "letter Hor 22");
  ExpectList(*t.m_rectList, 8, 8, 42, 11, 55, "letter Rect");
  // Argument 22 must select the list that accepts widths from 6, while 4 gets the one starting at
  // 10.
  EXPECT_EQ(t.HorizontalList(22), t.m_hor22List.get());
  EXPECT_EQ(t.HorizontalList(4), t.m_horList.get());
  EXPECT_FLOAT_EQ(t.m_horList->constraint().end_ratio, 0.699f);
}

TEST(RecogASetUp, InstancesShareOneParameterObject) {
  auto first = std::make_unique<CPlateRecogA>();
  first->SetUp();
  // This has to be a copy. A reference would see the second SetUp's changes too, and the
  // comparisons below would compare the object with itself.
  const CPlateParam before = RecogAParams();
  auto second = std::make_unique<CPlateRecogA>();
  second->SetUp();
  const CPlateParam& after = RecogAParams();
  EXPECT_EQ(after.m_text, before.m_text);
  EXPECT_EQ(std::memcmp(after.m_charConstraint, before.m_charConstraint, sizeof(before.m_charConstraint)), 0);
  EXPECT_EQ(std::memcmp(&after.m_regionBlock, &before.m_regionBlock, sizeof(RectConstraint)), 0);
  // Fixed values also catch a first SetUp that had already gone wrong, which comparing before with
  // after cannot show.
  EXPECT_EQ(after.m_midW, 277);
  EXPECT_EQ(after.m_debugLevel, 0);
}

TEST(RecogBSetUp, BuildsItsModelsImagesAndRegionBlocks) {
  auto b = std::make_unique<CPlateRecogB>();
  EXPECT_EQ(b->regionDigitsFound, 0);
  EXPECT_EQ(b->InitClassifiers(), 1);
  for (const auto& m : kSingleModels) {
    const std::string name = m.name;
    // These three must be skipped before ExpectModel, which fails on a null model.
    if (name == "rn_bin.lrn" || name == "bh_gray.lrn" || name == "ch_gray.lrn") {
      EXPECT_EQ(b->ModelByName(m.name), nullptr) << name;  // not models of recogniser B
      continue;
    }
    ExpectModel(b->ModelByName(m.name), m.count, m.length, m.alphabet, name);
  }
  for (int j = 0; j < 10; ++j)
    ExpectModel(b->rectLayoutModels[j].get(), kRfSizes[j][0], kRfSizes[j][1], kRowLayoutLabels, "rf " + std::to_string(j));
  for (int j = 0; j < 8; ++j)
    ExpectModel(b->syllableLayoutModels[j].get(), kHanSizes[j][0], kHanSizes[j][1], kLayoutLabels,
                "han " + std::to_string(j));
  EXPECT_EQ(b->hanImages[1].width(), 200);
  EXPECT_EQ(b->hanImages[1].height(), 300);
  EXPECT_EQ(b->furtherWorkImage.width(), 400);
  // Index 7 has pixel storage, while the image at index 8 exists without any.
  EXPECT_NE(b->candidateImages[3][7].rows(), nullptr);
  EXPECT_EQ(b->candidateImages[3][8].rows(), nullptr);
  const CRecogBParams& p = RecogBParams();
  // The region readers recomputed the large-size blocks for 204 x 102.
  EXPECT_EQ(p.regionNumberLarge.standard_width, 18);
  EXPECT_EQ(p.newRegionNumberLarge.end_width, 41);
  EXPECT_EQ(p.newRegionNumberLarge.start_height, 15);
  EXPECT_EQ(p.plateNumberPx[0], 22);
  auto second = std::make_unique<CPlateRecogB>();
  second->InitClassifiers();
  // Parameters are shared but models are not: the second set-up must leave this value at 6, yet
  // own a different model object.
  EXPECT_EQ(RecogBParams().plateNumberPx[7], 6);
  EXPECT_NE(second->pnGrayModel.get(), b->pnGrayModel.get());
}

// --- Learn files -------------------------------------------------------------------------

void PutU32(std::string& s, uint32_t v) {
  // Low byte first whatever the host's order: 80 becomes 50 00 00 00 in hex.
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Builds one learn record: five magic bytes, three 32-bit words, the labels, then length floats
// per label. Record("0123", 80) takes 5 + 12 + 4 + 320 * 4 = 1301 bytes; empty labels leave just
// the 17-byte header.
std::string Record(const std::string& labels, int length) {
  // The explicit 5 keeps the literal's terminating zero as part of the magic.
  std::string s("MESH", 5);
  PutU32(s, 0);
  PutU32(s, static_cast<uint32_t>(length));
  PutU32(s, static_cast<uint32_t>(labels.size()));
  s += labels;
  for (size_t i = 0; i < labels.size() * static_cast<size_t>(length); ++i) {
    const float f = static_cast<float>(i % 200);
    uint32_t bits;
    // Copying the bits avoids reading a float through an integer pointer; PutU32 then fixes the
    // byte order.
    std::memcpy(&bits, &f, 4);
    PutU32(s, bits);
  }
  return s;
}

TEST(ModelLoaders, FromALearnFile) {
  tvtest::TempStationRoot root;
  const std::string path = root.Path("pn_gray.lrn");
  ASSERT_TRUE(tvtest::WriteFileBytes(path, Record("0123", 80)));
  auto model = LoadModel(path.c_str(), 1);
  EXPECT_EQ(model->count(), 4);
  // A model loaded from a file has room for 20 more entries than it holds: 4 + 20 here, 2 + 20 for
  // the set below.
  EXPECT_EQ(model->capacity(), 24);
  EXPECT_EQ(ModelVectorLength("pn_gray.lrn", 0, 1), 80);
  // The length is found from the file name alone, so a leading directory must not matter.
  EXPECT_EQ(ModelVectorLength("D:/x/rh_gray.lrn", 0, 1), 256);
  // Slot 7 of 8 gives 4 * (7 + 1) = 32, even though the built-in set has no table there.
  EXPECT_EQ(ModelVectorLength("han.lrn", 7, 8), 32);
  EXPECT_EQ(ModelVectorLength("none.lrn", 0, 1), 0);
  std::string set;
  // Ten records back to back, the first and last without labels. Lengths run from 4 to 40, so
  // record 8 has 4 * 9 = 36.
  for (int i = 0; i < 10; ++i) set += Record(i == 0 || i == 9 ? "" : "ab", 4 * (i + 1));
  const std::string set_path = root.Path("rf.lrn");
  ASSERT_TRUE(tvtest::WriteFileBytes(set_path, set));
  std::unique_ptr<CMeshModel> models[10];
  LoadModelSet(set_path.c_str(), 1, models, 10);
  // An empty record still yields a model object, with no entries.
  EXPECT_EQ(models[0]->count(), 0);
  EXPECT_EQ(models[8]->length(), 36);
  EXPECT_EQ(models[8]->capacity(), 22);
}

TEST(ModelLoadersDeathTest, RejectedLearnFilesEndTheProgram) {
  // In this style the child process runs the test again from its start, so the files are written
  // anew there. The patterns therefore match file names, not whole paths.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  tvtest::TempStationRoot root;
  std::string bad = Record("01", 80);
  // Only the first magic byte changes; length, labels and data stay well formed.
  bad[0] = 'm';
  const std::string path = root.Path("bad.lrn");
  ASSERT_TRUE(tvtest::WriteFileBytes(path, bad));
  // The variable is set inside the statement, so it changes the child's environment and not that
  // of later tests.
  EXPECT_EXIT(
      {
        setenv("TARVELO_TRACE", "1", 1);
        LoadModel(path.c_str(), 1);
      },
      testing::ExitedWithCode(1), "bad.lrn Learning File Format Is Not Valid");
  // A learn file of another vector length than the model's.
  const std::string other = root.Path("rh_gray.lrn");
  // The record itself is well formed, but its length 80 disagrees with the 256 that this file name
  // calls for.
  ASSERT_TRUE(tvtest::WriteFileBytes(other, Record("bc", 80)));
  EXPECT_EXIT(
      {
        setenv("TARVELO_TRACE", "1", 1);
        LoadModel(other.c_str(), 1);
      },
      testing::ExitedWithCode(1), "rh_gray.lrn Learning File Format Is Not Valid");
  const std::string missing = root.Path("missing.lrn");
  // The death test matches its pattern against standard error only, hence the redirection before
  // loading.
  EXPECT_EXIT(
      {
        dup2(2, 1);  // the set loaders print on standard output
        std::unique_ptr<CMeshModel> models[8];
        LoadModelSet(missing.c_str(), 1, models, 8);
      },
      testing::ExitedWithCode(1), "missing.lrn learn file not exist");
  const std::string short_set = root.Path("han.lrn");
  // The first record fits slot 0, whose length is 4. The second has the broken magic byte, and its
  // length 80 is not slot 1's 8 either.
  ASSERT_TRUE(tvtest::WriteFileBytes(short_set, Record("a", 4) + bad));
  EXPECT_EXIT(
      {
        dup2(2, 1);
        std::unique_ptr<CMeshModel> models[8];
        LoadModelSet(short_set.c_str(), 1, models, 8);
      },
      testing::ExitedWithCode(1), "File Format Is Not Valid");
}

}  // namespace
