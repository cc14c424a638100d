// Recogniser B's candidate stages on small made plates: the kind layouts and
// constraints, level selection, the box fit, the reading limits, deskew and the
// digit-pair deciders, and the crop rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "plate/image_helpers.h"
#include "plate/plate_recog_b.h"
#include "plate/recog_b_params.h"
#include "plate/recog_b_stages.h"
#include "plate_crops.h"

namespace {

using namespace plate;

// A candidate record of a kind with a crop of w x h.
std::vector<uint8_t> Candidate(int kind, int w, int h, int new_small = 0) {
  // The record is zero-filled first, so every byte not set here reads 0, such as the hint point at
  // bytes 40 and 41. Width and height are 16-bit values with the low byte first: 300 is stored as
  // 44 in c[18] and 1 in c[19], since 44 + 1 * 256 = 300. The twelve reference letters go in
  // without a terminator, and the zero byte after them ends the text.
  std::vector<uint8_t> c(160, 0);
  c[0] = static_cast<uint8_t>(kind);
  c[17] = static_cast<uint8_t>(new_small);
  c[18] = static_cast<uint8_t>(w & 0xFF);
  c[19] = static_cast<uint8_t>(w >> 8);
  c[20] = static_cast<uint8_t>(h & 0xFF);
  c[21] = static_cast<uint8_t>(h >> 8);
  std::memcpy(c.data() + 89, "ABCDEFGHIJKL", 12);
  return c;
}

// A crop of w x h in one grey level, with the spare column and row past it.
PaddedImage FlatCrop(int w, int h, uint8_t level = 40) {
  PaddedImage img(w + 2, h + 2);
  for (int y = 0; y < h + 2; ++y) std::memset(img.rows()[y], level, static_cast<size_t>(w + 2));
  return img;
}

// x1 and y1 are exclusive, and nothing is clipped, so a box must lie inside the image with its
// spare column and row.
void Fill(PaddedImage& img, const PixelRect& r, uint8_t v) {
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) img.rows()[y][x] = v;
}

class RecogBStages : public ::testing::Test {
 protected:
  // gtest runs this once, before the first test of the suite, so the shared parameters are set up
  // before a stage is used.
  static void SetUpTestSuite() { RecogBParams().Setup(); }
};

using Constraint = std::array<int, 8>;

// Comparing raw arrays would compare addresses. Copying into a std::array makes EXPECT_EQ compare
// the values and print them on failure. Exactly eight entries are read, so c must point to at
// least eight.
Constraint ConstraintOf(const int32_t* c) {
  Constraint out;
  std::copy(c, c + 8, out.begin());
  return out;
}

TEST_F(RecogBStages, KindLayoutsOfTheOneRowStages) {
  struct Row {
    int kind, w, h;
    Constraint constraint;
    PixelRect upper0, upper1, lower0, lower1;
    std::array<int, 6> template_x;
  };
  // The same 300 x 150 crop goes in for each row, so the expected plate size follows from the kind
  // and not from the crop. Kinds 9, 10 and 19 share the 242 x 57 plate but differ in their boxes
  // and template positions.
  const Row rows[] = {
      {8, 200, 100, {22, 32, 16, 50, 62, 37, 28, 6}, {1, 15, 50, 50}, {70, 15, 200, 50}, {10, 50, 66, 100},
       {75, 50, 200, 100}, {17, 42, 95, 120, 143, 168}},
      {9, 242, 57, {22, 31, 16, 34, 42, 25, 27, 6}, {2, 2, 88, 28}, {120, 2, 242, 28}, {3, 28, 96, 57},
       {120, 28, 242, 57}, {57, 80, 141, 164, 187, 209}},
      {10, 242, 57, {20, 29, 15, 34, 42, 25, 25, 6}, {22, 2, 86, 28}, {114, 2, 242, 28}, {25, 28, 96, 57},
       {114, 28, 242, 57}, {52, 76, 132, 156, 181, 206}},
      {11, 204, 100, {23, 33, 16, 45, 56, 33, 29, 7}, {2, 15, 50, 48}, {80, 15, 204, 45}, {15, 50, 65, 100},
       {85, 50, 204, 100}, {18, 46, 100, 128, 155, 182}},
      // The long plate: its last two class digits and the serial.
      {19, 242, 57, {22, 31, 16, 34, 42, 25, 27, 6}, {2, 2, 88, 28}, {120, 2, 242, 28}, {3, 28, 100, 57},
       {120, 28, 242, 57}, {61, 84, 140, 163, 186, 209}},
  };
  // One stage object serves all the kinds in turn, so a value left over from the kind before would
  // fail the next row.
  auto stage = std::make_unique<CCandStage8_11>();
  PaddedImage crop = FlatCrop(300, 150);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    const auto cand = Candidate(r.kind, 300, 150);
    stage->Prepare(cand.data(), crop.rows());
    EXPECT_EQ(stage->m_plateW, r.w);
    EXPECT_EQ(stage->m_plateH, r.h);
    EXPECT_EQ(ConstraintOf(stage->m_constraint), r.constraint);
    EXPECT_EQ(stage->m_upperBox[0], r.upper0);
    EXPECT_EQ(stage->m_upperBox[1], r.upper1);
    EXPECT_EQ(stage->m_lowerBox[0], r.lower0);
    EXPECT_EQ(stage->m_lowerBox[1], r.lower1);
    EXPECT_TRUE(std::equal(r.template_x.begin(), r.template_x.end(), stage->m_templateX));
    EXPECT_STREQ(stage->m_refText, "ABCDEFGHIJKL");
    // The plate is inverted: the flat 40 becomes 215.
    EXPECT_EQ(stage->m_plate.rows()[10][10], 215);
  }
  // Kind 12 has a stage class of its own, with one upper and one lower box where the other one-row
  // stage keeps two of each.
  auto twelve = std::make_unique<CCandStage12>();
  const auto cand = Candidate(12, 300, 150);
  twelve->Prepare(cand.data(), crop.rows());
  EXPECT_EQ(twelve->m_plateW, 270);
  EXPECT_EQ(twelve->m_plateH, 110);
  EXPECT_EQ(ConstraintOf(twelve->m_constraint), (Constraint{31, 41, 22, 41, 49, 20, 38, 8}));
  EXPECT_EQ(twelve->m_upperBox, (PixelRect{3, 36, 270, 82}));
  EXPECT_EQ(twelve->m_lowerBox, (PixelRect{0, 27, 270, 110}));
  EXPECT_EQ(twelve->m_plate.rows()[10][10], 40);  // not inverted
}

TEST_F(RecogBStages, ConstraintsOfTheTwoRowStages) {
  struct Row {
    int kind, new_small, w, h;
    Constraint constraint;
  };
  // Kinds go in pairs that share plate size and constraint. The new-small row of kind 0 differs
  // from the plain one only in its first entry, 25 instead of 22.
  const Row rows[] = {
      {0, 0, 156, 78, {22, 31, 16, 39, 48, 29, 27, 6}},  {1, 0, 156, 78, {22, 31, 16, 39, 48, 29, 27, 6}},
      {2, 0, 204, 102, {29, 41, 20, 51, 63, 38, 36, 8}}, {3, 0, 204, 102, {29, 41, 20, 51, 63, 38, 36, 8}},
      {0, 1, 156, 78, {25, 31, 16, 39, 48, 29, 27, 6}},  {4, 0, 156, 78, {31, 34, 23, 37, 47, 33, 36, 6}},
      {5, 0, 156, 78, {31, 34, 23, 37, 47, 33, 36, 6}},  {6, 0, 204, 102, {35, 45, 24, 48, 61, 39, 47, 8}},
      {7, 0, 204, 102, {35, 45, 24, 48, 61, 39, 47, 8}},
  };
  auto low = std::make_unique<CCandStage0_3>();
  auto mid = std::make_unique<CCandStage4_7>();
  PaddedImage crop = FlatCrop(210, 110);
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.kind << " new-small " << r.new_small);
    const auto cand = Candidate(r.kind, 210, 110, r.new_small);
    // The cast gives both branches the common base type, through which the shared fields are read.
    // Prepare is called on the concrete stage instead.
    CTwoRowCandStage* stage = r.kind < 4 ? static_cast<CTwoRowCandStage*>(low.get()) : mid.get();
    if (r.kind < 4)
      low->Prepare(cand.data(), crop.rows());
    else
      mid->Prepare(cand.data(), crop.rows());
    EXPECT_EQ(stage->m_plateW, r.w);
    EXPECT_EQ(stage->m_plateH, r.h);
    EXPECT_EQ(ConstraintOf(stage->m_constraint), r.constraint);
    // An odd kind is an inverted plate, and the size class is the pair within the stage: kind 3
    // gives 3 / 2 = 1, kind 5 gives (5 - 4) / 2 = 0 and kind 6 gives 1.
    EXPECT_EQ(stage->m_bInverted, r.kind % 2);
    EXPECT_EQ(stage->m_nSizeClass, r.kind < 4 ? r.kind / 2 : (r.kind - 4) / 2);
  }
  // Corner boxes of the kind 0-3 stage: the hint point, else the new-small boxes, else
  // the quarter boxes; a hint point with one coordinate 0 is ignored.
  auto cand = Candidate(0, 210, 110);
  // Bytes 40 and 41 hold the hint point's x and y. With (60, 40) the upper box becomes 49, 29,
  // 156, 59 and the lower one 71, 59, 156, 78; both end at the plate's right edge.
  cand[40] = 60;
  cand[41] = 40;
  low->Prepare(cand.data(), crop.rows());
  EXPECT_EQ(low->m_upperBox, (PixelRect{60 - 11, 40 - 11, 156, 40 + 19}));
  EXPECT_EQ(low->m_lowerBox, (PixelRect{60 + 11, 40 + 19, 156, 78}));
  // Only y is cleared and x stays 60, which is enough to drop the hint. The boxes then start at 39
  // = 156 / 4 and 19 = 78 / 4 rounded down, and split at 58, three quarters of 78 rounded down.
  cand[41] = 0;
  low->Prepare(cand.data(), crop.rows());
  EXPECT_EQ(low->m_upperBox, (PixelRect{39, 19, 156, 58}));
  EXPECT_EQ(low->m_lowerBox, (PixelRect{39, 58, 156, 78}));
  // The hint is still incomplete here, so the new-small flag decides the boxes.
  cand[17] = 1;
  low->Prepare(cand.data(), crop.rows());
  EXPECT_EQ(low->m_upperBox, (PixelRect{26, 15, 140, 46}));
  EXPECT_EQ(low->m_lowerBox, (PixelRect{31, 39, 156, 78}));
}

TEST_F(RecogBStages, FiveBoxesOfALevelAreUsedAsFour) {
  auto stage = std::make_unique<CCandStage0_3>();
  PaddedImage crop = FlatCrop(156, 78, 20);
  // Five bright bars, 20 wide with gaps of 3, on a dark plate: they start at 40, 63, 86, 109 and
  // 132. The last ends at 152, inside the 156 columns.
  for (int i = 0; i < 5; ++i) Fill(crop, PixelRect{40 + 23 * i, 25, 60 + 23 * i, 62}, 220);
  const auto cand = Candidate(0, 156, 78);
  stage->Prepare(cand.data(), crop.rows());
  auto model = std::make_unique<CMeshModel>();
  EXPECT_EQ(stage->Locate(model.get(), 0), 4);
  // On the lower levels the five bars are five boxes, used as four; the rightmost is
  // dropped, so the digits are the four left bars.
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(stage->m_regionCount[k], 5);
    EXPECT_EQ(stage->m_charCount[k], 4);
    EXPECT_EQ(stage->m_overlap[k], 0);
  }
  // The fourth digit starts at 109; had the leftmost bar been dropped instead, the first would
  // start at 63 and the fourth at 132.
  EXPECT_EQ(stage->m_digitBox[0].x0, 40);
  EXPECT_EQ(stage->m_digitBox[3].x0, 40 + 23 * 3);
}

TEST_F(RecogBStages, LevelSelectionTakesTheMiddleOfTheLevelsHoldingFourElseThree) {
  // SelectLevel is tried alone: its counts and overlap flags are written straight into the stage,
  // with no Prepare or Locate before it.
  auto stage = std::make_unique<CCandStage4_7>();
  struct Row {
    std::array<int, 6> count, overlap;
    int chosen, result;
  };
  // In the third row level 1 holds four boxes but they overlap, so it joins levels 0 and 2 as a
  // level of three, and the middle of 0, 1 and 2 is 1. In the last row no level fits: the result
  // is 0, yet the chosen level is still set, to 3.
  const Row rows[] = {
      {{0, 4, 4, 0, 0, 4}, {0, 0, 0, 0, 0, 0}, 5, 4},  // levels 1, 2 and 5: midpoint 3, level 5
      {{4, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 0, 4},
      {{3, 4, 3, 2, 0, 0}, {0, 1, 0, 0, 0, 0}, 1, 4},  // four touching boxes count as three
      {{2, 2, 6, 5, 1, 0}, {0, 0, 0, 0, 0, 0}, 3, 0},  // neither four nor three
  };
  for (const Row& r : rows) {
    std::copy(r.count.begin(), r.count.end(), stage->m_charCount);
    std::copy(r.overlap.begin(), r.overlap.end(), stage->m_overlap);
    const int result = stage->SelectLevel();
    EXPECT_EQ(result, r.result);
    EXPECT_EQ(stage->m_chosenLevel, r.chosen);
  }
}

// A kind-4 stage prepared on a flat plate with the chosen level's boxes given.
struct FitCase {
  std::unique_ptr<CCandStage4_7> stage = std::make_unique<CCandStage4_7>();
  PaddedImage crop = FlatCrop(156, 78);
  explicit FitCase(const std::vector<int>& centres) {
    const auto cand = Candidate(4, 156, 78);
    stage->Prepare(cand.data(), crop.rows());
    // The level and its boxes are set by hand in place of Locate. Each box is 31 wide, from c - 15
    // to c + 16, so that (x0 + x1) / 2 in whole numbers gives c back: for 51 it is (36 + 67) / 2 =
    // 51.
    stage->m_chosenLevel = 2;
    int n = 0;
    for (int c : centres) stage->m_charRects[2][n++] = PixelRect{c - 15, 30, c + 16, 67};
    stage->m_charCount[2] = n;
  }
};

TEST_F(RecogBStages, ThreeBoxesAreCompletedAndTwoAreNot) {
  // Template centres at the middle shift 15: 15, 51, 87, 123.
  FitCase three({15, 51, 123});
  // The centres stand 36 apart, so the gap between 51 and 123 is the missing third digit at 87.
  // The rebuilt box takes the rows of its neighbours, and the found box at 123 moves to the fourth
  // place unchanged.
  EXPECT_EQ(three.stage->FitDigitBoxes(), 4);
  const PixelRect rebuilt = three.stage->m_digitBox[2];
  EXPECT_NEAR((rebuilt.x0 + rebuilt.x1) / 2, 87, 3);
  EXPECT_EQ(rebuilt.y0, 30);
  EXPECT_EQ(three.stage->m_digitBox[3], (PixelRect{108, 30, 139, 67}));

  FitCase two({15, 123});
  // With only the two outer boxes nothing is filled in, and the count found comes back as it is.
  EXPECT_EQ(two.stage->FitDigitBoxes(), 2);
}

TEST_F(RecogBStages, AGlyphCropUnderFiveByFiveIsNotRead) {
  auto stage = std::make_unique<CCandStage4_7>();
  PaddedImage crop = FlatCrop(156, 78);
  const auto cand = Candidate(4, 156, 78);
  stage->Prepare(cand.data(), crop.rows());
  stage->m_charCount[0] = 0;
  stage->m_digitBox[0] = PixelRect{0, 0, 1, 1};  // grown by 2 and clamped: 3 x 3
  auto model = std::make_unique<CMeshModel>();
  stage->ReadDigit(0, 0, model.get(), model.get());
  // A refused crop still gets a result: the label '?' tells it apart from a digit, not the 0.999
  // beside it.
  EXPECT_EQ(stage->m_label[0][0], '?');
  EXPECT_FLOAT_EQ(stage->m_conf[0][0], 0.999f);
}

TEST_F(RecogBStages, EightWithSecondSixGoesToTheDeciderAboveConfidence061) {
  auto stage = std::make_unique<CCandStage12>();
  const PixelRect box{20, 20, 50, 60};
  uint8_t label = '8';
  float conf = 0.7f;
  // The counter is cleared by hand because the stage was never prepared; it then shows whether a
  // decider ran.
  stage->m_decidersRun = 0;
  stage->ApplyDigitDeciders(0, &label, '6', &conf, box);
  EXPECT_EQ(stage->m_decidersRun, 1);
  // A decider run rescales the confidence even when the label stays: 0.7 becomes 0.07 + 0.5 =
  // 0.57.
  EXPECT_FLOAT_EQ(conf, 0.7f * 0.1f + 0.5f);
  EXPECT_EQ(label, '8');  // an empty level image has no open right band

  label = '8';
  conf = 0.6f;
  stage->ApplyDigitDeciders(0, &label, '6', &conf, box);
  // 0.6 is under the limit, so the counter still holds the 1 of the first call and the confidence
  // is left untouched.
  EXPECT_EQ(stage->m_decidersRun, 1);
  EXPECT_FLOAT_EQ(conf, 0.6f);
}

TEST_F(RecogBStages, DeskewLeavesSmallAnglesAlone) {
  auto stage = std::make_unique<CCandStage12>();
  PaddedImage crop = FlatCrop(300, 150);
  for (int i = 0; i < 6; ++i) Fill(crop, PixelRect{20 + 45 * i, 70, 50 + 45 * i, 130}, 200);
  const auto cand = Candidate(12, 300, 150);
  stage->Prepare(cand.data(), crop.rows());
  // The copy is taken after Prepare, so the comparisons see only what Deskew itself changes.
  ByteMatrix before(270, 110);
  CopyImageRows(270, 110, stage->m_plate.rows(), before.rows());
  stage->Deskew(0.4f);
  for (int y = 0; y < 110; ++y) ASSERT_EQ(std::memcmp(before.rows()[y], stage->m_plate.rows()[y], 270), 0);
  stage->Deskew(2.5f);
  // Rows are counted, not pixels, since memcmp only tells whether a row differs. Flat rows may
  // look the same after the turn, so just more than 10 of the 110 must change.
  int changed = 0;
  for (int y = 0; y < 110; ++y) changed += std::memcmp(before.rows()[y], stage->m_plate.rows()[y], 270) != 0;
  EXPECT_GT(changed, 10);
}

TEST_F(RecogBStages, SkewOfAKind12PlateIsEstimatedAndCorrectedUpTo2_5Degrees) {
  recogb_test::PrepareGenerator();
  auto stage = std::make_unique<CCandStage12>();
  recogb_test::CropOptions level;
  level.nominal = true;
  recogb_test::PlateCrop straight = recogb_test::MakePlateCrop(12, 1, level);
  ASSERT_EQ(straight.kind, 12);
  stage->Prepare(straight.candidate, straight.rows());
  EXPECT_LT(std::fabs(stage->m_skew), 0.5f);

  // The stage's plate is about twice as wide as the plate's proportions: a plate turned
  // by 8 degrees leans by about 4 degrees there, and is straightened by 2.5 only.
  for (double roll : {8.0, -8.0}) {
    // Only the roll differs from the straight plate, so the skew found comes from the turn. Both
    // signs are tried, as the limit must hold on either side.
    recogb_test::CropOptions turned = level;
    turned.roll_deg = roll;
    recogb_test::PlateCrop crop = recogb_test::MakePlateCrop(12, 1, turned);
    stage->Prepare(crop.candidate, crop.rows());
    EXPECT_FLOAT_EQ(stage->m_skew, roll > 0 ? 2.5f : -2.5f) << roll;
  }
}

TEST_F(RecogBStages, RegionCropsRefuseABoxStartingAtColumnZero) {
  auto stage = std::make_unique<CCandStage8_11>();
  PaddedImage crop = FlatCrop(242, 57);
  const auto cand = Candidate(10, 242, 57);
  stage->Prepare(cand.data(), crop.rows());
  stage->Locate(nullptr, nullptr, 0);  // builds the background plane
  FieldRecord record;
  ByteMatrix a(400, 300), b(400, 300);
  record.gray = a.rows();
  record.second = b.rows();
  // The region's left edge lies 33 left of the first digit here. A digit at 33 puts it exactly on
  // column 0, which is refused; a digit at 20 puts it at -13, which is clamped to 0 and accepted.
  for (int i = 0; i < 6; ++i) stage->m_digitBox[i] = PixelRect{33 + 25 * i, 10, 53 + 25 * i, 45};
  EXPECT_EQ(stage->GetRegionCrop(&record), 0);
  for (int i = 0; i < 6; ++i) stage->m_digitBox[i] = PixelRect{20 + 25 * i, 10, 40 + 25 * i, 45};
  ASSERT_EQ(stage->GetRegionCrop(&record), 1);
  EXPECT_EQ(record.part, 'r');
  EXPECT_EQ(record.subKind, 4);
  EXPECT_EQ(record.width, 20);  // -13 .. 20 clamped to 0 .. 20
  EXPECT_EQ(record.height, 45);
  EXPECT_EQ(std::string(record.ref, 6), "ABCDEF");

  auto low = std::make_unique<CCandStage0_3>();
  const auto c0 = Candidate(0, 156, 78);
  PaddedImage plate = FlatCrop(156, 78);
  low->Prepare(c0.data(), plate.rows());
  low->Locate(nullptr, 0);
  // x0 = trunc(d0.x0 - 0.5 mean width - 1): 23 - 11 - 1 = 11; d0.x0 = 12 gives 0.
  for (int i = 0; i < 4; ++i) low->m_digitBox[i] = PixelRect{12 + 27 * i, 30, 34 + 27 * i, 69};
  EXPECT_EQ(low->GetRegionCrop(&record), 0);
  // The edge is now 10 - 11 - 1 = -2: only an edge of exactly 0 is refused.
  for (int i = 0; i < 4; ++i) low->m_digitBox[i] = PixelRect{10 + 27 * i, 30, 32 + 27 * i, 69};
  EXPECT_EQ(low->GetRegionCrop(&record), 1);  // a negative left edge is clamped
  EXPECT_EQ(record.subKind, 0);
}

TEST_F(RecogBStages, HangulCropOfTheKind0To3StageFollowsTheLayoutCode) {
  auto low = std::make_unique<CCandStage0_3>();
  const auto c0 = Candidate(0, 156, 78);
  PaddedImage plate = FlatCrop(156, 78);
  low->Prepare(c0.data(), plate.rows());
  low->Locate(nullptr, 0);
  for (int i = 0; i < 4; ++i) low->m_digitBox[i] = PixelRect{60 + 24 * i, 30, 82 + 24 * i, 69};
  FieldRecord record;
  ByteMatrix a(400, 300), b(400, 300);
  record.gray = a.rows();
  record.second = b.rows();
  // Layout 2: x1 = trunc(60 - 4.4 + 3) = 58, x0 = trunc(58 - 39.6 - 3) = 15.
  low->GetHangulCrop(2, &record);
  EXPECT_EQ(record.width, 58 - 15);
  EXPECT_EQ(record.layout, 2);
  EXPECT_EQ(record.part, 'h');
  // The length is passed on both sides because the third character is a zero byte, which would
  // otherwise end the string after "GH".
  EXPECT_EQ(std::string(record.ref, 6), std::string("GH\0JKL", 6));
  // Other layouts: from d0.x0 - 1.9 cw to d0.x0.
  low->GetHangulCrop(1, &record);
  // The digits are 22 wide, so the left edge is 60 - 1.9 * 22 = 18.2, cut to 18, and the crop is
  // 42 wide.
  EXPECT_EQ(record.width, 60 - 18);
  // A new-small plate with layout 2: 52 pixels wide whatever the character size.
  auto cs = Candidate(0, 156, 78, 1);
  // Prepare takes in the new-small flag, and the digit boxes are written again after it, so the
  // crop rests on known positions.
  low->Prepare(cs.data(), plate.rows());
  for (int i = 0; i < 4; ++i) low->m_digitBox[i] = PixelRect{60 + 24 * i, 30, 82 + 24 * i, 69};
  low->GetHangulCrop(2, &record);
  EXPECT_EQ(record.width, 52);
}

}  // namespace
