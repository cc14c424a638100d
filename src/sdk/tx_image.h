// The image-rotation call of the imaging library the decisions use: an 8-bit grey image
// turned by an angle about its centre into a second buffer of the same size.
#pragma once

#include "platform/win_types.h"

// Turns the width x height image `source` (bits per pixel must be 8) by `angle` degrees
// (positive turns the picture anticlockwise on the screen) about its centre into
// `target`, which has the same size and must not overlap the source. Each target pixel
// takes the bilinear mix of the four source pixels around the point it comes from;
// pixels that come from outside the source are 0. Returns 1, or 0 (target untouched)
// for null buffers, a size below 1 or another pixel depth.
int TxRotate(const BYTE* source, int width, int height, int bits, BYTE* target, double angle);
