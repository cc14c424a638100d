// Digits without a counter (1 and 5) read from a glyph whose binary crops show one: the
// hole measure on drawn crops, and the frames whose leaning 9s and looped 2s both
// recognisers read as 5 and 1.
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

TEST(DigitCounters, HolesCountOnlyWhereTheStrokeClosesARoundCounter) {
  struct Case {
    const char* what;
    std::vector<std::string> art;
    int hole;
  };
  const Case kCases[] = {
      {"a loop: its 4 x 4 ground", {"........", ".######.", ".#....#.", ".#....#.", ".#....#.", ".#....#.", ".######.", "........"}, 16},
      {"a loop open at one corner: ground leaks out diagonally",
       {"........", ".#####..", ".#....#.", ".#....#.", ".#....#.", ".#....#.", ".######.", "........"}, 0},
      {"a C: open on one side", {"........", ".######.", ".#......", ".#......", ".#......", ".#......", ".######.", "........"}, 0},
      {"a thick stroke drawn as its two edges: a long thin gap",
       {".......", ".#####.", ".#...#.", ".#...#.", ".#...#.", ".#...#.", ".#...#.", ".#...#.", ".#...#.", ".#...#.",
        ".#...#.", ".#...#.", ".#####.", "......."}, 0},
      {"ground reaching the crop's edge", {"######", "#....#", "#....#", "#....."}, 0},
  };
  for (const Case& c : kCases) {
    const Crop crop(c.art);
    EXPECT_EQ(LargestEnclosedHole(crop.rows.data(), 0, 0, crop.w, crop.h), c.hole) << c.what;
  }
  // Inside a larger image: the crop's own edge bounds the ground.
  const Crop image({"##########", "#........#", "#.######.#", "#.#....#.#", "#.#....#.#", "#.#....#.#", "#.######.#",
                    "#........#", "##########"});
  EXPECT_EQ(LargestEnclosedHole(image.rows.data(), 1, 1, 8, 7), 12);
  // A counter takes a hundredth of the crop and eight pixels.
  EXPECT_TRUE(CropShowsCounter(image.rows.data(), 1, 1, 8, 7));
  EXPECT_FALSE(CropShowsCounter(Crop({"#####", "#...#", "#...#", "#####"}).rows.data(), 0, 0, 5, 4));
}

TEST(DigitCounters, TwoViewsOrEveryViewWithACounterDenyTheDigit) {
  EXPECT_TRUE(DigitWithoutCounter('1'));
  EXPECT_TRUE(DigitWithoutCounter('5'));
  EXPECT_FALSE(DigitWithoutCounter('9'));
  EXPECT_FALSE(DigitWithoutCounter('2'));
  // views read as the digit, views of them with a counter, denied
  const int kCases[][3] = {{3, 2, 1}, {3, 1, 0}, {2, 2, 1}, {2, 1, 0}, {1, 1, 1}, {1, 0, 0}, {0, 0, 0}};
  for (const auto& c : kCases) EXPECT_EQ(CounterDeniesDigit(c[0], c[1]), c[2] != 0) << c[0] << " views, " << c[1];
  // Only the views nearest to the digit count.
  const Crop ring({"........", ".######.", ".#....#.", ".#....#.", ".#....#.", ".#....#.", ".######.", "........"});
  const Crop bar({"........", "........", "........", "########", "........", "........", "........", "........"});
  const GlyphView views[] = {{'5', ring.rows.data(), 0, 0, 8, 8}, {'9', ring.rows.data(), 0, 0, 8, 8},
                             {'5', bar.rows.data(), 0, 0, 8, 8}};
  EXPECT_FALSE(CounterDeniesViews('5', views, 3));  // one of the two 5 views
  EXPECT_TRUE(CounterDeniesViews('5', views, 2));   // the only 5 view
  EXPECT_FALSE(CounterDeniesViews('9', views, 2));  // a 9 has its counter
}

// Frames of the whole-plate bench (held-out faces, forward-leaning digits): the loop of a
// 9 standing over the stem's foot read as 5 by both recognisers at 0.6-0.75, a looped 2
// read as 1. The plates are read exactly or left unread.
TEST(DigitCounters, LoopedDigitsReadAsOneOrFiveAreNotReadSo) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {
      {42020020, 2, false, "9867 read 5867"},
      {42080002, 8, false, "8821 read 8811"},
      {43110005, 11, true, "3270 read 3170"},
      {46040032, 4, false, "9997 read 9557"},
      {46110022, 11, false, "8208 read 8108"},
      {47110015, 11, true, "6908 read 6508"},
      {47110022, 11, true, "2262 read 1161 (B alone read the 1s)"},
  });
}

// A digit one pass read near the cut-off (0.74) where the other two came nearest to other
// digits (a 1 read as 7 at a plate's end, the other passes nearest to 0 and 1).
TEST(DigitCounters, ADigitOnlyOnePassCameNearToIsNotReadNearTheCutOff) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{42030003, 3, false, "3691 read 3697"}});
}

// Digits every pass came nearest to, each a little over the cut-off (0.75 to 0.86): the
// plates are read exactly.
TEST(DigitCounters, ADigitEveryPassCameNearestToIsReadOverTheCutOff) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(caller, {{42060010, 6, false}, {43040023, 4, true}, {45000007, 0, true}});
}

// A digit every pass came nearest to and refused is read, not dropped again as a digit one
// pass alone came near (a refused 1 that left a row's widths out of line, a 3, a 4); a kind-9
// plate whose long-plate candidate would gain a first class digit so, and a plate whose
// letter recogniser B alone read beside such a digit, stay right or unread.
TEST(DigitCounters, ADigitEveryPassRefusedButCameNearestToStandsInItsRow) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(caller, {{150020012, 2, false}, {150060028, 6, false}, {152080007, 8, false},
                                                {152110002, 11, false}, {155110021, 11, true}});
  // A 5 the counter rule denied in the best pass, where the other two passes read 6.
  tvtest::ExpectBenchFramesReadExactly(caller, {{153100000, 10, true}});
  tvtest::ExpectBenchFramesRightOrUnread(caller, {{150090012, 9, false, "55 read 155 on the long-plate candidate"},
                                                  {150040030, 4, false, "모 read 노 by B alone"}});
}

// A serial row every digit of which was read surely, blanked before by the layout check's
// width steps: a stroke face's 6 or 9 is wide at the row's end (6421, 4991).
TEST(DigitCounters, ASerialReadSurelyBesideAGlyphWideInItsFaceStands) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(caller, {{164060038, 6, false}, {168060031, 6, false}});
}

// A construction plate's digit recogniser A left unread and recogniser B read surely: the
// class digit 6 of 대전46 (B at 0.39) no longer gives way to A's blank.
TEST(DigitCounters, AConstructionPlateDigitOnlyRecogniserBReadSurelyStands) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  tvtest::ExpectBenchFramesReadExactly(caller, {{167120016, 12, true}});
}

}  // namespace
