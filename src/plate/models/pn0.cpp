// Serial and class digits, binary features (20 x 32 glyphs).
// PLACEHOLDER: no prototypes yet; the registry generates 600 x 80 placeholder
// values from the seed below. The trainer replaces this file with the trained table.
#include "plate/code_tables.h"
#include "plate/models/model_table.h"

namespace plate::models {

extern const BuiltinModelTable kPn0Table = {"pn0.lrn", 0, 0, 600, 80, nullptr, nullptr, kDigitLabels, 0x3222u};

}  // namespace plate::models
