// The plate finder over generated 1280 x 960 vehicle frames of every kind the plate
// generator draws, by day and by night: how many drawn plates a candidate covers, how
// many candidates cover nothing, and the finder's time per frame on one core (thread CPU
// time of the half-size search that RecognizePlate runs first, and of a full-size
// search for comparison).
//
//   bench_plate_finder [--frames N] [--seed S] [--kind K] [--day | --night]
//                      [--full] [--held-out] [--dump DIR] [--csv FILE]
//
// --frames is the number of frames per kind and light (default 100); --held-out draws the
// plates in the typefaces held out of training (the frames of bench_plate_read on the same
// seeds); --dump writes the finder's debug pictures of every frame whose plate was missed
// into DIR.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fonts.h"
#include "frame_render.h"
#include "plate/plate_finder.h"
#include "plate/plate_front.h"
#include "plate_kinds.h"
#include "support/plate_finder_coverage.h"

namespace {

// Counts the CPU time of the calling thread, so waiting does not show, and neither would work done
// on other threads. 2 s and 500,000,000 ns give 2500 ms.
double ThreadMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Why a plate was missed: the last stage that still held it.
enum Miss { kNoHypothesis, kRejectedByChecks, kBoxOffPlate, kMissKinds };
// Indexed by Miss, so the texts must stay in the order of the enumerators.
const char* const kMissNames[kMissKinds] = {"no row of characters found",
                                              "row found, dropped by the fine constraint or the plate checks",
                                              "candidate box covers too little of the plate"};

// Tests the centre of r, not its whole area, so a box that sticks out of the plate can still
// count. The right and bottom edges are exclusive: for a plate from x = 200 to 280, a centre at
// 280 is outside.
bool Inside(const plate::PixelRect& r, const plate::PixelRect& plate_half) {
  const int cx = (r.x0 + r.x1) / 2;
  const int cy = (r.y0 + r.y1) / 2;
  return cx >= plate_half.x0 && cx < plate_half.x1 && cy >= plate_half.y0 && cy < plate_half.y1;
}

// Works backwards from the final candidates to the matches and then the hypotheses, and returns at
// the first stage that touches the plate. It reads what the latest search left in the finder, so
// that search must be a half-size one on the same frame as truth and cands.
Miss WhyMissed(const plate::CPlateFinder& f, const plate::PixelRect& truth, const plate::PLATECANDINFO* cands) {
  if (cands[0].bPresent) {
    // The list is read up to the first entry that is not present. Any overlap with the plate is
    // enough here, since the caller has already found the coverage too small.
    for (int i = 0; i < 12 && cands[i].bPresent; ++i)
      if (plate::PixelRect c = cands[i].rcPlate; PlateCoverage(c, truth) > 0) return kBoxOffPlate;
  }
  // The finder's boxes are compared in half-size coordinates, so the true box is halved: x from
  // 400 to 560 becomes 200 to 280.
  const plate::PixelRect half{truth.x0 / 2, truth.y0 / 2, truth.x1 / 2, truth.y1 / 2};
  for (int k = 0; k < plate::kPlateKindCount; ++k)
    for (int r = 0; r < f.m_matchCount[k]; ++r)
      if (Inside(f.m_match[k][r].rcBox, half)) return kRejectedByChecks;
  // A hypothesis is placed by its first character box alone. If that centre lies on the plate, a
  // row was found there and dropped later.
  for (int k = 0; k < plate::kPlateKindCount; ++k)
    for (int i = 0; i < f.m_countA[k]; ++i)
      if (Inside(f.m_hypA[static_cast<size_t>(k)][static_cast<size_t>(i)].rcChar[0], half)) return kRejectedByChecks;
  return kNoHypothesis;
}

// Totals for one pair of light and kind, and again for the sum row. The misses add up to frames -
// found. full_frames is counted separately because the full-size search is optional.
struct Tally {
  int frames = 0;
  int found = 0;
  int misses[kMissKinds] = {};
  int candidates = 0;
  int false_candidates = 0;
  double ms = 0;
  double full_ms = 0;
  int full_frames = 0;
};

void Usage() {
  std::fputs(
      "usage: bench_plate_finder [--frames N] [--seed S] [--kind K] [--day | --night] [--full]\n"
      "                          [--held-out] [--dump DIR] [--csv FILE]\n",
      stderr);
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 100;
  long long seed = 7000;
  int only_kind = -1;
  int lights = 3;  // 1 day, 2 night, 3 both
  bool full = false;
  plategen::FaceSet faces = plategen::FaceSet::Training;
  std::string dump;
  std::string csv;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option that needs a value but stands last matches no branch with "&& value", so it ends
    // in the usage text and exit code 2.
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
    } else if (a == "--full") {
      full = true;
    } else if (a == "--held-out") {
      faces = plategen::FaceSet::HeldOut;
    } else if (a == "--dump" && value) {
      dump = argv[++i];
    } else if (a == "--csv" && value) {
      csv = argv[++i];
    } else {
      Usage();
      return 2;
    }
  }
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();

  std::vector<int> kinds;
  // A kind the generator does not know leaves the list empty, which ends the run below.
  for (const auto& k : plategen::PlateKinds())
    if (only_kind < 0 || k.kind == only_kind) kinds.push_back(k.kind);
  if (kinds.empty()) {
    std::fprintf(stderr, "no such kind\n");
    return 2;
  }

  // One finder serves all frames, so its construction is not timed and its members describe the
  // most recent search.
  auto finder = std::make_unique<plate::CPlateFinder>(plategen::kFrameWidth, plategen::kFrameHeight);
  finder->m_maxCand = 5;
  finder->m_tiltMode = 0;
  std::vector<uint8_t*> rows(plategen::kFrameHeight);
  // operator[] creates a zeroed Tally on first use, so the report can also ask for a pair that had
  // no frames.
  std::map<std::pair<int, int>, Tally> tallies;  // (night, kind)
  FILE* csv_file = csv.empty() ? nullptr : std::fopen(csv.c_str(), "w");
  if (csv_file) std::fprintf(csv_file, "seed,kind,night,found,candidates,false,coverage,ms\n");

  for (int night = 0; night < 2; ++night) {
    // Night 0 tests bit 1 and night 1 tests bit 2: with lights = 2, day is skipped and night runs.
    if (!(lights & (1 << night))) continue;
    for (int kind : kinds) {
      for (int i = 0; i < frames; ++i) {
        // The seed depends on light, kind and index alone, so a frame stays the same when other
        // kinds are deselected. Seed 7000, night, kind 3, index 5 gives 1037005. More than 10000
        // frames per kind would run into the seeds of the next kind.
        const uint64_t frame_seed = static_cast<uint64_t>(seed) + static_cast<uint64_t>(night) * 1000000u +
                                    static_cast<uint64_t>(kind) * 10000u + static_cast<uint64_t>(i);
        plategen::FrameOptions options;
        options.kind = kind;
        // A chance of 1 or 0 forces the light, so that the frame belongs in the tally it is
        // counted under.
        options.night_chance = night ? 1.0 : 0.0;
        options.faces = faces;
        plategen::Frame frame = plategen::RenderFrame(frame_seed, options);
        // Each frame brings its own pixel buffer, so the row pointers must be set again before the
        // search.
        for (int y = 0; y < frame.truth.height; ++y)
          rows[static_cast<size_t>(y)] = frame.pixels.data() + static_cast<size_t>(y) * frame.truth.width;

        // Zeroed for each frame, so no entry counts as present before the finder fills it.
        plate::PLATECANDINFO cands[12] = {};
        plate::PLATESEGINFO segs[12] = {};
        const double t0 = ThreadMs();
        plate::RunPlateFinder(*finder, frame.truth.width, frame.truth.height, rows.data(), cands, segs, 1);
        const double t1 = ThreadMs();
        const FinderScore score = ScoreCandidates(cands, 12, frame.truth.plate_box);

        Tally& t = tallies[{night, kind}];
        ++t.frames;
        t.found += score.found ? 1 : 0;
        t.candidates += score.candidates;
        t.false_candidates += score.false_candidates;
        t.ms += t1 - t0;
        // Must run before the full-size search below, which uses the same finder: WhyMissed
        // expects the hypotheses of the half-size search.
        if (!score.found) ++t.misses[WhyMissed(*finder, frame.truth.plate_box, cands)];
        if (full) {
          // Separate arrays keep the half-size candidates intact for the dump message further
          // down. The full-size result is used for its time only and is not scored.
          plate::PLATECANDINFO full_cands[12] = {};
          plate::PLATESEGINFO full_segs[12] = {};
          const double f0 = ThreadMs();
          plate::RunPlateFinder(*finder, frame.truth.width, frame.truth.height, rows.data(), full_cands, full_segs, 2);
          t.full_ms += ThreadMs() - f0;
          ++t.full_frames;
        }
        // The row describes the half-size search alone, even with --full.
        if (csv_file)
          std::fprintf(csv_file, "%llu,%d,%d,%d,%d,%d,%.2f,%.2f\n", static_cast<unsigned long long>(frame_seed), kind,
                       night, score.found ? 1 : 0, score.candidates, score.false_candidates, score.best_coverage,
                       t1 - t0);
        // This search comes after the timing and writes to arrays of its own, so neither its cost
        // nor its result enters the tallies. It is half-size again, so the WhyMissed call in the
        // message sees half-size boxes even after a full-size search.
        if (!score.found && !dump.empty()) {
          // Run the search again with the debug pictures on.
          finder->m_param.m_debugLevel = 2;
          finder->m_dumpFolder = dump;
          plate::PLATECANDINFO again[12] = {};
          plate::PLATESEGINFO again_segs[12] = {};
          plate::RunPlateFinder(*finder, frame.truth.width, frame.truth.height, rows.data(), again, again_segs, 1);
          // Debug output is switched off again, so the next frame's timed search does not pay for
          // pictures.
          finder->m_param.m_debugLevel = 0;
          finder->m_dumpFolder.clear();
          std::printf("missed: seed %llu kind %d %s (%s), plate (%d,%d,%d,%d) -> dump %06llu\n",
                      static_cast<unsigned long long>(frame_seed), kind, night ? "night" : "day",
                      kMissNames[WhyMissed(*finder, frame.truth.plate_box, cands)],
                      frame.truth.plate_box.x0, frame.truth.plate_box.y0, frame.truth.plate_box.x1,
                      frame.truth.plate_box.y1, static_cast<unsigned long long>(finder->m_dumpSerial));
        }
      }
    }
  }
  if (csv_file) std::fclose(csv_file);

  std::printf("| light | kind | frames | plates found | false candidates / frame | ms / frame (half size)%s |\n",
              full ? " | ms / frame (full size)" : "");
  std::printf("|---|---|---|---|---|---|%s\n", full ? "---|" : "");
  for (int night = 0; night < 2; ++night) {
    if (!(lights & (1 << night))) continue;
    // Sums raw counts and times over the kinds; the percentage is then taken over all frames of
    // this light and is not a mean of the rows.
    Tally all;
    for (int kind : kinds) {
      const Tally& t = tallies[{night, kind}];
      // std::max(..., 1) keeps the division valid when no frame was run, as with --frames 0; the
      // row then shows zeros.
      std::printf("| %s | %d | %d | %.1f %% | %.2f | %.1f |", night ? "night" : "day", kind, t.frames,
                  100.0 * t.found / std::max(t.frames, 1), static_cast<double>(t.false_candidates) / std::max(t.frames, 1),
                  t.ms / std::max(t.frames, 1));
      if (full) std::printf(" %.1f |", t.full_ms / std::max(t.full_frames, 1));
      std::printf("\n");
      all.frames += t.frames;
      all.found += t.found;
      all.false_candidates += t.false_candidates;
      all.ms += t.ms;
      all.full_ms += t.full_ms;
      all.full_frames += t.full_frames;
    }
    std::printf("| %s | all | %d | %.2f %% | %.2f | %.1f |", night ? "night" : "day", all.frames,
                100.0 * all.found / std::max(all.frames, 1), static_cast<double>(all.false_candidates) / std::max(all.frames, 1),
                all.ms / std::max(all.frames, 1));
    if (full) std::printf(" %.1f |", all.full_ms / std::max(all.full_frames, 1));
    std::printf("\n");
  }
  std::printf("\nMissed plates by the last stage that held them:\n\n| light | kind | %s | %s | %s |\n|---|---|---|---|---|\n",
              kMissNames[0], kMissNames[1], kMissNames[2]);
  for (int night = 0; night < 2; ++night) {
    if (!(lights & (1 << night))) continue;
    for (int kind : kinds) {
      const Tally& t = tallies[{night, kind}];
      // The columns follow the order of Miss, the same order in which the heading prints
      // kMissNames.
      std::printf("| %s | %d | %d | %d | %d |\n", night ? "night" : "day", kind, t.misses[0], t.misses[1], t.misses[2]);
    }
  }
  return 0;
}
