// Pixel effects of the synthetic images, on 8-bit grey buffers (rows `stride` bytes apart).
#pragma once

#include <cstdint>

#include "rng.h"

namespace plategen {

// Separable Gaussian blur; nothing for sigma below 0.2.
void GaussianBlur(uint8_t* pixels, int width, int height, int stride, double sigma);
// Adds Gaussian noise of the given sigma (grey levels), clamped to 0 .. 255.
void AddNoise(uint8_t* pixels, int width, int height, int stride, double sigma, Rng& rng);
// v := mean + (v - mean) x contrast, then v := v x gain, clamped.
void ScaleLevels(uint8_t* pixels, int width, int height, int stride, double contrast, double mean, double gain);
// The mean grey level.
double MeanLevel(const uint8_t* pixels, int width, int height, int stride);

}  // namespace plategen
