#include "plate/binary_maps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace plate {

namespace {

void ClearMap(int w, int h, Rows map) {
  for (int y = 0; y < h; ++y) std::memset(map[y], 0, static_cast<size_t>(w));
}

template <typename Threshold>
void ThresholdMaps(int w, int h, Rows a, Rows b, int n, Rows const* maps, Threshold t) {
  for (int i = 0; i < n; ++i) {
    const double ti = t(i);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) maps[i][y][x] = a[y][x] > b[y][x] + ti ? 255 : 0;
    CleanBinaryNoise3x3(w, h, maps[i]);
  }
}

}  // namespace

int BuildEdgeMap(int w, int h, Rows a, Rows b, Rows const* positive, Rows const* negative, Rows r,
                 int* positive_counts, int* negative_counts) {
  for (int k = 0; k < 5; ++k) {
    ClearMap(w, h, positive[k]);
    ClearMap(w, h, negative[k]);
    positive_counts[k] = 0;
    negative_counts[k] = 0;
  }
  if (h < 23) return 1;
  static constexpr double kPositive[5] = {0.15, 0.35, 0.65, 0.85, 0.105};
  static constexpr double kNegative[5] = {0.1, -0.1, -0.35, -0.65, -0.95};
  for (int y = 11; y < h - 11; ++y)
    for (int x = 11; x < w - 11; ++x) {
      const int d = a[y][x] - b[y][x];
      const double ref = r[y][x];
      for (int k = 0; k < 5; ++k) {
        if (d >= kPositive[k] * ref) positive[k][y][x] = 255;
        if (d <= kNegative[k] * ref) negative[k][y][x] = 255;
      }
      if (positive[1][y][x]) ++positive_counts[0];
      if (negative[0][y][x]) ++negative_counts[0];
    }
  return 1;
}

int MakeContrastEdgeMaps(int w, int h, Rows a, Rows b, Rows const* maps, Rows r, const float* ratios) {
  for (int k = 0; k < 3; ++k) ClearMap(w, h, maps[k]);
  if (h < 23) return 1;
  for (int y = 11; y < h - 11; ++y)
    for (int x = 11; x < w - 11; ++x) {
      const int d = a[y][x] - b[y][x];
      for (int k = 0; k < 3; ++k)
        if (d >= r[y][x] * ratios[k]) maps[k][y][x] = 255;
    }
  return 1;
}

void MakeStepBinaryImages(int w, int h, Rows a, Rows b, int n, int start, float step, Rows const* maps) {
  ThresholdMaps(w, h, a, b, n, maps, [&](int i) { return static_cast<double>(static_cast<int>(i * step + start)); });
}

void MakeStepBinaryImagesInt(int w, int h, Rows a, Rows b, int n, int start, int step, Rows const* maps) {
  ThresholdMaps(w, h, a, b, n, maps, [&](int i) { return static_cast<double>(start + i * step); });
}

double MeanShiftDifference(int w, int h, int margin, Rows a, Rows b) {
  const int s = std::abs(margin);
  const int t = margin < 0 ? 7 : margin;
  const int64_t count = static_cast<int64_t>(w - 2 * s) * (h - t - s);
  if (count <= 0) return 0.0;
  int64_t sum = 0;
  for (int y = t; y < h - s; ++y)
    for (int x = s; x < w - s; ++x) sum += a[y][x] - b[y][x];
  const int64_t mean = sum / count;
  int64_t squares = 0;
  for (int y = t; y < h - s; ++y)
    for (int x = s; x < w - s; ++x) {
      const int64_t d = (a[y][x] - b[y][x]) - mean;
      squares += d * d;
    }
  if (squares == 0) return 0.0;
  return std::sqrt(static_cast<double>(squares) / static_cast<double>(count));
}

void MakeShiftBinaryImages(int w, int h, Rows a, Rows b, int n, int margin, float divisor, Rows const* maps,
                           int flag) {
  const double s = MeanShiftDifference(w, h, margin, a, b) / divisor;
  ThresholdMaps(w, h, a, b, n, maps, [&](int i) { return i * std::max(s, 1.0) + (flag ? 1.0 : s + 1.0); });
}

void MakeShiftBinaryImagesInt(int w, int h, Rows a, Rows b, int n, int margin, int divisor, Rows const* maps,
                              int flag) {
  const int s = divisor != 0 ? static_cast<int>(MeanShiftDifference(w, h, margin, a, b)) / divisor : 0;
  ThresholdMaps(w, h, a, b, n, maps, [&](int i) { return static_cast<double>(i * std::max(s, 1) + (flag ? 1 : s + 1)); });
}

}  // namespace plate
