// A grey vehicle frame with one plate: the road, the front of a vehicle and its plate,
// seen under a controlled perspective, scale, rotation, blur, noise, contrast and
// night-like darkness, with the ground truth of the plate. Everything follows from the
// seed: the same seed and options give the same bytes.
#pragma once

#include <QPointF>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plate/plate_types.h"
#include "fonts.h"
#include "plate_kinds.h"

namespace plategen {

// The station's camera sizes.
inline constexpr int kFrameWidth = 1280;
inline constexpr int kFrameHeight = 960;
inline constexpr int kFrameWidth3M = 2048;
inline constexpr int kFrameHeight3M = 1536;

struct FrameOptions {
  int width = kFrameWidth;
  int height = kFrameHeight;
  int kind = -1;                          // a kind with a layout; any other value draws one at random
  std::optional<PlateContent> content;    // else a random content of the kind; a content that does
                                          // not fit the kind gives a frame without plate (kind -1)
  // The plate's width in pixels is drawn from the kind's usual range at 1280 x 960 (the
  // narrow forms at most 1.15 x 156, the wide forms above it), scaled with the frame
  // width and by this factor.
  double plate_scale = 1.0;
  // Where the plate's centre lies, fractions of the frame's width and height.
  double min_centre_x = 0.3;
  double max_centre_x = 0.7;
  double min_centre_y = 0.45;
  double max_centre_y = 0.8;
  // Each frame draws its effects uniformly from these ranges.
  double max_yaw_deg = 18.0;    // turn about the vertical axis
  double max_pitch_deg = 10.0;  // tilt about the horizontal axis
  double max_roll_deg = 5.0;    // rotation in the image plane
  double min_blur = 0.0;        // Gaussian sigma, pixels
  double max_blur = 1.4;
  double min_noise = 1.0;       // sigma, grey levels
  double max_noise = 7.0;
  double min_contrast = 0.65;   // factor about the frame's mean level
  double max_contrast = 1.1;
  double night_chance = 0.25;   // share of night-like frames: dark scene, infrared-lit plate
  // What roads and cameras add (each frame draws each effect with its chance).
  double max_shear = 0.06;        // the plate's top edge shifted sideways, a fraction of its height
  double motion_chance = 0.25;    // horizontal motion blur of 2 to 5 pixels
  double dirt_chance = 0.3;       // grey blotches and specks on the plate
  double shadow_chance = 0.2;     // a shadow over part of the plate
  double glare_chance = 0.15;     // a bright reflection on the plate
  double low_contrast_chance = 0.2;  // characters and ground closer in level (faded plates)
  int min_jpeg_quality = 70;      // the station's JPEG qualities; 0 writes no JPEG loss
  int max_jpeg_quality = 95;
  // The typefaces the plate is lettered with: the training faces, or those held out of
  // training (benchmarks), or any.
  FaceSet faces = FaceSet::Training;
};

struct FrameTruth {
  uint64_t seed = 0;
  int width = 0;
  int height = 0;
  int kind = -1;
  std::string text_cp949;              // the station's reading of the plate
  std::string text_utf8;
  std::array<QPointF, 4> corners{};    // plate corners: top-left, top-right, bottom-right, bottom-left
  plate::PixelRect plate_box;          // bounding box of the corners (x1, y1 exclusive), in the frame
  std::vector<plate::PixelRect> char_boxes;  // ink box of every character, in plate.chars order
  double plate_width_px = 0;           // the plate's width before the perspective
  double yaw_deg = 0;
  double pitch_deg = 0;
  double roll_deg = 0;
  double blur = 0;
  double noise = 0;
  double contrast = 1;
  bool night = false;
  std::string face_name;               // the typeface of the plate's digits
};

// Draws frame `seed` into the caller's 8-bit grey buffer of options.width x
// options.height pixels, rows `stride` bytes apart.
FrameTruth RenderFrameInto(uint64_t seed, const FrameOptions& options, uint8_t* pixels, int stride);

struct Frame {
  std::vector<uint8_t> pixels;  // width x height, no row padding
  FrameTruth truth;
};
Frame RenderFrame(uint64_t seed, const FrameOptions& options = {});

// A scene source for a simulated camera: each call fills the buffer with the next frame
// of the sequence (seeds seed, seed + 1, ...) at the size the caller asks for; it may be
// called from any thread. Returns false for a size below 64 x 64 or a null buffer. Make
// it on the thread of the QGuiApplication (it loads the fonts).
using SceneFill = std::function<bool(uint8_t* pixels, int width, int height, int stride)>;
SceneFill MakeSceneSource(uint64_t seed, FrameOptions options = {});

}  // namespace plategen
