// Recogniser B's per-instance object, as its set-up makes it: the glyph workspace, the
// prototype models, the work images and the syllable candidate images. The candidate
// stages, region-number readers and character binarisers join it with their classes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "plate/glyph_feature_b.h"
#include "plate/image_helpers.h"
#include "plate/mesh_model.h"

namespace plate {

class CPlateRecogB {
 public:
  static constexpr int kRectLayoutSlots = 10;
  static constexpr int kSyllableLayoutSlots = 8;
  static constexpr int kSyllableCandidates = 8;   // the first binariser's candidate count
  static constexpr int kCandidateRoom = 15;

  // Builds the glyph workspace; everything else is made by InitClassifiers.
  CPlateRecogB() = default;

  // The set-up, in order: the shared parameter object, the candidate stages, the region
  // readers, the models (rf.lrn, han.lrn, pn0.lrn, pn_gray.lrn, dn0.lrn, dn_gray.lrn,
  // rn_gray.lrn, rn_bin.lrn (makes no model), rh_gray.lrn, dh_gray.lrn, gh_gray.lrn,
  // hs_gray.lrn, hs_bin.lrn, hl_gray.lrn, all from the built-in tables) and the 400 x 300
  // work images. Returns 1.
  int InitClassifiers();
  // The four candidate stages; they are created here once their classes exist.
  void CreateCandidateStages();
  // The region readers' constraint blocks in the shared parameter object (156 x 78, then
  // 204 x 102 into the large-size blocks) and the syllable candidate images.
  void CreateRegionReaders();

  // Loaders, each (learn-data name, from-file flag).
  void LoadRectLayoutModels(const char* name, int from_file);
  void LoadHangulModels(const char* name, int from_file);
  void LoadSingleModel(const char* name, int from_file);

  CMeshModel* ModelByName(const char* name) const;

  CGlyphFeatureB glyph;
  int32_t regionDigitsFound = 0;

  std::unique_ptr<CMeshModel> pnGrayModel;
  std::unique_ptr<CMeshModel> pn0Model;
  std::unique_ptr<CMeshModel> dn0Model;
  std::unique_ptr<CMeshModel> dnGrayModel;
  std::unique_ptr<CMeshModel> rnGrayModel;
  std::unique_ptr<CMeshModel> rhGrayModel;
  std::unique_ptr<CMeshModel> ghGrayModel;
  std::unique_ptr<CMeshModel> dhGrayModel;
  std::unique_ptr<CMeshModel> rectLayoutModels[kRectLayoutSlots];
  std::unique_ptr<CMeshModel> syllableLayoutModels[kSyllableLayoutSlots];
  std::unique_ptr<CMeshModel> hlGrayModel;
  std::unique_ptr<CMeshModel> hsBinModel;
  std::unique_ptr<CMeshModel> hsGrayModel;

  // The field record's two images, four work images and one further work image
  // (400 x 300 each); two 200 x 300 images of the han.lrn loader.
  std::array<ByteMatrix, 2> fieldImages;
  std::array<ByteMatrix, 4> workImages;
  ByteMatrix furtherWorkImage;
  std::array<ByteMatrix, 2> hanImages;
  // Four arrays of one 100 x 100 image per syllable candidate.
  std::array<std::array<ByteMatrix, kCandidateRoom>, 4> candidateImages;

 private:
  static std::unique_ptr<CMeshModel> CPlateRecogB::*SingleModelField(std::string_view name);
};

}  // namespace plate
