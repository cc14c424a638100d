// Measurements and rules shared by the decisions of both cameras.
#include "decision/decision_measures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "services/shared_block_lock.h"
#include "settings/local_info_set.h"

// Deviation is measured at any speed, but length only from 35 km/h, so a slower vehicle keeps
// length 0 and is never marked a truck. The DTU bytes are turned into numbers by LoopSpeedValue
// first.
LoopMeasures MeasureLoopVehicle(int speed, BYTE speed1, BYTE speed1_dec, BYTE speed2, BYTE speed2_dec,
                                DWORD occupancy1, DWORD occupancy2, int install_rect, int det_version) {
  LoopMeasures m;
  // Occupancies are 16-bit DTU values; speed x mean x 100 stays far inside 64 bits.
  const long long mean = (static_cast<long long>(occupancy1) + static_cast<long long>(occupancy2)) / 2;
  // Every division truncates. Speed 60 with occupancies 300 and 320 has mean 310: 1860000 / 36 =
  // 51666, then / 1000 = 51; a discount of 15 leaves 36.
  const long long covered = ((static_cast<long long>(speed) * mean * 100) / 36) / 1000;
  const long long length = covered - decision::LoopLengthDiscount(install_rect, det_version);
  // A discount larger than the covered distance gives a negative length; the clamp makes it 0
  // where a plain byte cast would wrap it to a large one.
  if (speed >= 35) m.length = static_cast<int>(std::clamp<long long>(length, 0, 255));
  m.truck = m.length > 65;
  // Speeds 60 and 50 give 200 x 60 / 110 - 100 = 9.09, kept as 9; swapping them gives 9 as well.
  m.deviation = decision::LoopSpeedDeviation(decision::LoopSpeedValue(speed1, speed1_dec),
                                             decision::LoopSpeedValue(speed2, speed2_dec));
  return m;
}

// The limits are tested in ascending order, so each test relies on the earlier ones having failed.
// Element 0 serves the top band, not the lowest.
int RadarAllowedPercent(float start_speed, const CLocalInfoSet& set) {
  if (start_speed < 20.0f) return 1000;
  if (start_speed < 25.0f) return set.SPEED_DIVATION_DIFF[1];
  if (start_speed < 30.0f) return set.SPEED_DIVATION_DIFF[2];
  if (start_speed < 35.0f) return set.SPEED_DIVATION_DIFF[3];
  if (start_speed < 40.0f) return set.SPEED_DIVATION_DIFF[4];
  return set.SPEED_DIVATION_DIFF[0];
}

// Checks run from the record's shape to the speed itself and the first failure sets the verdict.
// Fields filled before that stay in the result, while speed stays 0 unless accepted. A null block
// or an object out of range returns the default kBadSampleCount with count 0.
RadarSpeed DetermineRadarSpeed(const RadarProcessInfo* block, int object_id, int camera, const CLocalInfoSet& set,
                               bool truncate, bool band_gaps) {
  RadarSpeed r;
  r.object_id = object_id;
  if (block == nullptr || object_id < 0 || object_id >= kRadarObjects) return r;
  // The radar links write the record from their own threads under the block's lock: copy it
  // whole under the same lock and work on the copy.
  RadarObjectRecord rec;
  {
    // The inner scope releases the lock right after the copy, so the links are not held up by the
    // calculation.
    CShareBlockLock lock(kRadarProcessInfoName);
    rec = block->record[object_id];
  }
  r.record_id = static_cast<int>(rec.nObjectNo);
  r.lane = static_cast<int>(rec.nLane);
  const DWORD n = rec.nSampleCount;
  // This bound must come before any use of n: it keeps speed[n - 1] and the loops inside the
  // 100-element arrays.
  if (n == 0 || n > 100) {
    r.count = static_cast<int>(std::min<DWORD>(n, 0x7FFFFFFF));
    r.verdict = RadarVerdict::kBadSampleCount;
    return r;
  }
  r.count = static_cast<int>(n);
  float* speed = r.samples;
  float pos[100];
  static_assert(sizeof(rec.fSpeed) == sizeof(r.samples) && sizeof(rec.fPosition) == sizeof(pos));
  std::memcpy(speed, rec.fSpeed, sizeof(r.samples));
  std::memcpy(pos, rec.fPosition, sizeof(pos));
  // Tested before the object number, so a lone sample is reported as kSingleSample even when the
  // record holds another object.
  if (set.RADAR_OBJECT_CNT == 1 && n == 1 && set.RADAR_KIND == 0) {
    r.verdict = RadarVerdict::kSingleSample;
    return r;
  }
  if (r.record_id != object_id) {
    r.verdict = RadarVerdict::kObjectMismatch;
    return r;
  }
  for (DWORD i = 0; i < n; ++i) {
    if (!std::isfinite(speed[i]) || !std::isfinite(pos[i])) {
      r.bad_sample = static_cast<int>(i);
      r.verdict = RadarVerdict::kNotFinite;
      return r;
    }
  }
  r.start_speed = speed[0];
  r.start_dist = pos[0];
  r.end_speed = speed[n - 1];
  r.end_dist = pos[n - 1];
  const int meter = camera == 0 ? set.SPEED_DATA_METER1 : set.SPEED_DATA_METER2;
  r.section_length = static_cast<float>(meter - set.SPEED_AVG_METER);
  float last = 0;
  for (DWORD i = 0; i < n; ++i) {
    // Samples at or beyond the section length count toward the section average, and the last of
    // them in record order becomes the end speed for modes 3 and 4.
    if (pos[i] >= r.section_length) {
      ++r.section_count;
      r.section_sum += speed[i];
      last = speed[i];
    }
  }
  if (set.SPEED_AVG_CHECK == 3 || set.SPEED_AVG_CHECK == 4) {
    float end = r.section_length;
    // With no sample in the section the first one stands in. Start and end speed are then equal,
    // so the change is 0.
    if (r.section_count == 0) {
      r.section_fallback = true;
      r.section_count = 1;
      r.section_sum = last = speed[0];
      end = pos[0];
    }
    r.end_dist = end;
    r.end_speed = last;
  }
  r.avg_ends = (speed[0] + speed[n - 1]) / 2;
  double all = 0;
  for (DWORD i = 0; i < n; ++i) all += speed[i];
  r.avg_all = static_cast<float>(all / n);
  r.avg_section = r.section_count > 0 ? r.section_sum / r.section_count : 0.0f;
  r.allowed_percent = band_gaps ? decision::RadarToleranceBand(r.start_speed, set.SPEED_DIVATION_DIFF)
                               : RadarAllowedPercent(r.start_speed, set);
  // At 40 km/h and 25 percent the allowed change is 10 km/h.
  r.allowed = static_cast<float>(r.allowed_percent * 0.01 * r.start_speed);
  r.change = std::fabs(r.start_speed - r.end_speed);
  r.change_percent = r.change != 0 && r.start_speed != 0 ? r.change * 100 / r.start_speed : 0.0f;
  if (!(r.start_speed > 0.0f)) {
    r.verdict = RadarVerdict::kNoFirstSpeed;
    return r;
  }
  // A change equal to the allowance is rejected too. An allowance of 0, as in a gap between camera
  // one's bands, therefore rejects even an unchanged speed.
  if (r.change >= r.allowed) {
    r.verdict = RadarVerdict::kChangeTooLarge;
    return r;
  }
  switch (set.SPEED_AVG_CHECK) {
    case 0: r.radar_speed = r.avg_ends; break;
    case 1: r.radar_speed = r.avg_all; break;
    case 2: r.radar_speed = r.start_speed; break;
    case 3: case 4: r.radar_speed = r.avg_section; break;
    // An unknown mode yields 0 and ends as kNoSpeed below.
    default: r.radar_speed = 0; break;
  }
  // Finite samples can still overflow when added as floats, so the result is tested again.
  if (!std::isfinite(r.radar_speed)) {
    r.verdict = RadarVerdict::kNotFinite;
    return r;
  }
  // 49.6 becomes 49 when truncated and 50 when rounded; 0.4 becomes 0 either way and is refused.
  const double whole = truncate ? std::trunc(r.radar_speed)
                                : (r.radar_speed >= 0 ? std::floor(r.radar_speed + 0.5) : std::ceil(r.radar_speed - 0.5));
  if (whole <= 0) {
    r.verdict = RadarVerdict::kNoSpeed;
    return r;
  }
  if (whole > 255) {
    r.verdict = RadarVerdict::kOutOfRange;
    return r;
  }
  r.speed = static_cast<int>(whole);
  r.verdict = RadarVerdict::kAccepted;
  return r;
}

// The scan stops at the first unread character, so a terminated text shorter than n returns false
// without being read past its NUL.
bool PlateTextRead(const char* text, int n) {
  for (int i = 0; i < n; ++i) {
    if (!PlateCharRead(text[i])) return false;
  }
  return true;
}

bool PlateReadingsAgree(const char* first, const char* second, int second_kind, double box_ratio, bool strict,
                        bool kind19_positions) {
  if (first == nullptr || second == nullptr) return false;
  if (strict) {
    // Two unread plates could hold identical blanks, so equality alone is not enough.
    if (!PlateTextRead(first, 12) || !PlateTextRead(second, 12)) return false;
    if (std::memcmp(first, second, 12) != 0) return false;
  }
  const int shift = kind19_positions && second_kind == 19 ? 1 : 0;
  // Class is at 4-5 and serial at 8-11; with the kind 19 shift they are 4-6 and 9-12, and 13
  // characters of the second reading are needed.
  const int class_from = 4, class_to = 5 + shift;
  const int serial_from = 8 + shift, serial_to = 11 + shift;
  const int whole = 12 + shift;
  // The second reading must be read throughout even when not strict; the first only at the
  // compared positions.
  if (!PlateTextRead(second, whole)) return false;
  auto read_and_equal = [&](int from, int to) {
    for (int i = from; i <= to; ++i) {
      if (!PlateCharRead(first[i]) || first[i] != second[i]) return false;
    }
    return true;
  };
  if (box_ratio > 4.75 && !read_and_equal(class_from, class_to)) return false;
  return read_and_equal(serial_from, serial_to);
}

std::string EvidenceImageName(const char* folder, int month, int day, int hour, int minute, int second,
                              int millisecond, int number, int speed, float image_speed, float deviation,
                              const char* plate_text) {
  char name[512];
  const float dev = std::isfinite(deviation) ? deviation : 0.0f;
  // The cap precedes the cast so that the value fits an int. A deviation of -12.34 gives 123; the
  // sign is carried by the choice of format.
  const int tenths = static_cast<int>(std::min(std::fabs(dev) * 10.0f, 999999.0f));
  const double shown = std::isfinite(image_speed) ? image_speed : 0.0;
  std::snprintf(name, sizeof(name),
                dev >= 0 ? "%s/%02d%02d-%02d%02d%02d%03d-%d-%03d-%5.1f- %03d-%s-E.jpg"
                         : "%s/%02d%02d-%02d%02d%02d%03d-%d-%03d-%5.1f--%03d-%s-E.jpg",
                folder, month, day, hour, minute, second, millisecond, number, speed, shown, tenths, plate_text);
  return name;
}

std::array<BYTE, 26> BuildStopLineRecord(const StopLineFields& f) {
  std::array<BYTE, 26> out{};
  char stamp[32];
  std::snprintf(stamp, sizeof(stamp), "%04d%02d%02d%02d%02d%02d%03d", f.year, f.month, f.day, f.hour, f.minute,
                f.second, f.millisecond);
  // Copies the 17 digits without the terminator; byte 17 belongs to the next field.
  std::memcpy(out.data(), stamp, 17);
  out[17] = static_cast<BYTE>(f.cameras & 0xFF);
  out[18] = static_cast<BYTE>(f.violations & 0xFF);
  out[19] = static_cast<BYTE>(f.waits & 0xFF);
  // High byte first: 300 is stored as 1, 44.
  auto put16 = [&](int at, int v) {
    out[at] = static_cast<BYTE>((v >> 8) & 0xFF);
    out[at + 1] = static_cast<BYTE>(v & 0xFF);
  };
  put16(20, f.lamp_cycle);
  put16(22, f.red_trigger_time);
  put16(24, f.cross_length);
  return out;
}

RecordTime RecordTimeFromText(const char* text) {
  auto num = [&](int from, int n) {
    int x = 0;
    for (int i = 0; i < n; ++i) {
      const char c = text[from + i];
      // A non-digit still shifts the value, so "2?" reads as 20 and the other digits keep their
      // place.
      x = c >= '0' && c <= '9' ? x * 10 + (c - '0') : x * 10;
    }
    return x;
  };
  // The text needs 17 accessible characters, since no terminator is looked for.
  return RecordTime{num(0, 4), num(4, 2), num(6, 2), num(8, 2), num(10, 2), num(12, 2), num(14, 3)};
}
