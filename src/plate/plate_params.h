// Parameters of the plate finder and recogniser A: the built-in parameter text and the
// parameter object CPlateParam.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "plate/plate_types.h"

namespace plate {

// The built-in parameter text (the contents of plate.prm).
inline constexpr size_t kPlatePrmTextSize = 3796;
extern const char kPlatePrmText[];

// Eight constraint fractions in the order width, width upper bound, width lower bound,
// height, height upper bound, height lower bound, width array, width bound become pixels:
// trunc(size x fraction + 0.5) in double precision with the fractions as 32-bit floats,
// the width for entries 1, 2, 3, 7 and 8 and the height for entries 4, 5 and 6.
void ScaleConstraintToPixels(const float fractions[8], int width, int height, int32_t out[8]);

class CPlateParam {
 public:
  // Nominal plate sizes at the current scale: base W0 x H0, mid W1 x H1, large W2 x H2.
  int32_t m_baseW = 0;
  int32_t m_baseH = 0;
  int32_t m_midW = 0;
  int32_t m_midH = 0;
  int32_t m_largeW = 0;
  int32_t m_largeH = 0;
  // Character-size fractions (fixed, not read from the text) and their pixel block.
  float m_charFractions[8] = {};
  int32_t m_charConstraint[8] = {};
  // Region-number blocks: ordinary (W1 x H1), large (never computed: all 0), new-plate
  // (W0 x H0) and large new-plate (W1 x H1).
  RectConstraint m_regionBlock;
  RectConstraint m_largeRegionBlock;
  RectConstraint m_newRegionBlock;
  RectConstraint m_largeNewRegionBlock;
  int32_t m_debugLevel = 0;
  int32_t m_scale = 0;
  float m_pnUncCutoff = 0.0f;
  float m_dnUncCutoff = 0.0f;
  float m_rnUncCutoff = 0.0f;
  float m_rhUncCutoff = 0.0f;
  float m_hanUncCutoff = 0.0f;
  std::string m_text;

  // W0 x H0 := 210 x 110, W1 x H1 := 277 x 145, W2 x H2 := 367 x 156.
  void SetBaseSizes();
  // W0 x H0 := 210 x 110, the built-in text (the name is kept for the call's shape; no
  // file is opened), ReadCutoffs, DeriveGeometry.
  void Load(const char* name);
  // Load with another text (tests of the missing-key stop).
  void LoadText(const char* text);
  // Debug level := 0, scale := 2, then the five cutoffs; a missing key stops the program
  // with "<KEY> value not exist".
  void ReadCutoffs();
  // For scale m (1 or 2): W0 := 210 / m, H0 := 110 / m, W1 := trunc(W0 x 1.32 / m),
  // H1 := trunc(H0 x 1.32 / m), W2 := trunc(W0 x 1.75 / m), H2 := trunc(H0 x 1.42 / m);
  // then DeriveGeometry.
  void Rescale(int m);
  // The character-size fractions and their block (at W0 x H0), and the ordinary,
  // new-plate and large new-plate region-number blocks.
  void DeriveGeometry();
};

// Recogniser A's one process-wide parameter object; it has its base sizes before any
// recogniser instance exists. Every instance set-up reloads it.
CPlateParam& RecogAParams();

}  // namespace plate
