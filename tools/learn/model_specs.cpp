#include "model_specs.h"

#include "plate/code_tables.h"

namespace learn {

using plate::kConsonantLabels;
using plate::kDigitLabels;
using plate::kLayoutLabels;
using plate::kRegionNameLabels;
using plate::kRegionSyllableLabels;
using plate::kRowLayoutLabels;
using plate::kUsageLetterCodes;

namespace {

GlyphShape Shape(double min_h, double max_h, double min_a, double max_a, Prefilter prefilter, double widen_to = 0.0,
                 int grow_top = 2) {
  GlyphShape s;
  s.min_height = min_h;
  s.max_height = max_h;
  s.min_aspect = min_a;
  s.max_aspect = max_a;
  s.prefilter = prefilter;
  s.widen_to = widen_to;
  s.grow_top = grow_top;
  return s;
}

ModelSpec Glyph(const char* name, const char* symbol, const char* file, const char* comment, int count, int grid_w,
                int grid_h, int mode, bool a, bool b, const char* alphabet, const char* alphabet_symbol,
                Content content, GlyphShape shape, int train, int test) {
  ModelSpec s;
  s.name = name;
  s.symbol = symbol;
  s.file = file;
  s.comment = comment;
  s.count = count;
  s.length = 2 * (grid_w / 4) * (grid_h / 4);
  s.alphabet = alphabet;
  s.alphabet_symbol = alphabet_symbol;
  s.content = content;
  s.grid_w = grid_w;
  s.grid_h = grid_h;
  s.mode = mode;
  s.recog_a = a;
  s.recog_b = b;
  s.shape = shape;
  s.train_per_label = train;
  s.test_per_label = test;
  return s;
}

ModelSpec Layout(const char* name, const char* symbol, const char* file, const char* comment, int slot, int boxes,
                 int count, const char* alphabet, const char* alphabet_symbol, Content content, int renders) {
  ModelSpec s;
  s.name = name;
  s.symbol = symbol;
  s.file = file;
  s.comment = comment;
  s.slot = slot;
  s.count = count;
  s.length = 4 * boxes;
  s.alphabet = alphabet;
  s.alphabet_symbol = alphabet_symbol;
  s.content = content;
  s.recog_a = true;
  s.recog_b = true;
  s.train_per_label = renders;
  s.test_per_label = renders / 4;
  return s;
}

std::vector<ModelSpec> MakeSpecs() {
  std::vector<ModelSpec> v;
  // Row layouts of the region row of older plates: slot j holds the layouts of j + 1 segments.
  const int rf_counts[8] = {1, 27, 127, 204, 151, 84, 24, 4};
  for (int j = 1; j <= 8; ++j)
    v.push_back(Layout("rf.lrn", "kRfTables", "rf_layout.cpp",
                       "Row layouts of the region row of old plates, slot j for j + 1 boxes (4 values a box).", j, j + 1,
                       rf_counts[j - 1], kRowLayoutLabels, "kRowLayoutLabels", Content::RowLayout, 6000));
  // Stroke layouts of usage letters: slot j holds the layouts of j + 1 strokes.
  const int han_counts[7] = {13, 254, 294, 177, 82, 28, 1};
  for (int j = 0; j <= 6; ++j)
    v.push_back(Layout("han.lrn", "kHanTables", "han_layout.cpp",
                       "Stroke layouts of usage letters, slot j for j + 1 boxes (4 values a box).", j, j + 1,
                       han_counts[j], kLayoutLabels, "kLayoutLabels", Content::StrokeLayout, 6000));

  const GlyphShape digit = Shape(34, 80, 0.42, 0.72, Prefilter::None, 0.5);
  const GlyphShape narrow_digit = Shape(38, 80, 0.36, 0.62, Prefilter::None, 0.45);
  const GlyphShape small_digit = Shape(16, 34, 0.5, 0.85, Prefilter::VerticalMean3, 0.5, 1);
  const GlyphShape wide_digit = Shape(20, 44, 0.75, 1.15, Prefilter::VerticalMean3, 0.6);
  const GlyphShape wider_digit = Shape(20, 44, 0.9, 1.35, Prefilter::VerticalMean3, 0.7);
  const GlyphShape region_name = Shape(16, 34, 1.6, 2.5, Prefilter::HorizontalMean3);
  const GlyphShape first_syllable = Shape(18, 34, 0.75, 1.2, Prefilter::HorizontalMean3);
  const GlyphShape region_syllable = Shape(18, 44, 0.8, 1.6, Prefilter::HorizontalMean3);
  const GlyphShape letter = Shape(24, 64, 0.55, 1.05, Prefilter::Mean3x3);

  v.push_back(Glyph("pn_gray.lrn", "kPnGrayTable", "pn_gray.cpp",
                    "Serial and class digits, grey features (20 x 32 glyphs).", 600, 20, 32, 1, true, true,
                    kDigitLabels, "kDigitLabels", Content::Digit, digit, 500, 200));
  v.push_back(Glyph("pn0.lrn", "kPn0Table", "pn0.cpp", "Serial and class digits, binary features (20 x 32 glyphs).",
                    600, 20, 32, 0, true, true, kDigitLabels, "kDigitLabels", Content::Digit, digit, 500, 200));
  v.push_back(Glyph("dn_gray.lrn", "kDnGrayTable", "dn_gray.cpp", "Digits of the digit reader, grey features.", 282,
                    20, 32, 1, true, false, kDigitLabels, "kDigitLabels", Content::Digit, narrow_digit, 400, 200));
  v.push_back(Glyph("dn0.lrn", "kDn0Table", "dn0.cpp", "Digits of the digit reader, binary features.", 282, 20, 32, 0,
                    true, false, kDigitLabels, "kDigitLabels", Content::Digit, narrow_digit, 400, 200));
  v.push_back(Glyph("rn_gray.lrn", "kRnGrayTable", "rn_gray.cpp",
                    "Region-number digits, grey features (20 x 24 glyphs).", 991, 20, 24, 1, true, true, kDigitLabels,
                    "kDigitLabels", Content::SmallDigit, small_digit, 700, 200));
  v.push_back(Glyph("rn_bin.lrn", "kRnBinTable", "rn_bin.cpp",
                    "Region-number digits, binary features (20 x 24 glyphs).", 988, 20, 24, 0, true, false,
                    kDigitLabels, "kDigitLabels", Content::SmallDigit, small_digit, 700, 200));
  v.push_back(Glyph("bh_gray.lrn", "kBhGrayTable", "bh_gray.cpp", "Wide region-number glyphs, first model (32 x 32).",
                    56, 32, 32, 1, true, false, kDigitLabels, "kDigitLabels", Content::WideDigit, wide_digit, 300,
                    200));
  v.push_back(Glyph("ch_gray.lrn", "kChGrayTable", "ch_gray.cpp", "Wide region-number glyphs, second model (32 x 32).",
                    59, 32, 32, 1, true, false, kDigitLabels, "kDigitLabels", Content::WideDigit, wider_digit, 300,
                    200));
  v.push_back(Glyph("rh_gray.lrn", "kRhGrayTable", "rh_gray.cpp",
                    "Region names (64 x 32 glyphs), labels are region name codes.", 1099, 64, 32, 1, true, true,
                    kRegionNameLabels, "kRegionNameLabels", Content::RegionName, region_name, 500, 150));
  v.push_back(Glyph("gh_gray.lrn", "kGhGrayTable", "gh_gray.cpp",
                    "First region syllable (32 x 40 glyphs), labels are region syllable codes.", 297, 32, 40, 1, true,
                    true, kRegionSyllableLabels, "kRegionSyllableLabels", Content::RegionSyllable, first_syllable,
                    800, 150));
  v.push_back(Glyph("dh_gray.lrn", "kDhGrayTable", "dh_gray.cpp",
                    "Two-row region syllables (32 x 48 glyphs), labels are region syllable codes.", 319, 32, 48, 1,
                    true, true, kRegionSyllableLabels, "kRegionSyllableLabels", Content::RegionSyllable,
                    region_syllable, 800, 150));
  v.push_back(Glyph("hs_gray.lrn", "kHsGrayTable", "hs_gray.cpp",
                    "Consonant parts of letters, grey features (20 x 24 glyphs).", 741, 20, 24, 1, true, true,
                    kConsonantLabels, "kConsonantLabels", Content::Consonant, letter, 800, 150));
  v.push_back(Glyph("hs_bin.lrn", "kHsBinTable", "hs_bin.cpp",
                    "Consonant parts of letters, binary features (20 x 24 glyphs).", 741, 20, 24, 0, true, true,
                    kConsonantLabels, "kConsonantLabels", Content::Consonant, letter, 800, 150));
  v.push_back(Glyph("hl_gray.lrn", "kHlGrayTable", "hl_gray.cpp",
                    "Whole usage letters (32 x 48 glyphs), labels are character codes.", 900, 32, 48, 1, true, true,
                    kUsageLetterCodes, "kUsageLetterCodes", Content::UsageLetter, letter, 800, 120));
  // The region-name table takes the crops of the readers' own stages (the region names of
  // every harvested frame), which read more plates exactly on the benchmarks; 울산, 부산
  // and 인천 get half as many drawn glyphs again, which keeps the names those crops pull
  // them towards (울산 read 인천, 부산 read 울산) apart. So does the two-row syllable table
  // (all its crops), with twice the drawn glyphs so that the drawn shapes keep their share
  // beside the crops. The first-syllable and letter tables are trained on drawn glyphs
  // alone: their crops read more plates wrongly. The letter table draws 허 and 노 half as
  // often again: their larger share of glyphs and prototypes keeps them apart from 어 and
  // 누, which their crops resemble on plates where the top of ㅎ or the stem of ㅗ is lost.
  for (auto& s : v) {
    if (s.name == "rh_gray.lrn") {
      s.confused_labels = "qld";
      s.confused_weight = 1.5;
    }
    if (s.name == "dh_gray.lrn") s.train_per_label = 1600;
    if (s.name == "gh_gray.lrn" || s.name == "hl_gray.lrn") s.takes_harvest = false;
    if (s.name == "hl_gray.lrn") {
      s.confused_labels = "Dq";
      s.confused_weight = 1.5;
    }
  }
  return v;
}

}  // namespace

const std::vector<ModelSpec>& AllModelSpecs() {
  static const std::vector<ModelSpec> specs = MakeSpecs();
  return specs;
}

std::vector<const ModelSpec*> FindModelSpecs(const std::string& name) {
  std::vector<const ModelSpec*> out;
  for (const auto& s : AllModelSpecs())
    if (s.name == name) out.push_back(&s);
  return out;
}

bool IsDigitModel(const ModelSpec& spec) { return spec.alphabet == kDigitLabels; }

}  // namespace learn
