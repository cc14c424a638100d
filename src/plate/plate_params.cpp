/*
 * Turns plate sizes and fixed fractions into pixel limits and reads five cutoffs from a parameter
 * text. SetBaseSizes has to come before Load, because Load resets only the base size while some
 * region blocks scale from the mid size. Load then reads the cutoffs and derives the geometry;
 * Rescale repeats only the derivation, at another scale.
 */
#include "plate/plate_params.h"

#include <string>

#include "plate/plate_fatal.h"
#include "services/param_text.h"

namespace plate {

namespace {

int32_t Round(double v) { return static_cast<int32_t>(v + 0.5); }

RectConstraint RegionBlock(int w, int h, double standard, double start_w, double end_w, double start_h,
                           double end_h, float start_ratio, float end_ratio) {
  RectConstraint b;
  b.standard_width = Round(standard * w);
  b.start_width = Round(start_w * w);
  b.end_width = Round(end_w * w);
  b.start_height = Round(start_h * h);
  b.end_height = Round(end_h * h);
  b.start_ratio = start_ratio;
  b.end_ratio = end_ratio;
  return b;
}

// The missing-key value is checked before the narrowing to float, which could change it.
float ReadCutoff(const char* text, const char* key) {
  const double v = ReadParamFloat(text, key);
  if (v == kParamMissingFloat) FatalStop(std::string(key) + " value not exist");
  return static_cast<float>(v);
}

}  // namespace

void ScaleConstraintToPixels(const float fractions[8], int width, int height, int32_t out[8]) {
  static constexpr bool kUsesWidth[8] = {true, true, true, false, false, false, true, true};
  for (int i = 0; i < 8; ++i) {
    const double size = kUsesWidth[i] ? width : height;
    // The float fraction is widened before the product: 0.45f lies just under 0.45, so at height
    // 110 the sum stays just below 50 and is cut to 49, where an exact 0.45 would give 50.
    out[i] = static_cast<int32_t>(size * static_cast<double>(fractions[i]) + 0.5);
  }
}

void CPlateParam::SetBaseSizes() {
  m_baseW = 210;
  m_baseH = 110;
  m_midW = 277;
  m_midH = 145;
  m_largeW = 367;
  m_largeH = 156;
}

void CPlateParam::Load(const char* /*name*/) { LoadText(kPlatePrmText); }

void CPlateParam::LoadText(const char* text) {
  m_baseW = 210;
  m_baseH = 110;
  m_text = text;
  ReadCutoffs();
  DeriveGeometry();
}

void CPlateParam::ReadCutoffs() {
  m_debugLevel = 0;
  m_scale = 2;
  const char* text = m_text.c_str();
  m_pnUncCutoff = ReadCutoff(text, "PN_UNC_CUTOFF");
  m_dnUncCutoff = ReadCutoff(text, "DN_UNC_CUTOFF");
  m_rnUncCutoff = ReadCutoff(text, "RN_UNC_CUTOFF");
  m_rhUncCutoff = ReadCutoff(text, "RH_UNC_CUTOFF");
  m_hanUncCutoff = ReadCutoff(text, "HAN_UNC_CUTOFF");
}

// Scale 1 restores the sizes of SetBaseSizes (210 x 1.32 = 277.2, cut to 277); scale 2 gives base
// 105 x 55 and mid 69 x 36. Zero or a negative scale changes nothing.
void CPlateParam::Rescale(int m) {
  if (m <= 0) return;
  m_baseW = 210 / m;
  m_baseH = 110 / m;
  m_midW = static_cast<int32_t>(m_baseW * 1.32 / m);
  m_midH = static_cast<int32_t>(m_baseH * 1.32 / m);
  m_largeW = static_cast<int32_t>(m_baseW * 1.75 / m);
  m_largeH = static_cast<int32_t>(m_baseH * 1.42 / m);
  DeriveGeometry();
}

void CPlateParam::DeriveGeometry() {
  static constexpr float kFractions[8] = {0.15f, 0.40f, 0.08f, 0.45f, 1.2f, 0.19f, 0.17f, 0.038f};
  for (int i = 0; i < 8; ++i) m_charFractions[i] = kFractions[i];
  ScaleConstraintToPixels(m_charFractions, m_baseW, m_baseH, m_charConstraint);
  m_regionBlock = RegionBlock(m_midW, m_midH, 0.06, 0.01, 0.135, 0.12, 0.35, 0.68f, 7.0f);
  m_newRegionBlock = RegionBlock(m_baseW, m_baseH, 0.09, 0.02, 0.2, 0.15, 0.4, 0.55f, 7.0f);
  m_largeNewRegionBlock = RegionBlock(m_midW, m_midH, 0.09, 0.02, 0.2, 0.15, 0.4, 0.55f, 7.0f);
}

// Built once on the first call and never deleted, so the reference stays valid until the process
// ends.
CPlateParam& RecogAParams() {
  static CPlateParam* params = [] {
    auto* p = new CPlateParam();
    p->SetBaseSizes();
    return p;
  }();
  return *params;
}

}  // namespace plate
