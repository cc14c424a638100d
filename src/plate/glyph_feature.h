// Glyph features: a cut-out glyph becomes a short byte vector of grid means of gradient
// planes (or of direction counts), which the prototype models classify.
#pragma once

#include <array>
#include <cstdint>

#include "plate/image_helpers.h"

namespace plate {

// The Gaussian grey-level map shared by both feature extractors: with the allowance
// a = trunc(w x h x share), the centre c is the first level, walking down from 255, at
// which the running count exceeds a (0 when it never does); the spread s = 2 x the mean
// of (p - c)^2 over the top-left (w - 2) x (h - 2) pixels, at most 2000; the weights
// trunc(exp(-(i - c)^2 / s) x 100) summed up and scaled to 255 map every pixel. With no
// spread (s = 0) the image stays as it is. histogram and lut are work tables of 256.
void MapGaussianLevels(int w, int h, Rows rows, float share, int32_t* histogram, int32_t* lut);

// The means (truncated) of gx x gy cells of (gw / gx) x (gh / gy) pixels from (2, 2) of
// plane, row by row into out. gw is at most 252.
void GridCellMeans(Rows plane, int gw, int gh, int gx, int gy, uint8_t* out);

// Recogniser A's feature extractor.
class CGlyphFeature {
 public:
  // Gives the work images back to the system (they read as zero again and come back page
  // by page as a read writes them); for an idle reader, see ReleasePlateWorkMemory.
  void ReleaseImages();
  static constexpr int kFeatureBytes = 1200;

  CGlyphFeature();

  // Clamps w and h to 255, copies w x h bytes of both images (image 1: the glyph as the
  // stage cut it; image 2: its second view, may be null for zeros), and keeps the grid
  // gw x gh (multiples of 4) and the mode (0 to 3).
  void SetInput(int w, int h, int gw, int gh, Rows image1, Rows image2, int mode);
  // Builds the planes of the mode and writes the feature vector: 2 x gx x gy bytes for
  // modes 0 to 2, 6 x gx x gy for mode 3 (gx = gw / 4, gy = gh / 4). A grid whose vector
  // would not fit the 1200-byte buffer gives an all-zero vector.
  void Extract();
  // Debug display of the resampled image at (x, y) with a frame of colour 3 (and one of
  // colour 4 in mode 0).
  void Show(int x, int y, float zoom);
  // Sets the (gw + 4) x (gh + 4) resampled image to 0.
  void ClearResampled();

  const uint8_t* features() const { return m_feature.data(); }
  uint8_t* features() { return m_feature.data(); }
  int feature_length() const;
  Rows resampled() const { return m_resampled.rows(); }
  int width() const { return m_w; }
  int height() const { return m_h; }

 private:
  void NormalizeContrast(float r);
  void GridMeans(Rows plane, uint8_t* out) const;
  void DirectionCounts();

  int m_w = 0;
  int m_h = 0;
  int m_gw = 0;
  int m_gh = 0;
  int m_gx = 0;
  int m_gy = 0;
  int m_mode = 0;
  ByteMatrix m_image1;
  ByteMatrix m_image2;
  ByteMatrix m_resampled;
  ByteMatrix m_copy;
  ByteMatrix m_smoothed;
  ShortMatrix m_planeA16;
  ShortMatrix m_planeB16;
  ByteMatrix m_direction;
  ByteMatrix m_gradA;
  ByteMatrix m_gradB;
  std::array<ByteMatrix, 6> m_counts;
  std::array<uint8_t, kFeatureBytes> m_feature{};
  int32_t m_histogram[256] = {};
  int32_t m_lut[256] = {};
};

}  // namespace plate
