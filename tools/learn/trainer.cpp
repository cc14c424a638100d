/*
 * Trains the models of one learn-data name: it generates labelled feature vectors, hands them to
 * ChoosePrototypes and tests the result through CMeshModel on vectors drawn from a separate seed.
 * TrainLearnName has two paths. Layout names pool their vectors by box count and train one model
 * per slot, while glyph names train a single model on the vectors of one or both extractors. A
 * left-out family is tested by switching the shared FontLibrary to that family and back, which has
 * to come after the training and held-out vectors have been generated.
 */
#include "trainer.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>

#include "glyph_samples.h"
#include "harvest.h"
#include "layout_samples.h"
#include "fonts.h"
#include "parallel.h"
#include "rng.h"

namespace learn {

namespace {

// Gives a name a fixed number for seed derivation. std::hash would not do, as its values may
// differ between library implementations; changing this function changes all data derived from it.
uint64_t NameKey(const std::string& name) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : name) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// Rounds to the nearest whole number but never below 1: 24 at 0.2 gives 5, and 3 at 0.01 gives 1.
int Scaled(int n, double scale) { return std::max(1, static_cast<int>(n * scale + 0.5)); }

// Layout vectors of `renders` drawings, by box count.
std::map<int, Dataset> MakeLayoutDatasets(Content content, uint64_t seed, int first, int renders, int threads) {
  std::vector<std::vector<LayoutVector>> per(static_cast<size_t>(renders));
  ParallelFor(renders, threads, [&](int r) {
    // `first` continues the numbering, so further rounds bring new drawings: with 500 renders,
    // round 1 uses numbers 500 to 999. The results are merged serially in render order, whatever
    // thread made them.
    const uint64_t s = plategen::DeriveSeed(seed, {static_cast<uint64_t>(first + r)});
    per[static_cast<size_t>(r)] = content == Content::RowLayout ? MakeRowLayouts(s) : MakeStrokeLayouts(s);
  });
  std::map<int, Dataset> out;
  for (const auto& vectors : per)
    for (const auto& v : vectors) {
      Dataset& d = out[v.boxes];
      // Each box has four values. The dimension must be set before Add, which copies `dim` bytes.
      d.dim = 4 * v.boxes;
      d.Add(v.label, v.values.data());
    }
  return out;
}

// Both sets must hold vectors of one length, since `to` takes over the dimension of `from`.
void Append(Dataset& to, const Dataset& from) {
  to.dim = from.dim;
  to.values.insert(to.values.end(), from.values.begin(), from.values.end());
  to.labels.insert(to.labels.end(), from.labels.begin(), from.labels.end());
}

// Too few vectors of a box count for its prototypes: vectors of one box fewer with a box
// broken in two stand in for the drawings the generator seldom gives.
void AddSplitVectors(std::map<int, Dataset>& sets, int boxes, int needed, bool row, uint64_t seed) {
  // Both references stay valid although either lookup may insert an entry: std::map does not move
  // its elements.
  Dataset& d = sets[boxes];
  d.dim = 4 * boxes;
  const Dataset& from = sets[boxes - 1];
  // Without vectors of one box fewer there is nothing to split, and the set stays short.
  if (from.size() == 0 || d.size() >= needed) return;
  plategen::Rng rng(seed);
  LayoutVector v;
  v.boxes = boxes - 1;
  while (d.size() < needed) {
    const int i = rng.Below(from.size());
    v.label = from.labels[static_cast<size_t>(i)];
    v.values.assign(from.row(i), from.row(i) + from.dim);
    const LayoutVector split = SplitLargestBox(v, row, rng.Uniform(0.3, 0.7));
    d.Add(split.label, split.values.data());
  }
}

// Too few vectors for the prototype count (the rare segment counts): copies of the
// vectors moved by a unit or two stand in for the missing drawings.
void FillUp(Dataset& d, int needed, uint64_t seed) {
  // ShareOutPrototypes never gives a label more prototypes than it has vectors, so a short set
  // would yield a model below its count. An empty set stays empty.
  if (d.size() == 0 || d.size() >= needed) return;
  plategen::Rng rng(seed);
  // Fixed before the loop, so copies are made from the original vectors only and the small shifts
  // do not pile up.
  const int have = d.size();
  std::vector<uint8_t> v(static_cast<size_t>(d.dim));
  for (int i = 0; d.size() < needed; ++i) {
    // Fetched anew each turn, and the copy is built in `v`, because Add may reallocate the storage
    // `src` points into.
    const uint8_t* src = d.row(i % have);
    for (int k = 0; k < d.dim; ++k) v[static_cast<size_t>(k)] = static_cast<uint8_t>(std::clamp(src[k] + rng.Between(-2, 2), 0, 255));
    d.Add(d.labels[static_cast<size_t>(i % have)], v.data());
  }
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// A result of 0 stands for no bar, which is what layout models get.
double RequiredAccuracy(const ModelSpec& spec) {
  if (spec.content == Content::RowLayout || spec.content == Content::StrokeLayout) return 0.0;
  return IsDigitModel(spec) ? 0.97 : 0.94;
}

// At a confused_weight of 1.5, a confused label gets 300 glyphs where the others get 200.
// Unweighted sets keep equal numbers.
int GlyphsOfLabel(const ModelSpec& spec, char label, int per_label, bool weighted) {
  if (!weighted || spec.confused_weight <= 1.0 || spec.confused_labels.find(label) == std::string::npos) return per_label;
  return static_cast<int>(per_label * spec.confused_weight + 0.5);
}

Dataset MakeGlyphDataset(const ModelSpec& spec, Extractor extractor, uint64_t seed, int per_label, int threads,
                         bool weighted) {
  // (label, index) of every glyph, label by label; a glyph's seed depends on these only.
  // Training sets (weighted) also take the camera-seen extra glyphs, numbered after the
  // drawn ones, so the drawn ones keep their seeds.
  std::vector<std::pair<char, int>> draws;
  // Remembers where each label's drawn glyphs end, so the parallel loop can tell an extra glyph
  // from its index alone. With 200 drawn and a camera_extra of 0.25, indexes 200 to 249 are the
  // extras.
  std::vector<int> drawn_of_label(256, 0);
  for (char label : spec.alphabet) {
    const int n = GlyphsOfLabel(spec, label, per_label, weighted);
    const int extra = weighted ? static_cast<int>(n * spec.shape.camera_extra + 0.5) : 0;
    drawn_of_label[static_cast<unsigned char>(label)] = n;
    for (int k = 0; k < n + extra; ++k) draws.push_back({label, k});
  }
  ModelSpec camera_spec = spec;
  camera_spec.shape.camera_share = 1.0;
  std::vector<std::vector<uint8_t>> vectors(draws.size());
  ParallelFor(static_cast<int>(draws.size()), threads, [&](int i) {
    // One runner per thread, made on first use and kept for the thread's further glyphs, so no two
    // threads share its state.
    thread_local std::unique_ptr<FeatureRunner> runner = std::make_unique<FeatureRunner>();
    const auto [label, k] = draws[static_cast<size_t>(i)];
    const uint64_t s = plategen::DeriveSeed(seed, {NameKey(spec.name), static_cast<uint64_t>(static_cast<unsigned char>(label)),
                                                   static_cast<uint64_t>(k)});
    const bool extra = k >= drawn_of_label[static_cast<unsigned char>(label)];
    GlyphSample sample = MakeGlyphSampleFromSeed(extra ? camera_spec : spec, label, s);
    // A sample that failed leaves its vector empty and is dropped below, so the dataset can be
    // smaller than the list of draws.
    if (sample.label) vectors[static_cast<size_t>(i)] = runner->Extract(spec, extractor, sample);
  });
  Dataset d;
  d.dim = spec.length;
  // Collected serially in draw order, which keeps the dataset the same for any number of threads.
  for (size_t i = 0; i < draws.size(); ++i)
    if (!vectors[i].empty()) d.Add(draws[i].first, vectors[i].data());
  return d;
}

// The share is taken of all vectors, not of the wrong ones: 3 confident errors among 200 give
// 0.015. A best label of 0 counts as no reading, not as a misread.
double ConfidentMisreads(plate::CMeshModel& model, const Dataset& data, double cutoff) {
  if (data.size() == 0) return 0.0;
  int wrong = 0;
  for (int i = 0; i < data.size(); ++i) {
    uint8_t best = 0, second = 0;
    float ratio = 1.0f;
    model.Classify(data.row(i), &best, &second, &ratio);
    if (best != 0 && static_cast<char>(best) != data.labels[static_cast<size_t>(i)] && ratio < cutoff) ++wrong;
  }
  return static_cast<double>(wrong) / data.size();
}

double ReaderCutoff(const ModelSpec& spec, Extractor extractor) {
  const std::string& n = spec.name;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  const auto starts = [&](const char* p) { return n.rfind(p, 0) == 0; };
  if (starts("rn") || starts("bh") || starts("ch")) return extractor == Extractor::B ? 0.70 : 0.75;
  if (starts("pn") || starts("dn")) return 0.75;
  return 0.80;  // region names and syllables, letters and their consonant parts
}

// Accuracies reported from this model come from CMeshModel's own classifier, not from the
// NearestPrototypeAccuracy that steers training.
plate::CMeshModel BuildModel(const PrototypeSet& set) {
  plate::CMeshModel m;
  m.Build(0, static_cast<int>(set.labels.size()), set.dim, set.labels.data(), set.values.data());
  return m;
}

// `nearest` selects the call used for layout slots; glyph models go through Classify. A returned
// label of 0 counts as an error. With empty data the result is 0 and `confusions` is left
// untouched.
double ClassifierAccuracy(plate::CMeshModel& model, const Dataset& data, std::string* confusions, bool nearest) {
  if (data.size() == 0) return 0.0;
  int right = 0;
  std::map<std::pair<char, char>, int> errors;
  for (int i = 0; i < data.size(); ++i) {
    uint8_t best = 0, second = 0;
    float ratio = 0;
    if (nearest)
      model.ClassifyNearest(data.row(i), &best, &ratio);
    else
      model.Classify(data.row(i), &best, &second, &ratio);
    const char truth = data.labels[static_cast<size_t>(i)];
    if (static_cast<char>(best) == truth)
      ++right;
    else
      ++errors[{truth, static_cast<char>(best)}];
  }
  // Lists up to five pairs as truth>read with their counts, such as "B>8 12 O>0 7", the most
  // frequent first. Equal counts keep the map's order, and a reading of 0 shows as '-'.
  if (confusions) {
    std::vector<std::pair<int, std::pair<char, char>>> list;
    for (const auto& [pair, n] : errors) list.push_back({n, pair});
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    confusions->clear();
    for (size_t i = 0; i < list.size() && i < 5; ++i) {
      if (i) *confusions += " ";
      *confusions += std::string(1, list[i].second.first) + ">" + std::string(1, list[i].second.second ? list[i].second.second : '-') +
                     " " + std::to_string(list[i].first);
    }
  }
  return static_cast<double>(right) / data.size();
}

TrainResult TrainLearnName(const std::string& name, const TrainerOptions& o) {
  TrainResult result;
  const std::vector<const ModelSpec*> specs = FindModelSpecs(name);
  // An unknown name returns a result without tables or reports.
  if (specs.empty()) return result;
  TrainOptions train;
  // The second value keeps the clustering seed apart from the layout data seed, which is derived
  // from the name alone.
  train.seed = plategen::DeriveSeed(o.seed, {NameKey(name), 0x434C5553u});
  train.threads = o.threads;

  const Content content = specs[0]->content;
  if (content == Content::RowLayout || content == Content::StrokeLayout) {
    const auto start = std::chrono::steady_clock::now();
    // The slots of a layout name share their drawings, so the first spec's sample counts and
    // alphabet serve for all of them.
    const int renders = Scaled(specs[0]->train_per_label, o.scale);
    const uint64_t train_seed = plategen::DeriveSeed(o.seed, {NameKey(name)});
    std::map<int, Dataset> train_sets = MakeLayoutDatasets(content, train_seed, 0, renders, o.threads);
    // The rare box counts: more drawings until every slot has vectors for its prototypes.
    for (int round = 1; round <= 3; ++round) {
      bool short_of = false;
      // A slot is short while it has fewer than twice as many vectors as prototypes. After three
      // extra rounds, split vectors and shifted copies have to close the gap.
      for (const auto* s : specs) short_of |= train_sets[s->length / 4].size() < 2 * s->count;
      if (!short_of) break;
      for (auto& [boxes, d] : MakeLayoutDatasets(content, train_seed, round * renders, renders, o.threads)) Append(train_sets[boxes], d);
    }
    // Counts the harvested vectors of all box counts together, so each slot reports the same
    // number.
    int harvested = 0;
    if (!o.harvest_dir.empty())
      for (const auto& v : ReadHarvestedLayouts(o.harvest_dir, name, specs[0]->alphabet)) {
        Dataset& d = train_sets[v.boxes];
        d.dim = 4 * v.boxes;
        d.Add(v.label, v.values.data());
        ++harvested;
      }
    std::map<int, Dataset> test_sets = MakeLayoutDatasets(
        content, plategen::DeriveSeed(o.test_seed, {NameKey(name)}), 0, Scaled(specs[0]->test_per_label, o.scale), o.threads);
    const bool row = content == Content::RowLayout;
    for (const auto* s : specs) {
      const int boxes = s->length / 4;
      // A single box has no smaller layout to be split from.
      if (boxes < 2) continue;
      AddSplitVectors(train_sets, boxes, 3 * s->count, row, plategen::DeriveSeed(train.seed, {static_cast<uint64_t>(boxes)}));
      AddSplitVectors(test_sets, boxes, std::max(20, s->count), row,
                      plategen::DeriveSeed(o.test_seed, {NameKey(name), static_cast<uint64_t>(boxes)}));
    }
    // The same held-out draw from the left-out family's faces alone.
    std::map<int, Dataset> left_out_sets;
    if (!o.left_out_family.empty()) {
      // The library now offers the left-out family only. If that leaves no faces, left_out_sets
      // stays empty and the slots report no left-out figures.
      plategen::FontLibrary::OnlyTrainingFamily(o.left_out_family);
      if (!plategen::FontLibrary::Instance().all_faces().empty()) {
        left_out_sets = MakeLayoutDatasets(content, plategen::DeriveSeed(o.test_seed, {NameKey(name)}), 0,
                                           Scaled(specs[0]->test_per_label, o.scale), o.threads);
        for (const auto* s : specs)
          if (s->length / 4 >= 2)
            AddSplitVectors(left_out_sets, s->length / 4, std::max(20, s->count), row,
                            plategen::DeriveSeed(o.test_seed, {NameKey(name), static_cast<uint64_t>(s->length / 4)}));
      }
      // Runs whether or not faces were found, so that later drawings are again made without the
      // family.
      plategen::FontLibrary::ExcludeTrainingFamily(o.left_out_family);
    }
    for (const auto* s : specs) {
      Dataset& d = train_sets[s->length / 4];
      d.dim = s->length;
      // The last resort, after the further drawings and the splits, for a slot still below its
      // prototype count.
      FillUp(d, s->count, plategen::DeriveSeed(train.seed, {static_cast<uint64_t>(s->slot)}));
      TrainedTable t{s, ChoosePrototypes(d, s->alphabet, s->count, train)};
      t.set.dim = s->length;
      ModelReport r;
      r.name = s->name;
      r.slot = s->slot;
      r.count = static_cast<int>(t.set.labels.size());
      r.length = s->length;
      r.train_vectors = d.size();
      r.harvested = harvested;
      plate::CMeshModel model = BuildModel(t.set);
      r.train_accuracy = ClassifierAccuracy(model, d, nullptr, true);
      const Dataset& test = test_sets[s->length / 4];
      r.test_vectors = test.size();
      r.test_accuracy = test.size() ? ClassifierAccuracy(model, test, &r.confusions, true) : 0.0;
      // Uses find, since operator[] would add an empty set for a box count that has none.
      if (const auto out = left_out_sets.find(s->length / 4); out != left_out_sets.end() && out->second.size() > 0) {
        r.left_out_vectors = out->second.size();
        r.left_out_accuracy = ClassifierAccuracy(model, out->second, nullptr, true);
      }
      r.required = RequiredAccuracy(*s);
      // Timed from the start shared by all slots, so each later slot's figure includes the earlier
      // ones.
      r.seconds = Seconds(start);
      result.tables.push_back(std::move(t));
      result.reports.push_back(r);
    }
    return result;
  }

  const ModelSpec& spec = *specs[0];
  const auto start = std::chrono::steady_clock::now();
  const int per_label = Scaled(spec.train_per_label, o.scale);
  const int test_per_label = Scaled(spec.test_per_label, o.scale);
  Dataset train_set;
  train_set.dim = spec.length;
  Dataset test_a, test_b;
  // Both extractors use the same seed, and a glyph's seed does not depend on the extractor, so one
  // model learns the same glyphs as each of the two sees them.
  if (spec.recog_a) {
    Append(train_set, MakeGlyphDataset(spec, Extractor::A, o.seed, per_label, o.threads, true));
    test_a = MakeGlyphDataset(spec, Extractor::A, o.test_seed, test_per_label, o.threads);
  }
  if (spec.recog_b) {
    Append(train_set, MakeGlyphDataset(spec, Extractor::B, o.seed, per_label, o.threads, true));
    test_b = MakeGlyphDataset(spec, Extractor::B, o.test_seed, test_per_label, o.threads);
  }
  int harvested = 0;
  if (!o.harvest_dir.empty() && (spec.takes_harvest || o.harvest_every_model)) {
    FeatureRunner runner;
    // A positive option overrides the spec's own repeat count.
    const int repeat = o.harvest_repeat > 0 ? o.harvest_repeat : spec.harvest_repeat;
    const bool own_reader = o.harvest_own_reader || spec.harvest_own_reader;
    for (GlyphSample& s : ReadHarvestedGlyphs(o.harvest_dir, name, spec.alphabet, spec.harvest_frames))
      for (Extractor e : {Extractor::A, Extractor::B}) {
        if ((e == Extractor::A && !spec.recog_a) || (e == Extractor::B && !spec.recog_b)) continue;
        // A glyph with a known reader goes to that reader's extractor only; a reader of 0 lets it
        // through to both.
        if (own_reader && s.reader != 0 && s.reader != (e == Extractor::A ? 'A' : 'B')) continue;
        const std::vector<uint8_t> v = runner.Extract(spec, e, s);
        // Repeating a vector gives it more pull on the shares and the cluster means; `harvested`
        // still counts it once.
        for (int k = 0; k < std::max(repeat, 1); ++k) train_set.Add(s.label, v.data());
        ++harvested;
      }
  }
  // Evens out the extra glyphs made for confused labels when prototypes are shared out: 300
  // vectors at weight 1.5 count as 200. With confused_prototypes set, the surplus earns prototypes
  // too.
  if (!spec.confused_prototypes) {
    train.weighted_labels = spec.confused_labels;
    train.weight = spec.confused_weight;
  }
  TrainedTable t{&spec, ChoosePrototypes(train_set, spec.alphabet, spec.count, train)};
  t.set.dim = spec.length;
  ModelReport r;
  r.name = spec.name;
  r.harvested = harvested;
  r.count = static_cast<int>(t.set.labels.size());
  r.length = spec.length;
  r.train_vectors = train_set.size();
  plate::CMeshModel model = BuildModel(t.set);
  r.train_accuracy = ClassifierAccuracy(model, train_set);
  // The joined set serves the overall figure; test_a and test_b stay separate because their
  // cut-offs may differ.
  Dataset test_all;
  test_all.dim = spec.length;
  if (spec.recog_a) {
    r.test_accuracy_a = ClassifierAccuracy(model, test_a);
    Append(test_all, test_a);
  }
  if (spec.recog_b) {
    r.test_accuracy_b = ClassifierAccuracy(model, test_b);
    Append(test_all, test_b);
  }
  r.test_vectors = test_all.size();
  r.test_accuracy = ClassifierAccuracy(model, test_all, &r.confusions);
  // Confident misreads, each extractor's vectors at its reader's cut-off.
  const auto misreads = [&](const Dataset& a, const Dataset& b) {
    const int n = a.size() + b.size();
    if (n == 0) return 0.0;
    // Weights each rate by its number of vectors: 0.02 of 100 and 0.01 of 300 give 5 / 400 =
    // 0.0125.
    return (ConfidentMisreads(model, a, ReaderCutoff(spec, Extractor::A)) * a.size() +
            ConfidentMisreads(model, b, ReaderCutoff(spec, Extractor::B)) * b.size()) /
           n;
  };
  // Only one cut-off is reported, extractor A's where the model uses A, although the misread
  // figure applies both.
  r.cutoff = ReaderCutoff(spec, spec.recog_a ? Extractor::A : Extractor::B);
  r.test_misread = misreads(test_a, test_b);
  if (!o.left_out_family.empty()) {
    // The same held-out draw, from the left-out family's faces alone.
    plategen::FontLibrary::OnlyTrainingFamily(o.left_out_family);
    const auto& fonts = plategen::FontLibrary::Instance();
    // Asks for faces of the kind this model needs, since a family may have none for digits.
    const bool usable = IsDigitModel(spec) ? !fonts.digit_faces().empty() : !fonts.all_faces().empty();
    if (usable) {
      Dataset out_a, out_b, out_all;
      out_all.dim = spec.length;
      if (spec.recog_a) {
        // Seed and count match the held-out set above, so the faces are what differs between the
        // two figures.
        out_a = MakeGlyphDataset(spec, Extractor::A, o.test_seed, test_per_label, o.threads);
        Append(out_all, out_a);
      }
      if (spec.recog_b) {
        out_b = MakeGlyphDataset(spec, Extractor::B, o.test_seed, test_per_label, o.threads);
        Append(out_all, out_b);
      }
      r.left_out_vectors = out_all.size();
      r.left_out_accuracy = ClassifierAccuracy(model, out_all);
      r.left_out_misread = misreads(out_a, out_b);
    }
    // Outside the check on purpose: the library was narrowed even if no usable face was found, and
    // must not stay so for the next model.
    plategen::FontLibrary::ExcludeTrainingFamily(o.left_out_family);
  }
  r.required = RequiredAccuracy(spec);
  r.seconds = Seconds(start);
  result.tables.push_back(std::move(t));
  result.reports.push_back(r);
  return result;
}

}  // namespace learn
