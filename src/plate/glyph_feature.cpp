/*
 * Turns a glyph image into a vector of bytes, one group of grid cells after another. SetInput
 * copies the images and fixes grid and mode; Extract then scales the glyph to the grid plus a
 * margin of 2 pixels on each side, derives direction planes from it and averages or counts them
 * cell by cell. Modes 1 and 2 first even out the contrast of image 1 in place, so SetInput has to
 * come before each Extract that is to start from the original pixels. The level map and the cell
 * means are free functions that other extractors can call with their own tables.
 */
#include "plate/glyph_feature.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "plate/plate_debug.h"
#include "plate/vector_clones.h"

namespace plate {

namespace {

// The sum over a row of (v - centre)^2.
TARVELO_VECTOR_CLONES int64_t SumSquaredDifferences(const uint8_t* row, int n, int centre) {
  int64_t sum = 0;
  for (int x = 0; x < n; ++x) {
    // With a centre of 0 to 255 the square is at most 65025 and fits 32 bits; only the sum needs
    // 64.
    const int32_t d = row[x] - centre;
    sum += d * d;
  }
  return sum;
}

TARVELO_VECTOR_CLONES void AddRowToColumnSums(const uint8_t* row, int32_t* sums, int n) {
  for (int x = 0; x < n; ++x) sums[x] += row[x];
}

}  // namespace

void MapGaussianLevels(int w, int h, Rows rows, float share, int32_t* histogram, int32_t* lut) {
  if (w <= 0 || h <= 0) return;
  // With 1000 pixels and a share of 0.25 the allowance is 250, and the centre becomes the level of
  // the 251st brightest pixel.
  const int allowance = static_cast<int>(static_cast<float>(w * h) * share);
  std::fill(histogram, histogram + 256, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ++histogram[rows[y][x]];
  int centre = 0;
  int64_t running = 0;
  for (int v = 255; v >= 0; --v) {
    running += histogram[v];
    if (running > allowance) {
      centre = v;
      break;
    }
  }
  // Squares of whole numbers summed as whole numbers: every partial sum is below 2^53, so
  // this is the sum that double arithmetic gives, in a loop that vectorises.
  int64_t sum_squares = 0;
  for (int y = 0; y < h - 2; ++y) sum_squares += SumSquaredDifferences(rows[y], w - 2, centre);
  // An image of 2 pixels or fewer either way has no pixels to average; the count of 0 leaves it
  // unchanged below.
  const int64_t count = w > 2 && h > 2 ? static_cast<int64_t>(w - 2) * (h - 2) : 0;
  const double sum = static_cast<double>(sum_squares);
  if (count == 0) return;
  const double spread = std::min(2.0 * (sum / static_cast<double>(count)), 2000.0);
  // The spread is 0 when every pixel summed lies at the centre; it is the divisor in the exponent,
  // so this has to come before the loop.
  if (spread <= 0.0) return;
  int64_t cumulative[256];
  int64_t total = 0;
  for (int i = 0; i < 256; ++i) {
    const double d = i - centre;
    // Levels near the centre weigh most: with a spread of 200 the centre weighs 100 and a level 10
    // away trunc(60.65) = 60. Weights under 1 become 0, so levels far out add nothing and share
    // one output value.
    total += static_cast<int64_t>(std::exp(-(d * d) / spread) * 100.0);
    cumulative[i] = total;
  }
  if (total == 0) return;
  // The running total never falls, so the map keeps the order of the grey levels, and level 255
  // maps to 255.
  for (int i = 0; i < 256; ++i)
    lut[i] = static_cast<int32_t>(static_cast<double>(cumulative[i]) / static_cast<double>(total) * 255.0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) rows[y][x] = static_cast<uint8_t>(lut[rows[y][x]]);
}

void GridCellMeans(Rows plane, int gw, int gh, int gx, int gy, uint8_t* out) {
  if (gx <= 0 || gy <= 0) return;
  const int cw = gw / gx;
  const int ch = gh / gy;
  if (cw <= 0 || ch <= 0) return;
  // The column sums of a band of cells first (a loop that vectorises), then each cell's
  // columns: the same whole-number sums as cell by cell.
  const int n = cw * gx;
  // The table of column sums on the stack holds 252 entries; a wider grid returns here with out
  // unwritten.
  if (n > 252) return;
  int32_t columns[252];
  for (int j = 0; j < gy; ++j) {
    std::fill(columns, columns + n, 0);
    // The + 2 on rows and columns skips the margin, whose pixels serve only as neighbours for the
    // direction masks. The plane needs 2 + gy * ch readable rows.
    for (int y = 2 + j * ch; y < 2 + (j + 1) * ch; ++y) AddRowToColumnSums(plane[y] + 2, columns, n);
    for (int i = 0; i < gx; ++i) {
      int sum = 0;
      for (int x = i * cw; x < (i + 1) * cw; ++x) sum += columns[x];
      // For gw = 64 and gx = 16 a cell is 4 wide, and cell i = 1 takes columns 4 to 7, which are
      // plane columns 6 to 9. A mean of bytes fits a byte.
      out[j * gx + i] = static_cast<uint8_t>(sum / (cw * ch));
    }
  }
}

namespace {
constexpr int kImageSize = 256;
constexpr int kPlaneSize = 258;
constexpr int kCountPlaneSize = 50;
}  // namespace

CGlyphFeature::CGlyphFeature()
    : m_image1(kImageSize, kImageSize),
      m_image2(kImageSize, kImageSize),
      m_resampled(kPlaneSize, kPlaneSize),
      m_copy(kPlaneSize, kPlaneSize),
      m_smoothed(kImageSize, kImageSize),
      m_planeA16(kImageSize, kImageSize),
      m_planeB16(kImageSize, kImageSize),
      m_direction(kPlaneSize, kPlaneSize),
      m_gradA(kPlaneSize, kPlaneSize),
      m_gradB(kPlaneSize, kPlaneSize) {
  for (auto& plane : m_counts) plane = ByteMatrix(kCountPlaneSize, kCountPlaneSize);
}

void CGlyphFeature::SetInput(int w, int h, int gw, int gh, Rows image1, Rows image2, int mode) {
  m_w = std::clamp(w, 0, 255);
  m_h = std::clamp(h, 0, 255);
  CopyImageRows(m_w, m_h, image1, m_image1.rows());
  if (image2) {
    CopyImageRows(m_w, m_h, image2, m_image2.rows());
  } else {
    // Without this the second view of the glyph before would remain and enter mode 0 or the count
    // of zeros.
    for (int y = 0; y < m_h; ++y) std::memset(m_image2.rows()[y], 0, static_cast<size_t>(m_w));
  }
  m_gw = gw;
  m_gh = gh;
  m_gx = gw / 4;
  m_gy = gh / 4;
  m_mode = mode;
}

// Mode 3 stores six direction counts a cell, the others two means: a 48 x 48 grid has 144 cells,
// so 864 or 288 bytes.
int CGlyphFeature::feature_length() const { return (m_mode == 3 ? 6 : 2) * m_gx * m_gy; }

void CGlyphFeature::Extract() {
  const int fw = m_gw + 4;
  const int fh = m_gh + 4;
  // All sizes are checked before any plane is touched, since the later steps index the fixed
  // matrices and divide by m_gx and m_gy unchecked. A 64 x 64 grid in mode 3 would need 6 x 256 =
  // 1536 bytes and is refused.
  const bool grid_fits = m_gx > 0 && m_gy > 0 && fw <= kImageSize && fh <= kImageSize &&
                         m_gx <= kCountPlaneSize && m_gy <= kCountPlaneSize && feature_length() <= kFeatureBytes;
  if (!grid_fits || m_w <= 0 || m_h <= 0) {
    m_feature.fill(0);
    return;
  }
  const PixelRect whole{0, 0, m_w, m_h};
  const int cells = m_gx * m_gy;
  // Mode 0 works from image 2 alone, mode 3 from image 1 alone; the modes further down take their
  // pixels from image 1 and only a share of zeros from image 2.
  if (m_mode == 0) {
    SetImageBorder(m_w, m_h, 2, 0, m_image2.rows());
    ResampleRectBilinear(whole, m_image2.rows(), fw, fh, m_resampled.rows());
    ApplyDirectionMask3(fw, fh, m_resampled.rows(), m_planeA16.rows());
    AbsShortToByteImage(fw, fh, m_planeA16.rows(), m_gradA.rows());
    ApplyDirectionMask1(fw, fh, m_resampled.rows(), m_planeB16.rows());
    AbsShortToByteImage(fw, fh, m_planeB16.rows(), m_gradB.rows());
    GridMeans(m_gradA.rows(), m_feature.data());
    GridMeans(m_gradB.rows(), m_feature.data() + cells);
    return;
  }
  if (m_mode == 3) {
    ResampleRectBilinear(whole, m_image1.rows(), fw, fh, m_resampled.rows());
    DirectionCounts();
    return;
  }
  int zeros = 0;
  for (int y = 0; y < m_h; ++y)
    for (int x = 0; x < m_w; ++x)
      if (m_image2.rows()[y][x] == 0) ++zeros;
  // The share grows with the part of image 2 that is zero, up to 0.27 when all of it is, as after
  // a null second image.
  NormalizeContrast(static_cast<float>(0.27 * zeros / (m_w * m_h)));
  ResampleRectBilinear(whole, m_image1.rows(), fw, fh, m_resampled.rows());
  ApplyDirectionMask4(fw, fh, m_resampled.rows(), m_planeA16.rows());
  AbsShortToByteImage(fw, fh, m_planeA16.rows(), m_gradA.rows());
  ApplyDirectionMask2(fw, fh, m_resampled.rows(), m_planeB16.rows());
  AbsShortToByteImage(fw, fh, m_planeB16.rows(), m_gradB.rows());
  if (m_mode == 1) {
    GridMeans(m_gradA.rows(), m_feature.data());
    GridMeans(m_gradB.rows(), m_feature.data() + cells);
  } else {
    GridMeans(m_resampled.rows(), m_feature.data());
    GridMeans(m_gradA.rows(), m_feature.data() + cells);
  }
}

void CGlyphFeature::NormalizeContrast(float r) {
  Rows img = m_image1.rows();
  SmoothImageRepeated2(m_w, m_h, img, 2, m_smoothed.rows(), m_copy.rows());
  // Plane A is borrowed for the signed differences; Extract overwrites it with a direction mask
  // only after this method is done.
  Rows16 d = m_planeA16.rows();
  int maximum = 0;
  int minimum = 255;
  for (int y = 0; y < m_h; ++y)
    for (int x = 0; x < m_w; ++x) {
      const int v = img[y][x] - m_smoothed.rows()[y][x];
      d[y][x] = static_cast<int16_t>(v);
      maximum = std::max(maximum, v);
      minimum = std::min(minimum, v);
    }
  // A flat difference image has no range to divide by; the stretch and the Gaussian map are both
  // skipped.
  if (maximum == minimum) return;
  // Each difference's level once (at most 511 of them), then one look a pixel.
  uint8_t level[511];
  // The range is stretched to 0 to 255: from -40 to 60, a difference of 10 gets 50 * 255 / 100 =
  // 127.
  for (int v = minimum; v <= maximum; ++v)
    level[v - minimum] = static_cast<uint8_t>((v - minimum) * 255 / (maximum - minimum));
  for (int y = 0; y < m_h; ++y)
    for (int x = 0; x < m_w; ++x) img[y][x] = level[d[y][x] - minimum];
  MapGaussianLevels(m_w, m_h, img, r, m_histogram, m_lut);
}

void CGlyphFeature::GridMeans(Rows plane, uint8_t* out) const { GridCellMeans(plane, m_gw, m_gh, m_gx, m_gy, out); }

void CGlyphFeature::DirectionCounts() {
  const int fw = m_gw + 4;
  const int fh = m_gh + 4;
  Rows in = m_resampled.rows();
  Rows dir = m_direction.rows();
  for (int y = 2; y < fh - 2; ++y)
    for (int x = 2; x < fw - 2; ++x) {
      const int dx = in[y][x + 1] - in[y][x - 1];
      const int dy = in[y + 1][x] - in[y - 1][x];
      // The division is of whole numbers, so slopes between -1 and 1 become 0. A dy of 0 takes a
      // huge slope in place of a division by zero.
      const int t = dy != 0 ? dx / dy : 1000000;
      const int degrees = static_cast<int>(std::atan(static_cast<double>(t)) * 180.0 / std::numbers::pi);
      // Slope 0 falls in bin 3, slope 1 (45 degrees) in 135 / 30 = 4, and dy = 0 in 179 / 30 = 5.
      // Truncated degrees stay within -89 and 89, so the bin is 0 to 5 and fits the six count
      // planes.
      dir[y][x] = static_cast<uint8_t>((90 + degrees) / 30);
    }
  for (auto& plane : m_counts)
    for (int j = 0; j < m_gy; ++j) std::memset(plane.rows()[j], 0, static_cast<size_t>(m_gx));
  // With gx = gw / 4 a cell is at most 7 pixels each way, so a count reaches 49 at most and fits
  // its byte.
  const int cw = m_gw / m_gx;
  const int ch = m_gh / m_gy;
  for (int j = 0; j < m_gy; ++j)
    for (int i = 0; i < m_gx; ++i)
      for (int y = 2 + j * ch; y < 2 + (j + 1) * ch; ++y)
        for (int x = 2 + i * cw; x < 2 + (i + 1) * cw; ++x) ++m_counts[dir[y][x]].rows()[j][i];
  const int cells = m_gx * m_gy;
  // The planes follow one another: on a 12 x 12 grid, direction 2 of cell i = 3, j = 1 lands at 2
  // * 144 + 12 + 3 = 303.
  for (int c = 0; c < 6; ++c)
    for (int j = 0; j < m_gy; ++j)
      for (int i = 0; i < m_gx; ++i) m_feature[static_cast<size_t>(c * cells + j * m_gx + i)] = m_counts[c].rows()[j][i];
}

void CGlyphFeature::Show(int x, int y, float zoom) {
  const int fw = m_gw + 4;
  const int fh = m_gh + 4;
  DisplayGrayRows(x, y, m_resampled.rows(), fw, fh, zoom);
  const int x1 = x + static_cast<int>(fw * zoom);
  const int y1 = y + static_cast<int>(fh * zoom);
  DisplayRect(x - 1, y - 1, x1, y1, 3);
  if (m_mode == 0) DisplayRect(x - 2, y - 2, x1 + 1, y1 + 1, 4);
}

void CGlyphFeature::ClearResampled() {
  // SetInput stores the grid unclamped, so the size is limited to the matrix here.
  const int fw = std::clamp(m_gw + 4, 0, kPlaneSize);
  const int fh = std::clamp(m_gh + 4, 0, kPlaneSize);
  for (int y = 0; y < fh; ++y) std::memset(m_resampled.rows()[y], 0, static_cast<size_t>(fw));
}

}  // namespace plate
