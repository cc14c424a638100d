// tarvelo-plategen: writes synthetic vehicle frames with their ground truth, or a contact
// sheet of sample plates of every kind. See tools/plategen/README.md.
#include <QImage>
#include <QString>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "contact_sheet.h"
#include "fonts.h"
#include "frame_render.h"
#include "truth_io.h"

namespace {

void Usage() {
  std::fputs(
      "usage: tarvelo-plategen --count N --out DIR [--seed S] [--size WxH | --3m] [--kind K]\n"
      "                        [--threads T] [--png]\n"
      "       tarvelo-plategen --contact-sheet FILE.png [--seed S]\n"
      "       tarvelo-plategen --faces   (the typefaces: training or held out, family, weight)\n"
      "Writes N frames (frame_000000.pgm, .txt with the ground truth, .plate with the CP949\n"
      "text) and an index truth.tsv; frame i is drawn from seed S + i.\n",
      stderr);
}

// Accepts a decimal number only when it takes up the whole string: "12x" and "" both fail. A
// number beyond the range of long long comes back as the nearest limit. *out is written even on
// failure, so callers must go by the result.
bool ParseInt(const char* s, long long* out) {
  char* end = nullptr;
  *out = std::strtoll(s, &end, 10);
  return end && *end == '\0' && end != s;
}

}  // namespace

// Returns 0 on success, 2 for arguments that cannot be used and 1 when an output cannot be
// written. The arguments are checked before any drawing starts.
int main(int argc, char** argv) {
  long long count = 0;
  long long seed = 1;
  // Stays negative when no kind is asked for; the layout check below then passes it by.
  long long kind = -1;
  // hardware_concurrency may return 0 when the number is unknown, hence the lower limit of 1.
  long long threads = std::max(1u, std::thread::hardware_concurrency());
  int width = plategen::kFrameWidth;
  int height = plategen::kFrameHeight;
  bool png = false;
  std::string out_dir;
  std::string sheet;
  bool list_faces = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    // Parsing is part of the condition: a missing or malformed value matches no branch and ends in
    // the usage text. The extra step of i skips the value just read.
    if (a == "--count" && has_value && ParseInt(argv[i + 1], &count)) {
      ++i;
    } else if (a == "--seed" && has_value && ParseInt(argv[i + 1], &seed)) {
      ++i;
    } else if (a == "--kind" && has_value && ParseInt(argv[i + 1], &kind)) {
      ++i;
    } else if (a == "--threads" && has_value && ParseInt(argv[i + 1], &threads)) {
      ++i;
    } else if (a == "--out" && has_value) {
      out_dir = argv[++i];
    } else if (a == "--contact-sheet" && has_value) {
      sheet = argv[++i];
    } else if (a == "--size" && has_value && std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2) {
      ++i;
    } else if (a == "--3m") {
      width = plategen::kFrameWidth3M;
      height = plategen::kFrameHeight3M;
    } else if (a == "--png") {
      png = true;
    } else if (a == "--faces") {
      list_faces = true;
    } else {
      Usage();
      return 2;
    }
  }
  // Comes before the checks of count and folder, so --faces works alone.
  if (list_faces) {
    plategen::EnsureGuiApplication();
    const auto& fonts = plategen::FontLibrary::Instance();
    for (int i = 0; i < fonts.face_count(); ++i) {
      const auto& f = fonts.face(i);
      std::printf("%-9s %-26s %-28s weight %.3f%s%s %s\n", f.training ? "training" : "held-out", f.family.c_str(),
                  f.name.c_str(), f.weight, f.bold ? " bold" : "", f.digits ? "" : " (digits not plate-like)",
                  f.file.c_str());
    }
    return 0;
  }
  // A contact sheet needs neither a count nor a folder; frames need both.
  if (sheet.empty() && (count <= 0 || out_dir.empty())) {
    Usage();
    return 2;
  }
  if (width < 320 || height < 240 || width > 8192 || height > 8192) {
    std::fprintf(stderr, "frame size %dx%d out of range (320x240 to 8192x8192)\n", width, height);
    return 2;
  }
  if (kind >= 0 && !plategen::FindPlateKind(static_cast<int>(kind))) {
    std::fprintf(stderr, "kind %lld has no plate layout\n", kind);
    return 2;
  }
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();  // load the fonts before the threads start

  if (!sheet.empty()) {
    if (!plategen::MakeContactSheet(static_cast<uint64_t>(seed)).save(QString::fromStdString(sheet))) {
      std::fprintf(stderr, "cannot write %s\n", sheet.c_str());
      return 1;
    }
    std::printf("contact sheet written to %s\n", sheet.c_str());
    // With a count given as well, the run goes on to write the frames.
    if (count <= 0) return 0;
  }

  std::error_code ec;
  // The error_code form does not throw. The code is not looked at here: a folder that cannot be
  // used shows up when files are written into it.
  std::filesystem::create_directories(out_dir, ec);
  plategen::FrameOptions options;
  options.width = width;
  options.height = height;
  options.kind = static_cast<int>(kind);
  // Sized in advance so that each thread fills only the elements of its own frames, without a
  // lock, and the rows come out in frame order whichever thread finishes first. The count is above
  // 0 from here on.
  std::vector<std::string> index(static_cast<size_t>(count));
  std::atomic<long long> next{0};
  std::atomic<bool> failed{false};
  const auto start = std::chrono::steady_clock::now();
  auto work = [&] {
    // The atomic counter gives each frame number to one thread. After a failure the other threads
    // finish the frame in hand and take no more.
    for (long long i = next++; i < count && !failed; i = next++) {
      char stem[32];
      std::snprintf(stem, sizeof stem, "frame_%06lld", i);
      // The seed depends on the frame number alone, not on the thread: with --seed 10 frame 3 gets
      // seed 13, however many threads run.
      const plategen::Frame f = plategen::RenderFrame(static_cast<uint64_t>(seed + i), options);
      if (!plategen::WriteFrameFiles(out_dir, stem, f, png)) failed = true;
      const auto& b = f.truth.plate_box;
      // The columns must match the header line of truth.tsv written below. The CP949 text goes in
      // as hex, as its raw bytes would not fit into a file that also holds UTF-8.
      index[static_cast<size_t>(i)] = std::string(stem) + (png ? ".png" : ".pgm") + "\t" + std::to_string(f.truth.kind) +
                                      "\t" + f.truth.text_utf8 + "\t" + plategen::HexBytes(f.truth.text_cp949) + "\t" +
                                      std::to_string(b.x0) + " " + std::to_string(b.y0) + " " + std::to_string(b.x1) +
                                      " " + std::to_string(b.y1);
    }
  };
  std::vector<std::thread> pool;
  // --threads 0 still starts one thread, and 500 starts 64.
  for (long long t = 0; t < std::clamp(threads, 1LL, 64LL); ++t) pool.emplace_back(work);
  for (auto& t : pool) t.join();
  // Read after all threads have joined. No index is written after a failure, though frames already
  // finished stay in the folder.
  if (failed) {
    std::fprintf(stderr, "cannot write the frames into %s\n", out_dir.c_str());
    return 1;
  }
  std::ofstream tsv(out_dir + "/truth.tsv", std::ios::binary);
  tsv << "image\tkind\ttext_utf8\ttext_cp949\tplate_box\n";
  for (const auto& line : index) tsv << line << "\n";
  tsv.close();  // a write error shows only once the buffer is flushed
  if (tsv.fail()) {
    std::fprintf(stderr, "cannot write %s/truth.tsv\n", out_dir.c_str());
    return 1;
  }
  // The time runs from just before the threads start, after the fonts are loaded, to the closing
  // of the index: 600 frames in 30 s are reported as 1200 a minute.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%lld frames of %dx%d written to %s in %.1f s (%.0f frames a minute)\n", count, width, height,
              out_dir.c_str(), seconds, count / seconds * 60.0);
  return 0;
}
