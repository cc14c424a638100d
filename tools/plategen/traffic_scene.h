// The simulated cameras' view of a scripted traffic mix: a camera of sim/cameras.ini with
// SOURCE=SCENE:TRAFFIC draws, for each hardware trigger tagged with a vehicle number,
// that vehicle of <root>/sim/traffic.txt with its plate; an untagged frame shows the
// empty road. By night (local time 21 to 5 o'clock, the station's default night hours)
// the road is dark: a vehicle is the night frame of the generator (a dark scene, the
// plate lit by the camera's infrared flash) and the empty road is dark, both with as
// little light as the camera's night shutter and gain, with the iris open, make up for.
// Frames rendered ahead (a load run's pool) are shown as they are, by day or night.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "frame_render.h"
#include "plate_kinds.h"
#include "sdk/sim_camera.h"
#include "traffic_script.h"

namespace plategen {

inline constexpr const char* kTrafficSceneName = "TRAFFIC";

// Two-digit class numbers of the scripted vehicles' plates (the first digit is never 0 on
// the generated plates): cars 10 to 69, trucks 80 to 97. A bus carries the commercial
// plate with the one-digit region number 7 that the station takes for a bus's.
inline constexpr int kCarClassFirst = 10;
inline constexpr int kCarClassLast = 69;
inline constexpr int kTruckClassFirst = 80;
inline constexpr int kTruckClassLast = 97;
inline constexpr const char* kBusClassDigits = "7";

// The plate a scripted vehicle carries: its kind and content follow from its plate seed
// (cars the one-row private plates with a car class number, trucks the two-row commercial
// plate with a truck class number, buses the commercial plate with the bus number).
struct TrafficPlate {
  int kind = 9;
  PlateContent content;
  std::string text_utf8;   // the station's text without spaces
};
TrafficPlate PlateOfVehicle(const sim::TrafficVehicle& v);

// The frame options of a vehicle's frame: its plate, mild camera effects, daylight or
// (`night`) the dark.
FrameOptions TrafficFrameOptions(const sim::TrafficVehicle& v, int width, int height, bool night = false);

// The hours the road is dark, local time: from kDuskHour to kDawnHour.
inline constexpr int kDuskHour = 21;
inline constexpr int kDawnHour = 5;
// The share of the drawn levels the road gives off at night: the light the night shutter
// and gain (about 2.3 times the day's) and the open iris bring back to the drawn frame.
inline constexpr double kNightLight = 1.0 / 3.0;
// Whether the road is dark at that local hour (0 to 23), and at that moment.
bool DarkHour(int hour);
bool DarkAt(int64_t unix_seconds);
// What the scenes registered by RegisterTrafficScene ask whether it is dark (tests pin the
// day or the night with it); by default DarkAt the system clock. Set it before the
// cameras are made.
void SetTrafficSceneDarkness(std::function<bool()> dark);

// What the station should give for each vehicle of a script under the limits (and in its
// shoulder or tail-gating lanes every vehicle, in its bus lanes every car and no vehicle of a
// bus's length, a bus or a truck, whatever its speed).
std::vector<sim::ExpectedOutcome> ExpectedOutcomeOf(const sim::TrafficScript& script, const sim::TrafficLimits& limits);

// Frames rendered ahead (a load run's pool of vehicles, so that drawing them costs the
// station's process nothing): <frames_dir>/<plate seed>-<car|truck|bus>-<w>x<h>.gray, the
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
  // Tells whether the road is dark now (by default DarkAt the system clock).
  void SetDarkness(std::function<bool()> dark);
  // Whether the frames folder holds a frame (of any size) for every vehicle of the script;
  // when it does, the scene needs no font library.
  bool EveryFramePrerendered() const;

 private:
  bool ReadPrerendered(const sim::TrafficVehicle& v, unsigned width, unsigned height, uint8_t* pixels) const;

  bool Dark() const;

  sim::TrafficScript script_;
  std::string frames_dir_;
  std::function<bool()> dark_;  // set before the cameras run
};

// Registers TrafficScene under kTrafficSceneName over <root>/sim/traffic.txt (no vehicles
// when the file is missing or wrong, with a trace), with frames rendered ahead in
// <root>/sim/frames.
void RegisterTrafficScene();

}  // namespace plategen
