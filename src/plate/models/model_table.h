// The built-in prototype tables of the recognisers' models, one per model, each in its
// own source file of this folder. A table holds a label text (one label byte per
// prototype) and a prototype matrix (count x length bytes, one row per prototype).
//
// The trainer (tools/learn) writes these files; each defines one BuiltinModelTable (or,
// for the two layout sets, an array of them) under the name the registry lists. A table
// whose labels and matrix are null is a placeholder: its prototypes are generated from
// its seed, with labels cycling through its alphabet, the first time it is used.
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
  const char* labels;        // count label bytes, or null for a placeholder
  const uint8_t* matrix;     // count x length values, or null for a placeholder
  const char* alphabet;      // placeholder labels, cycled
  uint32_t seed;             // placeholder prototypes
};

// The labels and prototypes of a table (generated for a placeholder).
struct ModelData {
  int32_t value = 0;
  int count = 0;
  int length = 0;
  const char* labels = nullptr;
  const uint8_t* matrix = nullptr;
};

// The table of a learn-data name and slot; null when the program has none.
const BuiltinModelTable* FindBuiltinModelTable(std::string_view learn_name, int slot);
// The data of a table; placeholders are generated once and kept for the process.
ModelData GetModelData(const BuiltinModelTable& table);
// True when the table is a placeholder.
bool IsPlaceholder(const BuiltinModelTable& table);

}  // namespace plate::models
