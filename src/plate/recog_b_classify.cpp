// Recogniser B's region characters: per-level glyph features, prototype classification,
// the votes over the levels and the region-name vote.
#include <algorithm>
#include <cstring>

#include "plate/code_tables.h"
#include "plate/glyph_tap.h"
#include "plate/plate_debug.h"
#include "plate/plate_recog_a.h"
#include "plate/plate_recog_b.h"
#include "plate/recog_b_params.h"
#include "plate/recog_b_readers.h"
#include "plate/recog_b_rules.h"
#include "plate/rect_helpers.h"
#include "plate/similar_digits.h"

namespace plate {

namespace {

constexpr int kLevels = CPlateRecogB::kRegionLevels;

int LevelRow(int i) { return 150 + 50 * i; }

// Classifies the feature rows of the levels with a box; a level without one gets label 0
// and confidence 1.0 (and second label 0, where seconds are asked for).
void ClassifyLevels(CMeshModel* model, const uint8_t* features, int stride, const int* found, uint8_t* labels,
                    float* conf, int* best_index, uint8_t* seconds = nullptr) {
  for (int i = 0; i < kLevels; ++i) {
    labels[i] = 0;
    conf[i] = 1.0f;
    if (best_index) best_index[i] = -1;
    if (seconds) seconds[i] = 0;
    if (!found[i] || !model) continue;
    uint8_t best = '?';
    uint8_t second = '?';
    float c = 1.0f;
    model->Classify(features + stride * i, &best, &second, &c);
    labels[i] = best;
    conf[i] = c;
    if (best_index) best_index[i] = model->best_index();
    if (seconds) seconds[i] = second;
  }
}

}  // namespace

bool CPlateRecogB::CropRegionGlyph(const PixelRect& box, int level, int up, int* w, int* h) {
  CRegionNumberReader* reader = activeNumberReader;
  PixelRect r{box.x0 - 2, box.y0 - up, box.x1 + 2, box.y1 + 2};
  ClampRectToImage(r, std::max(reader->width(), 1), std::max(reader->height(), 1));
  PixelRect binary = r;
  CopyRectFromImage(reader->level(level), binary, workImages[1].rows());
  PixelRect gray = r;
  CopyRectFromImage(reader->gray(), gray, workImages[0].rows());
  *w = gray.x1 - gray.x0;
  *h = gray.y1 - gray.y0;
  if (*w <= 0 || *h <= 0) return false;
  if (RecogBDebugLevel() >= 2) DisplayGrayRows(20, LevelRow(level), workImages[0].rows(), *w, *h, 1.0f);
  return true;
}

void CPlateRecogB::ExtractDigitFeatures(const PixelRect* boxes, int second_digit) {
  for (int i = 0; i < kLevels; ++i) {
    if (!digitFlags[i]) continue;
    int w = 0;
    int h = 0;
    if (!CropRegionGlyph(boxes[i], i, 1, &w, &h)) {
      std::memset(digitFeatures[i], 0, sizeof(digitFeatures[i]));
      continue;
    }
    glyph.SetGlyph(w, h, 20, 24, workImages[0].rows(), workImages[1].rows(), 1);
    glyph.ComputeFeatures();
    std::memcpy(digitFeatures[i], glyph.m_vector, sizeof(digitFeatures[i]));
    if (RecogBDebugLevel() >= 2) glyph.DrawGlyph(540 + 100 * second_digit - 40, LevelRow(i), 1.0f);
  }
}

uint8_t CPlateRecogB::ClassifyRegionDigit(const PixelRect* /*boxes*/, int second_digit) {
  uint8_t labels[kLevels];
  float conf[kLevels];
  ClassifyLevels(rnGrayModel.get(), &digitFeatures[0][0], 60, digitFlags, labels, conf, digitBestIndex);
  const int x = second_digit ? 640 : 540;
  if (RecogBDebugLevel() >= 2)
    for (int i = 0; i < kLevels; ++i) {
      if (!digitFlags[i]) continue;
      RecogBText(x, LevelRow(i), 14, "%c", labels[i]);
      RecogBText(x + 30, LevelRow(i) + 15, 14, "%4.2f", static_cast<double>(conf[i]));
      if (!second_digit) RecogBText(x + 60, LevelRow(i), 3, "%d", digitBestIndex[i]);
    }
  const uint8_t label = VoteCharacterLabelsB(x, 100, kLevels, labels, conf, RecogBParams().rnUncCutoff);
  regionDigitScores[second_digit ? 1 : 0] =
      VotedLabelScore(kLevels, labels, conf, RecogBParams().rnUncCutoff, label);
  std::copy(labels, labels + kLevels, regionDigitLabels[second_digit ? 1 : 0]);
  std::copy(conf, conf + kLevels, regionDigitLevelScores[second_digit ? 1 : 0]);
  regionDigitLevelsLabel[second_digit ? 1 : 0] = LevelsCommonDigit(labels, kLevels);
  return label;
}

// The two class digits stand in one row of one height. A level whose box at one place is
// much shorter than the pair's row holds a part of a glyph there (a 5 whose top the
// level's box lost, read 9): that box does not vote; the level's other box still does.
// Recogniser A's WholeClassDigitFlags keeps the same measure.
uint8_t CPlateRecogB::ClassifyWholeClassDigit(int second_digit) {
  int all[kRegionLevels];
  std::copy(digitFlags, digitFlags + kRegionLevels, all);
  const PixelRect* boxes = second_digit ? secondDigitBoxes : firstDigitBoxes;
  for (int i = 0; i < kRegionLevels; ++i) {
    if (!digitFlags[i]) continue;
    const PixelRect& a = firstDigitBoxes[i];
    const PixelRect& b = secondDigitBoxes[i];
    const int row_height = std::max(a.y1, b.y1) - std::min(a.y0, b.y0);
    if (5 * (boxes[i].y1 - boxes[i].y0) < 4 * row_height) digitFlags[i] = 0;
  }
  ExtractDigitFeatures(boxes, second_digit);
  const uint8_t label = ClassifyRegionDigit(boxes, second_digit);
  std::copy(all, all + kRegionLevels, digitFlags);
  return label;
}

// A 1 read where every level that voted it holds a box at the top of the number area and
// at least a twelfth shorter than the other class digit's box on that level: the area's
// top cut off the glyph's top stroke (a 7's bar), and its stem alone reads as a 1. A
// whole 1 stands as tall as its neighbour. (Recogniser A's CutDigitInDoubt watches the
// same cut where its levels disagree; here they agree.)
bool CPlateRecogB::OneOnAShortenedBox(int second_digit) const {
  const int p = second_digit ? 1 : 0;
  const PixelRect* mine = second_digit ? secondDigitBoxes : firstDigitBoxes;
  const PixelRect* other = second_digit ? firstDigitBoxes : secondDigitBoxes;
  int voters = 0;
  for (int i = 0; i < kLevels; ++i) {
    if (!digitFlags[i] || regionDigitLabels[p][i] != '1' ||
        regionDigitLevelScores[p][i] >= RecogBParams().rnUncCutoff)
      continue;
    const int h = mine[i].y1 - mine[i].y0;
    const int other_h = other[i].y1 - other[i].y0;
    if (mine[i].y0 > 1 || other_h <= 0 || 12 * (other_h - h) < other_h) return false;
    ++voters;
  }
  return voters > 0;
}

// A region digit read 1 where a level that voted it shows ink reaching left from the
// stem's top half the box's height or more: a 7's bar the level lost or kept thin.
bool CPlateRecogB::OneWithABarAtItsTop(int second_digit) const {
  const int p = second_digit ? 1 : 0;
  const PixelRect* mine = second_digit ? secondDigitBoxes : firstDigitBoxes;
  const CRegionNumberReader* reader = activeNumberReader;
  if (!reader) return false;
  for (int i = 0; i < kLevels; ++i) {
    if (!digitFlags[i] || regionDigitLabels[p][i] != '1' ||
        regionDigitLevelScores[p][i] >= RecogBParams().rnUncCutoff)
      continue;
    if (ReachLeftOfStemTop(reader->gray(), reader->level(i), reader->width(), reader->height(), mine[i]) >=
        kSevenBarReach)
      return true;
  }
  return false;
}

// A region digit read 1 whose levels that read it show a top no 1 has: the stem alone or
// ink reaching the box's right edge (TopsDenyOne).
bool CPlateRecogB::TopDeniesOne(int second_digit) const {
  const int p = second_digit ? 1 : 0;
  const PixelRect* mine = second_digit ? secondDigitBoxes : firstDigitBoxes;
  const CRegionNumberReader* reader = activeNumberReader;
  if (!reader) return false;
  float spans[kLevels], rights[kLevels];
  int n = 0;
  bool cut_top = true;
  for (int i = 0; i < kLevels; ++i) {
    if (!digitFlags[i] || regionDigitLabels[p][i] != '1' ||
        regionDigitLevelScores[p][i] >= RecogBParams().rnUncCutoff)
      continue;
    if (TopBandInk(reader->level(i), reader->width(), reader->height(), mine[i], &spans[n], &rights[n])) {
      ++n;
      if (mine[i].y0 > 1) cut_top = false;
    }
  }
  return TopsDenyOne(spans, rights, n, cut_top);
}

// A class digit of the plates whose class digits stand over the serial read 1 where the
// levels that read it show a 7's bar at the stem's top (StemTopsShowSevenBar).
bool CPlateRecogB::ClassOneUnderSevenBar(int second_digit) const {
  const int p = second_digit ? 1 : 0;
  const PixelRect* mine = second_digit ? secondDigitBoxes : firstDigitBoxes;
  const CRegionNumberReader* reader = activeNumberReader;
  if (!reader) return false;
  float reaches[kLevels];
  int n = 0;
  for (int i = 0; i < kLevels; ++i) {
    if (!digitFlags[i] || regionDigitLabels[p][i] != '1' ||
        regionDigitLevelScores[p][i] >= RecogBParams().rnUncCutoff)
      continue;
    reaches[n++] = ReachLeftOfStemTop(reader->gray(), reader->level(i), reader->width(), reader->height(), mine[i]);
  }
  return StemTopsShowSevenBar(reaches, n);
}

// A region digit read 5 whose levels that read it show two strokes across the rows above its
// middle (UpperLoopDeniesFive): a 9's loop or a 6's or an 8's bowl.
int CPlateRecogB::UnsureLevelShares(int second_digit, char digit, float (*measure)(Rows, int, int, const PixelRect&),
                                    float* shares) const {
  const int p = second_digit ? 1 : 0;
  const PixelRect* mine = second_digit ? secondDigitBoxes : firstDigitBoxes;
  const CRegionNumberReader* reader = activeNumberReader;
  if (!reader) return 0;
  int n = 0;
  for (int i = 0; i < kLevels; ++i) {
    if (!digitFlags[i] || regionDigitLabels[p][i] != digit ||
        regionDigitLevelScores[p][i] >= RecogBParams().rnUncCutoff)
      continue;
    shares[n++] = measure(reader->level(i), reader->width(), reader->height(), mine[i]);
  }
  return n;
}

bool CPlateRecogB::LoopDeniesFive(int second_digit) const {
  float shares[kLevels];
  return UpperLoopDeniesFive(shares, UnsureLevelShares(second_digit, '5', UpperLoopRowShare, shares));
}

// A region digit read 1 where a level that read it shows a counter in the grey image
// (GreyCounterInBox): a 9's loop the level lost.
bool CPlateRecogB::GreyLoopDeniesOne(int second_digit) const {
  const int p = second_digit ? 1 : 0;
  const PixelRect* mine = second_digit ? secondDigitBoxes : firstDigitBoxes;
  const CRegionNumberReader* reader = activeNumberReader;
  if (!reader) return false;
  for (int i = 0; i < kLevels; ++i) {
    if (!digitFlags[i] || regionDigitLabels[p][i] != '1') continue;
    if (GreyCounterInBox(reader->gray(), reader->level(i), reader->width(), reader->height(), mine[i])) return true;
  }
  return false;
}

// A region digit read 6 whose levels that read it show both sides of a loop above its middle
// (UpperSidesDenySix): an 8's upper loop.
bool CPlateRecogB::SidesDenySix(int second_digit) const {
  float shares[kLevels];
  return UpperSidesDenySix(shares, UnsureLevelShares(second_digit, '6', UpperSidesRowShare, shares));
}

void CPlateRecogB::ExtractRegionSyllableFeatures(const PixelRect* boxes, const int* found, int upper) {
  for (int i = 0; i < kLevels; ++i) {
    if (!found[i]) continue;
    int w = 0;
    int h = 0;
    if (!CropRegionGlyph(boxes[i], i, 2, &w, &h)) {
      std::memset(regionSyllableFeatures[i], 0, sizeof(regionSyllableFeatures[i]));
      continue;
    }
    TapGlyph({'B', readKind, upper ? 0 : 1, 2, workImages[0].rows(), workImages[1].rows(), w, h,
              GlyphField::kRegionSyllable});
    glyph.SetGlyph(w, h, 32, 48, workImages[0].rows(), workImages[1].rows(), 1);
    glyph.ComputeFeatures();
    std::memcpy(regionSyllableFeatures[i], glyph.m_vector, sizeof(regionSyllableFeatures[i]));
    if (RecogBDebugLevel() >= 2) glyph.DrawGlyph(700 - 150 * upper, LevelRow(i), 1.0f);
  }
}

uint8_t CPlateRecogB::ClassifyRegionSyllable(const int* found, int upper) {
  uint8_t labels[kLevels];
  float conf[kLevels];
  ClassifyLevels(dhGrayModel.get(), &regionSyllableFeatures[0][0], 192, found, labels, conf, nullptr);
  const int x = 820 - 150 * upper;
  for (int i = 0; i < kLevels; ++i) {
    if (!found[i]) continue;
    if (!upper && labels[i] == 'c' && conf[i] > 0.7f) {  // a weak lower 경 is read as 기
      labels[i] = 'd';
      conf[i] = 0.6f;
    }
    if (RecogBDebugLevel() >= 2) {
      RecogBText(x, LevelRow(i), 14, "%c", labels[i]);
      RecogBText(x, LevelRow(i) + 15, 14, "%4.2f", static_cast<double>(conf[i]));
    }
  }
  return VoteCharacterLabelsB(x, 100, kLevels, labels, conf, RecogBParams().rhUncCutoff);
}

void CPlateRecogB::ExtractRegionNameFeatures(const PixelRect* boxes, const int* found) {
  for (int i = 0; i < kLevels; ++i) {
    if (!found[i]) continue;
    int w = 0;
    int h = 0;
    if (!CropRegionGlyph(boxes[i], i, 2, &w, &h)) {
      std::memset(regionNameFeatures[i], 0, sizeof(regionNameFeatures[i]));
      continue;
    }
    TapGlyph({'B', readKind, 0, 1, workImages[0].rows(), workImages[1].rows(), w, h, GlyphField::kRegionName});
    glyph.SetGlyph(w, h, 64, 32, workImages[0].rows(), workImages[1].rows(), 1);
    glyph.ComputeFeatures();
    std::memcpy(regionNameFeatures[i], glyph.m_vector, sizeof(regionNameFeatures[i]));
    if (RecogBDebugLevel() >= 2) glyph.DrawGlyph(700, LevelRow(i), 1.0f);
  }
}

uint8_t CPlateRecogB::ClassifyRegionName(const int* found) {
  uint8_t labels[kLevels];
  float conf[kLevels];
  int index[kLevels];
  const float cutoff = RecogBParams().rhUncCutoff;
  for (int i = 0; i < kLevels; ++i) {
    labels[i] = 0;
    conf[i] = 1.0f;
    index[i] = -1;
    if (!found[i] || !rhGrayModel) continue;
    uint8_t best = '?';
    uint8_t second = '?';
    float c = 1.0f;
    rhGrayModel->Classify(regionNameFeatures[i], &best, &second, &c);
    const bool south = best && second && std::strchr("gjn", best) && std::strchr("gjn", second);
    const bool north = best && second && std::strchr("hko", best) && std::strchr("hko", second);
    if ((south || north) && c < 0.97f) c = cutoff - 0.1f;
    labels[i] = best;
    conf[i] = c;
    index[i] = rhGrayModel->best_index();
    if (RecogBDebugLevel() >= 2) {
      RecogBText(820, LevelRow(i), 14, "%c", best);
      RecogBText(830, LevelRow(i), 3, "%c", second);
      RecogBText(820, LevelRow(i) + 15, 14, "%4.2f %d", static_cast<double>(c), index[i]);
    }
  }
  uint8_t tied_with = 0;
  return SettleNameTie(kLevels, labels, conf, cutoff, VoteCharacterLabelsB(820, 100, kLevels, labels, conf, cutoff),
                       &tied_with);
}

void CPlateRecogB::ExtractFirstSyllableFeatures(const PixelRect* boxes, const int* found) {
  for (int i = 0; i < kLevels; ++i) {
    if (!found[i]) continue;
    int w = 0;
    int h = 0;
    // A crop of 3 rows or fewer is not read: the level then counts as without a box.
    if (!CropRegionGlyph(boxes[i], i, 2, &w, &h) || h <= 3) {
      syllableFlags[i] = 0;
      continue;
    }
    TapGlyph({'B', readKind, 0, 2, workImages[0].rows(), workImages[1].rows(), w, h, GlyphField::kFirstSyllable});
    glyph.SetGlyph(w, h, 32, 40, workImages[0].rows(), workImages[1].rows(), 1);
    glyph.ComputeFeatures();
    std::memcpy(firstSyllableFeatures[i], glyph.m_vector, sizeof(firstSyllableFeatures[i]));
    if (RecogBDebugLevel() >= 2) glyph.DrawGlyph(860, LevelRow(i), 1.0f);
  }
}

uint8_t CPlateRecogB::ClassifyFirstSyllable(const int* found) {
  uint8_t labels[kLevels];
  float conf[kLevels];
  ClassifyLevels(ghGrayModel.get(), &firstSyllableFeatures[0][0], 160, found, labels, conf, nullptr,
                 firstSyllableSeconds);
  std::memcpy(firstSyllableLabels, labels, sizeof(firstSyllableLabels));
  if (RecogBDebugLevel() >= 2)
    for (int i = 0; i < kLevels; ++i)
      if (found[i]) RecogBText(900, LevelRow(i), 14, "%c %4.2f", labels[i], static_cast<double>(conf[i]));
  return VoteCharacterLabelsB(900, 100, kLevels, labels, conf, RecogBParams().rhUncCutoff);
}

int CPlateRecogB::ClassifyRegionChars() {
  const int debug = RecogBDebugLevel();
  const int limit = 156 / 13 * (readKind / 2 + 2);
  for (int i = 0; i < kLevels; ++i) {
    const int n = regionRectCount[i];
    uint8_t code = '?';
    float distance = 9999.0f;
    if (n >= 2 && n <= 9 && rectLayoutModels[n - 1] && rectLayoutModels[n - 1]->length() == 4 * n) {
      rectLayoutModels[n - 1]->ClassifyNearest(regionRectLayout[i], &code, &distance);
      if (distance > limit) code = '?';
      if (readKind == 3 && code >= 'a' && code <= 'o') code = '?';
    }
    regionCode[i] = code;
    regionDist[i] = distance;
    if (debug >= 2) {
      RecogBText(500, LevelRow(i), 14, "%c", code);
      RecogBText(510, LevelRow(i), 11, "(%2d)", static_cast<int>(distance));
    }
  }
  activeNumberReader->RejectOffsetReads(regionCode);
  for (int i = 0; i < kLevels; ++i)
    if (regionCode[i] != '?') return 1;
  return 0;
}

int CPlateRecogB::VoteRegionName(char* result) {
  int counts[256] = {};
  for (int i = 0; i < kLevels; ++i)
    if (regionCode[i] != '?') ++counts[regionCode[i]];
  const int most = *std::max_element(counts, counts + 256);
  if (most == 0) return 0;
  int chosen = -1;
  float best = 1000.0f;
  for (int i = 0; i < kLevels; ++i)
    if (regionCode[i] != '?' && counts[regionCode[i]] == most && regionDist[i] < best) {
      best = regionDist[i];
      chosen = i;
    }
  if (chosen < 0) return 0;
  activeNumberReader->m_chosenLevel = chosen;
  // Row-layout code -> region-name code ('a' for the name read from its glyphs, 0 for
  // none) and the layout of the region number.
  struct Row {
    char code;
    char name;
    int layout;
  };
  static constexpr Row kRows[] = {
      {'0', 'a', 2}, {'1', 'a', 2}, {'a', 'a', 1}, {'b', 'a', 1}, {'c', 'a', 1}, {'p', 'a', 2}, {'2', 'd', 2},
      {'D', 'd', 3}, {'d', 'd', 1}, {'3', 'e', 2}, {'e', 'e', 1}, {'4', 'f', 2}, {'f', 'f', 1}, {'5', 'g', 2},
      {'g', 'g', 1}, {'6', 'h', 2}, {'h', 'h', 1}, {'7', 'i', 2}, {'i', 'i', 1}, {'8', 'j', 2}, {'j', 'j', 1},
      {'9', 'k', 2}, {'k', 'k', 1}, {'B', 'b', 3}, {'C', 'c', 3}, {'l', 'l', 1}, {'s', 'l', 2}, {'m', 'm', 1},
      {'t', 'm', 2}, {'n', 'n', 1}, {'u', 'n', 2}, {'o', 'o', 1}, {'v', 'o', 2}, {'q', 'q', 2}, {'r', 'r', 2},
  };
  const char code = static_cast<char>(regionCode[chosen]);
  for (const Row& row : kRows) {
    if (row.code != code) continue;
    if (row.name == 'a') {
      std::memcpy(result, "a   ", 4);
    } else {
      char name[5];
      name[0] = row.name;
      RegionCodeToName(name);
      std::memcpy(result, name, 4);
    }
    return row.layout;
  }
  std::memcpy(result, "    ", 4);
  return 2;
}

}  // namespace plate
