#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "alphabet.h"
#include "camera_scene.h"
#include "contact_sheet.h"
#include "fonts.h"
#include "frame_render.h"
#include "plate_kinds.h"
#include "plate_render.h"
#include "stroke_face.h"
#include "platform/text.h"
#include "sdk/camera_sdk.h"
#include "support/test_support.h"
#include "traffic_scene.h"
#include "truth_io.h"

namespace {

using namespace plategen;

class PlategenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    EnsureGuiApplication();
    FontLibrary::Instance();
  }
};

std::string Utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// Mean and spread of the grey levels inside a box.
void BoxStats(const Frame& f, const plate::PixelRect& b, double* mean, double* spread) {
  double s = 0, s2 = 0;
  int n = 0;
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x) {
      const double v = f.pixels[static_cast<size_t>(y) * f.truth.width + x];
      s += v;
      s2 += v * v;
      ++n;
    }
  *mean = n ? s / n : 0;
  *spread = n ? std::sqrt(std::max(0.0, s2 / n - *mean * *mean)) : 0;
}

TEST_F(PlategenTest, SameSeedGivesTheSameFrameAndAnotherSeedAnotherOne) {
  const Frame a = RenderFrame(42);
  const Frame b = RenderFrame(42);
  const Frame c = RenderFrame(43);
  ASSERT_EQ(a.pixels.size(), static_cast<size_t>(kFrameWidth) * kFrameHeight);
  EXPECT_EQ(a.pixels, b.pixels);
  EXPECT_EQ(FormatTruth(a.truth, "x"), FormatTruth(b.truth, "x"));
  EXPECT_NE(a.pixels, c.pixels);
}

TEST_F(PlategenTest, EveryKindRendersWithItsTextAndBoxes) {
  for (const auto& kind : PlateKinds()) {
    FrameOptions o;
    o.kind = kind.kind;
    const Frame f = RenderFrame(1000 + static_cast<uint64_t>(kind.kind), o);
    const FrameTruth& t = f.truth;
    SCOPED_TRACE("kind " + std::to_string(kind.kind) + " " + t.text_utf8);
    EXPECT_EQ(t.kind, kind.kind);
    EXPECT_EQ(t.text_cp949.size(), kind.kind == 19 ? 13u : 12u);
    EXPECT_EQ(platform::Utf8ToCp949(t.text_utf8), t.text_cp949);
    // The plate lies inside the frame and stands out from what surrounds it.
    const auto& b = t.plate_box;
    EXPECT_GE(b.x0, 0);
    EXPECT_GE(b.y0, 0);
    EXPECT_LE(b.x1, t.width);
    EXPECT_LE(b.y1, t.height);
    EXPECT_GT(b.x1 - b.x0, 100);
    EXPECT_GT(b.y1 - b.y0, 20);
    double mean = 0, spread = 0;
    BoxStats(f, b, &mean, &spread);
    EXPECT_GT(spread, 15.0) << "no characters to be seen";
    // One box per drawn character, each inside the plate box.
    const std::set<size_t> counts = kind.kind <= 3 ? std::set<size_t>{9, 10}
                                    : kind.kind == 10 || kind.kind == 12 ? std::set<size_t>{9}
                                    : kind.kind == 19                   ? std::set<size_t>{8}
                                                                        : std::set<size_t>{7};
    EXPECT_TRUE(counts.count(t.char_boxes.size())) << t.char_boxes.size();
    for (const auto& c : t.char_boxes) {
      EXPECT_GE(c.x0, b.x0 - 1);
      EXPECT_LE(c.x1, b.x1 + 1);
      EXPECT_GE(c.y0, b.y0 - 1);
      EXPECT_LE(c.y1, b.y1 + 1);
    }
    // A wide form is drawn wider than 1.15 x 156 pixels, a narrow one not.
    if (kind.kind <= 11 && kind.width_mm < 400) {
      EXPECT_EQ(t.plate_width_px > 1.15 * 156, kind.wide);
    }
  }
}

TEST_F(PlategenTest, TextsFollowTheStationsPlateText) {
  struct Case {
    int kind;
    PlateContent content;
    std::string utf8;
  } cases[] = {
      {0, {'b', "7", 'a', "1234"}, Utf8(u8"서울07가1234")},
      {3, {'n', "12", 'x', "5678"}, Utf8(u8"경남12주5678")},
      {4, {0, "34", 'E', "0001"}, Utf8(u8"전국34호0001")},
      {9, {0, "56", 'B', "9999"}, Utf8(u8"전국56배9999")},
      {10, {'s', "77", 'y', "1000"}, Utf8(u8"세종77바1000")},
      {12, {'f', "80", 'p', "4321"}, Utf8(u8"대전80자4321")},
      {19, {0, "123", 'l', "4567"}, Utf8(u8"전국123버4567")},
  };
  for (const auto& c : cases) {
    const PlateDescription d = DescribePlate(c.kind, c.content);
    ASSERT_EQ(d.kind, c.kind) << c.utf8;
    EXPECT_EQ(d.text_utf8, c.utf8);
    EXPECT_EQ(d.text_cp949, platform::Utf8ToCp949(c.utf8));
  }
  // Contents that do not fit the kind, and kinds without a layout, give no plate.
  EXPECT_EQ(DescribePlate(5, {0, "12", 'a', "1234"}).kind, -1);
  EXPECT_EQ(DescribePlate(4, {'b', "12", 'a', "1234"}).kind, -1);  // no region on kind 4
  EXPECT_EQ(DescribePlate(0, {0, "12", 'a', "1234"}).kind, -1);    // kind 0 needs one
  EXPECT_EQ(DescribePlate(19, {0, "12", 'a', "1234"}).kind, -1);   // three class digits
  EXPECT_EQ(DescribePlate(9, {0, "12", '#', "1234"}).kind, -1);    // no such letter
}

// A family whose faces draw no plate-like digits, drawn alone (a left-out family's test
// plates), letters its digits in a stroke face and its Hangul in its own faces; picking a
// digit face from its empty list crashed the trainer.
TEST_F(PlategenTest, AFamilyWithoutPlateDigitsDrawnAloneLettersItsDigitsInAStrokeFace) {
  const FontLibrary& fonts = FontLibrary::Instance();
  std::string family;
  for (const std::string& f : fonts.training_families()) {
    bool any = false, digits = false;
    for (int i = 0; i < fonts.face_count(); ++i) {
      if (!fonts.face(i).training || fonts.face(i).family != f) continue;
      any = true;
      digits = digits || fonts.face(i).digits || fonts.face(i).stroke_face;
    }
    if (any && !digits) family = f;
  }
  if (family.empty()) GTEST_SKIP() << "no installed family without plate-like digits";
  FontLibrary::OnlyTrainingFamily(family);
  for (uint64_t seed = 1; seed <= 20; ++seed) {
    Rng rng(seed);
    const PlateContent content = RandomContent(0, rng);
    const PlateDescription plate = DescribePlate(0, content, &rng);
    const PlateStyle style = RandomPlateStyle(plate, rng);
    EXPECT_TRUE(fonts.face(style.digit_face).stroke_face) << family << ", seed " << seed;
    EXPECT_EQ(fonts.face(style.hangul_face).family, family) << "seed " << seed;
  }
  FontLibrary::ExcludeTrainingFamily("");
}

// A stroke face's character filled into a bitmap 100 pixels high (ink 1).
struct InkGrid {
  int w = 0, h = 0;
  std::vector<uint8_t> ink;
  bool at(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && ink[static_cast<size_t>(y * w + x)]; }
  // Ink pixels inside a box given in fractions of the bitmap.
  int Count(double x0, double y0, double x1, double y1) const {
    int n = 0;
    for (int y = static_cast<int>(y0 * h); y < static_cast<int>(y1 * h); ++y)
      for (int x = static_cast<int>(x0 * w); x < static_cast<int>(x1 * w); ++x) n += at(x, y) ? 1 : 0;
    return n;
  }
  // Background regions enclosed by ink.
  int Holes() const {
    std::vector<uint8_t> seen(ink.size(), 0);
    int holes = 0;
    for (int start = 0; start < w * h; ++start) {
      if (ink[static_cast<size_t>(start)] || seen[static_cast<size_t>(start)]) continue;
      bool border = false;
      std::vector<int> stack = {start};
      seen[static_cast<size_t>(start)] = 1;
      while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        const int x = i % w, y = i / w;
        border = border || x == 0 || y == 0 || x == w - 1 || y == h - 1;
        for (const auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
          const size_t j = static_cast<size_t>(ny * w + nx);
          if (ink[j] || seen[j]) continue;
          seen[j] = 1;
          stack.push_back(static_cast<int>(j));
        }
      }
      holes += border ? 0 : 1;
    }
    return holes;
  }
};

InkGrid Fill(const StrokeFaceParams& p, char32_t ch) {
  const QPainterPath path = StrokeFaceOutline(p, ch);
  const QRectF b = path.boundingRect();
  InkGrid g;
  g.h = 100;
  g.w = static_cast<int>(std::ceil(b.width() * 100 / b.height())) + 2;
  QImage img(g.w, g.h + 2, QImage::Format_Grayscale8);
  img.fill(0);
  QPainter painter(&img);
  QTransform t;
  t.translate(1, 1);
  t.scale(100 / b.height(), 100 / b.height());
  t.translate(-b.left(), -b.top());
  painter.fillPath(t.map(path), Qt::white);
  painter.end();
  for (int y = 1; y <= g.h; ++y)
    for (int x = 0; x < g.w; ++x) g.ink.push_back(img.constScanLine(y)[x] > 127 ? 1 : 0);
  return g;
}

// The written shapes of hand lettering, each against the plate shape of the same face.
TEST_F(PlategenTest, HandLetteredDigitShapesAreTheWrittenOnes) {
  StrokeFaceParams plate;
  plate.stroke = 0.09;
  plate.cap = 2;
  plate.round_join = true;
  struct Case {
    char32_t ch;
    void (*hand)(StrokeFaceParams&);
    int (*measure)(const InkGrid&);
    const char* what;
  } cases[] = {
      {U'2', [](StrokeFaceParams& p) { p.two_loop = true; }, [](const InkGrid& g) { return g.Holes(); },
       "a loop at the foot"},
      {U'7', [](StrokeFaceParams& p) { p.seven_bar = true; }, [](const InkGrid& g) { return g.Count(0, 0.47, 1, 0.53); },
       "a bar across the stem"},
      {U'9', [](StrokeFaceParams& p) { p.nine_hook = 0.9; }, [](const InkGrid& g) { return g.Count(0, 0.7, 0.3, 0.88); },
       "a stem hooked to the left"},
      {U'1', [](StrokeFaceParams& p) { p.one_tail = true; }, [](const InkGrid& g) { return -g.Count(0, 0.93, 0.35, 1); },
       "a tail, no foot bar"},
      {U'4', [](StrokeFaceParams& p) { p.four_lean = 0.5; },
       [](const InkGrid& g) { return g.Count(0.35, 0, 0.6, 0.1); }, "an open 4 leaning over"},
  };
  for (const Case& c : cases) {
    StrokeFaceParams base = plate;
    base.four_open = c.ch == U'4';
    StrokeFaceParams hand = base;
    c.hand(hand);
    const int plain = c.measure(Fill(base, c.ch));
    const int written = c.measure(Fill(hand, c.ch));
    EXPECT_GT(written, plain) << static_cast<char>(c.ch) << ": " << c.what;
  }
  // The plate shapes stay as they were: the defaults draw no written shape.
  const StrokeFaceParams defaults;
  EXPECT_FALSE(defaults.two_loop || defaults.seven_bar || defaults.one_tail || defaults.nine_hook > 0);
  EXPECT_EQ(Fill(plate, U'2').Holes(), 0);
  EXPECT_EQ(Fill(plate, U'9').Holes(), 1);
}

// A broad pen held level writes the 0's sides wide and its top and bottom thin; the round
// pen writes them alike. The ring stays closed; the default is the round pen.
TEST_F(PlategenTest, BroadPenWritesStrokesAcrossItWideAndAlongItThin) {
  StrokeFaceParams round;
  round.stroke = 0.12;
  StrokeFaceParams broad = round;
  broad.nib = 0.3;
  broad.nib_angle = 0.0;
  const auto top_over_side = [](const InkGrid& g) {
    return static_cast<double>(g.Count(0.3, 0, 0.7, 0.25)) / std::max(1, g.Count(0, 0.35, 0.3, 0.65));
  };
  const InkGrid r = Fill(round, U'0'), b = Fill(broad, U'0');
  EXPECT_LT(top_over_side(b), 0.6 * top_over_side(r));
  EXPECT_EQ(b.Holes(), 1);
  EXPECT_EQ(StrokeFaceParams().nib, 0.0);
}

TEST_F(PlategenTest, RandomContentsAreValidForTheirKind) {
  Rng rng(5);
  for (const auto& kind : PlateKinds())
    for (int i = 0; i < 50; ++i) {
      const PlateContent c = RandomContent(kind.kind, rng);
      EXPECT_EQ(DescribePlate(kind.kind, c).kind, kind.kind);
    }
}

TEST_F(PlategenTest, ThreeMegapixelFramesScaleThePlate) {
  FrameOptions o;
  o.width = kFrameWidth3M;
  o.height = kFrameHeight3M;
  o.kind = 4;
  const Frame f = RenderFrame(7, o);
  EXPECT_EQ(f.pixels.size(), static_cast<size_t>(kFrameWidth3M) * kFrameHeight3M);
  EXPECT_GT(f.truth.plate_width_px, 132.0 * kFrameWidth3M / kFrameWidth - 1);
}

TEST_F(PlategenTest, SceneSourceFillsStridedBuffersWithSuccessiveFrames) {
  SceneFill fill = MakeSceneSource(100);
  const int w = 640, h = 480, stride = 700;
  std::vector<uint8_t> first(static_cast<size_t>(stride) * h, 7), second(first.size(), 7);
  ASSERT_TRUE(fill(first.data(), w, h, stride));
  ASSERT_TRUE(fill(second.data(), w, h, stride));
  EXPECT_NE(first, second);
  // The padding after each row is left alone, and the frame is frame 100 of the sequence.
  for (int y = 0; y < h; ++y) EXPECT_EQ(first[static_cast<size_t>(y) * stride + w + 10], 7);
  FrameOptions o;
  o.width = w;
  o.height = h;
  const Frame expected = RenderFrame(100, o);
  for (int y = 0; y < h; y += 37) EXPECT_EQ(std::memcmp(&first[static_cast<size_t>(y) * stride], &expected.pixels[static_cast<size_t>(y) * w], w), 0);
  EXPECT_FALSE(fill(first.data(), 32, 32, 32));
  EXPECT_FALSE(fill(nullptr, w, h, stride));
}

TEST_F(PlategenTest, FrameFilesHoldImageTruthAndCp949Text) {
  tvtest::TempStationRoot root;
  const Frame f = RenderFrame(9);
  ASSERT_TRUE(WriteFrameFiles(root.path(), "frame_000009", f, false));
  const std::string truth = tvtest::ReadFileBytes(root.Path("frame_000009.txt"));
  for (const char* key : {"image=frame_000009.pgm\n", "seed=9\n", "width=1280\n", "height=960\n", "kind=", "text_utf8=",
                          "text_cp949=", "plate_box=", "corners=", "char_boxes=", "night="})
    EXPECT_NE(truth.find(key), std::string::npos) << key;
  EXPECT_NE(truth.find("text_utf8=" + f.truth.text_utf8 + "\n"), std::string::npos);
  EXPECT_NE(truth.find("text_cp949=" + HexBytes(f.truth.text_cp949) + "\n"), std::string::npos);
  EXPECT_EQ(tvtest::ReadFileBytes(root.Path("frame_000009.plate")), f.truth.text_cp949);
  const std::string pgm = tvtest::ReadFileBytes(root.Path("frame_000009.pgm"));
  const std::string header = "P5\n1280 960\n255\n";
  ASSERT_EQ(pgm.size(), header.size() + f.pixels.size());
  EXPECT_EQ(pgm.substr(0, header.size()), header);
  EXPECT_EQ(std::memcmp(pgm.data() + header.size(), f.pixels.data(), f.pixels.size()), 0);
  EXPECT_EQ(HexBytes(std::string("\x00\xB0\xA1\xff", 4)), "00B0A1FF");
}

TEST_F(PlategenTest, WriteErrorOfASmallFileIsReported) {
  // A small image stays in the stream's buffer until the file is closed: the error of
  // that last write must still come back.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::vector<uint8_t> pixels(16, 128);
  EXPECT_FALSE(WritePgm("/dev/full", pixels.data(), 4, 4));
}

TEST_F(PlategenTest, ContactSheetHasARowForEveryKind) {
  const QImage sheet = MakeContactSheet(1);
  ASSERT_FALSE(sheet.isNull());
  EXPECT_GE(sheet.height(), static_cast<int>(PlateKinds().size()) * 100);
  EXPECT_EQ(sheet.format(), QImage::Format_Grayscale8);
}

}  // namespace

// The generator as a scene of the simulated cameras, with the demo station's camera file.
namespace {

using namespace plategen;

TEST_F(PlategenTest, TheDemoCamerasShowTheScriptedVehicleOfEachTaggedTrigger) {
  tvtest::TempStationRoot root;
  const std::string demo = tvtest::TestDataDir() + "/../../demo/sim/cameras.ini";
  const std::string ini = tvtest::ReadFileBytes(demo);
  ASSERT_FALSE(ini.empty()) << demo;
  ASSERT_TRUE(tvtest::WriteFileBytes(root.Path("sim/cameras.ini"), ini));
  ASSERT_TRUE(tvtest::WriteFileBytes(root.Path("sim/traffic.txt"),
                                     "vehicle 0 2 95 car 11\nvehicle 500 3 50 truck 12\n"));
  RegisterCameraScenes();
  SetTrafficSceneDarkness([] { return false; });  // by day, whatever the hour of the run
  auto bus = camsdk::LoadSimBackend(camsdk::SimConfigPath());
  unsigned count = 0;
  ASSERT_EQ(bus->CameraCount(&count), camsdk::ErrorType::kOk);
  ASSERT_EQ(count, 2u);
  sim::TrafficScript script;
  std::string error;
  ASSERT_TRUE(sim::LoadTrafficScript(root.Path("sim/traffic.txt"), &script, &error)) << error;

  camsdk::SetBackend(bus);
  camsdk::IPAddress a;
  ASSERT_TRUE(a.Parse("192.168.100.102"));
  camsdk::Guid guid;
  ASSERT_EQ(camsdk::BusManager().GetCameraFromIPAddress(a, &guid), camsdk::ErrorType::kOk);
  camsdk::Camera camera;
  ASSERT_EQ(camera.Connect(&guid), camsdk::ErrorType::kOk);
  ASSERT_EQ(camera.StartCapture(), camsdk::ErrorType::kOk);
  // A pulse of another process tagged with vehicle 2, then an untagged software trigger.
  ASSERT_TRUE(tvtest::WaitFor([&] { return camsdk::SendSimHardwareTrigger(a, 0, 2); }));
  camsdk::Image tagged;
  ASSERT_EQ(camera.RetrieveBuffer(&tagged), camsdk::ErrorType::kOk);
  ASSERT_EQ(camera.FireSoftwareTrigger(), camsdk::ErrorType::kOk);
  camsdk::Image road;
  ASSERT_EQ(camera.RetrieveBuffer(&road), camsdk::ErrorType::kOk);
  camera.StopCapture();
  camera.Disconnect();
  camsdk::SetBackend(nullptr);
  SetTrafficSceneDarkness(nullptr);

  const sim::TrafficVehicle& truck = script.vehicles[1];
  std::vector<uint8_t> want(static_cast<size_t>(kFrameWidth) * kFrameHeight);
  const FrameTruth truth = RenderFrameInto(truck.plate_seed, TrafficFrameOptions(truck, kFrameWidth, kFrameHeight),
                                           want.data(), kFrameWidth);
  EXPECT_EQ(std::vector<uint8_t>(tagged.GetData(), tagged.GetData() + tagged.GetDataSize()), want);
  // The plate drawn is the one the expected outcome names (the truck's commercial kind).
  const TrafficPlate plate = PlateOfVehicle(truck);
  EXPECT_EQ(truth.kind, 1);
  std::string drawn;
  for (char c : truth.text_utf8)
    if (c != ' ') drawn += c;
  EXPECT_EQ(drawn, plate.text_utf8);
  // The untagged frame is the empty road: no vehicle's pixels.
  EXPECT_NE(std::vector<uint8_t>(road.GetData(), road.GetData() + road.GetDataSize()), want);

  // Speeders and legal vehicles under the demo's limits, each with its plate.
  const auto outcome = ExpectedOutcomeOf(script, sim::TrafficLimits{70, 60});
  ASSERT_EQ(outcome.size(), 2u);
  EXPECT_TRUE(outcome[0].evidence);
  EXPECT_FALSE(outcome[1].evidence);
  EXPECT_EQ(outcome[1].plate_utf8, plate.text_utf8);
  EXPECT_NE(outcome[0].plate_utf8, outcome[1].plate_utf8);
}

// A load run renders its vehicles' frames ahead: the scene reads such a frame instead of
// drawing the vehicle, and draws it where the file is not a whole frame.
TEST_F(PlategenTest, TheTrafficSceneReadsAFrameRenderedAheadAndDrawsWithoutOne) {
  tvtest::TempStationRoot root;
  const std::string dir = root.Path("sim/frames");
  std::filesystem::create_directories(dir);
  std::istringstream in("vehicle 0 2 95 car 11\nvehicle 500 3 50 truck 12\n");
  sim::TrafficScript script;
  std::string error;
  ASSERT_TRUE(sim::ParseTrafficScript(in, &script, &error)) << error;
  const sim::TrafficVehicle& truck = script.vehicles[1];
  const int w = kFrameWidth, h = kFrameHeight;
  const size_t bytes = static_cast<size_t>(w) * h;
  std::vector<uint8_t> want(bytes);
  RenderFrameInto(truck.plate_seed, TrafficFrameOptions(truck, w, h), want.data(), w);
  const std::string path = PrerenderedFramePath(dir, truck, w, h);
  EXPECT_FALSE(TrafficScene(script, dir).EveryFramePrerendered());
  ASSERT_TRUE(PrerenderTrafficFrame(dir, truck, w, h));
  EXPECT_EQ(tvtest::ReadFileBytes(path), std::string(want.begin(), want.end()));
  // Only the truck's frame: the car would be drawn, so the scene needs its fonts.
  EXPECT_FALSE(TrafficScene(script, dir).EveryFramePrerendered());
  ASSERT_TRUE(tvtest::WriteFileBytes(dir + "/unrelated.txt", "x"));
  ASSERT_TRUE(PrerenderTrafficFrame(dir, script.vehicles[0], 640, 480));  // any size counts
  EXPECT_TRUE(TrafficScene(script, dir).EveryFramePrerendered());
  EXPECT_FALSE(TrafficScene(script, {}).EveryFramePrerendered());

  ASSERT_TRUE(tvtest::WriteFileBytes(path, std::string(bytes, '\x07')));  // marked pixels
  TrafficScene scene(script, dir);
  scene.SetDarkness([] { return false; });
  std::vector<uint8_t> got(bytes);
  scene.RenderTagged(1, 2, w, h, got.data());
  EXPECT_EQ(got, std::vector<uint8_t>(bytes, 7));
  ASSERT_TRUE(tvtest::WriteFileBytes(path, std::string(100, '\x07')));  // not a whole frame
  scene.RenderTagged(1, 2, w, h, got.data());
  EXPECT_EQ(got, want);
}

// By night the road is dark: a vehicle is the generator's night frame (the plate lit by
// the flash, the scene dark) with the little light the night exposure brings back; the
// empty road is dark too. A frame rendered ahead (a load run's) is shown as it is.
TEST_F(PlategenTest, TheTrafficSceneIsDarkByNight) {
  for (const auto& [hour, dark] : std::vector<std::pair<int, bool>>{
           {20, false}, {21, true}, {23, true}, {0, true}, {4, true}, {5, false}, {12, false}}) {
    EXPECT_EQ(DarkHour(hour), dark) << hour;
  }
  tvtest::TempStationRoot root;
  const std::string dir = root.Path("sim/frames");
  std::filesystem::create_directories(dir);
  std::istringstream in("vehicle 0 2 95 car 11\n");
  sim::TrafficScript script;
  std::string error;
  ASSERT_TRUE(sim::ParseTrafficScript(in, &script, &error)) << error;
  const sim::TrafficVehicle& car = script.vehicles[0];
  const int w = kFrameWidth, h = kFrameHeight;
  const size_t bytes = static_cast<size_t>(w) * h;
  bool dark = false;
  TrafficScene scene(script, {});
  scene.SetDarkness([&] { return dark; });
  auto mean = [](const std::vector<uint8_t>& p) {
    double sum = 0;
    for (uint8_t v : p) sum += v;
    return sum / static_cast<double>(p.size());
  };
  std::vector<uint8_t> day(bytes), night(bytes), day_road(bytes), night_road(bytes);
  scene.RenderTagged(1, 1, w, h, day.data());
  scene.Render(2, w, h, day_road.data());
  dark = true;
  scene.RenderTagged(3, 1, w, h, night.data());
  scene.Render(4, w, h, night_road.data());

  std::vector<uint8_t> drawn(bytes);
  const FrameTruth truth = RenderFrameInto(car.plate_seed, TrafficFrameOptions(car, w, h, true), drawn.data(), w);
  EXPECT_TRUE(truth.night);
  size_t differ = 0;
  for (size_t i = 0; i < bytes; ++i) differ += night[i] != static_cast<uint8_t>(drawn[i] * kNightLight + 0.5);
  EXPECT_EQ(differ, 0u);
  EXPECT_LT(mean(night), mean(day) / 4);
  EXPECT_LT(mean(night_road), mean(day_road) / 10);
  // The same plate by night as by day.
  std::vector<uint8_t> unused(bytes);
  const FrameTruth day_truth = RenderFrameInto(car.plate_seed, TrafficFrameOptions(car, w, h), unused.data(), w);
  EXPECT_EQ(truth.text_utf8, day_truth.text_utf8);

  // A frame rendered ahead is read by night too.
  ASSERT_TRUE(tvtest::WriteFileBytes(PrerenderedFramePath(dir, car, w, h), std::string(bytes, '\x07')));
  TrafficScene load(script, dir);
  load.SetDarkness([] { return true; });
  std::vector<uint8_t> got(bytes);
  load.RenderTagged(1, 1, w, h, got.data());
  EXPECT_EQ(got, std::vector<uint8_t>(bytes, 7));
}

// In a shoulder or tail-gating lane every vehicle is a violator, whatever its speed.
TEST_F(PlategenTest, EveryVehicleOfAShoulderOrTailGatingLaneIsExpectedToHaveItsFile) {
  std::istringstream in("lane 2 shoulder\nlane 3 tail-gating\nvehicle 0 2 30 car 1\nvehicle 100 3 12 truck 2\n"
                        "vehicle 200 4 30 car 3\nvehicle 300 4 95 car 4\n");
  sim::TrafficScript script;
  std::string error;
  ASSERT_TRUE(sim::ParseTrafficScript(in, &script, &error)) << error;
  const auto outcome = ExpectedOutcomeOf(script, sim::TrafficLimits{70, 60});
  ASSERT_EQ(outcome.size(), 4u);
  EXPECT_TRUE(outcome[0].evidence);
  EXPECT_TRUE(outcome[1].evidence);
  EXPECT_FALSE(outcome[2].evidence);  // a speed lane: below the limit
  EXPECT_TRUE(outcome[3].evidence);
}

// In a bus lane every car is a violator, whatever its speed, and no vehicle of a bus's
// length (the station takes a long vehicle there for a bus); a bus carries the plate the
// station takes for a bus's (a commercial plate with the region number 7).
TEST_F(PlategenTest, EveryCarOfABusLaneIsExpectedToHaveItsFile) {
  std::istringstream in("lane 1 bus\nvehicle 0 1 30 car 1\nvehicle 100 1 40 bus 2\nvehicle 200 1 75 bus 3\n"
                        "vehicle 300 1 20 truck 4\nvehicle 400 2 40 car 5\n");
  sim::TrafficScript script;
  std::string error;
  ASSERT_TRUE(sim::ParseTrafficScript(in, &script, &error)) << error;
  const auto outcome = ExpectedOutcomeOf(script, sim::TrafficLimits{70, 60});
  ASSERT_EQ(outcome.size(), 5u);
  EXPECT_TRUE(outcome[0].evidence);
  EXPECT_FALSE(outcome[1].evidence);
  EXPECT_FALSE(outcome[2].evidence);
  EXPECT_FALSE(outcome[3].evidence);
  EXPECT_FALSE(outcome[4].evidence);  // a speed lane: below the limit
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    sim::TrafficVehicle bus = script.vehicles[1];
    bus.plate_seed = seed;
    const TrafficPlate plate = PlateOfVehicle(bus);
    const std::string text = PlateTextCp949(plate.kind, plate.content);
    EXPECT_EQ(plate.kind, 1);
    ASSERT_GE(text.size(), 8u);
    EXPECT_EQ(text.substr(4, 2), "07") << plate.text_utf8;
    const std::string letters = "바사아자";  // the literals are CP949, as the station's texts
    EXPECT_EQ(letters.find(text.substr(6, 2)) % 2, 0u) << plate.text_utf8;
  }
  EXPECT_EQ(PrerenderedFramePath("f", script.vehicles[1], 8, 8), "f/2-bus-8x8.gray");
}

}  // namespace
