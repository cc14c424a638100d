// The region-number reader and the character binariser: their constraint blocks, the
// offset rejection, the stacked split, the binarisation steps, the bar measure and the
// cutting of a syllable into parts.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "plate/glyph_feature.h"
#include "plate/glyph_feature_b.h"
#include "plate/image_helpers.h"
#include "plate/recog_b_readers.h"

namespace {

using namespace plate;

// The five limits of a constraint in one comparable value, in the order standard width, start and
// end width, start and end height. The braces in the tables below rely on that order, since
// aggregate initialisation takes the numbers by position.
struct Block {
  int standard, w0, w1, h0, h1;
};

Block Of(const RectConstraint& c) { return {c.standard_width, c.start_width, c.end_width, c.start_height, c.end_height}; }

bool operator==(const Block& a, const Block& b) {
  return a.standard == b.standard && a.w0 == b.w0 && a.w1 == b.w1 && a.h0 == b.h0 && a.h1 == b.h1;
}

// gtest finds this operator through the argument's namespace and prints a failed block as, say,
// "16; 48-81; 13-25" instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Block& b) {
  return os << b.standard << "; " << b.w0 << "-" << b.w1 << "; " << b.h0 << "-" << b.h1;
}

TEST(RegionNumberReader, ConstraintBlocksOfTheThreeModels) {
  struct Row {
    int w, h, mode;
    Block total, vert, hor, rect, new_cand;
  };
  // The limits are no plain scaling of the model size, so each model needs its own row: from 156
  // to 204 columns the start width of the total block goes from 48 to 63, about the same ratio,
  // but its end width from 81 to 129.
  const Row rows[] = {
      {156, 78, 0, {16, 48, 81, 13, 25}, {3, 2, 20, 6, 23}, {3, 10, 25, 4, 23}, {6, 5, 23, 5, 25}, {6, 4, 27, 8, 23}},
      {204, 102, 1, {20, 63, 129, 17, 36}, {4, 3, 27, 8, 31}, {4, 13, 33, 6, 31}, {8, 5, 31, 5, 33}, {8, 4, 35, 10, 31}},
      {270, 110, 2, {27, 84, 170, 19, 41}, {5, 5, 27, 16, 39}, {5, 20, 46, 8, 33}, {11, 12, 46, 10, 39},
       {11, 4, 46, 11, 33}},
  };
  // Both constraint arguments are the same default value for each row, so the differences between
  // the blocks come from the size and the mode alone.
  const RectConstraint none;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mode);
    auto reader = std::make_unique<CRegionNumberReader>(r.w, r.h, none, none, r.mode);
    EXPECT_EQ(Of(reader->m_totalBlock), r.total);
    EXPECT_EQ(Of(reader->m_vertBlock), r.vert);
    EXPECT_EQ(Of(reader->m_horBlock), r.hor);
    EXPECT_EQ(Of(reader->m_rectBlock), r.rect);
    EXPECT_EQ(Of(reader->m_newCandBlock), r.new_cand);
  }
}

TEST(RegionNumberReader, OffsetReadsAreRejectedOutside24To76Percent) {
  const RectConstraint none;
  auto reader = std::make_unique<CRegionNumberReader>(156, 78, none, none, 0);
  // With a part 100 columns wide, the left and right edges below read directly as percentages.
  reader->m_partW = 100;
  // A read stays when its box starts at 24 or less and ends at 76 or more. 24-76 and 0-100 pass;
  // 25-76 and 30-90 start too late, 24-75 and 10-60 end too early. The last box fits, but its code
  // is already '?' and must stay so.
  const PixelRect totals[7] = {{24, 2, 76, 20}, {25, 2, 76, 20}, {24, 2, 75, 20}, {0, 2, 100, 20},
                               {30, 2, 90, 20}, {10, 2, 60, 20}, {24, 2, 76, 20}};
  uint8_t codes[7] = {'b', 'b', 'b', 'b', 'b', 'b', '?'};
  std::copy(totals, totals + 7, reader->m_total);
  reader->RejectOffsetReads(codes);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(codes), 7), "b??b???");
}

TEST(RegionNumberReader, StackedSplitCutsAtTheEmptiestRowAndSkipsAWideTotal) {
  const RectConstraint none;
  auto reader = std::make_unique<CRegionNumberReader>(156, 78, none, none, 0);
  reader->m_partW = 40;
  reader->m_partH = 45;
  // A merged count of 0 leaves a level without boxes to split, so only levels 0 and 1, filled in
  // below, take part.
  for (int k = 0; k < 7; ++k) {
    reader->m_mergedCount[k] = 0;
    for (int y = 0; y < 45; ++y) std::memset(reader->level(k)[y], 0, 40);
  }
  // Level 0: 20 x 35, two syllables with an empty row at 21; level 1: 25 wide.
  reader->m_mergedCount[0] = 2;
  reader->m_total[0] = PixelRect{5, 5, 25, 40};
  for (int y = 5; y < 40; ++y)
    if (y != 21) std::memset(reader->level(0)[y] + 5, 255, 20);
  reader->m_mergedCount[1] = 2;
  reader->m_total[1] = PixelRect{5, 5, 30, 40};
  // These arrays are passed uninitialised, so the zeros expected at index 1 have to be written by
  // the call even for a level it does not split.
  PixelRect first[7], second[7];
  int a[7], b[7];
  EXPECT_EQ(reader->SplitWideRectB(first, second, a, b), 1);
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(first[0], (PixelRect{5, 5, 25, 21}));
  // Right and bottom edges are exclusive: the first box covers rows 5 to 20. The second starts at
  // 23, so row 22 goes to neither box although it is filled.
  EXPECT_EQ(second[0], (PixelRect{5, 23, 25, 40}));
  EXPECT_EQ(a[1], 0);
  EXPECT_EQ(b[1], 0);
}

TEST(CharBinarizer, ConstraintBlocksOfTheTwoModels) {
  // The standard widths of the total block match the region reader's for the same sizes, 16 and
  // 20, but the ranges are the binariser's own: widths 17-36 here against 48-81 there.
  auto small = std::make_unique<CCharBinarizer>(156, 78);
  EXPECT_EQ(Of(small->m_totalBlock), (Block{16, 17, 36, 15, 43}));
  EXPECT_EQ(Of(small->m_vertBlock), (Block{3, 3, 31, 5, 43}));
  EXPECT_EQ(Of(small->m_horBlock), (Block{5, 4, 31, 2, 21}));
  EXPECT_EQ(Of(small->m_rectBlock), (Block{6, 6, 31, 3, 39}));
  auto large = std::make_unique<CCharBinarizer>(204, 102);
  EXPECT_EQ(Of(large->m_totalBlock), (Block{20, 22, 47, 20, 56}));
  EXPECT_EQ(Of(large->m_vertBlock), (Block{4, 5, 41, 7, 56}));
  EXPECT_EQ(Of(large->m_horBlock), (Block{6, 5, 41, 2, 28}));
  EXPECT_EQ(Of(large->m_rectBlock), (Block{8, 8, 41, 5, 51}));
}

TEST(CharBinarizer, StartAndStepFollowTheContrastAndTheKind) {
  auto b = std::make_unique<CCharBinarizer>(156, 78);
  // Equal images give a mean difference of 0, so in the first table only the kind and the flat
  // flag can move the start and step.
  ByteMatrix gray(40, 50), second(40, 50);
  for (int y = 0; y < 50; ++y) {
    std::memset(gray.rows()[y], 90, 40);
    std::memset(second.rows()[y], 90, 40);
  }
  struct Row {
    int kind, flat, start, step;
  };
  // The flat flag overrides the kind: both kinds then get 6 and 6. Without it, kind 9 starts one
  // higher and steps one wider than kind 0.
  for (const Row& r : {Row{0, 0, 1, 2}, Row{9, 0, 2, 3}, Row{0, 1, 6, 6}, Row{9, 1, 6, 6}}) {
    b->Binarize(r.kind, 40, 50, gray.rows(), second.rows(), r.flat);
    EXPECT_EQ(b->m_start, r.start) << r.kind << " " << r.flat;
    EXPECT_EQ(b->m_step, r.step) << r.kind << " " << r.flat;
  }
  // A background darker than the glyph by 12 on average: the middle band.
  for (int y = 0; y < 50; ++y) std::memset(second.rows()[y], 102, 40);
  b->Binarize(0, 40, 50, gray.rows(), second.rows(), 0);
  EXPECT_EQ(b->m_start, 4);
  EXPECT_EQ(b->m_step, 3);
  // At the same difference of 12 the kind changes only the step, 5 instead of 3; the start stays
  // at 4.
  b->Binarize(8, 40, 50, gray.rows(), second.rows(), 0);
  EXPECT_EQ(b->m_start, 4);
  EXPECT_EQ(b->m_step, 5);
  // A part larger than 80 x 100 is read in its top-left 80 x 100.
  ByteMatrix big(120, 130), big2(120, 130);
  b->Binarize(0, 120, 130, big.rows(), big2.rows(), 0);
  EXPECT_EQ(b->m_partW, 80);
  EXPECT_EQ(b->m_partH, 100);
}

TEST(CharBinarizer, BarRatioNeedsFourOfTheUpperFiveLevels) {
  auto b = std::make_unique<CCharBinarizer>(156, 78);
  // A level counts when it has a horizontal bar and neither a vertical one nor a rectangle. All
  // eight start that way, so the upper five, 3 to 7, give 5 of 5. The two changes below add up,
  // each taking one level away.
  for (int k = 0; k < 8; ++k) {
    b->m_horCount[k] = 1;
    b->m_vertCount[k] = 0;
    b->m_rectCount[k] = 0;
  }
  EXPECT_EQ(MeasureBarRatio(*b), 1);
  b->m_vertCount[3] = 1;
  EXPECT_EQ(MeasureBarRatio(*b), 1);  // 4 of 5
  b->m_rectCount[7] = 1;
  EXPECT_EQ(MeasureBarRatio(*b), 0);  // 3 of 5: 0.6 is not above 0.6
}

TEST(CharBinarizer, StackedLayoutSideBySideBecomesAWholeSyllable) {
  auto b = std::make_unique<CCharBinarizer>(156, 78);
  ByteMatrix gray(40, 50), second(40, 50);
  // Binarize comes first because it sets the part size and the state of the levels; the boxes
  // written by hand afterwards replace what it found on level 2.
  b->Binarize(0, 40, 50, gray.rows(), second.rows(), 0);
  b->m_total[2] = PixelRect{5, 5, 35, 45};
  b->m_merged[2][0] = PixelRect{8, 5, 30, 20};   // the consonant
  b->m_merged[2][1] = PixelRect{5, 30, 18, 45};  // two boxes side by side below
  b->m_merged[2][2] = PixelRect{20, 30, 35, 45};
  b->m_mergedCount[2] = 3;
  ByteMatrix cb(100, 100), cg(100, 100), v(100, 100);
  int cw = 0, ch = 0, vw = 0, vh = 0;
  // The label is both input and output: the cut changes it when the boxes show another layout.
  uint8_t label = 'w';
  b->CutSyllableParts(2, &label, &cw, &ch, cb.rows(), cg.rows(), &vw, &vh, v.rows());
  EXPECT_EQ(label, 'r');
  EXPECT_EQ(b->m_mergedCount[2], 2);
  // The union of the two lower boxes, columns 5-18 and 20-35 over the same rows 30-45. The merge
  // takes the count from 3 to 2.
  EXPECT_EQ(b->m_merged[2][1], (PixelRect{5, 30, 35, 45}));
  EXPECT_EQ(b->m_wholeFlag[2], 1);
  EXPECT_EQ(b->m_wholeBox[2], (PixelRect{3, 3, 37, 47}));  // the total box grown by 2
  // The consonant's output size now holds the whole syllable: 37 - 3 = 34 columns and 47 - 3 = 44
  // rows.
  EXPECT_EQ(cw, 34);
  EXPECT_EQ(ch, 44);

  // An unread label cuts nothing and leaves the level without a whole-syllable box.
  label = '?';
  b->CutSyllableParts(2, &label, &cw, &ch, cb.rows(), cg.rows(), &vw, &vh, v.rows());
  // The call before left this flag at 1, so an unread label has to clear it, or the earlier
  // syllable's box would still pass as current.
  EXPECT_EQ(b->m_wholeFlag[2], 0);
  FieldRecord record;
  ByteMatrix r1(400, 300), r2(400, 300);
  // Real buffers are supplied so that the 0 below comes from the level having no box, not from a
  // missing destination.
  record.gray = r1.rows();
  record.second = r2.rows();
  EXPECT_EQ(b->CropCharGlyph(2, &record), 0);
}

// A glyph under 3 rows or columns has no pixels for the spread of the level map: its
// levels stay as they are, and its features are the same whatever the workspace held.
TEST(CGlyphFeatureB, AGlyphUnderThreeRowsOrColumnsHasADefinedSpread) {
  // Both tables are left uninitialised on purpose of the check: a mapping that leaned on their
  // contents would change the levels from run to run.
  int32_t hist[256], lut[256];
  ByteMatrix thin(2, 10);
  for (int y = 0; y < 10; ++y) {
    thin.rows()[y][0] = static_cast<uint8_t>(10 * y);
    thin.rows()[y][1] = 200;
  }
  MapGaussianLevels(2, 10, thin.rows(), 0.3f, hist, lut);
  for (int y = 0; y < 10; ++y) EXPECT_EQ(thin.rows()[y][0], 10 * y);

  auto glyph = std::make_unique<CGlyphFeatureB>();
  ByteMatrix gray(30, 30), binary(30, 30), other(30, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) {
      // A fixed pattern that wraps at 256: x = 7, y = 0 gives 259 % 256 = 3, and its inverse in
      // the other image is 252.
      gray.rows()[y][x] = static_cast<uint8_t>((x * 37 + y * 11) % 256);
      binary.rows()[y][x] = (x + y) % 3 ? 255 : 0;
      other.rows()[y][x] = static_cast<uint8_t>(255 - gray.rows()[y][x]);
    }
  uint8_t first[80];
  glyph->SetGlyph(2, 20, 20, 32, gray.rows(), binary.rows(), 1);
  glyph->ComputeFeatures();
  std::memcpy(first, glyph->m_vector, sizeof(first));
  // The same object takes a larger glyph with inverted levels in between, which overwrites its
  // working state. Features of the thin glyph that used leftovers would then differ from the first
  // copy.
  glyph->SetGlyph(30, 30, 20, 32, other.rows(), other.rows(), 1);
  glyph->ComputeFeatures();
  glyph->SetGlyph(2, 20, 20, 32, gray.rows(), binary.rows(), 1);
  glyph->ComputeFeatures();
  EXPECT_EQ(std::memcmp(first, glyph->m_vector, sizeof(first)), 0);
}

}  // namespace
