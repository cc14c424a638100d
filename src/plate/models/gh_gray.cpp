// First region syllable (32 x 40 glyphs), labels are region syllable codes.
// PLACEHOLDER: no prototypes yet; the registry generates 297 x 160 placeholder
// values from the seed below. The trainer replaces this file with the trained table.
#include "plate/code_tables.h"
#include "plate/models/model_table.h"

namespace plate::models {

extern const BuiltinModelTable kGhGrayTable = {"gh_gray.lrn", 0, 0, 297, 160, nullptr, nullptr, kRegionSyllableLabels, 0xBAAAu};

}  // namespace plate::models
