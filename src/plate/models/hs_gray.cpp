// Consonant parts of letters, grey features (20 x 24 glyphs).
// PLACEHOLDER: no prototypes yet; the registry generates 741 x 60 placeholder
// values from the seed below. The trainer replaces this file with the trained table.
#include "plate/code_tables.h"
#include "plate/models/model_table.h"

namespace plate::models {

extern const BuiltinModelTable kHsGrayTable = {"hs_gray.lrn", 0, 0, 741, 60, nullptr, nullptr, kConsonantLabels, 0xDCCCu};

}  // namespace plate::models
