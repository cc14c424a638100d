// Choosing a model's prototypes from labelled feature vectors: the prototype count is
// shared out among the labels, each label's vectors are clustered (k-means, k-means++
// start), and the prototypes are then moved towards the vectors they should win and
// away from those they win wrongly (batch LVQ 2.1), keeping the set that classifies the
// training vectors best. Everything is deterministic for a seed and independent of the
// number of threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace learn {

struct Dataset {
  int dim = 0;
  std::vector<uint8_t> values;  // size() x dim
  std::vector<char> labels;

  int size() const { return static_cast<int>(labels.size()); }
  const uint8_t* row(int i) const { return &values[static_cast<size_t>(i) * static_cast<size_t>(dim)]; }
  void Add(char label, const uint8_t* v) {
    labels.push_back(label);
    values.insert(values.end(), v, v + dim);
  }
};

struct PrototypeSet {
  int dim = 0;
  std::string labels;           // one label per prototype
  std::vector<uint8_t> values;  // labels.size() x dim
};

struct TrainOptions {
  uint64_t seed = 1;
  int kmeans_iterations = 30;
  int lvq_epochs = 20;
  double lvq_rate = 0.3;     // first epoch; falls linearly towards 0
  double lvq_window = 0.25;  // a vector moves its prototypes when d_near / d_far > (1 - w) / (1 + w)
  int threads = 1;
  // Labels with `weight` times the vectors of the others (extra glyphs of labels the
  // readers confuse): their vectors count 1 / weight when the prototypes are shared out,
  // so the extra glyphs move the boundaries without taking prototypes from other labels.
  std::string weighted_labels;
  double weight = 1.0;
};

// How many prototypes each label gets: in proportion to its vectors, at least one for
// every label that has vectors (while the count allows), never more than its vectors;
// the rest goes to the labels whose vectors spread most. The result follows `alphabet`.
// The vectors of `weighted_labels` count 1 / weight.
std::vector<int> ShareOutPrototypes(const Dataset& data, const std::string& alphabet, int count,
                                    const std::string& weighted_labels = "", double weight = 1.0);

// Exactly `count` prototypes (fewer only when there are fewer vectors), grouped by label
// in alphabet order.
PrototypeSet ChoosePrototypes(const Dataset& train, const std::string& alphabet, int count, const TrainOptions& options);

// Share of the vectors whose nearest prototype (squared distance, the first on ties)
// carries their label.
double NearestPrototypeAccuracy(const PrototypeSet& set, const Dataset& data, int threads);

}  // namespace learn
