/*
 * Runs one of two glyph feature extractors on a sample's grey and binary images and returns a byte
 * vector of the length the model spec asks for.
 */
#include "feature_runner.h"

#include <algorithm>

namespace learn {

FeatureRunner::FeatureRunner()
    : a_(std::make_unique<plate::CGlyphFeature>()), b_(std::make_unique<plate::CGlyphFeatureB>()) {}

std::vector<uint8_t> FeatureRunner::Extract(const ModelSpec& spec, Extractor extractor, GlyphSample& sample) {
  std::vector<uint8_t> v(static_cast<size_t>(spec.length), 0);
  const int w = sample.grey.width(), h = sample.grey.height();
  if (extractor == Extractor::A) {
    a_->SetInput(w, h, spec.grid_w, spec.grid_h, sample.grey.rows(), sample.binary.rows(), spec.mode);
    a_->Extract();
    // The shorter length wins: with spec.length 100 and 80 features, the last 20 bytes stay zero.
    std::copy_n(a_->features(), std::min(spec.length, a_->feature_length()), v.begin());
  } else {
    b_->SetGlyph(w, h, spec.grid_w, spec.grid_h, sample.grey.rows(), sample.binary.rows(), spec.mode);
    b_->ComputeFeatures();
    std::copy_n(b_->m_vector, std::min(spec.length, b_->vector_length()), v.begin());
  }
  return v;
}

}  // namespace learn
