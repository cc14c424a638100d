// Image routines shared by the plate finder, both recognisers and the glyph feature
// extractors. Images are row tables of 8-bit grey or binary pixels (binary: 0 and 255,
// any nonzero byte counts as set); 16-bit planes are row tables of signed values.
#pragma once

#include <cstdint>
#include <cstdio>

#include "plate/plate_types.h"

namespace plate {

using Rows = uint8_t**;
using Rows16 = int16_t**;

// --- Allocation ------------------------------------------------------------------------

// A w x h image whose rows -50 .. h-1 and columns -50 .. w-1 are addressable: one block
// of (w + 50) x (h + 50) bytes (cleared) and a table of h + 50 row pointers, both shifted
// past the margin. A failed allocation ends the process.
Rows AllocPaddedImage(int w, int h);
void FreePaddedImage(Rows image);
// Clears an image of AllocPaddedImage (w x h as allocated) and gives its pages back to
// the system: it holds memory again only where it is written next.
void ReleasePaddedImage(Rows image, int w, int h);

// Owners of the recognisers' images; each frees its image when it goes.
class PaddedImage {
 public:
  PaddedImage() = default;
  PaddedImage(int w, int h) : rows_(AllocPaddedImage(w, h)), w_(w), h_(h) {}
  ~PaddedImage() { FreePaddedImage(rows_); }
  PaddedImage(PaddedImage&& o) noexcept : rows_(o.rows_), w_(o.w_), h_(o.h_) { o.rows_ = nullptr; }
  PaddedImage& operator=(PaddedImage&& o) noexcept;
  PaddedImage(const PaddedImage&) = delete;
  PaddedImage& operator=(const PaddedImage&) = delete;
  Rows rows() const { return rows_; }
  void Release() { ReleasePaddedImage(rows_, w_, h_); }
  int width() const { return w_; }
  int height() const { return h_; }

 private:
  Rows rows_ = nullptr;
  int w_ = 0;
  int h_ = 0;
};

// A plain matrix of bytes (cmatrix), or of signed 16-bit values (smatrix).
class ByteMatrix {
 public:
  ByteMatrix() = default;
  ByteMatrix(int w, int h);
  ~ByteMatrix();
  ByteMatrix(ByteMatrix&& o) noexcept : rows_(o.rows_), w_(o.w_), h_(o.h_) { o.rows_ = nullptr; }
  ByteMatrix& operator=(ByteMatrix&& o) noexcept;
  ByteMatrix(const ByteMatrix&) = delete;
  ByteMatrix& operator=(const ByteMatrix&) = delete;
  Rows rows() const { return rows_; }
  // Clears it and gives its pages back (they come again, zeroed, where it is written next).
  void Release();
  int width() const { return w_; }
  int height() const { return h_; }

 private:
  Rows rows_ = nullptr;
  int w_ = 0;
  int h_ = 0;
};

class ShortMatrix {
 public:
  ShortMatrix() = default;
  ShortMatrix(int w, int h);
  ~ShortMatrix();
  ShortMatrix(ShortMatrix&& o) noexcept : rows_(o.rows_), w_(o.w_), h_(o.h_) { o.rows_ = nullptr; }
  ShortMatrix& operator=(ShortMatrix&& o) noexcept;
  ShortMatrix(const ShortMatrix&) = delete;
  ShortMatrix& operator=(const ShortMatrix&) = delete;
  Rows16 rows() const { return rows_; }
  void Release();  // as ByteMatrix::Release
  int width() const { return w_; }
  int height() const { return h_; }

 private:
  Rows16 rows_ = nullptr;
  int w_ = 0;
  int h_ = 0;
};

// An image with a margin on every side: rows -margin .. h-1 and columns -margin ..
// w - 1 are addressable (the digit reader's 800 x 700 images with their origin 100
// pixels inside).
class MarginImage {
 public:
  MarginImage() = default;
  MarginImage(int w, int h, int margin);
  MarginImage(MarginImage&&) noexcept;
  MarginImage& operator=(MarginImage&&) noexcept;
  ~MarginImage();
  MarginImage(const MarginImage&) = delete;
  MarginImage& operator=(const MarginImage&) = delete;
  Rows rows() const { return rows_; }
  void Release();  // as ByteMatrix::Release

 private:
  size_t bytes_ = 0;
  uint8_t** table_ = nullptr;  // cmatrix of (w + margin) x (h + margin)
  uint8_t** shifted_ = nullptr;
  Rows rows_ = nullptr;
};

// --- Filters and conversions -----------------------------------------------------------

// Window sums of kw x kh pixels mapped through table (32-bit entries, indexed by the sum):
// the low byte of table[S] goes to the window centre (i + kw/2, r + kh/2) for every window
// position inside the image; other pixels of dst are not written.
void BoxFilterWithTable(int w, int h, Rows src, Rows dst, int kw, int kh, const int32_t* table);
// BoxFilterWithTable with the table of window means (table[S] = S / (kw x kh)), the means
// computed without a table: 16-bit window sums of a row at once, divided by a multiply
// (exact: see the definition). Windows of at most 256 pixels.
void BoxFilterMean(int w, int h, Rows src, Rows dst, int kw, int kh);
// dst := 255 where src > t, else 0; then CleanBinaryNoise3x3 on dst.
void ThresholdImage(int w, int h, Rows src, Rows dst, int t);
// Every pixel := trunc(pixel x f + 0.5), kept in its byte.
void ScaleImageValues(int w, int h, Rows img, float f);
// dst := |plane| (low byte).
void AbsShortToByteImage(int w, int h, Rows16 plane, Rows dst);
void CopyImageRows(int w, int h, Rows src, Rows dst);
void InvertImageRows(int w, int h, Rows src, Rows dst);
// Interior pixels := (3 x 3 sum) / 9; the border of dst is not written.
void MeanFilter3x3(int w, int h, Rows src, Rows dst);
// As MeanFilter3x3, then the border rows and columns of dst repeat their inner
// neighbours (the form recogniser B's stages use for their plate images).
void MeanFilter3x3FillBorder(int w, int h, Rows src, Rows dst);
// Rows 1 .. h-2 := (above + row + below) / 3; the first and last rows are copied.
void VerticalMean3(int w, int h, Rows src, Rows dst);
// Columns 1 .. w-2 := (left + pixel + right) / 3; the border columns are not written.
void HorizontalMean3(int w, int h, Rows src, Rows dst);
// Pixels with a 2-pixel margin := (5 x 5 sum) / 25; rows 0, 1 := row 2, the last two rows
// := row h-3; then in every row columns 0, 1 := column 2, the last two := column w-3.
void MeanFilter5x5(int w, int h, Rows src, Rows dst);
// Rows 2 .. h-3, columns 1 .. w-2 := (3 columns x 5 rows sum) / 15; rows 0, 1 := row 2,
// the last two rows := row h-3; column 0 := column 1, the last column := column w-2.
void MeanFilter3x5(int w, int h, Rows src, Rows dst);

// 5 x 5 gradient kernels over every pixel with a 2-pixel margin, into a 16-bit plane,
// then scaled so that the largest magnitude becomes 255 (value x 255 / M, integer
// division; nothing is scaled when M is 0). Horizontal kernel: masks 1 and 2; vertical
// kernel: masks 3 and 4. Masks 1 and 3 first clear a 2-pixel border of the plane, masks
// 2 and 4 leave it as it was. Responses are summed in 32 bits before the scaling, so a
// full-contrast edge does not wrap around in the 16-bit plane.
void ApplyDirectionMask1(int w, int h, Rows src, Rows16 plane);
// The masks' scaling of one row: p[x] = v[x] x 255 / m (whole numbers, truncated), for
// 0 < m <= 37,740 (the largest response) and |v[x]| <= m.
void ScaleResponseRow(const int32_t* v, int16_t* p, int n, int m);
void ApplyDirectionMask2(int w, int h, Rows src, Rows16 plane);
void ApplyDirectionMask3(int w, int h, Rows src, Rows16 plane);
void ApplyDirectionMask4(int w, int h, Rows src, Rows16 plane);

// A border b pixels wide := v; nothing when h or w is at most b.
void SetShortBorder(int w, int h, int b, int16_t v, Rows16 plane);
void SetImageBorder(int w, int h, int b, uint8_t v, Rows img);

// Counts the 256 grey levels into the process-wide table (debug display of the finder;
// not re-entrant).
void ComputeGrayHistogram(int w, int h, Rows img);
const int32_t* GrayHistogramTable();

// A new padded image of the rectangle's size holding its pixels (x1, y1 exclusive);
// the caller frees it with FreePaddedImage.
Rows CropImageRect(const PixelRect& rect, Rows img);
// Raises a negative x0 or y0 to 0 and makes x1 := x0 + 2 when x1 < x0 (both written back
// into rect), then copies rows y0 .. y1-1 and columns x0 .. x1-1 of img into dst at
// (0, 0); nothing when y1 - y0 < 1. Callers clamp the rectangle to the image first.
void CopyRectFromImage(Rows img, PixelRect& rect, Rows dst);

// 3 x 3 clean-up of a binary image in place (one raster pass; earlier changes count):
// a set pixel with no set neighbour, or whose set neighbours are exactly one full side,
// is cleared; a clear pixel whose set neighbours are exactly three sides is set.
void CleanBinaryNoise3x3(int w, int h, Rows img);

// Bilinear resampling of the rectangle to ow x oh into dst (results truncated). The
// source's column x1 (rows y0 .. y1) and row y1 (columns x0 .. x1) are set to 0 first, so
// the source must hold that spare column and row. Returns ow.
int ResampleRectBilinear(const PixelRect& rect, Rows src, int ow, int oh, Rows dst);

double MeanImageValue(int w, int h, Rows img);
// Rows y0 .. y1-1, columns x0 .. x1-1 := 0.
void ClearRectInImage(const PixelRect& rect, Rows img);
// m = 1: plain copy. Otherwise w := w / m, h := h / m and every output pixel (i, r) with
// i < w - 4 and r < h - 2 is the weighted cross mean around (2 + i m, 1 + r m).
void ReduceImage(int m, int* w, int* h, Rows src, Rows dst);
// dst := src, then n times MeanFilter5x5 dst -> tmp -> dst (2: MeanFilter3x5).
void SmoothImageRepeated(int w, int h, Rows src, int n, Rows dst, Rows tmp);
void SmoothImageRepeated2(int w, int h, Rows src, int n, Rows dst, Rows tmp);
// Only when h >= 10: clears every horizontal run of n set pixels with n - 1 > limit in
// each of the top 20 rows (bottom 6 rows).
void RemoveTopRowRuns(int w, int h, Rows img, int limit);
void RemoveBottomRowRuns(int w, int h, Rows img, int limit);
// Clears, in place, every set pixel whose W and E neighbours are set and whose NW, N,
// NE, SW, S and SE neighbours are clear (a one-pixel line loses every second pixel).
void RemoveIsolatedPixels(int w, int h, Rows img);
// The most frequent level L from 1 to 254 inside the rectangle (all bounds inclusive;
// first on ties); dst (origin at (x0, y0)) := 255 where src equals L, else 0. Returns L;
// with no pixel of levels 1 to 254 in the rectangle dst is all 0 and the result is 0.
int ComputeRectHistogram(const PixelRect& rect, Rows src, Rows dst);
// The smallest value m and the centre (first + last) / 2 of the first run of entries
// equal to it. When trunc(m x 100) is 58 or 59 and labels are given, the labels of the
// entries equal to m vote (NUL, blank and '?' weigh 0.9; the higher label wins ties) and
// the centre is that of the first run of entries carrying the winning label. Returns m.
float MinRunCentre(int n, const float* values, const uint8_t* labels, int* centre);

// Dump record of a candidate: a 32-bit size (164 + w x h), the 160-byte candidate record
// (w and h are its 16-bit fields at bytes 18 and 20), then h rows of w bytes.
void WriteImageDumpRecord(FILE* file, const uint8_t* candidate160, Rows rows);

// Copies into dst's rows r0 .. r1, columns c0 .. c1 the pixels of src at (x + c, y + r);
// those outside the w x h image are 0.
void CopyWindowZeroOutside(Rows src, int w, int h, int x, int y, int c0, int c1, int r0, int r1, Rows dst);

}  // namespace plate
