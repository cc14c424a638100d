#include "traffic_scene.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "fonts.h"
#include "platform/trace.h"
#include "rng.h"

namespace plategen {

namespace {
const char* SizeName(const sim::TrafficVehicle& v) { return v.bus ? "bus" : v.truck ? "truck" : "car"; }
}  // namespace

TrafficPlate PlateOfVehicle(const sim::TrafficVehicle& v) {
  TrafficPlate p;
  Rng rng(DeriveSeed(v.plate_seed, {0x7A11}));
  p.kind = v.truck || v.bus ? 1 : (rng.Chance(0.7) ? 9 : 8);
  // The demo stations' settings delete delivery plates (배) as a matter of course: the
  // scripted traffic carries none, so that every speeder is expected to give a file.
  do {
    p.content = RandomContent(p.kind, rng);
  } while (p.content.letter == kDeliveryLetter);
  // The station sorts vehicles by the class number after the region: 70 to 79 are vans,
  // 80 to 99 trucks and special vehicles. A car carries a car number, a truck a truck one.
  const int class_number = v.truck ? rng.Between(kTruckClassFirst, kTruckClassLast)
                                   : rng.Between(kCarClassFirst, kCarClassLast);
  p.content.class_digits = v.bus ? std::string(kBusClassDigits) : std::to_string(class_number);
  const PlateDescription d = DescribePlate(p.kind, p.content);
  for (char c : d.text_utf8)
    if (c != ' ') p.text_utf8 += c;
  return p;
}

FrameOptions TrafficFrameOptions(const sim::TrafficVehicle& v, int width, int height, bool night) {
  const TrafficPlate plate = PlateOfVehicle(v);
  FrameOptions o;
  o.width = width;
  o.height = height;
  o.kind = plate.kind;
  o.content = plate.content;
  // The cameras are aimed so that the plates pass through the middle of the plate search
  // regions of the demo stations (frame x 200 to 900, y 400 to 900 for both cameras).
  o.min_centre_x = 0.32;
  o.max_centre_x = 0.56;
  o.min_centre_y = 0.5;
  o.max_centre_y = 0.8;
  o.max_yaw_deg = 8;
  o.max_pitch_deg = 5;
  o.max_roll_deg = 2;
  o.max_blur = 0.6;
  o.max_noise = 3;
  o.min_contrast = 0.9;
  o.night_chance = night ? 1 : 0;
  o.motion_chance = 0;
  o.dirt_chance = 0;
  o.shadow_chance = 0;
  o.glare_chance = 0;
  o.low_contrast_chance = 0;
  o.max_shear = 0.02;
  o.min_jpeg_quality = 0;
  o.max_jpeg_quality = 0;
  return o;
}

std::vector<sim::ExpectedOutcome> ExpectedOutcomeOf(const sim::TrafficScript& script, const sim::TrafficLimits& limits) {
  std::vector<sim::ExpectedOutcome> out;
  for (const sim::TrafficVehicle& v : script.vehicles) {
    sim::ExpectedOutcome e;
    e.number = v.number;
    // In a bus lane the station files every car, whatever its speed, and takes a vehicle
    // of a bus's length (a bus, a truck) for a bus: none of those is filed there.
    e.evidence = script.bus_lane[v.lane] ? !v.bus && !v.truck
                                         : sim::IsSpeeder(v, limits) || v.red || script.every_vehicle_lane[v.lane];
    e.lane = v.lane;
    e.speed = v.speed;
    e.plate_utf8 = PlateOfVehicle(v).text_utf8;
    out.push_back(e);
  }
  return out;
}

std::string PrerenderedFramePath(const std::string& frames_dir, const sim::TrafficVehicle& v, int width, int height) {
  char name[96];
  std::snprintf(name, sizeof(name), "%llu-%s-%dx%d.gray", static_cast<unsigned long long>(v.plate_seed),
                SizeName(v), width, height);
  return (std::filesystem::path(frames_dir) / name).string();
}

bool PrerenderTrafficFrame(const std::string& frames_dir, const sim::TrafficVehicle& v, int width, int height) {
  if (width < 64 || height < 64) return false;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  RenderFrameInto(v.plate_seed, TrafficFrameOptions(v, width, height), pixels.data(), width);
  const std::string path = PrerenderedFramePath(frames_dir, v, width, height);
  const std::string temp = path + ".part";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(pixels.data(), 1, pixels.size(), f) == pixels.size();
  if (std::fclose(f) != 0 || !written) {
    std::remove(temp.c_str());
    return false;
  }
  return std::rename(temp.c_str(), path.c_str()) == 0;
}

TrafficScene::TrafficScene(sim::TrafficScript script, std::string frames_dir)
    : script_(std::move(script)), frames_dir_(std::move(frames_dir)) {
  // The fonts are loaded here, on the caller's thread, not on the camera's: loading takes
  // seconds, and the first vehicle's frame would come that much after its trigger. When
  // every vehicle's frame was rendered ahead nothing is drawn, and the faces' outlines
  // (tens of megabytes) stay unloaded; a frame that is missing after all is drawn with
  // the library loaded then.
  if (!script_.vehicles.empty()) {
    EnsureGuiApplication();
    if (!EveryFramePrerendered()) FontLibrary::Instance();
  }
}

bool TrafficScene::EveryFramePrerendered() const {
  if (frames_dir_.empty()) return false;
  // The frames present, by vehicle ("<seed>-<car|truck|bus>-"), whatever their size.
  std::set<std::string> present;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(frames_dir_, ec)) {
    const std::string name = entry.path().filename().string();
    const size_t dash = name.rfind('-');
    if (dash == std::string::npos || entry.path().extension() != ".gray") continue;
    present.insert(name.substr(0, dash + 1));
  }
  if (ec || present.empty()) return false;
  for (const sim::TrafficVehicle& v : script_.vehicles) {
    char prefix[64];
    std::snprintf(prefix, sizeof(prefix), "%llu-%s-", static_cast<unsigned long long>(v.plate_seed),
                  SizeName(v));
    if (present.count(prefix) == 0) return false;
  }
  return true;
}

bool DarkHour(int hour) { return hour >= kDuskHour || hour < kDawnHour; }

bool DarkAt(int64_t unix_seconds) {
  const time_t t = static_cast<time_t>(unix_seconds);
  struct tm local {};
  return localtime_r(&t, &local) != nullptr && DarkHour(local.tm_hour);
}

namespace {

std::mutex g_darkness_mutex;
std::function<bool()> g_darkness;

}  // namespace

void SetTrafficSceneDarkness(std::function<bool()> dark) {
  std::lock_guard<std::mutex> lock(g_darkness_mutex);
  g_darkness = std::move(dark);
}

void TrafficScene::SetDarkness(std::function<bool()> dark) { dark_ = std::move(dark); }

bool TrafficScene::Dark() const { return dark_ ? dark_() : DarkAt(static_cast<int64_t>(std::time(nullptr))); }

namespace {

// The light the dark road gives off: the drawn levels times kNightLight.
void DimForTheNight(uint8_t* pixels, size_t count) {
  for (size_t i = 0; i < count; ++i) pixels[i] = static_cast<uint8_t>(pixels[i] * kNightLight + 0.5);
}

}  // namespace

void TrafficScene::Render(uint64_t /*frame_counter*/, unsigned width, unsigned height, uint8_t* pixels) {
  if (pixels == nullptr) return;
  // The empty road: asphalt darkening towards the camera, lane marks; at night only the
  // street lights' glow on it (a fifth of the day's, as the generator's night scenes).
  const bool dark = Dark();
  const double light = dark ? 0.2 * kNightLight : 1.0;
  for (unsigned y = 0; y < height; ++y) {
    const auto level = static_cast<uint8_t>((110 - 40 * y / std::max(1u, height)) * light + 0.5);
    std::memset(pixels + static_cast<size_t>(y) * width, level, width);
    const auto mark = static_cast<uint8_t>(200 * light + 0.5);
    for (unsigned x = width / 3; x < width; x += width / 3)
      for (unsigned dx = 0; dx < 6 && x + dx < width; ++dx) pixels[static_cast<size_t>(y) * width + x + dx] = mark;
  }
}

void TrafficScene::RenderTagged(uint64_t frame_counter, uint64_t tag, unsigned width, unsigned height, uint8_t* pixels) {
  if (pixels == nullptr) return;
  const auto& vs = script_.vehicles;
  if (tag == 0 || tag > vs.size() || width < 64 || height < 64) {
    Render(frame_counter, width, height, pixels);
    return;
  }
  const sim::TrafficVehicle& v = vs[tag - 1];
  // A frame rendered ahead (a load run's) is shown as it is, by day or night, so that a
  // load run draws nothing whatever the hour.
  if (ReadPrerendered(v, width, height, pixels)) return;
  const bool dark = Dark();
  RenderFrameInto(v.plate_seed, TrafficFrameOptions(v, static_cast<int>(width), static_cast<int>(height), dark), pixels,
                  static_cast<int>(width));
  if (dark) DimForTheNight(pixels, static_cast<size_t>(width) * height);
}

bool TrafficScene::ReadPrerendered(const sim::TrafficVehicle& v, unsigned width, unsigned height,
                                   uint8_t* pixels) const {
  if (frames_dir_.empty()) return false;
  const std::string path = PrerenderedFramePath(frames_dir_, v, static_cast<int>(width), static_cast<int>(height));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const size_t bytes = static_cast<size_t>(width) * height;
  size_t done = 0;
  while (done < bytes) {
    const ssize_t n = ::pread(fd, pixels + done, bytes - done, static_cast<off_t>(done));
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return done == bytes;  // a short file: the frame is drawn instead
}

void TrafficScene::WarmUp(unsigned width, unsigned height) {
  if (script_.vehicles.empty() || width < 64 || height < 64) return;
  std::vector<uint8_t> scratch(static_cast<size_t>(width) * height);
  RenderTagged(0, 1, width, height, scratch.data());
}

void RegisterTrafficScene() {
  camsdk::RegisterScene(kTrafficSceneName, [] {
    const std::filesystem::path sim_dir = std::filesystem::path(camsdk::SimConfigPath()).parent_path();
    const std::string path = (sim_dir / "traffic.txt").string();
    sim::TrafficScript script;
    std::string error;
    if (!sim::LoadTrafficScript(path, &script, &error))
      platform::DebugTraceF("[SimCamera] traffic scene without vehicles: %s", error.c_str());
    auto scene = std::make_shared<TrafficScene>(std::move(script), (sim_dir / "frames").string());
    {
      std::lock_guard<std::mutex> lock(g_darkness_mutex);
      if (g_darkness) scene->SetDarkness(g_darkness);
    }
    return scene;
  });
}

}  // namespace plategen
