// Glyph feature extraction and prototype classification per glyph, for the largest model
// (region names, 1099 prototypes of 256 values on 64 x 32 glyphs) and the most used one
// (plate digits, 600 prototypes of 80 values on 20 x 32 glyphs).
#include <benchmark/benchmark.h>

#include <memory>

#include "plate/glyph_feature.h"
#include "plate/glyph_feature_b.h"
#include "plate/image_helpers.h"
#include "plate/mesh_model.h"
#include "plate/model_loaders.h"

namespace {

using namespace plate;

// A glyph of w x h: a grey ring with its binary view.
struct Glyph {
  ByteMatrix gray;
  ByteMatrix binary;
  // Both matrices are one row and one column larger than the glyph. The loops fill w x h pixels,
  // so row h and column w exist but are not written here.
  Glyph(int w, int h) : gray(w + 1, h + 1), binary(w + 1, h + 1) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Horizontal strokes first, then the vertical ones that close the ring. For 18 x 30, w / 5
        // is 3 and h / 4 is 7: rows 7 and 23 carry ink from x = 4 to 14, and columns 4 and 14 from
        // y = 8 to 22.
        const bool ink = (x > w / 5 && x < w - w / 5 && (y == h / 4 || y == h - h / 4)) ||
                         (y > h / 4 && y < h - h / 4 && (x == w / 5 + 1 || x == w - w / 5 - 1));
        // Ink lies in 50..62 and ground in 190..206, so the two never overlap. The variation
        // depends on x and y alone, which gives the same glyph on every run.
        gray.rows()[y][x] = static_cast<uint8_t>(ink ? 50 + (x * 7 + y) % 13 : 190 + (x + 3 * y) % 17);
        binary.rows()[y][x] = ink ? 255 : 0;
      }
  }
};

void BM_RegionNameExtract(benchmark::State& state) {
  auto f = std::make_unique<CGlyphFeature>();
  Glyph g(70, 36);
  for (auto _ : state) {
    // SetInput stays inside the timed loop, so the figure covers handing over the glyph as well as
    // Extract.
    f->SetInput(70, 36, 64, 32, g.gray.rows(), g.binary.rows(), 1);
    f->Extract();
    // Marks a feature value as used, so that the compiler cannot drop the work that produced it.
    benchmark::DoNotOptimize(f->features()[0]);
  }
}
BENCHMARK(BM_RegionNameExtract);

// Loading the model and extracting the features happen once before the loop. The timing therefore
// covers Classify alone, on the same vector each time.
void BM_RegionNameClassify(benchmark::State& state) {
  auto model = LoadModel("rh_gray.lrn", 0);
  auto f = std::make_unique<CGlyphFeature>();
  Glyph g(70, 36);
  f->SetInput(70, 36, 64, 32, g.gray.rows(), g.binary.rows(), 1);
  f->Extract();
  uint8_t best = 0, second = 0;
  float ratio = 0;
  for (auto _ : state) {
    model->Classify(f->features(), &best, &second, &ratio);
    benchmark::DoNotOptimize(ratio);
  }
}
BENCHMARK(BM_RegionNameClassify);

void BM_PlateDigitExtract(benchmark::State& state) {
  auto f = std::make_unique<CGlyphFeatureB>();
  Glyph g(18, 30);
  for (auto _ : state) {
    f->SetGlyph(18, 30, 20, 32, g.gray.rows(), g.binary.rows(), 1);
    f->ComputeFeatures();
    benchmark::DoNotOptimize(f->m_vector[0]);
  }
}
BENCHMARK(BM_PlateDigitExtract);

void BM_PlateDigitClassify(benchmark::State& state) {
  auto model = LoadModel("pn_gray.lrn", 0);
  auto f = std::make_unique<CGlyphFeatureB>();
  Glyph g(18, 30);
  // The vector must be filled before the loop, because Classify reads m_vector directly.
  f->SetGlyph(18, 30, 20, 32, g.gray.rows(), g.binary.rows(), 1);
  f->ComputeFeatures();
  uint8_t best = 0, second = 0;
  float ratio = 0;
  for (auto _ : state) {
    model->Classify(f->m_vector, &best, &second, &ratio);
    benchmark::DoNotOptimize(ratio);
  }
}
BENCHMARK(BM_PlateDigitClassify);

// A whole glyph read: extraction and classification together.
void BM_PlateDigitRead(benchmark::State& state) {
  // The model is loaded before timing starts; an iteration then repeats the full sequence of
  // SetGlyph, ComputeFeatures and Classify.
  auto model = LoadModel("pn_gray.lrn", 0);
  auto f = std::make_unique<CGlyphFeatureB>();
  Glyph g(18, 30);
  uint8_t best = 0, second = 0;
  float ratio = 0;
  for (auto _ : state) {
    f->SetGlyph(18, 30, 20, 32, g.gray.rows(), g.binary.rows(), 1);
    f->ComputeFeatures();
    model->Classify(f->m_vector, &best, &second, &ratio);
    benchmark::DoNotOptimize(ratio);
  }
}
BENCHMARK(BM_PlateDigitRead);

void BM_RegionNameRead(benchmark::State& state) {
  auto model = LoadModel("rh_gray.lrn", 0);
  auto f = std::make_unique<CGlyphFeature>();
  Glyph g(70, 36);
  uint8_t best = 0, second = 0;
  float ratio = 0;
  for (auto _ : state) {
    f->SetInput(70, 36, 64, 32, g.gray.rows(), g.binary.rows(), 1);
    f->Extract();
    model->Classify(f->features(), &best, &second, &ratio);
    benchmark::DoNotOptimize(ratio);
  }
}
BENCHMARK(BM_RegionNameRead);

}  // namespace

BENCHMARK_MAIN();
