// How plate finder candidates meet a drawn plate: the benchmark and the coverage test
// count a plate as found when a candidate's plate box covers it, and a candidate as
// false when its box lies off the plate.
#pragma once

#include <algorithm>
#include <cstdint>

#include "plate/plate_cand.h"
#include "plate/plate_types.h"

// The share of the drawn plate's box that a candidate's plate box holds.
inline double PlateCoverage(const plate::PixelRect& cand, const plate::PixelRect& truth) {
  const int64_t iw = std::max(0, std::min(cand.x1, truth.x1) - std::max(cand.x0, truth.x0));
  const int64_t ih = std::max(0, std::min(cand.y1, truth.y1) - std::max(cand.y0, truth.y0));
  const int64_t area = static_cast<int64_t>(truth.x1 - truth.x0) * (truth.y1 - truth.y0);
  return area > 0 ? static_cast<double>(iw * ih) / static_cast<double>(area) : 0.0;
}

// Whether a box's centre lies on the drawn plate.
inline bool CentreOnPlate(const plate::PixelRect& b, const plate::PixelRect& truth) {
  const int cx = (b.x0 + b.x1) / 2;
  const int cy = (b.y0 + b.y1) / 2;
  return cx >= truth.x0 && cx < truth.x1 && cy >= truth.y0 && cy < truth.y1;
}

struct FinderScore {
  bool found = false;
  int candidates = 0;
  int false_candidates = 0;
  double best_coverage = 0.0;
};

// A plate is found when a candidate's box covers at least kFoundCoverage of it (the
// finder's box formulas approximate the plate's outline; the readers cut their window
// well around the box); a candidate whose box centre lies outside the drawn plate is a
// false candidate.
inline constexpr double kFoundCoverage = 0.7;

inline FinderScore ScoreCandidates(const plate::PLATECANDINFO* cands, int n, const plate::PixelRect& truth) {
  FinderScore s;
  for (int i = 0; i < n && cands[i].bPresent; ++i) {
    ++s.candidates;
    const plate::PixelRect& b = cands[i].rcPlate;
    const double cover = PlateCoverage(b, truth);
    s.best_coverage = std::max(s.best_coverage, cover);
    if (cover >= kFoundCoverage) s.found = true;
    if (!CentreOnPlate(b, truth)) ++s.false_candidates;
  }
  return s;
}
