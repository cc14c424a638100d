// Digits of the digit reader, binary features.
// PLACEHOLDER: no prototypes yet; the registry generates 282 x 80 placeholder
// values from the seed below. The trainer replaces this file with the trained table.
#include "plate/code_tables.h"
#include "plate/models/model_table.h"

namespace plate::models {

extern const BuiltinModelTable kDn0Table = {"dn0.lrn", 0, 0, 282, 80, nullptr, nullptr, kDigitLabels, 0x5444u};

}  // namespace plate::models
