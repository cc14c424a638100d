// Recogniser B's glyph workspace: a character crop (grey and binary) normalised to a
// target size and turned into block means of two planes.
#pragma once

#include <cstdint>

#include "plate/image_helpers.h"

namespace plate {

class CGlyphFeatureB {
 public:
  // Gives the work images back to the system (they read as zero again and come back page
  // by page as a read writes them); for an idle reader, see ReleasePlateWorkMemory.
  void ReleaseImages();
  static constexpr int kPlaneSize = 100;
  static constexpr int kVectorBytes = 400;

  CGlyphFeatureB();

  // Keeps at most 99 x 99 of the glyph (its top-left part), copies the grey and binary
  // rows, and sets the target size, the grid (target / 4) and the mode: 0 features of
  // the binary glyph, 1 of the grey glyph, 2 the grey image and one grey gradient.
  void SetGlyph(int width, int height, int target_w, int target_h, Rows gray, Rows binary, int mode);
  // Fills m_vector with 2 x m_gridW x m_gridH bytes. A target beyond the workspace's
  // limits (feature size above 100, grid above 200 cells) gives an all-zero vector.
  void ComputeFeatures();
  // The resampled glyph and gradient planes A and B.
  void ComputePlanes();
  // Normalises the grey glyph in place (high-pass, stretch, Gaussian level map).
  void NormalizeContrast(float share);
  void MapToGaussianLevels(int w, int h, Rows rows, float share);
  // m_gridW x m_gridH block means of a plane with a 2-pixel margin.
  void AverageBlocks(int w, int h, Rows plane, uint8_t* dest) const;
  void DrawFeatures(int x, int y, float scale);
  void DrawGlyph(int x, int y, float scale);

  int m_glyphW = 0;
  int m_glyphH = 0;
  int m_featureW = 0;
  int m_featureH = 0;
  int m_targetW = 0;
  int m_targetH = 0;
  int m_gridW = 0;
  int m_gridH = 0;
  int m_featureMode = 0;
  uint8_t m_vector[kVectorBytes] = {};

  Rows resampled() const { return m_resampled.rows(); }
  Rows gray() const { return m_gray.rows(); }
  Rows binary() const { return m_binary.rows(); }
  Rows planeA() const { return m_planeA.rows(); }
  Rows planeB() const { return m_planeB.rows(); }
  int vector_length() const { return 2 * m_gridW * m_gridH; }

 private:
  bool Fits() const;

  ByteMatrix m_work;
  ByteMatrix m_binary;
  ByteMatrix m_scratch;
  ByteMatrix m_planeA;
  ByteMatrix m_planeB;
  ShortMatrix m_difference;
  ShortMatrix m_mask;
  int32_t m_histogram[256] = {};
  int32_t m_levelMap[256] = {};
  ByteMatrix m_resampled;
  ByteMatrix m_gray;
};

}  // namespace plate
