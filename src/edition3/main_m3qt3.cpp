// The edition-3 station program.
#include "app/station_main.h"
#include "camera_scene.h"

int main() {
  // Simulated cameras (sim/cameras.ini) may show generated vehicles with plates.
  plategen::RegisterCameraScenes();
  return app::RunStation(platform::Edition3());
}
