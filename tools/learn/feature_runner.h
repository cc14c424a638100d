// The recognisers' own feature extractors run on a glyph sample.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "glyph_samples.h"
#include "model_specs.h"
#include "plate/glyph_feature.h"
#include "plate/glyph_feature_b.h"

namespace learn {

enum class Extractor { A, B };

// One per thread: the extractors keep large work buffers.
class FeatureRunner {
 public:
  FeatureRunner();
  // The spec's feature vector (spec.length bytes) of the sample by recogniser A's or B's
  // extractor, with the spec's grid and mode.
  std::vector<uint8_t> Extract(const ModelSpec& spec, Extractor extractor, GlyphSample& sample);

 private:
  std::unique_ptr<plate::CGlyphFeature> a_;
  std::unique_ptr<plate::CGlyphFeatureB> b_;
};

}  // namespace learn
