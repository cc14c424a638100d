// The synthetic junction: background, lamp head and scripted vehicles.
#include "sdk/junction_scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sdk/capture_board.h"

namespace clsboard {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kCentreX = 160.0;
// The road is symmetrical about kCentreX and its half width grows by 0.45 pixels a row: at row 100
// it is 55 + 45 = 100, so the road runs from 60 to 260.
constexpr double kHalfWidthTop = 55.0;
constexpr double kHalfWidthSlope = 0.45;
constexpr double kVehicleWidthAtLine = 40.0;
constexpr double kVehicleLengthAtLine = 32.0;
constexpr BYTE kRoad = 100;
constexpr BYTE kVerge = 70;
constexpr BYTE kMarking = 210;

// A fixed pseudo-random value per pixel (and frame), for textures and noise.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t z) {
  // Unsigned arithmetic wraps by definition, so the same three inputs give the same value on each
  // run and pictures are repeatable.
  uint32_t h = x * 374761393u + y * 668265263u + z * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

BYTE Clamp(int v) { return static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Edges round outward and are then clipped to the picture: l = 2.3 and r = 4.1 fill columns 2, 3
// and 4. `width` is also the distance between rows.
void FillRect(BYTE* pixels, int width, double l, double t, double r, double b, BYTE value) {
  int x0 = std::max(0, static_cast<int>(std::floor(l)));
  int x1 = std::min(width, static_cast<int>(std::ceil(r)));
  int y0 = std::max(0, static_cast<int>(std::floor(t)));
  int y1 = std::min(JunctionScene::kHeight, static_cast<int>(std::ceil(b)));
  for (int y = y0; y < y1; ++y) {
    // A rectangle wholly beside the picture gives x1 <= x0; without the test the length would wrap
    // to a huge size_t.
    if (x1 > x0) std::memset(pixels + static_cast<size_t>(y) * width + x0, value, static_cast<size_t>(x1 - x0));
  }
}

}  // namespace

JunctionScene::JunctionScene() {
  background_.resize(static_cast<size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    const double left = RoadLeft(y + 0.5);
    const double right = RoadRight(y + 0.5);
    for (int x = 0; x < kWidth; ++x) {
      const double cx = x + 0.5;
      // Jitter is -3 to 3, so road pixels lie between 97 and 103 and verge pixels between 67 and
      // 73.
      const int jitter = static_cast<int>(Hash(x, y, 7) % 7) - 3;
      BYTE v = (cx >= left && cx < right) ? Clamp(kRoad + jitter) : Clamp(kVerge + jitter);
      background_[static_cast<size_t>(y) * kWidth + x] = v;
    }
  }
  // Lane marks and road edges on the approach, the stop line across the road.
  for (int y = 0; y < kStopLineY; ++y) {
    const double left = RoadLeft(y + 0.5);
    const double right = RoadRight(y + 0.5);
    const double lane = (right - left) / kLanes;
    auto mark = [&](double x, bool solid) {
      // Dashes follow an 18-row cycle: ten rows painted, eight left as road.
      if (!solid && (y % 18) >= 10) return;
      const double half = std::max(0.6, Scale(y) * 1.2);
      for (int px = static_cast<int>(x - half); px <= static_cast<int>(x + half); ++px) {
        if (px >= 0 && px < kWidth) background_[static_cast<size_t>(y) * kWidth + px] = kMarking;
      }
    };
    mark(left + 1, true);
    mark(right - 1, true);
    for (int k = 1; k < kLanes; ++k) mark(left + lane * k, false);
  }
  for (int y = kStopLineY; y < kStopLineY + 4; ++y) {
    const int left = static_cast<int>(RoadLeft(y));
    const int right = static_cast<int>(RoadRight(y));
    for (int x = std::max(0, left); x < std::min(kWidth, right); ++x) {
      background_[static_cast<size_t>(y) * kWidth + x] = kMarking;
    }
  }
  grey_.resize(static_cast<size_t>(kWidth) * kHeight);
  // Gives frame 0 a lamp state, so lookups from there on find an entry; bit 8 lights the rightmost
  // lamp.
  lamp_[0] = 8;
}

// Perspective factor relative to the stop line: 1 there, smaller above it. Vehicle size and speed
// both use it, so they shrink together with distance.
double JunctionScene::Scale(double y) {
  return (kHalfWidthTop + kHalfWidthSlope * y) / (kHalfWidthTop + kHalfWidthSlope * kStopLineY);
}
double JunctionScene::RoadLeft(double y) { return kCentreX - (kHalfWidthTop + kHalfWidthSlope * y); }
double JunctionScene::RoadRight(double y) { return kCentreX + (kHalfWidthTop + kHalfWidthSlope * y); }
// Lanes count from 1 at the left edge of the picture's road; a number out of range takes the
// nearest lane.
double JunctionScene::LaneCentre(int lane, double y) {
  const double left = RoadLeft(y);
  const double width = (RoadRight(y) - left) / kLanes;
  return left + (std::clamp(lane, 1, kLanes) - 0.5) * width;
}
double JunctionScene::VehicleWidth(double y) { return kVehicleWidthAtLine * Scale(y); }
double JunctionScene::VehicleLength(double y) { return kVehicleLengthAtLine * Scale(y); }

// The returned index is what VehicleAt takes. It stops being valid at ClearVehicles, after which
// numbering starts again at 0.
int JunctionScene::AddVehicle(const SimVehicleSpec& spec) {
  std::lock_guard<std::mutex> lock(mutex_);
  Vehicle v;
  v.spec = spec;
  vehicles_.push_back(v);
  return static_cast<int>(vehicles_.size()) - 1;
}

// Drives a probe from frame 0 to count the frames needed to reach row y, then dates the start back
// so that the real vehicle is there in the next frame. With rendered_ = 100 and 40 frames needed,
// start_frame is 61 and frame 101 is its 40th step.
int JunctionScene::AddVehicleReaching(SimVehicleSpec spec, double y) {
  std::lock_guard<std::mutex> lock(mutex_);
  Vehicle probe;
  probe.spec = spec;
  probe.spec.start_frame = 0;
  int64_t frames = 0;
  // At most ten seconds of driving: a row it never reaches puts it at its start now.
  for (; frames < 300; ++frames) {
    Advance(probe, frames);
    if (probe.y >= y) break;
  }
  // A break leaves at most 299, so 300 can only mean that the row was not reached.
  if (frames == 300) frames = 0;
  spec.start_frame = rendered_ + 1 - frames;
  Vehicle v;
  v.spec = spec;
  vehicles_.push_back(v);
  return static_cast<int>(vehicles_.size()) - 1;
}

void JunctionScene::SetLampNow(BYTE bits) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The newest rendered frame is already drawn, so the change starts with the one after it. An
  // entry set for a later frame still takes over there.
  lamp_[rendered_ + 1] = bits;
}

void JunctionScene::ClearVehicles() {
  std::lock_guard<std::mutex> lock(mutex_);
  vehicles_.clear();
}

void JunctionScene::SetLampAt(int64_t frame, BYTE bits) {
  std::lock_guard<std::mutex> lock(mutex_);
  lamp_[frame] = bits;
}

void JunctionScene::SetSensorNoise(int amplitude) {
  std::lock_guard<std::mutex> lock(mutex_);
  noise_ = std::clamp(amplitude, 0, 40);
}

BYTE JunctionScene::LampAt(int64_t frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An entry holds until the next one: with 8 at frame 0 and 1 at frame 50, frame 49 gives 8 and
  // frame 50 gives 1.
  auto it = lamp_.upper_bound(frame);
  if (it == lamp_.begin()) return 0;
  return std::prev(it)->second;
}

// Steps the vehicle frame by frame from where it was last left; the caller holds mutex_ when the
// vehicle is in vehicles_. An earlier frame restarts from the spec and replays, so the position
// depends on the spec and the frame, not on the order of requests.
void JunctionScene::Advance(Vehicle& v, int64_t frame) {
  const SimVehicleSpec& s = v.spec;
  if (v.at < 0 || frame < v.at) {
    v.at = s.start_frame;
    v.y = s.start_y;
    v.x = LaneCentre(s.lane, s.start_y);
    v.heading = 0;
    v.stopped = 0;
  }
  while (v.at < frame) {
    ++v.at;
    // A negative stop_frames waits for ever. With 3, the vehicle arrives on stop_y, holds for
    // three more steps and then drives on.
    if (s.move == VehicleMove::kStop && v.y >= s.stop_y && (s.stop_frames < 0 || v.stopped < s.stop_frames)) {
      v.y = s.stop_y;
      ++v.stopped;
      continue;
    }
    const bool turning = s.move == VehicleMove::kLeftTurn || s.move == VehicleMove::kRightTurn;
    if (turning && v.y >= s.turn_y) {
      // Spreads a quarter turn over turn_frames, 3 degrees a frame for 30; max avoids a division
      // by zero. Vehicles drive down the picture, so a left turn moves them to its right.
      const double step = (kPi / 2) / std::max(1, s.turn_frames);
      const double sign = s.move == VehicleMove::kLeftTurn ? 1.0 : -1.0;
      v.heading = std::clamp(v.heading + sign * step, -kPi / 2, kPi / 2);
    }
    const double scale = Scale(v.y);
    double ny = v.y + s.speed * scale * std::cos(v.heading);
    // Lands exactly on stop_y instead of overshooting. After the wait v.y is no longer below
    // stop_y, so the vehicle is not caught again.
    if (s.move == VehicleMove::kStop && v.y < s.stop_y && ny > s.stop_y && (s.stop_frames != 0)) ny = s.stop_y;
    // Heading stays exactly 0 until a turn starts; until then x follows the lane centre as the
    // road widens, afterwards it adds up sideways steps.
    if (v.heading == 0) {
      v.x = LaneCentre(s.lane, ny);
    } else {
      v.x += s.speed * scale * std::sin(v.heading);
    }
    v.y = ny;
  }
}

SimVehicleState JunctionScene::StateOf(const Vehicle& v) const {
  SimVehicleState st;
  const double w = VehicleWidth(v.y);
  const double l = VehicleLength(v.y);
  const double c = std::cos(v.heading);
  const double sn = std::fabs(std::sin(v.heading));
  // Blends the front view into the side view as the vehicle turns. At the stop line the box goes
  // from 40 x 32 to about 44.8 x 24 at a full quarter turn.
  const double bw = w * c + l * 1.4 * sn;
  const double bh = l * c + w * 0.6 * sn;
  st.x = v.x;
  st.y = v.y;
  st.left = v.x - bw / 2;
  st.right = v.x + bw / 2;
  st.bottom = v.y;
  st.top = v.y - bh;
  st.visible = st.right > 0 && st.left < kWidth && st.bottom > 0 && st.top < kHeight;
  return st;
}

SimVehicleState JunctionScene::VehicleAt(int vehicle, int64_t frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (vehicle < 0 || vehicle >= static_cast<int>(vehicles_.size())) return {};
  Vehicle& v = vehicles_[static_cast<size_t>(vehicle)];
  // A vehicle that has not started gives the same default state as an unknown index.
  if (frame < v.spec.start_frame) return {};
  Advance(v, frame);
  return StateOf(v);
}

// Parts are fractions of the box, so they scale with distance, and later rectangles cover earlier
// ones.
void JunctionScene::DrawVehicle(const SimVehicleState& s, BYTE shade, BYTE* pixels, int width) {
  const double w = s.right - s.left;
  const double h = s.bottom - s.top;
  const BYTE dark = 35;
  FillRect(pixels, width, s.left, s.top, s.right, s.bottom, shade);
  // Roof, windscreen, hood, lamps, plate and bumper: corners for the tracker to find.
  FillRect(pixels, width, s.left + 0.1 * w, s.top, s.right - 0.1 * w, s.top + 0.15 * h, Clamp(shade - 25));
  FillRect(pixels, width, s.left + 0.12 * w, s.top + 0.18 * h, s.right - 0.12 * w, s.top + 0.48 * h, dark);
  FillRect(pixels, width, s.left + 0.05 * w, s.bottom - 0.3 * h, s.left + 0.25 * w, s.bottom - 0.14 * h, 245);
  FillRect(pixels, width, s.right - 0.25 * w, s.bottom - 0.3 * h, s.right - 0.05 * w, s.bottom - 0.14 * h, 245);
  FillRect(pixels, width, s.left + 0.36 * w, s.bottom - 0.26 * h, s.right - 0.36 * w, s.bottom - 0.1 * h, 230);
  for (int k = 0; k < 3; ++k) {
    const double x0 = s.left + (0.39 + 0.08 * k) * w;
    FillRect(pixels, width, x0, s.bottom - 0.23 * h, x0 + 0.04 * w, s.bottom - 0.13 * h, dark);
  }
  FillRect(pixels, width, s.left, s.bottom - 0.07 * h, s.right, s.bottom, Clamp(shade / 3));
}

void JunctionScene::RenderGrey(int64_t frame, BYTE* pixels, int width) {
  // The clamped width is also the row distance in `pixels`, which must hold width x kHeight bytes.
  width = std::clamp(width, 1, kWidth);
  for (int y = 0; y < kHeight; ++y) {
    std::memcpy(pixels + static_cast<size_t>(y) * width, background_.data() + static_cast<size_t>(y) * kWidth,
                static_cast<size_t>(width));
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // Rendering an older frame again must not move back the point from which SetLampNow and
  // AddVehicleReaching count.
  rendered_ = std::max(rendered_, frame);
  // Lamp head: red, yellow, left arrow, green from the left.
  BYTE lamp = 0;
  {
    // Looks the lamp up here because LampAt would lock mutex_ a second time, and std::mutex is not
    // recursive.
    auto it = lamp_.upper_bound(frame);
    if (it != lamp_.begin()) lamp = std::prev(it)->second;
  }
  FillRect(pixels, width, 258, 3, 310, 17, 20);
  static const BYTE kBits[4] = {1, 2, 4, 8};
  for (int k = 0; k < 4; ++k) {
    FillRect(pixels, width, 262 + 12 * k, 6, 270 + 12 * k, 14, (lamp & kBits[k]) ? 250 : 60);
  }
  // Vehicles, far ones first so that near ones cover them.
  std::vector<std::pair<double, size_t>> order;
  for (size_t i = 0; i < vehicles_.size(); ++i) {
    Vehicle& v = vehicles_[i];
    if (frame < v.spec.start_frame) continue;
    Advance(v, frame);
    order.emplace_back(v.y, i);
  }
  // Sorts by bottom row, then by index, so of two vehicles on the same row the later added one is
  // drawn on top.
  std::sort(order.begin(), order.end());
  for (const auto& [y, i] : order) {
    SimVehicleState st = StateOf(vehicles_[i]);
    if (st.visible) DrawVehicle(st, vehicles_[i].spec.shade, pixels, width);
  }
  if (noise_ > 0) {
    // Amplitude 3 gives a span of 7 and offsets of -3 to 3. The frame number enters the hash, so
    // the pattern changes between frames but repeats for the same one.
    const uint32_t span = static_cast<uint32_t>(2 * noise_ + 1);
    for (int y = 0; y < kHeight; ++y) {
      BYTE* row = pixels + static_cast<size_t>(y) * width;
      for (int x = 0; x < width; ++x) {
        row[x] = Clamp(row[x] + static_cast<int>(Hash(x, y, static_cast<uint32_t>(frame) + 101) % span) - noise_);
      }
    }
  }
}

void JunctionScene::RenderField(uint64_t frame, BYTE* yuyv) {
  RenderGrey(static_cast<int64_t>(frame), grey_.data(), kWidth);
  for (int y = 0; y < kHeight; ++y) {
    const BYTE* src = grey_.data() + static_cast<size_t>(y) * kWidth;
    // Rows are 1,408 bytes apart, the full field width, whatever part of it the scene fills.
    BYTE* dst = yuyv + static_cast<size_t>(y) * kFieldWidth * 2;
    for (int x = 0; x < kWidth; ++x) {
      // Video-range luma of the grey value, no colour.
      const BYTE luma = static_cast<BYTE>(16 + (src[x] * 219 + 127) / 255);
      // One grey pixel becomes two YUYV pixels of equal luma, and 128 is neutral chroma. Grey 0
      // gives luma 16, 100 gives 102 and 255 gives 235.
      dst[4 * x + 0] = luma;
      dst[4 * x + 1] = 128;
      dst[4 * x + 2] = luma;
      dst[4 * x + 3] = 128;
    }
  }
}

}  // namespace clsboard
