// Two-row region syllables (32 x 48 glyphs), labels are region syllable codes.
// PLACEHOLDER: no prototypes yet; the registry generates 319 x 192 placeholder
// values from the seed below. The trainer replaces this file with the trained table.
#include "plate/code_tables.h"
#include "plate/models/model_table.h"

namespace plate::models {

extern const BuiltinModelTable kDhGrayTable = {"dh_gray.lrn", 0, 0, 319, 192, nullptr, nullptr, kRegionSyllableLabels, 0xCBBBu};

}  // namespace plate::models
