/*
 * Supplies the simulated cameras with generated frames: registration hands over a factory, and
 * each scene it makes owns a frame source with its own seeds.
 */
#include "camera_scene.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "traffic_scene.h"

namespace plategen {

PlateScene::PlateScene(uint64_t seed, FrameOptions options) : fill_(MakeSceneSource(seed, options)) {}

void PlateScene::Render(uint64_t /*frame_counter*/, unsigned width, unsigned height, uint8_t* pixels) {
  if (pixels == nullptr) return;
  if (!fill_(pixels, static_cast<int>(width), static_cast<int>(height), static_cast<int>(width))) {
    std::memset(pixels, 0, static_cast<size_t>(width) * height);
  }
}

void RegisterCameraScenes() {
  camsdk::RegisterScene(kPlateSceneName, [] {
    // Each camera gets a sequence of its own.
    static std::atomic<uint64_t> made{0};
    // fetch_add returns the count before adding, so the third camera starts at 1 + 2 x 1000000 =
    // 2000001.
    return std::make_shared<PlateScene>(kPlateSceneSeed + kPlateSceneSeedStep * made.fetch_add(1));
  });
  RegisterTrafficScene();
}

}  // namespace plategen
