// Row layouts of the region row of old plates, slot j for j + 1 boxes (4 values a box).
// PLACEHOLDER: no prototypes yet; the registry generates the placeholder values from the
// seeds below. The trainer replaces this file with the trained tables.
#include "plate/code_tables.h"
#include "plate/models/model_table.h"

namespace plate::models {

extern const BuiltinModelTable kRfTables[8] = {
    {"rf.lrn", 1, 0, 1, 8, nullptr, nullptr, kRowLayoutLabels, 0x10FFFu},
    {"rf.lrn", 2, 0, 27, 12, nullptr, nullptr, kRowLayoutLabels, 0x12110u},
    {"rf.lrn", 3, 0, 127, 16, nullptr, nullptr, kRowLayoutLabels, 0x13221u},
    {"rf.lrn", 4, 0, 204, 20, nullptr, nullptr, kRowLayoutLabels, 0x14332u},
    {"rf.lrn", 5, 0, 151, 24, nullptr, nullptr, kRowLayoutLabels, 0x15443u},
    {"rf.lrn", 6, 0, 84, 28, nullptr, nullptr, kRowLayoutLabels, 0x16554u},
    {"rf.lrn", 7, 0, 24, 32, nullptr, nullptr, kRowLayoutLabels, 0x17665u},
    {"rf.lrn", 8, 0, 4, 36, nullptr, nullptr, kRowLayoutLabels, 0x18776u},
};

}  // namespace plate::models
