// Region names (64 x 32 glyphs), labels are region name codes.
// PLACEHOLDER: no prototypes yet; the registry generates 1099 x 256 placeholder
// values from the seed below. The trainer replaces this file with the trained table.
#include "plate/code_tables.h"
#include "plate/models/model_table.h"

namespace plate::models {

extern const BuiltinModelTable kRhGrayTable = {"rh_gray.lrn", 0, 0, 1099, 256, nullptr, nullptr, kRegionNameLabels, 0xA999u};

}  // namespace plate::models
