/*
 * Measures how far a vehicle moved between two pictures by projecting its plate onto the road
 * plane, and turns that into km/h. ParseText fills a calibration from parameter text;
 * CalcTwoCutTravel boxes the plate in both pictures, projects the box corners through ImageToRoad
 * and corrects the distance for the plate's height above the road; CalcImageSpeed then takes the
 * corrected travel. The projections and measurements return false on degenerate or non-finite
 * values and leave their results unwritten. CCameraGeometry shares one calibration between threads
 * by replacing a pointer under a mutex.
 */
#include "decision/pan_tilt_calibration.h"

#include <cmath>
#include <string>

#include "services/display.h"
#include "services/param_text.h"

// Column 0 is the plate width on the road plane that CalcTwoCutTravel compares with the measured
// one. Columns 1 to 4 move the left, top, right and bottom edges of the character box, as
// fractions of its width: with row 0 and characters 100 pixels wide, by -46, -28, +11 and +8
// pixels.
const float PlateKindGeometry[20][5] = {
    {0.335f, -0.46f, -0.28f, 0.11f, 0.08f},  // 0
    {0.335f, -0.31f, -0.28f, 0.08f, 0.08f},  // 1
    {0.4f, -0.35f, -0.28f, 0.06f, 0.08f},    // 2
    {0.44f, -0.36f, -0.28f, 0.09f, 0.08f},   // 3
    {0.335f, -0.05f, -0.18f, 0.06f, 0.04f},  // 4
    {0.335f, -0.1f, -0.04f, 0.13f, 0.04f},   // 5
    {0.44f, -0.09f, -0.23f, 0.1f, 0.05f},    // 6
    {0.44f, -0.1f, -0.04f, 0.13f, 0.04f},    // 7
    {0.335f, -0.03f, -0.15f, 0.06f, 0.06f},  // 8
    {0.52f, -0.1f, -0.04f, 0.11f, 0.04f},    // 9
    {0.52f, -0.25f, -0.04f, 0.08f, 0.04f},   // 10
    {0.44f, -0.03f, -0.14f, 0.04f, 0.08f},   // 11
    {0.6f, -0.07f, -0.22f, 0.08f, 0.05f},    // 12
    {0.6f, -0.07f, -0.22f, 0.08f, 0.05f},    // 13
    {0.6f, -0.07f, -0.22f, 0.08f, 0.05f},    // 14
    {0.6f, -0.07f, -0.22f, 0.08f, 0.05f},    // 15
    {0.6f, -0.07f, -0.22f, 0.08f, 0.05f},    // 16
    {0.6f, -0.07f, -0.22f, 0.08f, 0.05f},    // 17
    {0.6f, -0.07f, -0.22f, 0.08f, 0.05f},    // 18
    {0.52f, -0.08f, -0.04f, 0.09f, 0.04f},   // 19
};

namespace {

bool Finite(double v) { return std::isfinite(v); }

}  // namespace

// Parses into a local copy and assigns it only at the end, so a failed parse leaves this object as
// it was. The first key that reads as the missing-value sentinel stops the parse and is named in
// missing.
bool PanTiltCalibration::ParseText(const char* text, std::string* missing) {
  PanTiltCalibration c;
  struct RealKey {
    const char* key;
    double* field;
  };
  // The file order of the reals; LEFT_X and LEFT_Y come between FOCUS and REAL_X.
  const RealKey first[] = {{"Ccdxlen", &c.Ccdxlen}, {"Ccdylen", &c.Ccdylen}, {"Xc", &c.Xc},   {"Yc", &c.Yc},
                           {"Zc", &c.Zc},           {"PAN", &c.PAN},         {"TILT", &c.TILT}, {"FOCUS", &c.FOCUS}};
  for (const RealKey& k : first) {
    *k.field = ReadParamFloat(text, k.key);
    if (*k.field == kParamMissingFloat) {
      if (missing) *missing = k.key;
      return false;
    }
  }
  c.LEFT_X = ReadParamInt(text, "LEFT_X");
  if (c.LEFT_X == kParamMissingInt) {
    if (missing) *missing = "LEFT_X";
    return false;
  }
  c.LEFT_Y = ReadParamInt(text, "LEFT_Y");
  if (c.LEFT_Y == kParamMissingInt) {
    if (missing) *missing = "LEFT_Y";
    return false;
  }
  const RealKey last[] = {{"REAL_X", &c.REAL_X}, {"REAL_Y", &c.REAL_Y}};
  for (const RealKey& k : last) {
    *k.field = ReadParamFloat(text, k.key);
    if (*k.field == kParamMissingFloat) {
      if (missing) *missing = k.key;
      return false;
    }
  }
  // Derived focal lengths; a sensor size of 0 leaves them infinite, which every
  // projection refuses.
  c.dFocalX = c.FOCUS * 320.0 / c.Ccdxlen;
  // Focal lengths in pixels of a 320 x 240 picture: FOCUS 8 with Ccdxlen 6.4 gives dFocalX 400.
  // RoadToImage depends on them, while ImageToRoad works from FOCUS and the sensor sizes directly.
  c.dFocalY = c.FOCUS * 240.0 / c.Ccdylen;
  *this = c;
  return true;
}

// A missing key goes to FatalMessageExit, so 1 is the only value returned; CCameraGeometry::Load
// reports the same failures through its error text instead.
int PanTiltCalibration::LoadPanTiltCalibration(const char* path) {
  auto text = LoadParamFile(path ? path : "");  // ends the process when the file is missing
  std::string missing;
  if (!ParseText(text.get(), &missing)) FatalMessageExit((missing + " value not exist").c_str());
  return 1;
}

// Casts the pixel's line of sight onto the road plane. The pixel is taken from the picture centre
// (160, 120) to sensor units, with v positive upwards; PAN and TILT go straight to sin and cos, so
// they are in radians.
bool PanTiltCalibration::ImageToRoad(double x, double y, RoadPoint* road) const {
  if (Ccdxlen == 0 || Ccdylen == 0 || FOCUS == 0) return false;
  const double t = TILT;
  const double p = PAN;
  const double u = (x - 160.0) / (320.0 / Ccdxlen);
  const double v = (120.0 - y) / (240.0 / Ccdylen);
  const double den = std::sin(t) - std::cos(t) * v / FOCUS;
  // Zero means a line of sight parallel to the road, which never meets it.
  if (den == 0 || !Finite(den)) return false;
  // Depth along the optical axis at which the line of sight has dropped by the camera height Zc.
  const double d = Zc / den;
  const double u2 = u * d / FOCUS;
  const double v2 = v * d / FOCUS;
  RoadPoint r;
  r.X = std::cos(p) * u2 + std::sin(p) * std::cos(t) * d + std::sin(p) * std::sin(t) * v2 + Xc;
  r.Y = std::cos(p) * std::cos(t) * d - std::sin(p) * u2 + std::cos(p) * std::sin(t) * v2 + Yc;
  // Works out to -Zc, the height relative to the camera, whereas X and Y include the camera
  // position.
  r.Z = std::cos(t) * v2 - std::sin(t) * d;
  if (!Finite(r.X) || !Finite(r.Y) || !Finite(r.Z)) return false;
  if (road) *road = r;
  return true;
}

bool PanTiltCalibration::RoadToImage(RoadPoint road, ImagePoint* image) const {
  // Forces the point onto the road plane; without this, a point from ImageToRoad, whose Z is -Zc,
  // would not map back to its pixel.
  road.Z = 0;
  const double t = TILT;
  const double p = PAN;
  const double dX = road.X - Xc;
  const double dY = road.Y - Yc;
  const double dZ = road.Z - Zc;
  const double e = std::cos(p) * dX - std::sin(p) * dY;
  const double f = std::cos(t) * std::sin(p) * dX + std::cos(t) * std::cos(p) * dY - std::sin(t) * dZ;
  const double g = std::sin(t) * std::sin(p) * dX + std::sin(t) * std::cos(p) * dY + std::cos(t) * dZ;
  // f is the depth along the optical axis and divides both coordinates; e and g are the offsets to
  // the right and upwards.
  if (f == 0 || !Finite(f)) return false;
  ImagePoint i;
  i.x = e * dFocalX / f + 160.0;
  i.y = 120.0 - g * dFocalY / f;
  if (!Finite(i.x) || !Finite(i.y)) return false;
  if (image) *image = i;
  return true;
}

// Signed road offsets of a pixel from the calibration's reference pixel (LEFT_X, LEFT_Y).
bool PanTiltCalibration::CalcImageDistance(int x, int y, float* dx, float* dy) const {
  RoadPoint r0, r1;
  if (!ImageToRoad(static_cast<double>(LEFT_X), static_cast<double>(LEFT_Y), &r0)) return false;
  if (!ImageToRoad(static_cast<double>(x), static_cast<double>(y), &r1)) return false;
  const float fx = static_cast<float>(r1.X - r0.X);
  const float fy = static_cast<float>(r1.Y - r0.Y);
  if (!std::isfinite(fx) || !std::isfinite(fy)) return false;
  if (dx) *dx = fx;
  if (dy) *dy = fy;
  return true;
}

namespace {

// The outline box of a plate record (left, top, right, bottom), each value truncated
// toward zero from single-precision sums.
void OutlineBox(const PlateWorkRecord& r, const float row[5], float k_left, float k_right, int32_t box[4]) {
  // rcChars is relative to rcSearch, so the search origin is added to each edge; all margins scale
  // with the character width, the vertical ones too.
  const int w = r.rcChars.x1 - r.rcChars.x0;
  const float fw = static_cast<float>(w);
  const int x0 = r.rcSearch.x0;
  const int y0 = r.rcSearch.y0;
  box[0] = static_cast<int32_t>(static_cast<float>(x0 + r.rcChars.x0) + fw * row[1] + fw * k_left);
  box[1] = static_cast<int32_t>(static_cast<float>(y0 + r.rcChars.y0) + fw * row[2]);
  box[2] = static_cast<int32_t>(static_cast<float>(x0 + r.rcChars.x1) + fw * row[3] + fw * k_right);
  box[3] = static_cast<int32_t>(static_cast<float>(y0 + r.rcChars.y1) + fw * row[4]);
}

// Straight-line road distance between two pixels; the reference point cancels out in the
// subtraction.
bool Distance(const PanTiltCalibration& c, int xa, int ya, int xb, int yb, float* out) {
  float ax, ay, bx, by;
  if (!c.CalcImageDistance(xa, ya, &ax, &ay) || !c.CalcImageDistance(xb, yb, &bx, &by)) return false;
  const float dx = bx - ax;
  const float dy = by - ay;
  const float d = std::sqrt(dx * dx + dy * dy);
  if (!std::isfinite(d)) return false;
  *out = d;
  return true;
}

}  // namespace

bool CalcTwoCutTravel(const PanTiltCalibration& calibration, float fWideRatio, float fHeightRef, float fBaseHeight,
                      float fCameraHeight, const float plate_row[5], const PlateWorkRecord& first,
                      const PlateWorkRecord& second, TwoCutTravel* out) {
  if (plate_row == nullptr || out == nullptr) return false;
  // Corrections from the second plate's kind and text.
  float k_right = 0.0f;
  // Both boxes get the second plate's corrections, so their edges shift by the same fraction of
  // the character width: -0.03 moves the right edge of 100-pixel characters 3 pixels left.
  float k_left = 0.0f;
  const char* text = second.szPlateText;
  switch (second.pl_attr) {
    case 0:
      if (text[11] == '1') k_right = -0.03f;
      break;
    case 1:
    case 3:
      if (text[11] == '1') k_right = 0.03f;
      break;
    case 4:
      if (text[11] == '1') k_right = -0.03f;
      if (text[8] == '1') k_left = 0.02f;
      break;
    default:
      break;
  }
  TwoCutTravel r;
  OutlineBox(first, plate_row, k_left, k_right, r.boxFirst);
  OutlineBox(second, plate_row, k_left, k_right, r.boxSecond);

  const float ratio = plate_row[0] / 0.52f;
  // The width expected of a plate lying at road level, equal to plate_row[0] apart from rounding;
  // wide is the one expected at height fHeightRef.
  const float base = ratio * 0.52f;
  const float wide = ratio * fWideRatio;
  if (!Distance(calibration, r.boxSecond[0], r.boxSecond[3], r.boxSecond[2], r.boxSecond[3], &r.plateWidth))
    return false;
  const float span = wide - base;
  if (span == 0.0f || fBaseHeight == 0.0f || fHeightRef == 0.0f) return false;
  // A raised plate projects wider onto the road, so height is interpolated from the excess width.
  // With base 0.52, wide 0.62 and fHeightRef 1, a measured 0.57 gives 0.5. Results under 0.4,
  // negative ones included, become 0.4.
  r.plateHeight = fHeightRef / span * (r.plateWidth - base);
  if (r.plateHeight < 0.4f) r.plateHeight = 0.4f;
  // Zero when the camera stands at fBaseHeight, leaving the travel unchanged. With base height 5,
  // camera height 6, plateHeight 0.8 and fHeightRef 1 it is 0.16, so a travel of 11.6 becomes 10.
  const float corr = (fCameraHeight - fBaseHeight) / fBaseHeight * r.plateHeight / fHeightRef;
  if (!Distance(calibration, r.boxFirst[0], r.boxFirst[3], r.boxSecond[0], r.boxSecond[3], &r.travel)) return false;
  const float den = 1.0f + corr;
  if (den == 0.0f) return false;
  r.travelCorrected = r.travel / den;
  if (!std::isfinite(r.plateHeight) || !std::isfinite(r.travelCorrected)) return false;
  *out = r;
  return true;
}

// The factor 3.6 turns metres per second into km/h: ratio 1 and 10 metres in 0.5 seconds give 72.
// The negated comparison also rejects a NaN time.
bool CalcImageSpeed(float ratio, float travel_corrected, double seconds, float* kmh) {
  if (!(seconds > 0.0) || kmh == nullptr) return false;
  const double v = static_cast<double>(ratio) * travel_corrected * 3.6 / seconds;
  const float f = static_cast<float>(v);
  if (!std::isfinite(f)) return false;
  *kmh = f;
  return true;
}

// The caller's shared pointer keeps its calibration alive and unchanged even if Load replaces it
// meanwhile, so one calculation should stay on one snapshot.
std::shared_ptr<const PanTiltCalibration> CCameraGeometry::Snapshot() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_calibration;
}

// Reads and parses before taking the lock, so readers wait only for the pointer swap; on failure
// the previous calibration stays in use.
bool CCameraGeometry::Load(const std::string& path, std::string* error) {
  auto text = TryLoadParamFile(path);
  if (!text) {
    if (error) *error = path + " file not exist";
    return false;
  }
  auto c = std::make_shared<PanTiltCalibration>();
  std::string missing;
  if (!c->ParseText(text.get(), &missing)) {
    if (error) *error = missing + " value not exist";
    return false;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calibration = std::move(c);
  return true;
}
