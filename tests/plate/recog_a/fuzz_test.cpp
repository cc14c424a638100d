// Recogniser A on candidates no finder would make: random kinds, boxes, sizes, slopes and
// options over random windows, and generated crops with corrupted records. Run under the
// sanitizer build; a fixed seed makes a failure reproduce.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "candidate_crop.h"
#include "fonts.h"
#include "plate/recog_a_read.h"

namespace {

using namespace plate;

// Pixel buffers of the random test, each paired with a table of row pointers into its own storage.
// A copied Images would keep pointing into the source's pixels, and resizing a vector after its
// table is filled would leave the table dangling.
struct Images {
  std::vector<uint8_t> window = std::vector<uint8_t>(700u * 700u);
  std::vector<uint8_t*> window_table = std::vector<uint8_t*>(700);
  int work_w = 0;
  int work_h = 0;
  std::vector<uint8_t> work;
  std::vector<uint8_t*> work_rows;
  Images() {
    // Row r starts 100 bytes into its 700, so columns -100 to 599 stay inside the buffer.
    for (size_t r = 0; r < 700; ++r) window_table[r] = window.data() + r * 700 + 100;
  }
  // Starting at table entry 100 allows rows -100 to 599 as well, so coordinates slightly left of
  // or above the window still hit real memory.
  Rows window_rows() { return window_table.data() + 100; }
};

// What every reading leaves: a terminated text (the front end hands over cleared text
// slots) and, for the kinds recogniser A reads, a normalised image size it can hold.
void Check(int kind_in, const PLATECANDINFO& c, const char* text) {
  const bool read = kind_in == 0 || kind_in == 3 || kind_in == 4 || kind_in == 8 || kind_in == 9 || kind_in == 12 ||
                    kind_in == 19;
  // Other kinds may keep the size they came with, even 65535, so the bounds apply to this list
  // alone.
  if (read) {
    EXPECT_LE(c.wWidth, 360);
    EXPECT_LE(c.wHeight, 150);
  }
  // Passes with a terminator at byte 13 or earlier, but an early one counts only because the
  // caller zeroed the whole buffer.
  EXPECT_TRUE(text[12] == 0 || text[13] == 0);
}

TEST(RecogAFuzz, RandomCandidatesOverRandomWindows) {
  // One generator feeds all rounds, so adding or removing a draw changes everything after it, and
  // a late round can't be replayed without the earlier ones.
  std::mt19937 rng(20240601u);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  // The same recogniser serves every round, so whatever state a reading leaves behind meets the
  // next candidate.
  CPlateRecogA recog;
  recog.SetUp();
  Images images;
  images.work_w = 640;
  images.work_h = 480;
  images.work.resize(static_cast<size_t>(images.work_w * images.work_h));
  images.work_rows.resize(static_cast<size_t>(images.work_h));
  for (int y = 0; y < images.work_h; ++y) images.work_rows[static_cast<size_t>(y)] = images.work.data() + y * images.work_w;
  const int kinds[] = {0, 3, 4, 8, 9, 12, 19};
  const float odd_floats[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1e30f,
                              1e30f, 0.0f, 0.05f, -0.3f};
  for (int iteration = 0; iteration < 250; ++iteration) {
    // A window of noise, stripes or blocks.
    const int style = uniform(0, 2);
    for (size_t i = 0; i < images.window.size(); ++i) {
      const int x = static_cast<int>(i % 700), y = static_cast<int>(i / 700);
      images.window[i] = static_cast<uint8_t>(style == 0   ? uniform(0, 255)
                                              : style == 1 ? ((x / 7) % 2 ? 220 : 30)
                                                           : (((x / 23) + (y / 17)) % 2 ? 200 : 50));
    }
    for (auto& v : images.work) v = static_cast<uint8_t>(uniform(0, 255));
    PLATECANDINFO c{};
    PLATESEGINFO s{};
    c.pl_attr = static_cast<uint8_t>(uniform(0, 9) < 8 ? kinds[uniform(0, 6)] : uniform(0, 255));
    c.bPresent = 1;
    c.bTall = static_cast<uint8_t>(uniform(0, 1));
    // One draw in four spans the full 16 bits; the rest reach 420 and 220, still past the 360 and
    // 150 that Check accepts.
    c.wWidth = static_cast<uint16_t>(uniform(0, 3) == 0 ? uniform(0, 65535) : uniform(20, 420));
    c.wHeight = static_cast<uint16_t>(uniform(0, 3) == 0 ? uniform(0, 65535) : uniform(20, 220));
    c.fSlant = odd_floats[uniform(0, 6)];
    c.fSlope = uniform(0, 1) ? odd_floats[uniform(0, 6)] : static_cast<float>(real(-0.2, 0.2));
    // One coordinate in ten is huge. Two extremes differ by 4,000,000,000, more than a 32-bit int
    // holds, so box widths computed carelessly would overflow.
    auto coordinate = [&]() { return uniform(0, 9) == 0 ? uniform(-2000000000, 2000000000) : uniform(-300, 900); };
    c.rcPlate = {coordinate(), coordinate(), coordinate(), coordinate()};
    c.rcChars = {coordinate(), coordinate(), coordinate(), coordinate()};
    // The count is drawn apart from the boxes: up to 255 is claimed while the loop below fills
    // ten.
    s.byCount = static_cast<uint8_t>(uniform(0, 4) == 0 ? uniform(0, 255) : uniform(0, 8));
    const int x0 = uniform(-50, 300), y0 = uniform(-50, 200), w = uniform(1, 60), h = uniform(1, 90);
    for (int i = 0; i < 10; ++i) {
      if (uniform(0, 5) == 0)
        s.rcChar[i] = {coordinate(), coordinate(), coordinate(), coordinate()};
      else
        s.rcChar[i] = {x0 + i * (w + uniform(-5, 10)), y0 + uniform(-5, 5), x0 + i * (w + 3) + w, y0 + h + uniform(-5, 5)};
    }
    // Half the rounds pass a work width of 0 beside a height of 480.
    recog.m_options = PlateReadOptions{uniform(0, 300), uniform(0, 1), uniform(0, 3) == 0 ? odd_floats[uniform(0, 6)] : static_cast<float>(real(-0.5, 0.5)),
                                       uniform(0, 1), uniform(0, 1) ? images.work_w : 0, images.work_h};
    char text[16] = {};
    // Saved before the call, which gets the candidate by pointer and may change its kind.
    const int kind_in = c.pl_attr;
    ReadPlateByKind(recog, &c, images.window_rows(), images.work_rows.data(), text, s);
    Check(kind_in, c, text);
  }
}

TEST(RecogAFuzz, GeneratedCropsWithCorruptedRecords) {
  plategen::EnsureGuiApplication();
  std::mt19937 rng(777u);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  CPlateRecogA recog;
  recog.SetUp();
  const int drawn[] = {0, 1, 4, 8, 9, 10, 12, 19};
  // Eight kinds and five corruptions share no factor, so 40 rounds pair each kind with each
  // corruption exactly once.
  for (int iteration = 0; iteration < 40; ++iteration) {
    plateread::CandidateCrop crop;
    if (!plateread::MakeCandidateCrop(5000 + static_cast<uint64_t>(iteration), drawn[iteration % 8],
                                      plateread::CropOptions{}, &crop))
      continue;
    // Candidate and segments are corrupted as copies; the torn window case writes into the crop
    // itself.
    PLATECANDINFO c = crop.candidate;
    PLATESEGINFO s = crop.segments;
    switch (iteration % 5) {
      case 0:  // another kind
        c.pl_attr = static_cast<uint8_t>(drawn[uniform(0, 7)] == 10 ? 9 : plateread::FinderKind(drawn[uniform(0, 7)], uniform(0, 1) == 1));
        break;
      case 1:  // boxes moved and resized
        // Each edge moves on its own, so a box 30 wide can end at -50 after +40 on the left and
        // -40 on the right.
        for (int i = 0; i < s.byCount; ++i) {
          s.rcChar[i].x0 += uniform(-40, 40);
          s.rcChar[i].x1 += uniform(-40, 40);
          s.rcChar[i].y0 += uniform(-30, 30);
          s.rcChar[i].y1 += uniform(-30, 30);
        }
        break;
      case 2:  // boxes dropped or added
        // Only the count changes, so the reader may miss real boxes or take in entries past the
        // generated ones.
        s.byCount = static_cast<uint8_t>(uniform(0, 10));
        break;
      case 3:  // a torn window
        for (int k = 0; k < 4000; ++k) crop.window_image()[uniform(-100, 599)][uniform(-100, 599)] = static_cast<uint8_t>(uniform(0, 255));
        break;
      default:  // tilt mode and shear
        break;
    }
    // The fifth case does its work here: its records stay intact, and only its rounds set the
    // second option and the 0.2.
    recog.m_options = PlateReadOptions{156, iteration % 5 == 4, iteration % 5 == 4 ? 0.2f : 0.0f, 1, crop.work_width, crop.work_height};
    char text[16] = {};
    const int kind_in = c.pl_attr;
    ReadPlateByKind(recog, &c, crop.window_image(), crop.work_image(), text, s);
    Check(kind_in, c, text);
  }
}

}  // namespace
