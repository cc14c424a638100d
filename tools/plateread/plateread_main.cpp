// tarvelo-plateread: recogniser A alone on generated plate crops of every drawn kind, with
// the read rate per kind and field and the time per plate; --debug writes the readers'
// debug window of every misread plate as a picture.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "candidate_crop.h"
#include "debug_canvas.h"
#include "fonts.h"
#include "plate/plate_params.h"
#include "plate/recog_a_read.h"
#include "plate_kinds.h"
#include "platform/text.h"

namespace {

// Sums for one drawn kind, from which the table's percentages are made. A plate is wrong when its
// reading is complete but differs from the expected text, and unread when the reading is
// incomplete.
struct KindTally {
  int frames = 0;
  int exact = 0;
  int wrong = 0;
  int unread = 0;
  int region = 0;
  int class_digits = 0;
  int letter = 0;
  int serial = 0;
  double ms = 0.0;
  uint32_t finder_kinds = 0;  // bit k: a plate was handed over as kind k
};

// Lists the set bits in rising order: bits 3 and 9 give "3, 9", and no bits give an empty string.
std::string KindList(uint32_t bits) {
  std::string out;
  for (int k = 0; k < 32; ++k)
    if (bits & (1u << k)) out += (out.empty() ? "" : ", ") + std::to_string(k);
  return out;
}

void Usage() {
  std::fprintf(stderr,
               "usage: tarvelo-plateread [--count N] [--seed S] [--kind K] [--gentle] [--threads T]\n"
               "                         [--debug DIR] [--debug-level L] [--report FILE]\n");
}

// The factor 100.0 makes the division floating-point, so 3 of 8 gives 37.5; a zero total gives 0.
double Pct(int a, int b) { return b ? 100.0 * a / b : 0.0; }

}  // namespace

// Returns 2 for an unknown option and 1 when the report cannot be written. Misread plates do not
// change the exit code.
int main(int argc, char** argv) {
  int count = 200;
  uint64_t seed = 1000;
  int only_kind = -1;
  bool gentle = false;
  // hardware_concurrency may return 0 when the number is unknown, hence the lower bound of one
  // thread.
  int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::string debug_dir;
  int debug_level = 2;
  std::string report;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Steps i past the value it returns. An option at the end of the line gets an empty string,
    // which the number options read as 0.
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--count") count = std::atoi(next());
    else if (a == "--seed") seed = std::strtoull(next(), nullptr, 10);
    else if (a == "--kind") only_kind = std::atoi(next());
    else if (a == "--gentle") gentle = true;
    else if (a == "--threads") threads = std::max(1, std::atoi(next()));
    else if (a == "--debug") debug_dir = next();
    else if (a == "--debug-level") debug_level = std::atoi(next());
    else if (a == "--report") report = next();
    else {
      Usage();
      return 2;
    }
  }
  // Both are set up on the main thread before any worker starts to render.
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  if (!debug_dir.empty()) {
    // The canvas, the debug display and the debug level are shared by the whole process, so only
    // one plate may be read at a time.
    threads = 1;
    std::filesystem::create_directories(debug_dir);
  }

  // One recogniser per thread; the set-ups run before any reading.
  std::vector<std::unique_ptr<plate::CPlateRecogA>> recognisers;
  for (int t = 0; t < threads; ++t) {
    recognisers.push_back(std::make_unique<plate::CPlateRecogA>());
    recognisers.back()->SetUp();
  }
  plateread::DebugCanvas canvas;

  const plateread::CropOptions options = gentle ? plateread::CropOptions::Gentle() : plateread::CropOptions{};
  std::vector<int> kinds;
  for (const auto& k : plategen::PlateKinds())
    if (only_kind < 0 || k.kind == only_kind) kinds.push_back(k.kind);

  // One tally for each entry of kinds, at the same index. The vector is not resized afterwards, so
  // workers can hold references into it.
  std::vector<KindTally> tallies(kinds.size());
  std::mutex mutex;
  for (size_t ki = 0; ki < kinds.size(); ++ki) {
    const int kind = kinds[ki];
    // The workers draw plate numbers from this counter, and the seed depends only on the number.
    // The same plates are therefore read whatever the thread count, though their order may differ.
    std::atomic<int> next_index{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
      pool.emplace_back([&, t]() {
        plate::CPlateRecogA& recog = *recognisers[static_cast<size_t>(t)];
        for (;;) {
          const int i = next_index.fetch_add(1);
          if (i >= count) return;
          plateread::CandidateCrop crop;
          // A seed that yields no candidate is skipped without a replacement, so the percentages
          // are taken over the crops made, which can be fewer than count.
          if (!plateread::MakeCandidateCrop(seed + static_cast<uint64_t>(i), kind, options, &crop)) continue;
          if (!debug_dir.empty()) {
            canvas.Clear();
            plate::SetDebugDisplay(&canvas);
            plate::RecogAParams().m_debugLevel = debug_level;
          }
          const plateread::ReadOutcome o = plateread::ReadWithRecogA(recog, crop);
          if (!debug_dir.empty()) {
            // The level and the display are put back before the picture is saved, so the canvas
            // receives only this plate's reading.
            plate::RecogAParams().m_debugLevel = 0;
            plate::SetDebugDisplay(nullptr);
            if (!o.exact) {
              char name[64];
              // The file carries the plate number, not the seed: kind 9, number 12 becomes
              // kind09_000012.png, and with the default start of 1000 its seed is 1012.
              std::snprintf(name, sizeof(name), "/kind%02d_%06d.png", kind, i);
              canvas.Save(debug_dir + name);
              std::printf("kind %d seed %llu: read '%s' expected '%s'\n", kind,
                          static_cast<unsigned long long>(seed + static_cast<uint64_t>(i)),
                          platform::Cp949ToUtf8(o.text).c_str(), platform::Cp949ToUtf8(crop.expected).c_str());
            }
          }
          // Locked only for the sums, so rendering and reading run in parallel.
          std::lock_guard<std::mutex> lock(mutex);
          KindTally& tally = tallies[ki];
          ++tally.frames;
          tally.exact += o.exact;
          tally.wrong += (o.complete && !o.exact);
          tally.unread += !o.complete;
          tally.region += o.region;
          tally.class_digits += o.class_digits;
          tally.letter += o.letter;
          tally.serial += o.serial;
          tally.ms += o.milliseconds;
          // The mask keeps the shift within 32 bits. The crop's own record still has the kind from
          // before the reading.
          tally.finder_kinds |= 1u << (crop.candidate.pl_attr & 31);
        }
      });
    // The workers refer to this pass's counter and kind, so they must end before the next kind
    // begins. After the join the tallies can be read without the lock.
    for (auto& th : pool) th.join();
  }

  std::string table =
      "| drawn kind | finder kind | plates | whole text | wrong | unread | region | class digits | letter | serial | ms per plate |\n"
      "|---|---|---|---|---|---|---|---|---|---|---|\n";
  // The last row is worked out from summed counts, so a kind weighs by its plates: 180 of 200 and
  // 60 of 100 give 80 %, not the 75 % mean of the two rates.
  KindTally all;
  for (size_t ki = 0; ki < kinds.size(); ++ki) {
    const KindTally& t = tallies[ki];
    char line[256];
    std::snprintf(line, sizeof(line), "| %d | %s | %d | %.1f %% | %.1f %% | %.1f %% | %.1f %% | %.1f %% | %.1f %% | %.1f %% | %.2f |\n",
                  kinds[ki], KindList(t.finder_kinds).c_str(), t.frames, Pct(t.exact, t.frames), Pct(t.wrong, t.frames),
                  Pct(t.unread, t.frames), Pct(t.region, t.frames), Pct(t.class_digits, t.frames),
                  Pct(t.letter, t.frames), Pct(t.serial, t.frames), t.frames ? t.ms / t.frames : 0.0);
    table += line;
    all.frames += t.frames;
    all.exact += t.exact;
    all.wrong += t.wrong;
    all.unread += t.unread;
    all.region += t.region;
    all.class_digits += t.class_digits;
    all.letter += t.letter;
    all.serial += t.serial;
    all.ms += t.ms;
  }
  char line[256];
  std::snprintf(line, sizeof(line), "| all | | %d | %.1f %% | %.1f %% | %.1f %% | %.1f %% | %.1f %% | %.1f %% | %.1f %% | %.2f |\n",
                all.frames, Pct(all.exact, all.frames), Pct(all.wrong, all.frames), Pct(all.unread, all.frames),
                Pct(all.region, all.frames), Pct(all.class_digits, all.frames), Pct(all.letter, all.frames),
                Pct(all.serial, all.frames), all.frames ? all.ms / all.frames : 0.0);
  table += line;
  // Printed before the report is opened, so the table is shown even when the file fails.
  std::fputs(table.c_str(), stdout);
  if (!report.empty()) {
    FILE* f = std::fopen(report.c_str(), "w");
    if (!f) {
      std::perror(report.c_str());
      return 1;
    }
    std::fputs(table.c_str(), f);
    // Buffered output may reach the disk only on closing, so a full disk can show up first here.
    if (std::fclose(f) != 0) {
      std::perror(report.c_str());
      return 1;
    }
  }
  return 0;
}
