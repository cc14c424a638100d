#include "plate/recog_a_digit_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "plate/binary_maps.h"
#include "plate/plate_params.h"
#include "plate/recog_a_debug.h"
#include "plate/rect_helpers.h"
#include "plate/vector_clones.h"

namespace plate {

namespace {

constexpr int kFloodStackFrames = CPlateDigitReader::kFloodCap + 16;

int Clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
// Coordinates of the finder's records beyond this are cut back to it.
constexpr int kCoordinateLimit = 100000;
int FloorDiv16(int s) { return s >= 0 ? s / 16 : -((-s + 15) / 16); }

// The kind pairs by plate width, against 1.15 x the reference width.
void CorrectKindByWidth(int reference, PLATECANDINFO* c) {
  const int w = c->rcPlate.x1 - c->rcPlate.x0;
  const bool wide = w > 1.15 * reference;
  switch (c->pl_attr) {
    case 4:
    case 6:
      c->pl_attr = wide ? 6 : 4;
      break;
    case 0:
    case 2:
      c->pl_attr = wide ? 2 : 0;
      break;
    case 1:
    case 3:
      c->pl_attr = wide ? 3 : 1;
      break;
    default:
      break;
  }
}

void ClearLarge(Rows rows) {
  for (int y = -100; y < 600; ++y) std::memset(rows[y] - 100, 0, 800);
}

void ClearImage(Rows rows, int w, int h) {
  for (int y = 0; y < h; ++y) std::memset(rows[y], 0, static_cast<size_t>(w));
}

// The sum and count of the pixels of rows y0 .. y1-1 and columns x0 .. x1-1 that lie in
// the image.
int64_t SumOf(Rows rows, int w, int h, int x0, int y0, int x1, int y1, int64_t* count) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, w);
  y1 = std::min(y1, h);
  int64_t sum = 0;
  *count = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      sum += rows[y][x];
      ++*count;
    }
  return sum;
}

// The integer mean of those pixels; 0 when none lies in the image.
int MeanOf(Rows rows, int w, int h, int x0, int y0, int x1, int y1) {
  int64_t count = 0;
  const int64_t sum = SumOf(rows, w, h, x0, y0, x1, y1, &count);
  return count ? static_cast<int>(sum / count) : 0;
}

// The 10th and 90th percentiles of a box's grey levels (0 and 0 for a box outside the
// image). Their difference, the spread, is wide for a character's box (ink and ground)
// and narrow for a box around a faint line or the ground alone.
void GreyPercentiles(Rows rows, int w, int h, const PixelRect& box, int* lo, int* hi) {
  int hist[256] = {};
  int count = 0;
  for (int y = std::max(box.y0, 0); y < std::min(box.y1, h); ++y)
    for (int x = std::max(box.x0, 0); x < std::min(box.x1, w); ++x) {
      ++hist[rows[y][x]];
      ++count;
    }
  *lo = *hi = 0;
  if (count == 0) return;
  *lo = -1;
  *hi = 255;
  for (int v = 0, seen = 0; v < 256; ++v) {
    seen += hist[v];
    if (*lo < 0 && seen * 10 >= count) *lo = v;
    if (seen * 10 >= count * 9) {
      *hi = v;
      break;
    }
  }
}

// The median (element n/2 of an ascending sort).
int MedianInt(int* values, int n) {
  if (n <= 0) return 0;
  std::sort(values, values + n);
  return values[n / 2];
}

}  // namespace

void NormalisedPlateSize(int kind, int* width, int* height) {
  switch (kind) {
    case 8:
      *width = 310, *height = 146;
      break;
    case 9:
    case 10:
      *width = 334, *height = 87;
      break;
    case 12:
      *width = 350, *height = 149;
      break;
    case 19:
      *width = 360, *height = 87;
      break;
    case 4:
    case 6:
      *width = 210, *height = 122;
      break;
    default:
      *width = 210, *height = 110;
      break;
  }
}

float CenterBandFillRatio(int w, int h, Rows rows) {
  const int x0 = std::max(w / 2 - 3, 0);
  const int x1 = std::min(w / 2 + 3, w);
  const int y0 = h / 3;
  const int y1 = 2 * h / 3;
  int set = 0;
  int all = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      ++all;
      if (rows[y][x]) ++set;
    }
  return all ? static_cast<float>(set) / static_cast<float>(all) : 0.0f;
}

CPlateDigitReader::CPlateDigitReader()
    : m_plane16a(350, 150),
      m_plane16b(700, 300),
      m_plane16c(350, 150),
      m_labeller(std::make_unique<CRegionLabel>(30)),
      m_floodStackCap(kFloodStackFrames),
      m_floodStack(new int32_t[3 * static_cast<size_t>(kFloodStackFrames)]),
      m_darkSums(new int32_t[(kImageWidth + 1) * (kImageHeight + 1)]),
      m_darkCounts(new int32_t[(kImageWidth + 1) * (kImageHeight + 1)]) {
  for (auto& img : m_largeImages) img = MarginImage(700, 600, 100);
  for (auto& img : m_images) img = PaddedImage(kImageWidth, kImageHeight);
}

// --- The reading ----------------------------------------------------------------------------

void CPlateDigitReader::ResetPlateState(const PLATECANDINFO& candidate, const PLATESEGINFO& segments) {
  m_seg = segments;
  m_cand = candidate;
  m_kind = candidate.pl_attr;
  m_boxCount = std::min<int>(segments.byCount, kMaxBoxes);
  // The boxes come from the finder: coordinates far outside any window are cut back, so
  // that no sum below can overflow.
  auto bounded = [](int v) { return Clampi(v, -kCoordinateLimit, kCoordinateLimit); };
  for (int i = 0; i < kMaxBoxes; ++i) {
    const PixelRect& b = segments.rcChar[i];
    m_boxes[i] = i < m_boxCount ? PixelRect{bounded(b.x0), bounded(b.y0), bounded(b.x1), bounded(b.y1)} : PixelRect{};
  }
  for (int p = 0; p < kPasses; ++p)
    for (int i = 0; i < kMaxBoxes; ++i) m_passBoxes[p][i] = m_scratchBoxes[p][i] = PixelRect{};
  for (auto& b : m_finalBoxes) b = PixelRect{};
  std::memset(m_digits, 0, sizeof(m_digits));
  std::memset(m_unsureDigits, '?', kDigitSlots);
  std::memset(m_counterDenied, '?', kDigitSlots);
  m_surestScore = 0.0f;
  for (float& s : m_digitScores) s = 1.0f;
  std::fill(std::begin(m_nearestTaken), std::end(m_nearestTaken), false);
  for (auto& pass : m_scores)
    for (float& s : pass) s = 1.0f;
  m_bestPass = 0;
  m_recropFlag = 0;
  m_meanGray = 0;
  m_firstBoxOnGround = false;
  m_normalised = false;
  // An area that nothing sets for this plate is a small empty corner, never the area of
  // the plate read before.
  m_letterRect = {0, 0, 4, 4};
  m_numberRect = {0, 0, 4, 4};
  m_letterTopCut = 0;
  m_letterGroundX0 = -1;
  m_letterGroundY1 = -1;
  m_letterWidened = false;
  m_plainWindow = nullptr;
}

void CPlateDigitReader::ClearNormalisedImages() {
  ClearImage(normalised(), m_normW, m_normH);
  for (int i : {kR, kM, kS, kU, kB0, kB1, kB2}) ClearImage(Img(i), kImageWidth, kImageHeight);
}

void CPlateDigitReader::ReadAsOverlappingSevenDigits(PLATECANDINFO* candidate) {
  std::memset(m_digits[0], '?', 3);
  std::memset(m_digits[1], '?', 4);
  m_kind = 9;
  candidate->pl_attr = 9;
  if (RecogADebugLevel() >= 2) DebugTextF(10, 10, "type 19 overlap error!");
  ClearNormalisedImages();
}

void CPlateDigitReader::DropFirstBox() {
  if (m_boxCount <= 0) return;
  for (int i = 1; i < m_boxCount; ++i) m_boxes[i - 1] = m_boxes[i];
  m_boxes[--m_boxCount] = PixelRect{};
}

void CPlateDigitReader::ReadPlateDigits(CMeshModel* dn_gray, CMeshModel* dn0, CMeshModel* pn_gray, CMeshModel* pn0,
                                        PLATECANDINFO* candidate, Rows window_rows, Rows image_rows,
                                        PLATESEGINFO segments) {
  // Values from the finder and the options are range-checked before they size anything.
  auto bounded_rect = [](PixelRect& r) {
    r = {Clampi(r.x0, -kCoordinateLimit, kCoordinateLimit), Clampi(r.y0, -kCoordinateLimit, kCoordinateLimit),
         Clampi(r.x1, -kCoordinateLimit, kCoordinateLimit), Clampi(r.y1, -kCoordinateLimit, kCoordinateLimit)};
  };
  bounded_rect(candidate->rcPlate);
  bounded_rect(candidate->rcChars);
  m_options.shear = std::isfinite(m_options.shear) ? std::clamp(m_options.shear, -10.0f, 10.0f) : 0.0f;

  // 1. The width pairs against the fixed reference width.
  CorrectKindByWidth(156, candidate);
  ResetPlateState(*candidate, segments);

  // 2. Polarity, size class and the flags of the candidate.
  const int kind = m_kind;
  m_sizeClass = kind / 2;
  m_polarity = (kind == 1 || kind == 3 || kind == 8 || kind == 9 || kind == 19) ? 1 : 0;
  m_tall = candidate->bTall;
  m_cropW = candidate->wWidth;
  m_cropH = candidate->wHeight;
  NormalisedPlateSize(kind, &m_normW, &m_normH);

  // 3. The plate window, straightened where the kind or the options ask for it.
  if (!CutPlateWindow(candidate, window_rows)) {
    ClearNormalisedImages();
    return;
  }

  // 4. The slant of the light-character plates narrows their character box.
  if ((kind == 1 || kind == 3) && m_options.slantEstimate) {
    const float sy = std::clamp(EstimateVerticalSkew(), -0.08f, 0.08f);
    candidate->fSlope = sy;
    const int m = static_cast<int>(std::fabs(sy) * 91.0f);
    candidate->rcChars.x0 += m;
    candidate->rcChars.x1 -= m;
  }

  // 5. A seven-digit plate whose first three boxes overlap is read as a six-digit one.
  // Where only the second and third boxes overlap, the first may be a stacked region name
  // (kind 10), whose two class digits, narrow and widened by the box filter, can touch:
  // that is decided on the normalised image.
  bool overlap_unless_region = false;
  if (kind == 19 && m_boxCount >= 3 &&
      (m_boxes[1].x0 < m_boxes[0].x1 - 1 || m_boxes[2].x0 < m_boxes[1].x1 - 1)) {
    if (m_boxes[1].x0 < m_boxes[0].x1 - 1) {
      ReadAsOverlappingSevenDigits(candidate);
      return;
    }
    overlap_unless_region = true;
  }

  // 6 to 12. Resample, polarity, boxes and the local statistics.
  PixelRect crop_boxes[kMaxBoxes];
  const int crop_count = m_boxCount;
  Normalise(crop_boxes);
  LocalStatistics();

  // 13. The grey level between characters and ground.
  MeasureGrayLevel(candidate);

  // 14. The dark-level image; the kinds without it get a cleared one.
  ClearImage(Img(kU), kImageWidth, kImageHeight);
  if (kind <= 4 || kind == 6) MakeDarkLevelImage();

  // 15 to 18. The kind decisions of the one-row plates.
  if (overlap_unless_region && RegionsInBox(m_boxes[0]) <= 2) {
    ReadAsOverlappingSevenDigits(candidate);
    return;
  }
  candidate->bFailed = 0;
  if (m_kind == 19) TestKind19FirstBox(candidate);
  if (m_kind == 9 && !AnalyseKind9(candidate, crop_boxes, crop_count)) return;
  if ((m_kind == 9 || m_kind == 19) && !TestSpacing(candidate)) return;

  // 19. Character boxes, digits, score and layout check.
  ReadDigits(dn_gray, dn0, pn_gray, pn0, candidate);

  // 20, 21. The number and letter areas.
  SetAreaRects(candidate);

  // 22. A six-digit long plate loses the first ten columns of its image.
  if (m_kind == 9 && m_normW > 10) {
    Rows n = normalised();
    for (int y = 0; y < m_normH; ++y) std::memmove(n[y], n[y] + 10, static_cast<size_t>(m_normW - 10));
    m_normW -= 10;
  }

  // 23. The re-crop of the plates that the kind analysis re-decided.
  if (m_recropFlag && !m_options.tiltMode) {
    Recrop(candidate, image_rows);
    m_plainWindow = nullptr;
  }
}

bool CPlateDigitReader::CutPlateWindow(PLATECANDINFO* candidate, Rows window_rows) {
  const int kind = m_kind;
  const bool deskew = m_options.tiltMode || kind == 12 || std::fabs(m_options.shear) > 0.01f;
  const bool skew_estimate = !deskew && (kind == 9 || kind == 19);
  const bool debug = RecogADebugLevel() >= 2;
  Rows scratch = m_largeImages[kScratch].rows();

  if (!deskew && !skew_estimate) {
    // The plate as the finder boxed it.
    const int w = Clampi(m_cropW, 0, kShearSize);
    const int h = Clampi(m_cropH, 0, kShearSize);
    if (w < 2 || h < 2 || m_boxCount < 1) return false;
    for (int y = 0; y < h; ++y) std::memcpy(scratch[y], window_rows[y], static_cast<size_t>(w));
    m_cropW = w;
    m_cropH = h;
    m_plainWindow = window_rows;
    if (debug) {
      DisplayGrayRows(10, 10, scratch, w, h, 1.0f);
      for (int i = 0; i < m_boxCount; ++i)
        DisplayRect(10 + m_boxes[i].x0, 10 + m_boxes[i].y0, 10 + m_boxes[i].x1, 10 + m_boxes[i].y1, 3);
    }
    return true;
  }

  if (m_boxCount < 1) return false;
  CopyWindowArea(window_rows);
  for (int i = 0; i < m_boxCount; ++i) TranslateRect(m_boxes[i], 70, 50);
  Rows src = m_largeImages[kWindow].rows();
  Rows vertical_out = m_largeImages[kN].rows();
  float sy = 0.0f;
  if (deskew) {
    const int yr = candidate->fSlant < 0.0f ? m_boxes[0].y1 : m_boxes[0].y0;
    ShearHorizontally(src, m_largeImages[kSheared].rows(), m_options.shear, yr);
    for (int i = 0; i < m_boxCount; ++i) {
      const int half = (m_boxes[i].y1 - m_boxes[i].y0) / 2;
      m_boxes[i].x1 -= static_cast<int>(std::fabs(m_options.shear * static_cast<float>(half)));
    }
    src = m_largeImages[kSheared].rows();
    // The finder's mean slope; a value no plate row has (or none at all) is not used.
    sy = std::isfinite(candidate->fSlope) ? std::clamp(candidate->fSlope, -1.0f, 1.0f) : 0.0f;
    if (debug) DebugTextF(10, 320, "sx = %4.1f sy = %4.1f", static_cast<double>(candidate->fSlant), static_cast<double>(sy));
  } else {
    sy = EstimateVerticalSkew();
    candidate->fSlope = sy;
    if (debug) DebugTextF(10, 320, "sy = %5.2f", static_cast<double>(sy));
  }
  const int xr = m_boxes[0].x0;
  ShearVertically(src, vertical_out, sy, xr);
  for (int i = 0; i < m_boxCount; ++i) {
    const int centre = (m_boxes[i].x0 + m_boxes[i].x1) / 2;
    const int dy = static_cast<int>(sy * static_cast<float>(centre - xr));
    m_boxes[i].y0 -= dy;
    m_boxes[i].y1 -= dy;
  }
  if (debug) {
    DisplayGrayRows(10, 10, vertical_out, 470, 300, 1.0f);
    for (int i = 0; i < m_boxCount; ++i)
      DisplayRect(10 + m_boxes[i].x0, 10 + m_boxes[i].y0, 10 + m_boxes[i].x1, 10 + m_boxes[i].y1, 3);
  }

  // The character run and the crop around it by the margins of the kind.
  const PixelRect& first = m_boxes[0];
  const PixelRect& last = m_boxes[m_boxCount - 1];
  m_runW = last.x1 - first.x0;
  m_runH = last.y1 - first.y0;
  if (m_runH < 20) return false;
  const double W = m_runW;
  const double H = m_runH;
  double l = 0, r = 0, t = 0, b = 0;
  bool rounded = false;
  switch (kind) {
    case 4:
    case 6:
      l = first.x0 - 0.1 * W, r = last.x1 + 0.12 * W, t = first.y0 - 0.85 * H, b = last.y1 + 0.34 * H;
      break;
    case 8:
      l = first.x0 - 0.07 * W, r = last.x1 + 0.06 * W, t = first.y0 - 0.17 * W, b = last.y1 + 0.11 * W;
      break;
    case 9:
      l = first.x0 - 0.3 * W, r = last.x1 + 0.14 * W, t = first.y0 - 0.07 * W, b = last.y1 + 0.06 * W;
      break;
    case 19:
      l = first.x0 - 0.15 * W, r = last.x1 + 0.14 * W, t = first.y0 - 0.07 * W, b = last.y1 + 0.06 * W;
      break;
    case 12:
      l = first.x0 - 0.05 * W, r = last.x1 + 0.05 * W, t = first.y0 - 0.25 * W - 3, b = last.y1 + 0.06 * W;
      rounded = true;
      break;
    default:  // 0 to 3
      l = first.x0 - 0.55 * W, r = last.x1 + 0.15 * W, t = first.y0 - 0.95 * H, b = last.y1 + 0.3 * H;
      rounded = true;
      break;
  }
  const double add = rounded ? 0.5 : 0.0;
  auto to_int = [&](double v) { return static_cast<int>(std::clamp(v + add, -1.0e6, 1.0e6)); };
  const int left = std::max(to_int(l), 0);
  const int top = std::max(to_int(t), 0);
  const int right = std::min(to_int(r), kShearSize);
  const int bottom = std::min(to_int(b), kShearSize);
  if (right - left < 2 || bottom - top < 2) return false;
  m_cropW = right - left;
  m_cropH = bottom - top;
  candidate->wWidth = static_cast<uint16_t>(m_cropW);
  candidate->wHeight = static_cast<uint16_t>(m_cropH);
  for (int y = 0; y < m_cropH; ++y) std::memcpy(scratch[y], vertical_out[top + y] + left, static_cast<size_t>(m_cropW));
  for (int i = 0; i < m_boxCount; ++i) TranslateRect(m_boxes[i], -left, -top);
  return true;
}

void CPlateDigitReader::CopyWindowArea(Rows window_rows) {
  Rows dst = m_largeImages[kWindow].rows();
  ClearLarge(dst);
  for (int y = 0; y < 300; ++y) std::memcpy(dst[y], window_rows[y - 50] - 70, 470);
}

void CPlateDigitReader::ShearHorizontally(Rows src, Rows dst, float shear, int yr) {
  ClearLarge(dst);
  const int ymax = std::min(m_cropH + 99, kShearSize - 1);
  const int xmax = std::min(m_cropW + 99, kShearSize - 1);
  for (int y = 0; y <= ymax; ++y)
    for (int x = 0; x <= xmax; ++x) {
      const double v = 16.0 * (static_cast<double>(shear * static_cast<float>(y - yr)) + x);
      if (!(v > -1.0e6 && v < 1.0e6)) continue;
      const int s = static_cast<int>(v);
      const int k = FloorDiv16(s);
      const int f = s - 16 * k;
      if (k < -68 || k > 494) continue;
      dst[y][x] = static_cast<uint8_t>(((16 - f) * src[y][k] + f * src[y][k + 1]) / 16);
    }
}

void CPlateDigitReader::ShearVertically(Rows src, Rows dst, float sy, int xr) {
  ClearLarge(dst);
  const int ymax = std::min(m_cropH + 99, kShearSize - 1);
  const int xmax = std::min(m_cropW + 99, kShearSize - 1);
  for (int y = 0; y <= ymax; ++y)
    for (int x = 0; x <= xmax; ++x) {
      const double v = 16.0 * (static_cast<double>(sy * static_cast<float>(x - xr)) + y);
      if (!(v > -1.0e6 && v < 1.0e6)) continue;
      const int s = static_cast<int>(v);
      const int k = FloorDiv16(s);
      const int f = s - 16 * k;
      if (k < -48 || k > 494) continue;
      dst[y][x] = static_cast<uint8_t>(((16 - f) * src[k][x] + f * src[k + 1][x]) / 16);
    }
}

float CPlateDigitReader::EstimateVerticalSkew() const {
  const int n = m_boxCount;
  if (n < 3) return 0.0f;
  const PixelRect& f = m_boxes[0];
  float sum = 0.0f;
  for (int k : {n - 1, n - 2}) {
    const PixelRect& b = m_boxes[k];
    if (b.x0 != f.x0) sum += static_cast<float>(b.y0 - f.y0) / static_cast<float>(b.x0 - f.x0);
    if (b.x1 != f.x1) sum += static_cast<float>(b.y1 - f.y1) / static_cast<float>(b.x1 - f.x1);
  }
  return std::clamp(sum / 4.0f, -0.08f, 0.08f);
}

void CPlateDigitReader::Normalise(PixelRect* crop_boxes) {
  const int kind = m_kind;
  Rows r = Img(kR);
  Rows n = normalised();
  ResampleRectBilinear(PixelRect{0, 0, m_cropW, m_cropH}, m_largeImages[kScratch].rows(), m_normW, m_normH, r);
  // 7. Characters brighter than the ground.
  if (m_polarity) InvertImageRows(m_normW, m_normH, r, r);
  CopyImageRows(m_normW, m_normH, r, n);
  if (kind == 3 && m_polarity) MeanFilter3x3(m_normW, m_normH, r, n);
  m_normalised = true;

  // 8. The boxes at the normalised size.
  const float fx = static_cast<float>(m_normW) / static_cast<float>(m_cropW);
  const float fy = static_cast<float>(m_normH) / static_cast<float>(m_cropH);
  auto scale = [](int v, float f) { return static_cast<int>(std::lround(std::clamp(v * f, -1.0e6f, 1.0e6f))); };
  for (int i = 0; i < m_boxCount; ++i) {
    crop_boxes[i] = m_boxes[i];
    PixelRect& b = m_boxes[i];
    b = {scale(b.x0, fx), scale(b.y0, fy), scale(b.x1, fx), scale(b.y1, fy)};
  }

  // 9. The mean grey inside the boxes.
  int64_t sum = 0;
  int64_t count = 0;
  for (int i = 0; i < m_boxCount; ++i) {
    const PixelRect& b = m_boxes[i];
    for (int y = std::max(b.y0, 0); y < std::min(b.y1, m_normH); ++y)
      for (int x = std::max(b.x0, 0); x < std::min(b.x1, m_normW); ++x) {
        sum += n[y][x];
        ++count;
      }
  }
  m_meanGray = count ? static_cast<int>(sum / count) : 0;
}

void CPlateDigitReader::LocalStatistics() {
  const int w = m_normW;
  const int h = m_normH;
  Rows n = normalised();
  // 10. The smoothed image.
  SmoothImageRepeated(w, h, n, m_polarity ? 6 : 4, Img(kS), Img(kT));
  // 11. Local mean, contrast and the mean contrast over 13 x 17 (kind 12: 13 x 19).
  const int k = m_kind == 12 ? 19 : 17;
  const int floor_value = m_kind == 12 ? 10 : 6;
  Rows m = Img(kM);
  Rows t = Img(kT);
  Rows tm = Img(kTMean);
  ClearImage(m, w, h);
  BoxFilterMean(w, h, n, m, 13, k);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) t[y][x] = static_cast<uint8_t>(std::max(std::abs(n[y][x] - m[y][x]), floor_value));
  ClearImage(tm, w, h);
  BoxFilterMean(w, h, t, tm, 13, k);
  // 12. Three bilevel images at growing contrast.
  static constexpr float kRatios[3] = {0.35f, 0.65f, 0.95f};
  static constexpr float kLightRatios[3] = {0.25f, 0.45f, 0.65f};
  Rows maps[3] = {Img(kB0), Img(kB1), Img(kB2)};
  MakeContrastEdgeMaps(w, h, n, m, maps, tm, (m_kind == 1 || m_kind == 3) ? kLightRatios : kRatios);
}

void CPlateDigitReader::MeasureGrayLevel(PLATECANDINFO* candidate) {
  Rows n = normalised();
  Rows b1 = Img(kB1);
  int64_t sum_set = 0, count_set = 0, sum_clear = 0, count_clear = 0;
  for (int y = 10; y <= m_normH - 11; ++y)
    for (int x = 20; x <= m_normW - 21; ++x) {
      if (b1[y][x]) {
        sum_set += n[y][x];
        ++count_set;
      } else {
        sum_clear += n[y][x];
        ++count_clear;
      }
    }
  // A side without pixels takes the mean of the other.
  int64_t mean_set = count_set ? sum_set / count_set : -1;
  int64_t mean_clear = count_clear ? sum_clear / count_clear : -1;
  if (mean_set < 0) mean_set = mean_clear < 0 ? 0 : mean_clear;
  if (mean_clear < 0) mean_clear = mean_set;
  candidate->byGray = static_cast<uint8_t>((mean_set + mean_clear) / 2);
}

namespace {

// Means of the dark pixels of the windows of columns x - 15 .. x + 15 for x = from ..
// to - 1 (windows inside the row), from the tables' rows y0 and y1 (s: sums, c: counts).
// The quotient s / c (s < 2^24, c <= 651, the mean at most 255) is truncated from a float
// division: a quotient that is not a whole number lies at least 1/c from one, far more than
// the float's rounding error, so it truncates as the whole-number division does. (With no
// dark pixel, s = 0 and the mean 0.) Vectorises.
TARVELO_VECTOR_CLONES void DarkMeansRow(const int32_t* __restrict s0, const int32_t* __restrict s1,
                                        const int32_t* __restrict c0, const int32_t* __restrict c1,
                                        uint8_t* __restrict out, int from, int to) {
  for (int x = from; x < to; ++x) {
    const int c = c1[x + 16] - c0[x + 16] - c1[x - 15] + c0[x - 15];
    const int s = s1[x + 16] - s0[x + 16] - s1[x - 15] + s0[x - 15];
    out[x] = static_cast<uint8_t>(static_cast<int>(static_cast<float>(s) / static_cast<float>(std::max(c, 1))));
  }
}

}  // namespace

void CPlateDigitReader::MakeDarkLevelImage() {
  // The window means of the dark pixels come from two summed-area tables over the pixels
  // darker than m + 10 of rows 0 .. h-2 and columns 0 .. w-2.
  const int w = m_normW;
  const int h = m_normH;
  Rows n = normalised();
  Rows u = Img(kU);
  const int threshold = m_meanGray + 10;
  int32_t* sums = m_darkSums.get();
  int32_t* counts = m_darkCounts.get();
  const int sw = w + 1;
  std::fill(sums, sums + static_cast<size_t>(sw) * (h + 1), 0);
  std::fill(counts, counts + static_cast<size_t>(sw) * (h + 1), 0);
  auto at = [sw](int32_t* v, int y, int x) -> int32_t& { return v[static_cast<size_t>(y) * sw + x]; };
  // Each table row is the row above plus the running sum of its own row.
  for (int y = 0; y < h; ++y) {
    int32_t s = 0, c = 0;
    const int32_t* s_above = sums + static_cast<size_t>(y) * sw;
    const int32_t* c_above = counts + static_cast<size_t>(y) * sw;
    int32_t* s_row = sums + static_cast<size_t>(y + 1) * sw;
    int32_t* c_row = counts + static_cast<size_t>(y + 1) * sw;
    for (int x = 0; x < w; ++x) {
      const bool dark = y <= h - 2 && x <= w - 2 && n[y][x] < threshold;
      s += dark ? n[y][x] : 0;
      c += dark ? 1 : 0;
      s_row[x + 1] = s + s_above[x + 1];
      c_row[x + 1] = c + c_above[x + 1];
    }
  }
  for (int r = 10; r <= 9 + h / 2 && r < h + 10; ++r) {
    const int y0 = std::max(r - 20, 0);
    const int y1 = std::min(r, h - 1) + 1;
    auto edge_mean = [&](int x) {
      const int x0 = std::max(x - 15, 0);
      const int x1 = std::min(x + 15, w - 1) + 1;
      const int c = at(counts, y1, x1) - at(counts, y0, x1) - at(counts, y1, x0) + at(counts, y0, x0);
      const int s = at(sums, y1, x1) - at(sums, y0, x1) - at(sums, y1, x0) + at(sums, y0, x0);
      u[r - 10][x] = static_cast<uint8_t>(c ? s / c : 0);
    };
    // Windows inside the row: columns 15 .. w - 16.
    const int inner_from = std::min(15, w);
    const int inner_to = std::max(w - 15, inner_from);
    for (int x = 0; x < inner_from; ++x) edge_mean(x);
    DarkMeansRow(&at(sums, y0, 0), &at(sums, y1, 0), &at(counts, y0, 0), &at(counts, y1, 0), u[r - 10], inner_from,
                 inner_to);
    for (int x = inner_to; x < w; ++x) edge_mean(x);
  }
}

int CPlateDigitReader::RegionsInBox(const PixelRect& b) {
  PixelRect box = b;
  ClampRectToImage(box, m_normW, m_normH);
  const int bw = box.x1 - box.x0;
  const int bh = box.y1 - box.y0;
  if (bw < 3 || bh < 3) return 0;
  Rows work = Img(kFlood);
  for (int y = 0; y < bh; ++y) std::memcpy(work[y], Img(kB1)[box.y0 + y] + box.x0, static_cast<size_t>(bw));
  m_labeller->SetImageAndMinSize(work, bw, bh, 255, 10);
  m_labeller->LabelRegions();
  return m_labeller->kept_count();
}

bool CPlateDigitReader::OneRegionSpansTheBox(const PixelRect& b) const {
  const int height = b.y1 - b.y0;
  for (int i = 0; i < m_labeller->kept_count(); ++i) {
    const PixelRect& r = m_labeller->kept(i).box;
    if ((r.y1 - r.y0) * 10 >= height * 8) return true;
  }
  return false;
}

bool CPlateDigitReader::OneTallRegionAndGrainInTheBox(const PixelRect& b) const {
  const int height = b.y1 - b.y0;
  if (height <= 0) return false;
  int tall = 0;
  for (int i = 0; i < m_labeller->kept_count(); ++i) {
    const PixelRect& r = m_labeller->kept(i).box;
    const int rh = r.y1 - r.y0;
    if (rh * 3 >= height * 2 && r.y0 * 5 <= height) {
      ++tall;
    } else if (rh * 4 >= height) {
      return false;
    }
  }
  return tall == 1;
}

void CPlateDigitReader::TestKind19FirstBox(PLATECANDINFO* candidate) {
  const int n = m_boxCount;
  if (n < 4) return;
  Rows img = normalised();
  const int w = m_normW;
  const int h = m_normH;
  const PixelRect b0 = m_boxes[0];
  const int ref = MeanOf(img, w, h, b0.x1 + 2, b0.y0, b0.x1 + 4, b0.y1);
  const int l = MeanOf(img, w, h, b0.x0 - 2, b0.y0, b0.x0, b0.y1);
  const int t = MeanOf(img, w, h, b0.x0 + 1, b0.y0 - 3, b0.x1, b0.y0 - 1);
  const int b = MeanOf(img, w, h, b0.x0 + 1, b0.y1 + 2, b0.x1, b0.y1 + 4);
  int heights[kMaxBoxes], widths[kMaxBoxes];
  for (int i = 0; i < n; ++i) {
    heights[i] = m_boxes[i].y1 - m_boxes[i].y0;
    widths[i] = m_boxes[i].x1 - m_boxes[i].x0;
  }
  const int H = MedianInt(heights, n);
  const int Wm = MedianInt(widths, n);
  const int mx0 = std::max(static_cast<int>(b0.x0 - 1.3 * Wm), 0);
  const int mx1 = std::max(static_cast<int>(b0.x0 - 0.4 * Wm) - 1, 0);
  const int mark = MeanOf(img, w, h, mx0, b0.y0, mx1 + 1, b0.y1) - (l + t + b) / 3;
  if (mark >= 28) candidate->bFailed = 1;
  const float fh = H > 0 ? static_cast<float>(H) : 1.0f;
  const float g01 = static_cast<float>(m_boxes[1].x0 - b0.x1) / fh;
  const float g23 = static_cast<float>(m_boxes[3].x0 - m_boxes[2].x1) / fh;
  // A second box shorter than the digits with its foot on the first box's lost a thin top
  // (a 4's apex at night): its top stands a digit's height above its foot.
  const PixelRect& b1 = m_boxes[1];
  const bool lost_top = (b1.y1 - b1.y0) * 10 < 9 * H && std::abs(b1.y1 - b0.y1) * 20 <= H;
  const float top = static_cast<float>(std::abs((lost_top ? b1.y1 - H : b1.y0) - b0.y0)) / fh;
  const float bottom = static_cast<float>(std::abs(m_boxes[1].y1 - b0.y1)) / fh;
  int passed = 0;
  for (int limit : {35, 23})
    for (int v : {l, t, b})
      if (std::abs(ref - v) < limit) ++passed;
  m_firstBoxOnGround = passed == 6;
  // A first box whose grey levels spread over less than a sixth of the next digits' holds
  // no character's ink: the plate's faint border line, or its ground (traced: digits and
  // stacked regions 0.29 of the next digits' spread or more, mostly 0.65 or more).
  int spreads[3] = {0, 0, 0};
  int grounds[3] = {0, 0, 0};
  int inks[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    GreyPercentiles(img, w, h, m_boxes[1 + i], &grounds[i], &inks[i]);
    spreads[i] = inks[i] - grounds[i];
  }
  const int spread_ref = MedianInt(spreads, 3);
  int ground0 = 0;
  int ink0 = 0;
  GreyPercentiles(img, w, h, b0, &ground0, &ink0);
  const int spread0 = ink0 - ground0;
  // Characters are bright on this image. A first box whose brightest tenth reaches less
  // than a quarter of the way from the next digits' ground to their ink holds no stroke
  // either: the ground beyond the plate's edge, or a faint line, with some grain (traced:
  // digits and stacked regions reach 0.32 or more; such kind-9 boxes 0.13 to 0.29).
  const int ground_ref = MedianInt(grounds, 3);
  const int ink_ref = MedianInt(inks, 3);
  const bool no_ink = ink_ref > ground_ref && 4 * (ink0 - ground_ref) < ink_ref - ground_ref;
  // A first box whose grey levels spread over less than half of the next digits' and whose
  // brightest tenth reaches less than 0.45 of the way to their ink holds a line lighter
  // than the strokes: the plate's border, read as a 1 (traced: such kind-9 boxes 0.31 to
  // 0.41 of the way and 0.32 to 0.42 of the spread; the first digits of kind 19 0.58 of the
  // spread or more where they reach less than 0.55 of the way).
  const bool weak = 2 * spread0 < spread_ref && 20 * (ink0 - ground_ref) < 9 * (ink_ref - ground_ref);
  const bool faint = spread0 * 6 < spread_ref || no_ink || weak;
  const bool no_char = (g01 > 0.16f && passed < 5) || g23 > 1.37f || top > 0.11f || (g01 > 0.1f && top > 0.1f) ||
                       (g01 > 0.1f && bottom > 0.1f) || faint;
  int regions = 0;
  if (no_char) {
    m_kind = 9;
    DropFirstBox();
  } else {
    // A first box of three or more separate regions, none as tall as the box, is a stacked
    // region name.
    regions = RegionsInBox(b0);
    if (regions > 2 && !OneRegionSpansTheBox(b0) && !OneTallRegionAndGrainInTheBox(b0)) {
      m_kind = 10;
      DropFirstBox();
    }
  }
  candidate->pl_attr = static_cast<uint8_t>(m_kind);
  if (RecogADebugLevel() >= 2) {
    DebugTextF(700, 20, "Attr : 19 -> %d", m_kind);
    DebugTextF(700, 40, "01간격 : %4.2f(%4.2f) 23간격 : %4.2f(%4.2f)", static_cast<double>(g01), 0.16,
               static_cast<double>(g23), 1.37);
    DebugTextF(700, 60, "top 간격 : %4.2f(%4.2f)", static_cast<double>(top), 0.1);
    DebugTextF(700, 80, "bottom 간격 : %4.2f(%4.2f)", static_cast<double>(bottom), 0.1);
    DebugTextF(700, 100, "level : 기준(%d), l:%d, t:%d, b:%d", ref, l, t, b);
    DebugTextF(700, 120, "r 갯수 : %d", regions);
    DebugTextF(700, 140, "mark : %d(%d)", mark, 27);
  }
}

namespace {

// The mean width of the second and third widest boxes (a digit's width, free of a wide
// merged box and of narrow '1's).
float MeanOfSecondAndThirdWidest(const PixelRect* boxes, int n) {
  if (n < 3 || n > CPlateDigitReader::kMaxBoxes) return n > 0 ? static_cast<float>(boxes[0].x1 - boxes[0].x0) : 0.0f;
  int widths[CPlateDigitReader::kMaxBoxes];
  for (int i = 0; i < n; ++i) widths[i] = boxes[i].x1 - boxes[i].x0;
  SortIntsDescending(widths, n);
  return (static_cast<float>(widths[1]) + static_cast<float>(widths[2])) / 2.0f;
}

}  // namespace

bool CPlateDigitReader::AnalyseKind9(PLATECANDINFO* candidate, const PixelRect* crop_boxes, int crop_count) {
  if (m_boxCount < 3 || crop_count < 1) return true;
  const int w = m_normW;
  const int hh = m_normH;
  Rows img = normalised();
  Rows b1 = Img(kB1);
  int sum_h = 0;
  for (int i = 0; i < crop_count; ++i) sum_h += crop_boxes[i].y1 - crop_boxes[i].y0;
  const int h = sum_h / crop_count;
  const float fh = h != 0 ? static_cast<float>(h) : 0.0f;

  // The first box's left edge moves to the first column with fewer than three pixels.
  PixelRect& first = m_boxes[0];
  auto column_count = [&](int x) {
    if (x < 0 || x >= w) return 0;
    int c = 0;
    for (int y = std::max(first.y0, 0); y < std::min(first.y1, hh); ++y)
      if (b1[y][x]) ++c;
    return c;
  };
  int left = first.x0 - 2;
  for (int x = first.x0; x >= first.x0 - 2; --x)
    if (column_count(x) < 3) {
      left = x + 1;
      break;
    }
  first.x0 = left;

  // The left-edge measure: ink edges left of the first box.
  PixelRect band{static_cast<int>(first.x0 - 0.72 * h), first.y0 - 3, first.x0 - 1, static_cast<int>(first.y1 - 0.4 * h)};
  ClampRectToImage(band, w, hh);
  // The band ends at the plate's edge: a column inked on nine tenths of its rows or more is
  // the ground beyond the plate (a night scene around a lit plate is as bright as ink on
  // this image), and the edges of its grain are no stacked region's.
  for (int x = band.x1 - 1; x >= band.x0; --x) {
    int ink = 0;
    for (int y = band.y0; y < band.y1; ++y) ink += b1[y][x] ? 1 : 0;
    if (band.y1 > band.y0 && ink * 10 >= (band.y1 - band.y0) * 9) {
      band.x0 = x + 1;
      break;
    }
  }
  int edge_count = 0;
  for (int y = band.y0; y < band.y1; ++y)
    for (int x = band.x0; x < band.x1; ++x)
      if (!b1[y][x]) edge_count += (b1[y + 1][x] ? 1 : 0) + (b1[y][x + 1] ? 1 : 0);
  const float e_l = fh != 0.0f ? 0.5f * static_cast<float>(edge_count) / fh : 0.0f;

  // The horizontal-edge measure right of the second box.
  const PixelRect& second = m_boxes[1];
  const PixelRect& third = m_boxes[2];
  PixelRect hband{second.x1 + 11, 2, second.x0 + 127, third.y0 - 3};
  ClampRectToImage(hband, w, hh);
  int hedges = 0;
  for (int y = hband.y0; y < hband.y1; ++y)
    for (int x = hband.x0; x < hband.x1; ++x) {
      const int above = img[y - 3][x - 1] + img[y - 3][x] + img[y - 3][x + 1];
      const int here = img[y][x - 1] + img[y][x] + img[y][x + 1];
      const bool edge = std::abs(above - here) >= 31;
      b1[y][x] = edge ? 255 : 0;
      if (edge) ++hedges;
    }
  const float e_h = fh != 0.0f ? 0.5f * static_cast<float>(hedges) / fh : 0.0f;
  const int g = third.x0 - second.x1;
  const int L = m_normW == 360 ? 57 : 54;

  if (e_h >= 0.35f && e_l > 0.6f) {
    // Kind-10 letter gaps reach a little past the bound (traced up to 56 against 54):
    // there the stacked region itself decides.
    if (g < L || (g < L + 3 && StackedRegionLeftOfFirstBox(first))) m_kind = 10;
  } else if (g < L && e_h >= 0.35f && StackedRegionLeftOfFirstBox(first)) {
    // At night the glow softens a stacked region's strokes and the edge measure stays
    // under its bound (traced: 0.42-0.59); the region's shape left of the first box still
    // shows two syllables one above the other, which no kind-9 margin does.
    m_kind = 10;
  } else if (g < L) {
    if (e_h < 0.35f) {
      m_kind = 8;
      m_recropFlag = 1;
    } else if (g < L - 3 || !PlateMarginLeftOfFirstBox(first, MeanOfSecondAndThirdWidest(m_boxes, m_boxCount))) {
      // A short letter gap without a region's edges left of the first box: a stacked
      // region the edge measure missed, a long plate that lost a class digit, or a kind-9
      // plate whose narrow letter leaves the gap a little short (traced: 51-53 pixels
      // against 54; stacked regions 49-50, a lost digit 46). The last is read where its
      // own margin stands left of the first box; the digits of the others stay unread.
      m_recropFlag = 2;
    }
  }
  candidate->pl_attr = static_cast<uint8_t>(m_kind);

  if (RecogADebugLevel() >= 2) {
    DebugTextF(700, 200, "Attr %d", m_kind);
    DebugTextF(700, 220, "Attr : %d", m_kind);
    DebugTextF(700, 240, "왼쪽에지 : %4.2f(%4.2f)", static_cast<double>(e_l), 0.6);
    DebugTextF(700, 260, "2,3 글자간격 : %d(%d)", g, L);
    DebugTextF(700, 280, "수평에지 : %4.2f(%4.2f)", static_cast<double>(e_h), 0.35);
    // Two measures shown for the eye alone: the brightness step left of the third box
    // and the column of the strongest vertical boundary left of the first box.
    const int a = MeanOf(img, w, hh, third.x0 - 10, third.y0, third.x0 - 1, third.y1);
    int b = 255;
    const int q = static_cast<int>(first.x0 - 0.8 * h - 15);
    for (int y = first.y0 - 4; y <= first.y0 + 2; y += 2)
      for (int x = q; x <= q + 10; x += 2) {
        if (y < 0 || x < 0 || y + 14 > hh || x + 14 > w) continue;
        b = std::min(b, MeanOf(img, w, hh, x, y, x + 14, y + 14));
      }
    DebugTextF(700, 300, "밝기차 : %d(%d)", std::abs(a - b), 35);
    PixelRect vband{static_cast<int>(first.x0 - 0.8 * h - 36), first.y0 - 11, static_cast<int>(first.x0 - 0.8 * h + 9),
                    first.y1 + 11};
    ClampRectToImage(vband, w, hh);
    Rows b0 = Img(kB0);
    int best_count = 0;
    int best_x = w;
    for (int x = vband.x0; x < vband.x1; ++x) {
      int c = 0;
      for (int y = std::max(vband.y0, 1); y <= vband.y1 && y < hh - 1; ++y)
        if (b0[y][x] && !b0[y][x + 1]) c += (b0[y - 1][x] ? 1 : 0) + (b0[y + 1][x] ? 1 : 0);
      if (c > best_count) {
        best_count = c;
        best_x = x;
      }
    }
    DebugTextF(700, 320, "수직경계위치 : %d(%d)", best_x == w ? w : best_x - first.x0, -38);
  }
  return g < 74;
}

bool CPlateDigitReader::StackedRegionLeftOfFirstBox(const PixelRect& first) {
  // The area as wide as the box is high left of it, over its rows. A stacked region name
  // there is ink in both halves: parts lower than two thirds of the area and not four
  // times as high as wide, of a sixtieth of its square or more, spanning a fifth of its
  // height across in each half, with clear rows between the halves' parts (syllables
  // stand half as high as the digits). A digit, the plate's edge and the ground beyond it
  // stand the whole height (the edge, when broken, in thin bars), a digit broken in two
  // touches its own halves, and a plate's bolts are narrower.
  const int h = first.y1 - first.y0;
  PixelRect area{first.x0 - h, first.y0, first.x0 - 1, first.y1};
  ClampRectToImage(area, m_normW, m_normH);
  const int aw = area.x1 - area.x0;
  const int ah = area.y1 - area.y0;
  if (aw < 5 || ah < 9) return false;
  Rows b1 = Img(kB1);
  Rows work = Img(kFlood);
  for (int y = 0; y < ah; ++y) std::memcpy(work[y], b1[area.y0 + y] + area.x0, static_cast<size_t>(aw));
  m_labeller->SetImageAndMinSize(work, aw, ah, 255, 10);
  m_labeller->LabelRegions();
  struct Half {
    int x0 = 0;
    int x1 = 0;
    int y0 = 0;
    int y1 = 0;
    bool seen = false;
  };
  Half upper;
  Half lower;
  for (int i = 0; i < m_labeller->kept_count(); ++i) {
    const PixelRect& r = m_labeller->kept(i).box;
    const int rw = r.x1 - r.x0;
    const int rh = r.y1 - r.y0;
    if (rh * 3 > ah * 2 || rw * 4 < rh || m_labeller->kept(i).count * 60 < ah * ah) continue;
    Half& half = r.y0 + r.y1 < ah ? upper : lower;
    if (!half.seen) half = {r.x0, r.x1, r.y0, r.y1, true};
    half.x0 = std::min(half.x0, r.x0);
    half.x1 = std::max(half.x1, r.x1);
    half.y0 = std::min(half.y0, r.y0);
    half.y1 = std::max(half.y1, r.y1);
  }
  return upper.seen && lower.seen && (upper.x1 - upper.x0) * 5 >= ah && (lower.x1 - lower.x0) * 5 >= ah &&
         upper.y1 < lower.y0;
}

bool CPlateDigitReader::PlateMarginLeftOfFirstBox(const PixelRect& first, float digit_width) {
  // The columns 0.2 to 1.2 digit widths left of the box (where a lost first digit would
  // stand), over the box's rows. A column is clear with ink on at most a tenth of them,
  // solid with ink on nine tenths (the plate's edge, or the ground beyond it). A kind-9
  // plate's margin is mostly clear and ends at its edge within that width; a lost digit
  // leaves at most 0.38 of the columns clear (traced), a stacked region name 0.70 and no
  // solid column.
  Rows b1 = Img(kB1);
  const int x0 = std::max(static_cast<int>(static_cast<float>(first.x0) - 1.2f * digit_width), 0);
  const int x1 = std::clamp(static_cast<int>(static_cast<float>(first.x0) - 0.2f * digit_width), 0, m_normW);
  const int y0 = std::max(first.y0, 0);
  const int y1 = std::min(first.y1, m_normH);
  if (x1 - x0 < 5 || y1 - y0 < 5) return false;
  int clear = 0;
  int solid = 0;
  for (int x = x0; x < x1; ++x) {
    int ink = 0;
    for (int y = y0; y < y1; ++y)
      if (b1[y][x]) ++ink;
    if (ink * 10 <= y1 - y0) ++clear;
    if (ink * 10 >= (y1 - y0) * 9) ++solid;
  }
  if (clear * 100 >= (x1 - x0) * 58 && solid > 0) return true;
  return MarginInsideBlurredEdge(first, x0, x1, digit_width);
}

bool CPlateDigitReader::MarginInsideBlurredEdge(const PixelRect& first, int x0, int x1, float digit_width) {
  // Most often a lit plate in a dark scene: the plate's edge is a ridge of ink blurred over
  // several columns, and the ground beyond it is grain, neither clear nor solid. Only the
  // columns between the edge and the box are the plate's margin. The edge is the nearest
  // column, walking left, inked on half the box's rows or more; a ridge column inked on
  // eight tenths of them is the plate's edge where the image just above and just below the
  // box is no plate ground either (a lost digit's stroke ends at the other digits' rows,
  // with the plate's ground above and below it). Characters are bright on this image.
  Rows b1 = Img(kB1);
  Rows img = normalised();
  const int w = m_normW;
  const int h = m_normH;
  const int y0 = std::max(first.y0, 0);
  const int y1 = std::min(first.y1, h);
  const int rows = y1 - y0;
  auto ink_of = [&](int x) {
    int ink = 0;
    for (int y = y0; y < y1; ++y)
      if (b1[y][x]) ++ink;
    return ink;
  };
  int foot = -1;
  for (int x = x1 - 1; x >= x0; --x)
    if (ink_of(x) * 2 >= rows) {
      foot = x;
      break;
    }
  if (foot < 0) return false;
  const int margin = x1 - foot - 1;
  if (static_cast<float>(margin) < 0.25f * digit_width) return false;
  int clear = 0;
  for (int x = foot + 1; x < x1; ++x)
    if (ink_of(x) * 10 <= rows) ++clear;
  if (clear * 2 < margin) return false;
  // The plate's ground just above and below the first box, and the box's ink.
  auto mean = [&](int mx0, int mx1, int my0, int my1) {
    int64_t count = 0;
    const int64_t sum = SumOf(img, w, h, mx0, my0, mx1, my1, &count);
    return count > 0 ? static_cast<float>(sum) / static_cast<float>(count) : -1.0f;
  };
  const float above = mean(first.x0, first.x1, first.y0 - 5, first.y0 - 1);
  const float below = mean(first.x0, first.x1, first.y1 + 1, first.y1 + 5);
  if (above < 0.0f || below < 0.0f) return false;
  const float ground = (above + below) / 2.0f;
  int64_t ink_sum = 0;
  int64_t ink_count = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = std::max(first.x0, 0); x < std::min(first.x1, w); ++x)
      if (b1[y][x]) {
        ink_sum += img[y][x];
        ++ink_count;
      }
  if (ink_count == 0) return false;
  const float ground_limit = ground + 0.3f * (static_cast<float>(ink_sum) / static_cast<float>(ink_count) - ground);
  const int ridge_end = std::max(x0, foot - static_cast<int>(0.25f * digit_width));
  for (int x = foot; x >= ridge_end; --x) {
    if (ink_of(x) * 10 < rows * 8) continue;
    const float a = mean(x, x + 1, first.y0 - 5, first.y0 - 1);
    const float b = mean(x, x + 1, first.y1 + 1, first.y1 + 5);
    if (a > ground_limit && b > ground_limit) return true;
  }
  return false;
}

float CPlateDigitReader::CharacterInkLeftOfFirstBox(const PixelRect* boxes, int n, float digit_width) {
  if (n < 5) return 0.0f;
  const int w = m_normW;
  const int h = m_normH;
  Rows img = normalised();
  Rows b1 = Img(kB1);
  auto mean = [&](int x0, int x1, int y0, int y1) {
    int64_t count = 0;
    const int64_t sum = SumOf(img, w, h, x0, y0, x1, y1, &count);
    return count > 0 ? static_cast<float>(sum) / static_cast<float>(count) : -1.0f;
  };
  // The plate's ground (just above and below the serial) and its ink (the serial's
  // foreground); characters are bright on this image.
  const PixelRect& s0 = boxes[n - 4];
  const PixelRect& s3 = boxes[n - 1];
  const float above = mean(s0.x0, s3.x1, s0.y0 - 5, s0.y0 - 1);
  const float below = mean(s0.x0, s3.x1, s3.y1 + 1, s3.y1 + 5);
  if (above < 0.0f || below < 0.0f) return 0.0f;
  const float ground = (above + below) / 2.0f;
  int64_t ink_sum = 0;
  int64_t ink_count = 0;
  for (int i = n - 4; i < n; ++i)
    for (int y = std::max(boxes[i].y0, 0); y < std::min(boxes[i].y1, h); ++y)
      for (int x = std::max(boxes[i].x0, 0); x < std::min(boxes[i].x1, w); ++x)
        if (b1[y][x]) {
          ink_sum += img[y][x];
          ++ink_count;
        }
  if (ink_count == 0) return 0.0f;
  const float ink = static_cast<float>(ink_sum) / static_cast<float>(ink_count);
  const float ground_limit = ground + 0.3f * (ink - ground);

  const PixelRect& first = boxes[0];
  const int x0 = std::max(static_cast<int>(static_cast<float>(first.x0) - 1.2f * digit_width), 0);
  const int x1 = std::clamp(static_cast<int>(static_cast<float>(first.x0) - 0.2f * digit_width), 0, w);
  const int y0 = std::max(first.y0, 0);
  const int y1 = std::min(first.y1, h);
  if (x1 - x0 < 5 || y1 - y0 < 5) return 0.0f;
  int character = 0;
  for (int x = x0; x < x1; ++x) {
    int count = 0;
    for (int y = y0; y < y1; ++y)
      if (b1[y][x]) ++count;
    if (count * 10 < (y1 - y0) * 3) continue;
    if (mean(x, x + 1, first.y0 - 5, first.y0 - 1) <= ground_limit ||
        mean(x, x + 1, first.y1 + 1, first.y1 + 5) <= ground_limit)
      ++character;
  }
  return static_cast<float>(character) / static_cast<float>(x1 - x0);
}

namespace {

// The box after which the widest space between neighbouring boxes stands (the first on ties).
int WidestSpaceAfterBox(const PixelRect* boxes, int n) {
  int widest = 0;
  for (int i = 1; i + 1 < n; ++i)
    if (boxes[i + 1].x0 - boxes[i].x1 > boxes[widest + 1].x0 - boxes[widest].x1) widest = i;
  return widest;
}

}  // namespace

bool CPlateDigitReader::TestSpacing(PLATECANDINFO* candidate) {
  const int n = m_boxCount;
  if (n < 4) return true;
  RefineCharBoxes(m_kind, m_scratchBoxes, 1);
  const PixelRect* c = m_scratchBoxes[1];
  const int gap_a = c[2].x0 - c[1].x1;
  const int gap_b = c[3].x0 - c[2].x1;
  const int li = gap_b > gap_a ? 2 : 1;
  const PixelRect& cl = c[li];
  const PixelRect& cr = c[li + 1];
  const int w = m_normW;
  const int h = m_normH;
  Rows img = normalised();
  Rows b1 = Img(kB1);
  const int gx0 = std::max(cl.x1 + 1, 0);
  const int gx1 = std::min(cr.x0 - 1, w);  // exclusive
  const int gy0 = std::max(cr.y0, 0);
  const int gy1 = std::min(cr.y1, h);
  int e = cl.x1;
  int glyph_x0 = -1;  // where the gap's glyph begins, where one was found
  int64_t sum = 0, count = 0;
  for (int y = gy0; y < gy1; ++y)
    for (int x = gx0; x < gx1; ++x)
      if (b1[y][x]) {
        sum += img[y][x];
        ++count;
      }
  const int gw = gx1 - gx0;
  const int gh = gy1 - gy0;
  // A gap without foreground has no region in it.
  if (count > 0 && gw >= 3 && gh >= 3) {
    const int t = static_cast<int>(0.9 * static_cast<double>(sum / count));
    Rows work = Img(kFlood);
    for (int y = 0; y < gh; ++y)
      for (int x = 0; x < gw; ++x) work[y][x] = img[gy0 + y][gx0 + x] > t ? 255 : 0;
    m_labeller->SetImageAndMinSize(work, gw, gh, 255, 50);
    m_labeller->LabelRegions();
    if (m_labeller->kept_count() > 0) {
      int right = 0;
      int left = gw;
      for (int i = 0; i < m_labeller->kept_count(); ++i) {
        right = std::max(right, m_labeller->kept(i).box.x1);
        left = std::min(left, m_labeller->kept(i).box.x0);
      }
      e = gx0 + right;
      glyph_x0 = gx0 + left;
    }
  }
  int widths[kMaxBoxes];
  for (int i = 0; i < n; ++i) widths[i] = c[i].x1 - c[i].x0;
  SortIntsDescending(widths, n);
  const float wb = (static_cast<float>(widths[1]) + static_cast<float>(widths[2])) / 2.0f;
  const float f = wb != 0.0f ? static_cast<float>(cr.x0 - e) / wb : 1.0e9f;
  const int before = m_kind;
  // The space after the letter (or third class digit), in digit widths: at most 0.87 on
  // three-class-digit plates, 0.76 to 1.2 after the condensed letters of kind-9 plates.
  // A kind-9 plate is taken for a three-class-digit one that lost its first digit only
  // where something stands in that digit's place: its own clear margin keeps it kind 9.
  const bool lost_first_digit = before != 9 || !PlateMarginLeftOfFirstBox(c[0], wb);
  // A kind-9 reading with a character's ink left of its first box (plate ground above or
  // below it, where the ground beyond the plate's edge has neither) is a long plate that
  // lost its first digit, whatever the space after its letter: it is not read as kind 9.
  // Traced: kind-9 plates leave at most 0.35 of those columns, lost digits 0.50 or more.
  const float ink_left = before == 9 ? CharacterInkLeftOfFirstBox(c, n, wb) : 0.0f;
  const bool digit_left = before == 9 && ink_left >= 0.42f;
  // A wide space after the letter with the columns left of the first box nearly clear is
  // a kind-9 plate whose margin the margin measure missed. Traced: such kind-9 plates had
  // spaces of 0.73 to 0.86 digit widths with at most 0.25 of those columns inked; long
  // plates that lost their first digit had 0.26 or more inked wherever the space was 0.7 or
  // wider (the one with clear columns had a space of 0.64).
  const bool kind9_space = before == 9 && f >= 0.72f && ink_left < 0.2f;
  // Seven boxes with the widest space after the third, the first of them standing on the
  // plate's ground as the digits do (every level test of the first-box check passed): a
  // three-class-digit plate whose narrow letter leaves a wider space after it
  // (kThreeBeforeLetterSpace).
  const bool three_before_letter =
      before == 19 && n == 7 && m_firstBoxOnGround && f < kThreeBeforeLetterSpace && WidestSpaceAfterBox(c, n) == 2;
  m_kind = (f <= 0.87f && lost_first_digit && !kind9_space) || digit_left || three_before_letter ? 19 : 9;
  // Seven boxes read as a kind-9 plate: its serial is read from the third to the sixth box,
  // which holds where the letter stands between the second and the third (the seventh box
  // stands beyond the serial). Where the widest space between boxes is elsewhere, a box
  // before the letter is no class digit (the letter's left part, or a long plate's third
  // class digit) and the serial read would be shifted by a box: nothing is read.
  bool shifted = false;
  if (before == 19 && m_kind == 9 && n == 7) {
    int widest = 0;
    for (int i = 1; i + 1 < n; ++i)
      if (c[i + 1].x0 - c[i].x1 > c[widest + 1].x0 - c[widest].x1) widest = i;
    shifted = widest != 1;
  }
  // Seven boxes read as a long plate whose glyph between the third and the fourth box stands
  // half a digit width or more after the third and nearer the fourth: a serial digit,
  // spaced from the next as the serial's digits are. A long plate's letter stands against
  // its class digits with the wide space after it; here the third box is a short plate's
  // letter and every field would be read a glyph off. Traced: long plates read exactly
  // left at most 0.37 digit widths before the letter, such short plates 0.59 or more.
  const float space_before = glyph_x0 >= 0 && wb != 0.0f ? static_cast<float>(glyph_x0 - cl.x1) / wb : 0.0f;
  const bool serial_digit_in_letter_place =
      before == 19 && m_kind == 19 && n == 7 && li == 2 && space_before >= 0.5f && f < 0.5f * space_before;
  candidate->pl_attr = static_cast<uint8_t>(m_kind);
  return !(before == 9 && m_kind == 19) && !shifted && !serial_digit_in_letter_place;
}

void CPlateDigitReader::SetAreaRects(PLATECANDINFO* candidate) {
  const PixelRect* b = m_passBoxes[m_bestPass];
  const int n = m_boxCount;
  int sum_h = 0;
  for (int i = 0; i < n; ++i) sum_h += m_finalBoxes[i].y1 - m_finalBoxes[i].y0;
  const int v = n > 0 ? sum_h / n : 0;
  const double dv = v;
  auto T = [](double x) { return static_cast<int>(x); };
  const int Y = std::max(b[0].y0, b[2].y0);
  const int Y2 = std::max(b[1].y0, b[5].y0);
  const bool tall = m_tall != 0;
  PixelRect& nr = m_numberRect;
  PixelRect& lr = m_letterRect;
  switch (m_kind) {
    case 0:
    case 2:
      // The upper row's top stands up to 0.9 digit heights above the lower digits, as on
      // kinds 1 and 3: at 0.76 the area cut the top strokes of tall region names and class
      // digits (the bar of a 7 read 1, the tops of 경 and 충).
      nr = {T(b[0].x0 - 0.35 * dv), T(Y - 0.9 * dv), T(b[2].x1 + 0.2 * dv), Y - 2};
      break;
    case 1:
    case 3:
      nr = {T(b[0].x0 - (tall ? 0.24 : 0.35) * dv), T(Y - 0.9 * dv), T(b[2].x1 + (tall ? 0.37 : 0.4) * dv), Y - 2};
      break;
    case 4:
    case 6:
      nr = {T(b[1].x0 - 0.4 * dv), Y - T(0.85 * dv), T(b[2].x0 + 0.35 * dv), Y};
      break;
    case 8:
    case 9:
      nr = {T(b[0].x0 - 0.8 * dv), b[0].y0 - 5, b[0].x0 - 1, b[0].y1 + 5};
      break;
    case 10:
      // The stacked region syllables of a wide face begin about 0.8 digit heights left of
      // the first digit: an area starting there put their left strokes on its side, which
      // the stroke lists (two pixels in from every side) drop, and no level had a row.
      nr = {T(b[0].x0 - 0.9 * dv), b[0].y0 - 5, b[0].x0 - 1, b[0].y1 + 5};
      break;
    case 12:
      nr = {b[1].x0 + 5, Y2 - 2 * v, b[4].x1, Y2 - 15};
      break;
    default:  // 19: no number area is read
      break;
  }
  switch (m_kind) {
    case 0:
    case 1:
    case 2:
    case 3:
      lr = {T(b[0].x0 - (tall ? 1.2 : 1.15) * dv), T(b[0].y0 - 0.15 * dv), T(b[0].x0 + (tall ? 0.15 : -0.06) * dv),
            T(b[0].y1 - 0.05 * dv)};
      ClampRectToImage(lr, m_normW, m_normH);
      if (lr.x1 - lr.x0 < 4) lr.x1 = lr.x0 + 4;
      if (lr.y1 - lr.y0 < 4) lr.y1 = lr.y0 + 4;
      break;
    case 4:
    case 6: {
      const PixelRect& pb = candidate->rcPlate;
      const double plate_w = (pb.x1 - pb.x0) * (1.0 - 0.05 - 0.04);
      const int extra = plate_w > 1.15 * m_options.refPlateWidth ? 7 : 0;
      const int top = T(b[2].y0 - 0.85 * dv);
      lr = {T(b[2].x0 + 0.12 * dv), std::max(top, 0), T(b[2].x1 + 0.27 * dv) + extra, b[2].y0 - 2};
      m_letterTopCut = std::max(-top, 0);
      break;
    }
    case 8:
      lr = {b[1].x1 - 2, b[2].y0, b[2].x0 + 4, b[1].y1 + 7};
      break;
    case 9:
      // The letter's foot (the bar of ㅗ or ㅜ) stands on the digits' baseline: 4 pixels
      // below it left the bar in the area's last rows, which the stroke lists (two pixels
      // in from every side) drop, and a 고 lost its bar and was read 거.
      lr = {b[1].x1, (b[1].y0 + b[2].y0) / 2 - 3, T(b[2].x0 - 0.3 * dv),
            T(0.6 * b[2].y1 + 0.4 * b[1].y1 + 4 + 0.04 * dv)};
      break;
    case 10:
      lr = {b[1].x1, (b[1].y0 + b[2].y0) / 2 - 3, T(b[2].x0 - 0.15 * dv), b[1].y1 + 3};
      break;
    case 19: {
      const bool one = m_digits[0][2] == '1';
      lr = {one ? T(b[2].x1 + 0.1 * dv) : b[2].x1, (b[2].y0 + b[3].y0) / 2 - 3, T(b[2].x1 + (one ? 1.1 : 1.0) * dv),
            b[2].y1 + 4};
      break;
    }
    case 12:
      lr = {b[1].x1 - 2, b[2].y0 - 5, b[2].x0 + 2, b[1].y1 + 7};
      break;
    default:
      break;
  }
}

void CPlateDigitReader::Recrop(PLATECANDINFO* candidate, Rows image_rows) {
  const int ww = m_options.workWidth;
  const int wh = m_options.workHeight;
  if (ww <= 0 || wh <= 0 || !image_rows) return;
  const PixelRect& cb = candidate->rcChars;
  const double d = cb.x1 - cb.x0;
  PixelRect box{static_cast<int>(cb.x0 - 0.07 * d), static_cast<int>(cb.y0 - 0.17 * d), static_cast<int>(cb.x1 + 0.1 * d),
                static_cast<int>(cb.y1 + 0.11 * d)};
  candidate->rcPlate = box;
  ClampRectToImage(box, ww, wh);
  const int bw = std::min(box.x1 - box.x0, 699);
  const int bh = std::min(box.y1 - box.y0, 599);
  if (bw < 2 || bh < 2) return;
  Rows scratch = m_largeImages[kScratch].rows();
  for (int y = 0; y < bh; ++y)
    for (int x = 0; x < bw; ++x) scratch[y][x] = static_cast<uint8_t>(255 - image_rows[box.y0 + y][box.x0 + x]);
  m_normW = 310;
  m_normH = 146;
  ResampleRectBilinear(PixelRect{0, 0, bw, bh}, scratch, m_normW, m_normH, normalised());
}

// --- The area images ------------------------------------------------------------------------

void CPlateDigitReader::CropArea(const PixelRect& rect_in, Rows second, PLATEAREAINFO* area) {
  PixelRect rect = rect_in;
  ClampRectToImage(rect, m_normW, m_normH);
  if (rect.x1 - rect.x0 < 4) {
    rect.x0 = std::max(0, std::min(rect.x0, m_normW - 4));
    rect.x1 = rect.x0 + 4;
  }
  if (rect.y1 - rect.y0 < 4) {
    rect.y0 = std::max(0, std::min(rect.y0, m_normH - 4));
    rect.y1 = rect.y0 + 4;
  }
  const int w = rect.x1 - rect.x0;
  const int h = rect.y1 - rect.y0;
  m_areaX0 = rect.x0;
  m_areaY0 = rect.y0;
  const Rows sources[3] = {Img(kR), second, Img(kU)};
  for (int k = 0; k < 3; ++k) {
    Rows dst = Img(kArea0 + k);
    for (int y = 0; y < h; ++y) std::memcpy(dst[y], sources[k][rect.y0 + y] + rect.x0, static_cast<size_t>(w));
    area->images[k] = dst;
  }
  area->kind = static_cast<char>(m_kind);
  area->width = w;
  area->height = h;
}

int CPlateDigitReader::PrepareNumberAreaImage(PLATEAREAINFO* area) {
  area->tag = 'r';
  CropArea(m_numberRect, Img(kS), area);
  return 1;
}

void CPlateDigitReader::PrepareLetterAreaImage(int stage_result, PLATEAREAINFO* area) {
  area->tag = 'h';
  area->stageResult = static_cast<uint8_t>(stage_result);
  CropArea(m_letterRect, Img(kM), area);
  const int w = area->width;
  const int h = area->height;
  if (m_letterGroundX0 >= 0) GroundAreaPart(area, 0, 0, std::min(m_letterGroundX0 - m_areaX0, w / 4), h);
  if (m_letterGroundY1 >= 0) GroundAreaPart(area, 0, std::max(m_letterGroundY1 - m_areaY0, 3 * h / 4), w, h);
  if (RecogADebugLevel() >= 2) DisplayGrayRows(540, 350, area->images[0], area->width, area->height, 1.0f);
  if (m_kind == 19 && w >= 5) {
    Rows img = area->images[0];
    int64_t sum = 0;
    for (int y = 0; y < h; ++y)
      for (int x = w - 5; x < w; ++x) sum += img[y][x];
    const double mean = static_cast<double>(sum) / (5.0 * h);
    const uint8_t v = static_cast<uint8_t>(0.9 * mean);
    for (int y = 0; y < h; ++y) img[y][w - 1] = img[y][w - 2] = v;
  }
  // The long one-row plates are normalised to the same 310 x 146 as the short ones, so
  // their letter reaches the locator squeezed to about half its height in width; widened
  // by 1.3 it has the proportions the stroke-layout table and the glyph models know.
  if (m_kind == 4 || m_kind == 6) {
    // A letter reaching above the normalised image touches the area's top row, and the
    // stroke lists (two pixels in from every side) drop its upper strokes: the rows above
    // come from the plate window itself, or else four rows of ground keep them.
    if (m_letterTopCut > 0 && !ExtendAreaTopFromWindow(area, m_letterTopCut))
      PadAreaTop(area, std::min(m_letterTopCut, 4));
    ScaleArea(area, 1.35, 1.7);
  } else if (m_kind == 9 || m_kind == 10) {
    ScaleArea(area, 1.3, 1.0);
  } else if (m_kind == 19) {
    // The seven-digit plate is normalised 360 wide where the six-digit one is 334 wide
    // for the same plate width: its letter is widened less, to the same proportions.
    ScaleArea(area, 1.3 * 334.0 / 360.0, 1.0);
  }
}

bool CPlateDigitReader::WidenLetterArea(bool left, bool top, bool bottom) {
  const bool long_row = m_kind == 9 || m_kind == 10 || m_kind == 19;
  const bool class_digits = m_kind == 4 || m_kind == 6;
  const bool region_rows = m_kind >= 0 && m_kind <= 3;
  if (m_letterWidened || m_boxCount < 4 ||
      !(((long_row || region_rows) && (left || top)) || (class_digits && bottom)))
    return false;
  m_letterWidened = true;
  const PixelRect* b = m_passBoxes[m_bestPass];
  int sum_h = 0;
  for (int i = 0; i < m_boxCount; ++i) sum_h += m_finalBoxes[i].y1 - m_finalBoxes[i].y0;
  const double dv = static_cast<double>(sum_h) / m_boxCount;
  const int margin = std::max(3, static_cast<int>(0.08 * dv));
  PixelRect& lr = m_letterRect;
  if (class_digits) {
    lr.y1 += margin;
    m_letterGroundY1 = b[2].y0 - 1;
    return true;
  }
  if (region_rows) {
    // The letter opens the lower row: left of it lies the plate's edge, above it the
    // upper row's foot, both apart from the letter.
    if (left) lr.x0 = std::max(lr.x0 - margin, 0);
    if (top) lr.y0 = std::max(lr.y0 - margin, 0);
    return true;
  }
  const PixelRect& before = b[m_kind == 19 ? 2 : 1];
  if (left) {
    lr.x0 = std::min(lr.x0, before.x1) - margin;
    m_letterGroundX0 = before.x1;
  }
  if (top) lr.y0 -= margin;
  return true;
}

uint8_t CPlateDigitReader::AreaGround(const PLATEAREAINFO& area) {
  // The characters are the light side of the area: the ground is taken at the lower
  // quartile of the area's grey levels, so that the set pixels never stand out as ink.
  const int w = area.width;
  const int h = area.height;
  int histogram[256] = {};
  Rows img = area.images[0];
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ++histogram[img[y][x]];
  int ground = 0;
  for (int seen = 0; ground < 255; ++ground) {
    seen += histogram[ground];
    if (4 * seen >= w * h) break;
  }
  return static_cast<uint8_t>(ground);
}

void CPlateDigitReader::GroundAreaPart(PLATEAREAINFO* area, int x0, int y0, int x1, int y1) {
  const int w = area->width;
  const int h = area->height;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, w);
  y0 = std::max(y0, 0);
  y1 = std::min(y1, h);
  if (x1 <= x0 || y1 <= y0) return;
  const uint8_t ground = AreaGround(*area);
  for (int y = y0; y < y1; ++y) std::memset(area->images[0][y] + x0, ground, static_cast<size_t>(x1 - x0));
}

void CPlateDigitReader::PlaceLetterAfterClassDigits(int digit_right) {
  if ((m_kind != 4 && m_kind != 6) || m_boxCount <= 0) return;
  int sum_h = 0;
  for (int i = 0; i < m_boxCount; ++i) sum_h += m_finalBoxes[i].y1 - m_finalBoxes[i].y0;
  const double dv = sum_h / m_boxCount;
  const PixelRect* b = m_passBoxes[m_bestPass];
  const int edge = std::clamp(m_numberRect.x0, 0, m_normW) + digit_right;
  // A large letter starts left of the fixed start (0.12 digit heights right of the third
  // serial digit), and the cut strokes drop out of its stroke lists. Where the class digits
  // end clearly left of the third serial digit, the letter starts 0.06 digit heights after
  // them; nearer, the fixed start stands (moved a few pixels, the area took in the edge of
  // a digit on plates of other kinds read as this one).
  if (edge - b[2].x0 > -0.05 * dv) return;
  m_letterRect.x0 = std::min(m_letterRect.x0, static_cast<int>(edge + 0.06 * dv));
}

void CPlateDigitReader::PadAreaTop(PLATEAREAINFO* area, int rows) {
  const int w = area->width;
  const int h = area->height;
  rows = std::min(rows, kImageHeight - 1 - h);
  if (rows <= 0 || w <= 0 || h <= 0) return;
  // The ground of the two grey images: the level that a fifth of the area's pixels reach
  // or pass (the ink is the darker minority); the dark-level image's ground is 0.
  uint8_t ground[3] = {0, 0, 0};
  int low = 255;
  for (int k = 0; k < 2; ++k) {
    Rows img = area->images[k];
    int histogram[256] = {};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ++histogram[img[y][x]];
    int seen = 0;
    for (int v = 255; v >= 0; --v) {
      seen += histogram[v];
      if (k == 0 && histogram[v] > 0) low = v;
      if (seen >= w * h / 5 && ground[k] == 0) ground[k] = static_cast<uint8_t>(v);
    }
  }
  // A plate edge along the top rows (ink over half the width) would, moved down, join
  // the letter's strokes: such an area stays as it is.
  Rows p = area->images[0];
  const int mid = (low + ground[0]) / 2;
  for (int y = 0; y < std::min(h, 3); ++y) {
    int dark = 0;
    for (int x = 0; x < w; ++x) dark += p[y][x] < mid ? 1 : 0;
    if (2 * dark > w) return;
  }
  for (int k = 0; k < 3; ++k) {
    Rows img = area->images[k];
    for (int y = h - 1; y >= 0; --y) std::memcpy(img[y + rows], img[y], static_cast<size_t>(w));
    for (int y = 0; y < rows; ++y) std::memset(img[y], ground[k], static_cast<size_t>(w));
  }
  area->height = h + rows;
}

bool CPlateDigitReader::ExtendAreaTopFromWindow(PLATEAREAINFO* area, int rows) {
  const int w = area->width;
  const int h = area->height;
  rows = std::min({rows, kMaxWindowRows, kImageHeight - 1 - h});
  if (!m_plainWindow || m_polarity || rows <= 0 || w <= 0 || w > kImageWidth || h <= 0 || m_normW <= 0 ||
      m_normH <= 0)
    return false;
  // The normalised image's sampling, carried on above its first row (the window holds
  // 100 rows above the plate).
  const float sx = static_cast<float>(m_cropW) / static_cast<float>(m_normW);
  const float sy = static_cast<float>(m_cropH) / static_cast<float>(m_normH);
  if (rows * sy > 98.0f) rows = static_cast<int>(98.0f / sy);
  if (rows <= 0) return false;
  uint8_t above[kMaxWindowRows][kImageWidth];
  for (int j = 0; j < rows; ++j) {
    const float v = static_cast<float>(j - rows) * sy;
    const int iv = static_cast<int>(std::floor(v));
    const float fv = v - static_cast<float>(iv);
    const uint8_t* r0 = m_plainWindow[iv];
    const uint8_t* r1 = m_plainWindow[iv + 1];
    for (int i = 0; i < w; ++i) {
      const float u = static_cast<float>(m_areaX0 + i) * sx;
      const int x = static_cast<int>(u);
      const float fu = u - static_cast<float>(x);
      const float value = (1.0f - fu) * (1.0f - fv) * r0[x] + fu * (1.0f - fv) * r0[x + 1] +
                          (1.0f - fu) * fv * r1[x] + fu * fv * r1[x + 1];
      above[j][i] = static_cast<uint8_t>(static_cast<int>(value));
    }
  }
  // The ground (the level a fifth of the area's pixels reach or pass) and the darkest ink.
  Rows p = area->images[0];
  int histogram[256] = {};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ++histogram[p[y][x]];
  int ground = 0, low = 255, seen = 0;
  for (int v = 255; v >= 0; --v) {
    seen += histogram[v];
    if (histogram[v] > 0) low = v;
    if (seen >= w * h / 5 && ground == 0) ground = v;
  }
  const int mid = (low + ground) / 2;
  auto edge_row = [&](const uint8_t* row) {
    int dark = 0;
    for (int x = 0; x < w; ++x) dark += row[x] < mid ? 1 : 0;
    return dark > 0.85 * w;
  };
  // A plate edge (dark over nearly the whole width; a letter's bar is narrower than the
  // area) in the area's top rows or in the rows above would join the letter's top strokes:
  // such an area is left to the ground padding.
  for (int y = 0; y < std::min(h, 3); ++y)
    if (edge_row(p[y])) return false;
  for (int j = 0; j < rows; ++j)
    if (edge_row(above[j])) return false;
  for (int k = 0; k < 3; ++k) {
    Rows img = area->images[k];
    for (int y = h - 1; y >= 0; --y) std::memcpy(img[y + rows], img[y], static_cast<size_t>(w));
    for (int y = 0; y < rows; ++y) std::memcpy(img[y], img[rows], static_cast<size_t>(w));
  }
  for (int j = 0; j < rows; ++j) std::memcpy(p[j], above[j], static_cast<size_t>(w));
  area->height = h + rows;
  return true;
}

void CPlateDigitReader::SmoothAreaGrey(PLATEAREAINFO* area) {
  const int w = area->width;
  const int h = area->height;
  if (w < 3 || h < 3) return;
  Rows scratch = m_largeImages[kScratch].rows();
  CopyImageRows(w, h, area->images[0], scratch);
  MeanFilter3x3(w, h, scratch, area->images[0]);
}

void CPlateDigitReader::ScaleArea(PLATEAREAINFO* area, double fx, double fy) {
  const int w = area->width;
  const int h = area->height;
  const int ow = std::min(static_cast<int>(fx * w), kImageWidth - 1);
  const int oh = std::min(static_cast<int>(fy * h), kImageHeight - 1);
  Rows scratch = m_largeImages[kScratch].rows();
  for (int k = 0; k < 3; ++k) {
    for (int y = 0; y < h; ++y) std::memcpy(scratch[y], area->images[k][y], static_cast<size_t>(w));
    ResampleRectBilinear(PixelRect{0, 0, w, h}, scratch, ow, oh, area->images[k]);
  }
  area->width = ow;
  area->height = oh;
}

}  // namespace plate
