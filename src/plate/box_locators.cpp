/*
 * Turns a nominal area size into the fixed equipment of the two localisers: rectangle limits, the
 * lists that carry them, work images and a region labeller. Most limits are fractions of width or
 * height, rounded or truncated to whole pixels, while the image sizes are constants that do not
 * follow w and h. The lists and labellers are null until SetUp has run, so it has to come before
 * any step that uses them. A repeated SetUp replaces them all but leaves the per-candidate state
 * as it was.
 */
#include "plate/box_locators.h"

namespace plate {

// Takes the widening target first, then minimum and maximum pairs. The five ints look alike to the
// compiler, so swapped arguments still build and only the limits come out wrong.
RectConstraint MakeRectConstraint(int widen_to, int min_w, int max_w, int min_h, int max_h, float min_ratio,
                                  float max_ratio) {
  RectConstraint c;
  c.standard_width = widen_to;
  c.start_width = min_w;
  c.end_width = max_w;
  c.start_height = min_h;
  c.end_height = max_h;
  c.start_ratio = min_ratio;
  c.end_ratio = max_ratio;
  return c;
}

void CCharBoxLocator::SetUp(int w, int h, const RectConstraint& number_block, const RectConstraint& new_plate_block,
                            int mode) {
  m_W = w;
  m_H = h;
  m_mode = mode;
  m_charW = 20;
  m_charH = 28;
  m_rightMargin = 12;
  m_regionNumberList = std::make_unique<CRectList>(number_block);
  m_classNumberList = std::make_unique<CRectList>(new_plate_block);

  const double W = w;
  const double H = h;
  const int a = RoundHalfUp(0.1 * W);
  // Mode 2 alters just the vertical, horizontal and square lists; the row and candidate lists
  // scale with W and H in every mode.
  const bool large = mode == 2;
  // A 210 x 110 area gives widths 65 to 132 and heights 19 to 41. The ratio has to be height over
  // width: the inverse would be at least 65 / 41, about 1.6, and nothing could meet the upper
  // limit of 0.7.
  m_rowList = std::make_unique<CRectList>(MakeRectConstraint(
      a, RoundHalfUp(0.31 * W), RoundHalfUp(0.63 * W), Trunc(0.18 * H - 0.5), RoundHalfUp(0.37 * H), 0.1f, 0.7f));
  m_vertList = std::make_unique<CRectList>(MakeRectConstraint(
      RoundHalfUp(0.2 * a), large ? 5 : Trunc(0.015 * W), large ? a : RoundHalfUp(0.13 * W),
      large ? 16 : Trunc(0.085 * H), large ? RoundHalfUp(0.35 * H) : RoundHalfUp(0.3 * H), 1.4f, 10.0f));
  m_horList = std::make_unique<CRectList>(MakeRectConstraint(
      RoundHalfUp(0.2 * a), large ? 20 : Trunc(0.065 * W), large ? RoundHalfUp(0.17 * W) : RoundHalfUp(0.16 * W),
      large ? 8 : Trunc(0.04 * H), RoundHalfUp(0.3 * H), 0.2f, 0.6f));
  m_rectList = std::make_unique<CRectList>(MakeRectConstraint(
      RoundHalfUp(0.4 * a), large ? 12 : 5, large ? RoundHalfUp(0.17 * W) : RoundHalfUp(0.15 * W), large ? 10 : 5,
      large ? RoundHalfUp(0.35 * H) : RoundHalfUp(0.32 * H), 0.6f, 1.4f));
  // The minimum width of this list is taken from the height.
  m_newCandList = std::make_unique<CRectList>(MakeRectConstraint(
      RoundHalfUp(0.4 * a), RoundHalfUp(0.04 * H), RoundHalfUp(0.17 * W), RoundHalfUp(0.15 * H), RoundHalfUp(0.4 * H),
      0.4f, 10.0f));

  // Every image holds the widest area the digit reader hands over (360 x 150): the level
  // images too, since the number area of a kind-12 plate is wider than 150 pixels.
  for (auto& img : m_images) img = PaddedImage(kImageWidth, kImageHeight);
  for (auto& img : m_levelImages) img = PaddedImage(kImageWidth, kImageHeight);
  for (auto& img : m_labelCopies) img = PaddedImage(kImageWidth, kImageHeight);
  for (auto& img : m_moreImages) img = PaddedImage(kImageWidth, kImageHeight);
  m_labeller = std::make_unique<CRegionLabel>(15);
}

void CLetterBoxLocator::SetUp(int w, int h) {
  m_W = w;
  m_H = h;
  m_levelCount = kLevels;
  const double W = w;
  const double H = h;
  const int a = RoundHalfUp(0.1 * W);
  m_totalList = std::make_unique<CRectList>(
      MakeRectConstraint(a, a, RoundHalfUp(0.23 * W), Trunc(0.2 * H), RoundHalfUp(0.55 * H), 0.56f, 2.5f));
  m_vertList = std::make_unique<CRectList>(MakeRectConstraint(RoundHalfUp(0.2 * a), Trunc(0.02 * W),
                                                              RoundHalfUp(0.2 * W), Trunc(0.08 * H),
                                                              RoundHalfUp(0.55 * H), 1.4f, 9.0f));
  m_horList = std::make_unique<CRectList>(MakeRectConstraint(RoundHalfUp(0.3 * a), Trunc(0.05 * W),
                                                             RoundHalfUp(0.2 * W), Trunc(0.03 * H),
                                                             RoundHalfUp(0.27 * H), 0.01f, 0.699f));
  // Differs from the ordinary horizontal list only in its minimum width: at W = 210 it starts at 6
  // pixels instead of 10. HorizontalList hands out a raw pointer to one of the two, which a
  // repeated SetUp leaves dangling.
  m_hor22List = std::make_unique<CRectList>(MakeRectConstraint(RoundHalfUp(0.3 * a), Trunc(0.03 * W),
                                                               RoundHalfUp(0.2 * W), Trunc(0.03 * H),
                                                               RoundHalfUp(0.27 * H), 0.01f, 0.699f));
  // The greatest height is half of H, rounded up for odd sizes: 110 gives 55 and 149 gives 75.
  m_rectList = std::make_unique<CRectList>(MakeRectConstraint(RoundHalfUp(0.4 * a), Trunc(0.04 * W),
                                                              RoundHalfUp(0.2 * W), Trunc(0.1 * H),
                                                              Trunc((H + 1) * 0.5), 0.7f, 1.4f));
  // These sizes equal kMaxCropW and kMaxCropH, so the literals and the constants must change
  // together.
  for (auto& img : m_images) img = PaddedImage(120, 160);
  for (auto& img : m_levelImages) img = PaddedImage(120, 160);
  for (auto& img : m_labelCopies) img = PaddedImage(120, 160);
  for (auto& img : m_plateImages) img = PaddedImage(350, 150);
  m_labeller = std::make_unique<CRegionLabel>(5);
}

}  // namespace plate
