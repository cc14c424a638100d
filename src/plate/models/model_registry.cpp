// The registry of the built-in model tables: every table the recognisers' set-up builds,
// by learn-data name and slot.
#include <map>
#include <memory>
#include <mutex>
#include <string>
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

struct Generated {
  std::string labels;
  std::vector<uint8_t> matrix;
};

// A small xorshift generator: the placeholders are the same in every run.
uint32_t Next(uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

Generated Generate(const BuiltinModelTable& t) {
  Generated g;
  const std::string alphabet = t.alphabet && t.alphabet[0] ? t.alphabet : "?";
  g.labels.resize(static_cast<size_t>(t.count));
  for (int i = 0; i < t.count; ++i) g.labels[static_cast<size_t>(i)] = alphabet[static_cast<size_t>(i) % alphabet.size()];
  g.matrix.resize(static_cast<size_t>(t.count) * static_cast<size_t>(t.length));
  uint32_t s = t.seed ? t.seed : 0x9E3779B9u;
  for (auto& v : g.matrix) v = static_cast<uint8_t>(Next(s) >> 24);
  return g;
}

}  // namespace

const BuiltinModelTable* FindBuiltinModelTable(std::string_view learn_name, int slot) {
  static const std::vector<const BuiltinModelTable*> all = AllTables();
  for (const auto* t : all)
    if (learn_name == t->learn_name && slot == t->slot) return t;
  return nullptr;
}

bool IsPlaceholder(const BuiltinModelTable& t) { return t.labels == nullptr || t.matrix == nullptr; }

ModelData GetModelData(const BuiltinModelTable& t) {
  ModelData d;
  d.value = t.value;
  d.count = t.count;
  d.length = t.length;
  if (!IsPlaceholder(t)) {
    d.labels = t.labels;
    d.matrix = t.matrix;
    return d;
  }
  static std::mutex mutex;
  static auto* generated = new std::map<const BuiltinModelTable*, std::unique_ptr<Generated>>();
  std::lock_guard<std::mutex> lock(mutex);
  auto& slot = (*generated)[&t];
  if (!slot) slot = std::make_unique<Generated>(Generate(t));
  d.labels = slot->labels.data();
  d.matrix = slot->matrix.data();
  return d;
}

}  // namespace plate::models
