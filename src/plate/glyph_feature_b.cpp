/*
 * Builds a two-part feature vector from a glyph's grey and binary crops. SetGlyph copies both and
 * sets the target size; ComputeFeatures checks that everything fits, has the planes built and
 * averages two of them into the halves of the vector. Outside mode 0 the grey copy is evened out
 * in place, so a further ComputeFeatures on the original pixels needs SetGlyph first. The drawing
 * methods show what the last run left in the planes.
 */
#include "plate/glyph_feature_b.h"

#include <algorithm>
#include <cstring>

#include "plate/glyph_feature.h"
#include "plate/plate_debug.h"

namespace plate {

CGlyphFeatureB::CGlyphFeatureB()
    : m_work(kPlaneSize, kPlaneSize),
      m_binary(kPlaneSize, kPlaneSize),
      m_scratch(kPlaneSize + 2, kPlaneSize + 2),
      m_planeA(kPlaneSize + 2, kPlaneSize + 2),
      m_planeB(kPlaneSize + 2, kPlaneSize + 2),
      m_difference(kPlaneSize, kPlaneSize),
      m_mask(kPlaneSize, kPlaneSize),
      m_resampled(kPlaneSize, kPlaneSize),
      m_gray(kPlaneSize, kPlaneSize) {}

void CGlyphFeatureB::SetGlyph(int width, int height, int target_w, int target_h, Rows gray, Rows binary, int mode) {
  m_glyphW = std::clamp(width, 0, kPlaneSize - 1);
  m_glyphH = std::clamp(height, 0, kPlaneSize - 1);
  CopyImageRows(m_glyphW, m_glyphH, gray, m_gray.rows());
  CopyImageRows(m_glyphW, m_glyphH, binary, m_binary.rows());
  m_targetW = target_w;
  m_targetH = target_h;
  m_featureW = target_w + 4;
  m_featureH = target_h + 4;
  m_featureMode = mode;
  m_gridW = m_targetW / 4;
  m_gridH = m_targetH / 4;
}

bool CGlyphFeatureB::Fits() const {
  // Two planes are always stored, so the cells of one may take half the vector at most. The tests
  // for sizes above 0 also protect the divisions by the grid and by the glyph's area.
  return m_gridW > 0 && m_gridH > 0 && m_featureW <= kPlaneSize && m_featureH <= kPlaneSize &&
         m_gridW * m_gridH <= kVectorBytes / 2 && m_glyphW > 0 && m_glyphH > 0;
}

void CGlyphFeatureB::ComputePlanes() {
  const PixelRect whole{0, 0, m_glyphW, m_glyphH};
  if (m_featureMode == 0) {
    SetImageBorder(m_glyphW, m_glyphH, 2, 0, m_binary.rows());
    ResampleRectBilinear(whole, m_binary.rows(), m_featureW, m_featureH, m_resampled.rows());
    ApplyDirectionMask3(m_featureW, m_featureH, m_resampled.rows(), m_mask.rows());
    AbsShortToByteImage(m_featureW, m_featureH, m_mask.rows(), m_planeA.rows());
    ApplyDirectionMask1(m_featureW, m_featureH, m_resampled.rows(), m_mask.rows());
    AbsShortToByteImage(m_featureW, m_featureH, m_mask.rows(), m_planeB.rows());
    // Mode 0 takes both planes from the binary crop and leaves the grey copy as it was.
    return;
  }
  int zeros = 0;
  for (int y = 0; y < m_glyphH; ++y)
    for (int x = 0; x < m_glyphW; ++x)
      if (m_binary.rows()[y][x] == 0) ++zeros;
  // The share runs from 0 for a binary crop without zeros to 0.3 for one of zeros only; it sets
  // how many of the brightest pixels lie above the centre of the level map.
  const float share = static_cast<float>(zeros * 0.3 / (m_glyphW * m_glyphH));
  NormalizeContrast(share);
  ResampleRectBilinear(whole, m_gray.rows(), m_featureW, m_featureH, m_resampled.rows());
  // The work plane held the smoothed glyph during NormalizeContrast and is free again by now.
  CopyImageRows(m_featureW, m_featureH, m_resampled.rows(), m_work.rows());
  ApplyDirectionMask4(m_featureW, m_featureH, m_work.rows(), m_mask.rows());
  // One mask plane serves both directions, so its absolute values have to be saved before the next
  // mask overwrites it.
  AbsShortToByteImage(m_featureW, m_featureH, m_mask.rows(), m_planeA.rows());
  ApplyDirectionMask2(m_featureW, m_featureH, m_work.rows(), m_mask.rows());
  AbsShortToByteImage(m_featureW, m_featureH, m_mask.rows(), m_planeB.rows());
}

void CGlyphFeatureB::NormalizeContrast(float share) {
  const int w = m_glyphW;
  const int h = m_glyphH;
  Rows gray = m_gray.rows();
  SmoothImageRepeated2(w, h, gray, 2, m_work.rows(), m_scratch.rows());
  Rows16 diff = m_difference.rows();
  int maximum = 0;
  int minimum = 255;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int v = gray[y][x] - m_work.rows()[y][x];
      // Differences run from -255 to 255, hence the 16-bit plane.
      diff[y][x] = static_cast<int16_t>(v);
      maximum = std::max(maximum, v);
      minimum = std::min(minimum, v);
    }
  // Without a range the division below would be by zero; the grey copy then also skips the level
  // map.
  if (maximum == minimum) return;
  // For differences from -20 to 30, a pixel at 10 becomes 30 * 255 / 50 = 153.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) gray[y][x] = static_cast<uint8_t>((diff[y][x] - minimum) * 255 / (maximum - minimum));
  MapToGaussianLevels(w, h, gray, share);
}

void CGlyphFeatureB::MapToGaussianLevels(int w, int h, Rows rows, float share) {
  MapGaussianLevels(w, h, rows, share, m_histogram, m_levelMap);
}

void CGlyphFeatureB::AverageBlocks(int w, int h, Rows plane, uint8_t* dest) const {
  // The 4 taken off is the margin of 2 on each side: a target of 64 gives w = 68, 16 cells and
  // blocks of 4 pixels.
  const int bw = (w - 4) / m_gridW;
  const int bh = (h - 4) / m_gridH;
  if (bw <= 0 || bh <= 0) {
    std::memset(dest, 0, static_cast<size_t>(m_gridW * m_gridH));
    return;
  }
  for (int r = 0; r < m_gridH; ++r)
    for (int k = 0; k < m_gridW; ++k) {
      int sum = 0;
      for (int y = 2 + r * bh; y < 2 + (r + 1) * bh; ++y)
        for (int x = 2 + k * bw; x < 2 + (k + 1) * bw; ++x) sum += plane[y][x];
      // The sum is divided by the block's pixel count and truncated, so the mean of bytes fits a
      // byte again.
      dest[r * m_gridW + k] = static_cast<uint8_t>(sum / (bw * bh));
    }
}

void CGlyphFeatureB::ComputeFeatures() {
  // A glyph or grid that does not fit clears the whole vector, so no features of the glyph before
  // remain.
  if (!Fits()) {
    std::memset(m_vector, 0, sizeof(m_vector));
    return;
  }
  ComputePlanes();
  const int half = m_gridW * m_gridH;
  // Mode 2 pairs the scaled grey image with plane A; every other mode pairs planes A and B.
  if (m_featureMode == 2) {
    AverageBlocks(m_featureW, m_featureH, m_resampled.rows(), m_vector);
    AverageBlocks(m_featureW, m_featureH, m_planeA.rows(), m_vector + half);
  } else {
    AverageBlocks(m_featureW, m_featureH, m_planeA.rows(), m_vector);
    AverageBlocks(m_featureW, m_featureH, m_planeB.rows(), m_vector + half);
  }
}

void CGlyphFeatureB::DrawFeatures(int x, int y, float scale) {
  DisplayGrayRows(x, y, m_gray.rows(), m_glyphW, m_glyphH, scale);
  DisplayGrayRows(x + 150, y, m_resampled.rows(), m_featureW, m_featureH, scale);
  DisplayGrayRows(x + 250, y, m_planeA.rows(), m_featureW, m_featureH, scale);
  DisplayGrayRows(x + 350, y, m_planeB.rows(), m_featureW, m_featureH, scale);
  // The grid matrix below needs a size above 0 both ways, which is not certain before SetGlyph or
  // with a target under 4.
  if (m_gridW <= 0 || m_gridH <= 0) return;
  ByteMatrix grid(m_gridW, m_gridH);  // debug only
  const int half = m_gridW * m_gridH;
  for (int part = 0; part < 2; ++part) {
    // Row r of a part starts at part * half + r * m_gridW, the order in which AverageBlocks wrote
    // it.
    for (int r = 0; r < m_gridH; ++r)
      std::memcpy(grid.rows()[r], m_vector + part * half + r * m_gridW, static_cast<size_t>(m_gridW));
    DisplayGrayRows(x + 450 + 100 * part, y, grid.rows(), m_gridW, m_gridH, 4.0f * scale);
  }
}

void CGlyphFeatureB::DrawGlyph(int x, int y, float scale) {
  DisplayGrayRows(x, y, m_resampled.rows(), m_featureW, m_featureH, scale);
  DisplayRect(x - 1, y - 1, x + m_featureW, y + m_featureH, 3);
  if (m_featureMode == 0) DisplayRect(x - 1, y - 1, x + m_featureW, y + m_featureH, 12);
}

}  // namespace plate
