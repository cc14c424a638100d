// The committed built-in tables against glyphs the trainer never saw (a seed of their
// own): every model reads them at least at its bar (RequiredAccuracy: 97 % for the digit
// models, 94 % for the Hangul and region models), by the extractor of each recogniser
// that uses the model.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fonts.h"
#include "model_specs.h"
#include "plate/mesh_model.h"
#include "plate/models/model_table.h"
#include "trainer.h"

namespace {

using namespace learn;

constexpr uint64_t kHeldOutSeed = 0x5EED0FF;

class BuiltinTables : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    plategen::EnsureGuiApplication();
    plategen::FontLibrary::Instance();
  }
};

TEST_F(BuiltinTables, AreTrainedTablesOfTheirModels) {
  for (const auto& spec : AllModelSpecs()) {
    const auto* table = plate::models::FindBuiltinModelTable(spec.name, spec.slot);
    ASSERT_NE(table, nullptr) << spec.name << " " << spec.slot;
    ASSERT_NE(table->labels, nullptr) << spec.name << " " << spec.slot;
    EXPECT_EQ(table->count, spec.count) << spec.name << " " << spec.slot;
    EXPECT_EQ(table->length, spec.length) << spec.name << " " << spec.slot;
    for (int i = 0; i < table->count; ++i)
      ASSERT_NE(std::strchr(spec.alphabet.c_str(), table->labels[i]), nullptr) << spec.name << " label " << i;
  }
}

TEST_F(BuiltinTables, ReadHeldOutGlyphsAboveTheirBar) {
  for (const auto& spec : AllModelSpecs()) {
    if (RequiredAccuracy(spec) == 0.0) continue;  // the layout sets
    const auto* table = plate::models::FindBuiltinModelTable(spec.name, 0);
    ASSERT_NE(table, nullptr);
    const plate::models::ModelData data = plate::models::GetModelData(*table);
    plate::CMeshModel model;
    model.Build(data.value, data.count, data.length, data.labels, data.matrix);
    const int per_label = IsDigitModel(spec) ? 20 : 10;
    for (Extractor e : {Extractor::A, Extractor::B}) {
      if ((e == Extractor::A && !spec.recog_a) || (e == Extractor::B && !spec.recog_b)) continue;
      const Dataset held_out = MakeGlyphDataset(spec, e, kHeldOutSeed, per_label, 8);
      ASSERT_EQ(held_out.size(), per_label * static_cast<int>(spec.alphabet.size()));
      std::string errors;
      const double accuracy = ClassifierAccuracy(model, held_out, &errors);
      EXPECT_GE(accuracy, RequiredAccuracy(spec))
          << spec.name << (e == Extractor::A ? " A" : " B") << ": " << accuracy << ", errors " << errors;
    }
  }
}

}  // namespace
