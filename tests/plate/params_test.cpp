/*
 * Checks the built-in plate parameter text and the two classes that turn it into settings. A named
 * block is cut out of the text, its keys are read as fractions, and these are multiplied by a
 * plate size and rounded to pixels. CPlateParam gets its base sizes before loading and can be
 * rescaled afterwards, while CRecogBParams does it all in one setup call. Some expected values
 * deliberately differ from the text, because the classes fix them. A missing key or a base size
 * out of range ends the process, so those cases run in a child process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "plate/plate_params.h"
#include "plate/recog_b_params.h"
#include "services/param_text.h"

namespace {

using plate::CPlateParam;
using plate::CRecogBParams;
using plate::RectConstraint;

// A vector makes EXPECT_EQ compare and print the eight values; bare arrays would be compared by
// address.
std::vector<int> Pixels(const int32_t (&v)[8]) { return {v, v + 8}; }

void ExpectBlock(const RectConstraint& b, int standard, int start_w, int end_w, int start_h, int end_h,
                 float start_ratio, float end_ratio) {
  EXPECT_EQ(b.standard_width, standard);
  EXPECT_EQ(b.start_width, start_w);
  EXPECT_EQ(b.end_width, end_w);
  EXPECT_EQ(b.start_height, start_h);
  EXPECT_EQ(b.end_height, end_h);
  EXPECT_FLOAT_EQ(b.start_ratio, start_ratio);
  EXPECT_FLOAT_EQ(b.end_ratio, end_ratio);
}

TEST(PlatePrmText, HoldsEveryKeyWithItsValue) {
  const std::string text(plate::kPlatePrmText);
  EXPECT_EQ(text.size(), 3796u);
  // Lines end in CR LF only.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ASSERT_EQ(text[i - 1], '\r') << i;
    }
    // For the last character text[i + 1] is the string's own NUL, so a lone CR at the end fails
    // the check without reading outside.
    if (text[i] == '\r') {
      ASSERT_EQ(text[i + 1], '\n') << i;
    }
  }
  const char* t = text.c_str();
  struct {
    const char* key;
    double value;
  } keys[] = {{"DEBUG", 1},          {"REDUCE", 2},         {"PROC_NEW_PLATE_2006", 1},
              {"RETRY_PLATE_FIND", 0}, {"FIND_BSTEP", 9},     {"MSLEEP", 0},
              {"PN_UNC_CUTOFF", 0.75}, {"RN_UNC_CUTOFF", 0.75}, {"RH_UNC_CUTOFF", 0.80},
              {"HAN_UNC_CUTOFF", 0.80}, {"DN_UNC_CUTOFF", 0.75}, {"OVERLAP", 1},
              {"PL_BOTTOM", 0.7},      {"cart_to_polar_th", 6}, {"bin_th_for_thinned_image", 5},
              {"cancel_th_for_trace", 4}, {"split_th_for_polygon", 2}, {"DumpProc", 0},
              {"step_number_for_plate", 6}, {"step_number_for_hangul", 8}};
  // Compared in double precision: a value that had passed through float, such as 0.7, would fail
  // here.
  for (const auto& k : keys) EXPECT_DOUBLE_EQ(ReadParamFloat(t, k.key), k.value) << k.key;

  // Order of the values in the blocks below. The parameter objects keep another one: there the
  // width's upper bound is second and the height fourth.
  const char* plate_keys[8] = {"width",              "height",      "width_upper_bound", "width_lower_bound",
                               "height_upper_bound", "height_lower_bound", "width_array", "width_bound"};
  struct {
    const char* name;
    double values[8];
  } blocks[] = {
      {"Rect_Constraint_Plate_Number", {0.140, 0.500, 0.200, 0.100, 0.620, 0.370, 0.175, 0.04}},
      {"Rect_Constraint_Mid_Plate_Number", {0.155, 0.520, 0.240, 0.140, 0.620, 0.360, 0.185, 0.04}},
      {"Rect_Constraint_Large_Plate_Num11", {0.130, 0.468, 0.190, 0.090, 0.600, 0.330, 0.170, 0.038}},
      {"Rect_Constraint_Large_Plate_Number", {0.150, 0.468, 0.190, 0.110, 0.600, 0.400, 0.170, 0.038}},
      {"Rect_Constraint_New_Plate_Number", {0.230, 0.470, 0.280, 0.180, 0.600, 0.420, 0.230, 0.038}},
      {"Rect_Constraint_New_Large_Plate_Number", {0.180, 0.468, 0.220, 0.140, 0.600, 0.430, 0.230, 0.038}},
      {"Rect_Constraint_Dump_Plate_Number", {0.115, 0.37, 0.15, 0.08, 0.45, 0.29, 0.14, 0.03}},
  };
  for (const auto& b : blocks) {
    std::string block;
    // All plate blocks use the same key names, so the search has to be confined to one block.
    plate::ExtractBlockText(t, b.name, &block);
    for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(ReadParamFloat(block.c_str(), plate_keys[i]), b.values[i]) << b.name << " " << plate_keys[i];
  }
  const char* region_keys[7] = {"standard_width_for_rc", "start_width_for_rc", "end_width_for_rc",
                                "start_height_for_rc", "end_height_for_rc", "start_ratio_for_rc", "end_ratio_for_rc"};
  struct {
    const char* name;
    double values[7];
  } region_blocks[] = {
      {"Rect_Constraint_Region_Number", {0.09, 0.02, 0.135, 0.19, 0.35, 0.68, 7.0}},
      {"Rect_Constraint_New_Region_Number", {0.09, 0.02, 0.20, 0.15, 0.30, 0.55, 7.0}},
  };
  for (const auto& b : region_blocks) {
    std::string block;
    plate::ExtractBlockText(t, b.name, &block);
    for (int i = 0; i < 7; ++i) EXPECT_DOUBLE_EQ(ReadParamFloat(block.c_str(), region_keys[i]), b.values[i]) << b.name;
  }
}

TEST(ScaleConstraintToPixels, RoundsWithFloatFractionsInDoublePrecision) {
  // The fixed kind-12 block: 110 x 0.45f lies just below 49.5, so it rounds to 49.
  const float kind12[8] = {0.115f, 0.15f, 0.08f, 0.37f, 0.45f, 0.18f, 0.14f, 0.03f};
  int32_t out[8];
  plate::ScaleConstraintToPixels(kind12, 270, 110, out);
  EXPECT_EQ(Pixels(out), (std::vector<int>{31, 41, 22, 41, 49, 20, 38, 8}));
}

TEST(CPlateParam, LoadDerivesTheCharacterAndRegionBlocks) {
  CPlateParam p;
  p.SetBaseSizes();
  // A value that is neither 0 nor the text's 1, so the 0 below must have been written by Load.
  p.m_debugLevel = 7;
  p.Load("plate.prm");
  EXPECT_EQ(p.m_debugLevel, 0);  // whatever the text's DEBUG says
  EXPECT_EQ(p.m_scale, 2);
  EXPECT_EQ(p.m_text.size(), 3796u);
  EXPECT_FLOAT_EQ(p.m_pnUncCutoff, 0.75f);
  EXPECT_FLOAT_EQ(p.m_dnUncCutoff, 0.75f);
  EXPECT_FLOAT_EQ(p.m_rnUncCutoff, 0.75f);
  EXPECT_FLOAT_EQ(p.m_rhUncCutoff, 0.80f);
  EXPECT_FLOAT_EQ(p.m_hanUncCutoff, 0.80f);
  // 110 x 0.45f rounds to 49, not 50.
  EXPECT_EQ(Pixels(p.m_charConstraint), (std::vector<int>{32, 84, 17, 49, 132, 21, 36, 8}));
  // Only partly the text's fractions: 0.135 x 277 = 37.4 gives the end width 37, but the text's
  // start height, 0.19 x 145, would give 28 instead of 17.
  ExpectBlock(p.m_regionBlock, 17, 3, 37, 17, 51, 0.68f, 7.0f);         // 277 x 145
  // The standard width is 0.09 x 210 = 18.9, rounded to 19. The end heights 44 and 58 are 0.40 of
  // 110 and 145; the text's 0.30 would give 33 here.
  ExpectBlock(p.m_newRegionBlock, 19, 4, 42, 17, 44, 0.55f, 7.0f);      // 210 x 110
  ExpectBlock(p.m_largeNewRegionBlock, 25, 6, 55, 22, 58, 0.55f, 7.0f); // 277 x 145
  ExpectBlock(p.m_largeRegionBlock, 0, 0, 0, 0, 0, 0.0f, 0.0f);
}

TEST(CPlateParam, RescaleDividesTheDerivedSizesTwice) {
  CPlateParam p;
  p.SetBaseSizes();
  p.Load("plate.prm");
  p.Rescale(2);
  EXPECT_EQ(p.m_baseW, 105);
  EXPECT_EQ(p.m_baseH, 55);
  // The base is halved once, the middle and large sizes twice with truncation: 277 to 138 to 69,
  // 145 to 72 to 36, 367 to 183 to 91.
  EXPECT_EQ(p.m_midW, 69);
  EXPECT_EQ(p.m_midH, 36);
  EXPECT_EQ(p.m_largeW, 91);
  EXPECT_EQ(p.m_largeH, 39);
  // Computed anew from 69 x 36, not divided from the old pixels: 0.35 x 36 = 12.6 gives 13,
  // whereas 51 / 4 would give 12.
  ExpectBlock(p.m_regionBlock, 4, 1, 9, 4, 13, 0.68f, 7.0f);
  ExpectBlock(p.m_largeRegionBlock, 0, 0, 0, 0, 0, 0.0f, 0.0f);
  // Scale 1 brings back the full sizes, so a rescale starts from the original sizes and not from
  // the halved ones.
  p.Rescale(1);
  EXPECT_EQ(p.m_baseW, 210);
  EXPECT_EQ(p.m_baseH, 110);
  EXPECT_EQ(p.m_midW, 277);
  EXPECT_EQ(p.m_midH, 145);
  EXPECT_EQ(p.m_largeW, 367);
  EXPECT_EQ(p.m_largeH, 156);
  EXPECT_EQ(Pixels(p.m_charConstraint), (std::vector<int>{32, 84, 17, 49, 132, 21, 36, 8}));
  ExpectBlock(p.m_largeRegionBlock, 0, 0, 0, 0, 0, 0.0f, 0.0f);
}

TEST(CRecogBParams, SetupFillsSizesKeysAndBlocks) {
  CRecogBParams p;
  p.Setup();
  EXPECT_EQ(p.baseWidth, 156);
  EXPECT_EQ(p.baseHeight, 78);
  EXPECT_EQ(p.largeWidth, 205);
  EXPECT_EQ(p.largeHeight, 102);
  EXPECT_EQ(p.extraWidth, 273);
  EXPECT_EQ(p.extraHeight, 110);
  // Taken from the text here, whereas CPlateParam sets its debug level to 0.
  EXPECT_EQ(p.debugLevel, 1);
  EXPECT_EQ(p.reduce, 2);
  EXPECT_EQ(p.dumpProc, 0);
  EXPECT_EQ(p.procNewPlate2006, 1);
  EXPECT_EQ(p.retryPlateFind, 0);
  EXPECT_EQ(p.findBStep, 9);
  EXPECT_EQ(p.mSleep, 0);
  EXPECT_EQ(p.overlap, 1);
  EXPECT_FLOAT_EQ(p.pnUncCutoff, 0.75f);
  EXPECT_FLOAT_EQ(p.dnUncCutoff, 0.75f);
  // Fixed at 0.70, although the text says 0.75.
  EXPECT_FLOAT_EQ(p.rnUncCutoff, 0.70f);
  EXPECT_FLOAT_EQ(p.rhUncCutoff, 0.80f);
  EXPECT_FLOAT_EQ(p.hanUncCutoff, 0.80f);
  // 0.140 x 156 + 0.5 = 22.34 gives 22; 0.175 x 156 + 0.5 = 27.8 gives 27.
  EXPECT_EQ(Pixels(p.plateNumberPx), (std::vector<int>{22, 31, 16, 39, 48, 29, 27, 6}));
  EXPECT_FLOAT_EQ(p.plateNumber[1], 0.200f);  // object order: width upper bound second
  EXPECT_FLOAT_EQ(p.plateNumber[3], 0.500f);  // height fourth
  EXPECT_FLOAT_EQ(p.midPlateNumber[0], 0.155f);
  EXPECT_FLOAT_EQ(p.large11PlateNumber[2], 0.090f);
  // The height's lower bound, for which the text's block says 0.400.
  EXPECT_FLOAT_EQ(p.largePlateNumber[5], 0.34f);
  EXPECT_FLOAT_EQ(p.dumpPlateNumber[5], 0.18f);  // fixed, not the text's 0.29
  // Scaled by a height of 110, not the base height: 0.37 x 110 = 40.7 gives 41, where 78 would
  // give 29.
  EXPECT_EQ(Pixels(p.dumpPlateNumberPx), (std::vector<int>{31, 41, 22, 41, 49, 20, 38, 8}));
  // All from the text at 156 x 78: 0.09 x 156 = 14.04 gives 14, and 0.35 x 78 = 27.3 gives 27. The
  // two ratios are not scaled.
  ExpectBlock(p.regionNumber, 14, 3, 21, 15, 27, 0.68f, 7.0f);
  ExpectBlock(p.newRegionNumber, 14, 3, 31, 12, 23, 0.55f, 7.0f);
  ExpectBlock(p.regionNumberLarge, 18, 4, 28, 19, 36, 0.68f, 7.0f);  // 205 x 102
  EXPECT_EQ(p.regionNumber.bound, plate::PixelRect{});
}

TEST(CRecogBParams, KeysAreFoundAtTheirFirstOccurrence) {
  std::string text(plate::kPlatePrmText);
  // RN_UNC_CUTOFF may say what it likes: region digits are read with 0.70.
  text.replace(text.find("RN_UNC_CUTOFF           = 0.75"), 30, "RN_UNC_CUTOFF           = 0.90");
  // A block in which width_upper_bound stands before width yields the upper bound as the width.
  const size_t block = text.find("Rect_Constraint_Plate_Number");
  // Searching from the block's start finds this block's own width line; the new line goes directly
  // before it.
  const size_t width = text.find("\twidth\t= 0.140", block);
  text.insert(width, "\twidth_upper_bound\t= 0.333\r\n");
  CRecogBParams p;
  p.SetupFrom(text.c_str(), 156, 78);
  EXPECT_FLOAT_EQ(p.rnUncCutoff, 0.70f);
  EXPECT_FLOAT_EQ(p.plateNumber[0], 0.333f);
}

// message is a regular expression matched against the child's error output. base_height stands
// last with a default, so only the height case has to name it.
struct StopCase {
  const char* name;
  std::string text;
  int base_width;
  const char* message;
  int base_height = 78;
};

// Blanks the key's first occurrence with as many x's, leaving its value and the rest of the text
// in place. A key the text does not hold makes replace throw.
std::string Without(const char* key) {
  std::string text(plate::kPlatePrmText);
  text.replace(text.find(key), std::string(key).size(), std::string(std::string(key).size(), 'x'));
  return text;
}

class RecogBParamsStop : public testing::TestWithParam<StopCase> {};

TEST_P(RecogBParamsStop, EndsTheProgramWithItsMessage) {
  // The child runs the test program afresh up to this statement instead of continuing from a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const StopCase& c = GetParam();
  // The variable is set inside the child, so the other tests keep their environment. If SetupFrom
  // returned, the test would fail for not having exited.
  EXPECT_EXIT(
      {
        setenv("TARVELO_TRACE", "1", 1);
        CRecogBParams p;
        p.SetupFrom(c.text.c_str(), c.base_width, c.base_height);
      },
      testing::ExitedWithCode(1), c.message);
}

// The size cases pass the unchanged text, so only the size can stop them. Parentheses are escaped
// because the message is a pattern, and the case names become part of the test names, so they must
// be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecogBParamsStop,
    testing::Values(StopCase{"rn", Without("RN_UNC_CUTOFF"), 156, "RN_UNC_CUTOFF value not exist"},
                    StopCase{"overlap", Without("OVERLAP"), 156, "OVERLAP value not exist"},
                    StopCase{"debug", Without("DEBUG"), 156, "DEBUG value not exist"},
                    StopCase{"block", Without("Rect_Constraint_Mid_Plate_Number"), 156,
                             "Rect_Constraint_Mid_Plate_Number"},
                    StopCase{"width", std::string(plate::kPlatePrmText), 300, "base width\\(300\\) range error"},
                    StopCase{"height", std::string(plate::kPlatePrmText), 156, "base height range error", 200}),
    [](const testing::TestParamInfo<StopCase>& info) { return info.param.name; });

TEST(CPlateParamDeathTest, MissingCutoffEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string text = Without("HAN_UNC_CUTOFF");
  // The same stop through CPlateParam, with the text handed in directly and no base sizes set
  // beforehand.
  EXPECT_EXIT(
      {
        setenv("TARVELO_TRACE", "1", 1);
        CPlateParam p;
        p.LoadText(text.c_str());
      },
      testing::ExitedWithCode(1), "HAN_UNC_CUTOFF value not exist");
}

}  // namespace
