// Recogniser B alone on generated plate crops of every kind it reads (the crop the front
// end hands on, at the normalised width of the kind): time per plate on one core, and as
// counters the share of plates read whole and exactly, read wrongly (a complete text that
// differs from the truth) and left incomplete.
//
//   bench_plate_b                      the benchmarks (about 100 plates per kind)
//   bench_plate_b --rates [N] [SEED]   the per-kind table over N plates (default 500)
//   bench_plate_b --dump DIR [N]       also a picture of the debug drawings (debug level
//                                      2) of every plate not read exactly, into DIR
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "debug_canvas.h"
#include "plate/plate_recog_b.h"
#include "plate/plate_text.h"
#include "plate/recog_b_entry.h"
#include "plate/recog_b_params.h"
#include "plate_crops.h"

namespace {

using namespace recogb_test;

// exact, wrong and unread exclude one another and add up to the number of plates scored. The three
// *_right counters are independent of them: a plate read wrongly can still count for its digits or
// region.
struct Outcome {
  int exact = 0;
  int wrong = 0;
  int unread = 0;
  int digits_right = 0;
  int syllable_right = 0;
  int region_right = 0;
};

// Runs the recogniser once on a crop and returns the text as exactly 12 bytes. The buffer starts
// zeroed, so positions the recogniser does not write come back as zero bytes and take part in the
// comparison with the truth.
std::string ReadCrop(PlateCrop& crop) {
  uint8_t candidate[160];
  // The recogniser gets a copy of the candidate, so a crop that is read again, in a later
  // iteration or for a dump, starts from the same candidate bytes.
  std::memcpy(candidate, crop.candidate, sizeof(candidate));
  char text[16] = {};
  plate::RecognizePlateB(candidate, crop.rows(), nullptr, text, 0);
  return std::string(text, 12);
}

// Compares by byte position: 0 to 3 are the region, 4 to 5 and 8 to 11 the digits, 6 to 7 the
// syllable. The truth must hold at least 8 bytes, otherwise compare throws std::out_of_range.
void Score(const std::string& truth, std::string text, Outcome* o) {
  // Kept apart because the completeness check takes a writable pointer to text; the comparisons
  // below use this copy.
  const std::string read = text;
  const bool complete = plate::IsPlateTextComplete(text.data()) == 1;
  // Equality is tested first, so completeness only decides between wrong and unread.
  if (read == truth)
    ++o->exact;
  else if (complete)
    ++o->wrong;
  else
    ++o->unread;
  if (read.compare(8, 4, truth, 8, 4) == 0 && read.compare(4, 2, truth, 4, 2) == 0) ++o->digits_right;
  if (read.compare(6, 2, truth, 6, 2) == 0) ++o->syllable_right;
  if (read.compare(0, 4, truth, 0, 4) == 0) ++o->region_right;
}

// Uses the seeds seed to seed + n - 1. A crop that comes back with a negative kind is left out, so
// the result can be shorter than n and the percentages must be taken over its size.
std::vector<PlateCrop> MakeCrops(int kind, int n, uint64_t seed) {
  std::vector<PlateCrop> crops;
  for (int i = 0; i < n; ++i) {
    PlateCrop c = MakePlateCrop(kind, seed + static_cast<uint64_t>(i));
    if (c.kind >= 0) crops.push_back(std::move(c));
  }
  return crops;
}

void BM_RecogB(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  std::vector<PlateCrop> crops = MakeCrops(kind, 100, 7000);
  Outcome o;
  for (auto _ : state) {
    // Reset on each pass, so the percentages describe one pass over the crops and not a sum over
    // iterations.
    o = Outcome{};
    for (auto& crop : crops) Score(crop.truth, ReadCrop(crop), &o);
  }
  const double n = static_cast<double>(crops.size());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * crops.size()));
  state.counters["exact%"] = 100.0 * o.exact / n;
  state.counters["wrong%"] = 100.0 * o.wrong / n;
  state.counters["unread%"] = 100.0 * o.unread / n;
}

// Prints one table row per kind and then a total. A null dump_dir means no canvas is made, and the
// canvas pointer later serves as the switch for the second, drawn reading.
int Rates(int n, uint64_t seed, const char* dump_dir) {
  int count = 0;
  const int* kinds = ReadKinds(&count);
  std::unique_ptr<DebugCanvas> canvas;
  if (dump_dir) {
    std::filesystem::create_directories(dump_dir);
    canvas = std::make_unique<DebugCanvas>();
  }
  std::printf("| kind | plates | read exactly | read wrongly | left incomplete | digits | syllable | region | ms per plate |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  Outcome all;
  int all_n = 0;
  for (int k = 0; k < count; ++k) {
    const int kind = kinds[k];
    std::vector<PlateCrop> crops = MakeCrops(kind, n, seed);
    Outcome o;
    double ms = 0;
    for (size_t i = 0; i < crops.size(); ++i) {
      auto& crop = crops[i];
      const auto t0 = std::chrono::steady_clock::now();
      const std::string text = ReadCrop(crop);
      // The clock is read right after ReadCrop, so scoring and the drawn second reading stay out
      // of the time. This is elapsed time, not CPU time.
      ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      Score(crop.truth, text, &o);
      if (canvas && text != crop.truth) {
        // Read again with the drawings on.
        plate::RecogBParams().debugLevel = 2;
        canvas->Clear();
        plate::SetDebugDisplay(canvas.get());
        ReadCrop(crop);
        // The display is detached and the level lowered before the next crop, so that its timed
        // reading does not draw onto this canvas.
        plate::SetDebugDisplay(nullptr);
        plate::RecogBParams().debugLevel = 1;
        char name[256];
        // Kind 3 and index 17 give kind03_0017.png. The index counts the crops kept, so it equals
        // the seed offset only if no earlier crop was left out.
        std::snprintf(name, sizeof(name), "%s/kind%02d_%04zu.png", dump_dir, kind, i);
        canvas->Save(name);
        std::fprintf(stderr, "kind %d plate %zu: truth %s read %s\n", kind, i, Printable(crop.truth).c_str(),
                     Printable(text).c_str());
      }
    }
    // With no crops the divisor becomes 1, and the row shows zeros instead of dividing by zero.
    const double m = crops.empty() ? 1.0 : static_cast<double>(crops.size());
    std::printf("| %d | %zu | %.1f %% | %.1f %% | %.1f %% | %.1f %% | %.1f %% | %.1f %% | %.2f |\n", kind, crops.size(),
                100.0 * o.exact / m, 100.0 * o.wrong / m, 100.0 * o.unread / m, 100.0 * o.digits_right / m,
                100.0 * o.syllable_right / m, 100.0 * o.region_right / m, ms / m);
    std::fflush(stdout);
    // The total row is built from raw counts, so a kind with more crops weighs more in it.
    all.exact += o.exact;
    all.wrong += o.wrong;
    all.unread += o.unread;
    all_n += static_cast<int>(crops.size());
  }
  std::printf("| all | %d | %.1f %% | %.1f %% | %.1f %% | | | | |\n", all_n, 100.0 * all.exact / all_n,
              100.0 * all.wrong / all_n, 100.0 * all.unread / all_n);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The generator and the recogniser are set up ahead of both branches, since the table and the
  // benchmarks both make crops and read them.
  PrepareGenerator();
  plate::CreatePlateRecognizersB(1);
  if (argc >= 2 && (std::strcmp(argv[1], "--rates") == 0 || std::strcmp(argv[1], "--dump") == 0)) {
    const bool dump = std::strcmp(argv[1], "--dump") == 0;
    const char* dir = dump && argc >= 3 ? argv[2] : nullptr;
    // With --dump the directory takes argv[2], so the numbers start one place later: "--dump out
    // 50 8000" gives n = 50 and seed 8000. Without a directory, --dump prints the table and writes
    // no pictures.
    const int first_number = dump ? 3 : 2;
    const int n = argc > first_number ? std::atoi(argv[first_number]) : 500;
    const uint64_t seed = argc > first_number + 1 ? std::strtoull(argv[first_number + 1], nullptr, 10) : 9000;
    // atoi returns 0 for text that is not a number, so such a count falls back to 500, as does a
    // negative one.
    return Rates(n > 0 ? n : 500, seed, dir);
  }
  int count = 0;
  const int* kinds = ReadKinds(&count);
  // Registered at run time because the kinds come from ReadKinds; this has to happen before
  // RunSpecifiedBenchmarks. Arg carries the kind to state.range(0), and the single iteration is
  // one pass over that kind's crops.
  for (int k = 0; k < count; ++k)
    benchmark::RegisterBenchmark(("BM_RecogB/kind" + std::to_string(kinds[k])).c_str(), BM_RecogB)
        ->Arg(kinds[k])
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
