/*
 * Does box and array arithmetic on data the caller owns, and keeps nothing between calls. Right
 * and bottom edges count as exclusive, so a width is x1 - x0 and a box whose x1 equals the image
 * width is still inside. The merge and gap routines compare x only and expect their lists ordered
 * from left to right, so SortRectsByLeft belongs before them.
 */
#include "plate/rect_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace plate {

int PointInRect(int x, int y, const PixelRect& r) { return (r.x0 <= x && x < r.x1 && r.y0 <= y && y < r.y1) ? 1 : 0; }

void GetRectSize(int* w, int* h, const PixelRect& r) {
  *w = r.x1 - r.x0;
  *h = r.y1 - r.y0;
}

void TranslateRect(PixelRect& r, int dx, int dy) {
  r.x0 += dx;
  r.x1 += dx;
  r.y0 += dy;
  r.y1 += dy;
}

// Both edges stop at the last pixel: in an image 100 wide an x1 of 100 becomes 99, and a box
// wholly to the right collapses to width 0.
void ClampRectToImage(PixelRect& r, int w, int h) {
  auto clamp = [](int32_t v, int hi) { return std::max(0, std::min(v, hi)); };
  r.x0 = clamp(r.x0, w - 1);
  r.x1 = clamp(r.x1, w - 1);
  r.y0 = clamp(r.y0, h - 1);
  r.y1 = clamp(r.y1, h - 1);
}

int IsRectInsideImage(const PixelRect& r, int w, int h) {
  return (r.x0 >= 0 && r.y0 >= 0 && r.x1 <= w && r.y1 <= h) ? 1 : 0;
}

void MergeOverlappingRects(int* count, const PixelRect* src, PixelRect* dst) {
  const int n = *count;
  if (n > 500 || n <= 0) return;
  bool dropped[500] = {};
  PixelRect boxes[500];
  // The working copy lets dst be the same array as src.
  std::copy(src, src + n, boxes);
  for (int i = 0; i < n; ++i) {
    if (dropped[i]) continue;
    for (int j = i + 1; j < n; ++j) {
      if (dropped[j]) continue;
      // Box i grows as it absorbs, so chains join in one sweep: the x spans 0..10, 8..20 and
      // 15..30 become 0..30, although the third does not touch the first. Rows are not compared.
      if (boxes[j].x0 <= boxes[i].x1) {
        UnionRect(boxes[i], boxes[j]);
        dropped[j] = true;
      }
    }
  }
  int out = 0;
  for (int i = 0; i < n; ++i)
    if (!dropped[i]) dst[out++] = boxes[i];
  *count = out;
}

int CountNarrowGaps(const PixelRect* list, int n, int g) {
  int c = 0;
  for (int k = 0; k + 1 < n; ++k)
    if (list[k + 1].x0 - list[k].x1 <= g) ++c;
  return c;
}

void MarkSpanColumns(int w, int n, const PixelRect* list, uint8_t* marks) {
  if (w < 0) return;
  std::fill(marks, marks + w + 1, 0);
  for (int k = 0; k < n; ++k)
    for (int x = std::max(0, list[k].x0); x < std::min(list[k].x1, w + 1); ++x) marks[x] = 1;
}

int ArgMaxInt(int n, const int* values, int* index) {
  int best = 0;
  for (int i = 0; i < n; ++i)
    if (values[i] > best) {
      best = values[i];
      *index = i;
    }
  return best;
}

int FindMiddleIndexOfValue(int v, int n, const int* values, int* out) {
  int first = -1;
  int last = -1;
  for (int i = 0; i < n; ++i)
    if (values[i] == v) {
      if (first < 0) first = i;
      last = i;
    }
  if (first < 0) return 0;
  // The midpoint may hold another value: in {5, 3, 5, 5} with v = 5 it is index 1, so the search
  // moves on to 2. It ends at last at the latest.
  for (int i = (first + last) / 2; i <= last; ++i)
    if (values[i] == v) {
      *out = i;
      break;
    }
  return v;
}

int FindPeakCenter(int n, const int* values, int* centre) {
  int best = 0;
  for (int i = 0; i < n; ++i) best = std::max(best, values[i]);
  int f = 0;
  while (f < n && values[f] != best) ++f;
  // With best starting from 0, this is the case of an empty list or one of negative values only.
  if (f == n) return best;
  int e = f;
  while (e < n && values[e] == best) ++e;
  *centre = (f + e - 1) / 2;
  return best;
}

int RectCenterX(const PixelRect& r) { return (r.x0 + r.x1) / 2; }

void UnionRect(PixelRect& r, const PixelRect& o) {
  r.x0 = std::min(r.x0, o.x0);
  r.y0 = std::min(r.y0, o.y0);
  r.x1 = std::max(r.x1, o.x1);
  r.y1 = std::max(r.y1, o.y1);
}

void GetRectCentersX(int n, const PixelRect* list, int* out) {
  for (int i = 0; i < n; ++i) out[i] = RectCenterX(list[i]);
}

void GetRectSizes(int n, const PixelRect* list, int* w, int* h) {
  for (int i = 0; i < n; ++i) {
    w[i] = list[i].x1 - list[i].x0;
    if (h) h[i] = list[i].y1 - list[i].y0;
  }
}

namespace {
template <typename Key>
void BubbleSortRects(int n, PixelRect* list, Key key) {
  // Each pass carries the largest remaining key to the end, hence the shrinking range; the strict
  // comparison leaves equal keys unswapped.
  for (int pass = 0; pass + 1 < n; ++pass)
    for (int i = 0; i + 1 < n - pass; ++i)
      if (key(list[i]) > key(list[i + 1])) std::swap(list[i], list[i + 1]);
}
template <typename T>
void BubbleSortDescending(T* values, int n) {
  for (int pass = 0; pass + 1 < n; ++pass)
    for (int i = 0; i + 1 < n - pass; ++i)
      if (values[i] < values[i + 1]) std::swap(values[i], values[i + 1]);
}
}  // namespace

void SortRectsByLeft(int n, PixelRect* list) {
  BubbleSortRects(n, list, [](const PixelRect& r) { return r.x0; });
}
void SortRectsByTop(int n, PixelRect* list) {
  BubbleSortRects(n, list, [](const PixelRect& r) { return r.y0; });
}

// Filled from the back so that a positive step gives ascending positions: origin 100, offset 10,
// step 20 and n = 3 give 40, 60, 80.
void MakeEvenPositions(int origin, int offset, int step, int* out, int n) {
  for (int k = 0; k < n; ++k) out[n - 1 - k] = origin - offset - step / 2 - k * step;
}

int SumNearestPositionDistances(int n_found, const int* found, int tolerance, const int* expected, int m) {
  int within = 0;
  for (int j = 0; j < m; ++j) {
    int d = 1000;
    // One found position may serve several expected ones. Found {12, 50}, expected {10, 30, 52}
    // and tolerance 3 give the distances 2, 18 and 2, so the result is 2.
    for (int i = 0; i < n_found; ++i) d = std::min(d, std::abs(found[i] - expected[j]));
    if (d <= tolerance) ++within;
  }
  return within;
}

void ScaleRectBetweenImages(PixelRect* out, float scale, int w, int h, int origin_x, int origin_y,
                            const PixelRect& rect) {
  // w and h must not be 0. For example v = 45, origin 20, w = 200 and scale 100 give 12.5, which
  // becomes 13.
  auto sx = [&](int v) { return static_cast<int32_t>(static_cast<double>(v - origin_x) / w * scale + 0.5); };
  auto sy = [&](int v) { return static_cast<int32_t>(static_cast<double>(v - origin_y) / h * scale + 0.5); };
  out->x0 = sx(rect.x0);
  out->x1 = sx(rect.x1);
  out->y0 = sy(rect.y0);
  out->y1 = sy(rect.y1);
}

void AverageRectSize(int n, const PixelRect* list, int* w, int* h) {
  if (n <= 0) {
    *w = 0;
    *h = 0;
    return;
  }
  int sw = 0;
  int sh = 0;
  for (int i = 0; i < n; ++i) {
    sw += list[i].x1 - list[i].x0;
    sh += list[i].y1 - list[i].y0;
  }
  *w = sw / n;
  *h = sh / n;
}

void AverageRectSizeTrimmed(int n, const PixelRect* list, int* w, int* h) {
  if (n < 2) {
    AverageRectSize(n, list, w, h);
    return;
  }
  int narrowest = 0;
  for (int i = 1; i < n; ++i)
    if (list[i].x1 - list[i].x0 < list[narrowest].x1 - list[narrowest].x0) narrowest = i;
  int sw = 0;
  int sh = 0;
  for (int i = 0; i < n; ++i) {
    // The height of the narrowest box is left out as well; widths 4, 20 and 22 average to 42 / 2 =
    // 21.
    if (i == narrowest) continue;
    sw += list[i].x1 - list[i].x0;
    sh += list[i].y1 - list[i].y0;
  }
  *w = sw / (n - 1);
  *h = sh / (n - 1);
}

// The result grows as the sizes differ more: widths 10 and 14 with equal heights have mean 12 and
// give (4 + 4) / 2 = 4.
float AverageRectAspect(int n, const PixelRect* list) {
  if (n <= 0) return 0.0f;
  double mw = 0.0;
  double mh = 0.0;
  for (int i = 0; i < n; ++i) {
    mw += list[i].x1 - list[i].x0;
    mh += list[i].y1 - list[i].y0;
  }
  mw /= n;
  mh /= n;
  double vw = 0.0;
  double vh = 0.0;
  for (int i = 0; i < n; ++i) {
    const double dw = (list[i].x1 - list[i].x0) - mw;
    const double dh = (list[i].y1 - list[i].y0) - mh;
    vw += dw * dw;
    vh += dh * dh;
  }
  return static_cast<float>(vw / n + vh / n);
}

int AbsDiff(int a, int b) { return a > b ? a - b : b - a; }

// Undoes TranslateRect called with the same dx and dy.
void OffsetRect(PixelRect& r, int dx, int dy) {
  r.x0 -= dx;
  r.x1 -= dx;
  r.y0 -= dy;
  r.y1 -= dy;
}

void ScaleRect(PixelRect& r, int k) {
  r.x0 *= k;
  r.y0 *= k;
  r.x1 *= k;
  r.y1 *= k;
}

void SortIntsDescending(int* values, int n) { BubbleSortDescending(values, n); }
void SortFloatsDescending(float* values, int n) { BubbleSortDescending(values, n); }

}  // namespace plate
