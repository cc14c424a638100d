// Binary maps from a grey image A and a background or second image B: edge maps by
// differences relative to a reference image R, and level maps by stepped thresholds.
#pragma once

#include "plate/image_helpers.h"

namespace plate {

// Clears the ten maps; with a height of 23 or more, for every pixel with 11 <= y < h - 11
// and 11 <= x < w - 11 (d = A - B, r = R) sets positive map k where d >= {0.15, 0.35,
// 0.65, 0.85, 0.105}[k] r and negative map k where d <= {0.1, -0.1, -0.35, -0.65, -0.95}[k] r.
// The first positive count is the number of pixels of positive map 1, the first negative
// count that of negative map 0; the other counts are 0. Returns 1.
int BuildEdgeMap(int w, int h, Rows a, Rows b, Rows const* positive, Rows const* negative, Rows r,
                 int* positive_counts, int* negative_counts);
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
