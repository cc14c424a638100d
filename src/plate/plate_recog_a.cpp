/*
 * Loads recogniser A's models and allocates its work buffers. SetUp drives it: it reloads the
 * shared parameters, builds the digit reader and the locators, loads two model sets and the single
 * models, and then sizes the work images. One table ties each single model's file name to the
 * member that owns it, and both loading and lookup go through it.
 */
#include "plate/plate_recog_a.h"

#include <cstring>
#include <string>
#include <string_view>

#include "plate/model_loaders.h"
#include "plate/plate_fatal.h"
#include "plate/plate_params.h"

namespace plate {

// Gives a pointer to member, not a model, so that LoadSingleModel can assign the field and
// ModelByName can read it. Names match exactly; an unknown one gives null.
std::unique_ptr<CMeshModel> CPlateRecogA::*CPlateRecogA::SingleModelField(std::string_view name) {
  static constexpr struct {
    const char* name;
    std::unique_ptr<CMeshModel> CPlateRecogA::*field;
  } kFields[] = {
      {"pn0.lrn", &CPlateRecogA::m_pn0Model},         {"pn_gray.lrn", &CPlateRecogA::m_pnGrayModel},
      {"dn0.lrn", &CPlateRecogA::m_dn0Model},         {"dn_gray.lrn", &CPlateRecogA::m_dnGrayModel},
      {"rn_gray.lrn", &CPlateRecogA::m_rnGrayModel},  {"rn_bin.lrn", &CPlateRecogA::m_rnBinModel},
      {"rh_gray.lrn", &CPlateRecogA::m_rhGrayModel},  {"dh_gray.lrn", &CPlateRecogA::m_dhGrayModel},
      {"gh_gray.lrn", &CPlateRecogA::m_ghGrayModel},  {"hs_gray.lrn", &CPlateRecogA::m_hsGrayModel},
      {"hs_bin.lrn", &CPlateRecogA::m_hsBinModel},    {"hl_gray.lrn", &CPlateRecogA::m_hlGrayModel},
      {"bh_gray.lrn", &CPlateRecogA::m_bhGrayModel},  {"ch_gray.lrn", &CPlateRecogA::m_chGrayModel},
  };
  for (const auto& f : kFields)
    if (name == f.name) return f.field;
  return nullptr;
}

// Null means an unknown name or a model not loaded yet. The recogniser keeps ownership, and
// loading the same name again frees the object returned here.
CMeshModel* CPlateRecogA::ModelByName(const char* name) const {
  auto field = SingleModelField(name);
  return field ? (this->*field).get() : nullptr;
}

void CPlateRecogA::LoadRowLayoutModels(const char* name, int from_file) {
  LoadModelSet(name, from_file, m_rfModels, kRfSlots);
}

void CPlateRecogA::LoadHangulModels(const char* name, int from_file) {
  LoadModelSet(name, from_file, m_hanModels, kHanSlots);
  for (auto& img : m_hanImages) img = PaddedImage(175, 150);
}

void CPlateRecogA::LoadSingleModel(const char* name, int from_file) {
  auto field = SingleModelField(name);
  if (!field) FatalStop(std::string(name) + " Learning File Format Is Not Valid\n");
  this->*field = LoadModel(name, from_file);
}

void CPlateRecogA::SetUp() {
  CPlateParam& params = RecogAParams();
  // Has to precede the character box locators, which are set up with region blocks that Load
  // derives.
  params.Load("plate.prm");

  m_digitReader = std::make_unique<CPlateDigitReader>();

  m_letterLocator = std::make_unique<CLetterBoxLocator>();
  m_letterLocator->SetUp(210, 110);
  m_ordinaryLocaliser = std::make_unique<CCharBoxLocator>();
  m_ordinaryLocaliser->SetUp(210, 110, params.m_regionBlock, params.m_newRegionBlock, 0);
  m_largeLocaliser = std::make_unique<CCharBoxLocator>();
  m_largeLocaliser->SetUp(350, 149, params.m_largeRegionBlock, params.m_largeNewRegionBlock, 2);
  // Plain pointers to objects the members above own; a repeated SetUp replaces those objects, so
  // both are set again here.
  m_activeLocaliser = m_ordinaryLocaliser.get();
  m_activeLetterLocator = m_letterLocator.get();
  for (auto& level : m_levelGlyphs)
    for (auto& glyph : level) glyph = ByteMatrix(100, 100);

  LoadRowLayoutModels("rf.lrn", 0);
  LoadHangulModels("han.lrn", 0);
  // Each name needs its row in SingleModelField, or LoadSingleModel stops the program.
  for (const char* name : {"pn0.lrn", "pn_gray.lrn", "dn0.lrn", "dn_gray.lrn", "rn_gray.lrn", "rn_bin.lrn",
                           "rh_gray.lrn", "dh_gray.lrn", "gh_gray.lrn", "hs_gray.lrn", "hs_bin.lrn", "hl_gray.lrn",
                           "bh_gray.lrn", "ch_gray.lrn"})
    LoadSingleModel(name, 0);

  for (auto& img : m_workImages) img = PaddedImage(350, 150);
  m_largeWork = PaddedImage(1400, 600);
  BindGlyphRows();
}

}  // namespace plate
