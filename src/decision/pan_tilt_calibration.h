// Camera geometry: the calibration that relates an enforcement camera's image to the road
// plane (PanTilt_1.set for camera one, PanTilt_2.set for camera two), the image <-> road
// projections, road distances from the calibration's reference point, the plate-kind
// geometry table and the plate travel between two images.
//
// Every projection refuses (returns false) where a denominator is zero or a result is not
// finite, so no caller ever turns an infinite or undefined value into a measurement.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "decision/plate_work_record.h"

struct RoadPoint {
  double X = 0;
  double Y = 0;
  double Z = 0;
};

struct ImagePoint {
  double x = 0;
  double y = 0;
};

struct PanTiltCalibration {
  double Ccdxlen = 0;  // sensor width, in the unit of FOCUS
  double Ccdylen = 0;  // sensor height
  double Xc = 0;       // camera position on the road plane (metres)
  double Yc = 0;
  double Zc = 0;       // camera height above the road (metres)
  double FOCUS = 0;
  double PAN = 0;      // radians
  double TILT = 0;     // radians
  double REAL_X = 0;   // kept, not used
  double REAL_Y = 0;
  double dFocalX = 0;  // FOCUS x 320 / Ccdxlen
  double dFocalY = 0;  // FOCUS x 240 / Ccdylen
  int32_t LEFT_X = 0;  // image point of the reference point
  int32_t LEFT_Y = 0;

  // Fills every field from the text of a calibration file (keys read as the parameter
  // reader finds them, in the order Ccdxlen, Ccdylen, Xc, Yc, Zc, PAN, TILT, FOCUS, LEFT_X,
  // LEFT_Y, REAL_X, REAL_Y). False with *missing = the first missing key (a value of
  // exactly 1000000 counts as missing); the record is then unchanged.
  bool ParseText(const char* text, std::string* missing);

  // Reads the file (a station path) as ParseText does. A missing file or key shows
  // "<path> file not exist" or "<key> value not exist" with the stop icon and ends the
  // process; returns 1 otherwise.
  int LoadPanTiltCalibration(const char* path);

  // Image point (pixels of the 320 x 240 reference frame) to the road plane.
  bool ImageToRoad(double x, double y, RoadPoint* road) const;
  // Road point (its Z is taken as 0) to the image.
  bool RoadToImage(RoadPoint road, ImagePoint* image) const;
  // The road position of image point (x, y) relative to that of (LEFT_X, LEFT_Y), in
  // metres, as floats.
  bool CalcImageDistance(int x, int y, float* dx, float* dy) const;
};

// The real width of each plate kind (0 to 19) in metres, and the four factors that move
// the edges of a plate's character box out to the plate's outline (multiples of the
// box's width): left, top, right, bottom.
extern const float PlateKindGeometry[20][5];

// What the two-image travel computation gives.
struct TwoCutTravel {
  int32_t boxFirst[4] = {};   // outline of the first plate: left, top, right, bottom
  int32_t boxSecond[4] = {};
  float plateWidth = 0;       // measured width of the second plate on the road (m)
  float plateHeight = 0;      // estimated mounting height of the plate (m), at least 0.4
  float travel = 0;           // road distance between the plates' bottom-left corners (m)
  float travelCorrected = 0;  // the travel corrected for the mounting height
};

// The plate travel between the first and the second image, measured with `calibration`;
// `plate_row` is the PlateKindGeometry row of the plate's kind. The four leading values
// are the constants of the station (0.62, 1.0, 5.1 and 6.3). False when a measurement is
// not finite or a denominator is zero.
bool CalcTwoCutTravel(const PanTiltCalibration& calibration, float fWideRatio, float fHeightRef, float fBaseHeight,
                      float fCameraHeight, const float plate_row[5], const PlateWorkRecord& first,
                      const PlateWorkRecord& second, TwoCutTravel* out);

// Image speed in km/h: ratio x travel x 3.6 / seconds. False for seconds of 0 or less or a
// result that is not finite.
bool CalcImageSpeed(float ratio, float travel_corrected, double seconds, float* kmh);

// One camera's calibration as the decision threads share it. The threads take a snapshot
// per vehicle; a reload replaces the whole record at once, so a measurement never mixes
// an old and a new calibration.
class CCameraGeometry {
 public:
  std::shared_ptr<const PanTiltCalibration> Snapshot() const;
  // Loads the file; false (the loaded calibration stays, *error says why) when the file
  // or a key is missing.
  bool Load(const std::string& path, std::string* error);
  bool Loaded() const { return Snapshot() != nullptr; }

 private:
  mutable std::mutex m_mutex;
  std::shared_ptr<const PanTiltCalibration> m_calibration;
};
