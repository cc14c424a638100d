// Recogniser A's per-instance object and its plate digit reader, as the set-up makes
// them: the models of every character class recogniser A reads, the work images and the
// sub-objects. The reading code only reads and overwrites what the set-up allocated.
#pragma once

#include <array>
#include <memory>
#include <string_view>

#include "plate/box_locators.h"
#include "plate/glyph_feature.h"
#include "plate/image_helpers.h"
#include "plate/mesh_model.h"
#include "plate/region_label.h"

namespace plate {

class CPlateDigitReader {
 public:
  // The feature extractor; four 800 x 700 work images whose origin lies 100 rows and 100
  // columns inside; fifteen 350 x 150 images; 16-bit matrices of 350 x 150, 700 x 300 and
  // 350 x 150; a labeller with minimum region size 30.
  CPlateDigitReader();

  CGlyphFeature m_feature;
  std::array<MarginImage, 4> m_largeImages;
  std::array<PaddedImage, 15> m_images;
  ShortMatrix m_plane16a;
  ShortMatrix m_plane16b;
  ShortMatrix m_plane16c;
  std::unique_ptr<CRegionLabel> m_labeller;
};

class CPlateRecogA {
 public:
  static constexpr int kRfSlots = 10;
  static constexpr int kHanSlots = 8;

  // Constructs the feature extractor only.
  CPlateRecogA() = default;

  // The whole set-up: the shared parameter object, the digit reader, the area
  // localisers and their glyph images, the model sets in the order rf.lrn, han.lrn,
  // pn0.lrn, pn_gray.lrn, dn0.lrn, dn_gray.lrn, rn_gray.lrn, rn_bin.lrn, rh_gray.lrn,
  // dh_gray.lrn, gh_gray.lrn, hs_gray.lrn, hs_bin.lrn, hl_gray.lrn, bh_gray.lrn,
  // ch_gray.lrn (all from the built-in tables), then the work images.
  void SetUp();

  // Model loaders, each (learn-file name, switch): switch 0 builds from the built-in
  // tables, otherwise the named learn file is read.
  void LoadRowLayoutModels(const char* name, int from_file);
  void LoadHangulModels(const char* name, int from_file);
  void LoadSingleModel(const char* name, int from_file);

  CMeshModel* ModelByName(const char* name) const;

  CGlyphFeature m_feature;
  std::unique_ptr<CPlateDigitReader> m_digitReader;
  std::unique_ptr<CLetterBoxLocator> m_letterLocator;
  CLetterBoxLocator* m_activeLetterLocator = nullptr;
  std::unique_ptr<CCharBoxLocator> m_ordinaryLocaliser;
  std::unique_ptr<CCharBoxLocator> m_largeLocaliser;
  CCharBoxLocator* m_activeLocaliser = nullptr;
  // Four 100 x 100 glyph images for each of the letter-area locator's levels.
  std::array<std::array<ByteMatrix, 4>, CLetterBoxLocator::kLevels> m_levelGlyphs;

  std::unique_ptr<CMeshModel> m_rfModels[kRfSlots];
  std::unique_ptr<CMeshModel> m_hanModels[kHanSlots];
  std::unique_ptr<CMeshModel> m_pn0Model;
  std::unique_ptr<CMeshModel> m_pnGrayModel;
  std::unique_ptr<CMeshModel> m_dn0Model;
  std::unique_ptr<CMeshModel> m_dnGrayModel;
  std::unique_ptr<CMeshModel> m_rnGrayModel;  // digit model A
  std::unique_ptr<CMeshModel> m_rnBinModel;   // digit model B
  std::unique_ptr<CMeshModel> m_rhGrayModel;  // region names
  std::unique_ptr<CMeshModel> m_dhGrayModel;  // region syllables
  std::unique_ptr<CMeshModel> m_ghGrayModel;  // first region syllable
  std::unique_ptr<CMeshModel> m_hsGrayModel;
  std::unique_ptr<CMeshModel> m_hsBinModel;
  std::unique_ptr<CMeshModel> m_hlGrayModel;
  std::unique_ptr<CMeshModel> m_bhGrayModel;  // wide digit model 1
  std::unique_ptr<CMeshModel> m_chGrayModel;  // wide digit model 2

  // Two 175 x 150 images made by the han.lrn loader; seven 350 x 150 work images and one
  // of 1400 x 600.
  std::array<PaddedImage, 2> m_hanImages;
  std::array<PaddedImage, 7> m_workImages;
  PaddedImage m_largeWork;

 private:
  // The member that holds the single model of a learn-data name (null for none).
  static std::unique_ptr<CMeshModel> CPlateRecogA::*SingleModelField(std::string_view name);
};

}  // namespace plate
