// Consonant parts of letters, binary features (20 x 24 glyphs).
// PLACEHOLDER: no prototypes yet; the registry generates 741 x 60 placeholder
// values from the seed below. The trainer replaces this file with the trained table.
#include "plate/code_tables.h"
#include "plate/models/model_table.h"

namespace plate::models {

extern const BuiltinModelTable kHsBinTable = {"hs_bin.lrn", 0, 0, 741, 60, nullptr, nullptr, kConsonantLabels, 0xEDDDu};

}  // namespace plate::models
