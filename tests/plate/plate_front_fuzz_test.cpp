// RecognizePlate on random and corrupted frames of random sizes, with search areas,
// options and reader results that no caller should send. Run under the sanitizer build:
// a read or write outside any buffer stops the test there. The seed is fixed, so a
// failure reproduces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "fonts.h"
#include "frame_render.h"
#include "plate/plate_front.h"

namespace {

using namespace plate;

// Frame sizes are drawn from 1 up to these limits, and the shared buffers, the recognizers and the
// generated frame are all sized from them, so they must change together.
constexpr int kMaxW = 800;
constexpr int kMaxH = 600;

// Readers that write whatever they like into the candidate, its text and the window
// (within the window's 700 x 700 rows and columns from -100).
class WildReaders : public PlateReaders {
 public:
  // The generator belongs to the test, so reader output and frames come from one random sequence.
  // One reader call more or less changes every frame after it.
  explicit WildReaders(std::mt19937* rng) : rng_(rng) {}
  void CreateReadersB(int) override {}
  void ReadA(CPlateRecogA&, PLATECANDINFO* cand, Rows window, Rows, char* text, PLATESEGINFO) override {
    Scribble(cand, window, text);
  }
  void ReadB(PLATECANDINFO* cand, Rows window, char* text, int) override { Scribble(cand, window, text); }

 private:
  // n must be positive, because a zero would divide by zero. Results run from 0 to n - 1.
  int Below(int n) { return static_cast<int>((*rng_)() % static_cast<unsigned>(n)); }
  void Scribble(PLATECANDINFO* cand, Rows window, char* text) {
    const char* readings[] = {"서울12가3456", "전국123가4567", "전국12버3456", "  ??가 3 5 ", "부산34배5678", "전국12로3456"};
    // Copies 12 raw bytes, so a longer literal is cut and no terminator is added.
    std::memcpy(text, readings[Below(6)], 12);
    if (Below(4) == 0)
      for (int i = 0; i < 16; ++i) text[i] = static_cast<char>(Below(256));
    // In two calls of three the attribute keeps the value it arrived with.
    if (Below(3) == 0) cand->pl_attr = static_cast<uint8_t>(Below(3) == 0 ? Below(256) : Below(23));
    cand->wWidth = static_cast<uint16_t>(Below(3) == 0 ? Below(65536) : Below(400));
    cand->wHeight = static_cast<uint16_t>(Below(3) == 0 ? Below(65536) : Below(200));
    // NaN compares false against everything, so a threshold test on it fails whichever way it is
    // written.
    const float scores[] = {0.0f, 0.5f, -3.0f, 25.0f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity()};
    cand->fScore = scores[Below(6)];
    cand->bTall = static_cast<uint8_t>(Below(3) == 0);
    cand->bFailed = static_cast<uint8_t>(Below(2));
    // The four values are drawn independently, so the rectangle can be inverted as well as far
    // outside the frame.
    if (Below(4) == 0) cand->rcChars = {Below(4000) - 2000, Below(4000) - 2000, Below(4000) - 2000, Below(4000) - 2000};
    if (Below(4) == 0) cand->rcPlate = {Below(2000) - 1000, 0, Below(2000), 10};
    const int w = Below(700);
    const int h = Below(700);
    // window[r - 100] - 100 is the first byte of a buffer row. With h and w at most 699, the fill
    // ends inside the 700 x 700 block.
    for (int r = 0; r < h; ++r) std::memset(window[r - 100] - 100, Below(256), static_cast<size_t>(w));
  }
  std::mt19937* rng_;
};

TEST(RecognizePlateFuzz, RandomAndCorruptedFramesOfRandomSizes) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  std::mt19937 rng(20240521);
  auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  WildReaders readers(&rng);
  SetPlateReaders(&readers);
  CreatePlateRecognizers(2, kMaxW, kMaxH);

  // Buffers sized as the caller sizes them for the largest image.
  std::vector<uint8_t> work(static_cast<size_t>(kMaxW) * kMaxH);
  std::vector<uint8_t*> work_rows(kMaxH);
  for (int y = 0; y < kMaxH; ++y) work_rows[static_cast<size_t>(y)] = work.data() + static_cast<size_t>(y) * kMaxW;
  const int bw = kMaxW + 401;
  const int bh = kMaxH + 401;
  std::vector<uint8_t> box(static_cast<size_t>(bw) * bh);
  std::vector<uint8_t*> box_rows(static_cast<size_t>(bh));
  for (int y = 0; y < bh; ++y) box_rows[static_cast<size_t>(y)] = box.data() + static_cast<size_t>(y) * bw;
  // The same 360 x 149 limits are checked against the reported plate size after each call.
  std::vector<uint8_t> plate_img(360 * 149);
  std::vector<uint8_t*> plate_rows(149);
  for (int y = 0; y < 149; ++y) plate_rows[static_cast<size_t>(y)] = plate_img.data() + y * 360;
  std::vector<uint8_t> window(700 * 700);
  std::vector<uint8_t*> window_rows(700);
  // Each pointer skips 100 bytes, and ppWindow later skips 100 rows, so valid indexes run from
  // -100 to 599 both ways.
  for (int r = 0; r < 700; ++r) window_rows[static_cast<size_t>(r)] = window.data() + r * 700 + 100;

  // A generated frame to cut corrupted frames from.
  plategen::FrameOptions options;
  options.width = kMaxW;
  options.height = kMaxH;
  const plategen::Frame frame = plategen::RenderFrame(99, options);

  for (int iteration = 0; iteration < 200; ++iteration) {
    // The number also tells the frame kind: iteration 41 gives 41 % 4 = 1, the bright blocks.
    SCOPED_TRACE("iteration " + std::to_string(iteration));
    const int w = 1 + below(kMaxW);
    const int h = 1 + below(kMaxH);
    // Allocated anew at exactly w * h bytes, so a read past the last pixel leaves the allocation
    // and the sanitizer sees it.
    std::vector<uint8_t> source(static_cast<size_t>(w) * h);
    switch (iteration % 4) {
      case 0:  // noise
        for (auto& v : source) v = static_cast<uint8_t>(rng());
        break;
      case 1:  // bright blocks in rows, like characters
        std::fill(source.begin(), source.end(), static_cast<uint8_t>(below(120)));
        for (int k = 0; k < 60; ++k) {
          const int x0 = below(w);
          const int y0 = below(h);
          const int bw2 = 3 + below(30);
          const int bh2 = 8 + below(60);
          // Blocks are clipped at the frame edge: with w = 100, x0 = 90 and bw2 = 20, columns 90
          // to 99 are painted.
          for (int y = y0; y < std::min(h, y0 + bh2); ++y)
            for (int x = x0; x < std::min(w, x0 + bw2); ++x) source[static_cast<size_t>(y) * w + x] = 230;
        }
        break;
      default:  // the generated frame, cut and corrupted
        // Takes the top left w x h part. The source stride is kMaxW and the target stride is w, so
        // rows are copied one by one.
        for (int y = 0; y < h; ++y) std::memcpy(&source[static_cast<size_t>(y) * w], &frame.pixels[static_cast<size_t>(y) * kMaxW], static_cast<size_t>(w));
        for (int k = 0; k < 2000; ++k) source[static_cast<size_t>(below(w * h))] = static_cast<uint8_t>(rng());
        for (int k = 0; k < 5; ++k) {
          const int y = below(h);
          std::memset(&source[static_cast<size_t>(y) * w], below(256), static_cast<size_t>(w));
        }
        break;
    }
    // Holds exactly h pointers, so a row index of -1 or h is also an access outside a buffer.
    std::vector<uint8_t*> source_rows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) source_rows[static_cast<size_t>(y)] = source.data() + static_cast<size_t>(y) * w;

    PLATEIMAGEINFO info;
    // Search areas that reach past the image, start before it, or are empty.
    info.nWidth = w;
    info.nHeight = h;
    info.nRefPlateWidth = below(3) == 0 ? 0 : below(300);
    info.rcSearch = {below(w) - 20, below(h) - 20, below(w + 400), below(h + 400)};
    if (below(3) == 0) info.rcSearch = {0, 0, w, h};
    info.ppSource = source_rows.data();
    info.ppPlateBox = box_rows.data();
    info.ppPlateImage = plate_rows.data();
    info.ppWork = work_rows.data();
    info.ppWindow = window_rows.data() + 100;
    // Gives -1 to 4 while only two recognizers exist, so some calls name none.
    const int instance = below(6) - 1;
    RecognizePlate(&info, below(2) * 2, below(12) - 3, below(2), 0.0f, 1, 0, instance);

    // Checked after every call, including those with an unusable instance or search area.
    EXPECT_TRUE(info.nFound >= 0 && info.nFound <= 2);
    if (info.nFound > 0) {
      EXPECT_GE(info.rcPlate.x0, 0);
      EXPECT_GE(info.rcPlate.y0, 0);
      // Equality is allowed, so the right and bottom edges may lie one past the last pixel.
      EXPECT_LE(info.rcPlate.x1, info.nWidth);
      EXPECT_LE(info.rcPlate.y1, info.nHeight);
      EXPECT_LE(info.nPlateW, 360);
      EXPECT_LE(info.nPlateH, 149);
    }
  }
  // readers is a local object, so it must be unregistered before it is destroyed. A failed EXPECT
  // does not return early, so this line is still reached.
  SetPlateReaders(nullptr);
}

}  // namespace
