// The registry of the built-in model tables: every table the recognisers' set-up builds,
// by learn-data name and slot.
#include <vector>

#include "plate/models/model_table.h"

namespace plate::models {

// Defined in this folder's model files.
extern const BuiltinModelTable kRfTables[8];
extern const BuiltinModelTable kHanTables[7];
extern const BuiltinModelTable kPnGrayTable;
extern const BuiltinModelTable kPn0Table;
extern const BuiltinModelTable kDnGrayTable;
extern const BuiltinModelTable kDn0Table;
extern const BuiltinModelTable kRnGrayTable;
extern const BuiltinModelTable kRnBinTable;
extern const BuiltinModelTable kBhGrayTable;
extern const BuiltinModelTable kChGrayTable;
extern const BuiltinModelTable kRhGrayTable;
extern const BuiltinModelTable kGhGrayTable;
extern const BuiltinModelTable kDhGrayTable;
extern const BuiltinModelTable kHsGrayTable;
extern const BuiltinModelTable kHsBinTable;
extern const BuiltinModelTable kHlGrayTable;

namespace {

// Holds pointers to the tables themselves, which have static storage and so stay valid for the
// whole run. A new single table needs both a declaration above and an entry in the list here, or
// the lookup cannot find it.
std::vector<const BuiltinModelTable*> AllTables() {
  std::vector<const BuiltinModelTable*> all;
  for (const auto& t : kRfTables) all.push_back(&t);
  for (const auto& t : kHanTables) all.push_back(&t);
  for (const auto* t : {&kPnGrayTable, &kPn0Table, &kDnGrayTable, &kDn0Table, &kRnGrayTable, &kRnBinTable,
                        &kBhGrayTable, &kChGrayTable, &kRhGrayTable, &kGhGrayTable, &kDhGrayTable, &kHsGrayTable,
                        &kHsBinTable, &kHlGrayTable})
    all.push_back(t);
  return all;
}

}  // namespace

const BuiltinModelTable* FindBuiltinModelTable(std::string_view learn_name, int slot) {
  // Built once, on the first call, and the language makes that initialisation thread-safe.
  static const std::vector<const BuiltinModelTable*> all = AllTables();
  // The name must match exactly, with no folder part, and the slot is the table's own number, not
  // an array index: "rf.lrn" with slot 0 gives null because its slots start at 1.
  for (const auto* t : all)
    if (learn_name == t->learn_name && slot == t->slot) return t;
  return nullptr;
}

// Copies the pointers only; labels and matrix still belong to the table.
ModelData GetModelData(const BuiltinModelTable& t) {
  ModelData d;
  d.value = t.value;
  d.count = t.count;
  d.length = t.length;
  d.labels = t.labels;
  d.matrix = t.matrix;
  return d;
}

}  // namespace plate::models
