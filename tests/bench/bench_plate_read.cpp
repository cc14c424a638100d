// Whole plates read by the station's recogniser (RecognizePlate: the plate finder and
// both recognisers, with the second pass as the decision threads call it) on generated
// 1280 x 960 frames of every kind the generator draws, by day and by night, on seeds and
// typefaces held out of training. Per kind and light: plates found, whole plates read
// exactly, plates read wrongly (a complete text that differs from the truth: the costly
// error), plates left unread, characters read, and the thread CPU time per frame.
//
//   bench_plate_read [--frames N] [--seed S] [--kind K] [--day | --night]
//                    [--faces held-out | training | all] [--threads T]
//                    [--dump DIR] [--csv FILE] [--seeds S1,S2,...] [--debug DIR] [--swap-light]
//
// --frames is the number of frames per kind and light (default 100). --threads reads
// frames on up to four recogniser instances at once; the time per frame stays the CPU
// time of the thread that read it. --dump writes every frame read wrongly and, per kind,
// the first frames left unread into DIR (the crop around the plate, PGM, with the truth
// and the reading in its name list DIR/list.txt). --seeds reads only the frames of those
// frame seeds (the first column of the CSV). --debug reads on one thread with recogniser
// A's debug drawings on and writes the debug window of every frame not read exactly as
// DIR/<seed>.png, with each page the readers drew before clearing the window as
// DIR/<seed>_<page>.png (the digit crops, the letter area's levels, what each level read).
// --swap-light draws every frame in the other light on the same seed (the night seeds by
// day, the day seeds by night): the plate, its typeface and pose stay, so a night frame's
// loss can be set beside the same plate read by day. The rows keep the seed's light.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "debug_canvas.h"
#include "fonts.h"
#include "frame_render.h"
#include "plate/plate_front.h"
#include "plate/plate_params.h"
#include "plate/plate_text.h"
#include "plate_kinds.h"
#include "platform/text.h"
#include "support/plate_call.h"
#include "support/plate_finder_coverage.h"

namespace {

constexpr int kW = plategen::kFrameWidth;
constexpr int kH = plategen::kFrameHeight;
// The reference plate width the cameras are set to (the generator draws the narrow forms
// below 1.15 times it).
constexpr int kRefPlateWidth = 156;

double ThreadMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The byte ranges of the characters of a CP949 plate text (Hangul two bytes, digits one).
std::vector<std::pair<size_t, size_t>> CharRanges(const std::string& text) {
  std::vector<std::pair<size_t, size_t>> out;
  for (size_t i = 0; i < text.size();) {
    const size_t n = static_cast<unsigned char>(text[i]) >= 0x80 ? 2 : 1;
    out.emplace_back(i, n);
    i += n;
  }
  return out;
}

struct Tally {
  int frames = 0;
  int found = 0;
  int exact = 0;
  int wrong = 0;
  int unread = 0;
  int chars = 0;
  int chars_right = 0;
  double ms = 0;
  double worst_ms = 0;
  void Add(const Tally& o) {
    frames += o.frames;
    found += o.found;
    exact += o.exact;
    wrong += o.wrong;
    unread += o.unread;
    chars += o.chars;
    chars_right += o.chars_right;
    ms += o.ms;
    worst_ms = std::max(worst_ms, o.worst_ms);
  }
};

struct Job {
  int night;
  int kind;
  int index;
};

void Usage() {
  std::fputs(
      "usage: bench_plate_read [--frames N] [--seed S] [--kind K] [--day | --night]\n"
      "                        [--faces held-out | training | all] [--threads T] [--dump DIR] [--csv FILE]\n"
      "                        [--seeds S1,S2,...] [--debug DIR] [--swap-light]\n",
      stderr);
}

double Pct(int a, int b) { return 100.0 * a / std::max(b, 1); }

void WriteCrop(const std::string& path, const std::vector<uint8_t>& px, const plate::PixelRect& box) {
  const int x0 = std::max(0, box.x0 - 40), y0 = std::max(0, box.y0 - 30);
  const int x1 = std::min(kW, box.x1 + 40), y1 = std::min(kH, box.y1 + 30);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fprintf(f, "P5\n%d %d\n255\n", x1 - x0, y1 - y0);
  for (int y = y0; y < y1; ++y) std::fwrite(px.data() + static_cast<size_t>(y) * kW + x0, 1, static_cast<size_t>(x1 - x0), f);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 100;
  long long seed = 5000000;
  int only_kind = -1;
  int lights = 3;
  int threads = 1;
  plategen::FaceSet faces = plategen::FaceSet::HeldOut;
  std::string dump;
  std::string csv;
  std::string debug_dir;
  std::set<uint64_t> only_seeds;
  bool swap_light = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool value = i + 1 < argc;
    if (a == "--frames" && value) {
      frames = std::atoi(argv[++i]);
    } else if (a == "--seed" && value) {
      seed = std::atoll(argv[++i]);
    } else if (a == "--kind" && value) {
      only_kind = std::atoi(argv[++i]);
    } else if (a == "--day") {
      lights = 1;
    } else if (a == "--night") {
      lights = 2;
    } else if (a == "--threads" && value) {
      threads = std::clamp(std::atoi(argv[++i]), 1, plate::kMaxPlateInstances);
    } else if (a == "--faces" && value) {
      const std::string f = argv[++i];
      if (f == "held-out") {
        faces = plategen::FaceSet::HeldOut;
      } else if (f == "training") {
        faces = plategen::FaceSet::Training;
      } else if (f == "all") {
        faces = plategen::FaceSet::All;
      } else {
        Usage();
        return 2;
      }
    } else if (a == "--dump" && value) {
      dump = argv[++i];
    } else if (a == "--csv" && value) {
      csv = argv[++i];
    } else if (a == "--seeds" && value) {
      std::stringstream list(argv[++i]);
      for (std::string one; std::getline(list, one, ',');) only_seeds.insert(std::strtoull(one.c_str(), nullptr, 10));
    } else if (a == "--debug" && value) {
      debug_dir = argv[++i];
    } else if (a == "--swap-light") {
      swap_light = true;
    } else {
      Usage();
      return 2;
    }
  }
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  if (plategen::FontLibrary::Instance().faces_of(faces).empty()) {
    std::fprintf(stderr, "no typeface in the chosen set\n");
    return 2;
  }
  if (!debug_dir.empty()) {
    threads = 1;
    std::filesystem::create_directories(debug_dir);
  }
  plate::CreatePlateRecognizers(threads, kW, kH);
  plateread::DebugCanvas canvas;

  std::vector<int> kinds;
  for (const auto& k : plategen::PlateKinds())
    if (only_kind < 0 || k.kind == only_kind) kinds.push_back(k.kind);
  if (kinds.empty()) {
    std::fprintf(stderr, "no such kind\n");
    return 2;
  }
  std::vector<Job> jobs;
  for (int night = 0; night < 2; ++night)
    if (lights & (1 << night))
      for (int kind : kinds)
        for (int i = 0; i < frames; ++i) {
          const uint64_t s = static_cast<uint64_t>(seed) + static_cast<uint64_t>(night) * 1000000u +
                             static_cast<uint64_t>(kind) * 10000u + static_cast<uint64_t>(i);
          if (only_seeds.empty() || only_seeds.count(s)) jobs.push_back({night, kind, i});
        }

  std::mutex mu;
  std::map<std::pair<int, int>, Tally> tallies;
  std::map<int, int> dumped_unread;
  std::atomic<size_t> next{0};
  FILE* csv_file = csv.empty() ? nullptr : std::fopen(csv.c_str(), "w");
  if (csv_file) std::fprintf(csv_file, "seed,kind,night,face,found,result,truth,reading,read_kind,ms\n");
  FILE* list = dump.empty() ? nullptr : std::fopen((dump + "/list.txt").c_str(), "w");

  auto worker = [&](int instance) {
    tvtest::PlateCall caller(kW, kH);
    for (size_t j = next++; j < jobs.size(); j = next++) {
      const Job job = jobs[j];
      const uint64_t frame_seed = static_cast<uint64_t>(seed) + static_cast<uint64_t>(job.night) * 1000000u +
                                  static_cast<uint64_t>(job.kind) * 10000u + static_cast<uint64_t>(job.index);
      plategen::FrameOptions options;
      options.kind = job.kind;
      options.night_chance = (job.night != 0) != swap_light ? 1.0 : 0.0;
      options.faces = faces;
      plategen::Frame frame = plategen::RenderFrame(frame_seed, options);
      if (!debug_dir.empty()) {
        canvas.Clear();
        canvas.KeepPages(debug_dir + "/" + std::to_string(static_cast<unsigned long long>(frame_seed)));
        plate::SetDebugDisplay(&canvas);
        plate::RecogAParams().m_debugLevel = 2;
      }
      const double t0 = ThreadMs();
      caller.ReadImage(frame.pixels.data(), kW, kH, kRefPlateWidth, instance);
      const double ms = ThreadMs() - t0;
      if (!debug_dir.empty()) {
        plate::RecogAParams().m_debugLevel = 0;
        plate::SetDebugDisplay(nullptr);
      }

      const std::string truth = frame.truth.text_cp949;
      const std::string text = caller.text();
      // Found: the plate the recogniser reports (whichever candidate and pass it came
      // from, and however far its box reaches) stands on the drawn plate.
      const bool found = caller.info().nFound != 0 && CentreOnPlate(caller.info().rcPlate, frame.truth.plate_box);
      const bool complete = tvtest::ReadingComplete(text, truth.size());
      const bool exact = text == truth;
      int right = 0;
      const auto ranges = CharRanges(truth);
      for (const auto& [at, n] : ranges)
        if (at + n <= text.size() && text.compare(at, n, truth, at, n) == 0) ++right;

      std::lock_guard<std::mutex> lock(mu);
      Tally& t = tallies[{job.night, job.kind}];
      ++t.frames;
      t.found += found ? 1 : 0;
      t.exact += exact ? 1 : 0;
      t.wrong += (!exact && complete) ? 1 : 0;
      t.unread += (!exact && !complete) ? 1 : 0;
      t.chars += static_cast<int>(ranges.size());
      t.chars_right += right;
      t.ms += ms;
      t.worst_ms = std::max(t.worst_ms, ms);
      const char* result = exact ? "exact" : complete ? "wrong" : "unread";
      if (!debug_dir.empty() && !exact)
        canvas.Save(debug_dir + "/" + std::to_string(static_cast<unsigned long long>(frame_seed)) + ".png");
      if (csv_file)
        std::fprintf(csv_file, "%llu,%d,%d,%s,%d,%s,%s,%s,%d,%.2f\n", static_cast<unsigned long long>(frame_seed),
                     job.kind, job.night, frame.truth.face_name.c_str(), found ? 1 : 0, result,
                     platform::Cp949ToUtf8(truth).c_str(), platform::Cp949ToUtf8(text).c_str(), caller.info().pl_attr, ms);
      if (list && !exact && (complete || dumped_unread[job.kind]++ < 5)) {
        char name[96];
        std::snprintf(name, sizeof(name), "%s_k%02d_%s_%llu.pgm", result, job.kind, job.night ? "night" : "day",
                      static_cast<unsigned long long>(frame_seed));
        WriteCrop(dump + "/" + name, frame.pixels, frame.truth.plate_box);
        std::fprintf(list, "%s truth %s read %s kind %d face %s\n", name, platform::Cp949ToUtf8(truth).c_str(),
                     platform::Cp949ToUtf8(text).c_str(), caller.info().pl_attr, frame.truth.face_name.c_str());
      }
    }
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) pool.emplace_back(worker, t);
  for (auto& t : pool) t.join();
  if (csv_file) std::fclose(csv_file);
  if (list) std::fclose(list);

  std::printf("| light | kind | frames | found | read exactly | read wrongly | unread | characters | ms / frame | worst ms |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
  Tally total;
  for (int night = 0; night < 2; ++night) {
    if (!(lights & (1 << night))) continue;
    Tally all;
    auto row = [&](const char* kind, const Tally& t) {
      std::printf("| %s | %s | %d | %.1f %% | %.1f %% | %.2f %% | %.1f %% | %.1f %% | %.1f | %.1f |\n",
                  night ? "night" : "day", kind, t.frames, Pct(t.found, t.frames), Pct(t.exact, t.frames),
                  Pct(t.wrong, t.frames), Pct(t.unread, t.frames), Pct(t.chars_right, t.chars),
                  t.ms / std::max(t.frames, 1), t.worst_ms);
    };
    for (int kind : kinds) {
      const Tally& t = tallies[{night, kind}];
      row(std::to_string(kind).c_str(), t);
      all.Add(t);
    }
    row("all", all);
    total.Add(all);
  }
  if (lights == 3)
    std::printf("| both | all | %d | %.1f %% | %.1f %% | %.2f %% | %.1f %% | %.1f %% | %.1f | %.1f |\n", total.frames,
                Pct(total.found, total.frames), Pct(total.exact, total.frames), Pct(total.wrong, total.frames),
                Pct(total.unread, total.frames), Pct(total.chars_right, total.chars), total.ms / std::max(total.frames, 1),
                total.worst_ms);
  return 0;
}
