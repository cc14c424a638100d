#include "plate/similar_digits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plate/plate_debug.h"

namespace {

using namespace plate;

// A 10 x 10 glyph at (0, 0) from text rows ('#' set).
ByteMatrix Glyph(const std::vector<std::string>& rows) {
  ByteMatrix m(10, 10);
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x) m.rows()[y][x] = rows[y][x] == '#' ? 255 : 0;
  return m;
}

const std::vector<std::string> kFive = {"#########.", "#.........", "#.........", "#########.", "........#.",
                                        "........#.", "........#.", "........#.", "#########.", ".........."};
const std::vector<std::string> kSix = {"#########.", "#.........", "#.........", "#########.", "#.......#.",
                                       "#.......#.", "#.......#.", "#.......#.", "#########.", ".........."};

TEST(SimilarDigits, RowProfileTellsFiveFromSix) {
  // Sub-box rows 4 .. 7, columns 0 .. 8: the 5 starts at column 8 there, the 6 at 0.
  ByteMatrix five = Glyph(kFive);
  ByteMatrix six = Glyph(kSix);
  Rows images[2] = {six.rows(), five.rows()};
  const PixelRect box{0, 0, 10, 10};
  EXPECT_FLOAT_EQ(ProfileRatio(five.rows(), {0, 4, 9, 8}), 1.0f);
  EXPECT_FLOAT_EQ(ProfileRatio(six.rows(), {0, 4, 9, 8}), 0.0f);
  uint8_t label = '6';
  float score = 0.9f;
  ClassifyGlyphSet1(images, 1, &label, &score, box, 0, 0);
  EXPECT_EQ(label, '5');
  EXPECT_FLOAT_EQ(score, 0.6f);
  ClassifyGlyphSet2(images, 0, &label, &score, box, 0, 0);
  EXPECT_EQ(label, '6');
  ClassifyGlyphSet4(images, 1, &label, &score, box, 0, 0);
  EXPECT_EQ(label, '9');
  ClassifyGlyphSet3(images, 0, &label, &score, box, 0, 0);
  EXPECT_EQ(label, '8');
  // The 3/8 test damps the score instead of fixing it.
  score = 0.9f;
  ClassifyGlyphSet5(images, 1, &label, &score, box, 0, 0);
  EXPECT_EQ(label, '3');
  EXPECT_FLOAT_EQ(score, 0.59f);
}

TEST(SimilarDigits, EmptySubBoxLeavesLabelAndScore) {
  ByteMatrix five = Glyph(kFive);
  Rows images[1] = {five.rows()};
  uint8_t label = '6';
  float score = 0.9f;
  ClassifyGlyphSet1(images, 0, &label, &score, {0, 0, 10, 1}, 0, 0);  // 0.4h .. 0.8h of one row: none
  EXPECT_EQ(label, '6');
  EXPECT_FLOAT_EQ(score, 0.9f);
  EXPECT_FLOAT_EQ(LevelDensity(images, 1, 0, {0, 0, 5, 5}), -1.0f);
}

TEST(SimilarDigits, LevelDensityTellsEightFromZero) {
  ByteMatrix full(10, 10), ring = Glyph(kSix);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) full.rows()[y][x] = 255;
  Rows images[2] = {full.rows(), ring.rows()};
  uint8_t label = '0';
  float score = 0.5f;
  ClassifyGlyphSet6(images, 0, &label, &score, {0, 0, 10, 10}, 0, 0);
  EXPECT_EQ(label, '8');
  EXPECT_FLOAT_EQ(score, 0.55f);
  ClassifyGlyphSet6(images, 1, &label, &score, {0, 0, 10, 10}, 0, 0);
  EXPECT_EQ(label, '0');
  EXPECT_FLOAT_EQ(LevelDensity(images, 0, 1, {3, 3, 6, 6}), 0.5f);
}

class CountingDisplay : public DebugDisplay {
 public:
  void Text(int, int, std::string_view text, int) override { texts.emplace_back(text); }
  void ColorText(int, int, int, std::string_view text, int) override { texts.emplace_back(text); }
  void Rect(int, int, int, int, int) override { ++rects; }
  void FillRect(int, int, int, int, int) override {}
  void GrayRows(int, int, uint8_t**, int, int, float) override { ++images; }
  std::vector<std::string> texts;
  int rects = 0;
  int images = 0;
};

TEST(SimilarDigits, DrawOnlyFromDebugLevelThree) {
  CountingDisplay display;
  SetDebugDisplay(&display);
  ByteMatrix five = Glyph(kFive);
  Rows images[1] = {five.rows()};
  uint8_t label = '6';
  float score = 0.9f;
  ClassifyGlyphSet1(images, 0, &label, &score, {0, 0, 10, 10}, 2, 1);
  EXPECT_TRUE(display.texts.empty());
  EXPECT_EQ(display.images, 0);
  label = '6';
  ClassifyGlyphSet1(images, 0, &label, &score, {0, 0, 10, 10}, 3, 1);
  ASSERT_EQ(display.texts.size(), 1u);
  EXPECT_EQ(display.texts[0], "6 0.60");  // the incoming label and score
  EXPECT_EQ(display.images, 1);
  SetDebugDisplay(nullptr);
}

// A 20 x 20 crop of a class digit in its box (3, 1) .. (17, 17): the binary holds what a
// level kept ('#'), the grey image adds the strokes the level lost ('+'), bright on dark.
struct StemCrop {
  ByteMatrix gray{20, 20};
  ByteMatrix binary{20, 20};
  explicit StemCrop(const std::vector<std::string>& rows) {
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        const char c = y < static_cast<int>(rows.size()) && x < static_cast<int>(rows[y].size()) ? rows[y][x] : '.';
        gray.rows()[y][x] = c == '.' ? 60 : 200;
        binary.rows()[y][x] = c == '#' ? 255 : 0;
      }
  }
};

TEST(SimilarDigits, ReachLeftOfStemTopTellsASevensBarFromAOnesFlag) {
  const PixelRect box{3, 1, 17, 17};
  // A 7 whose bar only the grey image kept, at the crop's top.
  const std::vector<std::string> seven_lost_bar = {
      "..+++++++++++++.....", "..+++++++++++++.....", "...........####.....", "...........####.....",
      "...........####.....", "..........####......", "..........####......", "..........####......",
      "..........####......", ".........####.......", ".........####.......", ".........####.......",
      ".........####.......", "........####........", "........####........", "........####........",
      "........####........"};
  // A 7 whose thin bar the level kept, broken by a one-pixel gap.
  const std::vector<std::string> seven_thin_bar = {
      "....................", "..######.######.....", "...........####.....", "...........####.....",
      "...........####.....", "...........####.....", "...........####.....", "...........####.....",
      "...........####.....", "...........####.....", "...........####.....", "...........####.....",
      "...........####.....", "...........####.....", "...........####.....", "...........####.....",
      "...........####....."};
  // A 1 with its flag.
  const std::vector<std::string> one_with_flag = {
      "....................", "..........####......", ".........#####......", "........######......",
      ".......###.####......", "..........####......", "..........####......", "..........####......",
      "..........####......", "..........####......", "..........####......", "..........####......",
      "..........####......", "..........####......", "..........####......", "..........####......",
      "..........####......"};
  struct Case {
    const std::vector<std::string>* rows;
    bool bar;
  };
  for (const Case& c : {Case{&seven_lost_bar, true}, Case{&seven_thin_bar, true}, Case{&one_with_flag, false}}) {
    StemCrop crop(*c.rows);
    const float reach = ReachLeftOfStemTop(crop.gray.rows(), crop.binary.rows(), 20, 20, box);
    EXPECT_EQ(reach >= kSevenBarReach, c.bar) << "reach " << reach;
    EXPECT_GE(reach, 0.0f);
  }
  // No stem in the box's middle row, or a box too small: nothing to measure.
  StemCrop empty({});
  EXPECT_FLOAT_EQ(ReachLeftOfStemTop(empty.gray.rows(), empty.binary.rows(), 20, 20, box), -1.0f);
  StemCrop one(one_with_flag);
  EXPECT_FLOAT_EQ(ReachLeftOfStemTop(one.gray.rows(), one.binary.rows(), 20, 20, {3, 1, 17, 5}), -1.0f);
}

// A class digit over the serial, 16 rows tall: a stroke face's 7 (a straight stem under a
// bar running left from its top) reaches under the region number's kSevenBarReach but over
// kClassSevenBarReach; a stroke face's 1 holds a short flag.
TEST(SimilarDigits, StemTopsOfAClassDigitShowAStrokeSevensBar) {
  const PixelRect box{3, 1, 17, 17};
  const std::vector<std::string> stroke_seven = {
      "....................", "...##########.......", "...##########.......", "..........###.......",
      "..........###.......", "..........###.......", "..........###.......", "..........###.......",
      "..........###.......", "..........###.......", "..........###.......", "..........###.......",
      "..........###.......", "..........###.......", "..........###.......", "..........###.......",
      "..........###......."};
  const std::vector<std::string> stroke_one = {
      "....................", "..........###.......", ".........####.......", "........#####.......",
      "..........###.......", "..........###.......", "..........###.......", "..........###.......",
      "..........###.......", "..........###.......", "..........###.......", "..........###.......",
      "..........###.......", "..........###.......", "..........###.......", "..........###.......",
      "..........###......."};
  StemCrop seven_crop(stroke_seven);
  const float seven = ReachLeftOfStemTop(seven_crop.gray.rows(), seven_crop.binary.rows(), 20, 20, box);
  EXPECT_GE(seven, kClassSevenBarReach);
  EXPECT_LT(seven, kSevenBarReach);
  StemCrop one_crop(stroke_one);
  const float one = ReachLeftOfStemTop(one_crop.gray.rows(), one_crop.binary.rows(), 20, 20, box);
  EXPECT_GE(one, 0.0f);
  EXPECT_LT(one, kClassSevenBarReach);
  // The middle of the levels' reaches decides; a level with no stem (-1) does not count.
  const float sevens[3] = {seven, seven, one};
  EXPECT_TRUE(StemTopsShowSevenBar(sevens, 3));
  const float ones[3] = {one, one, seven};
  EXPECT_FALSE(StemTopsShowSevenBar(ones, 3));
  const float with_unmeasured[3] = {seven, -1.0f, -1.0f};
  EXPECT_TRUE(StemTopsShowSevenBar(with_unmeasured, 3));
  EXPECT_FALSE(StemTopsShowSevenBar(with_unmeasured + 1, 2));
  EXPECT_FALSE(StemTopsShowSevenBar(sevens, 0));
}

TEST(SimilarDigits, TopsThatNoOneHasDenyAOne) {
  const PixelRect box{3, 1, 17, 17};
  // A 1 with its flag: the top fifth holds the flag beside the stem.
  const std::vector<std::string> one_with_flag = {
      "..........####......", ".........#####......", "........######......", ".......###.####......",
      "..........####......", "..........####......", "..........####......", "..........####......",
      "..........####......", "..........####......", "..........####......", "..........####......",
      "..........####......", "..........####......", "..........####......", "..........####......",
      "..........####......"};
  // A 7 whose bar the area's top cut off: its stem alone reaches the top.
  const std::vector<std::string> seven_cut = {
      "...........###......", "...........###......", "...........###......", "...........###......",
      "..........###.......", "..........###.......", ".........###........", ".........###........",
      ".........###........", "........###.........", "........###.........", "........###.........",
      ".......###..........", ".......###..........", ".......###..........", "......###...........",
      "......###..........."};
  // A 7 whose bar the binary kept: the top reaches the box's right edge.
  const std::vector<std::string> seven_bar = {
      "......###########...", "......###########...", "...........####.....", "...........####.....",
      "..........####......", "..........####......", "..........####......", ".........####.......",
      ".........####.......", ".........####.......", "........####........", "........####........",
      "........####........", ".......####.........", ".......####.........", ".......####.........",
      ".......####........."};
  struct Case {
    const std::vector<std::string>* rows;
    bool denied;
  };
  for (const Case& c : {Case{&one_with_flag, false}, Case{&seven_cut, true}, Case{&seven_bar, true}}) {
    StemCrop crop(*c.rows);
    float span = 0.0f, right = 0.0f;
    ASSERT_TRUE(TopBandInk(crop.binary.rows(), 20, 20, box, &span, &right));
    // Three levels alike, and the same with a fourth level of the other kind outvoted.
    const float spans[3] = {span, span, span};
    const float rights[3] = {right, right, right};
    EXPECT_EQ(TopsDenyOne(spans, rights, 3, false), c.denied) << "span " << span << " right " << right;
  }
  // The middle of the spans decides the bare stem: one level with a flag among bare stems
  // does not save the 1; the right edge must be reached on every level.
  const float bare[3] = {0.2f, 0.21f, 0.5f};
  const float inside[3] = {0.7f, 0.7f, 0.7f};
  EXPECT_TRUE(TopsDenyOne(bare, inside, 3, false));
  const float wide[2] = {0.5f, 0.6f};
  const float one_edge[2] = {1.0f, 0.8f};
  EXPECT_FALSE(TopsDenyOne(wide, one_edge, 2, false));
  // Boxes at the area's top: a narrow top at the box's right is a 7's stem and the stub of
  // its bar; a 1 reaching as far right there does so with its flag, wide beside it.
  const float stub[2] = {0.35f, 0.38f};
  const float at_right[2] = {0.82f, 0.86f};
  EXPECT_TRUE(TopsDenyOne(stub, at_right, 2, true));
  EXPECT_FALSE(TopsDenyOne(stub, at_right, 2, false));
  const float flag[2] = {0.55f, 0.59f};
  EXPECT_FALSE(TopsDenyOne(flag, at_right, 2, true));
  const float middle[2] = {0.71f, 0.71f};
  EXPECT_FALSE(TopsDenyOne(stub, middle, 2, true));
  const float short_of_right[2] = {0.76f, 0.78f};
  EXPECT_TRUE(TopsDenyOne(stub, short_of_right, 2, true));
  // At the area's top, a top from the box's left edge across most of it (its right end
  // its span) is a 7's bar on every level; a 1's flag there starts a fifth of the box in.
  const float bar[3] = {0.82f, 0.72f, 0.72f};
  EXPECT_TRUE(TopsDenyOne(bar, bar, 3, true));
  EXPECT_FALSE(TopsDenyOne(bar, bar, 3, false));
  const float bar_and_flag[2] = {0.72f, 0.53f};
  const float bar_and_flag_right[2] = {0.72f, 0.76f};
  EXPECT_FALSE(TopsDenyOne(bar_and_flag, bar_and_flag_right, 2, true));
  const float short_bar[2] = {0.5f, 0.5f};
  EXPECT_FALSE(TopsDenyOne(short_bar, short_bar, 2, true));
  // No level, an empty band or a box too small: nothing denied, nothing measured.
  EXPECT_FALSE(TopsDenyOne(bare, inside, 0, false));
  StemCrop empty({});
  float span = 0.0f, right = 0.0f;
  EXPECT_FALSE(TopBandInk(empty.binary.rows(), 20, 20, box, &span, &right));
  StemCrop one(one_with_flag);
  EXPECT_FALSE(TopBandInk(one.binary.rows(), 20, 20, {3, 1, 17, 5}, &span, &right));
}

// Glyphs in a 20 x 20 crop, box (2, 0) .. (18, 20): rows 22 to 42 % of the glyph's height
// down cross two of its strokes where a loop closes above the middle (a 9, an 8), one where
// a 5 has its stem alone; a neighbour's stroke inside the box is not the glyph's.
TEST(SimilarDigits, UpperLoopRowShareTellsANineFromAFive) {
  const PixelRect box{2, 0, 18, 20};
  const std::string bar = "....##########......";
  const std::string left = "....##..............";
  const std::string right = "............##......";
  const std::string both = "....##......##......";
  auto glyph = [](std::initializer_list<std::pair<int, std::string>> parts) {
    std::vector<std::string> rows;
    for (const auto& p : parts) rows.insert(rows.end(), static_cast<size_t>(p.first), p.second);
    return rows;
  };
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    bool loop;
  };
  const Case cases[] = {
      {"5", glyph({{2, bar}, {6, left}, {2, bar}, {7, right}, {2, bar}}), false},
      {"9", glyph({{2, bar}, {6, both}, {2, bar}, {7, right}, {2, bar}}), true},
      {"8", glyph({{2, bar}, {6, both}, {2, bar}, {7, both}, {2, bar}}), true},
      {"6", glyph({{2, bar}, {6, left}, {2, bar}, {7, both}, {2, bar}}), false},
      {"5 beside a neighbour's stroke", glyph({{2, bar}, {6, "....##...........##."}, {2, bar}, {7, right},
                                                {2, bar}}), false},
  };
  for (const Case& c : cases) {
    StemCrop crop(c.rows);
    const float share = UpperLoopRowShare(crop.binary.rows(), 20, 20, box);
    EXPECT_GE(share, 0.0f) << c.what;
    const float shares[3] = {share, share, 0.0f};
    EXPECT_EQ(UpperLoopDeniesFive(shares, 3), c.loop) << c.what << ": share " << share;
  }
  // The middle of the levels' shares decides; a level not measured (-1) does not count.
  const float one_loop[3] = {1.0f, 0.2f, 0.0f};
  EXPECT_FALSE(UpperLoopDeniesFive(one_loop, 3));
  const float with_unmeasured[3] = {0.6f, 0.5f, -1.0f};
  EXPECT_TRUE(UpperLoopDeniesFive(with_unmeasured, 3));
  EXPECT_FALSE(UpperLoopDeniesFive(with_unmeasured, 0));
  // An empty box or one too small: nothing measured.
  StemCrop empty({});
  EXPECT_FLOAT_EQ(UpperLoopRowShare(empty.binary.rows(), 20, 20, box), -1.0f);
  StemCrop nine(cases[1].rows);
  EXPECT_FLOAT_EQ(UpperLoopRowShare(nine.binary.rows(), 20, 20, {2, 0, 18, 8}), -1.0f);
}

// A glyph read 1 in a box of the row's digit width, (2, 0) .. (18, 20): the top fifth's
// run of ink at the box's middle reaches the right edge for a 7's bar or a 2's arch, not
// for a 1's flag, nor through the gap to a neighbour's stroke.
TEST(SimilarDigits, TopRunRightOfAOneAtTheRowsPitch) {
  const PixelRect pitch{2, 0, 18, 20};
  const std::vector<std::string> stem(16, ".........###........");
  auto glyph = [&](std::vector<std::string> top) {
    top.insert(top.end(), stem.begin(), stem.end());
    return top;
  };
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    bool denied;
  };
  const Case cases[] = {
      {"1 with its flag", glyph({"..........##........", ".........###........", "........####........",
                                 ".......#####........"}), false},
      {"1 beside a neighbour's stroke", glyph({"..........##....##..", ".........###....##..",
                                               "........####....##..", ".......#####....##.."}), false},
      {"7 whose bar runs across", glyph({"...###############..", "...###############..", "............###.....",
                                         "...........###......"}), true},
      {"2 whose arch runs to the right", glyph({"......#########.....", ".....###.....####...",
                                                "..............#####.", "..............###..."}), true},
  };
  for (const Case& c : cases) {
    StemCrop crop(c.rows);
    float right = 0.0f;
    ASSERT_TRUE(TopRunRight(crop.binary.rows(), 20, 20, pitch, &right)) << c.what;
    EXPECT_EQ(right >= kTopAtRightEdge, c.denied) << c.what << ": right " << right;
  }
  // An empty band, or a box too small to hold a top fifth: nothing measured.
  float right = 0.0f;
  StemCrop empty({});
  EXPECT_FALSE(TopRunRight(empty.binary.rows(), 20, 20, pitch, &right));
  StemCrop one(cases[0].rows);
  EXPECT_FALSE(TopRunRight(one.binary.rows(), 20, 20, {2, 0, 18, 6}, &right));
}

}  // namespace

// Glyphs read 6, in a box (0, 0) .. (20, 20), as night levels drew them: an 8 whose upper
// loop the area's top cut shows its two sides on every row, 6s their left side alone below
// the hook, and a neighbour's stroke beside a 6 is no part of the glyph.
TEST(SimilarDigits, UpperSidesRowShareTellsAnEightFromASix) {
  const PixelRect box{0, 0, 20, 20};
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    bool denied;
  };
  const Case cases[] = {
      {"8 at the cut top",
       {"..####.......###...", ".####.........##...", ".####.........###..", ".####.........###..",
        ".####........####..", ".#####......#####..", "..#######..#####...", "..##############...",
        "..##############...", ".################..", "######.......####..", "#####........####..",
        "####..........###..", "####..........###..", "####..........###..", "#####........####..",
        "#####........####..", "#######...#######..", "################...", ".##############...."},
       true},
      {"6 at the cut top",
       {"......#######.....", "...############...", "..####......####..", "..##.........###..",
        ".##...............", ".##...............", ".##...............", ".##....######.....",
        ".##...##########..", ".###############..", ".#######.....####.", ".####.........###.",
        ".##............##.", "####...........###", "####...........###", ".###...........###",
        ".####..........###", ".####........####.", "..####.....#####..", "...############..."},
       false},
      {"6 whose hook runs down its right",
       {".....#########....", "...#############..", "..######...#####..", "..#####.....####..",
        ".#####.......###..", ".#####.......###..", ".#####............", "######...#####....",
        "#######.########..", "#######....######.", "######......#####.", "######......######",
        ".#####......######", ".#####......######", ".#####......#####.", "..#####.....#####.",
        "...#############..", "....###########..."},
       false},
      {"6 beside a neighbour's stroke",
       {"......#######.....#", "...############...#", "..####......####..#", "..##.........###..#",
        ".##...............#", ".##...............#", ".##...............#", ".##....######.....#",
        ".##...##########...", ".###############...", ".#######.....####..", ".####.........###..",
        ".##............##..", "####...........###.", "####...........###.", ".###...........###.",
        ".####..........###.", ".####........####..", "..####.....#####...", "...############...."},
       false},
  };
  for (const Case& c : cases) {
    StemCrop crop(c.rows);
    const float share = UpperSidesRowShare(crop.binary.rows(), 20, 20, box);
    EXPECT_GE(share, 0.0f) << c.what;
    const float shares[3] = {share, share, 0.0f};
    EXPECT_EQ(UpperSidesDenySix(shares, 3), c.denied) << c.what << ": share " << share;
  }
  // The middle of the levels' shares decides; a level not measured (-1) does not count.
  const float one_level[3] = {1.0f, 0.5f, 0.6f};
  EXPECT_FALSE(UpperSidesDenySix(one_level, 3));
  const float with_unmeasured[3] = {1.0f, 0.9f, -1.0f};
  EXPECT_TRUE(UpperSidesDenySix(with_unmeasured, 3));
  EXPECT_FALSE(UpperSidesDenySix(with_unmeasured, 0));
  StemCrop empty({});
  EXPECT_FLOAT_EQ(UpperSidesRowShare(empty.binary.rows(), 20, 20, box), -1.0f);
  // A 6 whose hook stands apart from its bowl: the bowl alone is no glyph to measure.
  StemCrop parted({"........###.......", ".....#########....", "....###########...", "...############...",
                   "..####.......##...", "..###.............", "..#...............", "..................",
                   "...###########....", ".##############...", "################..", "#######.....####..",
                   "#####.........###.", ".###...........##.", ".###............#.", ".###..............",
                   ".###...........##.", ".###..........###.", ".#####.......####.", "..##############.."});
  EXPECT_FLOAT_EQ(UpperSidesRowShare(parted.binary.rows(), 20, 20, box), -1.0f);
}

// Glyphs read 1 in a box (2, 0) .. (14, 18): '#' is ink of the level, '+' ink the grey image
// alone holds. A 9's loop that the level lost, or left open by a pixel, closes in the grey;
// a 1's flag and a blur beside its stem enclose no ground.
TEST(SimilarDigits, GreyCounterInBoxFindsTheLoopOfANineReadOne) {
  const PixelRect box{2, 0, 14, 18};
  const std::vector<std::string> stem(12, "........###.........");
  auto glyph = [&](std::vector<std::string> top) {
    top.insert(top.end(), stem.begin(), stem.end());
    return top;
  };
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    bool counter;
  };
  const Case cases[] = {
      {"9 whose loop only the grey kept",
       glyph({"....++++###.........", "...++....###........", "...++....###........", "...++....###........",
              "....+++++###........", "........###........."}),
       true},
      {"9 whose loop the level left open by a pixel",
       glyph({"....######..........", "...##....###........", "...##....###........", "...##....###........",
              "....##+####.........", "........###........."}),
       true},
      {"1 with its flag", glyph({"........###.........", "......#####.........", ".....######.........",
                                 "........###.........", "........###.........", "........###........."}),
       false},
      {"1 with a grey blur beside its flag",
       glyph({"......++###.........", ".....+#####.........", "....++######........", "....+...###.........",
              "........###.........", "........###........."}),
       false},
  };
  for (const Case& c : cases) {
    StemCrop crop(c.rows);
    EXPECT_EQ(GreyCounterInBox(crop.gray.rows(), crop.binary.rows(), 20, 20, box), c.counter) << c.what;
  }
  // No grey image, or a box too small to hold a digit: no counter.
  StemCrop nine(cases[0].rows);
  EXPECT_FALSE(GreyCounterInBox(nullptr, nine.binary.rows(), 20, 20, box));
  EXPECT_FALSE(GreyCounterInBox(nine.gray.rows(), nine.binary.rows(), 20, 20, {2, 0, 14, 6}));
}
