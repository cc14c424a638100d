/*
 * Changes 8-bit grey images in place, row by row through a stride, so that padding bytes are never
 * touched. The blurs keep copies of the pixels they still have to read, since the output
 * overwrites the input. Level scaling, noise and the JPEG-like loss work from each pixel's own
 * value, the last also from the mean of its block. Results are clamped or averaged so that they
 * fit a byte.
 */
#include "image_effects.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace plategen {

void GaussianBlur(uint8_t* pixels, int width, int height, int stride, double sigma) {
  if (sigma < 0.2 || width <= 0 || height <= 0) return;
  const int radius = std::max(1, static_cast<int>(std::ceil(3.0 * sigma)));
  // Weights are integers in units of 1/4096. A sigma of 1 gives radius 3 and seven taps.
  std::vector<int> kernel(static_cast<size_t>(2 * radius + 1));
  double total = 0;
  std::vector<double> w(kernel.size());
  for (int i = -radius; i <= radius; ++i) total += w[static_cast<size_t>(i + radius)] = std::exp(-0.5 * i * i / (sigma * sigma));
  int sum = 0;
  for (size_t i = 0; i < kernel.size(); ++i) sum += kernel[i] = static_cast<int>(std::lround(w[i] / total * 4096.0));
  kernel[static_cast<size_t>(radius)] += 4096 - sum;  // weights sum to exactly 4096

  // Rows, then columns; both passes run along rows (kernel tap outside, pixels inside) so
  // that they read memory in order and vectorise.
  const int n = static_cast<int>(kernel.size());
  std::vector<uint8_t> line(static_cast<size_t>(width + 2 * radius));
  std::vector<int> acc(static_cast<size_t>(width));
  for (int y = 0; y < height; ++y) {
    uint8_t* row = pixels + static_cast<size_t>(y) * stride;
    // The row is extended by repeating its end pixels, so the loops below need no bounds checks:
    // tap k reads pixel x + k - radius.
    for (int x = -radius; x < width + radius; ++x) line[static_cast<size_t>(x + radius)] = row[std::clamp(x, 0, width - 1)];
    // Starting at 2048, half of 4096, makes the shift by 12 round to nearest. White stays white:
    // 255 * 4096 + 2048 shifted gives 255.
    std::fill(acc.begin(), acc.end(), 2048);
    for (int k = 0; k < n; ++k) {
      const int weight = kernel[static_cast<size_t>(k)];
      const uint8_t* src = &line[static_cast<size_t>(k)];
      for (int x = 0; x < width; ++x) acc[static_cast<size_t>(x)] += weight * src[x];
    }
    for (int x = 0; x < width; ++x) row[x] = static_cast<uint8_t>(acc[static_cast<size_t>(x)] >> 12);
  }
  // The column pass reads rows above and below the one it writes, so it needs the row-blurred
  // image unchanged.
  std::vector<uint8_t> copy(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    std::copy(pixels + static_cast<size_t>(y) * stride, pixels + static_cast<size_t>(y) * stride + width,
              copy.begin() + static_cast<std::ptrdiff_t>(y) * width);
  for (int y = 0; y < height; ++y) {
    std::fill(acc.begin(), acc.end(), 2048);
    for (int k = -radius; k <= radius; ++k) {
      const int weight = kernel[static_cast<size_t>(k + radius)];
      const uint8_t* src = &copy[static_cast<size_t>(std::clamp(y + k, 0, height - 1)) * static_cast<size_t>(width)];
      for (int x = 0; x < width; ++x) acc[static_cast<size_t>(x)] += weight * src[x];
    }
    uint8_t* row = pixels + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x) row[x] = static_cast<uint8_t>(acc[static_cast<size_t>(x)] >> 12);
  }
}

void AddNoise(uint8_t* pixels, int width, int height, int stride, double sigma, Rng& rng) {
  if (sigma <= 0.0) return;
  if (static_cast<long>(width) * height <= 16384) {
    // Small images: a variate per pixel.
    for (int y = 0; y < height; ++y) {
      uint8_t* row = pixels + static_cast<size_t>(y) * stride;
      for (int x = 0; x < width; ++x) row[x] = static_cast<uint8_t>(std::clamp(std::lround(row[x] + rng.Normal() * sigma), 0L, 255L));
    }
    return;
  }
  // A table of noise values drawn from the stream, read in a pseudo-random order: much
  // cheaper than a normal variate per pixel, and as deterministic.
  constexpr int kTable = 1 << 16;
  std::vector<int16_t> table(kTable);
  for (auto& v : table) v = static_cast<int16_t>(std::lround(std::clamp(rng.Normal() * sigma, -255.0, 255.0)));
  // A xorshift state of zero would stay zero for ever; setting the lowest bit rules that out.
  uint32_t state = static_cast<uint32_t>(rng.Next()) | 1u;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = pixels + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      row[x] = static_cast<uint8_t>(std::clamp(row[x] + table[state & (kTable - 1)], 0, 255));
    }
  }
}

void ScaleLevels(uint8_t* pixels, int width, int height, int stride, double contrast, double mean, double gain) {
  uint8_t lut[256];
  // Contrast acts about the mean first, then the gain: with mean 100, contrast 0.8 and gain 0.3,
  // level 200 becomes 180 and then 54.
  for (int v = 0; v < 256; ++v) lut[v] = static_cast<uint8_t>(std::clamp(std::lround((mean + (v - mean) * contrast) * gain), 0L, 255L));
  for (int y = 0; y < height; ++y) {
    uint8_t* row = pixels + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x) row[x] = lut[row[x]];
  }
}

double MeanLevel(const uint8_t* pixels, int width, int height, int stride) {
  // An empty image has no mean; returning 0 avoids dividing by zero.
  if (width <= 0 || height <= 0) return 0;
  uint64_t sum = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = pixels + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x) sum += row[x];
  }
  return static_cast<double>(sum) / (static_cast<double>(width) * height);
}

}  // namespace plategen

namespace plategen {

void MotionBlur(uint8_t* pixels, int width, int height, int stride, int length) {
  if (length < 2 || width <= length) return;
  std::vector<int> row(static_cast<size_t>(width));
  for (int y = 0; y < height; ++y) {
    uint8_t* p = pixels + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x) row[static_cast<size_t>(x)] = p[x];
    int sum = 0;
    for (int x = 0; x < length; ++x) sum += row[static_cast<size_t>(x)];
    // A running sum over length pixels, written near the window's middle: for length 5, p[x + 2]
    // gets the mean of x to x + 4, and the two pixels at each end of the row keep their values.
    for (int x = 0; x + length <= width; ++x) {
      p[x + length / 2] = static_cast<uint8_t>(sum / length);
      // The check stops the last step from reading past the end of the row.
      if (x + length < width) sum += row[static_cast<size_t>(x + length)] - row[static_cast<size_t>(x)];
    }
  }
}

void JpegLike(uint8_t* pixels, int width, int height, int stride, int quality) {
  const int q = std::clamp(quality, 10, 100);
  // Quality 70 keeps 0.85 of the detail with a step of 3: a pixel of 125 in a block of mean 100
  // becomes 121.25, then 120. From quality 85 upwards the step is 1.
  const double keep = 0.55 + 0.45 * (q - 10) / 90.0;  // share of a pixel's own detail kept
  const int step = std::max(1, (100 - q) / 8);         // level quantisation
  // Only whole 8 x 8 blocks are handled; a narrower strip at the right or bottom stays as it was.
  for (int by = 0; by + 8 <= height; by += 8)
    for (int bx = 0; bx + 8 <= width; bx += 8) {
      int sum = 0;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) sum += pixels[static_cast<size_t>(by + y) * stride + bx + x];
      const double mean = sum / 64.0;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
          uint8_t& v = pixels[static_cast<size_t>(by + y) * stride + bx + x];
          const double w = mean + keep * (v - mean);
          const int qv = static_cast<int>(std::lround(w / step)) * step;
          v = static_cast<uint8_t>(std::clamp(qv, 0, 255));
        }
    }
}

}  // namespace plategen
