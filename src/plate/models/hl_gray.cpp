// Whole usage letters (32 x 48 glyphs), labels are character codes.
// PLACEHOLDER: no prototypes yet; the registry generates 645 x 192 placeholder
// values from the seed below. The trainer replaces this file with the trained table.
#include "plate/code_tables.h"
#include "plate/models/model_table.h"

namespace plate::models {

extern const BuiltinModelTable kHlGrayTable = {"hl_gray.lrn", 0, 0, 645, 192, nullptr, nullptr, kUsageLetterCodes, 0xFEEEu};

}  // namespace plate::models
