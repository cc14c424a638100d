// Region-number digits, binary features (20 x 24 glyphs).
// PLACEHOLDER: no prototypes yet; the registry generates 988 x 60 placeholder
// values from the seed below. The trainer replaces this file with the trained table.
#include "plate/code_tables.h"
#include "plate/models/model_table.h"

namespace plate::models {

extern const BuiltinModelTable kRnBinTable = {"rn_bin.lrn", 0, 0, 988, 60, nullptr, nullptr, kDigitLabels, 0x7666u};

}  // namespace plate::models
