// Recogniser A's area localisers: the number-area localiser CCharBoxLocator (ordinary
// 210 x 110 and large 350 x 149), which finds the row of small characters of a plate at
// seven binarisation levels and cuts it into character boxes, and the letter-area
// locator CLetterBoxLocator (210 x 110), which finds the strokes of the usage letter at
// eight levels, encodes their layout and cuts the glyph. Each owns rectangle lists whose
// constraint blocks follow from the set-up size, its level images and a region labeller.
// Every table has a fixed size; what does not fit is refused and counted.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "plate/image_helpers.h"
#include "plate/plate_records.h"
#include "plate/rect_lists.h"
#include "plate/region_label.h"

namespace plate {

// trunc(x + 0.5) and trunc(x) of the set-up tables.
inline int32_t RoundHalfUp(double x) { return static_cast<int32_t>(x + 0.5); }
inline int32_t Trunc(double x) { return static_cast<int32_t>(x); }

RectConstraint MakeRectConstraint(int widen_to, int min_w, int max_w, int min_h, int max_h, float min_ratio,
                                  float max_ratio);

class CCharBoxLocator {
 public:
  // Gives the work images back to the system (they read as zero again and come back page
  // by page as a read writes them); for an idle reader, see ReleasePlateWorkMemory.
  void ReleaseImages();
  static constexpr int kLevels = 7;
  static constexpr int kMaxRegions = 200;
  static constexpr int kMaxLayoutSegments = 25;
  // The images hold the widest area the digit reader hands over.
  static constexpr int kImageWidth = 360;
  static constexpr int kImageHeight = 150;

  // Keeps W, H and mode; character 20 x 28, right margin 12; the region-number list with
  // a copy of the number block and the class-number list with a copy of the new-plate
  // block; the plate-row, "Vert", "Hor", "Rect" and "New Cand Rect" lists (mode 2
  // replaces some limits); the images and a labeller with minimum region size 15.
  void SetUp(int w, int h, const RectConstraint& number_block, const RectConstraint& new_plate_block, int mode);

  // Takes the size and the three images of a plate area record (the plate image is
  // changed: its zero pixels take the smoothed image's value), makes image A (3-pixel
  // horizontal mean) and image B (3-row vertical mean) and sets the list bounds.
  void Prepare(PLATEAREAINFO* area, int kind);
  // Row search of region-name and two-row region plates (current kinds 0 to 3, 10, 12).
  int FindRowCandidates(int kind, int flat);
  // Row search of class-digit plates (current kinds 4 and 6).
  int FindNumberRowCandidates(int kind, int flat);
  // Per level the segment count (at most 25) and 4 bytes per segment of the found row.
  void BuildRowLayoutVectors(int* counts, uint8_t (*vectors)[4 * kMaxLayoutSegments]);
  // A label other than '?' and 'f' becomes '?' when its row lies too far right or ends
  // too far left in the work image.
  void CheckRowExtent(uint8_t* labels) const;
  // Region name, its syllables and the class digits of a region-name plate per level;
  // 1 when any level produced number segments.
  int LocateNumberBoxes(int mode, PixelRect* first_digit, PixelRect* second_digit, int* digit_flags,
                        const uint8_t* layout_labels, PixelRect* names, PixelRect* first_syllables,
                        PixelRect* second_syllables, int* name_flags, int* first_syllable_flags);
  // The two class digits of a class-digit plate per level; 1 when any level produced
  // number segments.
  int LocateNumberPair(PixelRect* first_digit, PixelRect* second_digit, int* digit_flags);
  // 1 when exactly two number boxes fit the row.
  int CheckNumberRectAgainstModel(int level, const PixelRect& row, int count, const PixelRect* rects) const;
  // The two region syllables side by side (kind 12) or stacked (kind 10); the number of
  // levels with both.
  int LocateRegionSyllables12(PixelRect* first, PixelRect* second, int* first_flags, int* second_flags);
  int LocateRegionSyllables10(PixelRect* first, PixelRect* second, int* first_flags, int* second_flags);
  // Kind 12: the syllable boxes some levels found, lent to the levels that found none; the
  // number of levels with boxes.
  int ShareSyllableBoxes(PixelRect* first, PixelRect* second, int* first_flags, int* second_flags, int found) const;

  // Internal steps.
  void Binarise(int flat, bool number_rows);
  void CleanAndLabelLevels();
  // Cuts a region that runs into the left or right edge to a character width (odd kinds).
  bool ClipEdgeRegion(PixelRect& region) const;
  bool IsRightEdgeFragment(const PixelRect& region) const;
  void CollectLevelSegments(int level);
  void BuildRowBoxes(int level);
  void BuildNumberRowBoxes(int level);
  void MergeRowSegments(int level);

  int m_W = 0;
  int m_H = 0;
  int m_mode = 0;
  int m_charW = 0;
  int m_charH = 0;
  int m_rightMargin = 0;
  std::unique_ptr<CRectList> m_regionNumberList;
  std::unique_ptr<CRectList> m_classNumberList;
  std::unique_ptr<CRectList> m_rowList;
  std::unique_ptr<CRectList> m_vertList;
  std::unique_ptr<CRectList> m_horList;
  std::unique_ptr<CRectList> m_rectList;
  std::unique_ptr<CRectList> m_newCandList;
  // A, B, the smoothed image, the dark-level image and a spare image.
  std::array<PaddedImage, 5> m_images;
  std::array<PaddedImage, kLevels> m_levelImages;
  std::array<PaddedImage, kLevels> m_labelCopies;
  std::array<PaddedImage, 2> m_moreImages;
  std::unique_ptr<CRegionLabel> m_labeller;

  // --- Per-candidate state -----------------------------------------------------------------
  struct Level {
    PixelRect regions[kMaxRegions];
    int regionCount = 0;
    PixelRect segments[kMaxRegions];
    int segmentCount = 0;
    PixelRect row{};
    int rowFound = 0;
    PixelRect numbers[kMaxRegions];
    int numberCount = 0;
  };
  int m_workW = 0;  // the current candidate's area size
  int m_workH = 0;
  int m_kind = 0;
  int m_parity = 0;
  int m_winningLevel = 0;
  std::array<Level, kLevels> m_levels;
  // Regions and segments refused because a table was full (for the status).
  int64_t m_refused = 0;

  enum Image { kA, kB, kSmooth, kDark, kSpare };
  Rows Img(int i) const { return m_images[static_cast<size_t>(i)].rows(); }
};

class CLetterBoxLocator {
 public:
  // Gives the work images back to the system (they read as zero again and come back page
  // by page as a read writes them); for an idle reader, see ReleasePlateWorkMemory.
  void ReleaseImages();
  static constexpr int kLevels = 8;
  static constexpr int kMaxRegions = 100;
  static constexpr int kMaxStrokes = 50;
  static constexpr int kMaxCropW = 120;
  static constexpr int kMaxCropH = 160;
  // The glyph images of the caller hold 100 x 100 pixels.
  static constexpr int kGlyphSize = 100;

  // Keeps W and H, eight levels; the "Total", "Vert", "Hor", kind-22 "Hor" and "Rect"
  // lists; the images and a labeller with minimum region size 5.
  void SetUp(int w, int h);
  // The horizontal-stroke list in use: the kind-22 one for plates of kind 22.
  CRectList* HorizontalList(int kind) const { return kind == 22 ? m_hor22List.get() : m_horList.get(); }

  // The eight level images of the area (strokes brighter than their background) and
  // their labelled regions.
  void MakeLevelImages(int kind, const PLATEAREAINFO& area);
  void LabelLevels();
  // The stroke survivors of every level by the three shape lists, then the level bounds;
  // returns 0.
  int FilterLevelRegions();
  void BuildLevelBounds();
  // Per level the stroke count and the layout vector (4 bytes per stroke, at most 50
  // strokes), then the combined region lists.
  void BuildLayoutVectors(int* counts, uint8_t (*vectors)[4 * kMaxStrokes]);
  void MergeLevelRegions();
  // Cuts the whole glyph of a level into the locator's glyph images; 0 when the level has
  // none.
  int CutLevelGlyph(int level);
  // Cuts the glyph of a level in the form its layout class asks for (see the source).
  void CutGlyphByLayout(int level, char* layout_class, int* width, int* height, Rows bilevel_glyph, Rows gray_glyph,
                        int* third_width, int* third_height, Rows third_image);

  // Whether a stroke of the letter was cut by the area's left side, its top or its
  // bottom: on two levels or more a region touches that side (which the stroke lists
  // drop) and reaches a sixth of the area along it, and it is not an edge across the
  // whole area.
  void FindStrokesCutBySides(bool* left, bool* top, bool* bottom) const;
  // Whether, at a level whose glyph was cut (as a consonant part or whole), a region that
  // the stroke lists dropped for touching the area's side lies under the cut glyph
  // (starting at its foot, under at least half of its width): a vowel's stem and bar cut
  // by the side.
  bool StrokeCutUnderPart(int level) const;
  // The height of a letter too tall for the stroke lists: on two levels or more a region
  // clear of the area's sides, taller than wide, is taller than the stroke lists take
  // (their strokes then drop out and the layout lies beyond every known one); the
  // median of those levels' tallest such region, 0 when fewer levels show one.
  int TallLetterHeight() const;
  // A level that kept no stroke (its glyph one blob the stroke lists refuse whole) takes
  // as its bound the one region of a letter's size in the area: clear of the area's top,
  // bottom and right, a little over half the area's height at least and at most nine
  // tenths, half its width at least, taller than wide. Returns whether the level took one.
  bool TakeBlobAsBound(int level);
  // Puts back the level's bound as the stroke lists left it.
  void ClearBlobBound(int level);

  Rows glyph_gray() const { return m_images[kGlyphGray].rows(); }
  Rows glyph_bilevel() const { return m_plateImages[0].rows(); }

  int m_W = 0;
  int m_H = 0;
  int m_levelCount = 0;
  std::unique_ptr<CRectList> m_totalList;
  std::unique_ptr<CRectList> m_vertList;
  std::unique_ptr<CRectList> m_horList;
  std::unique_ptr<CRectList> m_hor22List;
  std::unique_ptr<CRectList> m_rectList;
  // P, G, a spare image, the dark-level copy and the grey glyph.
  std::array<PaddedImage, 5> m_images;
  std::array<PaddedImage, kLevels> m_levelImages;
  std::array<PaddedImage, kLevels> m_labelCopies;
  // The bilevel glyph and a spare image.
  std::array<PaddedImage, 2> m_plateImages;
  std::unique_ptr<CRegionLabel> m_labeller;

  // --- Per-reading state ---------------------------------------------------------------------
  struct Level {
    PixelRect regions[kMaxRegions];
    int regionCount = 0;
    PixelRect vert[kMaxRegions];
    int vertCount = 0;
    PixelRect hor[kMaxRegions];
    int horCount = 0;
    PixelRect rect[kMaxRegions];
    int rectCount = 0;
    PixelRect combined[kMaxRegions];
    int combinedCount = 0;
    int total = 0;
    PixelRect bound{};
    int boundFlag = 0;
    PixelRect whole{};
    int wholeFlag = 0;
    PixelRect part{};
    int partFlag = 0;
  };
  int m_kind = 0;
  int m_cropW = 0;
  int m_cropH = 0;
  int m_base = 0;
  float m_step = 0.0f;
  double m_meanDiff = 0.0;
  std::array<Level, kLevels> m_levels;
  int m_glyphW = 0;
  int m_glyphH = 0;
  uint8_t m_glyphResult[3] = {};
  int64_t m_refused = 0;

  enum Image { kP, kG, kSpare, kDark, kGlyphGray };
  Rows Img(int i) const { return m_images[static_cast<size_t>(i)].rows(); }

 private:
  // Grows the rectangle by 2, clamps it to the crop and copies P and the level image
  // inside it into the caller's images (at most 100 x 100).
  void CutRect(int level, const PixelRect& rect, int* width, int* height, Rows bilevel_glyph, Rows gray_glyph) const;
  // The mask of the most frequent region label of a rectangle of the level's labelled
  // image into the third image.
  void LabelMask(int level, const PixelRect& rect, int* width, int* height, Rows third_image) const;
  // Clears from a part's cut glyph (cut by CutRect from `part`) the pixels of the region
  // that fills `other` and those next to them: their bilevel pixels become ground and
  // their grey the mean grey of the cut's ground.
  void ClearOtherRegion(int level, const PixelRect& part, const PixelRect& other, int width, int height,
                        Rows bilevel_glyph, Rows gray_glyph) const;
};

}  // namespace plate
