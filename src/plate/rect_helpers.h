// Rectangle and array routines shared by the plate finder and both recognisers.
#pragma once

#include <cstdint>

#include "plate/plate_types.h"

namespace plate {

// 1 when x0 <= x < x1 and y0 <= y < y1.
int PointInRect(int x, int y, const PixelRect& rect);
void GetRectSize(int* w, int* h, const PixelRect& rect);
void TranslateRect(PixelRect& rect, int dx, int dy);
// Each x into 0 .. w-1, each y into 0 .. h-1.
void ClampRectToImage(PixelRect& rect, int w, int h);
// 1 when x0 >= 0, y0 >= 0, x1 <= w and y1 <= h.
int IsRectInsideImage(const PixelRect& rect, int w, int h);
// Lists of more than 500 are left alone. Otherwise src is copied to dst and, in list
// order, every surviving rectangle i absorbs (UnionRect) each later survivor j whose x0
// is at most i's x1, which is then dropped; count becomes the number of survivors.
void MergeOverlappingRects(int* count, const PixelRect* src, PixelRect* dst);
// Neighbouring pairs whose gap (next x0 minus this x1) is at most g.
int CountNarrowGaps(const PixelRect* list, int n, int g);
// marks[0 .. w] := 0, then marks[x] := 1 for x0 <= x < x1 of every entry (inside 0 .. w).
void MarkSpanColumns(int w, int n, const PixelRect* list, uint8_t* marks);
// The largest positive value (0 when there is none); index := its first position, left
// untouched when no value is positive.
int ArgMaxInt(int n, const int* values, int* index);
// out := the first index holding v at or after the midpoint (integer) of the first and
// last index of v; returns v, or 0 without touching out when v does not occur.
int FindMiddleIndexOfValue(int v, int n, const int* values, int* out);
// The largest value (starting from 0) and the centre (first + last) / 2 of the first run
// of entries equal to it; centre untouched when no entry holds that value.
int FindPeakCenter(int n, const int* values, int* centre);
int RectCenterX(const PixelRect& rect);
// Grows rect to include other.
void UnionRect(PixelRect& rect, const PixelRect& other);
void GetRectCentersX(int n, const PixelRect* list, int* out);
// Width (and, when h is given, height) of each entry.
void GetRectSizes(int n, const PixelRect* list, int* w, int* h);
// Bubble sorts, ascending by x0 or by y0 (equal keys keep their order).
void SortRectsByLeft(int n, PixelRect* list);
void SortRectsByTop(int n, PixelRect* list);
// out[n-1-k] := origin - offset - step/2 - k x step (integer division).
void MakeEvenPositions(int origin, int offset, int step, int* out, int n);
// For each expected position the distance to the nearest found position (1000 when none
// is found); returns how many of these distances are at most tolerance.
int SumNearestPositionDistances(int n_found, const int* found, int tolerance, const int* expected, int m);
// Moves rect by -origin, then x := trunc(x / w x scale + 0.5), y := trunc(y / h x scale + 0.5).
void ScaleRectBetweenImages(PixelRect* out, float scale, int w, int h, int origin_x, int origin_y,
                            const PixelRect& rect);
// Mean width and height (integer division); n must be at least 1.
void AverageRectSize(int n, const PixelRect* list, int* w, int* h);
// The same over the list leaving out one box, the first one of the smallest width;
// for fewer than two boxes the plain means (0 for an empty list).
void AverageRectSizeTrimmed(int n, const PixelRect* list, int* w, int* h);
// The population variance of the widths plus that of the heights (0 for an empty list).
float AverageRectAspect(int n, const PixelRect* list);
int AbsDiff(int a, int b);
// Subtracts dx and dy.
void OffsetRect(PixelRect& rect, int dx, int dy);
// Multiplies all four coordinates by k.
void ScaleRect(PixelRect& rect, int k);
// Bubble sorts, largest first (equal values keep their order).
void SortIntsDescending(int* values, int n);
void SortFloatsDescending(float* values, int n);

}  // namespace plate
