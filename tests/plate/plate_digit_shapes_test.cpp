// Digits whose shape a glyph read as them must show (the wide head of a 9 or 7, the
// counters of an 8): the measures on drawn crops, and the frames whose open 4s, leaning 1s
// and a 3 the recognisers read as 9, 7 and 8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fonts.h"
#include "frame_render.h"
#include "plate/glyph_counters.h"
#include "plate/plate_front.h"
#include "platform/text.h"
#include "support/bench_frame.h"
#include "support/bench_frame_checks.h"
#include "support/plate_call.h"

namespace {

using namespace plate;

constexpr int kW = plategen::kFrameWidth;
constexpr int kH = plategen::kFrameHeight;

// A binary crop drawn from rows of '#' (stroke) and '.' (ground).
struct Crop {
  explicit Crop(const std::vector<std::string>& art) : w(static_cast<int>(art[0].size())), h(static_cast<int>(art.size())) {
    pixels.resize(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) pixels[static_cast<size_t>(y * w + x)] = art[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#' ? 255 : 0;
    for (int y = 0; y < h; ++y) rows.push_back(pixels.data() + y * w);
  }
  int w;
  int h;
  std::vector<uint8_t> pixels;
  std::vector<const uint8_t*> rows;
};

// A 7 with its bar, a leaning 1 with a stub at its middle and a foot (the brush face's 1
// read as 7), and a 9 with its loop, ten rows each.
const Crop kSeven({"..........", "########..", "########..", "......##..", ".....##...", "....##....", "....##....",
                   "...##.....", "...##.....", ".........."});
const Crop kLeaningOne({"..........", "......##..", ".....##...", ".....##...", "..#####...", "....##....", "....##....",
                        "...##.....", "..#####...", ".........."});
const Crop kNine({"..........", "..######..", "..#....#..", "..#....#..", "..#....#..", "..######..", ".......#..",
                  "......#...", ".....#....", ".........."});
const Crop kOpenFour({"..........", "...##.....", "...##.....", "..##......", "..##..##..", "..##..##..", ".##...##..",
                      ".########.", "......##..", "......##..", "......##..", "......##..", ".........."});

TEST(DigitShapes, TheTopBarIsMeasuredOverTheGlyphsTopFifth) {
  // bar length / glyph height: 8 of 8 rows for the 7, 2 of 8 for the 1 (its middle stub
  // lies below the top fifth)
  EXPECT_FLOAT_EQ(TopBarShare(kSeven.rows.data(), 0, 0, kSeven.w, kSeven.h), 1.0f);
  EXPECT_FLOAT_EQ(TopBarShare(kLeaningOne.rows.data(), 0, 0, kLeaningOne.w, kLeaningOne.h), 0.25f);
  EXPECT_FLOAT_EQ(TopBarShare(Crop({"...", "..."}).rows.data(), 0, 0, 3, 2), 0.0f);
  EXPECT_GE(TopBarShare(kSeven.rows.data(), 0, 0, kSeven.w, kSeven.h), kHeadBarShare);
}

TEST(DigitShapes, ANineSevenOrEightEveryViewOfWhichLacksItsShapeIsDenied) {
  const GlyphView seven_as_seven{'7', kSeven.rows.data(), 0, 0, 10, 10};
  // A leaning 1 whose head is one pixel wide: an eighth of its eight rows.
  const Crop thin_head({"..........", "......#...", ".....#....", ".....#....", "..#####...", "....#.....", "....#.....",
                        "...#......", "..#####...", "..........", ".........."});
  const GlyphView thin_one_as_seven{'7', thin_head.rows.data(), 0, 0, 10, 11};
  const GlyphView nine_as_nine{'9', kNine.rows.data(), 0, 0, 10, 10};
  const GlyphView four_as_nine{'9', kOpenFour.rows.data(), 0, 0, 10, 13};
  const GlyphView four_as_four{'4', kOpenFour.rows.data(), 0, 0, 10, 13};
  const GlyphView seven_as_eight{'8', kSeven.rows.data(), 0, 0, 10, 10};
  const GlyphView nine_as_eight{'8', kNine.rows.data(), 0, 0, 10, 10};
  struct Case {
    const char* what;
    char digit;
    std::vector<GlyphView> views;
    bool denied;
  };
  const Case kCases[] = {
      {"a 7 with its bar", '7', {seven_as_seven}, false},
      {"a 1 without a bar, its only view", '7', {thin_one_as_seven}, true},
      {"one view of two shows the bar", '7', {thin_one_as_seven, seven_as_seven}, false},
      {"a 9 with its loop", '9', {nine_as_nine}, false},
      {"an open 4, every view nearest to 9", '9', {four_as_nine, four_as_nine}, true},
      {"one view shows the loop", '9', {four_as_nine, nine_as_nine}, false},
      {"no view came nearest to the digit", '9', {four_as_four}, false},
      {"an 8 needs a counter, its head is not enough", '8', {seven_as_eight}, true},
      {"an 8 with a counter", '8', {nine_as_eight}, false},
      {"other digits are not asked for a shape", '4', {four_as_four}, false},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(ShapeMissingInViews(c.digit, c.views.data(), static_cast<int>(c.views.size())), c.denied) << c.what;
  // A 1 or a 5 with a counter is still denied through the same entry.
  const GlyphView nine_as_five{'5', kNine.rows.data(), 0, 0, 10, 10};
  EXPECT_TRUE(ShapeDeniesViews('5', &nine_as_five, 1));
  EXPECT_TRUE(ShapeDeniesViews('9', &four_as_nine, 1));
  EXPECT_FALSE(ShapeDeniesViews('9', &nine_as_nine, 1));
}

TEST(DigitShapes, AnOpenFourIsToldByItsBarWithoutHeadOrCounter) {
  // rows 45 to 80 % down: the 4's bar spans 8 of its 11 rows; rows 20 to 45 % down: one
  // of the two shows both strokes
  EXPECT_FLOAT_EQ(CrossBarShare(kOpenFour.rows.data(), 0, 0, kOpenFour.w, kOpenFour.h), 8.0f / 11.0f);
  EXPECT_FLOAT_EQ(TwoStrokeRowShare(kOpenFour.rows.data(), 0, 0, kOpenFour.w, kOpenFour.h), 0.5f);
  const Crop one({"..........", "......#...", ".....##...", ".....#....", ".....#....", "....##....", "....#.....",
                  "...##.....", "..####....", ".........."});
  struct Case {
    const char* what;
    std::vector<GlyphView> views;
    bool four;
  };
  const Case kCases[] = {
      {"an open 4 nearest to 4 and 9", {{'4', kOpenFour.rows.data(), 0, 0, 10, 13}, {'9', kOpenFour.rows.data(), 0, 0, 10, 13}}, true},
      {"a 9: its loop and head", {{'9', kNine.rows.data(), 0, 0, 10, 10}, {'4', kOpenFour.rows.data(), 0, 0, 10, 13}}, false},
      {"a 1 nearest to 4: no bar", {{'4', one.rows.data(), 0, 0, 10, 10}}, false},
      {"a view nearest to another digit", {{'4', kOpenFour.rows.data(), 0, 0, 10, 13}, {'1', kOpenFour.rows.data(), 0, 0, 10, 13}}, false},
      {"no view", {}, false},
  };
  for (const Case& c : kCases) EXPECT_EQ(OpenFourInViews(c.views.data(), static_cast<int>(c.views.size())), c.four) << c.what;
}

// A 2 that opens with a small closed curl (a brush hand), a 9 whose loop reaches half its
// height, and a 1 with a foot as wide as the 2's base.
const Crop kCurledTwo({"............", "....######..", "....#....#..", "....#....#..", "....#....#..", "....######..",
                       ".........#..", ".........#..", "........#...", "........#...", ".......#....", ".......#....",
                       "......#.....", "......#.....", ".....#......", ".....#......", "....#.......", "..#########.",
                       "..#########.", "............"});

TEST(DigitShapes, ACurledTwoIsToldByItsSmallTopHoleAndItsBase) {
  // the curl: rows 2-4 of the ink's 18 rows (1 to 18); the base: 9 of 18 in the bottom fifth
  const HoleShape curl = LargestHoleShape(kCurledTwo.rows.data(), 0, 0, kCurledTwo.w, kCurledTwo.h);
  EXPECT_EQ(curl.area, 12);
  EXPECT_FLOAT_EQ(curl.top, 1.0f / 18.0f);
  EXPECT_FLOAT_EQ(curl.bottom, 4.0f / 18.0f);
  EXPECT_FLOAT_EQ(BaseBarShare(kCurledTwo.rows.data(), 0, 0, kCurledTwo.w, kCurledTwo.h), 0.5f);
  // the 9's loop: rows 2-4 of its 8 rows, down to 0.5
  const HoleShape loop = LargestHoleShape(kNine.rows.data(), 0, 0, kNine.w, kNine.h);
  EXPECT_FLOAT_EQ(loop.bottom, 0.5f);
  EXPECT_EQ(LargestHoleShape(kLeaningOne.rows.data(), 0, 0, kLeaningOne.w, kLeaningOne.h).area, 0);

  const GlyphView two_as_one{'1', kCurledTwo.rows.data(), 0, 0, kCurledTwo.w, kCurledTwo.h};
  const GlyphView two_as_two{'2', kCurledTwo.rows.data(), 0, 0, kCurledTwo.w, kCurledTwo.h};
  const GlyphView two_as_seven{'7', kCurledTwo.rows.data(), 0, 0, kCurledTwo.w, kCurledTwo.h};
  const GlyphView one_as_one{'1', kLeaningOne.rows.data(), 0, 0, kLeaningOne.w, kLeaningOne.h};
  const GlyphView nine_as_one{'1', kNine.rows.data(), 0, 0, kNine.w, kNine.h};
  struct Case {
    const char* what;
    std::vector<GlyphView> views;
    bool two;
  };
  const Case kCases[] = {
      {"a curled 2 nearest to 1 and 2", {two_as_one, two_as_two, two_as_one}, true},
      {"the curl in one view of two", {two_as_one, one_as_one}, false},
      {"a 1 with a wide foot: no curl", {one_as_one, one_as_one}, false},
      {"a 9's loop: too tall and too low", {nine_as_one, nine_as_one}, false},
      {"a view nearest to another digit", {two_as_one, two_as_seven}, false},
      {"one view", {two_as_one}, false},
  };
  for (const Case& c : kCases) EXPECT_EQ(TopCurlTwoInViews(c.views.data(), static_cast<int>(c.views.size())), c.two) << c.what;
}

// The curl's counter is counted on every view whatever it came nearest to: the passes that
// kept a brush hand's curl come nearest to 3 or 1, the pass that lost it reads a 1.
TEST(DigitShapes, TheCurlsCounterIsCountedOnViewsOfAnyLabel) {
  const GlyphView two_as_one{'1', kCurledTwo.rows.data(), 0, 0, kCurledTwo.w, kCurledTwo.h};
  const GlyphView two_as_three{'3', kCurledTwo.rows.data(), 0, 0, kCurledTwo.w, kCurledTwo.h};
  const GlyphView two_unlabelled{0, kCurledTwo.rows.data(), 0, 0, kCurledTwo.w, kCurledTwo.h};
  const GlyphView one_as_one{'1', kLeaningOne.rows.data(), 0, 0, kLeaningOne.w, kLeaningOne.h};
  const GlyphView nine_as_three{'3', kNine.rows.data(), 0, 0, kNine.w, kNine.h};
  struct Case {
    const char* what;
    std::vector<GlyphView> views;
    int curls;
  };
  const Case kCases[] = {
      {"two passes nearest to 3 and 1 kept the curl, the 1 lost it", {two_as_three, two_as_one, one_as_one}, 2},
      {"a 1 with a wide foot on every pass", {one_as_one, one_as_one, one_as_one}, 0},
      {"a 9's loop: too tall and too low", {nine_as_three, nine_as_three}, 0},
      {"a pass with no label is not counted", {two_unlabelled, two_as_three, one_as_one}, 1},
  };
  for (const Case& c : kCases) {
    const int curls = TopCurlCounterViews(c.views.data(), static_cast<int>(c.views.size()));
    EXPECT_EQ(curls, c.curls) << c.what;
    EXPECT_EQ(curls >= kCurlViewsDenyOne, c.curls >= 2) << c.what;
  }
}

// The brush face's curled 2, which the tables refuse or read 1: serial and class digits,
// one-row and two-row plates, by day and by night, read exactly; two of them (98010039,
// 98090034) where recogniser B read the 2 as 1, which the curl A's passes show denies.
TEST(DigitShapes, CurledTwosAreRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(caller, {{96060033, 6, false}, {96090003, 9, false}, {96110011, 11, false},
                                                 {97100025, 10, true}, {97190018, 19, true}, {98010039, 1, false},
                                                 {98090034, 9, false}});
  // Its serial read whole, a two-row plate whose brush 1 recogniser A's region-number
  // reader read 3 while B wrote a 0 it did not read there: A's class digit, alone near the
  // cut-off, is left unread.
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{95020036, 2, true, "class 18 read 38"}});
}

// Frames of the whole-plate bench (a brush face that leans forward): its open 4 read as 9
// (serial and class digits, one-row and two-row plates) and its 1, a stem with a stub at
// its middle and a foot, read as 7; and an upright face's 3 read as 8 by one pass. The
// plates are read exactly or left unread.
TEST(DigitShapes, OpenFoursAndLeaningOnesAreNotReadAsNinesAndSevens) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {
      {80030013, 3, false, "class 46 read 96 (two-row plate)"},
      {80080005, 8, false, "6418 read 6478"},
      {80100002, 10, false, "81 read 87, 3315 read 3375"},
      {82100039, 10, false, "6437 read 6937"},
      {84060000, 6, false, "6481 read 6981"},
      {84190011, 19, false, "class 475 read 975"},
      {84110031, 11, false, "3791 read 8791 (an upright face's 3, no counter)"},
  });
}

// The brush face's open 4, which the tables refuse or read 9 (every pass nearest to 4 or
// 9): one-row and two-row plates, serial and class digits, by day and by night, read
// exactly.
TEST(DigitShapes, OpenFoursAreRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(caller, {{81190025, 19, true}, {82010000, 1, false}, {82100039, 10, false},
                                                 {84060000, 6, false}, {84190011, 19, false}, {85080024, 8, true}});
}

// The brush face's class digits in the small upper row of two-row plates, which the
// region-number reader's levels read as other digits, both plates read wrongly before: an
// open 4 read 9 (every level names 4 and 9, no level shows a loop) is read 4; a leaning 9
// read 5, whose loop every level shows at its top, is read 9. By night, kinds 2 and 6.
TEST(DigitShapes, ClassDigitsOfTheUpperRowAreToldByTheirLoops) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(caller, {{109020019, 2, true}, {109060017, 6, true}});
}

// Class digits of the whole-plate bench read wrongly: a leaning 9 read 5 by every level of
// both recognisers, whose loop each of recogniser A's levels shows as a counter (89 read
// 85); and recogniser B's one level whose box at the second class digit held the lower
// part of a 5 only (12 rows beside the 6's 18), read 9 (65 read 69). The plates are read
// exactly or left unread.
TEST(DigitShapes, ClassDigitsWhoseLevelsShowAnotherShapeAreNotRead) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {
      {109060017, 6, true, "class 89 read 85: a 9's loop read as a 5"},
      {110040002, 4, false, "class 65 read 69: B's box held the 5's lower part"},
  });
}

}  // namespace
