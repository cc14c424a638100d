// Recogniser B's four candidate stages. Each takes one plate candidate (its record and
// the rows of its plate crop), prepares the plate at the size of its kind, binarises it
// on several levels, finds the digit boxes, reads the digits, and then cuts the region
// and syllable parts for the reader:
//   Prepare (candidate, crop rows)   the plate size, constraints and layout of the kind
//   Locate (models, pass)            the number of digit boxes found and read: 4 for kinds
//                                    0 to 7, 6 for kinds 8 to 12, or fewer
//   GetRegionCrop / GetHangulCrop    fill the reader's field record
// The crop rows must hold one column and one row past the crop (the resampling clears
// them). Images are 400 x 300 and used at the plate size.
#pragma once

#include <cstdint>
#include <memory>

#include "plate/glyph_counters.h"
#include "plate/glyph_feature_b.h"
#include "plate/image_helpers.h"
#include "plate/mesh_model.h"
#include "plate/recog_b_types.h"
#include "plate/rect_lists.h"
#include "plate/region_label.h"

namespace plate {

// Leaves unread ('?') at each digit position a 1 or 5 that one of the given levels read
// with at least kCounterDoubtScore where those levels' crops show a counter, or a 9, 7 or
// 8 where none shows its shape (ShapeDeniesViews): every one of the levels that read that
// digit there loses it. Up to two levels.
template <int Levels, int Digits>
void DenyCounterDigits(uint8_t (&label)[Levels][Digits], const float (&conf)[Levels][Digits],
                       const GlyphView (&views)[Levels][Digits], const int* levels, int n) {
  for (int p = 0; p < Digits; ++p) {
    GlyphView seen[2];
    for (int k = 0; k < n; ++k) seen[k] = views[levels[k]][p];
    for (int k = 0; k < n; ++k) {
      const char digit = static_cast<char>(label[levels[k]][p]);
      if (conf[levels[k]][p] < kCounterDoubtScore || !ShapeDeniesViews(digit, seen, n)) continue;
      for (int j = 0; j < n; ++j)
        if (label[levels[j]][p] == digit) label[levels[j]][p] = '?';
    }
  }
}

// --- Kinds 8 to 12: one row of six digits ---------------------------------------------

// The parts shared by the stages of kinds 8 to 11 and of kind 12: level images, the
// character boxes of every level, the template level, the level uniformity, the reading
// over up to two levels, the result and the debug drawings.
class CRowCandStage {
 public:
  static constexpr int kLevels = 6;
  static constexpr int kDigits = 6;
  static constexpr int kMaxBoxes = 500;    // region and character boxes per level
  static constexpr int kMaxWorking = 400;  // the template match's working list

  CRowCandStage();
  CRowCandStage(const CRowCandStage&) = delete;
  CRowCandStage& operator=(const CRowCandStage&) = delete;

  // In the bottom H/3 rows, every run of set pixels whose length minus one is at least
  // cw + tol is cleared except its last pixel.
  void EraseLongRuns(int level);
  // The representative level for the debug drawings: the first level with the wanted
  // count (7 when more levels hold 7 boxes than half the levels plus those holding 6,
  // else 6) at or after the middle of the first and last such level; else 3.
  void SelectLevel();
  // For every expected centre the nearest box centre of the working list (first on ties);
  // farther than tol the position is missing.
  void AssignToTemplate();
  void DrawLevel(int x, int y, float scale, int level);
  void DrawMatchedBoxes(int x, int y, const PixelRect* boxes);

  int m_nLevels = kLevels;
  CGlyphFeatureB m_glyph;
  char m_refText[13] = {};
  ByteMatrix m_plate;
  ByteMatrix m_plateCopy;
  ByteMatrix m_smooth4;
  ByteMatrix m_work;
  ByteMatrix m_work2;  // 600 x 500: smoothing scratch, binary glyph crop, deskew buffer
  ByteMatrix m_level[kLevels];
  std::unique_ptr<CRegionLabel> m_labeller;
  std::unique_ptr<CCharRectFilter> m_rectList;
  PixelRect m_regionRects[kLevels][kMaxBoxes];
  int m_regionCount[kLevels] = {};
  PixelRect m_charRects[kLevels][kMaxBoxes];
  int m_charCount[kLevels] = {};
  int m_chosenLevel = 3;
  int m_bestShift = 0;
  PixelRect m_digitBox[kDigits];
  int m_expectedCentre[kDigits] = {};
  int m_missing[kDigits] = {};
  int m_templateLevel = 0;
  int m_matchCount[kMaxWorking] = {};
  int m_workCount = 0;
  PixelRect m_workBoxes[kMaxWorking];
  int m_workCentre[kMaxWorking] = {};
  int m_workWidth[kMaxWorking] = {};
  int m_plateW = 0;
  int m_plateH = 0;
  int32_t m_constraint[8] = {};  // cw, wUp, wLo, ch, hUp, hLo, pitch, tol
  uint8_t m_features[80] = {};
  uint8_t m_label[kLevels][kDigits] = {};
  uint8_t m_secondLabel = 0;
  float m_conf[kLevels][kDigits] = {};
  // Each read level's view of each digit (its nearest label and binary crop).
  GlyphView m_views[kLevels][kDigits] = {};
  int m_debugX = 25;
  int m_debugY = 50;
  char m_debugText[32] = {};
  char m_text[kDigits + 1] = {};
  // The score (best / second distance ratio, lower is surer) of each place of m_text.
  float m_textScores[kDigits] = {};

 protected:
  // Labels level k into its region boxes (at most kMaxBoxes kept).
  void LabelLevel(int k);
  // Runs the character-box filter over level k's region boxes with one corner-box pair
  // and appends what it keeps (after its widening) to the level's character boxes.
  void FilterLevel(int k, const PixelRect& upper, const PixelRect& lower);
  void SortLevel(int k);
  // The level's character boxes into the working list, with centres and widths.
  void LoadWorkingList(int level);
  // The count of the best shift at the end of a template match.
  void MatchDebug(int best_count);
  // Step 3's choice among the flagged levels (the first at or after the middle of the
  // first and last); -1 when no level is flagged.
  int ChooseTemplateLevel(const int* flagged) const;
  // Level uniformity and the choice of up to two reading levels; the number picked.
  int PickReadingLevels(int picked[2]);
  // The box read for digit position i on level p: the level's character box whose x0 is
  // nearest to the template box's (within 10 pixels), else the template box.
  PixelRect ReadBoxFor(int i, int p) const;
  // Leaves unread a 1 or 5 whose picked levels' crops show a counter (CounterDeniesViews).
  void DenyDigitsWithCounters(const int* picked, int n_picked);
  // For each position the read of the surest level into m_text.
  void ComposeText();
  void ClampDigitBoxes();
  // Erases the six digit boxes in m_plateCopy (from one row above each box).
  void EraseDigitBoxes();
  void DrawReadGlyph(int i, int p, int w, int h, bool reread);
  void DrawResult();
};

// Plate kinds 8 to 11: two digits, the syllable and four digits in one row (kind 10 also
// carries a region written as two stacked syllables left of the first digit).
class CCandStage8_11 : public CRowCandStage {
 public:
  // One row of the kind layout table.
  struct KindLayout {
    int plateW;
    int plateH;
    int widthBase;   // A: the width the constraint fractions scale with
    int heightBase;  // B
    PixelRect upper[2];
    PixelRect lower[2];
    int templateX[6];
  };
  static const KindLayout& LayoutOf(int kind);

  void Prepare(const uint8_t* candidate, Rows crop);
  int Locate(CMeshModel* pnGrayModel, CMeshModel* pn0Model, int pass);
  int GetRegionCrop(FieldRecord* record);
  void GetHangulCrop(int layout, FieldRecord* record);
  void MatchTemplate(int level);

  int m_kind = 8;
  PixelRect m_upperBox[2];
  PixelRect m_lowerBox[2];
  int m_templateX[kDigits] = {};
};

// Plate kind 12: six digits in one row under a region written as two syllables side by
// side; a skew estimate and a two-shear deskew, a template from the pitch at three
// scales and deciders for confusable digit pairs.
class CCandStage12 : public CRowCandStage {
 public:
  static constexpr float kScales[3] = {0.9f, 1.0f, 1.1f};

  void Prepare(const uint8_t* candidate, Rows crop);
  int Locate(CMeshModel* pnGrayModel, int pass);
  int GetRegionCrop(FieldRecord* record);
  int GetRegionCropAlt(FieldRecord* record);
  void GetHangulCrop(int layout, FieldRecord* record);
  // The skew of the prepared plate in degrees, from the fully matched levels: 0 without
  // one, within -2.5 .. 2.5.
  float EstimateSkew();
  // Shears the plate by the angle (nothing when |angle| < 0.5); m_plate, m_plateCopy and
  // m_work receive the result.
  void Deskew(float angle);
  void MatchTemplate(int level, float scale);
  // The digit-pair deciders of one read: a pair of the table (in either order) with a
  // confidence above 0.61 runs its decider, in the table's order.
  void ApplyDigitDeciders(int level, uint8_t* label, uint8_t second, float* conf, const PixelRect& box);

  PixelRect m_upperBox;
  PixelRect m_lowerBox;
  float m_skew = 0.0f;
  int m_decidersRun = 0;

 private:
  int RegionCrop(FieldRecord* record, int first, int last);
  void BuildLevelBoxes();
};

// --- Kinds 0 to 7: two rows, four large digits below -----------------------------------

// The parts shared by the stages of kinds 4 to 7 and 0 to 3: prepared plate, level
// images, character boxes per level, level selection, trimming, level scores, reading
// on two levels with the zero/eight rule and the four-character text.
class CTwoRowCandStage {
 public:
  static constexpr int kMaxLevels = 8;
  static constexpr int kDigits = 4;
  static constexpr int kMaxBoxes = 500;
  static constexpr int kMaxWorking = 400;
  static constexpr float kUnreadScore = 1000000.0f;

  explicit CTwoRowCandStage(int levels);
  CTwoRowCandStage(const CTwoRowCandStage&) = delete;
  CTwoRowCandStage& operator=(const CTwoRowCandStage&) = delete;

  // Value of a level = its box count, less 1 when two neighbours touch; the first level
  // holding 4 (else 3) at or after the middle of the first and last such level becomes
  // m_chosenLevel. Returns its box count, or 0 when no level holds 4 or 3.
  int SelectLevel();
  // The level score: 1000000 below 3 boxes, else |4 - count| plus the variances of the
  // box widths and heights.
  float LevelScore(int level) const;
  // Reads digit position p on level L into m_label / m_conf (second model: a re-read with
  // binary features when the first read is not sure; null for none).
  void ReadDigit(int p, int level, CMeshModel* first, CMeshModel* second);
  // Leaves unread a 1 or 5 whose read levels' crops show a counter (CounterDeniesViews).
  void DenyDigitsWithCounters();
  // Set pixels over all pixels of the middle third of a w x h binary glyph.
  static float CentreFillRatio(Rows glyph, int w, int h);

  int m_nLevels;
  CGlyphFeatureB m_glyph;
  char m_refText[13] = {};
  ByteMatrix m_plate;
  ByteMatrix m_plateCopy;
  ByteMatrix m_smooth4;
  ByteMatrix m_work;
  ByteMatrix m_work2;
  ByteMatrix m_level[kMaxLevels];
  std::unique_ptr<CRegionLabel> m_labeller;
  std::unique_ptr<CCharRectFilter> m_rectList;
  PixelRect m_upperBox;
  PixelRect m_lowerBox;
  PixelRect m_regionRects[kMaxLevels][kMaxBoxes];
  int m_regionCount[kMaxLevels] = {};
  int m_chosenLevel = 0;
  PixelRect m_charRects[kMaxLevels][kMaxBoxes];
  int m_charCount[kMaxLevels] = {};
  int m_overlap[kMaxLevels] = {};
  int m_rebuilt[kDigits] = {};
  PixelRect m_digitBox[kDigits];
  int m_plateW = 0;
  int m_plateH = 0;
  int32_t m_constraint[8] = {};
  uint8_t m_features[80] = {};
  uint8_t m_label[kMaxLevels][kDigits] = {};
  uint8_t m_secondLabel = 0;
  float m_conf[kMaxLevels][kDigits] = {};
  float m_score[kMaxLevels] = {};
  // Each read level's view of each digit (its nearest label and binary crop).
  GlyphView m_views[kMaxLevels][kDigits] = {};
  int m_readLevel[2] = {};
  float m_fillSum[kDigits] = {};
  int m_fillCount[kDigits] = {};
  int m_debugX = 25;
  int m_debugY = 50;
  int m_bInverted = 0;
  int m_nSizeClass = 0;
  char m_text[kDigits + 1] = {};
  // The score (best / second distance ratio, lower is surer) of each place of m_text.
  float m_textScores[kDigits] = {};

 protected:
  // Level k: labelling, the character-box filter with the corner boxes, sorting, five
  // boxes used as four and the overlap flag.
  void BuildLevelBoxes(int k);
  // Removes a level's narrowest box when it differs by more than 4 pixels from the mean
  // width of the others; labels '?' and confidences 1.0; level scores.
  void TrimAndScore();
  // Reads the four positions on the two reading levels and composes m_text.
  void ReadAndCompose(CMeshModel* first, CMeshModel* second);
  void ClearLevelCounts();
  // Erases the four digit boxes in m_plateCopy (each from one row above its top).
  void EraseDigitBoxes();
  void DrawLevelImage(int x, int y, float scale, int level);
};

// Plate kinds 4 to 7: the two-digit prefix and the syllable above four large digits.
class CCandStage4_7 : public CTwoRowCandStage {
 public:
  CCandStage4_7() : CTwoRowCandStage(6), m_smooth8(400, 300) {}

  // rows_above: the rows of crop readable above its first (see RecognizePlateB).
  void Prepare(const uint8_t* candidate, Rows crop, int rows_above = 0);
  int Locate(CMeshModel* first, CMeshModel* second);
  int GetRegionCrop(FieldRecord* record);
  // Which syllable box a crop is cut from. above: the raised box reaching over the plate
  // image's top, cut from the crop and its rows above.
  enum class HangulBox { first, wider, raised, above };
  void GetHangulCrop(int layout, FieldRecord* record, HangulBox which = HangulBox::first);
  // Whether the raised box (raised: clamped to the plate image; above: reaching over its
  // top, where the crop has rows above) holds rows the wider box does not.
  bool RaisedBoxReachesHigher(HangulBox which) const {
    if (which == HangulBox::above) return m_raisedTop < 0 && m_rowsAbove > 1;
    return which == HangulBox::raised && m_raisedHangulBox.y0 < m_widerHangulBox.y0;
  }

  // The digit-box fit on the chosen level: template match, assignment, rebuilding of one
  // missing box, width and height checks. Returns the positions found (4 on success).
  int FitDigitBoxes();
  void MatchTemplate();
  void AssignToTemplate();
  void RebuildMissingBoxes();
  void AdjustWidth();
  void AdjustHeight();
  void DrawLevel(int x, int y, float scale, int level);
  void DrawTemplate(int x, int y);
  void DrawMatchedBoxes(int x, int y);

  ByteMatrix m_smooth8;
  PixelRect m_hangulBox;
  // The syllable box reaching further left, over the gap before the third serial digit
  // (where the class digits end): for a syllable the first box left unread.
  PixelRect m_widerHangulBox;
  // The wider box reaching higher, for a syllable that stands above the class digits'
  // top (its upper strokes cut by the other boxes): for a syllable neither box read.
  PixelRect m_raisedHangulBox;
  // The raised box's top before clamping: above the plate image (negative) where the found
  // plate's top cut into the syllable.
  int m_raisedTop = 0;
  // The crop the plate image was sampled from, its size and the rows readable above it.
  Rows m_crop = nullptr;
  int m_cropW = 0;
  int m_cropH = 0;
  int m_rowsAbove = 0;
  PixelRect m_regionBox;
  int m_bestShift = 0;
  int m_expectedCentre[kDigits] = {};
  int m_missing[kDigits] = {};
  int m_matchCount[kMaxWorking] = {};
  int m_workCount = 0;
  int m_workCentre[kMaxWorking] = {};

 private:
  // The deviation check shared by the width and the height check.
  void AdjustSizes(bool heights);
  // Derives the Hangul and region boxes; 0 when the region box is refused.
  int PlaceOtherParts();
  // Fills the record with the raised box reaching above the plate image, sampled from the
  // crop and its rows above as the plate image was (empty where there are none).
  void CutAbovePlate(FieldRecord* record);
};

// Plate kinds 0 to 3 (and negative codes): region name and number above, the syllable
// and four digits below.
class CCandStage0_3 : public CTwoRowCandStage {
 public:
  CCandStage0_3() : CTwoRowCandStage(8) {}

  void Prepare(const uint8_t* candidate, Rows crop);
  int Locate(CMeshModel* model, int pass);
  int GetRegionCrop(FieldRecord* record);
  void GetHangulCrop(int layout, FieldRecord* record);

  // In the lower third, every run of set pixels of at least cw + tol columns is cleared
  // from its first column up to (not including) min(last + 2 cw, W).
  void EraseLongRuns(int w, int h, Rows level);
  // The chosen level's boxes (left to right) into m_digitBox; their number.
  int TakeChosenBoxes();
  void DrawLevel(int x, int y, float scale, int level);

  int m_bNewSmall = 0;
  int m_kind = 0;
};

}  // namespace plate
