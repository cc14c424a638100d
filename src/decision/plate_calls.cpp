// The plate calls of the decisions: the plate record set up with the cut and the search
// area, the cut enlarged by the configured factor, the recogniser run, and the result
// mapped back to the unenlarged cut.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "decision/violation_vehicle.h"
#include "platform/trace.h"
#include "settings/local_info_set.h"

namespace {

// Plate regions of the settings: [SeekRegion1], [SeekRegion2], [StopLineRegion].
constexpr int kRegionFirst = 0;
constexpr int kRegionSecond = 1;
constexpr int kRegionStopLine = 2;

// The factor is a float; the products and quotients are taken in double precision and
// truncated (a factor of 1.2999999523 makes 400 into 519).
int Scaled(int v, float factor) { return static_cast<int>(v * static_cast<double>(factor)); }
int Unscaled(int v, float factor) { return static_cast<int>(v / static_cast<double>(factor)); }

}  // namespace

void CViolationVehicle::SetRecogRegionFirstPlateOne(BYTE camera, int width, int height) {
  SetRecogRegion(camera, 0, kRegionFirst, width, height);
}

void CViolationVehicle::SetRecogRegionFirstPlateAltOne(BYTE camera, int width, int height) {
  SetRecogRegion(camera, 0, kRegionStopLine, width, height);
}

void CViolationVehicle::SetRecogRegionSecondPlate(BYTE camera, int width, int height) {
  SetRecogRegion(camera, 1, kRegionSecond, width, height);
}

void CViolationVehicle::SetRecogRegion(int camera, int which, int region, int width, int height) {
  PlateWorkRecord* r = PlateRecord(camera, which);
  if (r == nullptr || region < 0 || region > 2) return;
  const CLocalInfoSet& set = *m_pEnforceSet;
  RecogParams& p = m_RecogParams[camera];
  p.nSecondPass = 2;
  p.nMaxCand = 5;
  p.nTiltMode = 0;
  r->nFound = 0;
  r->pl_attr = -1;
  r->nPlateW = 0;
  r->nPlateH = 0;
  r->nFinderGray = 0;
  r->nRefPlateWidth = set.m_pLocalMemorySet->PLATE_AVERAGE_WIDTH;
  r->nWidth = width;
  r->nHeight = height;
  std::memset(r->szPlateText, 0, sizeof(r->szPlateText));
  r->rcSearch = SearchArea(camera, region);
}

plate::PixelRect CViolationVehicle::SearchArea(int camera, int region) const {
  const CLocalInfoSet& set = *m_pEnforceSet;
  plate::PixelRect a;
  if (camera < 0 || camera > 3 || region < 0 || region > 2) return a;
  a.x0 = set.SEEK_PLATE_LEFT[region][camera] - set.RECT_IMAGE_LEFT[camera];
  a.y0 = set.SEEK_PLATE_TOP[region][camera] - set.RECT_IMAGE_TOP[camera];
  a.x1 = a.x0 + (set.SEEK_PLATE_RIGHT[region][camera] - set.SEEK_PLATE_LEFT[region][camera]);
  a.y1 = a.y0 + (set.SEEK_PLATE_BOTTOM[region][camera] - set.SEEK_PLATE_TOP[region][camera]);
  return a;
}

void CViolationVehicle::FirstPlateEnfAnprProc(int slot, BYTE camera, int mode) {
  PlateCall(slot, camera, 0, kRegionFirst, mode, 1);
}

void CViolationVehicle::SecondPlateEnfAnprProc(int slot, BYTE camera, int mode) {
  PlateCall(slot, camera, 1, kRegionSecond, mode, 2);
}

void CViolationVehicle::FirstPlateEnfAnprProcAlt(int slot, BYTE camera, int mode) {
  PlateCall(slot, camera, 0, kRegionStopLine, mode, 3);
}

float CViolationVehicle::PlateFactor(int camera, int which) const {
  if (camera < 0 || camera >= kDecisionCameras || which < 0 || which > 1) return 1.0f;
  return m_fPlateFactor[camera][which];
}

void CViolationVehicle::PlateCall(int slot, int camera, int which, int region, int mode, int draw) {
  if (camera < 0 || camera >= kDecisionCameras) return;
  CLocalInfoSet& set = *m_pEnforceSet;
  const CLocalMemorySet& lm = *set.m_pLocalMemorySet;
  const char* name = which == 0 ? "First" : "Second";
  PlateWorkRecord* r = PlateRecord(camera, which);
  const VehicleImageSlot* s = QueueSlot(camera, slot);
  BYTE* work = which == 0 ? m_pWorkImage1[camera] : m_pWorkImage2[camera];
  if (r == nullptr || s == nullptr || work == nullptr) return;
  const int w = static_cast<int>(s->nWidth);
  const int h = static_cast<int>(s->nHeight);
  // The record's row tables were made for the camera's cut; a larger entry is refused.
  if (w < 1 || h < 1 || w > m_nPlateRecordWidth[camera] || h > m_nPlateRecordHeight[camera] ||
      static_cast<size_t>(w) * h > m_nFrameBytes) {
    char text[128];
    std::snprintf(text, sizeof(text), "%s Plate ENF ANPR proc [%d]: cut %d x %d does not fit the plate record", name,
                  camera, w, h);
    WriteEnforceLog(1, 0, text);
    return;
  }
  SetRecogRegion(camera, which, region, w, h);

  // The cut into the staging rows, pixel (x, y) from byte y x w + x of the work image.
  auto copy_ahead = [&](BYTE** rows) {
    for (int y = 0; y < h; ++y) std::memcpy(rows[y], work + static_cast<size_t>(y) * w, static_cast<size_t>(w));
  };
  for (int y = 0; y < h; ++y) std::memset(r->ppSource[y], 0, static_cast<size_t>(w));
  copy_ahead(r->ppPlateBox);

  int plus = 0;
  if (camera == 0) {
    plus = which == 1 ? lm.PLUS_LANE1_2 : lm.PLUS_LANE1_1;
  } else {
    plus = which == 1 ? lm.PLUS_LANE2_2 : lm.PLUS_LANE2_1;
  }
  // The source rows hold 1.3 times the cut: a larger enlargement is taken as 3 tenths.
  if (plus > 3 || plus < 0) {
    char text[128];
    std::snprintf(text, sizeof(text), "%s Plate ENF ANPR proc [%d]: enlargement %d taken as %d", name, camera, plus,
                  plus > 3 ? 3 : 0);
    WriteEnforceLog(1, 0, text);
    plus = plus > 3 ? 3 : 0;
  }
  float factor = mode == 1 ? static_cast<float>(plus * 0.1 + 1.0) : 1.0f;
  int w2 = Scaled(w, factor);
  int h2 = Scaled(h, factor);
  // The source rows hold 1.3 times the camera's cut: a factor they cannot take is not used.
  const int cols = static_cast<int>(m_nPlateRecordWidth[camera] * 1.3);
  const int rows = static_cast<int>(m_nPlateRecordHeight[camera] * 1.3);
  if (!(factor > 0.0f) || w2 < 1 || h2 < 1 || w2 > cols || h2 > rows) {
    char text[128];
    std::snprintf(text, sizeof(text), "%s Plate ENF ANPR proc [%d]: enlargement %d refused, the cut is read at its size",
                  name, camera, plus);
    WriteEnforceLog(1, 0, text);
    factor = 1.0f;
    w2 = w;
    h2 = h;
  }
  m_fPlateFactor[camera][which] = factor;
  ResizePlateImageBilinear(0, 0, w, h, r->ppPlateBox, w2, h2, r->ppSource);
  r->nWidth = w2;
  r->nHeight = h2;
  r->rcSearch.x0 = Scaled(r->rcSearch.x0, factor);
  r->rcSearch.y0 = Scaled(r->rcSearch.y0, factor);
  r->rcSearch.x1 = Scaled(r->rcSearch.x1, factor);
  r->rcSearch.y1 = Scaled(r->rcSearch.y1, factor);

  const RecogParams& p = m_RecogParams[camera];
  try {
    m_pRecognizer->RecognizePlate(r, p.nSecondPass, p.nMaxCand, p.nTiltMode, p.fShear, p.nSlantEstimate,
                                  p.nReserved, camera);
  } catch (...) {
    settings::AddShared(set.nAnprCheckCnt, 1);
    char text[128];
    std::snprintf(text, sizeof(text), "ERROR: %s Plate ENF ANPR proc.[tesk prof.] [%d]", name, camera);
    WriteEnforceLog(1, 0, text);
  }
  platform::DebugTraceF("%s Plate ENF ANPR proc [%d] / [%.16s]", name, camera, r->szPlateText);
  // No plate read: the plate image the record gives (nPlateW x nPlateH) is blank. The
  // reader leaves it as it was, the last plate this record read, which a record of an
  // unread plate would otherwise carry as its own.
  if (r->nFound == 0 && r->ppPlateImage != nullptr) {
    const int pw = std::clamp(r->nPlateW, 0, m_nPlateRecordWidth[camera]);
    const int ph = std::clamp(r->nPlateH, 0, m_nPlateRecordHeight[camera]);
    for (int y = 0; y < ph; ++y) std::memset(r->ppPlateImage[y], 0, static_cast<size_t>(pw));
  }

  for (int y = 0; y < h; ++y) std::memset(r->ppSource[y], 0, static_cast<size_t>(w));
  copy_ahead(r->ppSource);
  r->rcSearch = SearchArea(camera, region);
  r->rcPlate.x0 = Unscaled(r->rcPlate.x0, factor);
  r->rcPlate.y0 = Unscaled(r->rcPlate.y0, factor);
  r->rcPlate.x1 = Unscaled(r->rcPlate.x1, factor);
  r->rcPlate.y1 = Unscaled(r->rcPlate.y1, factor);
  r->rcChars.x0 = Unscaled(r->rcChars.x0, factor);
  r->rcChars.y0 = Unscaled(r->rcChars.y0, factor);
  r->rcChars.x1 = Unscaled(r->rcChars.x1, factor);
  r->rcChars.y1 = Unscaled(r->rcChars.y1, factor);

  if (draw == 1) {
    m_pVehicleView->DrawFirstPlateRectOne(camera, r->rcSearch);
    m_pVehicleView->DrawFirstPlateRectOneGreen(camera, r->rcPlate);
  } else if (draw == 2) {
    if (lm.ANAYSIS_VIEW == 1) m_pVehicleView->DrawSecondPlateRectOne(camera, r->rcSearch);
  } else {
    m_pVehicleView->DrawFirstPlateRectOne(camera, r->rcSearch);
  }
}

void CViolationVehicle::ResizePlateImageBilinear(int x0, int y0, int x1, int y1, BYTE** source, int out_width,
                                                 int out_height, BYTE** out) {
  if (source == nullptr || out == nullptr || out_width < 1 || out_height < 1 || x1 <= x0 || y1 <= y0) return;
  // The pixel just right of and just below the rectangle reads as black.
  for (int y = y0; y <= y1; ++y) source[y][x1] = 0;
  for (int x = x0; x <= x1; ++x) source[y1][x] = 0;
  if (out_width == x1 - x0 && out_height == y1 - y0) {
    // Scale 1 (no enlargement set): every output pixel is its source pixel, weight 1.
    for (int i = 0; i < out_height; ++i) std::memcpy(out[i], source[y0 + i] + x0, static_cast<size_t>(out_width));
    return;
  }
  const float sx = static_cast<float>(x1 - x0) / static_cast<float>(out_width);
  const float sy = static_cast<float>(y1 - y0) / static_cast<float>(out_height);
  for (int i = 0; i < out_height; ++i) {
    const float fy = static_cast<float>(i) * sy;
    const int iy = static_cast<int>(fy);
    const float wy = static_cast<float>(iy + 1) - fy;
    const BYTE* top = source[y0 + iy];
    const BYTE* below = source[std::min(y0 + iy + 1, y1)];
    BYTE* o = out[i];
    for (int j = 0; j < out_width; ++j) {
      const float fx = static_cast<float>(j) * sx;
      const int ix = static_cast<int>(fx);
      const float wx = static_cast<float>(ix + 1) - fx;
      const int c = x0 + ix;
      const int c1 = std::min(c + 1, x1);
      const float v = wx * wy * top[c] + (1.0f - wx) * wy * top[c1] + wx * (1.0f - wy) * below[c] +
                      (1.0f - wx) * (1.0f - wy) * below[c1] + 0.5f;
      o[j] = static_cast<BYTE>(static_cast<int>(v));
    }
  }
}
