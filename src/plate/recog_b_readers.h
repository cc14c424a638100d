// Recogniser B's part readers: the region-number reader, which finds the character boxes
// of a plate's region part on seven levels, and the character binariser, which turns the
// syllable part into eight levels of stroke boxes and cuts the syllable into its parts.
#pragma once

#include <cstdint>
#include <memory>

#include "plate/image_helpers.h"
#include "plate/plate_types.h"
#include "plate/recog_b_types.h"
#include "plate/rect_lists.h"
#include "plate/region_label.h"

namespace plate {

class CRegionNumberReader {
 public:
  // Gives the work images back to the system (they read as zero again and come back page
  // by page as a read writes them); for an idle reader, see ReleasePlateWorkMemory.
  void ReleaseImages();
  static constexpr int kLevels = 7;
  static constexpr int kMaxBoxes = 200;
  static constexpr int kExportBoxes = 25;
  static constexpr int kImageSide = 300;
  static constexpr uint8_t kUnread = '?';

  // mode 0 for the 156 x 78 model, 1 for 204 x 102, 2 for 270 x 110.
  CRegionNumberReader(int model_w, int model_h, const RectConstraint& region_block,
                      const RectConstraint& new_region_block, int mode);
  CRegionNumberReader(const CRegionNumberReader&) = delete;
  CRegionNumberReader& operator=(const CRegionNumberReader&) = delete;

  // Starts a part: its size, the three planes (the grey rows are changed in place: zero
  // pixels take the background), the bound boxes, the inverted flag and the margin.
  void SetImages(int w, int h, Rows gray, Rows background, int kind);
  // Level boxes by stroke classes (the old-plate search). Returns 0.
  int FindRects(int kind, int pass);
  // Level boxes of one class for the prefix of kinds 4 to 7. Returns 0.
  int FindNewCandRects(int kind, int pass);
  // Per level the merged boxes, moved to the total box's corner and scaled, 4 bytes a box.
  void ExportRects(int* counts, uint8_t* bytes) const;
  // A level's code becomes unread when its total box starts right of 24 % or ends left
  // of 76 % of the part width.
  void RejectOffsetReads(uint8_t* codes) const;
  // The two-digit prefix: 1 when the filtered list of any level kept a box.
  int FindNewNumberRects(PixelRect* first, PixelRect* second, int* found);
  // Two region syllables side by side (kind 12) or stacked (kind 10); the number of
  // levels split.
  int SplitWideRectA(PixelRect* first, PixelRect* second, int* flags_a, int* flags_b);
  int SplitWideRectB(PixelRect* first, PixelRect* second, int* flags_a, int* flags_b);
  // Region name, its two syllables and its one or two digits (old plates): 1 when the
  // number boxes of any level are not empty.
  int FindRegionDigitBoxes(int layout, PixelRect* first_digit, PixelRect* second_digit, int* digit_flags,
                           const uint8_t* codes, PixelRect* names, PixelRect* first_syllables,
                           PixelRect* second_syllables, int* name_flags, int* syllable_flags);

  // Internal steps.
  void MakeLevelRects(int flag);
  bool TrimBorderBox(PixelRect& box) const;
  bool IsRightEdgeFragment(const PixelRect& box) const;
  void JoinRectClasses();
  void CheckLevelTotals();
  void SetLevelTotals();
  void MergeLevelRects();
  bool SelectNumberRects(int level, const PixelRect& total);

  Rows level(int k) const { return m_levelImage[k].rows(); }
  Rows gray() const { return m_filled.rows(); }
  int width() const { return m_partW; }
  int height() const { return m_partH; }

  int m_modelW;
  int m_modelH;
  int m_cw;
  int m_ch;
  int m_margin;
  int m_mode;
  int m_kind = 0;
  int m_partW = 0;
  int m_partH = 0;
  int m_inverted = 0;
  PixelRect m_total[kLevels];
  int m_totalFlag[kLevels] = {};
  RectConstraint m_totalBlock;
  RectConstraint m_vertBlock;
  RectConstraint m_horBlock;
  RectConstraint m_rectBlock;
  RectConstraint m_newCandBlock;
  RectConstraint m_regionBlock;
  RectConstraint m_newRegionBlock;
  PixelRect m_regions[kLevels][kMaxBoxes];
  int m_regionCount[kLevels] = {};
  PixelRect m_vert[kLevels][kMaxBoxes];
  int m_vertCount[kLevels] = {};
  PixelRect m_hor[kLevels][kMaxBoxes];
  int m_horCount[kLevels] = {};
  PixelRect m_rect[kLevels][kMaxBoxes];
  int m_rectCount[kLevels] = {};
  PixelRect m_merged[kLevels][kMaxBoxes];
  int m_mergedCount[kLevels] = {};
  int m_strokes[kLevels] = {};
  PixelRect m_number[kLevels][kMaxBoxes];
  int m_numberCount[kLevels] = {};
  int m_chosenLevel = 0;
  // The chosen boxes of the searches (from the saved successes).
  PixelRect m_chosenFirst;
  PixelRect m_chosenSecond;
  PixelRect m_chosenName;
  PixelRect m_chosenSyllable1;
  PixelRect m_chosenSyllable2;
  bool m_hasChosenName = false;

 private:
  // Loads boxes into a list, filters them and copies what it keeps (at most kMaxBoxes).
  int FilterInto(CRectList& list, const RectConstraint& block, int count, const PixelRect* boxes, PixelRect* out);
  void MakeLevels(int pass, int step_start, int step, int divisor);

  std::unique_ptr<CRegionLabel> m_labeller;
  std::unique_ptr<CRectList> m_list;
  ByteMatrix m_labelImage[kLevels];
  ByteMatrix m_levelImage[kLevels];
  ByteMatrix m_smoothed;
  ByteMatrix m_background;
  ByteMatrix m_filled;
  ByteMatrix m_spare[2];
};

class CCharBinarizer {
 public:
  // Gives the work images back to the system (they read as zero again and come back page
  // by page as a read writes them); for an idle reader, see ReleasePlateWorkMemory.
  void ReleaseImages();
  static constexpr int kLevels = 8;
  static constexpr int kMaxW = 80;
  static constexpr int kMaxH = 100;
  static constexpr int kMaxBoxes = 100;
  static constexpr int kExportBoxes = 50;

  CCharBinarizer(int model_w, int model_h);
  CCharBinarizer(const CCharBinarizer&) = delete;
  CCharBinarizer& operator=(const CCharBinarizer&) = delete;

  // The part (at most 80 x 100) into eight level images and their region boxes; flat
  // (the second pass) binarises against a background pulled towards the mean.
  void Binarize(int kind, int w, int h, Rows gray, Rows second, int flat);
  void LabelLevels();
  void FindCharRects();
  void ExportRects(int* counts, uint8_t* bytes);
  // Copies the level's whole-syllable box into the record; 0 without one, 1 (record
  // untouched) when the box does not lie inside the part.
  int CropCharGlyph(int level, FieldRecord* record);
  // Cuts the level's syllable by its layout label into the consonant part (grey and
  // binary) and the vowel part (binary); the label may change ('w' to 'r').
  void CutSyllableParts(int level, uint8_t* label, int* cons_w, int* cons_h, Rows cons_binary, Rows cons_gray,
                        int* vowel_w, int* vowel_h, Rows vowel);

  int candidate_count() const { return kLevels; }
  Rows level(int k) const { return m_levelImage[k].rows(); }
  Rows glyph() const { return m_glyph.rows(); }

  int m_modelW;
  int m_modelH;
  int m_partW = 0;
  int m_partH = 0;
  PixelRect m_total[kLevels];
  int m_totalFlag[kLevels] = {};
  RectConstraint m_totalBlock;
  RectConstraint m_vertBlock;
  RectConstraint m_horBlock;
  RectConstraint m_rectBlock;
  PixelRect m_regions[kLevels][kMaxBoxes];
  int m_regionCount[kLevels] = {};
  PixelRect m_vert[kLevels][kMaxBoxes];
  int m_vertCount[kLevels] = {};
  PixelRect m_hor[kLevels][kMaxBoxes];
  int m_horCount[kLevels] = {};
  PixelRect m_rect[kLevels][kMaxBoxes];
  int m_rectCount[kLevels] = {};
  PixelRect m_merged[kLevels][kMaxBoxes];
  int m_mergedCount[kLevels] = {};
  int m_strokes[kLevels] = {};
  int m_debugX = 10;
  int m_debugY = 120;
  int m_cropW = 0;
  int m_cropH = 0;
  int m_step = 0;
  int m_start = 0;
  double m_contrast = 0.0;
  int m_wholeFlag[kLevels] = {};
  PixelRect m_wholeBox[kLevels];

 private:
  int FilterInto(CRectList& list, int count, const PixelRect* boxes, PixelRect* out);
  void CopyBox(const PixelRect& box, Rows src, Rows dst) const;
  PixelRect GrownBox(const PixelRect& box) const;

  std::unique_ptr<CRegionLabel> m_labeller;
  CRectList m_totalList;
  CRectList m_vertList;
  CRectList m_horList;
  CRectList m_rectList;
  ByteMatrix m_glyph;
  ByteMatrix m_background;
  ByteMatrix m_spare;
  ByteMatrix m_smoothWork;
  ByteMatrix m_labelImage[kLevels];
  ByteMatrix m_levelImage[kLevels];
  ByteMatrix m_grayCopy;
  ByteMatrix m_binaryCopy;
};

// 1 when four or five of the levels 3 to 7 hold exactly one flat stroke and nothing else.
int MeasureBarRatio(const CCharBinarizer& binarizer);

}  // namespace plate
