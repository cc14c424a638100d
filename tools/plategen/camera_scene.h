// The generator as a scene of the simulated cameras: a camera of sim/cameras.ini with
// SOURCE=SCENE:PLATES shows a generated vehicle with its plate in every frame, a new
// vehicle each frame, at the camera's frame size.
#pragma once

#include <cstdint>

#include "frame_render.h"
#include "sdk/sim_camera.h"

namespace plategen {

inline constexpr const char* kPlateSceneName = "PLATES";
// The first seed of the first camera made; each further camera starts this many seeds on.
inline constexpr uint64_t kPlateSceneSeed = 1;
inline constexpr uint64_t kPlateSceneSeedStep = 1000000;

// A scene source over the generator's frames (seeds seed, seed + 1, ...).
class PlateScene : public camsdk::SceneSource {
 public:
  explicit PlateScene(uint64_t seed, FrameOptions options = {});
  // Frames below 64 x 64 pixels cannot hold a vehicle: they stay black.
  void Render(uint64_t frame_counter, unsigned width, unsigned height, uint8_t* pixels) override;

 private:
  SceneFill fill_;
};

// Registers PlateScene under kPlateSceneName, and the scripted traffic's scene. The cameras' scenes are made when the
// simulated cameras are loaded; make that happen on the thread that runs the GUI (the
// generator loads its fonts there). Registering again does no harm.
void RegisterCameraScenes();

}  // namespace plategen
