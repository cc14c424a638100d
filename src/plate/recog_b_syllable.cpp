// Recogniser B's syllable reading: the candidates of the binariser's levels, their layout
// labels and glyph readings, the shape rules on doubtful pairs and the composition of the
// syllable from a consonant and a vowel.
#include <algorithm>
#include <cstring>

#include "plate/code_tables.h"
#include "plate/glyph_tap.h"
#include "plate/plate_debug.h"
#include "plate/plate_recog_b.h"
#include "plate/recog_b_params.h"
#include "plate/rect_helpers.h"

namespace plate {

namespace {

// Reads one plate syllable from several binarised levels of the same image. Each level gets a
// layout label from its rectangles, then features of its consonant or whole glyph, then a reading
// with a confidence where lower is surer. DecideSyllable takes the layout of one chosen level and
// either votes on whole-glyph codes or joins a voted consonant with a scanned vowel. The stages
// share the cand* and decided* member arrays, indexed by level, so they must run in the order
// ReadSyllable calls them. A composition step may relabel levels and ask for another pass.
constexpr char kSmallGroup[] = "vhabcwz";
// These layouts are read as one 32 x 48 glyph whose reading is already a character code. The small
// group is read as a 20 x 24 consonant letter that still needs a vowel.
constexpr char kLargeGroup[] = "rdypxjAC";
constexpr char kWholeLabels[] = "ktlnpqsBEGIJK";
// Travels through the same return value as a character code, so no syllable may use this code.
// DecideSyllable catches it before converting the code to Hangul.
constexpr uint8_t kReadAgain = '>';
// Bounds the loop at nine passes, the first one plus eight restarts. If they run out, the result
// is empty.
constexpr int kMaxRestarts = 8;

// The zero test matters because strchr also finds the terminator, so an unread label of 0 would
// otherwise belong to each set.
bool In(const char* set, uint8_t c) { return c != 0 && std::strchr(set, c) != nullptr; }

// The composition class of a layout label.
int CompositionClass(uint8_t label) {
  // Class 0 votes on whole glyphs, 1 scans for o, u or i, 2 and 4 take u, and 3 takes a or e.
  // Class 5 composes nothing and leaves only the whole-syllable labels.
  if (In("ACdjprxy", label)) return 0;
  if (In("ahw", label)) return 1;
  if (label == 'b') return 2;
  if (label == 'v') return 3;
  if (label == 'z') return 4;
  return 5;
}

// Stays 0 when the lookup writes nothing for the pair, and callers take 0 as no reading.
uint8_t CodeOf(uint8_t consonant, char vowel) {
  const char code[3] = {static_cast<char>(consonant), vowel, 0};
  char out = 0;
  SyllableCodeToCharCode(&out, code);
  return static_cast<uint8_t>(out);
}

enum Rule { kDoRoMo, kUMu, kOMo, kEoMeo, kBoMo, kBuMuU4 };

}  // namespace

// Fills the layout class and rectangle vector of each level. The clamp on the count bounds the
// later loops over the candidate arrays.
void CPlateRecogB::BinarizeSyllable(int kind, int width, int height, Rows gray, Rows second, int pass) {
  activeBinarizer->Binarize(kind, width, height, gray, second, pass);
  activeBinarizer->FindCharRects();
  activeBinarizer->ExportRects(candClass, &candLayout[0][0]);
  candidateCount = std::min(activeBinarizer->candidate_count(), kSyllableCandidates);
}

void CPlateRecogB::ClassifySyllableLayouts() {
  for (int i = 0; i < candidateCount; ++i) {
    const int cls = candClass[i];
    uint8_t label = '?';
    float distance = 9999.0f;
    // Class 1 to 7 selects the model at index class - 1, which must expect four values per class
    // step, so class 3 needs a vector length of 12. Otherwise the label stays '?' and the level
    // drops out of the reading.
    CMeshModel* model = cls >= 1 && cls <= 7 ? syllableLayoutModels[cls - 1].get() : nullptr;
    if (model && model->length() == 4 * cls) {
      model->ClassifyNearest(candLayout[i], &label, &distance);
      // The distance is tested before the labels are merged, so a rejected level stays '?'. The
      // merges mean later code sees only w and r for these shapes.
      if (distance > 13.0f) label = '?';
      if (label == 'k' || label == 'e' || label == 'L') label = 'w';
      if (label == 'f') label = 'r';
    }
    candLabel[i] = label;
    if (RecogBDebugLevel() >= 2) {
      RecogBText(100 * (i + 1), 260, 14, "%c", label);
      RecogBText(100 * (i + 1) + 10, 260, 11, "(%2d)", static_cast<int>(distance));
    }
  }
}

// Cuts the level into consonant and vowel images, then stores the features of its group. Mode 1
// prepares the input of the gray models and mode 0 that of the binary model. A repeated call
// overwrites the level's images and features.
void CPlateRecogB::ExtractCandidateFeatures(int i, int mode) {
  if (i < 0 || i >= candidateCount || candLabel[i] == '?') return;
  Rows cons_binary = candidateImages[0][i].rows();
  Rows cons_gray = candidateImages[1][i].rows();
  activeBinarizer->CutSyllableParts(i, &candLabel[i], &candConsW[i], &candConsH[i], cons_binary, cons_gray,
                                    &candVowelW[i], &candVowelH[i], candidateImages[2][i].rows());
  // Read after the cut because the cut receives the label by address, and the group must follow
  // the label as it stands then.
  const uint8_t label = candLabel[i];
  if (In(kLargeGroup, label)) {
    if (mode == 1)
      TapGlyph({'B', readKind, i, candidateCount, cons_gray, cons_binary, candConsW[i], candConsH[i], GlyphField::kLetter});
    glyph.SetGlyph(candConsW[i], candConsH[i], 32, 48, cons_gray, cons_binary, mode);
    glyph.ComputeFeatures();
    std::memcpy(candLargeFeatures[i], glyph.m_vector, sizeof(candLargeFeatures[i]));
    // The glyph as the syllable rules measure it: normalised to 32 x 48, and at crop size.
    candGlyphW[i] = std::min(glyph.m_glyphW, 64);
    // Caps the crop-size copy at 64 x 96, while the resampling below takes the full glyph. A glyph
    // of 80 x 90 is copied as 64 x 90 but scaled from all 80 columns.
    candGlyphH[i] = std::min(glyph.m_glyphH, 96);
    if (glyph.m_glyphW > 0 && glyph.m_glyphH > 0) {
      ResampleRectBilinear(PixelRect{0, 0, glyph.m_glyphW, glyph.m_glyphH}, glyph.gray(), 32, 48,
                           candidateImages[3][i].rows());
      CopyImageRows(candGlyphW[i], candGlyphH[i], glyph.gray(), candLargeGlyph[i].rows());
    }
  } else if (In(kSmallGroup, label)) {
    glyph.SetGlyph(candConsW[i], candConsH[i], 20, 24, cons_gray, cons_binary, mode);
    glyph.ComputeFeatures();
    std::memcpy(candSmallFeatures[i], glyph.m_vector, sizeof(candSmallFeatures[i]));
  } else {
    return;
  }
  if (RecogBDebugLevel() >= 2) glyph.DrawGlyph(100 * (i + 1), 320, 1.0f);
}

void CPlateRecogB::ExtractAllCandidateFeatures(int mode) {
  if (RecogBDebugLevel() >= 2) DisplayFillRect(0, 240, 640, 480, 0);
  for (int i = 0; i < candidateCount; ++i) ExtractCandidateFeatures(i, mode);
}

// The result buffer needs at least three bytes, two for the character and one terminator. It stays
// empty when nothing is read, except for the bar case at the end.
void CPlateRecogB::ReadSyllable(char* result, int kind, int width, int height, Rows gray, Rows second, int pass) {
  result[0] = result[1] = result[2] = 0;
  BinarizeSyllable(kind, width, height, gray, second, pass);
  ClassifySyllableLayouts();
  ExtractAllCandidateFeatures(1);
  DecideSyllable(kind, result);
  if (result[0] != 0) {
    // These tallies tell how well the levels support the consonant of the final syllable. They are
    // refreshed only when a syllable was read.
    consonantLevels = consonantTopBars = consonantSureLevels = consonantCounters = 0;
    consonantsRead = 0;
    const char consonant = ConsonantOfCharCode(HangulToCharCode(result));
    for (int i = 0; i < candidateCount && consonant; ++i) {
      const uint8_t d = decidedLabel[i];
      // Small layouts were decided as consonant letters, large ones as character codes that must
      // first be reduced to their consonant.
      const char read = In(kSmallGroup, candLabel[i])   ? static_cast<char>(d)
                        : In(kLargeGroup, candLabel[i]) ? ConsonantOfCharCode(static_cast<char>(d))
                                                        : 0;
      // Recorded before the filter below, so dissenting consonants count too. Levels reading g, g
      // and k for a g syllable set bits 6 and 10 but give consonantLevels 2.
      if (d != 0 && read >= 'a' && read <= 'z') consonantsRead |= 1u << (read - 'a');
      if (d == 0 || read != consonant) continue;
      ++consonantLevels;
      if (decidedConf[i] < kSureConsonantRatio) ++consonantSureLevels;
      if (TopRunOfConsonantB(candidateImages[0][i].rows(), candConsW[i], candConsH[i]) >= 0.5f) ++consonantTopBars;
      if (CounterInConsonantB(candidateImages[0][i].rows(), candConsW[i], candConsH[i])) ++consonantCounters;
    }
  }
  if (kind == 12 && result[0] == 0 && MeasureBarRatio(*activeBinarizer)) {
    result[0] = '-';
    result[1] = '-';
  }
}

// Crops the level's glyph into fieldRecord and hands it to one shape rule. A return of 0, from a
// failed crop or an undecided rule, means the classifier's reading stands.
uint8_t CPlateRecogB::LargeGlyphRule(int i, int rule) {
  if (!activeBinarizer->CropCharGlyph(i, &fieldRecord)) return 0;
  Rows store32[kCandidateRoom] = {};
  Rows store64[kCandidateRoom] = {};
  Rows consonants[kCandidateRoom] = {};
  for (int k = 0; k < candidateCount; ++k) {
    store32[k] = candidateImages[3][k].rows();
    store64[k] = candLargeGlyph[k].rows();
    consonants[k] = candidateImages[0][k].rows();
  }
  switch (rule) {
    case kDoRoMo:
      return rules.DecideDoRoMo55B(store32, i, fieldRecord, consonants[i]);
    case kUMu:
      return rules.DecideUMuB(store32, i, fieldRecord);
    case kOMo: {
      // This rule works on the crop-size glyphs, so it needs their width and height. The copy
      // keeps fieldRecord itself unchanged.
      FieldRecord sized = fieldRecord;
      sized.width = candGlyphW[i];
      sized.height = candGlyphH[i];
      return rules.DecideOMoB(store64, i, sized);
    }
    case kEoMeo:
      return rules.DecideEoMeoB(readKind, i, candConsW, candConsH, consonants);
    case kBoMo:
      return rules.DecideBoMoB(i, fieldRecord);
    case kBuMuU4:
      return rules.DecideBuMuU4B(store32, i, fieldRecord);
    default:
      return 0;
  }
}

// Finds the most frequent whole-syllable label and maps it straight to a character, without any
// glyph reading. Returns 0 with an empty result when the count is below the minimum.
int CPlateRecogB::ReadWholeSyllable(const int* histogram, int minimum, char* result) const {
  uint8_t best = 0;
  // The strict comparison lets the earlier label in kWholeLabels win a tie: with two t and two l
  // the answer is "to".
  for (const char* p = kWholeLabels; *p; ++p)
    if (!best || histogram[static_cast<uint8_t>(*p)] > histogram[best]) best = static_cast<uint8_t>(*p);
  result[0] = result[1] = 0;
  if (histogram[best] < minimum) return 0;
  const char* code = nullptr;
  switch (best) {
    case 'B':
    case 'n':
      code = "hi";
      break;
    case 'G':
      code = "ci";
      break;
    case 'I':
      code = "cu";
      break;
    case 'J':
      code = "ni";
      break;
    case 'K':
      code = "tu";
      break;
    case 'k':
      code = "ki";
      break;
    case 'l':
      code = "li";
      break;
    case 'q':
      code = "co";
      break;
    case 's':
      code = "ko";
      break;
    case 't':
      code = "to";
      break;
    // The labels p and E can win the count but have no fixed syllable here, so they send the
    // caller on to the ordinary reading.
    default:
      return 0;
  }
  char character = 0;
  SyllableCodeToCharCode(&character, code);
  CharCodeToHangul(character, result);
  return 1;
}

// Among the levels of one layout, takes the most frequent consonant and returns the index of its
// surest level. With g at 0.5 and 0.4 and k at 0.2, g wins by count and the level at 0.4 is
// returned. On -1 the score is left untouched, so callers must test the index first.
int CPlateRecogB::PickBestOfLabel(uint8_t layout, int exclude, float* score) const {
  int members[kCandidateRoom];
  int n = 0;
  for (int i = 0; i < candidateCount; ++i)
    if (candLabel[i] == layout) members[n++] = i;
  // With exclude set, only the first n - (n / 2 + 1) levels vote: 2 of 5, and none of 1 or 2,
  // which gives -1.
  const int used = exclude ? std::max(0, n - (n / 2 + 1)) : n;
  int histogram[256] = {};
  for (int j = 0; j < used; ++j) {
    const uint8_t d = decidedLabel[members[j]];
    if (d >= 'a' && d <= 'z') ++histogram[d];
  }
  const int most = *std::max_element(histogram, histogram + 256);
  if (most == 0) return -1;
  int best = -1;
  float best_score = 2.0f;
  for (int j = 0; j < used; ++j) {
    const int i = members[j];
    const uint8_t d = decidedLabel[i];
    if (d >= 'a' && d <= 'z' && histogram[d] == most && decidedConf[i] < best_score) {
      best = i;
      best_score = decidedConf[i];
    }
  }
  if (score) *score = best_score;
  return best;
}

// Looks at the first n / 2 + 1 levels of the layout, so 3 of 5. The compose methods use it to
// notice a rival consonant and pick again.
int CPlateRecogB::HasDecidedInFirstHalf(uint8_t layout, uint8_t decided) const {
  int n = 0;
  for (int i = 0; i < candidateCount; ++i)
    if (candLabel[i] == layout) ++n;
  int seen = 0;
  for (int i = 0; i < candidateCount && seen < n / 2 + 1; ++i) {
    if (candLabel[i] != layout) continue;
    ++seen;
    if (decidedLabel[i] == decided) return 1;
  }
  return 0;
}

int CPlateRecogB::HasDecidedLabel(uint8_t label) const {
  for (int i = 0; i < candidateCount; ++i)
    if (decidedLabel[i] == label) return 1;
  return 0;
}

int CPlateRecogB::HasCandidateLabel(uint8_t label) const {
  for (int i = 0; i < candidateCount; ++i)
    if (candLabel[i] == label) return 1;
  return 0;
}

// Tells ㅓ from ㅏ by the side on which the short stroke leaves the stem. Returns 1 for e, 0 for a,
// and -1 when no level is usable or the evidence is missing or equal.
int CPlateRecogB::ScanVowelAE(int kind, uint8_t consonant) {
  const int debug = RecogBDebugLevel();
  int b = 0;
  int lu = 0, ld = 0, ru = 0, rd = 0;
  for (int i = 0; i < candidateCount; ++i) {
    // The two outermost columns on each side are probed, so a vowel image needs a width of at
    // least 2.
    if (decidedLabel[i] != consonant || candLabel[i] != 'v' || candVowelW[i] <= 1 || candVowelH[i] <= 0) continue;
    ++b;
    Rows g = candidateImages[2][i].rows();
    const int w = candVowelW[i];
    const int n = candVowelH[i];
    // From the top: the row of the first set pixel; from the bottom: the distance of the
    // last set pixel to the bottom row.
    auto from_top = [&](int x) {
      for (int y = 0; y < n; ++y)
        if (g[y][x]) return y;
      return -1;
    };
    auto from_bottom = [&](int x) {
      for (int y = n - 1; y >= 0; --y)
        if (g[y][x]) return n - 1 - y;
      return -1;
    };
    // A stroke's tip leaves blank space above and below it, so the first and last set pixels of an
    // edge column fall at middle heights. With 30 rows the left side needs a top gap between 6 and
    // 20 and a bottom gap between 7.5 and 22.5. An empty column gives -1 and is not counted.
    for (int x : {0, 1}) {
      const int t = from_top(x);
      if (t >= 0 && n / 5.0 < t && t < 2.0 * n / 3.0) ++lu;
      const int u = from_bottom(x);
      if (u >= 0 && n / 4.0 < u && u < 3.0 * n / 4.0) ++ld;
    }
    for (int x : {w - 1, w - 2}) {
      const int t = from_top(x);
      if (t >= 0 && n / 4.0 < t && t < 2.0 * n / 3.0) ++ru;
      const int u = from_bottom(x);
      if (u >= 0 && n / 3.0 < u && u < 2.0 * n / 3.0) ++rd;
    }
  }
  if (b == 0) {
    if (debug >= 2) RecogBText(440, 80, 14, "Unknown");
    return -1;
  }
  // Each usable level adds at most two columns to each count, so the shares run from 0 to 1. Three
  // levels with lu 3 and ld 4 give LU 0.50 and LD 0.67, enough for e.
  const double LU = lu / (2.0 * b), LD = ld / (2.0 * b), RU = ru / (2.0 * b), RD = rd / (2.0 * b);
  if (debug >= 2) {
    RecogBText(440, 80, 14, "LU = %4.2f | RU = %4.2f", LU, RU);
    RecogBText(440, 95, 14, "LD = %4.2f | RD = %4.2f", LD, RD);
  }
  const bool e = (LU >= 0.25 && LD >= 0.5) || (LU >= 0.22 && LD >= 0.7) || (LU >= 0.62 && LD >= 0.12) ||
                 (LU >= 0.6 && LD >= 0.3);
  // Kinds 4 and 6 accept the summed evidence of the right side: RU 0.25 with RD 0.25 passes there
  // but fails for the other kinds.
  const bool a = (kind == 4 || kind == 6) ? (RU + RD >= 0.5 || (RU >= 0.9 && RD >= 0.35))
                                          : ((RU >= 0.25 && RD >= 0.5) || (RU >= 0.9 && RD >= 0.35) ||
                                             (RU >= 0.2 && RD >= 0.7));
  if (debug >= 2) {
    if (e) RecogBText(440, 110, 14, "E by Scan");
    if (a) RecogBText(540, 110, 14, "A by Scan");
  }
  if (e && !a) return 1;
  if (a && !e) return 0;
  if (e && a) return LU + LD > RU + RD ? 1 : LU + LD < RU + RD ? 0 : -1;
  return -1;
}

// Joins the voted consonant of the v layouts with a or e. Mode 1 forces e, mode 2 forces a, and
// mode 0 scans the vowel images, though kind 12 takes a in any mode. Returns 0 when no consonant
// is sure enough.
uint8_t CPlateRecogB::ComposeWithAE(int kind, int mode) {
  const float cutoff = RecogBParams().hanUncCutoff;
  float score = 2.0f;
  int b = PickBestOfLabel('v', 0, &score);
  if (b < 0) return 0;
  uint8_t consonant = decidedLabel[b];
  if ((consonant == 'g' && HasDecidedInFirstHalf('v', 'k')) || (consonant == 'n' && HasDecidedInFirstHalf('v', 'd')))
    b = PickBestOfLabel('v', 1, &score);
  if (b < 0 || score > cutoff) return 0;
  consonant = decidedLabel[b];
  if ((kind == 1 || kind == 3) && !In("bchjkopst", consonant)) {
    if (RecogBDebugLevel() >= 2) DisplayText(440, 10, "Reject By Reverse Not Match Char", 0);
    return 0;
  }
  char vowel = 'a';
  if (kind == 12 || mode == 2) {
    vowel = 'a';
  } else if (mode == 1) {
    vowel = 'e';
  } else {
    const int e = ScanVowelAE(kind, consonant);
    if (e == 1)
      vowel = 'e';
    else if (e == 0)
      vowel = 'a';
    else
      return 0;
  }
  // Moves the v levels into the large group, so the next pass reads them as whole glyphs. No v
  // label remains afterwards, so this request cannot repeat.
  if (regionLayout == 1 && consonant == 'n' && vowel == 'e') {
    bool changed = false;
    for (int i = 0; i < candidateCount; ++i)
      if (candLabel[i] == 'v') {
        candLabel[i] = 'r';
        changed = true;
      }
    if (changed) return kReadAgain;
  }
  return CodeOf(consonant, vowel);
}

// Joins the voted consonant with o, u or i. It rewrites candLabel, and the change outlives the
// call even when it returns 0.
uint8_t CPlateRecogB::ComposeWithOUI(int kind, uint8_t chosen) {
  const float cutoff = RecogBParams().hanUncCutoff;
  // Merging a and w into h lets these levels vote together. The chosen label must change with
  // them, or it would match no level.
  for (int i = 0; i < candidateCount; ++i)
    if (candLabel[i] == 'a' || candLabel[i] == 'w') candLabel[i] = 'h';
  if (chosen == 'a' || chosen == 'w') chosen = 'h';
  float score = 2.0f;
  int b = PickBestOfLabel(chosen, 0, &score);
  if (b < 0) return 0;
  uint8_t consonant = decidedLabel[b];
  if (consonant == 'g' && HasDecidedInFirstHalf(chosen, 'k')) {
    b = PickBestOfLabel(chosen, 1, &score);
    if (b >= 0 && HasDecidedLabel('k') && HasCandidateLabel('w')) {
      chosen = 'w';
      b = PickBestOfLabel('w', 0, &score);
    }
  } else if ((consonant == 'n' && HasDecidedInFirstHalf(chosen, 's')) ||
             (consonant == 's' && HasDecidedInFirstHalf(chosen, 'j'))) {
    b = PickBestOfLabel(chosen, 1, &score);
  }
  if (b < 0 || score > cutoff) return 0;
  consonant = decidedLabel[b];
  Rows vowels[kCandidateRoom] = {};
  Rows consonants[kCandidateRoom] = {};
  for (int i = 0; i < candidateCount; ++i) {
    vowels[i] = candidateImages[2][i].rows();
    consonants[i] = candidateImages[0][i].rows();
  }
  const int e = DecideVowelByScanB(kind, candidateCount, candLabel, chosen, b, decidedLabel, candVowelW, candVowelH,
                                   vowels);
  char vowel = 'o';
  // The scan saw neither ㅗ's top nor ㅜ's foot (ㅡ, no plate letter's vowel): ㅗ is a guess.
  const bool guessed = regionLayout != 1 && e == 0;
  // Region layout 1 accepts i, but only for kinds up to 3. In other layouts a scan of 0 skips this
  // block and keeps the guessed o, while a result other than 0, 1 or 2 gives no reading.
  if (regionLayout == 1 || e != 0) {
    if (e == 2)
      vowel = 'u';
    else if (e == 1)
      vowel = 'o';
    else if (e == 0 && kind <= 3)
      vowel = 'i';
    else
      return 0;
  }
  // Once the vowel is known to be u, the m and o levels are judged again by shape and the vote is
  // repeated. The new consonant is not held to the cutoff.
  if ((consonant == 'm' || consonant == 'o') && vowel == 'u') {
    for (int i = 0; i < candidateCount; ++i) {
      if (decidedLabel[i] != 'm' && decidedLabel[i] != 'o') continue;
      const uint8_t r = rules.DecideIeungMieumB(candLabel, kind, 1, i, candConsW, candConsH, consonants);
      if (r) {
        decidedLabel[i] = r;
        decidedConf[i] = 0.69f;
      }
    }
    const int again = PickBestOfLabel(chosen, 0, &score);
    if (again >= 0) consonant = decidedLabel[again];
  }
  auto relabel_and_read_again = [&]() {
    // Retiring these layouts leaves the next pass to the remaining levels, such as the A or r
    // layout that prompted the request.
    for (int i = 0; i < candidateCount; ++i)
      if (candLabel[i] == 'a' || candLabel[i] == 'h' || candLabel[i] == 'w') candLabel[i] = '?';
    return kReadAgain;
  };
  if ((consonant == 'j' || consonant == 's') && ((consonant == 'j' && vowel == 'o') || vowel == 'i') &&
      HasCandidateLabel('A'))
    return relabel_and_read_again();
  if (consonant == 'h' && vowel == 'o' && HasCandidateLabel('r')) return relabel_and_read_again();
  vowelGuessed = guessed;
  return CodeOf(consonant, vowel);
}

// Votes on the codes of the large-group levels. The most frequent code is accepted if its surest
// level is below the cutoff; otherwise it is struck out and the next one is tried, three attempts
// in all. With a cutoff of 0.8, three U at best 0.9 lose to a single 9 at 0.5.
uint8_t CPlateRecogB::VoteWholeSyllable(int kind) {
  const float cutoff = RecogBParams().hanUncCutoff;
  int histogram[256] = {};
  for (int i = 0; i < candidateCount; ++i)
    if (In(kLargeGroup, candLabel[i]) && decidedLabel[i]) ++histogram[decidedLabel[i]];
  uint8_t result = 0;
  bool first_succeeded = false;
  int first_candidate = -1;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int most = *std::max_element(histogram, histogram + 256);
    if (most == 0) return result;
    int best = -1;
    // The strict comparison against 1.0 keeps out levels whose confidence was never improved from
    // its default.
    float best_conf = 1.0f;
    for (int i = 0; i < candidateCount; ++i) {
      const uint8_t d = decidedLabel[i];
      if (In(kLargeGroup, candLabel[i]) && d && histogram[d] == most && decidedConf[i] < best_conf) {
        best = i;
        best_conf = decidedConf[i];
      }
    }
    if (best >= 0 && best_conf < cutoff) {
      result = decidedLabel[best];
      if (attempt == 0) first_succeeded = true;
      break;
    }
    if (attempt == 0) first_candidate = best;
    if (best >= 0) {
      histogram[decidedLabel[best]] = 0;
    } else {
      // No candidate of these labels is read at all: they leave the vote together.
      for (int& count : histogram)
        if (count == most) count = 0;
    }
  }
  // When the first winner was m or j but too unsure, the v layouts decide instead. Their answer
  // replaces one accepted in a later attempt, even if it is 0, and may itself ask for another
  // pass.
  if (!first_succeeded && first_candidate >= 0 &&
      (decidedLabel[first_candidate] == 'm' || decidedLabel[first_candidate] == 'j'))
    result = ComposeWithAE(kind, 0);
  return result;
}

// Each pass reads every level, repairs doubtful pairs by shape rules, then composes by the chosen
// level's layout. Labels changed during a pass carry over into the next.
void CPlateRecogB::DecideSyllable(int kind, char* result) {
  const CRecogBParams& params = RecogBParams();
  const int debug = params.debugLevel;
  result[0] = result[1] = 0;
  syllableVowelGuessed = false;
  // The levels' readings are this decision's own (a whole-syllable layout decides before
  // any level is read).
  std::fill(std::begin(decidedLabel), std::end(decidedLabel), 0);
  for (int restart = 0; restart <= kMaxRestarts; ++restart) {
    vowelGuessed = false;
    int histogram[256] = {};
    for (int i = 0; i < candidateCount; ++i)
      if (candLabel[i] != '?') ++histogram[candLabel[i]];
    // Two levels agreeing on a whole-syllable layout settle the result before any glyph is read.
    if (ReadWholeSyllable(histogram, 2, result)) return;
    int top = 0;
    if (ArgMaxInt(256, histogram, &top) == 0) {
      result[0] = result[1] = 0;
      return;
    }
    droppedPair = false;
    uint8_t second_label[kCandidateRoom] = {};
    Rows consonants[kCandidateRoom] = {};
    for (int i = 0; i < candidateCount; ++i) consonants[i] = candidateImages[0][i].rows();
    for (int i = 0; i < candidateCount; ++i) {
      decidedLabel[i] = 0;
      decidedConf[i] = 1.0f;
      const uint8_t layout = candLabel[i];
      uint8_t best = '?';
      uint8_t second = '?';
      float distance = 0.0f;
      float q = 1.0f;
      auto both_in = [&](const char* set) { return In(set, best) && In(set, second); };
      if (In(kSmallGroup, layout)) {
        if (hsGrayModel) hsGrayModel->ClassifyEuclid(candSmallFeatures[i], &best, &second, &distance, &q);
        // Kept before the second readings and shape rules, because FixRuSyllable votes on this
        // first reading.
        candDecided[i] = best;
        // Cuts the level again in mode 0 and replaces best, second, distance and q. The checks
        // that follow therefore test the new reading, so an s/j doubt that turns into d/m can
        // trigger a second one.
        auto reclassify = [&]() {
          ExtractCandidateFeatures(i, 0);
          if (hsBinModel) hsBinModel->ClassifyEuclid(candSmallFeatures[i], &best, &second, &distance, &q);
        };
        if (both_in("sj") && q > 0.6f && distance > 100.0f) reclassify();
        if (both_in("dm") && q > 0.7f && distance > 100.0f) reclassify();
        if (both_in("dt") && q > 0.7f && distance > 100.0f) reclassify();
        if (both_in("mo") && q > (kind == 12 ? 0.25f : 0.5f) && distance > 100.0f) {
          const uint8_t r =
              rules.DecideIeungMieumB(candLabel, kind, layout == 'v' ? 2 : 0, i, candConsW, candConsH, consonants);
          if (r) {
            best = r;
            // A rule's verdict carries a fixed middling confidence instead of the classifier's, so
            // a clearer level can still outrank it.
            q = 0.69f;
          }
        }
        if (kind == 12 && both_in("jc")) {
          const uint8_t r = DecideJieutChieutB(kind, i, candConsW, candConsH, consonants);
          if (r) {
            best = r;
            q = 0.6f;
          }
        }
        if (layout == 'h' && both_in("md") && q > 0.5f && distance > 100.0f) {
          const uint8_t r = DecideDigeutMieum55B(i, candConsW, candConsH, consonants);
          if (r) {
            best = r;
            q = 0.6f;
          }
        }
      } else if (In(kLargeGroup, layout)) {
        if (hlGrayModel) hlGrayModel->ClassifyEuclid(candLargeFeatures[i], &best, &second, &distance, &q);
        if (best == '?') q = 0.9f;
        // The level is taken out of this pass and later ones by its '?' label. The flag makes a v
        // layout compose with e, unless the kind calls for a.
        if (regionLayout == 1 && ((best == 'f' && second == 'p') || (best == 'p' && second == 'f'))) {
          best = 0;
          q = 1.0f;
          candLabel[i] = '?';
          droppedPair = true;
        } else if (regionLayout == 2 || (kind >= 4 && kind <= 7)) {
          auto apply = [&](int rule) {
            const uint8_t r = LargeGlyphRule(i, rule);
            if (r) {
              best = r;
              q = 0.69f;
            }
          };
          // Two different or equal codes from 6 to 9 with a weak, distant match are given up as
          // unread. With best at 0, none of the rules below applies.
          const bool digits = best >= '6' && best <= '9' && second >= '6' && second <= '9';
          if (digits && q > 0.6f && distance > 350.0f) {
            best = 0;
            q = 0.9f;
          }
          // The order counts, since each rule tests the label left by the one before. If this rule
          // answers U, q becomes 0.69, so kOMo runs next, and kBoMo as well if the label is still
          // U.
          if (In("SUT", best) && In("SUT", second) && best != second && q < 0.995f) apply(kDoRoMo);
          if ((best == '8' && second == '!') || (best == '!' && second == '8')) apply(kUMu);
          if (best == 'U' || best == 'X') apply(kOMo);
          if (best == 'j' || best == 'm') apply(kEoMeo);
          if (best == 'U' && q > 0.5f) apply(kBoMo);
        }
      } else {
        best = 0;
        q = 1.0f;
      }
      decidedLabel[i] = best == '?' ? 0 : best;
      decidedConf[i] = q;
      second_label[i] = second;
      if (debug >= 2) {
        const int x = 100 * (i + 1);
        RecogBText(x, 420, 14, "%c %c", best ? best : ' ', second);
        RecogBText(x, 435, 14, "%4.2f", static_cast<double>(q));
        DisplayFillRect(x, 450, x + static_cast<int>(20 * q), 454, 12);
        RecogBText(x, 458, 3, "%d %d", hlGrayModel ? hlGrayModel->best_index() : -1, static_cast<int>(distance));
      }
    }
    for (int i = 0; i < candidateCount; ++i) {
      const bool bu = decidedLabel[i] == '9' || (decidedLabel[i] == '8' && second_label[i] == '9');
      if (!bu || fieldRecord.subKind != 4) continue;
      const uint8_t r = LargeGlyphRule(i, kBuMuU4);
      if (r) {
        decidedLabel[i] = r;
        decidedConf[i] = 0.69f;
      }
    }
    // The chosen level only selects the route through its layout. The consonant or code itself
    // comes from votes over the levels.
    int chosen = 0;
    MinRunCentre(candidateCount, decidedConf, nullptr, &chosen);
    const uint8_t layout = candLabel[chosen];
    uint8_t code = 0;
    switch (CompositionClass(layout)) {
      case 0:
        code = VoteWholeSyllable(kind);
        break;
      case 1:
        code = ComposeWithOUI(kind, layout);
        if (code == 0) {
          vowelGuessed = false;
          code = VoteWholeSyllable(kind);
        }
        break;
      case 2:
      // These two layouts imply u, so only the consonant is voted on. They use a fixed limit of
      // 0.8 instead of the configured cutoff.
      case 4: {
        float score = 2.0f;
        const int b = PickBestOfLabel(layout, 0, &score);
        if (b >= 0 && score <= 0.8f) code = CodeOf(decidedLabel[b], 'u');
        // The consonant-alone layout has no vowel part: its ㅜ is the layout's guess.
        vowelGuessed = CompositionClass(layout) == 4;
        break;
      }
      // Kinds 1, 3 and 10 take a without a scan, and this outranks the dropped pair, which asks
      // for e.
      case 3: {
        const int mode = (kind == 1 || kind == 3 || kind == 10) ? 2 : (droppedPair ? 1 : 0);
        code = ComposeWithAE(kind, mode);
        if (code == 0) code = VoteWholeSyllable(kind);
        break;
      }
      default:
        break;
    }
    // The features must be extracted again, because a relabelled level may now belong to the other
    // group.
    if (code == kReadAgain) {
      ExtractAllCandidateFeatures(1);
      continue;
    }
    if (code == 0) {
      // As a last resort a single level with a whole-syllable layout is enough. The histogram
      // dates from the start of the pass, before any relabelling.
      if (ReadWholeSyllable(histogram, 1, result)) return;
      result[0] = result[1] = 0;
      return;
    }
    CharCodeToHangul(static_cast<char>(code), result);
    syllableVowelGuessed = vowelGuessed;
    return;
  }
  result[0] = result[1] = 0;
}

// Corrects 루 to 무 or 두 when at least two h, a or w levels first read m or d. m is tested first, so
// three m and two d give 무. The comparison and copies cover two bytes, so the literals must be
// compiled in the same two-byte Hangul encoding as the result.
void CPlateRecogB::FixRuSyllable(char* syllable) {
  if (std::memcmp(syllable, "루", 2) != 0) return;
  int mieum = 0;
  int digeut = 0;
  for (int i = 0; i < candidateCount; ++i) {
    if (!In("haw", candLabel[i])) continue;
    if (candDecided[i] == 'm') ++mieum;
    if (candDecided[i] == 'd') ++digeut;
    if (RecogBDebugLevel() >= 2 && (candDecided[i] == 'm' || candDecided[i] == 'd'))
      DisplayFillRect(100 * (i + 1), 325, 100 * (i + 1) + 10, 329, 12);
  }
  if (mieum >= 2) {
    std::memcpy(syllable, "무", 2);
    if (RecogBDebugLevel() >= 2) DisplayText(440, 130, "루->무", 0);
  } else if (digeut >= 2) {
    std::memcpy(syllable, "두", 2);
    if (RecogBDebugLevel() >= 2) DisplayText(440, 130, "루->두", 0);
  }
}

}  // namespace plate
