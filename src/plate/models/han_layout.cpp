// Stroke layouts of usage letters, slot j for j + 1 boxes (4 values a box).
// PLACEHOLDER: no prototypes yet; the registry generates the placeholder values from the
// seeds below. The trainer replaces this file with the trained tables.
#include "plate/code_tables.h"
#include "plate/models/model_table.h"

namespace plate::models {

extern const BuiltinModelTable kHanTables[7] = {
    {"han.lrn", 0, 0, 13, 4, nullptr, nullptr, kLayoutLabels, 0x19887u},
    {"han.lrn", 1, 0, 254, 8, nullptr, nullptr, kLayoutLabels, 0x1A998u},
    {"han.lrn", 2, 0, 294, 12, nullptr, nullptr, kLayoutLabels, 0x1BAA9u},
    {"han.lrn", 3, 0, 177, 16, nullptr, nullptr, kLayoutLabels, 0x1CBBAu},
    {"han.lrn", 4, 0, 82, 20, nullptr, nullptr, kLayoutLabels, 0x1DCCBu},
    {"han.lrn", 5, 0, 28, 24, nullptr, nullptr, kLayoutLabels, 0x1EDDCu},
    {"han.lrn", 6, 0, 1, 28, nullptr, nullptr, kLayoutLabels, 0x1FEEDu},
};

}  // namespace plate::models
