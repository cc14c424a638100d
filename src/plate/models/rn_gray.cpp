// Region-number digits, grey features (20 x 24 glyphs).
// PLACEHOLDER: no prototypes yet; the registry generates 991 x 60 placeholder
// values from the seed below. The trainer replaces this file with the trained table.
#include "plate/code_tables.h"
#include "plate/models/model_table.h"

namespace plate::models {

extern const BuiltinModelTable kRnGrayTable = {"rn_gray.lrn", 0, 0, 991, 60, nullptr, nullptr, kDigitLabels, 0x6555u};

}  // namespace plate::models
