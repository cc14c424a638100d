/*
 * Renders plates with known content, lets the recogniser read them, and saves the glyph crops it
 * cut on the way, each labelled from the known content and not from what was read. Worker threads
 * take jobs from a shared counter, each with its own recogniser instance and buffers. During
 * RecognizePlate the Collect callback copies crops into the worker's list; once the frame has been
 * read, the list is filtered, labelled by TruthLabel and written to the model folders. Names carry
 * the frame's seed, so they do not depend on which thread did the work.
 */
#include "harvest_run.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "feature_runner.h"
#include "frame_render.h"
#include "model_specs.h"
#include "plate/model_loaders.h"
#include "plate/code_tables.h"
#include "plate/glyph_tap.h"
#include "plate/plate_front.h"
#include "plate_kinds.h"

namespace learn {

namespace {

constexpr int kW = plategen::kFrameWidth;
constexpr int kH = plategen::kFrameHeight;

// One glyph as the tap reported it, with its own copy of the pixels, because labelling and writing
// wait until the whole frame has been read.
struct Tapped {
  plate::GlyphField field;
  char reader;
  int kind;
  int index;
  int count;
  int width;
  int height;
  std::vector<uint8_t> grey;
  std::vector<uint8_t> binary;
};

void Collect(void* context, const plate::GlyphTap& g) {
  if (g.width <= 0 || g.height <= 0 || g.width > 400 || g.height > 400) return;
  // The values follow the order in which Tapped declares its fields, so the two have to change
  // together.
  Tapped t{g.field, g.reader, g.kind, g.index, g.count, g.width, g.height, {}, {}};
  t.grey.resize(static_cast<size_t>(g.width) * g.height);
  t.binary.resize(t.grey.size());
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) {
      t.grey[static_cast<size_t>(y) * g.width + x] = g.grey[y][x];
      // Any nonzero value becomes 255, the stroke level of the binary crops.
      t.binary[static_cast<size_t>(y) * g.width + x] = g.binary[y][x] ? 255 : 0;
    }
  static_cast<std::vector<Tapped>*>(context)->push_back(std::move(t));
}

bool WritePgm(const std::string& path, int w, int h, const std::vector<uint8_t>& px) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P5\n%d %d\n255\n", w, h);
  const bool ok = std::fwrite(px.data(), 1, px.size(), f) == px.size();
  // fclose stands first so that the file is closed even after a short write; its result also
  // reports data that could not be flushed.
  return std::fclose(f) == 0 && ok;
}

// The digits of the truth in the order a reader's row of `count` digits holds them.
std::string RowDigits(const plategen::PlateContent& c, int count) {
  // The count tells which digits the row holds: class digits "56" and serial "1234" give "561234"
  // for a row of 6. A count that does not match the class digits gives an empty string, and the
  // glyph gets no label.
  if (count == 4) return c.serial;
  if (count == 6 && c.class_digits.size() == 2) return c.class_digits + c.serial;
  if (count == 7 && c.class_digits.size() == 3) return c.class_digits + c.serial;
  return {};
}

// The region syllable codes of a region name code ("" when the code names no region).
std::string RegionSyllableCodes(char region) {
  // Zero is tested first because strchr would find it as the string's terminator.
  if (!region || !std::strchr(plate::kRegionNameLabels, region)) return {};
  // The buffer goes in with the code and comes back with the name, two bytes a syllable, so
  // syllable k stands at bytes 2k and 2k + 1. The loops find the code whose syllable has the same
  // two bytes.
  char name[8] = {region};
  plate::RegionCodeToName(name);
  std::string codes;
  for (int k = 0; k < 2; ++k)
    for (const char* c = plate::kRegionSyllableLabels; *c; ++c) {
      char syllable[4] = {*c};
      plate::RegionCodeToSyllable(syllable);
      if (syllable[0] == name[2 * k] && syllable[1] == name[2 * k + 1]) {
        codes.push_back(*c);
        break;
      }
    }
  // Either both syllables or none, so that callers may index 0 and 1 once the string is not empty.
  return codes.size() == 2 ? codes : std::string{};
}

// The truth's label of a tapped glyph and the model folders it goes to (label 0: none).
char TruthLabel(const Tapped& t, const plategen::PlateContent& c, const char* const** models) {
  // Each folder list ends in a null pointer, which stops the loop that writes the files.
  static const char* const kWide[] = {"pn_gray", "pn0", nullptr};
  static const char* const kNarrow[] = {"dn_gray", "dn0", nullptr};
  static const char* const kName[] = {"rh_gray", nullptr};
  static const char* const kFirst[] = {"gh_gray", nullptr};
  static const char* const kSyllable[] = {"dh_gray", nullptr};
  static const char* const kLetter[] = {"hl_gray", nullptr};
  switch (t.field) {
    case plate::GlyphField::kDigit: {
      const std::string digits = RowDigits(c, t.count);
      // A row whose length or index does not match the truth yields no label, since its digits
      // cannot be matched to places.
      if (digits.empty() || t.index < 0 || t.index >= static_cast<int>(digits.size())) return 0;
      *models = t.reader == 'A' && t.kind == 12 ? kNarrow : kWide;
      return digits[static_cast<size_t>(t.index)];
    }
    case plate::GlyphField::kRegionName:
      *models = kName;
      return RegionSyllableCodes(c.region).empty() ? 0 : c.region;
    case plate::GlyphField::kFirstSyllable:
    case plate::GlyphField::kRegionSyllable: {
      const std::string codes = RegionSyllableCodes(c.region);
      const int at = t.field == plate::GlyphField::kFirstSyllable ? 0 : t.index;
      if (codes.empty() || at < 0 || at > 1) return 0;
      *models = t.field == plate::GlyphField::kFirstSyllable ? kFirst : kSyllable;
      return codes[static_cast<size_t>(at)];
    }
    case plate::GlyphField::kLetter:
      *models = kLetter;
      return c.letter && std::strchr(plate::kUsageLetterCodes, c.letter) ? c.letter : 0;
  }
  return 0;
}

}  // namespace

HarvestCounts RunHarvest(const HarvestOptions& o) {
  HarvestCounts counts;
  // Each worker uses its number as the recogniser instance, so there can be no more threads than
  // instances.
  const int threads = std::clamp(o.threads, 1, plate::kMaxPlateInstances);
  const int hangul_frames = o.hangul_frames_per_kind > 0 ? o.hangul_frames_per_kind : o.frames_per_kind;
  // Every model folder the pass writes is emptied, so a folder always holds one pass.
  const char* const kModels[] = {"pn_gray", "pn0", "dn_gray", "dn0", "rh_gray", "gh_gray", "dh_gray", "hl_gray"};
  for (const char* m : kModels) {
    // Applies to all the folders even when o.kinds limits the run to a few kinds.
    std::filesystem::remove_all(o.dir + "/" + m);
    std::filesystem::create_directories(o.dir + "/" + m);
  }
  // The instances are created before a worker starts, because each worker passes its own to
  // RecognizePlate.
  plate::CreatePlateRecognizers(threads, kW, kH);
  struct Job {
    int kind;
    int index;
  };
  std::vector<Job> jobs;
  for (const auto& k : plategen::PlateKinds()) {
    if (!o.kinds.empty() && std::find(o.kinds.begin(), o.kinds.end(), k.kind) == o.kinds.end()) continue;
    // Runs to the larger of the two limits, and the glyph loop applies the limit of each field.
    // With 100 digit frames and 300 for the other fields, 300 frames are rendered a kind and
    // digits are kept from the first 100.
    for (int i = 0; i < std::max(o.frames_per_kind, hangul_frames); ++i) jobs.push_back({k.kind, i});
  }
  std::atomic<size_t> next{0};
  std::mutex mu;

  auto worker = [&](int instance) {
    std::vector<uint8_t> work(static_cast<size_t>(kW) * kH), box(static_cast<size_t>(kW + 401) * (kH + 401)),
        plate_img(600 * 600), window(700 * 700);
    std::vector<uint8_t*> src_rows(kH), work_rows(kH), box_rows(kH + 401), plate_rows(600), window_rows(700);
    for (int y = 0; y < kH; ++y) work_rows[static_cast<size_t>(y)] = work.data() + static_cast<size_t>(y) * kW;
    for (int y = 0; y < kH + 401; ++y) box_rows[static_cast<size_t>(y)] = box.data() + static_cast<size_t>(y) * (kW + 401);
    for (int y = 0; y < 600; ++y) plate_rows[static_cast<size_t>(y)] = plate_img.data() + y * 600;
    // Each row pointer starts 100 bytes into its row, and ppWindow below starts at row 100, so the
    // window can be indexed from -100 to 599 both ways.
    for (int r = 0; r < 700; ++r) window_rows[static_cast<size_t>(r)] = window.data() + r * 700 + 100;
    std::vector<Tapped> tapped;
    FeatureRunner runner;
    const ModelSpec& letter_spec = *FindModelSpecs("hl_gray.lrn").at(0);
    const std::unique_ptr<plate::CMeshModel> letter_model = plate::LoadModel("hl_gray.lrn", 0);
    // A letter stage's crop is kept when the tree's letter table takes the truth's letter
    // for its best or second label: the other crops are mostly no letter at all (a bar,
    // a digit, two strokes of a broken letter), which the truth's label would teach the
    // table to read as a letter.
    const auto letter_near_truth = [&](const Tapped& t, char label) {
      // The crop is packed without spare pixels, so it is copied into images with row tables,
      // which the extractors take. The extractor follows the reader that cut the crop.
      GlyphSample s;
      s.grey.Reset(t.width, t.height);
      s.binary.Reset(t.width, t.height);
      for (int y = 0; y < t.height; ++y) {
        std::copy_n(t.grey.data() + static_cast<size_t>(y) * t.width, t.width, s.grey.row(y));
        std::copy_n(t.binary.data() + static_cast<size_t>(y) * t.width, t.width, s.binary.row(y));
      }
      const std::vector<uint8_t> v = runner.Extract(letter_spec, t.reader == 'A' ? Extractor::A : Extractor::B, s);
      uint8_t best = 0, second = 0;
      float distance = 0, ratio = 1;
      letter_model->ClassifyEuclid(v.data(), &best, &second, &distance, &ratio);
      return best == static_cast<uint8_t>(label) || second == static_cast<uint8_t>(label);
    };
    plate::SetGlyphTap(&Collect, &tapped);
    for (size_t j = next++; j < jobs.size(); j = next++) {
      const Job job = jobs[j];
      // Kind 3, index 42 gives o.seed + 30042. Seeds stay distinct between kinds as long as the
      // index is below 10,000.
      const uint64_t seed = o.seed + static_cast<uint64_t>(job.kind) * 10000u + static_cast<uint64_t>(job.index);
      plategen::FrameOptions fo;
      fo.kind = job.kind;
      fo.faces = plategen::FaceSet::Training;
      // The content has a stream of its own and is fixed before rendering, so the same values are
      // drawn on the plate and later used as truth.
      plategen::Rng content_rng(plategen::DeriveSeed(seed, {0x4856u}));
      fo.content = plategen::RandomContent(job.kind, content_rng);
      plategen::Frame frame = plategen::RenderFrame(seed, fo);
      for (int y = 0; y < kH; ++y) src_rows[static_cast<size_t>(y)] = frame.pixels.data() + static_cast<size_t>(y) * kW;
      plate::PLATEIMAGEINFO info{};
      info.nWidth = kW;
      info.nHeight = kH;
      info.nRefPlateWidth = 156;
      info.rcSearch = {0, 0, kW, kH};
      info.ppSource = src_rows.data();
      info.ppPlateBox = box_rows.data();
      info.ppPlateImage = plate_rows.data();
      info.ppWork = work_rows.data();
      info.ppWindow = window_rows.data() + 100;
      info.pl_attr = -1;
      // Has to happen before each read, or glyphs of the last frame would be labelled with this
      // frame's truth.
      tapped.clear();
      plate::RecognizePlate(&info, 2, 5, 0, 0.0f, 1, 0, instance);

      // The glyphs count when the readers placed the serial: at least three of its four
      // digits read right (so the rows were cut where the digits stand).
      const std::string& truth = frame.truth.text_cp949;
      // A text of 13 bytes has its serial at bytes 9 to 12, a text of another length at 8 to 11.
      const size_t serial_at = truth.size() == 13 ? 9 : 8;
      int serial_right = 0;
      for (size_t k = 0; k < 4; ++k)
        if (serial_at + k < 16 && info.szPlateText[serial_at + k] == truth[serial_at + k]) ++serial_right;
      int written = 0;
      int by_field[kGlyphFields] = {};
      if (serial_right >= 3) {
        int n = 0;
        int m_digits = 0;
        for (const Tapped& t : tapped) {
          const char* const* models = nullptr;
          const char label = TruthLabel(t, *fo.content, &models);
          if (!label || !models) continue;
          const bool digit = t.field == plate::GlyphField::kDigit;
          if (job.index >= (digit ? o.frames_per_kind : hangul_frames)) continue;
          // Slivers are no glyph of the plate (a letter stage's stray blob).
          if (t.field != plate::GlyphField::kDigit && (t.width < 4 || t.height < 8)) continue;
          if (t.field == plate::GlyphField::kLetter && !letter_near_truth(t, label)) continue;
          // ReadHarvestedGlyphs relies on these widths: label '7', seed 30042 and reader A give
          // "37_000030042_A000". Digits and other fields may get the same number, but they go to
          // different folders.
          char name[96];
          // Digits keep their numbering (so a tree gives the digit folders it always gave);
          // the other fields number their glyphs after a field letter.
          if (t.field == plate::GlyphField::kDigit)
            std::snprintf(name, sizeof(name), "%02x_%09llu_%c%03d", static_cast<unsigned char>(label),
                          static_cast<unsigned long long>(seed), t.reader, m_digits++);
          else
            std::snprintf(name, sizeof(name), "%02x_%09llu_%c%03d", static_cast<unsigned char>(label),
                          static_cast<unsigned long long>(seed), t.reader, n++);
          for (const char* const* m = models; *m; ++m) {
            const std::string base = o.dir + "/" + *m + "/" + name;
            WritePgm(base + ".pgm", t.width, t.height, t.grey);
            WritePgm(base + ".bin.pgm", t.width, t.height, t.binary);
          }
          // Counts the glyph once, though a digit is written to two folders.
          ++written;
          ++by_field[static_cast<int>(t.field)];
        }
      }
      // Rendering, reading and writing run without the lock; it guards only the adding of this
      // frame's numbers to the shared totals.
      std::lock_guard<std::mutex> lock(mu);
      ++counts.frames;
      if (written) ++counts.plates_used;
      counts.glyphs += written;
      for (int f = 0; f < kGlyphFields; ++f) counts.by_field[f] += by_field[f];
    }
    // The callback is taken off before tapped, which it points to, goes out of scope.
    plate::SetGlyphTap(nullptr, nullptr);
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) pool.emplace_back(worker, t);
  // The workers use jobs, next, mu and counts by reference, so all of them have to end before the
  // function returns.
  for (auto& t : pool) t.join();
  return counts;
}

}  // namespace learn
