/*
 * Sets up one recogniser B instance and finds its models by name. InitClassifiers fixes the order:
 * the shared parameters first, because the region readers take their constraints from them, then
 * stages, readers and models, and last the work images. The loader of single models and
 * ModelByName go through one name table, so they cannot disagree about which member a name means.
 */
#include "plate/plate_recog_b.h"

#include <string>

#include "plate/model_loaders.h"
#include "plate/plate_fatal.h"
#include "plate/recog_b_params.h"

namespace plate {

// Gives the member that holds a model, not the model itself, so one table serves both storing and
// lookup. The match is exact; rf.lrn, han.lrn and rn_bin.lrn have no entry and give null.
std::unique_ptr<CMeshModel> CPlateRecogB::*CPlateRecogB::SingleModelField(std::string_view name) {
  static constexpr struct {
    const char* name;
    std::unique_ptr<CMeshModel> CPlateRecogB::*field;
  } kFields[] = {
      {"pn0.lrn", &CPlateRecogB::pn0Model},        {"pn_gray.lrn", &CPlateRecogB::pnGrayModel},
      {"dn0.lrn", &CPlateRecogB::dn0Model},        {"dn_gray.lrn", &CPlateRecogB::dnGrayModel},
      {"rn_gray.lrn", &CPlateRecogB::rnGrayModel}, {"rh_gray.lrn", &CPlateRecogB::rhGrayModel},
      {"dh_gray.lrn", &CPlateRecogB::dhGrayModel}, {"gh_gray.lrn", &CPlateRecogB::ghGrayModel},
      {"hs_gray.lrn", &CPlateRecogB::hsGrayModel}, {"hs_bin.lrn", &CPlateRecogB::hsBinModel},
      {"hl_gray.lrn", &CPlateRecogB::hlGrayModel},
  };
  for (const auto& f : kFields)
    if (name == f.name) return f.field;
  return nullptr;
}

// Null means either a name outside the table or a model not loaded yet. The instance keeps
// ownership of the result.
CMeshModel* CPlateRecogB::ModelByName(const char* name) const {
  auto field = SingleModelField(name);
  return field ? (this->*field).get() : nullptr;
}

void CPlateRecogB::LoadRectLayoutModels(const char* name, int from_file) {
  LoadModelSet(name, from_file, rectLayoutModels, kRectLayoutSlots);
}

void CPlateRecogB::LoadHangulModels(const char* name, int from_file) {
  LoadModelSet(name, from_file, syllableLayoutModels, kSyllableLayoutSlots);
  for (auto& img : hanImages) img = ByteMatrix(200, 300);
}

void CPlateRecogB::LoadSingleModel(const char* name, int from_file) {
  if (std::string_view(name) == "rn_bin.lrn") return;  // named by the set-up; makes no model
  auto field = SingleModelField(name);
  if (!field) FatalStop(std::string(name) + " Learning File Format Is Not Valid\n");
  // Loading a name again frees the earlier model, so a pointer got from ModelByName before that is
  // no longer valid.
  this->*field = LoadModel(name, from_file);
}

void CPlateRecogB::CreateCandidateStages() {
  stage0_3 = std::make_unique<CCandStage0_3>();
  stage4_7 = std::make_unique<CCandStage4_7>();
  stage12 = std::make_unique<CCandStage12>();
  stage8_11 = std::make_unique<CCandStage8_11>();
}

void CPlateRecogB::CreateRegionReaders() {
  CRecogBParams& params = RecogBParams();
  binarizers[0] = std::make_unique<CCharBinarizer>(156, 78);
  params.ReadRegionConstraint("Rect_Constraint_Region_Number", 156, 78, &params.regionNumber);
  params.ReadRegionConstraint("Rect_Constraint_New_Region_Number", 156, 78, &params.newRegionNumber);
  numberReaders[0] = std::make_unique<CRegionNumberReader>(156, 78, params.regionNumber, params.newRegionNumber, 0);
  binarizers[1] = std::make_unique<CCharBinarizer>(204, 102);
  params.ReadRegionConstraint("Rect_Constraint_Region_Number", 204, 102, &params.regionNumberLarge);
  params.ReadRegionConstraint("Rect_Constraint_New_Region_Number", 204, 102, &params.newRegionNumberLarge);
  numberReaders[1] =
      std::make_unique<CRegionNumberReader>(204, 102, params.regionNumberLarge, params.newRegionNumberLarge, 1);
  // This reader has no constraint read of its own: it takes the blocks filled for 204 x 102, so it
  // must come after those two reads.
  numberReaders[2] =
      std::make_unique<CRegionNumberReader>(270, 110, params.regionNumberLarge, params.newRegionNumberLarge, 2);
  // Non-owning pointers into the arrays above; replacing a reader or binariser means setting them
  // again.
  activeNumberReader = numberReaders[0].get();
  activeBinarizer = binarizers[0].get();
  // Only entries below the first binariser's count get an image, and that count must stay within
  // kCandidateRoom: 8 candidates fill entries 0 to 7 of the 15.
  for (auto& array : candidateImages)
    for (int i = 0; i < binarizers[0]->candidate_count(); ++i) array[static_cast<size_t>(i)] = ByteMatrix(100, 100);
  for (int i = 0; i < binarizers[0]->candidate_count(); ++i) candLargeGlyph[static_cast<size_t>(i)] = ByteMatrix(64, 96);
}

int CPlateRecogB::InitClassifiers() {
  RecogBParams().Setup();
  CreateCandidateStages();
  CreateRegionReaders();
  LoadRectLayoutModels("rf.lrn", 0);
  LoadHangulModels("han.lrn", 0);
  for (const char* name : {"pn0.lrn", "pn_gray.lrn", "dn0.lrn", "dn_gray.lrn", "rn_gray.lrn", "rn_bin.lrn",
                           "rh_gray.lrn", "dh_gray.lrn", "gh_gray.lrn", "hs_gray.lrn", "hs_bin.lrn", "hl_gray.lrn"})
    LoadSingleModel(name, 0);
  for (auto& img : fieldImages) img = ByteMatrix(400, 300);
  for (auto& img : workImages) img = ByteMatrix(400, 300);
  furtherWorkImage = ByteMatrix(400, 300);
  // The record holds row pointers, not copies, so it is filled after the images have been given
  // their matrices.
  fieldRecord.gray = fieldImages[0].rows();
  fieldRecord.second = fieldImages[1].rows();
  return 1;
}

}  // namespace plate
