// The built-in prototype tables of the recognisers' models, one per model, each in its
// own source file of this folder. A table holds a label text (one label byte per
// prototype) and a prototype matrix (count x length bytes, one row per prototype).
//
// The trainer (tools/learn) writes these files; each defines one BuiltinModelTable (or,
// for the two layout sets, an array of them) under the name the registry lists. Every
// table holds its trained data: a model without a table file does not build.
#pragma once

#include <cstdint>
#include <string_view>

namespace plate::models {

struct BuiltinModelTable {
  const char* learn_name;    // the learn-data name, such as "pn_gray.lrn"
  int slot;                  // model index in a layout set (rf.lrn 1-8, han.lrn 0-6), else 0
  int32_t value;             // the integer kept with the model
  int count;                 // prototypes
  int length;                // values per prototype
  const char* labels;        // count label bytes
  const uint8_t* matrix;     // count x length values
};

// The labels and prototypes of a table.
struct ModelData {
  int32_t value = 0;
  int count = 0;
  int length = 0;
  const char* labels = nullptr;
  const uint8_t* matrix = nullptr;
};

// The table of a learn-data name and slot; null when the program has none.
const BuiltinModelTable* FindBuiltinModelTable(std::string_view learn_name, int slot);
// The data of a table.
ModelData GetModelData(const BuiltinModelTable& table);

}  // namespace plate::models
