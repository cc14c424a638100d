/*
 * Fills prototype models from compiled-in tables or from learn-file records, as from_file selects.
 * Built-in models pass through a cache shared by the whole process, while file records are checked
 * against the vector length worked out here. A set-up failure ends the process instead of
 * returning.
 */
#include "plate/model_loaders.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "plate/models/model_table.h"
#include "plate/plate_fatal.h"
#include "platform/paths.h"

namespace plate {

namespace {

void BuildFromTable(CMeshModel& model, const models::BuiltinModelTable& table) {
  const models::ModelData d = models::GetModelData(table);
  model.Build(d.value, d.count, d.length, d.labels, d.matrix);
}

// One model per built-in table, made on first use; each caller gets a copy, which shares
// its read-only prototypes (the recognisers' instances hold one set between them).
void CopyBuiltModel(CMeshModel& model, const models::BuiltinModelTable& table) {
  static std::mutex mutex;
  static std::map<const models::BuiltinModelTable*, CMeshModel> built;
  // Held through the build and the copy, so no other thread can find an entry that is inserted but
  // not yet built.
  std::lock_guard<std::mutex> lock(mutex);
  auto it = built.find(&table);
  if (it == built.end()) {
    it = built.emplace(&table, CMeshModel()).first;
    BuildFromTable(it->second, table);
  }
  model = it->second;
}

[[noreturn]] void EndWithConsoleText(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
  std::exit(1);
}

}  // namespace

int ModelVectorLength(const char* learn_name, int slot, int slots) {
  // In a set, slot 2 covers three boxes and gives 12 values, the length in the rf.lrn and han.lrn
  // tables of slot 2.
  if (slots > 1) return 4 * (slot + 1);
  std::string_view name(learn_name);
  size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const models::BuiltinModelTable* table = models::FindBuiltinModelTable(name, slot);
  return table ? table->length : 0;
}

std::unique_ptr<CMeshModel> LoadModel(const char* learn_name, int from_file) {
  auto model = std::make_unique<CMeshModel>();
  const std::string invalid = std::string(learn_name) + " Learning File Format Is Not Valid\n";
  if (from_file == 0) {
    const models::BuiltinModelTable* table = models::FindBuiltinModelTable(learn_name, 0);
    if (!table) FatalStop(invalid);
    CopyBuiltModel(*model, *table);
    return model;
  }
  FILE* f = std::fopen(platform::MapPath(learn_name).c_str(), "rb");
  if (!f) FatalStop(invalid);
  // The result is kept so that the file is closed before FatalStop, which does not return.
  const int ok = model->Load(f, ModelVectorLength(learn_name, 0, 1));
  std::fclose(f);
  if (!ok) FatalStop(invalid);
  return model;
}

void LoadModelSet(const char* learn_name, int from_file, std::unique_ptr<CMeshModel>* models, int slots) {
  for (int i = 0; i < slots; ++i) models[i] = std::make_unique<CMeshModel>();
  if (from_file == 0) {
    // Slots without a table keep their empty model: with 10 rf.lrn slots, 0 and 9 stay empty, as
    // the tables cover 1 to 8.
    for (int i = 0; i < slots; ++i)
      if (const auto* table = models::FindBuiltinModelTable(learn_name, i)) CopyBuiltModel(*models[i], *table);
    return;
  }
  FILE* f = std::fopen(platform::MapPath(learn_name).c_str(), "rb");
  if (!f) EndWithConsoleText(std::string(learn_name) + " learn file not exist\n");
  // Each Load continues where the previous one stopped, so slot order must be record order.
  for (int i = 0; i < slots; ++i) {
    if (!models[i]->Load(f, ModelVectorLength(learn_name, i, slots))) {
      std::fclose(f);
      EndWithConsoleText("File Format Is Not Valid\n");
    }
  }
  std::fclose(f);
}

}  // namespace plate
