// Wide region-number glyphs, second model (32 x 32).
// PLACEHOLDER: no prototypes yet; the registry generates 59 x 128 placeholder
// values from the seed below. The trainer replaces this file with the trained table.
#include "plate/code_tables.h"
#include "plate/models/model_table.h"

namespace plate::models {

extern const BuiltinModelTable kChGrayTable = {"ch_gray.lrn", 0, 0, 59, 128, nullptr, nullptr, kDigitLabels, 0x9888u};

}  // namespace plate::models
