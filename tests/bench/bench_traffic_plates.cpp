// Plates of the simulated stations' traffic read as the station reads them: each vehicle
// of a traffic script is drawn as the TRAFFIC scene of the simulated cameras draws it
// (1280 x 960, daylight, mild effects; cars on kind 9 and 8 plates, trucks on kind 1),
// cut to the camera's image region, searched in the camera's first search region and read
// by RecognizePlate with the decision's parameters and the station's reference plate
// width. Per plate kind: plates whose box lies wholly in the search region, plates found
// (the reported box's centre on the drawn plate), whole plates read exactly, read wrongly
// (a complete text that differs), unread, the serial and the usage letter read right,
// characters read, and the thread CPU time per frame.
//
//   bench_traffic_plates [--script FILE] [--vehicles N] [--data DIR] [--whole-frame]
//                        [--threads T] [--dump DIR] [--csv FILE] [--debug DIR]
//
// --script is a traffic script (default demo/traffic/loop.txt of the source tree); its
// vehicles are taken in order, with the script's repeats, and when --vehicles asks for
// more, again with plate seeds moved on by 100000. --data is the station's Data folder
// (default demo/d/M3QT2/Data): the lane's camera takes PlateSet_L1.dat (DTU lane 2 and
// others) or PlateSet_L2.dat (lane 3), and LocalMemorySet.ini gives the reference width.
// --whole-frame reads the whole frame with the whole frame as search region, to tell the
// station's cut and search region from the recognisers. --dump writes the wrong and the
// first unread frames' plate crops (PGM) with DIR/list.txt.
// --debug reads on one thread with recogniser A's debug drawings on and writes the debug
// window of every vehicle not read exactly as DIR/<number>_<seed>.png (and its pages).
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "debug_canvas.h"
#include "fonts.h"
#include "frame_render.h"
#include "plate/plate_front.h"
#include "plate/plate_params.h"
#include "platform/ini.h"
#include "platform/text.h"
#include "support/plate_call.h"
#include "support/plate_finder_coverage.h"
#include "traffic_scene.h"
#include "traffic_script.h"

namespace {

constexpr int kW = plategen::kFrameWidth;
constexpr int kH = plategen::kFrameHeight;

double ThreadMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// One camera's plate set-up as the station loads it.
struct CameraSetUp {
  plate::PixelRect image;   // the cut of the frame (RECT_IMAGE_*)
  plate::PixelRect search;  // the first search region, in frame coordinates (SEEK_PLATE_*)
};

CameraSetUp LoadCamera(const std::string& file) {
  auto get = [&](const char* section, const char* key, int def) {
    return static_cast<int>(GetPrivateProfileIntA(section, key, def, file.c_str()));
  };
  CameraSetUp c;
  c.image = {get("ImageRegion", "RECT_IMAGE_LEFT", 0), get("ImageRegion", "RECT_IMAGE_TOP", 0),
             get("ImageRegion", "RECT_IMAGE_RIGHT", kW), get("ImageRegion", "RECT_IMAGE_BOTTOM", kH)};
  c.search = {get("SeekRegion1", "SEEK_PLATE_LEFT", 0), get("SeekRegion1", "SEEK_PLATE_TOP", 0),
              get("SeekRegion1", "SEEK_PLATE_RIGHT", kW), get("SeekRegion1", "SEEK_PLATE_BOTTOM", kH)};
  return c;
}

struct Tally {
  int frames = 0, in_search = 0, found = 0, exact = 0, wrong = 0, unread = 0;
  int serial = 0, letter = 0, chars = 0, chars_right = 0;
  double ms = 0;
  void Add(const Tally& o) {
    frames += o.frames;
    in_search += o.in_search;
    found += o.found;
    exact += o.exact;
    wrong += o.wrong;
    unread += o.unread;
    serial += o.serial;
    letter += o.letter;
    chars += o.chars;
    chars_right += o.chars_right;
    ms += o.ms;
  }
};

double Pct(int a, int b) { return 100.0 * a / std::max(b, 1); }

bool Inside(const plate::PixelRect& in, const plate::PixelRect& out) {
  return in.x0 >= out.x0 && in.y0 >= out.y0 && in.x1 <= out.x1 && in.y1 <= out.y1;
}

void WriteCrop(const std::string& path, const std::vector<uint8_t>& px, const plate::PixelRect& box) {
  const int x0 = std::max(0, box.x0 - 40), y0 = std::max(0, box.y0 - 30);
  const int x1 = std::min(kW, box.x1 + 40), y1 = std::min(kH, box.y1 + 30);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fprintf(f, "P5\n%d %d\n255\n", x1 - x0, y1 - y0);
  for (int y = y0; y < y1; ++y) std::fwrite(px.data() + static_cast<size_t>(y) * kW + x0, 1, static_cast<size_t>(x1 - x0), f);
  std::fclose(f);
}

void Usage() {
  std::fputs(
      "usage: bench_traffic_plates [--script FILE] [--vehicles N] [--data DIR] [--whole-frame]\n"
      "                            [--threads T] [--dump DIR] [--csv FILE] [--debug DIR]\n",
      stderr);
}

}  // namespace

int main(int argc, char** argv) {
  std::string script_path = std::string(TARVELO_SOURCE_DIR) + "/demo/traffic/loop.txt";
  std::string data = std::string(TARVELO_SOURCE_DIR) + "/demo/d/M3QT2/Data";
  int vehicles = 0;
  int threads = 1;
  bool whole = false;
  std::string dump, csv, debug_dir;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool value = i + 1 < argc;
    if (a == "--script" && value) {
      script_path = argv[++i];
    } else if (a == "--vehicles" && value) {
      vehicles = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--data" && value) {
      data = argv[++i];
    } else if (a == "--whole-frame") {
      whole = true;
    } else if (a == "--threads" && value) {
      threads = std::clamp(std::atoi(argv[++i]), 1, plate::kMaxPlateInstances);
    } else if (a == "--debug" && value) {
      debug_dir = argv[++i];
    } else if (a == "--dump" && value) {
      dump = argv[++i];
    } else if (a == "--csv" && value) {
      csv = argv[++i];
    } else {
      Usage();
      return 2;
    }
  }
  sim::TrafficScript script;
  std::string error;
  if (!sim::LoadTrafficScript(script_path, &script, &error) || script.vehicles.empty()) {
    std::fprintf(stderr, "%s: %s\n", script_path.c_str(), error.empty() ? "no vehicles" : error.c_str());
    return 2;
  }
  std::vector<sim::TrafficVehicle> list;
  if (vehicles == 0) vehicles = static_cast<int>(script.vehicles.size());
  for (int i = 0; i < vehicles; ++i) {
    const size_t n = script.vehicles.size();
    sim::TrafficVehicle v = script.vehicles[static_cast<size_t>(i) % n];
    v.plate_seed += 100000u * (static_cast<uint64_t>(i) / n);
    list.push_back(v);
  }
  const CameraSetUp cameras[2] = {LoadCamera(data + "/PlateSet_L1.dat"), LoadCamera(data + "/PlateSet_L2.dat")};
  int ref_width = static_cast<int>(
      GetPrivateProfileIntA("PlateRecogInfo", "PLATE_AVERAGE_WIDTH", 160, (data + "/LocalMemorySet.ini").c_str()));
  if (ref_width < 100) ref_width = 160;  // as the station loads it

  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  if (!debug_dir.empty()) {
    threads = 1;
    std::filesystem::create_directories(debug_dir);
  }
  plate::CreatePlateRecognizers(threads, kW, kH);
  plateread::DebugCanvas canvas;

  std::mutex mu;
  std::map<int, Tally> tallies;
  int dumped_unread = 0;
  std::atomic<size_t> next{0};
  FILE* csv_file = csv.empty() ? nullptr : std::fopen(csv.c_str(), "w");
  if (csv_file) std::fprintf(csv_file, "number,seed,kind,in_search,found,result,truth,reading,read_kind,ms\n");
  FILE* dump_list = dump.empty() ? nullptr : std::fopen((dump + "/list.txt").c_str(), "w");

  auto worker = [&](int instance) {
    tvtest::PlateCall caller(kW, kH);
    std::vector<uint8_t> frame(static_cast<size_t>(kW) * kH);
    for (size_t j = next++; j < list.size(); j = next++) {
      const sim::TrafficVehicle& v = list[j];
      const plategen::FrameOptions options = plategen::TrafficFrameOptions(v, kW, kH);
      const plategen::FrameTruth truth = plategen::RenderFrameInto(v.plate_seed, options, frame.data(), kW);
      const CameraSetUp& cam = cameras[v.lane == 3 ? 1 : 0];
      plate::PixelRect cut = cam.image, search = cam.search;
      if (whole) cut = search = {0, 0, kW, kH};
      const plate::PixelRect search_in_cut = {search.x0 - cut.x0, search.y0 - cut.y0, search.x1 - cut.x0,
                                              search.y1 - cut.y0};
      const std::string debug_name = debug_dir + "/" + std::to_string(v.number) + "_" +
                                     std::to_string(static_cast<unsigned long long>(v.plate_seed));
      if (!debug_dir.empty()) {
        canvas.Clear();
        canvas.KeepPages(debug_name);
        plate::SetDebugDisplay(&canvas);
        plate::RecogAParams().m_debugLevel = 2;
      }
      const double t0 = ThreadMs();
      caller.ReadCut(frame.data(), kW, cut, search_in_cut, ref_width, instance);
      const double ms = ThreadMs() - t0;
      if (!debug_dir.empty()) {
        plate::RecogAParams().m_debugLevel = 0;
        plate::SetDebugDisplay(nullptr);
      }

      const std::string& want = truth.text_cp949;
      const std::string text = caller.text();
      plate::PixelRect got = caller.info().rcPlate;
      got = {got.x0 + cut.x0, got.y0 + cut.y0, got.x1 + cut.x0, got.y1 + cut.y0};
      const bool in_search = Inside(truth.plate_box, search);
      const bool found = caller.info().nFound != 0 && CentreOnPlate(got, truth.plate_box);
      const bool complete = tvtest::ReadingComplete(text, want.size());
      const bool exact = text == want;
      // The text's fields: region 0-3, class digits, the letter (2 bytes), the serial (4).
      const size_t letter_at = want.size() - 6;
      const bool letter = text.size() >= want.size() && text.compare(letter_at, 2, want, letter_at, 2) == 0;
      const bool serial = text.size() >= want.size() && text.compare(want.size() - 4, 4, want, want.size() - 4, 4) == 0;
      int chars = 0, right = 0;
      for (size_t i = 0; i < want.size();) {
        const size_t n = static_cast<unsigned char>(want[i]) >= 0x80 ? 2 : 1;
        ++chars;
        if (i + n <= text.size() && text.compare(i, n, want, i, n) == 0) ++right;
        i += n;
      }

      std::lock_guard<std::mutex> lock(mu);
      Tally& t = tallies[truth.kind];
      ++t.frames;
      t.in_search += in_search ? 1 : 0;
      t.found += found ? 1 : 0;
      t.exact += exact ? 1 : 0;
      t.wrong += (!exact && complete) ? 1 : 0;
      t.unread += (!exact && !complete) ? 1 : 0;
      t.serial += serial ? 1 : 0;
      t.letter += letter ? 1 : 0;
      t.chars += chars;
      t.chars_right += right;
      t.ms += ms;
      const char* result = exact ? "exact" : complete ? "wrong" : "unread";
      if (!debug_dir.empty() && !exact) canvas.Save(debug_name + ".png");
      if (csv_file)
        std::fprintf(csv_file, "%d,%llu,%d,%d,%d,%s,%s,%s,%d,%.2f\n", v.number,
                     static_cast<unsigned long long>(v.plate_seed), truth.kind, in_search ? 1 : 0, found ? 1 : 0, result,
                     platform::Cp949ToUtf8(want).c_str(), platform::Cp949ToUtf8(text).c_str(), caller.info().pl_attr, ms);
      if (dump_list && !exact && (complete || dumped_unread++ < 20)) {
        char name[96];
        std::snprintf(name, sizeof(name), "%s_k%02d_%llu.pgm", result, truth.kind,
                      static_cast<unsigned long long>(v.plate_seed));
        WriteCrop(dump + "/" + name, frame, truth.plate_box);
        std::fprintf(dump_list, "%s truth %s read %s kind %d face %s\n", name, platform::Cp949ToUtf8(want).c_str(),
                     platform::Cp949ToUtf8(text).c_str(), caller.info().pl_attr, truth.face_name.c_str());
      }
    }
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) pool.emplace_back(worker, t);
  for (auto& t : pool) t.join();
  if (csv_file) std::fclose(csv_file);
  if (dump_list) std::fclose(dump_list);

  std::printf("%s, %s, reference width %d\n", whole ? "whole frame" : "station cut and search region",
              script_path.c_str(), ref_width);
  std::printf(
      "| kind | vehicles | in search region | found | read exactly | read wrongly | unread | serial | letter | "
      "characters | ms / frame |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
  Tally all;
  auto row = [](const std::string& kind, const Tally& t) {
    std::printf("| %s | %d | %.1f %% | %.1f %% | %.1f %% | %.1f %% | %.1f %% | %.1f %% | %.1f %% | %.1f %% | %.1f |\n",
                kind.c_str(), t.frames, Pct(t.in_search, t.frames), Pct(t.found, t.frames), Pct(t.exact, t.frames),
                Pct(t.wrong, t.frames), Pct(t.unread, t.frames), Pct(t.serial, t.frames), Pct(t.letter, t.frames),
                Pct(t.chars_right, t.chars), t.ms / std::max(t.frames, 1));
  };
  for (const auto& [kind, t] : tallies) {
    row(std::to_string(kind), t);
    all.Add(t);
  }
  row("all", all);
  return 0;
}
