// Recogniser A's area localisers, as their set-up makes them: the number-area localiser
// CCharBoxLocator (ordinary 210 x 110 and large 350 x 149) and the letter-area locator
// CLetterBoxLocator (210 x 110). Each owns rectangle lists whose constraint blocks follow
// from the set-up size, its level images and a region labeller.
#pragma once

#include <array>
#include <memory>

#include "plate/image_helpers.h"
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
  static constexpr int kLevels = 7;

  // Keeps W, H and mode; character 20 x 28, right margin 12; the region-number list with
  // a copy of the number block and the class-number list with a copy of the new-plate
  // block; the plate-row, "Vert", "Hor", "Rect" and "New Cand Rect" lists (mode 2
  // replaces some limits); the images and a labeller with minimum region size 15.
  void SetUp(int w, int h, const RectConstraint& number_block, const RectConstraint& new_plate_block, int mode);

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
  std::array<PaddedImage, 5> m_images;
  std::array<PaddedImage, kLevels> m_levelImages;
  std::array<PaddedImage, kLevels> m_labelCopies;
  std::array<PaddedImage, 2> m_moreImages;
  std::unique_ptr<CRegionLabel> m_labeller;
};

class CLetterBoxLocator {
 public:
  static constexpr int kLevels = 8;

  // Keeps W and H, eight levels; the "Total", "Vert", "Hor", kind-22 "Hor" and "Rect"
  // lists; the images and a labeller with minimum region size 5.
  void SetUp(int w, int h);
  // The horizontal-stroke list in use: the kind-22 one for plates of kind 22.
  CRectList* HorizontalList(int kind) const { return kind == 22 ? m_hor22List.get() : m_horList.get(); }

  int m_W = 0;
  int m_H = 0;
  int m_levelCount = 0;
  std::unique_ptr<CRectList> m_totalList;
  std::unique_ptr<CRectList> m_vertList;
  std::unique_ptr<CRectList> m_horList;
  std::unique_ptr<CRectList> m_hor22List;
  std::unique_ptr<CRectList> m_rectList;
  std::array<PaddedImage, 5> m_images;
  std::array<PaddedImage, kLevels> m_levelImages;
  std::array<PaddedImage, kLevels> m_labelCopies;
  std::array<PaddedImage, 2> m_plateImages;
  std::unique_ptr<CRegionLabel> m_labeller;
};

}  // namespace plate
