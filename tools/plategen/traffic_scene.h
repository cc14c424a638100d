// The simulated cameras' view of a scripted traffic mix: a camera of sim/cameras.ini with
// SOURCE=SCENE:TRAFFIC draws, for each hardware trigger tagged with a vehicle number,
// that vehicle of <root>/sim/traffic.txt with its plate; an untagged frame shows the
// empty road.
#pragma once

#include <cstdint>
#include <string>

#include "frame_render.h"
#include "plate_kinds.h"
#include "sdk/sim_camera.h"
#include "traffic_script.h"

namespace plategen {

inline constexpr const char* kTrafficSceneName = "TRAFFIC";

// Two-digit class numbers of the scripted vehicles' plates (the first digit is never 0 on
// the generated plates): cars 10 to 69, trucks 80 to 97.
inline constexpr int kCarClassFirst = 10;
inline constexpr int kCarClassLast = 69;
inline constexpr int kTruckClassFirst = 80;
inline constexpr int kTruckClassLast = 97;

// The plate a scripted vehicle carries: its kind and content follow from its plate seed
// (cars the one-row private plates with a car class number, trucks the two-row commercial
// plate with a truck class number).
struct TrafficPlate {
  int kind = 9;
  PlateContent content;
  std::string text_utf8;   // the station's text without spaces
};
TrafficPlate PlateOfVehicle(const sim::TrafficVehicle& v);

// The frame options of a vehicle's frame: its plate, mild camera effects, daylight.
FrameOptions TrafficFrameOptions(const sim::TrafficVehicle& v, int width, int height);

// What the station should give for each vehicle of a script under the limits.
std::vector<sim::ExpectedOutcome> ExpectedOutcomeOf(const sim::TrafficScript& script, const sim::TrafficLimits& limits);

// Frames rendered ahead (a load run's pool of vehicles, so that drawing them costs the
// station's process nothing): <frames_dir>/<plate seed>-<car|truck>-<w>x<h>.gray, the
// 8-bit frame RenderTagged would draw for such a vehicle.
std::string PrerenderedFramePath(const std::string& frames_dir, const sim::TrafficVehicle& v, int width, int height);
// Renders that frame into its file (a temporary renamed into place); false on a write error.
bool PrerenderTrafficFrame(const std::string& frames_dir, const sim::TrafficVehicle& v, int width, int height);

class TrafficScene : public camsdk::SceneSource {
 public:
  // frames_dir: where frames rendered ahead are looked for (empty: none).
  explicit TrafficScene(sim::TrafficScript script, std::string frames_dir = {});
  void Render(uint64_t frame_counter, unsigned width, unsigned height, uint8_t* pixels) override;
  void RenderTagged(uint64_t frame_counter, uint64_t tag, unsigned width, unsigned height, uint8_t* pixels) override;
  // Draws the first vehicle's frame once on the calling thread, which then holds the
  // drawing state its later frames use.
  void WarmUp(unsigned width, unsigned height) override;
  // Whether the frames folder holds a frame (of any size) for every vehicle of the script;
  // when it does, the scene needs no font library.
  bool EveryFramePrerendered() const;

 private:
  bool ReadPrerendered(const sim::TrafficVehicle& v, unsigned width, unsigned height, uint8_t* pixels) const;

  sim::TrafficScript script_;
  std::string frames_dir_;
};

// Registers TrafficScene under kTrafficSceneName over <root>/sim/traffic.txt (no vehicles
// when the file is missing or wrong, with a trace), with frames rendered ahead in
// <root>/sim/frames.
void RegisterTrafficScene();

}  // namespace plategen
