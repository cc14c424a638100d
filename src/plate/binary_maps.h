// Binary maps from a grey image A and a background or second image B: edge maps by
// differences relative to a reference image R, and level maps by stepped thresholds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plate/image_helpers.h"

namespace plate {

// A binary map as bits: pixel x of row y is bit x % 64 of word x / 64 of the row, set
// where the byte map holds 255. Bits past the row's width are clear.
struct BitRows {
  uint64_t* words = nullptr;
  size_t stride = 0;  // words per row
  uint64_t* row(int y) const { return words + static_cast<size_t>(y) * stride; }
};

// The bits of a row of w bytes: set where the byte is 255.
void PackRowBits(const uint8_t* row, int w, uint64_t* bits);
// A row of w bytes from its bits: 255 where set, else 0.
void UnpackRowBits(const uint64_t* bits, int w, uint8_t* row);

// Clears the ten maps; with a height of 23 or more, for every pixel with 11 <= y < h - 11
// and 11 <= x < w - 11 (d = A - B, r = R) sets positive map k where d >= {0.15, 0.35,
// 0.65, 0.85, 0.105}[k] r and negative map k where d <= {0.1, -0.1, -0.35, -0.65, -0.95}[k] r.
// The first positive count is the number of pixels of positive map 1, the first negative
// count that of negative map 0; the other counts are 0. Returns 1.
int BuildEdgeMap(int w, int h, Rows a, Rows b, Rows const* positive, Rows const* negative, Rows r,
                 int* positive_counts, int* negative_counts);
// The same maps also (or only) as bits: with bit maps given, a byte map left null is not
// written, and each of the ten bit maps receives its map's bits (rows 0 .. h-1).
int BuildEdgeMap(int w, int h, Rows a, Rows b, Rows const* positive, Rows const* negative, Rows r,
                 int* positive_counts, int* negative_counts, const BitRows* positive_bits,
                 const BitRows* negative_bits);
// Clears the three maps; with a height of 23 or more map k := 255 on the same inner area
// where A - B >= R x ratio[k]. Returns 1.
int MakeContrastEdgeMaps(int w, int h, Rows a, Rows b, Rows const* maps, Rows r, const float* ratios);
// Map i (0 .. n-1) := 255 where A > B + t over the whole image, t = trunc(i x step +
// start) (integer form: start + i x step); each map then goes through CleanBinaryNoise3x3.
void MakeStepBinaryImages(int w, int h, Rows a, Rows b, int n, int start, float step, Rows const* maps);
void MakeStepBinaryImagesInt(int w, int h, Rows a, Rows b, int n, int start, int step, Rows const* maps);
// The standard deviation of A - B over the columns s .. w-s-1 of the rows t .. h-s-1
// (s = |margin|, t = margin, or 7 for a negative margin), around the integer mean.
double MeanShiftDifference(int w, int h, int margin, Rows a, Rows b);
// With s = MeanShiftDifference / divisor, map i := 255 where A > B + t,
// t = i x max(s, 1) + (flag ? 1 : s + 1); each map is cleaned by CleanBinaryNoise3x3.
// The integer form truncates the deviation before the integer division.
void MakeShiftBinaryImages(int w, int h, Rows a, Rows b, int n, int margin, float divisor, Rows const* maps, int flag);
void MakeShiftBinaryImagesInt(int w, int h, Rows a, Rows b, int n, int margin, int divisor, Rows const* maps,
                              int flag);

}  // namespace plate
