// A synthetic junction seen by the analog tracking camera, for the simulated capture
// board, the tests and the demo.
//
// The camera stands beyond the junction and looks back at the approach: the approach
// road comes down from the top of the picture, the stop line crosses it at row
// kStopLineY, and vehicles that pass the line come toward the camera through the
// junction and leave at the bottom (straight on) or at a side (turns). Sizes follow a
// simple perspective: everything at row y is scaled by Scale(y), 1 at the stop line.
// Three lanes, numbered from the left of the picture, split the road evenly.
//
// Vehicles are scripted: each starts at a given frame and position on its lane and
// drives at a set speed (pixels a frame at the stop line); it may stop at a row for a
// number of frames (or for good), or turn left or right (seen from the driver, who faces
// the camera: a left turn goes to the right of the picture) after a row. Frames are a
// function of the frame number, so a test can render any frame again. The lamp of the
// signal head in the top-right corner follows a schedule by frame number.
//
// Pictures are rendered at 352 x 240 (the width of a converted board field; the
// tracking picture is its left 320 columns) as 8-bit grey, or as a 704 x 240 YUYV field
// in which each output pixel is the pair (Y, U, Y, V).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "platform/win_types.h"

namespace clsboard {

class FieldSource {
 public:
  virtual ~FieldSource() = default;
  // Fills one 704 x 240 YUYV field (337,920 bytes) for frame number `frame` (0 first).
  virtual void RenderField(uint64_t frame, BYTE* yuyv) = 0;
};

enum class VehicleMove { kStraight, kStop, kLeftTurn, kRightTurn };

struct SimVehicleSpec {
  int lane = 1;               // 1 to 3, from the left of the picture
  int64_t start_frame = 0;    // the first frame in which it is seen
  double start_y = 60;        // row of its front (lower edge) in that frame
  double speed = 3.0;         // rows a frame at the stop line, scaled by perspective
  VehicleMove move = VehicleMove::kStraight;
  double stop_y = 0;          // kStop: the front stops at this row...
  int stop_frames = -1;       // ...for this many frames (-1: for good), then drives on
  double turn_y = 140;        // turns: the row after which the turn begins
  int turn_frames = 30;       // turns: frames until the vehicle runs across the picture
  BYTE shade = 200;           // grey of the body
};

// Where a vehicle is in a frame: its box in picture pixels (right and bottom exclusive)
// and whether it is on the picture at all.
struct SimVehicleState {
  bool visible = false;
  double x = 0;       // centre of the front
  double y = 0;       // row of the front (lower edge)
  double left = 0, top = 0, right = 0, bottom = 0;
};

class JunctionScene : public FieldSource {
 public:
  static constexpr int kWidth = 352;
  static constexpr int kHeight = 240;
  static constexpr int kStopLineY = 96;
  static constexpr int kLanes = 3;

  JunctionScene();

  // Scripting (any thread).
  int AddVehicle(const SimVehicleSpec& spec);  // the vehicle's number
  // A vehicle that is seen from the next frame to be rendered on, its front at row `y`
  // then, as if it had come down its lane from `spec.start_y` (a vehicle that a loop
  // reports now). Returns its number.
  int AddVehicleReaching(SimVehicleSpec spec, double y);
  // The lamp bits shown from the next frame to be rendered on.
  void SetLampNow(BYTE bits);
  void ClearVehicles();
  // The lamp bits shown from `frame` on (1 red, 2 yellow, 4 left arrow, 8 green).
  void SetLampAt(int64_t frame, BYTE bits);
  // A grey noise of +-amplitude that changes from frame to frame (0: none).
  void SetSensorNoise(int amplitude);

  // Geometry.
  static double Scale(double y);
  static double RoadLeft(double y);
  static double RoadRight(double y);
  // Centre of a lane (1 to 3) at row y.
  static double LaneCentre(int lane, double y);
  // Size of a vehicle whose front is at row y.
  static double VehicleWidth(double y);
  static double VehicleLength(double y);

  SimVehicleState VehicleAt(int vehicle, int64_t frame);
  BYTE LampAt(int64_t frame);

  // width x 240 grey pixels (width at most kWidth; the left columns of the picture).
  void RenderGrey(int64_t frame, BYTE* pixels, int width = kWidth);
  void RenderField(uint64_t frame, BYTE* yuyv) override;

 private:
  struct Vehicle {
    SimVehicleSpec spec;
    // Cached integration: the state reached at frame `at`.
    int64_t at = -1;
    double x = 0, y = 0, heading = 0;  // heading 0: toward the camera; + to the right
    int stopped = 0;
  };
  void Advance(Vehicle& v, int64_t frame);
  SimVehicleState StateOf(const Vehicle& v) const;
  void DrawVehicle(const SimVehicleState& s, BYTE shade, BYTE* pixels, int width);

  std::mutex mutex_;
  std::vector<Vehicle> vehicles_;
  std::map<int64_t, BYTE> lamp_;
  int64_t rendered_ = -1;  // the latest frame rendered
  int noise_ = 0;
  std::vector<BYTE> background_;  // kWidth x kHeight, made once
  std::vector<BYTE> grey_;        // RenderField's work picture
};

}  // namespace clsboard
