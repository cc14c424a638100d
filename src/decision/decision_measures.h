// The measurements the decisions of both cameras make on a vehicle's detector data: the
// vehicle length from the loop occupancy, the deviation of the two loop speeds, the radar
// tolerance band and the image-speed tolerance band. Pure functions, so that each camera's
// decision and the tests share one form.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace decision {

// The loop length (decimetres) the vehicle length discounts, by LOOP_INSTALL_RECT and
// LOOP_DET_VERSION.
inline int LoopLengthDiscount(int install_rect, int det_version) {
  if (install_rect == 0 && det_version == 1) return 15;
  if (install_rect == 0 && det_version == 2) return 9;
  if (install_rect == 1 && det_version == 1) return 18;
  if (install_rect == 1 && det_version == 2) return 12;
  return 0;
}

// speed x ((occ1 + occ2) / 2) x 100 / 36 / 1000 in integer steps, minus the discount; the
// low byte of it (a negative length wraps), 0 below 35 km/h.
inline uint8_t LoopVehicleLength(int speed, uint32_t occupancy1, uint32_t occupancy2, int discount) {
  if (speed < 35) return 0;
  const int64_t average = (static_cast<int64_t>(occupancy1) + occupancy2) / 2;
  const int64_t length = static_cast<int64_t>(speed) * average * 100 / 36 / 1000 - discount;
  return static_cast<uint8_t>(static_cast<uint64_t>(length) & 0xFF);
}

// A loop speed "%03d.%02d" of its whole and hundredth bytes, read as a number.
inline double LoopSpeedValue(int whole, int hundredths) {
  char text[32];
  std::snprintf(text, sizeof(text), "%03d.%02d", whole, hundredths);
  return std::strtod(text, nullptr);
}

// The relative difference of two loop speeds in percent, truncated (0 when both are 0):
// 200A/(A+B) - 100 when A >= B, else 100 - 200A/(A+B).
inline int LoopSpeedDeviation(double a, double b) {
  if (!(a + b > 0.0) || !std::isfinite(a) || !std::isfinite(b)) return 0;
  const double d = a >= b ? 200.0 * a / (a + b) - 100.0 : 100.0 - 200.0 * a / (a + b);
  return static_cast<int>(d);
}

// The radar tolerance (percent) by the first radar speed: up to 19.9 km/h 1000, then the
// bands 20.0-24.9 DIFF2, 25.0-29.9 DIFF3, 30.0-34.9 DIFF4, 35.0-39.9 DIFF5 and from 40.0
// DIFF; a speed between two bands (19.95, 24.95 ...) has the tolerance 0. `diff` holds
// SPEED_DIVATION_DIFF and SPEED_DIVATION_DIFF2 to 5.
inline int RadarToleranceBand(float v_first, const int diff[5]) {
  if (v_first <= 19.9f) return 1000;
  if (v_first >= 20.0f && v_first <= 24.9f) return diff[1];
  if (v_first >= 25.0f && v_first <= 29.9f) return diff[2];
  if (v_first >= 30.0f && v_first <= 34.9f) return diff[3];
  if (v_first >= 35.0f && v_first <= 39.9f) return diff[4];
  if (v_first >= 40.0f) return diff[0];
  return 0;
}

// The image-speed tolerance of a plain-form vehicle by its speed: below 10 the base
// (SPEED_DIVIATION_IMAGE), 10-14 FILE_DIVIATION_IMAGE2 ... 40-44 FILE_DIVIATION_IMAGE8,
// 45 and above FILE_DIVIATION_IMAGE1. `file` holds FILE_DIVIATION_IMAGE1 to 8.
inline int ImageToleranceBand(int speed, int base, const int file[8]) {
  if (speed < 10) return base;
  if (speed >= 45) return file[0];
  return file[1 + (speed - 10) / 5];
}

// |rate| truncated, as the one byte the record holds: a deviation beyond 255 % is kept at
// 255 so that it never wraps into a small one.
inline uint8_t DeviationByte(double rate) {
  if (!std::isfinite(rate)) return 255;
  const double a = std::fabs(rate);
  return a >= 255.0 ? 255 : static_cast<uint8_t>(a);
}

}  // namespace decision
