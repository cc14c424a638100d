/*
 * Presents training results for people: Markdown tables built from ModelReport entries, and an
 * image of sample glyphs. The tables rely on a negative figure meaning that nothing was measured;
 * it prints as a dash, and a negative test_misread also marks a layout slot. The sample sheet uses
 * no reports and draws its glyphs afresh from a seed.
 */
#include "report.h"

#include <QPainter>
#include <algorithm>
#include <cstdio>

#include "glyph_samples.h"
#include "rng.h"

namespace learn {

namespace {

// Takes a fraction, so 0.9712 prints as "97.12 %".
std::string Percent(double v) {
  if (v < 0) return "-";
  char b[16];
  std::snprintf(b, sizeof b, "%.2f %%", 100.0 * v);
  return b;
}

// The dash depends on test_misread, not on the cut-off value, because layout slots are read
// without one.
std::string Cutoff(const ModelReport& r) {
  if (r.test_misread < 0) return "-";
  char b[16];
  std::snprintf(b, sizeof b, "%.2f", r.cutoff);
  return b;
}

}  // namespace

std::string AccuracyTable(const std::vector<ModelReport>& reports, const TrainerOptions& options) {
  std::string t;
  char line[512];
  std::snprintf(line, sizeof line, "Training seed %llu, held-out seed %llu, sample scale %.2f.\n\n",
                static_cast<unsigned long long>(options.seed), static_cast<unsigned long long>(options.test_seed),
                options.scale);
  t += line;
  t += "| model | slot | prototypes x values | training vectors | held-out vectors | held-out, A | held-out, B | "
       "held-out, all | bar |\n";
  t += "|---|---|---|---|---|---|---|---|---|\n";
  for (const auto& r : reports) {
    const std::string train = std::to_string(r.train_vectors) + (r.harvested ? " (" + std::to_string(r.harvested) + " harvested)" : "");
    // The temporary strings behind the c_str() calls live until the end of the full statement, so
    // the pointers hold during snprintf. A required accuracy of 0 means no bar and prints a dash.
    std::snprintf(line, sizeof line, "| %s | %d | %d x %d | %s | %d | %s | %s | %s | %s |\n", r.name.c_str(), r.slot, r.count,
                  r.length, train.c_str(), r.test_vectors, Percent(r.test_accuracy_a).c_str(),
                  Percent(r.test_accuracy_b).c_str(), Percent(r.test_accuracy).c_str(),
                  r.required > 0 ? (Percent(r.required) + (r.passed() ? " met" : " MISSED")).c_str() : "-");
    t += line;
  }
  return t;
}

std::string ConfidenceTable(const std::vector<ModelReport>& reports, const TrainerOptions& options) {
  std::string t;
  char line[512];
  const bool left_out = !options.left_out_family.empty();
  for (const auto& r : reports) {
    // Layout slots (read by the nearest prototype, no cut-off) only in a left-out run.
    const bool layout = r.test_misread < 0;
    if (layout && (!left_out || r.left_out_accuracy < 0)) continue;
    // The heading is written with the first row that qualifies, so a run with none returns an
    // empty string.
    if (t.empty()) {
      t += left_out ? "\nTrained without the family " + options.left_out_family +
                          "; held-out glyphs of the training faces (same faces) and of that family alone (left out). "
                          "Misread: read wrong with a best / second distance ratio below the reader's cut-off.\n\n"
                    : "\nMisread: held-out glyphs read wrong with a best / second distance ratio below the reader's "
                      "cut-off.\n\n";
      t += left_out ? "| model | cut-off | same faces | misread | left out | vectors | misread |\n|---|---|---|---|---|---|---|\n"
                    : "| model | cut-off | held-out | misread |\n|---|---|---|---|\n";
    }
    // Only this form can meet layout slots, hence the slot number in the name and the call to
    // Cutoff; the plain form prints the number directly.
    if (left_out)
      std::snprintf(line, sizeof line, "| %s | %s | %s | %s | %s | %d | %s |\n",
                    layout ? (r.name + " slot " + std::to_string(r.slot)).c_str() : r.name.c_str(), Cutoff(r).c_str(),
                    Percent(r.test_accuracy).c_str(), Percent(r.test_misread).c_str(), Percent(r.left_out_accuracy).c_str(),
                    r.left_out_vectors, Percent(r.left_out_misread).c_str());
    else
      std::snprintf(line, sizeof line, "| %s | %.2f | %s | %s |\n", r.name.c_str(), r.cutoff, Percent(r.test_accuracy).c_str(),
                    Percent(r.test_misread).c_str());
    t += line;
  }
  return t;
}

// Works in two passes, because the cell size is known only after every sample has been made.
QImage SampleSheet(const ModelSpec& spec, uint64_t seed, int per_label) {
  std::vector<std::vector<GlyphSample>> rows;
  int cell_w = 8, cell_h = 8;
  for (size_t l = 0; l < spec.alphabet.size(); ++l) {
    rows.emplace_back();
    for (int i = 0; i < per_label; ++i) {
      // The seed depends on label position and column alone, so a larger per_label keeps the
      // earlier glyphs.
      GlyphSample s = MakeGlyphSampleFromSeed(spec, spec.alphabet[l], plategen::DeriveSeed(seed, {l, static_cast<uint64_t>(i)}));
      cell_w = std::max(cell_w, s.grey.width());
      cell_h = std::max(cell_h, s.grey.height());
      rows.back().push_back(std::move(s));
    }
  }
  const int zoom = 2;
  // A row holds the grey cell, a gap of 1, the binary cell and a gap of 2. For cells of 20 x 30
  // the doubled pitch is 44 pixels across and 126 down.
  QImage sheet(per_label * (cell_w + 2) * zoom, static_cast<int>(rows.size()) * (2 * cell_h + 3) * zoom,
               QImage::Format_Grayscale8);
  sheet.fill(128);
  QPainter p(&sheet);
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t i = 0; i < rows[r].size(); ++i) {
      GlyphSample& s = rows[r][i];
      // A sample without a label leaves its cell blank, so the later ones keep their columns.
      if (!s.label) continue;
      for (int part = 0; part < 2; ++part) {
        GlyphImage& g = part == 0 ? s.grey : s.binary;
        QImage img(g.width(), g.height(), QImage::Format_Grayscale8);
        // Copied line by line because QImage pads scan lines to four bytes: a width of 21 takes
        // 24.
        for (int y = 0; y < g.height(); ++y) std::copy(g.row(y), g.row(y) + g.width(), img.scanLine(y));
        p.drawImage(QRect(static_cast<int>(i) * (cell_w + 2) * zoom,
                          (static_cast<int>(r) * (2 * cell_h + 3) + part * (cell_h + 1)) * zoom, g.width() * zoom,
                          g.height() * zoom),
                    img);
      }
    }
  return sheet;
}

}  // namespace learn
