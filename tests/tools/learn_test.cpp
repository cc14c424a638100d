#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <numeric>
#include <set>
#include <string>

#include "fonts.h"
#include "glyph_samples.h"
#include "harvest.h"
#include "harvest_run.h"
#include "layout_samples.h"
#include "letter_parts.h"
#include "model_specs.h"
#include "plate_kinds.h"
#include "plate/code_tables.h"
#include "plate/mesh_model.h"
#include "prototypes.h"
#include "report.h"
#include "rng.h"
#include "support/test_support.h"
#include "table_writer.h"
#include "trainer.h"

namespace {

using namespace learn;

class LearnTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    plategen::EnsureGuiApplication();
    plategen::FontLibrary::Instance();
  }
};

const ModelSpec& Spec(const std::string& name) { return *FindModelSpecs(name).at(0); }

// A dataset of a few labels with vectors around far-apart centres.
Dataset Clusters(const std::string& labels, int per_label, int dim, uint64_t seed) {
  plategen::Rng rng(seed);
  Dataset d;
  d.dim = dim;
  std::vector<uint8_t> v(static_cast<size_t>(dim));
  for (size_t l = 0; l < labels.size(); ++l)
    for (int i = 0; i < per_label; ++i) {
      for (int k = 0; k < dim; ++k)
        v[static_cast<size_t>(k)] = static_cast<uint8_t>(std::clamp(static_cast<int>(40 * l + 20 * (k % 2) + rng.Between(-8, 8)), 0, 255));
      d.Add(labels[l], v.data());
    }
  return d;
}

TEST(ModelSpecs, CoverEveryModelWithItsSizeAndAlphabet) {
  int single = 0, rf = 0, han = 0;
  for (const auto& s : AllModelSpecs()) {
    EXPECT_GT(s.count, 0) << s.name;
    EXPECT_FALSE(s.alphabet.empty()) << s.name;
    if (s.name == "rf.lrn") {
      ++rf;
      EXPECT_EQ(s.length, 4 * (s.slot + 1));
    } else if (s.name == "han.lrn") {
      ++han;
      EXPECT_EQ(s.length, 4 * (s.slot + 1));
    } else {
      ++single;
      EXPECT_EQ(s.length, 2 * (s.grid_w / 4) * (s.grid_h / 4)) << s.name;
    }
  }
  EXPECT_EQ(single, 14);
  EXPECT_EQ(rf, 8);
  EXPECT_EQ(han, 7);
  EXPECT_EQ(Spec("rh_gray.lrn").length, 256);
  EXPECT_EQ(Spec("hl_gray.lrn").alphabet, plate::kUsageLetterCodes);
}

TEST(ModelSpecs, SizesAreTheRecognisersModelSizes) {
  // Prototype count and vector length of every model as the recognisers' set-up builds
  // them; the layout sets slot by slot.
  struct Size {
    const char* name;
    int slot;
    int count;
    int length;
  };
  const Size sizes[] = {
      {"rf.lrn", 1, 1, 8},        {"rf.lrn", 2, 27, 12},      {"rf.lrn", 3, 127, 16},     {"rf.lrn", 4, 204, 20},
      {"rf.lrn", 5, 151, 24},     {"rf.lrn", 6, 84, 28},      {"rf.lrn", 7, 24, 32},      {"rf.lrn", 8, 4, 36},
      {"han.lrn", 0, 13, 4},      {"han.lrn", 1, 254, 8},     {"han.lrn", 2, 294, 12},    {"han.lrn", 3, 177, 16},
      {"han.lrn", 4, 82, 20},     {"han.lrn", 5, 28, 24},     {"han.lrn", 6, 1, 28},      {"pn_gray.lrn", 0, 600, 80},
      {"pn0.lrn", 0, 600, 80},    {"dn_gray.lrn", 0, 282, 80}, {"dn0.lrn", 0, 282, 80},   {"rn_gray.lrn", 0, 991, 60},
      {"rn_bin.lrn", 0, 988, 60}, {"bh_gray.lrn", 0, 56, 128}, {"ch_gray.lrn", 0, 59, 128}, {"rh_gray.lrn", 0, 1099, 256},
      {"gh_gray.lrn", 0, 297, 160}, {"dh_gray.lrn", 0, 319, 192}, {"hs_gray.lrn", 0, 741, 60},
      {"hs_bin.lrn", 0, 741, 60}, {"hl_gray.lrn", 0, 900, 192},
  };
  ASSERT_EQ(AllModelSpecs().size(), std::size(sizes));
  for (const Size& want : sizes) {
    const ModelSpec* found = nullptr;
    for (const ModelSpec* s : FindModelSpecs(want.name))
      if (s->slot == want.slot) found = s;
    ASSERT_NE(found, nullptr) << want.name << " slot " << want.slot;
    EXPECT_EQ(found->count, want.count) << want.name << " slot " << want.slot;
    EXPECT_EQ(found->length, want.length) << want.name << " slot " << want.slot;
  }
}

TEST(Prototypes, ShareOutGivesTheExactCountWithinEachLabelsVectors) {
  const Dataset d = Clusters("abc", 10, 4, 1);
  for (int count : {3, 7, 20, 30}) {
    const std::vector<int> share = ShareOutPrototypes(d, "abcd", count);
    int total = 0;
    for (int s : share) total += s;
    EXPECT_EQ(total, count);
    EXPECT_EQ(share[3], 0);  // no vectors of 'd'
    for (int l = 0; l < 3; ++l) {
      EXPECT_GE(share[static_cast<size_t>(l)], 1);
      EXPECT_LE(share[static_cast<size_t>(l)], 10);
    }
  }
  // Fewer prototypes than labels: the labels with the most vectors get one each.
  Dataset uneven = Clusters("ab", 3, 4, 2);
  uneven.Add('c', uneven.row(0));
  const std::vector<int> one = ShareOutPrototypes(uneven, "abc", 1);
  EXPECT_EQ(one, (std::vector<int>{1, 0, 0}));
  // More prototypes than vectors: every vector becomes one.
  const std::vector<int> all = ShareOutPrototypes(d, "abc", 100);
  EXPECT_EQ(all, (std::vector<int>{10, 10, 10}));
}

TEST(Prototypes, ChoosingIsDeterministicAndFindsTheClusters) {
  const Dataset train = Clusters("xyz", 40, 6, 3);
  const Dataset test = Clusters("xyz", 20, 6, 4);
  TrainOptions one;
  one.seed = 9;
  one.threads = 1;
  TrainOptions many = one;
  many.threads = 4;
  const PrototypeSet a = ChoosePrototypes(train, "xyz", 9, one);
  const PrototypeSet b = ChoosePrototypes(train, "xyz", 9, many);
  EXPECT_EQ(a.labels, "xxxyyyzzz");
  EXPECT_EQ(a.labels, b.labels);
  EXPECT_EQ(a.values, b.values);
  EXPECT_DOUBLE_EQ(NearestPrototypeAccuracy(a, test, 2), 1.0);
}

TEST_F(LearnTest, GlyphSamplesAreDeterministicAndShowTheirLabel) {
  const ModelSpec& spec = Spec("pn_gray.lrn");
  const GlyphSample a = MakeGlyphSampleFromSeed(spec, '7', 11);
  const GlyphSample b = MakeGlyphSampleFromSeed(spec, '7', 11);
  ASSERT_EQ(a.label, '7');
  ASSERT_EQ(a.grey.width(), b.grey.width());
  ASSERT_EQ(a.grey.height(), b.grey.height());
  for (int y = 0; y < a.grey.height(); ++y)
    EXPECT_EQ(std::memcmp(a.grey.row(y), b.grey.row(y), static_cast<size_t>(a.grey.width())), 0);
  // The crop is the grown box: the glyph's ink reaches within the margins.
  EXPECT_GE(a.grey.height(), static_cast<int>(spec.shape.min_height));
  int set = 0;
  for (int y = 0; y < a.binary.height(); ++y)
    for (int x = 0; x < a.binary.width(); ++x) set += a.binary.at(x, y) == 255;
  EXPECT_GT(set, 20);
  // Every label of every glyph model can be drawn.
  for (const char* name : {"rh_gray.lrn", "gh_gray.lrn", "hs_gray.lrn", "hl_gray.lrn", "rn_gray.lrn", "bh_gray.lrn"}) {
    const ModelSpec& s = Spec(name);
    for (char label : s.alphabet) EXPECT_EQ(MakeGlyphSampleFromSeed(s, label, 5).label, label) << name << " " << label;
  }
}

// A step from dark to light seen at the frame's scale comes back as a ramp several
// pixels wide (the readers' crops of a plate scaled up from the frame), wider with
// motion; the image keeps its size and its levels away from the step.
TEST_F(LearnTest, SeenAtFrameScaleTurnsASharpStepIntoARamp) {
  const auto ramp = [](double factor, double sigma, int motion, int* left, int* right) {
    GlyphImage g(48, 32);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 48; ++x) g.at(x, y) = x < 24 ? 40 : 200;
    SeenAtFrameScale(g, factor, sigma, motion);
    EXPECT_EQ(g.width(), 48);
    EXPECT_EQ(g.height(), 32);
    *left = g.at(2, 16);
    *right = g.at(45, 16);
    int between = 0;
    for (int x = 0; x < 48; ++x) between += g.at(x, 16) > 60 && g.at(x, 16) < 180 ? 1 : 0;
    return between;
  };
  int left = 0, right = 0;
  const int still = ramp(2.0, 1.0, 0, &left, &right);
  EXPECT_GE(still, 4);
  EXPECT_NEAR(left, 40, 3);
  EXPECT_NEAR(right, 200, 3);
  EXPECT_GT(ramp(2.0, 1.0, 4, &left, &right), still);
  EXPECT_GE(ramp(1.6, 0.0, 0, &left, &right), 2);
  // Every letter can be drawn that way.
  ModelSpec camera = Spec("hl_gray.lrn");
  camera.shape.camera_share = 1.0;
  for (char label : camera.alphabet) EXPECT_EQ(MakeGlyphSampleFromSeed(camera, label, 7).label, label) << label;
}

// The camera-seen extra glyphs come after each label's drawn ones, which stay as they
// were drawn without them; held-out sets take none.
TEST_F(LearnTest, CameraExtraGlyphsFollowTheDrawnOnesUnchanged) {
  ModelSpec plain = Spec("hl_gray.lrn");
  plain.alphabet = plain.alphabet.substr(0, 3);
  plain.confused_labels.clear();
  plain.shape.camera_extra = 0.0;
  ModelSpec extra = plain;
  extra.shape.camera_extra = 0.5;
  const Dataset a = MakeGlyphDataset(plain, Extractor::A, 5, 4, 2, true);
  const Dataset b = MakeGlyphDataset(extra, Extractor::A, 5, 4, 2, true);
  ASSERT_EQ(a.size(), 12);
  ASSERT_EQ(b.size(), 18);
  for (int label = 0; label < 3; ++label)
    for (int k = 0; k < 6; ++k) {
      const int i = label * 6 + k;
      EXPECT_EQ(b.labels[static_cast<size_t>(i)], plain.alphabet[static_cast<size_t>(label)]);
      if (k < 4) {
        EXPECT_TRUE(std::equal(b.row(i), b.row(i) + b.dim, a.row(label * 4 + k))) << label << " " << k;
      }
    }
  EXPECT_EQ(MakeGlyphDataset(extra, Extractor::A, 5, 4, 2).size(), 12);
}

// Glyphs lit as the night frames light them are dark and faint: their grey levels stay
// low and close together (noise aside), which the plain draw's levels need not.
TEST_F(LearnTest, NightLitGlyphsAreDarkAndFaint) {
  ModelSpec night = Spec("dh_gray.lrn");
  night.shape.night_share = 1.0;
  for (uint64_t seed = 0; seed < 12; ++seed) {
    const GlyphSample s = MakeGlyphSampleFromSeed(night, night.alphabet[0], 300 + seed);
    ASSERT_EQ(s.label, night.alphabet[0]);
    std::vector<int> levels;
    for (int y = 0; y < s.grey.height(); ++y)
      for (int x = 0; x < s.grey.width(); ++x) levels.push_back(s.grey.at(x, y));
    std::sort(levels.begin(), levels.end());
    const int low = levels[levels.size() / 20], high = levels[levels.size() * 19 / 20];
    EXPECT_LE(high, 170) << seed;
    EXPECT_LE(high - low, 100) << seed;
  }
}

// The hand-lettered share draws only the digits it names in their written shape: the
// glyphs of every other digit are drawn exactly as without it (no extra random draw), and
// some of the named digit's glyphs change.
TEST_F(LearnTest, HandLetteredShareChangesOnlyTheDigitsItNames) {
  ModelSpec plain = Spec("pn_gray.lrn");
  plain.shape.hand_share = 0.0;
  ModelSpec hand = plain;
  hand.shape.hand_share = 1.0;
  hand.shape.hand_digits = "9";
  auto pixels = [](const GlyphImage& g) {
    std::vector<int> v = {g.width(), g.height()};
    for (int y = 0; y < g.height(); ++y)
      for (int x = 0; x < g.width(); ++x) v.push_back(g.at(x, y));
    return v;
  };
  // The broad pen too changes only the hand-lettered glyphs, and every one of them.
  ModelSpec nib = hand;
  nib.shape.hand_nib = 1.0;
  int changed = 0;
  for (uint64_t seed = 0; seed < 24; ++seed) {
    for (char label : std::string("0125")) {
      const GlyphSample a = MakeGlyphSampleFromSeed(plain, label, 500 + seed);
      const GlyphSample b = MakeGlyphSampleFromSeed(hand, label, 500 + seed);
      EXPECT_EQ(pixels(a.grey), pixels(b.grey)) << label << " seed " << seed;
      EXPECT_EQ(pixels(a.grey), pixels(MakeGlyphSampleFromSeed(nib, label, 500 + seed).grey)) << label;
    }
    const GlyphSample a = MakeGlyphSampleFromSeed(plain, '9', 500 + seed);
    const GlyphSample b = MakeGlyphSampleFromSeed(hand, '9', 500 + seed);
    const GlyphSample c = MakeGlyphSampleFromSeed(nib, '9', 500 + seed);
    ASSERT_EQ(b.label, '9');
    changed += pixels(a.grey) != pixels(b.grey) ? 1 : 0;
    EXPECT_EQ(pixels(a.grey) != pixels(b.grey), pixels(b.grey) != pixels(c.grey)) << "seed " << seed;
  }
  // About half of the glyphs are drawn in a stroke face.
  EXPECT_GE(changed, 6);
  EXPECT_LE(changed, 20);
}

TEST_F(LearnTest, SmallModelTrainedOnATinySetReadsItsHeldOutGlyphs) {
  ModelSpec spec = Spec("pn_gray.lrn");
  spec.count = 40;
  TrainOptions o;
  o.seed = 3;
  o.threads = 4;
  o.lvq_epochs = 4;
  const Dataset train = MakeGlyphDataset(spec, Extractor::A, 1, 30, 4);
  const Dataset test = MakeGlyphDataset(spec, Extractor::B, 2, 10, 4);
  ASSERT_EQ(train.size(), 300);
  ASSERT_EQ(test.size(), 100);
  const PrototypeSet set = ChoosePrototypes(train, spec.alphabet, spec.count, o);
  ASSERT_EQ(set.labels.size(), 40u);
  plate::CMeshModel model = BuildModel(set);
  EXPECT_GE(ClassifierAccuracy(model, test), 0.9);
}

// Confused labels get more training glyphs: the first ones are the unweighted draw's (so
// the other labels' glyphs do not move), the held-out draw is unweighted, and with
// confused_prototypes off the extra glyphs take no prototypes from the other labels.
TEST_F(LearnTest, ConfusedLabelsGetMoreGlyphsAndKeepTheUnweightedOnes) {
  ModelSpec spec = Spec("pn_gray.lrn");
  spec.confused_labels = "38";
  spec.confused_weight = 2.0;
  const Dataset plain = MakeGlyphDataset(spec, Extractor::A, 1, 6, 4);
  const Dataset weighted = MakeGlyphDataset(spec, Extractor::A, 1, 6, 4, true);
  ASSERT_EQ(plain.size(), 60);
  ASSERT_EQ(weighted.size(), 72);
  std::map<char, std::vector<std::vector<uint8_t>>> by_label;
  for (int i = 0; i < weighted.size(); ++i)
    by_label[weighted.labels[static_cast<size_t>(i)]].emplace_back(weighted.row(i), weighted.row(i) + weighted.dim);
  EXPECT_EQ(by_label['3'].size(), 12u);
  EXPECT_EQ(by_label['5'].size(), 6u);
  std::map<char, size_t> seen;
  for (int i = 0; i < plain.size(); ++i) {
    const char l = plain.labels[static_cast<size_t>(i)];
    EXPECT_EQ(std::vector<uint8_t>(plain.row(i), plain.row(i) + plain.dim), by_label[l][seen[l]++]) << l;
  }

  const std::vector<int> more = ShareOutPrototypes(weighted, spec.alphabet, 40);
  const std::vector<int> same = ShareOutPrototypes(weighted, spec.alphabet, 40, spec.confused_labels, 2.0);
  EXPECT_EQ(std::accumulate(same.begin(), same.end(), 0), 40);
  EXPECT_EQ(same[3], 4);  // 40 prototypes over ten labels of equal counted vectors
  EXPECT_GT(more[3], same[3]);
  EXPECT_LE(more[5], same[5]);
}

// A misread counts only when the wrong label is taken below the cut-off: a vector near
// the other label's prototype (ratio well under it), one halfway (ratio 1) and one read
// right.
TEST(ConfidentMisreads, CountWrongLabelsBelowTheCutoffOnly) {
  const char labels[] = {'0', '1'};
  const uint8_t matrix[] = {0, 0, 100, 100};
  plate::CMeshModel model;
  model.Build(0, 2, 2, labels, matrix);
  Dataset d;
  d.dim = 2;
  const uint8_t near_one[] = {95, 95}, halfway[] = {50, 50}, near_zero[] = {5, 5};
  d.Add('0', near_one);   // read 1, sure: a confident misread
  d.Add('0', halfway);    // a tie: not below the cut-off
  d.Add('0', near_zero);  // read right
  d.Add('1', near_one);   // read right
  EXPECT_DOUBLE_EQ(ConfidentMisreads(model, d, 0.75), 0.25);
  EXPECT_DOUBLE_EQ(ConfidentMisreads(model, d, 0.001), 0.0);
}

// Trained without a family, a glyph model is also tested on that family alone; the
// family stays out of the training pools afterwards.
TEST_F(LearnTest, LeftOutFamilyIsTestedAloneAndStaysOutOfTraining) {
  const std::string family = "NanumGothic";
  plategen::FontLibrary::ExcludeTrainingFamily(family);
  TrainerOptions o;
  o.threads = 4;
  o.scale = 0.02;
  o.left_out_family = family;
  const TrainResult r = TrainLearnName("dn_gray.lrn", o);
  ASSERT_EQ(r.reports.size(), 1u);
  const ModelReport& rep = r.reports[0];
  EXPECT_GT(rep.left_out_vectors, 0);
  EXPECT_GE(rep.left_out_accuracy, 0.5);
  EXPECT_GE(rep.left_out_misread, 0.0);
  EXPECT_GE(rep.test_misread, 0.0);
  EXPECT_DOUBLE_EQ(rep.cutoff, 0.75);
  const auto& fonts = plategen::FontLibrary::Instance();
  ASSERT_FALSE(fonts.all_faces().empty());
  for (int f : fonts.all_faces()) EXPECT_NE(fonts.face(f).family, family);
  plategen::FontLibrary::ExcludeTrainingFamily("");
}

// A layout set trained without a family is tested per slot on that family's drawings; the
// report's left-out table lists its slots without a cut-off (the readers take the nearest
// layout) beside the glyph models.
TEST_F(LearnTest, LeftOutFamilyLayoutSlotsAreTestedAndReported) {
  const std::string family = "NanumGothic";
  plategen::FontLibrary::ExcludeTrainingFamily(family);
  TrainerOptions o;
  o.threads = 2;
  o.scale = 0.02;
  o.left_out_family = family;
  const TrainResult r = TrainLearnName("han.lrn", o);
  ASSERT_EQ(r.reports.size(), FindModelSpecs("han.lrn").size());
  int tested = 0;
  for (const ModelReport& rep : r.reports) {
    EXPECT_LT(rep.test_misread, 0.0);
    if (rep.left_out_accuracy < 0) continue;
    ++tested;
    EXPECT_GT(rep.left_out_vectors, 0);
    EXPECT_LE(rep.left_out_accuracy, 1.0);
  }
  EXPECT_GE(tested, 2);
  const auto& fonts = plategen::FontLibrary::Instance();
  for (int f : fonts.all_faces()) EXPECT_NE(fonts.face(f).family, family);
  plategen::FontLibrary::ExcludeTrainingFamily("");

  ModelReport glyph;
  glyph.name = "pn0.lrn";
  glyph.cutoff = 0.75;
  glyph.test_accuracy = 0.99;
  glyph.test_misread = 0.001;
  glyph.left_out_accuracy = 0.9;
  glyph.left_out_vectors = 40;
  glyph.left_out_misread = 0.05;
  std::vector<ModelReport> reports = r.reports;
  reports.push_back(glyph);
  const std::string table = ConfidenceTable(reports, o);
  const ModelReport& slot = r.reports[1];
  ASSERT_GE(slot.left_out_accuracy, 0.0);
  EXPECT_NE(table.find("| han.lrn slot " + std::to_string(slot.slot) + " | - | "), std::string::npos) << table;
  EXPECT_NE(table.find("| pn0.lrn | 0.75 | 99.00 % | 0.10 % | 90.00 % | 40 | 5.00 % |"), std::string::npos) << table;
  // Without a left-out family the layout slots stay out of the misread table.
  TrainerOptions plain;
  EXPECT_EQ(ConfidenceTable(r.reports, plain), "");
}

TEST(TableWriter, SourceNamesTheTableAndLearnFilesLoadBack) {
  const ModelSpec& spec = Spec("pn0.lrn");
  TrainedTable t{&spec, {}};
  t.set.dim = spec.length;
  t.set.labels = "0123456789";
  for (int i = 0; i < 10 * spec.length; ++i) t.set.values.push_back(static_cast<uint8_t>(i * 7));
  const std::string source = TableSource({t}, 5);
  EXPECT_NE(source.find("extern const BuiltinModelTable kPn0Table = {\"pn0.lrn\", 0, 0, 10, 80, kLabels, kMatrix};"),
            std::string::npos);
  EXPECT_NE(source.find("const uint8_t kMatrix[10 * 80] = {"), std::string::npos);
  EXPECT_NE(source.find("\"0123456789\""), std::string::npos);
  EXPECT_NE(source.find("seed 5"), std::string::npos);

  tvtest::TempStationRoot root;
  const std::string path = root.Path("pn0.lrn");
  ASSERT_TRUE(tvtest::WriteFileBytes(path, MeshFile({t})));
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  plate::CMeshModel m;
  EXPECT_EQ(m.Load(f, 80), 1);
  std::fclose(f);
  ASSERT_EQ(m.count(), 10);
  ASSERT_EQ(m.length(), 80);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(m.label(i), '0' + i);
    for (int k = 0; k < 80; ++k) EXPECT_EQ(m.prototype(i)[k], t.set.values[static_cast<size_t>(i * 80 + k)]);
  }
}

TEST(TableWriter, LayoutSetFilesHoldEverySlot) {
  std::vector<TrainedTable> tables;
  for (const ModelSpec* s : FindModelSpecs("rf.lrn")) {
    TrainedTable t{s, {}};
    t.set.dim = s->length;
    t.set.labels = std::string(static_cast<size_t>(s->count), 'a');
    t.set.values.assign(static_cast<size_t>(s->count * s->length), 3);
    tables.push_back(t);
  }
  const std::string source = TableSource(tables, 1);
  EXPECT_NE(source.find("extern const BuiltinModelTable kRfTables[8] = {"), std::string::npos);
  EXPECT_NE(source.find("{\"rf.lrn\", 8, 0, 4, 36, kLabels8, kMatrix8},"), std::string::npos);

  tvtest::TempStationRoot root;
  const std::string path = root.Path("rf.lrn");
  ASSERT_TRUE(tvtest::WriteFileBytes(path, MeshFile(tables)));
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  const int expected[10] = {0, 1, 27, 127, 204, 151, 84, 24, 4, 0};
  for (int j = 0; j < 10; ++j) {
    plate::CMeshModel m;
    ASSERT_EQ(m.Load(f, 4 * (j + 1)), 1) << "slot " << j;
    EXPECT_EQ(m.count(), expected[j]);
    EXPECT_EQ(m.length(), 4 * (j + 1));
  }
  std::fclose(f);
}

TEST(LetterParts, SyllablesSplitIntoConsonantAndVowel) {
  Jamo j;
  ASSERT_TRUE(DecomposeSyllable(U'\uAC00', &j));  // 가
  EXPECT_EQ(ConsonantLetter(j.lead), 'g');
  EXPECT_EQ(VowelLetter(j.vowel), 'a');
  ASSERT_TRUE(DecomposeSyllable(U'\uD638', &j));  // 호
  EXPECT_EQ(ConsonantLetter(j.lead), 'h');
  EXPECT_EQ(ShapeOfVowel(j.vowel), VowelShape::Horizontal);
  EXPECT_FALSE(DecomposeSyllable(U'7', &j));
  // Every usage letter has a consonant class or is an ㄹ syllable, and a vowel the readers know.
  for (char code : std::string(plate::kUsageLetterCodes)) {
    const auto chars = CharactersOfLabel(Spec("hl_gray.lrn"), code);
    ASSERT_EQ(chars.size(), 1u);
    ASSERT_TRUE(DecomposeSyllable(chars[0], &j));
    EXPECT_NE(ConsonantLetter(j.lead), 0);
    EXPECT_NE(VowelLetter(j.vowel), 0);
  }
  // 가 as boxes: ㄱ at the left, the stem and its tick at the right.
  const LetterParts v = SplitLetter({{0, 5, 14, 25}, {20, 0, 26, 40}, {26, 18, 31, 22}}, VowelShape::Vertical);
  ASSERT_TRUE(v.ok);
  EXPECT_EQ(v.consonant.size(), 1u);
  EXPECT_EQ(v.vowel.size(), 2u);
  // 고 as boxes: ㄱ above, a stem standing on the bar.
  const LetterParts h = SplitLetter({{5, 0, 30, 15}, {15, 18, 20, 28}, {0, 28, 36, 33}}, VowelShape::Horizontal);
  ASSERT_TRUE(h.ok);
  EXPECT_EQ(h.consonant.size(), 1u);
  EXPECT_EQ(h.vowel.size(), 2u);
}

TEST_F(LearnTest, LayoutSamplesCarryLayoutLabelsAndFourValuesABox) {
  std::set<char> stroke_labels, row_labels;
  for (uint64_t seed = 0; seed < 40; ++seed) {
    for (const auto& v : MakeStrokeLayouts(seed)) {
      EXPECT_GE(v.boxes, 1);
      EXPECT_LE(v.boxes, 7);
      EXPECT_EQ(v.values.size(), static_cast<size_t>(4 * v.boxes));
      stroke_labels.insert(v.label);
    }
    for (const auto& v : MakeRowLayouts(seed)) {
      EXPECT_GE(v.boxes, 2);
      EXPECT_LE(v.boxes, 9);
      EXPECT_EQ(v.values.size(), static_cast<size_t>(4 * v.boxes));
      row_labels.insert(v.label);
    }
  }
  EXPECT_GE(stroke_labels.size(), 3u);
  for (char c : stroke_labels) EXPECT_NE(std::strchr(plate::kLayoutLabels, c), nullptr) << c;
  EXPECT_EQ(row_labels, (std::set<char>{'0', 'a'}));
}

TEST_F(LearnTest, HarvestedGlyphsAndLayoutsAreReadInNameOrder) {
  tvtest::TempStationRoot root;
  const std::string dir = root.Path("harvest");
  std::filesystem::create_directories(dir + "/hl_gray");
  const ModelSpec& spec = Spec("hl_gray.lrn");
  GlyphSample ga = MakeGlyphSampleFromSeed(spec, 'a', 1);  // 가
  GlyphSample gb = MakeGlyphSampleFromSeed(spec, '!', 2);  // 우
  auto write = [&](const std::string& stem, GlyphSample& g) {
    // Rows of a GlyphImage are not contiguous: written one by one.
    for (int part = 0; part < 2; ++part) {
      GlyphImage& img = part ? g.binary : g.grey;
      std::string bytes = "P5\n" + std::to_string(img.width()) + " " + std::to_string(img.height()) + "\n255\n";
      for (int y = 0; y < img.height(); ++y) bytes.append(reinterpret_cast<const char*>(img.row(y)), static_cast<size_t>(img.width()));
      ASSERT_TRUE(tvtest::WriteFileBytes(dir + "/hl_gray/" + stem + (part ? ".bin.pgm" : ".pgm"), bytes));
    }
  };
  write("61_0001", ga);
  write("21_0002", gb);
  write("23_0003", gb);  // '#' is no label of the model
  write("62_009000001_B003", ga);  // a harvest pass's name: frame seed, recogniser, number
  ASSERT_TRUE(tvtest::WriteFileBytes(dir + "/hl_gray/61_0004.pgm", "P2\n1 1\n255\n0"));  // not binary PGM
  const std::vector<GlyphSample> glyphs = ReadHarvestedGlyphs(dir, "hl_gray.lrn", spec.alphabet);
  ASSERT_EQ(glyphs.size(), 3u);
  EXPECT_EQ(glyphs[0].label, '!');
  EXPECT_EQ(glyphs[1].label, 'a');
  EXPECT_EQ(glyphs[1].reader, 0);  // no recogniser in the name
  EXPECT_EQ(glyphs[2].label, 'b');
  EXPECT_EQ(glyphs[2].reader, 'B');
  EXPECT_EQ(glyphs[1].grey.width(), ga.grey.width());
  for (int y = 0; y < ga.binary.height(); ++y)
    EXPECT_EQ(std::memcmp(glyphs[1].binary.row(y), ga.binary.row(y), static_cast<size_t>(ga.binary.width())), 0);
  EXPECT_TRUE(ReadHarvestedGlyphs(dir, "pn_gray.lrn", "0123456789").empty());

  ASSERT_TRUE(tvtest::WriteFileBytes(dir + "/han.lrn.txt", "76 2 0 0 10 20 12 0 20 30\n76 2 1 2 3\n7A 1 0 0 9 9\n"));
  const std::vector<LayoutVector> layouts = ReadHarvestedLayouts(dir, "han.lrn", plate::kLayoutLabels);
  ASSERT_EQ(layouts.size(), 2u);
  EXPECT_EQ(layouts[0].label, 'v');
  EXPECT_EQ(layouts[0].values, (std::vector<uint8_t>{0, 0, 10, 20, 12, 0, 20, 30}));
  EXPECT_EQ(layouts[1].label, 'z');
}

// Every file of a harvest folder (path below it -> bytes).
std::map<std::string, std::string> FolderFiles(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::ifstream f(e.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << f.rdbuf();
    files[std::filesystem::relative(e.path(), dir).string()] = bytes.str();
  }
  return files;
}

TEST_F(LearnTest, HarvestPassCutsEveryFieldLabelledByTheTruthTheSameOnAnyThreads) {
  tvtest::TempStationRoot root;
  HarvestOptions o;
  o.frames_per_kind = 4;
  o.kinds = {0, 2, 10, 12};  // region names (0, 2), two-row regions (10, 12), letters on all
  o.dir = root.Path("one");
  o.threads = 1;
  const HarvestCounts one = RunHarvest(o);
  o.dir = root.Path("three");
  o.threads = 3;
  const HarvestCounts three = RunHarvest(o);
  EXPECT_EQ(one.frames, 16);
  EXPECT_EQ(one.glyphs, three.glyphs);
  for (int f = 0; f < kGlyphFields; ++f) EXPECT_GT(one.by_field[f], 0) << "field " << f;
  const auto files = FolderFiles(root.Path("one"));
  EXPECT_TRUE(files == FolderFiles(root.Path("three")));

  // Labels: each frame's region name, its syllables and its letter, as the generator drew them.
  std::map<std::string, std::set<char>> labels;  // "<model> <seed>" -> labels
  for (const auto& [path, bytes] : files) {
    const std::string model = path.substr(0, path.find('/'));
    const std::string name = path.substr(model.size() + 1);
    if (name.find(".bin.") != std::string::npos) continue;
    const char label = static_cast<char>(std::stoi(name.substr(0, 2), nullptr, 16));
    labels[model + " " + name.substr(3, 9)].insert(label);
    EXPECT_EQ(bytes.compare(0, 3, "P5\n"), 0) << path;
  }
  int checked = 0;
  for (int kind : o.kinds)
    for (int i = 0; i < o.frames_per_kind; ++i) {
      const uint64_t seed = o.seed + 10000u * static_cast<uint64_t>(kind) + static_cast<uint64_t>(i);
      plategen::Rng rng(plategen::DeriveSeed(seed, {0x4856u}));
      const plategen::PlateContent c = plategen::RandomContent(kind, rng);
      char key[16];
      std::snprintf(key, sizeof(key), " %09llu", static_cast<unsigned long long>(seed));
      char name[8] = {c.region};
      plate::RegionCodeToName(name);
      std::string syllables;  // the region syllable codes of the name
      for (int k = 0; k < 2; ++k)
        for (const char* l = plate::kRegionSyllableLabels; *l; ++l) {
          char one_syllable[4] = {*l};
          plate::RegionCodeToSyllable(one_syllable);
          if (!std::memcmp(one_syllable, name + 2 * k, 2)) syllables.push_back(*l);
        }
      const auto check = [&](const std::string& model, const std::set<char>& allowed) {
        const auto it = labels.find(model + key);
        if (it == labels.end()) return;
        ++checked;
        for (char l : it->second) EXPECT_TRUE(allowed.count(l)) << model << key << " label " << l;
      };
      check("rh_gray", {c.region});
      check("hl_gray", {c.letter});
      if (syllables.size() == 2) {
        check("gh_gray", {syllables[0]});
        check("dh_gray", {syllables[0], syllables[1]});
      }
    }
  EXPECT_GE(checked, 8);

  // Fewer digit frames than region and letter frames: the same region and letter glyphs,
  // and the digit glyphs of the first frames only.
  o.dir = root.Path("fewer_digits");
  o.frames_per_kind = 2;
  o.hangul_frames_per_kind = 4;
  RunHarvest(o);
  std::map<std::string, std::string> expected;
  for (const auto& [path, bytes] : files) {
    const bool digit = path.rfind("pn", 0) == 0 || path.rfind("dn", 0) == 0;
    const std::string model = path.substr(0, path.find('/'));
    const unsigned long long seed = std::stoull(path.substr(model.size() + 4, 9));
    if (!digit || (seed - o.seed) % 10000 < 2) expected[path] = bytes;
  }
  EXPECT_TRUE(expected == FolderFiles(o.dir));
}

TEST(LayoutSamples, SplittingABoxKeepsRowsInOrder) {
  LayoutVector v;
  v.label = 'a';
  v.boxes = 2;
  v.values = {0, 0, 40, 30, 50, 0, 60, 30};
  const LayoutVector row = SplitLargestBox(v, true, 0.5);
  EXPECT_EQ(row.boxes, 3);
  EXPECT_EQ(row.values, (std::vector<uint8_t>{0, 0, 19, 30, 21, 0, 40, 30, 50, 0, 60, 30}));
  // A stroke taller than wide breaks across its height.
  v.values = {0, 0, 10, 40, 20, 0, 25, 5};
  const LayoutVector stroke = SplitLargestBox(v, false, 0.5);
  EXPECT_EQ(stroke.values, (std::vector<uint8_t>{0, 0, 10, 19, 0, 21, 10, 40, 20, 0, 25, 5}));
}

}  // namespace
