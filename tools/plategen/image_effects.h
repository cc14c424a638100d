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

namespace plategen {

// Horizontal motion blur: the mean over `length` pixels along the row (length < 2: none).
void MotionBlur(uint8_t* pixels, int width, int height, int stride, int length);
// Blocky loss of a JPEG of the given quality (about 50 to 95): each 8 x 8 block is pulled
// toward its mean and its levels quantised, more at a lower quality.
void JpegLike(uint8_t* pixels, int width, int height, int stride, int quality);

}  // namespace plategen
