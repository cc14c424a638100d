// Training the models of a learn-data name: samples from the generator (training seed),
// features by the recognisers' extractors, prototypes by clustering, and the accuracy
// of the finished table on held-out samples drawn from another seed, classified by the
// recognisers' own CMeshModel built from the table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "feature_runner.h"
#include "model_specs.h"
#include "plate/mesh_model.h"
#include "prototypes.h"
#include "table_writer.h"

namespace learn {

struct TrainerOptions {
  uint64_t seed = 1;         // training samples and clustering
  uint64_t test_seed = 2;    // held-out samples
  int threads = 1;
  double scale = 1.0;        // multiplies the sample counts (small runs for tests)
  std::string harvest_dir;   // harvested samples joining the drawn ones (harvest.h); empty: none
  int harvest_repeat = 0;    // times each harvested glyph's vectors join a glyph model's training set (0: the spec's)
  bool harvest_every_model = false;  // also models whose spec takes no harvest (trying retrains)
  bool harvest_own_reader = false;   // every model's crops only through their reader's extractor
  // The family the training faces were chosen without (FontLibrary::ExcludeTrainingFamily);
  // when set, glyph models are also tested on held-out glyphs of that family alone.
  std::string left_out_family;
};

struct ModelReport {
  std::string name;
  int slot = 0;
  int count = 0;
  int length = 0;
  int train_vectors = 0;
  int harvested = 0;           // of them harvested
  int test_vectors = 0;
  double train_accuracy = 0;
  double test_accuracy = 0;    // all held-out vectors
  double test_accuracy_a = -1; // by recogniser A's extractor (-1: not used)
  double test_accuracy_b = -1;
  double required = 0;         // the bar of the model (0: none)
  // Glyph models: the readers' cut-off (best / second distance ratio below which a reader
  // takes the label), and the share of held-out vectors read wrong below it.
  double cutoff = 0;
  double test_misread = -1;
  // Tested on the left-out family (TrainerOptions::left_out_family); -1: not tested.
  int left_out_vectors = 0;
  double left_out_accuracy = -1;
  double left_out_misread = -1;
  std::string confusions;      // the commonest held-out errors, "truth>read count" ...
  double seconds = 0;
  bool passed() const { return test_accuracy >= required; }
};

struct TrainResult {
  std::vector<TrainedTable> tables;
  std::vector<ModelReport> reports;
};

// The accuracy bar of a model on held-out glyphs of the training faces: 0.97 for the
// digit models, 0.94 for the Hangul and region glyph models, none for the layout sets.
// (The training faces span some eighty typefaces, handwriting and brush faces among
// them, and a model's prototype count is fixed.)
double RequiredAccuracy(const ModelSpec& spec);

// Feature vectors of per_label glyphs of every label, through one extractor.
// `weighted` (training sets): the spec's confused labels get per_label x confused_weight
// glyphs, the first per_label of them those of an unweighted draw; and each label's
// glyphs are followed by the spec's camera_extra share of camera-seen ones.
Dataset MakeGlyphDataset(const ModelSpec& spec, Extractor extractor, uint64_t seed, int per_label, int threads,
                         bool weighted = false);

// Trains every model of the learn-data name (the slots of a layout set together).
TrainResult TrainLearnName(const std::string& name, const TrainerOptions& options);

// A model built from a trained prototype set, as the set-up builds it from the table.
plate::CMeshModel BuildModel(const PrototypeSet& set);
// Share of the vectors whose label by CMeshModel::Classify (glyph models) or
// CMeshModel::ClassifyNearest (nearest, as the readers classify layouts) is their own;
// with confusions, the commonest errors as "truth>read count" (at most five).
double ClassifierAccuracy(plate::CMeshModel& model, const Dataset& data, std::string* confusions = nullptr,
                          bool nearest = false);
// Share of the vectors that CMeshModel::Classify labels wrong (another label than their
// own, not 0) with a ratio below the cut-off: the reads a reader would take and get wrong.
double ConfidentMisreads(plate::CMeshModel& model, const Dataset& data, double cutoff);
// The recognisers' uncertainty cut-off for the glyphs of a model (the built-in parameter
// text's values; recogniser B reads region digits with 0.70).
double ReaderCutoff(const ModelSpec& spec, Extractor extractor);

}  // namespace learn
