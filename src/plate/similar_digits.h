// Similar-digit tests: small profile measurements on a binary glyph that tell 5, 6, 8,
// 9, 3 and 0 apart when a prototype model hesitates between two of them.
#pragma once

#include <cstdint>

#include "plate/image_helpers.h"
#include "plate/plate_types.h"

namespace plate {

// The share of the rows of the sub-box whose first set pixel from the left lies beyond
// half the sub-box width (a row without one counts); -1 when the sub-box has no rows.
float ProfileRatio(Rows image, const PixelRect& sub_box);
// The share of images first .. last (at most three) in which more than half of the
// sub-box's pixels are set; -1 when no image is looked at.
float LevelDensity(Rows const* images, int first, int last, const PixelRect& sub_box);

// Each test measures binary image images[index] inside a sub-box of the glyph box and
// rewrites label and score: 5 or 6, 9 or 6, 5 or 8, 9 or 8, 3 or 8 by the row profile,
// 8 or 0 by the level density. A measure of -1 leaves both as they were. At debug level 3
// or more the label and score, and the sub-box, are drawn in column slot.
void ClassifyGlyphSet1(Rows const* images, int index, uint8_t* label, float* score, const PixelRect& box,
                       int debug_level, int slot);
void ClassifyGlyphSet2(Rows const* images, int index, uint8_t* label, float* score, const PixelRect& box,
                       int debug_level, int slot);
void ClassifyGlyphSet3(Rows const* images, int index, uint8_t* label, float* score, const PixelRect& box,
                       int debug_level, int slot);
void ClassifyGlyphSet4(Rows const* images, int index, uint8_t* label, float* score, const PixelRect& box,
                       int debug_level, int slot);
void ClassifyGlyphSet5(Rows const* images, int index, uint8_t* label, float* score, const PixelRect& box,
                       int debug_level, int slot);
void ClassifyGlyphSet6(Rows const* images, int index, uint8_t* label, float* score, const PixelRect& box,
                       int debug_level, int slot);

// How far left of a 1's stem the ink at the stem's top reaches, as a share of the box's
// height: the stem is the widest ink run of the box's middle row in binary, followed up
// row by row through the binary and the grey image (thresholded halfway between the box's
// ink and ground) until a row's run grows wider than twice the stem (a bar or a flag) or
// ends; only rows in the box's top fifth or above it count. A 1's flag reaches a little
// way; a 7 whose bar the binary lost, or kept thin, reaches across the glyph. -1 when the
// box holds no stem to follow.
float ReachLeftOfStemTop(Rows gray, Rows binary, int width, int height, const PixelRect& box);
// The reach from which a 1 is taken for a 7 that lost its bar: a 1's flag reached at most
// 0.48 of the box on the class digits traced, the 7s read 1 from 0.50 on.
constexpr float kSevenBarReach = 0.5f;

// The ink of the top fifth of a glyph box: the share of the box's width it spans and how far
// right it reaches (a share of the width from the box's left edge). False where the box is
// too small or the band holds no ink.
bool TopBandInk(Rows binary, int width, int height, const PixelRect& box, float* span, float* right);
// Whether the tops of the n levels that read a glyph as 1 deny it. A 1's top holds its
// flag beside the stem and nothing right of the stem. A top that holds the stem alone
// (spanning a quarter of the box or less, on the middle level of the spans) is a stem whose
// top was lost, as a 7's stem whose bar the crop cut off; a top reaching the box's right
// edge on every level is a 7's bar or a 2's arch. Where every box stands at the area's top
// (cut_top), a narrow top standing at the box's right on every level is a 7's stem and
// the stub of its bar: a 1 there reaches right as far only with its flag, wide beside it;
// a top there that starts at the box's left edge and spans most of it on every level is a
// 7's bar.
bool TopsDenyOne(const float* spans, const float* rights, int n, bool cut_top);
// How far right the top of a glyph read 1 reaches in a box of the row's digit width set
// about it (a share of that width from its left edge): the run of inked columns of the
// box's top fifth that holds its middle column, or the run nearest to it. Ink of the
// neighbours stands apart from it across the gap between digits. False where the box is
// too small or the band holds no ink.
bool TopRunRight(Rows binary, int width, int height, const PixelRect& box, float* right);
// The share of a glyph's rows from 22 to 42 % of its height down that cross two strokes of
// it, the glyph being the largest 8-connected patch of ink in the box (clipped to the
// image): the two sides of a closed loop above the middle, a 9's loop or an 8's or a 6's
// bowl, where a 5 shows its stem alone. -1 where the box is under 4 x 10 or holds no ink.
float UpperLoopRowShare(Rows binary, int width, int height, const PixelRect& box);
// Whether the levels that read a glyph 5 show a loop above its middle: the middle of their
// shares (UpperLoopRowShare, n of them; -1 not counted) is more than kFiveUpperLoopShare,
// most of the band's rows. Traced on the class digits, the middle share of a right 5's
// levels stayed at 0.2 or under on 95 % of them.
bool UpperLoopDeniesFive(const float* shares, int n);
constexpr float kFiveUpperLoopShare = 0.5f;
// The share of a glyph's rows from 5 to 35 % of its height down that hold ink in both its
// left and its right quarter, the glyph being the largest 8-connected patch of ink in the
// box: the two sides of an 8's upper loop, where a 6 shows its left side alone below its
// hook. -1 where the box is under 4 x 10 or holds no ink, or the patch spans under 0.8 of
// the box's height (a part of the glyph, as a 6's bowl its hook stands apart from).
float UpperSidesRowShare(Rows binary, int width, int height, const PixelRect& box);
// Whether the levels that read a glyph 6 show both sides of an upper loop: the middle of
// their shares (UpperSidesRowShare, n of them; -1 not counted) is kSixUpperSidesShare or
// more. Traced on the class digits, the middle share of a right 6's levels stayed at 0.84
// or under; the 8s read 6 at the area's cut top showed both sides on every row.
bool UpperSidesDenySix(const float* shares, int n);
constexpr float kSixUpperSidesShare = 0.9f;
// Whether the tops of the levels that read a class digit 3 in a box of the digit's width
// deny it: the middle of their spans (TopBandInk, n of them; -1 not counted) is under
// kThreeTopSpan, a 1's flag and stem where a 3 opens with its arch across the box. Traced
// on the class digits of the plates whose class digits stand over the serial: the right
// 3s' middle spans 0.52 or more (192), the one 1 read 3 0.32.
bool NarrowTopDeniesThree(const float* spans, int n);
constexpr float kThreeTopSpan = 0.4f;
// Whether the levels that read a class digit standing over the serial as 1 show a 7's bar
// at the stem's top: the middle of their reaches (ReachLeftOfStemTop, n of them; -1 not
// counted) is kClassSevenBarReach or more. These digits stand 16 to 23 rows tall, and the
// stroke faces' 7, a straight stem under a bar no wider than half its height, reaches less
// far than the region number's 7s (kSevenBarReach). Traced on recogniser B's class 1s of
// these plates where A read none there: the right 1s' middle reach 0.25 at most (51), the
// 7s read 1 0.39 to 0.62 (14 of 21; the other 7, their bar lost on most levels, 0.10 at
// most). Where A read a 1 too, one right 1 reached 0.57 (a bold face's flag beside the 3
// before it), the others 0.35 or under (919): the look weighs B's lone 1s alone.
bool StemTopsShowSevenBar(const float* reaches, int n);
constexpr float kClassSevenBarReach = 0.35f;
// Whether a box shows a counter (CropShowsCounter) once the grey on the ink's side of halfway
// between the box's ink and ground means is taken as ink beside the binary level's: a 9's
// loop that the level left open by a pixel, or lost with all but the stem, where a 1 has none.
bool GreyCounterInBox(Rows gray, Rows binary, int width, int height, const PixelRect& box);
constexpr float kBareStemTopSpan = 0.25f;
constexpr float kTopAtRightEdge = 0.93f;
constexpr float kCutStemTopSpan = 0.4f;
constexpr float kCutStemTopRight = 0.75f;
constexpr float kCutBarTopLeft = 0.05f;
constexpr float kCutBarTopSpan = 0.6f;

// The digit every labelled level came nearest to, where two or more were labelled and all
// alike; 0 where fewer were, or where they named different labels.
uint8_t LevelsCommonDigit(const uint8_t* labels, int count);

}  // namespace plate
