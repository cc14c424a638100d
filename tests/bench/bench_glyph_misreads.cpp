// Confident misreads of the built-in glyph models: glyphs drawn as the trainer draws them
// (a seed of their own), classified by each recogniser's extractor and the committed
// table; a glyph is accepted when its ratio (best distance / second distance) is at most
// the cut-off the readers apply to the model, and a confident misread is an accepted glyph
// whose label is wrong.
//
//   bench_glyph_misreads [--per-label N] [--faces training | held-out] [--threads T]
//                        [--model NAME] [--family NAME] [--camera SHARE]
//
// Training faces: the faces the tables were trained on, on glyphs they never saw.
// Held-out faces: the faces the whole-plate benchmark letters its plates with (--family:
// only those of one family, as `tarvelo-plategen --faces` names it).
// --camera: that share of the glyphs is seen as the camera sees it (drawn at the frame's
// scale, blurred there and scaled up again, as GlyphShape::camera_share draws them).
// One glyph is one level of one reading; the readers vote over several levels and add
// shape rules, so the plate's error rate is not these figures.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fonts.h"
#include "model_specs.h"
#include "plate/mesh_model.h"
#include "plate/models/model_table.h"
#include "trainer.h"

namespace {

using namespace learn;

constexpr uint64_t kSeed = 0x6C1F5EED;

// The cut-off the readers apply to a model (the parameter text's PN, DN, RN, RH and HAN
// cut-offs; recogniser B reads region digits with 0.70).
float CutoffOf(const std::string& name, Extractor e) {
  if (name.rfind("pn", 0) == 0 || name.rfind("bh", 0) == 0 || name.rfind("ch", 0) == 0) return 0.75f;
  if (name.rfind("dn", 0) == 0) return 0.75f;
  if (name.rfind("rn", 0) == 0) return e == Extractor::B ? 0.70f : 0.75f;
  return 0.80f;  // rh, gh, dh (RH) and hs, hl (HAN)
}

void Usage() {
  std::fprintf(stderr,
               "usage: bench_glyph_misreads [--per-label N] [--faces training | held-out] [--threads T]\n"
               "                            [--model NAME] [--family NAME] [--camera SHARE]\n");
}

}  // namespace

int main(int argc, char** argv) {
  int per_label = 100;
  int threads = 2;
  bool held_out = false;
  std::string only;
  std::string family;
  double camera = 0.0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool value = i + 1 < argc;
    if (a == "--per-label" && value) {
      per_label = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--threads" && value) {
      threads = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--model" && value) {
      only = argv[++i];
    } else if (a == "--camera" && value) {
      camera = std::clamp(std::atof(argv[++i]), 0.0, 1.0);
    } else if (a == "--family" && value) {
      family = argv[++i];
    } else if (a == "--faces" && value) {
      const std::string f = argv[++i];
      if (f != "training" && f != "held-out") {
        Usage();
        return 2;
      }
      held_out = f == "held-out";
    } else {
      Usage();
      return 2;
    }
  }
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  if (!family.empty() && !held_out) {
    Usage();
    return 2;
  }
  if (held_out) plategen::FontLibrary::DrawFromHeldOutFaces(family);
  if (plategen::FontLibrary::Instance().all_faces().empty()) {
    std::fprintf(stderr, "no held-out face of family %s\n", family.c_str());
    return 2;
  }

  std::printf("%s faces%s%s, %d glyphs per label, %.0f %% seen at the frame's scale\n\n",
              held_out ? "held-out" : "training", family.empty() ? "" : " of ", family.c_str(), per_label, 100.0 * camera);
  std::printf("| model | reader | cut-off | glyphs | read (best label) | accepted | confident misreads | of the accepted | commonest |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  for (const auto& spec : AllModelSpecs()) {
    if (RequiredAccuracy(spec) == 0.0) continue;  // the layout sets
    if (!only.empty() && spec.name != only) continue;
    const auto* table = plate::models::FindBuiltinModelTable(spec.name, 0);
    if (!table) continue;
    const plate::models::ModelData data = plate::models::GetModelData(*table);
    plate::CMeshModel model;
    model.Build(data.value, data.count, data.length, data.labels, data.matrix);
    for (Extractor e : {Extractor::A, Extractor::B}) {
      if ((e == Extractor::A && !spec.recog_a) || (e == Extractor::B && !spec.recog_b)) continue;
      ModelSpec drawn = spec;
      drawn.shape.camera_share = camera;
      const Dataset set = MakeGlyphDataset(drawn, e, kSeed, per_label, threads);
      const float cutoff = CutoffOf(spec.name, e);
      int right = 0, accepted = 0, misreads = 0;
      std::map<std::pair<char, char>, int> pairs;
      for (int i = 0; i < set.size(); ++i) {
        uint8_t best = 0, second = 0;
        float ratio = 1.0f;
        model.Classify(set.row(i), &best, &second, &ratio);
        const char truth = set.labels[static_cast<size_t>(i)];
        const bool ok = static_cast<char>(best) == truth;
        right += ok ? 1 : 0;
        if (ratio > cutoff) continue;
        ++accepted;
        if (!ok) {
          ++misreads;
          ++pairs[{truth, static_cast<char>(best)}];
        }
      }
      std::vector<std::pair<int, std::pair<char, char>>> list;
      for (const auto& [p, n] : pairs) list.push_back({n, p});
      std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
      std::string common;
      for (size_t k = 0; k < list.size() && k < 4; ++k) {
        if (k) common += " ";
        common += std::string(1, list[k].second.first) + ">" + std::string(1, list[k].second.second) + " " +
                  std::to_string(list[k].first);
      }
      const double n = std::max(1, set.size());
      std::printf("| %s | %s | %.2f | %d | %.2f %% | %.2f %% | %.2f %% | %.2f %% | %s |\n", spec.name.c_str(),
                  e == Extractor::A ? "A" : "B", static_cast<double>(cutoff), set.size(), 100.0 * right / n,
                  100.0 * accepted / n, 100.0 * misreads / n, accepted ? 100.0 * misreads / accepted : 0.0,
                  common.c_str());
      std::fflush(stdout);
    }
  }
  return 0;
}
