// tarvelo-learn: trains the recognisers' built-in prototype models and writes them as
// the C++ tables of src/plate/models/ and as learn files. See tools/learn/README.md.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fonts.h"
#include "harvest_run.h"
#include "model_specs.h"
#include "report.h"
#include "table_writer.h"
#include "trainer.h"

namespace {

void Usage() {
  std::fputs(
      "usage: tarvelo-learn [--model NAME]... [--seed S] [--test-seed T] [--threads N]\n"
      "                     [--sources DIR] [--mesh DIR] [--report FILE] [--scale F]\n"
      "                     [--harvest DIR [--harvest-frames N] [--harvest-hangul-frames M]\n"
      "                     [--harvest-only] [--harvest-repeat K] [--harvest-every-model]\n"
      "                     [--harvest-own-reader]]\n"
      "       tarvelo-learn --samples DIR [--model NAME]... [--seed S]\n"
      "Trains every model (or the named ones, such as pn_gray.lrn or rf.lrn), prints the\n"
      "held-out accuracy table, writes <DIR>/<model>.cpp tables with --sources, learn files\n"
      "with --mesh and the accuracy table (Markdown) with --report. --samples draws sheets\n"
      "of training glyphs (DIR/<model>.png) instead of training. --harvest adds the glyphs\n"
      "and layouts harvested from the recognisers (tools/learn/harvest.h) to the drawn ones;\n"
      "--harvest-frames first makes the harvest pass into DIR (M frames a kind for region\n"
      "names, region syllables and letters), --harvest-only stops after it; --harvest-repeat\n"
      "counts each harvested glyph K times in the glyph models' training sets;\n"
      "--harvest-every-model adds them also to the models whose spec takes none;\n"
      "--harvest-own-reader runs each crop only through its own recogniser's extractor.\n",
      stderr);
}

// Strict decimal parse: strtoull must consume at least one character and stop at the terminator,
// so "12x" and an empty argument both fail. *out is written even on failure, so read it only after
// a true result.
bool ParseU64(const char* s, unsigned long long* out) {
  char* end = nullptr;
  *out = std::strtoull(s, &end, 10);
  return end && *end == '\0' && end != s;
}

// Opening truncates an existing file. If the open fails, the stream stays in its failed state
// through the write and close, so this one final test covers all three steps.
bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
  f.close();  // a write error shows only once the buffer is flushed
  return !f.fail();
}

}  // namespace

// Parses options, checks them, optionally runs the harvest pass, then either draws sample sheets
// or trains. Returns 2 for unusable arguments, 1 when an output cannot be written or a model
// misses its accuracy bar, and 0 otherwise.
int main(int argc, char** argv) {
  learn::TrainerOptions options;
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of one thread.
  options.threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::string> names;
  std::string sources, mesh, report, samples, exclude_family;
  int harvest_frames = 0;
  bool harvest_only = false;
  int hangul_frames = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Guards every read of argv[i + 1]. A value option given last matches no branch and ends in
    // the usage text.
    const bool has_value = i + 1 < argc;
    unsigned long long v = 0;
    if (a == "--model" && has_value) {
      names.push_back(argv[++i]);
    } else if (a == "--seed" && has_value && ParseU64(argv[i + 1], &v)) {
      // Numeric options parse the next argument before stepping over it; a malformed number makes
      // the condition false, and the chain falls through to the usage branch.
      options.seed = v;
      ++i;
    } else if (a == "--test-seed" && has_value && ParseU64(argv[i + 1], &v)) {
      options.test_seed = v;
      ++i;
    } else if (a == "--threads" && has_value && ParseU64(argv[i + 1], &v)) {
      // Clamped while still 64 bits wide, so a huge value cannot wrap in the cast: 0 becomes 1 and
      // 1000 becomes 64.
      options.threads = static_cast<int>(std::clamp(v, 1ULL, 64ULL));
      ++i;
    } else if (a == "--scale" && has_value) {
      options.scale = std::atof(argv[++i]);
      // atof gives 0 for text that is no number, which this rejects. The negated form also rejects
      // NaN, for which both comparisons are false.
      if (!(options.scale > 0 && options.scale <= 10)) {
        Usage();
        return 2;
      }
    } else if (a == "--sources" && has_value) {
      sources = argv[++i];
    } else if (a == "--mesh" && has_value) {
      mesh = argv[++i];
    } else if (a == "--harvest" && has_value) {
      options.harvest_dir = argv[++i];
    } else if (a == "--harvest-frames" && has_value && ParseU64(argv[i + 1], &v)) {
      harvest_frames = static_cast<int>(std::min(v, 100000ULL));
      ++i;
    } else if (a == "--harvest-hangul-frames" && has_value && ParseU64(argv[i + 1], &v)) {
      hangul_frames = static_cast<int>(std::min(v, 9000ULL));
      ++i;
    } else if (a == "--harvest-repeat" && has_value && ParseU64(argv[i + 1], &v)) {
      options.harvest_repeat = static_cast<int>(std::clamp(v, 1ULL, 20ULL));  // over the specs'
      ++i;
    } else if (a == "--harvest-every-model") {
      options.harvest_every_model = true;
    } else if (a == "--harvest-own-reader") {
      options.harvest_own_reader = true;
    } else if (a == "--harvest-only") {
      harvest_only = true;
    } else if (a == "--exclude-family" && has_value) {
      exclude_family = argv[++i];
    } else if (a == "--samples" && has_value) {
      samples = argv[++i];
    } else if (a == "--report" && has_value) {
      report = argv[++i];
    } else {
      Usage();
      return 2;
    }
  }
  // Tested after the loop, so the order of the options does not matter and a given seed is also
  // compared with the other one's default.
  if (options.seed == options.test_seed) {
    std::fputs("the held-out seed must differ from the training seed\n", stderr);
    return 2;
  }
  // Layout sets have one spec per slot under a shared name (rf.lrn has eight), so names are
  // collected once each, in spec order. Training below goes by name and handles all slots
  // together.
  if (names.empty()) {
    for (const auto& s : learn::AllModelSpecs())
      if (std::find(names.begin(), names.end(), s.name) == names.end()) names.push_back(s.name);
  }
  // Checking every name here makes a typo fail before the long harvest and training steps. The
  // sample branch also relies on it when it takes element 0 of the lookup.
  for (const auto& n : names)
    if (learn::FindModelSpecs(n).empty()) {
      std::fprintf(stderr, "no model named %s\n", n.c_str());
      return 2;
    }
  // Only the directory options are created; the folder of the --report file must already exist.
  for (const auto& dir : {sources, mesh, samples})
    if (!dir.empty()) std::filesystem::create_directories(dir);

  // Qt's font classes need a QGuiApplication, so this call stays ahead of the first use of the
  // font library.
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  // Either count starts a pass. With both at 0, a --harvest directory is only passed on to the
  // trainer through the options.
  if (harvest_frames > 0 || hangul_frames > 0) {
    if (options.harvest_dir.empty()) {
      std::fputs("--harvest-frames and --harvest-hangul-frames need --harvest DIR\n", stderr);
      return 2;
    }
    learn::HarvestOptions h;
    h.dir = options.harvest_dir;
    h.frames_per_kind = harvest_frames;
    h.hangul_frames_per_kind = hangul_frames;
    // The pass uses at most four threads whatever --threads says: 16 gives 4, 2 stays 2.
    h.threads = std::min(options.threads, 4);
    std::fprintf(stderr, "harvest pass: %d frames per kind into %s ...\n", harvest_frames, h.dir.c_str());
    const learn::HarvestCounts c = learn::RunHarvest(h);
    std::fprintf(stderr,
                 "harvest pass: %d frames, %d plates placed, %d glyphs (digits %d, region names %d, first "
                 "syllables %d, region syllables %d, letters %d)\n",
                 c.frames, c.plates_used, c.glyphs, c.by_field[0], c.by_field[1], c.by_field[2], c.by_field[3],
                 c.by_field[4]);
  }
  if (harvest_only) return 0;
  if (!exclude_family.empty()) {
    // Comes after the harvest pass, so the exclusion does not apply to it, but before sheets are
    // drawn or models trained. The options carry the name on to the trainer and the report tables.
    plategen::FontLibrary::ExcludeTrainingFamily(exclude_family);
    options.left_out_family = exclude_family;
  }
  if (!samples.empty()) {
    for (const auto& name : names) {
      // Element 0 is enough: names with several specs are the layout sets, which the next line
      // skips because their samples are boxes, not glyph images.
      const auto* spec = learn::FindModelSpecs(name)[0];
      if (spec->content == learn::Content::RowLayout || spec->content == learn::Content::StrokeLayout) continue;
      // Cuts the name at its first dot: pn_gray.lrn is drawn to pn_gray.png.
      const std::string path = samples + "/" + name.substr(0, name.find('.')) + ".png";
      if (!learn::SampleSheet(*spec, options.seed, 12).save(QString::fromStdString(path))) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
      }
    }
    return 0;
  }
  const auto start = std::chrono::steady_clock::now();
  std::vector<learn::ModelReport> reports;
  bool ok = true;
  for (const auto& name : names) {
    std::fprintf(stderr, "training %s ...\n", name.c_str());
    // One call trains every slot of the name, so the result can hold several reports and tables.
    const learn::TrainResult r = learn::TrainLearnName(name, options);
    for (const auto& rep : r.reports) {
      std::fprintf(stderr, "  %s slot %d: %d x %d, train %.4f, held-out %.4f (%.0f s); errors %s\n", rep.name.c_str(),
                   rep.slot, rep.count, rep.length, rep.train_accuracy, rep.test_accuracy, rep.seconds, rep.confusions.c_str());
      reports.push_back(rep);
    }
    // All tables of a name share one source file, so the first table's spec names it; the rf.lrn
    // slots all go into rf_layout.cpp. A failed write only clears ok, so the remaining models are
    // still trained and reported.
    if (!sources.empty() && !WriteFile(sources + "/" + r.tables[0].spec->file, learn::TableSource(r.tables, options.seed))) {
      std::fprintf(stderr, "cannot write into %s\n", sources.c_str());
      ok = false;
    }
    if (!mesh.empty() && !WriteFile(mesh + "/" + name, learn::MeshFile(r.tables))) {
      std::fprintf(stderr, "cannot write into %s\n", mesh.c_str());
      ok = false;
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::string table = learn::AccuracyTable(reports, options);
  table += learn::ConfidenceTable(reports, options);
  // The tables go to stdout while progress and errors go to stderr, so redirecting stdout keeps
  // the results apart.
  std::fputs(table.c_str(), stdout);
  std::printf("\ntrained %zu models in %.0f s\n", reports.size(), seconds);
  if (!report.empty() && !WriteFile(report, table)) {
    std::fprintf(stderr, "cannot write %s\n", report.c_str());
    ok = false;
  }
  bool passed = true;
  // Looks at the reports only after all files are written: a model below its bar changes the exit
  // code but does not hold back its tables.
  for (const auto& r : reports) passed &= r.passed();
  if (!passed) std::fputs("some models are below their accuracy bar\n", stderr);
  return ok && passed ? 0 : 1;
}
